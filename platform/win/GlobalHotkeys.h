#pragma once
// System-wide hot keys: key combinations grabbed on the root window of the
// X display, so they reach the program whatever window has the focus. The
// modifiers and keys are given as the program stores them (modifier bits
// 1 Alt, 2 Ctrl, 4 Shift, 8 the Windows key; virtual key codes).
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kl::win {

constexpr unsigned MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4, MOD_WIN = 8;

// The virtual key codes the program's hot keys use.
constexpr unsigned VK_BACK = 0x08, VK_RETURN = 0x0D, VK_SPACE = 0x20, VK_END = 0x23, VK_HOME = 0x24,
                   VK_NUMPAD0 = 0x60, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_F1 = 0x70;

// One combination to grab under Id.
struct THotkeyRequest {
    int Id;
    unsigned Modifiers;
    unsigned VirtualKey;
};

class TGlobalHotkeys : public QObject {
public:
    // Opens a connection of its own to the display named by $DISPLAY; without
    // one every registration fails.
    explicit TGlobalHotkeys(QObject* Parent = nullptr);
    ~TGlobalHotkeys() override;

    bool Connected() const { return FDisplay != nullptr; }
    // Grabs the combination (with every NumLock and CapsLock state) under Id;
    // false when the key is unknown, there is no display or another client
    // holds it (then nothing of it stays grabbed).
    bool RegisterHotKey(int Id, unsigned Modifiers, unsigned VirtualKey);
    // The same for several combinations at once, with one round trip to the
    // display for all of them; the result of each, in the order given.
    std::vector<bool> RegisterHotKeys(const std::vector<THotkeyRequest>& Requests);
    // Frees the combination of Id (nothing when Id is not registered).
    void UnregisterHotKey(int Id);
    void UnregisterAll();
    // Handles the key events that have arrived (also run by the socket notifier).
    void ProcessEvents();

    // A registered combination was pressed.
    std::function<void(int Id)> OnHotkey;

private:
    struct TGrab { unsigned KeyCode; unsigned Mask; };
    void* FDisplay = nullptr;
    std::map<int, TGrab> FGrabs;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

// The X modifier mask of the program's modifier bits.
unsigned X11ModifierMask(unsigned Modifiers);

} // namespace kl::win
