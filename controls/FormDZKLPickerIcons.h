#pragma once
// The image list of the picker edit controls, held by a form that is never
// shown: six button pictures (0 to 5; 3 is the default button image),
// "check" (6) and "small_delete_centered" (7).

#include <QWidget>

namespace kl {

class TPngImageList;

class TfrmDZKLPickerIcons : public QWidget {
public:
    TfrmDZKLPickerIcons();
    TPngImageList* ilIcons = nullptr;
};

// The one holder; made at the first use without owner and freed when the
// application ends.
extern TfrmDZKLPickerIcons* frmDZKLPickerIcons;
TfrmDZKLPickerIcons* DZKLPickerIcons();

} // namespace kl
