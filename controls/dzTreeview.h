#pragma once
// A read-only tree for small trees in dialogs. Its nodes can carry check
// boxes (state 0 none, 1 checked, 2 unchecked, 3 grey) and a data item with
// a caption, an active flag, a colour, a font style, a node type, a GUID key
// and free fields. Check boxes toggle by click and Space, optionally
// three-state and down the branch; nodes are found and selected by their
// key; the captions can be read and written as an indented text list.

#include "base/KLIncludes.h"   // TFontStyles
#include "base/dzWindowFuncs.h" // TColor
#include "controls/FormKLIcons.h"
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

namespace kl {

class TdzTreeview;
class TTreenodeDataItem;

class TTreeNode {
public:
    QString Text() const { return FText; }
    int ImageIndex = -1;
    int SelectedIndex = -1;
    int StateIndex() const { return FStateIndex; }
    TTreenodeDataItem* Data() const { return FData.get(); }

    TTreeNode* Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TTreeNode* Item(int Index) const { return FChildren[size_t(Index)].get(); }
    int Index() const;           // among its siblings
    int Level() const;           // 0 at the top
    bool HasChildren() const { return !FChildren.empty(); }

private:
    friend class TdzTreeview;
    friend class TdzTreeModel;
    QString FText;
    int FStateIndex = 0;
    std::unique_ptr<TTreenodeDataItem> FData;
    TTreeNode* FParent = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

class TTreenodeDataItem {
public:
    QString Bezeichnung() const { return FBezeichnung; }
    void SetBezeichnung(const QString& Value);
    bool Aktiv() const { return FAktiv; }
    void SetAktiv(bool Value);
    // -1: the tree's normal colour.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles Value);
    int Imageindex() const;
    void SetImageindex(int Value);
    // The node's check state (0 none, 1 checked, 2 unchecked, 3 grey).
    int Checkstate() const;
    void SetCheckstate(int Value);

    // Caption, active flag, node type, key, check state, colour, image and
    // the free fields except Hint.
    void assign(const TTreenodeDataItem& Source);

    TdzTreeview* Treeview = nullptr;
    TTreeNode* Node = nullptr;
    int NodeType = 0;
    QString guid_nr;
    QString Hint;
    QString string1, string2, string3, String4;
    QString guid1, guid2, guid3, guid4;
    void* Pointer1 = nullptr;
    void* Pointer2 = nullptr;
    bool Boolean1 = false, Boolean2 = false;
    int Integer1 = 0, Integer2 = 0;
    double Float1 = 0, Float2 = 0;
    TDateTime Datum1 = 0, Datum2 = 0;

    void ClearFreeFields();

private:
    void Changed();
    QString FBezeichnung;
    bool FAktiv = true;
    TColor FColor = TColor(-1);
    TFontStyles FFontStyle = 0;
};

enum TSortType { stNone, stData, stText, stBoth };

using TToggleEvent = std::function<void(TdzTreeview* Sender, TTreeNode* Node)>;
// Negative, 0 or positive as A sorts before, with or after B.
using TTreeCompare = std::function<int(TTreeNode* A, TTreeNode* B)>;

class TdzTreeModel;

// Draws inactive nodes silver and coloured nodes in their colour.
class TdzTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TdzTreeDelegate(TdzTreeview* Tree);
    // The option an item is painted with.
    void InitOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const { initStyleOption(Option, Index); }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;

private:
    TdzTreeview* FTree;
};

class TdzTreeview : public QTreeView {
    Q_OBJECT
public:
    explicit TdzTreeview(QWidget* Parent = nullptr);
    ~TdzTreeview() override;

    bool TristateToggle = false;
    bool ToggleChilds = true;
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);
    TToggleEvent OnToggle;
    TTreeCompare OnCompare;
    // The tree's key event: every key, after the tree's own handling of Space.
    std::function<void(TdzTreeview* Sender, QKeyEvent* Event)> OnKeyDown;

    void SetImages(TPngImageList* Value);
    TPngImageList* Images() const { return FImages; }
    // The 14 x 13 check-box pictures: 0 and 1 checked, 2 unchecked, 3 grey.
    TPngImageList* StateImages() const { return FStateImages; }

    TTreenodeDataItem* AddDatatreenode(TTreeNode* ParentNode, const QString& Caption, bool AddFirst,
                                       int Checkstate, int ImageIndex, int NodeType, const QString& guid_nr);
    // A node without data item (as the indented list makes them).
    TTreeNode* AddChild(TTreeNode* ParentNode, const QString& Caption);
    void Clear(TTreeNode* ParentNode = nullptr);
    void Delete(int Index);
    void DeleteDatatreenode(TTreenodeDataItem* Item);
    TTreenodeDataItem* FindDatatreenode(const QString& guid_nr, const QString& guid1 = {},
                                        const QString& guid2 = {}) const;
    int IndexOfDatatreenode(const TTreenodeDataItem* Item) const;

    QString SelectedGuid() const;
    void SetSelectedGuid(const QString& Value);
    TTreenodeDataItem* SelectedDatatreenode() const;
    void SetSelectedDatatreenode(TTreenodeDataItem* Item);
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* Node);

    void CheckAll();
    void UncheckAll();
    int CheckCount() const;
    bool IsExpanded() const;
    void FullExpand() { expandAll(); }
    void Expand(TTreeNode* Node) { expand(IndexOf(Node)); }

    bool AlphaSort();
    bool CustomSort(const TTreeCompare& SortProc);

    void GetItemList(TStringList& AList) const;
    void SetItemList(const TStringList& AList);
    void SaveToFile(const QString& AFileName) const;
    void LoadFromFile(const QString& AFileName);

    // Toggles Node: Value 0 turns it on or off, another value sets it.
    void ToggleNode(TTreeNode* Node, int Value);
    void SetStateIndex(TTreeNode* Node, int Value);
    void SetNodeText(TTreeNode* Node, const QString& Text);

    // Nodes in tree order.
    int AbsoluteCount() const;
    TTreeNode* NodeAt(int AbsoluteIndex) const;
    int TopCount() const { return FRoot.Count(); }
    TTreeNode* TopItem(int Index) const { return FRoot.Item(Index); }

    QModelIndex IndexOf(TTreeNode* Node) const;
    TTreeNode* NodeOf(const QModelIndex& Index) const;
    // The rectangle of a node's check box in the viewport.
    QRect StateImageRect(TTreeNode* Node) const;

    bool NoEvents() const { return FNoEvents; }
    void ItemChanged(TTreeNode* Node);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    friend class TdzTreeModel;
    void RemoveNode(TTreeNode* Node);
    void ForEach(const std::function<void(TTreeNode*)>& F) const;
    void SortChildren(TTreeNode* Parent, const TTreeCompare& Cmp);
    void ToggleSelected();

    TTreeNode FRoot;
    TdzTreeModel* FModel;
    TdzTreeDelegate* FDelegate;
    QPointer<TPngImageList> FImages;
    TPngImageList* FStateImages;
    TSortType FSortType = stNone;
    bool FNoEvents = false;
};

} // namespace kl
