// Hot keys grabbed on a virtual X server of the test's own; the keys are
// sent through the XTest extension, the way a real keyboard reaches it.
#include "win/GlobalHotkeys.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <vector>

namespace {

using namespace kl::win;

// Runs an Xvfb of its own. With -displayfd 1 the server picks a free display number itself and
// prints it on standard output once it accepts clients, so a printed 99 becomes the name ":99".
// The name stays empty when the server does not start or prints nothing.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        FServer.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("320x240x24")});
        if (!FServer.waitForStarted(5000))
            return;
        // Waits for a whole line, since the number may arrive in pieces; the loop ends as well
        // when the server exits or stays silent for ten seconds.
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

// Sets DISPLAY for one scope and puts the old state back at its end. A null value removes the
// variable, which differs from setting it to an empty text.
class DisplayVariable {
public:
    explicit DisplayVariable(const QByteArray& Value) : FOld(qgetenv("DISPLAY")), FWasSet(qEnvironmentVariableIsSet("DISPLAY"))
    {
        if (Value.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", Value);
    }
    ~DisplayVariable()
    {
        if (FWasSet)
            qputenv("DISPLAY", FOld);
        else
            qunsetenv("DISPLAY");
    }

private:
    QByteArray FOld;
    // qgetenv returns an empty array for an unset variable and for an empty one, so this flag
    // keeps the two apart.
    bool FWasSet;
};

// An Xlib error handler gets no pointer of the caller's, so its result has to go through a global.
int OtherError = 0;
int CatchOther(Display*, XErrorEvent* E)
{
    OtherError = E->error_code;
    return 0;
}

// Whether another client can grab the key with exactly this mask.
bool OtherClientCanGrab(Display* D, KeySym Sym, unsigned Mask, bool KeepIt = false)
{
    const KeyCode Code = XKeysymToKeycode(D, Sym);
    OtherError = 0;
    // Errors of earlier requests reach the old handler here and cannot be taken for a refused
    // grab.
    XSync(D, False);
    auto* Old = XSetErrorHandler(CatchOther);
    XGrabKey(D, Code, Mask, DefaultRootWindow(D), False, GrabModeAsync, GrabModeAsync);
    // XGrabKey is only queued and its refusal (BadAccess) arrives later; the round trip makes sure
    // OtherError is final before it is read.
    XSync(D, False);
    const bool Ok = OtherError == 0;
    if (Ok && !KeepIt)
        XUngrabKey(D, Code, Mask, DefaultRootWindow(D));
    XSync(D, False);
    XSetErrorHandler(Old);
    return Ok;
}

// Gives each test its own X server, points DISPLAY at it for TGlobalHotkeys, and keeps a second
// connection, Other, that plays both the rival client and the keyboard.
class HotkeysUnderX : public testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
                FAIL() << "Xvfb is missing (scripts/deps installs it)";
            GTEST_SKIP() << "no Xvfb on this computer";
        }
        Server = std::make_unique<VirtualDisplay>();
        ASSERT_FALSE(Server->Name().isEmpty()) << "Xvfb did not come up";
        Env = std::make_unique<DisplayVariable>(Server->Name());
        Other = XOpenDisplay(Server->Name().constData());
        ASSERT_NE(Other, nullptr);
        Xtst = dlopen("libXtst.so.6", RTLD_NOW);
        ASSERT_NE(Xtst, nullptr) << "libXtst is missing (scripts/deps installs it)";
        FakeKey = reinterpret_cast<TFakeKey>(dlsym(Xtst, "XTestFakeKeyEvent"));
        ASSERT_NE(FakeKey, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed or skipped, so each member may still be
        // null.
        if (Other)
            XCloseDisplay(Other);
        if (Xtst)
            dlclose(Xtst);
        Env.reset();
        // The server goes last: Xlib ends the whole program when a connection breaks under it.
        Server.reset();
    }
    // Presses the keys in order and lets them go in reverse.
    void Press(const std::vector<KeySym>& Keys)
    {
        for (KeySym K : Keys)
            FakeKey(Other, XKeysymToKeycode(Other, K), True, 0);
        for (auto It = Keys.rbegin(); It != Keys.rend(); ++It)
            FakeKey(Other, XKeysymToKeycode(Other, *It), False, 0);
        XSync(Other, False);
    }
    // Polls for at most 100 rounds of 20 ms, about two seconds, and returns what has come by then,
    // so a lost key shows as a failed comparison instead of a hang.
    std::vector<int> Wait(TGlobalHotkeys& H, std::vector<int>& Seen, size_t Count)
    {
        for (int I = 0; I < 100 && Seen.size() < Count; ++I) {
            H.ProcessEvents();
            QThread::msleep(20);
        }
        return Seen;
    }

    using TFakeKey = int (*)(Display*, unsigned, int, unsigned long);
    std::unique_ptr<VirtualDisplay> Server;
    std::unique_ptr<DisplayVariable> Env;
    Display* Other = nullptr;
    void* Xtst = nullptr;
    TFakeKey FakeKey = nullptr;
};

TEST_F(HotkeysUnderX, EveryLockVariantIsGrabbedAndAKeyRunsItsId)
{
    // 5 stands for Shift+Alt and 8 for the Windows key, as Combo below presses them.
    for (unsigned Modifier : {5u, 8u}) {
        TGlobalHotkeys H;
        ASSERT_TRUE(H.Connected());
        ASSERT_TRUE(H.RegisterHotKey(1, Modifier, VK_F1 + 4));    // F5
        ASSERT_TRUE(H.RegisterHotKey(2, Modifier, '1'));          // digit 1 of the main keyboard
        ASSERT_TRUE(H.RegisterHotKey(3, Modifier, VK_NUMPAD0 + 1));
        const unsigned Mask = X11ModifierMask(Modifier);
        // X matches a grab against the exact modifier state, Caps Lock (LockMask) and Num Lock
        // (usually Mod2Mask) included, so one hot key needs four grabs to work whatever the locks
        // are.
        for (unsigned Lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
            EXPECT_FALSE(OtherClientCanGrab(Other, XK_F5, Mask | Lock)) << Modifier << " " << Lock;
            EXPECT_FALSE(OtherClientCanGrab(Other, XK_1, Mask | Lock)) << Modifier << " " << Lock;
        }
        // The same key without the modifier stays free.
        EXPECT_TRUE(OtherClientCanGrab(Other, XK_F5, 0));

        std::vector<int> Seen;
        H.OnHotkey = [&Seen](int Id) { Seen.push_back(Id); };
        auto Combo = [Modifier](KeySym K) {
            return Modifier == 8 ? std::vector<KeySym>{XK_Super_L, K} : std::vector<KeySym>{XK_Shift_L, XK_Alt_L, K};
        };
        Press(Combo(XK_1));
        EXPECT_EQ(Wait(H, Seen, 1), std::vector<int>{2}) << Modifier;
        // The key alone is not a hot key.
        Press({XK_1});
        Press(Combo(XK_F5));
        EXPECT_EQ(Wait(H, Seen, 2), (std::vector<int>{2, 1})) << Modifier;
    }
}

TEST_F(HotkeysUnderX, HeldByAnotherClientFailsAndANewModifierFreesTheOld)
{
    ASSERT_TRUE(OtherClientCanGrab(Other, XK_F6, ShiftMask | Mod1Mask, true));
    TGlobalHotkeys H;
    // The rival holds only the variant without locks; one refused variant is enough to fail the
    // whole registration.
    EXPECT_FALSE(H.RegisterHotKey(1, 5, VK_F1 + 5));
    EXPECT_TRUE(H.RegisterHotKey(2, 5, VK_F1 + 6));  // the rest goes on

    // Registered again with the Windows key: the Shift+Alt combination is free.
    H.UnregisterAll();
    EXPECT_TRUE(H.RegisterHotKey(2, 8, VK_F1 + 6));
    EXPECT_TRUE(OtherClientCanGrab(Other, XK_F7, ShiftMask | Mod1Mask));
    EXPECT_FALSE(OtherClientCanGrab(Other, XK_F7, Mod4Mask | Mod2Mask));
    // Registering an Id again moves it.
    EXPECT_TRUE(H.RegisterHotKey(2, 6, VK_F1 + 6));
    EXPECT_TRUE(OtherClientCanGrab(Other, XK_F7, Mod4Mask));
    EXPECT_FALSE(H.RegisterHotKey(3, 5, 0xFF));  // a key without a symbol
}

TEST_F(HotkeysUnderX, ABatchTellsEachCombinationApartAndKeepsOnlyTheGrabbedOnes)
{
    // F6 with Shift+Alt is another client's; F7 and the digit 2 are free.
    ASSERT_TRUE(OtherClientCanGrab(Other, XK_F6, ShiftMask | Mod1Mask, true));
    TGlobalHotkeys H;
    const std::vector<bool> Ok = H.RegisterHotKeys(
        {{1, 5, VK_F1 + 6}, {2, 5, VK_F1 + 5}, {3, 5, 0xFF}, {4, 5, '2'}});
    // The answers follow the order of the requests: F7 granted, F6 refused, 0xFF without a key,
    // digit 2 granted. A failure does not stop those after it.
    EXPECT_EQ(Ok, (std::vector<bool>{true, false, false, true}));
    for (unsigned Lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        EXPECT_FALSE(OtherClientCanGrab(Other, XK_F7, ShiftMask | Mod1Mask | Lock)) << Lock;
        EXPECT_FALSE(OtherClientCanGrab(Other, XK_2, ShiftMask | Mod1Mask | Lock)) << Lock;
    }
    // Nothing of the refused combination stays grabbed by us: once the other
    // client lets it go, its lock variants are free for anybody.
    XUngrabKey(Other, XKeysymToKeycode(Other, XK_F6), ShiftMask | Mod1Mask, DefaultRootWindow(Other));
    XSync(Other, False);
    for (unsigned Lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        EXPECT_TRUE(OtherClientCanGrab(Other, XK_F6, ShiftMask | Mod1Mask | Lock)) << Lock;

    std::vector<int> Seen;
    H.OnHotkey = [&Seen](int Id) { Seen.push_back(Id); };
    Press({XK_Shift_L, XK_Alt_L, XK_2});
    Press({XK_Shift_L, XK_Alt_L, XK_F7});
    EXPECT_EQ(Wait(H, Seen, 2), (std::vector<int>{4, 1}));
}

TEST_F(HotkeysUnderX, AKeyReadWhileRegisteringStillRunsItsId)
{
    TGlobalHotkeys H;
    std::vector<int> Seen;
    H.OnHotkey = [&Seen](int Id) { Seen.push_back(Id); };
    ASSERT_TRUE(H.RegisterHotKey(1, 8, VK_F1 + 4));
    Press({XK_Super_L, XK_F5});
    // The next registration's round trip reads the press off the socket.
    ASSERT_TRUE(H.RegisterHotKey(2, 8, VK_F1 + 5));
    // Only Qt's event loop runs here, not ProcessEvents: the press already sits in Xlib's queue,
    // where the socket may no longer announce it, and must be delivered all the same.
    for (int I = 0; I < 50 && Seen.empty(); ++I) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_EQ(Seen, std::vector<int>{1});
}

TEST(Hotkeys, WithoutADisplayRegistrationFails)
{
    // The null array takes DISPLAY away; the object must still be constructed, refuse
    // registrations and accept UnregisterAll with nothing to undo.
    const DisplayVariable Env{QByteArray()};
    TGlobalHotkeys H;
    EXPECT_FALSE(H.Connected());
    EXPECT_FALSE(H.RegisterHotKey(1, 8, '1'));
    H.UnregisterAll();
}

} // namespace
