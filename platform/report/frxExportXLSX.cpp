/*
 * Builds an XLSX workbook from the export matrix with libxlsxwriter. The workbook is written to a
 * temporary folder, read back as a whole and handed to the common save-file function. Cell formats
 * are created on demand and shared between cells that look alike. The temporary folder lives until
 * the page overload returns, so it outlasts both the closing and the reading of the workbook.
 */
#include "report/frxExportXLSX.h"

#include "report/frxEngine.h"
#include "report/frxExportMatrix.h"
#include "report/frxExportText.h"
#include "report/frxExportXML.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace kl {

namespace {

// What makes two cells share one format. The ordering lets it serve as a map key, so a new field
// must also enter the comparison.
struct TFormatKey {
    unsigned FontStyle;
    int Align;
    int Decimals;   // -1: text
    bool Thousands;
    bool operator<(const TFormatKey& o) const
    {
        return std::tie(FontStyle, Align, Decimals, Thousands) < std::tie(o.FontStyle, o.Align, o.Decimals, o.Thousands);
    }
};

// Excel's limit for the text of a cell.
constexpr qsizetype MaxCellText = 32767;

}  // namespace

bool TfrxXLSExport::Export(const TfrxReport& Report)
{
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    if (Title.isEmpty()) Title = Report.ReportName;
    return p && Export(*p);
}

bool TfrxXLSExport::Export(const TfrxPreparedPages& Pages)
{
    ErrorText.clear();
    // The library writes to a path: first into a folder of our own, then the
    // whole file through a save file, so that an earlier file stays on failure.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        ErrorText = dir.errorString();
        return false;
    }
    const QString tmp = dir.filePath(QStringLiteral("export.xlsx"));
    const QByteArray tmpName = QFile::encodeName(tmp);
    const QByteArray tmpDir = QFile::encodeName(dir.path());
    lxw_workbook_options options{};
    // The library's own scratch files go into the same folder and vanish with it.
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(tmpName.constData(), &options);
    if (!wb) {
        ErrorText = QStringLiteral("Die Arbeitsmappe kann nicht angelegt werden.");
        return false;
    }
    const QByteArray title = frxXmlText(Title).toUtf8();
    const QByteArray author = QByteArrayLiteral("Kelvo");
    lxw_doc_properties props{};
    props.title = const_cast<char*>(title.constData());
    props.author = const_cast<char*>(author.constData());
    workbook_set_properties(wb, &props);
    const QByteArray sheetName = frxSheetName(Title).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.constData());

    const TfrxExportMatrix m(Pages);
    std::map<TFormatKey, lxw_format*> formats;
    auto formatOf = [&](const TfrxExportCell& c) {
        // Only the two lowest style bits, bold and italic, count. A text gets -1 decimals and no
        // thousands flag, so these never split the formats of texts.
        const TFormatKey k{c.Font.Style & 3u, int(c.HAlign), c.IsNumber ? c.Decimals : -1, c.IsNumber && c.Thousands};
        auto it = formats.find(k);
        if (it != formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        format_set_text_wrap(f);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (k.Align == haRight) format_set_align(f, LXW_ALIGN_RIGHT);
        else if (k.Align == haCenter) format_set_align(f, LXW_ALIGN_CENTER);
        if (k.FontStyle & 1) format_set_bold(f);
        if (k.FontStyle & 2) format_set_italic(f);
        if (k.Decimals >= 0) {
            QString nf = k.Thousands ? QStringLiteral("#,##0") : QStringLiteral("0");
            // Two decimals with thousands give "#,##0.00", none without thousands give "0".
            if (k.Decimals > 0) nf += u'.' + QString(k.Decimals, u'0');
            format_set_num_format(f, nf.toLatin1().constData());
        }
        formats.emplace(k, f);
        return f;
    };
    // A column of 75 units becomes (75 - 5) / 7 = 10 characters wide; narrow ones get at least 1.
    for (int c = 0; c < m.ColumnCount(); ++c)
        // Character widths of the default font: about 7 pixels, 5 of padding.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(1.0, (m.ColumnWidth(c) - 5) / 7), nullptr);

    // The counter runs on across pages, so the pages follow each other without a gap.
    lxw_row_t row = 0;
    for (const TfrxExportPage& p : m.Pages) {
        for (const TfrxExportRow& r : p.Rows) {
            for (const TfrxExportCell& c : r.Cells) {
                lxw_format* f = formatOf(c);
                // Cut before the conversion to UTF-8, so the limit counts UTF-16 units and not
                // bytes.
                const QByteArray text = frxXmlText(c.Text).left(MaxCellText).toUtf8();
                const lxw_col_t col = lxw_col_t(c.Col);
                // Merging writes an empty text into the first cell. The value therefore has to be
                // written afterwards, or it would be lost.
                if (c.ColSpan > 1)
                    worksheet_merge_range(ws, row, col, row, lxw_col_t(c.Col + c.ColSpan - 1), "", f);
                if (c.IsNumber) worksheet_write_number(ws, row, col, c.Number, f);
                else worksheet_write_string(ws, row, col, text.constData(), f);
            }
            ++row;
        }
    }
    // Closing writes the file and releases the workbook with its sheet and formats; none of them
    // may be used below this call.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        ErrorText = QString::fromUtf8(lxw_strerror(err));
        return false;
    }
    QFile f(tmp);
    if (!f.open(QIODevice::ReadOnly)) {
        ErrorText = f.errorString();
        return false;
    }
    return frxWriteExportFile(FileName, f.readAll(), ErrorText);
}

}  // namespace kl
