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
// Counts the live, active account (SyncClient_Nr) of the user (user_nr) on the server.
extern const QString sOwnAccountSQL;

// Whole seconds of a date-time and back: LastChange is compared at seconds.
qint64 Seconds(TDateTime D);
TDateTime FromSeconds(qint64 S);
// The account's mark after a scan begun at ScanStart: the allowed clock
// difference before it, at the whole second at or before that moment. The
// next run counts its rows from the mark on and takes the mark plus the
// difference as this scan's start, so that mark must not lie after it: a
// row written later in the scan's first second was not seen by the scan.
TDateTime ScanMark(TDateTime ScanStart);
// A date-time column as UTC; a text form (SQLite expressions) is parsed.
TDateTime FieldDateTime(const TField* F);
// A date-time value of a web server's row: a number of days, or a text.
TDateTime RowDate(const QVariant& V);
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

// Text cut to Size characters (0: unsized) without splitting a character
// pair; Cut, when it was cut, gets the column's note for the run's log.
QString CutToColumn(const QString& Text, int Size, const QString& Column, QStringList& Cut);

// The tables of rows that belong to one user (stamps, history, tasks).
bool IsPerUserTable(const QString& Table);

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
