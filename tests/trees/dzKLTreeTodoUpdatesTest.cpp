// The task list's changes on a real database: the check box with its rights
// and its display filter, the batch updates of the selected tasks (a node
// changes only when its statement worked), the moves by a drop onto group
// nodes (also from another task list), the subject edit and the deletion.
#include "TreesFixture.h"

#include "trees/dzKLTreeTodo.h"

#include "controls/dzDateTimeEdit.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsTexts.h"
#include "rtl/DateUtils.h"

#include <QPlainTextEdit>

using namespace kl;
using namespace kl::test;

namespace {

// Describes one row for Add. The defaults let a test name only the fields that matter to it; empty
// strings are filled in by Add, so a task made from a subject alone belongs to the session user as
// assignee and creator and lies in project Alpha.
struct KLTreeTodoUpdatesTTask {
    QString Subject;
    QString Project{};   // empty: Alpha
    QString User{};      // empty: the session user
    QString Creator{};   // empty: the session user
    int Priority = klpriNormal;
    // The marker for "none" cannot be 0, because 0 means due today and negative values mean
    // overdue. With Due = 3, Add stores Today0 + 3; with -1000 it stores NULL.
    int Due = -1000;     // days from today; -1000: none
};

// Sets up two projects, a category and the session user for each test. Tests insert rows with Add
// straight into the table, list them with Tree, act on that tree, and then compare the database
// row with the tree's record, since the two must agree after each change.
class TodoUpdatesTest : public TreesTest {
public:
    QString Alpha, Delta, Cat;
    TDateTime Today0 = 0;

    void SetUp() override
    {
        TreesTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be checked here before the inserts below need a database.
        if (HasFatalFailure() || IsSkipped())
            return;
        // Add uses the same User as its default assignee and creator, which is what makes a task
        // without further fields an own task in the rights checks.
        CurrentUserNr = User;
        // Cut to the whole day, so that done dates can be compared for equality and day offsets
        // such as Today0 - 2 carry no time of day.
        Today0 = DateOf(Clock);
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        Delta = MakeProject({.Name = QStringLiteral("Delta")});
        Cat = NewGUIDString();
        Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname, color, active) values (?, 'Kat A', 255, 1)"), {Cat});
    }
    void TearDown() override
    {
        // The rights are shared state outside the fixture object, so a right granted by one test
        // would still be held in the next one if it were not cleared here.
        UserRights.Clear();
        TreesTest::TearDown();
    }
    QString Add(const KLTreeTodoUpdatesTTask& S)
    {
        const QString Nr = NewGUIDString();
        // The seven placeholders must stay in the order of the value list below; the state 0 and
        // the three dates are written into the text instead. No message is created this way, so
        // whatever Commands counts later comes from the tree under test.
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate, date_created, tobedonetill, readdate) values (?, ?, ?, ?, ?, ?, ?, 0, ")
                 + SQLDateTime(Today0 - 10) + QStringLiteral(", ")
                 + (S.Due == -1000 ? QStringLiteral("NULL") : SQLDateTime(Today0 + S.Due)) + QStringLiteral(", ")
                 + SQLDateTime(Today0 - 20) + QStringLiteral(")"),
             {Nr, S.Project.isEmpty() ? Alpha : S.Project, S.User.isEmpty() ? User : S.User,
              S.Creator.isEmpty() ? User : S.Creator, NumberedGUID(1), S.Subject, S.Priority});
        return Nr;
    }
    // Grouping and filter are set before the one Read, which builds the list from them. No master
    // project is given, so the list has to be allowed to show data without one. A failed Read is
    // reported but does not end the test, as EXPECT_TRUE goes on.
    std::unique_ptr<TdzKLTreeTodo> Tree(TdzKLTreeTodoGroupBy G = klgbtdNone, TdzKLTreeTodoFilterState F = klfstdOpen)
    {
        auto T = std::make_unique<TdzKLTreeTodo>();
        T->SetDisplayDataWithoutMaster(true);
        T->RunningTodo_Nr = [] { return QString(); };
        T->GroupBy = G;
        T->FilterState = F;
        EXPECT_TRUE(T->Read(QString()));
        return T;
    }
    static void Select(TdzKLTreeTodo& T, const QStringList& Keys)
    {
        // The old selection is dropped first, because the flags used below only add rows. Neither
        // step moves the current index; tests that need a current task call SetSelectedTodo_Nr
        // instead.
        T.clearSelection();
        for (const QString& K : Keys)
            T.selectionModel()->select(T.FindNode(K), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Counts the stored messages of one kind to one user about one task. Nothing resets the table
    // within a test, so the number covers everything the test has done so far.
    int Commands(int Command, const QString& To, const QString& Task)
    {
        return Int(QStringLiteral("select count(*) from messaging where command = ? and user_nr = ? and notificationobject_nr = ?"),
                   {Command, To, Task});
    }
    QString Col(const QString& Column, const QString& Nr)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement. The
        // result is text for every column type, which lets the table-driven tests compare numbers,
        // keys and dates alike; NULL comes back as an empty string.
        return Value(QStringLiteral("select ") + Column + QStringLiteral(" from todo where todo_nr = ?"), {Nr}).toString();
    }
    // The done-date question answered with Day (0: cancelled).
    void AnswerDate(TDateTime Day)
    {
        // The responder takes the place of the user in a modal form: it gets the form and returns
        // its result. Day is captured by value because the responder is called long after this
        // method has returned.
        ModalFormResponder = [Day](QDialog& F) {
            auto* E = F.findChild<TdzDateTimeEdit*>(QStringLiteral("edDate"));
            // A form without the date field is cancelled as well, so an unexpected dialog does not
            // pass as an answered date question.
            if (!E || Day == 0)
                return int(mrCancel);
            E->SetDate(Day);
            return int(mrOk);
        };
    }
    // A trigger that refuses progress 99 for task a.
    void RefuseProgress99()
    {
        // The two dialects raise an error from a trigger in different ways. Both versions test the
        // old text, so in a batch over a and b only a's statement is refused and b's can still
        // succeed.
        if (GetParam() == TestDbKind::SQLite)
            Exec(QStringLiteral("create trigger todo_refuse before update on todo when new.progress = 99 and old.text = 'a' "
                                "begin select raise(abort, 'refused'); end"));
        else
            Exec(QStringLiteral("create trigger todo_refuse before update on todo for each row "
                                "begin if new.progress = 99 and old.text = 'a' then signal sqlstate '45000' set message_text = 'refused'; end if; end"));
    }
    void DropTrigger() { Exec(QStringLiteral("drop trigger todo_refuse")); }
};

// ------------------------------------------------------------ check box

TEST_P(TodoUpdatesTest, CheckBoxSetsDoneOnlyWithTheRightAndDropsEmptiedGroups)
{
    // The cases cover the ways to be allowed: being the assignee, being the creator, or holding
    // the right. Any one is enough; the fourth case has none of them and must change nothing.
    struct TCase {
        const char* Name;
        QString Assignee, Creator;
        bool HoldsRight, Done;
    } Cases[] = {
        {"own task", User, User, false, true},
        {"created for another", Other, User, false, true},
        {"assigned by another", User, Other, false, true},
        {"another's task without the right", Other, Other, false, false},
        {"another's task with the right", Other, Other, true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each pass starts without rights and without tasks, so that neither a right nor a group
        // left by the case before can decide the result.
        UserRights.Clear();
        if (C.HoldsRight)
            UserRights.Add(QLatin1String(TdzKLTreeTodo::RightEditOtherTodos));
        Exec(QStringLiteral("delete from todo"));
        const QString Nr = Add({.Subject = QStringLiteral("a"), .Project = Delta, .User = C.Assignee, .Creator = C.Creator});
        // Keeps a second project group alive, so the row count can show that only the emptied
        // Delta group goes.
        const QString Stays = Add({.Subject = QStringLiteral("b"), .Project = Alpha});
        // Listed as an administrator, changed as a plain user.
        CurrentUserIsAdmin = true;
        // The administrator flag has to be set again in each pass, since the pass before left it
        // false. It must be dropped after this read and before the box is set, or the right would
        // not be put to the test.
        auto T = Tree(klgbtdProject);
        CurrentUserIsAdmin = false;
        // A day other than today, so the stored done date can only have come from the answer to
        // the question.
        AnswerDate(Today0 - 2);
        ASSERT_TRUE(T->FindNode(Nr).isValid());
        // Sets the check state through the model, the same way a click in the view does. The
        // outcome is judged by the database and the tree below, not by the return value.
        T->Model()->setData(T->FindNode(Nr), Qt::Checked, Qt::CheckStateRole);
        EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Nr}), C.Done ? int(kltdstDone) : 0);
        EXPECT_EQ(Dt(QStringLiteral("select donedate from todo where todo_nr = ?"), {Nr}), C.Done ? Today0 - 2 : 0);
        // Under "Offene" a done task leaves the list, and its group with it.
        EXPECT_EQ(T->FindNode(Nr).isValid(), !C.Done);
        // Top-level rows are the project groups. Done: Delta has lost its only task and Alpha is
        // left, so 1. Refused: both are still there, so 2.
        EXPECT_EQ(T->Model()->rowCount(), C.Done ? 1 : 2);
        EXPECT_TRUE(T->FindNode(Stays).isValid());
        if (!C.Done) {
            EXPECT_EQ(T->Model()->data(T->FindNode(Nr), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        }
    }
}

TEST_P(TodoUpdatesTest, CheckBoxCancelledDateUnchecksAndReopenAsksFirst)
{
    // Assigned to another user but created by the session user, who may therefore change it. The
    // other assignee is needed for the message checked at the end.
    const QString Nr = Add({.Subject = QStringLiteral("Bericht"), .User = Other});
    auto T = Tree(klgbtdNone, klfstdAll);
    // The date question cancelled: nothing written, the box unchecked.
    AnswerDate(0);
    T->Model()->setData(T->FindNode(Nr), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Nr}), 0);
    EXPECT_EQ(T->Model()->data(T->FindNode(Nr), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Done on today; the list shows every task, so the node stays with its date.
    AnswerDate(Today0);
    T->Model()->setData(T->FindNode(Nr), Qt::Checked, Qt::CheckStateRole);
    ASSERT_TRUE(T->FindNode(Nr).isValid());
    EXPECT_EQ(T->FindByNr(Nr)->donedate, Today0);
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Nr}), int(kltdstDone));
    // Unchecked and answered No: still done, the box checked again.
    Dialogs.clear();
    // Answer serves the message boxes, while the responder set by AnswerDate serves the date form.
    // The two are independent.
    Answer = mrNo;
    T->Model()->setData(T->FindNode(Nr), Qt::Unchecked, Qt::CheckStateRole);
    // ASSERT rather than EXPECT, because the next lines read element 0 and an empty list must end
    // the test first.
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie wirklich die Aufgabe\r\n\r\n\"Bericht\"\r\n\r\nwiedereröffnen?"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{15933A5E-6FCD-4C06-9F0E-367C116E1B74}"));
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Nr}), int(kltdstDone));
    EXPECT_EQ(T->Model()->data(T->FindNode(Nr), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Yes: open again, the assignee is told of the task anew.
    Answer = mrYes;
    T->Model()->setData(T->FindNode(Nr), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Nr}), 0);
    // Checked for NULL in the row itself, since a reader that turns NULL into 0 could not tell it
    // from a stored 0. In the tree's record 0 stands for no date.
    EXPECT_TRUE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {Nr}).isNull());
    EXPECT_EQ(T->FindByNr(Nr)->donedate, 0);
    // The count spans the whole test, so 1 also shows that setting the task done and answering No
    // sent no such message.
    EXPECT_EQ(Commands(klmcNewTask, Other, Nr), 1);
}

// ------------------------------------------------------------ batch updates

TEST_P(TodoUpdatesTest, BatchUpdatesChangeTheSelectedTasksAndTheirNodes)
{
    const QString A = Add({.Subject = QStringLiteral("a"), .Project = Alpha});
    const QString B = Add({.Subject = QStringLiteral("b"), .Project = Delta, .User = Other});
    const QString C = Add({.Subject = QStringLiteral("c"), .Project = Delta});
    auto T = Tree(klgbtdProject);
    // Two tasks and a group selected: the group is passed over, c untouched.
    Select(*T, {A, B});
    // Under project grouping the first top-level row is a group, not a task. It is added to the
    // selection to show that a batch can cope with one.
    T->selectionModel()->select(T->Model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Each value differs from what Add or the column default gives a new task, otherwise the check
    // that c does not have it would mean nothing.
    struct TCase {
        const char* Name;
        std::function<bool()> Run;
        QString Column, Stored;
        std::function<QString(const TTodoRec*)> Node;
    } Cases[] = {
        {"priority", [&] { return T->SetPriorityForSelectedItems(klpriHigh); }, "priority", QString::number(klpriHigh),
         [](const TTodoRec* R) { return QString::number(R->priority); }},
        {"progress", [&] { return T->SetProgressForSelectedItems(40); }, "progress", "40",
         [](const TTodoRec* R) { return QString::number(R->Progress); }},
        {"estimate", [&] { return T->SetMinutesEstimatedForSelectedItems(90); }, "minutesestimated", "90",
         [](const TTodoRec* R) { return QString::number(R->minutesestimated); }},
        {"category", [&] { return T->SetCategoryForSelectedItems(Cat); }, "todocategory_nr", Cat,
         [](const TTodoRec* R) { return R->todocategory_nr + R->categoryname; }},
    };
    for (const TCase& Cs : Cases) {
        SCOPED_TRACE(Cs.Name);
        // Read from the row instead of spelled out, because Add does not set progress or the
        // estimate and their starting values come from the table.
        const QString Before = Col(Cs.Column, C);
        EXPECT_TRUE(Cs.Run());
        for (const QString& K : {A, B})
            EXPECT_EQ(Col(Cs.Column, K), Cs.Stored);
        EXPECT_EQ(Col(Cs.Column, C), Before);
        // The category case joins key and name, so the node passes only if both were renewed: a
        // changed key with the old category's name would fail.
        const QString Expected = Cs.Column == QLatin1String("todocategory_nr") ? Cat + QStringLiteral("Kat A") : Cs.Stored;
        EXPECT_EQ(Cs.Node(T->FindByNr(A)), Expected);
        EXPECT_EQ(Cs.Node(T->FindByNr(B)), Expected);
        EXPECT_NE(Cs.Node(T->FindByNr(C)), Expected);
    }
    // A new assignee is told of the task; a task that had him already is not.
    EXPECT_TRUE(T->SetUserForSelectedItems(Other));
    EXPECT_EQ(Col(QStringLiteral("user_nr"), A), Other);
    EXPECT_EQ(T->FindByNr(A)->user_nr, Other);
    EXPECT_EQ(T->FindByNr(A)->username, GetUserCaption(Other, false));
    EXPECT_EQ(Commands(klmcNewTask, Other, A), 1);
    // B was given its assignee by the direct insert, which sends nothing, so 0 means the batch
    // itself skipped the message.
    EXPECT_EQ(Commands(klmcNewTask, Other, B), 0);
}

TEST_P(TodoUpdatesTest, BatchUpdateKeepsTheNodeOfATaskWhoseStatementFailed)
{
    const QString A = Add({.Subject = QStringLiteral("a")});
    const QString B = Add({.Subject = QStringLiteral("b")});
    auto T = Tree();
    Select(*T, {A, B});
    RefuseProgress99();
    // Emptied so that the dialog found below must stem from the refused update. Answer then closes
    // that error message.
    Dialogs.clear();
    Answer = mrOk;
    // One failed task makes the whole call return false, although the other one was changed.
    // EXPECT does not leave the test, so the trigger is dropped in either case.
    EXPECT_FALSE(T->SetProgressForSelectedItems(99));
    DropTrigger();
    // The error was shown; a's node does not claim what the database refused,
    // b's statement worked and its node shows it.
    EXPECT_FALSE(Dialogs.empty());
    EXPECT_EQ(T->FindByNr(A)->Progress, 0);
    EXPECT_EQ(T->FindByNr(B)->Progress, 99);
    EXPECT_EQ(Int(QStringLiteral("select progress from todo where todo_nr = ?"), {B}), 99);
    EXPECT_EQ(Int(QStringLiteral("select priority from todo where todo_nr = ?"), {A}), int(klpriNormal));
}

TEST_P(TodoUpdatesTest, StateChangeAsksForACommentAndNeedsTheRightForOthersTasks)
{
    // Own to the session user as assignee, with another user as creator, so that there is someone
    // to tell of the change. The second task is foreign on both counts.
    const QString Own = Add({.Subject = QStringLiteral("own"), .Creator = Other});
    const QString Foreign = Add({.Subject = QStringLiteral("foreign"), .User = Other, .Creator = Other});
    // Listed as an administrator, changed as a plain user.
    auto T = Tree(klgbtdNone, klfstdAll);
    CurrentUserIsAdmin = false;
    // If the foreign task were not listed, it could not be selected, and the later check that it
    // stays unchanged would prove nothing.
    ASSERT_NE(T->FindByNr(Foreign), nullptr);
    Select(*T, {Own, Foreign});
    // Cancelled comment: nothing changes.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    EXPECT_FALSE(T->SetTaskstateForSelectedItems(kltdstWaiting));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where taskstate <> 0")), 0);
    ModalFormResponder = [](QDialog& F) {
        // If the field is not found the form is still confirmed, and the missing text then shows
        // up in the check of the stored comment.
        if (auto* M = F.findChild<QPlainTextEdit*>(QStringLiteral("meValue")))
            M->setPlainText(QStringLiteral("wartet auf Kunde"));
        return int(mrOk);
    };
    // Without the right only the own task changes; its creator is told.
    EXPECT_FALSE(T->SetTaskstateForSelectedItems(kltdstWaiting));
    // The call returned false because one of the two tasks was refused, yet the permitted one is
    // written. False therefore does not mean that nothing changed.
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Own}), int(kltdstWaiting));
    EXPECT_EQ(Col(QStringLiteral("taskstatecomment"), Own), QStringLiteral("wartet auf Kunde"));
    EXPECT_EQ(Commands(klmcTaskStateChanged, Other, Own), 1);
    EXPECT_EQ(int(T->FindByNr(Own)->TaskState), int(kltdstWaiting));
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {Foreign}), 0);
    EXPECT_EQ(int(T->FindByNr(Foreign)->TaskState), int(kltdstNotStarted));
    // With the right both are set done today.
    UserRights.Add(QLatin1String(TdzKLTreeTodo::RightEditOtherTodos));
    EXPECT_TRUE(T->SetTaskstateForSelectedItems(kltdstDone));
    for (const QString& K : {Own, Foreign}) {
        EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {K}), int(kltdstDone));
        // The responder enters only a comment and no date, so today's date has to come from the
        // tree.
        EXPECT_EQ(T->FindByNr(K)->donedate, Today0);
    }
}

// ------------------------------------------------------------ moves

TEST_P(TodoUpdatesTest, DropOnAGroupMovesTheSelectedTasks)
{
    struct TCase {
        const char* Name;
        TdzKLTreeTodoGroupBy GroupBy;
        QString Column;      // checked for both dropped tasks
        // A function, because the due-date case reads its value from the target's row, which is
        // inserted anew in each pass. Calling it after the drop also gives the date in the same
        // text form as Col.
        std::function<QString()> Expected;
    } Cases[] = {
        // The creator group of another user gives the tasks to that user.
        {"creator group", klgbtdCreator, "user_nr", [&] { return Other; }},
        {"project group", klgbtdProject, "project_nr", [&] { return Delta; }},
        {"priority group", klgbtdPriority, "priority", [] { return QString::number(klpriHigh); }},
        {"due-date group", klgbtdDateDue, "tobedonetill", [&] { return Value(QStringLiteral("select tobedonetill from todo where text = 'target'")).toString(); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The due-date case looks the target up by its text, so only one such row may exist.
        // Without the deletion each pass would add another.
        Exec(QStringLiteral("delete from todo"));
        Exec(QStringLiteral("delete from messaging"));
        const QString A = Add({.Subject = QStringLiteral("a")});
        const QString B = Add({.Subject = QStringLiteral("b")});
        // Differs from a and b in project, creator, priority and due date. Whatever the grouping,
        // it sits in a group of its own, and that group is the place to drop on.
        const QString Target = Add({.Subject = QStringLiteral("target"), .Project = Delta, .Creator = Other,
                                    .Priority = klpriHigh, .Due = 3});
        auto T = Tree(C.GroupBy);
        Select(*T, {A, B});
        const QModelIndex Group = T->FindNode(Target).parent();
        ASSERT_TRUE(Group.isValid());
        // The tree is its own source here, so the tasks moved are those selected in it.
        ASSERT_TRUE(T->DropFrom(T.get(), Group));
        for (const QString& K : {A, B}) {
            EXPECT_EQ(Col(C.Column, K), C.Expected());
            // Listed by creator, the tasks keep their creator's group.
            if (C.GroupBy != klgbtdCreator) {
                // Both parents are looked up again after the drop. A model index is not meant to
                // be kept across inserted or removed rows, so Group must not be used here.
                EXPECT_EQ(T->FindNode(K).parent(), T->FindNode(Target).parent());
            }
        }
        if (C.GroupBy == klgbtdCreator) {
            EXPECT_EQ(Commands(klmcNewTask, Other, A), 1);
        }
    }
    // Onto a task, or a date group of the creation date: refused.
    auto T = Tree(klgbtdDateCreated);
    // The tasks of the last pass are still in the table, so the list has a first group, and that
    // group has a first task for the next line.
    EXPECT_FALSE(T->AcceptsDrop(T.get(), T->Model()->index(0, 0)));
    EXPECT_FALSE(T->AcceptsDrop(T.get(), T->Model()->index(0, 0, T->Model()->index(0, 0))));
}

TEST_P(TodoUpdatesTest, DropFromAnotherTaskListMovesThatListsSelection)
{
    const QString A = Add({.Subject = QStringLiteral("a")});
    const QString B = Add({.Subject = QStringLiteral("b")});
    // Its only purpose is to make a Delta group exist in the target list, as a and b both lie in
    // Alpha.
    Add({.Subject = QStringLiteral("d"), .Project = Delta});
    auto Source = Tree();
    auto Target = Tree(klgbtdProject);
    Select(*Source, {A});
    Target->SetSelectedTodo_Nr(B);
    QModelIndex DeltaGroup;
    // Group nodes carry a record too, whose project_nr tells the groups apart. Searching for it
    // keeps the test free of the order in which groups are sorted.
    for (int i = 0; i < Target->Model()->rowCount(); ++i)
        if (Target->Rec(Target->Model()->index(i, 0))->project_nr == Delta)
            DeltaGroup = Target->Model()->index(i, 0);
    ASSERT_TRUE(DeltaGroup.isValid());
    ASSERT_TRUE(Target->DropFrom(Source.get(), DeltaGroup));
    // What was dragged moved, the target's own selection stayed put.
    EXPECT_EQ(Col(QStringLiteral("project_nr"), A), Delta);
    EXPECT_EQ(Col(QStringLiteral("project_nr"), B), Alpha);
    // The selection came from the source, but the target has to renew its own node for the moved
    // task as well.
    EXPECT_EQ(Target->FindByNr(A)->project_nr, Delta);
    EXPECT_EQ(Target->SelectedTodo_Nr(), B);
}

// ------------------------------------------------------------ edit, delete

TEST_P(TodoUpdatesTest, SubjectEditTakesTheFirstLineOfOpenOwnTasks)
{
    const QString Own = Add({.Subject = QStringLiteral("alt")});
    const QString Foreign = Add({.Subject = QStringLiteral("fremd"), .User = Other, .Creator = Other});
    auto T = Tree(klgbtdNone, klfstdAll);
    const QModelIndex Cell = T->FindNode(Own).siblingAtColumn(tdcolSubject);
    EXPECT_FALSE(T->NodeEditable(T->FindNode(Own).siblingAtColumn(tdcolText)));
    EXPECT_FALSE(T->NodeEditable(T->FindNode(Foreign).siblingAtColumn(tdcolSubject)));
    ASSERT_TRUE(T->NodeEditable(Cell));
    // Only the text before the first line break counts. Here that is empty, so the edit is refused
    // and the old subject stays; below, "neu\r\nzweite Zeile" is stored as "neu" without the
    // carriage return.
    EXPECT_FALSE(T->Model()->setData(Cell, QStringLiteral("\nzweite"), Qt::EditRole));
    EXPECT_EQ(Col(QStringLiteral("text"), Own), QStringLiteral("alt"));
    EXPECT_TRUE(T->Model()->setData(Cell, QStringLiteral("neu\r\nzweite Zeile"), Qt::EditRole));
    EXPECT_EQ(Col(QStringLiteral("text"), Own), QStringLiteral("neu"));
    EXPECT_EQ(T->FindByNr(Own)->subject, QStringLiteral("neu"));
    // A done task is not edited.
    T->FindByNr(Own)->donedate = Today0;
    // The date was set on the tree's record alone and the row is still open, so editability is
    // decided by the record without asking the database.
    EXPECT_FALSE(T->NodeEditable(Cell));
}

TEST_P(TodoUpdatesTest, DeleteAsksForTheSelectionAndRemovesEmptiedGroups)
{
    const QString A = Add({.Subject = QStringLiteral("a"), .Project = Delta});
    const QString B = Add({.Subject = QStringLiteral("b"), .Project = Delta});
    const QString C = Add({.Subject = QStringLiteral("c"), .Project = Alpha});
    auto T = Tree(klgbtdProject);
    Select(*T, {A, B});
    Answer = mrNo;
    // A is part of the selection, so the deletion covers all selected tasks and not just the one
    // passed in.
    EXPECT_FALSE(T->DeleteByNr(A, true));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie die 2 Aufgaben wirklich löschen?"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where storniert is not null")), 0);
    Answer = mrYes;
    Notices.clear();
    EXPECT_TRUE(T->DeleteByNr(A, true));
    // Deleting fills storniert and keeps the row, so deleted tasks are counted by that column and
    // not by missing rows.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where storniert is not null")), 2);
    EXPECT_FALSE(T->FindNode(A).isValid());
    EXPECT_FALSE(T->FindNode(B).isValid());
    EXPECT_EQ(T->Model()->rowCount(), 1);
    EXPECT_TRUE(T->FindNode(C).isValid());
    int Deletes = 0;
    // Other notices may be in the list too; only deletions of tasks add 1. Exactly one per deleted
    // task is expected.
    for (const auto& N : Notices)
        Deletes += N.Type == klitTodo && N.State == klicsDelete;
    EXPECT_EQ(Deletes, 2);
    // One task: the question names it.
    Dialogs.clear();
    T->SetSelectedTodo_Nr(C);
    Answer = mrNo;
    EXPECT_FALSE(T->DeleteSelected(true));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie die Aufgabe\r\n\r\n\"c\"\r\n\r\nwirklich löschen?"));
}

// ------------------------------------------------------------ export

TEST_P(TodoUpdatesTest, ExportWritesTheListedTasksWithTheVisibleColumns)
{
    const QString A = Add({.Subject = QStringLiteral("a")});
    Add({.Subject = QStringLiteral("b")});
    Add({.Subject = QStringLiteral("hidden"), .Project = Delta});
    // Add puts every task into the same category, so a is moved by hand to give the two exported
    // rows different names.
    Exec(QStringLiteral("update todo set todocategory_nr = ? where todo_nr = ?"), {Cat, A});
    auto T = Tree();
    // Limits the list to Alpha, which takes effect with the next Read. The export must follow the
    // list and leave out the Delta task.
    T->SetMasterProject_Nr(Alpha);
    ASSERT_TRUE(T->Read(QString()));
    QString SeenSQL, SeenTable, SeenDelimiter;
    // Takes the place of the CSV writer and writes no file. It keeps the statement it is handed,
    // so the test can run it and check the rows.
    ExportSQLToCSVHook = [&](QWidget*, const QString& Table, const QString& SQL, bool, bool, bool, const QString& Delimiter,
                             QString& FileName) {
        SeenSQL = SQL;
        SeenTable = Table;
        SeenDelimiter = Delimiter;
        FileName = QStringLiteral("todos.csv");
        return true;
    };
    // Only the category column shown: the rows hold the category names.
    for (int C = 0; C < T->Header()->ColumnCount(); ++C)
        T->Header()->SetColumnVisible(C, C == tdcolCategory);
    QString File;
    Answer = mrNo;
    EXPECT_FALSE(T->ExportToFile(exCSV, File, false));
    ASSERT_FALSE(Dialogs.empty());
    EXPECT_EQ(Dialogs.back().Content, QStringLiteral("Wollen Sie wirklich die 2 angezeigten Aufgaben nach CSV exportieren?"));
    // The writer was never called: the question comes before the export, and No ends it there.
    EXPECT_TRUE(SeenSQL.isEmpty());
    Answer = mrYes;
    ASSERT_TRUE(T->ExportToFile(exCSV, File, false));
    EXPECT_EQ(File, QStringLiteral("todos.csv"));
    EXPECT_EQ(SeenTable, QStringLiteral("todos"));
    EXPECT_EQ(SeenDelimiter, QStringLiteral(";"));
    // Runs the statement seen last at the time of the call, so the same lambda serves both
    // exports. One field is expected because one column is visible.
    auto Rows = [&] {
        QStringList L;
        auto D = OpenSQL(SeenSQL, false, Conn.get());
        EXPECT_EQ(D->FieldCount(), 1);
        for (; !D->Eof(); D->Next())
            L << D->Fields(0)->AsString();
        // Sorted so that the order of the query does not matter. The expected lists must then be
        // in sorted order too.
        L.sort();
        return L;
    };
    const QString NoCategory = Value(QStringLiteral("select categoryname from todocategory where todocategory_nr = ?"), {NumberedGUID(1)}).toString();
    EXPECT_EQ(Rows(), (QStringList{NoCategory, QStringLiteral("Kat A")}));
    // Subject and assignee: the dialect's concatenation of the names.
    T->Header()->SetColumnVisible(tdcolCategory, false);
    T->Header()->SetColumnVisible(tdcolUser, true);
    ASSERT_TRUE(T->ExportToFile(exCSV, File, false));
    // Two equal rows, one per task: the export must not merge tasks that look alike in the visible
    // columns.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("Tea Tester"), QStringLiteral("Tea Tester")}));
    // A list without rows, or the clipboard: nothing.
    EXPECT_FALSE(T->ExportToFile(exClipboard, File, false));
    Exec(QStringLiteral("update todo set storniert = ") + SQLDateTime(Clock));
    T->Read(QString());
    // Still holds the statement of the export before, which would hide whether the writer was
    // called again. Answer is still Yes, so the refusal comes from the empty list.
    SeenSQL.clear();
    EXPECT_FALSE(T->ExportToFile(exCSV, File, false));
    EXPECT_TRUE(SeenSQL.isEmpty());
}

// Parameterized tests run only once they are instantiated. The parameter is the kind of database,
// which RefuseProgress99 uses to pick its trigger syntax.
KL_INSTANTIATE_DB_TESTS(TodoUpdatesTest);

} // namespace
