// The program's hot keys: a digit key starts the project with that hot-key
// number on a real database; under a virtual X server the configured keys
// are grabbed, those without a command are not, and Windows + digit 1 sent
// through XTest starts the project with hot-key number 2.
#include "EngineFixture.h"

#include "timing/KLHotkeys.h"

#include "win/GlobalHotkeys.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <dlfcn.h>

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

TEST_P(HotkeysTest, UnderXWindowsDigitOneStartsNumberTwo)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        if (qEnvironmentVariableIntValue("KL_TEST_REQUIRE_MYSQL"))
            FAIL() << "Xvfb is missing (scripts/deps installs it)";
        GTEST_SKIP() << "no Xvfb on this computer";
    }
    QProcess Server;
    Server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-noreset")});
    ASSERT_TRUE(Server.waitForStarted(5000));
    while (!Server.canReadLine() && Server.waitForReadyRead(10000)) {
    }
    const QByteArray Name = ":" + Server.readLine().trimmed();
    ASSERT_GT(Name.size(), 1) << "Xvfb did not come up";
    const QByteArray Old = qgetenv("DISPLAY");
    qputenv("DISPLAY", Name);

    InitializeHotkeys(false);
    EXPECT_TRUE(HotkeyResults[QStringLiteral("hk_pause")]);
    EXPECT_TRUE(HotkeyResults[QStringLiteral("hk_numminus")]);  // grabbed without a command
    EXPECT_FALSE(HotkeyResults[QStringLiteral("hk_todo")]);     // no command: left free

    Display* D = XOpenDisplay(Name.constData());
    ASSERT_NE(D, nullptr);
    void* Xtst = dlopen("libXtst.so.6", RTLD_NOW);
    ASSERT_NE(Xtst, nullptr);
    auto FakeKey = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(dlsym(Xtst, "XTestFakeKeyEvent"));
    ASSERT_NE(FakeKey, nullptr);
    for (KeySym K : {XK_Super_L, XK_1})
        FakeKey(D, XKeysymToKeycode(D, K), True, 0);
    for (KeySym K : {XK_1, XK_Super_L})
        FakeKey(D, XKeysymToKeycode(D, K), False, 0);
    XSync(D, False);
    for (int I = 0; I < 100 && PL->ActiveProject() != P(B); ++I) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_EQ(PL->ActiveProject(), P(B));
    EXPECT_EQ(OpenStampProject(), B);

    InitializeHotkeys(true);
    XCloseDisplay(D);
    dlclose(Xtst);
    if (Old.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", Old);
    Server.terminate();
    Server.waitForFinished(5000);
}

} // namespace
