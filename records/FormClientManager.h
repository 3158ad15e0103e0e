#pragma once
// "Kundenverwaltung": the non-modal window in which the user searches,
// groups and selects clients and sees, for the client in focus, its
// addresses, projects, notes, tasks, time stamps, documents, project items
// and invoices. It keeps saved client selections, acts on the checked
// clients (delete, e-mail distribution list, map), imports and exports
// clients and prints the client list. One instance, hidden on close.

#include "controls/FormKLBase.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QToolBar;
class QToolButton;
class QWidget;

namespace kl {

class TdzKLLogoHeader;
class TdzKLSQLComboBox;
class TdzKLTreeClientsExt;
class TdzKLTreeContactDetails;
class TdzKLTreeDocuments;
class TdzKLTreeInvoices;
class TdzKLTreeNotes;
class TdzKLTreeProjectItems;
class TdzKLTreeProjectsExt;
class TdzKLTreeTimestampsExt;
class TdzKLTreeTodoExt;
class TKLSearchEdit;
class TWBGoogleMaps;

// The client imports of the exchange folder, filled by it at start-up; while
// one is empty its menu item is disabled. True when an import ran.
extern std::function<bool(QWidget* Owner)> ShowImportCSVHook;
extern std::function<bool(QWidget* Owner)> ShowImportOutlookHook;

class TfrmClientmanager : public TfrmKLBase {
public:
    explicit TfrmClientmanager(QWidget* Owner = nullptr);
    ~TfrmClientmanager() override;

    // ---- state
    QString client_nr;
    bool NoEvents = false;
    std::unique_ptr<TWBGoogleMaps> fWBGoogleMaps;

    // ---- controls
    TdzKLLogoHeader* dzKLLogoHeader = nullptr;
    QToolBar* ToolBar = nullptr;
    QGroupBox* gbFilterClient = nullptr;
    QComboBox* cbFilter = nullptr;
    TKLSearchEdit* edFiltertext = nullptr;
    TdzKLSQLComboBox* cbFilterClientCategories = nullptr;
    QComboBox* cbState = nullptr;
    QComboBox* cbGroupBy = nullptr;
    TKLSearchEdit* edFilterClientId = nullptr;
    QLabel* lblClientSelection = nullptr;
    TdzKLSQLComboBox* cbClientSelection = nullptr;
    QToolButton* btnResetFilter = nullptr;
    QTabBar* tsAlphabet = nullptr;
    QWidget* paClients = nullptr;
    QSplitter* Splitter = nullptr;
    TdzKLTreeClientsExt* vtvClients = nullptr;
    QTabWidget* pcClient = nullptr;
    QStatusBar* sb = nullptr;
    QLabel* sbPanels[3] = {nullptr, nullptr, nullptr};

    QWidget* tsContacts = nullptr;
    QWidget* tsProjects = nullptr;
    QWidget* tsNotes = nullptr;
    QWidget* tsTodo = nullptr;
    QWidget* tsTimes = nullptr;
    QWidget* tsDocuments = nullptr;
    QWidget* tsProjectitems = nullptr;
    QWidget* tsInvoices = nullptr;
    TdzKLTreeContactDetails* vtvContacts = nullptr;
    TdzKLTreeProjectsExt* vtvProjects = nullptr;
    TdzKLTreeNotes* vtvNotes = nullptr;
    TdzKLTreeTodoExt* vtvTodos = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;
    TdzKLTreeDocuments* vtvDocuments = nullptr;
    TdzKLTreeProjectItems* vtvProjectitems = nullptr;
    TdzKLTreeInvoices* vtvInvoices = nullptr;

    QGroupBox* gbClientCategories = nullptr;
    QListWidget* lvClientCategories = nullptr;
    QSplitter* spGoogleMaps = nullptr;
    QWidget* paGoogleMaps = nullptr;
    QWidget* wbGoogleMaps = nullptr;
    QToolBar* tbGoogleMaps = nullptr;
    QCheckBox* chkbxGoogleMaps = nullptr;
    QWidget* DBChartSubprojectTimesMonth = nullptr;

    // ---- actions and menus
    QAction *acClientNew = nullptr, *acClientDelete = nullptr, *acClientEdit = nullptr, *acNoteNew = nullptr,
            *acClientsRefresh = nullptr, *acReports = nullptr, *acChangeView = nullptr, *acHelp = nullptr,
            *acFindName = nullptr, *acFindNumber = nullptr, *acInvoiceNew = nullptr;
    QToolButton *btnInvoice = nullptr, *btnImportExport = nullptr, *btnReports = nullptr;
    QMenu *pmInvoiceAdd = nullptr, *pmImportExport = nullptr, *pmReports = nullptr, *pmClients = nullptr,
          *pmClientTabs = nullptr, *pmSelection = nullptr, *pmSymbole = nullptr, *pmFilter = nullptr;
    QAction *miInvoiceFromProjectItems = nullptr, *miInvoiceFromDateRange = nullptr;
    QMenu *miKundenimport = nullptr, *miKundenexport = nullptr;
    QAction *miImportCSV = nullptr, *miImportOutlook = nullptr, *miImportVCard = nullptr;
    QAction *miExportCSV = nullptr, *miExportXML = nullptr, *miExportExcel = nullptr;
    QAction *miKundenliste = nullptr, *miToolbarShowCaptions = nullptr, *miToolbarLegend = nullptr;
    QAction *miEdit = nullptr, *miNew = nullptr, *miDelete = nullptr, *miSelectionSave = nullptr,
            *miDeleteSelected = nullptr, *miShowSelectedInMap = nullptr, *miEmailVerteiler = nullptr,
            *miSelectAll = nullptr, *miSelectNone = nullptr, *miAnsichtVertikal = nullptr,
            *miAnsichtHorizontal = nullptr, *miSelectionDelete = nullptr, *miResetFilter = nullptr;
    QMenu *miCall = nullptr, *miEmail = nullptr;
    // The tab menu's items in page-index order (index 0: "Adressen").
    QAction* miTabs[8] = {};

    // ---- the Part's routines
    void LoadSettings();
    void SaveSettings();
    void DisplayStatus();
    void RefreshDetails(const QString& Key);
    void ClientsRefresh();
    void ResetFilter();
    void SearchClick();
    void SearchClientIdClick();
    void StateChange();
    void ClientSelectionClick();
    void SetVertical(bool Vertical);
    // The checked clients deleted, the last first.
    void DeleteSelectedClients();
    void DeleteClientSelection();
    void SaveClientSelection();
    void SelectAll(bool Checked);
    void ShowSelectionInMap();
    void UpdateContactMap();
    void PrintClientList();
    QString FilterDescription() const;
    void ImportCSV();
    void ImportOutlook();
    void ImportVCard();
    void Export(int Mode);
    void NewInvoice(bool FromProjectItems, bool FromDateRange);
    void NoteNew();
    // Rebuilds the "Anrufen" and "E-Mail schreiben" submenus; false (the
    // menu does not open) while no client is focused.
    bool PrepareClientsMenu();
    // The four-line script of the focused contact's marker.
    static QString ContactMarkerScript(const QString& Address, const QString& Info);
    // The info text of the contact's marker: client name, contact name and
    // description, each HTML-escaped, joined by "<br>".
    static QString ContactMarkerInfo(const QString& ClientName, const QString& ContactName,
                                     const QString& Description);

    QString SettingsSection() const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    // The letter tab back to " Alle ", the other search field emptied, read.
    void ReadFromAllLetters(TKLSearchEdit* Cleared);
    void BuildFilter();
    void BuildToolbar();
    void BuildMenus();
    void BuildPages();
    void ConnectTrees();
    void ApplyTabVisibility();
    void FillCategories();
    bool TabAllowed(int Index) const;
    bool FVertical = true;
    bool FDeveloper = false;
    bool FPlaced = false;
};

// Brings the one client manager to the front (made at the first call), with
// Client_nr focused when given. Without a client right only the
// "Rechtesystem" message shows. Owner nullptr: the active window.
void ShowClientManager(QWidget* Owner, const QString& Client_nr);
// The instance, nullptr before the first call; FreeClientManager ends it.
TfrmClientmanager* ClientManagerInstance();
void FreeClientManager();

// Fills the main window's hook with the client manager, and the map
// service's search address from the setting.
void InstallClientManager();

} // namespace kl
