// The test font: fixed cells, so that every measurement and every wrap in a
// test can be worked out by hand.
#include "sys/gdi/font_backend.h"

#include <algorithm>
#include <cstring>

namespace {

// Open allocates it and Close deletes it; the two values do not change in between.
struct TestFont {
    int32_t height;
    int32_t advance;
};

// Space, no-break space and ideographic space: Draw paints nothing for them, yet each takes a full
// cell.
bool IsBlank(char16_t unit) { return unit == 0x20 || unit == 0xA0 || unit == 0x3000; }

void* Open(const SysFontDesc& desc) {
    return new TestFont{SysTestFontHeight(desc.height), SysTestFontAdvance(desc.height)};
}

void Close(void* font) { delete static_cast<TestFont*>(font); }

int32_t Height(void* font) { return static_cast<TestFont*>(font)->height; }

// The text is ignored, so both halves of a surrogate pair are measured as cells of their own.
void Advances(void* font, const char16_t*, int32_t count, int32_t* widths) {
    std::fill(widths, widths + count, static_cast<TestFont*>(font)->advance);
}

void Draw(void* font, const SysGdiSurface& surface, int32_t x, int32_t y, const SysRect& clip,
          const char16_t* text, int32_t count, SysColor color) {
    const TestFont& f = *static_cast<TestFont*>(font);
    const uint8_t bgr[3] = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color)};
    int32_t top = std::max(y, clip.top);
    int32_t bottom = std::min(int64_t(y) + f.height, int64_t(clip.bottom));
    for (int32_t i = 0; i < count; ++i) {
        // Worked out in 64 bits, so that a cell far along a long text cannot overflow before the
        // clip test ends the loop.
        int64_t cell = int64_t(x) + int64_t(i) * f.advance;
        if (cell >= clip.right)
            break;
        if (IsBlank(text[i]))
            continue;
        int32_t left = int32_t(std::max<int64_t>(cell, clip.left));
        // The last column of a cell stays unpainted to keep neighbours apart: with an advance of 8
        // at x 10, columns 10 to 16 are filled. An advance of 1 still paints one column.
        int32_t right = int32_t(std::min<int64_t>(cell + std::max(f.advance - 1, 1), clip.right));
        for (int32_t row = top; row < bottom; ++row) {
            uint8_t* pixel = surface.bits + int64_t(row) * surface.stride + int64_t(left) * 3;
            for (int32_t col = left; col < right; ++col, pixel += 3)
                std::memcpy(pixel, bgr, 3);
        }
    }
}

}  // namespace

const SysFontBackend g_sysTestFontBackend = {"test", Open, Close, Height, Advances, Draw, nullptr};
