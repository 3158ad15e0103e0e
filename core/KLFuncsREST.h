#pragma once
// The data layer's web-server branch: queries and statements run on the
// central database through the web server. Bound values are written into
// the SQL text as literals of the server's dialect (RESTSQLWithLiterals);
// keys put into SQL pass IsGUID. Also the client objects the program keeps
// for the web server, and the web-server twins of a few product routines.

#include "core/KLClassesREST.h"
#include "core/KLFuncsProduct.h"   // KLTextphraseGroupID

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <vector>

namespace kl {

class TDataSet;

// The dialect of the central database behind the web server, for the
// literals of bound values.
extern TADODatabaseType RESTServerDatabaseType;

// Fills RESTDataAccess with the routines below; the program calls it at start-up.
void RegisterRESTDataAccess();

// On errorcode 0 Rows holds one dictionary per row (lower-case member
// name to value); false otherwise.
bool RESTSelectRows(const QString& SQL, std::vector<TKLRow>& Rows, TKLAPIRESTResponse& Response,
                    const QVariantList& Params = {});
// A new in-memory dataset with the rows; nullptr when SQL is empty or the request failed.
std::unique_ptr<TDataSet> RESTOpenSQL(const QString& SQL, const QVariantList& Params = {});
// False when SQL is empty or the request failed.
bool RESTOpenSQLInto(TDataSet* DataSet, const QString& SQL, const QVariantList& Params = {});
// Nothing for an empty SQL; raises with errortext when errorcode is not 0.
void RESTExecSQL(const QString& SQL, TKLAPIRESTResponse& Response, const QVariantList& Params = {});
// Default, or the first row's value of FieldName (the part after " AS "),
// converted to Default's type; NULL gives Default. The name is compared in
// lower case; a name the row lacks raises.
QVariant RESTOpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                               const QVariantList& Params = {});
// True when the first row has a member "anzahl" above 0.
bool RESTOpenSqlCheckCount(const QString& SQL, const QVariantList& Params = {});
// The columns can be read from the table; any error gives false.
bool RESTTableExists(const QString& Table, const QString& Columns);

// The clients the program keeps (the running project of the user status is
// read from its klobject).
TKLRESTClientSide<TKLObjectUser>& RESTUserClient();
TKLRESTClientSideProject& RESTProjectClient();
TKLRESTClientSide<TKLObjectTimestamp>& RESTTimestampClient();
TKLRESTClientSide<TKLObjectUserStatus>& RESTUserStatusClient();
TKLRESTClientSideLogin& RESTLoginClient();

// Twins of GetProjectCaption, GetClientCaption and InsertTextphrase; the
// keys must be GUIDs.
QString RESTGetProjectCaption(const QString& ProjectNr, bool WithClient, bool WithNumber);
QString RESTGetClientCaption(const QString& ClientNr, bool WithId);
// The new phrase's key; empty when nothing was added (an error is shown).
QString RESTInsertTextphrase(const QString& Text, KLTextphraseGroupID GroupId);

} // namespace kl
