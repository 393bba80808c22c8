// Loading a shared library at run time and finding its functions: dlopen on Linux, LoadLibraryW
// on Windows.
#pragma once

#include <string>

namespace tessaly::platform {

// Loads `file` (UTF-8: a path, or a bare name the system's search order resolves) with all its
// symbols bound now. Returns an opaque handle, or null with `error` set to the system's reason.
// A library is never unloaded: callers keep pointers into it for the life of the process.
void* LoadLibraryFile(const std::string& file, std::string* error);

// Loads the system's library `name` by its usual name: on Linux through the dynamic loader's
// search (LD_LIBRARY_PATH, then the system's folders); on Windows from the system folder only, so
// that a file of that name in the current folder, beside the program or on PATH is never run.
void* LoadSystemLibrary(const std::string& name, std::string* error);

// Whether the process has a library of the usual name `name` loaded, without loading it.
bool IsLibraryLoaded(const std::string& name);

// The address of the exported `name` in `library`, or null when it exports no such name.
void* LibrarySymbol(void* library, const char* name);

// The file a loaded library came from, its links resolved (the address of one of its
// symbols tells which); empty when the system does not say.
std::string LibraryFile(const void* symbol);

// The version the library's file carries: on Linux the numbers after ".so." in its resolved
// name ("4.4.4"), on Windows its version resource ("0.1.12.2"); empty when it carries none.
std::string LibraryFileVersion(const std::string& file);

}  // namespace tessaly::platform
