// The task routines on a real database: done (with and without the date
// question), another state, cancelling, the history entry, the Outlook
// export that cannot run here, and the text of a task node.
#include "EngineFixture.h"

#include "timing/KLTodoFuncs.h"

#include "controls/dzDateTimeEdit.h"
#include "core/KLFuncs.h"
#include "core/KLSysConfiguration.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>

using namespace kl;
using namespace kl::test;

namespace {

// Runs the task routines against the fixture's database and checks the rows they write, the change
// notices they send and the dialogs they open. SetUp makes one project, loads the list and only
// then installs the handler that fills Notes, so the preparation leaves no notices there. The
// tests make their tasks with MakeTodo, move the clock with At where the day matters, and read
// most results back by SQL instead of trusting objects in memory. Questions are answered through
// Answer, ModalFormResponder or DialogResponder, which must be set before the call that asks.
class TodoFuncsTest : public EngineTest {
public:
    QString Prj;
    struct TNote { TKLItemType Type; TKLItemChangedState State; QString Key, Data; };
    std::vector<TNote> Notes;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be checked here before PL is used.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The global is a plain pointer into the fixture's list. TearDown clears it before the
        // base class tears down, so it never points to a destroyed list.
        GlobalProjectList = PL.get();
        // With the module off AddTodoToHistory refuses to work, as the end of the history test
        // shows.
        SysConfiguration.ModuleActiveTodo = true;
        Configuration->TodoWriteToHistoryWhenDone = false;
        Prj = MakeProject({.Name = QStringLiteral("Alpha")});
        ASSERT_TRUE(Load());
        // Notices are kept in the order of arrival, so a test can compare whole sequences and not
        // just counts.
        ItemChangedHandler = [this](QObject*, TKLItemType T, TKLItemChangedState S, const QString& K, const QString& D) {
            Notes.push_back({T, S, K, D});
        };
    }
    void TearDown() override
    {
        // One test installs a responder that refers to a local variable of its body; it must be
        // gone once that body has ended.
        ModalFormResponder = nullptr;
        GlobalProjectList = nullptr;
        SysConfiguration.ModuleActiveTodo = false;
        Configuration->TodoWriteToHistoryWhenDone = false;
        EngineTest::TearDown();
    }
    int Commands(int Command, const QString& To, const QString& Task)
    {
        // Counts instead of testing for existence, so a message written twice fails an expectation
        // of 1.
        return Int(QStringLiteral("select count(*) from messaging where command = ? and user_nr = ? and notificationobject_nr = ?"),
                   {Command, To, Task});
    }
    int HistoryRows(const QString& Task)
    {
        return Int(QStringLiteral("select count(*) from history where todo_nr = ?"), {Task});
    }
    std::vector<QString> TodoNotes(TKLItemChangedState S)
    {
        std::vector<QString> R;
        // History entries send notices into the same list, so these are filtered out. Order and
        // duplicates are kept.
        for (const auto& N : Notes)
            if (N.Type == klitTodo && N.State == S)
                R.push_back(N.Key);
        return R;
    }
};

} // namespace

TEST_P(TodoFuncsTest, ThreeTasksDoneEachAnnouncedAndTheActiveTaskGivenUpWhileItsProjectRuns)
{
    const QString A = MakeTodo(Prj, 2, false, Other, QStringLiteral("A"));
    const QString B = MakeTodo(Prj, 0, false, User, QStringLiteral("B"));
    const QString C = MakeTodo(Prj, 3, false, Other, QStringLiteral("C"));
    // Making B the active task also makes its project the active one, as the next two checks
    // confirm.
    PL->SetActiveTodo_Nr(B);
    ASSERT_EQ(PL->ActiveTodo_Nr(), B);
    ASSERT_EQ(PL->ActiveProject(), P(Prj));
    const int OpenBefore = P(Prj)->CalcOpenToDos();
    ASSERT_EQ(OpenBefore, 3);

    QWidget Owner;
    // The object name differs from the class name on purpose of the check below: a notice carries
    // the class name "QWidget", not "Owner".
    Owner.setObjectName(QStringLiteral("Owner"));
    TDateTime Done = EncodeDate(2026, 6, 14);
    At(10, 0);
    Notes.clear();
    // Several keys go in as one string separated by semicolons. The notices are expected in that
    // same order, one for each task.
    EXPECT_TRUE(SetTodoTaskState(&Owner, A + QStringLiteral(";") + B + QStringLiteral(";") + C, Done, false, true));

    EXPECT_EQ(TodoNotes(klicsUpdate), (std::vector<QString>{A, B, C}));
    for (const auto& N : Notes)
        if (N.Type == klitTodo)
            EXPECT_EQ(N.Data, QStringLiteral("QWidget"));
    for (const QString& T : {A, B, C}) {
        // 6 is the stored number of the done state.
        EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {T}), 6);
        EXPECT_EQ(Dt(QStringLiteral("select donedate from todo where todo_nr = ?"), {T}), Done);
    }
    // The creators other than the logged-in user are told; the user is not.
    EXPECT_EQ(Commands(klmcTaskDone, Other, A), 1);
    EXPECT_EQ(Commands(klmcTaskDone, Other, C), 1);
    // No command is given in this query, so a message of whatever kind about the user's own task
    // would fail it.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from messaging where notificationobject_nr = ?"), {B}), 0);
    // The task is given up, the project records on with its stamp open.
    EXPECT_TRUE(PL->ActiveTodo_Nr().isEmpty());
    EXPECT_EQ(PL->ActiveProject(), P(Prj));
    EXPECT_EQ(OpenStampProject(), Prj);
    EXPECT_TRUE(Value(QStringLiteral("select activetodo_nr from users where user_nr = ?"), {User}).isNull());
    EXPECT_EQ(Value(QStringLiteral("select activeproject_nr from users where user_nr = ?"), {User}).toString(), Prj);
    // This reads the stored counter without calculating it again, so the call above must itself
    // have brought it from 3 to 0.
    EXPECT_EQ(P(Prj)->TodosOpen, 0);
    EXPECT_EQ(HistoryRows(A), 0);  // the user setting is off
}

TEST_P(TodoFuncsTest, DoneDateAskedWithTheHistorySettingAndNothingOnCancel)
{
    const QString A = MakeTodo(Prj, 0, false, User, QStringLiteral("Angebot"));
    Configuration->TodoWriteToHistoryWhenDone = true;
    // Cancelled: nothing written, nothing announced.
    ModalFormResponder = [](QDialog&) { return int(mrCancel); };
    TDateTime Done = EncodeDate(2026, 6, 15);
    EXPECT_FALSE(SetTodoTaskState(nullptr, A, Done, true, false));
    EXPECT_TRUE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {A}).isNull());
    EXPECT_TRUE(Notes.empty());
    // An empty key list returns false even when no question is asked.
    EXPECT_FALSE(SetTodoTaskState(nullptr, QString(), Done, false, false));

    // A typed date is taken and the history entry carries it.
    ModalFormResponder = [](QDialog& F) {
        // The typed date goes through the real form: the field is found by its object name and the
        // click runs the form's own OK handling, whose result is returned.
        auto* E = F.findChild<TdzDateTimeEdit*>(QStringLiteral("edDate"));
        E->setText(DateToStr(EncodeDate(2026, 6, 12)));
        F.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        return F.result();
    };
    EXPECT_TRUE(SetTodoTaskState(nullptr, A, Done, true, false));
    // Done is passed in and out: it went in before the question and comes back as the typed 12
    // June, which the task and the history entry share.
    EXPECT_EQ(Done, EncodeDate(2026, 6, 12));
    EXPECT_EQ(Dt(QStringLiteral("select donedate from todo where todo_nr = ?"), {A}), Done);
    EXPECT_EQ(HistoryRows(A), 1);
    EXPECT_EQ(Dt(QStringLiteral("select itemdate from history where todo_nr = ?"), {A}), Done);
    // Exactly one notice over the whole test, so the cancelled call and the empty key added none.
    ASSERT_EQ(TodoNotes(klicsUpdate).size(), 1u);
    // Without an owner there is no class name to report, so Data stays empty.
    EXPECT_TRUE(Notes.back().Data.isEmpty());
}

TEST_P(TodoFuncsTest, ReopenTellsTheCreatorAndStateDoneMarksDoneToday)
{
    // The task starts in state 6, done, so that the first call really reopens it.
    const QString A = MakeTodo(Prj, 6, true, Other, QStringLiteral("A"));
    EXPECT_TRUE(ReopenTodo(A, kltdstWaiting, QStringLiteral("Rückfrage beim Kunden"), true));
    EXPECT_EQ(Int(QStringLiteral("select taskstate from todo where todo_nr = ?"), {A}), 4);
    // Reopening has to clear the done date along with the state.
    EXPECT_TRUE(Value(QStringLiteral("select donedate from todo where todo_nr = ?"), {A}).isNull());
    EXPECT_EQ(Value(QStringLiteral("select taskstatecomment from todo where todo_nr = ?"), {A}).toString(),
              QStringLiteral("Rückfrage beim Kunden"));
    EXPECT_EQ(Commands(klmcTaskStateChanged, Other, A), 1);
    EXPECT_EQ(TodoNotes(klicsUpdate), std::vector<QString>{A});

    // Without Notify no announcement; an empty comment keeps the stored one.
    Notes.clear();
    EXPECT_TRUE(ReopenTodo(A, kltdstInProgress, QString(), false));
    EXPECT_TRUE(Notes.empty());
    EXPECT_EQ(Value(QStringLiteral("select taskstatecomment from todo where todo_nr = ?"), {A}).toString(),
              QStringLiteral("Rückfrage beim Kunden"));
    // The count rises from 1 to 2: Notify only governs the notice inside the program, while the
    // creator's message is written either way.
    EXPECT_EQ(Commands(klmcTaskStateChanged, Other, A), 2);

    // Done: today's date, no question (a question would find no responder).
    At(2026, 6, 16, 9, 30);
    bool Asked = false;
    // If the question did appear, it would be recorded and cancelled, so both the flag and the
    // result would show it.
    ModalFormResponder = [&Asked](QDialog&) { Asked = true; return int(mrCancel); };
    EXPECT_TRUE(ReopenTodo(A, kltdstDone, QString(), true));
    EXPECT_FALSE(Asked);
    EXPECT_EQ(Dt(QStringLiteral("select donedate from todo where todo_nr = ?"), {A}), EncodeDate(2026, 6, 16));
    EXPECT_EQ(Commands(klmcTaskDone, Other, A), 1);
}

TEST_P(TodoFuncsTest, ANewAssigneeGetsTheNewTaskCommand)
{
    const QString A = MakeTodo(Prj, 0, false, User, QStringLiteral("A"));
    // The task belonged to the logged-in user before, so Other is a real change of assignee.
    // Message and stored row are checked separately, since either could be missing without the
    // other.
    EXPECT_TRUE(SetTodoUser(A, Other, true));
    EXPECT_EQ(Commands(klmcNewTask, Other, A), 1);
    EXPECT_EQ(Value(QStringLiteral("select user_nr from todo where todo_nr = ?"), {A}).toString(), Other);
}

TEST_P(TodoFuncsTest, HistoryOncePerTaskUserAndDay)
{
    const QString A = MakeTodo(Prj, 0, false, Other, QStringLiteral("Bericht"));
    At(2026, 6, 15, 11, 0);
    EXPECT_TRUE(AddTodoToHistory(A, 0));
    ASSERT_EQ(HistoryRows(A), 1);
    // A date of 0 stands for now, including the time: the entry carries 11:00 and not just the
    // day.
    EXPECT_EQ(Dt(QStringLiteral("select itemdate from history where todo_nr = ?"), {A}), Clock);
    // The entry belongs to the logged-in user, although the task was made with Other.
    EXPECT_EQ(Value(QStringLiteral("select creator_nr from history where todo_nr = ?"), {A}).toString(), User);
    EXPECT_EQ(Value(QStringLiteral("select project_nr from history where todo_nr = ?"), {A}).toString(), Prj);
    EXPECT_EQ(Value(QStringLiteral("select text from history where todo_nr = ?"), {A}).toString(), QStringLiteral("Bericht"));
    ASSERT_EQ(Alerts.size(), 1u);
    EXPECT_EQ(Alerts[0].Text, QStringLiteral("Aufgabe \"Bericht\" als Tätigkeit in Projekthistorie aufgenommen"));
    EXPECT_EQ(Alerts[0].ImageIndex, 42);
    ASSERT_FALSE(Notes.empty());
    EXPECT_EQ(Notes.back().Type, klitHistory);
    EXPECT_EQ(Notes.back().State, klicsNew);

    // Later today, and a date in the past: refused with the note.
    At(17, 0);
    // The refusal still returns true, so a caller cannot tell from the result whether a row was
    // added; only the count and the alert show it.
    EXPECT_TRUE(AddTodoToHistory(A, 0));
    // A already has an entry for the 15th, and that blocks 1 June too. B below has no entry yet
    // and does accept a past day.
    EXPECT_TRUE(AddTodoToHistory(A, EncodeDate(2026, 6, 1)));
    EXPECT_EQ(HistoryRows(A), 1);
    EXPECT_EQ(Alerts.back().Text, QStringLiteral("Aufgabe \"Bericht\" wurde für heute bereits in die Projekthistorie aufgenommen."));

    // The next day: a new entry; a past day twice: once.
    At(2026, 6, 16, 8, 0);
    const QString B = MakeTodo(Prj, 0, false, Other, QStringLiteral("Nachtrag"));
    EXPECT_TRUE(AddTodoToHistory(A, 0));
    EXPECT_EQ(HistoryRows(A), 2);
    EXPECT_TRUE(AddTodoToHistory(B, EncodeDate(2026, 6, 10)));
    // Adding 0.5 gives noon of the same day, so the comparison must go by the day and not by the
    // exact time.
    EXPECT_TRUE(AddTodoToHistory(B, EncodeDate(2026, 6, 10) + 0.5));
    EXPECT_EQ(HistoryRows(B), 1);

    // Refused outright: no key, no task, the task module off.
    EXPECT_FALSE(AddTodoToHistory(QString(), 0));
    // A fresh GUID is a well-formed key without a row, a different case from the empty key above.
    EXPECT_FALSE(AddTodoToHistory(NewGUIDString(), 0));
    SysConfiguration.ModuleActiveTodo = false;
    // A has no entry on this day, so the once-a-day rule cannot be what keeps the count at 2.
    At(2026, 6, 20, 8, 0);
    EXPECT_FALSE(AddTodoToHistory(A, 0));
    EXPECT_EQ(HistoryRows(A), 2);
}

TEST_P(TodoFuncsTest, DeleteAsksAndRefusesARunningTask)
{
    const QString A = MakeTodo(Prj, 0, false, User, QStringLiteral("Läuft"));
    // 100 characters are longer than the 80 the question shows, so the cut becomes visible.
    const QString B = MakeTodo(Prj, 0, false, User, QString(100, QLatin1Char('x')));
    PL->SetActiveTodo_Nr(A);
    ASSERT_EQ(PL->ActiveTodo_Nr(), A);

    // The refusal opens a dialog even though the caller asked for no question.
    EXPECT_FALSE(DeleteTodo(nullptr, A, false, false));
    EXPECT_TRUE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {A}).isNull());
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_TRUE(Dialogs[0].Content.contains(QStringLiteral("kann nicht gelöscht werden")));
    EXPECT_TRUE(TodoNotes(klicsDelete).empty());

    // Running for another user (their row names it): refused as well.
    Exec(QStringLiteral("update users set activeproject_nr = ?, activetodo_nr = ? where user_nr = ?"), {Prj, B, Other});
    EXPECT_FALSE(DeleteTodo(nullptr, B, false, false));
    // The row has to be freed again, or the deletions below would be refused for the same reason.
    Exec(QStringLiteral("update users set activeproject_nr = NULL, activetodo_nr = NULL where user_nr = ?"), {Other});

    // Asked: No keeps it, Yes cancels it with the subject cut to 80.
    Dialogs.clear();
    Answer = mrNo;
    EXPECT_FALSE(DeleteTodo(nullptr, B, true, false));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Instruction, QStringLiteral("Aufgabe löschen"));
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie die Aufgabe\r\n\r\n\"") + QString(80, QLatin1Char('x'))
                                      + QStringLiteral("\"\r\n\r\nwirklich löschen?"));
    EXPECT_TRUE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {B}).isNull());
    Answer = mrYes;
    EXPECT_TRUE(DeleteTodo(nullptr, B, true, false));
    // Deleting keeps the row and stamps storniert with the current time; NULL there means the task
    // was not cancelled.
    EXPECT_EQ(Dt(QStringLiteral("select storniert from todo where todo_nr = ?"), {B}), Clock);
    EXPECT_EQ(TodoNotes(klicsDelete), std::vector<QString>{B});

    // Once the recording stopped the task can go; Silent announces nothing.
    PL->Stop();
    Notes.clear();
    EXPECT_TRUE(DeleteTodo(nullptr, A, false, true));
    EXPECT_FALSE(Value(QStringLiteral("select storniert from todo where todo_nr = ?"), {A}).isNull());
    EXPECT_TRUE(Notes.empty());
}

TEST_P(TodoFuncsTest, OutlookExportAsksThenFailsAndWritesNothing)
{
    const QString Cat = NewGUIDString();
    Exec(QStringLiteral("insert into todocategory (todocategory_nr, categoryname) values (?, 'Büro')"), {Cat});
    const QString A = MakeTodo(Prj, 0, false, User, QStringLiteral("Export"));
    const QString NoCat = MakeTodo(Prj, 0, false, User, QStringLiteral("Ohne"));
    Exec(QStringLiteral("update todo set todocategory_nr = ? where todo_nr = ?"), {Cat, A});
    Exec(QStringLiteral("update todo set todocategory_nr = ? where todo_nr = ?"), {NewGUIDString(), NoCat});
    // Taken after the updates above, as the baseline for the check at the end that the failed
    // export touched no task.
    const auto Before = Int(QStringLiteral("select count(*) from todo where lastchange is not null"));

    // A task whose category has no row is not exported: nothing to ask.
    ExportTodosToOutlook(nullptr, NoCat, true);
    EXPECT_TRUE(Dialogs.empty());

    Answer = mrNo;
    ExportTodosToOutlook(nullptr, A, true);
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].Content, QStringLiteral("Wollen Sie wirklich die Aufgabe\r\r\"Export\"\r\ran Outlook übertragen?"));
    EXPECT_EQ(Dialogs[0].DontShowKey, QStringLiteral("{D82EC2D3-46DE-4CF3-9CC3-56EE2241EF12}"));

    // Yes to the question, OK to the error.
    const auto Recorder = DialogResponder;
    DialogResponder = [Recorder](TdzTaskDialog& D, const QString& Key) {
        // The recorder runs first for both dialogs, so they still land in Dialogs; only the answer
        // is changed for the error text.
        const int Result = Recorder(D, Key);
        return D.Content.startsWith(QStringLiteral("Outlook")) ? int(mrOk) : Result;
    };
    Answer = mrYes;
    Dialogs.clear();
    ExportTodosToOutlook(nullptr, A, true);
    ASSERT_EQ(Dialogs.size(), 2u);
    EXPECT_EQ(Dialogs[1].Content, QStringLiteral("Outlook ist nicht installiert."));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from todo where lastchange is not null")), Before);
}

TEST_P(TodoFuncsTest, TaskNodeTextImageAndColour)
{
    const QString A = MakeTodo(Prj, 0, false, User, QStringLiteral("Planung"));
    TKLTodoNodeData N{A};
    GetTodoText(N);
    EXPECT_EQ(N.Caption, QStringLiteral("Planung"));
    EXPECT_EQ(N.ImageIndex, 9);
    EXPECT_EQ(N.FontColor, clWindowText);

    // Both dates go into the statement as SQL literals; the key alone is a parameter.
    Exec(QStringLiteral("update todo set minutesestimated = 90, priority = 2, comment = 'Erst fragen', tobedonefrom = ")
             + SQLDateTime(EncodeDate(2026, 6, 10)) + QStringLiteral(", tobedonetill = ") + SQLDateTime(EncodeDate(2026, 6, 20))
             + QStringLiteral(" where todo_nr = ?"),
         {A});
    GetTodoText(N);
    // 90 minutes show as 1 hour: only whole hours count and the remaining 30 minutes are dropped.
    EXPECT_EQ(N.Caption, QStringLiteral("Planung (1 Std.)"));
    EXPECT_EQ(N.Detail, QStringLiteral("Priorität: 2\r\nBeginnt ab: ") + DateTimeToStr(EncodeDate(2026, 6, 10))
                            + QStringLiteral("\r\nFällig am: ") + DateTimeToStr(EncodeDate(2026, 6, 20))
                            + QStringLiteral("\r\n------------------------------------------\r\nErst fragen"));
    EXPECT_EQ(N.ImageIndex, 97);   // begun, not yet due
    EXPECT_EQ(N.FontColor, clWindowText);
    // The due date is midnight of the 20th and the clock stands at 7:00 that day. The same row now
    // gives another image and red text, only because time moved on.
    At(2026, 6, 20, 7, 0);
    GetTodoText(N);
    EXPECT_EQ(N.ImageIndex, 163);  // due today
    EXPECT_EQ(N.FontColor, clRed);

    // The node starts with a caption and image of its own, so the checks can tell that a key
    // without a row leaves them as they were.
    TKLTodoNodeData Missing{NewGUIDString(), QStringLiteral("kept"), QString(), 5};
    GetTodoText(Missing);
    EXPECT_EQ(Missing.Caption, QStringLiteral("kept"));
    EXPECT_EQ(Missing.ImageIndex, 5);
}

// TEST_P only defines the tests; this line gives them the databases to run on.
KL_INSTANTIATE_DB_TESTS(TodoFuncsTest);
