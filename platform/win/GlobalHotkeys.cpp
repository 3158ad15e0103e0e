/*
 * Turns key combinations into passive grabs on the root window and reports their presses through
 * OnHotkey. Registration translates key and modifiers to X terms, sends one grab per lock state
 * and records in FGrabs only the combinations the display accepted. ProcessEvents then looks up
 * each key press in that map. Refused grabs come back as asynchronous errors, collected in
 * FailedRequests while CatchError is installed.
 */
#include "win/GlobalHotkeys.h"

#include <QByteArray>
#include <QSocketNotifier>

// Xlib's macros clash with Qt's names: its headers come after Qt's.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kl::win {

namespace {

Display* Dpy(void* D) { return static_cast<Display*>(D); }

// The requests the display refused while a batch of grabs was sent.
std::vector<unsigned long> FailedRequests;
// Replaces Xlib's default handler, which would end the program on a refused grab. The serial kept
// here is the number of the request that failed.
int CatchError(Display*, XErrorEvent* E)
{
    FailedRequests.push_back(E->serial);
    return 0;
}

bool AnyFailedBetween(unsigned long First, unsigned long Last)
{
    for (const unsigned long S : FailedRequests)
        if (S >= First && S <= Last)
            return true;
    return false;
}

// Ranges are mapped by offset: VK_F1 + 2 (0x72) gives XK_F3. Letters go to the lower-case keysyms,
// as Shift is carried by the modifier mask. NoSymbol makes the registration of that key fail.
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
    // The notifier watches the connection's socket, so it goes before the display is closed; the
    // ungrabs above still need the connection.
    FNotifier.reset();
    if (FDisplay)
        XCloseDisplay(Dpy(FDisplay));
}

bool TGlobalHotkeys::RegisterHotKey(int Id, unsigned Modifiers, unsigned VirtualKey)
{
    return RegisterHotKeys({{Id, Modifiers, VirtualKey}}).front();
}

std::vector<bool> TGlobalHotkeys::RegisterHotKeys(const std::vector<THotkeyRequest>& Requests)
{
    std::vector<bool> Ok(Requests.size(), false);
    // The old grabs of these Ids go first, so an Id whose new combination fails ends up with none.
    for (const THotkeyRequest& R : Requests)
        UnregisterHotKey(R.Id);
    Display* D = Dpy(FDisplay);
    if (!D)
        return Ok;
    // Each combination's grabs are requests First..Last; an error names the
    // request it answers, so one round trip at the end tells them apart.
    struct TSent {
        size_t Index;
        KeyCode Code;
        unsigned Mask;
        unsigned long First, Last;
    };
    std::vector<TSent> Sent;
    const Window Root = DefaultRootWindow(D);
    // Lets errors of earlier requests reach the previous handler before CatchError takes over.
    XSync(D, False);
    FailedRequests.clear();
    auto* Old = XSetErrorHandler(CatchError);
    for (size_t I = 0; I < Requests.size(); ++I) {
        const KeySym Sym = KeySymOf(Requests[I].VirtualKey);
        const KeyCode Code = Sym == NoSymbol ? 0 : XKeysymToKeycode(D, Sym);
        if (Code == 0)
            continue;
        const unsigned Mask = X11ModifierMask(Requests[I].Modifiers);
        const unsigned long First = NextRequest(D);
        for (unsigned L : LockVariants)
            XGrabKey(D, Code, Mask | L, Root, False, GrabModeAsync, GrabModeAsync);
        // With NextRequest at 40, the four grabs are requests 40 to 43 and NextRequest then gives
        // 44, hence the minus one.
        Sent.push_back({I, Code, Mask, First, NextRequest(D) - 1});
    }
    // Waits until the display has handled the grabs, so all their errors are in FailedRequests
    // before it is read.
    XSync(D, False);
    bool Freed = false;
    for (const TSent& S : Sent) {
        if (AnyFailedBetween(S.First, S.Last)) {
            // Free what was ours of it; a failing ungrab is of no concern.
            for (unsigned L : LockVariants)
                XUngrabKey(D, S.Code, S.Mask | L, Root);
            Freed = true;
        } else {
            FGrabs[Requests[S.Index].Id] = {S.Code, S.Mask};
            Ok[S.Index] = true;
        }
    }
    // Errors of the ungrabs must arrive while CatchError is still installed.
    if (Freed)
        XSync(D, False);
    XSetErrorHandler(Old);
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
    // Never null here: FGrabs gets entries only after a grab on an open display.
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
    // Leaves out CapsLock and NumLock, which the grabs cover but G.Mask does not hold. Ctrl+A with
    // NumLock on arrives as ControlMask | Mod2Mask and is compared as ControlMask.
    constexpr unsigned Relevant = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
    // Runs until the queue is empty, because events already read from the socket would not wake
    // the notifier again.
    while (XPending(D) > 0) {
        XEvent E;
        XNextEvent(D, &E);
        if (E.type != KeyPress)
            continue;
        for (const auto& [Id, G] : FGrabs) {
            if (G.KeyCode == E.xkey.keycode && G.Mask == (E.xkey.state & Relevant)) {
                if (OnHotkey)
                    OnHotkey(Id);
                // Leaving at once means the map's iterator is not used after OnHotkey, which may
                // register or free hot keys.
                break;
            }
        }
    }
}

} // namespace kl::win
