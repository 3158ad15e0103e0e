/*
 * Turns prepared pages into one XHTML document and writes it to a file. The pages first go through
 * TfrxExportMatrix, so the tables share one set of columns; frxPagesToHtml then walks pages, rows
 * and cells and fills the gaps between cells with empty ones. Export on a report fetches its
 * prepared pages, fills in a missing title and hands over to Export on pages, which writes the
 * file. Of the vertical layout only the order of the rows is carried over, not their tops or
 * heights.
 */
#include "report/frxExportHTML.h"

#include "report/frxEngine.h"
#include "report/frxExportMatrix.h"
#include "report/frxExportText.h"

#include <QXmlStreamWriter>

#include <cmath>

namespace kl {

namespace {

// A font name inside a style attribute: letters, digits, blanks and dashes only.
QString CssFamily(const QString& Name)
{
    // Other characters are dropped, not escaped: the name stands in single quotes inside the style
    // value, and a quote in it would end it early.
    QString s;
    for (const QChar c : Name)
        if (c.isLetterOrNumber() || c == u' ' || c == u'-') s += c;
    return s.isEmpty() ? QStringLiteral("sans-serif") : s;
}

QString CellStyle(const TfrxExportCell& c)
{
    // The filtered name holds no percent sign, so the second arg call can't take a part of the
    // name for its place marker.
    QString s = QStringLiteral("font-family:'%1';font-size:%2pt").arg(CssFamily(c.Font.Name)).arg(c.Font.Size);
    // Style is a set of bits, so 3 gives both bold and italic.
    if (c.Font.Style & 1) s += QLatin1String(";font-weight:bold");
    if (c.Font.Style & 2) s += QLatin1String(";font-style:italic");
    if (c.Font.Style & 4) s += QLatin1String(";text-decoration:underline");
    if (c.HAlign == haRight) s += QLatin1String(";text-align:right");
    else if (c.HAlign == haCenter) s += QLatin1String(";text-align:center");
    // Black and frxclNone write nothing and leave the text in the browser's default colour.
    if (c.Font.Color != frxclBlack && c.Font.Color != frxclNone) s += QLatin1String(";color:") + frxQColor(c.Font.Color).name();
    if (c.Fill != frxclNone) s += QLatin1String(";background-color:") + frxQColor(c.Fill).name();
    return s;
}

void WriteText(QXmlStreamWriter& w, const QString& Text)
{
    // frxXmlText has to run before the split, as it turns the remaining kinds of line end into
    // "\n".
    const QStringList lines = frxXmlText(Text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) w.writeEmptyElement(QStringLiteral("br"));
        w.writeCharacters(lines[i]);
    }
}

}  // namespace

QByteArray frxPagesToHtml(const TfrxPreparedPages& Pages, const QString& Title)
{
    const TfrxExportMatrix m(Pages);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeDTD(QStringLiteral("<!DOCTYPE html>"));
    w.writeStartElement(QStringLiteral("html"));
    w.writeDefaultNamespace(QStringLiteral("http://www.w3.org/1999/xhtml"));
    w.writeStartElement(QStringLiteral("head"));
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("charset"), QStringLiteral("utf-8"));
    w.writeEmptyElement(QStringLiteral("meta"));
    w.writeAttribute(QStringLiteral("name"), QStringLiteral("generator"));
    w.writeAttribute(QStringLiteral("content"), QStringLiteral("Kelvo"));
    // Never "<title/>": browsers would read the rest of the page as its text.
    const QString title = frxXmlText(Title).trimmed();
    w.writeTextElement(QStringLiteral("title"), title.isEmpty() ? QStringLiteral(" ") : title);
    w.writeTextElement(QStringLiteral("style"),
                       QStringLiteral("table.page{border-collapse:collapse;table-layout:fixed;margin-bottom:2em}"
                                      "table.page td{vertical-align:top;padding:0 2px;white-space:pre-wrap}"
                                      "table.page+table.page{page-break-before:always}"));
    w.writeEndElement();   // head
    w.writeStartElement(QStringLiteral("body"));
    const int cols = m.ColumnCount();
    for (const TfrxExportPage& page : m.Pages) {
        w.writeStartElement(QStringLiteral("table"));
        w.writeAttribute(QStringLiteral("class"), QStringLiteral("page"));
        w.writeStartElement(QStringLiteral("colgroup"));
        for (int c = 0; c < cols; ++c) {
            w.writeEmptyElement(QStringLiteral("col"));
            // Report units count 96 to the inch, as CSS pixels do, so a width needs rounding but
            // no scaling.
            w.writeAttribute(QStringLiteral("style"), QStringLiteral("width:%1px").arg(std::lround(m.ColumnWidth(c))));
        }
        w.writeEndElement();
        for (const TfrxExportRow& row : page.Rows) {
            w.writeStartElement(QStringLiteral("tr"));
            // The first column of the row not yet filled. With col at 1, a cell at column 4 gets
            // one empty cell of colspan 3 before it; if it spans 2 columns, col becomes 6. This
            // relies on cells in column order that don't overlap.
            int col = 0;
            for (const TfrxExportCell& c : row.Cells) {
                if (c.Col > col) {
                    w.writeEmptyElement(QStringLiteral("td"));
                    if (c.Col - col > 1) w.writeAttribute(QStringLiteral("colspan"), QString::number(c.Col - col));
                }
                w.writeStartElement(QStringLiteral("td"));
                if (c.ColSpan > 1) w.writeAttribute(QStringLiteral("colspan"), QString::number(c.ColSpan));
                w.writeAttribute(QStringLiteral("style"), CellStyle(c));
                WriteText(w, c.Text);
                w.writeEndElement();
                col = c.Col + c.ColSpan;
            }
            // Fills the row up to the common column count: with 8 columns and col at 6, one empty
            // cell of colspan 2.
            if (col < cols) {
                w.writeEmptyElement(QStringLiteral("td"));
                if (cols - col > 1) w.writeAttribute(QStringLiteral("colspan"), QString::number(cols - col));
            }
            w.writeEndElement();   // tr
        }
        w.writeEndElement();   // table
    }
    w.writeEndElement();   // body
    w.writeEndElement();   // html
    w.writeEndDocument();
    // The writer puts a line break before the doctype; the document starts with it.
    while (out.startsWith('\n')) out.remove(0, 1);
    return out;
}

bool TfrxHTMLExport::Export(const TfrxReport& Report)
{
    // A null result ends the export with false; the title is stored in the field because the other
    // overload reads it from there.
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    if (Title.isEmpty()) Title = Report.ReportName;
    return p && Export(*p);
}

bool TfrxHTMLExport::Export(const TfrxPreparedPages& Pages)
{
    return frxWriteExportFile(FileName, frxPagesToHtml(Pages, Title), ErrorText);
}

}  // namespace kl
