// The receive procedure in image mode: the image number, the header request, the BMP file and
// its rows, the remembered folder, and images whose size does not fit what arrived.
#include "history/bmp_format.h"
#include "case_name.h"
#include "receive_fixture.h"

namespace tessaly::history::testing {
namespace {

using vsplicer::Fault;
using Kind = Fault::Kind;

// Both ends of the range are accepted and a leading space is tolerated, but trailing junk, empty
// text and signs are refused. 4294967297 is 2^32 + 1; cut to 32 bits it would become 1, which is
// in range, so this case checks that the text is not wrapped.
TEST_F(ReceiveTest, ImageNumbersOutsideOneTo500AreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* text;
        // A nonzero value is the image number expected in the header request.
        int sent;  // 0: refused
    };
    const Case cases[] = {{"1", 1}, {"500", 500}, {" 42", 42}, {"0", 0}, {"501", 0}, {"-3", 0},
                          {"", 0},  {"abc", 0},   {"12x", 0},  {"4294967297", 0}};
    // A 2 x 2 image keeps every accepted case quick to receive and save.
    s.splicer->SetImageSize(2, 2);
    host.answer = In("pic.bmp");
    for (const Case& c : cases) {
        // Requests, errors and drawing are cleared for each case, so every expectation sees only
        // that case's effects.
        s.splicer->ClearRequests();
        host.errors.clear();
        host.canvas.Clear();
        host.imageText = c.text;
        const ReceiveResult r = Run(ReceiveMode::Image);
        if (c.sent == 0) {
            EXPECT_EQ(r.outcome, ReceiveOutcome::ImageOutOfRange) << "'" << c.text << "'";
            EXPECT_EQ(host.errors, std::vector<std::string>{"Image ID out of limit."});
            EXPECT_TRUE(s.splicer->Requests().empty()) << "'" << c.text << "'";
            EXPECT_TRUE(host.Drawn().empty()) << "the status area is not touched";
        } else {
            EXPECT_EQ(r.outcome, ReceiveOutcome::Saved) << "'" << c.text << "'";
            ASSERT_FALSE(s.splicer->Requests().empty());
            // The first request is the header. Byte 7 holds 5, and bytes 8 to 11 hold the image
            // number, little-endian.
            const Bytes header = s.splicer->Requests().front();
            ASSERT_EQ(header.size(), 13u);
            EXPECT_EQ(header[7], 5);
            EXPECT_EQ(GetLe32(&header[8]), static_cast<uint32_t>(c.sent));
        }
    }
}

// 300 is 0x012C, so bytes 8 to 11 are 2C 01 00 00. The last byte is the XOR of every byte after FE
// EF: 03^07^05^2C^01 = 0x2C. The model-code packets follow the same rule.
TEST_F(ReceiveTest, HeaderRequestForImage300) {
    host.imageText = "300";
    // The save dialog is cancelled, so only the header request matters here.
    host.answer.reset();
    Run(ReceiveMode::Image);
    ASSERT_FALSE(s.splicer->Requests().empty());
    EXPECT_EQ(s.splicer->Requests().front(),
              (Bytes{0xFE, 0xEF, 0x03, 0x07, 0x00, 0x00, 0x00, 0x05, 0x2C, 0x01, 0x00, 0x00, 0x2C}));
}

TEST_F(ReceiveTest, AMissingImageSaysSoInTheStatusArea) {
    s.splicer->RemoveImage(7);
    host.imageText = "7";
    // A missing image is reported only in the status area. The error list and the dialogs stay
    // empty.
    EXPECT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::NotFound);
    EXPECT_EQ(host.LastPresented(), "text 20,15 'Error: Image not found, Please Check it on Machine.' c255,0,0 b240,240,240");
    EXPECT_TRUE(host.errors.empty());
    EXPECT_TRUE(host.dialogs.empty());
}

// The expected file, built independently of the code under test from the image object.
Bytes ExpectedBmp(const Bytes& object) {
    // The object starts with width and height as little-endian 16-bit values. Three bytes per
    // pixel follow from offset 4, row by row.
    const uint32_t w = GetLe16(&object[0]), h = GetLe16(&object[2]);
    // Each row is rounded up to a multiple of 4 bytes. For w = 5, 15 bytes become (15 + 3) / 4 * 4
    // = 16.
    const uint32_t stride = (3 * w + 3) / 4 * 4;
    Bytes file(54, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutLe32(&file[2], 54 + stride * h);
    file[10] = 54;
    file[14] = 40;
    PutLe32(&file[18], w);
    // A negative height marks the rows as stored top-down, so the object's rows are copied in
    // their own order.
    PutLe32(&file[22], static_cast<uint32_t>(-static_cast<int32_t>(h)));
    file[26] = 1;
    file[28] = 24;
    PutLe32(&file[34], stride * h);
    for (uint32_t row = 0; row < h; ++row) {
        const auto from = object.begin() + 4 + row * 3 * w;
        file.insert(file.end(), from, from + 3 * w);
        // Each row is padded with zeros up to the stride.
        file.insert(file.end(), stride - 3 * w, 0);
    }
    return file;
}

TEST_F(ReceiveTest, RowsArePaddedToTheStride) {
    struct Case {
        uint16_t width;
        uint32_t stride;
    };
    // A width of 3 gives 9 bytes, rounded to 12. A width of 4 gives exactly 12. A width of 5 gives
    // 15, rounded to 16.
    for (const Case c : {Case{3, 12}, Case{4, 12}, Case{5, 16}}) {
        EXPECT_EQ(BmpStride(c.width), c.stride);
        s.splicer->SetImageSize(c.width, 3);
        host.imageText = "2";
        // Each width gets its own file name, so no case overwrites an earlier file.
        const std::string name = "w" + std::to_string(c.width) + ".bmp";
        host.answer = In(name);
        ASSERT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::Saved) << c.width;
        EXPECT_EQ(ReadFile(In(name)), ExpectedBmp(s.splicer->ImageObject(2))) << "width " << c.width;
    }
}

// 640 * 3 = 1920 is already a multiple of 4. The pixels take 1920 * 480 = 921600 bytes, plus the
// 54-byte header.
TEST_F(ReceiveTest, A640By480ImageMakesA921654ByteFileWithHeightMinus480) {
    s.splicer->SetImageSize(640, 480);
    host.imageText = "500";
    host.answer = In("big");
    const ReceiveResult r = Run(ReceiveMode::Image);
    ASSERT_EQ(r.outcome, ReceiveOutcome::Saved);
    // The chosen name "big" has no extension, so ".bmp" is added to it.
    EXPECT_EQ(r.path, In("big.bmp"));
    const Bytes file = ReadFile(r.path);
    EXPECT_EQ(file.size(), 921654u);
    EXPECT_EQ(static_cast<int32_t>(GetLe32(&file[22])), -480);
    EXPECT_EQ(file, ExpectedBmp(s.splicer->ImageObject(500)));
}

// Every image that arrives whole is saved, however little room the receive buffer has left
// behind it.
TEST_F(ReceiveTest, LargeImagesThatArrivedWholeAreSaved) {
    struct Case {
        uint16_t width, height;
    };
    // These sizes run to several megabytes. For 1280 x 720 that is 4 + 2764800 bytes.
    for (const Case c : {Case{1280, 720}, Case{1100, 795}, Case{1000, 1000}, Case{1920, 900}}) {
        s.splicer->SetImageSize(c.width, c.height);
        host.imageText = "9";
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".bmp";
        host.answer = In(name);
        host.errors.clear();
        ASSERT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::Saved) << name;
        EXPECT_TRUE(host.errors.empty()) << name;
        EXPECT_EQ(ReadFile(In(name)), ExpectedBmp(s.splicer->ImageObject(9))) << name;
    }
}

TEST_F(ReceiveTest, TheImageFolderIsRememberedAfterEveryConfirmedDialog) {
    s.splicer->SetImageSize(2, 2);
    const std::string key = "Config/PATH_SAVEIMG";
    // The dialog's default name has no folder in front of it, since none has been remembered yet.
    host.answer.reset();  // cancel: nothing remembered
    Run(ReceiveMode::Image);
    EXPECT_EQ(host.dialogs.back(), "20261212-090507.bmp | Bitmap(*.bmp)|*.bmp||");
    EXPECT_EQ(host.settings.count(key), 0u);

    std::filesystem::create_directories(folder / "shots");
    host.answer = In("shots/pic.BMP");
    EXPECT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::Saved);
    // The extension check is case-sensitive: ".BMP" does not count, so ".bmp" is still added.
    EXPECT_TRUE(std::filesystem::exists(In("shots/pic.BMP.bmp")));
    // The folder is stored with its trailing separator.
    EXPECT_EQ(host.settings[key], In("shots/"));

    // The folder is remembered as soon as the dialog is confirmed, before the file is created, so
    // a failed create still changes the setting.
    host.answer = In("gone/pic");  // cannot be created, yet its folder is remembered
    EXPECT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::CreateFailed);
    // This dialog opened in the folder remembered on the previous run.
    EXPECT_EQ(host.dialogs.back(), In("shots/") + "20261212-090507.bmp | Bitmap(*.bmp)|*.bmp||");
    EXPECT_EQ(host.errors, std::vector<std::string>{"Create file failed."});
    EXPECT_EQ(host.settings[key], In("gone/"));
    EXPECT_FALSE(std::filesystem::exists(In("gone")));

    Run(ReceiveMode::Image);
    EXPECT_EQ(host.dialogs.back(), In("gone/") + "20261212-090507.bmp | Bitmap(*.bmp)|*.bmp||");
}

// Images whose W and H do not fit what arrived: refused, nothing asked or written.
struct BadImageCase {
    const char* what;
    uint16_t width, height;
    // A nonzero value arms a BadLength fault, so the splicer announces that many bytes instead.
    int32_t announced;  // 0: as the splicer holds it
    const char* message;
};

class BadImages : public ReceiveTest, public ::testing::WithParamInterface<BadImageCase> {};

// The object needs 4 bytes for W and H plus 3 per pixel. 10 x 10 needs 304 bytes, so 100 is too
// few. 3 bytes cannot even hold W and H. A width of 0 is refused even though its 4 bytes hold W
// and H.
const BadImageCase kBadImages[] = {
    {"fewer pixels than W x H", 10, 10, 100, "Image data invalid: 10 x 10 pixels do not fit the 100 bytes received."},
    {"too short to hold W and H", 10, 10, 3,
     "Image data invalid: the splicer sent 3 bytes, too few to hold the image's width and height."},
    {"an empty picture", 0, 5, 0, "Image data invalid: 0 x 5 pixels do not fit the 4 bytes received."},
};

TEST_P(BadImages, AreRefused) {
    const BadImageCase& c = GetParam();
    s.splicer->SetImageSize(c.width, c.height);
    if (c.announced != 0) s.splicer->Arm({Kind::BadLength, 1, 0, c.announced});
    host.answer = In("bad.bmp");
    EXPECT_EQ(Run(ReceiveMode::Image).outcome, ReceiveOutcome::BadImage);
    EXPECT_EQ(host.errors, std::vector<std::string>{c.message});
    // The refusal comes before the save dialog, so no file or folder is created.
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(FolderEntries(folder).empty());
}

// Each case is named after its description text.
INSTANTIATE_TEST_SUITE_P(Cases, BadImages, ::testing::ValuesIn(kBadImages),
                         [](const auto& param) { return tessaly::testing::CaseName(param.param.what); });

TEST(ImageBounds, TheObjectMustHoldEveryPixel) {
    EXPECT_TRUE(ImageFits(1024, 854, 4 + 3ull * 1024 * 854));
    // 4 + 3 * 1280 * 720 = 2764804 is an exact fit, and one byte fewer fails.
    EXPECT_TRUE(ImageFits(1280, 720, 2764804));
    EXPECT_FALSE(ImageFits(1280, 720, 2764803));
    // 65535 x 65535 needs more than 12.8 billion bytes, far beyond 5242880.
    EXPECT_FALSE(ImageFits(65535, 65535, 5242880));
    EXPECT_TRUE(ImageFits(2, 2, 16));
    EXPECT_FALSE(ImageFits(2, 2, 15));
    // Zero pixels never fit, however many bytes arrived.
    EXPECT_FALSE(ImageFits(0, 2, 16));
}

}  // namespace
}  // namespace tessaly::history::testing
