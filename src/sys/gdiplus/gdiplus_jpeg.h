// The stand-in's JPEG encoder: baseline, Huffman tables of the standard,
// 4:2:0 chroma, the standard's quantisation tables scaled by quality as the
// common encoders scale them. Inside sys/gdiplus only.
#pragma once

#include <cstdint>

// Receives the file in pieces; false stops the encoding.
using SysGpJpegSink = bool (*)(void* context, const uint8_t* data, uint32_t bytes);

// Pixels of 32 bits (blue, green, red, unused in memory order); row y
// starts at scan0 + y * stride. Dims from 1 to 65,535, quality 0 to 100.
// False when the sink refused a piece.
bool SysGpJpegEncode(const uint8_t* scan0, int64_t stride, uint32_t width, uint32_t height, uint32_t quality,
                     SysGpJpegSink sink, void* context);
