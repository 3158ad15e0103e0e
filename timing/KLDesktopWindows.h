#pragma once
// The always-on-top tool bars (the time bar, the favourites bar) stand on
// every virtual desktop, as the window manager is told through the
// _NET_WM_STATE_STICKY state and _NET_WM_DESKTOP 0xFFFFFFFF.

class QWidget;

namespace kl {

// Marks the top-level Form for all desktops: as properties while it is not
// mapped (call it from showEvent, before the window manager sees the
// window), and by messages to the root window once it is. Nothing outside X11.
void SetOnAllDesktops(QWidget* Form);

} // namespace kl
