// USB access on Windows: the driver, not a device node, decides who may open the splicer, so
// only the system folder's copy of the USB library is looked at; there is no kernel list
// apart from the library's, no node, no udev.
#include "platform/usb_access.h"

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace tessaly::platform {

bool KernelUsbListKnown() { return false; }
std::vector<KernelUsbDevice> KernelUsbDevices() { return {}; }
UsbNode UsbNodeOf(int, int) { return {}; }
std::vector<std::string> UdevRuleFolders() { return {}; }
std::vector<RuleFile> UsbRuleFiles(uint16_t, uint16_t) { return {}; }
std::vector<NodeHolder> ProcessesHolding(const std::string&) { return {}; }

SystemUsbLibrary SystemFolderUsbLibrary() {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (n == 0 || n >= folder.size()) return {};
    folder.resize(n);
    const std::wstring path = folder + L"\\libusb0.dll";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return {Narrow(path), attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0};
}

std::string UsbAccessHint() { return {}; }

std::string UsbLibraryInstallFix() {
    return "install the splicer's USB driver package (it puts libusb0.dll into the system folder), then plug the"
           " splicer in again";
}

std::string RemoveFolderCommand(const std::string& folder, bool administrator) {
    return std::string(administrator ? "in a command prompt run as administrator: " : "") + "rmdir /s /q \"" +
           folder + "\"";
}

}  // namespace tessaly::platform
