// What a player sees of an impostor: a textured model beside another of the
// same kind that is far enough to be drawn as its impostor, both in one
// frame of the Direct3D 9 back end on the graphics stand-in's OpenGL
// renderer (headless), compared with a golden image with a tolerance
// (testdata/, remade with ZV_GL_GOLDEN_UPDATE=1). Skipped with the reason
// where no OpenGL context can be made.
#include "base/rtl/mem/array.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/post/mdlimpostor.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/file/mdlrecord.h"
#include "engine/model/anim/mdlseq.h"
#include "engine/model/model.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float DISTANCE = 500;   // the skeleton's impostor distance
// The box the model is: x across, y deep, standing on the ground up to
// z = -HEIGHT (the world's up is -z).
constexpr float HALF_X = 40, HALF_Y = 25, HEIGHT = 100;
constexpr uint32_t TEXTURE_SIZE = 64;
// The texture's quadrants, clockwise from the top left.
constexpr uint32_t QUADRANTS[4] = {0xFFD04030, 0xFF40B040, 0xFFE0C030, 0xFF3050D0};

// A 32-bit TGA of the four quadrants, top row first.
std::vector<uint8_t> QuadrantTga() {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;   // true colour
    file[12] = uint8_t(TEXTURE_SIZE);
    file[14] = uint8_t(TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;   // eight alpha bits, top row first
    for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
            const bool right = x >= TEXTURE_SIZE / 2, bottom = y >= TEXTURE_SIZE / 2;
            const uint32_t argb = QUADRANTS[bottom ? (right ? 2 : 3) : (right ? 1 : 0)];
            file.insert(file.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
        }
    return file;
}

// The minimal model's material and skeleton on a box whose four sides and
// top each show the whole texture, upright, and a skeleton that asks for
// an impostor.
CModelFile BoxModel(const std::u16string& texture) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.geom.texturePaths.strings = {texture};
    // One plain layer whose alpha is the texture's: the impostor's picture
    // keeps it where the model covers the picture.
    file.geom.m_layers[0].texOp = 1;
    file.geom.m_layers[0].texFlags = 0;
    file.geom.m_layeredMtls[0].pixelShaderId = 0;
    std::vector<float> positions, normals, uv;
    std::vector<uint16_t> indices;
    // A face from its top-left corner along its right and down edges.
    auto face = [&](GrVector3 topLeft, GrVector3 right, GrVector3 down, GrVector3 normal) {
        const auto base = uint16_t(positions.size() / 3);
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const float u = float(corner & 1), v = float(corner >> 1);
            positions.insert(positions.end(), {topLeft.x + u * right.x + v * down.x, topLeft.y + u * right.y + v * down.y,
                                               topLeft.z + u * right.z + v * down.z});
            normals.insert(normals.end(), {normal.x, normal.y, normal.z});
            uv.insert(uv.end(), {u, v});
        }
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                                       uint16_t(base + 1), uint16_t(base + 3)});
    };
    const float x = HALF_X, y = HALF_Y, top = -HEIGHT;
    face({-x, -y, top}, {2 * x, 0, 0}, {0, 0, HEIGHT}, {0, -1, 0});   // front, towards -y
    face({x, -y, top}, {0, 2 * y, 0}, {0, 0, HEIGHT}, {1, 0, 0});
    face({x, y, top}, {-2 * x, 0, 0}, {0, 0, HEIGHT}, {0, 1, 0});
    face({-x, y, top}, {0, -2 * y, 0}, {0, 0, HEIGHT}, {-1, 0, 0});
    face({-x, y, top}, {2 * x, 0, 0}, {0, -2 * y, 0}, {0, 0, -1});   // the top

    CModelGeoset& set = file.geom.geosets[0];
    const auto count = uint32_t(positions.size() / 3);
    uint32_t vertexSize = 0;
    set.fileFvf = MdlFvfMake(true, false, false, false, 1, 1, &vertexSize);
    set.fvf = MdlFvfToGrFvf(set.fileFvf);
    set.vertexSize = vertexSize;
    set.vertexCount = count;
    set.vertices.assign(size_t(count) * vertexSize, 0);
    const float* texCoords[MDL_FVF_MAX_TEXCOORDS] = {uv.data()};
    MdlFvfInterleave(set.vertices.data(), set.fvf, vertexSize, count, positions.data(), normals.data(), nullptr,
                     nullptr, texCoords, 1, &count);
    set.indices = indices;
    for (uint32_t level = 0; level < 3; ++level) {
        set.indexCount[level] = uint32_t(indices.size());
        set.indexStart[level] = 0;
    }

    file.skel.m_skeletonFlags |= MODEL_SKELETON_FLAG_IMPOSTOR;
    file.skel.impostorDistance = DISTANCE;
    for (float* cylinder : file.skel.boundingCylinders) {
        cylinder[0] = std::sqrt(HALF_X * HALF_X + HALF_Y * HALF_Y) + 1;
        cylinder[1] = HEIGHT;
        cylinder[2] = 0;
    }
    return file;
}

class MdlImpostorGoldenTest : public MdlGoldenSceneTest {
protected:
    void SetUp() override {
        m_width = 160;
        m_height = 96;
        MdlGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrTestingStartFileLayer();
        ModelShutdown();
        ModelKeepUnusedFiles(false);
        IModelSeqDestroyFallbacks();
        ModelTimeSet(1000);
        ModelImpostorsInit();
        ASSERT_TRUE(ImpostorsActive()) << "the back end draws into render targets";
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        if (m_gr) {
            ModelImpostorsShutdown();
            ModelShutdown();
            IModelSeqDestroyFallbacks();
        }
        MdlGoldenSceneTest::TearDown();
    }

    static CModel* Of(HModel h) { return static_cast<CModel*>(HandleGetObject(h, MODEL_HANDLE_TAG)); }

    // A box model at the position, facing +y, shown at once.
    HModel Create(const std::u16string& name, GrVector3 at, uint32_t flags) {
        bool created = false;
        auto* geom = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name.c_str(), &created));
        auto* skel = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name.c_str(), &created));
        if (created) {
            const CModelFile file = BoxModel(u"box.tga");
            geom->m_geom = file.geom;
            skel->m_skel = file.skel;
        }
        HModel model = ModelCreateFromRecords(geom, skel, &at, flags | MODEL_CREATE_SHOW_AT_ONCE, nullptr);
        EXPECT_NE(model, nullptr);
        const GrVector3 forward{0, 1, 0};
        ModelSetPosition(model, &at, &forward);
        m_models.push_back(model);
        return model;
    }

    // Waits until the file layer has read the models' texture.
    bool WaitForTextures() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            GrTexturePollFiles();
            bool ready = true;
            for (HModel model : m_models)
                ready = ready && ModelMaterialsReady(Of(model));
            if (ready)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // One frame from the eye, looking at the point: the models animated
    // (each decides there whether its impostor stands in for it), drawn and
    // read back.
    GlImage Frame(GrVector3 eye, GrVector3 target, float fov) {
        const GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up{0, 0, -1};
        ModelViewSet(&eye, &ahead);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, fov, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> list;
        for (HModel model : m_models)
            ModelAnimate(model, 0, &list, 0);
        GrModelListSetView(list.Count(), list.Ptr());
        const uint32_t background = 0xFF203040;
        GrDeviceClear(m_gr, 3, &background);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }

    std::vector<HModel> m_models;
};

TEST_F(MdlImpostorGoldenTest, AnImpostorBesideTheModelItStandsFor) {
    const std::string dir = ZvTestTempDir();
    const std::vector<uint8_t> tga = QuadrantTga();
    std::ofstream(dir + "/box.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    const std::u16string name = MdlProgramPath(dir + "/box.mdl");
    // The viewer looks along the direction of one of the pictures' cameras
    // and from its height above the ground, from far enough that both
    // models are seen almost from that direction: on the left the model
    // itself (built without an impostor), on the right its impostor.
    const float theta = -112.5f * float(M_PI) / 180, far = 1500, apart = 65;
    const GrVector3 toEye{std::cos(theta), std::sin(theta), 0}, side{-std::sin(theta), std::cos(theta), 0};
    const GrVector3 target{0, 0, -76};
    const GrVector3 eye{far * toEye.x, far * toEye.y, -76 - far * std::tan(15 * float(M_PI) / 180)};
    HModel model = Create(name, {-apart * side.x, -apart * side.y, 0}, MODEL_CREATE_NO_IMPOSTOR);
    HModel impostor = Create(name, {apart * side.x, apart * side.y, 0}, 0);
    ASSERT_EQ(Of(model)->m_impostor, 0u);
    ASSERT_NE(Of(impostor)->m_impostor, 0u);
    ASSERT_TRUE(WaitForTextures()) << "the models' texture is read";

    const GlImage image = Frame(eye, target, 0.2f);
    ImpostorTestView view{};
    ASSERT_TRUE(IImpostorGet(Of(impostor)->m_impostor, &view));
    EXPECT_EQ(view.weight, IMPOSTOR_FADE_SPAN) << "the far model is its impostor alone";
    EXPECT_EQ(IImpostorPictureCount(), 1u);
    GlExpectGolden("mdl_impostor_beside_model", image);
    // Both show the texture the same way round: on the front, red above
    // blue and left of green.
    for (uint32_t half : {0u, m_width / 2}) {
        double redX = 0, redY = 0, blueY = 0, greenX = 0;
        uint32_t reds = 0, blues = 0, greens = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = half; x < half + m_width / 2; ++x) {
                const uint32_t c = image.At(x, y);
                const uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
                if (r > 150 && g < 100 && b < 100)
                    redX += x, redY += y, ++reds;
                else if (b > 150 && r < 100 && g < 120)
                    blueY += y, ++blues;
                else if (g > 150 && r < 100 && b < 100)
                    greenX += x, ++greens;
            }
        ASSERT_TRUE(reds && blues && greens) << (half ? "the impostor" : "the model") << " shows the texture";
        EXPECT_LT(redY / reds, blueY / blues) << (half ? "the impostor" : "the model") << " is upright";
        EXPECT_LT(redX / reds, greenX / greens) << (half ? "the impostor" : "the model") << " is not mirrored";
    }
}

}  // namespace
