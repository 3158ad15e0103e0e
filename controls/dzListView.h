#pragma once
// A report-style list whose items each carry a data object with the row's
// GUID and free fields. A click on a column header sorts by that column
// (again: the other way round) in a natural order: digit runs by their value,
// dates by date. Check boxes, groups with a header line, column-resize and
// check-box events, and an export as an HTML table.
//
// The framework's list items are TListItem (a caption, sub-item texts and
// images, a check box, a group); the list's small images are a QList<QIcon>
// held by the caller (SetSmallImages), indexed by the items' image index.

#include "controls/DZProgress.h"
#include "rtl/DateUtils.h"

#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

namespace kl {

class TdzListView;
class TListviewDataItem;

class TListItem : public QTreeWidgetItem {
public:
    TListItem();

    QString Caption() const { return text(0); }
    void SetCaption(const QString& Value);
    QStringList SubItems() const { return FSubItems; }
    void SetSubItems(const QStringList& Value);
    void AddSubItem(const QString& Text, int ImageIndex = -1);
    int SubItemImage(int Index) const { return FSubItemImages.value(Index, -1); }
    void SetSubItemImage(int Index, int ImageIndex);
    // Integer values attached to the sub-items (the framework's objects).
    qintptr SubItemObject(int Index) const { return FSubItemObjects.value(Index, 0); }
    void SetSubItemObject(int Index, qintptr Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    bool Checked() const { return checkState(0) == Qt::Checked; }
    void SetChecked(bool Value);
    TListviewDataItem* Data() const { return FData; }
    void SetData(TListviewDataItem* Value) { FData = Value; }
    int GroupID() const { return FGroupID; }
    void SetGroupID(int Value);
    bool Selected() const { return isSelected(); }
    void SetSelected(bool Value) { setSelected(Value); }
    TdzListView* ListView() const;

private:
    friend class TdzListView;
    void UpdateSubItems();
    QStringList FSubItems;
    QList<int> FSubItemImages;
    QList<qintptr> FSubItemObjects;
    int FImageIndex = -1;
    int FGroupID = -1;
    TListviewDataItem* FData = nullptr;
    TdzListView* FListView = nullptr;
};

class TListviewDataItem {
public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    TColor BackgroundColor = TColor(-1);
    // fsBold, fsItalic ... or-ed.
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles Value);
    int Imageindex() const;
    bool Checked() const;

    TdzListView* listview = nullptr;
    TListItem* item = nullptr;
    int ItemType = 0;
    QString guid_nr;
    QString Hint;
    QString string1, string2, string3, String4;
    QString guid1, guid2, guid3, guid4;
    void* Pointer1 = nullptr;
    void* Pointer2 = nullptr;
    bool Boolean1 = false;
    bool Boolean2 = false;
    int Integer1 = 0;
    int Integer2 = 0;
    float Float1 = 0;
    float Float2 = 0;
    TDateTime Datum1 = 0;
    TDateTime Datum2 = 0;

private:
    friend class TdzListView;
    void Changed();
    QString FCaption;
    bool FActive = true;
    TColor FColor = TColor(-1);
    TFontStyles FFontStyle = 0;
};

// Natural order of two texts: 0 when equal, negative when A comes first.
// Dates in the program's date format by their distance in days; otherwise
// runs of digits by value (of any length) and other runs as the locale
// orders them, case-sensitive.
int NaturalCompare(const QString& A, const QString& B);

// HTML text of a caption or cell: &, <, >, " and every character outside
// ASCII as a numeric character reference.
QString HtmlEscape(const QString& Text);

class TdzListView : public QTreeWidget {
public:
    using TLVColumnResizeEvent = std::function<void(TdzListView* Sender, int columnindex, int columnwidth)>;
    using TToggleEvent = std::function<void(TdzListView* Sender, TListItem* item)>;
    using TColumnClickEvent = std::function<void(TdzListView* Sender, int Column)>;

    explicit TdzListView(QWidget* Parent = nullptr);
    ~TdzListView() override;

    bool ColumnSort = true;
    // The framework's column-click switch: Sort works only with both on.
    bool ColumnClick = true;
    bool NoEvents = false;
    int CurrentCol = 0;
    TLVColumnResizeEvent OnBeginColumnResize, OnColumnResize, OnEndColumnResize;
    TToggleEvent OnToggle;
    TColumnClickEvent OnColumnClick;

    // --- columns and the framework's items
    int AddColumn(const QString& Caption, int Width = 100);
    // Removes every column (the items keep their texts).
    void ClearColumns();
    int ColumnCount() const { return FColumnTags.size(); }
    QString ColumnCaption(int Index) const;
    int ColumnTag(int Index) const { return FColumnTags.value(Index); }
    void SetColumnTag(int Index, int Tag);
    // Image of a column header; a column with one gets no sort arrow.
    void SetColumnImage(int Index, int ImageIndex);
    int ItemCount() const { return FItems.size(); }
    TListItem* Item(int Index) const { return FItems.value(Index); }
    int IndexOf(const TListItem* Item) const { return FItems.indexOf(const_cast<TListItem*>(Item)); }
    TListItem* AddItem();
    TListItem* InsertItem(int Index);
    bool Checkboxes() const { return FCheckboxes; }
    void SetCheckboxes(bool Value);
    void SetSmallImages(const QList<QIcon>* Images);
    const QList<QIcon>* SmallImages() const { return FSmallImages; }
    QIcon ImageAt(int Index) const;

    // --- data items
    TListviewDataItem* AddDataitem(const QString& S, const QString& aGuid_Nr, int aItemtype, int imageindex,
                                   bool InsertOnTop = false, int InsertPos = 0);
    TListviewDataItem* GetDataitem(int Index) const;
    int IndexOfDataitem(const TListviewDataItem* di) const;
    TListviewDataItem* FindDataitem(const QString& guid_nr, const QString& guid1 = {}, const QString& guid2 = {}) const;
    TListviewDataItem* FindDataitemByName(const QString& text) const;
    TListItem* FindItemByName(const QString& text, int Start = 0) const;
    TListviewDataItem* SelectedDataitem() const;
    void SetSelectedDataitem(TListviewDataItem* Value);
    QString SelectedGuid() const;
    void SetSelectedGuid(const QString& Value);
    void DeselectAll();
    void CheckAll();
    void UncheckAll();
    int CheckCount() const;
    void Clear();
    void Delete(int Index);
    void DeleteDataitem(TListviewDataItem* di);

    void Sort(int Column, bool Direction, bool ObjectAsInteger = false);
    // Sort direction shown in the header of column Index, or -1 when none.
    int SortArrowColumn() const { return FArrowColumn; }
    bool SortArrowDown() const { return FArrowDown; }

    // --- groups
    void AddGroup(const QString& Header, int GroupId, int headeralign = 0);
    void RemoveGroup(int GroupId);
    void RemoveAllGroups();
    bool GroupViewEnabled() const { return FGroupView; }
    void SetGroupViewEnabled(bool Value);
    QString GetGroupname(int GroupID) const;
    // The header line of a group while group view is on (nullptr otherwise).
    QTreeWidgetItem* GroupHeaderItem(int GroupId) const;

    bool SaveToHTML(const QString& fname, bool center, bool Open);

    // Places the items in their order (and under their groups).
    void Relayout();
    void ItemChanged(TListItem* Item);

protected:
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct Group {
        int Id;
        QString Header;
        int Align;
        QTreeWidgetItem* Line = nullptr;
    };
    void HeaderClicked(int Section);
    void ApplySortArrow(int Column, bool Down);
    void TakeAll();
    void FreeDataItems();
    int CompareItems(const TListItem* A, const TListItem* B, int Column, bool Direction, bool ObjectAsInteger) const;

    QList<TListItem*> FItems;
    QList<int> FColumnTags;
    QList<int> FColumnImages;
    QList<Group> FGroups;
    const QList<QIcon>* FSmallImages = nullptr;
    bool FCheckboxes = false;
    bool FGroupView = false;
    int FArrowColumn = -1;
    bool FArrowDown = false;
    bool FResizing = false;
    int FResizeColumn = -1;
    QTreeWidgetItem* FPressItem = nullptr;
    Qt::CheckState FPressState = Qt::Unchecked;
};

} // namespace kl
