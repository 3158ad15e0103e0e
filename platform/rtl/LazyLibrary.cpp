/*
 * Opens a shared library at the first call into it and fills its table of function addresses, once
 * even when several threads arrive together.
 */
#include "rtl/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" void kl_lazy_library_open(const TLazyLibrary* Library)
{
    static std::mutex Lock;
    std::lock_guard<std::mutex> Guard(Lock);
    // The first entry is filled last: when it is set, every entry is.
    if (__atomic_load_n(&Library->Table[0], __ATOMIC_ACQUIRE))
        return;
    void* Handle = dlopen(Library->SoName, RTLD_NOW | RTLD_LOCAL);
    if (!Handle) {
        std::fprintf(stderr, "%s: %s\n", Library->SoName, dlerror());
        std::abort();
    }
    for (long I = Library->Count - 1; I >= 0; --I) {
        void* Address = dlsym(Handle, Library->Names[I]);
        if (!Address) {
            std::fprintf(stderr, "%s: %s fehlt\n", Library->SoName, Library->Names[I]);
            std::abort();
        }
        // The release pairs with the acquire load of entry 0: a thread that sees it set sees the
        // others too.
        __atomic_store_n(&Library->Table[I], Address, __ATOMIC_RELEASE);
    }
}
