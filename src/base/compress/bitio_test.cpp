/*
 * Checks the bit writer and reader against the byte layout and edge rules their header states.
 * Written runs a list of (bit count, value) fields through a fresh writer and returns the
 * resulting bytes, so the layout cases compare against literals. The reader cases start from fixed
 * bytes, and the random case joins both classes through one array.
 */
#include "base/compress/bitio.h"

#include "testing/zv_test.h"

#include <random>
#include <vector>

namespace {

using ByteArray = TArray<uint8_t>;

std::vector<uint8_t> Contents(const ByteArray& array) { return std::vector<uint8_t>(array.begin(), array.end()); }

std::vector<uint8_t> Written(std::initializer_list<std::pair<unsigned, uint32_t>> values) {
    ByteArray array;
    CBitWriter writer;
    writer.InitArray(&array);
    for (auto [count, value] : values)
        writer.Write(count, value);
    writer.Flush();
    return Contents(array);
}

TEST(BitIo, WriterPacksLowBitsFirst) {
    // 5 fills bits 0-2 and 1 lands in bit 3, so the byte is 5 + (1 << 3) = 0x0D.
    EXPECT_EQ(Written({{3, 5}, {5, 1}}), (std::vector<uint8_t>{0x0D}));
    EXPECT_EQ(Written({{12, 0xABC}}), (std::vector<uint8_t>{0xBC, 0x0A}));
    EXPECT_EQ(Written({{32, 0xDEADBEEF}}), (std::vector<uint8_t>{0xEF, 0xBE, 0xAD, 0xDE}));
    EXPECT_EQ(Written({{0, 0}}), std::vector<uint8_t>{});
    EXPECT_EQ(Written({{1, 1}}), (std::vector<uint8_t>{0x01}));
}

TEST(BitIo, WriterAppendsAfterExistingBytes) {
    ByteArray array;
    array.Add(0x77);
    CBitWriter writer;
    writer.InitArray(&array);
    writer.Write(4, 0xA);
    writer.Flush();
    writer.Flush();   // nothing held: nothing appended
    EXPECT_EQ(Contents(array), (std::vector<uint8_t>{0x77, 0x0A}));
}

TEST(BitIo, ReaderEdges) {
    CBitReader reader;
    reader.InitBuffer(nullptr, 0);
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_FALSE(reader.Error());
    EXPECT_EQ(reader.Read(8), 0u);
    EXPECT_TRUE(reader.Error());

    const uint8_t three[] = {0x12, 0x34, 0x56};
    reader.InitBuffer(three, 3);
    // Only 24 bits exist, so the top 8 of the result are 0.
    EXPECT_EQ(reader.Read(32), 0x563412u);
    EXPECT_TRUE(reader.Error());
    EXPECT_TRUE(reader.IsAtEnd());

    const uint8_t four[] = {0xEF, 0xBE, 0xAD, 0xDE};
    // The previous read left the error flag set; starting on a new buffer must clear it.
    reader.InitBuffer(four, 4);
    EXPECT_EQ(reader.Read(32), 0xDEADBEEFu);
    EXPECT_FALSE(reader.Error());
    EXPECT_TRUE(reader.IsAtEnd());
}

TEST(BitIo, PartlyReadLastByteIsNotTheEnd) {
    const uint8_t one[] = {0x0D};
    CBitReader reader;
    reader.InitBuffer(one, 1);
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_EQ(reader.BytesRead(), 1u);
    EXPECT_FALSE(reader.IsAtEnd());
    // 0x0D is 00001101: the low three bits gave 5, the five left give 1.
    EXPECT_EQ(reader.Read(5), 1u);
    EXPECT_TRUE(reader.IsAtEnd());
    EXPECT_FALSE(reader.Error());
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_TRUE(reader.Error());
    EXPECT_TRUE(reader.Error());   // never cleared by reading
}

TEST(BitIo, RoundTripOfRandomFields) {
    std::mt19937 rng(9);
    std::vector<std::pair<unsigned, uint32_t>> fields;
    ByteArray array;
    CBitWriter writer;
    writer.InitArray(&array);
    for (int i = 0; i < 5000; ++i) {
        unsigned count = rng() % 33;
        // A shift of a 32-bit value by 32 is undefined, so the full width skips the mask.
        uint32_t value = count == 32 ? rng() : rng() & ((1u << count) - 1);
        fields.push_back({count, value});
        writer.Write(count, value);
    }
    // Up to 7 bits are still held here and would be missing from the array.
    writer.Flush();
    CBitReader reader;
    reader.InitArray(array);
    for (auto [count, value] : fields)
        ASSERT_EQ(reader.Read(count), value);
    EXPECT_FALSE(reader.Error());
}

TEST(BitIo, PreconditionsAreFatal) {
    CBitReader reader;
    reader.Init();
    EXPECT_ASSERT(reader.Read(33), "bitCount <= 32");
    ByteArray array;
    CBitWriter writer;
    writer.InitArray(&array);
    // 8 needs four bits: masked with ~7 it leaves 8, not 0.
    EXPECT_ASSERT(writer.Write(3, 8), "!(value & ~MathBitMaskCreate(bitCount))");
    CBitWriter unset;
    unset.Init();
    EXPECT_ASSERT(unset.Write(3, 1), "m_targetArray");
}

}  // namespace
