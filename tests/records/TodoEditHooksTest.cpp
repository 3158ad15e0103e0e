// What waits on the task dialog: enabled once its hooks are filled, and
// disabled while they are empty — the task lists' New and Edit, the
// properties of a task list's project group, the to-do window's button, the
// project manager's "Neue Aufgabe" with the time bar's item and the verb
// "task_new" (TodoEditStartTest.cpp).
#include "trees/TreesFixture.h"

#include "records/FormToDoEdit.h"
#include "trees/FormToDoList.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Checks that the places in the trees which lead to the task dialog follow its hooks. Each test
// has one project with one task belonging to the logged-in user, and reads it into task lists
// built without a window around them. One test compares the enabled state with the hooks empty and
// filled, the other runs Edit and lets a responder stand in for the user at the dialog.
class TodoHooksTreeTest : public TreesTest {
public:
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        SysConfiguration.ModuleActiveTodo = true;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Task = MakeTodo(Alpha, 0, false, User, QStringLiteral("a"));
        // All tasks get a category number, which here means the single task just made.
        Exec(QStringLiteral("update todo set todocategory_nr = ?"), {NumberedGUID(1)});
    }
    void TearDown() override
    {
        // The hooks are globals; left filled, they would enable these actions in later tests.
        ShowTodoEditForProjectHook = nullptr;
        ShowProjectInfoHook = nullptr;
        ShowTodoEditHook = nullptr;
        SysConfiguration.ModuleActiveTodo = false;
        TreesTest::TearDown();
    }
    QString Alpha, Task;
};

} // namespace

TEST_P(TodoHooksTreeTest, TheTaskListsAndTheToDoWindowFollowTheHooks)
{
    // Empty has to come first: InstallTodoEdit also fills ShowTodoEditHook, which the resets at
    // the top of the loop do not clear.
    for (const bool Installed : {false, true}) {
        SCOPED_TRACE(Installed ? "installed" : "empty");
        ShowTodoEditForProjectHook = nullptr;
        ShowProjectInfoHook = nullptr;
        if (Installed) {
            InstallTodoEdit();
            // A stub is enough, because only the presence of the hook is examined and it is not
            // meant to be called.
            ShowProjectInfoHook = [](QWidget*, const QString&, bool, int) { return false; };
        }
        TdzKLTreeTodoExt T;
        T.SetDisplayDataWithoutMaster(true);
        T.RunningTodo_Nr = [] { return QString(); };
        ASSERT_TRUE(T.Read(QString()));
        // The actions are checked with the task focused, so the hook is what differs between the
        // two rounds.
        T.SetFocusedNode(T.FindNode(Task));
        EXPECT_EQ(T.CheckEnabled(pmctNew, QString()), Installed);
        EXPECT_EQ(T.CheckEnabled(pmctEdit, Task), Installed);

        TdzKLTreeTodoExt Groups;
        Groups.SetDisplayDataWithoutMaster(true);
        // Grouped by project, the first top-level row is the project's group, and its properties
        // need ShowProjectInfoHook.
        Groups.GroupBy = klgbtdProject;
        ASSERT_TRUE(Groups.Read(QString()));
        Groups.SetFocusedNode(Groups.Model()->index(0, 0));
        EXPECT_EQ(Groups.CheckEnabled(pmctEditProject, QString()), Installed);

        TfrmToDoList W;
        W.show();
        EXPECT_EQ(W.btnAdd->isEnabled(), Installed);
    }
    EXPECT_TRUE(bool(ShowTodoEditHook));
}

TEST_P(TodoHooksTreeTest, ATaskListsEditOpensTheDialogOnItsTask)
{
    InstallTodoEdit();
    TdzKLTreeTodoExt T;
    T.SetDisplayDataWithoutMaster(true);
    T.RunningTodo_Nr = [] { return QString(); };
    ASSERT_TRUE(T.Read(QString()));
    T.SetFocusedNode(T.FindNode(Task));
    QString Seen;
    // Takes the user's place at the dialog: it notes which task was opened and cancels. The cast
    // is unchecked, so no other dialog may come up here.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TFrmTodoEdit&>(D);
        Seen = F.Todo_Nr();
        F.btnCancel->click();
        return int(mrCancel);
    };
    // False because the dialog was cancelled; Seen shows that it did open, and on the right task.
    EXPECT_FALSE(T.ExecuteActionEdit(Task));
    EXPECT_EQ(Seen, Task);
}

KL_INSTANTIATE_DB_TESTS(TodoHooksTreeTest);

