/*
 * Builds a column of radio buttons inside a group box and keeps them in a vector whose positions
 * are the item indexes. A click by the user runs OnClick, while SetItemIndex changes the choice
 * silently, because Qt emits clicked for user clicks and not for setChecked.
 */
#include "projects/KLRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kl {

TKLRadioGroup::TKLRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent)
    : QGroupBox(Caption, Parent)
{
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(8, 4, 8, 4);
    auto* Group = new QButtonGroup(this);
    for (const QString& Item : Items) {
        auto* B = new QRadioButton(Item, this);
        Group->addButton(B, int(FButtons.size()));
        L->addWidget(B);
        FButtons.push_back(B);
        QObject::connect(B, &QRadioButton::clicked, this, [this] {
            if (OnClick)
                OnClick();
        });
    }
}

// Returns the position of the first checked button, or -1 when none is checked or the group has no
// items.
int TKLRadioGroup::ItemIndex() const
{
    for (size_t i = 0; i < FButtons.size(); ++i)
        if (FButtons[i]->isChecked())
            return int(i);
    return -1;
}

void TKLRadioGroup::SetItemIndex(int Index)
{
    if (Index >= 0 && Index < Count()) {
        FButtons[size_t(Index)]->setChecked(true);
        return;
    }
    // No item: the exclusive group allows none only while it is lifted.
    auto* Group = FButtons.empty() ? nullptr : FButtons.front()->group();
    if (Group)
        Group->setExclusive(false);
    for (QRadioButton* B : FButtons)
        B->setChecked(false);
    if (Group)
        Group->setExclusive(true);
}

} // namespace kl
