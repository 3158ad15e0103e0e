// The schema patch engine: type names, the system table, the level, the
// gate and the bracket of a step, the DDL-rights probe, and whole runs.

#include "core/KLFuncsPatchlevel.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"
#include "base/dzDialogHook.h"
#include "base/dzProgressHook.h"
#include "rtl/Classes.h"
#include "rtl/Currency.h"
#include "rtl/SysUtils.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

using namespace kl;
using kl::test::TestDatabase;
using kl::test::TestDbKind;

namespace {

// ------------------------------------------------------------------ helpers

using kl::test::DialogRecorder;

int Errors(const DialogRecorder& Dialogs)
{
    // Counts by icon, so questions and plain messages in the same recording do not add to the
    // result.
    int N = 0;
    for (const auto& R : Dialogs.Requests)
        N += R.Icon == tiError ? 1 : 0;
    return N;
}

// What happened to the progress windows of a run.
struct ProgressLog {
    int Made = 0;
    QString Title, Text;
    TProgressIcon Icon = piNone;
    int Max = 0;
    bool Closed = false;
    int CloseDelay = -1;     // milliseconds the window would stay after Close
    QString LastText2;
    int StopAtLevel = 0;     // presses Cancel at the gate that would reach this level
};

// Keeps the behaviour of the value progress and copies what the engine does with it into a log.
// The log is held by reference and must outlive the window, which allows a test to look at it
// after the engine has destroyed the window.
class RecordingProgress : public TDZValueProgress {
public:
    explicit RecordingProgress(ProgressLog& Log) : FLog(Log) {}
    void SetText2(const QString& Value) override
    {
        TDZValueProgress::SetText2(Value);
        FLog.LastText2 = Value;
        // The blank and slash after the number make the match exact: a stop at 8 would not react
        // to "Patchlevel 82 /". Cancel is pressed while the gate is still writing its text, so
        // that very gate sees it and its step does not run. Level 0 switches this off.
        if (FLog.StopAtLevel && Value.startsWith(QStringLiteral("Patchlevel %1 /").arg(FLog.StopAtLevel)))
            ClickCancel();
    }
    void SetDelayBeforeClose(int Milliseconds) override { FDelay = Milliseconds; }
    void Close(int Delay) override
    {
        TDZValueProgress::Close(Delay);
        FLog.Closed = true;
        // A positive delay given to Close wins; otherwise the last value from SetDelayBeforeClose
        // counts, or 500 if there was none. Close(0) after a delay of 0 is therefore logged as 0,
        // and without that earlier call as 500.
        FLog.CloseDelay = Delay > 0 ? Delay : FDelay;
    }
private:
    ProgressLog& FLog;
    int FDelay = 500;  // the progress window's own default
};

// The progress windows the engine makes go to Log.
class ProgressHookScope {
public:
    explicit ProgressHookScope(ProgressLog& Log)
    {
        // The lambda refers to Log, so the log has to be declared before this scope and live
        // longer than it.
        StartProgressExHook = [&Log](const QString& Title, TProgressIcon Icon, const QString& Text,
                                     const QString&, int Max, int, bool, QWidget*) {
            // Stays at 0 when the engine returns before it needs a window, which tests use to
            // prove an early return.
            ++Log.Made;
            Log.Title = Title;
            Log.Icon = Icon;
            Log.Text = Text;
            Log.Max = Max;
            auto P = std::make_unique<RecordingProgress>(Log);
            P->SetMax(Max);
            return std::unique_ptr<IDZProgress>(std::move(P));
        };
    }
    // Clears the hook instead of restoring a former one, so two of these scopes must not be
    // nested.
    ~ProgressHookScope() { StartProgressExHook = nullptr; }
};

using kl::test::DialectScope;

// A database with the main connection on it.
class PatchlevelTest : public kl::test::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone. Without this
        // check the code below would go on and use a connection that may not have been made.
        if (IsSkipped() || HasFatalFailure())
            return;
        Use(Conn.get());
    }
    void TearDown() override
    {
        // The global is a plain pointer to the fixture's connection, so it is cleared before the
        // base class takes the connection down.
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        DatabaseTest::TearDown();
    }
    void Use(TADOConnection* C)
    {
        // The order matters: SetSQLTypeNames(-1) takes the dialect of the main connection, so
        // connection and database type have to be in place before it is called.
        MainConnection = C;
        CurrentDatabaseType = DatabaseTypeOfConnection(C);
        SetSQLTypeNames(-1);
    }
    // Table system with one row at Level, and table patchlog, as a run leaves them.
    void MakeSystemAt(int Level)
    {
        // Building this statement also sets the global type names for the current dialect, and the
        // patchlog statement below is put together from them.
        Conn->Execute(GetCreateSystemTableSQL(QString(), -1));
        Conn->Execute("insert into system (system_nr, patchlevel) values ('{00000000-0000-0000-0000-00000000000A}', ?)",
                      {Level});
        Conn->Execute("create table patchlog (patchlog_nr " + SQLTypeGUID + " PRIMARY KEY, date_created "
                      + SQLTypeDateTime + ", username varchar(20), oldpatchlevel " + SQLTypeInteger
                      + ", newpatchlevel " + SQLTypeInteger + ", appname varchar(80), appversion varchar(20),"
                      " successfull " + SQLTypeBoolean + ", errors " + SQLTypeMemo + ")");
    }
    int Count(const QString& SQL)
    {
        return OpenSQL(SQL, false)->Fields(0)->AsInteger();
    }
    struct LogRow {
        int Old, New;
        bool Ok;
        QString Errors, User, App;
    };
    // The patchlog rows, oldest first.
    std::vector<LogRow> PatchlogRows()
    {
        std::vector<LogRow> R;
        // Quick steps can share one time stamp, so the level breaks the tie and keeps the rows in
        // the order of the steps.
        const auto DS = OpenSQL("select * from patchlog order by date_created, newpatchlevel", false);
        for (DS->First(); !DS->Eof(); DS->Next())
            R.push_back({DS->FieldByName("oldpatchlevel")->AsInteger(), DS->FieldByName("newpatchlevel")->AsInteger(),
                         DS->FieldByName("successfull")->AsInteger() != 0, DS->FieldByName("errors")->AsString(),
                         DS->FieldByName("username")->AsString(), DS->FieldByName("appname")->AsString()});
        return R;
    }
    // The rows of the steps that went for level New.
    std::vector<LogRow> RowsFor(int New)
    {
        // Reads the table again at each call, so the result reflects the latest run and not a list
        // fetched earlier.
        std::vector<LogRow> R;
        for (const LogRow& Row : PatchlogRows())
            if (Row.New == New)
                R.push_back(Row);
        return R;
    }

    // As a member it is in force for the whole test, including runs started from nested blocks.
    kl::test::PatchEnginePausesOff NoPauses;
};

} // namespace

// ------------------------------------------------------------- as text

TEST(PatchlevelTypeNames, PerDialect)
{
    struct Case {
        int Type;
        const char* Names[11];  // GUID DateTime Integer Float Boolean Varchar Money Memo Blob Add AlterColumn
    };
    // The Firebird and SQLite rows differ in one entry, the money type: DECIMAL(19,4) against
    // MONEY. The SQLite currency test further down depends on that difference.
    const Case Cases[] = {
        {adtAccess, {"uniqueidentifier", "DATETIME", "INTEGER", "FLOAT", "INTEGER", "VARCHAR", "MONEY", "TEXT",
                     "IMAGE", "ADD", "ALTER COLUMN"}},
        {adtMSSQL, {"uniqueidentifier", "DATETIME", "INTEGER", "FLOAT", "INTEGER", "VARCHAR", "MONEY", "TEXT",
                    "IMAGE", "ADD", "ALTER COLUMN"}},
        {adtMSSQLCS, {"uniqueidentifier", "DATETIME", "INTEGER", "FLOAT", "INTEGER", "VARCHAR", "MONEY", "TEXT",
                      "IMAGE", "ADD", "ALTER COLUMN"}},
        {adtMySQL, {"varchar(38)", "DATETIME", "INT(10)", "DOUBLE", "TINYINT(1)", "VARCHAR", "DOUBLE", "LONGTEXT",
                    "BLOB", "ADD", "MODIFY COLUMN"}},
        {adtOracle, {"varchar(38)", "DATE", "NUMBER(19)", "NUMBER", "NUMBER(1)", "VARCHAR2", "NUMBER(19,4)", "CLOB",
                     "BLOB", "ADD", "ALTER COLUMN"}},
        {adtFirebird, {"varchar(38)", "DATETIME", "INTEGER", "DECIMAL(19,4)", "INTEGER", "VARCHAR", "DECIMAL(19,4)",
                       "LONGTEXT", "IMAGE", "ADD", "ALTER COLUMN"}},
        {adtConnectionString, {"varchar(38)", "DATETIME", "INTEGER", "DECIMAL(19,4)", "INTEGER", "VARCHAR",
                               "DECIMAL(19,4)", "LONGTEXT", "IMAGE", "ADD", "ALTER COLUMN"}},
        {adtSQLite, {"varchar(38)", "DATETIME", "INTEGER", "DECIMAL(19,4)", "INTEGER", "VARCHAR", "MONEY", "LONGTEXT",
                     "IMAGE", "ADD", "ALTER COLUMN"}},
    };
    for (const Case& C : Cases) {
        SetSQLTypeNames(C.Type);
        // The names are globals that the call above rewrites, so they are copied per case. Their
        // order here has to match the order of Names, as the comparison goes by index.
        const QString Got[11] = {SQLTypeGUID, SQLTypeDateTime, SQLTypeInteger, SQLTypeFloat, SQLTypeBoolean,
                                 SQLTypeVarchar, SQLTypeMoney, SQLTypeMemo, SQLTypeBlob, SQLAddKeyword,
                                 SQLAlterColumnKeyword};
        for (int I = 0; I < 11; ++I)
            EXPECT_EQ(Got[I].toStdString(), C.Names[I]) << "type " << C.Type << ", name " << I;
    }
    // -1: the dialect of the main connection.
    DialectScope Dialect(adtMySQL);
    // Oracle is set first so that its NUMBER(19) is the current name. INT(10) can then only come
    // from the following call, which has to look at the MySQL connection type.
    SetSQLTypeNames(adtOracle);
    SetSQLTypeNames(-1);
    EXPECT_EQ(SQLTypeInteger, "INT(10)");
}

TEST(PatchlevelSystemTable, StatementPerDialect)
{
    EXPECT_EQ(GetCreateSystemTableSQL(QString(), adtMySQL).toStdString(),
              "create table system (system_nr varchar(38) PRIMARY KEY, database_nr varchar(38), "
              "patchlevel INT(10) default 0, usepassword INT(10) default 0, isdemodb INT(10) default 0, "
              "settings LONGTEXT, serverip VARCHAR(40), lastchange DATETIME, lastbackup DATETIME, datainfoext BLOB, "
              "userfields LONGTEXT, invoice_next_number INT(10) default 1, DBLanguageID INT(10), "
              "logbookmode INT(10) default 1, messagingactive INT(10) default 0, messaginginterval INT(10) default 5)");
    // The prefix is put in front of the table name as it is, so the caller supplies the dot along
    // with the schema name.
    EXPECT_EQ(GetCreateSystemTableSQL(QStringLiteral("dbo."), adtMSSQL).toStdString(),
              "create table dbo.system (system_nr uniqueidentifier PRIMARY KEY, database_nr uniqueidentifier, "
              "patchlevel INTEGER default 0, usepassword INTEGER default 0, isdemodb INTEGER default 0, "
              "settings TEXT, serverip VARCHAR(40), lastchange DATETIME, lastbackup DATETIME, datainfoext IMAGE, "
              "userfields TEXT, invoice_next_number INTEGER default 1, DBLanguageID INTEGER, "
              "logbookmode INTEGER default 1, messagingactive INTEGER default 0, messaginginterval INTEGER default 5)");
    // It leaves the type names of its dialect behind.
    GetCreateSystemTableSQL(QString(), adtOracle);
    EXPECT_EQ(SQLTypeVarchar, "VARCHAR2");
}

TEST(PatchlevelTypeNames, SQLiteMoneyColumnsReadAsCurrency)
{
    TestDatabase Db(TestDbKind::SQLite);
    auto Conn = Db.Connect();
    SetSQLTypeNames(adtSQLite);
    Conn->Execute("create table prices (prices_nr varchar(38) primary key, price " + SQLTypeMoney + ")");
    Conn->Execute("insert into prices (prices_nr, price) values ('{1}', 12.3456)");
    // SQLite itself stores just a number here. That the field arrives as currency rests on the
    // declared column type, hence on the name chosen for SQLTypeMoney.
    const auto DS = OpenSQL("select price from prices", false, Conn.get());
    EXPECT_EQ(DS->Fields(0)->DataType(), ftCurrency);
    // The raw value counts ten-thousandths: 12.3456 times 10000 is 123456. Comparing it that way
    // shows that no decimal place was lost.
    EXPECT_EQ(DS->Fields(0)->AsCurrency(), Currency::FromRaw(123456));
}

// ------------------------------------------------------------- on a database

TEST_P(PatchlevelTest, GetDBPatchLevel)
{
    // A missing table is an error and does not yield the default. The default covers the two cases
    // below: a table without rows, and a row whose level is NULL.
    EXPECT_THROW(GetDBPatchLevel(0), std::exception);  // no table system
    Conn->Execute(GetCreateSystemTableSQL(QString(), -1));
    EXPECT_EQ(GetDBPatchLevel(-1), -1);
    Conn->Execute("insert into system (system_nr, patchlevel) values ('{1}', NULL)");
    EXPECT_EQ(GetDBPatchLevel(5), 5);
    Conn->Execute("insert into system (system_nr, patchlevel) values ('{2}', 7)");
    Conn->Execute("insert into system (system_nr, patchlevel) values ('{3}', 3)");
    // The row with 3 was inserted last, so 7 shows that the maximum counts and not the newest row.
    EXPECT_EQ(GetDBPatchLevel(0), 7);  // the highest row
}

TEST_P(PatchlevelTest, PatchStepNeeded)
{
    MakeSystemAt(40);
    IDZProgress* None = nullptr;
    // Level 50 would be due on a database at 40, so the refusal comes from the missing progress
    // window alone.
    EXPECT_FALSE(PatchStepNeeded(None, 50));

    TDZValueProgress P;
    P.SetMax(ProgramPatchLevel);
    IDZProgress* Progress = &P;
    // The gate does three things at once: it compares levels, writes the text and moves the bar.
    // The following checks look at each of them.
    EXPECT_TRUE(PatchStepNeeded(Progress, 41));
    EXPECT_EQ(P.Text2(), "Patchlevel 41 / 90.\r\rBitte warten ...\r");
    EXPECT_EQ(P.Position(), 1);
    EXPECT_FALSE(PatchStepNeeded(Progress, 40));  // the database is there already
    // The bar also moves for a step that is not needed. Otherwise it would fall behind on a
    // database that starts at a higher level.
    EXPECT_EQ(P.Position(), 2);

    P.ClickCancel();
    // The same level passed the gate a moment ago, so the closed gate is the effect of Cancel.
    EXPECT_FALSE(PatchStepNeeded(Progress, 41));

    Conn->Execute(QString("update system set patchlevel = %1").arg(ProgramPatchLevel));
    TDZValueProgress Fresh;
    Progress = &Fresh;
    // Level 91 is above the database's 90, yet the gate is shut: once the database has reached the
    // program's level, no step is due whatever its number.
    EXPECT_FALSE(PatchStepNeeded(Progress, ProgramPatchLevel + 1));
    EXPECT_EQ(Fresh.Position(), 0);  // closed before the window is touched
}

TEST_P(PatchlevelTest, FinishPatchStepRecordsTheLevelOnlyForASuccessfulStep)
{
    MakeSystemAt(40);
    DialogRecorder Dialogs;
    TStringList Log;
    // An empty log together with the success flag records the new level in table system and adds a
    // patchlog row, without any dialog.
    FinishPatchStep(41, true, Log);
    EXPECT_EQ(GetDBPatchLevel(0), 41);
    EXPECT_TRUE(Dialogs.Requests.empty());

    // A failed statement: the level stays, the row tells why, the user sees it.
    ExecSQL("alter table nosuchtable add x integer", false, &Log);
    ASSERT_GT(Log.Count(), 0);
    // Copied now because FinishPatchStep empties the log, which the next step needs to start
    // clean.
    const QString Failure = Log.Text();
    // Level 42 is left out on purpose: the row must read 41 to 43, which shows that the old level
    // comes from the database and is not computed as the new level minus one.
    FinishPatchStep(43, false, Log);
    EXPECT_EQ(GetDBPatchLevel(0), 41);
    EXPECT_EQ(Log.Count(), 0);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Icon, tiError);
    EXPECT_EQ(Dialogs.Requests[0].Instruction, "Datenbankstruktur aktualisieren");
    EXPECT_TRUE(Dialogs.Requests[0].Content.startsWith("Patchlevel 43 konnte nicht vollständig durchgeführt werden."));
    EXPECT_TRUE(Dialogs.Requests[0].Content.contains(Failure));

    const auto Rows = PatchlogRows();
    ASSERT_EQ(Rows.size(), 2u);
    EXPECT_EQ(Rows[0].Old, 40);
    EXPECT_EQ(Rows[0].New, 41);
    EXPECT_TRUE(Rows[0].Ok);
    EXPECT_TRUE(Rows[0].Errors.isEmpty());
    // The program's file name is cut to 20 characters before it is stored, so a longer test binary
    // name still compares equal.
    EXPECT_EQ(Rows[0].App, QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(20));
    EXPECT_FALSE(Rows[0].User.isEmpty());
    EXPECT_EQ(Rows[1].Old, 41);
    EXPECT_EQ(Rows[1].New, 43);
    EXPECT_FALSE(Rows[1].Ok);
    EXPECT_TRUE(Rows[1].Errors.startsWith("FEHLER: "));
    // A line of 40 equals signs, set off by blank lines, stands between entries, so that several
    // failures of one step remain distinguishable in the memo.
    EXPECT_TRUE(Rows[1].Errors.contains("\r\n \r\n" + QString(40, u'=') + "\r\n \r\n"));
    EXPECT_EQ(Count("select count(*) from patchlog where patchlog_nr is null"), 0);
}

TEST_P(PatchlevelTest, DatabaseAtTheProgramLevelReturnsAtOnce)
{
    MakeSystemAt(ProgramPatchLevel);
    DialogRecorder Dialogs;
    ProgressLog Progress;
    ProgressHookScope Hook(Progress);
    // The question is allowed here, yet nothing may be asked, shown or logged, as there is no step
    // to run.
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, true));
    EXPECT_EQ(Progress.Made, 0);
    EXPECT_TRUE(Dialogs.Requests.empty());
    EXPECT_EQ(Count("select count(*) from patchlog"), 0);
    EXPECT_EQ(Count("select count(*) from system"), 1);
}

TEST_P(PatchlevelTest, OldSystemTableWithoutKeyKeepsItsRow)
{
    // This shape of the table has no system_nr column. The run has to add and fill it while
    // keeping the existing row.
    Conn->Execute("create table system (patchlevel " + SQLTypeInteger + ", settings " + SQLTypeMemo + ")");
    // The level already equals the program's, so the missing key must be handled independently of
    // the numbered steps.
    Conn->Execute(QString("insert into system (patchlevel, settings) values (%1, 'keep me')").arg(ProgramPatchLevel));
    DialogRecorder Dialogs;
    EXPECT_TRUE(UpdateDatabaseStructure(nullptr, false));
    EXPECT_EQ(Count("select count(*) from system where settings = 'keep me' and system_nr is not null"), 1);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

KL_INSTANTIATE_DB_TESTS(PatchlevelTest);

// ------------------------------------------------- a login without DDL rights

namespace {

// Runs one statement as the server's administrator.
void ServerExec(const QString& SQL)
{
    const auto S = TestDatabase::MySQLServer();
    // Qt keeps connections under process-wide names; a fresh identifier keeps repeated calls from
    // replacing one another's entry.
    const QString Name = "kl_patch_admin_" + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner block ends the life of the database object and the query before removeDatabase
        // is called. Qt requires this, as a connection still in use cannot be removed properly.
        QSqlDatabase Db = QSqlDatabase::addDatabase("QMYSQL", Name);
        Db.setHostName(S.Host);
        Db.setPort(S.Port);
        Db.setUserName(S.User);
        Db.setPassword(S.Password);
        ASSERT_TRUE(Db.open()) << Db.lastError().text().toStdString();
        QSqlQuery Q(Db);
        EXPECT_TRUE(Q.exec(SQL)) << Q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(Name);
}

} // namespace

TEST(PatchlevelRights, LoginWithoutDDLRightsGetsTheMessageAndFalse)
{
    KL_REQUIRE_DB(TestDbKind::MySQL);
    TestDatabase Db(TestDbKind::MySQL);
    auto Admin = Db.Connect();
    MainConnection = Admin.get();
    CurrentDatabaseType = adtMySQL;
    SetSQLTypeNames(-1);
    Admin->Execute(GetCreateSystemTableSQL(QString(), -1));
    Admin->Execute("insert into system (system_nr, patchlevel) values ('{1}', 40)");
    EXPECT_TRUE(HasDDLRights(false));
    // The probe tries its right by changing the table, so its trial column must be gone
    // afterwards.
    EXPECT_FALSE(ColumnExists("system", "_tempcol"));

    // The process id in the name keeps test processes that run at the same time on one server from
    // sharing an account.
    const QString User = QStringLiteral("klro%1").arg(QCoreApplication::applicationPid());
    // MySQL treats the same user at two hosts as two accounts, and a local client may be seen
    // under either name. Both are created, and both are dropped at the end.
    for (const char* Host : {"127.0.0.1", "localhost"}) {
        ServerExec(QString("CREATE USER '%1'@'%2' IDENTIFIED BY 'ro'").arg(User, Host));
        // Rows may be read and changed, but CREATE and ALTER are not granted. The login can thus
        // read the patch level and still has to fail the rights probe.
        ServerExec(QString("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.* TO '%2'@'%3'").arg(Db.Name(), User, Host));
    }
    const auto S = TestDatabase::MySQLServer();
    TADOConnection Restricted;
    Restricted.SetConnectionString(QString("Provider=MSDASQL.1;Driver={MySQL ODBC 5.1 Driver};Server=%1;Port=%2;"
                                           "Database=%3;User=%4;Password=ro;Option=3;")
                                       .arg(S.Host).arg(S.Port).arg(Db.Name(), User));
    Restricted.Open();
    // The engine works on the main connection, so from here on it acts with the restricted login,
    // while Admin stays open beside it.
    MainConnection = &Restricted;

    EXPECT_FALSE(HasDDLRights(true));
    {
        // The number is the zero-based index of the button the recorder answers with.
        DialogRecorder Dialogs(1);  // "Beenden"
        ProgressLog Progress;
        ProgressHookScope Hook(Progress);
        EXPECT_FALSE(UpdateDatabaseStructure(nullptr, true));
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        const TTaskDialogRequest& R = Dialogs.Requests[0];
        EXPECT_TRUE(R.IsChoice);
        EXPECT_EQ(R.IconName, "icoDBPatch");
        EXPECT_EQ(R.Instruction, "Datenbankstruktur aktualisieren");
        EXPECT_EQ(R.Content,
                  "Um diese Programmversion des Kelvo verwenden zu können, muss die Datenbank von\r\r"
                  "Patchlevel 40 auf Patchlevel 90\r\raktualisiert werden.\r\r"
                  "Sie haben jedoch nicht die notwendigen Datenbankzugangsrechte um die Aktualisierung "
                  "durchzuführen.\r\rBitte wenden Sie sich an Ihren Administrator.");
        EXPECT_EQ(R.Buttons, QStringList({"Weiterführende Informationen anzeigen", "Beenden"}));
        EXPECT_EQ(R.DefaultButton, 0);
        // The rights are examined before a progress window is made, so the user sees nothing but
        // the message.
        EXPECT_EQ(Progress.Made, 0);
    }
    EXPECT_EQ(GetDBPatchLevel(0), 40);

    // The connection is closed before its account is dropped, and the global pointer is cleared
    // because Restricted is a local object.
    Restricted.Close();
    MainConnection = nullptr;
    CurrentDatabaseType = adtAccess;
    for (const char* Host : {"127.0.0.1", "localhost"})
        ServerExec(QString("DROP USER '%1'@'%2'").arg(User, Host));
}

// ------------------------------------------------------------- whole runs

TEST_P(PatchlevelTest, NewDatabaseUpToLevel81ThenAFailedStepThenStep82)
{
    // A new database, cancelled at the gate of step 82.
    ProgressLog Progress;
    // The recorder presses Cancel while the gate for 82 writes its text, so 81 is the last level
    // reached.
    Progress.StopAtLevel = 82;
    {
        DialogRecorder Dialogs;
        ProgressHookScope Hook(Progress);
        EXPECT_FALSE(UpdateDatabaseStructure(nullptr, true));
        EXPECT_EQ(Errors(Dialogs), 0);
        // Although the question is allowed, a new database is built without one: there are no
        // existing data to confirm a change for.
        for (const auto& R : Dialogs.Requests)
            EXPECT_FALSE(R.IsChoice) << R.Content.toStdString();
    }
    // No progress was passed in, so the engine has to make its own window, and exactly one for the
    // whole run.
    EXPECT_EQ(Progress.Made, 1);
    EXPECT_EQ(Progress.Title, "Kelvo");
    EXPECT_EQ(Progress.Icon, piDB);
    EXPECT_EQ(Progress.Max, ProgramPatchLevel);
    EXPECT_EQ(Progress.Text, "Datenbankstruktur wird angelegt.\r\n\r\nBitte warten ...");
    EXPECT_TRUE(Progress.Closed);
    EXPECT_EQ(Progress.CloseDelay, 0);
    EXPECT_EQ(GetDBPatchLevel(0), 81);
    auto Rows = PatchlogRows();
    ASSERT_FALSE(Rows.empty());
    EXPECT_EQ(Rows.front().Old, 0);
    // The first recorded step goes from 0 straight to 2, so the number of rows cannot be worked
    // out from the level.
    EXPECT_EQ(Rows.front().New, 2);
    EXPECT_EQ(Rows.back().New, 81);
    for (const auto& R : Rows)
        EXPECT_TRUE(R.Ok) << R.New << ": " << R.Errors.toStdString();
    EXPECT_EQ(Count("select count(*) from users"), 2);  // administrator and placeholder user

    // Step 80 fails on a level-79 database without table projectitems: the
    // level stays at 79 and the gates after it stay closed.
    const size_t Before = Rows.size();
    // This turns back the number and not the schema. Steps 80 and 81 therefore run again on tables
    // that already carry their changes and have to cope with that.
    Conn->Execute("update system set patchlevel = 79");
    Conn->Execute("alter table projectitems rename to projectitems_away");
    {
        DialogRecorder Dialogs;
        TDZValueProgress P;
        EXPECT_FALSE(UpdateDatabaseStructure(&P, false));
        // Other errors may be reported ahead of it, so the count is a lower bound and the step's
        // own message is looked for in the last dialog.
        ASSERT_GE(Errors(Dialogs), 1);
        EXPECT_TRUE(Dialogs.Requests.back().Content.startsWith("Patchlevel 80 konnte nicht"))
            << Dialogs.Requests.back().Content.toStdString();
    }
    EXPECT_EQ(GetDBPatchLevel(0), 79);
    // One row more means that just step 80 was logged: the gates after a failed step stay shut and
    // leave no rows.
    EXPECT_EQ(PatchlogRows().size(), Before + 1);
    // One row is from the first run and one from the failure, while level 81 keeps its single row.
    ASSERT_EQ(RowsFor(80).size(), 2u);
    EXPECT_EQ(RowsFor(81).size(), 1u);
    int Failed = 0;
    for (const auto& R : RowsFor(80))
        if (!R.Ok) {
            ++Failed;
            // The failed row names 79 as the old level, the value set by hand above, which
            // confirms that the step read it from the database.
            EXPECT_EQ(R.Old, 79);
            EXPECT_TRUE(R.Errors.contains("projectitems")) << R.Errors.toStdString();
        }
    EXPECT_EQ(Failed, 1);

    // The next run repeats it.
    Conn->Execute("alter table projectitems_away rename to projectitems");
    {
        DialogRecorder Dialogs;
        // This window writes to the log of the first run, whose StopAtLevel is still 82, so the
        // run ends at the same gate again.
        RecordingProgress P(Progress);
        EXPECT_FALSE(UpdateDatabaseStructure(&P, false));  // cancelled again before 82
        EXPECT_EQ(Errors(Dialogs), 0);
    }
    EXPECT_EQ(GetDBPatchLevel(0), 81);
    // Step 80 has now been logged three times: success, failure, success. Step 81 was never tried
    // in the failed run and has two rows.
    EXPECT_EQ(RowsFor(80).size(), 3u);
    EXPECT_EQ(RowsFor(81).size(), 2u);

    // Level 81 with the question: declined, nothing changes.
    const size_t At81 = PatchlogRows().size();
    {
        DialogRecorder Dialogs(1);  // "&Nein"
        TDZValueProgress P;
        EXPECT_FALSE(UpdateDatabaseStructure(&P, true));
        ASSERT_EQ(Dialogs.Requests.size(), 1u);
        const TTaskDialogRequest& R = Dialogs.Requests[0];
        EXPECT_EQ(R.Content,
                  "Um diese Programmversion des Kelvo verwenden zu können, muss die Datenbank von\r\r"
                  "Patchlevel 81 auf Patchlevel 90\r\raktualisiert werden.\r\r"
                  "Wollen Sie die Datenbankaktualisierung nun durchführen?");
        EXPECT_EQ(R.Buttons, QStringList({"&Ja", "&Nein"}));
        // The default is the second button, "&Nein", so confirming without reading does not start
        // the change.
        EXPECT_EQ(R.DefaultButton, 1);
        EXPECT_TRUE(R.CommandLinks);
        EXPECT_EQ(R.FooterIcon, tfiWarning);
        EXPECT_TRUE(R.Footer.startsWith("WARNUNG\rDiese Funktion sollte nur von Administratoren"));
        EXPECT_TRUE(R.DontShowKey.isEmpty());
        // The bar has not moved, so the question is asked before the first gate.
        EXPECT_EQ(P.Position(), 0);
    }
    EXPECT_EQ(GetDBPatchLevel(0), 81);
    EXPECT_EQ(PatchlogRows().size(), At81);

    // Accepted: steps 82 to 90 run, then the success text names 81 and 90.
    {
        DialogRecorder Dialogs(0);  // "&Ja"
        TDZValueProgress P;
        P.SetMax(ProgramPatchLevel);
        EXPECT_TRUE(UpdateDatabaseStructure(&P, true));
        EXPECT_EQ(Dialogs.Requests.size(), 1u);
        // The text names the level at which this run began, 81, so the engine must remember it
        // before the steps raise the level.
        EXPECT_EQ(P.Text2(), "\r\nDie Datenbankstruktur wurde erfolgreich von Patchlevel\r\r< 81 >\r\rauf "
                             "Patchlevel\r\r< 90 >\r\raktualisiert.\r");
        EXPECT_EQ(P.Position(), P.Max());
    }
    EXPECT_EQ(GetDBPatchLevel(0), 90);
    // Steps 82 to 90 make 9 rows, one per step, both ends included.
    EXPECT_EQ(PatchlogRows().size(), At81 + 9);
    ASSERT_EQ(RowsFor(82).size(), 1u);
    EXPECT_EQ(RowsFor(82)[0].Old, 81);
    EXPECT_TRUE(RowsFor(82)[0].Ok) << RowsFor(82)[0].Errors.toStdString();
}

// ------------------------------------------------- a first start killed

namespace {

// Names the database file for the child. Its presence is also what tells the child from an
// ordinary run of the test program, in which the child test skips itself.
const char* const KillFileVariable = "KL_PATCH_KILL_FILE";
// The child is killed in the commit of this number, or in the first commit
// of at least KillRowsVariable rows; with KillStepsVariable set, the steps
// make the database, else the schema of the program's level does.
const char* const KillCommitVariable = "KL_PATCH_KILL_COMMIT";
// Picks the commit by its size instead of its number, so the test need not know how many smaller
// commits come before the large one.
const char* const KillRowsVariable = "KL_PATCH_KILL_ROWS";
const char* const KillStepsVariable = "KL_PATCH_KILL_STEPS";

// The objects of an SQLite file's schema as their statements, and the row
// count of each of its tables.
QStringList SchemaAndCounts(const QString& File)
{
    const auto Db = TestDatabase::Attach(TestDbKind::SQLite, File);
    const auto C = Db->Connect();
    QStringList Result, Tables;
    QSqlQuery Q(C->Database());
    // Names beginning with sqlite_ belong to SQLite itself and are left out. Sorting by type and
    // name makes two files comparable even if their objects were created in a different order.
    EXPECT_TRUE(Q.exec("select type, name, sql, tbl_name from sqlite_master where name not like 'sqlite_%' "
                       "order by type, name"));
    while (Q.next()) {
        // The statement text goes into the list, so a column that differs in type, default or
        // position shows up as well.
        Result << Q.value(0).toString() + " " + Q.value(1).toString() + ": " + Q.value(2).toString();
        if (Q.value(0).toString() == "table")
            Tables << Q.value(3).toString();
    }
    for (const QString& T : Tables) {
        QSqlQuery N(C->Database());
        EXPECT_TRUE(N.exec("select count(*) from " + T) && N.next()) << T.toStdString();
        // Rows are compared by number, so generated keys and time stamps that differ between two
        // databases do not count as a difference.
        Result << T + " rows: " + N.value(0).toString();
    }
    return Result;
}

// The child's kill: from the given commit on, the third page that SQLite
// writes into the database file ends the process, so that the commit is
// torn halfway through its pages (without its journal the file would be
// left corrupt).
int CommitsBeforeKill = 0;
// With 0 the size condition in the commit hook is switched off.
int RowsOfKilledCommit = 0;
// The running total at the previous commit; the difference to the current total gives the rows of
// one commit.
sqlite3_int64 RowsBefore = 0;
// Set by the commit hook and read by KillingWrite, which joins the choice of a commit to the
// writes that follow it.
bool KillArmed = false;
int WritesBeforeKill = 3;
const sqlite3_io_methods* FileMethods = nullptr;
sqlite3_io_methods KillingMethods;
sqlite3_vfs* DefaultVfs = nullptr;
sqlite3_vfs KillingVfs;

int KillingWrite(sqlite3_file* File, const void* Data, int Amount, sqlite3_int64 Offset)
{
    // The counter goes down only while armed, because the second operand is not evaluated before.
    // Two writes reach the file, and the third ends the process before it is passed on. SIGKILL
    // cannot be caught, so neither SQLite nor Qt gets a chance to tidy up.
    if (KillArmed && --WritesBeforeKill == 0)
        ::raise(SIGKILL);
    return FileMethods->xWrite(File, Data, Amount, Offset);
}

int KillingOpen(sqlite3_vfs*, sqlite3_filename Name, sqlite3_file* File, int Flags, int* OutFlags)
{
    // The call is passed on with the original VFS as its first argument, because that one is the
    // owner of the function and its data.
    const int Rc = DefaultVfs->xOpen(DefaultVfs, Name, File, Flags, OutFlags);
    // Only the main database file gets the replaced write function. The journal keeps its own
    // methods, so its writes are not counted and it is there for the recovery.
    if (Rc == SQLITE_OK && (Flags & SQLITE_OPEN_MAIN_DB) && File->pMethods) {
        FileMethods = File->pMethods;
        // The method table belongs to SQLite and is constant, so a copy is changed and everything
        // but xWrite stays as it was. The copy has static storage because the open file goes on
        // pointing to it.
        KillingMethods = *FileMethods;
        KillingMethods.xWrite = KillingWrite;
        File->pMethods = &KillingMethods;
    }
    return Rc;
}

} // namespace

// Run as a child process by the test below: makes a new database in the file
// it is given and is killed while SQLite writes the pages of the given commit.
TEST(PatchlevelKilled, ChildCreatesTheDatabaseUntilItIsKilled)
{
    const QString File = qEnvironmentVariable(KillFileVariable);
    if (File.isEmpty())
        GTEST_SKIP() << "runs as the child of AFirstRunKilledInAStepGoesOnAtTheNextRun";
    CommitsBeforeKill = qEnvironmentVariableIntValue(KillCommitVariable);
    RowsOfKilledCommit = qEnvironmentVariableIntValue(KillRowsVariable);
    // Chooses between the two ways of making a new database: through the numbered steps, or
    // directly from the schema of the program's level.
    NewDatabaseFromSchema = !qEnvironmentVariableIsSet(KillStepsVariable);
    DefaultVfs = sqlite3_vfs_find(nullptr);
    ASSERT_NE(DefaultVfs, nullptr);
    KillingVfs = *DefaultVfs;
    KillingVfs.zName = "kl-killing";
    KillingVfs.xOpen = KillingOpen;
    // The 1 makes this the default VFS. Qt's driver is not told about it, so the registration has
    // to come before the connection is opened.
    ASSERT_EQ(sqlite3_vfs_register(&KillingVfs, 1), SQLITE_OK);
    const auto Db = TestDatabase::Attach(TestDbKind::SQLite, File);
    const auto C = Db->Connect();
    const QVariant Handle = C->Database().driver()->handle();
    // Qt hands out the driver's handle as a variant. The type name is checked first, because the
    // cast below would take any content for a pointer.
    ASSERT_STREQ(Handle.typeName(), "sqlite3*");
    sqlite3* Sqlite = *static_cast<sqlite3* const*>(Handle.constData());
    // SQLite calls the hook before the commit is carried out, so arming here affects the page
    // writes of that same commit. The lambda must not capture anything to serve as a C callback,
    // which is why the counters stand at file level.
    sqlite3_commit_hook(Sqlite, [](void* Sqlite) {
        // This total counts changed rows since the connection was opened and not per transaction,
        // hence the subtraction of RowsBefore.
        const sqlite3_int64 Rows = sqlite3_total_changes64(static_cast<sqlite3*>(Sqlite));
        // Once armed it stays armed. If no commit number was given, the counter starts at 0 and
        // its first decrement gives -1, so it does not hit 0 and the row condition decides. With
        // 45 it becomes 0 at the 45th commit.
        KillArmed = KillArmed || --CommitsBeforeKill == 0
                    || (RowsOfKilledCommit > 0 && Rows - RowsBefore >= RowsOfKilledCommit);
        RowsBefore = Rows;
        // Zero lets the commit proceed; any other value would make SQLite turn it into a rollback.
        return 0;
    }, Sqlite);
    MainConnection = C.get();
    CurrentDatabaseType = adtSQLite;
    kl::test::PatchEnginePausesOff NoPauses;
    DialogRecorder Dialogs;
    TDZValueProgress P;
    UpdateDatabaseStructure(&P, false);
    MainConnection = nullptr;
    // Reached only if the kill did not happen. The child then ends normally, which the parent
    // notices by the exit status.
    FAIL() << "the run ended before the commit it was to be killed in";
}

namespace {

// Starts a first run on a new database in File as a child process, which is
// killed in the commit that Kill names; the level the sound file stands at.
int KillAFirstRun(const QString& File, const std::pair<const char*, const char*>& Kill, bool Steps)
{
    QProcess Child;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(KillFileVariable, File);
    Env.insert(Kill.first, Kill.second);
    if (Steps)
        Env.insert(KillStepsVariable, "1");
    Child.setProcessEnvironment(Env);
    // Both output channels are joined, so the parent's failure message can show everything the
    // child printed.
    Child.setProcessChannelMode(QProcess::MergedChannels);
    // The child is this same test program, restricted by the filter to the one test that lets
    // itself be killed.
    Child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PatchlevelKilled.ChildCreatesTheDatabaseUntilItIsKilled"});
    EXPECT_TRUE(Child.waitForFinished(120000));
    // An end by signal counts as a crash for QProcess. A child that skipped its test or ran
    // through to the end would report a normal exit and fail here.
    EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << Child.readAll().toStdString();

    // On the first access SQLite finds the journal the child left behind and rolls the torn commit
    // back, so everything below looks at the recovered file.
    const auto Db = TestDatabase::Attach(TestDbKind::SQLite, File);
    const auto C = Db->Connect();
    MainConnection = C.get();
    CurrentDatabaseType = adtSQLite;
    SetSQLTypeNames(-1);
    EXPECT_EQ(OpenSQL("PRAGMA integrity_check", false)->Fields(0)->AsString(), "ok");
    // The level is read after recovery, so it is that of the last step whose commit was completed.
    // A table system without a row would give -1.
    const int Killed = GetDBPatchLevel(-1);
    // C is destroyed when this function returns, so the global must not go on pointing to it.
    MainConnection = nullptr;
    CurrentDatabaseType = adtAccess;
    return Killed;
}

// The next run on the killed file ends with the schema and the rows of a
// database made in one run.
void RunAgainAndCompare(const QString& File)
{
    const auto Db = TestDatabase::Attach(TestDbKind::SQLite, File);
    const auto C = Db->Connect();
    MainConnection = C.get();
    CurrentDatabaseType = adtSQLite;
    {
        kl::test::PatchEnginePausesOff NoPauses;
        DialogRecorder Dialogs;
        TDZValueProgress P;
        // The question is switched off, so the run goes through all remaining steps without an
        // answer from a user.
        EXPECT_TRUE(UpdateDatabaseStructure(&P, false));
        EXPECT_EQ(Errors(Dialogs), 0);
    }
    EXPECT_EQ(GetDBPatchLevel(-1), ProgramPatchLevel);
    MainConnection = nullptr;
    CurrentDatabaseType = adtAccess;

    // The reference is a separate database made by the recipe. It is compared with the file that
    // was interrupted and then continued.
    const auto Template = TestDatabase::TemplateOf(TestDbKind::SQLite, kl::test::PatchedDatabaseRecipe());
    EXPECT_EQ(SchemaAndCounts(File), SchemaAndCounts(Template->Name()));
}

} // namespace

// A first start killed inside a step leaves a sound file at the level before
// that step; the next run goes on from there and ends with the schema and the
// rows of a database made in one run.
TEST(PatchlevelKilled, AFirstRunKilledInAStepGoesOnAtTheNextRun)
{
    QTemporaryDir Dir(QDir::tempPath() + "/kl_patch_killed-XXXXXX");
    ASSERT_TRUE(Dir.isValid());
    const QString File = Dir.filePath("kl.db");
    // Commit 45 is meant to fall somewhere within the steps. The bounds below verify this without
    // fixing a level, so added statements do not break the test at once.
    const int Killed = KillAFirstRun(File, {KillCommitVariable, "45"}, true);
    // The first step ends at level 2, so a higher value proves that completed steps were kept, and
    // one below the program's level that work is left.
    EXPECT_GT(Killed, 2);
    EXPECT_LT(Killed, ProgramPatchLevel);
    RunAgainAndCompare(File);
}

// A first start killed while it writes the schema of the program's level
// leaves the new file at level 0; the next run makes the database again.
TEST(PatchlevelKilled, AFirstRunKilledInTheCreationStartsAgainAtTheNextRun)
{
    QTemporaryDir Dir(QDir::tempPath() + "/kl_patch_killed-XXXXXX");
    ASSERT_TRUE(Dir.isValid());
    const QString File = Dir.filePath("kl.db");
    // The first commit with at least 100 changed rows is torn. The result must be exactly 0, as a
    // partly written schema may not pass for a finished level.
    EXPECT_EQ(KillAFirstRun(File, {KillRowsVariable, "100"}, false), 0);
    RunAgainAndCompare(File);
}
