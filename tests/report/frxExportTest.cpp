/*
 * Runs one small grouped report through the exporters and checks what ends up in the files. The
 * fixture's four data rows become one prepared page of ten rows, and the expected texts, cell
 * addresses and paragraph counts below follow from that layout, so a change to the fixture reaches
 * into many tests. Files go to temporary directories and are read back in two ways: with the
 * helpers here, which unzip packages and walk XML, and with outside programs run as child
 * processes. A test whose outside tool is not installed ends as skipped. Further tests drive the
 * preview's export menu and the file name it proposes.
 */
#include "report/frxClass.h"
#include "report/frxEngine.h"
#include "report/frxExportHTML.h"
#include "report/frxExportMatrix.h"
#include "report/frxExportODF.h"
#include "report/frxExportPDF.h"
#include "report/frxExportText.h"
#include "report/frxExportXLSX.h"
#include "report/frxExportXML.h"
#include "report/frxPreview.h"

#include <QAction>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <functional>
#include <zip.h>

using namespace kl;

namespace {

// Title, column header, rows of a text with markup characters and umlauts and
// a number shown with two decimals, a group footer with the group's sum.
struct TSmallReport {
    TfrxReport Report;
    TfrxMemoryDataSource Rows{{QStringLiteral("grp"), QStringLiteral("name"), QStringLiteral("hours")}};
    TfrxReportPage* Page = nullptr;

    // The literal "&amp;" inside the text must come back from a reader as these five characters. A
    // writer that escapes too little would turn it into a bare "&", one that escapes twice would
    // lengthen it. The text has 36 characters for one-digit numbers, which the column check of the
    // text export relies on.
    static QString Name(int i) { return QStringLiteral("Müller <b>&amp; \"Söhne\"</b> & 'Co' %1").arg(i); }

    // Builds the data first, then the bands from top to bottom. The data set has to be added under
    // its name before the data band looks it up, and the band name "MasterData" must match the one
    // used in the SUM expression.
    TSmallReport()
    {
        Report.ReportName = QStringLiteral("Stunden & <Liste>");
        // Integer division puts rows 1 and 2 into group 0 and rows 3 and 4 into group 1. The hours
        // are 1.25, 2.5, 3.75 and 5, so the group sums are 3.75 and 8.75. All are multiples of a
        // quarter and exact in binary, which lets the tests compare them as doubles.
        for (int i = 1; i <= 4; ++i)
            Rows.AddRow({TfrxValue::Int((i - 1) / 2), TfrxValue::Str(Name(i)), TfrxValue::Float(i * 1.25)});
        // The report gets the address of Rows, so the fixture has to stay where it is while the
        // report is prepared.
        Report.AddDataSet(QStringLiteral("sqlquery"), &Rows);
        Page = Report.AddPage(QStringLiteral("Page1"));
        // Creates a band, hands it over to the page and returns a plain pointer to it. The page's
        // list holds smart pointers, so the returned pointer stays good when later bands make the
        // list grow.
        auto band = [&](TfrxBandType t, const QString& name, double top) -> TfrxBand* {
            std::unique_ptr<TfrxBand> b;
            // The class has to fit the type: the static_casts further down rely on a group header
            // being a TfrxGroupHeader and on master data being a TfrxDataBand.
            if (t == btGroupHeader) b = std::make_unique<TfrxGroupHeader>();
            else if (t == btMasterData) b = std::make_unique<TfrxDataBand>(t);
            else b = std::make_unique<TfrxBand>(t);
            b->Name = name;
            b->Top = top;
            b->Height = 20;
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
        // Left and width of the memos give the column edges 0, 300 and 400. The title is 400 wide
        // and thus covers both columns, while the other memos end at an edge of their own column.
        memo(band(btReportTitle, QStringLiteral("klreport"), 0), QStringLiteral("memTitle"), QStringLiteral("Stundenliste"), 0, 400)
            ->Font.Style = 1;
        auto* head = band(btColumnHeader, QStringLiteral("ColumnHeader1"), 10);
        memo(head, QStringLiteral("hName"), QStringLiteral("Name"), 0, 300);
        memo(head, QStringLiteral("hHours"), QStringLiteral("Stunden"), 300, 100);
        auto* gh = static_cast<TfrxGroupHeader*>(band(btGroupHeader, QStringLiteral("GroupHeader1"), 20));
        gh->Condition = QStringLiteral("<sqlquery.\"grp\">");
        // Plain text mixed with an expression: the result "Gruppe 0" has to stay a text in the
        // exports, although the value inside it is a number.
        memo(gh, QStringLiteral("memGroup"), QStringLiteral("Gruppe [<sqlquery.\"grp\">]"), 0, 300);
        auto* md = static_cast<TfrxDataBand*>(band(btMasterData, QStringLiteral("MasterData"), 30));
        md->DataSet = Report.FindDataSet(QStringLiteral("sqlquery"));
        memo(md, QStringLiteral("memName"), QStringLiteral("[<sqlquery.\"name\">]"), 0, 300);
        auto* hours = memo(md, QStringLiteral("memHours"), QStringLiteral("[<sqlquery.\"hours\">]"), 300, 100);
        // Set before the sum memo copies it, so that the hours and their sums are shown alike with
        // two decimals.
        hours->DisplayFormat = {QStringLiteral("#,##0.00"), fkNumeric};
        hours->HAlign = haRight;
        auto* gf = band(btGroupFooter, QStringLiteral("GroupFooter1"), 40);
        memo(gf, QStringLiteral("memSumText"), QStringLiteral("Summe"), 0, 300);
        auto* sum = memo(gf, QStringLiteral("memSum"), QStringLiteral("[SUM(<sqlquery.\"hours\">,MasterData)]"), 300, 100);
        sum->DisplayFormat = hours->DisplayFormat;
        sum->HAlign = haRight;
    }
};

// Prepares the report and returns its pages. The reference leads into R, which must therefore
// outlive it. Exporting a whole report needs this call first; without it the exporters refuse.
const TfrxPreparedPages& Prepared(TSmallReport& R)
{
    // EXPECT and not ASSERT, as the fatal form can only be used in functions that return void.
    EXPECT_TRUE(R.Report.PrepareReport()) << R.Report.Errors.join(u'\n').toStdString();
    return *R.Report.PreparedPages();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// alike; the checks for a given content or start fail on both.
QByteArray ReadFile(const QString& Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of a zip archive by name; Order gets the names as stored.
std::map<QString, QByteArray> Unzip(const QString& FileName, QStringList* Order = nullptr, bool* FirstStored = nullptr)
{
    // The map sorts the parts by name and so loses their place in the archive. A check on which
    // entry comes first needs Order.
    std::map<QString, QByteArray> parts;
    int err = 0;
    // ZIP_CHECKCONS makes libzip test the archive for consistency and refuse a damaged one. The
    // result is then an empty map, and the caller's lookups find no content.
    zip_t* z = zip_open(QFile::encodeName(FileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!z) return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // Written for the first entry alone. If the archive cannot be opened or is empty, the
        // caller's starting value stays, so it should start as false.
        if (i == 0 && FirstStored) *FirstStored = st.comp_method == ZIP_CM_STORE;
        // st.size is the size after unpacking, which is what zip_fread delivers.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        if (Order) *Order << QString::fromUtf8(st.name);
        parts[QString::fromUtf8(st.name)] = data;
    }
    zip_close(z);
    return parts;
}

// Reads a whole XML document; every element goes to OnElement, the texts are
// gathered per element of the name TextElement (empty: all texts).
struct TXmlRead {
    bool Ok = false;
    QString Error;
    QStringList Texts;
};

// Walks the document token by token and counts the depth of open elements, so that a text element
// is closed by its own end tag and not by that of a child. An empty TextElement matches no
// element: Texts then stays empty and only Ok and Error carry a result.
TXmlRead ReadXml(const QByteArray& Data, const QString& TextElement,
                 const std::function<void(QXmlStreamReader&)>& OnElement = {})
{
    TXmlRead r;
    QXmlStreamReader x(Data);
    QString current;
    // textDepth is the depth of the text element being gathered, or -1 outside of one. With
    // <td><i>x</i></td>, td sets it to 1, the end of i comes at depth 2 and is passed over, and
    // the end of td at depth 1 stores "x".
    int depth = 0, textDepth = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            ++depth;
            if (OnElement) OnElement(x);
            // The test for textDepth < 0 keeps an inner element of the same name from starting
            // over; its text goes to the outer one.
            if (x.name() == TextElement && textDepth < 0) { textDepth = depth; current.clear(); }
            if (x.name() == QLatin1String("br") || x.name() == QLatin1String("line-break")) current += u'\n';
        } else if (x.isEndElement()) {
            // Compared before depth is lowered, since the end tag belongs to the same depth as its
            // start tag. An element without text adds an empty string.
            if (depth == textDepth) { r.Texts << current; textDepth = -1; }
            --depth;
        } else if (x.isCharacters() && textDepth >= 0) {
            current += x.text();
        }
    }
    // atEnd() is also true after a parse error, so leaving the loop says nothing by itself;
    // hasError() tells a complete document from a broken one.
    r.Ok = !x.hasError();
    r.Error = x.errorString();
    return r;
}

}  // namespace

TEST(frxExportMatrix, RowsByTopColumnsByLeftAndNumbersOfSingleValues)
{
    TSmallReport r;
    const TfrxExportMatrix m(Prepared(r));
    ASSERT_EQ(m.Pages.size(), 1u);
    ASSERT_EQ(m.ColumnCount(), 2);
    const auto& rows = m.Pages[0].Rows;
    // Each row becomes one string of "column:text" cells joined by "|", so that a single
    // comparison covers the order of rows, the columns and the shown texts.
    QStringList shown;
    for (const TfrxExportRow& row : rows) {
        QStringList cells;
        for (const TfrxExportCell& c : row.Cells) cells << QStringLiteral("%1:%2").arg(c.Col).arg(c.Text);
        shown << cells.join(u'|');
    }
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("0:Stundenliste"), QStringLiteral("0:Name|1:Stunden"), QStringLiteral("0:Gruppe 0"),
                         "0:" + TSmallReport::Name(1) + "|1:1,25", "0:" + TSmallReport::Name(2) + "|1:2,50",
                         QStringLiteral("0:Summe|1:3,75"), QStringLiteral("0:Gruppe 1"),
                         "0:" + TSmallReport::Name(3) + "|1:3,75", "0:" + TSmallReport::Name(4) + "|1:5,00",
                         QStringLiteral("0:Summe|1:8,75")}));
    // The title spans both columns; the number cells keep their values.
    EXPECT_EQ(rows[0].Cells[0].ColSpan, 2);
    // The header "Name" reaches from 0 to 300, the first column alone.
    EXPECT_EQ(rows[1].Cells[0].ColSpan, 1);
    // Row 9 is the last of the ten, the footer of group 1: 3.75 + 5 = 8.75. Its text has a decimal
    // comma, while Number holds the plain value.
    const TfrxExportCell& sum = rows[9].Cells[1];
    EXPECT_TRUE(sum.IsNumber);
    EXPECT_DOUBLE_EQ(sum.Number, 8.75);
    EXPECT_EQ(sum.Decimals, 2);
    EXPECT_FALSE(rows[2].Cells[0].IsNumber) << "text with an expression is text";
    EXPECT_FALSE(rows[1].Cells[1].IsNumber);
}

TEST(frxExportText, RowsInOrderAtTheirColumnsAndPageBreaks)
{
    TSmallReport r;
    const TfrxPreparedPages& pages = Prepared(r);
    QTemporaryDir dir;
    TfrxSimpleTextExport e;
    e.FileName = dir.filePath(QStringLiteral("liste.txt"));
    ASSERT_TRUE(e.Export(r.Report)) << e.ErrorText.toStdString();
    // Empty lines are dropped, so the count covers rows with text: title, column header, two group
    // headers, four data rows and two footers make ten.
    const QStringList lines = QString::fromUtf8(ReadFile(e.FileName)).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("Stundenliste"));
    // The second column begins at character 38. The name takes 36 of these, which leaves two
    // blanks before the number.
    EXPECT_EQ(lines[3], TSmallReport::Name(1) + QString(int(38 - TSmallReport::Name(1).size()), u' ') + QStringLiteral("1,25"));
    EXPECT_TRUE(lines[9].startsWith(QStringLiteral("Summe "))) << lines[9].toStdString();
    EXPECT_TRUE(lines[9].endsWith(QStringLiteral(" 8,75")));
    // Both memos start at 300, one aligned left and one right, and still begin at the same
    // character: the alignment must not move the text within its column.
    EXPECT_EQ(lines[1].indexOf(QStringLiteral("Stunden")), lines[3].indexOf(QStringLiteral("1,25")));

    // Two pages: a form feed between them; a memo of two lines keeps its column.
    TfrxPreparedPages two = pages;
    // The same page a second time, changed only in the copy. Items[0] is the title, the first
    // thing on the page.
    two.Pages.push_back(pages.Pages.front());
    two.Pages.back().Items[0].Text = QStringLiteral("erste\nzweite");
    // 80 units to the right come out as ten characters, the ten blanks expected before each of the
    // two lines.
    two.Pages.back().Items[0].Rect.translate(80, 0);
    const QString text = frxPagesToText(two);
    ASSERT_EQ(text.count(u'\f'), 1);
    EXPECT_TRUE(text.section(u'\f', 1).startsWith(QStringLiteral("          erste\n          zweite\n")))
        << text.section(u'\f', 1).left(40).toStdString();
}

TEST(frxExportHTMLAndXML, ParseAndHoldTheTextsEscapedAndTheNumbers)
{
    TSmallReport r;
    // One preparation serves both exporters, which read the prepared pages from the report.
    Prepared(r);
    QTemporaryDir dir;
    struct Case {
        const char* file;
        std::function<bool(const QString&, QString&)> run;
        const char* textElement;
    };
    const Case cases[] = {
        {"liste.html",
         [&](const QString& f, QString& error) { TfrxHTMLExport e; e.FileName = f; bool ok = e.Export(r.Report); error = e.ErrorText; return ok; },
         "td"},
        {"liste.xml",
         [&](const QString& f, QString& error) { TfrxXMLExport e; e.FileName = f; bool ok = e.Export(r.Report); error = e.ErrorText; return ok; },
         "Data"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const QString file = dir.filePath(QLatin1String(k.file));
        QString error;
        ASSERT_TRUE(k.run(file, error)) << error.toStdString();
        const QByteArray data = ReadFile(file);
        QStringList numbers, elements;
        QString title;
        // Elements are compared by their local name, but attributes are looked up with the prefix
        // as written, such as "ss:Type". The HTML goes through the same XML reader and so has to
        // be well-formed XML too.
        const TXmlRead x = ReadXml(data, QLatin1String(k.textElement), [&](QXmlStreamReader& s) {
            elements << s.name().toString();
            if (s.name() == QLatin1String("Data") && s.attributes().value(QLatin1String("ss:Type")) == QLatin1String("Number"))
                numbers << s.attributes().value(QLatin1String("ss:Type")).toString();
            if (s.name() == QLatin1String("Worksheet")) title = s.attributes().value(QLatin1String("ss:Name")).toString();
        });
        ASSERT_TRUE(x.Ok) << x.Error.toStdString();
        QStringList texts = x.Texts;
        // Empty cells, such as one beside a group header, would shift the positions that are
        // compared below.
        texts.removeAll(QString());
        // The markup of the data stays text: no element "b" came from it.
        EXPECT_FALSE(elements.contains(QStringLiteral("b")));
        EXPECT_FALSE(data.contains("<b>"));
        // After "Name" come "Stunden", "Gruppe 0" and then the first data row, hence the distance
        // of 3. If both texts were missing, -1 and 2 would differ and the check would still fail.
        EXPECT_EQ(texts.indexOf(TSmallReport::Name(1)), texts.indexOf(QStringLiteral("Name")) + 3) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(TSmallReport::Name(4)));
        if (QLatin1String(k.textElement) == QLatin1String("Data")) {
            // Numbers as numbers, the sums of both groups too.
            EXPECT_EQ(numbers.size(), 6);
            EXPECT_TRUE(texts.contains(QStringLiteral("8.75")));
            EXPECT_TRUE(texts.contains(QStringLiteral("1.25")));
            EXPECT_EQ(title, QStringLiteral("Stunden & <Liste>"));
            EXPECT_TRUE(data.contains("ss:Format=\"0.00\""));
        } else {
            EXPECT_TRUE(texts.contains(QStringLiteral("8,75")));
            // The report's name holds markup characters of its own, so this covers the escaping
            // outside the table.
            EXPECT_TRUE(data.contains("<title>Stunden &amp; &lt;Liste&gt;</title>"));
            EXPECT_TRUE(data.contains("content=\"Kelvo\""));
        }
    }
}

TEST(frxExportXLSXAndODS, SpreadsheetsHoldNumbersAsNumbersAndTheTexts)
{
    TSmallReport r;
    Prepared(r);
    QTemporaryDir dir;

    TfrxXLSExport x;
    x.FileName = dir.filePath(QStringLiteral("liste.xlsx"));
    ASSERT_TRUE(x.Export(r.Report)) << x.ErrorText.toStdString();
    auto xlsx = Unzip(x.FileName);
    ASSERT_TRUE(xlsx.count(QStringLiteral("xl/worksheets/sheet1.xml")));
    // Cells: <c r="B4" s=".."><v>1.25</v></c> for numbers, t="s" for shared strings.
    std::map<QString, QString> values, types;
    QString ref;
    // The start of a cell comes before that of its value, so ref still names the cell when "v" is
    // met.
    const TXmlRead sheet = ReadXml(xlsx[QStringLiteral("xl/worksheets/sheet1.xml")], QStringLiteral("v"), [&](QXmlStreamReader& s) {
        if (s.name() == QLatin1String("c")) {
            ref = s.attributes().value(QLatin1String("r")).toString();
            types[ref] = s.attributes().value(QLatin1String("t")).toString();
        }
        // readElementText() moves the reader on to the end tag of "v", which ReadXml then does not
        // see itself. Its depth count and Texts are of no use for this call; only Ok and the two
        // maps are read.
        if (s.name() == QLatin1String("v")) values[ref] = s.readElementText();
    });
    ASSERT_TRUE(sheet.Ok) << sheet.Error.toStdString();
    // No "t" attribute means a number. Looking up a cell that does not exist would give an empty
    // type as well, so the value check that follows belongs to this one. B4 is the first data row,
    // after title, column header and group header.
    EXPECT_EQ(types[QStringLiteral("B4")], QString());
    EXPECT_EQ(values[QStringLiteral("B4")], QStringLiteral("1.25"));
    EXPECT_EQ(values[QStringLiteral("B10")], QStringLiteral("8.75"));
    EXPECT_EQ(types[QStringLiteral("A4")], QStringLiteral("s"));
    const TXmlRead strings = ReadXml(xlsx[QStringLiteral("xl/sharedStrings.xml")], QStringLiteral("t"));
    ASSERT_TRUE(strings.Ok);
    // The value of a cell of type "s" is the position of its text in the shared strings, not the
    // text.
    EXPECT_EQ(strings.Texts.value(values[QStringLiteral("A4")].toInt()), TSmallReport::Name(1));
    EXPECT_TRUE(xlsx[QStringLiteral("docProps/core.xml")].contains("<dc:creator>Kelvo</dc:creator>"));
    // The title's span of two columns, written as merged cells.
    EXPECT_TRUE(xlsx[QStringLiteral("xl/worksheets/sheet1.xml")].contains("<mergeCell ref=\"A1:B1\"/>"));

    TfrxODSExport o;
    o.FileName = dir.filePath(QStringLiteral("liste.ods"));
    ASSERT_TRUE(o.Export(r.Report)) << o.ErrorText.toStdString();
    QStringList order;
    bool stored = false;
    auto ods = Unzip(o.FileName, &order, &stored);
    // An OpenDocument package has its "mimetype" entry first and uncompressed, so that the type
    // can be read at a fixed place without unpacking. That is why both the order and the storage
    // of the first entry are checked.
    EXPECT_EQ(order.value(0), QStringLiteral("mimetype"));
    EXPECT_TRUE(stored);
    EXPECT_EQ(ods[QStringLiteral("mimetype")], "application/vnd.oasis.opendocument.spreadsheet");
    // Only well-formedness is tested here. A part that is not in the archive comes out of the map
    // as empty data, which is no XML document, so this fails for it too.
    for (const char* part : {"content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"})
        EXPECT_TRUE(ReadXml(ods[QLatin1String(part)], QString()).Ok) << part;
    QStringList floats;
    const TXmlRead content = ReadXml(ods[QStringLiteral("content.xml")], QStringLiteral("table-cell"), [&](QXmlStreamReader& s) {
        if (s.name() == QLatin1String("table-cell") &&
            s.attributes().value(QLatin1String("office:value-type")) == QLatin1String("float"))
            floats << s.attributes().value(QLatin1String("office:value")).toString();
    });
    ASSERT_TRUE(content.Ok) << content.Error.toStdString();
    // The stored values have a point and no trailing zeros, whatever the display format. 3.75
    // appears twice, as the sum of group 0 and as the hours of the third row.
    EXPECT_EQ(floats, (QStringList{"1.25", "2.5", "3.75", "3.75", "5", "8.75"}));
    EXPECT_TRUE(content.Texts.contains(TSmallReport::Name(2)));
    EXPECT_TRUE(content.Texts.contains(QStringLiteral("Stundenliste")));
    EXPECT_TRUE(ods[QStringLiteral("meta.xml")].contains(">Kelvo</meta:generator>"));
    EXPECT_TRUE(ods[QStringLiteral("META-INF/manifest.xml")].contains("application/vnd.oasis.opendocument.spreadsheet"));
}

TEST(frxExportODT, OneParagraphPerRowInOrderAndPageBreaks)
{
    TSmallReport r;
    const TfrxPreparedPages& pages = Prepared(r);
    // Two pages made from one, as in the text export. The first must keep its title while the
    // second shows the changed text.
    TfrxPreparedPages two = pages;
    two.Pages.push_back(pages.Pages.front());
    two.Pages.back().Items[0].Text = QStringLiteral("a  b");   // blanks that a reader would collapse
    QTemporaryDir dir;
    TfrxODTExport e;
    e.FileName = dir.filePath(QStringLiteral("liste.odt"));
    ASSERT_TRUE(e.Export(two)) << e.ErrorText.toStdString();
    QStringList order;
    bool stored = false;
    auto odt = Unzip(e.FileName, &order, &stored);
    EXPECT_EQ(order.value(0), QStringLiteral("mimetype"));
    EXPECT_TRUE(stored);
    EXPECT_EQ(odt[QStringLiteral("mimetype")], "application/vnd.oasis.opendocument.text");
    QStringList breaks;
    // Used twice in turn: while the styles are read it is the name of the current style, later the
    // style of the current paragraph. This works because the styles stand before the text in
    // content.xml.
    QString style;
    std::map<QString, QString> paraStyle;
    const TXmlRead x = ReadXml(odt[QStringLiteral("content.xml")], QStringLiteral("p"), [&](QXmlStreamReader& s) {
        if (s.name() == QLatin1String("style")) style = s.attributes().value(QLatin1String("style:name")).toString();
        if (s.name() == QLatin1String("paragraph-properties") &&
            s.attributes().value(QLatin1String("fo:break-before")) == QLatin1String("page"))
            breaks << style;
        if (s.name() == QLatin1String("p")) style = s.attributes().value(QLatin1String("text:style-name")).toString();
        if (s.name() == QLatin1String("s")) paraStyle[style] += QStringLiteral("[s]");
    });
    ASSERT_TRUE(x.Ok) << x.Error.toStdString();
    // Ten rows on each of the two pages.
    ASSERT_EQ(x.Texts.size(), 20);
    EXPECT_EQ(x.Texts[0], QStringLiteral("Stundenliste"));
    // The cells run together because whatever separates them is an element, not characters, and
    // ReadXml gathers characters only.
    EXPECT_EQ(x.Texts[1], QStringLiteral("NameStunden"));
    EXPECT_EQ(x.Texts[3], TSmallReport::Name(1) + QStringLiteral("1,25"));
    EXPECT_EQ(x.Texts[9], QStringLiteral("Summe8,75"));
    // Of the two blanks one is left as a character. The other is written as an "s" element, which
    // the callback notes as "[s]" for the paragraph's style.
    EXPECT_EQ(x.Texts[10], QStringLiteral("a b"));
    EXPECT_EQ(paraStyle[QStringLiteral("P11")], QStringLiteral("[s]"));
    // P11 is the style of the eleventh paragraph, the first of the second page. It has to be the
    // only one with a break, so that no empty page comes before the first.
    EXPECT_EQ(breaks, QStringList{QStringLiteral("P11")});
}

TEST(frxExport, AFailedExportReportsWhyAndLeavesAnEarlierFile)
{
    TSmallReport r;
    Prepared(r);
    QTemporaryDir dir;
    struct Case {
        const char* ext;
        std::function<bool(const TfrxReport&, const QString&, QString&)> run;
    };
    // Wraps an exporter of whichever type in one common signature. The lambda owns a copy and is
    // mutable because it sets FileName. That one copy serves all three runs of a case, so a failed
    // run must not leave anything behind that spoils the next.
    auto run = [](auto e) {
        return [e](const TfrxReport& R, const QString& f, QString& error) mutable {
            e.FileName = f;
            const bool ok = e.Export(R);
            error = e.ErrorText;
            return ok;
        };
    };
    const Case cases[] = {{"txt", run(TfrxSimpleTextExport())}, {"html", run(TfrxHTMLExport())}, {"xml", run(TfrxXMLExport())},
                          {"xlsx", run(TfrxXLSExport())},       {"ods", run(TfrxODSExport())},   {"odt", run(TfrxODTExport())}};
    // Never prepared, so each exporter has to turn it down before it touches the target file.
    TfrxReport unprepared;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ext);
        QString error;
        // The folder "fehlt" is not created, so the file cannot be opened for writing.
        EXPECT_FALSE(k.run(r.Report, dir.filePath(QStringLiteral("fehlt/liste.") + QLatin1String(k.ext)), error));
        EXPECT_FALSE(error.isEmpty());
        const QString earlier = dir.filePath(QStringLiteral("alt.") + QLatin1String(k.ext));
        {
            // The block closes the file, so the old content is on disk before the export runs.
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("alt");
        }
        EXPECT_FALSE(k.run(unprepared, earlier, error));
        EXPECT_EQ(error, QStringLiteral("Der Bericht ist nicht vorbereitet."));
        EXPECT_EQ(ReadFile(earlier), "alt");
        // The same path with a prepared report: now the earlier file has to be replaced.
        ASSERT_TRUE(k.run(r.Report, earlier, error)) << error.toStdString();
        EXPECT_NE(ReadFile(earlier), "alt");
    }
}

TEST(frxPreview, TheExportMenuWritesEveryFormatToTheChosenFile)
{
    TSmallReport r;
    const TfrxPreparedPages& pages = Prepared(r);
    QTemporaryDir dir;
    TfrxPreview preview;
    // The preview gets a pointer to pages that belong to r, which is declared first and thus
    // destroyed last.
    preview.SetPages(&pages);
    QStringList errors;
    preview.OnExportError = [&](const QString& Message) { errors << Message; };
    QString chosen;
    QStringList asked;
    // Stands in for the file dialog: it notes what would have been asked and returns chosen, which
    // is captured by reference and so has to be set before an action is triggered.
    frxExportFileNameHook = [&](QWidget*, const QString& Title, const QString& Filter, const QString& Ext) {
        asked << Title + u'|' + Filter + u'|' + Ext;
        return chosen;
    };
    struct Case { const char* action; const char* ext; QByteArray start; };
    // The start of each file tells its format; "PK" opens the zip archives of the three package
    // formats.
    for (const Case& k : {Case{"miExportPDF", ".pdf", "%PDF"}, Case{"miExportRTF", ".rtf", "{\\rtf1"},
                          Case{"miExportText", ".txt", "Stundenliste"}, Case{"miExportHTML", ".html", "<!DOCTYPE html>"},
                          Case{"miExportXML", ".xml", "<?xml"}, Case{"miExportXLSX", ".xlsx", "PK"},
                          Case{"miExportODS", ".ods", "PK"}, Case{"miExportODT", ".odt", "PK"}}) {
        SCOPED_TRACE(k.action);
        auto* action = preview.findChild<QAction*>(QLatin1String(k.action));
        ASSERT_NE(action, nullptr);
        chosen = dir.filePath(QStringLiteral("bericht") + QLatin1String(k.ext));
        action->trigger();
        EXPECT_TRUE(asked.last().endsWith(u'|' + QLatin1String(k.ext))) << asked.last().toStdString();
        // Read right after trigger(), so the export has to be complete when the action returns.
        EXPECT_TRUE(ReadFile(chosen).startsWith(k.start)) << ReadFile(chosen).left(20).toStdString();
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    // Cancelled: nothing written; a file that cannot be written is reported.
    chosen.clear();
    // An empty name stands for a cancelled dialog.
    preview.findChild<QAction*>(QStringLiteral("miExportODS"))->trigger();
    // One file for each of the eight formats; the cancelled export added none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 8);
    chosen = dir.filePath(QStringLiteral("fehlt/bericht.ods"));
    preview.findChild<QAction*>(QStringLiteral("miExportODS"))->trigger();
    // Exactly one message: the failed write is reported, and cancelling is not an error.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("fehlt/bericht.ods")));
    // The hook outlives this test, while its lambda refers to local variables, so it has to be
    // cleared before they go.
    frxExportFileNameHook = nullptr;
}

// Emoji in a text reach the PDF as outlines: the desktop's colour emoji
// font has none, and its glyphs would be missing from the page.
TEST(frxExportPDF, EmojiAreWrittenFromAnOutlineFont)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Symbola"))
        || QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        GTEST_SKIP() << "the outline emoji font (fonts-symbola) or pdffonts (poppler-utils) is not installed";
    TSmallReport r;
    // The text has to be changed before the report is prepared, as the export works on the
    // prepared pages. Both emoji lie beyond U+FFFF and take two UTF-16 units each in a QString.
    static_cast<TfrxMemoView*>(r.Report.FindObject(QStringLiteral("memTitle")))->Text =
        QStringLiteral("Stundenliste \U0001F44D \U0001F680");
    const TfrxPreparedPages& pages = Prepared(r);
    QTemporaryDir dir;
    TfrxPDFExport pdf;
    pdf.FileName = dir.filePath(QStringLiteral("emoji.pdf"));
    ASSERT_TRUE(pdf.Export(pages)) << pdf.ErrorText.toStdString();
    QProcess fonts;
    fonts.start(QStringLiteral("pdffonts"), {pdf.FileName});
    ASSERT_TRUE(fonts.waitForFinished(30000));
    // pdffonts lists the fonts the PDF uses: the outline font has to be among them and no colour
    // emoji font.
    const QString listed = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QStringLiteral("Symbola"))) << listed.toStdString();
    EXPECT_FALSE(listed.contains(QStringLiteral("ColorEmoji"))) << listed.toStdString();
}

// The export dialog proposes the report's title as the file, in the documents folder.
TEST(frxPreviewExport, TheDialogProposesTheTitleInTheDocumentsFolder)
{
    const QString Docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Not prepared here, since the proposal needs only the name.
    TSmallReport r;
    TfrxPreview preview;
    EXPECT_EQ(preview.ProposedExportFile(0), Docs) << "without a title the folder alone";
    r.Report.ReportName = QStringLiteral("Stundenliste");
    preview.SetReport(&r.Report);
    EXPECT_EQ(preview.ProposedExportFile(0), Docs + QStringLiteral("/Stundenliste.pdf"));
    preview.ExportTitle = QStringLiteral("Zeiten 01/2026: Weiß & Söhne");
    // ExportTitle takes precedence over the report's name. Characters that do not belong in a file
    // name become underscores, here the slash and the colon, while blanks, umlauts and "&" stay.
    // The index picks the extension, 0 for PDF and 1 for RTF.
    EXPECT_EQ(preview.ProposedExportFile(1), Docs + QStringLiteral("/Zeiten 01_2026_ Weiß & Söhne.rtf"));
    preview.ExportTitle = QStringLiteral("../..");
    // The slash becomes an underscore and the two leading dots are gone, which leaves "_..", and
    // ".pdf" follows.
    EXPECT_EQ(preview.ProposedExportFile(0), Docs + QStringLiteral("/_...pdf")) << "no way out of the folder";
}

// ------------------------------------------------------------------ outside readers

namespace {

// What a reader of the file's format made of it: its texts in order, the
// values of the cells it took for numbers, and whether it could run at all.
struct TOutsideRead {
    // Kept apart from Ok because the two lead to different ends: a missing reader skips its
    // format, while a reader that ran and failed fails the test.
    bool Missing = false;     // the reader is not installed: Why says which
    bool Ok = false;
    QString Why;
    QStringList Texts;
    std::vector<double> Numbers;
};

// The Debian interpreter: the modules of python3-openpyxl and python3-odf are
// installed for it, not for another python3 that may come first in PATH.
QString DebianPython()
{
    if (QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable()) return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Runs a program to its end and returns its standard output. ExitCode is -1 if it did not start,
// took longer than 60 seconds or crashed, and Errors then says why or holds what it wrote to
// standard error. The arguments go in as a list without a shell, so file names need no quoting.
QString Run(const QString& Program, const QStringList& Args, int& ExitCode, QString& Errors)
{
    QProcess p;
    p.start(Program, Args);
    if (!p.waitForFinished(60000)) {
        ExitCode = -1;
        Errors = Program + QStringLiteral(": ") + p.errorString();
        return QString();
    }
    ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    Errors = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A python reader prints [[kind, value, text], ...] as JSON; kind "number"
// marks a cell read as a number. Exit code 3: its module is missing.
TOutsideRead RunPython(const QString& Script, const QString& Module, const QString& File)
{
    TOutsideRead r;
    const QString python = DebianPython();
    if (python.isEmpty()) {
        r.Missing = true;
        r.Why = QStringLiteral("no python3");
        return r;
    }
    // Goes before the script, which can therefore use sys, json and the module without importing
    // them. A script that fails on its own exits with 1, so 3 stays reserved for the missing
    // module.
    const QString prelude = QStringLiteral("import sys, json\ntry:\n    import %1\nexcept ImportError:\n    sys.exit(3)\n").arg(Module);
    int code = 0;
    QString errors;
    const QString out = Run(python, {QStringLiteral("-c"), prelude + Script, File}, code, errors);
    if (code == 3) {
        r.Missing = true;
        r.Why = QStringLiteral("the python module %1 is not installed (scripts/deps)").arg(Module);
        return r;
    }
    if (code != 0) {
        r.Why = errors;
        return r;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8(), &pe);
    if (!doc.isArray()) {
        r.Why = pe.errorString() + u'\n' + out;
        return r;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonArray cell = v.toArray();
        // A number entry carries an empty text and so adds nothing to Texts. A cell with both a
        // value and a shown text has to be printed as two entries.
        if (cell.at(0).toString() == u"number") r.Numbers.push_back(cell.at(1).toDouble());
        if (!cell.at(2).toString().isEmpty()) r.Texts << cell.at(2).toString();
    }
    r.Ok = true;
    return r;
}

// Number cells come back without a text, so the hours and sums are found in Numbers only.
TOutsideRead ReadWithOpenpyxl(const QString& File)
{
    return RunPython(QStringLiteral(
                         "wb = openpyxl.load_workbook(sys.argv[1])\n"
                         "out = []\n"
                         "for row in wb.worksheets[0].iter_rows():\n"
                         "    for c in row:\n"
                         "        if isinstance(c.value, (int, float)): out.append(['number', c.value, ''])\n"
                         "        elif c.value is not None: out.append(['text', None, str(c.value)])\n"
                         "print(json.dumps(out))\n"),
                     QStringLiteral("openpyxl"), File);
}

TOutsideRead ReadWithOdfpy(const QString& File, bool Spreadsheet)
{
    // In a spreadsheet a float cell gives its value and, as a second entry, the text it shows. In
    // a text document each paragraph is split at its tabs, so that its columns come back as single
    // texts; there are no numbers.
    const QString script = Spreadsheet
        // (a row of the text document is a paragraph, its columns set off by tabs)
        ? QStringLiteral("from odf.opendocument import load\nfrom odf.table import TableCell\nfrom odf import teletype\n"
                         "doc = load(sys.argv[1])\nout = []\n"
                         "for c in doc.spreadsheet.getElementsByType(TableCell):\n"
                         "    if c.getAttribute('valuetype') == 'float': out.append(['number', float(c.getAttribute('value')), ''])\n"
                         "    out.append(['text', None, teletype.extractText(c)])\n"
                         "print(json.dumps(out))\n")
        : QStringLiteral("from odf.opendocument import load\nfrom odf.text import P\nfrom odf import teletype\n"
                         "doc = load(sys.argv[1])\n"
                         "print(json.dumps([['text', None, t] for p in doc.text.getElementsByType(P)\n"
                         "                  for t in teletype.extractText(p).split('\\t')]))\n");
    return RunPython(script, QStringLiteral("odf"), File);
}

// xmllint: the file must parse without a complaint (as HTML with Html); the
// texts of the elements named Element come back one a line.
TOutsideRead ReadWithXmllint(const QString& File, bool Html, const QString& Element, const QString& NumberElement)
{
    TOutsideRead r;
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty()) {
        r.Missing = true;
        r.Why = QStringLiteral("xmllint (libxml2-utils) is not installed");
        return r;
    }
    const QStringList mode = Html ? QStringList{QStringLiteral("--html")} : QStringList{};
    int code = 0;
    QString errors;
    Run(xmllint, mode + QStringList{QStringLiteral("--noout"), File}, code, errors);
    // Output on standard error counts as a failure even with exit code 0, as the HTML parser can
    // complain about a file and still go on.
    if (code != 0 || !errors.isEmpty()) {
        r.Why = QStringLiteral("xmllint: ") + errors;
        return r;
    }
    auto texts = [&](const QString& XPath) {
        QStringList lines = Run(xmllint, mode + QStringList{QStringLiteral("--xpath"), XPath, File}, code, errors).split(u'\n');
        // Text nodes are printed escaped, so this undoes it. "&amp;" has to come last: "&amp;lt;"
        // then gives "&lt;", as it stood in the data, and not "<".
        for (QString& l : lines)
            l.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&amp;"), QLatin1String("&"));
        lines.removeAll(QString());
        return lines;
    };
    // local-name() is needed because the elements may lie in a namespace, where a plain name in
    // XPath would match nothing.
    r.Texts = texts(QStringLiteral("//*[local-name()='%1']//text()").arg(Element));
    if (!NumberElement.isEmpty())
        for (const QString& n : texts(NumberElement)) r.Numbers.push_back(n.toDouble());
    r.Ok = true;
    return r;
}

}  // namespace

TEST(frxExport, ReadersOfEachFormatOpenTheFilesAndFindTextsAndNumbers)
{
    TSmallReport r;
    Prepared(r);
    QTemporaryDir dir;
    auto run = [](auto e) {
        return [e](const TfrxReport& R, const QString& f, QString& error) mutable {
            e.FileName = f;
            const bool ok = e.Export(R);
            error = e.ErrorText;
            return ok;
        };
    };
    struct Case {
        const char* ext;
        std::function<bool(const TfrxReport&, const QString&, QString&)> export_;
        std::function<TOutsideRead(const QString&)> read;
        // The form differs by format: shown texts have a decimal comma, while the XML file holds
        // the plain value with a point.
        const char* hours;         // the texts of the first row's hours and of the second group's sum
        const char* sum;           // (null: the reader gives the cells as numbers only)
        bool numberCells;          // the reader sees number cells
    };
    const Case cases[] = {
        {"xlsx", run(TfrxXLSExport()), ReadWithOpenpyxl, nullptr, nullptr, true},
        {"ods", run(TfrxODSExport()), [](const QString& f) { return ReadWithOdfpy(f, true); }, "1,25", "8,75", true},
        {"odt", run(TfrxODTExport()), [](const QString& f) { return ReadWithOdfpy(f, false); }, "1,25", "8,75", false},
        {"html", run(TfrxHTMLExport()), [](const QString& f) { return ReadWithXmllint(f, true, QStringLiteral("td"), QString()); },
         "1,25", "8,75", false},
        {"xml", run(TfrxXMLExport()),
         [](const QString& f) {
             return ReadWithXmllint(f, false, QStringLiteral("Data"),
                                    QStringLiteral("//*[local-name()='Data'][@*[local-name()='Type']='Number']/text()"));
         },
         "1.25", "8.75", true},
    };
    QStringList missing;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ext);
        const QString file = dir.filePath(QStringLiteral("liste.") + QLatin1String(k.ext));
        QString error;
        ASSERT_TRUE(k.export_(r.Report, file, error)) << error.toStdString();
        const TOutsideRead read = k.read(file);
        // Only this format is left out and the others are still read. The export itself has been
        // checked by then.
        if (read.Missing) { missing << read.Why; continue; }
        ASSERT_TRUE(read.Ok) << read.Why.toStdString();
        const QStringList& t = read.Texts;
        EXPECT_EQ(t.value(0), QStringLiteral("Stundenliste")) << t.join(u'|').toStdString();
        // Cell by cell: the markup characters and umlauts of the data as they stand.
        EXPECT_EQ(t.indexOf(QStringLiteral("Name")) + 1, t.indexOf(QStringLiteral("Stunden")));
        EXPECT_TRUE(t.contains(TSmallReport::Name(1))) << t.join(u'|').toStdString();
        if (k.hours) {
            // The hours have to follow directly after the name of their row, so a cell that
            // slipped into another place is noticed.
            EXPECT_EQ(t.indexOf(TSmallReport::Name(1)) + 1, t.indexOf(QLatin1String(k.hours))) << t.join(u'|').toStdString();
        }
        EXPECT_LT(t.indexOf(TSmallReport::Name(3)), t.indexOf(TSmallReport::Name(4)));
        // Two rows belong to group 1, but its header must be printed once.
        EXPECT_EQ(t.count(QStringLiteral("Gruppe 1")), 1);
        if (k.sum) {
            EXPECT_TRUE(t.contains(QLatin1String(k.sum))) << t.join(u'|').toStdString();
        }
        if (k.numberCells) {
            // The hours and both sums, read as numbers.
            EXPECT_EQ(read.Numbers, (std::vector<double>{1.25, 2.5, 3.75, 3.75, 5, 8.75}));
        }
    }
    // At the end, so that a missing reader does not hide the results of the others. Failures
    // recorded before still make the test fail.
    if (!missing.isEmpty()) GTEST_SKIP() << missing.join(QStringLiteral("; ")).toStdString();
}
