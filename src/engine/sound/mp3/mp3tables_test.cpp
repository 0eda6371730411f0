// The standard's tables checked by their own properties, the Huffman
// decoders against every code of every table, and the kernels' conversion
// to 16 bits and their choice by processor.
#include "engine/sound/mp3/mp3api.h"
#include "engine/sound/mp3/mp3huffman.h"
#include "engine/sound/mp3/mp3kernels.h"
#include "engine/sound/mp3/mp3tables.h"

#include "sys/sysinfo/sysinfo_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Writes codes most significant bit first into a zeroed buffer.
struct TabBits {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(64, 0);
    uint32_t pos = 0;
    void Put(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0; ++pos)
            if (value >> i & 1)
                bytes[pos / 8] |= static_cast<uint8_t>(0x80 >> (pos % 8));
    }
};

TEST(Mp3Tables, HuffmanTablesArePrefixFreeAndComplete) {
    Mp3Startup();
    EXPECT_EQ(g_mp3HuffTables[0].codes, nullptr);
    // Tables 4 and 14 do not exist: they read as 5 and 15.
    EXPECT_EQ(g_mp3HuffTables[4].codes, g_mp3HuffTables[5].codes);
    EXPECT_EQ(g_mp3HuffTables[14].codes, g_mp3HuffTables[15].codes);
    static const uint8_t linbits[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    struct Set {
        const Mp3HuffCode* codes;
        uint32_t count;
        uint32_t width;
        const Mp3HuffDecoder* dec;
    };
    std::vector<Set> sets;
    for (uint32_t t = 1; t < 32; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(g_mp3HuffTables[t].linbits, linbits[t]);
        const uint32_t w = g_mp3HuffTables[t].width;
        sets.push_back({g_mp3HuffTables[t].codes, w * w, w, Mp3PairDecoder(t)});
    }
    sets.push_back({g_mp3CountTables[0], 16, 0, Mp3CountDecoder(0)});
    sets.push_back({g_mp3CountTables[1], 16, 0, Mp3CountDecoder(1)});
    for (size_t s = 0; s < sets.size(); ++s) {
        SCOPED_TRACE(s);
        // Kraft's sum is exactly 1: no code word is missing.
        uint64_t kraft = 0;
        for (uint32_t i = 0; i < sets[s].count; ++i)
            kraft += uint64_t(1) << (19 - sets[s].codes[i].length);
        EXPECT_EQ(kraft, uint64_t(1) << 19);
        Mp3HuffDecoder dec;
        EXPECT_TRUE(Mp3BuildHuffDecoder(sets[s].codes, sets[s].count, sets[s].width, &dec));
        // Every code decodes to its own value and length, followed by ones
        // or zeros.
        for (uint32_t i = 0; i < sets[s].count; ++i) {
            for (uint32_t tail : {0u, 1u}) {
                TabBits bits;
                bits.Put(5, 3);
                bits.Put(sets[s].codes[i].code, sets[s].codes[i].length);
                bits.Put(tail ? 0xFFFFFF : 0, 24);
                uint32_t pos = 3;
                const uint32_t v = Mp3HuffDecode(sets[s].dec, bits.bytes.data(), &pos);
                const uint32_t expected = sets[s].width ? (i / sets[s].width) << 4 | (i % sets[s].width) : i;
                ASSERT_EQ(v, expected) << "code " << i;
                ASSERT_EQ(pos, 3u + sets[s].codes[i].length) << "code " << i;
            }
        }
    }
}

TEST(Mp3Tables, DamagedCodeStopsWithZero) {
    // A set with a gap: "1" and the ten-bit "0000000001" only. Bits that
    // run into the gap give (0, 0), both in the lookup and in the tree.
    const Mp3HuffCode set[2] = {{0x1, 10}, {0x1, 1}};   // (0, 0) and (0, 1)
    Mp3HuffDecoder dec;
    ASSERT_TRUE(Mp3BuildHuffDecoder(set, 2, 2, &dec));
    const uint8_t zeros[8] = {};
    uint32_t pos = 0;
    EXPECT_EQ(Mp3HuffDecode(&dec, zeros, &pos), 0u);
    EXPECT_EQ(pos, 10u);   // the tree ran out at the tenth bit
    const uint8_t early[8] = {0x20};   // 001: no code starts 01 after 0
    pos = 0;
    EXPECT_EQ(Mp3HuffDecode(&dec, early, &pos), 0u);
    EXPECT_LE(pos, 8u);
    const uint8_t one[8] = {0x80};
    pos = 0;
    EXPECT_EQ(Mp3HuffDecode(&dec, one, &pos), 1u);
    EXPECT_EQ(pos, 1u);
    // Codes that are not a prefix code are refused.
    const Mp3HuffCode clash[2] = {{0x1, 1}, {0x3, 2}};
    EXPECT_FALSE(Mp3BuildHuffDecoder(clash, 2, 2, &dec));
}

TEST(Mp3Tables, BandsAndWindow) {
    Mp3Startup();
    for (const Mp3BandTable& b : g_mp3Bands) {
        for (int i = 0; i < 22; ++i)
            EXPECT_LT(b.longBands[i], b.longBands[i + 1]);
        for (int i = 0; i < 13; ++i)
            EXPECT_LT(b.shortBands[i], b.shortBands[i + 1]);
        EXPECT_EQ(b.longBands[22], 576);
        EXPECT_EQ(b.shortBands[13] * 3, 576);
    }
    // The synthesis window: D[0] = 0, its largest magnitude at the centre,
    // and D[512 - i] = -D[i] but where i is a multiple of 64.
    auto d = [](int i) { return g_mp3.synthWindow[(i / 64) * 2 + (i % 64) / 32][i % 32] / 32768.0f; };
    EXPECT_EQ(d(0), 0.0f);
    EXPECT_FLOAT_EQ(d(256), 75038.0f / 65536);
    for (int i = 1; i < 256; ++i) {
        EXPECT_EQ(d(512 - i), i % 64 == 0 ? d(i) : -d(i)) << i;
        EXPECT_LT(std::fabs(d(i)), d(256)) << i;
    }
    // The power table's largest entry in use: 8206^(4/3).
    EXPECT_FLOAT_EQ(g_mp3.power[8206], static_cast<float>(std::pow(8206.0, 4.0 / 3.0)));
    EXPECT_EQ(g_mp3.gainHalf[2], 0.5f);
    EXPECT_EQ(g_mp3.gainQuarter[1], 0.25f);
}

TEST(Mp3Tables, ConversionRoundsAndSaturates) {
    struct Case {
        float in;
        int16_t nearest;
        int16_t truncated;
    } cases[] = {
        {1.6f, 2, 1},       {-1.6f, -2, -1},     {0.5f, 0, 0},         {1.5f, 2, 1},
        {2.5f, 2, 2},       {-0.4f, 0, 0},       {32766.6f, 32767, 32766},
        {32767.9f, 32767, 32767}, {40000.0f, 32767, 32767}, {-32768.4f, -32768, -32768},
        {-90000.0f, -32768, -32768},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Mp3ToPcm(c.in, false), c.nearest) << c.in;
        EXPECT_EQ(Mp3ToPcm(c.in, true), c.truncated) << c.in;
    }
}

TEST(Mp3Tables, KernelsByProcessor) {
    Mp3Startup();
    // The windowing of a history whose newest V puts 1.6 and -1.6 into the
    // first two samples (D[1] and D[2] are both -1/65536).
    alignas(16) float history[16][64] = {};
    history[0][1] = -3.2f;
    history[0][2] = 3.2f;
    auto window = [&](int16_t out[32]) {
        uint8_t pcm[64];
        Mp3Window(history, 0, pcm, 2, Mp3WindowTruncates());
        std::memcpy(out, pcm, 64);
    };
    struct Case {
        bool cpuid;
        uint32_t features, extended;
        uint32_t expected;
    } machines[] = {
        {false, 0, 0, 0},                                          // no CPUID at all
        {true, 1u << 23 | 1u << 25, 0, MP3_CPU_MMX | MP3_CPU_SSE},
        {true, 1u << 23, 1u << 31, MP3_CPU_MMX | MP3_CPU_3DNOW},
        {true, 1u << 25, 1u << 31, 0},                             // no MMX: nothing
    };
    for (const Case& m : machines) {
        SysFakeMachine machine;
        SysCpuInfo info{};
        info.hasCpuid = m.cpuid;
        info.features = m.features;
        info.maxExtendedLeaf = m.extended ? 0x80000001u : 0;
        info.extendedFeatures = m.extended;
        machine.SetCpuInfo(info);
        EXPECT_EQ(Mp3ReadCpuFeatures(), m.expected);
        Mp3ForceCpuFeatures(~0u);
        EXPECT_EQ(Mp3GetCpuFeatures(), m.expected);
        // Every real processor, 3DNow! ones included, runs the portable
        // kernels, which round to nearest.
        EXPECT_FALSE(Mp3WindowTruncates());
        int16_t out[32];
        window(out);
        EXPECT_EQ(out[1], 2);
        EXPECT_EQ(out[2], -2);
    }
    // Only a forced 3DNow!-without-SSE word truncates.
    Mp3ForceCpuFeatures(MP3_CPU_MMX | MP3_CPU_3DNOW);
    EXPECT_TRUE(Mp3WindowTruncates());
    int16_t out[32];
    window(out);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], -1);
    Mp3ForceCpuFeatures(MP3_CPU_MMX | MP3_CPU_3DNOW | MP3_CPU_SSE);
    EXPECT_FALSE(Mp3WindowTruncates());
    Mp3ForceCpuFeatures(~0u);
}

}  // namespace
