/*
 * Keeps what a user types within the size of the column it is saved to. The size is read from the
 * database or from an open field and ends up in LimitEditToSize, which picks the means by widget
 * type: a built-in maximum length, or a textChanged handler that cuts the surplus. Cell editors
 * exist only while a cell is being edited, so a delegate limits each one as it is created.
 */
#include "controls/KLEditLimits.h"

#include "ado/ADODB.h"
#include "base/dzDb.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>


namespace kl {

namespace {

// A plain-text edit has no length of its own: what goes beyond is cut at
// once, the caret kept where it was.
void LimitPlainText(QPlainTextEdit* Edit, int Size)
{
    static const char* const Limit = "klColumnSize";
    // The property also marks that the handler is connected. A further call only stores the new
    // size, which the handler reads at each change, so handlers do not pile up.
    const bool Connected = Edit->property(Limit).isValid();
    Edit->setProperty(Limit, Size);
    if (Connected)
        return;
    QObject::connect(Edit, &QPlainTextEdit::textChanged, Edit, [Edit] {
        const int Size = Edit->property(Limit).toInt();
        const QString Text = Edit->toPlainText();
        if (Text.size() <= Size)
            return;
        QTextCursor C = Edit->textCursor();
        const int Pos = std::min(C.position(), Size);
        // setPlainText fires textChanged again; that nested call finds the text within Size and
        // returns. The caret is clamped because its old place may be gone: with Size 10, a caret
        // at 12 goes to 10.
        Edit->setPlainText(Text.left(Size));
        C = Edit->textCursor();
        C.setPosition(Pos);
        Edit->setTextCursor(C);
    });
}

// A view's cell editors limited by the view's column.
class TSizedCellDelegate : public QStyledItemDelegate {
public:
    TSizedCellDelegate(QHash<int, int> Sizes, QObject* Parent) : QStyledItemDelegate(Parent), FSizes(std::move(Sizes)) {}
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QWidget* Editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        // A column without an entry gives 0, which LimitEditToSize takes as no limit.
        LimitEditToSize(Editor, FSizes.value(Index.column(), 0));
        return Editor;
    }

private:
    QHash<int, int> FSizes;
};

} // namespace

void LimitEditToSize(QWidget* Edit, int Size)
{
    if (!Edit || Size <= 0)
        return;
    if (auto* L = qobject_cast<QLineEdit*>(Edit))
        L->setMaxLength(Size);
    else if (auto* C = qobject_cast<QComboBox*>(Edit); C && C->lineEdit())
        C->lineEdit()->setMaxLength(Size);
    else if (auto* P = qobject_cast<QPlainTextEdit*>(Edit))
        LimitPlainText(P, Size);
}

void LimitLinesToSize(QPlainTextEdit* Memo, int Size)
{
    if (!Memo || Size <= 0)
        return;
    // Size is captured here, so a second call adds a second handler instead of changing the first,
    // and the smaller size then wins.
    QObject::connect(Memo, &QPlainTextEdit::textChanged, Memo, [Memo, Size] {
        QStringList Lines = Memo->toPlainText().split(u'\n');
        bool Cut = false;
        for (QString& L : Lines)
            if (L.size() > Size) {
                L.truncate(Size);
                Cut = true;
            }
        if (!Cut)
            return;
        // Cutting keeps the number of lines, so the block number still fits after the text is
        // replaced.
        const int Block = Memo->textCursor().blockNumber();
        Memo->setPlainText(Lines.join(u'\n'));
        QTextCursor C(Memo->document()->findBlockByNumber(Block));
        C.movePosition(QTextCursor::EndOfBlock);
        Memo->setTextCursor(C);
    });
}

void LimitEditToField(QWidget* Edit, const TField* Field)
{
    if (Field)
        LimitEditToSize(Edit, Field->Size());
}

void LimitEditToColumn(QWidget* Edit, const QString& Table, const QString& Column)
{
    LimitEditToSize(Edit, ColumnSize(Table, Column));
}

void LimitEditsToColumns(const QString& Table, std::initializer_list<TEditColumn> Edits)
{
    for (const TEditColumn& E : Edits)
        LimitEditToColumn(E.Edit, Table, QLatin1String(E.Column));
}

void LimitCellEditsToColumns(QAbstractItemView* View, const QString& Table, std::initializer_list<TCellColumn> Cells)
{
    QHash<int, int> Sizes;
    for (const TCellColumn& C : Cells)
        Sizes.insert(C.ViewColumn, ColumnSize(Table, QLatin1String(C.Column)));
    // The view does not take ownership through setItemDelegate; passing it as parent is what frees
    // the delegate.
    View->setItemDelegate(new TSizedCellDelegate(std::move(Sizes), View));
}

} // namespace kl
