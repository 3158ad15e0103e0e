/*
 * Runs the program from start to end around one hidden-logic main widget: the constructor wires
 * the messaging callbacks and builds the time bar, a single-shot timer then runs the start-up, and
 * closing tears everything down in a fixed order. Other modules are reached through hooks and
 * globals, which are tested before use because a part may not be there. The project manager is
 * built on first demand, after the bar has been shown. User-dependent windows must be released
 * before the logout, the project list before the project manager's tree, and the database
 * connection last.
 */
#include "timing/FormMain.h"
#include "timing/FormTipOfTheDay.h"
#include "timing/FormWelcome.h"

#include "timing/FormFavorites.h"
#include "timing/FormKLBaseToolwindow.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/KLHotkeys.h"
#include "timing/KLClasses.h"
#include "timing/FormChangePassword.h"
#include "timing/FormTimepanel.h"
#include "timing/FormMainMessaging.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLCommandVerbs.h"
#include "timing/KLTimestampDialogs.h"
#include "timing/KLProjectManagerIntf.h"
#include "timing/KLSyncActivation.h"
#include "timing/KLHotkeys.h"

#include "base/dzDb.h"
#include "platform/win/SessionEvents.h"
#include "controls/FormDZProgress.h"
#include "platform/win/SingleInstance.h"
#include "base/dzShell.h"
#include "base/dzSettings.h"
#include "base/dzFiles.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "core/DATAMOD.h"
#include "core/KLConfiguration.h"
#include "core/KLDatabaseFile.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsMessaging.h"
#include "core/KLFuncsProduct.h"
#include "core/KLLogbook.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QScopedValueRollback>
#include <QThread>
#include <QTimer>

namespace kl {

// The entries are filled in by InstallProgramHooks, InstallTimerHooks and other modules. An empty
// entry means that the function is not available, so the code here tests each one before calling
// it.
TMainWindowHooks MainWindowHooks;
// Asks for the keyboard's present state, not the modifiers of the last event handled, so the
// answer also holds before the program has received a key event. As a variable it can be replaced.
std::function<bool()> ShiftKeyDown = [] {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
};
// Set at the beginning of the constructor and cleared in the destructor. The free functions below
// answer null or do nothing while it is null.
TfrmMainKL* frmMainKL = nullptr;
// When set, it replaces the IsNetworkDrive test in OfferLinksForANetworkStart.
std::function<bool(const QString& ProgramFile)> NetworkStartHook;

namespace {

// Runs whatever events are waiting, so timers, clicks and close requests can take effect in the
// middle of the calling method. Callers must not assume that state read before the call still
// holds after it.
void ProcessMessages() { QCoreApplication::processEvents(); }

bool HasSyncActivationFile()
{
    // The list is filled but dropped; the caller needs just the yes or no.
    TStringList Files;
    return FindSyncActivationFiles(Files);
}

// The late entry for a project (none: the active one) of the logged-in user.
void LateEntryFor(QWidget* Parent, TProject* P)
{
    // An explicit project wins over the active one. With neither, the dialog still opens and gets
    // empty client and project numbers.
    if (!P && GlobalProjectList)
        P = GlobalProjectList->ActiveProject();
    ShowNachtrag(Parent, P ? P->Client_Nr() : QString(), P ? P->Project_Nr : QString(), CurrentUserNr, 0);
}

// A new history entry for the running project: with the history module,
// the right "Historie anlegen" and while recording (not in a pause).
void NewHistoryForRunningProject()
{
    // The conditions are tested at each call, since the command can arrive while no project list
    // exists or the recording is paused.
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->ActiveProject() : nullptr;
    if (!P || PL->ProjectMode() != TProjectMode::pmProject || !SysConfiguration.ModuleActiveHistory
        || !HasRight(QStringLiteral("{6FB29001-9BFA-49FD-ADF8-83964DCA798F}")))
        return;
    ShowHistoryEdit(QString(), P->Project_Nr, acpNone, true, QString(), QString());
}

} // namespace

bool TodoWindowAllowed()
{
    return SysConfiguration.ModuleActiveTodo && HasRight(QLatin1String(TodoWindowRights));
}

TTodoWindowIntf* TodoWindow() { return frmMainKL ? frmMainKL->frmToDoList : nullptr; }

// Stores the wish and applies it at once if the window exists. Without a window the stored value
// still counts, because RunStartup reads it when it first shows the window. Without the module or
// the right nothing changes, not even the stored value.
void SetTodoWindowVisible(bool Visible)
{
    TTodoWindowIntf* W = TodoWindow();
    if (!Configuration || !TodoWindowAllowed())
        return;
    Configuration->ToDoWindowVisible = Visible;
    if (W)
        W->Form()->setVisible(Visible);
}

// A hidden window is not reloaded, which saves the work of filling a list that nobody sees.
void RefreshTodoWindow()
{
    if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible())
        W->DisplayList();
}

TfrmFavorites* FavoritesWindow() { return frmMainKL ? frmMainKL->frmFavorites : nullptr; }

// The setting is kept even before the window is made; RunStartup applies it after CreateFavorites.
void SetFavoritesVisible(bool Visible)
{
    if (Configuration)
        Configuration->ShowQuickAccess = Visible;
    if (TfrmFavorites* F = FavoritesWindow())
        F->setVisible(Visible);
}

// Connects the lower modules to this program. The functions read Configuration, SysConfiguration
// and CurrentUserNr when they are called, not now, so a later login or a changed setting is seen
// without installing them again. Logbook is the exception: it must exist already, or its user
// number is not connected.
void InstallProgramHooks()
{
    CommandVerbActions.LateEntry = [] { LateEntryFor(QApplication::activeWindow(), nullptr); };
    CommandVerbActions.NewHistory = [] { NewHistoryForRunningProject(); };
    KLFuncsSession.UseHotkeys = [] { return Configuration && Configuration->UseHotkeys; };
    KLFuncsSession.HotKeyModifier = [] { return Configuration ? Configuration->HotKeyModifier : 0; };
    KLFuncsSession.HotkeysRegistered = [] { return HotkeysInitialised; };
    KLFuncsSession.TimesDecimal = [] { return Configuration && Configuration->TimesDecimal; };
    KLFuncsSession.ReportPath = [] { return SysConfiguration.ReportPath; };
    KLFuncsSession.ReportPathNotFound = [] { return SysConfiguration.ReportPathNotFound; };
    KLFuncsSession.UserNr = [] { return CurrentUserNr; };
    MessagingCurrentUserNr = [] { return CurrentUserNr; };
    if (Logbook)
        Logbook->CurrentUserNr = [] { return CurrentUserNr; };
    MainWindowHooks.AutostartLinkExists = [](const QString& Name) {
        return ShellLinkExists(Name, QStringLiteral("Startup"), false);
    };
    // A failure is shown to the user and ends here, so the caller does not learn of it.
    MainWindowHooks.CreateAutostartLink = [](const QString& Name) {
        try {
            CreateShellLink(Name, QCoreApplication::applicationFilePath(), QString(), QStringLiteral("Startup"), false);
        } catch (const Exception& E) {
            ShowError(E.Message(), QStringLiteral("Automatischer Start"));
        }
    };
    ShowChangePasswordHook = [](QWidget* Owner, const QString& User_Nr) {
        return FormChangePassword::ShowChangePassword(Owner, User_Nr);
    };
    MainWindowHooks.ShowWelcome = [] {
        bool Demo = false;
        const bool Ok = ShowWelcome(Demo);
        // The wish for the demo database is noted whatever the window returns. RunStartup reads it
        // later to show the project manager in spite of MinimizeOnStartup.
        if (Demo && frmMainKL)
            frmMainKL->DemoDatabaseRequested = true;
        return Ok;
    };
    MainWindowHooks.ShowTipOfTheDay = [] { ShowTipOfTheDay(nullptr); };
}

// The order matters: the global pointer is set first so that code called from here can find the
// window, and Messaging must exist before FormCreate, which writes to its fields. The timer is
// prepared but not started; ArmStartupTimer does that. The callbacks hold this and look up windows
// when they run, since most of those windows are made much later.
TfrmMainKL::TfrmMainKL(const QStringList& Arguments, QWidget* Owner) : QWidget(Owner), CommandLine(Arguments)
{
    setObjectName(QStringLiteral("frmMainKL"));
    setWindowTitle(ProgramTitle);
    frmMainKL = this;
    StartupTimer = new QTimer(this);
    StartupTimer->setObjectName(QStringLiteral("StartupTimer"));
    StartupTimer->setSingleShot(true);
    StartupTimer->setInterval(10);
    connect(StartupTimer, &QTimer::timeout, this, [this] { StartupTimerTimer(); });
    TMainMessagingWindow W;
    W.MainWindow = this;
    W.CloseWithoutQuestion = [this] { close(); };
    W.QuitApplication = [this] {
        // Inside a modal window's loop the windows that run it must stay
        // until it ends: every loop ends first, and the program closes when
        // the main loop has returned.
        if (QApplication::activeModalWidget()) {
            // Ends the event loops without closing a window here; the close itself follows when
            // the main loop is back.
            QCoreApplication::exit(0);
            return;
        }
        close();
    };
    // Before the login: once a user is logged in, the normal end logs out.
    W.StartupInProgress = [this] { return StartupInProgress && (!GlobalProjectList || GlobalProjectList->User_Nr().isEmpty()); };
    W.CancelStartup = [this] { CancelStartup(); };
    W.Logout = [this] {
        if (TProjectManagerIntf* PM = Projectmanager())
            PM->acLogoutExecute(false);
    };
    W.DisableWindowsForStandby = [this] {
        if (TProjectManagerIntf* PM = Projectmanager())
            PM->Window()->hide();
        // Without the hook the pointer is null, and there is nothing to close.
        if (QWidget* Statistik = MainWindowHooks.StatistikWindow ? MainWindowHooks.StatistikWindow() : nullptr)
            Statistik->close();
        if (frmToDoList)
            frmToDoList->Form()->setEnabled(false);
    };
    W.EnableWindowsAfterStandby = [this] {
        if (frmToDoList)
            frmToDoList->Form()->setEnabled(true);
    };
    W.ShowReminder = [] {
        if (MainWindowHooks.ShowReminder)
            MainWindowHooks.ShowReminder();
    };
    W.RefreshTodoList = [] { RefreshTodoWindow(); };
    W.ShowTaskStatusText = [this](const QString& Text) {
        if (TProjectManagerIntf* PM = Projectmanager())
            PM->ShowTaskStatusText(Text);
    };
    // A click on a project's desktop alert opens its properties.
    W.ShowProjectInfo = [](const QString& ProjectNr) {
        if (ShowProjectInfoPageHook)
            ShowProjectInfoPageHook(nullptr, ProjectNr, -1);
    };
    // A click on a task's desktop alert opens the task dialog.
    W.ShowTodoEdit = [](const QString& TodoNr) {
        QString Nr = TodoNr;
        if (ShowTodoEditHook && !Nr.isEmpty())
            ShowTodoEditHook(nullptr, Nr, QString(), QString(), QString(), QString(), klpriNormal);
    };
    W.SyncRunning = [] { return MainWindowHooks.SyncRunning && MainWindowHooks.SyncRunning(); };
    W.RegisterHotkeys = [] {
        if (MainWindowHooks.InitializeHotkeys)
            MainWindowHooks.InitializeHotkeys(false);
    };
    W.EditProjectTypes = [](QWidget* Owner) {
        if (MainWindowHooks.EditProjectTypes)
            MainWindowHooks.EditProjectTypes(Owner);
    };
    W.EditCategories = [](QWidget* Owner) {
        if (MainWindowHooks.EditCategories)
            MainWindowHooks.EditCategories(Owner);
    };
    Messaging = new TMainMessaging(std::move(W), this);
    FormCreate();
}

// The timer hooks hold this, so they are emptied before anything is destroyed, but only if this
// window installed them. The global pointer stays valid during FormDestroy and is cleared
// afterwards, unless another main window has taken it over.
TfrmMainKL::~TfrmMainKL()
{
    if (FTimerHooksInstalled) {
        MainWindowHooks.StartTimers = nullptr;
        MainWindowHooks.StopTimers = nullptr;
    }
    FormDestroy();
    if (frmMainKL == this)
        frmMainKL = nullptr;
}

// Searches the arguments after the program path at index 0. Leading dashes and slashes are dropped
// in any number and case is ignored, so "dev", "/DEV" and "--dev" all match the name "dev". The
// rest must be equal: "dev=1" does not match.
bool TfrmMainKL::HasSwitch(const QString& Name) const
{
    for (int I = 1; I < CommandLine.size(); ++I) {
        QString A = CommandLine[I];
        while (A.startsWith(u'-') || A.startsWith(u'/'))
            A.remove(0, 1);
        if (A.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Puts the state to its starting values, then makes the project list, the data module and the time
// bar. An already existing project list is kept.
void TfrmMainKL::FormCreate()
{
    Messaging->SysTimeChanged = false;
    Messaging->LastValidDate = Date();
    Messaging->DateOfAppStart = Date();
    Messaging->StandbyPreparing = false;
    Messaging->ProgramClosing = false;
    Messaging->StandbyActive = false;
    ModalDialogOpen = false;
    DemoDatabaseRequested = false;
    if (!GlobalProjectList)
        GlobalProjectList = new TProjectList;
    FirstStart = true;
    try {
        // If this throws, FDm stays empty and the window is still constructed. FormDestroy allows
        // for the empty pointer.
        FDm = std::make_unique<Tdm>();
    } catch (const Exception&) {
        // Initialisieren finds the connection missing.
    }
    // The bar is built, and shown later, before the project manager.
    const QScopedValueRollback<bool> BarFirst(FTimebarBeforeProjectmanager, true);
    // While the flag is set, TimebarProjectmanager does not build the project manager. The
    // rollback restores the former value on leaving, also after an exception.
    CreateTimebar(this);
}

// Builds the project manager at the first call and returns the same pointer afterwards. A null
// result is final too: there is no second attempt. Code that must not cause the building reads
// FProjectmanager directly.
TProjectManagerIntf* TfrmMainKL::Projectmanager()
{
    if (FProjectmanagerMade)
        return FProjectmanager;
    // Set before the hook runs, so that a call coming back from inside the construction gets null
    // instead of starting a second one. It also stays set after FormDestroy, which prevents a
    // rebuild during the teardown.
    FProjectmanagerMade = true;
    FProjectmanager = CreateProjectManagerHook ? CreateProjectManagerHook(this) : nullptr;
    if (FProjectmanager) {
        // Passes on the result of close, which is false when the user declined to end the program.
        FProjectmanager->OnCloseProgram = [this] { return close(); };
        FProjectmanager->IsProgramClosing = [this] { return Messaging->ProgramClosing; };
    }
    return FProjectmanager;
}

// For the time bar: in the phase where the bar comes first it returns what exists, possibly null;
// later it builds the window on demand.
TProjectManagerIntf* TfrmMainKL::TimebarProjectmanager()
{
    return FTimebarBeforeProjectmanager ? FProjectmanager : Projectmanager();
}

// True while the bar must do without a project manager that can still be built. Without the
// creating hook none will come, so nothing is pending.
bool TfrmMainKL::ProjectmanagerPending() const
{
    return FTimebarBeforeProjectmanager && !FProjectmanager && CreateProjectManagerHook;
}

// The start-up runs about 10 ms later from the event loop, not inside this call.
void TfrmMainKL::ArmStartupTimer()
{
    StartupTimer->start();
}

// Makes the favourites window once; further calls do nothing. Its callbacks use FProjectmanager
// directly, so a click there does not build the project manager.
void TfrmMainKL::CreateFavorites()
{
    if (frmFavorites)
        return;
    frmFavorites = new TfrmFavorites(this);
    frmFavorites->ProgramClosing = [this] { return Messaging->ProgramClosing; };
    frmFavorites->Nachtrag = [F = frmFavorites](TProject* P) { LateEntryFor(F, P); };
    frmFavorites->ProjektClick = [this](QAction* Item) {
        if (FProjectmanager)
            FProjectmanager->ProjektClick(Item);
    };
    frmFavorites->OnHidden = [this] {
        // Keeps the project manager's menu check in step when the window is hidden by other means
        // than that command.
        if (QAction* A = FProjectmanager ? FProjectmanager->ActionByName(QStringLiteral("acShowQuickAccess")) : nullptr)
            A->setChecked(false);
    };
    // The callback is connected only if the hook exists now, and the hook is tested again at the
    // call because it may have been removed since.
    if (ShowProjectInfoPageHook)
        frmFavorites->ShowProjectInfo = [F = frmFavorites](const QString& Nr) {
            return ShowProjectInfoPageHook && ShowProjectInfoPageHook(F, Nr, -1);
        };
    if (PickProjectHook)
        frmFavorites->ShowProjectPicker = [F = frmFavorites] { return PickProjectHook ? PickProjectHook(F) : QString(); };
}

void TfrmMainKL::CreateTodoWindow()
{
    if (frmToDoList || !MainWindowHooks.CreateTodoWindow)
        return;
    frmToDoList = MainWindowHooks.CreateTodoWindow(this);
    if (!frmToDoList)
        return;
    // FReleasingTodoWindow is raised by FormClose around its hide, so that this hide counts as
    // part of closing and not as the user's choice.
    frmToDoList->ProgramClosing = [this] { return Messaging->ProgramClosing || FReleasingTodoWindow; };
}

// Registers the three task keys by name. The window does not exist yet at this point of the start,
// so each action looks it up when the key is pressed. The same names are removed in FormClose and
// FormDestroy; a key added here must be added there as well.
void TfrmMainKL::InstallTodoHotkeys()
{
    // With the task module only.
    if (!MainWindowHooks.CreateTodoWindow || !SysConfiguration.ModuleActiveTodo)
        return;
    // The project manager's "A&ufgaben an/aus" toggles its check when it runs.
    const auto ToggleAction = [this]() -> QAction* {
        // Finds the action by its object name; null without a project manager, and the callers
        // then skip the toggle.
        return FProjectmanager ? FProjectmanager->Window()->findChild<QAction*>(QStringLiteral("acAktionToDo")) : nullptr;
    };
    HotkeyActions.Named[QStringLiteral("hk_todo_dropdown")] = [ToggleAction] {
        if (QAction* A = ToggleAction())
            A->trigger();
        if (TTodoWindowIntf* W = TodoWindow())
            W->DropDown();
    };
    HotkeyActions.Named[QStringLiteral("hk_todo_project")] = [ToggleAction] {
        if (QAction* A = ToggleAction()) {
            // Unchecking first gives the toggle a fixed result: whether the action was checked or
            // not, the trigger leaves it checked.
            A->setChecked(false);
            A->trigger();
        }
        if (TTodoWindowIntf* W = TodoWindow())
            W->HidePreviewHint();
    };
    HotkeyActions.Named[QStringLiteral("hk_todo")] = [this] {
        // A visible window adds the task itself; otherwise the project manager's command is used.
        if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible())
            W->btnAddClick();
        else
            TriggerAction(FProjectmanager, QStringLiteral("miNeueAufgabe"));
    };
}

void TfrmMainKL::ConnectSingleInstance(TSingleInstance* Instance)
{
    connect(Instance, &TSingleInstance::CommandLineReceived, this, [this](const QString& Line) { CommandLineReceived(Line); });
    connect(Instance, &TSingleInstance::CloseRequested, this, [this] { Messaging->CloseRequest(); });
}

void TfrmMainKL::CommandLineReceived(const QString& Line)
{
    // The verbs reach the project manager's commands also through its global.
    Projectmanager();
    // The whole line is lowered here, whereas RunStartup passes the program's own arguments in
    // their original case.
    if (MainWindowHooks.KommandozeileAuswerten)
        MainWindowHooks.KommandozeileAuswerten(Line.toLower());
}

void TfrmMainKL::ConnectSessionEvents(TSessionEvents* Events)
{
    // Direct: the suspend inhibitor is released once these slots return.
    connect(Events, &TSessionEvents::SuspendRequested, Messaging, &TMainMessaging::PrepareSuspend, Qt::DirectConnection);
    connect(Events, &TSessionEvents::Resumed, Messaging, &TMainMessaging::Resumed);
    connect(Events, &TSessionEvents::SessionEnding, Messaging, &TMainMessaging::QueryEndSession);
    connect(Events, &TSessionEvents::ClockChanged, Messaging, &TMainMessaging::TimeChanged);
}

// The flag tells the destructor that these hooks hold this and must be emptied. StartTimers takes
// three arguments for its callers but uses none of them.
void TfrmMainKL::InstallTimerHooks()
{
    FTimerHooksInstalled = true;
    MainWindowHooks.StartTimers = [this](bool, bool, int) { Messaging->StartTimers(); };
    MainWindowHooks.StopTimers = [this] {
        Messaging->TimerPing->stop();
        Messaging->TimerStandbyRecover->stop();
    };
}

// Runs the start-up and handles just the damaged database; any other exception is thrown on
// unchanged.
void TfrmMainKL::StartupTimerTimer()
{
    try {
        RunStartup();
    } catch (const std::exception& E) {
        // A damaged database file ends the program with its message, so
        // that no window-less program keeps the single-instance channel.
        if (!IsDamagedDatabaseError(E))
            throw;
        StartupInProgress = false;
        ShowDamagedDatabase();
        EndProgram();
    }
}

// The start in order: welcome window, login, hot keys, time bar and project manager, to-do and
// favourites windows, then hints and questions. Event loops run in between, so a cancel can arrive
// during the welcome window or the login and is tested after both.
void TfrmMainKL::RunStartup()
{
    StartupTimer->stop();
    StartupInProgress = true;
    if (FProjectmanager)
        FProjectmanager->Window()->hide();
    DialogUserParams = UserParamStore;
    // Welcome window (built later): cancelled ends the program.
    if (ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowWelcome"), true).toBool() && !IsU3Mode
        && !IsPortableMode && MainWindowHooks.ShowWelcome
        && !HasSyncActivationFile()) {
        // The flag is tested after the window has returned, because CancelStartup can run inside
        // its event loop.
        if (!MainWindowHooks.ShowWelcome() || StartupCancelled) {
            EndProgram();
            return;
        }
    }
    // The German format settings of the program stay as they are. The
    // login's mark waits for the time bar (ShowTimebarThenProjectmanager).
    if (GlobalProjectList)
        GlobalProjectList->DeferLoginMark = true;
    const bool Ok = Initialisieren() && !StartupCancelled;
    // A start that failed must end the deferral as well; on success ShowTimebarThenProjectmanager
    // does it.
    if (!Ok)
        WriteLoginMark();
    if (Ok) {
        DialogUserParams = UserParamStore;
        // The to-do window and the favourites bar are hidden until they are
        // shown below, so they are made after the time bar; the to-do
        // window's keys come now, before the hot keys are registered.
        InstallTodoHotkeys();
        if (MainWindowHooks.InitializeHotkeys)
            MainWindowHooks.InitializeHotkeys(false);
        ProcessMessages();
        // With AutoAbgleich on, the run is due after seven days: a last run on day 100 is repeated
        // on day 107 but not on 106. A stored date of 0 makes it due even with AutoAbgleich off.
        if (MainWindowHooks.ProjektZeitenAbgleichen
            && ((Configuration->AutoAbgleich && Date() - Configuration->LetzterAbgleich >= 7) || Configuration->LetzterAbgleich == 0))
            MainWindowHooks.ProjektZeitenAbgleichen();
        ShowTimebarThenProjectmanager();
        CreateTodoWindow();
        CreateFavorites();
        if (frmToDoList)
            frmToDoList->Form()->setVisible(Configuration->ToDoWindowVisible && TodoWindowAllowed());
        frmFavorites->setVisible(Configuration->ShowQuickAccess);
        OfferLinksForANetworkStart();
        if (Configuration->ShowTipsAtStartup && MainWindowHooks.ShowTipOfTheDay
            && ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ShowTipOfTheDay"), true).toBool())
            MainWindowHooks.ShowTipOfTheDay();
        CheckReportPath();
        // First project.
        const int Projects = OpenSQLFieldValue(QStringLiteral("select count(*) as anzahl from projects where storniert is null"),
                                               QStringLiteral("anzahl"), 0).toInt();
        // An empty database brings up the project manager even with MinimizeOnStartup. A user
        // without this right falls through to the normal rule below.
        if (Projects == 0 && HasRight(QStringLiteral("{B77A54E9-9DA5-48BD-B264-9E20497FEEBA}"))) {
            if (FProjectmanager) {
                FProjectmanager->miShowProjektManagerClick(true);
                if (frmTimePanel)
                    frmTimePanel->RenderTimepanelData();
                ProcessMessages();
            }
            // At most one of the two questions appears: declining the synchronisation does not
            // lead on to the offer of a new project.
            if (FProjectmanager && IsSyncClientDatabase && FProjectmanager->SyncEnabled() && FProjectmanager->LastSyncDate() == 0) {
                // A notebook that never synchronised gets its projects from the server.
                if (AskYesNoIcon(QStringLiteral("Herzlich Willkommen beim Kelvo.\r\n\r\nSie haben noch keine Projekte verfügbar.\r\rMöchten Sie jetzt eine Datensynchronisation mit der Serverdatenbank durchführen?"),
                                 QStringLiteral("Synchronisation"), QStringLiteral("{A7A9A8E6-6294-4733-B121-C3BEEA1CC5CB}"), 2,
                                 QStringLiteral("icoSync")))
                    FProjectmanager->miDatenbanksynchronisierenClick();
            } else if (AskYesNoIcon(QStringLiteral("Herzlich Willkommen beim Kelvo.\r\n\r\nSie haben noch keine Projekte angelegt.\r\rMöchten Sie jetzt ein neues Projekt erstellen?"),
                                    QStringLiteral("Projekt anlegen"), QStringLiteral("{A7325B71-F6D1-4D17-9BFC-3B1D4991D38B}"), 2,
                                    QStringLiteral("icoProjectNew"))) {
                if (FProjectmanager)
                    FProjectmanager->acProjektNeuExecute();
            }
        } else if (FProjectmanager && !(Configuration->MinimizeOnStartup && !DemoDatabaseRequested)) {
            // MinimizeOnStartup keeps the window away, except when the demo database was
            // requested.
            FProjectmanager->miShowProjektManagerClick(true);
        }
        if (Configuration->ShowClientManagerOnStartup && MainWindowHooks.ShowClientManager
            && HasRight(QStringLiteral("{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}")))
            MainWindowHooks.ShowClientManager(nullptr, QString());
        ProcessMessages();
        if (Configuration->ShowReminderOnStartup && MainWindowHooks.ShowReminder)
            MainWindowHooks.ShowReminder();
        if (FProjectmanager)
            FProjectmanager->DisplayStatus();
    }
    // Stands outside the success branch, so the arguments are evaluated after a failed login too,
    // but not after a cancelled welcome window, which returned earlier.
    if (MainWindowHooks.KommandozeileAuswerten)
        MainWindowHooks.KommandozeileAuswerten(CommandLine.join(u' '));
}

void TfrmMainKL::ShowTimebarThenProjectmanager()
{
    // The bar is the first window of a start, and the project manager the
    // costliest to build: the bar comes first, with the window's rules for
    // its buttons, and the window is built and set up behind it.
    if (frmTimePanel && Configuration->SmallWIndow) {
        // The flag covers just this block. It must be back to its former value before the code
        // below, where the bar may ask for the real project manager.
        const QScopedValueRollback<bool> BarFirst(FTimebarBeforeProjectmanager, true);
        frmTimePanel->show();
        ProcessMessages();
    }
    // Written once the bar is on the screen, so that it does not delay the first window.
    WriteLoginMark();
    if (Projectmanager()) {
        // A tray icon that cannot be shown is no reason to stop: the rights and the initialising
        // below still follow.
        try {
            FProjectmanager->SetTrayIconVisible(Configuration->UseTraybar);
        } catch (...) {
        }
        FProjectmanager->CheckRights();
        FProjectmanager->Initialize();
    }
    ProcessMessages();
    // The tray icon's hint and the commands the bar takes from the window.
    if (frmTimePanel && frmTimePanel->isVisible())
        frmTimePanel->RenderTimepanelData();
}

// Ends the deferral set in RunStartup and writes the mark. The flag is cleared before the call,
// and without a project list there is nothing to write.
void TfrmMainKL::WriteLoginMark()
{
    if (!GlobalProjectList)
        return;
    GlobalProjectList->DeferLoginMark = false;
    GlobalProjectList->WriteLoginMark();
}

// Offers the links when the program was started from a network path. Either stored mark, in the
// registry or in the global parameters, suppresses the question, and so does one existing link in
// any of the three folders; in that last case no mark is written and the next start looks again.
void TfrmMainKL::OfferLinksForANetworkStart()
{
    if (ReadRegistryValue(QStringLiteral("General"), QStringLiteral("DesktoplinkCreated"), false).toBool()
        || ReadGlobalParam(QStringLiteral("General"), QStringLiteral("DesktoplinkCreated"), false).toBool())
        return;
    const QString Program = QCoreApplication::applicationFilePath();
    const QStringList Folders{QStringLiteral("Desktop"), QStringLiteral("Startup"), QStringLiteral("Programs")};
    if (!(NetworkStartHook ? NetworkStartHook(Program) : IsNetworkDrive(Program)))
        return;
    for (const QString& Folder : Folders)
        if (ShellLinkExists(ProgramTitle, Folder, false))
            return;
    if (ShowTaskMessageIcon(QStringLiteral("Der Kelvo wurde von einem Netzwerkpfad gestartet.\r\n\r\nWollen Sie ein Programmverknüpfungssymbol für den Aufruf des Kelvo auf dem Arbeitsplatz und in der Autostartgruppe anlegen?"),
                            QStringLiteral("Programmaufruf im Netzwerk"), QStringLiteral("icoUser"), TCommonButtons(cbYes | cbNo))
        == 6) {
        for (const QString& Folder : {QStringLiteral("Startup"), QStringLiteral("Desktop"), QStringLiteral("Programs")}) {
            // Each folder is tried on its own: a failure is shown and the loop goes on with the
            // next one.
            try {
                CreateShellLink(ProgramTitle, Program, QString(), Folder, false);
            } catch (const Exception& E) {
                ShowError(E.Message(), QStringLiteral("Programmverknüpfung"));
            }
        }
    }
    // Written whatever the answer was, so a refusal is not followed by the same question at the
    // next start.
    WriteRegistryValue(QStringLiteral("General"), QStringLiteral("DesktoplinkCreated"), true);
}

// Reports a missing report folder once. ReportPathNotFound remembers the report, and finding the
// folder again clears it, so a later loss is reported anew. An empty path gives no message.
void TfrmMainKL::CheckReportPath()
{
    if (DirectoryExists(SysConfiguration.ReportPath)) {
        SysConfiguration.ReportPathNotFound = false;
        return;
    }
    if (SysConfiguration.ReportPath.isEmpty() || SysConfiguration.ReportPathNotFound)
        return;
    // Set before the message is put together, so GetReportPath, whose result appears in the text,
    // is called with the flag already in force.
    SysConfiguration.ReportPathNotFound = true;
    ShowInfoIcon(Format(QStringLiteral("Reportpfad\r\r\"%s\"\r\rnicht gefunden.\r\rVerwende Standardpfad.\r\r\"%s\"\r\rBitte prüfen Sie den Reportpfad in den Konfigurationseinstellungen oder benachrichtigen Sie Ihren Administrator."),
                        SysConfiguration.ReportPath, GetReportPath()),
                 QStringLiteral("Reportpfad nicht gefunden"), QStringLiteral("{DF06A133-E22A-47FD-A3E8-6F4337A1AC1A}"),
                 QStringLiteral("icoWarning"));
}

// The flag comes first, because ending the loops lets RunStartup continue, and it must then find
// the start cancelled.
void TfrmMainKL::CancelStartup()
{
    StartupCancelled = true;
    // A schema update polls its progress between two levels.
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* Progress = dynamic_cast<TFrmDZProgress*>(W); Progress && Progress->isVisible())
            Progress->btnCancelClick();
    // Every event loop ends (an open question answers as cancelled, and later
    // ones return at once); the start-up then finds nothing to go on with.
    EndProgram();
}

// Asks the application to end through the hook; without the hook nothing happens. The result is
// false in every case.
bool TfrmMainKL::EndProgram()
{
    if (TerminateApplicationHook)
        TerminateApplicationHook();
    return false;
}

// Leaves the decision to FormClose. An ignored event makes close return false, which the project
// manager receives through OnCloseProgram.
void TfrmMainKL::closeEvent(QCloseEvent* Event)
{
    if (FormClose()) {
        Event->accept();
        EndProgram();
    } else {
        Event->ignore();
    }
}

// Asks if necessary, then takes the program down while the user is still logged in and logs out at
// the end. It returns false only when the user declines, and up to that point just the bar's timer
// has been stopped. After a completed close a further call returns true at once.
bool TfrmMainKL::FormClose(bool Ask)
{
    if (Closed)
        return true;
    if (frmTimePanel)
        frmTimePanel->TimerTime->stop();
    ProcessMessages();
    TProjectList* PL = GlobalProjectList;
    // No question for a close from outside, without a project stamp to finish, in the two portable
    // modes, or when the first argument is exactly "dev" in any case; unlike in HasSwitch, "-dev"
    // does not count here.
    if (Ask && !Messaging->ProgramClosing && !Messaging->ForcedClose && PL && PL->FinishProject && !IsU3Mode && !IsPortableMode
        && !(CommandLine.size() > 1 && CommandLine[1].compare(QStringLiteral("dev"), Qt::CaseInsensitive) == 0)) {
        const int Answer = ShowTaskMessage(QStringLiteral("Wollen Sie den Kelvo wirklich beenden?"), QStringLiteral("Programm beenden"),
                                           tiQuestion, TCommonButtons(cbYes | cbNo | cbCancel),
                                           QStringLiteral("{433AA58D-5AEF-47AA-8AC3-8D3F907A1E5D}"), 1);
        if (Answer != 6) {
            // The program keeps running: so does the time bar.
            if (frmTimePanel)
                frmTimePanel->TimerTime->start();
            return false;
        }
    }
    // Comes after the question, so that a declined close leaves these timers running.
    if (MainWindowHooks.StopTimers)
        MainWindowHooks.StopTimers();
    HideTimePanel(true, true);
    if (frmToDoList) {
        // Hidden with its settings written while the user is still logged
        // in; its visibility stays for the next start.
        FReleasingTodoWindow = true;
        frmToDoList->Form()->hide();
        delete frmToDoList;
        frmToDoList = nullptr;
        FReleasingTodoWindow = false;
        for (const char* Key : {"hk_todo_dropdown", "hk_todo_project", "hk_todo"})
            HotkeyActions.Named.erase(QLatin1String(Key));
    }
    // The end of day needs a logged-in user and a project manager that was already built; it is
    // not built for this purpose.
    if (!Messaging->ProgramClosing && !Messaging->ForcedClose && FProjectmanager && PL && !PL->User_Nr().isEmpty()) {
        FProjectmanager->acAktionGehtExecute();
        ProcessMessages();
    }
    if (PL) {
        // A close request from outside (or a closing by the program itself)
        // leaves the open stamp for the next start; otherwise the stamp ends
        // now also where the end of day did nothing (the built-in administrator).
        if (Messaging->ProgramClosing || Messaging->ForcedClose)
            PL->FinishProject = false;
        else if (PL->FinishProject && PL->ActiveProject())
            PL->FinishActiveProject(Now());
        // After the end of the session the user is logged out already and
        // the connection is closed.
        if (!PL->User_Nr().isEmpty())
            PL->SetUsername(QString());
        // Cleared on every path before the list is deleted, as in FormDestroy.
        PL->FinishProject = false;
        ReleaseProjectList();
    }
    Closed = true;
    return true;
}

void TfrmMainKL::ReleaseProjectList()
{
    // The project manager's tree points into the list: a shown window would
    // lay it out once more while it is closed or destroyed.
    if (FProjectmanager)
        if (QWidget* W = FProjectmanager->Window())
            W->hide();
    // The global is emptied right after the delete, because the code here takes a null list to
    // mean that none exists.
    delete GlobalProjectList;
    GlobalProjectList = nullptr;
}

// Works after FormClose as well as without it: deleting a null pointer and erasing a missing key
// do nothing. The project list goes before the project manager, and the data module last.
void TfrmMainKL::FormDestroy()
{
    if (MainWindowHooks.InitializeHotkeys)
        MainWindowHooks.InitializeHotkeys(true);
    delete frmToDoList;
    frmToDoList = nullptr;
    for (const char* Key : {"hk_todo_dropdown", "hk_todo_project", "hk_todo"})
        HotkeyActions.Named.erase(QLatin1String(Key));
    if (GlobalProjectList) {
        // A main window that was never closed (tests, a failed start).
        GlobalProjectList->FinishProject = false;
        ReleaseProjectList();
    }
    // The interface pointer is cast to the widget behind it, and the delete runs through QWidget's
    // virtual destructor. A null pointer gives null.
    delete dynamic_cast<QWidget*>(FProjectmanager);
    FProjectmanager = nullptr;
    // The global connection is dropped only if it points into this data module, and before the
    // reset, which would otherwise leave it dangling. A connection set by someone else stays.
    if (MainConnection == (FDm ? &FDm->ADOConnection : nullptr))
        MainConnection = nullptr;
    FDm.reset();
}

} // namespace kl
