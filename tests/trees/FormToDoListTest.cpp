// The floating task window: the four modes follow the running project (and
// the selected client) with their titles and counts, only the session
// user's tasks; a collapsed window reads nothing but F5 does; Insert
// outside the tree opens a new task; the quick entry adds and selects with
// Enter and also starts work with Ctrl+Enter.
#include "TreesFixture.h"
#include "support/XvfbChild.h"

#include "trees/FormToDoList.h"
#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTodo.h"

#include "controls/dzLabel.h"
#include "controls/dzPanel.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

using namespace kl;
using namespace kl::test;

namespace {

// Three projects with one task each for the session user: Beta lies under Alpha, Delta stands
// alone with another client. That makes the modes tell apart by number: all gives 3, client and
// main project give 2, the sub-project alone gives 1.
class ToDoListTest : public TreesTest {
public:
    QString Alpha, Beta, Delta;
    TClient AlphaClient;
    void SetUp() override
    {
        TreesTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Beta = MakeProject({.Name = QStringLiteral("Beta"), .Parent = Alpha});
        Delta = MakeProject({.Name = QStringLiteral("Delta")});
        // Moves Delta to a client of its own, so that the client mode has something to leave out.
        // It has to happen before Load, which reads the projects.
        Exec(QStringLiteral("update projects set client_nr = ? where project_nr = ?"),
             {AddClient({.Name = QStringLiteral("Beta GmbH")}), Delta});
        // Only the key is filled in. It is the client under which the tasks of Alpha and Beta are
        // expected.
        AlphaClient.client_nr = NumberedGUID(1);
        MakeTodo(Alpha, 0, false, User, QStringLiteral("a"));
        MakeTodo(Beta, 0, false, User, QStringLiteral("b"));
        MakeTodo(Delta, 0, false, User, QStringLiteral("d"));
        // MakeTodo runs first and its key goes into the update, which hands the task to the other
        // user. The counts below stay at 3 only if the window leaves this one out.
        Exec(QStringLiteral("update todo set user_nr = ? where todo_nr = ?"),
             {Other, MakeTodo(Alpha, 0, false, User, QStringLiteral("someone else's"))});
        // There is no where clause, so it reaches only the tasks that exist now. Tests that add
        // tasks later run the same statement again.
        Exec(QStringLiteral("update todo set todocategory_nr = ?"), {NumberedGUID(1)});
        ASSERT_TRUE(Load());
        GlobalProjectList = PL.get();
        // The configuration outlives a single test and the modes are stored in it, so the mode is
        // set here and again in TearDown.
        Configuration->ToDoMode = tmAll;
    }
    void TearDown() override
    {
        GlobalProjectList = nullptr;
        Configuration->ToDoMode = tmAll;
        TreesTest::TearDown();
    }
    // Builds a window without showing it. No task counts as running, and the checked button means
    // dropped down, the state in which DisplayList reads.
    std::unique_ptr<TfrmToDoList> Window()
    {
        auto W = std::make_unique<TfrmToDoList>();
        W->vtvTodo->RunningTodo_Nr = [] { return QString(); };
        W->btnMinimize->setChecked(true);
        return W;
    }
    static QStringList Subjects(const TdzKLTreeTodo& T)
    {
        QStringList L;
        T.ForEachNode([&](const QModelIndex& I) {
            if (const TTodoRec* R = T.Rec(I); R && R->Nodetype == nttdTodo)
                L << R->subject;
        });
        L.sort();
        return L;
    }
};

} // namespace

TEST_P(ToDoListTest, TheModesFollowTheRunningProjectWithTheirTitles)
{
    struct Case {
        const char* Name;
        bool Running;
        bool ClientSelected;
        // A pointer to member, because each case builds its own window and the action can only be
        // looked up once that window exists.
        QAction* TfrmToDoList::*Item;
        QString Title;
        QStringList Listed;
    };
    const QStringList All{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")};
    // Three rows end in the full list: the chosen one, and the two where a mode has nothing to go
    // by, that is no running project or no selected client. The others narrow it: with Beta
    // running, its main project Alpha gives "a" and "b", Beta alone gives "b".
    const Case Cases[] = {
        {"nothing running: the current project lists all", false, false, &TfrmToDoList::miNuraktuellesProjekt,
         QStringLiteral("Aufgaben < Alle Projekte >: 3"), All},
        {"all projects", true, false, &TfrmToDoList::miAlles, QStringLiteral("Aufgaben < Alle Projekte >: 3"), All},
        {"client without a selected client", true, false, &TfrmToDoList::miGanzerKunde,
         QStringLiteral("Aufgaben < Alle Projekte >: 3"), All},
        {"client", true, true, &TfrmToDoList::miGanzerKunde, QStringLiteral("Aufgaben Kunde: 2"),
         {QStringLiteral("a"), QStringLiteral("b")}},
        {"main project of the running sub-project", true, false, &TfrmToDoList::miNurOberProjekt,
         QStringLiteral("Laufendes Hauptprojekt: 2"), {QStringLiteral("a"), QStringLiteral("b")}},
        {"the running project alone", true, false, &TfrmToDoList::miNuraktuellesProjekt,
         QStringLiteral("Laufendes Unterprojekt: 1"), {QStringLiteral("b")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto W = Window();
        // Set for each case, also to null, so a client from the row before does not leak into the
        // next one.
        PL->SetSelectedClient(C.ClientSelected ? &AlphaClient : nullptr);
        if (C.Running)
            SetActiveProject(Beta);
        else
            PL->Stop();
        (W.get()->*C.Item)->trigger();
        EXPECT_EQ(W->lbTitle->Caption(), C.Title);
        EXPECT_EQ(Subjects(*W->vtvTodo), C.Listed);
        EXPECT_TRUE((W.get()->*C.Item)->isChecked()) << "the chosen mode stays checked";
        // UpdateControls sets the check marks anew, so a mark that survives it comes from the
        // stored mode and not just from the click.
        W->UpdateControls();
        EXPECT_TRUE((W.get()->*C.Item)->isChecked()) << "and is the stored mode";
    }
    // The list was given the address of a fixture member, so the selection is dropped before the
    // fixture goes away.
    PL->SetSelectedClient(nullptr);
    PL->Stop();
}

TEST_P(ToDoListTest, TheDisplayFilterNamesItselfInTheTitle)
{
    auto W = Window();
    EXPECT_EQ(W->vtvTodo->FilterState, klfstdAll) << "the window's stored filter, all by default";
    // Setting the field changes nothing on screen; DisplayList applies it and builds the title
    // from it.
    W->vtvTodo->FilterState = klfstdOpen;
    W->DisplayList();
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben < Alle Projekte > [Offene]: 3"));
    // Finishes one of the three tasks, so the filter for done tasks must count 1.
    Exec(QStringLiteral("update todo set donedate = ") + SQLDateTime(Clock) + QStringLiteral(" where text = 'a'"));
    W->vtvTodo->FilterState = klfstdDone;
    W->DisplayList();
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben < Alle Projekte > [Erledigte]: 1"));
}

TEST_P(ToDoListTest, CollapsedItReadsNothingButF5ReadsAnyway)
{
    auto W = Window();
    W->btnMinimize->setChecked(false);
    W->DisplayList();
    EXPECT_TRUE(Subjects(*W->vtvTodo).isEmpty());
    // The title carries no mode and no count as long as nothing was read. Other tests here use the
    // same sign to see whether a read took place.
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben"));
    // A release and not a press, because that is the event this window acts on; Insert is sent the
    // same way.
    QTest::keyRelease(W.get(), Qt::Key_F5);
    EXPECT_EQ(Subjects(*W->vtvTodo).size(), 3);
}

// A re-read with an empty key (F5, the window's own re-read) keeps the
// selected task focused and selected, not the first one of the list.
TEST_P(ToDoListTest, ReReadsKeepTheSelectedTask)
{
    auto W = Window();
    W->DisplayList();
    TdzKLTreeTodo* T = W->vtvTodo;
    // Looks a task up by its subject each time. A re-read rebuilds the list, so an index kept from
    // before must not be used afterwards.
    auto NodeOf = [&](const QString& Subject) {
        QModelIndex Found;
        T->ForEachNode([&](const QModelIndex& I) {
            if (const TTodoRec* R = T->Rec(I); R && R->Nodetype == nttdTodo && R->subject == Subject)
                Found = I;
        });
        return Found;
    };
    // Checks focus and selection separately, since the test below lets them point to different
    // tasks. The ASSERT leaves only this lambda.
    auto ExpectSelected = [&](const QString& Subject) {
        const QModelIndex N = NodeOf(Subject);
        ASSERT_TRUE(N.isValid());
        EXPECT_EQ(T->FocusedNode(), N);
        EXPECT_EQ(T->SelectedListTodo_Nr(), T->Rec(N)->todo_nr);
    };
    QStringList Order;
    // Keeps the tree's own order, unlike Subjects, because the test needs to know which task is
    // first and which is last.
    T->ForEachNode([&](const QModelIndex& I) {
        if (const TTodoRec* R = T->Rec(I); R && R->Nodetype == nttdTodo)
            Order << R->subject;
    });
    ASSERT_EQ(Order.size(), 3);
    // The last task is used since falling back to the first one is the mistake to catch; with the
    // first one selected it would go unnoticed.
    const QString Last = Order.last();

    T->SetFocusedNode(NodeOf(Last));
    QTest::keyRelease(W.get(), Qt::Key_F5);
    ExpectSelected(Last);
    W->DisplayList();
    ExpectSelected(Last);

    // The focused node no longer selected (Ctrl+click): the task still
    // selected is the one kept.
    T->SetFocusedNode(NodeOf(Order[1]));
    // NoUpdate moves the focus to the last task and leaves the selection on the second. After the
    // re-read both must be on the second.
    T->selectionModel()->setCurrentIndex(NodeOf(Last), QItemSelectionModel::NoUpdate);
    QTest::keyRelease(W.get(), Qt::Key_F5);
    ExpectSelected(Order[1]);

    // A key named by the caller still wins.
    T->Read(T->Rec(NodeOf(Order[0]))->todo_nr);
    ExpectSelected(Order[0]);
}

TEST_P(ToDoListTest, SelfSizingDockedToTheBottomGrowsUpwardsAndKeepsItsLowerEdge)
{
    Configuration->ToDoAutoResize = true;
    auto W = Window();
    // A fixed area of 800 by 600 replaces the real screen, so the positions below can be checked
    // as plain numbers.
    W->WorkArea = [] { return QRect(0, 0, 800, 600); };
    // The lower edge is put exactly on 600, which is what makes the window count as docked. From
    // there growth has to come out of y: with 50 more pixels of height, y must drop by 50.
    W->move(100, 600 - W->height());
    W->DisplayList();
    const int Three = W->height();
    EXPECT_EQ(W->y() + W->height(), 600);
    for (int i = 0; i < 6; ++i)
        MakeTodo(Alpha, 0, false, User, QStringLiteral("more %1").arg(i));
    // The six new tasks get the category that SetUp gave to the first ones.
    Exec(QStringLiteral("update todo set todocategory_nr = ?"), {NumberedGUID(1)});
    W->DisplayList();
    EXPECT_GT(W->height(), Three) << "more rows, more height";
    EXPECT_EQ(W->y() + W->height(), 600) << "the lower edge stays on the bottom";
    // Self-sizing fixes the height by making the least and the greatest the same.
    EXPECT_EQ(W->minimumHeight(), W->maximumHeight()) << "the user cannot stretch it";

    // Not docked: never below the work area.
    W->move(100, 500);
    // Only 100 pixels are left below y = 500, so a taller window has to be moved up.
    W->DisplayList();
    EXPECT_LE(W->y() + W->height(), 600);
}

TEST_P(ToDoListTest, InsertOutsideTheTreePressesTheAddButton)
{
    auto W = Window();
    int Pressed = 0;
    // Counts the button's signal, so the test sees the press itself and does not depend on what
    // the button opens.
    QObject::connect(W->btnAdd, &QToolButton::clicked, [&] { ++Pressed; });
    QTest::keyRelease(W.get(), Qt::Key_Insert);
    EXPECT_EQ(Pressed, 1);
}

TEST_P(ToDoListTest, QuickEntryAddsAndSelectsAndCtrlEnterStartsWork)
{
    auto W = Window();
    // The entry field can take the keyboard focus only in a visible window.
    W->show();
    SetActiveProject(Delta);
    W->DisplayList();
    ASSERT_TRUE(W->edQuickTaskEntry->isVisible());
    // Waits for the focus before typing, for 3000 ms at most. The modifier goes with Return alone;
    // the text is typed without it.
    auto Enter = [&](const QString& Text, Qt::KeyboardModifiers M) {
        W->activateWindow();
        W->edQuickTaskEntry->setFocus(Qt::MouseFocusReason);
        QTest::qWaitFor([&] { return W->edQuickTaskEntry->hasFocus(); }, 3000);
        QTest::keyClicks(W->edQuickTaskEntry, Text);
        QTest::keyClick(W->edQuickTaskEntry, Qt::Key_Return, M);
    };
    Enter(QStringLiteral("Angebot schreiben"), Qt::NoModifier);
    const TTodoRec* R = W->vtvTodo->SelectedData();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->subject, QStringLiteral("Angebot schreiben"));
    EXPECT_EQ(R->project_nr, Delta) << "on the running project";
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty()) << "Enter only adds";

    Enter(QStringLiteral("Rechnung pruefen"), Qt::ControlModifier);
    // Fetched again because the second entry changed the list; the record pointer from before may
    // no longer be valid.
    R = W->vtvTodo->SelectedData();
    ASSERT_TRUE(R);
    EXPECT_EQ(R->subject, QStringLiteral("Rechnung pruefen"));
    EXPECT_EQ(PL->ActiveTodo_Nr(), R->todo_nr) << "Ctrl+Enter starts work on it";
    // Three tasks from SetUp and the two typed here. The mode is still the one for all projects,
    // so the running Delta does not narrow the list.
    EXPECT_EQ(Subjects(*W->vtvTodo).size(), 5);
    W->hide();
    PL->Stop();
}

// The strip at the right edge widens by 200 and narrows by 200; with
// AutoCenter the window keeps to the right edge. Its state is kept.
TEST_P(ToDoListTest, TheResizeStripWidensAndNarrowsByTwoHundred)
{
    auto W = Window();
    W->WorkArea = [] { return QRect(0, 0, 1000, 700); };
    W->resize(300, 300);
    W->move(100, 50);
    Configuration->AutoCenter = false;
    W->btnResize->click();
    EXPECT_EQ(W->width(), 500);
    EXPECT_EQ(W->x(), 100) << "stays where it is without AutoCenter";
    // The test has not called DisplayList, so the count in the title shows that the click on the
    // strip did the reading.
    EXPECT_TRUE(W->lbTitle->Caption().endsWith(QStringLiteral(": 3"))) << "the list is read";
    W->WriteSettings();
    // A second window made after WriteSettings: it can know the strip's state only from the stored
    // settings.
    auto Again = Window();
    EXPECT_TRUE(Again->btnResize->isChecked()) << "ResizeDown read back";

    Configuration->AutoCenter = true;
    W->btnResize->click();
    EXPECT_EQ(W->width(), 300);
    // Narrowing from 500 to 300 would leave x at 100; with AutoCenter x becomes 1000 - 300 = 700.
    EXPECT_EQ(W->x(), 1000 - 300) << "kept to the right edge";
    Configuration->AutoCenter = false;
}

// Shown, the window takes ToDoDroppedDown: collapsed it is the title strip
// and reads nothing; expanding reads and brings back the user's height
// (a stored height under 10 is read as 10 and raised to 100), also after
// it was hidden collapsed. Hidden by the user, ToDoWindowVisible is cleared; hidden while the program closes,
// it stays.
TEST_P(ToDoListTest, ShowingFollowsTheDropDownSettingAndHidingKeepsTheVisibility)
{
    // With self-sizing on, the row count would set the height and the stored one could not be
    // tested.
    Configuration->ToDoAutoResize = false;
    Configuration->ToDoDroppedDown = false;
    // Written before the window is made, so that the window finds the small value when it reads
    // its settings.
    WriteUserParam(QStringLiteral("frmToDoList"), QStringLiteral("height"), 3);
    auto W = Window();
    bool Closing = false;
    // Captured by reference, so the test can switch to "closing" later with the same window.
    W->ProgramClosing = [&] { return Closing; };
    W->WorkArea = [] { return QRect(0, 0, 1000, 700); };
    Configuration->ToDoWindowVisible = true;
    W->show();
    EXPECT_FALSE(W->btnMinimize->isChecked());
    // Collapsed height is the header plus 3 pixels.
    EXPECT_EQ(W->height(), W->paHeader->height() + 3);
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben")) << "collapsed: nothing read";
    W->btnMinimize->click();
    EXPECT_TRUE(Configuration->ToDoDroppedDown);
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben < Alle Projekte >: 3"));
    EXPECT_EQ(W->height(), 100) << "a stored 3 gives the least height";
    W->resize(W->width(), 260);
    W->hide();
    EXPECT_FALSE(Configuration->ToDoWindowVisible) << "closed by the user";
    // Asked for as "Height" here and as "height" further down; both spellings must reach the same
    // stored value.
    EXPECT_EQ(ReadUserParam(QStringLiteral("frmToDoList"), QStringLiteral("Height"), 0).toInt(), 260);

    // Hiding cleared the flag, so it is set again to make the next hide tell something.
    Configuration->ToDoWindowVisible = true;
    W->show();
    EXPECT_EQ(W->height(), 260) << "the user's height comes back";
    // Hidden while collapsed, it still comes back expanded at that height.
    W->btnMinimize->click();
    W->hide();
    // The stored height is still 260 although the window was just the title strip when it was
    // hidden. Storing the strip's height instead would lose the user's size.
    EXPECT_EQ(ReadUserParam(QStringLiteral("frmToDoList"), QStringLiteral("height"), 0).toInt(), 260);
    Configuration->ToDoWindowVisible = true;
    W->show();
    // The drop-down setting was cleared by the collapse, so the window comes back collapsed, and
    // only the click below expands it.
    EXPECT_EQ(W->height(), W->paHeader->height() + 3);
    W->btnMinimize->click();
    EXPECT_EQ(W->height(), 260) << "not the least height";
    Closing = true;
    W->hide();
    EXPECT_TRUE(Configuration->ToDoWindowVisible) << "the program closing leaves it";
    Configuration->ToDoDroppedDown = true;
}

// The tree's new and edit actions open the task dialog for the running
// project with the normal priority; its OK re-reads the list. The preview
// opens below the window.
TEST_P(ToDoListTest, NewAndEditOpenTheTaskDialogForTheRunningProject)
{
    auto W = Window();
    SetActiveProject(Beta);
    // Key is copied here, because the hook receives it by reference and the caller's string may
    // change or end after the call.
    struct Call {
        QWidget* Owner;
        QString Key, Project;
        int Priority;
    };
    std::vector<Call> Calls;
    // The hook reads this when it is called, so one hook serves both the cancelled and the
    // confirmed dialog.
    bool Ok = false;
    ShowTodoEditForProjectHook = [&](QWidget* Owner, QString& Key, const QString& Project, int Priority) {
        Calls.push_back({Owner, Key, Project, Priority});
        return Ok;
    };
    W->vtvTodo->RunActionHandler(W->vtvTodo->OnActionNewClicked, QString());
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Owner, W.get());
    EXPECT_TRUE(Calls[0].Key.isEmpty());
    EXPECT_EQ(Calls[0].Project, Beta);
    // 3 is the normal priority that the window hands to the dialog.
    EXPECT_EQ(Calls[0].Priority, 3);
    EXPECT_EQ(W->lbTitle->Caption(), QStringLiteral("Aufgaben")) << "cancelled: not read";
    Ok = true;
    // The key must arrive in the dialog unchanged; no task with this key is needed, since the hook
    // only records it.
    W->vtvTodo->RunActionHandler(W->vtvTodo->OnActionEditClicked, QStringLiteral("{X}"));
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Key, QStringLiteral("{X}"));
    EXPECT_TRUE(W->lbTitle->Caption().endsWith(QStringLiteral(": 3"))) << "OK re-reads";
    // The hook refers to locals of this test and must be gone before they are.
    ShowTodoEditForProjectHook = nullptr;

    W->move(40, 120);
    QPoint At(10, 10);
    QString Text = QStringLiteral("t");
    // The point goes in and comes back changed: x stays 10, y becomes the window's lower edge, 120
    // plus its height. The text is left alone.
    W->vtvTodo->OnBeforePreviewHintShow(W->vtvTodo, At, Text);
    EXPECT_EQ(At, QPoint(10, 120 + W->height()));
    EXPECT_EQ(Text, QStringLiteral("t"));
    PL->Stop();
}

// The tool-window look reaches the list: its header takes the window's
// font, the list its colour; the title menu's stay-on-top item mirrors and
// drives the base's.
TEST_P(ToDoListTest, TheLookReachesTheListAndStayOnTopIsTheBases)
{
    auto W = Window();
    // TColor keeps red in the low byte, so 0x0000FF is red and appears as QColor(255, 0, 0) below.
    // The last value is a percentage: 50 gives 127 of 255, about 0.498.
    W->SetFont(QStringLiteral("DejaVu Sans"), 9, false, TColor(0x0000FF), true, 50);
    EXPECT_EQ(W->vtvTodo->header()->font().pointSize(), 9);
    EXPECT_EQ(W->vtvTodo->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(W->paHeader->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_NEAR(W->windowOpacity(), 127 / 255.0, 0.01);
    W->miImmerimVordergrund->setChecked(true);
    // Emitted by hand in place of opening the menu. The item in the title menu takes over the
    // state of the base's item at this moment.
    emit W->pmTitle->aboutToShow();
    EXPECT_TRUE(W->miImmerimVordergrund2->isChecked());
    W->miImmerimVordergrund2->trigger();
    // One click on the mirrored item has to reach four places: the base's item, the member, the
    // window flag and the stored setting.
    EXPECT_FALSE(W->miImmerimVordergrund->isChecked());
    EXPECT_FALSE(W->IsStayOnTop);
    EXPECT_FALSE(W->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The default is true, so a setting that was not written would fail the check.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("frmToDoList"), QStringLiteral("StayOnTop"), true).toBool());
    // The title menu: the window's items, then the base's "Schließen" last.
    const QList<QAction*> Items = W->pmTitle->actions();
    ASSERT_FALSE(Items.isEmpty());
    EXPECT_EQ(Items.first(), W->miAlles);
    EXPECT_EQ(Items.last(), W->miClose);
    // Counted because the window adds its own items to a menu shared with the base; the close item
    // must not appear twice.
    EXPECT_EQ(Items.count(W->miClose), 1);
}

TEST_P(ToDoListTest, TheNarrowColumnsShowTheirWholeCaption)
{
    auto W = Window();
    W->show();
    QHeaderView* H = W->vtvTodo->header();
    ASSERT_FALSE(W->vtvTodo->isHeaderHidden());
    for (const int C : {int(tdcolPriority), int(tdcolState)}) {
        if (H->isSectionHidden(C))
            continue;
        const QString Caption = H->model()->headerData(C, Qt::Horizontal).toString();
        SCOPED_TRACE(Caption.toStdString());
        // Checks the premise first: if the caption fitted into 24 pixels, the width check after it
        // would prove nothing.
        EXPECT_GT(H->fontMetrics().horizontalAdvance(Caption), 24) << "a caption wider than the icon column";
        EXPECT_GE(H->sectionSize(C), H->sectionSizeHint(C));
    }
    // The loop skips hidden columns and would pass without checking one, so at least the priority
    // column must be visible.
    EXPECT_FALSE(H->isSectionHidden(tdcolPriority));
}

// The window tried as a new user would: shown on the screen, the four
// modes with their titles, quick entry with Enter and Ctrl+Enter, self-sizing
// docked to the bottom, collapse, F5 and Insert; pictures of each step in
// the build folder's screenshots. Under Xvfb as the child of the test below.
TEST_P(ToDoListTest, TriedAsANewUserWould)
{
    // The add button works once the program has its task dialog.
    ShowTodoEditForProjectHook = [](QWidget*, QString&, const QString&, int) { return false; };
    const QString Dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../../screenshots");
    QDir().mkpath(Dir);
    const QString Platform = QGuiApplication::platformName();
    // Pending events are handled before the picture is taken, so it shows the finished state.
    // Platform and step are both in the file name.
    auto Shot = [&](QWidget* W, const char* Name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(W->grab().save(QDir(Dir).filePath(QStringLiteral("todowindow-%1-%2.png").arg(QLatin1String(Name), Platform))));
    };
    // Five rounds with a pause of 20 ms each, because layout and window moves can trigger further
    // events that a single pass would miss.
    auto Settle = [] {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
    };
    Configuration->ToDoAutoResize = true;
    Configuration->ToDoDroppedDown = true;
    // Made directly and not through Window(), so the real work area, the really running task and
    // the stored drop-down setting apply.
    TfrmToDoList W;
    W.vtvTodo->RunningTodo_Nr = [this] { return PL->ActiveTodo_Nr(); };
    const QRect Area = W.WorkArea();
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W, 30000));
    Settle();
    EXPECT_TRUE(W.btnMinimize->isChecked()) << "shown dropped down";
    EXPECT_EQ(W.lbTitle->Caption(), QStringLiteral("Aufgaben < Alle Projekte >: 3")) << "and read";

    // The four modes follow the running sub-project Beta.
    SetActiveProject(Beta);
    struct Mode {
        QAction* TfrmToDoList::*Item;
        const char* Name;
        QString Title;
    };
    // The client stays selected through all four modes; the expected counts show that only the
    // client mode looks at it.
    PL->SetSelectedClient(&AlphaClient);
    for (const Mode& M : {Mode{&TfrmToDoList::miAlles, "all", QStringLiteral("Aufgaben < Alle Projekte >: 3")},
                          Mode{&TfrmToDoList::miGanzerKunde, "client", QStringLiteral("Aufgaben Kunde: 2")},
                          Mode{&TfrmToDoList::miNurOberProjekt, "mainproject", QStringLiteral("Laufendes Hauptprojekt: 2")},
                          Mode{&TfrmToDoList::miNuraktuellesProjekt, "project", QStringLiteral("Laufendes Unterprojekt: 1")}}) {
        (W.*M.Item)->trigger();
        Settle();
        EXPECT_EQ(W.lbTitle->Caption(), M.Title) << M.Name;
        Shot(&W, M.Name);
    }
    PL->SetSelectedClient(nullptr);
    W.miAlles->trigger();

    // Quick entry: Enter adds and selects, Ctrl+Enter also starts work.
    auto Enter = [&](const QString& Text, Qt::KeyboardModifiers Mods) {
        W.activateWindow();
        W.edQuickTaskEntry->setFocus(Qt::MouseFocusReason);
        (void)QTest::qWaitFor([&] { return W.edQuickTaskEntry->hasFocus(); }, 3000);
        QTest::keyClicks(W.edQuickTaskEntry, Text);
        QTest::keyClick(W.edQuickTaskEntry, Qt::Key_Return, Mods);
        Settle();
    };
    Enter(QStringLiteral("Angebot schreiben"), Qt::NoModifier);
    ASSERT_TRUE(W.vtvTodo->SelectedData());
    EXPECT_EQ(W.vtvTodo->SelectedData()->subject, QStringLiteral("Angebot schreiben"));
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty());
    Enter(QStringLiteral("Rechnung pruefen"), Qt::ControlModifier);
    ASSERT_TRUE(W.vtvTodo->SelectedData());
    EXPECT_EQ(W.vtvTodo->SelectedData()->subject, QStringLiteral("Rechnung pruefen"));
    EXPECT_EQ(PL->ActiveTodo_Nr(), W.vtvTodo->SelectedData()->todo_nr) << "Ctrl+Enter starts work on it";
    // Asks for a repaint, so the picture shows the list with the task that has just been started.
    W.vtvTodo->viewport()->update();
    Shot(&W, "quickentry");

    // Docked to the bottom it grows upwards and keeps its lower edge.
    W.move(Area.right() - W.width(), Area.bottom() + 1 - W.height());
    Settle();
    // Reads once in the docked position, so the height kept below already fits the present rows
    // and the growth comes from the new tasks alone.
    W.DisplayList();
    Settle();
    const int Before = W.height();
    for (int i = 0; i < 5; ++i)
        MakeTodo(Alpha, 0, false, User, QStringLiteral("Noch %1").arg(i));
    Exec(QStringLiteral("update todo set todocategory_nr = ?"), {NumberedGUID(1)});
    QTest::keyRelease(&W, Qt::Key_F5);
    Settle();
    EXPECT_GT(W.height(), Before) << "five more rows";
    // QRect::bottom() is the last row inside, one less than top plus height. That is why the move
    // above adds 1 and this comparison does not.
    EXPECT_EQ(W.geometry().bottom(), Area.bottom()) << "the lower edge stays";
    // Three tasks from SetUp, two from the quick entry and five added here.
    EXPECT_TRUE(W.lbTitle->Caption().endsWith(QStringLiteral(": 10"))) << "F5 read the new tasks";
    Shot(&W, "docked");
    // Window 0 stands for the whole screen, which shows the docking; it is taken on xcb only.
    if (QScreen* S = W.screen(); S && Platform == QStringLiteral("xcb"))
        EXPECT_TRUE(S->grabWindow(0).save(QDir(Dir).filePath(QStringLiteral("todowindow-docked-screen-xcb.png"))));

    // Collapsed only the title strip is left, still on the bottom; F5 reads anyway.
    W.btnMinimize->click();
    Settle();
    EXPECT_EQ(W.height(), W.paHeader->height() + 3);
    EXPECT_EQ(W.geometry().bottom(), Area.bottom());
    MakeTodo(Alpha, 0, false, User, QStringLiteral("Im Zugeklappten"));
    Exec(QStringLiteral("update todo set todocategory_nr = ?"), {NumberedGUID(1)});
    QTest::keyRelease(&W, Qt::Key_F5);
    // The count goes from 10 to 11 while the window is collapsed, so the F5 read did take place.
    EXPECT_TRUE(W.lbTitle->Caption().endsWith(QStringLiteral(": 11")));
    Shot(&W, "collapsed");
    W.btnMinimize->click();
    Settle();
    EXPECT_GT(W.height(), W.paHeader->height() + 3);

    // Insert in the search field presses the add button.
    int Pressed = 0;
    QObject::connect(W.btnAdd, &QToolButton::clicked, [&] { ++Pressed; });
    W.edFilterText->setFocus(Qt::MouseFocusReason);
    (void)QTest::qWaitFor([&] { return W.edFilterText->hasFocus(); }, 3000);
    QTest::keyRelease(&W, Qt::Key_Insert);
    EXPECT_EQ(Pressed, 1);
    W.hide();
    // The hook makes the add button usable in this test only; later tests must not find it set.
    ShowTodoEditForProjectHook = nullptr;
    PL->Stop();
    Configuration->ToDoAutoResize = false;
}

// The Xvfb test below asks for the SQLite instance of this suite by name, so it depends on what is
// instantiated here.
KL_INSTANTIATE_DB_TESTS(ToDoListTest);

namespace {

// The trial above once more as a child program in a real window under Xvfb.
TEST(ToDoListUnderX, TriedAsANewUserWould)
{
    // The child process runs on xcb. Without this check, a run of all tests there would start
    // another child.
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        GTEST_SKIP() << "already the child";
    // An empty text means that all that is needed is there; otherwise it names what is missing and
    // becomes the reason for skipping.
    if (const QString Why = kl::test::XvfbChildMissing({}); !Why.isEmpty())
        GTEST_SKIP() << Why.toStdString();
    // The full name is built from the instantiation prefix, the suite, the test and the database.
    // Renaming one of these means changing this string too, or the child will not find the test.
    const kl::test::TXvfbChildRun R = kl::test::RunTestOnXvfb(QStringLiteral("Db/ToDoListTest.TriedAsANewUserWould/SQLite"), "KL_TODOLIST_X_CHILD");
    kl::test::ExpectXvfbChildPassed(R);
}

} // namespace
