// The project manager window: layout on a small screen, the item-changed
// dispatch, the command states, the project tree and the synchronisation
// run, on the program's real start with the dialog layer answering.
#include "ProjectmanagerFixture.h"

#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"
#include "projects/projectmanager.h"

#include "timing/FormTimepanel.h"
#include "trees/dzKLPicker.h"

#include "core/KLDesktopAlert.h"
#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

using namespace kl;
using namespace kl::test;

// Both starts run on the same stored data: the first has no saved window position and works it out
// from the screen, the second must find what the close wrote. The faked work area stays in force
// for both.
TEST_P(PMTest, AFirstStartOnASmallWorkAreaIsCentredWithoutTheLogoAndASecondStartRestoresIt)
{
    MakeUser({}, true, true);
    // Set before the start so that the layout is worked out from 1024 x 600 and not from the
    // screen of the machine running the test.
    ProjectmanagerWorkAreaHook = [] { return QRect(0, 0, 1024, 600); };
    StartLoggedIn();
    // isVisibleTo asks whether the logo would show once the window does. Plain isVisible would be
    // false for a child of a window not yet on screen and would prove nothing.
    EXPECT_FALSE(PM->dzKLLogoHeader->isVisibleTo(PM));
    PM->show();
    // The size leaves 30 pixels of width and 100 of height free. Centred, that gives (1024 - 994)
    // / 2 = 15 and (600 - 500) / 2 = 50 for the position below.
    EXPECT_EQ(PM->size(), QSize(994, 500));
    EXPECT_EQ(PM->pos(), QPoint(15, 50));
    // Moved, resized and a column narrower: the close keeps it for the next start.
    PM->move(40, 30);
    // The new rectangle ends at 840 x 480, still inside the work area, so the second start has no
    // reason to move or shrink it.
    PM->resize(800, 450);
    PM->vtvProjects->Header()->SetColumnWidth(pcGesamtzeit, 123);
    PM->close();
    EXPECT_FALSE(PM->isVisible());
    // The first program object has to go before the second start. PM still points to the old
    // window from here on and must not be used until it is fetched again from the new Main.
    Main.reset();
    ASSERT_TRUE(Start());
    PM = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PM);
    PM->show();
    EXPECT_EQ(PM->pos(), QPoint(40, 30));
    EXPECT_EQ(PM->size(), QSize(800, 450));
    EXPECT_EQ(PM->vtvProjects->Header()->ColumnWidth(pcGesamtzeit), 123);
}

// Messages are sent through NotifyItemChanged, as other parts of the program would send them, and
// the effects are read from the engine, the tree and the recorded requests. The steps build on
// each other: the running project is stopped again before the last check relies on nothing
// running.
TEST_P(PMTest, TheItemChangedHandlerDispatchesEachTypeAndChainsThePreviousOne)
{
    MakeUser({}, true, true);
    const QString Main1 = MakeProject(QStringLiteral("Bau"));
    const QString Sub = MakeSub(QStringLiteral("Dach"), Main1, 1);
    StartLoggedIn();
    int Chained = 0;
    // Stands in for a handler installed earlier and only counts. It refers to the local Chained,
    // which therefore has to outlive every message sent here.
    PM->ChainedItemChanged = [&](QObject*, TKLItemType, TKLItemChangedState, const QString&, const QString&) { ++Chained; };
    Refresh();

    // Desktop alerts: auto-close and image from the key.
    std::vector<TDesktopAlertRequest> Alerts;
    ShowDesktopAlertHook = [&](const TDesktopAlertRequest& R) { Alerts.push_back(R); };
    struct Hint { const char* Key; bool AutoClose; int Image; };
    // The key is read as two numbers separated by a semicolon. "0;5" turns auto-close off and
    // picks image 5. An empty key, one without numbers and one with a single part all fall back to
    // auto-close without an image (-1), so "2" does not count as half a setting.
    for (const Hint& H : {Hint{"0;5", false, 5}, Hint{"", true, -1}, Hint{"x;y", true, -1}, Hint{"2", true, -1}}) {
        // Emptied on each pass so that the size of 1 below proves exactly one alert per message.
        Alerts.clear();
        NotifyItemChanged(klitShowHint, klicsNone, QString::fromLatin1(H.Key), QStringLiteral("Hallo"));
        ASSERT_EQ(Alerts.size(), 1u) << H.Key;
        EXPECT_EQ(Alerts[0].Text, QStringLiteral("Hallo"));
        EXPECT_EQ(Alerts[0].AutoClose, H.AutoClose) << H.Key;
        EXPECT_EQ(Alerts[0].ImageIndex, H.Image) << H.Key;
    }
    // Start and stop by message.
    NotifyItemChanged(klitStartProject, klicsNone, Sub);
    // An ASSERT and not an EXPECT, because the next line dereferences the pointer.
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, Sub);
    // Clock counts in days and a day has 1440 minutes, so this moves it on by five minutes.
    Clock += 5.0 / 1440;
    NotifyItemChanged(klitStopProject, klicsNone);
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    // A new project re-reads the tree and selects it; a deleted one leaves it.
    const QString New = MakeProject(QStringLiteral("Neu"));
    NotifyItemChanged(klitProject, klicsNew, New);
    ASSERT_TRUE(PM->FocusedRec());
    EXPECT_EQ(PM->FocusedRec()->Project_Nr, New);
    // The test removes no row from the database itself. The node has to disappear because of the
    // message alone.
    NotifyItemChanged(klitProject, klicsDelete, New);
    EXPECT_FALSE(PM->FindProjectNode(QModelIndex(), New).isValid());
    // Printing: a sub-project below its main project, a main project whole.
    std::vector<TProjectManagerIntf::TPrintProjectsRequest> Printed;
    // Records each request and returns the requested file name as the result, so nothing is
    // printed.
    PM->PrintProjects = [&](const TProjectManagerIntf::TPrintProjectsRequest& R) {
        Printed.push_back(R);
        return R.FileName;
    };
    // The message carries one project number only. For a sub-project the handler has to find the
    // main project itself and pass both on.
    NotifyItemChanged(klitPrintProjects, klicsNone, Sub, QStringLiteral("/tmp/a.pdf"));
    NotifyItemChanged(klitPrintProjects, klicsNone, Main1, QStringLiteral("/tmp/b.pdf"));
    // The hook refers to the local Printed and must not stay installed beyond this test.
    PM->PrintProjects = nullptr;
    ASSERT_EQ(Printed.size(), 2u);
    EXPECT_EQ(Printed[0].Project_nr, Main1);
    EXPECT_EQ(Printed[0].Subproject_nr, Sub);
    EXPECT_EQ(Printed[0].FileName, QStringLiteral("/tmp/a.pdf"));
    EXPECT_EQ(Printed[1].Project_nr, Main1);
    EXPECT_TRUE(Printed[1].Subproject_nr.isEmpty());
    // Every message also reaches the handler that stood before.
    EXPECT_GE(Chained, 10);
    // Nothing while the window closes the program.
    const int Before = Chained;
    // With ReallyClose set the handler must return before it does anything, including the call to
    // the chained handler. The flag is taken back right after the message so that the window
    // behaves normally again.
    PM->ReallyClose = true;
    NotifyItemChanged(klitStartProject, klicsNone, Sub);
    PM->ReallyClose = false;
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(Chained, Before);
}

// The hooks are filled one after the other and stay filled during the loop. Each command is still
// found disabled after the earlier ones were filled, which shows that it depends on its own hook.
TEST_P(PMTest, CommandsWhoseWindowIsMissingStayDisabledUntilItsHookIsFilled)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    struct Case {
        // The name under which PM->Action finds the command; an unknown name ends the test at the
        // ASSERT below.
        const char* Action;
        std::function<void()> Fill;
    };
    const Case Cases[] = {
        {"acShowUserManager", [] { ShowUserManagerHook = [](QWidget*) {}; }},
        {"acShowInvoicemanager", [] { ShowInvoiceManagerHook = [](QWidget*) {}; }},
        {"acProjektZuordnung", [] { ShowProjectsAssignHook = [](QWidget*) {}; }},
        {"acAktionVoreinstellungen", [] { ShowConfigHook = [](QWidget*, TConfigCommand, const QString&) { return false; }; }},
        {"miDatenbanksynchronisieren", [] { RunSyncHook = [](QWidget*, const QString&) { return TSyncRunResult{}; }; }},
        {"acAktionStatistik", [] { ShowStatistikHook = [](int, const QString&, const QString&) {}; }},
        {"acShowClientManager", [] { MainWindowHooks.ShowClientManager = [](QWidget*, const QString&) {}; }},
    };
    for (const Case& C : Cases) {
        QAction* A = PM->Action(QString::fromLatin1(C.Action));
        ASSERT_TRUE(A) << C.Action;
        PM->DisplayStatus();
        EXPECT_FALSE(A->isEnabled()) << C.Action;
        C.Fill();
        // Filling a hook tells nobody. The command states are worked out again only when
        // DisplayStatus runs, hence the second call.
        PM->DisplayStatus();
        EXPECT_TRUE(A->isEnabled()) << C.Action;
    }
    // Built by later windows: never enabled yet.
    for (const char* Name : {"acClientNew", "acProjektLoeschen", "acHelpHelp", "acDocumentNew"})
        EXPECT_FALSE(PM->Action(QString::fromLatin1(Name))->isEnabled()) << Name;
}

// One recording is followed through start, idle pause, resume, change of project and stop. The
// clock moves only while a project is being recorded, so the minutes can be added up at the end.
TEST_P(PMTest, RecordingCommandStatesFollowTheEngine)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha"));
    const QString B = MakeProject(QStringLiteral("Beta"));
    StartLoggedIn();
    Refresh();
    // Nothing runs: pause and stop are not usable, and a pause changes nothing.
    Focus(A);
    EXPECT_TRUE(PM->acProjektAktivieren->isEnabled());
    EXPECT_FALSE(PM->acProjektDeaktivieren->isEnabled());
    EXPECT_FALSE(PM->acAktionPause->isEnabled());
    // Called directly, because trigger() does nothing on a disabled action and the handler's own
    // guard would not be reached.
    PM->acAktionPauseExecute(false);
    // The tool bar action and the menu item keep separate check marks, and neither may be left
    // checked by a pause that did not happen.
    EXPECT_FALSE(PM->acAktionPause->isChecked());
    EXPECT_FALSE(PM->miPause->isChecked());
    // Start from the tree: the focused running project cannot start again.
    PM->acProjektAktivieren->trigger();
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    EXPECT_FALSE(PM->acProjektAktivieren->isEnabled());
    EXPECT_TRUE(PM->acProjektDeaktivieren->isEnabled());
    EXPECT_TRUE(PM->acEditCurrentTimestamp->isEnabled());
    // Idle pause: checked, the caption says so; a second pause resumes.
    PM->acAktionPauseIdle->trigger();
    // The idle pause is started by a different action but shows on the ordinary pause action. That
    // is why triggering the ordinary one further down resumes the recording.
    EXPECT_TRUE(PM->acAktionPause->isChecked());
    EXPECT_TRUE(PM->windowTitle().endsWith(QStringLiteral(" - Automatische Pause läuft")));
    EXPECT_FALSE(PM->acProjektAktivieren->isEnabled()) << "the project on hold";
    PM->acAktionPause->trigger();
    EXPECT_FALSE(PM->acAktionPause->isChecked());
    // Resuming returns to the project that was on hold, without it being chosen again.
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    // Ctrl+Enter on another project starts it, on the running one stops.
    Clock += 10.0 / 1440;
    Focus(B);
    QKeyEvent Key(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    // sendEvent delivers at once, so the engine has already changed projects when the next line
    // looks.
    QCoreApplication::sendEvent(PM->vtvProjects, &Key);
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, B);
    Clock += 10.0 / 1440;
    // A fresh event, since handling the first one may have changed its accepted flag.
    QKeyEvent Again(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QCoreApplication::sendEvent(PM->vtvProjects, &Again);
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    // An entry without an end time is one still being recorded. None may remain after the stop.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null"), {User}), 0);
    // Ten minutes on Alpha and ten on Beta. The pause adds nothing, because the clock stood still
    // during it.
    EXPECT_EQ(Int(QStringLiteral("select sum(minutesneeded) from times where user_nr = ?"), {User}), 20);
    EXPECT_FALSE(PM->acEditCurrentTimestamp->isEnabled());
}

TEST_P(PMTest, TheStatusBarNamesUserAndCountsAndTheToolBarDropsButtonsWhenNarrow)
{
    MakeUser({}, true, true);
    const QString Client = MakeClient(QStringLiteral("Kunde A"), 7);
    const QString Bau = MakeProject(QStringLiteral("Bau"));
    MakeSub(QStringLiteral("Dach"), Bau, 1);
    MakeSub(QStringLiteral("Keller"), Bau, 2);
    SetClient(Bau, Client);
    const QString Intern = MakeProject(QStringLiteral("Intern"));
    MakeSub(QStringLiteral("Pflege"), Intern, 1);
    StartLoggedIn();
    Refresh();
    // Two main projects (Bau, Intern) and three sub-projects (Dach, Keller, Pflege) make the total
    // of 5. The client is counted separately and is not part of that total.
    EXPECT_EQ(PM->sbPanels[1]->text(), QStringLiteral("Projekte: 5 (KD=1,HP=2,TP=3)"));
    EXPECT_EQ(PM->sbPanels[0]->text(), QStringLiteral(" Tea Tester (") + Login + QStringLiteral(") *"));
    // Without sub-projects in the tree: no part in parentheses.
    PM->SubProjectCount = 0;
    PM->MainProjectCount = 7;
    PM->DisplayStatus();
    EXPECT_EQ(PM->sbPanels[1]->text(), QStringLiteral("Projekte: 7"));
    // Captions on: below 1182 pixels three buttons go.
    PM->ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The two widths lie on either side of the limit: 1181 is the last that drops the buttons,
    // 1182 the first that keeps them.
    for (const auto& [Width, Shown] : {std::pair{1181, false}, std::pair{1182, true}}) {
        PM->resize(Width, 600);
        PM->DisplayStatus();
        // A button also stays hidden while its action is invisible, so the expected value combines
        // both conditions. The separator has no such action and is checked against the width
        // alone.
        for (const char* B : {"btnGeht", "btnHelp", "btnRefresh"})
            EXPECT_EQ(PM->ToolButtons.value(QString::fromLatin1(B))->isVisible(), Shown && PM->Action(PM->ToolButtons.value(QString::fromLatin1(B))->property("klAction").toString())->isVisible())
                << B << " " << Width;
        EXPECT_EQ(PM->ToolButtons.value(QStringLiteral("sepRefresh"))->isVisible(), Shown) << Width;
    }
}

// The same small set of projects is used throughout: first unfiltered for the nesting, then under
// each filter, and finally with the main project taken away from the user.
TEST_P(PMTest, TheTreeNestsFiltersAndSearches)
{
    MakeUser({}, true, true);
    const QString Client = MakeClient(QStringLiteral("Kunde A"), 7);
    const QString Bau = MakeProject(QStringLiteral("Bau"));
    const QString Dach = MakeSub(QStringLiteral("Dach"), Bau, 1);
    const QString Keller = MakeSub(QStringLiteral("Keller"), Bau, 2);
    SetClient(Bau, Client);
    Exec(QStringLiteral("update projects set projectnumber = 'B-12' where project_nr = ?"), {Bau});
    // State 1 is what index 2 of the status filter selects, so Keller is the one project listed
    // there and the one missing under index 1.
    Exec(QStringLiteral("update projects set state = 1 where project_nr = ?"), {Keller});
    const QString Intern = MakeProject(QStringLiteral("Intern"));
    StartLoggedIn();
    // Index 0 sets no limit on the state, so the paused Keller is in the tree as well.
    PM->cbFilterStatus->setCurrentIndex(0);
    Refresh();
    // The engine's order: projects without a client first, then by client.
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("Intern"), QStringLiteral("Kunde A [7]"), QStringLiteral("Kunde A [7] / Bau"),
                                   QStringLiteral("Bau / Dach"), QStringLiteral("Bau / Keller")}));
    EXPECT_EQ(PM->vtvProjects->Rec(PM->FindProjectNode(QModelIndex(), Dach))->Nodetype, ntTeilprojekt);
    EXPECT_EQ(PM->vtvProjects->Rec(PM->FindProjectNode(QModelIndex(), Intern))->Nodetype, ntProjekt);

    struct Case {
        const char* Search;
        int Status;
        QStringList Projects;
    };
    // Names match on any part in any case, whereas a project number must match completely and with
    // its case: "B-12" finds Bau, "B-1" and "b-12" find nothing. A hit on a sub-project does not
    // bring in its main project, so "dach" lists Dach alone.
    const Case Cases[] = {
        {"", 2, {Keller}},                   // "Pausierende": the main project left out is no gap
        {"dach", 0, {Dach}},                 // a name, any case
        {"kunde", 0, {Bau, Dach, Keller}},   // the client's name lists all of its projects
        {"B-12", 0, {Bau}},                  // a number: exactly
        {"B-1", 0, {}},
        {"b-12", 0, {}},                     // and with its case
        {"", 1, {Intern, Bau, Dach}},        // "Aktive"
    };
    int Warnings = 0;
    for (const Case& C : Cases) {
        // Emptied on each pass so that Find sees only the dialogs of the current build.
        Shown.clear();
        PM->cbFilterStatus->setCurrentIndex(C.Status);
        PM->edFilterProjektname->SetSearchtext(QString::fromLatin1(C.Search));
        Refresh();
        QStringList Got;
        // Client nodes are left out, so only project numbers in tree order remain to be compared.
        PM->vtvProjects->ForEachNode([&](const QModelIndex& N) {
            if (const TProjectRecOld* R = PM->vtvProjects->Rec(N); TProjectTree::IsProjectNode(R))
                Got << R->Project_Nr;
        });
        EXPECT_EQ(Got, C.Projects) << C.Search << " " << C.Status;
        Warnings += Find(QStringLiteral("Projektzuordnung lückenhaft")) != nullptr;
    }
    // A main project hidden by a filter is still assigned to the user. Only a missing assignment
    // may raise the warning, which the next part provokes.
    EXPECT_EQ(Warnings, 0);
    PM->edFilterProjektname->ClearText();
    PM->cbFilterStatus->setCurrentIndex(0);

    // A user without the main project: the warning once per build, the
    // sub-project at the top level with client and main project in front.
    Exec(QStringLiteral("delete from userprojects where project_nr = ?"), {Bau});
    Shown.clear();
    Refresh();
    int Count = 0;
    for (const TShown& S : Shown)
        Count += S.Instruction == QStringLiteral("Projektzuordnung lückenhaft");
    EXPECT_EQ(Count, 2);  // one for each of the two sub-projects
    ASSERT_TRUE(Find(QStringLiteral("Projektzuordnung lückenhaft")));
    EXPECT_EQ(Find(QStringLiteral("Projektzuordnung lückenhaft"))->DontShowKey, QStringLiteral("{37CE823D-432D-4640-B247-B0B8206F9AE7}"));
    // Both sub-projects have lost their parent node and the client node is gone with it, so they
    // stand beside Intern and name the client in their own text.
    EXPECT_EQ(Tree(), (QStringList{QStringLiteral("Intern"), QStringLiteral("Kunde A » Dach"), QStringLiteral("Kunde A » Keller")}));
}

// Fixed texts come first, then the total of a running project, which is worked out for display
// while the stored minutes stay as they are.
TEST_P(PMTest, ColumnTextsShowPricesStatesAndTheRunningTime)
{
    MakeUser({}, true, true);
    const QString Bau = MakeProject(QStringLiteral("Bau"));
    const QString Dach = MakeSub(QStringLiteral("Dach"), Bau, 1);
    // With getpricefrom 0 a project shows its own price. The line break in the comment is there to
    // show that the cell drops it without putting a space in its place.
    Exec(QStringLiteral("update projects set priceperbillingunit = 12, getpricefrom = 0, projectnumber = 'P-1', comment = ? where project_nr = ?"),
         {QStringLiteral("Erste\r\nZeile"), Bau});
    // With getpricefrom 1 the sub-project takes the 12 of its main project, and the cell marks
    // this with "(HP)".
    Exec(QStringLiteral("update projects set getpricefrom = 1, state = 1 where project_nr = ?"), {Dach});
    StartLoggedIn();
    PM->cbFilterStatus->setCurrentIndex(0);
    Refresh();
    struct Case { QString Project; int Column; QString Text; };
    // An ordinary state gives an empty text, so only the unusual ones stand out. A total of zero
    // minutes gives a single space, not "0:00".
    const Case Cases[] = {
        {Bau, pcPreis, QStringLiteral("12 €")},
        {Dach, pcPreis, QStringLiteral("12 € (HP)")},
        {Dach, pcStatus, QStringLiteral("Pausiert")},
        {Bau, pcStatus, QString()},
        {Bau, pcProjektnr, QStringLiteral("P-1")},
        {Bau, pcBeschreibung, QStringLiteral("ErsteZeile")},
        {Bau, pcGesamtzeit, QStringLiteral(" ")},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Cell(C.Project, C.Column), C.Text) << C.Column;
    // The running project's total grows by the whole minutes without a write.
    Exec(QStringLiteral("update projects set state = 0 where project_nr = ?"), {Dach});
    Refresh();
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Dach));
    // 90.5 minutes: the half minute is cut off, which leaves 90 and the text "1:30".
    Clock += 90.5 / 1440;
    Refresh();
    EXPECT_EQ(Cell(Dach, pcGesamtzeit), QStringLiteral("1:30"));
    // The stored total is still 0, so the minutes shown were added from the running recording and
    // not written by the refresh.
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from projects where project_nr = ?"), {Dach}), 0);
    // A whole day counts as 1440 minutes, not as one second.
    Clock += 1.0;
    Refresh();
    // 90.5 + 1440 = 1530.5 minutes, cut to 1530, which is 25 hours and 30 minutes. The hours run
    // on past 24 instead of turning into days.
    EXPECT_EQ(Cell(Dach, pcGesamtzeit), QStringLiteral("25:30"));
}

// The command is run three times: without an account, with a running project, and with a shutdown
// asked for afterwards. RunSyncHook is replaced for each, so no real synchronisation takes place.
TEST_P(PMTest, SynchronisingRestartsTheRememberedProject)
{
    MakeUser({}, true, true);
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartLoggedIn();
    // This hook would report success, so the message found below can come only from the check for
    // an account made before the run.
    RunSyncHook = [](QWidget*, const QString&) {
        TSyncRunResult R;
        R.Ran = R.Success = true;
        return R;
    };
    // Without an account: refused with its text.
    PM->miDatenbanksynchronisierenClick();
    ASSERT_TRUE(Find(QStringLiteral("Kein Synchronisationskonto vorhanden")));
    // An active account for this user is what lets the next call go through.
    Exec(QStringLiteral("insert into syncclients (syncclient_nr, user_nr, IsActive) values (?, ?, 1)"), {NewGUIDString(), User});
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(A));
    // Gives the recording 15 minutes before the run stops it.
    Clock += 15.0 / 1440;
    QString Seen;
    RunSyncHook = [&](QWidget*, const QString& Account) {
        Seen = Account;
        // The recording stops for the run.
        EXPECT_FALSE(GlobalProjectList->ActiveProject());
        TSyncRunResult R;
        R.Ran = R.Success = true;
        return R;
    };
    PM->miDatenbanksynchronisierenClick();
    // Also proves that the hook was called at all. Without this the check inside it could be
    // skipped unnoticed.
    EXPECT_FALSE(Seen.isEmpty());
    ASSERT_TRUE(GlobalProjectList->ActiveProject());
    EXPECT_EQ(GlobalProjectList->ActiveProject()->Project_Nr, A);
    // One entry ended by the stop before the run and one opened by the restart. The next line
    // confirms that just one of them is still open.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ?"), {A}), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {A}), 1);
    // An after-sync shutdown with "Abbruch" carries on normally.
    RunSyncHook = [](QWidget*, const QString&) {
        TSyncRunResult R;
        R.Ran = R.Success = true;
        R.AfterSyncAction = asaShutdown;
        return R;
    };
    // Answers the shutdown question with the code of its second button and every other dialog with
    // 0.
    Answer = [](const TShown& S) { return S.Instruction == QStringLiteral("Automatisches Herunterfahren") ? S.Codes.value(1) : 0; };
    PM->miDatenbanksynchronisierenClick();
    // Neither the flag nor the program's closed state may be set once the question was declined.
    EXPECT_FALSE(PM->ReallyClose);
    EXPECT_FALSE(Main->Closed);
    const TShown* Ask = Find(QStringLiteral("Automatisches Herunterfahren"));
    ASSERT_TRUE(Ask);
    EXPECT_EQ(Ask->TimeoutSecs, 30u);
}

// The menus are built anew each time they pop up, so the test changes the data and the running
// project between the calls and reads the captions again.
TEST_P(PMTest, TheProjectMenusNumberAndLimitTheirItems)
{
    MakeUser({}, true, true);
    QStringList Keys;
    for (int I = 0; I < 7; ++I)
        Keys << MakeProject(QStringLiteral("P%1").arg(I));
    // Quick access: stored 1 is "Windows+0"; 0 and negative values are not listed.
    Exec(QStringLiteral("update userprojects set shortcut = 1 where project_nr = ?"), {Keys[0]});
    Exec(QStringLiteral("update userprojects set shortcut = 0 where project_nr = ?"), {Keys[1]});
    Exec(QStringLiteral("update userprojects set shortcut = -1 where project_nr = ?"), {Keys[2]});
    // The number in the menu is the stored value less one: 3 becomes "&2." just as 1 becomes
    // "&0.".
    Exec(QStringLiteral("update userprojects set shortcut = 3 where project_nr = ?"), {Keys[3]});
    // P0 was started one minute ago and P6 seven minutes ago, so the order by last use is the
    // order of creation.
    for (int I = 0; I < 7; ++I)
        Exec(QStringLiteral("update userprojects set laststarted = ") + SQLDateTime(Clock - (I + 1) / 1440.0)
                 + QStringLiteral(" where project_nr = ?"), {Keys[I]});
    StartLoggedIn();
    // Fewer than the seven projects on hand, so the list has to end at P4.
    Configuration->FavoritenMax = 5;
    // Separators are skipped but the heading is kept. The first project is therefore at index 1.
    const auto Captions = [](QMenu* M) {
        QStringList L;
        for (QAction* A : M->actions())
            if (!A->isSeparator())
                L << A->text();
        return L;
    };
    PM->pmHotkeyProjektePopup();
    EXPECT_EQ(Captions(PM->pmHotkeyProjekte), (QStringList{QStringLiteral("Projekte mit Schnellzugriff"), QStringLiteral("&0. P0"), QStringLiteral("&2. P3")}));
    PM->pmProjektFavoritenPopup();
    EXPECT_EQ(Captions(PM->pmProjektFavoriten),
              (QStringList{QStringLiteral("Zuletzt verwendete Projekte"), QStringLiteral("&1. P0"), QStringLiteral("&2. P1"),
                           QStringLiteral("&3. P2"), QStringLiteral("&4. P3"), QStringLiteral("&5. P4")}));
    // While a project runs the most recent row is passed over.
    GlobalProjectList->SetActiveProject(GlobalProjectList->FindByNr(Keys[5]));
    PM->pmProjektFavoritenPopup();
    // Starting P5 makes it the most recent one. It is already running and is left out, so P0 keeps
    // the first number.
    EXPECT_EQ(Captions(PM->pmProjektFavoriten).value(1), QStringLiteral("&1. P0"));
    EXPECT_FALSE(Captions(PM->pmProjektFavoriten).contains(QStringLiteral("&1. P5")));
    // Clicking the running project in a menu stops it.
    ASSERT_TRUE(PM->pmTraybarPopup(PM->pmTraybar));
    QAction* Running = nullptr;
    // The running project is recognised by its check mark, not by its caption.
    for (QAction* A : PM->miProjects->actions())
        if (A->isChecked())
            Running = A;
    ASSERT_TRUE(Running);
    PM->ProjektClick(Running);
    EXPECT_FALSE(GlobalProjectList->ActiveProject());
    // The balloon keeps 250 characters.
    EXPECT_EQ(TfrmProjectmanager::BalloonText(QString(300, QLatin1Char('x'))), QString(250, QLatin1Char('x')) + QStringLiteral("..."));
    // A text within the limit comes back unchanged; the dots are added only after a cut, which
    // makes the long text 253 characters in all.
    EXPECT_EQ(TfrmProjectmanager::BalloonText(QStringLiteral("kurz")), QStringLiteral("kurz"));
}


// The filters are set first so that closing the bar has something to clear. The second half opens
// the tool bar's menu and the legend window without a mouse.
TEST_P(PMTest, TheFilterMenuClosesTheBarWithItsFiltersClearedAndTheToolBarMenuShowsTheLegend)
{
    MakeUser({}, true, true);
    const QString Bau = MakeProject(QStringLiteral("Bau"));
    const QString Dach = MakeSub(QStringLiteral("Dach"), Bau, 1);
    StartLoggedIn();
    PM->acProjektSuchen->setChecked(true);
    // Checking the action alone does not show the bar; DisplayStatus brings the panel into line
    // with it.
    PM->DisplayStatus();
    ASSERT_TRUE(PM->paFilter->isVisibleTo(PM));
    // Status and search text are both moved off their defaults, so the two checks after the close
    // cannot pass by chance.
    PM->cbFilterStatus->setCurrentIndex(4);
    PM->edFilterProjektname->SetSearchtext(QStringLiteral("dach"));
    Refresh();
    QAction* Close = nullptr;
    for (QAction* A : PM->pmRemoveFilter->actions())
        if (A->text() == QStringLiteral("Filter schließen"))
            Close = A;
    ASSERT_TRUE(Close);
    Close->trigger();
    EXPECT_FALSE(PM->acProjektSuchen->isChecked());
    EXPECT_FALSE(PM->paFilter->isVisibleTo(PM));
    EXPECT_EQ(PM->cbFilterStatus->currentIndex(), 0);
    EXPECT_TRUE(PM->edFilterProjektname->Searchtext().isEmpty());
    // The test does not call Refresh after the close. Both projects must be back because closing
    // the bar rebuilds the tree itself.
    EXPECT_TRUE(PM->FindProjectNode(QModelIndex(), Bau).isValid());
    EXPECT_TRUE(PM->FindProjectNode(QModelIndex(), Dach).isValid());

    // The tool bar's menu: the symbol sizes, the captions and the legend below the tool bar.
    QStringList Items;
    for (QAction* A : PM->pmSymbole->actions())
        if (!A->isSeparator())
            Items << A->text();
    EXPECT_EQ(Items.last(), QStringLiteral("Funktionsübersicht anzeigen"));
    EXPECT_EQ(PM->ToolBar->contextMenuPolicy(), Qt::CustomContextMenu);
    // Emits the signal a right click would cause, which tests the connection to the menu as well
    // as the menu.
    emit PM->ToolBar->customContextMenuRequested(QPoint(2, 2));
    EXPECT_TRUE(PM->pmSymbole->isVisible());
    // The open popup is hidden before the legend is called up.
    PM->pmSymbole->hide();
    PM->miToolbarLegendeanzeigen->trigger();
    QWidget* Legend = nullptr;
    // The legend is a window of its own and not a child of the manager, so it is looked for by
    // object name among the top-level windows.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->objectName() == QStringLiteral("frmToolbarLegend") && W->isVisible())
            Legend = W;
    ASSERT_TRUE(Legend);
    EXPECT_EQ(Legend->windowTitle(), QStringLiteral(" Funktionsübersicht"));
    // Both values are screen coordinates: the lower edge of the tool bar is mapped to the screen
    // before it is compared with the top of the legend.
    EXPECT_GE(Legend->y(), PM->ToolBar->mapToGlobal(QPoint(0, PM->ToolBar->height())).y());
    // Removed here so that the window does not stay open after the test.
    delete Legend;

    // The import action is listed, and without a command of its own it stays disabled.
    ASSERT_TRUE(PM->Action(QStringLiteral("acAktionDatenImportieren")));
    EXPECT_FALSE(PM->acAktionDatenImportieren->isEnabled());
}

TEST_P(PMTest, TheProjectTreesColumnHeadersCarryTheirHints)
{
    MakeUser({}, true, true);
    StartLoggedIn();
    // The hints contain umlauts as UTF-8 bytes, which is why they are read with fromUtf8;
    // fromLatin1 would turn each umlaut into two wrong characters.
    const std::pair<int, const char*> Hints[] = {
        {pcSchnellzugriff, "Tastaturkürzel für Schnellzugriff"}, {pcPreis, "Preis pro Abrechnungseinheit"},
        {pcAufgaben, "Offene Aufgaben"}, {pcFortschritt, "Projektfortschritt"}, {pcGesamtzeit, "Summierte Gesamtzeit"},
        {pcStart, "Beginn des Projekt"}, {pcEnde, "Ende des Projekts"}, {pcDokumente, "Anzahl der Verknüpften Dokumente"},
        {pcPauschale, "Pauschalpreis"}, {pcVerantwortlich, "Verantwortlicher"}};
    // The hint is asked of the model under the tool tip role, the same way the header gets it, so
    // no mouse has to hover over the column.
    for (const auto& [Column, Hint] : Hints)
        EXPECT_EQ(PM->vtvProjects->model()->headerData(Column, Qt::Horizontal, Qt::ToolTipRole).toString(),
                  QString::fromUtf8(Hint)) << Column;
    // A column without a hint of its own shows its caption.
    EXPECT_EQ(PM->vtvProjects->model()->headerData(pcStatus, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Status"));
}

// Tests written with TEST_P do not run until their suite is instantiated with parameters, so every
// test above depends on this line.
KL_INSTANTIATE_DB_TESTS(PMTest);
