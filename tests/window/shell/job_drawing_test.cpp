// The canvas a job's picture draws on, as the pages use it from the job's thread: exact
// rectangles at every pixel ratio, opaque texts, frames shown only when presented and never
// half-drawn.
#include <gtest/gtest.h>

#include <QFont>
#include <QImage>

#include <atomic>
#include <thread>

#include "window/shell/job_drawing.h"
#include "window/shell/job_runner.h"

namespace tessaly {
namespace {

constexpr Rgb kGrey{204, 204, 204};
constexpr Rgb kPaper{240, 240, 240};
constexpr Rgb kBlue{0, 0, 255};

Rgb At(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}

struct Probe {
    int x, y;
    Rgb expected;
};

class CanvasTest : public ::testing::Test {
protected:
    // A drawing on a canvas of its own, the Firmware page's 495 x 190 on its face's colour,
    // which counts the news of frames.
    void SetUp() override { m_shown.SetPicture(QSize(495, 190), 1, QColor(240, 240, 240)); }
    struct Canvas {
        app::CJobCanvas& shown;
        app::CJobDrawing& drawing;
        void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) {
            drawing.DrawRect(rect, outline, outlineWidth, fill);
        }
        void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) {
            drawing.DrawText(x, y, utf8, colour, background);
        }
        void Fill(Rgb colour) { drawing.Fill(colour); }
        void Present() { drawing.Present(); }
        void FrameTaken() { shown.FrameTaken(); }
        QImage Frame() const { return shown.Frame(); }
    };
    int m_frames = 0;
    app::CJobCanvas m_shown{[this] { ++m_frames; }};
    app::CJobDrawing m_drawing{m_shown, QFont()};
    Canvas m_canvas{m_shown, m_drawing};
};

TEST_F(CanvasTest, BeforeAnyDrawingTheImageIsAPlainField) {
    const QImage frame = m_canvas.Frame();
    ASSERT_EQ(frame.size(), QSize(495, 190));
    int other = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) other += At(frame, x, y) != kPaper;
    }
    EXPECT_EQ(other, 0);
    EXPECT_EQ(m_frames, 0);
}

TEST_F(CanvasTest, RectanglesExcludeRightAndBottomAndKeepTheirBorderInside) {
    // A box as the upload draws one (2-pixel border), then a fill reaching x = 300 over it.
    m_canvas.DrawRect({152, 2, 493, 22}, kGrey, 2, kPaper);
    m_canvas.DrawRect({152, 2, 300, 22}, kBlue, 0, kBlue);
    m_canvas.Present();
    const QImage frame = m_canvas.Frame();
    ASSERT_EQ(frame.size(), QSize(495, 190));
    const Probe probes[] = {
        {151, 2, kPaper}, {152, 1, kPaper},                       // outside, left and above
        {152, 2, kBlue},  {299, 21, kBlue},                       // the fill's corners
        {300, 2, kGrey},  {300, 3, kGrey}, {300, 4, kPaper},      // the box's top border: 2 pixels
        {492, 10, kGrey}, {491, 10, kGrey}, {490, 10, kPaper},    // its right border, inside x < 493
        {400, 21, kGrey}, {400, 20, kGrey}, {400, 19, kPaper},    // its bottom border, inside y < 22
        {493, 10, kPaper}, {400, 22, kPaper},                     // right and bottom are exclusive
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
        const Rgb got = At(frame, p.x, p.y);
        EXPECT_EQ(got, p.expected) << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

TEST_F(CanvasTest, TextStandsOnAnOpaqueCellAtItsTopLeft) {
    m_canvas.DrawRect({0, 0, 495, 190}, kBlue, 0, kBlue);
    m_canvas.DrawText(2, 32, "Complete.", Rgb{255, 0, 0}, kPaper);
    m_canvas.Present();
    const QImage frame = m_canvas.Frame();
    EXPECT_EQ(At(frame, 2, 32), kPaper) << "the cell starts at the given point";
    EXPECT_EQ(At(frame, 1, 32), kBlue);
    EXPECT_EQ(At(frame, 2, 31), kBlue);
    int red = 0;
    for (int y = 32; y < 60; ++y) {
        for (int x = 2; x < 120; ++x) {
            const Rgb c = At(frame, x, y);
            if (c.r > 200 && c.g < 80 && c.b < 80) ++red;
        }
    }
    EXPECT_GT(red, 20) << "no red text in the cell";
}

TEST_F(CanvasTest, OnlyPresentedFramesAreShownAndTheWindowIsToldOncePerBatch) {
    m_canvas.DrawRect({0, 0, 100, 100}, kBlue, 0, kBlue);
    EXPECT_EQ(At(m_canvas.Frame(), 50, 50), kPaper) << "a frame was shown before it was presented";
    EXPECT_EQ(m_frames, 0);
    m_canvas.Present();
    EXPECT_EQ(At(m_canvas.Frame(), 50, 50), kBlue);
    EXPECT_EQ(m_frames, 1);
    // More frames before the window has taken the news: shown, but no second call.
    m_canvas.DrawRect({0, 0, 100, 100}, kGrey, 0, kGrey);
    m_canvas.Present();
    EXPECT_EQ(At(m_canvas.Frame(), 50, 50), kGrey);
    EXPECT_EQ(m_frames, 1);
    m_canvas.FrameTaken();
    m_canvas.DrawRect({0, 0, 100, 100}, kBlue, 0, kBlue);
    m_canvas.Present();
    EXPECT_EQ(m_frames, 2);
    // A present with nothing new is no frame.
    m_canvas.FrameTaken();
    m_canvas.Present();
    m_canvas.DrawRect({0, 0, 100, 100}, kBlue, 0, kBlue);  // the same rectangle again
    m_canvas.Present();
    EXPECT_EQ(m_frames, 2);
}

// Every frame is one colour over the whole image; the window thread must never see two.
TEST_F(CanvasTest, TheWindowNeverSeesAHalfDrawnFrame) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        const Rgb colours[] = {kBlue, kGrey, Rgb{255, 0, 0}};
        for (int i = 0; i < 300; ++i) {
            const Rgb c = colours[i % 3];
            for (int y = 0; y < 190; y += 10) m_canvas.DrawRect({0, y, 495, y + 10}, c, 0, c);
            m_canvas.Present();
            m_canvas.FrameTaken();
        }
        done.store(true);
    });
    int mixed = 0, looks = 0;
    while (!done.load()) {
        const QImage frame = m_canvas.Frame();
        ++looks;
        if (At(frame, 0, 0) != At(frame, 494, 189)) ++mixed;
    }
    worker.join();
    EXPECT_EQ(mixed, 0) << "of " << looks << " looks";
}


// The History page's picture is drawn at the screen's pixel ratio: a rectangle covers the same
// area at 2 device pixels per pixel, its border twice as many device pixels wide.
TEST(JobDrawingRatio, RectanglesScaleWithThePixelRatio) {
    app::CJobCanvas shown{[] {}};
    shown.SetPicture(QSize(530, 80), 2, QColor(240, 240, 240));
    app::CJobDrawing drawing(shown, QFont());
    drawing.Fill(kPaper);
    drawing.DrawRect({19, 39, 521, 71}, kGrey, 2, kPaper);
    drawing.Present();
    const QImage frame = shown.Frame();
    ASSERT_EQ(frame.size(), QSize(1060, 160));
    const Probe probes[] = {
        {37, 100, kPaper}, {38, 100, kGrey}, {41, 100, kGrey}, {42, 100, kPaper},    // left border
        {1037, 100, kPaper}, {1038, 100, kGrey}, {1041, 100, kGrey}, {1042, 100, kPaper},  // right
        {500, 77, kPaper}, {500, 78, kGrey}, {500, 81, kGrey}, {500, 82, kPaper},    // top
        {500, 141, kGrey}, {500, 142, kPaper},                                      // bottom, exclusive
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(::testing::Message() << "device pixel " << p.x << "," << p.y);
        EXPECT_EQ(At(frame, p.x, p.y), p.expected);
    }
}

}  // namespace
}  // namespace tessaly
