// The Terrain chunk's bloat: Stripped to Bloated, in eleven steps.
#include "engine/map/terrain/trndata.h"

#include "engine/map/terrain/trnbitstore.h"
#include "engine/map/terrain/trncodecheight.h"
#include "engine/map/terrain/trnshadowstore.h"
#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "core/error/error.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t STRIP = MAP_STAGE_STRIP;
constexpr uint32_t BLOAT = MAP_STAGE_BLOATED;

// Carries what one step learns to the later ones: Header fills dims and lightAngle, Heights fills
// heightsPos, and Intensity needs all three.
struct BloatContext {
    CRect mapRect;
    const uint8_t* end;
    TrnCoord dims = {0, 0};
    float lightAngle = 0;
    // An offset instead of a pointer, since the output array keeps growing after the heights are
    // in it and may move.
    uint32_t heightsPos = 0;
    TArray<uint8_t>* output;
};

// Copied bytewise because the fields are packed: the header's colour sits at offset 5, where a
// direct u16 load would be misaligned.
template <typename T>
T Read(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Write(TArray<uint8_t>* out, T v) {
    uint8_t bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out->Append(bytes, sizeof v);
}

// Zero until Header has set dims, so a step sized by it has to come later in the table.
uint64_t Samples(const BloatContext* c) { return uint64_t(c->dims.x) * c->dims.y; }

bool Signature(const uint8_t** cursor, BloatContext* c) {
    if (c->end - *cursor < 8)
        return false;
    if (Read<uint32_t>(*cursor) != TERRAIN_DATA_SIGNATURE || Read<uint32_t>(*cursor + 4) != TERRAIN_DATA_VERSION)
        return false;
    Write(c->output, TERRAIN_DATA_SIGNATURE);
    Write(c->output, TERRAIN_DATA_VERSION);
    *cursor += 8;
    return true;
}

bool Header(const uint8_t** cursor, BloatContext* c) {
    // The tag is read first, so the size test measures what is left behind it.
    if (!MsChunkReadTag(STRIP, cursor, c->end, TRN_TAG_HEADER, nullptr) ||
        c->end - *cursor < int(TRN_STRIPPED_HEADER_BYTES))
        return false;
    const uint8_t* p = *cursor;
    // From the low end: 6 bits of update range, 2 bits that must be 2, 8 bits that must equal
    // XY_DIST, then the y and the x chunk count, each less one in 8 bits.
    const uint32_t packed = Read<uint32_t>(p);
    const uint32_t angleStep = p[4];
    const uint16_t colour = Read<uint16_t>(p + 5);
    const uint32_t ambient = p[7], diffuse = p[8];
    if (((packed >> 6) & 3) != 2 || ((packed >> 8) & 0xFF) != uint32_t(XY_DIST))
        return false;
    // The counts are stored less one, so a dimension cannot be zero: byte 0 gives 32 samples, byte
    // 3 gives 128 and byte 255 gives 8192.
    c->dims = {((packed >> 24) + 1) * CHUNK_SIZE, (((packed >> 16) & 0xFF) + 1) * CHUNK_SIZE};
    // The cap of the import, before any height is decoded: a 9-byte header
    // may claim 8192 x 8192 samples.
    if (Samples(c) > TRN_DATA_MAX_SAMPLES)
        return false;
    // The map rectangle comes from the map too: a terrain that does not
    // cover it is bad content.
    if (float(c->dims.x) * XY_DIST != c->mapRect.x1 - c->mapRect.x0 ||
        float(c->dims.y) * XY_DIST != c->mapRect.y1 - c->mapRect.y0)
        return false;
    c->lightAngle = TrnLightAngleOfStep(angleStep);
    MsChunkWriteTag(BLOAT, TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES, nullptr, c->output);
    // The import reads these at offsets 0, 4, 8, 12, 16, 18 and 22, 26 bytes in all, so order and
    // types must change on both sides together.
    Write(c->output, c->dims.x);
    Write(c->output, c->dims.y);
    // The range is a count of 3072-unit steps: 3 becomes 9216.
    Write(c->output, float(packed & 0x3F) * 3072.0f);
    Write(c->output, c->lightAngle);
    Write(c->output, colour);
    // A level byte maps 0..255 onto 0..2, so 255 gives 2.0 and 51 gives 0.4.
    Write(c->output, float(ambient) * 2.0f / 255.0f);
    Write(c->output, float(diffuse) * 2.0f / 255.0f);
    *cursor += TRN_STRIPPED_HEADER_BYTES;
    return true;
}

bool Heights(const uint8_t** cursor, BloatContext* c) {
    if (!MsChunkReadTag(STRIP, cursor, c->end, TRN_TAG_HEIGHTS, nullptr))
        return false;
    MsChunkWriteTag(BLOAT, TRN_TAG_HEIGHTS, uint32_t(Samples(c) * 4), nullptr, c->output);
    // Taken after the tag is written, so it points at the first float and not at the record's
    // start.
    c->heightsPos = c->output->Count();
    return TrnHeightDecode(c->dims, cursor, c->end, c->output);
}

// Copies a body that is the same in both stages. The size comes from the caller's dims, as no
// length is taken from the Stripped tag.
bool CopyRecord(const uint8_t** cursor, BloatContext* c, uint32_t tag, uint64_t bytes) {
    if (!MsChunkReadTag(STRIP, cursor, c->end, tag, nullptr) || uint64_t(c->end - *cursor) < bytes)
        return false;
    MsChunkWriteTag(BLOAT, tag, uint32_t(bytes), nullptr, c->output);
    c->output->Append(*cursor, size_t(bytes));
    *cursor += bytes;
    return true;
}

bool TileIds(const uint8_t** cursor, BloatContext* c) { return CopyRecord(cursor, c, TRN_TAG_TILE_IDS, Samples(c)); }

bool ByteList(const uint8_t** cursor, BloatContext* c, uint32_t tag) {
    if (!MsChunkReadTag(STRIP, cursor, c->end, tag, nullptr))
        return false;
    // 255 is the most that an 8-bit count can state, and it must still fit the u8 written below.
    uint8_t values[255];
    uint32_t count = 0;
    if (!TrnBitListRead(cursor, c->end, values, &count))
        return false;
    // An empty list writes no record; the import then fails at it.
    if (count) {
        // The body is the count byte plus one byte per value, so three values make a length of 4;
        // the import checks exactly this relation.
        MsChunkWriteTag(BLOAT, tag, count + 1, nullptr, c->output);
        c->output->Add(uint8_t(count));
        c->output->Append(values, count);
    }
    return true;
}

bool TileTable(const uint8_t** cursor, BloatContext* c) { return ByteList(cursor, c, TRN_TAG_TILE_TABLE); }
bool TileSurfaces(const uint8_t** cursor, BloatContext* c) { return ByteList(cursor, c, TRN_TAG_TILE_SURFACES); }

bool TwoBitMap(const uint8_t** cursor, BloatContext* c) {
    // Four samples share a byte, so a 32 x 32 chunk takes 256 bytes.
    return CopyRecord(cursor, c, TRN_TAG_TWO_BIT, Samples(c) / 4);
}

// Takes nothing from the input: the record is computed from the heights just decoded and the
// header's light angle, so it must run after both steps.
bool Intensity(const uint8_t**, BloatContext* c) {
    const uint32_t samples = uint32_t(Samples(c));
    std::vector<float> blocks(samples), grid(samples);
    std::memcpy(blocks.data(), c->output->Ptr() + c->heightsPos, size_t(samples) * 4);
    // The decoder's output is ordered block by block, while the intensity is computed from plain
    // rows.
    TrnBlocksToGrid(c->dims, blocks.data(), grid.data());
    const float a = c->lightAngle;
    // The light lies in the x-z plane: angle 0 points along x, a quarter turn points along z.
    const CVector3 lightDir = {std::cos(a), 0.0f, std::sin(a)};
    MsChunkWriteTag(BLOAT, TRN_TAG_INTENSITY, samples, nullptr, c->output);
    TrnComputeIntensity(c->dims, lightDir, grid.data(), c->output);
    return true;
}

bool Shadows(const uint8_t** cursor, BloatContext* c) {
    if (!MsChunkReadTag(STRIP, cursor, c->end, TRN_TAG_SHADOWS, nullptr))
        return false;
    ITerrain::ShadowStore store;
    TrnShadowStoreCreate(&store, {c->dims.x / CHUNK_SIZE, c->dims.y / CHUNK_SIZE});
    const bool read = TrnShadowStoreRead(&store, cursor, c->end);
    if (read) {
        uint32_t lengthPos = 0;
        // The size of the store's output is not known yet, so the length goes out as 0 and is
        // patched once the body is written.
        MsChunkWriteTag(BLOAT, TRN_TAG_SHADOWS, 0, &lengthPos, c->output);
        TrnShadowStoreWrite(&store, c->output);
        MsChunkPatchLength(BLOAT, lengthPos, c->output);
    }
    // Reached on failure too, which is why the result is held in a variable instead of returned at
    // once.
    TrnShadowStoreDestroy(&store);
    return read;
}

// The one optional record. Without its tag the cursor goes back to where it was and the step
// succeeds, so End reads the same bytes again.
bool Shine(const uint8_t** cursor, BloatContext* c) {
    const uint8_t* start = *cursor;
    if (!MsChunkReadTag(STRIP, cursor, c->end, TRN_TAG_SHINE, nullptr)) {
        *cursor = start;
        return true;
    }
    if (c->end - *cursor < int(TRN_SHINE_BYTES))
        return false;
    MsChunkWriteTag(BLOAT, TRN_TAG_SHINE, TRN_SHINE_BYTES, nullptr, c->output);
    c->output->Append(*cursor, TRN_SHINE_BYTES);
    *cursor += TRN_SHINE_BYTES;
    return true;
}

bool End(const uint8_t** cursor, BloatContext* c) {
    if (!MsChunkReadTag(STRIP, cursor, c->end, TRN_TAG_END, nullptr))
        return false;
    MsChunkWriteTag(BLOAT, TRN_TAG_END, 0, nullptr, c->output);
    return true;
}

using BloatStep = bool (*)(const uint8_t**, BloatContext*);
// The order is that of the records in both stages as well as the order of dependencies: Header
// before what is sized by dims, Heights before Intensity.
const struct {
    BloatStep step;
    float cost;
} s_bloatSteps[] = {
    {Signature, 0.04f}, {Header, 0.10f},    {Heights, 0.10f}, {TileIds, 0.10f}, {TileTable, 0.10f}, {TileSurfaces, 0.10f},
    {TwoBitMap, 0.10f}, {Intensity, 0.10f}, {Shadows, 0.10f}, {Shine, 0.04f},   {End, 0.04f},
};

}  // namespace

// One step is about 0.00619 radians, so step 127 gives about 0.785 and step 254 about 1.571, a
// quarter turn.
float TrnLightAngleOfStep(uint32_t step) { return float(step) * 282.74335f / 45720.0f; }

// Copies one 32-sample run at a time. With dims.x = 64, sample (40, 33) lies in block 1 * 2 + 1 =
// 3, row 1, column 8: blocks[3112] goes to grid[2152].
void TrnBlocksToGrid(TrnCoord dims, const float* blocks, float* grid) {
    const uint32_t perRow = dims.x / CHUNK_SIZE;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t bx = 0; bx < perRow; ++bx)
            std::memcpy(grid + size_t(y) * dims.x + bx * CHUNK_SIZE,
                        blocks + (size_t(y / CHUNK_SIZE) * perRow + bx) * 1024 + (y % CHUNK_SIZE) * CHUNK_SIZE,
                        CHUNK_SIZE * sizeof(float));
}

// Uses the same two offsets as TrnBlocksToGrid with source and target swapped; a change to one
// must be made in the other.
void TrnGridToBlocks(TrnCoord dims, const float* grid, float* blocks) {
    const uint32_t perRow = dims.x / CHUNK_SIZE;
    for (uint32_t y = 0; y < dims.y; ++y)
        for (uint32_t bx = 0; bx < perRow; ++bx)
            std::memcpy(blocks + (size_t(y / CHUNK_SIZE) * perRow + bx) * 1024 + (y % CHUNK_SIZE) * CHUNK_SIZE,
                        grid + size_t(y) * dims.x + bx * CHUNK_SIZE, CHUNK_SIZE * sizeof(float));
}

// Runs the steps over one shared cursor and stops at the first that fails. By then the output may
// hold the earlier records, so it is of use only when the result is true.
bool TrnDataBloat(const CRect& mapRect, uint32_t stripBytes, const uint8_t* stripData, MsProgress* progress,
                  TArray<uint8_t>* output) {
    ASSERT_MSG(!stripBytes || stripData, "!stripDataLength || stripData");
    ASSERT_MSG(output, "buffer");
    BloatContext context{mapRect, stripData + stripBytes, {0, 0}, 0.0f, 0, output};
    const uint8_t* cursor = stripData;
    for (const auto& s : s_bloatSteps) {
        MsProgressBegin(progress, s.cost);
        const bool ok = s.step(&cursor, &context);
        // Ended before the result is looked at, so a failing step still closes its progress range.
        MsProgressEnd(progress);
        if (!ok)
            return false;
    }
    return true;
}
