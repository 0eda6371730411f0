/*
 * Checks how GrStageCompile splits a material's layers into passes of stage definitions, and which
 * ops CheckLoadOp accepts as load ops. CompileAll asks for one pass after another with one shared
 * array of counts and reduces the written records to Def values, which the tables of expected
 * passes are compared with. Other tests call the compiler directly for a pass past the end and for
 * input that must fail. A pass can only be asked for once the counts of the earlier passes are in
 * the array, so the calls must run upwards from pass 0.
 */
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/materials/grstagecomp.h"
#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

// A definition as (colour op, alpha op, layer); flags where they matter.
struct Def {
    int32_t colorOp;
    int32_t alphaOp;
    int32_t layer;
    uint32_t flags = 0;
    // Compares the flags too, so CompileAll sets them to 0 on cases that do not look at them.
    bool operator==(const Def&) const = default;
};

std::string Show(const std::vector<std::vector<Def>>& passes) {
    std::string text;
    for (const auto& pass : passes) {
        text += "[";
        for (const Def& d : pass)
            text += " (" + std::to_string(d.colorOp) + "," + std::to_string(d.alphaOp) + "," +
                    std::to_string(d.layer) + ",0x" + std::to_string(d.flags) + ")";
        text += " ]";
    }
    return text;
}

// Asks for passes 0, 1, 2... as the back end does, each with room for
// `limit` definitions, until the last; the words the compiler leaves alone
// must stay as the caller put them.
std::vector<std::vector<Def>> CompileAll(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags,
                                         uint32_t limit, bool withFlags) {
    std::vector<std::vector<Def>> passes;
    std::vector<uint32_t> counts;
    // The bound turns a compiler that never reports a last pass into a failure instead of an
    // endless loop.
    for (uint32_t pass = 0; pass < 16; ++pass) {
        // The entry goes in as the room for this pass and comes back as the number of definitions
        // written. Earlier entries keep what came back, since the compiler replays those passes
        // from them.
        counts.push_back(limit);
        std::vector<DdiStageDef> records(limit);
        // Words filled with 99 must be overwritten, so a 99 left behind shows up as a mismatch.
        // The 77s and the argument mask must survive the call.
        for (DdiStageDef& r : records)
            r = DdiStageDef{0xAAAAAAAA, 99, 99, 0xAAAAAAAA, 99, 77, 77, 99, 77};
        // Neither 0 nor 1, so a call that leaves it unwritten is noticed below.
        uint32_t last = 7;
        EXPECT_TRUE(GrStageCompile(uint32_t(ops.size()), ops.data(), flags.data(), pass, counts.data(),
                                   records.data(), &last));
        std::vector<Def> defs;
        // The second bound keeps the loop inside the records even if the compiler returns a count
        // above the room it was given.
        for (uint32_t i = 0; i < counts[pass] && i < limit; ++i) {
            const DdiStageDef& r = records[i];
            EXPECT_EQ(r.argMask, 0xAAAAAAAAu);
            EXPECT_EQ(r.texArray, 77);
            EXPECT_EQ(r.texTransform, 77);
            EXPECT_EQ(r.vertexProgramId, 77);
            EXPECT_EQ(r.pixelProgramId, -1);
            defs.push_back({r.colorOp, r.alphaOp, r.texLayer, withFlags ? r.texFlags : 0});
        }
        EXPECT_EQ(defs.back().alphaOp, int32_t(GR_TEXOPS)) << "every pass closes";
        passes.push_back(defs);
        if (last == 1)
            return passes;
        EXPECT_EQ(last, 0u);
    }
    ADD_FAILURE() << "no last pass";
    return passes;
}

TEST(GrStageCompileTest, LayersFitIntoPassesAsTheirOpsAllow) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> flags;
        // The closing definition takes a place as well, so a limit of 2 leaves room for one layer
        // in each pass.
        uint32_t limit;
        bool withFlags;
        std::vector<std::vector<Def>> passes;
    };
    // In the expected passes, layer -1 marks a definition without a texture layer and alpha op 24
    // the closing one. With ops 0, 13, 13 and room for 8, everything fits one pass: a load, two
    // modulated layers and the close. With room for 2, the same layers take three passes, and the
    // later ones load their layer with op 0 and close with 13, to multiply into the frame buffer.
    const Case cases[] = {
        {"one layer", {0}, {0}, 2, false, {{{0, 16, 0}, {0, 24, -1}}}},
        {"modulated layers chain after a load", {0, 13, 13}, {0, 0, 0}, 8, false,
         {{{0, 16, 0}, {13, 16, 1}, {13, 16, 2}, {0, 24, -1}}}},
        {"another op starts a new run in the same pass", {0, 13, 3}, {0, 0, 0}, 8, false,
         {{{0, 16, 0}, {13, 16, 1}, {3, 16, 2}, {0, 24, -1}}}},
        {"a pass that starts by modulating multiplies into the frame buffer", {13, 13}, {0, 0}, 8, false,
         {{{0, 16, 0}, {13, 16, 1}, {13, 24, -1}}}},
        {"an op that does not chain takes a pass per layer", {7, 7}, {0, 0}, 8, false,
         {{{0, 0, 0}, {7, 24, -1}}, {{0, 0, 1}, {7, 24, -1}}}},
        {"two definitions a pass", {0, 13, 13}, {0, 0, 0}, 2, false,
         {{{0, 16, 0}, {0, 24, -1}}, {{0, 16, 1}, {13, 24, -1}}, {{0, 16, 2}, {13, 24, -1}}}},
        {"a foldable argument is loaded first and the load reversed", {0, 13}, {0, 0x2}, 8, false,
         {{{13, 16, 1}, {13, 16, 0}, {0, 24, -1}}}},
        {"an argument that does not fold is loaded first", {0, 13}, {0, 0x1}, 8, false,
         {{{3, 16, 1}, {13, 16, 0}, {0, 24, -1}}}},
        {"a non-commutative layer loads with its own alpha", {0, 7}, {0, 0x2}, 8, false,
         {{{13, 13, 1}, {22, 16, 0}, {0, 24, -1}}}},
        {"the wireframe flag starts a run, ends its pass and is carried to its end",
         {0, 13, 13, 13},
         {0, 0, 0x400000, 0},
         8,
         true,
         {{{0, 16, 0}, {13, 16, 1}, {0, 24, -1}},
          {{0, 16, 2, 0x400000}, {13, 24, -1, 0x400000}},
          {{0, 16, 3}, {13, 24, -1}}}},
        {"a layer without a texture", {0}, {0x200000 | 0x1}, 8, false, {{{0, 16, -1}, {0, 24, -1}}}},
    };
    for (const Case& c : cases) {
        const auto passes = CompileAll(c.ops, c.flags, c.limit, c.withFlags);
        EXPECT_EQ(passes, c.passes) << c.what << ": " << Show(passes);
    }
}

TEST(GrStageCompileTest, TheCarriedBitReachesEveryLaterDefinitionOfTheCall) {
    const std::vector<uint32_t> ops{0, 13, 13};
    // Only the middle layer has the bit. The definition of layer 0 comes before it and keeps 0,
    // while those of layers 1 and 2 and the closing one carry it.
    const std::vector<uint32_t> flags{0, 0x80000, 0};
    EXPECT_EQ(CompileAll(ops, flags, 8, true),
              (std::vector<std::vector<Def>>{
                  {{0, 16, 0}, {13, 16, 1, 0x80000}, {13, 16, 2, 0x80000}, {0, 24, -1, 0x80000}}}));
    // ... and into the next pass, where only the wireframe bit is dropped.
    EXPECT_EQ(CompileAll(ops, flags, 2, true),
              (std::vector<std::vector<Def>>{{{0, 16, 0}, {0, 24, -1}},
                                             {{0, 16, 1, 0x80000}, {13, 24, -1, 0x80000}},
                                             {{0, 16, 2, 0x80000}, {13, 24, -1, 0x80000}}}));
}

TEST(GrStageCompileTest, APassAfterTheLastWritesNothing) {
    const uint32_t ops[] = {0};
    const uint32_t flags[] = {0};
    // One layer compiles to two definitions, a load and a close, so the 2 matches the replay of
    // pass 0. The 5 is the room offered for pass 1, which does not exist, and it must come back
    // unchanged.
    uint32_t counts[] = {2, 5};
    DdiStageDef records[5] = {};
    uint32_t last = 0;
    ASSERT_TRUE(GrStageCompile(1, ops, flags, 1, counts, records, &last));
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(counts[1], 5u);
    // The records start zeroed and a written definition would have a nonzero alpha op here, 16 for
    // the load.
    EXPECT_EQ(records[0].alphaOp, 0);
}

// Layers come from material files: what the compiler cannot place fails the
// call, which the material code turns into the default pass.
TEST(GrStageCompileTest, LayersThatCannotBeCompiledFailTheCall) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ops;
        std::vector<uint32_t> flags;
        // The last entry is the room for the pass asked for, the ones before it the counts of
        // earlier passes. In the {8, 2} case pass 0 replays to 4 definitions, not 8, so the call
        // for pass 1 fails.
        std::vector<uint32_t> counts;
    };
    const Case cases[] = {
        {"an op past the layer ops", {0, 16}, {0, 0}, {8}},
        {"an op far out of range", {0xFFFFFFFF}, {0}, {8}},
        {"no layers", {}, {}, {8}},
        {"a layer without a texture and without an argument", {0}, {0x200000}, {8}},
        {"no room for the closing definition after a load", {0, 13}, {0, 0x1}, {1}},
        {"no room at all", {0}, {0}, {0}},
        {"an earlier pass's count that its replay does not give", {0, 13, 13}, {0, 0, 0}, {8, 2}},
    };
    for (const Case& c : cases) {
        std::vector<DdiStageDef> records(16);
        // The call takes the counts as writable, so each case works on a copy.
        std::vector<uint32_t> counts = c.counts;
        uint32_t last = 0;
        EXPECT_FALSE(GrStageCompile(uint32_t(c.ops.size()), c.ops.data(), c.flags.data(),
                                    uint32_t(counts.size() - 1), counts.data(), records.data(), &last))
            << c.what;
    }
}

TEST(GrStageCompileTest, LoadOpsBringTheirOwnAlpha) {
    // Indexed by op. Op 7 is true, and its loads in the table of passes carry alpha op 0 or 13,
    // where the loads for op 13 carry 16.
    const bool expected[16] = {false, true, true,  false, true,  true,  false, true,
                               true,  false, false, true, true, false, false, true};
    for (uint32_t op = 0; op < 16; ++op)
        EXPECT_EQ(CheckLoadOp(op), expected[op]) << op;
    EXPECT_TRUE(CheckLoadOp(22));
    EXPECT_TRUE(CheckLoadOp(GR_TEXOPS));
}

}  // namespace
