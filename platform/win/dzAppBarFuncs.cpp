/*
 * Turns a Qt window into an X11 dock and back by talking to the X server over Qt's own xcb
 * connection. RegisterAppBar marks the window as a dock, SetAppBarPos then computes its rectangle
 * from the strips other windows reserve and announces its own strip, and UnregisterAppBar undoes
 * both. The caller's TAppBarData carries the state between these calls, with a nonzero hWnd
 * meaning registered. The geometry helpers AppBarRect, AppBarStrutPartial and ReservedByStruts use
 * no connection, so they work on plain numbers.
 */
#include "win/dzAppBarFuncs.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace kl {

namespace {

xcb_connection_t* Connection()
{
    // The interface pointer is null on a platform other than xcb, and qApp is null before the
    // application object exists; both give a null connection, which the public functions take as
    // "no docking".
    auto* X11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* C, const char* Name)
{
    // The 0 lets the server create an atom that does not exist yet. Each call waits for a reply,
    // and the reply is allocated by xcb, so it has to be freed here.
    xcb_intern_atom_reply_t* R = xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, uint16_t(strlen(Name)), Name), nullptr);
    const xcb_atom_t A = R ? R->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(R);
    return A;
}

// The 32-bit values of a property; empty when it is not set.
QList<quint32> Property32(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Name, bool* Exists = nullptr)
{
    QList<quint32> Values;
    // The length counts 32-bit units, so at most 4096 values are read. A failed request gives a
    // null reply, which ends as an empty list with Exists false.
    xcb_get_property_reply_t* R = xcb_get_property_reply(C, xcb_get_property(C, 0, W, Name, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (Exists)
        *Exists = R && R->type != XCB_ATOM_NONE;
    if (R && R->format == 32) {
        const auto* V = static_cast<const quint32*>(xcb_get_property_value(R));
        // The value length is in bytes, hence the division: a strut of 48 bytes gives 12 values.
        for (int I = 0; I < xcb_get_property_value_length(R) / 4; ++I)
            Values << V[I];
    }
    free(R);
    return Values;
}

void SetProperty32(xcb_connection_t* C, xcb_window_t W, xcb_atom_t Name, xcb_atom_t Type, const quint32* Values, int Count)
{
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, W, Name, Type, 32, uint32_t(Count), Values);
}

xcb_window_t RootOf(xcb_connection_t* C, xcb_window_t W, QSize* Size)
{
    xcb_query_tree_reply_t* T = xcb_query_tree_reply(C, xcb_query_tree(C, W), nullptr);
    const xcb_window_t Root = T ? T->root : xcb_window_t(XCB_WINDOW_NONE);
    free(T);
    if (Size && Root != XCB_WINDOW_NONE) {
        // When the geometry cannot be read, Size becomes an invalid QSize; when the root itself is
        // not found, Size keeps what the caller had in it.
        xcb_get_geometry_reply_t* G = xcb_get_geometry_reply(C, xcb_get_geometry(C, Root), nullptr);
        *Size = G ? QSize(G->width, G->height) : QSize();
        free(G);
    }
    return Root;
}

// The struts of every other window on the root: the managed clients and the
// root's own children (docks a window manager does not list).
QList<std::array<quint32, 12>> OtherStruts(xcb_connection_t* C, xcb_window_t Root, xcb_window_t Own)
{
    // A set, because a window can be both in the client list and a child of the root.
    QSet<quint32> Windows;
    for (quint32 W : Property32(C, Root, Atom(C, "_NET_CLIENT_LIST")))
        Windows.insert(W);
    if (xcb_query_tree_reply_t* T = xcb_query_tree_reply(C, xcb_query_tree(C, Root), nullptr)) {
        const xcb_window_t* Children = xcb_query_tree_children(T);
        for (int I = 0; I < xcb_query_tree_children_length(T); ++I)
            Windows.insert(Children[I]);
        free(T);
    }
    // Without this the bar would count its own strip as taken and move further inwards at each
    // placement.
    Windows.remove(Own);
    const xcb_atom_t Partial = Atom(C, "_NET_WM_STRUT_PARTIAL"), Plain = Atom(C, "_NET_WM_STRUT");
    QList<std::array<quint32, 12>> Struts;
    for (quint32 W : Windows) {
        QList<quint32> V = Property32(C, W, Partial);
        if (V.size() < 12) {
            const QList<quint32> P = Property32(C, W, Plain);
            if (P.size() < 4)
                continue;
            // A plain strut spans its whole edge.
            V = {P[0], P[1], P[2], P[3], 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu};
        }
        std::array<quint32, 12> S{};
        for (int I = 0; I < 12; ++I)
            S[I] = V[I];
        Struts << S;
    }
    return Struts;
}

// Unmaps the window while its type changes, so the window manager takes it
// up anew with that type; maps it again when it was mapped.
class TypeChange {
public:
    TypeChange(xcb_connection_t* C, QWidget* Form) : FC(C), FW(xcb_window_t(Form->winId()))
    {
        // A window that is mapped under an unmapped parent also counts as mapped here, because
        // only the unmapped state is excluded.
        xcb_get_window_attributes_reply_t* A = xcb_get_window_attributes_reply(FC, xcb_get_window_attributes(FC, FW), nullptr);
        FMapped = A && A->map_state != XCB_MAP_STATE_UNMAPPED;
        free(A);
        if (FMapped)
            xcb_unmap_window(FC, FW);
    }
    ~TypeChange()
    {
        // The caller's property changes were sent between the unmap and this map, so the window
        // reappears with them in place. The flush sends the queued requests even if nothing is
        // mapped.
        if (FMapped)
            xcb_map_window(FC, FW);
        xcb_flush(FC);
    }

private:
    xcb_connection_t* FC;
    xcb_window_t FW;
    bool FMapped = false;
};

class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs its restore; the destructor gives it
    // on early returns too.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
};

QRect MonitorOf(QWidget* Form)
{
    QScreen* S = Form->screen() ? Form->screen() : QGuiApplication::primaryScreen();
    return S ? S->geometry() : QRect();
}

} // namespace

bool AppBarSupported() { return Connection() != nullptr; }

void ShowOnAllDesktops(QWidget* Form)
{
    xcb_connection_t* C = Connection();
    // The messages change a window that the window manager already handles, so a hidden form or a
    // child widget is left alone.
    if (!C || !Form || !Form->isWindow() || !Form->isVisible())
        return;
    const xcb_window_t W = xcb_window_t(Form->winId());
    const xcb_window_t Root = RootOf(C, W, nullptr);
    if (Root == XCB_WINDOW_NONE)
        return;
    // Client messages to the root window, as a pager or the application
    // itself sends them (source 1: an application).
    const auto Send = [&](xcb_atom_t Type, std::array<quint32, 5> Data) {
        xcb_client_message_event_t E{};
        E.response_type = XCB_CLIENT_MESSAGE;
        E.format = 32;
        E.window = W;
        E.type = Type;
        for (int I = 0; I < 5; ++I)
            E.data.data32[I] = Data[size_t(I)];
        // The event goes to the root with the substructure masks, because the window manager
        // listens there; sent to the window itself it would reach only the application.
        // xcb_send_event reads a fixed 32 bytes, the size of this event structure.
        xcb_send_event(C, 0, Root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&E));
    };
    Send(Atom(C, "_NET_WM_DESKTOP"), {0xFFFFFFFFu, 1, 0, 0, 0});
    constexpr quint32 Add = 1;
    Send(Atom(C, "_NET_WM_STATE"), {Add, Atom(C, "_NET_WM_STATE_STICKY"), 0, 1, 0});
    xcb_flush(C);
}

QRect AppBarRect(int Edge, const QRect& Monitor, const QMargins& Reserved, const QSize& BarSize)
{
    // Right and bottom edges add 1 because QRect::right() and bottom() name the last pixel inside.
    // On a 1920x1080 monitor at 0,0 with 30 reserved at the top, a bottom bar 40 high gets y =
    // 1079 + 1 - 40 = 1040, and a right bar 200 wide gets x = 1720, y = 30 and height 1050.
    const QRect Free = Monitor.marginsRemoved(Reserved);
    switch (Edge) {
    case ABE_LEFT: return QRect(Free.left(), Free.top(), BarSize.width(), Free.height());
    case ABE_RIGHT: return QRect(Free.right() + 1 - BarSize.width(), Free.top(), BarSize.width(), Free.height());
    case ABE_BOTTOM: return QRect(Free.left(), Free.bottom() + 1 - BarSize.height(), Free.width(), BarSize.height());
    default: return QRect(Free.left(), Free.top(), Free.width(), BarSize.height());
    }
}

std::array<quint32, 12> AppBarStrutPartial(int Edge, const QRect& Bar, const QSize& RootSize)
{
    // Entries 0 to 3 are the depths at left, right, top and bottom; the pairs after them are the
    // first and last pixel along each edge. Depths count from the edge of the root, not of the
    // monitor: a left bar 100 wide on a monitor starting at x = 1920 reserves 2020.
    std::array<quint32, 12> S{};
    switch (Edge) {
    case ABE_LEFT:
        S[0] = quint32(Bar.right() + 1); S[4] = quint32(Bar.top()); S[5] = quint32(Bar.bottom());
        break;
    case ABE_RIGHT:
        S[1] = quint32(RootSize.width() - Bar.left()); S[6] = quint32(Bar.top()); S[7] = quint32(Bar.bottom());
        break;
    case ABE_BOTTOM:
        S[3] = quint32(RootSize.height() - Bar.top()); S[10] = quint32(Bar.left()); S[11] = quint32(Bar.right());
        break;
    default:
        S[2] = quint32(Bar.bottom() + 1); S[8] = quint32(Bar.left()); S[9] = quint32(Bar.right());
        break;
    }
    return S;
}

QMargins ReservedByStruts(const QList<std::array<quint32, 12>>& Struts, const QRect& Monitor, const QSize& RootSize)
{
    QMargins M;
    // Whether the strut's span [From, To] meets the monitor's [Lo, Hi].
    auto Meets = [](quint32 From, quint32 To, int Lo, int Hi) { return qint64(From) <= Hi && qint64(To) >= Lo; };
    for (const auto& S : Struts) {
        // Depths from the root's edge become margins of the monitor: a left strut of 2020 cuts 100
        // into a monitor starting at 1920. A strut that ends before the monitor gives a negative
        // number, which the maximum with the initial 0 drops; of several struts the deepest
        // counts.
        if (S[0] > 0 && Meets(S[4], S[5], Monitor.top(), Monitor.bottom()))
            M.setLeft(std::max(M.left(), int(S[0]) - Monitor.left()));
        if (S[1] > 0 && Meets(S[6], S[7], Monitor.top(), Monitor.bottom()))
            M.setRight(std::max(M.right(), Monitor.right() + 1 - (RootSize.width() - int(S[1]))));
        if (S[2] > 0 && Meets(S[8], S[9], Monitor.left(), Monitor.right()))
            M.setTop(std::max(M.top(), int(S[2]) - Monitor.top()));
        if (S[3] > 0 && Meets(S[10], S[11], Monitor.left(), Monitor.right()))
            M.setBottom(std::max(M.bottom(), Monitor.bottom() + 1 - (RootSize.height() - int(S[3]))));
    }
    return M;
}

bool RegisterAppBar(QWidget* Form, TAppBarData& Data)
{
    if (!Form)
        return false;
    if (Data.hWnd != 0)
        return true;
    xcb_connection_t* C = Connection();
    if (!C)
        return false;
    BusyCursor Busy;
    Data.cbSize = 36;
    // Registration starts at the top edge whatever was set before, so another edge has to be
    // chosen afterwards. No strip is reserved until SetAppBarPos runs.
    Data.uEdge = ABE_TOP;
    Data.uCallbackMessage = AppBarCallbackMessage;
    const xcb_window_t W = xcb_window_t(Form->winId());
    const xcb_atom_t Type = Atom(C, "_NET_WM_WINDOW_TYPE");
    {
        // The old type has to be read before the dock type replaces it. The block ends the
        // TypeChange early, so the window is mapped again before it is moved.
        bool Exists = false;
        const QList<quint32> Old = Property32(C, W, Type, &Exists);
        Data.HadWindowType = Exists;
        Data.SavedWindowType = QByteArray(reinterpret_cast<const char*>(Old.constData()), Old.size() * 4);
        TypeChange Change(C, Form);
        const quint32 Dock = Atom(C, "_NET_WM_WINDOW_TYPE_DOCK");
        SetProperty32(C, W, Type, XCB_ATOM_ATOM, &Dock, 1);
    }
    Data.hWnd = W;
    Form->move(MonitorOf(Form).topLeft());
    return true;
}

void SetAppBarPos(QWidget* Form, TAppBarData& Data, bool /*UseMonitorBounds*/)
{
    xcb_connection_t* C = Connection();
    if (!Form || !C || Data.hWnd == 0)
        return;
    BusyCursor Busy;
    // The work area already lacks this bar's own strip, so the place is
    // found on the monitor less what the other docks reserve.
    const xcb_window_t W = xcb_window_t(Data.hWnd);
    QSize RootSize;
    const xcb_window_t Root = RootOf(C, W, &RootSize);
    const QRect Monitor = MonitorOf(Form);
    const QMargins Others = ReservedByStruts(OtherStruts(C, Root, W), Monitor, RootSize);
    // Only the bar's thickness comes from the form's present size, the width at left or right and
    // the height at top or bottom; its length fills the free part of the monitor.
    Data.rc = AppBarRect(Data.uEdge, Monitor, Others, Form->size());
    const std::array<quint32, 12> S = AppBarStrutPartial(Data.uEdge, Data.rc, RootSize);
    SetProperty32(C, W, Atom(C, "_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, S.data(), 12);
    // The plain strut is the first four values of the partial one, for readers that know only the
    // older property, as OtherStruts also allows for.
    SetProperty32(C, W, Atom(C, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, S.data(), 4);
    Form->setGeometry(Data.rc);
    Form->update();
    xcb_flush(C);
}

void UnregisterAppBar(QWidget* Form, TAppBarData& Data)
{
    xcb_connection_t* C = Connection();
    if (!Form || Data.hWnd == 0)
        return;
    if (C) {
        BusyCursor Busy;
        const xcb_window_t W = xcb_window_t(Data.hWnd);
        // Declared before the properties change, so that its destructor maps the window only after
        // the strips are gone and the old type is back.
        TypeChange Change(C, Form);
        xcb_delete_property(C, W, Atom(C, "_NET_WM_STRUT_PARTIAL"));
        xcb_delete_property(C, W, Atom(C, "_NET_WM_STRUT"));
        const xcb_atom_t Type = Atom(C, "_NET_WM_WINDOW_TYPE");
        // The flag keeps a type property that was present but empty apart from one that was
        // absent, which the saved bytes alone could not do.
        if (Data.HadWindowType)
            SetProperty32(C, W, Type, XCB_ATOM_ATOM, reinterpret_cast<const quint32*>(Data.SavedWindowType.constData()),
                          int(Data.SavedWindowType.size() / 4));
        else
            xcb_delete_property(C, W, Type);
    }
    // Cleared even when there is no connection, so the record can be registered again.
    Data.hWnd = 0;
    Data.rc = QRect();
}

void SetAppBarEdge(QWidget* Form, TAppBarData& Data, int Edge)
{
    // The edge is stored even for an unregistered bar, but SetAppBarPos then does nothing and a
    // later registration sets the top edge again.
    Data.uEdge = Edge;
    SetAppBarPos(Form, Data, false);
}

// The flag makes no difference to the placement, since SetAppBarPos ignores that parameter; the
// whole position is worked out anew from the current monitor and struts.
void AppBarPosChanged(QWidget* Form, TAppBarData& Data) { SetAppBarPos(Form, Data, true); }

} // namespace kl
