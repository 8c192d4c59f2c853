/*
 * Paints test pictures straight into a buffer of width × height × 4 bytes, stored in blue, green,
 * red, alpha order. Canvas holds the buffer and the alpha byte every pixel gets. It offers clipped
 * rectangle fills and seven-segment numbers built from those fills. paintSlide draws a slide out
 * of rectangles, and paintFrame chooses what to draw from the source's kind, the frame count and
 * the time since connect.
 */
#include "tools/ndi_standin/pictures.h"

#include <algorithm>
#include <string>

namespace standin {

namespace {

struct Canvas {
    std::uint8_t* pixels;
    int width;
    int height;
    std::uint8_t alpha;

    // The rectangle is clipped to the canvas, so negative or overhanging coordinates are cut off
    // rather than written outside, and a rectangle wholly outside draws nothing. rgb is 0xRRGGBB,
    // written low byte first, which gives B, G, R, then alpha.
    void fill(int x, int y, int w, int h, std::uint32_t rgb) {
        const int x0 = std::clamp(x, 0, width), x1 = std::clamp(x + w, 0, width);
        const int y0 = std::clamp(y, 0, height), y1 = std::clamp(y + h, 0, height);
        const std::uint8_t px[4] = {std::uint8_t(rgb), std::uint8_t(rgb >> 8),
                                    std::uint8_t(rgb >> 16), alpha};
        for (int r = y0; r < y1; ++r) {
            std::uint8_t* p = pixels + (std::size_t(r) * width + x0) * 4;
            for (int c = x0; c < x1; ++c, p += 4) std::copy(px, px + 4, p);
        }
    }

    // Digits as seven segments, `h` high, right-aligned at `right`.
    void number(long value, int right, int y, int h, std::uint32_t rgb) {
        static const std::uint8_t kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                   0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const std::string digits = std::to_string(value);
        // Each digit is h/2 wide, with strokes h/9 thick (at least 1) and h/5 between digits. For
        // h=180 and value 12: w=90, t=20, gap=36, so two digits take 252 px and the first starts
        // at right − 252.
        const int w = h / 2, t = std::max(1, h / 9), gap = h / 5;
        int x = right - int(digits.size()) * (w + gap);
        for (char d : digits) {
            // Each bit of the digit's mask turns on the one segment named beside it.
            const std::uint8_t s = kSegments[d - '0'];
            const int half = h / 2;
            if (s & 0x01) fill(x, y, w, t, rgb);                    // top
            if (s & 0x02) fill(x + w - t, y, t, half, rgb);         // upper right
            if (s & 0x04) fill(x + w - t, y + half, t, half, rgb);  // lower right
            if (s & 0x08) fill(x, y + h - t, w, t, rgb);            // bottom
            if (s & 0x10) fill(x, y + half, t, half, rgb);          // lower left
            if (s & 0x20) fill(x, y, t, half, rgb);                 // upper left
            if (s & 0x40) fill(x, y + half - t / 2, w, t, rgb);     // middle
            x += w + gap;
        }
    }
};

// A lyric slide: background, title band, text lines and the slide's number.
void paintSlide(Canvas& canvas, long slide) {
    // slide % 5 picks the background, so colours repeat every five slides.
    static const std::uint32_t kBackgrounds[] = {0x14213D, 0x3A1C4A, 0x123D2B, 0x4A1C1C, 0x2B3440};
    const int w = canvas.width, h = canvas.height;
    canvas.fill(0, 0, w, h, kBackgrounds[slide % 5]);
    canvas.fill(w / 12, h / 8, w * 7 / 10, h / 10, 0xE8E2C8);
    for (int line = 0; line < 4; ++line) {
        // Each text bar is 40% to 69% of the width, varying by slide and by line, so neighbouring
        // slides look different.
        const int length = w * (40 + int((slide * 7 + line * 13) % 30)) / 100;
        canvas.fill(w / 12, h * (34 + line * 12) / 100, length, h / 20, 0xCFD8DC);
    }
    // The slide number starts at 1, so slide index 0 shows "1".
    canvas.number(slide + 1, w * 11 / 12, h * 62 / 100, h / 4, 0xFFC857);
}

}  // namespace

void paintFrame(const SourceScript& source, std::int64_t frame,
                std::chrono::milliseconds sinceConnect, std::uint8_t* pixels) {
    Canvas canvas{pixels, source.width, source.height, 0xFF};
    switch (source.kind) {
        case PictureKind::Slides:
            // The slide index is the elapsed time divided by hold, with hold kept at least 1 ms so
            // the division never divides by zero. With hold 3000 at 7.5 s the index is 2 and the
            // slide shows "3".
            paintSlide(canvas,
                       long(sinceConnect / std::max(source.hold, std::chrono::milliseconds(1))));
            break;
        case PictureKind::Changing: {
            // The whole background shifts every frame, so every sample changes.
            const std::uint32_t background = 0x300000u | std::uint32_t((frame * 3) % 256) << 8 |
                                             std::uint32_t((frame * 5) % 256);
            // Green is frame×3 mod 256 and blue is frame×5 mod 256, over a fixed red of 0x30.
            // Frame 10 gives green 30 and blue 50.
            canvas.fill(0, 0, canvas.width, canvas.height, background);
            const int bar = std::max(1, canvas.width / 16);
            // The bar moves 12 px a frame and wraps at the width.
            canvas.fill(int((frame * 12) % std::max(1, canvas.width)), 0, bar, canvas.height,
                        0xFFFFFF);
            // The counter is shown modulo 100000, so it never has more than five digits.
            canvas.number(long(frame % 100000), canvas.width * 9 / 10, canvas.height / 3,
                          canvas.height / 3, 0xFFFFFF);
            break;
        }
        case PictureKind::Hidden: {
            paintSlide(canvas, 0);
            if (frame % 2) {
                // Halfway between two sampled rows and two sampled columns.
                const int row = std::max(1, canvas.height / 16) / 2;
                const int column = std::max(1, canvas.width / 24) / 2;
                canvas.fill(column, row, 1, 1, 0xFF00FF);
            }
            break;
        }
        case PictureKind::Alpha:
            // Alpha is set before painting, so every pixel of the slide is transparent.
            canvas.alpha = 0;
            paintSlide(canvas, 0);
            break;
        // These kinds get the still slide. Gone never reaches here from capture, which returns
        // before painting.
        case PictureKind::Still:
        case PictureKind::Refuse:
        case PictureKind::Gone:
            paintSlide(canvas, 0);
            break;
    }
}

}  // namespace standin
