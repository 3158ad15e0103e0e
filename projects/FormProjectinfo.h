#pragma once
// "Projekteigenschaften": one project with its settings on the pages
// "Allgemein", "Mitarbeiter" and "Abrechnung", saved back to its row of
// projects; the team rules carry a change of the team mode to the
// sub-projects and to the assignments. The billing page shows what the
// project costs and earns (KLProjectCosts). Opened only through
// ShowProjectInfo.
#include "controls/FormKLBaseDialog.h"
#include "projects/KLProjectCosts.h"

#include "base/KLIncludes.h"
#include "rtl/DateUtils.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QRadioButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class QAction;
class QMenu;

namespace kl {

class TADODataSet;
class TdzKLMemo;
class TdzKLSQLComboBox;
class TdzMRUComboBox;
class TKLPickDate;
class TKLPickUser;
class TKLRadioGroup;
class TKLSearchEdit;
class TdzKLCustomTree;
class TdzKLTreeUsersExt;
class TdzKLTreeDocuments;
class TdzKLTreeProjectsExt;
class TdzKLTreeTimestampsExt;
class TdzKLTreeHistoryExt;
class TdzKLTreeProjectItems;
class TdzKLTreeTodoExt;

struct TChartSeriesData;

// The hours per person of Project_nr, or of its whole family (Family: the
// main project's key), for "Zeitaufwand nach Mitarbeiter".
TChartSeriesData ProjectUserTimes(const QString& Project_nr, bool Family);
// The progress over time of Project_nr ("Fortschrittsverlauf in %"); Ok
// false when it could not be read.
TChartSeriesData ProjectProgressHistory(const QString& Project_nr, bool& Ok);

// The factors of the estimate units "Minuten" ... "Monate".
int EstimateUnitFactor(int Unit);
// Pages in a scroll area of Owner that scrolls them up and down where the
// screen is too low for them; as wide as they need.
QScrollArea* ScrollingPages(QWidget* Owner, QWidget* Pages);

class TfrmProjectInfo : public TfrmKLBaseDialog {
public:
    explicit TfrmProjectInfo(QWidget* Owner = nullptr);
    ~TfrmProjectInfo() override;
    // As the base; then never lower than the pages need (the stored size may be).
    void FormCreate() override;

    // ---- fields
    QString project_nr, Parent_Project_Nr, client_nr;
    bool IsMainproject = false;
    int SubProjectCount = 0;
    bool IsMainProjectWithSubprojects = false;
    bool Teamproject = false;
    bool Timeaccount = false;
    int MinutesEstimated = 0;
    int GesamtMinuten = 0;
    TKLGetPriceFromMode GetPriceFrom = gpmProject;
    TKLGetPriceFromMode GetPriceFromHP = gpmProject;
    QString sAutoTextHistory, sAutoTextTimes;
    bool NoEvents = false;
    // The project's row was found when the dialog was filled.
    bool RowFound = false;
    TDateTime datum = 0;

    // ---- controls
    QLabel* lbHeader;
    QTabWidget* pc;
    QWidget *tsAllgemein, *tsUsers, *tsAbrechnung, *tsDocuments, *tsSubprojects, *tsTimes, *tsHistory,
        *tsProjectitems, *tsTodo, *tsCharts, *tsAdditional;
    QTabWidget* pcDetails;
    QWidget* tsNotify;
    QPushButton* btnSave;
    // "Allgemein"
    QLineEdit *edProjectname, *edProjectnumber, *edClientname, *edMainproject;
    QGroupBox* gbZuordnung;
    QComboBox* cbState;
    QSpinBox* edProgress;
    QProgressBar *pbProgress, *pbFortschrittSoll;
    QLabel *edFortschrittSoll, *lbFortschrittSoll;
    TKLPickDate *edStartDate, *edEndDate, *edDateStarted, *edDateFinished;
    QPushButton* btnCalcEnd;
    QDoubleSpinBox* edHours;
    QComboBox* cbEinheit;
    QLabel *lbHours, *lbDays;
    QLineEdit* edHoursneeded;
    QGroupBox* gbOptionen;
    QCheckBox *chkbxZeitkonto, *chkbxBlinking, *chkbxSubmenu, *chkbxIdlePause;
    TKLRadioGroup *rgTeam, *rgAbrechnung;
    TdzKLSQLComboBox* cbProjecttype;
    QGroupBox *gbAutoComment, *gbFortschritt;
    QWidget* paHistoryAutoComment;
    QComboBox *cbHistoryAutoComment, *cbTimesAutocomment, *cbFortschritt;
    QPushButton *btnHistoryText, *btnTimesText;
    TdzKLMemo* memDescription;
    // "Mitarbeiter"
    QGroupBox* gbVerantwortlich;
    TKLPickUser* cbUser;
    QCheckBox* chkbxNotifyUsers;
    // "Abrechnung"
    TKLRadioGroup* rgAbrechnungsart;
    QGroupBox *gbAbrechnungssatz, *gbFlatrate;
    QRadioButton *rbKostenProjekt, *rbKostenHauptprojekt, *rbKostenBenutzer;
    QWidget *paKosten, *paKostenHP, *paKostenB;
    QSpinBox *edAbrechnungseinheit, *edAbrechnungseinheitHP, *edAbrechnungseinheitB;
    QDoubleSpinBox *edPreisProEinheit, *edPreisProEinheitHP, *edPreisProEinheitB;
    QComboBox *cbFulltimestampMode, *cbFulltimestampModeHP;
    QSpinBox *edFulltimestampThreshold, *edFulltimestampThresholdHP;
    QWidget *paThreshold, *paThresholdHP;
    QDoubleSpinBox* edPauschalPreis;
    QLabel *edSummeGeschaetzt, *edSumme2, *edSummeSollIst;
    QGroupBox *gbGewinn, *gbMitarbeiter;
    QLabel *edSummePauschalPreis, *edSumme3, *edSummeGewinn, *edSummeErtrag, *edSummeAufwand, *edGewinnVerlust;
    QPushButton* btnCalcAufwand;
    // "Benachrichtigungen"
    QCheckBox *chkbxNotifyProgress, *chkbxNotifyState, *chkbxNotifyQuickReport;
    TdzMRUComboBox *cbNotifyEmail1, *cbNotifyEmail2, *cbNotifyEmail3;
    QPushButton *btnAddUser2, *btnAddUser3, *btnAddUser4, *btnEmailtext2, *btnEmailtext3, *btnEmailtext4;
    QTimer* TimerShowTab;

    // ---- list pages (FormProjectinfoLists.cpp)
    // The date range, search text and person (or state or file type) of a page.
    struct TSearchGroup {
        TKLPickDate* From = nullptr;
        TKLPickDate* Till = nullptr;
        TKLSearchEdit* Search = nullptr;
        TKLPickUser* User = nullptr;
        QComboBox* Choice = nullptr;
    };
    TdzKLTreeUsersExt* vtvUsers = nullptr;
    TdzKLTreeDocuments* vtvDocuments = nullptr;
    TdzKLTreeProjectsExt* vtvProjects = nullptr;
    TdzKLTreeTimestampsExt* vtvTimes = nullptr;
    TdzKLTreeHistoryExt* vtvHistory = nullptr;
    TdzKLTreeProjectItems* vtvProjectItems = nullptr;
    TdzKLTreeTodoExt* vtvTodos = nullptr;
    // The tool bars the time and task lists fill with their own commands.
    QToolBar *tbTimes = nullptr, *tbTodo = nullptr;
    TSearchGroup sgDocuments, sgTimes, sgHistory, sgProjectItems, sgTodos;
    QMenu* pmUsers = nullptr;
    QAction *acUsersEdit = nullptr, *acUsersAdd = nullptr, *acUsersRemove = nullptr, *acUsersResponsible = nullptr,
            *acUsersNewTodo = nullptr, *acProjectItemsInvoice = nullptr;
    QComboBox* cbCharts = nullptr;
    QWidget* paCharts = nullptr;
    QWidget* paSubprojectChart = nullptr;
    QWidget* paUserChart = nullptr;
    QSplitter* spProjectChart = nullptr;
    QMenu* pmDocumentsNew = nullptr;

    // Re-reads the tree of the active page (or runs the chart choice).
    void RefreshActiveTab();
    // The master and filters of each tree right before it reads.
    void vtvTimesBeforeRead();
    void vtvHistoryBeforeRead();
    void vtvDocumentsBeforeRead();
    void vtvProjectItemsBeforeRead();
    void vtvTodosBeforeRead();
    void UsersEdit();
    void UsersAdd();
    void UsersRemove();
    void UsersResponsible();
    void UsersNewTodo();
    void ProjectItemsInvoice();
    void cbChartsClick();
    // "Zeitaufwand nach Mitarbeiter" on "Mitarbeiter" (with the right to see others' times).
    void ShowUserTimesChart();
    // The monthly chart of the selected sub-project (the project itself without one).
    void ShowSubprojectChart();
    // Whether the sub-project chart is pushed out by its splitter.
    bool SubprojectChartMinimized() const;
    // "Mitarbeiter zu Benachrichtigung": the chosen persons' addresses appended to Combo.
    void AddNotifyRecipients(TdzMRUComboBox* Combo);
    // "E-Mailtext bearbeiten" of one of the three columns.
    void EditEmailtext(const QString& Column);
    // The states of the list pages' commands (a part of UpdateControls).
    void UpdateListControls();
    // The list pages' stored layout (the sub-project chart's splitter).
    void SaveListLayout();
    // The keys of the selected persons on "Mitarbeiter".
    QStringList SelectedUsers() const;

    // The figures of the billing page as they stand.
    TProjectCostFigures Figures;

    // ---- behaviour
    // Fills the controls from the project's row (the show handler).
    void FormShow();
    // Saves (Sender btnOk or btnSave); false when nothing was saved.
    bool btnOkClick(QObject* Sender);
    void UpdateControls();
    // The billing page's "Berechnen" (nothing is saved).
    void btnCalcAufwandClick();
    void rgAbrechnungsartClick(bool ByUser);
    void edHoursChange();
    void cbEinheitChange();
    void cbStateChange();
    void btnCalcEndClick();
    void cbUserSelectionChanged();
    void tsAbrechnungShow();
    // The rate as the billing page holds it.
    TProjectRateEdit EditedRate() const;
    // Whether the page at Index has a visible tab.
    bool TabVisible(int Index) const;
    bool GeneralEnabled() const;

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void CreateGeneralPage();
    void CreateUsersPage();
    void CreateBillingPage();
    void CreateNotifyPage();
    void CreateListPages();
    TSearchGroup MakeSearchGroup(QWidget* Page, bool WithUser, const QStringList& Choices);
    QToolBar* TreeBar(QWidget* Page, TdzKLCustomTree* Tree, const char* Prefix, const QStringList& Captions,
                      std::function<bool(int Kind)> Enabled);
    void LoadListLayout();
    void FocusSearchField();
    // The tool-bar actions of the list pages with the test of their enabled state.
    std::vector<std::pair<QAction*, std::function<bool()>>> FBarStates;
    int FChartRestorePos = 0;
    void LoadRow();
    void ReadFirstLastTime();
    void SaveLayout();
    void UpdateFigures();
    void AutoCommentChanged(QComboBox* Box, QString& Text);
    void EditAutoText(QString& Text, const char* Column);
    // Writes the row and the team rules in one transaction; the error text
    // when that failed.
    QString SaveRow();
    // The work area less a title bar.
    QSize WorkAreaSize() const;
    // As wide as the pages need and as high as they need without scrolling,
    // never larger than the work area.
    void FitPagesToWorkArea();
    bool FShown = false;
    bool FArchived = false;
    QScrollArea* FPagesScroll = nullptr;
};

// The properties of Project_nr, on page PageIndex (-1: the page the user left
// last time); true when saved with OK.
bool ShowProjectInfo(QWidget* Owner, const QString& Project_nr, bool CenterOnScreen, int PageIndex);

// Fills the hooks of the lower folders that open the dialog.
void InstallProjectInfo();

} // namespace kl
