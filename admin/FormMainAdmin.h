#pragma once
// The main window of KLAdmin: a vertical button bar of pages, the page
// "Datenbank einrichten" that chooses, tests, opens and saves the database
// connection of all three programs (FormMainAdminConnection.cpp), the panel
// with the active connection's facts, and the command-line verbs.
//
// A Kelvo database's rows are read or changed only after a Kelvo
// administrator has logged in (KLFuncsAdmin): every page but the welcome and
// the connection page, the panel's maintenance buttons and "SQL-Kommando"
// ask for it first. Connecting, saving and the new-database wizards need
// none: the server's own credentials guard them.
//
// The pages of maintenance, users and updates are filled by their own units;
// a page without content keeps its toolbar button disabled.

#include "rtl/DateUtils.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace kl {

class Tdm;
class THookHelpSystem;
class TSingleInstance;
class TdzKLSQLComboBox;
class TADODataSet;
class TKLUpdater;

// The kinds of the connection page, in the order of its radio buttons.
enum class TAdminDBKind { Access, SQLServer, ConnectionString, MySQL, SQLite };

// One of the three pages whose connection is the text of a memo.
struct TAdminMemoPage {
    TAdminDBKind Kind;
    QGroupBox* Group = nullptr;
    // Shows the connection string with its passwords masked; Stored is the
    // string itself, whose passwords stand for the masked ones.
    QPlainTextEdit* Memo = nullptr;
    QString Stored;
    QCheckBox* chkEncrypt = nullptr;
    QPushButton* btnConnect = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnWizard = nullptr;
    QPushButton* btnSQL = nullptr;
    QPushButton* btnNew = nullptr;       // MySQL and SQLite
    // "ODBC-Admin" (MySQL and SQLite), and the hint that stands in its place
    // when this system has no administration of the data sources.
    QPushButton* btnODBCAdmin = nullptr;
    QLabel* lbODBCAdminHint = nullptr;
};

// One user of the users page as it was read.
struct TAdminUserRow {
    QString UserNr;
    QString Firstname;
    QString Lastname;
    QString Email;
    bool LoggedIn = false;
    QStringList Cells;
};

class TfrmMainAdmin : public QMainWindow {
public:
    // Arguments: the program's command line (Arguments[0] the program).
    explicit TfrmMainAdmin(const QStringList& Arguments, QWidget* Parent = nullptr);
    ~TfrmMainAdmin() override;

    // --- state -------------------------------------------------------------------
    QString fname;
    QString datenbankname;
    bool NoEvents = true;
    bool UpdateActive = false;
    TDateTime UpdateStart = 0;
    TDateTime UpdateEnd = 0;
    std::unique_ptr<Tdm> DataModule;

    // --- frame -------------------------------------------------------------------
    QLabel* lbIniReadOnly;
    QButtonGroup* ToolbarGroup;
    QToolButton* btnToolbarDatabase;
    QToolButton* btnToolbarImportExport;
    QToolButton* btnToolbarBackup;
    QToolButton* btnToolbarReset;
    QToolButton* btnToolbarLoginMode;
    QToolButton* btnToolbarStatus;
    QToolButton* btnToolbarUsers;
    QToolButton* btnToolbarUpdate;
    QGroupBox* gbWelcome;
    QGroupBox* gbDatabase;
    QGroupBox* gbImportExport;
    QGroupBox* gbBackup;
    QGroupBox* gbReset;
    QGroupBox* gbLoginMode;
    QGroupBox* gbStatus;
    QGroupBox* gbUsers;
    QGroupBox* gbUpdate;
    QSplitter* Splitter;
    QGroupBox* gbDBInfo;
    QPlainTextEdit* memDBInfo;
    QPushButton* btnUpdateDB;
    QPushButton* btnSetPatchlevel;
    QPushButton* btnAccessToSQL;
    QPushButton* btnSetServerIP;
    QPushButton* btnHelp;
    QPushButton* btnClose;
    QMenu* miProgramm;
    QMenu* miSprache;
    QAction* miLogbook;
    QAction* miActivationKey;
    QAction* miBeenden;
    QAction* miHilfe;
    QAction* miInfo;
    // The panel's maintenance actions, filled by the maintenance pages; a
    // button whose action is empty stays disabled.
    std::function<void()> OnUpdateDB, OnSetPatchlevel, OnAccessToSQL, OnSetServerIP;

    // --- connection page ---------------------------------------------------------
    QRadioButton* rbAccess;
    QRadioButton* rbMSSQL;
    QRadioButton* rbConnectionString;
    QRadioButton* rbMySQL;
    QRadioButton* rbSQLite;
    QGroupBox* gbAccess;
    QLineEdit* edAccessFile;
    QPushButton* btnAccessFile;
    QLineEdit* edAccessUser;
    QLineEdit* edAccessPassword;
    QPushButton* btnAccessSave;
    QPushButton* btnAccessConnect;
    QPushButton* btnAccessCompact;
    QPushButton* btnAccessSQL;
    QGroupBox* gbMSSQL;
    QComboBox* cbServer;
    QComboBox* cbDatabase;
    QRadioButton* rbSecurityWindows;
    QRadioButton* rbSecuritySQL;
    QLabel* lbMSSQLUser;
    QLineEdit* edMSSQLUser;
    QLabel* lbMSSQLPassword;
    QLineEdit* edMSSQLPassword;
    QLabel* imgAmpelGruen;
    QLabel* imgAmpelRot;
    QLabel* imgAmpelGelb;
    QPushButton* btnMSSQLConnect;
    QPushButton* btnMSSQLSave;
    QPushButton* btnMSSQLTest;
    QPushButton* btnMSSQLNew;
    QPushButton* btnMSSQLSQL;
    QToolButton* btnMSSQLCreateUser;
    QAction* miCreateSharedUser;
    QAction* miCreateWindowsUser;
    TAdminMemoPage ConnectionStringPage;
    TAdminMemoPage MySQLPage;
    TAdminMemoPage SQLitePage;

    // --- life cycle --------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void StartupTimerTimer();
    void FormDestroy();
    bool Closed() const { return FClosed; }

    // --- pages and panel ---------------------------------------------------------
    void btnToolbarDatabaseClick(QAbstractButton* Button);
    // The page that shows now.
    QGroupBox* VisiblePage() const;
    void UpdateControls(bool RefreshInfo);
    void ShowConnectionInfo();
    void btnHelpClick();
    void InitLanguageMenuAndHelp();
    void ApplyLanguage();
    // True when a page has controls of its own (its button may be pressed).
    static bool PageHasContent(const QGroupBox* Page);

    // --- connection page (FormMainAdminConnection.cpp) -----------------------------
    TAdminDBKind SelectedKind() const;
    void SelectKind(TAdminDBKind Kind);
    void rbKindClick();
    void LoadConnectionSettings();
    void LoadMemoPage(TAdminMemoPage& Page);
    // The page's connection string: shown masked, kept whole.
    void SetMemoConnection(TAdminMemoPage& Page, const QString& ConnectionString);
    QString MemoConnection(const TAdminMemoPage& Page) const;
    // The connect operations; WithSender: started by a click (asks before saving).
    void ConnectAccess(bool WithSender);
    void ConnectSQLServer(bool WithSender);
    void ConnectMemo(TAdminMemoPage& Page, bool WithSender);
    // The save operations; true when the keys were written.
    bool SaveAccess(bool WithSender);
    bool SaveSQLServer(bool WithSender);
    bool SaveMemo(TAdminMemoPage& Page, bool WithSender);
    void btnMSSQLTestClick();
    void cbServerDropDown();
    void cbDatabaseDropDown();
    void btnMSSQLNewClick(bool AskPassword = false);
    void btnMySQLNewClick();
    void btnWizardClick(TAdminMemoPage& Page);
    void btnSQLCommandClick(TAdminDBKind Kind);
    void miCreateSharedUserClick();
    // Writes a new [Security] "ActivationKey" into Kelvo.ini (asks first
    // when one is set: the files made with it stop counting).
    void miActivationKeyClick();
    TAdminMemoPage& MemoPage(TAdminDBKind Kind);
    // 0 green, 1 red, 2 yellow.
    int Light() const { return FLight; }
    void SetLight(int Light);
    // The server field with every "/" as "\".
    QString ServerName();

    // --- maintenance pages (FormMainAdminMaintenance.cpp) --------------------------
    QLineEdit* edBackupPath;
    QPushButton* btnBackupPath;
    QLabel* lbLastBackup;
    QPushButton* btnBackup;
    QPushButton* btnShowBackups;
    QPushButton* btnResetTables;
    QPushButton* btnCleanup;
    QRadioButton* rbLoginWindows;
    QRadioButton* rbLoginDialog;
    QTreeWidget* lvStatus;
    QPushButton* btnXMLImport;
    QPushButton* btnXMLExport;
    QPushButton* btnClientsCSV;
    QPushButton* btnClientsOutlook;
    QPushButton* btnProjectsCSV;
    QPushButton* btnAccessToSQL2;
    QAction* miStructureLog;
    void UpdateDBClick();
    void SetPatchlevelClick();
    void StructureLogClick();
    void ShowStructureLogWindow(const QString& Text);
    void BackupClick();
    void ShowLastBackup();
    void ResetClick();
    void CleanupClick();
    void ShowLoginMode();
    void LoginModeClick(int UsePassword);
    void FillDatabaseStatus();
    void SetServerIPClick();
    void XMLImportClick();
    void AccessToSQLClick();
    // Moves the rows of a local database file into the connected server
    // database; the server database is emptied and filled in one
    // transaction. True when every row came over.
    bool TransferLocalDatabase(const QString& LocalFile);
    void LoadBackupFolder();
    void StoreBackupFolder();
    // What a page reads when it is shown.
    void PageShown(QGroupBox* Page);
    // The choice shown where the login may not change the structure.
    void ExplainMissingDDLRights();

    // --- users page (FormMainAdminUsers.cpp) --------------------------------------
    QLineEdit* edUserSearch;
    QPushButton* btnUserSearch;
    TdzKLSQLComboBox* cbWorkgroup;
    QPushButton* btnUsersRefresh;
    QTreeWidget* grdUsers;
    QMenu* pmUsers;
    QAction* miSendEmail;
    QAction* miSendCommandSeparator;
    QMenu* miSendCommand;
    QMenu* miLogoutMenu;
    QAction* miLogoutAll;
    QAction* miLogoutUser;
    QAction* miTerminateAll;
    QAction* miTerminateUser;
    QAction* miInstallUpdate;
    void RefreshUsers();
    void SortUsers(int Column);
    void ApplyUserSearch();
    // The rows the grid lists (the name search applied).
    std::vector<const TAdminUserRow*> ListedUsers() const;
    const TAdminUserRow* CurrentUserRow() const;
    void UpdateUsersPopup();
    // Command 1 or 3 to the current row's user, or to every listed user who is logged in.
    void SendUserCommand(quint8 Command, bool AllUsers);
    void InstallUpdateClick();

    // --- planned-updates page (FormMainAdminUpdates.cpp) --------------------------
    QLabel* lbUpdateBanner;
    QPushButton* tbUpdateNew;
    QPushButton* tbUpdateDelete;
    QPushButton* tbUpdateEdit;
    QPushButton* tbUpdateStart;
    QPushButton* tbUpdateFinished;
    QTreeWidget* grdUpdates;
    std::unique_ptr<TADODataSet> adsUpdates;
    // Prepares the updater of "Starten" (tests set its clock and addresses).
    std::function<void(TKLUpdater& Updater)> UpdaterHook;
    void RefreshUpdates(const QString& KeyToSelect);
    void ReadActiveUpdate();
    QString CurrentUpdateKey() const;
    bool CurrentUpdateFinished() const;
    void UpdateNewClick();
    void UpdateEditClick();
    void UpdateDeleteClick();
    void UpdateStartClick();
    void UpdateFinishedClick();

    // --- verbs -------------------------------------------------------------------
    void HandleCreateMSSQL();
    void HandleCreateMySQL();
    void HandleSQLConnect();

    // Connects the single-instance channel: relayed command lines are ignored,
    // the updater's close request closes the window.
    void ConnectSingleInstance(TSingleInstance* Instance);

protected:
    void closeEvent(QCloseEvent* Event) override;
    // A password typed into a connection memo is masked once it is left.
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void BuildFrame();
    void BuildDatabasePage();
    void BuildMaintenancePages();
    void BuildUsersPage();
    void BuildUpdatesPage();
    bool LocateCurrentUpdate();
    void ShowUpdateBanner();
    void UpdateUpdatesPageControls();
    void LoadUsers(const QString& SQL, const QVariantList& Params);
    void ShowUserRows();
    void BuildMemoPage(TAdminMemoPage& Page, const QString& Title, const char* Prefix);
    void ConnectConnectionPage();
    QString FirstParam() const;
    // Runs the connection string on the main connection and reads the level;
    // true when the connect went on to its questions. Kind names the texts.
    void RunConnect(TAdminDBKind Kind, const QString& ConnectionString, bool WithSender,
                    const QString& Shown);
    bool WriteConnection(TAdminDBKind Kind, const QString& Databasetype,
                         const std::vector<std::pair<QString, QString>>& Keys);
    void ConnectionChanged();
    // Whether the stored connection kind is the SQLite page's.
    bool StoredKindIsSQLite() const;

    QStringList FArguments;
    QTimer* StartupTimer = nullptr;
    std::unique_ptr<THookHelpSystem> FHelp;
    bool FShown = false;
    bool FClosed = false;
    bool FStartupDone = false;
    bool FAskSQLPassword = false;
    int FLight = 2;
    std::vector<TAdminUserRow> FUserRows;
    QString FUserFilter;
    int FUsersSortColumn = -1;
    bool FUsersAscending = true;
};

} // namespace kl
