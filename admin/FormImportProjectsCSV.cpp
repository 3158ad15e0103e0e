/*
 * Imports projects from a CSV file, with a mapping of file columns to project fields and an
 * optional filter on one column. FormShow loads the stored settings and calls edFilenameExit,
 * which reads and parses the file into sl, refills the column lists and restores the mapping; a
 * change of file, delimiter or header option runs it again. The mapping lives in the rows of
 * lvFields as a column index, -1 for none, and is read through Mapping and GetMappedValue.
 * btnOkClick walks the same records that CountImportRows counted and updates or inserts projects
 * by their number. The destructor stores the settings however the dialog was closed.
 */
#include "admin/FormImportProjectsCSV.h"

#include "admin/KLAdminMaintenance.h"
#include "admin/KLFuncsAdmin.h"

#include "base/dzCSV.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace kl {

namespace {

// Settings section of this dialog, used by Setting and SetSetting.
const char* const Section = "ImportProjects";
// Its own don't-ask key: the client import's question keeps its key.
const char* const AskKey = "{5B0E8C1D-3A52-4F7B-9C61-2E8D4A7F0B93}";
const char* const DoneKey = "{6F1F4AAE-7A82-492B-95B7-60C77D63ED52}";
const char* const sChoose = "< Bitte auswählen >";

// The values serve as row index in lvFields, as index into TargetCaptions and as the number in the
// stored names "Field0" to "Field4". Changing their order would attach stored mappings to other
// fields; tfCount has to stay last.
enum TTarget { tfNumber, tfName, tfComment, tfStart, tfEnd, tfCount };
const char* const TargetCaptions[tfCount] = {"Projektnummer", "Projektname", "Kommentar", "Beginn", "Ende"};

QVariant Setting(const QString& Name, const QVariant& Default)
{
    return ReadRegistryValue(QLatin1String(Section), Name, Default);
}

void SetSetting(const QString& Name, const QVariant& Value)
{
    WriteRegistryValue(QLatin1String(Section), Name, Value);
}

// The index follows the order of the entries in cbTrennzeichen: semicolon, comma, tab. Any other
// index, also -1 for no selection, gives the semicolon.
QChar DelimiterOf(int Index)
{
    return Index == 1 ? u',' : (Index == 2 ? u'\t' : u';');
}

// True as well for a record without fields. A field holding just a space makes the record count as
// filled, since nothing is trimmed here.
bool IsEmptyRecord(const QStringList& R)
{
    for (const QString& F : R)
        if (!F.isEmpty())
            return false;
    return true;
}

// A date text as the database takes it; null for no valid date.
QVariant DateValue(const QString& Text)
{
    const QString T = Text.trimmed();
    TDateTime D = 0;
    // The null keeps the type QDateTime so that it can be bound to a date column. An unreadable
    // date does not stop the import; the project is written without that date.
    if (T.isEmpty() || !IsDateTimeText(T) || !TryStrToDateTime(T, D))
        return QVariant(QMetaType(QMetaType::QDateTime));
    return DateTimeToQDateTime(D);
}

// The column sizes of table projects (0: no limit).
QHash<QString, int> ProjectColumnSizes()
{
    // The condition 1 = 0 returns no rows but still describes the columns. Names are stored in
    // lower case, so lookups must use lower case too. If the dataset does not open, the list stays
    // empty and Fit cuts nothing.
    QHash<QString, int> Sizes;
    if (const std::unique_ptr<TADODataSet> DS = OpenSQL(QStringLiteral("select * from projects where 1 = 0"), false);
        DS && DS->Active())
        for (int I = 0; I < DS->FieldCount(); ++I)
            Sizes.insert(DS->Fields(I)->FieldName().toLower(), DS->Fields(I)->Size());
    return Sizes;
}

// Cuts a text to the size of its column so that a long value does not fail there. With a size of
// 5, "Neubau" becomes "Neuba"; a size of 0 or an unknown column leaves the text whole.
QString Fit(const QString& S, const QHash<QString, int>& Sizes, const char* Column)
{
    const int N = Sizes.value(QLatin1String(Column), 0);
    return N > 0 ? S.left(N) : S;
}

} // namespace

// Builds the controls and connects them; stored values are loaded later by FormShow.
TfrmImportProjectsCSV::TfrmImportProjectsCSV(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmImportProjectsCSV"));
    setWindowTitle(QStringLiteral("Projektimport"));
    auto* L = new QVBoxLayout(this);
    auto* Header = new QLabel(QStringLiteral("Projektimport aus Textdatei (CSV)"), this);
    QFont F = Header->font();
    F.setBold(true);
    Header->setFont(F);
    L->addWidget(Header);

    auto* File = new QGroupBox(QStringLiteral("Datei"), this);
    auto* FL = new QGridLayout(File);
    edFilename = NewEdit(File, QStringLiteral("edFilename"));
    btnFilename = NewButton(File, QStringLiteral("btnFilename"), QStringLiteral("..."), QStringLiteral("Datei wählen"));
    FL->addWidget(edFilename, 0, 0, 1, 3);
    FL->addWidget(btnFilename, 0, 3);
    FL->addWidget(new QLabel(QStringLiteral("Trennzeichen:"), File), 1, 0);
    cbTrennzeichen = new QComboBox(File);
    cbTrennzeichen->setObjectName(QStringLiteral("cbTrennzeichen"));
    cbTrennzeichen->addItems({QStringLiteral("Semikolon \";\""), QStringLiteral("Komma \",\""), QStringLiteral("Tabulator")});
    FL->addWidget(cbTrennzeichen, 1, 1);
    chkbxFieldnamesIncluded = new QCheckBox(QStringLiteral("Spaltennamen in erster Zeile"), File);
    chkbxFieldnamesIncluded->setObjectName(QStringLiteral("chkbxFieldnamesIncluded"));
    FL->addWidget(chkbxFieldnamesIncluded, 1, 2);
    btnOpen = NewButton(File, QStringLiteral("btnOpen"), QStringLiteral("Öffnen"), QStringLiteral("Import Datei ansehen"));
    FL->addWidget(btnOpen, 1, 3);
    lbRecordcount = new QLabel(File);
    lbRecordcount->setObjectName(QStringLiteral("lbRecordcount"));
    FL->addWidget(lbRecordcount, 2, 0, 1, 4);
    L->addWidget(File);

    lvFields = new QTreeWidget(this);
    lvFields->setObjectName(QStringLiteral("lvFields"));
    lvFields->setRootIsDecorated(false);
    lvFields->setHeaderLabels({QStringLiteral("Feldname Datenbank"), QStringLiteral("Spaltenname Importdatei"),
                               QStringLiteral("Vorschau")});
    L->addWidget(lvFields, 1);

    auto* Map = new QGroupBox(QStringLiteral("Feldzuordnung"), this);
    auto* ML = new QHBoxLayout(Map);
    edField = NewEdit(Map, QStringLiteral("edField"));
    edField->setReadOnly(true);
    cbFields = new QComboBox(Map);
    cbFields->setObjectName(QStringLiteral("cbFields"));
    ML->addWidget(edField, 1);
    ML->addWidget(new QLabel(QStringLiteral("="), Map));
    ML->addWidget(cbFields, 1);
    L->addWidget(Map);

    auto* Filter = new QGroupBox(QStringLiteral("Filter"), this);
    auto* XL = new QHBoxLayout(Filter);
    auto* TextLabel = new QLabel(QStringLiteral("&Text"), Filter);
    XL->addWidget(TextLabel);
    edFilterText = NewEdit(Filter, QStringLiteral("edFilterText"));
    TextLabel->setBuddy(edFilterText);
    XL->addWidget(edFilterText, 1);
    XL->addWidget(new QLabel(QStringLiteral("Suchfeld"), Filter));
    cbFilterField = new QComboBox(Filter);
    cbFilterField->setObjectName(QStringLiteral("cbFilterField"));
    XL->addWidget(cbFilterField, 1);
    L->addWidget(Filter);

    auto* Buttons = new QHBoxLayout;
    btnHelp = NewButton(this, QStringLiteral("btnHelp"), QStringLiteral("Hilfe"));
    btnOk = NewButton(this, QStringLiteral("btnOk"), QStringLiteral("&Importieren"));
    btnCancel = NewButton(this, QStringLiteral("btnCancel"), QStringLiteral("Abbruch"));
    Buttons->addWidget(btnHelp);
    Buttons->addStretch(1);
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    L->addLayout(Buttons);
    resize(620, 560);

    connect(edFilename, &QLineEdit::editingFinished, this, [this] { edFilenameExit(); });
    connect(btnFilename, &QPushButton::clicked, this, [this] {
        QString Name = edFilename->text();
        if (SelectFileDialog(QStringLiteral("Datei wählen"), QStringLiteral("Alle Dateien (*.*)|*.*|CSV Dateien (*.csv)|*.csv"),
                             Name, this, false)) {
            edFilename->setText(Name);
            edFilenameExit();
        }
    });
    // This signal also fires when code sets the index, unlike clicked and activated used for the
    // other controls. FormShow therefore blocks it while loading.
    connect(cbTrennzeichen, &QComboBox::currentIndexChanged, this, [this] { edFilenameExit(); });
    connect(chkbxFieldnamesIncluded, &QCheckBox::clicked, this, [this] { edFilenameExit(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { ShellOpen(fname); });
    connect(lvFields, &QTreeWidget::currentItemChanged, this, [this] { lvFieldsChange(); });
    // Reacts to the user's choice alone, so refilling the list in edFilenameExit does not
    // overwrite the mapping.
    connect(cbFields, &QComboBox::activated, this, [this] { cbFieldsChange(); });
    connect(edFilterText, &QLineEdit::editingFinished, this, [this] { edFilterTextButtonClick(); });
    connect(cbFilterField, &QComboBox::activated, this, [this] { edFilterTextButtonClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (THookHelpSystem* H = HookHelpSystem())
            H->HelpTopic(QStringLiteral("import_csv.htm"));
    });
}

// Stores the settings after OK and after Cancel alike. A dialog that was never shown has not
// loaded them, and storing would replace them with the controls' initial values. The child widgets
// can still be read here because the base class deletes them after this body.
TfrmImportProjectsCSV::~TfrmImportProjectsCSV()
{
    if (FShown)
        StoreSettings();
}

void TfrmImportProjectsCSV::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Loads once per dialog; a later show event keeps what the user has entered.
    if (!FShown)
        FormShow();
}

// The five rows have to exist before edFilenameExit runs, because it writes the stored mapping
// into them.
void TfrmImportProjectsCSV::FormShow()
{
    FShown = true;
    lvFields->clear();
    for (int R = 0; R < tfCount; ++R) {
        auto* Item = new QTreeWidgetItem(lvFields, {QString::fromUtf8(TargetCaptions[R]), QString(), QString()});
        // The user data of column 0 holds the zero-based index of the file column; -1 means not
        // mapped.
        Item->setData(0, Qt::UserRole, -1);
    }
    // Without the block, setting the index could start edFilenameExit before the file name has
    // been loaded.
    const QSignalBlocker B1(cbTrennzeichen);
    chkbxFieldnamesIncluded->setChecked(Setting(QStringLiteral("FieldnamesIncluded"), true).toBool());
    // Limits a stored value to the three existing entries; a 7 becomes 2, the tab.
    cbTrennzeichen->setCurrentIndex(std::clamp(Setting(QStringLiteral("Delimiter"), 0).toInt(), 0, 2));
    edFilename->setText(Setting(QStringLiteral("Filename"), QString()).toString());
    edFilterText->setText(Setting(QStringLiteral("FilterText"), QString()).toString());
    // The filter column cannot be selected yet, since its list is filled from the file. The index
    // waits here until edFilenameExit has the names.
    FFilterIndex = Setting(QStringLiteral("Filtername"), -1).toInt();
    edFilename->setFocus();
    edFilenameExit();
}

// Index in sl of the first record with data: 1 when record 0 holds the column names, otherwise 0.
// Preview, counting and import all start from it, so they agree on what is data.
int TfrmImportProjectsCSV::FirstDataLine() const
{
    return chkbxFieldnamesIncluded->isChecked() ? 1 : 0;
}

// Reads the file again from the start and rebuilds everything derived from it. It runs for each
// change of name, delimiter or header option, because each of them changes how the records are
// split or counted.
void TfrmImportProjectsCSV::edFilenameExit()
{
    fname = edFilename->text().trimmed();
    // Without a file nothing is reloaded; the buttons are updated so that neither opening nor
    // importing is possible.
    if (!QFileInfo(fname).isFile()) {
        UpdateImportButtons();
        return;
    }
    QString Text;
    QString Error;
    if (!ReadCSVFile(fname, Text, Error)) {
        ShowErrorOwner(this, Error, QStringLiteral("Fehler beim Datenimport"));
        return;
    }
    Trennzeichen = DelimiterOf(cbTrennzeichen->currentIndex());
    sl = Text.isEmpty() ? QList<QStringList>() : ParseCSV(Text, Trennzeichen);
    CSVUnguardRecords(sl);
    slFieldnames.clear();
    slPreview.clear();
    if (!sl.isEmpty()) {
        if (chkbxFieldnamesIncluded->isChecked()) {
            for (const QString& N : sl.first()) {
                // Stops at the first empty name instead of skipping it. Skipping would shift the
                // later names, and the position in slFieldnames must equal the column index in the
                // record.
                if (N.isEmpty())
                    break;
                slFieldnames << N;
            }
        } else {
            // Without a header the columns are numbered from 1 with two digits, so column index 0
            // is shown as "Spalte 01".
            for (int I = 1; I <= sl.first().size(); ++I)
                slFieldnames << QStringLiteral("Spalte %1").arg(I, 2, 10, QLatin1Char('0'));
        }
        // The preview is the first data record; a file with just a header leaves it empty.
        if (FirstDataLine() < sl.size())
            slPreview = sl[FirstDataLine()];
        int Column = 0, Count = 0;
        QString Line;
        // A faulty record is reported with its column position and text, but the records already
        // parsed stay in use.
        const QString Fault = CSVRecordFault(Text, Trennzeichen, FirstDataLine(), Column, Count, Line);
        if (!Fault.isEmpty())
            ShowErrorOwner(this,
                           Format(QStringLiteral("Fehler: %s\r\rIn Spalte %d/%d"), {Fault, Column, Count})
                               + QStringLiteral("\r\r") + Line,
                           QStringLiteral("Fehler beim Datenimport"));
    }
    // Has to be read before the lists are cleared, since clearing drops the selection. On the
    // first load nothing is selected and the stored index is used; on later loads the user's
    // choice is kept.
    const int Filter = cbFilterField->currentIndex() >= 0 ? cbFilterField->currentIndex() : FFilterIndex;
    cbFields->clear();
    // This entry stands for no mapping and shifts the rest by one: entry 3 of cbFields is file
    // column 2.
    cbFields->addItem(QStringLiteral("< Leer >"));
    cbFields->addItems(slFieldnames);
    cbFilterField->clear();
    cbFilterField->addItems(slFieldnames);
    // An index beyond the new file's columns becomes -1, which Passes treats as no filter.
    cbFilterField->setCurrentIndex(Filter < cbFilterField->count() ? Filter : -1);
    for (int R = 0; R < tfCount; ++R) {
        // The mapping can be taken from the settings on each reload because cbFieldsChange stores
        // every choice at once.
        lvFields->topLevelItem(R)->setData(0, Qt::UserRole, Setting(QStringLiteral("Field%1").arg(R), -1).toInt());
        ShowMapping(R);
    }
    edFilterTextButtonClick();
    lvFields->setCurrentItem(lvFields->topLevelItem(0));
    // Called directly as well, because setCurrentItem emits no change if row 0 was already
    // current, while cbFields has just been refilled and needs its selection back.
    lvFieldsChange();
    UpdateImportButtons();
}

// Shows the mapped column and its preview value for one field. A mapping beyond the file's
// columns, such as index 7 with five columns, is shown blank but kept in the row. A preview record
// that is too short gives an empty value.
void TfrmImportProjectsCSV::ShowMapping(int Row)
{
    QTreeWidgetItem* Item = lvFields->topLevelItem(Row);
    const int M = Mapping(Row);
    if (M < 0) {
        Item->setText(1, QString::fromUtf8(sChoose));
        Item->setText(2, QString());
    } else if (M < slFieldnames.size()) {
        Item->setText(1, slFieldnames[M]);
        Item->setText(2, slPreview.value(M));
    } else {
        Item->setText(1, QString());
        Item->setText(2, QString());
    }
}

int TfrmImportProjectsCSV::Mapping(int Row) const
{
    const QTreeWidgetItem* Item = lvFields->topLevelItem(Row);
    return Item ? Item->data(0, Qt::UserRole).toInt() : -1;
}

void TfrmImportProjectsCSV::UpdateImportButtons()
{
    const bool Exists = QFileInfo(fname).isFile();
    btnOpen->setEnabled(Exists);
    // Asks for more than one field in the first data record. If "4711;Neubau" is split with the
    // comma as delimiter, it yields a single field and the import stays disabled.
    btnOk->setEnabled(Exists && !sl.isEmpty() && slPreview.size() > 1);
}

void TfrmImportProjectsCSV::lvFieldsChange()
{
    QTreeWidgetItem* Item = lvFields->currentItem();
    cbFields->setEnabled(Item != nullptr);
    if (!Item)
        return;
    edField->setText(Item->text(0));
    const int M = Item->data(0, Qt::UserRole).toInt();
    // Adds one for the leading "< Leer >" entry, so -1 selects entry 0. A column that the file
    // does not have also shows as entry 0, without changing the stored mapping.
    cbFields->setCurrentIndex(M + 1 < cbFields->count() ? M + 1 : 0);
}

void TfrmImportProjectsCSV::cbFieldsChange()
{
    QTreeWidgetItem* Item = lvFields->currentItem();
    if (!Item)
        return;
    const int Row = lvFields->indexOfTopLevelItem(Item);
    // Reverses the shift: "< Leer >" at index 0 gives -1, the first file column gives 0.
    const int M = cbFields->currentIndex() - 1;
    Item->setData(0, Qt::UserRole, M);
    ShowMapping(Row);
    // Stored at once, since the next run of edFilenameExit reads the mapping back from the
    // settings and would otherwise undo the choice.
    SetSetting(QStringLiteral("Field%1").arg(Row), M);
}

// Compares the whole field without regard to case, not a part of it: the filter "nord" passes
// "NORD" but not "Nordwest". An empty filter text or no selected column lets every record pass. A
// record too short for the column counts as empty there and fails a filter text.
bool TfrmImportProjectsCSV::Passes(const QStringList& Line) const
{
    const QString Text = edFilterText->text();
    const int Column = cbFilterField->currentIndex();
    if (Text.isEmpty() || Column < 0)
        return true;
    return Line.value(Column).toUpper() == Text.toUpper();
}

// Counts the records that are filled and pass the filter. Records without a project name are
// included here although btnOkClick skips them, so the number is an upper limit for what gets
// written.
int TfrmImportProjectsCSV::CountImportRows() const
{
    int N = 0;
    for (qsizetype I = FirstDataLine(); I < sl.size(); ++I)
        if (!IsEmptyRecord(sl[I]) && Passes(sl[I]))
            ++N;
    return N;
}

// Shows one number when the filter drops nothing, otherwise passing and total, such as "12 / 40".
// The header line and empty records are in neither number.
void TfrmImportProjectsCSV::edFilterTextButtonClick()
{
    BeginWait();
    const int Passing = CountImportRows();
    int All = 0;
    for (qsizetype I = FirstDataLine(); I < sl.size(); ++I)
        All += IsEmptyRecord(sl[I]) ? 0 : 1;
    EndWait();
    lbRecordcount->setText(Passing == All ? QStringLiteral("Datensätze: %1").arg(All)
                                          : QStringLiteral("Datensätze: %1 / %2").arg(Passing).arg(All));
}

// An unmapped field and a record too short for its column both give an empty text, so callers need
// no range check.
QString TfrmImportProjectsCSV::GetMappedValue(int Row, const QStringList& Line) const
{
    const int M = Mapping(Row);
    return M < 0 ? QString() : Line.value(M);
}

void TfrmImportProjectsCSV::btnOkClick()
{
    if (!AskYesNo(QStringLiteral("Wollen Sie wirklich %1 Datensätze in die Datenbank importieren?").arg(CountImportRows()),
                  QStringLiteral("Projektimport"), QLatin1String(AskKey)))
        return;
    // Reset for each run, because the dialog stays open after an error or a cancel and can start
    // the import again.
    NewCount = ChangedCount = 0;
    // The live projects by their number, looked up per line.
    QHash<QString, QString> ByNumber;
    if (const std::unique_ptr<TADODataSet> DS =
            OpenSQL(QStringLiteral("select project_nr, projectnumber from projects where storniert is null"), true);
        DS && DS->Active())
        for (DS->First(); !DS->Eof(); DS->Next()) {
            // Keys are trimmed and in upper case, and the lookup below treats the file's number
            // the same way, so " ab-1" finds "AB-1".
            const QString N = DS->Fields(1)->AsString().trimmed().toUpper();
            // Projects without a number cannot be matched. If several share one, the first row
            // read is the one that gets updated.
            if (!N.isEmpty() && !ByNumber.contains(N))
                ByNumber.insert(N, DS->Fields(0)->AsString());
        }
    const QHash<QString, int> Sizes = ProjectColumnSizes();
    const int Steps = int(sl.size()) - 1;
    auto Progress = StartProgressExBase(QStringLiteral("Projektimport"), piGears, QString(), QString(), Steps, 400, false, this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TADOConnection* C = MainConnection;
    // One transaction for the run; an error or a cancel keeps the rows
    // written before it.
    C->BeginTrans();
    bool Complete = true;
    QString Error;
    QElapsedTimer Shown;
    const QDateTime Today = DateTimeToQDateTime(Date());
    for (qsizetype I = FirstDataLine(); I < sl.size(); ++I) {
        const QStringList& Line = sl[I];
        if (IsEmptyRecord(Line) || !Passes(Line))
            continue;
        const QString Number = GetMappedValue(tfNumber, Line).trimmed();
        const QString Name = GetMappedValue(tfName, Line);
        // A record without a name is skipped entirely, even if its number matches an existing
        // project.
        if (Name.isEmpty())
            continue;
        // Updates the display at most every 50 ms, as doing it for each record would slow the run.
        // The timer is invalid before its first start, so the first record is shown at once.
        // Processing events here also lets a click on cancel arrive.
        if (!Shown.isValid() || Shown.elapsed() >= 50) {
            Progress->SetText(Name);
            Progress->SetText2(QStringLiteral("Datensatz %1 / %2").arg(I).arg(Steps));
            Progress->SetPosition(I);
            QCoreApplication::processEvents();
            Shown.start();
        }
        QString Comment = GetMappedValue(tfComment, Line);
        // The file can carry line breaks as the two characters backslash and r, or backslash and
        // n; each pair becomes a real line break.
        Comment.replace(QStringLiteral("\\r"), QStringLiteral("\r\n")).replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
        if (Comment.trimmed().isEmpty())
            Comment.clear();
        // The order must match the first five placeholders of both statements below. An update
        // therefore writes all five, and a date that is unmapped or unreadable is set to null.
        const QVariantList Values{Fit(Name, Sizes, "projectname"), Comment,
                                  DateValue(GetMappedValue(tfStart, Line)), DateValue(GetMappedValue(tfEnd, Line)),
                                  QDateTime::currentDateTimeUtc()};
        try {
            const QString Existing = Number.isEmpty() ? QString() : ByNumber.value(Number.toUpper());
            if (!Existing.isEmpty()) {
                C->Execute(QStringLiteral("update projects set projectname = ?, comment = ?, startdate = ?, enddate = ?, "
                                          "lastchange = ? where project_nr = ?"),
                           Values + QVariantList{Existing}, eoExecuteNoRecords);
                ++ChangedCount;
            } else {
                // The new key is bound twice, as project_nr and as parent_project_nr, so an
                // imported project is its own parent.
                const QString Nr = NewGUIDString();
                C->Execute(QStringLiteral("insert into projects (projectname, comment, startdate, enddate, lastchange, "
                                          "project_nr, parent_project_nr, client_nr, projecttype_nr, date_created, "
                                          "timeaccount, menuitem, accountmode, billingunit, projectnumber) "
                                          "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, 2, 60, ?)"),
                           Values + QVariantList{Nr, Nr, NumberedGUID(1), QLatin1String(BuiltInProjectTypeNr), Today,
                                                 Fit(Number, Sizes, "projectnumber")},
                           eoExecuteNoRecords);
                // Makes the new project known to the rest of the run. If 4711 occurs twice in the
                // file, the first record inserts it and the second updates it, counting one new
                // and one changed. Records without a number are inserted each time.
                if (!Number.isEmpty())
                    ByNumber.insert(Number.toUpper(), Nr);
                ++NewCount;
            }
        } catch (const std::exception& E) {
            // The first failing record ends the loop; its text is kept and shown after the
            // transaction and the progress window are closed.
            Error = ExceptionText(E);
            Complete = false;
            break;
        }
        // Checked after the record has been written, so the current record still belongs to the
        // part that is kept.
        if (Progress->Cancel()) {
            Complete = false;
            break;
        }
    }
    // Has its own try block because a failing commit must still reach the lines that restore the
    // cursor and close the progress window.
    try {
        C->CommitTrans();
    } catch (const std::exception& E) {
        Error = ExceptionText(E);
        Complete = false;
    }
    QApplication::restoreOverrideCursor();
    Progress->Close(0);
    // Logged for partial runs too, with the counts reached so far.
    LogAdminAction(QStringLiteral("Projektimport aus \"%1\": %2 neu, %3 geändert").arg(fname).arg(NewCount).arg(ChangedCount));
    if (!Error.isEmpty())
        ShowErrorOwner(this, Error, QStringLiteral("Projektimport"));
    // After an error or a cancel the dialog stays open, so the user can correct the settings and
    // try again.
    if (!Complete)
        return;
    ShowInfoIcon(QStringLiteral("Die Datensätze wurden importiert.\r\rNeu: %1\rGeändert: %2").arg(NewCount).arg(ChangedCount),
                 QStringLiteral("Projektimport"), QLatin1String(DoneKey), QStringLiteral("icoOK"), this);
    accept();
}

// Writes back what FormShow and edFilenameExit read, under the same names. The filter column and
// the mapping are stored as positions, not names, so they apply to the next file by column order.
void TfrmImportProjectsCSV::StoreSettings()
{
    SetSetting(QStringLiteral("FieldnamesIncluded"), chkbxFieldnamesIncluded->isChecked());
    SetSetting(QStringLiteral("Delimiter"), cbTrennzeichen->currentIndex());
    SetSetting(QStringLiteral("Filename"), edFilename->text());
    SetSetting(QStringLiteral("FilterText"), edFilterText->text());
    SetSetting(QStringLiteral("Filtername"), cbFilterField->currentIndex());
    for (int R = 0; R < tfCount; ++R)
        SetSetting(QStringLiteral("Field%1").arg(R), Mapping(R));
}

// The result reflects whether the run was completed and accepted. The settings are stored when F
// is destroyed on return.
bool ShowProjectImport(QWidget* Owner)
{
    TfrmImportProjectsCSV F(Owner);
    return ShowModalForm(F) == mrOk;
}

} // namespace kl
