#pragma once
// The product's data-access layer on top of the SQL layer of dzDb. The query
// and statement routines run their SQL on the main connection, or, while
// RESTMode is on, send the same text to the web server through the routines
// the REST client registers in RESTDataAccess. Values from outside are bound
// parameters (Params, positional "?") beside the SQL text, never written into it.

#include "base/dzDb.h" // TADODatabaseType, TADOConnection, TADODataSet

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>

class QObject;

namespace kl {

class TStringList;

// Selects the web-server branch of the routines below.
extern bool RESTMode;

// The web-server branch. The REST client fills these at start-up; while a
// routine is empty the branch acts as a request that could not reach the
// server: no dataset, false, Default, and an exception for a statement.
struct TRESTDataAccess {
    // A new in-memory dataset with the rows, nullptr when the request failed.
    std::function<std::unique_ptr<TDataSet>(const QString& SQL, const QVariantList& Params)> OpenSQL;
    std::function<bool(TDataSet* DataSet, const QString& SQL, const QVariantList& Params)> OpenSQLInto;
    std::function<QVariant(const QString& SQL, const QString& FieldName, const QVariant& Default,
                           const QVariantList& Params)> OpenSQLFieldValue;
    std::function<bool(const QString& SQL, const QVariantList& Params)> OpenSqlCheckCount;
    // The response's errorcode; raises an exception with the error text when it is not 0.
    std::function<int(const QString& SQL, const QVariantList& Params)> ExecSQL;
};
extern TRESTDataAccess RESTDataAccess;

class TKLADOConnection : public TADOConnection {
public:
    TKLADOConnection();
    ~TKLADOConnection();
    // This connection as a TKLADOConnection, nullptr when it is another kind
    // (TADOConnection is not polymorphic, so no dynamic_cast).
    static TKLADOConnection* FromConnection(TADOConnection* Connection);

    bool ReadSettingsFromIni() const { return FReadSettingsFromIni; }
    void SetReadSettingsFromIni(bool Value) { FReadSettingsFromIni = Value; }
    TADODatabaseType DatabaseType() const { return DatabaseTypeOfConnection(this); }
    // Takes the connection string of the configured database (empty file
    // name: the shared configuration file); true when there is one.
    bool ReadSettings(const QString& IniFileName);

    bool ADOConnectionLost = false;           // a statement failed with a network error
    QObject* ReconnectParentForm = nullptr;   // owner of the reconnect window
    QString ReconnectServerIP;                // address the reconnect window pings

private:
    bool FReadSettingsFromIni = false;
};

class TKLDataSet : public TADODataSet {
public:
    // With CreateConnection the dataset owns a TKLADOConnection, uses it and
    // reads its settings from the shared configuration file.
    explicit TKLDataSet(bool CreateConnection = false);
    ~TKLDataSet() override;

    TADODatabaseType DatabaseType() const { return DatabaseTypeOfDataSet(this); }
    // The same for the dataset's own connection string.
    bool ReadSettings(const QString& IniFileName);

    bool ReadSettingsFromIni = false;
    bool CreateNewConnection = false;

private:
    std::unique_ptr<TKLADOConnection> FOwnedConnection;
};

// ------------------------------------------------------ queries and statements
// Connection nullptr means MainConnection.

// The caller owns the dataset; in REST mode nullptr when the request failed.
std::unique_ptr<TDataSet> DataOpenSQL(const QString& SQL, const QVariantList& Params = {});
// Opens SQL into a dataset the caller owns (on ADO a TCustomADODataSet).
bool DataOpenSQLInto(TDataSet* DataSet, const QString& SQL, const QVariantList& Params = {});
// The first row's field converted to the variant type of Default; Default for NULL or no row.
QVariant DataOpenSQLFieldValue(const QString& SQL, const QString& FieldName, const QVariant& Default,
                               const QVariantList& Params = {});
// A counting query with the result column "anzahl"; true when it is above 0.
bool DataOpenSqlCheckCount(const QString& SQL, const QVariantList& Params = {});
bool DataExecSQL(const QString& SQL, bool ShowError = true, TStringList* ErrorLog = nullptr,
                 TADOConnection* Connection = nullptr, const QVariantList& Params = {});
bool DataExecSQLEx(const QString& SQL, bool ShowError = true, TStringList* ErrorLog = nullptr,
                   TADOConnection* Connection = nullptr, const QVariantList& Params = {});
// One line per row: FieldName, or FieldName + ";" + FieldName2 with line breaks as "/n".
int FillListFromSQL(const QString& FieldName, const QString& FieldName2, const QString& SQL,
                    TStringList* List, const QVariantList& Params = {});

std::unique_ptr<TKLDataSet> CreateOpenDataSet(const QString& SQL, bool ShowError,
                                              TADOConnection* Connection = nullptr,
                                              const QVariantList& Params = {});
// On a connection of its own to the configured database.
std::unique_ptr<TKLDataSet> CreateOpenDataSetByConnectionString(const QString& SQL, bool ShowError,
                                                                const QVariantList& Params = {});
// These two are dzDb's OpenDataSetSQLWith and ExecSQLRowsWith (a broken
// connection inside a transaction fails the operation, see there) with this
// unit's handling of a lost connection: the failing connection itself is
// reconnected, with its ReconnectParentForm and ReconnectServerIP.
// Params, when given, replace the dataset's parameters. The result is its
// Active state. Cursor and '#' go by the dataset's dialect; no macros.
bool DataOpenDataSetSQL(TCustomADODataSet* DataSet, const QString& SQL, const QVariantList& Params = {});
// False when the statement was dropped because the connection had to be rebuilt.
bool DataExecSQLRows(const QString& SQL, int& RowsAffected, TADOConnection* Connection = nullptr,
                     const QVariantList& Params = {});
bool DataExecSQLPlain(const QString& SQL, TADOConnection* Connection = nullptr,
                      const QVariantList& Params = {});
// Never raises: logs and/or shows the error and returns false.
bool DataExecSQLADO(const QString& SQL, bool ShowError, TStringList* ErrorLog,
                    TADOConnection* Connection = nullptr, const QVariantList& Params = {});

// ---------------------------------------------------------- SQL text helpers

QString SQLDateLiteral(TDateTime Value);       // CurrentDatabaseType
QString DataSQLDateTimeLiteral(TADODatabaseType DatabaseType, TDateTime Value);
void DataSetFieldText(TField* Field, const QString& Value);
QString AddSQLCondition(const QString& SQL, const QString& Condition);
QString SetSQLOrderBy(const QString& SQL, const QString& OrderBy);

} // namespace kl
