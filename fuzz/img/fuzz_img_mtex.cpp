// MTEX and MTTX files: probe, reader, and the MTEX writer's file of what
// was read.
#include "engine/gr/img/imgmtex.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_format{"fuzz_img_mtex", ImgMtexProbe, ImgMtexRead, ImgMtexWrite, false};
    return FuzzImageFile(s_format, data, size);
}
