// `tessaly-cli flash`: the Firmware page's dispatch and upload with a terminal for a window.
// Progress goes to stderr, one line per file (redrawn in place on a terminal); the closing text
// goes to stdout; message boxes become stderr lines.
#include "flash_command.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "connection.h"
#include "device_identity.h"
#include "exit_codes.h"
#include "firmware_kinds.h"
#include "firmware_package.h"
#include "firmware_texts.h"
#include "firmware_upload.h"
#include "lib_usb.h"

namespace tessaly::cli {

namespace {

int ExitCodeOf(UploadOutcome outcome) {
    switch (outcome) {
    case UploadOutcome::Complete: return kExitOk;
    case UploadOutcome::Empty: return kExitFlashNothing;
    case UploadOutcome::InvalidFile: return kExitFlashInvalidFile;
    case UploadOutcome::Timeout: return kExitFlashTimeout;
    case UploadOutcome::AccessDenied: return kExitFlashAccessDenied;
    case UploadOutcome::NotConnected: return kExitFlashNotConnected;
    case UploadOutcome::FileTooLarge: return kExitFlashTooLarge;
    case UploadOutcome::ReadError: return kExitFlashReadError;
    case UploadOutcome::Stopped: return kExitFlashStopped;
    }
    return kExitFlashInvalidFile;
}

// One line per file on stderr. On a terminal the line is redrawn whenever its percentage
// changes; elsewhere only the finished line is written, so logs stay readable.
class TerminalProgress final : public JobObserver {
public:
    TerminalProgress(std::ostream& err, bool terminal) : m_err(err), m_bTerminal(terminal) {}
    void ItemStarted(const JobItem& file) override {
        m_name = file.name;
        m_size = file.size;
        m_sent = 0;
        m_percent = -1;
        Draw();
    }
    void Progress(int, uint64_t sent, uint64_t size) override {
        m_sent = sent;
        const int percent = size == 0 ? 100 : static_cast<int>(uint64_t{100} * sent / size);
        if (percent != m_percent) Draw();
    }
    void ItemEnded(int, int, bool givenUp) override {
        if (m_bTerminal) m_err << '\r';
        Line(givenUp ? "given up after ten bad replies" : "sent");
        m_err << '\n' << std::flush;
    }

private:
    void Line(const char* state) {
        const int percent = m_size == 0 ? 100 : static_cast<int>(uint64_t{100} * m_sent / m_size);
        m_err << std::left << std::setw(12) << m_name << std::right << std::setw(4) << percent
              << "%  " << m_sent << " of " << m_size << " bytes";
        if (*state) m_err << "  " << state;
        if (m_bTerminal) m_err << "\x1b[K";  // clears what a longer line left
    }
    void Draw() {
        m_percent = m_size == 0 ? 100 : static_cast<int>(uint64_t{100} * m_sent / m_size);
        if (!m_bTerminal) return;
        m_err << '\r';
        Line("");
        m_err << std::flush;
    }

    std::ostream& m_err;
    const bool m_bTerminal;
    std::string m_name;
    uint64_t m_size = 0;
    uint64_t m_sent = 0;
    int m_percent = -1;
};

class TerminalHost final : public UploadHost {
public:
    explicit TerminalHost(std::ostream& err) : m_err(err) {}
    void SetTabControlEnabled(bool) override {}
    void ShowMessage(const std::string& text) override { m_err << text << '\n' << std::flush; }

private:
    std::ostream& m_err;
};

std::atomic<CFirmwareUpload*> g_pRunning{nullptr};
static_assert(std::atomic<CFirmwareUpload*>::is_always_lock_free, "used from a signal handler");

// A stop is cooperative: the worker ends after the exchange in progress, never mid-packet.
extern "C" void OnStopSignal(int) {
    if (CFirmwareUpload* upload = g_pRunning.load()) upload->RequestStop();
}

std::vector<std::string> Expand(const std::vector<std::string>& files, bool* package, int* code,
                                std::string* message) {
    *package = false;
    std::unique_ptr<CLibZip> zip = OpenPackage(files);
    if (!zip) return files;
    PrepareResult prepared = PreparePackage(std::move(zip));
    if (prepared.outcome != PrepareOutcome::Ready) {
        *message = prepared.message;
        *code = prepared.outcome == PrepareOutcome::StagingUnsafe ? kExitFlashStagingUnsafe
                                                                  : kExitFlashInvalidFile;
        return {};
    }
    *package = true;
    return prepared.paths;
}

// What a run would do with `paths`, decided as the worker decides it, with no USB at all.
int DryRun(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    bool package = false;
    int code = kExitOk;
    std::string message;
    const std::vector<std::string> paths = Expand(files, &package, &code, &message);
    if (!message.empty()) {
        err << message << '\n';
        return code;
    }
    if (package) out << "Package staged in " << StagingFolder() << " (every member's crc-32 checked)\n";
    if (paths.empty()) {
        out << "Nothing to send: the package holds no members.\n";
        return kExitFlashNothing;
    }
    std::ostringstream sent, dropped;
    int accepted = 0;
    int tooLarge = 0;
    int unopenable = 0;
    for (const std::string& path : paths) {
        const std::string name(FileNameOf(path));
        const int kind = ClassifyFirmwareName(name);
        if (kind < 0) {
            dropped << "  " << std::left << std::setw(24) << (name.empty() ? path : name)
                    << (name.empty() ? "a folder entry" : "not a firmware name") << '\n';
            continue;
        }
        ++accepted;
        struct stat st {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        const bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fd >= 0) ::close(fd);
        sent << "  " << std::left << std::setw(12) << name << "0x" << std::hex << std::uppercase
             << int{FirmwareKindCode(kind)} << std::dec << "  ";
        if (!ok) {
            if (unopenable == 0 && tooLarge == 0) ++unopenable;
            sent << "cannot be opened: the run would end here with \"" << kTextAccessDenied << "\"\n";
            continue;
        }
        const auto size = static_cast<uint64_t>(st.st_size);
        sent << std::right << std::setw(10) << size << std::setw(8)
             << (size + kFirmwareBlockBytes - 1) / kFirmwareBlockBytes;
        if (size > kMaxFirmwareFileBytes) {
            ++tooLarge;
            sent << "  too large: nothing would be sent";
        }
        sent << '\n';
    }
    out << "Would send (" << (package ? "package" : "per file") << "):\n"
        << "  NAME        KIND        SIZE  BLOCKS\n"
        << (accepted ? sent.str() : "  (nothing)\n");
    if (!dropped.str().empty()) out << "Would drop:\n" << dropped.str();
    if (tooLarge) return kExitFlashTooLarge;
    if (unopenable) return kExitFlashAccessDenied;
    if (accepted == 0) {
        out << kTextInvalidFile << '\n';
        return kExitFlashInvalidFile;
    }
    return kExitOk;
}

}  // namespace

VerbEntry DefineFlash(CLI::App& command) {
    auto files = std::make_shared<std::vector<std::string>>();
    auto dryRun = std::make_shared<bool>(false);
    command.add_option("FILE", *files,
                       "Firmware images, or one package (a ZIP archive)")
        ->required();
    command.add_flag("--dry-run", *dryRun,
                     "List what would be sent and dropped; no USB at all");
    command.footer(
        "One file that opens as a ZIP archive is a package: its members are staged\n"
        "in $TMPDIR/RUD8A (else /tmp/RUD8A) and sent in archive order. Anything else\n"
        "is sent as plain files. Files whose names are no firmware names are dropped.\n"
        "Exit codes:\n"
        "  0   Complete. (--dry-run: everything would be sent)\n"
        "  5   USB library missing\n"
        "  20  Error: Invalid file. (no firmware name, or a package that will not unpack)\n"
        "  21  Error: Communication timeout. (a file given up after ten bad replies)\n"
        "  22  Error: Access Denied. (a file could not be opened)\n"
        "  23  Error: Device is not connected.\n"
        "  24  a file is larger than 33029640 bytes; nothing was sent\n"
        "  25  a file could not be read to its end\n"
        "  26  stopped by SIGINT or SIGTERM\n"
        "  27  the staging folder is not the user's own\n"
        "  28  the package holds no members\n"
        "  64  usage error");
    return [files, dryRun](const VerbContext& context) {
        if (*dryRun) return DryRun(*files, context.out, context.err);

        // Loaded here, not before the entry: a dry run needs no USB library.
        const UsbApi* usb = context.usb ? context.usb : LoadUsbLibraryFor(context.err);
        if (usb == nullptr) return kExitNoUsbLibrary;
        CLibUSB link(*usb);
        link.Init();
        DeviceIdentity identity;
        OpenError openError;
        if (PollConnection(link, identity, nullptr, &openError) == PollResult::OpenFailed) {
            context.err << "tessaly-cli: a splicer is attached but could not be opened: "
                        << openError.Describe() << '\n';
            return kExitOpenFailed;
        }
        // Not found: the upload itself says "Error: Device is not connected.".

        TerminalProgress progress(context.err, ::isatty(STDERR_FILENO) == 1);
        TerminalHost host(context.err);
        CFirmwareUpload upload(link, progress, host);
        g_pRunning.store(&upload);
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        struct sigaction oldInt {}, oldTerm {};
        ::sigaction(SIGINT, &action, &oldInt);
        ::sigaction(SIGTERM, &action, &oldTerm);

        const SubmitOutcome submitted = SubmitFiles(*files, upload, host);
        const UploadResult result = upload.Wait();
        g_pRunning.store(nullptr);
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGTERM, &oldTerm, nullptr);

        if (submitted == SubmitOutcome::PackageRefused) return kExitFlashInvalidFile;
        if (submitted == SubmitOutcome::StagingRefused) return kExitFlashStagingUnsafe;
        if (result.outcome == UploadOutcome::Empty) {
            context.out << "Nothing to send: the package holds no members.\n";
        } else if (!result.text.empty() && result.outcome <= UploadOutcome::Timeout) {
            context.out << result.text << '\n';
        }
        return ExitCodeOf(result.outcome);
    };
}

}  // namespace tessaly::cli
