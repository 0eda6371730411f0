// What a player sees of the agent views: three character figures on a
// sloping field, each standing on the ground where its agent's predicted
// copy has got to on its way, the third half faded; a character view with
// its health bar and its shadow as a blob and as a picture rendered from
// the sun; a character walking, taken at three times of a fixed frame
// clock. Drawn by the view
// manager into the Direct3D 9 back end on the graphics stand-in's OpenGL
// renderer (headless) and compared with a golden picture with a tolerance
// (testdata/, remade with ZV_GL_GOLDEN_UPDATE=1). Skipped with the reason
// where no OpenGL context can be made.
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "engine/agent/agent_fixture.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avanimdata.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/avview.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/gr/transform/grtransform.h"
#include "engine/model/golden/mdlgolden_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "engine/model/writer/mdlbuild_testing.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The ground rises towards +x: z = SLOPE * x (up is -z).
constexpr float SLOPE = -0.3f;
constexpr uint32_t TEXTURE_SIZE = 32;
constexpr uint32_t SKY = 0xFF203040;
constexpr uint32_t GROUND = 0xFF587040;

bool SlopedGround(const PathPoint& p, float, float* altitude, CVector3* normal) {
    *altitude = SLOPE * p.x;
    if (normal) {
        CVector3 n{SLOPE, 0, -1};
        MathNormalizeInPlace3(&n);
        *normal = n;
    }
    return true;
}

void NoMessages(uint32_t, void*, void*) {}

// A TGA: the head's skin above, the body's colour below, top row first.
std::vector<uint8_t> FigureTga(uint32_t body) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(TEXTURE_SIZE);
    file[14] = uint8_t(TEXTURE_SIZE);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t y = 0; y < TEXTURE_SIZE; ++y)
        for (uint32_t x = 0; x < TEXTURE_SIZE; ++x) {
            const uint32_t argb = y < TEXTURE_SIZE / 2 ? 0xFFE8C0A0 : body;
            file.insert(file.end(), {uint8_t(argb), uint8_t(argb >> 8), uint8_t(argb >> 16), uint8_t(argb >> 24)});
        }
    return file;
}

// A view that draws its figure as the character views do.
class CFigureView : public CAgentView {
public:
    using CAgentView::CAgentView;
    bool Render(bool culled, float dt, TArray<HGrModel>* meshes) override {
        if (culled || !m_model)
            return false;
        UpdateFade();
        const uint32_t before = meshes->Count();
        ModelAnimate(m_model, dt, meshes, 0);
        for (uint32_t i = before; i < meshes->Count(); ++i)
            (*meshes)[i] = HandleDuplicate((*meshes)[i]);
        m_flags |= AV_FLAG_ANIMATED;
        return meshes->Count() > before;
    }
};

void NoNotify(const AgentNotification&) {}
void Factory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = NoNotify;
    *object = nullptr;
}

class AvGoldenTest : public MdlGoldenSceneTest {
protected:
    void SetUp() override {
        m_width = 192;
        m_height = 128;
        MdlGoldenSceneTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GrTestingStartFileLayer();
        ModelShutdown();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        m_field = std::make_unique<CMapTestField>(MapTestFieldDesc{});
        ASSERT_TRUE(m_field->Loaded());
        const uint64_t start = TimeSecondsToFileTime(3600);
        TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        CRect rect;
        MapGetRect(&rect);
        AgentSetWorldBounds(rect.x0, rect.y0, rect.x1, rect.y1);
        AgentRegisterDef(ZV_AGENTDEF_CHAR, Factory);
        AvSetGroundQuery(SlopedGround);
        AvSetBroadcast(NoMessages);
        AvInit();
    }
    void TearDown() override {
        if (m_context) {
            for (HModel model : m_models)
                HandleClose(model);
            m_models.clear();
            AvShutdown();
            AvSetGroundQuery(nullptr);
            AvSetBroadcast(nullptr);
            m_field.reset();
            ModelShutdown();
            PropContextDestroy(m_context);
            PropContextSet(nullptr);
            TimeUseRealClock();
        }
        MdlGoldenSceneTest::TearDown();
    }

    // Both copies of an agent at (x, y), facing along dir.
    static void MakeAgent(AgentId id, float x, float y, CVector2 dir) {
        AgentCreateParams p;
        p.agent = id;
        p.agentDef = ZV_AGENTDEF_CHAR;
        p.flags = AGENT_FLAG_SOLID;
        p.position = {{x, y}, 0, 0};
        p.facingDir = dir;
        p.facing = 1;
        p.maxSpeed = 200;
        p.moveSpeed = 1;
        p.boundingRadius = 20;
        new CAgent(WORLD_SYNC, p);
        p.segmentStartMs = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
        new CAgent(WORLD_PREDICTED, p);
    }

    HModel Figure(const std::string& name, uint32_t body) {
        const std::string dir = m_archive.Dir();
        const std::vector<uint8_t> tga = FigureTga(body);
        std::ofstream(dir + "/" + name + ".tga", std::ios::binary)
            .write(reinterpret_cast<const char*>(tga.data()), std::streamsize(tga.size()));
        CModelFile file;
        std::vector<uint32_t> ids;
        for (const CharAnimRow& row : g_charAnims)
            if (row.code1 < 0xFFFFFFFC)
                ids.push_back(AnimSequenceKey(row.code1, 'u'));
        const std::u16string texture = MdlProgramPath(name + ".tga");
        MdlBuildCharacter(&file, texture, ids, {});
        std::vector<uint8_t> bytes;
        MdlWriteFile(file, CMdlFileExtras(), &bytes);
        const std::u16string path = m_archive.PutLoose(name + ".mdl", bytes);
        m_lastPath = path;
        const GrVector3 at{0, 0, 0};
        HModel model = ModelCreate(path.c_str(), &at, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
        EXPECT_EQ(ModelIsReady(model), 1u) << name;
        m_models.push_back(model);
        return model;
    }

    // A slab of ground under the figures, turned onto the slope.
    HGrModel Ground(float slope = SLOPE) {
        HGrTexture texture = Solid(GROUND);
        const uint32_t op = 0, flags = 0;
        HGrMaterial material = Keep(GrMaterialCreateLayered(1, &texture, &op, &flags, nullptr, nullptr, 0, 2));
        const GrVector3 min{-600, -600, 0}, max{600, 600, 8};
        HGrGeoset geoset = Keep(GrGeosetCreateBox(&min, &max));
        HGrModel model = Keep(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        const float n = std::sqrt(1 + slope * slope);
        const float row0[4] = {1 / n, 0, -slope / n, 0}, row1[4] = {0, 1, 0, 0}, row2[4] = {slope / n, 0, 1 / n, 0};
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrTransformAxes(GR_TRANSFORM_WORLD, row0, row1, row2);
        GrModelSetTransform(model, 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
        return model;
    }

    GlImage Frame(GrVector3 eye, GrVector3 target, HGrModel ground) {
        const GrVector3 ahead{target.x - eye.x, target.y - eye.y, target.z - eye.z}, up{0, 0, -1};
        ModelViewSet(&eye, &ahead);
        AvSetCamera(eye, target);
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.1f, 4000, float(m_width) / float(m_height),
                               GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        TArray<HGrModel> list;
        list.Add(HandleDuplicate(ground));
        AvRender(0, &list);
        GrModelListSetView(list.Count(), list.Ptr());
        GrDeviceClear(m_gr, 3, &SKY);
        GrDeviceRenderModels(m_gr, list.Count(), list.Ptr(), 0);
        std::vector<uint32_t> argb;
        Capture(m_gr, m_width, m_height, &argb);
        GrDeviceEndFrame(m_gr);
        for (HGrModel model : list)
            HandleClose(model);
        return ImageOf(argb, m_width, m_height);
    }

    CMdlTestArchive m_archive{ZvTestTempDir()};
    PropContext* m_context = nullptr;
    std::unique_ptr<CMapTestField> m_field;
    std::vector<HModel> m_models;
    std::u16string m_lastPath;
};

TEST_F(AvGoldenTest, ThreeFiguresOnASlopeWhereTheirAgentsHaveGotToTheThirdHalfFaded) {
    const struct {
        AgentId id;
        float x, y;
        CVector2 target;
        uint32_t body;
    } figures[] = {
        {101, -300, 0, {-100, 0}, 0xFFC03020},
        {102, 0, -200, {0, 200}, 0xFF3060D0},
        {103, 300, 100, {300, -300}, 0xFFE0D040},
    };
    for (const auto& f : figures) {
        const CVector2 dir{f.target.x - f.x, f.target.y - f.y};
        const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        MakeAgent(f.id, f.x, f.y, {dir.x / length, dir.y / length});
        auto* view = new CFigureView(f.id, AV_TYPE_CHARACTER);
        ASSERT_TRUE(ManagerAddView(view));
        view->SetModel(Figure("figure" + std::to_string(f.id), f.body));
        ASSERT_EQ(AgentMoveTo(f.id, {f.target, 0, 0}, 1, 0, 0), 1u);
    }
    AvCharFind(103)->SetAlphaTarget(128);
    // Half a second at 200 units a second: each is 100 units along.
    for (int frame = 0; frame < 10; ++frame)
        AvFrameUpdate(0.05f);
    for (const auto& f : figures) {
        CAgentView* view = AvCharFind(f.id);
        const CVector2 at = AgentGetPositionXY(f.id);
        EXPECT_EQ(view->Position().x, at.x);
        EXPECT_EQ(view->Position().y, at.y);
        EXPECT_FLOAT_EQ(view->Position().z, SLOPE * at.x - 1) << "on the ground, one unit in";
        const float moved = std::hypot(at.x - f.x, at.y - f.y);
        EXPECT_NEAR(moved, 100, 2) << f.id;
    }

    const GrVector3 eye{0, -560, -280}, target{0, 0, -30};
    HGrModel ground = Ground();
    // The file layer reads the figures' textures meanwhile.
    GlImage image;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        GrTexturePollFiles();
        image = Frame(eye, target, ground);
        uint32_t blue = 0;
        for (uint32_t y = 0; y < m_height; ++y)
            for (uint32_t x = 0; x < m_width; ++x) {
                const uint32_t c = image.At(x, y);
                blue += (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100;
            }
        if (blue > 20 || std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(AvCharFind(103)->Alpha(), 128);
    EXPECT_EQ(AvCharFind(101)->Alpha(), 255);
    GlExpectGolden("av_figures_on_slope", image);
}

// ---- character views -------------------------------------------------------

std::u16string s_goldenFigure;
HModel GoldenModel(AgentId, uint32_t, uint32_t, bool, float* scale) {
    *scale = 1;
    const GrVector3 at{0, 0, 0};
    return ModelCreate(s_goldenFigure.c_str(), &at, MODEL_CREATE_SHOW_AT_ONCE | MODEL_CREATE_NO_IMPOSTOR, nullptr);
}
const char16_t* GoldenName(AgentId) { return u"\x0108\x0101"; }
bool FlatGround(const PathPoint&, float, float* altitude, CVector3* normal) {
    *altitude = 0;
    if (normal)
        *normal = {0, 0, -1};
    return true;
}

class AvCharGoldenTest : public AvGoldenTest {
protected:
    void SetUp() override {
        AvGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Figure("walker", 0xFF3060D0);
        s_goldenFigure = m_lastPath;
        AvCharClient client{};
        client.createModel = GoldenModel;
        client.agentName = GoldenName;
        AvSetCharClient(&client);
        AvSetGroundQuery(FlatGround);
    }
    void TearDown() override {
        if (m_context) {
            AvSetCharClient(nullptr);
            ShadowSetQuality(0);
        }
        AvGoldenTest::TearDown();
    }

    // A flat slab of ground at z = 0 from above and to the side.
    GlImage Shot(GrVector3 eye, GrVector3 target) {
        GlImage image;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            GrTexturePollFiles();
            image = Frame(eye, target, m_ground);
            uint32_t blue = 0;
            for (uint32_t y = 0; y < m_height; ++y)
                for (uint32_t x = 0; x < m_width; ++x) {
                    const uint32_t c = image.At(x, y);
                    blue += (c & 0xFF) > 150 && (c >> 16 & 0xFF) < 100;
                }
            if (blue > 20 || std::chrono::steady_clock::now() > until)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return image;
    }
    CCharView* Walker(AgentId id, float x, float y) {
        MakeAgent(id, x, y, {1, 0});
        auto* view = new CCharView(id, 1, 3, 0);
        return ManagerAddView(view) ? view : nullptr;
    }
    HGrModel m_ground = nullptr;
};

TEST_F(AvCharGoldenTest, ACharacterWithItsHealthBarAndItsShadowAsABlobAndRenderedFromTheSun) {
    m_ground = Ground(0);
    for (uint32_t quality : {1u, 2u}) {
        SCOPED_TRACE(quality);
        ShadowSetQuality(quality);
        CCharView* view = Walker(300 + quality, 0, 0);
        ASSERT_TRUE(view);
        ManagerSetControlledAgent(300 + quality);
        view->SetHealth(0.6f);
        AvFrameUpdate(0.05f);
        const GrVector3 eye{0, -420, -260}, target{0, 0, -40};
        const GlImage image = Shot(eye, target);
        GlExpectGolden(quality == 1 ? "av_char_blob_shadow" : "av_char_textured_shadow", image);
        ManagerDestroyView(view);
        AvFrameUpdate(0.05f);
    }
}

TEST_F(AvCharGoldenTest, AWalkingCharacterAtThreeFrameTimes) {
    m_ground = Ground(0);
    CCharView* view = Walker(310, -150, 0);
    ASSERT_TRUE(view);
    view->SetHealth(0.3f);
    ASSERT_EQ(AgentMoveTo(310, {{300, 0}, 0, 0}, 1, 0, 0), 1u);
    const GrVector3 eye{0, -520, -300}, target{0, 0, -30};
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot);
        const CVector2 at = AgentGetPositionXY(310);
        EXPECT_NEAR(at.x, -150 + 100 * shot, 2.0f);
        const GlImage image = Shot(eye, target);
        GlExpectGolden("av_char_walking_" + std::to_string(shot), image);
        for (int frame = 0; frame < 10; ++frame)
            AvFrameUpdate(0.05f);
    }
}

TEST_F(AvCharGoldenTest, ASelectedAndAHoveredCharacterWithTheirRingsOnTheGround) {
    m_ground = Ground(0);
    CCharView* selected = Walker(320, -110, 0);
    CCharView* hovered = Walker(321, 110, 0);
    ASSERT_TRUE(selected && hovered);
    // The controlled agent's hover keeps its own look: only the ring shows.
    ManagerSetControlledAgent(321);
    AvSelectSet(320, 0);
    AvSelectSetHover(321);
    EXPECT_EQ(SelectRingCount(), 2u);
    AvFrameUpdate(0.05f);
    const GrVector3 eye{0, -380, -300}, target{0, 0, -20};
    const GlImage image = Shot(eye, target);
    GlExpectGolden("av_char_selected_hovered_rings", image);
    AvSelectClear();
    EXPECT_EQ(SelectRingCount(), 0u);
}

}  // namespace
