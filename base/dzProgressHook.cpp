/*
 * Gives long operations a progress object: the registered hook's result if a hook is set, else a
 * TDZValueProgress that is filled, marked shown and handed to the caller, who owns it.
 */
#include "base/dzProgressHook.h"

namespace kl {

TStartProgressExFunc StartProgressExHook;

void TDZValueProgress::SetMin(qint64 Value)
{
    FMin = Value < 0 ? 0 : Value;
    FPosition = qMax(FPosition, FMin);
}

// A lowered maximum pulls the position down too: at position 80, a maximum of 50 leaves 50.
void TDZValueProgress::SetMax(qint64 Value)
{
    FMax = Value < 0 ? 0 : Value;
    FPosition = qMin(FPosition, FMax);
}

void TDZValueProgress::SetPosition(qint64 Value)
{
    // The upper limit is applied last, so NextStep at the maximum stays there.
    FPosition = qMin(qMax(Value, FMin), FMax);
}

std::unique_ptr<IDZProgress> StartProgressExBase(const QString& Title, TProgressIcon Icon,
                                                 const QString& Text, const QString& Text2,
                                                 int Max, int Width, bool CenterScreen, QWidget* Owner)
{
    if (StartProgressExHook)
        return StartProgressExHook(Title, Icon, Text, Text2, Max, Width, CenterScreen, Owner);
    auto p = std::make_unique<TDZValueProgress>();
    p->SetTitle(Title);
    p->SetProgressIcon(Icon);
    p->SetText(Text);
    p->SetText2(Text2);
    p->SetMax(Max);
    p->Show();
    return p;
}

} // namespace kl
