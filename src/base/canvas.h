// What a job's picture draws on: the window's image of a page, or a test's record of the calls.
// The pictures (the download's status area, the upload's progress image) say what to draw and
// where; the canvas only draws it.
#pragma once

#include <string>

#include "base/colour.h"

namespace tessaly {

// left, top, right, bottom in pixels; right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Calls come from the thread that runs the job: an implementation must never let another thread
// see a frame half drawn (draw into a private image and hand it over in Present).
class Canvas {
public:
    virtual ~Canvas() = default;
    // The whole picture in `colour`.
    virtual void Fill(Rgb colour) = 0;
    // Fills `rect` with `fill`, then draws a border `outlineWidth` pixels wide (0: none) of
    // `outline` just inside its edge.
    virtual void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) = 0;
    // Draws `utf8` in the picture's font with the top-left of its cell at (x, y), on an opaque
    // `background`.
    virtual void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) = 0;
    // The frame drawn so far is complete: show it.
    virtual void Present() = 0;
};

}  // namespace tessaly
