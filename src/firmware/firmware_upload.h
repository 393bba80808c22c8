// The firmware upload: sends firmware image files to the splicer one after the other, each
// announced by a start packet and sent in acknowledged blocks. A procedure like the downloads:
// it runs on the caller's thread and reaches the outside only through its host, so the window
// (on its job thread), tessaly-cli (on its main thread) and the tests run the same code:
//   JobObserver     what happens, as it happens (CUploadPicture draws it; the CLI prints it);
//   UploadUi        message boxes;
//   StopToken       the caller's, seen before each exchange.
// UploadCanvas is the 495 x 190 progress image CUploadPicture draws into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/job.h"
#include "firmware/firmware_wire.h"
#include "link/lib_usb.h"

namespace tessaly {

// How a run ended. The first four end with a closing text drawn in the image; the rest end
// early with a message box (UploadUi::ShowMessage) and no closing text.
enum class UploadOutcome {
    Empty,         // the list was empty: nothing drawn, nothing touched
    Complete,      // "Complete.": every accepted file was acknowledged to its end
    InvalidFile,   // "Error: Invalid file.": no path had a firmware name
    Timeout,       // "Error: Communication timeout.": at least one file was given up
    AccessDenied,  // a file could not be opened
    NotConnected,  // the splicer was not attached, or left during the run
    FileTooLarge,  // a file needs more than 65,535 data blocks; refused before anything was sent
    ReadError,     // a file could not be read to its end
    Stopped,       // RequestStop
};

struct UploadResult {
    UploadOutcome outcome = UploadOutcome::Empty;
    std::string text;      // the closing text or the message shown; empty for Empty
    int filesSent = 0;     // files acknowledged to their end
    int filesGivenUp = 0;  // files that met ten bad replies
};

// What happens during a run, in order, as job events. Items are the rows of the image: accepted
// files take consecutive rows from 0 in list order; rejected paths are not reported.
//   JobStarted     FirmwareFiles or FirmwarePackage
//   ItemListed     layout pass, one per accepted file
//   ItemStarted    the file is open and about to be announced (count: files accepted, size,
//                  code: its kind code)
//   Progress       a data packet went out: `done` of the file's bytes so far
//   ItemEnded      the file is closed; `failed` after ten bad replies
//   Message        the closing text of a run that was not ended early (Complete, InvalidFile,
//                  Timeout)
//   JobEnded       last, also after a run ended early with a message box
struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// left, top, right, bottom; right and bottom exclusive, as the device-context rectangles are.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The off-screen image the page shows, 495 x 190 pixels. The page implements it over QImage and
// QPainter; tests record the calls. Calls come from the thread that runs the upload: an
// implementation must never let the window thread copy the image while it is being drawn into
// (draw into a private image and hand a copy of it over in Present, or guard both with a lock).
class UploadCanvas {
public:
    static constexpr int kWidth = 495;
    static constexpr int kHeight = 190;
    virtual ~UploadCanvas() = default;
    // Fills `rect` with `fill`, then draws a border `outlineWidth` pixels wide (0: none) of
    // `outline` just inside its edge.
    virtual void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) = 0;
    // Draws `utf8` in the image's default font with the top-left of its cell at (x, y), on an
    // opaque `background`.
    virtual void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) = 0;
    // The frame drawn so far is complete: show it (the page copies the whole image to
    // (123, 128) of itself and repaints at once).
    virtual void Present() = 0;
};

// Draws a run into an UploadCanvas: per-file rows of name and box, or one overall box for a
// package; fills as blocks go out (drawn and shown only when the bar grows by a pixel); the
// closing text in red.
class CUploadPicture final : public JobObserver {
public:
    static constexpr Rgb kBackground{240, 240, 240};
    static constexpr Rgb kOutline{204, 204, 204};  // outlines and fills
    static constexpr Rgb kNameColour{100, 100, 100};
    static constexpr Rgb kClosingColour{255, 0, 0};

    explicit CUploadPicture(UploadCanvas& canvas) : m_canvas(canvas) {}
    void JobStarted(JobKind kind) override;
    void ItemListed(int row, const std::string& fileName) override;
    void ItemStarted(const JobItem& file) override;
    void Progress(int row, uint64_t sent, uint64_t size) override;
    void ItemEnded(int row, int fileCount, bool givenUp) override;
    // The closing text, below the last row (in a package, below the overall bar).
    void Message(JobText id, const std::string& text) override;

private:
    UploadCanvas& m_canvas;
    bool m_bPackageMode = false;
    int m_rows = 0;            // files listed
    int m_lastFillRight = -1;  // a block that moves the bar by no pixel is not drawn again
};

// What a run asks of the front end besides telling its events.
class UploadUi {
public:
    virtual ~UploadUi() = default;
    // A message box with the application's name as caption and an OK button; returns when the
    // user has closed it. A window must keep its events flowing meanwhile.
    virtual void ShowMessage(const std::string& text) = 0;
};

// Acknowledgement read time-out: long enough for a splicer that erases its flash before it
// answers block 0. A read that runs out counts as a bad reply.
inline constexpr int kAckTimeoutMs = 5000;
// Bad replies that give a file up (nine are tolerated).
inline constexpr int kBadRepliesPerFile = 10;

// What a run does with a list of paths, decided before its first packet: the upload runs on
// it, and `tessaly-cli flash --dry-run` shows it.
enum class PlannedState {
    Ready,      // would be sent
    TooLarge,   // beyond kMaxFirmwareFileBytes: the run is refused before its first packet
    NotAFile,   // a FIFO, folder, device...: the run is refused before its first packet
    Unopenable, // cannot be opened: the run ends with "Error: Access Denied." when it gets there
};
struct PlannedFile {
    std::string path;
    std::string name;
    int kind = 0;      // ClassifyFirmwareName's index
    uint8_t code = 0;  // its kind code
    uint64_t size = 0;
    PlannedState state = PlannedState::Ready;
    std::string notAFile;  // what it is instead (NotAFile)
};
struct UploadPlan {
    bool empty = true;                  // no path at all: a run does nothing
    std::vector<PlannedFile> accepted;  // a firmware name, in list order: the image's rows
    std::vector<std::string> dropped;   // no firmware name: never sent
    // The first accepted file that refuses the run before anything is sent, or null.
    const PlannedFile* Refusal() const;
    // How the run would end, had the splicer acknowledged every block: Complete, InvalidFile
    // (nothing accepted), FileTooLarge or AccessDenied.
    UploadOutcome Outcome() const;
    // The message of a refusal (Refusal() set).
    std::string RefusalText() const;
};
// `sizes`, when given (a package's members, read and checked but not staged), stand for the
// files' own: each member is then a file that opens.
UploadPlan PlanUpload(const std::vector<std::string>& paths, const std::vector<uint64_t>* sizes = nullptr);

struct UploadHost {
    JobObserver& events;
    UploadUi& ui;
    // Seen before each exchange; unset: the run cannot be stopped. The run then ends with
    // UploadOutcome::Stopped, never mid-packet.
    const StopToken* stop = nullptr;
    // For tests that need a short bound; every front end keeps the default.
    int ackTimeoutMs = kAckTimeoutMs;
    // Called, when set, inside each exchange: its packet written, its acknowledgement not yet
    // read. Lets a test compete for the link there.
    std::function<void()> betweenWriteAndRead{};
};

// One run of `plan`, on the caller's thread, drawn as a package (one overall bar) or as files.
// A plan of no paths at all ends Empty and reports nothing. A plan that refuses the run ends
// with its message box before any packet.
UploadResult Upload(CLibUSB& link, const UploadPlan& plan, bool packageMode, const UploadHost& host);

}  // namespace tessaly
