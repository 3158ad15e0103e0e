#pragma once
// SQL dialects and the SQL execution layer: the one place where SQL text
// meets the database. Values that come from outside are passed as bound
// parameters (positional "?" placeholders in Params), never written into
// the text.

#include "ado/ADODB.h"     // TADOConnection, TADODataSet, TField
#include "rtl/DateUtils.h" // TDateTime

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class QObject;

namespace kl {

class TStringList;

enum TADODatabaseType { adtAccess, adtMSSQL, adtConnectionString, adtMySQL,
                        adtFirebird, adtOracle, adtMSSQLCS, adtSQLite };

// The dialect of the main connection; set by the connect code.
extern TADODatabaseType CurrentDatabaseType;
// True from a network error of a query or statement until the reconnect window reconnected.
extern bool ConnectionLost;
// The main connection (owned by the data module); every routine given no connection uses it.
extern TADOConnection* MainConnection;

// Column type names of the current dialect, filled by the schema engine.
extern QString SQLTypeGUID;
extern QString SQLTypeDateTime;
extern QString SQLTypeInteger;
extern QString SQLTypeFloat;
extern QString SQLTypeBoolean;
extern QString SQLTypeVarchar;
extern QString SQLTypeMoney;
extern QString SQLTypeMemo;
extern QString SQLTypeBlob;
extern QString SQLAddKeyword;
extern QString SQLAlterColumnKeyword;

// The reconnect window registers itself here; true when it reconnected.
using TShowReconnectDBFunc = std::function<bool(const QString& Msg, const QString& Title,
    const QString& Comment, TADOConnection* Connection, const QString& ServerAddress,
    QObject* Owner, bool Reconnect)>;
extern TShowReconnectDBFunc ShowReconnectDBHook;
// Replaces :now, :date and :utcnow (any case) by the literals of dialect T.
QString ReplaceSQLMacros(const QString& SQL, TADODatabaseType T);

// True when a driver's error text tells of a broken connection (the
// reconnect window is offered then).
bool IsNetworkError(const QString& Msg);

// Calls the hook; false without one.
bool ShowReconnectDB(const QString& Msg, const QString& Title, const QString& Comment,
                     TADOConnection* Connection, const QString& ServerAddress, QObject* Owner,
                     bool Reconnect);

// ------------------------------------------------------------------ dialect

TADODatabaseType DatabaseTypeFromConnectionString(const QString& S);
TADODatabaseType DatabaseTypeOfConnection(const TADOConnection* Connection);
TADODatabaseType DatabaseTypeOfDataSet(const TCustomADODataSet* DataSet);
QString DatabaseTypeName(TADODatabaseType T);

QString SQLDateTimeLiteral(TADODatabaseType T, TDateTime Value);
QString SQLDateTime(TDateTime Value);                                  // CurrentDatabaseType
QString SQLDateTimeFor(const TADOConnection* Connection, TDateTime Value);
QString FloatToSQLText(double Value);                                  // Access
QString ODBCDateTimeLiteral(TDateTime Value);                          // SQL Server
QString MySQLDateTimeLiteral(TDateTime Value);
QString SQLiteDateTimeLiteral(TDateTime Value);
QString OracleDateTimeLiteral(TDateTime Value);
// Value in general format with Separator as decimal separator for the moment.
QString FloatToStrSep(QChar Separator, double Value);

QString QuoteIdentifier(const QString& Name);
QString SQLConcat(const QStringList& Parts);
// An ORDER BY term that orders the text Expr as a name in a list (rtl's
// CompareNames): on SQLite by the connections' own collation; MariaDB's
// server collation already orders German text.
QString SQLNameOrder(const QString& Expr);

// ------------------------------------------------------ queries and statements
// Connection nullptr means MainConnection.
//
// A network error (IsNetworkError) of a query or statement goes to a
// connection-lost handler. Outside a transaction the handler closes the
// broken connection and lets the user rebuild it (the reconnect window); a
// query then runs once more, a statement does not (it may have run). Inside a
// transaction the handler only marks the loss: nothing is repeated, the
// routine raises EDatabaseError with sTransactionLost, and the statements
// still to come and the commit fail as well, so nothing of the operation is
// committed. The next query after the transaction ended meets the broken
// connection again and reconnects.

// Broken: the connection that failed (nullptr for a dataset without one),
// Msg: the driver's text. Marks the loss; with Reconnect also closes Broken and
// lets the user rebuild the connection; true when that worked.
using TConnectionLostHandler =
    std::function<bool(const QString& Msg, TADOConnection* Broken, bool Reconnect)>;

// The handler of the routines of this unit: sets ConnectionLost and, with
// Reconnect, closes Broken and offers the reconnect window for MainConnection.
bool MainConnectionLost(const QString& Msg, TADOConnection* Broken, bool Reconnect);

// The text of the error raised for a connection lost inside a transaction.
extern const QString sTransactionLost;

// How a query text is prepared for its dataset.
struct TOpenSQLOptions {
    TADODatabaseType Dialect = adtAccess;   // server cursor for Access, '#' as quote on SQL Server
    bool ReplaceMacros = true;              // :now, :date, :utcnow by the dataset's dialect
    bool WarnUnfilteredTimes = true;        // developer message on MySQL for "select * from times"
};

// Opens a dataset the caller owns (closed first); Params, when given, replace
// its parameters. The result is its Active state.
bool OpenDataSetSQLWith(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params,
                        const TOpenSQLOptions& Options, const TConnectionLostHandler& OnLost);
// False when the statement was dropped because the connection had to be rebuilt.
bool ExecSQLRowsWith(const QString& SQL, int& RowsAffected, TADOConnection* Connection,
                     const QVariantList& Params, const TConnectionLostHandler& OnLost);

// Opens a dataset the caller owns; the result is its Active state. Cursor and
// '#' go by CurrentDatabaseType, macros by the dataset's dialect.
bool OpenDataSetSQL(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params = {});
// A new open dataset that belongs to the caller.
std::unique_ptr<TADODataSet> OpenSQL(const QString& SQL, bool ShowErrors,
                                     TADOConnection* Connection = nullptr,
                                     const QVariantList& Params = {});
// False when the statement was dropped because the connection had to be rebuilt.
bool ExecSQLRows(const QString& SQL, int& RowsAffected, TADOConnection* Connection = nullptr,
                 const QVariantList& Params = {});
bool ExecSQLPlain(const QString& SQL, TADOConnection* Connection = nullptr,
                  const QVariantList& Params = {});
// Never raises a database error: logs and/or shows it and returns false.
bool ExecSQL(const QString& SQL, bool ShowErrors, TStringList* Log = nullptr,
             TADOConnection* Connection = nullptr, const QVariantList& Params = {});
// A counting query with the result column "anzahl"; true when it is above 0.
bool OpenSqlCheckCount(const QString& SQL, bool ShowErrors, TADOConnection* Connection = nullptr,
                       const QVariantList& Params = {});
// The first row's field converted to the variant type of Default; Default for NULL or no row.
QVariant OpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                           bool ShowErrors = false, TADOConnection* Connection = nullptr,
                           const QVariantList& Params = {});
QVariant SelectFieldValue(const QString& Table, const QString& Field, const QString& Where,
                          const QVariant& Default, const QVariantList& Params = {});
bool UpdateFieldValue(const QString& Table, const QString& Field, const QString& Where,
                      const QString& Value, bool SelectAll, const QVariantList& Params = {});
bool TableHasField(const QString& Table, const QString& Field);
int SQLToStringList(const QString& KeyField, const QString& ValueField, const QString& SQL,
                    TStringList* List, const QVariantList& Params = {});
void SetFieldText(TField* Field, const QString& Value);
// The characters a text column of Table holds on the main connection (read
// once per table and connection); 0 when the column is no sized text column
// or cannot be read.
int ColumnSize(const QString& Table, const QString& Column);

// ---------------------------------------------------------- SQL text helpers

QString AddWhereCondition(const QString& SQL, const QString& Condition);
QString ReplaceOrderBy(const QString& SQL, const QString& OrderBy);
QString FormatSQL(const QString& SQL, bool MultiLine);

// ------------------------------------------ column changes and maintenance
// (base/dzDbMaintenance.cpp). The column routines work on the main
// connection in the dialect CurrentDatabaseType, lower-case table and column
// names first, never raise, and write failed statements to Log (may be
// nullptr).

// True when "select <Column> from <Table> where 1 = 0" opens.
bool ColumnExists(const QString& Table, const QString& Column, TADOConnection* Connection = nullptr);
// Adds the column unless it exists; a Default also fills the existing rows.
bool AddColumnIfMissing(const QString& Table, const QString& Column, const QString& ColumnType,
                        const QString& Default, bool NotNull, bool CreateIndex, TStringList* Log);
// Copies the values through the column Column + "_". When the column was
// dropped but could not be made again (or filled again), that temporary
// column keeps the values; the next call finishes the change from it.
bool ChangeColumnType(const QString& Table, const QString& Column, const QString& NewType,
                      const QString& Default, bool NotNull, TStringList* Log);
// False on Oracle and other dialects without a way to rename.
bool RenameColumn(const QString& Table, const QString& OldName, const QString& NewName,
                  const QString& ColumnType, const QString& Default, bool NotNull, TStringList* Log);
// Drops what keeps the column from being dropped (SQL Server: its default
// constraints; SQLite: the indexes on it) and then the column.
bool DropColumn(const QString& Table, const QString& Column, TStringList* Log);

// The Jet engine (Access files) does not exist on this system: no version
// (empty), the check fails with its message, no user list.
QString GetJetVersion();
bool CheckJetVersion();
// Where the Jet driver setup can be had, named in the check's message.
extern QString JetDriverDownloadURL;
bool GetJetUserList(TADOConnection* Connection, TStringList& Lines);
// The version of the data access layer (the Qt SQL module).
QString GetADOVersion();
// Compacts the SQLite database file in place (VACUUM), holding it
// exclusively until the compacted file is committed; connections of other
// threads or programs keep working on it and lose nothing. False, with the
// file as it was, when it is no SQLite file or other connections keep it
// busy past the wait. The main connection is closed for it and opened again
// at the end.
bool CompactJetDatabase(const QString& FileName);
bool BackupMSSQLDatabase(const QString& Database, const QString& BackupFile,
                         const QString& ConnectionString);
// The OLE DB data-link dialog does not exist here: false, ConnectionString empty.
// ParentHandle is a native window handle (WId).
bool PromptConnectionString(quintptr ParentHandle, const QString& Initial, QString& ConnectionString);

} // namespace kl
