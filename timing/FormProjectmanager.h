#pragma once
// The small project manager of the program until the full one takes its
// place: the tray icon with its menus (tray menu, recent projects, projects
// with quick access, action menu), the recording commands (pause, idle pause,
// stop, end of day, quit, quit and continue, back, log out) and the new
// project. Its window lists the user's projects.
#include "timing/KLProjectManagerIntf.h"

#include <QDialog>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QPushButton;
class QSystemTrayIcon;

namespace kl {

class TProject;

// The key of the project a menu item starts (the project manager's
// ProjektClick reads it).
inline constexpr const char* ProjectItemProperty = "klProjectItem";

// The new project: name and number.
class TfrmNewProjectSmall : public QDialog {
public:
    explicit TfrmNewProjectSmall(QWidget* Owner = nullptr);
    QLineEdit* edProjectname;
    QLineEdit* edProjectnumber;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    void btnOkClick();
};

class TfrmProjectmanager : public QWidget, public TProjectManagerIntf {
public:
    explicit TfrmProjectmanager(QWidget* Owner = nullptr);
    ~TfrmProjectmanager() override;

    QWidget* Window() override { return this; }
    void acAktionPauseExecute(bool Idle) override;
    void acProjektDeaktivierenExecute() override;
    void acAktionGehtExecute() override;
    void acBeendenExecute(bool AndContinue) override;
    void acBackToLastProjectExecute() override;
    void acLogoutExecute(bool FromMenu) override;
    bool acProjektNeuExecute() override;
    void CheckRights() override;
    void Initialize() override;
    void DisplayStatus() override;
    void DisplayProjects() override;
    void miShowProjektManagerClick(bool WithSender) override;
    void SetTrayIconVisible(bool Visible) override;
    bool DemoDatabaseChecked() const override;
    void SetDemoDatabaseChecked(bool Checked) override;
    bool SyncEnabled() const override;
    void miDatenbanksynchronisierenClick() override;

    // Builds the project items into Menu (the tray menu: into miProjects).
    // False when it did not open (a modal window, nobody logged in).
    bool pmTraybarPopup(QMenu* Menu);
    void pmProjektFavoritenPopup();
    void pmHotkeyProjektePopup();
    void pmQuickmenuPopup();
    // A checked item stops; else its project is started.
    void ProjektClick(QAction* Item);

    // Actions.
    QAction* acAktionPause;
    QAction* acAktionPauseIdle;
    QAction* acProjektDeaktivieren;
    QAction* acAktionGeht;
    QAction* acBeenden;
    QAction* acBeendenUndWeiter;
    QAction* acBackToLastProject;
    QAction* acLogout;
    QAction* acProjektNeu;
    // "A&ufgaben an/aus": the to-do window shown or hidden with the check.
    QAction* acAktionToDo;
    void acAktionToDoExecute();
    // "&Info ..." of the help menu: the about box.
    QAction* acHelpInfo;
    // Quick search: a project number starts that project, any other text
    // filters the window's list and focuses the first match.
    QAction* acQuickfilter;
    void acQuickfilterExecute();
    // "Favoriten": the favourites bar shown or hidden with the check.
    QAction* acShowQuickAccess;
    // "&Zeitleiste an/aus": the time bar shown or hidden with the check
    // (SmallWIndow keeps it).
    QAction* acAktionZeitanzeige;
    void acAktionZeitanzeigeExecute(bool Visible);
    // The name search over the list (project name or number).
    QLineEdit* edProjectSearch;
    QMenuBar* MainMenu;
    QMenu* miAnsicht;
    QMenu* miHilfe;
    // Menus and their fixed items.
    QMenu* pmTraybar;
    QMenu* pmProjektFavoriten;
    QMenu* pmHotkeyProjekte;
    QMenu* pmQuickmenu;
    QAction* miShowProjektManager;
    QAction* miNeuesProjektTray;
    QAction* miAktionGeht;
    QAction* miDeaktivieren2;
    QAction* miPause;
    QAction* miZurueck;
    QMenu* miProjektLastUsed;
    QMenu* miProjektHotkeys;
    QAction* miShowQuickAccess2;
    QAction* miZeitanzeige;
    QMenu* miProjektfavoriten;
    QAction* N10;
    QMenu* miProjects;
    QAction* miBeendenundweiterzhlen;
    QAction* miBeenden;
    QAction* miPasswortaendern;
    QAction* miDemodatenbankaktivieren;
    QAction* miDatenbanksynchronisieren;
    QSystemTrayIcon* TrayIcon;
    QLabel* lbStatus;
    QListWidget* vtvProjects;

    bool ReallyClose = false;
    bool LogoutRunning = false;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void RemoveProjectItems(QMenu* Menu);
    void BuildRecent(QMenu* Target, bool WithHeader);
    void BuildHotkeys(QMenu* Target, bool WithHeader);
    QAction* NewProjectItem(TProject* P, const QString& Caption, QObject* Owner);
    void RefreshProjects();
    // Hides the list's projects whose name and number lack the search text;
    // the first one shown is returned (nullptr when none).
    QListWidgetItem* FilterProjects();
};

} // namespace kl
