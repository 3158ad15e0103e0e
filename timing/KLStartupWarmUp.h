#pragma once
// The shared caches that the first windows of kelvo fill on their first
// use (the font database, the image format plugins, the MIME database, the
// SQLite driver plugin) are filled by a thread of their own while the start
// goes on. Each is guarded by its own lock, so the window that needs one
// first waits at most for the rest of its filling. Made after the
// application object; the thread is joined when the object goes.

#include <thread>

namespace kl {

class TStartupWarmUp {
public:
    TStartupWarmUp();
    ~TStartupWarmUp();
    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread FThread;
};

} // namespace kl
