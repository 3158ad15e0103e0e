#pragma once
// The desktop alert: a small pop-up at the edge of the desktop that tells of
// a start, a stop or a message. The window belongs to the program; until it
// registers ShowDesktopAlertHook the alert is only written to the debug log.
#include <QString>
#include <functional>

namespace kl {

struct TDesktopAlertRequest {
    QString Text;
    bool AutoClose = true;      // closes after 5000 ms
    int ImageIndex = -1;
    bool ShowButtons = false;   // task alerts: three buttons with the tags 1 to 3
    QString Kind;
    QString Data;
};

extern std::function<void(const TDesktopAlertRequest& Request)> ShowDesktopAlertHook;

void ShowDesktopAlert(const QString& Text, bool AutoClose, int ImageIndex, bool ShowButtons = false,
                      const QString& Kind = {}, const QString& Data = {});

// The logged-in user's security level (compared with the securitylevel of
// documents and reports); set by the engine's login, 0 when nobody is logged in.
extern int CurrentUserSecuritylevel;

} // namespace kl
