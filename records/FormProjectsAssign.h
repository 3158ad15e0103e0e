#pragma once
// The project assignment window ("Projektzuordnung"): the users on the left,
// the projects grouped by client with main and sub-projects on the right;
// the projects' check boxes show and change the assignments (live rows of
// userprojects) of the selected users. A re-assigned pair makes its old row
// live again with its total equal to the user's stamps on the project.
#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TdzKLSQLComboBox;
class TKLPickClient;

// Assigns the projects to the user in one transaction: a cancelled row of
// a pair becomes live again (its total rebuilt from the user's live stamps),
// a missing one is inserted, a live one stays. With Notify the user gets the
// message that a project is assigned, for each newly assigned one. The
// number of pairs newly assigned; -1 when the transaction failed.
int AssignProjectsToUser(const QString& User_nr, const QStringList& Project_nrs, bool Notify);
// Cancels the user's live assignments of the projects (one transaction).
bool RemoveProjectsFromUser(const QString& User_nr, const QStringList& Project_nrs);

class TfrmProjectsAssign : public QDialog {
public:
    explicit TfrmProjectsAssign(QWidget* Owner = nullptr);
    ~TfrmProjectsAssign() override;

    // The node kinds of the project tree.
    enum TNodeKind { nkClient = 0, nkMainProject = 1, nkSubProject = 2 };

    void ReadUsers(const QString& Select_nr = {});
    void RefreshProjectList();
    void ReadProjects();
    // The selected users' keys in selection order.
    QStringList SelectedUsers() const;
    void SelectUsers(const QStringList& User_nrs);

    // The check event of a project node (as if the user had clicked it).
    void ProjectChecked(QTreeWidgetItem* Node);
    void AssignAllShown();
    void RemoveAllShown();
    void UpdateMenus();
    void DisplayProjectCount();
    int CountAssignedProjects() const;
    QTreeWidgetItem* FindProject(const QString& Project_nr) const;
    static Qt::CheckState ChildrenCheckState(const QTreeWidgetItem* Node);

    QTreeWidget* vtvUsers;
    QLineEdit* edUsername;
    TdzKLSQLComboBox* cbWorkgroup;
    QLabel* lbUserCount;
    QTreeWidget* vtvProjects;
    TdzKLSQLComboBox* cbFilterProjektTyp;
    QComboBox* cbFilterStatus;
    QCheckBox* chkbxTeam;
    QComboBox* cbFilterDisplayMode;
    TKLPickClient* cbFilterClient;
    QLineEdit* edProjectname;
    QLabel* lbProjectCount;
    QProgressBar* pbProjects;
    QCheckBox* chkbxNotifyUsers;
    QPushButton* btnClose;
    QPushButton* btnHelp;
    QTimer* ShowTimer;
    QMenu* pmProjects;
    QMenu* pmUsers;
    QAction* miAssignAll;
    QAction* miRemoveAll;
    QAction* miUsersAssignAll;
    QAction* miUsersRemoveAll;
    QAction* miRefreshFilteredOnly;
    QAction* miOpenProject;
    QAction* miOpenUser;
    QAction* miOpenProjectSep;   // the separators under the two open items
    QAction* miOpenUserSep;

    bool NoEvents = true;
    bool NoAsk = false;
    bool Aborted = false;
    int TotalProjectCount = 0;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildControls();
    void ReadParams();
    void WriteParams();
    void SetNodeCheck(QTreeWidgetItem* Node, Qt::CheckState State);
    void UpdateParentState(QTreeWidgetItem* Node);
    void AssignNode(QTreeWidgetItem* Node, const QString& User_nr, bool Cascade, bool& AskedYes, bool& Asked);
    bool RemoveNode(QTreeWidgetItem* Node, const QString& User_nr, bool& AskedYes, bool& Asked);
    void Progress(int Position, int Maximum, const QString& Text, bool Percent);
    int FCascadeDepth = 0;
};

// The window, modal; false (it has only "Schließen").
bool ShowProjectsAssign(QWidget* Owner);

} // namespace kl
