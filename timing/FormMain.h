#pragma once
// The hidden main window of kelvo (never shown): it owns the engine, the data
// module and the project manager, runs the start-up once its timer fires
// (connection, schema, login, recovery of an open stamp) and ends the program
// in order when it is closed.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;

namespace kl {

class Tdm;
class TfrmFavorites;
class TMainMessaging;
class TProjectManagerIntf;
class TSessionEvents;
class TSingleInstance;

class TTodoWindowIntf;

// What follows a successful synchronisation (stored as its ordinal).
enum TKLAfterSyncAction : quint8 { asaNone, asaQuit, asaStandBy, asaHibernate, asaShutdown, asaLogout };

// What the main window needs of the parts built elsewhere. An empty entry
// means "not available": the step is left out.
struct TMainWindowHooks {
    // The welcome window; false when it was cancelled.
    std::function<bool()> ShowWelcome;
    // Registers (FreeKeysOnly false) or releases the hot keys.
    std::function<void(bool FreeKeysOnly)> InitializeHotkeys;
    // The verbs of a command line (program path included).
    std::function<void(const QString& CommandLine)> KommandozeileAuswerten;
    // Switches the ping timer on (server address given) and the update check,
    // and the messaging poll every IntervalMs when Messaging is set.
    std::function<void(bool Ping, bool Messaging, int IntervalMs)> StartTimers;
    // Switches the ping and standby-recovery timers off (closing).
    std::function<void()> StopTimers;
    // The reconciliation of the project times.
    std::function<void()> ProjektZeitenAbgleichen;
    // Tip of the day, reminder of due tasks, client manager at start.
    std::function<void()> ShowTipOfTheDay;
    std::function<void()> ShowReminder;
    // The client manager for its owner, with that client selected (empty: none).
    std::function<void(QWidget* Owner, const QString& Client_nr)> ShowClientManager;
    // Creates a shell link named Name in the start-up folder (the autostart
    // question), and whether it exists.
    std::function<bool(const QString& Name)> AutostartLinkExists;
    std::function<void(const QString& Name)> CreateAutostartLink;
    // Makes the to-do window (owned by Owner) once after the login; empty:
    // the program has no to-do window.
    std::function<TTodoWindowIntf*(QWidget* Owner)> CreateTodoWindow;
    // True while a synchronisation transfers rows (messaging and the time bar wait).
    std::function<bool()> SyncRunning;
    // The settings dialog on its project types or task categories (the
    // main window's messages of the wizard and the task dialog).
    std::function<void(QWidget* Owner)> EditProjectTypes;
    std::function<void(QWidget* Owner)> EditCategories;
    // The statistics window when it exists (nullptr otherwise): it is closed
    // on standby and made opaque again after a modal window.
    std::function<QWidget*()> StatistikWindow;
};
extern TMainWindowHooks MainWindowHooks;

class TfrmKLBaseToolwindow;

// What the program asks of its to-do window (the library that holds the
// task tree builds it).
class TTodoWindowIntf {
public:
    virtual ~TTodoWindowIntf() = default;
    virtual TfrmKLBaseToolwindow* Form() = 0;
    // Re-reads the list while the window is expanded.
    virtual void DisplayList() = 0;
    // A new task (the window's add button).
    virtual void btnAddClick() = 0;
    // The collapse button pressed down and its click run: the window expands.
    virtual void DropDown() = 0;
    virtual void HidePreviewHint() = 0;
    // Whether the program is closing: hiding the window then leaves
    // ToDoWindowVisible as it is.
    std::function<bool()> ProgramClosing;
};

// The rights of which one lets the user see the to-do window.
inline constexpr const char* TodoWindowRights =
    "{E5573A42-083E-4E4E-9ACA-2C1F97982384};{60A5D410-F7BA-45B9-92F8-344FCA6B6F11};{A4567FFD-A97F-45D0-BECC-D43F41DA884F}";
// Whether the user may have the to-do window: the task module is active and
// one of TodoWindowRights is held.
bool TodoWindowAllowed();
// The program's to-do window (nullptr while there is none).
TTodoWindowIntf* TodoWindow();
// Shows or hides the to-do window and keeps ToDoWindowVisible (the
// project manager's "A&ufgaben an/aus"); nothing while it is not allowed.
void SetTodoWindowVisible(bool Visible);
// A visible to-do window re-reads its list.
void RefreshTodoWindow();
// The program's favourites bar (nullptr while there is none).
TfrmFavorites* FavoritesWindow();
// Shows or hides the favourites bar and keeps ShowQuickAccess (the
// project manager's "Favoriten").
void SetFavoritesVisible(bool Visible);

// Whether the program file lies on a network drive (tests replace it;
// empty: IsNetworkDrive).
extern std::function<bool(const QString& ProgramFile)> NetworkStartHook;

// Whether a Shift key is held down now (tests replace it).
extern std::function<bool()> ShiftKeyDown;


class TfrmMainKL : public QWidget {
public:
    explicit TfrmMainKL(const QStringList& Arguments, QWidget* Owner = nullptr);
    ~TfrmMainKL() override;

    // Creation: engine, data module, project manager.
    void FormCreate();
    // The one-shot start-up.
    void StartupTimerTimer();
    void RunStartup();
    // The start-up proper; false when the program ends.
    bool Initialisieren();
    // Closing by any path; false when the user kept the program running.
    // Without Ask the program ends already (its event loop has returned):
    // nobody is asked whether to end it.
    bool FormClose(bool Ask = true);
    void FormDestroy();
    void ReleaseProjectList();
    // The link offer of a start from a network drive, and the check of the
    // report folder (the start-up timer).
    void OfferLinksForANetworkStart();
    void CheckReportPath();
    // The favourites bar and the hooks it takes from this window.
    void CreateFavorites();
    // The to-do window, once.
    void CreateTodoWindow();
    // The to-do window's hot keys, put in place by the start before the keys
    // are registered; they reach the window once it is made.
    void InstallTodoHotkeys();
    // Arms the start-up timer (10 ms).
    void ArmStartupTimer();

    // The running program's channel: a relayed command line goes, lower-cased,
    // to the verbs; a close request closes without the question and leaves
    // the open stamp for the next start.
    void ConnectSingleInstance(TSingleInstance* Instance);
    // Suspend, resume, the end of the session and a set clock.
    void ConnectSessionEvents(TSessionEvents* Events);
    // A command line relayed by a second start.
    void CommandLineReceived(const QString& Line);
    // Lets MainWindowHooks.StartTimers and StopTimers drive Messaging (until
    // this window is destroyed).
    void InstallTimerHooks();

    // The project manager window, made at its first use or by the start-up
    // right after it has shown the time bar, whichever comes first; nullptr
    // while the program has none.
    TProjectManagerIntf* Projectmanager();
    // The time bar's way to it: while the bar is built and while the
    // start-up shows it, the bar takes the window only if it is there
    // already (it is built right after the show), and ProjectmanagerPending
    // is true until it is.
    TProjectManagerIntf* TimebarProjectmanager();
    bool ProjectmanagerPending() const;
    bool HasSwitch(const QString& Name) const;

    QTimer* StartupTimer;
    QStringList CommandLine;

    bool FirstStart = true;
    bool StartupInProgress = false;
    // The session ended during the start-up (CancelStartup).
    bool StartupCancelled = false;
    void CancelStartup();
    // The timers, the messaging poll and the power and session events; it
    // also keeps the flags ProgramClosing, ForcedClose, StandbyActive and
    // StandbyPreparing (the only copy).
    TMainMessaging* Messaging = nullptr;
    // The favourites bar, made after a successful initialisation.
    TfrmFavorites* frmFavorites = nullptr;
    // The to-do window, made after a successful initialisation when the
    // program has one.
    TTodoWindowIntf* frmToDoList = nullptr;
    bool ModalDialogOpen = false;
    bool DemoDatabaseRequested = false;
    bool SyncJustActivated = false;
    bool Closed = false;
    TKLAfterSyncAction AfterSyncAction = asaNone;
    int DBTypeAtStart = 0;
    QString LoginName;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    // Ends the program (the start-up then returns false).
    bool EndProgram();
    bool ConnectStage();
    void SystemRowsStage();
    // A synchronisation activation file (FormMainActivation.cpp); false
    // when the program ends.
    bool SyncActivationStage();
    bool PlannedUpdateStage();
    bool LoginStage();
    bool AfterLoginStage();
    void RecoverOpenStamp();

    std::unique_ptr<Tdm> FDm;
    bool FTimerHooksInstalled = false;
    // The to-do window is released while the program closes.
    bool FReleasingTodoWindow = false;
    TProjectManagerIntf* FProjectmanager = nullptr;
    bool FProjectmanagerMade = false;
    bool FTimebarBeforeProjectmanager = false;
    // The time bar shown, then the project manager built and set up.
    void ShowTimebarThenProjectmanager();
    // The login's mark in the user's row, which waited for the first window.
    void WriteLoginMark();
};

// The program's main window while it exists.
extern TfrmMainKL* frmMainKL;

// Wires the session values, the engine's dialogs and the other hooks the
// lower folders leave for the program (also used by tests of the start-up).
void InstallProgramHooks();


} // namespace kl
