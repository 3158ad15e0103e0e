/*
 * Extends QTreeWidget to a report list with data items, groups, check boxes, sorting and HTML
 * export. FItems owns the rows and keeps their logical order; the tree only displays them, and
 * Relayout rebuilds it after a sort or a group change. A row and its TListviewDataItem point at
 * each other, and the data item's setters reach the row through ItemChanged unless NoEvents is
 * set. A header click flips the column's tag, which holds the sort direction, and sorts with
 * NaturalCompare. Rows must be added and removed through the list's own methods, or FItems and the
 * tree fall out of step.
 */
#include "controls/dzListView.h"

#include "base/dzFuncs.h"
#include "base/dzShell.h"
#include "base/dzWindowFuncs.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace kl {

// ------------------------------------------------------------ TListItem

TListItem::TListItem() : QTreeWidgetItem(QTreeWidgetItem::UserType)
{
    // The check flag is left out here; InsertItem and SetCheckboxes add it when the list shows
    // check boxes.
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

TdzListView* TListItem::ListView() const
{
    return FListView;
}

void TListItem::SetCaption(const QString& Value)
{
    setText(0, Value);
}

void TListItem::SetSubItems(const QStringList& Value)
{
    // Only the texts are replaced. Images are kept by index, so one set earlier for position 2
    // still belongs to position 2.
    FSubItems = Value;
    UpdateSubItems();
}

void TListItem::AddSubItem(const QString& Text, int ImageIndex)
{
    FSubItems << Text;
    // SetSubItems can leave more texts than images, so the gap is filled with -1 (no image). With
    // three texts and no images, adding a fourth gives -1, -1, -1 and then ImageIndex at position
    // 3.
    while (FSubItemImages.size() < FSubItems.size())
        FSubItemImages << -1;
    FSubItemImages[FSubItems.size() - 1] = ImageIndex;
    UpdateSubItems();
}

void TListItem::SetSubItemImage(int Index, int ImageIndex)
{
    // Grows the list as far as Index, so an image may be set before its text exists. Index must
    // not be negative.
    while (FSubItemImages.size() <= Index)
        FSubItemImages << -1;
    FSubItemImages[Index] = ImageIndex;
    UpdateSubItems();
}

void TListItem::SetSubItemObject(int Index, qintptr Value)
{
    while (FSubItemObjects.size() <= Index)
        FSubItemObjects << 0;
    FSubItemObjects[Index] = Value;
}

void TListItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    // The index is kept even when no icon can be found for it, so that SetSmallImages can resolve
    // it again once there is an image list.
    setIcon(0, FListView ? FListView->ImageAt(Value) : QIcon());
}

void TListItem::SetChecked(bool Value)
{
    setCheckState(0, Value ? Qt::Checked : Qt::Unchecked);
}

void TListItem::SetGroupID(int Value)
{
    if (FGroupID == Value)
        return;
    FGroupID = Value;
    // In group view the group decides which header line is the row's parent, so the tree has to be
    // rebuilt. Otherwise the id is just stored for later.
    if (FListView && FListView->GroupViewEnabled())
        FListView->Relayout();
}

void TListItem::UpdateSubItems()
{
    // Sub item i is shown in column i + 1, because column 0 holds the caption.
    for (int i = 0; i < FSubItems.size(); ++i) {
        setText(i + 1, FSubItems[i]);
        setIcon(i + 1, FListView ? FListView->ImageAt(SubItemImage(i)) : QIcon());
    }
    // Clears texts left over from a longer list: going from three sub items to one empties columns
    // 2 and 3.
    for (int c = FSubItems.size() + 1; c < columnCount(); ++c)
        setText(c, QString());
}

// ------------------------------------------------------------ TListviewDataItem

void TListviewDataItem::Changed()
{
    // With NoEvents set the new value is stored but the row keeps its old look until the next
    // ItemChanged or Relayout. A data item without a row only causes a repaint.
    if (listview && !listview->NoEvents) {
        if (item)
            listview->ItemChanged(item);
        listview->viewport()->update();
    }
}

void TListviewDataItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    // The comparison avoids writing an equal text, which would make the tree report a change where
    // there is none.
    if (item && item->Caption() != Value)
        item->SetCaption(Value);
}

void TListviewDataItem::SetActive(bool Value)
{
    if (FActive == Value)
        return;
    FActive = Value;
    Changed();
}

void TListviewDataItem::SetColor(TColor Value)
{
    if (FColor == Value)
        return;
    FColor = Value;
    Changed();
}

void TListviewDataItem::SetFontStyle(TFontStyles Value)
{
    if (FFontStyle == Value)
        return;
    FFontStyle = Value;
    Changed();
}

int TListviewDataItem::Imageindex() const
{
    return item ? item->ImageIndex() : -1;
}

bool TListviewDataItem::Checked() const
{
    return item && item->Checked();
}

// ------------------------------------------------------------ natural order

namespace {

struct Run {
    QStringView Text;
    bool Digits;
};

// Cuts S into alternating runs of digits and other characters: "A12b" gives "A", "12", "b". The
// runs are views into S, so S must outlive the list.
QList<Run> SplitRuns(const QString& S)
{
    QList<Run> Runs;
    qsizetype i = 0;
    while (i < S.size()) {
        const bool D = S[i].isDigit();
        qsizetype j = i + 1;
        while (j < S.size() && S[j].isDigit() == D)
            ++j;
        Runs.push_back({QStringView(S).mid(i, j - i), D});
        i = j;
    }
    return Runs;
}

// Two digit runs by value, whatever their length.
int CompareNumbers(QStringView A, QStringView B)
{
    auto Strip = [](QStringView S) {
        qsizetype k = 0;
        // Strips leading zeros but keeps the last digit, so "000" becomes "0" and never an empty
        // text.
        while (k + 1 < S.size() && S[k] == u'0')
            ++k;
        return S.mid(k);
    };
    const QStringView a = Strip(A);
    const QStringView b = Strip(B);
    // Without leading zeros the longer run is the larger number: "007" against "12" becomes "7"
    // against "12" and gives -1. Nothing is converted to an integer, so long digit runs cannot
    // overflow.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (qsizetype k = 0; k < a.size(); ++k)
        if (a[k] != b[k])
            return a[k].digitValue() < b[k].digitValue() ? -1 : 1;
    return 0;
}

const QCollator& Collator()
{
    // Built once on first use and then shared, since a sort calls for it on each text comparison.
    // The locale is fixed to German, so the order does not depend on the system's settings.
    static const QCollator C = [] {
        QCollator X(QLocale(QLocale::German, QLocale::Germany));
        X.setCaseSensitivity(Qt::CaseSensitive);
        return X;
    }();
    return C;
}

// Only texts that look like a date (digits and the date separator, at
// least two separators) are read as one.
bool LooksLikeDate(const QString& S, TDateTime& Value)
{
    if (S.count(FormatSettings.DateSeparator) < 2)
        return false;
    return TryStrToDate(S, Value);
}

} // namespace

int NaturalCompare(const QString& A, const QString& B)
{
    if (A == B)
        return 0;
    TDateTime DA = 0, DB = 0;
    // Two dates compare by their distance in days, so only the sign of the result has a meaning,
    // not its size. Read as day, month and year, 02.01.2024 against 01.02.2024 gives -30, while
    // comparing digit runs would put the first one later.
    if (LooksLikeDate(A, DA) && LooksLikeDate(B, DB))
        return int(std::lround(DA - DB));
    const QList<Run> RA = SplitRuns(A);
    const QList<Run> RB = SplitRuns(B);
    const qsizetype N = qMin(RA.size(), RB.size());
    // The first differing run decides. "Datei 9" and "Datei 10" share the run "Datei ", then 9
    // against 10 gives -1, where a plain text order would put "10" first.
    for (qsizetype i = 0; i < N; ++i) {
        int C;
        if (RA[i].Digits && RB[i].Digits)
            C = CompareNumbers(RA[i].Text, RB[i].Text);
        else
            C = Collator().compare(RA[i].Text, RB[i].Text);
        if (C != 0)
            return C;
    }
    return 0;
}

QString HtmlEscape(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar C = Text[i];
        if (C == u'&')
            R += QStringLiteral("&amp;");
        else if (C == u'<')
            R += QStringLiteral("&lt;");
        else if (C == u'>')
            R += QStringLiteral("&gt;");
        else if (C == u'"')
            R += QStringLiteral("&quot;");
        else if (C.unicode() < 128)
            R += C;
        else {
            // Characters beyond ASCII become decimal references, "ü" for instance 252. A surrogate
            // pair is joined into one code point and its second half skipped, because two separate
            // references to the halves would not name a character. SaveToHTML relies on the pure
            // ASCII result.
            char32_t Code = C.unicode();
            if (C.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
                Code = QChar::surrogateToUcs4(C, Text[i + 1]);
                ++i;
            }
            R += QStringLiteral("&#%1;").arg(uint(Code));
        }
    }
    return R;
}

// ------------------------------------------------------------ TdzListView

TdzListView::TdzListView(QWidget* Parent) : QTreeWidget(Parent)
{
    setRootIsDecorated(false);
    setIndentation(0);
    setItemsExpandable(false);
    setUniformRowHeights(false);
    setAllColumnsShowFocus(true);  // row select
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // read-only
    setSortingEnabled(false);
    setColumnCount(0);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setStretchLastSection(false);
    // Mouse events of the header arrive at its viewport, so the filter has to sit there for
    // eventFilter to see the button release that ends a resize.
    header()->viewport()->installEventFilter(this);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int S) { HeaderClicked(S); });
    connect(header(), &QHeaderView::sectionResized, this, [this](int Index, int, int NewSize) {
        // The signal comes repeatedly during a drag. The first one opens the resize with
        // OnBeginColumnResize, each one reports through OnColumnResize, and eventFilter closes it.
        if (!FResizing) {
            FResizing = true;
            FResizeColumn = Index;
            if (OnBeginColumnResize)
                OnBeginColumnResize(this, Index, NewSize);
        }
        FResizeColumn = Index;
        if (OnColumnResize)
            OnColumnResize(this, Index, NewSize);
    });
}

TdzListView::~TdzListView()
{
    // Must run here, while FItems and FGroups still exist: Clear takes the rows out of the tree
    // before deleting them, so the base class destructor finds none left to delete a second time.
    Clear();
}

int TdzListView::AddColumn(const QString& Caption, int Width)
{
    const int Index = FColumnTags.size();
    // Tags and images run parallel to the columns and grow together with them; ClearColumns
    // empties both for the same reason. A tag of 1 stands for descending order, an image of -1 for
    // none.
    FColumnTags << 0;
    FColumnImages << -1;
    setColumnCount(Index + 1);
    headerItem()->setText(Index, Caption);
    setColumnWidth(Index, Width);
    return Index;
}

void TdzListView::ClearColumns()
{
    FColumnTags.clear();
    FColumnImages.clear();
    setColumnCount(0);
}

QString TdzListView::ColumnCaption(int Index) const
{
    return headerItem()->text(Index);
}

void TdzListView::SetColumnTag(int Index, int Tag)
{
    if (Index >= 0 && Index < FColumnTags.size())
        FColumnTags[Index] = Tag;
}

void TdzListView::SetColumnImage(int Index, int ImageIndex)
{
    if (Index < 0 || Index >= FColumnImages.size())
        return;
    FColumnImages[Index] = ImageIndex;
    headerItem()->setIcon(Index, ImageAt(ImageIndex));
}

TListItem* TdzListView::AddItem()
{
    return InsertItem(FItems.size());
}

TListItem* TdzListView::InsertItem(int Index)
{
    auto* I = new TListItem;
    I->FListView = this;
    if (FCheckboxes) {
        I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
        I->setCheckState(0, Qt::Unchecked);
    }
    // An index outside the list is clamped: -5 inserts at the front, 99 in a list of three
    // appends.
    Index = qBound(0, Index, int(FItems.size()));
    FItems.insert(Index, I);
    // Without groups a row has the same index in FItems and in the tree. In group view the top
    // level holds the header lines instead, so the position must come from a rebuild.
    if (FGroupView)
        Relayout();
    else
        insertTopLevelItem(Index, I);
    return I;
}

void TdzListView::SetCheckboxes(bool Value)
{
    FCheckboxes = Value;
    for (TListItem* I : FItems) {
        if (Value) {
            I->setFlags(I->flags() | Qt::ItemIsUserCheckable);
            // A row without a check state shows no box, so new boxes start unchecked while an
            // existing state is kept. Switching the boxes off removes the states, and switching
            // them on again does not bring them back.
            if (I->data(0, Qt::CheckStateRole).isNull())
                I->setCheckState(0, Qt::Unchecked);
        } else {
            I->setFlags(I->flags() & ~Qt::ItemIsUserCheckable);
            I->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

void TdzListView::SetSmallImages(const QList<QIcon>* Images)
{
    // Only the pointer is kept, so the image list must outlive its use here. Setting each index
    // again fetches the icons anew; later changes to the list's contents need another call.
    FSmallImages = Images;
    for (TListItem* I : FItems) {
        I->SetImageIndex(I->ImageIndex());
        I->UpdateSubItems();
    }
}

QIcon TdzListView::ImageAt(int Index) const
{
    if (!FSmallImages || Index < 0 || Index >= FSmallImages->size())
        return QIcon();
    return FSmallImages->at(Index);
}

void TdzListView::ItemChanged(TListItem* Item)
{
    if (!Item)
        return;
    const TListviewDataItem* D = Item->Data();
    for (int c = 0; c < columnCount(); ++c) {
        // Each column starts from the list's own font, so a style that was switched off
        // disappears. A colour of -1 means none: the role is then cleared and the row falls back
        // to the palette.
        QFont F = font();
        if (D) {
            F.setBold(D->FontStyle() & fsBold);
            F.setItalic(D->FontStyle() & fsItalic);
            F.setUnderline(D->FontStyle() & fsUnderline);
            F.setStrikeOut(D->FontStyle() & fsStrikeOut);
        }
        Item->setFont(c, F);
        if (D && D->Color() != TColor(-1))
            Item->setForeground(c, TColorToQColor(D->Color()));
        else
            Item->setData(c, Qt::ForegroundRole, QVariant());
        if (D && D->BackgroundColor != TColor(-1))
            Item->setBackground(c, TColorToQColor(D->BackgroundColor));
        else
            Item->setData(c, Qt::BackgroundRole, QVariant());
    }
}

// --- data items

TListviewDataItem* TdzListView::AddDataitem(const QString& S, const QString& aGuid_Nr, int aItemtype,
                                            int imageindex, bool InsertOnTop, int InsertPos)
{
    // The former value is saved rather than set to false at the end, so a caller that has already
    // suppressed events keeps them suppressed after adding many rows.
    const bool Saved = NoEvents;
    NoEvents = true;
    auto* D = new TListviewDataItem;
    // InsertPos counts only together with InsertOnTop; otherwise the row is appended.
    TListItem* I = InsertOnTop ? InsertItem(InsertPos) : AddItem();
    D->listview = this;
    D->item = I;
    I->SetData(D);
    I->SetImageIndex(imageindex);
    D->SetCaption(S);
    // The fields are written directly instead of through the setters, as a fresh row has nothing
    // to refresh.
    D->FActive = true;
    D->FColor = TColor(-1);
    D->BackgroundColor = TColor(-1);
    D->ItemType = aItemtype;
    D->guid_nr = aGuid_Nr;
    NoEvents = Saved;
    return D;
}

TListviewDataItem* TdzListView::GetDataitem(int Index) const
{
    const TListItem* I = Item(Index);
    return I ? I->Data() : nullptr;
}

int TdzListView::IndexOfDataitem(const TListviewDataItem* di) const
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Data() == di)
            return i;
    return -1;
}

TListviewDataItem* TdzListView::FindDataitem(const QString& guid_nr, const QString& guid1,
                                             const QString& guid2) const
{
    if (guid_nr.isEmpty())
        return nullptr;
    // Searches from the end, so among duplicates the last row wins. An empty guid1 or guid2
    // matches anything, whereas an empty guid_nr finds nothing.
    for (int i = FItems.size() - 1; i >= 0; --i) {
        TListviewDataItem* D = FItems[i]->Data();
        if (D && D->guid_nr == guid_nr && (guid1.isEmpty() || D->guid1 == guid1) &&
            (guid2.isEmpty() || D->guid2 == guid2))
            return D;
    }
    return nullptr;
}

TListviewDataItem* TdzListView::FindDataitemByName(const QString& text) const
{
    if (text.isEmpty())
        return nullptr;
    for (int i = FItems.size() - 1; i >= 0; --i) {
        TListviewDataItem* D = FItems[i]->Data();
        if (D && MatchWildcard(D->Caption(), text))
            return D;
    }
    return nullptr;
}

TListItem* TdzListView::FindItemByName(const QString& text, int Start) const
{
    // Runs forward, unlike FindDataitemByName, so passing the last hit's index plus one as Start
    // finds the next match. Both sides are put in upper case to ignore case.
    for (int i = qMax(0, Start); i < FItems.size(); ++i)
        if (MatchWildcard(FItems[i]->Caption().toUpper(), text.toUpper()))
            return FItems[i];
    return nullptr;
}

TListviewDataItem* TdzListView::SelectedDataitem() const
{
    for (TListItem* I : FItems)
        if (I->isSelected())
            return I->Data();
    return nullptr;
}

void TdzListView::SetSelectedDataitem(TListviewDataItem* Value)
{
    if (!Value || !Value->item)
        return;
    setCurrentItem(Value->item);
    Value->item->setSelected(true);
    scrollToItem(Value->item);
}

QString TdzListView::SelectedGuid() const
{
    const TListviewDataItem* D = SelectedDataitem();
    return D ? D->guid_nr : QString();
}

void TdzListView::SetSelectedGuid(const QString& Value)
{
    // The old selection goes first, so an empty or unknown value leaves nothing selected.
    DeselectAll();
    if (Value.isEmpty())
        return;
    for (int i = FItems.size() - 1; i >= 0; --i)
        if (FItems[i]->Data() && FItems[i]->Data()->guid_nr == Value) {
            SetSelectedDataitem(FItems[i]->Data());
            return;
        }
}

void TdzListView::DeselectAll()
{
    clearSelection();
}

void TdzListView::CheckAll()
{
    for (TListItem* I : FItems)
        I->SetChecked(true);
}

void TdzListView::UncheckAll()
{
    for (TListItem* I : FItems)
        I->SetChecked(false);
}

int TdzListView::CheckCount() const
{
    return int(std::count_if(FItems.begin(), FItems.end(), [](const TListItem* I) { return I->Checked(); }));
}

void TdzListView::FreeDataItems()
{
    for (TListItem* I : FItems) {
        delete I->Data();
        // Clearing the pointer keeps the row, which lives on, from referring to a freed data item.
        I->SetData(nullptr);
    }
}

void TdzListView::Clear()
{
    const bool Saved = NoEvents;
    NoEvents = true;
    FreeDataItems();
    // The rows must leave the tree before they are deleted: a group's header line deletes its
    // children along with itself, and qDeleteAll would then free them again.
    TakeAll();
    qDeleteAll(FItems);
    FItems.clear();
    NoEvents = Saved;
}

void TdzListView::Delete(int Index)
{
    TListItem* I = Item(Index);
    if (!I)
        return;
    delete I->Data();
    I->SetData(nullptr);
    // Removed from FItems while the pointer is still valid; the data item went before, since the
    // list owns both.
    FItems.removeAt(Index);
    delete I;  // leaves the tree by itself
}

void TdzListView::DeleteDataitem(TListviewDataItem* di)
{
    // The data item is freed in either case, together with its row when it has one here. The
    // caller must not use the pointer afterwards.
    const int Index = IndexOfDataitem(di);
    if (Index >= 0)
        Delete(Index);
    else
        delete di;
}

// --- sorting

void TdzListView::HeaderClicked(int Section)
{
    if (!ColumnSort) {
        if (OnColumnClick)
            OnColumnClick(this, Section);
        return;
    }
    // The first click on a column sets tag 1 (descending), the next click on the same column 0
    // (ascending). Coming from another column starts with 1 again, whatever tag was left there.
    const int Tag = (Section == CurrentCol && ColumnTag(Section) == 1) ? 0 : 1;
    SetColumnTag(Section, Tag);
    CurrentCol = Section;
    if (OnColumnClick)
        OnColumnClick(this, Section);
    // The tag is read again rather than taken from Tag, so a handler of OnColumnClick can still
    // change the direction with SetColumnTag.
    Sort(Section, ColumnTag(Section) == 1, false);
}

void TdzListView::ApplySortArrow(int Column, bool Down)
{
    // A column with its own header image shows no arrow. FArrowColumn becomes -1 then, which also
    // stops resizeEvent from drawing one.
    if (Column < 0 || Column >= FColumnImages.size() || FColumnImages[Column] >= 0) {
        header()->setSortIndicatorShown(false);
        FArrowColumn = -1;
        return;
    }
    FArrowColumn = Column;
    FArrowDown = Down;
    // The down arrow for a descending order: Qt's header draws its
    // "ascending" indicator as the down arrow (QStyleOptionHeader::SortDown).
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(Column, Down ? Qt::AscendingOrder : Qt::DescendingOrder);
}

int TdzListView::CompareItems(const TListItem* A, const TListItem* B, int c, bool Direction,
                              bool ObjectAsInteger) const
{
    if (c < 0 || A->SubItems().size() < c)
        return 0;
    int R;
    if (ObjectAsInteger) {
        // Compares the stored numbers; column 0 has none, so the address of the data item serves
        // as its value. Sub item c - 1 belongs to column c.
        const qintptr a = c == 0 ? qintptr(A->Data()) : A->SubItemObject(c - 1);
        const qintptr b = c == 0 ? qintptr(B->Data()) : B->SubItemObject(c - 1);
        R = a < b ? -1 : a > b ? 1 : 0;
    } else {
        const QString TA = c == 0 ? A->Caption() : A->SubItems().value(c - 1);
        const QString TB = c == 0 ? B->Caption() : B->SubItems().value(c - 1);
        R = NaturalCompare(TA, TB);
        // Equal texts are ordered by image index, so a column that shows only icons can be sorted
        // too.
        if (R == 0)
            R = c == 0 ? A->ImageIndex() - B->ImageIndex() : A->SubItemImage(c - 1) - B->SubItemImage(c - 1);
    }
    // Reversing the sign leaves 0 as it is, so rows that compare equal keep their order in both
    // directions.
    return Direction ? -R : R;
}

void TdzListView::Sort(int Column, bool Direction, bool ObjectAsInteger)
{
    if (!ColumnSort || !ColumnClick)
        return;
    ApplySortArrow(Column, Direction);
    // Relayout takes the rows out of the tree, which loses the current row and the selection, so
    // both are noted before and restored after it.
    TListItem* Current = dynamic_cast<TListItem*>(currentItem());
    QList<TListItem*> Selected;
    for (TListItem* I : FItems)
        if (I->isSelected())
            Selected << I;
    // A stable sort keeps the order of equal rows, so sorting by one column and then by another
    // leaves the first as the order within ties.
    std::stable_sort(FItems.begin(), FItems.end(), [&](const TListItem* A, const TListItem* B) {
        return CompareItems(A, B, Column, Direction, ObjectAsInteger) < 0;
    });
    Relayout();
    // NoUpdate moves only the current row; the selection is restored separately below, as the
    // current row need not be selected.
    if (Current)
        setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
    for (TListItem* I : Selected)
        I->setSelected(true);
}

void TdzListView::resizeEvent(QResizeEvent* Event)
{
    QTreeWidget::resizeEvent(Event);
    if (FArrowColumn >= 0)
        ApplySortArrow(CurrentCol, ColumnTag(CurrentCol) == 1);
}

// --- layout and groups

void TdzListView::TakeAll()
{
    // Rows are detached but not deleted, since FItems owns them. This comes before the header
    // lines are freed, because deleting a line would delete the rows still below it.
    for (TListItem* I : FItems)
        if (QTreeWidgetItem* P = I->parent())
            P->removeChild(I);
        else if (const int Top = indexOfTopLevelItem(I); Top >= 0)
            takeTopLevelItem(Top);
    for (Group& G : FGroups)
        if (G.Line) {
            delete G.Line;
            G.Line = nullptr;
        }
    // After the loops above no row is left in the tree, so deleting the remaining top-level items
    // cannot touch FItems.
    while (topLevelItemCount() > 0)
        delete takeTopLevelItem(0);
}

void TdzListView::Relayout()
{
    // Taking out and adding rows would otherwise report changes of the current item and the
    // selection to listeners. The former state is put back at the end, so nested blocking
    // survives.
    const bool Blocked = blockSignals(true);
    TakeAll();
    if (!FGroupView) {
        for (TListItem* I : FItems)
            addTopLevelItem(I);
    } else {
        for (Group& G : FGroups) {
            G.Line = new QTreeWidgetItem;
            G.Line->setText(0, G.Header);
            G.Line->setFlags(Qt::ItemIsEnabled);
            QFont F = font();
            F.setBold(true);
            G.Line->setFont(0, F);
            G.Line->setForeground(0, palette().color(QPalette::Highlight).darker(130));
            G.Line->setTextAlignment(0, G.Align == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                      : G.Align == 2 ? Qt::AlignCenter
                                                     : Qt::AlignRight | Qt::AlignVCenter);
            addTopLevelItem(G.Line);
            // Spanning and expanding take effect only on an item already in a tree, so both follow
            // addTopLevelItem.
            G.Line->setFirstColumnSpanned(true);
            // A row whose id matches no group stays in FItems but is not shown. When two groups
            // share an id, the first gets the rows, as addChild ignores an item that already has a
            // parent.
            for (TListItem* I : FItems)
                if (I->GroupID() == G.Id)
                    G.Line->addChild(I);
            G.Line->setExpanded(true);
        }
    }
    // Applies the colours and fonts of the data items again, which covers changes made while
    // NoEvents was set.
    for (TListItem* I : FItems)
        ItemChanged(I);
    blockSignals(Blocked);
}

void TdzListView::AddGroup(const QString& Header, int GroupId, int headeralign)
{
    FGroups.push_back({GroupId, Header, headeralign, nullptr});
    if (FGroupView)
        Relayout();
}

void TdzListView::RemoveGroup(int GroupId)
{
    for (int i = 0; i < FGroups.size(); ++i)
        if (FGroups[i].Id == GroupId) {
            // The tree is taken apart while the entry still holds its header line, so the line is
            // freed before the entry goes.
            TakeAll();
            FGroups.removeAt(i);
            Relayout();
            return;
        }
}

void TdzListView::RemoveAllGroups()
{
    TakeAll();
    FGroups.clear();
    Relayout();
}

void TdzListView::SetGroupViewEnabled(bool Value)
{
    if (FGroupView == Value)
        return;
    FGroupView = Value;
    Relayout();
}

QString TdzListView::GetGroupname(int GroupID) const
{
    for (const Group& G : FGroups)
        if (G.Id == GroupID)
            return G.Header;
    return QString();
}

QTreeWidgetItem* TdzListView::GroupHeaderItem(int GroupId) const
{
    // The pointer is valid only until the next Relayout, which creates new header lines; without
    // group view it is nullptr.
    for (const Group& G : FGroups)
        if (G.Id == GroupId)
            return G.Line;
    return nullptr;
}

// --- check boxes and resizing

void TdzListView::keyReleaseEvent(QKeyEvent* Event)
{
    QTreeWidget::keyReleaseEvent(Event);
    // Auto-repeat is left out, so holding the space bar reports one toggle when it is let go.
    if (Event->key() == Qt::Key_Space && !Event->isAutoRepeat() && FCheckboxes && OnToggle)
        if (auto* I = dynamic_cast<TListItem*>(currentItem()); I && I->isSelected())
            OnToggle(this, I);
}

void TdzListView::mousePressEvent(QMouseEvent* Event)
{
    FPressItem = itemAt(Event->position().toPoint());
    // The state is noted before the base class sees the press, so that mouseReleaseEvent can tell
    // a click on the box from one elsewhere in the row.
    FPressState = FPressItem ? FPressItem->checkState(0) : Qt::Unchecked;
    QTreeWidget::mousePressEvent(Event);
}

void TdzListView::mouseReleaseEvent(QMouseEvent* Event)
{
    QTreeWidget::mouseReleaseEvent(Event);
    // A release on the check box toggles it.
    auto* I = dynamic_cast<TListItem*>(itemAt(Event->position().toPoint()));
    // The cast drops group header lines. A toggle counts only if press and release hit the same
    // row and its state changed in between.
    if (I && I == FPressItem && FCheckboxes && I->checkState(0) != FPressState && OnToggle)
        OnToggle(this, I);
    FPressItem = nullptr;
}

bool TdzListView::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == header()->viewport() && Event->type() == QEvent::MouseButtonRelease && FResizing) {
        // Reset before the handler runs, so a width it sets begins a new resize instead of
        // belonging to the finished one.
        FResizing = false;
        if (OnEndColumnResize)
            OnEndColumnResize(this, FResizeColumn, columnWidth(FResizeColumn));
    }
    return QTreeWidget::eventFilter(Watched, Event);
}

// --- export

bool TdzListView::SaveToHTML(const QString& fname, bool center, bool Open)
{
    const QFileInfo Info(fname);
    // Only the last extension is replaced: "out/Liste.v2.txt" is written to "out/Liste.v2.html".
    const QString Path = Info.path() + QLatin1Char('/') + Info.completeBaseName() + QStringLiteral(".html");
    if (!QDir().mkpath(Info.path()))
        return false;
    QStringList L;
    L << QStringLiteral("<html>") << QStringLiteral("<head>")
      << QStringLiteral("<title>HTML-Ansicht: ") + HtmlEscape(objectName()) + QStringLiteral("</title>")
      << QStringLiteral("</head>") << QStringLiteral("<table border=\"1\" bordercolor=\"#000000\">")
      << QStringLiteral("<tr>");
    for (int c = 0; c < ColumnCount(); ++c)
        L << (center ? QStringLiteral("<td><b><center>") + HtmlEscape(ColumnCaption(c)) + QStringLiteral("</center></b></td>")
                     : QStringLiteral("<td><b>") + HtmlEscape(ColumnCaption(c)) + QStringLiteral("</b></td>"));
    L << QStringLiteral("</tr>");
    // Rows come from FItems, so they follow the current sort order, and group headers are not
    // written. An empty sub item becomes "-" to keep its cell visible.
    for (const TListItem* I : FItems) {
        L << QStringLiteral("<tr>") << QStringLiteral("<td>") + HtmlEscape(I->Caption()) + QStringLiteral("</td>");
        for (const QString& S : I->SubItems())
            L << (S.isEmpty() ? QStringLiteral("<td>-</td>") : QStringLiteral("<td>") + HtmlEscape(S) + QStringLiteral("</td>"));
        L << QStringLiteral("</tr>");
    }
    L << QStringLiteral("</table>") << QStringLiteral("</html>");
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an earlier file intact. The result is opened only after that.
    QSaveFile F(Path);
    if (!F.open(QIODevice::WriteOnly))
        return false;
    // Only ASCII is left after escaping, which every code page writes alike.
    F.write((L.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLatin1());
    if (!F.commit())
        return false;
    if (Open)
        ShellOpen(Path);
    return true;
}

} // namespace kl
