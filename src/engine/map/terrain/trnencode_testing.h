// Encoders for the terrain's Stripped data, the inverse of the decoders in
// trnbitstore.h, trnhuffman.h and trncodecheight.h: tests, fuzz seeds and
// the map writer make Terrain chunks with them. (Shadow runs are coded by
// the product's own TrnShadowEncode.)
#pragma once

#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trntypes.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

// Code lengths (0 for an unused symbol, else 1..maxLength) of a Huffman code
// for the given symbol frequencies. A single used symbol gets length 1.
void TrnHuffmanLengths(const uint32_t* frequencies, uint32_t symbolCount, uint32_t maxLength, uint8_t* lengths);

// The canonical code of each symbol with a length, as the decoder assigns
// them: shorter codes first, then by symbol value.
void TrnHuffmanCodes(const uint8_t* lengths, uint32_t symbolCount, uint32_t maxLength, uint32_t* codes);

// Writes the table as CTrnHuffmanTable::Read reads it: the count width minus
// 1 in widthBits bits, the counts per length 1..maxLength, then the symbols
// by length and value.
void TrnHuffmanWriteTable(CTrnBitWriter& writer, const uint8_t* lengths, uint32_t symbolCount, uint32_t maxLength,
                          uint32_t widthBits);

// Codes heights given in the decoder's order (1024 samples per 32 x 32 block,
// blocks row-major) as TrnHeightDecode reads them, appending to out. Each
// sub-block's coefficients are the transform's real inverse of its samples,
// rounded, so the decoded samples lie within TRN_HEIGHT_ENCODE_ERROR of the
// source. False when a sub-block's mean lies outside -32768..98302, or the
// escaped coefficients of a block span more than 16 bits.
constexpr float TRN_HEIGHT_ENCODE_ERROR = 4.5f;
bool TrnHeightEncode(TrnCoord dims, const float* samples, TArray<uint8_t>* out);

// The bit-packed byte list of TrnBitListRead; asserts n <= 255 and every
// value below 128.
void TrnBitListWrite(CTrnBitWriter& writer, const uint8_t* values, uint32_t count);
