// tessaly-cli's history and image downloads through the system's libusb-0.1.so.4 against the
// virtual splicer behind emulated usbfs nodes: the saved files must be those the drop-in run
// saves, and a download the real library cuts short (unplug, time-out, overflow) must end with
// its documented exit code and leave no file behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode;
    std::string out;  // stdout and stderr together
};

enum class Front { DropIn, Usbfs };

class ReceiveUsbfs : public ::testing::Test {
protected:
    fs::path folder;

    void SetUp() override {
        folder = fs::temp_directory_path() / ("tessaly-usbfs-receive-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs tessaly-cli in the scratch folder over either front.
    Outcome Run(Front front, const std::string& splicer, const std::string& arguments) {
        const std::string through = front == Front::Usbfs
                                        ? "'" + std::string(VSPLICER_USBFS) + "' "
                                        : "LD_LIBRARY_PATH='" + std::string(TESSALY_VSPLICER_LIB) + "' ";
        const std::string command = "cd '" + folder.string() + "' && TESSALY_VSPLICER='" + splicer + "' " +
                                    through + "'" + TESSALY_CLI + "' " + arguments + " 2>&1";
        Outcome r{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> chunk;
        size_t n;
        while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) r.out.append(chunk.data(), n);
        const int status = pclose(pipe);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    std::vector<char> Take(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(folder / name);
        return bytes;
    }

    bool Empty() const { return fs::is_empty(folder); }
};

TEST_F(ReceiveUsbfs, SavedFilesAreThoseOfTheDropIn) {
    struct Case {
        const char* splicer;
        const char* arguments;
        const char* file;
    };
    const Case cases[] = {
        {"splicer,history=20000", "history -o h.csv", "h.csv"},
        {"splicer,image=40x30", "image -o pic.bmp 7", "pic.bmp"},
    };
    for (const Case& c : cases) {
        const Outcome viaDropIn = Run(Front::DropIn, c.splicer, c.arguments);
        ASSERT_EQ(viaDropIn.exitCode, 0) << viaDropIn.out;
        const std::vector<char> expected = Take(c.file);
        const Outcome viaUsbfs = Run(Front::Usbfs, c.splicer, c.arguments);
        ASSERT_EQ(viaUsbfs.exitCode, 0) << viaUsbfs.out;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Take(c.file), expected) << c.arguments;
    }
}

TEST_F(ReceiveUsbfs, DownloadsCutShortLeaveNoFile) {
    // Replies 1 and 2 identify the splicer when the verb opens it; 3 is the header reply.
    struct Case {
        const char* what;
        const char* splicer;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"no splicer", "none", 2, "Not connected."},
        {"pulled out mid-download", "splicer,history=100000,unplug_after=30", 15, "Receive data failed."},
        // The real 5 s time-out of a data read.
        {"no data reply", "splicer,history=100000,fault=noreply@40", 15, "Receive data failed."},
        // A data reply longer than asked reads as empty through the real library (the drop-in
        // hands over the part asked for): a failed read, the download ends.
        {"data reply longer than the read", "splicer,history=100000,fault=long@20:40", 15, "Receive data failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = Run(Front::Usbfs, c.splicer, "history -o h.csv");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        EXPECT_TRUE(Empty()) << "no file, whole or partial";
    }
}

}  // namespace
