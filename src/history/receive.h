// The receive procedure: one read transfer of the splicer's history export, saved as CSV, or of
// one splice image, saved as a 24-bit BMP. It tells what happens as job events (CReceivePicture
// draws them into a status area, a terminal prints them) and can be stopped between two
// exchanges. Free of any window system: the History page, the command line and the tests each
// supply the small interfaces below, and the procedure only calls them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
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

struct Rgb {
    uint8_t red, green, blue;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kLightGrey{240, 240, 240};
inline constexpr Rgb kBarGrey{200, 200, 200};
inline constexpr Rgb kRed{255, 0, 0};

// The status area: a picture in pixels of the area, clipped to it, which CReceivePicture draws
// on. With `present` set an operation ends with PresentStatusArea, which shows the whole
// picture at once.
class StatusArea {
public:
    virtual ~StatusArea() = default;
    virtual void ClearStatusArea() = 0;  // light grey, not presented
    // The rectangle from (x, y) to (x + width, y + height): a solid pen of `penWidth` in `pen`
    // around a fill of `fill`.
    virtual void DrawStatusRect(int x, int y, int width, int height, int penWidth, Rgb pen, Rgb fill,
                                bool present) = 0;
    // The text at (20, y) on an opaque background.
    virtual void DrawStatusText(int y, const std::string& text, Rgb textColour, Rgb backColour, bool present) = 0;
    virtual void PresentStatusArea() = 0;
};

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

// The progress is drawn at most once per frame of this length, and always at its end.
inline constexpr std::chrono::milliseconds kProgressFrame{15};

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
// Bar length (of 500 pixels) and percentage after `offset` of `length` bytes, cut toward zero.
struct Progress {
    int bar;
    int percent;
    bool operator==(const Progress&) const = default;
};
Progress ProgressOf(uint32_t offset, int32_t length);
// `path` with `extension` appended unless the extension occurs anywhere in it (case-sensitive).
std::string WithExtension(const std::string& path, const std::string& extension);
SaveTarget WithExtension(const SaveTarget& target, const std::string& extension);
// The folder part of a path, with its trailing '/'; empty for a bare name.
std::string FolderOf(const std::string& path);
// strftime of `format` at `when`.
std::string FormatTime(const char* format, const std::tm& when);

// Draws a run's events into a status area: "Waiting..." and the empty frame when the request is
// out, the bar and percentage as data arrive, the not-found texts. A picture that would not
// change is not drawn, and a changed one waits for the next frame (kProgressFrame): presenting
// after each of ten thousand blocks, or faster than a screen shows, would slow the download.
// What still waits is drawn when the transfer ends, so the last picture is always the true one,
// also after a failure.
class CReceivePicture final : public JobObserver {
public:
    CReceivePicture(StatusArea& status, Clock& clock) : m_status(status), m_clock(clock) {}
    void JobStarted(JobKind kind) override;
    void Progress(int index, uint64_t done, uint64_t total) override;
    void ItemEnded(int index, int count, bool failed) override;
    void Message(JobText id, const std::string& text) override;
    void JobEnded(JobStatus status) override;

private:
    void Flush();
    void Draw(std::chrono::steady_clock::time_point now);

    StatusArea& m_status;
    Clock& m_clock;
    bool m_drawnOnce = false;
    bool m_waiting = false;
    history::Progress m_drawn{0, 0}, m_next{0, 0};
    std::chrono::steady_clock::time_point m_drawnAt{};
};

}  // namespace tessaly::history
