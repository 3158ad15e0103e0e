#pragma once
// The projects tree: a client node per client, under it the main projects,
// under each main project its sub-projects and, in the users mode, under
// each project the users assigned to it with their booked minutes. A footer
// node with the totals ends the list. The commands (new, edit, delete,
// print, start/stop, late entry, invoice, client and assignment deletes),
// the pop-up menu, the tool bar and drag and drop of time stamps and
// projects live here too; the project dialogs and the printed list are in
// TdzKLTreeProjectsExt (trees/dzKLTreesExt).
//
// The search text is bound; its LIKE pattern matches %, _ and ! as typed.

#include "trees/KLFuncsTree.h"

#include <QStringList>

#include <functional>

class QStyledItemDelegate;

namespace kl {

enum TdzKLFilterTeam { klftAll, klftNoTeam, klftTeamOnly };

enum TdzKLTreeProjectsOptionExt {
    klpoMainprojectsOnly, klpoShowFooter, klpoCanStartStopProject, klpoShowUsers, klpoShowArchivedProjectsOnly,
    klpoShowArchivedProjects, klpoShowStornierteProjectsOnly
};
using TdzKLTreeProjectsOptionsExt = unsigned; // bit (1 << member) per member

enum TdzKLTreeProjectsColumn {
    klpcProjectname, klpcProjectnumber, klpcState, klpcProgress, klpcMinutesNeeded, klpcMinutesEstimated,
    klpcStartDate, klpcEndDate, klpcFlatrate, klpcInCharge, klpcDescription
};
using TdzKLTreeProjectsColumns = unsigned; // bit (1 << member) per member

constexpr unsigned ProjectsBit(int Member) { return 1u << Member; }

enum TdzKLTreeProjectsPopupmenuCommand {
    pmcprNew, pmcprEdit, pmcprDelete, pmcprPrint, pmcprNewProjectItem, pmcprNewProjectItemFromCatalog,
    pmcprStartProject, pmcprStopProject, pmcprNachtrag, pmcprInvoiceProject, pmcprEditClient, pmcprEditUser,
    pmcprCollapseAll, pmcprExpandAll, pmcprDeleteClient, pmcprDeleteUser
};

// The project routines of the time-recording side that the tree's commands
// use. Each is empty until the routines register themselves; a command or
// drop that needs an empty one is not offered.
// Moves a project under Parent_project_nr (empty: it becomes a main project)
// of Client_nr; true when moved.
using TProjectMoveFunc = std::function<bool(const QString& Project_nr, const QString& Parent_project_nr,
                                            const QString& Client_nr)>;
// Copies a project (with its sub-projects) under Parent_project_nr of
// Client_nr; NewName empty asks for the name. The key of the copy, empty
// when nothing was copied.
using TProjectCopyFunc = std::function<QString(const QString& Project_nr, const QString& Parent_project_nr,
                                               const QString& Client_nr, const QString& NewName)>;
// Soft-deletes the sub-projects of a deleted main project for User_nr (and
// books that user's own running stamp on them).
using TProjectDeleteSubFunc = std::function<bool(const QString& Parent_project_nr, const QString& User_nr)>;
// The three are the recording engine's routines unless replaced.
extern TProjectMoveFunc ProjectMoveHook;
extern TProjectCopyFunc ProjectCopyHook;
extern TProjectDeleteSubFunc ProjectDeleteSubProjectsHook;

// Whether a project is running for the user (the stop command): the
// recording engine's active project, in REST mode the web server's status
// of the user; unless replaced.
extern std::function<bool()> ProjectRunningForUserHook;

class TdzKLTreeProjects : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeProjects(QWidget* Parent = nullptr);
    ~TdzKLTreeProjects() override;

    // ---- properties
    QString MasterClient_Nr() const { return fMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    QString MasterParentProject_Nr() const { return fMasterParentProject_Nr; }
    void SetMasterParentProject_Nr(const QString& Value);
    QString User_Nr() const { return fUser_Nr; }
    void SetUser_Nr(const QString& Value);
    QString FilterProjectType_Nr;
    TdzKLFilterTeam FilterTeam = klftAll;
    QString FilterText;
    TFilterProjectState FilterStatus = fpsAll;
    QString FilterSQL;
    const QStringList& GUIDList() const { return fslGuidlist; }
    // The bound values of SQL_data.
    QVariantList SQL_params;
    TdzKLTreeProjectsColumns ColumnsAvailable() const { return fColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeProjectsColumns Value);
    TdzKLTreeProjectsOptionsExt OptionsExt() const { return fOptionsExt; }
    void SetOptionsExt(TdzKLTreeProjectsOptionsExt Value) { fOptionsExt = Value; }
    bool HasOptionExt(TdzKLTreeProjectsOptionExt O) const { return (fOptionsExt & ProjectsBit(O)) != 0; }
    QString SelectedClient_Nr() const { return FSelectedClient_Nr; }
    int TotalParentProjectCount() const { return FTotalParentProjectCount; }
    int TotalProjectCount() const { return FTotalProjectCount; }
    int TotalClientCount() const { return FTotalClientCount; }
    bool ReadingAborted() const { return fReadingAborted; }

    int Count() const;
    TProjectRec* SelectedData() const;
    QString SelectedProject_Nr() const;
    void SetSelectedProject_Nr(const QString& Value);
    QString SelectedListProject_Nr() const;
    QString SelectedUser_Nr() const;
    QString SelectedUserProject_Nr() const;
    void SetSelectedUserProject_Nr(const QString& Value);
    int SelectedProjectsCount() const;

    // ---- reading
    bool Read(const QString& Project_nr) override;
    // The SQL of a read (guid_nr: one project only) and its bound values.
    void BuildSQL(const QString& guid_nr, QString& SQL, QVariantList& Params) const;
    QString GetSQLSortOrder() const { return QString(); }
    // Reads one project again and puts its node where a full read would.
    QModelIndex AddProjectEntry(const QString& project_nr, bool ReSort, bool ClearSel);
    TProjectRec* FindByNr(const QString& project_nr) const;
    TProjectRec* FindByUserProjectNr(const QString& userproject_nr) const;
    void SaveExpansionState(QStringList& sl) const;
    void RestoreExpansionState(const QStringList& sl);
    void RecalcFooterTotal(bool refreshtree);

    // ---- commands
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    virtual bool ExecuteActionNewProjectitem(QString& guid_nr);
    virtual bool ExecuteActionEditClient(const QString& client_nr);
    virtual bool ExecuteActionNewClient(QString& client_nr);
    virtual bool ExecuteActionEditUser(const QString& user_nr);
    bool DeleteSelected(bool ask);
    bool DeleteByNr(const QString& project_nr, bool ask);
    bool DeleteByNrInDB(const QString& guid_nr) override;
    bool DeleteClientByNrInDB(const QString& client_nr);
    bool DeleteUserProjectByNrInDB(const QString& userproject_nr);

    void CreateHeader() override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void CreateToolbar() override;
    void ToolbuttonClick(QAction* Sender) override;
    void DisplayStatus() override;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    // ---- drag and drop
    // Whether a drag from Source may drop on Target (invalid: empty space;
    // OnItem: the drop lands on the node, not above or below it).
    bool CanDrop(QObject* Source, const QModelIndex& Target, bool OnItem) const;
    // Runs the drop (Shift moves, Ctrl copies, else the user chooses).
    void DoDrop(QObject* Source, const QModelIndex& Target, Qt::KeyboardModifiers Modifiers);

    // ---- node access
    TProjectRec* Rec(const QModelIndex& Index) const;
    QModelIndex NodeOf(const TProjectRec* R) const;
    // Focuses N (Clear: empties the selection), then tells the status and the host.
    void SelectNode(const QModelIndex& N, bool Clear);
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool NodeFocusable(const QModelIndex& Index) const override;
    // The image of a node in column 0 (none: -1).
    int NodeImage(const QModelIndex& Index) const;
    // The minutes a project node carries of its own, without those of the
    // sub-projects placed under it.
    int OwnMinutesNeeded(const QModelIndex& Index) const;
    int OwnMinutesEstimated(const QModelIndex& Index) const;

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

    // The key a command is about: guid_nr, else the focused node's.
    QString CommandKey(const QString& guid_nr) const;
    bool IsMasterMainProjectFocused() const;

private:
    struct TGroupState {
        QPersistentModelIndex NodeClient, ParentRoot;
        QString CurrentClient_Nr, CurrentProject_Nr;
        QPersistentModelIndex NodeProject;
    };
    void AddRow(TDataSet* Q, TGroupState& S);
    void AddMenuItem(QMenu* Menu, const QString& Caption, int Command, int ImageIndex, bool Visible,
                     bool Default = false, bool EnabledAlt = false);
    void AddToolButton(const QString& Name, const QString& Caption, int Command, int ImageIndex,
                       const QString& Hint);
    // The project node Source (another projects tree or this one) drags.
    const TProjectRec* DraggedProject(QObject* Source) const;

    QString fMasterClient_Nr, fMasterParentProject_Nr, fUser_Nr;
    QStringList fslGuidlist;
    TdzKLTreeProjectsColumns fColumnsAvailable =
        ProjectsBit(klpcProjectname) | ProjectsBit(klpcProjectnumber) | ProjectsBit(klpcState);
    TdzKLTreeProjectsOptionsExt fOptionsExt = ProjectsBit(klpoShowFooter);
    QString FSelectedClient_Nr;
    int FTotalParentProjectCount = 0, FTotalProjectCount = 0, FTotalClientCount = 0;
    bool fReadingAborted = false;
    QStyledItemDelegate* FDelegate = nullptr;
    QPoint FPressPos;
    QPersistentModelIndex FPressIndex;
};

} // namespace kl
