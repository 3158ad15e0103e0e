#pragma once
// The data module with the program's one database connection, and the
// routine that connects it as the shared configuration file says.
//
// The local file database is SQLite: where an Access file used to be
// searched, built or used, a ".db" file of the same folder and name takes
// its place, and with nothing configured and no database anywhere the
// connection goes to kl.db in the user's data folder, created on the way.

#include "ado/ADODB.h"  // TADOConnection

#include <QString>

#include <functional>

class QObject;

namespace kl {

// The data module; one instance per program, created before any database
// access. The start-up code makes its ADOConnection the main connection.
class Tdm {
public:
    Tdm();
    ~Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;

    TADOConnection ADOConnection;

    void ADOConnectionAfterConnect(TADOConnection* Connection);
    void ADOConnectionAfterDisconnect(TADOConnection* Connection);
    // Closes the connection unless the code runs inside a shared library.
    void dmDestroy();
};

// The data module of the program (set by the first Tdm, cleared when it goes).
extern Tdm* dm;

// The database file of the main connection; set by ConnectDatabase in normal
// mode only, never cleared by it.
extern QString DatabaseFileName;

// Finds the connection string of the configured kind of database in
// IniFileName (empty: GetConfigFileName of the program folder) and, with
// Apply, opens it on the main connection and sets CurrentDatabaseType.
// ConnectionString receives the string (empty when none could be made).
void ConnectDatabase(const QString& IniFileName, bool DemoDatabase, bool Apply, bool ShowProgress,
                     bool Silent, bool NoDialog, bool AllowCtrlDialog, QString& ConnectionString);

// The connection string of a local database file (SQLite; an ".mdb" name
// stands for the ".db" file beside it). In a folder without write access
// the user may choose a copy in <documents>/Kelvo, which DBFile then names;
// refusing ends the application. Empty when the file does not exist.
// SQLite knows no users: UserName and Password play no part.
QString BuildJetConnectionString(QString& DBFile, const QString& UserName, const QString& Password);
QString BuildSQLServerConnectionString(const QString& Server, const QString& Database,
                                       const QString& UserName, const QString& Password,
                                       bool SQLServerAuthentication);
// Server does not appear in the string.
QString BuildOracleConnectionString(const QString& Server, const QString& Database,
                                    const QString& UserName, const QString& Password);

// Every character of every "password=" and "pwd=" value (case ignored, a
// quoted value up to its closing quote, else up to the next ";") as "*".
QString MaskConnectionPassword(const QString& ConnectionString);
// Shown with each password value that is masked (nothing but "*") given
// back from Stored, the string it was masked from: the n-th value of Shown
// takes the n-th value of Stored. Values typed anew stay as they are.
QString UnmaskConnectionPassword(const QString& Shown, const QString& Stored);

// The stored form of the connection strings and passwords of the
// configuration file: the password scrambler with PasswordKey, as hex text.
// Texts are scrambled as UTF-8; a stored value that is no UTF-8 is read as
// 8-bit text.
QString ScrambleConfigValue(const QString& Text);
QString UnscrambleConfigValue(const QString& Stored);

// --- hooks of the windows above this layer ---------------------------------

// The connection dialog (true: a connection string was chosen and is in
// ConnectionString). Without it there is no connection.
using TSelectDatabaseConnectionFunc = std::function<bool(QObject* Owner, QString& ConnectionString,
                                                         bool Apply, bool ShortChoice,
                                                         const QString& Caption)>;
extern TSelectDatabaseConnectionFunc SelectDatabaseConnectionHook;

// The hint popup that tells "Verbinde mit Datenbank ..." when there is no
// splash window, and its removal. Without them nothing is shown.
extern std::function<void(const QString& Heading, const QString& Text, int CloseAfterMs)> ShowConnectHintHook;
extern std::function<void()> HideConnectHintHook;

// Ends the application (the default asks the event loop to quit).
extern std::function<void()> TerminateApplicationHook;

} // namespace kl
