// Image decoding for the UI pictures, apart from the graphics interface:
// the image library and the front end each name the pixel formats, and one
// file cannot hold both.
#pragma once

#include <cstdint>

// The image in bytes, by content: its level bits (free with MemFree), format,
// size and filled levels. False when no image format recognises it.
bool MdlUiDecodeImage(uint32_t bytes, const void* data, void*** bits, uint32_t* format, uint32_t* width,
                      uint32_t* height, uint32_t* levels);
