#pragma once
// The XML export of prepared pages as a spreadsheet in the XML format of the
// office programs (SpreadsheetML): one worksheet holding the rows of all
// pages in the columns of their places, numbers as numbers. The document
// names "Kelvo" as its author.
#include <QString>

namespace kl {

class TfrxReport;
class TfrxPreparedPages;

class TfrxXMLExport {
public:
    QString FileName;
    QString Title;
    // An earlier file stays as it was when writing fails; ErrorText tells why.
    bool Export(const TfrxReport& Report);
    bool Export(const TfrxPreparedPages& Pages);
    QString ErrorText;
};

// The document that Export writes.
QByteArray frxPagesToSpreadsheetXml(const TfrxPreparedPages& Pages, const QString& Title);
// A worksheet name from a title: at most 31 characters, none of []:*?/\ (default "Tabelle1").
QString frxSheetName(const QString& Title);

}  // namespace kl
