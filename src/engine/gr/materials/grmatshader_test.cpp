/*
 * Tests the shaders behind layered and explicit-pass materials. Each test creates a material,
 * reads the flags of its shader and, where records matter, fetches passes the way the back end
 * would, with a given amount of room. Layered passes go through the stage compiler, so those
 * checks avoid fixed record positions; explicit passes are stored as given, so their records are
 * checked one by one. Sharing is checked by comparing the objects behind the handles.
 */
#include "engine/gr/materials/grmaterial_fixture.h"

#include "engine/gr/materials/grstagecomp.h"

namespace {

using GrMatShader = GrMaterialTest;

TEST_F(GrMatShader, LayeredTranslucencyAndLoadFlags) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    // One material per row, with one operation and one flag word per layer. Bits in set must all
    // be present and bits in clear all absent; a bit named in neither is not checked.
    struct Case {
        std::vector<uint32_t> ops;
        std::vector<uint32_t> flags;
        uint32_t set, clear;
    } cases[] = {
        {{0}, {0}, 0, DDI_SHADER_TRANSLUCENT | DDI_SHADER_NO_LOAD},
        {{3}, {0}, DDI_SHADER_TRANSLUCENT | DDI_SHADER_NO_LOAD, DDI_SHADER_TRANSLUCENT_MIXED},
        {{3, 13}, {0, 0}, DDI_SHADER_TRANSLUCENT | DDI_SHADER_TRANSLUCENT_MIXED, 0},
        {{3, 3}, {0, 0}, DDI_SHADER_TRANSLUCENT, DDI_SHADER_TRANSLUCENT_MIXED},
        {{7}, {0}, DDI_SHADER_TRANSLUCENT | DDI_SHADER_TRANSLUCENT_MIXED, 0},
        // Opaque alpha on every layer keeps a blend opaque; on a texOp that
        // cannot keep it, the flag is dropped.
        {{7}, {GR_TEXFLAG_OPAQUE_ALPHA}, 0, DDI_SHADER_TRANSLUCENT},
        {{3}, {GR_TEXFLAG_OPAQUE_ALPHA}, DDI_SHADER_TRANSLUCENT, 0},
        {{1}, {0}, DDI_SHADER_NO_LOAD, DDI_SHADER_TRANSLUCENT},
        {{3, 2}, {0, 0}, 0, DDI_SHADER_TRANSLUCENT},
        {{0, 13}, {0x1 | 0x8, 0x2 | 0x40}, DDI_SHADER_CONSTANT_ARG | DDI_SHADER_LIT, 0},
        {{0}, {GR_TEXFLAG_DXTL}, DDI_SHADER_DXTL, DDI_SHADER_CONSTANT_ARG},
        {{0}, {GR_TEXFLAG_WIREFRAME}, DDI_SHADER_WIREFRAME, 0},
    };
    for (const Case& c : cases) {
        HGrMaterial material = Keep(GrMaterialCreateLayered(uint32_t(c.ops.size()), textures, c.ops.data(),
                                                            c.flags.data(), nullptr, nullptr, 0, 0));
        const uint32_t flags = Shader(material)->m_flags;
        EXPECT_EQ(flags & c.set, c.set) << std::hex << c.ops[0] << " " << flags;
        EXPECT_EQ(flags & c.clear, 0u) << std::hex << c.ops[0] << " " << flags;
    }
}

TEST_F(GrMatShader, LayeredPassesComeFromTheStageCompiler) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    const uint32_t ops[2] = {0, 13};
    // One real coordinate set and one generated. Set 1 without a set 0 would assert for explicit
    // passes, which check for gaps.
    const int32_t texArray[2] = {1, -2};
    const int32_t texTransform[2] = {3, 4};
    // The second layer lacks the transform flag, so its transform 4 must be dropped.
    const uint32_t texFlags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_PROJECTED, GR_TEXFLAG_PROJECTED};
    HGrMaterial material = Keep(GrMaterialCreateLayered(2, textures, ops, texFlags, texArray, texTransform, 0, 0));
    EXPECT_TRUE(Shader(material)->m_flags & DDI_SHADER_GENERATED_COORDS);
    uint32_t result = 0, last = 0;
    std::vector<DdiStageDef> records = Pass(material, 0, 7, &result, &last);
    ASSERT_EQ(result, 1u);
    EXPECT_EQ(last, 1u);
    // At least one stage and the end; the exact number is the stage compiler's choice.
    ASSERT_GE(records.size(), 2u);
    const DdiStageDef& first = records[0];
    EXPECT_EQ(first.texLayer, 0);
    EXPECT_EQ(first.argMask & 0x1, 0x1u);
    EXPECT_EQ(first.texArray, 1);
    EXPECT_EQ(first.texTransform, 3);
    // A layer with a coordinate set cannot project; a generated one says so.
    EXPECT_EQ(first.texFlags & GR_TEXFLAG_PROJECTED, 0u);
    const DdiStageDef& end = records.back();
    EXPECT_EQ(end.alphaOp, int32_t(GR_TEXOPS));
    // The end of a compiled pass has an empty mask, while explicit passes end with 0x7FFFFFFF.
    EXPECT_EQ(end.argMask, 0u);
    EXPECT_EQ(end.texArray, GR_STAGE_NONE);
    EXPECT_EQ(end.texTransform, -1);
    // Searches by layer, since a layer's place among the records is not fixed.
    for (const DdiStageDef& r : records) {
        EXPECT_EQ(r.pixelProgramId, -1);
        if (r.texLayer == 1) {
            EXPECT_EQ(r.texArray, -2);
            EXPECT_EQ(r.texTransform, -1);   // no GR_TEXFLAG_TRANSFORM
            EXPECT_TRUE(r.texFlags & DDI_TEXFLAG_PROCEDURAL_3D);
        }
    }
}

TEST_F(GrMatShader, ExplicitPassesStoreTheirBufferOperations) {
    HGrTexture textures[2] = {Texture(1), nullptr};
    // Stored as 2 and 7, which the end records below must show.
    const uint32_t bufferOp[2] = {18, 21};
    const uint32_t stageCount[2] = {1, 1};
    // The second mask, 0x10, lies in the group 0xC30 and so makes the shader lit.
    const uint32_t argMask[2] = {0x3, 0x10};
    const uint32_t colorOp[2] = {0, 13};
    const uint32_t alphaOp[2] = {0, 16};
    const uint32_t texFlags[2] = {GR_TEXFLAG_OPAQUE_ALPHA | GR_TEXFLAG_CARRY, 0};
    HGrMaterial material = Keep(GrMaterialCreatePasses(2, bufferOp, stageCount, 2, argMask, textures, colorOp,
                                                       alphaOp, texFlags, nullptr, nullptr, 0, 0));
    uint32_t result = 0, last = 0;
    std::vector<DdiStageDef> first = Pass(material, 0, 7, &result, &last);
    ASSERT_EQ(result, 1u);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(first[0].texLayer, 0);
    EXPECT_EQ(first[1].colorOp, 2);
    EXPECT_EQ(first[1].argMask, 0x7FFFFFFFu);
    // Of the two flags on the stage only the carry flag reaches the end record; opaque alpha stays
    // behind.
    EXPECT_EQ(first[1].texFlags, GR_TEXFLAG_CARRY);
    std::vector<DdiStageDef> second = Pass(material, 1, 7, &result, &last);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(last, 1u);
    EXPECT_EQ(second[0].texLayer, -1);   // a stage without a texture
    EXPECT_EQ(second[1].colorOp, 7);
    // 18 keeps the first pass opaque; 21 blends the second.
    const uint32_t flags = Shader(material)->m_flags;
    EXPECT_TRUE(flags & DDI_SHADER_TRANSLUCENT);
    // Operation 7 is neither 3 nor 13, which alone makes the translucency mixed.
    EXPECT_TRUE(flags & DDI_SHADER_TRANSLUCENT_MIXED);
    // No pass has buffer operation 0, so nothing takes the flag back.
    EXPECT_TRUE(flags & DDI_SHADER_NO_LOAD);
    EXPECT_TRUE(flags & DDI_SHADER_LIT);
    // The null texture takes no place in the collage.
    EXPECT_EQ(Material(material)->m_collage->m_textures.size(), 1u);
}

TEST_F(GrMatShader, APassThatDoesNotFitGivesTheDefaultPass) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    // A single pass with operation 0 is opaque and clears the no-load flag.
    const uint32_t bufferOp = 0;
    const uint32_t stageCount = 2;
    const uint32_t argMask[2] = {0x3, 0x3};
    const uint32_t colorOp[2] = {0, 13};
    const uint32_t alphaOp[2] = {0, 13};
    HGrMaterial material = Keep(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, argMask, textures, colorOp,
                                                       alphaOp, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_FALSE(Shader(material)->m_flags & DDI_SHADER_TRANSLUCENT);
    EXPECT_FALSE(Shader(material)->m_flags & DDI_SHADER_NO_LOAD);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    uint32_t result = 1;
    // Two stages and the end record need room for 3, so 2 is one short.
    std::vector<DdiStageDef> records = Pass(material, 0, 2, &result);
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(0, std::memcmp(records.data(), GR_SHADER_DEFAULT_PASS, sizeof GR_SHADER_DEFAULT_PASS));
    // Exactly enough room must do.
    records = Pass(material, 0, 3, &result);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(records.size(), 3u);
    // Without a texArray each stage uses coordinate set 0, which makes the range 1.
    EXPECT_EQ(Shader(material)->m_texArrayRange, 1u);
}

TEST_F(GrMatShader, ExplicitPassesAreSharedByTheirRecords) {
    HGrTexture texture = Texture(1);
    const uint32_t bufferOp = 7, stageCount = 1, argMask = 3, colorOp = 0, alphaOp = 0;
    HGrMaterial a = Keep(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &argMask, &texture, &colorOp, &alphaOp,
                                                nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial b = Keep(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &argMask, &texture, &colorOp, &alphaOp,
                                                nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(Material(a), Material(b));
    // Only the buffer operation changes, from 7 to 3. It is stored in the end record, which is
    // part of the key, so a shader of its own is needed.
    const uint32_t other = 3;
    HGrMaterial c = Keep(GrMaterialCreatePasses(1, &other, &stageCount, 1, &argMask, &texture, &colorOp, &alphaOp,
                                                nullptr, nullptr, nullptr, 0, 0));
    EXPECT_NE(Shader(c), Shader(a));
}

}  // namespace
