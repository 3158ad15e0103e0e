// The project manager's commands for a new project item: enabled once the
// item dialog is registered; the menu command takes the focused project,
// the tray command the running one.
#include "timing/StartupFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/projectmanager.h"

#include "trees/dzKLTreesExt.h"

#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QApplication>

using namespace kl;
using namespace kl::test;

namespace {

// Drives the project manager's two new-item commands through a replaced ShowProjectItemEditHook
// that records its arguments instead of opening a dialog. The hook decides whether the commands
// are enabled, and DisplayStatus has to run after the hook or the active project changes. The
// recording lambda captures locals of the test, so TearDown clears the global hook before the base
// fixture goes down.
class ProjectItemCommandsTest : public StartupTest {
public:
    void TearDown() override
    {
        ShowProjectItemEditHook = nullptr;
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(ProjectItemCommandsTest, NewItemTakesTheFocusedOrTheRunningProject)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    ASSERT_TRUE(Start());
    auto* PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    SysConfiguration.ModuleActiveProjectItems = true;
    PM->CheckRights();
    PM->RefreshProjects(QString(), true, false, QString());
    const QModelIndex N = PM->FindProjectNode(QModelIndex(), A);
    ASSERT_TRUE(N.isValid());
    PM->vtvProjects->SetFocusedNode(N);
    ShowProjectItemEditHook = nullptr;
    PM->DisplayStatus();
    EXPECT_FALSE(PM->acProjectItemNew->isEnabled()) << "no item dialog";

    QStringList Calls;
    ShowProjectItemEditHook = [&](QWidget*, const QString& Item, const QString& Project, const QString& User,
                                  const QString& Client, TDateTime ItemDate, TDateTime From, TDateTime Till, bool Range) {
        Calls << QStringList{Item, Project, User, Client, QString::number(ItemDate), QString::number(From),
                             QString::number(Till), QString::number(Range)}.join(QLatin1Char('|'));
        return true;
    };
    PM->DisplayStatus();
    ASSERT_TRUE(PM->acProjectItemNew->isEnabled());
    PM->show();
    QApplication::setActiveWindow(PM);
    PM->acProjectItemNew->trigger();
    // Alpha keeps the tree focus while Beta becomes the active project, so the second call shows
    // which of the two the tray command reads.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(B));
    PM->DisplayStatus();
    ASSERT_TRUE(PM->miProjectItemsNewTray->isEnabled());
    PM->miProjectItemsNewTray->trigger();
    // Dropping one separator with mid(1) leaves "|||0|0|0|0", so the first expected call is "|" +
    // A + "|||0|0|0|0": no item, project A, no user or client, three zero dates and Range false.
    const QString Empty = QStringLiteral("||||0|0|0|0");
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("|") + A + Empty.mid(1), QStringLiteral("|") + B + Empty.mid(1)}));
    SysConfiguration.ModuleActiveProjectItems = false;
}

KL_INSTANTIATE_DB_TESTS(ProjectItemCommandsTest);
