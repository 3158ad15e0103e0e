// The list-tree helpers that need no database: group nodes, menu items,
// the header's auto-size column and the layout keys without dragging.
#include "trees/dzKLTreeClients.h"

#include "base/KLMenuItemExtended.h"
#include "core/KLFuncsSession.h"

#include "rtl/Classes.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace kl;

namespace {

// A group carries its key in groupby as well, an entry leaves groupby empty. The returned index is
// a plain one, so a caller that adds or removes nodes afterwards has to keep it as a persistent
// index.
QModelIndex Node(TdzKLCustomTree& T, const QModelIndex& Parent, const QString& Key, bool Group)
{
    TClientRec R;
    R.Nodetype = Group ? ntProjekt : ntClient;
    R.client_nr = Key;
    R.groupby = Group ? Key : QString();
    return T.Model()->AddNode(Parent, R, !Group);
}

// The tree is Kunde > Projekt > {A} beside Andere > {B}, {C}. The first branch is a chain of only
// children, the second has an entry to spare, so the two deletions show both where the climb to
// the parents goes on and where it stops.
TEST(TreeGroupNodes, DeleteNodeAndEmptyParents)
{
    TdzKLTreeClients T;
    const QModelIndex Client = Node(T, {}, "Kunde", true);
    // Persistent indexes become invalid when their node is removed, which is what the checks on
    // Project and Other read.
    const QPersistentModelIndex Project = Node(T, Client, "Projekt", true);
    const QPersistentModelIndex Only = Node(T, Project, "{A}", false);
    const QPersistentModelIndex Other = Node(T, {}, "Andere", true);
    const QPersistentModelIndex A = Node(T, Other, "{B}", false);
    Node(T, Other, "{C}", false);

    // A group with two entries keeps itself.
    DeleteEmptyGroupNodes(&T, Other);
    EXPECT_EQ(T.Model()->rowCount(), 2);
    // Without {B}, Andere still holds {C}, so it stays.
    DeleteNodeAndEmptyParents(&T, A);
    EXPECT_TRUE(Other.isValid());
    EXPECT_EQ(T.Model()->rowCount(Other), 1);
    // The only entry of a project group that is its client group's only child takes both along.
    DeleteNodeAndEmptyParents(&T, Only);
    // Removing {A} empties Projekt, and removing Projekt empties Kunde. Andere is left alone and
    // moves up to row 0.
    EXPECT_FALSE(Project.isValid());
    EXPECT_EQ(T.Model()->rowCount(), 1);
    EXPECT_EQ(T.Model()->index(0, 0), QModelIndex(Other));
}

// Every node's index names its place: its row among its siblings and its parent.
void ExpectRowsTrue(const TdzKLTreeModel* M, const QModelIndex& P = {})
{
    // Goes from the index to the item and back, then down into the children, so a row number left
    // stale at any level after a removal or a sort shows up.
    for (int r = 0; r < M->rowCount(P); ++r) {
        const QModelIndex I = M->index(r, 0, P);
        EXPECT_EQ(M->IndexOf(M->Item(I)).row(), r);
        EXPECT_EQ(M->parent(I), P);
        ExpectRowsTrue(M, I);
    }
}

// The cast throws if the node's data is not a TClientRec.
QString KeyAt(const TdzKLTreeModel* M, int Row, const QModelIndex& P)
{
    return std::any_cast<TClientRec>(M->Item(M->index(Row, 0, P))->Data).client_nr;
}

TEST(TreeModel, BuildResetsOnceAndRowsFollowRemoveAndSort)
{
    TdzKLTreeClients T;
    TdzKLTreeModel* M = T.Model();
    QSignalSpy Inserted(M, &QAbstractItemModel::rowsInserted), Reset(M, &QAbstractItemModel::modelReset);
    // Between BeginBuild and EndBuild no rowsInserted is emitted; listeners hear a single
    // modelReset at the end instead.
    M->BeginBuild();
    const QModelIndex G = Node(T, {}, "G", true);
    for (const char* K : {"{D}", "{B}", "{C}", "{A}"})
        Node(T, G, K, false);
    Node(T, {}, "F", true);
    M->EndBuild();
    EXPECT_EQ(Inserted.count(), 0);
    EXPECT_EQ(Reset.count(), 1);
    ExpectRowsTrue(M);

    // Added and removed one by one again: signals, and the rows after a removed node move up.
    const QModelIndex Group = M->index(0, 0);
    Node(T, Group, "{E}", false);
    EXPECT_EQ(Inserted.count(), 1);
    // The children are now {D}, {B}, {C}, {A}, {E}. Removing row 1, {B}, moves {C} from row 2 to
    // row 1.
    const QPersistentModelIndex D = M->index(0, 0, Group), C = M->index(2, 0, Group);
    M->RemoveNode(M->index(1, 0, Group));
    EXPECT_EQ(C.row(), 1);
    ExpectRowsTrue(M);

    // Sorted by key: persistent indexes follow their nodes, rows are renumbered.
    M->SortAll([](const TdzKLTreeNodeItem* A, const TdzKLTreeNodeItem* B) {
        return std::any_cast<TClientRec>(A->Data).client_nr < std::any_cast<TClientRec>(B->Data).client_nr;
    });
    // The sorted children are {A}, {C}, {D}, {E}, so D goes from row 0 to row 2. The top level is
    // sorted too, which puts F before G.
    EXPECT_EQ(KeyAt(M, 0, Group), "{A}");
    EXPECT_EQ(KeyAt(M, 3, Group), "{E}");
    EXPECT_EQ(D.row(), 2);
    EXPECT_EQ(KeyAt(M, 0, {}), "F");
    ExpectRowsTrue(M);
}

TEST(TreeMenuItems, ExtendedItemsRadioGroupsAndNoMenu)
{
    // With neither a menu nor a submenu there is nowhere to put the item, and the result is null.
    EXPECT_EQ(AddTreeMenuItem(nullptr, nullptr, "x", nullptr, 1, -1, true, true, false, 0, false), nullptr);
    QMenu Menu;
    QMenu Sub;
    int Clicked = -1;
    // The handler receives the triggered action, and TreeTag reads back the 4 given here.
    auto* Plain = AddTreeMenuItem(&Menu, nullptr, "&Eins", [&](QAction* A) { Clicked = TreeTag(A); }, 4, -1, true,
                                  true, true, 0, false);
    // A group index of 3 makes the item checkable within an exclusive action group; Plain, with 0,
    // gets no group.
    auto* Radio = AddTreeMenuItem(&Menu, nullptr, "Zwei", nullptr, 5, -1, false, true, false, 3, true);
    auto* Child = AddTreeMenuItem(&Menu, &Sub, "Drei", nullptr, 6, -1, true, false, false, 0, false);
    ASSERT_TRUE(Plain && Radio && Child);
    EXPECT_FALSE(Plain->isCheckable());
    EXPECT_EQ(Plain->actionGroup(), nullptr);
    EXPECT_FALSE(Plain->font().bold()) << "no item is shown as the default";
    ASSERT_NE(Radio->actionGroup(), nullptr);
    EXPECT_TRUE(Radio->actionGroup()->isExclusive());
    EXPECT_EQ(Radio->property("GroupIndex").toInt(), 3);
    EXPECT_TRUE(Radio->isChecked());
    EXPECT_FALSE(Radio->isEnabled());
    EXPECT_EQ(Menu.actions(), QList<QAction*>({Plain, Radio}));
    // An item given a submenu is listed there and not in the main menu, although the main menu is
    // its parent.
    EXPECT_EQ(Sub.actions(), QList<QAction*>({Child}));
    EXPECT_EQ(Child->parent(), &Menu) << "owned by the menu";
    EXPECT_FALSE(Child->isVisible());
    Plain->trigger();
    EXPECT_EQ(Clicked, 4);
}

TEST(TreeHeader, OneVisibleColumnFillsTheTree)
{
    TdzKLTreeClients T;
    T.SetOptions(T.Options() | TreeOptionBit(klOpCheckboxSupport));
    EXPECT_EQ(T.VisibleColumnsCount(), 3);
    EXPECT_EQ(T.VisibleColumnsWidth(), 100 + 185 + 200);
    // The qualified call bypasses virtual dispatch, so the base class's own DisplayStatus runs.
    // The auto-size column is asked for after this call both times.
    T.TdzKLCustomTree::DisplayStatus();
    EXPECT_EQ(T.AutoSizeColumn(), -1);
    EXPECT_EQ(T.MainColumn(), 0);
    T.Header()->SetColumnVisible(0, false);
    // With columns 0 and 2 hidden, column 1 is the only one left and becomes both the stretching
    // and the main column. With three visible columns the answer was -1, none.
    T.Header()->SetColumnVisible(2, false);
    T.TdzKLCustomTree::DisplayStatus();
    EXPECT_EQ(T.AutoSizeColumn(), 1);
    EXPECT_EQ(T.MainColumn(), 1) << "the first visible column carries the check boxes";
    EXPECT_EQ(T.Header()->sectionResizeMode(1), QHeaderView::Stretch);
}

TEST(TreeLayout, WithoutDraggingNoPositionKeysAndMissingKeysKeepDefaults)
{
    TStringList Store;
    TStringList* Saved = UserParamStore;
    // The store is a global pointer, so it is put back at the end. The inner block destroys the
    // tree while the pointer still leads to Store.
    UserParamStore = &Store;
    {
        TdzKLTreeClients T;
        T.Header()->SetDragColumns(false);
        SaveTreeHeaderLayout("G", T.Header(), false);
        EXPECT_FALSE(Store.Text().contains("ColPos"));
        EXPECT_FALSE(Store.Text().contains("SortColumn"));
        EXPECT_TRUE(Store.Text().contains("ColWidth2=200"));
        // Keys of columns that do not exist are ignored; a missing key keeps the current value.
        WriteUserParam("TreeOptions_G", "ColWidth7", 55);
        // One width is changed and the line of another is removed together with its CRLF ending.
        Store.SetText(Store.Text().replace("ColWidth1=185", "ColWidth1=150").replace("ColWidth0=100\r\n", ""));
        // 90 differs from the initial 100, so finding 90 after loading proves that a missing key
        // keeps the current width and does not bring back the initial one.
        T.Header()->SetColumnWidth(0, 90);
        LoadTreeHeaderLayout("G", T.Header(), true);
        EXPECT_EQ(T.Header()->ColumnWidth(0), 90);
        EXPECT_EQ(T.Header()->ColumnWidth(1), 150);
        // No SortColumn key was saved, so the current sort column stays even though loading is
        // asked to include it.
        EXPECT_EQ(T.Header()->SortColumn(), 1);
    }
    UserParamStore = Saved;
}

} // namespace

namespace {

TEST(TreeStartEdit, TypedLetterSpaceAndEnter)
{
    QStandardItemModel Model(1, 1);
    Model.setItem(0, 0, new QStandardItem("alt"));
    QTreeView Tree;
    Tree.setModel(&Model);
    // With the view's own edit triggers off, only TreeKeyPressStartEdit can open an editor.
    Tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree.show();
    QApplication::setActiveWindow(&Tree);
    Tree.setCurrentIndex(Model.index(0, 0));
    // Only a visible line edit counts, since a closed editor can remain a child until its deferred
    // deletion.
    auto Editor = [&]() -> QLineEdit* {
        for (QLineEdit* E : Tree.findChildren<QLineEdit*>())
            if (E->isVisible())
                return E;
        return nullptr;
    };
    struct Case { Qt::Key Key; QString Text; bool Used; QString Edited; };
    // F2 is not taken. A letter opens the editor with its text replaced by that letter, while
    // space and Enter open it with the existing text.
    for (const Case& C : {Case{Qt::Key_F2, QString(), false, QString()}, Case{Qt::Key_X, "x", true, "x"},
                          Case{Qt::Key_Space, " ", true, "alt"}, Case{Qt::Key_Return, "\r", true, "alt"}}) {
        SCOPED_TRACE(C.Text.toStdString());
        QKeyEvent E(QEvent::KeyPress, C.Key, Qt::NoModifier, C.Text);
        EXPECT_EQ(TreeKeyPressStartEdit(&Tree, &E), C.Used);
        if (C.Edited.isEmpty()) {
            EXPECT_EQ(Editor(), nullptr);
            continue;
        }
        ASSERT_NE(Editor(), nullptr);
        EXPECT_EQ(Editor()->text(), C.Edited);
        // While editing, keys are left to the editor.
        QKeyEvent Again(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, "y");
        EXPECT_FALSE(TreeKeyPressStartEdit(&Tree, &Again));
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape closes the editor without committing, so the "x" typed in the second case is
        // dropped and the later cases find "alt" again.
        QApplication::sendEvent(Editor(), &Esc);
        // Closed editors are deleted through deleteLater, and processEvents alone does not deliver
        // those events.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_EQ(Editor(), nullptr);
        Tree.setFocus();
    }
}

} // namespace

namespace {

// A plain tree view that keeps its header's layout under a key.
TEST(TreeLayout, APlainViewKeepsItsLayoutUnderItsKeyAndItsHeaderHidesColumns)
{
    TStringList Store;
    TStringList* Saved = UserParamStore;
    UserParamStore = &Store;
    // Sets the same widths and sorting on each call and attaches the kept layout last, so whatever
    // differs in the second window comes from the store.
    const auto Make = [](QWidget& Window) {
        auto* View = new QTreeWidget(&Window);
        View->setHeaderLabels({QStringLiteral("Leistung"), QStringLiteral("Nummer"), QStringLiteral("Kommentar")});
        View->setColumnWidth(0, 104);
        View->setColumnWidth(1, 60);
        for (const char* Name : {"b", "c", "a"})
            new QTreeWidgetItem(View, {QString::fromLatin1(Name), QString::fromLatin1(Name), QString()});
        View->setSortingEnabled(true);
        View->sortByColumn(0, Qt::AscendingOrder);
        KeepTreeHeaderLayout(View, QStringLiteral("{G}"));
        return View;
    };
    {
        QWidget Window;
        QTreeWidget* View = Make(Window);
        // The columns as set up, when nothing is stored.
        EXPECT_EQ(View->header()->sectionSize(0), 104);
        EXPECT_EQ(View->topLevelItem(0)->text(0), QStringLiteral("a"));
        Window.show();
        // The header's menu: every column but the first, to show and hide.
        ASSERT_TRUE(View->header()->contextMenuPolicy() == Qt::CustomContextMenu);
        // Emitting the signal takes the place of a right click; the menu is then found by its
        // object name.
        emit View->header()->customContextMenuRequested(QPoint(5, 5));
        auto* Menu = View->header()->findChild<QMenu*>(QStringLiteral("HeaderPopupMenu"));
        ASSERT_TRUE(Menu);
        QStringList Items;
        for (QAction* A : Menu->actions())
            Items << A->text();
        EXPECT_EQ(Items, (QStringList{QStringLiteral("Nummer"), QStringLiteral("Kommentar")}));
        // The first column is not in the menu, so action 1 belongs to column 2, "Kommentar".
        Menu->actions()[1]->setChecked(false);
        EXPECT_TRUE(View->header()->isSectionHidden(2));
        Menu->close();
        View->header()->resizeSection(1, 80);
        View->sortByColumn(1, Qt::DescendingOrder);
        Window.hide();
    }
    // Read only after the window has been hidden and destroyed, so the layout must have been
    // written by then.
    EXPECT_FALSE(ReadUserParam(QStringLiteral("TreeOptions_{G}"), QStringLiteral("ColVisible2"), true).toBool());
    {
        QWidget Window;
        QTreeWidget* View = Make(Window);
        EXPECT_TRUE(View->header()->isSectionHidden(2));
        // Make set 60 and sorted by column 0 just before, so 80 and column 1 are restored values.
        // Descending by "Nummer" puts "c" on top.
        EXPECT_EQ(View->header()->sectionSize(1), 80);
        EXPECT_EQ(View->header()->sortIndicatorSection(), 1);
        EXPECT_EQ(View->topLevelItem(0)->text(1), QStringLiteral("c"));
    }
    UserParamStore = Saved;
}

} // namespace
