// DXT1 pictures: two bytes of width and height in blocks, then the blocks.
#include "engine/gr/img/imgdxt.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint32_t width = uint32_t(data[0]) * 4 + (data[0] & 0x80 ? 1 : 0);   // odd sizes reach the refusal
    const uint32_t height = uint32_t(data[1]) * 4;
    // The image needs its whole blocks: only then is its size allocated
    // (a short input must be refused before anything is written).
    const bool whole = size - 2 >= ImgDxt1Bytes(width, height);
    std::vector<uint32_t> pixels(whole ? size_t(width) * height + 1 : 1);
    const bool decoded = ImgDxt1Decode(data + 2, size - 2, width, height, pixels.data());
    if (decoded && (!whole || (width & 3) || !width || !height))
        __builtin_trap();
    return 0;
}
