// Replay of a recorded trace (a capture written by the program's USB trace, or any usbmon
// capture of the splicer): the splicer's every reply is the recorded one for the matching
// recorded request, in order. The first request that differs from the record is reported on
// stderr (record number as Wireshark counts it, expected and actual bytes) and the splicer then
// answers nothing. Recorded time-outs and other failed transfers replay with their error; a
// recorded -ENODEV replays as an unplug. Only the transfers of one device count: the first one
// the capture shows a bulk transfer of; other devices' records are passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vsplicer {

class Replay {
public:
    // Opens the capture at `path`, a regular file, and counts its bulk transfers. A capture cut
    // short (a run killed mid-record) gives the transfers before the cut; a transfer with no
    // completion is left out. False, with `error`, when it cannot be read. The transfers are
    // read from the file as they are served, never all held at once.
    bool Load(const std::string& path, std::string* error);
    Replay();
    ~Replay();

    struct Outcome {
        int result;    // bytes transferred, or -errno
        bool unplug;   // the device leaves now
    };
    Outcome Write(const uint8_t* bytes, size_t size);
    Outcome Read(uint8_t* out, size_t size);

    // Recorded transfers (for tests) and how many were served so far.
    size_t Transfers() const;
    size_t Served() const;
    bool Diverged() const;

private:
    struct Step {
        bool out = false;
        std::vector<uint8_t> bytes;  // request written, or reply read
        int result = 0;
        bool completed = false;
        uint64_t record = 0;         // frame number of the submission
        uint64_t id = 0;             // the URB id its completion carries
    };
    class Stream;

    Outcome Diverge(const std::string& actual);
    // The next step to serve, read from the file when needed; null at the end.
    const Step* Next();

    mutable std::mutex m_lock;
    std::unique_ptr<Stream> m_stream;
    Step m_step;             // the next step, once read
    bool m_haveStep = false;
    size_t m_total = 0;
    size_t m_next = 0;
    bool m_diverged = false;
    std::string m_path;
};

}  // namespace vsplicer
