// Lists to CSV and Excel files: the CSV text as a reader sees it (quoting by
// field type, escapes, the key-column rule, UTF-8 with BOM), and the XLSX
// workbook unpacked and its sheet XML read back (cell types, number formats,
// header, filter, shading, widths), with the limits, cancels and failures.
#include "trees/TreesFixture.h"

#include "sync/KLFuncsExport.h"

#include "base/dzCSV.h"
#include "base/dzProgressHook.h"
#include "base/dzShell.h"
#include "controls/dzTaskDialog.h"

#include "ado/DB.h"
#include "rtl/DateUtils.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zip.h>

#include <map>

using namespace kl;
using namespace kl::test;

namespace {

// A file that can't be opened reads as empty. The CSV checks compare against text that starts with
// the BOM, so a missing file fails them just as wrong content does.
QByteArray KLFuncsExportReadAll(const QString& FileName)
{
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// A progress that presses Cancel once it reached a position.
class CancelAt : public TDZValueProgress {
public:
    // At is a progress position, not a row count: with a progress that starts at 1, position 4 is
    // reached after the third step.
    explicit CancelAt(qint64 At) : FAt(At) {}
    void NextStep() override
    {
        // The base class has to count first, so that the check below sees the position after this
        // step and not the one before it.
        TDZValueProgress::NextStep();
        if (Position() >= FAt)
            ClickCancel();
    }
private:
    qint64 FAt;
};

// The cells of the first sheet of an XLSX file with what the test looks at.
struct TCell {
    QString Value;        // the shared string, or the number as stored
    bool IsString = false;
    QString Format;       // the number format code
    bool Bold = false;
    QString Align;        // horizontal alignment
};
// What ReadSheet found in the file. Ok stays false when the workbook has no first sheet, so a test
// asserts it before it looks at cells.
struct TSheet {
    std::map<QString, TCell> Cells;   // by reference ("A1")
    QString AutoFilter;
    QStringList ConditionFormulas;
    QString ConditionRange;
    // A col element can span several columns. Its width is kept under the first of them alone, so
    // a lookup by a later column of the span finds nothing.
    std::map<int, double> Widths;     // by 1-based column
    bool Ok = false;
};

// Reads the whole archive into memory, keyed by the part's path inside it. An archive that can't
// be opened gives an empty map, which ReadSheet then sees as a missing sheet.
std::map<QString, QByteArray> Unzip(const QString& FileName)
{
    std::map<QString, QByteArray> Parts;
    int Err = 0;
    zip_t* Z = zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY, &Err);
    if (!Z)
        return Parts;
    for (zip_int64_t I = 0; I < zip_get_num_entries(Z, 0); ++I) {
        zip_stat_t St;
        zip_stat_index(Z, zip_uint64_t(I), 0, &St);
        // St.size is the unpacked size of the entry, so the buffer holds the whole part and one
        // read fills it.
        QByteArray Data(qsizetype(St.size), '\0');
        if (zip_file_t* F = zip_fopen_index(Z, zip_uint64_t(I), 0)) {
            zip_fread(F, Data.data(), St.size);
            zip_fclose(F);
        }
        Parts[QString::fromUtf8(St.name)] = Data;
    }
    zip_close(Z);
    return Parts;
}

// Works in three passes whose order matters: the shared strings, then the styles, then the sheet.
// The cells hold just indexes into the first two, so both lists must be complete before a cell is
// resolved.
TSheet ReadSheet(const QString& FileName)
{
    TSheet S;
    auto Parts = Unzip(FileName);
    if (!Parts.count(QStringLiteral("xl/worksheets/sheet1.xml")))
        return S;
    // The position in this list is the number a string cell stores, so every si element must add
    // one entry, an empty one too.
    QStringList Strings;
    {
        QXmlStreamReader X(Parts[QStringLiteral("xl/sharedStrings.xml")]);
        // One string may be split over several t elements when parts of it are formatted
        // differently. They are joined here and stored when the si element closes.
        QString Cur;
        bool InSi = false;
        while (!X.atEnd()) {
            X.readNext();
            if (X.isStartElement() && X.name() == QLatin1String("si")) { InSi = true; Cur.clear(); }
            else if (X.isStartElement() && X.name() == QLatin1String("t") && InSi) Cur += X.readElementText();
            else if (X.isEndElement() && X.name() == QLatin1String("si")) { Strings << Cur; InSi = false; }
        }
    }
    // The number formats with these ids are built into the file format, and a workbook uses them
    // without declaring them. Formats of its own are added from the numFmt elements below.
    std::map<int, QString> NumFmts{{0, "General"}, {1, "0"}, {2, "0.00"}, {49, "@"}};
    std::vector<bool> FontBold;
    // One entry of cellXfs, the list a cell's s attribute points into. It refers on to a number
    // format by id and to a font by position.
    struct Xf { int NumFmt = 0; int Font = 0; QString Align; };
    std::vector<Xf> Xfs;
    {
        QXmlStreamReader X(Parts[QStringLiteral("xl/styles.xml")]);
        // The same element names occur elsewhere in the styles: xf also under cellStyleXfs, font
        // also in the styles for conditional formatting. Counting those would shift the positions,
        // so entries are taken just inside fonts and cellXfs.
        bool InFonts = false, InXfs = false;
        while (!X.atEnd()) {
            X.readNext();
            const auto N = X.name();
            if (X.isStartElement()) {
                // The format code is looked up by id when a cell is read, not here, so it doesn't
                // matter whether a numFmt comes before or after the xf that uses it.
                if (N == QLatin1String("numFmt"))
                    NumFmts[X.attributes().value("numFmtId").toInt()] = X.attributes().value("formatCode").toString();
                else if (N == QLatin1String("fonts")) InFonts = true;
                else if (N == QLatin1String("font") && InFonts) FontBold.push_back(false);
                else if (N == QLatin1String("b") && InFonts) FontBold.back() = true;
                else if (N == QLatin1String("cellXfs")) InXfs = true;
                else if (N == QLatin1String("xf") && InXfs)
                    Xfs.push_back({X.attributes().value("numFmtId").toInt(), X.attributes().value("fontId").toInt(), {}});
                else if (N == QLatin1String("alignment") && InXfs)
                    Xfs.back().Align = X.attributes().value("horizontal").toString();
            } else if (X.isEndElement()) {
                if (N == QLatin1String("fonts")) InFonts = false;
                else if (N == QLatin1String("cellXfs")) InXfs = false;
            }
        }
    }
    QXmlStreamReader X(Parts[QStringLiteral("xl/worksheets/sheet1.xml")]);
    // The reference of the cell last opened. The v element with the value is nested in its c
    // element and carries no reference of its own.
    QString Ref;
    TCell Cell;
    while (!X.atEnd()) {
        X.readNext();
        if (!X.isStartElement())
            continue;
        const auto N = X.name();
        const auto A = X.attributes();
        if (N == QLatin1String("c")) {
            Ref = A.value("r").toString();
            Cell = TCell{};
            // With type "s" the v element holds an index into the shared strings; otherwise its
            // text is taken as it stands, which is how numbers arrive.
            Cell.IsString = A.value("t") == QLatin1String("s");
            // A cell without an s attribute gives 0 and so takes the first format of the list,
            // which is the file format's default.
            const size_t St = size_t(A.value("s").toInt());
            if (St < Xfs.size()) {
                Cell.Format = NumFmts[Xfs[St].NumFmt];
                Cell.Bold = size_t(Xfs[St].Font) < FontBold.size() && FontBold[size_t(Xfs[St].Font)];
                Cell.Align = Xfs[St].Align;
            }
            // Stored before its value is read, so a cell that is styled but empty still counts as
            // present, with an empty Value.
            S.Cells[Ref] = Cell;
        } else if (N == QLatin1String("v")) {
            const QString V = X.readElementText();
            // An index outside the shared strings gives an empty text here, which the caller's
            // comparison then reports.
            S.Cells[Ref].Value = S.Cells[Ref].IsString ? Strings.value(V.toInt()) : V;
        } else if (N == QLatin1String("autoFilter")) {
            S.AutoFilter = A.value("ref").toString();
        } else if (N == QLatin1String("conditionalFormatting")) {
            S.ConditionRange = A.value("sqref").toString();
        } else if (N == QLatin1String("formula")) {
            S.ConditionFormulas << X.readElementText();
        } else if (N == QLatin1String("col")) {
            S.Widths[A.value("min").toInt()] = A.value("width").toDouble();
        }
    }
    S.Ok = true;
    return S;
}

// Yes to a question, OK to a message.
void AnswerAsUser(std::vector<TSeenDialog>& Dialogs)
{
    // The responder keeps a reference to the list, so the list must live as long as the responder
    // is set.
    DialogResponder = [&Dialogs](TdzTaskDialog& D, const QString& Key) {
        QString Content = D.Content;
        // Line breaks at the end of the message are dropped, so the expected texts below can end
        // with their last word. Breaks inside the text stay and are compared.
        while (Content.endsWith(QStringLiteral("\r\n")))
            Content.chop(2);
        Dialogs.push_back({D.Instruction, Content, Key, {}});
        return (D.CommonButtons & cbYes) ? int(mrYes) : int(mrOk);
    };
}

// Gives the tests a database, a folder for files and the list of dialogs shown. SetUp answers
// every dialog at once, so an export that reports an error doesn't wait for a user.
class ExportTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        // A failed or skipped base setup means the test body won't run, so no responder is
        // installed for it.
        if (!HasFatalFailure() && !IsSkipped())
            AnswerAsUser(Dialogs);
    }
    void TearDown() override
    {
        // Both hooks are global, and a handler set by a test may refer to that test's local
        // variables. They are cleared before the base class tears down, so the next test doesn't
        // call into them.
        StartProgressExHook = nullptr;
        FileDialogHandler = nullptr;
        TreesTest::TearDown();
    }
    // One row of each kind the export tells apart.
    std::unique_ptr<TDataSet> Kinds()
    {
        auto D = std::make_unique<TDataSet>();
        // The first two fields are the key columns, one in mixed case and one in lower case. The
        // tests expect both to be left out unless keys are asked for, which makes "name" the first
        // exported column.
        D->AddFieldDef(QStringLiteral("Client_Nr"), ftGuid, 38);
        D->AddFieldDef(QStringLiteral("code_nr"), ftFixedChar, 4);
        D->AddFieldDef(QStringLiteral("name"), ftString, 80);
        D->AddFieldDef(QStringLiteral("info"), ftMemo);
        D->AddFieldDef(QStringLiteral("amount"), ftInteger);
        D->AddFieldDef(QStringLiteral("rate"), ftFloat);
        D->AddFieldDef(QStringLiteral("price"), ftCurrency);
        D->AddFieldDef(QStringLiteral("day"), ftDate);
        D->AddFieldDef(QStringLiteral("stamp"), ftDateTime);
        D->AddFieldDef(QStringLiteral("note"), ftString, 400);
        // The values are chosen to need work: a quote, a tab and letters outside Latin-1 in the
        // name, a line break in the memo, and a note of 300 characters, longer than the 255 an
        // Excel cell gets.
        D->AppendRecord({QStringLiteral("{5A0B1C2D-0000-4000-8000-0000000000AA}"), QStringLiteral("K1"),
                         QStringLiteral("O\"Brien\tŁódź"), QStringLiteral("first\r\nsecond"), 42, 1.5,
                         12.25, EncodeDate(2026, 2, 3),
                         EncodeDateTime(2026, 2, 3, 14, 5, 0, 0), QString(300, QLatin1Char('x'))});
        D->First();
        return D;
    }
    QString Path(const QString& Name) const { return Dir.filePath(Name); }
};

// Text cells that a spreadsheet would run as formulas get a leading
// apostrophe that the import takes off again; numbers stay as they are.
TEST(CsvExportValue, FormulaLikeTextIsGuardedAndReadBackAsItWas)
{
    struct Case { const char* Text; bool Quoted; const char* Written; };
    // The apostrophe must come off without loss. "'=1" already looks guarded, so it gets a second
    // one and reads back as "'=1"; "'plain" would not be taken for guarded and stays. In "\t=x"
    // the tab is written as a backslash and a t, so the written text no longer starts with a
    // formula character.
    const Case Cases[] = {
        {"=SUM(A1:A9)", true, "\"'=SUM(A1:A9)\""},
        {"+49 228 1", true, "\"'+49 228 1\""},
        {"-1,5", true, "\"-1,5\""},   // a number, also a negative one, stays a number
        {"@cmd", true, "\"'@cmd\""},
        {"'=1", true, "\"''=1\""},
        {"'plain", true, "\"'plain\""},
        {"\t=x", true, "\"\\t=x\""},
        {"a=b", true, "\"a=b\""},
        {"-1,5", false, "-1,5"},
    };
    for (const Case& C : Cases) {
        const QString Text = QString::fromUtf8(C.Text);
        const QString Written = CSVExportValue(Text, C.Quoted);
        EXPECT_EQ(Written, QString::fromUtf8(C.Written)) << C.Text;
        // The separator is a semicolon, so the unquoted "-1,5" stays one field instead of
        // splitting at its comma.
        QList<QStringList> Read = ParseCSV(Written, u';');
        CSVUnguardRecords(Read);
        // The text with a tab is left out of the way back: it is written as the two characters
        // backslash and t, so the comparison with the original doesn't apply.
        if (!Text.contains(u'\t')) {
            EXPECT_EQ(Read.value(0).value(0), Text) << C.Text;
        }
    }
}

TEST_P(ExportTest, CsvValuesByFieldType)
{
    struct Case { bool Keys; bool Header; QStringList Lines; };
    // What the row must look like: a quote is doubled, tab and line break become \t and \r, a
    // whole number stands bare, and numbers with a decimal comma are quoted even though the
    // separator is a semicolon. The stamp drops its seconds, and the note keeps all 300
    // characters, unlike in Excel.
    const QString Row = QStringLiteral("\"O\"\"Brien\\tŁódź\";\"first\\rsecond\";42;\"1,5\";\"12,25\";\"03.02.2026\";"
                                       "\"03.02.2026 14:05\";\"") + QString(300, QLatin1Char('x')) + QStringLiteral("\"");
    const Case Cases[] = {
        {false, true, {QStringLiteral("NAME;INFO;AMOUNT;RATE;PRICE;DAY;STAMP;NOTE"), Row}},
        {false, false, {Row}},
        {true, false, {QStringLiteral("\"{5A0B1C2D-0000-4000-8000-0000000000AA}\";K1;") + Row}},
    };
    for (const Case& C : Cases) {
        // Each case needs a dataset of its own, because the export leaves it closed, as the last
        // check of the loop expects.
        auto D = Kinds();
        QString File = Path(QStringLiteral("kinds.csv"));
        ASSERT_TRUE(ExportDatasetToCSV(nullptr, D.get(), QStringLiteral("x"), true, C.Keys, C.Header,
                                       QStringLiteral(";"), File));
        const QByteArray Bytes = KLFuncsExportReadAll(File);
        // The BOM is checked as bytes and then cut off by position, so the rest can be compared as
        // text. The last row ends with a line break too.
        ASSERT_TRUE(Bytes.startsWith("\xEF\xBB\xBF"));
        EXPECT_EQ(QString::fromUtf8(Bytes.mid(3)), C.Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        EXPECT_FALSE(D->Active());
    }
}

TEST_P(ExportTest, CsvOfClientsFromTheDatabase)
{
    AddClient({.Name = QStringLiteral("Łódź \"Nord\", GmbH"), .Id = 7, .Info = QStringLiteral("a\r\nb")});
    QString File;
    int Asked = 0;
    // Stands in for the user in the file dialog: checks the title and the proposed name, made from
    // the list's name and ".csv", then picks another file.
    FileDialogHandler = [&](const TFileDialogRequest& R, QStringList& Sel) {
        ++Asked;
        EXPECT_EQ(R.Title, QStringLiteral("Ausgabedatei eingeben"));
        EXPECT_EQ(R.FileName.section(QLatin1Char('/'), -1), QStringLiteral("clients.csv"));
        Sel = {Path(QStringLiteral("out.csv"))};
        return true;
    };
    ASSERT_TRUE(ExportSQLToCSV(nullptr, QStringLiteral("clients"),
                               QStringLiteral("select clientid, clientname, client_nr, info from clients where clientid = 7"), false,
                               false, true, QStringLiteral(","), File));
    EXPECT_EQ(Asked, 1);
    // File works both ways: it went in empty and comes back with the name chosen in the dialog.
    EXPECT_EQ(File, Path(QStringLiteral("out.csv")));
    const QList<QStringList> Rows = ParseCSV(DecodeCSVText(KLFuncsExportReadAll(File)), QLatin1Char(','));
    ASSERT_EQ(Rows.size(), 2);
    // The query also selects client_nr, but keys were not asked for, so the column is missing from
    // the header and from the row.
    EXPECT_EQ(Rows[0], (QStringList{"CLIENTID", "CLIENTNAME", "INFO"}));
    // The comma and the quotes in the name survive the reading back. The line break doesn't turn
    // into one again: parsing leaves the backslash and the r as two characters.
    EXPECT_EQ(Rows[1], (QStringList{"7", "Łódź \"Nord\", GmbH", "a\\rb"}));

    // Nothing found: the header alone, or an empty file.
    const QString None = QStringLiteral("select clientid, clientname from clients where 1 = 0");
    File = Path(QStringLiteral("none.csv"));
    ASSERT_TRUE(ExportSQLToCSV(nullptr, QStringLiteral("clients"), None, true, false, true, QStringLiteral(","), File));
    // The literal is split after the BOM on purpose: C is a hex digit, so "\xBFCLIENTID" in one
    // piece would be read as a longer escape.
    EXPECT_EQ(KLFuncsExportReadAll(File), QByteArray("\xEF\xBB\xBF" "CLIENTID,CLIENTNAME\r\n"));
    ASSERT_TRUE(ExportSQLToCSV(nullptr, QStringLiteral("clients"), None, true, false, false, QStringLiteral(","), File));
    EXPECT_EQ(KLFuncsExportReadAll(File), QByteArray("\xEF\xBB\xBF"));

    // A cancelled file dialog writes nothing.
    FileDialogHandler = [](const TFileDialogRequest&, QStringList&) { return false; };
    QString Cancelled;
    EXPECT_FALSE(ExportSQLToCSV(nullptr, QStringLiteral("clients"), None, false, false, true, QStringLiteral(","),
                                Cancelled));
}

TEST_P(ExportTest, CsvCancelKeepsTheRowsAndCountsAsDoneAWriteErrorIsFalse)
{
    auto D = std::make_unique<TDataSet>();
    D->AddFieldDef(QStringLiteral("n"), ftInteger);
    for (int I = 1; I <= 10; ++I)
        D->AppendRecord({I});
    D->First();
    // Each row moves the progress on by one, so from a start at 1 the positions after rows one,
    // two and three are 2, 3 and 4, and the third step presses Cancel.
    StartProgressExHook = [](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool,
                             QWidget*) -> std::unique_ptr<IDZProgress> { return std::make_unique<CancelAt>(4); };
    QString File = Path(QStringLiteral("part.csv"));
    EXPECT_TRUE(ExportDatasetToCSV(nullptr, D.get(), {}, true, false, false, QStringLiteral(";"), File));
    // The progress starts at 1: three rows are written before the cancel.
    EXPECT_EQ(KLFuncsExportReadAll(File), QByteArray("\xEF\xBB\xBF" "1\r\n2\r\n3\r\n"));
    EXPECT_TRUE(Dialogs.empty());

    // Without this the second export would be cancelled too and never get to its write error.
    StartProgressExHook = nullptr;
    D->AppendRecord({11});
    D->First();
    // On Linux this device can be opened, but writing to it fails as on a full disk. That tests
    // the error while writing, not the one on opening.
    QString Full = QStringLiteral("/dev/full");
    EXPECT_FALSE(ExportDatasetToCSV(nullptr, D.get(), {}, true, false, false, QStringLiteral(";"), Full));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Fehler beim Datenexport"));
}

TEST_P(ExportTest, ExcelColumnNames)
{
    const std::pair<int, const char*> Cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {255, "IV"}};
    for (const auto& [I, Name] : Cases)
        EXPECT_EQ(ExcelColumnName(I), QString::fromLatin1(Name)) << I;
    try {
        ExcelColumnName(256);
        ADD_FAILURE() << "no error at 256";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Excel unterstützt nur 256 Spalten"));
    }
}

TEST_P(ExportTest, ExcelCellsAndFormats)
{
    auto D = Kinds();
    QString File = Path(QStringLiteral("kinds.xls"));
    ASSERT_TRUE(ExportDatasetToExcel(nullptr, D.get(), QStringLiteral("x"), false, File));
    // The name went in with ".xls" and comes back with the extension of the file really written,
    // so callers must use File after the call.
    EXPECT_EQ(File, Path(QStringLiteral("kinds.xlsx")));
    const TSheet S = ReadSheet(File);
    ASSERT_TRUE(S.Ok);
    struct Case { const char* Ref; const char* Value; bool IsString; const char* Format; const char* Align; };
    // A date is stored as a day number, 46056 for 3 February 2026, and the time as a fraction of a
    // day: 14:05 is 845 of 1440 minutes, or 0.586805556. The memo's CR and LF become a single line
    // feed.
    const Case Cases[] = {
        {"A1", "NAME", true, "General", "left"},
        {"H1", "NOTE", true, "General", "left"},
        {"A2", "O\"Brien\tŁódź", true, "@", "left"},
        {"B2", "first\nsecond", true, "@", "left"},
        {"C2", "42", false, "0", "right"},
        {"D2", "1.5", false, "0.00", "right"},
        {"E2", "12.25", false, "$#,##0.00", "right"},
        {"F2", "46056", false, "dd.mm.yyyy", "right"},
        {"G2", "46056.586805556", false, "dd.mm.yyyy hh:mm", "right"},
    };
    for (const Case& C : Cases) {
        // Must stop the test when the cell is missing, since the lookup on the next line would
        // throw.
        ASSERT_TRUE(S.Cells.count(QString::fromLatin1(C.Ref))) << C.Ref;
        const TCell& Cell = S.Cells.at(QString::fromLatin1(C.Ref));
        if (Cell.IsString)
            EXPECT_EQ(Cell.Value, QString::fromUtf8(C.Value)) << C.Ref;
        else
            EXPECT_NEAR(Cell.Value.toDouble(), QString::fromLatin1(C.Value).toDouble(), 1e-6) << C.Ref;
        EXPECT_EQ(Cell.IsString, C.IsString) << C.Ref;
        EXPECT_EQ(Cell.Format, QString::fromLatin1(C.Format)) << C.Ref;
        EXPECT_EQ(Cell.Align, QString::fromLatin1(C.Align)) << C.Ref;
    }
    EXPECT_TRUE(S.Cells.at(QStringLiteral("A1")).Bold);
    EXPECT_FALSE(S.Cells.at(QStringLiteral("A2")).Bold);
    // The 300 characters of the note are cut to 255.
    EXPECT_EQ(S.Cells.at(QStringLiteral("H2")).Value, QString(255, QLatin1Char('x')));
    // The filter takes in the header, while the shading further down starts at row 2, the first
    // data row.
    EXPECT_EQ(S.AutoFilter, QStringLiteral("A1:H2"));
    EXPECT_EQ(S.ConditionFormulas, (QStringList{"MOD(ROW(),2)=0", "MOD(ROW(),2)<>0"}));
    EXPECT_EQ(S.ConditionRange, QStringLiteral("A2:H2"));
    // Fitted plus 4: the memo's text, and the cut text at the largest width.
    EXPECT_NEAR(S.Widths.at(2), 12 + 4, 1);
    // The cut note has 255 characters; plus 4 that would be 259, so the width is held at 255. The
    // memo's width above counts its line feed: 5 + 1 + 6 = 12.
    EXPECT_NEAR(S.Widths.at(8), 255, 1);
    EXPECT_FALSE(S.Cells.count(QStringLiteral("A3")));
}

TEST_P(ExportTest, ExcelFromTheDatabaseAndEmptyResult)
{
    AddClient({.Name = QStringLiteral("Müller"), .Id = 3});
    QString File = Path(QStringLiteral("clients.xlsx"));
    ASSERT_TRUE(ExportSQLToExcel(nullptr, QStringLiteral("clients"),
                                 QStringLiteral("select clientid, clientname, client_nr from clients where clientid = 3"), false, false,
                                 QString(), File));
    TSheet S = ReadSheet(File);
    EXPECT_EQ(S.Cells[QStringLiteral("A1")].Value, QStringLiteral("CLIENTID"));
    // Access with [] adds an empty cell when there is none, so a missing cell shows up as a wrong
    // value. The absent C1 below is therefore tested with count.
    EXPECT_EQ(S.Cells[QStringLiteral("A2")].Value.toInt(), 3);
    EXPECT_EQ(S.Cells[QStringLiteral("B2")].Value, QStringLiteral("Müller"));
    EXPECT_FALSE(S.Cells.count(QStringLiteral("C1")));

    File = Path(QStringLiteral("empty.xlsx"));
    ASSERT_TRUE(ExportSQLToExcel(nullptr, QStringLiteral("clients"),
                                 QStringLiteral("select clientid, clientname from clients where 1 = 0"), false, false,
                                 QString(), File));
    S = ReadSheet(File);
    // Without data rows just the two header cells are left. The filter then covers the header row
    // alone, and no shading is written.
    EXPECT_EQ(S.Cells.size(), 2u);
    EXPECT_EQ(S.AutoFilter, QStringLiteral("A1:B1"));
    EXPECT_TRUE(S.ConditionFormulas.isEmpty());
}

TEST_P(ExportTest, ExcelLimitsCancelAndLockedFile)
{
    auto Wide = std::make_unique<TDataSet>();
    // One column more than the 256 allowed.
    for (int I = 0; I < 257; ++I)
        Wide->AddFieldDef(QStringLiteral("c%1").arg(I), ftInteger);
    Wide->AppendRecord({1});
    QString File = Path(QStringLiteral("wide.xlsx"));
    // The limits and a cancel end the export as its messages say, and it counts as done.
    EXPECT_TRUE(ExportDatasetToExcel(nullptr, Wide.get(), {}, false, File));
    // An emptied File tells the caller that nothing was written, since the result is true here as
    // well.
    EXPECT_TRUE(File.isEmpty());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Zu viele Spalten"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Sie können nicht mehr als 256 Spalten in eine Exceltabelle exportieren."));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("wide.xlsx"))));

    // Sheet rows 2 to 65534 take data; the 65534th data row is refused, the rest is saved.
    auto Tall = std::make_unique<TDataSet>();
    Tall->AddFieldDef(QStringLiteral("n"), ftInteger);
    for (int I = 1; I <= 65534; ++I)
        Tall->AppendRecord({I});
    // The list still holds the message about the columns, and the count below must see just the
    // new one.
    Dialogs.clear();
    File = Path(QStringLiteral("tall.xlsx"));
    EXPECT_TRUE(ExportDatasetToExcel(nullptr, Tall.get(), {}, false, File));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Zu viele Zeilen"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Sie können nur maximal 65536 Datenzeilen in eine Exceltabelle "
                                                 "ausgeben.\r\n\r\nDer Vorgang wird abgebrochen."));
    const TSheet S = ReadSheet(File);
    EXPECT_EQ(S.Cells.at(QStringLiteral("A65534")).Value.toInt(), 65533);
    EXPECT_FALSE(S.Cells.count(QStringLiteral("A65535")));
    EXPECT_EQ(S.AutoFilter, QStringLiteral("A1:A65534"));

    // A cancel saves nothing.
    auto D = Kinds();
    // Position 1 is reached by the very first step, so the export is cancelled with its first
    // progress.
    StartProgressExHook = [](const QString&, TProgressIcon, const QString&, const QString&, int, int, bool,
                             QWidget*) -> std::unique_ptr<IDZProgress> { return std::make_unique<CancelAt>(1); };
    File = Path(QStringLiteral("cancel.xlsx"));
    EXPECT_TRUE(ExportDatasetToExcel(nullptr, D.get(), {}, false, File));
    EXPECT_TRUE(File.isEmpty());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("cancel.xlsx"))));
    StartProgressExHook = nullptr;

    // A target held open for writing, or a folder that takes no file.
    Dialogs.clear();
    const QString Held = Path(QStringLiteral("held.xlsx"));
    // Opening it for writing creates the file, and H stays open during the export, so the target
    // is in use when the export wants it. It is closed after the call.
    QFile H(Held);
    ASSERT_TRUE(H.open(QIODevice::WriteOnly));
    D = Kinds();
    File = Held;
    EXPECT_FALSE(ExportDatasetToExcel(nullptr, D.get(), {}, false, File));
    H.close();
    // On Linux /proc takes no new files, so here the target can't even be created.
    File = QStringLiteral("/proc/kelvo-test.xlsx");
    D = Kinds();
    EXPECT_FALSE(ExportDatasetToExcel(nullptr, D.get(), {}, false, File));
    // Both failures are reported with the same message, one for each export. The file's name
    // stands between the two parts checked below.
    ASSERT_EQ(Dialogs.size(), 2u);
    for (const auto& Dl : Dialogs) {
        EXPECT_EQ(Dl.Instruction, QStringLiteral("Datei gesperrt"));
        EXPECT_TRUE(Dl.Content.startsWith(QStringLiteral("Die Datei\r\n\r\n"))) << Dl.Content.toStdString();
        EXPECT_TRUE(Dl.Content.endsWith(QStringLiteral("ist derzeit gesperrt und kann nicht bearbeitet werden.")));
    }
}

TEST_P(ExportTest, HooksAreFilled)
{
    InstallExports();
    EXPECT_TRUE(bool(ExportSQLToCSVHook));
    EXPECT_TRUE(bool(ExportSQLToExcelHook));
    QString File = Path(QStringLiteral("hook.csv"));
    // The call goes through the hook, with the same arguments as the function itself, and so shows
    // that the hook leads to a working export and isn't just set.
    EXPECT_TRUE(ExportSQLToCSVHook(nullptr, QStringLiteral("clients"), QStringLiteral("select clientid from clients"),
                                   true, false, true, QStringLiteral(";"), File));
    ExportSQLToExcelHook = nullptr;
}

} // namespace

// The TEST_P cases run just through this instantiation, with the parameters it supplies. The
// CsvExportValue test is a plain TEST and doesn't depend on it.
KL_INSTANTIATE_DB_TESTS(ExportTest);
