// The Terrain chunk's import: the terrain record from a Bloated payload, in
// eleven steps, then the dependency names.
#include "engine/map/terrain/trndata.h"

#include "engine/map/terrain/trnshadowstore.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t BLOAT = MAP_STAGE_BLOATED;

struct ImportContext {
    CRect mapRect;
    uint32_t mapFlags;
    bool interactive;
    const uint8_t* end;
    // Null until Header succeeds. The later steps use it without a test, and TrnDataImport
    // destroys it when one of them fails.
    ITerrain::Terrain* terrain = nullptr;
};

template <typename T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 32 bits are enough because Header has capped the product before the terrain record is made.
uint32_t Samples(const ImportContext* c) { return c->terrain->dims.x * c->terrain->dims.y; }

// A record of the tag whose stored length is the body's size.
bool Record(const uint8_t** cursor, const ImportContext* c, uint32_t tag, uint64_t bytes) {
    // On success the cursor stands at the first byte of the body; the caller moves it over the
    // body.
    uint32_t length = 0;
    return MsChunkReadTag(BLOAT, cursor, c->end, tag, &length) && length == bytes;
}

bool Signature(const uint8_t** cursor, ImportContext* c) {
    if (c->end - *cursor < 8)
        return false;
    if (Read<uint32_t>(*cursor) != TERRAIN_DATA_SIGNATURE || Read<uint32_t>(*cursor + 4) != TERRAIN_DATA_VERSION)
        return false;
    *cursor += 8;
    return true;
}

// Checks all fields before it creates the terrain, so a bad header leaves nothing to destroy.
bool Header(const uint8_t** cursor, ImportContext* c) {
    if (!Record(cursor, c, TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES))
        return false;
    const uint8_t* p = *cursor;
    // Same packed layout as the bloat's Header writes, with the floats after the u16 at the
    // unaligned offsets 18 and 22.
    const TrnCoord dims = {Read<uint32_t>(p), Read<uint32_t>(p + 4)};
    const float range = Read<float>(p + 8), angle = Read<float>(p + 12);
    const uint16_t colour = Read<uint16_t>(p + 16);
    const float ambient = Read<float>(p + 18), diffuse = Read<float>(p + 22);
    // Zero is tested by itself because 0 % CHUNK_SIZE is 0 and would pass the multiple test; the
    // product is formed in 64 bits so it cannot wrap below the cap.
    if (!dims.x || !dims.y || uint64_t(dims.x) * dims.y > TRN_DATA_MAX_SAMPLES || dims.x % CHUNK_SIZE ||
        dims.y % CHUNK_SIZE)
        return false;
    // Written as negated comparisons so that a value that is not a number fails as well: any
    // comparison with it is false.
    if (!(range >= 0) || !(angle >= 0 && angle <= TRN_MAX_LIGHT_ANGLE))
        return false;
    // Light levels reach every intensity: a level that is not a number
    // (or endless) is bad content too.
    if (!std::isfinite(range) || !std::isfinite(ambient) || !std::isfinite(diffuse))
        return false;
    *cursor += TRN_BLOATED_HEADER_BYTES;
    ITerrain::Terrain* terrain = TrnCreateRecord(dims, c->mapRect, c->mapFlags, c->interactive);
    // Stored before the setters and later steps, so that the failure path in TrnDataImport can
    // find it.
    c->terrain = terrain;
    TrnSetUpdateRange(&terrain->update, range);
    // The floor also catches zero and negative levels: a stored ambient of 0 becomes 0.01. The
    // diffuse level below gets the same floor.
    TrnSetAmbient(terrain, std::max(ambient, 0.01f));
    TrnSetLightAngle(terrain, angle);
    TrnSetTerrainColor565(terrain, colour);
    TrnSetDiffuse(terrain, std::max(diffuse, 0.01f));
    return true;
}

bool Heights(const uint8_t** cursor, ImportContext* c) {
    const uint32_t samples = Samples(c);
    if (!Record(cursor, c, TRN_TAG_HEIGHTS, uint64_t(samples) * 4))
        return false;
    // Copied out first because the body may start at any byte, which rules out reading it in place
    // as floats.
    std::vector<float> heights(samples);
    std::memcpy(heights.data(), *cursor, size_t(samples) * 4);
    // A sample that is not a number would reach every query of the ground.
    for (float h : heights)
        if (!std::isfinite(h))
            return false;
    *cursor += size_t(samples) * 4;
    ITerrain::MapMgr* mapMgr = &c->terrain->mapMgr;
    mapMgr->heights.LoadBlocks(heights.data());
    // The bounds derive from the heights, so they can only be computed once the blocks are loaded;
    // the rectangle spans the whole chunk grid.
    TrnComputeChunkBounds(mapMgr, {0, 0, c->terrain->chunkDims.x, c->terrain->chunkDims.y});
    return true;
}

// Loads a record of one byte per sample, in block order as stored. TileIds and Intensity share it.
bool Bytes(const uint8_t** cursor, ImportContext* c, uint32_t tag, TBlockGrid<uint8_t>* grid) {
    if (!Record(cursor, c, tag, Samples(c)))
        return false;
    grid->LoadBlocks(*cursor);
    *cursor += Samples(c);
    return true;
}

bool TileIds(const uint8_t** cursor, ImportContext* c) {
    return Bytes(cursor, c, TRN_TAG_TILE_IDS, &c->terrain->mapMgr.tileIds);
}

// u8 n and n bytes, as the record's whole body.
bool ByteList(const uint8_t** cursor, const ImportContext* c, uint32_t tag, uint32_t* count) {
    uint32_t length = 0;
    // The length is tested for zero before the count byte is read. A body of 3 and three values
    // has length 4 and passes; length 5 with the same count fails.
    if (!MsChunkReadTag(BLOAT, cursor, c->end, tag, &length) || !length || length != uint32_t(**cursor) + 1)
        return false;
    *count = **cursor;
    return true;
}

bool TileTable(const uint8_t** cursor, ImportContext* c) {
    uint32_t count = 0;
    if (!ByteList(cursor, c, TRN_TAG_TILE_TABLE, &count))
        return false;
    // The cursor still stands on the count byte, hence the + 1 here and the count + 1 when moving
    // on.
    TrnSetTileTable(&c->terrain->mapMgr, count, *cursor + 1);
    *cursor += count + 1;
    return true;
}

// The last of the three tile steps: the closing check needs the tile ids and both tables in place.
bool TileSurfaces(const uint8_t** cursor, ImportContext* c) {
    uint32_t count = 0;
    if (!ByteList(cursor, c, TRN_TAG_TILE_SURFACES, &count))
        return false;
    // Large enough for the highest count a u8 can hold.
    uint32_t words[255];
    // Only the low seven bits are kept and widened, so 0x85 becomes 5.
    for (uint32_t i = 0; i < count; ++i)
        words[i] = (*cursor)[1 + i] & 0x7F;
    TrnSetTileSurfaces(&c->terrain->mapMgr, count, words);
    *cursor += count + 1;
    // Every tile id must name an entry of both tables: the look-ups assert.
    return TrnCheckTileIds(&c->terrain->mapMgr);
}

bool TwoBitMap(const uint8_t** cursor, ImportContext* c) {
    const uint32_t bytes = Samples(c) / 4;
    if (!Record(cursor, c, TRN_TAG_TWO_BIT, bytes))
        return false;
    // The reader moves the cursor itself and is bounded by the end of the record, not by the end
    // of the payload.
    return TrnReadTwoBitMap(&c->terrain->mapMgr, cursor, *cursor + bytes);
}

bool Intensity(const uint8_t** cursor, ImportContext* c) {
    return Bytes(cursor, c, TRN_TAG_INTENSITY, &c->terrain->mapMgr.intensity);
}

// Unlike the fixed-size records, the length here is whatever was stored. The reader must end
// exactly at it, so leftover bytes in the record fail the import.
bool Shadows(const uint8_t** cursor, ImportContext* c) {
    uint32_t length = 0;
    if (!MsChunkReadTag(BLOAT, cursor, c->end, TRN_TAG_SHADOWS, &length))
        return false;
    const uint8_t* end = *cursor + length;
    // The store checks every chunk's run length against what is left of
    // the record, so the run data never exceeds it.
    return TrnShadowStoreRead(&c->terrain->mapMgr.shadowStore, cursor, end) && *cursor == end;
}

// Optional: when the next record is another one, or cannot be read, the cursor goes back and End
// decides. A shine record of the wrong size is an error, though.
bool Shine(const uint8_t** cursor, ImportContext* c) {
    const uint8_t* start = *cursor;
    uint32_t tag = 0, length = 0;
    if (!MsChunkReadNext(BLOAT, cursor, c->end, &tag, &length) || tag != TRN_TAG_SHINE) {
        *cursor = start;
        return true;
    }
    if (length != TRN_SHINE_BYTES)
        return false;
    const uint8_t* p = *cursor;
    // The floats start at offset 1 and so are unaligned.
    const float nScale = Read<float>(p + 1), height = Read<float>(p + 5), scale = Read<float>(p + 9),
                strength = Read<float>(p + 13);
    *cursor += TRN_SHINE_BYTES;
    // The texture name is not part of the payload. ApplyShineTexture sets it after the steps,
    // reading these four parameters back from the texture manager.
    TrnSetShine(c->terrain, nullptr, strength, scale, nScale, height);
    return true;
}

bool End(const uint8_t** cursor, ImportContext* c) { return Record(cursor, c, TRN_TAG_END, 0); }

using ImportStep = bool (*)(const uint8_t**, ImportContext*);
// The order follows the records as the bloat writes them. Signature and Header come first because
// every later step works on the terrain that Header creates.
const struct {
    ImportStep step;
    float cost;
} s_importSteps[] = {
    {Signature, 0.04f}, {Header, 0.10f},    {Heights, 0.10f}, {TileIds, 0.10f}, {TileTable, 0.10f}, {TileSurfaces, 0.10f},
    {TwoBitMap, 0.10f}, {Intensity, 0.12f}, {Shadows, 0.12f}, {Shine, 0.04f},   {End, 0.12f},
};

// The shine texture is opened only from the archive, as the tile
// textures are.
void ApplyShineTexture(ITerrain::Terrain* terrain, const char16_t* name) {
    // Source of the parameters that the Shine step set; they are passed on again so that only the
    // texture changes.
    const ITerrain::TexMgr& tex = terrain->texMgr;
    std::string narrow;
    // The name is narrowed to ASCII with '?' for any other character. For a name outside the
    // archive the narrow string stays empty, which becomes a null texture below.
    if (ExtractArchiveFileId(name)) {
        for (const char16_t* p = name; *p; ++p)
            narrow += char(*p < 0x80 ? *p : '?');
    } else if (*name) {
        const std::u16string ref = FileRefFromPath(name);
        LogMsg(LOG_SEVERITY_ERROR, u"Terrain shine texture '%s' is not an archive file: not opened", ref.c_str());
    }
    // A terrain that is not interactive also gets a null name, so no texture is named for it.
    TrnSetShine(terrain, narrow.empty() || !tex.interactive ? nullptr : narrow.c_str(), tex.shineStrength,
                tex.shineScale, tex.nScale, tex.shineHeight);
}

}  // namespace

// Returns a terrain that the caller then owns, or null when a step fails. The deps are
// zero-terminated names in a row, ended by an empty name.
ITerrain::Terrain* TrnDataImport(const CRect& mapRect, uint32_t mapFlags, uint32_t bytes, const uint8_t* data,
                                 const char16_t* deps, MsProgress* progress, bool interactive) {
    ASSERT_MSG(!bytes || data, "!dataLength || data");
    ASSERT_MSG(deps, "paths");
    ImportContext context{mapRect, mapFlags, interactive, data + bytes, nullptr};
    const uint8_t* cursor = data;
    for (const auto& s : s_importSteps) {
        MsProgressBegin(progress, s.cost);
        const bool ok = s.step(&cursor, &context);
        MsProgressEnd(progress);
        if (!ok) {
            // Still null if Signature or Header failed.
            if (context.terrain)
                TrnDestroy(context.terrain);
            return nullptr;
        }
    }
    ITerrain::Terrain* terrain = context.terrain;
    const char16_t* name = deps;
    // With the flag, the first name is the shine texture: "shine", "grass", "rock" leaves grass
    // and rock as tile textures. Without it all three are tile textures.
    if ((mapFlags & TRN_CREATE_SHINE_TEXTURE) && *name) {
        ApplyShineTexture(terrain, name);
        name += StrLen(name) + 1;
    }
    // Holds pointers into deps, not copies, so deps must stay valid through the call below.
    std::vector<const char16_t*> names;
    for (; *name; name += StrLen(name) + 1)
        names.push_back(name);
    TrnSetTileTextures(terrain, uint32_t(names.size()), names.data());
    return terrain;
}

// Asserts more than TrnDataImport, which accepts an empty payload with null data and does not
// insist on a progress object, and logs a failed import.
ITerrain::Terrain* TrnImport(const CRect& mapRect, uint32_t mapFlags, uint32_t bytes, const uint8_t* data,
                             const char16_t* deps, MsProgress* progress, bool interactive) {
    ASSERT_MSG(bytes, "bloatDataLength");
    ASSERT_MSG(data, "bloatData");
    ASSERT_MSG(deps, "deps");
    ASSERT_MSG(progress, "progress");
    ITerrain::Terrain* terrain = TrnDataImport(mapRect, mapFlags, bytes, data, deps, progress, interactive);
    if (!terrain)
        LogMsg(LOG_SEVERITY_ERROR, "Terrain: Failed to import data.");
    return terrain;
}
