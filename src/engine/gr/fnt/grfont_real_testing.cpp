// The fake's font read-back over the real fonts (see grfont_real_testing.h).
#include "engine/gr/fnt/grfont_real_testing.h"

#include "core/error/error.h"
#include "engine/gr/fnt/fontrlewrite.h"
#include "engine/gr/fnt/grfontint.h"

#include <fstream>
#include <vector>

namespace {

bool IsLetter(uint32_t c) { return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0xC0 && c <= 0x17F); }

bool IsWide(uint32_t c) {
    return c >= 0x1100 && (c < 0x1160 || (c >= 0x2E80 && c < 0xA4D0) || (c >= 0xAC00 && c < 0xD7A4) ||
                           (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFF61));
}

}  // namespace

bool GrRealFontWriteTestFile(const std::string& path, uint32_t first, uint32_t last, GrDims cell) {
    std::vector<uint8_t> bytes;
    for (uint32_t c = first; c <= last; ++c) {
        if (IsLetter(c)) {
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

uint32_t GrFakeFontCreateCount() { return FontCreateCount(); }

const void* GrFakeFontObject(HGrFont font) { return FontGet(font); }

bool GrFakeFontIsDefault(HGrFont font) {
    const CGrFont* f = FontGet(font);
    return !f->ranges.empty() && f->ranges[0].state == FONT_RANGE_BUILT_IN;
}

std::vector<GrFakeFontRange> GrFakeFontRanges(HGrFont font) {
    std::vector<GrFakeFontRange> out;
    for (const FontRange& range : FontGet(font)->ranges)
        if (range.state != FONT_RANGE_BUILT_IN)
            out.push_back({range.first, range.termChar, range.fileName});
    return out;
}

// The real fonts take their advances from their glyphs only.
void GrFakeFontSetAdvance(char16_t, uint32_t) { ASSERT_MSG(false, "the real fonts' advances come from their glyphs"); }
void GrFakeFontResetAdvances() {}

uint32_t GrFakeFontAdvance(HGrFont font, char16_t c) {
    uint32_t chars = 0;
    return GrFontLayout(font, &c, &c + 1, ~0u, 0, &chars).x;
}

GrFakeTextModel GrFakeFontModel(HGrModel) {
    ASSERT_MSG(false, "a real text model does not keep its string");
    return {};
}
