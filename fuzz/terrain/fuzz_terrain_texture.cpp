// A tile texture file as a downloaded map's dependency brings it: the MTTX
// image, the bloat's chunk file with its DDS transition set and colour, and
// the trailer. A file without the trailer is bloated first. A load that
// succeeds gives a 128 x 128 transition set of 4 levels and a 256 x 256
// image, and a far tile composes from it; one that fails leaves the record
// as it was.
#include "engine/map/terrain/trnblockenc.h"
#include "engine/map/terrain/trntexfile.h"
#include "engine/map/terrain/trntexmgr.h"
#include "engine/gr/img/imgmem.h"
#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cstring>

namespace {

constexpr const char* TARGET = "fuzz_terrain_texture";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    ErrorSetUnexpectedHandler(FuzzAbortOnAssert);
    if (size > (1u << 22))
        return 0;
    ITerrain::TileTexture record;
    TArray<uint8_t> bloated;
    if (!TrnTextureLoadBytes(&record, data, uint32_t(size), &bloated)) {
        if (record.transitionSet || record.image)
            FuzzFail(TARGET, "a failed load changed the record", 0, 0);
        return 0;
    }
    if (!record.transitionSet || !record.image || record.color > 0xFFFF)
        FuzzFail(TARGET, "a load without its images", record.color, 0);
    if (!ImgMemIsValid(static_cast<void* const*>(record.image), GR_FORMAT_DXT3, {256, 256},
                       ImgCalcLevelCount({256, 256}), false))
        FuzzFail(TARGET, "image block", 0, 0);
    // Every level of the set composes: the blocks of sub-tile 15 are the
    // last of each level.
    for (uint32_t level = 0; level < LTILE_LEVELS; ++level) {
        const uint32_t n = 8u >> level;
        const uint8_t* set = static_cast<const uint8_t*>(static_cast<void* const*>(record.transitionSet)[level]);
        const uint8_t* last = set + (size_t(15) * n * n + n * n - 1) * TRN_DXT3_BYTES;
        const uint8_t* layers[3] = {set, last, last};
        uint8_t out[TRN_BC1_BYTES];
        TrnComposeLayers(layers, out);
    }
    if (bloated.Count()) {
        // A bloat's output loads as it stands.
        ITerrain::TileTexture again;
        if (!TrnTextureLoadBytes(&again, bloated.Ptr(), bloated.Count(), nullptr))
            FuzzFail(TARGET, "a bloated file does not load", bloated.Count(), 0);
        GrImageFree(again.image);
        GrImageFree(again.transitionSet);
    }
    GrImageFree(record.image);
    GrImageFree(record.transitionSet);
    return 0;
}
