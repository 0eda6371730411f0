/*
 * Keeps a chunk's quadtree as one presence bit per box and derives the leaf list from those bits
 * on demand. A split sets four child bits and updates count and hash, but neither it nor a reset
 * or fill touches the leaf list, so TrnBoxMapBuildLeaves has to run after the last change of bits
 * and before TrnBoxMapGetLeaves. Leaves that do not fit in the map sit in records of a shared
 * allocator, and one map at a time owns such a chain.
 */
#include "engine/map/terrain/trnchunkbox.h"

#include "core/error/error.h"

#include <cstring>

void TrnBoxMapInit(ITerrain::BoxMap* map, ITerrain::ChainAlloc* alloc) {
    map->m_allocator = alloc;
    // A chain already held would be forgotten here, not freed, so the map must hold none.
    map->m_chain = 0;
    map->m_leafCount = 0;
    TrnBoxMapReset(map);
}

void TrnBoxMapReset(ITerrain::BoxMap* map) {
    map->m_count = 1;
    map->m_hash = 0;
    std::memset(map->m_buffer, 0, sizeof(map->m_buffer));
    map->m_buffer[0] = 255;
}

void TrnBoxMapFill(ITerrain::BoxMap* map) {
    std::memset(map->m_buffer, 255, sizeof(map->m_buffer));
    map->m_count = ITerrain::BOX_LEAVES_MAX;
    // TrnChunkRefine takes this value as the mark of a full-detail map; it is not the sum that
    // splitting box by box would give.
    map->m_hash = 0xFFFFFFFFu;
}

void TrnBoxMapSplit(ITerrain::BoxMap* map, uint32_t box) {
    ASSERT(box < TRN_BOX_SPLITTABLE);
    ASSERT(map->IsPresent(box));
    ASSERT(!map->IsSplit(box));
    // For box 1 the children are 5 to 8, which are bits 4 to 7 of byte 1.
    for (uint32_t child = 4 * box + 1; child <= 4 * box + 4; ++child)
        map->m_buffer[1 + (child - 1) / 8] |= uint8_t(1u << ((child - 1) % 8));
    map->m_count += 3;
    // The count after the split goes into the hash, so the same splits in another order can hash
    // differently. Maps compared by hash must be split in one fixed order.
    map->m_hash += (box ^ map->m_count) | (box << 16);
}

uint32_t TrnBoxMapLowestPresent(const ITerrain::BoxMap* map, uint32_t box) {
    ASSERT(box < TRN_BOX_ALL);
    // The parent of box k is (k - 1) / 4: from an absent 21 the walk tries 5, then 1, then 0.
    while (box && !map->IsPresent(box))
        box = (box - 1) / 4;
    return box;
}

void TrnBoxMapCopy(ITerrain::BoxMap* map, ITerrain::BoxMap* rhs) {
    ASSERT(rhs != map);
    ASSERT(rhs->m_allocator == map->m_allocator);
    // This must come before m_chain is overwritten, or the records of the old chain would be lost
    // to the allocator.
    TrnBoxMapFreeLeaves(map);
    map->m_count = rhs->m_count;
    map->m_hash = rhs->m_hash;
    std::memcpy(map->m_buffer, rhs->m_buffer, sizeof(map->m_buffer));
    std::memcpy(map->m_leaves, rhs->m_leaves, sizeof(map->m_leaves));
    map->m_chain = rhs->m_chain;
    map->m_leafCount = rhs->m_leafCount;
    // With its chain given up, rhs cannot free the same records later. Its bits stay, so its
    // leaves can be listed again.
    rhs->m_chain = 0;
    rhs->m_leafCount = 0;
}

void TrnBoxMapFreeLeaves(ITerrain::BoxMap* map) {
    if (map->m_chain)
        TrnChainFree(map->m_allocator, map->m_chain);
    map->m_chain = 0;
    map->m_leafCount = 0;
}

void TrnBoxMapBuildLeaves(ITerrain::BoxMap* map) {
    TrnBoxMapFreeLeaves(map);
    uint16_t leaves[ITerrain::BOX_LEAVES_MAX];
    uint32_t count = 0;
    if (!map->IsSplit(0)) {
        leaves[count++] = 0;
    } else {
        // Level order is box order; a level's boxes are present only when
        // their parents are, so whole absent subtrees are skipped.
        for (uint32_t box = 1; box < TRN_BOX_ALL; ++box) {
            // With box 9 absent, box becomes 12 and the loop's own step makes it 13, the first
            // child of box 3.
            if (!map->IsPresent(box)) {
                // Skip the absent box's siblings at once: they share its parent.
                box += 3 - (box - 1) % 4;
                continue;
            }
            if (!map->IsSplit(box)) {
                ASSERT(count < ITerrain::BOX_LEAVES_MAX);
                leaves[count++] = uint16_t(box);
            }
        }
    }
    ASSERT(count == map->m_count);
    const uint32_t inPlace = count < ITerrain::BOX_LEAVES_IN_PLACE ? count : ITerrain::BOX_LEAVES_IN_PLACE;
    std::memcpy(map->m_leaves, leaves, inPlace * sizeof(uint16_t));
    map->m_leafCount = count;
    if (count > inPlace) {
        map->m_chain = TrnChainTake(map->m_allocator, count - inPlace);
        uint16_t record = map->m_chain;
        for (uint32_t i = inPlace; i < count; i += ITerrain::CHAIN_ENTRIES) {
            ITerrain::ChainRecord* r = TrnChainRecord(map->m_allocator, record);
            const uint32_t n = count - i < ITerrain::CHAIN_ENTRIES ? count - i : ITerrain::CHAIN_ENTRIES;
            std::memcpy(r->entries, leaves + i, n * sizeof(uint16_t));
            record = r->next;
        }
    }
}

// Reads the records in the same steps in which TrnBoxMapBuildLeaves wrote them, which keeps box
// order. A map without a built list gives 0.
uint32_t TrnBoxMapGetLeaves(const ITerrain::BoxMap* map, uint16_t* out) {
    const uint32_t count = map->m_leafCount;
    const uint32_t inPlace = count < ITerrain::BOX_LEAVES_IN_PLACE ? count : ITerrain::BOX_LEAVES_IN_PLACE;
    std::memcpy(out, map->m_leaves, inPlace * sizeof(uint16_t));
    uint16_t record = map->m_chain;
    for (uint32_t i = inPlace; i < count; i += ITerrain::CHAIN_ENTRIES) {
        const ITerrain::ChainRecord* r = TrnChainRecord(map->m_allocator, record);
        const uint32_t n = count - i < ITerrain::CHAIN_ENTRIES ? count - i : ITerrain::CHAIN_ENTRIES;
        std::memcpy(out + i, r->entries, n * sizeof(uint16_t));
        record = r->next;
    }
    return count;
}
