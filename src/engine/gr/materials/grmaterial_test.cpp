/*
 * Checks the front end's materials through the handle calls and the accessors the back end uses,
 * on top of the recording back end. Tests that need a material build it with
 * GrMaterialCreateLayered, hand the handle to Keep, and read the object behind it with Material()
 * and Shader(); the flag rules are called directly, with no material. The fixture closes the kept
 * handles at the end and compares the live counts with those at the start, so a test that leaves a
 * collage, shader or material referenced fails there.
 */
#include "engine/gr/materials/grmaterial_fixture.h"

#include "engine/gr/materials/grstagecomp.h"

namespace {

using GrMaterial = GrMaterialTest;

TEST_F(GrMaterial, AnEqualDefinitionSharesOneMaterialCollageAndShader) {
    HGrTexture textures[2] = {Texture(0xFF102030), Texture(0xFF405060)};
    const uint32_t ops[2] = {0, 13};
    // Taken once the textures exist, so the differences below count only what the material
    // creations add.
    const GrMaterialCounts before = IGrMaterialGetCounts();
    HGrMaterial first = Keep(GrMaterialCreateLayered(2, textures, ops, nullptr, nullptr, nullptr, 0, 0));
    HGrMaterial second = Keep(GrMaterialCreateLayered(2, textures, ops, nullptr, nullptr, nullptr, 0, 0));
    // Sharing happens below the handle: each creation gives its own handle, and both point at one
    // CIGrMaterial.
    EXPECT_NE(first, second);
    EXPECT_EQ(Material(first), Material(second));
    const GrMaterialCounts after = IGrMaterialGetCounts();
    EXPECT_EQ(after.materials, before.materials + 1);
    EXPECT_EQ(after.collages, before.collages + 1);
    EXPECT_EQ(after.shaders, before.shaders + 1);

    // Another sort order, flag or texture order is another material; the
    // parts that are equal are still shared.
    HGrMaterial sorted = Keep(GrMaterialCreateLayered(2, textures, ops, nullptr, nullptr, nullptr, 0, 12));
    // The sort order belongs to the material alone, so 12 instead of the default makes a new
    // material over the same collage and shader.
    EXPECT_NE(Material(sorted), Material(first));
    EXPECT_EQ(Material(sorted)->m_collage, Material(first)->m_collage);
    EXPECT_EQ(Material(sorted)->m_shader, Material(first)->m_shader);
    HGrTexture swapped[2] = {textures[1], textures[0]};
    HGrMaterial other = Keep(GrMaterialCreateLayered(2, swapped, ops, nullptr, nullptr, nullptr, 0, 0));
    // A collage is equal only with the same textures in the same order, while the shader does not
    // depend on the textures and stays shared.
    EXPECT_NE(Material(other)->m_collage, Material(first)->m_collage);
    EXPECT_EQ(Material(other)->m_shader, Material(first)->m_shader);

    // Closing the handles frees the material only with the last one.
    Close(first);
    // Three are left: the one that second still holds, sorted and other. Had closing first freed
    // the shared material, the count would be before + 2.
    EXPECT_EQ(IGrMaterialGetCounts().materials, before.materials + 3);
}

TEST_F(GrMaterial, LayersUnderTheHighestLoadAreDropped) {
    HGrTexture textures[4] = {Texture(1), Texture(2), Texture(3), Texture(4)};
    // Op 0 is the load. It stands at layers 1 and 2, the higher one hides what lies below, and so
    // layers 0 and 1 go and the collage keeps textures 2 and 3.
    const uint32_t ops[4] = {3, 0, 0, 13};
    HGrMaterial material = Keep(GrMaterialCreateLayered(4, textures, ops, nullptr, nullptr, nullptr, 0, 0));
    CIGrCollage* collage = Material(material)->m_collage;
    ASSERT_EQ(collage->m_textures.size(), 2u);
    EXPECT_EQ(collage->m_textures[0], IGrTextureFromHandle(textures[2]));
    EXPECT_EQ(collage->m_textures[1], IGrTextureFromHandle(textures[3]));

    // The first effect value is already refused, so the layered form takes only ops below it.
    const uint32_t effect[2] = {0, GR_TEXOP_FIRST_EFFECT};
    EXPECT_ASSERT(GrMaterialCreateLayered(2, textures, effect, nullptr, nullptr, nullptr, 0, 0),
                  "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
}

// Each call breaks one rule and keeps the other arguments valid, so the text names the check that
// fired.
TEST_F(GrMaterial, ArgumentChecksAssert) {
    HGrTexture texture = Texture(1);
    const uint32_t op = 0;
    EXPECT_ASSERT(GrMaterialCreateLayered(0, &texture, &op, nullptr, nullptr, nullptr, 0, 0), "layerCount");
    EXPECT_ASSERT(GrMaterialCreateLayered(1, nullptr, &op, nullptr, nullptr, nullptr, 0, 0), "texture");
    EXPECT_ASSERT(GrMaterialCreateLayered(1, &texture, nullptr, nullptr, nullptr, nullptr, 0, 0), "texOp");
    EXPECT_ASSERT(GrMaterialCreateLayered(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORTS),
                  "sortOrder < GR_SORTS");
    // The array itself is present here and its entry is null, which is a different check from the
    // null array above.
    HGrTexture none = nullptr;
    EXPECT_ASSERT(GrMaterialCreateLayered(1, &none, &op, nullptr, nullptr, nullptr, 0, 0), "texturePtr[layer]");
    // A live handle of another kind must not pass as a material.
    EXPECT_ASSERT(GrMaterialIsReady(texture), "");
}

TEST_F(GrMaterial, SortOrdersFollowTheTranslucencyOfTheShader) {
    // The alpha of 0x80 is the same in every case, yet op 0 still sorts as opaque: the shader's op
    // decides, not the texels.
    HGrTexture texture = Texture(0x80FFFFFF);
    struct Case {
        uint32_t texOp, flags, given, expected;
        const char16_t* logged;
    } cases[] = {
        {0, 0, 0, 2, nullptr},
        {0, 0x100000, 0, 12, nullptr},
        {0, 0x200000, 0, 13, nullptr},
        {0, 0x400000, 0, 14, nullptr},
        {0, 0x300000, 0, 12, nullptr},
        {3, 0, 0, 11, nullptr},
        {3, 0x200000, 0, 13, nullptr},
        {3, 0, 2, 11, u"Sort order 2 not valid for translucent material"},
        {3, 0, 5, 5, nullptr},
        {0, 0, 5, 2, u"Sort order 5 not valid for opaque material"},
        {0, 0, 12, 12, nullptr},
        {0, 0, 1, 1, nullptr},
        {0, 0, 16, 2, u"Sort order 16 not valid for opaque material"},
    };
    // A given 0 picks the default: 2 for opaque, 11 for translucent, or 12, 13 and 14 for stencil
    // increment, decrement and less, where increment wins over decrement (0x300000 gives 12). A
    // given order that does not suit the shader is logged and replaced by the default, as 5 on an
    // opaque shader becomes 2.
    for (const Case& c : cases) {
        LogCapture log;
        // Cases that end with the same op, flags and order share one material, such as op 3 given
        // 0 and then 2. The message must come even when the creation finds an existing one.
        HGrMaterial material = Keep(GrMaterialCreateLayered(1, &texture, &c.texOp, nullptr, nullptr, nullptr, c.flags,
                                                            c.given));
        EXPECT_EQ(Material(material)->m_sortOrder, c.expected) << c.texOp << " " << c.flags << " " << c.given;
        if (c.logged)
            EXPECT_TRUE(log.Saw(c.logged)) << c.given;
        else
            EXPECT_TRUE(log.Lines().empty()) << c.given;
    }
}

TEST_F(GrMaterial, MaterialFlagsBecomeShaderFlags) {
    struct Case {
        uint32_t material, sortOrder, shader;
    } cases[] = {
        {0, 2, 0x4},
        {0x1, 2, 0x2 | 0x4},
        {0x8 | 0x10 | 0x20 | 0x40, 2, 0x20 | 0x40 | 0x80 | 0x100 | 0x4},
        {0x80, 2, 0x10},
        {0x80 | 0x200000, 2, 0x10 | 0x1000000},
        {0x200000, 2, 0x8 | 0x1000000},
        {0x100000 | 0x200000 | 0x400000, 2, 0x8 | 0x800000},
        {0x400000, 2, 0x4 | 0x2000000},
        {0x400, 2, 0x4 | 0x800 | 0x20000000},
        {0x8000, 2, 0x4 | 0x8000 | 0x20000000},
        {0x10000, 2, 0x4 | 0x10000},
        {0x10000 | 0x400000, 2, 0x4 | 0x2000000},
        {0x800000 | 0x1000000, 2, 0x4 | 0x20000 | 0x80000},
        {0x2 | 0x4000, 1, 0x4 | 0x2000},
    };
    // Whole words are compared, so a stray bit fails too. With all three stencil bits only the
    // increment's 0x800000 comes out, and 0x80 puts 0x10 where 0x4 or 0x8 would otherwise stand.
    for (const Case& c : cases)
        EXPECT_EQ(GrMaterialShaderFlags(c.material, c.sortOrder), c.shader) << std::hex << c.material;
    EXPECT_EQ(GrMaterialBinaryFlags(0x1 | 0x2 | 0x20 | 0x40 | 0x80 | 0x4000 | 0x800000 | 0x1000000),
              0x2u | 0x80 | 0x100 | 0x10 | 0x1000);
    // Binary materials get no default bit, while the layered rule turns 0 into 0x4.
    EXPECT_EQ(GrMaterialBinaryFlags(0), 0u);
    // One bit at a time, so that no forbidden flag hides behind another; the shift past bit 31
    // gives 0 and ends the loop.
    for (uint32_t bit = 1; bit; bit <<= 1)
        if (bit & GR_MATERIAL_BINARY_INVALID)
            EXPECT_ASSERT(GrMaterialBinaryFlags(bit), "!(materialFlags & invalidFlags)");
}

TEST_F(GrMaterial, DepthWriteFlagsStayOnlyWithMixedTranslucency) {
    HGrTexture texture = Texture(1);
    const uint32_t opaque = 0;
    // 0xE0001 is the whole depth-write mask plus flag 0x1. The opaque shader loses the mask and
    // keeps the 0x1.
    HGrMaterial plain = Keep(GrMaterialCreateLayered(1, &texture, &opaque, nullptr, nullptr, nullptr, 0xE0001, 0));
    EXPECT_EQ(Material(plain)->m_flags, 0x1u);
    const uint32_t blended = 7;   // translucent, not additive
    HGrMaterial mixed = Keep(GrMaterialCreateLayered(1, &texture, &blended, nullptr, nullptr, nullptr, 0xE0001, 0));
    EXPECT_TRUE(Shader(mixed)->m_flags & DDI_SHADER_TRANSLUCENT_MIXED);
    EXPECT_EQ(Material(mixed)->m_flags, 0xE0001u);
}

TEST_F(GrMaterial, LayerFlagRulesAssert) {
    struct Case {
        std::vector<uint32_t> flags;
        const char* text;
    } cases[] = {
        {{GR_TEXFLAG_TEXTURE_IDENTITY}, "!(flags & GR_TEXFLAG_TEXTURE_IDENTITY)"},
        {{0x1}, "!(flags & GR_TEXFLAG_OP_ARG_MASK) ||"},
        {{0x8}, "!(flags & (GR_TEXFLAG_ARG_COLOR_MASK | GR_TEXFLAG_ARG_ALPHA_MASK))"},
        {{0x1 | 0x28}, "!(flags & GR_TEXFLAG_ARG_COLOR_MASK) ||"},
        {{0x1 | 0x50}, "!(flags & GR_TEXFLAG_ARG_ALPHA_MASK) ||"},
        {{0x1 | 0x8 | GR_TEXFLAG_DXTL}, "!(flags & GR_TEXFLAG_DXTL)"},
        {{GR_TEXFLAG_DXTL, 0x1 | 0x10}, "!anyDxtl || !anyConstant"},
    };
    // Most cases fail within one layer, such as an op without an argument (0x1) or an argument
    // without an op (0x8). The last needs two layers: the DXTL flag on one and a constant argument
    // on the other clash across the material.
    for (const Case& c : cases)
        EXPECT_ASSERT(GrMaterialCheckLayerFlags(uint32_t(c.flags.size()), c.flags.data()), c.text);
    // The identity flag is accepted on layer 1, though the first case above refuses it on layer 0.
    const uint32_t good[3] = {0x1 | 0x8, 0x2 | 0x20 | 0x40 | GR_TEXFLAG_TEXTURE_IDENTITY, GR_TEXFLAG_TRANSFORM};
    GrMaterialCheckLayerFlags(3, good);
}

TEST_F(GrMaterial, AMaterialWaitingForTexturesIsReadyOnceTheyLoaded) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    // The second texture's data has not arrived yet.
    CIGrTexture2dData* loading = Data(textures[1]);
    loading->m_ready = false;
    const uint32_t ops[2] = {0, 13};
    // Flag 0x2 is GR_MATERIAL_WAIT_FOR_TEXTURES. The two materials differ only in it, so they
    // share one collage and with it m_allLoaded.
    HGrMaterial waiting = Keep(GrMaterialCreateLayered(2, textures, ops, nullptr, nullptr, nullptr, 0x2, 0));
    HGrMaterial eager = Keep(GrMaterialCreateLayered(2, textures, ops, nullptr, nullptr, nullptr, 0, 0));
    EXPECT_EQ(GrMaterialIsReady(waiting), 0u);
    EXPECT_EQ(GrMaterialIsReady(eager), 1u);
    EXPECT_EQ(Material(waiting)->m_collage->m_allLoaded, 0u);

    loading->m_ready = true;
    EXPECT_EQ(GrMaterialIsReady(waiting), 1u);
    // The query that first finds every texture loaded sets this, and later queries rely on it.
    EXPECT_EQ(Material(waiting)->m_collage->m_allLoaded, 1u);
    // Once all were loaded the textures are not asked again.
    loading->m_ready = false;
    EXPECT_EQ(GrMaterialIsReady(waiting), 1u);
    loading->m_ready = true;

    // An invalid material is never drawable.
    Material(eager)->m_valid = 0;
    // The textures count as loaded and this material does not wait for them, so the 0 can come
    // only from m_valid.
    EXPECT_EQ(GrMaterialIsReady(eager), 0u);
    Material(eager)->m_valid = 1;
}

TEST_F(GrMaterial, TheCollageReadsTheNewIdOfReplacedData) {
    HGrTexture original = Texture(0xFF00FF00, GR_TEXTURE_ENABLE_MODIFICATION);
    HGrTexture shared = Keep(GrTextureCreateShared(original));
    CIGrTexture* object = IGrTextureFromHandle(shared);
    const uint32_t op = 0;
    HGrMaterial material = Keep(GrMaterialCreateLayered(1, &shared, &op, nullptr, nullptr, nullptr, 0, 0));
    const uint32_t collageId = Material(material)->m_collage->Id();
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    IGrCollageGetTextures(collageId, &count, &ids);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], IGrTextureGetId(object));
    // Copied as a value, because ids points at the collage's own list, which a refresh may
    // rewrite.
    const uint32_t before = ids[0];

    IGrTextureMakeWritable(object);
    // Without a changed id the last comparison would hold even if the collage never refreshed.
    ASSERT_NE(IGrTextureGetId(object), before);
    // Asked under the same collage id: the collage keeps its id and only the texture ids in it
    // change.
    IGrCollageGetTextures(collageId, &count, &ids);
    EXPECT_EQ(ids[0], IGrTextureGetId(object));
}

TEST_F(GrMaterial, RenderInfoAndTextureUse) {
    HGrTexture textures[2] = {Texture(1), Texture(2)};
    const uint32_t ops[2] = {0, 13};
    const int32_t texArray[2] = {0, 1};
    const int32_t texTransform[2] = {0, 2};
    const uint32_t texFlags[2] = {0, GR_TEXFLAG_TRANSFORM};
    HGrMaterial material =
        Keep(GrMaterialCreateLayered(2, textures, ops, texFlags, texArray, texTransform, 0x1, 0));
    uint32_t shaderId = 0, shaderFlags = 0, collageId = 0, materialFlags = 0, sortOrder = 0;
    IGrMaterialGetRenderInfo(Material(material), &shaderId, &shaderFlags, &collageId, &materialFlags, &sortOrder);
    EXPECT_EQ(shaderId, Shader(material)->Id());
    EXPECT_EQ(GrIdGet(DDI_ID_SHADER, shaderId), Shader(material));
    EXPECT_EQ(GrIdGet(DDI_ID_COLLAGE, collageId), Material(material)->m_collage);
    EXPECT_EQ(shaderFlags, 0x2u | 0x4);
    EXPECT_EQ(materialFlags, 0x1u);
    EXPECT_EQ(sortOrder, 2u);
    // A range is the highest index used plus one: arrays {0, 1} give 2, and transforms {0, 2} give
    // 3 although 1 is unused.
    EXPECT_EQ(IGrMaterialGetTexArrayRange(Material(material)), 2u);
    EXPECT_EQ(IGrMaterialGetTexTransformRange(Material(material)), 3u);
    EXPECT_EQ(IGrMaterialIsValid(Material(material)), 1u);
    EXPECT_EQ(IGrShaderIsBinary(shaderId), 0u);

    // Both textures go up with the next flush.
    IGrMaterialMarkTexturesUsed(Material(material), m_device->Id(), 0, 0);
    // Read between the marking and the flush, so the two uploads must come from the flush.
    const size_t uploads = GrRecordUploads().size();
    m_device->Flush();
    EXPECT_EQ(GrRecordUploads().size(), uploads + 2);
}

TEST_F(GrMaterial, TheDeviceAsksTheBackEndWhetherItCanDrawAMaterial) {
    HGrTexture texture = Texture(1);
    const uint32_t op = 0;
    HGrMaterial material = Keep(GrMaterialCreateLayered(1, &texture, &op, nullptr, nullptr, nullptr, 0, 0));
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_DX9, 0, nullptr);
    ASSERT_TRUE(device);
    // Drops what the creations above sent, so the single packet expected below is the one this
    // validation causes.
    GrRecordClearLog();
    EXPECT_EQ(GrDeviceValidateMaterial(device, material), 1u);
    std::vector<GrRecordPacket> asked = GrRecordPacketsOf(DDI_CMD_VALIDATE_MATERIAL);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].As<DdiCmdValidateMaterial>().shaderId, Shader(material)->Id());

    // The back end's refusal is the answer.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    EXPECT_EQ(GrDeviceValidateMaterial(device, material), 0u);
    // Put back before the device closes, so the forced refusal does not stay set in the recording
    // back end.
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_OK);
    // This device did not go through Keep, so the fixture will not close it.
    HandleClose(device);
}

}  // namespace
