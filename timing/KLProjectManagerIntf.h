#pragma once
// What the hidden main window and the start-up use of the project manager
// window: its commands, its tray icon and a few switches. The project manager
// itself is built above; until it registers CreateProjectManagerHook the
// program uses the small window of FormProjectmanager.
#include <QAction>
#include <QString>
#include <QWidget>

#include <functional>

class QWidget;

namespace kl {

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

// Makes the project manager window; the program start sets it (default: the
// small window of FormProjectmanager).
extern std::function<TProjectManagerIntf*(QWidget* Owner)> CreateProjectManagerHook;

} // namespace kl
