// The footprint picture the character views lay on the ground: two prints
// a row (a foot each column), the plain ground's prints in the top half and
// the soft ground's darker ones below, their edges fading by alpha.
#include "chargen.h"

#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"

#include <cmath>

std::vector<uint8_t> ChargenFootprintTexture() {
    constexpr uint32_t SIZE = 128;
    const Coord2u dims{SIZE, SIZE};
    constexpr uint32_t LEVELS = 8;   // 128 down to 1
    void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, LEVELS, nullptr);
    auto* pixels = static_cast<uint32_t*>(bits[0]);
    for (uint32_t y = 0; y < SIZE; ++y)
        for (uint32_t x = 0; x < SIZE; ++x) {
            // A sole (wide at the ball, narrow at the arch) and a heel.
            const float u = float(x % 32) / 32 * 2 - 1, v = float(y % 64) / 64 * 2 - 1;
            const float ball = u * u * 2.4f + (v + 0.35f) * (v + 0.35f) * 2.0f;
            const float heel = u * u * 3.2f + (v - 0.55f) * (v - 0.55f) * 5.0f;
            const float r = std::fmin(ball, heel);
            const float a = r >= 1 ? 0 : (1 - r) * 0.8f;
            const uint32_t shade = y < SIZE / 2 ? 0x3a2c1e : 0x22180f;
            pixels[y * SIZE + x] = uint32_t(a * 255.0f + 0.5f) << 24 | shade;
        }
    GrImageBuildMips(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, LEVELS, 1.0f);
    TArray<uint8_t> data;
    const uint32_t written = GrImageWrite(&data, u"dds", bits, nullptr, GR_FORMAT_ARGB8888, dims, 0);
    GrImageFree(bits);
    if (!written)
        return {};
    return std::vector<uint8_t>(data.Ptr(), data.Term());
}
