// The bloat of the Zones chunk: the Stripped payload is read into a zones
// object (its definitions, their names dropped, and its zones with their
// BSPs), each zone's coverage of the 192-unit cells is computed, and the
// Bloated payload written.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/zones/zndata.h"

#include <cmath>

namespace {

constexpr float ALTITUDE_CODE_STEP = 0.762939453125f;
constexpr float ALTITUDE_CODE_BASE = -25000.0f;
// The coverage a downloaded map may ask the bloat to compute, in bytes of
// four cells: a full map of the largest size holds 1 M cells a zone.
constexpr size_t COVERAGE_MAX_BYTES = size_t(16) << 20;

struct BloatDef {
    uint32_t id, layers, models;
    const uint8_t* body;
    size_t bodyBytes;
};
struct BloatZone {
    uint32_t defId;
    IZones::Zone* zone;
};

// A record copied as it stands: tag, length and bytes.
bool CopyRecord(CMapReader* reader, uint32_t tag, TArray<uint8_t>* output) {
    uint8_t found = 0;
    uint32_t length = 0;
    if (!reader->U8(&found) || found != tag || !reader->U32(&length) || !reader->Has(length))
        return false;
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, tag, length, &at, output);
    output->Append(reader->Cursor(), length);
    reader->Skip(length);
    return true;
}

}  // namespace

float ZonesAltitudeFromCode(uint16_t code) { return float(code) * ALTITUDE_CODE_STEP + ALTITUDE_CODE_BASE; }

bool ZonesBloat(const CRect& mapRect, uint32_t mapType, uint32_t dataBytes, const uint8_t* data,
                const char16_t* names, TArray<uint8_t>* output) {
    ASSERT_MSG(!dataBytes || data, "!stripDataLength || stripData");
    ASSERT_MSG(output, "buffer");
    if (!data)
        return false;
    std::unique_ptr<Zones, void (*)(Zones*)> zones(ZonesCreate(mapRect, mapType), ZonesDestroy);
    CMapReader reader(data, data + dataBytes);
    uint32_t signature = 0;
    uint8_t version = 0, tag = 0;
    if (!reader.U32(&signature) || !reader.U8(&version) || signature != ZONES_SIGNATURE || version != ZONES_VERSION)
        return false;

    // Definitions.
    if (!reader.U8(&tag) || tag != ZONES_TAG_DEFINITIONS)
        return false;
    ZonesNameCursor nameCursor;
    MapPathIndexNames(names, &nameCursor.names);
    uint32_t defCount = 0;
    if (!reader.U32(&defCount))
        return false;
    std::vector<BloatDef> defs;
    for (uint32_t i = 0; i < defCount; ++i) {
        std::unique_ptr<ZoneDef> def;
        BloatDef out{};
        if (!ZonesReadDefinition(&reader, true, &nameCursor, zones->detail, &def, &out.body, &out.bodyBytes))
            return false;
        // Id 0 takes a free id; the load, reading the definitions in the
        // same order, gives it the same one.
        out.id = def->id;
        out.layers = uint32_t(def->layers.size());
        out.models = uint32_t(def->models.size());
        if (!ZonesAddDef(zones.get(), std::move(def)))
            return false;   // a duplicate id
        defs.push_back(out);
    }

    // The card textures, kept as they stand for the load to read.
    const uint8_t* cards = reader.Cursor();
    {
        uint8_t found = 0;
        uint32_t length = 0;
        if (!reader.U8(&found) || found != ZONES_TAG_CARDS || !reader.U32(&length) || !reader.Skip(length))
            return false;
    }
    const uint8_t* cardsEnd = reader.Cursor();

    // Zones.
    if (!reader.U8(&tag) || tag != ZONES_TAG_ZONES)
        return false;
    uint32_t zoneCount = 0;
    if (!reader.U32(&zoneCount))
        return false;
    std::vector<BloatZone> written;
    std::vector<CVector2> vertices;
    for (uint32_t i = 0; i < zoneCount; ++i) {
        uint32_t defId = 0, n = 0;
        uint8_t seed = 0;
        uint16_t code = 0;
        if (!reader.U32(&defId) || !reader.U8(&seed) || !reader.U16(&code) || !reader.U32(&n))
            return false;
        if (n > ZONE_MAX_VERTICES) {
            // The load skips such a zone: it is not worth a BSP.
            LogMsg(2, "Zone vertex count exceeded 100");
            if (!reader.Skip(size_t(n) * 8))
                return false;
            continue;
        }
        if (n < 3 || !ZonesReadVertices(&reader, n, &vertices))
            return false;
        ZoneDef* def = nullptr;
        if (defId && !(def = ZonesFindDef(zones.get(), defId)))
            return false;
        IZones::Zone* zone = ZonesAddZone(zones.get(), def, seed, ZonesAltitudeFromCode(code), vertices.data(), n);
        // Bound the cells before computing them.
        const CRect& m = zones->rect;
        const float w = std::fmin(zone->bounds.x1, m.x1) - std::fmax(zone->bounds.x0, m.x0);
        const float h = std::fmin(zone->bounds.y1, m.y1) - std::fmax(zone->bounds.y0, m.y0);
        if (w >= 0 && h >= 0) {
            const double cells = (double(w) / ZONE_COVERAGE_CELL + 5) * (double(h) / ZONE_COVERAGE_CELL + 2);
            if (double(zones->coverage.size()) + cells / 4 > double(COVERAGE_MAX_BYTES)) {
                LogMsg(2, "Zones: the coverage of the map's zones exceeds %u bytes", uint32_t(COVERAGE_MAX_BYTES));
                return false;
            }
        }
        ZonesComputeCoverage(zones.get(), zone);
        written.push_back({defId, zone});
    }
    const uint8_t* endRecord = reader.Cursor();
    {
        CMapReader last(endRecord, data + dataBytes);
        TArray<uint8_t> scratch;
        if (!CopyRecord(&last, MS_CHUNK_TAG_END, &scratch))
            return false;
    }

    // The Bloated payload.
    MapWriteU32(output, ZONES_SIGNATURE);
    MapWriteU32(output, ZONES_VERSION);
    uint32_t at = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZONES_TAG_DEFINITIONS, 0, &at, output);
    MapWriteU32(output, uint32_t(defs.size()));
    for (const BloatDef& d : defs) {
        MapWriteU32(output, d.id);
        MapWriteU32(output, d.layers);
        MapWriteU32(output, d.models);
        output->Append(d.body, uint32_t(d.bodyBytes));
    }
    MsChunkPatchLength(MAP_STAGE_BLOATED, at, output);
    output->Append(cards, uint32_t(cardsEnd - cards));
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZONES_TAG_ZONES, 0, &at, output);
    MapWriteU32(output, uint32_t(written.size()));
    for (const BloatZone& w : written) {
        const IZones::Zone& z = *w.zone;
        MapWriteU32(output, w.defId);
        MapWriteU8(output, z.seed);
        MapWriteF32(output, z.altitude);
        MapWriteU32(output, z.vertexCount);
        for (uint32_t k = 0; k < z.vertexCount; ++k) {
            MapWriteF32(output, zones->vertices[z.firstVertex + k].x);
            MapWriteF32(output, zones->vertices[z.firstVertex + k].y);
        }
        MapWriteU32(output, z.coverageOffset);
        MapWriteU32(output, uint32_t(z.x0));
        MapWriteU32(output, uint32_t(z.y0));
        MapWriteU32(output, uint32_t(z.x1));
        MapWriteU32(output, uint32_t(z.y1));
    }
    MsChunkPatchLength(MAP_STAGE_BLOATED, at, output);
    MsChunkWriteTag(MAP_STAGE_BLOATED, ZONES_TAG_COVERAGE, uint32_t(zones->coverage.size()), nullptr, output);
    output->Append(zones->coverage.data(), uint32_t(zones->coverage.size()));
    CMapReader last(endRecord, data + dataBytes);
    return CopyRecord(&last, MS_CHUNK_TAG_END, output);
}
