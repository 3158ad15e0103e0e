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
#include "timing/KLHotkeys.h"

#include "base/dzDb.h"
#include "base/dzFuncs.h"
#include "base/dzNumbers.h"
#include "base/dzWindowFuncs.h"
#include "controls/dzHint.h"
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
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QToolBar>

namespace kl {

namespace {

QMenu* MakeMenu(QWidget* Owner, const char* Name, const QString& Title = {})
{
    auto* M = new QMenu(Title, Owner);
    M->setObjectName(QString::fromLatin1(Name));
    return M;
}

// Items made when a menu opens; removed before it is built again.
constexpr const char* RunTimeProperty = "klRunTime";

bool IsRunTime(const QAction* A) { return A->property(ProjectItemProperty).isValid() || A->property(RunTimeProperty).toBool(); }

QIcon ProjectIcon(int Icon)
{
    TPngImageList* Images = KLIcons()->ilProjectTree;
    return Icon > 10 && Icon < Images->Count() ? Images->Icon(Icon) : QIcon();
}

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
    QAction* H = Target->addAction(Caption);
    H->setEnabled(false);
    H->setProperty(RunTimeProperty, true);
    Target->setDefaultAction(H);
    Target->addSeparator()->setProperty(RunTimeProperty, true);
}

} // namespace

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
    miProjektLastUsed = MakeMenu(this, "miProjektLastUsed", QStringLiteral("&Zuletzt verwendete Projekte"));
    miProjektHotkeys = MakeMenu(this, "miProjektHotkeys", QStringLiteral("Projekte mit Schnellzugriff"));
    miProjektfavoriten = MakeMenu(this, "miProjektfavoriten", QStringLiteral("Favoriten"));
    pmTraybar->addMenu(miProjektLastUsed);
    pmTraybar->addMenu(miProjektHotkeys);
    pmTraybar->addMenu(miProjektfavoriten);
    N10 = pmTraybar->addSeparator();
    N10->setObjectName(QStringLiteral("N10"));
    N10->setVisible(false);
    miProjects = MakeMenu(this, "miProjects", QStringLiteral("Projekte"));
    pmTraybar->addMenu(miProjects);
    pmTraybar->addSeparator();
    miBeendenundweiterzhlen = TwinOf(pmTraybar, acBeendenUndWeiter, "miBeendenundweiterzhlen");
    miBeenden = TwinOf(pmTraybar, acBeenden, "miBeenden");
    for (QAction* A : {miShowClientsTray, miStatistik, miZeitanzeige, miZuErledigen, miNachtrag, miEditCurrentTimestamp,
                       miAktionGeht, miPause, miZurueck})
        FFormCaptions.insert(A, A->text());
    connect(pmTraybar, &QMenu::aboutToShow, this, [this] { pmTraybarPopup(pmTraybar); });
    TrayIcon->setContextMenu(pmTraybar);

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
    for (QAction* A : Menu->actions())
        if (IsRunTime(A)) {
            Menu->removeAction(A);
            if (QMenu* Sub = A->menu())
                Sub->deleteLater();
            A->deleteLater();
        }
}

QAction* TfrmProjectmanager::NewProjectItem(TProject* P, const QString& Caption, QObject* Owner)
{
    auto* A = new QAction(Caption, Owner);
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
    RemoveProjectItems(Menu);
    RemoveProjectItems(miProjects);
    N10->setVisible(false);
    miProjects->menuAction()->setVisible(IsTray);
    BeginWait();
    const QString NoClient = NumberedGUID(1);
    QString MainNr, LastClient;
    QMenu* MainItem = nullptr;
    QMenu* ClientItem = nullptr;
    for (int I = 0; I < PL->Count(); ++I) {
        TProject* P = PL->Items(I);
        const bool Listed = P->MenuItem() && P->User_Nr == CurrentUserNr && P->State() == psRunning
                            && (P->Client_Nr() == NoClient || P->ClientActive);
        if (!Listed) {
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
                ClientItem->menuAction()->setProperty(RunTimeProperty, true);
                ClientItem->setIcon(KLIcons()->ilProjectTree->Icon(105));
                Target->addMenu(ClientItem);
                LastClient = P->Client_Nr();
            }
            MainItem = nullptr;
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
        if (!OfCurrentMain && !P->IsMainproject()) {
            Caption = P->MainProjectname() + QStringLiteral(" » ") + Caption;
            if (HasClient)
                Caption = P->Clientname + QStringLiteral(" » ") + Caption;
        } else if (OfCurrentMain && !P->IsMainproject() && !MainItem) {
            Caption = QStringLiteral("     ") + Caption;
        }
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
            Sub->menuAction()->setProperty(RunTimeProperty, true);
            Sub->addAction(Item);
            Placed->addMenu(Sub);
            MainItem = Sub;
        } else {
            Placed->addAction(Item);
            if (P->IsMainproject())
                MainItem = nullptr;
        }
        if (P->IsMainproject())
            MainNr = P->Project_Nr;
        else if (!OfCurrentMain) {
            MainNr.clear();
            MainItem = nullptr;
        }
    }
    if (IsTray) {
        pmProjektFavoritenPopup();
        pmHotkeyProjektePopup();
        TfrmFavorites* F = FavoritesWindow();
        miProjektfavoriten->menuAction()->setVisible(F && Configuration && !Configuration->QuickAccessProjects.isEmpty());
        if (F)
            F->BuildFavoritesItems(miProjektfavoriten);
    }
    EndWait();
    miProjects->setEnabled(!miProjects->actions().isEmpty());
    miProjects->menuAction()->setEnabled(miProjects->isEnabled());
    DisplayStatus();
    return true;
}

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
    for (; !D->Eof() && N <= Max; D->Next()) {
        // While a project runs, the most recent row is passed over.
        if (First && PL->ActiveProject()) {
            First = false;
            continue;
        }
        First = false;
        TProject* P = PL->FindByNr(D->FieldByName(QStringLiteral("project_nr"))->AsString());
        if (!P || P == PL->ActiveProject())
            continue;
        QString Name;
        TClient* C = PL->cl ? PL->cl->FindByNr(P->Client_Nr()) : nullptr;
        FormatProjectCaption(P->Clientname, P->IsMainproject() ? QString() : P->MainProjectname(), P->Projectname(), Name,
                             C ? C->clientnumber : P->Clientnumber, P->Projectnumber);
        Name = Format(QStringLiteral("%d. "), N) + Name;
        if (P->IsMainproject() && !P->Timeaccount)
            Name += QStringLiteral(" ¬");
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Name), Target));
        ++N;
    }
}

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
        if (!P || Shortcut <= 0)
            continue;
        QString Name;
        FormatProjectCaption(P->Clientname, P->IsMainproject() ? QString() : P->MainProjectname(), P->Projectname(), Name,
                             P->Clientnumber, P->Projectnumber);
        Target->addAction(NewProjectItem(P, QStringLiteral("&") + DoubleAmpersands(Format(QStringLiteral("%d. "), Shortcut - 1) + Name), Target));
        ++Count;
    }
}

void TfrmProjectmanager::pmProjektFavoritenPopup()
{
    if (IsModalFormShowing() || CurrentUserNr.isEmpty())
        return;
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

void TfrmProjectmanager::pmQuickmenuPopup()
{
    DisplayStatus();
    TProjectList* PL = GlobalProjectList;
    TProject* Active = PL ? PL->ActiveProject() : nullptr;
    const bool ActiveClient = Active && !Active->Client_Nr().isEmpty() && Active->Client_Nr() != NumberedGUID(1);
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
    miQuickProjectItemNew->setEnabled(miProjectItemsNewTray->isEnabled() && Active);
    miQuickProjectItemNew->setVisible(miProjectItemsNewTray->isVisible() && SysConfiguration.ModuleActiveProjectItems);
    miQuickNoteNew->setVisible(acNoteNew->isVisible() && SysConfiguration.ModuleActiveClients);
    miQuickNoteNew->setEnabled(ActiveClient && acNoteNew->isEnabled());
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

void TfrmProjectmanager::ProjektClick(QAction* Item)
{
    TProjectList* PL = GlobalProjectList;
    if (!PL || !Item)
        return;
    TProject* P = PL->FindByNr(Item->property(ProjectItemProperty).toString());
    if (P && PL->ActiveProject() == P && PL->ProjectMode() == TProjectMode::pmProject) {
        // The checked item (the running project): a click stops it.
        PL->SetActiveProject(nullptr);
    } else if (!P || P->Timeaccount) {
        PL->SetActiveProject(P);
    } else if (P->IsMainproject()) {
        ForceAppForeground();
        PopupSubprojectsMenu(P);
    } else {
        PL->SetActiveProject(P);
    }
    if (frmTimePanel)
        frmTimePanel->RenderTimepanelData();
    RefreshTodoWindow();
    vtvProjects->viewport()->update();
    DisplayStatus();
}

// ----------------------------------------------------------------- placing the menus

void TfrmProjectmanager::btnBackClick(QWidget* Sender)
{
    ForceAppForeground();
    QCoreApplication::processEvents();
    QPoint At;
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
    return s.size() > 250 ? s.left(250) + QStringLiteral("...") : s;
}

void TfrmProjectmanager::ShowBalloonHintOld(const QString& s, bool closehint)
{
    if (Configuration && Configuration->UseAppbar && Configuration->UseAppbarPos != 1)
        return;
    ShowTrayBalloon(BalloonText(s), 4000);
    if (closehint)
        TimerCloseBalloon->start();
    else
        TimerCloseBalloon->stop();
}

} // namespace kl
