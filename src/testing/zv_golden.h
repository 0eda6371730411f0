// Golden pictures of what a test drew (a window's pixels, a frame): kept as
// binary PPM files beside the tests and compared with a tolerance (the
// largest channel difference and a PSNR floor), never byte for byte, since
// font rasterisers and drivers move single pixels between versions.
//
// A compare that fails writes the picture it got and the differences, 8
// times brighter, into the test's temporary folder and names them. With
// ZV_GOLDEN_UPDATE=1 a run writes the pictures it got over the golden ones
// instead, saying how far each moved (review them before committing).
#pragma once

#include "testing/zv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <vector>

// An RGB picture, top row first.
struct ZvPicture {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// From 24-bit top-down rows of blue, green, red bytes (the GDI stand-in's
// sections and window surfaces), stride bytes apart.
inline ZvPicture ZvPictureFromBgr(const uint8_t* bits, uint32_t width, uint32_t height, uint32_t stride) {
    ZvPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
            uint8_t* q = &picture.rgb[(size_t(y) * width + x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
        }
    return picture;
}

inline bool ZvReadPpm(const std::string& path, ZvPicture* picture) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned w = 0, h = 0, max = 0;
    const bool ok = std::fscanf(f, "P6 %u %u %u", &w, &h, &max) == 3 && max == 255 && w && h && w <= 8192 &&
                    h <= 8192 && std::fgetc(f) != EOF;
    if (ok) {
        picture->width = w;
        picture->height = h;
        picture->rgb.resize(size_t(w) * h * 3);
    }
    const bool read = ok && std::fread(picture->rgb.data(), 1, picture->rgb.size(), f) == picture->rgb.size();
    std::fclose(f);
    return read;
}

inline bool ZvWritePpm(const std::string& path, const ZvPicture& picture) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%u %u\n255\n", picture.width, picture.height);
    const bool ok = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f) == picture.rgb.size();
    return std::fclose(f) == 0 && ok;
}

// Checks picture against folder/name.ppm: at most maxChannel apart in any
// channel and at least minPsnr dB alike.
inline void ZvExpectGolden(const std::string& folder, const std::string& name, const ZvPicture& picture,
                           int maxChannel = 48, double minPsnr = 30.0) {
    const std::string path = folder + "/" + name + ".ppm";
    ZvPicture golden;
    const bool have = ZvReadPpm(path, &golden) && golden.width == picture.width && golden.height == picture.height;
    int largest = 0;
    double sum = 0;
    ZvPicture diff = picture;
    if (have)
        for (size_t i = 0; i < picture.rgb.size(); ++i) {
            const int e = std::abs(int(picture.rgb[i]) - int(golden.rgb[i]));
            largest = std::max(largest, e);
            sum += double(e) * e;
            diff.rgb[i] = uint8_t(std::min(255, e * 8));
        }
    const double mse = picture.rgb.empty() ? 0 : sum / double(picture.rgb.size());
    const double psnr = mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
    const char* update = std::getenv("ZV_GOLDEN_UPDATE");
    if (update && *update == '1') {
        if (have)
            std::printf("golden %s: largest channel difference %d, PSNR %.1f dB\n", name.c_str(), largest, psnr);
        else
            std::printf("golden %s: new\n", name.c_str());
        EXPECT_TRUE(ZvWritePpm(path, picture)) << path;
        return;
    }
    const std::string got = ZvTestTempDir() + "/" + name + "-got.ppm";
    if (!have) {
        ZvWritePpm(got, picture);
        ADD_FAILURE() << "no golden picture " << path << " of " << picture.width << "x" << picture.height
                      << "; the picture drawn is " << got << " (ZV_GOLDEN_UPDATE=1 writes it there)";
        return;
    }
    if (largest <= maxChannel && psnr >= minPsnr)
        return;
    const std::string difference = ZvTestTempDir() + "/" + name + "-diff.ppm";
    ZvWritePpm(got, picture);
    ZvWritePpm(difference, diff);
    ADD_FAILURE() << name << ": largest channel difference " << largest << " (at most " << maxChannel << "), PSNR "
                  << psnr << " dB (at least " << minPsnr << "); the picture drawn is " << got
                  << ", the difference x8 " << difference;
}
