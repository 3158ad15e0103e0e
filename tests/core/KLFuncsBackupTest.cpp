// Backups of both kinds of database, emptying a database in one
// transaction, and the password reset.

#include "core/KLFuncs.h"

#include "ado/ADOConnectionString.h"
#include "ado/ADODB.h"
#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "core/DATAMOD.h"
#include "core/KLFuncsSession.h"
#include "support/BaseFixtures.h"
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kl;
using kl::test::DialogRecorder;
using kl::test::TestDbKind;

namespace {

// An ordinary user for the tests. The hexadecimal letters are in capitals, so the password test
// can pass the same number in lower case.
const QString Someone = QStringLiteral("{CCCCCCCC-0000-0000-0000-00000000000C}");
// DeleteAllData gives the new administrator this fixed number, not a fresh one on each run.
const QString KLFuncsBackupAdminNr = QStringLiteral("{A689D2EC-0CAE-4FA9-8975-FF5AE16184F3}");

// A fresh patched database per test (the tests empty and drop tables) as
// the main connection.
class MaintenanceTest : public testing::TestWithParam<TestDbKind> {
protected:
    // Declared before the connection, so that the database is destroyed after it.
    std::unique_ptr<kl::test::TestDatabase> Db;
    std::unique_ptr<TADOConnection> Conn;
    QTemporaryDir Dir;

    void SetUp() override
    {
        KL_REQUIRE_DB(GetParam());
        ASSERT_TRUE(kl::test::EnsurePatchedDatabase(Db, GetParam()));
        Conn = Db->Connect();
        // The functions under test work on the global connection and dialect, so both are set to
        // the fresh database here and cleared in TearDown.
        MainConnection = Conn.get();
        CurrentDatabaseType = DatabaseTypeOfConnection(Conn.get());
    }
    void TearDown() override
    {
        MainConnection = nullptr;
        CurrentDatabaseType = adtAccess;
        // The password test switches this on. Left on, it would give later tests the rights of an
        // administrator.
        CurrentUserIsAdmin = false;
        Conn.reset();
    }
    // The table name is joined into the SQL, because a table cannot be a parameter. The callers
    // pass fixed names from this document's tests.
    int Count(const QString& Table)
    {
        return OpenSQLFieldValue("select count(*) as n from " + Table, "n", 0, true, Conn.get()).toInt();
    }
    // The user and the project come first, since the times row names both. The umlauts and the
    // negative minutes make the data less ordinary than plain text and positive numbers.
    void AddSomeData()
    {
        Conn->Execute("insert into users (user_nr, shortcut, lastname, active) values (?, 'SO', 'Sommer', 1)",
                      {Someone});
        const QString P = QUuid::createUuid().toString().toUpper();
        Conn->Execute("insert into projects (project_nr, projectname) values (?, 'Übung')", {P});
        Conn->Execute("insert into times (times_nr, project_nr, user_nr, minutesneeded) values (?, ?, ?, -5)",
                      {QUuid::createUuid().toString().toUpper(), P, Someone});
        Conn->Execute("insert into textphrases (textphrase_nr, textphrase) values (?, 'Grüße')",
                      {QUuid::createUuid().toString().toUpper()});
    }
};

} // namespace

// --------------------------------------------------------- emptying the database

TEST_P(MaintenanceTest, DeleteAllDataEmptiesAndMakesOneAdministrator)
{
    AddSomeData();
    // A second system row of an older level goes too.
    Conn->Execute("insert into system (system_nr, patchlevel) values (?, 1)", {QUuid::createUuid().toString().toUpper()});
    const int Rights = Count("rights");
    // If the table were empty from the start, the later check that its rows were kept would prove
    // nothing.
    ASSERT_GT(Rights, 0);
    DialogRecorder Answers;
    EXPECT_TRUE(DeleteAllData(true, false));
    EXPECT_TRUE(Answers.Requests.empty());
    for (const char* T : {"times", "projects", "textphrases"})
        EXPECT_EQ(Count(T), 0) << T;
    // There were at least two rows before, the patched database's own and the old one added above.
    // Exactly one is left, so this table is thinned out and not emptied.
    EXPECT_EQ(Count("system"), 1);
    EXPECT_EQ(Count("rights"), Rights);  // master data stay
    auto Admin = OpenSQL("select * from users where shortcut = 'KLADMIN'", false, Conn.get());
    ASSERT_EQ(Admin->RecordCount(), 1);
    EXPECT_EQ(Admin->FieldByName("user_nr")->AsString(), KLFuncsBackupAdminNr);
    // The stored text is checked through VerifyUserPassword and not compared directly, because it
    // need not equal the password as typed.
    EXPECT_TRUE(VerifyUserPassword("brundel", Admin->FieldByName("password")->AsString()));
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as n from users where user_nr = ?", "n", 0, true, Conn.get(),
                                {Someone}).toInt(), 0);

    // Again, with the master data, on a database that has the administrator.
    EXPECT_TRUE(DeleteAllData(true, true));
    EXPECT_EQ(Count("rights"), 0);
    EXPECT_EQ(OpenSQLFieldValue("select count(*) as n from users where upper(shortcut) = 'KLADMIN'", "n", 0, true,
                                Conn.get()).toInt(), 1);
}

TEST_P(MaintenanceTest, DeleteAllDataWithOneFailingTableLeavesEveryRow)
{
    AddSomeData();
    // A second row gives the deletion in this table something to remove, so a missing rollback
    // would show up in the count.
    Conn->Execute("insert into system (system_nr, patchlevel) values (?, 1)", {QUuid::createUuid().toString().toUpper()});
    // The last table of the list is missing, so its statement fails after
    // all the others ran.
    Conn->Execute("drop table todocategory");
    // The dropped table is not in this list, because counting its rows would fail.
    const QStringList Tables{"times", "projects", "users", "textphrases", "system", "rights", "reminders"};
    QList<int> Before;
    for (const QString& T : Tables)
        Before << Count(T);
    DialogRecorder Answers;
    EXPECT_FALSE(DeleteAllData(true, true));
    ASSERT_FALSE(Answers.Requests.empty());
    EXPECT_EQ(Answers.Requests.back().Icon, tiError);
    // The earlier statements had already deleted rows. Equal counts in every listed table show
    // that the rollback brought them back.
    for (int I = 0; I < Tables.size(); ++I)
        EXPECT_EQ(Count(Tables[I]), Before[I]) << Tables[I].toStdString();
    // A transaction left open would take in whatever the connection runs next, so the failed call
    // has to end its own.
    EXPECT_FALSE(Conn->InTransaction());
}

// ------------------------------------------------------------ password reset

TEST_P(MaintenanceTest, ResetUserPasswordNeedsAnAdministratorAndAYes)
{
    AddSomeData();
    // The old date and the 0 are starting values that the reset must change. Without them the
    // checks at the end could pass on rows that were never touched.
    Conn->Execute("update users set password = 'alt', changepwonlogin = 0, lastchange = '2001-02-03 04:05:06' where user_nr = ?", {Someone});
    // Queries the database on each call, so it shows the value at that moment and not one read
    // earlier.
    auto Stored = [this] {
        return OpenSQLFieldValue("select password from users where user_nr = ?", "password", QString(), true,
                                 Conn.get(), {Someone}).toString();
    };
    {
        // Every question would be answered with yes, so the refusals below come from the checks
        // and not from the answer.
        DialogRecorder Answers(mrYes);
        EXPECT_FALSE(ResetUserPassword(""));
        // A text that is not a user number is turned down before any dialog and before the check
        // for the administrator.
        EXPECT_FALSE(ResetUserPassword("x' or '1'='1"));
        EXPECT_TRUE(Answers.Requests.empty());
        CurrentUserIsAdmin = false;
        EXPECT_FALSE(ResetUserPassword(Someone));
        ASSERT_EQ(Answers.Requests.size(), 1u);
        EXPECT_EQ(Answers.Requests[0].Icon, tiError);
        EXPECT_EQ(Stored(), "alt");
    }
    CurrentUserIsAdmin = true;
    {
        DialogRecorder Answers(mrNo);
        EXPECT_FALSE(ResetUserPassword(Someone));
        // The one dialog is the question itself. After a no there is no second message and the old
        // password stays.
        EXPECT_EQ(Answers.Requests.size(), 1u);
        EXPECT_EQ(Stored(), "alt");
    }
    DialogRecorder Answers(mrYes);
    // The number is given in lower case, yet the row stored in capitals is found.
    EXPECT_TRUE(ResetUserPassword(Someone.toLower()));
    // First the question, which names the user, then the message with the new password. The second
    // one has a key under which the user can switch it off.
    ASSERT_EQ(Answers.Requests.size(), 2u);
    EXPECT_TRUE(Answers.Requests[0].Content.contains("Sommer"));
    EXPECT_TRUE(Answers.Requests[1].Content.contains("\"tandriko\""));
    EXPECT_EQ(Answers.Requests[1].DontShowKey, "{F957EC2C-E79F-4BA2-B467-DB416877588C}");
    EXPECT_TRUE(IsHashedUserPassword(Stored()));
    EXPECT_TRUE(VerifyUserPassword("tandriko", Stored()));
    EXPECT_EQ(OpenSQLFieldValue("select changepwonlogin from users where user_nr = ?", "changepwonlogin", 0, true,
                                Conn.get(), {Someone}).toInt(), 1);
    // The reset is a change of the row: a synchronisation must carry it.
    auto Row = OpenSQL("select lastchange from users where user_nr = ?", true, Conn.get(), {Someone});
    // A TDateTime counts days, so 2.0 / 86400 allows two seconds between the update and this
    // check. The time is compared in UTC.
    EXPECT_NEAR(Row->FieldByName("lastchange")->AsDateTime(), NowUTC(), 2.0 / 86400);
}

KL_INSTANTIATE_DB_TESTS(MaintenanceTest);

// ------------------------------------------------------------------ backups

namespace {

// Adds nothing to the fixture. The two names exist so that each group of tests can be run with its
// own kind of database.
class SQLiteBackupTest : public MaintenanceTest {};
class MariaDBBackupTest : public MaintenanceTest {};

// Reads the time of the last backup as text from the live database. An empty result means that no
// backup was recorded.
QString LastBackupOf(TADOConnection* C)
{
    return OpenSQLFieldValue("select lastbackup from system", "lastbackup", QString(), true, C).toString();
}

} // namespace

// The copy is taken while another connection keeps committing rows: it is
// a sound database holding every row committed before it began.
TEST_P(SQLiteBackupTest, BackupWhileAnotherConnectionWrites)
{
    Conn->Execute("create table written (written_nr integer primary key, data varchar(200))");
    // Both variables are shared between two threads without a lock, so they have to be atomic.
    std::atomic<bool> Stop{false};
    std::atomic<int> Committed{0};
    QString WriterError;
    // The thread makes and uses a connection of its own. The fixture's connection stays with the
    // main thread, which takes the backup meanwhile.
    std::thread Writer([&] {
        TADOConnection Own;
        Own.SetConnectionString(Db->ConnectionString());
        // An exception that left the thread function would end the whole program, so its text is
        // kept and checked after the join.
        try {
            Own.Open();
            for (int I = 1; !Stop; ++I) {
                Own.Execute("insert into written (written_nr, data) values (?, ?)", {I, QString(150, u'w')});
                // Raised after the insert has returned, so the table can hold one row more than
                // this number says, never less.
                Committed = I;
            }
        } catch (const std::exception& E) {
            WriterError = QString::fromUtf8(E.what());
        }
    });
    // Waits until there are enough rows for the copy to have something to do. The second condition
    // ends the loop when the writer failed, as the counter would then stand still.
    while (Committed < 200 && WriterError.isEmpty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read before the backup starts: every row counted here was already committed and must be in
    // the copy.
    const int Before = Committed;
    DialogRecorder Answers;
    const bool Made = BackupAccessDatabase(Db->Name(), true, Dir.path(), TBackupMode::bmOrdner, QString(), true);
    const int After = Committed;
    // The writer is stopped and joined before the first ASSERT. An early return with a running
    // thread would destroy a joinable std::thread and end the program.
    Stop = true;
    Writer.join();
    ASSERT_TRUE(Made);
    EXPECT_TRUE(WriterError.isEmpty()) << WriterError.toStdString();
    EXPECT_GT(Committed.load(), After);  // the writer went on

    const QStringList Files = QDir(Dir.path()).entryList(QDir::Files);
    ASSERT_EQ(Files.size(), 1) << Files.join(", ").toStdString();
    const QString Base = QFileInfo(Db->Name()).completeBaseName();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(Base) + R"(_\d{8}_\d{2}-\d{2}\.db$)")
                    .match(Files[0]).hasMatch()) << Files[0].toStdString();
    {
        // A named Qt connection straight to the copy, past the program's own classes. The block
        // ends before removeDatabase, because Qt wants no object to use the connection at that
        // point.
        QSqlDatabase B = QSqlDatabase::addDatabase("QSQLITE", "backup_check");
        B.setDatabaseName(Dir.filePath(Files[0]));
        ASSERT_TRUE(B.open());
        QSqlQuery Q(B);
        ASSERT_TRUE(Q.exec("pragma integrity_check") && Q.next());
        EXPECT_EQ(Q.value(0).toString(), "ok");
        ASSERT_TRUE(Q.exec("select count(*), min(written_nr), max(written_nr) from written") && Q.next());
        const int Rows = Q.value(0).toInt();
        EXPECT_GE(Rows, Before);
        // If After is 350, row 351 may be committed but not yet counted, so up to 351 rows are
        // right. More would mean that the copy holds rows from after its end.
        EXPECT_LE(Rows, After + 1);
        EXPECT_EQ(Q.value(1).toInt(), 1);
        // The numbers start at 1, so a highest number equal to the count means that no row between
        // them is missing.
        EXPECT_EQ(Q.value(2).toInt(), Rows);  // no gap
        ASSERT_TRUE(Q.exec("select count(*) from users") && Q.next());
        EXPECT_GT(Q.value(0).toInt(), 0);
    }
    QSqlDatabase::removeDatabase("backup_check");

    // The time is written to the live database after the copy, and the program's connection is
    // still open afterwards.
    EXPECT_FALSE(LastBackupOf(Conn.get()).isEmpty());
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_TRUE(Answers.Requests[0].Content.endsWith("war erfolgreich."));
    EXPECT_EQ(Answers.Requests[0].DontShowKey, "{2300BDC5-D2DF-4631-B4B5-C07710FCF011}");
    EXPECT_TRUE(Conn->Connected());
}

TEST_P(SQLiteBackupTest, NothingForOtherConnectionsOrWithoutAFile)
{
    DialogRecorder Answers;
    EXPECT_FALSE(BackupAccessDatabase("", false, Dir.path(), TBackupMode::bmOrdner, QString(), false));
    // The file exists and is valid, but the dialect now says that the database is no file. The
    // call is refused without a dialog.
    CurrentDatabaseType = adtMySQL;
    EXPECT_FALSE(BackupAccessDatabase(Db->Name(), true, Dir.path(), TBackupMode::bmOrdner, QString(), false));
    CurrentDatabaseType = adtSQLite;
    EXPECT_TRUE(Answers.Requests.empty());
    // A file that went away: the failure is told, no file is left behind.
    EXPECT_FALSE(BackupAccessDatabase(Dir.filePath("gone.db"), true, Dir.path(), TBackupMode::bmOrdner, QString(),
                                      false));
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_TRUE(Answers.Requests[0].Content.contains("war NICHT erfolgreich."));
    // SQLite creates a missing file when it opens one for writing. The empty folder shows that
    // neither the source nor a useless copy came into being.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(LastBackupOf(Conn.get()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Db, SQLiteBackupTest, testing::Values(TestDbKind::SQLite), kl::test::DbKindName);

TEST_P(MariaDBBackupTest, DumpRestoresIntoANewDatabase)
{
    // Umlauts, typographic quotes, a Greek letter and single quotes: they survive just if the dump
    // escapes the text and both sides use the same character set.
    Conn->Execute("insert into projects (project_nr, projectname) values (?, ?)",
                  {QUuid::createUuid().toString().toUpper(), QStringLiteral("Grüße „Ω“ 'x'")});
    DialogRecorder Answers;
    // The folder does not exist yet, so the backup has to create both levels.
    ASSERT_TRUE(BackupSQLServerDatabase(Db->ConnectionString(), true, Dir.filePath("sub/dir")));
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_EQ(Answers.Requests[0].Content, "Die Datensicherung war erfolgreich.");
    const QStringList Files = QDir(Dir.filePath("sub/dir")).entryList(QDir::Files);
    ASSERT_EQ(Files.size(), 1);
    EXPECT_TRUE(QRegularExpression("^" + Db->Name() + R"(_\d{8}_\d{2}-\d{2}\.sql$)").match(Files[0]).hasMatch());
    EXPECT_FALSE(LastBackupOf(Conn.get()).isEmpty());

    // Restored with the client into an empty database: the same tables and rows.
    kl::test::TestDatabase Restored(TestDbKind::MySQL);
    const auto S = kl::test::TestDatabase::MySQLServer();
    // Passes the login in an option file, which keeps the password off the command line. The
    // client accepts this option just in first place.
    QFile Cnf(Dir.filePath("client.cnf"));
    ASSERT_TRUE(Cnf.open(QIODevice::WriteOnly));
    Cnf.write(("[client]\nuser=" + S.User + "\npassword=" + S.Password + "\n").toUtf8());
    // Closing writes the buffered text to disk. The client would otherwise find an empty or
    // partial file.
    Cnf.close();
    QProcess P;
    P.setStandardInputFile(Dir.filePath("sub/dir/" + Files[0]));
    P.start("mariadb", {"--defaults-extra-file=" + Cnf.fileName(), "--host=" + S.Host,
                        "--port=" + QString::number(S.Port), "--default-character-set=utf8mb4", Restored.Name()});
    // Waits up to 120000 ms, which is two minutes, as the default of QProcess could be too short
    // for a full restore.
    ASSERT_TRUE(P.waitForFinished(120000));
    ASSERT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();

    auto R = Restored.Connect();
    // The list of tables comes from the source, so a table that is missing in the restored
    // database makes its count fail.
    auto Tables = OpenSQL("select table_name as t from information_schema.tables where table_schema = ? "
                          "order by table_name", false, Conn.get(), {Db->Name()});
    int Compared = 0;
    for (Tables->First(); !Tables->Eof(); Tables->Next(), ++Compared) {
        const QString T = Tables->FieldByName("t")->AsString();
        const QString Q = "select count(*) as n from `" + T + "`";
        // The two defaults differ on purpose: if both queries gave no value, -1 and -2 would still
        // be unequal and the test would fail.
        EXPECT_EQ(OpenSQLFieldValue(Q, "n", -1, false, R.get()).toInt(),
                  OpenSQLFieldValue(Q, "n", -2, false, Conn.get()).toInt()) << T.toStdString();
    }
    // Guards the loop itself. With an empty list of tables nothing would be compared and the test
    // would pass.
    EXPECT_GT(Compared, 30);
    EXPECT_EQ(OpenSQLFieldValue("select projectname from projects where projectname like 'Gr%'", "projectname",
                                QString(), false, R.get()).toString(),
              QStringLiteral("Grüße „Ω“ 'x'"));
}

TEST_P(MariaDBBackupTest, AFailedDumpIsToldAndLeavesNoFile)
{
    DialogRecorder Answers;
    QString CS = Db->ConnectionString();
    // Names a database that does not exist on a server that can be reached, so the dump fails and
    // not the login.
    CS.replace("Database=" + Db->Name(), "Database=" + Db->Name() + "_none");
    EXPECT_FALSE(BackupSQLServerDatabase(CS, true, Dir.path()));
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_EQ(Answers.Requests[0].Icon, tiError);
    EXPECT_FALSE(Answers.Requests[0].Content.isEmpty());
    EXPECT_TRUE(Answers.Requests[0].Content.contains(Db->Name() + "_none")) << Answers.Requests[0].Content.toStdString();
    // A dump program may have begun its file before it fails. Nothing may be left that could be
    // taken for a backup, and no backup time is recorded.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(LastBackupOf(Conn.get()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Db, MariaDBBackupTest, testing::Values(TestDbKind::MySQL), kl::test::DbKindName);

// No SQL Server here: the connection string to "master", and the refusals.
TEST(SQLServerBackup, MasterConnectionAndRefusals)
{
    // The semicolon and the quote in the password are the characters that delimit a connection
    // string. They must be quoted on writing and come back unchanged on reading.
    const QString CS = MasterConnectionString("db1\\inst", false, "sa", "a;b\"c");
    EXPECT_EQ(ConnectionStringValue(CS, {"Password"}), "a;b\"c");
    EXPECT_EQ(ConnectionStringValue(CS, {"User ID"}), "sa");
    EXPECT_EQ(ConnectionStringValue(CS, {"Initial Catalog"}), "master");
    EXPECT_EQ(ConnectionStringValue(CS, {"Data Source"}), "db1\\inst");
    const QString Integrated = MasterConnectionString("db1", true, "sa", "pw");
    EXPECT_EQ(ConnectionStringValue(Integrated, {"Integrated Security"}), "SSPI");
    // With Windows authentication the given password is not used and must not appear anywhere in
    // the string.
    EXPECT_FALSE(Integrated.contains("pw"));

    DialogRecorder Answers;
    CurrentDatabaseType = adtSQLite;
    // The dialect is not SQL Server, so the call is refused before it tries to connect, and
    // without a dialog.
    EXPECT_FALSE(BackupSQLServerDatabaseByName("db1", "KL", true, QDir::tempPath()));
    EXPECT_TRUE(Answers.Requests.empty());
    // Windows authentication does not exist here: the error is told.
    EXPECT_FALSE(BackupMSSQLDatabaseOnServer("KL", "db1", "/tmp/kl.bak", true, "", ""));
    ASSERT_EQ(Answers.Requests.size(), 1u);
    EXPECT_TRUE(Answers.Requests[0].Content.contains("SSPI"));
    // There is no fixture here, so the test itself puts the global dialect back.
    CurrentDatabaseType = adtAccess;
}
