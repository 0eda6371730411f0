// The terrain record's life (the flat default terrain, destruction), the
// preferences applied to a live terrain, and the settings that refresh its
// window.
#include "engine/map/terrain/trnterrain.h"

#include "engine/map/terrain/trnpref.h"
#include "engine/map/terrain/trntexmaterial.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <cmath>

namespace {

constexpr float DEFAULT_HEIGHT = -100.0f;
// Per axis, which makes 128 chunks of 32 tiles.
constexpr uint32_t MAX_TILES = 4096;

void CheckTerrain(const ITerrain::Terrain* terrain) {
    ASSERT_MSG(terrain, "terrainPtr");
    ASSERT_MSG(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
}

// Rounds to whole tiles, then up to whole chunks: 33 tiles become (33 + 31) / 32 * 32 = 64. An
// extent that rounds to no tiles gets 64, two chunks, so the result is never 0.
uint32_t AdjustAxis(float extent) {
    const uint32_t n = uint32_t(std::lround(extent / XY_DIST));
    return n ? (n + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE : 64;
}

// Settings that change how chunks are textured: the window's textures are
// made again, before and after the queued work is flushed.
void Retexture(ITerrain::Terrain* terrain) {
    TrnRefreshWindow(terrain, TRN_QUEUE_GEOMETRY);
    TrnFlush(terrain);
}

}  // namespace

// Fits a map rectangle to whole chunks. The corner (x0, y1) stays in place and the growth goes to
// x1 and y0: 33 x 10 tiles become 64 x 32. On failure neither output is written.
bool TrnAdjustRect(const CRect& mapRect, TrnCoord* adjDims, CRect* adjRect) {
    const float ex = mapRect.x1 - mapRect.x0, ey = mapRect.y1 - mapRect.y0;
    // Written as negated comparisons so that a NaN extent is refused too, before it reaches the
    // rounding.
    if (!(ex >= 0 && ey >= 0) || !(ex <= float(MAX_TILES) * XY_DIST && ey <= float(MAX_TILES) * XY_DIST))
        return false;
    const TrnCoord dims = {AdjustAxis(ex), AdjustAxis(ey)};
    if (dims.x > MAX_TILES || dims.y > MAX_TILES)
        return false;
    *adjDims = dims;
    *adjRect = {mapRect.x0, mapRect.y1 - XY_DIST * float(dims.y), mapRect.x0 + XY_DIST * float(dims.x), mapRect.y1};
    return true;
}

// Sets up the record and its managers but fills in no heights, tiles or light; TrnCreate does that
// for the default terrain. The dimensions must be non-zero multiples of CHUNK_SIZE, or the chunk
// count would drop tiles. The caller owns the result and ends it with TrnDestroy.
ITerrain::Terrain* TrnCreateRecord(TrnCoord dims, const CRect& mapRect, uint32_t flags, bool interactive) {
    ASSERT(dims.x && dims.y && dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    ITerrain::Terrain* terrain = new ITerrain::Terrain;
    // Set early because TrnApplyPrefs and TrnSetMaterialVariant below check the type.
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    terrain->chunkDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->createFlags = flags;
    terrain->mapRect = mapRect;
    TrnMapMgrCreate(&terrain->mapMgr, dims);
    terrain->chunkOutline = 0;
    TrnChunkTableCreate(&terrain->chunks, terrain->chunkDims);
    TrnTaskMgrInit(&terrain->tasks);
    TrnTexMgrInit(&terrain->texMgr, TrnGetPref(TRN_PREF_TEX_QUALITY), interactive);
    TrnUpdateMgrInit(&terrain->update);
    TrnApplyPrefs(terrain);
    // Comes after all the managers are set up, since a change of variant flushes and refreshes the
    // terrain.
    if (flags & TRN_CREATE_ALT_MATERIALS)
        TrnSetMaterialVariant(terrain, 1);
    return terrain;
}

// Makes a flat terrain at DEFAULT_HEIGHT, without shadow and evenly lit. The rectangle must pass
// TrnAdjustRect, otherwise the assert fires.
ITerrain::Terrain* TrnCreate(const CRect& mapRect, uint32_t flags, bool interactive) {
    TrnCoord dims;
    CRect rect;
    const bool usable = TrnAdjustRect(mapRect, &dims, &rect);
    ASSERT_MSG(usable, "adjDims->x <= 4096");
    ITerrain::Terrain* terrain = TrnCreateRecord(dims, rect, flags, interactive);
    ITerrain::MapMgr* mapMgr = &terrain->mapMgr;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            mapMgr->heights.Cell(x, y) = DEFAULT_HEIGHT;
    // Follows the height fill and covers every chunk.
    TrnComputeChunkBounds(mapMgr, {0, 0, terrain->chunkDims.x, terrain->chunkDims.y});
    const uint8_t tile = 0;
    const uint32_t surface = 0;
    TrnSetTileTable(mapMgr, 1, &tile);
    TrnSetTileSurfaces(mapMgr, 1, &surface);
    const ITerrain::TexMgr& tex = terrain->texMgr;
    // Flat ground faces straight up, so the light's z component alone stands for the angle. The
    // cap keeps the byte at 255 or less. Ambient 0.25, diffuse 0.5 and z 0.5 give 0.5, stored as
    // 128.
    const float level = std::fmin(tex.ambient + tex.diffuse * tex.lightDir.z, 1.0f);
    TrnShadowStoreReset(&mapMgr->shadowStore);
    const uint8_t light = uint8_t(std::lround(level * 255.0f));
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t x = 0; x < dims.x; ++x)
            mapMgr->intensity.Cell(x, y) = light;
    TrnSetTileTextures(terrain, 0, nullptr);
    TrnSetTerrainColor(terrain, 0, 0, 0);
    return terrain;
}

void TrnDestroy(ITerrain::Terrain* terrain) {
    CheckTerrain(terrain);
    // Flushed first, while the managers, the chunks and the maps still exist; the record itself
    // goes last.
    TrnFlush(terrain);
    TrnUpdateMgrDestroy(&terrain->update);
    if (terrain->cubeMap)
        HandleClose(terrain->cubeMap);
    TrnTexMgrDestroy(&terrain->texMgr);
    TrnTaskMgrDestroy(&terrain->tasks);
    TrnChunkTableDestroy(&terrain->chunks);
    TrnMapMgrDestroy(&terrain->mapMgr);
    delete terrain;
}

// Only the texture quality is compared, and an unchanged value costs nothing. A new one rebuilds
// the whole window, and the re-evaluate flag is set before the flush so that the flush runs with
// it.
void TrnApplyPrefs(ITerrain::Terrain* terrain) {
    CheckTerrain(terrain);
    const uint32_t quality = TrnGetPref(TRN_PREF_TEX_QUALITY);
    if (quality == terrain->texMgr.textureQuality)
        return;
    TrnTexSetTextureQuality(&terrain->texMgr, quality);
    TrnRebuildRect(terrain, terrain->update.window, 0);
    terrain->update.flags |= TRN_UPDATE_REEVALUATE;
    TrnFlush(terrain);
}

void TrnSetDisplayMode(ITerrain::Terrain* terrain, uint32_t mode) {
    CheckTerrain(terrain);
    ASSERT_MSG(mode <= 1, "No valid case for switch variable 'm_displayMode'");
    if (terrain->texMgr.m_displayMode == mode)
        return;
    // Flushes work queued under the old mode before the mode changes; Retexture then queues the
    // window again and flushes once more.
    TrnFlush(terrain);
    TrnTexSetDisplayMode(&terrain->texMgr, mode);
    Retexture(terrain);
}

// Unlike the display mode, this neither compares with the old texture nor flushes, so each call
// queues a window refresh.
void TrnSetOverlayTexture(ITerrain::Terrain* terrain, HGrTexture texture) {
    CheckTerrain(terrain);
    TrnTexSetOverlayTexture(&terrain->texMgr, texture);
    TrnRefreshWindow(terrain, TRN_QUEUE_GEOMETRY);
}

// Uses the same flush, change and retexture order as TrnSetDisplayMode. TrnCreateRecord also calls
// it, with 1, for TRN_CREATE_ALT_MATERIALS.
void TrnSetMaterialVariant(ITerrain::Terrain* terrain, uint32_t value) {
    CheckTerrain(terrain);
    if (terrain->texMgr.materialVariant == value)
        return;
    TrnFlush(terrain);
    TrnTexSetMaterialVariant(&terrain->texMgr, value);
    Retexture(terrain);
}

// Like the diffuse, angle and colour setters below, this queues the window for lighting only, not
// geometry, and doesn't flush. Several settings can thus be changed in a row without a flush for
// each.
void TrnSetAmbient(ITerrain::Terrain* terrain, float level) {
    CheckTerrain(terrain);
    TrnTexSetAmbient(&terrain->texMgr, level);
    TrnRefreshWindow(terrain, TRN_QUEUE_LIGHT);
}

void TrnSetDiffuse(ITerrain::Terrain* terrain, float level) {
    CheckTerrain(terrain);
    TrnTexSetDiffuse(&terrain->texMgr, level);
    TrnRefreshWindow(terrain, TRN_QUEUE_LIGHT);
}

void TrnSetLightAngle(ITerrain::Terrain* terrain, float angle) {
    CheckTerrain(terrain);
    TrnTexSetLightAngle(&terrain->texMgr, angle);
    TrnRefreshWindow(terrain, TRN_QUEUE_LIGHT);
}

// The channels come in the order blue, green, red; swapped arguments would compile unnoticed.
void TrnSetTerrainColor(ITerrain::Terrain* terrain, uint8_t blue, uint8_t green, uint8_t red) {
    CheckTerrain(terrain);
    TrnTexSetTerrainColor(&terrain->texMgr, blue, green, red);
    TrnRefreshWindow(terrain, TRN_QUEUE_LIGHT);
}

void TrnSetTerrainColor565(ITerrain::Terrain* terrain, uint16_t value) {
    CheckTerrain(terrain);
    TrnTexSetTerrainColor565(&terrain->texMgr, value);
    TrnRefreshWindow(terrain, TRN_QUEUE_LIGHT);
}

// Queues no refresh here, so a caller changing the textures of a terrain in use has to request one
// itself. The same holds for TrnSetShine.
void TrnSetTileTextures(ITerrain::Terrain* terrain, uint32_t count, const char16_t* const* names) {
    CheckTerrain(terrain);
    TrnTexSetTileTextures(&terrain->texMgr, count, names);
}

void TrnSetShine(ITerrain::Terrain* terrain, const char* textureName, float strength, float scale, float nScale,
                 float height) {
    CheckTerrain(terrain);
    TrnTexSetShine(&terrain->texMgr, textureName, strength, scale, nScale, height);
}

// Stores just the two pointers, so the context must stay valid for as long as the source may be
// called.
void TrnSetCubeMapSource(ITerrain::Terrain* terrain, HGrTexture (*source)(void* context, const CVector3& point),
                         void* context) {
    ASSERT(terrain);
    terrain->cubeSource = source;
    terrain->cubeSourceContext = context;
}

void TrnSetCubeMap(ITerrain::Terrain* terrain, HGrTexture cube) {
    CheckTerrain(terrain);
    // Duplicated before the old handle is closed, so that passing the cube map already held can't
    // release it in between. The terrain owns the duplicate, which TrnDestroy closes; null just
    // clears the old one.
    HGrTexture keep = cube ? HandleDuplicate(cube) : nullptr;
    if (terrain->cubeMap)
        HandleClose(terrain->cubeMap);
    terrain->cubeMap = keep;
}

void TrnToggleChunkOutline(ITerrain::Terrain* terrain) {
    CheckTerrain(terrain);
    // Flips between 0 and 1, starting from the 0 set in TrnCreateRecord.
    terrain->chunkOutline ^= 1;
}

const uint16_t* TrnGetTileColors(const ITerrain::Terrain* terrain, uint32_t* count) {
    CheckTerrain(terrain);
    return TrnTexGetTileColors(&terrain->texMgr, count);
}
