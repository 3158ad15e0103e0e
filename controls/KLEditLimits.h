#pragma once
// Edits bound to a text column take at most the column's size: the size
// comes from the database itself, so an edit never holds more than the
// column stores (SQLite does not enforce the size; MariaDB in strict mode
// refuses the row).
#include <QString>

class QWidget;

namespace kl {

class TField;

// The characters a text column of Table holds on the main connection; 0
// when the column is no sized text column or cannot be read.
int ColumnSize(const QString& Table, const QString& Column);

// Limits Edit (a line edit, an editable combo box or a plain-text edit) to
// Size characters; Size 0 leaves it as it is.
void LimitEditToSize(QWidget* Edit, int Size);
// Limits Edit to the size of Field (its column in an open dataset).
void LimitEditToField(QWidget* Edit, const TField* Field);
// Limits Edit to the size of Table's Column.
void LimitEditToColumn(QWidget* Edit, const QString& Table, const QString& Column);

} // namespace kl
