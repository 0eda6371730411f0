/*
 * Brings a chunk's prepared parts into the model that is drawn, and builds a separate outline
 * model over its edges. TrnChunkInstall first swaps a staged geoset or material into a model of
 * the same kind, near or not; what is left waits until both halves of the other kind are there and
 * then gets a new model. Only after that does a waiting index list go to the installed geoset,
 * since the kind of the model decides whether the list is used. Staged handles move to the
 * installed fields without being closed.
 */
#include "engine/map/terrain/trnchunk.h"

#include "engine/map/terrain/trnchunk_internal.h"

#include "engine/gr/models/grgeoset.h"
#include "engine/gr/transform/grtransform.h"

#include <vector>

namespace {

// Terrain models draw in this layer.
constexpr uint32_t CHUNK_MODEL_LAYER = 5;
constexpr uint32_t OUTLINE_EDGE_ARGB = 0x6000ff00;
constexpr uint32_t OUTLINE_MIDDLE_ARGB = 0x600f0fff;
// A ridge's feet lie this far to either side of the edge and below it.
constexpr float OUTLINE_FOOT_SIDE = 12.0f;
constexpr float OUTLINE_FOOT_DROP = 50.0f;

bool StagedNear(const ITerrain::Chunk* chunk, uint32_t flag) { return chunk->FlagTest(flag); }

}  // namespace

void TrnChunkInstall(ITerrain::Chunk* chunk, TrnCoord chunkDims, bool overlayTexture) {
    // The kind of the model as it is on entry; the flag itself changes only when a new model is
    // made below.
    const bool modelNear = chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR);
    if (chunk->stagedGeoset) {
        // A staged geoset drops the outline even if it cannot be installed yet.
        // TrnChunkUpdateOutline then builds it again from the current heights.
        TrnChunkCloseHandle(&chunk->outline);
        if (chunk->model && StagedNear(chunk, CHUNK_FLAG_NEAR_GEOSET) == modelNear) {
            // The model is switched over before the old handle is closed, so it does not depend on
            // a geoset whose handle has just gone.
            GrModelSetSubmodelGeoset(chunk->model, 0, chunk->stagedGeoset);
            TrnChunkCloseHandle(&chunk->installedGeoset);
            chunk->installedGeoset = chunk->stagedGeoset;
            // The handle now belongs to installedGeoset. Left set, it would also count as a
            // waiting half in the test for a new model.
            chunk->stagedGeoset = nullptr;
        }
    }
    // Geoset and material are taken independently here: one of them alone is enough when it fits
    // the model.
    if (chunk->stagedMaterial && chunk->model && StagedNear(chunk, CHUNK_FLAG_NEAR_MATERIAL) == modelNear) {
        GrModelSetSubmodelMaterial(chunk->model, 0, chunk->stagedMaterial);
        TrnChunkCloseHandle(&chunk->installedMaterial);
        chunk->installedMaterial = chunk->stagedMaterial;
        chunk->stagedMaterial = nullptr;
    }
    // What the model could not take needs a new model: only once both
    // halves of the other kind are there.
    const bool near = StagedNear(chunk, CHUNK_FLAG_NEAR_GEOSET);
    if (chunk->stagedGeoset && chunk->stagedMaterial && near == StagedNear(chunk, CHUNK_FLAG_NEAR_MATERIAL)) {
        TrnChunkCloseHandle(&chunk->installedGeoset);
        TrnChunkCloseHandle(&chunk->installedMaterial);
        TrnChunkCloseHandle(&chunk->model);
        chunk->installedGeoset = chunk->stagedGeoset;
        chunk->installedMaterial = chunk->stagedMaterial;
        chunk->stagedGeoset = chunk->stagedMaterial = nullptr;
        chunk->model = GrModelCreate(1, &chunk->installedGeoset, &chunk->installedMaterial, nullptr, nullptr);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(chunk->model, 0);
        GrModelSetLayer(chunk->model, CHUNK_MODEL_LAYER);
        // This has to be settled before the index list is looked at, which tests the flag.
        if (near)
            chunk->FlagSet(CHUNK_FLAG_MODEL_NEAR);
        else
            chunk->FlagClear(CHUNK_FLAG_MODEL_NEAR);
    }

    ITerrain::IndexList& list = chunk->m_indexBuffer;
    if (list.indices) {
        // Near chunks and near models keep the indices of their own geoset, so the list is
        // dropped. For other chunks without an installed geoset the list stays for a later call.
        if (chunk->FlagTest(CHUNK_FLAG_NEAR) || chunk->FlagTest(CHUNK_FLAG_MODEL_NEAR)) {
            TrnChunkFreeIndices(chunk);
        } else if (chunk->installedGeoset) {
            GrGeosetSetIndices(chunk->installedGeoset, list.count, list.indices, list.vertexCount, 0);
            chunk->triangleCount = list.count / 3;
            TrnChunkFreeIndices(chunk);
        }
    }
    // Cleared even when a staged half still waits for its partner; the staged handle alone keeps
    // that state.
    chunk->FlagClear(CHUNK_FLAG_NEAR_PENDING | CHUNK_FLAG_AWAITING_INSTALL);

    if (overlayTexture && chunk->model) {
        const float gx = float(chunkDims.x), gy = float(chunkDims.y);
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        // One texture covers the whole map, so a chunk's share is 1/gx by 1/gy. On a map 4 chunks
        // wide the offset is moved back by 1/256, a 64th of that share.
        const GrVector3 scale = {1.0f / gx, 1.0f / gy, 0.0f};
        const GrVector3 offset = {float(chunk->coord.x) / gx - 1.0f / (64.0f * gx),
                                  float(chunk->coord.y) / gy - 1.0f / (64.0f * gy), 0.0f};
        GrTransformScaleTranslate(GR_TRANSFORM_TEXTURE, &scale, &offset);
        GrModelSetTexTransform(chunk->model, 0);
    }
}

namespace {

// Several ridges can share one set of arrays. Indices are 16 bits wide; two ridges of 32 segments
// with 6 vertices each need only 384.
struct Ridges {
    std::vector<GrVector3> v;
    std::vector<uint16_t> indices;
};

// One ridge of 32 segments along a line of samples: from sample (x0, y0)
// stepping by (dx, dy), the feet to either side across it.
void OutlineRidge(Ridges* r, const ITerrain::MapMgr* mapMgr, const ITerrain::Chunk* chunk, uint32_t x0, uint32_t y0,
                  uint32_t dx, uint32_t dy) {
    std::vector<GrVector3>& v = r->v;
    std::vector<uint16_t>& indices = r->indices;
    // The chunk's first sample in the height map: chunk column 2 starts at sample 64.
    const uint32_t sx = chunk->coord.x * CHUNK_SIZE, sy = chunk->coord.y * CHUNK_SIZE;
    // Across the line: y for a west-east ridge, x for a north-south one.
    const float ax = dy ? OUTLINE_FOOT_SIDE : 0.0f, ay = dx ? OUTLINE_FOOT_SIDE : 0.0f;
    for (uint32_t i = 0; i < CHUNK_SIZE; ++i) {
        // Segments share no vertices. Each adds six, and its indices count from this base.
        const uint16_t base = uint16_t(v.size());
        for (uint32_t end = 0; end < 2; ++end) {
            const uint32_t cx = x0 + (i + end) * dx, cy = y0 + (i + end) * dy;
            const float x = chunk->origin[0] + XY_DIST * float(cx);
            // Rows run south while y grows north, so y falls from the origin, the north-west
            // corner.
            const float y = chunk->origin[1] - XY_DIST * float(cy);
            // The end of the last segment reads sample 32, the first one of the next chunk, so the
            // map needs one closing row and column past its last chunk.
            const float z = mapMgr->heights.Cell(sx + cx, sy + cy);
            v.push_back({x, y, z});
            v.push_back({x - ax, y + ay, z + OUTLINE_FOOT_DROP});
            v.push_back({x + ax, y - ay, z + OUTLINE_FOOT_DROP});
        }
        // Crest to each foot line: two quads.
        const uint16_t quads[12] = {0, 3, 1, 1, 3, 4, 0, 2, 3, 2, 5, 3};
        for (uint16_t q : quads)
            indices.push_back(uint16_t(base + q));
    }
}

HGrGeoset RidgesGeoset(const Ridges& r) {
    return GrGeosetCreate(uint32_t(r.v.size()), GR_FVF_POSITION, r.v.data(), uint32_t(r.indices.size()),
                          r.indices.data(), 0);
}

}  // namespace

void TrnChunkUpdateOutline(ITerrain::Chunk* chunk, const ITerrain::MapMgr* mapMgr, TrnCoord chunkDims, bool show) {
    if (!show) {
        TrnChunkCloseHandle(&chunk->outline);
        return;
    }
    // An outline already there is kept as it is, so changed heights show only after it has been
    // closed.
    if (chunk->outline)
        return;
    HGrGeoset geosets[3];
    uint32_t argb[3];
    uint32_t count = 0;
    Ridges edges;
    // South and east edges are left to the neighbours, whose north and west edges they are, so a
    // border between two chunks gets one ridge.
    OutlineRidge(&edges, mapMgr, chunk, 0, 0, 1, 0);   // north edge
    OutlineRidge(&edges, mapMgr, chunk, 0, 0, 0, 1);   // west edge
    geosets[count] = RidgesGeoset(edges);
    argb[count++] = OUTLINE_EDGE_ARGB;
    const TrnCoord c = chunk->coord;
    const bool innerRow = c.y > 0 && c.y + 1 < chunkDims.y;
    const bool innerColumn = c.x > 0 && c.x + 1 < chunkDims.x;
    // A middle line runs only through the second and the second-last column, without their end
    // chunks. On a 4 by 4 map chunk (1, 1) gets both middle lines and thus three submodels, while
    // (1, 0) gets the edges alone. Adding to c.x instead of subtracting from chunkDims.x avoids
    // wrapping on small maps.
    if ((c.x == 1 || c.x + 2 == chunkDims.x) && innerRow) {
        Ridges middle;
        OutlineRidge(&middle, mapMgr, chunk, CHUNK_SIZE / 2, 0, 0, 1);
        geosets[count] = RidgesGeoset(middle);
        argb[count++] = OUTLINE_MIDDLE_ARGB;
    }
    if ((c.y == 1 || c.y + 2 == chunkDims.y) && innerColumn) {
        Ridges middle;
        OutlineRidge(&middle, mapMgr, chunk, 0, CHUNK_SIZE / 2, 1, 0);
        geosets[count] = RidgesGeoset(middle);
        argb[count++] = OUTLINE_MIDDLE_ARGB;
    }
    HGrMaterial materials[3];
    for (uint32_t i = 0; i < count; ++i)
        materials[i] = GrMaterialCreateSolidPlain(&argb[i]);
    chunk->outline = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    // The ridge positions already include the chunk's origin, so no world transform is added.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(chunk->outline, 0);
    // The model holds what it needs, so the local handles are given back here.
    for (uint32_t i = 0; i < count; ++i) {
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
}
