#pragma once
// The web server's protocol, client side: the response record, the base
// address of every request, and the texts the requests carry (the SQL with
// its bound values written in as literals, the "sqlselect"/"sqlcommand"
// objects and the commands, all written by a JSON writer so that quotes in
// the values stay valid JSON).

#include "base/dzDb.h"   // TADODatabaseType

#include <QString>
#include <QVariantList>

namespace kl {

struct TKLAPIRESTResponse {
    int errorcode = 0;
    QString errortext;
    int statuscode = 0;
    QString statustext;
    QString return_;   // the server's "return" member
    void Reset() { *this = TKLAPIRESTResponse(); }
};

// Fills the record from a JSON object with the members errorcode,
// errortext, statuscode, statustext and return; errorcode 5 for text that
// is not a JSON object.
void ParseRESTResponse(const QString& Text, TKLAPIRESTResponse& Response);

// "<address>:<port>/". An address without scheme gets "http://"; one that
// names https keeps it; "http://" alone is taken as it is.
QString BuildRESTBaseURL(const QString& ServerUrl, int Port);

// The SQL text with each "?" outside quoted text replaced by the literal of
// its value in the server's dialect: NULL, 1/0 for Booleans, numbers with
// ".", texts in single quotes with quotes (and on MySQL backslashes)
// doubled, date-times (QDateTime) as the dialect's date-time literal. A
// count of "?" that differs from the count of values raises EDatabaseError.
QString RESTSQLWithLiterals(const QString& SQL, const QVariantList& Params, TADODatabaseType Dialect);

// {"sqlselect":"<SQL>"} and {"sqlcommand":"<SQL>"}, compact.
QString RESTSelectJSON(const QString& SQL);
QString RESTCommandJSON(const QString& SQL);

} // namespace kl
