// The client manager in the running program: opened at the start when the
// user wants it, by the project manager's command and its tray twin, and by
// Win+F3; without the window all of them are disabled or left out.
#include "timing/StartupFixture.h"

#include "records/FormClientManager.h"

#include "projects/projectmanager.h"
#include "timing/KLHotkeys.h"

#include <QAction>

using namespace kl;
using namespace kl::test;

namespace {

// Starts the whole program on a test database and checks the routes that lead to the client
// manager window. StartWith makes a user and a project, starts the main window, saves the start
// option for that user, fires the startup timer's handler by hand and then installs the hotkeys.
// The first test calls InstallClientManager before StartWith and the second leaves it out, so that
// one call makes the difference between them. TearDown clears the instance, the hook and the
// hotkey entry, because they are global and would reach the next test.
class ClientManagerStartTest : public StartupTest {
public:
    void TearDown() override
    {
        FreeClientManager();
        MainWindowHooks.ShowClientManager = nullptr;
        HotkeyActions.Named.erase(QStringLiteral("hk_clientmanager"));
        StartupTest::TearDown();
    }
    void StartWith(bool OnStartup)
    {
        MakeUser({}, true, true);
        MakeProject(QStringLiteral("Alpha"));
        ASSERT_TRUE(Start());
        Configuration->ShowClientManagerOnStartup = OnStartup;
        ASSERT_TRUE(Configuration->WriteConfig(User));
        Main->StartupTimerTimer();
        InstallHotkeys(*Main);
    }
    TfrmProjectmanager* PM() const { return dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager()); }
};

} // namespace

TEST_P(ClientManagerStartTest, StartCommandsAndWinF3OpenTheOneWindow)
{
    InstallClientManager();
    StartWith(true);
    TfrmClientmanager* F = ClientManagerInstance();
    ASSERT_TRUE(F) << "shown at the start";
    EXPECT_TRUE(F->isVisible());
    F->close();
    ASSERT_TRUE(PM());
    PM()->DisplayStatus();
    EXPECT_TRUE(PM()->acShowClientManager->isEnabled());
    EXPECT_TRUE(PM()->miShowClientsTray->isEnabled());
    PM()->acShowClientManager->trigger();
    EXPECT_TRUE(F->isVisible());
    // The same pointer after closing and reopening shows that the command brings back the hidden
    // window and does not build a second one.
    EXPECT_EQ(ClientManagerInstance(), F);
    F->close();
    ASSERT_EQ(HotkeyActions.Named.count(QStringLiteral("hk_clientmanager")), 1u);
    HotkeyActions.Named.at(QStringLiteral("hk_clientmanager"))();
    EXPECT_TRUE(F->isVisible());
    EXPECT_EQ(ClientManagerInstance(), F);
}

TEST_P(ClientManagerStartTest, WithoutTheWindowNothingOpensIt)
{
    StartWith(true);
    EXPECT_EQ(ClientManagerInstance(), nullptr);
    ASSERT_TRUE(PM());
    PM()->DisplayStatus();
    EXPECT_FALSE(PM()->acShowClientManager->isEnabled());
    EXPECT_EQ(HotkeyActions.Named.count(QStringLiteral("hk_clientmanager")), 0u) << "Win+F3 is not registered";
}

KL_INSTANTIATE_DB_TESTS(ClientManagerStartTest);
