#pragma once
// "Neues Projekt anlegen": a new main project, with a quick list of
// sub-projects typed at once, or a new sub-project of a main project, with
// its responsible person, estimate, dates, type, team, billing, rate and
// rounding, automatic comments, progress query and staff. The rows are
// written by InsertProject and AssignUserToProject. One wizard at a time.
#include "controls/FormKLBaseDialog.h"

#include "rtl/Classes.h"
#include "rtl/Currency.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace kl {

class TdzKLMemo;
class TdzKLSQLComboBox;
class TdzKLTreeUsers;
class TKLPickClient;
class TKLPickDate;
class TKLPickProject;
class TKLPickUser;
class TKLRadioGroup;

class TfrmNewProject : public TfrmKLBaseDialog {
public:
    explicit TfrmNewProject(QWidget* Owner = nullptr);
    ~TfrmNewProject() override;
    // As the base; then never lower than the pages need (the stored size may be).
    void FormCreate() override;

    QString project_nr, parent_project_nr, client_nr;
    bool Autostart = false;
    Currency PricePerBillingUnitClient;
    int BillingUnitClient = 0;
    QString sAutoTextHistory, sAutoTextTimes;
    bool NoEvents = false;
    // The staff of a team project.
    TStringList Staff;
    // The error of a failed insert (the wizard stays open).
    QString InsertError;

    QLineEdit *edProjectname, *edProjectnumber;
    QLabel* lbProjectname;
    QGroupBox* gbZuordnung;
    QWidget *paClient, *paMainproject;
    TKLPickClient* cbClient;
    QPushButton* btnNewClient;
    TKLPickProject* cbMainproject;
    QRadioButton *rbMainProject, *rbSubproject;
    QCheckBox* chkbxStartAfterCreate;
    QTabWidget* pc;
    QWidget *tsProject, *tsDescription, *tsAdditional, *tsUsers, *tsAbrechnung;
    TKLPickUser* cbUser;
    QDoubleSpinBox* edHours;
    QComboBox* cbEinheit;
    QLabel* lbHours;
    // Beside the buttons: why Ok is disabled (empty while it is enabled).
    QLabel* lbOkHint = nullptr;
    TKLPickDate *edStartDate, *edEndDate;
    QPushButton* btnCalcEnd;
    QGroupBox* gbSubprojects;
    QRadioButton *rbSubprojectsNone, *rbSubprojectsQuick;
    QPlainTextEdit* memSubprojects;
    TdzKLSQLComboBox* cbProjecttype;
    QPushButton* btnProjecttypes;
    TKLRadioGroup *rgTeam, *rgAbrechnung, *rgAbrechnungsart;
    TdzKLMemo* memDescription;
    QCheckBox* chkbxAddTextphrase;
    QComboBox *cbHistoryAutoComment, *cbTimesAutocomment, *cbFortschritt;
    QPushButton *btnHistoryText, *btnTimesText;
    QGroupBox* gbFortschritt;
    TdzKLTreeUsers* vtvUsers;
    QPushButton *btnAddUser, *btnRemoveUser, *btnEditUser;
    // The staff list's menu: open, add, remove, make responsible.
    QMenu* pmUsers;
    QAction *miUsersOpen, *miUsersAdd, *miUsersRemove, *miUsersResponsible;
    QCheckBox* chkbxNotifyUsers;
    QRadioButton *rbKostenProjekt, *rbKostenHauptprojekt, *rbKostenBenutzer;
    QGroupBox *gbAbrechnungssatz, *gbFlatrate;
    QWidget* paKosten;
    QSpinBox *edAbrechnungseinheit, *edFulltimestampThreshold;
    QDoubleSpinBox *edPreisProEinheit, *edPauschalPreis;
    QComboBox* cbFulltimestampMode;

    // The show handler: the preset state.
    void FormShow();
    void UpdateControls();
    // What is missing before Ok can create the project; empty when nothing is.
    QString OkMissing() const;
    // The help topic of the page shown.
    QString PageHelpTopic() const;
    // Creates the project(s); false (the wizard stays open) when refused or failed.
    bool btnOkClick();
    void ClientChanged(bool ClearMainproject);
    void MainprojectChanged();
    void UserChanged();
    void AddUsers();
    // Takes the selected persons out of the staff list after the questions
    // (the responsible person and oneself are asked for on their own).
    void RemoveUsers();
    void EditUser();
    // The one selected person becomes the responsible person.
    void SetResponsibleFromSelection();
    // The selected persons of the staff list.
    QStringList SelectedStaff() const;

private:
    void CreatePages();
    void ReadRemembered();
    void WriteRemembered();
    void ReadStaff(const QString& Select);
    bool MainprojectIsTeam() const;
    int Minutes() const;
    bool FShown = false;
};

// The wizard for a project of Client_nr under ParentProject_nr (empty: a new
// main project); with Autostart the new project is started. True on OK, with
// the new key in NewProject_nr.
bool ShowNewProject(QWidget* Owner, const QString& Client_nr, const QString& ParentProject_nr, bool Autostart,
                    QString* NewProject_nr = nullptr);

// Fills the projects tree's hook with the wizard.
void InstallNewProject();

} // namespace kl
