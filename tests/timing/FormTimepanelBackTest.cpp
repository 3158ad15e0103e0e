// The time bar's buttons for the recently used projects and the projects
// with quick access, and the hot keys that open the project manager's menus
// below the bar.
#include "StartupFixture.h"

#include "projects/projectmanager.h"
#include "timing/FormTimepanel.h"
#include "timing/KLHotkeys.h"

#include "controls/dzImageButton.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLCommandVerbs.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLTimestampDialogs.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the started program with its time bar open. Each test begins with two projects of known
// history, Alpha started last and Beta before it, and no project active.
class TimepanelBackTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    TfrmProjectmanager* PM = nullptr;
    QString A, B;

    void SetUp() override
    {
        StartupTest::SetUp();
        // An assertion that fails in the base set-up leaves only that function, so the state is
        // asked here before anything touches the database.
        if (IsSkipped() || HasFatalFailure())
            return;
        MakeUser({}, true, true);
        A = MakeProject(QStringLiteral("Alpha"));
        B = MakeProject(QStringLiteral("Beta"));
        // Alpha was started last, Beta before; Beta has the key Windows+1.
        Exec(QStringLiteral("update userprojects set laststarted = ") + SQLDateTime(Now() - 1) + QStringLiteral(" where project_nr = ?"), {A});
        // Only Beta gets a shortcut, so it alone can appear in the quick access menu, while both
        // projects have a start date for the menu of recent ones.
        Exec(QStringLiteral("update userprojects set laststarted = ") + SQLDateTime(Now() - 2) + QStringLiteral(", shortcut = 2 where project_nr = ?"), {B});
        // The rows above are written before the start, so the program finds them when it comes up.
        ASSERT_TRUE(Start());
        PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
        ASSERT_TRUE(PM);
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->show();
        Bar->RenderTimepanelData();
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        // The table is shared between tests. It is emptied so that entries installed for this
        // test's main window do not outlive that window.
        HotkeyActions = {};
        StartupTest::TearDown();
    }
    // Leaves out separators but keeps hidden and disabled entries. The texts come with their "&"
    // marks, and the menu's heading counts as an entry.
    static QStringList Items(QMenu* M)
    {
        QStringList L;
        for (QAction* Act : M->actions())
            if (!Act->isSeparator())
                L << Act->text();
        return L;
    }
    // QRect's bottom is the last row inside the rectangle, hence the one pixel more: a bar at y
    // 100 with height 20 has its bottom at 119, and the menu belongs at 120.
    QPoint BelowBar() const { return Bar->geometry().bottomLeft() + QPoint(0, 1); }
};

} // namespace

TEST_P(TimepanelBackTest, TheTwoButtonsOpenTheirProjectMenusBelowTheBar)
{
    // isVisibleTo asks whether the panel would show with the bar, so the answer does not depend on
    // the bar itself being on the screen.
    ASSERT_TRUE(Bar->paButtons1->isVisibleTo(Bar));
    EXPECT_EQ(Bar->btnBack->toolTip(), QStringLiteral("Zurück zum letzten Projekt (Win+Backspace)"));
    EXPECT_EQ(Bar->btnHotkeyProjects->toolTip(), QStringLiteral("Schnellzugriffsprojekte"));
    // In this order, each right of the one before; no favourites yet.
    EXPECT_EQ(Bar->btnBack->x(), 4);
    EXPECT_EQ(Bar->btnHotkeyProjects->x(), 4 + Bar->btnBack->width());
    EXPECT_FALSE(Bar->btnFavoriten->isVisibleTo(Bar));

    Bar->btnBack->Click();
    ASSERT_TRUE(PM->pmProjektFavoriten->isVisible());
    EXPECT_EQ(PM->pmProjektFavoriten->pos(), BelowBar());
    EXPECT_EQ(Items(PM->pmProjektFavoriten),
              (QStringList{QStringLiteral("Zuletzt verwendete Projekte"), QStringLiteral("&1. Alpha"), QStringLiteral("&2. Beta")}));
    // Picking one starts it.
    PM->pmProjektFavoriten->actions().last()->trigger();
    // Triggering an action from code does not close its menu as a mouse click would, so it is
    // closed by hand.
    PM->pmProjektFavoriten->close();
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, B);

    Bar->btnHotkeyProjects->Click();
    ASSERT_TRUE(PM->pmHotkeyProjekte->isVisible());
    EXPECT_EQ(PM->pmHotkeyProjekte->pos(), BelowBar());
    EXPECT_EQ(Items(PM->pmHotkeyProjekte), (QStringList{QStringLiteral("Projekte mit Schnellzugriff"), QStringLiteral("&1. Beta")}));
    PM->pmHotkeyProjekte->close();

    // Their bits hide them, and the panel with them while there are no favourites.
    Configuration->TimepanelButtons &= ~(1 << 4);
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->btnBack->isVisibleTo(Bar));
    // The next button moves up to the left margin of 4, so a hidden button leaves no gap.
    EXPECT_EQ(Bar->btnHotkeyProjects->x(), 4);
    EXPECT_TRUE(Bar->paButtons1->isVisibleTo(Bar));
    Configuration->TimepanelButtons &= ~(1 << 5);
    // Changed bits take effect with the next rendering, so each change is followed by one.
    Bar->RenderTimepanelData();
    EXPECT_FALSE(Bar->paButtons1->isVisibleTo(Bar));
    Configuration->TimepanelButtons |= (1 << 4) | (1 << 5);
}

// The hot keys are pressed by number, and the number is the place in the registration. A key
// registered ahead of these shifts all four numbers.
TEST_P(TimepanelBackTest, HotKeysOpenTheProjectManagerMenusAtTheBarElseAtTheMouse)
{
    InstallHotkeys(*Main);
    Configuration->UseHotkeys = true;
    // By their place in the registration: hk_dropdown, hk_windowsx, hk_backspace, hk_numplus.
    struct Case { int Id; QMenu* Menu; };
    const Case Cases[] = {{12, PM->pmHotkeyProjekte}, {13, PM->pmQuickmenu}, {14, PM->pmProjektFavoriten}, {15, PM->pmQuickmenu}};
    for (const Case& C : Cases) {
        HotkeyPressed(C.Id);
        ASSERT_TRUE(C.Menu->isVisible()) << C.Id;
        EXPECT_EQ(C.Menu->pos(), BelowBar()) << C.Id;
        // 13 and 15 share one menu. Left open, it would let the check for 15 pass without the key
        // doing anything.
        C.Menu->close();
    }
    // Without the bar the action menu opens at the mouse.
    Bar->hide();
    QCursor::setPos(300, 200);
    HotkeyPressed(13);
    ASSERT_TRUE(PM->pmQuickmenu->isVisible());
    // Compared with the position the system reports rather than with 300, 200, because a platform
    // need not move the pointer exactly as asked.
    EXPECT_EQ(PM->pmQuickmenu->pos(), QCursor::pos());
    PM->pmQuickmenu->close();
    // Hot keys off: nothing opens.
    Configuration->UseHotkeys = false;
    // The same number opened this menu in the loop above, so only the switch can keep it shut now.
    HotkeyPressed(14);
    EXPECT_FALSE(PM->pmProjektFavoriten->isVisible());
}


TEST_P(TimepanelBackTest, F4EditsTheOpenStampAndF10IsTheRunningProjectsLateEntry)
{
    InstallHotkeys(*Main);
    QStringList Edited;
    QList<TNachtragRequest> LateEntries;
    // The replacements below write into this test's locals, so both hooks have to be put back
    // before the body ends.
    const auto SavedEdit = ShowEditTimeHook;
    const auto SavedLate = ShowNachtragHook;
    ShowEditTimeHook = [&](const TEditTimeRequest& R) {
        Edited << R.Times_Nr;
        return false;
    };
    ShowNachtragHook = [&](const TNachtragRequest& R) {
        LateEntries << R;
        return false;
    };
    // Nothing runs: no stamp to edit; the late entry without a project.
    HotkeyActions.Named[QStringLiteral("hk_edit_timestamp")]();
    EXPECT_TRUE(Edited.isEmpty());
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(B));
    // The running stamp is the one without an end time. Activating Beta has just created it.
    const QString Open = Value(QStringLiteral("select times_nr from times where project_nr = ? and tilltime is null"), {B}).toString();
    ASSERT_FALSE(Open.isEmpty());
    HotkeyActions.Named[QStringLiteral("hk_edit_timestamp")]();
    EXPECT_EQ(Edited, QStringList{Open});
    HotkeyActions.Named[QStringLiteral("hk_nachtrag")]();
    ASSERT_EQ(LateEntries.size(), 1);
    EXPECT_EQ(LateEntries[0].Project_nr, B);
    EXPECT_EQ(LateEntries[0].User_nr, User);
    ShowEditTimeHook = SavedEdit;
    ShowNachtragHook = SavedLate;
}

TEST_P(TimepanelBackTest, TheTimeBarIsSwitchedOffAndOnByTheActionTheTrayAndF8)
{
    InstallHotkeys(*Main);
    ASSERT_TRUE(Bar->isVisible());
    // Brings the check marks in line with the bar before the first of them is read.
    PM->DisplayStatus();
    EXPECT_TRUE(PM->acAktionZeitanzeige->isChecked());
    PM->acAktionZeitanzeige->trigger();
    EXPECT_FALSE(Bar->isVisible());
    EXPECT_FALSE(Configuration->SmallWIndow);
    EXPECT_FALSE(PM->miZeitanzeige->isChecked());
    // Each of the three ways must start from the state the one before left: the action switches
    // off, the hot key on, the tray item off again.
    HotkeyActions.Named[QStringLiteral("hk_zeitleiste")]();
    EXPECT_TRUE(Bar->isVisible());
    EXPECT_TRUE(Configuration->SmallWIndow);
    PM->miZeitanzeige->trigger();
    EXPECT_FALSE(Bar->isVisible());
    EXPECT_FALSE(PM->acAktionZeitanzeige->isChecked());
}

TEST_P(TimepanelBackTest, F12AndTheVerbOpenANewHistoryEntryOfTheRunningProject)
{
    InstallHotkeys(*Main);
    QStringList Opened;
    const auto Saved = ShowHistoryEditHook;
    const bool SavedModule = SysConfiguration.ModuleActiveHistory;
    ShowHistoryEditHook = [&](const THistoryEditRequest& R) {
        // An empty history number means a new entry. The prefix records that together with the
        // project, so one comparison covers both.
        Opened << (R.History_Nr.isEmpty() ? QStringLiteral("neu:") : QStringLiteral("alt:")) + R.Project_Nr;
        return false;
    };
    SysConfiguration.ModuleActiveHistory = true;
    HotkeyActions.Named[QStringLiteral("hk_history")]();  // nothing runs: nothing opens
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    HotkeyActions.Named[QStringLiteral("hk_history")]();
    KommandozeileAuswerten(QStringLiteral("kelvo -history_new"));
    // Two entries from three calls: the first press found no running project, the second press and
    // the command line verb gave one each.
    EXPECT_EQ(Opened, (QStringList{QStringLiteral("neu:") + A, QStringLiteral("neu:") + A}));
    // Not in a pause, not without the module.
    GlobalProjectList->Pause(false);
    HotkeyActions.Named[QStringLiteral("hk_history")]();
    // The project runs again, so that the missing module is the only thing left to stop the last
    // press.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    SysConfiguration.ModuleActiveHistory = false;
    HotkeyActions.Named[QStringLiteral("hk_history")]();
    EXPECT_EQ(Opened.size(), 2);
    SysConfiguration.ModuleActiveHistory = SavedModule;
    ShowHistoryEditHook = Saved;
}

// Bodies written with TEST_P run only once the suite is instantiated with its parameters.
KL_INSTANTIATE_DB_TESTS(TimepanelBackTest);
