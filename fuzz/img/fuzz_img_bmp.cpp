// BMP files: probe, reader, and the writers' files of what was read.
#include "engine/gr/img/imgbmp.h"
#include "fuzz_img_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzImageFormat s_plain{"fuzz_img_bmp", ImgBmpProbe, ImgBmpRead, ImgBmpWrite, true};
    static const FuzzImageFormat s_rle{"fuzz_img_bmp", ImgBmpProbe, ImgBmpRead, ImgBmpWriteRle, true};
    FuzzImage image;
    if (!FuzzReadImageFile(s_plain, data, size, &image))
        return 0;
    FuzzRoundTrip(s_plain, image);
    FuzzRoundTrip(s_rle, image);
    MemFree(image.bits);
    return 0;
}
