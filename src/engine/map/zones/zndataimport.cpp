// The Zones chunk's payloads: the shared readers of both stages and the
// load of the Bloated one, step by step, the first failing step ending it.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/zones/zndata.h"

#include <cmath>

namespace {

// Polygon coordinates a map may give: far beyond any map rectangle, and
// small enough that the BSP's products stay finite.
constexpr float ZONE_MAX_COORD = 1.0e6f;
// These limits are inclusive: 256 models, pattern 4 and a variation of 0.5 pass, while 257, 5 and
// 0.6 fail the chunk.
constexpr uint32_t MODELS_PER_LAYER = 256;
constexpr uint32_t PATTERN_MAX = 4;
constexpr float SCALE_VARIATION_MAX = 0.5f;

// Gives a step a reader bounded to one record's payload and moves the cursor past the whole record
// at once. The next step therefore starts at the next tag however much of the payload was read.
bool Record(const uint8_t** cursor, const uint8_t* end, uint32_t tag, CMapReader* record) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, &length))
        return false;
    *record = CMapReader(*cursor, *cursor + length);
    *cursor += length;
    return true;
}

}  // namespace

// Both stages read definitions here. The bloat passes named as true and takes body, the raw bytes
// after the two counts, to copy them unchanged; body points into the reader's data, so that data
// must outlive it. Each model consumes one entry of names, so both stages must read the
// definitions in the same order from the start of the list. out is set on success alone.
bool ZonesReadDefinition(CMapReader* reader, bool named, ZonesNameCursor* names, float detail,
                         std::unique_ptr<ZoneDef>* out, const uint8_t** body, size_t* bodyBytes) {
    auto def = std::make_unique<ZoneDef>();
    if (!reader->U32(&def->id))
        return false;
    if (named) {
        uint16_t c = 0;
        for (;;) {
            if (!reader->U16(&c))
                return false;
            if (!c)
                break;
            def->name.push_back(char16_t(c));
        }
    }
    uint32_t layers = 0, models = 0;
    if (!reader->U32(&layers) || !reader->U32(&models))
        return false;
    // A layer takes 25 bytes, six 4-byte fields and the pattern byte, and a model 8, its weight
    // and flags: 2 layers with 5 models need 90. Checking this before the resizes keeps a false
    // count from allocating for data that is not there, and lets the reads below go unchecked.
    const size_t bytes = 25 * size_t(layers) + 8 * size_t(models);
    if (!reader->Has(bytes))
        return false;
    if (body) {
        *body = reader->Cursor();
        *bodyBytes = bytes;
    }
    def->layers.resize(layers);
    def->models.resize(models);
    // The fields are stored as columns, one field for all layers and then the next, so the order
    // of these loops is the format.
    for (ZoneLayer& l : def->layers)
        reader->U32(&l.sizeClass);
    for (ZoneLayer& l : def->layers)
        reader->F32(&l.spacing);
    for (ZoneLayer& l : def->layers)
        reader->F32(&l.clearance);
    for (ZoneLayer& l : def->layers)
        reader->F32(&l.density);
    for (ZoneLayer& l : def->layers)
        reader->F32(&l.scale);
    for (ZoneLayer& l : def->layers)
        reader->U8(&l.pattern);
    // Running total of models, giving each layer its slice of def->models: counts 2 and 3 give
    // first models 0 and 2 and a total of 5. It is 64 bits wide so that the comparison with the
    // stored count cannot be met by wrapping.
    uint64_t first = 0;
    for (ZoneLayer& l : def->layers) {
        reader->U32(&l.modelCount);
        l.firstModel = uint32_t(first);
        first += l.modelCount;
        // Content faults that would trip the population: the chunk fails.
        if (!(l.scale >= 0 && l.scale <= SCALE_VARIATION_MAX) || l.pattern > PATTERN_MAX ||
            l.modelCount > MODELS_PER_LAYER || !std::isfinite(l.spacing) || l.spacing < 0 ||
            !std::isfinite(l.clearance) || l.clearance < 0 || !std::isfinite(l.density))
            return false;
        ZonesDeriveLayer(&l, detail);
    }
    // A larger sum would let a layer index past the models, a smaller one would leave models in no
    // layer.
    if (first != models)
        return false;
    for (ZoneModel& m : def->models) {
        reader->F32(&m.weight);
        if (!std::isfinite(m.weight))
            return false;
    }
    for (ZoneModel& m : def->models)
        reader->U32(&m.flags);
    for (ZoneModel& m : def->models) {
        if (names->next >= names->names.size())
            return false;
        const char16_t* name = names->names[names->next++];
        if (!ExtractArchiveFileId(name))
            return false;
        m.name = name;
    }
    *out = std::move(def);
    return true;
}

// Reads a count byte, that many 32-bit indices, then 4-bit size codes packed two to a byte. The
// indices run over the models of all definitions in file order, so modelNames must be complete
// before this is called.
bool ZonesReadCards(Zones* zones, CMapReader* reader, const std::vector<std::u16string>& modelNames) {
    zones->cards.clear();
    zones->cardList.clear();
    uint8_t count = 0;
    if (!reader->U8(&count))
        return false;
    std::vector<uint32_t> indices(count);
    for (uint32_t& index : indices) {
        if (!reader->U32(&index))
            return false;
        if (index >= modelNames.size())
            return false;
    }
    std::vector<uint8_t> codes((count + 1u) / 2);
    for (uint8_t& code : codes)
        if (!reader->U8(&code))
            return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Names are compared in upper case, so two that differ by case alone are one card, and the
        // first entry wins.
        const std::u16string key = ZonesUpper(modelNames[indices[i]]);
        if (zones->cards.count(key))
            continue;
        auto card = std::make_unique<ZoneCardTexture>();
        card->name = modelNames[indices[i]];
        // Numbered from 1 by the place in cardList, so a dropped repeat leaves no gap.
        card->index = uint32_t(zones->cardList.size() + 1);
        // Even entries use the low half of the byte, odd ones the high half: 0x30 gives code 0 to
        // entry 0 and code 3 to entry 1.
        const uint32_t code = (i % 2 ? codes[i / 2] >> 4 : codes[i / 2]) & 0xF;
        ZonesCardSize(code, &card->width, &card->height);
        // The map owns the card and the list only points to it; the pointer must be taken before
        // the move empties card.
        zones->cardList.push_back(card.get());
        zones->cards.emplace(key, std::move(card));
    }
    return true;
}

bool ZonesReadVertices(CMapReader* reader, uint32_t count, std::vector<CVector2>* out) {
    if (!reader->Has(size_t(count) * 8))
        return false;
    out->resize(count);
    for (CVector2& v : *out) {
        reader->F32(&v.x);
        reader->F32(&v.y);
        // Written as a negated "within range" so that NaN, which fails every comparison, is
        // refused too.
        if (!(std::fabs(v.x) <= ZONE_MAX_COORD && std::fabs(v.y) <= ZONE_MAX_COORD))
            return false;
    }
    return true;
}

namespace {

// What the steps hand on to each other: StepDefinitions fills modelNames and StepCards reads it.
// The zones object is not owned here; ZonesLoad destroys it when a step fails.
struct LoadContext {
    Zones* zones;
    ZonesNameCursor names;
    std::vector<std::u16string> modelNames;
};

// The header has no tag or length, so the cursor moves by what was read. The version takes 32 bits
// here but a single byte in the Stripped payload.
bool StepHeader(const uint8_t** cursor, const uint8_t* end, LoadContext*) {
    CMapReader reader(*cursor, end);
    uint32_t signature = 0, version = 0;
    if (!reader.U32(&signature) || !reader.U32(&version))
        return false;
    *cursor = reader.Cursor();
    return signature == ZONES_SIGNATURE && version == ZONES_VERSION;
}

bool StepDefinitions(const uint8_t** cursor, const uint8_t* end, LoadContext* context) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, ZONES_TAG_DEFINITIONS, &reader))
        return false;
    uint32_t count = 0;
    if (!reader.U32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<ZoneDef> def;
        if (!ZonesReadDefinition(&reader, false, &context->names, context->zones->detail, &def, nullptr, nullptr))
            return false;
        // Collected before the move below empties def, and with repeats kept, so that the card
        // indices still count every model.
        for (const ZoneModel& m : def->models)
            context->modelNames.push_back(m.name);
        if (!ZonesAddDef(context->zones, std::move(def)))
            return false;   // a duplicate id
    }
    return true;
}

bool StepCards(const uint8_t** cursor, const uint8_t* end, LoadContext* context) {
    CMapReader reader(nullptr, nullptr);
    return Record(cursor, end, ZONES_TAG_CARDS, &reader) &&
           ZonesReadCards(context->zones, &reader, context->modelNames);
}

bool StepZones(const uint8_t** cursor, const uint8_t* end, LoadContext* context) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, ZONES_TAG_ZONES, &reader))
        return false;
    uint32_t count = 0;
    if (!reader.U32(&count))
        return false;
    Zones* zones = context->zones;
    std::vector<CVector2> vertices;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t defId = 0, n = 0;
        uint8_t seed = 0;
        float altitude = 0;
        if (!reader.U32(&defId) || !reader.U8(&seed) || !reader.F32(&altitude) || !reader.U32(&n))
            return false;
        if (n > ZONE_MAX_VERTICES) {
            LogMsg(2, "Zone vertex count exceeded 100");
            // Besides the vertices, 20 bytes of coverage offset and cell bounds are skipped: 101
            // vertices make 808 + 20 = 828.
            if (!reader.Skip(size_t(n) * 8 + 20))
                return false;
            continue;
        }
        uint32_t offset = 0, rect[4] = {};
        if (n < 3 || !std::isfinite(altitude) || !ZonesReadVertices(&reader, n, &vertices) || !reader.U32(&offset) ||
            !reader.U32(&rect[0]) || !reader.U32(&rect[1]) || !reader.U32(&rect[2]) || !reader.U32(&rect[3]))
            return false;
        ZoneDef* def = nullptr;
        // Id 0 is no error: the zone is then added without a definition.
        if (defId && !(def = ZonesFindDef(zones, defId)))
            return false;   // a zone naming a definition the chunk lacks
        // Widened to 64 bits so that the differences cannot overflow. The width must be a multiple
        // of 4 because a coverage byte holds four cells.
        const int64_t x0 = int32_t(rect[0]), y0 = int32_t(rect[1]), x1 = int32_t(rect[2]), y1 = int32_t(rect[3]);
        if (x1 < x0 || y1 < y0 || (x1 - x0) % 4)
            return false;
        IZones::Zone* zone = ZonesAddZone(zones, def, seed, std::round(altitude), vertices.data(), n);
        zone->coverageOffset = offset;
        zone->x0 = int32_t(x0);
        zone->y0 = int32_t(y0);
        zone->x1 = int32_t(x1);
        zone->y1 = int32_t(y1);
    }
    return true;
}

bool StepCoverage(const uint8_t** cursor, const uint8_t* end, LoadContext* context) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, ZONES_TAG_COVERAGE, &reader))
        return false;
    Zones* zones = context->zones;
    zones->coverage.assign(reader.Cursor(), reader.End());
    // Every zone's rows must lie inside the bytes.
    for (const auto& zone : zones->zones) {
        // A zone 8 cells wide and 3 high takes 2 x 3 = 6 bytes, so at offset 10 it needs at least
        // 16. The product stays below 2^62, so adding the offset cannot wrap.
        const uint64_t bytes = uint64_t(int64_t(zone->x1) - zone->x0) / 4 * uint64_t(int64_t(zone->y1) - zone->y0);
        if (uint64_t(zone->coverageOffset) + bytes > zones->coverage.size())
            return false;
    }
    return true;
}

// Only the presence of the end record counts; its payload is not looked at.
bool StepEnd(const uint8_t** cursor, const uint8_t* end, LoadContext*) {
    CMapReader reader(nullptr, nullptr);
    return Record(cursor, end, MS_CHUNK_TAG_END, &reader);
}

}  // namespace

// The caller owns the result and frees it with ZonesDestroy; null means that a step refused the
// data.
Zones* ZonesLoad(const CRect& mapRect, uint32_t mapType, uint32_t dataBytes, const uint8_t* data,
                 const char16_t* names) {
    ASSERT_MSG(!dataBytes || data, "!bloatDataLength || bloatData");
    Zones* zones = ZonesCreate(mapRect, mapType);
    LoadContext context{zones, {}, {}};
    MapPathIndexNames(names, &context.names.names);
    using Step = bool (*)(const uint8_t**, const uint8_t*, LoadContext*);
    // The order is that of the file and also of need: cards index the models, zones look up
    // definitions, and coverage is checked against the zones' offsets.
    static constexpr Step STEPS[] = {StepHeader, StepDefinitions, StepCards, StepZones, StepCoverage, StepEnd};
    const uint8_t* cursor = data;
    const uint8_t* end = data + dataBytes;
    for (Step step : STEPS) {
        if (!data || !step(&cursor, end, &context)) {
            ZonesDestroy(zones);
            return nullptr;
        }
    }
    // Linking waits until all steps have passed, when the definitions and coverage of every zone
    // are in place.
    for (uint32_t i = 0; i < zones->zones.size(); ++i)
        ZonesLinkZone(zones, i);
    // The card atlas waits for the first update: a conversion loads the
    // zones only to export their plants, with no graphics to draw them.
    return zones;
}
