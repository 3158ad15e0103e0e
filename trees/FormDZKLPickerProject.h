#pragma once
// "Auswahl" of a project: its own two-level list of clients and their main
// and sub-projects, filtered by client, user, search text, project type,
// state and team projects.

#include "controls/FormKLBaseDialog.h"
#include "trees/dzKLPicker.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace kl {

class TdzKLSQLComboBox;

namespace FormDZKLPickerProject {

// The record of a node of the project list.
struct TProjectRec {
    QString Project_Nr;
    int ImageIndex = -1;
    bool NoParent = false;
    QString projectname;
    int Integer1 = 0;         // project state
    QString projectnumber;
    int accountmode = 0;
    TProjectNodeType Nodetype = ntProjekt;
    QString guid_nr;
    QString nodetext;
    QString nodecomment;
    int nodeimageindex = -1;
};

} // namespace FormDZKLPickerProject

class TFrmDZKLPickerProject : public TfrmKLBaseDialog {
public:
    explicit TFrmDZKLPickerProject(QWidget* Owner = nullptr);
    ~TFrmDZKLPickerProject() override;

    QWidget* paClient = nullptr;
    TKLPickClient* edClient = nullptr;
    QWidget* paUser = nullptr;
    TKLPickUser* edUser = nullptr;
    TKLSearchEdit* edSearch = nullptr;
    TdzKLSQLComboBox* cbProjectType = nullptr;
    QComboBox* cbStatus = nullptr;
    QCheckBox* chkbxTeam = nullptr;
    QTreeWidget* tvProjects = nullptr;
    QLabel* lbCount = nullptr;
    QMenu* pmHeader = nullptr;
    QMenu* pmList = nullptr;

    QString Project_nr;
    QString User_nr;
    QString Client_nr;
    QString FilterSQL;
    TKLPickerProjectDisplayOptions DisplayOptions = DefaultProjectDisplayOptions;

    // Builds the list; an empty key keeps the dialog's current project.
    void ReadProjects(const QString& ProjectKey = QString());
    // The record of a node (nullptr for none).
    static const FormDZKLPickerProject::TProjectRec* Rec(const QTreeWidgetItem* Item);
    // Listed projects.
    int ProjectCount() const;
    void PressOk();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SelectionChanged();
    void ApplyColumns();
    bool FApplying = false;
};

// True on OK: Project_nr is the chosen project, User_nr the dialog's user
// filter; Client_nr stays.
bool ShowProjectPicker(QWidget* Owner, QString& Project_nr, QString& User_nr, const QStringList& HeaderText,
                       const QString& Title, const QString& FilterSQL, TKLPickerProjectDisplayOptions DisplayOptions,
                       const QString& SearchText, QString& Client_nr);

// Fills the engine's project picker hook (the favourites bar's "Projekt
// einfügen"): a project of the logged-in user.
void InstallProjectPicker();

} // namespace kl
