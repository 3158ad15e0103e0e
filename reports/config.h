#pragma once
// The settings dialog "Konfiguration": the user's own options and, for an
// administrator, the settings of the whole system, the splash switch of
// Kelvo.ini and the autostart entry. Every setting control is filled from
// its store when the dialog shows and copied back on "&Speichern"; the user
// settings are stored on every close, the system settings only on OK and
// only by an administrator (for anyone else their controls are read-only).
//
// The pages of master data, modules, reports and backups get their grids and
// buttons from the classes that build them (they find the pages by object
// name); this unit builds the pages and every setting control.
#include "controls/FormKLBase.h"
#include "projects/KLProjectsHooks.h"  // TConfigCommand
#include "base/dzWindowFuncs.h"        // TColor

#include <QString>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

namespace kl {

class TfrxPreview;
class TfrxReport;
class TConfigMasterData;
class TConfigActions;

class TKLPickProject;

// The rights the dialog tests.
namespace ConfigRights {
inline constexpr const char* PreiseSichtbar = "{084168FD-9BE3-4138-B8CF-E8C984B9F658}";
inline constexpr const char* DatensicherungAnlegen = "{831AEEE5-7444-45F9-87B5-ED93142A685E}";
inline constexpr const char* ProjektfortschrittAendern = "{B3190A36-63C7-4138-82E4-71CA5A22DB75}";
inline constexpr const char* StatistikAnsehen = "{509E215F-CE3B-40BE-9A21-9C5433B56F6C}";
inline constexpr const char* StatistikAnsehenTag = "{BB731869-571D-4903-879C-A4F3EB2E60EE}";
inline constexpr const char* KundenverwaltungOeffnen = "{3421DEE2-2E66-4490-8FB3-F7D9C25BF93B}";
inline constexpr const char* UpdatepruefungErlauben = "{3ACF3DDD-27B1-42FD-82A5-6BF984C4A0DD}";
inline constexpr const char* DruckvorlagenAendern = "{606FFA9D-525A-4CDD-BC11-E5B954DD1629}";
inline constexpr const char* DokumentverwaltungEinstellungen = "{8B882701-EC97-4805-AE33-B39F1378F8A5}";
inline constexpr const char* Projekttyp =
    "{DC8902D0-F5AF-4BF1-A755-B6DEC2177576};{A71F6F7C-3F12-4DCF-9F10-9786F312227B};{5A9016EF-F93B-4CBF-BDB2-36E1A87509D3}";
inline constexpr const char* Textbaustein =
    "{6C7E6063-1121-4B96-8FA7-A18B8718C12B};{88725461-0E70-4731-AC24-B32F16A3B8BA};"
    "{C9A59C70-9906-4D8C-8653-B0F24A935693};{4BABA7B8-0B1A-4054-A7B3-8006C0AE6D9A}";
}  // namespace ConfigRights

// The bytes of one "MB" of the maximum document size.
inline constexpr qint64 DMSMegabyte = 1024000;

// The hot-key modifier sets of the entries of "cbHotKeyModifier", in order.
inline constexpr int ConfigHotkeyModifiers[4] = {8, 6, 7, 5};
// The entry of a stored modifier set; 0 ("Windowstaste") for any unknown one.
int HotkeyModifierIndex(int Modifier);
// An extension list as stored: empty for the edit's placeholder text.
QString ExtensionListValue(const QString& Text, const QString& Placeholder);
// The text shown as a size in MB and the bytes stored for it.
double DMSMaxSizeToMB(int Bytes);
int DMSMaxSizeFromMB(double MB);

class TfrmConfig : public TfrmKLBase {
public:
    explicit TfrmConfig(QWidget* Owner = nullptr);
    ~TfrmConfig() override;

    // ---- pages
    QTabWidget* pagecontrol = nullptr;
    QWidget* tsOptions = nullptr;
    QTabWidget* pcOptions = nullptr;
    QWidget* tsOptionsGeneral = nullptr;
    QWidget* tsOptionsExtended = nullptr;
    QWidget* tsOptionsMessaging = nullptr;
    QWidget* tsSystem = nullptr;
    QTabWidget* pcSystem = nullptr;
    QWidget* tsSystemMisc = nullptr;
    QWidget* tsPrinttemplate = nullptr;
    QWidget* tsSystemInvoice = nullptr;
    QWidget* tsSystemWebserver = nullptr;
    QWidget* tsTimebar = nullptr;
    QWidget* tsData = nullptr;
    QTabWidget* pcData = nullptr;
    QWidget* tsProjekttyp = nullptr;
    QWidget* tstemplates = nullptr;
    QWidget* tsTextBausteine = nullptr;
    QWidget* tsTodoCategories = nullptr;
    QWidget* tsDMS = nullptr;
    QWidget* tsReporting = nullptr;
    QWidget* tsBackup = nullptr;
    QWidget* tsZusatzmodule = nullptr;

    QPushButton* btnHelp = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // ---- "Optionen" / "Allgemein"
    QCheckBox* chkbxRunOnStartup = nullptr;
    QCheckBox* chkbxMinimize = nullptr;
    QCheckBox* chkbxShowClientManagerOnStartup = nullptr;
    QCheckBox* chkbxShowSplash = nullptr;
    QCheckBox* chkbxUseTraybar = nullptr;
    QCheckBox* chkbxUseBalloonHint = nullptr;
    QCheckBox* chkbxLastProject = nullptr;
    QCheckBox* chkbxBeendenUndWeiterzaehlen = nullptr;
    QWidget* paCheckUpdate = nullptr;
    QCheckBox* chkbxCheckUpdate = nullptr;
    QComboBox* cbCheckUpdate = nullptr;
    QPushButton* btnCheckUpdate = nullptr;
    QComboBox* cbHistoryAutoComment = nullptr;
    QComboBox* cbTimesAutocomment = nullptr;
    QCheckBox* chkbxProgressreminder = nullptr;
    QCheckBox* chkbxShowStatistikOnShutdown = nullptr;
    QCheckBox* chkbxProjectReminder = nullptr;
    QCheckBox* chkbxLockWorkstation = nullptr;
    QCheckBox* chkbxDirectPrint = nullptr;
    QCheckBox* chkbxSystemHistory = nullptr;
    QCheckBox* chkbxShowReminderOnStartup = nullptr;
    QCheckBox* chkbxTodoInHistory = nullptr;
    QCheckBox* chkbxOutlookSupport = nullptr;
    QCheckBox* chkbxExcelexport = nullptr;
    QCheckBox* chkbxUseHinweise = nullptr;
    QComboBox* cbPMDblClickAction = nullptr;
    QComboBox* cbDblClickActionTodo = nullptr;
    QCheckBox* chkbxUseHotkeys = nullptr;
    QComboBox* cbHotKeyModifier = nullptr;

    // ---- "Optionen" / "Weitere"
    TKLPickProject* cbActionStartProjectOnProgramStart = nullptr;
    QCheckBox* chkbxActionStartProjectOnProgramStartAsk = nullptr;
    QSpinBox* edActionStartProjectOnProgramStartTimeout = nullptr;
    QLabel* lbActionStartProjectOnProgramStartTimeout = nullptr;
    QGroupBox* gbActionStartProjectOnPause = nullptr;
    TKLPickProject* cbActionStartProjectOnPause = nullptr;
    QCheckBox* chkbxActionAutoPauseActive = nullptr;
    QWidget* paActionAutoPause = nullptr;
    QTimeEdit* edActionAutoPauseFrom = nullptr;
    QTimeEdit* edActionAutoPauseTill = nullptr;
    TKLPickProject* cbActionAutoPauseProject = nullptr;
    QCheckBox* chkbxActionAutoPauseAsk = nullptr;
    QCheckBox* chkbxUseIdlePause = nullptr;
    QSpinBox* edIdlePause = nullptr;
    QGroupBox* rgTimeformat = nullptr;
    QRadioButton* rbTimeformatWindows = nullptr;
    QRadioButton* rbTimeformatLanguage = nullptr;
    QGroupBox* gbSync = nullptr;
    QComboBox* cbSyncStartMode = nullptr;

    // ---- "Optionen" / "Benachrichtigungen"
    QCheckBox* chkbxMSGTodoNew = nullptr;
    QCheckBox* chkbxMSGTodoDone = nullptr;
    QCheckBox* chkbxMSGTodoStatus = nullptr;
    QCheckBox* chkbxMSGTodoDeclined = nullptr;
    QCheckBox* chkbxMSGProjectAssigned = nullptr;

    // ---- "System " / "Allgemein"
    QGroupBox* rgWeekStart = nullptr;
    QRadioButton* rbWeekStartSunday = nullptr;
    QRadioButton* rbWeekStartMonday = nullptr;
    QPushButton* btnConfigEmail = nullptr;
    QPushButton* btnFTPConfig = nullptr;
    QGroupBox* rgShowProjectChart = nullptr;
    QRadioButton* rbShowProjectChartYes = nullptr;
    QRadioButton* rbShowProjectChartNo = nullptr;
    QPushButton* btnProjektzeitenAbgleichen = nullptr;
    QGroupBox* rgTimesDecimal = nullptr;
    QRadioButton* rbTimesHoursMinutes = nullptr;
    QRadioButton* rbTimesDecimal = nullptr;
    QGroupBox* gbReportPath = nullptr;
    QLineEdit* edReportPath = nullptr;
    QPushButton* btnReportPath = nullptr;
    QGroupBox* gbManualEntryRange = nullptr;
    QRadioButton* rbManualEntryRangeInactive = nullptr;
    QRadioButton* rbManualEntryRangeActive = nullptr;
    QWidget* paManualEntryRange = nullptr;
    QSpinBox* edManualEntryRange = nullptr;

    // ---- "System " / "Druckvorlage"
    QComboBox* cbTemplates = nullptr;
    QPushButton* btnEditTemplate = nullptr;
    QGroupBox* gbTemplateAddressline = nullptr;
    QLineEdit* edTemplateAddressline = nullptr;
    QGroupBox* gbTemplateLogo = nullptr;
    QLineEdit* edTemplateFilename = nullptr;
    QPushButton* btnTemplateFilename = nullptr;
    TfrxPreview* frxPreview = nullptr;

    // ---- "System " / "Rechnung"
    QSpinBox* edInvoiceNextNumber = nullptr;
    QSpinBox* edInvoiceLeadingZeroes = nullptr;
    QLineEdit* edInvoicePrefix = nullptr;
    QLabel* lbInvoiceNumberPreview = nullptr;
    QDoubleSpinBox* edInvoiceVAT = nullptr;
    QComboBox* cbInvoiceTemplate = nullptr;
    QPushButton* btnInvoiceTemplateEdit = nullptr;

    // ---- "System " / "Webserver"
    QLineEdit* edWebServerURL = nullptr;
    QLineEdit* edWebserverPort = nullptr;
    QLineEdit* edWebServerUsername = nullptr;
    QLineEdit* edWebServerPassword = nullptr;
    QCheckBox* chkbxWebserverUseLogin = nullptr;
    QCheckBox* chkbxWebserverCompress = nullptr;
    QLineEdit* edProxyServer = nullptr;
    QLineEdit* edProxyPort = nullptr;
    QLineEdit* edProxyUsername = nullptr;
    QLineEdit* edProxyPassword = nullptr;
    QCheckBox* chkbxProxyActive = nullptr;

    // ---- "Zeitleiste"
    QCheckBox* chkbxAutoHide = nullptr;
    QGroupBox* gbToDo = nullptr;
    QFontComboBox* cbFontToDo = nullptr;
    QSpinBox* edFontSizeToDo = nullptr;
    QCheckBox* chkbxTransparentToDo = nullptr;
    QSlider* tbTransparentToDo = nullptr;
    QLabel* lbColorToDo = nullptr;
    QCheckBox* chkbxToDoAutoResize = nullptr;
    QFontComboBox* cbFont = nullptr;
    QSpinBox* edFontSize = nullptr;
    QCheckBox* chkbxFontBold = nullptr;
    QCheckBox* chkbxTransparent = nullptr;
    QSlider* tbTransparent = nullptr;
    QCheckBox* chkbxUseAppbar = nullptr;
    QCheckBox* chkbxBringToFrontOnMouse = nullptr;
    QCheckBox* chkbxAutoCenter = nullptr;
    QLabel* lbUseXPThemes = nullptr;
    QComboBox* cbUseXPThemes = nullptr;
    QComboBox* cbTimeWindowDblClickAction = nullptr;
    QGroupBox* gbColors = nullptr;
    QLabel* lbColorFont = nullptr;
    QLabel* lbColor = nullptr;
    QComboBox* cbButtonSize = nullptr;
    // "Anzeigeelemente", in the order of their bits (1, 2, 4 … 1024).
    QCheckBox* chkbxpiButtons = nullptr;
    QCheckBox* chkbxpiZeit = nullptr;
    QCheckBox* chkbxpiFortschritt = nullptr;
    QCheckBox* chkbxpiFortschrittSoll = nullptr;
    QCheckBox* chkbxpiGeld = nullptr;
    QCheckBox* chkbxpiCountdown = nullptr;
    QCheckBox* chkbxpiUser = nullptr;
    QCheckBox* chkbxpiTasks = nullptr;
    QCheckBox* chkbxpiDocuments = nullptr;
    QCheckBox* chkbxpiButtons2 = nullptr;
    QCheckBox* chkbxpiZeitGesamt = nullptr;

    // ---- "Dokumente"
    QWidget* paDMS = nullptr;
    QDoubleSpinBox* edDMSMaxSize = nullptr;
    QListWidget* lbxDMSTypes = nullptr;
    QLineEdit* edDMSIncludeFiles = nullptr;
    QLineEdit* edDMSExcludeFiles = nullptr;
    QCheckBox* chkbxDMSArchivAktiv = nullptr;
    QCheckBox* chkbxDMSAutoCheckouot = nullptr;
    QCheckBox* chkbxDMSAutoCheckIN = nullptr;

    // ---- "KLReport"
    QGroupBox* gbReportOptions = nullptr;
    QCheckBox* chkbxReportsShowInPM = nullptr;
    QCheckBox* chkbxReportsGrouped = nullptr;

    // ---- "Datensicherung"
    QRadioButton* rbBackupEigeneDateien = nullptr;
    QRadioButton* rbBackupOrdner = nullptr;
    QRadioButton* rbBackupU3Stick = nullptr;
    QLabel* lbBackupEigeneDateienPath = nullptr;
    QLabel* lbBackupU3Path = nullptr;
    QLineEdit* edBackup = nullptr;
    QPushButton* btnBackup = nullptr;
    QGroupBox* gbBackupSQL = nullptr;
    QLineEdit* edBackupSQL = nullptr;
    QPushButton* btnBackupSQL = nullptr;
    QCheckBox* chkbxAutobackup = nullptr;
    QLabel* lbBackupAlle = nullptr;
    QSpinBox* edBackupTage = nullptr;
    QLabel* lbBackupTage = nullptr;
    QCheckBox* chkbxBackupRechner = nullptr;
    QLineEdit* edBackuprechner = nullptr;

    // The hint frames of "Projekttypen", "Projektvorlagen", "Dokumente" and
    // "Zusatzmodule" (shown with UseHinweise).
    QLabel* hintProjekttyp = nullptr;
    QLabel* hintTemplates = nullptr;
    QLabel* hintDMS = nullptr;
    QLabel* hintZusatzmodule = nullptr;

    // ---- state
    bool Initialized = false;
    int TimepanelItems = 0;
    QString TimeWindowFontname;
    int TimeWindowFontSize = 0;
    TConfigCommand configcommand = ccNone;
    QString mydata;
    bool noevents = false;

    // The report of the print-template preview, and what its template
    // defines (as loaded, before the dialog set its variables).
    std::unique_ptr<TfrxReport> frxReport;
    bool TemplateHasAddressline = false;
    bool TemplateHasLogo = false;

    // The pages of master data and of the modules, reports and backups
    // (built elsewhere); nullptr while the program has none.
    TConfigMasterData* MasterData = nullptr;
    TConfigActions* Actions = nullptr;

    // ---- the dialog's steps
    void FormShow();
    void btnOkClick();
    void btnCancelClick();
    void btnHelpClick();
    void UpdateControls();
    // The page of configcommand (or the stored one for ccNone).
    void ChoosePage();
    // A page or sub-page came to the front.
    void PageShown();

    // Settings <-> controls.
    void LoadConfiguration();
    void LoadSysConfiguration();
    void SaveConfiguration();
    void SaveSysConfiguration();
    // The splash switch: read from and written to Kelvo.ini where its folder
    // is writable, else to the registry.
    static bool ConfigFolderWritable();
    bool ReadShowSplash() const;
    void WriteShowSplash(bool Value) const;

    // The bit sums of the item and message boxes.
    int TimepanelItemsFromControls() const;
    int MessagingTypesFromControls() const;
    int HotkeyModifierFromControls() const;
    // The help page of the page in front.
    QString HelpTopicOfPage() const;

    // Small handlers.
    void edWebServerURLExit();
    void edReportPathExit();
    void btnProjektzeitenAbgleichenClick();
    void HotkeyClick();
    void UpdateInvoiceNumberPreview();

    // ---- print templates and the live look (configPreview.cpp)
    void FillTemplateLists();
    void FillPrintTemplates();
    void FillInvoiceTemplates();
    void LoadTemplatePreview();
    void PrepareTemplatePreview();
    void ShowTemplatePreview();
    void btnEditTemplateClick();
    void btnInvoiceTemplateEditClick();
    void edTemplateFilenameButtonClick();
    void ColorLabelClick(QLabel* Label);
    void AppearancePreview();
    // The template's preview groups and buttons.
    void UpdatePreviewControls();
    // The colour of a colour label.
    static TColor LabelColor(const QLabel* Label);
    static void SetLabelColor(QLabel* Label, TColor Color);
    // The custom appearance picture beside the program (kelvo.png).
    static QString CustomDesignFile();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void done(int Result) override;
    // Clicks on the colour labels, double-clicks on the preview.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreatePages();
    QWidget* CreateOptionsGeneral();
    QWidget* CreateOptionsExtended();
    QWidget* CreateOptionsMessaging();
    QWidget* CreateSystemMisc();
    QWidget* CreatePrinttemplate();
    QWidget* CreateSystemInvoice();
    QWidget* CreateSystemWebserver();
    QWidget* CreateTimebar();
    QWidget* CreateDMS();
    QWidget* CreateReporting();
    QWidget* CreateBackup();
    void ConnectHandlers();
    void ConnectPreviewHandlers();
    void ApplyPageVisibility();
    void SetSystemControlsEditable(bool Editable);
    void FormClose();
    bool FClosed = false;
    bool FShowHandled = false;
};

// The one dialog while it is open.
extern TfrmConfig* frmConfig;

// Opens the dialog on the page of Command (Data: the template group's key for
// ccShowTemplates); true when it was closed with "&Speichern".
bool ShowConfig(QWidget* Owner, TConfigCommand Command, const QString& Data);

// The settings dialog for the project manager (ShowConfigHook) and the main
// window's messages that open project types and task categories.
void InstallConfigDialog();

}  // namespace kl
