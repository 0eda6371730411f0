// The texture manager's life, its tile textures and its light settings.
#include "engine/map/terrain/trntexmgr.h"

#include "engine/gr/img/imgreg.h"
#include "engine/map/terrain/trncodecshadow.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/error/error.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

// Sets up and frees the terrain's texture state, and turns a list of tile names into cached
// records, a place in the atlas for each distinct one, and a colour per tile id. TrnTexMgrInit
// comes first and marks every validation word as pending; it allocates the work buffers anew, so a
// manager in use has to go through TrnTexMgrDestroy before it is set up again.
// TrnTexSetTileTextures may be called repeatedly and takes records it already knows from the
// cache's hash. A manager that is not interactive makes no solid texture and only steps through
// the atlas layout. The remaining setters store values that are read when textures and materials
// are made.
void TrnTexMgrInit(ITerrain::TexMgr* mgr, uint32_t textureQuality, bool interactive) {
    mgr->textureQuality = textureQuality;
    mgr->interactive = interactive;
    for (uint32_t& word : mgr->validation)
        word = TRN_VALIDATE_PENDING;
    mgr->layersLogged = false;
    mgr->cornerOrderChunk[0] = mgr->cornerOrderChunk[1] = -1;
    mgr->composition = static_cast<uint8_t*>(MemAlloc(TRN_COMPOSE_BUFFER_BYTES, MEM_FLAG_ZERO, __FILE__, __LINE__));
    mgr->shadowMap = static_cast<uint8_t*>(MemAlloc(TRN_SHADOW_MAP_BYTES, MEM_FLAG_ZERO, __FILE__, __LINE__));
    RandomMinStdSeed(&mgr->random, 0);
    TrnTextureCacheInit(&mgr->cache);
    if (interactive) {
        // The solid texture and the atlas are blitted.
        ImgRegisterAll();
        const uint32_t black = 0;
        mgr->solidTexture = GrTextureCreateSolidEx(&black, 0);
    }
}

// Both pointers are cleared after the free, so a second call, such as the one from
// TrnTexMgrDestroy, does not free the same image twice.
void TrnTexDropBuild(ITerrain::TexMgr* mgr) {
    GrImageFree(mgr->m_lightMap);
    GrImageFree(mgr->m_loResBuffer);
    mgr->m_lightMap = nullptr;
    mgr->m_loResBuffer = nullptr;
}

// The handles are tested one by one because many may never have been made: the solid texture, for
// one, exists only in an interactive manager. Clearing them lets the same object be initialised
// again.
void TrnTexMgrDestroy(ITerrain::TexMgr* mgr) {
    for (HHandle& program : mgr->programs) {
        if (program)
            HandleClose(program);
        program = nullptr;
    }
    for (HGrTexture* texture : {&mgr->m_overlayTexture, &mgr->solidTexture, &mgr->shineTexture}) {
        if (*texture)
            HandleClose(*texture);
        *texture = nullptr;
    }
    TrnTexDropBuild(mgr);
    MemFree(mgr->composition);
    MemFree(mgr->shadowMap);
    mgr->composition = nullptr;
    mgr->shadowMap = nullptr;
    TrnTextureCacheDestroy(&mgr->cache);
    mgr->tileColors.Free();
}

void TrnTexSetTileTextures(ITerrain::TexMgr* mgr, uint32_t count, const char16_t* const* names) {
    ITerrain::TileTextureCache* cache = &mgr->cache;
    // Only the table and the colours are emptied. The hash keeps its records, so a name used
    // before is found again without opening its file.
    cache->table.SetCount(0);
    mgr->tileColors.SetCount(0);
    if (!count) {
        ITerrain::TileTexture* record = TrnTextureFind(cache, u"SolidWhite");
        if (!record) {
            record = TrnTextureRecordCreateWhite();
            cache->hash.Add(record, record->GetHash());
        }
        cache->table.Add(record);
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A null name counts as an empty one, so the id still gets a record and the table stays in
        // step with the tile ids.
        const char16_t* name = names[i] ? names[i] : u"";
        ITerrain::TileTexture* record = TrnTextureFind(cache, name);
        if (!record) {
            // Names come from downloaded maps: only files of the archive are
            // opened, and only they may be written back by a bloat.
            HFile file = nullptr;
            bool writable = false;
            if (ExtractArchiveFileId(name)) {
                uint32_t error = 0;
                // Without an archive the name is drawn white.
                if (ArchiveHasDefault())
                    file = FileOpen(name, FILE_OPEN_READ, &error);
                if (file) {
                    // Without a writable handle a bloat stays in memory.
                    if (HFile both = FileOpen(name, FILE_OPEN_READ | FILE_OPEN_WRITE, &error)) {
                        HandleClose(file);
                        file = both;
                        writable = true;
                    }
                }
            } else {
                const std::u16string ref = FileRefFromPath(name);
                LogMsg(LOG_SEVERITY_ERROR, u"Terrain texture '%s' is not an archive file: not opened", ref.c_str());
            }
            // A record is made even when no file could be opened, so a bad name does not shift the
            // ids after it.
            record = TrnTextureRecordCreate(name, file, writable);
            if (file)
                HandleClose(file);
            // Added inside the loop, so a name that comes twice in the list finds its first record
            // and both ids share it.
            cache->hash.Add(record, record->GetHash());
        }
        cache->table.Add(record);
    }
    // The atlas takes the textures in the order of their first tile id; past
    // its last tile but one they draw white, which takes that tile.
    std::vector<ITerrain::TileTexture*> unique;
    // Ids that share a record give one entry: records a, b, a become a, b.
    for (uint32_t i = 0; i < cache->table.Count(); ++i) {
        ITerrain::TileTexture* record = cache->table.Ptr()[i];
        if (std::find(unique.begin(), unique.end(), record) == unique.end())
            unique.push_back(record);
    }
    const bool overflow = unique.size() > MAP_TILE_MAX_COUNT;
    // One texture too many costs two: with MAP_TILE_MAX_COUNT + 1 of them, the last two turn
    // white, the list is cut to one below the limit, and the shared white record takes the final
    // place. The records are whitened before the cut, while the list still holds them.
    if (overflow) {
        LogMsg(LOG_SEVERITY_ERROR, "Terrain: %u tile textures, at most %u are drawn; the rest are drawn white",
               uint32_t(unique.size()), MAP_TILE_MAX_COUNT - 1);
        for (size_t i = MAP_TILE_MAX_COUNT - 1; i < unique.size(); ++i)
            TrnTextureSetWhite(unique[i]);
        unique.resize(MAP_TILE_MAX_COUNT - 1);
        unique.push_back(cache->white);
    }
    if (mgr->interactive)
        TrnAtlasInit(&cache->atlas, uint32_t(unique.size()));
    else
        TrnAtlasLayout(&cache->atlas, uint32_t(unique.size()));
    for (ITerrain::TileTexture* record : unique) {
        if (mgr->interactive)
            TrnAtlasAdd(&cache->atlas, record);
        else
            TrnAtlasAdvance(&cache->atlas, record);
    }
    // A second pass over the ids, because the white record has its place only once the loop above
    // has put it there. Records cut from the list take over that place. One colour is added per
    // id, repeated records included, so the colours are indexed like the table.
    for (uint32_t i = 0; i < cache->table.Count(); ++i) {
        ITerrain::TileTexture* record = cache->table.Ptr()[i];
        if (overflow && std::find(unique.begin(), unique.end(), record) == unique.end()) {
            record->u = cache->white->u;
            record->v = cache->white->v;
        }
        mgr->tileColors.Add(uint16_t(record->color));
    }
}

// The angle is in radians and the direction has length 1 in the xz plane: 0.5236, or 30 degrees,
// gives about (0.866, 0, 0.5).
void TrnTexSetLightAngle(ITerrain::TexMgr* mgr, float angle) {
    mgr->lightAngle = angle;
    mgr->lightDir = {std::cos(angle), 0.0f, std::sin(angle)};
}

uint32_t TrnTerrainColor565(uint8_t blue, uint8_t green, uint8_t red) {
    uint32_t c[3] = {red, green, blue};
    const float max = float(std::max({red, green, blue})) / 255.0f;
    // Colours are darkened until the brightest channel is 0.15 of full, with the ratios kept. Red
    // 255, green 128, blue 0 become 38, 19, 0. Black never gets here, so there is no division by
    // zero.
    if (max > 0.15f) {
        for (uint32_t& v : c)
            v = MathRoundToUnsigned(float(v) * (0.15f / max));
    }
    // Adding 128 rounds to nearest: red 38 gives 1306 / 255 = 5 and green 19 gives 1325 / 255 = 5.
    // The word is then 0x28A0, returned in both halves as 0x28A028A0.
    const uint32_t r = (c[0] * 31 + 128) / 255, g = (c[1] * 63 + 128) / 255, b = (c[2] * 31 + 128) / 255;
    const uint32_t word = r << 11 | g << 5 | b;
    return word | word << 16;
}

void TrnTexSetOverlayTexture(ITerrain::TexMgr* mgr, HGrTexture texture) {
    // The new handle is taken before the old one is closed, so passing the texture already held
    // works. Null just removes the overlay.
    HGrTexture keep = texture ? GrTextureCreateShared(texture) : nullptr;
    if (mgr->m_overlayTexture)
        HandleClose(mgr->m_overlayTexture);
    mgr->m_overlayTexture = keep;
}

void TrnTexSetTextureQuality(ITerrain::TexMgr* mgr, uint32_t quality) { mgr->textureQuality = quality; }

// The pointer leads into the manager's own array, so it should be fetched again after
// TrnTexSetTileTextures refills it.
const uint16_t* TrnTexGetTileColors(const ITerrain::TexMgr* mgr, uint32_t* count) {
    *count = mgr->tileColors.Count();
    return mgr->tileColors.Ptr();
}

// Returns true only when the mode really changed, so a caller can tell whether there is anything
// to redo.
bool TrnTexSetDisplayMode(ITerrain::TexMgr* mgr, uint32_t mode) {
    ASSERT_MSG(mode <= 1, "No valid case for switch variable 'm_displayMode'");
    if (mgr->m_displayMode == mode)
        return false;
    mgr->m_displayMode = mode;
    return true;
}

// Reports a change as the display mode does, but accepts every value.
bool TrnTexSetMaterialVariant(ITerrain::TexMgr* mgr, uint32_t value) {
    if (mgr->materialVariant == value)
        return false;
    mgr->materialVariant = value;
    return true;
}

void TrnTexSetAmbient(ITerrain::TexMgr* mgr, float level) { mgr->ambient = level; }
void TrnTexSetDiffuse(ITerrain::TexMgr* mgr, float level) { mgr->diffuse = level; }

void TrnTexSetTerrainColor(ITerrain::TexMgr* mgr, uint8_t blue, uint8_t green, uint8_t red) {
    mgr->terrainColor = TrnTerrainColor565(blue, green, red);
}

// Takes the packed colour as it is, without the darkening of TrnTerrainColor565: 0x1234 is stored
// as 0x12341234.
void TrnTexSetTerrainColor565(ITerrain::TexMgr* mgr, uint16_t value) {
    mgr->terrainColor = uint32_t(value) | uint32_t(value) << 16;
}
