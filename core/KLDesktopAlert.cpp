/*
 * Packs the alert's values into one request and hands it to ShowDesktopAlertHook, or writes just
 * the text to the debug log while no hook is set.
 */
#include "core/KLDesktopAlert.h"

#include <QDebug>

namespace kl {

std::function<void(const TDesktopAlertRequest& Request)> ShowDesktopAlertHook;
int CurrentUserSecuritylevel = 0;

void ShowDesktopAlert(const QString& Text, bool AutoClose, int ImageIndex, bool ShowButtons,
                      const QString& Kind, const QString& Data)
{
    TDesktopAlertRequest R{Text, AutoClose, ImageIndex, ShowButtons, Kind, Data};
    if (ShowDesktopAlertHook)
        ShowDesktopAlertHook(R);
    else
        qDebug().noquote() << "Desktop alert:" << Text;
}

} // namespace kl
