#include "engine/map/terrain/trnchunk.h"

#include "engine/map/terrain/trnchunk_internal.h"
#include "base/rtl/mem/mem.h"

#include <cstring>
#include <initializer_list>

// A leaf box is drawn from its triangle tree, split so that it has no
// T-junction inside (splitting a triangle splits the one across its
// hypotenuse, forcing that one's ancestors first). A split whose hypotenuse
// lies on the box's border puts a vertex there; the box across must carry
// it too, so the split is recorded: inside the chunk as a request that the
// box across refine its side to that vertex, on the chunk's border in the
// edge-split list that the neighbour applies when it is stitched. Each leaf
// also refines its sides down to the corners of smaller boxes across them.
// Vertices are only ever added, so the requests end; at the end both sides
// of every box border carry the same vertices.

namespace {

struct SplitRequest {
    uint16_t box;
    uint16_t edge;
};
// One request per triangle that can be split: the scratch stack holds them all.
constexpr uint32_t REQUESTS_MAX = TRN_SCRATCH_STACK_BYTES / sizeof(SplitRequest);
static_assert(REQUESTS_MAX == TRN_TRI_COUNT);

// The triangulation's state, shared by the chunk being worked on.
struct TriState {
    ITerrain::Chunk* chunk;
    TrnCoord chunkDims;
    TArray<ITerrain::StitchRequest>* stitchList;
    SplitRequest* requests;
    uint32_t requestCount;
};

// The old edge lists of the chunk being triangulated.
ITerrain::EdgeList s_oldLists[DIRECTIONS];

struct Leaf {
    uint32_t box;
    TrnBoxInfo info;
};

bool TriPresent(const ITerrain::BoxMap* map, const Leaf& leaf, uint32_t tri) {
    return map->IsTriPresent(leaf.info.bitOffset + tri);
}

bool TriIsSplit(const ITerrain::BoxMap* map, const Leaf& leaf, uint32_t tri) {
    return tri < TrnTriFirstFinest(leaf.info.size) && TriPresent(map, leaf, 2 * tri + 2);
}

void TriMarkSplit(ITerrain::BoxMap* map, const Leaf& leaf, uint32_t tri) {
    map->SetTriPresent(leaf.info.bitOffset + 2 * tri + 2);
    map->SetTriPresent(leaf.info.bitOffset + 2 * tri + 3);
}

// Whether vertex v of the 32-unit box lies on side dir.
bool OnSide(uint32_t v, uint32_t dir) {
    switch (dir) {
    case DIR_WEST:
        return g_trnTables.vertX[v] == 0;
    case DIR_EAST:
        return g_trnTables.vertX[v] == 32;
    case DIR_NORTH:
        return g_trnTables.vertY[v] == 0;
    default:
        return g_trnTables.vertY[v] == 32;
    }
}

// Whether (x, y) lies on the closed segment between vertices a and b, both
// on one box side.
bool OnSegment(uint32_t a, uint32_t b, uint32_t x, uint32_t y) {
    const uint32_t ax = g_trnTables.vertX[a], ay = g_trnTables.vertY[a];
    const uint32_t bx = g_trnTables.vertX[b], by = g_trnTables.vertY[b];
    const uint32_t x0 = ax < bx ? ax : bx, x1 = ax < bx ? bx : ax;
    const uint32_t y0 = ay < by ? ay : by, y1 = ay < by ? by : ay;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Whether a side of triangle tri lies on box side dir and holds (x, y).
bool TriTouches(uint32_t tri, uint32_t dir, uint32_t x, uint32_t y) {
    const TrnTriInfo& t = g_trnTables.tri[tri];
    const uint16_t corners[3] = {t.apex, t.left, t.right};
    for (uint32_t i = 0; i < 3; ++i) {
        const uint32_t a = corners[i], b = corners[(i + 1) % 3];
        if (OnSide(a, dir) && OnSide(b, dir) && OnSegment(a, b, x, y))
            return true;
    }
    return false;
}

void RecordSplit(TriState* st, const Leaf& leaf, uint32_t tri);

// Splits triangle tri of the leaf, and the one across its hypotenuse.
void SplitTri(TriState* st, const Leaf& leaf, uint32_t tri) {
    ITerrain::BoxMap* map = &st->chunk->current;
    ASSERT(tri < TrnTriFirstFinest(leaf.info.size));
    if (TriIsSplit(map, leaf, tri))
        return;
    ASSERT(TriPresent(map, leaf, tri));
    const uint32_t partner = g_trnTables.tri[tri].partner;
    if (partner == TRN_NONE) {
        TriMarkSplit(map, leaf, tri);
        RecordSplit(st, leaf, tri);
        return;
    }
    if (!TriPresent(map, leaf, partner)) {
        // A triangulation without T-junctions has the triangle across at most
        // one level coarser: the partner's parent is there.
        ASSERT(partner >= 2);   // success
        SplitTri(st, leaf, partner / 2 - 1);
    }
    TriMarkSplit(map, leaf, tri);
    if (!TriIsSplit(map, leaf, partner))
        TriMarkSplit(map, leaf, partner);
}

// Splits the leaf's triangles along side dir until (x, y), in the chunk's
// tiles, is a vertex there.
void EnsureVertex(TriState* st, const Leaf& leaf, uint32_t dir, uint32_t x, uint32_t y) {
    const uint32_t s = leaf.info.size;
    ASSERT(x >= leaf.info.x && x <= leaf.info.x + s && y >= leaf.info.y && y <= leaf.info.y + s);
    const uint32_t lx = (x - leaf.info.x) * (32 / s), ly = (y - leaf.info.y) * (32 / s);
    uint32_t tri = dir == DIR_WEST || dir == DIR_NORTH ? 0 : 1;
    ASSERT(TriTouches(tri, dir, lx, ly));
    for (;;) {
        const TrnTriInfo& t = g_trnTables.tri[tri];
        for (uint16_t v : {t.apex, t.right, t.left})
            if (g_trnTables.vertX[v] == lx && g_trnTables.vertY[v] == ly)
                return;
        SplitTri(st, leaf, tri);
        if (g_trnTables.vertX[t.mid] == lx && g_trnTables.vertY[t.mid] == ly)
            return;
        const uint32_t first = 2 * tri + 2;
        tri = TriTouches(first, dir, lx, ly) ? first : first + 1;
        ASSERT(TriTouches(tri, dir, lx, ly));
    }
}

void GetLeaf(uint32_t box, Leaf* leaf) {
    leaf->box = box;
    TrnBoxGetInfo(box, &leaf->info);
}

// The midpoint of side dir of a box, in the chunk's tiles.
void SideMidpoint(const TrnBoxInfo& info, uint32_t dir, uint32_t* x, uint32_t* y) {
    const uint32_t half = info.size / 2;
    *x = info.x + (dir == DIR_WEST ? 0 : dir == DIR_EAST ? info.size : half);
    *y = info.y + (dir == DIR_NORTH ? 0 : dir == DIR_SOUTH ? info.size : half);
}

// The triangle's hypotenuse lies on the leaf's side: the box across that
// stretch must carry its midpoint.
void RecordSplit(TriState* st, const Leaf& leaf, uint32_t tri) {
    ITerrain::Chunk* chunk = st->chunk;
    const TrnTriInfo& t = g_trnTables.tri[tri];
    const uint32_t dir = t.hypDir;
    if (dir >= DIRECTIONS) {
        ASSERT(!"No valid case for switch variable 'edge'");
        return;
    }
    const uint32_t s = leaf.info.size;
    const uint32_t ax = g_trnTables.vertX[t.left], ay = g_trnTables.vertY[t.left];
    const uint32_t bx = g_trnTables.vertX[t.right], by = g_trnTables.vertY[t.right];
    const uint32_t length = ((ax > bx ? ax - bx : bx - ax) + (ay > by ? ay - by : by - ay)) * s / 32;
    ASSERT(length >= 2);
    const uint32_t minX = leaf.info.x + (ax < bx ? ax : bx) * s / 32;
    const uint32_t minY = leaf.info.y + (ay < by ? ay : by) * s / 32;
    const uint32_t qx = dir == DIR_EAST ? minX - length : minX;
    const uint32_t qy = dir == DIR_SOUTH ? minY - length : minY;
    const TrnBoxInfo& q = g_trnTables.box[TrnBoxIndexAt(qx, qy, length)];
    const uint32_t across = q.across[dir];
    if (q.sideMask & (1u << dir)) {
        TrnCoord at;
        if (!TrnNeighbourCoord(chunk->coord, st->chunkDims, dir, &at))
            return;
        TrnEdgeListPush(&chunk->edgeSplits[dir], across);
        ITerrain::Chunk* n = chunk->neighbours[dir];
        if (n && n->FlagTest(CHUNK_FLAG_BUILT)) {
            n->edgeBits |= uint8_t(1u << (dir ^ 1));
            if (!(chunk->m_splitsToBeSent & (1u << dir))) {
                chunk->m_splitsToBeSent |= uint8_t(1u << dir);
                st->stitchList->Add({chunk->coord.x, chunk->coord.y, dir});
            }
        }
        return;
    }
    if (chunk->current.IsSplit(across))
        return;
    ASSERT(st->requestCount < REQUESTS_MAX);
    st->requests[st->requestCount++] = {uint16_t(across), uint16_t(TrnEdgeFromDir(dir ^ 1))};
}

// Box (0..340) must carry the midpoint of its side edge.
void ForceSplit(TriState* st, uint32_t box, uint32_t edge) {
    ASSERT(box < TRN_BOX_SPLITTABLE);
    const ITerrain::BoxMap* map = &st->chunk->current;
    const uint32_t leafBox = TrnBoxMapLowestPresent(map, box);
    if (map->IsSplit(leafBox))
        return;   // the midpoint is a corner of box's children
    const uint32_t dir = TrnDirFromEdge(edge);
    Leaf leaf;
    GetLeaf(leafBox, &leaf);
    uint32_t x, y;
    SideMidpoint(g_trnTables.box[box], dir, &x, &y);
    EnsureVertex(st, leaf, dir, x, y);
}

void ForceRequests(TriState* st, uint32_t from) {
    for (uint32_t i = from; i < st->requestCount; ++i)
        ForceSplit(st, st->requests[i].box, st->requests[i].edge);
}

// Refines the leaf's side dir at the stretch of its part box (size >= 2)
// where the box across is split, and so on down.
void RefineSide(TriState* st, const Leaf& leaf, uint32_t box, uint32_t dir) {
    const TrnBoxInfo& info = g_trnTables.box[box];
    const ITerrain::BoxMap* acrossMap = &st->chunk->current;
    if (info.sideMask & (1u << dir)) {
        const ITerrain::Chunk* n = st->chunk->neighbours[dir];
        if (!n)
            return;
        acrossMap = &n->current;
    }
    if (!acrossMap->IsSplit(info.across[dir]))
        return;
    uint32_t x, y;
    SideMidpoint(info, dir, &x, &y);
    EnsureVertex(st, leaf, dir, x, y);
    if (info.size < 4)
        return;
    // The two children along the side, in the order the side runs.
    static constexpr uint8_t CHILDREN[DIRECTIONS][2] = {{3, 1}, {2, 4}, {1, 2}, {4, 3}};
    RefineSide(st, leaf, 4 * box + CHILDREN[dir][0], dir);
    RefineSide(st, leaf, 4 * box + CHILDREN[dir][1], dir);
}

void TriangulateBox(TriState* st, uint32_t box) {
    Leaf leaf;
    GetLeaf(box, &leaf);
    ITerrain::BoxMap* map = &st->chunk->current;
    const uint32_t s = leaf.info.size;
    uint8_t* bits = map->TriBits();
    for (uint32_t bit = leaf.info.bitOffset; bit < leaf.info.bitOffset + 4 * s * s; ++bit)
        bits[bit / 8] &= uint8_t(~(1u << (bit % 8)));
    map->SetTriPresent(leaf.info.bitOffset);
    map->SetTriPresent(leaf.info.bitOffset + 1);
    if (s == 1)
        return;
    for (uint32_t dir = 0; dir < DIRECTIONS; ++dir)
        RefineSide(st, leaf, box, dir);
}

bool ListHolds(const ITerrain::EdgeList& list, uint16_t box) {
    for (const ITerrain::EdgeNode* node = list.m_head; node; node = node->next)
        if (node->box == box)
            return true;
    return false;
}

}  // namespace

void TrnChunkTriangulate(ITerrain::Chunk* chunk, TrnCoord chunkDims, TArray<ITerrain::StitchRequest>* stitchList,
                         TArray<TrnCoord>* triangulationList) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION));
    TrnBoxMapBuildLeaves(&chunk->current);

    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ASSERT(!s_oldLists[d].m_count);
        s_oldLists[d] = chunk->edgeSplits[d];
        chunk->edgeSplits[d] = {};
        if (ITerrain::Chunk* n = chunk->neighbours[d])
            n->edgeBits &= uint8_t(~(1u << (d ^ 1)));
    }

    if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        TriState st = {chunk, chunkDims, stitchList, static_cast<SplitRequest*>(TrnScratchTake(0)), 0};
        uint16_t leaves[ITerrain::BOX_LEAVES_MAX];
        const uint32_t count = TrnBoxMapGetLeaves(&chunk->current, leaves);
        for (uint32_t i = 0; i < count; ++i)
            TriangulateBox(&st, leaves[i]);
        ForceRequests(&st, 0);
        TrnScratchReturn(0);
    }

    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ITerrain::Chunk* n = chunk->neighbours[d];
        ITerrain::EdgeList& old = s_oldLists[d];
        if (n && n->FlagTest(CHUNK_FLAG_BUILT) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) {
            bool lost = chunk->edgeSplits[d].m_count < old.m_count;
            for (const ITerrain::EdgeNode* node = old.m_head; node && !lost; node = node->next)
                lost = !ListHolds(chunk->edgeSplits[d], node->box);
            if (lost)
                TrnChunkAppendForTriangulation(n, triangulationList);
        }
        TrnEdgeListClear(&old);
    }

    chunk->FlagClear(CHUNK_FLAG_INITIAL | CHUNK_FLAG_AWAITING_TRIANGULATION);
    chunk->inUse = &chunk->current;
    TrnBoxMapFreeLeaves(&chunk->previous);
}

void TrnChunkSendEdgeSplits(ITerrain::Chunk* chunk, TArray<ITerrain::StitchRequest>* stitchList) {
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ITerrain::Chunk* n = chunk->neighbours[d];
        if (!(chunk->edgeBits & (1u << d)) || !n || !n->FlagTest(CHUNK_FLAG_BUILT))
            continue;
        if (n->m_splitsToBeSent & (1u << (d ^ 1)))
            continue;
        n->m_splitsToBeSent |= uint8_t(1u << (d ^ 1));
        stitchList->Add({n->coord.x, n->coord.y, d ^ 1});
    }
}

void TrnChunkApplyEdgeSplits(ITerrain::Chunk* chunk, TrnCoord chunkDims, ITerrain::Chunk* neighbour, uint32_t dir,
                             TArray<ITerrain::StitchRequest>* stitchList) {
    ASSERT(dir < DIRECTIONS);
    chunk->m_splitsToBeSent &= uint8_t(~(1u << dir));
    if (!neighbour || neighbour->FlagTest(CHUNK_FLAG_FULL_DETAIL))
        return;   // a full-detail neighbour carries every vertex already
    TriState st = {neighbour, chunkDims, stitchList, static_cast<SplitRequest*>(TrnScratchTake(0)), 0};
    const uint32_t edge = TrnEdgeFromDir(dir ^ 1);
    for (const ITerrain::EdgeNode* node = chunk->edgeSplits[dir].m_head; node; node = node->next) {
        // The lists hold only boxes on the neighbour's facing side, which
        // every chunk has: nothing here reads past what it built.
        ASSERT(node->box < TRN_BOX_SPLITTABLE);
        ASSERT(g_trnTables.box[node->box].sideMask & (1u << (dir ^ 1)));
        ForceSplit(&st, node->box, edge);
    }
    ForceRequests(&st, 0);
    TrnScratchReturn(0);
}

void TrnChunkBuildIndices(ITerrain::Chunk* chunk) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    ASSERT(!chunk->m_indexBuffer.indices);
    chunk->FlagClear(CHUNK_FLAG_AWAITING_MODELING);
    if (chunk->FlagTest(CHUNK_FLAG_NEAR))
        return;

    // At most two triangles per tile.
    static uint16_t s_indices[CHUNK_SIZE * CHUNK_SIZE * 2 * 3];
    uint32_t count = 0;
    uint32_t largest = 0;
    const ITerrain::BoxMap* map = &chunk->current;
    uint16_t leaves[ITerrain::BOX_LEAVES_MAX];
    const uint32_t leafCount = TrnBoxMapGetLeaves(map, leaves);
    for (uint32_t i = 0; i < leafCount; ++i) {
        Leaf leaf;
        GetLeaf(leaves[i], &leaf);
        const uint32_t s = leaf.info.size;
        const uint32_t finest = TrnTriFirstFinest(s);
        const uint32_t shift = CHUNK_SIZE_LOG2 - uint32_t(MathHighBitPos(s));
        // Depth first, first child first: the stack never holds more than one
        // waiting sibling per level.
        uint16_t stack[2 * (2 * CHUNK_SIZE_LOG2 + 1)];
        uint32_t depth = 0;
        stack[depth++] = 1;
        stack[depth++] = 0;
        while (depth) {
            const uint32_t tri = stack[--depth];
            if (tri < finest && TriPresent(map, leaf, 2 * tri + 2)) {
                ASSERT(depth + 2 <= sizeof(stack) / sizeof(stack[0]));
                stack[depth++] = uint16_t(2 * tri + 3);
                stack[depth++] = uint16_t(2 * tri + 2);
                continue;
            }
            const TrnTriInfo& t = g_trnTables.tri[tri];
            ASSERT(count + 3 <= sizeof(s_indices) / sizeof(s_indices[0]));
            // Right before left: the near quads' winding, the side the
            // back end draws.
            for (uint16_t v : {t.apex, t.right, t.left}) {
                const uint32_t x = leaf.info.x + (g_trnTables.vertX[v] >> shift);
                const uint32_t y = leaf.info.y + (g_trnTables.vertY[v] >> shift);
                const uint16_t index = g_trnTables.vertIndex[y * TRN_VERT_SIDE + x];
                largest = index > largest ? index : largest;
                s_indices[count++] = index;
            }
        }
    }
    chunk->m_indexBuffer.indices = static_cast<uint16_t*>(MEM_ALLOC(count * sizeof(uint16_t)));
    std::memcpy(chunk->m_indexBuffer.indices, s_indices, count * sizeof(uint16_t));
    chunk->m_indexBuffer.count = count;
    chunk->m_indexBuffer.vertexCount = count ? largest + 1 : 0;
}
