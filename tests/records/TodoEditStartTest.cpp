// The project manager's "Neue Aufgabe", the time bar's item and the verb
// "task_new" on the program's real start: enabled and run with the task
// dialog's hook, disabled and doing nothing without it.
#include "timing/StartupFixture.h"

#include "projects/projectmanager.h"
#include "timing/FormTimepanel.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLHotkeys.h"
#include "trees/FormToDoList.h"

#include "core/KLSysConfiguration.h"

#include <QAction>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the same hook rule on a started program, with its main window, project manager and time
// bar. The one test fills and empties ShowTodoEditHook, refreshes each place and sends the verb
// through the command line evaluation. TearDown undoes what start-up and test left in globals.
class TodoHooksStartTest : public StartupTest {
public:
    void TearDown() override
    {
        // The test's hook holds a reference to its local list of calls, which no longer exists at
        // this point.
        ShowTodoEditHook = nullptr;
        ShowTodoEditForProjectHook = nullptr;
        SysConfiguration.ModuleActiveTodo = false;
        HideTimePanel(false, true);
        // The installed actions refer to the started program, so they are emptied before the base
        // class takes it down.
        HotkeyActions = {};
        CommandVerbActions = {};
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(TodoHooksStartTest, NewTaskOfTheManagerTheTimeBarAndTheVerbFollowTheHook)
{
    MakeUser({}, true, true);
    const QString Project = MakeProject(QStringLiteral("Alpha"));
    ASSERT_TRUE(Start());
    InstallCommandVerbs(*Main);
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    SysConfiguration.ModuleActiveTodo = true;
    ASSERT_TRUE(GlobalProjectList);
    // The verb names no project; the active one is what the hook is expected to receive.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Project));

    TfrmTimePanel* Bar = CreateTimebar(Main.get());
    ASSERT_TRUE(Bar);
    QStringList Calls;
    for (const bool Installed : {false, true}) {
        SCOPED_TRACE(Installed ? "installed" : "empty");
        ShowTodoEditHook = nullptr;
        if (Installed)
            ShowTodoEditHook = [&](QWidget*, QString& Nr, const QString& P, const QString&, const QString&,
                                   const QString&, TKLPriority Priority) {
                // Keeps project and priority of each call, for example "<project>:3". The empty
                // number and false report that no task was created.
                Calls << P + u':' + QString::number(Priority);
                Nr.clear();
                return false;
            };
        // The hook is not watched for changes, so the manager and the bar's menu are each asked to
        // work out their state again.
        PM->CheckRights();
        PM->DisplayStatus();
        EXPECT_EQ(PM->miNeueAufgabe->isEnabled(), Installed);
        Bar->pmAufgabenPopup();
        EXPECT_EQ(Bar->miNeueAufgabe->isEnabled(), Installed);

        Calls.clear();
        KommandozeileAuswerten(QStringLiteral("kelvo -task_new"));
        // Comparing the whole list also catches a second call, and without the hook any call at
        // all.
        EXPECT_EQ(Calls, Installed ? QStringList{Project + QStringLiteral(":3")} : QStringList());
    }
}

KL_INSTANTIATE_DB_TESTS(TodoHooksStartTest);
