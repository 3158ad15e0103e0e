// The real program in an empty home: it makes kl.db at the current patch
// level and then asks to add the login user (it is stopped there).
#include "core/KLFuncsPatchlevel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

int PatchLevelOf(const QString& File)
{
    int Level = -1;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kelvo-process-test"));
        Db.setDatabaseName(File);
        Db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (Db.open()) {
            QSqlQuery Q(Db);
            if (Q.exec(QStringLiteral("select max(patchlevel) from system")) && Q.next())
                Level = Q.value(0).toInt();
            Db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kelvo-process-test"));
    return Level;
}

} // namespace

TEST(KelvoProcess, AnEmptyHomeGetsTheEmbeddedDatabaseAtTheCurrentLevel)
{
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    if (!QFileInfo(Program).isExecutable())
        GTEST_SKIP() << "kelvo is not built";
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR too: there the single-instance channel lives, and a
    // kelvo of a test running beside this one must not be taken as ours.
    for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        Env.insert(QString::fromLatin1(V), Home.path());
    Env.remove(QStringLiteral("KLDBCONFIGPATH"));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    // Nobody answers the welcome window of a first start here.
    ASSERT_TRUE(QDir(Home.path()).mkpath(QStringLiteral("Kelvo")));
    {
        QFile Ini(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")));
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[General]\r\nShowWelcome=0\r\n");
    }
    QProcess Kelvo;
    Kelvo.setProcessEnvironment(Env);
    Kelvo.setWorkingDirectory(Home.path());
    Kelvo.setProcessChannelMode(QProcess::MergedChannels);
    Kelvo.start(Program, {});
    ASSERT_TRUE(Kelvo.waitForStarted(10000));
    const QString File = Home.filePath(QStringLiteral("Kelvo/kl.db"));
    int Level = -1;
    QDeadlineTimer Deadline(60000);
    // The start has patched the database once it waits for the answer to
    // "Benutzer anlegen" (it writes "Lädt ..." after the schema).
    QByteArray Output;
    while (!Deadline.hasExpired() && Kelvo.state() == QProcess::Running) {
        Kelvo.waitForReadyRead(200);
        Output += Kelvo.readAll();
        if (Output.contains("Lade Systemkonfiguration") && QFileInfo::exists(File)) {
            Level = PatchLevelOf(File);
            break;
        }
    }
    const bool StillRunning = Kelvo.state() == QProcess::Running;
    Kelvo.kill();
    Kelvo.waitForFinished(10000);
    EXPECT_TRUE(StillRunning) << Output.toStdString();
    EXPECT_EQ(Level, kl::ProgramPatchLevel) << Output.toStdString();
}

TEST(KelvoProcess, CreateLinkAndQuitMakesTheThreeLinksAndEnds)
{
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    if (!QFileInfo(Program).isExecutable())
        GTEST_SKIP() << "kelvo is not built";
    QTemporaryDir Home;
    ASSERT_TRUE(Home.isValid());
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    // XDG_RUNTIME_DIR too: there the single-instance channel lives, and a
    // kelvo of a test running beside this one must not be taken as ours.
    for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        Env.insert(QString::fromLatin1(V), Home.path());
    Env.insert(QStringLiteral("XDG_DESKTOP_DIR"), Home.filePath(QStringLiteral("Desktop")));
    Env.remove(QStringLiteral("KLDBCONFIGPATH"));
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    QProcess Kelvo;
    Kelvo.setProcessEnvironment(Env);
    Kelvo.setProcessChannelMode(QProcess::MergedChannels);
    Kelvo.start(Program, {QStringLiteral("createlinkandquit")});
    ASSERT_TRUE(Kelvo.waitForFinished(30000)) << "still running";
    EXPECT_EQ(Kelvo.exitCode(), 0) << Kelvo.readAll().toStdString();
    QStringList Links;
    QDirIterator It(Home.path(), {QStringLiteral("Kelvo*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (It.hasNext())
        Links << It.next().mid(Home.path().size());
    EXPECT_EQ(Links.size(), 3) << Links.join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Home.filePath(QStringLiteral("Kelvo/kl.db"))));  // no database touched
}

namespace {

// A first start of kelvo in an empty home (the welcome window off), read
// line by line from its output.
struct TFirstStart {
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    QTemporaryDir Home;
    QProcess Kelvo;
    QByteArray Output;

    QString Database() const { return Home.filePath(QStringLiteral("Kelvo/kl.db")); }
    bool Start()
    {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            Env.insert(QString::fromLatin1(V), Home.path());
        Env.remove(QStringLiteral("KLDBCONFIGPATH"));
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        if (!QDir(Home.path()).mkpath(QStringLiteral("Kelvo")))
            return false;
        QFile Ini(Home.filePath(QStringLiteral("Kelvo/Kelvo.ini")));
        if (!Ini.exists() && (!Ini.open(QIODevice::WriteOnly) || Ini.write("[General]\r\nShowWelcome=0\r\n") < 0))
            return false;
        Ini.close();
        Output.clear();
        Kelvo.setProcessEnvironment(Env);
        Kelvo.setWorkingDirectory(Home.path());
        Kelvo.setProcessChannelMode(QProcess::MergedChannels);
        Kelvo.start(Program, {});
        return Kelvo.waitForStarted(10000);
    }
    // Reads until Check holds for the output so far (false at the end of the
    // program or after Ms).
    bool ReadUntil(const std::function<bool()>& Check, int Ms = 60000)
    {
        QDeadlineTimer Deadline(Ms);
        while (!Deadline.hasExpired() && Kelvo.state() == QProcess::Running) {
            Kelvo.waitForReadyRead(100);
            Output += Kelvo.readAll();
            if (Check())
                return true;
        }
        return false;
    }
    // SIGTERM; true when the program then ended by itself with exit code 0.
    bool Terminate()
    {
        ::kill(pid_t(Kelvo.processId()), SIGTERM);
        const bool Ended = Kelvo.waitForFinished(20000);
        Output += Kelvo.readAll();
        if (!Ended) {
            Kelvo.kill();
            Kelvo.waitForFinished(10000);
        }
        return Ended && Kelvo.exitStatus() == QProcess::NormalExit && Kelvo.exitCode() == 0;
    }
};

} // namespace

// The session ends while the first start creates the schema: the update
// stops at a level boundary (a new database is made in one transaction, so
// it stands at the program's level once the file shows a level, and the
// update still shows its end), the program ends by itself, and the next
// start completes the levels.
TEST(KelvoProcess, SigtermDuringTheFirstPatchEndsCleanlyAtALevelBoundary)
{
    TFirstStart S;
    if (!QFileInfo(S.Program).isExecutable())
        GTEST_SKIP() << "kelvo is not built";
    ASSERT_TRUE(S.Home.isValid());
    ASSERT_TRUE(S.Start());
    int Seen = -1;
    ASSERT_TRUE(S.ReadUntil([&] { return QFileInfo::exists(S.Database()) && (Seen = PatchLevelOf(S.Database())) >= 1; }))
        << S.Output.toStdString();
    ASSERT_FALSE(S.Output.contains("Lade Systemkonfiguration")) << "the update had ended: the signal came too late to tell";
    EXPECT_TRUE(S.Terminate()) << "still running or failed\n" << S.Output.toStdString();
    EXPECT_FALSE(S.Output.contains("Datenbankfehler")) << S.Output.toStdString();
    EXPECT_FALSE(S.Output.contains("Lade Systemkonfiguration")) << "the start went on";
    EXPECT_GE(PatchLevelOf(S.Database()), Seen);

    // The next start continues from that level.
    ASSERT_TRUE(S.Start());
    EXPECT_TRUE(S.ReadUntil([&] { return S.Output.contains("Lade Systemkonfiguration"); })) << S.Output.toStdString();
    EXPECT_EQ(PatchLevelOf(S.Database()), kl::ProgramPatchLevel);
    EXPECT_TRUE(S.Terminate()) << S.Output.toStdString();
}

// The session ends while the first start asks "Benutzer anlegen".
TEST(KelvoProcess, SigtermWhileTheNewUserQuestionIsOpenEndsTheProgram)
{
    TFirstStart S;
    if (!QFileInfo(S.Program).isExecutable())
        GTEST_SKIP() << "kelvo is not built";
    ASSERT_TRUE(S.Home.isValid());
    ASSERT_TRUE(S.Start());
    ASSERT_TRUE(S.ReadUntil([&] { return S.Output.contains("Lade Systemkonfiguration"); })) << S.Output.toStdString();
    // The question follows the configuration at once; give it its window.
    S.ReadUntil([] { return false; }, 1500);
    ASSERT_EQ(S.Kelvo.state(), QProcess::Running) << S.Output.toStdString();
    EXPECT_TRUE(S.Terminate()) << "still running or failed\n" << S.Output.toStdString();
}
