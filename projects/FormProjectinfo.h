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

#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace kl {

class TADODataSet;
class TdzKLMemo;
class TdzKLSQLComboBox;
class TdzMRUComboBox;
class TKLPickDate;
class TKLPickUser;
class TKLRadioGroup;

// The factors of the estimate units "Minuten" ... "Monate".
int EstimateUnitFactor(int Unit);

class TfrmProjectInfo : public TfrmKLBaseDialog {
public:
    explicit TfrmProjectInfo(QWidget* Owner = nullptr);
    ~TfrmProjectInfo() override;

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
    QTimer* TimerShowTab;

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
    void LoadRow();
    void ReadFirstLastTime();
    void SaveLayout();
    void UpdateFigures();
    void AutoCommentChanged(QComboBox* Box, QString& Text);
    void EditAutoText(QString& Text);
    // Writes the row and the team rules in one transaction; the error text
    // when that failed.
    QString SaveRow();
    bool FShown = false;
    bool FArchived = false;
};

// The properties of Project_nr, on page PageIndex (-1: the page the user left
// last time); true when saved with OK.
bool ShowProjectInfo(QWidget* Owner, const QString& Project_nr, bool CenterOnScreen, int PageIndex);

// Fills the hooks of the lower folders that open the dialog.
void InstallProjectInfo();

} // namespace kl
