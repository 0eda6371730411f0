#include "engine/services/bitarray2d.h"

#include "core/error/error.h"

#include <cstring>

namespace {

// Grows words to count words, the new ones zero.
void GrowZero(TArray<uint32_t>* words, uint32_t count) {
    uint32_t old = words->Count();
    if (old >= count)
        return;
    words->SetCountAlloc(count, count);
    std::memset(words->Ptr() + old, 0, size_t(count - old) * sizeof(uint32_t));
}

// Deletes the bands after first, each with its link cut first so that its
// own destructor has nothing left to walk.
void DeleteLaterBands(BitArray2d* first) {
    BitArray2d* band = first->next;
    first->next = nullptr;
    while (band) {
        BitArray2d* after = band->next;
        band->next = nullptr;
        delete band;
        band = after;
    }
}

}  // namespace

BitArray2d::~BitArray2d() { DeleteLaterBands(this); }

uint32_t* BitArray2dGetLevel(BitArray2d* array, uint32_t band) {
    for (; band; --band) {
        ASSERT(array);
        array = array->next;
    }
    ASSERT(array);
    return array->words.Ptr();
}

void BitArray2dEnsureLevels(BitArray2d* array, uint32_t bands) {
    ASSERT(array);
    const uint32_t count = array->words.Count();
    BitArray2d* band = array;
    for (uint32_t i = 1; i <= bands; ++i) {
        if (!band->next) {
            band->next = new BitArray2d;
            GrowZero(&band->next->words, count);
        }
        band = band->next;
    }
}

void BitArray2dSetColumn(BitArray2d* array, uint32_t column) {
    ASSERT(column < 0xFFFFFFFFu);
    for (BitArray2d* band = array; band; band = band->next)
        GrowZero(&band->words, column + 1);
}

void BitArray2dDestroy(BitArray2d* array) {
    DeleteLaterBands(array);
    array->words.Free();
}
