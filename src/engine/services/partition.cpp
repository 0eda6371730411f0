/*
 * Keeps items filed by the map chunks their rectangles cover, so a query looks only at the chunks
 * it touches. Each pairing of an item with a chunk is one pooled tag that sits on two lists at
 * once, the item's and the chunk's, so either side can find and drop it. The link offset must be
 * set before an item is touched, and the grid created before updates, removals or queries. An
 * update turns a world rectangle into a chunk range, compares it with the range stored in the
 * item, and changes the tags to match; a query then gathers the chunks that hold tags.
 */
#include "engine/services/partition.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>

namespace {

// The map's visibility grid: a visibility bit covers 2 x 2 tiles and has 5
// mip levels, so a chunk is from 2 to 32 tiles wide.
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;

// The record lives inside the caller's item, so an item must stay alive at its address, and the
// offset unchanged, while it has tags.
PartitionItem* ItemRecord(const IPartition* p, void* item) {
    ASSERT(p->linkOffset != LINK_OFFSET_UNINIT);
    return reinterpret_cast<PartitionItem*>(static_cast<uint8_t*>(item) + p->linkOffset);
}

IPartition::Cell& CellAt(IPartition* p, uint32_t x, uint32_t y) { return p->cells[size_t(y) * p->dimsX + x]; }

bool InRange(uint32_t x, uint32_t y, const uint8_t r[4]) { return x >= r[0] && y >= r[1] && x < r[2] && y < r[3]; }
bool Empty(const uint8_t r[4]) { return r[2] <= r[0] || r[3] <= r[1]; }

// An item without tags is linked nowhere.
void ResetItem(PartitionItem* record) {
    std::fill(record->range, record->range + 4, 0);
    record->words[0] = record->words[1] = -1;
}

void FreeTag(IPartition* p, IPartition::Tag* tag) {
    tag->itemLink.Unlink();
    tag->cellLink.Unlink();
    p->tagPool.Free(tag);
}

// Unlinks the item's tags whose chunk lies outside keep (all of them when
// keep is empty); the item is reset when its last tag goes.
void RemoveTagsOutside(IPartition* p, PartitionItem* record, const uint8_t keep[4]) {
    // Taken before the tag may be freed, since freeing unlinks it and its own link then leads
    // nowhere useful.
    IPartition::Tag* next;
    for (IPartition::Tag* tag = record->tags.Head(); tag; tag = next) {
        next = record->tags.Next(tag);
        if (!InRange(tag->x, tag->y, keep))
            FreeTag(p, tag);
    }
    if (!record->tags.Head())
        ResetItem(record);
}

// One tag per chunk of add outside skip, row by row, at the end of the
// item's list and of each chunk's.
void AddTags(IPartition* p, void* item, PartitionItem* record, const uint8_t add[4], const uint8_t skip[4]) {
    for (uint32_t y = add[1]; y < add[3]; ++y)
        for (uint32_t x = add[0]; x < add[2]; ++x) {
            if (InRange(x, y, skip))
                continue;
            auto* tag = static_cast<IPartition::Tag*>(p->tagPool.Alloc(sizeof(IPartition::Tag), "IPartition::Tag"));
            tag->item = item;
            tag->x = uint8_t(x);
            tag->y = uint8_t(y);
            // The pool hands out raw storage with no constructor run, so both links need a valid
            // unlinked state before they join a list.
            TLink::InitPair(&tag->itemLink);
            record->tags.Link(tag, LIST_LINK_BEFORE);
            CellAt(p, x, y).tags.Link(tag, LIST_LINK_BEFORE);
        }
}

}  // namespace

static_assert(offsetof(IPartition::Tag, cellLink) == offsetof(IPartition::Tag, itemLink) + sizeof(TLink),
              "TLink::InitPair resets the two links together");

// Leaves linkOffset as the owner set it, and unlinks no items.
void PartitionInit(IPartition* partition) {
    partition->created = 0;
    partition->dimsX = partition->dimsY = 0;
    partition->inverseChunkSize = 0;
    partition->bounds = {};
    partition->rect = {};
    partition->cells.reset();
    partition->result.SetCount(0);
    partition->userWord = 0;
}

void PartitionDestroy(IPartition* partition) {
    PartitionRemoveAll(partition);
    partition->cells.reset();
    partition->tagPool.Destroy();
    partition->result.Free();
    partition->created = 0;
    partition->dimsX = partition->dimsY = 0;
}

void PartitionCreate(IPartition* partition, const PartitionRect& rect, uint32_t chunkTilesXy) {
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    // Together the asserts admit 2, 4, 8, 16 and 32: the limit is 1 << (1 + 5) = 64, itself
    // excluded.
    ASSERT(chunkTilesXy < (1u << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));
    // Must come before the dimensions change, because it walks the old cells by the old
    // dimensions. Items unlinked here are not put back; each needs a new update.
    PartitionRemoveAll(partition);
    const float size = float(chunkTilesXy) * PARTITION_TILE_SIZE;
    partition->inverseChunkSize = 1 / size;
    partition->rect = rect;
    // Rounds to the nearest whole chunk, so a rect 2.4 chunks wide gets 2 columns and its last
    // strip belongs to no chunk. Staying below 256 lets chunk coordinates and exclusive maxima fit
    // the bytes of tags and items.
    const int32_t dimsX = MathRoundToInt((rect.maxX - rect.minX) * partition->inverseChunkSize);
    const int32_t dimsY = MathRoundToInt((rect.maxY - rect.minY) * partition->inverseChunkSize);
    ASSERT_MSG(dimsX >= 0 && dimsX < 256, "m_dims.x < 256");
    ASSERT_MSG(dimsY >= 0 && dimsY < 256, "m_dims.y < 256");
    partition->dimsX = uint32_t(dimsX);
    partition->dimsY = uint32_t(dimsY);
    partition->bounds = {0, 0, partition->dimsX, partition->dimsY};
    partition->cells.reset(new IPartition::Cell[size_t(dimsX) * size_t(dimsY)]);
    float top = rect.maxY;
    for (uint32_t y = 0; y < partition->dimsY; ++y) {
        float minX = rect.minX;
        for (uint32_t x = 0; x < partition->dimsX; ++x) {
            float maxX = minX + size;
            CellAt(partition, x, y).rect = {minX, top - size, maxX, top};
            minX = maxX;
        }
        top -= size;
    }
    partition->created = 1;
}

void PartitionRemoveAll(IPartition* partition) {
    if (!partition->created)
        return;
    const size_t count = size_t(partition->dimsX) * partition->dimsY;
    for (size_t i = 0; i < count; ++i) {
        TList<IPartition::Tag>& tags = partition->cells[i].tags;
        while (IPartition::Tag* tag = tags.Head()) {
            // An item in several chunks is reset once for each of its tags, which does no harm.
            ResetItem(ItemRecord(partition, tag->item));
            FreeTag(partition, tag);
        }
    }
}

PartitionRange PartitionGetChunkRange(const IPartition* partition, const PartitionRect& rect) {
    const PartitionRect& P = partition->rect;
    // The caller's coordinate goes first on purpose: std::max and std::min return their first
    // argument when the comparison is false, so a NaN survives to the test below.
    float minX = std::max(rect.minX, P.minX), minY = std::max(rect.minY, P.minY);
    float maxX = std::min(rect.maxX, P.maxX), maxY = std::min(rect.maxY, P.maxY);
    // Also refuses a rect with a coordinate that is not a number.
    if (!(maxX > minX) || !(maxY > minY))
        return {0, 0, 0, 0};
    const float inv = partition->inverseChunkSize;
    // Floor for the start and ceiling for the exclusive end take in partly covered chunks. With
    // 192-unit chunks and P from 0 to 768, y from 500 to 700 gives rows floor(0.35) = 0 to
    // ceil(1.40) = 2. The y axis is flipped, so maxY yields the first row. The end can exceed the
    // grid when the dimensions were rounded down; callers clamp it.
    return {MathFloorToUnsigned((minX - P.minX) * inv), MathFloorToUnsigned((P.maxY - maxY) * inv),
            MathCeilToUnsigned((maxX - P.minX) * inv), MathCeilToUnsigned((P.maxY - minY) * inv)};
}

// The result points into the cells and lasts until the next query or creation. An item spanning
// several chunks turns up in each of their cells.
void PartitionQueryRange(IPartition* partition, const PartitionRange& range) {
    ASSERT_MSG(partition->created, "m_created");
    const PartitionRange& b = partition->bounds;
    const uint32_t minX = std::max(range.minX, b.minX), minY = std::max(range.minY, b.minY);
    const uint32_t maxX = std::min(range.maxX, b.maxX), maxY = std::min(range.maxY, b.maxY);
    partition->result.SetCount(0);
    for (uint32_t y = minY; y < maxY; ++y)
        for (uint32_t x = minX; x < maxX; ++x) {
            IPartition::Cell& cell = CellAt(partition, x, y);
            if (cell.tags.Head())
                partition->result.Add(&cell);
        }
}

void PartitionInsertCircle(IPartition* partition, void* item, float x, float y, float radius) {
    PartitionUpdate(partition, item, {x - radius, y - radius, x + radius, y + radius});
}

void PartitionUpdate(IPartition* partition, void* item, const PartitionRect& rect) {
    ASSERT_MSG(partition->created, "m_created");
    PartitionRange range = PartitionGetChunkRange(partition, rect);
    // Within the bounds, so each fits its byte.
    range.maxX = std::min(range.maxX, partition->dimsX);
    range.maxY = std::min(range.maxY, partition->dimsY);
    const uint8_t next[4] = {uint8_t(range.minX), uint8_t(range.minY), uint8_t(range.maxX), uint8_t(range.maxY)};
    if (Empty(next)) {
        PartitionRemove(partition, item);
        return;
    }
    PartitionItem* record = ItemRecord(partition, item);
    uint8_t old[4];
    std::copy(record->range, record->range + 4, old);
    // An unlinked item's range is all zero and next is not empty here, so equality means the tags
    // already match.
    if (std::equal(old, old + 4, next))
        return;
    const uint8_t both[4] = {std::max(old[0], next[0]), std::max(old[1], next[1]), std::min(old[2], next[2]),
                             std::min(old[3], next[3])};
    const bool oldInside = old[0] >= next[0] && old[1] >= next[1] && old[2] <= next[2] && old[3] <= next[3];
    // On a partial overlap only the difference changes: from {2,2,4,4} to {3,2,5,4} the shared
    // part is {3,2,4,4}, so column 2 loses two tags and column 4 gains two. With no overlap, or
    // when the old range lies inside the new, all tags are rebuilt, which also sets the item's
    // words to -1.
    if (Empty(both) || oldInside) {
        static const uint8_t none[4] = {0, 0, 0, 0};
        RemoveTagsOutside(partition, record, none);
        AddTags(partition, item, record, next, none);
    } else {
        RemoveTagsOutside(partition, record, both);
        AddTags(partition, item, record, next, both);
    }
    // Stored last, because removing the final tag above zeroes the range.
    std::copy(next, next + 4, record->range);
}

void PartitionRemove(IPartition* partition, void* item) {
    ASSERT_MSG(partition->created, "m_created");
    PartitionItem* record = ItemRecord(partition, item);
    ResetItem(record);
    while (IPartition::Tag* tag = record->tags.Head())
        FreeTag(partition, tag);
}

void PartitionRebaseRect(int32_t rect[4], const int32_t origin[2], uint32_t level) {
    ASSERT(level <= 4);
    const uint32_t s = 4 - level;
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const int32_t start = rect[axis];
        // Level 2 gives s = 2: start 13 with origin 5 becomes 1 + (3 - 5 + 12) * 4 = 41, and an
        // end of 17 becomes 45. The multiplication stands in for a left shift because the bracket
        // can be negative.
        int32_t moved = (start & ((1 << s) - 1)) + (((start >> s) - origin[axis] + 12) * (1 << s));
        moved = std::max(moved, 0);
        // Uses the clamped start, so the rect keeps its width even when it is pushed back to 0.
        rect[axis + 2] += moved - start;
        rect[axis] = moved;
    }
}
