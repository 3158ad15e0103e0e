#pragma once
// An ADO-like connection and dataset layer over Qt SQL.
//
// The product code talks to databases the way it did on ADO: a connection
// with an ADO connection string, datasets with a command text that are
// opened, walked, edited and posted, and statements executed with a row
// count. Underneath, each connection is a QSqlDatabase (QSQLITE, QMYSQL or
// QODBC) and each open dataset holds its rows in memory, as ADO's
// client-side cursor does, so that RecordCount, Prior and Locate work on
// every driver.
//
// Errors of the driver are thrown as EADOError (message = the driver's
// text, so callers can look for network errors in it); wrong use of a
// dataset (Post while browsing, unknown field) as EDatabaseError.

#include "ado/DB.h"        // TDataSet, TField, EDatabaseError

#include <QByteArray>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSqlQuery;

namespace kl {

class TADOConnection;
struct TKeptStatement;
struct TKeptSQLiteRead;

// An error reported by the database or its driver.
class EADOError : public EDatabaseError {
public:
    EADOError(const QString& Message, const QString& NativeCode = {})
        : EDatabaseError(Message), FNativeCode(NativeCode) {}
    const QString& NativeCode() const { return FNativeCode; }
private:
    QString FNativeCode;
};

// The collation every SQLite connection of the programs knows: the order of
// names in lists (CompareNames). Only statements name it, never a schema
// object, so that the file stays readable by any SQLite.
inline constexpr char SQLiteNameCollation[] = "klnames";

enum TCursorLocation { clUseServer, clUseClient };

enum TExecuteOption { eoAsyncExecute = 1, eoAsyncFetch = 2, eoAsyncFetchNonBlocking = 4, eoExecuteNoRecords = 8 };
using TExecuteOptions = quint32;

// A named or positional value bound to a statement.
struct TParameter {
    QString Name;                             // empty: positional ("?")
    QVariant Value;
};

class TParameters {
public:
    int Count() const { return int(FItems.size()); }
    TParameter& operator[](int I) { return FItems[size_t(I)]; }
    const TParameter& operator[](int I) const { return FItems[size_t(I)]; }
    TParameter* FindParam(const QString& Name);              // case-insensitive
    TParameter& ParamByName(const QString& Name);            // throws EDatabaseError when missing
    TParameter& AddParameter(const QString& Name, const QVariant& Value);
    void AddValues(const QVariantList& Values);              // positional
    void Clear() { FItems.clear(); }
private:
    std::vector<TParameter> FItems;
};

// A statement run by TADOConnection::ExecQuery, with its result. It is
// either a fresh query or one of the connection's kept prepared statements;
// a kept one is finished and free for the next run of its text once this is
// gone. Keep it no longer than its rows are needed.
class TExecutedQuery {
public:
    explicit TExecutedQuery(std::shared_ptr<TKeptStatement> Statement);
    ~TExecutedQuery();
    TExecutedQuery(TExecutedQuery&& Other) noexcept = default;
    TExecutedQuery& operator=(TExecutedQuery&&) = delete;
    TExecutedQuery(const TExecutedQuery&) = delete;
    TExecutedQuery& operator=(const TExecutedQuery&) = delete;

    QSqlQuery& Query();
    QSqlQuery* operator->() { return &Query(); }
    bool Kept() const;                        // one of the connection's kept statements

private:
    std::shared_ptr<TKeptStatement> FStatement;
};

// ADO-style connection. ConnectionString is kept as given; Open() maps it to
// a Qt driver (SQLite file, MariaDB/MySQL, ODBC) or throws EADOError with a
// clear text when the kind is not available here (Jet, Oracle).
class TADOConnection {
public:
    TADOConnection();
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    QString ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const QString& Value);  // closes an open connection
    // A password given apart from the connection string; it wins over
    // "Password="/"Pwd=" of the string and is handed to the driver as a setting.
    void SetPassword(const QString& Value) { FPassword = Value; }
    QString Provider() const { return FProvider; }
    void SetProvider(const QString& Value) { FProvider = Value; }

    int CommandTimeout = 30;                  // seconds
    int ConnectionTimeout = 15;               // seconds
    bool LoginPrompt = false;
    bool KeepConnection = true;
    TCursorLocation CursorLocation = clUseClient;

    void Open();                              // throws EADOError
    void Close();
    bool Connected() const;
    void SetConnected(bool Value);

    // Executes a statement; returns the rows affected (-1 when unknown). Throws EADOError.
    // Opens a closed connection first. Positional ("?") and named (":name")
    // parameters are bound, never put into the text.
    int Execute(const QString& SQL, const QVariantList& Params = {}, TExecuteOptions Options = eoExecuteNoRecords);
    int Execute(const QString& SQL, const TParameters& Params, TExecuteOptions Options = eoExecuteNoRecords);

    // Nested calls count: only the outermost BeginTrans begins and only the
    // outermost CommitTrans commits. A rollback at an inner level rolls the
    // whole transaction back when the outermost level ends, and that
    // CommitTrans then throws EDatabaseError instead of reporting success.
    // Commit or rollback without a transaction throws EDatabaseError.
    int BeginTrans();                         // the new nesting level
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const { return FTransactionLevel > 0; }

    QStringList GetTableNames() const;
    QStringList GetFieldNames(const QString& Table) const;

    std::function<void(TADOConnection*)> AfterConnect, AfterDisconnect;

    // The Qt connection behind it (valid while connected).
    QSqlDatabase Database() const;
    QString DriverName() const;               // "QSQLITE", "QMYSQL", "QODBC" or empty

    // Used by the datasets: runs SQL on this connection (opened if needed),
    // forward-only, with values already in the driver's form bound to its
    // placeholders (by name where Names has one, else by position).
    // Throws EADOError when it fails.
    // On SQLite and MySQL/MariaDB a statement with bound values is prepared
    // once per text and kept (at most MaxKeptStatements, the least recently
    // used go first); the next run of the same text binds its values again
    // and runs it without a new prepare. A kept statement still in use (the
    // result of an earlier call is alive) is never handed out again: that
    // run gets a fresh query. A statement that fails is not kept. Close,
    // Open and statements that change the schema drop them all.
    TExecutedQuery ExecQuery(const QString& SQL, const QVariantList& BoundValues,
                             const QStringList& Names = {});
    static constexpr int MaxKeptStatements = 64;
    int KeptStatementCount() const { return int(FKept.size()); }
    // Prepares this connection has made for kept statements (for tests and benches).
    qint64 KeptPrepareCount() const { return FKeptPrepares; }

    // The SQLite reads of the datasets with bound values, kept the same way
    // (they go straight through sqlite3, not through ExecQuery).
    int KeptReadCount() const { return int(FKeptReads.size()); }

private:
    void DropKeptStatements();
    // MySQL/MariaDB: whether the text, prepared but not run, gives rows.
    bool ReturnsRows(const QString& SQL);
    QSet<QString> FReadingTexts;              // texts known to give rows
    std::vector<std::shared_ptr<TKeptStatement>> FKept;   // least recently used first
    std::vector<std::shared_ptr<TKeptSQLiteRead>> FKeptReads;   // least recently used first
    qint64 FKeptPrepares = 0;

    void EndTransaction(bool Commit);
    // The columns that identify a row of Table: its "<table>_nr" column or
    // the one named by its singular, else its declared primary key; empty
    // when it has none. Read once per connection and schema change.
    QStringList TableKey(const QString& Table);

    std::map<QString, QStringList> FTableKeys;

    QString FConnectionString;
    QString FPassword;
    QString FProvider;
    QString FQtName;                          // name of the QSqlDatabase connection
    QString FDriver;                          // Qt driver of the open connection
    int FTransactionLevel = 0;
    bool FRollbackOnly = false;               // an inner level rolled back
    bool FUtf8Text = false;                   // ODBC to MySQL/MariaDB: texts bound as UTF-8 bytes

    friend class TCustomADODataSet;
};

// Dataset on a connection (or on a connection string of its own).
// Open() runs CommandText and fetches the rows; Post and Delete on a query
// of a single table write UPDATE/INSERT/DELETE with bound values. A row is
// found by the table's key (TADOConnection::TableKey), which Open selects
// along unseen when the query does not; a table without key is found by all
// the row's original values. A write that would change other than exactly
// one row changes nothing and throws EDatabaseError.
class TCustomADODataSet : public TDataSet {
public:
    TCustomADODataSet() = default;
    ~TCustomADODataSet() override;

    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* Value) { FConnection = Value; }
    QString ConnectionString() const;         // the connection's, else the own one
    void SetConnectionString(const QString& Value) { FOwnConnectionString = Value; }

    QString CommandText() const { return FCommandText; }
    // A new text drops the parameters of the old one, as ADO does: set the
    // text first, then its parameters.
    void SetCommandText(const QString& Value);
    // Bound at every Open and ExecSQL, all of them and only them: their
    // number must be the number of placeholders of the text.
    TParameters& Parameters() { return FParameters; }

    // Runs CommandText as a statement that returns no rows (TADOQuery.ExecSQL).
    int ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

    TCursorLocation CursorLocation = clUseClient;
    int CacheSize = 1;
    TExecuteOptions ExecuteOptions = 0;
    // Open reads in a transaction that cannot write, for texts that come from
    // outside (report templates): on SQLite with "PRAGMA query_only", on
    // MySQL/MariaDB as "START TRANSACTION READ ONLY" (refused while the
    // connection is in a transaction of its own). Other drivers read as usual.
    bool ReadOnlyTransaction = false;

    // The table that Post and Delete write to; worked out from CommandText
    // ("select ... from <table>" without a join) unless set.
    QString UpdateTable() const;
    void SetUpdateTable(const QString& Value) { FUpdateTable = Value; }

protected:
    void InternalOpen() override;
    void InternalPost(bool Inserting, const QVariantList& OldValues, QVariantList& NewValues) override;
    void InternalDelete(const QVariantList& Values) override;

private:
    TADOConnection* ActiveConnection();
    void BindParameters(const TADOConnection* Conn, QVariantList& Values, QStringList& Names) const;
    void Read(TADOConnection* Conn, const QString& SQL, int Hidden, const QVariantList& Values,
              const QStringList& Names, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue);
    void ReadSQLite(TADOConnection* Conn, const QString& SQL, const QVariantList& Values, const QStringList& Names,
                    std::vector<FieldDef>& Defs, std::vector<bool>& ByValue);
    void ReadQt(TADOConnection* Conn, const QString& SQL, const QVariantList& Values, const QStringList& Names,
                std::vector<FieldDef>& Defs, std::vector<bool>& ByValue);
    bool ReadMySQLText(TADOConnection* Conn, const QString& SQL, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue);
    // n columns of no type yet, none of them typed by value.
    void ResetColumns(int n, std::vector<FieldDef>& Defs, std::vector<bool>& ByValue);
    // Types the columns of Defs that ByValue marks by the values in the row
    // store, and converts those values to the type.
    void TypeByValue(std::vector<FieldDef>& Defs, const std::vector<bool>& ByValue);
    // With EachRow: hands the row just read to it and drops it; the first
    // row fixes the fields (Typed tells whether it did).
    void PassRow(std::vector<FieldDef>& Defs, const std::vector<bool>& ByValue, bool& Typed);
    // Finds the row by its key, or by all its values when it has no key
    // (Binds gets the values); ByKey tells which.
    QString WhereClause(TADOConnection* Conn, const QVariantList& OldValues,
                        QVariantList& Binds, bool& ByKey) const;
    // Runs an UPDATE or DELETE of one row; anything but one row hit is undone and thrown.
    void WriteOneRow(TADOConnection* Conn, const QString& SQL, const QVariantList& Binds, bool ByKey, bool Deleting);

    TADOConnection* FConnection = nullptr;
    std::unique_ptr<TADOConnection> FOwnConnection;
    QString FOwnConnectionString;
    QString FCommandText;
    QString FUpdateTable;
    TParameters FParameters;
    std::vector<bool> FInTable;               // per column: a column of a table (not an expression)
    std::vector<QString> FOrigin;             // per column: the table column it comes from, where known
    std::vector<int> FKeyFields;              // row positions of the key columns; empty: no key
    std::vector<TFieldType> FTypes;           // per column, hidden ones included
    int FRowsAffected = 0;
    bool FPassedRows = false;                 // this Open handed rows to EachRow
};

class TADODataSet : public TCustomADODataSet {
public:
    using TCustomADODataSet::TCustomADODataSet;
};

class TADOQuery : public TCustomADODataSet {
public:
    using TCustomADODataSet::TCustomADODataSet;
};

} // namespace kl
