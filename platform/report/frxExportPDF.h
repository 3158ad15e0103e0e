#pragma once
// The PDF export of prepared pages (QPdfWriter); the file names "Kelvo" as its creator.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxPDFExport {
public:
    QString FileName;
    QString Title;
    QString Author;
    QString Subject;
    int Resolution = 1200;
    // Writes the prepared pages of Report; an earlier file stays as it was when
    // writing fails. ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

}  // namespace kl
