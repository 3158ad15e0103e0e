// The due-task reminder: it opens only while the session user has an open
// task due by today, lists exactly those, closes when a task is started
// from its list, and its check box switches the start-up setting.
#include "TreesFixture.h"

#include "trees/FormReminder.h"
#include "trees/dzKLTreeTodo.h"
#include "timing/FormMain.h"

#include "core/KLConfiguration.h"
#include "rtl/DateUtils.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

using namespace kl;
using namespace kl::test;

namespace {

class ReminderTest : public TreesTest {
public:
    QString Alpha;
    void SetUp() override
    {
        TreesTest::SetUp();
        // The base class may have failed or skipped the test; its return does not leave this
        // function, so it has to be asked.
        if (HasFatalFailure() || IsSkipped())
            return;
        CurrentUserNr = User;
        Alpha = MakeProject({.Name = QStringLiteral("Alpha")});
        // Switched on before each test, because the tests here change the setting and check in
        // which direction it moved.
        Configuration->ShowReminderOnStartup = true;
    }
    void TearDown() override
    {
        // InstallReminder fills this hook in the main window's table, so it is taken out again for
        // the tests that follow.
        MainWindowHooks.ShowReminder = nullptr;
        TreesTest::TearDown();
    }
    // Due: days from today (-1000: no due date).
    QString AddTodo(const QString& Subject, int Due, const QString& Who = {}, bool Done = false, bool Cancelled = false)
    {
        const QString Nr = NewGUIDString();
        // Midnight of the test clock's day, so Due counts whole days: 0 is due today, -3 is three
        // days overdue, 1 is tomorrow.
        const TDateTime Today0 = DateOf(Clock);
        Exec(QStringLiteral("insert into todo (todo_nr, project_nr, user_nr, creator_nr, todocategory_nr, text, priority, taskstate, date_created, tobedonetill, donedate, storniert) values (?, ?, ?, ?, ?, ?, 1, 0, ")
                 + SQLDateTime(Today0 - 10) + QStringLiteral(", ")
                 + (Due == -1000 ? QStringLiteral("NULL") : SQLDateTime(Today0 + Due))
                 + QStringLiteral(", ") + (Done ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(", ")
                 + (Cancelled ? SQLDateTime(Clock) : QStringLiteral("NULL")) + QStringLiteral(")"),
             {Nr, Alpha, Who.isEmpty() ? User : Who, User, NumberedGUID(1), Subject});
        return Nr;
    }
    // Skips nodes that are not tasks and sorts the rest, so a comparison does not depend on how
    // the tree groups or orders them.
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

TEST_P(ReminderTest, OpensOnlyWithDueTasksAndListsExactlyThose)
{
    // Each of these five lacks one condition: due by today, having a date, being open, not being
    // cancelled, or belonging to the session user. None of them may open the reminder or show up
    // in it later.
    AddTodo(QStringLiteral("tomorrow"), 1);
    AddTodo(QStringLiteral("no date"), -1000);
    AddTodo(QStringLiteral("done"), -2, {}, true);
    AddTodo(QStringLiteral("cancelled"), -2, {}, false, true);
    AddTodo(QStringLiteral("someone else's"), -2, Other);
    int Shown = 0;
    QStringList Listed;
    bool TimerWasOn = false, DontShow = true;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmReminder&>(D);
        ++Shown;
        TimerWasOn = F.TimerShow->isActive();
        DontShow = F.chkbxDontShow->isChecked();
        // The dialog fills its list from a timer started on opening. The test calls the handler
        // itself instead of waiting, and the handler must stop the timer.
        F.TimerShowTimer();
        Listed = Subjects(*F.vtvTodosDue);
        EXPECT_FALSE(F.TimerShow->isActive());
        EXPECT_FALSE(F.btnOk->isVisible());
        F.btnCancel->click();
        return F.result();
    };
    InstallReminder();
    // Calling an empty std::function throws, so the test ends here if installing did not set the
    // hook.
    ASSERT_TRUE(MainWindowHooks.ShowReminder);
    MainWindowHooks.ShowReminder();
    EXPECT_EQ(Shown, 0) << "nothing of the user is due by today";

    AddTodo(QStringLiteral("overdue"), -3);
    // The edge of the range: a task due today counts as due, while the one for tomorrow above does
    // not.
    AddTodo(QStringLiteral("today"), 0);
    EXPECT_FALSE(ShowReminder(nullptr)); // closed with "Schließen"
    EXPECT_EQ(Shown, 1);
    EXPECT_TRUE(TimerWasOn);
    // The box is the reverse of the setting: start-up display is on, so "don't show" is unticked.
    EXPECT_FALSE(DontShow);
    EXPECT_EQ(Listed, (QStringList{QStringLiteral("overdue"), QStringLiteral("today")}));
    EXPECT_TRUE(Configuration->ShowReminderOnStartup);
}

TEST_P(ReminderTest, AStartedTaskClosesItAndTheCheckBoxSwitchesTheSettingOff)
{
    const QString Due = AddTodo(QStringLiteral("overdue"), -1);
    bool StillOpen = true;
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmReminder&>(D);
        F.TimerShowTimer();
        F.chkbxDontShow->setChecked(true);
        // The expectation reports a missing handler and the check after it prevents the call. An
        // ASSERT is not possible in a lambda that returns a value.
        EXPECT_TRUE(F.vtvTodosDue->OnAfterTodoStarted);
        if (F.vtvTodosDue->OnAfterTodoStarted)
            F.vtvTodosDue->OnAfterTodoStarted(F.vtvTodosDue, Due);
        StillOpen = F.isVisible();
        return F.result();
    };
    // Ending through a started task returns false, just as the close button does in the test
    // above.
    EXPECT_FALSE(ShowReminder(nullptr));
    EXPECT_FALSE(StillOpen) << "starting a task ends the reminder";
    EXPECT_FALSE(Configuration->ShowReminderOnStartup);

    // The next time the box shows the stored choice; unticking it switches back on.
    Configuration->ShowReminderOnStartup = false;
    bool Ticked = false;
    // Replaces the first responder. This one leaves the list alone and returns the cancel result,
    // which shows that the box is stored even when the dialog is only closed.
    ModalFormResponder = [&](QDialog& D) {
        auto& F = static_cast<TfrmReminder&>(D);
        Ticked = F.chkbxDontShow->isChecked();
        F.chkbxDontShow->setChecked(false);
        return int(mrCancel); // the close box
    };
    ShowReminder(nullptr);
    EXPECT_TRUE(Ticked);
    EXPECT_TRUE(Configuration->ShowReminderOnStartup);
}

KL_INSTANTIATE_DB_TESTS(ReminderTest);
