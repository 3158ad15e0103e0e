// The time bar's context menus and the clicks on its values: what each menu
// shows for the rights, modules and the running project, and what its
// commands do in the database and the configuration.
#include "StartupFixture.h"

#include "trees/dzKLTreesExt.h"

#include "timing/FormTimepanel.h"

#include "controls/dzImageButton.h"
#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsTexts.h"
#include "base/dzFiles.h"
#include "core/KLSysConfiguration.h"
#include "timing/KLClasses.h"
#include "timing/KLTimestampOps.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>

using namespace kl;
using namespace kl::test;

namespace {

// Keys of the single rights. Rights() enters them with a "=" behind, as names without a value.
const char* const RightNachtrag = "{CC4EDA02-CF0F-4AFF-9AAA-C9622CF5A187}";
const char* const RightEditStamp = "{C0065FAC-336C-4BC3-B332-0142E7CA2825}";
const char* const RightProgress = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";
const char* const RightNewTask = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const RightDocuments = "{A9629BF8-3AEA-477A-A5A3-9D155CEA5080}";
const char* const RightStatistics = "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}";
const char* const RightWeek = "{AE95E823-5F1F-4A3F-AADF-62BC43CC3109}";
const char* const RightEmailreport = "{EEF62FA1-5F52-47E1-87C8-D526F8C6853F}";

// Keeps copies of the global switches and hooks the tests change and writes them back in TearDown.
// The program is not started in SetUp but by StartBar(), because most tests first insert their
// rows or set the clock.
class TimepanelContextMenusTest : public StartupTest {
public:
    TfrmTimePanel* Bar = nullptr;
    // Only a number. The tests that need the client insert its row themselves.
    const QString Client = QStringLiteral("{7C0D1E2F-0000-4000-8000-000000000002}");
    bool SavedTodo = false, SavedDMS = false, SavedClients = false;
    decltype(KLInputQueryHook) SavedInput;
    TKLItemChangedEvent SavedHandler;
    // Needed beside SavedHandler because an empty saved handler is a valid value and would look
    // the same as one never saved.
    bool HandlerReplaced = false;
    std::function<bool()> SavedUseHotkeys;
    std::function<bool(const TEditTimeRequest&)> SavedEditTime;
    // Collects the stamp number of every call to the edit dialog, which StartBar() replaces.
    QStringList EditedStamps;

    void SetUp() override
    {
        StartupTest::SetUp();
        // The copies are taken before the check for a skipped test, because TearDown writes them
        // back in any case.
        SavedTodo = SysConfiguration.ModuleActiveTodo;
        SavedDMS = SysConfiguration.ModuleActiveDMS;
        SavedClients = SysConfiguration.ModuleActiveClients;
        SavedInput = KLInputQueryHook;
        if (!IsSkipped() && !HasFatalFailure())
            MakeUser({}, true, true);
    }
    void TearDown() override
    {
        HideTimePanel(false, true);
        SysConfiguration.ModuleActiveTodo = SavedTodo;
        SysConfiguration.ModuleActiveDMS = SavedDMS;
        SysConfiguration.ModuleActiveClients = SavedClients;
        KLInputQueryHook = SavedInput;
        // Emptied rather than restored: a test's replacement refers to its own locals and must not
        // be called after it.
        ShowStatistikHook = nullptr;
        KLFuncsSession.UseHotkeys = SavedUseHotkeys;
        ShowEditTimeHook = SavedEditTime;
        // Also an empty one: the replacement refers to the test's locals.
        if (HandlerReplaced)
            ItemChangedHandler = SavedHandler;
        UserRights.Clear();
        StartupTest::TearDown();
    }
    // Call it after the rows are written and the clock is set. Its own hooks are put in place
    // after Start(), so the values saved are those in force once the program is up.
    void StartBar()
    {
        ASSERT_TRUE(Start());
        SavedUseHotkeys = KLFuncsSession.UseHotkeys;
        // Reports the hot keys as off, so menu texts come without their hot-key part. Tests that
        // want that part switch it on themselves.
        KLFuncsSession.UseHotkeys = [] { return false; };
        SavedEditTime = ShowEditTimeHook;
        ShowEditTimeHook = [this](const TEditTimeRequest& R) {
            EditedStamps << R.Times_Nr;
            return true;
        };
        Bar = CreateTimebar(Main.get());
        ASSERT_TRUE(Bar);
        Bar->show();
        Bar->RenderTimepanelData();
    }
    TProject* Project(const QString& Nr) { return GlobalProjectList->FindByNr(Nr); }
    // Checks that the switch took hold, since the expectations that follow depend on this project
    // being the running one.
    void Run(const QString& Nr)
    {
        GlobalProjectList->SetActiveProject(Project(Nr));
        ASSERT_EQ(GlobalProjectList->ActiveProject(), Project(Nr));
    }
    // The parent is written straight to the table after the project is made, so the tests call
    // this before StartBar() and the project list is loaded with the relation in it.
    QString SubProject(const QString& Name, const QString& Parent)
    {
        const QString Nr = MakeProject(Name);
        Exec(QStringLiteral("update projects set parent_project_nr = ?, subprojectorder = 1 where project_nr = ?"), {Parent, Nr});
        return Nr;
    }
    // Not an administrator; holds only the rights given.
    void Rights(std::initializer_list<const char*> Guids)
    {
        // The administrator flag has to go as well, or the missing rights would not show in the
        // menus.
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        for (const char* G : Guids)
            UserRights.Add(QLatin1String(G) + QLatin1Char('='));
        Main->Projectmanager()->CheckRights();  // as after a login
        Main->Projectmanager()->DisplayStatus();
    }
    // The counterpart of Rights(): the single rights are cleared, so whatever is allowed
    // afterwards comes from the administrator flag alone.
    void Admin()
    {
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        Main->Projectmanager()->CheckRights();
        Main->Projectmanager()->DisplayStatus();
    }
    // The shown items of a menu as "caption" (disabled: "(caption)"),
    // separators as "-", sub-menus as "caption>[items]".
    static QString Items(QMenu* Menu)
    {
        // With a hidden, a disabled and a usable entry around a separator the result is "(B)|-|C":
        // the hidden one is gone, the brackets mark the disabled one. Two separators in a row
        // therefore mean that everything between them is hidden.
        QStringList Out;
        for (QAction* A : Menu->actions()) {
            if (!A->isVisible())
                continue;
            QString T = A->isSeparator() ? QStringLiteral("-") : A->text();
            // The sub-menu is read by the same rules, and its text is added before the brackets,
            // so a disabled sub-menu is bracketed as a whole.
            if (A->menu())
                T += QStringLiteral(">[") + Items(A->menu()) + QStringLiteral("]");
            if (!A->isSeparator() && !A->isEnabled())
                T = QStringLiteral("(") + T + QStringLiteral(")");
            Out << T;
        }
        return Out.join(QStringLiteral("|"));
    }
    // The project manager's action of that name, counted when triggered.
    QAction* FakeAction(const char* Name, int& Count)
    {
        // Null when there is no action of that name; the counter then stays at 0. Otherwise the
        // counting comes on top of whatever the action already does, and Count must live as long
        // as the action can still be triggered.
        QAction* A = Main->Projectmanager()->ActionByName(QString::fromLatin1(Name));
        if (A)
            QObject::connect(A, &QAction::triggered, [&Count] { ++Count; });
        return A;
    }
    static void DoubleClick(QWidget* W, Qt::KeyboardModifiers Mods = Qt::NoModifier)
    {
        // Only the double click itself is sent, with no press before it. sendEvent returns after
        // the widget has handled it, so the caller can check the effect on its next line.
        QMouseEvent E(QEvent::MouseButtonDblClick, QPointF(3, 3), W->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Mods);
        QCoreApplication::sendEvent(W, &E);
    }
    // Writes the document and its one assignment. A project document names its project and the
    // parent, a client document only the client. InBar and Global are 0 or 1, Level is compared
    // with the user's security level.
    void Document(const char* Title, int Level, int InBar, int Global, const QString& ProjectNr, const QString& Parent,
                  const QString& ClientNr = {}, const QString& File = {})
    {
        const QString Nr = NewGUIDString();
        Exec(QStringLiteral("insert into documents (document_nr, title, filename, securitylevel, showintimepanel, projectglobal) values (?, ?, ?, ?, ?, ?)"),
             {Nr, QString::fromUtf8(Title), File, Level, InBar, Global});
        // Empty numbers are bound as NULL, not as empty text, so a client document has no project
        // at all.
        Exec(QStringLiteral("insert into documentprojects (documentproject_nr, project_nr, document_nr, parent_project_nr, client_nr) values (?, ?, ?, ?, ?)"),
             {NewGUIDString(), ProjectNr.isEmpty() ? QVariant() : QVariant(ProjectNr), Nr,
              Parent.isEmpty() ? QVariant() : QVariant(Parent), ClientNr.isEmpty() ? QVariant() : QVariant(ClientNr)});
    }
};

} // namespace

TEST_P(TimepanelContextMenusTest, TheTimeStampMenuFollowsLabelRightsAndTheRunningProject)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 9, 0, 0, 0);
    StartBar();
    // Overrides StartBar(), because the expected texts of the table contain the hot keys.
    KLFuncsSession.UseHotkeys = [] { return true; };
    // Fixes which of the four sums is ticked; the two check marks at the end of the loop rely on
    // it.
    Configuration->DisplayMode = dmTeilprojekt;
    struct Case {
        const char* Name;
        bool OnTime, Running;
        std::initializer_list<const char*> Rights;
        bool AsAdmin;
        const char* Items;
    };
    // The table covers three independent influences: the label decides on the sums and the number
    // of tabs, the rights decide which commands are shown, and the running project decides whether
    // edit and split are enabled. A block without shown items takes its separator with it, as in
    // the last row.
    const Case Cases[] = {
        {"time label, running, admin", true, true, {}, true,
         "Nach&trag \t\t(Win+F10)|Aktiven Zeitst. bearb.\t\t(Win+F4)|Aktiven Zeitstempel. splitten|-|Sitzungssumme|Tagessumme|Unterprojektsumme|Gesamtprojektsumme"},
        {"day total: only the commands, one tab", false, true, {}, true,
         "Nach&trag \t(Win+F10)|Aktiven Zeitst. bearb.\t(Win+F4)|Aktiven Zeitstempel. splitten"},
        {"nothing runs: edit and split disabled", false, false, {}, true,
         "Nach&trag \t(Win+F10)|(Aktiven Zeitst. bearb.\t(Win+F4))|(Aktiven Zeitstempel. splitten)"},
        {"late entry right only", true, true, {RightNachtrag}, false,
         "Nach&trag \t\t(Win+F10)|-|Sitzungssumme|Tagessumme|Unterprojektsumme|Gesamtprojektsumme"},
        {"edit right only", false, true, {RightEditStamp}, false,
         "Aktiven Zeitst. bearb.\t(Win+F4)|Aktiven Zeitstempel. splitten"},
        {"no right on the time label: the sums alone", true, true, {}, false,
         "Sitzungssumme|Tagessumme|Unterprojektsumme|Gesamtprojektsumme"},
    };
    for (const Case& C : Cases) {
        // Names the row in every failure message, since all rows share the same checks.
        SCOPED_TRACE(C.Name);
        if (C.Running)
            Run(A);
        else
            GlobalProjectList->Stop();
        if (C.AsAdmin)
            Admin();
        else
            Rights(C.Rights);
        QWidget* On = C.OnTime ? static_cast<QWidget*>(Bar->lbTime) : Bar->lbTimeTotal;
        ASSERT_EQ(Bar->ContextMenuOf(On), Bar->pmNachtrag);
        // ContextMenuOf tells which menu belongs to a widget. PrepareContextMenu fills in its
        // state and returns whether it may open, so the entries can be read without a popup.
        ASSERT_TRUE(Bar->PrepareContextMenu(On));
        EXPECT_EQ(Items(Bar->pmNachtrag), QString::fromUtf8(C.Items));
        EXPECT_TRUE(Bar->miTeilprojektsumme->isChecked());
        EXPECT_FALSE(Bar->miTagessumme->isChecked());
    }
    // Without hot keys the hot-key text is left out.
    KLFuncsSession.UseHotkeys = [] { return false; };
    Admin();
    Bar->PrepareContextMenu(Bar->lbTimeTotal);
    // The blank before the tabs belongs to the caption and stays when the hot-key text goes.
    EXPECT_EQ(Bar->miNachtrag->text(), QStringLiteral("Nach&trag "));
}

TEST_P(TimepanelContextMenusTest, ASummationItemSetsTheDisplayModeAndRendersAtOnce)
{
    // The stamp from 7:00 to 7:40 gives the day 40 minutes, while the stored project totals say
    // 100. With different figures each display mode has its own result and no mix-up can pass.
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Exec(QStringLiteral("insert into times (times_nr, project_nr, user_nr, fromtime, tilltime, minutesneeded, manualentry, state) values (?, ?, ?, ")
             + SQLDateTime(EncodeDateTime(2026, 6, 15, 7, 0, 0, 0)) + QStringLiteral(", ")
             + SQLDateTime(EncodeDateTime(2026, 6, 15, 7, 40, 0, 0)) + QStringLiteral(", 40, 0, 0)"),
         {NewGUIDString(), A, User});
    Exec(QStringLiteral("update projects set minutesneeded = 100 where project_nr = ?"), {A});
    Exec(QStringLiteral("update userprojects set minutesneeded = 100 where project_nr = ?"), {A});
    Clock = EncodeDateTime(2026, 6, 15, 9, 0, 0, 0);
    StartBar();
    // Has to run while the clock says 9:00. Moving the clock to 9:30 afterwards is what gives the
    // session its 30 minutes.
    Run(A);
    Clock = EncodeDateTime(2026, 6, 15, 9, 30, 0, 0);
    // With the 30 running minutes the session shows 30, the day 40 + 30 = 70 and the sub-project
    // 100 + 30 = 130. The item is a pointer to a member, so the row can name it without the bar.
    struct Case { QAction* TfrmTimePanel::*Item; TDisplayMode Mode; int Minutes; };
    for (const Case& C : {Case{&TfrmTimePanel::miSitzungssumme, dmSession, 30},
                          Case{&TfrmTimePanel::miTagessumme, dmProjektTagesSumme, 70},
                          Case{&TfrmTimePanel::miTeilprojektsumme, dmTeilprojekt, 130}}) {
        ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTime));
        (Bar->*C.Item)->trigger();
        EXPECT_EQ(Configuration->DisplayMode, C.Mode);
        EXPECT_EQ(Bar->lbTime->Caption(), FormatMinutes(C.Minutes)) << int(C.Mode);
        // The check marks are set when the menu is prepared, so it is prepared again before the
        // new one is read.
        ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTime));
        EXPECT_TRUE((Bar->*C.Item)->isChecked());
    }
}

// A stamp opened at 8:00 is cut at 10:00 while the clock says 11:00. The old number keeps the
// first part of 120 minutes, and a new stamp carries on as the open one.
TEST_P(TimepanelContextMenusTest, SplittingTheOpenStampAnnouncesBothStampsOldFirst)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Clock = EncodeDateTime(2026, 6, 15, 8, 0, 0, 0);
    StartBar();
    Run(A);
    QString Open;
    GetOpenTimesNr(Open);
    ASSERT_FALSE(Open.isEmpty());
    // Without the project manager's command the bar opens the edit dialog itself.
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTime));
    ASSERT_TRUE(Bar->miAktuellenzeitstempelbearbeiten->isEnabled());
    Bar->miAktuellenzeitstempelbearbeiten->trigger();
    // The recording hook from StartBar() catches the call, which must name the open stamp.
    EXPECT_EQ(EditedStamps, QStringList{Open});
    // The time entered below has to lie between the stamp's start and now, so the clock moves past
    // 10:00 first.
    Clock = EncodeDateTime(2026, 6, 15, 11, 0, 0, 0);
    KLInputQueryHook = [](const QString&, const QString&, QString& Value, int) {
        Value = QStringLiteral("15.06.2026 10:00");
        return true;
    };
    QStringList Announced;
    // Saved before the flag is set, and the replacement passes every event on, so the rest of the
    // program still hears of the change.
    SavedHandler = ItemChangedHandler;
    HandlerReplaced = true;
    ItemChangedHandler = [&](QObject* S, TKLItemType T, TKLItemChangedState St, const QString& Nr, const QString& D) {
        // Only events that report a new stamp are counted. The shortened old stamp is announced in
        // this way too, which is why two numbers are expected.
        if (T == klitTimestamp && St == klicsNew)
            Announced << Nr;
        if (SavedHandler)
            SavedHandler(S, T, St, Nr, D);
    };
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTime));
    ASSERT_TRUE(Bar->miAktivenZeistsplitten->isEnabled());
    Bar->miAktivenZeistsplitten->trigger();
    QString Second;
    GetOpenTimesNr(Second);
    ASSERT_NE(Second, Open);
    EXPECT_EQ(Announced, (QStringList{Open, Second}));
    EXPECT_EQ(Int(QStringLiteral("select minutesneeded from times where times_nr = ?"), {Open}), 120);
    // Splitting must leave exactly one open stamp. Cancelled stamps are left out of the count.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where tilltime is null and storniert is null")), 1);
    // A cancelled split announces nothing.
    Announced.clear();
    // Returning false is the dialog's cancel; the value is not touched.
    KLInputQueryHook = [](const QString&, const QString&, QString&, int) { return false; };
    Bar->miAktivenZeistsplitten->trigger();
    EXPECT_TRUE(Announced.isEmpty());
    // Still the two parts of the first split, so the cancelled one wrote no third stamp.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where storniert is null")), 2);
}

TEST_P(TimepanelContextMenusTest, ProgressTasksAndStatisticsMenusByRightsAndModules)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    // A Wednesday in week 25. The captions of the statistics items further down are built from
    // this date.
    Clock = EncodeDateTime(2026, 6, 17, 9, 0, 0, 0);
    StartBar();
    Run(A);
    // Progress: opens only with its right.
    Rights({});
    // With no right the preparation itself says no, unlike the task menu, which opens even when
    // all its entries are disabled.
    EXPECT_FALSE(Bar->PrepareContextMenu(Bar->lbProzent));
    Rights({RightProgress});
    EXPECT_TRUE(Bar->PrepareContextMenu(Bar->lbFortschrittSoll));
    EXPECT_TRUE(Bar->miFortschrittaendern->isEnabled());

    // Tasks: the new task needs module and right; the small project manager
    // has no new-task command, so it stays disabled; the task list is its
    // acAktionToDo.
    struct TaskCase { bool Module; std::initializer_list<const char*> Rights; const char* Items; };
    // The task list follows acAktionToDo: usable with the module and a task right.
    for (const TaskCase& C : {TaskCase{true, {RightNewTask}, "(Aufgaben)|-|(Neue Aufgabe )|-|Aufgabenliste öffnen/schließen"},
                              TaskCase{false, {RightNewTask}, "(Aufgaben)|-|-|(Aufgabenliste öffnen/schließen)"},
                              TaskCase{true, {}, "(Aufgaben)|-|-|(Aufgabenliste öffnen/schließen)"}}) {
        // In the second and third row the new task is hidden, which leaves its two separators side
        // by side. The heading is always bracketed because it is a disabled entry.
        SysConfiguration.ModuleActiveTodo = C.Module;
        Rights(C.Rights);
        ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTasks));
        EXPECT_EQ(Items(Bar->pmAufgaben), QString::fromUtf8(C.Items));
    }
    int NewTask = 0;
    // Attached to the manager's own command, so the counter shows whether the bar's item got
    // through to it.
    FakeAction("miNeueAufgabe", NewTask);
    SysConfiguration.ModuleActiveTodo = true;
    Rights({RightNewTask});
    KLFuncsSession.UseHotkeys = [] { return true; };
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbTasks));
    EXPECT_EQ(Bar->miNeueAufgabe->text(), QStringLiteral("Neue Aufgabe \t\t\t(Win+F11)"));
    EXPECT_EQ(Bar->miAufgabenliste->text(), QStringLiteral("Aufgabenliste öffnen/schließen\t(Win+F9)"));
    KLFuncsSession.UseHotkeys = [] { return false; };
    // The project manager's new task needs the to-do window, which this
    // start has not made: the bar's item follows it and stays disabled.
    EXPECT_FALSE(Bar->miNeueAufgabe->isEnabled());
    // Qt ignores trigger() on a disabled action, so the count has to stay at 0.
    Bar->miNeueAufgabe->trigger();
    EXPECT_EQ(NewTask, 0);

    // Statistics: each item by the general or its own right; none: no menu;
    // without the statistics window the items are disabled.
    Rights({});
    EXPECT_FALSE(Bar->PrepareContextMenu(Bar->lbBenutzername));
    // The right for the week alone shows the week item and hides the other three. It is still
    // disabled, because no statistics hook is set yet.
    Rights({RightWeek});
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbBenutzername));
    EXPECT_EQ(Items(Bar->pmUser), QStringLiteral("(Auswertungen)|-|(Diese &Woche (KW 25))"));
    QList<int> Pages;
    // Setting the hook is what enables the items at the next preparation. It records the page and
    // checks that neither a user nor a project is handed over.
    ShowStatistikHook = [&](int Page, const QString& U, const QString& P) {
        EXPECT_TRUE(U.isEmpty() && P.isEmpty());
        Pages << Page;
    };
    Rights({RightStatistics});
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbBenutzername));
    EXPECT_EQ(Items(Bar->pmUser), QStringLiteral("(Auswertungen)|-|&Heute (17.06.2026)|Diese &Woche (KW 25)|Dieser &Monat (Juni)|Dieses &Jahr (2026)"));
    Bar->miUserMonat->trigger();
    Bar->miUserTag->trigger();
    // In the order of the clicks: the month is page 2, the day page 0.
    EXPECT_EQ(Pages, (QList<int>{2, 0}));
}

TEST_P(TimepanelContextMenusTest, ChangingProgressTakesWholeNumbersFromZeroToHundred)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    Exec(QStringLiteral("update projects set progress = 20 where project_nr = ?"), {A});
    StartBar();
    Run(A);
    ASSERT_EQ(Project(A)->Progress(), 20);
    QString Answer, Proposed;
    // Plays the input dialog: it notes the value offered, puts the case's answer in its place and
    // returns true as for OK.
    KLInputQueryHook = [&](const QString& Caption, const QString& Prompt, QString& Value, int) {
        EXPECT_EQ(Caption, QStringLiteral("Projektfortschritt"));
        EXPECT_EQ(Prompt, QStringLiteral("Fortschritt in %:"));
        Proposed = Value;
        Value = Answer;
        return true;
    };
    struct Case { const char* Input; int Progress; bool Message; };
    // The rows build on each other. 55 is stored first, and the three refused inputs must leave it
    // at 55; of those only 150 brings up a message, while "abc" and "-3" are dropped silently. 100
    // and 0 are the accepted limits.
    for (const Case& C : {Case{"55", 55, false}, Case{"150", 55, true}, Case{"abc", 55, false}, Case{"-3", 55, false},
                          Case{"100", 100, false}, Case{"0", 0, false}}) {
        SCOPED_TRACE(C.Input);
        // Messages of earlier rows are removed, or the one for 150 would also be found for the
        // rows after it.
        Shown.clear();
        const int Before = Project(A)->Progress();
        Answer = QString::fromLatin1(C.Input);
        DoubleClick(Bar->lbProzent);
        // The dialog must offer the progress the project has at that moment, not the one from the
        // start.
        EXPECT_EQ(Proposed, QString::number(Before));
        EXPECT_EQ(Project(A)->Progress(), C.Progress);
        // Project object and table are compared separately, so a change that reaches only one of
        // them is noticed.
        EXPECT_EQ(Int(QStringLiteral("select progress from projects where project_nr = ?"), {A}), C.Progress);
        EXPECT_EQ(Find(QStringLiteral("Eingabeprüfung")) != nullptr, C.Message);
    }
}

TEST_P(TimepanelContextMenusTest, TheButtonMenuShowsAndStoresTheButtonBits)
{
    StartBar();
    Admin();
    // The sum 85 stands for end of day (1), pause (4), recent projects (16) and quick search (64),
    // as the list of checked items below confirms.
    Configuration->TimepanelButtons = 1 + 4 + 16 + 64;
    // Without this bit the menu leaves out quick search and project manager, together with their
    // separator.
    Configuration->TimepanelItems &= ~(1 << 9);
    Configuration->TimeWindowButtonSize = 1;
    ASSERT_EQ(Bar->ContextMenuOf(Bar->btnPause), Bar->pmButtons);
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->paButtons));
    // No extended buttons; statistics and client manager by the rights.
    EXPECT_EQ(Items(Bar->pmButtons), QStringLiteral("(Knöpfe konfigurieren)|-|Arbeitstag beenden|Aktivieren|Pause|Stopp|-|Letzte Projekte|Schnellzugriff|Favoriten|Auswertung|Kundenverwaltung|E-Mailreport senden|-|Knopfgröße>[Klein|Mittel|Groß]"));
    QStringList Checked;
    for (QAction* A : Bar->pmButtons->actions())
        if (A->isChecked())
            Checked << A->text();
    // Quick search is listed although it is hidden at this point: its check mark follows the
    // button bits, not its visibility.
    EXPECT_EQ(Checked, (QStringList{QStringLiteral("Arbeitstag beenden"), QStringLiteral("Pause"), QStringLiteral("Letzte Projekte"), QStringLiteral("Schnellsuche")}));
    // Entry 1 of the size menu is the medium size, matching the size 1 set above. The position in
    // the menu is the value stored.
    EXPECT_TRUE(Bar->miKnopfgroesse->actions().at(1)->isChecked());
    Rights({});
    Configuration->TimepanelItems |= 1 << 9;
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->btnStop));
    // Without rights the entries for statistics, clients and e-mail report are gone, and the bit
    // set again brings in the search group.
    EXPECT_EQ(Items(Bar->pmButtons), QStringLiteral("(Knöpfe konfigurieren)|-|Arbeitstag beenden|Aktivieren|Pause|Stopp|-|Letzte Projekte|Schnellzugriff|Favoriten|-|Schnellsuche|Projektmanager|-|Knopfgröße>[Klein|Mittel|Groß]"));

    // Checking sums the bits of every checked item (also the hidden ones).
    auto Click = [&](const char* Name) {
        // Looked up by object name, because the button items are reached here without members of
        // the bar. Triggering flips the check mark, so a second click on the same name takes its
        // bit away again.
        QAction* A = Bar->pmButtons->findChild<QAction*>(QString::fromLatin1(Name));
        EXPECT_TRUE(A) << Name;
        if (A)
            A->trigger();
    };
    Click("miBtnStop");
    Click("miBtnFavoriten");
    // 85 from before plus 8 for stop and 2048 for favourites, 2141 in all. The 64 of the hidden
    // quick search has to survive.
    EXPECT_EQ(Configuration->TimepanelButtons, 1 + 4 + 8 + 16 + 64 + 2048);
    EXPECT_TRUE(Bar->btnStop->isVisibleTo(Bar->paButtons));
    // Every button off: 0 and panels of their margins alone.
    for (const char* N : {"miBtnGoHome", "miBtnPause", "miBtnStop", "miBtnBack", "miBtnFavoriten", "miBtnFind"})
        Click(N);
    // The loop clicks each of the six checked items once. One left out would leave its bit
    // standing here.
    EXPECT_EQ(Configuration->TimepanelButtons, 0);
    for (TdzImageButton* B : {Bar->btnGoHome, Bar->btnStart, Bar->btnPause, Bar->btnStop, Bar->btnBack, Bar->btnHotkeyProjects, Bar->btnFavoriten})
        EXPECT_FALSE(B->isVisibleTo(B->parentWidget())) << B->objectName().toStdString();
    EXPECT_EQ(Bar->paButtons->width(), 8);

    // A size item stores the size and resizes the buttons.
    Configuration->TimepanelButtons = 4;
    // Resizing the buttons changes the bar's size but must not move it, so the position is
    // compared at the end.
    const QPoint At = Bar->pos();
    Bar->miKnopfgroesse->actions().at(2)->trigger();
    EXPECT_EQ(Configuration->TimeWindowButtonSize, 2);
    EXPECT_EQ(Bar->btnPause->ButtonSize(), TdzButtonSize(2));
    // The pixel heights are not fixed by the test. It only asks that small comes out lower than
    // large.
    const int Big = Bar->btnPause->height();
    Bar->miKnopfgroesse->actions().at(0)->trigger();
    EXPECT_EQ(Configuration->TimeWindowButtonSize, 0);
    EXPECT_LT(Bar->btnPause->height(), Big);
    EXPECT_EQ(Bar->pos(), At);
}

TEST_P(TimepanelContextMenusTest, TheDocumentMenuListsTheThreeKindsWithinTheSecurityLevel)
{
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde', 1)"), {Client});
    const QString M = MakeProject(QStringLiteral("Haupt")), S = SubProject(QStringLiteral("Teil"), M),
                  Other = SubProject(QStringLiteral("Anderes"), M);
    // Only the sub-project "Teil" gets the client. "Anderes" stays without one, which the second
    // half of the test uses.
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"), {Client, S});
    Document("Pflichtenheft", 1, 1, 0, S, M, {}, QStringLiteral("/tmp/pflichtenheft.pdf"));
    Document("Angebot", 2, 1, 0, S, M);
    Document("Geheim", 3, 1, 0, S, M);           // above the user's level 2
    Document("Nicht in der Leiste", 1, 0, 0, S, M);
    Document("Richtlinie", 1, 1, 1, Other, M);   // general document of the main project
    Document("Nur dort", 1, 1, 0, Other, M);     // not general
    Document("Kundenvertrag", 1, 1, 0, {}, {}, Client);
    // Belongs to another client number, so it must not appear for the running project.
    Document("Fremder Kunde", 1, 1, 0, {}, {}, NumberedGUID(7));
    SysConfiguration.ModuleActiveDMS = true;
    StartBar();
    Run(S);
    Rights({RightDocuments});
    ASSERT_EQ(Bar->ContextMenuOf(Bar->lbDocuments), Bar->pmDocuments);
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbDocuments));
    // The project's own documents come sorted by title, though they were inserted the other way
    // round. "Richtlinie" arrives through the common main project because it is marked as general,
    // "Nur dort" does not.
    const QString Full = QStringLiteral("Neues Dokument anfügen|-|Angebot|Pflichtenheft|-|Allgemeine Projektdokumente>[Richtlinie]|-|Kundendokumente>[Kundenvertrag]");
    EXPECT_EQ(Items(Bar->pmDocuments), Full);
    // Filled anew each time, not twice.
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbDocuments));
    EXPECT_EQ(Items(Bar->pmDocuments), Full);
    // A document item opens its document.
    QString Opened;
    // Takes the place of opening the file and checks that a plain click asks neither for editing
    // nor for a choice of program.
    OpenDocumentHook = [&](const QString& Nr, bool Edit, bool OpenWith) {
        EXPECT_FALSE(Edit || OpenWith);
        Opened = Nr;
        return true;
    };
    QAction* Item = nullptr;
    for (QAction* A : Bar->pmDocuments->actions())
        if (A->text() == QStringLiteral("Pflichtenheft"))
            Item = A;
    ASSERT_TRUE(Item);
    Item->trigger();
    // The hook writes into a local variable, so it is removed as soon as the click is done.
    OpenDocumentHook = nullptr;
    EXPECT_EQ(Opened, Value(QStringLiteral("select document_nr from documents where title = 'Pflichtenheft'")).toString());
    // Without client documents and general ones the sub-menus drop out.
    Run(Other);
    ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbDocuments));
    // For "Anderes" the general document is one of its own, so it moves from the sub-menu into the
    // main list.
    EXPECT_EQ(Items(Bar->pmDocuments), QStringLiteral("Neues Dokument anfügen|-|Nur dort|Richtlinie"));
    // Without the module, the right or a running project: the fixed items.
    for (int Step = 0; Step < 3; ++Step) {
        // Each step removes one condition: 0 the module, 1 the right, 2 the running project. Only
        // without a running project is the first entry disabled, as there is nothing to attach a
        // document to.
        SysConfiguration.ModuleActiveDMS = Step != 0;
        if (Step == 1)
            Rights({});
        if (Step == 2) {
            Rights({RightDocuments});
            GlobalProjectList->Stop();
        }
        ASSERT_TRUE(Bar->PrepareContextMenu(Bar->lbDocuments));
        EXPECT_EQ(Items(Bar->pmDocuments), Step == 2 ? QStringLiteral("(Neues Dokument anfügen)|-") : QStringLiteral("Neues Dokument anfügen|-")) << Step;
    }
}

TEST_P(TimepanelContextMenusTest, EmailReportsNameTheProjectsAndWriteACleanFileIntoAFreshFolder)
{
    // The name contains ":" and "/", which are allowed in a caption but have to be replaced in the
    // file name.
    Exec(QStringLiteral("insert into clients (client_nr, clientname, active) values (?, 'Kunde: A/B', 1)"), {Client});
    const QString M = MakeProject(QStringLiteral("Haupt")), S = SubProject(QStringLiteral("Teil"), M);
    // Both levels get the client, because the menu names it for the main project and for the
    // sub-project.
    Exec(QStringLiteral("update projects set client_nr = ? where project_nr in (?, ?)"), {Client, M, S});
    SysConfiguration.ModuleActiveClients = true;
    StartBar();
    Run(S);
    Admin();
    // A project manager that cannot print: every command is disabled.
    TProjectManagerIntf* PM = Main->Projectmanager();
    // The bar finds out whether printing is possible by this function being set, so null disables
    // the commands while the menu still opens.
    PM->PrintProjects = nullptr;
    ASSERT_TRUE(Bar->pmEmailreportPopup());
    for (QAction* A : {Bar->miEmailReportKunde, Bar->miEmailReportHauptprojekt, Bar->miEmailReportNurTeilprojekt})
        EXPECT_FALSE(A->isEnabled()) << A->objectName().toStdString();
    QList<TProjectManagerIntf::TPrintProjectsRequest> Printed;
    bool Write = true;
    // Plays the report printer. It keeps the request, writes a small file under the name asked for
    // and returns that name; an empty name means that nothing was printed.
    PM->PrintProjects = [&](const TProjectManagerIntf::TPrintProjectsRequest& R) {
        Printed << R;
        if (!Write)
            return QString();
        QFile F(R.FileName);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("%PDF-1.4\n");
        return R.FileName;
    };
    QStringList Mails;
    auto SavedMail = SendReportEmailHook;
    SendReportEmailHook = [&](const QString& File, const QString& To, const QString& Subject, const QString&, bool Dialog) {
        // Puts each mail into one line of file, recipient, subject and the dialog mark, so one
        // comparison checks all of them. The recipient stays empty.
        Mails << QFileInfo(File).fileName() + QStringLiteral("|") + To + QStringLiteral("|") + Subject
                     + (Dialog ? QStringLiteral("|dialog") : QString());
        return true;
    };
    ASSERT_TRUE(Bar->pmEmailreportPopup());
    EXPECT_EQ(Items(Bar->pmEmailreport),
              QStringLiteral("(E-Mailreport verschicken)|-|Alle Projekte des Kunden: \"Kunde: A/B\"|Alle Hauptprojekte des Kunden: \"Kunde: A/B\"|-|Ganzes Hauptprojekt: \"Kunde: A/B » Haupt\"|Nur Hauptprojekt: \"Kunde: A/B » Haupt\"|Nur Unterprojekt: \"")
                  + Project(S)->FullProjectname() + QStringLiteral("\""));
    Bar->miEmailReportKunde->trigger();
    ASSERT_EQ(Printed.size(), 1);
    // A report for the client is asked for by client number alone. The project number stays empty,
    // and MainOnly separates all projects from the main ones.
    EXPECT_EQ(Printed[0].Client_nr, Client);
    EXPECT_TRUE(Printed[0].Project_nr.isEmpty());
    EXPECT_FALSE(Printed[0].MainOnly);
    // ":" and "/" become blanks; the file stands in the program's folder.
    EXPECT_EQ(QFileInfo(Bar->LastReportFile).fileName(), QStringLiteral("Kunde  A B.pdf"));
    // Written into a fresh folder of its own, which is gone after sending.
    const QFileInfo Folder(QFileInfo(Bar->LastReportFile).absolutePath());
    EXPECT_TRUE(Folder.fileName().startsWith(QStringLiteral("kelvo-report-"))) << Folder.filePath().toStdString();
    EXPECT_EQ(Folder.dir().absolutePath(), QDir(GetTempDir()).absolutePath());
    // LastReportFile still holds the path after the folder has been removed, which is what lets
    // the test look at the name afterwards.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Bar->LastReportFile).absolutePath()));
    EXPECT_EQ(Mails, (QStringList{QStringLiteral("Kunde  A B.pdf||Kelvo: Kunde: A/B|dialog")}));
    Bar->miEmailReportKundeHaupt->trigger();
    EXPECT_TRUE(Printed.last().MainOnly);
    Bar->miEmailReportHauptprojektOnly->trigger();
    // The sub-project is running, yet the request names its main project.
    EXPECT_EQ(Printed.last().Project_nr, M);
    EXPECT_TRUE(Printed.last().MainOnly);
    // Nothing printed: nothing sent.
    Write = false;
    Mails.clear();
    Bar->miEmailReportKunde->trigger();
    // A failed print must also clear the path of the report before, or the earlier file would look
    // like the result.
    EXPECT_TRUE(Bar->LastReportFile.isEmpty());
    EXPECT_TRUE(Mails.isEmpty());
    // A main project, or a project with sub-projects: no "Nur Unterprojekt".
    Run(M);
    ASSERT_TRUE(Bar->pmEmailreportPopup());
    EXPECT_FALSE(Bar->miEmailReportNurTeilprojekt->isEnabled());
    // Both replacements refer to locals of this test, so they are taken out before it ends.
    SendReportEmailHook = SavedMail;
    PM->PrintProjects = nullptr;
}

TEST_P(TimepanelContextMenusTest, DoubleClicksReachTheirActions)
{
    const QString A = MakeProject(QStringLiteral("Alpha"));
    StartBar();
    Run(A);
    Admin();
    int Show = 0, Stats = 0, Edit = 0, Todo = 0;
    // The counters are added to the real actions, which still do their work. That is why the
    // windows they open are replaced by hooks further down.
    FakeAction("acProjectAnzeigenAktivesProjekt", Show);
    FakeAction("acAktionStatistik", Stats);
    FakeAction("acEditCurrentTimestamp", Edit);
    // The task list action is a member of the concrete window class, so the interface alone is not
    // enough here.
    auto* PMW = dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager());
    ASSERT_TRUE(PMW);
    QObject::connect(PMW->acAktionToDo, &QAction::triggered, [&Todo] { ++Todo; });
    // The windows the two commands open.
    ShowStatistikHook = [](int, const QString&, const QString&) {};
    const auto SavedInfo = ShowProjectInfoHook;
    ShowProjectInfoHook = [](QWidget*, const QString&, bool, int) { return false; };
    // Brings the state of the actions up to date after the statistics hook was set, before they
    // are triggered through the bar.
    PMW->DisplayStatus();
    struct Case { int Setting; int Show, Stats; };
    // Setting 1 shows the project, 3 opens the statistics, 0 does nothing. Two labels are clicked
    // for each row, hence the factor 2 in the checks.
    for (const Case& C : {Case{1, 1, 0}, Case{3, 0, 1}, Case{0, 0, 0}}) {
        Configuration->DoubelClickActionTimePanel = C.Setting;
        Show = Stats = 0;
        DoubleClick(Bar->lbActiveProject);
        DoubleClick(Bar->lbBG);
        EXPECT_EQ(Show, 2 * C.Show) << C.Setting;
        EXPECT_EQ(Stats, 2 * C.Stats) << C.Setting;
    }
    // 2 and Ctrl show or hide the project manager window.
    Configuration->DoubelClickActionTimePanel = 2;
    // The test does not assume whether the window is open at this point, only that each of the two
    // clicks turns it over.
    const bool Visible = PMW->isVisible();
    DoubleClick(Bar->lbBenutzername);
    EXPECT_NE(PMW->isVisible(), Visible);
    Configuration->DoubelClickActionTimePanel = 1;
    Show = 0;
    DoubleClick(Bar->lbBenutzername, Qt::ControlModifier);
    EXPECT_EQ(PMW->isVisible(), Visible);
    // Ctrl takes precedence over the setting: with 1 set, the project must not be shown as well.
    EXPECT_EQ(Show, 0);
    for (TdzLabel* L : {Bar->lbTime, Bar->lbCountdown, Bar->lbTimeTotal})
        DoubleClick(L);
    // One edit for each of the three time labels.
    EXPECT_EQ(Edit, 3);
    // The task list only while its action is visible.
    DoubleClick(Bar->lbTasks);
    PMW->acAktionToDo->setVisible(false);
    DoubleClick(Bar->lbTasks);
    // Two double clicks but one count: the second came after the action had been hidden.
    EXPECT_EQ(Todo, 1);
    // The documents: the running project's properties on page 7.
    QString ShownNr;
    int Page = -1;
    // Records the project and the page instead of opening the window; page starts at -1, so a call
    // that never comes is not mistaken for page 0.
    ShowProjectInfoPageHook = [&](QWidget*, const QString& Nr, int P) {
        ShownNr = Nr;
        Page = P;
        return true;
    };
    DoubleClick(Bar->lbDocuments);
    ShowProjectInfoPageHook = nullptr;
    ShowProjectInfoHook = SavedInfo;
    EXPECT_EQ(ShownNr, A);
    EXPECT_EQ(Page, 7);
}

TEST_P(TimepanelContextMenusTest, TheValuesRightClickMenus)
{
    StartBar();
    // The tray menu belongs to the project manager's window and is found by its object name. The
    // bar shares it instead of having a copy.
    QMenu* Tray = Main->Projectmanager()->Window()->findChild<QMenu*>(QStringLiteral("pmTraybar"));
    ASSERT_TRUE(Tray);
    for (QWidget* W : std::initializer_list<QWidget*>{Bar->lbBG, Bar->lbActiveProject, Bar->lbMoney, Bar->lbCountdown})
        EXPECT_EQ(Bar->ContextMenuOf(W), Tray) << W->objectName().toStdString();
    // A button, its panel and the sub-project panel lead to the same menu, so a click beside a
    // button works like one on it.
    for (QWidget* W : std::initializer_list<QWidget*>{Bar->paButtons1, Bar->btnBack, Bar->paSubprojects})
        EXPECT_EQ(Bar->ContextMenuOf(W), Bar->pmButtons) << W->objectName().toStdString();
    // A right click opens the menu that is ready; one whose check fails stays shut.
    auto RightClick = [](QWidget* W) {
        // Sends the request for a menu straight to the label, so the whole way from the event to
        // the open menu is covered, not just the preparation.
        QContextMenuEvent E(QContextMenuEvent::Mouse, QPoint(2, 2), W->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(W, &E);
    };
    Admin();
    RightClick(Bar->lbTimeTotal);
    EXPECT_TRUE(Bar->pmNachtrag->isVisible());
    // The day total opens the menu without the sums, which belong to the time label only.
    EXPECT_FALSE(Bar->miSitzungssumme->isVisible());
    Bar->pmNachtrag->hide();
    // Takes away the right for the progress menu, so its preparation fails and the right click
    // below must open nothing.
    Rights({});
    RightClick(Bar->lbProzent);
    EXPECT_FALSE(Bar->pmFortschritt->isVisible());
}

KL_INSTANTIATE_DB_TESTS(TimepanelContextMenusTest);
