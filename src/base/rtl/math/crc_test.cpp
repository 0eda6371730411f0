/*
 * Checks CRC-32 through CrcCompute and through the update functions beneath it. CrcByBits is the
 * slow reference that the faster ways must match, and the update functions are called directly
 * because the dispatch would pick just one of them for a given length. The random data is seeded,
 * so a failure repeats.
 */
#include "base/rtl/math/crc.h"

#include "base/rtl/math/crc_internal.h"
#include "testing/zv_test.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// The definition, one bit at a time.
uint32_t CrcByBits(uint32_t crc, const uint8_t* data, size_t bytes) {
    // Inverted on entry and again on return, as in CrcCompute, so the two take and give the same
    // values.
    uint32_t reg = ~crc;
    for (size_t i = 0; i < bytes; ++i) {
        // The byte enters at the low end and the register shifts right, which is the reflected bit
        // order.
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
    }
    return ~reg;
}

std::vector<uint8_t> RandomBytes(size_t bytes, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(bytes);
    for (uint8_t& b : data)
        b = uint8_t(rng());
    return data;
}

TEST(Crc, KnownValues) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrcCompute(0, c.text, strlen(c.text)), c.crc) << c.text;
}

TEST(Crc, PiecesGiveTheWholeValue) {
    const char digits[] = "123456789";
    // Cuts at 0 and 9 make one of the pieces empty, which must leave the value as it was.
    for (size_t cut = 0; cut <= 9; ++cut) {
        uint32_t crc = CrcCompute(0, digits, cut);
        EXPECT_EQ(CrcCompute(crc, digits + cut, 9 - cut), 0xCBF43926u) << "cut at " << cut;
    }
    // Long data cut anywhere, across both ways of computing.
    std::vector<uint8_t> data = RandomBytes(5000, 1);
    uint32_t whole = CrcCompute(0, data.data(), data.size());
    // The sizes sit on both sides of the 64-byte block and of the 128-byte threshold in
    // CrcCompute. A cut at 127 does the first piece by tables, while the other 4873 bytes are long
    // enough for the widest form.
    for (size_t cut : {size_t(1), size_t(63), size_t(64), size_t(127), size_t(128), size_t(2500), size_t(4990)}) {
        uint32_t crc = CrcCompute(0, data.data(), cut);
        EXPECT_EQ(CrcCompute(crc, data.data() + cut, data.size() - cut), whole) << "cut at " << cut;
    }
}

TEST(Crc, NullDataWithNoBytes) {
    // With no bytes the register is inverted twice, so the previous value comes back.
    EXPECT_EQ(CrcCompute(0x12345678, nullptr, 0), 0x12345678u);
    EXPECT_ASSERT(CrcCompute(0, nullptr, 1), "data || !bytes");
}

// Every length and alignment around the block sizes of every way, with any
// previous value, against the bitwise definition.
TEST(Crc, BothWaysMatchTheDefinition) {
    std::vector<uint8_t> data = RandomBytes(2400, 2);
    std::mt19937 rng(3);
    for (size_t offset = 0; offset < 16; ++offset) {
        // Steps of 1 up to 1100 pass the limits at 64, 128, 256 and 512 with every possible tail;
        // the steps of 37 then reach several 256-byte blocks at less cost.
        for (size_t bytes = 0; bytes + offset <= data.size(); bytes += (bytes < 1100 ? 1 : 37)) {
            uint32_t prev = rng();
            uint32_t expected = CrcByBits(prev, data.data() + offset, bytes);
            // The update functions work on the bare register, so the test does the inversions that
            // CrcCompute would do.
            EXPECT_EQ(~CrcUpdateTables(~prev, data.data() + offset, bytes), expected)
                << "tables, offset " << offset << " bytes " << bytes;
            // Without this check a processor lacking the instructions would stop the test with an
            // illegal instruction.
            if (CrcCarrylessAvailable()) {
                EXPECT_EQ(~CrcUpdateCarryless(~prev, data.data() + offset, bytes), expected)
                    << "carry-less, offset " << offset << " bytes " << bytes;
            }
            if (CrcWideAvailable()) {
                EXPECT_EQ(~CrcUpdateWide(~prev, data.data() + offset, bytes), expected)
                    << "wide, offset " << offset << " bytes " << bytes;
            }
            EXPECT_EQ(CrcCompute(prev, data.data() + offset, bytes), expected)
                << "offset " << offset << " bytes " << bytes;
        }
    }
}

}  // namespace
