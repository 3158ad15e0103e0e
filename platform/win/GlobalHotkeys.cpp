#include "win/GlobalHotkeys.h"

#include <QByteArray>
#include <QSocketNotifier>

// Xlib's macros clash with Qt's names: its headers come after Qt's.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kl::win {

namespace {

Display* Dpy(void* D) { return static_cast<Display*>(D); }

int GrabError = 0;
int CatchError(Display*, XErrorEvent* E)
{
    GrabError = E->error_code;
    return 0;
}

KeySym KeySymOf(unsigned VK)
{
    if (VK >= VK_F1 && VK < VK_F1 + 12)
        return XK_F1 + (VK - VK_F1);
    if (VK >= VK_NUMPAD0 && VK <= VK_NUMPAD0 + 9)
        return XK_KP_0 + (VK - VK_NUMPAD0);
    if (VK >= '0' && VK <= '9')
        return XK_0 + (VK - '0');
    if (VK >= 'A' && VK <= 'Z')
        return XK_a + (VK - 'A');
    switch (VK) {
    case VK_BACK: return XK_BackSpace;
    case VK_RETURN: return XK_Return;
    case VK_SPACE: return XK_space;
    case VK_END: return XK_End;
    case VK_HOME: return XK_Home;
    case VK_ADD: return XK_KP_Add;
    case VK_SUBTRACT: return XK_KP_Subtract;
    default: return NoSymbol;
    }
}

// The lock states a grab must also cover: CapsLock and NumLock (Mod2).
constexpr unsigned LockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

} // namespace

unsigned X11ModifierMask(unsigned Modifiers)
{
    unsigned M = 0;
    if (Modifiers & MOD_ALT) M |= Mod1Mask;
    if (Modifiers & MOD_CONTROL) M |= ControlMask;
    if (Modifiers & MOD_SHIFT) M |= ShiftMask;
    if (Modifiers & MOD_WIN) M |= Mod4Mask;
    return M;
}

TGlobalHotkeys::TGlobalHotkeys(QObject* Parent) : QObject(Parent)
{
    const QByteArray Name = qgetenv("DISPLAY");
    if (Name.isEmpty())
        return;
    Display* D = XOpenDisplay(Name.constData());
    if (!D)
        return;
    FDisplay = D;
    FNotifier = std::make_unique<QSocketNotifier>(ConnectionNumber(D), QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, [this] { ProcessEvents(); });
}

TGlobalHotkeys::~TGlobalHotkeys()
{
    UnregisterAll();
    FNotifier.reset();
    if (FDisplay)
        XCloseDisplay(Dpy(FDisplay));
}

bool TGlobalHotkeys::RegisterHotKey(int Id, unsigned Modifiers, unsigned VirtualKey)
{
    UnregisterHotKey(Id);
    Display* D = Dpy(FDisplay);
    const KeySym Sym = KeySymOf(VirtualKey);
    if (!D || Sym == NoSymbol)
        return false;
    const KeyCode Code = XKeysymToKeycode(D, Sym);
    if (Code == 0)
        return false;
    const unsigned Mask = X11ModifierMask(Modifiers);
    const Window Root = DefaultRootWindow(D);
    XSync(D, False);
    GrabError = 0;
    auto* Old = XSetErrorHandler(CatchError);
    for (unsigned L : LockVariants)
        XGrabKey(D, Code, Mask | L, Root, False, GrabModeAsync, GrabModeAsync);
    XSync(D, False);
    const bool Ok = GrabError == 0;
    if (!Ok) {
        // Free what was ours of it; a failing ungrab is of no concern.
        for (unsigned L : LockVariants)
            XUngrabKey(D, Code, Mask | L, Root);
        XSync(D, False);
    }
    XSetErrorHandler(Old);
    if (Ok)
        FGrabs[Id] = {Code, Mask};
    // XSync may have read a key press off the socket into Xlib's queue,
    // where the socket notifier never sees it: look at the queue soon.
    if (XEventsQueued(D, QueuedAlready) > 0)
        QMetaObject::invokeMethod(this, [this] { ProcessEvents(); }, Qt::QueuedConnection);
    return Ok;
}

void TGlobalHotkeys::UnregisterHotKey(int Id)
{
    const auto It = FGrabs.find(Id);
    if (It == FGrabs.end())
        return;
    Display* D = Dpy(FDisplay);
    for (unsigned L : LockVariants)
        XUngrabKey(D, It->second.KeyCode, It->second.Mask | L, DefaultRootWindow(D));
    XFlush(D);
    FGrabs.erase(It);
}

void TGlobalHotkeys::UnregisterAll()
{
    while (!FGrabs.empty())
        UnregisterHotKey(FGrabs.begin()->first);
}

void TGlobalHotkeys::ProcessEvents()
{
    Display* D = Dpy(FDisplay);
    if (!D)
        return;
    constexpr unsigned Relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    while (XPending(D) > 0) {
        XEvent E;
        XNextEvent(D, &E);
        if (E.type != KeyPress)
            continue;
        for (const auto& [Id, G] : FGrabs) {
            if (G.KeyCode == E.xkey.keycode && G.Mask == (E.xkey.state & Relevant)) {
                if (OnHotkey)
                    OnHotkey(Id);
                break;
            }
        }
    }
}

} // namespace kl::win
