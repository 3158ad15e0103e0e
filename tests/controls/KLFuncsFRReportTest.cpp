// The report builders on the report engine: texts, the base report and a
// 500-row list printed to PDF on each database.
#include "controls/KLFuncsFR.h"
#include "core/KLFuncsConfig.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"
#include "report/frxExportRTF.h"
#include "base/dzWindowFuncs.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Points the global GlobalConfigFileName at a Kelvo.ini in a fresh temporary folder for as long as
// the object lives, so that a test neither reads nor changes the settings of the machine. Make it
// the first object of a test, before WriteGlobalParam or CreateBaseReport.
class ConfigScope {
public:
    // FSaved is filled in the initializer list, before the body overwrites the global; assigning
    // it after that would save the temporary path instead. FDir is complete by then too, so
    // filePath has a folder to build on. The file itself is not created here.
    ConfigScope() : FSaved(GlobalConfigFileName) { GlobalConfigFileName = FDir.filePath(QStringLiteral("Kelvo.ini")); }
    // The name goes back before the members are destroyed, so the global does not name a file in a
    // folder that QTemporaryDir has already removed.
    ~ConfigScope() { GlobalConfigFileName = FSaved; }
private:
    QTemporaryDir FDir;
    QString FSaved;
};

// Starts Program directly, without a shell, and returns its standard output decoded as UTF-8. A
// program that does not start or runs longer than 60 seconds gives an empty string. The exit code
// and standard error are not looked at, so callers have to notice a failure by checking the text
// they get back.
QString RunTool(const QString& Program, const QStringList& Args)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// Pins how a display format is sorted into a kind: date letters give fkDateTime in either case
// ("YY" as well as "dd.mm.yyyy"), and %-formats ending in m, f or d give fkNumeric. A picture such
// as "#,##0.00" counts as fkText although it describes a number, and so do "%s" and the empty
// format.
TEST(KLFuncsFRTexts, DisplayFormatKinds)
{
    struct Case { const char* format; TfrxFormatKind kind; };
    for (const Case& c : {Case{"dd.mm.yyyy", fkDateTime}, Case{"hh:nn", fkDateTime}, Case{"YY", fkDateTime},
                          Case{"%2.2m", fkNumeric}, Case{"%.2f", fkNumeric}, Case{"%d", fkNumeric},
                          Case{"#,##0.00", fkText}, Case{"", fkText}, Case{"%s", fkText}})
        EXPECT_EQ(DisplayFormatKind(QString::fromUtf8(c.format)), c.kind) << c.format;
}

// Runs a table of date ranges through GetDateRangeText. A bound of 0 means there is none on that
// side, and equal bounds collapse to a single date. With the file flag the separators go: 1 to 3
// February 2012 becomes "01022012-03022012", and a range without bounds becomes an empty text
// instead of "keine Einschränkung".
TEST(KLFuncsFRTexts, GetDateRangeText)
{
    // An end this far ahead has to read as no end at all, giving "ab 01.02.2012". It is reckoned
    // from the current year so that the distance stays a hundred years whenever the test runs; the
    // added 0.5 puts it at noon, so the value also carries a time of day.
    const TDateTime openEnd = EncodeDate(CurrentYear() + 100, 12, 31) + 0.5;
    struct Case { bool file; TKLFRDateRangeDisplayMode mode; TDateTime from, till; const char* text; };
    for (const Case& c : {
             Case{false, drdmStandard, 0, 0, "keine Einschränkung"},
             Case{true, drdmStandard, 0, 0, ""},
             Case{false, drdmStandard, EncodeDate(2012, 2, 1), 0, "ab 01.02.2012"},
             Case{false, drdmStandard, 0, EncodeDate(2012, 2, 3), "bis 03.02.2012"},
             Case{false, drdmStandard, EncodeDate(2012, 2, 1), openEnd, "ab 01.02.2012"},
             Case{false, drdmStandard, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 3), "01.02.2012 - 03.02.2012"},
             Case{true, drdmStandard, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 3), "01022012-03022012"},
             Case{false, drdmStandard, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 1), "01.02.2012"},
             Case{false, drdmYear, EncodeDate(2012, 2, 1), EncodeDate(2012, 5, 3), "2012"},
             Case{false, drdmYear, EncodeDate(2011, 2, 1), EncodeDate(2012, 5, 3), "2011 - 2012"},
             Case{false, drdmMonthYear, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 29), "Februar 2012"},
             Case{true, drdmMonthYear, EncodeDate(2012, 2, 1), EncodeDate(2012, 3, 2), "Februar2012-März2012"},
             Case{false, drdmDayOfWeek, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 1), "Mittwoch, 1. Februar 2012"},
             Case{false, drdmCalenderWeek, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 3), "KW 5 / 2012"},
             Case{false, drdmCalenderWeek, EncodeDate(2012, 2, 1), EncodeDate(2012, 2, 8), "KW 5 / 2012 - KW 6 / 2012"},
             // The week of 1 January 2010 begins in 2009.
             Case{false, drdmCalenderWeek, EncodeDate(2010, 1, 1), EncodeDate(2010, 1, 2), "KW 53 / 2009 - KW 53 / 2010"},
         }) {
        // The text starts with a value that no case expects. The case whose result is empty
        // therefore passes only if the function really overwrites the string.
        QString text = QStringLiteral("alt");
        GetDateRangeText(c.file, c.mode, text, c.from, c.till);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.text;
    }
}

// Builds a report without data whose title contains quotes, and follows the title from the report
// variable to the printed page.
TEST(KLFuncsFRBase, DefaultLayoutTitleWithQuotesAndFooter)
{
    ConfigScope config;
    auto report = CreateBaseReport(nullptr, QStringLiteral("O'Brien's Liste"), QStringLiteral("KLBASE"), {}, {}, {}, {},
                                   {}, {}, true, TKLReportOrientation::poLandscape, false, {}, nullptr);
    TfrxReportPage* page = GetReportPage(report.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->LeftMargin, 10);
    EXPECT_EQ(page->BottomMargin, 10);
    EXPECT_EQ(page->Orientation, poLandscape);
    // All header texts empty and no signature: no header block.
    for (auto& b : page->Bands) EXPECT_NE(b->Type, btChild) << b->Name.toStdString();
    // The variable holds an expression, here a quoted string literal, so each quote inside the
    // title is doubled. The page texts further down must show the title with single quotes again,
    // which proves that the literal was evaluated.
    EXPECT_EQ(report->FindVariable(QStringLiteral("reporttitle"))->Value, QStringLiteral("'O''Brien''s Liste'"));

    // Neither SQL nor a dataset is given, so the band has no DataSet, yet the report must still
    // prepare. The second call with the same names must hand back the band that is already there
    // rather than add another.
    TfrxDataBand* md = AddMasterDataBand(report.get(), page, QStringLiteral("sqlquery"), {}, 7, 0.55, nullptr,
                                         QStringLiteral("MasterData"));
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->DataSet, nullptr);
    EXPECT_EQ(AddMasterDataBand(report.get(), page, QStringLiteral("sqlquery"), {}, 7, 0.55, nullptr,
                                QStringLiteral("MasterData")), md);
    // A 0 after the alignment, together with baNone, gives a memo with AutoWidth set; the calls in
    // BuildList pass a real size there.
    TfrxMemoView* memo = AddDataMemo(md, QStringLiteral("x"), haLeft, 0, 0, baNone, 2, {}, 0, false, 0);
    EXPECT_TRUE(memo->AutoWidth);

    // PrepareReport has to succeed before PreparedPages is read. The assertion stops the test here
    // and prints the engine's own messages.
    ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(u'\n').toStdString();
    const QStringList texts = report->PreparedPages()->PageTexts(0);
    EXPECT_TRUE(texts.contains(QStringLiteral("O'Brien's Liste")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Druckdatum: ") + DateToStr(Date())));
    EXPECT_TRUE(texts.contains(QStringLiteral("1 / 1")));
}

// Checks that the header block prints a caption and a value for each text that was passed, in a
// fixed order, and no row for a text left empty. The client's name contains brackets and braces,
// which must come out literally, although brackets elsewhere in these reports enclose expressions.
TEST(KLFuncsFRBase, HeaderBlockRowsFollowTheTitle)
{
    ConfigScope config;
    // Replaces the caption "Kunde:", which the RTF test below sees when nothing is configured. It
    // has to be written after ConfigScope has switched the file and before the report is built.
    WriteGlobalParam(QStringLiteral("ReportOptions"), QStringLiteral("ReportHeader_Client"), QStringLiteral("Auftraggeber:"));
    auto report = CreateBaseReport(nullptr, QStringLiteral("Liste"), {}, QStringLiteral("[7] Kunde {A}"),
                                   QStringLiteral("Projekt X"), QStringLiteral("Anna"), {}, QStringLiteral("2012"), {},
                                   true, TKLReportOrientation::poPortrait, true, {}, nullptr);
    TfrxBand* title = FindBand(GetReportPage(report.get()), QStringLiteral("klreport"));
    ASSERT_NE(title, nullptr);
    // The header block hangs below the title as its child band, so the title must have one as soon
    // as there are header texts. The first test checks the opposite case.
    ASSERT_NE(title->Child, nullptr);
    EXPECT_EQ(title->Child->OutlineText, QStringLiteral("'Liste'"));
    ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(u'\n').toStdString();
    const QStringList texts = report->PreparedPages()->PageTexts(0);
    const QStringList expected = {QStringLiteral("Liste"), QStringLiteral("Auftraggeber:"), QStringLiteral("[7] Kunde {A}"),
                                  QStringLiteral("Projekt:"), QStringLiteral("Projekt X"), QStringLiteral("Mitarbeiter:"),
                                  QStringLiteral("Anna"), QStringLiteral("Zeitraum:"), QStringLiteral("2012"),
                                  QStringLiteral("Unterschrift:"), QString(32, u'_')};
    // Only the first eleven texts are compared, because the page goes on with others, such as its
    // footer. Comparing the list as a whole also fixes the order of the rows.
    EXPECT_EQ(texts.mid(0, expected.size()), expected);
}

// The signature row appears if the option is ticked or if a caption is configured, even with the
// option off. With neither, both the line of 32 underscores and the default caption must be
// missing.
TEST(KLFuncsFRBase, TheSignatureRowFollowsTheOptionOrAConfiguredCaption)
{
    struct Case { bool Option; QString Configured; QString Caption; };
    for (const Case& C : {Case{false, {}, {}}, Case{true, {}, QStringLiteral("Unterschrift:")},
                          Case{false, QStringLiteral("Abgenommen:"), QStringLiteral("Abgenommen:")}}) {
        SCOPED_TRACE(C.Configured.toStdString() + (C.Option ? " ticked" : " unticked"));
        // A new scope for each case gives it an empty configuration, so a caption written for one
        // case cannot show up in another.
        ConfigScope config;
        if (!C.Configured.isEmpty())
            WriteGlobalParam(QStringLiteral("ReportOptions"), QStringLiteral("ReportHeader_Signature"), C.Configured);
        auto report = CreateBaseReport(nullptr, QStringLiteral("Liste"), {}, QStringLiteral("Kunde"), {}, {}, {}, {}, {},
                                       true, TKLReportOrientation::poPortrait, C.Option, {}, nullptr);
        ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(u'\n').toStdString();
        const QStringList texts = report->PreparedPages()->PageTexts(0);
        EXPECT_EQ(texts.contains(QString(32, u'_')), !C.Caption.isEmpty());
        if (!C.Caption.isEmpty())
            EXPECT_TRUE(texts.contains(C.Caption));
        EXPECT_FALSE(texts.contains(QStringLiteral("Unterschrift:")) && C.Caption.isEmpty());
    }
}

// ------------------------------------------------------------------ 500 rows as PDF

class KLFuncsFRReportDbTest : public DatabaseTest {
protected:
    // Fills reportrows with 500 rows in ten groups of 50 and makes the test's connection the
    // global one. Reports built from SQL text need that, as they are given no connection of their
    // own.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip in the base class returns only from the base SetUp. Without this check the code
        // below would go on without a usable connection.
        if (IsSkipped()) return;
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
        Conn->Execute(QStringLiteral("create table reportrows (row_nr integer primary key, grp integer, "
                                     "name varchar(60), minutes integer)"), QVariantList{});
        // Five inserts of 100 rows bind 400 values each. A single insert would need 2000, and
        // databases limit the parameters of one statement.
        for (int chunk = 0; chunk < 5; ++chunk) {
            QStringList values;
            QVariantList binds;
            for (int i = chunk * 100; i < chunk * 100 + 100; ++i) {
                values << QStringLiteral("(?,?,?,?)");
                // Row numbers start at 0 but the names at 1. Row 51, for instance, is in group 51
                // / 50 = 1, is called "Eintrag 52 von O'Brien" and has 51 * 37 = 1887 mod 181 = 77
                // minutes. The minutes thus stay between 0 and 180 and are the same on each run.
                // Binding the name spares the apostrophe any quoting.
                binds << i << i / 50 << QStringLiteral("Eintrag %1 von O'Brien").arg(i + 1) << (i * 37) % 181;
            }
            Conn->Execute(QStringLiteral("insert into reportrows (row_nr, grp, name, minutes) values ") + values.join(u','), binds);
        }
    }
    void TearDown() override
    {
        // The global pointer is cleared before the base class takes the connection down, so that
        // it does not outlast it. This also runs after a skipped SetUp, where it does no harm.
        MainConnection = nullptr;
        DatabaseTest::TearDown();
    }

    // The list as a list window builds it: header block, column header, the
    // rows grouped per 50 with sums, the grand total.
    std::unique_ptr<TfrxReport> BuildList(TDataSet* DataSet)
    {
        const QString sql = QStringLiteral("select row_nr, grp, name, minutes from reportrows order by row_nr");
        auto report = CreateBaseReport(nullptr, QStringLiteral("Erfasste Zeiten"), QStringLiteral("KLBASE"),
                                       QStringLiteral("Kunde A"), QStringLiteral("Projekt B"), QStringLiteral("Anna"),
                                       {}, QStringLiteral("01.02.2012 - 03.02.2012"), {}, true,
                                       TKLReportOrientation::poPortrait, false, {}, DataSet);
        TfrxReportPage* page = GetReportPage(report.get());
        TfrxBand* head = AddColumnHeaderBand(page, 0.6);
        // The rows come either from the given dataset or from the SQL, never both: with a dataset
        // the SQL stays empty. Both are reached under the name sqlquery, so the memos below need
        // not know which one is in use.
        TfrxDataBand* md = AddMasterDataBand(report.get(), page, QStringLiteral("sqlquery"), DataSet ? QString() : sql,
                                             7, 0.55, DataSet, QStringLiteral("MasterData"));
        md->Font.Size = 10;
        md->Stretched = true;
        // A new group begins when the value of this expression changes from one row to the next.
        // The rows must therefore arrive with equal grp values together, which the order by row_nr
        // ensures because grp is row_nr / 50.
        TfrxGroupHeader* gh = AddGroupHeaderBand(page, QStringLiteral("<sqlquery.\"grp\">"), true, 0.7, 6);
        // GRP is in capitals here and in small letters elsewhere; the field has to be found either
        // way.
        AddBandMemo(gh, QStringLiteral("Gruppe [<sqlquery.\"GRP\">]"), haLeft, 0, 0.1, 0, baWidth, 11, {}, 1, 10, true);
        TfrxBand* gf = AddGroupFooterBand(page, false, 0.8, 8);
        TfrxBand* sum = AddReportSummaryBand(page, 1.2);
        // The three headings use the same widths and alignments as the data memos below, so that
        // each heading stands over its column. Change both together.
        AddColumnHeaderMemo(head, QStringLiteral("Nr."), haRight, 1.5, 0, baLeft, 10, ftTop | ftBottom);
        AddColumnHeaderMemo(head, QStringLiteral("Bezeichnung"), haLeft, 8, 0, baWidth, 10, ftTop | ftBottom);
        AddColumnHeaderMemo(head, QStringLiteral("Minuten"), haRight, 2.5, 0, baRight, 10, ftTop | ftBottom);
        AddDataMemo(md, QStringLiteral("[sqlquery.\"row_nr\"]"), haRight, 1.5, 0, baLeft, 10, {}, 0, false, 0);
        AddDataMemo(md, QStringLiteral("[sqlquery.\"name\"]"), haLeft, 8, 0, baWidth, 10, {}, 0, false, 0)->Name =
            QStringLiteral("memName");
        AddDataMemo(md, QStringLiteral("[sqlquery.\"minutes\"]"), haRight, 2.5, 0, baRight, 10, QStringLiteral("%d"), 0,
                    false, 0);
        // The group footer and the report summary use the same SUM expression. The band it stands
        // in decides what it covers: the 50 rows of a group here, all 500 rows in the summary.
        AddBandMemo(gf, QStringLiteral("Summe: [SUM(<sqlquery.\"minutes\">,MasterData,1)]"), haRight, 6, 0.1, 0, baRight,
                    10, {}, 1, 10, false);
        AddBandMemo(sum, QStringLiteral("Gesamt: [SUM(<sqlquery.\"minutes\">,MasterData,1)]"), haRight, 6, 0.2, 0,
                    baRight, 10, {}, 1, 10, true);
        return report;
    }

    // Prepares the report, exports it to a temporary PDF and reads that back with the poppler
    // tools. A failed assertion or a skip leaves only this method, so callers should have nothing
    // after it that depends on the result.
    void CheckPdf(TfrxReport& Report, const QString& Name)
    {
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
        const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
        if (pdftotext.isEmpty() || pdfinfo.isEmpty() || pdftoppm.isEmpty())
            GTEST_SKIP() << "poppler-utils are not installed (scripts/deps)";
        ASSERT_TRUE(Report.PrepareReport()) << Report.Errors.join(u'\n').toStdString();
        QTemporaryDir dir;
        TfrxPDFExport pdf;
        pdf.FileName = dir.filePath(Name + QStringLiteral(".pdf"));
        ASSERT_TRUE(pdf.Export(Report)) << pdf.ErrorText.toStdString();

        const QRegularExpressionMatch pages =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool(pdfinfo, {pdf.FileName}));
        ASSERT_TRUE(pages.hasMatch());
        const int count = pages.captured(1).toInt();
        EXPECT_GT(count, 5);
        // pdftotext ends each page with a form feed, so the split leaves an empty last piece,
        // which is dropped. The -layout option keeps the cells of a row side by side. The size
        // check that follows also guards the indexing in the loop below.
        const QStringList pageTexts = RunTool(pdftotext, {QStringLiteral("-layout"), pdf.FileName, QStringLiteral("-")})
                                          .split(u'\f', Qt::SkipEmptyParts);
        ASSERT_EQ(pageTexts.size(), count);
        EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("Erfasste Zeiten")));
        EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("Kunde A")));
        const QString printDate = QStringLiteral("Druckdatum: ") + DateToStr(Date());
        // The column header, the print date and the page number must be on every page, not just
        // the first. The total in "1 / n" is compared with the page count that pdfinfo reports.
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(pageTexts[i].contains(QStringLiteral("Bezeichnung"))) << "page " << i + 1;
            EXPECT_TRUE(pageTexts[i].contains(printDate)) << "page " << i + 1;
            EXPECT_TRUE(pageTexts[i].contains(QStringLiteral("%1 / %2").arg(i + 1).arg(count))) << "page " << i + 1;
        }
        const QString all = pageTexts.join(u'\n');
        EXPECT_TRUE(all.contains(QStringLiteral("Eintrag 500 von O'Brien")));

        // The sums are those of the database.
        TADOQuery q;
        q.SetConnection(Conn.get());
        q.SetCommandText(QStringLiteral("select grp, sum(minutes) as s from reportrows group by grp order by grp"));
        q.Open();
        int groups = 0;
        // Counts the groups while checking their sums. Without the count of ten afterwards, a
        // query that returned no rows would pass unnoticed.
        for (; !q.Eof(); q.Next(), ++groups)
            EXPECT_TRUE(all.contains(QStringLiteral("Summe: %1").arg(q.FieldByName(QStringLiteral("s"))->AsInteger())))
                << "group " << groups;
        EXPECT_EQ(groups, 10);
        q.Close();
        q.SetCommandText(QStringLiteral("select sum(minutes) as s from reportrows"));
        q.Open();
        EXPECT_TRUE(all.contains(QStringLiteral("Gesamt: %1").arg(q.FieldByName(QStringLiteral("s"))->AsInteger())));

        // A 10-pt memo prints at 10 pt: the height of its words is the font's line box.
        const QString bbox = RunTool(pdftotext, {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                             QStringLiteral("-l"), QStringLiteral("1"), pdf.FileName, QStringLiteral("-")});
        const QRegularExpressionMatch word = QRegularExpression(
            QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"([\\d.]+)\">Eintrag</word>"))
                                                 .match(bbox);
        ASSERT_TRUE(word.hasMatch()) << bbox.left(2000).toStdString();
        // The bounding boxes are in points. At 10 pt the line box is 10 * 1.117 = 11.17 high, and
        // the tolerance lets heights from about 10.84 to 11.50 pass.
        const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
        // Liberation Sans: ascent 0.905 + descent 0.212 of the size.
        EXPECT_NEAR(height / 1.117, 10.0, 0.3) << height;

        // The pages as pictures, to be looked at.
        const QString png = QCoreApplication::applicationDirPath() + QStringLiteral("/") + Name;
        RunTool(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("2"), pdf.FileName, png});
        // pdftoppm pads the page number to the digits of the page count, so page 1 is "-01" from
        // ten pages on and "-1" below that. The pictures go beside the test program because the
        // temporary folder vanishes with this method.
        EXPECT_TRUE(QFileInfo::exists(png + QStringLiteral("-01.png")) || QFileInfo::exists(png + QStringLiteral("-1.png")));
    }
};

// The report runs its own query here. The database kind in the name keeps the pictures of one
// database from overwriting those of another.
TEST_P(KLFuncsFRReportDbTest, FiveHundredRowsFromSQLAsPdf)
{
    ConfigScope config;
    auto report = BuildList(nullptr);
    CheckPdf(*report, QStringLiteral("report500-sql-") + QString::fromStdString(DbKindName({GetParam(), 0})));
}

TEST_P(KLFuncsFRReportDbTest, FiveHundredRowsFromADatasetAsPdf)
{
    ConfigScope config;
    // The dataset is declared before the report and is therefore destroyed after it, so the
    // report's pointer to it stays valid throughout. It is opened before the list is built on it.
    TADODataSet data;
    data.SetConnection(Conn.get());
    data.SetCommandText(QStringLiteral("select row_nr, grp, name, minutes from reportrows order by row_nr"));
    data.Open();
    auto report = BuildList(&data);
    CheckPdf(*report, QStringLiteral("report500-dataset-") + QString::fromStdString(DbKindName({GetParam(), 0})));
}

// Exports the list as RTF and reads it with two independent readers, RtfToPlainText and unrtf,
// which must agree line by line. The text is then checked for order, a sum and the repeated page
// parts.
TEST_P(KLFuncsFRReportDbTest, FiveHundredRowsAsRtfReadBackInOrderAndPlace)
{
    ConfigScope config;
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) GTEST_SKIP() << "unrtf is not installed (scripts/deps)";
    auto report = BuildList(nullptr);
    ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(u'\n').toStdString();
    QTemporaryDir dir;
    TfrxRTFExport rtf;
    rtf.FileName = dir.filePath(QStringLiteral("liste.rtf"));
    ASSERT_TRUE(rtf.Export(*report)) << rtf.ErrorText.toStdString();
    QFile file(rtf.FileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString rtfText = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(rtfText.contains(QLatin1String("{\\*\\generator Kelvo;}")));
    const QString own = RtfToPlainText(rtfText);
    // unrtf's text mode writes a tab as blanks and a line end; the row goes on in the next line.
    const QString theirs = RunTool(unrtf, {QStringLiteral("--text"), rtf.FileName})
                               .replace(QRegularExpression(QStringLiteral("[ \\t]+\\n")), QStringLiteral("\t"));

    // Lines as both readers give them: the cells of a row on one line, in their order.
    auto lines = [](const QString& Text) {
        // Brings both texts to one form: cells are trimmed, empty cells and lines dropped, and the
        // rest joined with a bar, as in "0|Eintrag 1 von O'Brien|0". As empty cells vanish, the
        // comparison covers the order of the cells but not an empty column between them.
        QStringList r;
        for (QString line : Text.split(QRegularExpression(QStringLiteral("\r?\n")))) {
            // unrtf's own header and its rule below it
            if (line.startsWith(QLatin1String("###")) || QRegularExpression(QStringLiteral("^-+$")).match(line).hasMatch())
                continue;
            QStringList cells;
            for (const QString& c : line.split(u'\t')) if (!c.trimmed().isEmpty()) cells << c.trimmed();
            if (!cells.isEmpty()) r << cells.join(u'|');
        }
        return r;
    };
    const QStringList a = lines(own), b = lines(theirs);
    EXPECT_EQ(a, b);
    const QStringList expected = {QStringLiteral("Erfasste Zeiten"), QStringLiteral("Kunde:|Kunde A"),
                                  QStringLiteral("Nr.|Bezeichnung|Minuten"), QStringLiteral("Gruppe 0"),
                                  QStringLiteral("0|Eintrag 1 von O'Brien|0"), QStringLiteral("1|Eintrag 2 von O'Brien|37")};
    // Each expected line is searched from where the last one was found, so the lines must occur in
    // this order. A missing line gives -1, which fails the check but leaves the start in place, so
    // the remaining lines are still tested.
    int from = 0;
    for (const QString& e : expected) {
        const int at = int(a.indexOf(e, from));
        EXPECT_GE(at, from) << e.toStdString();
        if (at >= 0) from = at;
    }
    // 4419 is the sum for group 0: 37 * i mod 181 added up for i from 0 to 49. It changes if the
    // formula in SetUp does.
    EXPECT_TRUE(a.contains(QStringLiteral("Summe: 4419")));
    EXPECT_EQ(a.count(QStringLiteral("Nr.|Bezeichnung|Minuten")), report->PreparedPages()->Count());
    EXPECT_TRUE(a.contains(QStringLiteral("Druckdatum: %1|1 / %2").arg(DateToStr(Date())).arg(report->PreparedPages()->Count())));
}

// Checks a master band with a detail band whose query is run for each master row. The parameter
// :grp takes its value from the field grp of the current row of "groups", so each group must be
// followed by its own 50 rows.
TEST_P(KLFuncsFRReportDbTest, DetailRowsComeFromAQueryOnTheMasterRow)
{
    ConfigScope config;
    auto report = CreateBaseReport(nullptr, QStringLiteral("Gruppen"), {}, {}, {}, {}, {}, {}, {}, false,
                                   TKLReportOrientation::poPortrait, false, {}, nullptr);
    TfrxReportPage* page = GetReportPage(report.get());
    TfrxDataBand* md = AddMasterDataBand(report.get(), page, QStringLiteral("groups"),
                                         QStringLiteral("select distinct grp from reportrows where grp < 3 order by grp"),
                                         6, 0.6, nullptr, QStringLiteral("MasterData"));
    AddDataMemo(md, QStringLiteral("Gruppe [<groups.\"grp\">]"), haLeft, 5, 0, baLeft, 2, {}, 1, false, 0);
    TfrxDataBand* dd = AddDetailDataBand(report.get(), page, QStringLiteral("groups"), QStringLiteral("grp"),
                                         QStringLiteral("rows"),
                                         QStringLiteral("select name, minutes from reportrows where grp = :grp order by row_nr"),
                                         7, 0.5, nullptr, QStringLiteral("DetailData"));
    ASSERT_EQ(dd->Master, md);
    AddDataMemo(dd, QStringLiteral("[rows.\"name\"]"), haLeft, 8, 0, baLeft, 2, {}, 0, false, 0);
    ASSERT_TRUE(report->PrepareReport()) << report->Errors.join(u'\n').toStdString();
    // Page footers are left out while the texts are gathered. The check below counts positions
    // from the group's line, and a footer falling between two rows would shift them.
    QStringList all;
    for (int i = 0; i < report->PreparedPages()->Count(); ++i)
        for (const QString& t : report->PreparedPages()->PageTexts(i))
            if (!t.startsWith(QLatin1String("Druckdatum")) && !t.contains(QLatin1String(" / "))) all << t;   // page footers
    for (int g = 0; g < 3; ++g) {
        const int at = int(all.indexOf(QStringLiteral("Gruppe %1").arg(g)));
        ASSERT_GE(at, 0) << g;
        // The first and the 50th text after the group's line are compared; for group 1 these are
        // entries 51 and 100. value() returns an empty string past the end, so a short list fails
        // the comparison instead of stopping the program.
        EXPECT_EQ(all.value(at + 1), QStringLiteral("Eintrag %1 von O'Brien").arg(g * 50 + 1));
        EXPECT_EQ(all.value(at + 50), QStringLiteral("Eintrag %1 von O'Brien").arg(g * 50 + 50));
    }
    EXPECT_FALSE(all.contains(QStringLiteral("Gruppe 3")));
    EXPECT_EQ(SelectSingleValue(QStringLiteral("select count(*) as n from reportrows where grp = ?"), QStringLiteral("n"), 0,
                                {2}).toInt(), 50);
    // No row has group 99, so the default passed in must come back.
    EXPECT_EQ(SelectSingleValue(QStringLiteral("select name from reportrows where grp = ?"), QStringLiteral("name"),
                                QStringLiteral("keiner"), {99}).toString(), QStringLiteral("keiner"));
}

// Runs the parameterized tests above once for each database kind; without an instantiation
// GoogleTest would not run their bodies.
KL_INSTANTIATE_DB_TESTS(KLFuncsFRReportDbTest);
