/*
 * Lays the cells of an export matrix out as plain text and holds the file helpers that other
 * exports use too. Horizontal places become character columns counted from the leftmost column of
 * the matrix, and the finished text goes out as UTF-8 through the common save-file function.
 */
#include "report/frxExportText.h"

#include "report/frxEngine.h"
#include "report/frxExportMatrix.h"

#include <QSaveFile>

#include <cmath>

namespace kl {

namespace {

constexpr double UnitsPerChar = 8;   // a 10-pt fixed-pitch character

}  // namespace

QString frxPagesToText(const TfrxPreparedPages& Pages, bool PageBreaks)
{
    const TfrxExportMatrix m(Pages);
    // The leftmost text starts a line.
    const double origin = m.ColumnLefts.empty() ? 0 : m.ColumnLefts.front();
    QString out;
    for (size_t pi = 0; pi < m.Pages.size(); ++pi) {
        if (pi > 0 && PageBreaks) out += u'\f';
        for (const TfrxExportRow& row : m.Pages[pi].Rows) {
            // A text with line breaks continues at its column on the next lines.
            std::vector<QStringList> parts;
            int lines = 1;
            for (const TfrxExportCell& c : row.Cells) {
                QStringList l = c.Text.split(u'\n');
                // A tab would count as one character but show wider, shifting the texts behind it.
                for (QString& s : l) s.replace(u'\t', u' ');
                lines = std::max(lines, int(l.size()));
                parts.push_back(std::move(l));
            }
            for (int li = 0; li < lines; ++li) {
                QString line;
                for (size_t ci = 0; ci < row.Cells.size(); ++ci) {
                    const QString s = parts[ci].value(li);
                    // The character column: a cell 80 units right of the origin starts at 80 / 8 =
                    // 10.
                    const int at = int(std::lround((row.Cells[ci].Left - origin) / UnitsPerChar));
                    // A cell with fewer lines than its row yields an empty text here. It only pads
                    // up to its column.
                    if (s.isEmpty()) {
                        if (line.size() < at) line += QString(at - line.size(), u' ');
                        continue;
                    }
                    int pad = at - int(line.size());
                    // When the text before runs up to or past this column, one blank keeps the two
                    // apart, and the rest of the line moves right.
                    if (!line.isEmpty() && !line.endsWith(u' ') && pad < 1) pad = 1;
                    if (pad > 0) line += QString(pad, u' ');
                    line += s;
                }
                while (line.endsWith(u' ')) line.chop(1);
                out += line + u'\n';
            }
        }
    }
    return out;
}

bool frxWriteExportFile(const QString& FileName, const QByteArray& Data, QString& ErrorText)
{
    ErrorText.clear();
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        ErrorText = file.errorString();
        return false;
    }
    // A short write counts as a failure. Without the commit the save file drops its data and the
    // target stays.
    if (file.write(Data) != Data.size() || !file.commit()) {
        ErrorText = file.errorString();
        return false;
    }
    return true;
}

const TfrxPreparedPages* frxExportPagesOf(const TfrxReport& Report, QString& ErrorText)
{
    if (!Report.PreparedPages()) ErrorText = QStringLiteral("Der Bericht ist nicht vorbereitet.");
    return Report.PreparedPages();
}

bool TfrxSimpleTextExport::Export(const TfrxReport& Report)
{
    const TfrxPreparedPages* p = frxExportPagesOf(Report, ErrorText);
    return p && Export(*p);
}

bool TfrxSimpleTextExport::Export(const TfrxPreparedPages& Pages)
{
    return frxWriteExportFile(FileName, frxPagesToText(Pages, PageBreaks).toUtf8(), ErrorText);
}

}  // namespace kl
