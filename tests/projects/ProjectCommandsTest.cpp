// The project manager's project and record commands on the real start:
// which commands the project dialogs enable, deleting with its questions,
// the project state from the menu.
#include "timing/StartupFixture.h"

#include "projects/FormProjectinfo.h"
#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormFavorites.h"
#include "timing/FormTimepanel.h"
#include "trees/dzKLTreesExt.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/dzKLHeaderPanel.h"

#include <QCheckBox>
#include <QComboBox>

#include <QAction>
#include <QMenu>

using namespace kl;
using namespace kl::test;

namespace {

// Every test begins with StartAdmin, makes its projects, and then refreshes the tree once more,
// because Focus looks the project up among the nodes the tree has already read.
class ProjectCommandsTest : public StartupTest {
public:
    // Null until StartAdmin has run. The window is borrowed from Main, so the tests do not delete
    // it.
    TfrmProjectmanager* PM = nullptr;
    // Goes from the user to the running program, then to the window, its rights and its tree. The
    // helper returns void because the ASSERT macros leave the function they stand in with a plain
    // return.
    void StartAdmin()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        PM->CheckRights();
        PM->RefreshProjects(QString(), true, false, QString());
    }
    // Searches from the root, for which the invalid QModelIndex stands. DisplayStatus is called by
    // hand so that the commands match the new focus on return. GlobalProjectList->SelectedProject
    // is not set here; tests that depend on it set it themselves.
    void Focus(const QString& Project)
    {
        const QModelIndex N = PM->FindProjectNode(QModelIndex(), Project);
        ASSERT_TRUE(N.isValid());
        PM->vtvProjects->SetFocusedNode(N);
        PM->DisplayStatus();
    }
    // The hook is a global and would outlive the test, so it is emptied before the base class
    // takes the program down.
    void TearDown() override
    {
        ShowNoteEditHook = nullptr;
        StartupTest::TearDown();
    }
};

} // namespace

TEST_P(ProjectCommandsTest, TheProjectDialogsEnableTheirCommandsAndTheirEmptyHooksDisableThem)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Projekt"));
    PM->RefreshProjects(QString(), true, false, QString());
    Focus(P);
    // One of the two commands concerns the active project. Focus worked out the states before
    // there was one, hence the second DisplayStatus.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(P));
    PM->DisplayStatus();
    // Each condition is a callable with a name, so it is evaluated inside the loop and a failure
    // says which entry it was.
    struct Case {
        const char* Name;
        std::function<bool()> Enabled;
    };
    const Case Cases[] = {
        {"acProjektAnzeigen", [&] { return PM->Action(QStringLiteral("acProjektAnzeigen"))->isEnabled(); }},
        {"acProjectAnzeigenAktivesProjekt", [&] { return PM->Action(QStringLiteral("acProjectAnzeigenAktivesProjekt"))->isEnabled(); }},
        {"tree hook", [] { return bool(ShowProjectInfoHook); }},
        {"new project hook", [] { return bool(ShowNewProjectHook); }},
        {"time bar page hook", [] { return bool(ShowProjectInfoPageHook); }},
    };
    for (const Case& C : Cases)
        EXPECT_TRUE(C.Enabled()) << C.Name;
    // There may be no favorites window; the check is then skipped rather than failed.
    if (TfrmFavorites* F = FavoritesWindow())
        EXPECT_TRUE(F->ShowProjectInfo);
    // Without the dialogs the commands are disabled, never silent.
    ShowProjectInfoHook = nullptr;
    ShowNewProjectHook = nullptr;
    ShowProjectInfoPageHook = nullptr;
    // Emptying a hook does not touch the actions. Their state changes when DisplayStatus looks at
    // the hooks again.
    PM->DisplayStatus();
    for (const char* Name : {"acProjektAnzeigen", "acProjectAnzeigenAktivesProjekt"})
        EXPECT_FALSE(PM->Action(QString::fromLatin1(Name))->isEnabled()) << Name;
    // The note dialog comes with the clients; its command waits for it.
    EXPECT_FALSE(PM->Action(QStringLiteral("acNoteNew"))->isEnabled());
    // Leaves no project active when the fixture is torn down.
    GlobalProjectList->SetActiveProject(nullptr);
}

// The open task hangs on the sub-project while the main project is the one deleted, so the
// question about tasks has to count the sub-projects' tasks as well.
TEST_P(ProjectCommandsTest, DeletingAMainProjectAsksOnceForItsSubprojectsAndThenForItsOpenTasks)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    const QString S = MakeProject(QStringLiteral("Unter"));
    // Puts the second project under the first directly in the table; the refresh below brings this
    // into the tree.
    Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {M, S});
    // This single row is the "1" in the text of the question expected further down.
    Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate) values (?, ?, ?, ?, ?, 'Offen', 3, 0)"),
         {NewGUIDString(), S, User, User, NumberedGUID(1)});
    PM->RefreshProjects(QString(), true, false, QString());
    Focus(M);
    // Must be set before the trigger, since the questions come up while it runs. Inside the lambda
    // S is the dialog shown and hides the project number S. The task question is answered with 7,
    // all others with 0.
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("Offene Aufgaben löschen") ? 7 : 0; };
    PM->acProjektLoeschen->trigger();
    QStringList Asked;
    for (const TShown& T : Shown)
        Asked << T.Instruction;
    // Comparing the whole list checks order and number together: a further question for the
    // sub-project would make it three entries long.
    EXPECT_EQ(Asked, (QStringList{QStringLiteral("Hauptprojekt löschen"), QStringLiteral("Offene Aufgaben löschen")}));
    EXPECT_EQ(Find(QStringLiteral("Offene Aufgaben löschen"))->Content,
              QStringLiteral("Sie haben noch 1 offene Aufgaben für dieses Projekt. Sollen diese ebenfalls gelöscht werden?"));
    // Counts both projects in one query, so 0 means that neither the main project nor its
    // sub-project is left without a storniert mark.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where storniert is null and project_nr in (?, ?)"), {M, S}), 0);
    EXPECT_FALSE(PM->FindProjectNode(QModelIndex(), M).isValid());
}

TEST_P(ProjectCommandsTest, TheStateMenuSetsTheStateOfTheFocusedProject)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Status"));
    PM->RefreshProjects(QString(), true, false, QString());
    Focus(P);
    QAction* Paused = PM->Action(QStringLiteral("miStatusPausiert"));
    ASSERT_TRUE(Paused);
    // Triggering an action works whether or not it sits in a menu, so its place in pmStatus is
    // checked separately.
    ASSERT_TRUE(PM->pmStatus->actions().contains(Paused));
    Paused->trigger();
    EXPECT_EQ(Int(QStringLiteral("select state from projects where project_nr = ?"), {P}), int(psPaused));
}

TEST_P(ProjectCommandsTest, ThePanesReadTheSelectedProjectForTheirUserAndSayItInTheirCaption)
{
    StartAdmin();
    const QString P = MakeProject(QStringLiteral("Pane & Co"));
    PM->RefreshProjects(QString(), true, false, QString());
    // Nothing selected: the bold name and the user.
    GlobalProjectList->SelectedProject = nullptr;
    GlobalProjectList->SetSelectedClient(nullptr);
    // The BeforeRead handlers are called directly. They set the filter, the master and the
    // caption, which can then be checked without looking at any rows.
    PM->vtvTimesBeforeRead();
    // Without a project the bracket follows the bold name at once, with no project name between
    // them.
    EXPECT_TRUE(PM->paTimes->Caption().startsWith(QStringLiteral("<B>Zeitstempel</B> [")));
    EXPECT_EQ(PM->vtvTimes->FilterUser_Nr, User);
    Focus(P);
    // Focusing the node is not relied on to select the project; the selection is set explicitly
    // before the three handlers run.
    GlobalProjectList->SelectedProject = GlobalProjectList->FindByNr(P);
    PM->vtvTimesBeforeRead();
    PM->vtvTodosBeforeRead();
    PM->vtvHistoryBeforeRead();
    EXPECT_EQ(PM->vtvTimes->MasterParent_Project_Nr(), P);
    EXPECT_EQ(PM->vtvTodos->MasterProject_Nr(), P);
    EXPECT_EQ(PM->vtvHistory->MasterProject_Nr(), P);
    // The ampersand in "Pane & Co" has to arrive doubled, the usual way to write a literal one in
    // a caption where a single one marks a shortcut letter.
    EXPECT_TRUE(PM->paHistory->Caption().contains(QStringLiteral("Pane && Co")));
    // All employees' tasks for a user who may see them, with nobody filtered.
    PM->miPAB->setChecked(true);
    PM->vtvTodosBeforeRead();
    EXPECT_TRUE(PM->vtvTodos->FilterUser_Nr.isEmpty());
    EXPECT_TRUE(PM->paTodos->Caption().contains(QStringLiteral(" [Alle Mitarbeiter]")));
    // "Alle Projekte": no master.
    PM->chkbxAlleProjekteTimes->setChecked(true);
    PM->vtvTimesBeforeRead();
    // Both halves are checked: the project selected above is gone as master, and the tree is told
    // to show data without one.
    EXPECT_TRUE(PM->vtvTimes->MasterParent_Project_Nr().isEmpty());
    EXPECT_TRUE(PM->vtvTimes->DisplayDataWithoutMaster());
}

TEST_P(ProjectCommandsTest, MovingASubprojectRenumbersItsSiblingsAndTheQuickAccessKeyIsStored)
{
    StartAdmin();
    const QString M = MakeProject(QStringLiteral("Haupt"));
    QStringList Subs;
    for (int i = 1; i <= 3; ++i) {
        Subs << MakeProject(QStringLiteral("U%1").arg(i));
        // Gives the orders 5, 10 and 15. The gaps make a renumbering visible, which starting from
        // 1, 2, 3 would not.
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = ? where project_nr = ?"), {M, i * 5, Subs.back()});
    }
    PM->RefreshProjects(QString(), true, false, QString());
    // Reads the stored orders in the sequence the projects were made, not in sorted sequence: {1,
    // 3, 2} means U1 is first, U3 second and U2 third.
    const auto Orders = [&] {
        QList<int> L;
        for (const QString& S : Subs)
            L << Int(QStringLiteral("select subprojectorder from projects where project_nr = ?"), {S});
        return L;
    };
    // Refused under a status filter.
    PM->cbFilterStatus->setCurrentIndex(1);
    GlobalProjectList->SelectedProject = GlobalProjectList->FindByNr(Subs[2]);
    PM->miProjektNachOben->trigger();
    EXPECT_TRUE(Find(QStringLiteral("Reihenfolge ändern")));
    EXPECT_EQ(Orders(), (QList<int>{5, 10, 15}));
    PM->cbFilterStatus->setCurrentIndex(0);
    // Looked up again, so the test does not depend on whether changing the filter reloaded the
    // list.
    GlobalProjectList->SelectedProject = GlobalProjectList->FindByNr(Subs[2]);
    PM->miProjektNachOben->trigger();
    // U3 moves above U2, giving U1, U3, U2, and the siblings are numbered afresh from 1. A mere
    // exchange of values would have left 5, 15, 10.
    EXPECT_EQ(Orders(), (QList<int>{1, 3, 2}));
    // The first one up does nothing.
    GlobalProjectList->SelectedProject = GlobalProjectList->FindByNr(Subs[0]);
    PM->miProjektNachOben->trigger();
    EXPECT_EQ(Orders(), (QList<int>{1, 3, 2}));
    Focus(Subs[0]);
    PM->Action(QStringLiteral("miWindowsKein"))->trigger();
    // "No key" is stored as -1 in the user's own row for the project, while miWindows0 below
    // stores 1, so the number in the action's name is not the stored value.
    EXPECT_EQ(Int(QStringLiteral("select shortcut from userprojects where project_nr = ? and user_nr = ?"), {Subs[0], User}), -1);
    PM->Action(QStringLiteral("miWindows0"))->trigger();
    EXPECT_EQ(Int(QStringLiteral("select shortcut from userprojects where project_nr = ? and user_nr = ?"), {Subs[0], User}), 1);
}

// TEST_P bodies do not run by themselves; this creates them for the databases.
KL_INSTANTIATE_DB_TESTS(ProjectCommandsTest);
