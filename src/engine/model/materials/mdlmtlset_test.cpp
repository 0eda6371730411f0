/*
 * Checks the material sets against a recording device: which form a material takes, how sets are
 * shared, aged and freed, and what the built-in resources contain. Most tests make a geometry
 * record, acquire a set for a key into a slot with an instance flag word, compare, and release the
 * set. Materials are compared by the object behind the handle, so an expected one is made by hand
 * with the same arguments. The material clock, the texture mode, the immediate setting and the
 * effects tables are global, so the order of calls within a test matters.
 */
#include "engine/model/materials/mdlmtlset.h"

#include "engine/gr/materials/grmatblock.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/file/mdlmtl_fixture.h"
#include "sys/d3d9/d3d9_shader.h"
#include "sys/fs/fs.h"

#include <filesystem>
#include <functional>

namespace {

// What a material should have been made as: made again by hand, it is the
// same shared object.
using Expected = std::function<HGrMaterial(const ModelMtlLayerSet&)>;

// Spreads the stages over the parallel arrays that GrMaterialCreatePasses reads. Texture, array
// and transform come from the layer a stage names, the other values from the stage itself.
// stageCounts divides the stages among the passes and has to add up to their number: counts 1 and
// 2 give the first stage to pass one and the next two to pass two.
HGrMaterial Passes(const ModelMtlLayerSet& l, std::vector<uint32_t> bufferOps, std::vector<uint32_t> stageCounts,
                   std::vector<std::array<uint32_t, 5>> stages, uint32_t flags, uint32_t sortOrder) {
    // stage: layer, argument, colour op, alpha op, texture flags
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> args, color, alpha, texFlags;
    std::vector<int32_t> arrays, transforms;
    for (const auto& s : stages) {
        textures.push_back(l.textures[s[0]]);
        args.push_back(s[1]);
        color.push_back(s[2]);
        alpha.push_back(s[3]);
        texFlags.push_back(s[4]);
        arrays.push_back(l.texArray[s[0]]);
        transforms.push_back(l.texTransform[s[0]]);
    }
    return GrMaterialCreatePasses(uint32_t(bufferOps.size()), bufferOps.data(), stageCounts.data(),
                                  uint32_t(stages.size()), args.data(), textures.data(), color.data(), alpha.data(),
                                  texFlags.data(), arrays.data(), transforms.data(), flags, sortOrder);
}

}  // namespace

// The form a layered material takes, by capabilities, layers, operations,
// sort order, key and texture mode, on the recording device.
TEST_F(ModelMtlTest, LayeredMaterialFormsFollowTheCapabilitiesLayersAndKey) {
    constexpr uint32_t PS = GR_CAPS_PS_1_1, PROG = GR_CAPS_PIXEL_PROGRAMS;
    // The cases acquire with instance flags 0, so the wait flag is the one builder flag in play
    // and F is 0x82.
    constexpr uint32_t F = 0x80 | MODEL_BUILD_WAIT_FOR_TEXTURES;   // the material's flags and the builder's
    struct Case {
        const char* what;
        uint32_t caps;
        uint32_t pixelShaderId;
        uint32_t sort;
        uint32_t key;
        uint32_t texMode;
        // A layer's first number is its operation and the second its flags; what is left out is
        // zero or the fixture's default.
        std::vector<Layer> layers;
        Expected expected;
    };
    const Case cases[] = {
        {"2-layer shader without pixel shaders: one pass of layer 1", 0, 1, 0, 0, 0, {{0}, {3}},
         [](const ModelMtlLayerSet& l) { return Passes(l, {7}, {1}, {{1, 0x603, 14, 14, 0}}, F, 0); }},
        {"sort order 2 draws without blending", 0, 1, 2, 0, 0, {{0}, {3}},
         [](const ModelMtlLayerSet& l) { return Passes(l, {0}, {1}, {{1, 0x603, 14, 14, 0}}, F, 2); }},
        {"3-layer shader: two passes", 0, 2, 0, 0, 0, {{0}, {3}, {7}},
         [](const ModelMtlLayerSet& l) {
             // Three stages in two passes: layer 1 alone, then layer 2 together with layer 1
             // again. Layer 0 is not drawn, and the stages of the second pass carry texture flag
             // 0x80000.
             return Passes(l, {7, 7}, {1, 2},
                           {{1, 0xC03, 13, 14, 0}, {2, 3, 0, 21, 0x80000}, {1, 2, 16, 14, 0x80000}}, F, 0);
         }},
        {"4-layer shader: three passes, op 3 drawn as 4", 0, 1, 0, 0, 1, {{0}, {3}, {3}, {5}},
         [](const ModelMtlLayerSet& l) {
             // Layer 1 takes part in each of the three passes, first alone and then behind layers
             // 2 and 3. The later passes blend with the operation of the layer they add: layer 2's
             // 3 becomes 4, while layer 3's 5 stays.
             return Passes(l, {7, 4, 5}, {1, 2, 2},
                           {{1, 0xC03, 14, 14, 0},
                            {2, 3, 0, 16, 0x80000},
                            {1, 2, 16, 14, 0x80000},
                            {3, 3, 0, 16, 0x80000},
                            {1, 2, 16, 14, 0x80000}},
                           F, 0);
         }},
        {"pixel shaders: block A", PS, 1, 0, 0, 0, {{0}, {3}},
         [](const ModelMtlLayerSet& l) {
             // A block material takes the layers' textures but no transforms, hence the 0 and the
             // null pointer.
             const auto& b = ModelMtlBlockBytes(MODEL_BLOCK_A);
             return GrMaterialCreateBinary(uint32_t(b.size()), b.data(), 2, l.textures, 0, nullptr, F);
         }},
        {"pixel shaders, sort 2: block B' in the texture mode", PS, 1, 2, 0, 1, {{0}, {3}},
         [](const ModelMtlLayerSet& l) {
             const auto& b = ModelMtlBlockBytes(MODEL_BLOCK_B2);
             return GrMaterialCreateBinary(uint32_t(b.size()), b.data(), 2, l.textures, 0, nullptr, F);
         }},
        {"pixel shaders, 3 layers ending in 14, texture mode: block C", PS, 2, 0, 0, 1, {{0}, {3}, {14}},
         [](const ModelMtlLayerSet& l) {
             // The one block that reads three textures; the block test further down checks the
             // same count in its header.
             const auto& b = ModelMtlBlockBytes(MODEL_BLOCK_C);
             return GrMaterialCreateBinary(uint32_t(b.size()), b.data(), 3, l.textures, 0, nullptr, F);
         }},
        {"program materials: the glow program", PS | PROG, 1, 0, 0, 0, {{0}, {3}},
         [](const ModelMtlLayerSet& l) {
             const HGrMaterialProgram program = ModelGlowProgram();
             // One pass with two textures and blend 7. The counts are passed by address because
             // the call takes one value per pass.
             const uint32_t two = 2, blend = 7;
             return GrMaterialCreateProgram(1, &program, nullptr, &two, l.textures, l.texFlags, l.texArray,
                                            l.texTransform, &blend, F | 0x1800000, 0);
         }},
        {"layered material", PS | PROG, 0, 0, 0, 0, {{0}, {3}},
         [](const ModelMtlLayerSet& l) {
             // Differs from the case before it only in the pixel shader id, 0 instead of 1:
             // without an id the layers are drawn as they are, whatever the device can do.
             return GrMaterialCreateLayered(2, l.textures, l.texOps, l.texFlags, l.texArray, l.texTransform, F, 0);
         }},
        {"texture mode: 0x22 layers get 0x4 for 0x2, material flag 0x2000", 0, 0, 0, 0, 1, {{0, 0x22}, {3}},
         [](const ModelMtlLayerSet& l) {
             // 0x22 loses 0x2 and gains 0x4, which makes 0x24; the second layer has no flags and
             // keeps 0.
             const uint32_t flags[2] = {0x24, 0};
             return GrMaterialCreateLayered(2, l.textures, l.texOps, flags, l.texArray, l.texTransform, F | 0x2000, 0);
         }},
        {"fade: 3 layers (0, 13, 14) are one pass of three stages", 0, 0, 0, MODEL_MTL_KEY_FADE, 0,
         {{0}, {13, 0x8}, {14}},
         [](const ModelMtlLayerSet& l) {
             // Each layer becomes one stage of the same pass. The geometry's sort order is 0, and
             // the fade form moves it to 11.
             return Passes(l, {7}, {3}, {{0, 0x221, 0, 13, 0}, {1, 1, 13, 16, 0}, {2, 1, 14, 16, 0}}, F, 11);
         }},
        {"fade: five layers skip the passes and modulate", 0, 0, 0, MODEL_MTL_KEY_FADE, 0, {{3}, {3}, {3}, {3}, {3}},
         [](const ModelMtlLayerSet& l) {
             // Neither the operations nor the flags of the layers survive: each 3 is drawn as 4
             // with flags 0x12, again at sort order 11.
             const uint32_t ops[5] = {4, 4, 4, 4, 4}, flags[5] = {0x12, 0x12, 0x12, 0x12, 0x12};
             return GrMaterialCreateLayered(5, l.textures, ops, flags, l.texArray, l.texTransform, F, 11);
         }},
        {"fade: what nothing else takes is the effect form", 0, 0, 0, MODEL_MTL_KEY_FADE, 0, {{5}, {3}},
         [](const ModelMtlLayerSet& l) {
             // This form keeps the layers' own operations and the material's own sort order 0,
             // unlike the two fades above.
             return GrMaterialCreateLayered(2, l.textures, l.texOps, l.texFlags, l.texArray, l.texTransform, F, 0);
         }},
        {"impostor: one opaque layer is white, sort 0", 0, 0, 4, MODEL_MTL_KEY_IMPOSTOR, 0, {{0}},
         [](const ModelMtlLayerSet& l) {
             HGrTexture white = ModelBuiltinTex(MODEL_TEX_WHITE);
             // The flags lack the material's 0x80, and the geometry's sort order 4 becomes 0. Only
             // the texture is exchanged; operations, flags, arrays and transforms are still the
             // layer's.
             return GrMaterialCreateLayered(1, &white, l.texOps, l.texFlags, l.texArray, l.texTransform,
                                            MODEL_BUILD_WAIT_FOR_TEXTURES | 0x10, 0);
         }},
        {"impostor: a blended layer keeps its layers and gains a clear one", 0, 0, 4, MODEL_MTL_KEY_IMPOSTOR, 0, {{7}},
         [](const ModelMtlLayerSet& l) {
             // The added layer uses the transparent texture with operation 1 and array -1. The
             // first layer keeps its texture and operation 7.
             const HGrTexture textures[2] = {l.textures[0], ModelBuiltinTex(MODEL_TEX_TRANSPARENT)};
             const uint32_t ops[2] = {7, 1}, flags[2] = {0, 0};
             const int32_t arrays[2] = {0, -1}, transforms[2] = {0, 0};
             return GrMaterialCreateLayered(2, textures, ops, flags, arrays, transforms,
                                            MODEL_BUILD_WAIT_FOR_TEXTURES | 0x10, 0);
         }},
        {"impostor on pixel shaders: block A without the layer-only flag 0x10", PS, 1, 4, MODEL_MTL_KEY_IMPOSTOR, 0,
         {{0}},
         [](const ModelMtlLayerSet& l) {
             // Block A reads two textures and the material has a single layer, so the transparent
             // one fills the second place.
             const HGrTexture textures[2] = {l.textures[0], ModelBuiltinTex(MODEL_TEX_TRANSPARENT)};
             const auto& b = ModelMtlBlockBytes(MODEL_BLOCK_A);
             return GrMaterialCreateBinary(uint32_t(b.size()), b.data(), 2, textures, 0, nullptr,
                                           MODEL_BUILD_WAIT_FOR_TEXTURES);
         }},
        {"part-count display: plain white", 0, 1, 0, MODEL_MTL_KEY_PART_COUNT, 0, {{0}, {3}},
         [](const ModelMtlLayerSet&) { return HandleDuplicate(ModelBuiltinMtl(MODEL_MTL_PLAIN_WHITE)); }},
        {"a missing effect key is the error material", 0, 0, 0, 77, 0, {{0}},
         [](const ModelMtlLayerSet&) { return HandleDuplicate(ModelBuiltinMtl(MODEL_MTL_ERROR)); }},
        {"sort order 11 never takes effect layers", 0, 0, 11, 77, 0, {{0}},
         [](const ModelMtlLayerSet& l) {
             // The same key 77 without an entry gave the error material at sort order 0. At 11 the
             // effects are not consulted and the plain layers come out.
             return GrMaterialCreateLayered(1, l.textures, l.texOps, l.texFlags, l.texArray, l.texTransform, F, 11);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetCaps(c.caps);
        // Set before the set is acquired, since the form and its flags are chosen while it is
        // built.
        ModelSetTexMode(c.texMode);
        CMdlGeometryRecord* geom = Geometry({c.layers}, c.pixelShaderId, c.sort);
        ModelMtlSet* set = nullptr;
        uint32_t flags = 0;
        Acquire(geom, c.key, &set, &flags);
        ASSERT_EQ(set->mtlCount, 1u);
        // Made while the set still holds its material: the comparison asks for the same object,
        // which can only be shared while it is alive.
        HGrMaterial expected = Keep(c.expected(Layers(geom)));
        EXPECT_EQ(Object(set->mtls[0]), Object(expected));
        ModelMtlSetRelease(geom, set);
        // The release alone would leave the set waiting on the unreferenced list; this starts the
        // next case with none.
        ModelMtlSetFreeAll();
    }
}

TEST_F(ModelMtlTest, AFormTheDeviceRefusesFallsBackToTheLayeredForm) {
    CMdlGeometryRecord* geom = Geometry({{{0}, {3}}}, 1);
    // From here on the recording device answers material validation with a failure, so the shader
    // form that the geometry asks for is turned down.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    ModelMtlSet* set = nullptr;
    // Showing at once drops the wait flag from the builder flags, which is why the expected
    // material has 0x80 alone and not 0x82.
    uint32_t flags = MODEL_CREATE_SHOW_AT_ONCE;
    Acquire(geom, 0, &set, &flags);
    const ModelMtlLayerSet l = Layers(geom);
    HGrMaterial expected =
        Keep(GrMaterialCreateLayered(2, l.textures, l.texOps, l.texFlags, l.texArray, l.texTransform, 0x80, 0));
    EXPECT_EQ(Object(set->mtls[0]), Object(expected));
    ModelMtlSetRelease(geom, set);
}

// A form that draws some of a material's layers can leave a gap in the
// texture coordinate sets the material itself uses without one (the glow's
// second layer alone on set 1): the front end takes no such passes, and the
// material is drawn layered.
TEST_F(ModelMtlTest, PassesThatWouldLeaveAGapInTheCoordinateSetsFallBackToTheLayeredForm) {
    struct Case {
        const char* what;
        uint32_t key;
        std::vector<Layer> layers;
    };
    // The last number of a layer is its coordinate set. In the first case the single pass would
    // use set 1 and leave set 0 unused, in the second the passes would use 1 and 2, and in the
    // third the only layer is already on set 1.
    const Case cases[] = {
        {"the shader form's one pass of layer 1", 0, {{0, 0, 0, MDL_MODE_NO_BLIT, 0}, {3, 0, 1, MDL_MODE_NO_BLIT, 1}}},
        {"the shader form's passes of layers 1 and 2", 0,
         {{0, 0, 0, MDL_MODE_NO_BLIT, 0}, {3, 0, 1, MDL_MODE_NO_BLIT, 1}, {7, 0, 2, MDL_MODE_NO_BLIT, 2}}},
        {"the fade's one pass of a layer on set 1", MODEL_MTL_KEY_FADE, {{0, 0, 0, MDL_MODE_NO_BLIT, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMdlGeometryRecord* geom = Geometry({c.layers}, 1);
        ModelMtlSet* set = nullptr;
        uint32_t flags = 0;
        Acquire(geom, c.key, &set, &flags);
        const ModelMtlLayerSet l = Layers(geom);
        // All layers are drawn and the sort order is 0 in each case, so the fade does not take its
        // usual 11 when it falls back.
        HGrMaterial expected = Keep(GrMaterialCreateLayered(l.count, l.textures, l.texOps, l.texFlags, l.texArray,
                                                            l.texTransform, 0x80 | MODEL_BUILD_WAIT_FOR_TEXTURES, 0));
        EXPECT_EQ(Object(set->mtls[0]), Object(expected));
        ModelMtlSetRelease(geom, set);
        ModelMtlSetFreeAll();
    }
}

TEST_F(ModelMtlTest, InstancesShareASetByKeyBlitTexturesAndBuilderFlags) {
    CMdlGeometryRecord* geom = Geometry({{{0}}});
    ModelMtlSet *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    // Only c asks for a different builder flag; the other three start out equal.
    uint32_t fa = 0, fb = 0, fc = 0x80, fd = 0;
    Acquire(geom, 0, &a, &fa);
    Acquire(geom, 0, &b, &fb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refCount, 2u);
    // Instance flag 0x80 is builder flag 0x100: a set of its own.
    Acquire(geom, 0, &c, &fc);
    EXPECT_NE(c, a);
    EXPECT_EQ(c->builderFlags, 0x100u | MODEL_BUILD_WAIT_FOR_TEXTURES);
    // Other blit textures, another set.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {Texture(0xFFFFFFFF)};
    // The blit array differs in its first handle alone, which is enough to keep the set apart
    // although key and flags are those of a.
    Acquire(geom, 0, &d, &fd, blits);
    EXPECT_NE(d, a);
    // One set shared by a and b, one for c and one for d.
    EXPECT_EQ(geom->m_geom.m_lMtls.size(), 3u);
    // Moving an instance to another key releases its old set.
    Acquire(geom, 1, &b, &fb);
    EXPECT_EQ(a->refCount, 1u);
    EXPECT_EQ(fb, MODEL_MTL_OUT_COLORS_CHANGED);
    // Going back to key 0 finds the set that a still holds and raises its count to 2 again. The
    // fade set loses its only reference and waits.
    Acquire(geom, 0, &b, &fb);
    EXPECT_EQ(b, a);
    EXPECT_EQ(fb, 0u) << "the fade set's out flag leaves with it";
    // a and b are the same set here, so it is released twice, once for each slot.
    for (ModelMtlSet* set : {a, b, c, d})
        ModelMtlSetRelease(geom, set);
    // a, c, d and the fade set b held for a while.
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 4u);
}

TEST_F(ModelMtlTest, UnreferencedSetsGoAfterTenSecondsOfMaterialClock) {
    CMdlGeometryRecord* geom = Geometry({{{0}}});
    ModelMtlSet* slot = nullptr;
    uint32_t flags = 0;
    ModelMtlSet* first = Acquire(geom, 0, &slot, &flags);
    ModelMtlSetRelease(geom, first);
    // A release does not touch the slot. If the old pointer stayed, the next acquire would release
    // that set a second time.
    slot = nullptr;
    // One unit short of the keep time, so the set has to survive.
    ModelMtlSetPurge(999999);
    EXPECT_EQ(Acquire(geom, 0, &slot, &flags), first) << "released and taken again within 10 s";
    // This release stamps the set with the current clock. Its age starts again at 0, so the next
    // 999999 units do not free it, although the clock has moved 1999998 since the first release.
    ModelMtlSetRelease(geom, slot);
    slot = nullptr;
    ModelMtlSetPurge(999999);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 1u);
    // Brings the age to exactly 1000000, the first value at which a set goes.
    ModelMtlSetPurge(1);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 0u);
    EXPECT_TRUE(geom->m_geom.m_lMtls.empty());

    // The oldest go first, and a younger one stops the purge.
    ModelMtlSet *a = nullptr, *b = nullptr;
    // Flag 0x80 gives b other builder flags, so the two are separate sets under the same key.
    uint32_t fa = 0, fb = 0x80;
    Acquire(geom, 0, &a, &fa);
    Acquire(geom, 0, &b, &fb);
    ModelMtlSetRelease(geom, a);
    // Half the keep time passes between the two releases. After the second half a is 1000000 old
    // and goes, while b is 500000 old and stays.
    ModelMtlSetPurge(500000);
    ModelMtlSetRelease(geom, b);
    ModelMtlSetPurge(500000);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 1u);
    EXPECT_EQ(geom->m_geom.m_lMtls, std::vector<ModelMtlSet*>{b});
    // A delta that makes the clock negative frees everything and restarts it.
    ModelMtlSetPurge(-2000000000);
    // Two steps are enough wherever the clock stood: from its maximum of 2147483647 the first
    // would still leave 147483647, and the second then goes below zero. From a small clock the
    // first step already frees b.
    ModelMtlSetPurge(-2000000000);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 0u);
}

TEST_F(ModelMtlTest, ATextureModeChangeFreesTheUnreferencedSets) {
    CMdlGeometryRecord* geom = Geometry({{{0}}});
    ModelMtlSet* slot = nullptr;
    uint32_t flags = 0;
    ModelMtlSetRelease(geom, Acquire(geom, 0, &slot, &flags));
    // The mode is 0 already; setting the same value must not throw away sets that could be reused.
    ModelSetTexMode(0);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 1u) << "no change";
    // A material takes the mode in when it is made, but the search for a cached set does not
    // compare it. Without this clearing, the waiting set of the old mode would be handed out
    // again.
    ModelSetTexMode(1);
    EXPECT_EQ(ModelMtlSetUnreferencedCount(), 0u);
}

TEST_F(ModelMtlTest, ImmediateMaterialsDropTheWaitFlag) {
    CMdlGeometryRecord* geom = Geometry({{{0}}});
    ModelMtlSet *a = nullptr, *b = nullptr;
    uint32_t fa = 0, fb = 0;
    // The setting is global and is read while the builder flags are worked out, so it has to be in
    // place before the acquire.
    ModelSetMaterialsImmediate(1);
    Acquire(geom, 0, &a, &fa);
    ModelSetMaterialsImmediate(0);
    Acquire(geom, 0, &b, &fb);
    // The two sets differ in their builder flags, so b did not receive the cached set of a even
    // though key and textures agree.
    EXPECT_EQ(a->builderFlags, 0u);
    EXPECT_EQ(b->builderFlags, MODEL_BUILD_WAIT_FOR_TEXTURES);
    ModelMtlSetRelease(geom, a);
    ModelMtlSetRelease(geom, b);
}

TEST_F(ModelMtlTest, ALayerWithoutItsTexturePathDrawsTheMissingTexture) {
    CMdlGeometryRecord* geom = Geometry({{{0, 0, 0x7F}}});
    // The blit array may be null here because a layer in this mode does not read it.
    EXPECT_EQ(ModelMtlLayerTexture(0x7F, MDL_MODE_NO_BLIT, &geom->m_geom, nullptr), ModelBuiltinTex(MODEL_TEX_MISSING));
    // The mode is the index into this array. Mode 1 finds a texture and takes it, whatever the
    // path index says; mode 0 finds null and falls back to the geometry's base texture 2.
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {nullptr, Texture(0xFF00FF00)};
    EXPECT_EQ(ModelMtlLayerTexture(2, 1, &geom->m_geom, blits), blits[1]);
    EXPECT_EQ(ModelMtlLayerTexture(2, 0, &geom->m_geom, blits), geom->m_geom.m_baseTexs[2]);
}

TEST_F(ModelMtlTest, EffectLayersJoinUpToSixteenAndSetTheOutFlags) {
    MmetWriteFile file = MmetSampleArchive();
    file.texIds.clear();
    file.keys[0].layers[1].texType = MMET_TEX_COLOR;
    // More layers than a material can take, to reach the limit of sixteen.
    file.keys[1].layers.assign(20, {2, MMET_TEX_COLOR, 0, 0, 0});
    // Makes each texture slot of the binary entries take the model's own texture, so the sample's
    // texture ids, cleared above, are not needed.
    for (MmetWriteKey& key : file.keys)
        for (MmetWriteEntry& entry : key.entries)
            entry.texType.assign(entry.texType.size(), MMET_SLOT_MODEL);
    const std::string path = WriteFile("fx.mmet", MmetWrite(file));
    ModelEffectsInitialize(ModelEffectsArchiveTable(), MmetTestPath(path).c_str());
    ASSERT_TRUE(ModelEffectsArchiveTable()->header);
    CMdlGeometryRecord* geom = Geometry({{{0}, {3}}});
    ModelMtlSet* slot = nullptr;
    uint32_t flags = 0;
    Acquire(geom, 5, &slot, &flags);
    EXPECT_EQ(flags, MODEL_OUT_FLAG_OPAQUE_TINT);
    const ModelMtlLayerSet own = Layers(geom);
    const HGrTexture green = ModelEffectsArchiveTable()->colorTextures[0];
    // The model's two layers come first and the two of the effect follow, both with the table's
    // colour texture. The operations 0 and 3 are the model's, 3 and 7 the effect's.
    const HGrTexture textures[4] = {own.textures[0], own.textures[1], green, green};
    const uint32_t ops[4] = {0, 3, 3, 7}, texFlags[4] = {0, 0, 0, 0};
    const int32_t arrays[4] = {0, 0, -1, 0}, transforms[4] = {0, 0, 0, 0};
    HGrMaterial expected = Keep(GrMaterialCreateLayered(4, textures, ops, texFlags, arrays, transforms,
                                                        0x80 | MODEL_BUILD_WAIT_FOR_TEXTURES, 0));
    EXPECT_EQ(Object(slot->mtls[0]), Object(expected));

    // Key 9's 20 layers stop at 16, each with the transform base.
    Acquire(geom, 9, &slot, &flags);
    EXPECT_EQ(flags, MODEL_OUT_FLAG_PROJECTION) << "the old set's flags leave";
    // Counting the textures is enough here: two own layers and twenty from the effect would make
    // 22.
    const CIGrMaterial* material = Object(slot->mtls[0]);
    EXPECT_EQ(material->m_collage->m_textures.size(), 16u);
    ModelMtlSetRelease(geom, slot);
}

TEST_F(ModelMtlTest, BinaryMaterialsOfEffectKeysLackingAnEntryAreTheErrorMaterial) {
    // A loose model under the art root; the art table replaces its
    // material a under key 1 (fade), and has no replacement for b.
    m_env.Set("ArtRoot", m_dir + "/art/");
    MmetWriteFile file = MmetSamplePath();
    for (MmetWriteKey& key : file.keys)
        for (MmetWriteEntry& entry : key.entries)
            entry.texType.assign(entry.texType.size(), MMET_SLOT_MODEL);
    // Copies the first key and makes the copy key 1. It goes in front because the keys are
    // searched by bisection and have to ascend.
    file.keys.insert(file.keys.begin(), file.keys[0]);
    file.keys[0].key = 1;
    const std::string path = WriteFile("fx.mmet", MmetWrite(file));
    m_file = MmetTestPath(m_dir + "/art/chars/x.mdl");
    // No layered materials, so the material indices in this test are those of the binary
    // materials.
    CMdlGeometryRecord* record = Geometry({});
    CModelGeometry* geom = &record->m_geom;
    geom->m_geometryFlags = MODEL_GEOMETRY_FLAG_LOOSE_FILE;
    geom->m_binaryMtls.resize(2);
    for (CModelBinaryMtl& mtl : geom->m_binaryMtls) {
        mtl = CModelBinaryMtl{};
        mtl.value1 = 1;   // one texture slot each
    }
    // One slot for each material. The build checks the running slot plus value1 against this size:
    // 0 + 1 and 1 + 1 both fit into 2, so neither material fails for want of slots.
    geom->m_binaryTexs = {{0, 0, MDL_MODE_NO_BLIT}, {0, 1, MDL_MODE_NO_BLIT}};
    geom->materialPaths.strings = {u"A.mmat", u"b.mmat"};

    // Without a table: every binary material of the fade and impostor sets
    // is the error material; the plain set loads the model's own files.
    for (uint32_t key : {MODEL_MTL_KEY_FADE, MODEL_MTL_KEY_IMPOSTOR}) {
        ModelMtlSet* slot = nullptr;
        uint32_t flags = 0;
        Acquire(record, key, &slot, &flags);
        // Both materials fail on their own, and the set is still built with a handle at each
        // index.
        for (HGrMaterial material : slot->mtls)
            EXPECT_EQ(Object(material), Object(ModelBuiltinMtl(MODEL_MTL_ERROR)));
        ModelMtlSetRelease(record, slot);
    }
    EXPECT_TRUE(m_log.Saw(u"no effect found for 0x1"));
    ModelMtlSet* plain = nullptr;
    uint32_t flags = 0;
    // Key 0 does not ask the effects table, so the missing table makes no difference.
    Acquire(record, 0, &plain, &flags);
    EXPECT_NE(Object(plain->mtls[0]), Object(ModelBuiltinMtl(MODEL_MTL_ERROR)));
    ModelMtlSetRelease(record, plain);

    // Cached sets keep what they were built with: the start-up loads the
    // tables before any model.
    ModelMtlSetFreeAll();
    ModelEffectsSetFiles(0, MmetTestPath(path).c_str());
    ASSERT_TRUE(ModelEffectsArtTable()->header);
    ModelMtlSet* fade = nullptr;
    flags = 0;
    Acquire(record, MODEL_MTL_KEY_FADE, &fade, &flags);
    EXPECT_NE(Object(fade->mtls[0]), Object(ModelBuiltinMtl(MODEL_MTL_ERROR)));
    // The table has key 1 but nothing for this material; the failure stays with it and does not
    // affect its neighbour.
    EXPECT_EQ(Object(fade->mtls[1]), Object(ModelBuiltinMtl(MODEL_MTL_ERROR)));
    EXPECT_TRUE(m_log.Saw(u"binary material 'chars\\b.mmat' lacks effect entry for 0x1"));
    // The set points into the table itself and does not copy the entry, which is why it also
    // shares ownership of the table.
    EXPECT_EQ(fade->effects[0], &ModelEffectsArtTable()->header->entries[0]);
    EXPECT_EQ(fade->effects[1], nullptr);
    EXPECT_EQ(flags, MODEL_MTL_OUT_COLORS_CHANGED);
    // The type-4 item of a's entry names its constant 0, which it lacks.
    EXPECT_EQ(fade->animRange[0][1] - fade->animRange[0][0], 0u);
    ModelMtlSetRelease(record, fade);
}

TEST_F(ModelMtlTest, ModelsFromTheArchiveOpenOnlyArchiveContent) {
    // An archive file id takes two characters in a path, plus the terminator.
    char16_t archive[3], texture[3];
    FormatArchiveFileId(0x4444, archive);
    FormatArchiveFileId(0x5555, texture);
    char16_t path[SYS_MAX_PATH];
    EXPECT_TRUE(ModelResolveContentPath(archive, texture, path, SYS_MAX_PATH));
    EXPECT_EQ(ExtractArchiveFileId(path), 0x5555u);
    // An ordinary path is refused when the model itself comes from the archive; the same kind of
    // name is accepted for the loose model below.
    EXPECT_FALSE(ModelResolveContentPath(archive, u"textures\\a.tex", path, SYS_MAX_PATH));
    // A loose model's names resolve in its folder, keeping their case.
    EXPECT_TRUE(ModelResolveContentPath(u"/art/Chars/X.mdl", u"Skin\\A.Tex", path, SYS_MAX_PATH));
    // The model's own file name is cut off, the rest is joined with the relative name, and forward
    // slashes come out as backslashes.
    EXPECT_EQ(std::u16string(path), u"\\art\\Chars\\Skin\\A.Tex");
}

TEST_F(ModelMtlTest, TheGlowProgramIsWhatItsListingAssemblesTo) {
    std::vector<uint32_t> tokens;
    std::string error;
    // The program's tokens are compared with a fresh assembly of this text, so a change to either
    // one has to be made in both.
    ASSERT_TRUE(SysD3d9Assemble("ps_1_1\ntex t0\ntex t1\nmul r1, t1, c4\nmad r0, r1, c3, t0\n", &tokens, &error))
        << error;
    uint32_t bytes = 0;
    const uint32_t* ours = ModelGlowProgramTokens(&bytes);
    std::string listing;
    // The expected tokens in hexadecimal, printed when the comparison fails.
    for (uint32_t t : tokens) {
        char word[16];
        std::snprintf(word, sizeof word, "0x%08X, ", t);
        listing += word;
    }
    // The size is given in bytes and a token has four of them, hence the division.
    EXPECT_EQ(std::vector<uint32_t>(ours, ours + bytes / 4), tokens) << listing;
    uint32_t count = 0;
    const char* const* names = ModelGlowProgramConstants(&count);
    ASSERT_EQ(count, 12u);
    EXPECT_STREQ(names[4], "mdlGlowColor");
    EXPECT_STREQ(names[11], "grHalf");
}

TEST_F(ModelMtlTest, TheBuiltInBlocksAreMaterialsTheFrontEndReads) {
    for (ModelMtlBlock block : {MODEL_BLOCK_A, MODEL_BLOCK_A2, MODEL_BLOCK_B, MODEL_BLOCK_B2, MODEL_BLOCK_C}) {
        const std::vector<uint8_t>& bytes = ModelMtlBlockBytes(block);
        // A null result means that the check found nothing to complain about; otherwise it returns
        // something to report.
        EXPECT_EQ(GrMaterialBlockCheck(bytes.data(), uint32_t(bytes.size())), nullptr);
        uint32_t chunkBytes = 0;
        const uint8_t* chunk = GrMaterialBlockFindChunk(bytes.data(), uint32_t(bytes.size()), MMAT_CHUNK_LAYERS,
                                                        &chunkBytes);
        GrMaterialLayers layers;
        EXPECT_TRUE(GrMaterialReadLayers(chunk, chunkBytes, &layers)) << block;
        // Reuses chunkBytes, so the layers have to be read before this second search overwrites
        // their size.
        const uint8_t* header =
            GrMaterialBlockFindChunk(bytes.data(), uint32_t(bytes.size()), MMAT_CHUNK_HEADER, &chunkBytes);
        GrMaterialHeader h{};
        ASSERT_TRUE(GrMaterialReadHeader(header, chunkBytes, &h));
        // The count has to agree with the number of textures the materials pass along with the
        // block: three for C and two for the others.
        EXPECT_EQ(h.textureCount, block == MODEL_BLOCK_C ? 3u : 2u);
    }
}

// The mip-level display recolours the end points of each level's first
// (width x height) / 16 blocks, keeping each block's mode.
TEST_F(ModelMtlTest, TheMipDisplayColoursEachLevelOfADxtTexture) {
    std::filesystem::create_directories(m_dir + "/chars");
    // The file repeats one byte per level, 0x40 plus the level, so a block that was not recoloured
    // shows which level it belongs to.
    WriteFile("chars/skin.tex", GrTexTestFile("TXTR", GR_FORMAT_DXT1, {256, 64}, 9, 0x40));
    HGrTexture texture = Keep(MdlTex(m_file.c_str(), u"skin.tex"));
    CIGrTexture2dData* data = Data(texture);
    auto ends = [&](uint32_t level, uint32_t block) {
        void* pixels = nullptr;
        uint32_t format = 0;
        Coord2u size{};
        data->GetLevel(level, &pixels, &format, &size);
        // A DXT1 block has 8 bytes and starts with its two end points, each 16 bits with the low
        // byte first.
        const uint8_t* b = static_cast<const uint8_t*>(pixels) + 8 * block;
        return std::array<uint32_t, 2>{uint32_t(b[0] | b[1] << 8), uint32_t(b[2] | b[3] << 8)};
    };
    // The test file's blocks have equal end points: three-colour blocks.
    EXPECT_EQ(ends(0, 0), (std::array<uint32_t, 2>{0x4040, 0x4040}));
    // Level 1 is 128 x 32, which makes 256 blocks, and 255 is the last of them. The first end
    // point is below the second, which DXT1 reads as a three-colour block, the same mode that
    // equal end points gave.
    EXPECT_EQ(ends(1, 255), (std::array<uint32_t, 2>{0xF000, 0xF800}));
    EXPECT_EQ(ends(2, 0), (std::array<uint32_t, 2>{0x07D0, 0x07E0}));
    // Level 4 is 16 x 4 and has four blocks, so block 3 is again the last.
    EXPECT_EQ(ends(4, 3), (std::array<uint32_t, 2>{0x001E, 0x001F}));
    EXPECT_EQ(ends(5, 0), (std::array<uint32_t, 2>{0x001E, 0x001F}));
    // Level 5 is 8 x 2, and 16 / 16 gives one recoloured block. The level still stores two,
    // because its width covers two blocks, and the second keeps its 0x45 bytes.
    EXPECT_EQ(ends(5, 1), (std::array<uint32_t, 2>{0x4545, 0x4545}));
    // Level 6 is 4 x 1: 4 / 16 rounds down to 0, so its single block is left as it was.
    EXPECT_EQ(ends(6, 0), (std::array<uint32_t, 2>{0x4646, 0x4646}));

    // Anything but a power-of-two DXT image shows white.
    WriteFile("chars/flat.tex", GrTexTestFile("TXTR", GR_FORMAT_ARGB8888, {4, 4}, 1, 0));
    HGrTexture flat = Keep(MdlTex(m_file.c_str(), u"flat.tex"));
    // Compares the textures behind the handles, since two handles of one texture need not be
    // equal.
    EXPECT_EQ(IGrTextureFromHandle(flat), IGrTextureFromHandle(ModelBuiltinTex(MODEL_TEX_WHITE)));
    HGrTexture missing = Keep(MdlTex(m_file.c_str(), u"none.tex"));
    // A file that cannot be read gives the white texture too, so the caller gets something to draw
    // and the log line below tells the two cases apart.
    EXPECT_EQ(IGrTextureFromHandle(missing), IGrTextureFromHandle(ModelBuiltinTex(MODEL_TEX_WHITE)));
    EXPECT_TRUE(m_log.Saw(u"MdlTex: can't load texture"));
}

TEST_F(ModelMtlTest, AnArchiveTextureThatFailsIsLoggedByItsFileId) {
    CMdlTestArchive archive(m_dir);
    ASSERT_TRUE(archive.IsOpen()) << archive.Error();
    char16_t model[3], texture[3];
    FormatArchiveFileId(0x4444, model);
    // The name is a well-formed archive id for which no texture can be loaded, so it is the load
    // that fails and not the form of the name.
    FormatArchiveFileId(0x5556, texture);
    HGrTexture white = Keep(MdlTex(model, texture));
    EXPECT_EQ(IGrTextureFromHandle(white), IGrTextureFromHandle(ModelBuiltinTex(MODEL_TEX_WHITE)));
    // The two characters that stand for the file in a path say nothing in a log line.
    EXPECT_TRUE(m_log.Saw(u"MdlTex: can't load texture '0x005556'")) << testing::PrintToString(m_log.Texts());
}
