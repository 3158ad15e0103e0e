// The to-do window in the running program: made after the login, shown at
// start exactly when the user wants it and may have it, toggled by the
// project manager's "A&ufgaben an/aus" and the F9 keys, re-read by the
// messaging run, stepping back while a modal window runs and keeping its
// visibility when the program closes. The window itself is a stand-in that
// counts what the program asks of it.
#include "StartupFixture.h"

#include "timing/FormInfo.h"
#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLHotkeys.h"
#include "timing/KLModalEvents.h"

#include "core/KLSysConfiguration.h"

#include <QAction>
#include <QMenuBar>

using namespace kl;
using namespace kl::test;

namespace {

class TFakeTodoWindow : public TfrmKLBaseToolwindow, public TTodoWindowIntf {
public:
    explicit TFakeTodoWindow(QWidget* Owner) : TfrmKLBaseToolwindow(QStringLiteral("frmToDoList"), Owner) {}
    TfrmKLBaseToolwindow* Form() override { return this; }
    void DisplayList() override { ++Reads; }
    void btnAddClick() override { ++Adds; }
    void DropDown() override { ++DropDowns; }
    void HidePreviewHint() override { ++HintsHidden; }
    int Reads = 0, Adds = 0, DropDowns = 0, HintsHidden = 0;
    // What ProgramClosing said at the last hide (kept past the window).
    static inline bool ClosingAtHide = false;

protected:
    void hideEvent(QHideEvent* E) override
    {
        ClosingAtHide = ProgramClosing && ProgramClosing();
        TfrmKLBaseToolwindow::hideEvent(E);
    }
};

class TodoWindowWiringTest : public StartupTest {
public:
    TFakeTodoWindow* Made = nullptr;
    bool SavedModule = SysConfiguration.ModuleActiveTodo;
    void SetUp() override
    {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        MainWindowHooks.CreateTodoWindow = [this](QWidget* Owner) {
            Made = new TFakeTodoWindow(Owner);
            return Made;
        };
    }
    void TearDown() override
    {
        for (const char* K : {"hk_todo_dropdown", "hk_todo_project", "hk_todo"})
            HotkeyActions.Named.erase(QLatin1String(K));
        SysConfiguration.ModuleActiveTodo = SavedModule;
        StartupTest::TearDown();
    }
    // Logs in (as administrator or not) with ToDoWindowVisible as given and
    // runs the start-up.
    void StartWith(bool Admin, bool Visible)
    {
        MakeUser({}, true, Admin);
        MakeProject(QStringLiteral("Alpha"));
        ASSERT_TRUE(Start());
        Configuration->ToDoWindowVisible = Visible;
        ASSERT_TRUE(Configuration->WriteConfig(User));
        Main->StartupTimerTimer();
        ASSERT_TRUE(Main->frmToDoList);
        ASSERT_EQ(Main->frmToDoList, Made);
    }
    TfrmProjectmanager* PM() const { return dynamic_cast<TfrmProjectmanager*>(Main->Projectmanager()); }
    static void Press(const char* Key) { HotkeyActions.Named.at(QLatin1String(Key))(); }
};

} // namespace

TEST_P(TodoWindowWiringTest, TheStartShowsItExactlyWhenWantedAndAllowed)
{
    struct Case {
        bool Admin, Visible, Shown;
    };
    for (const Case C : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(testing::Message() << "admin " << C.Admin << ", wanted " << C.Visible);
        StartWith(C.Admin, C.Visible);
        EXPECT_EQ(Made->isVisible(), C.Shown);
        EXPECT_EQ(PM()->acAktionToDo->isChecked(), C.Shown) << "the command's check follows the window";
        EXPECT_EQ(PM()->acAktionToDo->isVisible(), C.Admin) << "the command needs one of the task rights";
        TfrmKLBaseToolwindow* First = Made;
        Main->CreateTodoWindow();
        EXPECT_EQ(Main->frmToDoList->Form(), First) << "made once";
        Main.reset();
        Exec(QStringLiteral("delete from userprojects"));
        Exec(QStringLiteral("delete from projects"));
        Exec(QStringLiteral("delete from users where user_nr = ?"), {User});
    }
}

TEST_P(TodoWindowWiringTest, TheProjectManagerAndTheF9KeysShowAndHideIt)
{
    StartWith(true, false);
    TfrmProjectmanager* P = PM();
    ASSERT_TRUE(P);
    EXPECT_EQ(P->acAktionToDo->text(), QStringLiteral("A&ufgaben an/aus"));
    P->acAktionToDo->trigger();
    EXPECT_TRUE(Made->isVisible());
    EXPECT_TRUE(Configuration->ToDoWindowVisible);
    P->acAktionToDo->trigger();
    EXPECT_FALSE(Made->isVisible());
    EXPECT_FALSE(Configuration->ToDoWindowVisible);

    // F9 runs the command and drops the window down; the new-task key only
    // reaches a visible window.
    Press("hk_todo");
    EXPECT_EQ(Made->Adds, 0);
    Press("hk_todo_dropdown");
    EXPECT_TRUE(Made->isVisible());
    EXPECT_EQ(Made->DropDowns, 1);
    Press("hk_todo");
    EXPECT_EQ(Made->Adds, 1);
    // The project key unchecks the command before it runs: the window shows.
    Press("hk_todo_project");
    EXPECT_TRUE(Made->isVisible());
    EXPECT_EQ(Made->HintsHidden, 1);

    // The messaging run and a project started from the manager re-read a
    // visible window only.
    const int Reads = Made->Reads;
    Main->Messaging->Window.RefreshTodoList();
    EXPECT_EQ(Made->Reads, Reads + 1);
    Made->hide();
    Main->Messaging->Window.RefreshTodoList();
    EXPECT_EQ(Made->Reads, Reads + 1);

    // Without the task module the command does nothing.
    SysConfiguration.ModuleActiveTodo = false;
    SetTodoWindowVisible(true);
    EXPECT_FALSE(Made->isVisible());
}

TEST_P(TodoWindowWiringTest, ItsKeysAreThereWhenTheStartRegistersTheHotKeys)
{
    // The window itself may come later; its keys must be known when the
    // start registers the hot keys, or they are never grabbed.
    std::vector<bool> Known;
    MainWindowHooks.InitializeHotkeys = [&Known](bool FreeKeysOnly) {
        if (!FreeKeysOnly)
            for (const char* K : {"hk_todo_dropdown", "hk_todo_project", "hk_todo"})
                Known.push_back(HotkeyActions.Named.count(QLatin1String(K)) && HotkeyActions.Named.at(QLatin1String(K)));
    };
    SysConfiguration.ModuleActiveTodo = true;
    StartWith(true, false);
    EXPECT_EQ(Known, std::vector<bool>(3, true));
}

TEST_P(TodoWindowWiringTest, ItStepsBackForModalWindowsAndKeepsItsVisibilityWhenTheProgramCloses)
{
    StartWith(true, true);
    ASSERT_TRUE(Made->isVisible());
    Made->IsStayOnTop = true;
    Configuration->ToDoTransparent = true;
    Configuration->ToDoTransparentFaktor = 80;
    TModalEvents* Events = InstallModalEvents(*Main);
    Events->ApplicationEventsModalBegin();
    EXPECT_NEAR(Made->windowOpacity(), ModalWindowOpacity / 255.0, 0.01);
    EXPECT_FALSE(Made->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(Made->HintsHidden, 1);
    Events->ApplicationEventsModalEnd();
    EXPECT_NEAR(Made->windowOpacity(), 204 / 255.0, 0.01);
    EXPECT_TRUE(Made->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The help menu's "&Info ..." opens the about box.
    TfrmProjectmanager* P = PM();
    EXPECT_TRUE(P->miHilfe->actions().contains(P->acHelpInfo));
    P->acHelpInfo->trigger();
    EXPECT_TRUE(Forms.contains(QStringLiteral("frmInfo")));

    // Hidden by the user, the window is told the program is not closing.
    Made->hide();
    EXPECT_FALSE(TFakeTodoWindow::ClosingAtHide);
    Made->show();
    bool Released = false;
    QObject::connect(Made, &QObject::destroyed, [&] { Released = true; });
    ASSERT_TRUE(Main->FormClose());
    EXPECT_TRUE(Released);
    EXPECT_TRUE(TFakeTodoWindow::ClosingAtHide) << "hidden as the program closes: its visibility stays";
    EXPECT_FALSE(Main->frmToDoList);
    EXPECT_EQ(HotkeyActions.Named.count(QStringLiteral("hk_todo")), 0u);
}

KL_INSTANTIATE_DB_TESTS(TodoWindowWiringTest);
