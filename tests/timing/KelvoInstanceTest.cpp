// The running program's single-instance channel: what a second start relays
// reaches the verbs lower-cased, a close request leaves the open stamp; and
// with the real binary a second start ends at once while a killed instance
// does not block the next one.
#include "StartupFixture.h"

#include "timing/FormMainMessaging.h"
#include "platform/win/SessionEvents.h"
#include "platform/win/SingleInstance.h"
#include "support/FakeLogin1.h"

#include "base/dzDb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

namespace kl::test {

namespace {

// Exercises the single-instance channel and the session signals, first inside the test process and
// then with the built program. In process, the primary lives on the test thread and SecondStart
// plays the second start on another, while WaitUntil keeps the event loop turning so the primary
// can answer. The fixture gives the channel a runtime directory of its own, apart from a program
// already running. Suspend and shutdown come from a fake logind on a private bus. The last test
// starts the real binary three times in one temporary home and kills the first to leave its traces
// behind.
template <typename F>
bool WaitUntil(F Done, int TimeoutMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        // Sleeping alone would not do: the primary and the main window get their events on this
        // thread, so the awaited condition could stay false until the timeout.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// A second start in a thread of its own (the relay waits for the primary,
// whose event loop runs here).
class SecondStart {
public:
    explicit SecondStart(std::function<bool(TSingleInstance&)> Job)
        : FThread([this, Job] {
              TSingleInstance Second(QStringLiteral("KelvoTest"));
              BecamePrimary = Second.TryBecomePrimary();
              // When this side becomes primary the job is not run and Ok stays false, so Ok alone
              // covers both failures.
              Ok = !BecamePrimary && Job(Second);
              // Set last, so whoever sees Done true reads the final values of the other two flags.
              Done = true;
          })
    {
    }
    // join runs no events, so a test waits for Done before the scope ends; otherwise the relay
    // could be waiting for a primary that cannot answer.
    ~SecondStart() { FThread.join(); }
    std::atomic<bool> BecamePrimary{false}, Ok{false}, Done{false};

private:
    // Has to stay the last member: members are initialised in order of declaration, and the thread
    // writes the flags as soon as it starts.
    std::thread FThread;
};

} // namespace

class KelvoInstanceTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        ASSERT_TRUE(FRuntime.isValid());
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    }
    void TearDown() override
    {
        // The base class tears down first, while the variable still names the temporary directory.
        StartupTest::TearDown();
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }
    QTemporaryDir FRuntime;
    QByteArray FOldRuntime;
};

TEST_P(KelvoInstanceTest, ARelayedCommandLineReachesTheVerbsCutAndLowerCased)
{
    MakeUser();
    ASSERT_TRUE(Start());
    TSingleInstance Primary(QStringLiteral("KelvoTest"));
    ASSERT_TRUE(Primary.TryBecomePrimary());
    Main->ConnectSingleInstance(&Primary);
    QStringList Received;
    MainWindowHooks.KommandozeileAuswerten = [&](const QString& Line) { Received << Line; };

    // Mixed case, a non-ASCII letter, an argument with blanks and 300 extra characters: one line
    // that tests lower-casing, quoting and the cut together.
    const QStringList Args{QStringLiteral("/opt/Kelvo/kelvo"), QStringLiteral("-StartProjekt"),
                           QStringLiteral("Großes Projekt ") + QString(300, u'X')};
    {
        SecondStart S([&](TSingleInstance& Second) {
            return Second.RelayCommandLine(TSingleInstance::ProcessCommandLine(Args));
        });
        ASSERT_TRUE(WaitUntil([&] { return S.Done.load(); }));
        EXPECT_FALSE(S.BecamePrimary);
        EXPECT_TRUE(S.Ok);
    }
    ASSERT_EQ(Received.size(), 1);
    const QString Expected = TSingleInstance::ProcessCommandLine(Args).left(TSingleInstance::MaxRelayChars).toLower();
    EXPECT_EQ(Received.front(), Expected);
    // A literal beside the calculated value, since Expected uses ProcessCommandLine as well and
    // would share its mistakes. The argument with blanks arrives in quotes.
    EXPECT_TRUE(Received.front().startsWith(QStringLiteral("/opt/kelvo/kelvo -startprojekt \"großes projekt xxx")));
    EXPECT_EQ(Received.front().size(), TSingleInstance::MaxRelayChars);
    EXPECT_FALSE(Main->Closed);
}

TEST_P(KelvoInstanceTest, ACloseRequestClosesWithoutQuestionAndLeavesTheStampOpen)
{
    MakeUser();
    const QString P = MakeProject(QStringLiteral("Offen"));
    ASSERT_TRUE(Start());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    // The clock counts in days of 1440 minutes, so this moves it on by 10 minutes.
    Clock += 10.0 / 1440;
    TSingleInstance Primary(QStringLiteral("KelvoTest"));
    ASSERT_TRUE(Primary.TryBecomePrimary());
    Main->ConnectSingleInstance(&Primary);
    {
        SecondStart S([](TSingleInstance& Second) { return Second.SendCloseRequest(); });
        // The second start's reply and the closing of the window are separate events, so both are
        // awaited.
        ASSERT_TRUE(WaitUntil([&] { return S.Done.load() && Main->Closed; }));
        EXPECT_TRUE(S.Ok);
    }
    EXPECT_TRUE(Main->Messaging->ForcedClose);
    EXPECT_FALSE(Find(QStringLiteral("Programm beenden")));
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {P}), 1);
}

// The main window's reactions to logind, on a bus of the test.
TEST_P(KelvoInstanceTest, SuspendPausesAndReleasesTheInhibitorAndTheSessionEndClosesTheStamp)
{
    kltest::TestBus Bus;
    ASSERT_FALSE(Bus.Address().isEmpty()) << "dbus-daemon did not start";
    kltest::FakeLogin1 Login(Bus.Address());
    ASSERT_TRUE(Login.Registered());
    MakeUser();
    const QString P = MakeProject(QStringLiteral("Nacht"));
    ASSERT_TRUE(Start());
    Main->Messaging->ClosePauseMs = 0;
    TSessionEvents Events;
    Main->ConnectSessionEvents(&Events);
    ASSERT_TRUE(Events.Start(Bus.Address(), false));
    // The inhibitor must be held before the sleep signal goes out. Otherwise the wait for 0 held
    // inhibitors below would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return Login.HeldInhibitors() == 1; }));
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    Clock += 10.0 / 1440;
    Shown.clear();

    Login.SendPrepareForSleep(true);
    ASSERT_TRUE(WaitUntil([&] { return Main->Messaging->StandbyActive && Login.HeldInhibitors() == 0; }));
    EXPECT_FALSE(MainConnection->Connected());
    EXPECT_EQ(GlobalProjectList->ProjectMode(), TProjectMode::pmPause);
    EXPECT_TRUE(Shown.empty()) << "no stop dialogs";
    EXPECT_FALSE(Main->Closed);

    // Going to standby closed the connection, so the test reopens it and resets the flag by hand
    // before it ends the session.
    MainConnection->Open();
    Main->Messaging->StandbyActive = false;
    Login.SendPrepareForShutdown(true);
    ASSERT_TRUE(WaitUntil([&] { return Main->Closed; }));
    EXPECT_TRUE(Main->Messaging->ProgramClosing);
    EXPECT_EQ(Terminated, 1);
    EXPECT_TRUE(Shown.empty()) << "no closing question";
    // The window is destroyed before the tables are read, so the queries also see what it writes
    // on its way out.
    Main.reset();
    // Asks by user and not by project, so an open stamp on another project would count too. A
    // close request, in the test before, leaves its stamp open instead.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null"), {User}), 0);
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);
}

KL_INSTANTIATE_DB_TESTS(KelvoInstanceTest);

namespace {

// The real program in an empty home of its own, stopped at its first
// question.
struct TKelvoHome {
    QTemporaryDir Home;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");

    TKelvoHome()
    {
        // All five point to the same directory, which keeps the program away from the real user's
        // settings and from an instance running elsewhere.
        for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            Env.insert(QString::fromLatin1(V), Home.path());
        Env.remove(QStringLiteral("KLDBCONFIGPATH"));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        // Nobody answers the welcome window of a first start here.
        QDir(Home.path()).mkpath(QStringLiteral("Kelvo"));
        QFile Ini(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")));
        if (Ini.open(QIODevice::WriteOnly))
            Ini.write("[General]\r\nShowWelcome=0\r\n");
    }
    void Launch(QProcess& P, const QStringList& Args = {})
    {
        P.setProcessEnvironment(Env);
        P.setWorkingDirectory(Home.path());
        // Both output streams arrive as one, so the awaited text is found whichever of them
        // carries it.
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(Program, Args);
        P.waitForStarted(10000);
    }
    // Runs until it has its database and waits at its first question.
    static bool Settled(QProcess& P, QByteArray& Output)
    {
        QDeadlineTimer Deadline(60000);
        while (!Deadline.hasExpired() && P.state() == QProcess::Running) {
            P.waitForReadyRead(200);
            // Output grows over the reads, so a text split between two of them is still found. The
            // loop also ends with false when the program exits early.
            Output += P.readAll();
            if (Output.contains("Lade Systemkonfiguration"))
                return true;
        }
        return false;
    }
};

} // namespace

TEST(KelvoProcessInstance, ASecondStartEndsAtOnceAndAKilledOneDoesNotBlock)
{
    TKelvoHome H;
    if (!QFileInfo(H.Program).isExecutable())
        GTEST_SKIP() << "kelvo is not built";
    ASSERT_TRUE(H.Home.isValid());
    QProcess First;
    H.Launch(First);
    QByteArray Output;
    // The first instance must have come this far before the second starts, or the two could race
    // for the channel.
    ASSERT_TRUE(TKelvoHome::Settled(First, Output)) << Output.toStdString();

    QProcess Second;
    H.Launch(Second, {QStringLiteral("-StartProjekt"), QStringLiteral("Irgendwas")});
    const bool Ended = Second.waitForFinished(10000);
    EXPECT_TRUE(Ended);
    EXPECT_EQ(Second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Second.exitCode(), 0);
    // The second start must end before it loads the configuration, not merely end with code 0.
    EXPECT_FALSE(Second.readAll().contains("Lade Systemkonfiguration"));
    EXPECT_EQ(First.state(), QProcess::Running);
    if (!Ended)
        Second.kill();

    First.kill();  // no chance to clean up its lock or socket
    First.waitForFinished(10000);
    QProcess Third;
    // Started in the same home, so it meets whatever the killed instance left there.
    H.Launch(Third);
    QByteArray ThirdOutput;
    EXPECT_TRUE(TKelvoHome::Settled(Third, ThirdOutput)) << ThirdOutput.toStdString();
    Third.kill();
    Third.waitForFinished(10000);
    Second.waitForFinished(5000);
}

} // namespace kl::test
