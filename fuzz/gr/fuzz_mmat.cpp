// Material file bytes through the reading the front end does of them: the
// block check, the chunk walk, the material header and the layer program,
// whose layers then go through the stage compiler pass by pass as the back
// end would ask for them. Nothing may read outside the block, and every
// record written names a layer the program has.
#include "core/error/error.h"
#include "engine/gr/ddiaccess.h"
#include "engine/gr/grmatblock.h"
#include "engine/gr/grstagecomp.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_ready;
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's length, so that the sanitizer sees any
    // read past the block.
    const std::vector<uint8_t> block(data, data + size);
    const uint32_t bytes = uint32_t(size);
    if (GrMaterialBlockCheck(block.data(), bytes))
        return 0;

    uint32_t chunkBytes = 0;
    const uint8_t* chunk = GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_HEADER, &chunkBytes);
    GrMaterialHeader header;
    if (chunk && GrMaterialReadHeader(chunk, chunkBytes, &header) && header.sortOrder > 16)
        FuzzFail("fuzz_mmat", "sort order", header.sortOrder, 0);
    (void)GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_SHADERS, &chunkBytes);

    chunk = GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_LAYERS, &chunkBytes);
    GrMaterialLayers layers;
    if (!chunk || !GrMaterialReadLayers(chunk, chunkBytes, &layers) || layers.texOps.empty())
        return 0;
    const uint32_t layerCount = uint32_t(layers.texOps.size());
    std::vector<uint32_t> counts;
    DdiStageDef records[8];
    for (uint32_t pass = 0; pass < 64; ++pass) {
        counts.push_back(8);
        uint32_t last = 0;
        if (!GrStageCompile(layerCount, layers.texOps.data(), layers.texFlags.data(), pass, counts.data(), records,
                            &last) ||
            last)
            return 0;
        for (uint32_t i = 0; i < counts[pass]; ++i)
            if (records[i].texLayer < -1 || records[i].texLayer >= int32_t(layerCount))
                FuzzFail("fuzz_mmat", "layer", i, uint32_t(records[i].texLayer));
    }
    return 0;
}
