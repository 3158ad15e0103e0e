// The project manager window: its actions, controls, menus and tool bar.
#include "projects/projectmanager.h"
#include <QApplication>
#include "timing/FormTimepanel.h"
#include "timing/KLEngineHooks.h"
#include <QScreen>
#include "base/dzDb.h"
#include "base/dzNumbers.h"

#include "projects/KLProjectRights.h"
#include "projects/KLProjectTree.h"
#include "projects/FormDocumentManager.h"
#include "projects/KLProjectsHooks.h"

#include "timing/FormFavorites.h"
#include "timing/FormInfo.h"
#include "timing/FormMain.h"
#include "timing/FormMainMessaging.h"
#include "timing/FormChangePassword.h"
#include "timing/KLClasses.h"

#include "trees/dzKLPicker.h"
#include "trees/dzKLTreeTimestampsExt.h"
#include "trees/dzKLTreeTodoExt.h"
#include "trees/dzKLTreesExt.h"

#include "base/dzWindowFuncs.h"
#include "controls/dzKLHeaderPanel.h"
#include "controls/dzKLSQLComboBox.h"
#include "controls/dzToolbarLegende.h"
#include "core/KLConfiguration.h"
#include "core/KLFuncsConfig.h"
#include "core/KLFuncsSession.h"
#include "core/KLSysConfiguration.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kl {

namespace {

// The menu belongs to Owner and is deleted with it, so callers keep a plain pointer. A title is
// needed where the menu is hung into another menu, because it becomes the caption of that entry;
// the popups that open on their own leave it empty.
QMenu* CreateMakeMenu(QWidget* Owner, const char* Name, const QString& Title = {})
{
    auto* M = new QMenu(Title, Owner);
    M->setObjectName(QString::fromLatin1(Name));
    return M;
}

// Stacks a caption above a control that was made without a parent, and hands ownership of the
// control to the new panel. The panel is returned and the caption is not, so a caller that needs
// the label has to look it up among the children of the panel.
QWidget* FilterPanel(QWidget* Parent, const char* Name, const QString& Label, QWidget* Control)
{
    auto* P = new QWidget(Parent);
    P->setObjectName(QString::fromLatin1(Name));
    auto* L = new QVBoxLayout(P);
    L->setContentsMargins(2, 0, 2, 0);
    L->setSpacing(1);
    auto* Caption = new QLabel(Label, P);
    // The buddy makes a mnemonic in the caption lead to the control: with "&Kunde / Nr.", Alt+K
    // puts the focus into the client picker. A caption without an ampersand gets no such key.
    Caption->setBuddy(Control);
    L->addWidget(Caption);
    Control->setParent(P);
    L->addWidget(Control);
    return P;
}

} // namespace

// Fills the action members first and connects them with Handle afterwards. MakeAction gets an
// object name, a text and, for switches, true; Handle gets the action, its handler and, where one
// applies, the condition under which the command is available. CreateMenus and CreateToolBar read
// these members, so this method has to run before them. The handlers use trees and pickers from
// CreateControls, but look at them when the command runs, so those may be built later.
void TfrmProjectmanager::CreateActions()
{
    // Aktion
    acAktionPause = MakeAction("acAktionPause", QStringLiteral("&Pause"), true);
    // Has the same caption as acAktionPause, but is no switch, and its handler calls
    // acAktionPauseExecute with true where the other passes false. The two must not be merged, or
    // that difference is lost.
    acAktionPauseIdle = MakeAction("acAktionPauseIdle", QStringLiteral("&Pause"));
    // The mark #9 parts the command from its key hint. CreateToolBar cuts the text there for the
    // button caption, so a new text with a hint has to use the same mark. The hint is mere text
    // and sets no shortcut.
    acAktionZeitanzeige = MakeAction("acAktionZeitanzeige", QStringLiteral("&Zeitleiste an/aus#9(Win+F8)"), true);
    acAktionStatistik = MakeAction("acAktionStatistik", QStringLiteral("&Auswertung"));
    acAktionStatistik->setToolTip(QStringLiteral("Auswertung (Win+F6)"));
    // No command of the window imports data: the action stays without a handler, so disabled.
    acAktionDatenImportieren = MakeAction("acAktionDatenImportieren", QStringLiteral("Daten importieren"));
    acAktionAktualisieren = MakeAction("acAktionAktualisieren", QStringLiteral("&Aktualisieren"));
    // A real shortcut, unlike the key names written into texts and tool tips. It reaches the
    // window through the addAction loop further down, even while no menu is open.
    acAktionAktualisieren->setShortcut(QKeySequence(Qt::Key_F5));
    acAktionVoreinstellungen = MakeAction("acAktionVoreinstellungen", QStringLiteral("&Konfiguration"));
    acAktionToDo = MakeAction("acAktionToDo", QStringLiteral("A&ufgaben an/aus"), true);
    acAktionToDo->setToolTip(QStringLiteral("Aufgabenliste ein- und ausblenden (Win+F9)"));
    acAktionHistorie = MakeAction("acAktionHistorie", QStringLiteral("&Historie"));
    acAktionGrosseSymbole = MakeAction("acAktionGrosseSymbole", QStringLiteral("&Große Symbole"), true);
    acAktionKleineSymbole = MakeAction("acAktionKleineSymbole", QStringLiteral("&Kleine Symbole"), true);
    acAktionMittlereSymbole = MakeAction("acAktionMittlereSymbole", QStringLiteral("&Mittlere Symbole"), true);
    acAktionKommt = MakeAction("acAktionKommt", QStringLiteral("Arbeitstag beginnen"));
    acAktionGeht = MakeAction("acAktionGeht", QStringLiteral("Arbeitstag beenden"));
    acAktionGeht->setToolTip(QStringLiteral("Arbeitstag beenden (Win+F5)"));
    acAktionAufgabeNeu = MakeAction("acAktionAufgabeNeu", QStringLiteral("Neue &Aufgabe"));
    acClientNew = MakeAction("acClientNew", QStringLiteral("Neuer &Kunde"));
    acClientDelete = MakeAction("acClientDelete", QStringLiteral("Kunde löschen"));
    acDocumentNew = MakeAction("acDocumentNew", QStringLiteral("Neues &Dokument"));
    acBackup = MakeAction("acBackup", QStringLiteral("&Backup durchführen"));
    acNachtrag = MakeAction("acNachtrag", QStringLiteral("Nachtrag"));
    acNachtrag->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    acNoteNew = MakeAction("acNoteNew", QStringLiteral("Neue Kunden&notiz"));
    acEditCurrentTimestamp = MakeAction("acEditCurrentTimestamp", QStringLiteral("Aktiven Zeitst. bearb.#9(Win+F4)"));
    acHistoryAdd = MakeAction("acHistoryAdd", QStringLiteral("Neuer Historieneintrag"));
    // Projekt
    acProjektSuchen = MakeAction("acProjektSuchen", QStringLiteral("Projekt &suchen"), true);
    acProjektWeiterSuchen = MakeAction("acProjektWeiterSuchen", QStringLiteral("&Weitersuchen"));
    acProjektNeu = MakeAction("acProjektNeu", QStringLiteral("Neues &Projekt"));
    acProjektLoeschen = MakeAction("acProjektLoeschen", QStringLiteral("Projekt &löschen"));
    acProjektAktivieren = MakeAction("acProjektAktivieren", QStringLiteral("&Start"));
    acProjektDeaktivieren = MakeAction("acProjektDeaktivieren", QStringLiteral("Sto&pp"));
    acProjektAnzeigen = MakeAction("acProjektAnzeigen", QStringLiteral("Projekt &bearbeiten"));
    acProjektNachtrag = MakeAction("acProjektNachtrag", QStringLiteral("Nach&trag"));
    acProjektKopieren = MakeAction("acProjektKopieren", QStringLiteral("Projekt &kopieren"));
    acProjektLastUsed = MakeAction("acProjektLastUsed", QStringLiteral("&Zuletzt verwendete Projekte"));
    acProjektAbgleichen = MakeAction("acProjektAbgleichen", QStringLiteral("Projektzeiten abgleichen"));
    acProjectAnzeigenAktivesProjekt = MakeAction("acProjectAnzeigenAktivesProjekt", QStringLiteral("Aktives Proj&ekt anzeigen"));
    acProjektPrint = MakeAction("acProjektPrint", QStringLiteral("Projektliste &drucken"));
    acProjektZuordnung = MakeAction("acProjektZuordnung", QStringLiteral("Projekte zuordnen"));
    // Shares its caption with acProjektNachtrag but not its target: this one calls Nachtrag
    // without a project, while acProjektNachtrag hands over the project selected in the tree.
    acAktivesProjektNachtrag = MakeAction("acAktivesProjektNachtrag", QStringLiteral("Nach&trag"));
    // Fenster
    acProjektHistory = MakeAction("acProjektHistory", QStringLiteral("&Tätigkeitshistorie"), true);
    acShowClientManager = MakeAction("acShowClientManager", QStringLiteral("Kundenverwaltung#9(Win+F3)"));
    acShowClientManager->setToolTip(QStringLiteral("Kundenverwaltung (Win+F3)"));
    acShowUserManager = MakeAction("acShowUserManager", QStringLiteral("Mitarbeiterverwaltung"));
    acShowTimestamps = MakeAction("acShowTimestamps", QStringLiteral("&Zeitstempel"), true);
    acShowInvoicemanager = MakeAction("acShowInvoicemanager", QStringLiteral("Rechnungsverwaltung"));
    acShowDocumentmanager = MakeAction("acShowDocumentmanager", QStringLiteral("Dokumentenverwaltung"));
    acShowQuickAccess = MakeAction("acShowQuickAccess", QStringLiteral("Favoriten"), true);
    acShowQuickAccess->setToolTip(QStringLiteral("Favoriten (Win+Strg+F)"));
    acShowTodos = MakeAction("acShowTodos", QStringLiteral("&Aufgaben"), true);
    // Spalten
    acSpalteSchnellzugriff = MakeAction("acSpalteSchnellzugriff", QStringLiteral("Schnellzugriff"), true);
    // The column switches are independent of one another and so belong to no action group, unlike
    // the symbol sizes. CreateMenus lists them in pmSpalten in an order of its own, so a new
    // column has to be entered there as well.
    acSpaltePauschalPreis = MakeAction("acSpaltePauschalPreis", QStringLiteral("Pauschale"), true);
    acSpaltePreis = MakeAction("acSpaltePreis", QStringLiteral("Preis"), true);
    acSpalteAufgaben = MakeAction("acSpalteAufgaben", QStringLiteral("Aufgaben"), true);
    acSpalteDokumente = MakeAction("acSpalteDokumente", QStringLiteral("Dokumente"), true);
    acSpalteFortschritt = MakeAction("acSpalteFortschritt", QStringLiteral("Fortschritt"), true);
    acSpalteGesamtzeit = MakeAction("acSpalteGesamtzeit", QStringLiteral("Gesamtzeit"), true);
    acSpalteStartEnde = MakeAction("acSpalteStartEnde", QStringLiteral("Start / Ende"), true);
    acSpalteStatus = MakeAction("acSpalteStatus", QStringLiteral("Status"), true);
    acSpalteProjektnummer = MakeAction("acSpalteProjektnummer", QStringLiteral("Projektnummer"), true);
    acSpalteBeschreibung = MakeAction("acSpalteBeschreibung", QStringLiteral("Beschreibung"), true);
    acSpalteVerantwortlicher = MakeAction("acSpalteVerantwortlicher", QStringLiteral("Verantwortlich"), true);
    acProjectItemNew = MakeAction("acProjectItemNew", QStringLiteral("Neue Projekt&leistung"));
    // Help
    acHelpHelp = MakeAction("acHelpHelp", QStringLiteral("&Hilfe"));
    acHelpInfo = MakeAction("acHelpInfo", QStringLiteral("&Info ..."));
    acHelpInfo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    acHelpCheckUpdate = MakeAction("acHelpCheckUpdate", QStringLiteral("Auf &Updates prüfen"));
    acHelpTipOfTheDay = MakeAction("acHelpTipOfTheDay", QStringLiteral("&Tipp des Tages"));
    acHelpTutorial = MakeAction("acHelpTutorial", QStringLiteral("&Einführung"));
    acHelpWebsite = MakeAction("acHelpWebsite", QStringLiteral("&Webseite"));
    acHelpEmail = MakeAction("acHelpEmail", QStringLiteral("&E-Mail an den Support"));
    acHelpSupport = MakeAction("acHelpSupport", QStringLiteral("&Support"));
    acHelpWelcome = MakeAction("acHelpWelcome", QStringLiteral("&Willkommen"));
    // Without category
    acBeenden = MakeAction("acBeenden", QStringLiteral("&Beenden"));
    acBeendenUndWeiter = MakeAction("acBeendenUndWeiter", QStringLiteral("Beenden und weiterzählen"));
    acDropdownmenu = MakeAction("acDropdownmenu", QStringLiteral("Menü"));
    acDropDownShortcuts = MakeAction("acDropDownShortcuts", QStringLiteral("Schnellzugriff"));
    acBackToLastProject = MakeAction("acBackToLastProject", QStringLiteral("Zurück"));
    acLogout = MakeAction("acLogout", QStringLiteral("Abmelden"));
    acScanImage = MakeAction("acScanImage", QStringLiteral("Dokument scannen"));
    acQuickfilter = MakeAction("acQuickfilter", QStringLiteral("Projekt &suchen#9(Win+Leer)"));
    acTreeExpandAll = MakeAction("acTreeExpandAll", QStringLiteral("Alles aufklappen"));
    acTreeCollapseAll = MakeAction("acTreeCollapseAll", QStringLiteral("Alles zuklappen"));
    acToolbarShowCaptions = MakeAction("acToolbarShowCaptions", QStringLiteral("Beschriftungen anzeigen"), true);
    // History (al)
    acHistorieEintragNeu = MakeAction("acHistorieEintragNeu", QStringLiteral("Neuer Eintrag"));
    acHistorieEintragEntfernen = MakeAction("acHistorieEintragEntfernen", QStringLiteral("Eintrag entfernen"));
    acHistorieEintragBearbeiten = MakeAction("acHistorieEintragBearbeiten", QStringLiteral("Eintrag bearbeiten"));
    acHistorieDrucken = MakeAction("acHistorieDrucken", QStringLiteral("Tätigkeitshistorie drucken"));
    // Menu items with handlers of their own.
    miPAB = MakeAction("miPAB", QStringLiteral("Projekte aller Mitarbeiter"), true);
    miPasswortaendern = MakeAction("miPasswortaendern", QStringLiteral("Passwort ändern"));
    miDatenbanksynchronisieren = MakeAction("miDatenbanksynchronisieren", QStringLiteral("Datenbank synchronisieren ..."));
    miDemodatenbankaktivieren = MakeAction("miDemodatenbankaktivieren", QStringLiteral("Demo-Datenbank aktivieren"), true);
    miKLReport = MakeAction("miKLReport", QStringLiteral("KLReport"));
    miCheckboxenanzeigen = MakeAction("miCheckboxenanzeigen", QStringLiteral("Projekthäkchen anzeigen"), true);
    miKundenohneProjekteanzeigen = MakeAction("miKundenohneProjekteanzeigen", QStringLiteral("Auch Kunden ohne Projekte anzeigen"), true);
    miPrintEmpty = MakeAction("miPrintEmpty", QStringLiteral("Leere Projekte drucken"), true);
    miOffeneAufgabendrucken = MakeAction("miOffeneAufgabendrucken", QStringLiteral("Offene Aufgaben"), true);
    miErledigteAufgabendrucken = MakeAction("miErledigteAufgabendrucken", QStringLiteral("Erledigte Aufgaben"), true);
    miZeitstempelHorizontal = MakeAction("miZeitstempelHorizontal", QStringLiteral("Zeitstempel unten"), true);
    miZeitstempelVertikal = MakeAction("miZeitstempelVertikal", QStringLiteral("Zeitstempel rechts"), true);
    miStatusmenu = MakeAction("miStatusmenu", QStringLiteral("Projektstatus"));
    miProjektduplizieren = MakeAction("miProjektduplizieren", QStringLiteral("Projekt duplizieren"));
    miProjektinFilterbernehmen = MakeAction("miProjektinFilterbernehmen", QStringLiteral("Projekt als Filter setzen"));
    miClientEdit = MakeAction("miClientEdit", QStringLiteral("Kunde bearbeiten"));
    miRechnungschreiben = MakeAction("miRechnungschreiben", QStringLiteral("Rechnung schreiben"));
    // Same caption as miRechnungschreiben, but its handler starts from the selected project
    // instead of the selected client.
    miProjektRechnungschreiben = MakeAction("miProjektRechnungschreiben", QStringLiteral("Rechnung schreiben"));
    miKundeinFilteruebernehmen = MakeAction("miKundeinFilteruebernehmen", QStringLiteral("Kunde als Filter setzen"));
    miBenutzerdaten = MakeAction("miBenutzerdaten", QStringLiteral("&Mitarbeitereinstellungen"));
    miResetMultiMonitor = MakeAction("miResetMultiMonitor", QStringLiteral("Alle Fenster auf den Primärmonitor verschieben"));
    miMoveTimepanelToOtherMonitor = MakeAction("miMoveTimepanelToOtherMonitor", QStringLiteral("Zeitleiste auf den anderen Monitor verschieben"));
    miProjectItemsNewTray = MakeAction("miProjectItemsNewTray", QStringLiteral("Neue Projektleistung erfassen"));
    miNeueAufgabe = MakeAction("miNeueAufgabe", QStringLiteral("Neue Aufgabe             #9(Win+F11)"));
    miHistorieerfassen = MakeAction("miHistorieerfassen", QStringLiteral("Neuer Historieneintrag#9(Win+F12)"));
    miNeuesProjektTray = MakeAction("miNeuesProjektTray", QStringLiteral("Neues &Projekt"));

    // An action group is exclusive by default, so checking one symbol size unchecks the one
    // before. acToolbarShowCaptions stands in the same menu but stays outside the group, because
    // captions can be combined with any of the sizes.
    auto* Symbols = new QActionGroup(this);
    for (QAction* A : {acAktionKleineSymbole, acAktionMittlereSymbole, acAktionGrosseSymbole})
        Symbols->addAction(A);
    // Time stamps are placed either below or to the right, so the two switches exclude each other
    // in the same way.
    auto* Layout = new QActionGroup(this);
    Layout->addAction(miZeitstempelHorizontal);
    Layout->addAction(miZeitstempelVertikal);
    // The loop has to stay behind the last MakeAction, since an action that joins FActions later
    // would not be added to the window by it, and its shortcut would then depend on a menu or
    // another widget that holds the action.
    for (QAction* A : FActions)
        addAction(A);  // their shortcuts work in the whole window

    // ---- the handlers of the commands built here
    const auto LoggedIn = [] { return GlobalProjectList && !CurrentUserNr.isEmpty(); };
    // LoggedIn is handed over as a function and not as a value, so it reads the project list and
    // the user number afresh whenever it is asked. Both are needed: a list without a current user,
    // or a user without a list, keeps the command closed.
    Handle(acProjektAktivieren, [this] { acProjektAktivierenExecute(); }, LoggedIn);
    Handle(acProjektDeaktivieren, [this] { acProjektDeaktivierenExecute(); }, LoggedIn);
    Handle(acAktionPause, [this] { acAktionPauseExecute(false); }, LoggedIn);
    Handle(acAktionPauseIdle, [this] { acAktionPauseExecute(true); }, LoggedIn);
    Handle(acAktionGeht, [this] { acAktionGehtExecute(); }, LoggedIn);
    // Quitting carries no condition, so the program can be left while nobody is logged in. The
    // argument tells the two ways apart: true is the one that lets the time go on counting.
    Handle(acBeenden, [this] { acBeendenExecute(false); });
    Handle(acBeendenUndWeiter, [this] { acBeendenExecute(true); });
    Handle(acBackToLastProject, [this] { acBackToLastProjectExecute(); }, LoggedIn);
    Handle(acNachtrag, [this] {
        // This command has the shortcut Ctrl+T, so it can arrive at a moment when shortcuts are
        // blocked; it then ends without opening anything. The variant acAktivesProjektNachtrag
        // below has no shortcut and goes without this test.
        if (ShortcutsBlocked())
            return;
        // The owner is whatever window is active, not necessarily this one, and it is null when
        // the program has no active window.
        Nachtrag(QApplication::activeWindow(), nullptr, QString());
    }, LoggedIn);
    Handle(acAktivesProjektNachtrag, [this] { Nachtrag(QApplication::activeWindow(), nullptr, QString()); }, LoggedIn);
    Handle(acProjektNachtrag, [this] {
        Nachtrag(this, GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr, QString());
    }, LoggedIn);
    Handle(acEditCurrentTimestamp, [this] { acEditCurrentTimestampExecute(); }, LoggedIn);
    // New project item: the focused project node's project, or the running project from the tray.
    const auto ItemDialog = [LoggedIn] { return LoggedIn() && bool(ShowProjectItemEditHook); };
    // ShowProjectItemEditHook can be unset. ItemDialog tests it together with the login, which is
    // why the two handlers that use this condition call the hook without a test of their own.
    // Handing one of them a weaker condition would allow a call on an empty hook.
    Handle(acProjectItemNew, [this] {
        if (ShortcutsBlocked())
            return;
        const TProjectRecOld* R = FocusedRec();
        // Just a project or a subproject node supplies a project number. With a client node in
        // focus, or with no node at all, Project stays empty and the dialog opens without a preset
        // project.
        const QString Project = R && (R->Nodetype == ntProjekt || R->Nodetype == ntTeilprojekt) ? R->Project_Nr : QString();
        ShowProjectItemEditHook(this, QString(), Project, QString(), QString(), 0, 0, 0, false);
    }, ItemDialog);
    Handle(miProjectItemsNewTray, [] {
        TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
        // In contrast to acProjectItemNew, nothing opens when no project is running, because the
        // running project is the sole source of the project number here.
        if (P)
            ShowProjectItemEditHook(QApplication::activeWindow(), QString(), P->Project_Nr, QString(), QString(), 0, 0, 0,
                                    false);
    }, ItemDialog);

    Handle(acLogout, [this] { acLogoutExecute(true); }, LoggedIn);
    Handle(miPasswortaendern, [this] { kl::ShowChangePassword(this, CurrentUserNr); }, LoggedIn);
    Handle(acBackup, [this] { acBackupExecute(); }, LoggedIn);
    Handle(miDatenbanksynchronisieren, [this] { miDatenbanksynchronisierenClick(); },
           [LoggedIn] { return LoggedIn() && bool(RunSyncHook); });
    // The demonstration database is offered where it exists, and never on a
    // synchronised database; switched on it can always be switched off.
    Handle(miDemodatenbankaktivieren, [this] { miDemodatenbankaktivierenClick(); }, [this] {
        // The check of the action itself comes first in the condition. With the switch on, the
        // result is true whatever the other two flags say; with it off, a found demonstration
        // database on a synchronised client gives true && !true, which is false.
        return miDemodatenbankaktivieren->isChecked() || (DemoDatabaseFound && !IsSyncClientDatabase);
    });
    Handle(miResetMultiMonitor, [this] { miResetMultiMonitorClick(); }, [] {
        // When ProjectmanagerScreensHook is set, its list takes the place of the screens Qt
        // reports. An empty list from the hook closes the command even if Qt knows a primary
        // screen.
        return ProjectmanagerScreensHook ? !ProjectmanagerScreensHook().isEmpty() : QGuiApplication::primaryScreen() != nullptr;
    });
    Handle(miMoveTimepanelToOtherMonitor, [this] { miMoveTimepanelToOtherMonitorClick(); }, [] {
        // Moving the time panel needs the panel and a second screen: one screen gives 1 > 1, so
        // the command is closed, and two screens give 2 > 1. The hook replaces the count from Qt,
        // as it does for the command above.
        const int Screens = ProjectmanagerScreensHook ? int(ProjectmanagerScreensHook().size()) : int(QGuiApplication::screens().size());
        return frmTimePanel && Screens > 1;
    });
    Handle(acAktionVoreinstellungen, [this] { acAktionVoreinstellungenExecute(); },
           [LoggedIn] { return LoggedIn() && bool(ShowConfigHook); });
    Handle(acAktionStatistik, [this] {
        // The condition of this command is a gate looked up by name and does not mention the hook,
        // so the handler tests the hook itself. The gates go by the object name, so renaming the
        // action means changing the string in the condition too.
        if (ShowStatistikHook)
            ShowStatistikHook(-1, QString(), QString());
    }, [] { return CommandGateOpen(QStringLiteral("acAktionStatistik")); });
    Handle(acShowClientManager, [this] { acShowClientManagerExecute(); },
           [] { return CommandGateOpen(QStringLiteral("acShowClientManager")); });
    // The hook is called without a test because the condition beside it already demands that it is
    // set. The same pairing holds for the invoice manager below.
    Handle(acShowUserManager, [this] { ShowUserManagerHook(this); },
           [LoggedIn] { return LoggedIn() && bool(ShowUserManagerHook); });
    Handle(acShowInvoicemanager, [this] { ShowInvoiceManagerHook(this); },
           [LoggedIn] { return LoggedIn() && bool(ShowInvoiceManagerHook); });
    Handle(acShowDocumentmanager, [this] { ShowDocumentManager(this); }, LoggedIn);
    // A new invoice for the selected client, or for the selected project.
    const auto NewInvoice = [this](bool ForProject) {
        TProjectList* PL = GlobalProjectList;
        // Invoices need the client module as well as the invoice module. Both are read at the
        // moment of the click, so a change of the configuration takes effect without connecting
        // the command again.
        if (ShortcutsBlocked() || !SysConfiguration.ModuleActiveClients || !SysConfiguration.ModuleActiveInvoice)
            return;
        // P is set just for the project command. If that command finds no selected project, P
        // stays null and the code goes on as for the client command.
        TProject* P = ForProject && PL ? PL->SelectedProject : nullptr;
        TClient* C = PL ? PL->SelectedClient() : nullptr;
        // The client of the project has precedence over the selected client. With a selected
        // project, its client and its number go to the dialog; without one, the selected client is
        // used with an empty project number; with neither, Client is empty and the dialog is not
        // opened.
        const QString Client = P ? P->Client_Nr() : (C ? C->client_nr : QString());
        QString Invoice;
        // The order of the two tests matters: the hook runs when a client is known, and the
        // projects are reloaded when the dialog reports success. A cancelled dialog leaves the
        // tree as it is.
        if (!Client.isEmpty() && ShowInvoiceEditHook(this, Invoice, Client, P ? P->Project_Nr : QString(), false, false))
            RefreshProjects(QString(), false, false, QString());
    };
    const auto CanInvoice = [LoggedIn] { return LoggedIn() && bool(ShowInvoiceEditHook); };
    Handle(miRechnungschreiben, [NewInvoice] { NewInvoice(false); }, CanInvoice);
    Handle(miProjektRechnungschreiben, [NewInvoice] { NewInvoice(true); }, CanInvoice);
    Handle(acProjektZuordnung, [this] {
        // Delivers pending events before the dialog opens, such as the repainting left over from
        // the menu that was just closed. Other handlers can run inside this call.
        QCoreApplication::processEvents();
        ShowProjectsAssignHook(this);
        // The assignment hook gives no result that is looked at here, so the tree is reloaded
        // after the dialog in every case, also when nothing was changed.
        RefreshProjects(QString(), true, false, QString());
    }, [LoggedIn] { return LoggedIn() && bool(ShowProjectsAssignHook); });
    Handle(acAktionAktualisieren, [this] { acAktionAktualisierenExecute(); }, LoggedIn);
    Handle(acProjektNeu, [this] { acProjektNeuExecute(); }, LoggedIn);
    Handle(miNeuesProjektTray, [this] { NewProject(true); }, LoggedIn);
    Handle(acQuickfilter, [this] { acQuickfilterExecute(); }, LoggedIn);
    Handle(acDropdownmenu, [this] {
        // The menu can be asked for while another program is in front. Coming to the foreground
        // first lets the popup receive the keyboard and close on a click elsewhere.
        ForceAppForeground();
        const QRect WA = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
        // Opens at the lower right corner of the area that the task bar leaves free; Qt moves a
        // popup that would leave the screen back inside. For a free area of 1920 by 1040 from 0,0
        // the point is 1919,1039. Without a primary screen the empty rectangle gives -1,-1.
        pmTraybar->popup(WA.bottomRight());
    });
    Handle(miHistorieerfassen, [this] { todoListe1Click(); }, [LoggedIn] { return LoggedIn() && bool(ShowHistoryEditHook); });
    // A new task for the running project (tray, quick menu, Win+F11).
    Handle(miNeueAufgabe, [this] {
        // A running project is a preset and not a requirement: without one the dialog still opens,
        // with an empty project number.
        TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
        QString Nr;
        // The command can be started while this window is not the active one, so the dialog is
        // attached to the active window, and to this window when there is none.
        QWidget* Owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        if (ShowTodoEditHook(Owner, Nr, P ? P->Project_Nr : QString(), QString(), QString(), QString(), klpriNormal)) {
            vtvProjects->viewport()->update();
            // Nr goes into the dialog empty and is used again here as the number of the task, so
            // the same variable has to serve both calls. Both steps are skipped when the dialog is
            // cancelled. The tree is just repainted, not reloaded, so its focus and its open nodes
            // stay.
            NotifyItemChanged(klitTodo, klicsUpdate, Nr, QString());
        }
    }, [LoggedIn] { return LoggedIn() && bool(ShowTodoEditHook); });
    Handle(acProjectAnzeigenAktivesProjekt, [this] {
        TProject* P = GlobalProjectList ? GlobalProjectList->ActiveProject() : nullptr;
        // Just the node of this project is refreshed, and just when the dialog returns true; a
        // reload of the whole tree is not needed for a change to one project.
        if (P && ShowProjectInfoHook && ShowProjectInfoHook(this, P->Project_Nr, true, 0))
            RefreshProjectNode(P->Project_Nr);
    }, [LoggedIn] { return LoggedIn() && bool(ShowProjectInfoHook); });
    // View switches whose effect is the state DisplayStatus computes.
    for (QAction* A : {acShowTodos, acProjektHistory, acShowTimestamps}) {
        Handle(A, [this] {
            // The block counts while this window is visible and active. If it is hidden, or if
            // another window is in front, the switch goes through even though shortcuts are
            // blocked.
            if (ShortcutsBlocked() && isVisible() && QApplication::activeWindow() == this)
                return;
            DisplayStatus();
        });
    }
    Handle(acProjektSuchen, [this] { DisplayStatus(); });
    Handle(miPAB, [this] { RefreshProjects(QString(), true, false, QString()); }, LoggedIn);
    Handle(miKundenohneProjekteanzeigen, [this] {
        // NoEvents is the shared flag that is set while code, and not the user, changes controls.
        // Without this test, setting the switch from code would reload the projects once more.
        if (!NoEvents)
            RefreshProjects(QString(), true, false, QString());
    }, LoggedIn);
    for (QAction* A : {miPrintEmpty, miZeitstempelHorizontal, miZeitstempelVertikal})
        Handle(A, [this] { DisplayStatus(); });
    Handle(miKundeinFilteruebernehmen, [this] {
        // Works on the focused record, since a client node has no project to select. For such a
        // node guid_nr holds the client number that the picker expects; on other nodes, or without
        // a focus, nothing happens.
        if (const TProjectRecOld* R = FocusedRec(); R && R->Nodetype == ntClient) {
            cbFilterClient->Setclient_nr(R->guid_nr);
            RefreshProjects(QString(), true, false, QString());
        }
    }, LoggedIn);
    Handle(miProjektinFilterbernehmen, [this] {
        // Takes the selected project of the list, not the focused record, and leaves the filter
        // alone when no project is selected. The filter is set before the reload, because the
        // reload is meant to use it.
        if (TProject* P = GlobalProjectList ? GlobalProjectList->SelectedProject : nullptr) {
            cbFilterProject->Setproject_nr(P->Project_Nr);
            RefreshProjects(QString(), true, false, QString());
        }
    }, LoggedIn);
}

// Builds the window from top to bottom: logo, filter bar, then the nested splitters with the
// projects and their panes, and last the status bar, the tray icon and the timers. Widgets belong
// to their parents, so nothing is deleted by hand. Signals are connected after the start values
// are set, so that building the window does not set off a filter or a reload.
void TfrmProjectmanager::CreateControls()
{
    auto* Central = new QWidget(this);
    Central->setObjectName(QStringLiteral("paMain"));
    setCentralWidget(Central);
    auto* Main = new QVBoxLayout(Central);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    // Its text comes with the first show (showEvent): the window is made
    // hidden at the start, and laying out rich text is not cheap.
    dzKLLogoHeader = new QLabel(Central);
    dzKLLogoHeader->setObjectName(QStringLiteral("dzKLLogoHeader"));
    // The fixed height reserves the room while the label is still empty, so the controls below do
    // not jump when the text arrives.
    dzKLLogoHeader->setFixedHeight(40);
    Main->addWidget(dzKLLogoHeader);

    // The filter bar.
    paFilter = new QWidget(Central);
    paFilter->setObjectName(QStringLiteral("paFilter"));
    paFilter->setFixedHeight(48);
    auto* FL = new QHBoxLayout(paFilter);
    FL->setContentsMargins(4, 2, 4, 2);
    // The filter controls are made without a parent and have no owner until FilterPanel takes them
    // over below. A control added here needs such a call as well, or it appears in no layout and
    // is not deleted with the window.
    cbFilterUser = new TKLPickUser;
    cbFilterUser->setObjectName(QStringLiteral("cbFilterUser"));
    cbFilterClient = new TKLPickClient;
    cbFilterClient->setObjectName(QStringLiteral("cbFilterClient"));
    cbFilterProject = new TKLPickProject;
    cbFilterProject->setObjectName(QStringLiteral("cbFilterProject"));
    // The display options are a bit mask and the dop values are bit positions: a position of 3
    // would add the mask 8. Joining the new bits to the present options keeps the defaults of the
    // picker, which a plain assignment would drop.
    cbFilterProject->SetDisplayOptions(cbFilterProject->DisplayOptions() | (1u << dopMainprojectsOnly) | (1u << dopShowProjectnumber));
    cbFilterProjektTyp = new TdzKLSQLComboBox;
    cbFilterProjektTyp->setObjectName(QStringLiteral("cbFilterProjektTyp"));
    // The query lists project types whose storniert is null. The text ends with an open "order by
    // " that SQLNameOrder completes, so the two parts belong together.
    cbFilterProjektTyp->SetSQLText(QStringLiteral("select projecttype_nr, projecttype from projecttypes where storniert is null order by ")
                                   + SQLNameOrder("projecttype"));
    // Key and display field have to match the column names in the query above. The key identifies
    // the row, the other is what the user reads.
    cbFilterProjektTyp->Keyfieldname = QStringLiteral("projecttype_nr");
    cbFilterProjektTyp->DisplayFieldname = QStringLiteral("projecttype");
    cbFilterProjektTyp->EmptyText = QStringLiteral("< Alle >");
    cbFilterStatus = new QComboBox;
    cbFilterStatus->setObjectName(QStringLiteral("cbFilterStatus"));
    // The entries carry no data of their own, so their position or their text is what tells them
    // apart. The positions run from 0 for "< Alle >" to 8 for "Archivierte"; an entry put in
    // between would shift the ones after it.
    cbFilterStatus->addItems({QStringLiteral("< Alle >"), QStringLiteral("Aktive"), QStringLiteral("Pausierende"),
                              QStringLiteral("Abgebrochene"), QStringLiteral("Abgeschlossene"), QStringLiteral("Inaktive"),
                              QStringLiteral("Abgerechnete"), QStringLiteral("Offene Aufgaben"), QStringLiteral("Archivierte")});
    edFilterProjektname = new TKLSearchEdit;
    edFilterProjektname->setObjectName(QStringLiteral("edFilterProjektname"));
    edFilterDokument = new TKLSearchEdit;
    edFilterDokument->setObjectName(QStringLiteral("edFilterDokument"));
    paFilterMitarbeiter = FilterPanel(paFilter, "paFilterMitarbeiter", QStringLiteral("Mitarbeiter / Nr."), cbFilterUser);
    paFilterClients = FilterPanel(paFilter, "paFilterClients", QStringLiteral("&Kunde / Nr."), cbFilterClient);
    paFilterMainProject = FilterPanel(paFilter, "paFilterMainProject", QStringLiteral("&Hauptprojekt / Nr."), cbFilterProject);
    paFilterProjekttyp = FilterPanel(paFilter, "paFilterProjekttyp", QStringLiteral("Projekttyp"), cbFilterProjektTyp);
    paFilterStatus = FilterPanel(paFilter, "paFilterStatus", QStringLiteral("Projektstatus"), cbFilterStatus);
    paFilterProjekt = FilterPanel(paFilter, "paFilterProjekt", QStringLiteral("Projektsuche"), edFilterProjektname);
    paFilterDokument = FilterPanel(paFilter, "paFilterDokument", QStringLiteral("Dokumentsuche"), edFilterDokument);
    // FilterPanel does not return its caption, so the label is fetched from the panel. The search
    // relies on the caption being a direct child, and the result is used without a null test.
    lbFilterDokument = paFilterDokument->findChild<QLabel*>();
    lbFilterDokument->setObjectName(QStringLiteral("lbFilterDokument"));
    for (QWidget* P : {paFilterMitarbeiter, paFilterClients, paFilterMainProject, paFilterProjekttyp, paFilterStatus,
                       paFilterProjekt, paFilterDokument})
        FL->addWidget(P);
    btnResetFilter = new QToolButton(paFilter);
    btnResetFilter->setObjectName(QStringLiteral("btnResetFilter"));
    btnResetFilter->setText(QStringLiteral("Alle Filter entfernen"));
    btnCloseFilter = new QToolButton(paFilter);
    btnCloseFilter->setObjectName(QStringLiteral("btnCloseFilter"));
    btnCloseFilter->setText(QStringLiteral("Filter schließen"));
    btnCloseFilter->hide();
    FL->addWidget(btnResetFilter);
    // The stretch takes the spare width, so the filters and the reset button stay on the left and
    // the close button sits at the right edge whenever it is shown.
    FL->addStretch();
    FL->addWidget(btnCloseFilter);
    Main->addWidget(paFilter);
    // The filters and the two buttons (projectmanagerPanes.cpp).
    cbFilterUser->OnSelectionChanged = [this](QObject* S) { FilterChanged(S); };
    // These handlers are members that hold one function, not signals. A second assignment would
    // replace FilterChanged instead of adding to it. The sender is passed on so that one method
    // can serve the different filters.
    cbFilterClient->OnSelectionChanged = [this](QObject* S) { FilterChanged(S); };
    cbFilterProject->OnSelectionChanged = [this](QObject* S) { FilterChanged(S); };
    cbFilterProjektTyp->OnChange = [this](TdzKLSQLComboBox* S) { FilterChanged(S); };
    // Connected after addItems, which moves the index from -1 to 0 and would otherwise start the
    // filter during construction. qOverload picks the signal with the index where Qt also offers
    // one with the text.
    connect(cbFilterStatus, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int) { FilterChanged(cbFilterStatus); });
    connect(btnResetFilter, &QToolButton::clicked, this, [this] { btnResetFilterClick(); });
    connect(btnCloseFilter, &QToolButton::clicked, this, [this] { Filterfensterschlieen1Click(); });

    // The projects and their panes.
    spPanes = new QSplitter(Qt::Horizontal, Central);
    // The object name is spTodos although the member is spPanes, so a search by object name has to
    // use the former.
    spPanes->setObjectName(QStringLiteral("spTodos"));
    // The splitter for projects and time stamps is itself the first pane of the horizontal one. A
    // new child joins its splitter at the end, so the order of construction is the order on the
    // screen: this one, then tasks, then history.
    spTimes = new QSplitter(Qt::Vertical, spPanes);
    spTimes->setObjectName(QStringLiteral("spTimes"));
    paProjects = new TdzKLHeaderPanel(spTimes);
    paProjects->setObjectName(QStringLiteral("paProjects"));
    paProjects->SetCaption(QStringLiteral("<B>Projekte</B>"));
    paProjects->MinMaxButton = false;
    auto* PL = new QVBoxLayout(paProjects->Client());
    PL->setContentsMargins(0, 0, 0, 0);
    tbPab = new QToolBar(paProjects->Client());
    tbPab->setObjectName(QStringLiteral("tbPab"));
    btnShowProjectsOwn = new QToolButton(tbPab);
    btnShowProjectsOwn->setObjectName(QStringLiteral("btnShowProjectsOwn"));
    btnShowProjectsOwn->setText(QStringLiteral("Nur eigene Projekte anzeigen"));
    btnShowProjectsOwn->setCheckable(true);
    btnShowProjectsOwn->setChecked(true);
    // Automatic exclusion works among buttons with the same parent, which is the tool bar tbPab
    // for both. Moving one of them to another parent would allow both or none to be checked.
    btnShowProjectsOwn->setAutoExclusive(true);
    btnShowProjectsAll = new QToolButton(tbPab);
    btnShowProjectsAll->setObjectName(QStringLiteral("btnShowProjectsAll"));
    btnShowProjectsAll->setText(QStringLiteral("Projekte aller Mitarbeiter anzeigen"));
    btnShowProjectsAll->setCheckable(true);
    btnShowProjectsAll->setAutoExclusive(true);
    tbPab->addWidget(btnShowProjectsOwn);
    tbPab->addWidget(btnShowProjectsAll);
    // Listening to one of the two buttons is enough, because they exclude each other. A click on
    // "all" arrives as true; a click on "own" unchecks the other button and arrives as false.
    connect(btnShowProjectsAll, &QToolButton::toggled, this, [this](bool On) {
        // If miPAB already has this state, the button is merely catching up with it, and a reload
        // would be superfluous. The test also ends the circle between button and menu item.
        if (miPAB->isChecked() == On)
            return;
        // setChecked emits toggled but not triggered, so the reload is called here explicitly. The
        // menu item follows the button even when NoEvents is set or no user is logged in; just the
        // reload is held back then.
        miPAB->setChecked(On);
        if (!NoEvents && !CurrentUserNr.isEmpty())
            RefreshProjects(QString(), true, false, QString());
    });
    PL->addWidget(tbPab);
    vtvProjects = new TProjectTree(this, paProjects->Client());
    PL->addWidget(vtvProjects);
    paTimes = new TdzKLHeaderPanel(spTimes);
    paTimes->setObjectName(QStringLiteral("paTimes"));
    paTimes->SetCaption(QStringLiteral("<B>Zeitstempel</B>"));
    auto* TL = new QVBoxLayout(paTimes->Client());
    TL->setContentsMargins(0, 0, 0, 0);
    chkbxAlleProjekteTimes = new QCheckBox(QStringLiteral("Alle Projekte"), paTimes->Client());
    chkbxAlleProjekteTimes->setObjectName(QStringLiteral("chkbxAlleProjekteTimes"));
    vtvTimes = new TdzKLTreeTimestampsExt(paTimes->Client());
    vtvTimes->setObjectName(QStringLiteral("vtvTimes"));
    TL->addWidget(chkbxAlleProjekteTimes);
    TL->addWidget(vtvTimes);
    paTodos = new TdzKLHeaderPanel(spPanes);
    paTodos->setObjectName(QStringLiteral("paTodos"));
    paTodos->SetCaption(QStringLiteral("<B>Aufgaben</B>"));
    paTodos->setMinimumWidth(200);
    // The splitter respects these limits, so the user can drag the task pane between 200 and 1200
    // pixels. The history pane stops at 600.
    paTodos->setMaximumWidth(1200);
    auto* DL = new QVBoxLayout(paTodos->Client());
    DL->setContentsMargins(0, 0, 0, 0);
    chkbxAlleProjekteTodos = new QCheckBox(QStringLiteral("Alle Projekte"), paTodos->Client());
    chkbxAlleProjekteTodos->setObjectName(QStringLiteral("chkbxAlleProjekteTodos"));
    vtvTodos = new TdzKLTreeTodoExt(paTodos->Client());
    vtvTodos->setObjectName(QStringLiteral("vtvTodos"));
    vtvTodos->UseSelectedProjectFromProjectManager = true;
    edQuickTaskEntry = new TKLQuickTaskEntry(paTodos->Client());
    edQuickTaskEntry->setObjectName(QStringLiteral("edQuickTaskEntry"));
    reTodoPreview = new QTextEdit(paTodos->Client());
    reTodoPreview->setObjectName(QStringLiteral("reTodoPreview"));
    reTodoPreview->setReadOnly(true);
    // With the preview fixed at 80 pixels, the task tree above it receives the height that is left
    // when the pane grows.
    reTodoPreview->setFixedHeight(80);
    DL->addWidget(chkbxAlleProjekteTodos);
    DL->addWidget(vtvTodos);
    DL->addWidget(edQuickTaskEntry);
    DL->addWidget(reTodoPreview);
    paHistory = new TdzKLHeaderPanel(spPanes);
    paHistory->setObjectName(QStringLiteral("paHistory"));
    paHistory->SetCaption(QStringLiteral("<B>Tätigkeitshistorie</B>"));
    paHistory->setMinimumWidth(200);
    paHistory->setMaximumWidth(600);
    auto* HL = new QVBoxLayout(paHistory->Client());
    HL->setContentsMargins(0, 0, 0, 0);
    chkbxAlleProjekte = new QCheckBox(QStringLiteral("Alle Projekte"), paHistory->Client());
    chkbxAlleProjekte->setObjectName(QStringLiteral("chkbxAlleProjekte"));
    vtvHistory = new TdzKLTreeHistoryExt(paHistory->Client());
    vtvHistory->setObjectName(QStringLiteral("vtvHistory"));
    HL->addWidget(chkbxAlleProjekte);
    HL->addWidget(vtvHistory);
    // Index 0 is the splitter with projects and time stamps. It takes the extra width when the
    // window grows, while tasks and history roughly keep theirs. The index depends on the order of
    // construction above.
    spPanes->setStretchFactor(0, 1);
    // The factor 1 gives the panes the remaining height; the logo and the filter bar above them
    // have fixed heights.
    Main->addWidget(spPanes, 1);
    // The flag lets code set the box without a reload. The three boxes follow the same pattern,
    // but each one reloads just the list of its own pane.
    connect(chkbxAlleProjekte, &QCheckBox::toggled, this, [this] {
        if (!NoEvents)
            RefreshHistory();
    });
    connect(chkbxAlleProjekteTodos, &QCheckBox::toggled, this, [this] {
        if (!NoEvents)
            RefreshTodos();
    });
    connect(chkbxAlleProjekteTimes, &QCheckBox::toggled, this, [this] {
        if (!NoEvents)
            RefreshTimestamps();
    });

    // The status bar: user, project counts, and two more panels.
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    for (int I = 0; I < 4; ++I) {
        sbPanels[I] = new QLabel(sbStatus);
        sbPanels[I]->setObjectName(QStringLiteral("sbStatusPanel%1").arg(I));
        // Labels added with addWidget stand on the left and are covered while the status bar shows
        // a temporary message; they come back when the message ends.
        sbStatus->addWidget(sbPanels[I]);
    }
    // Fixed widths keep the panels in place when their texts change length. Together they take 250
    // + 170 + 50 + 130 = 600 pixels, without the spacing.
    sbPanels[0]->setFixedWidth(250);
    sbPanels[1]->setFixedWidth(170);
    sbPanels[1]->setAlignment(Qt::AlignCenter);
    sbPanels[2]->setFixedWidth(50);
    sbPanels[3]->setFixedWidth(130);
    sbPanels[3]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStatusBar(sbStatus);

    // A tray icon starts invisible, and nothing here shows it, so building the window leaves the
    // tray unchanged.
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setIcon(QIcon(QStringLiteral(":/icons/icoKeys.png")));
    TrayIcon->setToolTip(ProgramTitle.isEmpty() ? QStringLiteral("Kelvo") : ProgramTitle);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason R) {
        // A double click can report Trigger first and DoubleClick after it, so the call may come
        // twice in a row and has to bear that. Other reasons, such as a middle click, are passed
        // over.
        if (R == QSystemTrayIcon::DoubleClick || R == QSystemTrayIcon::Trigger)
            miShowProjektManagerClick(true);
    });

    // The three timers are set up but not started. Being single shot, they fire once per start,
    // after 10, 100 and 3000 milliseconds; starting one that is still running begins its time
    // anew.
    ActivateTimer = new QTimer(this);
    ActivateTimer->setObjectName(QStringLiteral("ActivateTimer"));
    ActivateTimer->setInterval(10);
    ActivateTimer->setSingleShot(true);
    TimerShow = new QTimer(this);
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(100);
    TimerShow->setSingleShot(true);
    TimerCloseBalloon = new QTimer(this);
    TimerCloseBalloon->setObjectName(QStringLiteral("TimerCloseBalloon"));
    TimerCloseBalloon->setInterval(3000);
    TimerCloseBalloon->setSingleShot(true);
}

// Hangs the actions from CreateActions into the menu bar and the popups. An action that appears in
// several menus is the same object in all of them, so its text, check and availability agree
// without further work: acProjektNeu, for example, stands in the edit menu and in the client menu.
// This has to run before CreateToolBar, which takes pmPrint into its table.
void TfrmProjectmanager::CreateMenus()
{
    // The window makes its menu bar at the first call of menuBar and owns it, so the member is a
    // mere shortcut to it.
    JvMainMenu = menuBar();
    JvMainMenu->setObjectName(QStringLiteral("JvMainMenu"));
    miProgramm = JvMainMenu->addMenu(QStringLiteral("&Programm"));
    miProgramm->setObjectName(QStringLiteral("miProgramm"));
    for (QAction* A : {acAktionVoreinstellungen, miBenutzerdaten, miPasswortaendern, acLogout})
        miProgramm->addAction(A);
    miProgramm->addSeparator();
    for (QAction* A : {acBackup, miDatenbanksynchronisieren, miDemodatenbankaktivieren})
        miProgramm->addAction(A);
    miLanguage = miProgramm->addMenu(QStringLiteral("Sprache"));
    miLanguage->setObjectName(QStringLiteral("miLanguage"));
    miProgramm->addSeparator();
    for (QAction* A : {acAktionGeht, acBeendenUndWeiter, acBeenden})
        miProgramm->addAction(A);
    miBearbeiten = JvMainMenu->addMenu(QStringLiteral("&Bearbeiten"));
    miBearbeiten->setObjectName(QStringLiteral("miBearbeiten"));
    for (QAction* A : {acProjektAktivieren, acAktionPause, acProjektDeaktivieren, acBackToLastProject})
        miBearbeiten->addAction(A);
    miBearbeiten->addSeparator();
    for (QAction* A : {acNachtrag, acEditCurrentTimestamp, acHistoryAdd, acAktionAufgabeNeu})
        miBearbeiten->addAction(A);
    miBearbeiten->addSeparator();
    for (QAction* A : {acClientNew, acClientDelete, acProjektNeu, acProjektLoeschen, acProjektAnzeigen,
                       acDocumentNew, acNoteNew, acProjectItemNew})
        miBearbeiten->addAction(A);
    miBearbeiten->addSeparator();
    for (QAction* A : {acProjektSuchen, acProjektWeiterSuchen, acQuickfilter})
        miBearbeiten->addAction(A);
    miAnsicht = JvMainMenu->addMenu(QStringLiteral("&Ansicht"));
    miAnsicht->setObjectName(QStringLiteral("miAnsicht"));
    for (QAction* A : {acAktionToDo, acShowQuickAccess, acAktionZeitanzeige})
        miAnsicht->addAction(A);
    miAnsicht->addSeparator();
    for (QAction* A : {acShowTodos, acProjektHistory, acShowTimestamps, miZeitstempelHorizontal, miZeitstempelVertikal})
        miAnsicht->addAction(A);
    miAnsicht->addSeparator();
    pmSpalten = CreateMakeMenu(this, "pmSpalten", QStringLiteral("Spalten"));
    for (QAction* A : {acSpalteSchnellzugriff, acSpaltePreis, acSpalteAufgaben, acSpalteFortschritt, acSpalteGesamtzeit,
                       acSpalteStartEnde, acSpalteDokumente, acSpalteStatus, acSpaltePauschalPreis,
                       acSpalteProjektnummer, acSpalteBeschreibung, acSpalteVerantwortlicher})
        pmSpalten->addAction(A);
    // addMenu with an existing menu does not take ownership; pmSpalten stays with the window. The
    // entry is labelled with the title that was given when the menu was made.
    miAnsicht->addMenu(pmSpalten);
    for (QAction* A : {miCheckboxenanzeigen, miKundenohneProjekteanzeigen, miPAB, acTreeExpandAll, acTreeCollapseAll})
        miAnsicht->addAction(A);
    miAnsicht->addSeparator();
    // Made as a menu of the window because it is used twice: as a submenu of the view menu and as
    // the context menu of the tool bar.
    pmSymbole = CreateMakeMenu(this, "pmSymbole", QStringLiteral("Symbole"));
    for (QAction* A : {acAktionKleineSymbole, acAktionMittlereSymbole, acAktionGrosseSymbole, acToolbarShowCaptions})
        pmSymbole->addAction(A);
    pmSymbole->addSeparator();
    // This action is made by the menu itself and not by MakeAction, so it has no condition from
    // Handle. It reads ToolBar when clicked, which is why the tool bar may be built after the
    // menus.
    miToolbarLegendeanzeigen = pmSymbole->addAction(QStringLiteral("Funktionsübersicht anzeigen"), this,
                                                    [this] { ShowToolbarLegend(ToolBar, nullptr, -1, -1, 0); });
    miToolbarLegendeanzeigen->setObjectName(QStringLiteral("miToolbarLegendeanzeigen"));
    miAnsicht->addMenu(pmSymbole);
    miAnsicht->addAction(acAktionAktualisieren);
    miReports = JvMainMenu->addMenu(QStringLiteral("&Reports"));
    miReports->setObjectName(QStringLiteral("miReports"));
    miReports->addAction(acProjektPrint);
    miReports->addAction(miKLReport);
    miFenster = JvMainMenu->addMenu(QStringLiteral("&Fenster"));
    miFenster->setObjectName(QStringLiteral("miFenster"));
    for (QAction* A : {acShowClientManager, acShowUserManager, acShowInvoicemanager, acShowDocumentmanager,
                       acProjektZuordnung, acAktionStatistik, miResetMultiMonitor})
        miFenster->addAction(A);
    miHilfe = JvMainMenu->addMenu(QStringLiteral("&Hilfe"));
    miHilfe->setObjectName(QStringLiteral("miHilfe"));
    for (QAction* A : {acHelpHelp, acHelpTutorial, acHelpTipOfTheDay, acHelpWelcome, acHelpWebsite, acHelpEmail,
                       acHelpSupport, acHelpCheckUpdate, acHelpInfo})
        miHilfe->addAction(A);

    // The node menus (their items come with the project and record commands).
    pmUser = CreateMakeMenu(this, "pmUser");
    for (QAction* A : {acProjektAktivieren, acProjektDeaktivieren, acProjektNachtrag, miStatusmenu, acProjektAnzeigen,
                       miProjektduplizieren, miProjektinFilterbernehmen, acProjektLoeschen})
        pmUser->addAction(A);
    pmClients = CreateMakeMenu(this, "pmClients");
    for (QAction* A : {miClientEdit, miKundeinFilteruebernehmen, acClientNew, acClientDelete, acProjektNeu})
        pmClients->addAction(A);
    // Not to be confused with pmUser, one letter shorter, which is the menu with the project
    // commands. This one starts without entries.
    pmUsers = CreateMakeMenu(this, "pmUsers");
    pmTodo = CreateMakeMenu(this, "pmTodo");
    pmDocuments = CreateMakeMenu(this, "pmDocuments");
    pmUserColumns = CreateMakeMenu(this, "pmUserColumns");
    pmPrint = CreateMakeMenu(this, "pmPrint");
    // These switches are options for printing and appear in the drop-down menu beside the print
    // button, not in the menu bar.
    pmPrint->addAction(miPrintEmpty);
    pmPrint->addAction(miOffeneAufgabendrucken);
    pmPrint->addAction(miErledigteAufgabendrucken);
    pmRemoveFilter = CreateMakeMenu(this, "pmRemoveFilter");
    pmTimesFilter = CreateMakeMenu(this, "pmTimesFilter");
    pmHinweise = CreateMakeMenu(this, "pmHinweise");
}

// Builds a button action for each command in the table instead of adding the command itself, so a
// button can have a short caption and its own object name. A click is passed on to the command.
// Buttons and separators are entered in ToolButtons by name, where the drop-down menus below and
// later code find them. The commands and the menus have to exist before.
void TfrmProjectmanager::CreateToolBar()
{
    ToolBar = addToolBar(QStringLiteral("Symbolleiste"));
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    // The order of this table is the order on the bar. Object names have to be unique across
    // buttons and separators, because both go into the same map and a second entry would replace
    // the first.
    const std::pair<const char*, QAction*> Buttons[] = {
        {"btnActivate", acProjektAktivieren},       {"btnPause", acAktionPause},
        {"btnDeactivate", acProjektDeaktivieren},   {"btnBack", acBackToLastProject},
        {"btnHotkeys", acDropDownShortcuts},        {"btnFavorites", acShowQuickAccess},
        {"btnGeht", acAktionGeht},                  {"btnClientManager", acShowClientManager},
        {"btnStatistik", acAktionStatistik},        {"btnShowTimestamps", acShowTimestamps},
        {"btnShowTodo", acShowTodos},               {"btnHistorie", acProjektHistory},
        {"btnZeitanzeige", acAktionZeitanzeige},    {"btnToDo", acAktionToDo},
        {"btnRefresh", acAktionAktualisieren},      {"btnClientNew", acClientNew},
        {"btnClientDelete", acClientDelete},        {"btnProjektNeu", acProjektNeu},
        {"btnLoeschen", acProjektLoeschen},         {"btnNachtrag", acNachtrag},
        {"btnAddTodoToolbar", acAktionAufgabeNeu},  {"btnAddHistorie", acHistoryAdd},
        {"btnAddProjectitem", acProjectItemNew},    {"btnPrint", acProjektPrint},
        {"btnVoreinstellungen", acAktionVoreinstellungen}, {"btnHelp", acHelpHelp},
    };
    // The separators stand after these buttons.
    const QHash<QString, QString> SeparatorAfter = {
        {QStringLiteral("btnHotkeys"), QStringLiteral("tbsep1")}, {QStringLiteral("btnFavorites"), QStringLiteral("tbsep2")},
        {QStringLiteral("btnGeht"), QStringLiteral("tbsepStatistik")}, {QStringLiteral("btnStatistik"), QStringLiteral("tbsep3")},
        {QStringLiteral("btnToDo"), QStringLiteral("sepRefresh")}, {QStringLiteral("btnRefresh"), QStringLiteral("tbSepClient")},
        {QStringLiteral("btnClientDelete"), QStringLiteral("tbSepProject")}, {QStringLiteral("btnLoeschen"), QStringLiteral("tbSepTaskNew")},
        {QStringLiteral("btnAddProjectitem"), QStringLiteral("tbPrintSplitter")}, {QStringLiteral("btnPrint"), QStringLiteral("btnVoreinstellungenSplitter")},
        {QStringLiteral("btnVoreinstellungen"), QStringLiteral("tbHelpSplitter")},
    };
    for (const auto& [Name, A] : Buttons) {
        // Takes the part before the mark #9, or the whole text if there is none, and drops the
        // ampersand: "&Zeitleiste an/aus#9(Win+F8)" becomes "Zeitleiste an/aus". Text, icon and
        // tool tip are copied once, so a later change to the command does not reach the button by
        // itself.
        auto* B = new QAction(A->text().section(QStringLiteral("#9"), 0, 0).remove(QLatin1Char('&')), ToolBar);
        B->setObjectName(QString::fromLatin1(Name));
        // Qt toggles a checkable button on the click, before the command is triggered and toggles
        // its own check. Both end up equal if they were equal before, which is why the two states
        // have to be kept in step.
        B->setCheckable(A->isCheckable());
        B->setIcon(A->icon());
        B->setToolTip(A->toolTip());
        // Records the object name of the command, so that the way back from a button to its
        // command does not depend on the button's own name.
        B->setProperty("klAction", A->objectName());
        // The button's own check follows the command (SyncToolButtons).
        connect(B, &QAction::triggered, A, [A] { A->trigger(); });
        ToolBar->addAction(B);
        ToolButtons.insert(B->objectName(), B);
        // A button without an entry gets no separator. After btnHotkeys, for example, the
        // separator tbsep1 follows, while btnClientManager is followed directly by btnStatistik.
        if (auto It = SeparatorAfter.constFind(B->objectName()); It != SeparatorAfter.constEnd()) {
            QAction* S = ToolBar->addSeparator();
            S->setObjectName(*It);
            // Separators share the map with the buttons so that they can be found and hidden by
            // name. They lack the klAction property, so code that walks through the map has to
            // expect entries without a command.
            ToolButtons.insert(*It, S);
        }
    }
    // Three buttons with a drop-down menu beside their command.
    const std::pair<const char*, QMenu*> DropDowns[] = {
        {"btnBack", pmProjektFavoriten}, {"btnHotkeys", pmHotkeyProjekte}, {"btnPrint", pmPrint}};
    // The menus were copied into the table as pointers, so they have to be made before this method
    // runs. A name that is not in ToolButtons yields no widget and is skipped silently; renaming a
    // button in just one of the tables costs it its menu without a message.
    for (const auto& [Name, Menu] : DropDowns)
        if (auto* W = qobject_cast<QToolButton*>(ToolBar->widgetForAction(ToolButtons.value(QString::fromLatin1(Name))))) {
            W->setMenu(Menu);
            // In this mode the main part of the button still runs the command and the small arrow
            // opens the menu; an instant popup would take the command away.
            W->setPopupMode(QToolButton::MenuButtonPopup);
        }
    // Without this policy a right click on the bar would reach the main window, which offers its
    // own menu for showing and hiding tool bars.
    ToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ToolBar, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& P) { pmSymbole->popup(ToolBar->mapToGlobal(P)); });
}

} // namespace kl
