/*
 * Builds and runs the SQL that creates a database, its schema and its login, and drives the wizard
 * that starts this. Text builders return statements without running them. ExecSQLOnServer runs
 * each on its own connection to master, while CreateDatabaseLogin works on the main connection.
 * The wizard passes its fields to CreateSQLServerDatabase, which creates the database, points
 * MainConnection at it, builds the schema and then offers the shared login. That order matters,
 * because the login routine depends on MainConnection and CurrentDatabaseType.
 */
#include "admin/FormAdminNewDB.h"

#include "admin/KLFuncsAdmin.h"

#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzFiles.h"
#include "base/dzShell.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/hhfuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsPatchlevel.h"
#include "rtl/SysUtils.h"
#include "win/Registry.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace kl {

const char* const SharedLoginName = "kluser";

// ------------------------------------------------------------ statement texts

QString MSSQLLiteral(const QString& Text)
{
    // Doubling each quote keeps the text inside the literal: O'Neil becomes N'O''Neil'.
    return QStringLiteral("N'") + QString(Text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString MySQLLiteral(const QString& Text)
{
    // MySQL reads a backslash as an escape by default, so it is doubled as well as the quote:
    // a\b'c becomes 'a\\b''c'.
    QString S = Text;
    S.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("''"));
    return u'\'' + S + u'\'';
}

QString QuoteConnectionValue(const QString& Value)
{
    // A semicolon would end the value early, a leading quote or brace would be read as quoting,
    // and outer blanks would be lost. So a;b becomes "a;b" and "x becomes """x". A quote further
    // inside, as in a"b, needs nothing, and an empty value stays empty.
    if (Value.contains(u';') || Value.startsWith(u'"') || Value.startsWith(u'{') || Value != Value.trimmed())
        return u'"' + QString(Value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return Value;
}

QString MasterConnectionString(const QString& Server, bool Integrated, const QString& User, const QString& Password,
                               bool ForList, bool AlwaysPassword)
{
    // With integrated security the user, the password and both flags have no effect.
    if (Integrated)
        return QStringLiteral("Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
                              "Initial Catalog=master;Data Source=")
               + QuoteConnectionValue(Server);
    QString S = QStringLiteral("Provider=SQLOLEDB.1;");
    // An empty password leaves the Password= entry out unless AlwaysPassword asks for it. Persist
    // Security Info turns false only for ForList with an empty password; every other SQL login
    // gets True.
    if (!Password.isEmpty() || AlwaysPassword)
        S += QStringLiteral("Password=") + QuoteConnectionValue(Password) + u';';
    S += ForList && Password.isEmpty() ? QStringLiteral("Persist Security Info=false;")
                                       : QStringLiteral("Persist Security Info=True;");
    return S + QStringLiteral("User ID=") + QuoteConnectionValue(User) + QStringLiteral(";Initial Catalog=master;Data Source=")
           + QuoteConnectionValue(Server);
}

QString MSSQLCreateDatabaseSQL(const QString& N, const QString& P)
{
    // P must come without a trailing backslash, since one is added here: P = C:\Data and N = KL
    // give C:\Data\KL_Data.MDF and C:\Data\KL_Log.LDF. btnSQLNewClick cuts the separators for this
    // reason.
    const QString Data = MSSQLLiteral(P + u'\\' + N + QStringLiteral("_Data.MDF"));
    const QString Log = MSSQLLiteral(P + u'\\' + N + QStringLiteral("_Log.LDF"));
    // N stands in the text unescaped, in brackets and in literals, which is why its characters
    // must be checked beforehand. The three values go through one arg call, so a %1 inside the
    // path is not replaced again.
    return QStringLiteral("CREATE DATABASE [%1] ON  PRIMARY \r\n ( NAME = N'%1_Data', FILENAME = %2 , SIZE = 2624KB , "
                          "MAXSIZE = UNLIMITED, FILEGROWTH = 10%)\r\n LOG ON \r\n ( NAME = N'%1_Log', FILENAME = %3 , "
                          "SIZE = 768KB , MAXSIZE = UNLIMITED, FILEGROWTH = 10%) COLLATE Latin1_General_CI_AS")
        .arg(N, Data, Log);
}

QStringList MSSQLDatabaseOptionsSQL(const QString& N)
{
    // Two separate statements, so that one can fail without taking the other with it;
    // CreateSQLServerDatabase carries on after either failure.
    return {QStringLiteral("ALTER DATABASE [%1] SET RECOVERY SIMPLE").arg(N),
            QStringLiteral("ALTER DATABASE [%1] SET AUTO_SHRINK ON").arg(N)};
}

QString MSSQLCreateSystemTableSQL(const QString& N)
{
    // The name carries the database in front because the statement runs on a connection to master.
    // Without it the table would be created there.
    return QStringLiteral("CREATE TABLE [%1].[dbo].[system]([Patchlevel] [int] NULL ) ON [PRIMARY] ").arg(N);
}

QString MSSQLInsertSystemRowSQL(const QString& N)
{
    return QStringLiteral("insert into [%1].[dbo].[system] (patchlevel) values(0)").arg(N);
}

QStringList MSSQLLoginStatements(const QString& L, const QString& W, const QString& D, const TLoginFacts& Facts)
{
    // Logins belong to the server and users to a database, so the list first works in master and
    // then changes to D. The order is fixed: the user refers to the login, and the role
    // memberships refer to the user.
    QStringList S{QStringLiteral("USE [master]")};
    // SQL Server 2000 manages logins through stored procedures that take names as literals. The
    // other branch uses DDL, where L and D stand in brackets and must therefore have passed the
    // name check. With an existing login and no password change, neither branch adds a statement.
    if (Facts.SQLServer2000) {
        if (!Facts.LoginExists)
            S << QStringLiteral("EXEC sp_addlogin %1, %2, %3").arg(MSSQLLiteral(L), MSSQLLiteral(W), MSSQLLiteral(D));
        else if (Facts.ChangePassword)
            S << QStringLiteral("EXEC sp_password NULL, %1, %2").arg(MSSQLLiteral(W), MSSQLLiteral(L));
    } else {
        if (!Facts.LoginExists)
            S << QStringLiteral("CREATE LOGIN [%1] WITH PASSWORD=%2, DEFAULT_DATABASE=[%3], CHECK_EXPIRATION=OFF, "
                                "CHECK_POLICY=OFF")
                     .arg(L, MSSQLLiteral(W), D);
        else if (Facts.ChangePassword)
            S << QStringLiteral("ALTER LOGIN [%1] WITH PASSWORD=%2").arg(L, MSSQLLiteral(W));
    }
    // Everything from here on acts on the current database. It also leaves the connection in D
    // instead of master once the list has run this far.
    S << QStringLiteral("USE [%1]").arg(D);
    if (!Facts.UserExists)
        S << (Facts.SQLServer2000 ? QStringLiteral("EXEC sp_grantdbaccess %1, %1").arg(MSSQLLiteral(L))
                                  : QStringLiteral("CREATE USER [%1] FOR LOGIN [%1]").arg(L));
    // Both memberships are added even when the user exists, so a user that lacked them gets them
    // now.
    S << QStringLiteral("EXEC sp_addrolemember N'db_datareader', %1").arg(MSSQLLiteral(L))
      << QStringLiteral("EXEC sp_addrolemember N'db_datawriter', %1").arg(MSSQLLiteral(L));
    // SQL Server 2000 has no database-wide GRANT EXECUTE, so there the user gets the two roles
    // only.
    if (!Facts.SQLServer2000)
        S << QStringLiteral("GRANT EXECUTE TO [%1]").arg(L);
    return S;
}

QStringList MySQLLoginStatements(const QString& L, const QString& W, const QString& D, const TLoginFacts& Facts)
{
    // In MySQL the host is part of the account. The '%' must match the Host = '%' test in
    // CreateDatabaseLogin, or the existence check would look at a different account than the one
    // created here.
    const QString Account = MySQLLiteral(L) + QStringLiteral("@'%'");
    QStringList S;
    if (!Facts.LoginExists)
        S << QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(Account, MySQLLiteral(W));
    else if (Facts.ChangePassword)
        S << QStringLiteral("ALTER USER %1 IDENTIFIED BY %2").arg(Account, MySQLLiteral(W));
    // The grant is added in every case, so the list has one or two statements. Facts.UserExists is
    // not read, because MySQL keeps no separate user per database.
    S << QStringLiteral("GRANT DELETE, EXECUTE, INSERT, SELECT, UPDATE ON `%1`.* TO %2").arg(D, Account);
    return S;
}

// ------------------------------------------------------------ routines

namespace {

const QString sLoginCaption = QStringLiteral("Zentralen SQL-Benutzer anlegen");

// Errors of statements that may carry a password are shown without the statement.
bool RunStatement(const QString& SQL, bool Secret, TADOConnection* Connection = nullptr)
{
    if (!Secret)
        return ExecSQL(SQL, true, nullptr, Connection);
    // The exception ends here and becomes false, so the caller gets a plain result for both kinds
    // of statement.
    try {
        return ExecSQLPlain(SQL, Connection);
    } catch (const std::exception& E) {
        ShowError(ExceptionText(E), QStringLiteral("Datenbankfehler"));
        return false;
    }
}

// Opens a new connection that the caller owns. Failure is expected as an exception, which each
// caller in this unit catches in its own way: shown, raised again or passed over. ForList and
// AlwaysPassword only shape the connection string.
std::unique_ptr<TADOConnection> OpenMaster(const QString& Server, bool Integrated, const QString& User,
                                           const QString& Password, bool ForList = false, bool AlwaysPassword = false)
{
    auto C = std::make_unique<TADOConnection>();
    // Set before Open, so that the attempt itself already runs with the short timeout and without
    // a login prompt.
    C->ConnectionTimeout = 5;
    C->LoginPrompt = false;
    C->SetConnectionString(MasterConnectionString(Server, Integrated, User, Password, ForList, AlwaysPassword));
    C->Open();
    return C;
}

// Returns the first column of the first row as text. No dataset, no rows and no columns all give
// an empty string, so callers cannot tell these cases from an empty value.
QString FirstValue(const QString& SQL, TADOConnection* Connection = nullptr, const QVariantList& Params = {})
{
    std::unique_ptr<TADODataSet> DS = OpenSQL(SQL, false, Connection, Params);
    if (!DS || DS->IsEmpty() || DS->FieldCount() == 0)
        return QString();
    return DS->Fields(0)->AsString();
}

bool CountAbove0(const QString& SQL, const QVariantList& Params)
{
    // An empty string converts to 0, so a count that yields no result reads as "does not exist".
    return FirstValue(SQL, nullptr, Params).toInt() > 0;
}

// Yes replaces the password; with any other answer the login keeps its old one and still gets its
// rights on the database.
bool AskChangePassword(const QString& L)
{
    return AskYesNoIcon(QStringLiteral("Der Benutzer \"%1\" ist bereits auf dem Datenbankserver vorhanden. Sein Zugang "
                                       "zu anderen Datenbanken bleibt erhalten.\r\n\r\nWollen Sie sein Passwort auf das "
                                       "eingegebene Passwort ändern?")
                            .arg(L),
                        sLoginCaption, QString(), 0, QStringLiteral("icoUserAdd"));
}

// Runs the statements in order. A failure at an index below StopCount ends the run with false;
// later failures are passed over and the result stays true. For a new login and a new user on SQL
// Server the list is USE master, login, USE D, user, roles, grant, so StopCount is 4 and only the
// first four are essential.
bool RunLoginStatements(const QStringList& Statements, int StopCount)
{
    for (int I = 0; I < Statements.size(); ++I) {
        // Finds the statements that contain the password by their wording. PASSWORD also covers
        // sp_password, while sp_addlogin and MySQL's IDENTIFIED BY lack that word and need their
        // own tests. A new statement with a password must match one of these, or an error could
        // show its text.
        const bool Secret = Statements[I].contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive)
                            || Statements[I].contains(QLatin1String("IDENTIFIED BY"), Qt::CaseInsensitive)
                            || Statements[I].contains(QLatin1String("sp_addlogin"), Qt::CaseInsensitive);
        if (!RunStatement(Statements[I], Secret) && I < StopCount)
            return false;
    }
    return true;
}

} // namespace

// Each call opens its own connection to master and drops it afterwards, so a USE does not carry
// over to the next call. Statements must name their database themselves.
bool ExecSQLOnServer(const QString& SQL, const QString&, const QString& Server, bool RaiseErrors,
                     const QString& Password, const QString& User, bool Integrated, bool Secret)
{
    BeginWait();
    try {
        auto C = OpenMaster(Server, Integrated, User, Password, false, true);
        C->Execute(SQL);
        EndWait();
        return true;
    } catch (const std::exception& E) {
        // The wait state ends before the error is raised again or shown, so BeginWait is matched
        // on every path and no message appears under a wait cursor set here.
        EndWait();
        ForceAppForeground();
        if (RaiseErrors)
            throw;
        ShowError(Secret ? ExceptionText(E) : ExceptionText(E) + QStringLiteral("\r\n\r\n") + SQL,
                  QStringLiteral("Datenbankfehler"));
        return false;
    }
}

bool BackupSQLServerOnMaster(const QString& Database, const QString& Server, const QString& BackupFile,
                             const QString& Password, const QString& User, bool Integrated)
{
    // Uses the same form of connection string as ExecSQLOnServer, with Password= present even when
    // it is empty.
    return BackupMSSQLDatabase(Database, BackupFile,
                               MasterConnectionString(Server, Integrated, User, Password, false, true));
}

// Adds to List without clearing it and skips names already present; the comparison is
// case-sensitive.
void ListSQLServers(QStringList& List)
{
    // No network enumerator and no registry of installed instances here:
    // the server of this computer is the one that can be named.
    if (!List.contains(QStringLiteral("localhost")))
        List << QStringLiteral("localhost");
    QStringList Instances;
    ReadRegistryMultiString(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Microsoft\\Microsoft SQL Server"),
                            QStringLiteral("InstalledInstances"), Instances);
    for (const QString& I : Instances) {
        // MSSQLSERVER is the name of the default instance, which is reached by the computer name
        // alone. On a computer PC1 it gives PC1, while SQLEXPRESS gives PC1\SQLEXPRESS.
        const QString Name = I.toUpper() == QLatin1String("MSSQLSERVER") ? GetComputer() : GetComputer() + u'\\' + I;
        if (!List.contains(Name))
            List << Name;
    }
}

void ReadRegistryMultiString(unsigned, const QString&, const QString&, QStringList& List)
{
    // Clearing makes sure that earlier entries of the caller's list are not taken for registry
    // values.
    List.clear();
}

void ListSQLServerDatabases(QComboBox* Combo, const QString& Server, bool Integrated, const QString& Password,
                            const QString& User)
{
    // Cleared before connecting, so after a failure the list is empty and does not show another
    // server's databases.
    Combo->clear();
    BeginWait();
    // Declared outside the try block because the second block reads through it; it also outlives
    // the dataset that uses it.
    std::unique_ptr<TADOConnection> C;
    try {
        C = OpenMaster(Server, Integrated, User, Password, true);
    } catch (const std::exception& E) {
        EndWait();
        ForceAppForeground();
        ShowError(ExceptionText(E));
        return;
    }
    // Unlike a failed connection, a failure while reading is not shown, and the names added so far
    // remain.
    try {
        std::unique_ptr<TADODataSet> DS = OpenSQL(QStringLiteral("select name from sys.databases"), false, C.get());
        for (DS->First(); DS && !DS->Eof(); DS->Next()) {
            const QString Name = DS->Fields(0)->AsString();
            const QString Lower = Name.toLower();
            // Compared in lower case, so TempDB is skipped too. The master database stays in the
            // list.
            if (!Name.isEmpty() && Lower != QLatin1String("model") && Lower != QLatin1String("tempdb")
                && Lower != QLatin1String("msdb"))
                Combo->addItem(Name);
        }
    } catch (const std::exception&) {
        // What cannot be read is missing from the list.
    }
    EndWait();
}

bool CreateSQLServerDatabase(const QString& DatabaseName, const QString& Path, const QString& Server, bool SQLLogin,
                             const QString& Password, const QString& User)
{
    // Must come first: the name goes into the DDL text unescaped.
    if (!CheckDDLName(DatabaseName, QStringLiteral("Datenbankname")))
        return false;
    BeginWait();
    // Ends the wait state on each of the returns below, including the early ones.
    struct EndAtExit {
        ~EndAtExit() { EndWait(); }
    } End;
    ForceDirectories(Path);
    // Runs one statement with errors shown, not raised, so a failure arrives as false. SQLLogin is
    // turned round because ExecSQLOnServer asks for integrated security.
    auto Exec = [&](const QString& SQL) {
        return ExecSQLOnServer(SQL, DatabaseName, Server, false, Password, User, !SQLLogin);
    };
    if (!Exec(MSSQLCreateDatabaseSQL(DatabaseName, Path)))
        return false;
    // The options are extras: a failure is shown, but the database is usable without them. The
    // system table that follows is required, so its failure ends the creation.
    for (const QString& S : MSSQLDatabaseOptionsSQL(DatabaseName))
        Exec(S);
    if (!Exec(MSSQLCreateSystemTableSQL(DatabaseName)))
        return false;
    Exec(MSSQLInsertSystemRowSQL(DatabaseName));
    bool Result = false;
    try {
        // Moves the whole program to the new database. Once the new connection string is set,
        // nothing here restores the former one, even when a later step fails.
        MainConnection->Close();
        MainConnection->SetConnectionString(
            BuildSQLServerConnectionString(Server, DatabaseName, User, Password, SQLLogin));
        MainConnection->Open();
        // Set before the next two steps, since CreateDatabaseLogin chooses its SQL dialect by this
        // value.
        CurrentDatabaseType = adtMSSQL;
        // Only the schema decides the result. When the user declines the login or it fails, Result
        // stays true; when opening the connection throws, it stays false.
        Result = UpdateDatabaseStructure(nullptr, false);
        if (Result)
            OfferSharedLogin(nullptr, DatabaseName,
                             QStringLiteral("Wollen Sie einen gemeinsamen Benutzer für die zentrale "
                                            "SQL-Server-Anmeldung anlegen? (empfohlen)\r\n\r\n")
                                 + QString::fromLatin1(SharedLoginName));
    } catch (const std::exception&) {
        // The result so far stands.
    }
    return Result;
}

bool CreateDatabaseLogin(const QString& LoginName, const QString& Password, const QString& DatabaseName,
                         bool WindowsLogin)
{
    const QString& L = LoginName;
    const QString& D = DatabaseName;
    bool Ok = false;
    if (WindowsLogin) {
        ShowError(QStringLiteral("Die Windows-Anmeldung ist auf diesem System nicht verfügbar."), sLoginCaption);
        return false;
    }
    // Both names go into brackets or backticks in the statements, where no literal escaping
    // protects them. The password needs no such check, as it becomes a literal.
    if (!CheckDDLName(L, QStringLiteral("Benutzername")) || !CheckDDLName(D, QStringLiteral("Datenbankname")))
        return false;
    // The facts are gathered before any statement is built, so the list contains just the steps
    // this server still needs.
    TLoginFacts Facts;
    switch (CurrentDatabaseType) {
    case adtMSSQL:
    case adtMSSQLCS: {
        // Leaving the switch here keeps Ok false, so the general error message below follows.
        if (!ExecSQL(QStringLiteral("USE [master]"), true))
            break;
        // Blanks are removed because their number in the version text can vary: "Microsoft SQL
        // Server  2000 - 8.00" becomes "MicrosoftSQLServer2000-8.00" and matches. An empty answer
        // counts as a newer server.
        Facts.SQLServer2000 = FirstValue(QStringLiteral("select @@version")).remove(u' ').contains(QLatin1String("SQLServer2000"));
        Facts.LoginExists = CountAbove0(Facts.SQLServer2000
                                            ? QStringLiteral("select count(*) from master..syslogins where name = ?")
                                            : QStringLiteral("select count(*) from sys.server_principals where name = ?"),
                                        {L});
        // The question appears only for a login that exists. For a new one the password is set in
        // any case.
        Facts.ChangePassword = Facts.LoginExists && AskChangePassword(L);
        // A database name cannot be passed as a parameter, so D is put into the text; the login
        // name is passed as one.
        Facts.UserExists = CountAbove0(QStringLiteral("select count(*) from [%1].dbo.sysusers where name = ?").arg(D), {L});
        const QStringList S = MSSQLLoginStatements(L, Password, D, Facts);
        // Login, USE and the database user stop the chain; the roles and rights do not.
        Ok = RunLoginStatements(S, S.indexOf(QStringLiteral("EXEC sp_addrolemember N'db_datareader', %1").arg(MSSQLLiteral(L))));
        break;
    }
    case adtMySQL: {
        // Counts only the account for host '%'. The same user name with another host, such as
        // localhost, is a different account and does not count.
        Facts.LoginExists = CountAbove0(QStringLiteral("select count(*) from mysql.user where User = ? and Host = '%'"), {L});
        Facts.ChangePassword = Facts.LoginExists && AskChangePassword(L);
        const QStringList S = MySQLLoginStatements(L, Password, D, Facts);
        // StopCount is the full length, so on MySQL any failed statement ends the run and gives
        // false.
        Ok = RunLoginStatements(S, int(S.size()));
        break;
    }
    default:
        break;
    }
    if (Ok)
        ShowInfoIcon(QStringLiteral("Benutzer \"%1\" wurde für Datenbank \"%2\" angelegt.").arg(L, D), sLoginCaption,
                     QString(), QStringLiteral("icoOK"));
    else
        ShowError(QStringLiteral("Es ist ein Fehler bei der Benutzererstellung aufgetreten."), sLoginCaption);
    return Ok;
}

// False means declined, cancelled at the password prompt or failed; callers cannot tell which.
// Owner is used for the password prompt only.
bool OfferSharedLogin(QWidget* Owner, const QString& DatabaseName, const QString& Question)
{
    if (!AskYesNoIcon(Question, sLoginCaption, QString(), 0, QStringLiteral("icoUserAdd")))
        return false;
    QString Password;
    if (!AskNewLoginPassword(Owner, QString::fromLatin1(SharedLoginName), Password))
        return false;
    return CreateDatabaseLogin(QString::fromLatin1(SharedLoginName), Password, DatabaseName, false);
}

// ------------------------------------------------------------ the wizard

TfrmAdminNewDB::TfrmAdminNewDB(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmAdminNewDB"));
    setWindowTitle(QStringLiteral("Neue MS-SQL-Datenbank anlegen"));
    auto* Layout = new QVBoxLayout(this);

    auto* gbServer = new QGroupBox(QStringLiteral("SQL-Servername (\\Instanz)"), this);
    auto* Grid = new QGridLayout(gbServer);
    auto* ServerCombo = new TDropDownCombo(gbServer);
    // The server list is fetched when the list is opened, not when the dialog is built.
    ServerCombo->OnDropDown = [this] { cbSQLServerDropDown(); };
    cbSQLServer = ServerCombo;
    cbSQLServer->setObjectName(QStringLiteral("cbSQLServer"));
    cbSQLServer->setEditable(true);
    cbSQLServer->setToolTip(
        QStringLiteral("Geben Sie hier den Namen des SQL-Servers und einer evtl. vergebenen Instanz ein"));
    Grid->addWidget(cbSQLServer, 0, 0, 1, 3);
    rbSecurityWindows = new QRadioButton(QStringLiteral("integrierte Windowssicherheit verwenden"), gbServer);
    rbSecurityWindows->setObjectName(QStringLiteral("rbSecurityWindows"));
    // There is no Windows security on this system.
    rbSecurityWindows->setEnabled(false);
    rbSecuritySQL = new QRadioButton(QStringLiteral("SQL-Serveranmeldung verwenden"), gbServer);
    rbSecuritySQL->setObjectName(QStringLiteral("rbSecuritySQL"));
    // Checked before the signals are connected further down. UpdateControls would otherwise run
    // while fields such as btnSQLNew are not yet set.
    rbSecuritySQL->setChecked(true);
    Grid->addWidget(rbSecurityWindows, 1, 0, 1, 3);
    Grid->addWidget(rbSecuritySQL, 2, 0, 1, 3);
    lbUsername = new QLabel(QStringLiteral("Benutzername"), gbServer);
    lbUsername->setObjectName(QStringLiteral("lbUsername"));
    edUsername = new QLineEdit(QStringLiteral("sa"), gbServer);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    lbPasswort = new QLabel(QStringLiteral("Passwort"), gbServer);
    lbPasswort->setObjectName(QStringLiteral("lbPasswort"));
    edPasswort = new QLineEdit(gbServer);
    edPasswort->setObjectName(QStringLiteral("edPasswort"));
    edPasswort->setEchoMode(QLineEdit::Password);
    Grid->addWidget(lbUsername, 3, 0);
    Grid->addWidget(edUsername, 3, 1, 1, 2);
    Grid->addWidget(lbPasswort, 4, 0);
    Grid->addWidget(edPasswort, 4, 1, 1, 2);
    btnConnect = NewButton(gbServer, "btnConnect", QStringLiteral("Verbinden"),
                           QStringLiteral("Verbindung zum SQL-Server testen"));
    // Three lamps share one row and SetLight shows one of them, so the row looks like a single
    // lamp that changes colour.
    imgAmpelGelb = NewTrafficLight(gbServer, "imgAmpelGelb", QColor(0xF0, 0xC0, 0x10));
    imgAmpelGelb->setToolTip(QStringLiteral("Bitte versuchen Sie über den Knopf \"Verbinden\" eine Verbindung mit dem "
                                            "SQL-Server herzustellen"));
    imgAmpelGruen = NewTrafficLight(gbServer, "imgAmpelGruen", QColor(0x20, 0xA0, 0x20));
    imgAmpelRot = NewTrafficLight(gbServer, "imgAmpelRot", QColor(0xD0, 0x20, 0x20));
    auto* Row = new QHBoxLayout;
    Row->addWidget(btnConnect);
    Row->addWidget(imgAmpelGelb);
    Row->addWidget(imgAmpelGruen);
    Row->addWidget(imgAmpelRot);
    Row->addStretch(1);
    Grid->addLayout(Row, 5, 0, 1, 3);
    Layout->addWidget(gbServer);

    auto* gbDB = new QGroupBox(QStringLiteral("Datenbankname"), this);
    auto* DatabaseCombo = new TDropDownCombo(gbDB);
    DatabaseCombo->OnDropDown = [this] { cbSQLDBDropDown(); };
    cbSQLDB = DatabaseCombo;
    cbSQLDB->setObjectName(QStringLiteral("cbSQLDB"));
    cbSQLDB->setEditable(true);
    (new QVBoxLayout(gbDB))->addWidget(cbSQLDB);
    Layout->addWidget(gbDB);

    auto* gbPath = new QGroupBox(QStringLiteral("Datenbankzielpfad"), this);
    auto* PathLayout = new QGridLayout(gbPath);
    edZielpfad = new QLineEdit(gbPath);
    edZielpfad->setObjectName(QStringLiteral("edZielpfad"));
    btnZielpfad = NewButton(gbPath, "btnZielpfad", QStringLiteral("..."));
    PathLayout->addWidget(edZielpfad, 0, 0);
    PathLayout->addWidget(btnZielpfad, 0, 1);
    auto* Notice = new QLabel(QStringLiteral("WICHTIG: Der vorgegebene Datenbankzielpfad kann nicht automatisch "
                                             "ermittelt werden. Bitte prüfen Sie, ob der Pfad tatsächlich auf dem "
                                             "Server existiert und entsprechende Schreib/Leserechte besitzt."),
                              gbPath);
    Notice->setWordWrap(true);
    PathLayout->addWidget(Notice, 1, 0, 1, 2);
    Layout->addWidget(gbPath);

    auto* Buttons = new QHBoxLayout;
    btnHelp = NewButton(this, "btnHelp", QStringLiteral("Hilfe"));
    btnSQLNew = NewButton(this, "btnSQLNew", QStringLiteral("Datenbank Erzeugen"),
                          QStringLiteral("Datenbank auf SQL-Server erzeugen"));
    btnCancel = NewButton(this, "btnCancel", QStringLiteral("Schließen"));
    Buttons->addWidget(btnHelp);
    Buttons->addStretch(1);
    Buttons->addWidget(btnSQLNew);
    Buttons->addWidget(btnCancel);
    Layout->addLayout(Buttons);

    connect(btnConnect, &QPushButton::clicked, this, [this] { btnConnectClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnSQLNew, &QPushButton::clicked, this, [this] { btnSQLNewClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnZielpfad, &QPushButton::clicked, this, [this] {
        QString Folder = edZielpfad->text();
        if (SelectFolder(QStringLiteral("Zielpfad für Datenbank wählen"), Folder, this))
            edZielpfad->setText(Folder);
    });
    // Connected last, when all widgets exist. These signals also fire when the code sets a text,
    // so filling a field from FormShow or a drop-down puts the light back to yellow as well.
    connect(cbSQLServer, &QComboBox::editTextChanged, this, [this] { cbSQLServerChange(); });
    connect(cbSQLDB, &QComboBox::editTextChanged, this, [this] { cbSQLServerChange(); });
    connect(edZielpfad, &QLineEdit::textChanged, this, [this] { cbSQLServerChange(); });
    for (QRadioButton* R : {rbSecurityWindows, rbSecuritySQL})
        connect(R, &QRadioButton::toggled, this, [this] { cbSQLServerChange(); });
    SetLight(2);
    UpdateControls();
}

void TfrmAdminNewDB::showEvent(QShowEvent* Event)
{
    // FormShow runs on every show event, not just the first. It fills empty fields only, so what
    // the user has typed survives.
    QDialog::showEvent(Event);
    FormShow();
}

void TfrmAdminNewDB::SetLight(int Light)
{
    FLight = Light;
    imgAmpelGruen->setVisible(Light == 0);
    imgAmpelRot->setVisible(Light == 1);
    imgAmpelGelb->setVisible(Light == 2);
}

QString TfrmAdminNewDB::ServerName()
{
    // Turns "srv/inst " into "srv\inst" and writes it back, so the field shows the name that is
    // really used. The comparison avoids a needless change signal, which would reset the light.
    const QString S = cbSQLServer->currentText().trimmed().replace(u'/', u'\\');
    if (S != cbSQLServer->currentText())
        cbSQLServer->setEditText(S);
    return S;
}

void TfrmAdminNewDB::FormShow()
{
    SetLight(2);
    // The server name has to be filled in before the path is looked up, because that lookup
    // connects to it.
    if (cbSQLServer->currentText().trimmed().isEmpty())
        cbSQLServer->setEditText(GetComputer());
    if (cbSQLDB->currentText().trimmed().isEmpty())
        cbSQLDB->setEditText(QStringLiteral("KL"));
    if (edZielpfad->text().trimmed().isEmpty()) {
        try {
            auto C = OpenMaster(ServerName(), rbSecurityWindows->isChecked(), edUsername->text(), edPasswort->text());
            // Suggests the folder of the master database's own file, which exists on the server:
            // C:\DATA\master.mdf gives C:\DATA\. Without a backslash in the answer, Cut is -1 and
            // the field stays empty, which keeps btnSQLNew disabled.
            const QString File =
                FirstValue(QStringLiteral("SELECT filename FROM master..sysdatabases WHERE name LIKE 'master'"), C.get());
            const qsizetype Cut = File.lastIndexOf(u'\\');
            if (Cut >= 0)
                edZielpfad->setText(File.left(Cut + 1));
        } catch (const std::exception&) {
            // The path is left to the user.
        }
    }
    UpdateControls();
}

void TfrmAdminNewDB::UpdateControls()
{
    const bool SQL = rbSecuritySQL->isChecked();
    for (QWidget* W : std::initializer_list<QWidget*>{lbUsername, edUsername, lbPasswort, edPasswort})
        W->setEnabled(SQL);
    // Connecting needs a server; creating also needs a database name and a path. A successful
    // connection test is not required for either button.
    const bool Server = !cbSQLServer->currentText().trimmed().isEmpty();
    btnConnect->setEnabled(Server);
    btnSQLNew->setEnabled(Server && !cbSQLDB->currentText().trimmed().isEmpty()
                          && !edZielpfad->text().trimmed().isEmpty());
}

void TfrmAdminNewDB::cbSQLServerChange()
{
    SetLight(2);
    UpdateControls();
}

void TfrmAdminNewDB::btnConnectClick()
{
    BeginWait();
    // Called before the test, since correcting the field's text turns the light yellow and would
    // otherwise wipe out the result.
    const QString Server = ServerName();
    try {
        // The returned connection is dropped at once; only whether it opens matters here.
        OpenMaster(Server, rbSecurityWindows->isChecked(), edUsername->text(), edPasswort->text());
        EndWait();
        SetLight(0);
        ShowInfoIcon(QStringLiteral("Verbindung zu MS-SQL-Server \"%1\" hergestellt.").arg(Server),
                     QStringLiteral("Verbindung hergestellt"), QString(), QStringLiteral("icoOK"), this);
    } catch (const std::exception& E) {
        EndWait();
        SetLight(1);
        ShowError(QStringLiteral("Verbindung zu MS-SQL-Server \"%1\" konnte nicht hergestellt werden.\r\n\r\n%2")
                      .arg(Server, ExceptionText(E)),
                  QStringLiteral("Verbindung nicht hergestellt"));
    }
    SetLight(FLight);
}

void TfrmAdminNewDB::cbSQLServerDropDown()
{
    BeginWait();
    QStringList Servers;
    ListSQLServers(Servers);
    // Removing and then prepending puts localhost first, exactly once, wherever ListSQLServers
    // placed it.
    Servers.removeAll(QStringLiteral("localhost"));
    Servers.prepend(QStringLiteral("localhost"));
    // Clearing and refilling the box overwrites its edit field, so the typed text is saved here
    // and put back afterwards.
    const QString Current = cbSQLServer->currentText();
    cbSQLServer->clear();
    cbSQLServer->addItems(Servers);
    cbSQLServer->setEditText(Current);
    ResetWait();
    UpdateControls();
}

void TfrmAdminNewDB::cbSQLDBDropDown()
{
    // Saved for the same reason; it is restored even when the server cannot be reached and the
    // list stays empty.
    const QString Current = cbSQLDB->currentText();
    ListSQLServerDatabases(cbSQLDB, ServerName(), rbSecurityWindows->isChecked(), edPasswort->text(),
                           edUsername->text());
    cbSQLDB->setEditText(Current);
    UpdateControls();
}

void TfrmAdminNewDB::btnSQLNewClick()
{
    const QString Database = cbSQLDB->currentText().trimmed();
    // Read before the question, so the user confirms the corrected server name that is then used.
    const QString Server = ServerName();
    if (!AskYesNoIcon(QStringLiteral("Wollen Sie jetzt die neue Datenbank\r\n\r\n\"%1\"\r\n\r\nauf dem "
                                     "MS-SQL-Server\r\n\r\n\"%2\"\r\n\r\nerzeugen?")
                          .arg(Database, Server),
                      QStringLiteral("Neue Datenbank erstellen"), QString(), 0, QStringLiteral("icoDBPatch"), this))
        return;
    if (CreateSQLServerDatabase(Database, CutTrailingSeparators(edZielpfad->text().trimmed()), Server,
                                rbSecuritySQL->isChecked(), edPasswort->text(), edUsername->text()))
        accept();
}

void TfrmAdminNewDB::btnHelpClick()
{
    // Without a help system the button does nothing.
    if (THookHelpSystem* H = HookHelpSystem())
        H->HelpTopic(QStringLiteral("kladmin_newdb.htm"));
}

} // namespace kl
