/*
 * Writes the export matrix as a SpreadsheetML document and saves it. The cells are walked twice:
 * first to gather the distinct styles, then to write the rows that refer to them by number,
 * because the styles stand ahead of the worksheet in the document. Both walks derive a style
 * through the same key function, so a cell's lookup finds an entry that was numbered before. The
 * sheet name is built here as well, for any caller with a title.
 */
#include "report/frxExportXML.h"

#include "report/frxEngine.h"
#include "report/frxExportMatrix.h"
#include "report/frxExportText.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <map>
#include <tuple>

namespace kl {

namespace {

const QString SS = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");

// The properties that tell styles apart, ordered for use as a map key. A further property has to
// go into the comparison too, or cells that differ in it would share a style.
struct TStyleKey {
    unsigned FontStyle;
    int Align;
    int Decimals;   // -1: not a number
    bool Thousands;
    bool operator<(const TStyleKey& o) const
    {
        return std::tie(FontStyle, Align, Decimals, Thousands) < std::tie(o.FontStyle, o.Align, o.Decimals, o.Thousands);
    }
};

TStyleKey KeyOf(const TfrxExportCell& c)
{
    // Masks the style down to bold and italic. For a text the decimals are -1 and the thousands
    // flag is false, whatever the cell holds there, so texts don't get needless extra styles.
    return {c.Font.Style & 3u, int(c.HAlign), c.IsNumber ? c.Decimals : -1, c.IsNumber && c.Thousands};
}

QString NumberFormat(int Decimals, bool Thousands)
{
    // Three decimals without thousands give "0.000"; with 0 decimals there is no point at all.
    QString f = Thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (Decimals > 0) f += u'.' + QString(Decimals, u'0');
    return f;
}

}  // namespace

QString frxSheetName(const QString& Title)
{
    QString s;
    // Leaves out the characters that a worksheet name can't hold. "Umsatz 1/2" becomes "Umsatz
    // 12".
    for (const QChar c : frxXmlText(Title))
        if (!QStringLiteral("[]:*?/\\\n\t").contains(c)) s += c;
    // Trimmed before the cut, so leading blanks don't use up the 31 characters. A title with
    // nothing left gets the default name.
    s = s.trimmed().left(31);
    return s.isEmpty() ? QStringLiteral("Tabelle1") : s;
}

QByteArray frxPagesToSpreadsheetXml(const TfrxPreparedPages& Pages, const QString& Title)
{
    const TfrxExportMatrix m(Pages);
    std::map<TStyleKey, int> styles;
    for (const TfrxExportPage& p : m.Pages)
        for (const TfrxExportRow& r : p.Rows)
            for (const TfrxExportCell& c : r.Cells) styles.emplace(KeyOf(c), 0);
    // Numbers follow the key order of the map, starting at 1, so the same pages give the same
    // style names s1, s2 and so on.
    int n = 0;
    for (auto& [k, id] : styles) id = ++n;

    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    w.writeNamespace(SS, QStringLiteral("ss"));
    w.writeStartElement(SS, QStringLiteral("Workbook"));
    // Makes the spreadsheet namespace the default one as well, so its elements need no prefix
    // while its attributes carry ss:.
    w.writeDefaultNamespace(SS);
    w.writeStartElement(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("DocumentProperties"));
    w.writeTextElement(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("Title"), frxXmlText(Title));
    w.writeTextElement(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("Author"), QStringLiteral("Kelvo"));
    w.writeTextElement(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("Created"),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    w.writeEndElement();

    w.writeStartElement(SS, QStringLiteral("Styles"));
    for (const auto& [k, id] : styles) {
        w.writeStartElement(SS, QStringLiteral("Style"));
        w.writeAttribute(SS, QStringLiteral("ID"), QStringLiteral("s%1").arg(id));
        // The attributes written next belong to this empty element, so they must follow before
        // another element starts.
        w.writeEmptyElement(SS, QStringLiteral("Alignment"));
        w.writeAttribute(SS, QStringLiteral("Vertical"), QStringLiteral("Top"));
        if (k.Align == haRight) w.writeAttribute(SS, QStringLiteral("Horizontal"), QStringLiteral("Right"));
        else if (k.Align == haCenter) w.writeAttribute(SS, QStringLiteral("Horizontal"), QStringLiteral("Center"));
        w.writeAttribute(SS, QStringLiteral("WrapText"), QStringLiteral("1"));
        if (k.FontStyle) {
            w.writeEmptyElement(SS, QStringLiteral("Font"));
            if (k.FontStyle & 1) w.writeAttribute(SS, QStringLiteral("Bold"), QStringLiteral("1"));
            if (k.FontStyle & 2) w.writeAttribute(SS, QStringLiteral("Italic"), QStringLiteral("1"));
        }
        // Texts have -1 here and get no number format.
        if (k.Decimals >= 0) {
            w.writeEmptyElement(SS, QStringLiteral("NumberFormat"));
            w.writeAttribute(SS, QStringLiteral("Format"), NumberFormat(k.Decimals, k.Thousands));
        }
        w.writeEndElement();
    }
    w.writeEndElement();

    w.writeStartElement(SS, QStringLiteral("Worksheet"));
    w.writeAttribute(SS, QStringLiteral("Name"), frxSheetName(Title));
    w.writeStartElement(SS, QStringLiteral("Table"));
    for (int c = 0; c < m.ColumnCount(); ++c) {
        w.writeEmptyElement(SS, QStringLiteral("Column"));
        // Points: 72 per inch, report units 96 per inch.
        w.writeAttribute(SS, QStringLiteral("Width"), frxXmlNumber(m.ColumnWidth(c) * 0.75));
    }
    for (const TfrxExportPage& p : m.Pages) {
        for (const TfrxExportRow& r : p.Rows) {
            w.writeStartElement(SS, QStringLiteral("Row"));
            // The column a cell lands in when it has no Index, counted from 0.
            int next = 0;
            for (const TfrxExportCell& c : r.Cells) {
                w.writeStartElement(SS, QStringLiteral("Cell"));
                // Index counts from 1 and is needed only after a gap: with next at 1, a cell in
                // column 3 gets Index 4.
                if (c.Col != next) w.writeAttribute(SS, QStringLiteral("Index"), QString::number(c.Col + 1));
                // MergeAcross counts the additional columns, so a span of 3 gives 2.
                if (c.ColSpan > 1) w.writeAttribute(SS, QStringLiteral("MergeAcross"), QString::number(c.ColSpan - 1));
                w.writeAttribute(SS, QStringLiteral("StyleID"), QStringLiteral("s%1").arg(styles[KeyOf(c)]));
                w.writeStartElement(SS, QStringLiteral("Data"));
                w.writeAttribute(SS, QStringLiteral("Type"), c.IsNumber ? QStringLiteral("Number") : QStringLiteral("String"));
                // The number itself is written, not its shown text; the style does the rounding
                // for display.
                w.writeCharacters(c.IsNumber ? frxXmlNumber(c.Number) : frxXmlText(c.Text));
                w.writeEndElement();
                w.writeEndElement();
                // A merged cell takes up its whole span, so the next cell is expected behind it.
                next = c.Col + c.ColSpan;
            }
            w.writeEndElement();
        }
    }
    w.writeEndElement();   // Table
    w.writeEndElement();   // Worksheet
    w.writeEndElement();   // Workbook
    w.writeEndDocument();
    return out;
}

bool TfrxXMLExport::Export(const TfrxReport& Report)
{
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    if (Title.isEmpty()) Title = Report.ReportName;
    return p && Export(*p);
}

bool TfrxXMLExport::Export(const TfrxPreparedPages& Pages)
{
    return frxWriteExportFile(FileName, frxPagesToSpreadsheetXml(Pages, Title), ErrorText);
}

}  // namespace kl
