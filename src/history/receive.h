// The receive procedure: one read transfer of the splicer's history export, saved as CSV, or of
// one splice image, saved as a 24-bit BMP. It tells what happens as job events (CReceivePicture,
// receive_picture.h, draws them into a status area; a terminal prints them) and can be stopped
// between two exchanges. Free of any window system: the History page, the command line and the
// tests each supply the small interfaces below, and the procedure only calls them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/job.h"
#include "link/lib_usb.h"
#include "history/history_texts.h"
#include "history/whole_file.h"

namespace tessaly::history {

enum class ReceiveMode { History, Image };

inline constexpr size_t kReceiveBufferSize = 5 * 1024 * 1024;
inline constexpr int kFirstImage = 1;
inline constexpr int kLastImage = 500;

// What the procedure asks of the page besides telling its events. The box and the dialog
// return once the user has answered them.
class ReceiveUi {
public:
    virtual ~ReceiveUi() = default;
    // A message box with the caption "Error", the error icon and OK.
    virtual void ShowError(const std::string& text) = 0;
    // The save-file dialog: `defaultName` proposed, one filter, a prompt before an existing
    // file is overwritten. Where to save, or nothing when cancelled. A chosen name gets the
    // filter's extension unless it holds it already.
    virtual std::optional<SaveTarget> AskSavePath(const std::string& defaultName, const FileFilter& filter) = 0;
};

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Empty when absent.
    virtual std::string GetProfileString(const std::string& section, const std::string& key) = 0;
    virtual bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local time, which names the saved files; tests fix it.
    virtual std::tm LocalNow();
    // Paces the progress picture; tests script it.
    virtual std::chrono::steady_clock::time_point MonotonicNow() { return std::chrono::steady_clock::now(); }
};


struct ReceiveHost {
    JobObserver& events;
    ReceiveUi& ui;
    SettingsStore& settings;
    Clock& clock;
    // Obtains the receive buffer and an image's rows; null means the allocator failed. Unset:
    // operator new.
    std::function<std::unique_ptr<uint8_t[]>(size_t)> allocate;
    // Seen before each exchange; unset: the run cannot be stopped.
    const StopToken* stop = nullptr;
    // Takes the received file's bytes (the CSV without the export's header, a BMP's header and
    // rows) in place of the save dialog and the file: a backup names, hashes and stores them
    // itself. Returns 0, or the errno of a failed keep (CreateFailed). Unset: the save.
    std::function<int(std::span<const std::span<const uint8_t>> parts)> keep = nullptr;
};

// How a run ended. The page needs none of it (the user has seen it); the command line turns it
// into its exit code.
enum class ReceiveOutcome {
    Saved,
    LinkClosed,       // nothing done, nothing shown
    AllocFailed,      // the receive buffer, or an image's rows, could not be obtained
    ImageOutOfRange,  // nothing sent
    HeaderFailed,
    NotFound,         // also a history export too short to hold its 8-byte header
    TooLarge,         // L beyond the receive buffer: refused before any data request
    DataFailed,
    BadImage,         // W x H does not fit what arrived: nothing written
    Cancelled,
    CreateFailed,     // the file could not be created or written whole: nothing under its name
    Stopped,          // a stop request between two exchanges: nothing shown, nothing written
};

struct ReceiveResult {
    ReceiveOutcome outcome = ReceiveOutcome::LinkClosed;
    std::string path;  // the file written (Saved; "-" for standard output), or the one that could
                       // not be (CreateFailed)
    int error = 0;     // errno of the failed save
};

// One run, on the caller's thread; `image` is the number of the image to fetch (Image mode;
// ParseImageNumber reads it from a text). `link` may be null (no splicer). Events, in order: JobStarted;
// once the request is out ItemStarted and Message(Waiting); Progress after each accepted data
// reply; ItemEnded when the transfer is over; Message(...NotFound) when the splicer has no such
// object; JobEnded. A run that never started (no link, no buffer) reports nothing.
ReceiveResult Receive(ReceiveMode mode, CLibUSB* link, const ReceiveHost& host, int image = 0);

// --- the pieces, for the page, the command line and the tests ---

// The "Image ID:" text as a signed decimal number; anything else is 0.
int ParseImageNumber(const std::string& text);
// `path` with `extension` appended unless the extension occurs anywhere in it (case-sensitive).
std::string WithExtension(const std::string& path, const std::string& extension);
SaveTarget WithExtension(const SaveTarget& target, const std::string& extension);
// The folder part of a path, with its trailing '/'; empty for a bare name.
std::string FolderOf(const std::string& path);
// strftime of `format` at `when`.
std::string FormatTime(const char* format, const std::tm& when);

}  // namespace tessaly::history
