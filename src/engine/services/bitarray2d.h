// Two-dimensional bit arrays: two bits for every ordered pair of entities
// numbered densely from 0, such as a relation between every pair of agents.
//
// Rows are grouped in bands of 16. A band is one growable array of 32-bit
// words, one word per column, and the band's 16 rows share that word, two
// bits each: cell (row, column) is the two bits at bit 2 (row mod 16) of
// word column of band row / 16; callers form the mask 3 << 2 (row mod 16)
// themselves. The array grows in both directions as entities come and never
// moves a cell to another band or word; new words are zero.
//
// When an entity numbered n is added, the owner calls BitArray2dSetColumn
// (array, n) and then BitArray2dEnsureLevels (array, n / 16), in that order,
// so that its row and its column exist in every band.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

// One band; the owner embeds the first (band 0) as the array itself, and
// later bands hang off it.
struct BitArray2d {
    BitArray2d() = default;
    BitArray2d(const BitArray2d&) = delete;
    BitArray2d& operator=(const BitArray2d&) = delete;
    // Frees the bands after this one, one by one rather than recursively.
    ~BitArray2d();

    TArray<uint32_t> words{64};
    BitArray2d* next = nullptr;
};

// The words of band number band (0 is the embedded one), which must exist.
uint32_t* BitArray2dGetLevel(BitArray2d* array, uint32_t band);
// Makes sure bands 1 up to bands exist; each new one gets as many zero
// words as band 0 has now.
void BitArray2dEnsureLevels(BitArray2d* array, uint32_t bands);
// Makes sure every band has at least column + 1 words, the new ones zero.
void BitArray2dSetColumn(BitArray2d* array, uint32_t column);
// Frees the words of every band and the bands after band 0; the array is
// then empty and may be used again.
void BitArray2dDestroy(BitArray2d* array);
