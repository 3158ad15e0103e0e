#pragma once
// The user dialog ("Mitarbeiterdaten"): one row of users with its login
// name, names, personnel number, password, flags, rates and working hours;
// the memberships in work groups and rights groups (written at once); the
// user's recorded times; external reporting and the activation of a
// synchronisation client.
//
// Passwords are kept only as their salted hash: the password edits start
// empty, and left empty they keep the stored password. A new user's row is
// made when the dialog opens; Abbruch and the close box remove it with its
// default memberships again.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kl {

class TdzMRUComboBox;
class TUserTimesOverview;

// The choice of the system a sync client runs on (the activation question).
enum TSyncSystemChoice { sscPC = 0, sscMobile = 1, sscCancel = 2 };

class TFrmUserEdit : public QDialog {
public:
    explicit TFrmUserEdit(QWidget* Owner = nullptr);
    ~TFrmUserEdit() override;

    // Opens User_nr (the zero key or empty: a new user with Shortcut as
    // login name). False when the row cannot be read or made.
    bool OpenUser(const QString& User_nr, const QString& Shortcut);
    // Sets the controls from the row (the dialog's OnShow).
    void FillForm();
    void UpdateControls();

    void btnOkClick();
    void btnCancelClick();

    // Work groups and rights groups of the user.
    void ReadWorkgroups(const QString& Select_nr = {});
    void ReadUsergroups(const QString& Select_nr = {});
    void AddWorkgroup();
    void AddUsergroup();
    void DeleteWorkgroup();
    void DeleteUsergroup();
    void RenameWorkgroup();
    void RenameUsergroup();
    void ChangeWorkgroupDescription();
    void ChangeUsergroupDescription();

    void btnAddUser2Click();
    void btnResetClick();
    void btnDeleteCurrentTimestampClick();
    void chkbxReportingAktivClick();

    // The synchronisation client of the user (FormUserEditSync.cpp).
    void chkbxSyncAktivClick();
    void ShowSyncInfo(const QString& User_nr);
    // The full name of the activation file written last (empty: none).
    QString ActivationFileName;

    // Whether the session may change the rights-group memberships shown.
    bool MayChangeUsergroups() const;

    QString User_nr;
    bool IsNew = false;
    bool NewIsAdmin = false;
    bool NoEvents = false;

    QTabWidget* pc;
    QWidget* tsMisc;
    QWidget* tsWorkgroups;
    QWidget* tsUsergroups;
    QWidget* tsTimes;
    QWidget* tsZusatz;

    QWidget* paShortcut;
    QLineEdit* dbedShortcut;
    QLabel* lbShortcut;
    QLineEdit* dbedFirstname;
    QLineEdit* dbedLastname;
    QLineEdit* dbedPersnr;
    QLineEdit* dbedPW1;
    QLineEdit* dbedPW2;
    QLabel* lbPW1;
    QLabel* lbPW2;
    QCheckBox* dbchkbxChangePW;
    QCheckBox* dbchkbxAdmin;
    QCheckBox* dbchkbxActive;
    QLabel* imgActive;
    QLabel* imgInactive;

    QLineEdit* dbedEmail;
    QLabel* lbSicherheitsstufe;
    QComboBox* cbSicherheitsstufe;
    QLineEdit* dbedKostenstelle;
    TdzMRUComboBox* cbEmailReports;
    QPushButton* btnAddUser2;
    QGroupBox* gbAbrechnung;
    QDoubleSpinBox* dbedStundensatzIntern;
    QDoubleSpinBox* dbedStundensatzExtern;
    QSpinBox* edAbrechnungseinheit;
    QDoubleSpinBox* dbedHoursday;
    QDoubleSpinBox* dbedHoursdayPlan;
    QSpinBox* dbedDaysweek;

    QWidget* paToolbarWG;
    QPushButton* btnAddWorkgroup;
    QPushButton* btnDeleteWorkgroup;
    QTreeWidget* lvWorkgroups;
    QMenu* pmWorkgroups;
    QWidget* paToolbarUG;
    QPushButton* btnRechteGruppeAdd;
    QPushButton* btnDeleteUsergroup;
    QTreeWidget* lvUsergroups;
    QMenu* pmUsergroups;

    TUserTimesOverview* Times;

    QCheckBox* chkbxSyncAktiv;
    QGroupBox* gbSync;
    QPlainTextEdit* memSyncInfo;
    QCheckBox* chkbxReportingAktiv;

    QPushButton* btnReset;
    QPushButton* btnDeleteCurrentTimestamp;
    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The keys behind the list items (an item's data is its index here).
    QStringList slWorkgroups;
    QStringList slUsergroups;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    bool CreateNewUser(const QString& Shortcut);
    // Removes the new user's row and its memberships (one transaction).
    void RemoveNewUser();
    bool IsOwnRow() const;
    bool CheckInput();
    // Writes the dialog's edits into the user's row (no checks); the
    // password only when both edits agree.
    bool PostEdits();
    void ApplyToSession();
    void SetMembership(bool Workgroup, QTreeWidgetItem* Item);
    QString SelectedKey(bool Workgroup) const;
    QString FullName() const;
    void BuildPages();

    bool FFilled = false;
    bool FDone = false;
    QString FStoredShortcut;
};

// The activation code of a sync client: Count random decimal digits.
QString RandomDigits(int Count);

// What an activation file of a PC client carries; the file body (section
// [Settings], keys in their fixed order, the secrets encrypted under Key)
// before it is signed.
struct TActivationFileValues {
    QString Login, Firstname, Lastname;
    QString Password;            // the stored hash, empty for none
    bool ChangePWOnLogin = false;   // the first login asks for a new password
    bool Admin = false;
    double LastChange = 0;       // the activation time (UTC)
    QString ServerDatabase_nr, ClientDatabase_nr, System_nr;
    int UsePassword = 0;
    QString User_nr, SyncClient_nr;
    QString Connection;          // the server's connection string (direct mode)
};
QString ActivationFileBody(const TActivationFileValues& Values, const QByteArray& Key);
// "KLSyncActivate_<LOGIN>.kla" in Folder; the login reduced to letters,
// digits, "-" and "_", so that the name stays a plain file name.
QString ActivationFileNameFor(const QString& Folder, const QString& Login);
// The connection string of the server database as the program connects.
QString ServerConnectionString();

// Registers ShowUserEdit as the recording engine's user dialog.
void InstallUserEdit();

namespace FormUserEdit {
// The dialog for User_nr (empty or the zero key: a new user with Shortcut
// as login name); true when it was closed with OK.
bool ShowUserEdit(QWidget* Owner, const QString& User_nr, const QString& Shortcut);
} // namespace FormUserEdit

} // namespace kl
