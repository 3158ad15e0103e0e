#pragma once
// The centred hint pop-up ("\hs" heading "\he" CR then the body) that shows
// a short progress text for a moment under the busy cursor. The window is
// built with the painted hints; until it registers ShowHintPopupWaitHook the
// text only goes to the debug log.
#include <QString>
#include <functional>

class QWidget;

namespace kl {

struct THintPopupRequest {
    QString Text;       // "\hs" + heading + "\he" + CR + body
    int Timeout = 0;
    int HintStyle = 0;
    int FixedWidth = 0;
    QWidget* Form = nullptr;
    int DelayMs = 0;
};

extern std::function<void(const THintPopupRequest& Request)> ShowHintPopupWaitHook;

void ShowHintPopupWait(const QString& Text, int Timeout, int HintStyle, int FixedWidth = 0,
                       QWidget* Form = nullptr, int DelayMs = 0);

// The hint text of a heading and a body.
QString HintPopupText(const QString& Heading, const QString& Body);

} // namespace kl
