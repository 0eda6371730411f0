// Blocks of every block format as downloaded textures hold them: one byte
// chooses the format, two the dims in pixels (1 to 64), the rest are the
// blocks of level 0. Every bit pattern must decode, convert to the other
// block formats the blitters offer and halve through the mip filters.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgreg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    ImgRegisterAll();
    const uint32_t format = GR_FORMAT_DXT1 + data[0] % (GR_FORMATS - GR_FORMAT_DXT1);
    const Coord2u dims{uint32_t(data[1] % 64) + 1, uint32_t(data[2] % 64) + 1};
    const uint32_t blockBytes = ImgFmtGetBlockBytes(format);
    const size_t levelBytes = size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4) * blockBytes;
    if (size - 3 < levelBytes)
        return 0;
    std::vector<uint8_t> level(data + 3, data + 3 + levelBytes);

    // To true colour, and back.
    std::vector<uint32_t> pixels(size_t(dims.x) * dims.y);
    void* argb[1] = {pixels.data()};
    const void* blocks[1] = {level.data()};
    ImgBltLevels(argb, nullptr, GR_FORMAT_ARGB8888, nullptr, blocks, nullptr, format, nullptr, dims, 1, 0, nullptr);
    std::vector<uint8_t> again(levelBytes);
    void* out[1] = {again.data()};
    const void* in[1] = {pixels.data()};
    ImgBltLevels(out, nullptr, format, nullptr, in, nullptr, GR_FORMAT_ARGB8888, nullptr, dims, 1, 0, nullptr);

    // Straight to every block format that has a direct blitter from this one.
    for (uint32_t dest = GR_FORMAT_DXT1; dest < GR_FORMATS; ++dest) {
        for (uint32_t flags : {0u, GR_BLT_PRESERVE_DEST_RGB}) {
            const ImgBlitter* blitter = ImgBltFind(dest, format, flags);
            if (!blitter)
                continue;
            const uint32_t destBytes = ImgFmtGetBlockBytes(dest);
            std::vector<uint8_t> converted(size_t((dims.x + 3) / 4) * ((dims.y + 3) / 4) * destBytes, 0x5A);
            blitter->Blt(converted.data(), nullptr, nullptr, (dims.x + 3) / 4 * destBytes, level.data(), nullptr,
                         (dims.x + 3) / 4 * blockBytes, dims);
        }
    }

    // One mip level down.
    if (ImgMipFind(format) && (dims.x == 1 || !(dims.x & 1)) && (dims.y == 1 || !(dims.y & 1)) &&
        (dims.x > 1 || dims.y > 1)) {
        const Coord2u next{dims.x > 1 ? dims.x / 2 : 1, dims.y > 1 ? dims.y / 2 : 1};
        std::vector<uint8_t> smaller(size_t((next.x + 3) / 4) * ((next.y + 3) / 4) * blockBytes);
        void* levels[2] = {level.data(), smaller.data()};
        ImgBuildMips(levels, format, dims, nullptr, 1, 2);
    }
    return 0;
}
