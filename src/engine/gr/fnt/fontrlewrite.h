// The writer of the glyph encoding, for the tools that make font files and
// for tests: coverage goes to the nearest of the 16 levels.
#pragma once

#include <cstdint>
#include <vector>

// Appends the glyph (width and height 1 to 128, top 0 to 127; rows top to
// bottom, pitch = width) to out, ending on a byte boundary. False, with out
// unchanged, for dimensions the encoding cannot hold.
bool FontRleEncode(const uint8_t* coverage, uint32_t width, uint32_t height, uint32_t top,
                   std::vector<uint8_t>* out);
