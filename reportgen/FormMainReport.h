#pragma once
// The main window of KLReport: the templates of the report folder, the
// selected one's description and live preview, the filter panels and presets
// that fill its variables (FormMainReportFilters.cpp), and the report
// actions. Editing, renaming, copying and deleting templates needs the right
// to change print templates; a non-administrator sees only the templates
// whose security level is at most his own.

#include <QMainWindow>
#include <QPrinter>
#include <QString>
#include <QStringList>

class QAction;
class QActionGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

#include <memory>
#include <vector>

namespace kl {

class TADOConnection;
class TdzKLSQLComboBox;
class TfrxPreview;
class THookHelpSystem;
class TKLPickDate;
class TKLPickClient;
class TKLPickProject;
class TKLPickUser;
class TSingleInstance;

// The right to change print templates.
extern const char* const RightEditReports;

class TFrmMainReport : public QMainWindow {
public:
    explicit TFrmMainReport(QWidget* Parent = nullptr);
    ~TFrmMainReport() override;

    void ConnectSingleInstance(TSingleInstance* Instance);
    // The start-up sequence (run once by the start-up timer); false when
    // the start failed and the program ends.
    bool StartupTimerTimer();

    void UpdateControls();
    void FillReportList(QString SelectName = QString());
    // The full path of the selected list item, empty without one.
    QString SelectedFile() const;
    QString SelectedCaption() const;
    QString LoadedFile() const { return FLoadedFile; }
    bool SelectReport(const QString& Caption);

    // Filters, variables and presets (FormMainReportFilters.cpp).
    bool SetReportVariables(bool Prepare, bool Check);
    void ResetReportVariables();
    void ApplyPreset();
    void NewPreset();
    void SavePreset(bool Ask);
    void DeletePreset();

    // Actions.
    void acViewExecute();
    void acPrintExecute();
    void acEditExecute();
    void acRenameExecute();
    void acSaveasExecute();
    void acDeleteExecute();
    void SetSecurityLevel(int Level);
    void ReportGroupItemClick(QAction* Item);
    // Fills the group items and checks the level of the selected report (as
    // the list's menu does when it opens).
    void PopupMenuOpen();

    bool NoEvents = true;
    QStringList slReports;
    QString ReportsDir;
    std::unique_ptr<TADOConnection> Connection;
    QPrinter Printer;

    QTreeWidget* lvReports;
    QPlainTextEdit* memDescription;
    QGroupBox* gbReports;
    QGroupBox* gbDescription;
    QGroupBox* gbFilter;
    QGroupBox* gbPreview;
    QSplitter* spPreview;
    QSplitter* spDescription;
    TfrxPreview* frxPreview;
    QLabel* lbNoPreview;
    QLabel* lbStatusUser;
    QLabel* lbStatusPath;
    QMenu* pmReports;
    QMenu* pmReport;
    QMenu* miReportGroup;
    QMenu* miSecurityLevel;
    QMenu* miSprache;
    QActionGroup* LevelGroup;
    QAction* LevelItems[6];
    std::vector<QAction*> GroupItems;
    QAction *acView, *acPrint, *acEdit, *acHelp, *acRename, *acDelete, *acSaveas, *acNew, *acVorschau,
        *acShowDescription, *miPrinterSetup, *miInfo, *miBeenden;

    // Filter panels.
    QWidget *pnPresets, *pnWorkgroup, *pnUser, *pnClient, *pnMainProject, *pnSubProject, *pnProjectType,
        *pnStatus, *pnDate, *pnYearWeekMonth;
    TdzKLSQLComboBox* cbPresets;
    QPushButton *btnNewPreset, *btnDeletePreset, *btnSavePreset;
    TdzKLSQLComboBox* cbFilterWorkgroups;
    TKLPickUser* cbFilterMitarbeiter;
    TKLPickClient* cbFilterClients;
    TKLPickProject* cbFilterHauptprojekt;
    TKLPickProject* cbFilterTeilprojekt;
    TdzKLSQLComboBox* cbFilterProjektTyp;
    QComboBox* cbFilterStatus;
    TKLPickDate* edDatumVon;
    TKLPickDate* edDatumBis;
    QLabel *lbDatumVon, *lbDatumBis, *lbYear, *lbWeek, *lbMonth;
    QSpinBox* edYear;
    QSpinBox* edWeek;
    QComboBox* cbMonth;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildFrame();
    void BuildMenus();
    void BuildFilters();
    void ConnectFilters();
    void FormCreate();
    void FormDestroy();
    void InitLanguageMenuAndHelp();
    void ReportSelected(bool Force = false);
    void ShowNoPreview(bool NoPreview);
    void LayoutFilters();
    void LoadPresets();
    void FilterChanged();
    void ShowPreparedReport(bool OwnWindow);
    bool PrepareForOutput();
    bool MayEdit() const;
    QString FindReportNr(const QString& Caption) const;
    void SetZoom(int Mode, double Factor);
    QStringList MustFillList() const;
    bool Declared(const QString& Name) const;
    QString PresetText() const;

    QTimer* StartupTimer;
    std::unique_ptr<THookHelpSystem> FHelp;
    QString FLoadedFile;
    bool FShown = false;
    bool FDestroyed = false;
    int FZoomMode = 1;
    double FZoom = 1.0;
};

// The about box of the report generator on page PageIndex.
void ShowReportAboutDialog(int PageIndex, QWidget* Owner);

} // namespace kl
