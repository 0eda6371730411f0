// The cards' material by the device's capabilities (recording back end),
// and the programs and blocks it is made of.
#include "engine/gr/device/grdevice.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/zones/zncardprograms.h"
#include "engine/map/zones/zntypes.h"
#include "sys/d3d9/d3d9_shader.h"
#include "testing/zv_test.h"

namespace {

// Checks which kind of material the cards get for given device capabilities, then checks the
// programs and blocks behind the built-in kind. Start builds a recording device, a zones object
// and a light map; Make asks for one material and reports its kind; Validations counts what the
// device was asked. The first test runs this cycle once per table row and tears down by hand
// between rows. The second test needs no device and reads the tokens and block bytes directly.
class ZonesCardMaterialTest : public ::testing::Test {
protected:
    // The capabilities are set before the device is created, and the metric is read back so that a
    // row cannot run against a device that reports others.
    void Start(uint32_t caps) {
        ImgRegisterAll();
        GrTestReset();
        GrTestSetCaps(caps);
        m_device = GrTestDeviceCreate();
        GrDeviceSetCurrent(m_device);
        GrDeviceSetMode(m_device, 2);
        ASSERT_EQ(GrDeviceGetMetric(m_device, GR_METRIC_CAPS), caps);
        m_zones = ZonesCreate({0, 0, 12288, 12288}, MAP_TYPE_CLIENT);
        // Colours of their own each time: equal materials are shared, and
        // with them what the device said of them.
        static uint32_t s_colour = 0xFF204060;
        // The static colour is raised before each use and carries on across rows: the first row
        // takes 0xFF204061 and 0xFF204062, the second 0xFF204063 and 0xFF204064.
        for (HGrTexture* t : {&m_zones->atlas, &m_light}) {
            ++s_colour;
            *t = GrTextureCreateSolid(&s_colour);
        }
    }
    // Runs once per table row and again from the framework at the end of the test; the cleared
    // device pointer makes that last call return at once. The light map is closed here because the
    // fixture holds it, while the atlas belongs to the zones object and goes with it.
    void TearDown() override {
        if (!m_device)
            return;
        HandleClose(m_light);
        m_light = nullptr;
        ZonesDestroy(m_zones);
        m_zones = nullptr;
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        m_device = nullptr;
        GrTestSetCaps(0x40);
        GrTestReset();
    }
    // The material is closed at once, since only its kind and the flags written through the
    // pointer are compared.
    ZoneCardMaterialKind Make(bool lit, bool soft, uint32_t* flags) {
        ZoneCardMaterialKind kind = ZONE_CARD_LAYERED;
        HGrMaterial material = ZonesCardMaterial(m_zones, lit ? m_light : nullptr, soft, flags, &kind);
        EXPECT_TRUE(material);
        if (material)
            HandleClose(material);
        return kind;
    }
    static size_t Validations() { return GrRecordPacketsOf(DDI_CMD_VALIDATE_MATERIAL).size(); }

    HGrDevice m_device = nullptr;
    Zones* m_zones = nullptr;
    HGrTexture m_light = nullptr;
};

// The block needs both bits: the rows with one shader type alone expect the layered kind.
constexpr uint32_t CARD_SHADERS = GR_CAPS_VS_1_1 | GR_CAPS_PS_1_1;
constexpr uint32_t CARD_LIT = CLUSTER_FLAG_MULTITEXTURED, CARD_SOFT = CLUSTER_FLAG_ALPHA;

TEST_F(ZonesCardMaterialTest, KindAndFlagsByCapabilitiesLightMapAndValidation) {
    const struct Case {
        const char* what;
        uint32_t caps;
        bool lit, soft, validates;
        ZoneCardMaterialKind kind;
        uint32_t flags;
        size_t validations;   // asked of the device by the first two materials
    } cases[] = {
        {"shaders: the block", CARD_SHADERS, true, false, true, ZONE_CARD_BLOCK, CARD_LIT, 0},
        {"soft cards: the block of the larger pair", CARD_SHADERS, true, true, true, ZONE_CARD_BLOCK, CARD_LIT | CARD_SOFT, 0},
        {"no light map yet", CARD_SHADERS, false, true, true, ZONE_CARD_LAYERED, 0, 0},
        {"pixel shaders without vertex shaders", GR_CAPS_PS_1_1, true, false, true, ZONE_CARD_LAYERED, 0, 0},
        {"vertex shaders without pixel shaders", GR_CAPS_VS_1_1, true, false, true, ZONE_CARD_LAYERED, 0, 0},
        {"nothing", 0, true, false, true, ZONE_CARD_LAYERED, 0, 0},
        {"program materials", CARD_SHADERS | GR_CAPS_PIXEL_PROGRAMS, true, true, true, ZONE_CARD_PROGRAM, CARD_LIT | CARD_SOFT, 1},
        {"program materials refused", CARD_SHADERS | GR_CAPS_PIXEL_PROGRAMS, true, false, false, ZONE_CARD_LAYERED, 0, 1},
        {"program materials without a light map", CARD_SHADERS | GR_CAPS_PIXEL_PROGRAMS, false, false, true,
         ZONE_CARD_LAYERED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.caps);
        GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, c.validates ? DDI_RESULT_OK : DDI_RESULT_FAILED);
        // Flags a layered material must clear, as a cluster made again
        // without its light map would hold them.
        uint32_t flags = CARD_LIT | CARD_SOFT;
        // Starting with both flags set proves that unwanted ones are cleared; the second call
        // starts from 0 and proves that wanted ones are set.
        EXPECT_EQ(Make(c.lit, c.soft, &flags), c.kind);
        EXPECT_EQ(flags, c.flags);
        // The device is asked once; a refusal is not asked again.
        flags = 0;
        EXPECT_EQ(Make(c.lit, c.soft, &flags), c.kind);
        EXPECT_EQ(flags, c.flags);
        // The count spans both calls, so 1 means the second reused the first answer, and 0 means
        // this kind was chosen without asking the device.
        EXPECT_EQ(Validations(), c.validations);
        // True only for the refused row, where validation fails, the kind is layered and one
        // request was made; rows that are layered for lack of shaders or a light map must leave it
        // false.
        EXPECT_EQ(m_zones->programsFailed, !c.validates && c.kind == ZONE_CARD_LAYERED && c.validations);
        // Clears the fixture for the next row, as Start overwrites the device, zones and light
        // handles without closing them.
        TearDown();
    }
}

// The programs are shader model 1.1 code the device checker takes, and
// every block reads as a material block of the atlas and the light map
// with the technique that runs them.
TEST(ZonesCardPrograms, ProgramsAssembleAndEveryBlockHoldsItsTechnique) {
    for (const uint32_t program : {ZONES_CARD_PIXEL, ZONES_CARD_VERTEX}) {
        SCOPED_TRACE(program);
        uint32_t bytes = 0, constants = 0;
        const uint32_t* tokens = ZonesCardProgramTokens(program, &bytes);
        ASSERT_TRUE(tokens);
        SysD3d9ShaderInfo info{};
        // The size comes back in bytes and the checker takes 32-bit tokens, hence the division by
        // 4.
        EXPECT_EQ(SysD3d9CheckShader(tokens, bytes / 4, nullptr, &info), uint32_t(SYS_D3D9_SHADER_OK));
        EXPECT_EQ(info.version, program == ZONES_CARD_PIXEL ? 0xFFFF0101u : 0xFFFE0101u);
        const char* const* names = ZonesCardProgramConstants(program, &constants);
        // The pixel program must stay within its three named constants. The vertex limit is 28
        // rather than its 22 names, because the listing defines c27 for itself.
        EXPECT_LE(info.constants, program == ZONES_CARD_PIXEL ? constants : 28u);
        // Index 3 lies past the pixel program's count of 3, but is readable because both programs
        // return the same array.
        EXPECT_STREQ(names[3], "znAfs");
        EXPECT_STREQ(names[0], "grConstColor");
    }
    for (uint32_t b = 0; b < ZONES_CARD_BLOCKS; ++b) {
        SCOPED_TRACE(b);
        const std::vector<uint8_t>& block = ZonesCardBlockBytes(b);
        ASSERT_EQ(GrMaterialBlockCheck(block.data(), uint32_t(block.size())), nullptr);
        uint32_t bytes = 0;
        const uint8_t* header =
            GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_HEADER, &bytes);
        GrMaterialHeader h{};
        ASSERT_TRUE(GrMaterialReadHeader(header, bytes, &h));
        EXPECT_EQ(h.textureCount, 2u);
        EXPECT_EQ(h.texArrayRange, 2u);
        const uint8_t* layers = GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_LAYERS, &bytes);
        GrMaterialLayers l;
        ASSERT_TRUE(GrMaterialReadLayers(layers, bytes, &l));
        EXPECT_EQ(l.texOps, std::vector<uint32_t>{1}) << "the atlas alone, alpha-tested";
        // The shader chunk is appended only when both programs assemble; otherwise the block ends
        // after its layers and this lookup fails.
        EXPECT_TRUE(GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_SHADERS, &bytes));
    }
    // The index is soft times two plus filtered, so 0 against 2 changes only softness and 0
    // against 1 only filtering.
    EXPECT_NE(ZonesCardBlockBytes(0), ZonesCardBlockBytes(2)) << "soft cards blend their edges";
    EXPECT_NE(ZonesCardBlockBytes(0), ZonesCardBlockBytes(1)) << "high detail filters between levels";
}

}  // namespace
