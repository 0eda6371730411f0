// Layer records, as a material file gives them, through the stage compiler:
// every pass the back end would ask for, with the room it would give. The
// compiler either fails the call or writes passes that the back end can
// read: each closed by its closing definition, within the room given, naming
// only layers that exist, and ending in a last pass.
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/materials/grstagecomp.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_ready;
    // The flag bits the compiler reads, so that most inputs spell layers it
    // can place; a set top bit takes the word as it stands.
    static const uint32_t FLAG_BITS[] = {0x1, 0x2, 0x4, 0x100000, 0x200000, 0x80000, 0x400000, 0x8};

    FuzzReader in{data, size};
    const uint32_t layerCount = in.Byte() % 48;
    std::vector<uint32_t> ops(layerCount);
    std::vector<uint32_t> flags(layerCount);
    for (uint32_t i = 0; i < layerCount; ++i) {
        const uint8_t op = in.Byte();
        ops[i] = op & 0x80 ? op : op % 16;
        const uint8_t bits = in.Byte();
        if (bits == 0xFF) {
            flags[i] = in.Word32();
        } else {
            for (uint32_t b = 0; b < 8; ++b)
                if (bits & (1u << b))
                    flags[i] |= FLAG_BITS[b];
        }
    }

    std::vector<uint32_t> counts;
    std::vector<DdiStageDef> records(16);
    for (uint32_t pass = 0; pass < 64; ++pass) {
        const uint32_t limit = in.More() ? in.Byte() % 9 : 8;
        counts.push_back(limit);
        uint32_t last = 0;
        if (!GrStageCompile(layerCount, ops.data(), flags.data(), pass, counts.data(), records.data(), &last))
            return 0;
        if (last)
            return 0;
        if (counts[pass] == 0 || counts[pass] > limit)
            FuzzFail("fuzz_stage_compile", "pass count", counts[pass], limit);
        for (uint32_t i = 0; i < counts[pass]; ++i) {
            const DdiStageDef& r = records[i];
            const bool closing = i + 1 == counts[pass];
            if ((r.alphaOp == int32_t(GR_TEXOPS)) != closing)
                FuzzFail("fuzz_stage_compile", "closing definition", i, counts[pass]);
            if (r.colorOp < 0 || r.colorOp >= int32_t(GR_TEXOPS))
                FuzzFail("fuzz_stage_compile", "colour op", i, uint32_t(r.colorOp));
            if (r.texLayer < -1 || r.texLayer >= int32_t(layerCount) || (closing && r.texLayer != -1))
                FuzzFail("fuzz_stage_compile", "layer", i, uint32_t(r.texLayer));
        }
    }
    return 0;
}
