// The statistics window's output: export of the list on show to CSV, Excel
// and the clipboard, the printed report built from it (print dialog, PDF,
// RTF, mail), the reports menu and the start of the report generator.
#include "reports/FormStatistik.h"

#include "base/dzCSV.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/FormReportOptions.h"
#include "controls/KLFuncsFR.h"
#include "controls/KLFuncsFRStored.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzListView.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"
#include "reports/FormEmailReport.h"
#include "timing/KLClasses.h"
#include "trees/dzKLPicker.h"

#include "ado/ADODB.h"
#include "report/frxExportPDF.h"
#include "report/frxExportRTF.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeDatabase>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QToolButton>

#include <xlsxwriter.h>

namespace kl {

namespace {

// Section name under which the export folder is read and written as a user parameter.
const QString OutputSection = QStringLiteral("Statistic");
// Handed to RunStoredReport as the user when the user filter is hidden, disabled or empty.
const QString NoUserKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// Scope guard for the busy state: the destructor runs on early returns and on exceptions too, so
// BeginWait and EndWait stay paired. Copying is forbidden because a copy would call EndWait
// without a BeginWait of its own.
struct TOutputWait {
    TOutputWait() { BeginWait(); }
    ~TOutputWait() { EndWait(); }
    TOutputWait(const TOutputWait&) = delete;
    TOutputWait& operator=(const TOutputWait&) = delete;
};

// Returns the folder last used for an export, or the documents folder if none is stored. The
// result ends in a slash, which callers rely on when they append the file name directly.
QString ExportPath()
{
    QString Def = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!Def.endsWith(QLatin1Char('/')))
        Def += QLatin1Char('/');
    QString P = ReadUserParam(OutputSection, QStringLiteral("ExportPath"), Def).toString();
    // The stored value may come without the slash, so it is checked separately from the default.
    if (!P.endsWith(QLatin1Char('/')))
        P += QLatin1Char('/');
    return P;
}

// Takes the name of a file, not of a folder: for "/data/out/a.csv" it stores "/data/out/", the
// form that ExportPath reads back.
void SetExportPath(const QString& FileName)
{
    WriteUserParam(OutputSection, QStringLiteral("ExportPath"), QFileInfo(FileName).absolutePath() + QLatin1Char('/'));
}

// The texts of one list item: caption and cells.
QStringList ItemTexts(const TdzListView* lv, int i)
{
    // The caption becomes entry 0 and sub-item n - 1 becomes entry n, so an index into the result
    // equals the index of the list column.
    QStringList T{lv->Item(i)->Caption()};
    T << lv->Item(i)->SubItems();
    return T;
}

QStringList Captions(const TdzListView* lv)
{
    QStringList C;
    for (int c = 0; c < lv->columnCount(); ++c)
        C << lv->ColumnCaption(c);
    return C;
}

// A plain file name inside the program's temporary report folder.
QString TempReportFile(const QString& Name, const QString& Extension)
{
    // The folder is created on each call, so a temp folder emptied while the program runs does no
    // harm.
    const QString Folder = GetTempDir() + QStringLiteral("kelvo-reports/");
    QDir().mkpath(Folder);
    QString Clean = CleanFileName(Name);
    // A slash left in the name would make the rest of it point into a subfolder that does not
    // exist.
    Clean.replace(QLatin1Char('/'), QLatin1Char(' '));
    Clean = Clean.trimmed();
    // An empty name or one of only one or two dots gives no usable base name, so a fixed one takes
    // its place. This test must follow the trimming, since a name of blanks becomes empty only
    // there.
    if (Clean.isEmpty() || Clean == QLatin1String(".") || Clean == QLatin1String(".."))
        Clean = QStringLiteral("Auswertung");
    return Folder + Clean + Extension;
}

// Goes by the extension alone, without reading the file: true when the MIME database knows a type
// for it other than the generic default.
bool HasProgramFor(const QString& FileName)
{
    const QMimeType M = QMimeDatabase().mimeTypeForFile(FileName, QMimeDatabase::MatchExtension);
    return M.isValid() && !M.isDefault();
}

} // namespace

// ===================================================================== export

std::function<bool(const QString& FileName)> StatistikOpenFileHook;

// Turns a zero-based column index into spreadsheet letters. 0 gives "A" and 25 "Z"; 26 gives 26 /
// 26 - 1 = 0 and 26 % 26 = 0, hence "AA"; 255, the last index accepted, gives 8 and 21, hence
// "IV". Higher values raise an exception.
QString ExcelColumnText(int Index)
{
    if (Index > 255)
        throw Exception(QStringLiteral("Excelexport: Excel unterstützt nur maximal 256 Spalten"));
    if (Index < 26)
        return QChar(u'A' + Index);
    return QString(QChar(u'A' + Index / 26 - 1)) + QChar(u'A' + Index % 26);
}

// Names the period on show for the proposed export file name, read from the input fields of the
// current page. The free page gives "20240301_20240305" for a range, "20240301" for a single day
// and an empty text without a start date.
QString TfrmStatistik::ExportNamePart() const
{
    switch (PageControl->currentIndex()) {
    case 1: return edYearWeek->text() + QStringLiteral("KW") + edWeek->text();
    case 2: return edYearMonth->text() + cbMonth->currentText();
    case 3: return edYear->text();
    default: {
        const TDateTime From = edDatumVon->Date(), Till = edDatumBis->Date();
        if (From == 0)
            return QString();
        QString Part = FormatDateTime(QStringLiteral("yyyymmdd"), From);
        // DateOf drops the time of day, so an end at the last second of the start day still counts
        // as the same day and adds no second date.
        if (Till != 0 && DateOf(Till) != DateOf(From))
            Part += QLatin1Char('_') + FormatDateTime(QStringLiteral("yyyymmdd"), Till);
        return Part;
    }
    }
}

void TfrmStatistik::pmExportPopup()
{
    // Must come first: it sets the states of the controls in general, and the line below then
    // overrides the one for Excel.
    UpdateControls();
    // The workbook is written without a spreadsheet program; only opening it needs one.
    miExportExcel->setEnabled(true);
}

// Runs one export from the menu. The clipboard case ends early; the file cases ask for a name,
// write through ExportListView, remember the folder and then open the file or, if that does not
// happen, tell the user where it is.
void TfrmStatistik::ExportClick(QAction* Sender)
{
    TdzListView* lv = ActiveList();
    QString FileName;
    // FileName is still empty here, which is fine because kind 3 of ExportListView does not use
    // it.
    if (Sender == miExportClipboard) {
        if (ExportListView(lv, FileName, 3))
            ShowInfoIcon(QStringLiteral("Die Statistik wurde zur textuellen Weiterverarbeitung (z.B. mit MS-Word) in die Zwischenablage kopiert."),
                         QStringLiteral("Statistikausgabe"), QStringLiteral("{321ADB75-4466-4672-80AB-F5879B6CE3F5}"),
                         QStringLiteral("icoOK"), this);
        return;
    }
    // Any action other than the Excel one that gets this far is treated as CSV.
    const bool Excel = Sender == miExportExcel;
    FileName = ExportPath() + QStringLiteral("export_") + ExportNamePart() + (Excel ? QStringLiteral(".xlsx") : QStringLiteral(".csv"));
    const QString Filter = Excel ? QStringLiteral("Excel-Dateien (*.xlsx)|*.xlsx|Alle Dateien (*.*)|*.*")
                                 : QStringLiteral("CSV-Dateien (*.csv)|*.csv|Alle Dateien (*.*)|*.*");
    if (!SelectFileDialog(QStringLiteral("Auswertung exportieren"), Filter, FileName, this, true))
        return;
    // Lets pending repaints run, so that the closed dialog vanishes before the export blocks the
    // window. User input stays queued, otherwise a second click could start another export in the
    // middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A reported success is not enough: the file must also exist on disk before its folder is
    // remembered and it is opened.
    if (!ExportListView(lv, FileName, Excel ? 2 : 0) || !QFileInfo::exists(FileName))
        return;
    // The CSV branch of ExportListView has stored the folder already; the Excel branch has not and
    // depends on this call.
    SetExportPath(FileName);
    // A hook that is set takes the place of ShellOpen, so the export can run without starting
    // another program. The message below appears only if the type is unknown or opening failed.
    if (HasProgramFor(FileName) && (StatistikOpenFileHook ? StatistikOpenFileHook(FileName) : ShellOpen(FileName)))
        return;
    ShowInfoIcon(Format(QStringLiteral("Statistik wurde exportiert nach\r\n\r\n%s"), FileName),
                 QStringLiteral("Statistikausgabe"), QString(), QStringLiteral("icoOK"), this);
}

namespace {

// Without a selected user the text shown in the filter box is used, so the employee column is
// filled from the filter in that case as well.
QString UserCaption(const TfrmStatistik* F)
{
    const QString U = F->cbFilterUser->user_nr();
    return U.isEmpty() ? F->cbFilterUser->text() : GetUserCaption(U, true);
}

// Writes the heading and every list item, the sum row included, with the employee as an extra
// first column. Ok is carried through the steps, so nothing more is written after the first
// failure.
bool WriteCSV(const TdzListView* lv, const QString& FileName, const QString& User)
{
    TCSVWriter W;
    bool Ok = W.Open(FileName);
    QStringList Header{QStringLiteral("Mitarbeiter")};
    Header << Captions(lv);
    // Every field in quotes, inner quotes doubled; UTF-8 with a byte-order
    // mark. A caption that a spreadsheet would run as a formula is guarded.
    auto Line = [](const QStringList& Values) {
        // The guard works on the raw text before the quoting, so whatever it changes ends up
        // inside the quotes as part of the field.
        QStringList F;
        for (const QString& V : Values)
            F << CSVField(CSVGuardedCell(V), QLatin1Char(','), true);
        return F.join(QLatin1Char(','));
    };
    Ok = Ok && W.WriteLine(Line(Header));
    for (int i = 0; Ok && i < lv->ItemCount(); ++i) {
        QStringList Values{User};
        Values << ItemTexts(lv, i);
        Ok = W.WriteLine(Line(Values));
    }
    // Close runs after a failed write too, and its own result counts: data that cannot be written
    // until closing also makes the export fail.
    const bool Closed = W.Close();
    if (!Ok || !Closed) {
        ShowErrorDialog(W.Error(), QStringLiteral("Statistikausgabe"));
        return false;
    }
    return true;
}

// Builds a workbook with one sheet: headings in row 0, then one row per list item, with the
// employee in column 0. Returns false after showing an error.
bool WriteExcel(const TdzListView* lv, const QString& FileName, const QString& User)
{
    // One more than the list has, for the employee column; a list of 255 columns therefore just
    // fits the limit below.
    const int Columns = lv->columnCount() + 1;
    if (Columns > 256) {
        ShowErrorDialog(QStringLiteral("Excelexport: Excel unterstützt nur maximal 256 Spalten"), QStringLiteral("Statistikausgabe"));
        return false;
    }
    // The library takes the path as bytes in the file system's encoding, unlike the cell texts,
    // which it expects as UTF-8.
    const QByteArray Name = QFile::encodeName(FileName);
    lxw_workbook* Book = workbook_new(Name.constData());
    if (!Book) {
        ShowErrorDialog(Format(QStringLiteral("Die Datei \"%s\" konnte nicht angelegt werden."), FileName), QStringLiteral("Statistikausgabe"));
        return false;
    }
    // Without a name the library assigns its default sheet name. The sheet and the formats belong
    // to the workbook and are released with it, so they are not freed here.
    lxw_worksheet* Sheet = workbook_add_worksheet(Book, nullptr);
    // A shade of 0 means no fill colour at all, not black.
    auto MakeFormat = [Book](bool Bold, int Shade) {
        lxw_format* F = workbook_add_format(Book);
        format_set_align(F, LXW_ALIGN_LEFT);
        format_set_align(F, LXW_ALIGN_VERTICAL_TOP);
        if (Bold)
            format_set_bold(F);
        if (Shade)
            format_set_bg_color(F, lxw_color_t(Shade));
        format_set_border(F, LXW_BORDER_THIN);
        format_set_border_color(F, 0xC0C0C0);
        return F;
    };
    lxw_format* Head = MakeFormat(true, 0);
    lxw_format* Plain = MakeFormat(false, 0);
    lxw_format* Shaded = MakeFormat(false, 0xCCFFCC);
    lxw_format* SumRow = MakeFormat(true, 0);
    // Longest text per column in characters, starting at 4. With the 4 added further down, a
    // longest text of 20 gives a width of 24, and a column of short texts gets 8.
    std::vector<int> Widths(size_t(Columns), 4);
    // Writes one cell and widens its column's entry in Widths. Everything goes in as a string, so
    // times and amounts keep the text shown in the list and nothing is taken as a formula. An
    // empty text is replaced by a blank.
    auto Put = [&](int Row, int Col, const QString& Text, lxw_format* F) {
        const QByteArray U = (Text.isEmpty() ? QStringLiteral(" ") : Text).toUtf8();
        worksheet_write_string(Sheet, lxw_row_t(Row), lxw_col_t(Col), U.constData(), F);
        Widths[size_t(Col)] = std::max(Widths[size_t(Col)], int(Text.size()));
    };
    Put(0, 0, QStringLiteral("Mitarbeiter").toUpper(), Head);
    const QStringList Caps = Captions(lv);
    for (int c = 0; c < Caps.size(); ++c)
        Put(0, c + 1, Caps[c].toUpper(), Head);
    // Index of the sum row, which the list keeps as its last item. For an empty list it is -1 and
    // the loop below does not run.
    const int Last = lv->ItemCount() - 1;
    for (int i = 0; i <= Last; ++i) {
        const int Row = i + 1;
        // The test for the last item comes first, so the sum row is bold whatever its position.
        // The others alternate, beginning with a shaded one: i = 0 gives Row 1 and (1 + 1) % 2 =
        // 0. Three items thus come out shaded, plain, sum.
        lxw_format* F = i == Last ? SumRow : (Row + 1) % 2 == 0 ? Shaded : Plain;
        Put(Row, 0, User, F);
        const QStringList T = ItemTexts(lv, i);
        // The second condition ignores cells beyond the list's columns; without it Put would index
        // past the end of Widths.
        for (int c = 0; c < T.size() && c + 1 < Columns; ++c)
            Put(Row, c + 1, T[c], F);
    }
    for (int c = 0; c < Columns; ++c)
        worksheet_set_column(Sheet, lxw_col_t(c), lxw_col_t(c), Widths[size_t(c)] + 4, nullptr);
    // The range runs from the headings to the sum row in sheet row Last + 1. With an empty list it
    // shrinks to the heading row.
    worksheet_autofilter(Sheet, 0, 0, lxw_row_t(std::max(0, Last + 1)), lxw_col_t(Columns - 1));
    worksheet_select(Sheet);
    worksheet_set_selection(Sheet, 0, 0, 0, 0);
    // The library writes the file only here, so an unwritable path or a full disk shows up now and
    // not at workbook_new. The call also frees the workbook, so neither Book nor Sheet nor a
    // format may be used afterwards.
    const lxw_error E = workbook_close(Book);
    if (E != LXW_NO_ERROR) {
        ShowErrorDialog(QString::fromUtf8(lxw_strerror(E)), QStringLiteral("Statistikausgabe"));
        return false;
    }
    return true;
}

} // namespace

// Kind 0 writes CSV, 2 writes Excel and 3 fills the clipboard; other values return false. The
// writers show their own error dialogs, so a caller need not report a false again.
bool TfrmStatistik::ExportListView(TdzListView* lv, QString& FileName, int Kind)
{
    TOutputWait Busy;
    switch (Kind) {
    case 0:
        if (!WriteCSV(lv, FileName, UserCaption(this)))
            return false;
        SetExportPath(FileName);
        return true;
    case 2:
        return WriteExcel(lv, FileName, UserCaption(this));
    case 3: {
        // Tabs between cells and a line break before each item, so the text does not end in a
        // break. Unlike the file exports, this form has no employee column.
        QString Text = Captions(lv).join(QLatin1Char('\t'));
        for (int i = 0; i < lv->ItemCount(); ++i)
            Text += QStringLiteral("\r\n") + ItemTexts(lv, i).join(QLatin1Char('\t'));
        QGuiApplication::clipboard()->setText(Text);
        return true;
    }
    default:
        return false;
    }
}

// ===================================================================== print

QVariant TfrmStatistik::StringDSGetValue(const QString& VarName) const
{
    // lvPrint is set by BuildReport; until then there is no list to read from.
    if (!lvPrint)
        return QVariant();
    // The current row is kept as a property on the list itself, where TStringDS::SetRow puts it
    // while the report steps through the data.
    const int Row = lvPrint->property("StringDSRow").toInt();
    if (Row < 0 || Row >= lvPrint->ItemCount())
        return QVariant();
    if (VarName == QLatin1String("0"))
        return lvPrint->Item(Row)->Caption();
    bool Ok = false;
    const int n = VarName.toInt(&Ok);
    // Converting back and comparing admits just one spelling per field: "01" parses to 1, but 1
    // prints as "1", so the name is refused.
    if (!Ok || n <= 0 || QString::number(n) != VarName)
        return QVariant();
    // Field n is sub-item n - 1, as field 0 is the caption. An item with fewer cells yields an
    // empty text rather than an invalid value.
    QString Text = lvPrint->Item(Row)->SubItems().value(n - 1);
    // From field 3 on, the month list drops the currency sign to save room in its narrow columns;
    // fields 0 to 2 keep their text.
    if (lvPrint == lvMonth && n > 2)
        Text.remove(FormatSettings.CurrencyString);
    return Text;
}

namespace {

// The window's rows as the report's data set "StringDS": every item but the sum row.
class TStringDS : public TfrxDataSource {
public:
    // The form's lvPrint must be set before this runs. Five items give FCount 4 and the rows 0 to
    // 3; the max keeps an empty list at 0 instead of -1. The count is taken once, so the list must
    // not be refilled while the report uses this source.
    explicit TStringDS(TfrmStatistik* F) : FForm(F), FCount(std::max(0, F->lvPrint->ItemCount() - 1)) {}
    void Open() override { SetRow(0); }
    void First() override { SetRow(0); }
    void Next() override { SetRow(FRow + 1); }
    void Prior() override { SetRow(FRow > 0 ? FRow - 1 : FCount - 1); }
    // Next may step on to row FCount, which is the sum row in the list; this test ends the loop
    // there, before that row is printed as data.
    bool Eof() const override { return FRow >= FCount; }
    int RecordCount() const override { return FCount; }
    bool HasField(const QString& Name) const override
    {
        bool Ok = false;
        const int n = Name.toInt(&Ok);
        return Ok && n >= 0 && n <= FForm->lvPrint->columnCount();
    }
    TfrxValue FieldValue(const QString& Name) const override
    {
        const QVariant V = FForm->StringDSGetValue(Name);
        // An unknown field or row becomes an empty report value, distinct from a cell whose text
        // is empty.
        return V.isValid() ? TfrxValue::Str(V.toString()) : TfrxValue();
    }
    QStringList FieldNames() const override
    {
        QStringList N;
        for (int c = 0; c < FForm->lvPrint->columnCount(); ++c)
            N << QString::number(c);
        return N;
    }

private:
    // Every move goes through here, so that FRow, which Eof tests, and the list's property, which
    // StringDSGetValue reads, cannot drift apart.
    void SetRow(int Row)
    {
        FRow = Row;
        FForm->lvPrint->setProperty("StringDSRow", Row);
    }
    // Not owned: the form must live at least as long as the report that holds this source.
    TfrmStatistik* FForm;
    int FCount;
    int FRow = 0;
};

// Carries the list's column alignment over to the report. Alignment is a set of flags, so single
// bits are tested; whatever is neither right nor centred becomes left.
TfrxHAlign AlignOf(const TdzListView* lv, int c)
{
    const int A = lv->headerItem()->textAlignment(c);
    return (A & Qt::AlignRight) ? haRight : (A & Qt::AlignHCenter) ? haCenter : haLeft;
}

// Registers the handlers behind the alternating row colour; the bands and memos refer to them by
// name. The Tag of "MasterData" holds the state: each data row flips it, then the row's memos read
// it. After a group header has set it to 0, the first row flips to 1 and is white, the second
// flips back to 0 and is grey.
void RegisterRowShading(TfrxReport& Report)
{
    Report.RegisterHandler(QStringLiteral("GroupHeaderOnBeforePrint"), [](TfrxReport& R, TfrxComponent&) {
        if (TfrxComponent* M = R.FindObject(QStringLiteral("MasterData")))
            M->Tag = 0;
    });
    Report.RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [](TfrxReport&, TfrxComponent& Sender) {
        Sender.Tag = Sender.Tag == 0 ? 1 : 0;
    });
    Report.RegisterHandler(QStringLiteral("MemoOnBeforePrint"), [](TfrxReport& R, TfrxComponent& Sender) {
        TfrxComponent* M = R.FindObject(QStringLiteral("MasterData"));
        // Only views have a colour, hence the cast. If the data band is not found, the memo stays
        // white.
        if (auto* V = dynamic_cast<TfrxView*>(&Sender))
            V->Color = M && M->Tag == 0 ? 0xF4F4F4 : frxclWhite;
    });
}

} // namespace

// Builds the report for the page on show and proposes a file name in OutputName. It sets lvPrint
// first, because the data source, the column widths and StringDSGetValue all depend on it. The
// last list item is printed in the summary band, the others come through TStringDS.
std::unique_ptr<TfrxReport> TfrmStatistik::BuildReport(const QString& Title, const TKLReportOptions& Options,
                                                      QString& OutputName)
{
    QString Part;
    switch (PageControl->currentIndex()) {
    case 1:
        Part = QStringLiteral("Wochenbericht_") + edYearWeek->text() + QStringLiteral("KW") + edWeek->text();
        lvPrint = lvWeek;
        break;
    case 2:
        Part = QStringLiteral("Monatsbericht_") + edYearMonth->text() + cbMonth->currentText();
        lvPrint = lvMonth;
        break;
    case 3:
        Part = QStringLiteral("Jahresbericht_") + edYear->text();
        lvPrint = lvYear;
        break;
    default: {
        Part = QStringLiteral("Tagesbericht_");
        const TDateTime From = edDatumVon->Date(), Till = edDatumBis->Date();
        // Two different days give "Tagesbericht_20240301_20240305"; the same day, or a missing
        // end, gives only the start date.
        if (From != 0 && Till != 0 && DateOf(From) != DateOf(Till))
            Part += FormatDateTime(QStringLiteral("yyyymmdd"), From) + QLatin1Char('_') + FormatDateTime(QStringLiteral("yyyymmdd"), Till);
        else if (From != 0)
            Part += FormatDateTime(QStringLiteral("yyyymmdd"), From);
        lvPrint = lvFree;
        break;
    }
    }
    // Header values.
    QString ClientName, ProjectText = QStringLiteral("< Alle >"), UserName, WorkgroupName, FilterName, Range;
    const QString Client = cbFilterClient->client_nr();
    if (!Client.isEmpty() && SysConfiguration.ModuleActiveClients)
        ClientName = SelectSingleValue(QStringLiteral("select clientname from clients c where c.client_nr = ?"),
                                       QStringLiteral("clientname"), QString(), {Client}).toString();
    const QString ProjectNr = cbFilterProject->project_nr();
    if (!ProjectNr.isEmpty()) {
        ProjectText = SelectSingleValue(QStringLiteral("select projectname from projects where project_nr = ?"),
                                        QStringLiteral("projectname"), QString(), {ProjectNr}).toString();
        const QString Number = SelectSingleValue(QStringLiteral("select projectnumber from projects where project_nr = ?"),
                                                 QStringLiteral("projectnumber"), QString(), {ProjectNr}).toString();
        // A project number follows the name in brackets, as in "Umbau [4711]"; without a number
        // the name stands alone.
        if (!Number.isEmpty())
            ProjectText += QStringLiteral(" [") + Number + QLatin1Char(']');
    }
    GetDateRangeText(false, drdmStandard, Range, DatumVon, DatumBis);
    if (!cbFilterWorkgroup->GUID_Nr().isEmpty())
        WorkgroupName = cbFilterWorkgroup->currentText();
    if (!cbFilterProjektTyp->GUID_Nr().isEmpty())
        FilterName = cbFilterProjektTyp->currentText();
    const QString U = cbFilterUser->user_nr();
    // Three cases: a chosen user gives that user's caption, neither user nor workgroup gives the
    // text for everyone, and a workgroup alone leaves the user empty, since claiming everyone
    // would contradict the workgroup in the header.
    UserName = !U.isEmpty() ? GetUserCaption(U, false) : WorkgroupName.isEmpty() ? QStringLiteral("< Alle >") : QString();

    auto Report = CreateBaseReport(this, Title, SysConfiguration.Printtemplate, ClientName, ProjectText, UserName,
                                   WorkgroupName, Range, FilterName, Options.showheader, Options.orientation,
                                   Options.showsignaturefield, QString(), nullptr);
    TfrxReportPage* Page = GetReportPage(Report.get());
    const bool Month = lvPrint == lvMonth;
    TfrxBand* Header = AddColumnHeaderBand(Page, 0.8);
    // Created only now, since the constructor counts the rows of lvPrint.
    auto Source = std::make_unique<TStringDS>(this);
    TfrxDBDataset* DS = Report->AddDataSet(QStringLiteral("StringDS"), nullptr);
    // The memo expressions below address the data by this name, so it has to match their
    // "StringDS" prefix.
    DS->UserName = QStringLiteral("StringDS");
    // The data set takes over the source, which therefore lives as long as the report returned to
    // the caller.
    DS->OwnedSource = std::move(Source);
    TfrxDataBand* Data = AddMasterDataBand(Report.get(), Page, QString(), QString(), 7, 0.5, nullptr, QStringLiteral("MasterData"));
    Data->DataSet = DS;
    // Lets a row grow with long text; the memos' smMaxHeight then stretches the cells to the row's
    // full height, so their frames stay level.
    Data->Stretched = true;
    Data->Font.Size = Month ? 6 : 8;
    Data->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
    TfrxBand* Summary = AddReportSummaryBand(Page, 1.2);
    const int Columns = lvPrint->columnCount();
    // The item that TStringDS leaves out. For an empty list this stays empty, and value(i) below
    // then gives empty cells.
    const QStringList SumRow = lvPrint->ItemCount() > 0 ? ItemTexts(lvPrint, lvPrint->ItemCount() - 1) : QStringList();
    // Running left edge in report units, whereas the widths W are in centimetres. The heading
    // helper takes Left as it is; AddBandMemo wants centimetres, hence the division there.
    double Left = 0;
    for (int i = 0; i < Columns; ++i) {
        const QString Cap = lvPrint->ColumnCaption(i);
        const int Px = lvPrint->columnWidth(i);
        // Screen pixels become centimetres: a column of 250 pixels gets 250 / 45 = 5.6 cm, or 5 cm
        // in the year list. The captions tested next have fixed widths and come before the month
        // rule, so in the month list too they keep those; its other columns are scaled tighter,
        // and more so when weekends add columns.
        double W = Px / (lvPrint == lvYear ? 50.0 : 45.0);
        if (Cap.compare(QStringLiteral("Kommentar"), Qt::CaseInsensitive) == 0)
            W = 9;
        else if (Cap.startsWith(QStringLiteral("Gesamt"), Qt::CaseInsensitive))
            W = Month ? 1.2 : 2;
        else if (Cap.compare(QStringLiteral("Prozent"), Qt::CaseInsensitive) == 0)
            W = Month ? 1.2 : 1.8;
        else if (Month)
            W = Px / (miWochenenden->isChecked() ? 85.0 : 70.0);
        const bool Last = i == Columns - 1;
        // The last column goes without a left edge of its own, because its neighbour's right edge
        // already draws that line.
        const TfrxFrameTypes Frame = Last ? (ftRight | ftTop | ftBottom) : (ftLeft | ftRight | ftTop | ftBottom);
        TfrxMemoView* H = AddColumnHeaderMemo(Header, Cap, AlignOf(lvPrint, i), W, Left, baNone, i == 0 ? 0 : 2, Frame);
        H->StretchMode = smMaxHeight;
        if (i == 0)
            H->Style = QStringLiteral("colheaderleft");
        if (Month) {
            H->Font.Size = 6;
            // Without this the memo would take its font from the band again and lose the small
            // size.
            H->ParentFont = false;
        }
        // Total columns stand out by a style bit and one extra point: 9 instead of 8, or 7 instead
        // of 6 in the month list.
        const bool Strong = Cap.startsWith(QStringLiteral("Summe"), Qt::CaseInsensitive) || Cap.startsWith(QStringLiteral("Gesamt"), Qt::CaseInsensitive);
        // The column index doubles as the field name: column 2 prints [StringDS."2"], which
        // TStringDS resolves through StringDSGetValue.
        TfrxMemoView* D = AddBandMemo(Data, Format(QStringLiteral("[StringDS.\"%d\"]"), i), AlignOf(lvPrint, i), W, 0,
                                      Left / ReportUnitsPerCm, baNone, i == 0 ? 0 : 2, QString(), Strong ? 1u : 0u,
                                      Data->Font.Size + (Strong ? 1 : 0), false);
        D->Height = 0.4 * ReportUnitsPerCm;
        D->OnBeforePrint = QStringLiteral("MemoOnBeforePrint");
        D->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
        D->Frame.Color = 0xC0C0C0;
        D->StretchMode = smMaxHeight;
        // The test is case-sensitive and limited to the month list. The line object has no width;
        // what shows is its double left frame at the column's left edge, marking where a week
        // begins.
        if (Month && Cap.contains(QStringLiteral("Mo"))) {
            // The Monday line.
            TfrxLineView* Line = Data->Add<TfrxLineView>(Report->UniqueName(QStringLiteral("MondayLine")));
            Line->Left = Left;
            Line->Top = 0;
            Line->Width = 0;
            Line->Height = D->Height;
            Line->Frame.Typ = ftLeft;
            Line->Frame.Width = 2;
            Line->Frame.Style = fsDouble;
            Line->Frame.Color = frxclGray;
        }
        TfrxMemoView* S = AddColumnHeaderMemo(Summary, SumRow.value(i), AlignOf(lvPrint, i), W, Left, baNone, i == 0 ? 0 : 2, Frame);
        S->Top = 0.2 * ReportUnitsPerCm;
        // Taking over the heading's style makes the sum row look like the heading, including the
        // separate style of the first column.
        S->Style = H->Style;
        S->StretchMode = smMaxHeight;
        if (Month) {
            S->Font.Size = 6;
            S->ParentFont = false;
        }
        // Advances by the width the data memo really got, so that heading, data and sum memos of
        // the next column start at the same place.
        Left += D->Width;
    }
    RegisterRowShading(*Report);

    // Joins client, project and user in front of the period and leaves out empty values and the
    // placeholder for everything. The result may still hold characters unfit for a file name;
    // TempReportFile and the file branch of Print clean it.
    OutputName = ClientName.isEmpty() ? QString() : ClientName + QLatin1Char('_');
    if (ProjectText != QLatin1String("< Alle >"))
        OutputName += ProjectText + QLatin1Char('_');
    if (!UserName.isEmpty() && UserName != QLatin1String("< Alle >"))
        OutputName += UserName + QLatin1Char('_');
    OutputName += Part;
    return Report;
}

// Asks for the options, builds the report and sends it to mail, to the print dialog or to a file.
// False means only that the options dialog was cancelled; a cancelled file dialog or a failed
// export still returns true.
bool TfrmStatistik::Print(QObject* Sender, TFileOutputmode OutputMode)
{
    TKLReportOptions Options;
    Options.reporttitle = Reporttitel;
    Options.showheader = true;
    Options.orientation = TKLReportOrientation::poLandscape;
    if (!ShowReportOptions(this, QString(), Options))
        return false;
    QString OutputName;
    std::unique_ptr<TfrxReport> Report;
    {
        // The block ends the busy state before any of the dialogs below opens.
        TOutputWait Busy;
        Report = BuildReport(Options.reporttitle.isEmpty() ? Reporttitel : Options.reporttitle, Options, OutputName);
    }
    // Must be tested before the print dialog branch, which would otherwise catch this sender as
    // well.
    if (Sender == btnEmail) {
        const QString File = TempReportFile(OutputName, QStringLiteral(".pdf"));
        TfrxPDFExport Pdf;
        Pdf.FileName = File;
        Pdf.Title = Reporttitel;
        // The order matters: export works on the prepared pages, and the mail window opens only
        // once the PDF is really on disk.
        if (Report->PrepareReport() && Pdf.Export(*Report) && QFileInfo::exists(File)) {
            LastMailAttachment = File;
            SendReportEmail(File, QString(), QString(), QString(), false, true);
        } else if (!Pdf.ErrorText.isEmpty()) {
            ShowErrorDialog(Pdf.ErrorText, QStringLiteral("Statistikausgabe"));
        }
        return true;
    }
    // Any other sender gets the print dialog whatever the mode; a file is written only for a call
    // without a sender that names a mode.
    if (OutputMode == omNone || Sender) {
        ShowPrintDialog(this, Report.get(), Reporttitel, OutputName, QString(), true);
        return true;
    }
    // Every remaining mode other than PDF is written as RTF.
    const bool IsPdf = OutputMode == omFilePDF;
    // A slash from a project or client name becomes a blank, so "A/B" is saved as "A B" and not
    // looked for in a folder "A".
    QString FileName = ExportPath() + CleanFileName(OutputName).replace(QLatin1Char('/'), QLatin1Char(' ')).trimmed()
                       + (IsPdf ? QStringLiteral(".pdf") : QStringLiteral(".rtf"));
    if (!SelectFileDialog(QStringLiteral("Auswertung exportieren"),
                          IsPdf ? QStringLiteral("PDF-Dateien (*.pdf)|*.pdf|Alle Dateien (*.*)|*.*")
                                : QStringLiteral("RTF-Dateien (*.rtf)|*.rtf|Alle Dateien (*.*)|*.*"),
                          FileName, this, true))
        return true;
    if (!Report->PrepareReport()) {
        ShowErrorDialog(Report->Errors.join(QStringLiteral("\r\n")), QStringLiteral("Statistikausgabe"));
        return true;
    }
    QString Error;
    bool Ok = false;
    if (IsPdf) {
        TfrxPDFExport Pdf;
        Pdf.FileName = FileName;
        Pdf.Title = Reporttitel;
        Ok = Pdf.Export(*Report);
        Error = Pdf.ErrorText;
    } else {
        TfrxRTFExport Rtf;
        Rtf.FileName = FileName;
        Ok = Rtf.Export(*Report);
        Error = Rtf.ErrorText;
    }
    if (!Ok)
        ShowErrorDialog(Error, QStringLiteral("Statistikausgabe"));
    else
        SetExportPath(FileName);
    return true;
}

// ===================================================================== reports menu

void TfrmStatistik::BuildReportsMenu()
{
    // actions() returns a copy of the list, so removing entries does not disturb the loop. The
    // separator and the KLReport entry stay, as the new entries are inserted in front of that
    // separator.
    for (QAction* A : pmReports->actions())
        if (A != sepKLReport && A != miKLReport) {
            pmReports->removeAction(A);
            // A submenu owns its menu action, so the menu is deleted and not the action. Deletion
            // is deferred because the rebuild may be running while one of these objects is still
            // handling an event.
            if (QMenu* Sub = A->menu())
                Sub->deleteLater();
            else
                A->deleteLater();
        }
    const bool Grouped = SysConfiguration.ReportsGroupedMenue;
    QMenu* All = nullptr;
    if (Grouped) {
        // Inserted before any group, so it stays on top: the groups also go in front of
        // sepKLReport and therefore line up behind it and its separator.
        All = new QMenu(QStringLiteral("ALLE"), pmReports);
        All->setObjectName(QStringLiteral("miReportsAlle"));
        All->menuAction()->setData(QStringLiteral("{00CD8624-43AE-4591-BEDE-216A68FC5990}"));
        pmReports->insertMenu(sepKLReport, All);
        pmReports->insertSeparator(sepKLReport);
    }
    // Without a project list the level is 0, which leaves reports with no level or one of at most
    // 0.
    const int Level = GlobalProjectList ? GlobalProjectList->UserSecuritylevel : 0;
    // Gives one row per report and group, so a report in two groups comes twice. A missing visible
    // flag counts as visible. Sorting by group name first is required, as the loop below starts a
    // new submenu whenever the name changes.
    auto D = OpenSQL(QStringLiteral("select r.report_nr, r.reportname, r.filename, rrg.visible, rrg.reportreportgroup_nr, rg.groupname, rg.reportgroup_nr "
                                    "from reports r, reportreportgroups rrg, reportgroups rg where r.storniert is null and rrg.storniert is null "
                                    "and (rrg.visible <> 0 or rrg.visible is null) and r.report_nr = rrg.report_nr and rg.reportgroup_nr = rrg.reportgroup_nr "
                                    "and (securitylevel <= ? or securitylevel is null) order by ")
                         + SQLNameOrder("rg.groupname") + QStringLiteral(", ") + SQLNameOrder("reportname"),
                     false, nullptr, {Level});
    // Entries count as duplicates by their caption, not by their key: of two reports with the same
    // caption in one menu, the first one read stays.
    auto HasCaption = [](const QMenu* M, const QString& Caption) {
        for (const QAction* A : M->actions())
            if (A->text() == Caption)
                return true;
        return false;
    };
    QMenu* Group = nullptr;
    QString LastGroup;
    bool FirstGroup = true;
    for (; !D->Eof(); D->Next()) {
        // Cuts off the last extension only: "Stunden.alt.fr3" becomes "Stunden.alt".
        const QString Caption = QFileInfo(D->FieldByName(QStringLiteral("reportname"))->AsString()).completeBaseName();
        // Each menu gets an action of its own, built from the current row. The values are copied
        // into the action now, because the data set has moved on by the time it is clicked.
        auto MakeItem = [&](QMenu* Owner) {
            QAction* A = new QAction(Caption, Owner);
            A->setData(D->FieldByName(QStringLiteral("report_nr"))->AsString());
            A->setToolTip(D->FieldByName(QStringLiteral("filename"))->AsString());
            A->setProperty("ReportFile", D->FieldByName(QStringLiteral("filename"))->AsString());
            connect(A, &QAction::triggered, this, [this, A] { ReportItemClick(A); });
            return A;
        };
        if (Grouped) {
            const QString G = D->FieldByName(QStringLiteral("groupname"))->AsString();
            // The flag covers a first group with an empty name: it equals the initial LastGroup,
            // and without the flag Group would still be null when the item is added.
            if (FirstGroup || G != LastGroup) {
                Group = new QMenu(G, pmReports);
                Group->menuAction()->setData(D->FieldByName(QStringLiteral("reportgroup_nr"))->AsString());
                pmReports->insertMenu(sepKLReport, Group);
                LastGroup = G;
                FirstGroup = false;
            }
            if (!HasCaption(Group, Caption))
                Group->addAction(MakeItem(Group));
            // A report that belongs to several groups appears under each of them but only once in
            // the overall menu.
            if (!HasCaption(All, Caption))
                All->addAction(MakeItem(All));
        } else if (!HasCaption(pmReports, Caption)) {
            // Each new entry goes in front of the current first one, so rows A, B, C end up as C,
            // B, A, all above the fixed entries.
            QAction* First = pmReports->actions().value(0);
            pmReports->insertAction(First, MakeItem(pmReports));
        }
    }
    // The generator is offered only if its module is active, the user holds the right and the
    // program lies beside this one. The separator follows the entry, so none is left dangling.
    const bool KLReport = SysConfiguration.ModuleActiveReporting
                          && HasRight(QStringLiteral("{606FFA9D-525A-4CDD-BC11-E5B954DD1629}"))
                          && QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/KLReport"));
    miKLReport->setVisible(KLReport);
    sepKLReport->setVisible(KLReport);
    UpdateControls();
}

// Starts a stored report with the window's current filters and period. If it reports a missing
// client or parent project, the focus moves to the filter that has to be filled.
void TfrmStatistik::ReportItemClick(QAction* Item)
{
    const bool UserUsable = paFilterUser->isVisible() && paFilterUser->isEnabled() && cbFilterUser->isEnabled();
    const QString User = UserUsable && !cbFilterUser->user_nr().isEmpty() ? cbFilterUser->user_nr() : NoUserKey;
    // The status filter is passed less one: entry 0, no restriction, becomes -1, and entry 3
    // becomes state 2.
    const int Result = RunStoredReport(this, Item->property("ReportFile").toString(), true, User, cbFilterClient->client_nr(),
                                       cbFilterProject->project_nr(), QString(), DatumVon, DatumBis, -1,
                                       cbFilterStatus->currentIndex() - 1);
    if (Result == srrClientMissing)
        cbFilterClient->setFocus();
    else if (Result == srrParentProjectMissing)
        cbFilterProject->setFocus();
}

void TfrmStatistik::miKLReportClick()
{
    const QString File = QCoreApplication::applicationDirPath() + QStringLiteral("/KLReport");
    // The file is checked again because it may have gone since the menu was built. Started
    // detached, the generator keeps running after this program ends.
    if (!QFileInfo::exists(File) || !QProcess::startDetached(File, {}))
        ShowErrorDialog(Format(QStringLiteral("Datei nicht gefunden \"%s\""), File), QStringLiteral("KLReport"));
}

} // namespace kl
