#pragma once
// Shared libraries that the programs need only for some commands (export,
// archives, signatures, ODBC, charts, printing) are not opened at the
// start: the build puts a small entry for each function the code calls in
// their place (kl_lazy_library in cmake/KL.cmake), and the first call of
// any of them opens the library and fills the table the entries jump
// through.

extern "C" {

// One library: its file name, the names of the functions the code calls,
// and the table of their addresses (null until the library is opened).
struct TLazyLibrary {
    const char* SoName;
    const char* const* Names;
    void** Table;
    long Count;
};

// Opens the library and fills its table; called by the entries at the first
// call. A library or function that cannot be found ends the program with a
// message, as the dynamic loader did when the library was linked.
void kl_lazy_library_open(const TLazyLibrary* Library);

}
