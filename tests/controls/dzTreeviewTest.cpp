/*
 * Tests a tree view whose nodes can carry a data item with check state, key, colour and font
 * style. Tree builds the five nodes most tests start from. A state of 0 means no box, 1 checked, 2
 * unchecked and 3 grey. Mouse and key events go to the view, and States reads the outcome from the
 * items. Further tests cover the search by key, the colours set by the delegate, sorting, and the
 * indented text form for saving and loading.
 */
#include "controls/dzTreeview.h"

#include "PaintedTestUtil.h"
#include "rtl/SysUtils.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kl;
using namespace kl::test;

namespace {

// Root "A" (checked) with children "A1" (unchecked), "A2" (no box) and
// "A2a" (checked) below A2; a second root "B" (unchecked).
struct Tree {
    TdzTreeview View;
    TTreenodeDataItem *A, *A1, *A2, *A2a, *B;
    Tree()
    {
        // The flag after the caption puts a node first among its siblings when true. The check
        // state follows it, and the 7 comes back as NodeType. A child is attached to the Node of
        // its parent's item.
        A = View.AddDatatreenode(nullptr, QStringLiteral("A"), false, 1, 0, 7, QStringLiteral("{A}"));
        A1 = View.AddDatatreenode(A->Node, QStringLiteral("A1"), false, 2, 1, 0, QStringLiteral("{A1}"));
        A2 = View.AddDatatreenode(A->Node, QStringLiteral("A2"), false, 0, 2, 0, QStringLiteral("{A2}"));
        A2a = View.AddDatatreenode(A2->Node, QStringLiteral("A2a"), false, 1, 3, 0, QStringLiteral("{A2a}"));
        B = View.AddDatatreenode(nullptr, QStringLiteral("B"), false, 2, 4, 0, QStringLiteral("{B}"));
        View.resize(240, 200);
        // Nodes must be expanded and the view shown, as ClickBox needs real rectangles on the
        // screen.
        View.expandAll();
        View.show();
    }
    // The order is that of the displayed tree: A, A1, A2, A2a, B.
    std::vector<int> States() const { return {A->Checkstate(), A1->Checkstate(), A2->Checkstate(), A2a->Checkstate(), B->Checkstate()}; }
    void ClickBox(TTreenodeDataItem* D) { QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, View.StateImageRect(D->Node).center()); }
};

} // namespace

TEST(TdzTreeview, AddedNodesCarryTheirData)
{
    Tree T;
    EXPECT_EQ(T.View.AbsoluteCount(), 5);
    EXPECT_EQ(T.A->Node->Text(), QStringLiteral("A"));
    EXPECT_EQ(T.A->NodeType, 7);
    EXPECT_TRUE(T.A->Aktiv());
    EXPECT_EQ(T.A->Color(), TColor(-1));
    EXPECT_EQ(T.A2a->Node->Level(), 2);
    // The index counts through all levels from the top: A is 0, A1 is 1, A2 is 2, A2a is 3.
    EXPECT_EQ(T.View.IndexOfDatatreenode(T.A2a), 3);
    EXPECT_EQ(T.View.IndexOfDatatreenode(nullptr), -1);
    auto* First = T.View.AddDatatreenode(nullptr, QStringLiteral("Z"), true, 0, -1, 0, {});
    EXPECT_EQ(T.View.TopItem(0), First->Node);
    T.A->SetBezeichnung(QStringLiteral("Anfang"));
    EXPECT_EQ(T.A->Node->Text(), QStringLiteral("Anfang"));
    T.View.DeleteDatatreenode(T.A1);
    // The new first node made it six, and deleting A1 brings it back to five.
    EXPECT_EQ(T.View.AbsoluteCount(), 5);
    // Takes the same running index as above, so 0 is the node "Z" added at the top.
    T.View.Delete(0);
    EXPECT_EQ(T.View.TopItem(0), T.A->Node);
    T.View.Clear();
    EXPECT_EQ(T.View.AbsoluteCount(), 0);
}

TEST(TdzTreeview, ClickOnTheBoxTogglesDownTheBranch)
{
    Tree T;
    int Toggled = 0;
    // The event comes once for the clicked node and not for the children changed with it; two
    // clicks therefore count 2.
    T.View.OnToggle = [&](TdzTreeview*, TTreeNode* N) {
        ++Toggled;
        EXPECT_EQ(N, T.A->Node);
    };
    // A goes from 1 to 2. A1 is 2 already and stays so: a child with a box directly below takes
    // its parent's new state instead of flipping its own.
    T.ClickBox(T.A);
    EXPECT_EQ(T.View.SelectedDatatreenode(), T.A);
    // Unchecked; A2 has no box and passes 0 on, so A2a is toggled.
    EXPECT_EQ(T.States(), (std::vector<int>{2, 2, 0, 2, 2}));
    T.ClickBox(T.A);
    EXPECT_EQ(T.States(), (std::vector<int>{1, 1, 0, 1, 2}));
    EXPECT_EQ(Toggled, 2);
    // A click on the caption selects without toggling.
    QTest::mouseClick(T.View.viewport(), Qt::LeftButton, {}, T.View.visualRect(T.View.IndexOf(T.B->Node)).center() + QPoint(20, 0));
    EXPECT_EQ(T.View.SelectedDatatreenode(), T.B);
    EXPECT_EQ(T.B->Checkstate(), 2);
    EXPECT_EQ(Toggled, 2);
    // The second click left A, A1 and A2a checked; B is unchecked and A2 has no box.
    EXPECT_EQ(T.View.CheckCount(), 3);
}

TEST(TdzTreeview, TristateCyclesCheckedGreyUnchecked)
{
    Tree T;
    T.View.TristateToggle = true;
    // Keeps the clicks to A itself, so A1 must still be 2 at the end.
    T.View.ToggleChilds = false;
    std::vector<int> Seen;
    for (int i = 0; i < 4; ++i) {
        T.ClickBox(T.A);
        Seen.push_back(T.A->Checkstate());
    }
    EXPECT_EQ(Seen, (std::vector<int>{3, 2, 1, 3}));
    EXPECT_EQ(T.A1->Checkstate(), 2);
}

TEST(TdzTreeview, SpaceTogglesTheSelectedNode)
{
    Tree T;
    std::vector<int> Keys;
    // The handler also receives the keys that the view acts on itself, so the spaces appear in the
    // list too.
    T.View.OnKeyDown = [&Keys](TdzTreeview*, QKeyEvent* E) { Keys.push_back(E->key()); };
    T.View.setFocus();
    T.View.SetSelectedDatatreenode(T.B);
    QTest::keyClick(&T.View, Qt::Key_Space);
    EXPECT_EQ(T.B->Checkstate(), 1);
    // A node without a box stays without, its children toggle.
    T.View.SetSelectedDatatreenode(T.A2);
    QTest::keyClick(&T.View, Qt::Key_Space);
    EXPECT_EQ(T.A2->Checkstate(), 0);
    EXPECT_EQ(T.A2a->Checkstate(), 2);
    // Three-state and down the branch: A becomes grey, A1 takes it, A2a
    // below the box-less A2 is toggled.
    T.View.TristateToggle = true;
    T.View.SetSelectedDatatreenode(T.A);
    QTest::keyClick(&T.View, Qt::Key_Space);
    // Before the key the states were 1, 2, 0, 2, 1. A goes on to 3 and A1 takes the 3, while A2a
    // steps from 2 to 1 by its own cycle.
    EXPECT_EQ(T.States(), (std::vector<int>{3, 3, 0, 1, 1}));
    QTest::keyClick(&T.View, Qt::Key_Delete);
    EXPECT_EQ(Keys, (std::vector<int>{Qt::Key_Space, Qt::Key_Space, Qt::Key_Space, Qt::Key_Delete}));
    T.View.CheckAll();
    // Checking or unchecking the whole tree gives no box to a node that has none; A2 stays 0.
    EXPECT_EQ(T.States(), (std::vector<int>{1, 1, 0, 1, 1}));
    T.View.UncheckAll();
    EXPECT_EQ(T.View.CheckCount(), 0);
    EXPECT_EQ(T.A2->Checkstate(), 0);
}

TEST(TdzTreeview, FindingAndSelectingByKey)
{
    Tree T;
    T.A1->guid_nr = QStringLiteral("{X}");
    T.B->guid_nr = QStringLiteral("{X}");
    T.A1->guid1 = QStringLiteral("{G}");
    // A1 and B now share the key, and a search by key alone gives B, the later one in the tree.
    T.View.SetSelectedGuid(QStringLiteral("{X}"));
    EXPECT_EQ(T.View.SelectedDatatreenode(), T.B);
    EXPECT_EQ(T.View.SelectedGuid(), QStringLiteral("{X}"));
    // An unknown key removes the selection instead of keeping the old one.
    T.View.SetSelectedGuid(QStringLiteral("{none}"));
    EXPECT_EQ(T.View.Selected(), nullptr);
    EXPECT_EQ(T.View.SelectedGuid(), QString());
    EXPECT_EQ(T.View.FindDatatreenode(QStringLiteral("{X}")), T.B);
    EXPECT_EQ(T.View.FindDatatreenode(QStringLiteral("{X}"), QStringLiteral("{G}")), T.A1);
    // Both keys have to match in the same node: "{A}" exists, but its item does not hold "{G}".
    EXPECT_EQ(T.View.FindDatatreenode(QStringLiteral("{A}"), QStringLiteral("{G}")), nullptr);
    EXPECT_EQ(T.View.FindDatatreenode(QString()), nullptr);
}

TEST(TdzTreeview, ColoursOfInactiveAndColouredNodes)
{
    Tree T;
    // Asks the delegate for the style option without painting. The palette of the view goes in
    // first, so that a colour the delegate leaves alone can be compared with it.
    auto Option = [&T](TTreenodeDataItem* D) {
        QStyleOptionViewItem O;
        O.palette = T.View.palette();
        static_cast<TdzTreeDelegate*>(T.View.itemDelegate())->InitOption(&O, T.View.IndexOf(D->Node));
        return O;
    };
    T.A1->SetColor(MakeRGB(200, 0, 0));
    T.A1->SetFontStyle(fsBold | fsItalic);
    QStyleOptionViewItem O = Option(T.A1);
    EXPECT_EQ(O.palette.color(QPalette::Text), QColor(200, 0, 0));
    // A node's own colour applies to normal text; on a selected row the usual highlight colour
    // remains.
    EXPECT_EQ(O.palette.color(QPalette::HighlightedText), T.View.palette().color(QPalette::HighlightedText));
    EXPECT_TRUE(O.font.bold());
    EXPECT_TRUE(O.font.italic());
    T.A1->SetAktiv(false);
    O = Option(T.A1);
    // The grey of an inactive node wins over its own colour, and this time on the selected row as
    // well.
    EXPECT_EQ(O.palette.color(QPalette::Text), QColor(192, 192, 192));
    EXPECT_EQ(O.palette.color(QPalette::HighlightedText), QColor(192, 192, 192));
    O = Option(T.B);
    EXPECT_EQ(O.palette.color(QPalette::Text), T.View.palette().color(QPalette::Text));
}

TEST(TdzTreeview, SortingByText)
{
    TdzTreeview V;
    for (const char* S : {"b", "a", "C"}) {
        TTreenodeDataItem* D = V.AddDatatreenode(nullptr, QString::fromLatin1(S), false, 0, -1, 0, {});
        V.AddDatatreenode(D->Node, QStringLiteral("z"), false, 0, -1, 0, {});
        V.AddDatatreenode(D->Node, QStringLiteral("y"), false, 0, -1, 0, {});
    }
    V.SetSortType(stText);
    TStringList L;
    V.GetItemList(L);
    // Upper and lower case count the same here, otherwise "C" would come first. The children are
    // sorted too, and one blank per level marks the depth.
    EXPECT_EQ(L.Text(), QStringLiteral("a\r\n y\r\n z\r\nb\r\n y\r\n z\r\nC\r\n y\r\n z\r\n"));
    V.SetSortType(stNone);
    // Arguments swapped for descending order. This compare respects case, so "b" comes before "a"
    // and "C" is last; ignoring case, "C" would be on top.
    V.OnCompare = [](TTreeNode* A, TTreeNode* B) { return QString::compare(B->Text(), A->Text()); };
    V.SetSortType(stData);
    EXPECT_EQ(V.TopItem(0)->Text(), QStringLiteral("b"));
}

TEST(TdzTreeview, IndentedTextList)
{
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("tree.txt"));
    {
        // The inner block destroys the saved tree, so what is loaded below can come from the file
        // alone.
        Tree T;
        T.View.SaveToFile(File);
    }
    TdzTreeview V;
    V.LoadFromFile(File);
    TStringList L;
    V.GetItemList(L);
    EXPECT_EQ(L.Text(), QStringLiteral("A\r\n A1\r\n A2\r\n  A2a\r\nB\r\n"));
    // The text form holds captions and depth, so loaded nodes have no data item and Data() must be
    // checked for null.
    EXPECT_EQ(V.NodeAt(3)->Data(), nullptr);

    TStringList Tabs;
    // Tabs count as levels just like blanks. Character 26 ends the list, so four nodes result and
    // the line after it is ignored.
    Tabs.SetText(QStringLiteral("R\r\n\tS\r\n\t\tT\r\nU\r\n") + QChar(26) + QStringLiteral("\r\nnot read\r\n"));
    V.SetItemList(Tabs);
    EXPECT_EQ(V.AbsoluteCount(), 4);
    EXPECT_EQ(V.NodeAt(2)->Level(), 2);

    TStringList Bad;
    // A line may be at most one level deeper than the one before; T jumps from level 1 to 3.
    Bad.SetText(QStringLiteral("R\r\n S\r\n   T\r\n"));
    try {
        V.SetItemList(Bad);
        ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), QStringLiteral("Invalid TreeNode Level"));
    }
    // The error does not undo the lines already read: R and S stay in the view.
    EXPECT_EQ(V.AbsoluteCount(), 2);
}

TEST(TdzTreeview, Screenshot)
{
    Tree T;
    T.View.SetImages(KLIcons()->ilProjectTree);
    T.A2->SetColor(MakeRGB(0, 0, 200));
    T.A2->SetFontStyle(fsBold);
    T.B->SetAktiv(false);
    // State 3 completes the picture, which now shows each of the states 0 to 3.
    T.View.AddDatatreenode(T.B->Node, QStringLiteral("B1 (grau)"), false, 3, 5, 0, {});
    // Needed again, because B had no child when the constructor expanded the tree.
    T.View.expandAll();
    T.View.SetSelectedDatatreenode(T.A1);
    EXPECT_TRUE(SaveScreenshot(T.View, QStringLiteral("dzTreeview")));
    EXPECT_EQ(T.View.StateImages()->Count(), 4);
    EXPECT_EQ(T.View.StateImages()->Image(3).size(), QSize(14, 13));
}
