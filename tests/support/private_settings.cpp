/*
 * On Windows, swaps this process's HKEY_CURRENT_USER for a test key derived from `configHome`;
 * elsewhere it does nothing.
 */
#include "private_settings.h"

#ifdef _WIN32
#include <windows.h>

#include <functional>
#endif

namespace tessaly::testing {

void KeepSettingsIn(const std::string& configHome) {
#ifdef _WIN32
    const std::wstring name = L"Software\\TessalyTests\\" + std::to_wstring(std::hash<std::string>{}(configHome));
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
        // Only when the key was opened or made: otherwise the real current-user key stays in
        // place.
        RegOverridePredefKey(HKEY_CURRENT_USER, key);
    }
#else
    static_cast<void>(configHome);
#endif
}

}  // namespace tessaly::testing
