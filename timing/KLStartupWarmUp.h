#pragma once
// The shared caches that the first windows of kelvo fill on their first
// use are filled by two threads of their own while the start goes on: one
// fills the font database, the other starts the D-Bus connection manager
// and loads the image format plugins, the MIME database and the SQLite
// driver plugin. Each is guarded by its own lock, so the window that needs
// one first waits at most for the rest of its filling. Made after the
// application object; the threads are joined when the object goes.

#include <thread>

namespace kl {

class TStartupWarmUp {
public:
    TStartupWarmUp();
    ~TStartupWarmUp();
    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread FFonts;
    std::thread FPlugins;
};

} // namespace kl
