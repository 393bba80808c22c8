/*
 * Sets the Windows console up for UTF-8 and in-place redraws, and keeps any settings it changes in
 * globals that an exit handler restores. ErrorIsTerminal only reads the flag that PrepareConsole
 * sets, so PrepareConsole must run first. Arguments are taken from the wide command line and
 * narrowed to UTF-8. Standard output is matched to a path by volume serial number and file index.
 */
#include "platform/console.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/wide_text.h"

namespace tessaly::platform {
namespace {

// Zero means the code page was left alone, so RestoreConsole skips it.
UINT g_oldOutputCodePage = 0;
DWORD g_oldErrorMode = 0;
bool g_errorModeChanged = false;
bool g_errorIsTerminal = false;

void RestoreConsole() {
    if (g_oldOutputCodePage != 0) SetConsoleOutputCP(g_oldOutputCodePage);
    if (g_errorModeChanged) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_oldErrorMode);
}

}  // namespace

std::vector<std::string> PrepareConsole(int argc, char** argv) {
    // Binary: the C runtime would otherwise add '\r' before every '\n', into a BMP sent to
    // standard output too.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const UINT oldCodePage = GetConsoleOutputCP();  // 0: no console
    // Only a real change is recorded, so exit restores nothing when the console was already UTF-8
    // or absent.
    if (oldCodePage != 0 && oldCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_oldOutputCodePage = oldCodePage;
    DWORD mode = 0;
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(err, &mode)) {
        // An older console that cannot redraw in place gets plain lines instead.
        g_errorIsTerminal = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        if (!g_errorIsTerminal && SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            g_oldErrorMode = mode;
            g_errorModeChanged = true;
            g_errorIsTerminal = true;
        }
    }
    // Registered even when nothing changed; RestoreConsole then does nothing.
    std::atexit(&RestoreConsole);

    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // Falls back to the ANSI argv when the wide split fails.
    if (wide == nullptr) return {argv, argv + argc};
    for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool ErrorIsTerminal() { return g_errorIsTerminal; }

bool IsStandardOutputFile(const std::string& path) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    BY_HANDLE_FILE_INFORMATION outInfo{}, namedInfo{};
    if (out == nullptr || out == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(out, &outInfo)) return false;
    // No access asked for: only the file's identity is read.
    const HANDLE named = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    // The volume serial number and the two halves of the file index together identify one file, as
    // device and inode do on Linux.
    const bool same = GetFileInformationByHandle(named, &namedInfo) &&
                      namedInfo.dwVolumeSerialNumber == outInfo.dwVolumeSerialNumber &&
                      namedInfo.nFileIndexHigh == outInfo.nFileIndexHigh &&
                      namedInfo.nFileIndexLow == outInfo.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace tessaly::platform
