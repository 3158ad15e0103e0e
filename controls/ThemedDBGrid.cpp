/*
 * Shows the rows of a TDataSource in a table view with self-drawn titles and a narrow indicator
 * column. The model keeps no data: it reads cells from the source and column definitions from the
 * grid's FColumns, so a change of either has to end in a model reset. Current row changes run both
 * ways between view and source, and FSyncing stops the echo; FApplying and FMovingBack do the same
 * for widths and column order. Mouse events on the titles are only observed, to keep the hover and
 * press state in FPaintInfo that the title painting reads.
 */
#include "controls/ThemedDBGrid.h"

#include "controls/KLEditLimits.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>
#include <QWheelEvent>

namespace kl {

namespace {

constexpr int IndicatorWidth = 12;

// The title row: header items in the state the grid keeps.
class TDBGridTitles : public QHeaderView {
public:
    explicit TDBGridTitles(TDBGrid* Grid) : QHeaderView(Qt::Horizontal, Grid), FGrid(Grid)
    {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    // The unthemed style gets the stock header painting. Otherwise the item is drawn without text
    // in the state TitleState reports, and the caption is drawn over it, so that it can use a text
    // rectangle of its own.
    void paintSection(QPainter* Painter, const QRect& Rect, int Logical) const override
    {
        if (!FGrid->Themed() || !Rect.isValid()) {
            QHeaderView::paintSection(Painter, Rect, Logical);
            return;
        }
        QStyleOptionHeader O;
        initStyleOption(&O);
        O.section = Logical;
        O.text.clear();
        O.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        const TTitleState S = FGrid->TitleState(Logical);
        QRect TextRect = Rect;
        if (S == TTitleState::Pressed) {
            O.state |= QStyle::State_Sunken;
            O.rect = Rect;
            // A pressed item is drawn in its own rectangle, without the overlap of the raised
            // ones. A left-aligned caption starts one pixel further right; top and bottom move
            // apart equally, so its vertical centre stays.
            TextRect = Rect.adjusted(1, -1, -1, 1);
        } else {
            O.state |= QStyle::State_Raised;
            if (S == TTitleState::Hot)
                O.state |= QStyle::State_MouseOver;
            // Neighbouring items join: one pixel to the right, two downwards.
            O.rect = Rect.adjusted(0, 0, 1, 2);
        }
        Painter->save();
        // The item rectangle may be larger than the section; the clip keeps the extra pixels out
        // of the neighbouring title.
        Painter->setClipRect(Rect);
        style()->drawControl(QStyle::CE_HeaderSection, &O, Painter, this);
        // Logical indexes the column list without a check. This holds as long as the header has as
        // many sections as there are columns, which is why each change of the list is followed by
        // a model reset.
        const TColumn& C = FGrid->Columns()[size_t(Logical)];
        Painter->setFont(font());
        Painter->setPen(palette().color(QPalette::ButtonText));
        // A title alignment without a horizontal part gives 0 here and falls back to the left.
        const Qt::Alignment H = C.Title.Alignment & Qt::AlignHorizontal_Mask;
        Painter->drawText(TextRect.adjusted(2, 0, -2, 0), int((H ? H : Qt::AlignLeft) | Qt::AlignVCenter),
                          C.Title.Caption);
        Painter->restore();
    }

private:
    TDBGrid* FGrid;
};

// The indicator column: header background and the mark of the row.
class TDBGridIndicator : public QHeaderView {
public:
    explicit TDBGridIndicator(TDBGrid* Grid) : QHeaderView(Qt::Vertical, Grid), FGrid(Grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setFixedWidth(IndicatorWidth);
    }

protected:
    // The background depends on the style, the mark does not: it is drawn over the themed and the
    // stock header alike, from what IndicatorKind says about the row.
    void paintSection(QPainter* Painter, const QRect& Rect, int Logical) const override
    {
        if (!FGrid->Themed()) {
            QHeaderView::paintSection(Painter, Rect, Logical);
        } else {
            QStyleOptionHeader O;
            initStyleOption(&O);
            O.section = Logical;
            O.text.clear();
            O.rect = Rect.adjusted(0, 0, 1, 2);
            O.state = QStyle::State_Enabled | QStyle::State_Raised;
            Painter->save();
            Painter->setClipRect(Rect);
            style()->drawControl(QStyle::CE_HeaderSection, &O, Painter, this);
            Painter->restore();
        }
        Painter->save();
        Painter->setRenderHint(QPainter::Antialiasing, false);
        // In a right-to-left layout the centre moves one pixel to the right. The arrow takes only
        // the height from it; its horizontal place is counted from the left edge of the section.
        const int Dx = layoutDirection() == Qt::RightToLeft ? 1 : 0;
        const QPoint C = Rect.center() + QPoint(Dx, 0);
        switch (FGrid->IndicatorKind(Logical)) {
        case TIndicatorKind::Arrow: {
            // A right-pointing arrow of size 5, white one pixel to the right under the black one.
            auto Arrow = [&](int Left, QColor Colour) {
                // With Left 3 the arrow runs from x 3 to its tip at x 7 and covers nine pixel rows
                // around the centre line. The white one has to be drawn first, as the black one
                // covers most of it.
                QPolygon P;
                const int Top = C.y() - 4;
                P << QPoint(Left, Top) << QPoint(Left + 4, Top + 4) << QPoint(Left, Top + 8);
                Painter->setPen(Colour);
                Painter->setBrush(Colour);
                Painter->drawPolygon(P);
            };
            Arrow(Rect.left() + 4, Qt::white);
            Arrow(Rect.left() + 3, Qt::black);
            break;
        }
        case TIndicatorKind::Edit:
            // The text cursor: the row is being edited.
            Painter->setPen(QPen(Qt::black, 1));
            Painter->drawLine(C.x() - 2, C.y() - 4, C.x() + 2, C.y() - 4);
            Painter->drawLine(C.x(), C.y() - 4, C.x(), C.y() + 4);
            Painter->drawLine(C.x() - 2, C.y() + 4, C.x() + 2, C.y() + 4);
            break;
        case TIndicatorKind::Insert:
            Painter->setPen(QPen(Qt::black, 1));
            Painter->drawLine(C.x() - 3, C.y(), C.x() + 3, C.y());
            Painter->drawLine(C.x(), C.y() - 3, C.x(), C.y() + 3);
            Painter->drawLine(C.x() - 2, C.y() - 2, C.x() + 2, C.y() + 2);
            Painter->drawLine(C.x() - 2, C.y() + 2, C.x() + 2, C.y() - 2);
            break;
        case TIndicatorKind::MultiSelected:
            Painter->setPen(Qt::black);
            Painter->setBrush(Qt::black);
            Painter->drawEllipse(C, 2, 2);
            break;
        case TIndicatorKind::None:
            break;
        }
        Painter->restore();
    }

private:
    TDBGrid* FGrid;
};

// Decides which default columns are right-aligned; field types not listed here keep the alignment
// a new TColumn has.
bool IsNumeric(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

} // namespace

// ============================================================ model

TDBGridModel::TDBGridModel(TDBGrid* Grid) : QAbstractTableModel(Grid), FGrid(Grid)
{
}

// The table is flat: a valid parent is a cell, and cells have no children. Without a data source
// the grid has columns at most, but no rows.
int TDBGridModel::rowCount(const QModelIndex& Parent) const
{
    if (Parent.isValid() || !FGrid->DataSource())
        return 0;
    return FGrid->DataSource()->RowCount();
}

int TDBGridModel::columnCount(const QModelIndex& Parent) const
{
    return Parent.isValid() ? 0 : int(FGrid->Columns().size());
}

// Display and editing use the same text, so a cell editor starts with exactly what the cell
// showed. A column whose field is not found passes -1 as the field index.
QVariant TDBGridModel::data(const QModelIndex& Index, int Role) const
{
    TDataSource* S = FGrid->DataSource();
    if (!S || !Index.isValid())
        return {};
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return S->RowText(Index.row(), FGrid->FieldIndexOfColumn(Index.column()));
    case Qt::TextAlignmentRole:
        return int(FGrid->Columns()[size_t(Index.column())].Alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TDBGridModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
    TDataSource* S = FGrid->DataSource();
    if (!S || !Index.isValid() || Role != Qt::EditRole)
        return false;
    // SetFieldText takes a field but no row, so the row of the cell has to be the current one
    // first. If the source refuses the change of row, nothing is written.
    if (Index.row() != S->CurrentRow() && !S->SetCurrentRow(Index.row()))
        return false;
    const int F = FGrid->FieldIndexOfColumn(Index.column());
    // An editor closed without a change must not write to the record. Once the source is editing,
    // the text is passed on even when it is equal.
    if (S->RowText(Index.row(), F) == Value.toString() && !S->Editing())
        return true;
    return S->SetFieldText(F, Value.toString());
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& Index) const
{
    if (!Index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant TDBGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation == Qt::Horizontal && Section >= 0 && Section < int(FGrid->Columns().size())) {
        const TColumn& C = FGrid->Columns()[size_t(Section)];
        if (Role == Qt::DisplayRole)
            return C.Title.Caption;
        if (Role == Qt::TextAlignmentRole)
            return int(C.Title.Alignment | Qt::AlignVCenter);
    }
    return {};
}

// Makes the view read rows, columns and titles afresh. A reset also drops the view's current cell
// and selection, so DataSetChanged calls SyncCurrent afterwards.
void TDBGridModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// Repaints a single record over its whole width without losing the current cell, as a reset would.
// Row numbers outside the table are dropped.
void TDBGridModel::RowChanged(int Row)
{
    if (Row >= 0 && Row < rowCount())
        emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
}

// ============================================================ grid

TDBGrid::TDBGrid(QWidget* Parent) : QTableView(Parent)
{
    setObjectName(QStringLiteral("TDBGrid"));
    setHorizontalHeader(new TDBGridTitles(this));
    setVerticalHeader(new TDBGridIndicator(this));
    FModel = new TDBGridModel(this);
    setModel(FModel);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 5);
    // Mouse events reach the viewport of the header, not the header itself, so the filter sits
    // there. Without mouse tracking, moves would arrive only while a button is held, and no title
    // could become hot.
    horizontalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->viewport()->setMouseTracking(true);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int Column, int Old, int New) { ColumnResized(Column, Old, New); });
    // Columns are moved by dragging their titles; the definitions take the new order.
    horizontalHeader()->setSectionsMovable(true);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int From, int To) { ColumnMoved(From, To); });
    // The column's handler runs first, then the pressed state is cleared and the titles are
    // repainted. The number passed on is the plain column index, not the one counted with the
    // indicator that FPaintInfo uses.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int Column) {
        if (OnTitleClick)
            OnTitleClick(this, Column);
        if (AllowTitleClick) {
            FPaintInfo.ColPressed = false;
            FPaintInfo.ColPressedIdx = -1;
            horizontalHeader()->viewport()->update();
        }
    });
}

TDBGrid::~TDBGrid() = default;

bool TDBGrid::Themed() const
{
    return style()->name().compare(QLatin1String("windows"), Qt::CaseInsensitive) != 0;
}

// Takes a new source, or nullptr to detach the grid. The old source is disconnected first, or its
// signals would go on driving this grid. DataSetChanged runs in either case, so a detached grid
// shows no rows of the former source.
void TDBGrid::SetDataSource(TDataSource* Value)
{
    if (FDataSource)
        disconnect(FDataSource, nullptr, this, nullptr);
    FDataSource = Value;
    if (FDataSource) {
        connect(FDataSource, &TDataSource::DataSetChanged, this, [this] { DataSetChanged(); });
        // A change of state touches no cell text, only the mark of the current row, so repainting
        // the indicator is enough.
        connect(FDataSource, &TDataSource::StateChanged, this, [this] { verticalHeader()->viewport()->update(); });
        connect(FDataSource, &TDataSource::RowChanged, this, [this] { SyncCurrent(); });
        connect(FDataSource, &TDataSource::RecordChanged, this, [this](int Row) {
            FModel->RowChanged(Row);
            verticalHeader()->viewport()->update();
        });
    }
    DataSetChanged();
}

// A list that is not empty switches the automatic columns off; an empty one switches them on
// again, and they are then built from the fields with computed widths, as the former ones are
// already gone.
void TDBGrid::SetColumns(const std::vector<TColumn>& Value)
{
    FColumns = Value;
    FCustomColumns = !Value.empty();
    DataSetChanged();
}

// Looks the field up by name at each call, so columns may be moved or left out without a mapping
// to maintain. The result is -1 without a data set, for a column out of range or for an unknown
// field name.
int TDBGrid::FieldIndexOfColumn(int Column) const
{
    if (!FDataSource || !FDataSource->DataSet() || Column < 0 || Column >= int(FColumns.size()))
        return -1;
    const TField* F = FDataSource->DataSet()->FindField(FColumns[size_t(Column)].FieldName);
    return F ? F->Index() : -1;
}

void TDBGrid::DefaultColumns()
{
    // A field keeps the width its column had.
    std::vector<TColumn> Old;
    // The swap empties FColumns and keeps the former columns for their widths. With an inactive
    // source the list stays empty, so widths carry over only from one active state directly to the
    // next.
    Old.swap(FColumns);
    if (!FDataSource || !FDataSource->Active())
        return;
    const TDataSet* D = FDataSource->DataSet();
    const int Avg = fontMetrics().averageCharWidth();
    for (int i = 0; i < D->FieldCount(); ++i) {
        const TField* F = D->Fields(i);
        TColumn C;
        C.FieldName = F->FieldName();
        C.Title.Caption = F->FieldName();
        // Strings count with their size held between 4 and 30 characters, other types with 10. A
        // string of size 100 and an average width of 6 gives 30 * 6 + 8 = 188 pixels, unless the
        // caption is wider than 180.
        const int Chars = F->DataType() == ftString || F->DataType() == ftWideString ? qBound(4, F->Size(), 30) : 10;
        C.Width = qMax(Chars * Avg, fontMetrics().horizontalAdvance(C.Title.Caption)) + 8;
        if (IsNumeric(F->DataType()))
            C.Alignment = Qt::AlignRight;
        for (const TColumn& O : Old)
            if (O.FieldName.compare(C.FieldName, Qt::CaseInsensitive) == 0)
                C.Width = O.Width;
        FColumns.push_back(C);
    }
}

// Setting a width makes the header report a resize, and ColumnResized compares all columns.
// Without the flag, setting the first column would copy the old header widths of the later ones
// over their definitions. The former value is restored, not false, because DataSetChanged calls
// this with the flag already set.
void TDBGrid::ApplyWidths()
{
    const bool Saved = FApplying;
    FApplying = true;
    for (int i = 0; i < int(FColumns.size()); ++i)
        setColumnWidth(i, FColumns[size_t(i)].Width);
    FApplying = Saved;
}

// The order matters: the columns have to be there before the reset makes the header count them,
// the widths need the new sections, and the current cell can only be set again when rows and
// columns exist.
void TDBGrid::DataSetChanged()
{
    // Rebuilding the columns is no resize by the user.
    FApplying = true;
    if (!FCustomColumns)
        DefaultColumns();
    FModel->Reset();
    ApplyWidths();
    FApplying = false;
    SyncCurrent();
}

// Carries the source's current row into the view. The column is kept; after a reset there is no
// current cell, its column is -1, and the first column is taken. FSyncing keeps currentChanged
// from sending the row back to the source.
void TDBGrid::SyncCurrent()
{
    if (!FDataSource)
        return;
    const int Row = FDataSource->CurrentRow();
    FSyncing = true;
    if (Row >= 0 && Row < FModel->rowCount() && FModel->columnCount() > 0) {
        const int Col = qMax(0, currentIndex().column());
        const QModelIndex I = FModel->index(Row, Col);
        if (currentIndex() != I)
            selectionModel()->setCurrentIndex(I, QItemSelectionModel::ClearAndSelect);
        scrollTo(I);
    }
    FSyncing = false;
    verticalHeader()->viewport()->update();
}

// From and To are positions in the header. They may index FColumns directly because the header is
// always put back into its plain order, so position and column number agree before each move.
void TDBGrid::ColumnMoved(int From, int To)
{
    if (FMovingBack || From == To || From < 0 || To < 0 || From >= int(FColumns.size())
        || To >= int(FColumns.size()))
        return;
    const TColumn C = FColumns[size_t(From)];
    // With the columns A B C D, From 0 and To 2, erasing gives B C D and inserting at 2 gives B C
    // A D, the order the header showed.
    FColumns.erase(FColumns.begin() + From);
    FColumns.insert(FColumns.begin() + To, C);
    // Without this, DataSetChanged would build the columns from the fields again and lose the new
    // order.
    FCustomColumns = true;
    // The header goes back to its plain order; the model shows the new one.
    FMovingBack = true;
    // Moving the section back emits sectionMoved once more; FMovingBack makes that nested call
    // return at once instead of changing the definitions a second time.
    horizontalHeader()->moveSection(To, From);
    FMovingBack = false;
    FPaintInfo.ColMoving = false;
    DataSetChanged();
    viewport()->update();
}

// A move by the user is passed on to the source, a move made by SyncCurrent is not. When the
// source refuses the row, SyncCurrent puts the view back on the source's row.
void TDBGrid::currentChanged(const QModelIndex& Current, const QModelIndex& Previous)
{
    QTableView::currentChanged(Current, Previous);
    if (Current.column() != Previous.column()) {
        FPaintInfo.MouseInCol = -1;
        horizontalHeader()->viewport()->update();
    }
    if (FSyncing || !FDataSource || !Current.isValid())
        return;
    if (Current.row() != FDataSource->CurrentRow() && !FDataSource->SetCurrentRow(Current.row()))
        SyncCurrent();   // the pending edit could not be posted: the row stays
    verticalHeader()->viewport()->update();
}

bool TDBGrid::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event)
{
    // The view also asks for editing on triggers that are not enabled; these must not change the
    // current row. AllEditTriggers is what a call of edit() from code passes, so it counts as
    // allowed.
    const bool Allowed = (editTriggers() & Trigger) || Trigger == QAbstractItemView::AllEditTriggers;
    if (FDataSource && Allowed && Index.isValid() && Index.row() != FDataSource->CurrentRow()
        && state() != EditingState && !FDataSource->SetCurrentRow(Index.row()))
        return false;
    const bool Opened = QTableView::edit(Index, Trigger, Event);
    // The base class can also return true when no editor was opened, so the state is checked
    // before the source is put into edit mode.
    if (Opened && FDataSource && state() == EditingState) {
        FDataSource->Edit();
        LimitEditor(Index);
    }
    return Opened;
}

// The cell editor takes at most what the field's column holds.
void TDBGrid::LimitEditor(const QModelIndex& Index)
{
    TDataSet* D = FDataSource->DataSet();
    const int F = FieldIndexOfColumn(Index.column());
    if (D && F >= 0 && F < D->FieldCount())
        LimitEditToField(indexWidget(Index), D->Fields(F));
}

// Writes the open editor's text through the model's setData and closes it without moving on to
// another cell. Does nothing when no cell is being edited.
void TDBGrid::CommitEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget* E = indexWidget(currentIndex())) {
        commitData(E);
        closeEditor(E, QAbstractItemDelegate::NoHint);
    }
}

// Counts full rows of the default height and gives at least 1, so that a very low grid can still
// be scrolled.
int TDBGrid::VisibleRowCount() const
{
    const int H = verticalHeader()->defaultSectionSize();
    return H > 0 ? qMax(1, viewport()->height() / H) : 1;
}

// The wheel moves the current record, not just the view. Open input is posted first, then the
// wheel handlers may take the event, and only what they leave is turned into a move of the source.
void TDBGrid::wheelEvent(QWheelEvent* Event)
{
    const int Delta = Event->angleDelta().y();
    if (Delta == 0) {
        Event->ignore();
        return;
    }
    // A pending edit, with what the cell editor holds, is posted before the
    // grid moves; when it cannot be posted, row and edit stay.
    CommitEditor();
    if (FDataSource && FDataSource->Editing() && !FDataSource->Post()) {
        Event->accept();
        return;
    }
    const bool Down = Delta < 0;
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    bool Handled = false;
    if (Down && OnMouseWheelDown)
        OnMouseWheelDown(this, Mods, Handled);
    if (!Down && OnMouseWheelUp)
        OnMouseWheelUp(this, Mods, Handled);
    if (!Handled) {
        bool Act = true;
        if (TakeFocusOnWheel && focusPolicy() != Qt::NoFocus && isEnabled() && isVisible()) {
            setFocus(Qt::MouseFocusReason);
            // Focus may also lie in a child such as a cell editor. If the grid could not get it,
            // the wheel moves nothing.
            Act = hasFocus() || (QApplication::focusWidget() && isAncestorOf(QApplication::focusWidget()));
        }
        if (Act && FDataSource && FDataSource->Active()) {
            const bool Ctrl = Mods & Qt::ControlModifier;
            const bool Shift = Mods & Qt::ShiftModifier;
            const bool CtrlAlone = (Mods & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
            // The step is 2 rows, 1 with Shift, or a page less one row: 10 visible rows give 9, so
            // one row stays in sight. Downwards Ctrl is enough for a page, upwards it must be held
            // without Shift and Alt.
            int Step = Shift ? 1 : 2;
            if (Down ? Ctrl : CtrlAlone)
                Step = qMax(1, VisibleRowCount() - 1);
            // A result of 0 leaves the event ignored, so a surrounding widget can scroll instead.
            Handled = FDataSource->MoveBy(Down ? Step : -Step) != 0;
        }
    }
    if (Handled)
        Event->accept();
    else
        Event->ignore();
}

// The current row shows the state of the source even when it is also selected; the selection mark
// is left to the other rows, and only in the modes that allow several.
TIndicatorKind TDBGrid::IndicatorKind(int Row) const
{
    if (!FDataSource || !FDataSource->Active())
        return TIndicatorKind::None;
    if (Row == FDataSource->CurrentRow()) {
        switch (FDataSource->State()) {
        case dsEdit: return TIndicatorKind::Edit;
        case dsInsert: return TIndicatorKind::Insert;
        default: return TIndicatorKind::Arrow;
        }
    }
    if ((selectionMode() == MultiSelection || selectionMode() == ExtendedSelection)
        && selectionModel()->isRowSelected(Row, QModelIndex()))
        return TIndicatorKind::MultiSelected;
    return TIndicatorKind::None;
}

// FPaintInfo counts columns from 1, so column 0 is looked up as 1, and -1 stands for none. A
// pressed title is shown as such only while AllowTitleClick is on.
TTitleState TDBGrid::TitleState(int Column) const
{
    const int Col = Column + 1;   // counted with the indicator column
    const bool Hot = FPaintInfo.MouseInCol == Col;
    if (FPaintInfo.ColPressed && FPaintInfo.ColPressedIdx == Col)
        return AllowTitleClick ? TTitleState::Pressed : (Hot ? TTitleState::Hot : TTitleState::Normal);
    return Hot ? TTitleState::Hot : TTitleState::Normal;
}

// Keeps the hover, press, sizing and moving state of the titles. The events go on to the base
// class and are not swallowed here, so the header still does its own clicking, resizing and
// dragging.
bool TDBGrid::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != horizontalHeader()->viewport())
        return QTableView::eventFilter(Watched, Event);
    QHeaderView* H = horizontalHeader();
    // True near the right edge of a section, where a press starts a resize. With widths 100 and
    // 80, no scrolling and a grip of 4, that is x 96 to 104 and 176 to 184.
    auto OnBorder = [H](int X) {
        const int Grip = H->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, H);
        for (int i = 0; i < H->count(); ++i) {
            const int Right = H->sectionViewportPosition(i) + H->sectionSize(i);
            if (qAbs(X - Right) <= Grip)
                return true;
        }
        return false;
    };
    switch (Event->type()) {
    case QEvent::Enter:
        H->viewport()->update();
        break;
    case QEvent::Leave:
        FPaintInfo.MouseInCol = -1;
        FCell = QPoint(-1, -1);
        H->viewport()->update();
        break;
    case QEvent::MouseMove: {
        const auto* M = static_cast<QMouseEvent*>(Event);
        // Dragging a pressed title counts as moving the column. While a column is sized or moved,
        // the hover state below stays as it is.
        if ((M->buttons() & Qt::LeftButton) && FPaintInfo.ColPressed && !FPaintInfo.ColSizing)
            FPaintInfo.ColMoving = true;
        if (FPaintInfo.ColSizing || FPaintInfo.ColMoving)
            break;
        const int Logical = H->logicalIndexAt(M->position().toPoint());
        const int Old = FPaintInfo.MouseInCol;
        FPaintInfo.MouseInCol = Logical >= 0 ? Logical + 1 : -1;
        const QPoint Cell(Logical >= 0 ? Logical + 1 : -1, 0);
        // Repaints only when the mouse reaches another title, not at each pixel it moves.
        if (Cell != FCell || Old != FPaintInfo.MouseInCol) {
            FCell = Cell;
            H->viewport()->update();
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* M = static_cast<QMouseEvent*>(Event);
        const QPoint P = M->position().toPoint();
        // A press on a border begins a resize and leaves the pressed state alone, so the title is
        // not drawn as pressed while its width is dragged.
        FPaintInfo.ColSizing = OnBorder(P.x());
        if (!FPaintInfo.ColSizing) {
            FPaintInfo.ColPressedIdx = -1;
            FPaintInfo.ColPressed = false;
            if (AllowTitleClick)
                FPaintInfo.MouseInCol = -1;
            const int Logical = H->logicalIndexAt(P);
            if (M->button() == Qt::LeftButton && AllowTitleClick && Logical >= 0) {
                FPaintInfo.ColPressed = true;
                FPaintInfo.ColPressedIdx = Logical + 1;
            }
            FCell = QPoint(Logical >= 0 ? Logical + 1 : -1, 0);
        }
        H->viewport()->update();
        break;
    }
    case QEvent::MouseButtonRelease:
        FPaintInfo.ColSizing = false;
        FPaintInfo.ColMoving = false;
        FPaintInfo.ColPressedIdx = -1;
        FPaintInfo.ColPressed = false;
        // The cells built during a mouse move have y 0, so (-1, -1) equals none of them and the
        // next move repaints the titles.
        FCell = QPoint(-1, -1);
        H->viewport()->update();
        viewport()->update();
        break;
    default:
        break;
    }
    return QTableView::eventFilter(Watched, Event);
}

// The arguments are not used: the header's widths are compared with all definitions, so one call
// also picks up other columns that changed along with the reported one.
void TDBGrid::ColumnResized(int, int, int)
{
    if (FApplying)
        return;
    // Without an active source only columns set by SetColumns or moved by the user have widths
    // worth keeping.
    if (!(FDataSource && FDataSource->Active()) && !FCustomColumns)
        return;
    int Changes = 0;
    for (int i = 0; i < int(FColumns.size()); ++i)
        Changes += FColumns[size_t(i)].Width != columnWidth(i);
    if (Changes == 0)
        return;
    // Several changed widths are stored as one block between DisableControls and EnableControls.
    // With 100, 80, 60 stored and 100, 90, 70 shown, Changes is 2 and the block is used; a single
    // change goes without it. Both calls must keep the same condition to stay paired.
    if (Changes > 1 && FDataSource)
        FDataSource->DisableControls();
    for (int i = 0; i < int(FColumns.size()); ++i)
        if (FColumns[size_t(i)].Width != columnWidth(i))
            FColumns[size_t(i)].Width = columnWidth(i);
    if (Changes > 1 && FDataSource)
        FDataSource->EnableControls();
}

} // namespace kl
