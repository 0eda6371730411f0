/*
 * Manages the chunk records of a terrain grid and what they hold. Acquiring an empty cell takes a
 * record from the reuse list or creates one, then resets it; releasing closes its handles and
 * parks the record; destroying the table frees live and parked records alike. The edge lists of
 * all tables draw nodes from one pool, which counts its users to know when its blocks can go. The
 * pool and the scratch stacks are plain statics without locking, so calls that use them must not
 * overlap.
 */
#include "engine/map/terrain/trnchunk.h"

#include "engine/map/terrain/trnchunk_internal.h"
#include "engine/map/terrain/trnupdategeo.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/shared/space.h"

#include <cstring>

namespace {

// Edge-split nodes come in blocks of 32 from one pool for all terrains. The
// pool lives while any chunk record does (four users each, one per list)
// and gives its blocks back when the last one goes.
constexpr uint32_t EDGE_NODES_PER_BLOCK = 32;

struct EdgeBlock {
    EdgeBlock* next;
    ITerrain::EdgeNode nodes[EDGE_NODES_PER_BLOCK];
};

// users counts the edge lists that may still push, inUse the nodes currently in lists. Free nodes
// lie inside the blocks, so no block can be freed on its own.
struct EdgePool {
    EdgeBlock* blocks = nullptr;
    ITerrain::EdgeNode* freeList = nullptr;
    uint32_t users = 0;
    uint32_t inUse = 0;
};

EdgePool s_edgePool;
// A null entry means the stack is free; each has one holder between take and return.
void* s_stack[TRN_SCRATCH_STACKS];

void EdgePoolAddUsers(uint32_t n) { s_edgePool.users += n; }

void EdgePoolRemoveUsers(uint32_t n) {
    ASSERT(s_edgePool.users >= n);
    s_edgePool.users -= n;
    if (s_edgePool.users)
        return;
    // A node still in a list would dangle once its block is freed, so lists must be cleared before
    // their users are removed.
    ASSERT(!s_edgePool.inUse);
    while (EdgeBlock* block = s_edgePool.blocks) {
        s_edgePool.blocks = block->next;
        MemFree(block);
    }
    s_edgePool.freeList = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Edge lists

void TrnEdgeListPush(ITerrain::EdgeList* list, uint32_t box) {
    ASSERT(s_edgePool.users);
    // An empty free list gains 32 nodes at once. Boxes are pushed at the front, so a list reads
    // back newest first.
    if (!s_edgePool.freeList) {
        EdgeBlock* block = static_cast<EdgeBlock*>(MEM_ALLOC(sizeof(EdgeBlock)));
        block->next = s_edgePool.blocks;
        s_edgePool.blocks = block;
        for (ITerrain::EdgeNode& node : block->nodes) {
            node.next = s_edgePool.freeList;
            s_edgePool.freeList = &node;
        }
    }
    ITerrain::EdgeNode* node = s_edgePool.freeList;
    s_edgePool.freeList = node->next;
    node->box = uint16_t(box);
    node->next = list->m_head;
    list->m_head = node;
    ++list->m_count;
    ++s_edgePool.inUse;
}

void TrnEdgeListClear(ITerrain::EdgeList* list) {
    while (ITerrain::EdgeNode* node = list->m_head) {
        list->m_head = node->next;
        node->next = s_edgePool.freeList;
        s_edgePool.freeList = node;
        --s_edgePool.inUse;
    }
    list->m_count = 0;
}

uint32_t TrnEdgeNodesInUse() { return s_edgePool.inUse; }

// ---------------------------------------------------------------------------
// Scratch stacks

void* TrnScratchTake(uint32_t index) {
    ASSERT(index < TRN_SCRATCH_STACKS);   // index < arrsize(s_stack)
    ASSERT(!s_stack[index]);
    s_stack[index] = SpaceAlloc(TRN_SCRATCH_STACK_BYTES, false);
    return s_stack[index];
}

void* TrnScratchGet(uint32_t index) {
    ASSERT(index < TRN_SCRATCH_STACKS);
    ASSERT(s_stack[index]);
    return s_stack[index];
}

void TrnScratchReturn(uint32_t index) {
    ASSERT(index < TRN_SCRATCH_STACKS);
    ASSERT(s_stack[index]);
    SpaceFree(s_stack[index]);
    s_stack[index] = nullptr;
}

// ---------------------------------------------------------------------------
// The chunk table

void TrnChunkTableCreate(ITerrain::ChunkTable* table, TrnCoord gridDims) {
    TrnChainCreate(&table->m_chunkBuffer);
    table->m_gridDims = gridDims;
    const size_t cells = size_t(gridDims.x) * gridDims.y;
    table->m_grid = static_cast<ITerrain::Chunk**>(MEM_ALLOC_ZERO((cells ? cells : 1) * sizeof(ITerrain::Chunk*)));
}

namespace {

// Expects the handles to be closed already, since only memory is given back here. The edge lists
// are emptied before the users are removed, because the pool asserts that no node is out when its
// count reaches 0.
void ChunkFree(ITerrain::Chunk* chunk) {
    TrnChunkFreeIndices(chunk);
    ASSERT(chunk->m_peakField);
    // m_errorField points into this same allocation and needs no free of its own.
    MemFree(chunk->m_peakField);
    for (ITerrain::EdgeList& list : chunk->edgeSplits)
        TrnEdgeListClear(&list);
    TrnBoxMapFreeLeaves(&chunk->current);
    TrnBoxMapFreeLeaves(&chunk->previous);
    delete chunk;
    EdgePoolRemoveUsers(DIRECTIONS);
}

}  // namespace

void TrnChunkTableDestroy(ITerrain::ChunkTable* table) {
    const uint32_t cells = table->m_gridDims.x * table->m_gridDims.y;
    for (uint32_t i = 0; i < cells; ++i) {
        if (ITerrain::Chunk* chunk = table->m_grid[i]) {
            TrnChunkDestroy(chunk);
            ChunkFree(chunk);
        }
    }
    // Parked records went through TrnChunkDestroy when they were released, so only their memory
    // remains.
    while (ITerrain::Chunk* chunk = table->m_reuse.Head()) {
        chunk->reuseLink.Unlink();
        ChunkFree(chunk);
    }
    MemFree(table->m_grid);
    table->m_grid = nullptr;
    table->m_gridDims = {0, 0};
    // Last, because the box maps were initialised with this store and their leaves are freed
    // above.
    TrnChainDestroy(&table->m_chunkBuffer);
}

ITerrain::Chunk* TrnChunkTableGet(const ITerrain::ChunkTable* table, TrnCoord coord) {
    ASSERT(coord.x < table->m_gridDims.x);
    ASSERT(coord.y < table->m_gridDims.y);
    return table->m_grid[coord.y * table->m_gridDims.x + coord.x];
}

ITerrain::Chunk* TrnChunkAcquire(ITerrain::ChunkTable* table, TrnCoord coord) {
    ASSERT(coord.x < table->m_gridDims.x);
    ASSERT(coord.y < table->m_gridDims.y);
    // A reference into the grid, so the assignment at the end fills the cell. An occupied cell
    // returns its chunk as it stands, without a reset.
    ITerrain::Chunk*& slot = table->m_grid[coord.y * table->m_gridDims.x + coord.x];
    if (slot)
        return slot;
    ITerrain::Chunk* chunk = table->m_reuse.Head();
    if (chunk) {
        ASSERT(chunk->FlagTest(CHUNK_FLAG_DESTROYED));
        chunk->reuseLink.Unlink();
    } else {
        // A new record must start with m_peakField, the index buffer and the handles null, since
        // TrnChunkReset tests or frees them.
        chunk = new ITerrain::Chunk;
        TrnBoxMapInit(&chunk->current, &table->m_chunkBuffer);
        TrnBoxMapInit(&chunk->previous, &table->m_chunkBuffer);
        EdgePoolAddUsers(DIRECTIONS);
    }
    TrnChunkReset(chunk, table);
    // Set after the reset, which clears it; the world origin stays 0 until TrnChunkSetCoord.
    chunk->coord = coord;
    slot = chunk;
    return chunk;
}

void TrnChunkCursorInit(ITerrain::ChunkCursor* cursor, const ITerrain::ChunkTable* table, TrnRect rect) {
    ASSERT(rect.x1 <= table->m_gridDims.x && rect.y1 <= table->m_gridDims.y);
    ASSERT(rect.x1 >= rect.x0 && rect.y1 >= rect.y0);
    cursor->m_mgr = table;
    cursor->rect = rect;
    cursor->x = rect.x0;
    // x1 and y1 are exclusive. A rectangle without width starts on its end row, because the
    // equality test in TrnChunkCursorNext would never match and x would run on.
    cursor->y = rect.x0 < rect.x1 ? rect.y0 : rect.y1;
}

ITerrain::Chunk* TrnChunkCursorNext(ITerrain::ChunkCursor* cursor) {
    while (cursor->y < cursor->rect.y1) {
        ITerrain::Chunk* chunk = cursor->m_mgr->m_grid[cursor->y * cursor->m_mgr->m_gridDims.x + cursor->x];
        // The position moves on before the chunk is returned, so the caller may release that chunk
        // and go on iterating. Columns 2..3 of rows 1..2 come as (2,1), (3,1), (2,2), (3,2).
        if (++cursor->x == cursor->rect.x1) {
            cursor->x = cursor->rect.x0;
            ++cursor->y;
        }
        if (chunk)
            return chunk;
    }
    return nullptr;
}

void TrnChunkRelease(ITerrain::ChunkTable* table, TrnCoord coord) {
    ITerrain::Chunk* chunk = TrnChunkTableGet(table, coord);
    ASSERT(chunk);
    // Neighbours point back through the opposite direction, which d ^ 1 must yield. Without this
    // they would keep pointers to a record that may be reused for another cell.
    for (uint32_t d = 0; d < DIRECTIONS; ++d)
        if (ITerrain::Chunk* n = chunk->neighbours[d])
            n->neighbours[d ^ 1] = nullptr;
    TrnChunkDestroy(chunk);
    table->m_reuse.Link(chunk, LIST_LINK_BEFORE, nullptr);
    table->m_grid[coord.y * table->m_gridDims.x + coord.x] = nullptr;
}

void TrnChunkReset(ITerrain::Chunk* chunk, ITerrain::ChunkTable* table) {
    (void)table;
    chunk->coord = {0, 0};
    chunk->origin[0] = chunk->origin[1] = 0.0f;
    for (ITerrain::Chunk*& n : chunk->neighbours)
        n = nullptr;
    chunk->distance = 0.0f;
    for (float& h : chunk->cornerHeights)
        h = 0.0f;
    TrnChunkFreeIndices(chunk);
    chunk->minZ = chunk->maxZ = 0.0f;
    // One zeroed allocation holds both fields. It is made once per record; a reused record keeps
    // it with its previous contents.
    if (!chunk->m_peakField) {
        ASSERT(!chunk->m_errorField);
        chunk->m_peakField =
            static_cast<uint8_t*>(MEM_ALLOC_ZERO(ITerrain::PEAK_FIELD_BYTES + ITerrain::ERROR_FIELD_BYTES));
        chunk->m_errorField = chunk->m_peakField + ITerrain::PEAK_FIELD_BYTES;
    }
    TrnBoxMapFreeLeaves(&chunk->current);
    TrnBoxMapFreeLeaves(&chunk->previous);
    TrnBoxMapReset(&chunk->current);
    TrnBoxMapReset(&chunk->previous);
    chunk->inUse = &chunk->current;
    // A plain assignment, so CHUNK_FLAG_DESTROYED and the other old flags vanish here.
    chunk->flags = CHUNK_FLAG_GEOMETRY_DIRTY | CHUNK_FLAG_INITIAL;
    chunk->wantedTextureLevel = chunk->textureLevel = -1;
    chunk->triangleCount = 0;
    chunk->edgeBits = 0;
    for (ITerrain::EdgeList& list : chunk->edgeSplits)
        TrnEdgeListClear(&list);
    chunk->m_splitsToBeSent = 0;
    // The reset closes no handles, so a used record must have passed through TrnChunkDestroy.
    ASSERT(!chunk->installedGeoset && !chunk->stagedGeoset && !chunk->model && !chunk->outline);
}

void TrnChunkCloseHandle(HHandle* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

void TrnChunkDestroy(ITerrain::Chunk* chunk) {
    for (HHandle* handle : {&chunk->installedGeoset, &chunk->stagedGeoset, &chunk->installedMaterial,
                            &chunk->stagedMaterial, &chunk->model, &chunk->outline, &chunk->lightMap})
        TrnChunkCloseHandle(handle);
    TrnChunkFreeIndices(chunk);
    TrnBoxMapFreeLeaves(&chunk->current);
    TrnBoxMapFreeLeaves(&chunk->previous);
    chunk->FlagSet(CHUNK_FLAG_DESTROYED);
}

void TrnChunkSetCoord(ITerrain::Chunk* chunk, TrnCoord coord, const CRect& mapRect) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    chunk->coord = coord;
    chunk->origin[0] = mapRect.x0 + CHUNK_WORLD_SIZE * float(coord.x);
    // Rows count downward from the map's y1 edge, so row 3 begins three chunk sizes below it.
    chunk->origin[1] = mapRect.y1 - CHUNK_WORLD_SIZE * float(coord.y);
}

void TrnChunkStageGeoset(ITerrain::Chunk* chunk, HGrGeoset geoset) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    // The old handle is closed before the new one is duplicated, so the argument must not be the
    // staged handle itself. The chunk owns only its duplicate; the caller's handle stays with the
    // caller.
    TrnChunkCloseHandle(&chunk->stagedGeoset);
    chunk->stagedGeoset = geoset ? HandleDuplicate(geoset) : nullptr;
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
        chunk->FlagSet(CHUNK_FLAG_NEAR_GEOSET);
    else
        chunk->FlagClear(CHUNK_FLAG_NEAR_GEOSET);
}

void TrnChunkStageMaterial(ITerrain::Chunk* chunk, HGrMaterial material) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    TrnChunkCloseHandle(&chunk->stagedMaterial);
    chunk->stagedMaterial = material ? HandleDuplicate(material) : nullptr;
    // Records whether the chunk was near at the moment of staging, so a later change of
    // CHUNK_FLAG_NEAR leaves this answer alone.
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
        chunk->FlagSet(CHUNK_FLAG_NEAR_MATERIAL);
    else
        chunk->FlagClear(CHUNK_FLAG_NEAR_MATERIAL);
}

void TrnChunkSetLightMap(ITerrain::Chunk* chunk, HGrTexture texture) {
    ASSERT(!chunk->FlagTest(CHUNK_FLAG_DESTROYED));
    TrnChunkCloseHandle(&chunk->lightMap);
    chunk->lightMap = texture ? HandleDuplicate(texture) : nullptr;
}

void TrnChunkSetCornerHeights(ITerrain::Chunk* chunk, const float heights[4]) {
    std::memcpy(chunk->cornerHeights, heights, sizeof(chunk->cornerHeights));
}

void TrnChunkFreeIndices(ITerrain::Chunk* chunk) {
    MemFree(chunk->m_indexBuffer.indices);
    // Emptied so that a second call, as when a destroyed chunk is reset, doesn't free the same
    // buffer again.
    chunk->m_indexBuffer = {};
}

void TrnLinkNeighbours(ITerrain::ChunkTable* table, TrnCoord coord) {
    ITerrain::Chunk* chunk = TrnChunkTableGet(table, coord);
    ASSERT(chunk);
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ITerrain::Chunk* n = nullptr;
        TrnCoord at;
        if (TrnNeighbourCoord(coord, table->m_gridDims, d, &at)) {
            n = TrnChunkTableGet(table, at);
            // Unbuilt neighbours count as absent. The link is made from their side when this runs
            // for them, since both directions are written below.
            if (n && !n->FlagTest(CHUNK_FLAG_BUILT))
                n = nullptr;
        }
        chunk->neighbours[d] = n;
        if (!n)
            continue;
        n->neighbours[d ^ 1] = chunk;
        // Bit d of edgeBits says that the chunk across d has splits on the shared edge. Bits are
        // only added here, on both sides.
        if (chunk->edgeSplits[d].m_count)
            n->edgeBits |= uint8_t(1u << (d ^ 1));
        if (n->edgeSplits[d ^ 1].m_count)
            chunk->edgeBits |= uint8_t(1u << d);
    }
}

bool TrnNeighbourCoord(TrnCoord coord, TrnCoord dims, uint32_t dir, TrnCoord* out) {
    *out = coord;
    // out is written even when the result is false and may then lie outside the grid: from column
    // 7 of 8, east leaves 8. Use it only on true.
    switch (dir) {
    case DIR_WEST:
        if (!coord.x)
            return false;
        --out->x;
        return true;
    case DIR_EAST:
        ++out->x;
        return out->x < dims.x;
    case DIR_NORTH:
        if (!coord.y)
            return false;
        --out->y;
        return true;
    default:
        ASSERT(dir == DIR_SOUTH);
        ++out->y;
        return out->y < dims.y;
    }
}
