#pragma once
// The logged-on user as the system sees it: the login name and the time
// since the user's last keyboard or mouse input.

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace kl::win {

// The name of the account the process runs as (from the password database,
// never from $USER); empty when the system does not know the account, with
// errno telling why.
QString LoginUserName();

// Milliseconds since the last input on the X display named by $DISPLAY, from
// the screen-saver extension; -1 when there is no X display or it lacks the
// extension.
qint64 X11IdleMilliseconds();

// Milliseconds since the last keyboard, mouse, wheel or touch event that this
// application received (since the application object was created when none
// came yet). Counted on a 64-bit clock, so it does not wrap.
qint64 ApplicationIdleMilliseconds();

// Whether the key of the X key symbol Keysym is down on the X display this
// application runs on, as the server sees it now; nullopt when the
// application runs on no X display.
std::optional<bool> X11KeyDown(unsigned long Keysym);

// X11IdleMilliseconds when it answers, else ApplicationIdleMilliseconds.
qint64 IdleMilliseconds();

// The monotonic millisecond clock behind ApplicationIdleMilliseconds. Tests
// may replace it; an empty function is not allowed.
extern std::function<qint64()> InputClock;

} // namespace kl::win
