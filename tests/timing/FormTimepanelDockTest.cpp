// The time bar docked as a desktop toolbar on a virtual X server with a
// window manager that honours struts: the bar runs in a process of its own
// (the tests themselves run without a display) and is read from outside
// through Xlib: its window type, its strut, the work area and its place.
// The pictures of the docked bar with a running project are taken by the
// real-drop test of the document store (tests/sync), where the bar has its
// engine.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <vector>

#include "XDesktop.h"

using namespace kl::test;

namespace {

constexpr int ScreenW = 800, ScreenH = 600;

QStringList WindowTypes(Display* D, Window W)
{
    QStringList Names;
    for (long A : CardinalProperty(D, W, "_NET_WM_WINDOW_TYPE")) {
        char* N = XGetAtomName(D, Atom(A));
        Names << QString::fromLatin1(N);
        XFree(N);
    }
    return Names;
}

std::string Str(const QRect& R)
{
    return QStringLiteral("%1,%2 %3x%4").arg(R.x()).arg(R.y()).arg(R.width()).arg(R.height()).toStdString();
}

class TimebarDockUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* Tool : {"Xvfb", "openbox"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(Tool)).isEmpty()) {
                if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
                    FAIL() << Tool << " is missing (scripts/deps installs it)";
                GTEST_SKIP() << "no " << Tool << " on this computer";
            }
        ASSERT_TRUE(Home.isValid());
        QProcessEnvironment Base = QProcessEnvironment::systemEnvironment();
        for (const char* V : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            Base.insert(QString::fromLatin1(V), Home.path());
        Base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        const QString Failed = Desktop.Start(ScreenW, ScreenH, Base);
        ASSERT_TRUE(Failed.isEmpty()) << Failed.toStdString();
        Env = Desktop.Env;
        Dpy = Desktop.Dpy;
        Root = Desktop.Root;
    }
    void TearDown() override
    {
        if (Bar.state() != QProcess::NotRunning) {
            Bar.write("quit\n");
            if (!Bar.waitForFinished(5000))
                Bar.kill();
            Bar.waitForFinished(2000);
        }
        Desktop.Stop();
    }

    std::vector<long> WorkArea() { return CardinalProperty(Dpy, Root, "_NET_WORKAREA"); }
    bool WorkAreaIs(int Y, int H, int Ms = 5000)
    {
        return WaitFor([&] {
            const std::vector<long> A = WorkArea();
            return A.size() >= 4 && A[0] == 0 && A[1] == Y && A[2] == ScreenW && A[3] == H;
        }, Ms);
    }
    QRect WorkAreaRect()
    {
        const std::vector<long> A = WorkArea();
        return A.size() >= 4 ? QRect(int(A[0]), int(A[1]), int(A[2]), int(A[3])) : QRect();
    }
    // The bar's rectangle on the screen as the X server has it.
    QRect Placed()
    {
        XSync(Dpy, False);
        int X = 0, Y = 0;
        Window Child = 0;
        XWindowAttributes A{};
        XGetWindowAttributes(Dpy, BarWindow, &A);
        XTranslateCoordinates(Dpy, BarWindow, Root, 0, 0, &X, &Y, &Child);
        return QRect(X, Y, A.width, A.height);
    }
    bool PlacedAt(const QRect& R)
    {
        return WaitFor([&] { return Placed() == R; });
    }
    std::vector<long> Strut() { return CardinalProperty(Dpy, BarWindow, "_NET_WM_STRUT_PARTIAL"); }

    void StartBar(int Edge)
    {
        Bar.setProcessEnvironment(Env);
        Bar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Bar.start(QStringLiteral(KL_TIMEBAR_DOCK_HELPER), {QString::number(Edge)});
        ASSERT_TRUE(Bar.waitForStarted(5000));
        ReadAnswer();
    }
    void Command(const char* Line)
    {
        Bar.write(Line);
        Bar.write("\n");
        ReadAnswer();
    }
    void ReadAnswer()
    {
        QDeadlineTimer Deadline(20000);
        while (!Bar.canReadLine() && !Deadline.hasExpired())
            Bar.waitForReadyRead(200);
        const QList<QByteArray> Parts = Bar.readLine().trimmed().split(' ');
        ASSERT_EQ(Parts.size(), 7) << "the bar did not answer";
        ASSERT_EQ(Parts[0], "ok");
        BarWindow = Window(Parts[1].toULongLong());
        BarHeight = Parts[5].toInt();
        Docked = Parts[6] == "1";
    }
    // A command of the helper's tool window; its place on the screen.
    QRect ToolCommand(const char* Line)
    {
        Bar.write(Line);
        Bar.write("\n");
        QDeadlineTimer Deadline(20000);
        while (!Bar.canReadLine() && !Deadline.hasExpired())
            Bar.waitForReadyRead(200);
        const QList<QByteArray> Parts = Bar.readLine().trimmed().split(' ');
        if (Parts.size() != 7 || Parts[0] != "ok")
            return QRect();
        return QRect(Parts[2].toInt(), Parts[3].toInt(), Parts[4].toInt(), Parts[5].toInt());
    }
    bool Xdotool(const QStringList& Args)
    {
        QProcess P;
        P.setProcessEnvironment(Env);
        P.start(QStringLiteral("xdotool"), Args);
        return P.waitForFinished(20000) && P.exitCode() == 0;
    }

    QTemporaryDir Home;
    TXDesktop Desktop;
    QProcess Bar;
    QProcessEnvironment Env;
    Display* Dpy = nullptr;
    Window Root = 0;
    Window BarWindow = 0;
    int BarHeight = 0;
    bool Docked = false;
};

TEST_F(TimebarDockUnderX, DockedAtTheTopTheBottomAndFreeAgain)
{
    StartBar(1);
    ASSERT_TRUE(Docked);
    ASSERT_GT(BarHeight, 0);
    const int H = BarHeight;
    EXPECT_EQ(WindowTypes(Dpy, BarWindow), QStringList{"_NET_WM_WINDOW_TYPE_DOCK"});
    // The strut reserves the bar's height over its whole width at the top.
    EXPECT_EQ(Strut(), (std::vector<long>{0, 0, H, 0, 0, 0, 0, 0, 0, ScreenW - 1, 0, 0}));
    EXPECT_EQ(CardinalProperty(Dpy, BarWindow, "_NET_WM_STRUT"), (std::vector<long>{0, 0, H, 0}));
    EXPECT_TRUE(WorkAreaIs(H, ScreenH - H)) << "work area did not shrink at the top";
    EXPECT_TRUE(PlacedAt(QRect(0, 0, ScreenW, H))) << "placed at " << Str(Placed());

    // A click at the left end of the project label switches the edge.
    Command("edgeclick");
    EXPECT_TRUE(Docked);
    EXPECT_EQ(Strut(), (std::vector<long>{0, 0, 0, H, 0, 0, 0, 0, 0, 0, 0, ScreenW - 1}));
    EXPECT_TRUE(WorkAreaIs(0, ScreenH - H)) << "the strip did not move to the bottom";
    EXPECT_TRUE(PlacedAt(QRect(0, ScreenH - H, ScreenW, H))) << "placed at " << Str(Placed());

    // Ctrl and a move send the docked bar to the other edge, and the end of
    // the jump brings it back.
    Command("ctrljump");
    EXPECT_TRUE(WorkAreaIs(H, ScreenH - H)) << "the jump did not move the strip to the top";
    EXPECT_TRUE(PlacedAt(QRect(0, 0, ScreenW, H))) << "placed at " << Str(Placed());
    Command("jumpback");
    EXPECT_TRUE(WorkAreaIs(0, ScreenH - H)) << "the strip did not come back to the bottom";
    EXPECT_TRUE(PlacedAt(QRect(0, ScreenH - H, ScreenW, H))) << "placed at " << Str(Placed());

    // Undocked: strut and dock type gone, the whole screen is work area again;
    // undocking twice does nothing more.
    Command("undock");
    Command("undock");
    EXPECT_FALSE(Docked);
    bool HasStrut = true;
    CardinalProperty(Dpy, BarWindow, "_NET_WM_STRUT_PARTIAL", &HasStrut);
    EXPECT_FALSE(HasStrut);
    EXPECT_FALSE(WindowTypes(Dpy, BarWindow).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DOCK")));
    EXPECT_TRUE(WorkAreaIs(0, ScreenH));

    // Docked again at the edge chosen last; docking twice keeps one strip.
    Command("dock");
    Command("dock");
    EXPECT_EQ(WindowTypes(Dpy, BarWindow), QStringList{"_NET_WM_WINDOW_TYPE_DOCK"});
    EXPECT_EQ(Strut(), (std::vector<long>{0, 0, 0, H, 0, 0, 0, 0, 0, 0, 0, ScreenW - 1}));
    EXPECT_TRUE(WorkAreaIs(0, ScreenH - H));
    EXPECT_TRUE(PlacedAt(QRect(0, ScreenH - H, ScreenW, H))) << "placed at " << Str(Placed());

    // Hidden with sliding out and shown again: it slides back into its strip.
    Command("hide");
    Command("show");
    EXPECT_TRUE(PlacedAt(QRect(0, ScreenH - H, ScreenW, H))) << "placed at " << Str(Placed());
}

TEST_F(TimebarDockUnderX, ATaskbarAtTheTopPutsTheBarBelowIt)
{
    // Another dock of 30 lines at the top, as a panel would be.
    XSetWindowAttributes A{};
    A.override_redirect = False;
    const Window Panel = XCreateWindow(Dpy, Root, 0, 0, ScreenW, 30, 0, CopyFromParent, InputOutput, CopyFromParent, 0, &A);
    const Atom Dock = XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(Dpy, Panel, XInternAtom(Dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Dock), 1);
    const long PanelStrut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, ScreenW - 1, 0, 0};
    XChangeProperty(Dpy, Panel, XInternAtom(Dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(PanelStrut), 12);
    // A window mapped while openbox still starts is never managed: map it
    // again until its strut counts.
    bool Reserved = false;
    for (int Try = 0; Try < 5 && !Reserved; ++Try) {
        XMapWindow(Dpy, Panel);
        XSync(Dpy, False);
        Reserved = WorkAreaIs(30, ScreenH - 30, 1500);
        if (!Reserved) {
            XUnmapWindow(Dpy, Panel);
            XSync(Dpy, False);
            QThread::msleep(100);
        }
    }
    ASSERT_TRUE(Reserved) << "work area " << Str(WorkAreaRect());

    StartBar(1);
    ASSERT_TRUE(Docked);
    const int H = BarHeight;
    EXPECT_TRUE(PlacedAt(QRect(0, 30, ScreenW, H))) << "placed at " << Str(Placed());
    EXPECT_EQ(Strut(), (std::vector<long>{0, 0, 30 + H, 0, 0, 0, 0, 0, 0, ScreenW - 1, 0, 0}));
    EXPECT_TRUE(WorkAreaIs(30 + H, ScreenH - 30 - H));
}

TEST_F(TimebarDockUnderX, AToolWindowMovesByItsTitleAndADoubleClickPutsItBelowTheBar)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "no xdotool on this computer";
    StartBar(1);
    ASSERT_TRUE(Docked);
    const int H = BarHeight;
    const QRect Start = ToolCommand("tool");
    ASSERT_EQ(Start.size(), QSize(200, 120)) << Str(Start);
    // The window manager moves the window while the title is dragged.
    const QPoint Grip = Start.topLeft() + QPoint(30, 8);
    QStringList Drag = {QStringLiteral("mousemove"), QString::number(Grip.x()), QString::number(Grip.y()),
                        QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("mousedown"), QStringLiteral("1")};
    // A mouse's first step is a pixel or two: the manager takes over there.
    Drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
         << QString::number(Grip.x() + 1) << QString::number(Grip.y() + 1);
    for (int i = 1; i <= 10; ++i)
        Drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
             << QString::number(Grip.x() + 15 * i) << QString::number(Grip.y() + 10 * i);
    Drag << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    ASSERT_TRUE(Xdotool(Drag));
    QRect Now;
    EXPECT_TRUE(WaitFor([&] {
        Now = ToolCommand("toolpos");
        return std::abs(Now.x() - (Start.x() + 150)) <= 3 && std::abs(Now.y() - (Start.y() + 100)) <= 3;
    })) << "moved to " << Str(Now) << " from " << Str(Start);
    // A double click on the title: at the right edge, just below the docked bar.
    const QPoint Title = Now.topLeft() + QPoint(30, 8);
    ASSERT_TRUE(Xdotool({QStringLiteral("mousemove"), QString::number(Title.x()), QString::number(Title.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.3"), QStringLiteral("click"), QStringLiteral("--repeat"),
                         QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")}));
    EXPECT_TRUE(WaitFor([&] {
        Now = ToolCommand("toolpos");
        return Now.topLeft() == QPoint(ScreenW - 200, H);
    })) << "placed at " << Str(Now);
}

} // namespace
