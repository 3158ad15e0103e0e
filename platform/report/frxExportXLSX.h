#pragma once
// The Excel export of prepared pages (XLSX through libxlsxwriter): one
// worksheet holding the rows of all pages in the columns of their places,
// numbers as numbers in the shown number of decimals. The workbook names
// "Kelvo" as its author.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxXLSExport {
public:
    QString FileName;
    QString Title;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

}  // namespace kl
