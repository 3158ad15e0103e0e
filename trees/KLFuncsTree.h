#pragma once
// The base of the program's list trees and the helpers every list tree uses.
//
// TdzKLCustomTree is a QTreeView over a model of its own (TdzKLTreeModel):
// each node of the model carries the node record of its tree (a TClientRec,
// a TUserRec ...), so the data of a row lives in the model and the view only
// shows it. The base brings the fixed look, the switches (Options), the
// identity under which the layout is kept per user (TreeGUID), the read
// protocol with progress, cancel by Escape every 100 rows, grouping and
// reselection, the command protocol (menu items and tool buttons carry their
// command in their Tag, see TreeTag) and the keyboard and mouse conventions.
// The base itself reads nothing; the descendants supply SQL, node records,
// columns, commands and rights.

#include "base/KLIncludes.h"
#include "core/KLFuncsTexts.h" // TdzKLReadProgress, TOnReadProgressEvent

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>
#include <QVariantList>

#include <any>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

#include <QMenu>
#include <QToolBar>
class QAction;
class QDialog;

namespace kl {

class TMenuItemExtended;
class TDataSet;
class TdzKLCustomTree;

// ---------------------------------------------------------------- events

// The key the action is about (the handler may change it) and whether the
// tree reads again.
using TKLTreeNotifyEvent = std::function<void(QObject* Sender, QString& guid_nr, bool& reread)>;
using TKLTreeAfterExecuteCommandEvent = std::function<void(QObject* Sender, int command, const QString& guid_nr)>;
using TKLNotifyEvent = std::function<void(QObject* Sender)>;

// The default options: header menu, pop-up menu, context menu, check boxes,
// alternating colours ($210B).
constexpr TdzKLTreeOptions DefaultTreeOptions =
    TreeOptionBit(klopCreateHeaderPopupmenu) | TreeOptionBit(klopCreatePopupmenu)
    | TreeOptionBit(klopUseContextPopupmenu) | TreeOptionBit(klOpCheckboxSupport)
    | TreeOptionBit(klOpAlternatingColors);

// The command number of a menu item or tool button (-1 when it has none).
int TreeTag(const QAction* Item);
void SetTreeTag(QAction* Item, int Tag);

// ---------------------------------------------------------------- model

// One node of a list tree: its record, its check box and its children.
struct TdzKLTreeNodeItem {
    TdzKLTreeNodeItem* Parent = nullptr;
    std::vector<std::unique_ptr<TdzKLTreeNodeItem>> Children;
    std::any Data;
    bool Checkable = false;
    bool Checked = false;
    int Row = 0;                              // its place under Parent, kept by the model
    int Index() const { return Row; }
    // A long list holds them by the hundred thousand: from a pool of their own.
    static void* operator new(std::size_t Size) { return PooledNew<TdzKLTreeNodeItem>(Size); }
    static void operator delete(void* P, std::size_t Size) noexcept { PooledDelete<TdzKLTreeNodeItem>(P, Size); }
};

// The item model of a list tree. Texts, hints, colours and fonts come from
// the tree (its virtual Node… operations); the records live here.
class TdzKLTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TdzKLTreeModel(TdzKLCustomTree* Tree);

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

    TdzKLTreeNodeItem* Item(const QModelIndex& Index) const;
    QModelIndex IndexOf(const TdzKLTreeNodeItem* Item, int Column = 0) const;
    // Appends a node under Parent (the root for an invalid index).
    QModelIndex AddNode(const QModelIndex& Parent, std::any Data, bool Checkable);
    void RemoveNode(const QModelIndex& Index);
    void Clear();
    // A read that builds the whole tree: between BeginBuild and EndBuild
    // nodes are added, cleared and sorted without a signal per row, and
    // EndBuild resets the views once. Indexes taken while building stay
    // usable until EndBuild; persistent ones are dropped by it.
    void BeginBuild();
    void EndBuild();
    bool Building() const { return FBuilding; }
    // Sorts every level with Less (a strict order on two nodes).
    void SortAll(const std::function<bool(const TdzKLTreeNodeItem*, const TdzKLTreeNodeItem*)>& Less);
    // The check state changed without the tree's check handling.
    void SetChecked(const QModelIndex& Index, bool Checked);
    void ColumnsReset() { beginResetModel(); endResetModel(); }
    void NodeChanged(const QModelIndex& Index);

private:
    TdzKLCustomTree* FTree;
    TdzKLTreeNodeItem FRoot;
    bool FBuilding = false;
};

// A column of a list tree, in creation order.
struct TdzKLTreeColumn {
    QString Caption;
    int Width = 100;
    int MinWidth = 0;
    int MaxWidth = 0;          // 0: no limit
    bool Resizable = true;
    bool Draggable = true;
    bool HeaderCheckBox = false;
    Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// The header of a list tree: columns by their index in creation order,
// their widths, visibility and display positions, and the sort column and
// direction (0 ascending, 1 descending). A hidden column keeps its width.
class TdzKLTreeHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TdzKLTreeHeader(QWidget* Parent = nullptr);

    int ColumnCount() const { return count(); }
    int ColumnWidth(int Column) const;
    void SetColumnWidth(int Column, int Width);
    bool ColumnVisible(int Column) const { return !isSectionHidden(Column); }
    void SetColumnVisible(int Column, bool Visible);
    int ColumnPosition(int Column) const { return visualIndex(Column); }
    void SetColumnPosition(int Column, int Position);
    bool ColumnDraggable(int Column) const;
    void SetColumnDraggable(int Column, bool Value);
    // The header lets the user drag columns.
    bool DragColumns() const { return sectionsMovable(); }
    void SetDragColumns(bool Value) { setSectionsMovable(Value); }

    int SortColumn() const { return FSortColumn; }
    void SetSortColumn(int Column);
    int SortDirection() const { return FSortDirection; }
    void SetSortDirection(int Direction);
    // The width Column's caption needs, with room for the sort mark.
    int CaptionWidth(int Column) const { return sectionSizeFromContents(Column).width(); }

private:
    void ShowIndicator();
    std::vector<int> FHiddenWidths;
    std::vector<bool> FFixed;
    int FSortColumn = -1;
    int FSortDirection = 0;
};

// ---------------------------------------------------------------- layout and menu helpers

// Writes (Load: reads and applies) the keys ColWidth<i>, ColVisible<i>,
// ColPos<i> (only for draggable columns of a header that lets columns be
// dragged) and, WithSort, SortColumn and SortDirection in the user's
// section "TreeOptions_" + TreeGUID. Reading takes the current values as
// defaults, so columns without stored keys keep theirs.
void SaveTreeHeaderLayout(const QString& TreeGUID, TdzKLTreeHeader* Header, bool WithSort);
void LoadTreeHeaderLayout(const QString& TreeGUID, TdzKLTreeHeader* Header, bool WithSort);

// Gives a plain tree view (a QTreeWidget with its columns in place) the list
// trees' header: its layout, with the sort column and direction, is read now
// from the keys of TreeGUID and written again whenever the view is hidden
// (its window closes); a right click on the header pops up the columns to
// show and hide (the first one always stays).
TdzKLTreeHeader* KeepTreeHeaderLayout(QTreeView* View, const QString& TreeGUID);

// A new TMenuItemExtended owned by Menu, added to ParentItem's menu or to
// Menu itself; nullptr for no Menu. GroupIndex > 0 makes it a radio item of
// that group. No item is shown as the default item (as on every Windows
// since Vista).
TMenuItemExtended* AddTreeMenuItem(QMenu* Menu, QMenu* ParentItem, const QString& Caption,
                                   const std::function<void(QAction*)>& OnClick, int Tag, int ImageIndex,
                                   bool Enabled, bool Visible, bool Default, int GroupIndex, bool Checked);

void SetTreeColumnVisible(TdzKLTreeHeader* Header, int Column, bool Visible);

// Deletes Node, then the group nodes it leaves empty.
void DeleteNodeAndEmptyParents(TdzKLCustomTree* Tree, const QModelIndex& Node);
// From Node upwards, deletes every node without children; stops at the
// first node with children or at the root.
void DeleteEmptyGroupNodes(TdzKLCustomTree* Tree, const QModelIndex& Node);

// Key-down helper of editable item lists: Enter opens the editor on the
// focused cell; a printable key opens it with that character typed (a blank
// opens it empty). Returns true when the key was used (the caller drops
// it); keys that type nothing, or a tree already editing, are left alone.
bool TreeKeyPressStartEdit(QTreeView* Tree, QKeyEvent* Key);

// Whether a drop at Pos lands on the node Index itself rather than between
// two nodes: inside its row, away from the upper and lower edges.
bool DropsOnNode(const QTreeView* View, const QModelIndex& Index, const QPoint& Pos);

// ---------------------------------------------------------------- the base tree

class TdzKLCustomTree : public QTreeView {
    Q_OBJECT
public:
    explicit TdzKLCustomTree(QWidget* Parent = nullptr);
    ~TdzKLCustomTree() override;

    // ---- properties
    bool DisplayDataWithoutMaster() const { return FDisplayDataWithoutMaster; }
    void SetDisplayDataWithoutMaster(bool Value) { FDisplayDataWithoutMaster = Value; }
    QString TreeGUID() const { return fTreeguid; }
    // " " stores a new GUID.
    void SetTreeGUID(const QString& Value);
    bool RereadOnMasterChanged() const { return FRereadOnMasterChanged; }
    void SetRereadOnMasterChanged(bool Value) { FRereadOnMasterChanged = Value; }
    QToolBar* Toolbar() const { return FToolbar; }
    void SetToolbar(QToolBar* Value) { FToolbar = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    TdzKLTreeOptions Options() const { return fOptions; }
    void SetOptions(TdzKLTreeOptions Value);
    bool HasOption(TdzKLTreeOption Option) const { return (fOptions & TreeOptionBit(Option)) != 0; }
    int SortDirection() const { return Header()->SortDirection(); }
    void SetSortDirection(int Value);
    QMenu* PopupMenu() const { return FPopupMenu; }
    // A menu given by the host; its own aboutToShow handlers stay.
    void SetPopupMenu(QMenu* Menu);
    TdzKLTreeHeader* Header() const { return FHeader; }
    TdzKLTreeModel* Model() const { return FModel; }

    int TotalExpandedCount() const;
    int VisibleColumnsCount() const;
    int VisibleColumnsWidth() const;

    // ---- events
    TKLNotifyEvent OnBeforeRead;
    TKLNotifyEvent OnAfterRead;
    TOnReadProgressEvent OnReadProgress;
    TKLNotifyEvent OnSelectionChanged;
    TKLNotifyEvent OnDisplaystatus;
    TKLTreeNotifyEvent OnActionNewClicked, OnActionEditClicked, OnActionDeleteClicked, OnActionPrintClicked;
    TKLTreeAfterExecuteCommandEvent OnAfterExecuteCommand;

    // ---- state
    QString SQL_data;
    bool PopupMenuCreated = false;
    bool NoEvents = false;
    bool IsInitialized = false;
    bool CreatingHeader = false;
    int PopupmenuColumn = 0;

    // ---- operations
    virtual void ToolbuttonDropdownPopup(QMenu* Sender);
    virtual void PopupmenuPopup();
    virtual void PopupmenuItemClick(QAction* Sender);
    virtual void ToolbuttonClick(QAction* Sender);
    virtual void HeaderPopupColumnChange(int Column, bool Visible);
    // A descendant may withhold a column from the header menu (Cmd = false).
    virtual void HeaderPopupAddItem(int Column, bool& Cmd);
    virtual bool DeleteByNrInDB(const QString& guid_nr) = 0;
    virtual void DisplayStatus();
    virtual void CreatePopupmenu();
    virtual void CreateToolbar();
    virtual void CreateHeader();
    virtual bool ExecuteActionDelete(const QString& guid_nr);
    virtual bool ExecuteActionEdit(const QString& guid_nr);
    virtual bool ExecuteActionNew(QString& guid_nr);
    virtual bool ExecuteActionPrint(const QString& guid_nr);
    virtual bool Print(const QString& guid_nr, bool Preview);
    // Hands Key to Handler when one is set and reads again when it asks for
    // it: the reread flag, or nothing without a handler.
    std::optional<bool> RunActionHandler(const TKLTreeNotifyEvent& Handler, const QString& Key);
    virtual bool Read(const QString& Guid_Nr);
    virtual void Sort();
    virtual bool ReadUserparams(const QString& settingsname);
    virtual bool WriteUserparams(const QString& settingsname);
    virtual void Initialize();

    // ---- node access for descendants and helpers
    // The key of a node (empty for group nodes).
    virtual QString NodeKey(const QModelIndex& Index) const { Q_UNUSED(Index); return {}; }
    virtual QVariant NodeText(const QModelIndex& Index, int Column) const = 0;
    virtual QVariant NodeHint(const QModelIndex& Index, int Column) const { Q_UNUSED(Index); Q_UNUSED(Column); return {}; }
    virtual QVariant NodeForeground(const QModelIndex& Index, int Column) const { Q_UNUSED(Index); Q_UNUSED(Column); return {}; }
    virtual QVariant NodeFont(const QModelIndex& Index, int Column) const { Q_UNUSED(Index); Q_UNUSED(Column); return {}; }
    // The row background: the alternating colour for every other leaf.
    virtual QVariant NodeBackground(const QModelIndex& Index, int Column) const;
    // The user checked or unchecked a node.
    virtual void NodeChecked(const QModelIndex& Index, bool Checked) { Q_UNUSED(Index); Q_UNUSED(Checked); }
    // Strict order of two sibling nodes by the sort column.
    virtual bool NodeLess(const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B, int Column) const
    {
        Q_UNUSED(A); Q_UNUSED(B); Q_UNUSED(Column); return false;
    }
    // Only nodes for which this is true can take the focus.
    virtual bool NodeFocusable(const QModelIndex& Index) const { return Index.isValid(); }
    // A cell the user may edit in place, and the text the editor left.
    virtual bool NodeEditable(const QModelIndex& Index) const { Q_UNUSED(Index); return false; }
    virtual bool NodeSetText(const QModelIndex& Index, const QString& Text) { Q_UNUSED(Index); Q_UNUSED(Text); return false; }

    QModelIndex FocusedNode() const;
    void SetFocusedNode(const QModelIndex& Index);
    // The first node whose key is guid_nr.
    QModelIndex FindNode(const QString& guid_nr) const;
    // Every node in tree order.
    void ForEachNode(const std::function<void(const QModelIndex&)>& F) const;
    void ClearNodes();

    // The columns in creation order.
    const std::vector<TdzKLTreeColumn>& Columns() const { return FColumns; }
    int AddColumn(const TdzKLTreeColumn& Column);
    // The hint of a column's header (empty: its caption).
    QString ColumnHint(int Column) const;
    void SetColumnHint(int Column, const QString& Hint);
    // The header's auto-size column (-1: none).
    int AutoSizeColumn() const { return FAutoSizeColumn; }
    // The column that carries the tree lines and node check boxes.
    int MainColumn() const { return FMainColumn; }

    // Shows Tree, a new tree of this kind, in a modal window; the window
    // and the tree go afterwards.
    void OpenInWindow(QWidget* parentform, const QString& caption, TdzKLCustomTree* tv, const QString& guid_nr,
                      const QString& aTreeGUID, QWidget* PreviewControl = nullptr);

    // The check Escape of the read uses: by default, whether Escape was
    // pressed since the previous check.
    static std::function<bool()>& ReadEscapeCheck();
    static bool EscapePressedSinceLastCheck();

protected:
    // Looked at every 100 rows of a read: true once Escape was pressed after
    // the read began (its look at row 0 only takes the mark). The Escape that
    // closed a dialog, whose closing re-reads the list, must not empty it.
    static bool ReadCancelled(int Row);
    // The read protocol: OnBeforeRead, the master check (HasMaster), the
    // remembered key, the rows of SQL with progress and cancel, AddRow for
    // each row, Finish after the loop, reselection, DisplayStatus and
    // OnAfterRead. False without a master (and without
    // DisplayDataWithoutMaster) or when the rows could not be read.
    struct TReadPlan {
        std::function<bool()> HasMaster;           // empty: the tree has no master keys
        std::function<void()> BeforeSQL;           // after OnBeforeRead: build the SQL here
        QString SQL;
        QVariantList Params;
        std::function<void(TDataSet* Row)> AddRow;
        std::function<void()> Finish;
    };
    bool RunRead(const QString& Guid_Nr, TReadPlan& Plan);
    // Selects guid_nr again after a read (the first node when it is gone and FirstWhenMissing).
    void Reselect(const QString& guid_nr, bool FirstWhenMissing);

    // Adds a pop-up item of this tree (PopupmenuItemClick, CheckEnabled as Enabled).
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    // The focus moved (not while NoEvents).
    virtual void FocusChanged(const QModelIndex& Current) { Q_UNUSED(Current); }

    void HeaderClicked(int Column, Qt::MouseButton Button);
    void RebuildHeaderMenu();

    QString fTreeguid;
    bool FDisplayDataWithoutMaster = false;
    bool FRereadOnMasterChanged = false;
    QPointer<QToolBar> FToolbar;
    bool FReadOnly = false;
    TdzKLTreeOptions fOptions = DefaultTreeOptions;
    QPointer<QMenu> FPopupMenu;
    QMenu* FHeaderMenu = nullptr;
    TdzKLTreeModel* FModel = nullptr;
    TdzKLTreeHeader* FHeader = nullptr;
    std::vector<TdzKLTreeColumn> FColumns;
    std::vector<QString> FColumnHints;
    int FAutoSizeColumn = -1;
    int FMainColumn = 0;
    Qt::MouseButton FLastPressButton = Qt::LeftButton;

    bool eventFilter(QObject* Watched, QEvent* Event) override;

    friend class TdzKLTreeModel;
};

} // namespace kl
