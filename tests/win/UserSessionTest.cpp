/*
 * Checks the idle-time queries against a private Xvfb server and the login name against a changed
 * USER variable. VirtualDisplay starts the server and DisplayVariable then points DISPLAY at it,
 * because the idle functions take no display argument and are called only after the variable is
 * set. DISPLAY, USER and InputClock are shared by the whole process, so a value left behind would
 * reach later tests.
 */
#include "win/UserSession.h"

#include <QByteArray>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <dlfcn.h>

namespace {

using namespace kl::win;

// A virtual X server of the test's own on a display number it picks itself.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        // -displayfd: the server picks a free display and writes its number to
        // its standard output; -noreset: it stays as it is between our connections.
        FServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("320x240x24")});
        if (!FServer.waitForStarted(5000))
            return;
        // The waiting itself fills the buffer, so the body is empty. A timeout or the end of the
        // server also ends the loop; FName then stays empty and the test is skipped.
        while (!FServer.canReadLine() && FServer.waitForReadyRead(10000)) {
        }
        const QByteArray Number = FServer.readLine().trimmed();
        if (!Number.isEmpty())
            FName = ":" + Number;
    }
    ~VirtualDisplay()
    {
        FServer.terminate();
        FServer.waitForFinished(5000);
    }
    const QByteArray& Name() const { return FName; }

private:
    QProcess FServer;
    QByteArray FName;
};

class DisplayVariable {
public:
    explicit DisplayVariable(const QByteArray& Value)
        : FOld(qgetenv("DISPLAY")), FWasSet(qEnvironmentVariableIsSet("DISPLAY"))
    {
        if (Value.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", Value);
    }
    ~DisplayVariable()
    {
        // qgetenv gives an empty array both for an unset and for an empty variable, so the flag
        // decides what to restore.
        if (FWasSet)
            qputenv("DISPLAY", FOld);
        else
            qunsetenv("DISPLAY");
    }

private:
    QByteArray FOld;
    bool FWasSet;
};

TEST(X11Idle, CountsFromTheLastInputOfTheDisplay)
{
    VirtualDisplay Server;
    if (Server.Name().isEmpty())
        GTEST_SKIP() << "no Xvfb";
    const DisplayVariable Env(Server.Name());

    QThread::msleep(1200);
    const qint64 Before = X11IdleMilliseconds();
    EXPECT_GE(Before, 1000);

    // Input through the XTest extension, the way a real device reaches the server.
    void* Xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (!Xtst)
        GTEST_SKIP() << "no libXtst";
    using TFakeMotion = int (*)(Display*, int, int, int, unsigned long);
    auto FakeMotion = reinterpret_cast<TFakeMotion>(dlsym(Xtst, "XTestFakeMotionEvent"));
    ASSERT_NE(FakeMotion, nullptr);
    Display* Dpy = XOpenDisplay(Server.Name().constData());
    ASSERT_NE(Dpy, nullptr);
    FakeMotion(Dpy, 0, 10, 20, 0);
    // The request may still sit in Xlib's buffer; XSync sends it and waits until the server has
    // handled it, so the next query already sees the motion.
    XSync(Dpy, False);
    XCloseDisplay(Dpy);

    const qint64 After = X11IdleMilliseconds();
    EXPECT_GE(After, 0);
    EXPECT_LT(After, 500);
    EXPECT_LT(IdleMilliseconds(), 1000);
}

TEST(X11Idle, NoDisplayFallsBackToTheApplication)
{
    const DisplayVariable Env{QByteArray()};
    EXPECT_EQ(X11IdleMilliseconds(), -1);

    const auto OldClock = InputClock;
    qint64 Clock = 0;
    // The lambda refers to a local variable, so the old clock has to be back before this scope
    // ends. The standing clock gives both calls below the same time.
    InputClock = [&Clock] { return Clock; };
    EXPECT_EQ(IdleMilliseconds(), ApplicationIdleMilliseconds());
    InputClock = OldClock;
}

TEST(LoginUserName, IsTheAccountNotTheEnvironment)
{
    const QByteArray Old = qgetenv("USER");
    qputenv("USER", "somebody-else");
    const QString Name = LoginUserName();
    qputenv("USER", Old);
    EXPECT_FALSE(Name.isEmpty());
    EXPECT_NE(Name, QStringLiteral("somebody-else"));
}

} // namespace
