/*
 * Asks an X11 window manager to show a window on all virtual desktops. SetOnAllDesktops resolves
 * the atoms, writes the state and desktop properties on the window itself, then sends the same
 * wishes as client messages to the root window. Both ways are used on each call, without testing
 * whether the window is mapped. Without an X11 connection or a top-level widget it does nothing.
 */
#include "timing/KLDesktopWindows.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kl {

namespace {

constexpr quint32 AllDesktops = 0xFFFFFFFFu;
constexpr quint32 NetWmStateAdd = 1;
constexpr quint32 SourceApplication = 1;

// The 0 lets the server create an atom it does not know yet, so NONE means that the request
// failed. The reply is owned here and must be freed.
xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
    xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(strlen(Name)), Name), nullptr);
    const xcb_atom_t A = R ? R->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(R);
    return A;
}

void SendToRoot(xcb_connection_t* C, xcb_window_t Root, xcb_window_t W, xcb_atom_t Type, const quint32 (&Data)[5])
{
    xcb_client_message_event_t E;
    // Clears the fields not set below, so that no stray stack bytes are sent.
    memset(&E, 0, sizeof E);
    E.response_type = XCB_CLIENT_MESSAGE;
    E.format = 32;
    E.window = W;
    E.type = Type;
    for (int I = 0; I < 5; ++I)
        E.data.data32[I] = Data[I];
    xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&E));
}

// Adds Sticky to the window's own _NET_WM_STATE list (kept by Qt when it maps).
void AddStateProperty(xcb_connection_t* C, xcb_window_t W, xcb_atom_t State, xcb_atom_t Sticky)
{
    QList<xcb_atom_t> Atoms;
    if (xcb_get_property_reply_t* R = xcb_get_property_reply(C, xcb_get_property(C, 0, W, State, XCB_ATOM_ATOM, 0, 1024), nullptr)) {
        if (R->format == 32) {
            const auto* V = static_cast<const xcb_atom_t*>(xcb_get_property_value(R));
            // The length is in bytes: 12 bytes hold 3 atoms.
            for (int I = 0; I < xcb_get_property_value_length(R) / 4; ++I)
                Atoms << V[I];
        }
        free(R);
    }
    if (Atoms.contains(Sticky))
        return;
    // The property is replaced as a whole, hence the read above: writing Sticky alone would drop
    // states such as always-on-top.
    Atoms << Sticky;
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, State, XCB_ATOM_ATOM, 32, uint32_t(Atoms.size()), Atoms.constData());
}

} // namespace

void SetOnAllDesktops(QWidget* Form)
{
    auto* X11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* C = X11 ? X11->connection() : nullptr;
    if (!C || !Form || !Form->isWindow())
        return;
    // winId() creates the native window if there is none yet, so the properties have something to
    // stand on.
    const auto W = xcb_window_t(Form->winId());
    const xcb_atom_t State = Atom(C, "_NET_WM_STATE");
    const xcb_atom_t Sticky = Atom(C, "_NET_WM_STATE_STICKY");
    const xcb_atom_t Desktop = Atom(C, "_NET_WM_DESKTOP");
    if (State == XCB_ATOM_NONE || Sticky == XCB_ATOM_NONE || Desktop == XCB_ATOM_NONE)
        return;
    AddStateProperty(C, W, State, Sticky);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Desktop, XCB_ATOM_CARDINAL, 32, 1, &AllDesktops);
    // A mapped window is the window manager's: it is asked.
    xcb_window_t Root = XCB_WINDOW_NONE;
    // The root is taken from the window's own tree, which gives the right one with several
    // screens.
    if (xcb_query_tree_reply_t* T = xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr)) {
        Root = T->root;
        free(T);
    }
    if (Root != XCB_WINDOW_NONE) {
        SendToRoot(C, Root, W, State, {NetWmStateAdd, Sticky, 0, SourceApplication, 0});
        SendToRoot(C, Root, W, Desktop, {AllDesktops, SourceApplication, 0, 0, 0});
    }
    // xcb buffers requests; without the flush the messages could wait until some later call.
    xcb_flush(C);
}

} // namespace kl
