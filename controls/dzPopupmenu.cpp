#include "controls/dzPopupmenu.h"

namespace kl {

// The style's small icon size is the 16 x 16 of the menu images.
TdzPopupMenu::TdzPopupMenu(QWidget* Parent) : QMenu(Parent) {}

} // namespace kl
