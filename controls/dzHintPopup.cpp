/*
 * Hands a hint request to the function registered in ShowHintPopupWaitHook, with a log line as
 * fallback, and composes marked hint texts.
 */
#include "controls/dzHintPopup.h"

#include <QDebug>

namespace kl {

std::function<void(const THintPopupRequest& Request)> ShowHintPopupWaitHook;

void ShowHintPopupWait(const QString& Text, int Timeout, int HintStyle, int FixedWidth, QWidget* Form,
                       int DelayMs)
{
    THintPopupRequest R{Text, Timeout, HintStyle, FixedWidth, Form, DelayMs};
    // An empty std::function tests as false; calling it would throw.
    if (ShowHintPopupWaitHook)
        ShowHintPopupWaitHook(R);
    else
        qDebug().noquote() << "Hint:" << Text;
}

QString HintPopupText(const QString& Heading, const QString& Body)
{
    return QStringLiteral("\\hs") + Heading + QStringLiteral("\\he\r") + Body;
}

} // namespace kl
