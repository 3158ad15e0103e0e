#pragma once
// A group box of exclusive radio buttons with an item index (-1: none), as
// the dialogs of projects use for their choices.
#include <QGroupBox>
#include <QStringList>

#include <functional>
#include <vector>

class QRadioButton;

namespace kl {

class TKLRadioGroup : public QGroupBox {
public:
    TKLRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent = nullptr);

    int ItemIndex() const;
    // Sets the index without running OnClick.
    void SetItemIndex(int Index);
    QRadioButton* Button(int Index) const { return FButtons[size_t(Index)]; }
    int Count() const { return int(FButtons.size()); }
    // The user clicked an item.
    std::function<void()> OnClick;

private:
    std::vector<QRadioButton*> FButtons;
};

} // namespace kl
