#pragma once
// The OpenDocument exports of prepared pages: a spreadsheet (ODS) with the
// rows of all pages in the columns of their places, numbers as numbers; and a
// text document (ODT) with a paragraph per row, its texts at their places by
// tab stops, a page break between pages. Both name "Kelvo" as their creator.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxODSExport {
public:
    QString FileName;
    QString Title;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

class TfrxODTExport {
public:
    QString FileName;
    QString Title;
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

// The package parts (content.xml) that the exports write.
QByteArray frxPagesToOdsContent(const TfrxPreparedPages& Pages, const QString& Title);
QByteArray frxPagesToOdtContent(const TfrxPreparedPages& Pages);

}  // namespace kl
