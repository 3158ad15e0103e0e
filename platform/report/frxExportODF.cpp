/*
 * Writes prepared pages as OpenDocument files, a spreadsheet or a text document. Both exports
 * follow the same path: a content function lays the pages out through TfrxExportMatrix and returns
 * content.xml, Styles and Meta supply the other parts, and WritePackage zips them in memory
 * together with the manifest and hands the bytes to frxWriteExportFile. The content functions walk
 * the grid twice, because the format wants the automatic styles before the body: the first walk
 * collects the styles, the second refers to them by name. Both walks must therefore form the same
 * keys and count the rows in the same order.
 */
#include "report/frxExportODF.h"

#include "report/frxEngine.h"
#include "report/frxExportMatrix.h"
#include "report/frxExportText.h"
#include "report/frxExportXML.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <zip.h>

#include <map>
#include <tuple>

namespace kl {

namespace {

const QString NsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString NsStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString NsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString NsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString NsFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString NsMeta = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString NsDc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString NsNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString NsManifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

const char* const MimeOds = "application/vnd.oasis.opendocument.spreadsheet";
const char* const MimeOdt = "application/vnd.oasis.opendocument.text";

// Report units count 96 to the inch, hence 2.54 / 96. The result is rounded to thousandths of a
// centimetre: 794 units give "21.008cm".
QString Cm(double Units) { return frxXmlNumber(qRound64(Units * 2.54 / 96 * 1000) / 1000.0) + QStringLiteral("cm"); }

// Opens the root element and leaves it open, so each caller closes it with its last
// writeEndElement. Used for the content, styles and meta parts; the manifest has its own namespace
// and starts itself.
void StartDocument(QXmlStreamWriter& w, const QString& Root)
{
    // Indentation would put extra white space between the pieces of a paragraph, where it can
    // count as text.
    w.setAutoFormatting(false);
    w.writeStartDocument();
    // Namespaces written before the first element are declared on that element, so the root
    // carries all the prefixes used further down.
    for (const auto& [ns, prefix] : {std::pair{NsOffice, "office"}, {NsStyle, "style"}, {NsText, "text"},
                                     {NsTable, "table"}, {NsFo, "fo"}, {NsMeta, "meta"}, {NsDc, "dc"},
                                     {NsNumber, "number"}})
        w.writeNamespace(ns, QLatin1String(prefix));
    w.writeStartElement(NsOffice, Root);
    w.writeAttribute(NsOffice, QStringLiteral("version"), QStringLiteral("1.2"));
}

// Text with line breaks, tabs and runs of blanks as the text elements of the format.
void WriteSpans(QXmlStreamWriter& w, const QString& Text)
{
    const QString t = frxXmlText(Text);
    QString run;
    // Pending plain text must go out before any element is written, otherwise the element would
    // land ahead of the text that precedes it.
    auto flush = [&] { if (!run.isEmpty()) { w.writeCharacters(run); run.clear(); } };
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // Reached from the text document, which passes whole texts; the spreadsheet splits its
        // texts at line ends first and passes single lines.
        if (c == u'\n') { flush(); w.writeEmptyElement(NsText, QStringLiteral("line-break")); }
        else if (c == u'\t') { flush(); w.writeEmptyElement(NsText, QStringLiteral("tab")); }
        else if (c == u' ' && (i == 0 || t[i - 1] == u' ' || i + 1 == t.size() || t[i - 1] == u'\n')) {
            // Blanks that a reader would collapse.
            int n = 1;
            // The first blank after a word stays plain text and only the ones after it are
            // counted: "a", three blanks and "b" give "a", one plain blank, an "s" element with
            // count 2, then "b". At the start of a text or line the first blank is counted too,
            // since a reader would drop it.
            while (i + 1 < t.size() && t[i + 1] == u' ') { ++n; ++i; }
            flush();
            w.writeEmptyElement(NsText, QStringLiteral("s"));
            if (n > 1) w.writeAttribute(NsText, QStringLiteral("c"), QString::number(n));
        } else run += c;
    }
    flush();
}

QByteArray Meta(const QString& Title)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    StartDocument(w, QStringLiteral("document-meta"));
    w.writeStartElement(NsOffice, QStringLiteral("meta"));
    w.writeTextElement(NsMeta, QStringLiteral("generator"), QStringLiteral("Kelvo"));
    w.writeTextElement(NsMeta, QStringLiteral("initial-creator"), QStringLiteral("Kelvo"));
    w.writeTextElement(NsDc, QStringLiteral("title"), frxXmlText(Title));
    // The ISO form of a UTC time ends in "Z"; chopped(1) takes that letter off.
    w.writeTextElement(NsMeta, QStringLiteral("creation-date"),
                       QDateTime::currentDateTimeUtc().toString(Qt::ISODate).chopped(1));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Builds styles.xml with a single page layout, tied to its master page by the name "pm1". The size
// comes from the first page and holds for the whole document; without pages it is 794 by 1123
// units, which is A4 upright. A square page counts as portrait.
QByteArray Styles(const TfrxPreparedPages& Pages)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    StartDocument(w, QStringLiteral("document-styles"));
    w.writeStartElement(NsOffice, QStringLiteral("automatic-styles"));
    w.writeStartElement(NsStyle, QStringLiteral("page-layout"));
    w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("pm1"));
    w.writeEmptyElement(NsStyle, QStringLiteral("page-layout-properties"));
    const double pw = Pages.Pages.empty() ? 794 : Pages.Pages.front().Width;
    const double ph = Pages.Pages.empty() ? 1123 : Pages.Pages.front().Height;
    w.writeAttribute(NsFo, QStringLiteral("page-width"), Cm(pw));
    w.writeAttribute(NsFo, QStringLiteral("page-height"), Cm(ph));
    w.writeAttribute(NsStyle, QStringLiteral("print-orientation"), pw > ph ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // Without margins the text area starts at the paper's edge, so the tab stops and the space
    // above rows in the text document can use page positions as they are.
    for (const char* side : {"margin-top", "margin-bottom", "margin-left", "margin-right"})
        w.writeAttribute(NsFo, QLatin1String(side), QStringLiteral("0cm"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeStartElement(NsOffice, QStringLiteral("master-styles"));
    w.writeEmptyElement(NsStyle, QStringLiteral("master-page"));
    w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("Standard"));
    w.writeAttribute(NsStyle, QStringLiteral("page-layout-name"), QStringLiteral("pm1"));
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// Lists the package itself as "/" with its media type, then the XML parts. The names must match
// the parts that the Export methods pass to WritePackage; a part added there needs an entry here
// as well.
QByteArray Manifest(const char* Mime)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(NsManifest, QStringLiteral("manifest"));
    w.writeStartElement(NsManifest, QStringLiteral("manifest"));
    w.writeAttribute(NsManifest, QStringLiteral("version"), QStringLiteral("1.2"));
    auto entry = [&](const QString& path, const QString& type) {
        w.writeEmptyElement(NsManifest, QStringLiteral("file-entry"));
        w.writeAttribute(NsManifest, QStringLiteral("full-path"), path);
        w.writeAttribute(NsManifest, QStringLiteral("media-type"), type);
    };
    entry(QStringLiteral("/"), QLatin1String(Mime));
    // The writer still has the start tag of the "/" entry open, so the version lands on that
    // entry. This has to stay ahead of the loop, which begins the next entry.
    w.writeAttribute(NsManifest, QStringLiteral("version"), QStringLiteral("1.2"));
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) entry(QLatin1String(part), QStringLiteral("text/xml"));
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The package: "mimetype" first and stored, then the XML parts compressed.
bool WritePackage(const QString& FileName, const char* Mime, const std::vector<std::pair<const char*, QByteArray>>& Parts,
                  QString& ErrorText)
{
    // This error object serves only the steps before an archive exists; later errors are read from
    // the archive itself.
    zip_error_t error;
    zip_error_init(&error);
    // The archive grows in a memory buffer, so the target file isn't touched until the package is
    // complete.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = buffer ? zip_open_from_source(buffer, ZIP_TRUNCATE, &error) : nullptr;
    if (!z) {
        ErrorText = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (buffer) zip_source_free(buffer);
        return false;
    }
    // The open archive owns the buffer and releases it on closing. The extra reference keeps the
    // buffer alive so that the finished bytes can be read, and each way out below has to release
    // it once.
    zip_source_keep(buffer);
    auto add = [&](const char* name, const QByteArray& data, bool store) {
        // The data stays with the caller until the archive is closed.
        zip_source_t* s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        if (!s) return false;
        // On success the archive takes over the source; on failure it still belongs to this
        // function and is freed here.
        const zip_int64_t idx = zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) { zip_source_free(s); return false; }
        return zip_set_file_compression(z, zip_uint64_t(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) == 0;
    };
    // Held in a local variable because libzip gets only a pointer to the data and reads it in
    // zip_close; the manifest below is kept for the same reason.
    const QByteArray mime(Mime);
    bool ok = add("mimetype", mime, true);
    // After the first failure the remaining parts are skipped, so the archive's error is still
    // that of the failing step.
    for (const auto& [name, data] : Parts) ok = ok && add(name, data, false);
    const QByteArray manifest = Manifest(Mime);
    ok = ok && add("META-INF/manifest.xml", manifest, false);
    // The message is fetched before zip_discard, which destroys the archive that holds it.
    if (!ok) {
        ErrorText = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        zip_source_free(buffer);
        return false;
    }
    // Here the parts are compressed and written into the buffer. A successful close frees the
    // archive; after a failed one it still exists and has to be discarded.
    if (zip_close(z) != 0) {
        ErrorText = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        zip_source_free(buffer);
        return false;
    }
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // The size is known only now that the archive is closed. A short read clears the bytes, so an
    // incomplete package ends in the error below and never reaches the file.
    if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(buffer, bytes.data(), st.size);
        zip_source_close(buffer);
        if (n != zip_int64_t(st.size)) bytes.clear();
    }
    zip_source_free(buffer);
    if (bytes.isEmpty()) {
        ErrorText = QStringLiteral("Das Archiv kann nicht gelesen werden.");
        return false;
    }
    return frxWriteExportFile(FileName, bytes, ErrorText);
}

// What makes two spreadsheet cells share a style. Decimals is -1 for a text, which keeps it apart
// from a number printed without decimals (0). A new field must also enter the comparison, or cells
// that differ only in it would get one style.
struct TCellStyleKey {
    unsigned FontStyle;
    int Align;
    int Decimals;
    bool Thousands;
    bool operator<(const TCellStyleKey& o) const
    {
        return std::tie(FontStyle, Align, Decimals, Thousands) < std::tie(o.FontStyle, o.Align, o.Decimals, o.Thousands);
    }
};

// Must be called inside an open style element. A Size of 0 leaves the font size out, which is how
// the spreadsheet calls it; the text document passes a size.
void TextProperties(QXmlStreamWriter& w, unsigned FontStyle, double Size = 0)
{
    w.writeEmptyElement(NsStyle, QStringLiteral("text-properties"));
    if (Size > 0) w.writeAttribute(NsFo, QStringLiteral("font-size"), frxXmlNumber(Size) + QStringLiteral("pt"));
    if (FontStyle & 1) w.writeAttribute(NsFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
    if (FontStyle & 2) w.writeAttribute(NsFo, QStringLiteral("font-style"), QStringLiteral("italic"));
}

}  // namespace

// Builds one sheet with the rows of all pages below one another. Styles are named by number: "co"
// for a column, "ce" for a cell and "N" for the number format belonging to the cell style of the
// same number.
QByteArray frxPagesToOdsContent(const TfrxPreparedPages& Pages, const QString& Title)
{
    const TfrxExportMatrix m(Pages);
    // The map first gathers the distinct keys with 0 as a placeholder; the numbers from 1 on are
    // given out once it is complete. The mask 3 keeps bold and italic.
    std::map<TCellStyleKey, int> styles;
    for (const TfrxExportPage& p : m.Pages)
        for (const TfrxExportRow& r : p.Rows)
            for (const TfrxExportCell& c : r.Cells)
                styles.emplace(TCellStyleKey{c.Font.Style & 3u, int(c.HAlign), c.IsNumber ? c.Decimals : -1,
                                             c.IsNumber && c.Thousands}, 0);
    int n = 0;
    for (auto& [k, id] : styles) id = ++n;

    QByteArray out;
    QXmlStreamWriter w(&out);
    StartDocument(w, QStringLiteral("document-content"));
    w.writeStartElement(NsOffice, QStringLiteral("automatic-styles"));
    for (int c = 0; c < m.ColumnCount(); ++c) {
        w.writeStartElement(NsStyle, QStringLiteral("style"));
        w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("co%1").arg(c + 1));
        w.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("table-column"));
        w.writeEmptyElement(NsStyle, QStringLiteral("table-column-properties"));
        w.writeAttribute(NsStyle, QStringLiteral("column-width"), Cm(m.ColumnWidth(c)));
        w.writeEndElement();
    }
    for (const auto& [k, id] : styles) {
        // Only numbers get a format of their own: a value printed as "1,234.50" asks for two
        // decimals and grouping. It is written just before the cell style that names it.
        if (k.Decimals >= 0) {
            w.writeStartElement(NsNumber, QStringLiteral("number-style"));
            w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("N%1").arg(id));
            w.writeEmptyElement(NsNumber, QStringLiteral("number"));
            w.writeAttribute(NsNumber, QStringLiteral("decimal-places"), QString::number(k.Decimals));
            w.writeAttribute(NsNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
            if (k.Thousands) w.writeAttribute(NsNumber, QStringLiteral("grouping"), QStringLiteral("true"));
            w.writeEndElement();
        }
        w.writeStartElement(NsStyle, QStringLiteral("style"));
        w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("ce%1").arg(id));
        w.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        if (k.Decimals >= 0) w.writeAttribute(NsStyle, QStringLiteral("data-style-name"), QStringLiteral("N%1").arg(id));
        w.writeEmptyElement(NsStyle, QStringLiteral("table-cell-properties"));
        w.writeAttribute(NsStyle, QStringLiteral("vertical-align"), QStringLiteral("top"));
        w.writeAttribute(NsFo, QStringLiteral("wrap-option"), QStringLiteral("wrap"));
        // Left needs no paragraph properties, as it is the remaining case.
        if (k.Align == haRight || k.Align == haCenter) {
            w.writeEmptyElement(NsStyle, QStringLiteral("paragraph-properties"));
            w.writeAttribute(NsFo, QStringLiteral("text-align"), k.Align == haRight ? QStringLiteral("end") : QStringLiteral("center"));
        }
        if (k.FontStyle) TextProperties(w, k.FontStyle);
        w.writeEndElement();
    }
    w.writeEndElement();   // automatic-styles

    w.writeStartElement(NsOffice, QStringLiteral("body"));
    w.writeStartElement(NsOffice, QStringLiteral("spreadsheet"));
    w.writeStartElement(NsTable, QStringLiteral("table"));
    w.writeAttribute(NsTable, QStringLiteral("name"), frxSheetName(Title));
    for (int c = 0; c < m.ColumnCount(); ++c) {
        w.writeEmptyElement(NsTable, QStringLiteral("table-column"));
        w.writeAttribute(NsTable, QStringLiteral("style-name"), QStringLiteral("co%1").arg(c + 1));
    }
    // Writes a run of equal cells as one element with a repeat count; a count of 0 writes nothing,
    // so callers needn't check for a gap.
    auto emptyCells = [&](int count, const QString& element) {
        if (count <= 0) return;
        w.writeEmptyElement(NsTable, element);
        if (count > 1) w.writeAttribute(NsTable, QStringLiteral("number-columns-repeated"), QString::number(count));
    };
    for (const TfrxExportPage& p : m.Pages) {
        for (const TfrxExportRow& r : p.Rows) {
            w.writeStartElement(NsTable, QStringLiteral("table-row"));
            // The first column not yet written. After a cell in column 0, a cell at column 2 that
            // spans 3 gets one empty cell before it and two covered cells after it, and next
            // becomes 5.
            int next = 0;
            for (const TfrxExportCell& c : r.Cells) {
                emptyCells(c.Col - next, QStringLiteral("table-cell"));
                w.writeStartElement(NsTable, QStringLiteral("table-cell"));
                // Must be formed exactly as in the collecting loop: the lookup adds an unknown key
                // with number 0, and "ce0" names no style.
                const TCellStyleKey k{c.Font.Style & 3u, int(c.HAlign), c.IsNumber ? c.Decimals : -1, c.IsNumber && c.Thousands};
                w.writeAttribute(NsTable, QStringLiteral("style-name"), QStringLiteral("ce%1").arg(styles[k]));
                if (c.ColSpan > 1) w.writeAttribute(NsTable, QStringLiteral("number-columns-spanned"), QString::number(c.ColSpan));
                // The value attribute carries the number itself, while the paragraphs below hold
                // the text as it was printed.
                if (c.IsNumber) {
                    w.writeAttribute(NsOffice, QStringLiteral("value-type"), QStringLiteral("float"));
                    w.writeAttribute(NsOffice, QStringLiteral("value"), frxXmlNumber(c.Number));
                } else {
                    w.writeAttribute(NsOffice, QStringLiteral("value-type"), QStringLiteral("string"));
                }
                // Each line becomes its own paragraph; an empty text still gives one empty
                // paragraph.
                for (const QString& line : frxXmlText(c.Text).split(u'\n')) {
                    w.writeStartElement(NsText, QStringLiteral("p"));
                    WriteSpans(w, line);
                    w.writeEndElement();
                }
                w.writeEndElement();
                // A spanned cell covers its neighbours, but the format still counts their places,
                // so they are written as covered cells.
                emptyCells(c.ColSpan - 1, QStringLiteral("covered-table-cell"));
                next = c.Col + c.ColSpan;
            }
            if (r.Cells.empty()) emptyCells(1, QStringLiteral("table-cell"));
            w.writeEndElement();
        }
    }
    w.writeEndElement();   // table
    w.writeEndElement();   // spreadsheet
    w.writeEndElement();   // body
    w.writeEndElement();   // document-content
    w.writeEndDocument();
    return out;
}

// Builds a text document with one paragraph per row. Each cell is a tab followed by its text, and
// the tab stops of the row's own paragraph style bring the text to its place on the page.
QByteArray frxPagesToOdtContent(const TfrxPreparedPages& Pages)
{
    const TfrxExportMatrix m(Pages);
    // A paragraph style per row (its tab stops, the space above, a page
    // break before the first row of a page) and a text style per font.
    struct TFontKey {
        QString Name; double Size; unsigned Style;
        bool operator<(const TFontKey& o) const { return std::tie(Name, Size, Style) < std::tie(o.Name, o.Size, o.Style); }
    };
    std::map<TFontKey, int> fonts;
    QByteArray out;
    QXmlStreamWriter w(&out);
    StartDocument(w, QStringLiteral("document-content"));
    w.writeStartElement(NsOffice, QStringLiteral("automatic-styles"));
    int para = 0;
    for (size_t pi = 0; pi < m.Pages.size(); ++pi) {
        // Starts over on each page, as the top of a row is measured from its own page.
        double lastBottom = 0;
        for (size_t ri = 0; ri < m.Pages[pi].Rows.size(); ++ri) {
            const TfrxExportRow& r = m.Pages[pi].Rows[ri];
            w.writeStartElement(NsStyle, QStringLiteral("style"));
            w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("P%1").arg(++para));
            w.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("paragraph"));
            w.writeStartElement(NsStyle, QStringLiteral("paragraph-properties"));
            // The space above is what remains between the estimated end of the text so far and
            // this row's top. After a 12 pt line at top 100, which ends at 118.4, a row at 130
            // gets 11.6 units or "0.307cm". Rows that would overlap get 0.
            w.writeAttribute(NsFo, QStringLiteral("margin-top"), Cm(std::max(0.0, r.Top - lastBottom)));
            w.writeAttribute(NsFo, QStringLiteral("margin-bottom"), QStringLiteral("0cm"));
            // The first page needs no break, since the document starts with it.
            if (pi > 0 && ri == 0) w.writeAttribute(NsFo, QStringLiteral("break-before"), QStringLiteral("page"));
            w.writeStartElement(NsStyle, QStringLiteral("tab-stops"));
            double lineHeight = 0, lastStop = -1;
            for (const TfrxExportCell& c : r.Cells) {
                // The stop lies where the alignment anchors the text: 2 units inside the left or
                // right edge of its frame, or at its middle.
                double stop = c.Left + 2;
                QString type = QStringLiteral("left");
                if (c.HAlign == haRight) { stop = c.Left + c.Width - 2; type = QStringLiteral("right"); }
                else if (c.HAlign == haCenter) { stop = c.Left + c.Width / 2; type = QStringLiteral("center"); }
                // Stops must ascend, because the nth tab of the row has to reach the nth stop. A
                // right-aligned text ending at 100 has its stop at 98; a left-aligned one starting
                // at 50 would get 52 and is moved to 99.
                stop = std::max(stop, lastStop + 1);
                lastStop = stop;
                w.writeEmptyElement(NsStyle, QStringLiteral("tab-stop"));
                w.writeAttribute(NsStyle, QStringLiteral("position"), Cm(stop));
                w.writeAttribute(NsStyle, QStringLiteral("type"), type);
                // Points to report units (96 / 72), times 1.15 for the line spacing, times the
                // lines that the line breaks make: 12 pt on one line gives 18.4. The tallest cell
                // counts for the row.
                lineHeight = std::max(lineHeight, c.Font.Size * 96 / 72 * 1.15 * (c.Text.count(u'\n') + 1));
                fonts.emplace(TFontKey{c.Font.Name, c.Font.Size, c.Font.Style & 3u}, 0);
            }
            w.writeEndElement();   // tab-stops
            w.writeEndElement();   // paragraph-properties
            w.writeEndElement();   // style
            // The maximum keeps a low row beside a tall one from pulling the end of the text back
            // up.
            lastBottom = std::max(lastBottom, r.Top + lineHeight);
        }
    }
    int t = 0;
    // Numbers are given out while the styles are written; the body then finds them by the same
    // key.
    for (auto& [k, id] : fonts) {
        id = ++t;
        w.writeStartElement(NsStyle, QStringLiteral("style"));
        w.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("T%1").arg(id));
        w.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("text"));
        TextProperties(w, k.Style, k.Size);
        w.writeEndElement();
    }
    w.writeEndElement();   // automatic-styles

    w.writeStartElement(NsOffice, QStringLiteral("body"));
    w.writeStartElement(NsOffice, QStringLiteral("text"));
    // Counts the rows again from 1 in the same order as above, which is all that ties a paragraph
    // to its style.
    para = 0;
    for (const TfrxExportPage& p : m.Pages) {
        for (const TfrxExportRow& r : p.Rows) {
            w.writeStartElement(NsText, QStringLiteral("p"));
            w.writeAttribute(NsText, QStringLiteral("style-name"), QStringLiteral("P%1").arg(++para));
            for (const TfrxExportCell& c : r.Cells) {
                // The first cell gets a tab as well, so that the number of tabs always equals the
                // number of stops passed.
                w.writeEmptyElement(NsText, QStringLiteral("tab"));
                w.writeStartElement(NsText, QStringLiteral("span"));
                w.writeAttribute(NsText, QStringLiteral("style-name"),
                                 QStringLiteral("T%1").arg(fonts[TFontKey{c.Font.Name, c.Font.Size, c.Font.Style & 3u}]));
                // The whole text goes in at once; its line breaks become elements, so the row
                // stays one paragraph.
                WriteSpans(w, c.Text);
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    }
    w.writeEndElement();   // text
    w.writeEndElement();   // body
    w.writeEndElement();   // document-content
    w.writeEndDocument();
    return out;
}

// Without prepared pages it returns false before anything is written. A title set by the caller
// wins over the report's name.
bool TfrxODSExport::Export(const TfrxReport& Report)
{
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    if (Title.isEmpty()) Title = Report.ReportName;
    return p && Export(*p);
}

bool TfrxODSExport::Export(const TfrxPreparedPages& Pages)
{
    // Removes the message of an earlier run, as WritePackage itself sets ErrorText only where it
    // fails.
    ErrorText.clear();
    // The parts are temporaries that live until WritePackage returns, long enough for the archive
    // to read them when it closes.
    return WritePackage(FileName, MimeOds,
                        {{"content.xml", frxPagesToOdsContent(Pages, Title)}, {"styles.xml", Styles(Pages)}, {"meta.xml", Meta(Title)}},
                        ErrorText);
}

// Works like the spreadsheet export: the title is settled first because the other overload puts it
// into the meta part.
bool TfrxODTExport::Export(const TfrxReport& Report)
{
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    if (Title.isEmpty()) Title = Report.ReportName;
    return p && Export(*p);
}

bool TfrxODTExport::Export(const TfrxPreparedPages& Pages)
{
    ErrorText.clear();
    // The title goes only into meta.xml here, as a text document has no sheet to name.
    return WritePackage(FileName, MimeOdt,
                        {{"content.xml", frxPagesToOdtContent(Pages)}, {"styles.xml", Styles(Pages)}, {"meta.xml", Meta(Title)}},
                        ErrorText);
}

}  // namespace kl
