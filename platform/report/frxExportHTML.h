#pragma once
// The HTML export of prepared pages: one table per page, the texts in the
// rows and columns of their places with their fonts; written as XHTML in
// UTF-8, every text escaped. The document names "Kelvo" as its generator.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxHTMLExport {
public:
    QString FileName;
    QString Title;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

// The document that Export writes.
QByteArray frxPagesToHtml(const TfrxPreparedPages& Pages, const QString& Title);

}  // namespace kl
