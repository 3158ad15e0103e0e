// The background work of the main window on a real database: messaging rows
// written by a second connection, suspend and resume told by a stand-in
// logind on a bus of the test, and the end of the session by SIGTERM.
#include "EngineFixture.h"

#include "timing/FormMainMessaging.h"
#include "win/SessionEvents.h"

#include "support/FakeLogin1.h"

#include "core/KLSysConfiguration.h"

#include <QCoreApplication>
#include <QDialog>

#include "base/dzWindowFuncs.h"
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <csignal>

using namespace kl;
using namespace kl::test;

namespace {

// Drives TMainMessaging through its public handlers against a real database and records what it
// does to the window. The fixture replaces the window callbacks with recorders, so a test posts
// rows or signals, calls a timer handler or pumps events, and then compares Calls, StatusTexts,
// Alerts and Dialogs. Rows are written and read back over a second connection, which keeps working
// while the object under test has closed the main one. Setup must publish the project list before
// the object is built, and teardown undoes the globals the tests change here, such as the
// reconnect hook.
template <typename F>
bool WaitFor(F Done, int TimeoutMs = 10000)
{
    // The condition is tested before the clock, so one that already holds succeeds at once without
    // any event being handled, and one that comes true in the last round still counts.
    QElapsedTimer T;
    T.start();
    while (!Done()) {
        if (T.elapsed() > TimeoutMs)
            return false;
        // Timers and D-Bus signals reach their slots only through this thread's event loop.
        // Sleeping alone would never let the condition come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// GoogleTest builds a new fixture object for each test, so the recorded lists start empty and Row
// starts at 0.
class MainMessagingTest : public EngineTest {
public:
    std::unique_ptr<TADOConnection> Second;  // the other program's connection
    std::unique_ptr<TMainMessaging> M;
    QStringList Calls;                       // the window callbacks, in order
    QStringList StatusTexts;
    int Row = 0;

    void SetUp() override
    {
        EngineTest::SetUp();
        // A return here leaves M and Second null. TearDown still runs after a failed or skipped
        // setup, and resetting empty pointers does no harm there.
        if (HasFatalFailure() || IsSkipped())
            return;
        Second = Db->Connect();
        GlobalProjectList = PL.get();
        TMainMessagingWindow W;
        // Builds one recorder per callback. The inner function keeps only the pointer to the name,
        // which is sound because the names are string literals that live as long as the program.
        const auto Record = [this](const char* Name) { return [this, Name] { Calls << QString::fromLatin1(Name); }; };
        W.CloseWithoutQuestion = Record("close");
        W.QuitApplication = Record("quit");
        W.Logout = Record("logout");
        W.RefreshTodoList = Record("todolist");
        W.DisableWindowsForStandby = Record("disable");
        W.EnableWindowsAfterStandby = Record("enable");
        W.ShowTaskStatusText = [this](const QString& T) { StatusTexts << T; };
        W.ShowTodoEdit = [this](const QString& Nr) { Calls << QStringLiteral("todo:") + Nr; };
        W.ShowProjectInfo = [this](const QString& Nr) { Calls << QStringLiteral("project:") + Nr; };
        // Answers success without touching the database, so a click that marks a task done can be
        // tested by its return value alone.
        W.SetTodoDoneNow = [](const QString&) { return true; };
        M = std::make_unique<TMainMessaging>(W);
        M->ClosePauseMs = 0;
    }
    void TearDown() override
    {
        // The object goes first, while the project list and both connections still exist.
        M.reset();
        GlobalProjectList = nullptr;
        // The hook is global and one test's hook holds references to its local variables. Left in
        // place, it would be called in a later test with those variables gone.
        ShowReconnectDBHook = nullptr;
        // Also global: the address set by the timer test would otherwise start the ping in tests
        // that follow.
        SysConfiguration.ServerIP.clear();
        Second.reset();
        EngineTest::TearDown();
    }

    // A row as the administration program or another user writes it; the
    // keys rise, so every database returns the rows in this order.
    QString Post(int Command, const QString& ObjectNr, const QString& UserNr)
    {
        // The counter is padded to twelve decimal digits, so the first row's key ends in
        // 000000000001 and the second's in 000000000002. The padding makes text order equal to
        // posting order.
        const QString Nr = QStringLiteral("{7E550000-0000-4000-8000-%1}").arg(++Row, 12, 10, QChar(u'0'));
        // An empty UserNr is bound as null, which makes the row a broadcast. EXPECT is used
        // because the ASSERT macros return without a value and so cannot stand in a function that
        // returns one.
        EXPECT_TRUE(ExecSQL(QStringLiteral("insert into messaging (messaging_nr, messagetype, command, "
                                           "notificationobject_nr, user_nr, date_created) values (?, 0, ?, ?, ?, ")
                                + SQLDateTime(Clock) + QStringLiteral(")"),
                            false, nullptr, Second.get(), {Nr, Command, ObjectNr, UserNr.isEmpty() ? QVariant() : UserNr}));
        return Nr;
    }
    // Result of a row seen from the second connection; -1 while pending.
    int ResultOf(const QString& Nr)
    {
        auto D = OpenSQL(QStringLiteral("select date_done, result from messaging where messaging_nr = ?"), false,
                         Second.get(), {Nr});
        // Pending is decided by date_done, not by result, so a completed row with result 0 is
        // still told apart from one not yet handled.
        return D->Fields(0)->IsNull() ? -1 : D->Fields(1)->AsInteger();
    }
    QVariant SecondValue(const QString& SQL, const QVariantList& Params)
    {
        auto D = OpenSQL(SQL, false, Second.get(), Params);
        // No row and a null field both give an invalid QVariant, which toInt turns into 0.
        return D->Eof() || D->Fields(0)->IsNull() ? QVariant() : D->Fields(0)->Value();
    }
};

// Posts four rows, of which the first is meant for another program and the last for another user,
// and polls by calling the timer's handler directly instead of waiting out its interval. The later
// polls show that a row left pending does not block those behind it.
TEST_P(MainMessagingTest, MessagingRowsFromAnotherConnectionAreCarriedOut)
{
    Configuration->MessagingTypes = 2; // only "Aufgabe erledigt"
    const QString Project = MakeProject({QStringLiteral("Alpha")});
    const QString Task = MakeTodo(Project, 6, false, Other, QStringLiteral("Angebot schreiben"));

    const QString Update = Post(klmcInstallUpdate, {}, User);
    const QString NewTask = Post(klmcNewTask, Task, User);
    const QString Done = Post(klmcTaskDone, Task, User);
    const QString ForOther = Post(klmcTaskDone, Task, Other);
    M->StartTimers();
    ASSERT_TRUE(M->TimerCheckMessaging->isActive());
    M->TimerCheckMessagingTimer();

    EXPECT_EQ(ResultOf(NewTask), 1) << "completed without alert";
    // Done needs both the completed row and the single alert below: with MessagingTypes at 2 the
    // new task is completed just the same but raises no alert.
    EXPECT_EQ(ResultOf(Done), 1);
    EXPECT_EQ(ResultOf(Update), -1) << "another program's command stays pending";
    EXPECT_EQ(ResultOf(ForOther), -1);
    ASSERT_EQ(Alerts.size(), 1u);
    EXPECT_EQ(Alerts[0].Text, QStringLiteral("Eine Aufgabe wurde erledigt.\r\rBearbeiter: Tea Tester\rBetreff: Angebot schreiben"));
    EXPECT_EQ(Alerts[0].ImageIndex, 4);
    EXPECT_EQ(Alerts[0].Kind, QStringLiteral("todo"));
    EXPECT_EQ(Alerts[0].Data, Task);
    EXPECT_EQ(StatusTexts, QStringList{QStringLiteral("Neue Aufgaben: 1")}) << "the count is refreshed also without alert";
    EXPECT_EQ(Calls, QStringList{QStringLiteral("todolist")});
    EXPECT_EQ(M->NeueAufgaben, 1);
    EXPECT_TRUE(M->TimerCheckMessaging->isActive());

    // Log out ends the run: the close request after it waits for the next poll.
    Calls.clear();
    const QString Logout = Post(klmcLogout, {}, User);
    const QString Close = Post(klmcTerminate, {}, User);
    M->TimerCheckMessagingTimer();
    EXPECT_EQ(Calls, QStringList{QStringLiteral("logout")});
    EXPECT_EQ(ResultOf(Logout), 1);
    EXPECT_EQ(ResultOf(Close), -1);
    EXPECT_FALSE(M->ProgramClosing);

    // Posted behind the close request, which is still pending from the last poll. The next run
    // reaches the close first and must stop there, leaving this row untouched.
    const QString After = Post(klmcTaskDone, Task, User);
    M->TimerCheckMessagingTimer();
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("logout"), QStringLiteral("close")}));
    EXPECT_TRUE(M->ProgramClosing);
    EXPECT_TRUE(M->ForcedClose);
    EXPECT_EQ(ResultOf(Close), 1);
    EXPECT_EQ(ResultOf(After), -1) << "rows after the close wait for the next start";
    EXPECT_EQ(ResultOf(Update), -1);
    EXPECT_EQ(Dialogs.size(), 0u) << "nothing is asked";
    EXPECT_FALSE(M->TimerCheckMessaging->isActive()) << "no poll after the close";
}

// With MessagingTypes at 31 the three task commands each raise an alert, in the order of their
// keys. The broadcast is posted last because its log out ends the run.
TEST_P(MainMessagingTest, AlertsOfTheOtherCommandsAndBroadcastsAreHandledOnce)
{
    Configuration->MessagingTypes = 31;
    const QString Project = MakeProject({QStringLiteral("Beta")});
    const QString Task = MakeTodo(Project, 4, false, Other, QStringLiteral("Warten"));
    Exec(QStringLiteral("update todo set taskstatecomment = 'Kunde antwortet nicht' where todo_nr = ?"), {Task});
    const QString NewTask = Post(klmcNewTask, Task, User);
    const QString Changed = Post(klmcTaskStateChanged, Task, User);
    const QString Rejected = Post(klmcTaskRejected, Task, User);
    const QString Broadcast = Post(klmcLogout, {}, {});
    M->TimerCheckMessagingTimer();

    ASSERT_EQ(Alerts.size(), 3u);
    EXPECT_EQ(Alerts[0].Text, QStringLiteral("Sie haben eine neue Aufgabe erhalten.\r\rErsteller: Otto Other\rBetreff: Warten"));
    EXPECT_TRUE(Alerts[0].ShowButtons);
    EXPECT_EQ(Alerts[1].Text, QStringLiteral("Der Aufgabenstatus hat sich geändert.\r\rNeuer Status: 4\r"
                                             "Grund: Kunde antwortet nicht\r\rBearbeiter: Tea Tester\rBetreff: Warten"));
    EXPECT_TRUE(Alerts[1].AutoClose);
    EXPECT_EQ(Alerts[2].Text, QStringLiteral("Eine Aufgabe wurde zurückgewiesen.\r\rBearbeiter: Tea Tester\rBetreff: Warten"
                                             "\rGrund: Kunde antwortet nicht"));
    EXPECT_EQ(Alerts[2].ImageIndex, 82);
    for (const QString& Nr : {NewTask, Changed, Rejected})
        EXPECT_EQ(ResultOf(Nr), 1);
    // A row for everybody is carried out, not completed, and not again; the
    // log out ends the run before the task count.
    EXPECT_EQ(Calls, QStringList{QStringLiteral("logout")});
    EXPECT_EQ(ResultOf(Broadcast), -1);
    // The broadcast is still pending in the database at this point, so a count of one shows that
    // something other than date_done keeps it from being repeated.
    M->TimerCheckMessagingTimer();
    EXPECT_EQ(Calls.count(QStringLiteral("logout")), 1);

    // The alert's clicks.
    EXPECT_FALSE(M->MyOnBallonHintClick(QStringLiteral("todo"), Task, 0));
    EXPECT_FALSE(M->MyOnBallonHintClick(QStringLiteral("project"), Project, 0));
    EXPECT_TRUE(M->MyOnBallonHintClick(QStringLiteral("todo"), Task, 4));
    EXPECT_FALSE(M->MyOnBallonHintClick(QStringLiteral("todo"), Task, 2)) << "no delete without the dialog";
    // The project call being the last one also proves that the clicks with 4 and 2 opened no
    // window.
    EXPECT_TRUE(Calls.endsWith(QStringLiteral("project:") + Project));
    EXPECT_TRUE(Calls.contains(QStringLiteral("todo:") + Task));
}

// Runs the whole path from the logind signal on a private bus through TSessionEvents to the two
// slots, then back again. The inhibitor count shows when the system may sleep: logind holds a
// suspend back while a delay inhibitor is held, so it must be released only after the preparation.
TEST_P(MainMessagingTest, SuspendPausesWithoutDialogsAndResumeReconnectsWithTheProjectPaused)
{
    kltest::TestBus Bus;
    ASSERT_FALSE(Bus.Address().isEmpty()) << "dbus-daemon did not start";
    kltest::FakeLogin1 Login(Bus.Address());
    ASSERT_TRUE(Login.Registered());
    TSessionEvents Events;
    ASSERT_TRUE(Events.Start(Bus.Address(), false));
    QObject::connect(&Events, &TSessionEvents::SuspendRequested, M.get(), &TMainMessaging::PrepareSuspend);
    QObject::connect(&Events, &TSessionEvents::Resumed, M.get(), &TMainMessaging::Resumed);
    // The suspend must not be sent before the lock is held. Otherwise the later wait for 0 locks
    // could not show that one was released.
    ASSERT_TRUE(WaitFor([&] { return Login.HeldInhibitors() == 1; }));

    const QString Project = MakeProject({QStringLiteral("Gamma")});
    ASSERT_TRUE(Load());
    SetActiveProject(Project);
    ASSERT_EQ(OpenStamps(), 1);
    At(9, 30);
    // Drops whatever the loading and starting of the project asked, so the check for no dialogs
    // covers only the suspend and resume.
    Dialogs.clear();

    Login.SendPrepareForSleep(true);
    ASSERT_TRUE(WaitFor([&] { return M->StandbyActive && Login.HeldInhibitors() == 0; }));
    EXPECT_FALSE(MainConnection->Connected()) << "the connection is closed";
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause);
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(PL->ActiveProjectOnHold(), P(Project));
    EXPECT_TRUE(Dialogs.empty()) << "no stop dialogs";
    EXPECT_EQ(SecondValue(QStringLiteral("select count(*) from times where user_nr = ? and tilltime is null"), {User}).toInt(), 0);
    // The stamp is closed at the moment of the suspend: from 8:00 to 9:30 makes 90 minutes.
    EXPECT_EQ(SecondValue(QStringLiteral("select minutesneeded from times where project_nr = ?"), {Project}).toInt(), 90);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("disable")});
    // While in standby the poll does nothing.
    Post(klmcLogout, {}, User);
    M->TimerCheckMessagingTimer();
    EXPECT_FALSE(Calls.contains(QStringLiteral("logout")));

    QString ReconnectTitle;
    // Stands in for the reconnect dialog. It has to open the connection itself before returning
    // true, since the checks below expect a connected database.
    ShowReconnectDBHook = [&](const QString&, const QString& Title, const QString&, TADOConnection* C,
                              const QString&, QObject*, bool Reconnect) {
        ReconnectTitle = Title;
        EXPECT_TRUE(Reconnect);
        C->Open();
        return true;
    };
    {
        // The inner block closes the file before the resume is sent, so the setting is on disk
        // when the delay is read. 50 ms keeps the wait short; the next test sees 2000 without this
        // setting.
        QFile Ini(GlobalConfigFileName);
        ASSERT_TRUE(Ini.open(QIODevice::WriteOnly));
        Ini.write("[DBConnectionCheck]\r\nAfterHibernateReconnectDelay=50\r\n");
    }
    Login.SendPrepareForSleep(false);
    // The real timer fires here, inside WaitFor. A new lock must be held again, or the next
    // suspend would not wait for the preparation.
    ASSERT_TRUE(WaitFor([&] { return !M->StandbyActive && Login.HeldInhibitors() == 1; }));
    EXPECT_EQ(M->TimerStandbyRecover->interval(), 50);
    EXPECT_EQ(ReconnectTitle, QStringLiteral("Rückkehr aus Ruhezustand"));
    EXPECT_TRUE(MainConnection->Connected());
    EXPECT_EQ(PL->ProjectMode(), TProjectMode::pmPause) << "the project stays paused";
    EXPECT_EQ(PL->ActiveProject(), nullptr);
    EXPECT_EQ(OpenStamps(), 0);
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("disable"), QStringLiteral("enable")}));
    EXPECT_TRUE(Dialogs.empty());
}

// Resumed only starts the delay timer; the reconnect is tried in the timer's handler, which is
// called directly to save the two seconds. A hook that returns false without opening the
// connection must leave the standby state as it was.
TEST_P(MainMessagingTest, ResumeStaysInStandbyWhenTheReconnectIsCancelled)
{
    M->PrepareSuspend();
    ASSERT_TRUE(M->StandbyActive);
    ShowReconnectDBHook = [](const QString&, const QString&, const QString&, TADOConnection*, const QString&,
                             QObject*, bool) { return false; };
    M->Resumed();
    EXPECT_TRUE(M->TimerStandbyRecover->isActive());
    EXPECT_EQ(M->TimerStandbyRecover->interval(), 2000);
    M->TimerStandbyRecoverTimer();
    EXPECT_TRUE(M->StandbyActive);
    EXPECT_FALSE(MainConnection->Connected());
    EXPECT_FALSE(Calls.contains(QStringLiteral("enable")));
}

TEST_P(MainMessagingTest, ResumeOnALaterDayAsksForTheAutostartProject)
{
    const QString Project = MakeProject({QStringLiteral("Epsilon")});
    ASSERT_TRUE(Load());
    Configuration->ActionStartProjectOnProgramStart = Project;
    Configuration->ActionStartProjectOnProgramStartAsk = true;
    Configuration->ShowReminderOnStartup = true;
    int Asked = 0;
    bool Yes = false;
    // Yes is captured by reference, so each round of the loop can change the answer without
    // setting the callback again.
    M->Window.AskAutostartProject = [&] { ++Asked; return Yes; };
    M->Window.ShowReminder = [this] { Calls << QStringLiteral("reminder"); };
    ShowReconnectDBHook = [](const QString&, const QString&, const QString&, TADOConnection* C, const QString&,
                             QObject*, bool) { C->Open(); return true; };

    // Same day: no question.
    M->PrepareSuspend();
    M->Resumed();
    M->TimerStandbyRecoverTimer();
    EXPECT_EQ(Asked, 0);
    // Next day, answered no, then yes.
    for (const bool Answer : {false, true}) {
        Yes = Answer;
        // The answer is added to the day: false gives the 16th and true the 17th. Each round
        // therefore resumes on a later day than the one before, which is what brings the question
        // up again.
        At(2026, 6, 16 + int(Answer), 7, 30);
        M->PrepareSuspend();
        M->Resumed();
        M->TimerStandbyRecoverTimer();
        EXPECT_FALSE(M->StandbyActive);
    }
    EXPECT_EQ(Asked, 2);
    EXPECT_EQ(PL->ActiveProject(), P(Project));
    // One reminder in total over all three resumes, not one for each.
    EXPECT_EQ(Calls.count(QStringLiteral("reminder")), 1);
}

// The request is sent twice, yet quit may be recorded only once. Since the suspend has closed the
// connection, any attempt to write to the database here would show up as a dialog.
TEST_P(MainMessagingTest, EndOfSessionInStandbyOnlyEndsTheProgram)
{
    M->PrepareSuspend();
    Dialogs.clear();
    M->QueryEndSession();
    M->QueryEndSession();
    EXPECT_TRUE(M->ProgramClosing);
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("disable"), QStringLiteral("quit")}));
    EXPECT_TRUE(Dialogs.empty()) << "no database errors on the closed connection";
}

TEST_P(MainMessagingTest, UpdateCheckWaitsForModalWindowsButSuspendDoesNot)
{
    int Checks = 0;
    M->Window.CheckForProgramUpdate = [&] { ++Checks; return true; };
    M->CheckInternetUpdateTimer->start();
    {
        QDialog Modal;
        Modal.setModal(true);
        Modal.show();
        // Guards the test itself: if the dialog did not count as modal, the check below would run
        // for another reason than the one tested.
        ASSERT_TRUE(IsModalFormShowing());
        M->CheckInternetUpdateTimerTimer();
        EXPECT_EQ(Checks, 0);
        EXPECT_TRUE(M->CheckInternetUpdateTimer->isActive()) << "tried again later";
        // A suspend cannot be refused: prepared with the modal window open.
        M->PrepareSuspend();
        EXPECT_TRUE(M->StandbyActive);
        EXPECT_FALSE(MainConnection->Connected());
        EXPECT_TRUE(Dialogs.empty());
    }
    // Removes the disable call of the suspend, so that the close is the only entry expected.
    Calls.clear();
    M->CheckInternetUpdateTimerTimer();
    EXPECT_EQ(Checks, 1);
    EXPECT_FALSE(M->CheckInternetUpdateTimer->isActive()) << "one check only";
    EXPECT_TRUE(M->ForcedClose);
    EXPECT_EQ(Calls, QStringList{QStringLiteral("close")});
}

// Checks the full end of a session from a real signal, in contrast to the standby case: the stamp
// is closed, the user logged out, the connection closed and the program quit.
TEST_P(MainMessagingTest, TerminateSignalFinishesTheStampLogsOutAndCloses)
{
    const QString Project = MakeProject({QStringLiteral("Delta")});
    ASSERT_TRUE(Load());
    SetActiveProject(Project);
    At(8, 45);
    TSessionEvents Events;
    // The bus address leads nowhere, so the signal is the only source of the session's end. Start
    // must come before raise, because without a handler SIGTERM would end the test program.
    Events.Start(QStringLiteral("unix:path=/nonexistent/kl-no-bus"), true);
    QObject::connect(&Events, &TSessionEvents::SessionEnding, M.get(), &TMainMessaging::QueryEndSession);
    M->StartTimers();
    ::raise(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return M->ProgramClosing; }));
    EXPECT_FALSE(MainConnection->Connected());
    EXPECT_EQ(Calls, QStringList{QStringLiteral("quit")});
    // 8:00 to 8:45 makes 45 minutes. Both values are read over the second connection, as the main
    // one is closed by now.
    EXPECT_EQ(SecondValue(QStringLiteral("select minutesneeded from times where project_nr = ?"), {Project}).toInt(), 45);
    EXPECT_EQ(SecondValue(QStringLiteral("select isloggedin from users where user_nr = ?"), {User}).toInt(), 0);
    EXPECT_FALSE(M->TimerCheckMessaging->isActive());
}

TEST_P(MainMessagingTest, TimersFollowTheirSettings)
{
    MessagingActive = false;
    M->StartTimers();
    EXPECT_FALSE(M->TimerPing->isActive()) << "empty ServerIP: no ping";
    EXPECT_FALSE(M->TimerCheckMessaging->isActive());
    EXPECT_TRUE(M->CheckInternetUpdateTimer->isActive());
    EXPECT_EQ(M->CheckInternetUpdateTimer->interval(), 20000);

    SysConfiguration.ServerIP = QStringLiteral(" 127.0.0.1 ");
    MessagingActive = true;
    // Calling it a second time on the same object shows that the settings are read at each call.
    // The blanks around the address do not keep the ping from starting.
    M->StartTimers();
    EXPECT_TRUE(M->TimerPing->isActive());
    EXPECT_EQ(M->TimerPing->interval(), 5000);
    EXPECT_EQ(M->TimerCheckMessaging->interval(), 5000);

    // Old date after a clock change.
    M->LastValidDate = Date() + 1;
    // With the last valid date set to tomorrow, today looks like a clock that was put back.
    M->TimeChanged();
    EXPECT_TRUE(M->SysTimeChanged);
    for (const char* Name : {"TimerPing", "CheckInternetUpdateTimer", "TimerCheckMessaging", "TimerStandbyRecover", "TimerTerminate"})
        EXPECT_NE(M->findChild<QTimer*>(QString::fromLatin1(Name)), nullptr) << Name;
}

// TEST_P only defines the tests; this line makes them run, with the database as their parameter.
KL_INSTANTIATE_DB_TESTS(MainMessagingTest);

} // namespace
