/*
 * Draws one item's progress on the error stream in one of three resolved modes. Bar rewrites a
 * single line in place with a carriage return and an erase-to-end escape, Plain prints a new line
 * at each new tenth, and None prints nothing. Start resets the counters, Update records them and
 * decides whether to draw, and End draws the final state. Say and Close end an open bar so later
 * text begins on a fresh line; m_barOpen is the state they share, telling whether the cursor still
 * sits at the end of an unfinished bar.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "history/receive_picture.h"
#include "platform/console.h"

namespace tessaly::cli {
namespace {

constexpr int kBarCells = 20;

int PercentOf(uint64_t done, uint64_t total) {
    // An unknown total of 0 counts as complete, and done is capped at total so nothing passes 100:
    // done 150 of 100 gives 100, and done 33 of 200 gives 16 by integer division.
    return total == 0 ? 100 : static_cast<int>(std::min(done, total) * 100 / total);
}

}  // namespace

ProgressLine::ProgressLine(std::ostream& err, ProgressMode mode) : m_err(err), m_mode(mode) {
    // Unset is folded in with Auto here, so from now on m_mode holds only Bar, Plain or None.
    if (m_mode == ProgressMode::Auto || m_mode == ProgressMode::Unset)
        m_mode = platform::ErrorIsTerminal() ? ProgressMode::Bar : ProgressMode::Plain;
}

ProgressLine::~ProgressLine() { Close(); }

void ProgressLine::Start(std::string label, uint64_t total) {
    // A bar the previous item left open gets its newline first, so the new item starts on a line
    // of its own.
    Close();
    m_label = std::move(label);
    m_done = 0;
    m_total = total;
    m_updated = false;
    m_shownPercent = -1;
    m_shownTenth = 0;
}

void ProgressLine::Waiting(std::string_view text) {
    if (m_mode == ProgressMode::Bar) {
        m_err << '\r' << std::left << std::setw(12) << m_label << std::right << "  " << text << "\x1b[K" << std::flush;
        m_barOpen = true;
    } else if (m_mode == ProgressMode::Plain) {
        m_err << std::left << std::setw(12) << m_label << std::right << "  " << text << '\n' << std::flush;
    }
}

void ProgressLine::Update(uint64_t done, uint64_t total) {
    m_done = done;
    m_total = total;
    m_updated = true;
    const int percent = PercentOf(done, total);
    if (m_mode == ProgressMode::Bar) {
        // Redrawn when the percentage changes, at most once a frame: a terminal cannot show more.
        const auto now = std::chrono::steady_clock::now();
        // The first draw of an item (m_shownPercent still -1) is never held back by the frame
        // limit.
        if (percent == m_shownPercent || (m_shownPercent >= 0 && now - m_drawnAt < history::kProgressFrame)) return;
        m_drawnAt = now;
        m_shownPercent = percent;
        DrawBar({});
    } else if (m_mode == ProgressMode::Plain) {
        // 10% to 90%; the item's end says the last.
        const int tenth = percent / 10;
        // With percent 57, tenth 5 is printed once; 100 is left to End so that the last line is
        // not printed twice.
        if (percent >= 100 || tenth <= m_shownTenth) return;
        m_shownTenth = tenth;
        PlainLine({});
    }
}

void ProgressLine::End(std::string_view state) {
    if (!m_updated && state.empty()) {  // nothing arrived: the error that follows says why
        Close();
        return;
    }
    if (m_mode == ProgressMode::Bar) {
        DrawBar(state);
        Close();
    } else if (m_mode == ProgressMode::Plain) {
        PlainLine(state);
    }
}

void ProgressLine::Say(std::string_view text) {
    if (m_barOpen) m_err << '\r' << "\x1b[K";
    m_barOpen = false;
    m_err << text << '\n' << std::flush;
}

void ProgressLine::Close() {
    if (m_barOpen) m_err << '\n' << std::flush;
    m_barOpen = false;
}

void ProgressLine::DrawBar(std::string_view state) {
    const int percent = PercentOf(m_done, m_total);
    // With 20 cells, 57% fills 57 * 20 / 100 = 11 cells and leaves 9 dashes.
    const int filled = percent * kBarCells / 100;
    m_err << '\r' << std::left << std::setw(12) << m_label << std::right << "  ["
          << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(kBarCells - filled), '-')
          << "] " << std::setw(3) << percent << "%  " << m_done << " of " << m_total << " bytes";
    if (!state.empty()) m_err << "  " << state;
    m_err << "\x1b[K" << std::flush;
    m_barOpen = true;
}

void ProgressLine::PlainLine(std::string_view state) {
    m_err << std::left << std::setw(12) << m_label << std::right << std::setw(4) << PercentOf(m_done, m_total)
          << "%  " << m_done << " of " << m_total << " bytes";
    if (!state.empty()) m_err << "  " << state;
    m_err << '\n' << std::flush;
}

}  // namespace tessaly::cli
