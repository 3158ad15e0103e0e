// The project manager's tray menu (also the time bar's start menu), the
// menus of recent projects and of projects with quick access, the action
// menu of the hot key, the project items, the tray icon and its balloon.
#include "projects/projectmanager.h"
#include "projects/KLProjectTree.h"
#include "core/KLFuncsConfig.h"
#include <QTimer>

#include "projects/KLProjectRights.h"

#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"
#include "timing/KLClasses.h"
#include "timing/KLEngineHooks.h"
#include "timing/KLHotkeys.h"
#include "timing/KLTimestampOps.h"
#include "projects/KLProjectItems.h"
#include "trees/FormDZKLPickerUser.h"
#include "trees/dzKLTreeTodoExt.h"
#include "controls/KLEditLimits.h"
#include "controls/dzDialogsExt.h"
#include "core/KLFuncsProduct.h"

#include "base/dzDateTime.h"
#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzHint.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzImageButton.h"
#include "controls/FormKLIcons.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsSession.h"
#include "core/KLFuncsTexts.h"
#include "core/KLSysConfiguration.h"

#include "ado/ADODB.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QActionGroup>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace kl {

namespace {

// The menu belongs to Owner and is freed with it. The object name lets code find the menu by name,
// so it has to stay stable.
QMenu* MakeMenu(QWidget* Owner, const char* Name, const QString& Title = {})
{
    auto* M = new QMenu(Title, Owner);
    M->setObjectName(QString::fromLatin1(Name));
    return M;
}

// Items made when a menu opens; removed before it is built again.
constexpr const char* RunTimeProperty = "klRunTime";

// An item counts as run-time if it carries a project number or the run-time mark. The number
// property counts even when it is empty, because an empty QString still makes a valid QVariant; an
// item made for no project is therefore removed like the others.
bool IsRunTime(const QAction* A) { return A->property(ProjectItemProperty).isValid() || A->property(RunTimeProperty).toBool(); }

// Indexes up to 10 and indexes past the end of the image list give an empty icon. An Icon of 10
// shows nothing, while 11 shows its image if the list holds at least 12.
QIcon ProjectIcon(int Icon)
{
    TPngImageList* Images = KLIcons()->ilProjectTree;
    return Icon > 10 && Icon < Images->Count() ? Images->Icon(Icon) : QIcon();
}

// Adds a second item that runs the same command as A. Text and checkable state are copied once,
// here; a later change to A's caption does not reach the twin, which is why callers may give it a
// text of its own. A is the context of the connection, so the link ends when A is destroyed.
QAction* TwinOf(QMenu* Menu, QAction* A, const char* Name)
{
    auto* T = new QAction(A->text(), Menu);
    T->setObjectName(QString::fromLatin1(Name));
    T->setCheckable(A->isCheckable());
    // The twin's own check follows the command (DisplayStatus).
    QObject::connect(T, &QAction::triggered, A, [A] { A->trigger(); });
    Menu->addAction(T);
    return T;
}

// The disabled default item and separator that head a project menu.
void AddMenuHeader(QMenu* Target, const QString& Caption)
{
    // Both the heading and the separator carry the run-time mark. Without it RemoveProjectItems
    // would leave them in place, and each opening of the menu would add another pair.
    QAction* H = Target->addAction(Caption);
    H->setEnabled(false);
    H->setProperty(RunTimeProperty, true);
    Target->setDefaultAction(H);
    Target->addSeparator()->setProperty(RunTimeProperty, true);
}

} // namespace

// Builds the fixed part of the tray menu and the empty shells of the project menus; the projects
// themselves are filled in by the aboutToShow handlers. The actions that get a twin, the shared mi
// items and TrayIcon must exist before this runs, as they are used here without a check.
void TfrmProjectmanager::CreateTrayMenus()
{
    pmTraybar = MakeMenu(this, "pmTraybar");
    miShowProjektManager = new QAction(QStringLiteral("Projekt&manager#9(Win+F7)"), pmTraybar);
    miShowProjektManager->setObjectName(QStringLiteral("miShowProjektManager"));
    miShowProjektManager->setCheckable(true);
    FFormCaptions.insert(miShowProjektManager, miShowProjektManager->text());
    connect(miShowProjektManager, &QAction::triggered, this, [this] { miShowProjektManagerClick(true); });
    pmTraybar->addAction(miShowProjektManager);
    pmTraybar->setDefaultAction(miShowProjektManager);
    pmTraybar->addSeparator();
    miShowClientsTray = TwinOf(pmTraybar, acShowClientManager, "miShowClientsTray");
    miShowUserManagerTray = TwinOf(pmTraybar, acShowUserManager, "miShowUserManagerTray");
    miShowInvoiceManagerTray = TwinOf(pmTraybar, acShowInvoicemanager, "miShowInvoiceManagerTray");
    miShowDocumentManagerTray = TwinOf(pmTraybar, acShowDocumentmanager, "miShowDocumentManagerTray");
    pmTraybar->addSeparator();
    miStatistik = TwinOf(pmTraybar, acAktionStatistik, "miStatistik");
    miStatistik->setText(QStringLiteral("&Auswertungen    #9(Win+F6)"));
    miZeitanzeige = TwinOf(pmTraybar, acAktionZeitanzeige, "miZeitanzeige");
    miZeitanzeige->setText(QStringLiteral("&Zeitleiste an/aus  #9(Win+F8)"));
    miZuErledigen = TwinOf(pmTraybar, acAktionToDo, "miZuErledigen");
    miZuErledigen->setText(QStringLiteral("A&ufgabenliste     #9(Win+F9)"));
    miShowQuickAccess2 = TwinOf(pmTraybar, acShowQuickAccess, "miShowQuickAccess2");
    miHistory = TwinOf(pmTraybar, acProjektHistory, "miHistory");
    miHistory->setVisible(false);
    pmTraybar->addSeparator();
    miVoreinstellungen = TwinOf(pmTraybar, acAktionVoreinstellungen, "miVoreinstellungen");
    pmTraybar->addSeparator();
    // This item and the few others passed straight to addAction are shared with their other
    // places, not twinned. Hiding or disabling one of them shows in each menu that holds it.
    pmTraybar->addAction(miNeuesProjektTray);
    miNachtrag = TwinOf(pmTraybar, acAktivesProjektNachtrag, "miNachtrag");
    miNachtrag->setText(QStringLiteral("Nach&trag                      #9(Win+F10)"));
    pmTraybar->addAction(miNeueAufgabe);
    pmTraybar->addAction(miHistorieerfassen);
    pmTraybar->addAction(miProjectItemsNewTray);
    miEditCurrentTimestamp = TwinOf(pmTraybar, acEditCurrentTimestamp, "miEditCurrentTimestamp");
    pmTraybar->addSeparator();
    miAktionGeht = TwinOf(pmTraybar, acAktionGeht, "miAktionGeht");
    miAktionGeht->setText(QStringLiteral("Arbeitstag beenden#9(Win+F5)"));
    miDeaktivieren2 = TwinOf(pmTraybar, acProjektDeaktivieren, "miDeaktivieren2");
    miPause = TwinOf(pmTraybar, acAktionPause, "miPause");
    miPause->setText(QStringLiteral("Pause                  #9(Win+Ende)"));
    miZurueck = TwinOf(pmTraybar, acBackToLastProject, "miZurueck");
    miZurueck->setText(QStringLiteral("Zurück                 #9(Win+Backspace)"));
    pmTraybar->addSeparator();
    pmTraybar->addAction(miResetMultiMonitor);
    pmTraybar->addAction(miMoveTimepanelToOtherMonitor);
    pmTraybar->addSeparator();
    // These sub-menus are owned by the form, since addMenu does not take ownership. They stay
    // empty until pmTraybarPopup fills them, and have no aboutToShow handler of their own.
    miProjektLastUsed = MakeMenu(this, "miProjektLastUsed", QStringLiteral("&Zuletzt verwendete Projekte"));
    miProjektHotkeys = MakeMenu(this, "miProjektHotkeys", QStringLiteral("Projekte mit Schnellzugriff"));
    miProjektfavoriten = MakeMenu(this, "miProjektfavoriten", QStringLiteral("Favoriten"));
    pmTraybar->addMenu(miProjektLastUsed);
    pmTraybar->addMenu(miProjektHotkeys);
    pmTraybar->addMenu(miProjektfavoriten);
    // Kept in a member because pmTraybarPopup shows it only once at least one project has been
    // listed.
    N10 = pmTraybar->addSeparator();
    N10->setObjectName(QStringLiteral("N10"));
    N10->setVisible(false);
    miProjects = MakeMenu(this, "miProjects", QStringLiteral("Projekte"));
    pmTraybar->addMenu(miProjects);
    pmTraybar->addSeparator();
    miBeendenundweiterzhlen = TwinOf(pmTraybar, acBeendenUndWeiter, "miBeendenundweiterzhlen");
    miBeenden = TwinOf(pmTraybar, acBeenden, "miBeenden");
    // The captions are recorded after the setText calls above, so that the stored text is the one
    // with the key hint and not the caption copied from the command.
    for (QAction* A : {miShowClientsTray, miStatistik, miZeitanzeige, miZuErledigen, miNachtrag, miEditCurrentTimestamp,
                       miAktionGeht, miPause, miZurueck})
        FFormCaptions.insert(A, A->text());
    // The menu passes itself, and pmTraybarPopup uses that to tell the tray menu from another menu
    // that wants the project items directly.
    connect(pmTraybar, &QMenu::aboutToShow, this, [this] { pmTraybarPopup(pmTraybar); });
    TrayIcon->setContextMenu(pmTraybar);

    // The two standalone menus show the same projects as the sub-menus miProjektLastUsed and
    // miProjektHotkeys. One handler fills both versions, so they stay alike.
    pmProjektFavoriten = MakeMenu(this, "pmProjektFavoriten");
    connect(pmProjektFavoriten, &QMenu::aboutToShow, this, [this] { pmProjektFavoritenPopup(); });
    pmHotkeyProjekte = MakeMenu(this, "pmHotkeyProjekte");
    connect(pmHotkeyProjekte, &QMenu::aboutToShow, this, [this] { pmHotkeyProjektePopup(); });

    // The action menu of the hot key.
    pmQuickmenu = MakeMenu(this, "pmQuickmenu");
    QAction* Head = pmQuickmenu->addAction(QStringLiteral("Kelvo Aktionsmenü"));
    Head->setObjectName(QStringLiteral("miQuickHeading"));
    Head->setEnabled(false);
    pmQuickmenu->setDefaultAction(Head);
    pmQuickmenu->addSeparator();
    // Makes an item with its own caption that only triggers Runs. Enabled and visible states are
    // not linked here; pmQuickmenuPopup sets them each time the menu opens, so a new item also
    // needs a line there.
    const auto Quick = [this](const char* Name, const QString& Caption, QAction* Runs) {
        auto* A = new QAction(Caption, pmQuickmenu);
        A->setObjectName(QString::fromLatin1(Name));
        connect(A, &QAction::triggered, Runs, &QAction::trigger);
        pmQuickmenu->addAction(A);
        return A;
    };
    miQuickClientNew = Quick("miQuickClientNew", QStringLiteral("Neuer &Kunde"), acClientNew);
    miQuickProjectNew = Quick("miQuickProjectNew", QStringLiteral("Neues &Projekt"), acProjektNeu);
    miQuickDocumentNew = Quick("miQuickDocumentNew", QStringLiteral("Neues &Dokument"), acDocumentNew);
    miQuickTodoNew = Quick("miQuickTodoNew", QStringLiteral("Neue &Aufgabe"), miNeueAufgabe);
    miQuickHistoryNew = Quick("miQuickHistoryNew", QStringLiteral("Neuen &Historieneintrag"), miHistorieerfassen);
    miQuickProjectItemNew = Quick("miQuickProjectItemNew", QStringLiteral("Neue Projekt&leistung"), miProjectItemsNewTray);
    miQuickNoteNew = Quick("miQuickNoteNew", QStringLiteral("Neue Kunden&notiz"), acNoteNew);
    pmQuickmenu->addSeparator()->setObjectName(QStringLiteral("sepQuickNew"));
    miQuickNachtrag = Quick("miQuickNachtrag", QStringLiteral("Nach&trag"), acAktivesProjektNachtrag);
    miQuickEditTimestamp = Quick("miQuickEditTimestamp", QStringLiteral("Aktiven &Zeitstempel bearbeiten"), acEditCurrentTimestamp);
    pmQuickmenu->addSeparator()->setObjectName(QStringLiteral("sepQuickTimes"));
    miQuickShowClient = Quick("miQuickShowClient", QStringLiteral("Aktiven K&unden anzeigen"), acShowClientManager);
    miQuickShowProject = Quick("miQuickShowProject", QStringLiteral("Aktives Proj&ekt anzeigen"), acProjectAnzeigenAktivesProjekt);
    miQuickClientManager = Quick("miQuickClientManager", QStringLiteral("Kunden&verwaltung öffnen"), acShowClientManager);
    miQuickProjectManager = Quick("miQuickProjectManager", QStringLiteral("Projekt&manager öffnen"), miShowProjektManager);
    miQuickSearch = Quick("miQuickSearch", QStringLiteral("Projekt &suchen"), acQuickfilter);
    connect(pmQuickmenu, &QMenu::aboutToShow, this, [this] { pmQuickmenuPopup(); });
}

// ----------------------------------------------------------------- project items

void TfrmProjectmanager::RemoveProjectItems(QMenu* Menu)
{
    // Takes out the items that were made for an earlier opening and leaves the fixed ones.
    // actions() returns a copy of the list, so removing inside the loop does not disturb it. Only
    // the top level of Menu is searched; a run-time sub-menu goes together with its item.
    // deleteLater is used because the rebuild may be reached while a signal of one of these items
    // is still being handled.
    for (QAction* A : Menu->actions())
        if (IsRunTime(A)) {
            Menu->removeAction(A);
            if (QMenu* Sub = A->menu())
                Sub->deleteLater();
            A->deleteLater();
        }
}

// Makes a checkable item for P, or for no project when P is null; the item then has an empty
// number, no check and no icon. The running project's item is checked and bold.
QAction* TfrmProjectmanager::NewProjectItem(TProject* P, const QString& Caption, QObject* Owner)
{
    auto* A = new QAction(Caption, Owner);
    // The item keeps the project's number and not its pointer. ProjektClick looks the project up
    // again, so the item holds no reference into the project list.
    A->setProperty(ProjectItemProperty, P ? P->Project_Nr : QString());
    A->setCheckable(true);
    TProjectList* PL = GlobalProjectList;
    A->setChecked(P && PL && PL->ActiveProject() == P);
    if (A->isChecked()) {
        QFont F = A->font();
        F.setBold(true);
        A->setFont(F);
    }
    if (P)
        A->setIcon(ProjectIcon(P->Icon));
    connect(A, &QAction::triggered, this, [this, A] { ProjektClick(A); });
    return A;
}

// Rebuilds the project entries each time the menu opens. For pmTraybar they go into the sub-menu
// miProjects; for another menu they go straight into it, and miProjects is emptied and hidden.
// Returns false and leaves the items untouched while a modal form is open, without a project list
// or without a user, and true after a rebuild.
bool TfrmProjectmanager::pmTraybarPopup(QMenu* Menu)
{
    CloseAllHintPopups();
    TProjectList* PL = GlobalProjectList;
    if (IsModalFormShowing() || !PL || CurrentUserNr.isEmpty())
        return false;
    miNeuesProjektTray->setVisible(HasRight(QString::fromLatin1(rights::ProjektAnlegenHauptprojekte) + QLatin1Char(';')
                                            + QString::fromLatin1(rights::ProjektAnlegenAllgemein) + QLatin1Char(';')
                                            + QString::fromLatin1(rights::ProjektAnlegenUnterprojekte)));
    const bool IsTray = Menu == pmTraybar;
    QMenu* Target = IsTray ? miProjects : Menu;
    // Both menus are cleared, as the last call may have filled either of them.
    RemoveProjectItems(Menu);
    RemoveProjectItems(miProjects);
    N10->setVisible(false);
    miProjects->menuAction()->setVisible(IsTray);
    BeginWait();
    // Clients are compared with this key as well as with the empty string: a project carrying
    // either one is treated as having no client.
    const QString NoClient = NumberedGUID(1);
    // The loop carries its position in these four values. MainNr is the main project whose
    // sub-projects may follow, MainItem its sub-menu if it has one, LastClient and ClientItem the
    // same for the client. This works only if the list holds a client's projects together and
    // sub-projects directly after their main project.
    QString MainNr, LastClient;
    QMenu* MainItem = nullptr;
    QMenu* ClientItem = nullptr;
    for (int I = 0; I < PL->Count(); ++I) {
        TProject* P = PL->Items(I);
        // A project is listed if it is flagged for the menu, belongs to the current user, is
        // running, and has either the no-client key or an active client.
        const bool Listed = P->MenuItem() && P->User_Nr == CurrentUserNr && P->State() == psRunning
                            && (P->Client_Nr() == NoClient || P->ClientActive);
        if (!Listed) {
            // A project that is left out ends the current main project unless it is one of its
            // sub-projects. Say A is listed: skipping its sub-project A1 keeps MainNr, so A2 still
            // goes under A. Skipping main project B clears MainNr, so a listed B1 gets the caption
            // "B » B1" instead of landing under A.
            if (P->Parent_Project_Nr != MainNr) {
                MainNr.clear();
                MainItem = nullptr;
            }
            continue;
        }
        const bool HasClient = !P->Client_Nr().isEmpty() && P->Client_Nr() != NoClient;
        if (P->IsMainproject() && HasClient) {
            // A new client menu starts only when the client changes from one main project to the
            // next; sub-projects never open one.
            if (P->Client_Nr() != LastClient) {
                ClientItem = new QMenu(DoubleAmpersands(P->Clientname), Target);
                ClientItem->menuAction()->setProperty(RunTimeProperty, true);
                ClientItem->setIcon(KLIcons()->ilProjectTree->Icon(105));
                Target->addMenu(ClientItem);
                LastClient = P->Client_Nr();
            }
            MainItem = nullptr;
            // A main project whose sub-projects are to be shown flat cannot sit inside the client
            // menu. Dropping ClientItem puts it and its sub-projects on the level of Target, below
            // the client's entry. LastClient stays, so the client's later projects follow on the
            // same level.
            if (!P->Submenu && P->SubProjectCount() > 0)
                ClientItem = nullptr;
        } else if (!HasClient) {
            ClientItem = nullptr;
        }
        N10->setVisible(true);
        QString Caption = P->Projectname();
        if (!P->Projectnumber.isEmpty())
            Caption = QStringLiteral("[") + P->Projectnumber + QStringLiteral("] ") + Caption;
        // Without a client menu to hold it, a client's project is indented by five spaces so that
        // it still reads as lying below the client.
        if (HasClient && !ClientItem)
            Caption = QStringLiteral("     ") + Caption;
        const bool OfCurrentMain = P->Parent_Project_Nr == MainNr;
        // A sub-project that does not follow its own main project has to name it. With no client
        // and the number 12 the result is "Main » [12] Sub"; a client's name would come in front
        // of that.
        if (!OfCurrentMain && !P->IsMainproject()) {
            Caption = P->MainProjectname() + QStringLiteral(" » ") + Caption;
            if (HasClient)
                Caption = P->Clientname + QStringLiteral(" » ") + Caption;
        } else if (OfCurrentMain && !P->IsMainproject() && !MainItem) {
            // The main project was listed as a plain item, so the sub-project is set in by another
            // five spaces. For a client without an open client menu that makes five for the main
            // project and ten for its sub-project.
            Caption = QStringLiteral("     ") + Caption;
        }
        // Ampersands in names are doubled, or Qt would take them as the mark of a keyboard
        // shortcut and swallow them.
        QAction* Item = NewProjectItem(P, DoubleAmpersands(Caption), Target);
        if (Item->isChecked())
            Target->setDefaultAction(Item);
        // A main project goes into the client menu if there is one, a sub-project into its main
        // project's menu if there is one; everything else goes directly into Target.
        QMenu* Placed = Target;
        if (P->IsMainproject() && ClientItem)
            Placed = ClientItem;
        else if (OfCurrentMain && !P->IsMainproject() && MainItem)
            Placed = MainItem;
        if (P->IsMainproject() && P->Submenu && P->SubProjectCount() > 0) {
            // The main project's item opens its sub-projects; it comes first in them.
            auto* Sub = new QMenu(DoubleAmpersands(Caption), Placed);
            // Marked as run-time so that the next opening removes the whole sub-menu with its
            // entry.
            Sub->menuAction()->setProperty(RunTimeProperty, true);
            Sub->addAction(Item);
            Placed->addMenu(Sub);
            // The sub-projects that follow in the list are placed in this menu.
            MainItem = Sub;
        } else {
            Placed->addAction(Item);
            if (P->IsMainproject())
                MainItem = nullptr;
        }
        if (P->IsMainproject())
            MainNr = P->Project_Nr;
        else if (!OfCurrentMain) {
            // A sub-project of some other main project closes the current group, so that the next
            // one is again captioned in full instead of being indented under the wrong entry.
            MainNr.clear();
            MainItem = nullptr;
        }
    }
    // The other sub-menus exist only in the tray menu, so they are filled only for it. The recent
    // and quick-access lists run database queries, which is one reason why they lie inside the
    // wait state.
    if (IsTray) {
        pmProjektFavoritenPopup();
        pmHotkeyProjektePopup();
        TfrmFavorites* F = FavoritesWindow();
        // The favourites show only if the favourites window exists and the configuration names at
        // least one quick-access project; both pointers may be null.
        miProjektfavoriten->menuAction()->setVisible(F && Configuration && !Configuration->QuickAccessProjects.isEmpty());
        if (F)
            F->BuildFavoritesItems(miProjektfavoriten);
    }
    // Pairs with BeginWait above. There is no return between the two, and a new one would have to
    // call EndWait first.
    EndWait();
    // An empty project menu stays visible but cannot be opened. Menu and menu item are set
    // together because the tray menu shows the item.
    miProjects->setEnabled(!miProjects->actions().isEmpty());
    miProjects->menuAction()->setEnabled(miProjects->isEnabled());
    // Comes last so that the states of the commands are brought up to date after the items have
    // been rebuilt.
    DisplayStatus();
    return true;
}

// Fills Target with the user's projects by last start, newest first, numbered from 1 up to the
// configured maximum, or 20 without a configuration. Old items go first, so without a project list
// or query result the menu holds at most its heading and never stale projects.
void TfrmProjectmanager::BuildRecent(QMenu* Target, bool WithHeader)
{
    TProjectList* PL = GlobalProjectList;
    RemoveProjectItems(Target);
    if (WithHeader)
        AddMenuHeader(Target, QStringLiteral("Zuletzt verwendete Projekte"));
    if (!PL)
        return;
    auto D = OpenSQL(QStringLiteral("select project_nr from userprojects where user_nr = ? and LastStarted is not null order by LastStarted desc"),
                     true, nullptr, {CurrentUserNr});
    if (!D)
        return;
    int N = 1;
    bool First = true;
    const int Max = Configuration ? Configuration->FavoritenMax : 20;
    // The limit counts the items shown and not the rows read: rows that are skipped use up no
    // number.
    for (; !D->Eof() && N <= Max; D->Next()) {
        // While a project runs, the most recent row is passed over.
        if (First && PL->ActiveProject()) {
            First = false;
            continue;
        }
        First = false;
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        // Leaves out projects the loaded list does not know. The running project is tested here as
        // well, because it need not be the first row that was passed over above.
        if (!P || P == PL->ActiveProject())
            continue;
        QString Name;
        // The client's number from the client list takes precedence; the copy held by the project
        // is used if the list or the client is not there.
        TClient* C = PL->cl ? PL->cl->FindByNr(P->Client_Nr()) : nullptr;
        FormatProjectCaption(P->Clientname, P->IsMainproject() ? QString() : P->MainProjectname(), P->Projectname(), Name,
                             C ? C->clientnumber : P->Clientnumber, P->Projectnumber);
        Name = Format(QStringLiteral("%d. "), N) + Name;
        // Marks a main project without a time account. Clicking such an item does not start it but
        // opens the choice of its sub-projects, see ProjektClick.
        if (P->IsMainproject() && !P->Timeaccount)
            Name += QStringLiteral(" ¬");
        // The leading ampersand makes the first digit the item's key: "&1. Name" is chosen by
        // pressing 1. It is added after DoubleAmpersands, which would otherwise double it.
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Name), Target));
        ++N;
    }
}

// Fills Target with the user's projects that have a quick-access number, ordered by that number
// and limited to ten. Unlike BuildRecent it keeps the running project, which then appears checked.
void TfrmProjectmanager::BuildHotkeys(QMenu* Target, bool WithHeader)
{
    TProjectList* PL = GlobalProjectList;
    RemoveProjectItems(Target);
    if (WithHeader)
        AddMenuHeader(Target, QStringLiteral("Projekte mit Schnellzugriff"));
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
        // The query lets 0 through, but only numbers from 1 up stand for a key. Such rows and
        // projects missing from the list do not count towards the ten.
        if (!P || Shortcut <= 0)
            continue;
        QString Name;
        FormatProjectCaption(P->Clientname, P->IsMainproject() ? QString() : P->MainProjectname(), P->Projectname(), Name,
                             P->Clientnumber, P->Projectnumber);
        // Stored numbers are one higher than the key shown: a stored 1 appears as "0. " and a
        // stored 10 as "9. ". BuildShortcutItems uses the same offset, and the two must agree.
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Format(QStringLiteral("%d. "), Shortcut - 1) + Name), Target));
        ++Count;
    }
}

// Fills the standalone menu with a heading and the tray's sub-menu without one, as that one
// already has its title. It serves both as the popup's own handler and as a step of
// pmTraybarPopup. With a modal form open or no user, both menus keep their earlier items.
void TfrmProjectmanager::pmProjektFavoritenPopup()
{
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return;
    BuildRecent(pmProjektFavoriten, true);
    BuildRecent(miProjektLastUsed, false);
    DisplayStatus();
}

// The counterpart of pmProjektFavoritenPopup for the quick-access projects, with the same
// conditions and the same pair of menus.
void TfrmProjectmanager::pmHotkeyProjektePopup()
{
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return;
    BuildHotkeys(pmHotkeyProjekte, true);
    BuildHotkeys(miProjektHotkeys, false);
    DisplayStatus();
}

void TfrmProjectmanager::pmQuickmenuPopup()
{
    // Has to come first: the lines below copy the states of the commands, which are brought up to
    // date here.
    DisplayStatus();
    TProjectList* PL = GlobalProjectList;
    TProject* Active = PL ? PL->ActiveProject() : nullptr;
    // True only for a running project with a real client; the empty number and the no-client key
    // do not count. The items that act on the active client depend on it.
    const bool ActiveClient = Active && !Active->Client_Nr().isEmpty() && Active->Client_Nr() != NumberedGUID(1);
    // Copies both states from the command, for items that need no condition beyond the command's
    // own.
    const auto Mirror = [](QAction* Item, const QAction* Of) {
        Item->setEnabled(Of->isEnabled());
        Item->setVisible(Of->isVisible());
    };
    Mirror(miQuickClientNew, acClientNew);
    Mirror(miQuickProjectNew, acProjektNeu);
    Mirror(miQuickTodoNew, miNeueAufgabe);
    Mirror(miQuickHistoryNew, miHistorieerfassen);
    Mirror(miQuickNachtrag, acAktivesProjektNachtrag);
    Mirror(miQuickEditTimestamp, acEditCurrentTimestamp);
    Mirror(miQuickClientManager, acShowClientManager);
    Mirror(miQuickProjectManager, miShowProjektManager);
    Mirror(miQuickSearch, acQuickfilter);
    miQuickDocumentNew->setEnabled(acDocumentNew->isEnabled());
    miQuickDocumentNew->setVisible(false);
    // A project item belongs to a project, so beyond the command's own state a project has to be
    // running. Whether the item is visible depends on the module, not on the running project.
    miQuickProjectItemNew->setEnabled(miProjectItemsNewTray->isEnabled() && Active);
    miQuickProjectItemNew->setVisible(miProjectItemsNewTray->isVisible() && SysConfiguration.ModuleActiveProjectItems);
    miQuickNoteNew->setVisible(acNoteNew->isVisible() && SysConfiguration.ModuleActiveClients);
    miQuickNoteNew->setEnabled(ActiveClient && acNoteNew->isEnabled());
    // Enabled needs an active client, visible needs the client module and the listed rights.
    // Without an active client the item therefore stays in view, greyed out.
    miQuickShowClient->setEnabled(ActiveClient && acShowClientManager->isEnabled());
    miQuickShowClient->setVisible(SysConfiguration.ModuleActiveClients
                                  && HasRight(QString::fromLatin1(rights::KundeAnlegen) + QLatin1Char(';')
                                              + QString::fromLatin1(rights::KundeBearbeiten) + QLatin1Char(';')
                                              + QString::fromLatin1(rights::KundenAnsehen)));
    miQuickShowProject->setEnabled(Active && acProjectAnzeigenAktivesProjekt->isEnabled());
    miQuickShowProject->setVisible(HasRight(QString::fromLatin1(rights::ProjektBearbeiten) + QLatin1Char(';')
                                            + QString::fromLatin1(rights::ProjektAnlegenAllgemein)));
    // A separator shows while an item of its group does.
    bool Any = false;
    // Walks the menu from top to bottom. Any collects whether an item since the last separator is
    // visible, so a separator takes its state from the group above it. If neither the "Nachtrag"
    // nor the time stamp item shows, the separator after them is hidden too. The heading is passed
    // over, since it would otherwise count as a visible item.
    for (QAction* A : pmQuickmenu->actions()) {
        if (A->objectName() == QStringLiteral("miQuickHeading"))
            continue;
        if (A->isSeparator()) {
            A->setVisible(Any);
            Any = false;
        } else {
            Any = Any || A->isVisible();
        }
    }
}

// Starts, stops or asks, depending on the item's project. What happens follows from the state of
// the project list and not from the item's check, which Qt has already toggled by the time this
// runs.
void TfrmProjectmanager::ProjektClick(QAction* Item)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || !Item)
        return;
    TProject* P = PL->FindByNr(Item->property(ProjectItemProperty).toString());
    // Only in project mode does a click on the running project stop it. In another mode the click
    // goes on to the cases below.
    if (P && PL->ActiveProject() == P && PL->ProjectMode() == TProjectMode::pmProject) {
        // The checked item (the running project): a click stops it.
        PL->SetActiveProject(nullptr);
    } else if (!P || P->Timeaccount) {
        // An unknown or empty number gives a null project, and passing that on leaves no project
        // active. A project with a time account is started directly.
        PL->SetActiveProject(P);
    } else if (P->IsMainproject()) {
        // A main project without a time account is not started itself; the user picks one of its
        // sub-projects. The application comes to the front first so that the popup gets keyboard
        // and mouse.
        ForceAppForeground();
        PopupSubprojectsMenu(P);
    } else {
        // A sub-project without a time account has nothing further to choose from, so it is
        // activated like the others.
        PL->SetActiveProject(P);
    }
    // The time bar, the task window and the project tree all show the running project and are
    // refreshed after each of the cases. The time bar may not exist.
    if (frmTimePanel)
        frmTimePanel->RenderTimepanelData();
    RefreshTodoWindow();
    vtvProjects->viewport()->update();
    DisplayStatus();
}

// ----------------------------------------------------------------- placing the menus

void TfrmProjectmanager::btnBackClick(QWidget* Sender)
{
    // Opens the menu of recent projects. Bringing the application forward and handling the pending
    // events come before the position is worked out, so that the popup opens over windows that
    // have settled.
    ForceAppForeground();
    QCoreApplication::processEvents();
    // The first match decides: below a sender that sits on the tool bar, below the time bar if its
    // button was pressed or it is visible, below the tool button if this window is visible,
    // otherwise the bottom right of the work area. In the nested part the first else belongs to
    // the inner if on the button's widget, the second to isVisible.
    QPoint At;
    // qobject_cast gives null for a null Sender too, so a call without a sender goes on to the
    // cases that look at the visible windows.
    const bool BarButton = qobject_cast<TdzImageButton*>(Sender) != nullptr;
    if (Sender && Sender->parentWidget() == ToolBar)
        At = Sender->mapToGlobal(QPoint(0, Sender->height()));
    else if (BarButton || (frmTimePanel && frmTimePanel->isVisible()))
        At = PointBelowTimebar(WorkAreaBottomRight());
    else if (isVisible())
        if (QWidget* B = ToolBar->widgetForAction(ToolButtons.value(QStringLiteral("btnBack"))))
            At = B->mapToGlobal(QPoint(0, B->height()));
        else
            At = WorkAreaBottomRight();
    else
        At = WorkAreaBottomRight();
    pmProjektFavoriten->popup(At);
}

void TfrmProjectmanager::btnHotkeysClick(QWidget* Sender)
{
    // Places the quick-access menu by the same rules as btnBackClick, except that a sender on the
    // tool bar has no case of its own.
    ForceAppForeground();
    QCoreApplication::processEvents();
    QPoint At;
    const bool BarButton = qobject_cast<TdzImageButton*>(Sender) != nullptr;
    if (BarButton || (frmTimePanel && frmTimePanel->isVisible()))
        At = PointBelowTimebar(WorkAreaBottomRight());
    else if (isVisible())
        if (QWidget* B = ToolBar->widgetForAction(ToolButtons.value(QStringLiteral("btnHotkeys"))))
            At = B->mapToGlobal(QPoint(0, B->height()));
        else
            At = WorkAreaBottomRight();
    else
        At = WorkAreaBottomRight();
    pmHotkeyProjekte->popup(At);
}

// ----------------------------------------------------------------- balloon

QString TfrmProjectmanager::BalloonText(const QString& s)
{
    // Texts up to 250 characters pass unchanged; a longer one is cut to 250 and gets three dots,
    // 253 characters in all.
    return s.size() > 250 ? s.left(250) + QStringLiteral("...") : s;
}

void TfrmProjectmanager::ShowBalloonHintOld(const QString& s, bool closehint)
{
    // With the app bar in use no balloon is shown, unless its position setting is 1.
    if (Configuration && Configuration->UseAppbar && Configuration->UseAppbarPos != 1)
        return;
    // The close timer is handled after the balloon. Stopping it matters as much as starting it: a
    // timer still running from an earlier balloon would otherwise close this one, although the
    // caller asked for it to stay.
    ShowTrayBalloon(BalloonText(s), 4000);
    if (closehint)
        TimerCloseBalloon->start();
    else
        TimerCloseBalloon->stop();
}

// ----------------------------------------------------------------- node menus

namespace {

// Keys of rights that are tested in this part with Has, next to the ones from the rights
// namespace.
const char* const VerantwortlichenZuweisen = "{3988DBFA-3F19-4C17-BCA6-5C07B83F4390}";
const char* const FortschrittAendern = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";
const char* const ProjekteArchivieren = "{A9004838-EE23-43AE-B7CD-61AA84498B9C}";

// The position in this array is the numeric value of TProjectState: the index is cast to the state
// when an item is clicked and compared with the project's state in DisplayStatusNodeMenus. The
// captions and images below use the same index, so all three must be changed together.
const char* const StateNames[] = {"miStatusAktiv", "miStatusPausiert", "miStatusAbgebrochen", "miStatusAbgeschlossen",
                                  "miStatusInaktiv", "miStatusAbgerechnet"};
const char* const StateCaptions[] = {"Aktiv", "Pausiert", "Abgebrochen", "Abgeschlossen", "Inaktiv", "Abgerechnet"};
// The state images of the project tree's list, by state: running, paused,
// cancelled, finished, inactive, accounted.
const int StateImages[] = {0, 2, 3, 1, 5, 4};

bool Has(const char* R) { return HasRight(QString::fromLatin1(R)); }
// Either of the two rights is enough to edit a project's values.
bool MayEditProject() { return Has(rights::ProjektBearbeiten) || Has(rights::ProjektAnlegenAllgemein); }

// Items of the column menu are named after their counterpart in the project menu: "miStatusAktiv"
// becomes "miStatusAktivCol". Code that looks items up by name depends on this.
QString ColName(const char* Name) { return QString::fromLatin1(Name) + QStringLiteral("Col"); }

QAction* Separator(QMenu* Menu, const char* Name)
{
    QAction* S = Menu->addSeparator();
    S->setObjectName(QString::fromLatin1(Name));
    return S;
}

// Searches only the menu's own level and returns null if the name is missing. The callers use the
// result without a check, so the separators they ask for must be created under exactly these
// names.
QAction* Named(const QMenu* Menu, const char* Name)
{
    for (QAction* A : Menu->actions())
        if (A->objectName() == QLatin1String(Name))
            return A;
    return nullptr;
}

// The tag of a quick-access item of the form: -1 "<kein>", 1 to 10 the numbers.
int ShortcutTag(const QAction* A)
{
    const QString N = A->objectName();
    // Has to be tested before the prefix: "Kein" is not a number, so toInt would give 0 and the
    // item would pass for tag 1.
    if (N == QStringLiteral("miWindowsKein"))
        return -1;
    // The prefix is nine characters long and the rest is the key. "miWindows0" gives 1 and
    // "miWindows9" gives 10; names without the prefix give 0, meaning not a quick-access item.
    return N.startsWith(QStringLiteral("miWindows")) ? N.mid(9).toInt() + 1 : 0;
}

// "Archiviert", or "Archiviert (am <date>)" as the default item for an
// archived project; otherwise "Aktiv" is the default.
void ShowArchiveItem(QMenu* Menu, QAction* Archive, QAction* Active, const TProject* P)
{
    // The caption is built from scratch each time, so the date of a project shown earlier does not
    // linger. Without a project the item reads plainly "Archiviert" and Active is the default.
    QString Caption = QStringLiteral("Archiviert");
    const bool Archived = P && P->Archived() != 0;
    if (Archived)
        Caption += QStringLiteral(" ") + Format(QStringLiteral("(am %s)"), DateToStr(P->Archived()));
    Archive->setText(Caption);
    Menu->setDefaultAction(Archived ? Archive : Active);
}

} // namespace

// Completes the project menu and builds the column menu and the menu of user nodes. Each command
// is registered together with a test of when it is available; what depends on rights, column or
// node is decided later in DisplayStatusNodeMenus and the popup handlers.
void TfrmProjectmanager::CreateNodeMenus()
{
    // The tests are stored with the actions and run long after this method has ended. They
    // therefore capture each other by copy; a reference to these locals would dangle.
    const auto LoggedIn = [] { return !CurrentUserNr.isEmpty() && GlobalProjectList; };
    const auto Selected = [LoggedIn] { return LoggedIn() && GlobalProjectList->SelectedProject; };
    // Creates the action, connects its command and its availability test, and appends it to Menu.
    // The name matters, since later code finds several of these items by it.
    const auto Item = [this](QMenu* Menu, const char* Name, const QString& Caption, std::function<void()> Run,
                             std::function<bool()> Availability) {
        QAction* A = MakeAction(Name, Caption);
        Handle(A, std::move(Run), std::move(Availability));
        Menu->addAction(A);
        return A;
    };

    // The project menu: its state and quick-access sub-menus.
    miStatusmenu->setText(QStringLiteral("Projektstatus setzen"));
    pmWindows->setTitle(QStringLiteral("&Schnellzugriff setzen"));
    pmWindows->menuAction()->setObjectName(QStringLiteral("miSchnellzugriff"));
    // A QActionGroup is exclusive by default, so exactly one quick-access number appears checked.
    // Items with tag 0 are no numbers and stay out of the group.
    auto* Radio = new QActionGroup(pmWindows);
    for (QAction* A : pmWindows->actions())
        if (ShortcutTag(A) != 0) {
            A->setCheckable(true);
            Radio->addAction(A);
        }
    connect(pmUser, &QMenu::aboutToShow, this, [this] { pmUserPopup(); });

    // The column menu: the one command of the clicked column.
    miUserColVerantwortlichenfestlegen = Item(pmUserColumns, "miUserColVerantwortlichenfestlegen", QStringLiteral("Verantwortlichen ändern"),
                                              [this] { miUserColVerantwortlichenfestlegenClick(); }, Selected);
    miUserColPauschaleAendern = Item(pmUserColumns, "miUserColPauschaleAendern", QStringLiteral("Pauschalpreis ändern"),
                                     [this] { miUserColPauschaleAendernClick(); }, Selected);
    miUserColPreisAendern = Item(pmUserColumns, "miUserColPreisAendern", QStringLiteral("Preis pro Einheit ändern"),
                                 [this] { miUserColPreisAendernClick(); }, Selected);
    miUserColProjektnummeraendern = Item(pmUserColumns, "miUserColProjektnummeraendern", QStringLiteral("Projektnummer ändern"),
                                         [this] { miUserColProjektnummeraendernClick(); }, Selected);
    miFortschrittsetzenCol = Item(pmUserColumns, "miFortschrittsetzenCol", QStringLiteral("Fortschritt setzen"),
                                  [this] { miFortschrittsetzenColClick(); }, Selected);
    miNachtragErfassenCol = TwinOf(pmUserColumns, acProjektNachtrag, "miNachtragErfassenCol");
    // The two date items are shared with the project menu. pmUserColumnsPopup hides them for other
    // columns, which is why pmUserPopup has to show them again.
    pmUserColumns->addAction(miProjektbeginnsetzenCol);
    pmUserColumns->addAction(miProjektendesetzenCol);
    miUserColNeueAufgabe = TwinOf(pmUserColumns, acAktionAufgabeNeu, "miUserColNeueAufgabe");
    miUserColNeuesDokument = TwinOf(pmUserColumns, acDocumentNew, "miUserColNeuesDokument");
    miUserColProjektzeitenabgleichen = Item(pmUserColumns, "miUserColProjektzeitenabgleichen", QStringLiteral("Projektsummen neu berechnen"),
                                            [this] { miUserColProjektzeitenabgleichenClick(); }, Selected);
    Separator(pmUserColumns, "N11");
    for (int Tag = 0; Tag < 6; ++Tag) {
        // The byte array is held in a variable because Item receives only a pointer to its
        // characters.
        const QByteArray Name = ColName(StateNames[Tag]).toLatin1();
        // Tag is captured by value, so each item keeps its own state from 0 to 5 after the loop
        // has moved on.
        Item(pmUserColumns, Name.constData(), QString::fromUtf8(StateCaptions[Tag]),
             [this, Tag] { SetFocusedProjectState(TProjectState(Tag)); }, Selected);
    }
    Separator(pmUserColumns, "sepStatus1Col");
    Separator(pmUserColumns, "sepStatus2Col");
    // Runs the same handler as the project menu's archive item. The right is part of the
    // availability test here, in addition to a selected project.
    miStatusArchiviertCol = Item(pmUserColumns, "miStatusArchiviertCol", QStringLiteral("Archiviert"),
                                 [this] { miStatusArchiviertClick(); }, [Selected] { return Selected() && Has(ProjekteArchivieren); });
    connect(pmUserColumns, &QMenu::aboutToShow, this, [this] { pmUserColumnsPopup(); });

    // The menu of user nodes below a project.
    miUsersEdit = Item(pmUsers, "miUsersEdit", QStringLiteral("Öffnen"), [this] { miUsersEditClick(); },
                       [Selected] { return Selected() && bool(ShowUserEditHook); });
    Separator(pmUsers, "sepUsersNew");
    miUsersNew = Item(pmUsers, "miUsersNew", QStringLiteral("&Neuen Mitarbeiter hinzufügen"), [this] { miUsersNewClick(); }, Selected);
    miUsersDelete = Item(pmUsers, "miUsersDelete", QStringLiteral("Mitarbeiter aus Projekt &entfernen"), [this] { miUsersDeleteClick(); }, Selected);
    miUsersResponsible = Item(pmUsers, "miUsersResponsible", QStringLiteral("Als Projekt&verantwortlichen setzen"),
                              [this] { miUsersResponsibleClick(); }, Selected);
    Separator(pmUsers, "sepUsersNewTodo");
    miUsersNewTodo = Item(pmUsers, "miUsersNewTodo", QStringLiteral("Neue Aufgabe zuweisen"), [this] { miUsersNewTodoClick(); },
                          [Selected] { return Selected() && bool(ShowTodoEditHook); });
    miUserNachtrag = TwinOf(pmUsers, acProjektNachtrag, "miUserNachtrag");
    Separator(pmUsers, "sepUsersStatistikanzeigen");
    miUsersStatistikanzeigen = new QMenu(QStringLiteral("&Auswertungen"), pmUsers);
    miUsersStatistikanzeigen->setObjectName(QStringLiteral("miUsersStatistikanzeigen"));
    pmUsers->addMenu(miUsersStatistikanzeigen);
    // The index is the period number handed to ShowStatistikHook: 0 today, 1 this week, 2 this
    // month, 3 this year. Reordering the entries would change what they open.
    const std::pair<const char*, const char*> Periods[] = {
        {"miUserTag", "&Heute"}, {"miUserWoche", "Diese &Woche"}, {"miUserMonat", "Dieser &Monat"}, {"miUserJahr", "Dieses &Jahr"}};
    for (int Tag = 0; Tag < 4; ++Tag)
        Item(miUsersStatistikanzeigen, Periods[Tag].first, QString::fromUtf8(Periods[Tag].second), [this, Tag] { miUserTagClick(Tag); },
             [Selected] { return Selected() && bool(ShowStatistikHook); });
    Separator(pmUsers, "N2");
    miUsersProjektzeitenabgleichen = Item(pmUsers, "miUsersProjektzeitenabgleichen", QStringLiteral("Projektsummen neu berechnen"),
                                          [this] { miUserColProjektzeitenabgleichenClick(); }, Selected);
    connect(pmUsers, &QMenu::aboutToShow, this, [this] { DisplayStatus(); });
}

// Sets the states of the node and column menus from the selected project, the selected user and
// the rights. The project list must exist, as it is read without a check; the selected project may
// be null.
void TfrmProjectmanager::DisplayStatusNodeMenus()
{
    const TSysConfiguration& S = SysConfiguration;
    TProject* Sel = GlobalProjectList->SelectedProject;
    const bool Archived = Sel && Sel->Archived() != 0;
    const bool StateRight = Has(rights::ProjektstatusAendern);
    for (int Tag = 0; Tag < 6; ++Tag) {
        // The state a project already has cannot be chosen again, and an archived project offers
        // none. With state 2 the items 0, 1, 3, 4 and 5 are enabled.
        const bool Other = Sel && int(Sel->State()) != Tag && !Archived;
        SetEnabled(Action(QString::fromLatin1(StateNames[Tag])), Other);
        SetEnabled(Action(ColName(StateNames[Tag])), Other && StateRight);
    }
    // Archiving needs two rights, the one to archive and the one to change the state. The item
    // stays enabled for a project that is already archived.
    const bool Archive = Sel && Has(ProjekteArchivieren) && StateRight;
    SetEnabled(miStatusArchiviert, Archive);
    SetEnabled(miStatusArchiviertCol, Archive);
    const bool Edit = MayEditProject();
    for (QAction* A : {miUserColProjektnummeraendern, miUserColPreisAendern, miUserColPauschaleAendern})
        SetEnabled(A, Edit);
    SetEnabled(miProjektbeginnsetzenCol, Sel && Edit);
    SetEnabled(miProjektendesetzenCol, Sel && Edit);
    SetEnabled(miUserColVerantwortlichenfestlegen, Has(VerantwortlichenZuweisen));
    SetEnabled(miFortschrittsetzenCol, Has(FortschrittAendern));

    // The user-node menu.
    const bool User = !SelectedUser_Nr.isEmpty();
    const bool Team = Sel && Sel->Teamproject;
    const bool Assign = Has(rights::MitarbeiterprojekteZuweisen);
    const bool Responsible = Has(VerantwortlichenZuweisen);
    SetEnabled(miUsersEdit, User && Has(rights::MitarbeiterBearbeiten));
    // Visible and enabled are kept apart in this menu: the right and the team project decide
    // whether an item is there, the selected user whether it can be used.
    SetEnabled(miUsersDelete, User && Assign);
    miUsersDelete->setVisible(Assign && Team);
    SetEnabled(miUsersNew, Assign);
    miUsersNew->setVisible(Assign && Team);
    // Someone who is already responsible for the project cannot be chosen again.
    SetEnabled(miUsersResponsible, User && Responsible && Sel && Sel->Verantwortlicher_Nr != SelectedUser_Nr);
    miUsersResponsible->setVisible(Responsible && Team);
    // The item for removing a person shares the conditions of the one for adding, so testing the
    // latter covers both.
    Named(pmUsers, "sepUsersNew")->setVisible(miUsersNew->isVisible() || miUsersResponsible->isVisible());
    const bool Statistics = Has(rights::ZeitenAndererSehen) && Has(rights::StatistikAnsehen);
    miUsersStatistikanzeigen->menuAction()->setVisible(Statistics);
    Named(pmUsers, "sepUsersStatistikanzeigen")->setVisible(Statistics);
    SetEnabled(miUsersNewTodo, User && Has(rights::AufgabenAnlegen));
    miUsersNewTodo->setVisible(Has(rights::AufgabenAnlegen) && S.ModuleActiveTodo);
    Named(pmUsers, "sepUsersNewTodo")->setVisible(miUsersNewTodo->isVisible());
    miUserNachtrag->setVisible(acProjektNachtrag->isVisible());
    miUserNachtrag->setEnabled(acProjektNachtrag->isVisible());
}

// Labels the quick-access items for the selected project. For pmWindows the existing items are
// updated in place; for another menu run-time copies are added that trigger the originals, so the
// command itself exists only once. Target must have been cleared of earlier copies. Without a
// selected project nothing changes.
void TfrmProjectmanager::BuildShortcutItems(QMenu* Target)
{
    TProjectList* PL = GlobalProjectList;
    TProject* Sel = PL ? PL->SelectedProject : nullptr;
    if (!Sel)
        return;
    const QString Modifier = GetHotkeyModifierText(Configuration ? Configuration->HotKeyModifier : 0);
    const bool Own = Target == pmWindows;
    // The originals already have their group from CreateNodeMenus; only the copies need a new one.
    QActionGroup* Group = Own ? nullptr : new QActionGroup(Target);
    for (QAction* Form : pmWindows->actions()) {
        const int Tag = ShortcutTag(Form);
        if (Tag == 0)
            continue;
        QString Caption = QStringLiteral("< kein >");
        if (Tag > 0) {
            // Looks for the first project of the list's user that holds this number, so that the
            // user sees what a key is in use for before giving it away.
            const TProject* Holder = nullptr;
            for (int i = 0; i < PL->Count() && !Holder; ++i)
                if (TProject* P = PL->Items(i); P->Shortcut() == Tag && P->User_Nr == PL->User_Nr())
                    Holder = P;
            // Tag 1 reads "+0: " after the modifier text and tag 10 reads "+9: ", with the digit
            // as the item's key. Qt sets the text after the tab in the right-hand column of the
            // menu, so the project names line up.
            Caption = Modifier + QStringLiteral("+&") + QString::number(Tag - 1) + QStringLiteral(": \t")
                      + (Holder ? DoubleAmpersands(Holder->FullProjectname()) : QStringLiteral("< leer >"));
        }
        QAction* A = Form;
        if (!Own) {
            A = new QAction(Target);
            A->setObjectName(Form->objectName() + QStringLiteral("Col"));
            A->setProperty(RunTimeProperty, true);
            A->setEnabled(Form->isEnabled());
            connect(A, &QAction::triggered, Form, [Form] { Form->trigger(); });
            Group->addAction(A);
            Target->addAction(A);
        }
        A->setText(Caption);
        A->setCheckable(true);
        // The "none" item, tag -1, is checked if the project has no number, that is, a value below
        // 1. A number item is checked if it equals the project's number.
        const bool Checked = Tag < 0 ? Sel->Shortcut() < 1 : Sel->Shortcut() == Tag;
        // setChecked does not emit triggered, so showing the state does not run the command.
        A->setChecked(Checked);
        if (Checked)
            Target->setDefaultAction(A);
    }
}

void TfrmProjectmanager::pmUserPopup()
{
    // Runs before the lines below, which refine the states it has set.
    DisplayStatus();
    TProject* Sel = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    // The column menu may have hidden the two date items they share.
    miProjektbeginnsetzenCol->setVisible(true);
    miProjektendesetzenCol->setVisible(true);
    // Only narrows the state left by DisplayStatus; without a selected project the sub-menu is
    // closed in any case.
    miStatusmenu->setEnabled(Sel != nullptr && miStatusmenu->isEnabled());
    ShowArchiveItem(pmStatus, miStatusArchiviert, Action(QStringLiteral("miStatusAktiv")), Sel);
    if (Sel)
        BuildShortcutItems(pmWindows);
}

void TfrmProjectmanager::pmUserColumnsPopup()
{
    // The number of the clicked column must be stored in the menu's property before it opens. A
    // missing property reads as 0.
    const int c = pmUserColumns->property("Tag").toInt();
    DisplayStatus();
    TProject* Sel = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    miNachtragErfassenCol->setEnabled(acProjektNachtrag->isVisible());
    ShowArchiveItem(pmUserColumns, miStatusArchiviertCol, Action(QStringLiteral("miStatusAktivCol")), Sel);
    // The states and the archive item appear only for the status column, along with their
    // separators.
    const bool States = c == pcStatus;
    for (const char* Name : StateNames)
        Action(ColName(Name))->setVisible(States);
    for (const char* Name : {"sepStatus1Col", "sepStatus2Col"})
        Named(pmUserColumns, Name)->setVisible(States);
    miStatusArchiviertCol->setVisible(States);
    // Ties each command to the column it belongs to. One column may have several: pcGesamtzeit
    // appears twice, for the later entry and for the recalculation.
    const std::pair<QAction*, int> ByColumn[] = {
        {miUserColProjektnummeraendern, pcProjektnr}, {miUserColVerantwortlichenfestlegen, pcVerantwortlich},
        {miUserColPreisAendern, pcPreis},            {miUserColPauschaleAendern, pcPauschale},
        {miNachtragErfassenCol, pcGesamtzeit},       {miFortschrittsetzenCol, pcFortschritt},
        {miUserColNeueAufgabe, pcAufgaben},          {miUserColNeuesDokument, pcDokumente},
        {miUserColProjektzeitenabgleichen, pcGesamtzeit}, {miProjektbeginnsetzenCol, pcStart},
        {miProjektendesetzenCol, pcEnde},
    };
    for (const auto& [A, Column] : ByColumn)
        A->setVisible(c == Column);
    // This and the lines for tasks and documents must follow the loop, which goes by the column
    // alone. Here the items are hidden again if the command they stand for is itself hidden.
    miNachtragErfassenCol->setVisible(c == pcGesamtzeit && acProjektNachtrag->isVisible());
    miUserColNeueAufgabe->setVisible(c == pcAufgaben && acAktionAufgabeNeu->isVisible());
    miUserColNeueAufgabe->setEnabled(acAktionAufgabeNeu->isEnabled());
    miUserColNeuesDokument->setVisible(c == pcDokumente && acDocumentNew->isVisible());
    miUserColNeuesDokument->setEnabled(acDocumentNew->isEnabled());
    Named(pmUserColumns, "N11")->setVisible(States);
    // The state items show the tree's state images.
    if (States)
        for (int Tag = 0; Tag < 6; ++Tag)
            Action(ColName(StateNames[Tag]))->setIcon(KLIcons()->ilProjectTree->Icon(StateImages[Tag]));
    // Done for each column and not only for quick access, because the same menu serves them all
    // and would otherwise still show the numbers from an earlier click.
    RemoveProjectItems(pmUserColumns);
    if (Sel && c == pcSchnellzugriff)
        BuildShortcutItems(pmUserColumns);
}

// ----------------------------------------------------------------- project values

void TfrmProjectmanager::ChangeProjectPrice(bool Flatrate)
{
    // Asks for a price and stores it with the selected project: the flat price if Flatrate is set,
    // otherwise the price per billing unit. Cancelling the input changes nothing.
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P)
        return;
    QString Text = CurrToStrF(Flatrate ? P->FlatratePrice : P->PricePerBillingUnit, ffCurrency, 2);
    if (!InputQueryEdit(this, Flatrate ? QStringLiteral("Pauschalpreis ändern") : QStringLiteral("Preis pro Abrechnungseinheit ändern"),
                        Flatrate ? QStringLiteral("Pauschale") : QStringLiteral("Preis"), Text, 250))
        return;
    // The field is pre-filled with a formatted amount including the currency sign. The sign has to
    // go before the text is read as a number, whether the user left it in or not.
    Text = Text.remove(FormatSettings.CurrencyString).trimmed();
    Currency Value;
    bool TooLarge = false;
    // From here on Stored tells whether the price has arrived: it becomes false if the text is no
    // amount, if the project's row is not found or if saving fails. TooLarge only selects the
    // message.
    bool Stored = MoneyFromText(Text, Value, &TooLarge);
    if (Stored) {
        try {
            auto D = OpenSQL(QStringLiteral("select * from projects where project_nr = ? "), true, nullptr, {P->Project_Nr});
            Stored = D && !D->Eof();
            if (Stored) {
                D->Edit();
                D->FieldByName(Flatrate ? QStringLiteral("FlatratePrice") : QStringLiteral("PricePerBillingUnit"))->SetAsCurrency(Value);
                // A unit price entered here also switches the price source to the project itself.
                // The flat price leaves the source alone.
                if (!Flatrate)
                    D->FieldByName(QStringLiteral("GetPriceFrom"))->SetAsInteger(gpmProject);
                D->FieldByName(QStringLiteral("lastchange"))->SetAsDateTime(NowUTC());
                D->Post();
            }
        } catch (const Exception&) {
            // An error of the database does not leave this method; it leads to the message below.
            Stored = false;
        }
    }
    if (!Stored)
        ShowInfoOwner(this, TooLarge ? MoneyOutOfRangeText : QStringLiteral("Sie müssen einen gültigen Betrag (Zahl) eingeben."),
                      QStringLiteral("Eingabeprüfung"), QString(), QString());
    // Reloads the project in either case, so that the tree shows what is stored and not what was
    // typed.
    P->Refresh(true, true, true);
    DisplayStatus();
    vtvProjects->viewport()->update();
}

void TfrmProjectmanager::miUserColProjektnummeraendernClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P)
        return;
    QString Number = P->Projectnumber;
    // The input is limited to the width of the database column, so the number fits when it is
    // saved.
    if (!InputQueryEdit(this, QStringLiteral("Projektnummer ändern"), QStringLiteral("Nummer"), Number, 250,
                        ColumnSize(QStringLiteral("projects"), QStringLiteral("projectnumber"))))
        return;
    // The values fill the question marks in order, first the number, then the key. The project in
    // memory takes the new number only if the update went through, so the two do not drift apart.
    if (ExecSQL(QStringLiteral("update projects set projectnumber = ?, lastchange = :utcnow where project_nr = ? "), true, nullptr,
                nullptr, {Number, P->Project_Nr}))
        P->Projectnumber = Number;
    DisplayStatus();
    vtvProjects->viewport()->update();
}

void TfrmProjectmanager::miFortschrittsetzenColClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P)
        return;
    QString Text = QString::number(P->Progress());
    if (!InputQueryEdit(this, QStringLiteral("Projektfortschritt"), QStringLiteral("Fortschritt in %:"), Text, 250))
        return;
    bool Number = false;
    // Only a whole number is accepted, with spaces around it allowed. "55 " gives 55; "50%" and
    // "12,5" are no integers and end the input without a message, as does a negative value.
    const int Progress = Text.trimmed().toInt(&Number);
    if (!Number || Progress < 0)
        return;
    // 0 and 100 are both valid; from 101 on the user is told the range and nothing is stored.
    if (Progress > 100) {
        ShowInfoOwner(this, QStringLiteral("Sie müssen einen Wert zwischen 0 und 100% eingeben"), QStringLiteral("Eingabeprüfung"),
                      QString(), QString());
        return;
    }
    P->SetProgress(Progress);
    DisplayStatus();
    vtvProjects->viewport()->update();
}

void TfrmProjectmanager::miUserColVerantwortlichenfestlegenClick()
{
    TProjectList* PL = GlobalProjectList;
    TProject* P = PL ? PL->SelectedProject : nullptr;
    // The right is tested here as well as in the menu's state, so the command does not rely on how
    // it was called.
    if (!P || !Has(VerantwortlichenZuweisen))
        return;
    // The picker starts with the list's user and writes the choice back into User. Cancelling or
    // an empty choice ends here.
    QString User = PL->User_Nr();
    if (!ShowUserPicker(this, User, QString(), false, QString(),
                        {QStringLiteral("Bitte wählen Sie einen Mitarbeiter der für dieses Projekt verantwortlich ist.")},
                        QStringLiteral("Projektverantwortlichen auswählen"), QString(), QString())
        || User.isEmpty())
        return;
    // The follow-up steps run only after the project has its new responsible person: that person
    // is assigned to the project, the sums are recalculated, and then the project is reloaded with
    // the results.
    if (ExecSQL(QStringLiteral("update projects set user_nr = ?, lastchange = :utcnow where project_nr = ? "), true, nullptr, nullptr,
                {User, P->Project_Nr})) {
        AssignUserToProject(User, P->Project_Nr, QString(), true, true);
        RecalcProjectMinutes(P->Project_Nr);
        P->Refresh(true, true, true);
    }
    DisplayStatus();
    vtvProjects->viewport()->update();
}

void TfrmProjectmanager::miUserColProjektzeitenabgleichenClick()
{
    // The selected user is passed along, which lets the menu of user nodes share this handler. The
    // tree is reloaded only if the recalculation reports success.
    TProjectList* PL = GlobalProjectList;
    if (PL && PL->SelectedProject && PL->ProjektZeitenAbgleichen(true, SelectedUser_Nr))
        RefreshProjects(QString(), true, true, QString());
}

// ----------------------------------------------------------------- user nodes

void TfrmProjectmanager::miUsersEditClick()
{
    // Repeats the conditions of the menu item before the hook is called, and repaints the tree
    // only if the hook returns true.
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P || SelectedUser_Nr.isEmpty() || !Has(rights::MitarbeiterBearbeiten) || !ShowUserEditHook)
        return;
    if (ShowUserEditHook(this, SelectedUser_Nr, QString()))
        vtvProjects->viewport()->update();
}

void TfrmProjectmanager::miUsersNewClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P || !IsGUID(P->Project_Nr))
        return;
    // The key is the engine's own, checked above: the picker's filter takes it as text.
    const QString Filter = Format(QStringLiteral(" user_nr not in (select user_nr from userprojects where storniert is null and project_nr = '%s' )"),
                                  P->Project_Nr);
    QString Users;
    if (!ShowUserPickerMulti(this, Users, Filter, QString(),
                             {QStringLiteral("Bitte wählen Sie einen Mitarbeiter den Sie dem Projekt zuordnen möchten.")},
                             QStringLiteral("Mitarbeiter zuordnen"), QString(), QString()))
        return;
    // The picker returns the chosen keys separated by semicolons. Empty parts and parts that are
    // no GUID are skipped.
    for (const QString& U : Users.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (IsGUID(U.trimmed()))
            AssignUserToProject(U.trimmed(), P->Project_Nr, P->Parent_Project_Nr, true, true);
    // One recalculation after the loop covers all the persons added.
    RecalcProjectMinutes(P->Project_Nr);
    // The focus may be on a person or on the project itself. The user nodes hang below the
    // project, so for a person the parent is rebuilt.
    const QModelIndex Node = vtvProjects->FocusedNode();
    const TProjectRecOld* R = vtvProjects->Rec(Node);
    const bool OnUser = R && R->Nodetype == ntUser;
    // Copied before the rebuild, which removes the focused node and with it the selection that
    // FocusUserNode is to restore.
    const QString Focused = SelectedUser_Nr;
    RebuildUserNodes(OnUser ? Node.parent() : Node);
    if (OnUser)
        FocusUserNode(P->Project_Nr, Focused);
    DisplayStatus();
}

void TfrmProjectmanager::miUsersDeleteClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    const QModelIndex Node = vtvProjects->FocusedNode();
    const TProjectRecOld* R = vtvProjects->Rec(Node);
    // The node is removed from the tree further down, so it must really be a person's node and not
    // the project's.
    if (!P || SelectedUser_Nr.isEmpty() || !R || R->Nodetype != ntUser)
        return;
    const QString User = SelectedUser_Nr;
    if (!AskYesNoOwner(this, Format(QStringLiteral("Wollen Sie wirklich die Projektzuordnung des Mitarbeiters\r\n\r\n\"%s\"\r\n\r\nentfernen?"),
                                    GetUserCaption(User, false)),
                       QStringLiteral("Mitarbeiterzuordnung löschen"), QStringLiteral("{48159972-A646-41E9-9803-2E00FEB5DF4D}"), 1,
                       QStringLiteral("icoDelete")))
        return;
    // The node goes only after the assignment has been removed; if that fails, the tree still
    // matches the database. Taking out the one node makes a rebuild unnecessary.
    if (!AssignUserToProject(User, P->Project_Nr, P->Parent_Project_Nr, false, false))
        return;
    vtvProjects->Model()->RemoveNode(Node);
    DisplayStatus();
}

void TfrmProjectmanager::miUsersResponsibleClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    if (!P || SelectedUser_Nr.isEmpty())
        return;
    // A copy, because reloading the project and rebuilding the nodes below can change the selected
    // user.
    const QString User = SelectedUser_Nr;
    if (!ExecSQL(QStringLiteral("update projects set user_nr = ?, lastchange = :utcnow where project_nr = ? "), true, nullptr, nullptr,
                 {User, P->Project_Nr}))
        return;
    AssignUserToProject(User, P->Project_Nr, QString(), true, true);
    RecalcProjectMinutes(P->Project_Nr);
    P->Refresh(true, true, true);
    // The command works on a person's node, so its parent is the project. The index is not used
    // again after the rebuild; FocusUserNode searches for the person by number.
    const QModelIndex Node = vtvProjects->FocusedNode();
    RebuildUserNodes(Node.parent());
    FocusUserNode(P->Project_Nr, User);
    DisplayStatus();
}

// Rebuilding a project's user nodes removes the focused one with them; the
// person's new node takes the focus, so that the selection stays put.
void TfrmProjectmanager::FocusUserNode(const QString& Project_Nr, const QString& User_Nr)
{
    // Without a number, or if the person no longer has a node, the focus falls back to the
    // project's node. If neither is found the focus stays as it is.
    QModelIndex N = User_Nr.isEmpty() ? QModelIndex() : FindUserNode(QModelIndex(), Project_Nr, User_Nr);
    if (!N.isValid())
        N = FindProjectNode(QModelIndex(), Project_Nr);
    // Setting the focus to the node that already has it is avoided.
    if (N.isValid() && N != vtvProjects->FocusedNode())
        vtvProjects->SetFocusedNode(N);
}

void TfrmProjectmanager::miUsersNewTodoClick()
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    // The item's own state is tested too, as it carries the right and the module setting from
    // DisplayStatusNodeMenus.
    if (!P || !ShowTodoEditHook || !miUsersNewTodo->isEnabled() || !miUsersNewTodo->isVisible())
        return;
    // Starts empty and is filled in by the hook with the key of the new task.
    QString Todo;
    if (!ShowTodoEditHook(this, Todo, P->Project_Nr, SelectedUser_Nr, QString(), QString(), TKLPriority(3)))
        return;
    // The task list takes the entry only while it is visible. The tree gets its task nodes in
    // either case, and the node is opened to show them.
    if (paTodos->isVisible() && !Todo.isEmpty())
        vtvTodos->AddTodoEntry(Todo, true, true);
    const QModelIndex Node = vtvProjects->FocusedNode();
    AddTodoNodes(Node, true);
    vtvProjects->expand(Node);
}

void TfrmProjectmanager::miUserTagClick(int Tag)
{
    TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr;
    // An empty user number is passed on as it is. Tag is the period number from CreateNodeMenus, 0
    // to 3.
    if (P && ShowStatistikHook)
        ShowStatistikHook(Tag, SelectedUser_Nr, P->Project_Nr);
}

} // namespace kl
