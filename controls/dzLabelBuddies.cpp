/*
 * Pairs labels that carry an accelerator with the control their shortcut should focus.
 * AssignLabelBuddies walks the labels below a root; for each candidate, Neighbour finds the layout
 * that holds it and looks there for the next control that takes the focus. A match becomes the
 * buddy, otherwise the text loses its ampersand. The layouts must be filled before the call, since
 * the label's place in them is the only link.
 */
#include "controls/dzLabelBuddies.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QTextDocument>

namespace kl {

namespace {

// The control a shortcut can give the focus to: W itself, its focus
// proxy, or the first control inside it that takes the focus.
QWidget* FocusTarget(QWidget* W)
{
    // Labels are turned down so that a search passes over them to the control behind.
    if (!W || qobject_cast<QLabel*>(W) || W->isWindow())
        return nullptr;
    if (W->focusProxy() || (W->focusPolicy() & Qt::TabFocus))
        return W;
    for (QWidget* C : W->findChildren<QWidget*>())
        if (!qobject_cast<QLabel*>(C) && (C->focusPolicy() & Qt::TabFocus))
            return C;
    return nullptr;
}

QWidget* ItemTarget(QLayoutItem* Item)
{
    if (!Item)
        return nullptr;
    if (QWidget* W = Item->widget())
        return FocusTarget(W);
    // Nested layouts are searched depth first; a spacer has neither widget nor layout and yields
    // nullptr.
    if (QLayout* L = Item->layout())
        for (int i = 0; i < L->count(); ++i)
            if (QWidget* W = ItemTarget(L->itemAt(i)))
                return W;
    return nullptr;
}

// The layout below Top that holds Label directly, or nullptr.
QLayout* HoldingLayout(QLayout* Top, QWidget* Label, int& Index)
{
    if (!Top)
        return nullptr;
    for (int i = 0; i < Top->count(); ++i) {
        QLayoutItem* Item = Top->itemAt(i);
        if (Item->widget() == Label) {
            Index = i;
            return Top;
        }
        // Item->layout() is nullptr for a plain widget, which the check at the top absorbs. Index
        // is set only when the label was found.
        if (QLayout* Found = HoldingLayout(Item->layout(), Label, Index))
            return Found;
    }
    return nullptr;
}

QWidget* Neighbour(QLabel* Label)
{
    QWidget* Parent = Label->parentWidget();
    int Index = -1;
    QLayout* L = Parent ? HoldingLayout(Parent->layout(), Label, Index) : nullptr;
    if (!L)
        return nullptr;
    if (auto* G = qobject_cast<QGridLayout*>(L)) {
        int Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
        G->getItemPosition(Index, &Row, &Col, &RowSpan, &ColSpan);
        // Starts behind the label's span: at column 0 with a span of 2 the first cell tried is
        // column 2. Empty cells give nullptr and are passed over.
        for (int C = Col + ColSpan; C < G->columnCount(); ++C)
            if (QWidget* W = ItemTarget(G->itemAtPosition(Row, C)))
                return W;
        return ItemTarget(G->itemAtPosition(Row + RowSpan, Col));
    }
    if (auto* F = qobject_cast<QFormLayout*>(L)) {
        int Row = 0;
        QFormLayout::ItemRole Role = QFormLayout::LabelRole;
        F->getItemPosition(Index, &Row, &Role);
        return Role == QFormLayout::LabelRole ? ItemTarget(F->itemAt(Row, QFormLayout::FieldRole)) : nullptr;
    }
    for (int i = Index + 1; i < L->count(); ++i)
        if (QWidget* W = ItemTarget(L->itemAt(i)))
            return W;
    return nullptr;
}

QString WithoutAccelerator(const QString& Text)
{
    QString S;
    for (int i = 0; i < Text.size(); ++i) {
        // Drops the ampersand and copies the character after it, so "&Kunde" becomes "Kunde" and
        // "a&&b" becomes "a&b".
        if (Text[i] == u'&' && i + 1 < Text.size())
            ++i;
        S += Text[i];
    }
    return S;
}

} // namespace

bool HasAccelerator(const QString& Text)
{
    for (int i = 0; i + 1 < Text.size(); ++i)
        if (Text[i] == u'&') {
            // A doubled ampersand is skipped as a pair: in "&&&x" the third one counts and the
            // result is true.
            if (Text[i + 1] != u'&')
                return true;
            ++i;
        }
    return false;
}

void AssignLabelBuddies(QWidget* Root)
{
    if (!Root)
        return;
    for (QLabel* L : Root->findChildren<QLabel*>()) {
        if (L->buddy() || L->textFormat() == Qt::RichText
            || (L->textFormat() == Qt::AutoText && Qt::mightBeRichText(L->text())) || !HasAccelerator(L->text()))
            continue;
        if (QWidget* B = Neighbour(L))
            L->setBuddy(B);
        else
            L->setText(WithoutAccelerator(L->text()));
    }
}

} // namespace kl
