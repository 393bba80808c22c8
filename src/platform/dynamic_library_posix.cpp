#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace tessaly::platform {

void* LoadLibraryFile(const std::string& file, std::string* error) {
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

}  // namespace tessaly::platform
