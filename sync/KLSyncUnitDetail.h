#pragma once
// The helpers that the two halves of the synchronisation (over a second
// connection and through the web server) share; only their sources include it.

#include "base/dzDb.h"
#include "sync/KLSyncUnit.h"
#include "rtl/DateUtils.h"

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

namespace kl {

class TADOConnection;
class TADODataSet;
class TField;

namespace syncdetail {

extern const QString sTitle;
extern const QString sAdmin;
extern const QString sConnectFailed;
extern const QString sSameDatabase;

// Whole seconds of a date-time and back: LastChange is compared at seconds.
qint64 Seconds(TDateTime D);
TDateTime FromSeconds(qint64 S);
// A date-time column as UTC; a text form (SQLite expressions) is parsed.
TDateTime FieldDateTime(const TField* F);
// The database's own current UTC time, and the time the run lock reaches back.
QString ServerNowSQL(TADODatabaseType T);
QString ServerLockCutoffSQL(TADODatabaseType T);
QString ServerSecondsAgoSQL(TADODatabaseType T, int Seconds);
QString LiveRunSQL(TADODatabaseType T, const QString& Alias);
std::unique_ptr<TADODataSet> Query(TADOConnection* C, const QString& SQL, const QVariantList& Params = {});
QVariant FirstValue(TADOConnection* C, const QString& SQL, const QVariantList& Params = {});
QString Literal(TADOConnection* C, TDateTime V);
void ProcessMessages();
// Seconds that the clocks of client and server may differ (Kelvo.ini).
int AllowedClockDifference();
// The columns whose values the transfer leaves to each side (LastChange,
// the users' own settings and login state, the live invoice number).
bool OwnColumnOfEachSide(const QString& Table, const QString& Column);

// A row of another user's (a stamp, a history entry, a task) goes to the
// server only when the session user may change it there, as the windows
// allow: as administrator or with the table's right for other users' rows.
// UserNr and CreatorNr are the row's owner columns on one side (CreatorNr
// counts for tasks only); an empty owner counts as the user's own.
bool IsPerUserTable(const QString& Table);
bool MaySendRowOf(const QString& Table, const QString& UserNr, const QString& CreatorNr);

} // namespace syncdetail

// The server database as the run lock, the heartbeat and the run's end see
// it: a second connection or the web server's command channel.
struct TKLSync::TServerChannel {
    TADODatabaseType Dialect = adtMySQL;
    std::function<void(const QString& SQL, const QVariantList& Params)> Exec;
    // The first row's values of Columns (date-times as TDateTime); empty without a row.
    std::function<QVariantList(const QString& SQL, const QVariantList& Params, const QStringList& Columns)> Row;
};
} // namespace kl
