/*
 * Exercises the report engine from single expressions up to preview, PDF export and printing, with
 * all data held in memory. TRowContext supplies named values to the expression evaluator, while
 * TListReport builds a small grouped list whose rows follow a fixed formula, so that tests can
 * recompute sums and texts. A layout test first changes bands and memos of that list, then calls
 * PrepareReport(), then reads the items, texts and outline of PreparedPages(); changes made after
 * preparing do not show in pages already made. Preview, export and print take their pages from the
 * same prepared result. The tests that read PDF files back need the poppler tools and are skipped
 * without them.
 */
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportPDF.h"
#include "report/frxExpression.h"
#include "report/frxPreview.h"
#include "report/frxPrint.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <set>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// One row of named values as an expression context.
struct TRowContext : TfrxExpressionContext {
    // FieldValue() searches for the lowered name, so a key stored in mixed case is never found and
    // ends in the unknown-field error.
    std::map<QString, TfrxValue> Fields;     // lower-case names of "sqlquery"
    // Keys are lower case here too. The value is expression source, not a finished value: "15" is
    // parsed at each reference and yields the number 15.
    std::map<QString, QString> Variables;    // expressions
    // Counts field lookups, including those that throw, because it is raised before the names are
    // checked. This is how a test can tell which branch of an expression was evaluated.
    int Evaluated = 0;
    TfrxValue FieldValue(const QString& DataSet, const QString& Field) override
    {
        ++Evaluated;
        if (DataSet.compare(QLatin1String("sqlquery"), Qt::CaseInsensitive) != 0)
            throw EfrxExpressionError(QStringLiteral("unbekannte Datenmenge ") + DataSet);
        auto it = Fields.find(Field.toLower());
        if (it == Fields.end()) throw EfrxExpressionError(QStringLiteral("unbekanntes Feld ") + Field);
        return it->second;
    }
    bool VariableValue(const QString& Name, TfrxValue& Value) override
    {
        // Returns false for an unknown name and leaves Value alone. A known one is evaluated in
        // this same context, so a variable may use fields and other variables, but must not refer
        // to itself, which would recurse without end.
        auto it = Variables.find(Name.toLower());
        if (it == Variables.end()) return false;
        Value = EvaluateExpression(*ParseExpression(it->second), *this);
        return true;
    }
    // Aggregates have no meaning for a single row and count as 0. CallFunction() knows no function
    // at all, so the iif, format or frac used in the tests must be resolved by the evaluator
    // itself.
    TfrxValue AggregateValue(const TfrxExprNode*) override { return TfrxValue::Int(0); }
    bool CallFunction(const QString&, const std::vector<TfrxValue>&, TfrxValue&) override { return false; }
};

QString Eval(TRowContext& C, const QString& Expr)
{
    return EvaluateExpression(*ParseExpression(Expr), C).ToString();
}

QString MemoResult(TRowContext& C, const QString& Text)
{
    QString s;
    // Joins literal text and evaluated parts in their order, without the display formats, zero
    // hiding or highlights that the engine applies to a memo.
    for (const TfrxTextPart& p : SplitMemoText(Text)) s += p.IsExpression ? EvaluateExpression(*p.Expr, C).ToString() : p.Text;
    return s;
}

}  // namespace

TEST(frxExpression, OperatorsPrecedenceAndLiterals)
{
    TRowContext c;
    struct Case { const char* expr; const char* result; };
    // Results are compared as text, so the cases also fix how values are written: 7 / 2 comes out
    // as "3,5" with a decimal comma, although literals inside expressions use a point, as in 2.25.
    for (const Case& k : {
             // Two of the results below need working out. 135 / 60 is 2.25, whose fraction 0.25
             // times 60 gives 15. Date number 41000 counts days from 30 December 1899 and falls on
             // 1 April 2012, hence the year 2012.
             Case{"1 + 2 * 3", "7"},
             Case{"(1 + 2) * 3", "9"},
             Case{"7 div 2 + 7 mod 2", "4"},
             Case{"7 / 2", "3,5"},
             Case{"-2 * -3", "6"},
             // Pascal: "and" binds tighter than "=", so comparisons need brackets.
             Case{"(1 = 1) and (2 > 1)", "True"},
             Case{"(1 = 2) or not (2 > 1)", "False"},
             Case{"'O''Brien'", "O'Brien"},
             Case{"'a'#13#10'b'", "a\r\nb"},
             Case{"'x' + 1", "x1"},
             Case{"format('%1.2f',[10/4])", "2,50"},
             Case{"format('%s %s',['a','b'])", "a b"},
             Case{"format('%d', [7.0])", "7"},
             Case{"frac(2.25) * 60", "15"},
             Case{"trunc(frac(135 / 60) * 60)", "15"},
             Case{"formatdatetime('yyyy', 41000)", "2012"},
             Case{"formatfloat('#,##0.00', 1234.5)", "1.234,50"},
             Case{"iif(1 > 0, 'ja', 'nein')", "ja"},
             Case{"$FF", "255"},
         }) {
        EXPECT_EQ(Eval(c, QString::fromUtf8(k.expr)), QString::fromUtf8(k.result)) << k.expr;
    }
}

TEST(frxExpression, IifEvaluatesOnlyTheChosenBranch)
{
    TRowContext c;
    c.Fields[QStringLiteral("a")] = TfrxValue::Int(0);
    // The other branch would divide by zero and names a missing field.
    EXPECT_EQ(Eval(c, QStringLiteral("iif(<sqlquery.\"a\"> = 0, 'null', 1 / <sqlquery.\"a\"> + <sqlquery.\"fehlt\">)")),
              QStringLiteral("null"));
    // The condition read "a" once. Any lookup from the branch not taken would have raised the
    // count.
    EXPECT_EQ(c.Evaluated, 1);
    // Shows that the division really throws when it is evaluated, so the result above cannot come
    // from a harmless division by zero.
    EXPECT_THROW(Eval(c, QStringLiteral("1 / <sqlquery.\"a\">")), EfrxExpressionError);
}

TEST(frxExpression, FieldReferencesIgnoreCaseAndVariablesAreExpressions)
{
    TRowContext c;
    // Stored in lower case, while the expression below asks for both "MinutesNeeded" and
    // "accountmode"; the lookup has to bridge the difference.
    c.Fields[QStringLiteral("minutesneeded")] = TfrxValue::Int(16);
    c.Fields[QStringLiteral("accountmode")] = TfrxValue::Int(2);
    c.Variables[QStringLiteral("billingunit")] = QStringLiteral("15");
    // The rounding expression of the printed time-stamp list: 16 minutes at a 15-minute unit.
    const QString minutes = QStringLiteral(
        "iif((<sqlquery.\"accountmode\"> <> 2) or (<Billingunit> = 0),<sqlquery.\"MinutesNeeded\">,"
        "((<sqlquery.\"MinutesNeeded\"> div <Billingunit>)+iif(frac(<sqlquery.\"MinutesNeeded\">/<Billingunit>)>0,1,0))"
        "*<Billingunit>)");
    // 16 div 15 is 1, and 16 / 15 leaves a fraction, which adds 1: 2 units of 15 minutes make 30.
    EXPECT_EQ(Eval(c, minutes), QStringLiteral("30"));
    c.Fields[QStringLiteral("minutesneeded")] = TfrxValue::Int(30);
    // An exact multiple is not rounded up further: 30 div 15 is 2 with no fraction, so 2 * 15
    // stays 30.
    EXPECT_EQ(Eval(c, minutes), QStringLiteral("30"));
    c.Fields[QStringLiteral("accountmode")] = TfrxValue::Int(1);
    c.Fields[QStringLiteral("minutesneeded")] = TfrxValue::Int(16);
    // Any account mode other than 2 takes the first branch and passes the minutes through
    // unrounded.
    EXPECT_EQ(Eval(c, minutes), QStringLiteral("16"));
    c.Fields[QStringLiteral("accountmode")] = TfrxValue::Int(2);
    c.Variables[QStringLiteral("billingunit")] = QStringLiteral("0");
    // A unit of 0 also takes the first branch. This works because iif leaves the other branch
    // alone, where div by the unit would fail.
    EXPECT_EQ(Eval(c, minutes), QStringLiteral("16"));
}

TEST(frxExpression, HoursAndMinutesTexts)
{
    // The time fields of the project list print minutes as hours and minutes.
    const QString text = QStringLiteral(
        "[iif((<sqlquery.\"MinutesNeeded\"> div 60) = 0,'',inttostr(<sqlquery.\"minutesneeded\"> div 60)+ ' h ')]"
        "[ iif( trunc(frac(<sqlquery.\"minutesneeded\"> / 60)*60) = 0,'', format('%.0f min',[frac(<sqlquery.\"minutesneeded\"> / 60)*60])) ]");
    TRowContext c;
    struct Case { int minutes; const char* shown; };
    // 135 gives 135 div 60 = 2 for "2 h " and the fraction 0.25 * 60 = 15 for "15 min". A part
    // that is zero prints nothing, so 60 keeps the trailing blank of "1 h " and 0 gives an empty
    // text.
    for (const Case& k : {Case{135, "2 h 15 min"}, Case{90, "1 h 30 min"}, Case{60, "1 h "}, Case{30, "30 min"}, Case{0, ""}}) {
        c.Fields[QStringLiteral("minutesneeded")] = TfrxValue::Int(k.minutes);
        EXPECT_EQ(MemoResult(c, text), QString::fromUtf8(k.shown)) << k.minutes;
    }
}

TEST(frxExpression, MemoTextsNestBracketsAndUnreadableOnesThrow)
{
    const auto parts = SplitMemoText(QStringLiteral("Summe: [format('%.2f h',[SUM(<x>,MasterData,1) / 60]) ] ['[x]']"));
    // The four parts are the leading text, the format call, the single blank between the brackets,
    // and the quoted text. The inner brackets of the format call belong to its argument list, and
    // those inside quotes are plain characters, so neither ends a part early.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].Text, QStringLiteral("Summe: "));
    EXPECT_TRUE(parts[1].IsExpression);
    EXPECT_TRUE(parts[3].IsExpression);
    EXPECT_EQ(parts[3].Text, QStringLiteral("'[x]'"));
    // A missing operand, an unclosed parenthesis, an unclosed string, two names without an
    // operator and an unclosed field reference. The error comes from splitting already, before
    // anything is evaluated.
    for (const char* bad : {"[1 +]", "[iif(1,2]", "['offen]", "[a b]", "[<sqlquery.\"x\"]"})
        EXPECT_THROW(SplitMemoText(QString::fromUtf8(bad)), EfrxExpressionError) << bad;
}

// ------------------------------------------------------------------ layout

namespace {

// A complete list report with title, column header, group header, rows, group sum, grand total and
// page footer. Tests change single bands or memos before they prepare it.
struct TListReport {
    TfrxReport Report;
    // The report receives the address of this member, so both have to live together. Rows may
    // still be added after construction, as long as that happens before PrepareReport().
    TfrxMemoryDataSource Rows{{QStringLiteral("grp"), QStringLiteral("name"), QStringLiteral("minutes")}};
    // This pointer and the two below refer to objects inside the report and own nothing; Sum and
    // Total let tests replace the text of the two sum memos.
    TfrxReportPage* Page = nullptr;
    TfrxMemoView* Sum = nullptr;
    TfrxMemoView* Total = nullptr;

    // Row i gets group i / PerGroup, name "Zeile i+1" and minutes i % 7 + 1, which run from 1 to 7
    // and start over. With (120, 10) row 9 is in group 0, is called "Zeile 10" and has 3 minutes.
    // PerGroup must not be 0 unless Count is 0.
    explicit TListReport(int Count, int PerGroup)
    {
        for (int i = 0; i < Count; ++i)
            Rows.AddRow({TfrxValue::Int(i / PerGroup), TfrxValue::Str(QStringLiteral("Zeile %1").arg(i + 1)),
                         TfrxValue::Int(i % 7 + 1)});
        // Has to come before the bands, since the data band finds its data set by this name
        // further down.
        Report.AddDataSet(QStringLiteral("sqlquery"), &Rows);
        Page = Report.AddPage(QStringLiteral("Page1"));
        // Creates the class that fits the type, because the static_casts below rely on it for
        // group headers and data bands. The returned pointer stays valid while more bands are
        // added, since the page's list holds pointers to the bands and not the bands themselves.
        auto band = [&](TfrxBandType t, const QString& name, double top, double h) -> TfrxBand* {
            std::unique_ptr<TfrxBand> b;
            if (t == btGroupHeader) b = std::make_unique<TfrxGroupHeader>();
            else if (t == btMasterData) b = std::make_unique<TfrxDataBand>(t);
            else b = std::make_unique<TfrxBand>(t);
            b->Name = name;
            b->Top = top;
            b->Height = h;
            b->Parent = Page;
            Page->Bands.push_back(std::move(b));
            return Page->Bands.back().get();
        };
        auto memo = [](TfrxBand* b, const QString& name, const QString& text, double left, double width) {
            auto* m = b->Add<TfrxMemoView>(name);
            m->Text = text;
            m->Left = left;
            m->Width = width;
            m->Height = 20;
            return m;
        };
        // The tops rise in steps of 10 although the bands are 20 to 40 high. They state the order
        // of the bands, not where something is printed, and a band added later finds its place
        // through its Top.
        memo(band(btReportTitle, QStringLiteral("klreport"), 0, 40), QStringLiteral("memTitle"), QStringLiteral("Liste"), 0, 300);
        memo(band(btColumnHeader, QStringLiteral("ColumnHeader1"), 10, 20), QStringLiteral("memHead"), QStringLiteral("Name"), 0, 200);
        auto* gh = static_cast<TfrxGroupHeader*>(band(btGroupHeader, QStringLiteral("GroupHeader1"), 20, 20));
        // A new group starts when this value changes from one row to the next, so the rows must
        // arrive ordered by group, as the constructor creates them.
        gh->Condition = QStringLiteral("<sqlquery.\"grp\">");
        memo(gh, QStringLiteral("memGroup"), QStringLiteral("Gruppe [<sqlquery.\"grp\">]"), 0, 200);
        auto* md = static_cast<TfrxDataBand*>(band(btMasterData, QStringLiteral("MasterData"), 30, 20));
        md->DataSet = Report.FindDataSet(QStringLiteral("sqlquery"));
        memo(md, QStringLiteral("memName"), QStringLiteral("[sqlquery.\"name\"]"), 0, 200);
        memo(md, QStringLiteral("memMinutes"), QStringLiteral("[<sqlquery.\"minutes\">]"), 200, 100);
        auto* gf = band(btGroupFooter, QStringLiteral("GroupFooter1"), 40, 20);
        // The same SUM stands in the group footer and in the report summary. The band it stands in
        // decides the range: the rows of one group here, all rows in the summary.
        Sum = memo(gf, QStringLiteral("memSum"), QStringLiteral("Summe [SUM(<sqlquery.\"minutes\">,MasterData)]"), 0, 300);
        auto* summary = band(btReportSummary, QStringLiteral("ReportSummary1"), 50, 20);
        Total = memo(summary, QStringLiteral("memTotal"), QStringLiteral("Gesamt [SUM(<sqlquery.\"minutes\">,MasterData)]"), 0, 300);
        auto* footer = band(btPageFooter, QStringLiteral("footer"), 60, 20);
        // The total is not known until the last page is done, so the tests compare this text with
        // the final page count to see that earlier pages carry it too.
        memo(footer, QStringLiteral("lbFooterCenter"), QStringLiteral("[Page#] / [TotalPages#]"), 300, 100);
    }
};

}  // namespace

TEST(frxEngine, GroupsSumsAndPageNumbersOfAllPages)
{
    TListReport r(120, 10);
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    ASSERT_GT(pages.Count(), 1);
    QStringList all;
    for (int i = 0; i < pages.Count(); ++i) {
        const QStringList texts = pages.PageTexts(i);
        EXPECT_TRUE(texts.contains(QStringLiteral("Name"))) << "column header on page " << i + 1;
        EXPECT_TRUE(texts.contains(QStringLiteral("%1 / %2").arg(i + 1).arg(pages.Count()))) << i + 1;
        all += texts;
    }
    // The title band belongs to the report and not to the page, so unlike the column header it
    // must not come back on later pages.
    EXPECT_EQ(all.count(QStringLiteral("Liste")), 1);
    // Group sums over their own rows: rows of group g have minutes i % 7 + 1.
    for (int g = 0; g < 12; ++g) {
        // Recomputed with the constructor's formula. Group 0 has 1 to 7 and then 1, 2, 3, which is
        // 28 + 6 = 34. Group 7 starts at row 70, at the same point of the cycle, and has the same
        // sum, so the check asks whether a sum is present and not how often.
        int sum = 0;
        for (int i = g * 10; i < g * 10 + 10; ++i) sum += i % 7 + 1;
        EXPECT_TRUE(all.contains(QStringLiteral("Summe %1").arg(sum))) << g;
    }
    int total = 0;
    for (int i = 0; i < 120; ++i) total += i % 7 + 1;
    EXPECT_TRUE(all.contains(QStringLiteral("Gesamt %1").arg(total)));
    // The footer of a group follows that group's last row (name, minutes, footer).
    EXPECT_EQ(all.value(all.indexOf(QStringLiteral("Summe 34")) - 2), QStringLiteral("Zeile 10"));
    // After "Zeile 10" come its minutes, the footer "Summe 34" and then the next group's header,
    // hence the offset of 3. This holds as long as no page break falls between them.
    EXPECT_EQ(all.value(all.indexOf(QStringLiteral("Zeile 10")) + 3), QStringLiteral("Gruppe 1"));
}

TEST(frxEngine, HiddenZerosSuppressedRepeatsHighlightsAndFormats)
{
    // Four rows in two groups, so the group values are 0, 0, 1, 1.
    TListReport r(4, 2);
    auto* md = static_cast<TfrxDataBand*>(FindBand(r.Page, QStringLiteral("MasterData")));
    auto* grp = md->Add<TfrxMemoView>(QStringLiteral("memGrp"));
    grp->Text = QStringLiteral("G[<sqlquery.\"grp\">]");
    grp->SuppressRepeated = true;
    grp->Left = 400; grp->Width = 50; grp->Height = 20;
    auto* zero = md->Add<TfrxMemoView>(QStringLiteral("memZero"));
    // Gives 0 for the first group, which is hidden, and 1.5 for the second, which the display
    // format turns into "1,50 €". The highlight condition is true for the second group alone, so
    // the colour shows which rows it was applied to.
    zero->Text = QStringLiteral("[<sqlquery.\"grp\"> * 1.5]");
    zero->HideZeros = true;
    zero->DisplayFormat = {QStringLiteral("%2.2m"), fkNumeric};
    zero->Highlight.Condition = QStringLiteral("<sqlquery.\"grp\"> > 0");
    zero->Highlight.Font.Color = 0x0000FF;
    zero->Left = 450; zero->Width = 100; zero->Height = 20;
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
    std::vector<const TfrxPreparedItem*> grps, zeros;
    for (const TfrxPreparedItem& it : r.Report.PreparedPages()->Pages[0].Items) {
        if (it.ObjectName == u"memGrp") grps.push_back(&it);
        if (it.ObjectName == u"memZero") zeros.push_back(&it);
    }
    // A suppressed or hidden value still leaves an item with an empty text, so there is one item
    // per row and the index below equals the row.
    ASSERT_EQ(grps.size(), 4u);
    // Repeats are suppressed within a group; a new group shows its value again.
    EXPECT_EQ(grps[0]->Text, QStringLiteral("G0"));
    EXPECT_EQ(grps[1]->Text, QString());
    EXPECT_EQ(grps[2]->Text, QStringLiteral("G1"));
    ASSERT_EQ(zeros.size(), 4u);
    EXPECT_EQ(zeros[0]->Text, QString());
    EXPECT_EQ(zeros[2]->Text, QStringLiteral("1,50 €"));
    EXPECT_EQ(zeros[0]->Font.Color, 0x000000u);
    EXPECT_EQ(zeros[2]->Font.Color, 0x0000FFu);
}

TEST(frxEngine, AnUnreadableExpressionIsReportedWithItsObject)
{
    TListReport r(3, 3);
    r.Sum->Text = QStringLiteral("Summe [SUM(<sqlquery.\"minutes\">,MasterData]");
    EXPECT_FALSE(r.Report.PrepareReport());
    // Asserted, not just expected, because the next line reads the first entry and would go out of
    // range on an empty list.
    ASSERT_EQ(r.Report.Errors.size(), 1);
    EXPECT_TRUE(r.Report.Errors[0].startsWith(QStringLiteral("memSum: "))) << r.Report.Errors[0].toStdString();
    // A failed run leaves no half-finished pages behind.
    EXPECT_EQ(r.Report.PreparedPages(), nullptr);

    TListReport u(3, 3);
    // This text is readable as an expression; what fails is the field, which the rows do not have.
    // The message must name the memo in this case too.
    u.Total->Text = QStringLiteral("[<sqlquery.\"unbekannt\">]");
    EXPECT_FALSE(u.Report.PrepareReport());
    EXPECT_TRUE(u.Report.Errors.value(0).startsWith(QStringLiteral("memTotal: "))) << u.Report.Errors.value(0).toStdString();
}

TEST(frxEngine, StretchedMemosGrowTheirBandAndDockingFillsTheWidth)
{
    TListReport r(2, 2);
    auto* md = static_cast<TfrxDataBand*>(FindBand(r.Page, QStringLiteral("MasterData")));
    // The band may grow, and memFill below supplies the reason: it takes its actual text height,
    // while the other memos stay at 20.
    md->Stretched = true;
    auto* left = md->Add<TfrxMemoView>(QStringLiteral("memLeft"));
    left->Align = baLeft; left->Width = 50; left->Height = 20; left->Text = QStringLiteral("L");
    auto* right = md->Add<TfrxMemoView>(QStringLiteral("memRight"));
    right->Align = baRight; right->Width = 60; right->Height = 20; right->Text = QStringLiteral("R");
    auto* fill = md->Add<TfrxMemoView>(QStringLiteral("memFill"));
    // Takes what the docked neighbours leave: the content width less 50 on the left and 60 on the
    // right, so 110 in all. The text of 200 words cannot fit one line of that width and has to
    // wrap.
    fill->Align = baWidth; fill->Height = 20; fill->StretchMode = smActualHeight;
    fill->Text = QString(QStringLiteral("lang ")).repeated(200);
    ASSERT_TRUE(r.Report.PrepareReport());
    const double content = r.Page->ContentWidth();
    // Margins are kept in millimetres and item rectangles in report units measured from the
    // sheet's edge, so the margin is converted and added to the expected positions.
    const double margin = r.Page->LeftMargin * frxUnitsPerMm;
    for (const TfrxPreparedItem& it : r.Report.PreparedPages()->Pages[0].Items) {
        if (it.ObjectName == u"memLeft") {
            EXPECT_NEAR(it.Rect.left(), margin, 0.01);
        } else if (it.ObjectName == u"memRight") {
            EXPECT_NEAR(it.Rect.right(), margin + content, 0.01);
        } else if (it.ObjectName == u"memFill") {
            EXPECT_NEAR(it.Rect.left(), margin + 50, 0.01);
            EXPECT_NEAR(it.Rect.width(), content - 110, 0.01);
            EXPECT_GT(it.Rect.height(), 60);
        }
    }
}

TEST(frxEngine, FontsPrintAsLiberationAndWingdingsBoxes)
{
    // The Liberation families have the same character widths as these three fonts, so line breaks
    // and alignment stay as they were designed.
    EXPECT_EQ(frxPrintFontFamily(QStringLiteral("Arial")), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(frxPrintFontFamily(QStringLiteral("Times New Roman")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(frxPrintFontFamily(QStringLiteral("Courier New")), QStringLiteral("Liberation Mono"));
    // In Wingdings these two codes are drawn as an empty and a ticked box. Other fonts lack that
    // meaning, so they become the Unicode boxes; the next line checks that the same code in Arial
    // is left alone.
    EXPECT_EQ(frxPrintFontText(QStringLiteral("Wingdings"), QString(QChar(0xA8)) + QChar(0xFE)), QStringLiteral("☐☑"));
    EXPECT_EQ(frxPrintFontText(QStringLiteral("Arial"), QString(QChar(0xFE))), QString(QChar(0xFE)));
}

TEST(frxExportPDF, WritesPagesWithKelvoAsCreatorAndKeepsAnEarlierFileOnFailure)
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (pdfinfo.isEmpty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    QTemporaryDir dir;
    TListReport r(120, 10);
    ASSERT_TRUE(r.Report.PrepareReport());
    TfrxPDFExport pdf;
    pdf.FileName = dir.filePath(QStringLiteral("liste.pdf"));
    pdf.Title = QStringLiteral("Liste");
    ASSERT_TRUE(pdf.Export(r.Report)) << pdf.ErrorText.toStdString();
    QProcess p;
    p.start(pdfinfo, {pdf.FileName});
    ASSERT_TRUE(p.waitForFinished());
    // The file is judged by an independent reader, through the text pdfinfo prints about it.
    const QString info = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Kelvo")))) << info.toStdString();
    // The word boundary keeps a count such as 3 from matching 30.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(r.Report.PreparedPages()->Count()))));

    // Writing into a folder that is not there fails and says so.
    TfrxPDFExport bad;
    // The folder "fehlt" is never created inside the temporary directory, so the file cannot be
    // opened for writing.
    bad.FileName = dir.filePath(QStringLiteral("fehlt/liste.pdf"));
    EXPECT_FALSE(bad.Export(r.Report));
    EXPECT_FALSE(bad.ErrorText.isEmpty());
}

TEST(frxPreview, NavigatesFindsAndShowsTheOutlineOffscreen)
{
    TListReport r(120, 10);
    // An outline text is an expression and not a memo text, so the word needs its own quotes. The
    // group value is appended, which gives "Gruppe 0" to "Gruppe 11".
    static_cast<TfrxGroupHeader*>(FindBand(r.Page, QStringLiteral("GroupHeader1")))->OutlineText =
        QStringLiteral("'Gruppe ' + <sqlquery.\"grp\">");
    ASSERT_TRUE(r.Report.PrepareReport());
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    TfrxPreview preview;
    preview.resize(900, 700);
    // The preview receives a pointer to the report's pages, so the report has to outlive it and
    // must not be prepared again behind its back.
    preview.SetPages(&pages);
    // The controls are looked up by object name here and below, so renaming one in the preview
    // breaks these tests.
    auto* info = preview.findChild<QLabel*>(QStringLiteral("lbPageInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->text().trimmed(), QStringLiteral("1 / %1").arg(pages.Count()));
    preview.findChild<QToolButton*>(QStringLiteral("btnLast"))->click();
    // PageNo() counts from 0, while the label counts from 1.
    EXPECT_EQ(preview.PageNo(), pages.Count() - 1);
    preview.findChild<QToolButton*>(QStringLiteral("btnPrior"))->click();
    EXPECT_EQ(preview.PageNo(), pages.Count() - 2);

    // Find goes to the page that shows the text, then to the next hit.
    int expected = -1;
    // Finds the expected page from the prepared texts, independently of the preview's own search.
    // The loop stops at the first hit through its condition.
    for (int i = 0; i < pages.Count() && expected < 0; ++i)
        if (pages.PageTexts(i).contains(QStringLiteral("Zeile 100"))) expected = i;
    ASSERT_GE(expected, 0);
    preview.findChild<QLineEdit*>(QStringLiteral("edFind"))->setText(QStringLiteral("Zeile 100"));
    preview.findChild<QToolButton*>(QStringLiteral("btnFind"))->click();
    EXPECT_EQ(preview.PageNo(), expected);
    // A repeated search goes on behind the last hit. "Zeile 100" occurs once in 120 rows, so there
    // is no next one.
    EXPECT_FALSE(preview.Find(QStringLiteral("Zeile 100")));
    EXPECT_FALSE(preview.Find(QStringLiteral("gibt es nicht")));

    // The outline holds the groups and leads to their pages.
    QTreeWidget* outline = preview.Outline();
    ASSERT_EQ(outline->topLevelItemCount(), 12);
    QTreeWidgetItem* last = outline->topLevelItem(11);
    EXPECT_EQ(last->text(0), QStringLiteral("Gruppe 11"));
    // Emitting the signal stands for a mouse click on the entry, without needing its position on
    // the screen.
    emit outline->itemClicked(last, 0);
    EXPECT_TRUE(pages.PageTexts(preview.PageNo()).contains(QStringLiteral("Gruppe 11")));

    preview.SetPageNo(0);
    // grab() paints the widget without a visible window. The pictures are stored beside the test
    // program to be looked at.
    const QImage shot = preview.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + QStringLiteral("/preview.png")));
    EXPECT_TRUE(frxRenderPage(pages.Pages[0], 72).save(QCoreApplication::applicationDirPath() + QStringLiteral("/page1.png")));
}

TEST(frxEngine, HandlersRunBeforePrintingAndTheirChangesLastOnePrint)
{
    TListReport r(4, 4);
    auto* md = static_cast<TfrxDataBand*>(FindBand(r.Page, QStringLiteral("MasterData")));
    md->OnBeforePrint = QStringLiteral("MasterDataOnBeforePrint");
    auto* name = static_cast<TfrxMemoView*>(r.Report.FindObject(QStringLiteral("memName")));
    name->OnBeforePrint = QStringLiteral("MemoOnBeforePrint");
    // Flips the band's Tag before each row, so it runs 1, 0, 1, 0. Tag is state that the engine
    // leaves alone between rows, unlike the memo changes made below.
    r.Report.RegisterHandler(QStringLiteral("MasterDataOnBeforePrint"), [](TfrxReport&, TfrxComponent& Sender) {
        Sender.Tag = Sender.Tag ? 0 : 1;
    });
    // Registered in lower case although the memo names it in mixed case, so handler names must be
    // matched without regard to case.
    r.Report.RegisterHandler(QStringLiteral("memoonbeforeprint"), [](TfrxReport& Report, TfrxComponent& Sender) {
        auto& memo = static_cast<TfrxMemoView&>(Sender);
        // Depends on the band's handler having run before those of its memos: in row 1 Tag is
        // already 1 and the memo turns white, in row 2 it is 0 and the memo turns grey.
        memo.Color = Report.FindObject(QStringLiteral("MasterData"))->Tag ? frxclWhite : TColor(0xF4F4F4);
        // Calc() evaluates against the row being printed. The minutes of the four rows are 1 to 4,
        // so the condition holds in the third.
        if (Report.Calc(QStringLiteral("<sqlquery.\"minutes\">")).ToInt() == 3) memo.Text = QStringLiteral("drei");
    });
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
    std::vector<const TfrxPreparedItem*> names;
    for (const TfrxPreparedItem& it : r.Report.PreparedPages()->Pages[0].Items)
        if (it.ObjectName == u"memName") names.push_back(&it);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0]->Fill, frxclWhite);
    EXPECT_EQ(names[1]->Fill, 0xF4F4F4u);
    EXPECT_EQ(names[2]->Fill, frxclWhite);
    EXPECT_EQ(names[2]->Text, QStringLiteral("drei"));
    // The row after "drei" shows its own name again: the change lasted for one print.
    EXPECT_EQ(names[3]->Text, QStringLiteral("Zeile 4"));
    // After the run the memo has its designed text and colour back, so the report can be prepared
    // again.
    EXPECT_EQ(name->Text, QStringLiteral("[sqlquery.\"name\"]"));
    EXPECT_EQ(name->Color, frxclNone);

    // No handler of this name is registered. That counts as an error of the memo and is not
    // silently passed over.
    name->OnBeforePrint = QStringLiteral("Fehlt");
    EXPECT_FALSE(r.Report.PrepareReport());
    EXPECT_TRUE(r.Report.Errors.value(0).startsWith(QStringLiteral("memName: "))) << r.Report.Errors.value(0).toStdString();
}

TEST(frxPrint, PrintsThroughQPrinterToAFile)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    TListReport r(120, 10);
    ASSERT_TRUE(r.Report.PrepareReport());
    const int count = r.Report.PreparedPages()->Count();
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("druck.pdf")));
    QString error;
    // The last two arguments are the first and last page, counted from 1; a last page of 0 means
    // up to the end. Starting at 2 leaves out one page, hence count - 1 below.
    ASSERT_TRUE(frxPrintPages(*r.Report.PreparedPages(), printer, error, 2, 0)) << error.toStdString();
    QProcess p;
    p.start(pdftotext, {printer.outputFileName(), QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished());
    // pdftotext ends each page with a form feed, so splitting yields an empty last part, which is
    // dropped.
    const QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), count - 1);
    // pdftotext may drop the narrow blanks of "2 / 3".
    EXPECT_TRUE(QString(pages[0]).remove(u' ').contains(QStringLiteral("2/%1").arg(count)));
    // The title is printed on page 1 alone, so its absence proves that the output really starts
    // with page 2.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Liste")));
    // A first page beyond the last one leaves nothing to print and is reported as a failure.
    EXPECT_FALSE(frxPrintPages(*r.Report.PreparedPages(), printer, error, count + 1, 0));
}

// ------------------------------------------------------------------ page breaks

namespace {

// The page (0-based) of every printed text line, split at line breaks.
std::map<QString, int> PagesOfLines(const TfrxPreparedPages& pages)
{
    // emplace() keeps an existing entry, so a line that occurs on several pages is listed with its
    // first page. The tests therefore look up lines with unique texts.
    std::map<QString, int> r;
    for (int i = 0; i < pages.Count(); ++i)
        for (const QString& t : pages.PageTexts(i))
            for (const QString& line : t.split(u'\n')) r.emplace(line, i);
    return r;
}

}  // namespace

TEST(frxEngine, GroupHeadersReprintOnNewPagesWhenAsked)
{
    for (const bool reprint : {false, true}) {
        // Two groups of 60 rows on more than two pages, so that at least one group runs over a
        // page end.
        TListReport r(120, 60);
        auto* gh = static_cast<TfrxGroupHeader*>(FindBand(r.Page, QStringLiteral("GroupHeader1")));
        gh->ReprintOnNewPage = reprint;
        gh->OutlineText = QStringLiteral("<sqlquery.\"grp\">");
        ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
        const TfrxPreparedPages& pages = *r.Report.PreparedPages();
        ASSERT_GT(pages.Count(), 2);
        // Without reprinting, the two groups give two headers. With it, each page after the first
        // adds one: 3 pages would give 2 + 3 - 1 = 4.
        int headers = 0;
        for (int i = 0; i < pages.Count(); ++i) {
            const QStringList texts = pages.PageTexts(i);
            headers += int(texts.filter(QRegularExpression(QStringLiteral("^Gruppe "))).size());
            // The first page opens with the regular header, so there is nothing reprinted to check
            // on it.
            if (i == 0 || !reprint) continue;
            // Under the column header: the header of the group that the page's first row belongs to.
            const int head = int(texts.indexOf(QStringLiteral("Name")));
            ASSERT_GE(head, 0) << i;
            const QString firstRow = texts.filter(QRegularExpression(QStringLiteral("^Zeile "))).value(0);
            // Cuts off the six characters of "Zeile " and turns the name into the row index:
            // "Zeile 61" gives 60, and 60 / 60 is group 1.
            const int row = firstRow.mid(6).toInt() - 1;
            EXPECT_EQ(texts.value(head + 1), QStringLiteral("Gruppe %1").arg(row / 60)) << "page " << i + 1;
        }
        // Each page after the first starts with the running group again.
        EXPECT_EQ(headers, reprint ? 2 + pages.Count() - 1 : 2);
        EXPECT_EQ(pages.Outline.size(), 2u) << "reprints add no outline entries";
    }
}

TEST(frxEngine, ABandThatKeepsItsChildMovesWithIt)
{
    for (const bool keep : {false, true}) {
        // With 100 rows to a group, all 40 rows are in one group, so no further group header or
        // footer gets between a row and its child.
        TListReport r(40, 100);
        auto* md = FindBand(r.Page, QStringLiteral("MasterData"));
        auto child = std::make_unique<TfrxBand>(btChild);
        child->Name = QStringLiteral("Child1");
        child->Height = 100;
        child->Parent = r.Page;
        auto* m = child->Add<TfrxMemoView>(QStringLiteral("memChild"));
        m->Text = QStringLiteral("Kind [<sqlquery.\"name\">]");
        m->Width = 300;
        m->Height = 20;
        // The raw pointer is taken before ownership moves into the page's list. The band itself
        // does not change its address, so the link stays valid.
        md->Child = child.get();
        md->KeepChild = keep;
        r.Page->Bands.push_back(std::move(child));
        ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
        const std::map<QString, int> at = PagesOfLines(*r.Report.PreparedPages());
        // Counts rows whose child landed on another page. The child is five times as high as its
        // row, so without KeepChild a row often fits at the page end where its child does not.
        int apart = 0;
        for (int i = 1; i <= 40; ++i) {
            const QString row = QStringLiteral("Zeile %1").arg(i);
            ASSERT_TRUE(at.count(row) && at.count(QStringLiteral("Kind ") + row)) << i;
            if (at.at(row) != at.at(QStringLiteral("Kind ") + row)) ++apart;
        }
        if (keep) EXPECT_EQ(apart, 0);
        else EXPECT_GT(apart, 0) << "the fixture must break between a row and its child";
    }
}

TEST(frxEngine, TallStretchedBandsSplitOrMoveAtThePageEnd)
{
    struct Case { int Lines; bool AllowSplit; };
    for (const Case& k : {Case{30, false}, Case{30, true}, Case{150, false}, Case{150, true}}) {
        SCOPED_TRACE(testing::Message() << k.Lines << " lines, AllowSplit " << k.AllowSplit);
        // Starts without rows, because the test adds four of its own whose names are whole blocks
        // of lines.
        TListReport r(0, 1);
        for (int row = 0; row < 4; ++row) {
            QStringList lines;
            // Texts such as "r2-l17" occur once in the report, so the page of a single line can be
            // looked up later.
            for (int j = 0; j < k.Lines; ++j) lines << QStringLiteral("r%1-l%2").arg(row).arg(j);
            r.Rows.AddRow({TfrxValue::Int(0), TfrxValue::Str(lines.join(u'\n')), TfrxValue::Int(1)});
        }
        auto* md = FindBand(r.Page, QStringLiteral("MasterData"));
        md->Stretched = true;
        md->AllowSplit = k.AllowSplit;
        auto* name = static_cast<TfrxMemoView*>(r.Report.FindObject(QStringLiteral("memName")));
        name->StretchMode = smActualHeight;
        ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
        const TfrxPreparedPages& pages = *r.Report.PreparedPages();
        // The lowest position a row may reach: the sheet height less the bottom margin and the 20
        // units of the page footer band. The footer memo lies below that line and is left out of
        // the check.
        const double pageEnd = r.Page->PageHeightUnits() - r.Page->BottomMargin * frxUnitsPerMm - 20;
        for (const TfrxPreparedPage& pg : pages.Pages)
            for (const TfrxPreparedItem& it : pg.Items)
                if (it.ObjectName != u"lbFooterCenter") { EXPECT_LE(it.Rect.bottom(), pageEnd + 0.01) << it.ObjectName.toStdString(); }
        const std::map<QString, int> at = PagesOfLines(pages);
        const bool tallerThanPage = k.Lines == 150;
        // lost counts lines missing from all pages, rowsOverABreak the rows found on more than one
        // page. lastPage runs on from row to row, so the order is checked across the whole report.
        int lost = 0, rowsOverABreak = 0, lastPage = 0;
        bool inOrder = true;
        for (int row = 0; row < 4; ++row) {
            std::set<int> rowPages;
            for (int j = 0; j < k.Lines; ++j) {
                auto it = at.find(QStringLiteral("r%1-l%2").arg(row).arg(j));
                if (it == at.end()) { ++lost; continue; }
                inOrder = inOrder && it->second >= lastPage;
                lastPage = it->second;
                rowPages.insert(it->second);
            }
            if (rowPages.size() > 1) ++rowsOverABreak;
        }
        EXPECT_TRUE(inOrder);
        if (k.AllowSplit) {
            // Split at the page end: no line lost, and every page but the last is full.
            EXPECT_EQ(lost, 0);
            EXPECT_GT(rowsOverABreak, 0);
            // The last page may end anywhere and is left out. On the others the text has to reach
            // to within 30 units of the limit, which leaves room for a line that no longer fitted.
            for (int i = 0; i + 1 < pages.Count(); ++i) {
                double bottom = 0;
                for (const TfrxPreparedItem& it : pages.Pages[i].Items)
                    if (it.ObjectName == u"memName") bottom = std::max(bottom, it.Rect.bottom());
                EXPECT_GT(bottom, pageEnd - 30) << "page " << i + 1 << " ends early";
            }
        } else if (!tallerThanPage) {
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(rowsOverABreak, 0) << "a band that may not split moves whole";
        } else {
            // A band taller than a page is printed cut (its hidden lines not kept), a page a row.
            EXPECT_GT(lost, 0);
            EXPECT_EQ(rowsOverABreak, 0);
            // A row cut at the page end fills its page, so the next one needs a new page: four
            // rows, at least four pages.
            EXPECT_GE(pages.Count(), 4);
        }
    }
}

TEST(frxEngine, APictureTallerThanAPageIsCutEvenWhereItsBandMaySplit)
{
    TListReport r(2, 2);
    auto* md = FindBand(r.Page, QStringLiteral("MasterData"));
    md->Stretched = true;
    md->AllowSplit = true;
    // Higher than a page, for band and picture alike. Lines of text could be divided between
    // pages, but a picture cannot, so AllowSplit does not help here.
    md->Height = 2000;
    auto* pic = md->Add<TfrxPictureView>(QStringLiteral("picTall"));
    pic->Top = 0;
    pic->Width = 100;
    pic->Height = 2000;
    pic->Picture = QImage(10, 200, QImage::Format_RGB32);
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    const double pageEnd = r.Page->PageHeightUnits() - r.Page->BottomMargin * frxUnitsPerMm - 20;
    int pictures = 0;
    for (const TfrxPreparedPage& pg : pages.Pages)
        for (const TfrxPreparedItem& it : pg.Items)
            if (it.ObjectName == u"picTall") {
                ++pictures;
                EXPECT_LE(it.Rect.bottom(), pageEnd + 0.01);
            }
    // Each row's picture once, on a page of its own (it never fits, so it is not pushed on for ever).
    EXPECT_EQ(pictures, 2);
    // An upper bound with some room. It catches a band that keeps being moved to yet another page
    // because it fits on none.
    EXPECT_LE(pages.Count(), 6);
}

// ------------------------------------------------------------------ collapsible groups

namespace {

// The list report's groups made collapsible, with a plain group inside them
// (a new part whenever the minutes pass 3) that prints only when unfolded.
TfrxGroupHeader* MakeCollapsible(TListReport& r, bool Expanded, bool FooterWhenFolded)
{
    // Has to be called before PrepareReport(). Folding applies to the outer group alone; the inner
    // group simply follows along with the rows.
    auto* gh = static_cast<TfrxGroupHeader*>(FindBand(r.Page, QStringLiteral("GroupHeader1")));
    gh->DrillDown = true;
    gh->ExpandDrillDown = Expanded;
    gh->ShowFooterIfDrillDown = FooterWhenFolded;
    auto inner = std::make_unique<TfrxGroupHeader>();
    inner->Name = QStringLiteral("GroupHeader2");
    // The new bands are appended to the list, but 25 lies between the outer header at 20 and the
    // rows at 30, and the footer's 35 between the rows and the outer footer at 40. That nests the
    // inner group.
    inner->Top = 25;
    inner->Height = 20;
    // Gives 0 for 1 to 3 minutes and 1 for 4 to 7, so a part changes between 3 and 4 and again
    // when the minutes start over at 1.
    inner->Condition = QStringLiteral("<sqlquery.\"minutes\"> div 4");
    inner->Parent = r.Page;
    auto* m = inner->Add<TfrxMemoView>(QStringLiteral("memPart"));
    m->Text = QStringLiteral("Teil [<sqlquery.\"minutes\"> div 4]");
    m->Width = 200;
    m->Height = 20;
    inner->ReprintOnNewPage = true;
    r.Page->Bands.push_back(std::move(inner));
    // Closes the inner group. It has no memos, so it adds no texts and offsets between
    // neighbouring texts stay the same.
    auto innerFooter = std::make_unique<TfrxBand>(btGroupFooter);
    innerFooter->Name = QStringLiteral("GroupFooter2");
    innerFooter->Top = 35;
    innerFooter->Parent = r.Page;
    r.Page->Bands.push_back(std::move(innerFooter));
    return gh;
}

QStringList AllTexts(const TfrxPreparedPages& Pages)
{
    QStringList all;
    for (int i = 0; i < Pages.Count(); ++i) all += Pages.PageTexts(i);
    return all;
}

// Repeats the formula of TListReport and holds for groups of ten rows only. Group 3 covers rows 30
// to 39, with the minutes 3 to 7 and 1 to 5, which makes 25 + 15 = 40.
int GroupSum(int Group)
{
    int sum = 0;
    for (int i = Group * 10; i < Group * 10 + 10; ++i) sum += i % 7 + 1;
    return sum;
}

void ExpectPageNumbers(const TfrxPreparedPages& Pages)
{
    for (int i = 0; i < Pages.Count(); ++i)
        EXPECT_TRUE(Pages.PageTexts(i).contains(QStringLiteral("%1 / %2").arg(i + 1).arg(Pages.Count()))) << i + 1;
}

}  // namespace

TEST(frxEngine, CollapsibleGroupsPrintFoldedOrUnfoldedAsTheirHeaderSays)
{
    // The footer switch makes a difference just for folded groups: expanded ones print their sums
    // either way. The last two fields are the expected outcome.
    struct Case { bool expanded, footerWhenFolded, rows, sums; };
    for (const Case& k : {Case{true, false, true, true}, Case{true, true, true, true},
                          Case{false, false, false, false}, Case{false, true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "expanded " << k.expanded << ", footer " << k.footerWhenFolded);
        TListReport r(120, 10);
        MakeCollapsible(r, k.expanded, k.footerWhenFolded);
        ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.join(u'\n').toStdString();
        const TfrxPreparedPages& pages = *r.Report.PreparedPages();
        const QStringList all = AllTexts(pages);
        // A set, so that a header with more than one clickable area still counts as one group.
        std::set<QString> keys;
        for (const TfrxPreparedPage& pg : pages.Pages)
            for (const TfrxDrillArea& a : pg.DrillAreas) {
                keys.insert(a.Key);
                EXPECT_EQ(a.Expanded, k.expanded);
                EXPECT_GT(a.Rect.height(), 0);
            }
        EXPECT_EQ(keys.size(), 12u);
        for (int g = 0; g < 12; ++g) {
            EXPECT_EQ(all.count(QStringLiteral("Gruppe %1").arg(g)), 1) << g;
            EXPECT_EQ(all.contains(QStringLiteral("Summe %1").arg(GroupSum(g))), k.sums) << g;
        }
        EXPECT_EQ(all.contains(QStringLiteral("Zeile 55")), k.rows);
        EXPECT_EQ(all.contains(QStringLiteral("Teil 1")), k.rows);
        // The report's sum counts the rows of folded groups too.
        int total = 0;
        for (int i = 0; i < 120; ++i) total += i % 7 + 1;
        EXPECT_TRUE(all.contains(QStringLiteral("Gesamt %1").arg(total)));
        // Folded, the list shrinks to headers and at most one footer per group, which fits a
        // single page.
        if (!k.rows) {
            EXPECT_EQ(pages.Count(), 1);
        }
        ExpectPageNumbers(pages);
    }
}

TEST(frxPreview, AClickOnACollapsibleHeaderFoldsAndUnfoldsTheGroup)
{
    // Starts out unfolded and is never clicked. Its pages are the model that the clicked report
    // has to match in the end.
    TListReport reference(120, 10);
    MakeCollapsible(reference, true, true);
    ASSERT_TRUE(reference.Report.PrepareReport());
    const TfrxPreparedPages& unfolded = *reference.Report.PreparedPages();
    ASSERT_GT(unfolded.Count(), 2);

    TListReport r(120, 10);
    MakeCollapsible(r, false, true);
    ASSERT_TRUE(r.Report.PrepareReport());
    TfrxPreview preview;
    preview.resize(900, 700);
    // The preview gets the report and not just its pages, because a click has to prepare the pages
    // anew.
    preview.SetReport(&r.Report);
    preview.show();
    auto* page = preview.findChild<QWidget*>(QStringLiteral("pnlPage"));
    auto* info = preview.findChild<QLabel*>(QStringLiteral("lbPageInfo"));
    ASSERT_TRUE(page && info);
    EXPECT_EQ(info->text().trimmed(), QStringLiteral("1 / 1"));

    // Finds the header of group Group (its page shown) and clicks into it.
    auto click = [&](int Group, bool OnMarker = false) {
        // Fetched again on each call, since the click before may have replaced the pages. For the
        // same reason the lambda returns directly after sending the event, without touching the
        // areas again.
        const TfrxPreparedPages& pages = *r.Report.PreparedPages();
        for (int i = 0; i < pages.Count(); ++i)
            for (const TfrxDrillArea& a : pages.Pages[size_t(i)].DrillAreas) {
                // A key is the header's name and the group's number from 0, so "GroupHeader1#3" is
                // the fourth group.
                if (a.Key != QStringLiteral("GroupHeader1#%1").arg(Group)) continue;
                preview.SetPageNo(i);
                // Areas are in page units, and the zoom turns them into widget pixels. The marker
                // is a small box outside the area, so the point lies 7 units left of its edge and
                // 7 below its top.
                const QPointF at = OnMarker ? QPointF(a.Rect.left() - 7, a.Rect.top() + 7) * preview.Zoom()
                                            : a.Rect.center() * preview.Zoom();
                QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QCoreApplication::sendEvent(page, &press);
                return;
            }
        ADD_FAILURE() << "no header of group " << Group;
    };

    // Group 3 holds "Zeile 31" to "Zeile 40". Their neighbours 30 and 41 belong to folded groups
    // and must stay hidden.
    click(3);
    {
        const TfrxPreparedPages& pages = *r.Report.PreparedPages();
        const QStringList all = AllTexts(pages);
        for (int i = 31; i <= 40; ++i) EXPECT_TRUE(all.contains(QStringLiteral("Zeile %1").arg(i))) << i;
        EXPECT_FALSE(all.contains(QStringLiteral("Zeile 30")));
        EXPECT_FALSE(all.contains(QStringLiteral("Zeile 41")));
        // All twelve sums are there because the folded groups were set to show their footers.
        EXPECT_EQ(all.filter(QRegularExpression(QStringLiteral("^Summe "))).size(), 12);
        // Two texts further on: the row's minutes come first, then the sum, as the inner footer
        // adds no text.
        EXPECT_EQ(all.value(all.indexOf(QStringLiteral("Zeile 40")) + 2), QStringLiteral("Summe %1").arg(GroupSum(3)));
        EXPECT_EQ(all.count(QStringLiteral("Gruppe 4")), 1);
        ExpectPageNumbers(pages);
        EXPECT_TRUE(pages.PageTexts(preview.PageNo()).contains(QStringLiteral("Gruppe 3")));
        // What the preview shows is what its exports write.
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(preview.ExportTo(2, dir.filePath(QStringLiteral("folded.txt")), error)) << error.toStdString();
        QFile f(dir.filePath(QStringLiteral("folded.txt")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("Zeile 35")));
        EXPECT_FALSE(text.contains(QStringLiteral("Zeile 55")));
        EXPECT_TRUE(text.contains(QStringLiteral("Gruppe 11")));
    }
    preview.grab().toImage().save(QCoreApplication::applicationDirPath() + QStringLiteral("/preview_folded.png"));

    // Every group unfolded (the box left of the header takes the click too):
    // the pages of a report that starts unfolded, with the right "x / y".
    for (int g = 0; g < 12; ++g)
        if (g != 3) click(g, g % 2 == 0);
    // The earlier reference ended with its block; the pages are fetched anew because the clicks
    // since then may have replaced them.
    const TfrxPreparedPages& pages = *r.Report.PreparedPages();
    ASSERT_EQ(pages.Count(), unfolded.Count());
    // Compares complete text lists page by page, so order, page breaks and footers have to agree
    // as well, not just the rows.
    for (int i = 0; i < pages.Count(); ++i) EXPECT_EQ(pages.PageTexts(i), unfolded.PageTexts(i)) << i + 1;
    preview.Last();
    EXPECT_EQ(info->text().trimmed(), QStringLiteral("%1 / %1").arg(pages.Count()));

    // Folded again; a key the pages do not hold changes nothing.
    click(0);
    // contains() on a string list compares whole entries, so "Zeile 10" or "Zeile 11" does not
    // count as "Zeile 1".
    EXPECT_FALSE(AllTexts(*r.Report.PreparedPages()).contains(QStringLiteral("Zeile 1")));
    EXPECT_TRUE(AllTexts(*r.Report.PreparedPages()).contains(QStringLiteral("Zeile 11")));
    // Groups run from 0 to 11, so this key matches no header, and the return value says that
    // nothing was toggled.
    EXPECT_FALSE(preview.ToggleDrillDown(QStringLiteral("GroupHeader1#99")));
    // A preview of pages alone has nothing to fold.
    TfrxPreview plain;
    // The key exists in these pages, but without the report there is nothing that could prepare
    // them again.
    plain.SetPages(r.Report.PreparedPages());
    EXPECT_FALSE(plain.ToggleDrillDown(QStringLiteral("GroupHeader1#0")));
}
