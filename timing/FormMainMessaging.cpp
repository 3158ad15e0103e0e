/*
 * Runs the background work of the main window: timers ping the database server, look for a program
 * update, poll the messaging table and reconnect after standby, while further handlers react to
 * session end, suspend, resume and clock changes. The window itself is reached through the
 * callbacks in Window. A polling tick counts the open rows first and hands over to
 * TimerExecuteMessagingTimer, which turns each row into an alert, a logout or a close.
 * StandbyActive, ConnectionLost, MessagingActive and ProgramClosing are shared flags that hold
 * this work back. PrepareSuspend has to run before Resumed, because Resumed does nothing unless
 * StandbyActive is set.
 */
#include "timing/FormMainMessaging.h"

#include "timing/KLClasses.h"

#include "base/dzDb.h"
#include "base/dzString.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "base/dzping.h"
#include "controls/dzHint.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsNotify.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace kl {

namespace {

// The application's hint hide pause (set by the main window).
constexpr int ApplicationHintHidePause = 5000;

// Runs a window callback if one is set and skips it otherwise, so the window may leave callbacks
// unassigned. A result is dropped; code that needs the answer tests and calls the callback itself.
template <typename F, typename... A>
void Call(const F& Callback, A&&... Args)
{
    if (Callback)
        Callback(std::forward<A>(Args)...);
}

// A stored value that is not a number comes back as 0, not as Default, because QVariant::toInt
// yields 0 on a failed conversion. Callers for which 0 is unusable must clamp it.
int GlobalInt(const char* Section, const char* Key, int Default)
{
    return ReadGlobalParam(QString::fromLatin1(Section), QString::fromLatin1(Key), Default).toInt();
}

// The line Prefix + Text broken at 65 characters, the lines after the first
// indented by the prefix.
QString Wrapped(const QString& Prefix, const QString& Text)
{
    // The prefix length doubles as the indent: "Betreff: " has 9 characters, so continuation lines
    // start 9 columns in.
    return WrapText(Prefix + Text, 65, int(Prefix.size()), false, QString());
}

struct TTaskInfo {
    bool Found = false;
    QString Person;  // creator or assignee
    QString Subject;
    int TaskState = 0;
    QString TaskStateComment;
};

// The task with the name of its creator (ByCreator) or assignee.
TTaskInfo ReadTask(const QString& TodoNr, bool ByCreator)
{
    // The two tables are joined through the chosen user column, so a task whose creator or
    // assignee has no users row yields no record. The result then keeps its defaults: empty texts
    // and state 0.
    TTaskInfo Info;
    const QString SQL = QStringLiteral("select t.*,")
                        + SQLConcat({QStringLiteral("u.firstname"), QStringLiteral("' '"), QStringLiteral("u.lastname")})
                        + QStringLiteral(" as username  from todo t, users u where (u.user_nr = ")
                        + (ByCreator ? QStringLiteral("t.creator_nr") : QStringLiteral("t.user_nr"))
                        + QStringLiteral(") and todo_nr = ? ");
    const std::unique_ptr<TADODataSet> D = OpenSQL(SQL, true, nullptr, {TodoNr});
    if (!D || !D->Active() || D->Eof())
        return Info;
    Info.Found = true;
    Info.Person = D->FieldByName(QStringLiteral("username"))->AsString().trimmed();
    Info.Subject = D->FieldByName(QStringLiteral("text"))->AsString();
    if (const TField* F = D->FindField(QStringLiteral("taskstate")))
        Info.TaskState = F->AsInteger();
    if (const TField* F = D->FindField(QStringLiteral("taskstatecomment")))
        Info.TaskStateComment = F->AsString();
    return Info;
}

} // namespace

TMainMessaging::TMainMessaging(TMainMessagingWindow AWindow, QObject* Parent)
    : QObject(Parent), Window(std::move(AWindow)), FInbox(std::make_unique<TKLMessagingInbox>())
{
    // The timers are children of this object, so Qt deletes them with it. They are created
    // stopped, and they repeat once started, which is why the handlers stop their own timer.
    const auto MakeTimer = [this](const char* Name, int Interval, void (TMainMessaging::*Handler)()) {
        auto* T = new QTimer(this);
        T->setObjectName(QString::fromLatin1(Name));
        T->setInterval(Interval);
        connect(T, &QTimer::timeout, this, Handler);
        return T;
    };
    TimerPing = MakeTimer("TimerPing", 5000, &TMainMessaging::TimerPingTimer);
    CheckInternetUpdateTimer = MakeTimer("CheckInternetUpdateTimer", 20000, &TMainMessaging::CheckInternetUpdateTimerTimer);
    // A starting value only; StartTimers replaces it with the configured interval before the timer
    // runs. Resumed does the same for TimerStandbyRecover.
    TimerCheckMessaging = MakeTimer("TimerCheckMessaging", 5000, &TMainMessaging::TimerCheckMessagingTimer);
    TimerStandbyRecover = MakeTimer("TimerStandbyRecover", 2000, &TMainMessaging::TimerStandbyRecoverTimer);
    TimerTerminate = MakeTimer("TimerTerminate", 500, &TMainMessaging::TimerTerminateTimer);
    // Kept so that the return from standby can tell whether a new day has begun since the program
    // started.
    DateOfAppStart = Date();
}

// Defaulted here, where TKLMessagingInbox is a complete type, as unique_ptr needs that to delete
// it.
TMainMessaging::~TMainMessaging() = default;

void TMainMessaging::StartTimers()
{
    if (!SysConfiguration.ServerIP.trimmed().isEmpty())
        TimerPing->start();
    CheckInternetUpdateTimer->start();
    if (MessagingActive) {
        // The setting is in seconds. The lower bound of 1 turns 0, negative or unreadable values
        // into 1000 ms instead of a timer that fires without pause; the default of 5 gives 5000
        // ms.
        TimerCheckMessaging->setInterval(std::max(1, GlobalInt("Messaging", "interval", 5)) * 1000);
        TimerCheckMessaging->start();
    }
}

void TMainMessaging::TimerPingTimer()
{
    // Stopped while the ping and a possible reconnect are in progress, so no second tick can start
    // on top of them. Both ways out start it again, including the one that passes an exception on.
    TimerPing->stop();
    try {
        const QString ServerIP = SysConfiguration.ServerIP.trimmed();
        if (!ServerIP.isEmpty() && !StandbyActive && !ConnectionLost) {
            const int Timeout = GlobalInt("DBConnectionCheck", "PingTimeout", 1000);
            if (!PingHost(ServerIP, 3, Timeout))
                ShowReconnectDB(QStringLiteral("Server nicht erreichbar: ") + ServerIP, QString(), QString(),
                                MainConnection, ServerIP, Window.MainWindow, false);
        }
    } catch (...) {
        TimerPing->start();
        throw;
    }
    TimerPing->start();
}

void TMainMessaging::CheckInternetUpdateTimerTimer()
{
    if (IsModalFormShowing())
        return; // tried again on the next tick
    // From here on the check is done for this run of the timer: it is not started again, whether
    // or not an update was found.
    CheckInternetUpdateTimer->stop();
    if (Window.CheckForProgramUpdate && Window.CheckForProgramUpdate()) {
        ForcedClose = true;
        Call(Window.CloseWithoutQuestion);
    }
}

// Used on both the normal and the exception path of a polling tick. A terminate row sets
// ProgramClosing during the tick, and polling then stays off.
void TMainMessaging::RestartMessagingTimer()
{
    if (!ProgramClosing && MessagingActive)
        TimerCheckMessaging->start();
}

void TMainMessaging::TimerCheckMessagingTimer()
{
    // Returns before the timer is stopped, so it keeps ticking and polling picks up by itself once
    // standby, a lost connection or a running sync is over.
    if (QCoreApplication::closingDown() || StandbyActive || ConnectionLost || !MessagingActive
        || (Window.SyncRunning && Window.SyncRunning()))
        return;
    TimerCheckMessaging->stop();
    try {
        // A single count decides whether the rows are read at all. Rows without a user number
        // count for every user, the others only for the current one.
        const QVariant Count = OpenSQLFieldValue(
            QStringLiteral("select count(*) as anzahl from messaging where date_done is null and "
                           "((user_nr is null) or (user_nr = ?))"),
            QStringLiteral("anzahl"), 0, true, nullptr, {CurrentUserNr});
        if (Count.toInt() > 0)
            TimerExecuteMessagingTimer();
    } catch (...) {
        RestartMessagingTimer();
        throw;
    }
    RestartMessagingTimer();
}

// Works through the pending rows in order. A case that fills Text gets an alert after the switch;
// an empty Text shows nothing. The entry checks are repeated here, with ProgramClosing added, so
// they also hold when the method is not reached through the polling tick.
void TMainMessaging::TimerExecuteMessagingTimer()
{
    if (QCoreApplication::closingDown() || StandbyActive || ConnectionLost || !MessagingActive || ProgramClosing
        || (Window.SyncRunning && Window.SyncRunning()))
        return;
    // A bit mask of the alerts wanted: 1 new task, 2 task done, 4 state changed, 8 rejected, 16
    // project assigned. 31 is all of them and applies without a configuration; 5 would show only
    // new tasks and state changes. A cleared bit suppresses the alert, but the row is still
    // completed.
    const int Types = Configuration ? Configuration->MessagingTypes : 31;
    int NewTaskRows = 0;
    // Lives outside the loop and keeps its value from row to row, so each case that sets Text must
    // set this too, or the alert would show the previous row's image.
    int ImageIndex = -1;
    const QString SubjectPrefix = QStringLiteral("Betreff:") + u' ';
    const QString ReasonPrefix = QStringLiteral("Grund:") + u' ';

    for (const TKLMessagingCommand& Row : FInbox->PendingCommands(CurrentUserNr)) {
        QString Text, Kind;
        bool WithButtons = false;
        bool AutoClose = false;
        const bool Addressed = !Row.UserNr.isEmpty();
        // Completes a row only if it names a user. A row without one is addressed to all users, so
        // it is not marked as done on behalf of the others.
        const auto Complete = [&] {
            if (Addressed)
                CompleteMessagingCommand(Row.MessagingNr, 1);
        };
        switch (Row.Command) {
        case klmcTerminate:
            ProgramClosing = true;
            ForcedClose = true;
            // Completed before the close is requested, while the program is still running
            // normally.
            Complete();
            Call(Window.CloseWithoutQuestion);
            return; // the rows that follow wait for the next start
        case klmcLogout:
            Call(Window.Logout);
            Complete();
            return;
        case klmcNewTask:
            ++NewTaskRows;
            if (Types & 1) {
                const TTaskInfo T = ReadTask(Row.ObjectNr, true);
                // An empty name, as when no creator was found, is shown as SYSTEM.
                const QString Creator = T.Person.isEmpty() ? QStringLiteral("SYSTEM") : T.Person;
                Text = QStringLiteral("Sie haben eine neue Aufgabe erhalten.") + QStringLiteral("\r\r")
                       + QStringLiteral("Ersteller:") + u' ' + Creator + u'\r' + Wrapped(SubjectPrefix, T.Subject);
                ImageIndex = 16;
                Kind = QStringLiteral("todo");
                WithButtons = true;
                NotifyItemChanged(klitTodo, klicsNew, Row.ObjectNr);
            }
            Complete();
            break;
        case klmcTaskStateChanged:
            if (Types & 4) {
                const TTaskInfo T = ReadTask(Row.ObjectNr, false);
                // Reason also carries the spacing before the assignee line. Without a reason it is
                // one line break, which leaves a blank line after the state; state 4 with the
                // comment "X" gives "Grund: X" followed by two breaks, so the blank line comes
                // after the reason.
                QString Reason = QStringLiteral("\r");
                if ((T.TaskState == 3 || T.TaskState == 4 || T.TaskState == 5) && !T.TaskStateComment.isEmpty())
                    Reason = Wrapped(ReasonPrefix, T.TaskStateComment) + QStringLiteral("\r\r");
                const QString State = Window.TaskStateText ? Window.TaskStateText(T.TaskState)
                                                           : QString::number(T.TaskState);
                Text = QStringLiteral("Der Aufgabenstatus hat sich geändert.") + QStringLiteral("\r\r")
                       + Format(QStringLiteral("Neuer Status: %s"), State) + u'\r' + Reason
                       + QStringLiteral("Bearbeiter:") + u' ' + T.Person + u'\r' + Wrapped(SubjectPrefix, T.Subject);
                ImageIndex = 16;
                Kind = QStringLiteral("todo");
                // State 6 is the one state whose alert does not close automatically; alerts of the
                // other commands keep the default of false.
                AutoClose = T.TaskState != 6;
                NotifyItemChanged(klitTodo, klicsRereadItem, Row.ObjectNr);
            }
            Complete();
            break;
        case klmcTaskDone:
            if (Types & 2) {
                const TTaskInfo T = ReadTask(Row.ObjectNr, false);
                Text = QStringLiteral("Eine Aufgabe wurde erledigt.") + QStringLiteral("\r\r") + QStringLiteral("Bearbeiter:")
                       + u' ' + T.Person + u'\r' + Wrapped(SubjectPrefix, T.Subject);
                ImageIndex = 4;
                Kind = QStringLiteral("todo");
                NotifyItemChanged(klitTodo, klicsRereadItem, Row.ObjectNr);
            }
            Complete();
            break;
        case klmcTaskRejected:
            if (Types & 8) {
                const TTaskInfo T = ReadTask(Row.ObjectNr, false);
                Text = QStringLiteral("Eine Aufgabe wurde zurückgewiesen.") + QStringLiteral("\r\r")
                       + QStringLiteral("Bearbeiter:") + u' ' + T.Person + u'\r' + Wrapped(SubjectPrefix, T.Subject);
                if (!T.TaskStateComment.isEmpty())
                    Text += u'\r' + Wrapped(ReasonPrefix, T.TaskStateComment);
                ImageIndex = 82;
                Kind = QStringLiteral("todo");
                NotifyItemChanged(klitTodo, klicsRereadItem, Row.ObjectNr);
            }
            Complete();
            break;
        case klmcProjectAssigned:
            if (Types & 16) {
                Text = QStringLiteral("Sie haben ein neues Projekt zugewiesen bekommen.") + QStringLiteral("\r\r")
                       + QStringLiteral("  ") + GetProjectCaption(Row.ObjectNr, true, true);
                ImageIndex = 83;
                Kind = QStringLiteral("project");
            }
            Complete();
            break;
        default:
            break; // another program's command (an update, say): left pending
        }
        if (!Text.isEmpty())
            ShowDesktopAlert(Text, AutoClose, ImageIndex, WithButtons, Kind, Row.ObjectNr);
    }

    // Runs once after the loop, so three new task rows cost one query. Rows that end the method
    // early, terminate and logout, skip it.
    if (NewTaskRows > 0) {
        const int N = OpenSQLFieldValue(
                          QStringLiteral("select count(*) as anzahl from todo where readdate is null and user_nr = ? "
                                         "and donedate is null and storniert is null"),
                          QStringLiteral("anzahl"), 0, true, nullptr, {CurrentUserNr})
                          .toInt();
        // With no unread tasks left an empty text is passed, which replaces the earlier count.
        Call(Window.ShowTaskStatusText, N > 0 ? Format(QStringLiteral("Neue Aufgaben: %d"), N) : QString());
        // The list is refreshed only when the count has grown: going from 2 to 3 refreshes it,
        // going from 3 to 1 merely updates the text and the remembered number.
        if (N > NeueAufgaben)
            Call(Window.RefreshTodoList);
        NeueAufgaben = N;
    }
}

// Tag 0 opens the task or project the alert is about and returns false. The other tags act on the
// task in Data and return whether the action succeeded; an unknown tag returns false.
bool TMainMessaging::MyOnBallonHintClick(const QString& Kind, const QString& Data, int ButtonTag)
{
    if (ButtonTag == 0) {
        if (Kind == QLatin1String("todo") && !Data.isEmpty())
            Call(Window.ShowTodoEdit, Data);
        else if (Kind == QLatin1String("project") && !Data.isEmpty())
            Call(Window.ShowProjectInfo, Data);
        return false;
    }
    bool Ok = false;
    switch (ButtonTag) {
    case 1:
        Call(Window.ShowTodoEdit, Data);
        Ok = true;
        break;
    case 2:
        // An unset callback counts as failure, as it does for tag 4.
        Ok = Window.DeleteTodoAsking && Window.DeleteTodoAsking(Data);
        break;
    case 3:
        if (GlobalProjectList) {
            GlobalProjectList->SetActiveTodo_Nr(Data);
            // Read back after setting, so the result tells whether the list really took over the
            // task.
            Ok = GlobalProjectList->ActiveTodo_Nr() == Data;
        }
        break;
    case 4:
        Ok = Window.SetTodoDoneNow && Window.SetTodoDoneNow(Data);
        break;
    default:
        break;
    }
    return Ok;
}

// Shuts down in a fixed order: finish the active project, back up if due, clear the user name, and
// only then close the connection these steps rely on. The flag at the top makes repeated calls do
// nothing.
void TMainMessaging::QueryEndSession()
{
    if (FSessionEnded)
        return;
    FSessionEnded = true;
    // Nobody is logged in yet and the schema may be half updated: the
    // start-up ends itself, nothing is finished or logged out.
    if (Window.StartupInProgress && Window.StartupInProgress() && Window.CancelStartup) {
        ProgramClosing = true;
        TimerCheckMessaging->stop();
        TimerPing->stop();
        Window.CancelStartup();
        return;
    }
    // In standby the connection is closed and nothing is recorded.
    const bool Connected = MainConnection && MainConnection->Connected();
    if (GlobalProjectList && Connected)
        GlobalProjectList->FinishActiveProject(Now());
    // The backup itself is the last operand, so it runs only if everything before it holds. With a
    // last backup on the 10th and 7 days between backups it is due from the 17th on. The date
    // moves forward only after success, so a failed backup stays due.
    if (Connected && Configuration && Configuration->AutoBackup
        && Date() >= Configuration->AutoBackupLastBackup + Configuration->AutoBackupDays
        && HasRight(QString::fromLatin1(AutoBackupRight)) && Window.AutoBackupDatabase
        && Window.AutoBackupDatabase())
        Configuration->AutoBackupLastBackup = Date();
    if (GlobalProjectList && Connected)
        GlobalProjectList->SetUsername(QString());
    if (ClosePauseMs > 0)
        QThread::msleep(ulong(ClosePauseMs));
    if (MainConnection)
        MainConnection->Close();
    ProgramClosing = true;
    TimerCheckMessaging->stop();
    TimerPing->stop();
    Call(Window.QuitApplication);
}

void TMainMessaging::TimeChanged()
{
    // A LastValidDate of 0 means there is nothing to compare with. Only a date earlier than it
    // raises the flag; moving the clock forward does not.
    if (LastValidDate != 0 && Date() < LastValidDate)
        SysTimeChanged = true;
}

void TMainMessaging::PrepareSuspend()
{
    // Ignores a further suspend notice while one is being prepared or standby is already in force.
    if (StandbyActive || StandbyPreparing)
        return;
    TdzHintwindow* Hint = ShowHintPopup(
        QStringLiteral("Kelvo\r\n\r\nRuhezustand wurde erkannt\r\n\r\nDie Datenbankverbindung wird geschlossen\r\n"),
        ApplicationHintHidePause, hsInformation, -1, Window.MainWindow, nullptr, -1, true);
    // A suspend cannot be refused here: prepared also with a modal window open.
    StandbyPreparing = true;
    // The project is paused before the connection is closed further down.
    if (GlobalProjectList && GlobalProjectList->ActiveProject())
        GlobalProjectList->Pause(true);
    // From here the ping and polling ticks do nothing, although their timers keep running, so
    // closing the connection is not mistaken for a failure.
    StandbyActive = true;
    Call(Window.DisableWindowsForStandby);
    bool UpdatePlanned = false;
    if (MainConnection && MainConnection->Connected()) {
        // Has to be asked before the close below. The dataset belongs to this block and is gone by
        // then; only the answer is kept, and it makes the program quit instead of waiting in
        // standby.
        const std::unique_ptr<TADODataSet> Planned = OpenSQL(
            QStringLiteral("select * from updatelog where active = 1 and nologin = 1 and date_end >= ")
                + SQLDateTime(Now()) + QStringLiteral(" and storniert is null and date_finished is null"),
            false);
        UpdatePlanned = Planned && Planned->Active() && !Planned->Eof();
    }
    if (ClosePauseMs > 0)
        QThread::msleep(ulong(ClosePauseMs));
    if (MainConnection)
        MainConnection->Close();
    if (Hint)
        FreeHintPopup(Hint, false);
    StandbyPreparing = false;
    if (UpdatePlanned)
        Call(Window.QuitApplication);
}

void TMainMessaging::Resumed()
{
    if (!StandbyActive)
        return;
    // The delay is in milliseconds. Starting a timer that is already running restarts it, so
    // several resume notices in a row lead to one recovery.
    TimerStandbyRecover->setInterval(GlobalInt("DBConnectionCheck", "AfterHibernateReconnectDelay", 2000));
    TimerStandbyRecover->start();
}

void TMainMessaging::TimerStandbyRecoverTimer()
{
    // Makes this a one-time attempt per resume. If the reconnect is declined or fails,
    // StandbyActive stays set and a later Resumed can try again.
    TimerStandbyRecover->stop();
    if (!ShowReconnectDB(QStringLiteral("kein Fehler"), QStringLiteral("Rückkehr aus Ruhezustand"),
                         QStringLiteral("Der Datenbankserver hat evtl. bereits die Verbindung getrennt. Drücken Sie auf "
                                        "\"Verbinden\" um erneut zur Datenbank zu verbinden."),
                         MainConnection, SysConfiguration.ServerIP, Window.MainWindow, true))
        return; // stays in standby
    if (MainConnection && !MainConnection->Connected()) {
        try {
            MainConnection->Open();
        } catch (const Exception&) {
            return;
        }
    }
    StandbyActive = false;
    Call(Window.EnableWindowsAfterStandby);

    // Repeats the project autostart when the day has changed: started on Monday and woken on
    // Tuesday it runs, woken on Monday it does not.
    if (Date() > DateOfAppStart && Configuration && !Configuration->ActionStartProjectOnProgramStart.isEmpty()) {
        // An unset callback counts as a refusal. Refusing also skips the reminder below.
        if (Configuration->ActionStartProjectOnProgramStartAsk
            && !(Window.AskAutostartProject && Window.AskAutostartProject()))
            return;
        if (!ConnectionLost && GlobalProjectList)
            if (TProject* P = GlobalProjectList->FindByNr(Configuration->ActionStartProjectOnProgramStart))
                GlobalProjectList->SetActiveProject(P);
        if (Configuration->ShowReminderOnStartup)
            Call(Window.ShowReminder);
    }
}

void TMainMessaging::TimerTerminateTimer()
{
    TimerTerminate->stop();
    TerminateOwnProcess();
}

void TMainMessaging::CloseRequest()
{
    // Both flags are set before the callback, so code reached through the close already sees them.
    ProgramClosing = true;
    ForcedClose = true;
    Call(Window.CloseWithoutQuestion);
}

// Returns true for the messages handled here, even if the matching callback is unset, and false
// for anything else so the caller can tell it was not handled.
bool TMainMessaging::HandleWindowMessage(unsigned Message, QWidget* Form)
{
    switch (Message) {
    case WM_KL_REGISTERHOTKEYS:
        Call(Window.RegisterHotkeys);
        return true;
    case WM_KL_EDITPROJECTTYPES:
        Call(Window.EditProjectTypes, Form);
        return true;
    case WM_KL_EDITCATEGORIES:
        Call(Window.EditCategories, Form);
        return true;
    default:
        return false;
    }
}

} // namespace kl
