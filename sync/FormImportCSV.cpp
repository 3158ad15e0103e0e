/*
 * Imports clients and their contacts from a delimited text file into the clients and contacts
 * tables. Loading parses the file into records held by the form; a mapping from database field to
 * column index, a filter and the ticked categories then decide what a record becomes. Controls and
 * mapping are restored on the first show and saved on destruction. The import runs in one
 * transaction with a savepoint over each batch of lines, and carries lookup sets of known client
 * numbers and references from line to line. These sets and the counters must be wound back
 * together with the savepoint.
 */
#include "sync/FormImportCSV.h"

#include "base/dzCSV.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzNumbers.h"
#include "base/dzProgressHook.h"
#include "base/dzSettings.h"
#include "base/dzShell.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzWizardHeader.h"
#include "core/KLDataset.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsSession.h"

#include "ado/ADODB.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cmath>
#include <map>

namespace kl {

// The row order is a contract with TTarget, whose values index this table, the mapping and the
// rows of the field list: tfZip is 9, and row 9 here is "Postleitzahl". The saved settings use the
// same index ("Field9"), so inserting or moving a row also shifts the mappings users have already
// stored.
const TImportCSVField ImportCSVFields[ImportCSVFieldCount] = {
    {"Kundennummer", "{F97742CB-7999-4366-9FBB-75AA2E583324}"},
    {"Referenznummer", "{39BC23A0-04CC-4A41-A495-7EEE051C6690}"},
    {"Kundenname", "{52D7B4C1-F740-4AFA-8364-E85642305BED}"},
    {"Anrede", "{EB43ECAC-9A30-40E5-ACC6-7FC806A23544}"},
    {"Vorname", "{DA1E69A1-3876-45F9-AFD3-5956A7E4098A}"},
    {"Nachname", "{A6D6C5E9-10FA-44E7-AA45-998BEEF54D02}"},
    {"UStID", "{7FD76FD5-1E4F-44FC-977A-E8167ADD8E7D}"},
    {"Adresse 1", "{6D97A77B-EFD0-4643-AD39-79007BEFB3C9}"},
    {"Adresse 2", "{4AF4B49E-942C-472B-8B1D-5B658046FA0E}"},
    {"Postleitzahl", "{DD8F9036-4248-42EF-90F3-8DB65DA4A47D}"},
    {"Ort", "{C7DF6E0D-5BAF-4F13-BCE2-BC54584B9D3F}"},
    {"Bundesland", "{BAEB2E30-C6DA-4CE8-9ADA-20543F0A4DBC}"},
    {"Land", "{9BEDCB53-2718-4750-B907-B6E8BCC2C214}"},
    {"Telefon", "{F2108FF7-01B2-4260-BDE8-A52CAFE7D7EC}"},
    {"Fax", "{F83AEE65-D2C0-49D7-A544-D03C93046D15}"},
    {"E-Mail", "{8AB1AA8F-473D-4846-BE95-85BC15BBE31C}"},
    {"Webseite", "{6042EB9E-2846-4AF9-87F5-B5982C5DA2BD}"},
    {"Handy", "{ECB846DC-C592-489D-85ED-9771C5AF2E33}"},
    {"Geburtsdatum", "{574740CF-3C37-4713-8817-99E16A5C53A5}"},
    {"Stichwort", "{58642C3D-C733-4D58-88FD-EF0FB988B4A7}"},
    {"Kommentar", "{142FFF79-64EE-4CF7-B9ED-541A47C42B64}"},
};

namespace {

// Positions in ImportCSVFields, so both lists must keep the same order and length. WriteLine
// fetches its values through these numbers; a swap in one list alone would put a column's text
// into the wrong database field without any error.
enum TTarget {
    tfClientId, tfReference, tfClientname, tfSalutation, tfFirstname, tfLastname, tfVatId, tfAddress1, tfAddress2,
    tfZip, tfCity, tfState, tfCountry, tfPhone, tfFax, tfEmail, tfWebsite, tfMobile, tfBirthday, tfKeywords,
    tfComment
};

const QString ImportSection = QStringLiteral("ImportClients");
const QString Empty = QStringLiteral("< Leer >");

// The captions are stored as plain char literals and are read as UTF-8.
QString Text(const char* S) { return QString::fromUtf8(S); }

// The null is typed as a string, so that a parameter for a text column keeps its type even without
// a value. Text of blanks alone isn't empty and is stored as it is; callers trim where that
// matters.
QVariant OrNull(const QString& S)
{
    return S.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(S);
}

// The salutation number of an "Anrede" word.
int SalutationOf(const QString& Word)
{
    // Case and surrounding blanks don't count: " herrn " becomes "HERRN" and gives 2.
    const QString W = Word.trimmed().toUpper();
    if (W == QLatin1String("FIRMA"))
        return 1;
    if (W == QLatin1String("HERR") || W == QLatin1String("HERRN"))
        return 2;
    if (W == QLatin1String("FRAU"))
        return 3;
    // Any other word gives 0, and so does the empty text of an unmapped column or a short line.
    return 0;
}

// The character sizes of a table's text columns, by lower-case name.
std::map<QString, int, std::less<>> ColumnSizes(const QString& Table)
{
    // The transparent comparator lets Sized look up a Latin-1 view without building a QString for
    // each value of each line.
    std::map<QString, int, std::less<>> Sizes;
    // The condition can't be met, so the query brings the column descriptions and no rows. When it
    // can't be opened, the map stays empty and Sized then cuts nothing.
    if (auto DS = OpenSQL(QStringLiteral("select * from %1 where 1 = 0").arg(Table), false)) {
        for (int I = 0; I < DS->FieldCount(); ++I)
            Sizes[DS->Fields(I)->FieldName().toLower()] = DS->Fields(I)->Size();
    }
    return Sizes;
}

// Text cut to the column's size (0: unlimited); an empty text is NULL.
QVariant Sized(const std::map<QString, int, std::less<>>& Sizes, const char* Column, const QString& Text)
{
    // Column must be given in lower case, because ColumnSizes stores the names that way. A column
    // that isn't found counts as unlimited. With a size of 5, "123456" is stored as "12345".
    const auto It = Sizes.find(QLatin1StringView(Column));
    const int Size = It == Sizes.end() ? 0 : It->second;
    return OrNull(Size > 0 ? Text.left(Size) : Text);
}

// The number of a text of digits alone, else 0.
int NumberOf(const QString& S)
{
    // Nine digits are the most that fit an int whatever the digits are: 999999999 is below
    // 2147483647, while a ten-digit number may not be. So "007" gives 7, and "-5", "12a" and a
    // ten-digit text give 0, which WriteLine takes as "no number given".
    if (S.isEmpty() || S.size() > 9)
        return 0;
    // The comparison with '0' and '9' admits ASCII digits alone; QChar::isDigit would let digits
    // of other scripts through as well.
    for (QChar C : S)
        if (C < QLatin1Char('0') || C > QLatin1Char('9'))
            return 0;
    return S.toInt();
}

// Used on both sides of the contact name comparison in WriteLine, so that "O'Neil" and "ONeil"
// count as the same name. The stored names keep their apostrophes.
QString WithoutApostrophes(QString S)
{
    return S.remove(QLatin1Char('\''));
}

} // namespace

// Builds the controls and connects them, but loads no file: that waits for the first show. The
// connected signals (activated, clicked, editingFinished) come from user input and not from
// setCurrentIndex, setChecked or setText, so the form can fill its controls from code without
// starting a reload.
TfrmImportCSV::TfrmImportCSV(QWidget* Owner) : TfrmKLBaseDialog(Owner)
{
    // -1 means that no column is assigned. 0 would be wrong as a start value, because it is the
    // first column of the file.
    for (int& M : FMapping)
        M = -1;
    setObjectName(QStringLiteral("frmImportCSV"));
    setWindowTitle(QStringLiteral("Kundenimport"));
    SetHelpTopic(QStringLiteral("import_csv.htm"));
    dialogheader->SetTitel(QStringLiteral("Kundenimport aus Textdatei (CSV)"));
    TStringList Lines;
    Lines.Add(QStringLiteral("Bitte wählen Sie eine Importdatei im Dateidialog aus und ordnen dann über die "
                             "Feldzuordnung den einzelnen Datenbankfeldern die Spalten der Importdatei zu. Der "
                             "Kundenname ist ein Pflichtfeld. Ihre Einstellungen werden für einen weiteren "
                             "Importvorgang gespeichert. "));
    dialogheader->SetText(Lines);
    dialogheader->setFixedHeight(80);
    btnOk->setText(QStringLiteral("&Importieren"));
    btnOk->setMinimumWidth(110);
    btnCancel->setText(QStringLiteral("Abbruch"));
    btnHelp->setText(QStringLiteral("Hilfe"));

    auto* Body = new QWidget(this);
    auto* G = new QGridLayout(Body);
    G->setContentsMargins(10, 6, 10, 6);
    const auto Named = [](QWidget* W, const char* Name) { W->setObjectName(QString::fromLatin1(Name)); return W; };

    auto* FileRow = new QHBoxLayout;
    edFilename = new QLineEdit(Body);
    Named(edFilename, "edFilename");
    btnSelectFile = new QPushButton(QStringLiteral("..."), Body);
    Named(btnSelectFile, "btnSelectFile");
    btnSelectFile->setToolTip(QStringLiteral("Datei wählen"));
    btnOpen = new QPushButton(QStringLiteral("Öffnen"), Body);
    Named(btnOpen, "btnOpen");
    btnOpen->setToolTip(QStringLiteral("Import Datei ansehen"));
    FileRow->addWidget(new QLabel(QStringLiteral("Importdatei"), Body));
    FileRow->addWidget(edFilename, 1);
    FileRow->addWidget(btnSelectFile);
    FileRow->addWidget(btnOpen);
    G->addLayout(FileRow, 0, 0, 1, 2);

    auto* Options = new QHBoxLayout;
    cbTrennzeichen = new QComboBox(Body);
    Named(cbTrennzeichen, "cbTrennzeichen");
    // The order must match the cases in Delimiter(), and the index is what the settings store.
    cbTrennzeichen->addItems({QStringLiteral("Semikolon \";\""), QStringLiteral("Komma \",\""),
                              QStringLiteral("Tabulator")});
    chkbxFieldnamesIncluded = new QCheckBox(QStringLiteral("Spaltennamen in erster Zeile"), Body);
    Named(chkbxFieldnamesIncluded, "chkbxFieldnamesIncluded");
    chkbxFieldnamesIncluded->setChecked(true);
    chkbxDontDeleteExistingContacts = new QCheckBox(QStringLiteral("Mehrere Kontakteinträge pro Kunde erlauben"), Body);
    Named(chkbxDontDeleteExistingContacts, "chkbxDontDeleteExistingContacts");
    chkbxDontDeleteExistingContacts->setToolTip(
        QStringLiteral("Wenn dieses Häkchen nicht gesetzt ist werden alle bestehenden Adressen eines bestehenden "
                       "Kunden gelöscht und neu angelegt."));
    lbRecordcount = new QLabel(Body);
    Named(lbRecordcount, "lbRecordcount");
    Options->addWidget(new QLabel(QStringLiteral("Trennzeichen"), Body));
    Options->addWidget(cbTrennzeichen);
    Options->addWidget(chkbxFieldnamesIncluded);
    Options->addWidget(chkbxDontDeleteExistingContacts);
    Options->addStretch(1);
    Options->addWidget(lbRecordcount);
    G->addLayout(Options, 1, 0, 1, 2);

    auto* gbFields = new QGroupBox(QStringLiteral("Feldzuordnung"), Body);
    Named(gbFields, "gbFields");
    auto* FL = new QGridLayout(gbFields);
    lvFields = new QTreeWidget(gbFields);
    Named(lvFields, "lvFields");
    lvFields->setRootIsDecorated(false);
    lvFields->setHeaderLabels({QStringLiteral("Feldname Datenbank"), QStringLiteral("Spaltenname Importdatei"),
                               QStringLiteral("Vorschau")});
    lvFields->setContextMenuPolicy(Qt::CustomContextMenu);
    edField = new QLineEdit(gbFields);
    Named(edField, "edField");
    edField->setReadOnly(true);
    cbFields = new QComboBox(gbFields);
    Named(cbFields, "cbFields");
    cbFields->setEnabled(false);
    FL->addWidget(lvFields, 0, 0, 1, 3);
    FL->addWidget(edField, 1, 0);
    FL->addWidget(new QLabel(QStringLiteral("="), gbFields), 1, 1);
    FL->addWidget(cbFields, 1, 2);
    G->addWidget(gbFields, 2, 0, 2, 1);

    auto* gbFilter = new QGroupBox(QStringLiteral("Filter"), Body);
    auto* FiL = new QGridLayout(gbFilter);
    edFilterText = new QLineEdit(gbFilter);
    Named(edFilterText, "edFilterText");
    cbFilterField = new QComboBox(gbFilter);
    Named(cbFilterField, "cbFilterField");
    btnFilter = new QPushButton(QStringLiteral("Suchen"), gbFilter);
    Named(btnFilter, "btnFilter");
    FiL->addWidget(new QLabel(QStringLiteral("Suchfeld"), gbFilter), 0, 0);
    FiL->addWidget(cbFilterField, 0, 1);
    FiL->addWidget(edFilterText, 1, 0, 1, 2);
    FiL->addWidget(btnFilter, 1, 2);
    G->addWidget(gbFilter, 2, 1);

    auto* gbCategories = new QGroupBox(QStringLiteral("Zielkategorien"), Body);
    auto* CL = new QGridLayout(gbCategories);
    lvClientCategories = new QTreeWidget(gbCategories);
    Named(lvClientCategories, "lvClientCategories");
    lvClientCategories->setRootIsDecorated(false);
    lvClientCategories->setHeaderHidden(true);
    btnNewCategory = new QPushButton(QStringLiteral("Neu"), gbCategories);
    Named(btnNewCategory, "btnNewCategory");
    btnNewCategory->setToolTip(QStringLiteral("Neue Kundenkategorie anlegen"));
    btnDeleteCategory = new QPushButton(QStringLiteral("Löschen"), gbCategories);
    Named(btnDeleteCategory, "btnDeleteCategory");
    btnDeleteCategory->setToolTip(QStringLiteral("Kundenkategorie löschen"));
    btnEditCategory = new QPushButton(QStringLiteral("Ändern"), gbCategories);
    Named(btnEditCategory, "btnEditCategory");
    CL->addWidget(lvClientCategories, 0, 0, 1, 3);
    CL->addWidget(btnNewCategory, 1, 0);
    CL->addWidget(btnEditCategory, 1, 1);
    CL->addWidget(btnDeleteCategory, 1, 2);
    G->addWidget(gbCategories, 3, 1);
    G->setColumnStretch(0, 2);
    G->setColumnStretch(1, 1);
    InsertIntoMain(Body, 1);
    resize(860, 560);

    // Needs the object name set at the top, as the position is looked up under it.
    RestoreFormPosition(this, objectName(), false, true);
    FillCategories();

    connect(edFilename, &QLineEdit::editingFinished, this, [this] { LoadFile(); });
    connect(btnSelectFile, &QPushButton::clicked, this, [this] { SelectFile(); });
    connect(btnOpen, &QPushButton::clicked, this, [this] { ShellOpen(edFilename->text()); });
    connect(cbTrennzeichen, &QComboBox::activated, this, [this] { LoadFile(); });
    connect(chkbxFieldnamesIncluded, &QCheckBox::clicked, this, [this] { LoadFile(); });
    connect(chkbxDontDeleteExistingContacts, &QCheckBox::clicked, this, [this] { LoadFile(); });
    connect(btnFilter, &QPushButton::clicked, this, [this] { UpdateRecordCount(); });
    connect(edFilterText, &QLineEdit::editingFinished, this, [this] { UpdateRecordCount(); });
    connect(cbFilterField, &QComboBox::activated, this, [this] { UpdateRecordCount(); });
    // The position of the row in the list is the field number. Without a current row the index is
    // -1, and SelectField then disables the column box.
    connect(lvFields, &QTreeWidget::currentItemChanged, this, [this] {
        SelectField(lvFields->indexOfTopLevelItem(lvFields->currentItem()));
    });
    // A right click selects the row first, so that the column chosen in the opened list goes to
    // the row under the mouse and not to the one selected before.
    connect(lvFields, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        if (QTreeWidgetItem* I = lvFields->itemAt(P)) {
            lvFields->setCurrentItem(I);
            cbFields->showPopup();
        }
    });
    // Entry 0 of the list is the "< Leer >" entry, so entry 3 stands for column 2, and choosing
    // entry 0 stores -1, which removes the assignment.
    connect(cbFields, &QComboBox::activated, this, [this](int Index) {
        const int Field = lvFields->indexOfTopLevelItem(lvFields->currentItem());
        if (Field >= 0)
            SetMapping(Field, Index - 1);
    });
    connect(btnNewCategory, &QPushButton::clicked, this, [this] { NewCategory(); });
    connect(btnEditCategory, &QPushButton::clicked, this, [this] { EditCategory(); });
    connect(btnDeleteCategory, &QPushButton::clicked, this, [this] { DeleteCategory(); });
    // When the question is declined, or the run is cancelled or fails, the modal result is set
    // back to mrNone, so the dialog doesn't end with OK.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (!Import())
            SetModalResult(mrNone);
    });
}

TfrmImportCSV::~TfrmImportCSV()
{
    // The child widgets are destroyed by the base class after this body, so their contents can
    // still be read here. It runs however the dialog was closed, hence settings changed before a
    // cancel are kept too.
    SaveSettings();
    // Hiding the window moves the focus: no "editing finished" may reach the half-destroyed form.
    for (QWidget* W : findChildren<QWidget*>())
        W->blockSignals(true);
}

void TfrmImportCSV::showEvent(QShowEvent* Event)
{
    TfrmKLBaseDialog::showEvent(Event);
    // A widget can be shown more than once; a second pass would put the stored settings over what
    // the user has entered since.
    if (FShown)
        return;
    FShown = true;
    // The order counts: the rows must exist before LoadFile writes names and previews into them,
    // and the settings must be in place because LoadFile reads the file name, delimiter, heading
    // option and mapping from them.
    FillFieldList();
    LoadSettings();
    edFilename->setFocus();
    LoadFile();
}

// ------------------------------------------------------------ settings

void TfrmImportCSV::LoadSettings()
{
    // The filter column is not restored here, since its list stays empty until a file has been
    // read; LoadFile picks up the stored "Filtername" itself.
    chkbxFieldnamesIncluded->setChecked(ReadRegistryValue(ImportSection, QStringLiteral("FieldnamesIncluded"), true).toBool());
    // A stored index outside the list is brought to the nearest entry: 7 becomes 2, the tabulator,
    // and -1 becomes 0.
    cbTrennzeichen->setCurrentIndex(
        qBound(0, ReadRegistryValue(ImportSection, QStringLiteral("Delimiter"), 0).toInt(), cbTrennzeichen->count() - 1));
    edFilename->setText(ReadRegistryValue(ImportSection, QStringLiteral("Filename"), QString()).toString());
    edFilterText->setText(ReadRegistryValue(ImportSection, QStringLiteral("FilterText"), QString()).toString());
    chkbxDontDeleteExistingContacts->setChecked(
        ReadRegistryValue(ImportSection, QStringLiteral("DontDeleteExistingContacts"), false).toBool());
    for (int I = 0; I < ImportCSVFieldCount; ++I)
        FMapping[I] = ReadRegistryValue(ImportSection, QStringLiteral("Field%1").arg(I), -1).toInt();
}

void TfrmImportCSV::SaveSettings() const
{
    WriteRegistryValue(ImportSection, QStringLiteral("FieldnamesIncluded"), chkbxFieldnamesIncluded->isChecked());
    WriteRegistryValue(ImportSection, QStringLiteral("Delimiter"), cbTrennzeichen->currentIndex());
    WriteRegistryValue(ImportSection, QStringLiteral("Filename"), edFilename->text());
    WriteRegistryValue(ImportSection, QStringLiteral("FilterText"), edFilterText->text());
    WriteRegistryValue(ImportSection, QStringLiteral("Filtername"), cbFilterField->currentIndex());
    WriteRegistryValue(ImportSection, QStringLiteral("DontDeleteExistingContacts"),
                       chkbxDontDeleteExistingContacts->isChecked());
    for (int I = 0; I < ImportCSVFieldCount; ++I)
        WriteRegistryValue(ImportSection, QStringLiteral("Field%1").arg(I), FMapping[I]);
}

// ------------------------------------------------------------ the file

QChar TfrmImportCSV::Delimiter() const
{
    // The default covers the semicolon entry and also a box without a selection.
    switch (cbTrennzeichen->currentIndex()) {
    case 1: return QLatin1Char(',');
    case 2: return QLatin1Char('\t');
    default: return QLatin1Char(';');
    }
}

// The index of the first record that holds data. Preview, counting, the fault check and the import
// all start from it, so the heading line is left out in the same way everywhere.
int TfrmImportCSV::FirstDataLine() const
{
    return chkbxFieldnamesIncluded->isChecked() ? 1 : 0;
}

bool TfrmImportCSV::IsEmptyLine(const QStringList& Line) const
{
    // A blank line is a record with a single empty field. A line of delimiters alone, such as
    // ";;", has several empty fields and is not blank in this sense, so it is counted and
    // imported.
    return Line.size() == 1 && Line.first().isEmpty();
}

bool TfrmImportCSV::PassesFilter(const QStringList& Line) const
{
    // Without a filter text or a chosen column, no line is held back.
    const int Column = cbFilterField->currentIndex();
    if (edFilterText->text().isEmpty() || Column < 0)
        return true;
    // Compares the whole field, ignoring case: "berlin" finds "BERLIN" but not "Berlin-Mitte". A
    // line too short to have the column yields an empty text and is filtered out.
    return Line.value(Column).toUpper() == edFilterText->text().toUpper();
}

QString TfrmImportCSV::Value(const QStringList& Line, int Field) const
{
    // An unmapped field and a column missing from a short line both give an empty text, so callers
    // need no range check. A mapping stored for a wider file is harmless here for the same reason.
    const int Column = FMapping[Field];
    return Column >= 0 ? Line.value(Column) : QString();
}

void TfrmImportCSV::LoadFile()
{
    const QString Name = edFilename->text();
    // Without a file, the records and the column lists stay as they were and the buttons are
    // disabled; UpdateButtons tests the file itself and doesn't rely on the records being emptied.
    if (!QFileInfo(Name).isFile()) {
        UpdateButtons();
        return;
    }
    QString Contents, Error;
    if (!ReadCSVFile(Name, Contents, Error)) {
        ShowErrorOwner(this, Error, QStringLiteral("Fehler beim Datenimport"));
        return;
    }
    FLines = ParseCSV(Contents, Delimiter());
    CSVUnguardRecords(FLines);
    FColumnNames.clear();
    const QStringList First = FLines.value(0);
    if (chkbxFieldnamesIncluded->isChecked()) {
        // Headings are taken up to the first empty one. "Name;Ort;;Land" offers two columns, and
        // the fourth can be neither assigned nor filtered by.
        for (const QString& N : First) {
            if (N.isEmpty())
                break;
            FColumnNames << N;
        }
    } else {
        // Without headings the columns are numbered from 1 with two digits, "Spalte 01", "Spalte
        // 02", while the mapping counts from 0.
        for (int I = 0; I < First.size(); ++I)
            FColumnNames << QStringLiteral("Spalte %1").arg(I + 1, 2, 10, QLatin1Char('0'));
    }
    // Read before the list is cleared, because clearing sets the index to -1. A column chosen in
    // this session wins; on the first load there is none, and the stored one is used.
    const int FilterColumn = cbFilterField->currentIndex() >= 0
                                 ? cbFilterField->currentIndex()
                                 : ReadRegistryValue(ImportSection, QStringLiteral("Filtername"), -1).toInt();
    cbFields->clear();
    cbFields->addItem(Empty);
    cbFields->addItems(FColumnNames);
    cbFilterField->clear();
    cbFilterField->addItems(FColumnNames);
    // A column the new file doesn't have leaves the box without a selection, which PassesFilter
    // takes as no filter: index 7 with five columns becomes -1.
    cbFilterField->setCurrentIndex(FilterColumn < FColumnNames.size() ? FilterColumn : -1);
    // value() gives an empty list when there is no such record, as in a file with nothing but
    // headings; UpdateButtons then keeps the import disabled.
    FPreview = FLines.value(FirstDataLine());
    int Column = 0, Count = 0;
    QString Line;
    // Works on the raw contents, not on the parsed records, and reports the place of the fault
    // through Column, Count and Line. The message doesn't stop the loading: the records read so
    // far are shown and counted all the same.
    const QString Fault = CSVRecordFault(Contents, Delimiter(), FirstDataLine(), Column, Count, Line);
    if (!Fault.isEmpty())
        ShowErrorOwner(this,
                       Format(QStringLiteral("Fehler: %s\r\n\r\nIn Spalte %d/%d"), {Fault, Column, Count})
                           + QStringLiteral("\r\n\r\n") + Line,
                       QStringLiteral("Fehler beim Datenimport"));
    // The filter boxes must be filled by now, since the count runs each record through
    // PassesFilter.
    UpdateRecordCount();
    for (int I = 0; I < ImportCSVFieldCount; ++I)
        UpdateFieldRow(I);
    if (lvFields->topLevelItemCount() > 0)
        lvFields->setCurrentItem(lvFields->topLevelItem(0));
    UpdateButtons();
}

// Applies the same two tests as the loop in Import, so the number in the confirmation question is
// the number of lines that loop will try to write. Total also includes blank lines, and may be
// null when the caller doesn't need it.
int TfrmImportCSV::CountRecords(int* Total) const
{
    int Count = 0, All = 0;
    for (qsizetype I = FirstDataLine(); I < FLines.size(); ++I) {
        ++All;
        if (!IsEmptyLine(FLines[I]) && PassesFilter(FLines[I]))
            ++Count;
    }
    if (Total)
        *Total = All;
    return Count;
}

void TfrmImportCSV::UpdateRecordCount()
{
    int Total = 0;
    const int Count = CountRecords(&Total);
    // The total appears as soon as something is left out, by the filter or because it is blank.
    // Ten lines after the heading with one of them blank give "9 / 10" even without a filter.
    lbRecordcount->setText(Count < Total ? QStringLiteral("Datensätze: %1 / %2").arg(Count).arg(Total)
                                         : QStringLiteral("Datensätze: %1").arg(Count));
}

void TfrmImportCSV::UpdateButtons()
{
    const bool Exists = QFileInfo(edFilename->text()).isFile();
    btnOpen->setEnabled(Exists);
    // The first data line must have at least two fields. With the wrong delimiter a line usually
    // comes out as one long field, and the import button then stays disabled until the delimiter
    // fits.
    btnOk->setEnabled(Exists && !FLines.isEmpty() && FPreview.size() > 1);
}

void TfrmImportCSV::SelectFile()
{
    QString Name = edFilename->text();
    if (Name.isEmpty())
        Name = QStringLiteral("*.csv");
    // Name goes in as the current file or the pattern and comes back as the chosen file; after a
    // cancel nothing is changed or reloaded.
    if (!SelectFileDialog(QStringLiteral("Datei wählen"),
                          QStringLiteral("CSV Dateien (*.csv)|*.csv|Alle Dateien (*.*)|*.*"), Name, this, false))
        return;
    edFilename->setText(Name);
    // setText doesn't emit editingFinished, so the load has to be started here.
    LoadFile();
}

// ------------------------------------------------------------ mapping

void TfrmImportCSV::FillFieldList()
{
    lvFields->clear();
    // One row per table entry in table order. The other methods turn row numbers into field
    // numbers directly, so the list must not be sorted or given extra rows.
    for (const TImportCSVField& F : ImportCSVFields) {
        auto* I = new QTreeWidgetItem(lvFields, {Text(F.Caption), QStringLiteral("< Bitte auswählen >"), QString()});
        I->setData(0, Qt::UserRole, Text(F.GUID));
    }
}

void TfrmImportCSV::UpdateFieldRow(int Field)
{
    // Before the first show the list has no rows yet, and the item is then null.
    QTreeWidgetItem* I = lvFields->topLevelItem(Field);
    if (!I)
        return;
    const int Column = FMapping[Field];
    if (Column < 0) {
        I->setText(1, QStringLiteral("< Bitte auswählen >"));
        I->setText(2, QString());
    } else if (Column < FColumnNames.size()) {
        I->setText(1, FColumnNames[Column]);
        I->setText(2, FPreview.value(Column));
    }
}

void TfrmImportCSV::SelectField(int Field)
{
    cbFields->setEnabled(Field >= 0);
    if (Field < 0)
        return;
    edField->setText(Text(ImportCSVFields[Field].Caption));
    const int Column = FMapping[Field];
    // A column beyond the loaded file is shown as "< Leer >", but FMapping keeps it. Setting the
    // index from code doesn't emit activated, so merely walking through the rows leaves the
    // mapping unchanged.
    cbFields->setCurrentIndex(Column >= 0 && Column + 1 < cbFields->count() ? Column + 1 : 0);
}

void TfrmImportCSV::SetMapping(int Field, int Column)
{
    if (Field < 0 || Field >= ImportCSVFieldCount)
        return;
    FMapping[Field] = Column;
    UpdateFieldRow(Field);
    // Stored at once, and once more with the other settings when the form is destroyed.
    WriteRegistryValue(ImportSection, QStringLiteral("Field%1").arg(Field), Column);
}

// ------------------------------------------------------------ categories

void TfrmImportCSV::FillCategories()
{
    // Rebuilt after each change of a category, and the rows start unticked. The key lies in the
    // item's user data, because captions can be edited and need not be unique.
    lvClientCategories->clear();
    for (const TClientCategoryItem& C : FillClientCategoryList(QString())) {
        auto* I = new QTreeWidgetItem(lvClientCategories, {C.Caption});
        I->setData(0, Qt::UserRole, C.Key);
        // Giving the item a check state is also what makes its check box appear.
        I->setCheckState(0, Qt::Unchecked);
    }
}

void TfrmImportCSV::NewCategory()
{
    QString Name = QStringLiteral("Neue Kategorie");
    if (!InputQueryEdit(this, QStringLiteral("Neue Kategorie anlegen"), QStringLiteral("Bezeichnung"), Name, 250))
        return;
    DataExecSQL(QStringLiteral("insert into clientcategory (clientcategory_nr, categoryname, lastchange, active) "
                               "values (?, ?, :utcnow, 1)"),
                true, nullptr, nullptr, {NewGUIDString(), Name});
    FillCategories();
}

void TfrmImportCSV::EditCategory()
{
    QTreeWidgetItem* I = lvClientCategories->currentItem();
    if (!I)
        return;
    QString Name = I->text(0);
    if (!InputQueryEdit(this, QStringLiteral("Kategorie ändern"), QStringLiteral("Bezeichnung"), Name, 250))
        return;
    // The row is found by its key, so the name may be changed freely.
    DataExecSQL(QStringLiteral("update clientcategory set categoryname = ?, lastchange = :utcnow "
                               "where clientcategory_nr = ?"),
                true, nullptr, nullptr, {Name, I->data(0, Qt::UserRole).toString()});
    FillCategories();
}

void TfrmImportCSV::DeleteCategory()
{
    QTreeWidgetItem* I = lvClientCategories->currentItem();
    if (!I)
        return;
    DeleteClientCategory(I->data(0, Qt::UserRole).toString(), true);
    FillCategories();
}

// ------------------------------------------------------------ import

bool TfrmImportCSV::Import()
{
    // The number includes lines that will update an existing client as well as those that add one;
    // the two are told apart only while writing.
    const int Count = CountRecords();
    if (!AskYesNo(QStringLiteral("Wollen Sie wirklich %1 Datensätze in die Datenbank importieren?").arg(Count),
                  QStringLiteral("Kundenimport"), QStringLiteral("{A88BF882-5E3A-45BF-B451-C31D3B2DACC4}")))
        return false;
    FNew = FChanged = 0;
    // The sizes, the test for the "state" column and the SQL dialect are read once here, so that
    // writing a line needs no look at the schema.
    FClientSizes = ColumnSizes(QStringLiteral("clients"));
    FContactSizes = ColumnSizes(QStringLiteral("contacts"));
    FHasState = TableHasField(QStringLiteral("contacts"), QStringLiteral("state"));
    FDialect = DatabaseTypeOfConnection(MainConnection);
    for (TStamp& S : FStamps)
        S = TStamp();
    // No clock value equals -1, so the first line is sure to read the time. The stamps and the
    // filled statements are reset as well, so no literal of an earlier run is reused.
    FClockSecond = -1;
    FFilled.clear();
    {
        // This order is repeated by the parameter list in WriteLine, with "state" last and only if
        // the table has it. A column added here must be added there at the same position.
        QStringList Columns{QStringLiteral("name"), QStringLiteral("phone1"), QStringLiteral("fax"),
                            QStringLiteral("email1"), QStringLiteral("mobile"), QStringLiteral("address1"),
                            QStringLiteral("address2"), QStringLiteral("city"), QStringLiteral("country"),
                            QStringLiteral("zip"), QStringLiteral("website"), QStringLiteral("salutation")};
        if (FHasState)
            Columns << QStringLiteral("state");
        // Twelve columns give twelve question marks, thirteen with "state". The birthday, the
        // contact key and the client key follow as parameters; the remaining values are constants
        // or time macros.
        FContactInsert = QStringLiteral("insert into contacts (%1, birthday, lastchange, contact_nr, client_nr, imported, "
                                        "active, date_created, description, contacttype) "
                                        "values (%2, ?, :utcnow, ?, ?, 1, 1, :date, 'Anschrift', 0)")
                             .arg(Columns.join(QStringLiteral(", ")),
                                  QStringList(Columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        // Joining puts " = ?" after each column but the last, which gets it from the template. Up
        // to the birthday the parameters are the same as for the insert, so one list can serve
        // both.
        FContactUpdate = QStringLiteral("update contacts set %1 = ?, birthday = ?, lastchange = :utcnow where contact_nr = ?")
                             .arg(Columns.join(QStringLiteral(" = ?, ")));
    }
    // The live clients' numbers and reference numbers, looked up per line.
    FClientIds.clear();
    FReferences.clear();
    if (auto DS = OpenSQL(QStringLiteral("select client_nr, clientid, clientreference from clients "
                                         "where storniert is null"),
                          true)) {
        for (; !DS->Eof(); DS->Next()) {
            FClientIds.insert(DS->Fields(1)->AsInteger());
            const QString R = DS->Fields(2)->AsString().trimmed().toUpper();
            // Of several clients with the same reference the first one read is kept, and clients
            // without a reference can't be matched. Trimming and upper case make "ab-1 " and
            // "AB-1" one key; WriteLine normalises in the same way.
            if (!R.isEmpty() && !FReferences.contains(R))
                FReferences.insert(R, DS->Fields(0)->AsString());
        }
    }
    const int Max = int(FLines.size()) - 1;
    auto Progress = StartProgressExBase(QStringLiteral("Kundenimport"), piGears, QString(), QString(), Max, 400,
                                        false, this);
    // One above the highest number in use, or 1 when there is no client yet. It serves as the
    // client number when the file gives none that can be used, and in the substitute name of a
    // nameless client.
    int Running = DataOpenSQLFieldValue(QStringLiteral("select max(clientid) as maxid from clients "
                                                       "where storniert is null"),
                                        QStringLiteral("maxid"), 0)
                      .toInt() + 1;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // One transaction for the run, and a savepoint over each batch of lines:
    // a line is written whole or not at all, and a cancel or an error keeps
    // the lines before it without a commit per line. A savepoint per line
    // would make SQLite copy every page a line touches once more.
    TADOConnection* C = MainConnection;
    C->BeginTrans();
    bool Complete = true;
    TImportBatch Batch;
    QElapsedTimer Shown;
    try {
        BeginBatch(Batch);
        for (qsizetype L = FirstDataLine(); L < FLines.size(); ++L) {
            const QStringList& Line = FLines[L];
            if (IsEmptyLine(Line) || !PassesFilter(Line))
                continue;
            // The window is brought up to date every 50 ms, not on every line.
            if (!Shown.isValid() || Shown.elapsed() >= 50) {
                Progress->SetText(Value(Line, tfClientname));
                Progress->SetText2(QStringLiteral("Datensatz %1 / %2").arg(L).arg(Max));
                Progress->SetPosition(L - FirstDataLine());
                // Lets the progress window redraw and take a click on cancel, which is asked for
                // after the line has been written.
                QCoreApplication::processEvents();
                Shown.start();
            }
            if (!ImportLine(Batch, L, Running)) {
                Complete = false;
                break;
            }
            ++Running;
            // Releasing the savepoint hands the batch over to the surrounding transaction; a later
            // rollback to the new savepoint doesn't reach it any more. BeginBatch must follow at
            // once, because ImportLine relies on an open savepoint.
            if (Batch.Lines.size() >= LinesPerSavepoint) {
                C->Execute(QStringLiteral("release savepoint ") + BatchSavepoint);
                BeginBatch(Batch);
            }
            // Asked between two lines, so the current line is complete and is kept with those
            // before it.
            if (Progress->Cancel()) {
                Complete = false;
                break;
            }
        }
        // Also reached after a cancel or a refused line, since both leave the loop by break.
        // ImportLine has by then restored the batch, so what is committed here consists of whole
        // lines.
        C->Execute(QStringLiteral("release savepoint ") + BatchSavepoint);
        C->CommitTrans();
    } catch (const std::exception& E) {
        ShowErrorOwner(this, ExceptionText(E), QStringLiteral("Datenbankfehler"));
        Complete = false;
        // The open batch is given up; the batches before it are kept, as
        // far as the database still takes a commit.
        try {
            C->Execute(QStringLiteral("rollback to savepoint ") + BatchSavepoint);
            C->Execute(QStringLiteral("release savepoint ") + BatchSavepoint);
            C->CommitTrans();
        } catch (const std::exception&) {
            // When even the way back to the savepoint or the commit fails, the whole transaction
            // is rolled back, including the earlier batches. An error of that rollback is
            // swallowed: the first error has been shown, and the cursor and the progress window
            // must still be put right.
            try {
                C->RollbackTrans();
            } catch (const std::exception&) {
            }
        }
    }
    QApplication::restoreOverrideCursor();
    Progress->Close(0);
    if (!Complete)
        return false;
    ShowInfoIcon(QStringLiteral("Die Datensätze wurden importiert.\r\n\r\nNeu: %1\r\nGeändert: %2").arg(FNew).arg(FChanged),
                 QStringLiteral("Kundenimport"), QStringLiteral("{3E25AA88-7A71-42CF-86DF-40DE52294027}"),
                 QStringLiteral("icoOK"), this);
    return true;
}

// A statement of a line, its time macros filled in from the stamps of the
// running second; an error throws.
void TfrmImportCSV::ExecLine(const QString& SQL, const QVariantList& Params)
{
    // The positions are the Macro numbers of StampLiteral. ":now" doesn't occur inside ":utcnow",
    // since the colon stands before "utc", so the order of replacement doesn't matter.
    static const QString Macros[3] = {QStringLiteral(":now"), QStringLiteral(":date"), QStringLiteral(":utcnow")};
    // A TDateTime counts days. 45000.5 gives 3888043200000 ms and so second 3888043200. Rounding
    // to milliseconds before the division keeps a value a hair below a full second from falling
    // into the second before.
    const qint64 Second = std::llround(FLineNow * 86400000.0) / 1000;
    // Keyed by the unfilled text. WriteLine uses five different statements at most, so the cache
    // stays small, and lines within one second reuse the filled text. Values travel in Params and
    // are not searched, so a comment field containing ":now" is left alone.
    TFilledStatement& F = FFilled[SQL];
    if (F.Second != Second) {
        F.SQL = SQL;
        for (int I = 0; I < 3; ++I) {
            if (F.SQL.contains(Macros[I]))
                F.SQL.replace(Macros[I], StampLiteral(I));
        }
        F.Second = Second;
    }
    MainConnection->Execute(F.SQL, Params, eoExecuteNoRecords);
}

// The literal of :now (0), :date (1) or :utcnow (2) at the line's moment,
// made anew only when that moment's second has moved on: turning local time
// into UTC and text costs more than the line's statements.
const QString& TfrmImportCSV::StampLiteral(int Macro)
{
    const qint64 Second = std::llround(FLineNow * 86400000.0) / 1000;
    TStamp& Stamp = FStamps[Macro];
    if (Stamp.Second != Second) {
        // The three literals come from the same FLineNow, so the local and the UTC stamps of a
        // line describe one moment; :date is that day at midnight.
        const TDateTime V = Macro == 0 ? FLineNow : Macro == 1 ? DateOf(FLineNow) : LocalToUTC(FLineNow);
        Stamp.Literal = SQLDateTimeLiteral(FDialect, V);
        Stamp.Second = Second;
    }
    return Stamp.Literal;
}

void TfrmImportCSV::BeginBatch(TImportBatch& Batch)
{
    // The savepoint and the copies below must describe the same state. ImportLine returns to both
    // together, so anything new that WriteLine carries from line to line has to be copied here
    // too.
    MainConnection->Execute(QStringLiteral("savepoint ") + BatchSavepoint);
    Batch.Lines.clear();
    Batch.ClientIds = FClientIds;
    Batch.References = FReferences;
    Batch.New = FNew;
    Batch.Changed = FChanged;
}

// Writes line L of the file into the open batch. When the database refuses
// it, the batch goes back to its savepoint, its earlier lines are written
// again, and the error is shown: false.
bool TfrmImportCSV::ImportLine(TImportBatch& Batch, qsizetype L, int RunningNumber)
{
    try {
        WriteLine(FLines[L], RunningNumber);
        // Noted only after the whole line was written, with the running number it was given, so
        // that a repetition produces the same numbers and substitute names.
        Batch.Lines.push_back({L, RunningNumber});
        return true;
    } catch (const std::exception& E) {
        const QString Error = ExceptionText(E);
        // The savepoint remains in place after the rollback, so the repeated lines are covered by
        // it again, and Import can release it or roll back to it once more.
        MainConnection->Execute(QStringLiteral("rollback to savepoint ") + BatchSavepoint);
        // Must come before the repetition. If the references still held a client that the rollback
        // has just removed, its line would be taken for an update and find no row to change.
        FClientIds = Batch.ClientIds;
        FReferences = Batch.References;
        FNew = Batch.New;
        FChanged = Batch.Changed;
        // An error during the repetition leaves this handler and ends in the catch of Import,
        // which then gives up the whole open batch.
        for (const auto& [Earlier, Number] : Batch.Lines)
            WriteLine(FLines[Earlier], Number);
        ShowErrorOwner(this, Error, QStringLiteral("Datenbankfehler"));
        return false;
    }
}

// The statements of one line; a refusal of the database throws.
void TfrmImportCSV::WriteLine(const QStringList& Line, int RunningNumber)
{
    const auto& ClientSizes = FClientSizes;
    const auto& ContactSizes = FContactSizes;
    const auto V = [&](int Field) { return Value(Line, Field); };

    const QString Reference = V(tfReference).trimmed();
    const QString First = V(tfFirstname).trimmed(), Last = V(tfLastname).trimmed();
    const QString ContactName = First.isEmpty() ? Last : First + QLatin1Char(' ') + Last;
    // The name falls back in steps: the client name, then the person's name, then a numbered one.
    // With "Eva" and "Muster" and no client name the client is called "Eva Muster"; with none of
    // them and running number 101, "Kunde #101".
    QString ClientName = V(tfClientname);
    if (ClientName.isEmpty())
        ClientName = ContactName;
    if (ClientName.isEmpty())
        ClientName = QStringLiteral("Kunde #%1").arg(RunningNumber);
    QString Info = V(tfComment);
    // Replaces the two characters backslash and r, or backslash and n, as written out in the text,
    // by a real line break.
    Info.replace(QStringLiteral("\\r"), QStringLiteral("\r\n"));
    Info.replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
    TDateTime Birthday = 0;
    // A text that isn't a date counts as no birthday; the line is imported without it.
    const bool HasBirthday = TryStrToDateTime(V(tfBirthday).trimmed(), Birthday);

    // Reading the local time costs more than a line's statements; the
    // literals it gives change once a second.
    if (const qint64 Clock = QDateTime::currentMSecsSinceEpoch() / 1000; Clock != FClockSecond) {
        FClockSecond = Clock;
        FLineNow = Now();
    }
    {
        // The reference alone decides between update and insert. A line without one adds a new
        // client, even if its name or number is already there.
        QString ClientNr = Reference.isEmpty() ? QString() : FReferences.value(Reference.toUpper());
        int NewId = 0;
        const bool Created = ClientNr.isEmpty();
        if (Created) {
            ClientNr = NewGUIDString();
            int Id = NumberOf(V(tfClientId).trimmed());
            // The number from the file is used if it is positive and not yet taken. "4711" becomes
            // the client number when it is free; a blank, "K-12" or a number in use is replaced by
            // the running number.
            if (Id <= 0 || FClientIds.contains(Id))
                Id = RunningNumber;
            NewId = Id;
            ExecLine(QStringLiteral("insert into clients (client_nr, clientid, clientreference, date_created, "
                                            "active, clientname, vatid, keywords, info, lastchange) "
                                            "values (?, ?, ?, :date, 1, ?, ?, ?, ?, :utcnow)"),
                             {ClientNr, Id, Sized(ClientSizes, "clientreference", Reference),
                              Sized(ClientSizes, "clientname", ClientName),
                              Sized(ClientSizes, "vatid", V(tfVatId)),
                              Sized(ClientSizes, "keywords", V(tfKeywords).trimmed()),
                              Sized(ClientSizes, "info", Info)});
        } else {
            // The client number and the reference of an existing client are left as they are; the
            // number given in the file is not looked at here.
            ExecLine(QStringLiteral("update clients set clientname = ?, vatid = ?, keywords = ?, info = ?, "
                                            "lastchange = :utcnow where client_nr = ?"),
                             {Sized(ClientSizes, "clientname", ClientName), Sized(ClientSizes, "vatid", V(tfVatId)),
                              Sized(ClientSizes, "keywords", V(tfKeywords).trimmed()), Sized(ClientSizes, "info", Info),
                              ClientNr});
            // A cancelled row, not a deleted one: the next synchronisation carries it.
            if (!chkbxDontDeleteExistingContacts->isChecked())
                ExecLine(QStringLiteral("update contacts set storniert = :now, lastchange = :utcnow "
                                                "where client_nr = ? and imported = 1 and storniert is null"),
                                 {ClientNr});
        }
        {
            QList<TClientCategoryItem> Checked;
            for (int I = 0; I < lvClientCategories->topLevelItemCount(); ++I) {
                QTreeWidgetItem* It = lvClientCategories->topLevelItem(I);
                if (It->checkState(0) == Qt::Checked)
                    Checked.append({It->data(0, Qt::UserRole).toString(), It->text(0), true});
            }
            // Without a ticked category nothing is saved, so the assignments of an existing client
            // remain untouched.
            if (!Checked.isEmpty())
                SaveClientCategories(Checked, ClientNr);
        }
        const bool HasState = FHasState;
        // A contact is written when the line has something to put in it. The client name and the
        // salutation don't count: a line with just these two gives a client without a contact. A
        // comment does count, although its text is stored with the client.
        bool Any = !ContactName.isEmpty() || HasBirthday;
        for (int F : {tfAddress1, tfAddress2, tfCountry, tfCity, tfZip, tfState, tfEmail, tfPhone, tfFax, tfWebsite,
                      tfMobile, tfComment})
            Any = Any || !V(F).isEmpty();
        if (Any) {
            QString ContactNr;
            const QString A = WithoutApostrophes(ClientName), B = WithoutApostrophes(ContactName);
            // A new client has no contacts yet.
            if (!Created) {
                if (auto DS = OpenSQL(QStringLiteral("select contact_nr, name from contacts where client_nr = ? "
                                                     "and storniert is null"),
                                      true, nullptr, {ClientNr})) {
                    // Stops at the first contact whose name equals the client name or the person's
                    // name, with case respected. Contacts without a name are passed over, as they
                    // would say nothing about whose they are.
                    for (; !DS->Eof() && ContactNr.isEmpty(); DS->Next()) {
                        const QString N = WithoutApostrophes(DS->FieldByName(QStringLiteral("name"))->AsString());
                        if (!N.isEmpty() && (N == A || (!B.isEmpty() && N == B)))
                            ContactNr = DS->FieldByName(QStringLiteral("contact_nr"))->AsString();
                    }
                }
            }
            const QString Name = ContactName.isEmpty() ? ClientName : ContactName;
            // Must follow the column order set up in Import, since the values are bound by
            // position. The salutation is a number; the others are texts cut to their columns.
            QVariantList P{Sized(ContactSizes, "name", Name), Sized(ContactSizes, "phone1", V(tfPhone)),
                           Sized(ContactSizes, "fax", V(tfFax)), Sized(ContactSizes, "email1", V(tfEmail)),
                           Sized(ContactSizes, "mobile", V(tfMobile)), Sized(ContactSizes, "address1", V(tfAddress1)),
                           Sized(ContactSizes, "address2", V(tfAddress2)), Sized(ContactSizes, "city", V(tfCity)),
                           Sized(ContactSizes, "country", V(tfCountry)), Sized(ContactSizes, "zip", V(tfZip)),
                           Sized(ContactSizes, "website", V(tfWebsite)), SalutationOf(V(tfSalutation))};
            if (HasState)
                P << Sized(ContactSizes, "state", V(tfState));
            // The birthday comes after the optional "state" because both statements name it right
            // after the listed columns. An empty QVariant stores NULL.
            P << (HasBirthday ? QVariant(DateTimeToQDateTime(Birthday)) : QVariant());
            if (ContactNr.isEmpty()) {
                // Here the two statements part: the insert expects the new contact key and then
                // the client key, the update just the key of the contact it changes.
                P << NewGUIDString() << ClientNr;
                ExecLine(FContactInsert, P);
            } else {
                P << ContactNr;
                ExecLine(FContactUpdate, P);
            }
        }
        if (Created) {
            // Makes the new client known to the following lines: its number is taken, and a later
            // line with the same reference updates this client and doesn't add a second one. It
            // comes last, once the statements of the line have gone through.
            FClientIds.insert(NewId);
            if (!Reference.isEmpty())
                FReferences.insert(Reference.toUpper(), ClientNr);
        }
        (Created ? FNew : FChanged)++;
    }
}

bool ShowImportCSV(QWidget* Owner)
{
    // The form lives on the stack, so its destructor stores the settings before the caller gets
    // the result, after OK as well as after a cancel.
    TfrmImportCSV F(Owner);
    return ShowModalForm(F) == mrOk;
}

} // namespace kl
