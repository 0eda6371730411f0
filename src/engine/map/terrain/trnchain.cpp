/*
 * Hands out and takes back chains of records linked by 16-bit index. TrnChainCreate must run
 * before the first take, because it puts the reserved record 0 in place; released records wait on
 * a free list threaded through the same next field that links the chains.
 */
#include "engine/map/terrain/trnchain.h"

#include "core/error/error.h"

namespace {

// Records are appended 65536 at a time: a terrain's chunks settle quickly
// and never reallocate again.
constexpr uint32_t CHAIN_GROWTH = 65536;

}  // namespace

void TrnChainCreate(ITerrain::ChainAlloc* alloc) {
    alloc->m_chunkBuffer.Free();
    alloc->m_chunkBuffer.SetChunk(CHAIN_GROWTH);
    alloc->m_chunkBuffer.Add(ITerrain::ChainRecord{});
    alloc->m_freeList = 0;
}

void TrnChainDestroy(ITerrain::ChainAlloc* alloc) {
    alloc->m_chunkBuffer.Free();
    alloc->m_freeList = 0;
}

uint16_t TrnChainTake(ITerrain::ChainAlloc* alloc, uint32_t n) {
    ASSERT(alloc->m_chunkBuffer.Count());
    uint16_t first = 0;
    uint16_t last = 0;   // an index: appending may move the records
    for (uint32_t left = n; left; left = left > ITerrain::CHAIN_ENTRIES ? left - ITerrain::CHAIN_ENTRIES : 0) {
        uint16_t index = alloc->m_freeList;
        if (index) {
            alloc->m_freeList = alloc->m_chunkBuffer[index].next;
        } else {
            // The last index handed out is 65534, so every index fits the 16-bit links.
            ASSERT(alloc->m_chunkBuffer.Count() < (1 << 16) - 1);
            index = uint16_t(alloc->m_chunkBuffer.Add(ITerrain::ChainRecord{}));
        }
        // A record from the free list still links to the next free one. Its entries keep their old
        // values.
        alloc->m_chunkBuffer[index].next = 0;
        if (last)
            alloc->m_chunkBuffer[last].next = index;
        else
            first = index;
        last = index;
    }
    return first;
}

void TrnChainFree(ITerrain::ChainAlloc* alloc, uint16_t first) {
    while (first) {
        ITerrain::ChainRecord& record = alloc->m_chunkBuffer[first];
        // Read first, since the field is about to carry the free-list link. Freeing the chain 5,
        // 6, 7 into an empty list leaves 7, 6, 5.
        const uint16_t next = record.next;
        record.next = alloc->m_freeList;
        alloc->m_freeList = first;
        first = next;
    }
}
