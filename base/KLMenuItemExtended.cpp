#include "base/KLMenuItemExtended.h"

namespace kl {

TMenuItemExtended::TMenuItemExtended(QObject* Owner)
    : QAction(Owner)
{
}

TMenuItemExtended::TMenuItemExtended(const QString& Caption, QObject* Owner)
    : QAction(Caption, Owner)
{
    // As in the menus the forms are built from, the caption "-" is a separator
    // (without a text: some styles draw a separator's text beside its line).
    if (Caption == QLatin1String("-")) {
        setText(QString());
        setSeparator(true);
    }
}

} // namespace kl
