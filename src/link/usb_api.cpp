// Run-time binding of the libusb 0.1 functions.
#include "link/usb_api.h"

#include <cstdlib>

#include "platform/dynamic_library.h"
#include "link/usb_trace.h"

namespace tessaly {
namespace {

// If the symbol is missing, error names both the file and the symbol, and slot is left untouched.
template <typename Fn>
bool Bind(void* library, const std::string& file, const char* name, Fn*& slot, std::string& error) {
    void* symbol = platform::LibrarySymbol(library, name);
    if (symbol == nullptr) {
        error = file + " has no " + name;
        return false;
    }
    slot = reinterpret_cast<Fn*>(symbol);
    return true;
}

struct Loaded {
    UsbApi api{};
    bool ok = false;
    std::string error;
    UsbLibraryFacts facts;
};

Loaded Load() {
    Loaded r;
    const char* chosen = std::getenv(kUsbLibraryVariable);
    // A variable that is set but empty counts as unset, so the soname is used.
    const bool named = chosen != nullptr && *chosen != '\0';
    const std::string file = named ? chosen : kUsbLibrarySoname;
    // Kept open for the life of the process: handles and bus records point into it.
    std::string why;
    // A name from the variable is loaded as a file or a loader-searched name; the soname goes
    // through the system library search.
    void* library = named ? platform::LoadLibraryFile(file, &why) : platform::LoadSystemLibrary(file, &why);
    if (library == nullptr) {
        r.error = "cannot load " + file + (why.empty() ? "" : ": " + why);
        return r;
    }
    UsbApi& a = r.api;
    // The && chain stops at the first missing function, so r.error names that one and r.ok stays
    // false.
    r.ok = Bind(library, file, "usb_init", a.init, r.error) &&
           Bind(library, file, "usb_find_busses", a.find_busses, r.error) &&
           Bind(library, file, "usb_find_devices", a.find_devices, r.error) &&
           Bind(library, file, "usb_get_busses", a.get_busses, r.error) &&
           Bind(library, file, "usb_open", a.open, r.error) &&
           Bind(library, file, "usb_set_configuration", a.set_configuration, r.error) &&
           Bind(library, file, "usb_claim_interface", a.claim_interface, r.error) &&
           Bind(library, file, "usb_release_interface", a.release_interface, r.error) &&
           Bind(library, file, "usb_close", a.close, r.error) &&
           Bind(library, file, "usb_bulk_write", a.bulk_write, r.error) &&
           Bind(library, file, "usb_bulk_read", a.bulk_read, r.error);
    if (r.ok) {
        r.facts.asked = file;
        // The file is found from the address of a bound function, so it names the file the symbols
        // came from, which may differ from the name asked for.
        r.facts.file = platform::LibraryFile(reinterpret_cast<const void*>(a.init));
        r.facts.version = platform::LibraryFileVersion(r.facts.file);
        r.facts.virtualSplicer = platform::LibrarySymbol(library, "tessaly_vsplicer") != nullptr;
    }
    return r;
}

const Loaded& Once() {
    // A function-local static, so Load runs once even with concurrent first calls. A failure is
    // cached as well, and later calls never retry.
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

const UsbApi* LoadUsbLibrary(std::string* error) {
    const Loaded& loaded = Once();
    if (!loaded.ok) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    // Decided once, at the first load: a trace covers the whole run or nothing of it.
    static const UsbApi* const chosen = TraceIfAsked(loaded.api);
    // Every call returns the table TraceIfAsked gave for the loaded functions at the first
    // successful call.
    return chosen;
}

UsbLibraryFacts LoadedUsbLibrary() {
    const Loaded& loaded = Once();
    // A failed load gives all-empty facts rather than a partial record.
    return loaded.ok ? loaded.facts : UsbLibraryFacts{};
}

}  // namespace tessaly
