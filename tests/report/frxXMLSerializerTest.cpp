// Reading stored report templates and style sheets into the report model.
#include "report/frxXMLSerializer.h"

#include "report/frxClass.h"
#include "report/frxEngine.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// KL_REPORT_TEST_DATA comes from the build and has to be a string literal. The file is not checked
// for, which the tests of missing files make use of.
QString Fixture(const char* Name)
{
    return QDir(QStringLiteral(KL_REPORT_TEST_DATA)).filePath(QLatin1String(Name));
}

// Gives null when no object has the name and also when it is of another type, so one check for
// null in the test covers both.
template <class T>
T* Object(TfrxReport& R, const char* Name)
{
    return dynamic_cast<T*>(R.FindObject(QLatin1String(Name)));
}

// Rows of a query, keeping the parameter values it was opened with.
class TRecordingSource : public TfrxMemoryDataSource {
public:
    using TfrxMemoryDataSource::TfrxMemoryDataSource;
    // The base class is not called: the value is noted as "name=value" in the order of the calls,
    // and the rows stay the same whatever the parameter says.
    void SetParam(const QString& Name, const TfrxValue& Value) override { Params << Name + u'=' + Value.ToString(); }
    QStringList Params;
};

// Each test gets a freshly loaded report and may change it. If loading fails, the ASSERT in SetUp
// keeps the test's body from running.
class TemplateFixture : public testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(frxLoadReportFromFile(Report, Fixture("KL_TIMES.fr3"), error)) << error.toStdString();
    }
    TfrxReport Report;
};

}  // namespace

TEST_F(TemplateFixture, PageVariablesStylesAndDataSets)
{
    EXPECT_EQ(Report.ReportName, QStringLiteral("Zeiten je Kunde"));
    EXPECT_TRUE(Report.DoublePass);
    ASSERT_EQ(Report.Pages.size(), 1u);   // the dialog page is not a report page
    const TfrxReportPage& page = *Report.Pages[0];
    EXPECT_EQ(page.Orientation, poLandscape);
    // Stored as the sheet lies (297 x 210); printed as A4 across.
    EXPECT_DOUBLE_EQ(page.PaperWidth, 210);
    EXPECT_DOUBLE_EQ(page.PaperHeight, 297);
    // The stored width stays 210. PageWidthUnits takes the orientation into account and yields the
    // 297 mm of the long side.
    EXPECT_NEAR(page.PageWidthUnits(), 297 * frxUnitsPerMm, 0.01);
    EXPECT_DOUBLE_EQ(page.LeftMargin, 15);
    EXPECT_DOUBLE_EQ(page.TopMargin, 12.5);
    EXPECT_DOUBLE_EQ(page.BottomMargin, 8);

    // The category " Kelvo" is no variable.
    ASSERT_EQ(Report.Variables.size(), 3u);
    // A variable's value is an expression. The inner quotes belong to it and make it a text;
    // without them client_nr would be read as a name.
    EXPECT_EQ(Report.FindVariable(QStringLiteral("mustfill"))->Value, QStringLiteral("'client_nr'"));
    EXPECT_EQ(Report.FindVariable(QStringLiteral("client_nr"))->Value, QStringLiteral("''"));

    ASSERT_EQ(Report.Styles.size(), 1u);
    const TfrxStyle& title = Report.Styles[0];
    EXPECT_EQ(title.Color, 0xC0C0C0u);
    EXPECT_TRUE(title.HasFont);
    // A pixel is 0.75 points at 96 pixels per inch, so 21 × 0.75 = 15.75.
    EXPECT_DOUBLE_EQ(title.Font.Size, 15.75);   // 21 pixels
    EXPECT_EQ(title.Font.Color, 0x800000u);
    EXPECT_FALSE(title.HasFrame);

    // The database object is not a data set; the program's own data set is not in the file.
    ASSERT_EQ(Report.DataSets.size(), 2u);
    // Data sets are found by the alias that expressions use, here sqlquery, while the object's own
    // name is ADOQuery1. The master link further down uses the object's name.
    auto* q = dynamic_cast<TfrxADOQuery*>(Report.FindDataSet(QStringLiteral("sqlquery")));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Name, QStringLiteral("ADOQuery1"));
    EXPECT_EQ(q->SQL, QStringLiteral("select c.name, t.minutes\nfrom times t join clients c on c.client_nr = t.client_nr\n"
                                     "where t.client_nr = :client_nr order by c.name"));
    ASSERT_EQ(q->Params.size(), 1u);
    EXPECT_EQ(q->Params[0].Name, QStringLiteral("client_nr"));
    // Parameters are expressions too: this one reads a report variable, that of the details query
    // a field of the master's current row.
    EXPECT_EQ(q->Params[0].Expression, QStringLiteral("<client_nr>"));
    auto* d = dynamic_cast<TfrxADOQuery*>(Report.FindDataSet(QStringLiteral("details")));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->MasterName, QStringLiteral("ADOQuery1"));
    EXPECT_EQ(d->Params[0].Expression, QStringLiteral("<sqlquery.\"name\">"));
    EXPECT_EQ(Report.MainDataSet, q);
}

TEST_F(TemplateFixture, BandsAreLinkedAndUnknownKindsSkipped)
{
    TfrxReportPage* page = Report.Pages[0].get();
    QStringList names;
    // Bands keep the order in which the file lists them, so the whole list is compared and not
    // just its members.
    for (auto& b : page->Bands) names << b->Name;
    // TfrxHeader is not a band of the model.
    EXPECT_EQ(names, QStringList({"ReportTitle1", "Child1", "PageHeader1", "GroupHeader1", "MasterData1", "DetailData1",
                                  "GroupFooter1", "ReportSummary1", "PageFooter1"}));
    TfrxBand* title = FindBand(page, QStringLiteral("ReportTitle1"));
    EXPECT_EQ(title->Type, btReportTitle);
    // The file links bands by name. After loading the link is a pointer, and it has to lead to the
    // very band on the page, not to a copy.
    EXPECT_EQ(title->Child, FindBand(page, QStringLiteral("Child1")));
    EXPECT_EQ(title->Child->Type, btChild);
    EXPECT_NEAR(title->Top, 18.89765, 1e-9);
    EXPECT_NEAR(title->Height, 45.35436, 1e-9);
    EXPECT_EQ(title->Objects.size(), 2u);   // the chart is skipped

    auto* group = dynamic_cast<TfrxGroupHeader*>(FindBand(page, QStringLiteral("GroupHeader1")));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Condition, QStringLiteral("sqlquery.\"name\""));
    EXPECT_TRUE(group->ReprintOnNewPage);
    EXPECT_TRUE(group->KeepChild);

    auto* master = dynamic_cast<TfrxDataBand*>(FindBand(page, QStringLiteral("MasterData1")));
    auto* detail = dynamic_cast<TfrxDataBand*>(FindBand(page, QStringLiteral("DetailData1")));
    ASSERT_TRUE(master && detail);
    EXPECT_EQ(master->DataSet, Report.FindDataSet(QStringLiteral("sqlquery")));
    EXPECT_TRUE(master->Stretched);
    EXPECT_TRUE(master->AllowSplit);
    EXPECT_EQ(master->OnBeforePrint, QStringLiteral("MasterData1OnBeforePrint"));
    EXPECT_EQ(detail->DataSet, Report.FindDataSet(QStringLiteral("details")));
    // The detail band has to be tied to its master band, apart from the link between the two
    // queries checked in the first test.
    EXPECT_EQ(detail->Master, master);
}

TEST_F(TemplateFixture, ObjectAttributes)
{
    auto* titleMemo = Object<TfrxMemoView>(Report, "mTitle");
    ASSERT_NE(titleMemo, nullptr);
    EXPECT_EQ(titleMemo->Text, QStringLiteral("[reporttitle]\nzweite Zeile"));
    EXPECT_EQ(titleMemo->Style, QStringLiteral("Title"));
    EXPECT_EQ(titleMemo->HAlign, haCenter);
    EXPECT_EQ(titleMemo->VAlign, vaCenter);
    EXPECT_EQ(titleMemo->StretchMode, smActualHeight);
    EXPECT_TRUE(titleMemo->ParentFont);
    // The memo has ParentFont set and so shows the font of its band: 13 × 0.75 = 9.75 points.
    // mGroup below has a font of its own.
    EXPECT_DOUBLE_EQ(titleMemo->Font.Size, 9.75);   // the band's 13 pixels

    auto* group = Object<TfrxMemoView>(Report, "mGroup");
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->ParentFont);
    EXPECT_EQ(group->Font.Name, QStringLiteral("Times New Roman"));
    EXPECT_DOUBLE_EQ(group->Font.Size, 12);
    EXPECT_EQ(group->Font.Style, 3u);
    EXPECT_EQ(group->Frame.Typ, unsigned(ftTop | ftBottom));
    EXPECT_DOUBLE_EQ(group->Frame.Width, 2);
    EXPECT_DOUBLE_EQ(group->Left, 0);
    EXPECT_NEAR(group->Height, 18.89765, 1e-9);

    auto* minutes = Object<TfrxMemoView>(Report, "mMinutes");
    ASSERT_NE(minutes, nullptr);
    // The format decides how the number is printed: in PrintsThroughTheEngine, 30 comes out as
    // "30,00".
    EXPECT_EQ(minutes->DisplayFormat.FormatStr, QStringLiteral("%2.2n"));
    EXPECT_EQ(minutes->DisplayFormat.Kind, fkNumeric);
    EXPECT_TRUE(minutes->HideZeros);
    EXPECT_TRUE(minutes->SuppressRepeated);
    EXPECT_EQ(minutes->Frame.Typ, 15u);
    EXPECT_EQ(minutes->Color, 0xFFFFFFu);
    EXPECT_EQ(minutes->HAlign, haRight);
    EXPECT_EQ(minutes->DataSetName, QStringLiteral("sqlquery"));
    EXPECT_EQ(minutes->DataField, QStringLiteral("minutes"));
    // The highlight has a condition, a font and a colour of its own, kept apart from those of the
    // memo, which stay in force while the condition is false.
    EXPECT_EQ(minutes->Highlight.Condition, QStringLiteral("<sqlquery.\"minutes\"> > 100"));
    EXPECT_EQ(minutes->Highlight.Font.Color, 0x0000FFu);
    EXPECT_EQ(minutes->Highlight.Font.Style, 1u);
    EXPECT_EQ(minutes->Highlight.Color, 0x00FFFFu);

    auto* line = Object<TfrxLineView>(Report, "Line1");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Align, baWidth);
    EXPECT_EQ(line->Frame.Style, fsDot);
    EXPECT_EQ(line->Frame.Color, 0x808080u);
    EXPECT_EQ(line->Frame.Typ, unsigned(ftTop));   // a horizontal line draws its top edge

    auto* shape = Object<TfrxShapeView>(Report, "Shape1");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->Shape, skRoundRectangle);
    EXPECT_DOUBLE_EQ(shape->Curve, 3);
    EXPECT_EQ(shape->Color, 0xE0FFFFu);

    auto* logo = Object<TfrxPictureView>(Report, "Logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->FileLink, QStringLiteral("logo.png"));
    EXPECT_FALSE(logo->KeepAspectRatio);

    auto* rich = Object<TfrxRichView>(Report, "Rich1");
    ASSERT_NE(rich, nullptr);
    EXPECT_EQ(rich->RichText, QStringLiteral("{\\rtf1 Detail}"));
    EXPECT_DOUBLE_EQ(rich->GapX, 3);
}

// The template prints: its query gets the variable as parameter, the detail
// query the master row, the script's event a registered handler; no script runs.
TEST_F(TemplateFixture, PrintsThroughTheEngine)
{
    // Lets the test look into the sources after the report has taken ownership of them. The
    // pointers are good as long as the report keeps the sources.
    std::map<QString, TRecordingSource*> sources;
    Report.QueryFactory = [&](TfrxADOQuery& Q) -> std::unique_ptr<TfrxDataSource> {
        std::unique_ptr<TRecordingSource> s;
        if (Q.Alias() == u"sqlquery") {
            s = std::make_unique<TRecordingSource>(QStringList{"name", "minutes"});
            s->AddRow({TfrxValue::Str("Alpha"), TfrxValue::Int(30)});
            s->AddRow({TfrxValue::Str("Alpha"), TfrxValue::Int(0)});
            s->AddRow({TfrxValue::Str("Beta"), TfrxValue::Int(45)});
        } else {
            // The details query gets no rows. It is still opened for each master row, which is
            // what the recorded parameters show.
            s = std::make_unique<TRecordingSource>(QStringList{"note"});
        }
        // Has to come before the return, which moves the source out of s and leaves it empty.
        sources[Q.Alias()] = s.get();
        return s;
    };
    // The value is an expression, so the text needs its own quotes. They are gone in the recorded
    // parameter, client_nr={C1}.
    Report.SetVariable(QStringLiteral("client_nr"), QStringLiteral("'{C1}'"));
    int handled = 0;
    // Has to be registered before PrepareReport; the next test shows that an event without a
    // handler makes it fail.
    Report.RegisterHandler(QStringLiteral("MasterData1OnBeforePrint"), [&](TfrxReport&, TfrxComponent&) { ++handled; });
    Report.DoublePass = false;   // one pass: each row is read once
    ASSERT_TRUE(Report.PrepareReport()) << Report.Errors.join(u'\n').toStdString();
    // Three master rows in a single pass give three calls. The template itself asks for two
    // passes, which is why DoublePass is switched off above.
    EXPECT_EQ(handled, 3);
    EXPECT_EQ(sources["sqlquery"]->Params, QStringList{"client_nr={C1}"});
    // One entry per master row, in row order. Alpha appears twice because the query is opened
    // again even when the value has not changed.
    EXPECT_EQ(sources["details"]->Params, QStringList({"name=Alpha", "name=Alpha", "name=Beta"}));
    ASSERT_EQ(Report.PreparedPages()->Count(), 1);
    const QStringList texts = Report.PreparedPages()->PageTexts(0);
    for (const char* t : {"Zeiten\nzweite Zeile", "Kunde: Alpha", "30,00", "30", "Kunde: Beta", "45,00", "45", "1 / 1"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t << "\n" << texts.join(u'|').toStdString();
    // filter finds every text that contains the words, so this counts the group headers: the two
    // Alpha rows belong to one group and must not start a second.
    EXPECT_EQ(texts.filter(QStringLiteral("Kunde: Alpha")).size(), 1);
}

TEST_F(TemplateFixture, AnUnregisteredEventIsReportedByItsBand)
{
    // One factory serves both queries, so its source has the columns of both. The row is needed
    // for the master band to print and its event to be reached.
    Report.QueryFactory = [](TfrxADOQuery&) -> std::unique_ptr<TfrxDataSource> {
        auto s = std::make_unique<TfrxMemoryDataSource>(QStringList{"name", "minutes", "note"});
        s->AddRow({TfrxValue::Str("Alpha"), TfrxValue::Int(1), TfrxValue::Str("x")});
        return s;
    };
    EXPECT_FALSE(Report.PrepareReport());
    EXPECT_TRUE(Report.Errors.join(u'\n').contains(QStringLiteral("MasterData1"))) << Report.Errors.join(u'\n').toStdString();
}

TEST_F(TemplateFixture, StyleSheetReplacesAndAddsStyles)
{
    QString error;
    ASSERT_TRUE(frxLoadStyleSheet(Report, Fixture("klbase.fs3"), error)) << error.toStdString();
    // The template brings one style, Title. The sheet has Title and Data, so one is replaced and
    // one added, not three kept.
    ASSERT_EQ(Report.Styles.size(), 2u);
    const TfrxStyle* title = Report.FindStyle(QStringLiteral("Title"));
    // Was 0xC0C0C0 with 15.75 points in the template. The sheet's version replaces the style as a
    // whole, including the frame it did not have before.
    EXPECT_EQ(title->Color, 0xFFFFFFu);
    EXPECT_DOUBLE_EQ(title->Font.Size, 18);
    EXPECT_EQ(title->Font.Style, 0u);
    EXPECT_TRUE(title->HasFrame);
    EXPECT_EQ(title->Frame.Typ, unsigned(ftBottom));
    const TfrxStyle* data = Report.FindStyle(QStringLiteral("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Font.Name, QStringLiteral("Courier New"));
    // A sheet that cannot be opened has to name its file in the error, which is otherwise hard to
    // place among several.
    EXPECT_FALSE(frxLoadStyleSheet(Report, Fixture("missing.fs3"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.fs3")));
}

TEST(frxXMLSerializer, UnreadableFilesFailAndLeaveTheReportEmpty)
{
    // Three ways to fail: no content at all, XML that stops in the middle, and well-formed XML
    // with the wrong root. The second part is a word the message has to contain.
    struct Case { const char* xml; const char* error; };
    for (const Case& c : {Case{"", "leer"}, Case{"<TfrxReport><TfrxReportPage Name=\"P\">", "Zeile"},
                          Case{"<?xml version=\"1.0\"?><stylesheet/>", "stylesheet"}}) {
        TfrxReport r;
        // The page and the variable are put in beforehand, so that the checks for emptiness prove
        // something. In the second case the page begun before the break must be gone as well.
        r.AddPage(QStringLiteral("alt"));
        r.SetVariable(QStringLiteral("v"), QStringLiteral("1"));
        QString error;
        EXPECT_FALSE(frxLoadReportFromXML(r, QByteArray(c.xml), error)) << c.xml;
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_TRUE(r.Pages.empty());
        EXPECT_TRUE(r.Variables.empty());
    }
    TfrxReport r;
    QString error;
    EXPECT_FALSE(frxLoadReportFromFile(r, Fixture("missing.fr3"), error));
    EXPECT_TRUE(error.contains(QStringLiteral("missing.fr3")));
}

TEST(frxXMLSerializer, ValueNotations)
{
    // Colours by name, number, hex and system index; sets as numbers or lists; unknown values keep the default.
    const QByteArray xml = R"(<TfrxReport><TfrxReportPage Name="P"><TfrxMasterData Name="M" Top="10" Height="20">
        <TfrxMemoView Name="a" Color="clBtnFace" Frame.Typ="[ftLeft, ftRight]" Font.Style="6" HAlign="haNowhere" Font.Size="11"/>
        <TfrxMemoView Name="b" Color="-16777211" Frame.Typ="0" Font.Color="$000000FF" Memo.UTF8W="alt&#13;neu"/>
        <TfrxMemoView Name="c" Color="536870911" Frame.Color="clNone" Font.Color="blau" Width="x"/>
        </TfrxMasterData></TfrxReportPage></TfrxReport>)";
    TfrxReport r;
    QString error;
    ASSERT_TRUE(frxLoadReportFromXML(r, xml, error)) << error.toStdString();
    auto* a = Object<TfrxMemoView>(r, "a");
    auto* b = Object<TfrxMemoView>(r, "b");
    auto* c = Object<TfrxMemoView>(r, "c");
    ASSERT_TRUE(a && b && c);
    // A colour name is turned into a fixed value, so the result does not depend on the colours of
    // the machine that runs the test.
    EXPECT_EQ(a->Color, 0xF0F0F0u);
    EXPECT_EQ(a->Frame.Typ, unsigned(ftLeft | ftRight));
    EXPECT_EQ(a->Font.Style, 6u);
    // The file says haNowhere. An unknown name is no error; the property keeps its default.
    EXPECT_EQ(a->HAlign, haLeft);
    // Font.Size is taken as points and not converted, unlike the pixel heights in the template
    // file.
    EXPECT_DOUBLE_EQ(a->Font.Size, 11);
    // As 32 bits, -16777211 is 0xFF000005: the top byte marks a system colour and 5 is its index,
    // the window background, which is white here.
    EXPECT_EQ(b->Color, 0xFFFFFFu);
    EXPECT_EQ(b->Frame.Typ, 0u);
    EXPECT_EQ(b->Font.Color, 0x0000FFu);
    // The stored carriage return becomes a line feed, so the rest of the report has one kind of
    // line break to deal with.
    EXPECT_EQ(b->Text, QStringLiteral("alt\nneu"));
    // 536870911 is 0x1FFFFFFF, the number behind the name clNone. Number and name have to give the
    // same value, as the frame colour in the next line shows.
    EXPECT_EQ(c->Color, frxclNone);
    EXPECT_EQ(c->Frame.Color, frxclNone);
    EXPECT_EQ(c->Font.Color, frxclBlack);
    // "x" is no number, so the width stays at 0 and the file still loads, just as the unknown
    // colour "blau" leaves the font black.
    EXPECT_DOUBLE_EQ(c->Width, 0);
}

TEST(frxXMLSerializer, CollapsibleGroupsStartFoldedUnlessTheFileSaysOtherwise)
{
    // A template stores only what differs from the defaults: folded, no footer when folded.
    const QByteArray xml = R"(<TfrxReport><TfrxReportPage Name="P">
        <TfrxGroupHeader Name="G1" Top="10" Height="20" Condition="1" DrillDown="True"/>
        <TfrxGroupHeader Name="G2" Top="20" Height="20" Condition="1" DrillDown="True" ExpandDrillDown="True" ShowFooterIfDrillDown="True"/>
        <TfrxGroupHeader Name="G3" Top="30" Height="20" Condition="1"/>
        </TfrxReportPage></TfrxReport>)";
    TfrxReport r;
    QString error;
    ASSERT_TRUE(frxLoadReportFromXML(r, xml, error)) << error.toStdString();
    struct Case { const char* name; bool drill, expand, footer; };
    // G1 stores DrillDown alone, so the other two have to come out false. G2 stores all three and
    // G3 none, which shows that a value is neither assumed nor carried over from the group before.
    for (const Case& k : {Case{"G1", true, false, false}, Case{"G2", true, true, true}, Case{"G3", false, false, false}}) {
        auto* g = dynamic_cast<TfrxGroupHeader*>(FindBand(r.Pages[0].get(), QLatin1String(k.name)));
        ASSERT_NE(g, nullptr) << k.name;
        EXPECT_EQ(g->DrillDown, k.drill) << k.name;
        EXPECT_EQ(g->ExpandDrillDown, k.expand) << k.name;
        EXPECT_EQ(g->ShowFooterIfDrillDown, k.footer) << k.name;
    }
}

// A data set stored with field aliases: memos and data fields reach a field by
// its alias, and neither by the name of an aliased field nor a field without a line.
TEST(frxXMLSerializer, FieldAliasesNameTheFieldsExpressionsReach)
{
    // %1 takes the memo's text, which the cases give already escaped. The line breaks between the
    // aliases are written as character references, since a plain line break in an attribute would
    // be read as a blank.
    const QString xml = QStringLiteral(R"(<TfrxReport>
        <TfrxDataPage Name="Data"><TfrxDBDataset Name="dsTimes" UserName="sqlquery"
            FieldAliases.Text="name=Kunde&#13;&#10;minutes=Minuten&#13;&#10;"/></TfrxDataPage>
        <TfrxReportPage Name="P"><TfrxMasterData Name="M" Top="10" Height="20" DataSet="dsTimes" DataSetName="sqlquery">
        <TfrxMemoView Name="a" Width="200" Height="20" Text="%1"/>
        <TfrxMemoView Name="b" Left="200" Width="100" Height="20" DataSet="dsTimes" DataSetName="sqlquery" DataField="Minuten"/>
        </TfrxMasterData></TfrxReportPage></TfrxReport>)");
    // Three columns, but aliases for two: note has no line in the file and serves as the field
    // that must stay out of reach. The source is shared by the reports of all cases and outlives
    // them.
    TfrxMemoryDataSource rows({QStringLiteral("name"), QStringLiteral("minutes"), QStringLiteral("note")});
    rows.AddRow({TfrxValue::Str("Alpha"), TfrxValue::Int(30), TfrxValue::Str("x")});
    struct Case { const char* text; const char* printed; };
    // The alias Kunde works; name, the field behind it, and note, which has no alias, do not. A
    // null as the second part stands for a refusal.
    for (const Case& c : {Case{"Kunde [sqlquery.&#34;Kunde&#34;]", "Kunde Alpha"}, Case{"[sqlquery.&#34;name&#34;]", nullptr},
                          Case{"[&lt;sqlquery.&#34;note&#34;&gt;]", nullptr}}) {
        TfrxReport r;
        QString error;
        ASSERT_TRUE(frxLoadReportFromXML(r, xml.arg(QLatin1String(c.text)).toUtf8(), error)) << error.toStdString();
        auto* ds = dynamic_cast<TfrxDBDataset*>(r.FindDataSet(QStringLiteral("sqlquery")));
        ASSERT_NE(ds, nullptr);
        // The stored text ends with a line break, which must not add an empty third entry.
        EXPECT_EQ(ds->FieldAliases, QStringList({"name=Kunde", "minutes=Minuten"}));
        EXPECT_EQ(ds->GetFieldList(), QStringList({"Kunde", "Minuten"}));
        EXPECT_EQ(ds->Report, &r);
        // The file describes the data set but holds no rows, so the program has to attach them
        // after loading and before PrepareReport.
        ds->DataSource = &rows;
        if (c.printed) {
            ASSERT_TRUE(r.PrepareReport()) << r.Errors.join(u'\n').toStdString();
            const QStringList texts = r.PreparedPages()->PageTexts(0);
            // One row gives two texts: the memo with the expression, and "30" from the memo that
            // reaches the field through DataField, which also takes the alias.
            EXPECT_EQ(texts, QStringList({QString::fromUtf8(c.printed), QStringLiteral("30")})) << texts.join(u'|').toStdString();
        } else {
            EXPECT_FALSE(r.PrepareReport()) << c.text;
            EXPECT_TRUE(r.Errors.join(u'\n').contains(QStringLiteral("unbekanntes Feld"))) << r.Errors.join(u'\n').toStdString();
        }
    }
}
