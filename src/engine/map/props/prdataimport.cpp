// The import of the Bloated Props chunk: eight steps in order, the first
// failing one ending the import.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/props/prtypes.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <cmath>

namespace {

// A prop whose model was never built stands in the partition this wide.
constexpr float PROPS_UNKNOWN_RADIUS = 200.0f;

// Shared by all the steps. The steps after the placements find props by their index in
// props->propArray, so that array must stay in record order.
struct ImportContext {
    Props* props;
    std::vector<const char16_t*> names;
    bool keepPathData;
};

// NaN compares false with everything, so a range test such as fabs(x) > PROPS_MAX_COORD would let
// a NaN position through; this check has to come with it.
bool Finite(const CVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool ReadVector(CMapReader* reader, CVector3* v) { return reader->F32(&v->x) && reader->F32(&v->y) && reader->F32(&v->z); }

// The record of a tag: its bytes, the cursor moved past it.
bool Record(const uint8_t** cursor, const uint8_t* end, uint32_t tag, CMapReader* record) {
    // The returned reader ends where the record ends, so a step that leaves bytes unread cannot
    // shift the start of the next record.
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, &length))
        return false;
    *record = CMapReader(*cursor, *cursor + length);
    *cursor += length;
    return true;
}

// The only part without a tag: five plain bytes, a 32-bit signature and an 8-bit version. The
// cursor moves past them before their values are judged.
bool StepSignature(const uint8_t** cursor, const uint8_t* end, ImportContext*) {
    CMapReader reader(*cursor, end);
    uint32_t signature = 0;
    uint8_t version = 0;
    if (!reader.U32(&signature) || !reader.U8(&version))
        return false;
    *cursor = reader.Cursor();
    return signature == PROPS_SIGNATURE && (version == PROPS_VERSION || version == PROPS_VERSION_ALT);
}

// Props whose names differ only in the case of a-z share one entry. The key is upper case, while
// fileName keeps the spelling of the first prop that used it. The entry lives on the heap, so the
// pointer stays good as the map grows.
PropsModelData* ModelDataFor(Props* props, const char16_t* name) {
    std::u16string key(name);
    for (char16_t& c : key)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    auto& slot = props->modelData[key];
    if (!slot) {
        slot = std::make_unique<PropsModelData>();
        slot->fileName = name;
    }
    return slot.get();
}

// Each prop takes 48 bytes (a name index, three vectors, scale, radius, flags, point count) and
// then 8 bytes per outline point, so one with 3 points takes 72. A bad entry fails the import
// rather than being skipped, since skipping would shift the index of every later prop.
bool StepPlacements(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, PROPS_TAG_PLACEMENTS, &reader))
        return false;
    uint16_t count = 0;
    if (!reader.U16(&count))
        return false;
    Props* props = context->props;
    props->propArray.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameIndex = 0;
        CVector3 position, vectorB, vectorA;
        float scale = 0, radius = 0;
        uint8_t flags = 0, points = 0;
        // vectorB comes before vectorA in the data.
        if (!reader.U16(&nameIndex) || !ReadVector(&reader, &position) || !ReadVector(&reader, &vectorB) ||
            !ReadVector(&reader, &vectorA) || !reader.F32(&scale) || !reader.F32(&radius) || !reader.U8(&flags) ||
            !reader.U8(&points))
            return false;
        // The range test must come first, as it guards the index into names.
        if (nameIndex >= context->names.size() || !PropsNameIsArchive(context->names[nameIndex]))
            return false;
        // Map data places nothing outside what the model engine can place.
        if (!Finite(position) || !Finite(vectorA) || !Finite(vectorB) || !(scale > 0 && scale < 10000) ||
            !(radius >= 0 && radius <= PROPS_MAX_RADIUS) || std::fabs(position.x) > PROPS_MAX_COORD ||
            std::fabs(position.y) > PROPS_MAX_COORD)
            return false;
        auto prop = std::make_unique<IProps::Prop>();
        prop->propIndex = i;
        prop->position = position;
        prop->vectorA = vectorA;
        prop->vectorB = vectorB;
        prop->scale = scale;
        prop->modelData = ModelDataFor(props, context->names[nameIndex]);
        prop->flags = flags;
        // A radius of 0 means none was given. The model data's radius times the scale is used
        // then, so 150 at scale 2 gives 300; while that radius is still 0, the fixed fallback
        // applies, unscaled.
        float partitionRadius = radius;
        if (partitionRadius == 0)
            partitionRadius = prop->modelData->radius ? prop->modelData->radius * scale : PROPS_UNKNOWN_RADIUS;
        // The raw pointer stays good after the move into propArray below, because moving a
        // unique_ptr leaves the prop where it is.
        if (flags & PROP_FLAG_GLOBAL)
            props->globals.push_back(prop.get());
        if (points) {
            // Checks the whole run at once, 24 bytes for 3 points, which is why the reads in the
            // loop ignore their results.
            if (!reader.Has(size_t(points) * 8))
                return false;
            prop->outlineCount = points;
            prop->outlineIndex = PropsStoreTake(props, points);
            for (uint32_t k = 0; k < points; ++k) {
                CVector2& v = props->vertexArray[prop->outlineIndex + k];
                reader.F32(&v.x);
                reader.F32(&v.y);
            }
        }
        // Taken before the move, which leaves prop empty.
        IProps::Prop* placed = prop.get();
        props->propArray.push_back(std::move(prop));
        PropsPartitionPlace(props, placed, partitionRadius);
    }
    return true;
}

// Reads a 32-bit count and then that many entries. BYTES is the size of an entry in the data,
// which need not equal sizeof(T), and must cover what the read callback consumes, because the
// callback's reads go unchecked.
template <class T, size_t BYTES, class Read>
bool StepList(const uint8_t** cursor, const uint8_t* end, uint32_t tag, bool keep, std::vector<T>* out, Read read) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, tag, &reader))
        return false;
    uint32_t count = 0;
    // Comes before the resize, so a count larger than the record can hold never causes an
    // allocation.
    if (!reader.U32(&count) || !reader.Has(size_t(count) * BYTES))
        return false;
    // An unwanted list is still checked and its record passed over, so the cursor stands at the
    // next one; out is left untouched.
    if (!keep)
        return true;
    out->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        read(&reader, &(*out)[i]);
    return true;
}

// The callback consumes five 4-byte and two 2-byte values, 24 bytes per point, in exactly this
// order.
bool StepCollisionPoints(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    return StepList<PropsCollisionPoint, PROPS_COLLISION_POINT_BYTES>(
        cursor, end, PROPS_TAG_COLLISION_POINTS, context->keepPathData, &context->props->collisionPoints,
        [](CMapReader* r, PropsCollisionPoint* p) {
            r->F32(&p->x);
            r->F32(&p->y);
            r->F32(&p->z);
            r->U32(&p->outlineId);
            r->U32(&p->flags);
            r->U16(&p->portalId);
            r->U16(&p->secondId);
        });
}

bool StepOutlineIndexes(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    return StepList<uint16_t, 2>(cursor, end, PROPS_TAG_OUTLINE_INDEXES, context->keepPathData,
                                 &context->props->outlineIndexes, [](CMapReader* r, uint16_t* v) { r->U16(v); });
}

bool StepPortalPoints(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    return StepList<CVector2, 8>(cursor, end, PROPS_TAG_PORTAL_POINTS, context->keepPathData,
                                 &context->props->portalPoints, [](CMapReader* r, CVector2* v) {
                                     r->F32(&v->x);
                                     r->F32(&v->y);
                                 });
}

// A record naming a prop that does not exist fails the chunk: the data
// does not hold together.
bool StepIds(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, PROPS_TAG_IDS, &reader))
        return false;
    uint16_t count = 0;
    if (!reader.U16(&count) || !reader.Has(size_t(count) * 4))
        return false;
    Props* props = context->props;
    props->idRecords.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t id = 0, index = 0;
        reader.U16(&id);
        reader.U16(&index);
        // Needs the placements to be loaded already.
        if (index >= props->propArray.size()) {
            LogMsg(LOG_SEVERITY_ERROR, "Props: prop id %u names prop %u of %u", unsigned(id), unsigned(index),
                   unsigned(props->propArray.size()));
            return false;
        }
        props->idRecords.push_back({id, index});
    }
    // A second pass, because props keep pointers into idRecords and growth of the vector could
    // move its elements. Nothing may be added to idRecords after this loop begins.
    for (uint32_t i = 0; i < props->idRecords.size(); ++i) {
        const PropsIdRecord& record = props->idRecords[i];
        // The hash leads to a position in idRecords, not to a prop index; the record then names
        // the prop.
        props->idHash.emplace(record.propId, i);
        IProps::Prop* prop = props->propArray[record.propIndex].get();
        // When two records name the same prop, the later one stays.
        prop->idRecord = &record;
        if (!(prop->flags & PROP_FLAG_NO_ID_MARK))
            prop->flags |= PROP_FLAG_HAS_ID;
    }
    return true;
}

// The one optional record. When it can't be read the cursor goes back, so that StepEnd sees the
// bytes this step tried; once found, a malformed record fails the import.
bool StepTextures(const uint8_t** cursor, const uint8_t* end, ImportContext* context) {
    const uint8_t* start = *cursor;
    CMapReader reader(nullptr, nullptr);
    if (!Record(cursor, end, PROPS_TAG_TEXTURES, &reader)) {
        *cursor = start;
        return true;
    }
    // Starts at 1 so that only a byte actually read as 0 can pass.
    uint8_t zero = 1;
    uint16_t count = 0;
    if (!reader.U8(&zero) || zero != 0 || !reader.U16(&count) || !reader.Has(size_t(count) * 4))
        return false;
    Props* props = context->props;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t propIndex = 0, nameIndex = 0;
        reader.U16(&propIndex);
        reader.U16(&nameIndex);
        if (propIndex >= props->propArray.size())
            return false;
        IProps::Prop* prop = props->propArray[propIndex].get();
        // A name index outside the table, or a name that is no archive name, is not an error: the
        // prop simply gets no texture. A bad prop index, by contrast, fails the import.
        prop->hasTexture = nameIndex < context->names.size() && PropsNameIsArchive(context->names[nameIndex]);
        prop->textureName = prop->hasTexture ? context->names[nameIndex] : u"";
    }
    return true;
}

// The end record must be present, but neither its content nor any bytes after it are looked at.
bool StepEnd(const uint8_t** cursor, const uint8_t* end, ImportContext*) {
    CMapReader reader(nullptr, nullptr);
    return Record(cursor, end, MS_CHUNK_TAG_END, &reader);
}

using ImportStep = bool (*)(const uint8_t** cursor, const uint8_t* end, ImportContext* context);
// The cursor passes from step to step, so this order is also that of the data. StepIds and
// StepTextures check their indexes against the props StepPlacements made.
constexpr ImportStep IMPORT_STEPS[] = {StepSignature,    StepPlacements, StepCollisionPoints, StepOutlineIndexes,
                                       StepPortalPoints, StepIds,        StepTextures,        StepEnd};

}  // namespace

// Returns props that the caller then owns, or null when a step fails.
Props* PropsImport(const CRect& mapRect, uint32_t dataBytes, const uint8_t* data, const char16_t* names,
                   bool keepPathData) {
    ASSERT_MSG(dataBytes, "dataBytes");
    ASSERT_MSG(data, "data");
    ImportContext context{PropsCreate(mapRect), {}, keepPathData};
    // Must precede the steps: placements and textures look names up by index.
    MapPathIndexNames(names, &context.names);
    const uint8_t* cursor = data;
    const uint8_t* end = data + dataBytes;
    for (ImportStep step : IMPORT_STEPS) {
        if (!step(&cursor, end, &context)) {
            // Steps return without undoing their work; the half-filled props are dropped here as a
            // whole.
            PropsDestroy(context.props);
            return nullptr;
        }
    }
    return context.props;
}
