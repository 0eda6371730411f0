#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trnhuffman.h"

#include "engine/map/terrain/trnencode_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> ShadowRuns(const std::vector<uint8_t>& map, uint32_t rows = TRN_SHADOW_ROWS) {
    std::vector<uint8_t> runs(size_t(rows) * (TRN_SHADOW_BITS + 1));   // one byte per bit at worst
    size_t count = 0;
    EXPECT_TRUE(TrnShadowEncode(map.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, rows, runs.data(), runs.size(),
                                &count));
    runs.resize(count);
    return runs;
}

// The shadow codec's worked values: the all-zero map, a row of ones, rows
// whose runs add up to one bit too few or too many.
TEST(TrnCodecShadow, WorkedValues) {
    std::vector<uint8_t> zero(TRN_SHADOW_MAP_BYTES, 0);
    std::vector<uint8_t> runs = ShadowRuns(zero);
    ASSERT_EQ(runs.size(), 544u);
    for (size_t i = 0; i < runs.size(); i += 2) {
        EXPECT_EQ(runs[i], 255);
        EXPECT_EQ(runs[i + 1], 18);
    }
    std::vector<uint8_t> back(TRN_SHADOW_MAP_BYTES, 0xEE);
    EXPECT_TRUE(TrnShadowDecode(runs.data(), runs.size(), back.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                                TRN_SHADOW_ROWS));
    EXPECT_EQ(back, zero);

    struct Case {
        std::vector<uint8_t> runs;
        bool ok;
        uint8_t firstByte;   // of the decoded row
    };
    const Case cases[] = {
        {{0, 255, 18}, true, 0xFF},   // a row of 272 ones
        {{255, 18}, true, 0x00},
        {{1, 255, 17}, true, 0x7F},   // one 0, then 271 ones
        {{255, 17}, false, 0},        // 271
        {{255, 19}, false, 0},        // 273
        {{255, 17, 2}, false, 0},     // 273, the last run passing the end
        {{}, false, 0},               // no input
    };
    for (const Case& c : cases) {
        uint8_t rows[2 * TRN_SHADOW_STRIDE];
        std::memset(rows, 0xEE, sizeof rows);
        const bool ok = TrnShadowDecode(c.runs.data(), c.runs.size(), rows, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, 1);
        EXPECT_EQ(ok, c.ok) << c.runs.size();
        if (ok) {
            EXPECT_EQ(rows[0], c.firstByte);
            EXPECT_EQ(rows[TRN_SHADOW_STRIDE - 1], 0xFF * (c.firstByte != 0));
        }
        // Nothing past the row, whatever the runs.
        for (uint32_t i = TRN_SHADOW_STRIDE; i < sizeof rows; ++i)
            ASSERT_EQ(rows[i], 0xEE);
    }
    // A row of ones codes as 0, 255, 18.
    std::vector<uint8_t> ones(TRN_SHADOW_STRIDE, 0xFF);
    EXPECT_EQ(ShadowRuns(ones, 1), (std::vector<uint8_t>{0, 255, 18}));
}

// A run that overshoots a row writes ones only up to its end: the row's
// last byte is whole and the bytes beyond the row (inside the stride) stay.
TEST(TrnCodecShadow, OvershootStopsAtTheRowEnd) {
    const uint8_t runs[] = {10, 255, 255};   // 10 zeros, then ones to 518
    uint8_t row[8];
    std::memset(row, 0xEE, sizeof row);
    EXPECT_FALSE(TrnShadowDecode(runs, sizeof runs, row, 20, 8, 1));
    EXPECT_EQ(row[0], 0x00);
    EXPECT_EQ(row[1], 0x3F);
    EXPECT_EQ(row[2], 0xF0);   // bits 16..19, no more
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(row[i], 0xEE);
}

TEST(TrnCodecShadow, RandomMapsRoundTrip) {
    std::mt19937 random(5);
    for (uint32_t density : {0u, 1u, 8u, 50u, 128u, 250u, 256u}) {
        std::vector<uint8_t> map(TRN_SHADOW_MAP_BYTES);
        // Patches and single bits, as shadows of props and terrain are.
        uint32_t value = 0;
        for (uint32_t i = 0; i < TRN_SHADOW_MAP_BYTES * 8; ++i) {
            if (random() % 256 < (i % 97 < 40 ? density : density / 8))
                value ^= 1;
            if (value)
                map[i / 8] |= uint8_t(0x80 >> (i % 8));
        }
        const std::vector<uint8_t> runs = ShadowRuns(map);
        std::vector<uint8_t> back(TRN_SHADOW_MAP_BYTES, 0xEE);
        ASSERT_TRUE(TrnShadowDecode(runs.data(), runs.size(), back.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                                    TRN_SHADOW_ROWS));
        EXPECT_EQ(back, map) << density;
        // The limit: one byte less than needed stores that much and fails.
        std::vector<uint8_t> cut(runs.size() - 1);
        size_t count = 0;
        EXPECT_FALSE(TrnShadowEncode(map.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS, cut.data(),
                                     cut.size(), &count));
        EXPECT_EQ(count, cut.size());
    }
}

// One sub-block through the transform.
TEST(TrnCodecHeight, TransformWorkedValues) {
    int32_t c[16] = {5};
    int32_t out[16];
    TrnHeightTransform(c, out);
    for (int32_t v : out)
        EXPECT_EQ(v, 5);
    // c1 alone: the row pass gives (-1, -1, 1, 1) times the column pass's 1s.
    int32_t c1[16] = {0, 1};
    TrnHeightTransform(c1, out);
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(out[4 * r] * 1000 + out[4 * r + 1] * 100 + out[4 * r + 2] * 10 + out[4 * r + 3], -1000 - 100 + 10 + 1);
}

// A hand-made block: the header, a table and 64 sub-blocks.
struct HandBlock {
    std::vector<uint8_t> bytes;
};

// Writes one block whose every sub-block is dc (through base and width) and
// whose 15 symbols are all `symbol` (escape value when 1023), under a table
// of the given counts and symbols.
HandBlock WriteHandBlock(int16_t baseDc, uint32_t dcBits, uint32_t dcWidth, int16_t baseEscape, uint32_t escBits,
                         uint32_t escWidth, const std::vector<uint32_t>& counts, const std::vector<uint16_t>& symbols,
                         uint32_t symbolCode, uint32_t symbolLength) {
    HandBlock block;
    block.bytes.resize(8192);
    CTrnBitWriter writer(block.bytes.data(), block.bytes.data() + block.bytes.size());
    writer.Write(16, uint16_t(baseDc));
    writer.Write(4, dcWidth - 1);
    writer.Write(16, uint16_t(baseEscape));
    writer.Write(4, escWidth - 1);
    writer.Align();
    writer.Write(8, 9);   // counts of 10 bits
    for (uint32_t length = 1; length <= 18; ++length)
        writer.Write(10, length <= counts.size() ? counts[length - 1] : 0);
    for (uint16_t s : symbols)
        writer.Write(10, s);
    for (int i = 0; i < 64; ++i) {
        writer.Write(dcWidth, dcBits);
        for (int k = 0; k < 15; ++k) {
            writer.Write(symbolLength, symbolCode);
            if (symbols[0] == TRN_HEIGHT_ESCAPE)
                writer.Write(escWidth, escBits);
        }
    }
    writer.Align();
    writer.Flush();
    block.bytes.resize(size_t(writer.Ptr() - block.bytes.data()));
    return block;
}

std::vector<float> DecodeOk(TrnCoord dims, const std::vector<uint8_t>& bytes) {
    TArray<uint8_t> out;
    const uint8_t* cursor = bytes.data();
    EXPECT_TRUE(TrnHeightDecode(dims, &cursor, bytes.data() + bytes.size(), &out));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    std::vector<float> samples(out.Count() / 4);
    if (out.Count())
        std::memcpy(samples.data(), out.Ptr(), out.Count());
    return samples;
}

// Symbol 1023 takes the escape path even as the only (1-bit) code; a
// sub-block of c0 = 5 and zero coefficients decodes to sixteen 5s.
TEST(TrnCodecHeight, EscapeAndFlatBlocks) {
    // Every coefficient escapes to -100 + 130 = 30; c0 = 2 + 3 = 5.
    const HandBlock escape = WriteHandBlock(2, 3, 2, -100, 130, 8, {1}, {TRN_HEIGHT_ESCAPE}, 0, 1);
    int32_t c[16];
    c[0] = 5;
    for (int i = 1; i < 16; ++i)
        c[i] = 30;
    int32_t expected[16];
    TrnHeightTransform(c, expected);
    const std::vector<float> samples = DecodeOk({32, 32}, escape.bytes);
    ASSERT_EQ(samples.size(), 1024u);
    for (uint32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(samples[i], float(expected[(i / 32 % 4) * 4 + i % 4])) << i;

    // Symbol 512 is the coefficient 0.
    const HandBlock flat = WriteHandBlock(5, 0, 1, 0, 0, 1, {1}, {512}, 0, 1);
    for (float v : DecodeOk({32, 32}, flat.bytes))
        ASSERT_EQ(v, 5.0f);
}

// A table of one 1-bit symbol gives it the code 0; the bit 1 walks the slow
// path and decodes as 0.
TEST(TrnCodecHeight, SingleSymbolTable) {
    CTrnHuffmanTable table;
    table.Init(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    uint32_t counts[19] = {0, 1};
    const uint16_t symbols[] = {700};
    table.Set(counts, symbols);
    CTrnHuffmanDecoder decoder;
    decoder.Build(table);
    const uint8_t bits[] = {0x40, 0, 0, 0, 0, 0};   // 0, then 1 and zeros
    CTrnBitReader reader;
    reader.Init(bits, sizeof bits);
    EXPECT_EQ(decoder.Decode(reader), 700u);
    EXPECT_EQ(decoder.Decode(reader), 0u);
    EXPECT_EQ(reader.BytesConsumed(), 3u);   // 1 bit, then 8 + 10 bits
}

// Tables that would take the decoder outside its lists are refused:
// over-subscribed codes, more symbols than the table holds, counts wider
// than 31 bits. A full code and a code with gaps are accepted.
TEST(TrnCodecHeight, TableChecks) {
    struct Case {
        const char* name;
        uint32_t width;                 // count bits
        std::vector<uint32_t> counts;   // lengths 1..
        bool ok;
    };
    const Case cases[] = {
        {"three 1-bit codes", 2, {3}, false},
        {"a full code", 2, {1, 1, 2}, true},
        {"one bit over", 4, {1, 1, 3}, false},
        {"with gaps", 4, {0, 1, 0, 3}, true},
        {"1025 symbols", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1025}, false},
        {"1024 long codes", 11, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1024}, true},
        {"width 32", 32, {}, false},
        {"width 31", 31, {1}, true},
        {"over-subscribed at 18 bits", 20, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 262145}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(4096);
        CTrnBitWriter writer(bytes.data(), bytes.data() + bytes.size());
        writer.Write(8, c.width - 1);
        for (uint32_t length = 1; length <= 18 && c.width < 32; ++length)
            writer.Write(c.width, length <= c.counts.size() ? c.counts[length - 1] : 0);
        for (uint32_t i = 0; i < 1100; ++i)
            writer.Write(10, i % 1024);
        writer.Flush();
        CTrnBitReader reader;
        reader.Init(bytes.data(), size_t(writer.Ptr() - bytes.data()));
        CTrnHuffmanTable table;
        table.Init(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
        EXPECT_EQ(table.Read(reader, 8), c.ok) << c.name;
    }
    // Counts that run out of data fail too.
    const uint8_t shortTable[] = {0x01, 0xFF};
    CTrnBitReader reader;
    reader.Init(shortTable, sizeof shortTable);
    CTrnHuffmanTable table;
    table.Init(TRN_HEIGHT_SYMBOLS, TRN_HEIGHT_MAX_CODE);
    EXPECT_FALSE(table.Read(reader, 8));
}

// Random terrains through the test encoder and back: within the stated
// bound of the source, block by block.
TEST(TrnCodecHeight, RandomFieldsRoundTrip) {
    std::mt19937 random(3);
    struct Case {
        TrnCoord dims;
        float amplitude, noise;
    };
    for (const Case& c : {Case{{32, 32}, 0, 0}, Case{{64, 32}, 300, 2}, Case{{64, 96}, 4000, 40},
                          Case{{32, 64}, 20000, 3000}}) {
        std::vector<float> source(size_t(c.dims.x) * c.dims.y);
        std::uniform_real_distribution<float> noise(-c.noise, c.noise);
        for (size_t i = 0; i < source.size(); ++i) {
            // Block order: the sample's terrain position does not matter to
            // the codec; a smooth field per block with noise on top.
            const float x = float(i % 32), y = float(i / 32 % 32), b = float(i / 1024);
            source[i] = c.amplitude * std::sin(x * 0.2f + b) * std::cos(y * 0.13f - b) + noise(random) - 1500.0f;
        }
        TArray<uint8_t> bytes;
        bytes.Add(0xAB);   // decoding starts at a cursor, not at the array's start
        ASSERT_TRUE(TrnHeightEncode(c.dims, source.data(), &bytes));
        std::vector<uint8_t> stream(bytes.Ptr() + 1, bytes.Ptr() + bytes.Count());
        const std::vector<float> samples = DecodeOk(c.dims, stream);
        ASSERT_EQ(samples.size(), source.size());
        float worst = 0;
        for (size_t i = 0; i < source.size(); ++i)
            worst = std::max(worst, std::fabs(samples[i] - source[i]));
        EXPECT_LE(worst, TRN_HEIGHT_ENCODE_ERROR) << c.dims.x << "x" << c.dims.y << " " << c.amplitude;

        // Cut short anywhere, the decode fails and leaves output and cursor.
        for (size_t cut : {size_t(0), stream.size() / 3, stream.size() - 8}) {
            TArray<uint8_t> out;
            out.Add(7);
            const uint8_t* cursor = stream.data();
            std::vector<uint8_t> shorter(stream.begin(), stream.begin() + ptrdiff_t(cut));
            cursor = shorter.data();
            EXPECT_FALSE(TrnHeightDecode(c.dims, &cursor, shorter.data() + shorter.size(), &out)) << cut;
            EXPECT_EQ(cursor, shorter.data());
            EXPECT_EQ(out.Count(), 1u);
        }
    }
}

// Dims from map data that are no multiples of 32, zero, or more blocks than
// the bytes could hold fail without asserting or allocating.
TEST(TrnCodecHeight, BadDims) {
    std::vector<uint8_t> bytes(4096, 0);
    for (TrnCoord dims : {TrnCoord{0, 32}, TrnCoord{33, 32}, TrnCoord{32, 48}, TrnCoord{0x7FFFFFE0, 0x7FFFFFE0},
                          TrnCoord{32 * 64, 32}}) {
        TArray<uint8_t> out;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(TrnHeightDecode(dims, &cursor, bytes.data() + bytes.size(), &out)) << dims.x << "x" << dims.y;
        EXPECT_EQ(out.Count(), 0u);
    }
    CTrnHeightCodec codec;
    EXPECT_ASSERT(codec.Init({40, 32}), "dims.x % CHUNK_SIZE == 0");
}

}  // namespace
