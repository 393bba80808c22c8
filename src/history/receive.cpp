// The receive procedure over the read transfer, and the CSV and BMP saves that follow it.
#include "history/receive.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <span>

#include "history/bmp_format.h"
#include "base/bytes.h"
#include "platform/files.h"
#include "history/history_texts.h"
#include "link/read_transfer.h"
#include "history/whole_file.h"
#include "platform/calendar.h"

namespace tessaly::history {
namespace {

constexpr size_t kHistoryHeaderSize = 8;  // the export file's own header, not written

// Turns the read transfer's hooks into the run's events.
class TransferEvents final : public TransferObserver {
public:
    TransferEvents(JobObserver& events, std::string name) : m_events(events), m_name(std::move(name)) {}

    // False when a stop came before the request went out.
    bool ItemStarted() const { return m_bStarted; }

    void HeaderSent() override {
        m_bStarted = true;
        m_events.ItemStarted(JobItem{0, 1, m_name, 0, 0});
        m_events.Message(JobText::Waiting, kTextWaiting);
    }
    void DataAccepted(uint32_t offset, int32_t length) override {
        const uint64_t total = static_cast<uint64_t>(std::max<int32_t>(length, 0));
        m_events.Progress(0, std::min<uint64_t>(offset, total), total);
    }

private:
    JobObserver& m_events;
    const std::string m_name;
    bool m_bStarted = false;
};

JobStatus StatusOf(ReceiveOutcome outcome) {
    switch (outcome) {
    case ReceiveOutcome::Saved: return JobStatus::Done;
    case ReceiveOutcome::Cancelled: return JobStatus::Cancelled;
    case ReceiveOutcome::Stopped: return JobStatus::Stopped;
    default: return JobStatus::Failed;
    }
}

ReceiveResult Finish(ReceiveOutcome outcome) { return ReceiveResult{outcome, {}, 0}; }

// A file the host kept itself: saved, or not kept as a save that failed is.
ReceiveResult Kept(const ReceiveHost& host, int error) {
    if (error == 0) return ReceiveResult{ReceiveOutcome::Saved, {}, 0};
    host.ui.ShowError(kTextCreateFailed);
    return ReceiveResult{ReceiveOutcome::CreateFailed, {}, error};
}

ReceiveResult SaveHistory(const ReceiveHost& host, const uint8_t* buffer, int32_t length) {
    // An export file cut inside its own header holds no history: saying "not found" is true to
    // what the splicer has, where an empty CSV would pass for an empty history.
    if (static_cast<size_t>(length) < kHistoryHeaderSize) {
        host.events.Message(JobText::ExportNotFound, kTextExportNotFound);
        return Finish(ReceiveOutcome::NotFound);
    }
    const std::span<const uint8_t> csv(buffer + kHistoryHeaderSize, static_cast<size_t>(length) - kHistoryHeaderSize);
    if (host.keep) return Kept(host, host.keep(std::span<const std::span<const uint8_t>>(&csv, 1)));
    const std::optional<SaveTarget> chosen =
        host.ui.AskSavePath(FormatTime(kCsvNameFormat, host.clock.LocalNow()), kCsvFilter);
    if (!chosen) return Finish(ReceiveOutcome::Cancelled);
    const SaveOutcome saved = SaveWholeFile(WithExtension(*chosen, kCsvExtension), {csv});
    ReceiveResult result{ReceiveOutcome::Saved, saved.path, saved.error};
    if (result.error != 0) {
        host.ui.ShowError(kTextCreateFailed);
        result.outcome = ReceiveOutcome::CreateFailed;
    }
    return result;
}

// The receive buffer, or the rows of an image: through the host's allocator when it has one.
std::unique_ptr<uint8_t[]> Obtain(const ReceiveHost& host, size_t size) {
    return host.allocate ? host.allocate(size) : std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

ReceiveResult SaveImage(const ReceiveHost& host, const uint8_t* object, int32_t length) {
    if (static_cast<size_t>(length) < kImageObjectHeader) {
        host.ui.ShowError(ImageTooShortText(length));
        return Finish(ReceiveOutcome::BadImage);
    }
    const uint32_t width = GetLe16(object);
    const uint32_t height = GetLe16(object + 2);
    // The splicer's W and H decide how much is read and written: they must match what arrived.
    if (!ImageFits(width, height, static_cast<uint64_t>(length))) {
        host.ui.ShowError(BadImageText(width, height, length));
        return Finish(ReceiveOutcome::BadImage);
    }
    // Built beside the received object rather than behind it in the receive buffer, where a
    // picture of more than about 2.6 MB would not fit twice.
    const std::unique_ptr<uint8_t[]> rows = Obtain(host, RowsSize(width, height));
    if (!rows) {
        host.ui.ShowError(kTextAllocFailed);
        return Finish(ReceiveOutcome::AllocFailed);
    }
    if (host.keep) {
        const auto header = BmpHeader(width, height);
        AssembleRows(object, width, height, rows.get());
        const std::span<const uint8_t> parts[] = {std::span<const uint8_t>(header),
                                                  std::span<const uint8_t>(rows.get(), RowsSize(width, height))};
        return Kept(host, host.keep(parts));
    }
    const std::string folder = host.settings.GetProfileString(kConfigSection, kKeySaveImagePath);
    const std::optional<SaveTarget> chosen =
        host.ui.AskSavePath(folder + FormatTime(kBmpNameFormat, host.clock.LocalNow()), kBmpFilter);
    if (!chosen) return Finish(ReceiveOutcome::Cancelled);

    const auto header = BmpHeader(width, height);
    AssembleRows(object, width, height, rows.get());
    const SaveOutcome saved =
        SaveWholeFile(WithExtension(*chosen, kBmpExtension),
                      {std::span<const uint8_t>(header), std::span<const uint8_t>(rows.get(), RowsSize(width, height))});
    ReceiveResult result{ReceiveOutcome::Saved, saved.path, saved.error};
    // Remembered after every confirmed dialog, whether or not the file could be written.
    if (chosen->kind != SaveKind::StandardOutput) {
        host.settings.WriteProfileString(kConfigSection, kKeySaveImagePath, FolderOf(result.path));
    }
    if (result.error != 0) {
        host.ui.ShowError(kTextCreateFailed);
        result.outcome = ReceiveOutcome::CreateFailed;
    }
    return result;
}

ReceiveResult Run(ReceiveMode mode, int number, CLibUSB& link, const ReceiveHost& host, uint8_t* buffer) {
    uint32_t argument = 0;
    if (mode == ReceiveMode::Image) {
        if (number < kFirstImage || number > kLastImage) {
            host.ui.ShowError(kTextImageOutOfLimit);
            return Finish(ReceiveOutcome::ImageOutOfRange);
        }
        argument = static_cast<uint32_t>(number);
    }
    TransferEvents events(host.events, mode == ReceiveMode::History ? "history" : "image " + std::to_string(argument));
    const ReadTransferUse& use = mode == ReceiveMode::History ? kHistoryRead : kImageRead;
    const TransferResult transfer = RunReadTransfer(link, use, argument, std::span<uint8_t>(buffer, kReceiveBufferSize),
                                                    &events, host.stop);
    if (events.ItemStarted()) host.events.ItemEnded(0, 1, transfer.status != TransferStatus::Ok);
    switch (transfer.status) {
    case TransferStatus::Ok:
        break;
    case TransferStatus::Stopped:
        return Finish(ReceiveOutcome::Stopped);
    case TransferStatus::HeaderFailed:
        host.ui.ShowError(kTextSendFailed);
        return Finish(ReceiveOutcome::HeaderFailed);
    case TransferStatus::NotFound:
        if (mode == ReceiveMode::History) {
            host.events.Message(JobText::ExportNotFound, kTextExportNotFound);
        } else {
            host.events.Message(JobText::ImageNotFound, kTextImageNotFound);
        }
        return Finish(ReceiveOutcome::NotFound);
    case TransferStatus::TooLarge:
        host.ui.ShowError(TooLargeText(transfer.length, static_cast<long long>(kReceiveBufferSize)));
        return Finish(ReceiveOutcome::TooLarge);
    case TransferStatus::DataFailed:
        host.ui.ShowError(kTextReceiveFailed);
        return Finish(ReceiveOutcome::DataFailed);
    }
    return mode == ReceiveMode::History ? SaveHistory(host, buffer, transfer.length)
                                        : SaveImage(host, buffer, transfer.length);
}

}  // namespace

ReceiveResult Receive(ReceiveMode mode, CLibUSB* link, const ReceiveHost& host, int image) {
    if (link == nullptr || !link->IsOpen()) return Finish(ReceiveOutcome::LinkClosed);
    std::unique_ptr<uint8_t[]> buffer = Obtain(host, kReceiveBufferSize);
    if (!buffer) {
        host.ui.ShowError(kTextAllocFailed);
        return Finish(ReceiveOutcome::AllocFailed);
    }
    host.events.JobStarted(mode == ReceiveMode::History ? JobKind::HistoryDownload : JobKind::ImageDownload);
    ReceiveResult result = Run(mode, image, *link, host, buffer.get());
    host.events.JobEnded(StatusOf(result.outcome));
    return result;
}

std::tm Clock::LocalNow() {
    std::tm local{};
    platform::LocalTime(std::time(nullptr), local);
    return local;
}

// ---------------------------------------------------------------- pieces

int ParseImageNumber(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    while (*end == ' ' || *end == '\t') ++end;
    return *end == '\0' ? static_cast<int>(value) : 0;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    return path.find(extension) == std::string::npos ? path + extension : path;
}

SaveTarget WithExtension(const SaveTarget& target, const std::string& extension) {
    // Only a name the user typed may lack it; made-up names have it, standard output has none,
    // and a pipe or device (/dev/stdout) is written into under its own name.
    if (target.kind != SaveKind::Chosen) return target;
    // Refused as it stands when saved; not opened to look at it.
    if (platform::IsDeviceName(target.path)) return target;
    const platform::FileKind kind = platform::StatusOf(target.path, true).kind;
    if (kind == platform::FileKind::Fifo || kind == platform::FileKind::CharDevice) return target;
    return {WithExtension(target.path, extension), target.kind};
}

std::string FolderOf(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsPathSeparator(path[i - 1])) return path.substr(0, i);
    }
    return std::string();
}

// The formats are the constants of history_texts.h, passed through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string FormatTime(const char* format, const std::tm& when) {
    char text[128];
    const size_t n = std::strftime(text, sizeof text, format, &when);
    return std::string(text, n);
}
#pragma GCC diagnostic pop

}  // namespace tessaly::history
