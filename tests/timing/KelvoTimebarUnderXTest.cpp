// The built kelvo as a real process on an X desktop with a window manager,
// driven as a user drives it: on a patched SQLite database with one project
// for the login user, the project is started from the time bar's start
// menu, paused and stopped with the bar's buttons (xdotool); the bar stands
// centred at the top of the screen, blinks while paused, and the stamps in
// the database follow each step; a scheduled pause shows its label from
// the moment it begins. Screenshots go to build/screenshots.
#include "StartupFixture.h"
#include "support/XvfbChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <climits>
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
    bool Xdotool(const QStringList& Args, QString* Out = nullptr) { return Desktop.Xdotool(Args, Out); }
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
    QRect Placed(Window W) { return Desktop.Placed(W); }
    QRect Bar() { return Placed(BarWindow); }
    // The pop-up menus on the screen (mapped windows the manager leaves alone).
    QList<QRect> Menus() { return Desktop.Menus(); }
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
    // The project of the one open stamp of the user ("" for none, "many"
    // for more than one).
    QString Running()
    {
        const int N = Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null"), {User});
        if (N > 1)
            return QStringLiteral("many");
        return N == 0 ? QString()
                      : Value(QStringLiteral("select project_nr from times where user_nr = ? and tilltime is null"), {User}).toString();
    }
    // A sub-project of Main, counted and in the quick menu.
    QString MakeSubproject(const QString& Main, const QString& Name, int Order)
    {
        const QString Nr = MakeProject(Name);
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ? where project_nr = ?"), {Main, Order, Nr});
        return Nr;
    }
    bool Keys(const QStringList& Keys)
    {
        QStringList Args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
        return Xdotool(Args + Keys);
    }
    bool MenuOpen(QList<QRect>* Open = nullptr)
    {
        QList<QRect> M;
        const bool Ok = Until([&] { return !(M = Menus()).isEmpty(); }, 5000);
        QThread::msleep(300);
        if (Open)
            *Open = Menus();
        return Ok;
    }

    void Launch()
    {
        Kelvo.setProcessEnvironment(Desktop.Env);
        Kelvo.setWorkingDirectory(Home.path());
        Kelvo.setProcessChannelMode(QProcess::MergedChannels);
        Kelvo.start(Program, {});
        ASSERT_TRUE(Kelvo.waitForStarted(10000));
        ASSERT_TRUE(LoggedIn()) << Output.toStdString();
        ASSERT_TRUE(FindBar()) << "no time bar on the screen\n" << Output.toStdString();
    }
    void Quit()
    {
        ::kill(pid_t(Kelvo.processId()), SIGTERM);
        ASSERT_TRUE(Kelvo.waitForFinished(30000));
        Output += Kelvo.readAll();
        EXPECT_EQ(Kelvo.exitCode(), 0) << Output.toStdString();
        EXPECT_EQ(Int(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}), 0);
    }

    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/../../timing/kelvo");
    TXDesktop Desktop;
    QProcess Kelvo;
    QByteArray Output;
    QString Project;
    Window BarWindow = 0;
};

TEST_P(KelvoTimebarUnderX, StartFromTheStartMenuPauseAndStop)
{
    ASSERT_NO_FATAL_FAILURE(Launch());

    // Free, centred at the top of the screen.
    const QRect B = Bar();
    EXPECT_EQ(B.y(), 0);
    EXPECT_LE(std::abs(B.x() - (ScreenW - B.width()) / 2), 1) << B.x() << " for a width of " << B.width();
    Shot(QStringLiteral("KelvoTimebar-1-NoProject.png"), Desktop.Grab());

    // On every virtual desktop: the bar stays when the user moves to the
    // second desktop and back.
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<long> D = CardinalProperty(Desktop.Dpy, BarWindow, "_NET_WM_DESKTOP");
        return !D.empty() && quint32(D.front()) == 0xFFFFFFFFu;
    }));
    const auto Viewable = [&] {
        XSync(Desktop.Dpy, False);
        XWindowAttributes A{};
        return XGetWindowAttributes(Desktop.Dpy, BarWindow, &A) && A.map_state == IsViewable;
    };
    ASSERT_TRUE(Xdotool({QStringLiteral("set_desktop"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitFor([&] { return CardinalProperty(Desktop.Dpy, Desktop.Root, "_NET_CURRENT_DESKTOP") == std::vector<long>{1}; }));
    QThread::msleep(300);
    EXPECT_TRUE(Viewable());
    Shot(QStringLiteral("KelvoTimebar-1b-SecondDesktop.png"), Desktop.Grab(QRect(0, 0, ScreenW, 120)));
    ASSERT_TRUE(Xdotool({QStringLiteral("set_desktop"), QStringLiteral("0")}));
    EXPECT_TRUE(WaitFor([&] { return CardinalProperty(Desktop.Dpy, Desktop.Root, "_NET_CURRENT_DESKTOP") == std::vector<long>{0}; }));
    // The window manager's desktop name pop-up goes before the menus are counted.
    EXPECT_TRUE(WaitFor([&] { return Menus().isEmpty(); }, 5000));

    // The start button opens the start menu just below the bar's left end;
    // its first item is the project.
    auto StartFromTheMenu = [&](const QString& ShotName) {
        const QRect At = Bar();
        ASSERT_TRUE(ClickButton(1));
        QList<QRect> Open;
        ASSERT_TRUE(Until([&] { return !(Open = Menus()).isEmpty(); }, 5000)) << "no menu opened";
        ASSERT_EQ(Open.size(), 1);
        // The free bar may re-centre meanwhile (a new text, a new width):
        // the menu stands below where the bar stood at the click or stands now.
        const QPoint Menu = Open.first().topLeft(), Now = Bar().bottomLeft() + QPoint(0, 1);
        EXPECT_TRUE(Menu == At.bottomLeft() + QPoint(0, 1) || Menu == Now)
            << "the start menu opens away from the bar: " << Menu.x() << "," << Menu.y() << " for a bar at "
            << At.x() << "," << At.y() << " then " << Now.x() << "," << Now.y();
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
    if (Distinct(Frames) != 1)
        for (int I = 0; I < Frames.size(); ++I)
            Shot(QStringLiteral("KelvoTimebar-5-Stopped-%1.png").arg(I), Frames[I]);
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

    Quit();
}

TEST_P(KelvoTimebarUnderX, TrayMenuSubprojectMenuAndEndOfTheWorkingDay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
        GTEST_SKIP() << "no trayer on this computer";
    const QString TrayFailed = Desktop.StartTray();
    ASSERT_TRUE(TrayFailed.isEmpty()) << TrayFailed.toStdString();
    const QString Main = MakeProject(QStringLiteral("Kundenportal"));
    const QString Backend = MakeSubproject(Main, QStringLiteral("Backend"), 1);
    const QString Frontend = MakeSubproject(Main, QStringLiteral("Frontend"), 2);
    ASSERT_NO_FATAL_FAILURE(Launch());

    // The icon stands embedded in the tray host.
    Window Icon = 0;
    ASSERT_TRUE(Until([&] { return (Icon = Desktop.EmbeddedIcon(Desktop.Root, long(Kelvo.processId()))) != 0; }, 20000))
        << "no tray icon embedded\n" << Output.toStdString();
    const QRect I = Placed(Icon);
    auto RightClick = [&] {
        ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(I.center().x()), QString::number(I.center().y()),
                             QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("3")}));
        ASSERT_TRUE(MenuOpen()) << "no tray menu opened";
    };
    // Closed stamps of the project with at least Minutes each.
    // The program's note: a window of the program's title.
    auto NoteOpen = [&] {
        return Until([&] {
            return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Kelvo$")});
        });
    };
    auto Closed = [&](const QString& Nr, int Minutes = 4) {
        return Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is not null and minutesneeded >= ?"),
                   {Nr, Minutes});
    };
    // Four minutes pass for the running stamp (a shorter one is not kept).
    auto Pass = [&] {
        const QString Nr = Running();
        Exec(QStringLiteral("update times set fromtime = datetime(fromtime, '-4 minutes') where project_nr = ? and tilltime is null"), {Nr});
        Exec(QStringLiteral("update userprojects set timeactivated = datetime(timeactivated, '-4 minutes') where project_nr = ?"), {Nr});
    };
    // "Projekte" is the second item from the menu's end (above "Beenden"); in it the main
    // project comes first, then its sub-projects.
    auto StartFromTheTray = [&](int Down, const QString& Expected, const QString& ShotName) {
        RightClick();
        ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Right")}));
        for (int I = 0; I < Down; ++I)
            ASSERT_TRUE(Keys({QStringLiteral("Down")}));
        if (!ShotName.isEmpty()) {
            QThread::msleep(300);
            Shot(ShotName, Desktop.Grab());
        }
        ASSERT_TRUE(Keys({QStringLiteral("Return")}));
        ASSERT_TRUE(Until([&] { return Running() == Expected; })) << "running " << Running().toStdString() << "\n"
                                                                  << Output.toStdString();
        EXPECT_EQ(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).toString(), Expected);
    };
    StartFromTheTray(1, Backend, QStringLiteral("KelvoTray-1-Projects.png"));

    // The sub-project arrow stands left of the time: the light grey fill of
    // its triangle, a run of equal pixels no text draws.
    QThread::msleep(2500);  // the bar takes its new width
    const QRect B = Bar();
    const QImage Strip = Desktop.Grab(B);
    QPoint Arrow;
    for (int Y = 0; Y < Strip.height() && Arrow.isNull(); ++Y)
        for (int X = Strip.width() / 2, Run = 0; X < Strip.width() && Arrow.isNull(); ++X) {
            Run = Strip.pixel(X, Y) == qRgb(190, 190, 190) ? Run + 1 : 0;
            if (Run == 4)
                Arrow = QPoint(X - 1, Y);
        }
    Shot(QStringLiteral("KelvoTray-2-Subproject.png"), Strip);
    ASSERT_FALSE(Arrow.isNull()) << "no sub-project arrow on the bar";
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(B.x() + Arrow.x()), QString::number(B.y() + Arrow.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")}));
    QList<QRect> Open;
    ASSERT_TRUE(MenuOpen(&Open)) << "no sub-project menu opened";
    Pass();
    ASSERT_EQ(Open.size(), 1);
    // Below the bar, from the arrow's panel (20 wide) at its left.
    EXPECT_EQ(Open.first().top(), B.bottom() + 1);
    EXPECT_GE(B.x() + Arrow.x(), Open.first().left());
    EXPECT_LT(B.x() + Arrow.x(), Open.first().left() + 20);
    Shot(QStringLiteral("KelvoTray-3-SubprojectMenu.png"), Desktop.Grab(QRect(0, 0, ScreenW, 200)));
    // The other sub-project is its last item ("1. Kundenportal", "2. Frontend").
    ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return Running() == Frontend; })) << "running " << Running().toStdString();
    EXPECT_EQ(Closed(Backend), 1);

    // The tray's "Pause" (fifth from the top) closes the stamp.
    Pass();
    RightClick();
    ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down")}));
    QThread::msleep(300);
    Shot(QStringLiteral("KelvoTray-4-Pause.png"), Desktop.Grab());
    ASSERT_TRUE(Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the tray's pause left " << Running().toStdString();
    EXPECT_EQ(Closed(Frontend), 1);
    EXPECT_TRUE(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).isNull());

    // Started again from the tray, its "Sto&pp" ends the stamp.
    StartFromTheTray(2, Frontend, QString());
    Pass();
    RightClick();
    ASSERT_TRUE(Keys({QStringLiteral("p")}));
    ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "the tray's stop left " << Running().toStdString();
    EXPECT_EQ(Closed(Frontend), 2);

    // "Arbeit beenden" on the bar ends the running stamp (after its note).
    StartFromTheTray(0, Main, QString());
    Pass();
    QThread::msleep(2500);  // the bar takes its new width and place
    ASSERT_TRUE(ClickButton(0));
    ASSERT_TRUE(NoteOpen()) << "the note did not open";
    Shot(QStringLiteral("KelvoTray-5-GoHome.png"), Desktop.Grab());
    ASSERT_TRUE(Keys({QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return Running().isEmpty(); })) << "going home left " << Running().toStdString();
    EXPECT_EQ(Closed(Main), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where user_nr = ?"), {User}), 4);

    // The session ends while the bar's note is open: the program ends
    // cleanly, its user logged out.
    ASSERT_TRUE(ClickButton(0));
    ASSERT_TRUE(NoteOpen()) << "the note did not open";
    Quit();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where user_nr = ?"), {User}), 4);
    EXPECT_EQ(Running(), QString());
}

// The scheduled pause, without its question: from the render that ends the
// stamp the label reads ">> PAUSE << [Website Relaunch]", and while the
// pause lasts it is blank no longer than the blink hides it.
TEST_P(KelvoTimebarUnderX, TheScheduledPauseShowsItsLabelFromItsStart)
{
    const QTime From = QTime::currentTime().addSecs(30);
    if (From < QTime::currentTime() || From > QTime(23, 0))
        GTEST_SKIP() << "the pause would lie across midnight";
    Exec(QStringLiteral("update users set settings = ? where user_nr = ?"),
         {QStringLiteral("[Config]\r\nShowTipsAtStartup=0\r\n[Actions]\r\nAutoPauseActive=1\r\nAutoPauseAsk=0\r\n"
                         "AutoPauseFrom=%1\r\nAutoPauseTill=%2\r\n")
              .arg(From.toString(QStringLiteral("HH:mm:ss")), From.addSecs(1800).toString(QStringLiteral("HH:mm:ss"))),
          User});
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Started before the pause's window: a start inside it would keep the
    // pause off for the day.
    ASSERT_TRUE(ClickButton(1));
    ASSERT_TRUE(MenuOpen()) << "no start menu";
    ASSERT_TRUE(Xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(Until([&] { return OpenStamps() == 1; }));
    ASSERT_LT(QTime::currentTime(), From.addSecs(-1)) << "the start came too late for the trial";
    ASSERT_TRUE(Until([&] { return QTime::currentTime() >= From.addSecs(-1); }, 40000));

    // The bar every 100 ms until 6 s after the stamp ended; the label's text
    // is the darkest part of the bar, so a frame with it shows more dark
    // pixels than one without.
    struct Frame { qint64 Ms; bool Paused; int Dark; };
    QList<Frame> Frames;
    QList<QImage> Images;
    QElapsedTimer Clock;
    Clock.start();
    qint64 PausedAt = -1;
    while (Clock.elapsed() < 20000 && (PausedAt < 0 || Clock.elapsed() < PausedAt + 6000)) {
        const QImage I = Desktop.Grab(Bar());
        int Dark = 0;
        for (int Y = 0; Y < I.height(); ++Y)
            for (int X = 0; X < I.width(); ++X)
                Dark += qGray(I.pixel(X, Y)) < 100;
        const bool Paused = OpenStamps() == 0;
        if (Paused && PausedAt < 0)
            PausedAt = Clock.elapsed();
        Frames << Frame{Clock.elapsed(), Paused, Dark};
        Images << I;
        QThread::msleep(100);
    }
    ASSERT_GE(PausedAt, 0) << "the scheduled pause did not begin\n" << Output.toStdString();
    int Most = 0, Least = INT_MAX;
    for (const Frame& F : Frames)
        if (F.Paused) {
            Most = std::max(Most, F.Dark);
            Least = std::min(Least, F.Dark);
        }
    ASSERT_GT(Most, Least) << "the paused label neither shows nor blinks";
    // The longest time the paused label stood blank, counted from the end
    // of the stamp (the blink hides it a second at a time).
    qint64 BlankSince = PausedAt, Longest = 0;
    for (int I = 0; I < Frames.size(); ++I) {
        const Frame& F = Frames[I];
        if (!F.Paused)
            continue;
        const bool Shown = F.Dark > (Most + Least) / 2;
        if (Shown) {
            if (BlankSince >= 0)
                Longest = std::max(Longest, F.Ms - BlankSince);
            BlankSince = -1;
        } else if (BlankSince < 0) {
            BlankSince = F.Ms;
        }
        if (I > 0 && !Frames[I - 1].Paused)
            Shot(QStringLiteral("KelvoTimebar-6-PauseBegins.png"), Images[I]);
    }
    // A busy machine may hold a frame back; the fault stood blank for seconds.
    EXPECT_LT(Longest, 3500) << "the paused label stood blank for " << Longest << " ms";
    Quit();
}

INSTANTIATE_TEST_SUITE_P(Db, KelvoTimebarUnderX, testing::Values(TestDbKind::SQLite), DbKindName);

} // namespace
