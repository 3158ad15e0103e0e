// The project manager's recording and session commands: start, stop,
// pause, end of the working day, quit, back, late entry, the open stamp,
// log out, backup, synchronisation, the demonstration database, the
// settings, the manager windows and the refresh.
#include "projects/projectmanager.h"
#include "timing/FormMainMessaging.h"
#include <QSystemTrayIcon>
#include "base/dzDialogHook.h"

#include "projects/FormTimestampsCheck.h"
#include "projects/FormNewproject.h"
#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLTimestampDialogs.h"
#include "timing/KLTimestampOps.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzDb.h"
#include "base/dzFiles.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzSystemInfo.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzDialogsExt.h"
#include "controls/dzHintPopup.h"
#include "controls/dzKLSQLComboBox.h"
#include "core/DATAMOD.h"
#include "core/FormLogin.h"
#include "core/KLConfiguration.h"
#include "core/KLDesktopAlert.h"
#include "core/KLFuncs.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include "rtl/SysUtils.h"

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace kl {

// ----------------------------------------------------------------- recording

void TfrmProjectmanager::acProjektAktivierenExecute()
{
    TProjectList* PL = GlobalProjectList;
    const TProjectRecOld* R = FocusedRec();
    if (PL && R) {
        QCoreApplication::processEvents();
        // The engine checks and records, and says why it refuses.
        PL->SetActiveProject(vtvProjects->ProjectOf(R));
        RefreshTodoWindow();
        vtvProjects->viewport()->update();
    }
    DisplayStatus();
}

void TfrmProjectmanager::acProjektDeaktivierenExecute()
{
    if (TProjectList* PL = GlobalProjectList) {
        PL->SetActiveProject(nullptr);
        PL->SetActiveProjectOnHold(nullptr);
        PL->SetProjectMode(TProjectMode::pmProject);
    }
    vtvProjects->viewport()->update();
    DisplayStatus();
}

void TfrmProjectmanager::acAktionPauseExecute(bool Idle)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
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
    const bool Paused = PL->ProjectMode() != TProjectMode::pmProject;
    acAktionPause->setChecked(Paused);
    miPause->setChecked(Paused);
    if (frmTimePanel)
        frmTimePanel->RenderTimepanelData();
    vtvProjects->viewport()->update();
    DisplayStatus();
}

void TfrmProjectmanager::acAktionGehtExecute()
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || CurrentUserNr.isEmpty() || PL->User_Nr().isEmpty()
        || PL->Username().compare(QStringLiteral("KLADMIN"), Qt::CaseInsensitive) == 0
        || (IsProgramClosing && IsProgramClosing()))
        return;
    ForceAppForeground();
    if (!ReallyClose && !LogoutRunning)
        ShowInfoMessage(QStringLiteral("Diese Funktion können Sie verwenden wenn Sie Ihren Rechner über Nacht nicht herunterfahren bzw. den Kelvo nicht beenden wollen. Auf Knopfdruck werden hierbei alle Aktionen durchgeführt, die sonst auch bei Beenden des Kelvos stattfinden würden. z.B. Datensicherung, Fortschrittsabfrage, usw.\r\n"),
                        QStringLiteral("Programmhinweis"), QStringLiteral("{1EE6DC58-03D1-4800-A5C3-42915433AF2C}"));
    if (PL->FinishProject)
        PL->FinishActiveProject(Now());
    if (Configuration && Configuration->ShowStatistikOnShutdown && PL->FinishProject
        && HasRight(QString::fromLatin1(rights::StatistikTag) + u';' + QString::fromLatin1(rights::StatistikAnsehen)))
        ShowTimestampsCheck(this);
    if (Configuration && Configuration->ProgressReminder && PL->FinishProject)
        PL->CheckProgress(CurrentUserNr, TProgressMode::pmShutdown);
    if (IsSyncClientDatabase && Configuration
        && (Configuration->SyncStartMode == ssmOnEnd || Configuration->SyncStartMode == ssmOnStartAndEnd))
        miDatenbanksynchronisierenClick();
    bool BackedUp = false;
    if (!IsSyncClientDatabase && Configuration && Configuration->AutoBackup
        && Date() >= Configuration->AutoBackupLastBackup + Configuration->AutoBackupDays
        && HasRight(QString::fromLatin1(rights::DatensicherungAnlegen)) && !IsNetworkDrive(DatabaseFileName)) {
        const QString Computers = Configuration->BackupRechnerAktiv ? Configuration->BackupRechner : QString();
        if (BackupAccessDatabase(DatabaseFileName, false, Configuration->Backuppath, Configuration->BackupMode, Computers, false))
            Configuration->AutoBackupLastBackup = Date();
        BackedUp = true;
    }
    if (!ReallyClose && !BackedUp) {
        BeginWait();
        ShowHintPopupWait(HintPopupText(ProgramTitle, QStringLiteral("Arbeitstag beenden")), 2000, 0, 0, nullptr, 0);
        EndWait();
    }
    hide();
    vtvProjects->viewport()->update();
    DisplayStatus();
}

void TfrmProjectmanager::acBeendenExecute(bool AndContinue)
{
    QCoreApplication::processEvents();
    if (GlobalProjectList)
        GlobalProjectList->FinishProject = !AndContinue;
    ReallyClose = true;
    // The layout is kept whichever way the program ends, also from the tray
    // while this window is hidden.
    SaveSettings();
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

// ----------------------------------------------------------------- late entry, open stamp

void TfrmProjectmanager::Nachtrag(QWidget* parentform, TProject* aProject, QString user_nr)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    ForceAppForeground();
    QCoreApplication::processEvents();
    if (!aProject)
        aProject = isVisible() ? PL->SelectedProject : PL->ActiveProject();
    const QString Client_nr = aProject ? aProject->Client_Nr() : cbFilterClient->client_nr();
    const QString Project_nr = aProject ? aProject->Project_Nr : cbFilterProject->project_nr();
    const TProjectRecOld* R = FocusedRec();
    const bool UserNode = R && R->Nodetype == ntUser;
    if (UserNode)
        user_nr = R->guid_nr;
    if (user_nr.isEmpty())
        user_nr = CurrentUserNr;
    if (ShowNachtrag(parentform, Client_nr, Project_nr, user_nr, 0)) {
        if (UserNode) {
            const QPersistentModelIndex Parent = vtvProjects->FocusedNode().parent();
            vtvProjects->collapse(Parent);
            AddUserNodes(Parent, true);
            vtvProjects->expand(Parent);
        }
        if (!user_nr.isEmpty() && aProject) {
            const QModelIndex U = FindUserNode(QModelIndex(), aProject->Project_Nr, user_nr);
            if (U.isValid())
                vtvProjects->SetFocusedNode(U);
        }
        if (frmTimePanel)
            frmTimePanel->RenderTimepanelData();
        vtvProjects->viewport()->update();
    }
    DisplayStatus();
}

void TfrmProjectmanager::acEditCurrentTimestampExecute()
{
    DisplayStatus();
    TProjectList* PL = GlobalProjectList;
    if (!PL || !PL->ActiveProject() || !acEditCurrentTimestamp->isVisible() || !acEditCurrentTimestamp->isEnabled())
        return;
    QString Times_nr;
    GetOpenTimesNr(Times_nr);
    if (Times_nr.isEmpty())
        return;
    if (ShowEditTime(QApplication::activeWindow(), Times_nr, QString(), acpNone, true))
        DisplayStatus();
}

// ----------------------------------------------------------------- session

void TfrmProjectmanager::acLogoutExecute(bool FromMenu)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL)
        return;
    QString WindowsUser;
    try {
        WindowsUser = GetWindowsUserName();
    } catch (const Exception&) {
    }
    const int UsePassword = OpenSQLFieldValue(QStringLiteral("select UsePassword from system"), QStringLiteral("UsePassword"), 0).toInt();
    // Such a session logs in by itself.
    if (UsePassword == 0 && PL->Username().compare(WindowsUser, Qt::CaseInsensitive) == 0)
        return;
    if (FromMenu) {
        LogoutRunning = true;
        acAktionGehtExecute();
        LogoutRunning = false;
    }
    // The old session's dialogs close with it (their modal loops end once
    // the login is done); the program's own windows are only hidden.
    const QList<QWidget*> Own{frmTimePanel, TodoWindow() ? TodoWindow()->Form() : nullptr, FavoritesWindow()};
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* D = qobject_cast<QDialog*>(W); D && D->isVisible() && !Own.contains(W))
            D->reject();
    hide();
    if (frmTimePanel)
        frmTimePanel->hide();
    if (TTodoWindowIntf* W = TodoWindow(); W && W->Form()->isVisible())
        W->Form()->hide();
    if (TfrmFavorites* F = FavoritesWindow(); F && F->isVisible())
        F->hide();
    PL->SetUsername(QString());
    RefreshProjects(QString(), true, false, QString());
    for (;;) {
        QString Name = WindowsUser.toUpper();
        QString UserNr;
        bool Cancelled = false;
        if (ShowLogin(Name, UserNr, Cancelled, DemoDatabaseChecked())) {
            PL->SetUsername(Name);
            if (!PL->User_Nr().isEmpty()) {
                CheckRights();
                RefreshProjects(QString(), true, false, QString());
                // The new session shows the time bar as a start does.
                if (Configuration && Configuration->SmallWIndow)
                    acAktionZeitanzeigeExecute(true);
                DisplayStatus();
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

void TfrmProjectmanager::acBackupExecute()
{
    if (!Configuration || IsNetworkDrive(DatabaseFileName))
        return;
    if (!AskYesNoIcon(QStringLiteral("Wollen Sie jetzt eine Datensicherung der Datenbank anlegen?"),
                      QStringLiteral("Datensicherung"), QString(), 0, QStringLiteral("icoBackup"), this))
        return;
    const QString Computers = Configuration->BackupRechnerAktiv ? Configuration->BackupRechner : QString();
    if (BackupAccessDatabase(DatabaseFileName, true, Configuration->Backuppath, Configuration->BackupMode, Computers, true))
        Configuration->AutoBackupLastBackup = Date();
}

void TfrmProjectmanager::miDatenbanksynchronisierenClick()
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || CurrentUserNr.isEmpty() || !RunSyncHook)
        return;
    const QString Account = OpenSQLFieldValue(QStringLiteral("select syncclient_nr from syncclients where user_nr = ? and IsActive <> 0 and Storniert is null"),
                                              QStringLiteral("SyncClient_nr"), QString(), true, nullptr, {CurrentUserNr}).toString();
    if (Account.isEmpty()) {
        ShowError(QStringLiteral("Für diesen Mitarbeiter wurden noch keine Synchronisationskonto angelegt"),
                  QStringLiteral("Kein Synchronisationskonto vorhanden"));
        return;
    }
    const QString Remembered = PL->ActiveProject() ? PL->ActiveProject()->Project_Nr : QString();
    PL->SetActiveProject(nullptr);
    const TSyncRunResult Run = RunSyncHook(this, Account);
    SysConfiguration.ReadConfig();
    LoadUserRights(QString());
    CheckRights();
    cbFilterProjektTyp->Reread();
    if (Run.Ran && Run.LastSyncDateUTC > 0)
        LastSyncDateUTC = Run.LastSyncDateUTC;
    DisplayStatus();
    if (Run.Ran && Run.Success) {
        TKLAfterSyncAction Action = Run.AfterSyncAction;
        struct TAsk {
            TKLAfterSyncAction Action;
            const char *Content, *Heading, *Button, *Footer;
        };
        static const TAsk Asks[] = {
            {asaStandBy,
             "Der Rechner wird nach Ablauf der Wartezeit programmgesteuert in den Energiesparmodus versetzt.\r\rBitte drücken Sie \"Jetzt in den Energiesparmodus schalten\" um die Aktion sofort durchzuführen, oder \"Abbruch\" um abzubrechen.",
             "Automatischer Energiesparmodus", "Jetzt in den Energiesparmodus schalten",
             "Wenn Sie diese Aktion durchführen wird der Rechner in den Energiesparmodus versetzt."},
            {asaHibernate,
             "Der Rechner wird nach Ablauf der Wartezeit programmgesteuert in den Ruhezustand versetzt.\r\rBitte drücken Sie \"Jetzt in den Ruhezustand schalten\" um die Aktion sofort durchzuführen, oder \"Abbruch\" um die Aktion abzubrechen.",
             "Automatischer Ruhezustand", "Jetzt in den Ruhezustand schalten",
             "Wenn Sie diese Aktion durchführen wird der Rechner in den Ruhezustand versetzt."},
            {asaShutdown,
             "Der Rechner wird nach Ablauf der Wartezeit programmgesteuert heruntergefahren.\r\rBitte drücken Sie \"Jetzt Herunterfahren\" um die Aktion sofort durchzuführen, oder \"Abbruch\" um das Herunterfahren abzubrechen.",
             "Automatisches Herunterfahren", "Jetzt Herunterfahren",
             "Wenn Sie diese Aktion durchführen werden alle laufenden Programme geschlossen und der Rechner wird heruntergefahren."},
            {asaLogout,
             "Sie werden nach Ablauf der Wartezeit programmgesteuert vom Windowssystem abgemeldet.\r\rBitte drücken Sie \"Jetzt Abmelden\" um die Aktion sofort durchzuführen, oder \"Abbruch\" um das Abmelden abzubrechen.",
             "Automatischer Logout", "Jetzt Abmelden",
             "Wenn Sie diese Aktion durchführen werden alle laufenden Programme geschlossen und der Benutzer wird vom Windowssystem abgemeldet."},
        };
        for (const TAsk& A : Asks) {
            if (A.Action != Action)
                continue;
            const int R = ShowTaskChoiceIcon(QString::fromUtf8(A.Content), QString::fromUtf8(A.Heading),
                                             QStringLiteral("icoWarning"),
                                             {QString::fromUtf8(A.Button), QStringLiteral("Abbruch")}, 0, QString(), 0, true,
                                             QString::fromUtf8(A.Footer), this, tfiBlank, 30, 0);
            const bool First = R == 0;
            if (Action == asaStandBy || Action == asaHibernate) {
                if (First && SuspendSystemHook)
                    SuspendSystemHook(Action == asaStandBy ? 0 : 1);
            } else if (!First) {
                Action = asaNone;
            }
        }
        if (Action == asaQuit || Action == asaShutdown || Action == asaLogout) {
            if (frmMainKL) {
                frmMainKL->AfterSyncAction = Action;
                if (frmMainKL->Messaging)
                    frmMainKL->Messaging->ProgramClosing = true;
            }
            Closing = true;
            ReallyClose = true;
            if (OnCloseProgram)
                OnCloseProgram();
            return;
        }
    }
    update();
    // The remembered project runs on whenever it still exists: the time
    // after the run is not lost, whether or not the totals were rebuilt.
    PL->ProjektZeitenAbgleichen(false, QString());
    acAktionAktualisierenExecute();
    if (!Remembered.isEmpty())
        if (TProject* P = PL->FindByNr(Remembered))
            PL->SetActiveProject(P);
    DisplayStatus();
}

void TfrmProjectmanager::miDemodatenbankaktivierenClick()
{
    const bool On = miDemodatenbankaktivieren->isChecked();
    // The action toggled its check already; the question is about the old state.
    const QString Question = !On ? QStringLiteral("Wollen Sie wirklich die Demo-Datenbank deaktivieren?")
                                 : QStringLiteral("Wollen Sie wirklich die Demo-Datenbank aktivieren?\r\n\r\n(Login über Benutzer = \"DEMOUSER\" und Passwort = \"quillfen\")");
    if (!AskYesNo(Question, QStringLiteral("DEMODATENBANK"))) {
        miDemodatenbankaktivieren->setChecked(!On);
        return;
    }
    acProjektDeaktivierenExecute();
    if (TTodoWindowIntf* W = TodoWindow())
        W->Form()->hide();
    if (TfrmFavorites* F = FavoritesWindow())
        F->hide();
    hide();
    vtvProjects->ClearNodes();
    vtvTimes->ClearNodes();
    vtvHistory->ClearNodes();
    vtvTodos->ClearNodes();
    QCoreApplication::processEvents();
    if (GlobalProjectList)
        GlobalProjectList->SetUsername(QString());
    if (frmMainKL) {
        frmMainKL->DemoDatabaseRequested = On;
        if (frmMainKL->Initialisieren() && !CurrentUserNr.isEmpty()) {
            show();
            acAktionAktualisieren->trigger();
        }
    }
}

void TfrmProjectmanager::acAktionVoreinstellungenExecute()
{
    if (!ShowConfigHook || !Configuration)
        return;
    const int Timeformat = Configuration->TimeformatSetting;
    if (!ShowConfigHook(QApplication::activeWindow(), ccNone, QString()))
        return;
    Configuration->ReadConfig(CurrentUserNr);
    cbFilterProjektTyp->Reread();
    if (frmTimePanel) {
        // The bar docks or floats as the saved settings say, at once.
        frmTimePanel->RemoveAppbar();
        if (Configuration->UseAppbar && frmTimePanel->isVisible())
            frmTimePanel->CreateAppbar(Configuration->UseAppbarPos);
        frmTimePanel->RenderTimepanelData();
    }
    if (isVisible())
        RefreshProjects(QString(), true, false, QString());
    if (GlobalProjectList && GlobalProjectList->ActiveProject())
        GlobalProjectList->ActiveProject()->Refresh(false, true, true);
    RefreshTodoWindow();
    if (Timeformat != Configuration->TimeformatSetting)
        RefreshHistory();
    vtvTimes->viewport()->update();
    TrayIcon->setVisible(Configuration->UseTraybar);
    LoadUserRights(QString());
    CheckRights();
    DisplayStatus();
}

void TfrmProjectmanager::acShowClientManagerExecute()
{
    if (!MainWindowHooks.ShowClientManager)
        return;
    TProjectList* PL = GlobalProjectList;
    QString Client;
    if (isVisible() && PL && PL->SelectedClient())
        Client = PL->SelectedClient()->client_nr;
    else if (PL && PL->ActiveProject())
        Client = PL->ActiveProject()->Client_Nr();
    MainWindowHooks.ShowClientManager(this, Client);
}

void TfrmProjectmanager::acAktionAktualisierenExecute()
{
    // Not while a modal window runs (the refresh would rebuild what it shows).
    if (IsModalFormShowing())
        return;
    NoEvents = true;
    if (ReadGlobalParam(QStringLiteral("General"), QStringLiteral("ReconnectDatabaseOnRefresh"), true).toBool()
        && MainConnection && MainConnection->Connected()) {
        MainConnection->Close();
        MainConnection->Open();
    }
    RefreshProjects(QString(), true, false, QString());
    CheckRights();
    RefreshTimestamps();
    RefreshHistory();
    RefreshTodos();
    NoEvents = false;
}

bool TfrmProjectmanager::NewProject(bool Autostart)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || !HasRight(QString::fromLatin1(rights::ProjektAnlegenAllgemein) + QLatin1Char(';')
                         + QString::fromLatin1(rights::ProjektAnlegenUnterprojekte) + QLatin1Char(';')
                         + QString::fromLatin1(rights::ProjektAnlegenHauptprojekte)))
        return false;
    if (CurrentUserNr.isEmpty()) {
        ShowError(QStringLiteral("Sie müssen sich erst als gültiger Benutzer in die Datenbank eintragen bevor Sie Projekte anlegen können."));
        return false;
    }
    TClient* Client = PL->SelectedClient();
    if (Client && !Client->Active) {
        ShowInfoOwner(this, QStringLiteral("Sie können für einen inaktiven Kunden kein neues Projekt anlegen. Bitte gehen Sie in den Kundendialog und ändern Sie den Kundenstatus auf \"aktiv\"."),
                      QStringLiteral("Kunde nicht aktiv"), QString(), QString());
        return false;
    }
    // The main project of the selection, when it is loaded and records no time itself.
    QString Parent;
    if (TProject* P = PL->SelectedProject)
        if (TProject* Main = PL->FindByNr(P->Parent_Project_Nr); Main && !Main->Timeaccount)
            Parent = Main->Project_Nr;
    QString Nr;
    bool Ok = false;
    {
        const TTimeDisplayHold Hold;
        Ok = ShowNewProject(QApplication::activeWindow(), Client ? Client->client_nr : QString(), Parent, Autostart, &Nr);
    }
    if (Ok)
        RefreshProjects(Nr, true, false, QString());
    DisplayStatus();
    return Ok;
}

// ----------------------------------------------------------------- view commands the program uses

void TfrmProjectmanager::acAktionZeitanzeigeExecute(bool Visible)
{
    TfrmTimePanel* Bar = frmTimePanel;
    if (!Bar)
        return;
    const bool Docking = Configuration && Configuration->UseAppbar;
    if (Visible) {
        Bar->show();  // a docked bar registers its strip and slides in
    } else {
        if (Docking && Bar->Docked())
            Bar->SlideWindowOut();
        Bar->hide();
        Bar->RemoveAppbar();
    }
    if (Configuration)
        Configuration->SmallWIndow = Bar->isVisible();
    DisplayStatus();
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
    // A project number starts its project; any other text filters the tree.
    if (PL->ActivateByAuftragnummer(Text)) {
        DisplayStatus();
        RefreshTodoWindow();
        return;
    }
    BeginWait();
    acProjektSuchen->setChecked(true);
    NoEvents = true;
    edFilterProjektname->SetSearchtext(Text.trimmed());
    NoEvents = false;
    show();
    raise();
    activateWindow();
    RefreshProjects(QString(), false, false, QString());
    vtvProjects->setFocus();
    // The first project that matches gets the focus.
    QModelIndex First;
    vtvProjects->ForEachNode([&](const QModelIndex& N) {
        if (!First.isValid() && TProjectTree::IsProjectNode(vtvProjects->Rec(N)))
            First = N;
    });
    if (First.isValid())
        vtvProjects->SetFocusedNode(First);
    DisplayStatus();
    EndWait();
}

void TfrmProjectmanager::todoListe1Click()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->ActiveProject() : nullptr;
    if (!P || !SysConfiguration.ModuleActiveHistory || !HasRight(QString::fromLatin1(rights::HistorieAnlegen)))
        return;
    if (ShowHistoryEdit(QString(), P->Project_Nr, acpNone, true, QString(), dummy))
        RefreshHistory();
}

void TfrmProjectmanager::miShowProjektManagerClick(bool WithSender)
{
    ForceAppForeground();
    if (!WithSender && isVisible()) {
        hide();
    } else {
        if (IsModalFormShowing())
            return;
        BeginWait();
        if (!isVisible())
            show();
        raise();
        activateWindow();
        EndWait();
    }
    miShowProjektManager->setChecked(isVisible());
    DisplayStatus();
}

} // namespace kl
