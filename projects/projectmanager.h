#pragma once
// The project manager: the visible main window of kelvo and the owner of
// the tray icon. It shows the project tree with its filter bar, the panes of
// tasks, history and time stamps, a tool bar, a main menu and the popup
// menus; it keeps its layout per user and computer, decides the state of
// every command (CheckRights, DisplayStatus), runs the recording and session
// commands and installs the program's one item-changed handler.
#include "timing/KLProjectManagerIntf.h"

#include "base/KLIncludes.h" // TProjectState
#include "core/KLFuncsNotify.h"
#include "rtl/DateUtils.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QModelIndex>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;

namespace kl {

class TdzKLHeaderPanel;
class THookHelpSystem;
class TdzKLSQLComboBox;
class TdzKLTreeHistoryExt;
class TdzKLTreeTimestampsExt;
class TdzKLTreeTodoExt;
class TKLPickClient;
class TKLPickProject;
class TKLPickUser;
class TKLPickDate;
class TKLQuickHistoryEntry;
class TKLQuickTaskEntry;
class TKLSearchEdit;
class TProject;
class TProjectTree;
struct TProjectRecOld;

// The columns of the project tree.
enum TProjectColumn {
    pcProjektname, pcSchnellzugriff, pcPreis, pcAufgaben, pcFortschritt, pcGesamtzeit, pcStart, pcEnde,
    pcDokumente, pcStatus, pcPauschale, pcProjektnr, pcBeschreibung, pcVerantwortlich, pcCount
};

// The program's work area (tests replace it; empty: the primary screen's).
extern std::function<QRect()> ProjectmanagerWorkAreaHook;
// The monitors' rectangles, the primary one first (tests replace it;
// empty: the screens of the desktop).
extern std::function<QList<QRect>()> ProjectmanagerScreensHook;
// Shows the database file in the file manager (tests replace it; empty:
// ShowInFileManager).
extern std::function<void(const QString& FileName)> ProjectmanagerShowFileHook;
// Shows the tray icon's balloon, an empty text removes it (tests replace
// it; empty: the tray icon's own).
extern std::function<void(const QString& Text, int TimeoutMs)> ProjectmanagerBalloonHook;

class TfrmProjectmanager : public QMainWindow, public TProjectManagerIntf {
public:
    explicit TfrmProjectmanager(QWidget* Owner = nullptr);
    ~TfrmProjectmanager() override;

    // ---- the interface of the program
    QWidget* Window() override { return this; }
    void acAktionPauseExecute(bool Idle) override;
    void acProjektDeaktivierenExecute() override;
    void acAktionGehtExecute() override;
    void acBeendenExecute(bool AndContinue) override;
    void acBackToLastProjectExecute() override;
    void acLogoutExecute(bool FromMenu) override;
    bool acProjektNeuExecute() override { return NewProject(false); }
    // The new-project wizard for the selected client and main project;
    // Autostart from the tray item.
    bool NewProject(bool Autostart);
    void CheckRights() override;
    void Initialize() override;
    void DisplayStatus() override;
    void DisplayProjects() override { RefreshProjects(QString(), true, true, QString()); }
    void miShowProjektManagerClick(bool WithSender) override;
    void SetTrayIconVisible(bool Visible) override;
    bool DemoDatabaseChecked() const override;
    void SetDemoDatabaseChecked(bool Checked) override;
    bool SyncEnabled() const override;
    void miDatenbanksynchronisierenClick() override;
    double LastSyncDate() const override { return LastSyncDateUTC; }
    bool pmTraybarPopup(QMenu* Menu) override;
    void ProjektClick(QAction* Item) override;
    QMenu* RecentProjectsMenu() override { return pmProjektFavoriten; }
    QMenu* HotkeyProjectsMenu() override { return pmHotkeyProjekte; }
    QMenu* QuickActionMenu() override { return pmQuickmenu; }
    void SetTrayMenuBlocked(bool Blocked) override;

    // ---- the window
    void FormCreate();
    // Sender: shown by the user (starts ActivateTimer).
    void FormShow(bool WithSender);
    void FormActivate();
    void SaveSettings();
    void LoadColumnOptions();
    void ApplyLanguage();
    // An entry of the language menu (its data: the language's identifier).
    void LanguageMenuClick(QAction* Sender);
    // Every window onto the primary monitor; the time bar onto the next one.
    void miResetMultiMonitorClick();
    void miMoveTimepanelToOtherMonitorClick();
    // The demonstration database of this installation's data folder.
    static QString DemoDatabaseFile();
    // The rules of the commands the time bar shows as buttons
    // (acAktionStatistik, acShowClientManager): the visibility CheckRights
    // gives them and their command gate; false for any other command.
    static bool CommandVisibleByRights(const QString& ActionName);
    static bool CommandGateOpen(const QString& ActionName);
    bool ShortcutsBlocked() const;
    // The program's one item-changed handler.
    void ItemChanged(QObject* Sender, TKLItemType itemtype, TKLItemChangedState itemstate, const QString& guid_nr,
                     const QString& Data);
    // The handler that stood before this window's (the favourites bar
    // wraps it); called after this window's own dispatch.
    TKLItemChangedEvent ChainedItemChanged;

    // ---- the project tree
    // Rebuilds the tree from the engine list and selects guid_nr (a
    // project) or client_nr (a client).
    void DisplayProjects(const QString& guid_nr, const QString& client_nr);
    void DisplayClients();
    void RefreshProjects(const QString& guid_nr, bool ReadFromDB, bool RestoreExpandState, const QString& client_nr);
    void SaveExpandState(const QModelIndex& Node, bool Clear);
    void RestoreExpandState(const QModelIndex& Node, const QString& guid_nr);
    bool AddUserNodes(const QModelIndex& Node, bool Clear);
    bool AddTodoNodes(const QModelIndex& Node, bool Clear);
    bool AddDocumentsGroupNode(const QModelIndex& Node, bool Clear, bool Expand);
    bool AddDocumentNodes(const QModelIndex& Node, bool Clear);
    QModelIndex FindProjectNode(const QModelIndex& StartNode, const QString& Project_Nr) const;
    QModelIndex FindUserNode(const QModelIndex& StartNode, const QString& Project_Nr, const QString& User_Nr) const;
    void RefreshProjectNode(const QString& Project_Nr, const QModelIndex& StartNode = {});
    void RebuildUserNodes(const QModelIndex& Node);
    void FocusUserNode(const QString& Project_Nr, const QString& User_Nr);
    // Expansion of a node: fills its children (false: it may not expand).
    bool vtvProjectsExpanding(const QModelIndex& Node);
    void vtvProjectsFocusChanged(const QModelIndex& Node);
    void vtvProjectsDblClick();
    // Drag and drop in the tree (projectmanagerDrag.cpp). Source: the tree
    // the drag comes from (the dragged node of this tree is its focused
    // node); Target: the node under the mouse, invalid for empty space;
    // OnNode: the drop lands on the node itself, not between two.
    bool vtvProjectsDragAllowed(const QModelIndex& Node) const;
    bool vtvProjectsDragOver(QObject* Source, const QModelIndex& Target, bool OnNode) const;
    void vtvProjectsDragDrop(QObject* Source, const QModelIndex& Target, bool OnNode, Qt::KeyboardModifiers Modifiers);
    // Files from the desktop dropped on Target become documents of its
    // project or client; the number added.
    int DropFilesOnProjects(const QStringList& Files, const QModelIndex& Target);
    // The project of the focused node (nullptr when none).
    TProject* FocusedProject() const;
    TProjectRecOld* FocusedRec() const;
    // The side panes read again (their trees read the listed projects).
    void RefreshHistory();
    void RefreshTimestamps();
    void RefreshTodos();
    // The conditions of the panes' trees before they read (projectmanagerPanes.cpp).
    void vtvTodosBeforeRead();
    void vtvHistoryBeforeRead();
    void vtvTimesBeforeRead();
    // "<B>Name</B> - context [user]" of a pane; an empty user: all.
    QString PaneCaption(const QString& Name, bool AllProjects, const QString& FilterUser) const;
    QString PaneContext(bool AllProjects) const;

    // ---- commands
    void acProjektAktivierenExecute();
    void acAktionAktualisierenExecute();
    void Nachtrag(QWidget* parentform, TProject* aProject, QString user_nr);
    void acEditCurrentTimestampExecute();
    void acBackupExecute();
    void acAktionVoreinstellungenExecute();
    void acShowClientManagerExecute();
    void miDemodatenbankaktivierenClick();
    void acAktionZeitanzeigeExecute(bool Visible);
    void acAktionToDoExecute();
    void acQuickfilterExecute();
    void todoListe1Click();
    // ---- project and record commands (projectmanagerRecords.cpp)
    void acProjektAnzeigenExecute();
    void acProjektLoeschenExecute();
    void miProjektduplizierenClick();
    void SetFocusedProjectState(TProjectState State);
    void miStatusArchiviertClick();
    void acClientDeleteExecute();
    void acClientNewExecute();
    void SetProjectDate(bool Start);
    // Step -1: one place up, 1: one down; the siblings are numbered from 1.
    void MoveSubproject(int Step);
    void acDocumentNewExecute();
    void acAktionAufgabeNeuExecute();
    // A template group made of the sub-projects of the selected main project.
    void miZuVorlagenhinzufuegenClick();
    // The commands of the document and task nodes (pmDocuments, pmTodo).
    void DocumentNodeCommand(QAction* Item);
    void TodoNodeCommand(QAction* Item);
    // A new task of the panes: into the task pane (selected) and the to-do window.
    void TodoAdded(const QString& Todo_nr, bool AutoStart);
    // ---- the side panes (projectmanagerPanes.cpp)
    void CreateSidePaneControls();
    // The filter bar changed (Sender: the control that did).
    void FilterChanged(QObject* Sender);
    void btnResetFilterClick();
    // "Filter schließen": every filter cleared, then the filter bar hidden.
    void Filterfensterschlieen1Click();
    void edQuickTaskEntryBeforeAdd();
    void edQuickHistoryEntryBeforeAdd();
    // A date range of pmTimesFilter (its index) for the history pane.
    void TimesFilterRange(int Range);
    void vtvTimesAfterRead();
    // The pane's list in a window of its own.
    void EnlargePane(TdzKLHeaderPanel* Pane);
    // Horizontal: at the bottom of the project pane, else at its right.
    void ArrangeTimestamps(bool Horizontal, bool FromMenu);
    // The grouping and state parts of the task pane's caption.
    QString TodoCaptionExtras() const;

    // ---- node menus (projectmanagerMenus.cpp)
    // The project menu, the column menu (its property "Tag": the clicked
    // column) and the user-node menu, prepared when they open.
    void pmUserPopup();
    void pmUserColumnsPopup();
    void miUserColPauschaleAendernClick() { ChangeProjectPrice(true); }
    void miUserColPreisAendernClick() { ChangeProjectPrice(false); }
    void miUserColProjektnummeraendernClick();
    void miFortschrittsetzenColClick();
    void miUserColVerantwortlichenfestlegenClick();
    void miUserColProjektzeitenabgleichenClick();
    void miUsersEditClick();
    void miUsersNewClick();
    void miUsersDeleteClick();
    void miUsersResponsibleClick();
    void miUsersNewTodoClick();
    // Tag 0 to 3: today, this week, month, year.
    void miUserTagClick(int Tag);
    QAction *miUserColVerantwortlichenfestlegen = nullptr, *miUserColPauschaleAendern = nullptr,
            *miUserColPreisAendern = nullptr, *miUserColProjektnummeraendern = nullptr, *miFortschrittsetzenCol = nullptr,
            *miNachtragErfassenCol = nullptr, *miUserColNeueAufgabe = nullptr, *miUserColNeuesDokument = nullptr,
            *miUserColProjektzeitenabgleichen = nullptr, *miStatusArchiviertCol = nullptr;
    QAction *miUsersEdit = nullptr, *miUsersNew = nullptr, *miUsersDelete = nullptr, *miUsersResponsible = nullptr,
            *miUsersNewTodo = nullptr, *miUserNachtrag = nullptr, *miUsersProjektzeitenabgleichen = nullptr;
    QMenu* miUsersStatistikanzeigen = nullptr;

    // ---- menus
    void pmProjektFavoritenPopup();
    void pmHotkeyProjektePopup();
    void pmQuickmenuPopup();
    void btnBackClick(QWidget* Sender);
    void btnHotkeysClick(QWidget* Sender);
    void ShowBalloonHintOld(const QString& s, bool closehint);
    // The tray balloon with Text for TimeoutMs; an empty Text removes it.
    void ShowTrayBalloon(const QString& Text, int TimeoutMs);

    // ---- status bar and timers (projectmanagerStatus.cpp)
    void ShowTaskStatusText(const QString& Text) override;
    // The index of the panel under a screen point; -1 when none is.
    int GetStatusPanelAt(const QPoint& ScreenPoint) const;
    void sbStatusClick(const QPoint& ScreenPoint);
    void ActivateTimerTimer();
    void TimerShowTimer();
    void TimerCloseBalloonTimer();

    // ---- view, window and help commands (projectmanagerView.cpp)
    void miSpalteGesamtzeitClick(QAction* Sender);
    // 0 small, 1 middle, 2 large symbols (stored as Symbole).
    void SetSymbolSize(int Symbole);
    void acToolbarShowCaptionsExecute();
    void miHinweiseabschaltenClick();
    void miWosindmeineDatengespeichertClick();
    void acHelpWelcomeExecute();
    void ShowHelpTopic(const QString& Topic);
    // The database file "Wo sind meine Daten gespeichert?" shows.
    QString DataFilePath() const;
    QAction* miWosindmeineDatengespeichert = nullptr;
    // "Funktionsübersicht anzeigen" of pmSymbole: the tool bar's legend below it.
    QAction* miToolbarLegendeanzeigen = nullptr;
    QAction* miHinweiseabschalten = nullptr;
    // The least size of a tool button (height and width of the symbol size).
    int ToolButtonHeight = 42, ToolButtonWidth = 43;
    // The text of a balloon (at most 250 characters and "...").
    static QString BalloonText(const QString& s);
    // The caption with its "#9" hot-key part rewritten.
    static QString ApplyShortcutCaption(const QString& Caption, bool Registered);

    // ---- printing and status reports (KLProjectPrint.cpp)
    void CreatePrintCommands();
    void DisplayStatusPrint();
    void btnPrintClick();
    // The five status reports of the project menu and the two of the client
    // menu, for the selected project or client.
    void miStatusReportperEmailClick(QAction* Item);
    QAction *miPrintAlle = nullptr, *miPrintMain = nullptr, *miPrintProjekt = nullptr, *miPrintClient = nullptr,
            *miTimesPrint = nullptr, *miHistoryPrint = nullptr, *miProjektDrucken = nullptr, *miClientDrucken = nullptr;
    QMenu *miStatusReportperEmail = nullptr, *miClientStatusReportperEmail = nullptr;
    QAction *miEmailReportKunde = nullptr, *miEmailReportKundeHaupt = nullptr, *miEmailReportHauptprojekt = nullptr,
            *miEmailReportHauptprojektOnly = nullptr, *miEmailReportNurTeilprojekt = nullptr,
            *miClientAlleProjektedesKunden = nullptr, *miClientAlleHauptprojektedesKunden = nullptr;
    // The file of the last status report (its folder is gone once sent).
    QString LastStatusReportFile;
    // ---- the reports menu (projectmanagerReports.cpp)
    // Rebuilds the stored-report items below MenuItem (miReports when nullptr).
    void DisplayReports(QMenu* MenuItem = nullptr);
    void miKLReportOpenClick(QAction* Item);
    void miKLReportClick();
    QAction* SepKLReport = nullptr;

    // ---- actions and menu items by name
    QAction* Action(const QString& Name) const { return FActions.value(Name); }
    QAction* ActionByName(const QString& Name) override { return Action(Name); }
    // Whether the command has its handler (a hook that is filled, a
    // command built here); a command without one stays disabled.
    bool Available(const QAction* A) const;

    // Actions (ActionList, al) and the menu items with handlers of their own.
    QAction *acAktionPause, *acAktionPauseIdle, *acAktionZeitanzeige, *acAktionStatistik, *acAktionDatenImportieren,
        *acAktionAktualisieren,
        *acAktionVoreinstellungen, *acAktionToDo, *acAktionHistorie, *acAktionGrosseSymbole, *acAktionKleineSymbole,
        *acAktionMittlereSymbole, *acAktionKommt, *acAktionGeht, *acAktionAufgabeNeu, *acClientNew, *acClientDelete,
        *acDocumentNew, *acBackup, *acNachtrag, *acNoteNew, *acEditCurrentTimestamp, *acHistoryAdd;
    QAction *acProjektSuchen, *acProjektWeiterSuchen, *acProjektNeu, *acProjektLoeschen, *acProjektAktivieren,
        *acProjektDeaktivieren, *acProjektAnzeigen, *acProjektNachtrag, *acProjektKopieren, *acProjektLastUsed,
        *acProjektAbgleichen, *acProjectAnzeigenAktivesProjekt, *acProjektPrint, *acProjektZuordnung,
        *acAktivesProjektNachtrag;
    QAction *acProjektHistory, *acShowClientManager, *acShowUserManager, *acShowTimestamps, *acShowInvoicemanager,
        *acShowDocumentmanager, *acShowQuickAccess, *acShowTodos;
    QAction *acSpalteSchnellzugriff, *acSpaltePauschalPreis, *acSpaltePreis, *acSpalteAufgaben, *acSpalteDokumente,
        *acSpalteFortschritt, *acSpalteGesamtzeit, *acSpalteStartEnde, *acSpalteStatus, *acSpalteProjektnummer,
        *acSpalteBeschreibung, *acSpalteVerantwortlicher;
    QAction* acProjectItemNew;
    QAction* miZuVorlagenhinzufuegen = nullptr;
    // The items of pmDocuments and pmTodo.
    QAction *miDocumentOpen = nullptr, *miDocumentEdit = nullptr, *miDocumentSpeichernunter = nullptr,
            *miDocumentEntfernen = nullptr, *sepDocumentEdit = nullptr, *sepDocumentSave = nullptr;
    QAction *miTodoOeffnen = nullptr, *miTodoErledigt = nullptr, *miTodoLoeschen = nullptr, *miTodoStarten = nullptr,
            *miTodoInHistorie = nullptr, *miTodoDrucken = nullptr;
    // The state sub-menu of miStatusmenu and its archive item.
    QMenu* pmStatus = nullptr;
    QAction* miStatusArchiviert = nullptr;
    QAction *miProjektbeginnsetzenCol = nullptr, *miProjektendesetzenCol = nullptr, *miProjektNachOben = nullptr,
            *miProjektNachUnten = nullptr;
    // The quick-access keys "<kein>", "Windows+0" ... "Windows+9".
    QMenu* pmWindows = nullptr;
    QAction *acHelpHelp, *acHelpInfo, *acHelpCheckUpdate, *acHelpTipOfTheDay, *acHelpTutorial, *acHelpWebsite,
        *acHelpEmail, *acHelpSupport, *acHelpWelcome;
    QAction *acBeenden, *acBeendenUndWeiter, *acDropdownmenu, *acDropDownShortcuts, *acBackToLastProject, *acLogout,
        *acScanImage, *acQuickfilter, *acTreeExpandAll, *acTreeCollapseAll, *acToolbarShowCaptions;
    QAction *acHistorieEintragNeu, *acHistorieEintragEntfernen, *acHistorieEintragBearbeiten, *acHistorieDrucken;
    QAction *miPAB, *miPasswortaendern, *miDatenbanksynchronisieren, *miDemodatenbankaktivieren, *miKLReport,
        *miCheckboxenanzeigen, *miKundenohneProjekteanzeigen, *miPrintEmpty, *miOffeneAufgabendrucken,
        *miErledigteAufgabendrucken, *miZeitstempelHorizontal, *miZeitstempelVertikal, *miStatusmenu,
        *miProjektduplizieren, *miProjektinFilterbernehmen, *miClientEdit, *miRechnungschreiben,
        *miProjektRechnungschreiben, *miKundeinFilteruebernehmen, *miBenutzerdaten, *miResetMultiMonitor,
        *miMoveTimepanelToOtherMonitor, *miProjectItemsNewTray, *miNeueAufgabe, *miHistorieerfassen,
        *miNeuesProjektTray;

    // Menus.
    QMenuBar* JvMainMenu;
    QMenu *miProgramm, *miBearbeiten, *miAnsicht, *miReports, *miFenster, *miHilfe;
    QMenu *pmUser, *pmClients, *pmUsers, *pmTodo, *pmDocuments, *pmUserColumns, *pmSpalten, *pmTraybar, *pmQuickmenu,
        *pmProjektFavoriten, *pmHotkeyProjekte, *pmPrint, *pmSymbole, *pmRemoveFilter, *pmTimesFilter, *pmHinweise;
    // Tray items.
    QAction *miShowProjektManager, *miShowClientsTray, *miShowUserManagerTray, *miShowInvoiceManagerTray,
        *miShowDocumentManagerTray, *miStatistik, *miZeitanzeige, *miZuErledigen, *miShowQuickAccess2, *miHistory,
        *miVoreinstellungen, *miNachtrag, *miEditCurrentTimestamp, *miAktionGeht, *miDeaktivieren2, *miPause,
        *miZurueck, *N10, *miBeendenundweiterzhlen, *miBeenden;
    QMenu *miProjektLastUsed, *miProjektHotkeys, *miProjektfavoriten, *miProjects;
    // Items of the action menu.
    QAction *miQuickClientNew, *miQuickProjectNew, *miQuickTodoNew, *miQuickHistoryNew, *miQuickNachtrag,
        *miQuickEditTimestamp, *miQuickClientManager, *miQuickProjectManager, *miQuickSearch, *miQuickDocumentNew,
        *miQuickProjectItemNew, *miQuickNoteNew, *miQuickShowClient, *miQuickShowProject;

    // Controls.
    QStatusBar* sbStatus;
    QLabel* sbPanels[4];
    QWidget* paFilter;
    QWidget *paFilterMitarbeiter, *paFilterClients, *paFilterMainProject, *paFilterProjekttyp, *paFilterStatus,
        *paFilterProjekt, *paFilterDokument;
    TKLPickUser* cbFilterUser;
    TKLPickClient* cbFilterClient;
    TKLPickProject* cbFilterProject;
    TdzKLSQLComboBox* cbFilterProjektTyp;
    QComboBox* cbFilterStatus;
    TKLSearchEdit* edFilterProjektname;
    TKLSearchEdit* edFilterDokument;
    QLabel* lbFilterDokument;
    QToolButton *btnResetFilter, *btnCloseFilter;
    TdzKLHeaderPanel* paProjects;
    QToolBar* tbPab;
    QToolButton *btnShowProjectsOwn, *btnShowProjectsAll;
    TProjectTree* vtvProjects;
    QSplitter *spTimes, *spPanes;
    TdzKLHeaderPanel *paTimes, *paTodos, *paHistory;
    TdzKLTreeTimestampsExt* vtvTimes;
    TdzKLTreeTodoExt* vtvTodos;
    TdzKLTreeHistoryExt* vtvHistory;
    // The panes' lists fill these with their own commands.
    QToolBar *tbTimes = nullptr, *tbTodo = nullptr, *tbHistorie = nullptr;
    QCheckBox *chkbxAlleProjekteTimes, *chkbxAlleProjekteTodos, *chkbxAlleProjekte;
    TKLQuickTaskEntry* edQuickTaskEntry;
    QTextEdit* reTodoPreview;
    QSplitter* spTodoPreview = nullptr;
    // The preview's height under spTodoPreview (a wish waits for the splitter's first size).
    int TodoPreviewHeight() const;
    void SetTodoPreviewHeight(int Height);
    int FPendingPreviewHeight = 0;
    // TodoPreviewHeight and the texts of the history's two dates.
    void SavePaneSettings(const QString& Section);
    TKLSearchEdit *edFilterTodoText = nullptr, *edFilterHistoryText = nullptr, *edFiltertimesText = nullptr;
    TKLQuickHistoryEntry* edQuickHistoryEntry = nullptr;
    QWidget* gbSuche = nullptr;
    TKLPickDate *edFilterHistoryDatumVon = nullptr, *edFilterHistoryDatumBis = nullptr;
    QToolButton* btnFilterHistoryPopup = nullptr;
    QWidget* paTimesDateFilter = nullptr;
    TKLPickDate *edFilterTimesDatumVon = nullptr, *edFilterTimesDatumBis = nullptr;
    QToolButton *btnTimesHelp = nullptr, *btnCloseTodos = nullptr, *btnCloseHistory = nullptr, *btnCloseTimes = nullptr;
    QToolBar* ToolBar;
    // The tool buttons: each stands for an action and follows its state,
    // some with a rule of their own.
    QHash<QString, QAction*> ToolButtons;
    QLabel* dzKLLogoHeader;
    QSystemTrayIcon* TrayIcon;
    QTimer *ActivateTimer, *TimerShow, *TimerCloseBalloon;

    // ---- fields
    bool IsFullExpand = false;
    bool NoExpand = false;
    bool ReallyClose = false;
    bool LogoutRunning = false;
    QString sSuchen;
    int SubProjectCount = 0, MainProjectCount = 0, ClientCount = 0, ClientNoProjectsCount = 0;
    bool SortorderDESC = true;
    bool FirstShow = true;
    bool NoCheckEvent = false;
    bool NoEvents = true;
    bool ShortcutsDisabled = false;
    QString SelectedUser_Nr;
    bool ESCAPEPressed = false;
    QString dummy;
    // The keys of the expanded nodes (one per line).
    QStringList ExpandList;
    // The warnings of a build ("Projektzuordnung lückenhaft") are shown once.
    bool DisplayingProjects = false;
    // Set while the program closes or switches databases.
    bool Closing = false;
    // The demonstration database exists (Initialize looks).
    bool DemoDatabaseFound = false;
    QMenu* miLanguage = nullptr;
    // The session's last synchronisation (UTC), read when the window shows.
    TDateTime LastSyncDateUTC = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    // Double clicks on the side panes' captions and the task preview; true
    // when the event was taken.
    bool PaneEventFilter(QObject* Watched, QEvent* Event);
    QAction* MakeAction(const char* Name, const QString& Caption, bool Checkable = false);
    // The handler of a command; Available tells whether it can run now
    // (empty: always, once it has the handler).
    void Handle(QAction* A, std::function<void()> Run, std::function<bool()> Availability = {});
    // The enabled state DisplayStatus wants for A (applied by ApplyEnabled).
    void SetEnabled(QAction* A, bool Enabled);
    void ApplyEnabled();
    void CreateActions();
    void CreateRecordCommands();
    // The document and task nodes' menus (pmDocuments, pmTodo).
    void CreateRecordNodeMenus();
    void ConnectSidePanes();
    void CreateMenus();
    void CreateTrayMenus();
    void CreateNodeMenus();
    // The states of the node menus' commands (a part of DisplayStatus).
    void DisplayStatusNodeMenus();
    void ChangeProjectPrice(bool Flatrate);
    // The quick-access items "< kein >" and the ten numbers; into Target
    // itself as items of their own when it is not the quick-access menu.
    void BuildShortcutItems(QMenu* Target);
    void CreateControls();
    void CreateToolBar();
    void CreateViewCommands();
    void ConnectStatusBar();
    void CreateHelpSystem();
    void ApplyToolButtonSize();
    void RestoreLayout();
    void SyncToolButtons();
    void DisplayStatusRights();
    void DisplayStatusProjects();
    void DisplayStatusPanes();
    void DisplayStatusBar();
    void DisplayStatusCaptions();
    void ApplyColumns();
    QString StatusFilterSQL(bool ForUser) const;
    void RemoveProjectItems(QMenu* Menu);
    void BuildRecent(QMenu* Target, bool WithHeader);
    void BuildHotkeys(QMenu* Target, bool WithHeader);
    QAction* NewProjectItem(TProject* P, const QString& Caption, QObject* Owner);
    bool ProjectPasses(TProject* P) const;
    // The layout section of this computer.
    QString ComputerSection() const;
    // The captions and hints of the hot-key commands rewritten for the
    // registered hot keys and the user's modifier.
    void ApplyHotkeyTextsToCaptions();
    // Renders the time bar when there is one; false when it was not.
    bool RenderTimebar();

    QHash<QString, QAction*> FActions;
    QHash<const QAction*, std::function<bool()>> FAvailable;
    QHash<QAction*, bool> FWanted;
    // The captions as created, with their "#9" hot-key parts.
    QHash<QAction*, QString> FFormCaptions;
    QHash<QAction*, QString> FFormHints;
    std::unique_ptr<THookHelpSystem> FHelp;
    // The support web and mail addresses of the installation (CheckRights).
    QString FSupportURL, FSupportEMail;
};

// Stops the time bar's display timer while it lives (a dialog of the
// project manager runs); afterwards the timer runs again when it ran
// before and the bar is visible.
class TTimeDisplayHold {
public:
    TTimeDisplayHold();
    ~TTimeDisplayHold();
    TTimeDisplayHold(const TTimeDisplayHold&) = delete;
    TTimeDisplayHold& operator=(const TTimeDisplayHold&) = delete;

private:
    bool FWasActive = false;
};

// Starts a program beside kelvo without a shell; false when it did not start
// (tests replace it).
extern std::function<bool(const QString& Program)> StartProgramHook;

// The program's project manager window (nullptr while there is none).
extern TfrmProjectmanager* frmProjectmanager;

} // namespace kl
