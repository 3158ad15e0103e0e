// The built kelvo as a real process while Innenausbau runs and the database
// refuses its writes: the data folder on a small file system that fills up,
// or another program holding a write transaction on the file. A command of a
// second start never keeps that start waiting past its time-out; the stamp
// of Innenausbau stays open and nothing is booked to Rohbau; once the
// database takes writes again, the stop books the stamp to its own project.
#include "StartupFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

using namespace kl;
using namespace kl::test;

// Runs the built program as a child process on a SQLite file that the in-process fixture has
// filled, takes away its chance to write, and sends commands through short-lived second processes.
// What happened is judged from outside, by the child's collected output and by a separate
// read-only connection. MoveOntoSmallFileSystem has to come before Launch and before the first
// Read, because both the child and the reader stay with the file they were given at the start.
// Second borrows the environment that Launch sets, so Launch comes first.
class KelvoWriteFailureProcessTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << "kelvo is not built";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Program).absolutePath() + QStringLiteral("/Reports")));
        // An override of clock or zone in this process does not reach a child process, so both are
        // reset before the stamp's start is computed from Now().
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
        // Launch copies this process's environment, so the child and the second starts share the
        // test's own runtime folder instead of the one of the desktop session.
        FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Home.path()));
        MakeUser(QStringLiteral("[Config]\r\nUseLastProject=1\r\n"));
        A = MakeProject(QStringLiteral("Innenausbau"));
        B = MakeProject(QStringLiteral("Rohbau"));
        // Times are fractions of a day: 10.0 / 1440 is ten minutes, which is why the booked stamp
        // must later show at least 10.
        OpenStamp(A, Now() - 10.0 / 1440);
        Conn.reset();
        File = Db->Name();
    }
    void TearDown() override
    {
        // The child goes first, before its file system is unmounted and the base fixture clears
        // up. It is killed, not asked to close, since it may still be stuck on a refused write.
        if (Kelvo.state() != QProcess::NotRunning) {
            Kelvo.kill();
            Kelvo.waitForFinished(10000);
        }
        // Qt wants no live handle on a connection when it is removed, so the member is emptied
        // first. The name exists only if Read was called.
        Reader = QSqlDatabase();
        if (QSqlDatabase::contains(QStringLiteral("trial-reader")))
            QSqlDatabase::removeDatabase(QStringLiteral("trial-reader"));
        // The lazy unmount detaches the folder even if something still has a file open there.
        if (!Mount.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), Mount});
        qputenv("XDG_RUNTIME_DIR", FOldRuntime);
        StartupTest::TearDown();
    }

    // The database file on a file system of its own with little room left
    // beside it; false when none can be mounted here.
    bool MoveOntoSmallFileSystem()
    {
        const QString Dir = Home.filePath(QStringLiteral("data"));
        QDir().mkpath(Dir);
        // The size is the file's in KiB plus 1 MiB, but at least 2 MiB. A file of 300 KiB gives
        // 1324 and so gets 2048k; one of 5000 KiB gets 6024k and keeps about 1 MiB free.
        const qint64 KiB = QFileInfo(File).size() / 1024 + 1024;
        if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                         QStringLiteral("size=%1k").arg(std::max<qint64>(KiB, 2048)),
                                                         QStringLiteral("tmpfs"), Dir}) != 0)
            return false;
        // Set as soon as the mount stands, so that TearDown unmounts it even when a later step
        // here returns false.
        Mount = Dir;
        const QString Moved = Dir + QStringLiteral("/kl.db");
        if (!QFile::copy(File, Moved))
            return false;
        QFile Ini(Home.filePath(QStringLiteral("Kelvo.ini")));
        if (!Ini.open(QIODevice::WriteOnly))
            return false;
        // The replacement needs the old path, so File changes only after the connection string is
        // written.
        QString CS = Db->ConnectionString();
        CS.replace(File, Moved);
        Ini.write("[General]\r\nConnectionString=" + CS.toUtf8() + "\r\nShowWelcome=0\r\n");
        File = Moved;
        return true;
    }
    // Writes a file beside the database until the file system is full.
    void FillTheDisk()
    {
        // Needs a mounted Mount: with an empty one the path would be /filler on the root file
        // system.
        QFile F(Mount + QStringLiteral("/filler"));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        const QByteArray Chunk(16 * 1024, 'x');
        // QFile buffers its writes, so a full file system may show only in the flush; a short
        // write or a failed flush ends the loop.
        while (F.write(Chunk) == Chunk.size() && F.flush()) {
        }
        F.close();
    }

    void Launch()
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Kelvo.setProcessEnvironment(Env);
        Kelvo.setWorkingDirectory(Home.path());
        Kelvo.setProcessChannelMode(QProcess::MergedChannels);
        Kelvo.start(Program, {});
        // A failure here leaves only this helper, not the test. The caller notices it in LoggedIn,
        // which gives up once the child is not running.
        ASSERT_TRUE(Kelvo.waitForStarted(10000));
    }
    void ReadOutput()
    {
        // No event loop runs in the test, so this wait is what lets QProcess fetch the child's
        // output.
        Kelvo.waitForReadyRead(100);
        Output += Kelvo.readAll();
    }
    // A connection of the trial's own that only reads.
    QVariant Read(const QString& SQL, const QVariantList& Params = {})
    {
        if (!Reader.isValid()) {
            Reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trial-reader"));
            Reader.setDatabaseName(File);
            Reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (!Reader.isOpen() && !Reader.open())
            return {};
        QSqlQuery Q(Reader);
        Q.prepare(SQL);
        for (const QVariant& P : Params)
            Q.addBindValue(P);
        // A failed open, a failed query and an empty result all give an invalid variant, which
        // ReadInt turns into 0.
        return Q.exec() && Q.next() ? Q.value(0) : QVariant();
    }
    int ReadInt(const QString& SQL, const QVariantList& Params = {}) { return Read(SQL, Params).toInt(); }
    bool Until(const std::function<bool()>& Check, int Ms)
    {
        QDeadlineTimer Deadline(Ms);
        while (!Check()) {
            // The check is asked before the deadline and the child's state, so a condition that
            // already holds succeeds even if the child has ended. A dead child ends the wait
            // early.
            if (Deadline.hasExpired() || Kelvo.state() != QProcess::Running)
                return false;
            ReadOutput();
            QThread::msleep(200);
        }
        return true;
    }
    bool LoggedIn()
    {
        return Until([&] { return ReadInt(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}) == 1; }, 60000);
    }
    // A second start with Args; the milliseconds until it ended.
    qint64 Second(const QStringList& Args)
    {
        QProcess P;
        P.setProcessEnvironment(Kelvo.processEnvironment());
        P.setWorkingDirectory(Home.path());
        P.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer T;
        T.start();
        P.start(Program, Args);
        // The limit lies well above the 15 seconds the tests allow: a start of 20 seconds comes
        // back as about 20000 and fails as too slow, while one that hangs is killed and gives -1.
        const bool Ended = P.waitForFinished(40000);
        const qint64 Ms = T.elapsed();
        if (!Ended) {
            P.kill();
            P.waitForFinished(5000);
            return -1;
        }
        return Ms;
    }
    int OpenOn(const QString& Nr)
    {
        return ReadInt(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null and storniert is null"), {Nr});
    }
    void ExpectStampsKeptAndBookedToInnenausbau()
    {
        // Cancelled rows are counted too, so a stamp that was cancelled and written anew also
        // fails here.
        EXPECT_EQ(ReadInt(QStringLiteral("select count(*) from times where project_nr = ?"), {A}), 1) << "no stamp lost or doubled";
        EXPECT_EQ(ReadInt(QStringLiteral("select count(*) from times where project_nr = ?"), {B}), 0) << "nothing booked to Rohbau";
        EXPECT_GE(ReadInt(QStringLiteral("select minutesneeded from times where project_nr = ?"), {A}), 10);
        for (const QString& Nr : {A, B}) {
            // Without stamps the sum is null and coalesce makes it 0, so Rohbau's totals are
            // expected to be 0.
            const int Stamps = ReadInt(QStringLiteral("select coalesce(sum(minutesneeded), 0) from times where project_nr = ? and storniert is null"), {Nr});
            EXPECT_EQ(ReadInt(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {Nr}), Stamps);
            EXPECT_EQ(ReadInt(QStringLiteral("select minutesneeded from userprojects where project_nr = ?"), {Nr}), Stamps);
        }
    }

    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    QProcess Kelvo;
    QByteArray Output, FOldRuntime;
    QString A, B, File, Mount;
    QSqlDatabase Reader;
};

TEST_P(KelvoWriteFailureProcessTest, AFullDiskKeepsTheRunningProjectAndItsStamp)
{
    if (!MoveOntoSmallFileSystem())
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    Launch();
    // The login is itself a write to users, so it must be through before the disk is filled.
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenOn(A), 1);
    FillTheDisk();

    const qint64 Ms = Second({QStringLiteral("-start"), QStringLiteral("-projectname=Rohbau")});
    EXPECT_GE(Ms, 0) << "the second start never ended";
    EXPECT_LT(Ms, 15000) << "the second start waited past its time-out";
    // This is the end of SQLite's own message for a full disk, looked for in the output of the
    // running program, not of the second start.
    ASSERT_TRUE(Until([&] { return Output.contains("disk is full"); }, 20000)) << Output.toStdString();
    // A late booking that follows the error gets a second to show up before the stamps are
    // counted.
    QThread::msleep(1000);
    ReadOutput();
    EXPECT_EQ(OpenOn(A), 1) << "the stamp of Innenausbau stays open";
    EXPECT_EQ(OpenOn(B), 0);
    EXPECT_EQ(Kelvo.state(), QProcess::Running);

    // Room again: the stop books the stamp to Innenausbau.
    ASSERT_TRUE(QFile::remove(Mount + QStringLiteral("/filler")));
    EXPECT_LT(Second({QStringLiteral("-stop")}), 15000);
    // The end of the second start does not prove that the running program has booked yet, so the
    // database is polled.
    EXPECT_TRUE(Until([&] { return OpenOn(A) == 0; }, 30000)) << Output.toStdString();
    ExpectStampsKeptAndBookedToInnenausbau();
}

TEST_P(KelvoWriteFailureProcessTest, AnotherProgramsLockNeverKeepsASecondStartWaiting)
{
    Launch();
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_EQ(OpenOn(A), 1);
    QSqlDatabase Other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trial-other"));
    Other.setDatabaseName(File);
    ASSERT_TRUE(Other.open());
    // An immediate transaction takes SQLite's write lock at once without changing anything. It
    // belongs to the connection, so it outlives this temporary query object and lasts until the
    // rollback.
    ASSERT_TRUE(QSqlQuery(Other).exec(QStringLiteral("begin immediate")));

    const qint64 Ms = Second({QStringLiteral("-start"), QStringLiteral("-projectname=Rohbau")});
    EXPECT_GE(Ms, 0) << "the second start never ended";
    EXPECT_LT(Ms, 15000) << "the second start waited past its time-out";
    ASSERT_TRUE(Until([&] { return Output.contains("database is locked"); }, 30000)) << Output.toStdString();
    EXPECT_EQ(OpenOn(A), 1);
    EXPECT_EQ(OpenOn(B), 0);

    QSqlQuery(Other).exec(QStringLiteral("rollback"));
    Other.close();
    // The handle is emptied before the connection is removed, as Qt requires.
    Other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("trial-other"));
    EXPECT_LT(Second({QStringLiteral("-stop")}), 15000);
    EXPECT_TRUE(Until([&] { return OpenOn(A) == 0; }, 30000)) << Output.toStdString();
    ExpectStampsKeptAndBookedToInnenausbau();
}

// Copying the database file and locking it with "begin immediate" work with SQLite alone.
INSTANTIATE_TEST_SUITE_P(Db, KelvoWriteFailureProcessTest, testing::Values(TestDbKind::SQLite), DbKindName);
