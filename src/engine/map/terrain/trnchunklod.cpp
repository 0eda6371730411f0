/*
 * Decides how finely a chunk is divided and which chunks need new triangles.
 * TrnChunkUpdateDistance sets the texture level and the detail flags from the camera;
 * TrnChunkRefine reads those flags, so it has to come later, and either fills the box map or has
 * TrnChunkComputeSplits derive it from distance and box errors. The result is compared with the
 * previous map, and the chunk, along with built neighbours across changed sides, goes on the
 * triangulation list. Both distance measures use the shared LOD factor.
 */
#include "engine/map/terrain/trnchunk.h"

#include "engine/map/terrain/trnchunk_internal.h"

namespace {

// The LOD factor is kept as its reciprocal: every metric multiplies by it.
float s_lodFactorRecip = 1.0f;
float s_lodFactor = 1.0f;

constexpr float LOD_METRIC_DISTANCE = 5000.0f;
constexpr float LOD_METRIC_FAR = 1e-13f;
// A box's errors may exceed its children's by this much and still stand for
// them; above this error a box is never drawn whole.
constexpr uint32_t LOD_CHILD_ERROR_SLACK = 6;
constexpr uint8_t LOD_ERROR_LIMIT = 40;
constexpr float LOD_BOX_SCALE = 0.6666667f;

// Distances past which each texture quality drops a level.
constexpr float TEXTURE_LEVEL_START[5] = {1535.69287f, 1535.69287f, 3071.69287f, 3071.69287f, 3071.69287f};

// Tiles from box 341 on have no stored error and count as exact.
uint8_t BoxError(const ITerrain::Chunk* chunk, uint32_t box) {
    return box < TRN_BOX_SPLITTABLE ? chunk->m_errorField[box] : 0;
}

}  // namespace

void TrnSetLodFactor(float factor) {
    // The lower limit keeps the reciprocal finite, at about 10 at most; zero and negative factors
    // end up at 0.1. TrnGetLodFactor returns the limited value, not the one passed in.
    float x = factor > 0.1f ? factor : 0.1f;
    s_lodFactor = x;
    MathFastRecip(&x);
    s_lodFactorRecip = x;
}

float TrnGetLodFactor() { return s_lodFactor; }

void TrnLodReset() { TrnSetLodFactor(1.0f); }

// Larger factors must refine (the high-detail setting raises it to 10), so
// the distance is divided by the factor: multiplied by its stored
// reciprocal.
float TrnLodMetric(const CVector3& camera, const CVector3& point) {
    const float dx = point.x - camera.x, dy = point.y - camera.y, dz = point.z - camera.z;
    float d = dx * dx + dy * dy + dz * dz;
    MathFastSqrt(&d);
    // The fourth power matters only far away: with factor 1, a distance of 5000 gives 1.0125, but
    // 20000 gives 7.2 instead of 4.
    const float d2 = d * d;
    return (d + LOD_METRIC_FAR * d2 * d2) * s_lodFactorRecip * (1.0f / LOD_METRIC_DISTANCE);
}

uint32_t TrnChunkUpdateDistance(ITerrain::Chunk* chunk, const CVector3& camera, uint32_t quality) {
    ASSERT(quality < 5);
    const float x0 = chunk->origin[0], y1 = chunk->origin[1];
    // x0 is the west edge and y1 the north edge. The gap is zero while the camera is between the
    // two edges of an axis.
    const float dx = camera.x < x0 ? x0 - camera.x : camera.x > x0 + CHUNK_WORLD_SIZE ? camera.x - x0 - CHUNK_WORLD_SIZE : 0.0f;
    const float dy = camera.y > y1 ? camera.y - y1 : camera.y < y1 - CHUNK_WORLD_SIZE ? y1 - CHUNK_WORLD_SIZE - camera.y : 0.0f;
    // The larger gap counts, so equal distances form squares around the chunk, and the camera's
    // height has no part in it.
    chunk->distance = (dx > dy ? dx : dy) * s_lodFactorRecip;

    int32_t level = 0;
    if (chunk->distance > 0.0f) {
        const float beyond = chunk->distance - TEXTURE_LEVEL_START[quality];
        // Rounding up makes level 1 begin right past the start distance. Each further chunk width
        // adds a level, up to 3.
        level = beyond > 0.0f ? MathCeilToInt(beyond / CHUNK_WORLD_SIZE) : 0;
        level = level > 3 ? 3 : level;
    }
    const int32_t before = chunk->wantedTextureLevel;
    chunk->wantedTextureLevel = level;
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    if (quality >= 2) {
        if (level == 0) {
            // Pending is raised only on entering near mode, so this test must come before the flag
            // is set below.
            if (!chunk->FlagTest(CHUNK_FLAG_NEAR))
                chunk->FlagSet(CHUNK_FLAG_NEAR_PENDING);
            chunk->FlagSet(CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL);
            return wasFull ? CHUNK_DISTANCE_NOTHING : CHUNK_DISTANCE_REBUILD;
        }
        chunk->FlagClear(CHUNK_FLAG_NEAR | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_NEAR_PENDING);
        // Leaving full detail changes the geometry, so this answer goes before a mere change of
        // texture level.
        if (wasFull)
            return CHUNK_DISTANCE_REBUILD;
        return level != before ? CHUNK_DISTANCE_RETEXTURE : CHUNK_DISTANCE_NOTHING;
    }
    if (level == 0) {
        chunk->FlagClear(CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING);
        chunk->FlagSet(CHUNK_FLAG_FULL_DETAIL);
    } else {
        chunk->FlagClear(CHUNK_FLAG_NEAR | CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_FULL_DETAIL);
    }
    return level != before ? CHUNK_DISTANCE_RETEXTURE : CHUNK_DISTANCE_NOTHING;
}

bool TrnChunkComputeSplits(ITerrain::Chunk* chunk, const CVector3& camera, uint32_t* edgeMask) {
    const float x = chunk->origin[0], y = chunk->origin[1];
    const float* h = chunk->cornerHeights;
    // The metrics go clockwise from the north-west corner, but cornerHeights goes row by row: c,
    // the south-east, takes h[3] and d, the south-west, h[2].
    const float a = TrnLodMetric(camera, {x, y, h[0]});
    const float b = TrnLodMetric(camera, {x + CHUNK_WORLD_SIZE, y, h[1]});
    const float c = TrnLodMetric(camera, {x + CHUNK_WORLD_SIZE, y - CHUNK_WORLD_SIZE, h[3]});
    const float d = TrnLodMetric(camera, {x, y - CHUNK_WORLD_SIZE, h[2]});

    ITerrain::BoxMap* map = &chunk->current;
    // TrnChunkRefine has moved the last result here, so both maps can be compared box by box.
    const ITerrain::BoxMap* before = &chunk->previous;
    TrnBoxMapReset(map);
    uint32_t mask = 0;

    // Depth first, children pushed last-first; never more than three
    // siblings per level wait, plus the box in hand.
    constexpr uint32_t STACK_MAX = 3 * CHUNK_SIZE_LOG2 + 1;
    uint16_t stack[STACK_MAX];
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth) {
        const uint32_t n = stack[--depth];
        const TrnBoxInfo& info = g_trnTables.box[n];
        const uint32_t s = info.size;
        ASSERT(s >= 2);   // boxSize >= 2
        // The metric at the box's north-west corner is interpolated from the four chunk corners,
        // which saves a square root per box.
        const float top = a + (b - a) * float(info.x) / 32.0f;
        const float bottom = d + (c - d) * float(info.x) / 32.0f;
        const float v = (top + (bottom - top) * float(info.y) / 32.0f) * LOD_BOX_SCALE;

        uint32_t allowed = CHUNK_SIZE;
        // Rounds up to the next power of two above v: 5.3 gives f = 5, then 11, whose highest bit
        // is 3, so boxes of size 8 are allowed. Anything below 1 gives single tiles.
        if (v < float(CHUNK_SIZE)) {
            const uint32_t f = v > 0.0f ? MathFloorToUnsigned(v) : 0;
            allowed = 1u << MathHighBitPos(2 * f + 1);
        }
        allowed = allowed < s ? allowed : s;

        uint32_t level = allowed;
        if (allowed < s) {
            // Goes down along first children to the allowed size: from box 5 of size 8 to size 2
            // this is 21, then 85.
            uint32_t m = n;
            for (uint32_t size = s; size > allowed; size /= 2)
                m = 4 * m + 1;
            // Climbs back towards n while a parent can stand for its four children. The difference
            // is unsigned, so a child with a larger error than its parent wraps to a huge value
            // and ends the climb.
            while (level < s) {
                const uint32_t q = (m - 1) / 4;
                bool close = true;
                for (uint32_t sibling = m; sibling < m + 4; ++sibling)
                    close = close && uint32_t(BoxError(chunk, q)) - uint32_t(BoxError(chunk, sibling)) <=
                                         LOD_CHILD_ERROR_SLACK;
                if (!close)
                    break;
                level *= 2;
                m = q;
            }
        }
        // The climb may have reached the box itself, or distance alone allowed it whole; a large
        // error of its own still splits it once.
        if (level == s && chunk->m_errorField[n] > LOD_ERROR_LIMIT)
            level = s / 2;

        if (level < s) {
            if (!map->IsSplit(n)) {
                TrnBoxMapSplit(map, n);
                // Only a changed split state alters the chunk's border, and only on the outer
                // sides that the box touches.
                if (!before->IsSplit(n))
                    mask |= info.sideMask;
                // Children of a size 2 box are tiles, which cannot split and are never put on the
                // stack.
                if (s > 2) {
                    ASSERT(depth + 4 <= STACK_MAX);
                    for (uint32_t child = 4 * n + 4; child > 4 * n; --child)
                        stack[depth++] = uint16_t(child);
                }
            }
        } else if (before->IsSplit(n)) {
            // The box was split and is now whole. Its old descendants need no visit, since a
            // child's outer sides are among its parent's.
            mask |= info.sideMask;
        }
    }
    *edgeMask = mask;
    // Count and hash stand in for comparing all the bits. This works because the walk order is
    // fixed, so equal splits give equal hashes.
    return map->m_count != before->m_count || map->m_hash != before->m_hash;
}

void TrnChunkRefine(ITerrain::Chunk* chunk, const CVector3& camera, TArray<TrnCoord>* triangulationList) {
    // Moves the leaf chain along with the bits, so current starts without one.
    TrnBoxMapCopy(&chunk->previous, &chunk->current);
    bool changed;
    uint32_t edgeMask;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        // After the copy, previous describes the last state, so a chunk already at full detail is
        // not queued again.
        changed = chunk->previous.m_hash != 0xFFFFFFFFu;
        TrnBoxMapFill(&chunk->current);
        edgeMask = changed ? 15 : 0;
    } else {
        changed = TrnChunkComputeSplits(chunk, camera, &edgeMask);
    }
    ASSERT(!chunk->m_splitsToBeSent);
    if (chunk->FlagTest(CHUNK_FLAG_REGEOSET)) {
        chunk->FlagClear(CHUNK_FLAG_REGEOSET);
        changed = true;
    }
    // A chunk in its initial state touches all four neighbours, even where its splits did not
    // change.
    if (chunk->FlagTest(CHUNK_FLAG_INITIAL))
        edgeMask = 15;
    if (changed) {
        // The old map stays in use while the chunk waits for its new triangles.
        chunk->inUse = &chunk->previous;
        TrnChunkAppendForTriangulation(chunk, triangulationList);
    } else {
        // The same splits: the drawn triangulation stands, triangle bits and
        // leaves included.
        TrnBoxMapCopy(&chunk->current, &chunk->previous);
        chunk->inUse = &chunk->current;
    }
    // A neighbour is queued although its own splits stand, because its triangles have to meet the
    // changed border. Bit d of the mask belongs to neighbours[d].
    for (uint32_t d = 0; d < DIRECTIONS; ++d) {
        ITerrain::Chunk* n = chunk->neighbours[d];
        if ((edgeMask & (1u << d)) && n && n->FlagTest(CHUNK_FLAG_BUILT))
            TrnChunkAppendForTriangulation(n, triangulationList);
    }
}

void TrnChunkAppendForTriangulation(ITerrain::Chunk* chunk, TArray<TrnCoord>* list) {
    // A chunk can be named by itself and by several neighbours; the flag keeps it on the list
    // once.
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return;
    chunk->FlagSet(CHUNK_FLAG_AWAITING_TRIANGULATION);
    list->Add(chunk->coord);
}
