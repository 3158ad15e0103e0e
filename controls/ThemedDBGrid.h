#pragma once
// The data grid in the look of the desktop's style: title cells drawn as
// header items with hot and pressed states, an indicator column in the
// header style with the current-row arrow and the edit and insert marks,
// mouse-wheel navigation by rows or pages, and column widths written back
// into the column definitions after the user resizes them.
//
// The grid shows the rows of a dataset through a TDataSource. A wheel turn
// posts a pending edit (also the text typed into the cell editor) before it
// moves; when posting fails, row and edit stay.

#include "controls/dzDataSource.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <vector>

namespace kl {

struct TColumnTitle {
    QString Caption;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

struct TColumn {
    QString FieldName;
    TColumnTitle Title;
    int Width = 64;
    Qt::Alignment Alignment = Qt::AlignLeft;
};

class TDBGrid;

// What the indicator cell of a row shows.
enum class TIndicatorKind { None, Arrow, Edit, Insert, MultiSelected };
// How a title cell is drawn.
enum class TTitleState { Normal, Hot, Pressed };

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid* Grid);
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    void Reset();
    void RowChanged(int Row);

private:
    TDBGrid* FGrid;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* Parent = nullptr);
    ~TDBGrid() override;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);

    // The column definitions. Without columns of its own the grid shows one
    // per field of the dataset.
    const std::vector<TColumn>& Columns() const { return FColumns; }
    void SetColumns(const std::vector<TColumn>& Value);
    bool ColumnsCustomised() const { return FCustomColumns; }
    int FieldIndexOfColumn(int Column) const;

    // Title cells show the pressed state.
    bool AllowTitleClick = true;
    // The grid takes the focus on a wheel turn and acts only while it (or
    // its cell editor) has it.
    bool TakeFocusOnWheel = true;

    // Run first; a handler that sets Handled keeps the grid from moving.
    std::function<void(TDBGrid* Sender, Qt::KeyboardModifiers Shift, bool& Handled)> OnMouseWheelDown;
    std::function<void(TDBGrid* Sender, Qt::KeyboardModifiers Shift, bool& Handled)> OnMouseWheelUp;
    std::function<void(TDBGrid* Sender, int Column)> OnTitleClick;

    // What the grid draws now.
    TIndicatorKind IndicatorKind(int Row) const;
    TTitleState TitleState(int Column) const;
    int VisibleRowCount() const;

    struct TPaintInfo {
        int MouseInCol = -1;       // title column under the mouse, + 1 for the indicator
        bool ColPressed = false;
        int ColPressedIdx = -1;
        bool ColSizing = false;
        bool ColMoving = false;
    };
    const TPaintInfo& PaintInfo() const { return FPaintInfo; }
    // Whether the style counts as a visual style ("Windows" does not).
    bool Themed() const;

protected:
    void wheelEvent(QWheelEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TDBGridModel;
    void DataSetChanged();
    void SyncCurrent();
    void ColumnResized(int Column, int OldSize, int NewSize);
    void ColumnMoved(int From, int To);
    void CommitEditor();
    void LimitEditor(const QModelIndex& Index);
    void DefaultColumns();
    void ApplyWidths();

    QPointer<TDataSource> FDataSource;
    TDBGridModel* FModel;
    std::vector<TColumn> FColumns;
    bool FCustomColumns = false;
    TPaintInfo FPaintInfo;
    QPoint FCell{-1, -1};
    bool FSyncing = false;
    bool FApplying = false;
    bool FMovingBack = false;
};

} // namespace kl
