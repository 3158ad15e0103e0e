#pragma once
// The user manager ("Mitarbeiterverwaltung"): the users with search and
// work-group filter, the work groups with their members, the rights groups
// with their rights, the active synchronisation clients and the working-time
// overviews of all users. Every change is written at once; deletions are
// soft.
#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kl {

class TdzKLSQLComboBox;
class TdzKLTreeUsersExt;
class TKLPickUser;
class TUserTimesOverview;

class TfrmUsermanager : public QDialog {
public:
    explicit TfrmUsermanager(QWidget* Owner = nullptr);
    ~TfrmUsermanager() override;

    // The window's filling when it is shown.
    void FillForm();
    void UpdateControls();

    // Users page.
    void ReadUsers(const QString& Select_nr = {});
    void btnDeleteUserClick();
    void ResetUserPasswordClick();
    void DeleteRunningStampClick();

    // Work groups page.
    void ReadWorkgroups(const QString& Select_nr = {});
    void SelectWorkgroupNode(QTreeWidgetItem* Item);
    void AddWorkgroup();
    void DeleteWorkgroup();
    void AddUserToWorkgroup();
    void RemoveUserFromWorkgroup();
    void RenameWorkgroup();
    void ChangeWorkgroupDescription();
    void ToggleDefaultWorkgroup();
    void OpenWorkgroupUser();

    // Rights groups page.
    void ReadUsergroups(const QString& Select_nr = {});
    void ReadGroupRights();
    QString CurrentUsergroup() const;
    void AddUsergroup(const QString& Name);
    void DeleteUsergroup();
    void AddRight();
    void RemoveRight();
    void AddAllRights();
    void RemoveAllRights();
    void ToggleDefaultUsergroup();
    void RefreshDefaultRights();

    // Synchronisation page.
    void ReadSync();
    void DeactivateSync();

    QTabWidget* pcUser;
    QWidget* tsBenutzer;
    QWidget* tsWorkgroups;
    QWidget* tsBenutzergruppen;
    QWidget* tsSync;
    QWidget* tsTimes;

    TdzKLSQLComboBox* cbFilterWorkgroup;
    QLineEdit* edFilterBenutzername;
    QPushButton* btnAddUser;
    QPushButton* btnDeleteUser;
    QPushButton* btnUserPrint;
    QPushButton* btnEditUser;
    TdzKLTreeUsersExt* vtvUsers;
    QStatusBar* sbUsers;
    QLabel* sbUsersPanel0;
    QLabel* sbUsersPanel1;
    QMenu* pmUsers;
    QAction* miResetSettings;
    QAction* miCopySettings;
    QAction* miPasteSettings;
    QAction* miResetPassword;
    QAction* miDeleteRunningStamp;
    QTimer* TimerRefreshSearch;

    QPushButton* btnAddWorkgroup;
    QPushButton* btnDeleteWorkgroup;
    QPushButton* btnAddUserWG;
    QPushButton* btnDeleteUserWG;
    QPushButton* btnPrintWG;
    QTreeWidget* tvWorkgroups;
    QCheckBox* chkbxWorkgroupsOnlyActiveUsers;
    QMenu* pmWorkgroups;
    QAction* miOpenUser;
    QAction* miDefaultWorkgroup;
    QAction* miRenameWorkgroup;
    QAction* miWorkgroupDescription;

    QPushButton* btnAddGroup;
    QPushButton* btnDeleteGroup;
    QPushButton* btnPrintUG;
    QTableWidget* dbgrUsergroups;
    QWidget* paRights;
    QComboBox* cbFilterRights;
    QGroupBox* gbGroupRights;
    QTableWidget* dbgrRights;
    QTableWidget* dbgrAllRights;
    QPushButton* btnAddRight;
    QPushButton* btnDeleteRight;
    QPushButton* btnAddAll;
    QPushButton* btnDeleteAll;
    QMenu* pmUsergroups;
    QAction* miDefaultUsergroup;

    QTableWidget* dbgrSync;
    QMenu* pmSync;
    QAction* miMailSyncUser;
    QAction* miDeactivateSync;

    TUserTimesOverview* Times;
    TKLPickUser* cbReportFilterUser;

    QPushButton* btnHelp;
    QPushButton* btnOk;
    QPushButton* btnClose;

    QString workgroup_nr;
    QString workgroupuser_nr;
    bool noevents = true;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void BuildUsersPage();
    void BuildWorkgroupsPage();
    void BuildUsergroupsPage();
    void BuildSyncPage();
    QString SelectedUser() const;
    QString SelectedSyncUser() const;
    bool FFilled = false;
};

// The user manager, modal; false when the session may not open it.
bool ShowUserManager(QWidget* Owner);

// Fills the hooks of the user dialog, the user manager and the project
// assignment window (the program's start-up routine of these windows).
void InstallUserDialogs();

} // namespace kl
