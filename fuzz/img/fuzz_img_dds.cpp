// DDS files: probe, reader, and the writer's file of what was read; cube
// maps through the cube probe and reader as well.
#include "engine/gr/img/imgdds.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_format{"fuzz_img_dds", ImgDdsProbeImage, ImgDdsRead, ImgDdsWrite, true};
    FuzzImageFile(s_format, data, size);
    uint32_t format, levels;
    Coord2u dims;
    if (size <= 0x7FFFFFFF && ImgDdsProbeCube(data, uint32_t(size), &format, &dims, &levels) &&
        ImgCheckGeometry(format, dims, levels) && !(ImgFmtClassify(format) & IMG_FMT_PALETTED)) {
        void*** faces = ImgMemAllocCube(format, dims, 0);
        if (!ImgDdsReadCube(data, uint32_t(size), format, dims, levels, faces))
            FuzzFail("fuzz_img_dds", "a cube the cube probe took that does not read", format, levels);
        MemFree(faces);
    }
    return 0;
}
