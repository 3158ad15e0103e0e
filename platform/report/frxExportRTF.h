#pragma once
// The RTF export of prepared pages: per page the texts line by line, each at
// its place by tab stops, in its font; a page break between pages. The file
// names "Kelvo" as its generator.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxRTFExport {
public:
    QString FileName;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

// The RTF text of the pages (what Export writes).
QByteArray frxPagesToRtf(const TfrxPreparedPages& Pages);

}  // namespace kl
