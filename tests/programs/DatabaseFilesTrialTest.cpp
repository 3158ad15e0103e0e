// kelvo started from a home whose files are not what they seem: a kl.db of
// another program, a kl.db cut off after 300,000 bytes, a Kelvo.ini that
// cannot be read. Each start shows its message on the desktop, ends when it
// is answered, leaves the files as they were and does not keep the
// single-instance channel: the next start shows the message again rather
// than handing its command line to an invisible program.
// Before the X11 headers, whose macros (Bool, Success) the Qt and core headers use as names.
#include "support/CoreFixtures.h"
#include "support/TestDatabases.h"

#include "ProgramsUnderX.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

using namespace kl::test;

namespace {

class DatabaseFilesTrial : public ProgramsUnderX {
protected:
    void SetUp() override
    {
        Prefix = QStringLiteral("DatabaseFiles");
        ProgramsUnderX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Env = HomeEnv(Home.path());
        ASSERT_TRUE(QDir().mkpath(Home.filePath(QStringLiteral("Kelvo"))));
        WriteFile(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")), IniText);
    }
    static void WriteFile(const QString& File, const QByteArray& Bytes)
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate)) << File.toStdString();
        ASSERT_EQ(F.write(Bytes), Bytes.size());
    }
    static QByteArray Digest(const QString& File)
    {
        QFile F(File);
        return F.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }
    QString DatabaseFile() const { return Home.filePath(QStringLiteral("Kelvo/kl.db")); }

    // A start of kelvo (through Wrapper when given) that shows one message:
    // its window is answered with Return, after which the program ends by
    // itself with ExitCode and shows nothing more.
    void StartAnswerAndEnd(const QString& Shot, int ExitCode, const QStringList& Wrapper = {})
    {
        TProgramRun* K = nullptr;
        if (Wrapper.isEmpty()) {
            K = Launch(QStringLiteral("kelvo"), {}, Env);
        } else {
            Runs.push_back(std::make_unique<TProgramRun>());
            K = Runs.back().get();
            K->Process.setProcessEnvironment(Env);
            K->Process.setWorkingDirectory(Env.value(QStringLiteral("HOME")));
            K->Process.setProcessChannelMode(QProcess::MergedChannels);
            K->Process.start(Wrapper.first(), Wrapper.mid(1) + QStringList{Program(QStringLiteral("kelvo"))});
            ASSERT_TRUE(K->Process.waitForStarted(10000));
        }
        const Window W = WaitWindow(*K, QStringLiteral("^[Kk]elvo$"), 60000);
        ASSERT_TRUE(W) << "no message\n" << Listing().toStdString() << Trace(*K).toStdString();
        this->Shot(Shot);
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Until([&] { return !K->Running(); }, 30000))
            << "still running after the message\n" << Listing().toStdString() << Trace(*K).toStdString();
        EXPECT_EQ(K->Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(K->Process.exitCode(), ExitCode) << Trace(*K).toStdString();
        EXPECT_FALSE(K->Output.contains("Unbehandelte Ausnahme")) << Trace(*K).toStdString();
    }

    // No welcome window and no splash: the first window is the message.
    static constexpr const char* IniText = "[General]\r\nShowWelcome=0\r\nShowSplash=0\r\n";
    QProcessEnvironment Env;
};

} // namespace

TEST_F(DatabaseFilesTrial, AFileOfAnotherProgramIsRefusedAndStaysAsItWas)
{
    WriteSQLite(DatabaseFile(), [](QSqlDatabase Db) {
        Exec(Db, QStringLiteral("create table users (id integer primary key, login text)"));
        Exec(Db, QStringLiteral("insert into users (login) values ('anna')"));
        Exec(Db, QStringLiteral("create table orders (id integer primary key, total real)"));
    });
    const QByteArray Before = Digest(DatabaseFile());
    Step(QStringLiteral("first start"), [&] { StartAnswerAndEnd(QStringLiteral("1-Foreign"), 0); });
    EXPECT_EQ(Digest(DatabaseFile()), Before) << "the file was changed";
    Step(QStringLiteral("second start"), [&] { StartAnswerAndEnd(QStringLiteral("2-ForeignAgain"), 0); });
    EXPECT_EQ(Digest(DatabaseFile()), Before) << "the file was changed";
    QSqlDatabase Db = SQLite(QStringLiteral("foreign"), DatabaseFile());
    EXPECT_EQ(Int(Db, QStringLiteral("select count(*) from sqlite_master where type = 'table'")), 2);
    EXPECT_EQ(Int(Db, QStringLiteral("select count(*) from pragma_table_info('users')")), 2);
}

// The first 300,000 bytes of a firm's database, whose full copy is the
// newest backup: the message names both, and nothing is written into the
// damaged file; the backup still holds every stamp and total.
TEST_F(DatabaseFilesTrial, ACutOffDatabaseIsNamedAndTheProgramEndsCleanly)
{
    const auto Template = TestDatabase::TemplateOf(TestDbKind::SQLite, PatchedDatabaseRecipe());
    const QString Good = Home.filePath(QStringLiteral("good.db"));
    ASSERT_TRUE(QFile::copy(Template->Name(), Good));
    QFile::setPermissions(Good, QFile::ReadOwner | QFile::WriteOwner);
    WriteSQLite(Good, [](QSqlDatabase Db) {
        Exec(Db, QStringLiteral("insert into projects (project_nr, projectname, minutesneeded, state, lastchange) "
                                "values ('{0000000A-0000-4000-8000-000000000001}', 'Akte', 90, 0, '2026-03-01 08:00:00')"));
        for (int I = 0; I < 3; ++I)
            Exec(Db, QStringLiteral("insert into times (times_nr, project_nr, fromtime, tilltime, minutesneeded, lastchange) "
                                    "values (?, '{0000000A-0000-4000-8000-000000000001}', '2026-03-0%1 08:00:00', "
                                    "'2026-03-0%1 08:30:00', 30, '2026-03-01 08:00:00')").arg(I + 1),
                 {QStringLiteral("{0000000B-0000-4000-8000-00000000000%1}").arg(I)});
        Exec(Db, QStringLiteral("create table filler (t text)"));
        Exec(Db, QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000) "
                                "insert into filler select printf('%0500d', i) from n"));
    });
    QFile In(Good);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    ASSERT_GT(In.size(), 300000);
    WriteFile(DatabaseFile(), In.read(300000));
    In.close();
    const QString Backups = Home.filePath(QStringLiteral("Documents/Backup Kelvo"));
    ASSERT_TRUE(QDir().mkpath(Backups));
    const QString Backup = QDir(Backups).filePath(QStringLiteral("kl_20260301_080000.db"));
    ASSERT_TRUE(QFile::copy(Good, Backup));
    const QByteArray Before = Digest(DatabaseFile()), BackupBefore = Digest(Backup);

    Step(QStringLiteral("first start"), [&] { StartAnswerAndEnd(QStringLiteral("3-Damaged"), 0); });
    Step(QStringLiteral("second start"), [&] { StartAnswerAndEnd(QStringLiteral("4-DamagedAgain"), 0); });
    EXPECT_EQ(Digest(DatabaseFile()), Before) << "the damaged file was written";
    EXPECT_FALSE(QFileInfo::exists(DatabaseFile() + QStringLiteral("-journal")));
    EXPECT_EQ(Digest(Backup), BackupBefore) << "the backup was written";
    QSqlDatabase Db = SQLite(QStringLiteral("backup"), Backup);
    EXPECT_EQ(Int(Db, QStringLiteral("select count(*) from times where project_nr = '{0000000A-0000-4000-8000-000000000001}'")), 3);
    EXPECT_EQ(Int(Db, QStringLiteral("select minutesneeded from projects where project_nr = '{0000000A-0000-4000-8000-000000000001}'")),
              Int(Db, QStringLiteral("select sum(minutesneeded) from times where project_nr = '{0000000A-0000-4000-8000-000000000001}'")));
}

// A Kelvo.ini its user may not read (the trial runs kelvo as another user,
// since the file's mode does not stop the super-user): one message that
// says so, the end without a second question, and no database made.
TEST_F(DatabaseFilesTrial, AKelvoIniThatCannotBeReadIsNamedAndTheProgramEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to start kelvo as another user";
    const uid_t Nobody = 65534;
    // A home of that user outside the trial's own folder, which only its owner enters.
    char Pattern[] = "/tmp/kl-unreadable-ini-XXXXXX";
    ASSERT_NE(::mkdtemp(Pattern), nullptr);
    const QString Other = QString::fromLocal8Bit(Pattern);
    struct TRemove {
        QString Dir;
        ~TRemove() { QDir(Dir).removeRecursively(); }
    } Remove{Other};
    ASSERT_TRUE(QDir().mkpath(Other + QStringLiteral("/Kelvo")));
    Env = HomeEnv(Other);
    const QString Ini = Other + QStringLiteral("/Kelvo/Kelvo.ini");
    WriteFile(Ini, IniText);
    ASSERT_EQ(::chown(QFile::encodeName(Other).constData(), Nobody, Nobody), 0);
    ASSERT_EQ(::chown(QFile::encodeName(Other + QStringLiteral("/Kelvo")).constData(), Nobody, Nobody), 0);
    ASSERT_TRUE(QFile::setPermissions(Ini, QFile::ReadOwner | QFile::WriteOwner));  // root's alone

    Step(QStringLiteral("start as another user"), [&] {
        StartAnswerAndEnd(QStringLiteral("5-UnreadableIni"), 1,
                          {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral("--")});
    });
    EXPECT_FALSE(QFileInfo::exists(Other + QStringLiteral("/Kelvo/kl.db"))) << "a database was made";
    QFile F(Ini);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray(IniText));
}

// A Kelvo.ini that names an SQLite database without its file: the choice of
// a connection (cancelled) and "Das Programm wird nun beendet." are all the
// program shows; it ends without asking whether it should end.
TEST_F(DatabaseFilesTrial, NoConnectionEndsAfterItsMessageWithoutAnotherQuestion)
{
    WriteFile(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")), QByteArray(IniText) + "Databasetype=7\r\n");
    TProgramRun* K = Launch(QStringLiteral("kelvo"), {}, Env);
    QStringList Answered;
    Window Last = 0;
    // Escape cancels the choice; Return takes the message.
    for (const char* Key : {"Escape", "Return", "Return", "Return"}) {
        Window W = 0;
        if (!Until([&] { return !K->Running() || ((W = Visible(*K, QStringLiteral("^[Kk]elvo$"), {Last})) != 0); }, 30000)
            || !K->Running())
            break;
        Activate(W);
        Shot(QStringLiteral("6-NoConnection-%1").arg(Answered.size() + 1));
        Answered << QLatin1String(Key);
        ASSERT_TRUE(Keys({QLatin1String(Key)}));
        Gone(*K, W, 10000);
        Last = W;
    }
    ASSERT_TRUE(Until([&] { return !K->Running(); }, 30000)) << Listing().toStdString() << Trace(*K).toStdString();
    EXPECT_EQ(Answered, (QStringList{QStringLiteral("Escape"), QStringLiteral("Return")}))
        << "windows answered: " << Answered.join(u' ').toStdString() << "\n" << Trace(*K).toStdString();
    EXPECT_EQ(K->Process.exitCode(), 0) << Trace(*K).toStdString();
    EXPECT_FALSE(QFileInfo::exists(DatabaseFile()));
}

// Another program holds a write transaction on kl.db when kelvo starts,
// splash shown: after a short wait kelvo asks to try again or give up,
// asks again while the lock is held and writes nothing; once the lock is
// gone, "Wiederholen" goes on with the start, which adds its user.
TEST_F(DatabaseFilesTrial, ALockHeldAtTheStartIsToldAndTheStartGoesOnOnceItIsFreed)
{
    WriteFile(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")), "[General]\r\nShowWelcome=0\r\nShowSplash=1\r\n");
    const auto Template = TestDatabase::TemplateOf(TestDbKind::SQLite, PatchedDatabaseRecipe());
    ASSERT_TRUE(QFile::copy(Template->Name(), DatabaseFile()));
    QFile::setPermissions(DatabaseFile(), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray Before = Digest(DatabaseFile());
    QSqlDatabase Db = SQLite(QStringLiteral("locked"), DatabaseFile());
    const int Users = Int(Db, QStringLiteral("select count(*) from users"));
    Db.close();
    {
        QSqlDatabase Other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trial-lock"));
        Other.setDatabaseName(DatabaseFile());
        ASSERT_TRUE(Other.open());
        ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("begin immediate")));

        TProgramRun* K = Launch(QStringLiteral("kelvo"), {}, Env);
        Window Asked = 0;
        Step(QStringLiteral("the lock is told"), [&] {
            Asked = WaitWindow(*K, QStringLiteral("^[Kk]elvo$"), 60000);
            ASSERT_TRUE(Asked) << "no question\n" << Listing().toStdString() << Trace(*K).toStdString();
            Shot(QStringLiteral("7-Locked"));
        });
        Step(QStringLiteral("asked again while it is held"), [&] {
            ASSERT_TRUE(Keys({QStringLiteral("Return")}));  // "Wiederholen"
            ASSERT_TRUE(Gone(*K, Asked));
            Window Again = 0;
            ASSERT_TRUE(Until([&] { return !K->Running() || (Again = Visible(*K, QStringLiteral("^[Kk]elvo$"), {Asked})) != 0; }, 30000));
            ASSERT_TRUE(K->Running()) << Trace(*K).toStdString();
            Activate(Again);
            Shot(QStringLiteral("8-LockedAgain"));
            Asked = Again;
            EXPECT_EQ(Digest(DatabaseFile()), Before) << "written while another program held the file";
        });
        ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("commit")));
        Other.close();
        Step(QStringLiteral("the start goes on"), [&] {
            ASSERT_TRUE(Keys({QStringLiteral("Return")}));  // "Wiederholen"
            ASSERT_TRUE(Gone(*K, Asked));
            // The login user is new to this database: "Benutzer anlegen", Ja.
            const Window Add = WaitWindow(*K, QStringLiteral("^[Kk]elvo$"), 60000, {Asked});
            ASSERT_TRUE(Add) << Listing().toStdString() << Trace(*K).toStdString();
            Shot(QStringLiteral("9-AddUser"));
            ASSERT_TRUE(Keys({QStringLiteral("Return")}));
            Db = SQLite(QStringLiteral("locked"), DatabaseFile());
            EXPECT_TRUE(Until([&] { return Int(Db, QStringLiteral("select count(*) from users")) == Users + 1; }, 60000))
                << Listing().toStdString() << Trace(*K).toStdString();
            Db.close();
        });
    }
    QSqlDatabase::removeDatabase(QStringLiteral("trial-lock"));
}

// The same on the MariaDB server: another program holds the rows of
// `system` and `users` in an open transaction when kelvo starts. The
// question comes after a short wait, rather than the window of a lost
// connection once the client has given up waiting; it comes again while the
// rows are held, and "Wiederholen" goes on with the start once they are
// free, which then adds its user.
TEST_F(DatabaseFilesTrial, ALockHeldOnTheServerAtTheStartIsToldAndTheStartGoesOnOnceItIsFreed)
{
    if (!TestDatabase::MySQLConfigured()) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL") == 1)
            FAIL() << "KL_TEST_MYSQL names no MariaDB test server";
        GTEST_SKIP() << "no MariaDB test server (KL_TEST_MYSQL)";
    }
    const auto Central = TestDatabase::CloneOf(TestDbKind::MySQL, PatchedDatabaseRecipe());
    WriteFile(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")),
              "[General]\r\nShowWelcome=0\r\nShowSplash=1\r\nDatabasetype=3\r\nConnectionStringMySQL="
                  + Central->ConnectionString().toUtf8() + "\r\n");
    const TestDatabase::Server S = TestDatabase::MySQLServer();
    auto Open = [&](const QString& Name) {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("trial-") + Name);
        Db.setHostName(S.Host);
        Db.setPort(S.Port);
        Db.setUserName(S.User);
        Db.setPassword(S.Password);
        Db.setDatabaseName(Central->Name());
        EXPECT_TRUE(Db.open()) << Db.lastError().text().toStdString();
        return Db;
    };
    QSqlDatabase Look = Open(QStringLiteral("look"));
    const int Users = Int(Look, QStringLiteral("select count(*) from users"));
    QSqlDatabase Other = Open(QStringLiteral("lock"));
    TProgramRun* K = nullptr;
    // Whatever happens, kelvo ends and the lock goes before the database is dropped.
    const auto Done = qScopeGuard([&] {
        if (K)
            Terminate(*K);
        Other.close();
        Look.close();
    });
    ASSERT_TRUE(Other.transaction());
    ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("update system set lastchange = lastchange")));
    ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("update users set lastchange = lastchange")));

    QElapsedTimer Started;
    Started.start();
    K = Launch(QStringLiteral("kelvo"), {}, Env);
    Window Asked = 0;
    Step(QStringLiteral("the lock is told after a short wait"), [&] {
        Asked = WaitWindow(*K, QStringLiteral("^[Kk]elvo$"), 60000);
        ASSERT_TRUE(Asked) << "no question\n" << Listing().toStdString() << Trace(*K).toStdString();
        EXPECT_LT(Started.elapsed(), 20000) << "the question came only after the server's own lock time-out";
        Shot(QStringLiteral("10-ServerLocked"));
        EXPECT_EQ(Int(Look, QStringLiteral("select count(*) from information_schema.innodb_trx t join information_schema.processlist p "
                                           "on p.id = t.trx_mysql_thread_id where t.trx_state = 'LOCK WAIT' and p.db = ?"),
                      {Central->Name()}),
                  0)
            << "while the user is asked, a statement of the start still waits on the server";
    });
    Step(QStringLiteral("asked again while the rows are held"), [&] {
        ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));  // "Wiederholen", which no other window has
        ASSERT_TRUE(Gone(*K, Asked));
        Window Again = 0;
        ASSERT_TRUE(Until([&] { return !K->Running() || (Again = Visible(*K, QStringLiteral("^[Kk]elvo$"), {Asked})) != 0; }, 30000));
        ASSERT_TRUE(K->Running()) << Trace(*K).toStdString();
        Activate(Again);
        Shot(QStringLiteral("11-ServerLockedAgain"));
        Asked = Again;
        EXPECT_EQ(Int(Look, QStringLiteral("select count(*) from users")), Users);
    });
    ASSERT_TRUE(Other.commit());
    Step(QStringLiteral("the start goes on"), [&] {
        ASSERT_TRUE(Keys({QStringLiteral("alt+w")}));  // "Wiederholen", which no other window has
        ASSERT_TRUE(Gone(*K, Asked));
        // The login user is new to this database: "Benutzer anlegen", Ja.
        const Window Add = WaitWindow(*K, QStringLiteral("^[Kk]elvo$"), 60000, {Asked});
        ASSERT_TRUE(Add) << Listing().toStdString() << Trace(*K).toStdString();
        Shot(QStringLiteral("12-ServerAddUser"));
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        EXPECT_TRUE(Until([&] { return Int(Look, QStringLiteral("select count(*) from users")) == Users + 1; }, 60000))
            << Listing().toStdString() << Trace(*K).toStdString();
    });
}
