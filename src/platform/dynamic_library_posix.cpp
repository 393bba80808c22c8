/*
 * Loads shared libraries with dlopen, looks up symbols with dlsym, and uses dladdr to find the
 * file that holds a given address. A version is read only from a ".so." suffix in that file's
 * name.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tessaly::platform {

void* LoadLibraryFile(const std::string& file, std::string* error) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here. RTLD_LOCAL
    // keeps the library's symbols out of lookups made for libraries loaded later.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* why = dlerror();
        *error = why != nullptr ? why : "";
    }
    return library;
}

void* LoadSystemLibrary(const std::string& name, std::string* error) { return LoadLibraryFile(name, error); }

bool IsLibraryLoaded(const std::string& name) {
    void* library = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    dlclose(library);  // NOLOAD still counts a reference
    return true;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

std::string LibraryFile(const void* symbol) {
    Dl_info info{};
    if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return {};
    char* real = realpath(info.dli_fname, nullptr);
    std::string file = real != nullptr ? real : info.dli_fname;
    std::free(real);
    return file;
}

std::string LibraryFileVersion(const std::string& file) {
    const size_t at = file.rfind(".so.");
    // Only a suffix in the last path part counts: "/opt/libx.so.1.2" gives "1.2", while a ".so."
    // followed by a '/' gives an empty string.
    if (at == std::string::npos || file.find('/', at) != std::string::npos) return {};
    return file.substr(at + 4);
}

}  // namespace tessaly::platform
