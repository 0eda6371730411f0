// The Terrain chunk as a downloaded map brings it. The first byte chooses:
// even, a Stripped payload goes through the bloat and, when that succeeds,
// its output through the import; odd, a Bloated payload through the import
// alone. The map rectangle is the one the payload's header names (Stripped
// packed word, Bloated dims), so that the checks past the header are
// reached. A terrain that imports runs a few frames of its update manager
// without graphics; one that fails leaves nothing behind.
#include "engine/map/terrain/trndata.h"
#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cstring>

namespace {

constexpr const char* TARGET = "fuzz_terrain_chunk";

CRect RectOfDims(uint32_t dx, uint32_t dy) {
    return {0.0f, 0.0f, XY_DIST * float(dx), XY_DIST * float(dy)};
}

void Exercise(ITerrain::Terrain* terrain) {
    const CRect& r = terrain->mapRect;
    const CVector3 points[] = {{r.x0 + 100, r.y1 - 100, -500},
                               {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2, -2000},
                               {r.x1 + 9000, r.y0 - 9000, -100}};
    for (const CVector3& p : points) {
        TrnUpdate(terrain, p, {p.x + 1, p.y, 0}, true);
        TrnFlush(terrain);
    }
    TArray<HGrModel> models;
    TrnGetModels(terrain, nullptr, &models);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    ErrorSetUnexpectedHandler(FuzzAbortOnAssert);
    if (size < 1 || size > (1u << 22))
        return 0;
    const bool stripped = !(data[0] & 1);
    ++data;
    --size;
    MsProgress progress;
    const char16_t deps[] = u"A\0B\0";
    if (stripped) {
        uint32_t packed = 0;
        if (size >= 13)
            std::memcpy(&packed, data + 9, 4);
        const CRect rect = RectOfDims(((packed >> 24) + 1) * CHUNK_SIZE, (((packed >> 16) & 0xFF) + 1) * CHUNK_SIZE);
        TArray<uint8_t> bloated;
        if (!TrnDataBloat(rect, uint32_t(size), data, &progress, &bloated))
            return 0;
        ITerrain::Terrain* terrain =
            TrnDataImport(rect, 0, bloated.Count(), bloated.Ptr(), deps, &progress, false);
        // What the bloat writes from a payload it accepted imports, except
        // for the content only the import checks (the light angle past
        // pi/2, tile ids past the table, an empty list).
        if (terrain) {
            Exercise(terrain);
            TrnDestroy(terrain);
        }
        TrnLodReset();
        return 0;
    }
    uint32_t dims[2] = {32, 32};
    if (size >= 21)
        std::memcpy(dims, data + 13, 8);
    const CRect rect = RectOfDims(dims[0] % 8192, dims[1] % 8192);
    ITerrain::Terrain* terrain = TrnDataImport(rect, data[0] & 0x28, uint32_t(size), data, deps, &progress, false);
    if (terrain) {
        if (terrain->dims.x % CHUNK_SIZE || terrain->dims.y % CHUNK_SIZE ||
            uint64_t(terrain->dims.x) * terrain->dims.y > TRN_DATA_MAX_SAMPLES)
            FuzzFail(TARGET, "an imported terrain of bad dims", terrain->dims.x, terrain->dims.y);
        Exercise(terrain);
        TrnDestroy(terrain);
    }
    TrnLodReset();
    return 0;
}
