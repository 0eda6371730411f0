// Font colour ramps (see fontcolor.h).
#include "engine/gr/fnt/fontcolor.h"

#include "core/error/error.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

// Turns a colour and four coverage levels into tables of finished pixels and keeps them in one
// shared cache. A request looks up its key, builds the table on a miss and resets its age; trims
// raise the ages and free ramps left unused. Building first derives opacity and colour for each
// coverage value, then packs the plain entries and the sixteen shadowed rows through the current
// pixel procedure.
struct FontRampKey {
    uint32_t format;
    uint32_t argb;
    uint8_t levels[4];

    bool operator==(const FontRampKey& o) const {
        return format == o.format && argb == o.argb && std::equal(levels, levels + 4, o.levels);
    }
};

// The page format plus the sum of the eight bytes of colour and levels.
struct FontRampHash {
    // Addition ignores order, so colours 0xFF102030 and 0xFF302010 share a hash; the key's
    // equality tells them apart.
    size_t operator()(const FontRampKey& k) const {
        uint32_t h = k.format;
        for (uint32_t shift = 0; shift < 32; shift += 8)
            h += (k.argb >> shift) & 0xFF;
        for (uint8_t level : k.levels)
            h += level;
        return h;
    }
};

struct FontColorRamp {
    uint32_t m_ramp[FONT_RAMP_ENTRIES];
    uint32_t age = 0;
};

using RampCache = std::unordered_map<FontRampKey, std::unique_ptr<FontColorRamp>, FontRampHash>;

RampCache& Cache() {
    static RampCache s_cache;
    return s_cache;
}

FontPixelProc s_pixelProc = FontPackPixel;

// c moved towards target by n / d, in integers as the ramp has always been
// built.
int32_t Lerp(int32_t c, int32_t target, int32_t n, int32_t d) {
    ASSERT_MSG(d, "denom");
    return d ? c + (target - c) * n / d : target;
}

void FontRampBuild(const FontRampKey& key, uint32_t* ramp) {
    const int32_t c[3] = {int32_t((key.argb >> 16) & 0xFF), int32_t((key.argb >> 8) & 0xFF),
                          int32_t(key.argb & 0xFF)};
    const int32_t a = int32_t(key.argb >> 24);
    const int32_t l0 = key.levels[0], l1 = key.levels[1], l2 = key.levels[2], l3 = key.levels[3];
    int32_t dark[3];
    // Scaled by l1 / l2 but never above the text colour: 200 with l1 64 and l2 128 gives 100. A
    // zero l2 keeps the colour, avoiding the division.
    for (int k = 0; k < 3; ++k)
        dark[k] = l2 ? c[k] * std::min(l1, l2) / l2 : c[k];
    const int32_t r = c[0], g = c[1], b = c[2];
    // Each channel is raised by its own value and the larger of the others: (100, 40, 20) becomes
    // (180, 100, 66).
    const int32_t bright[3] = {std::min(255, (std::max(g, b) + 5 * r) / 3), std::min(255, (std::max(r, b) + 5 * g) / 3),
                               std::min(255, (std::max(g, r) + 5 * b) / 3)};
    int32_t alpha[256];
    for (int32_t i = 0; i < 256; ++i) {
        // Tested first, so levels with l0 >= l1 give a hard step and the division below only runs
        // with l1 > l0. It also makes alpha[0] 0 for any levels.
        if (i <= l0)
            alpha[i] = 0;
        else if (i >= l1)
            alpha[i] = a;
        else
            alpha[i] = (i - l0) * a / (l1 - l0);
    }
    int32_t colour[256][3];
    // Dark up to l1, rising to the text colour at l2 and to bright at l3. Each Lerp runs only
    // strictly inside its interval's start, so its divisor is positive.
    for (int32_t j = 0; j < 256; ++j) {
        for (int k = 0; k < 3; ++k) {
            if (j > l2)
                colour[j][k] = j < l3 ? Lerp(c[k], bright[k], j - l2, l3 - l2) : bright[k];
            else
                colour[j][k] = j > l1 ? Lerp(dark[k], c[k], j - l1, l2 - l1) : dark[k];
        }
    }
    const uint32_t format = key.format;
    auto pack = [&](int32_t pixelAlpha, const int32_t rgb[3]) {
        // The channels are shifted in unmasked, so they must lie within 0 to 255.
        const uint32_t argb = (uint32_t(pixelAlpha) << 24) | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) |
                              uint32_t(rgb[2]);
        return s_pixelProc(format, argb);
    };
    for (int32_t j = 0; j < 256; ++j)
        ramp[FONT_RAMP_NORMAL + j] = pack(alpha[j], colour[j]);
    for (int32_t m = 0; m < 16; ++m) {
        const int32_t s = alpha[16 * m];
        for (int32_t j = 0; j < 256; ++j) {
            // What shows through both text and shadow. With s and alpha 128, t is 127 * 127 / 255
            // = 63 and cover 192; a channel of 200 becomes 200 * 128 / 192 = 133, the black shadow
            // taking the rest.
            const int32_t t = (255 - s) * (255 - alpha[j]) / 255;
            const int32_t cover = 255 - t;
            int32_t rgb[3] = {colour[j][0], colour[j][1], colour[j][2]};
            // t is 255 only when text and shadow are both clear; cover is then 0 and cannot
            // divide.
            if (t != 255) {
                for (int32_t& v : rgb)
                    v = v * alpha[j] / cover;
            }
            const uint32_t index = uint32_t(256 * m + j);
            ramp[FONT_RAMP_BLENDED_BLACK + index] = pack(cover, rgb);
            // Row 0 has no shadow, so cover equals alpha[j] and the colour is unchanged: it must
            // match the plain ramp.
            ASSERT_MSG(m || ramp[index + FONT_RAMP_BLENDED_BLACK] == ramp[index + FONT_RAMP_NORMAL],
                       "blackIndex || (m_ramp[index + FONT_RAMP_BLENDED_BLACK] == m_ramp[index + FONT_RAMP_NORMAL])");
        }
    }
}

}  // namespace

uint32_t FontPackPixel(uint32_t format, uint32_t argb) {
    return format == GR_FORMAT_ARGB8888 ? argb : ImgFmtConvertPixel(format, GR_FORMAT_ARGB8888, argb);
}

const uint32_t* FontRampGet(uint32_t format, uint32_t argb, const uint8_t levels01[2], const uint8_t levels23[2]) {
    const FontRampKey key{format, argb, {levels01[0], levels01[1], levels23[0], levels23[1]}};
    // A missing key is inserted with a null pointer, which marks the ramp as not yet built.
    std::unique_ptr<FontColorRamp>& slot = Cache()[key];
    if (!slot) {
        slot = std::make_unique<FontColorRamp>();
        FontRampBuild(key, slot->m_ramp);
    }
    slot->age = 0;
    return slot->m_ramp;
}

// The procedure is not part of the key, so cached ramps keep the pixels they were packed with
// until trimmed.
void FontRampSetPixelProc(FontPixelProc proc) { s_pixelProc = proc ? proc : FontPackPixel; }

void FontRampTrim(bool all) {
    RampCache& cache = Cache();
    if (all) {
        cache.clear();
        return;
    }
    for (auto it = cache.begin(); it != cache.end();) {
        // The age rises before the test, so a ramp survives 6000 trims after its last request and
        // goes at the 6001st.
        if (++it->second->age >= FONT_RAMP_MAX_AGE)
            it = cache.erase(it);
        else
            ++it;
    }
}

uint32_t FontRampCount() { return uint32_t(Cache().size()); }
