#pragma once
// Desktop toolbars: a top-level window docked at an edge of its monitor,
// with that strip reserved so maximised windows leave it free. On X11 the
// window becomes a dock window (_NET_WM_WINDOW_TYPE_DOCK) that reserves its
// strip through _NET_WM_STRUT_PARTIAL; a window manager that honours struts
// shrinks the work area by it. Elsewhere docking is refused without message.
#include <QByteArray>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <array>

class QWidget;

namespace kl {

// Edges (the values the program stores).
constexpr int ABE_LEFT = 0, ABE_TOP = 1, ABE_RIGHT = 2, ABE_BOTTOM = 3;
// The message a registered bar is told of changes with.
constexpr unsigned AppBarCallbackMessage = 1024 + 1;

struct TAppBarData {
    unsigned cbSize = 0;
    // The docked window; 0 while not registered.
    quintptr hWnd = 0;
    unsigned uCallbackMessage = 0;
    int uEdge = ABE_TOP;
    QRect rc;
    // The window's type atoms before it was docked, given back when undocked.
    QByteArray SavedWindowType;
    bool HadWindowType = false;
};

// Whether this session can dock windows (the xcb platform).
bool AppBarSupported();

// Registers Form as a desktop toolbar at the top edge; nothing when it is
// registered already (true). False, without message, where docking is not
// possible.
bool RegisterAppBar(QWidget* Form, TAppBarData& Data);
// Places the registered bar at its edge of the form's monitor, beside the
// strips other docks reserve, and reserves its own strip.
void SetAppBarPos(QWidget* Form, TAppBarData& Data, bool UseMonitorBounds);
// Gives the strip back and makes the window an ordinary one again (nothing
// when not registered).
void UnregisterAppBar(QWidget* Form, TAppBarData& Data);
void SetAppBarEdge(QWidget* Form, TAppBarData& Data, int Edge);
// The monitor or the other docks changed.
void AppBarPosChanged(QWidget* Form, TAppBarData& Data);

// Asks the window manager to show the mapped top-level window Form on every
// virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state), as an
// always-on-top tool bar stands. A window manager forgets this when the
// window is hidden, so it is asked after each show. Nothing outside X11.
void ShowOnAllDesktops(QWidget* Form);

// The rectangle a bar of BarSize takes at Edge of Monitor when the strips
// Reserved (by other docks) are left free.
QRect AppBarRect(int Edge, const QRect& Monitor, const QMargins& Reserved, const QSize& BarSize);
// The twelve values of _NET_WM_STRUT_PARTIAL that reserve Bar at Edge of a
// root window of RootSize.
std::array<quint32, 12> AppBarStrutPartial(int Edge, const QRect& Bar, const QSize& RootSize);
// What the struts (each the twelve values) reserve of Monitor on a root
// window of RootSize: the margins by which they cut into it.
QMargins ReservedByStruts(const QList<std::array<quint32, 12>>& Struts, const QRect& Monitor, const QSize& RootSize);

} // namespace kl
