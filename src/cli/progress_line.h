// The progress of one item (a download, a firmware file) on standard error as --progress asks:
// a bar redrawn in place, a plain line at each tenth of the way, or nothing. Without the option
// the verbs keep the lines they always printed (receive_terminal.cpp, flash_command.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tessaly::cli {

enum class ProgressMode {
    Unset,  // no --progress: the lines of earlier versions
    Auto,   // a bar when standard error is a terminal, plain lines otherwise
    Bar,
    Plain,
    None,
};

class ProgressLine {
public:
    // `mode` is not Unset; Auto becomes Bar or Plain by what standard error is.
    ProgressLine(std::ostream& err, ProgressMode mode);
    ~ProgressLine();

    // A new item, named by `label` ("history", "image 7", "R8V1"), of `total` bytes where known.
    void Start(std::string label, uint64_t total = 0);
    // What the item waits for, before its bytes come.
    void Waiting(std::string_view text);
    void Update(uint64_t done, uint64_t total);
    // The item's last state, followed by `state` when given ("sent").
    void End(std::string_view state = {});
    // A line of its own; a bar being drawn is ended first.
    void Say(std::string_view text);
    // Ends a bar being drawn, so that what follows starts on a line of its own.
    void Close();

private:
    void DrawBar(std::string_view state);
    void PlainLine(std::string_view state);

    std::ostream& m_err;
    ProgressMode m_mode;  // Bar, Plain or None
    std::string m_label;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    bool m_updated = false;
    int m_shownPercent = -1;
    int m_shownTenth = 0;
    bool m_barOpen = false;
    std::chrono::steady_clock::time_point m_drawnAt{};
};

}  // namespace tessaly::cli
