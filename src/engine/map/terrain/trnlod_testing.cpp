/*
 * Builds a terrain of chunks from given heights and brings its triangles up to date for a camera.
 * Create fills the height grid but builds no chunk; each update first brings the built chunks in
 * line with the active rect, then refines, triangulates, stitches and models them. The steps hand
 * work on through two lists of chunks and stitch requests, and a byte per chunk gathers which
 * index lists must be rebuilt. The triangle readers at the end show the state the last update
 * left.
 */
#include "engine/map/terrain/trnlod_testing.h"

#include "engine/map/terrain/trnerror.h"
#include "engine/map/terrain/trnupdategeo.h"

void TrnLodWorldCreate(TrnLodWorld* world, TrnCoord chunkDims, const std::vector<float>& heights) {
    const TrnCoord dims = {chunkDims.x * CHUNK_SIZE, chunkDims.y * CHUNK_SIZE};
    // Samples sit on tile corners, so there is one more than tiles each way: 2 x 1 chunks of 32
    // tiles need 65 x 33 = 2145 heights.
    ASSERT(heights.size() == size_t(dims.x + 1) * (dims.y + 1));
    TrnMapMgrCreate(&world->mapMgr, dims);
    for (uint32_t y = 0; y <= dims.y; ++y)
        for (uint32_t x = 0; x <= dims.x; ++x)
            world->mapMgr.heights.Cell(x, y) = heights[size_t(y) * (dims.x + 1) + x];
    TrnChunkTableCreate(&world->table, chunkDims);
    world->chunkDims = chunkDims;
    world->mapRect = {0.0f, 0.0f, XY_DIST * float(dims.x), XY_DIST * float(dims.y)};
    world->active = {0, 0, chunkDims.x, chunkDims.y};
}

void TrnLodWorldDestroy(TrnLodWorld* world) {
    TrnChunkTableDestroy(&world->table);
    TrnMapMgrDestroy(&world->mapMgr);
}

namespace {

void BuildChunks(TrnLodWorld* world) {
    const TrnRect& a = world->active;
    // The previous active rect isn't kept, so the whole table is searched for chunks now outside
    // it. They are released before new ones are acquired, which lets their records be reused.
    for (uint32_t cy = 0; cy < world->chunkDims.y; ++cy)
        for (uint32_t cx = 0; cx < world->chunkDims.x; ++cx)
            if ((cx < a.x0 || cx >= a.x1 || cy < a.y0 || cy >= a.y1) && TrnChunkTableGet(&world->table, {cx, cy}))
                TrnChunkRelease(&world->table, {cx, cy});
    for (uint32_t cy = world->active.y0; cy < world->active.y1; ++cy) {
        for (uint32_t cx = world->active.x0; cx < world->active.x1; ++cx) {
            const TrnCoord coord = {cx, cy};
            // A chunk that stays active keeps its splits and fields, so a change to the heights
            // after it was built doesn't reach it here.
            if (TrnChunkTableGet(&world->table, coord))
                continue;
            ITerrain::Chunk* chunk = TrnChunkAcquire(&world->table, coord);
            TrnChunkSetCoord(chunk, coord, world->mapRect);
            const TBlockGrid<float>& h = world->mapMgr.heights;
            const uint32_t x0 = cx * CHUNK_SIZE, y0 = cy * CHUNK_SIZE;
            // Two corners of the chunk's first row, then two of its last. The far ones are also
            // the next chunk's first samples, so neighbours agree on their shared border.
            const float corners[4] = {h.Cell(x0, y0), h.Cell(x0 + CHUNK_SIZE, y0), h.Cell(x0, y0 + CHUNK_SIZE),
                                      h.Cell(x0 + CHUNK_SIZE, y0 + CHUNK_SIZE)};
            TrnChunkSetCornerHeights(chunk, corners);
            TrnUpdatePeakField(&world->mapMgr, coord, chunk->m_peakField, &chunk->minZ, &chunk->maxZ);
            TrnComputeBoxErrors(&world->mapMgr, coord, chunk->m_errorField);
            chunk->FlagClear(CHUNK_FLAG_GEOMETRY_DIRTY);
            // The first build stages the chunk's geoset, which has it
            // triangulated whatever its splits.
            chunk->FlagSet(CHUNK_FLAG_BUILT | CHUNK_FLAG_REGEOSET);
            // Linking waits until the chunk's coord, heights and fields are set, because from here
            // on its neighbours can reach it.
            TrnLinkNeighbours(&world->table, coord);
        }
    }
}

}  // namespace

void TrnLodWorldUpdate(TrnLodWorld* world, const CVector3& camera) {
    BuildChunks(world);
    const TrnCoord dims = world->chunkDims;
    TArray<TrnCoord> triangulation;
    TArray<ITerrain::StitchRequest> stitches;
    // One byte per chunk, row by row: with 3 chunks per row, chunk (2, 1) is entry 5. Marking a
    // chunk twice is harmless, so it is modeled once however many requests touch it.
    std::vector<uint8_t> model(size_t(dims.x) * dims.y, 0);

    // Every built chunk is refined before any is triangulated, so that splits exchanged across
    // borders all belong to the same camera.
    for (uint32_t cy = 0; cy < dims.y; ++cy) {
        for (uint32_t cx = 0; cx < dims.x; ++cx) {
            ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, {cx, cy});
            if (!chunk)
                continue;
            TrnChunkUpdateDistance(chunk, camera, world->quality);
            TrnChunkRefine(chunk, camera, &triangulation);
        }
    }
    world->triangulated = world->stitched = world->modeled = 0;
    world->modeledChunks.clear();
    // Triangulating is handed this same list and can add to it, so the count is read again on each
    // pass and the coord is copied out instead of held by reference.
    for (uint32_t i = 0; i < triangulation.Count(); ++i) {
        const TrnCoord coord = triangulation[i];
        ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, coord);
        TrnChunkTriangulate(chunk, dims, &stitches, &triangulation);
        TrnChunkSendEdgeSplits(chunk, &stitches);
        model[coord.y * dims.x + coord.x] = 1;
        ++world->triangulated;
    }
    // Applying splits can queue further requests, so this loop too runs until the growing list is
    // used up. The request is a copy because an append may move the array's storage.
    for (uint32_t i = 0; i < stitches.Count(); ++i) {
        const ITerrain::StitchRequest request = stitches[i];
        ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, {request.x, request.y});
        ITerrain::Chunk* neighbour = chunk->neighbours[request.dir];
        TrnChunkApplyEdgeSplits(chunk, dims, neighbour, request.dir, &stitches);
        // The splits of the requesting chunk change the chunk across the border, so it is the
        // neighbour whose indices must be rebuilt. The neighbour is null while that side isn't
        // linked.
        if (neighbour)
            model[neighbour->coord.y * dims.x + neighbour->coord.x] = 1;
        ++world->stitched;
    }
    // Modeling waits for the last stitch, since an index list built earlier could miss vertices
    // that a later request adds along a border.
    for (uint32_t cy = 0; cy < dims.y; ++cy) {
        for (uint32_t cx = 0; cx < dims.x; ++cx) {
            if (!model[cy * dims.x + cx])
                continue;
            ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, {cx, cy});
            // The old index list is given up before a new one is built in its place.
            TrnChunkFreeIndices(chunk);
            chunk->FlagSet(CHUNK_FLAG_AWAITING_MODELING);
            TrnChunkBuildIndices(chunk);
            chunk->triangleCount = chunk->m_indexBuffer.count / 3;
            ++world->modeled;
            world->modeledChunks.push_back({cx, cy});
        }
    }
}

// Appends to xy without clearing it, so callers can gather several chunks in one list. A chunk
// that isn't built adds nothing.
void TrnLodChunkTriangles(const TrnLodWorld* world, TrnCoord coord, std::vector<uint32_t>* xy) {
    const ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, coord);
    if (!chunk)
        return;
    const uint32_t x0 = coord.x * CHUNK_SIZE, y0 = coord.y * CHUNK_SIZE;
    if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
        for (uint32_t r = 0; r < CHUNK_SIZE; ++r) {
            for (uint32_t c = 0; c < CHUNK_SIZE; ++c) {
                // The two halves of the tile as the quads' indices cut and
                // wind them: (c, r), (c + 1, r), (c, r + 1) and (c, r + 1),
                // (c + 1, r), (c + 1, r + 1).
                const uint32_t tris[2][6] = {{c, r, c + 1, r, c, r + 1}, {c, r + 1, c + 1, r, c + 1, r + 1}};
                // Even entries are x and odd ones y. In chunk (1, 0) with 32 tiles a side, the
                // first triangle of tile (0, 0) becomes (32, 0), (33, 0), (32, 1).
                for (const auto& tri : tris)
                    for (uint32_t i = 0; i < 6; ++i)
                        xy->push_back(tri[i] + (i % 2 ? y0 : x0));
            }
        }
        return;
    }
    for (uint32_t i = 0; i < chunk->m_indexBuffer.count; ++i) {
        const uint16_t v = chunk->m_indexBuffer.indices[i];
        // Indices name vertices by number, not by row and column; the shared tables give each
        // number's place within the chunk.
        xy->push_back(x0 + g_trnTables.vertX[v]);
        xy->push_back(y0 + g_trnTables.vertY[v]);
    }
}

// Counts near chunks as two triangles per tile, the same as TrnLodChunkTriangles emits, which is
// 2048 for a chunk of 32 x 32 tiles.
uint32_t TrnLodTriangleCount(const TrnLodWorld* world) {
    uint32_t count = 0;
    for (uint32_t cy = 0; cy < world->chunkDims.y; ++cy)
        for (uint32_t cx = 0; cx < world->chunkDims.x; ++cx) {
            const ITerrain::Chunk* chunk = TrnChunkTableGet(&world->table, {cx, cy});
            if (chunk)
                count += chunk->FlagTest(CHUNK_FLAG_NEAR) ? CHUNK_SIZE * CHUNK_SIZE * 2 : chunk->m_indexBuffer.count / 3;
        }
    return count;
}
