// A new MariaDB database through the MySQL wizard on the test server, with
// the test's own unixODBC files and Debian's MariaDB ODBC driver, and the
// shared login's rights as a client meets them.

#include "AdminFixture.h"

#include "admin/FormAdminNewDB.h"
#include "admin/FormAdminNewDBMySQL.h"
#include "controls/FormDBConnection.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsPatchlevel.h"
#include "win/IniFiles.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the MySQL wizard against the real test server, then checks what it left behind: the
// database, the saved connection, the ODBC data source and the rights of the shared login. Each
// test hands FillWizard's callback to Answers, lets the main window run the wizard, and looks at
// the result through separate connections made by ServerExec and RunsAs. Names go into Made and
// Users before the database or login is created, so TearDown can drop them even after a failed
// assertion. The constant exists for its side effect: AdminHome() runs during static
// initialisation, ahead of the test bodies.
const bool FormAdminNewDBMySQLHomeSet = (AdminHome(), true);

// The random part is below 2^30 and written in base 36, so it has at most six digits or lower-case
// letters; 36 becomes "10". Runs that share a server are therefore unlikely to meet in a name.
QString UniqueName(const char* Prefix)
{
    return QString::fromLatin1(Prefix) + QString::number(QRandomGenerator::global()->bounded(1u << 30), 36);
}

// A statement on the test server as its administrator.
void ServerExec(const QString& SQL)
{
    const auto S = TestDatabase::MySQLServer();
    // The connection string names no database, because the statement may be the one that creates
    // or drops it. No error is caught here; TearDown does that for its own calls.
    TADOConnection C;
    C.SetConnectionString(QString("Provider=MSDASQL.1;Server=%1;Port=%2;User=%3;Password=%4;Option=3;")
                              .arg(S.Host).arg(S.Port).arg(S.User, S.Password));
    C.Open();
    C.Execute(SQL);
}

// True when the login may run SQL on the database.
bool RunsAs(const QString& User, const QString& Password, const QString& Database, const QString& SQL)
{
    const auto S = TestDatabase::MySQLServer();
    TADOConnection C;
    C.SetConnectionString(QString("Provider=MSDASQL.1;Server=%1;Port=%2;Database=%3;Option=3;")
                              .arg(S.Host).arg(S.Port).arg(Database));
    // The password is set apart from the string. "Ge;heim%1" holds a semicolon, which separates
    // entries, and "%1", which QString::arg would take as a place to fill.
    C.SetPassword(Password);
    try {
        C.SetConnectionString(C.ConnectionString() + "User=" + User + ";");
        C.Open();
        C.Execute(SQL);
        return true;
    } catch (const std::exception&) {
        // A refused login, an absent database and a refused statement all end here. A false result
        // proves a lacking right only beside a true one for the same login and password.
        return false;
    }
}

class MySQLWizardTest : public testing::Test {
protected:
    void SetUp() override
    {
        KL_REQUIRE_DB(TestDbKind::MySQL);
        WriteBytes(AdminHome().path() + "/odbc/odbcinst.ini",
                   "[MariaDB Unicode]\nDriver=libmaodbc.so\nDescription=MariaDB Connector/ODBC(Unicode)\n");
        // Both data source files are written empty for each test, so a source found later was made
        // by that test.
        WriteBytes(AdminHome().path() + "/odbc/odbc.ini", "");
        WriteBytes(UserOdbcIni(), "");
        WriteBytes(IniPath(), "[General]\nDatabasetype=2\n");
    }
    void TearDown() override
    {
        // The window goes first, while its database and MainConnection still exist.
        Window.reset();
        for (const QString& D : Made)
            try {
                // "if exists" covers names noted in Made whose creation failed on purpose. Each
                // drop has its own try, so one error does not keep the rest from being dropped.
                ServerExec("drop database if exists `" + D + "`");
            } catch (...) {
            }
        for (const QString& U : Users)
            try {
                // An account is the name together with its host part, so '%' must match the host
                // the login was created with.
                ServerExec("drop user if exists '" + U + "'@'%'");
            } catch (...) {
            }
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
    }
    // The wizard as a user fills it; Click presses "Datenbank Erzeugen".
    std::function<int(QDialog&)> FillWizard(const QString& Database, const QString& User, const QString& Password)
    {
        // The strings are captured by value because the callback runs after FillWizard has
        // returned.
        return [=](QDialog& F) {
            // Any dialog other than the wizard is cancelled, so an unexpected one cannot hold up
            // the test.
            if (F.objectName() != "frmAdminNewDBMySQL")
                return int(mrCancel);
            const auto S = TestDatabase::MySQLServer();
            F.findChild<QLineEdit*>("edServer")->setText(S.Host);
            F.findChild<QLineEdit*>("edPort")->setText(QString::number(S.Port));
            F.findChild<QLineEdit*>("edUsername")->setText(User);
            F.findChild<QLineEdit*>("edPassword")->setText(Password);
            F.findChild<QLineEdit*>("cbSQLDB")->setText(Database);
            auto* New = F.findChild<QPushButton*>("btnSQLNew");
            EXPECT_TRUE(New->isEnabled());
            New->click();
            return F.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
        };
    }
    AdminAnswers Answers;
    std::unique_ptr<TfrmMainAdmin> Window;
    QStringList Made;
    QStringList Users;
};

} // namespace

TEST_F(MySQLWizardTest, NewDatabaseWithTheSharedLogin)
{
    const auto S = TestDatabase::MySQLServer();
    const QString Db = UniqueName("kladm_");
    Made << Db;
    Users << "kluser";
    // The shared login has a fixed name, unlike the databases. One left from before would bring up
    // the question about an existing login and keep its old password.
    ServerExec("drop user if exists 'kluser'@'%'");
    const QString Password = "Ge;heim%1";
    Answers.Passwords = {Password, Password};
    // Started with /createmysql, the wizard comes first; the connection is then saved.
    Answers.Form = FillWizard(Db, S.User, S.Password);
    // The answers must be set before this call, since the wizard already runs while the window
    // starts.
    Window = StartWindow({"KLAdmin", "/createmysql"});
    EXPECT_FALSE(Window->MySQLPage.Group->isHidden());

    // The database at the program's level, the connection saved, the data
    // source for the user's ODBC programs without password.
    ASSERT_TRUE(Answers.Said("wurde für Datenbank \"" + Db + "\" angelegt")) << Answers.Messages.size();
    EXPECT_EQ(GetDBPatchLevel(0), ProgramPatchLevel);
    QString Stored;
    // Reads the connection back from the ini file, so the comparison covers what was stored and
    // not only what is in use.
    ConnectDatabase(IniPath(), false, false, false, true, true, false, Stored);
    EXPECT_EQ(Stored, MainConnection->ConnectionString());
    EXPECT_EQ(ConnectionStringValue(Stored, {"Database"}), Db);
    EXPECT_EQ(TIniFile(IniPath()).ReadString("General", "Databasetype", ""), "3");
    EXPECT_TRUE(GetODBCDataSourceList(odbcUserDSN, "").contains("MySQL" + Db));
    EXPECT_EQ(GetODBCDataSourceValue("MySQL" + Db, "Database"), Db);
    EXPECT_FALSE(ReadBytes(UserOdbcIni()).contains("Password"));
    EXPECT_FALSE(GetODBCDataSourceList(odbcUserDSN, "").contains("MySQLKLCreateDB"));
    for (const Shown& M : Answers.Messages)
        EXPECT_FALSE(M.Content.contains(Password));

    // The shared login reads and writes rows, and changes no structure.
    EXPECT_TRUE(RunsAs("kluser", Password, Db, "select count(*) from users"));
    EXPECT_TRUE(RunsAs("kluser", Password, Db, "insert into logbook (logbook_nr, logtext) values ('{A}', 'x')"));
    EXPECT_TRUE(RunsAs("kluser", Password, Db, "update logbook set logtext = 'y' where logbook_nr = '{A}'"));
    // Insert, update and delete use the same key, so the logbook ends without the test's row.
    EXPECT_TRUE(RunsAs("kluser", Password, Db, "delete from logbook where logbook_nr = '{A}'"));
    EXPECT_FALSE(RunsAs("kluser", Password, Db, "create table kl_fremd (a int)"));
    EXPECT_FALSE(RunsAs("kluser", Password, Db, "drop table logbook"));
    // Without this check the successes above could come from a login that accepts any password.
    EXPECT_FALSE(RunsAs("kluser", Password + "x", Db, "select 1"));

    // A second database keeps the first one's access; the password stays
    // unless the administrator agrees to change it.
    const QString Second = UniqueName("kladm2_");
    Made << Second;
    ServerExec("create database `" + Second + "`");
    // The answer 7 declines the password change. The login must still get the second database: the
    // first password opens both, and "anders" is refused.
    Answers.Answer = [](const Shown& M) { return M.Content.contains("bereits auf dem Datenbankserver") ? 7 : 0; };
    ASSERT_TRUE(CreateDatabaseLogin("kluser", "anders", Second, false));
    EXPECT_TRUE(Answers.Said("bereits auf dem Datenbankserver vorhanden"));
    EXPECT_TRUE(RunsAs("kluser", Password, Db, "select count(*) from users"));
    EXPECT_TRUE(RunsAs("kluser", Password, Second, "select 1"));
    EXPECT_FALSE(RunsAs("kluser", "anders", Second, "select 1"));
}

TEST_F(MySQLWizardTest, AnExistingDatabaseGoesOnlyAfterYesAndAFailedCreateStops)
{
    const auto S = TestDatabase::MySQLServer();
    const QString Db = UniqueName("kladm_");
    Made << Db;
    ServerExec("create database `" + Db + "`");
    // The table marks the original database. Had the wizard dropped and recreated it, counting the
    // rows of "bleibt" below would fail.
    ServerExec("create table `" + Db + "`.bleibt (a int)");
    Answers.Answer = [](const Shown& M) { return M.Instruction == "Datenbank besteht bereits" ? 7 : 0; };
    // The name was created in lower case and is typed in upper case, so the wizard has to find the
    // existing database despite the difference.
    Answers.Form = FillWizard(Db.toUpper(), S.User, S.Password);
    Window = StartWindow();
    Window->btnMySQLNewClick();
    EXPECT_TRUE(Answers.Said("Datenbank besteht bereits"));
    EXPECT_FALSE(Answers.FormsShown.contains("frmPassword"));
    EXPECT_TRUE(RunsAs(S.User, S.Password, Db, "select count(*) from bleibt"));
    EXPECT_FALSE(GetODBCDataSourceList(odbcUserDSN, "").contains("MySQL" + Db.toUpper()));

    // A login without the right to create databases: nothing after the failed CREATE.
    const QString Weak = UniqueName("klweak_");
    Users << Weak;
    // A new account without any grant may log in but not create a database, which makes CREATE
    // DATABASE the step that fails.
    ServerExec("create user '" + Weak + "'@'%' identified by 'schwach'");
    const QString Other = UniqueName("kladm3_");
    Made << Other;
    Answers.Answer = nullptr;
    // Cleared so that the checks below see only the messages of the second run.
    Answers.Messages.clear();
    Answers.Form = FillWizard(Other, Weak, "schwach");
    Window->btnMySQLNewClick();
    EXPECT_TRUE(Answers.Said("CREATE DATABASE"));
    EXPECT_FALSE(Answers.Said("Datenbankstruktur"));
    EXPECT_FALSE(GetODBCDataSourceList(odbcUserDSN, "").contains("MySQL" + Other));
    EXPECT_TRUE(Window->MySQLPage.Memo->toPlainText().isEmpty());
}
