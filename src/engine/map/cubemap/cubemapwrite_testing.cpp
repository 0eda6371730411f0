/*
 * Builds cube map test data in memory: a chunk payload of samples, and a computed sky cube that
 * can serve as a sample's image. The payload writer puts out a header, one tagged block with each
 * image inline behind its sample's fields, and a closing byte. The sky writer shades six faces,
 * runs each through the DDS writer on its own, and joins the results by keeping the first header
 * and patching its caps.
 */
#include "engine/map/cubemap/cubemapwrite_testing.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/services/mapreader.h"

#include <cmath>

namespace {

// Each byte is mixed on its own, so no channel carries into its neighbour; t must lie in 0 to 1.
// From 0x00 to 0xFF at t = 0.25 gives 63.75, rounded to 64.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(x + (y - x) * t)) << shift;
    }
    return out;
}

// The direction through a face's texel (face order +x, -x, +y, -y, +z, -z).
CVector3 Direction(uint32_t face, float u, float v) {
    switch (face) {
    case 0: return {1, -v, -u};
    case 1: return {-1, -v, u};
    case 2: return {u, 1, v};
    case 3: return {u, -1, -v};
    case 4: return {u, -v, 1};
    default: return {-u, -v, -1};
    }
}

}  // namespace

std::vector<uint8_t> CubeMapWritePayload(const std::vector<CubeMapWriteSample>& samples) {
    TArray<uint8_t> out(256);
    MapWriteU32(&out, CUBEMAPS_SIGNATURE);
    MapWriteU32(&out, CUBEMAPS_VERSION);
    MapWriteU8(&out, uint8_t(CUBEMAPS_TAG_SAMPLES));
    // The count has 16 bits, so samples must hold at most 65535 entries.
    MapWriteU16(&out, uint16_t(samples.size()));
    for (const CubeMapWriteSample& s : samples) {
        MapWriteU32(&out, uint32_t(s.image.size()));
        MapWriteF32(&out, s.position.x);
        MapWriteF32(&out, s.position.y);
        MapWriteF32(&out, s.position.z);
        MapWriteU32(&out, s.flags);
        out.Append(s.image.data(), s.image.size());
    }
    MapWriteU8(&out, 255);
    return {out.begin(), out.end()};
}

std::vector<uint8_t> CubeMapWriteSkyImage(uint32_t side, uint32_t zenith, uint32_t horizon, uint32_t ground) {
    const Coord2u dims{side, side};
    std::vector<uint8_t> file;
    for (uint32_t face = 0; face < 6; ++face) {
        void** bits = ImgMemAlloc(GR_FORMAT_ARGB8888, dims, 1, nullptr);
        uint32_t* pixels = static_cast<uint32_t*>(bits[0]);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                // Texel centres, not corners: with side 4 the values are -0.75, -0.25, 0.25 and
                // 0.75.
                const float u = (2.0f * float(x) + 1) / float(side) - 1, v = (2.0f * float(y) + 1) / float(side) - 1;
                const CVector3 d = Direction(face, u, v);
                // Dividing by the length gives the sine of the elevation: 1 straight up, 0 at the
                // horizon.
                const float up = -d.z / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                pixels[y * side + x] = up >= 0 ? Mix(horizon, zenith, up) : ground;
            }
        TArray<uint8_t> one(4096);
        ImgDdsWrite(bits, nullptr, GR_FORMAT_ARGB8888, dims, 1, &one);
        MemFree(bits);
        if (face == 0)
            file.assign(one.begin(), one.end());
        else
            file.insert(file.end(), one.begin() + 128, one.end());   // the face's chain after the header
    }
    // The header of a cube with all six faces.
    EndianStore32(file.data() + 108, EndianLoad32(file.data() + 108) | 0x8);   // complex
    // The cube bit 0x200 plus the six face bits 0x400 to 0x8000.
    EndianStore32(file.data() + 112, 0xFE00);
    return file;
}
