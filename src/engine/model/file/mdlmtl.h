// The conversion of a model file's material words into the ones the
// material builders read. The model file reader applies them to its layered
// and binary materials, the model-effects file loader to its own records.
#pragma once

#include <cstdint>

// Layer flags the conversion produces that the readers test.
constexpr uint32_t MDL_LAYER_FLAG_NO_PATH = 0x200000;   // the layer names no texture path
constexpr uint32_t MDL_LAYER_FLAG_PROJECTED = 0x800;    // a special texture array without projection

// A mode byte: blit slot in bits 0-4 (6 is none), 0x20 a second texture.
constexpr uint8_t MDL_MODE_NO_BLIT = 6;
constexpr uint8_t MDL_MODE_SECOND_TEXTURE = 0x20;

// The material's render flags from the file's flag byte; the bits of the
// second flag word it gives are ORed into flags2.
uint32_t MdlMtlConvertRenderFlags(uint8_t fileFlags, uint32_t* flags2);
// The sort mode from the record's byte 1 (bits 0-6).
uint32_t MdlMtlConvertSortMode(uint8_t fileByte);
// A layer's flags from the file's flag word, with the pair clean-up rules.
uint32_t MdlMtlConvertTexFlags(uint32_t fileFlags);
// A texture array index: 0 and above stay, -1..-3 go through the special
// table; false for anything below it.
bool MdlMtlConvertTexArray(int32_t fileIndex, int32_t* index);
// A layer operation.
uint32_t MdlMtlConvertTexOp(uint32_t fileOp);
// A mode byte; pathIndex is the layer's texture path index byte (bit 7 a cube).
uint8_t MdlMtlConvertMode(uint8_t fileMode, uint8_t pathIndex);
