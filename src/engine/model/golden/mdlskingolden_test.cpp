// Skinned figures on the Direct3D 9 back end over the stand-in's OpenGL
// renderer (headless): the character figure four times in one frame, as
// plain geometry, as geometry whose vertices name a skinning group, as the
// union the combiner makes of it, and as a composite body the model engine
// assembles from files. All four must show where they stand, in their
// texture's colour: a model the engine refuses shows as its white
// placeholder, which must not pass for the figure. Skipped with the reason
// where no OpenGL context can be made.
#include "base/rtl/mem/array.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/anim/mdlseq.h"
#include "engine/model/combine/mdlcombine.h"
#include "engine/model/file/mdlrecord.h"
#include "base/rtl/log/log_testing.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/inst/mdlinst.h"
#include "engine/model/inst/mdlmodel.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/materials/mdlinstmtl.h"
#include "engine/model/model.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t SKIN_TEXTURE_SIZE = 16;
constexpr uint32_t SKIN_COLOUR = 0xFFE04020;
constexpr uint32_t SKIN_BACKGROUND = 0xFF203040;

// A 32-bit TGA of one colour.
std::vector<uint8_t> SkinFlatTga() {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(SKIN_TEXTURE_SIZE);
    file[14] = uint8_t(SKIN_TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t i = 0; i < SKIN_TEXTURE_SIZE * SKIN_TEXTURE_SIZE; ++i)
        file.insert(file.end(), {uint8_t(SKIN_COLOUR), uint8_t(SKIN_COLOUR >> 8), uint8_t(SKIN_COLOUR >> 16), 0xFF});
    return file;
}

// A lit shade of the skin colour: red well above green above blue.
bool SkinShade(uint32_t rgb) {
    const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return r > 48 && r > 2 * g && g > b && r - b > 48;
}

// The character figure whose geoset names skinning group 0 (geo anim 0) on
// every vertex, as the parts of a composite do; the material stays the
// figure's own.
CModelFile SkinGroupedFigure(const std::u16string& texture) {
    CModelFile figure;
    MdlBuildCharacter(&figure, texture, {1}, {});
    CModelFile part;
    MdlBuildCharacterPart(&part, {{14, 9, 0, 52, 0}, {8, 8, -52, 18, 0}}, 0, 0, 0, 1, 1);
    figure.geom.geosets[0] = part.geom.geosets[0];
    // The combiner refuses a texture transform on a layer that has none.
    figure.geom.m_layers[0].texTransform = 0;
    return figure;
}

class MdlSkinGoldenTest : public MdlGoldenSceneTest {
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
    }
    void TearDown() override {
        for (HModel model : m_models)
            HandleClose(model);
        m_models.clear();
        if (m_gr) {
            ModelShutdown();
            IModelSeqDestroyFallbacks();
        }
        MdlGoldenSceneTest::TearDown();
    }

    static CModel* Of(HModel h) { return static_cast<CModel*>(HandleGetObject(h, MODEL_HANDLE_TAG)); }

    HModel Create(const std::u16string& name, const CModelGeometry& geometry, const CModelSkeleton& skeleton,
                  GrVector3 at) {
        bool created = false;
        auto* geom = static_cast<CMdlGeometryRecord*>(MdlCacheFindOrCreate(MDL_RECORD_GEOMETRY, name.c_str(), &created));
        auto* skel = static_cast<CMdlSkeletonRecord*>(MdlCacheFindOrCreate(MDL_RECORD_SKELETON, name.c_str(), &created));
        geom->m_geom = geometry;
        skel->m_skel = skeleton;
        HModel model = ModelCreateFromRecords(geom, skel, &at, MODEL_CREATE_SHOW_AT_ONCE, nullptr);
        EXPECT_NE(model, nullptr);
        const GrVector3 forward{0, -1, 0};
        ModelSetPosition(model, &at, &forward);
        m_models.push_back(model);
        return model;
    }

    bool WaitForTextures() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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
        const uint32_t background = SKIN_BACKGROUND;
        GrDeviceClear(m_gr, 3, &background);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        return ImageOf(argb, m_width, m_height);
    }

    std::vector<HModel> m_models;
};

TEST_F(MdlSkinGoldenTest, PlainGroupedAndCombinedFiguresAllShow) {
    LogCapture log;
    const std::string dir = ZvTestTempDir();
    const std::vector<uint8_t> tga = SkinFlatTga();
    std::ofstream(dir + "/skin.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
    // Beside the models: a name that leaves the content's folder is refused.
    const std::u16string texture = u"skin.tga";

    // A skeleton plays at least one sequence: one without is no model.
    CModelFile plain;
    MdlBuildCharacter(&plain, texture, {1}, {});
    const CModelFile grouped = SkinGroupedFigure(texture);

    // The combiner's union of the grouped figure on the figure's skeleton.
    CModelSkeleton combinedSkel = plain.skel;
    CModelGeometry combined;
    const CModelGeometry* parts[1] = {&grouped.geom};
    MdlCombineParts partList;
    partList.count = 1;
    partList.geomPtrs = parts;
    MdlCombineSkeleton skeleton;
    skeleton.skel = &combinedSkel;
    const uint32_t blitIds[MDL_COMBINE_BLIT_SLOTS] = {};
    uint32_t partResult[1] = {};
    ASSERT_TRUE(ModelCombine(&combined, partList, skeleton, blitIds, partResult));
    ASSERT_EQ(combined.geosets.size(), 1u);

    // The same union as a composite body is made: the skeleton and the part
    // as files, combined by the model engine on the instance.
    CModelFile skelFile = plain;
    skelFile.hasGeometry = false;
    skelFile.skel.headerFlags |= 0x1;   // what a composite skeleton's file says of itself
    CModelFile partFile = grouped;
    partFile.hasSkeleton = false;
    for (const auto& [name, file] : {std::pair<const char*, const CModelFile*>{"/body.mdl", &skelFile},
                                     std::pair<const char*, const CModelFile*>{"/part.mdl", &partFile}}) {
        std::vector<uint8_t> bytes;
        MdlWriteFile(*file, CMdlFileExtras{}, &bytes);
        std::ofstream(dir + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Left to right as seen from -y: plain, grouped, combined, composite.
    Create(MdlProgramPath(dir + "/plain.mdl"), plain.geom, plain.skel, {-90, 0, 0});
    Create(MdlProgramPath(dir + "/grouped.mdl"), grouped.geom, grouped.skel, {-30, 0, 0});
    Create(MdlProgramPath(dir + "/combined.mdl"), combined, combinedSkel, {30, 0, 0});
    const std::u16string bodyPath = MdlProgramPath(dir + "/body.mdl"), partPath = MdlProgramPath(dir + "/part.mdl");
    const GrVector3 compositeAt{90, 0, 0};
    HModel composite = ModelCreateSkeleton(bodyPath.c_str(), &compositeAt, 0, nullptr);
    ASSERT_NE(composite, nullptr);
    const GrVector3 forward{0, -1, 0};
    ModelSetPosition(composite, &compositeAt, &forward);
    m_models.push_back(composite);
    const char16_t* partNames[1] = {partPath.c_str()};
    uint32_t words[1] = {};
    ModelSetGeometry(composite, 1, partNames, words);
    // The model clock stands still in this scene: a model whose textures
    // are still being read at its first frame would fade in over model time
    // that never passes, so the frame waits for them.
    ASSERT_TRUE(WaitForTextures()) << "the figures' texture is read";
    for (const LogCapture::Line& line : log.Lines())
        ADD_FAILURE() << "no model refused: " << std::string(line.text.begin(), line.text.end());

    const GlImage image = Frame({0, -400, -35}, {0, 0, -35}, 0.9f);
    static const char* const s_names[4] = {"plain", "grouped", "combined", "composite"};
    for (uint32_t quarter = 0; quarter < 4; ++quarter) {
        uint32_t skin = 0, other = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = quarter * m_width / 4; x < (quarter + 1) * m_width / 4; ++x) {
                const uint32_t rgb = image.At(x, y) & 0xFFFFFF;
                if (SkinShade(rgb))
                    ++skin;
                else if (rgb != (SKIN_BACKGROUND & 0xFFFFFF))
                    ++other;
            }
        EXPECT_GT(skin, 60u) << "the " << s_names[quarter] << " figure shows in its texture's colour";
        EXPECT_LT(other, skin / 4) << "the " << s_names[quarter] << " figure, not a placeholder";
    }
}

// The same check fails on a body that shows nothing of its pieces: a
// composite skeleton whose part is not there is the white placeholder.
TEST_F(MdlSkinGoldenTest, ACompositeWithoutItsPieceIsNotTakenForTheFigure) {
    const std::string dir = ZvTestTempDir();
    CModelFile skelFile;
    MdlBuildCharacter(&skelFile, u"skin.tga", {1}, {});
    skelFile.hasGeometry = false;
    skelFile.skel.headerFlags |= 0x1;
    std::vector<uint8_t> bytes;
    MdlWriteFile(skelFile, CMdlFileExtras{}, &bytes);
    std::ofstream(dir + "/body.mdl", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::u16string bodyPath = MdlProgramPath(dir + "/body.mdl"),
                         missing = MdlProgramPath(dir + "/missing.mdl");
    const GrVector3 at{0, 0, 0}, forward{0, -1, 0};
    HModel composite = ModelCreateSkeleton(bodyPath.c_str(), &at, 0, nullptr);
    ASSERT_NE(composite, nullptr);
    ModelSetPosition(composite, &at, &forward);
    m_models.push_back(composite);
    const char16_t* partNames[1] = {missing.c_str()};
    uint32_t words[1] = {};
    ModelSetGeometry(composite, 1, partNames, words);
    WaitForTextures();

    const GlImage image = Frame({0, -400, -35}, {0, 0, -35}, 0.9f);
    uint32_t skin = 0, other = 0;
    for (uint32_t y = 0; y < m_height; ++y)
        for (uint32_t x = 0; x < m_width; ++x) {
            const uint32_t rgb = image.At(x, y) & 0xFFFFFF;
            skin += SkinShade(rgb);
            other += !SkinShade(rgb) && rgb != (SKIN_BACKGROUND & 0xFFFFFF);
        }
    EXPECT_EQ(skin, 0u);
    EXPECT_GT(other, 100u) << "the placeholder stands there instead";
}

}  // namespace
