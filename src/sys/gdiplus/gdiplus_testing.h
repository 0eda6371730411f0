// JPEG files checked against libjpeg-turbo, for tests and benchmarks only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The file decoded to 32-bit pixels in our memory order (blue, green, red,
// 0xFF); false when libjpeg-turbo refuses it.
bool SysGpTestDecodeJpeg(const uint8_t* file, size_t bytes, std::vector<uint8_t>* pixels, uint32_t* width,
                         uint32_t* height);
// libjpeg-turbo's baseline file of the same pixels (4:2:0, the standard
// tables), for comparison.
std::vector<uint8_t> SysGpTestEncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t quality);
// PSNR in dB over the red, green and blue bytes of two 32-bit images.
double SysGpTestPsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height);
// A picture of smooth shading with a sharp-edged disc and a little grain,
// 32 bits per pixel.
std::vector<uint8_t> SysGpTestPicture(uint32_t width, uint32_t height);
