// Chains of 16-bit box numbers in one growing array of fixed records, shared
// by all box maps of a terrain: the leaf lists of its chunks.
#pragma once

#include "base/rtl/mem/array.h"

#include <cstdint>

namespace ITerrain {

constexpr uint32_t CHAIN_ENTRIES = 16;

struct ChainRecord {
    uint16_t next;   // 0: the last record
    uint16_t entries[CHAIN_ENTRIES];
};
static_assert(sizeof(ChainRecord) == 34);

// Record 0 is reserved as "none"; freed records form a list through next.
struct ChainAlloc {
    TArray<ChainRecord> m_chunkBuffer;
    uint16_t m_freeList = 0;
};

}  // namespace ITerrain

void TrnChainCreate(ITerrain::ChainAlloc* alloc);
void TrnChainDestroy(ITerrain::ChainAlloc* alloc);
// A chain of ceil(n / 16) records (n > 0), its first record returned; 0 for
// n = 0. Free records are taken before the array grows.
uint16_t TrnChainTake(ITerrain::ChainAlloc* alloc, uint32_t n);
// Puts every record of the chain back on the free list (0 is allowed).
void TrnChainFree(ITerrain::ChainAlloc* alloc, uint16_t first);
inline ITerrain::ChainRecord* TrnChainRecord(ITerrain::ChainAlloc* alloc, uint16_t index) {
    return &alloc->m_chunkBuffer[index];
}
