/*
 * Passes each textChanged signal of the edit on to OnChange, if set.
 */
#include "base/dzKLPickerBase.h"

namespace kl {

TKLCustomSearchPicker::TKLCustomSearchPicker(QWidget* Parent)
    : QLineEdit(Parent)
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

} // namespace kl
