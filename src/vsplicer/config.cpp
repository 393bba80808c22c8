// TESSALY_VSPLICER: the small option language that sets up the drop-in library's bus.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "platform/environment.h"
#include "platform/usb_port.h"
#include "vsplicer/vsplicer.h"

namespace vsplicer {
namespace {

// Strips only spaces and tabs from both ends, so a value such as "serial= abc " is read as "abc";
// other whitespace such as a newline stays part of the text, and an all-blank input becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Whole-text integer in [lo, hi]; decimal, or hexadecimal with 0x.
std::optional<int64_t> Number(std::string_view s, int64_t lo, int64_t hi) {
    int base = 10;
    bool negative = false;
    // The sign is taken before the hex prefix, so "-0x10" gives -16; a second sign or a '+' is
    // left for from_chars on an unsigned type, which rejects it.
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // Needs at least one digit after the prefix: a bare "0x" stays decimal, from_chars stops at
    // the 'x', and the whole-text check below rejects it.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // Fails on empty digits, on any trailing character and on magnitudes above INT64_MAX, so
    // "-9223372036854775808" is refused even though it would fit an int64_t.
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size() || v > INT64_MAX)
        return std::nullopt;
    const int64_t r = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // The bounds are checked after negation, so "-5" with lo 0 fails here rather than at parsing.
    if (r < lo || r > hi) return std::nullopt;
    return r;
}

// One row per fault name that a "fault=" option may use, with the argument used when none is
// written.
struct KindName {
    const char* name;
    Fault::Kind kind;
    int defaultArg;  // `length` or `value` when ":<arg>" is left out
};
// ParseFault scans these rows in order and matches the name exactly, so the names are case
// sensitive.
constexpr KindName kKinds[] = {
    {"badsum", Fault::Kind::BadChecksum, 0}, {"short", Fault::Kind::ShortReply, 4},
    {"long", Fault::Kind::LongReply, 1},     {"noreply", Fault::Kind::NoReply, 0},
    {"echo", Fault::Kind::WrongEcho, 99},    {"badlen", Fault::Kind::BadLength, -1},
    {"unplug", Fault::Kind::Unplug, 0},
};

// <kind>@<k>[-<last>][:<arg>]; a range arms the same fault on each of k..last.
bool ParseFault(std::string_view text, std::vector<Fault>& out) {
    // The '@' is required; everything before it is the kind's name, which is only checked against
    // the table after the numbers have been read.
    const size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    const std::string_view name = text.substr(0, at);
    std::string_view rest = text.substr(at + 1);
    std::optional<int64_t> arg;
    // The ':' is looked for after the '@', so a negative argument such as "echo@3:-1" is cut off
    // before the range's '-' is searched for.
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        arg = Number(rest.substr(colon + 1), INT32_MIN, INT32_MAX);
        if (!arg) return false;
        rest = rest.substr(0, colon);
    }
    std::optional<int64_t> first, last;
    if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
        first = Number(rest.substr(0, dash), 1, 1000000);
        last = Number(rest.substr(dash + 1), 1, 1000000);
    } else {
        first = last = Number(rest, 1, 1000000);
    }
    // Both ends lie in 1..1000000 and a range may span at most 10001 transfers; "short@3-5" passes
    // and yields three faults, at 3, 4 and 5, each with length 4.
    if (!first || !last || *last < *first || *last - *first > 10000) return false;
    for (const KindName& k : kKinds) {
        if (name != k.name) continue;
        // With no ":<arg>" the table's default is used, for example -1 for badlen.
        const int a = static_cast<int>(arg.value_or(k.defaultArg));
        for (int64_t i = *first; i <= *last; ++i) {
            // Each fault carries its ordinal i and zeroed arguments, one of which is filled in
            // below.
            Fault f{k.kind, static_cast<int>(i), 0, 0};
            // Only short and long take the argument as a length and refuse a negative one; the
            // argument is the same for every ordinal, so a refusal comes on the first pass before
            // anything has been appended.
            if (k.kind == Fault::Kind::ShortReply || k.kind == Fault::Kind::LongReply) {
                if (a < 0) return false;
                f.length = a;
            } else {
                f.value = a;
            }
            out.push_back(f);
        }
        return true;
    }
    // A valid range with a name not in the table still fails, and nothing is appended.
    return false;
}

// <from>-[<until>], milliseconds after usb_init.
std::optional<PresenceWindow> ParseWindow(std::string_view text) {
    // The '-' is required even for an open window: "200-" is valid, but "200" is not.
    const size_t dash = text.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto from = Number(text.substr(0, dash), 0, INT32_MAX);
    if (!from) return std::nullopt;
    // An until of -1 marks a window with no end, the state "200-" leaves in place.
    PresenceWindow w{std::chrono::milliseconds(*from), std::chrono::milliseconds(-1)};
    // A given end must be after the start: "0-100" gives 0 to 100 ms, while "100-100" fails.
    if (dash + 1 < text.size()) {
        const auto until = Number(text.substr(dash + 1), *from + 1, INT32_MAX);
        if (!until) return std::nullopt;
        w.until = std::chrono::milliseconds(*until);
    }
    return w;
}

// "7" or "17-20" within the image numbers, added to `numbers`.
bool ParseImageRange(std::string_view text, std::vector<uint32_t>& numbers) {
    // Without a dash, substr(0, npos) takes the whole text as a single number.
    const size_t dash = text.find('-');
    const auto first = Number(text.substr(0, dash), 1, 500);
    const auto last = dash == std::string_view::npos ? first : Number(text.substr(dash + 1), 1, 500);
    if (!first || !last || *last < *first) return false;
    // Appends without removing duplicates: "17-20" pushes 17, 18, 19 and 20, and naming 18 again
    // later pushes it twice.
    for (long long n = *first; n <= *last; ++n) numbers.push_back(static_cast<uint32_t>(n));
    return true;
}

// An option list that goes on past a comma: its further items stand alone ("present_ms=0-100,200-").
enum class Continued { None, Presence, MissingImages };

// 4096 x 4096: 48 MiB of pixels, ten times what the host's receive buffer takes.
constexpr long long kMaxImagePixels = 4096LL * 4096LL;

struct ErrnoName {
    const char* name;
    int value;
};
constexpr ErrnoName kErrnoNames[] = {{"EACCES", EACCES}, {"EPERM", EPERM}, {"EBUSY", EBUSY},
                                     {"ENODEV", ENODEV}, {"EIO", EIO},     {"ENOENT", ENOENT}};

// An errno value by name or number; empty text gives the default.
std::optional<int> ParseErrno(std::string_view text, int byDefault) {
    // An empty value means the option was given without "=" or with nothing after it.
    if (text.empty()) return byDefault;
    for (const ErrnoName& e : kErrnoNames)
        if (text == e.name) return e.value;
    // Numbers are taken from 1 to 4095, so 0 cannot be chosen here; names outside the table must
    // be given as numbers.
    const auto v = Number(text, 1, 4095);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// <bus>-<port>[.<port>...]: a bus from 1 to 16, at most 7 ports of 1 to 255 each (hubs chain
// no deeper); as Linux's sysfs names the device.
bool ValidPort(std::string_view port) {
    const size_t dash = port.find('-');
    // The bus number must be 1 to 16.
    if (dash == std::string_view::npos || !Number(port.substr(0, dash), 1, 16)) return false;
    if (port[0] == '0') return false;  // one spelling per port: the name is matched as text
    std::string_view rest = port.substr(dash + 1);
    // At most seven port steps are read; an eighth leaves the loop and fails.
    for (int depth = 0; depth < 7; ++depth) {
        const size_t dot = rest.find('.');
        const std::string_view step = rest.substr(0, dot);
        // Each step must be plain digits with no leading zero, which keeps out spellings such as
        // "0x3" or "+3" that Number would accept; "1-2.3" passes with the steps "2" and "3", while
        // "1-2." fails on its empty last step.
        if (step.empty() || step[0] == '0' || step.find_first_not_of("0123456789") != std::string_view::npos ||
            !Number(step, 1, 255))
            return false;
        if (dot == std::string_view::npos) return true;
        rest = rest.substr(dot + 1);
    }
    return false;
}

// Reads one comma-separated option into the Config c or into the group g being read; `continued`
// carries a pending present_ms or missing_images list to the next option, and `splicerOptions`
// records whether anything that needs a splicer was set.
template <typename Problem>
void ParseOption(std::string_view option, Config& c, SplicerConfig& g, Continued& continued, bool& splicerOptions,
                 const Problem& problem) {
    // An empty item, left by ",," or a trailing comma, is skipped without a report.
    if (option.empty()) return;
    // A continuation item has no '=' and starts with a digit: in "present_ms=0-100,200-" the item
    // "200-" is read as a second window.
    if (continued != Continued::None && option.find('=') == std::string_view::npos &&
        option.find_first_of("0123456789") == 0) {
        if (continued == Continued::Presence) {
            if (const auto w = ParseWindow(option)) g.present.push_back(*w);
            else problem(option, "bad presence window, ignored:");
        } else if (!ParseImageRange(option, g.missingImages)) {
            problem(option, "bad image range, ignored:");
        }
        return;
    }
    // Any other option ends the list, so a bare range after it is reported as an unknown option.
    continued = Continued::None;
    if (option == "none") {
        g.splicer = false;
        return;
    }
    if (option == "splicer") {
        g.splicer = true;
        return;
    }
    if (option == "other_device") {
        c.otherDevice = true;
        return;
    }
    if (option == "report_at_exit") {
        c.reportAtExit = true;
        return;
    }
    if (option == "report_requests") {
        c.reportRequests = true;
        return;
    }
    if (option == "wait_reads") {
        // Unlike "none", "splicer", "other_device" and the report options, this one marks the
        // group as needing a splicer.
        g.waitingReads = splicerOptions = true;
        return;
    }
    // fail_open, fail_configuration and fail_claim, alone or with =<errno>.
    const std::string_view failKey = option.substr(0, option.find('='));
    // With no '=' the key is the whole option, so "fail_open" alone is also caught here.
    if (failKey == "fail_open" || failKey == "fail_configuration" || failKey == "fail_claim") {
        const size_t eq = option.find('=');
        // A bare key gets an empty value, which ParseErrno turns into the default: EACCES for
        // fail_open, EBUSY for the other two.
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : Trim(option.substr(eq + 1));
        const bool open = failKey == "fail_open";
        const auto error = ParseErrno(value, open ? EACCES : EBUSY);
        if (!error) {
            problem(option, "bad value, option ignored:");
            return;
        }
        // Picks which of the group's three failure fields takes the error.
        int& slot = open ? g.failures.open
                         : failKey == "fail_claim" ? g.failures.claim : g.failures.configuration;
        slot = *error;
        splicerOptions = true;
        return;
    }
    const size_t eq = option.find('=');
    // Bare words that matched nothing above end here.
    if (eq == std::string_view::npos) {
        problem(option, "unknown option, ignored:");
        return;
    }
    const std::string_view key = Trim(option.substr(0, eq));
    const std::string_view value = Trim(option.substr(eq + 1));
    bool ok = true;
    if (key == "serial") {
        // Up to 24 characters; an empty serial is accepted.
        ok = value.size() <= 24;
        if (ok) g.identity.serial = std::string(value);
    } else if (key == "model") {
        const auto v = Number(value, 0, 255);
        if ((ok = v.has_value())) g.identity.model = static_cast<uint8_t>(*v);
    } else if (key == "marker") {
        const auto v = Number(value, 0, 255);
        if ((ok = v.has_value())) g.identity.marker = static_cast<uint8_t>(*v);
    } else if (key == "version") {
        const auto v = Number(value, 0, UINT32_MAX);
        if ((ok = v.has_value())) g.identity.version = static_cast<uint32_t>(*v);
    } else if (key == "history") {
        const auto v = Number(value, 0, 1LL << 31);
        if ((ok = v.has_value())) g.historyBytes = static_cast<size_t>(*v);
    } else if (key == "image") {
        const size_t x = value.find_first_of("xX");
        // The width is the text before the first 'x' or 'X'; with no 'x' the height is missing and
        // the option fails. For example, "640x480" gives 307200 pixels, within the 16777216 bound,
        // and a zero side is allowed.
        const auto w = Number(value.substr(0, x), 0, 65535);
        const auto h = x == std::string_view::npos ? std::nullopt
                                                   : Number(value.substr(x + 1), 0, 65535);
        // Every image is made whole in memory: a size beyond the bound would end the
        // program that loaded the drop-in rather than test it.
        if ((ok = w && h && *w * *h <= kMaxImagePixels)) {
            g.imageWidth = static_cast<uint16_t>(*w);
            g.imageHeight = static_cast<uint16_t>(*h);
        }
    } else if (key == "latency_us") {
        const auto v = Number(value, 0, 10000000);
        if ((ok = v.has_value())) g.latency = std::chrono::microseconds(*v);
    } else if (key == "init_delay_ms") {
        const auto v = Number(value, 0, 600000);
        if ((ok = v.has_value())) c.initDelay = std::chrono::milliseconds(*v);
    } else if (key == "ack_delay_ms") {
        const auto v = Number(value, 0, 600000);
        if ((ok = v.has_value())) g.startAckDelay = std::chrono::milliseconds(*v);
    } else if (key == "silent_after") {
        const auto v = Number(value, 0, 65535);
        if ((ok = v.has_value())) g.silentAfterBlock = static_cast<int>(*v);
    } else if (key == "restart_after_upload") {
        const auto v = Number(value, 0, 3600000);
        if ((ok = v.has_value())) g.restart.after = std::chrono::milliseconds(*v);
    } else if (key == "restart_files") {
        const auto v = Number(value, 1, 1000);
        if ((ok = v.has_value())) g.restart.files = static_cast<int>(*v);
    } else if (key == "restart_version") {
        const auto v = Number(value, 0, UINT32_MAX);
        if ((ok = v.has_value())) g.restart.version = static_cast<uint32_t>(*v);
    } else if (key == "restart_model") {
        const auto v = Number(value, 0, 255);
        if ((ok = v.has_value())) g.restart.model = static_cast<uint8_t>(*v);
    } else if (key == "restart_serial") {
        ok = value.size() <= 24;
        if (ok) g.restart.serial = std::string(value);
    } else if (key == "fault") {
        // A failed fault option leaves g.faults as it was.
        ok = ParseFault(value, g.faults);
    } else if (key == "unplug_after") {
        // The same as "fault=unplug@N", with the argument left at 0.
        const auto v = Number(value, 1, 1000000);
        if ((ok = v.has_value()))
            g.faults.push_back({Fault::Kind::Unplug, static_cast<int>(*v), 0, 0});
    } else if (key == "present_ms") {
        const auto w = ParseWindow(value);
        if ((ok = w.has_value())) {
            g.present.push_back(*w);
            continued = Continued::Presence;
        }
    } else if (key == "missing_images") {
        if ((ok = ParseImageRange(value, g.missingImages))) continued = Continued::MissingImages;
    } else if (key == "port") {
        if ((ok = ValidPort(value))) g.port = std::string(value);
    } else if (key == "bus") {
        // Bus is zero-based here and, like init_delay_ms, other_device and the report options,
        // belongs to the whole Config whatever group it is written in.
        const auto v = Number(value, 0, 15);
        if ((ok = v.has_value())) c.bus = static_cast<int>(*v);
    } else {
        problem(option, "unknown option, ignored:");
        return;
    }
    if (!ok) {
        problem(option, "bad value, option ignored:");
        return;
    }
    // Only bus is left out, since it does not need a splicer to mean something.
    if (key != "bus") splicerOptions = true;
}

}  // namespace

// Gives the 1-based bus number of a port name, or 0 when the name is not valid; the dereference
// relies on ValidPort having accepted the same prefix.
int PortBus(std::string_view port) {
    if (!ValidPort(port)) return 0;
    return static_cast<int>(*Number(port.substr(0, port.find('-')), 1, 16));
}

std::vector<SplicerConfig> Config::Splicers() const {
    std::vector<SplicerConfig> all;
    // The Config's own group comes first, sliced to its SplicerConfig part; groups without
    // 'splicer' are left out.
    if (splicer) all.push_back(static_cast<const SplicerConfig&>(*this));
    for (const SplicerConfig& s : more)
        if (s.splicer) all.push_back(s);
    // Ports left open take the lowest ones of the last bus's root hub that nobody names.
    std::vector<std::string> taken;  // named ports, and the hubs they sit behind
    // A named port and each hub above it count as taken: "2-1.3" takes "2-1" and "2-1.3", so no
    // splicer is put on the hub's own port.
    for (const SplicerConfig& s : all) {
        for (size_t dot = s.port.find('.'); dot != std::string::npos; dot = s.port.find('.', dot + 1))
            taken.push_back(s.port.substr(0, dot));
        if (!s.port.empty()) taken.push_back(s.port);
    }
    // The prefix is bus + 1 because the bus option is zero-based while port names start at 1.
    const std::string prefix = std::to_string(bus + 1) + "-";
    int next = otherDevice ? 2 : 1;  // other_device holds the first
    for (SplicerConfig& s : all) {
        if (!s.port.empty()) continue;
        while (std::find(taken.begin(), taken.end(), prefix + std::to_string(next)) != taken.end()) ++next;
        s.port = prefix + std::to_string(next++);
    }
    return all;
}

std::string Config::ReportName(const SplicerConfig& splicer) {
    return "splicer " + splicer.identity.serial + " at " + splicer.port;
}

std::string Config::OtherDevicePort() const {
    return otherDevice ? std::to_string(bus + 1) + "-1" : std::string();
}

// At least bus + 1, raised to the highest bus any port names: with bus 0 and a port "3-1" there
// are three buses.
int Config::BusCount() const {
    int count = bus + 1;
    for (const SplicerConfig& s : Splicers()) count = std::max(count, PortBus(s.port));
    return count;
}

Config ParseConfig(std::string_view text, std::vector<std::string>* problems) {
    Config c;
    // Options read before the first ';' fill the Config itself; each ';' opens a new entry in
    // `more`.
    SplicerConfig* g = &c;  // the group being read: the first is the Config's own
    std::string_view group = text;  // its text, for the problem that names it
    bool splicerOptions = false;
    // Further windows of present_ms, and ranges of missing_images, follow as options of their own.
    Continued continued = Continued::None;
    // Problems are collected only when a list was passed; otherwise they are dropped.
    auto problem = [&](std::string_view option, const char* why) {
        if (problems) problems->push_back(std::string(why) + " '" + std::string(option) + "'");
    };
    auto endGroup = [&] {
        if (splicerOptions && !g->splicer)
            problem(group, "splicer options given without 'splicer', no splicer on the bus:");
    };
    while (!text.empty()) {
        // replay=<file> takes the rest of the text: a file name may hold commas (and ';').
        if (Trim(text).starts_with("replay=")) {
            g->replayFile = std::string(Trim(text).substr(7));
            g->splicer = true;
            if (g->replayFile.empty()) problem(Trim(text), "no file named, option ignored:");
            break;
        }
        const size_t end = text.find_first_of(",;");
        const std::string_view option = Trim(text.substr(0, end));
        // A ';' ends the group as well as the option, while a ',' or the end of text ends only the
        // option.
        const bool groupEnds = end != std::string_view::npos && text[end] == ';';
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (groupEnds) {
            // The option before the ';' still belongs to this group: read it, then move on.
            ParseOption(option, c, *g, continued, splicerOptions, problem);
            // Cuts the group's text to end just before the ';', so a report names this group
            // alone.
            group = {group.data(), static_cast<size_t>(text.data() - group.data() - 1)};
            endGroup();
            // The new group starts from a default SplicerConfig, and the per-group state is reset
            // with it.
            c.more.emplace_back();
            g = &c.more.back();
            group = text;
            splicerOptions = false;
            continued = Continued::None;
            continue;
        }
        ParseOption(option, c, *g, continued, splicerOptions, problem);
    }
    // The last group, which no ';' closes, is checked here.
    endGroup();
    return c;
}

std::shared_ptr<Splicer> MakeSplicer(const SplicerConfig& config) {
    auto splicer = std::make_shared<Splicer>();
    splicer->SetIdentity(config.identity);
    splicer->SetHistorySize(config.historyBytes);
    splicer->SetImageSize(config.imageWidth, config.imageHeight);
    for (const uint32_t number : config.missingImages) splicer->RemoveImage(number);
    splicer->SetLatency(config.latency);
    splicer->SetWaitingReads(config.waitingReads);
    splicer->SetStartAckDelay(config.startAckDelay);
    splicer->SetSilentAfterBlock(config.silentAfterBlock);
    splicer->SetRestart(config.restart);
    for (const Fault& f : config.faults) splicer->Arm(f);
    std::string why;
    // A replay that cannot be loaded is reported, and the splicer is still returned with its other
    // settings.
    if (!config.replayFile.empty() && !splicer->LoadReplay(config.replayFile, &why))
        std::fprintf(stderr, "TESSALY_VSPLICER: replay: cannot read %s: %s\n", config.replayFile.c_str(), why.c_str());
    return splicer;
}

void ApplyConfig(const Config& config) {
    Bus& bus = Bus::Instance();
    // Clears whatever an earlier configuration plugged, so each application starts from an empty
    // bus.
    bus.Reset();
    bus.ReportAtExit(config.reportAtExit);
    for (int i = 0; i < config.BusCount(); ++i) bus.AddBus();
    // The other device sits on the configured zero-based bus with no splicer behind it.
    if (config.otherDevice) bus.Plug(config.bus, nullptr, 0x03EB, 0x6125, 1, config.OtherDevicePort());
    for (const SplicerConfig& s : config.Splicers()) {
        // Port names count buses from 1, while the bus indices here count from 0.
        const int onBus = PortBus(s.port) - 1;
        std::shared_ptr<Splicer> splicer = MakeSplicer(s);
        if (config.reportRequests) bus.ReportRequestsAtExit(Config::ReportName(s), splicer);
        // A group with presence windows is handed over for timed plugging with its failures, and
        // is not plugged now.
        if (!s.present.empty()) {
            bus.Schedule(onBus, std::move(splicer), s.present, s.failures, s.port);
            continue;
        }
        const int id = bus.Plug(onBus, std::move(splicer), 0x03EB, 0x6124, 1, s.port);
        bus.FailOpen(id, s.failures.open);
        // An errno of 0 means the configuration and claim failures are switched off.
        bus.FailConfiguration(id, s.failures.configuration != 0, s.failures.configuration);
        bus.FailClaim(id, s.failures.claim != 0, s.failures.claim);
    }
}

namespace {

// The drop-in stands where no real sysfs knows its devices: it keeps a small tree of its own in
// a private temporary folder (removed at exit) and points the program's port lookup at it.
void MirrorSysfsPrivately() {
    // Runs only on the first call; the flag is set before the attempt, so a failure is not
    // retried.
    static bool done = false;
    if (done) return;
    done = true;
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error) return;
    std::random_device random;
    // Up to 16 random names are tried; create_directory returns false for a name that already
    // exists, and the next name is tried.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::filesystem::path root = temp / ("tessaly-vsplicer-sysfs-" + std::to_string(random()));
        if (!std::filesystem::create_directory(root, error)) continue;
        // Owner-only access to the folder.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, error);
        Bus::Instance().MirrorSysfs(root.string());
        tessaly::platform::SetEnvironment(tessaly::platform::kSysfsRootVariable, root.string());
        return;
    }
}

}  // namespace

void ConfigureFromEnvironment() {
    static std::mutex mutex;
    static std::optional<std::string> applied;
    const char* env = std::getenv("TESSALY_VSPLICER");
    // An unset variable is read as "none", so no splicer is plugged.
    const std::string text = env ? env : "none";
    std::lock_guard lock(mutex);
    // Calling again with unchanged text does nothing; new text rebuilds the whole bus, under the
    // mutex so that calls from several threads do not overlap.
    if (applied == text) return;
    std::vector<std::string> problems;
    const Config config = ParseConfig(text, &problems);
    for (const std::string& p : problems) std::fprintf(stderr, "TESSALY_VSPLICER: %s\n", p.c_str());
    MirrorSysfsPrivately();
    ApplyConfig(config);
    applied = text;
    // A library that is slow to start: the program's first moments last longer.
    if (config.initDelay.count() > 0) std::this_thread::sleep_for(config.initDelay);
}

}  // namespace vsplicer
