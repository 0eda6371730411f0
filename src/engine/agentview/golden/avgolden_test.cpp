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
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avshadow.h"
#include "engine/agentview/golden/avgolden_fixture.h"
#include "engine/model/writer/mdleffects_testing.h"

#include <fstream>

namespace {

// The ground rises towards +x: z = SLOPE * x (up is -z).
constexpr float SLOPE = -0.3f;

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

bool SlopedGround(const PathPoint& p, float, float* altitude, CVector3* normal) {
    *altitude = SLOPE * p.x;
    if (normal) {
        CVector3 n{SLOPE, 0, -1};
        MathNormalizeInPlace3(&n);
        *normal = n;
    }
    return true;
}

class AvGoldenTest : public AvGoldenSceneTest {
protected:
    void SetUp() override {
        m_groundQuery = SlopedGround;
        AvGoldenSceneTest::SetUp();
    }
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
    const GlImage image = FrameWhenDrawn(eye, target, {Ground(SLOPE)});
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
        AvSetGroundQuery(avgolden::FlatGround);
    }
    void TearDown() override {
        if (m_context)
            ShadowSetQuality(0);
        AvGoldenTest::TearDown();
    }

    // The flat slab of ground at z = 0 from above and to the side.
    GlImage Shot(GrVector3 eye, GrVector3 target) { return FrameWhenDrawn(eye, target, {m_ground}); }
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
    // Both are foes: their health bars (and the selected one's pointer) are
    // drawn in the foes' red name colour, not the bar texture's own white.
    uint32_t red[2] = {};
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t c = image.At(x, y);
            if ((c >> 16 & 0xFF) > 150 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80)
                ++red[x >= image.width / 2];
        }
    EXPECT_GT(red[0], 20u) << "the selected foe's bar";
    EXPECT_GT(red[1], 20u) << "the hovered foe's bar";
    GlExpectGolden("av_char_selected_hovered_rings", image);
    AvSelectClear();
    EXPECT_EQ(SelectRingCount(), 0u);
}

// A hovered character other than the controlled one lights up through its
// material modifier: the content's effects carry the hover key, so the
// figure keeps its texture and gains a grey, where a missing key would draw
// it with the error material.
TEST_F(AvCharGoldenTest, AHoveredCharacterLightsUp) {
    const std::string effects = m_archive.Dir() + "/effects.mmet";
    const std::vector<uint8_t> bytes = MmetWrite(MmetContentEffects());
    std::ofstream(effects, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ModelEffectsSetFiles(0, MmetTestPath(effects).c_str());
    m_ground = Ground(0);
    ASSERT_TRUE(Walker(330, -110, 0) && Walker(331, 110, 0));
    const GrVector3 eye{0, -380, -300}, target{0, 0, -20};
    AvFrameUpdate(0.05f);
    const GlImage plain = Shot(eye, target);
    AvSelectSetHover(331);
    AvFrameUpdate(0.05f);
    const GlImage hovered = Shot(eye, target);
    // The right half holds the hovered figure; its body stays bluish, brighter.
    uint64_t before = 0, after = 0;
    uint32_t blue = 0;
    for (uint32_t y = 0; y < hovered.height; ++y)
        for (uint32_t x = hovered.width / 2; x < hovered.width; ++x) {
            const uint32_t a = plain.At(x, y), b = hovered.At(x, y);
            if (!avgolden::IsBlue(a))
                continue;
            before += (a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF);
            after += (b >> 16 & 0xFF) + (b >> 8 & 0xFF) + (b & 0xFF);
            blue += (b & 0xFF) > (b >> 16 & 0xFF) + 60;
        }
    ASSERT_GT(before, 0u) << "the figure stands in the picture";
    EXPECT_GT(after, before + before / 10) << "the hovered figure is lit up";
    EXPECT_GT(blue, 0u) << "and keeps its own colour";
    GlExpectGolden("av_char_hovered", hovered);
    AvSelectClear();
    ModelEffectsSetFiles(0, nullptr);
}

}  // namespace
