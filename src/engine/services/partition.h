// The spatial partition of a map's ground plane.
//
// A map rectangle is divided into square chunks, and each item (a light, an
// agent view, a map object) is linked into every chunk its bounding square
// covers, so that a query over an area visits only the chunks it touches.
// Moving items are relinked chunk by chunk: only the chunks that enter or
// leave an item's range change, and tags come from a pool of fixed-size
// nodes, so a moving item allocates nothing in the steady state. World
// coordinates are floats with y upward; chunk rows count from the top
// (largest y) down. Everything runs on the thread that owns the partition.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/pool.h"

#include <cstdint>
#include <memory>

// A world rectangle.
struct PartitionRect {
    float minX, minY, maxX, maxY;
};
// A range of chunks, maxima exclusive.
struct PartitionRange {
    uint32_t minX, minY, maxX, maxY;
};

// A map tile is 96 world units.
constexpr float PARTITION_TILE_SIZE = 96.0f;

struct IPartition {
    // One item in one chunk, on the item's list and on the chunk's.
    struct Tag {
        void* item;
        uint8_t x, y;
        TLink itemLink;
        TLink cellLink;
    };
    struct Cell {
        TList<Tag> tags{&Tag::cellLink};
        PartitionRect rect;
    };

    uint32_t created = 0;
    uint32_t dimsX = 0, dimsY = 0;
    float inverseChunkSize = 0;
    PartitionRange bounds{};
    PartitionRect rect{};
    std::unique_ptr<Cell[]> cells;   // dimsX x dimsY, row 0 at the top
    TPool tagPool;
    // Where, inside every item, the item's PartitionItem lies; set by the
    // owner before use.
    uint32_t linkOffset = LINK_OFFSET_UNINIT;
    // What the last query found.
    TArray<Cell*> result{64};
    // For the owner (the agent views count their queries in it).
    uint32_t userWord = 0;
};

// The record every item holds at the partition's link offset: its tags and
// its current chunk range (all zero when it is linked nowhere). The
// partition sets the two words to -1 whenever it unlinks the item entirely.
struct PartitionItem {
    TList<IPartition::Tag> tags{&IPartition::Tag::itemLink};
    uint8_t range[4] = {0, 0, 0, 0};
    int32_t words[2] = {-1, -1};
};

// Empty and not created.
void PartitionInit(IPartition* partition);
// Unlinks every item and frees the cells, the tags and the result.
void PartitionDestroy(IPartition* partition);
// Divides rect into chunks of chunkTilesXy tiles a side: a power of two from
// 2 below 64, and fewer than 256 chunks each way (the callers check map
// data before). Creating again first unlinks every item.
void PartitionCreate(IPartition* partition, const PartitionRect& rect, uint32_t chunkTilesXy);
// Unlinks every item; nothing when not created.
void PartitionRemoveAll(IPartition* partition);
// The chunks rect covers, or all zero when it misses the partition.
PartitionRange PartitionGetChunkRange(const IPartition* partition, const PartitionRect& rect);
// Fills partition->result with the cells of range that hold a tag, row by
// row from the top.
void PartitionQueryRange(IPartition* partition, const PartitionRange& range);
// Links item to the chunks its square (x - r, y - r, x + r, y + r) covers.
void PartitionInsertCircle(IPartition* partition, void* item, float x, float y, float radius);
// Relinks item to the chunks rect covers; a rect that misses the partition
// unlinks it.
void PartitionUpdate(IPartition* partition, void* item, const PartitionRect& rect);
// Unlinks item from every chunk.
void PartitionRemove(IPartition* partition, void* item);
// For the map's visibility partitions: a tile rect (minX, minY, maxX,
// maxY) moved to a level's origin (x, y). With s = 4 - level, each axis' start becomes (start mod 2^s) +
// (((start >> s) - origin + 12) << s), at least 0, and its end moves with it.
void PartitionRebaseRect(int32_t rect[4], const int32_t origin[2], uint32_t level);
