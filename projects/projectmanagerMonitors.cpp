// The project manager's monitor commands: every window back onto the
// primary monitor, and the time bar onto the next monitor.
#include "projects/projectmanager.h"

#include "timing/FormFavorites.h"
#include "timing/FormMain.h"
#include "timing/FormTimepanel.h"

#include "core/KLConfiguration.h"

#include <QGuiApplication>
#include <QScreen>

namespace kl {

// When set, this replaces the real screens. The first rectangle it returns counts as the primary
// monitor.
std::function<QList<QRect>()> ProjectmanagerScreensHook;

namespace {

// Puts the primary monitor at index 0, which the reset command relies on. Without any screen the
// list is empty, so callers must check it before they index.
QList<QRect> Monitors()
{
    if (ProjectmanagerScreensHook)
        return ProjectmanagerScreensHook();
    QList<QRect> L;
    QScreen* Primary = QGuiApplication::primaryScreen();
    if (Primary)
        L << Primary->geometry();
    for (QScreen* S : QGuiApplication::screens())
        if (S != Primary)
            L << S->geometry();
    return L;
}

// Centres W on Monitor (its frame).
void Centre(QWidget* W, const QRect& Monitor)
{
    const QSize S = W->frameGeometry().size();
    // QWidget::move places the frame, hence the frame size above: a frame 800 wide on a monitor
    // 1920 wide starts 560 right of its left edge.
    W->move(Monitor.left() + (Monitor.width() - S.width()) / 2, Monitor.top() + (Monitor.height() - S.height()) / 2);
}

} // namespace

void TfrmProjectmanager::miResetMultiMonitorClick()
{
    const QList<QRect> L = Monitors();
    if (L.isEmpty())
        return;
    const QRect P = L.first();
    if (frmTimePanel)
        frmTimePanel->move(P.left() + (P.width() - frmTimePanel->frameGeometry().width()) / 2, P.top());
    QWidget* Todo = TodoWindow() ? TodoWindow()->Form() : nullptr;
    // QRect::right() is left plus width minus 1, so the added 1 makes the frame end flush with the
    // monitor's edge.
    if (Todo)
        Todo->move(P.right() + 1 - Todo->frameGeometry().width(), P.top());
    if (TfrmFavorites* F = FavoritesWindow()) {
        // The favourites go below the task window only while that is visible; otherwise they take
        // the top corner themselves.
        const int Top = Todo && Todo->isVisible() ? Todo->frameGeometry().bottom() + 1 : P.top();
        F->move(P.right() + 1 - F->frameGeometry().width(), Top);
    }
    Centre(this, P);
    if (QWidget* S = MainWindowHooks.StatistikWindow ? MainWindowHooks.StatistikWindow() : nullptr) {
        Centre(S, P);
        S->move(frameGeometry().left() + 20, frameGeometry().top() + 20);
    }
    DisplayStatus();
}

void TfrmProjectmanager::miMoveTimepanelToOtherMonitorClick()
{
    const QList<QRect> L = Monitors();
    TfrmTimePanel* Bar = frmTimePanel;
    if (!Bar || L.size() < 2)
        return;
    // The monitor after the bar's, the first after the last.
    int Current = 0;
    for (int I = 0; I < L.size(); ++I)
        if (L[I].contains(Bar->frameGeometry().center()))
            Current = I;
    // With two monitors, index 1 leads to 2 % 2 = 0. A bar whose centre lies on no monitor counts
    // as being on index 0.
    const QRect Next = L[(Current + 1) % L.size()];
    const int Pos = Configuration ? Configuration->UseAppbarPos : 1;
    Bar->RemoveAppbar();
    const int Top = Pos == 1 ? Next.top() : Next.bottom() + 1 - Bar->frameGeometry().height();
    Bar->move(Next.left(), Top);
    Bar->CreateAppbar(Pos);
    DisplayStatus();
}

} // namespace kl
