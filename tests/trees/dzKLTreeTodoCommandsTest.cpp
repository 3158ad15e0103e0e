// The task list's commands on a real database: the enabling rules as a table
// over rights, selection, read-only, options and the running task; the
// context menu by node and column; the tool bar and its drop-down menus; and
// commands run end to end (done, reopen, state, delete of a running task,
// start and stop of a task and its project, the category and priority
// filters), refusals seen through the dialog layer.
#include "TreesFixture.h"

#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/KLMenuItemExtended.h"
#include "controls/KLFuncsWindows.h"
#include "controls/dzDateTimeEdit.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsTexts.h"
#include "rtl/DateUtils.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>

#include <map>

using namespace kl;
using namespace kl::test;

namespace {

// Keys of single rights, handed to PlainUser or added to UserRights directly. The enabling table
// shows what they open: with RView alone print and done stay enabled on the user's own task, while
// new, edit, delete, priority and export do not.
const char* const RNew = "{60A5D410-F7BA-45B9-92F8-344FCA6B6F11}";
const char* const REdit = "{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
const char* const RDelete = "{AE95B9F5-EA9B-44A7-8998-D1EF1B3B9E29}";
const char* const RView = "{E5573A42-083E-4E4E-9ACA-2C1F97982384}";
const char* const RProject = "{529C4168-02E3-416A-A780-1DFD32E205EF}";

// One task to insert. Empty strings are placeholders that Add resolves, so a test names only what
// it is about: {.Subject = "a"} becomes a task of normal priority in Alpha, owned and created by
// the session user, without a category. Designated initialisers must keep the order of the fields.
struct TTask {
    QString Subject;
    QString Project{};   // empty: Alpha
    QString User{};      // empty: the session user
    QString Creator{};   // empty: the session user
    int Priority = klpriNormal;
    QString Category{};  // empty: none
};

// Lays a small known world over the base fixture's database: two projects, two categories, and
// tasks each test adds itself. The tests drive a tree through Select, ExecutePopupmenuCommand and
// the menus, then compare the database with the tree's own records.
class TodoCommandsTest : public TreesTest {
public:
    QString Alpha, Delta, CatA, CatB;
    // Midnight of the fixture's clock, the base for the dates written and expected here. One unit
    // is a day, so Today0 - 1 is the day before. It holds 0 until SetUp has run.
    TDateTime Today0 = 0;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the outcome has to be
        // asked for here. Without the check the inserts below would run although the base was not
        // set up or the test was skipped.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Makes the fixture's user the session user; Add falls back to the same key, so a task
        // without User or Creator counts as the session user's own.
        CurrentUserNr = User;
        Today0 = DateOf(Clock);
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Delta = MakeProject({.Name = QStringLiteral("Delta")});
        CatA = NewGUIDString();
        CatB = NewGUIDString();
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat A', 255, 1)"), {CatA});
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat B', 65280, 1)"), {CatB});
        // Of the shipped categories only "< keine >" stays in the menus.
        Exec(QStringLiteral("update todocategory set active = 0 where todocategory_nr not in (?, ?, ?)"),
             {CatA, CatB, NumberedGUID(1)});
    }
    void TearDown() override
    {
        // Some tests point this global at the list held in PL. It is reset before the base tears
        // down, so that it does not outlast the object it refers to. The rights are global too and
        // would otherwise reach the next test.
        GlobalProjectList = nullptr;
        UserRights.Clear();
        TreesTest::TearDown();
    }
    // Writes the task straight into the table, past the tree, and returns its new key. A tree that
    // was read before does not list it until the next Read.
    QString Add(const TTask& S)
    {
        const QString Nr = NewGUIDString();
        // The placeholders are positional, so the bound values must follow the column list: key,
        // project, user, creator, category, text, priority. The state is the literal 0, not
        // started, and the two dates are put into the text by SQLDateTime.
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, "
                            "taskstate, date_created, readdate) values (?, ?, ?, ?, ?, ?, ?, 0, ")
                 + SQLDateTime(Today0 - 10) + QStringLiteral(", ") + SQLDateTime(Today0 - 20) + QStringLiteral(")"),
             {Nr, S.Project.isEmpty() ? Alpha : S.Project, S.User.isEmpty() ? User : S.User,
              S.Creator.isEmpty() ? User : S.Creator, S.Category.isEmpty() ? NumberedGUID(1) : S.Category, S.Subject,
              S.Priority});
        return Nr;
    }
    // Builds a tree and reads it once with the given grouping and filter. With NoneRuns the
    // question for the running task is answered by an empty key; tests that record on a real
    // project list pass false and keep the tree's own answer.
    std::unique_ptr<TdzKLTreeTodo> Tree(TdzKLTreeTodoGroupBy G = klgbtdNone, TdzKLTreeTodoFilterState F = klfstdAll,
                                        bool NoneRuns = true)
    {
        auto T = std::make_unique<TdzKLTreeTodo>();
        T->SetDisplayDataWithoutMaster(true);
        if (NoneRuns)
            T->RunningTodo_Nr = [] { return QString(); };
        T->GroupBy = G;
        T->FilterState = F;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. Both settings are in place before this Read; a caller that changes the
        // grouping afterwards has to read again.
        EXPECT_TRUE(T->Read(QString()));
        return T;
    }
    // The first key becomes the focused task and all keys are selected. Keys must not be empty, as
    // front() has no answer then. The Select flag only adds rows, so dropping an earlier selection
    // is left to SetFocusedNode, which therefore comes first.
    static void Select(TdzKLTreeTodo& T, const QStringList& Keys)
    {
        T.SetFocusedNode(T.FindNode(Keys.front()));
        for (const QString& K : Keys)
            T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Subjects of the task nodes alone; group nodes are passed over by their Nodetype. Sorting
    // makes the result independent of grouping and reading order, so it can be compared with a
    // fixed list.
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
    // The visible items of a menu after it opened; "(aus)" marks disabled
    // ones, "[x]" checked ones.
    static QStringList Items(QMenu& M)
    {
        // No menu is really popped up in these tests, so the signal is sent by hand to let the
        // tree bring the items up to date. Some callers drop the returned list and want only this
        // effect.
        emit M.aboutToShow();
        QStringList L;
        for (QAction* A : M.actions())
            if (A->isVisible() && !A->isSeparator())
                L << A->text() + (A->isEnabled() ? "" : " (aus)") + (A->isChecked() ? " [x]" : "");
        return L;
    }
    // Compares the full text, including the "&" of the shortcut, and also finds hidden items. It
    // does not send aboutToShow: call Items first where the content depends on the opening.
    // Without a match it returns null, which most callers would dereference at once.
    static QAction* Item(QMenu& M, const QString& Text)
    {
        for (QAction* A : M.actions())
            if (A->text() == Text)
                return A;
        return nullptr;
    }
    // The column name goes into the SQL text, since an identifier cannot be bound; the key is
    // bound. A null value comes back as an empty string, which the tests on "storniert" rely on.
    QString Col(const char* Column, const QString& Nr)
    {
        return Value(QStringLiteral("select %1 from todo where todo_nr = ?").arg(QLatin1String(Column)), {Nr}).toString();
    }
    // Answers the date question from now on, until another responder is set. Day 0 stands for
    // cancel; any other day is entered into "edDate" and confirmed. A form without that field is
    // cancelled as well, so an unexpected dialog cannot pass for an answer.
    void AnswerDate(TDateTime Day)
    {
        ModalFormResponder = [Day](QDialog& F) {
            auto* E = F.findChild<TdzDateTimeEdit*>(QStringLiteral("edDate"));
            if (!E || Day == 0)
                return int(mrCancel);
            E->SetDate(Day);
            return int(mrOk);
        };
    }
    // Replaces the rights instead of adding to them, and ends the administrator's state, which the
    // tests otherwise use to have the commands open. The session user stays the same, so ownership
    // of tasks is not affected.
    void PlainUser(std::initializer_list<const char*> Rights)
    {
        CurrentUserIsAdmin = false;
        UserRights.Clear();
        for (const char* R : Rights)
            UserRights.Add(QLatin1String(R));
    }
};

// ------------------------------------------------------------ enabling

TEST_P(TodoCommandsTest, EnablingFollowsRightsSelectionReadOnlyOptionsAndTheRunningTask)
{
    // Four relations to the session user: owned and created, neither of the two, created but owned
    // by another, and owned but already done. The third shows that having created a task is enough
    // to edit and delete it with the plain rights, though not to start it.
    const QString Own = Add({.Subject = QStringLiteral("eigen")});
    const QString Foreign = Add({.Subject = QStringLiteral("fremd"), .User = Other, .Creator = Other});
    const QString Handed = Add({.Subject = QStringLiteral("weitergegeben"), .User = Other});
    const QString Done = Add({.Subject = QStringLiteral("erledigt")});
    Exec(QStringLiteral("update todo set taskstate = 6, donedate = ") + SQLDateTime(Today0) + QStringLiteral(" where todo_nr = ?"), {Done});
    // The key of the task said to be running. The trees ask for it through a callback that
    // captures this variable, so a case can change it after its tree was built.
    QString Running;
    struct TCase {
        const char* Name;
        QStringList Focus;  // the focused task first, then the other selected ones
        // Runs after the tree was read and the tasks were selected. CheckEnabled must therefore go
        // by the present rights, options and running task, not by what held when the list was
        // read.
        std::function<void(TdzKLTreeTodo&)> Set;
        // Only the commands a case is about; others are not checked for it.
        std::map<int, bool> Expected;
    };
    const std::vector<TCase> Cases = {
        {"own task", {Own}, [](TdzKLTreeTodo&) {},
         {{pmctNew, true}, {pmctEdit, true}, {pmctDelete, true}, {pmctPrint, true}, {pmctMarkAsDone, true},
          {pmctSetPriority, true}, {pmctStartTodo, true}, {pmctStartProject, true}, {pmctExportToExcel, true},
          {pmctEditProject, false}, {pmctCollapseAll, true}}},
        {"read-only", {Own}, [](TdzKLTreeTodo& T) { T.SetReadOnly(true); },
         {{pmctNew, false}, {pmctEdit, false}, {pmctDelete, false}, {pmctMarkAsDone, false}, {pmctSetPriority, false},
          {pmctPrint, true}, {pmctFilterShowAll, true}}},
        {"disabled actions", {Own},
         [](TdzKLTreeTodo& T) {
             // Adds the three bits to the options the tree already has. Marking as done stays
             // enabled: the option against editing shuts the edit command, not this one.
             T.SetOptions(T.Options() | TreeOptionBit(klOpActionDisabledNew) | TreeOptionBit(klOpActionDisabledEdit)
                          | TreeOptionBit(klOpActionDisabledDelete));
         },
         {{pmctNew, false}, {pmctEdit, false}, {pmctDelete, false}, {pmctMarkAsDone, true}}},
        {"another's task, plain rights", {Foreign}, [&](TdzKLTreeTodo&) { PlainUser({RNew, REdit, RDelete, RView}); },
         {{pmctEdit, false}, {pmctDelete, false}, {pmctMarkAsDone, false}, {pmctSetPriority, true},
          {pmctStartTodo, false}, {pmctStartProject, false}}},
        {"another's task with the edit right for others", {Foreign},
         [&](TdzKLTreeTodo&) { PlainUser({RNew, REdit, RDelete, RView, TdzKLTreeTodo::RightEditOtherTodos}); },
         {{pmctEdit, true}, {pmctMarkAsDone, true}, {pmctDelete, false}}},
        {"handed on by the user", {Handed}, [&](TdzKLTreeTodo&) { PlainUser({REdit, RDelete, RView}); },
         {{pmctEdit, true}, {pmctDelete, true}, {pmctMarkAsDone, true}, {pmctStartTodo, false}}},
        {"view right only", {Own}, [&](TdzKLTreeTodo&) { PlainUser({RView}); },
         {{pmctNew, false}, {pmctEdit, false}, {pmctDelete, false}, {pmctPrint, true}, {pmctMarkAsDone, true},
          {pmctSetPriority, false}, {pmctExportToExcel, false}}},
        {"two selected", {Own, Handed}, [](TdzKLTreeTodo&) {}, {{pmctEdit, false}, {pmctDelete, true}}},
        {"the running task", {Own}, [&](TdzKLTreeTodo&) { Running = Own; }, {{pmctDelete, false}, {pmctEdit, true}}},
        {"another task runs", {Handed}, [&](TdzKLTreeTodo&) { Running = Own; }, {{pmctDelete, true}}},
        {"a done task", {Done}, [](TdzKLTreeTodo&) {}, {{pmctStartTodo, false}, {pmctStopTodo, false}, {pmctEdit, true}}},
        {"task start switched off", {Own}, [](TdzKLTreeTodo& T) { T.OptionsExt = 1u << kloeDisableTodoStart; },
         {{pmctStartTodo, false}, {pmctStartProject, true}}},
        {"a search text", {Own}, [](TdzKLTreeTodo& T) { T.FilterText = QStringLiteral("x"); },
         {{pmctCategoryOpenPopupMenu, false}, {pmctPriorityOpenPopupMenu, false}, {pmctFilterOpenPopupmenu, true}}},
        {"the tree disabled", {Own}, [](TdzKLTreeTodo& T) { T.setEnabled(false); },
         {{pmctFilterShowAll, false}, {pmctNew, false}}},
        {"no spreadsheet writer registered", {Own}, [](TdzKLTreeTodo&) { ExportSQLToExcelHook = nullptr; },
         {{pmctExportToExcel, false}, {pmctPrint, true}}},
    };
    // Each case starts from the same state: export hook present, administrator, no single rights,
    // nothing running, a new tree. The hook must be set anew in each round because a case may take
    // it away.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ExportSQLToExcelHook = [](QWidget*, const QString&, const QString&, bool, bool, const QString&, QString&) {
            return true;
        };
        CurrentUserIsAdmin = true;
        UserRights.Clear();
        Running.clear();
        auto T = Tree();
        // Takes the place of the fixed empty answer Tree() installed, so that the cases setting
        // Running have an effect.
        T->RunningTodo_Nr = [&] { return Running; };
        Select(*T, C.Focus);
        C.Set(*T);
        for (const auto& [Cmd, Want] : C.Expected)
            EXPECT_EQ(T->CheckEnabled(Cmd, QString()), Want) << "command " << Cmd;
    }
    CurrentUserIsAdmin = true;
    UserRights.Clear();

    // A project group: its properties, but no task command.
    auto G = Tree(klgbtdProject);
    // Grouped by project, the top level holds project groups. All four tasks were added to Alpha,
    // so row 0 is its group.
    G->SetFocusedNode(G->Model()->index(0, 0));
    EXPECT_TRUE(G->CheckEnabled(pmctEditProject, QString()));
    EXPECT_FALSE(G->CheckEnabled(pmctEdit, QString()));
    EXPECT_FALSE(G->CheckEnabled(pmctStartTodo, QString()));
    PlainUser({RView});
    EXPECT_FALSE(G->CheckEnabled(pmctEditProject, QString()));
    PlainUser({RProject});
    EXPECT_TRUE(G->CheckEnabled(pmctEditProject, QString()));

    // The subject is edited in place only where the edit command is enabled.
    CurrentUserIsAdmin = true;
    auto T = Tree();
    Select(*T, {Own});
    // Editing in place is a matter of the cell, so the index is moved to the subject column of the
    // task's row. The same index can be asked twice, as switching to read-only is not followed by
    // a Read here.
    const QModelIndex Cell = T->FindNode(Own).siblingAtColumn(tdcolSubject);
    EXPECT_TRUE(T->NodeEditable(Cell));
    T->SetReadOnly(true);
    EXPECT_FALSE(T->NodeEditable(Cell));
}

// ------------------------------------------------------------ context menu

TEST_P(TodoCommandsTest, ContextMenuByNodeAndColumn)
{
    // A and C have normal priority, B a high one, and C lies in another project. The mixture is
    // needed below, where one choice must bring all three to the same priority.
    const QString A = Add({.Subject = QStringLiteral("a")});
    const QString B = Add({.Subject = QStringLiteral("b"), .Priority = klpriHigh});
    const QString C = Add({.Subject = QStringLiteral("c"), .Project = Delta});
    const QString Foreign = Add({.Subject = QStringLiteral("fremd"), .User = Other, .Creator = Other});
    QString Running;
    auto T = Tree();
    T->RunningTodo_Nr = [&] { return Running; };
    QMenu Host;
    T->SetPopupMenu(&Host);
    T->Initialize();
    T->Read(QString());
    Select(*T, {A});

    // The general menu; without a tool bar the grouping and filters come last.
    T->PopupmenuColumn = tdcolSubject;
    const QStringList General = {"&Bearbeiten", "&Neue Aufgabe", "&Löschen", "Aufgabe starten",
                                 "&Aufgabenstatus setzen", "&Priorität setzen", "&Kategorie setzen",
                                 "Aufgabe übernehmen", "Aufgabe übergeben"};
    const QStringList Tail = {"Vorschau anzeigen", "Liste &drucken"};
    const QStringList Filters = {"&Gruppierung", "Anzeigefilter", "Filter auf Priorität", "Filter auf Kategorie"};
    // PopupmenuColumn decides which menu is built when it opens; the subject column gives the
    // general one. The whole list is compared, so an item added, lost or moved shows up here.
    EXPECT_EQ(Items(Host), General + Filters + Tail);
    // The state submenu: the task's own state checked and not to be chosen.
    QMenu* States = Item(Host, QStringLiteral("&Aufgabenstatus setzen"))->menu();
    ASSERT_NE(States, nullptr);
    EXPECT_EQ(Items(*States), QStringList({"Nicht begonnen (aus) [x]", "Wird geprüft", "In Bearbeitung",
                                           "Zurückgestellt", "Warte auf Rückmeldung", "Zurückgewiesen", "Erledigt"}));
    // The running task offers the stop; a tool bar takes the filters.
    Running = A;
    // From CreateToolbar on, grouping and filters belong to the tool bar, and the context menu
    // shrinks to General + Tail. The read-only list at the end of the test lacks them for the same
    // reason.
    QToolBar Bar;
    T->SetToolbar(&Bar);
    T->CreateToolbar();
    // Derived from General by position: entry 2, the delete, is disabled, and entry 3 changes from
    // start to stop. Whoever inserts an item near the top of General has to move these indexes
    // along.
    QStringList Stopping = General;
    Stopping[2] = QStringLiteral("&Löschen (aus)");
    Stopping[3] = QStringLiteral("Aufgabe stoppen");
    EXPECT_EQ(Items(Host), Stopping + Tail);
    Running.clear();

    // Another user's task without the right: the submenus stay shut.
    CurrentUserIsAdmin = false;
    UserRights.Add(QLatin1String(REdit));
    UserRights.Add(QLatin1String(RView));
    Select(*T, {Foreign});
    // Called only to have the enabled state worked out for the newly selected task; the list
    // itself is not needed.
    Items(Host);
    for (const char* Sub : {"&Aufgabenstatus setzen", "&Priorität setzen", "&Kategorie setzen", "Aufgabe übergeben"})
        EXPECT_FALSE(Item(Host, QString::fromUtf8(Sub))->isEnabled()) << Sub;
    CurrentUserIsAdmin = true;
    UserRights.Clear();

    // The priority column: only the priorities; the current one is chosen
    // again only when several tasks are selected.
    T->PopupmenuColumn = tdcolPriority;
    Select(*T, {A});
    EXPECT_EQ(Items(Host), QStringList({"Sofort", "Höchste", "Hoch", "Normal (aus) [x]", "Niedrig", "Niedrigste"}));
    // A is still focused, so "Normal" stays checked, but it can be chosen now: B has a high
    // priority, and "Normal" would change it. With A alone the choice would change nothing and was
    // disabled.
    Select(*T, {A, B, C});
    EXPECT_EQ(Items(Host), QStringList({"Sofort", "Höchste", "Hoch", "Normal [x]", "Niedrig", "Niedrigste"}));
    Item(Host, QStringLiteral("Niedrig"))->trigger();
    for (const QString& K : {A, B, C}) {
        // The change must reach both the table and the tree's records, for each selected task. The
        // foreign task was not selected and keeps its normal priority.
        EXPECT_EQ(Col("priority", K).toInt(), int(klpriLower));
        EXPECT_EQ(T->FindByNr(K)->priority, klpriLower);
    }
    EXPECT_EQ(Col("priority", Foreign).toInt(), int(klpriNormal));

    // The other column menus.
    Select(*T, {A});
    T->PopupmenuColumn = tdcolProgress;
    EXPECT_EQ(Items(Host).size(), 11);
    EXPECT_EQ(Items(Host).front(), QStringLiteral("0 % (aus) [x]"));
    T->PopupmenuColumn = tdcolEstimate;
    const QStringList Estimates = Items(Host);
    // Positions 4 to 7 span the change of unit: 45 minutes is followed by 1 hour. The column
    // stores minutes either way, so choosing "2 Stunden" has to write 120.
    EXPECT_EQ(Estimates.mid(4, 4), QStringList({"30 Minuten", "45 Minuten", "1 Stunden", "2 Stunden"}));
    Item(Host, QStringLiteral("2 Stunden"))->trigger();
    EXPECT_EQ(Col("minutesestimated", A).toInt(), 120);
    T->PopupmenuColumn = tdcolCategory;
    EXPECT_EQ(Items(Host), QStringList({"< keine > (aus) [x]", "Kat A", "Kat B"}));
    Item(Host, QStringLiteral("Kat B"))->trigger();
    EXPECT_EQ(Col("todocategory_nr", A), CatB);
    // Read-only: the general menu without what changes tasks.
    T->SetReadOnly(true);
    // The items that change a task are missing altogether, not just disabled. Starting stays,
    // since Running was emptied above and A can be started.
    EXPECT_EQ(Items(Host), QStringList({"Aufgabe starten", "Vorschau anzeigen", "Liste &drucken"}));
}

// ------------------------------------------------------------ end to end

TEST_P(TodoCommandsTest, DoneReopenAndStateChangesRespectOtherUsersTasks)
{
    const QString Own = Add({.Subject = QStringLiteral("eigen")});
    const QString Foreign = Add({.Subject = QStringLiteral("fremd"), .User = Other, .Creator = Other});
    CurrentUserIsAdmin = true;
    // Read with the filter on open tasks, so that a task marked as done has to disappear from the
    // list. That is what tells the own task from the refused one further down.
    auto T = Tree(klgbtdNone, klfstdOpen);
    // Sees the other users' tasks (the list is read again), may not change them.
    PlainUser({RNew, REdit, RView, "{FF458781-83B3-48EB-9E93-B6057BE6A808}"});
    Answer = mrOk;
    // Own and foreign task in one selection: the refusal of one must not keep the command from
    // doing the other.
    Select(*T, {Own, Foreign});
    AnswerDate(Today0 - 1);
    T->ExecutePopupmenuCommand(pmctMarkAsDone, QString(), QString());
    // The foreign task is refused and said so; the own one is done on the
    // answered day and leaves the open tasks.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("Aufgaben anderer Mitarbeiter bearbeiten")));
    EXPECT_EQ(Col("taskstate", Own).toInt(), int(kltdstDone));
    EXPECT_EQ(Dt(QStringLiteral("select donedate from todo where todo_nr = ?"), {Own}), Today0 - 1);
    EXPECT_EQ(Col("taskstate", Foreign).toInt(), 0);
    EXPECT_TRUE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {Foreign}).isNull());
    EXPECT_FALSE(T->FindNode(Own).isValid());
    EXPECT_TRUE(T->FindNode(Foreign).isValid());

    // A state by command on another user's task: refused, nothing written.
    Dialogs.clear();
    Select(*T, {Foreign});
    T->ExecutePopupmenuCommand(pmctStatusInProgress, QString(), QString());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Col("taskstate", Foreign).toInt(), 0);
    EXPECT_EQ(T->FindByNr(Foreign)->TaskState, kltdstNotStarted);

    // Reopened by the state command on the list of every task.
    Dialogs.clear();
    // The own task is done and not in the list of open tasks, so it has to be listed again before
    // Select can find its node.
    T->ExecutePopupmenuCommand(pmctFilterShowAll, QString(), QString());
    ASSERT_TRUE(T->FindNode(Own).isValid());
    Select(*T, {Own});
    // Leaving the done state must also clear the done date: null in the table, 0 in the tree's
    // record. A date left behind would contradict the state.
    T->ExecutePopupmenuCommand(pmctStatusNotStarted, QString(), QString());
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_EQ(Col("taskstate", Own).toInt(), 0);
    EXPECT_TRUE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {Own}).isNull());
    EXPECT_EQ(T->FindByNr(Own)->donedate, 0);
    // The date question cancelled: nothing done.
    AnswerDate(0);
    // The own task is still selected from above, so only the cancelled date question can keep its
    // state at 0.
    T->ExecutePopupmenuCommand(pmctMarkAsDone, QString(), QString());
    EXPECT_EQ(Col("taskstate", Own).toInt(), 0);
}

TEST_P(TodoCommandsTest, StartTaskRecordsAndARunningTaskIsNotDeleted)
{
    const QString Own = Add({.Subject = QStringLiteral("eigen")});
    const QString Second = Add({.Subject = QStringLiteral("zweite"), .Project = Delta});
    ASSERT_TRUE(Load());
    // The start and stop commands are checked against the fixture's list through this global.
    // Tree() is therefore told not to replace the tree's own question for the running task.
    GlobalProjectList = PL.get();
    auto T = Tree(klgbtdProject, klfstdAll, false);
    QToolBar Bar;
    T->SetToolbar(&Bar);
    T->CreateToolbar();
    QStringList Events;
    // Both handlers look the task up in the tree by its key, so the task must still be listed when
    // they are called. The order of the entries is checked after the stop.
    T->OnAfterTodoStarted = [&](QObject*, const QString& K) { Events << "started " + T->FindByNr(K)->subject; };
    T->OnAfterTodoStopped = [&](QObject*, const QString& K) { Events << "stopped " + T->FindByNr(K)->subject; };
    // Closes the groups first; otherwise the later check that starting a task opens its group
    // would prove nothing.
    T->collapseAll();
    Select(*T, {Own});
    ASSERT_TRUE(T->CheckEnabled(pmctStartTodo, QString()));
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctStartTodo));
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctStopTodo));
    T->ExecutePopupmenuCommand(pmctStartTodo, QString(), QString());
    // Recording on the task's project, the task in progress, its group open.
    EXPECT_EQ(PL->ActiveTodo_Nr(), Own);
    ASSERT_NE(PL->ActiveProject(), nullptr);
    EXPECT_EQ(PL->ActiveProject()->Project_Nr, Alpha);
    // A stamp without an end time is a recording in progress. Exactly one is expected after the
    // start and none after the stop.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Alpha}), 1);
    EXPECT_EQ(Col("taskstate", Own).toInt(), int(kltdstInProgress));
    EXPECT_TRUE(T->isExpanded(T->FindNode(Own).parent()));
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctStartTodo));
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctStopTodo));

    // Running: no delete, neither by command nor by button.
    EXPECT_FALSE(T->CheckEnabled(pmctDelete, QString()));
    EXPECT_FALSE(FindToolbarButton(&Bar, pmctDelete)->isEnabled());
    // Executing a disabled command must do nothing by itself, without the button's help: no
    // question appears and "storniert" stays empty.
    T->ExecutePopupmenuCommand(pmctDelete, QString(), QString());
    EXPECT_TRUE(Dialogs.empty());
    EXPECT_TRUE(Col("storniert", Own).isEmpty());

    // Stopped: the stamp closes; then the delete asks and goes ahead.
    T->ExecutePopupmenuCommand(pmctStopTodo, QString(), QString());
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty());
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from times where project_nr = ? and tilltime is null"), {Alpha}), 0);
    EXPECT_EQ(Events, QStringList({"started eigen", "stopped eigen"}));
    ASSERT_TRUE(T->CheckEnabled(pmctDelete, QString()));

    // The project of the other task: recording starts, the task in progress.
    Select(*T, {Second});
    // Starting the project differs from starting the task: time is recorded on Delta, but no task
    // becomes the active one. The selected task is set in progress all the same.
    T->ExecutePopupmenuCommand(pmctStartProject, QString(), QString());
    ASSERT_NE(PL->ActiveProject(), nullptr);
    EXPECT_EQ(PL->ActiveProject()->Project_Nr, Delta);
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty());
    EXPECT_EQ(Col("taskstate", Second).toInt(), int(kltdstInProgress));
    T->ExecutePopupmenuCommand(pmctStopProject, QString(), QString());
    EXPECT_EQ(PL->ActiveProject(), nullptr);

    Select(*T, {Own});
    Dialogs.clear();
    Answer = mrYes;
    T->ExecutePopupmenuCommand(pmctDelete, QString(), QString());
    ASSERT_EQ(Dialogs.size(), 1u);
    // The delete marks the row and does not remove it. Had the row gone, Col would return an empty
    // string and this check would fail. In the tree the node is gone at once.
    EXPECT_FALSE(Col("storniert", Own).isEmpty());
    EXPECT_FALSE(T->FindNode(Own).isValid());
}

TEST_P(TodoCommandsTest, FiltersGroupingAndTheToolBar)
{
    Add({.Subject = QStringLiteral("a1"), .Category = CatA});
    Add({.Subject = QStringLiteral("b1"), .Priority = klpriHigh, .Category = CatB});
    Add({.Subject = QStringLiteral("n1")});
    auto T = Tree();
    QToolBar Bar;
    T->SetToolbar(&Bar);
    T->CreateToolbar();
    // Looks the button up on each call and reads its present image. The image tells whether a
    // filter is set: for the categories it changes from 99 to 121 and back.
    auto Image = [&](int Tag) { return FindToolbarButton(&Bar, Tag)->ImageIndex; };
    EXPECT_EQ(Image(pmctCategoryOpenPopupMenu), 99);
    EXPECT_EQ(Image(pmctFilterOpenPopupmenu), 35);
    // No grouping: no collapse buttons; the separator in front of the
    // grouping follows the print button.
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctCollapseAll));
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctGroupByOpenPopupmenu));
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctSendToOutlook)) << "Outlook stays hidden";

    // The category filter toggled on and off again: the separators stay,
    // every category is listed again.
    const std::vector<std::pair<QString, QStringList>> Steps = {
        {CatA, {"a1"}}, {CatB, {"a1", "b1"}}, {CatA, {"b1"}}, {CatB, {"a1", "b1", "n1"}}};
    // Each command adds its category or takes it out if already there: A lists a1, B added lists
    // a1 and b1, A removed leaves b1, and B removed leaves no category at all, which means no
    // filter, so n1 returns too.
    for (const auto& [Cat, Listed] : Steps) {
        T->ExecutePopupmenuCommand(pmctFilterCategory, QString(), Cat);
        EXPECT_EQ(Subjects(*T), Listed) << T->FilterCategory_Nr.toStdString();
    }
    // Only the separator remains, and it has to count as no filter, as the image 99 shows. "Alle
    // anzeigen" further down empties the text completely instead.
    EXPECT_EQ(T->FilterCategory_Nr, QStringLiteral(";"));
    EXPECT_EQ(Image(pmctCategoryOpenPopupMenu), 99);
    T->ExecutePopupmenuCommand(pmctFilterCategory, QString(), CatA);
    EXPECT_EQ(Image(pmctCategoryOpenPopupMenu), 121);
    // The drop-down of the category filter: a title without captions,
    // "Alle anzeigen", then the categories with the chosen one checked.
    QMenu* CatMenu = FindToolbarButton(&Bar, pmctCategoryOpenPopupMenu)->menu();
    EXPECT_EQ(Items(*CatMenu), QStringList({"Filter auf Kategorie (aus)", "Alle anzeigen", "< keine >", "Kat A [x]", "Kat B"}));
    Item(*CatMenu, QStringLiteral("Alle anzeigen"))->trigger();
    EXPECT_TRUE(T->FilterCategory_Nr.isEmpty());
    EXPECT_EQ(Subjects(*T), QStringList({"a1", "b1", "n1"}));

    // The priority filter: on, then off.
    T->ExecutePopupmenuCommand(pmctFilterPriority, QString(), QString::number(klpriHigh));
    EXPECT_EQ(Subjects(*T), QStringList{"b1"});
    EXPECT_EQ(Image(pmctPriorityOpenPopupMenu), 122);
    T->ExecutePopupmenuCommand(pmctFilterPriority, QString(), QString::number(klpriHigh));
    EXPECT_EQ(Subjects(*T).size(), 3);

    // The display filter menu: "Offene" checked but the radio group's only
    // checked item; choosing "Erledigte" lists nothing.
    QMenu* FilterMenu = FindToolbarButton(&Bar, pmctFilterOpenPopupmenu)->menu();
    T->ExecutePopupmenuCommand(pmctFilterNotDone, QString(), QString());
    const QStringList Filters = Items(*FilterMenu);
    EXPECT_EQ(Filters.filter(QStringLiteral("[x]")), QStringList{"Offene [x]"});
    EXPECT_EQ(Image(pmctFilterOpenPopupmenu), 110);
    // None of the three tasks is done, so the empty list shows the new filter at work. All tasks
    // are shown again afterwards, because the grouping and copy checks need nodes.
    Item(*FilterMenu, QStringLiteral("Erledigte"))->trigger();
    EXPECT_EQ(T->FilterState, klfstdDone);
    EXPECT_TRUE(Subjects(*T).isEmpty());
    T->ExecutePopupmenuCommand(pmctFilterShowAll, QString(), QString());

    // Grouping by project from its menu: the collapse buttons appear.
    QMenu* GroupMenu = FindToolbarButton(&Bar, pmctGroupByOpenPopupmenu)->menu();
    // Opens the menu for its effect before an item is fetched; the same is done again before the
    // second choice.
    Items(*GroupMenu);
    Item(*GroupMenu, QStringLiteral("&Projekt"))->trigger();
    EXPECT_EQ(T->GroupBy, klgbtdProject);
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctCollapseAll));
    EXPECT_EQ(Image(pmctGroupByOpenPopupmenu), 106);
    EXPECT_EQ(T->Rec(T->Model()->index(0, 0))->Nodetype, nttdProjekt);
    Items(*GroupMenu);
    Item(*GroupMenu, QStringLiteral("Kategorie"))->trigger();
    // Grouping by category is a flag of its own beside GroupBy, so it can be combined with another
    // grouping.
    EXPECT_TRUE(T->GroupByCategory);

    // Ctrl+C copies the focused task's subject.
    QString First;
    // Takes the first task node in tree order, whichever it is. Groups have to be skipped, as row
    // 0 is now a project.
    T->ForEachNode([&](const QModelIndex& I) {
        if (const TTodoRec* R = T->Rec(I); R && R->Nodetype == nttdTodo && First.isEmpty())
            First = R->todo_nr;
    });
    Select(*T, {First});
    const QString Subject = T->SelectedData()->subject;
    ASSERT_FALSE(Subject.isEmpty());
    QKeyEvent Copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    // Delivered directly to the tree and handled before the call returns, so neither a visible
    // window nor the keyboard focus is needed.
    QCoreApplication::sendEvent(T.get(), &Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), Subject);
}

TEST_P(TodoCommandsTest, NewTaskDefaultsComeFromTheFocusedNode)
{
    const QString Foreign = Add({.Subject = QStringLiteral("fremd"), .Project = Delta, .User = Other, .Category = CatA});
    Add({.Subject = QStringLiteral("eigen")});
    // Keeps the global default category and puts it back in the destructor, which also runs when
    // an ASSERT leaves the test early.
    struct TSaved {
        QString Category = Configuration->TodoDefaultCategory_Nr;
        ~TSaved() { Configuration->TodoDefaultCategory_Nr = Category; }
    } Saved;
    // CatB is the default while the foreign task has CatA, so the result tells whether a category
    // came from the node or from the configuration.
    Configuration->TodoDefaultCategory_Nr = CatB;
    auto T = Tree(klgbtdUser);
    T->GroupByCategory = true;
    QToolBar Bar;
    T->SetToolbar(&Bar);
    T->CreateToolbar();
    // Tree() has already read once without the category level. Only this second Read builds user,
    // category and task below one another, the nesting the two parent() steps and the assertions
    // depend on.
    ASSERT_TRUE(T->Read(QString()));
    const QModelIndex Task = T->FindNode(Foreign);
    const QModelIndex CatGroup = Task.parent();
    const QModelIndex UserGroup = CatGroup.parent();
    ASSERT_EQ(T->Rec(CatGroup)->Nodetype, nttdCategory);
    ASSERT_EQ(T->Rec(UserGroup)->Nodetype, nttdUser);
    struct TCase {
        const char* Name;
        QModelIndex Focus;
        QString Project, User, Category;
    };
    // The project stays empty even for the task lying in Delta, since this tree is not grouped by
    // project. The last part of the test shows the opposite with a project group.
    const std::vector<TCase> Cases = {
        {"the user group: its user, the default category", UserGroup, QString(), Other, CatB},
        {"the category group: its category and its parent's user", CatGroup, QString(), Other, CatA},
        {"a task: its user and category", Task, QString(), Other, CatA},
        {"nothing focused", QModelIndex(), QString(), QString(), CatB},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        T->SetFocusedNode(C.Focus);
        QString Client, Project, Category, User;
        // Starts with a value that is not expected, so that the normal priority found afterwards
        // must have been set by the call.
        TKLPriority Priority = klpriLowest;
        T->GetNewTodoDefaults(Client, Project, Priority, Category, User);
        EXPECT_EQ(Project, C.Project);
        EXPECT_EQ(User, C.User);
        EXPECT_EQ(Category, C.Category);
        EXPECT_EQ(Priority, klpriNormal);
    }
    // The New button tells them when the mouse comes.
    T->SetFocusedNode(CatGroup);
    TToolButton* New = FindToolbarButton(&Bar, pmctNew);
    QEvent Enter(QEvent::Enter);
    QCoreApplication::sendEvent(New, &Enter);
    EXPECT_TRUE(New->toolTip().contains(QStringLiteral("Name: Otto Other"))) << New->toolTip().toStdString();
    EXPECT_TRUE(New->toolTip().contains(QStringLiteral("Kategorie: Kat A"))) << New->toolTip().toStdString();

    // A project group gives its project.
    auto P = Tree(klgbtdProject);
    P->SetFocusedNode(P->FindNode(Foreign).parent());
    QString Client, Project, Category, User;
    TKLPriority Priority = klpriNormal;
    P->GetNewTodoDefaults(Client, Project, Priority, Category, User);
    EXPECT_EQ(Project, Delta);
}

TEST_P(TodoCommandsTest, PrintedListOpensTheProjectAndRefusesOutlook)
{
    const QString Own = Add({.Subject = QStringLiteral("eigen"), .Project = Delta});
    // This test needs the derived tree, which Tree() does not make, so the same preparation is
    // repeated by hand.
    TdzKLTreeTodoExt T;
    T.SetDisplayDataWithoutMaster(true);
    T.RunningTodo_Nr = [] { return QString(); };
    T.GroupBy = klgbtdProject;
    T.FilterState = klfstdAll;
    ASSERT_TRUE(T.Read(QString()));
    QStringList Opened;
    bool Confirm = false;
    const TShowProjectInfoFunc SavedHook = ShowProjectInfoHook;
    // Stands in for the project dialog: it notes the project and answers with Confirm, which the
    // test changes between calls. It captures locals by reference, so the saved hook must be back
    // before the function ends; only EXPECTs stand in between, as an ASSERT would leave early.
    ShowProjectInfoHook = [&](QWidget*, const QString& Nr, bool, int) {
        Opened << Nr;
        return Confirm;
    };
    int Reads = 0;
    // Set after the first Read, so the counter covers only what the commands cause.
    T.OnAfterRead = [&](QObject*) { ++Reads; };
    T.SetFocusedNode(T.FindNode(Own).parent());
    T.ExecutePopupmenuCommand(pmctEditProject, QString(), QString());
    EXPECT_EQ(Opened, QStringList{Delta});
    EXPECT_EQ(Reads, 0) << "cancelled: not read again";
    Confirm = true;
    T.ExecutePopupmenuCommand(pmctEditProject, QString(), QString());
    EXPECT_EQ(Reads, 1);
    // Read-only, or a task focused: no project dialog.
    T.SetFocusedNode(T.FindNode(Own).parent());
    T.SetReadOnly(true);
    T.ExecutePopupmenuCommand(pmctEditProject, QString(), QString());
    T.SetReadOnly(false);
    T.SetSelectedTodo_Nr(Own);
    T.ExecutePopupmenuCommand(pmctEditProject, QString(), QString());
    // Still the two calls from before: neither the read-only tree nor the focused task opened the
    // dialog.
    EXPECT_EQ(Opened.size(), 2);
    ShowProjectInfoHook = SavedHook;

    // To Outlook: asked, then the platform's failure; nothing written.
    DialogResponder = [this](TdzTaskDialog& D, const QString&) {
        Dialogs.push_back({D.Instruction, D.Content, {}, {}});
        for (const auto& B : D.Buttons())
            if (B.Code == mrYes)
                return int(mrYes);
        return int(mrOk);
    };
    T.ExecutePopupmenuCommand(pmctSendToOutlook, QString(), QString());
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("an Outlook übertragen")));
    EXPECT_TRUE(Dialogs[1].Content.contains(QStringLiteral("Outlook ist nicht installiert.")));
}

TEST_P(TodoCommandsTest, DoubleClickStartsOrEditsAndLeadingSeparatorsHide)
{
    const QString Own = Add({.Subject = QStringLiteral("eigen")});
    ASSERT_TRUE(Load());
    GlobalProjectList = PL.get();
    auto T = Tree(klgbtdProject, klfstdAll, false);
    // The double click needs a real position. A node in a closed group, or a view without room,
    // has no usable rectangle, hence the size and the opened groups.
    T->resize(600, 300);
    T->expandAll();
    QStringList Edited;
    T->OnActionEditClicked = [&](QObject*, QString& K, bool&) { Edited << K; };
    struct TSaved {
        int Action = Configuration->DoubelClickActionTodo;
        ~TSaved() { Configuration->DoubelClickActionTodo = Action; }
    } Saved;
    auto DoubleClick = [&](const QModelIndex& N) {
        const QPoint At = T->visualRect(N.siblingAtColumn(tdcolSubject)).center();
        // Mouse events of an item view arrive at its viewport, and visualRect gives viewport
        // coordinates, so both the position and the receiver are the viewport's.
        QMouseEvent E(QEvent::MouseButtonDblClick, At, T->viewport()->mapToGlobal(At), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(T->viewport(), &E);
    };
    T->SetSelectedTodo_Nr(Own);
    Configuration->DoubelClickActionTodo = 0;
    DoubleClick(T->FindNode(Own));
    EXPECT_EQ(Edited, QStringList{Own});
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty());
    // On a group node: nothing.
    DoubleClick(T->FindNode(Own).parent());
    EXPECT_EQ(Edited.size(), 1);
    // With 0 the double click asked for editing, with 1 it starts the task. The list of edits must
    // therefore stay at one entry while the active task changes.
    Configuration->DoubelClickActionTodo = 1;
    T->SetSelectedTodo_Nr(Own);
    DoubleClick(T->FindNode(Own));
    EXPECT_EQ(PL->ActiveTodo_Nr(), Own);
    EXPECT_EQ(Edited.size(), 1);
    PL->SetActiveTodo_Nr(QString());

    // Without the buttons of the left the separator before the collapse
    // buttons (the list is grouped) would stand first: hidden.
    QToolBar Bar;
    T->SetToolbar(&Bar);
    // Has to be set before CreateToolbar: the start button is then not made at all, rather than
    // made and hidden.
    T->OptionsExt = 1u << kloeDisableTodoStart;
    T->CreateToolbar();
    // With neither administrator nor single rights the left-hand buttons disappear, but only once
    // DisplayStatus works out their visibility again.
    CurrentUserIsAdmin = false;
    T->DisplayStatus();
    EXPECT_EQ(FindToolbarButton(&Bar, pmctStartTodo), nullptr) << "not made with task start off";
    // In a QToolBar a widget is shown or hidden through its action, so the action is asked. The
    // widget's own isVisible would be false in any case while the bar itself is not shown.
    auto SeparatorVisible = [&](const char* Name) {
        QWidget* W = Bar.findChild<QWidget*>(QLatin1String(Name));
        for (QAction* A : Bar.actions())
            if (Bar.widgetForAction(A) == W)
                return A->isVisible();
        return false;
    };
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctNew));
    EXPECT_FALSE(IsToolbarButtonVisible(&Bar, pmctPrint));
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctExpandAll));
    EXPECT_FALSE(SeparatorVisible("sepCollapse"));
    // The expand button stands visible before this separator, so it still divides something and
    // stays.
    EXPECT_TRUE(SeparatorVisible("sepFilter"));
    CurrentUserIsAdmin = true;
    T->DisplayStatus();
    EXPECT_TRUE(SeparatorVisible("sepCollapse"));
    EXPECT_TRUE(IsToolbarButtonVisible(&Bar, pmctNew));
}

// TEST_P cases run only once the suite is instantiated with parameters, which this macro does for
// the databases.
KL_INSTANTIATE_DB_TESTS(TodoCommandsTest);

} // namespace
