// The bloat of the Props chunk: Stripped placements into Bloated ones with
// their orientation vectors, and the collision lists built over them.
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/map/props/prtypes.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cmath>

namespace {

// A byte covers the full circle in 256 steps, so 64 is a quarter turn.
constexpr float ANGLE_STEP = 6.2831855f / 256.0f;

// Shared by the steps of one bloat. StepPlacements fills collision, and the three steps after it
// write it out.
struct BloatContext {
    const char16_t* names;
    MsProgress* progress;
    TArray<uint8_t>* output;
    PropsCollisionOut collision;
};

// Takes either version but writes PROPS_VERSION in both cases, so the output's version does not
// tell which one came in.
bool StepSignature(CMapReader* reader, BloatContext* context) {
    uint32_t signature = 0;
    uint8_t version = 0;
    if (!reader->U32(&signature) || !reader->U8(&version) || signature != PROPS_SIGNATURE ||
        (version != PROPS_VERSION && version != PROPS_VERSION_ALT))
        return false;
    MapWriteU32(context->output, PROPS_SIGNATURE);
    MapWriteU8(context->output, uint8_t(PROPS_VERSION));
    return true;
}

// Moves the reader past the tag only when it matches. On a mismatch the reader stays put, so the
// same bytes can be tried for another tag.
bool StrippedTag(CMapReader* reader, uint32_t tag) {
    const uint8_t* cursor = reader->Cursor();
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, reader->End(), tag, nullptr))
        return false;
    *reader = CMapReader(cursor, reader->End());
    return true;
}

// Expands each placement into a fixed record followed by its points, then has PropsBuildCollision
// complete the records.
bool StepPlacements(CMapReader* reader, BloatContext* context) {
    uint16_t count = 0;
    if (!StrippedTag(reader, PROPS_TAG_PLACEMENTS) || !reader->U16(&count))
        return false;
    TArray<uint8_t>* out = context->output;
    // The size is not known until every point count has been read, so the length goes out as 0 and
    // is patched at the end.
    uint32_t lengthPos = 0;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_PLACEMENTS, 0, &lengthPos, out);
    MapWriteU16(out, count);
    // An offset and not a pointer, because the output may move as it grows.
    const uint32_t first = out->Count();
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameIndex = 0;
        float x = 0, y = 0, z = 0;
        uint8_t a = 0, b = 0, c = 0, scaleCode = 0, flags = 0, points = 0;
        // Has covers all the points at once, 4 bytes each, which is why the reads in the point
        // loop below go untested.
        if (!reader->U16(&nameIndex) || !reader->F32(&x) || !reader->F32(&y) || !reader->F32(&z) ||
            !reader->U8(&a) || !reader->U8(&b) || !reader->U8(&c) || !reader->U8(&scaleCode) ||
            !reader->U8(&flags) || !reader->U8(&points) || !reader->Has(size_t(points) * 4))
            return false;
        // x and y must lie within the map limit, while z only has to be finite.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || std::fabs(x) > PROPS_MAX_COORD ||
            std::fabs(y) > PROPS_MAX_COORD)
            return false;
        CVector3 vectorA, vectorB;
        PropsVectorsFromAngles(a, b, c, &vectorA, &vectorB);
        MapWriteU16(out, nameIndex);
        // vectorB goes before vectorA, which puts vectorA at byte 26 of the record, where
        // PropsBuildCollision reads it.
        for (float v : {x, y, z, vectorB.x, vectorB.y, vectorB.z, vectorA.x, vectorA.y, vectorA.z})
            MapWriteF32(out, v);
        MapWriteF32(out, PropsScaleFromCode(scaleCode));
        // Holds the place of the radius, which needs the model and is filled in by
        // PropsBuildCollision.
        MapWriteF32(out, 0);
        MapWriteU8(out, flags);
        MapWriteU8(out, points);
        for (uint32_t k = 0; k < points; ++k) {
            uint16_t dx = 0, dy = 0;
            reader->U16(&dx);
            reader->U16(&dy);
            // The offsets are signed values read as unsigned. 65526 becomes -10, so with x at 2600
            // the point is stored at 2590.
            MapWriteF32(out, x + float(int16_t(dx)));
            MapWriteF32(out, y + float(int16_t(dy)));
        }
    }
    // Runs after the last record is written, since the pointer passed in would not survive further
    // growth of the output.
    if (!PropsBuildCollision(out->Ptr() + first, out->Count() - first, count, context->names, context->progress,
                             &context->collision))
        return false;
    MsChunkPatchLength(MAP_STAGE_BLOATED, lengthPos, out);
    return true;
}

// Takes nothing from the reader: the points come from the collision build, so StepPlacements must
// have run.
bool StepCollisionPoints(CMapReader*, BloatContext* context) {
    TArray<uint8_t>* out = context->output;
    const auto& points = context->collision.points;
    // 24 bytes a point: three floats, two 32-bit and two 16-bit values. With the 4-byte count, two
    // points make a length of 52.
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_COLLISION_POINTS, uint32_t(4 + points.size() * 24), nullptr, out);
    MapWriteU32(out, uint32_t(points.size()));
    for (const PropsCollisionPoint& p : points) {
        MapWriteF32(out, p.x);
        MapWriteF32(out, p.y);
        MapWriteF32(out, p.z);
        MapWriteU32(out, p.outlineId);
        MapWriteU32(out, p.flags);
        MapWriteU16(out, p.portalId);
        MapWriteU16(out, p.secondId);
    }
    return true;
}

// The list holds at least the entry for id 0, so even a chunk without props writes a length of 4 +
// 2 = 6.
bool StepOutlineIndexes(CMapReader*, BloatContext* context) {
    TArray<uint8_t>* out = context->output;
    const auto& list = context->collision.outlineIndexes;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_OUTLINE_INDEXES, uint32_t(4 + list.size() * 2), nullptr, out);
    MapWriteU32(out, uint32_t(list.size()));
    for (uint16_t v : list)
        MapWriteU16(out, v);
    return true;
}

// Two entries in a row form one portal edge, the order in which PropsBuildCollision pushed them.
bool StepPortalPoints(CMapReader*, BloatContext* context) {
    TArray<uint8_t>* out = context->output;
    const auto& list = context->collision.portalPoints;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_PORTAL_POINTS, uint32_t(4 + list.size() * 8), nullptr, out);
    MapWriteU32(out, uint32_t(list.size()));
    for (const CVector2& v : list) {
        MapWriteF32(out, v.x);
        MapWriteF32(out, v.y);
    }
    return true;
}

// The id records are checked for length and copied as they stand, 4 bytes each.
bool StepIds(CMapReader* reader, BloatContext* context) {
    uint16_t count = 0;
    if (!StrippedTag(reader, PROPS_TAG_IDS) || !reader->U16(&count) || !reader->Has(size_t(count) * 4))
        return false;
    TArray<uint8_t>* out = context->output;
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_IDS, 2 + uint32_t(count) * 4, nullptr, out);
    MapWriteU16(out, count);
    out->Append(reader->Cursor(), size_t(count) * 4);
    reader->Skip(size_t(count) * 4);
    return true;
}

// The textures are optional. Without their tag the step succeeds, writes nothing and leaves the
// reader for StepEnd; with the tag present, a bad body fails the bloat.
bool StepTextures(CMapReader* reader, BloatContext* context) {
    CMapReader at = *reader;
    if (!StrippedTag(&at, PROPS_TAG_TEXTURES))
        return true;
    uint8_t zero = 1;
    uint16_t count = 0;
    if (!at.U8(&zero) || zero != 0 || !at.U16(&count) || !at.Has(size_t(count) * 4))
        return false;
    TArray<uint8_t>* out = context->output;
    // The 3 is the zero byte plus the 16-bit count.
    MsChunkWriteTag(MAP_STAGE_BLOATED, PROPS_TAG_TEXTURES, 3 + uint32_t(count) * 4, nullptr, out);
    MapWriteU8(out, 0);
    MapWriteU16(out, count);
    out->Append(at.Cursor(), size_t(count) * 4);
    at.Skip(size_t(count) * 4);
    *reader = at;
    return true;
}

// Requires the end tag, so a chunk cut off before it fails.
bool StepEnd(CMapReader* reader, BloatContext* context) {
    if (!StrippedTag(reader, MS_CHUNK_TAG_END))
        return false;
    MsChunkWriteTag(MAP_STAGE_BLOATED, MS_CHUNK_TAG_END, 0, nullptr, context->output);
    return true;
}

using BloatStep = bool (*)(CMapReader* reader, BloatContext* context);
// The order is that of both the input and the output, and the collision steps depend on
// StepPlacements coming first.
constexpr BloatStep BLOAT_STEPS[] = {StepSignature,    StepPlacements, StepCollisionPoints, StepOutlineIndexes,
                                     StepPortalPoints, StepIds,        StepTextures,        StepEnd};

}  // namespace

// Gives two perpendicular unit vectors. Angles 0, 0, 0 yield vectorA (0,1,0) and vectorB (0,0,-1);
// c at 64 turns vectorA to (1,0,0) and leaves vectorB; a at 64 gives (0,0,-1) and (0,-1,0), up to
// rounding.
void PropsVectorsFromAngles(uint8_t a8, uint8_t b8, uint8_t c8, CVector3* vectorA, CVector3* vectorB) {
    const float a = float(a8) * ANGLE_STEP, b = float(b8) * ANGLE_STEP, c = float(c8) * ANGLE_STEP;
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b), sc = std::sin(c),
                cc = std::cos(c);
    *vectorB = {-sb * ca, -sa, -cb * ca};
    *vectorA = {sc * cb - cc * sa * sb, cc * ca, -sc * sb - cc * sa * cb};
}

// The result is above zero for every code: 0 gives 0.0078125 and 255 about 1.992. No code gives
// exactly 1, as 127 falls just below it and 128 just above.
float PropsScaleFromCode(uint8_t code) { return float(code) * 0.0077819824f + 0.0078125f; }

// Runs the steps in turn and stops at the first failure. Steps append as they go, so after a false
// return the output may hold part of a chunk and must be discarded.
bool PropsBloat(uint32_t dataBytes, const uint8_t* data, const char16_t* names, MsProgress* progress,
                TArray<uint8_t>* output) {
    ASSERT_MSG(dataBytes, "dataBytes");
    ASSERT_MSG(data, "data");
    ASSERT_MSG(output, "buffer");
    BloatContext context{names, progress, output, {}};
    CMapReader reader(data, data + dataBytes);
    for (BloatStep step : BLOAT_STEPS)
        if (!step(&reader, &context))
            return false;
    return true;
}
