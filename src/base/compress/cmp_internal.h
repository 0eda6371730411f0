// Internals of the codec shared by its encoder, decoder and tests: the code
// tables of the stream layout, the word-wise bit writer and the Huffman code
// builder. Nothing outside base/compress includes this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------------------
// Stream layout constants

constexpr unsigned CMP_METHOD_PLAIN = 0;
constexpr unsigned CMP_METHOD_DELTA = 1;

constexpr unsigned CMP_WINDOW_BYTES = 32768;
constexpr unsigned MIN_LENGTH = 3;          // window minimum the encoder writes (as 2)
constexpr unsigned MIN_LENGTH_DELTA = 6;    // delta minimum the encoder writes (as 5)
constexpr unsigned CMP_MAX_LENGTH_VALUE = 255;   // length above the minimum
constexpr unsigned MAX_LENGTH = MIN_LENGTH + CMP_MAX_LENGTH_VALUE;              // 258
constexpr unsigned MAX_LENGTH_DELTA = MIN_LENGTH_DELTA + CMP_MAX_LENGTH_VALUE;  // 261

constexpr unsigned CMP_LENGTH_CODES = 29;
constexpr unsigned CMP_LITLEN_SYMBOLS = 256 + CMP_LENGTH_CODES;                // 285
constexpr unsigned CMP_LITLEN_SYMBOLS_DELTA = 256 + 2 * CMP_LENGTH_CODES;      // 314
constexpr unsigned CMP_DIST_SYMBOLS = 32;
constexpr unsigned CMP_MAGNITUDE_CODES = 62;
constexpr unsigned CMP_DELTA_SYMBOLS = 2 * CMP_MAGNITUDE_CODES;                // 124
constexpr unsigned CMP_MAX_ALPHABET = CMP_LITLEN_SYMBOLS_DELTA;

constexpr unsigned CMP_MAX_CODE_BITS = 31;
constexpr unsigned MAX_POSSIBLE_BITS = 48;   // deepest tree the builder folds from
constexpr unsigned CMP_GROUP_SYMBOLS = 4096;
constexpr unsigned CMP_MAX_BLOCK_SYMBOLS = 16 * CMP_GROUP_SYMBOLS;

// Symbols of the fixed code-length code: repeat count - 1 in the high 3 bits,
// a code length in the low 5.
constexpr unsigned CMP_CODELEN_SYMBOLS = 256;
constexpr unsigned CMP_CODELEN_MAX_BITS = 16;

// ---------------------------------------------------------------------------
// Code tables, built at compile time from their rules so that no hand-typed
// value can drift from them.

namespace ICmp {

// Base of each length code (length above the minimum) and its extra bits:
// DEFLATE's length codes 257-285 with their bases reduced by 3.
inline constexpr std::array<uint16_t, CMP_LENGTH_CODES> kBaseLength = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,  24,
    28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 255};
inline constexpr std::array<uint8_t, CMP_LENGTH_CODES> kExtraLength = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

constexpr std::array<uint8_t, CMP_MAX_LENGTH_VALUE + 1> MakeCodeLength() {
    std::array<uint8_t, CMP_MAX_LENGTH_VALUE + 1> table{};
    // Code 27 also reaches 255 through its extra bits; the encoder uses 28.
    for (unsigned code = 0; code < CMP_LENGTH_CODES; ++code)
        for (unsigned v = kBaseLength[code]; v < kBaseLength[code] + (1u << kExtraLength[code]) && v <= 255; ++v)
            table[v] = static_cast<uint8_t>(code);
    return table;
}

// Magnitude code k: extra bits 0 below 4, else k / 2 - 1; base k below 4,
// else (2 + k % 2) << (k / 2 - 1). The first 30 are DEFLATE's distance codes
// with their bases reduced by 1.
template <unsigned N>
constexpr std::array<uint8_t, N> MakeMagnitudeExtra() {
    std::array<uint8_t, N> table{};
    for (unsigned k = 0; k < N; ++k)
        table[k] = k < 4 ? 0 : static_cast<uint8_t>(k / 2 - 1);
    return table;
}

template <unsigned N>
constexpr std::array<uint32_t, N> MakeMagnitudeBase() {
    std::array<uint32_t, N> table{};
    for (unsigned k = 0; k < N; ++k)
        table[k] = k < 4 ? k : (2u + k % 2) << (k / 2 - 1);
    return table;
}

// Code lengths of the fixed code-length code, by repeat count - 1 (rows) and
// code length (columns).
inline constexpr uint8_t kCodeLenBits[8][32] = {
    {4, 10, 10, 7, 6, 6, 5, 4, 3, 3, 3, 4, 4, 7, 11, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6, 16, 13, 9, 8, 7, 7, 7, 6, 5, 5, 6, 6, 10, 13, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {6, 16, 16, 10, 10, 10, 9, 8, 7, 7, 6, 8, 8, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9, 16, 16, 9, 11, 10, 10, 9, 9, 8, 8, 11, 11, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 12, 11, 11, 12, 10, 9, 9, 10, 11, 13, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {9, 16, 16, 16, 11, 11, 12, 12, 10, 10, 11, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {10, 16, 16, 16, 13, 16, 14, 12, 11, 10, 12, 16, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
    {5, 16, 16, 16, 13, 11, 13, 12, 9, 10, 15, 16, 14, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16},
};

constexpr std::array<uint8_t, CMP_CODELEN_SYMBOLS> MakeCodeLenCodeBits() {
    std::array<uint8_t, CMP_CODELEN_SYMBOLS> table{};
    for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s)
        table[s] = kCodeLenBits[s >> 5][s & 31];
    return table;
}

// Canonical assignment (see CmpHuffAssignCodes). The code-length code is
// complete and its values fit in a byte; a table that broke either would not
// compile.
constexpr std::array<uint8_t, CMP_CODELEN_SYMBOLS> MakeCodeLenCodeValue() {
    std::array<uint8_t, CMP_CODELEN_SYMBOLS> bits = MakeCodeLenCodeBits();
    std::array<uint8_t, CMP_CODELEN_SYMBOLS> table{};
    long value = 0;
    for (unsigned len = 1; len <= CMP_CODELEN_MAX_BITS; ++len) {
        value = 2 * value + 1;
        for (unsigned s = 0; s < CMP_CODELEN_SYMBOLS; ++s)
            if (bits[s] == len) {
                if (value < 0 || value > 255)
                    throw "the code-length code must be a prefix code whose values fit in a byte";
                table[s] = static_cast<uint8_t>(value--);
            }
    }
    if (value != -1)
        throw "the code-length code must be complete";
    return table;
}

}  // namespace ICmp

// Length value (length - minimum, 0..255) -> length code 0..28.
inline constexpr auto s_codeLength = ICmp::MakeCodeLength();
inline constexpr auto s_extraBitsLength = ICmp::kExtraLength;
inline constexpr auto s_baseLength = ICmp::kBaseLength;

// Window distance codes (codes 30 and 31 are never written).
inline constexpr auto s_extraBitsDistance = ICmp::MakeMagnitudeExtra<CMP_DIST_SYMBOLS>();
inline constexpr auto s_baseDistance = ICmp::MakeMagnitudeBase<CMP_DIST_SYMBOLS>();

// Magnitude codes of delta offsets; a delta offset symbol is 2 * code + sign.
inline constexpr auto s_extraBitsDistanceDelta = ICmp::MakeMagnitudeExtra<CMP_MAGNITUDE_CODES>();
inline constexpr auto s_baseDistanceDelta = ICmp::MakeMagnitudeBase<CMP_MAGNITUDE_CODES>();

// The fixed code-length code by symbol: bit length and code value.
inline constexpr auto s_codeLenCodeBits = ICmp::MakeCodeLenCodeBits();
inline constexpr auto s_codeLenCodeValue = ICmp::MakeCodeLenCodeValue();

static_assert(s_codeLength[255] == 28 && s_codeLength[254] == 27 && s_codeLength[224] == 27);
static_assert(s_baseDistance[29] == 24576 && s_extraBitsDistance[29] == 13 && s_extraBitsDistance[30] == 14);
static_assert(s_baseDistanceDelta[61] == 3u << 29 && s_extraBitsDistanceDelta[61] == 29);
static_assert(s_codeLenCodeValue[8] == 7 && s_codeLenCodeValue[9] == 6 && s_codeLenCodeValue[10] == 5);

// Code of a window distance value or of a delta offset's magnitude: the value
// itself below 4, else twice its highest set bit plus the bit below that.
inline unsigned CmpMagnitudeCode(uint32_t value) {
    if (value < 4)
        return value;
    unsigned high = 31 - static_cast<unsigned>(__builtin_clz(value));
    return 2 * high + ((value >> (high - 1)) & 1);
}

// ---------------------------------------------------------------------------
// Little-endian word access

inline uint32_t CmpLoad32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;   // the build targets little-endian machines only
}

inline uint64_t CmpLoad64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

inline void CmpStore32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void CmpStore64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stream's words are read as native words");

// ---------------------------------------------------------------------------
// Bit writer: values go most significant bit first into 32-bit words, which
// are stored little-endian. The format's two 32-bit racks are one 64-bit
// accumulator here. Once the output is full further words are dropped and
// m_full is set; the caller then falls back to a stored copy.

struct CmpBitWriter {
    uint8_t* m_word;      // next word to store
    uint8_t* m_end;       // end of the room for whole words
    uint64_t m_rack;      // pending bits in the low m_rackBits bits
    unsigned m_rackBits;  // 0..31 between calls
    bool m_full;
};

inline void CmpBitWriterInit(CmpBitWriter* writer, void* output, size_t outputBytes) {
    writer->m_word = static_cast<uint8_t*>(output);
    writer->m_end = writer->m_word + (outputBytes & ~size_t(3));
    writer->m_rack = 0;
    writer->m_rackBits = 0;
    writer->m_full = false;
}

inline void CmpBitWriterPutWord(CmpBitWriter* writer, uint32_t word) {
    if (writer->m_word < writer->m_end) {
        CmpStore32(writer->m_word, word);
        writer->m_word += 4;
    } else {
        writer->m_full = true;
    }
}

// bitCount 0..32; value must fit in bitCount bits.
inline void CmpBitWriterWrite(CmpBitWriter* writer, uint32_t value, unsigned bitCount) {
    writer->m_rack = (writer->m_rack << bitCount) | value;
    writer->m_rackBits += bitCount;
    if (writer->m_rackBits >= 32) {
        writer->m_rackBits -= 32;
        CmpBitWriterPutWord(writer, static_cast<uint32_t>(writer->m_rack >> writer->m_rackBits));
    }
}

// Pads the last word with zero bits.
inline void CmpBitWriterFlush(CmpBitWriter* writer) {
    if (writer->m_rackBits) {
        CmpBitWriterPutWord(writer, static_cast<uint32_t>(writer->m_rack << (32 - writer->m_rackBits)));
        writer->m_rackBits = 0;
    }
    writer->m_rack = 0;
}

// ---------------------------------------------------------------------------
// Huffman codes

// Assigns the format's canonical codes (the code of DEFLATE with every bit
// inverted) to lengths[0..symbols). Returns false when the lengths do not
// form a prefix code. Symbols of length 0 get no code.
bool CmpHuffAssignCodes(const uint8_t* lengths, unsigned symbols, uint32_t* codes);

// Builds lengths and codes for an alphabet of `symbols` symbols from their
// frequencies, and writes the table through writer when one is given.
// lengths and codes are filled for every symbol of the alphabet; a block in
// which one symbol occurs gives it length 0 (it costs no bits).
void CmpHuffBuildCodes(const uint32_t* freq, unsigned symbols, uint8_t* lengths, uint32_t* codes,
                       CmpBitWriter* writer);
