#include "engine/map/terrain/trnbitstore.h"

#include "engine/map/terrain/trnencode_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Random fields of 1..31 bits, written and read back, with byte alignment
// between some of them; the reader counts the bytes the writer stored.
TEST(TrnBitStore, RandomFieldsRoundTrip) {
    std::mt19937 random(11);
    struct Field {
        uint32_t bits, value;
        bool align;
    };
    std::vector<Field> fields;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t bits = 1 + random() % 31;
        fields.push_back({bits, uint32_t(random()) & ((1u << bits) - 1), random() % 17 == 0});
    }
    std::vector<uint8_t> bytes(fields.size() * 4 + 8, 0xEE);
    CTrnBitWriter writer(bytes.data(), bytes.data() + bytes.size());
    for (const Field& f : fields) {
        writer.Write(f.bits, f.value);
        if (f.align)
            writer.Align();
    }
    writer.Flush();
    ASSERT_FALSE(writer.Overflowed());
    const size_t stored = size_t(writer.Ptr() - bytes.data());

    CTrnBitReader reader;
    reader.Init(bytes.data(), stored);
    for (const Field& f : fields) {
        ASSERT_GT(reader.BitsLeft(), 0u);
        ASSERT_EQ(reader.Read(f.bits), f.value);
        if (f.align)
            reader.Align();
    }
    EXPECT_EQ(reader.BytesConsumed(), stored);
}

// Short data: fewer than 4 bytes load left-aligned; past the end zeros
// shift in and the valid count falls to 0.
TEST(TrnBitStore, ShortDataAndExhaustion) {
    const uint8_t data[] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
    struct Case {
        size_t bytes;
        uint32_t bitsLeft;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 8}, Case{3, 24}, Case{4, 32}, Case{5, 32}}) {
        CTrnBitReader reader;
        reader.Init(data, c.bytes);
        EXPECT_EQ(reader.BitsLeft(), c.bitsLeft) << c.bytes;
        for (size_t i = 0; i < c.bytes; ++i)
            EXPECT_EQ(reader.Read(8), data[i]) << c.bytes << " " << i;
        EXPECT_EQ(reader.BitsLeft(), 0u) << c.bytes;
        EXPECT_EQ(reader.Read(20), 0u);
        EXPECT_EQ(reader.BitsLeft(), 0u);
        EXPECT_EQ(reader.BytesConsumed(), c.bytes);
    }
    // A partly read byte counts whole; aligning skips its rest.
    CTrnBitReader reader;
    reader.Init(data, sizeof data);
    EXPECT_EQ(reader.Read(3), 5u);
    EXPECT_EQ(reader.BytesConsumed(), 1u);
    reader.Align();
    EXPECT_EQ(reader.Read(8), 0x3Cu);
    EXPECT_EQ(reader.Read(31), 0x7F80C000u);   // 0xFF 0x01 0x80, then zeros
}

TEST(TrnBitStore, ContractAssertions) {
    const uint8_t data[4] = {};
    CTrnBitReader reader;
    reader.Init(data, 4);
    EXPECT_ASSERT(reader.Skip(32), "bitCount < 8 * sizeof(dword)");
    EXPECT_ASSERT(reader.Read(0), "bitCount");
    uint8_t out[4];
    CTrnBitWriter writer(out, out + 4);
    EXPECT_ASSERT(writer.Write(32, 0), "bitCount < 8 * sizeof(dword)");
    EXPECT_ASSERT(writer.Write(3, 8), "!(value & ~((1 << bitCount) - 1))");
}

// The writer stores nothing at or past its limit, and says so.
TEST(TrnBitStore, WriterLimit) {
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    CTrnBitWriter writer(out, out + 3);
    writer.Write(16, 0x1234);
    writer.Write(16, 0x5678);   // fills a word: only 3 of its bytes fit
    writer.Write(4, 0xF);
    writer.Flush();
    EXPECT_TRUE(writer.Overflowed());
    EXPECT_EQ(writer.Ptr(), out + 3);
    const uint8_t expected[8] = {0x12, 0x34, 0x56, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);
}

TEST(TrnBitStore, BitListRoundTripAndFailures) {
    const std::vector<std::vector<uint8_t>> lists = {{}, {0}, {1}, {127, 0, 5}, std::vector<uint8_t>(255, 3)};
    for (const auto& list : lists) {
        uint8_t bytes[300];
        CTrnBitWriter writer(bytes, bytes + sizeof bytes);
        TrnBitListWrite(writer, list.data(), uint32_t(list.size()));
        writer.Write(8, 0x77);   // what follows the list
        writer.Flush();
        const uint8_t* cursor = bytes;
        uint8_t values[255];
        uint32_t count = 999;
        ASSERT_TRUE(TrnBitListRead(&cursor, writer.Ptr(), values, &count));
        ASSERT_EQ(count, list.size());
        EXPECT_TRUE(std::equal(list.begin(), list.end(), values));
        EXPECT_EQ(*cursor, 0x77);
        // One byte short of the list fails and leaves the cursor.
        const uint8_t* listEnd = cursor;
        cursor = bytes;
        EXPECT_FALSE(TrnBitListRead(&cursor, listEnd - 1, values, &count));
        EXPECT_EQ(cursor, bytes);
    }
    // n = 3 with a width of 0.
    const uint8_t zeroWidth[] = {3, 0x00, 0x00, 0x00};
    const uint8_t* cursor = zeroWidth;
    uint8_t values[255];
    uint32_t count;
    EXPECT_FALSE(TrnBitListRead(&cursor, zeroWidth + sizeof zeroWidth, values, &count));
}

}  // namespace
