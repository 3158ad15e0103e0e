#pragma once
// The plain text export of prepared pages: per page its rows as lines, each
// text at the character column of its place; a form feed between pages. UTF-8.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxSimpleTextExport {
public:
    QString FileName;
    bool PageBreaks = true;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

// The text that Export writes.
QString frxPagesToText(const TfrxPreparedPages& Pages, bool PageBreaks = true);

// Shared by the file exports: writes Data to FileName through a save file.
bool frxWriteExportFile(const QString& FileName, const QByteArray& Data, QString& ErrorText);
// The prepared pages of a report, or null with ErrorText set.
const TfrxPreparedPages* frxExportPagesOf(const TfrxReport& Report, QString& ErrorText);

}  // namespace kl
