/*
 * Checks the bit array by exact word contents, by search results and by a long random comparison
 * with an ordered set of bit numbers. The fixed cases cover word boundaries, trimming, replacement
 * and the first-word mask. The random run applies each change to both containers and compares
 * count and bit after every step, then walks all the set bits at the end.
 */
#include "base/rtl/container/bitarray.h"

#include "testing/zv_test.h"

#include <random>
#include <set>
#include <vector>

namespace {

std::vector<uint32_t> Words(const CBitArray& bits) { return std::vector<uint32_t>(bits.begin(), bits.end()); }

TEST(BitArray, EmptyFindsNothing) {
    CBitArray bits;
    EXPECT_EQ(bits.FindNextSet(0, ~0u), -1);
    EXPECT_EQ(bits.FindNextClear(0, ~0u), -1);
    EXPECT_FALSE(bits.BitTest(0));
    bits.ClearBit(100);   // past the end: nothing to do
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(BitArray, ClearingTheHighestBitTrimsToTheLastNonZeroWord) {
    CBitArray bits;
    bits.SetBits(3, 1, 1);
    bits.SetBits(70, 1, 1);
    EXPECT_EQ(bits.Count(), 3u);
    bits.ClearBit(70);
    // Word 1 was grown as zero and never written, so trimming passes over it as well and stops at
    // word 0, which holds bit 3.
    EXPECT_EQ(bits.Count(), 1u);
    bits.ClearBit(3);
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(BitArray, SetBitsAcrossAWordBoundary) {
    CBitArray bits;
    // The low digit 5 lands in bits 28 to 31 of word 0, the high digit A in bits 0 to 3 of word 1.
    bits.SetBits(28, 8, 0xA5);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x50000000, 0xA}));
    bits.SetBits(30, 4, 0);   // clears bits 30..33 only
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x10000000, 0x8}));
    bits.SetBits(32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x10000000, 0xFFFFFFFF}));
    bits.SetBits(32, 32, 0);   // the last word written is the last word: trimmed
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x10000000}));
    bits.SetBits(100, 0, 0);   // nothing
    EXPECT_EQ(bits.Count(), 1u);
}

TEST(BitArray, SetFromBytesReplacesTheBitsLowestFirst) {
    CBitArray bits;
    bits.SetBits(200, 1, 1);
    // Bytes fill a word from its low end: 0x80 in byte 1 is bit 15, and 0xFF in byte 4 starts word
    // 1.
    const uint8_t bytes[] = {0x01, 0x80, 0x00, 0x00, 0xFF, 0x00};
    bits.SetFromBytes(bytes, sizeof(bytes));
    EXPECT_EQ(Words(bits), (std::vector<uint32_t>{0x00008001, 0x000000FF}));
    EXPECT_TRUE(bits.BitTest(0));
    EXPECT_TRUE(bits.BitTest(15));
    EXPECT_FALSE(bits.BitTest(200));

    const uint8_t zeros[8] = {};
    bits.SetFromBytes(zeros, sizeof(zeros));
    EXPECT_EQ(bits.Count(), 0u);
}

TEST(BitArray, OrGrowsToTheOtherSet) {
    CBitArray a, b;
    a.SetBits(1, 1, 1);
    b.SetBits(65, 1, 1);
    b.SetBits(1, 1, 1);
    a.Or(b);
    // The zero word in the middle stays, since trimming stops at the first non-zero word from the
    // end.
    EXPECT_EQ(Words(a), (std::vector<uint32_t>{0x2, 0x0, 0x2}));
}

TEST(BitArray, FindNextUsesTheMaskOnTheFirstWordOnly) {
    CBitArray bits;
    bits.SetBits(0, 32, 0x00000011);
    bits.SetBits(32, 32, 0x80000000);
    EXPECT_EQ(bits.FindNextSet(0, ~0u), 0);
    EXPECT_EQ(bits.FindNextSet(0, ~0u << 1), 4);
    // The mask hides bits 0 and 4, so word 0 yields nothing; word 1 is searched unmasked and gives
    // 32 + 31.
    EXPECT_EQ(bits.FindNextSet(0, ~0u << 5), 63);
    EXPECT_EQ(bits.FindNextSet(1, 0x7FFFFFFF), -1);
    EXPECT_EQ(bits.FindNextSet(2, ~0u), -1);
    EXPECT_EQ(bits.FindNextClear(0, ~0u), 1);
    // Bit 0 is set and the mask hides the other bits of word 0, so the search goes on to bit 0 of
    // word 1.
    EXPECT_EQ(bits.FindNextClear(0, 0x1), 32);
    EXPECT_EQ(bits.FindNextClear(1, 0x80000000), -1);   // clear bits past the end are not found
}

TEST(BitArray, Misuse) {
    CBitArray bits;
    // 0x10 needs five bits, one more than the count allows.
    EXPECT_ASSERT(bits.SetBits(0, 4, 0x10), "(count == 8 * sizeof(value)) || !(value >> count)");
    EXPECT_ASSERT(bits.SetBits(0, 33, 0), "count <= 32");
}

// Random bit operations against std::set of the set bits.
TEST(BitArray, ModelAgainstASetOfBits) {
    CBitArray bits;
    std::set<uint32_t> model;
    std::mt19937 rng(99);
    for (int step = 0; step < 20000; ++step) {
        uint32_t bit = rng() % 300;
        switch (rng() % 4) {
            case 0:
                bits.SetBits(bit, 1, 1);
                model.insert(bit);
                break;
            case 1:
                bits.ClearBit(bit);
                model.erase(bit);
                break;
            case 2: {
                uint32_t count = 1 + rng() % 32;
                // A 32-bit shift by 32 is undefined, so the full width is handled apart; otherwise
                // the value is cut to count bits, as SetBits requires.
                uint32_t value = count == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << count) - 1);
                bits.SetBits(bit, count, value);
                for (uint32_t i = 0; i < count; ++i) {
                    if (value >> i & 1)
                        model.insert(bit + i);
                    else
                        model.erase(bit + i);
                }
                break;
            }
            case 3: {   // walk with FindNextSet from a word
                uint32_t word = bit / 32;
                int32_t found = bits.FindNextSet(word, ~0u);
                auto it = model.lower_bound(word * 32);
                ASSERT_EQ(found, it == model.end() ? -1 : int32_t(*it));
                break;
            }
        }
        // The highest set bit fixes the expected count: bit 70 means 70 / 32 + 1 = 3 words, and an
        // empty set means none.
        uint32_t words = model.empty() ? 0 : *model.rbegin() / 32 + 1;
        ASSERT_EQ(bits.Count(), words) << "step " << step;   // trimmed
        ASSERT_EQ(bits.BitTest(bit), model.count(bit) == 1);
    }
    std::vector<uint32_t> walked;
    for (int32_t b = bits.FindNextSet(0, ~0u); b >= 0;) {
        walked.push_back(uint32_t(b));
        uint32_t next = uint32_t(b) + 1;
        // The search resumes just behind the bit found: after 36 the mask drops bits 0 to 4 of
        // word 1, after 63 it starts at word 2.
        b = next % 32 ? bits.FindNextSet(next / 32, ~0u << (next % 32)) : bits.FindNextSet(next / 32, ~0u);
    }
    EXPECT_EQ(walked, std::vector<uint32_t>(model.begin(), model.end()));
}

}  // namespace
