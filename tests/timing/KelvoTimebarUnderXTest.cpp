// The built kelvo as a real process on an X desktop with a window manager,
// driven as a user drives it: on a patched SQLite database with one project
// for the login user, the project is started from the time bar's start
// menu, paused and stopped with the bar's buttons (xdotool); the bar stands
// centred at the top of the screen, blinks while paused, and the stamps in
// the database follow each step. Screenshots go to build/screenshots.
#include "StartupFixture.h"
#include "support/XvfbChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include "XDesktop.h"

using namespace kl;
using namespace kl::test;

namespace {

constexpr int ScreenW = 1280, ScreenH = 800;

class KelvoTimebarUnderX : public StartupTest {
protected:
    void SetUp() override
    {
        const QString Missing = XvfbChildMissing({QStringLiteral("openbox"), QStringLiteral("xdotool")});
        if (!Missing.isEmpty())
            GTEST_SKIP() << Missing.toStdString();
        if (!QFileInfo(Program).isExecutable())
            GTEST_SKIP() << "kelvo is not built";
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The default report folder beside the program, so that its start
        // shows no "Reportpfad nicht gefunden".
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Program).absolutePath() + QStringLiteral("/Reports")));
        SetNowOverride(nullptr);
        TTimeZone::SetLocalZoneId(QByteArray());
        MakeUser(QStringLiteral("[Config]\r\nShowTipsAtStartup=0\r\n"));
        Project = MakeProject(QStringLiteral("Website Relaunch"));

        QProcessEnvironment Base = QProcessEnvironment::systemEnvironment();
        for (const char* V : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"})
            Base.insert(QString::fromLatin1(V), Home.path());
        Base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        Base.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
        const QString Failed = Desktop.Start(ScreenW, ScreenH, Base);
        ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    }
    void TearDown() override
    {
        if (Kelvo.state() != QProcess::NotRunning) {
            Kelvo.kill();
            Kelvo.waitForFinished(10000);
        }
        Desktop.Stop();
        StartupTest::TearDown();
    }

    bool LoggedIn()
    {
        QDeadlineTimer Deadline(40000);
        while (!Deadline.hasExpired() && Kelvo.state() == QProcess::Running) {
            Kelvo.waitForReadyRead(200);
            Output += Kelvo.readAll();
            if (Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}) == 1)
                return true;
        }
        return false;
    }
    bool Until(const std::function<bool()>& Check, int Ms = 10000)
    {
        QDeadlineTimer Deadline(Ms);
        while (!Check()) {
            if (Deadline.hasExpired())
                return false;
            Kelvo.waitForReadyRead(100);
            Output += Kelvo.readAll();
        }
        return true;
    }
    bool Xdotool(const QStringList& Args, QString* Out = nullptr)
    {
        QProcess P;
        P.setProcessEnvironment(Desktop.Env);
        P.start(QStringLiteral("xdotool"), Args);
        const bool Ok = P.waitForFinished(20000) && P.exitCode() == 0;
        if (Out)
            *Out = QString::fromLocal8Bit(P.readAllStandardOutput()).trimmed();
        return Ok;
    }
    // The time bar's window, found by its title once it is shown.
    bool FindBar()
    {
        return Until([&] {
            QString Found;
            Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^Zeitanzeige")}, &Found);
            const QStringList Ids = Found.split(u'\n', Qt::SkipEmptyParts);
            BarWindow = Ids.isEmpty() ? 0 : Window(Ids.first().toULongLong());
            return BarWindow != 0;
        }, 20000);
    }
    QRect Placed(Window W)
    {
        XSync(Desktop.Dpy, False);
        int X = 0, Y = 0;
        Window Child = 0;
        XWindowAttributes A{};
        XGetWindowAttributes(Desktop.Dpy, W, &A);
        XTranslateCoordinates(Desktop.Dpy, W, Desktop.Root, 0, 0, &X, &Y, &Child);
        return QRect(X, Y, A.width, A.height);
    }
    QRect Bar() { return Placed(BarWindow); }
    // The pop-up menus on the screen (mapped windows the manager leaves alone).
    QList<QRect> Menus()
    {
        QList<QRect> Found;
        Window RootOut = 0, ParentOut = 0, *Children = nullptr;
        unsigned Count = 0;
        if (!XQueryTree(Desktop.Dpy, Desktop.Root, &RootOut, &ParentOut, &Children, &Count))
            return Found;
        for (unsigned I = 0; I < Count; ++I) {
            XWindowAttributes A{};
            if (XGetWindowAttributes(Desktop.Dpy, Children[I], &A) && A.override_redirect && A.map_state == IsViewable
                && A.width > 20 && A.height > 10)
                Found << Placed(Children[I]);
        }
        if (Children)
            XFree(Children);
        return Found;
    }
    // A click on the bar's button panel: the buttons stand 20 pixels wide
    // from left 4 (home, start, pause, stop).
    bool ClickButton(int Index)
    {
        const QRect B = Bar();
        return Xdotool({QStringLiteral("mousemove"), QString::number(B.x() + 4 + 20 * Index + 10),
                        QString::number(B.y() + B.height() / 2), QStringLiteral("sleep"), QStringLiteral("0.2"),
                        QStringLiteral("click"), QStringLiteral("1")});
    }
    void Shot(const QString& Name, const QImage& Image)
    {
        EXPECT_TRUE(Image.save(ScreenshotFolder() + QLatin1Char('/') + Name)) << Name.toStdString();
    }
    // Frames of the bar over a little more than two blink periods.
    QList<QImage> BarFrames()
    {
        QList<QImage> Frames;
        for (int I = 0; I < 6; ++I) {
            Frames << Desktop.Grab(Bar());
            QThread::msleep(450);
        }
        return Frames;
    }
    static int Distinct(const QList<QImage>& Frames)
    {
        QList<QImage> Seen;
        for (const QImage& F : Frames)
            if (!Seen.contains(F))
                Seen << F;
        return int(Seen.size());
    }
    static int Bright(const QImage& I)
    {
        int N = 0;
        for (int Y = 0; Y < I.height(); ++Y)
            for (int X = 0; X < I.width(); ++X)
                N += qGray(I.pixel(X, Y)) > 200;
        return N;
    }
    int OpenStamps() { return Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Project}); }

    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    TXDesktop Desktop;
    QProcess Kelvo;
    QByteArray Output;
    QString Project;
    Window BarWindow = 0;
};

TEST_P(KelvoTimebarUnderX, StartFromTheStartMenuPauseAndStop)
{
    Kelvo.setProcessEnvironment(Desktop.Env);
    Kelvo.setWorkingDirectory(Home.path());
    Kelvo.setProcessChannelMode(QProcess::MergedChannels);
    Kelvo.start(Program, {});
    ASSERT_TRUE(Kelvo.waitForStarted(10000));
    ASSERT_TRUE(LoggedIn()) << Output.toStdString();
    ASSERT_TRUE(FindBar()) << "no time bar on the screen\n" << Output.toStdString();

    // Free, centred at the top of the screen.
    const QRect B = Bar();
    EXPECT_EQ(B.y(), 0);
    EXPECT_LE(std::abs(B.x() - (ScreenW - B.width()) / 2), 1) << B.x() << " for a width of " << B.width();
    Shot(QStringLiteral("KelvoTimebar-1-NoProject.png"), Desktop.Grab());

    // The start button opens the start menu just below the bar's left end;
    // its first item is the project.
    auto StartFromTheMenu = [&](const QString& ShotName) {
        const QRect At = Bar();
        ASSERT_TRUE(ClickButton(1));
        QList<QRect> Open;
        ASSERT_TRUE(Until([&] { return !(Open = Menus()).isEmpty(); }, 5000)) << "no menu opened";
        ASSERT_EQ(Open.size(), 1);
        EXPECT_EQ(Open.first().topLeft(), At.bottomLeft() + QPoint(0, 1)) << "the start menu opens away from the bar";
        QThread::msleep(300);
        if (!ShotName.isEmpty())
            Shot(ShotName, Desktop.Grab(QRect(0, 0, ScreenW, 120)));
        ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(Until([&] { return OpenStamps() == 1; })) << "the project did not start\n" << Output.toStdString();
        EXPECT_EQ(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).toString(), Project);
    };
    // N minutes pass: the open stamp and the start the engine reads back
    // when it closes the stamp begin N minutes earlier.
    auto Pass = [&](int N) {
        const QString Back = QStringLiteral("'-%1 minutes'").arg(N);
        Exec(QStringLiteral("update times set fromtime = datetime(fromtime, %1) where project_nr = ? and tilltime is null").arg(Back), {Project});
        Exec(QStringLiteral("update userprojects set timeactivated = datetime(timeactivated, %1) where project_nr = ?").arg(Back), {Project});
    };
    // The closed stamp's minutes, which must match its times (N, or N + 1
    // when a minute began meanwhile).
    auto ClosedMinutes = [&](int N) {
        const QString Last = QStringLiteral(" from times where project_nr = ? order by fromtime desc");
        const int M = Int(QStringLiteral("select minutesneeded") + Last, {Project});
        EXPECT_TRUE(M == N || M == N + 1) << M << " minutes for " << N;
        EXPECT_EQ(Int(QStringLiteral("select (strftime('%s', tilltime) - strftime('%s', fromtime)) / 60") + Last, {Project}), M);
        return M;
    };
    auto Booked = [&] {
        return std::make_pair(Int(QStringLiteral("select minutesneeded from userprojects where project_nr = ?"), {Project}),
                              Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {Project}));
    };

    StartFromTheMenu(QStringLiteral("KelvoTimebar-2-StartMenu.png"));
    QThread::msleep(2500);  // the bar's next render
    Shot(QStringLiteral("KelvoTimebar-3-Counting.png"), Desktop.Grab(QRect(0, 0, ScreenW, 120)));
    Pass(5);

    // Pause closes the stamp with its minutes and books them.
    ASSERT_TRUE(ClickButton(2));
    ASSERT_TRUE(Until([&] { return OpenStamps() == 0; })) << "the pause did not close the stamp\n" << Output.toStdString();
    EXPECT_TRUE(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).isNull());
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {Project}), 1);
    const int Paused = ClosedMinutes(5);
    EXPECT_EQ(Booked(), std::make_pair(Paused, Paused));
    // While paused the project label blinks ">> PAUSE << [Website Relaunch]".
    QThread::msleep(2500);
    QList<QImage> Frames = BarFrames();
    const auto Lit = std::max_element(Frames.begin(), Frames.end(),
                                      [](const QImage& A, const QImage& C) { return Bright(A) < Bright(C); });
    Shot(QStringLiteral("KelvoTimebar-4-Pause.png"), *Lit);
    EXPECT_GT(Distinct(Frames), 1) << "the paused bar does not blink";

    // Stop ends the pause (the bar stops blinking); the stamp stays as the
    // pause closed it.
    ASSERT_TRUE(ClickButton(3));
    QThread::msleep(2500);
    Frames = BarFrames();
    Shot(QStringLiteral("KelvoTimebar-5-Stopped.png"), Frames.first());
    EXPECT_EQ(Distinct(Frames), 1) << "the stopped bar still blinks";
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {Project}), 1);
    EXPECT_EQ(Booked(), std::make_pair(Paused, Paused));

    // Started again and stopped while it counts: stop closes the stamp.
    StartFromTheMenu(QString());
    QThread::msleep(2500);  // the bar takes its new width and place
    Pass(3);
    ASSERT_TRUE(ClickButton(3));
    ASSERT_TRUE(Until([&] { return OpenStamps() == 0; })) << "the stop did not close the stamp\n" << Output.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {Project}), 2);
    const int Stopped = ClosedMinutes(3);
    EXPECT_EQ(Booked(), std::make_pair(Paused + Stopped, Paused + Stopped));
    EXPECT_TRUE(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).isNull());

    ::kill(pid_t(Kelvo.processId()), SIGTERM);
    ASSERT_TRUE(Kelvo.waitForFinished(30000));
    Output += Kelvo.readAll();
    EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
    EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);
}

INSTANTIATE_TEST_SUITE_P(Db, KelvoTimebarUnderX, testing::Values(TestDbKind::SQLite), DbKindName);

} // namespace
