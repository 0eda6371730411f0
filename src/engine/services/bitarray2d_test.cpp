#include "engine/services/bitarray2d.h"

#include "testing/zv_test.h"

#include <map>
#include <random>
#include <utility>

namespace {

// Adds entity n as the owners do: its column, then its row's band.
void Add(BitArray2d* array, uint32_t n) {
    BitArray2dSetColumn(array, n);
    BitArray2dEnsureLevels(array, n / 16);
}

uint32_t Bands(const BitArray2d& array) {
    uint32_t bands = 0;
    for (const BitArray2d* band = &array; band; band = band->next)
        ++bands;
    return bands;
}

TEST(BitArray2d, GrowsByColumnsAndBands) {
    BitArray2d array;
    Add(&array, 0);
    EXPECT_EQ(array.words.Count(), 1u);
    EXPECT_EQ(array.words[0], 0u);
    EXPECT_EQ(Bands(array), 1u);

    for (uint32_t n = 1; n <= 16; ++n)
        Add(&array, n);
    ASSERT_EQ(Bands(array), 2u);
    EXPECT_EQ(array.next->words.Count(), 17u);
    for (uint32_t w = 0; w < 17; ++w)
        EXPECT_EQ(BitArray2dGetLevel(&array, 1)[w], 0u);

    EXPECT_ASSERT(BitArray2dGetLevel(&array, 2), "array");

    // A band made before the column step starts with band 0's count and is
    // brought up by the column step.
    BitArray2d other;
    BitArray2dSetColumn(&other, 4);
    BitArray2dEnsureLevels(&other, 2);
    EXPECT_EQ(other.next->next->words.Count(), 5u);
    BitArray2dSetColumn(&other, 9);
    for (BitArray2d* band = &other; band; band = band->next)
        EXPECT_EQ(band->words.Count(), 10u);
    BitArray2dDestroy(&other);
    BitArray2dDestroy(&array);
    EXPECT_EQ(array.words.Count(), 0u);
    EXPECT_EQ(array.next, nullptr);
}

// Random relations between entities as they are added, against a map of
// every pair: cells keep their bits as the array grows.
TEST(BitArray2d, CellsKeepTheirBitsAsEntitiesComeAgainstAMap) {
    BitArray2d array;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> model;
    std::mt19937 rng(9);
    uint32_t entities = 0;
    for (int step = 0; step < 4000; ++step) {
        if (entities == 0 || rng() % 8 == 0) {
            Add(&array, entities++);
            continue;
        }
        uint32_t row = rng() % entities, column = rng() % entities, value = rng() % 4;
        uint32_t* word = &BitArray2dGetLevel(&array, row / 16)[column];
        uint32_t shift = 2 * (row % 16);
        *word = (*word & ~(3u << shift)) | value << shift;
        model[{row, column}] = value;
    }
    ASSERT_GT(entities, 300u);
    for (uint32_t row = 0; row < entities; ++row) {
        const uint32_t* words = BitArray2dGetLevel(&array, row / 16);
        for (uint32_t column = 0; column < entities; ++column) {
            auto it = model.find({row, column});
            uint32_t expected = it == model.end() ? 0 : it->second;
            ASSERT_EQ(words[column] >> 2 * (row % 16) & 3, expected) << row << "," << column;
        }
    }
    BitArray2dDestroy(&array);
}

}  // namespace
