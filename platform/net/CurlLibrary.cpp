/*
 * Opens libcurl at run time and keeps its functions as a table of typed pointers. LibCurl() fills
 * the table under a lock at the first call that succeeds and hands out the same table from then
 * on. Open() builds it whole or throws, so callers need no null checks on the pointers.
 */
#include "net/CurlLibrary.h"

#include "rtl/SysUtils.h"

#include <QString>

#include <dlfcn.h>

#include <mutex>

namespace kl {

namespace {

template <typename F>
void Bind(void* Library, F& Function, const char* Name)
{
    Function = reinterpret_cast<F>(dlsym(Library, Name));
    if (!Function)
        throw Exception(QStringLiteral("libcurl: %1 fehlt").arg(QString::fromLatin1(Name)));
}

// RTLD_NOW resolves the library's functions while opening, so a missing one shows up here and not
// in the middle of a transfer. The handle stays open because the table points into the library.
TCurlLibrary Open()
{
    // The SONAME the headers were made for: another major version has
    // another interface.
    void* L = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!L)
        throw Exception(QStringLiteral("libcurl.so.4: ") + QString::fromLocal8Bit(dlerror()));
    TCurlLibrary C{};
    Bind(L, C.global_init, "curl_global_init");
    Bind(L, C.easy_init, "curl_easy_init");
    Bind(L, C.easy_cleanup, "curl_easy_cleanup");
    Bind(L, C.easy_setopt, "curl_easy_setopt");
    Bind(L, C.easy_getinfo, "curl_easy_getinfo");
    Bind(L, C.easy_strerror, "curl_easy_strerror");
    Bind(L, C.slist_append, "curl_slist_append");
    Bind(L, C.slist_free_all, "curl_slist_free_all");
    Bind(L, C.multi_init, "curl_multi_init");
    Bind(L, C.multi_cleanup, "curl_multi_cleanup");
    Bind(L, C.multi_add_handle, "curl_multi_add_handle");
    Bind(L, C.multi_remove_handle, "curl_multi_remove_handle");
    Bind(L, C.multi_perform, "curl_multi_perform");
    Bind(L, C.multi_poll, "curl_multi_poll");
    Bind(L, C.multi_info_read, "curl_multi_info_read");
    Bind(L, C.multi_strerror, "curl_multi_strerror");
    return C;
}

} // namespace

const TCurlLibrary& LibCurl()
{
    // A failed opening is tried again at the next call.
    static std::mutex Lock;
    static TCurlLibrary Library{};
    std::lock_guard<std::mutex> Guard(Lock);
    // global_init marks a filled table: the assignment runs after Open() has returned, so a throw
    // leaves it null.
    if (!Library.global_init)
        Library = Open();
    return Library;
}

} // namespace kl
