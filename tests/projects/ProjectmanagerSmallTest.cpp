// The small project manager: tray menu, recording commands, new project,
// log out; the project creation routines and the password change.
#include "timing/StartupFixture.h"

#include "projects/FormNewproject.h"
#include "timing/FormChangePassword.h"
#include "timing/FormFavorites.h"
#include "timing/FormTimepanel.h"
#include "timing/KLHotkeys.h"
#include "core/KLFuncsProduct.h"
#include "core/KLSysConfiguration.h"
#include "projects/KLProjectsHooks.h"

#include "base/dzCrypt.h"
#include "base/dzDateTime.h"
#include "base/dzFuncs.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <optional>

using namespace kl;
using namespace kl::test;

namespace {

// Calls Then when Watched gets an event of that type.
class TEventSpy : public QObject {
public:
    // Watching starts at once. The spy has no parent, so it lives as long as the variable that
    // holds it, and Qt drops the filter when it is destroyed.
    TEventSpy(QObject* Watched, QEvent::Type Type, std::function<void()> Then) : FType(Type), FThen(std::move(Then))
    {
        Watched->installEventFilter(this);
    }
    // A filter runs before the watched object handles the event, so Then still sees the state from
    // before it. Returning false lets the event go on to its target; true would swallow it.
    bool eventFilter(QObject*, QEvent* E) override
    {
        if (E->type() == FType)
            FThen();
        return false;
    }

private:
    QEvent::Type FType;
    std::function<void()> FThen;
};

// Fixture for the cases that need the main window with its project manager. The helpers read menus
// by their captions and time stamps straight from the database, so a case can compare what the
// user sees with what was stored.
class ProjectmanagerTest : public StartupTest {
public:
    // Borrowed from Main, which has the window among its children; it dangles once Main is reset.
    // Cases that do not call StartLoggedIn() fetch it themselves after Start().
    TfrmProjectmanager* PM = nullptr;

    // The user has to exist before Start(). A failed ASSERT in here leaves only this helper, not
    // the calling test, so PM can still be null afterwards.
    void StartLoggedIn()
    {
        MakeUser({}, true, true);
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
    }
    // Separators are left out, so an expected list holds just the entries with a caption, in menu
    // order.
    QStringList Captions(QMenu* M)
    {
        QStringList L;
        for (QAction* A : M->actions())
            if (!A->isSeparator())
                L << A->text();
        return L;
    }
    // Compares the raw caption, including "&" and any number in front, and returns the first match
    // or null. The pointer is good only until the menu is rebuilt.
    QAction* Item(QMenu* M, const QString& Caption)
    {
        for (QAction* A : M->actions())
            if (A->text() == Caption)
                return A;
        return nullptr;
    }
    // A running recording is a row without tilltime. At most one should be open for the user, so
    // the cases expect 1 while a project runs and 0 after a pause or stop.
    int OpenStamps() { return Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null and storniert is null"), {User}); }
};

} // namespace

// Builds the tray menu twice around a start and a stop of the same project, so that both the check
// mark and the removal of the old items are seen. The actions are passed to ProjektClick directly.
TEST_P(ProjectmanagerTest, TheTrayMenuListsTheQuickMenuProjectsAndStartsAndStopsThem)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha & Co"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    Exec(QStringLiteral("update projects set projectnumber = 'B-7' where project_nr = ?"), {B});
    const QString Hidden = MakeProject(QStringLiteral("Nicht im Menü"));
    // The flag is cleared on the project and on the user's assignment, so neither of them can
    // bring the project into the menu.
    Exec(QStringLiteral("update projects set menuitem = 0 where project_nr = ?"), {Hidden});
    Exec(QStringLiteral("update userprojects set menuitem = 0 where project_nr = ?"), {Hidden});
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);

    ASSERT_TRUE(PM->pmTraybarPopup(PM->pmTraybar));
    EXPECT_TRUE(PM->N10->isVisible());
    EXPECT_TRUE(PM->miProjects->isEnabled());
    // Qt reads a single "&" in a caption as the mnemonic marker, so the name's "&" has to be
    // doubled. Beta carries its project number in brackets, Alpha has none, and "Nicht im Menü" is
    // missing.
    EXPECT_EQ(Captions(PM->miProjects), (QStringList{QStringLiteral("Alpha && Co"), QStringLiteral("[B-7] Beta")}));

    PM->ProjektClick(Item(PM->miProjects, QStringLiteral("[B-7] Beta")));
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, B);
    EXPECT_EQ(OpenStamps(), 1);
    EXPECT_TRUE(PM->miDeaktivieren2->isEnabled());

    // Rebuilt: the running project's item is checked; clicking it stops.
    Clock += 30.0 / 1440;
    ASSERT_TRUE(PM->pmTraybarPopup(PM->pmTraybar));
    QAction* Running = Item(PM->miProjects, QStringLiteral("[B-7] Beta"));
    ASSERT_TRUE(Running);
    EXPECT_TRUE(Running->isChecked());
    EXPECT_EQ(Captions(PM->miProjects).size(), 2);  // the earlier items are gone
    PM->ProjektClick(Running);
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(OpenStamps(), 0);
    // The clock counts in days: 30.0 / 1440 is 30 of a day's 1440 minutes, which is what the
    // closed stamp has to hold.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where project_nr = ?"), {B}), 30);

    // Recent projects: the last started one, numbered.
    PM->pmProjektFavoritenPopup();
    // The heading is a normal entry here and not a separator, otherwise Captions() would have
    // skipped it. The submenu checked next has the same project without the heading.
    EXPECT_EQ(Captions(PM->pmProjektFavoriten), (QStringList{QStringLiteral("Zuletzt verwendete Projekte"), QStringLiteral("&1. [B-7] Beta")}));
    EXPECT_EQ(Captions(PM->miProjektLastUsed), QStringList{QStringLiteral("&1. [B-7] Beta")});

    // Nobody logged in: the menu does not open.
    GlobalProjectList->SetUsername(QString());
    EXPECT_FALSE(PM->pmTraybarPopup(PM->pmTraybar));
    (void)A;
}

// Runs the favourites bar through its action, its tray twin and its own closing, then starts
// projects from both favourites menus. The three ways of showing the bar have to keep one common
// state: visibility, check marks and the setting.
TEST_P(ProjectmanagerTest, FavouritesAreShownByTheActionAndStartFromTheMenus)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    Main->CreateFavorites();
    TfrmFavorites* F = Main->frmFavorites;
    ASSERT_TRUE(F);
    // The order in this list gives the numbers in the menus: B comes first, so Beta is "&1." and
    // Alpha "&2.", although the names sort the other way round.
    Configuration->QuickAccessProjects = B + QLatin1Char(';') + A;
    PM->DisplayStatus();  // the bar's commands are there once the bar is

    // "Favoriten" shows the bar and keeps it in the settings; closing the
    // bar clears the check, and the action brings it back.
    PM->acShowQuickAccess->setChecked(false);
    // trigger() flips a checkable action, so it has to start unchecked for this call to show the
    // bar.
    PM->acShowQuickAccess->trigger();
    EXPECT_TRUE(F->isVisible());
    EXPECT_TRUE(Configuration->ShowQuickAccess);
    F->hide();
    EXPECT_FALSE(PM->acShowQuickAccess->isChecked());
    EXPECT_FALSE(Configuration->ShowQuickAccess);
    PM->miShowQuickAccess2->trigger();  // the tray's twin
    EXPECT_TRUE(F->isVisible());
    EXPECT_TRUE(PM->acShowQuickAccess->isChecked());
    EXPECT_TRUE(PM->miShowQuickAccess2->isChecked());

    // The tray's favourites menu and the bar's own menu start their project.
    ASSERT_TRUE(PM->pmTraybarPopup(PM->pmTraybar));
    EXPECT_TRUE(PM->miProjektfavoriten->menuAction()->isVisible());
    EXPECT_EQ(Captions(PM->miProjektfavoriten), (QStringList{QStringLiteral("&1. Beta"), QStringLiteral("&2. Alpha")}));
    QAction* Second = Item(PM->miProjektfavoriten, QStringLiteral("&2. Alpha"));
    // trigger() does nothing on a disabled action, so the enabled state is checked first;
    // otherwise a failure would only show up later as a missing active project.
    ASSERT_TRUE(Second && Second->isEnabled());
    Second->trigger();
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    ASSERT_TRUE(F->pmFavoritesPopup());
    QAction* First = Item(F->pmFavorites, QStringLiteral("&1. Beta"));
    ASSERT_TRUE(First && First->isEnabled());
    First->trigger();
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, B);
    // Alpha was still running when Beta was started. One open stamp means that the switch closed
    // Alpha's.
    EXPECT_EQ(OpenStamps(), 1);

    Configuration->QuickAccessProjects.clear();
    ASSERT_TRUE(PM->pmTraybarPopup(PM->pmTraybar));
    EXPECT_FALSE(PM->miProjektfavoriten->menuAction()->isVisible());
}

// Takes one day through two projects, a pause, an automatic pause, a stop, the way back and the
// end of the day. The clock moves only while a project is meant to be running, so the sum at the
// end shows whether each stretch was booked once.
TEST_P(ProjectmanagerTest, PauseStopBackAndEndOfDay)
{
    MakeUser();
    const QString A = MakeProject(QStringLiteral("A"));
    const QString B = MakeProject(QStringLiteral("B"));
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    TProjectList* PL = GlobalProjectList;
    // A runs for 10 minutes, then B for 5. The switch to B closes A's stamp.
    PL->SetActiveProject(PL->FindByNr(A));
    Clock += 10.0 / 1440;
    PL->SetActiveProject(PL->FindByNr(B));
    Clock += 5.0 / 1440;

    PM->acAktionPause->trigger();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_TRUE(PM->miPause->isChecked());
    EXPECT_EQ(OpenStamps(), 0);
    // The same action ends the pause and takes up the project that was running before it. No time
    // has passed in between, so this adds no minutes.
    PM->acAktionPause->trigger();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    ASSERT_TRUE(PL->ActiveProject());
    EXPECT_EQ(PL->ActiveProject()->Project_Nr, B);
    EXPECT_FALSE(PM->miPause->isChecked());

    std::vector<QString> Alerts;
    ShowDesktopAlertHook = [&](const TDesktopAlertRequest& R) { Alerts.push_back(R.Text); };
    PM->acAktionPauseIdle->trigger();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPauseIdle);
    ASSERT_FALSE(Alerts.empty());
    EXPECT_EQ(Alerts.front(), QStringLiteral("Automatische Pause \"B\""));
    // Stopping during an automatic pause has to drop the held project as well. If it stayed on
    // hold, B could come back although the user had stopped it.
    PM->acProjektDeaktivieren->trigger();
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmProject);
    EXPECT_FALSE(PL->ActiveProject());
    EXPECT_FALSE(PL->ActiveProjectOnHold());

    // The last project is still known after the stop, so this starts a recording again, the one
    // that gets the 20 minutes below.
    PM->acBackToLastProject->trigger();
    ASSERT_TRUE(PL->ActiveProject());
    Clock += 20.0 / 1440;
    // Forgets the earlier messages, so that Find() can only meet the one shown at the end of the
    // day.
    Shown.clear();
    PM->acAktionGeht->trigger();
    EXPECT_FALSE(PL->ActiveProject());
    EXPECT_EQ(OpenStamps(), 0);
    const TShown* Hint = Find(QStringLiteral("Programmhinweis"));
    ASSERT_TRUE(Hint);
    EXPECT_EQ(Hint->DontShowKey, QStringLiteral("{1EE6DC58-03D1-4800-A5C3-42915433AF2C}"));
    EXPECT_FALSE(PM->isVisible());
    // coalesce gives 0 instead of null when there are no rows. The expected total is 35 minutes:
    // 10 for A, 5 for B and 20 after the return.
    EXPECT_EQ(Int(QStringLiteral("select coalesce(sum(minutesneeded),0) from times where user_nr = ?"), {User}), 10 + 5 + 20);
}

// A start shows the time bar before it builds the project manager, which is
// then built and set up right behind it; meanwhile the bar's buttons follow
// the window's rules, so the bar looks as it does once the window is there.
// Without the start, the first user of the window builds it.
TEST_P(ProjectmanagerTest, TheStartShowsTheTimeBarBeforeItBuildsTheProjectManager)
{
    MakeUser({}, true, true);  // an administrator: every command shows
    MakeProject(QStringLiteral("Website"));
    // Both commands have something behind them, for this test only.
    const QScopedValueRollback Statistik(ShowStatistikHook, decltype(ShowStatistikHook)([](int, const QString&, const QString&) {}));
    const QScopedValueRollback ClientManager(MainWindowHooks.ShowClientManager,
                                             decltype(MainWindowHooks.ShowClientManager)([](QWidget*, const QString&) {}));
    // Built by hand instead of through Start(), so that the spy can be put on the time bar before
    // the startup timer's work shows it. The bar already exists once the constructor is through.
    Main = std::make_unique<TfrmMainKL>(QStringList{QStringLiteral("kelvo")});
    ASSERT_TRUE(frmTimePanel);

    // What is compared of the bar. The defaulted operator covers every field, so a field added
    // here is compared without further code.
    struct TBar {
        bool Statistics = false, StatisticsEnabled = false, Clients = false, ClientsEnabled = false, Back = false;
        int Width = 0;
        bool operator==(const TBar&) const = default;
    };
    const auto Bar = [] {
        // isVisibleTo() tells whether a button would show along with the bar, so the answer does
        // not depend on the bar itself being visible.
        return TBar{frmTimePanel->btnAuswertung->isVisibleTo(frmTimePanel), frmTimePanel->btnAuswertung->isEnabled(),
                    frmTimePanel->btnClientManager->isVisibleTo(frmTimePanel), frmTimePanel->btnClientManager->isEnabled(),
                    frmTimePanel->btnBack->isEnabled(), frmTimePanel->width()};
    };
    // Stays -1 if the bar is never shown, which fails the check for 0 below.
    int ManagersAtShow = -1;
    // Stays empty if the snapshot could not be taken before the window was built.
    std::optional<TBar> Shown_;
    TEventSpy Spy(frmTimePanel, QEvent::Show, [&] {
        // The filter runs before the bar handles its show event, so the managers can be counted
        // now, but the layout is not settled yet. The snapshot therefore waits for a timer of zero
        // length, which fires on the next pass through the event loop.
        ManagersAtShow = int(Main->findChildren<TfrmProjectmanager*>().size());
        // Once the show has laid the bar out, still before the window is built.
        QTimer::singleShot(0, frmTimePanel, [&] {
            // If the window is already there, a snapshot would only compare the finished bar with
            // itself. It is left out, and the ASSERT on Shown_ fails instead.
            if (Main->findChildren<TfrmProjectmanager*>().isEmpty())
                Shown_ = Bar();
        });
    });
    // Called directly in place of the timer. The test runs no event loop of its own before it
    // checks Shown_, so the snapshot has to be taken within this call.
    Main->StartupTimerTimer();

    EXPECT_EQ(ManagersAtShow, 0);
    ASSERT_TRUE(Shown_);
    const auto Built = Main->findChildren<TfrmProjectmanager*>();
    ASSERT_EQ(Built.size(), 1);
    // The getter has to return the window built by the start and not create a second one.
    EXPECT_EQ(Main->Projectmanager(), Built.front());
    EXPECT_TRUE(Built.front()->acAktionStatistik->isVisible());
    EXPECT_TRUE(Shown_->Statistics);
    EXPECT_TRUE(Shown_->StatisticsEnabled);
    EXPECT_TRUE(Shown_->Back);
    // The early snapshot against the bar as it is now, with the window built. Any difference, even
    // in width, would be a visible jump during the start.
    EXPECT_EQ(*Shown_, Bar());

    // Without the start, the log-in needs no window, and the first user
    // builds the one there is.
    Main.reset();
    Main = std::make_unique<TfrmMainKL>(QStringList{QStringLiteral("kelvo")});
    // Logs in without the startup timer's work. The project manager is first asked for two lines
    // further down, and exactly one may exist after that.
    ASSERT_TRUE(Main->Initialisieren());
    EXPECT_EQ(GlobalProjectList->User_Nr(), User);
    ASSERT_TRUE(Main->Projectmanager());
    EXPECT_EQ(Main->findChildren<TfrmProjectmanager*>().size(), 1);
}

// Starts with no project at all, so the startup work asks whether to create one. The form is
// filled in by FormAnswer, and the case then follows the new project into its row, the user's
// assignment and the loaded list.
TEST_P(ProjectmanagerTest, TheFirstProjectIsCreatedFromTheQuestionAndAssignedToItsCreator)
{
    StartLoggedIn();
    // Takes the place of the user at a modal form. Only the new project form is filled in; others
    // are rejected. OK is clicked rather than the result being set, so the form's own checks and
    // its saving run.
    FormAnswer = [](QDialog& F) {
        auto* D = dynamic_cast<TfrmNewProject*>(&F);
        if (!D)
            return int(QDialog::Rejected);
        D->edProjectname->setText(QStringLiteral("Erstes Projekt"));
        D->edProjectnumber->setText(QStringLiteral("P-1"));
        D->edPreisProEinheit->setValue(50);
        D->btnOk->click();
        return D->ModalResult();
    };
    Main->StartupTimerTimer();
    const TShown* Ask = Find(QStringLiteral("Projekt anlegen"));
    ASSERT_TRUE(Ask);
    EXPECT_EQ(Ask->DontShowKey, QStringLiteral("{A7325B71-F6D1-4D17-9BFC-3B1D4991D38B}"));
    EXPECT_TRUE(PM->isVisible());
    auto D = OpenSQL(QStringLiteral("select project_nr, parent_project_nr, projectname, projectnumber, submenu, client_nr, projecttype_nr, state, menuitem from projects where storniert is null"),
                     false, Conn.get());
    ASSERT_FALSE(D->Eof());
    const QString Nr = D->FieldByName(QStringLiteral("project_nr"))->AsString();
    // A main project is recorded as its own parent.
    EXPECT_EQ(D->FieldByName(QStringLiteral("parent_project_nr"))->AsString(), Nr);
    EXPECT_EQ(D->FieldByName(QStringLiteral("projectname"))->AsString(), QStringLiteral("Erstes Projekt"));
    EXPECT_EQ(D->FieldByName(QStringLiteral("projectnumber"))->AsString(), QStringLiteral("P-1"));
    // A main project keeps its sub-projects in a menu of its own.
    EXPECT_EQ(D->FieldByName(QStringLiteral("submenu"))->AsInteger(), 1);
    // The form answer chose neither client nor project type, so this value and the type below are
    // what a project gets by default.
    EXPECT_EQ(D->FieldByName(QStringLiteral("client_nr"))->AsString(), NumberedGUID(1));
    EXPECT_EQ(D->FieldByName(QStringLiteral("projecttype_nr"))->AsString(), QString::fromLatin1(DefaultProjecttype_Nr));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where project_nr = ? and user_nr = ? and storniert is null"), {Nr, User}), 1);
    // The row alone is not enough: the project must also be in the list in memory, without a new
    // start.
    ASSERT_TRUE(GlobalProjectList->FindByNr(Nr));

    // With a project the question does not come again.
    Shown.clear();
    Main->StartupTimerTimer();
    EXPECT_FALSE(Find(QStringLiteral("Projekt anlegen")));
}

// A notebook that never synchronised and has no projects is offered its
// first synchronisation; once it ran, a new project.
TEST_P(ProjectmanagerTest, ANotebookWithoutProjectsIsOfferedItsFirstSynchronisation)
{
    // Given no new value, the rollback only remembers the flag and restores it at the end. The
    // case never sets the flag itself; Start() is expected to do so.
    const QScopedValueRollback<bool> SyncClient(IsSyncClientDatabase);
    MakeUser({}, true, true);
    const QString Account = NewGUIDString();
    // The database gets a key, and the account below takes the same key as its clientdatabase_nr.
    // LastSyncDate stays null, so the account counts as never synchronised.
    Exec(QStringLiteral("update system set database_nr = ?"), {NewGUIDString()});
    Exec(QStringLiteral("insert into syncclients (syncclient_nr, user_nr, IsActive, clientdatabase_nr) select ?, ?, 1, database_nr from system"),
         {Account, User});
    QStringList Runs;
    // Records the account instead of synchronising. Declared after Runs, it is destroyed before
    // it, so the hook never holds a reference to a list that is gone.
    const QScopedValueRollback<std::function<TSyncRunResult(QWidget*, const QString&)>> Hook(
        RunSyncHook, [&Runs](QWidget*, const QString& Nr) {
            Runs << Nr;
            return TSyncRunResult{};
        });
    ASSERT_TRUE(Start());
    ASSERT_TRUE(IsSyncClientDatabase);
    Main->StartupTimerTimer();
    const TShown* Ask = Find(QStringLiteral("Synchronisation"));
    ASSERT_TRUE(Ask);
    EXPECT_EQ(Ask->DontShowKey, QStringLiteral("{A7A9A8E6-6294-4733-B121-C3BEEA1CC5CB}"));
    // One run, for exactly the account inserted above. The project question must not follow, since
    // the synchronisation may still bring projects.
    EXPECT_EQ(Runs, QStringList{Account});
    EXPECT_FALSE(Find(QStringLiteral("Projekt anlegen")));

    // Synchronised once: the new project is offered.
    Exec(QStringLiteral("update syncclients set LastSyncDate = ") + SQLDateTime(LocalToUTC(kl::Now() - 1)));
    Shown.clear();
    Runs.clear();
    // Turns down the form that follows the question, so no project is created.
    FormAnswer = [](QDialog&) { return int(QDialog::Rejected); };
    Main->StartupTimerTimer();
    EXPECT_FALSE(Find(QStringLiteral("Synchronisation")));
    EXPECT_TRUE(Find(QStringLiteral("Projekt anlegen")));
    EXPECT_TRUE(Runs.isEmpty());
}

// Follows the parent and sub-menu rules of InsertProject, then assigns, withdraws and assigns
// again a second user. The rows are counted with and without the storniert filter to tell a
// restored assignment from a newly written one.
TEST_P(ProjectmanagerTest, AssigningRestoresKeepsTheParentAndRefusesTheSystemUser)
{
    StartLoggedIn();
    // The underscore keeps the name apart from the fixture's member Main.
    const QString Main_ = NewGUIDString();
    const QString Sub = NewGUIDString();
    ASSERT_TRUE(InsertProject({}, User, Main_, QStringLiteral("Haupt"), {}, 0, 0, {}, {}, 0, 0, 60, Currency(), false, true,
                              false, hmNone, {}, hmNone, {}, TProgressMode::pmNone, klamInternalAndExternal, Currency(), {},
                              gpmProject, rmmOff, 0));
    // Here the parent is given, and it has to be stored as it is.
    ASSERT_TRUE(InsertProject({}, User, Sub, QStringLiteral("Unter"), {}, 0, 1, {}, Main_, 0, 0, 60, Currency(), false, true,
                              false, hmNone, {}, hmNone, {}, TProgressMode::pmNone, klamInternalAndExternal, Currency(), {},
                              gpmProject, rmmOff, 0));
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {Sub}).toString(), Main_);
    // An empty parent: its own parent, without a sub-menu.
    EXPECT_EQ(Value(QStringLiteral("select parent_project_nr from projects where project_nr = ?"), {Main_}).toString(), Main_);
    EXPECT_EQ(Int(QStringLiteral("select submenu from projects where project_nr = ?"), {Main_}), 0);
    // Its own key as parent: a main project with a sub-menu.
    const QString Own = NewGUIDString();
    ASSERT_TRUE(InsertProject({}, User, Own, QStringLiteral("Eigen"), {}, 0, 0, {}, Own, 0, 0, 60, Currency(), false, true,
                              false, hmNone, {}, hmNone, {}, TProgressMode::pmNone, klamInternalAndExternal, Currency(), {},
                              gpmProject, rmmOff, 0));
    EXPECT_EQ(Int(QStringLiteral("select submenu from projects where project_nr = ?"), {Own}), 1);

    const QString Other = NewGUIDString();
    Exec(QStringLiteral("insert into users (user_nr, shortcut, active) values (?, 'OTTO', 1)"), {Other});
    ASSERT_TRUE(AssignUserToProject(Other, Sub, Main_, true, true));
    // Two rows from one call: the sub-project and the parent passed along with it.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and storniert is null"), {Other}), 2);
    // The message is written for the sub-project that was assigned.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from messaging where user_nr = ? and command = 13 and notificationobject_nr = ?"), {Other, Sub}), 1);
    // Marks the row. If the 42 is still there after the assignment was withdrawn and restored, the
    // same row was used again.
    Exec(QStringLiteral("update userprojects set minutesneeded = 42 where user_nr = ? and project_nr = ?"), {Other, Sub});
    // With false as the fourth argument the assignment is withdrawn, here again for the
    // sub-project and its parent.
    ASSERT_TRUE(AssignUserToProject(Other, Sub, Main_, false, false));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and storniert is null"), {Other}), 0);
    ASSERT_TRUE(AssignUserToProject(Other, Sub, QString(), true, false));
    // Counted without the storniert filter: a second insert would give 2. One row means that the
    // withdrawn one was brought back.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where user_nr = ? and project_nr = ?"), {Other, Sub}), 1);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from userprojects where user_nr = ? and project_nr = ? and storniert is null"), {Other, Sub}), 42);

    // Both calls have to be refused: the first for the system user, the second for an empty
    // project key. The count below shows that nothing was written for the system user either.
    EXPECT_FALSE(AssignUserToProject(QString::fromLatin1(SystemUser_Nr), Sub, QString(), true, false));
    EXPECT_FALSE(AssignUserToProject(Other, QString(), QString(), true, false));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from userprojects where user_nr = ?"), {QString::fromLatin1(SystemUser_Nr)}), 0);
}

// Provokes an error in the middle of creating a project. InsertProject also needs an assignment
// for the creator, so it has to report the failure and leave no row in projects.
TEST_P(ProjectmanagerTest, AFailedStatementLeavesNoProjectBehind)
{
    StartLoggedIn();
    // Only the assignments are gone; projects still exists, so its row could be written and can be
    // counted afterwards.
    Exec(QStringLiteral("drop table userprojects"));
    const QString Nr = NewGUIDString();
    EXPECT_FALSE(AssignUserToProject(User, Nr, QString(), true, false));
    EXPECT_FALSE(InsertProject({}, User, Nr, QStringLiteral("Halb"), {}, 0, 0, {}, {}, 0, 0, 60, Currency(), false, true,
                               false, hmNone, {}, hmNone, {}, TProgressMode::pmNone, klamInternalAndExternal, Currency(), {},
                               gpmProject, rmmOff, 0));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from projects where project_nr = ?"), {Nr}), 0);
}

// Logs out while a project is running and cancels the login that follows. The recording has to be
// closed and booked before the user is gone, and the program has to end.
TEST_P(ProjectmanagerTest, LoggingOutAsksForTheNextUser)
{
    MakeUser();
    Exec(QStringLiteral("update system set usepassword = 1"));
    Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {HashUserPassword(QStringLiteral("meins")), User});
    // Answers the login at the start. The form's own button is clicked, so the password is checked
    // against the stored hash.
    LoginAnswer = [this](TfrmLogin& F) {
        F.edBenutzer->setText(Login);
        F.edPasswort->setText(QStringLiteral("meins"));
        F.btnOk->click();
    };
    const QString A = MakeProject(QStringLiteral("A"));
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    Clock += 15.0 / 1440;
    // The login at the start was counted too, so the counter begins again here.
    LoginShown = 0;
    LoginAnswer = nullptr;  // the next login is cancelled
    PM->acLogout->trigger();
    EXPECT_EQ(LoginShown, 1);
    EXPECT_EQ(Terminated, 1);
    EXPECT_TRUE(GlobalProjectList->User_Nr().isEmpty());
    // OpenStamps() asks with the fixture's User, so it still finds this user's rows although the
    // list has none any more.
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where project_nr = ?"), {A}), 15);
}

// Logged out from the menu and in again with the forced password change:
// the new session shows the time bar, and its menu item is ticked.
TEST_P(ProjectmanagerTest, LoggingInAgainShowsTheTimeBar)
{
    MakeUser();
    Exec(QStringLiteral("update system set usepassword = 1"));
    Exec(QStringLiteral("update users set password = ? where user_nr = ?"), {HashUserPassword(QStringLiteral("meins")), User});
    LoginAnswer = [this](TfrmLogin& F) {
        F.edBenutzer->setText(Login);
        F.edPasswort->setText(QStringLiteral("meins"));
        F.btnOk->click();
    };
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    ASSERT_TRUE(frmTimePanel);
    // The bar is visible and its action ticked before the logout, so the checks at the end speak
    // about the new session.
    frmTimePanel->show();
    PM->DisplayStatus();
    ASSERT_TRUE(PM->acAktionZeitanzeige->isChecked());
    // Set only after the first login, so that just the login after the logout demands a new
    // password.
    Exec(QStringLiteral("update users set changepwonlogin = 1 where user_nr = ?"), {User});
    int Changed = 0;
    // LoginAnswer is still in place and answers the second login with the old password; the forced
    // change then comes as a form and is filled in here. Other forms are rejected.
    FormAnswer = [&](QDialog& D) {
        auto* F = dynamic_cast<TfrmChangePassword*>(&D);
        if (!F)
            return int(QDialog::Rejected);
        ++Changed;
        F->edPWOld->setText(QStringLiteral("meins"));
        F->edPW1->setText(QStringLiteral("neu-2026"));
        F->edPW2->setText(QStringLiteral("neu-2026"));
        F->btnOk->click();
        return F->result();
    };
    PM->acLogout->trigger();
    // Exactly one change form: none would mean that the flag was ignored, two that the first
    // answer was not accepted.
    EXPECT_EQ(Changed, 1);
    ASSERT_EQ(GlobalProjectList->User_Nr(), User);
    EXPECT_TRUE(frmTimePanel->isVisible()) << "the time bar stays hidden after the new login";
    EXPECT_TRUE(PM->acAktionZeitanzeige->isChecked());
    EXPECT_TRUE(PM->miZeitanzeige->isChecked());
}

// With the hot keys set up on Ctrl+Shift every item of the tray menu names
// that modifier, and none shows the caption's raw tab marker.
TEST_P(ProjectmanagerTest, TheTrayMenuNamesTheConfiguredHotkeyModifier)
{
    StartLoggedIn();
    Configuration->UseHotkeys = true;
    Configuration->HotKeyModifier = HotkeyModCtrl | HotkeyModShift;
    // The hot keys are only declared as set up, with a result of true for each name below, so the
    // captions do not depend on what the system would let the test register.
    HotkeysInitialised = true;
    for (const char* K : {"hk_pm", "hk_statistik", "hk_zeitleiste", "hk_todo", "hk_nachtrag", "hk_todo_dropdown", "hk_pause",
                          "hk_back", "hk_gohome", "hk_history", "hk_edit_timestamp", "hk_clientmanager", "hk_quickfilter"})
        HotkeyResults[QString::fromLatin1(K)] = true;
    PM->DisplayStatus();
    QStringList Wrong;
    int Named = 0;
    // A std::function, because the lambda calls itself by name to go down into the submenus.
    // Separators have an empty text and pass through without effect.
    const std::function<void(QMenu*)> Walk = [&](QMenu* M) {
        for (QAction* A : M->actions()) {
            if (A->text().contains(QStringLiteral("#9")) || A->text().contains(QStringLiteral("Win+")))
                Wrong << A->objectName() + QStringLiteral(": ") + A->text();
            // The bool counts as 0 or 1, so Named is the number of captions with the modifier.
            Named += A->text().contains(QStringLiteral("(Strg+Shift+"));
            if (A->menu())
                Walk(A->menu());
        }
    };
    Walk(PM->pmTraybar);
    EXPECT_TRUE(Wrong.isEmpty()) << Wrong.join(u'\n').toStdString();
    // Without this lower limit a menu that names no hot key at all would pass, because Wrong would
    // be empty as well.
    EXPECT_GE(Named, 8);
}

// The password change: its checks in their order, and the stored hash.
TEST_P(ProjectmanagerTest, ThePasswordChangeChecksInOrderAndStoresAHash)
{
    StartLoggedIn();
    // One attempt: the old password, the new one typed twice, and the single message it has to
    // bring.
    struct Case { const char* Old; QString New1; QString New2; const char* Message; };
    // One character over the limit. Max below is exactly at the limit and has to be accepted.
    const QString Long(MaxPasswordLength + 1, u'x');
    const QString Max(MaxPasswordLength, u'y');
    // U+1F511 is one character but two UTF-16 units in a QString. Keys(2) has a size() of 4 and
    // Keys(40) one of 80, so a check that counted units would let the first through and refuse the
    // second.
    auto Keys = [](int N) {
        const std::u32string Chars(size_t(N), U'\U0001F511');
        return QString::fromUcs4(Chars.data(), qsizetype(Chars.size()));
    };
    // Without a stored password the empty old password is right, so the first cases get as far as
    // the checks of the new one.
    Exec(QStringLiteral("update users set password = NULL where user_nr = ?"), {User});
    // The order matters, because each success changes the password for the next case: null, then
    // "abcd", then forty "y", then the same again, then Keys(40). Refused attempts must leave the
    // stored value alone, or the next old password would no longer fit.
    for (const Case& C : {Case{"", Long, Long, "Das Passwort darf maximal 40 Zeichen lang sein."},
                          Case{"", QStringLiteral("abc"), QStringLiteral("abc"), "Das Passwort muss mindestens 4 Zeichen lang sein"},
                          Case{"", Keys(41), Keys(41), "Das Passwort darf maximal 40 Zeichen lang sein."},
                          Case{"", Keys(2), Keys(2), "Das Passwort muss mindestens 4 Zeichen lang sein"},
                          Case{"", QStringLiteral("abcd"), QStringLiteral("abce"), "Bitte geben Sie für Passwort und Passwort Wiederholung jeweils das gleiche Passwort ein."},
                          Case{"", QStringLiteral("abcd"), QStringLiteral("abcd"), "Das Passwort wurde erfolgreich geändert"},
                          Case{"falsch", Max, Max, "Das Passwort ist ungültig."},
                          Case{"abcd", Max, Max, "Das Passwort wurde erfolgreich geändert"},
                          // The old-password edit takes a password of the longest kind.
                          Case{"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", Max, Max, "Das Passwort wurde erfolgreich geändert"},
                          // Forty characters outside the basic plane are forty characters.
                          Case{"yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", Keys(40), Keys(40), "Das Passwort wurde erfolgreich geändert"}}) {
        SCOPED_TRACE(C.Message);
        Shown.clear();
        // A new form for each case, so nothing typed earlier is left in the edits. It is never
        // shown; the handler is called directly.
        TfrmChangePassword F;
        F.auser_nr = User;
        F.edPWOld->setText(QString::fromUtf8(C.Old));
        F.edPW1->setText(C.New1);
        F.edPW2->setText(C.New2);
        F.btnOkClick();
        // Exactly one message: the checks stop at the first that fails. The ASSERT also guards the
        // access to Shown[0].
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Content, QString::fromUtf8(C.Message));
        EXPECT_EQ(Shown[0].Instruction, QStringLiteral("Rechtesystem"));
    }
    const QString Stored = Value(QStringLiteral("select password from users where user_nr = ?"), {User}).toString();
    EXPECT_TRUE(IsHashedUserPassword(Stored));
    // The last case stored Keys(40). Verifying it proves that the hash was made from the whole
    // password.
    EXPECT_TRUE(VerifyUserPassword(Keys(40), Stored));

    // An old-form value counts as the old password and is replaced by the hash.
    Exec(QStringLiteral("update users set password = ? where user_nr = ?"),
         {StringToHex(EncryptPassword(QStringLiteral("altform"), PasswordKey)), User});
    // The old form is encrypted and written as hex, not hashed. The change has to recognise it as
    // the current password and leave only a hash in the row.
    TfrmChangePassword F;
    F.auser_nr = User;
    F.edPWOld->setText(QStringLiteral("altform"));
    F.edPW1->setText(QStringLiteral("neu-2026"));
    F.edPW2->setText(QStringLiteral("neu-2026"));
    F.btnOkClick();
    const QString Now = Value(QStringLiteral("select password from users where user_nr = ?"), {User}).toString();
    EXPECT_TRUE(IsHashedUserPassword(Now));
    EXPECT_TRUE(VerifyUserPassword(QStringLiteral("neu-2026"), Now));
}

// Runs every case of the suite for each database parameter; without it the TEST_P bodies would not
// run.
KL_INSTANTIATE_DB_TESTS(ProjectmanagerTest);
