#pragma once
// "Auswertung": the statistics window with its four pages (free period,
// week, month, year), the shared filters, the cost display, the options,
// the list commands on stamps and projects, the activity history, and the
// export, print and report commands of the computed list.
#include "reports/FormStatistikCalc.h"

#include "controls/FormKLBase.h"

#include "rtl/Currency.h"
#include "rtl/DateUtils.h"

#include <QString>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWidget;

namespace kl {

class TdzListView;
class TdzKLSQLComboBox;
class TdzKLTreeHistoryExt;
class TKLPickClient;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;
class TProject;
class TfrxReport;
class TListviewDataItem;
struct TKLReportOptions;

enum TFileOutputmode { omNone, omFilePDF, omFileRTF };

class TfrmStatistik : public TfrmKLBase {
public:
    explicit TfrmStatistik(QWidget* Owner = nullptr);
    ~TfrmStatistik() override;

    // --- pages and lists
    QTabWidget* PageControl = nullptr;
    QWidget *tsFree = nullptr, *tsWeek = nullptr, *tsMonth = nullptr, *tsYear = nullptr;
    TdzListView *lvFree = nullptr, *lvWeek = nullptr, *lvMonth = nullptr, *lvYear = nullptr;
    // free page
    QWidget* paFrei = nullptr;
    QComboBox* cbRange = nullptr;
    TKLPickDate *edDatumVon = nullptr, *edDatumBis = nullptr;
    QComboBox* cbRangeMonat = nullptr;
    QSpinBox *edRangeJahr = nullptr, *edRangeWoche = nullptr;
    QToolButton *btnTagZurueck = nullptr, *btnTagWeiter = nullptr;
    QComboBox* cbSummierung = nullptr;
    QLabel *lbMessageNoWeekends = nullptr, *lbMessageManualEntriesOnly = nullptr,
           *lbMessageBillableProjectsOnly = nullptr, *lbMessageMainProjectsOnly = nullptr,
           *lbMessageBillableProjectsOnlyExternal = nullptr;
    // week, month, year pages
    TKLPickDate* edDatumWeek = nullptr;
    QSpinBox *edYearWeek = nullptr, *edWeek = nullptr;
    QComboBox* cbGroupByWeek = nullptr;
    QLabel* lbWochensumme = nullptr;
    QComboBox* cbMonth = nullptr;
    QSpinBox* edYearMonth = nullptr;
    QComboBox* cbGroupByMonth = nullptr;
    QLabel* lbMonatssumme = nullptr;
    QSpinBox* edYear = nullptr;
    QComboBox* cbGroupByYear = nullptr;
    // filters
    QWidget* paFilter = nullptr;
    QWidget* paFilterClient = nullptr;
    QWidget* paFilterUser = nullptr;
    TKLPickUser* cbFilterUser = nullptr;
    TdzKLSQLComboBox* cbFilterWorkgroup = nullptr;
    TKLPickClient* cbFilterClient = nullptr;
    TKLPickProject* cbFilterProject = nullptr;
    TdzKLSQLComboBox* cbFilterProjektTyp = nullptr;
    QComboBox *cbFilterStatus = nullptr, *cbFilterTimestampStatus = nullptr;
    QLineEdit* edFilterProjektname = nullptr;
    // history
    QSplitter* Splitter = nullptr;
    QGroupBox* gbHistory = nullptr;
    TdzKLTreeHistoryExt* vtvHistory = nullptr;
    QCheckBox* chkbxAlleProjekte = nullptr;
    QToolButton* btnCloseHist = nullptr;
    QLabel* fiinfo1 = nullptr;
    // toolbar, actions and menus
    QToolBar* ToolBar = nullptr;
    QAction *acHeute = nullptr, *acHistorie = nullptr, *acRefresh = nullptr, *acPrint = nullptr, *acClose = nullptr;
    QAction* acSuche = nullptr;
    QAction* acHelp = nullptr;
    // The tool bar's own pop-up: captions on or off, the legend of its buttons.
    QMenu* pmToolbar = nullptr;
    QAction *miToolbarShowCaptions = nullptr, *miToolbarLegend = nullptr;
    QToolButton *btnDisplayTime = nullptr, *btnEmail = nullptr, *btnExport = nullptr, *btnPrint = nullptr,
                *btnReports = nullptr, *btnOptionen = nullptr;
    QAction* sepDisplayTime = nullptr;
    QAction* sepHistory = nullptr;
    QMenu *pmKostenzeit = nullptr, *pmOptions = nullptr, *pmProjects = nullptr, *pmPrint = nullptr,
          *pmExport = nullptr, *pmReports = nullptr;
    QAction *miZeitAnzeigen = nullptr, *miKostenAnzeigen = nullptr, *miZeitUndKostenAnzeigen = nullptr;
    QAction *miKostenIntern = nullptr, *miKostenExtern = nullptr, *miKostenBeide = nullptr;
    QAction *miNachkomma0 = nullptr, *miNachkomma1 = nullptr, *miNachkomma2 = nullptr;
    QMenu *miKostenanzeige = nullptr, *miNachkommastellen = nullptr;
    QAction *miNurVerrechenbarSummieren = nullptr, *miNurVerrechenbar = nullptr, *miNurHauptprojekte = nullptr,
            *miNurNachtraege = nullptr, *miProzentspalte = nullptr, *miWochenenden = nullptr,
            *miProjektnummer = nullptr, *miNachtragMarkieren = nullptr, *miZeitenDezimal = nullptr;
    QAction *miZeitstempelBearbeiten = nullptr, *miZeitstempelNachtragen = nullptr, *miZeitstempelLoeschen = nullptr,
            *miProjektBearbeiten = nullptr, *miProjektStarten = nullptr;
    QAction *miAuswertungDrucken = nullptr, *miHistorieDrucken = nullptr;
    QAction *miExportExcel = nullptr, *miExportXML = nullptr, *miExportCSV = nullptr, *miExportPDF = nullptr,
            *miExportRTF = nullptr, *miExportClipboard = nullptr;
    QAction *sepKLReport = nullptr, *miKLReport = nullptr;
    QTimer* TimerRefreshData = nullptr;

    // --- fields
    TdzListView* lvPrint = nullptr;
    TProject* Project = nullptr;
    int ColWidth = 250;
    TDateTime DatumVon = 0, DatumBis = 0;
    QString User_Nr;
    bool SortorderDESC = true;
    bool NoEvents = true;
    QString Reporttitel;
    QString Username;
    QString times_nr;
    int Nachkommastellen = 2;
    bool ShowToday = false;

    // --- computing
    // Refills lv with the window's filters and options.
    void BerechneStatistik(TdzListView* lv, TDateTime datum, TStatistikTyp typ, const QString& ProjektTyp,
                           const QString& User_Nr, const QString& Projektname, TDateTime aDatumBis);
    // The one recompute entry (page, filter, option or date changed).
    void PageControlChange();
    void RefreshHistory();
    void UpdateControls();
    // The state record the computation reads, from the controls.
    TStatistikState CurrentState(const TdzListView* lv) const;
    int DisplayMode() const;
    int CostKind() const;
    TdzListView* ActiveList() const;

    // --- showing
    void ShowWindow();
    void acHeuteExecute();
    void acRefreshExecute();
    // Captions under the tool bar's buttons, or icons alone.
    void SetShowCaptions(bool Show);
    // The window's help topic, when the program has a help system.
    void acHelpExecute();
    // The range rules of the free page.
    void ApplyRange();
    void edDatumVonExit();
    void MoveDay(int Days);
    void WeekFieldsChanged();
    void edDatumWeekAccepted();

    // --- filters
    void cbFilterClientChange();
    void cbFilterProjectChange();
    void cbFilterUserChange();
    void cbFilterWorkgroupChange();

    // --- list commands
    void SelectRow(TdzListView* lv, TListviewDataItem* D);
    void miZeitstempelBearbeitenClick();
    void miZeitstempelNachtragenClick();
    void miZeitstempelLoeschenClick();
    void miProjektBearbeitenClick();
    void miProjektStartenClick();
    void ListDoubleClick(TdzListView* lv);

    // --- export, print, reports
    bool ExportListView(TdzListView* lv, QString& FileName, int Kind);
    void ExportClick(QAction* Sender);
    QString ExportNamePart() const;
    bool Print(QObject* Sender, TFileOutputmode OutputMode);
    // The printed list of the active page (lvPrint set), and the name of its output file.
    std::unique_ptr<TfrxReport> BuildReport(const QString& Title, const TKLReportOptions& Options,
                                            QString& OutputName);
    QVariant StringDSGetValue(const QString& VarName) const;
    void BuildReportsMenu();
    void ReportItemClick(QAction* Item);
    void miKLReportClick();
    void pmExportPopup();
    // The file of the last e-mail print (for tests).
    QString LastMailAttachment;

    // --- user parameters
    void ReadSettings();
    void WriteSettings();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateControls();
    void CreateToolbar();
    void SetToolbarImages();
    void CreateMenus();
    void CreateFilters(QWidget* Parent);
    void CreatePages();
    void CreateHistory();
    void ConnectHandlers();
    TdzListView* MakeList(const QString& Name);
    void FillWorkgroups();
    void ApplyRights();
    void Recompute();
    void HistoryBeforeRead();
    bool WeekStartsWithMonday() const;
    void SetDisplayMode(int Mode);
    void PaintList(TdzListView* lv);
    bool FInPageChange = false;
};

// The one window of the program run (nullptr until first shown).
TfrmStatistik* frmStatistik();

// Opens the window on a page (0 free, 1 week, 2 month, 3 year; -1 keeps it),
// with the user and project filters when given.
void ShowStatistik(QWidget* Owner, int PageIndex, const QString& user_nr, const QString& project_nr);

// The Excel column letters of a zero-based index ("A" .. "Z", "AA" ..); an
// index above 255 raises "Excelexport: Excel unterstützt nur maximal 256 Spalten".
QString ExcelColumnText(int Index);


// Opens an exported file with the desktop's program; tests replace it (empty: ShellOpen).
extern std::function<bool(const QString& FileName)> StatistikOpenFileHook;

// Fills the time bar's and the project manager's statistics hook.
void InstallStatistik();

} // namespace kl
