/*
 * Builds the project manager window, its new-project dialog, and the tray icon with its menus, and
 * carries out the commands they offer. A command changes the shared GlobalProjectList (its mode,
 * its active project) and then calls DisplayStatus, which reads the list back and sets check
 * marks, enabled states and the status line, so no menu item keeps a state of its own. The project
 * menus are rebuilt right before they open; their items carry only a project number and lead back
 * to ProjektClick. Ending the program goes through ReallyClose and the callback OnCloseProgram,
 * which may refuse. GlobalProjectList can be null, so the commands test it before use.
 */
#include "timing/FormProjectmanager.h"

#include "timing/FormFavorites.h"
#include "timing/FormInfo.h"
#include "timing/FormKLBaseToolwindow.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLHotkeys.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace kl {

// Whoever needs the window calls this hook and gets the interface, without depending on the class.
// The window is a Qt child of Owner and is deleted with it; with a null Owner the caller has to
// delete it.
std::function<TProjectManagerIntf*(QWidget* Owner)> CreateProjectManagerHook = [](QWidget* Owner) -> TProjectManagerIntf* {
    return new TfrmProjectmanager(Owner);
};

namespace {

// Passed to HasRight as one string with semicolons between the three entries. CheckRights, the
// tray popup and acProjektNeuExecute share it, so the visible item and the command behind it
// follow the same rights.
const char* const RightsNewProject =
    "{49D76834-FEAC-4C90-96CB-2367EE07DAEA};{B77A54E9-9DA5-48BD-B264-9E20497FEEBA};{1C2713CF-49D7-47DD-9640-107BC475D322}";

QAction* MakeAction(QObject* Owner, const char* Name, const QString& Caption)
{
    auto* A = new QAction(Caption, Owner);
    A->setObjectName(QString::fromLatin1(Name));
    return A;
}

QMenu* MakeMenu(QWidget* Owner, const char* Name, const QString& Title = {})
{
    auto* M = new QMenu(Title, Owner);
    M->setObjectName(QString::fromLatin1(Name));
    return M;
}

// Tests whether the property exists, not what it holds: an item made for a null project carries an
// empty string, which is still a valid QVariant, and so it counts as a project item and is removed
// on the next rebuild.
bool IsProjectItem(const QAction* A) { return A->property(ProjectItemProperty).isValid(); }

} // namespace

// ----------------------------------------------------------------- new project

TfrmNewProjectSmall::TfrmNewProjectSmall(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("frmNewProjectSmall"));
    setWindowTitle(QStringLiteral("Neues Projekt"));
    auto* Form = new QFormLayout;
    edProjectname = new QLineEdit(this);
    edProjectname->setObjectName(QStringLiteral("edProjectname"));
    // The limit applies to the raw input. Blanks at either end count towards the 80 characters and
    // are trimmed only when the project is inserted.
    edProjectname->setMaxLength(80);
    edProjectnumber = new QLineEdit(this);
    edProjectnumber->setObjectName(QStringLiteral("edProjectnumber"));
    edProjectnumber->setMaxLength(30);
    Form->addRow(QStringLiteral("Projekt&name"), edProjectname);
    Form->addRow(QStringLiteral("Projekt&nummer"), edProjectnumber);
    btnOk = new QPushButton(QStringLiteral("&Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Abbruch"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    Buttons->addWidget(btnOk);
    Buttons->addWidget(btnCancel);
    auto* Main = new QVBoxLayout(this);
    Main->addLayout(Form);
    Main->addLayout(Buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmNewProjectSmall::btnOkClick()
{
    // Only the name is mandatory, and a name of blanks counts as empty; the number may stay blank.
    // On a missing name the dialog stays open with the focus in the field. After accept() the
    // fields keep their text, which acProjektNeuExecute reads from the dialog object.
    if (edProjectname->text().trimmed().isEmpty()) {
        ShowInfoOwner(this, QStringLiteral("Bitte geben Sie einen Projektnamen ein."), QStringLiteral("Pflichteingabe"),
                      QString(), QStringLiteral("icoInformation"));
        edProjectname->setFocus();
        return;
    }
    accept();
}

// ----------------------------------------------------------------- the window

TfrmProjectmanager::TfrmProjectmanager(QWidget* Owner) : QWidget(Owner, Qt::Window)
{
    setObjectName(QStringLiteral("frmProjectmanager"));
    setWindowTitle(QStringLiteral("Projektmanager"));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    vtvProjects = new QListWidget(this);
    vtvProjects->setObjectName(QStringLiteral("vtvProjects"));
    edProjectSearch = new QLineEdit(this);
    edProjectSearch->setObjectName(QStringLiteral("edProjectSearch"));
    edProjectSearch->setPlaceholderText(QStringLiteral("Projektname/Nr."));
    edProjectSearch->setClearButtonEnabled(true);
    // textChanged also fires when the program sets the text, so the setText in
    // acQuickfilterExecute filters the list as typing does.
    connect(edProjectSearch, &QLineEdit::textChanged, this, [this] { FilterProjects(); });
    auto* Main = new QVBoxLayout(this);
    Main->addWidget(edProjectSearch);
    Main->addWidget(vtvProjects, 1);
    Main->addWidget(lbStatus);
    resize(360, 420);

    acAktionPause = MakeAction(this, "acAktionPause", QStringLiteral("&Pause"));
    acAktionPause->setCheckable(true);
    acAktionPauseIdle = MakeAction(this, "acAktionPauseIdle", QStringLiteral("&Pause"));
    acProjektDeaktivieren = MakeAction(this, "acProjektDeaktivieren", QStringLiteral("Sto&pp"));
    acAktionGeht = MakeAction(this, "acAktionGeht", QStringLiteral("Arbeitstag beenden"));
    acBeenden = MakeAction(this, "acBeenden", QStringLiteral("&Beenden"));
    acBeendenUndWeiter = MakeAction(this, "acBeendenUndWeiter", QStringLiteral("Beenden und weiterzählen"));
    acBackToLastProject = MakeAction(this, "acBackToLastProject", QStringLiteral("Zurück"));
    acLogout = MakeAction(this, "acLogout", QStringLiteral("Abmelden"));
    acProjektNeu = MakeAction(this, "acProjektNeu", QStringLiteral("Neues &Projekt"));
    // The commands hang on triggered, not on toggled. Qt emits triggered for a click or trigger(),
    // but not for setChecked(), so DisplayStatus can set the check marks without starting the
    // commands again.
    connect(acAktionPause, &QAction::triggered, this, [this] { acAktionPauseExecute(false); });
    connect(acAktionPauseIdle, &QAction::triggered, this, [this] { acAktionPauseExecute(true); });
    connect(acProjektDeaktivieren, &QAction::triggered, this, [this] { acProjektDeaktivierenExecute(); });
    connect(acAktionGeht, &QAction::triggered, this, [this] { acAktionGehtExecute(); });
    connect(acBeenden, &QAction::triggered, this, [this] { acBeendenExecute(false); });
    connect(acBeendenUndWeiter, &QAction::triggered, this, [this] { acBeendenExecute(true); });
    connect(acBackToLastProject, &QAction::triggered, this, [this] { acBackToLastProjectExecute(); });
    connect(acLogout, &QAction::triggered, this, [this] { acLogoutExecute(true); });
    connect(acProjektNeu, &QAction::triggered, this, [this] { acProjektNeuExecute(); });
    acAktionToDo = MakeAction(this, "acAktionToDo", QStringLiteral("A&ufgaben an/aus"));
    acAktionToDo->setCheckable(true);
    connect(acAktionToDo, &QAction::triggered, this, [this] { acAktionToDoExecute(); });
    acHelpInfo = MakeAction(this, "acHelpInfo", QStringLiteral("&Info ..."));
    acHelpInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    connect(acHelpInfo, &QAction::triggered, this, [this] {
        ShowInfo();
        DisplayStatus();
    });
    acQuickfilter = MakeAction(this, "acQuickfilter", QStringLiteral("Projekt &suchen\t(Win+Leer)"));
    connect(acQuickfilter, &QAction::triggered, this, [this] { acQuickfilterExecute(); });
    acShowQuickAccess = MakeAction(this, "acShowQuickAccess", QStringLiteral("Favoriten"));
    acShowQuickAccess->setCheckable(true);
    connect(acShowQuickAccess, &QAction::triggered, this, [this](bool Checked) {
        SetFavoritesVisible(Checked);
        DisplayStatus();
    });
    acAktionZeitanzeige = MakeAction(this, "acAktionZeitanzeige", QStringLiteral("&Zeitleiste an/aus\t(Win+F8)"));
    acAktionZeitanzeige->setCheckable(true);
    connect(acAktionZeitanzeige, &QAction::triggered, this, [this](bool Checked) { acAktionZeitanzeigeExecute(Checked); });
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    miAnsicht = MainMenu->addMenu(QStringLiteral("&Ansicht"));
    miAnsicht->setObjectName(QStringLiteral("miAnsicht"));
    miAnsicht->addAction(acAktionToDo);
    miAnsicht->addAction(acShowQuickAccess);
    miAnsicht->addAction(acAktionZeitanzeige);
    miHilfe = MainMenu->addMenu(QStringLiteral("&Hilfe"));
    miHilfe->setObjectName(QStringLiteral("miHilfe"));
    miHilfe->addAction(acHelpInfo);
    Main->setMenuBar(MainMenu);

    // The tray menu.
    pmTraybar = MakeMenu(this, "pmTraybar");
    miShowProjektManager = MakeAction(pmTraybar, "miShowProjektManager", QStringLiteral("Projekt&manager\t(Win+F7)"));
    miShowProjektManager->setCheckable(true);
    connect(miShowProjektManager, &QAction::triggered, this, [this] { miShowProjektManagerClick(false); });
    pmTraybar->addAction(miShowProjektManager);
    pmTraybar->setDefaultAction(miShowProjektManager);
    miShowQuickAccess2 = MakeAction(pmTraybar, "miShowQuickAccess2", acShowQuickAccess->text());
    miShowQuickAccess2->setCheckable(true);
    // The tray item forwards to the action instead of repeating its code. trigger() flips the
    // action's own check mark and passes that on, not the tray item's, so the two must agree
    // beforehand; DisplayStatus copies one to the other. A disabled action ignores trigger(), and
    // the tray item then does nothing.
    connect(miShowQuickAccess2, &QAction::triggered, acShowQuickAccess, &QAction::trigger);
    pmTraybar->addAction(miShowQuickAccess2);
    miZeitanzeige = MakeAction(pmTraybar, "miZeitanzeige", acAktionZeitanzeige->text());
    miZeitanzeige->setCheckable(true);
    connect(miZeitanzeige, &QAction::triggered, acAktionZeitanzeige, &QAction::trigger);
    pmTraybar->addAction(miZeitanzeige);
    pmTraybar->addSeparator();
    miNeuesProjektTray = MakeAction(pmTraybar, "miNeuesProjektTray", QStringLiteral("Neues &Projekt"));
    connect(miNeuesProjektTray, &QAction::triggered, this, [this] { acProjektNeuExecute(); });
    pmTraybar->addAction(miNeuesProjektTray);
    pmTraybar->addSeparator();
    miAktionGeht = MakeAction(pmTraybar, "miAktionGeht", QStringLiteral("Arbeitstag beenden\t(Win+F5)"));
    connect(miAktionGeht, &QAction::triggered, acAktionGeht, &QAction::trigger);
    miDeaktivieren2 = MakeAction(pmTraybar, "miDeaktivieren2", acProjektDeaktivieren->text());
    connect(miDeaktivieren2, &QAction::triggered, acProjektDeaktivieren, &QAction::trigger);
    miPause = MakeAction(pmTraybar, "miPause", QStringLiteral("Pause\t(Win+Ende)"));
    miPause->setCheckable(true);
    connect(miPause, &QAction::triggered, this, [this] { acAktionPauseExecute(false); });
    miZurueck = MakeAction(pmTraybar, "miZurueck", QStringLiteral("Zurück\t(Win+Backspace)"));
    connect(miZurueck, &QAction::triggered, acBackToLastProject, &QAction::trigger);
    pmTraybar->addAction(miAktionGeht);
    pmTraybar->addAction(miDeaktivieren2);
    pmTraybar->addAction(miPause);
    pmTraybar->addAction(miZurueck);
    pmTraybar->addSeparator();
    miProjektLastUsed = MakeMenu(this, "miProjektLastUsed", QStringLiteral("&Zuletzt verwendete Projekte"));
    miProjektHotkeys = MakeMenu(this, "miProjektHotkeys", QStringLiteral("Projekte mit Schnellzugriff"));
    pmTraybar->addMenu(miProjektLastUsed);
    pmTraybar->addMenu(miProjektHotkeys);
    miProjektfavoriten = MakeMenu(this, "miProjektfavoriten", QStringLiteral("Favoriten"));
    pmTraybar->addMenu(miProjektfavoriten);
    N10 = pmTraybar->addSeparator();
    N10->setObjectName(QStringLiteral("N10"));
    // The separator stays hidden until pmTraybarPopup has found at least one project to list.
    N10->setVisible(false);
    miProjects = MakeMenu(this, "miProjects", QStringLiteral("Projekte"));
    pmTraybar->addMenu(miProjects);
    pmTraybar->addSeparator();
    miPasswortaendern = MakeAction(pmTraybar, "miPasswortaendern", QStringLiteral("Passwort ändern"));
    connect(miPasswortaendern, &QAction::triggered, this, [] { ShowChangePassword(nullptr, CurrentUserNr); });
    pmTraybar->addAction(miPasswortaendern);
    pmTraybar->addAction(acLogout);
    pmTraybar->addSeparator();
    miBeendenundweiterzhlen = MakeAction(pmTraybar, "miBeendenundweiterzhlen", acBeendenUndWeiter->text());
    connect(miBeendenundweiterzhlen, &QAction::triggered, acBeendenUndWeiter, &QAction::trigger);
    miBeenden = MakeAction(pmTraybar, "miBeenden", acBeenden->text());
    connect(miBeenden, &QAction::triggered, acBeenden, &QAction::trigger);
    pmTraybar->addAction(miBeendenundweiterzhlen);
    pmTraybar->addAction(miBeenden);
    // Members the full project manager fills; here they do nothing.
    miDemodatenbankaktivieren = MakeAction(this, "miDemodatenbankaktivieren", QStringLiteral("Demo-Datenbank aktivieren"));
    miDemodatenbankaktivieren->setCheckable(true);
    miDemodatenbankaktivieren->setEnabled(false);
    miDemodatenbankaktivieren->setVisible(false);
    miDatenbanksynchronisieren = MakeAction(this, "miDatenbanksynchronisieren", QStringLiteral("Datenbank synchronisieren"));
    miDatenbanksynchronisieren->setEnabled(false);
    miDatenbanksynchronisieren->setVisible(false);
    // aboutToShow comes before the menu is laid out, so items added or removed in the handler
    // already appear in this opening. The same holds for the three popup menus below.
    connect(pmTraybar, &QMenu::aboutToShow, this, [this] { pmTraybarPopup(pmTraybar); });

    pmProjektFavoriten = MakeMenu(this, "pmProjektFavoriten");
    connect(pmProjektFavoriten, &QMenu::aboutToShow, this, [this] { pmProjektFavoritenPopup(); });
    pmHotkeyProjekte = MakeMenu(this, "pmHotkeyProjekte");
    connect(pmHotkeyProjekte, &QMenu::aboutToShow, this, [this] { pmHotkeyProjektePopup(); });
    pmQuickmenu = MakeMenu(this, "pmQuickmenu");
    for (QAction* A : {acAktionPause, acProjektDeaktivieren, acBackToLastProject, acAktionGeht, acProjektNeu, acQuickfilter})
        pmQuickmenu->addAction(A);
    connect(pmQuickmenu, &QMenu::aboutToShow, this, [this] { pmQuickmenuPopup(); });

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setIcon(QIcon(QStringLiteral(":/icons/icoKeys.png")));
    TrayIcon->setToolTip(ProgramTitle.isEmpty() ? QStringLiteral("Kelvo") : ProgramTitle);
    TrayIcon->setContextMenu(pmTraybar);
    // A double click passes true, which shows the window even when it is already visible. The menu
    // item passes false and toggles.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
        if (R == QSystemTrayIcon::DoubleClick)
            miShowProjektManagerClick(true);
    });
    // The row holds the project's number, not a pointer, and the project is looked up at the time
    // of the click; a number the list no longer knows does nothing. Unlike ProjektClick, this
    // neither stops a running project nor opens the sub-projects of a main project.
    connect(vtvProjects, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* I) {
        if (GlobalProjectList)
            if (TProject* P = GlobalProjectList->FindByNr(I->data(Qt::UserRole).toString())) {
                GlobalProjectList->SetActiveProject(P);
                DisplayStatus();
                RefreshTodoWindow();
            }
    });
}

TfrmProjectmanager::~TfrmProjectmanager() = default;

void TfrmProjectmanager::closeEvent(QCloseEvent* Event)
{
    // Only a close with ReallyClose set, and with a callback present, is about ending the program.
    // When the callback refuses, the flag has to be cleared, or the next click on the close box
    // would ask to end the program instead of hiding the window.
    if (ReallyClose && OnCloseProgram) {
        Event->accept();
        if (!OnCloseProgram())
            ReallyClose = false;
        return;
    }
    // The close box only hides the window.
    Event->ignore();
    hide();
    DisplayStatus();
    RefreshTodoWindow();
}

// ----------------------------------------------------------------- commands

void TfrmProjectmanager::acAktionPauseExecute(bool Idle)
{
    // With no active project the mode stays as it is, but DisplayStatus still runs at the end: Qt
    // has already flipped the check mark on the click, and this sets it back to the true state.
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // The command is a toggle. From either pause mode it returns to pmProject whatever Idle says,
    // so a caller that only wants to start a pause has to look at the mode first. Idle matters
    // only on the way into the pause, where it chooses pmPauseIdle and the desktop alert.
    if (PL->ProjectMode() == TProjectMode::pmPause || PL->ProjectMode() == TProjectMode::pmPauseIdle) {
        PL->SetProjectMode(TProjectMode::pmProject);
    } else if (PL->ActiveProject()) {
        if (Idle) {
            ShowDesktopAlert(Format(QStringLiteral("Automatische Pause \"%s\""), PL->ActiveProject()->Projectname()),
                             true, 95);
            PL->SetProjectMode(TProjectMode::pmPauseIdle);
        } else {
            PL->SetProjectMode(TProjectMode::pmPause);
        }
    }
    DisplayStatus();
}

void TfrmProjectmanager::acProjektDeaktivierenExecute()
{
    if (TProjectList* PL = GlobalProjectList) {
        // The project on hold and the mode are reset along with the active project. If the one on
        // hold remained, DisplayStatus would go on showing "Pause: " with its name, and a leftover
        // pause mode would keep the pause actions checked.
        PL->SetActiveProject(nullptr);
        PL->SetActiveProjectOnHold(nullptr);
        PL->SetProjectMode(TProjectMode::pmProject);
    }
    DisplayStatus();
}

void TfrmProjectmanager::acAktionGehtExecute()
{
    TProjectList* PL = GlobalProjectList;
    // Ending the working day needs a logged-in user other than KLADMIN, and it does nothing once
    // the program is closing. acLogoutExecute therefore has to call it before it clears the user
    // name.
    if (!PL || PL->User_Nr().isEmpty() || PL->Username().compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) == 0
        || (IsProgramClosing && IsProgramClosing()))
        return;
    // The explanation appears only when the user ends the day by itself. During a real close or a
    // logout the command is just one step of a larger one, and a message would interrupt it.
    if (!ReallyClose && !LogoutRunning)
        ShowInfoMessage(QStringLiteral("Diese Funktion können Sie verwenden wenn Sie Ihren Rechner über Nacht nicht herunterfahren bzw. den Kelvo nicht beenden wollen. Auf Knopfdruck werden hierbei alle Aktionen durchgeführt, die sonst auch bei Beenden des Kelvos stattfinden würden. z.B. Datensicherung, Fortschrittsabfrage, usw.\r\n"),
                        QStringLiteral("Programmhinweis"), QStringLiteral("{1EE6DC58-03D1-4800-A5C3-42915433AF2C}"));
    // FinishProject is false after "Beenden und weiterzählen"; the active project is then left
    // unfinished.
    if (PL->FinishProject)
        PL->FinishActiveProject(Now());
    if (!ReallyClose)
        ShowHintPopupWait(HintPopupText(ProgramTitle, QStringLiteral("Arbeitstag beenden")), 2000, 0, 0, nullptr, 0);
    hide();
    DisplayStatus();
}

void TfrmProjectmanager::acBeendenExecute(bool AndContinue)
{
    // Delivers pending events, such as repaints after a menu closed, before the callback that may
    // take a while. Other slots can run in here, so the state is read and set only afterwards.
    QCoreApplication::processEvents();
    // Has to be set before OnCloseProgram runs, because the finishing of the project depends on
    // it: AndContinue true gives FinishProject false. If the callback refuses, both flags return
    // to their normal values; otherwise a later "Arbeitstag beenden" in the still running program
    // would leave the project unfinished.
    if (GlobalProjectList)
        GlobalProjectList->FinishProject = !AndContinue;
    ReallyClose = true;
    if (OnCloseProgram && !OnCloseProgram()) {
        // The user kept the program running.
        ReallyClose = false;
        if (GlobalProjectList)
            GlobalProjectList->FinishProject = true;
    }
}

void TfrmProjectmanager::acBackToLastProjectExecute()
{
    if (TProjectList* PL = GlobalProjectList)
        if (PL->LastActiveProject)
            PL->SetActiveProject(PL->LastActiveProject);
    DisplayStatus();
}

void TfrmProjectmanager::acLogoutExecute(bool FromMenu)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    QString WindowsUser;
    // A failure to get the system's user name is not fatal: the name stays empty, and the login
    // dialog simply starts without a suggestion.
    try {
        WindowsUser = GetWindowsUserName();
    } catch (const Exception&) {
    }
    const int UsePassword = OpenSQLFieldValue(QStringLiteral("select UsePassword from system"), QStringLiteral("UsePassword"), 0).toInt();
    // With UsePassword 0, a user whose name equals the system user, case ignored, is not logged
    // out. The method returns here, before any state has changed.
    if (UsePassword == 0 && PL->Username().compare(WindowsUser, Qt::CaseInsensitive) == 0)
        return;
    // The day is ended while the user is still logged in, since acAktionGehtExecute returns at
    // once without a user number. LogoutRunning keeps its explanation from appearing and is taken
    // back right after the call.
    if (FromMenu) {
        LogoutRunning = true;
        acAktionGehtExecute();
        LogoutRunning = false;
    }
    // Needed although acAktionGehtExecute hides the window too: that call is skipped when FromMenu
    // is false, and it returns early for KLADMIN.
    hide();
    PL->SetUsername(QString());
    RefreshProjects();
    // The login repeats until it yields a user with a number or is cancelled. A name that gives no
    // User_Nr brings the dialog up again, with the system user suggested anew. Cancelling asks the
    // application to end through the hook and leaves nobody logged in.
    for (;;) {
        QString Name = WindowsUser.toUpper();
        QString UserNr;
        bool Cancelled = false;
        if (ShowLogin(Name, UserNr, Cancelled, DemoDatabaseChecked())) {
            PL->SetUsername(Name);
            if (!PL->User_Nr().isEmpty()) {
                // Rights belong to the user, so they are evaluated again after each successful
                // login, before the new user's projects are read and shown.
                CheckRights();
                RefreshProjects();
                return;
            }
        }
        if (Cancelled) {
            if (TerminateApplicationHook)
                TerminateApplicationHook();
            return;
        }
    }
}

bool TfrmProjectmanager::acProjektNeuExecute()
{
    TProjectList* PL = GlobalProjectList;
    // Returns true only when a project was really inserted; missing rights, a cancelled dialog and
    // a failed insert all give false. The right is tested here as well, because hiding the menu
    // item does not cover the other ways to this command.
    if (!PL || CurrentUserNr.isEmpty() || !HasRight(QString::fromLatin1(RightsNewProject)))
        return false;
    // A window of its own, centred on the screen: under some window managers
    // (openbox) a dialog that stands over the window it belongs to is never
    // painted until it is moved.
    TfrmNewProjectSmall Form(nullptr);
    if (ShowModalForm(Form) != QDialog::Accepted)
        return false;
    const QString Nr = NewGUIDString();
    // The arguments go by position, and many neighbours share a type (empty strings, zeros), so
    // the compiler would not notice two of them swapped. Only the user, the new GUID, the name and
    // the project number vary; the rest are fixed starting values.
    const bool Ok = InsertProject(QString(), CurrentUserNr, Nr, Form.edProjectname->text().trimmed(), QString(), 0, 0,
                                  QString(), QString(), 0, 0, 60, Currency(), false, true, false, hmNone, QString(),
                                  hmNone, QString(), TProgressMode::pmNone, klamInternalAndExternal, Currency(),
                                  Form.edProjectnumber->text().trimmed(), gpmProject, rmmOff, 0);
    if (!Ok) {
        ShowError(QStringLiteral("Das Projekt konnte nicht angelegt werden."), QStringLiteral("Projekt anlegen"));
        return false;
    }
    // The new project exists only in the database so far; it has to be read into the list before
    // it can appear. It is not made the active one.
    RefreshProjects();
    return true;
}

void TfrmProjectmanager::acAktionZeitanzeigeExecute(bool Visible)
{
    TfrmTimePanel* Bar = frmTimePanel;
    if (!Bar)
        return;
    const bool Docking = Configuration && Configuration->UseAppbar;
    if (Visible) {
        Bar->show();  // a docked bar registers its strip and slides in
    } else {
        // A docked bar slides out while it is still visible, so this has to come before hide().
        // RemoveAppbar follows in either case, also when the bar was not docked.
        if (Docking && Bar->Docked())
            Bar->SlideWindowOut();
        Bar->hide();
        Bar->RemoveAppbar();
    }
    // Stores whether the bar is really visible after the change, not what was asked for.
    if (Configuration)
        Configuration->SmallWIndow = Bar->isVisible();
    DisplayStatus();
}

void TfrmProjectmanager::acAktionToDoExecute()
{
    // Qt flips a checkable action before it emits triggered, so isChecked() is already the wanted
    // new state.
    SetTodoWindowVisible(acAktionToDo->isChecked());
    DisplayStatus();
}

void TfrmProjectmanager::CheckRights()
{
    // isVisible() of a QAction returns the flag just set, not whether a menu is open, so it can
    // serve as the source for the enabled state. The new-project action is only disabled, not
    // hidden, and thus stays in the quick menu in grey.
    acAktionToDo->setVisible(TodoWindowAllowed());
    acAktionToDo->setEnabled(acAktionToDo->isVisible());
    miNeuesProjektTray->setVisible(HasRight(QString::fromLatin1(RightsNewProject)));
    acProjektNeu->setEnabled(miNeuesProjektTray->isVisible());
}

void TfrmProjectmanager::Initialize()
{
    DisplayProjects();
    DisplayStatus();
}

void TfrmProjectmanager::RefreshProjects()
{
    // Reads the projects from the database only for a logged-in user; otherwise just the display
    // is renewed from what the list holds. DisplayProjects alone does not touch the database.
    if (GlobalProjectList && !GlobalProjectList->User_Nr().isEmpty())
        GlobalProjectList->ReadProjects(false, QString(), false);
    DisplayProjects();
    DisplayStatus();
}

void TfrmProjectmanager::DisplayProjects()
{
    vtvProjects->clear();
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    // Project_Nr is the key by which a double click finds the project again; Projectnumber is the
    // number the user entered and is kept for the search. The row belongs to the list widget from
    // its creation, and clear() deletes it, so no pointer to a row may be kept across this method.
    for (int I = 0; I < PL->Count(); ++I) {
        TProject* P = PL->Items(I);
        auto* Item = new QListWidgetItem(P->FullProjectname(), vtvProjects);
        Item->setData(Qt::UserRole, P->Project_Nr);
        Item->setData(Qt::UserRole + 1, P->Projectnumber);
    }
    // New rows start out visible, so the current search text has to be applied again.
    FilterProjects();
}

QListWidgetItem* TfrmProjectmanager::FilterProjects()
{
    const QString Text = edProjectSearch->text().trimmed();
    QListWidgetItem* First = nullptr;
    for (int I = 0; I < vtvProjects->count(); ++I) {
        QListWidgetItem* Item = vtvProjects->item(I);
        // A row matches when the text occurs anywhere in its name or its project number, case
        // ignored: "12" finds a project with the number "4712" whatever its name. Rows are hidden,
        // not removed, so a shorter text brings them back. An empty text matches every row, and
        // the first row is then returned.
        const bool Match = Text.isEmpty() || Item->text().contains(Text, Qt::CaseInsensitive)
                           || Item->data(Qt::UserRole + 1).toString().contains(Text, Qt::CaseInsensitive);
        Item->setHidden(!Match);
        if (Match && !First)
            First = Item;
    }
    return First;
}

void TfrmProjectmanager::acQuickfilterExecute()
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || PL->User_Nr().isEmpty())
        return;
    ForceAppForeground();
    raise();
    QString Text;
    if (!InputQueryEdit(this, QStringLiteral("Projekt suchen"), QStringLiteral("Projektname/Nr."), Text, 250))
        return;
    // Input that ActivateByAuftragnummer can resolve starts the project at once, and the window
    // does not come up. Anything else becomes the search text of the list.
    if (PL->ActivateByAuftragnummer(Text)) {
        DisplayStatus();
        RefreshTodoWindow();
        return;
    }
    BeginWait();
    // The list is rebuilt before the search, since rebuilding deletes the rows and would leave the
    // pointer to the first match dangling.
    DisplayProjects();
    edProjectSearch->setText(Text.trimmed());
    show();
    raise();
    activateWindow();
    vtvProjects->setFocus();
    vtvProjects->clearSelection();
    // setText has filtered already if the text changed, but with the same text as before Qt sends
    // no signal, and the first match is needed as a result anyway. With no match nothing is
    // selected.
    if (QListWidgetItem* First = FilterProjects()) {
        vtvProjects->setCurrentItem(First);
        First->setSelected(true);
    }
    DisplayStatus();
    edProjectSearch->selectAll();
    EndWait();
}

void TfrmProjectmanager::DisplayStatus()
{
    TProjectList* PL = GlobalProjectList;
    // Both pause modes count as paused, since everything but pmProject does.
    const bool Paused = PL && PL->ProjectMode() != TProjectMode::pmProject;
    acAktionPause->setChecked(Paused);
    miPause->setChecked(Paused);
    miShowProjektManager->setChecked(isVisible());
    {
        TTodoWindowIntf* W = TodoWindow();
        // While the window does not exist yet, the check mark shows the configured visibility
        // instead. The favourites below are handled the same way.
        acAktionToDo->setChecked(W ? W->Form()->isVisible() : Configuration && Configuration->ToDoWindowVisible);
    }
    {
        TfrmFavorites* F = FavoritesWindow();
        acShowQuickAccess->setChecked(F ? F->isVisible() : Configuration && Configuration->ShowQuickAccess);
        miShowQuickAccess2->setChecked(acShowQuickAccess->isChecked());
    }
    acAktionZeitanzeige->setChecked(frmTimePanel && frmTimePanel->isVisible());
    miZeitanzeige->setChecked(acAktionZeitanzeige->isChecked());
    const bool LoggedIn = PL && !PL->User_Nr().isEmpty();
    miDeaktivieren2->setEnabled(LoggedIn && PL->ActiveProject());
    miZurueck->setEnabled(LoggedIn && PL->LastActiveProject);
    QString Text;
    // An active project comes first and is labelled by the mode; one on hold is shown only when
    // none is active, and then as a pause. With neither, or with nobody logged in, the line is
    // empty.
    if (LoggedIn && PL->ActiveProject())
        Text = (Paused ? QStringLiteral("Pause: ") : QStringLiteral("Aktiv: ")) + PL->ActiveProject()->FullProjectname();
    else if (LoggedIn && PL->ActiveProjectOnHold())
        Text = QStringLiteral("Pause: ") + PL->ActiveProjectOnHold()->FullProjectname();
    lbStatus->setText(Text);
    // With the time bar its render writes the hint.
    if (!frmTimePanel)
        TrayIcon->setToolTip(Text.isEmpty() ? ProgramTitle : ProgramTitle + QStringLiteral("\n") + Text);
}

void TfrmProjectmanager::miShowProjektManagerClick(bool WithSender)
{
    // Only the menu item can hide the window. When it is shown, the rows are renewed from the list
    // in memory without reading the database.
    if (!WithSender && isVisible()) {
        hide();
    } else {
        DisplayProjects();
        show();
        raise();
        activateWindow();
    }
    DisplayStatus();
}

void TfrmProjectmanager::SetTrayIconVisible(bool Visible) { TrayIcon->setVisible(Visible); }
// The demo state lives in the check mark of an action that is disabled and invisible. setChecked
// works on it all the same, and acLogoutExecute passes the value on to the login.
bool TfrmProjectmanager::DemoDatabaseChecked() const { return miDemodatenbankaktivieren->isChecked(); }
void TfrmProjectmanager::SetDemoDatabaseChecked(bool Checked) { miDemodatenbankaktivieren->setChecked(Checked); }
bool TfrmProjectmanager::SyncEnabled() const { return miDatenbanksynchronisieren->isEnabled(); }
void TfrmProjectmanager::miDatenbanksynchronisierenClick() {}

// ----------------------------------------------------------------- menus

void TfrmProjectmanager::RemoveProjectItems(QMenu* Menu)
{
    // actions() returns a copy, so entries can be removed while looping. Items without either
    // mark, the fixed ones of the menu, stay. removeAction takes effect at once, while deleteLater
    // waits for the event loop, so an item whose own signal is still being handled is not
    // destroyed under it.
    for (QAction* A : Menu->actions())
        if (IsProjectItem(A) || A->property("klRunTime").toBool()) {
            Menu->removeAction(A);
            if (QMenu* Sub = A->menu())
                Sub->deleteLater();
            A->deleteLater();
        }
}

QAction* TfrmProjectmanager::NewProjectItem(TProject* P, const QString& Caption, QObject* Owner)
{
    auto* A = new QAction(Caption, Owner);
    // The item keeps the number and not the pointer, so it never refers to a project object that
    // is gone by the time of the click.
    A->setProperty(ProjectItemProperty, P ? P->Project_Nr : QString());
    A->setCheckable(true);
    TProjectList* PL = GlobalProjectList;
    A->setChecked(P && PL && PL->ActiveProject() == P);
    connect(A, &QAction::triggered, this, [this, A] { ProjektClick(A); });
    return A;
}

bool TfrmProjectmanager::pmTraybarPopup(QMenu* Menu)
{
    TProjectList* PL = GlobalProjectList;
    // While a modal window is open, the menu keeps its previous contents and false is returned.
    if (IsModalFormShowing() || !PL || CurrentUserNr.isEmpty())
        return false;
    miNeuesProjektTray->setVisible(HasRight(QString::fromLatin1(RightsNewProject)));
    // For the tray menu the projects go into the submenu miProjects; another menu gets them
    // directly, and miProjects is emptied and hidden. Both are cleared first, so no project
    // appears twice.
    const bool IsTray = Menu == pmTraybar;
    QMenu* Target = IsTray ? miProjects : Menu;
    RemoveProjectItems(Menu);
    RemoveProjectItems(miProjects);
    N10->setVisible(false);
    miProjects->menuAction()->setVisible(IsTray);
    const QString NoClient = NumberedGUID(1);
    // The loop goes through the list once and remembers the last listed main project (MainNr), its
    // submenu if it has one (MainItem), the open client submenu and that client. It thus relies on
    // the list's order: sub-projects have to follow their main project, and projects of one client
    // have to stand together.
    QString MainNr, LastClient;
    QMenu* MainItem = nullptr;
    QMenu* ClientItem = nullptr;
    for (int I = 0; I < PL->Count(); ++I) {
        TProject* P = PL->Items(I);
        const bool Listed = P->MenuItem() && P->User_Nr == CurrentUserNr && P->State() == psRunning
            && (P->Client_Nr() == NoClient || P->ClientActive);
        if (!Listed) {
            // An unlisted project ends the current group only if it is not part of it. With main
            // project A, hidden sub-project A1 and sub-project A2, A2 still goes under A. A hidden
            // main project B does end A's group, so B's sub-projects show B's name in front.
            if (P->Parent_Project_Nr != MainNr) {
                MainNr.clear();
                MainItem = nullptr;
            }
            continue;
        }
        const bool HasClient = !P->Client_Nr().isEmpty() && P->Client_Nr() != NoClient;
        if (P->IsMainproject() && HasClient) {
            if (P->Client_Nr() != LastClient) {
                ClientItem = new QMenu(DoubleAmpersands(P->Clientname), Target);
                ClientItem->menuAction()->setProperty("klRunTime", true);
                Target->addMenu(ClientItem);
                LastClient = P->Client_Nr();
            }
            MainItem = nullptr;
            // A main project whose sub-projects are listed flat does not go into the client
            // submenu. It goes straight into Target indented by 5 blanks, and its sub-projects,
            // which meet both indenting conditions below, get 10.
            if (!P->Submenu && P->SubProjectCount() > 0)
                ClientItem = nullptr;
        } else if (!HasClient) {
            ClientItem = nullptr;
        }
        N10->setVisible(true);
        QString Caption = P->Projectname();
        if (!P->Projectnumber.isEmpty())
            Caption = QStringLiteral("[") + P->Projectnumber + QStringLiteral("] ") + Caption;
        if (HasClient && !ClientItem)
            Caption = QStringLiteral("     ") + Caption;
        const bool OfCurrentMain = P->Parent_Project_Nr == MainNr;
        // A sub-project that does not follow its listed main project has to name it, for example
        // "Main » [12] Sub", and with a client that name comes in front as well. One that follows
        // it in a flat list is only indented.
        if (!OfCurrentMain && !P->IsMainproject()) {
            Caption = P->MainProjectname() + QStringLiteral(" » ") + Caption;
            if (HasClient)
                Caption = P->Clientname + QStringLiteral(" » ") + Caption;
        } else if (OfCurrentMain && !P->IsMainproject() && !MainItem) {
            Caption = QStringLiteral("     ") + Caption;
        }
        // A single & in a Qt menu caption marks the shortcut letter and is not shown, so those in
        // names are doubled.
        QAction* Item = NewProjectItem(P, DoubleAmpersands(Caption), Target);
        if (Item->isChecked())
            Target->setDefaultAction(Item);
        QMenu* Placed = Target;
        if (P->IsMainproject() && ClientItem)
            Placed = ClientItem;
        else if (OfCurrentMain && !P->IsMainproject() && MainItem)
            Placed = MainItem;
        if (P->IsMainproject() && P->Submenu && P->SubProjectCount() > 0) {
            // The main project's item opens its sub-projects; it comes first in them.
            auto* Sub = new QMenu(DoubleAmpersands(Caption), Placed);
            Sub->menuAction()->setProperty("klRunTime", true);
            Sub->addAction(Item);
            Placed->addMenu(Sub);
            MainItem = Sub;
        } else {
            Placed->addAction(Item);
            if (P->IsMainproject())
                MainItem = nullptr;
        }
        // Updated only after the item is placed, since the steps above compare with the previous
        // main project. The number is remembered for a main project without a submenu too, so that
        // its sub-projects are recognised as following it.
        if (P->IsMainproject())
            MainNr = P->Project_Nr;
        else if (!OfCurrentMain) {
            MainNr.clear();
            MainItem = nullptr;
        }
    }
    if (IsTray) {
        BuildRecent(miProjektLastUsed, false);
        BuildHotkeys(miProjektHotkeys, false);
        TfrmFavorites* F = FavoritesWindow();
        // The favourites entry is offered only if the favourites window exists and projects are
        // configured for it.
        miProjektfavoriten->menuAction()->setVisible(F && Configuration && !Configuration->QuickAccessProjects.isEmpty());
        if (F)
            F->BuildFavoritesItems(miProjektfavoriten);
    }
    miProjects->setEnabled(!miProjects->actions().isEmpty());
    DisplayStatus();
    return true;
}

void TfrmProjectmanager::BuildRecent(QMenu* Target, bool WithHeader)
{
    TProjectList* PL = GlobalProjectList;
    RemoveProjectItems(Target);
    if (WithHeader) {
        QAction* H = Target->addAction(QStringLiteral("Zuletzt verwendete Projekte"));
        H->setEnabled(false);
        // Header and separator carry the run-time mark; without it RemoveProjectItems would leave
        // them and each opening would add another pair.
        H->setProperty("klRunTime", true);
        Target->addSeparator()->setProperty("klRunTime", true);
    }
    if (!PL)
        return;
    auto D = OpenSQL(QStringLiteral("select project_nr from userprojects where user_nr = ? and LastStarted is not null order by LastStarted desc"),
                     true, nullptr, {CurrentUserNr});
    if (!D)
        return;
    int N = 1;
    bool First = true;
    const int Max = Configuration ? Configuration->FavoritenMax : 20;
    for (; !D->Eof() && N <= Max; D->Next()) {
        // With an active project, the most recently started row is skipped without a lookup. For
        // rows A, B, C this gives "1. B" and "2. C", and without an active project "1. A" and so
        // on. The comparison below also leaves out the active project further down. N grows only
        // with listed items, so skipped rows neither leave gaps nor use up the maximum.
        if (First && PL->ActiveProject()) {
            First = false;
            continue;
        }
        First = false;
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        if (!P || P == PL->ActiveProject())
            continue;
        QString Name = P->IsMainproject() ? P->Projectname() : P->MainProjectname() + QStringLiteral(" » ") + P->Projectname();
        // Marks a main project without a time account: a click on it does not start it but opens
        // the menu of its sub-projects, as ProjektClick decides.
        if (P->IsMainproject() && !P->Timeaccount)
            Name += QStringLiteral(" ¬");
        // The leading & is added after the doubling, so it stays a real shortcut mark and the
        // first digit selects the item from the keyboard.
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Format(QStringLiteral("%d. "), N) + Name), Target));
        ++N;
    }
}

void TfrmProjectmanager::BuildHotkeys(QMenu* Target, bool WithHeader)
{
    TProjectList* PL = GlobalProjectList;
    RemoveProjectItems(Target);
    if (WithHeader) {
        QAction* H = Target->addAction(QStringLiteral("Projekte mit Schnellzugriff"));
        H->setEnabled(false);
        H->setProperty("klRunTime", true);
        Target->addSeparator()->setProperty("klRunTime", true);
    }
    if (!PL)
        return;
    auto D = OpenSQL(QStringLiteral("select project_nr,shortcut from userprojects where user_nr = ? and Shortcut is not null and Shortcut >= 0 order by Shortcut"),
                     true, nullptr, {CurrentUserNr});
    if (!D)
        return;
    int Count = 0;
    for (; !D->Eof() && Count < 10; D->Next()) {
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        const int Shortcut = D->FieldByName(QStringLiteral("shortcut"))->AsInteger();
        // Shortcut 0 passes the query but is not listed, and neither is a project the list does
        // not know; neither counts towards the limit of 10. The caption shows the value less one:
        // 1 appears as "0." and 10 as "9.".
        if (!P || Shortcut <= 0)
            continue;
        const QString Name = P->IsMainproject() ? P->Projectname() : P->MainProjectname() + QStringLiteral(" » ") + P->Projectname();
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Format(QStringLiteral("%d. "), Shortcut - 1) + Name), Target));
        ++Count;
    }
}

void TfrmProjectmanager::pmProjektFavoritenPopup()
{
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return;
    // The separate popup needs a title line, while the tray's submenu has its title already. Each
    // menu gets items of its own, because an item belongs to the menu it was made for and is
    // deleted on that menu's rebuild.
    BuildRecent(pmProjektFavoriten, true);
    BuildRecent(miProjektLastUsed, false);
    DisplayStatus();
}

void TfrmProjectmanager::pmHotkeyProjektePopup()
{
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return;
    BuildHotkeys(pmHotkeyProjekte, true);
    BuildHotkeys(miProjektHotkeys, false);
    DisplayStatus();
}

void TfrmProjectmanager::pmQuickmenuPopup() { DisplayStatus(); }

void TfrmProjectmanager::ProjektClick(QAction* Item)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || !Item)
        return;
    TProject* P = PL->FindByNr(Item->property(ProjectItemProperty).toString());
    // Clicking the running project stops it. If it is paused, this test fails and the click
    // activates it through the next branch instead. A main project without a time account cannot
    // be started here, so its sub-projects are offered. A number that is no longer found only
    // refreshes the display.
    if (P && PL->ActiveProject() == P && PL->ProjectMode() == TProjectMode::pmProject) {
        PL->SetActiveProject(nullptr);
    } else if (P && (P->Timeaccount || !P->IsMainproject())) {
        PL->SetActiveProject(P);
    } else if (P) {
        PopupSubprojectsMenu(P);
    }
    DisplayStatus();
    RefreshTodoWindow();
}

} // namespace kl
