#pragma once
// The task list: the rows of table todo the session user may see, with an
// optional master client or project, a display filter, date ranges,
// categories, priorities, a search text or a task number, grouped by
// assignee, project, one of four dates, priority, creator or state, and
// optionally a second level by category.
//
// Every outside value enters the statement bound: the search text (LIKE
// with escape '!', so %, _ and ! match as typed), the masters, the filter
// keys and the project-key list (however long, in lists of 500). Group
// counts cover every task below a group, however deep it sits.

#include "trees/KLFuncsTree.h"

#include "controls/dzHint.h" // TdzHintwindow
#include "rtl/Classes.h"      // TStringList

#include <QPointer>
#include <QStyledItemDelegate>

#include <QTextEdit>

namespace kl {

class TPngImageList;

enum TdzKLTreeTodoFilterState {
    klfstdAll, klfstdDone, klfstdOpen, klfstdDueToday, klfstdUnread, klfstdDueThisWeek, klfstdDueTomorow,
    klfstdDue7Days, klfstdToBeDoneToday, klfstdToBeDoneThisWeek, klfstdToBeDoneTomorow, klfstdToBeDone7Days,
    klfstdCreatedToday, klfstdCreatedThisWeek, klfstdCreatedLast7Days
};
enum TdzKLTreeTodoGroupBy {
    klgbtdNone, klgbtdUser, klgbtdProject, klgbtdDateCreated, klgbtdDateStart, klgbtdDateDue, klgbtdDateDone,
    klgbtdPriority, klgbtdCreator, klgbtdTaskstate, klgbtdCategory
};
enum TdzKLTreeTodoColumn {
    kltcDate, kltcUser, kltcCreator, kltcSubject, kltcText, kltcPriority, kltcDoneDate, kltcStartDate,
    kltcDueDate, kltcProjectname, kltcTaskstate, kltcProgress, kltcCategory, kltcTodoNumber,
    kltcMinutesEstimated
};
using TdzKLTreeTodoColumns = unsigned; // bit (1 << TdzKLTreeTodoColumn) per member
enum TdzKLTreeTodoOptionExt { kloeDisableProjectStart, kloeDisableTodoStart, kloeShowArchivedProjectsOnly };
using TdzKLTreeTodoOptionsExt = unsigned;
enum TdzKLTreeTodoFindTextIgnoreFilter { kligfCategory, kligfPriority };
using TdzKLTreeTodoFindTextIgnoreFilters = unsigned;

// Column indexes of the task list (creation order).
enum TdzKLTreeTodoColumnIndex {
    tdcolCategory, tdcolNumber, tdcolDoneDate, tdcolDueDate, tdcolStartDate, tdcolCreated, tdcolUser,
    tdcolCreator, tdcolState, tdcolProgress, tdcolPriority, tdcolEstimate, tdcolSubject, tdcolText,
    tdcolProject
};

// The commands of the task list; the number is the Tag of their menu items
// and tool buttons.
enum TdzKLTreeTodoPopupmenuCommand {
    pmctNew, pmctEdit, pmctDelete, pmctPrint, pmctMarkAsDone, pmctSetPriority, pmctSetProgress, pmctSetCategory,
    pmctSetMinutesEstimated, pmctFilterShowAll, pmctFilterNotDone, pmctFilterDone, pmctFilterUnread,
    pmctFilterDueToday, pmctFilterDueThisWeek, pmctFilterDueTomorow, pmctFilterDue7Days, pmctFilterToBeDoneToday,
    pmctFilterToBeDoneThisWeek, pmctFilterToBeDoneTomorow, pmctFilterToBeDone7Days, pmctFilterCreatedToday,
    pmctFilterCreatedThisWeek, pmctFilterCreatedLast7Days, pmctFilterOpenPopupmenu, pmctSendToOutlook,
    pmctImportFromOutlook, pmctGroupByOpenPopupmenu, pmctCollapseAll, pmctExpandAll, pmctGroupByNone,
    pmctGroupByUser, pmctGroupByProject, pmctGroupByDateCreated, pmctGroupByDateDue, pmctGroupByDateDone,
    pmctGroupByPriority, pmctGroupByDateStart, pmctGroupByCreator, pmctGroupByTaskstate, pmctGroupByCategoryOn,
    pmctGroupByCategoryOff, pmctEditProject, pmctExportToExcel, pmctStartProject, pmctStopProject,
    pmctStatusNotStarted, pmctStatusChecking, pmctStatusInProgress, pmctStatusPaused, pmctStatusWaiting,
    pmctStatusDeclined, pmctStatusDone, pmctCategoryOpenPopupMenu, pmctFilterCategory, pmctPriorityOpenPopupMenu,
    pmctFilterPriority, pmctStartTodo, pmctStopTodo, pmctPreviewOn, pmctPreviewOff, pmctSetUser, pmctSetUserSelf,
    pmctSetTaskPoolOnly
};

// Image lists a cell picture comes from.
enum class TKLTodoImageList { None, Buttons, ProjectTree };
struct TKLTodoImage {
    TKLTodoImageList List = TKLTodoImageList::None;
    int Index = -1;
};

// "Heute", "Morgen", "Gestern", else "dd.mm." (Narrow) or the short date,
// with the weekday when asked.
QString FormatDayText(bool WithWeekday, bool Narrow, TDateTime Date);
// Narrow: days from today and "T" (3T, -2T); else "Heute", "Morgen",
// "Gestern", "in %d Tagen" up to two weeks, "seit <date>" before yesterday,
// the plain date beyond two weeks.
QString FormatDueDateText(bool WithWeekday, bool Narrow, TDateTime Date);
QString GetTaskstateText(int State, bool ShowNotStarted);
int GetTaskstateImageIndex(int State);
// A colour's luminance moved by Delta steps of 240 (hue and saturation kept).
TColor ColorAdjustLuma(TColor Color, int Delta);

// The label, image and painted backgrounds of a task-list cell.
class TdzKLTreeTodoDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    // A click on the check box hits it where paint put it, right of a
    // category square.
    bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                     const QModelIndex& Index) override;

private:
    // The coloured square of a category at the left of the cell, null for none.
    QRect CategorySquare(const QRect& Cell, const QModelIndex& Index) const;
};

class TdzKLTreeTodo : public TdzKLCustomTree {
    Q_OBJECT
public:
    explicit TdzKLTreeTodo(QWidget* Parent = nullptr);
    ~TdzKLTreeTodo() override;

    // ---- properties
    TdzKLTreeTodoFilterState FilterState = klfstdOpen;
    QString FilterText;
    QString FilterCategory_Nr;
    QString FilterUser_Nr;
    TDateTime FilterDateCreatedFrom = 0, FilterDateCreatedTill = 0, FilterDateDueFrom = 0, FilterDateDueTill = 0,
              FilterDateStartFrom = 0, FilterDateStartTill = 0, FilterDateDoneFrom = 0, FilterDateDoneTill = 0;
    const TStringList& FilterProjectGUIDS() const { return FFilterProjectGUIDS; }
    void SetFilterProjectGUIDS(const TStringList& Value) { FFilterProjectGUIDS.Assign(Value); }
    TKLPriorities FilterPriority = 0;
    bool FilterTaskPoolOnly = false;
    TdzKLTreeTodoFindTextIgnoreFilters FilterIgnore = (1u << kligfCategory) | (1u << kligfPriority);
    TdzKLTreeTodoGroupBy GroupBy = klgbtdNone;
    bool GroupByCategory = false;
    TdzKLTreeTodoOptionsExt OptionsExt = 0;
    bool HasOptionExt(TdzKLTreeTodoOptionExt O) const { return (OptionsExt & (1u << O)) != 0; }
    bool UseSelectedProjectFromProjectManager = false;

    QString MasterProject_Nr() const { return FMasterProject_Nr; }
    void SetMasterProject_Nr(const QString& Value);
    QString MasterClient_Nr() const { return FMasterClient_Nr; }
    void SetMasterClient_Nr(const QString& Value);

    TdzKLTreeTodoColumns ColumnsAvailable() const { return FColumnsAvailable; }
    void SetColumnsAvailable(TdzKLTreeTodoColumns Value);

    bool ShowPreviewHint() const { return FShowPreviewHint; }
    void SetShowPreviewHint(bool Value);
    QTextEdit* PreviewControl() const { return FPreviewControl; }
    void SetPreviewControl(QTextEdit* Value);
    std::function<void(QObject* Sender, QPoint& pt, QString& txt)> OnBeforePreviewHintShow;
    std::function<void(QObject* Sender, const QString& todo_nr)> OnAfterTodoStarted, OnAfterTodoStopped;
    TKLNotifyEvent OnBeforeAdd;
    std::function<void(QObject* Sender, const QString& todo_nr, bool AutoStart)> OnAfterAdd;

    int Count() const;
    TTodoRec* SelectedData() const;
    QString SelectedTodo_Nr() const;
    void SetSelectedTodo_Nr(const QString& Value);
    QString SelectedListTodo_Nr() const;
    int SelectedTodosCount() const;

    // The running task of the project list (empty when none); a hook so a
    // host without project list can name it.
    std::function<QString()> RunningTodo_Nr;
    // The user checked (Done) or unchecked a task's box. A host may set the
    // task done or open again here and answer whether it worked (when it
    // fails the box goes back); without a handler the tree does it itself.
    std::function<bool(const QString& todo_nr, bool Done)> OnTodoCheckedChange;

    // ---- reading
    bool Read(const QString& Todo_Nr) override;
    // The statement for the current filters and its bound values.
    QString BuildSQL(const QString& todo_nr, QVariantList& Params) const;
    QString GetSQLSortOrder() const;
    // Adds, moves or removes the node of one task after it changed; the node
    // (invalid when removed).
    QModelIndex AddTodoEntry(const QString& todo_nr, bool ReSort, bool ClearSel);
    TTodoRec* FindByNr(const QString& Todo_Nr) const;
    void RecountGroupTotals();
    QStringList SaveExpansionState() const;
    void RestoreExpansionState(const QStringList& List);
    bool ReadUserparams(const QString& settingsname) override;
    bool WriteUserparams(const QString& settingsname) override;

    // ---- display
    void HidePreviewHintwindow();
    // The text of the preview of a task node (empty for groups).
    QString PreviewHintText(const QModelIndex& Index) const;
    TdzHintwindow* PreviewHintWindow() const { return FHintWindow; }
    int FirstVisibleColumn() const;
    // e = whole days of (due date - today + 1); INT_MIN without due date.
    static int DueDays(TDateTime DueDate);
    static QColor DueTint(int e);
    static QColor RunningColor();
    bool IsRunning(const TTodoRec* R) const;
    TKLTodoImage NodeImage(const QModelIndex& Index, int Column) const;
    // The grey text behind the cell text ("/ 3" on groups, "!" on subjects).
    QString NodeStaticText(const QModelIndex& Index, int Column) const;
    QVariant NodeStaticForeground(const QModelIndex& Index, int Column) const;

    bool DeleteByNrInDB(const QString& guid_nr) override;
    void CreateHeader() override;
    void DisplayStatus() override;

    // ---- nodes
    TTodoRec* Rec(const QModelIndex& Index) const;
    QString NodeKey(const QModelIndex& Index) const override;
    QVariant NodeText(const QModelIndex& Index, int Column) const override;
    QVariant NodeHint(const QModelIndex& Index, int Column) const override;
    QVariant NodeForeground(const QModelIndex& Index, int Column) const override;
    QVariant NodeFont(const QModelIndex& Index, int Column) const override;
    QVariant NodeBackground(const QModelIndex& Index, int Column) const override;
    bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const override;
    bool IsMultiLine() const;
    void NodeChecked(const QModelIndex& Index, bool Checked) override;

    // ---- changing tasks (dzKLTreeTodoUpdates.cpp)
    // Another user's task may be changed only with this right.
    static constexpr char RightEditOtherTodos[] = "{F6A37531-4358-47B8-A39D-5016D23046C8}";
    // The session user is the task's assignee or creator, or holds the right.
    static bool MayChangeTodo(const TTodoRec* R);
    // The selected tasks in tree order (groups skipped). Each returns true
    // when every statement succeeded; a node takes the new value only when
    // its own statement did.
    bool SetTaskstateForSelectedItems(TdzKLTreeTodoTaskState State);
    bool SetPriorityForSelectedItems(TKLPriority Priority);
    bool SetCategoryForSelectedItems(const QString& todocategory_nr);
    bool SetProgressForSelectedItems(int Progress);
    bool SetMinutesEstimatedForSelectedItems(int Minutes);
    bool SetUserForSelectedItems(const QString& user_nr);
    // Moves of the selected tasks (drag and drop onto group nodes).
    bool MoveSelectedNodesToAnotherProject(const QString& project_nr, const QString& user_nr);
    bool MoveSelectedNodesToAnotherUser(const QString& user_nr);
    bool MoveSelectedNodesToAnotherPriority(int priority);
    // feld: "ToBeDoneTill" or "tobedonefrom"; datum 0 clears the date.
    bool MoveSelectedNodesToAnotherDate(const QString& feld, TDateTime datum);
    bool MoveSelectedNodesToAnotherTaskstate(int taskstate);
    bool MoveSelectedNodesToAnotherCategory(const QString& todocategory_nr, const TTodoRec* parentnodedata);
    // A drop of the selected tasks of the task tree Source onto Target.
    bool AcceptsDrop(QObject* Source, const QModelIndex& Target) const;
    bool DropFrom(QObject* Source, const QModelIndex& Target);
    // Soft deletion of the selected tasks (Todo_Nr must be a task node).
    bool DeleteByNr(const QString& Todo_Nr, bool Ask);
    bool DeleteSelected(bool Ask);
    // The listed tasks with the visible columns to a file (exCSV, exXML,
    // exExcel) after the question; false when nothing is listed, on No and
    // for any other mode.
    bool ExportToFile(TKLExportmode exportmode, QString& filename, bool ExportGUIDS);
    // In-place editing of the subject (where the edit command is enabled).
    bool NodeEditable(const QModelIndex& Index) const override;
    bool NodeSetText(const QModelIndex& Index, const QString& Text) override;

    // ---- commands (dzKLTreeTodoCommands.cpp)
    // guid_nr empty: the focused task. data: the number, key or value a
    // menu item carries.
    virtual bool CheckEnabled(int pmcmd, const QString& guid_nr) const;
    virtual void ExecutePopupmenuCommand(int pmcmd, const QString& guid_nr, const QString& data);
    bool ExecuteActionNew(QString& guid_nr) override;
    bool ExecuteActionEdit(const QString& guid_nr) override;
    bool ExecuteActionDelete(const QString& guid_nr) override;
    bool ExecuteActionPrint(const QString& guid_nr) override;
    // The list itself prints nothing (its printed form is TdzKLTreeTodoExt).
    bool Print(const QString& guid_nr, bool Preview) override;
    void PopupmenuPopup() override;
    void PopupmenuItemClick(QAction* Sender) override;
    void ToolbuttonClick(QAction* Sender) override;
    void ToolbuttonDropdownPopup(QMenu* Sender) override;
    void CreateToolbar() override;
    void HeaderPopupColumnChange(int Column, bool Visible) override;
    // The tool bar's buttons after a change of state (part of DisplayStatus).
    void DisplayToolbarStatus();
    // What a new task takes from the focused node, the masters and the
    // project manager's selection.
    void GetNewTodoDefaults(QString& client_nr, QString& project_nr, TKLPriority& priority, QString& category_nr,
                            QString& user_nr);
    // The New button's hint: the defaults a new task would get.
    void NewButtonMouseEnter();
    // The drop-down menus and submenus.
    void FillFilterMenu(QMenu* Menu);
    void FillGroupByMenu(QMenu* Menu);
    void FillCategoryFilterMenu(QMenu* Menu);
    void FillPriorityFilterMenu(QMenu* Menu);
    void FillSetCategoryMenu(QMenu* Menu);
    void FillSetUserMenu(QMenu* Menu);
    // One picture per active category, in the order of their names.
    TPngImageList* CategoryImages();

protected:
    void FocusChanged(const QModelIndex& Current) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    struct TGroupState {
        QString GroupBy, GroupByCategory;
        QPersistentModelIndex ParentRoot, GroupNode, CategoryNode;
    };
    QString GroupKey(TDataSet* Q) const;
    QModelIndex AddItem(TDataSet* Q, TGroupState& S, bool SingleItem);
    void MakeGroupNode(TDataSet* Q, TGroupState& S, const QString& Key);
    bool DueFilter() const;
    // The default handling of a task's check box (done / reopen).
    void TodoChecked(const QModelIndex& Index, bool Checked);
    std::vector<TTodoRec*> SelectedTodoRecs() const;
    // Runs Move for every selected task within the common frame of a move.
    bool MoveSelected(const std::function<bool(TTodoRec* R)>& Move);

    QString FMasterProject_Nr, FMasterClient_Nr;
    TdzKLTreeTodoColumns FColumnsAvailable;
    TStringList FFilterProjectGUIDS;
    bool FShowPreviewHint = false;
    QPointer<QTextEdit> FPreviewControl;
    QPointer<TdzHintwindow> FHintWindow;
    QPersistentModelIndex FHintNode;
    TPngImageList* FCategoryImages = nullptr;
    // The tool bar shows the buttons' captions.
    bool ToolbarCaptions() const;
    TMenuItemExtended* AddCommandItem(QMenu* Menu, const QString& Caption, int Command, int ImageIndex, bool Visible,
                                      bool Default = false, int GroupIndex = 0, bool Checked = false,
                                      const QString& Data = QString());
    QMenu* AddSubmenu(QMenu* Menu, const QString& Caption, int ImageIndex, bool Visible, bool Enabled);
};

} // namespace kl
