// The program's hot keys: a digit key starts the project with that hot-key
// number on a real database; under a virtual X server, for Shift+Alt and for
// the Windows key, every combination with every lock state is grabbed (those
// without a command are not), keys sent through XTest run their command, one
// another client holds fails without a message, and a new modifier frees the
// combinations of the old one.
#include "EngineFixture.h"

#include "timing/KLHotkeys.h"

#include "base/dzDialogHook.h"
#include "rtl/DateUtils.h"

#include "win/GlobalHotkeys.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace kl;
using namespace kl::test;

namespace {

class HotkeysTest : public EngineTest {
public:
    QString A, B, Parent;
    int Statuses = 0;
    QStringList Ran;
    bool SavedUse = false;
    int SavedModifier = 0;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GlobalProjectList = PL.get();
        SavedUse = Configuration->UseHotkeys;
        SavedModifier = Configuration->HotKeyModifier;
        Configuration->UseHotkeys = true;
        Configuration->HotKeyModifier = 8;
        HotkeyActions = {};
        HotkeyActions.ProjectManagerExists = [] { return true; };
        HotkeyActions.DisplayStatus = [this] { ++Statuses; };
        HotkeyActions.Named[QStringLiteral("hk_pause")] = [this] { Ran << "pause"; };
        HotkeyActions.ShowSubprojects = [this](TProject* P) { Ran << P->Projectname(); };
        A = MakeProject({.Name = "Alpha"});
        B = MakeProject({.Name = "Beta"});
        Parent = MakeProject({.Name = "Oben", .Timeaccount = false});
        Exec(QStringLiteral("update userprojects set shortcut = 2 where project_nr = ?"), {B});
        Exec(QStringLiteral("update userprojects set shortcut = 3 where project_nr = ?"), {Parent});
        ASSERT_TRUE(Load());
        ASSERT_EQ(PL->FindByShortcut(2), P(B));
    }
    void TearDown() override
    {
        InitializeHotkeys(true);
        HotkeyActions = {};
        GlobalProjectList = nullptr;
        if (Configuration) {
            Configuration->UseHotkeys = SavedUse;
            Configuration->HotKeyModifier = SavedModifier;
        }
        EngineTest::TearDown();
    }
};

TEST_P(HotkeysTest, DigitKeysStartTheProjectOfTheirNumber)
{
    // The digit 1 (either keyboard) is hot-key number 2.
    HotkeyPressed(HotkeyShortcutEinfachId + 1);
    EXPECT_EQ(PL->ActiveProject(), P(B));
    EXPECT_EQ(OpenStampProject(), B);
    EXPECT_EQ(Statuses, 1);
    // A parent without time account opens its sub-project menu.
    HotkeyPressed(HotkeyShortcutId + 2);
    EXPECT_EQ(Ran, QStringList{"Oben"});
    EXPECT_EQ(PL->ActiveProject(), P(B));
    // No project with that number: only the status.
    HotkeyPressed(HotkeyShortcutId + 9);
    EXPECT_EQ(Statuses, 3);
    // Named keys run their command; nothing with hot keys off.
    HotkeyPressed(11);  // hk_pause
    EXPECT_EQ(Ran, (QStringList{"Oben", "pause"}));
    Configuration->UseHotkeys = false;
    HotkeyPressed(HotkeyShortcutEinfachId);
    HotkeyPressed(11);
    EXPECT_EQ(Ran.size(), 2);
    EXPECT_EQ(Statuses, 3);
}

INSTANTIATE_TEST_SUITE_P(Db, HotkeysTest, testing::Values(TestDbKind::SQLite, TestDbKind::MySQL), DbKindName);

TEST(HotkeysRegistration, WithoutADisplayEveryResultIsFalse)
{
    const QByteArray Old = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const bool SavedUse = Configuration->UseHotkeys;
    Configuration->UseHotkeys = true;
    HotkeyActions = {};
    HotkeyActions.Named[QStringLiteral("hk_pause")] = [] {};
    HotkeysInitialised = false;
    InitializeHotkeys(false);
    EXPECT_TRUE(HotkeysInitialised);
    EXPECT_EQ(HotkeyResults.size(), 19u);
    for (const auto& [Name, Ok] : HotkeyResults)
        EXPECT_FALSE(Ok) << Name.toStdString();
    InitializeHotkeys(true);
    HotkeyActions = {};
    Configuration->UseHotkeys = SavedUse;
    if (!Old.isNull())
        qputenv("DISPLAY", Old);
}

// A private X server for one test: $DISPLAY points at it, a second client
// ("the other program") grabs keys and sends them through XTest.
class TPrivateX {
public:
    QByteArray Name;
    Display* Other = nullptr;

    TPrivateX() : FOld(qgetenv("DISPLAY")), FWasSet(qEnvironmentVariableIsSet("DISPLAY"))
    {
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!FServer.waitForStarted(5000))
            return;
        while (!FServer.canReadLine() && FServer.waitForReadyRead(10000)) {
        }
        const QByteArray Number = FServer.readLine().trimmed();
        if (Number.isEmpty())
            return;
        Name = ":" + Number;
        qputenv("DISPLAY", Name);
        Other = XOpenDisplay(Name.constData());
        FXtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (FXtst)
            FFakeKey = reinterpret_cast<TFakeKey>(dlsym(FXtst, "XTestFakeKeyEvent"));
    }
    ~TPrivateX()
    {
        // The program's connection goes before the server does.
        InitializeHotkeys(true);
        if (Other)
            XCloseDisplay(Other);
        if (FXtst)
            dlclose(FXtst);
        if (FWasSet)
            qputenv("DISPLAY", FOld);
        else
            qunsetenv("DISPLAY");
        FServer.terminate();
        FServer.waitForFinished(5000);
    }
    bool Ready() const { return Other && FFakeKey; }

    // Presses the keys in order and lets them go in reverse.
    void Press(std::vector<KeySym> Keys)
    {
        for (KeySym K : Keys)
            FFakeKey(Other, XKeysymToKeycode(Other, K), True, 0);
        std::reverse(Keys.begin(), Keys.end());
        for (KeySym K : Keys)
            FFakeKey(Other, XKeysymToKeycode(Other, K), False, 0);
        XSync(Other, False);
    }
    // The X error of the other client's grab of the key with exactly Mask
    // (0: it got it); Keep leaves the grab in place.
    int Grab(KeySym Sym, unsigned Mask, bool Keep = false)
    {
        const KeyCode Code = XKeysymToKeycode(Other, Sym);
        XSync(Other, False);
        Error = 0;
        auto* Old = XSetErrorHandler(CatchError);
        XGrabKey(Other, Code, Mask, DefaultRootWindow(Other), False, GrabModeAsync, GrabModeAsync);
        XSync(Other, False);
        const int Result = Error;
        if (Result == 0 && !Keep)
            XUngrabKey(Other, Code, Mask, DefaultRootWindow(Other));
        XSync(Other, False);
        XSetErrorHandler(Old);
        return Result;
    }
    void Ungrab(KeySym Sym, unsigned Mask)
    {
        XUngrabKey(Other, XKeysymToKeycode(Other, Sym), Mask, DefaultRootWindow(Other));
        XSync(Other, False);
    }

private:
    using TFakeKey = int (*)(Display*, unsigned, int, unsigned long);
    static inline int Error = 0;
    static int CatchError(Display*, XErrorEvent* E)
    {
        Error = E->error_code;
        return 0;
    }
    QProcess FServer;
    QByteArray FOld;
    bool FWasSet;
    void* FXtst = nullptr;
    TFakeKey FFakeKey = nullptr;
};

// The named hot keys: atom, key, whether the sum M + 2 is its modifier.
struct TNamedCombination {
    const char* Name;
    KeySym Sym;
    bool PlusCtrl;
};
const TNamedCombination NamedCombinations[] = {
    {"hk_clientmanager", XK_F3, false}, {"hk_edit_timestamp", XK_F4, false}, {"hk_gohome", XK_F5, false},
    {"hk_statistik", XK_F6, false},     {"hk_pm", XK_F7, false},             {"hk_zeitleiste", XK_F8, false},
    {"hk_todo_dropdown", XK_F9, false}, {"hk_todo_project", XK_F9, true},    {"hk_nachtrag", XK_F10, false},
    {"hk_todo", XK_F11, false},         {"hk_history", XK_F12, false},       {"hk_pause", XK_End, false},
    {"hk_dropdown", XK_Return, false},  {"hk_windowsx", XK_x, false},        {"hk_backspace", XK_BackSpace, false},
    {"hk_numplus", XK_KP_Add, false},   {"hk_numminus", XK_KP_Subtract, false}, {"hk_back", XK_Home, false},
    {"hk_quickfilter", XK_space, false},
};
// Without a command: left free (the numeric keypad minus is grabbed all the same).
const QStringList WithoutCommand{QStringLiteral("hk_clientmanager"), QStringLiteral("hk_todo"),
                                 QStringLiteral("hk_numminus")};
constexpr unsigned LockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

TEST_P(HotkeysTest, UnderXEveryCombinationOfTheModifierIsGrabbedAndRuns)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << "Xvfb is missing (scripts/deps installs it)";
        GTEST_SKIP() << "no Xvfb on this computer";
    }
    TPrivateX X;
    ASSERT_FALSE(X.Name.isEmpty()) << "Xvfb did not come up";
    ASSERT_TRUE(X.Ready()) << "no second X connection or no libXtst (scripts/deps installs it)";
    for (const auto& N : NamedCombinations) {
        const QString Name = QLatin1String(N.Name);
        if (!WithoutCommand.contains(Name))
            HotkeyActions.Named[Name] = [this, Name] { Ran << Name; };
    }
    int ModalForms = 0;
    ModalFormResponder = [&ModalForms](QDialog&) { ++ModalForms; return 0; };
    const std::unique_ptr<void, void (*)(void*)> ResetResponder(&ModalForms, [](void*) { ModalFormResponder = nullptr; });

    struct TCase {
        int Modifier;
        unsigned Mask, PlusCtrlMask;  // the X masks of M and of M + 2
        std::vector<KeySym> Held;     // the keys that make M
        const char* Blocked;          // held by the other client beforehand
        std::vector<const char*> Sent;
    };
    const TCase Cases[] = {
        {5, ShiftMask | Mod1Mask, ShiftMask | Mod1Mask | ControlMask, {XK_Shift_L, XK_Alt_L}, "hk_statistik",
         {"hk_gohome", "hk_todo_project", "hk_pause"}},
        {8, Mod4Mask, Mod4Mask | ControlMask, {XK_Super_L}, "hk_zeitleiste", {"hk_windowsx", "hk_todo_project", "hk_back"}},
    };
    const auto WaitFor = [](const std::function<bool()>& Done) {
        for (int I = 0; I < 100 && !Done(); ++I) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
    };
    // No combination of the case is grabbed by the program.
    const auto ExpectAllFree = [&X](const TCase& C) {
        for (const auto& N : NamedCombinations)
            for (unsigned Lock : LockVariants)
                EXPECT_EQ(X.Grab(N.Sym, (N.PlusCtrl ? C.PlusCtrlMask : C.Mask) | Lock), 0)
                    << N.Name << " of " << C.Modifier;
        for (int D = 0; D < 10; ++D)
            for (KeySym Sym : {KeySym(XK_KP_0 + D), KeySym(XK_0 + D)})
                for (unsigned Lock : LockVariants)
                    EXPECT_EQ(X.Grab(Sym, C.Mask | Lock), 0) << D << " of " << C.Modifier;
    };
    const TCase* Previous = nullptr;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Modifier);
        const auto MaskOf = [&C](const TNamedCombination& N) { return N.PlusCtrl ? C.PlusCtrlMask : C.Mask; };
        const auto& Blocked = *std::find_if(std::begin(NamedCombinations), std::end(NamedCombinations),
                                            [&C](const auto& N) { return QLatin1String(N.Name) == QLatin1String(C.Blocked); });
        ASSERT_EQ(X.Grab(Blocked.Sym, C.Mask, true), 0);

        Configuration->HotKeyModifier = C.Modifier;
        InitializeHotkeys(false);

        // Each combination with every lock state is the program's, or free
        // when it has no command; the blocked one stays the other client's,
        // and nothing of it is left grabbed by the program.
        ASSERT_EQ(HotkeyResults.size(), std::size(NamedCombinations));
        for (const auto& N : NamedCombinations) {
            const QString Name = QLatin1String(N.Name);
            SCOPED_TRACE(N.Name);
            const bool Taken = Name == QLatin1String("hk_numminus") || !WithoutCommand.contains(Name);
            const bool IsBlocked = &N == &Blocked;
            EXPECT_EQ(HotkeyResults[Name], Taken && !IsBlocked);
            for (unsigned Lock : LockVariants) {
                if (IsBlocked && Lock == 0)
                    continue;
                EXPECT_EQ(X.Grab(N.Sym, MaskOf(N) | Lock), Taken && !IsBlocked ? BadAccess : 0) << Lock;
            }
        }
        for (int D = 0; D < 10; ++D)
            for (KeySym Sym : {KeySym(XK_KP_0 + D), KeySym(XK_0 + D)})
                for (unsigned Lock : LockVariants)
                    EXPECT_EQ(X.Grab(Sym, C.Mask | Lock), BadAccess) << D << " " << Lock;
        EXPECT_TRUE(Dialogs.empty());
        EXPECT_EQ(ModalForms, 0);
        X.Ungrab(Blocked.Sym, C.Mask);

        // The combinations of the modifier before are free again.
        if (Previous)
            ExpectAllFree(*Previous);
        Previous = &C;

        // Keys sent the way a keyboard sends them run their command.
        Ran.clear();
        QStringList Expected;
        for (const char* Sent : C.Sent) {
            const auto& N = *std::find_if(std::begin(NamedCombinations), std::end(NamedCombinations),
                                          [Sent](const auto& K) { return QLatin1String(K.Name) == QLatin1String(Sent); });
            std::vector<KeySym> Keys = C.Held;
            if (N.PlusCtrl)
                Keys.push_back(XK_Control_L);
            Keys.push_back(N.Sym);
            X.Press(Keys);
            Expected << QLatin1String(Sent);
            WaitFor([&] { return Ran.size() >= Expected.size(); });
        }
        EXPECT_EQ(Ran, Expected);

        // The digit 1 of the main keyboard starts the project with hot-key number 2.
        PL->SetActiveProject(nullptr);
        Clock += 10 * OneMinute;
        ASSERT_EQ(PL->ActiveProject(), nullptr);
        std::vector<KeySym> Keys = C.Held;
        Keys.push_back(XK_1);
        X.Press(Keys);
        WaitFor([&] { return PL->ActiveProject() == P(B); });
        EXPECT_EQ(PL->ActiveProject(), P(B));
        EXPECT_EQ(OpenStampProject(), B);
        Clock += 10 * OneMinute;
    }
    // Hot keys switched off in the settings: registering again frees them all.
    Configuration->UseHotkeys = false;
    InitializeHotkeys(false);
    EXPECT_TRUE(HotkeyResults.empty());
    ExpectAllFree(*Previous);
}

// Ctrl+Alt with a function key switches the console and never reaches the
// program: with modifier 3 the function keys are left free, the others grabbed.
TEST_P(HotkeysTest, CtrlAltLeavesTheFunctionKeysFree)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb on this computer";
    TPrivateX X;
    ASSERT_FALSE(X.Name.isEmpty()) << "Xvfb did not come up";
    ASSERT_TRUE(X.Ready());
    for (const auto& N : NamedCombinations)
        HotkeyActions.Named[QLatin1String(N.Name)] = [] {};
    Configuration->HotKeyModifier = 3;
    InitializeHotkeys(false);
    for (const auto& N : NamedCombinations) {
        SCOPED_TRACE(N.Name);
        const bool FunctionKey = N.Sym >= XK_F1 && N.Sym <= XK_F12;
        const unsigned Mask = ControlMask | Mod1Mask;
        // hk_todo_project is Ctrl+Alt+Ctrl: the sum 5 is Shift+Alt, an ordinary key.
        const bool Free = FunctionKey && !N.PlusCtrl;
        EXPECT_EQ(HotkeyResults[QLatin1String(N.Name)], !Free);
        if (!N.PlusCtrl)
            EXPECT_EQ(X.Grab(N.Sym, Mask), Free ? 0 : BadAccess);
    }
}

} // namespace
