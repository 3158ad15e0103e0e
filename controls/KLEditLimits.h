#pragma once
// Edits bound to a text column take at most the column's size: the size
// comes from the database itself, so an edit never holds more than the
// column stores (SQLite does not enforce the size; MariaDB in strict mode
// refuses the row).
#include <QString>

#include <initializer_list>

class QAbstractItemView;
class QPlainTextEdit;
class QWidget;

namespace kl {

class TField;

// ColumnSize (base/dzDb.h) reads a column's size.

// Limits Edit (a line edit, an editable combo box or a plain-text edit) to
// Size characters; Size 0 leaves it as it is.
void LimitEditToSize(QWidget* Edit, int Size);
// Limits each line of Memo to Size characters, for a memo whose lines are
// saved one to a row; Size 0 leaves it as it is.
void LimitLinesToSize(QPlainTextEdit* Memo, int Size);
// Limits Edit to the size of Field (its column in an open dataset).
void LimitEditToField(QWidget* Edit, const TField* Field);
// Limits Edit to the size of Table's Column.
void LimitEditToColumn(QWidget* Edit, const QString& Table, const QString& Column);

// An edit and the column of its table that it is saved to.
struct TEditColumn {
    QWidget* Edit;
    const char* Column;
};
// Limits each edit to the size of its column of Table.
void LimitEditsToColumns(const QString& Table, std::initializer_list<TEditColumn> Edits);

// A column of a list view and the column of Table its cells are saved to.
struct TCellColumn {
    int ViewColumn;
    const char* Column;
};
// The cell editors of View take at most their columns' sizes.
void LimitCellEditsToColumns(QAbstractItemView* View, const QString& Table, std::initializer_list<TCellColumn> Cells);

} // namespace kl
