#pragma once
// The wizard "Neue MS-SQL-Datenbank anlegen" and the SQL Server routines the
// administration program shares: statements on a server's master database,
// the database list, the new database with its schema, and the shared
// database login of the clients (also on MySQL/MariaDB).
//
// There is no SQL Server to test against here: every statement comes from a
// routine that returns its text, and it runs over FreeTDS (ODBC). Windows
// security (SSPI) does not exist on this system; the server is found as
// "localhost" only. Names that stand in the DDL text are checked
// ([A-Za-z0-9_]{1,64}); passwords and paths become escaped literals.
//
// The shared login has no built-in password: it is asked for (twice,
// masked) and never shown or stored. It gets the rights to read and write
// rows and run procedures, nothing that changes the schema. A login that
// exists already is kept (its other databases keep their access): only the
// database user and its rights are added, and its password is changed only
// after a question.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kl {

class TADOConnection;

// The shared login's name.
extern const char* const SharedLoginName;

// --- statement texts ---------------------------------------------------------------

// A Unicode string literal of SQL Server (N'...', quotes doubled).
QString MSSQLLiteral(const QString& Text);
// A string literal of MySQL ('...', quotes and backslashes escaped).
QString MySQLLiteral(const QString& Text);

// A value of a connection string, quoted when it would not read back whole.
QString QuoteConnectionValue(const QString& Value);
// The connection strings to a server's master database. ForList: the
// database list's form ("Persist Security Info=false" without password);
// AlwaysPassword: the statements' and backup's form (Password= even when empty).
QString MasterConnectionString(const QString& Server, bool Integrated, const QString& User,
                               const QString& Password, bool ForList = false, bool AlwaysPassword = false);

// The statements of a new database N in folder P (N checked by the caller).
QString MSSQLCreateDatabaseSQL(const QString& N, const QString& P);
QStringList MSSQLDatabaseOptionsSQL(const QString& N);
QString MSSQLCreateSystemTableSQL(const QString& N);
QString MSSQLInsertSystemRowSQL(const QString& N);

// The facts the login statements depend on.
struct TLoginFacts {
    bool SQLServer2000 = false;
    bool LoginExists = false;
    bool ChangePassword = false;    // an existing login gets the new password
    bool UserExists = false;        // the database has the user already (SQL Server)
};
// The statements that give login L with password W access to database D,
// in order; the first ones (login, USE, user) stop the chain when they fail.
QStringList MSSQLLoginStatements(const QString& L, const QString& W, const QString& D, const TLoginFacts& Facts);
QStringList MySQLLoginStatements(const QString& L, const QString& W, const QString& D, const TLoginFacts& Facts);

// --- routines ----------------------------------------------------------------------

// Runs one statement on a temporary connection to the server's master
// database. Errors are raised (RaiseErrors) or shown; the statement text is
// not shown when it may carry a password (Secret).
bool ExecSQLOnServer(const QString& SQL, const QString& DatabaseName, const QString& Server, bool RaiseErrors,
                     const QString& Password, const QString& User, bool Integrated, bool Secret = false);
bool BackupSQLServerOnMaster(const QString& Database, const QString& Server, const QString& BackupFile,
                             const QString& Password, const QString& User, bool Integrated);
// The servers that can be found: this computer's server only.
void ListSQLServers(QStringList& List);
// The server's databases but model, tempdb and msdb.
void ListSQLServerDatabases(QComboBox* Combo, const QString& Server, bool Integrated, const QString& Password,
                            const QString& User);
// A REG_MULTI_SZ value; there is no machine registry here, so the list stays empty.
void ReadRegistryMultiString(unsigned Root, const QString& KeyPath, const QString& ValueName, QStringList& List);

// Creates database N in folder P on Server, points the main connection at
// it and builds the schema; then offers the shared login. True when the
// schema was built.
bool CreateSQLServerDatabase(const QString& DatabaseName, const QString& Path, const QString& Server, bool SQLLogin,
                             const QString& Password, const QString& User);
// Gives login L access to database D on the main connection (SQL Server or
// MySQL/MariaDB). W: the password of a new login (ignored for an existing
// one unless the user agrees to change it). WindowsLogin is not available here.
bool CreateDatabaseLogin(const QString& LoginName, const QString& Password, const QString& DatabaseName,
                         bool WindowsLogin);
// Asks whether the shared login is to be made, then its password, then
// makes it for database D.
bool OfferSharedLogin(QWidget* Owner, const QString& DatabaseName, const QString& Question);

class TfrmAdminNewDB : public QDialog {
public:
    explicit TfrmAdminNewDB(QWidget* Owner = nullptr);

    QComboBox* cbSQLServer;
    QRadioButton* rbSecurityWindows;
    QRadioButton* rbSecuritySQL;
    QLabel* lbUsername;
    QLineEdit* edUsername;
    QLabel* lbPasswort;
    QLineEdit* edPasswort;
    QPushButton* btnConnect;
    QLabel* imgAmpelGelb;
    QLabel* imgAmpelGruen;
    QLabel* imgAmpelRot;
    QComboBox* cbSQLDB;
    QLineEdit* edZielpfad;
    QPushButton* btnZielpfad;
    QPushButton* btnHelp;
    QPushButton* btnSQLNew;
    QPushButton* btnCancel;

    // 0 green, 1 red, 2 yellow.
    int Light() const { return FLight; }

    void FormShow();
    void btnConnectClick();
    void btnHelpClick();
    void btnSQLNewClick();
    void cbSQLDBDropDown();
    void cbSQLServerDropDown();
    void cbSQLServerChange();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void UpdateControls();
    void SetLight(int Light);
    QString ServerName();
    int FLight = 2;
};

} // namespace kl
