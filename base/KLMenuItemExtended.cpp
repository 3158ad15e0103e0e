#include "base/KLMenuItemExtended.h"

namespace kl {

TMenuItemExtended::TMenuItemExtended(QObject* Owner)
    : QAction(Owner)
{
}

TMenuItemExtended::TMenuItemExtended(const QString& Caption, QObject* Owner)
    : QAction(Caption, Owner)
{
    // As in the menus the forms are built from, the caption "-" is a separator.
    if (Caption == QLatin1String("-"))
        setSeparator(true);
}

} // namespace kl
