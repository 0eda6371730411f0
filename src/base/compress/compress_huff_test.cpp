// The encoder's code builder: optimal lengths where no length passes 31
// bits, folded lengths where the tree is deeper, and what it writes for
// alphabets with fewer than two symbols.
#include "base/compress/cmp_internal.h"
#include "testing/zv_test.h"

#include <queue>
#include <random>
#include <vector>

namespace {

uint64_t HuffmanCost(const std::vector<uint32_t>& freq) {
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> queue;
    for (uint32_t f : freq)
        if (f)
            queue.push(f);
    uint64_t cost = 0;
    while (queue.size() > 1) {
        uint64_t a = queue.top();
        queue.pop();
        uint64_t b = queue.top();
        queue.pop();
        cost += a + b;
        queue.push(a + b);
    }
    return cost;
}

struct Built {
    std::vector<uint8_t> lengths;
    std::vector<uint32_t> codes;
    std::vector<uint8_t> table;   // the written table, as whole words
};

Built Build(const std::vector<uint32_t>& freq) {
    Built b;
    b.lengths.resize(freq.size());
    b.codes.resize(freq.size());
    b.table.resize(4096);
    CmpBitWriter writer;
    CmpBitWriterInit(&writer, b.table.data(), b.table.size());
    CmpHuffBuildCodes(freq.data(), static_cast<unsigned>(freq.size()), b.lengths.data(), b.codes.data(), &writer);
    CmpBitWriterFlush(&writer);
    b.table.resize(writer.m_word - b.table.data());
    return b;
}

double Kraft(const std::vector<uint8_t>& lengths) {
    double sum = 0;
    for (uint8_t len : lengths)
        if (len)
            sum += 1.0 / double(1ull << len);
    return sum;
}

TEST(CmpHuff, LengthsAreOptimalAndComplete) {
    std::mt19937 rng(3);
    for (int i = 0; i < 300; ++i) {
        std::vector<uint32_t> freq(2 + rng() % 313);
        for (uint32_t& f : freq)
            f = rng() % 3 == 0 ? 0 : 1 + rng() % (i % 2 ? 10 : 100000);
        freq[rng() % freq.size()] = 1;
        freq[rng() % freq.size()] = 2;   // at least two symbols
        Built b = Build(freq);
        uint64_t cost = 0;
        for (size_t s = 0; s < freq.size(); ++s) {
            EXPECT_EQ(b.lengths[s] != 0, freq[s] != 0);
            cost += uint64_t(freq[s]) * b.lengths[s];
        }
        EXPECT_EQ(cost, HuffmanCost(freq));
        EXPECT_DOUBLE_EQ(Kraft(b.lengths), 1.0);
    }
}

TEST(CmpHuff, DeepTreesAreFoldedToThirtyOneBits) {
    // Fibonacci frequencies make a tree 39 levels deep.
    std::vector<uint32_t> freq(40);
    freq[0] = freq[1] = 1;
    for (size_t i = 2; i < freq.size(); ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    Built b = Build(freq);
    uint8_t longest = 0;
    for (uint8_t len : b.lengths)
        longest = std::max(longest, len);
    EXPECT_EQ(longest, 31);
    EXPECT_DOUBLE_EQ(Kraft(b.lengths), 1.0);
    // More frequent symbols never get longer codes.
    for (size_t s = 1; s < freq.size(); ++s)
        EXPECT_LE(b.lengths[s], b.lengths[s - 1]);
}

TEST(CmpHuff, CodesAreCanonical) {
    std::vector<uint32_t> freq = {5, 0, 9, 12, 13, 16, 45};
    Built b = Build(freq);
    // Within a length, codes count down as symbols count up; the most
    // frequent symbol has the all-ones code of the shortest length.
    EXPECT_EQ(b.lengths[6], 1);
    EXPECT_EQ(b.codes[6], 1u);
    for (unsigned len = 1; len <= 31; ++len) {
        int previous = -1;
        for (size_t s = 0; s < freq.size(); ++s) {
            if (b.lengths[s] != len)
                continue;
            if (previous >= 0) {
                EXPECT_EQ(b.codes[s] + 1, b.codes[previous]) << "symbols " << previous << " and " << s;
            }
            previous = static_cast<int>(s);
        }
    }
}

TEST(CmpHuff, FewerThanTwoSymbols) {
    // One symbol: the table is cut after it and every length is 0.
    std::vector<uint32_t> one(32, 0);
    one[5] = 77;
    Built b = Build(one);
    EXPECT_EQ(b.lengths[5], 0);
    // 16 bits of count 6, then a run of 6 zero lengths: symbol (5 << 5) | 0.
    uint32_t word = b.table[0] | b.table[1] << 8 | b.table[2] << 16 | uint32_t(b.table[3]) << 24;
    EXPECT_EQ(word >> 16, 6u);
    EXPECT_EQ((word >> (16 - s_codeLenCodeBits[5 << 5])) & ((1u << s_codeLenCodeBits[5 << 5]) - 1),
              s_codeLenCodeValue[5 << 5]);
    // No symbol: a count of 0 and nothing else.
    Built none = Build(std::vector<uint32_t>(32, 0));
    ASSERT_EQ(none.table.size(), 4u);
    EXPECT_EQ(none.table[3], 0);
    EXPECT_EQ(none.table[2], 0);
}

}  // namespace
