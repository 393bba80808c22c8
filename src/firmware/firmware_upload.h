// The firmware upload: sends firmware image files to the splicer one after the other, each
// announced by a start packet and sent in acknowledged blocks. A procedure like the downloads:
// it runs on the caller's thread and reaches the outside only through its host, so the window
// (on its job thread), tessaly-cli (on its main thread) and the tests run the same code:
//   JobObserver     what happens, as it happens (CUploadPicture, upload_picture.h, draws it;
//                   the CLI prints it);
//   StopToken       the caller's, seen before each exchange;
//   holdOffSleep    whether the PC is kept awake while it sends.
// How it ended comes back as an outcome; each front end says it (EndingText gives the words).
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
// early (EndedEarly), which the front ends tell with a message box and no closing text.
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
    // The file the run ended on (FileTooLarge, ReadError; AccessDenied when it is no file), and
    // what it is instead of a file (a folder, a FIFO...), else empty.
    std::string file;
    std::string notAFile;
    int filesSent = 0;     // files acknowledged to their end
    int filesGivenUp = 0;  // files that met ten bad replies
};

// Whether a run with this outcome ended early: without a closing text, told by a message box.
inline bool EndedEarly(UploadOutcome outcome) { return outcome > UploadOutcome::Timeout; }
// The closing text of a run, or the message of one that ended early; empty for Empty.
std::string EndingText(const UploadResult& result);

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
//   JobEnded       last, also after a run that ended early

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
};
// `sizes`, when given (a package's members, read and checked but not staged), stand for the
// files' own: each member is then a file that opens.
UploadPlan PlanUpload(const std::vector<std::string>& paths, const std::vector<uint64_t>* sizes = nullptr);

struct UploadHost {
    JobObserver& events;
    // Seen before each exchange: a stop ends the run with UploadOutcome::Stopped, never
    // mid-packet. Unset: the run cannot be stopped.
    const StopToken* stop = nullptr;
    // For tests that need a short bound; every front end keeps the default.
    int ackTimeoutMs = kAckTimeoutMs;
    // Called, when set, inside each exchange: its packet written, its acknowledgement not yet
    // read. Lets a test compete for the link there.
    std::function<void()> betweenWriteAndRead{};
    // Holds off the PC's sleep, shutdown and idle from just before the run's first packet until
    // the upload stops sending, however it stops (platform::HoldOffSleep): a PC that suspends
    // mid-upload can leave a splicer that does not start. The front ends ask for it.
    bool holdOffSleep = false;
};

// One run of `plan`, on the caller's thread, drawn as a package (one overall bar) or as files.
// A plan of no paths at all ends Empty and reports nothing. A plan that refuses the run ends
// early before any packet.
UploadResult Upload(CLibUSB& link, const UploadPlan& plan, bool packageMode, const UploadHost& host);

}  // namespace tessaly
