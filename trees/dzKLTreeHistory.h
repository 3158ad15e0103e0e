#pragma once
// The activity history: the live rows of history, one text per activity,
// grouped by day and within a day by project (a project shows again under
// the same day when other projects' entries lie between). Its commands
// delete entries, move them to another project or day and turn dropped time
// stamps (and tasks) into entries.
//
// Every filter value is bound; the text filter matches %, _ and ! as typed;
// the project-key list goes in as bound keys however long it is. Another
// user's entry is deleted or moved only with the right for other users'
// entries (or as administrator).

#include "trees/KLFuncsTree.h"
#include "trees/dzKLTreeTimestamps.h" // TdzKLTreeTimestampsFilterDate

#include "timing/KLClasses.h" // THistoryTreeNodes

#include "rtl/Classes.h"

#include <QPersistentModelIndex>

namespace kl {

enum TdzKLTreeHistoryColumn { klhcText };
using TdzKLTreeHistoryColumns = unsigned; // bit (1 << column) per member
enum TdzKLTreeHistoryFilterState { klfshAll };
enum TdzKLTreeHistoryGroupBy { klgbhNone, klgbhUser, klgbhProject, klgbhDate };
enum TdzKLTreeHistoryOptionExt { klhtShowArchivedProjectsOnly };
using TdzKLTreeHistoryOptionsExt = unsigned;

enum TdzKLTreeHistoryPopupmenuCommand {
    pmchNew, pmchEdit, pmchDelete, pmchPrint, pmchShowTime, pmchFilterDateAll, pmchFilterDateToday,
    pmchFilterDateYesterday, pmchFilterDateThisWeek, pmchFilterDateLastWeek, pmchFilterDateThisMonth,
    pmchFilterDateLastMonth, pmchFilterDateThisYear, pmchFilterDateLastYear, pmchFilterDateOpenPopupmenu
};

// A task of a task tree dragged onto the history: what a new entry needs.
struct THistoryDropTask {
    QString todo_nr, user_nr, project_nr, subject;
    TDateTime donedate = 0, date_created = 0;
};
// The selected tasks of a task tree that is the source of a drag (empty
// when Source is no task tree). Filled by the task tree's unit.
using TTaskTreeDragSourceFunc = std::function<bool(QObject* Source, std::vector<THistoryDropTask>& Tasks)>;
extern TTaskTreeDragSourceFunc HistoryTaskDragSourceHook;

class TdzKLTreeHistory : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeHistory(QWidget* Parent = nullptr);
    ~TdzKLTreeHistory() override;

    // ---- properties
    void* Data = nullptr;
    bool IsReading = false;
    TDateTime FilterDateFrom = 0, FilterDateTill = 0;
    QString FilterText;
    TdzKLTreeHistoryColumns ColumnsAvailable() const { return fColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeHistoryColumns Value);
    QString MasterProject_Nr() const { return fMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);
    QString MasterClient_Nr() const { return fMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);
    TdzKLTreeHistoryFilterState FilterState = klfshAll;
    TdzKLTreeHistoryGroupBy GroupBy = klgbhNone;
    QString FilterUser_Nr;
    QString FilterWorkgroup_Nr;
    const TStringList& FilterProjectGUIDS() const { return fFilterProjectGUIDS; }
    void SetFilterProjectGUIDS(const TStringList& Value) { fFilterProjectGUIDS.Assign(Value); }
    TdzKLTreeTimestampsFilterDate FilterDate() const { return FFilterDate; }
    void SetFilterDate(TdzKLTreeTimestampsFilterDate Value) { FFilterDate = Value; }
    TKLNotifyEvent OnFilterDateChanged;
    TdzKLTreeHistoryOptionsExt OptionsExt = 0;
    bool HasOptionExt(TdzKLTreeHistoryOptionExt O) const { return (OptionsExt & (1u << O)) != 0; }
    QAction* miShowTime = nullptr;

    int Count() const;
    THistoryRec* SelectedData() const;
    QString SelectedHistory_Nr() const;
    void SetSelectedHistory_Nr(const QString& Value);
    QString SelectedListHistory_Nr() const;
    int SelectedItemsCount() const;

    // ---- reading
    bool Read(const QString& History_nr) override;
    // The statement for the current filters and its bound values.
    QString BuildSQL(const QString& history_nr, QVariantList& Params);
    // Computes FilterDateFrom/FilterDateTill from FilterDate (all and
    // user-defined keep them), both truncated to whole days.
    void ApplyFilterDate();
    QModelIndex AddItem(TDataSet* ads, TDateTime& LastDate, QString& LastProject_Nr,
                        QPersistentModelIndex& parent_rootnode, QPersistentModelIndex& parent_projectnode,
                        bool SingleItem);
    // Reads one entry again: its node is replaced (or removed when the entry
    // is gone).
    THistoryRec* AddHistoryEntry(const QString& history_nr, bool ReSort, bool ClearSel);
    THistoryRec* FindByNr(const QString& History_nr) const;
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    // ---- commands
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    virtual QString ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr);
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    bool DeleteSelected(bool ask);
    bool DeleteByNr(const QString& History_nr, bool ask);
    bool DeleteByNrInDB(const QString& guid_nr) override;
    bool MoveSelectedNodesToAnotherProject(const QString& project_nr);
    bool MoveSelectedNodesToAnotherDate(TDateTime itemdate);
    // New entries from time stamps / tasks (those with a text); the number made.
    int AddEntriesFromTimestamps(const std::vector<const TTimestampRec*>& Stamps);
    int AddEntriesFromTasks(const std::vector<THistoryDropTask>& Tasks);
    // The user may change this entry: an own one, or with the right for
    // other users' entries.
    static bool MayChangeEntry(const THistoryRec* R);
    // A drop of Source's selection on Target (invalid: empty space): history
    // entries on a day or project node move there; time stamps and tasks
    // become new entries. False when the drop is not accepted.
    bool DropFrom(QObject* Source, const QModelIndex& Target);

    void CreateHeader() override;
    void CreatePopupmenu() override;
    void PopupmenuPopup() override;
    void CreateToolbar() override;
    void DisplayStatus() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    // Fills the date filter's drop-down menu.
    void BuildFilterDateMenu(QMenu* Menu);
    QMenu* FilterDateMenu() const { return FFilterDateMenu; }

    // ---- nodes
    THistoryRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;

private:
    bool AcceptsDrop(QObject* Source, const QModelIndex& Target) const;
    // The selected entry nodes in tree order.
    std::vector<QPersistentModelIndex> SelectedEntries() const;

    TdzKLTreeHistoryColumns fColumnsAvailable = 1u << klhcText;
    QString fMasterProject_Nr, fMasterClient_Nr;
    TStringList fFilterProjectGUIDS;
    TdzKLTreeTimestampsFilterDate FFilterDate = klfdDateAll;
    QMenu* FFilterDateMenu = nullptr;
};

// Puts the nodes of the engine's history display (TProjectList and
// TProject::DisplayHistoryTree) into vtv: emptied first, then fully
// expanded and repainted.
void FillHistoryTree(TdzKLTreeHistory* vtv, const THistoryTreeNodes& Nodes);

} // namespace kl
