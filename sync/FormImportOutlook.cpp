#include "sync/FormImportOutlook.h"

#include "controls/dzDialogsExt.h"

namespace kl {

bool ShowImportOutlook(QWidget* Owner)
{
    // The window would close again at once, before showing anything.
    ShowErrorOwner(Owner, QStringLiteral("Outlook ist nicht installiert."), QStringLiteral("Outlookimport"));
    return false;
}

} // namespace kl
