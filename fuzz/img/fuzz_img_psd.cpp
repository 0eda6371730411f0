// PSD files: probe, reader, and the writer's file of what was read.
#include "engine/gr/img/imgpsd.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_format{"fuzz_img_psd", ImgPsdProbe, ImgPsdRead, ImgPsdWrite, true};
    return FuzzImageFile(s_format, data, size);
}
