// The receive procedure in history mode against the virtual splicer: what is drawn, asked,
// shown and saved, for the main path and every way a run can end.
#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <functional>
#include <thread>

#include "case_name.h"
#include "platform/error_text.h"
#include "file_size_limit.h"
#include "history/history_texts.h"
#include "receive_fixture.h"

namespace tessaly::history::testing {
namespace {

using vsplicer::Fault;
using Kind = Fault::Kind;

// The picture every history run starts with, as the canvas records it: a cleared status area, the
// waiting text, an empty frame round the bar, then a present. Each later progress frame is a bar
// rectangle, a text and a present. The frame's rectangle reaches one pixel beyond the bar on every
// side, so a bar of 500 x 30 at (20, 40) gives 19,39 to 521,71.
const std::string kWaitingPicture[] = {
    "fill 240,240,240",
    "text 20,15 'Waiting...' c255,0,0 b240,240,240",
    "rect 19,39,521,71 o200,200,200/2 f240,240,240",  // the frame round the bar's 500 x 30 at (20, 40)
    "present",
};

// Builds the whole expected call list: the waiting frame first, then the calls a test expects
// after it, in the order given.
std::vector<std::string> Picture(std::initializer_list<std::string> after) {
    std::vector<std::string> all(std::begin(kWaitingPicture), std::end(kWaitingPicture));
    all.insert(all.end(), after);
    return all;
}

using tessaly::testing::DataRequest;
using tessaly::testing::DataRequests;

// 1000 bytes at 504 per block makes two blocks and two progress frames: 504/1000 gives 252 pixels
// (500 x 0.504, cut) and 50%, so the bar ends at 20 + 252 + 1 = 273; 1000/1000 fills all 500
// pixels and reads 100%.
TEST_F(ReceiveTest, HistoryOf1000BytesIsDrawnAndSavedAsItsCsvText) {
    s.splicer->SetHistorySize(1000);
    host.answer = In("export.csv");
    const ReceiveResult r = Run(ReceiveMode::History);

    EXPECT_EQ(r.outcome, ReceiveOutcome::Saved);
    EXPECT_EQ(r.path, In("export.csv"));
    // The first request sent is compared byte for byte, as a whole.
    EXPECT_EQ(s.splicer->Requests().front(), (Bytes{0xFE, 0xEF, 3, 3, 0, 0, 0, 1, 1}));
    // Two data requests: the second one covers the 496 bytes left after the first 504.
    EXPECT_EQ(DataRequests(*s.splicer), (std::vector<DataRequest>{{1, 0, 1000}, {2, 504, 496}}));
    EXPECT_EQ(host.Drawn(), Picture({
                                "rect 19,39,273,71 o200,200,200/0 f200,200,200",  // 252 pixels of bar
                                "text 20,15 'Receiving... 50%' c255,0,0 b240,240,240",
                                "present",
                                "rect 19,39,521,71 o200,200,200/0 f200,200,200",
                                "text 20,15 'Receiving... 100%' c255,0,0 b240,240,240",
                                "present",
                            }));
    // The default name comes from the host's fixed clock: 2026-12-12 09:05:07 becomes
    // 261212090507, where tm_mon 11 counts from zero and so is month 12.
    EXPECT_EQ(host.dialogs, std::vector<std::string>{"FS_History_261212090507.csv | Excel(*.csv)|*.csv||"});
    EXPECT_TRUE(host.errors.empty());
    const Bytes history = s.splicer->HistoryFile();
    const Bytes saved = ReadFile(r.path);
    // The saved CSV is the export without its first eight bytes: 1000 - 8 = 992.
    EXPECT_EQ(saved.size(), 992u);
    EXPECT_EQ(saved, Bytes(history.begin() + 8, history.end()));
    // Only the chosen file remains, so nothing the save wrote on the way is left behind.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"export.csv"}) << "no temporary file stays";
}

// Every way a history run can end other than a save, from the splicer's side.
struct EndCase {
    const char* what;
    size_t historyBytes;
    // Faults armed on the virtual splicer before the run. The number after the kind counts replies
    // with the header reply as 1: "no header reply" arms reply 1 and gets no data request, while
    // "no data reply" arms reply 3, the second data reply.
    std::vector<Fault> faults;
    ReceiveOutcome outcome;
    // The message boxes the run should raise, in order; empty where the failure shows only in the
    // status area.
    std::vector<std::string> errors;
    std::string lastDrawn;  // the picture the run leaves
    size_t dataRequests;    // how far the run went
};

// Each EndCase runs as its own test, on a fresh fixture, so no splicer state or drawn call carries
// over.
class HistoryEnds : public ReceiveTest, public ::testing::WithParamInterface<EndCase> {};

// Spoils replies 2, 4, 6 and so on. Each bad data reply is followed by a good one, so the retried
// block gets through and the next block's first try fails again.
std::vector<Fault> BadChecksums(int count) {
    std::vector<Fault> faults;
    for (int i = 0; i < count; ++i) faults.push_back({Kind::BadChecksum, 2 + 2 * i});  // every other reply
    return faults;
}

// What the status area reads when the splicer has no export, or announces a length that cannot
// hold one.
const std::string kNotFound = "text 20,15 'Error: Export file not found, Please Check it on Machine.' c255,0,0 b240,240,240";
// The empty frame alone: a run that fails before any block is accepted leaves the waiting
// picture's frame as the last call before a present.
const std::string kFrame = "rect 19,39,521,71 o200,200,200/2 f240,240,240";

// Worked counts: 10000 bytes is 20 blocks of 504, and ten bad checksums add ten retries, 30
// requests. The eleventh falls on reply 22, the 21st data request, after ten blocks (5040 bytes,
// 50%) are in. So the limit counts bad checksums over the whole run, not in a row. The last case
// announces 5242881 bytes, one past the 5242880 the buffer holds.
const EndCase kEndCases[] = {
    {"ten bad checksums spread over the run are absorbed", 10000, BadChecksums(10), ReceiveOutcome::Saved, {},
     "text 20,15 'Receiving... 100%' c255,0,0 b240,240,240", 30},
    {"the eleventh bad checksum ends the run", 10000, BadChecksums(11), ReceiveOutcome::DataFailed,
     {"Receive data failed."}, "text 20,15 'Receiving... 50%' c255,0,0 b240,240,240", 21},
    {"no export file", 0, {}, ReceiveOutcome::NotFound, {}, kNotFound, 0},
    {"a negative length", 1000, {{Kind::BadLength, 1, 0, -5}}, ReceiveOutcome::NotFound, {}, kNotFound, 0},
    {"an export file cut inside its header", 5, {}, ReceiveOutcome::NotFound, {}, kNotFound, 1},
    {"no header reply", 1000, {{Kind::NoReply, 1}}, ReceiveOutcome::HeaderFailed, {"Send command failed."}, kFrame, 0},
    {"a header reply too short to hold L", 1000, {{Kind::ShortReply, 1, 10}}, ReceiveOutcome::HeaderFailed,
     {"Send command failed."}, kFrame, 0},
    {"a header reply echoing block 1", 1000, {{Kind::WrongEcho, 1, 0, 1}}, ReceiveOutcome::HeaderFailed,
     {"Send command failed."}, kFrame, 0},
    {"no data reply", 1000, {{Kind::NoReply, 3}}, ReceiveOutcome::DataFailed, {"Receive data failed."},
     "text 20,15 'Receiving... 50%' c255,0,0 b240,240,240", 2},
    {"a data reply shorter than a frame", 1000, {{Kind::ShortReply, 2, 7}}, ReceiveOutcome::DataFailed,
     {"Receive data failed."}, kFrame, 1},
    {"a length beyond the receive buffer", 1000, {{Kind::BadLength, 1, 0, 5 * 1024 * 1024 + 1}},
     ReceiveOutcome::TooLarge,
     {"Data too large: the splicer announced 5242881 bytes, at most 5242880 can be received."}, kFrame, 0},
};

// Every case answers "h.csv" to a dialog, so a case that never reaches the dialog must leave no
// dialog and no file behind.
TEST_P(HistoryEnds, EndsAsExpected) {
    const EndCase& c = GetParam();
    s.splicer->SetHistorySize(c.historyBytes);
    for (const Fault& f : c.faults) s.splicer->Arm(f);
    host.answer = In("h.csv");
    const ReceiveResult r = Run(ReceiveMode::History);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(host.errors, c.errors);
    // Checks the last frame actually presented, which shows where the run stopped.
    EXPECT_EQ(host.LastPresented(), c.lastDrawn);
    EXPECT_EQ(DataRequests(*s.splicer).size(), c.dataRequests);
    const bool saved = c.outcome == ReceiveOutcome::Saved;
    // In these cases the dialog appears only for a run that ends Saved; every failure comes before
    // it.
    EXPECT_EQ(host.dialogs.size(), saved ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(In("h.csv")), saved);
    if (saved) {
        const Bytes history = s.splicer->HistoryFile();
        EXPECT_EQ(ReadFile(In("h.csv")), Bytes(history.begin() + 8, history.end()));
    }
}

// CaseName turns each description into the parameterised test's name.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryEnds, ::testing::ValuesIn(kEndCases),
                         [](const auto& param) { return tessaly::testing::CaseName(param.param.what); });

TEST_F(ReceiveTest, ProgressStopsAt99PerCentWhenTheLastByteNeverComes) {
    // The splicer holds 999 bytes but announces 1000: the last request is answered empty.
    s.splicer->SetHistorySize(999);
    // Overrides the length in the header reply: 1000 is announced while the splicer holds only
    // 999, so the final request gets nothing back.
    s.splicer->Arm({Kind::BadLength, 1, 0, 1000});
    const ReceiveResult r = Run(ReceiveMode::History);
    EXPECT_EQ(r.outcome, ReceiveOutcome::DataFailed);
    const std::vector<std::string> drawn = host.Drawn();
    ASSERT_GE(drawn.size(), 3u);
    // The last frame's three calls are the bar, the text and present; 999/1000 gives 499.5 pixels,
    // cut to 499, so the bar ends at 20 + 499 + 1 = 520, and 99.9% is cut to 99.
    EXPECT_EQ(drawn[drawn.size() - 3], "rect 19,39,520,71 o200,200,200/0 f200,200,200");  // 499 pixels
    EXPECT_EQ(host.LastPresented(), "text 20,15 'Receiving... 99%' c255,0,0 b240,240,240");
}

// The percentages drawn, in order.
std::vector<int> PercentsDrawn(const std::vector<std::string>& drawn) {
    // Reads the number that follows the prefix; stoi stops at the per cent sign.
    std::vector<int> percents;
    const std::string prefix = "text 20,15 'Receiving... ";
    for (const std::string& line : drawn)
        if (line.starts_with(prefix)) percents.push_back(std::stoi(line.substr(prefix.size())));
    return percents;
}

// The host's clock advances by tick at every reading, so tick against kProgressFrame decides how
// many blocks fall within one frame. The final 100% frame is drawn whatever the tick.
TEST_F(ReceiveTest, ProgressIsDrawnAtMostOncePerFrameAndAlwaysAtItsEnd) {
    using std::chrono::microseconds;
    const microseconds frame = kProgressFrame;
    struct Case {
        const char* what;
        microseconds tick;  // clock advance per reading
        std::vector<int> percents;
    } const cases[] = {
        {"a fast splicer: the first block and the end", microseconds(0), {5, 100}},
        {"a block per half frame: every other block", frame / 2, {5, 15, 25, 35, 45, 55, 65, 75, 85, 95, 100}},
        {"a block per frame: every block", frame,
         {5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 85, 90, 95, 100}},
    };
    for (const Case& c : cases) {
        // 20 blocks of 504 within 10000 bytes: block n reaches 504n, which cuts to 5n per cent,
        // for example 9576/10000 gives 95 for block 19.
        s.splicer->SetHistorySize(10000);  // 20 blocks, 5 per cent each
        // The canvas keeps its calls across runs, so each case starts from an empty record.
        host.canvas.Clear();
        host.tick = c.tick;
        // No answer, so every run ends Cancelled at the dialog, after the whole download the test
        // needs.
        host.answer.reset();
        EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::Cancelled) << c.what;
        EXPECT_EQ(PercentsDrawn(host.Drawn()), c.percents) << c.what;
        EXPECT_EQ(host.LastPresented(), "text 20,15 'Receiving... 100%' c255,0,0 b240,240,240") << c.what;
    }
}

TEST_F(ReceiveTest, AFailureBetweenFramesStillShowsHowFarTheRunGot) {
    s.splicer->SetHistorySize(10000);
    // Reply 9 is the eighth data reply, since reply 1 is the header's.
    s.splicer->Arm({Kind::NoReply, 9});  // the eighth data request goes unanswered
    EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::DataFailed);
    // With the clock standing still only the first block (504/10000, 5%) is drawn in passing; the
    // failure still draws where the run stood: 7 x 504 = 3528 of 10000, cut to 35%.
    EXPECT_EQ(PercentsDrawn(host.Drawn()), (std::vector<int>{5, 35})) << "7 blocks of 504 bytes arrived";
}

// ProgressOf gives the bar's pixels out of 500 and a whole percentage, both cut toward zero:
// 504/1000 gives 252 and 50, and 5242879/5242880 stays at 499 and 99 instead of rounding up to a
// full bar.
TEST(Progress, CutTowardZero) {
    struct Case {
        uint32_t offset;
        int32_t length;
        Progress expected;
    };
    const Case cases[] = {
        {504, 1000, {252, 50}}, {1000, 1000, {500, 100}}, {999, 1000, {499, 99}},
        {29, 100, {145, 29}},  // 0.29f x 100 is 28.999998 in single precision
        {5242879, 5242880, {499, 99}}, {0, 1000, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressOf(c.offset, c.length), c.expected) << c.offset << "/" << c.length;
}

TEST_F(ReceiveTest, ChosenNamesGetTheExtensionOnlyWhenItIsNowhereInThePath) {
    // A folder whose name holds ".csv" shows that the check looks at the whole path, not only the
    // file name.
    std::filesystem::create_directories(folder / "data.csv.d");
    // The check is case-sensitive: "report.CSV" still gets ".csv" appended.
    const std::pair<std::string, std::string> cases[] = {
        {"report", "report.csv"},
        {"report.CSV", "report.CSV.csv"},
        {"report.csv", "report.csv"},
        {"data.csv.d/report", "data.csv.d/report"},
    };
    for (const auto& [chosen, saved] : cases) {
        s.splicer->SetHistorySize(100);
        host.answer = In(chosen);
        const ReceiveResult r = Run(ReceiveMode::History);
        EXPECT_EQ(r.outcome, ReceiveOutcome::Saved) << chosen;
        EXPECT_EQ(r.path, In(saved));
        // 100 bytes less the first 8 gives 92.
        EXPECT_EQ(ReadFile(In(saved)).size(), 92u) << chosen;
    }
    // WithExtension is checked directly too, with the image extension, for the same two rules.
    EXPECT_EQ(WithExtension("a/b.bmp/pic", ".bmp"), "a/b.bmp/pic");
    EXPECT_EQ(WithExtension("pic.BMP", ".bmp"), "pic.BMP.bmp");
}

// The number goes before the last dot of the file name; dots in folder names never count.
TEST(WithNumberSuffix, GoesBeforeTheExtensionOfTheFileNameOnly) {
    const struct {
        const char* path;
        int number;
        const char* suffixed;
    } cases[] = {
        {"a/b.csv", 2, "a/b-2.csv"},
        {"b.tar.bmp", 3, "b.tar-3.bmp"},
        {"a.d/name", 2, "a.d/name-2"},
        // A leading dot starts a hidden name, not an extension.
        {".profile", 2, ".profile-2"},
        {"a/.profile", 10, "a/.profile-10"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithNumberSuffix(c.path, c.number), c.suffixed) << c.path;
}

// An export of exactly eight bytes has nothing after them; the run still saves, and creates an
// empty file.
TEST_F(ReceiveTest, AnEightByteExportGivesAnEmptyCsv) {
    s.splicer->SetHistorySize(8);
    host.answer = In("empty.csv");
    EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::Saved);
    ASSERT_TRUE(std::filesystem::exists(In("empty.csv")));
    EXPECT_EQ(std::filesystem::file_size(In("empty.csv")), 0u);
}

// The dialog comes after the whole download, so cancelling leaves the status area at 100% and the
// folder empty.
TEST_F(ReceiveTest, CancellingTheDialogWritesAndShowsNothing) {
    s.splicer->SetHistorySize(1000);
    host.answer.reset();
    EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::Cancelled);
    EXPECT_EQ(host.dialogs.size(), 1u);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(FolderEntries(folder).empty());
    EXPECT_EQ(host.LastPresented(), "text 20,15 'Receiving... 100%' c255,0,0 b240,240,240");
}

// The chosen folder does not exist: the run fails at creation, says so once, and writes nothing
// into the scratch folder.
TEST_F(ReceiveTest, AFileThatCannotBeCreatedIsReported) {
    s.splicer->SetHistorySize(1000);
    host.answer = In("no-such-folder/h.csv");
    const ReceiveResult r = Run(ReceiveMode::History);
    EXPECT_EQ(r.outcome, ReceiveOutcome::CreateFailed);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Create file failed."});
    EXPECT_TRUE(FolderEntries(folder).empty());
}

#ifndef _WIN32
using ::tessaly::testing::FileSizeLimit;

// 200000 bytes cannot fit under a 64 KiB file size limit, so the write fails partway; the run is
// expected to report EFBIG as its error.
TEST_F(ReceiveTest, AWriteThatFailsHalfwayLeavesTheEarlierFileAndNoPartialOne) {
    const Bytes earlier = {'o', 'l', 'd'};
    { std::ofstream(In("h.csv"), std::ios::binary).write("old", 3); }
    s.splicer->SetHistorySize(200000);
    host.answer = In("h.csv");
    ReceiveResult r;
    {
        // The limit object lives only for this block, so the checks after it read and list files
        // outside it.
        FileSizeLimit full(64 * 1024);
        r = Run(ReceiveMode::History);
    }
    EXPECT_EQ(r.outcome, ReceiveOutcome::CreateFailed);
    EXPECT_EQ(r.error, EFBIG);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Create file failed."});
    // The earlier file keeps its three bytes and is the only entry: the failed save replaced
    // nothing and left no partial file.
    EXPECT_EQ(ReadFile(In("h.csv")), earlier);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"h.csv"});
}
#endif

// What a save does to what is already at the name: a user's name replaces a regular file as
// that file (same permission bits) or not at all, leads through a link, writes into a pipe;
// a made-up name never replaces anything.
TEST_F(ReceiveTest, ASaveRespectsWhatIsAlreadyThere) {
    namespace fs = std::filesystem;
    // The default name from the host's fixed clock, as in the first test.
    const std::string timeName = "FS_History_261212090507.csv";
    // 251 + 4 = 255 bytes.
    const std::string longName = std::string(251, 'n') + ".csv";  // 255 bytes, the longest legal
    struct Case {
        const char* what;
        std::string answer;
        SaveKind kind;
        // Prepares the folder before the run; check runs after the common checks.
        std::function<void()> plant;
        ReceiveOutcome outcome;
        std::string savedAs;                // the path reported, beneath the folder
        std::vector<std::string> entries;  // the folder afterwards
        std::string holdsExport;           // the file that holds the export afterwards
        std::function<void()> check;       // anything else
        // The error expected when the file is not created; the device-name cases set their own.
        int error = EACCES;                // when the file is not created
    };
    // Creates the file holding "old", then sets its mode exactly, set-id and sticky bits included.
    auto write = [&](const std::string& name, unsigned mode) {
        { std::ofstream(In(name), std::ios::binary) << "old"; }
        fs::permissions(In(name), static_cast<fs::perms>(mode));
    };
    // The low twelve bits: permissions plus set-id and sticky bits.
    auto modeOf = [&](const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat(In(name).c_str(), &st), 0) << name;
        return static_cast<unsigned>(st.st_mode & 07777);
    };
    // Outside the cases so that both the pipe case's check and the loop can join it.
    std::thread reader;
    std::string fromPipe;
#ifndef _WIN32
    const bool asRoot = ::geteuid() == 0;
    // Saved by the umask case's plant and restored by its check.
    mode_t oldMask = 0;
#endif
    const Case cases[] = {
#ifndef _WIN32
        {"a replaced file keeps its mode", "h.csv", SaveKind::Chosen, [&] { write("h.csv", 0600); },
         ReceiveOutcome::Saved, "h.csv", {"h.csv"}, "h.csv", [&] { EXPECT_EQ(modeOf("h.csv"), 0600u); }},
        {"a replaced file keeps its set-id and sticky bits", "h.csv", SaveKind::Chosen,
         [&] { write("h.csv", 02640); }, ReceiveOutcome::Saved, "h.csv", {"h.csv"}, "h.csv",
         [&] { EXPECT_EQ(modeOf("h.csv"), 02640u); }},
        // Any write bit makes a file writable to root, so root replaces it; its owner, whose own
        // bit is clear, may not.
        {"a file only its group may write", "h.csv", SaveKind::Chosen, [&] { write("h.csv", 0464); },
         asRoot ? ReceiveOutcome::Saved : ReceiveOutcome::CreateFailed, "h.csv", {"h.csv"}, asRoot ? "h.csv" : "",
         [&] { EXPECT_EQ(modeOf("h.csv"), 0464u); }},
        {"a new file takes the mode the umask leaves", "h.csv", SaveKind::Chosen,
         [&] { oldMask = ::umask(022); }, ReceiveOutcome::Saved, "h.csv", {"h.csv"}, "h.csv", [&] {
             ::umask(oldMask);
             // Under a umask of 022 the new file is expected at 0644.
             EXPECT_EQ(modeOf("h.csv"), 0644u);
         }},
#endif
        {"a read-only file is not replaced", "h.csv", SaveKind::Chosen, [&] { write("h.csv", 0444); },
         ReceiveOutcome::CreateFailed, "h.csv", {"h.csv"}, "", [&] {
             // The read-only file still holds its old bytes and still has no write bit.
             EXPECT_EQ(ReadFile(In("h.csv")), (Bytes{'o', 'l', 'd'}));
             EXPECT_EQ(modeOf("h.csv") & 0222, 0u);
         }},
#ifndef _WIN32
        {"a link stays and its target is replaced", "h.csv", SaveKind::Chosen,
         [&] {
             write("target.csv", 0640);
             // h.csv points at target.csv in the same folder.
             fs::create_symlink("target.csv", In("h.csv"));
         },
         ReceiveOutcome::Saved, "h.csv", {"h.csv", "target.csv"}, "target.csv", [&] {
             EXPECT_TRUE(fs::is_symlink(In("h.csv")));
             // The target was replaced in place, so it keeps its 0640.
             EXPECT_EQ(modeOf("target.csv"), 0640u);
         }},
        // A relative target is read from the folder of the link that holds it.
        {"a chain of links whose second lies in another folder", "h.csv", SaveKind::Chosen,
         [&] {
             fs::create_directory(In("sub"));
             fs::create_symlink("target.csv", In("sub/l2"));
             // h.csv leads to sub/l2, whose relative target is read from sub, so the export lands
             // in sub/target.csv.
             fs::create_symlink("sub/l2", In("h.csv"));
         },
         ReceiveOutcome::Saved, "h.csv", {"h.csv", "sub"}, "sub/target.csv", [] {}},
        {"a dangling link creates its target", "h.csv", SaveKind::Chosen,
         [&] { fs::create_symlink("new.csv", In("h.csv")); }, ReceiveOutcome::Saved, "h.csv",
         {"h.csv", "new.csv"}, "new.csv", [&] { EXPECT_TRUE(fs::is_symlink(In("h.csv"))); }},
        {"a pipe is written into, under its own name", "h", SaveKind::Chosen,
         [&] {
             // The FIFO the save should write into rather than replace.
             ASSERT_EQ(::mkfifo(In("h").c_str(), 0600), 0);
             // Not blocking in open: a save that replaced the pipe would leave it waiting for good.
             const int fd = ::open(In("h").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             // The thread owns fd and closes it; fromPipe is written only by it until the join.
             reader = std::thread([&fromPipe, fd] {
                 const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                 char chunk[4096];
                 while (std::chrono::steady_clock::now() < deadline) {
                     const ssize_t n = ::read(fd, chunk, sizeof chunk);
                     if (n > 0) fromPipe.append(chunk, static_cast<size_t>(n));
                     if (n == 0 && !fromPipe.empty()) break;  // the writer came and went
                     // Waits a little whenever nothing came, so the loop does not spin.
                     if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                 }
                 ::close(fd);
             });
         },
         ReceiveOutcome::Saved, "h", {"h"}, "", [&] {
             // Joins before reading fromPipe, which the thread writes.
             reader.join();
             const Bytes history = s.splicer->HistoryFile();
             EXPECT_EQ(fromPipe, std::string(history.begin() + 8, history.end()));
             // The name is still a FIFO: the save wrote into it instead of putting a file there.
             EXPECT_TRUE(fs::is_fifo(In("h")));
         }},
        {"the longest legal name", longName, SaveKind::Chosen, [] {}, ReceiveOutcome::Saved, longName,
         {longName}, longName, [] {}},
        {"a name Windows keeps for a device is an ordinary name here", "aux.csv", SaveKind::Chosen, [] {},
         ReceiveOutcome::Saved, "aux.csv", {"aux.csv"}, "aux.csv", [] {}},
#else
        {"a replaced file", "h.csv", SaveKind::Chosen, [&] { write("h.csv", 0666); }, ReceiveOutcome::Saved,
         "h.csv", {"h.csv"}, "h.csv", [] {}},
        // Any case, any extension, trailing blanks: the bytes would go to the device, or nowhere.
        {"a device name is refused", "aux.csv", SaveKind::Chosen, [] {}, ReceiveOutcome::CreateFailed, "aux.csv",
         {}, "", [] {}, platform::kErrorDeviceName},
        {"a device name without an extension is refused", "COM1", SaveKind::Chosen, [] {},
         ReceiveOutcome::CreateFailed, "COM1", {}, "", [] {}, platform::kErrorDeviceName},
        {"a device name in lower case is refused", "nul.csv", SaveKind::Chosen, [] {}, ReceiveOutcome::CreateFailed,
         "nul.csv", {}, "", [] {}, platform::kErrorDeviceName},
        {"a device name with a blank before its extension is refused", "Lpt1 .csv", SaveKind::Chosen, [] {},
         ReceiveOutcome::CreateFailed, "Lpt1 .csv", {}, "", [] {}, platform::kErrorDeviceName},
        {"a name that only starts like a device is a file", "auxiliary.csv", SaveKind::Chosen, [] {},
         ReceiveOutcome::Saved, "auxiliary.csv", {"auxiliary.csv"}, "auxiliary.csv", [] {}},
#endif
        // Zoë 数据.csv: UTF-8 in our code, whatever the system's code page.
        {"a name beyond ASCII", "Zo\xC3\xAB \xE6\x95\xB0\xE6\x8D\xAE.csv", SaveKind::Chosen, [] {},
         ReceiveOutcome::Saved, "Zo\xC3\xAB \xE6\x95\xB0\xE6\x8D\xAE.csv",
         {"Zo\xC3\xAB \xE6\x95\xB0\xE6\x8D\xAE.csv"}, "Zo\xC3\xAB \xE6\x95\xB0\xE6\x8D\xAE.csv", [] {}},
        {"a made-up name takes the first free suffix", timeName, SaveKind::Default,
         [&] {
             // The base name and its -2 are taken, so the save should take -3 and leave the base
             // file's "old" alone.
             write(timeName, 0644);
             write("FS_History_261212090507-2.csv", 0644);
         },
         ReceiveOutcome::Saved, "FS_History_261212090507-3.csv",
         {"FS_History_261212090507-2.csv", "FS_History_261212090507-3.csv", timeName},
         "FS_History_261212090507-3.csv", [&] { EXPECT_EQ(ReadFile(In(timeName)), (Bytes{'o', 'l', 'd'})); }},
    };
    // Every case downloads the same 1000-byte export.
    s.splicer->SetHistorySize(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the folder before each case, so one case's files never meet the next.
        for (const auto& entry : fs::directory_iterator(folder)) {
            // A read-only file cannot be removed on Windows until it is writable.
            std::error_code ignored;
            // fs::permissions follows links by default, so links are skipped to keep their targets
            // unchanged.
            if (!fs::is_symlink(entry.path()))
                fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
            // remove_all takes a link itself, not its target, and takes the sub folder whole.
            fs::remove_all(entry.path());
        }
        // The host is shared by all cases, so earlier message boxes must not count.
        host.errors.clear();
        c.plant();
        host.answer = In(c.answer);
        host.answerKind = c.kind;
        const ReceiveResult r = Run(ReceiveMode::History);
        EXPECT_EQ(r.outcome, c.outcome);
        // The path reported is the name given: the link's own name for links, the suffixed name
        // for a made-up one.
        EXPECT_EQ(r.path, In(c.savedAs));
        EXPECT_EQ(FolderEntries(folder), c.entries) << "no temporary file stays";
        if (!c.holdsExport.empty()) {
            const Bytes history = s.splicer->HistoryFile();
            EXPECT_EQ(ReadFile(In(c.holdsExport)), Bytes(history.begin() + 8, history.end()));
        }
        // Error and message box are checked only where creation fails; the saving cases are
        // checked by their entries and contents.
        if (c.outcome == ReceiveOutcome::CreateFailed) {
            EXPECT_EQ(r.error, c.error);
            EXPECT_EQ(host.errors, std::vector<std::string>{"Create file failed."});
        }
        c.check();
        // A thread still joinable when destroyed ends the program with std::terminate, so any
        // thread a case started is joined here.
        if (reader.joinable()) reader.join();
    }
}

TEST_F(ReceiveTest, WithoutASplicerNothingHappens) {
    // With the device closed, and with no link at all, the run stops before drawing, asking or
    // sending anything.
    s.link.CloseDevice();
    EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::LinkClosed);
    EXPECT_EQ(Receive(ReceiveMode::History, nullptr, host.Host()).outcome, ReceiveOutcome::LinkClosed);
    EXPECT_TRUE(host.Drawn().empty());
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(s.splicer->Requests().empty());
}

TEST_F(ReceiveTest, ABufferThatCannotBeObtainedIsReportedBeforeAnythingElse) {
    ReceiveHost h = host.Host();
    // An empty pointer from allocate stands for memory that cannot be had.
    h.allocate = [](size_t) { return std::unique_ptr<uint8_t[]>(); };
    EXPECT_EQ(Receive(ReceiveMode::History, &s.link, h).outcome, ReceiveOutcome::AllocFailed);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Alloc memory failed."});
    // The failure comes before any request goes to the splicer.
    EXPECT_TRUE(s.splicer->Requests().empty());
}

// The rows of an image are a second block: when that one cannot be had, nothing is asked or
// written either.
TEST_F(ReceiveTest, ImageRowsThatCannotBeObtainedAreReported) {
    s.splicer->SetImageSize(1280, 720);
    host.answer = In("pic.bmp");
    ReceiveHost h = host.Host();
    int calls = 0;
    // Only the first allocation gets real memory; the second, the rows, gets an empty pointer.
    h.allocate = [&calls](size_t size) {
        return ++calls == 1 ? std::unique_ptr<uint8_t[]>(new uint8_t[size]) : std::unique_ptr<uint8_t[]>();
    };
    EXPECT_EQ(Receive(ReceiveMode::Image, &s.link, h, ParseImageNumber(host.imageText)).outcome,
              ReceiveOutcome::AllocFailed);
    // Exactly two allocations: the run stops at the first one that fails.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Alloc memory failed."});
    // No dialog and no file: the failure is reported before the save is asked for.
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(FolderEntries(folder).empty());
}

}  // namespace
}  // namespace tessaly::history::testing

namespace tessaly::history::testing {
namespace {

// The job events of a run, in order, for the main paths and a failure mid-run.
TEST_F(ReceiveTest, EventsOfARunInOrder) {
    struct Case {
        const char* what;
        ReceiveMode mode;
        size_t historyBytes;
        std::vector<Fault> faults;
        std::optional<std::string> answer;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"a history saved", ReceiveMode::History, 1000, {}, "h.csv",
         {"started history", "item history", "message Waiting...", "progress 504/1000", "progress 1000/1000",
          "item done", "ended done"}},
        {"a history whose save is declined", ReceiveMode::History, 1000, {}, std::nullopt,
         {"started history", "item history", "message Waiting...", "progress 504/1000", "progress 1000/1000",
          "item done", "ended cancelled"}},
        {"the second data reply lost", ReceiveMode::History, 1000, {{Kind::NoReply, 3}}, "h.csv",
         {"started history", "item history", "message Waiting...", "progress 504/1000", "item failed",
          "ended failed"}},
        // The header announces 1000 bytes of an export of 1100: the second data reply brings
        // 504 bytes, eight more than were announced.
        {"a last data reply longer than announced", ReceiveMode::History, 1100, {{Kind::BadLength, 1, 0, 1000}},
         "h.csv", {"started history", "item history", "message Waiting...", "progress 504/1000", "progress 1000/1000",
          "item done", "ended done"}},
        {"no export on the splicer", ReceiveMode::History, 0, {}, "h.csv",
         {"started history", "item history", "message Waiting...", "item failed",
          "message Error: Export file not found, Please Check it on Machine.", "ended failed"}},
        {"an image saved", ReceiveMode::Image, 0, {}, "p.bmp",
         {"started image", "item image 1", "message Waiting...", "progress 16/16", "item done", "ended done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.splicer->SetHistorySize(c.historyBytes);
        // The 2 x 2 image size is set for every case; history cases never read it.
        s.splicer->SetImageSize(2, 2);
        for (const Fault& f : c.faults) s.splicer->Arm(f);
        // The host is shared by all cases, so each case's events start from an empty log.
        host.events.lines.clear();
        // The answer, when there is one, names a file in the scratch folder.
        host.answer = c.answer ? std::optional<std::string>(In(*c.answer)) : std::nullopt;
        Run(c.mode);
        // In the 1100-byte case two replies bring 1008 bytes, yet progress reads 1000/1000: what
        // is reported never passes the announced length.
        EXPECT_EQ(host.events.lines, c.events);
    }
}

// Stops the run once `after` data replies have been accepted, as another thread would between
// two exchanges.
struct StopAfter final : JobObserver {
    StopToken& token;
    uint64_t after;
    StopAfter(StopToken& t, uint64_t bytes) : token(t), after(bytes) {}
    void Progress(int, uint64_t done, uint64_t) override {
        // Progress comes after each accepted data reply, so the stop lands between that exchange
        // and the next.
        if (done >= after) token.RequestStop();
    }
};

TEST_F(ReceiveTest, AStopBetweenTwoExchangesLeavesNothingAndTheLinkReady) {
    s.splicer->SetHistorySize(10000);
    StopToken stop;
    // 1008 bytes is two blocks of 504, so the stop follows the second data reply.
    StopAfter stopper(stop, 1008);
    host.events.next = &stopper;  // the picture is not needed here
    host.stop = &stop;
    host.answer = In("h.csv");
    const ReceiveResult r = Run(ReceiveMode::History);

    EXPECT_EQ(r.outcome, ReceiveOutcome::Stopped);
    // Exactly the two requests already made: none is sent once the stop is seen.
    EXPECT_EQ(DataRequests(*s.splicer).size(), 2u) << "no request after the stop";
    EXPECT_EQ(host.events.lines.back(), "ended stopped");
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.dialogs.empty());
    // A stopped run asks for no save and writes nothing, not even part of a file.
    EXPECT_TRUE(FolderEntries(folder).empty()) << "no file and no temporary file";

    // The next run, at once, on the same link, reads the whole export.
    stop.Reset();
    // Reattaches the picture that StopAfter had taken out of the chain.
    host.events.next = &host.picture;
    // Clears the record of requests so the next run's are counted alone.
    s.splicer->ClearRequests();
    const ReceiveResult next = Run(ReceiveMode::History);
    EXPECT_EQ(next.outcome, ReceiveOutcome::Saved);
    const Bytes history = s.splicer->HistoryFile();
    EXPECT_EQ(ReadFile(In("h.csv")), Bytes(history.begin() + 8, history.end()));
}

TEST_F(ReceiveTest, AStopBeforeTheRequestSendsNothing) {
    s.splicer->SetHistorySize(1000);
    StopToken stop;
    stop.RequestStop();
    host.stop = &stop;
    EXPECT_EQ(Run(ReceiveMode::History).outcome, ReceiveOutcome::Stopped);
    EXPECT_TRUE(s.splicer->Requests().empty());
    // Only the start and the end: a stop seen before the first request starts no item and draws
    // nothing.
    EXPECT_EQ(host.events.lines, (std::vector<std::string>{"started history", "ended stopped"}));
    EXPECT_TRUE(host.Drawn().empty());
}

}  // namespace
}  // namespace tessaly::history::testing
