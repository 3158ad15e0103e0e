/*
 * Checks that one instance per name runs and that a later start hands its command line to it over
 * a local socket. Tests use TSingleInstance in this process, helper processes, or both; helpers
 * answer with printed lines and exit codes, 3 for a request delivered, 4 for a relay refused and 6
 * for a start refused. The socket's place depends on XDG_RUNTIME_DIR or, without it, TMPDIR, so
 * these are set before an instance is made. An instance in this process needs the event loop to
 * answer a helper.
 */
#include "win/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kl::TSingleInstance;

// Runs the event loop until Done or the time is up.
template <typename F>
bool SingleInstanceWaitFor(F Done, int TimeoutMs = 10000)
{
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Every test gets a runtime folder of its own, for this process and the
// helpers it starts.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FDir.path()));
    }
    // This process and its helpers without a runtime folder, with Tmp as
    // the temporary folder.
    void WithoutRuntimeFolder(const QString& Tmp)
    {
        // Only the first call saves TMPDIR; a test that calls this in a loop would otherwise save
        // its own folder as the old one.
        if (FTmp.isEmpty())
            FOldTmp = qgetenv("TMPDIR");
        FTmp = Tmp;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(Tmp));
    }
    void TearDown() override
    {
        if (!FTmp.isEmpty())
            qputenv("TMPDIR", FOldTmp);
        // Helpers still running, such as a primary, are stopped before FDir is deleted with the
        // fixture.
        for (QProcess* P : FProcesses) {
            if (P->state() != QProcess::NotRunning) {
                P->kill();
                P->waitForFinished(5000);
            }
            delete P;
        }
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    }

    QProcess* Start(const QStringList& Args)
    {
        auto* P = new QProcess;
        // The fixture owns the process; the returned pointer stays good until TearDown.
        FProcesses.push_back(P);
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FDir.path());
        // Once FTmp is set, the helper gets the same fallback as this process.
        if (!FTmp.isEmpty()) {
            Env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            Env.insert(QStringLiteral("TMPDIR"), FTmp);
        }
        P->setProcessEnvironment(Env);
        P->start(QStringLiteral(KL_SINGLE_INSTANCE_HELPER), Args);
        return P;
    }
    // A primary helper that has said so.
    QProcess* StartPrimary(const QString& Name)
    {
        QProcess* P = Start({Name, QStringLiteral("run")});
        // Waiting for the line keeps a second start from racing the first for the role. EXPECT is
        // used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(P->waitForReadyRead(10000));
        EXPECT_EQ(P->readLine().trimmed(), QByteArray("primary"));
        return P;
    }
    // The exit code of a helper that must end by itself, -1 when it did not.
    static int ExitCodeOf(QProcess* P, int TimeoutMs = 10000)
    {
        // Waits through the event loop, not with waitForFinished: the helper may be talking to an
        // instance in this process, which could not answer while the thread is blocked.
        if (!SingleInstanceWaitFor([P] { return P->state() == QProcess::NotRunning; }, TimeoutMs))
            return -1;
        // A crash gives -1 too, so it cannot pass for an exit code.
        return P->exitStatus() == QProcess::NormalExit ? P->exitCode() : -1;
    }

    QTemporaryDir FDir;
    QByteArray FOldRuntime;
    QString FTmp;
    QByteArray FOldTmp;
    std::vector<QProcess*> FProcesses;
};

TEST_F(SingleInstanceTest, SecondStartRelaysItsCommandLineCutTo256CharactersAndEnds)
{
    QProcess* First = StartPrimary(QStringLiteral("KelvoA"));
    // Umlauts survive the code page; a character outside it becomes "?".
    const QString Verbs = QStringLiteral("-cmd=0 -projectname=Bär\u03A9 ") + QString(300, u'x');
    QProcess* Second = Start({QStringLiteral("KelvoA"), QStringLiteral("run"), Verbs});
    EXPECT_EQ(ExitCodeOf(Second), 3);

    ASSERT_TRUE(SingleInstanceWaitFor([First] { return First->canReadLine(); }));
    // Cuts off the newline alone; trimming could hide a relayed line of the wrong length.
    const QString Line = QString::fromUtf8(First->readLine()).chopped(1);
    ASSERT_TRUE(Line.startsWith(QStringLiteral("line:")));
    const QString Relayed = Line.mid(5);
    // Replacing one character by one keeps the length, so the order of replace and left does not
    // matter. The 300 x at the end alone exceed 256, so the cut falls among them.
    const QString Expected = TSingleInstance::ProcessCommandLine(
                                 {QStringLiteral(KL_SINGLE_INSTANCE_HELPER), QStringLiteral("KelvoA"),
                                  QStringLiteral("run"), Verbs})
                                 .replace(QChar(0x03A9), u'?')
                                 .left(256);
    EXPECT_EQ(Relayed.size(), 256);
    EXPECT_EQ(Relayed, Expected);
    // The argument holds spaces and is therefore quoted; its closing quote lies beyond the cut.
    EXPECT_TRUE(Relayed.contains(QStringLiteral("\"-cmd=0 -projectname=Bär? x")));

    // The updater's close request ends the first instance.
    EXPECT_EQ(ExitCodeOf(Start({QStringLiteral("KelvoA"), QStringLiteral("close")})), 3);
    ASSERT_TRUE(SingleInstanceWaitFor([First] { return First->canReadLine(); }));
    EXPECT_EQ(First->readLine().trimmed(), QByteArray("close"));
    EXPECT_EQ(ExitCodeOf(First), 0);

    // Nobody runs now: the next start is the primary again.
    StartPrimary(QStringLiteral("KelvoA"));
}

TEST_F(SingleInstanceTest, KilledInstanceDoesNotBlockTheNextStart)
{
    QProcess* First = StartPrimary(QStringLiteral("KelvoB"));
    ::kill(pid_t(First->processId()), SIGKILL);
    ASSERT_TRUE(First->waitForFinished(5000));
    // Used just for its path, without trying for the role. The socket must still be there, or the
    // start below would not show that a leftover one is overcome.
    TSingleInstance Probe(QStringLiteral("KelvoB"));
    ASSERT_TRUE(QFile::exists(Probe.SocketPath())) << "the killed instance leaves its socket behind";

    QProcess* Next = StartPrimary(QStringLiteral("KelvoB"));
    // And it really listens: a relay reaches it.
    EXPECT_EQ(ExitCodeOf(Start({QStringLiteral("KelvoB"), QStringLiteral("run"), QStringLiteral("-p")})), 3);
    ASSERT_TRUE(SingleInstanceWaitFor([Next] { return Next->canReadLine(); }));
    EXPECT_TRUE(Next->readLine().trimmed().endsWith(" run -p"));
}

TEST_F(SingleInstanceTest, SocketIsOpenToItsUserOnlyAndOtherInstanceNamesAreApart)
{
    TSingleInstance Primary(QStringLiteral("Kelvo"));
    ASSERT_TRUE(Primary.TryBecomePrimary());
    ASSERT_TRUE(Primary.IsListening());
    EXPECT_TRUE(Primary.SocketPath().startsWith(FDir.path()));
    EXPECT_TRUE(Primary.SocketPath().contains(QString::number(getuid())));
    const QFile::Permissions P = QFile::permissions(Primary.SocketPath());
    EXPECT_FALSE(P & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    // A second object in the same process is turned away like a second process would be; another
    // name gets a channel of its own.
    TSingleInstance Again(QStringLiteral("Kelvo"));
    EXPECT_FALSE(Again.TryBecomePrimary());
    TSingleInstance Portable(QStringLiteral("KelvoPA"));
    EXPECT_TRUE(Portable.TryBecomePrimary());
}

// Tests run as one user, so the uid a peer must have is the seam: the real
// SO_PEERCRED uid of a real process is compared with a uid that is not ours.
TEST_F(SingleInstanceTest, PeerOfAnotherUidIsRefusedOnBothEnds)
{
    // The running instance expects another user: the helper's relay is refused.
    {
        TSingleInstance Primary(QStringLiteral("KelvoC"));
        ASSERT_TRUE(Primary.TryBecomePrimary());
        Primary.SetAllowedPeerUid(getuid() + 1);
        QStringList Lines;
        QList<uint> Refused;
        QObject::connect(&Primary, &TSingleInstance::CommandLineReceived,
                         [&](const QString& L) { Lines.append(L); });
        QObject::connect(&Primary, &TSingleInstance::PeerRefused, [&](uint Uid) { Refused.append(Uid); });
        QProcess* Second = Start({QStringLiteral("KelvoC"), QStringLiteral("run"), QStringLiteral("-q")});
        EXPECT_EQ(ExitCodeOf(Second), 4);
        EXPECT_TRUE(Lines.isEmpty());
        EXPECT_EQ(Refused, QList<uint>{uint(getuid())});

        // With our own uid the same relay arrives.
        Primary.SetAllowedPeerUid(getuid());
        Second = Start({QStringLiteral("KelvoC"), QStringLiteral("run"), QStringLiteral("-q")});
        EXPECT_EQ(ExitCodeOf(Second), 3);
        // Checked without another wait: the line must have been received by the time the helper
        // has ended with 3.
        EXPECT_EQ(Lines.size(), 1);
    }
    // The second instance expects another user: it tells a running instance nothing.
    QProcess* First = StartPrimary(QStringLiteral("KelvoD"));
    TSingleInstance Second(QStringLiteral("KelvoD"));
    // The helper holds the role, so this object stays the second instance and can be told to
    // expect a wrong uid.
    ASSERT_FALSE(Second.TryBecomePrimary());
    Second.SetAllowedPeerUid(getuid() + 1);
    EXPECT_FALSE(Second.RelayCommandLine(QStringLiteral("kelvo -q")));
    Second.SetAllowedPeerUid(getuid());
    EXPECT_TRUE(Second.RelayCommandLine(QStringLiteral("kelvo -q")));
    ASSERT_TRUE(SingleInstanceWaitFor([First] { return First->canReadLine(); }));
    EXPECT_EQ(First->readLine().trimmed(), QByteArray("line:kelvo -q"));
}

TEST_F(SingleInstanceTest, MalformedOrOversizedFramesAreDropped)
{
    TSingleInstance Primary(QStringLiteral("KelvoE"));
    ASSERT_TRUE(Primary.TryBecomePrimary());
    int Received = 0;
    QObject::connect(&Primary, &TSingleInstance::CommandLineReceived, [&](const QString&) { ++Received; });
    // 257 characters are one more than the 256 a relayed line is cut to; the second frame starts
    // with XYC where the first has KLC. Its length is given because of the zero byte, and its
    // literal is split because the a would otherwise be read as part of the hex escape.
    for (const QByteArray& Frame : {QByteArray("KLC\x01\x01") + QByteArray(257, 'a'), QByteArray("XYC\0\x01" "a", 6)}) {
        QLocalSocket S;
        S.connectToServer(Primary.SocketPath());
        ASSERT_TRUE(SingleInstanceWaitFor([&] { return S.state() == QLocalSocket::ConnectedState; }));
        S.write(Frame);
        S.flush();
        // Both ends live in this process: the event loop lets the instance read the frame and drop
        // the connection, and it must not send a byte of reply before that.
        EXPECT_TRUE(SingleInstanceWaitFor([&] { return S.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(S.readAll(), QByteArray());
    }
    EXPECT_EQ(Received, 0);
}

// Without a usable $XDG_RUNTIME_DIR, in a temporary folder where another
// user planted files under the names the check once used there.
TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateFolderKeepsTheCheckAndTheCommandLine)
{
    QTemporaryDir Tmp;
    WithoutRuntimeFolder(Tmp.path());
    const QString Base = Tmp.filePath(QStringLiteral("kelvo-%1-KelvoF").arg(getuid()));
    for (const QString& Squat : {Base + QStringLiteral(".lock"), Base + QStringLiteral(".sock")}) {
        QFile F(Squat);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.close();
        // Giving a file away needs root; for other users the planted files stay their own and just
        // occupy the names.
        if (getuid() == 0)
            ASSERT_EQ(::chown(QFile::encodeName(Squat).constData(), 65534, 65534), 0);
    }
    QProcess* First = StartPrimary(QStringLiteral("KelvoF"));
    EXPECT_EQ(ExitCodeOf(Start({QStringLiteral("KelvoF"), QStringLiteral("run"), QStringLiteral("-p")})), 3);
    ASSERT_TRUE(SingleInstanceWaitFor([First] { return First->canReadLine(); }));
    EXPECT_TRUE(First->readLine().trimmed().endsWith(" run -p"));

    const QString Folder = Tmp.filePath(QStringLiteral("kelvo-%1").arg(getuid()));
    EXPECT_EQ(TSingleInstance::ChannelFolder(), Folder);
    // lstat does not follow links, so a link to a folder would fail the S_ISDIR check.
    struct stat St {};
    ASSERT_EQ(::lstat(QFile::encodeName(Folder).constData(), &St), 0);
    EXPECT_TRUE(S_ISDIR(St.st_mode));
    EXPECT_EQ(St.st_mode & 0777, 0700u);
    TSingleInstance Probe(QStringLiteral("KelvoF"));
    // The slash matters: the planted names begin with the folder's name as well, but go on with a
    // hyphen.
    EXPECT_TRUE(Probe.SocketPath().startsWith(Folder + u'/'));
}

// Each case prepares the fallback folder before the instance sees it and says whether the start
// must be refused.
TEST_F(SingleInstanceTest, AFallbackFolderThatIsNotPrivatelyOursRefusesTheStart)
{
    struct Case { const char* Why; std::function<void(const QString& Folder, const QString& Elsewhere)> Make; bool Refused; };
    const Case Cases[] = {
        {"a link to a folder of ours",
         [](const QString& F, const QString& E) { ASSERT_TRUE(QFile::link(E, F)); }, true},
        {"open for others to write",
         [](const QString& F, const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(F).constData(), 0700), 0);
                                                // The mode given to mkdir is cut by the umask, for
                                                // example 0777 to 0755 under 022, so chmod sets the
                                                // bits exactly.
                                                ASSERT_EQ(::chmod(QFile::encodeName(F).constData(), 0777), 0); }, true},
        {"readable by others only: tightened",
         [](const QString& F, const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(F).constData(), 0700), 0);
                                                ASSERT_EQ(::chmod(QFile::encodeName(F).constData(), 0755), 0); }, false},
        {"another user's folder",
         [](const QString& F, const QString&) { ASSERT_EQ(::mkdir(QFile::encodeName(F).constData(), 0700), 0);
                                                // Without root the folder stays ours with mode 0700
                                                // and is accepted; hence the expected refusal
                                                // depends on the uid.
                                                if (getuid() == 0)
                                                    ASSERT_EQ(::chown(QFile::encodeName(F).constData(), 65534, 65534), 0); },
         getuid() == 0},
    };
    for (const Case& C : Cases) {
        // New folders for each case, so none meets the folder made by the case before.
        QTemporaryDir Tmp, Elsewhere;
        WithoutRuntimeFolder(Tmp.path());
        const QString Folder = Tmp.filePath(QStringLiteral("kelvo-%1").arg(getuid()));
        C.Make(Folder, Elsewhere.path());
        TSingleInstance T(QStringLiteral("KelvoG"));
        EXPECT_EQ(T.TryBecomePrimary(), !C.Refused) << C.Why;
        EXPECT_EQ(T.IsPrimary(), !C.Refused) << C.Why;
        if (C.Refused) {
            EXPECT_TRUE(T.Refusal().contains(Folder)) << C.Why << ": " << T.Refusal().toStdString();
            EXPECT_FALSE(T.RelayCommandLine(QStringLiteral("kelvo -q"))) << C.Why;
            // The program ends, saying why, rather than running unchecked.
            QProcess* P = Start({QStringLiteral("KelvoG"), QStringLiteral("run")});
            EXPECT_EQ(ExitCodeOf(P), 6) << C.Why;
            // Nothing may be written through the link into the folder it points to; the other
            // refused cases do not touch Elsewhere.
            EXPECT_TRUE(QDir(Elsewhere.path()).isEmpty()) << C.Why;
        } else {
            EXPECT_TRUE(T.IsListening()) << C.Why;
            // The 0755 folder must have lost its read bits for group and others; one made with
            // 0700 has none to lose.
            EXPECT_EQ(QFileInfo(Folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0) << C.Why;
        }
    }
}

} // namespace
