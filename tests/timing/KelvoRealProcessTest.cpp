// The built kelvo as a real process on the test database (SQLite and MariaDB), with the
// login user and a stamp the previous run left open: it continues the
// stamp, has the print dialog of reports/ installed, SIGTERM ends it in
// order (stamp closed, logged out, exit code 0), and the updater's close
// request leaves the stamp open for the next start, which continues it; a
// second start hands its verbs to the running kelvo; a clock set back
// under it keeps the running stamp.
#include "StartupFixture.h"

#include "base/dzDateTime.h"
#include "platform/win/SingleInstance.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <iostream>

using namespace kl;
using namespace kl::test;

class KelvoRealProcessTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << "kelvo is not built";
        // The default report folder beside the program, so that its start
        // shows no "Reportpfad nicht gefunden".
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Program).absolutePath() + QStringLiteral("/Reports")));
        // The program keeps the clock and zone of the system.
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Home.path()));
        MakeUser(QStringLiteral("[Config]\r\nUseLastProject=1\r\n"));
        Project = MakeProject(QStringLiteral("Läuft weiter"));
        Stamp = OpenStamp(Project, Now() - 10.0 / 1440);
    }
    void TearDown() override
    {
        if (Kelvo.state() != QProcess::NotRunning) {
            Kelvo.kill();
            Kelvo.waitForFinished(10000);
        }
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
        StartupTest::TearDown();
    }

    void Launch(const QProcessEnvironment& Extra = {})
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const QString& Key : Extra.keys())
            Env.insert(Key, Extra.value(Key));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Kelvo.setProcessEnvironment(Env);
        Kelvo.setWorkingDirectory(Home.path());
        Kelvo.setProcessChannelMode(QProcess::MergedChannels);
        Output.clear();
        Kelvo.start(Program, {});
        ASSERT_TRUE(Kelvo.waitForStarted(10000));
    }
    // Runs until the user is logged in and the start-up has settled.
    bool LoggedIn()
    {
        QDeadlineTimer Deadline(60000);
        while (!Deadline.hasExpired() && Kelvo.state() == QProcess::Running) {
            Kelvo.waitForReadyRead(200);
            Output += Kelvo.readAll();
            if (Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}) == 1) {
                QThread::msleep(500);
                Kelvo.waitForReadyRead(200);
                Output += Kelvo.readAll();
                return Kelvo.state() == QProcess::Running;
            }
        }
        return false;
    }
    bool Ended()
    {
        const bool Done = Kelvo.waitForFinished(30000);
        Output += Kelvo.readAll();
        return Done;
    }
    // SIGTERM ends kelvo in order: exit code 0, the stamp closed with its
    // minutes, the user logged out.
    void SigtermEndsInOrder()
    {
        QElapsedTimer Took;
        Took.start();
        ::kill(pid_t(Kelvo.processId()), SIGTERM);
        ASSERT_TRUE(Ended()) << Output.toStdString();
        std::cout << "kelvo ended " << Took.elapsed() << " ms after SIGTERM\n";
        EXPECT_EQ(Kelvo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
        EXPECT_EQ(OpenStamps(), 0);
        EXPECT_GE(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Stamp}), 9);
        EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);
    }
    int OpenStamps() { return Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Project}); }

    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    QProcess Kelvo;
    QByteArray Output, FOldRuntime;
    QString Project, Stamp;
};

TEST_P(KelvoRealProcessTest, SigtermClosesTheContinuedStampAndLogsOut)
{
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    EXPECT_TRUE(Output.contains("installed: reports: print dialog")) << Output.toStdString();
    EXPECT_TRUE(Output.contains("installed: trees: user picker")) << Output.toStdString();
    EXPECT_EQ(OpenStamps(), 1) << "the open stamp is continued, not replaced";
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and tilltime is null"), {Stamp}), 1);
    ASSERT_NO_FATAL_FAILURE(SigtermEndsInOrder());
}

// A notebook: its SQLite file is the synchronisation client of a central
// MariaDB database. It ends on SIGTERM as the plain file does, beside the
// server and away from it.
TEST_P(KelvoRealProcessTest, SigtermEndsASynchronisedNotebookAsCleanly)
{
    if (GetParam() != TestDbKind::SQLite)
        GTEST_SKIP() << "a notebook's database is an SQLite file";
    KL_REQUIRE_DB(TestDbKind::MySQL);
    std::unique_ptr<TestDatabase> Central;
    ASSERT_TRUE(EnsurePatchedDatabase(Central, TestDbKind::MySQL));
    auto CentralConn = Central->Connect();
    const QString Account = NewGUIDString();
    const QString ServerNr = OpenSQLFieldValue(QStringLiteral("select database_nr from system"), QStringLiteral("database_nr"), QString(), false, CentralConn.get()).toString();
    const QString ClientNr = Value(QStringLiteral("select database_nr from system")).toString();
    const QString Params = QStringLiteral("[]\r\nSyncMode=1\r\nSyncRange=0\r\n[Database]\r\nconnectionstring=") + Central->ConnectionString()
                           + QStringLiteral("\r\n");
    const QString Insert = QStringLiteral("insert into syncclients (syncclient_nr, serverdatabase_nr, clientdatabase_nr, user_nr, isactive, params, lastsyncdate) "
                                          "values (?, ?, ?, ?, 1, ?, %1)");
    // Synchronised an hour ago: no first run is offered at the start.
    const TDateTime Synced = NowUTC() - 1.0 / 24;
    const QVariantList Row{Account, ServerNr, ClientNr, User, Params};
    Exec(Insert.arg(SQLDateTimeLiteral(adtSQLite, Synced)), Row);
    ASSERT_TRUE(ExecSQL(Insert.arg(SQLDateTimeLiteral(adtMySQL, Synced)), false, nullptr, CentralConn.get(), Row));

    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenStamps(), 1);
    ASSERT_NO_FATAL_FAILURE(SigtermEndsInOrder());

    // On the road: the central server is out of reach (an address that
    // answers nothing).
    const QString Host = TestDatabase::MySQLServer().Host;
    Exec(QStringLiteral("update syncclients set params = ? where syncclient_nr = ?"),
         {QString(Params).replace(Host, QStringLiteral("192.0.2.1")), Account});
    Stamp = OpenStamp(Project, Now() - 10.0 / 1440);
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenStamps(), 1);
    ASSERT_NO_FATAL_FAILURE(SigtermEndsInOrder());
}

TEST_P(KelvoRealProcessTest, ACloseRequestLeavesTheStampAndTheNextStartContinuesIt)
{
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    {
        TSingleInstance Updater(QStringLiteral("Kelvo"));
        ASSERT_FALSE(Updater.TryBecomePrimary()) << "kelvo holds the channel";
        EXPECT_TRUE(Updater.SendCloseRequest());
    }
    ASSERT_TRUE(Ended()) << Output.toStdString();
    EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and tilltime is null"), {Stamp}), 1);
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);

    // The next start goes on with the same stamp, without a question.
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    EXPECT_EQ(OpenStamps(), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ? and tilltime is null"), {Stamp}), 1);
    ::kill(pid_t(Kelvo.processId()), SIGTERM);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(OpenStamps(), 0);
}

TEST_P(KelvoRealProcessTest, AVerbGivenToASecondStartDrivesTheRunningKelvo)
{
    const QString Target = MakeProject(QStringLiteral("Verb"));
    Exec(QStringLiteral("update projects set projectnumber = '4711' where project_nr = ?"), {Target});
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenStamps(), 1);
    auto OpenOn = [this](const QString& Nr) {
        return Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Nr});
    };
    // A second start hands its command line over and ends.
    auto Second = [this](const QStringList& Args) {
        QProcess P;
        P.setProcessEnvironment(Kelvo.processEnvironment());
        P.setWorkingDirectory(Home.path());
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(Program, Args);
        EXPECT_TRUE(P.waitForFinished(60000)) << Args.join(' ').toStdString();
        EXPECT_EQ(P.exitCode(), 0) << P.readAll().toStdString();
    };
    Second({QStringLiteral("-cmd=0"), QStringLiteral("-projectnumber=4711")});
    QDeadlineTimer Deadline(20000);
    while (!Deadline.hasExpired() && OpenOn(Target) == 0)
        QThread::msleep(200);
    EXPECT_EQ(OpenOn(Target), 1) << "project 4711 was not started";
    EXPECT_EQ(OpenStamps(), 0) << "the running project did not end";
    EXPECT_EQ(Kelvo.state(), QProcess::Running);

    // "stop" naming another project than the running one does nothing.
    Second({QStringLiteral("-stop"), QStringLiteral("-projectname=Läuft weiter")});
    QThread::msleep(1500);
    EXPECT_EQ(OpenOn(Target), 1);
    // Without a project it stops.
    Second({QStringLiteral("-stop")});
    Deadline.setRemainingTime(20000);
    while (!Deadline.hasExpired() && OpenOn(Target) == 1)
        QThread::msleep(200);
    EXPECT_EQ(OpenOn(Target), 0);

    ::kill(pid_t(Kelvo.processId()), SIGTERM);
    ASSERT_TRUE(Ended()) << Output.toStdString();
    EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
}

// The system clock set back an hour under the running kelvo (libfaketime
// reads the offset from a file at every call; timers keep the real
// monotonic clock): the stop keeps the stamp, closed at its start with the
// minutes kelvo saw run, and notes the change in the logbook.
TEST_P(KelvoRealProcessTest, AClockSetBackUnderTheRunningProgramKeepsTheStamp)
{
    const QString FakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    if (!QFileInfo::exists(FakeTime))
        GTEST_SKIP() << "libfaketime is not installed";
    const QString Offset = Home.filePath(QStringLiteral("faketime"));
    auto SetOffset = [&](const QByteArray& Text) {
        QFile F(Offset);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text + '\n');
    };
    SetOffset("+0");
    QProcessEnvironment Clock;
    Clock.insert(QStringLiteral("LD_PRELOAD"), FakeTime);
    Clock.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), Offset);
    Clock.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
    Clock.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    Launch(Clock);
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenStamps(), 1);
    auto Minute = [&](const char* Column) {
        return Value(QStringLiteral("select %1 from times where times_nr = ?").arg(QLatin1String(Column)), {Stamp})
            .toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    };
    // The time bar notes the clock at its ticks, once a second.
    QThread::msleep(5000);

    SetOffset("-1h");
    QProcess Stop;
    QProcessEnvironment Env = Kelvo.processEnvironment();
    Stop.setProcessEnvironment(Env);
    Stop.setWorkingDirectory(Home.path());
    Stop.setProcessChannelMode(QProcess::MergedChannels);
    Stop.start(Program, {QStringLiteral("-stop")});
    ASSERT_TRUE(Stop.waitForFinished(60000));
    QDeadlineTimer Deadline(30000);
    while (!Deadline.hasExpired() && OpenStamps() == 1)
        QThread::msleep(200);
    EXPECT_EQ(OpenStamps(), 0) << "the stop did not close the stamp\n" << Output.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where times_nr = ?"), {Stamp}), 1) << "the stamp is kept";
    EXPECT_EQ(Minute("tilltime"), Minute("fromtime")) << "closed at its start";
    EXPECT_GE(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Stamp}), 9) << "the minutes kelvo saw";
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {Project}),
              Int(QStringLiteral("select sum(minutesneeded) from times where project_nr = ?"), {Project}));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from logbook where logtext like ?"), {QStringLiteral("Die Uhr des Computers wurde zurückgestellt%")}), 1);

    ::kill(pid_t(Kelvo.processId()), SIGTERM);
    ASSERT_TRUE(Ended()) << Output.toStdString();
    EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {Project}), 1) << "nothing booked twice";
}

KL_INSTANTIATE_DB_TESTS(KelvoRealProcessTest);
