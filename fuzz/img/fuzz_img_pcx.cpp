// PCX and DCX files: each probe and reader, and the writer's file of what
// was read.
#include "engine/gr/img/imgpcx.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_pcx{"fuzz_img_pcx", ImgPcxProbe, ImgPcxRead, ImgPcxWrite, true};
    static const FuzzImageFormat s_dcx{"fuzz_img_pcx", ImgDcxProbe, ImgDcxRead, ImgDcxWrite, true};
    FuzzImageFile(s_pcx, data, size);
    return FuzzImageFile(s_dcx, data, size);
}
