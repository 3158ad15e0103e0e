/*
 * Keeps a tree of owned nodes, presents it to Qt as an item model, and draws, toggles, sorts and
 * searches it in a QTreeView. The root node lives in the view, is never shown and stands for the
 * invalid model index; each valid index carries its node's pointer. Structural changes run through
 * the model, which brackets them with the notices Qt needs, while changes to a node's text, state
 * or image end in dataChanged. Data items pass check state and image on to their node. Counting
 * and searching by key or position rest on the preorder walk in ForEach.
 */
#include "controls/dzTreeview.h"

#include "controls/dzResourcePictures.h"
#include "rtl/SysUtils.h"

#include <QApplication>
#include <QCollator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <algorithm>

namespace kl {

// ============================================================ node

int TTreeNode::Index() const
{
    // The root has no parent and so no row.
    if (!FParent)
        return -1;
    // Nodes don't store their row, so inserting, removing and sorting need no renumbering. The
    // price is this search through the siblings each time the model builds an index from a node.
    for (int i = 0; i < FParent->Count(); ++i)
        if (FParent->Item(i) == this)
            return i;
    return -1;
}

int TTreeNode::Level() const
{
    // Starting at -1 makes the step up to the root free: a top node has one ancestor and gets 0,
    // its child has two and gets 1, and the root itself stays at -1.
    int L = -1;
    for (const TTreeNode* P = FParent; P; P = P->FParent)
        ++L;
    return L;
}

// ============================================================ data item

void TTreenodeDataItem::Changed()
{
    // Says nothing while the tree has its events switched off, or while the item is not yet
    // attached to a node.
    if (Treeview && Node && !Treeview->NoEvents())
        Treeview->ItemChanged(Node);
}

void TTreenodeDataItem::SetBezeichnung(const QString& Value)
{
    // The caption is held twice: here, and as the node's text, which is what the model displays.
    // SetNodeText updates the second copy and reports it without asking NoEvents.
    FBezeichnung = Value;
    if (Treeview && Node)
        Treeview->SetNodeText(Node, Value);
}

void TTreenodeDataItem::SetAktiv(bool Value)
{
    if (Value == FAktiv)
        return;
    FAktiv = Value;
    Changed();
}

void TTreenodeDataItem::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    Changed();
}

void TTreenodeDataItem::SetFontStyle(TFontStyles Value)
{
    if (Value == FFontStyle)
        return;
    FFontStyle = Value;
    Changed();
}

int TTreenodeDataItem::Imageindex() const
{
    return Node ? Node->ImageIndex : -1;
}

void TTreenodeDataItem::SetImageindex(int Value)
{
    // The image is stored in the node, so without one the value is dropped.
    if (!Node)
        return;
    Node->ImageIndex = Value;
    Node->SelectedIndex = Value;
    if (Treeview)
        Treeview->ItemChanged(Node);
}

int TTreenodeDataItem::Checkstate() const
{
    return Node ? Node->StateIndex() : 0;
}

void TTreenodeDataItem::SetCheckstate(int Value)
{
    // The state lives in the node alone: before the item is attached to a node and a tree, setting
    // it has no effect and reading it gives 0.
    if (Node && Treeview)
        Treeview->SetStateIndex(Node, Value);
}

void TTreenodeDataItem::ClearFreeFields()
{
    // Caption, active flag, colour, font style, node type and guid_nr are not touched.
    Hint.clear();
    string1.clear(); string2.clear(); string3.clear(); String4.clear();
    guid1.clear(); guid2.clear(); guid3.clear(); guid4.clear();
    Pointer1 = Pointer2 = nullptr;
    Boolean1 = Boolean2 = false;
    Integer1 = Integer2 = 0;
    Float1 = Float2 = 0;
    Datum1 = Datum2 = 0;
}

void TTreenodeDataItem::assign(const TTreenodeDataItem& Source)
{
    // The setters are used where the node or the display must follow; plain fields are copied
    // directly. The font style keeps its old value. Pointer1 and Pointer2 are copied as addresses,
    // so both items then refer to the same objects.
    SetBezeichnung(Source.Bezeichnung());
    SetAktiv(Source.Aktiv());
    NodeType = Source.NodeType;
    guid_nr = Source.guid_nr;
    SetCheckstate(Source.Checkstate());
    SetColor(Source.Color());
    SetImageindex(Source.Imageindex());
    string1 = Source.string1; string2 = Source.string2; string3 = Source.string3; String4 = Source.String4;
    guid1 = Source.guid1; guid2 = Source.guid2; guid3 = Source.guid3; guid4 = Source.guid4;
    Pointer1 = Source.Pointer1; Pointer2 = Source.Pointer2;
    Boolean1 = Source.Boolean1; Boolean2 = Source.Boolean2;
    Integer1 = Source.Integer1; Integer2 = Source.Integer2;
    Float1 = Source.Float1; Float2 = Source.Float2;
    Datum1 = Source.Datum1; Datum2 = Source.Datum2;
}

// ============================================================ model

class TdzTreeModel : public QAbstractItemModel {
public:
    explicit TdzTreeModel(TdzTreeview* Tree) : QAbstractItemModel(Tree), FTree(Tree) {}

    TTreeNode* Node(const QModelIndex& I) const
    {
        // The invalid index means the root here, which lets index and rowCount treat top nodes
        // like any others. TdzTreeview::NodeOf answers nullptr instead, so callers of the tree
        // don't get the root that way.
        return I.isValid() ? static_cast<TTreeNode*>(I.internalPointer()) : &FTree->FRoot;
    }
    QModelIndex IndexOf(TTreeNode* N) const
    {
        if (!N || N == &FTree->FRoot)
            return {};
        // The pointer stored here is what Node reads back; it stays usable only as long as the
        // node exists.
        return createIndex(N->Index(), 0, N);
    }
    QModelIndex index(int Row, int Column, const QModelIndex& Parent) const override
    {
        TTreeNode* P = Node(Parent);
        if (Column != 0 || Row < 0 || Row >= P->Count())
            return {};
        return createIndex(Row, 0, P->Item(Row));
    }
    QModelIndex parent(const QModelIndex& Child) const override
    {
        if (!Child.isValid())
            return {};
        // For a top node the parent is the root, and IndexOf turns that into the invalid index Qt
        // expects.
        return IndexOf(Node(Child)->Parent());
    }
    int rowCount(const QModelIndex& Parent) const override
    {
        // By Qt's convention only column 0 has children.
        if (Parent.column() > 0)
            return 0;
        return Node(Parent)->Count();
    }
    int columnCount(const QModelIndex&) const override { return 1; }
    Qt::ItemFlags flags(const QModelIndex& I) const override
    {
        // Qt::ItemIsUserCheckable is left out, so the standard delegate does not toggle the box
        // itself; the tree's mouse and key handlers do that, including the three-state and branch
        // rules.
        return I.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    QVariant data(const QModelIndex& I, int Role) const override
    {
        if (!I.isValid())
            return {};
        const TTreeNode* N = Node(I);
        switch (Role) {
        case Qt::DisplayRole:
            return N->Text();
        case Qt::DecorationRole:
            if (FTree->Images() && N->ImageIndex >= 0)
                return FTree->Images()->Icon(N->ImageIndex);
            return {};
        case Qt::CheckStateRole:
            switch (N->StateIndex()) {
            case 1: return Qt::Checked;
            case 2: return Qt::Unchecked;
            case 3: return Qt::PartiallyChecked;
            // An empty value means that no box is drawn, which is different from Qt::Unchecked.
            default: return {};
            }
        default:
            return {};
        }
    }

    void Insert(TTreeNode* Parent, int Row, std::unique_ptr<TTreeNode> N)
    {
        // Row may run from 0 to the parent's Count, the latter appending. The parent link is set
        // before endInsertRows, because the view may then ask at once for the new node's parent
        // and row.
        beginInsertRows(IndexOf(Parent), Row, Row);
        N->FParent = Parent;
        Parent->FChildren.insert(Parent->FChildren.begin() + Row, std::move(N));
        endInsertRows();
    }
    void Remove(TTreeNode* N)
    {
        TTreeNode* P = N->Parent();
        // The row must be found while the node is still in the list. The erase destroys the node,
        // its data item and its whole branch, so pointers to any of them are dead afterwards.
        const int Row = N->Index();
        beginRemoveRows(IndexOf(P), Row, Row);
        P->FChildren.erase(P->FChildren.begin() + Row);
        endRemoveRows();
    }
    void RemoveChildren(TTreeNode* P)
    {
        // Without children the range would be 0 to -1, which beginRemoveRows does not allow.
        if (P->FChildren.empty())
            return;
        beginRemoveRows(IndexOf(P), 0, P->Count() - 1);
        P->FChildren.clear();
        endRemoveRows();
    }
    void Changed(TTreeNode* N)
    {
        const QModelIndex I = IndexOf(N);
        emit dataChanged(I, I);
    }
    void Sort(const std::function<void()>& Sorter)
    {
        emit layoutAboutToBeChanged();
        // The view's selection and open branches hang on persistent indexes, which store row
        // numbers. Their nodes are noted before sorting and the indexes rebuilt from them
        // afterwards. This works because sorting moves only the owning pointers, not the nodes
        // themselves: a selected node that goes from row 3 to row 0 stays selected.
        const QModelIndexList From = persistentIndexList();
        std::vector<TTreeNode*> Nodes;
        for (const QModelIndex& I : From)
            Nodes.push_back(Node(I));
        Sorter();
        QModelIndexList To;
        for (TTreeNode* N : Nodes)
            To << IndexOf(N);
        changePersistentIndexList(From, To);
        emit layoutChanged();
    }

private:
    TdzTreeview* FTree;
};

// ============================================================ delegate

TdzTreeDelegate::TdzTreeDelegate(TdzTreeview* Tree) : QStyledItemDelegate(Tree), FTree(Tree)
{
}

void TdzTreeDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const
{
    QStyledItemDelegate::initStyleOption(Option, Index);
    const TTreeNode* N = FTree->NodeOf(Index);
    const TTreenodeDataItem* D = N ? N->Data() : nullptr;
    // Nodes made by AddChild have no data item and keep the standard look.
    if (!D)
        return;
    if (D->Color() != TColor(-1)) {
        // A selected node keeps the highlight-text colour.
        Option->palette.setColor(QPalette::Text, TColorToQColor(D->Color()));
    }
    // Comes after the colour so that silver wins for an inactive node, and covers the highlighted
    // text too, so the node looks inactive even when selected.
    if (!D->Aktiv()) {
        const QColor Silver(192, 192, 192);
        Option->palette.setColor(QPalette::Text, Silver);
        Option->palette.setColor(QPalette::HighlightedText, Silver);
    }
    const TFontStyles S = D->FontStyle();
    // Each attribute is set in both directions, so a node with data item takes these four from its
    // item and not from the tree's font.
    Option->font.setBold(S & fsBold);
    Option->font.setItalic(S & fsItalic);
    Option->font.setUnderline(S & fsUnderline);
    Option->font.setStrikeOut(S & fsStrikeOut);
}

void TdzTreeDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // Nothing is drawn while AddDatatreenode builds a node or the tree is being destroyed.
    if (FTree->NoEvents())
        return;
    QStyledItemDelegate::paint(Painter, Option, Index);
}

// ============================================================ tree

namespace {

// A check box of 14 x 13 pixels drawn by the style.
QImage StatePicture(QWidget* W, QStyle::State State)
{
    QImage Img(14, 13, QImage::Format_ARGB32);
    // The box takes 13 of the 14 columns; the last one stays transparent as a gap.
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    QStyleOptionButton O;
    O.initFrom(W);
    O.rect = QRect(0, 0, 13, 13);
    // Replaces the state taken over by initFrom, so the picture does not depend on whether the
    // tree is enabled or focused at this moment.
    O.state = QStyle::State_Enabled | State;
    W->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &O, &P, W);
    return Img;
}

// The system's linguistic comparison, case-sensitive; German where the
// system names no language (the C locale would compare code points).
const QCollator& TextCollator()
{
    // Built once at the first text comparison and then shared by all trees, so a later change of
    // the system language is not noticed.
    static const QCollator C = [] {
        QLocale L = QLocale::system();
        if (L.language() == QLocale::C)
            L = QLocale(QLocale::German, QLocale::Germany);
        QCollator R(L);
        R.setCaseSensitivity(Qt::CaseSensitive);
        return R;
    }();
    return C;
}

} // namespace

TdzTreeview::TdzTreeview(QWidget* Parent) : QTreeView(Parent)
{
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    FModel = new TdzTreeModel(this);
    setModel(FModel);
    FDelegate = new TdzTreeDelegate(this);
    setItemDelegate(FDelegate);

    FStateImages = new TPngImageList(14, 13, this);
    const struct { const char* Name; QStyle::State State; } Pictures[] = {
        {"imgTreenodeChecked_XP", QStyle::State_On},
        {"imgTreenodeUnchecked_XP", QStyle::State_Off},
        {"imgTreenodeGrayed_XP", QStyle::State_NoChange},
    };
    QImage Img[3];
    for (int i = 0; i < 3; ++i) {
        const QString Name = QString::fromLatin1(Pictures[i].Name);
        // A picture registered under the name takes precedence; otherwise the style draws one,
        // which is registered under that name.
        if (!FindPngResource(Name, Img[i])) {
            Img[i] = StatePicture(this, Pictures[i].State);
            RegisterPngResource(Name, Img[i]);
        }
    }
    // The checked picture goes in twice so that the list index equals the state value: 1 checked,
    // 2 unchecked, 3 grey. Index 0 is only a filler, as state 0 has no box.
    FStateImages->Add(Img[0]);
    FStateImages->Add(Img[0]);
    FStateImages->Add(Img[1]);
    FStateImages->Add(Img[2]);
}

TdzTreeview::~TdzTreeview()
{
    // FRoot is destroyed before the base class deletes its child objects, the model among them.
    // Detaching the model first keeps the view from reading nodes that are already gone.
    FNoEvents = true;
    setModel(nullptr);
}

void TdzTreeview::SetImages(TPngImageList* Value)
{
    // The list is not owned; the QPointer turns null if it is deleted, and the nodes then show no
    // image.
    FImages = Value;
    viewport()->update();
}

QModelIndex TdzTreeview::IndexOf(TTreeNode* Node) const
{
    return FModel->IndexOf(Node);
}

TTreeNode* TdzTreeview::NodeOf(const QModelIndex& Index) const
{
    // The model check matters because the index's internal pointer is cast to a node without any
    // further test.
    if (!Index.isValid() || Index.model() != FModel)
        return nullptr;
    return FModel->Node(Index);
}

void TdzTreeview::ItemChanged(TTreeNode* Node)
{
    FModel->Changed(Node);
}

void TdzTreeview::SetNodeText(TTreeNode* Node, const QString& Text)
{
    Node->FText = Text;
    FModel->Changed(Node);
}

void TdzTreeview::SetStateIndex(TTreeNode* Node, int Value)
{
    // An unchanged state causes no notice, which spares repaints when a whole branch is set.
    if (Node->FStateIndex == Value)
        return;
    Node->FStateIndex = Value;
    FModel->Changed(Node);
}

// ------------------------------------------------------------ adding and removing

TTreeNode* TdzTreeview::AddChild(TTreeNode* ParentNode, const QString& Caption)
{
    TTreeNode* P = ParentNode ? ParentNode : &FRoot;
    auto N = std::make_unique<TTreeNode>();
    N->FText = Caption;
    // The address is taken before ownership moves into the tree; it stays valid until the node is
    // removed.
    TTreeNode* Raw = N.get();
    FModel->Insert(P, P->Count(), std::move(N));
    return Raw;
}

TTreenodeDataItem* TdzTreeview::AddDatatreenode(TTreeNode* ParentNode, const QString& Caption, bool AddFirst,
                                                int Checkstate, int ImageIndex, int NodeType,
                                                const QString& guid_nr)
{
    // The old value is saved rather than assumed false, so a call made while events are already
    // off leaves them off.
    const bool Saved = FNoEvents;
    FNoEvents = true;
    TTreeNode* P = ParentNode ? ParentNode : &FRoot;
    auto N = std::make_unique<TTreeNode>();
    auto Item = std::make_unique<TTreenodeDataItem>();
    TTreenodeDataItem* D = Item.get();
    // The links must stand before the item's setters run. The node has no parent yet, so its row
    // is -1 and the notice sent by SetBezeichnung carries an invalid index.
    D->Treeview = this;
    D->Node = N.get();
    N->FData = std::move(Item);
    N->ImageIndex = ImageIndex;
    N->SelectedIndex = ImageIndex;
    N->FText = Caption;
    N->FStateIndex = Checkstate;
    D->SetBezeichnung(Caption);
    D->SetAktiv(true);
    D->SetColor(TColor(-1));
    D->NodeType = NodeType;
    D->guid_nr = guid_nr;
    D->ClearFreeFields();
    // Only AddFirst decides the place; the sort type is not consulted. After adding nodes to a
    // sorted tree, call AlphaSort.
    FModel->Insert(P, AddFirst ? 0 : P->Count(), std::move(N));
    FNoEvents = Saved;
    return D;
}

void TdzTreeview::Clear(TTreeNode* ParentNode)
{
    // ParentNode itself stays; only its branch goes, together with the data items in it.
    FModel->RemoveChildren(ParentNode ? ParentNode : &FRoot);
}

void TdzTreeview::RemoveNode(TTreeNode* Node)
{
    // The root is a member of the tree and has no parent to be erased from, so it must not reach
    // the model's Remove.
    if (Node && Node != &FRoot)
        FModel->Remove(Node);
}

void TdzTreeview::Delete(int Index)
{
    // An index outside the tree gives nullptr, which RemoveNode ignores.
    RemoveNode(NodeAt(Index));
}

void TdzTreeview::DeleteDatatreenode(TTreenodeDataItem* Item)
{
    // Items of another tree are ignored. The node owns the item, so Item must not be used after
    // this call.
    if (Item && Item->Treeview == this)
        RemoveNode(Item->Node);
}

// ------------------------------------------------------------ walking

void TdzTreeview::ForEach(const std::function<void(TTreeNode*)>& F) const
{
    // Visits a node before its children and covers collapsed branches too. F may change a node's
    // state but must not add, remove or reorder nodes, as the loop goes by position.
    std::function<void(const TTreeNode*)> Walk = [&](const TTreeNode* P) {
        for (int i = 0; i < P->Count(); ++i) {
            F(P->Item(i));
            Walk(P->Item(i));
        }
    };
    Walk(&FRoot);
}

int TdzTreeview::AbsoluteCount() const
{
    int N = 0;
    ForEach([&N](TTreeNode*) { ++N; });
    return N;
}

TTreeNode* TdzTreeview::NodeAt(int AbsoluteIndex) const
{
    TTreeNode* Found = nullptr;
    int i = 0;
    ForEach([&](TTreeNode* N) {
        // With top nodes A and B and a child A1 under A, the positions are A 0, A1 1, B 2. The
        // walk runs to its end even after a hit, so calling this in a loop over all nodes costs
        // quadratic time.
        if (i++ == AbsoluteIndex)
            Found = N;
    });
    return Found;
}

TTreenodeDataItem* TdzTreeview::FindDatatreenode(const QString& guid_nr, const QString& guid1,
                                                 const QString& guid2) const
{
    // Nodes without a key also have an empty guid_nr, so an empty search must not match them.
    if (guid_nr.isEmpty())
        return nullptr;
    TTreenodeDataItem* Found = nullptr;
    ForEach([&](TTreeNode* N) {
        const TTreenodeDataItem* D = N->Data();
        // An empty guid1 or guid2 places no condition. If several nodes match, the last one in
        // tree order is returned.
        if (D && D->guid_nr == guid_nr && (guid1.isEmpty() || D->guid1 == guid1)
            && (guid2.isEmpty() || D->guid2 == guid2))
            Found = N->Data();
    });
    return Found;
}

int TdzTreeview::IndexOfDatatreenode(const TTreenodeDataItem* Item) const
{
    int Result = -1;
    int i = 0;
    ForEach([&](TTreeNode* N) {
        // Nodes without data item return nullptr here, so a null Item has to be excluded or it
        // would match them. The result fits NodeAt and Delete.
        if (Item && N->Data() == Item)
            Result = i;
        ++i;
    });
    return Result;
}

// ------------------------------------------------------------ selection

TTreeNode* TdzTreeview::Selected() const
{
    const QModelIndexList S = selectionModel()->selectedIndexes();
    return S.isEmpty() ? nullptr : NodeOf(S.first());
}

void TdzTreeview::SetSelected(TTreeNode* Node)
{
    if (!Node) {
        // Selection and current index are separate in Qt, so both are cleared.
        selectionModel()->clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex I = IndexOf(Node);
    selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect);
    // QTreeView also opens collapsed parents here, so the node really becomes visible.
    scrollTo(I);
}

QString TdzTreeview::SelectedGuid() const
{
    const TTreeNode* N = Selected();
    return N && N->Data() ? N->Data()->guid_nr : QString();
}

void TdzTreeview::SetSelectedGuid(const QString& Value)
{
    // An empty or unknown key leaves Found null and so clears the selection. Among duplicate keys
    // the last node in tree order wins.
    TTreeNode* Found = nullptr;
    if (!Value.isEmpty())
        ForEach([&](TTreeNode* N) {
            if (N->Data() && N->Data()->guid_nr == Value)
                Found = N;
        });
    SetSelected(Found);
}

TTreenodeDataItem* TdzTreeview::SelectedDatatreenode() const
{
    const TTreeNode* N = Selected();
    return N ? N->Data() : nullptr;
}

void TdzTreeview::SetSelectedDatatreenode(TTreenodeDataItem* Item)
{
    // An item of another tree clears the selection, just as nullptr does.
    SetSelected(Item && Item->Treeview == this ? Item->Node : nullptr);
}

// ------------------------------------------------------------ check boxes

void TdzTreeview::ToggleNode(TTreeNode* Node, int Value)
{
    if (!Node)
        return;
    // With Value 0 a node goes 2 to 1 and 1 to 2, or with TristateToggle 1 to 3, 3 to 2 and 2 to
    // 1. The three-state test must precede the plain one, which also accepts 1. A node in state 0
    // matches no branch and never gets a box this way.
    const int S = Node->StateIndex();
    if (Value != 0 && S != 0)
        SetStateIndex(Node, Value);
    else if (TristateToggle && S == 1)
        SetStateIndex(Node, 3);
    else if (S == 2)
        SetStateIndex(Node, 1);
    else if (S == 1 || S == 3)
        SetStateIndex(Node, 2);
    // Children are set to the new state of their parent, not toggled: if it goes from 2 to 1, a
    // grey child becomes 1 as well. A node without a box passes on 0, so each of its children
    // toggles from its own state.
    if (ToggleChilds)
        for (int i = 0; i < Node->Count(); ++i)
            ToggleNode(Node->Item(i), Node->StateIndex());
}

void TdzTreeview::CheckAll()
{
    ForEach([this](TTreeNode* N) {
        // State 0 is skipped, since setting it would give a box to a node that has none.
        if (N->StateIndex() != 0)
            SetStateIndex(N, 1);
    });
}

void TdzTreeview::UncheckAll()
{
    ForEach([this](TTreeNode* N) {
        if (N->StateIndex() != 0)
            SetStateIndex(N, 2);
    });
}

int TdzTreeview::CheckCount() const
{
    int C = 0;
    // Grey nodes do not count as checked.
    ForEach([&C](TTreeNode* N) { C += N->StateIndex() == 1; });
    return C;
}

bool TdzTreeview::IsExpanded() const
{
    bool Any = false;
    // True as soon as one node with children is open; after the first hit the remaining lookups
    // are skipped.
    ForEach([&](TTreeNode* N) { Any = Any || (N->HasChildren() && isExpanded(IndexOf(N))); });
    return Any;
}

QRect TdzTreeview::StateImageRect(TTreeNode* Node) const
{
    const QModelIndex I = IndexOf(Node);
    if (!I.isValid() || Node->StateIndex() == 0)
        return {};
    // Builds the same option the delegate paints with, so the style's answer matches the box on
    // screen and clicks hit what the user sees.
    QStyleOptionViewItem O;
    initViewItemOption(&O);
    O.rect = visualRect(I);
    FDelegate->InitOption(&O, I);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &O, this);
}

void TdzTreeview::ToggleSelected()
{
    TTreeNode* N = Selected();
    if (!N)
        return;
    // OnToggle fires once, for the selected node, even if its branch changed too. ToggleNode
    // called directly from outside does not fire it.
    ToggleNode(N, 0);
    if (OnToggle)
        OnToggle(this, N);
}

void TdzTreeview::mousePressEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    // The hit is determined before the base class handles the click, since that may open a branch
    // or scroll and so move the node away from P.
    TTreeNode* Hit = NodeOf(indexAt(P));
    const bool OnState = Hit && StateImageRect(Hit).contains(P);
    QTreeView::mousePressEvent(Event);
    if (OnState && Event->button() == Qt::LeftButton) {
        // ToggleSelected works on the selection, so the clicked node must be selected whatever the
        // base class made of the click.
        if (Selected() != Hit)
            SetSelected(Hit);
        ToggleSelected();
    }
}

void TdzTreeview::keyPressEvent(QKeyEvent* Event)
{
    // Without a selection Space goes to QTreeView like any other key.
    if (Event->key() == Qt::Key_Space && Selected()) {
        ToggleSelected();
        Event->accept();
    } else {
        QTreeView::keyPressEvent(Event);
    }
    if (OnKeyDown)
        OnKeyDown(this, Event);
}

// ------------------------------------------------------------ sorting

void TdzTreeview::SetSortType(TSortType Value)
{
    if (Value == FSortType)
        return;
    FSortType = Value;
    // stNone leaves the present order, and stData sorts only if OnCompare is already set. Setting
    // the same type again does not sort anew.
    if (Value == stText || Value == stBoth || (Value == stData && OnCompare))
        AlphaSort();
}

bool TdzTreeview::AlphaSort()
{
    return CustomSort(nullptr);
}

void TdzTreeview::SortChildren(TTreeNode* Parent, const TTreeCompare& Cmp)
{
    // Siblings are sorted among themselves, so no node changes its parent; equal ones keep their
    // order. Cmp must order consistently, as std::stable_sort requires. Call this only inside the
    // model's Sort, which keeps the view's indexes right.
    std::stable_sort(Parent->FChildren.begin(), Parent->FChildren.end(),
                     [&Cmp](const std::unique_ptr<TTreeNode>& A, const std::unique_ptr<TTreeNode>& B) {
                         return Cmp(A.get(), B.get()) < 0;
                     });
    for (auto& C : Parent->FChildren)
        SortChildren(C.get(), Cmp);
}

bool TdzTreeview::CustomSort(const TTreeCompare& SortProc)
{
    // A given SortProc comes first, then OnCompare if the sort type is stData or stBoth, else the
    // captions are compared. AlphaSort passes nullptr and so goes by the sort type.
    TTreeCompare Cmp = SortProc;
    if (!Cmp && OnCompare && (FSortType == stData || FSortType == stBoth))
        Cmp = OnCompare;
    if (!Cmp)
        Cmp = [](TTreeNode* A, TTreeNode* B) { return TextCollator().compare(A->Text(), B->Text()); };
    FModel->Sort([&] { SortChildren(&FRoot, Cmp); });
    return true;
}

// ------------------------------------------------------------ text list

void TdzTreeview::GetItemList(TStringList& AList) const
{
    AList.Clear();
    // One leading space per level: a top node has none, its grandchild two. Check states and data
    // items are not written.
    ForEach([&AList](TTreeNode* N) { AList.Add(QString(N->Level(), QLatin1Char(' ')) + N->Text()); });
}

void TdzTreeview::SaveToFile(const QString& AFileName) const
{
    TStringList L;
    GetItemList(L);
    L.SaveToFile(AFileName);
}

void TdzTreeview::SetItemList(const TStringList& AList)
{
    setUpdatesEnabled(false);
    const TSortType SavedSort = FSortType;
    FSortType = stNone;
    // The destructor restores sort type and repainting even when a bad line throws below.
    struct Restore {
        TdzTreeview* T;
        TSortType S;
        ~Restore()
        {
            T->FSortType = S;
            T->setUpdatesEnabled(true);
        }
    } R{this, SavedSort};
    // The old nodes go before the first line is checked, so after an exception the tree holds the
    // lines read up to then.
    Clear();
    TTreeNode* Last = nullptr;
    for (int i = 0; i < AList.Count(); ++i) {
        const QString& Line = AList[i];
        // A line holding just character 26, the old end-of-file mark, ends the list.
        if (Line == QString(QChar(26)))
            break;
        int Level = 0;
        // A tab counts as one level, just like a space.
        while (Level < Line.length() && (Line[Level] == QLatin1Char(' ') || Line[Level] == QLatin1Char('\t')))
            ++Level;
        const QString Text = Line.mid(Level);
        if (!Last) {
            // The first line becomes a top node however far it is indented.
            Last = AddChild(nullptr, Text);
        } else if (Last->Level() == Level) {
            Last = AddChild(Last->Parent() == &FRoot ? nullptr : Last->Parent(), Text);
        } else if (Last->Level() == Level - 1) {
            Last = AddChild(Last, Text);
        } else if (Last->Level() > Level) {
            // Climbs to the ancestor on the line's level and adds a sibling to it. For "A", " B",
            // "  C", " D" the last node is C on level 2; the climb stops at B on level 1, and D
            // goes under A.
            TTreeNode* Up = Last->Parent();
            while (Up && Up != &FRoot && Up->Level() > Level)
                Up = Up->Parent();
            if (!Up || Up == &FRoot)
                throw Exception(QStringLiteral("Invalid TreeNode Level"));
            Last = AddChild(Up->Parent() == &FRoot ? nullptr : Up->Parent(), Text);
        } else {
            // The line is more than one level deeper than the one before, such as level 2 after
            // level 0, so it has no parent.
            throw Exception(QStringLiteral("Invalid TreeNode Level"));
        }
    }
}

void TdzTreeview::LoadFromFile(const QString& AFileName)
{
    TStringList L;
    // The file is read before SetItemList clears the tree, so if reading throws, the old nodes are
    // kept.
    L.LoadFromFile(AFileName);
    SetItemList(L);
}

} // namespace kl
