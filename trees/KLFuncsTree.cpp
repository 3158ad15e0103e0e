/*
 * Provides a tree view for database records, built on Qt's model/view classes. The model owns the
 * node hierarchy but asks the tree for texts, colours, fonts and editing, while the tree changes
 * nodes only through the model. Initialize creates the columns, reads the stored layout and then
 * sets up menu and toolbar. RunRead empties the model, fills it from a query through the callbacks
 * of a TReadPlan and puts the focus back on the previous key. IsInitialized and NoEvents keep
 * setup and filling from being taken for user actions. Free helpers store header layouts by tree
 * GUID, also for plain QTreeViews, and build menu items.
 */
#include "trees/KLFuncsTree.h"
#include "controls/KLFuncsWindows.h"

#include "base/KLMenuItemExtended.h"
#include "base/dzDialogHook.h"  // ShowModalForm
#include "base/dzNumbers.h"     // NewGUIDString, IsGUID
#include "base/dzWindowFuncs.h" // BeginWait, EndWait
#include "controls/FormKLIcons.h"
#include "core/KLDataset.h"
#include "core/KLFuncsSession.h"

#include "ado/DB.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>

namespace kl {

namespace {

// Names the user parameter section that holds one tree's layout. Trees with the same GUID
// therefore share widths, positions and sort order.
QString LayoutSection(const QString& TreeGUID)
{
    return QStringLiteral("TreeOptions_") + TreeGUID;
}

// A colour given in the Windows byte order (blue, green, red).
QColor BGR(quint32 V)
{
    // The lowest byte is red: 0xFFF7F7 gives red 0xF7, green 0xF7 and blue 0xFF, a very pale blue.
    return QColor(int(V & 0xFF), int((V >> 8) & 0xFF), int((V >> 16) & 0xFF));
}

} // namespace

// Returns -1 both for a null action and for one whose data is not a number, so tags of 0 and above
// mark the actions that were tagged by SetTreeTag. CreateToolbar relies on this to tell the tree's
// buttons from others.
int TreeTag(const QAction* Item)
{
    if (!Item)
        return -1;
    bool Ok = false;
    const int T = Item->data().toInt(&Ok);
    return Ok ? T : -1;
}

void SetTreeTag(QAction* Item, int Tag)
{
    if (Item)
        Item->setData(Tag);
}

// ============================================================ model

namespace {

// The rows of P's children from From on, after an insertion, removal or sort.
void Renumber(TdzKLTreeNodeItem* P, size_t From = 0)
{
    for (size_t i = From; i < P->Children.size(); ++i)
        P->Children[i]->Row = int(i);
}

} // namespace

TdzKLTreeModel::TdzKLTreeModel(TdzKLCustomTree* Tree)
    : QAbstractItemModel(Tree)
    , FTree(Tree)
{
}

TdzKLTreeNodeItem* TdzKLTreeModel::Item(const QModelIndex& Index) const
{
    // The internal pointer is a node only in indexes made by this model, so an index of another
    // model must be turned away before the cast.
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    return static_cast<TdzKLTreeNodeItem*>(Index.internalPointer());
}

QModelIndex TdzKLTreeModel::IndexOf(const TdzKLTreeNodeItem* Node, int Column) const
{
    // The root is never shown as an index. Qt expects an invalid index in its place, which is also
    // what the parent of a top-level node looks like.
    if (!Node || Node == &FRoot)
        return {};
    return createIndex(Node->Index(), Column, const_cast<TdzKLTreeNodeItem*>(Node));
}

QModelIndex TdzKLTreeModel::index(int Row, int Column, const QModelIndex& Parent) const
{
    const TdzKLTreeNodeItem* P = Parent.isValid() ? Item(Parent) : &FRoot;
    if (!P || Row < 0 || Row >= int(P->Children.size()) || Column < 0 || Column >= columnCount())
        return {};
    return createIndex(Row, Column, P->Children[size_t(Row)].get());
}

QModelIndex TdzKLTreeModel::parent(const QModelIndex& Child) const
{
    const TdzKLTreeNodeItem* I = Item(Child);
    if (!I || !I->Parent || I->Parent == &FRoot)
        return {};
    return IndexOf(I->Parent);
}

int TdzKLTreeModel::rowCount(const QModelIndex& Parent) const
{
    // By Qt's convention children hang on column 0 alone. Callers that hold a cell of another
    // column have to go to siblingAtColumn(0) before asking for children.
    if (Parent.isValid() && Parent.column() != 0)
        return 0;
    const TdzKLTreeNodeItem* P = Parent.isValid() ? Item(Parent) : &FRoot;
    return P ? int(P->Children.size()) : 0;
}

int TdzKLTreeModel::columnCount(const QModelIndex&) const
{
    // Reports at least one column even while FColumns is empty, because index() refuses columns at
    // or beyond this count and nodes could not be reached otherwise.
    return qMax(1, int(FTree->FColumns.size()));
}

// Nodes carry no text themselves. Each supported role except the check state is passed on to a
// hook of the tree, so a changed record needs NodeChanged to make the view ask again.
QVariant TdzKLTreeModel::data(const QModelIndex& Index, int Role) const
{
    const TdzKLTreeNodeItem* I = Item(Index);
    if (!I)
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FTree->NodeText(Index, Index.column());
    case Qt::ToolTipRole:
        return FTree->NodeHint(Index, Index.column());
    case Qt::ForegroundRole:
        return FTree->NodeForeground(Index, Index.column());
    case Qt::FontRole:
        return FTree->NodeFont(Index, Index.column());
    case Qt::BackgroundRole:
        return FTree->NodeBackground(Index, Index.column());
    case Qt::CheckStateRole:
        // The check box appears in the main column, which DisplayStatus moves along when columns
        // are hidden or dragged.
        if (I->Checkable && Index.column() == FTree->MainColumn())
            return I->Checked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

// Handles two kinds of edit: text goes to the tree's NodeSetText, whose result decides whether the
// edit was accepted, and a check state is kept in the node itself.
bool TdzKLTreeModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    TdzKLTreeNodeItem* I = Item(Index);
    if (I && Role == Qt::EditRole)
        return FTree->NodeSetText(Index, Value.toString());
    if (!I || Role != Qt::CheckStateRole || !I->Checkable)
        return false;
    const bool Checked = Value.toInt() == Qt::Checked;
    // Setting the state a node already has counts as success but does not call NodeChecked, so the
    // hook hears of real changes only.
    if (Checked == I->Checked)
        return true;
    I->Checked = Checked;
    // The node is updated and announced first, so NodeChecked already finds the new state in the
    // model.
    NodeChanged(Index);
    FTree->NodeChecked(IndexOf(I), Checked);
    return true;
}

QVariant TdzKLTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Section < 0 || Section >= int(FTree->FColumns.size()))
        return {};
    const TdzKLTreeColumn& C = FTree->FColumns[size_t(Section)];
    if (Role == Qt::DisplayRole)
        return C.Caption;
    if (Role == Qt::ToolTipRole) {
        const QString Hint = FTree->ColumnHint(Section);
        // Falls back to the caption, which still helps when the column is too narrow to show it.
        return Hint.isEmpty() ? C.Caption : Hint;
    }
    if (Role == Qt::TextAlignmentRole)
        return int(C.Alignment);
    return {};
}

Qt::ItemFlags TdzKLTreeModel::flags(const QModelIndex& Index) const
{
    const TdzKLTreeNodeItem* I = Item(Index);
    if (!I)
        return Qt::NoItemFlags;
    Qt::ItemFlags F = Qt::ItemIsEnabled;
    // Nodes that the tree declares not focusable stay enabled, so they can still be expanded, but
    // cannot be selected.
    if (FTree->NodeFocusable(IndexOf(I)))
        F |= Qt::ItemIsSelectable;
    if (I->Checkable)
        F |= Qt::ItemIsUserCheckable;
    if (FTree->NodeEditable(Index))
        F |= Qt::ItemIsEditable;
    // Without the flag the view never starts a drag with the mouse (the
    // trees' own startDrag decides what is dragged).
    if (FTree->dragEnabled())
        F |= Qt::ItemIsDragEnabled;
    return F;
}

// Appends a node as the last child of Parent, or at the top level when Parent is invalid. The
// model owns the node; the index returned is for column 0 and holds a plain pointer to it, so it
// must not be kept across removals or sorting.
QModelIndex TdzKLTreeModel::AddNode(const QModelIndex& Parent, std::any Data, bool Checkable)
{
    TdzKLTreeNodeItem* P = Parent.isValid() ? Item(Parent) : &FRoot;
    const int Row = int(P->Children.size());
    // Between BeginBuild and EndBuild a model reset is already in progress and covers every
    // insertion. Announcing single rows inside it would break Qt's protocol.
    if (!FBuilding)
        beginInsertRows(Parent.isValid() ? IndexOf(P) : QModelIndex(), Row, Row);
    auto N = std::make_unique<TdzKLTreeNodeItem>();
    N->Parent = P;
    N->Data = std::move(Data);
    N->Checkable = Checkable;
    N->Row = Row;
    TdzKLTreeNodeItem* Raw = N.get();
    P->Children.push_back(std::move(N));
    if (!FBuilding)
        endInsertRows();
    return createIndex(Row, 0, Raw);
}

// Removes the node together with its whole subtree, since the parent's vector holds the owning
// pointers. Plain indexes into that subtree are dangling afterwards.
void TdzKLTreeModel::RemoveNode(const QModelIndex& Index)
{
    TdzKLTreeNodeItem* I = Item(Index);
    if (!I)
        return;
    TdzKLTreeNodeItem* P = I->Parent;
    const int Row = I->Index();
    if (!FBuilding)
        beginRemoveRows(P == &FRoot ? QModelIndex() : IndexOf(P), Row, Row);
    P->Children.erase(P->Children.begin() + Row);
    // Later siblings move up by one: with row 1 of four removed, the former rows 2 and 3 become 1
    // and 2. This must happen before endRemoveRows, when views start asking for indexes again.
    Renumber(P, size_t(Row));
    if (!FBuilding)
        endRemoveRows();
}

void TdzKLTreeModel::Clear()
{
    // During a build the reset is already open, so the nodes are dropped without starting a second
    // one.
    if (FBuilding) {
        FRoot.Children.clear();
        return;
    }
    beginResetModel();
    FRoot.Children.clear();
    endResetModel();
}

// Opens one reset around many insertions, so that views refresh once instead of per row. Calls do
// not nest: a second BeginBuild does nothing, and the first EndBuild closes the build.
void TdzKLTreeModel::BeginBuild()
{
    if (FBuilding)
        return;
    beginResetModel();
    FBuilding = true;
}

void TdzKLTreeModel::EndBuild()
{
    if (!FBuilding)
        return;
    // The flag is cleared first, so that whatever views trigger in response to the reset is
    // announced normally again.
    FBuilding = false;
    endResetModel();
}

// Sorts the children of every node separately; no node changes its parent. Less has to be a strict
// ordering, false for equal nodes. Equal nodes keep their previous order because the sort is
// stable.
void TdzKLTreeModel::SortAll(const std::function<bool(const TdzKLTreeNodeItem*, const TdzKLTreeNodeItem*)>& Less)
{
    // A level already in order (a read sorted by its SQL) is only checked.
    std::function<void(TdzKLTreeNodeItem*)> SortLevel = [&](TdzKLTreeNodeItem* P) {
        const auto ByLess = [&](const auto& A, const auto& B) { return Less(A.get(), B.get()); };
        if (!std::is_sorted(P->Children.begin(), P->Children.end(), ByLess)) {
            std::stable_sort(P->Children.begin(), P->Children.end(), ByLess);
            Renumber(P);
        }
        for (auto& C : P->Children)
            SortLevel(C.get());
    };
    if (FBuilding) {
        SortLevel(&FRoot);
        return;
    }
    emit layoutAboutToBeChanged();
    // Selection, focus and expanded state hang on persistent indexes, which store row numbers. The
    // nodes behind them are noted before sorting, because the old rows point to other nodes
    // afterwards, and are then turned back into indexes with the new rows. Old and New must match
    // entry by entry.
    const QModelIndexList Old = persistentIndexList();
    std::vector<std::pair<TdzKLTreeNodeItem*, int>> Items;
    Items.reserve(size_t(Old.size()));
    for (const QModelIndex& I : Old)
        Items.push_back({Item(I), I.column()});
    SortLevel(&FRoot);
    QModelIndexList New;
    New.reserve(Old.size());
    for (const auto& [I, Column] : Items)
        New << IndexOf(I, Column);
    changePersistentIndexList(Old, New);
    emit layoutChanged();
}

// Sets the state from code. Unlike setData it does not call NodeChecked, so a handler can tick
// other nodes without being called again for them.
void TdzKLTreeModel::SetChecked(const QModelIndex& Index, bool Checked)
{
    if (TdzKLTreeNodeItem* I = Item(Index)) {
        I->Checked = Checked;
        NodeChanged(Index);
    }
}

void TdzKLTreeModel::NodeChanged(const QModelIndex& Index)
{
    // Announces the whole row, because a change in one record may affect the text or colour of
    // several columns.
    if (const TdzKLTreeNodeItem* I = Item(Index))
        emit dataChanged(IndexOf(I, 0), IndexOf(I, columnCount() - 1));
}

// ============================================================ header

TdzKLTreeHeader::TdzKLTreeHeader(QWidget* Parent)
    : QHeaderView(Qt::Horizontal, Parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setSortIndicatorShown(true);
    setHighlightSections(true);
    setStretchLastSection(false);
    setMinimumHeight(21);
}

// Qt reports a size of 0 for a hidden section. The remembered width is returned instead, so that
// saving the layout does not lose the width of a hidden column.
int TdzKLTreeHeader::ColumnWidth(int Column) const
{
    if (isSectionHidden(Column) && Column < int(FHiddenWidths.size()) && FHiddenWidths[size_t(Column)] > 0)
        return FHiddenWidths[size_t(Column)];
    return sectionSize(Column);
}

void TdzKLTreeHeader::SetColumnWidth(int Column, int Width)
{
    if (Column < 0 || Column >= count())
        return;
    // A hidden column just gets its width noted; SetColumnVisible applies it when the column is
    // shown again.
    if (isSectionHidden(Column)) {
        if (int(FHiddenWidths.size()) <= Column)
            FHiddenWidths.resize(size_t(Column) + 1, 0);
        FHiddenWidths[size_t(Column)] = Width;
    } else {
        resizeSection(Column, Width);
    }
}

void TdzKLTreeHeader::SetColumnVisible(int Column, bool Visible)
{
    if (Column < 0 || Column >= count() || Visible == !isSectionHidden(Column))
        return;
    if (int(FHiddenWidths.size()) <= Column)
        FHiddenWidths.resize(size_t(Column) + 1, 0);
    if (!Visible) {
        // The width has to be read before hiding, since sectionSize returns 0 afterwards.
        FHiddenWidths[size_t(Column)] = sectionSize(Column);
        setSectionHidden(Column, true);
    } else {
        setSectionHidden(Column, false);
        if (FHiddenWidths[size_t(Column)] > 0)
            resizeSection(Column, FHiddenWidths[size_t(Column)]);
    }
}

// Position is the place on screen, Column the fixed logical number. Moving one column shifts those
// in between, so the order of several calls matters.
void TdzKLTreeHeader::SetColumnPosition(int Column, int Position)
{
    if (Column < 0 || Column >= count() || Position < 0 || Position >= count())
        return;
    const int From = visualIndex(Column);
    if (From != Position)
        moveSection(From, Position);
}

bool TdzKLTreeHeader::ColumnDraggable(int Column) const
{
    // FFixed holds the opposite of draggable, so columns it has no entry for, and entries added by
    // a resize, count as draggable.
    return !(Column < int(FFixed.size()) && FFixed[size_t(Column)]);
}

void TdzKLTreeHeader::SetColumnDraggable(int Column, bool Value)
{
    if (Column < 0)
        return;
    if (int(FFixed.size()) <= Column)
        FFixed.resize(size_t(Column) + 1, false);
    FFixed[size_t(Column)] = !Value;
}

void TdzKLTreeHeader::SetSortColumn(int Column)
{
    FSortColumn = Column;
    ShowIndicator();
}

void TdzKLTreeHeader::SetSortDirection(int Direction)
{
    // Any value other than 0 becomes 1, which stands for descending order, as used in Sort.
    FSortDirection = Direction ? 1 : 0;
    ShowIndicator();
}

void TdzKLTreeHeader::ShowIndicator()
{
    // Qt draws the mark of its ascending order pointing down; the lists show
    // the desktop's convention instead: pointing up for ascending, down for
    // descending. Nothing here sorts by Qt's order.
    setSortIndicator(FSortColumn, FSortDirection ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ============================================================ layout and menu helpers

void SaveTreeHeaderLayout(const QString& TreeGUID, TdzKLTreeHeader* Header, bool WithSort)
{
    if (!Header)
        return;
    const QString S = LayoutSection(TreeGUID);
    for (int i = 0; i < Header->ColumnCount(); ++i) {
        const QString N = QString::number(i);
        WriteUserParam(S, QStringLiteral("ColWidth") + N, Header->ColumnWidth(i));
        WriteUserParam(S, QStringLiteral("ColVisible") + N, Header->ColumnVisible(i));
        // Positions are stored just for columns the user can drag. A fixed column keeps the place
        // its tree gives it, even if an older stored value exists.
        if (Header->DragColumns() && Header->ColumnDraggable(i))
            WriteUserParam(S, QStringLiteral("ColPos") + N, Header->ColumnPosition(i));
    }
    if (WithSort) {
        WriteUserParam(S, QStringLiteral("SortColumn"), Header->SortColumn());
        WriteUserParam(S, QStringLiteral("SortDirection"), Header->SortDirection());
    }
}

// Reads back what SaveTreeHeaderLayout wrote. Each value defaults to the header's present state,
// so a missing entry changes nothing. The columns have to exist already, as the loop runs over the
// header's count.
void LoadTreeHeaderLayout(const QString& TreeGUID, TdzKLTreeHeader* Header, bool WithSort)
{
    if (!Header)
        return;
    const QString S = LayoutSection(TreeGUID);
    const int Count = Header->ColumnCount();
    std::vector<std::pair<int, int>> Positions;
    for (int i = 0; i < Count; ++i) {
        const QString N = QString::number(i);
        const int W = ReadUserParam(S, QStringLiteral("ColWidth") + N, Header->ColumnWidth(i)).toInt();
        // The width is set before the visibility. A column about to be hidden then remembers the
        // stored width, and one about to be shown takes it from the remembered widths. Zero or
        // negative values are ignored so that no column vanishes.
        if (W > 0)
            Header->SetColumnWidth(i, W);
        Header->SetColumnVisible(i, ReadUserParam(S, QStringLiteral("ColVisible") + N, Header->ColumnVisible(i)).toBool());
        if (Header->DragColumns() && Header->ColumnDraggable(i))
            Positions.push_back({ReadUserParam(S, QStringLiteral("ColPos") + N, Header->ColumnPosition(i)).toInt(), i});
    }
    // Placed from the lowest stored position up, so later moves do not undo earlier ones.
    std::sort(Positions.begin(), Positions.end());
    // With columns 0, 1, 2 stored at positions 2, 0, 1, column 1 is moved to 0 first, then column
    // 2 to 1, and column 0 already stands at 2. The bounds catch positions stored when the tree
    // had more columns.
    for (const auto& [Pos, Column] : Positions)
        Header->SetColumnPosition(Column, qBound(0, Pos, Count - 1));
    if (WithSort) {
        Header->SetSortColumn(ReadUserParam(S, QStringLiteral("SortColumn"), Header->SortColumn()).toInt());
        Header->SetSortDirection(ReadUserParam(S, QStringLiteral("SortDirection"), Header->SortDirection()).toInt());
    }
}

namespace {

// Writes the header's layout and the view's sort order when the view hides.
class TTreeHeaderLayoutKeeper : public QObject {
public:
    TTreeHeaderLayoutKeeper(QTreeView* View, TdzKLTreeHeader* Header, const QString& TreeGUID)
        : QObject(View), FView(View), FHeader(Header), FTreeGUID(TreeGUID)
    {
        View->installEventFilter(this);
    }
    void Load()
    {
        // The sort values are left out here because they have to come from Qt's indicator, not
        // from the header's SortColumn and SortDirection. The keys are the same, and 1 means
        // descending in both cases.
        LoadTreeHeaderLayout(FTreeGUID, FHeader, false);
        const QString S = LayoutSection(FTreeGUID);
        const int Column = ReadUserParam(S, QStringLiteral("SortColumn"), FHeader->sortIndicatorSection()).toInt();
        const int Direction = ReadUserParam(S, QStringLiteral("SortDirection"),
                                            FHeader->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0).toInt();
        // A stored column that no longer exists is skipped and the view keeps its present order.
        if (Column >= 0 && Column < FHeader->count())
            FView->sortByColumn(Column, Direction ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    void Save()
    {
        SaveTreeHeaderLayout(FTreeGUID, FHeader, false);
        const QString S = LayoutSection(FTreeGUID);
        WriteUserParam(S, QStringLiteral("SortColumn"), FHeader->sortIndicatorSection());
        WriteUserParam(S, QStringLiteral("SortDirection"), FHeader->sortIndicatorOrder() == Qt::DescendingOrder ? 1 : 0);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Hide also arrives when the surrounding window closes, at a time when view and header are
        // still complete. Returning false lets the view handle the event as usual.
        if (Watched == FView && Event->type() == QEvent::Hide)
            Save();
        return false;
    }

private:
    QTreeView* FView;
    TdzKLTreeHeader* FHeader;
    QString FTreeGUID;
};

} // namespace

// Replaces the view's header by one that can keep its layout, restores the stored state and adds a
// column menu. Model and columns should be set before the call, because widths and stored values
// are applied to the sections present now.
TdzKLTreeHeader* KeepTreeHeaderLayout(QTreeView* View, const QString& TreeGUID)
{
    if (!View)
        return nullptr;
    // Everything needed from the old header is copied first, since setHeader deletes it and Old
    // must not be used after that.
    const QHeaderView* Old = View->header();
    std::vector<int> Widths;
    for (int i = 0; i < Old->count(); ++i)
        Widths.push_back(Old->sectionSize(i));
    const int SortColumn = Old->sortIndicatorSection();
    const Qt::SortOrder SortOrder = Old->sortIndicatorOrder();
    const bool Stretch = Old->stretchLastSection();
    auto* H = new TdzKLTreeHeader(View);
    View->setHeader(H);
    H->setStretchLastSection(Stretch);
    for (int i = 0; i < int(Widths.size()) && i < H->count(); ++i)
        H->resizeSection(i, Widths[size_t(i)]);
    H->setSortIndicator(SortColumn, SortOrder);
    // Looks like a no-op, but setSortingEnabled connects the view's sorting to the current header
    // and sorts by its indicator. It therefore comes after setSortIndicator.
    View->setSortingEnabled(View->isSortingEnabled());
    auto* Keeper = new TTreeHeaderLayoutKeeper(View, H, TreeGUID);
    Keeper->Load();
    H->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(H, &QWidget::customContextMenuRequested, H, [View, H](const QPoint& P) {
        // popup returns at once, so the menu must outlive this handler. It is built anew for each
        // request and deletes itself on closing.
        auto* Menu = new QMenu(H);
        Menu->setObjectName(QStringLiteral("HeaderPopupMenu"));
        Menu->setAttribute(Qt::WA_DeleteOnClose);
        // Column 0 is not offered, so the user cannot hide the column that carries the tree
        // structure.
        for (int i = 1; i < H->count(); ++i) {
            QAction* A = Menu->addAction(View->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
            A->setCheckable(true);
            A->setChecked(H->ColumnVisible(i));
            SetTreeTag(A, i);
            QObject::connect(A, &QAction::toggled, H, [H, i](bool Visible) { H->SetColumnVisible(i, Visible); });
        }
        Menu->popup(H->mapToGlobal(P));
    });
    return H;
}

// Creates an item owned by Menu and shows it in ParentItem if one is given, otherwise in Menu
// itself. OnClick receives the item, so one handler can serve many items and tell them apart by
// Tag.
TMenuItemExtended* AddTreeMenuItem(QMenu* Menu, QMenu* ParentItem, const QString& Caption,
                                   const std::function<void(QAction*)>& OnClick, int Tag, int ImageIndex,
                                   bool Enabled, bool Visible, bool /*Default*/, int GroupIndex, bool Checked)
{
    if (!Menu)
        return nullptr;
    auto* Item = new TMenuItemExtended(Caption, Menu);
    if (GroupIndex > 0) {
        // One exclusive group per group index and menu.
        const QString Name = QStringLiteral("klGroup%1").arg(GroupIndex);
        // Searching direct children only keeps a submenu's group with the same number separate.
        // Items with GroupIndex 2 in one menu exclude each other, but not those in another menu.
        auto* Group = Menu->findChild<QActionGroup*>(Name, Qt::FindDirectChildrenOnly);
        if (!Group) {
            Group = new QActionGroup(Menu);
            Group->setObjectName(Name);
        }
        Item->setCheckable(true);
        Group->addAction(Item);
        Item->setProperty("GroupIndex", GroupIndex);
    }
    SetTreeTag(Item, Tag);
    // Bound to triggered, not toggled, so ticking the item from code below does not run OnClick.
    if (OnClick)
        QObject::connect(Item, &QAction::triggered, Item, [Item, OnClick] { OnClick(Item); });
    Item->setEnabled(Enabled);
    if (ImageIndex >= 0 && frmKLIcons && frmKLIcons->ilButtons)
        Item->setIcon(frmKLIcons->ilButtons->Icon(ImageIndex));
    Item->setVisible(Visible);
    // Done after the item has joined its group, so that the group unticks the previously checked
    // item.
    if (Checked) {
        Item->setCheckable(true);
        Item->setChecked(true);
    }
    (ParentItem ? ParentItem : Menu)->addAction(Item);
    return Item;
}

void SetTreeColumnVisible(TdzKLTreeHeader* Header, int Column, bool Visible)
{
    if (Header)
        Header->SetColumnVisible(Column, Visible);
}

void DeleteNodeAndEmptyParents(TdzKLCustomTree* Tree, const QModelIndex& Node)
{
    if (!Tree || !Node.isValid())
        return;
    // A persistent index, because the parent is needed after the removal has changed the model.
    const QPersistentModelIndex Parent = Node.parent();
    Tree->Model()->RemoveNode(Node.siblingAtColumn(0));
    DeleteEmptyGroupNodes(Tree, Parent);
}

// Climbs from Node towards the root and removes nodes as long as they have no children. If group A
// holds group B and a leaf, and B has become empty, B goes and A stays. Node itself is removed too
// when it has no children, so a record without children must not be passed in unless it should go.
void DeleteEmptyGroupNodes(TdzKLCustomTree* Tree, const QModelIndex& Node)
{
    if (!Tree)
        return;
    QPersistentModelIndex N = Node.siblingAtColumn(0);
    while (N.isValid() && Tree->Model()->rowCount(N) == 0) {
        const QPersistentModelIndex Parent = N.parent();
        Tree->Model()->RemoveNode(N);
        N = Parent;
    }
}

// Tells a drop onto a node from a drop between two nodes by leaving a margin at the top and bottom
// edge.
bool DropsOnNode(const QTreeView* View, const QModelIndex& Index, const QPoint& Pos)
{
    if (!Index.isValid())
        return false;
    const QRect R = View->visualRect(Index);
    // The margin is about 18 percent of the row height, kept between 2 and 12 pixels. A row of 22
    // pixels gets 4, so offsets 4 to 17 count as on the node; a row of 100 would give 18 and is
    // cut to 12.
    const int Margin = qBound(2, qRound(qreal(R.height()) / 5.5), 12);
    return Pos.y() - R.top() >= Margin && R.bottom() - Pos.y() >= Margin;
}

// Starts editing the current cell with Enter or by typing. True means the key has been used up and
// the caller should not pass it on; false leaves it to the view or to the editor already open.
bool TreeKeyPressStartEdit(QTreeView* Tree, QKeyEvent* Key)
{
    if (!Tree || !Key)
        return false;
    // An open editor has the focus inside the view.
    const auto Editor = [Tree]() -> QWidget* {
        QWidget* F = QApplication::focusWidget();
        return (F && F != Tree && Tree->viewport()->isAncestorOf(F)) ? F : nullptr;
    };
    if (Editor())
        return false;
    const QModelIndex Cell = Tree->currentIndex();
    if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
        if (Cell.isValid())
            Tree->edit(Cell);
        return true;
    }
    const QString Text = Key->text();
    // Keys without text, such as arrows, and control characters such as Tab and Escape keep their
    // normal function.
    if (Text.isEmpty() || Text.at(0).unicode() < 32)
        return false;
    if (Cell.isValid()) {
        Tree->edit(Cell);
        // The typed key becomes the editor's text.
        if (QWidget* E = Editor(); E && Text != QLatin1String(" ")) {
            if (auto* Line = qobject_cast<QLineEdit*>(E))
                Line->setText(Text);
            else
                QApplication::sendEvent(E, Key);
        }
    }
    return true;
}

// ============================================================ the base tree

std::function<bool()>& TdzKLCustomTree::ReadEscapeCheck()
{
    static std::function<bool()> Check = &TdzKLCustomTree::EscapePressedSinceLastCheck;
    return Check;
}

// Compares the press counter with its value at the previous call and stores the new one. Each call
// uses up the presses so far, and the stored value is shared by all trees.
bool TdzKLCustomTree::EscapePressedSinceLastCheck()
{
    static int Last = 0;
    const int Now = EscapePressCount();
    const bool Pressed = Now != Last;
    Last = Now;
    return Pressed;
}

bool TdzKLCustomTree::ReadCancelled(int Row)
{
    // Asks once per hundred rows to keep the cost low. The call for row 0 is made for its side
    // effect: it uses up presses from before the read, which must not cancel it. The first row at
    // which Escape can take effect is therefore 100.
    if (Row % 100 != 0)
        return false;
    const bool Pressed = ReadEscapeCheck()();
    return Row > 0 && Pressed;
}

TdzKLCustomTree::TdzKLCustomTree(QWidget* Parent)
    : QTreeView(Parent)
{
    FModel = new TdzKLTreeModel(this);
    FHeader = new TdzKLTreeHeader(this);
    setHeader(FHeader);
    setModel(FModel);
    FHeader->setContextMenuPolicy(Qt::CustomContextMenu);
    // sectionClicked does not say which mouse button was used. The event filter below notes it at
    // the press, which comes before this signal.
    connect(FHeader, &QHeaderView::sectionClicked, this,
            [this](int Column) { HeaderClicked(Column, FLastPressButton); });
    connect(FHeader, &QHeaderView::sectionMoved, this, [this] {
        // Columns placed while the tree sets itself up are no user's move.
        if (!IsInitialized || CreatingHeader)
            return;
        DisplayStatus();
        WriteUserparams(QString());
    });
    connect(FHeader, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        if (FHeaderMenu) {
            // Rebuilt before each display, so that captions and ticks match the present columns.
            // Without the option for a header menu FHeaderMenu stays null and nothing opens.
            RebuildHeaderMenu();
            FHeaderMenu->popup(FHeader->mapToGlobal(P));
        }
    });
    FHeader->viewport()->installEventFilter(this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setMouseTracking(false);
}

TdzKLCustomTree::~TdzKLCustomTree()
{
    // Descendants write their parameters in their own destructor, while
    // their part of the object still exists.
}

void TdzKLCustomTree::SetTreeGUID(const QString& Value)
{
    // A single blank requests a new GUID; any other value, even an empty one, is taken as it is.
    fTreeguid = Value == QLatin1String(" ") ? NewGUIDString() : Value;
}

void TdzKLCustomTree::SetOptions(TdzKLTreeOptions Value)
{
    fOptions = Value;
    DisplayStatus();
}

void TdzKLCustomTree::SetSortDirection(int Value)
{
    if (Value != FHeader->SortDirection())
        FHeader->SetSortDirection(Value);
}

void TdzKLCustomTree::SetPopupMenu(QMenu* Menu)
{
    FPopupMenu = Menu;
}

// Counts the top-level nodes and the direct children of those that are expanded. Three top nodes,
// one of them open with four children, give 7; deeper levels are not counted.
int TdzKLCustomTree::TotalExpandedCount() const
{
    int N = 0;
    for (int i = 0; i < FModel->rowCount(); ++i) {
        ++N;
        const QModelIndex I = FModel->index(i, 0);
        if (isExpanded(I))
            N += FModel->rowCount(I);
    }
    return N;
}

int TdzKLCustomTree::VisibleColumnsCount() const
{
    int N = 0;
    for (int i = 0; i < int(FColumns.size()); ++i)
        N += FHeader->ColumnVisible(i) ? 1 : 0;
    return N;
}

int TdzKLCustomTree::VisibleColumnsWidth() const
{
    int W = 0;
    for (int i = 0; i < int(FColumns.size()); ++i)
        if (FHeader->ColumnVisible(i))
            W += FHeader->ColumnWidth(i);
    return W;
}

// Appends a column and returns its logical number. Must follow CreateHeader, which empties the
// list.
int TdzKLCustomTree::AddColumn(const TdzKLTreeColumn& Column)
{
    FColumns.push_back(Column);
    // The header has to learn of the new section before it can be resized or given a resize mode.
    FModel->ColumnsReset();
    const int I = int(FColumns.size()) - 1;
    FHeader->SetColumnDraggable(I, Column.Draggable);
    // However narrow the column is meant to be, its caption shows whole.
    FHeader->resizeSection(I, std::max(Column.Width, FHeader->CaptionWidth(I)));
    FHeader->setSectionResizeMode(I, Column.Resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    return I;
}

QModelIndex TdzKLCustomTree::FocusedNode() const
{
    const QModelIndex C = currentIndex();
    // Always column 0, whichever cell is current, so the result can be used to look up children
    // and compared with other node indexes.
    return C.isValid() ? C.siblingAtColumn(0) : QModelIndex();
}

void TdzKLCustomTree::SetFocusedNode(const QModelIndex& Index)
{
    if (!Index.isValid()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    selectionModel()->setCurrentIndex(Index.siblingAtColumn(0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Finds the first node with this key in display order, ignoring case. An empty key finds nothing,
// as nodes without a key would otherwise match.
QModelIndex TdzKLCustomTree::FindNode(const QString& guid_nr) const
{
    QModelIndex Found;
    if (guid_nr.isEmpty())
        return Found;
    ForEachNode([&](const QModelIndex& I) {
        // ForEachNode cannot be stopped early, so the check on Found keeps a later duplicate from
        // replacing the first match.
        if (!Found.isValid() && NodeKey(I).compare(guid_nr, Qt::CaseInsensitive) == 0)
            Found = I;
    });
    return Found;
}

// Visits a node before its children, collapsed ones included. F must not add or remove nodes,
// because the walk goes on with the index it has just passed.
void TdzKLCustomTree::ForEachNode(const std::function<void(const QModelIndex&)>& F) const
{
    std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& P) {
        for (int i = 0; i < FModel->rowCount(P); ++i) {
            const QModelIndex I = FModel->index(i, 0, P);
            F(I);
            Walk(I);
        }
    };
    Walk(QModelIndex());
}

void TdzKLCustomTree::ClearNodes()
{
    FModel->Clear();
}

QVariant TdzKLCustomTree::NodeBackground(const QModelIndex& Index, int) const
{
    if (HasOption(klOpAlternatingColors) && FModel->rowCount(Index) == 0 && Index.row() % 2 == 0)
        return BGR(0xFFF7F7);
    return {};
}

// ------------------------------------------------------------ virtual operations

void TdzKLCustomTree::ToolbuttonDropdownPopup(QMenu* Sender)
{
    if (!Sender)
        return;
    // actions() returns a copy of the list, so items can be deleted while looping. The items made
    // by AddTreeMenuItem are TMenuItemExtended and are dropped; plain actions of the host stay.
    for (QAction* A : Sender->actions())
        if (qobject_cast<TMenuItemExtended*>(A)) {
            Sender->removeAction(A);
            delete A;
        }
}

// Runs each time the menu is about to open and clears the tree's own items, so that they can be
// built to suit the node that has the focus now.
void TdzKLCustomTree::PopupmenuPopup()
{
    if (!FPopupMenu)
        return;
    for (QAction* A : FPopupMenu->actions())
        if (qobject_cast<TMenuItemExtended*>(A)) {
            FPopupMenu->removeAction(A);
            delete A;
        }
    if (!FPopupMenu->actions().isEmpty()) {
        // Between the form's own items and the tree's.
        AddTreeMenuSeparator(FPopupMenu, nullptr);
    }
}

void TdzKLCustomTree::PopupmenuItemClick(QAction*)
{
}

void TdzKLCustomTree::ToolbuttonClick(QAction*)
{
}

void TdzKLCustomTree::HeaderPopupColumnChange(int, bool)
{
    WriteUserparams(QString());
    DisplayStatus();
    viewport()->update();
}

void TdzKLCustomTree::HeaderPopupAddItem(int, bool&)
{
}

// Brings everything that depends on column order and visibility up to date: the main column,
// resize modes, stretching and alignment. To be called after any such change; with no columns yet
// the loops simply do nothing.
void TdzKLCustomTree::DisplayStatus()
{
    const int Count = int(FColumns.size());
    if (HasOption(klOpCheckboxSupport) && Count > 0) {
        // Finds the leftmost visible column. If column 1 stands at position 0 but is hidden and
        // column 2 at position 1 is visible, MinPos becomes 1 and column 2 carries the tree
        // structure and check boxes.
        int MinPos = Count - 1;
        for (int i = 0; i < Count; ++i)
            if (FHeader->ColumnVisible(i))
                MinPos = qMin(MinPos, FHeader->ColumnPosition(i));
        for (int i = 0; i < Count; ++i) {
            FColumns[size_t(i)].HeaderCheckBox = false;
            if (FHeader->ColumnPosition(i) == MinPos) {
                FMainColumn = i;
                break;
            }
        }
        setTreePosition(FMainColumn);
    }
    int First = -1, Last = -1;
    // Walks by screen position, so First and Last are logical numbers of the outermost visible
    // columns.
    for (int p = 0; p < Count; ++p) {
        const int i = FHeader->logicalIndex(p);
        if (FHeader->ColumnVisible(i)) {
            if (First < 0)
                First = i;
            Last = i;
        }
    }
    // Resets all modes first, which also ends the stretching of a column that was the only visible
    // one before.
    for (int i = 0; i < Count; ++i)
        FHeader->setSectionResizeMode(i, FColumns[size_t(i)].Resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    // A single visible column fills the whole width.
    if (First >= 0 && First == Last) {
        FAutoSizeColumn = First;
        FHeader->setSectionResizeMode(First, QHeaderView::Stretch);
    } else {
        FAutoSizeColumn = -1;
    }
    setMouseTracking(HasOption(klOpHotSupport));
    if (First >= 0)
        FColumns[size_t(First)].Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    if (OnDisplaystatus)
        OnDisplaystatus(this);
}

void TdzKLCustomTree::CreatePopupmenu()
{
    if (!HasOption(klopCreatePopupmenu))
        return;
    if (!FPopupMenu) {
        FPopupMenu = new QMenu(this);
        FPopupMenu->setObjectName(objectName() + QStringLiteral("Popupmenu"));
        PopupMenuCreated = true;
    }
    // A host's menu keeps its own handler when it has one.
    if (!FPopupMenu->property("klHostPopupHandler").toBool() && !FPopupMenu->property("klTreePopup").toBool()) {
        FPopupMenu->setProperty("klTreePopup", true);
        connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { PopupmenuPopup(); });
    }
}

void TdzKLCustomTree::CreateToolbar()
{
    if (!FToolbar)
        return;
    const QList<QAction*> Actions = FToolbar->actions();
    // Removes buttons left from an earlier Initialize. Those without a tag belong to the host and
    // stay.
    for (int i = Actions.size() - 1; i >= 0; --i)
        if (TreeTag(Actions[i]) >= 0) {
            FToolbar->removeAction(Actions[i]);
            delete Actions[i];
        }
}

// Resets the header to no columns; descendants add theirs with AddColumn afterwards. Clearing
// first lets Initialize run more than once without doubling them.
void TdzKLCustomTree::CreateHeader()
{
    if (HasOption(klopCreateHeaderPopupmenu)) {
        if (!FHeaderMenu) {
            FHeaderMenu = new QMenu(this);
            FHeaderMenu->setObjectName(QStringLiteral("HeaderPopupmenu"));
        }
    }
    setRootIsDecorated(true);
    FHeader->setMinimumHeight(21);
    FHeader->SetDragColumns(true);
    FHeader->setSectionsClickable(true);
    FHeader->setSortIndicatorShown(true);
    FColumns.clear();
    FColumnHints.clear();
    FModel->ColumnsReset();
}

QString TdzKLCustomTree::ColumnHint(int Column) const
{
    return Column >= 0 && Column < int(FColumnHints.size()) ? FColumnHints[size_t(Column)] : QString();
}

void TdzKLCustomTree::SetColumnHint(int Column, const QString& Hint)
{
    if (Column < 0)
        return;
    if (int(FColumnHints.size()) <= Column)
        FColumnHints.resize(size_t(Column) + 1);
    FColumnHints[size_t(Column)] = Hint;
}

void TdzKLCustomTree::RebuildHeaderMenu()
{
    if (!FHeaderMenu)
        return;
    FHeaderMenu->clear();
    for (int i = 0; i < int(FColumns.size()); ++i) {
        bool Cmd = true;
        // The hook can set Cmd to false to keep a column out of the menu, for instance one that
        // must stay visible.
        HeaderPopupAddItem(i, Cmd);
        if (!Cmd)
            continue;
        QAction* A = FHeaderMenu->addAction(FColumns[size_t(i)].Caption);
        A->setCheckable(true);
        // Set before toggled is connected; otherwise just building the menu would count as a
        // change and write the layout.
        A->setChecked(FHeader->ColumnVisible(i));
        SetTreeTag(A, i);
        connect(A, &QAction::toggled, this, [this, i](bool Visible) {
            FHeader->SetColumnVisible(i, Visible);
            HeaderPopupColumnChange(i, Visible);
        });
    }
}

bool TdzKLCustomTree::ExecuteActionDelete(const QString&) { return false; }
bool TdzKLCustomTree::ExecuteActionEdit(const QString&) { return false; }
bool TdzKLCustomTree::ExecuteActionNew(QString&) { return false; }
bool TdzKLCustomTree::ExecuteActionPrint(const QString&) { return false; }
bool TdzKLCustomTree::Print(const QString&, bool) { return false; }

// Lets a host's handler take the place of a built-in action. No value means there is no handler
// and the caller may act itself; otherwise the value tells whether the handler asked for a new
// read, which has then been done.
std::optional<bool> TdzKLCustomTree::RunActionHandler(const TKLTreeNotifyEvent& Handler, const QString& Key)
{
    if (!Handler)
        return std::nullopt;
    // A copy the handler can change, for example to the key of a new record, which the read then
    // focuses.
    QString HandlerKey = Key;
    bool Reread = false;
    Handler(this, HandlerKey, Reread);
    if (Reread)
        Read(HandlerKey);
    return Reread;
}
bool TdzKLCustomTree::Read(const QString&) { return false; }
bool TdzKLCustomTree::ReadUserparams(const QString&) { return false; }
bool TdzKLCustomTree::WriteUserparams(const QString&) { return false; }

void TdzKLCustomTree::Sort()
{
    const int Column = FHeader->SortColumn();
    const bool Descending = FHeader->SortDirection() != 0;
    FModel->SortAll([this, Column, Descending](const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B) {
        // Descending order swaps the operands instead of negating the result. With negation, equal
        // nodes would each count as less than the other, which the sort algorithms do not permit.
        return Descending ? NodeLess(B, A, Column) : NodeLess(A, B, Column);
    });
}

void TdzKLCustomTree::Initialize()
{
    // Suppresses the sectionMoved handler while stored positions are applied. Otherwise the
    // half-restored layout would be written back over the stored one. The columns have to be
    // created before ReadUserparams can place them.
    IsInitialized = false;
    CreateHeader();
    ReadUserparams(QString());
    CreatePopupmenu();
    CreateToolbar();
    IsInitialized = true;
}

// ------------------------------------------------------------ read protocol

bool TdzKLCustomTree::RunRead(const QString& Guid_Nr, TReadPlan& Plan)
{
    if (OnBeforeRead)
        OnBeforeRead(this);
    // A detail tree without a master record is emptied and not read, unless it is allowed to show
    // data without one. OnAfterRead is not called in this case.
    if (Plan.HasMaster && !Plan.HasMaster() && !FDisplayDataWithoutMaster) {
        ClearNodes();
        return false;
    }
    QString Key = Guid_Nr;
    // The focused key must be taken before ClearNodes, after which there is no focused node left.
    if (Key.isEmpty())
        Key = NodeKey(FocusedNode());
    setUpdatesEnabled(false);
    BeginWait();
    // Ends the wait state and turns painting on again on every way out, including an exception
    // from a callback. As it acts at the end of the function, Finish and OnAfterRead still run
    // with painting off.
    struct Release {
        TdzKLCustomTree* T;
        ~Release() { EndWait(); T->setUpdatesEnabled(true); }
    } Guard{this};
    // Clearing and filling move the current index about; NoEvents keeps FocusChanged from being
    // called for these intermediate states.
    NoEvents = true;
    ClearNodes();
    NoEvents = false;
    if (Plan.BeforeSQL)
        Plan.BeforeSQL();
    SQL_data = Plan.SQL;
    bool Abort = false;
    if (OnReadProgress)
        OnReadProgress(this, 0, 0, Abort, rpStart);
    std::unique_ptr<TDataSet> Q = DataOpenSQL(Plan.SQL, Plan.Params);
    int Counter = 0;
    NoEvents = true;
    while (Q && Q->Active() && !Q->Eof()) {
        // Abort is only ever set here, never reset, so a wish to stop coming from OnReadProgress
        // is kept as well. The row at hand is not added once it is set.
        if (ReadCancelled(Counter))
            Abort = true;
        ++Counter;
        if (OnReadProgress)
            OnReadProgress(this, Counter, Q->RecordCount(), Abort, rpProgress);
        if (Abort)
            break;
        Plan.AddRow(Q.get());
        Q->Next();
    }
    NoEvents = false;
    const bool Opened = Q != nullptr;
    // The data set is released before Finish and the following handlers run; just the fact that it
    // opened is kept.
    Q.reset();
    if (Plan.Finish)
        Plan.Finish();
    if (OnReadProgress)
        OnReadProgress(this, Counter, Counter, Abort, rpFinished);
    // Runs with NoEvents off again, so FocusChanged is reported for the node finally chosen.
    Reselect(Key, true);
    DisplayStatus();
    if (OnAfterRead)
        OnAfterRead(this);
    return Opened;
}

void TdzKLCustomTree::Reselect(const QString& guid_nr, bool FirstWhenMissing)
{
    QModelIndex N = FindNode(guid_nr);
    if (!N.isValid() && FirstWhenMissing) {
        ForEachNode([&](const QModelIndex& I) {
            // Takes the first node that can have the focus and has a key, which passes over nodes
            // serving merely as headings.
            if (!N.isValid() && NodeFocusable(I) && !NodeKey(I).isEmpty())
                N = I;
        });
    }
    if (N.isValid()) {
        SetFocusedNode(N);
        scrollTo(N, QAbstractItemView::EnsureVisible);
    }
}

// ------------------------------------------------------------ input

void TdzKLCustomTree::keyPressEvent(QKeyEvent* Event)
{
    QTreeView::keyPressEvent(Event);
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && !HasOption(klOpActionDisabledEdit))
        ExecuteActionEdit(QString());
}

void TdzKLCustomTree::keyReleaseEvent(QKeyEvent* Event)
{
    QTreeView::keyReleaseEvent(Event);
    // Holding a key down produces repeated releases. Without this check a held F5 would read again
    // and again, and a held Delete would delete one record after another.
    if (Event->isAutoRepeat())
        return;
    switch (Event->key()) {
    case Qt::Key_Delete:
        if (!HasOption(klOpActionDisabledDelete))
            ExecuteActionDelete(QString());
        break;
    case Qt::Key_F5:
        if (!HasOption(klOpDisableRefreshWithF5))
            Read(QString());
        break;
    case Qt::Key_Insert:
        if (!HasOption(klOpActionDisabledNew)) {
            QString Key;
            ExecuteActionNew(Key);
        }
        break;
    default:
        break;
    }
}

void TdzKLCustomTree::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTreeView::mouseDoubleClickEvent(Event);
    if (FocusedNode().isValid())
        ExecuteActionEdit(QString());
}

void TdzKLCustomTree::contextMenuEvent(QContextMenuEvent* Event)
{
    // Noted before the menu opens, so its items can refer to the column clicked; it is -1 to the
    // right of the last column.
    PopupmenuColumn = FHeader->logicalIndexAt(Event->pos().x());
    if (FPopupMenu)
        FPopupMenu->popup(Event->globalPos());
}

void TdzKLCustomTree::currentChanged(const QModelIndex& Current, const QModelIndex& Previous)
{
    QTreeView::currentChanged(Current, Previous);
    // Moving to another cell of the same row is no change of record, hence the comparison in
    // column 0.
    if (!NoEvents && Current.siblingAtColumn(0) != Previous.siblingAtColumn(0))
        FocusChanged(Current.siblingAtColumn(0));
}

bool TdzKLCustomTree::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FHeader->viewport() && Event->type() == QEvent::MouseButtonPress)
        FLastPressButton = static_cast<QMouseEvent*>(Event)->button();
    return QTreeView::eventFilter(Watched, Event);
}

// A click on the sorted column reverses the direction; a click on another column sorts by that one
// and keeps the direction.
void TdzKLCustomTree::HeaderClicked(int Column, Qt::MouseButton Button)
{
    if (Button != Qt::LeftButton)
        return;
    if (Column == FHeader->SortColumn())
        FHeader->SetSortDirection(FHeader->SortDirection() ? 0 : 1);
    else
        FHeader->SetSortColumn(Column);
    // The new order is set before reading, so a query can already use it. Sort then orders the
    // nodes by NodeLess, which costs little where the rows arrived in order.
    Read(QString());
    Sort();
    WriteUserparams(QString());
}

// ------------------------------------------------------------ second copy in a window

void TdzKLCustomTree::OpenInWindow(QWidget* parentform, const QString& caption, TdzKLCustomTree* tv,
                                   const QString& guid_nr, const QString& aTreeGUID, QWidget* PreviewControl)
{
    if (!tv)
        return;
    QDialog Form(parentform);
    Form.setObjectName(objectName() + QStringLiteral("Window"));
    Form.setWindowTitle(caption);
    Form.setWindowFlags(Form.windowFlags() | Qt::WindowMaximizeButtonHint);
    Form.resize(800, 600);
    RestoreFormPosition(&Form, QString(), false, true);
    auto* Layout = new QVBoxLayout(&Form);
    Layout->setContentsMargins(2, 2, 2, 2);
    auto* Bar = new QToolBar(&Form);
    Bar->setObjectName(QStringLiteral("Toolbar"));
    Layout->addWidget(Bar);
    tv->setParent(&Form);
    if (PreviewControl) {
        auto* Split = new QSplitter(Qt::Vertical, &Form);
        Split->addWidget(tv);
        // The preview becomes part of the dialog and is destroyed with it, unless it is given
        // another parent before that.
        PreviewControl->setParent(Split);
        PreviewControl->setMinimumHeight(200);
        Split->addWidget(PreviewControl);
        Layout->addWidget(Split, 1);
    } else {
        Layout->addWidget(tv, 1);
    }
    auto* Bottom = new QHBoxLayout;
    Bottom->setContentsMargins(0, 2, 0, 2);
    Bottom->addStretch(1);
    auto* Close = new QPushButton(QStringLiteral("Schließen"), &Form);
    Close->setObjectName(QStringLiteral("btnClose"));
    connect(Close, &QPushButton::clicked, &Form, &QDialog::reject);
    Bottom->addWidget(Close);
    Layout->addLayout(Bottom);
    tv->OnBeforeRead = OnBeforeRead;
    tv->FDisplayDataWithoutMaster = FDisplayDataWithoutMaster;
    tv->FRereadOnMasterChanged = FRereadOnMasterChanged;
    // Options, GUID and toolbar have to be set before Initialize, which uses them to create the
    // menus, find the stored layout and fill the toolbar. The options are assigned directly, as
    // SetOptions would call DisplayStatus before there are any columns.
    tv->fOptions = fOptions;
    tv->SetTreeGUID(aTreeGUID);
    tv->SetToolbar(Bar);
    tv->Initialize();
    tv->Read(guid_nr);
    ShowModalForm(Form);
    SaveFormPosition(&Form, QString(), true);
    // Deleted by hand while the dialog and its toolbar still exist. Being a child, tv leaves its
    // parent on deletion, so the dialog does not delete it a second time.
    delete tv;  // writes its layout under aTreeGUID
}

} // namespace kl
