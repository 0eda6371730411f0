/*
 * Turns 32-bit pixels into a complete baseline JPEG file and hands it to a sink in pieces.
 * SysGpJpegEncode prepares the quantisation and Huffman tables, writes the headers, then takes the
 * image in strips of 16 rows, converted to one full luma plane and two halved chroma planes. Each
 * 16 x 16 macroblock goes through EncodeBlock as four luma blocks, one Cb and one Cr, the order
 * the headers announce. All output meets in Writer, which holds the byte buffer, the pending bits
 * and a lasting failure flag; pending bits must be flushed before the end marker is written.
 */
#include "sys/gdiplus/gdiplus_jpeg.h"

#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Natural (row-major) position of each coefficient in zigzag order.
constexpr uint8_t ZIGZAG[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The standard's example tables, natural order, for quality 50.
constexpr uint8_t LUMA_QUANT[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};
constexpr uint8_t CHROMA_QUANT[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// The standard's typical Huffman tables: code counts per length 1 to 16,
// then the symbols in code order.
constexpr uint8_t DC_LUMA_BITS[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t DC_CHROMA_BITS[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
constexpr uint8_t DC_SYMBOLS[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
constexpr uint8_t AC_LUMA_BITS[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D};
constexpr uint8_t AC_LUMA_SYMBOLS[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3,
    0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3,
    0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};
constexpr uint8_t AC_CHROMA_BITS[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
constexpr uint8_t AC_CHROMA_SYMBOLS[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1,
    0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17, 0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A,
    0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA,
};

constexpr uint32_t CountSymbols(const uint8_t* bits) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < 16; ++i)
        n += bits[i];
    return n;
}
// BuildHuffTable trusts the counts and would read past the symbols if they added up to more than
// the table holds.
static_assert(CountSymbols(DC_LUMA_BITS) == sizeof(DC_SYMBOLS));
static_assert(CountSymbols(DC_CHROMA_BITS) == sizeof(DC_SYMBOLS));
static_assert(CountSymbols(AC_LUMA_BITS) == sizeof(AC_LUMA_SYMBOLS));
static_assert(CountSymbols(AC_CHROMA_BITS) == sizeof(AC_CHROMA_SYMBOLS));

// The scale factors of the separable fast DCT: cos(k * pi / 16) * sqrt(2)
// for k > 0.
constexpr float AAN_SCALE[8] = {1.0f,         1.387039845f, 1.306562965f, 1.175875602f,
                                1.0f,         0.785694958f, 0.541196100f, 0.275899379f};

// Zigzag position k's index in the DCT's output, which is transposed.
constexpr std::array<uint8_t, 64> MakeFromTransposed() {
    std::array<uint8_t, 64> t{};
    // Position 1 is natural index 1 (row 0, column 1), which the transposed output keeps at index
    // 8; position 2 is natural index 8 and is found at 1.
    for (uint32_t k = 0; k < 64; ++k)
        t[k] = uint8_t(ZIGZAG[k] % 8 * 8 + ZIGZAG[k] / 8);
    return t;
}
constexpr std::array<uint8_t, 64> FROM_TRANSPOSED = MakeFromTransposed();

// End of block: the remaining coefficients are 0. ZRL stands for a run of sixteen zeros.
constexpr uint8_t EOB = 0x00, ZRL = 0xF0;
constexpr uint32_t BUFFER_BYTES = 65536;

// Each symbol's code in its low bits with the code's length above them.
struct HuffTable {
    uint32_t code[256];
    // In bits, in an array of its own next to the code; 0 for a symbol the table does not have.
    uint8_t length[256];
};

// Builds canonical codes: those of one length count upwards, and the next value is doubled when
// the length grows. For DC luma, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6
// gets 1110. A decoder rebuilds the same codes from the counts and symbols in the header, so both
// must come from the same arrays.
void BuildHuffTable(HuffTable* t, const uint8_t* bits, const uint8_t* symbols) {
    std::memset(t, 0, sizeof(*t));
    uint32_t code = 0, k = 0;
    for (uint32_t length = 1; length <= 16; ++length) {
        for (uint32_t i = 0; i < bits[length - 1]; ++i, ++k, ++code) {
            t->code[symbols[k]] = code;
            t->length[symbols[k]] = uint8_t(length);
        }
        code <<= 1;
    }
}

// The builtin is undefined for 0, hence the separate case. BitLength(5) is 3.
uint32_t BitLength(uint32_t v) { return v ? 32 - uint32_t(__builtin_clz(v)) : 0; }

// The entropy-coded segment and the markers around it, in pieces to the
// sink.
struct Writer {
    SysGpJpegSink sink;
    void* context;
    std::unique_ptr<uint8_t[]> buffer;   // BUFFER_BYTES, filled up to pos
    size_t pos = 0;
    // The newest bits are at the low end. Bits above the pending ones have been sent already and
    // are left there, so readers must cut them off.
    uint64_t acc = 0;
    // How many low bits of acc are still unsent; below 32 between calls of Put.
    uint32_t bits = 0;
    bool failed = false;

    // After a failure the sink is not called again, but pos still goes back to 0. The encoder can
    // therefore carry on to its next check without running off the buffer.
    void Flush() {
        if (pos && !failed && !sink(context, buffer.get(), uint32_t(pos)))
            failed = true;
        pos = 0;
    }
    void Reserve(size_t n) {
        if (pos + n > BUFFER_BYTES)
            Flush();
    }
    void Byte(uint8_t b) {
        Reserve(1);
        buffer[pos++] = b;
    }
    // High byte first, as JPEG stores its markers and lengths.
    void Word(uint32_t w) {
        Byte(uint8_t(w >> 8));
        Byte(uint8_t(w));
    }
    void Bytes(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            Byte(p[i]);
    }

    // At most 32 bits at a time; whole bytes leave as soon as there are 32,
    // each 0xFF followed by the stuffed 0.
    void Put(uint32_t value, uint32_t length) {
        // The shift binds tighter than the or. The value must have no bits above its length, or it
        // would damage those before it. At most 31 pending bits and 32 new ones make 63, which
        // fits.
        acc = acc << length | value;
        bits += length;
        if (bits < 32)
            return;
        bits -= 32;
        // The oldest 32 pending bits; the cast drops the ones sent before. With 20 pending and 20
        // new bits, 8 stay behind and the word is acc shifted right by 8.
        const uint32_t word = uint32_t(acc >> bits);
        // Four bytes, each of which may need a stuffed 0 after it.
        Reserve(8);
        uint8_t* o = buffer.get() + pos;
        // No byte of the word is 0xFF (no byte of its complement is 0): the
        // common case, stored at once.
        const uint32_t inverse = ~word;
        // Subtracting 1 from each byte borrows into the top bit where the byte is 0. For
        // 0x12FF3456 the complement is 0xED00CBA9, whose zero byte is caught, and the loop below
        // writes 12 FF 00 34 56.
        if (!((inverse - 0x01010101u) & ~inverse & 0x80808080u)) {
            o[0] = uint8_t(word >> 24);
            o[1] = uint8_t(word >> 16);
            o[2] = uint8_t(word >> 8);
            o[3] = uint8_t(word);
            pos += 4;
            return;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            const uint8_t b = uint8_t(word >> shift);
            o[0] = b;
            ++o;
            // Without the 0 a decoder would take 0xFF in the coded data for the start of a marker.
            if (b == 0xFF)
                *o++ = 0;
        }
        pos = size_t(o - buffer.get());
    }

    // The last byte filled with one bits.
    void FlushBits() {
        while (bits >= 8) {
            bits -= 8;
            const uint8_t b = uint8_t(acc >> bits);
            Byte(b);
            if (b == 0xFF)
                Byte(0);
        }
        if (bits) {
            // With the three bits 101 left, they move up to 10100000, and 0xFF >> 3 fills in
            // 00011111, giving 0xBF.
            const uint8_t b = uint8_t((acc << (8 - bits)) | (0xFFu >> bits));
            Byte(b);
            if (b == 0xFF)
                Byte(0);
        }
        // Emptied so that nothing stale is left once whole bytes, such as the end marker, follow
        // through Byte.
        bits = 0;
        acc = 0;
    }
};

// One dimension of the fast DCT, on eight lanes at once: lane i of row k is
// data[k * 8 + i]. Run twice with a transpose between, it leaves the
// transposed coefficients, each scaled by 8 and its two AAN factors.
void DctColumns(float* d) {
    for (int i = 0; i < 8; ++i) {
        // Rows are paired from the outside in: the sums feed the even outputs and the differences
        // the odd ones. No lane reads another lane's values, so the loop can be vectorised.
        const float t0 = d[0 * 8 + i] + d[7 * 8 + i], t7 = d[0 * 8 + i] - d[7 * 8 + i];
        const float t1 = d[1 * 8 + i] + d[6 * 8 + i], t6 = d[1 * 8 + i] - d[6 * 8 + i];
        const float t2 = d[2 * 8 + i] + d[5 * 8 + i], t5 = d[2 * 8 + i] - d[5 * 8 + i];
        const float t3 = d[3 * 8 + i] + d[4 * 8 + i], t4 = d[3 * 8 + i] - d[4 * 8 + i];

        const float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
        d[0 * 8 + i] = t10 + t11;
        d[4 * 8 + i] = t10 - t11;
        // This and the four products of the odd half are the only multiplications in a lane. The
        // scaling that remains is folded into the encoder's divisors.
        const float z1 = (t12 + t13) * 0.707106781f;
        d[2 * 8 + i] = t13 + z1;
        d[6 * 8 + i] = t13 - z1;

        const float o10 = t4 + t5, o11 = t5 + t6, o12 = t6 + t7;
        const float z5 = (o10 - o12) * 0.382683433f;
        const float z2 = 0.541196100f * o10 + z5;
        const float z4 = 1.306562965f * o12 + z5;
        const float z3 = o11 * 0.707106781f;
        const float z11 = t7 + z3, z13 = t7 - z3;
        d[5 * 8 + i] = z13 + z2;
        d[3 * 8 + i] = z13 - z2;
        d[1 * 8 + i] = z11 + z4;
        d[7 * 8 + i] = z11 - z4;
    }
}

void Transpose(float* d) {
    // Only pairs above the diagonal are visited; going over all of them would swap each pair back.
    for (int r = 0; r < 8; ++r)
        for (int c = r + 1; c < 8; ++c) {
            const float t = d[r * 8 + c];
            d[r * 8 + c] = d[c * 8 + r];
            d[c * 8 + r] = t;
        }
}

// Bit k set when coefficient k is not 0.
uint64_t NonZeroMask(const int16_t* q) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    uint64_t mask = 0;
    for (uint32_t i = 0; i < 64; i += 16) {
        // The aligned load needs q on a 16-byte boundary, which EncodeBlock's array has.
        const __m128i a = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + i)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(q + i + 8)), zero);
        // Packing narrows the sixteen 16-bit results to bytes in order, keeping 0 and -1, so
        // movemask gives one bit per coefficient. It is set for zeros and therefore inverted
        // below.
        const uint32_t isZero = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
        mask |= uint64_t(~isZero & 0xFFFF) << i;
    }
    return mask;
#else
    uint64_t mask = 0;
    for (uint32_t k = 0; k < 64; ++k)
        mask |= uint64_t(q[k] != 0) << k;
    return mask;
#endif
}

struct Component {
    const HuffTable* dc;
    const HuffTable* ac;
    // Reciprocals, in fact: EncodeBlock multiplies by them.
    const float* divisors;   // the DCT's output order
    // The DC value of this component's previous block. Cb and Cr share their tables but need a
    // Component each, or their predictions would mix.
    int dcPred = 0;
};

struct Encoder {
    Writer out;
    uint8_t lumaQuant[64], chromaQuant[64];   // zigzag order, as written
    float lumaDiv[64], chromaDiv[64];          // the DCT's output order
    HuffTable dcLuma, dcChroma, acLuma, acChroma;

    void SetQuality(uint32_t quality) {
        if (quality < 1)
            quality = 1;
        if (quality > 100)
            quality = 100;
        // Quality 50 gives 100 percent and leaves the tables as they are. Quality 75 gives 50,
        // turning 16 into (16 * 50 + 50) / 100 = 8. Quality 100 gives 0, and each entry is then
        // raised to 1. The lower limit of 1 on the quality keeps the division from failing.
        const uint32_t scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
        for (uint32_t k = 0; k < 64; ++k) {
            const uint32_t n = ZIGZAG[k], u = n / 8, v = n % 8;
            auto scaled = [&](uint32_t base) {
                // Kept within 1 to 255: a decoder multiplies by this number, and the header stores
                // it in one byte.
                uint32_t q = (base * scale + 50) / 100;
                return uint8_t(q < 1 ? 1 : q > 255 ? 255 : q);
            };
            lumaQuant[k] = scaled(LUMA_QUANT[n]);
            chromaQuant[k] = scaled(CHROMA_QUANT[n]);
            const float aan = AAN_SCALE[u] * AAN_SCALE[v] * 8.0f;
            // The same index as FROM_TRANSPOSED[k]; the two must agree, or coefficients would be
            // divided by their neighbours' steps.
            const uint32_t t = v * 8 + u;
            // Taken from the rounded table entry, not the exact scale, because that entry is what
            // the decoder multiplies by. A DC step of 8 gives 1 / 64.
            lumaDiv[t] = 1.0f / (float(lumaQuant[k]) * aan);
            chromaDiv[t] = 1.0f / (float(chromaQuant[k]) * aan);
        }
    }

    // Writes the segments in order: file start and JFIF, quantisation tables, frame, Huffman
    // tables, scan. SetQuality must have run, as its tables are copied out here.
    void WriteHeaders(uint32_t width, uint32_t height) {
        static constexpr uint8_t JFIF[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        out.Bytes(JFIF, sizeof(JFIF));
        out.Word(0xFFDB);
        // A segment's length counts its own two bytes but not the marker: 2 + 2 * (1 + 64) = 132.
        out.Word(2 + 2 * 65);
        out.Byte(0);
        out.Bytes(lumaQuant, 64);
        out.Byte(1);
        out.Bytes(chromaQuant, 64);
        out.Word(0xFFC0);
        out.Word(17);
        out.Byte(8);
        out.Word(height);
        out.Word(width);
        out.Byte(3);
        // Id, sampling and quantisation table for each component. 0x22 announces two by two luma
        // blocks per macroblock and 0x11 a single chroma block, so the block loop in
        // SysGpJpegEncode depends on these values.
        static constexpr uint8_t COMPONENTS[] = {1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
        out.Bytes(COMPONENTS, sizeof(COMPONENTS));
        out.Word(0xFFC4);
        out.Word(2 + 4 * 17 + 2 * sizeof(DC_SYMBOLS) + sizeof(AC_LUMA_SYMBOLS) + sizeof(AC_CHROMA_SYMBOLS));
        auto table = [&](uint8_t id, const uint8_t* bits, const uint8_t* symbols, size_t count) {
            out.Byte(id);
            out.Bytes(bits, 16);
            out.Bytes(symbols, count);
        };
        // The high digit of the id tells DC (0) from AC (1), the low one is the table's number,
        // which the scan header refers to.
        table(0x00, DC_LUMA_BITS, DC_SYMBOLS, sizeof(DC_SYMBOLS));
        table(0x10, AC_LUMA_BITS, AC_LUMA_SYMBOLS, sizeof(AC_LUMA_SYMBOLS));
        table(0x01, DC_CHROMA_BITS, DC_SYMBOLS, sizeof(DC_SYMBOLS));
        table(0x11, AC_CHROMA_BITS, AC_CHROMA_SYMBOLS, sizeof(AC_CHROMA_SYMBOLS));
        static constexpr uint8_t SCAN[] = {0xFF, 0xDA, 0, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
        out.Bytes(SCAN, sizeof(SCAN));
    }

    // One 8 x 8 block of level-shifted samples, destroyed on the way.
    void EncodeBlock(float* block, Component* c) {
        DctColumns(block);
        Transpose(block);
        DctColumns(block);
        // Rounded to nearest by the float adder: adding 1.5 x 2^23 leaves
        // the integer in the low mantissa bits.
        int transposed[64];
        for (uint32_t i = 0; i < 64; ++i) {
            // The sum's bit pattern is 0x4B400000 plus the rounded value: 3 gives 0x4B400003 and
            // -2 gives 0x4B3FFFFE. This holds while the value stays below 2^22 in size, far above
            // what 8-bit samples can reach.
            const float v = block[i] * c->divisors[i] + 12582912.0f;
            int32_t bits;
            std::memcpy(&bits, &v, 4);
            transposed[i] = bits - 0x4B400000;
        }
        alignas(16) int16_t q[64];
#pragma GCC unroll 64
        for (uint32_t k = 0; k < 64; ++k)
            q[k] = int16_t(transposed[FROM_TRANSPOSED[k]]);
        uint64_t nonzero = NonZeroMask(q);
        // Only the change since the last block is coded. DC values run from -1024 to 1016 at a
        // step of 1, so a difference is at most 2040 in size and needs no more than 11 bits, the
        // last DC symbol.
        const int diff = q[0] - c->dcPred;
        c->dcPred = q[0];
        PutValue(c->dc, 0, diff);
        // The AC coefficients that are not 0, each after its run of zeros.
        nonzero &= ~uint64_t(1);
        uint32_t previous = 0;
        while (nonzero) {
            const uint32_t k = uint32_t(__builtin_ctzll(nonzero));
            nonzero &= nonzero - 1;
            // With coefficients at 1 and 20 the second has a run of 18: one ZRL for sixteen zeros,
            // then a symbol with a run of 2.
            uint32_t run = k - previous - 1;
            for (; run >= 16; run -= 16)
                out.Put(c->ac->code[ZRL], c->ac->length[ZRL]);
            PutValue(c->ac, run << 4, q[k]);
            previous = k;
        }
        // A block whose last coefficient is not 0 is already full, and a decoder expects no end
        // symbol after it.
        if (previous < 63)
            out.Put(c->ac->code[EOB], c->ac->length[EOB]);
    }

    // The symbol (run and size) and the value's bits in one go: at most 16
    // and 11 bits.
    void PutValue(const HuffTable* t, uint32_t runBits, int value) {
        const uint32_t magnitude = uint32_t(value < 0 ? -value : value);
        const uint32_t size = BitLength(magnitude);
        const uint32_t symbol = runBits | size;
        // A negative value is sent as the low bits of value - 1: 5 goes out as 101 and -5 as 010.
        // The leading bit gives the sign. A size of 0 adds no bits, leaving just the code.
        const uint32_t bits = uint32_t(value < 0 ? value - 1 : value) & ((1u << size) - 1);
        out.Put(t->code[symbol] << size | bits, t->length[symbol] + size);
    }
};

}  // namespace

bool SysGpJpegEncode(const uint8_t* scan0, int64_t stride, uint32_t width, uint32_t height, uint32_t quality,
                     SysGpJpegSink sink, void* context) {
    // Refused before anything reaches the sink; the frame header has 16 bits for each dimension.
    if (!width || !height || width > 0xFFFF || height > 0xFFFF)
        return false;
    Encoder e;
    e.out.sink = sink;
    e.out.context = context;
    e.out.buffer.reset(new uint8_t[BUFFER_BYTES]);
    e.SetQuality(quality);
    BuildHuffTable(&e.dcLuma, DC_LUMA_BITS, DC_SYMBOLS);
    BuildHuffTable(&e.dcChroma, DC_CHROMA_BITS, DC_SYMBOLS);
    BuildHuffTable(&e.acLuma, AC_LUMA_BITS, AC_LUMA_SYMBOLS);
    BuildHuffTable(&e.acChroma, AC_CHROMA_BITS, AC_CHROMA_SYMBOLS);
    e.WriteHeaders(width, height);

    Component luma{&e.dcLuma, &e.acLuma, e.lumaDiv};
    Component cb{&e.dcChroma, &e.acChroma, e.chromaDiv};
    Component cr{&e.dcChroma, &e.acChroma, e.chromaDiv};

    // One strip of 16 rows at a time, edge pixels repeated out to whole
    // macroblocks: luma in full, chroma as the mean of each 2 x 2.
    const uint32_t paddedWidth = (width + 15) & ~15u;
    // A width of 17 is padded to 32, so the chroma rows are 16 wide.
    const uint32_t halfWidth = paddedWidth / 2;
    std::vector<float> yPlane(size_t(paddedWidth) * 16), cbPlane(size_t(halfWidth) * 8), crPlane(size_t(halfWidth) * 8);
    // Rows narrower than the macroblocks are copied out with their last
    // pixel repeated.
    std::vector<uint8_t> padded(width < paddedWidth ? size_t(paddedWidth) * 4 * 2 : 0);
    float block[64];
    // Only a failed write ends the loop early. With a height of 17, the second strip has one real
    // row and repeats it down to row 31.
    for (uint32_t top = 0; top < height && !e.out.failed; top += 16) {
        for (uint32_t pair = 0; pair < 8; ++pair) {
            const uint8_t* rows[2];
            for (uint32_t k = 0; k < 2; ++k) {
                uint32_t y = top + pair * 2 + k;
                if (y >= height)
                    y = height - 1;
                // The signed 64-bit product lets a negative stride walk backwards from scan0.
                rows[k] = scan0 + int64_t(y) * stride;
                if (!padded.empty()) {
                    uint8_t* copy = &padded[size_t(k) * paddedWidth * 4];
                    std::memcpy(copy, rows[k], size_t(width) * 4);
                    for (uint32_t x = width; x < paddedWidth; ++x)
                        std::memcpy(copy + size_t(x) * 4, rows[k] + size_t(width - 1) * 4, 4);
                    rows[k] = copy;
                }
            }
            // Whole pixels as words, so that the loops run on four at once.
            for (uint32_t k = 0; k < 2; ++k) {
                float* yRow = &yPlane[size_t(pair * 2 + k) * paddedWidth];
                const uint8_t* p = rows[k];
                for (uint32_t x = 0; x < paddedWidth; ++x) {
                    uint32_t v;
                    // On a little-endian machine blue ends up in the low byte, with green and red
                    // above it. The unused top byte is not looked at.
                    std::memcpy(&v, p + size_t(x) * 4, 4);
                    const float r = float((v >> 16) & 0xFF), g = float((v >> 8) & 0xFF), b = float(v & 0xFF);
                    // Subtracting 128 centres the samples on 0, as the DCT expects: black becomes
                    // -128 and white 127.
                    yRow[x] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
                }
            }
            float* cbRow = &cbPlane[size_t(pair) * halfWidth];
            float* crRow = &crPlane[size_t(pair) * halfWidth];
            // Two pixels of each row as one 64-bit word: the masks leave
            // blue and red (and green) in 16-bit fields, so that the four
            // pixels add up in a few integer steps.
            constexpr uint64_t FIELDS = 0x00FF00FF00FF00FFull;
            for (uint32_t x = 0; x < halfWidth; ++x) {
                uint64_t u0, u1;
                std::memcpy(&u0, rows[0] + size_t(x) * 8, 8);
                std::memcpy(&u1, rows[1] + size_t(x) * 8, 8);
                uint64_t br = (u0 & FIELDS) + (u1 & FIELDS);
                uint64_t g = ((u0 >> 8) & FIELDS) + ((u1 >> 8) & FIELDS);
                // Adds the right-hand pixel's fields to the left-hand ones. Blues of 10 and 20
                // over 30 and 40 give 40 and 60, then 100, and a quarter of that is 25. Four times
                // 255 is 1020, so no field spills into the next.
                br += br >> 32;
                g += g >> 32;
                const float b = 0.25f * float(int32_t(br & 0xFFFF));
                const float r = 0.25f * float(int32_t((br >> 16) & 0xFFFF));
                const float gm = 0.25f * float(int32_t(g & 0xFFFF));
                // The weights add up to 0, so a grey pixel gives about 0 and chroma needs no shift
                // by 128.
                cbRow[x] = -0.168736f * r - 0.331264f * gm + 0.5f * b;
                crRow[x] = 0.5f * r - 0.418688f * gm - 0.081312f * b;
            }
        }
        for (uint32_t left = 0; left < paddedWidth; left += 16) {
            for (uint32_t by = 0; by < 16; by += 8)
                for (uint32_t bx = 0; bx < 16; bx += 8) {
                    // Copied out of the plane because EncodeBlock overwrites its input and wants
                    // the 64 samples side by side.
                    for (uint32_t r = 0; r < 8; ++r)
                        std::memcpy(block + r * 8, &yPlane[size_t(by + r) * paddedWidth + left + bx], 8 * sizeof(float));
                    e.EncodeBlock(block, &luma);
                }
            for (uint32_t r = 0; r < 8; ++r)
                std::memcpy(block + r * 8, &cbPlane[size_t(r) * halfWidth + left / 2], 8 * sizeof(float));
            e.EncodeBlock(block, &cb);
            for (uint32_t r = 0; r < 8; ++r)
                std::memcpy(block + r * 8, &crPlane[size_t(r) * halfWidth + left / 2], 8 * sizeof(float));
            e.EncodeBlock(block, &cr);
        }
    }
    // The order matters: the last partial byte is filled up, the end marker follows on a byte
    // boundary, and Flush sends what is left in the buffer. That last write can still fail, so the
    // result is read after it.
    e.out.FlushBits();
    e.out.Word(0xFFD9);
    e.out.Flush();
    return !e.out.failed;
}
