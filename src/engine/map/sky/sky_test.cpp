/*
 * Runs the sky against a recording graphics device and checks what comes back: materials, model
 * positions, draw colours and the number of times environments are asked about. The fixture holds
 * one device, at most one sky and a table of environments, and its update helper creates the sky
 * on first use, refills the weight lists and answers the sky's questions from the table. A test
 * picks the device's capabilities and the validation result before that first update, since
 * materials are built there. The sky has to be destroyed before its device is closed, because
 * closing expects that no graphics object is left alive.
 */
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/map/sky/sky.h"
#include "engine/map/sky/skyprograms.h"
#include "testing/zv_test.h"

#include <cmath>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// The default device. Leaving out the last flag while keeping the two shader ones leads to the
// material blocks instead of the program materials.
constexpr uint32_t SKY_ALL_CAPS = GR_CAPS_PS_1_1 | GR_CAPS_VS_1_1 | GR_CAPS_PIXEL_PROGRAMS;

// Environments by index (-1 the global one): three sky names each, a
// cloud texture and its altitude.
struct SkyTestEnv {
    // Null marks a texture the environment does not have; the expected layer counts below follow
    // from how many are set.
    const char16_t* sky[3];
    const char16_t* cloud;
    float altitude;
};

// An empty archive for the program: texture names are archive paths.
void SkyTestArchive() {
    // Static, so the archive is opened once per process by the first test and shared by the later
    // ones.
    static HArchive s_archive = [] {
        IoApiInit();
        const std::string dir = ZvTestTempDir() + "/skytest.dat";
        // Widens byte by byte, which is right only for a temporary path in plain ASCII.
        const std::u16string path(dir.begin(), dir.end());
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ArchiveSetDefault(archive);
        return archive;
    }();
    ASSERT_TRUE(s_archive);
}

class SkyTest : public ::testing::Test {
protected:
    void SetUp() override {
        SkyTestArchive();
        ImgRegisterAll();
        Device(SKY_ALL_CAPS);
        // Environment -1 has two sky textures, 0 has three, 1 and 2 have one each. No cloud
        // textures are set, so a test that wants cloud layers must name them itself.
        m_envs[-1] = {{u"a.dds", u"b.dds", nullptr}, nullptr, 1600};
        m_envs[0] = {{u"c.dds", u"d.dds", u"e.dds"}, nullptr, 1600};
        m_envs[1] = {{u"f.dds", nullptr, nullptr}, nullptr, 1600};
        m_envs[2] = {{u"g.dds", nullptr, nullptr}, nullptr, 1600};
    }
    // The sky goes first: its models and textures would otherwise count as live objects when the
    // device closes.
    void TearDown() override {
        SkyDestroy(m_sky);
        m_sky = nullptr;
        Close();
    }
    // Replaces the current device, so a test may call it again after SetUp, but only while no sky
    // exists.
    void Device(uint32_t caps) {
        Close();
        GrTestReset();
        GrTestSetCaps(caps);
        m_device = GrTestDeviceCreate();
        GrDeviceSetMode(m_device, 2);
    }
    // Does nothing without a device, which lets the first call of Device pass through here.
    void Close() {
        if (!m_device)
            return;
        // Undoes a refusal a test may have forced, so that it does not last beyond this device.
        GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, 0);
        GrDeviceFlush(m_device);
        HandleClose(m_device);
        m_device = nullptr;
        // Counted after the handle is closed and before the reset, so a leak is reported by the
        // test that caused it.
        EXPECT_EQ(GrTestLiveObjects(), 0u) << GrTestDescribeLive();
        GrTestReset();
    }
    // One update with these weights for the sky and the clouds.
    void Update(std::vector<SkyChoice> sky, std::vector<SkyChoice> clouds = {{-1, 1}}, SkyLook look = {}) {
        // A test that destroys the sky and nulls the pointer gets a new one here, built under
        // whatever device and validation result are then in force.
        if (!m_sky)
            m_sky = SkyCreate(SKY_FAR_DISTANCE, {0, 0, 12288, 12288});
        // Both lists are refilled each time because the update sorts and cuts them in place.
        m_skyList.SetCount(0);
        for (const SkyChoice& c : sky)
            m_skyList.Add(c);
        m_cloudList.SetCount(0);
        for (const SkyChoice& c : clouds)
            m_cloudList.Add(c);
        // Counts one ask for each environment whose layers are read, which is how the tests see a
        // rebuild. An index missing from the table throws.
        const auto layers = [this](int32_t i) {
            ++m_layerAsks;
            const SkyTestEnv& e = m_envs.at(i);
            return SkyLayerSource{{e.sky[0], e.sky[1], e.sky[2]}};
        };
        const auto cloudOf = [this](int32_t i) {
            const SkyTestEnv& e = m_envs.at(i);
            return SkyCloudSource{e.cloud, e.altitude, 1, 4, 0.5f};
        };
        // A fixed step of a thirtieth of a second and a wind along x.
        SkyUpdate(m_sky, 1 / 30.0f, look, &m_skyList, layers, &m_cloudList, cloudOf, {1, 0, 0});
    }
    // Up is -z, so the default camera is 300 above zero.
    std::vector<HGrModel> Models(const CVector3& camera = {100, 200, -300}) {
        TArray<HGrModel> models;
        SkyAddModels(m_sky, camera, &models);
        return {models.Ptr(), models.Ptr() + models.Count()};
    }

    HGrDevice m_device = nullptr;
    MapSky* m_sky = nullptr;
    std::map<int32_t, SkyTestEnv> m_envs;
    TArray<SkyChoice> m_skyList{8}, m_cloudList{8};
    uint32_t m_layerAsks = 0;
    // A deque does not move its elements when it grows at the end, so pointers handed out earlier
    // stay valid. A vector could move short strings and leave those pointers dangling.
    std::deque<std::u16string> m_names;
    // An archive path: the clouds open no other.
    const char16_t* Name(uint32_t fileId) {
        char16_t chars[3];
        FormatArchiveFileId(fileId, chars);
        return m_names.emplace_back(chars, 2).c_str();
    }
};

TEST_F(SkyTest, TheTwoHeaviestLayersAreChosenInAStableOrder) {
    // With 0.2, 0.5 and 0.3 the last two listed are kept; they sum to 0.8, giving 0.5 / 0.8 =
    // 0.625 and 0.3 / 0.8 = 0.375.
    struct Case {
        std::vector<SkyChoice> in;
        std::vector<SkyChoice> out;
    } cases[] = {
        // The global record's 0.6 over a local's 0.4.
        {{{0, 0.4f}, {-1, 0.6f}}, {{-1, 0.6f}, {0, 0.4f}}},
        // Three: the two heaviest, scaled to sum 1.
        {{{1, 0.2f}, {0, 0.5f}, {-1, 0.3f}}, {{0, 0.625f}, {-1, 0.375f}}},
        // Ties keep the order they came in.
        {{{2, 0.25f}, {1, 0.25f}, {0, 0.25f}, {-1, 0.25f}}, {{2, 0.5f}, {1, 0.5f}}},
        {{{-1, 1}}, {{-1, 1}}},
    };
    for (const Case& c : cases) {
        TArray<SkyChoice> list{8};
        for (const SkyChoice& e : c.in)
            list.Add(e);
        SkySelect(&list);
        ASSERT_EQ(list.Count(), c.out.size());
        for (uint32_t i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list[i].index, c.out[i].index) << i;
            EXPECT_NEAR(list[i].weight, c.out[i].weight, 1e-6f) << i;
        }
    }
}

TEST_F(SkyTest, MaterialsAreRebuiltOnlyWhenTheChoiceChanges) {
    Update({{-1, 1}});
    ASSERT_TRUE(m_sky->created && m_sky->model1 && m_sky->model2);
    const uint32_t asks = m_layerAsks;
    EXPECT_EQ(asks, 1u);
    // The same layer at another weight, or the same pair: nothing is built.
    Update({{-1, 1}});
    Update({{0, 0.4f}, {-1, 0.6f}});
    // The repeat of -1 alone asks nothing; going from one environment to the pair -1, 0 asks for
    // both, hence two more.
    EXPECT_EQ(m_layerAsks, asks + 2);
    Update({{0, 0.3f}, {-1, 0.7f}});
    // Listed in the same order as the sorted result, unlike the update before it; both sort to -1,
    // 0, so the keys match.
    Update({{-1, 0.55f}, {0, 0.45f}});
    EXPECT_EQ(m_layerAsks, asks + 2);
    // The order flips: a new choice.
    Update({{0, 0.6f}, {-1, 0.4f}});
    EXPECT_EQ(m_layerAsks, asks + 4);
    // The choice stays 0, -1, so only the invalidation can account for the two further asks.
    SkyInvalidate(m_sky);
    Update({{0, 0.6f}, {-1, 0.4f}});
    EXPECT_EQ(m_layerAsks, asks + 6);
    // The third textures' layer draws scaled by the dome scale.
    EXPECT_TRUE(m_sky->hasThirdTexture);
    const std::vector<HGrModel> models = Models();
    EXPECT_EQ(models.size(), 2u);   // no sun, no cloud texture
}

TEST_F(SkyTest, ARefusedProgramMaterialFallsToTheLayeredOne) {
    struct Case {
        std::vector<SkyChoice> choice;
        std::vector<uint32_t> ops;
    } cases[] = {
        {{{-1, 1}}, {0, 7}},             // a sky with its painted clouds
        {{{1, 1}}, {0}},                 // a sky without them
        {{{1, 0.7f}, {2, 0.3f}}, {0, 7}},   // two plain skies
        {{{-1, 0.7f}, {0, 0.3f}}, {0, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        // A new sky for each case, so that its materials are built while validation is refused.
        SkyDestroy(m_sky);
        m_sky = nullptr;
        GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
        Update(c.choice);
        const GrTestMaterialInfo info = GrTestModelMaterial(m_sky->model1);
        // One operation per texture, the first 0 and the others 7. The last case has five textures
        // but four operations: the third texture of environment 0 adds none.
        EXPECT_EQ(info.texOps, c.ops) << c.choice.size();
        EXPECT_EQ(info.flags, 448u);
        EXPECT_EQ(info.sortOrder, 3u);
    }
    // Taken: the program material has no layers to report.
    SkyDestroy(m_sky);
    m_sky = nullptr;
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, 0);
    Update({{-1, 1}});
    EXPECT_TRUE(GrTestModelMaterial(m_sky->model1).texOps.empty());
}

// Shaders without program materials (the Direct3D 9 back end): the dome
// and the high clouds take material blocks whose techniques run their own
// programs (the haze fade and the layers' weights), the high clouds sorted
// over the dome; refused, the dome takes the layered form and the high
// clouds are left out.
TEST_F(SkyTest, ShadersWithoutProgramMaterialsTakeTheBlockWithItsTechnique) {
    for (uint32_t layers = 1; layers <= 2; ++layers) {
        SCOPED_TRACE(layers);
        // Two textures per layer for the dome, one per layer for the high clouds.
        const std::vector<uint8_t> block = SkyMaterialBlock(layers, 2 * layers, false);
        uint32_t bytes = 0;
        EXPECT_TRUE(GrMaterialBlockFindChunk(block.data(), uint32_t(block.size()), MMAT_CHUNK_SHADERS, &bytes));
        const std::vector<uint8_t> high = SkyMaterialBlock(layers, layers, true);
        EXPECT_TRUE(GrMaterialBlockFindChunk(high.data(), uint32_t(high.size()), MMAT_CHUNK_SHADERS, &bytes));
        // The chunk pointer points into the block, which must outlive its use.
        const uint8_t* chunk = GrMaterialBlockFindChunk(high.data(), uint32_t(high.size()), MMAT_CHUNK_HEADER, &bytes);
        GrMaterialHeader header{};
        ASSERT_TRUE(GrMaterialReadHeader(chunk, bytes, &header));
        // Higher than the 3 expected of the layered dome material in the test above.
        EXPECT_EQ(header.sortOrder, 7u);
    }
    // No sky exists yet, so replacing the device made by SetUp passes its live object check.
    Device(GR_CAPS_PS_1_1 | GR_CAPS_VS_1_1);
    Update({{-1, 0.7f}, {0, 0.3f}});
    EXPECT_EQ(m_sky->m_useShaders, 1u);
    EXPECT_EQ(GrTestModelMaterial(m_sky->model1).flags, 192u);
    ASSERT_TRUE(m_sky->model2);
    EXPECT_EQ(GrTestModelMaterial(m_sky->model2).flags, 449u);
    EXPECT_EQ(Models().size(), 2u) << "the dome and the high clouds";
    SkyDestroy(m_sky);
    m_sky = nullptr;
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, DDI_RESULT_FAILED);
    Update({{-1, 0.7f}, {0, 0.3f}});
    EXPECT_EQ(GrTestModelMaterial(m_sky->model1).flags, 448u);
    EXPECT_FALSE(m_sky->model2);
    EXPECT_EQ(Models().size(), 1u);
    GrRecordSetResult(DDI_CMD_VALIDATE_MATERIAL, 0);
}

TEST_F(SkyTest, WithoutShadersTheSecondLayerBlendsByTheModelsColour) {
    Device(0);
    Update({{-1, 0.75f}, {0, 0.25f}});
    ASSERT_TRUE(m_sky->model1);
    EXPECT_FALSE(m_sky->model2);
    EXPECT_EQ(m_sky->m_useShaders, 0u);
    // 255 - floor(255 x 0.75) = 64.
    const std::vector<HGrModel> models = Models();
    // The view is set before rendering, and the flush comes before the recorded frames are read.
    GrModelListSetView(uint32_t(models.size()), models.data());
    GrDeviceRenderModels(m_device, uint32_t(models.size()), models.data(), 0);
    GrDeviceFlush(m_device);
    bool found = false;
    for (const GrTestDrawnFrame& frame : GrTestDrawnFrames())
        for (const GrTestDrawItem& item : frame.items)
            if (item.argb == 0x40404040u)
                found = true;
    EXPECT_TRUE(found);
}

TEST_F(SkyTest, TheSunStandsAgainstTheLightAtTheDomesDistance) {
    // At 0.785398 the cosine and sine are both about 0.7071, so the centre is expected near x = z
    // = -24000.
    for (float angle : {0.785398f, 1.2f, 2.5f}) {
        SkyLook look;
        look.sunTexture = u"sun.dds";
        look.sunSize = 0.1f;
        look.sunAngle = angle;
        look.sunDirection = {std::cos(angle), 0, std::sin(angle)};
        Update({{-1, 1}}, {{-1, 1}}, look);
        ASSERT_TRUE(m_sky->sunModel);
        const std::vector<GrVector3> corners = GrTestModelPositions(m_sky->sunModel);
        ASSERT_EQ(corners.size(), 4u);
        GrVector3 centre = {0, 0, 0};
        for (const GrVector3& c : corners)
            centre = {centre.x + c.x / 4, centre.y + c.y / 4, centre.z + c.z / 4};
        EXPECT_NEAR(centre.x, -std::cos(angle) * SKY_FAR_DISTANCE, 1) << angle;
        EXPECT_NEAR(centre.y, 0, 1);
        EXPECT_NEAR(centre.z, -std::sin(angle) * SKY_FAR_DISTANCE, 1);
        // A square of half-size 0.1 x 25000, across the direction.
        const float side = std::hypot(corners[1].x - corners[0].x, corners[1].z - corners[0].z) +
                           std::fabs(corners[1].y - corners[0].y);
        // The full side is 2 x 0.1 x 25000 = 5000. The edge runs either along y or within the xz
        // plane, so one of the two summed terms is near zero and either corner order passes.
        EXPECT_NEAR(side, 5000, 1) << angle;
    }
    const HGrModel sun = m_sky->sunModel;
    // Repeats the values of the loop's last pass, angle 2.5.
    SkyLook same;
    same.sunTexture = u"sun.dds";
    same.sunSize = 0.1f;
    same.sunAngle = 2.5f;
    same.sunDirection = {std::cos(2.5f), 0, std::sin(2.5f)};
    Update({{-1, 1}}, {{-1, 1}}, same);
    EXPECT_EQ(m_sky->sunModel, sun) << "an unchanged sun is not rebuilt";
    Update({{-1, 1}}, {{-1, 1}}, SkyLook{});
    EXPECT_FALSE(m_sky->sunModel) << "no texture, no sun";
}

TEST_F(SkyTest, CloudsFadeNearTheirAltitudeAndHideTheLayersAfter) {
    m_envs[-1].cloud = Name(0x100);
    m_envs[0].cloud = Name(0x101);
    m_envs[0].altitude = 3000;
    Update({{-1, 1}}, {{-1, 0.25f}, {0, 0.75f}});
    ASSERT_TRUE(m_sky->clouds[0].model && m_sky->clouds[1].model);
    // Environment 0 weighs 0.75, so it sorts first although it was listed second; its altitude of
    // 3000 therefore belongs to the first layer.
    EXPECT_EQ(m_sky->cloudWeights[0].index, 0);
    // The layers take the device's haze (no 0x100), as the ground does: a
    // dark haze dims them.
    EXPECT_EQ(GrTestModelMaterial(m_sky->clouds[0].model).flags, 192u);
    // A camera far from both altitudes sees both; at the heavier layer's
    // altitude it sees neither.
    EXPECT_EQ(Models({0, 0, -100}).size(), 3u);
    // The second layer is 1400 away from its own altitude of 1600, yet goes as well, because the
    // faded layer before it hides it. The dome alone is left.
    EXPECT_EQ(Models({0, 0, -3000}).size(), 1u);
    // The layers follow the choice: one layer left.
    Update({{-1, 1}}, {{0, 1}});
    EXPECT_TRUE(m_sky->clouds[0].model);
    EXPECT_FALSE(m_sky->clouds[1].model);
}

TEST_F(SkyTest, CloudAlphaTexturesHideTheCloudsWhereTheGroundRises) {
    struct Case {
        float g, alpha;
    } cases[] = {{0, 1}, {1000, 1}, {1440, 1}, {1520, 0.5f}, {1600, 0}, {5000, 0}};
    // Altitude 1600, thickness 0.05: H = 160.
    for (const Case& c : cases)
        EXPECT_NEAR(SkyCloudAlphaAt(c.g, 1600, 0.05f), c.alpha, 1e-5f) << c.g;
    // Zero thickness leaves no band to fade across, so the alpha steps from 1 below the altitude
    // to 0 above it.
    EXPECT_EQ(SkyCloudAlphaAt(1700, 1600, 0), 0.0f);
    EXPECT_EQ(SkyCloudAlphaAt(1500, 1600, 0), 1.0f);

    // Created directly, since alpha textures can be added before any update.
    m_sky = SkyCreate(SKY_FAR_DISTANCE, {0, 0, 12288, 12288});
    SkyHeights heights;
    heights.width = heights.height = 64;
    // The ground climbs along x from 0 to 63 x 50 = 3150.
    heights.at = [](uint32_t x, uint32_t) { return float(x) * 50; };
    LogCapture log;
    for (float a : {1000.0f, 2000.0f, 1000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f})
        SkyAddCloudAlpha(m_sky, a, 0.1f, heights);
    // Of the seven altitudes the second 1000 finds its texture already there, 1000 to 5000 fill
    // the five places, and 6000 is the one that gets logged.
    ASSERT_EQ(m_sky->cloudAlphas.size(), 5u);
    // Half the 64 height samples across.
    EXPECT_EQ(GrTestTextureDims(m_sky->cloudAlphas[0].texture).x, 32u);
    EXPECT_TRUE(log.Saw(u"Maps can have a maximum of 5 cloud alpha textures."));
}

TEST_F(SkyTest, DomeAndDiscGeometry) {
    std::vector<SkyVertex> v;
    std::vector<uint16_t> i;
    SkyDomeGeometry(1000, &v, &i);
    ASSERT_EQ(v.size(), SKY_DOME_RINGS * SKY_RING_VERTICES);
    // Eleven rings leave 10 bands; 24 vertices to a ring make 23 quads, each two triangles of
    // three indices.
    EXPECT_EQ(i.size(), 10u * 23 * 6);
    EXPECT_EQ(v[0].colour, 0xFF010101u);   // the horizon: grey 1 at least
    EXPECT_EQ(v.back().colour, 0xFFFEFEFEu);   // the top: (1 - 0.001953)^2 x 255
    EXPECT_FLOAT_EQ(v[5 * SKY_RING_VERTICES].z, -1000);
    // The texture coordinate runs backwards round the ring, falling by 1/23 a vertex.
    EXPECT_FLOAT_EQ(v[3].u, 1 - 3 / 23.0f);
    SkyCloudGeometry(&v, &i);
    // The vectors still held the dome, so this size also shows that the old contents are replaced.
    ASSERT_EQ(v.size(), SKY_CLOUD_RINGS * SKY_RING_VERTICES);
    EXPECT_EQ(v[0].colour >> 24, 255u);
    // The top byte is alpha: the disc starts opaque and is fully transparent at its rim.
    EXPECT_EQ(v.back().colour >> 24, 0u);
    EXPECT_NEAR(std::hypot(v.back().x, v.back().y), SKY_CLOUD_RADIUS, 1);
    for (uint16_t index : i)
        EXPECT_LT(index, v.size());
}

TEST_F(SkyTest, TheProgramsAssemble) {
    // The bounds match the four pixel and two vertex program slots of MapSky.
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_TRUE(SkyPixelProgram(k).tokens) << k;
    for (uint32_t k = 0; k < 2; ++k)
        EXPECT_TRUE(SkyVertexProgram(k).tokens) << k;
}

}  // namespace
