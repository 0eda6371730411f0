// The glyph encoding's writer (see fontrlewrite.h).
#include "engine/gr/fnt/fontrlewrite.h"

#include "engine/gr/fnt/fontrle.h"

#include <cstdlib>

namespace {

// Packs nibbles in the order FontNibbleStream takes them out, the low half of a byte first.
struct NibbleWriter {
    std::vector<uint8_t> bytes;
    bool high = false;

    void Put(uint32_t n) {
        if (!high)
            bytes.push_back(uint8_t(n & 0xF));
        else
            bytes.back() = uint8_t(bytes.back() | ((n & 0xF) << 4));
        high = !high;
    }
    // The 8 marks a second nibble: 17 becomes 9, 2. Values above 127 would lose their top bits in
    // Put, so FontRleEncode checks its dimensions first.
    void Small(uint32_t n) {
        if (n < 8) {
            Put(n);
        } else {
            Put(8 | (n & 7));
            Put(n >> 3);
        }
    }
    // The length must be at least 1, as the first nibble holds it minus one.
    void Run(uint32_t length) {
        if (length <= 15) {
            Put(length - 1);
            return;
        }
        Put(15);
        // The 15 just written counts for 16 pixels. A nibble below 15 has to close the run, even a
        // 0, or the reader would take the next span's nibble as more length: 16 is 15, 0.
        uint32_t rest = length - 16;
        for (;;) {
            uint32_t n = rest < 15 ? rest : 15;
            Put(n);
            rest -= n;
            if (n < 15)
                return;
        }
    }
};

uint32_t NearestLevel(uint8_t coverage) {
    uint32_t best = 0;
    for (uint32_t k = 1; k < 16; ++k) {
        // The strict comparison keeps the lower index when two levels are equally near.
        if (std::abs(int(FONT_RLE_LEVELS[k]) - coverage) < std::abs(int(FONT_RLE_LEVELS[best]) - coverage))
            best = k;
    }
    return best;
}

}  // namespace

bool FontRleEncode(const uint8_t* coverage, uint32_t width, uint32_t height, uint32_t top,
                   std::vector<uint8_t>* out) {
    if (width < 1 || width > 128 || height < 1 || height > 128 || top > 127)
        return false;
    const uint32_t count = width * height;
    std::vector<uint8_t> levels(count);
    // Judged on the rounded levels, so coverage that is merely nearest to level 0 or 15 still
    // counts as two-tone.
    bool twoTone = true;
    for (uint32_t i = 0; i < count; ++i) {
        levels[i] = uint8_t(NearestLevel(coverage[i]));
        twoTone = twoTone && (levels[i] == 0 || levels[i] == 15);
    }
    NibbleWriter w;
    w.Small(top);
    w.Small(width - 1);
    w.Small(height - 1);
    if (twoTone) {
        // Runs alternate from the first pixel's colour.
        w.Put(levels[0]);
        // The type nibble, 0 or 15, already names the first run's colour, so only lengths follow.
        uint32_t i = 0;
        while (i < count) {
            uint32_t j = i;
            while (j < count && levels[j] == levels[i])
                ++j;
            w.Run(j - i);
            i = j;
        }
    } else {
        w.Put(1);
        uint32_t i = 0;
        while (i < count) {
            uint32_t k = levels[i];
            w.Put(k);
            // Levels 1 to 14 stand for one pixel each and carry no length, even when neighbours
            // are equal.
            if (k != 0 && k != 15) {
                ++i;
                continue;
            }
            uint32_t j = i;
            while (j < count && levels[j] == k)
                ++j;
            w.Run(j - i);
            i = j;
        }
    }
    out->insert(out->end(), w.bytes.begin(), w.bytes.end());
    return true;
}
