// Glyph files of the test font's metrics (see grfont_real_testing.h).
#include "engine/gr/fnt/grfont_real_testing.h"

#include "core/error/error.h"
#include "engine/gr/fnt/fontrlewrite.h"

#include <fstream>
#include <vector>

namespace {

// The same ranges as IsKernedChar in grfont.cpp: these characters are profiled from their pixels,
// so they need ink over the full height.
bool IsLetter(uint32_t c) { return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0x17F); }

bool IsWide(uint32_t c) {
    return c >= 0x1100 && (c < 0x1160 || (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7A4) ||
                           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFF61));
}

}  // namespace

// Writes one glyph for every character from first to last, last included, unlike a range's
// termChar. The file holds no character codes, so a skipped character would shift all those after
// it.
bool GrRealFontWriteTestFile(const std::string& path, uint32_t first, uint32_t last, GrDims cell) {
    std::vector<uint8_t> bytes;
    for (uint32_t c = first; c <= last; ++c) {
        if (IsLetter(c)) {
            // One pixel narrower than the cell, but never 0, which the encoder refuses.
            const uint32_t w = cell.x > 1 ? cell.x - 1 : 1;
            const std::vector<uint8_t> ink(size_t(w) * cell.y, 255);
            FontRleEncode(ink.data(), w, cell.y, 0, &bytes);
        } else {
            // A box measures by its width alone: one row of ink serves.
            const uint32_t w = IsWide(c) ? 2 * cell.x : cell.x;
            const std::vector<uint8_t> ink(w, 255);
            FontRleEncode(ink.data(), w, 1, 0, &bytes);
        }
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}
