#pragma once
// What the hidden main window, the time bar, the hot keys and the start-up
// use of the project manager window: its commands, its menus, its tray icon
// and a few switches. The window itself is built above (projects/); it
// registers CreateProjectManagerHook, and while nobody does the program has
// no project manager.
#include <QAction>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QWidget;

namespace kl {

// The key of the project a menu item starts (the project manager's
// ProjektClick reads it).
inline constexpr const char* ProjectItemProperty = "klProjectItem";

class TProjectManagerIntf {
public:
    virtual ~TProjectManagerIntf() = default;

    // The window (owned by the hidden main window).
    virtual QWidget* Window() = 0;

    // acAktionPause / acAktionPauseIdle: pause or resume.
    virtual void acAktionPauseExecute(bool Idle) = 0;
    // acProjektDeaktivieren: stop the recording.
    virtual void acProjektDeaktivierenExecute() = 0;
    // acAktionGeht: end of the working day.
    virtual void acAktionGehtExecute() = 0;
    // acBeenden (AndContinue false) and acBeendenUndWeiter (true).
    virtual void acBeendenExecute(bool AndContinue) = 0;
    // acBackToLastProject.
    virtual void acBackToLastProjectExecute() = 0;
    // acLogout (FromMenu: the end of the working day runs first).
    virtual void acLogoutExecute(bool FromMenu) = 0;
    // acProjektNeu; true when a project was created.
    virtual bool acProjektNeuExecute() = 0;

    // The third panel of the status bar: the messaging poll's count of new
    // tasks ("Neue Aufgaben: %d"), empty when there are none.
    virtual void ShowTaskStatusText(const QString& Text) = 0;

    virtual void CheckRights() = 0;
    virtual void Initialize() = 0;
    virtual void DisplayStatus() = 0;
    virtual void DisplayProjects() = 0;

    // miShowProjektManager: with WithSender false it toggles the window,
    // else it shows it.
    virtual void miShowProjektManagerClick(bool WithSender) = 0;
    // The tray icon.
    virtual void SetTrayIconVisible(bool Visible) = 0;
    // miDemodatenbankaktivieren.
    virtual bool DemoDatabaseChecked() const = 0;
    virtual void SetDemoDatabaseChecked(bool Checked) = 0;
    // miDatenbanksynchronisieren.
    virtual bool SyncEnabled() const = 0;
    virtual void miDatenbanksynchronisierenClick() = 0;
    // The last synchronisation of the logged-in user's account (UTC, as
    // read by Initialize); 0 when it never ran.
    virtual double LastSyncDate() const = 0;

    // Builds the project items into Menu (the tray menu: into its submenu
    // of projects; the time bar's start menu: at its end). False when it
    // did not open (a modal window, nobody logged in).
    virtual bool pmTraybarPopup(QMenu* Menu) = 0;
    // A project item (ProjectItemProperty) clicked: a checked item stops the
    // recording, else its project is started (a main project without time
    // account opens the sub-project menu).
    virtual void ProjektClick(QAction* Item) = 0;
    // The menus of recent projects, of projects with quick access and the
    // action menu; each builds itself when it opens.
    virtual QMenu* RecentProjectsMenu() = 0;
    virtual QMenu* HotkeyProjectsMenu() = 0;
    virtual QMenu* QuickActionMenu() = 0;
    // The tray icon's menu taken away while a modal window runs (Blocked)
    // and given back afterwards.
    virtual void SetTrayMenuBlocked(bool Blocked) = 0;

    // The window's action of that object name (acEditCurrentTimestamp,
    // acAktionStatistik ...); nullptr when this project manager has none.
    virtual QAction* ActionByName(const QString& Name)
    {
        QWidget* W = Window();
        return W ? W->findChild<QAction*>(Name) : nullptr;
    }

    // The project list report printed into a file without showing it:
    // Project_nr empty with Client_nr for the client's projects, MainOnly
    // for main projects only, Subproject_nr for the main project with that
    // one sub-project. Returns the file written, empty when none. Empty
    // while this project manager cannot print.
    struct TPrintProjectsRequest {
        QString Project_nr;
        QString Client_nr;
        QString Subproject_nr;
        bool MainOnly = false;
        QString FileName;
        // Off for the notification mails of a state or progress change:
        // the stored report options are taken without asking.
        bool AskOptions = true;
    };
    std::function<QString(const TPrintProjectsRequest& Request)> PrintProjects;

    // Set by the hidden main window: closes the program (the main window's
    // close handler decides what happens); false when it keeps running.
    std::function<bool()> OnCloseProgram;
    // Set by the hidden main window: the flags the end-of-day command reads.
    std::function<bool()> IsProgramClosing;
};

// Triggers the project manager's action of that name when it has one and it
// is enabled; false otherwise.
inline bool TriggerAction(TProjectManagerIntf* PM, const QString& Name)
{
    QAction* A = PM ? PM->ActionByName(Name) : nullptr;
    if (!A || !A->isEnabled())
        return false;
    A->trigger();
    return true;
}

// Makes the project manager window; set by the library that holds it, empty
// while the program has none.
extern std::function<TProjectManagerIntf*(QWidget* Owner)> CreateProjectManagerHook;

// What the project manager window makes of one of its commands by its rules
// (the rights check for Visible, the command gate for Enabled); all false
// for a command it leaves to the window. The time bar asks it while the
// start has shown the bar and not yet built the window. Set beside
// CreateProjectManagerHook.
struct TProjectManagerCommandState {
    bool Visible = false;
    bool Enabled = false;
};
extern std::function<TProjectManagerCommandState(const QString& ActionName)> ProjectManagerCommandStateHook;

} // namespace kl
