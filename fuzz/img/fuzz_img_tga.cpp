// TGA files: probe, reader, and the writer's file of what was read.
#include "engine/gr/img/imgtga.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_format{"fuzz_img_tga", ImgTgaProbe, ImgTgaRead, ImgTgaWrite, true};
    return FuzzImageFile(s_format, data, size);
}
