// The split state of a chunk's box quadtree with the triangle bits of its
// leaf boxes, and the list of its leaves (see trntable.h for the numbering).
#pragma once

#include "engine/map/terrain/trnchain.h"
#include "engine/map/terrain/trntable.h"

#include <cstdint>

namespace ITerrain {

constexpr uint32_t BOX_BITS_BYTES = 172;   // byte 0, then a bit per box 1..1364
constexpr uint32_t TRI_BITS_BYTES = 512;   // 4096 triangle bits, 4 size^2 per box
constexpr uint32_t BOX_LEAVES_IN_PLACE = 4;
constexpr uint32_t BOX_LEAVES_MAX = 1024;

struct BoxMap {
    uint32_t m_count = 1;   // leaves: 1 for the root alone, each split adds 3
    ChainAlloc* m_allocator = nullptr;
    uint16_t m_leaves[BOX_LEAVES_IN_PLACE] = {};
    uint16_t m_chain = 0;   // records holding the leaves past the fourth
    uint32_t m_leafCount = 0;   // leaves listed by the last TrnBoxMapBuildLeaves
    uint32_t m_hash = 0;
    uint8_t m_buffer[BOX_BITS_BYTES + TRI_BITS_BYTES] = {};

    uint8_t* BoxBits() { return m_buffer; }
    uint8_t* TriBits() { return m_buffer + BOX_BITS_BYTES; }
    const uint8_t* TriBits() const { return m_buffer + BOX_BITS_BYTES; }

    // Box 0 is always present; box k > 0 when its parent is split.
    bool IsPresent(uint32_t box) const {
        return box == 0 || (m_buffer[1 + (box - 1) / 8] & (1u << ((box - 1) % 8)));
    }
    bool IsSplit(uint32_t box) const { return box < TRN_BOX_SPLITTABLE && IsPresent(4 * box + 1); }

    bool IsTriPresent(uint32_t bit) const { return TriBits()[bit / 8] & (1u << (bit % 8)); }
    void SetTriPresent(uint32_t bit) { TriBits()[bit / 8] |= uint8_t(1u << (bit % 8)); }
};

}  // namespace ITerrain

// The map keeps its leaf chain on this allocator.
void TrnBoxMapInit(ITerrain::BoxMap* map, ITerrain::ChainAlloc* alloc);
// The root alone; the leaf chain is kept (TrnBoxMapFreeLeaves returns it).
void TrnBoxMapReset(ITerrain::BoxMap* map);
// Every box split and every triangle bit set: the chunk at full detail.
void TrnBoxMapFill(ITerrain::BoxMap* map);
// Splits box (<= 340, present, not split yet): count + 3, hash updated.
void TrnBoxMapSplit(ITerrain::BoxMap* map, uint32_t box);
// Box itself when present, else its nearest present ancestor (box 0 at
// worst).
uint32_t TrnBoxMapLowestPresent(const ITerrain::BoxMap* map, uint32_t box);
// Copies count, bits and hash, and moves rhs's leaf chain over (this map's
// own chain goes back to the allocator first).
void TrnBoxMapCopy(ITerrain::BoxMap* map, ITerrain::BoxMap* rhs);
// Lists the leaf boxes (present, not split) in walk order: level by level,
// by box number. The first four stay in place, the others go to a chain.
void TrnBoxMapBuildLeaves(ITerrain::BoxMap* map);
void TrnBoxMapFreeLeaves(ITerrain::BoxMap* map);
// The listed leaves into out (room for BOX_LEAVES_MAX); returns their count.
uint32_t TrnBoxMapGetLeaves(const ITerrain::BoxMap* map, uint16_t* out);
