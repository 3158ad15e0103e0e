#pragma once
// The background work of the hidden main window: the timers that ping the
// database server, check for a program update and poll the messaging table;
// the executor of messaging rows; the reactions to the end of the session,
// to a change of the system clock and to suspend and resume; and what the
// main window's own messages do.
//
// Everything it needs of the windows comes through TMainMessagingWindow, so
// it does not depend on the main window; an empty callback does nothing (a
// question callback answers no).

#include "rtl/DateUtils.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

namespace kl {

class TKLMessagingInbox;

// The main window's own messages (as the settings, new-project and task
// dialogs send them).
constexpr unsigned WM_KL_REGISTERHOTKEYS = 1124;
constexpr unsigned WM_KL_EDITPROJECTTYPES = 1125;
constexpr unsigned WM_KL_EDITCATEGORIES = 1126;

// The right that allows the automatic backup.
inline constexpr const char* AutoBackupRight = "{831AEEE5-7444-45F9-87B5-ED93142A685E}";

struct TMainMessagingWindow {
    // The main window closes without the closing question (ProgramClosing
    // and ForcedClose of TMainMessaging are set before).
    std::function<void()> CloseWithoutQuestion;
    // The application is asked to end (after a prepared suspend with a
    // planned update, after the end of the session).
    std::function<void()> QuitApplication;
    // The project manager's action acLogout.
    std::function<void()> Logout;
    // The third panel of the project manager's status bar ("" empties it).
    std::function<void(const QString& Text)> ShowTaskStatusText;
    // The to-do window re-reads its list.
    std::function<void()> RefreshTodoList;
    // Before a suspend: time bar redrawn and disabled; project manager,
    // client manager and statistics closed; to-do window and favourites bar
    // disabled.
    std::function<void()> DisableWindowsForStandby;
    // After the reconnect: time bar, to-do window and favourites bar enabled,
    // the time bar topmost again.
    std::function<void()> EnableWindowsAfterStandby;
    // The automatic update check; true: an update is to be installed.
    std::function<bool()> CheckForProgramUpdate;
    // A synchronisation runs (no messaging poll meanwhile).
    std::function<bool()> SyncRunning;
    // The automatic backup of the database file (it checks the network
    // drive itself); true when it was made.
    std::function<bool()> AutoBackupDatabase;
    // The autostart question of the start-up; true: start the project.
    std::function<bool()> AskAutostartProject;
    std::function<void()> ShowReminder;
    // The text of a task state, the not-started state shown.
    std::function<QString(int TaskState)> TaskStateText;
    // Window messages.
    std::function<void()> RegisterHotkeys;
    std::function<void(QWidget* Owner)> EditProjectTypes;
    std::function<void(QWidget* Owner)> EditCategories;
    // Clicks on a desktop alert.
    std::function<void(const QString& TodoNr)> ShowTodoEdit;
    std::function<void(const QString& ProjectNr)> ShowProjectInfo;
    std::function<bool(const QString& TodoNr)> DeleteTodoAsking;
    std::function<bool(const QString& TodoNr)> SetTodoDoneNow;
    // The start-up (connection, schema, login) is still running and nobody
    // is logged in yet.
    std::function<bool()> StartupInProgress;
    // Ends a start-up that is still running: its schema update stops at the
    // next level boundary, an open question closes, the program ends.
    std::function<void()> CancelStartup;
    // The main window (owner of the hint and the reconnect window).
    QWidget* MainWindow = nullptr;
};

class TMainMessaging : public QObject {
    Q_OBJECT
public:
    explicit TMainMessaging(TMainMessagingWindow Window, QObject* Parent = nullptr);
    ~TMainMessaging() override;

    TMainMessagingWindow Window;

    // State shared with the main window.
    bool ProgramClosing = false;
    bool ForcedClose = false;
    bool StandbyActive = false;
    bool StandbyPreparing = false;
    bool SysTimeChanged = false;
    TDateTime LastValidDate = 0;   // kept by the idle handler
    TDateTime DateOfAppStart = 0;  // the day the program started
    int NeueAufgaben = 0;          // unread open tasks, last count
    // The pause before the connection is closed (suspend, end of session).
    int ClosePauseMs = 1000;

    QTimer* TimerPing;
    QTimer* CheckInternetUpdateTimer;
    QTimer* TimerCheckMessaging;
    QTimer* TimerStandbyRecover;
    QTimer* TimerTerminate;

    // The end of the initialisation: ping (when ServerIP is set), update
    // check and messaging poll (when messaging is active) are switched on.
    void StartTimers();

    void TimerPingTimer();
    void CheckInternetUpdateTimerTimer();
    void TimerCheckMessagingTimer();
    void TimerExecuteMessagingTimer();
    void TimerStandbyRecoverTimer();
    void TimerTerminateTimer();

    // A click on a desktop alert of Kind with Data; ButtonTag 0 is the
    // alert itself, 1 to 4 its buttons. True when the alert is to close.
    bool MyOnBallonHintClick(const QString& Kind, const QString& Data, int ButtonTag);

    // The session ends (logind's shutdown, SIGTERM, the commit request):
    // the running project is finished, the automatic backup made when due,
    // the user logged out and the connection closed; then the application
    // is asked to end. Once; in standby only the last step.
    void QueryEndSession();
    // The system clock was set.
    void TimeChanged();
    // The system suspends: prepared at once, also with a modal window open
    // (it cannot be refused). The project pauses without the stop dialogs,
    // the tool windows are disabled and the connection is closed.
    void PrepareSuspend();
    // The system woke up: the reconnect follows on TimerStandbyRecover.
    void Resumed();
    // The updater's close request.
    void CloseRequest();
    // WM_KL_REGISTERHOTKEYS, WM_KL_EDITPROJECTTYPES, WM_KL_EDITCATEGORIES;
    // false for another message.
    bool HandleWindowMessage(unsigned Message, QWidget* Form);

private:
    void RestartMessagingTimer();

    std::unique_ptr<TKLMessagingInbox> FInbox;
    bool FSessionEnded = false;
};

} // namespace kl
