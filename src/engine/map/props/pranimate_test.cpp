// Lazy building by visible cells, the animation's time steps, fading and
// the view modes.
#include "engine/map/props/props_fixture.h"
#include "engine/map/props/prtypes.h"

#include <cstdio>

namespace {

class PropsAnimate : public PropsFixture {
protected:
    void SetUp() override {
        PropsFixture::SetUp();
        PropsTestModel house;   // tall: fades
        house.radius = 200;
        house.bound1 = 300;
        PropsTestModel bush;    // low: never fades
        bush.radius = 200;
        bush.bound1 = 30;
        PropsTestModel tower;   // model file flag 0x40: never fades
        tower.radius = 200;
        tower.bound1 = 300;
        tower.fileFlags = 0x40;
        PropsTestSetModel(Name(0), house);
        PropsTestSetModel(Name(1), bush);
        PropsTestSetModel(Name(2), tower);
        SetNames({Name(0), Name(1), Name(2)});
    }

    void LoadAt(const std::vector<std::pair<uint16_t, CVector2>>& props, uint8_t flags = 0) {
        PropsTestChunk chunk;
        for (const auto& [name, at] : props) {
            PropsTestPlacement p;
            p.nameIndex = name;
            p.x = at.x;
            p.y = at.y;
            p.scaleCode = PropsTestScaleCode(1.0f);
            p.flags = flags;
            chunk.placements.push_back(p);
        }
        ASSERT_TRUE(Load(chunk));
    }

    uint32_t Frame(float elapsed) {
        TArray<HGrModel> models(16);
        PropsAnimateFirst(m_props, elapsed, ++m_frame, &models, nullptr);
        return models.Count();
    }

    uint32_t m_frame = 0;
};

// A grid of visible bits over the partition's cells (16 tiles each).
struct VisBits {
    std::vector<uint32_t> layers[2];
    PropsVisGrid grid;
    VisBits(uint32_t cols, uint32_t rows) {
        for (auto& layer : layers)
            layer.assign(size_t(rows) * ((cols + 31) / 32), 0);
        grid.cols = cols;
        grid.rows = rows;
        grid.wordsPerRow = (cols + 31) / 32;
        grid.layers[0] = layers[0].data();
        grid.layers[1] = layers[1].data();
    }
    void Set(uint32_t layer, uint32_t col, uint32_t row) {
        layers[layer][row * grid.wordsPerRow + col / 32] |= 1u << (col % 32);
    }
};

// Cells are 1536 units; rows count down from the map's top (y 6144).
TEST_F(PropsAnimate, BuiltWhenTheirCellFirstShows) {
    LoadAt({{0, {700, 5400}}, {1, {2300, 5400}}, {0, {700, 700}}});
    VisBits vis(4, 4);
    vis.Set(0, 0, 0);   // the first prop's cell
    vis.Set(1, 0, 3);   // the third's, seen in the water
    PropsTestClearLog();
    PropsUpdate(m_props, {700, 3000, -500}, {800, 3000, 0}, 1e9f, vis.grid);
    TArray<uint32_t> first(4), second(4);
    PropsGetListed(m_props, 0, &first);
    PropsGetListed(m_props, 1, &second);
    ASSERT_EQ(first.Count(), 1u);
    EXPECT_EQ(first[0], 0u);
    ASSERT_EQ(second.Count(), 1u);
    EXPECT_EQ(second[0], 2u);
    // Listed props get their models with the update, before the frame
    // draws.
    EXPECT_EQ(PropsTestLogOf("Create").size(), 2u);
    EXPECT_TRUE(PropsIsBuilt(m_props, 0));
    EXPECT_FALSE(PropsIsBuilt(m_props, 1));
    EXPECT_TRUE(PropsIsBuilt(m_props, 2));
    Frame(0.1f);
    TArray<HGrModel> reflection(4);
    PropsAnimateSecond(m_props, 0.1f, m_frame, &reflection);
    EXPECT_EQ(reflection.Count(), 1u);
    EXPECT_EQ(PropsTestLogOf("Create").size(), 2u);
    // The second cell shows: its prop is built on its first update there.
    vis.Set(0, 1, 0);
    PropsUpdate(m_props, {700, 3000, -500}, {800, 3000, 0}, 1e9f, vis.grid);
    Frame(0.1f);
    EXPECT_TRUE(PropsIsBuilt(m_props, 1));
    EXPECT_EQ(PropsTestLogOf("Create").size(), 3u);
    // Out of reach (a distance of one cell from the far corner): nothing.
    PropsUpdate(m_props, {6000, 100, -500}, {6000, 200, 0}, 100, vis.grid);
    TArray<uint32_t> none(4);
    EXPECT_EQ(PropsGetListed(m_props, 0, &none), 0u);
}

// Global props stand outside the partition and are always listed, once.
TEST_F(PropsAnimate, GlobalPropsAlwaysListed) {
    LoadAt({{1, {700, 5400}}}, PROP_FLAG_GLOBAL);
    VisBits vis(4, 4);
    PropsUpdate(m_props, {4000, 3000, -500}, {4000, 3100, 0}, 1e9f, vis.grid);
    TArray<uint32_t> first(4), second(4);
    EXPECT_EQ(PropsGetListed(m_props, 0, &first), 1u);
    EXPECT_EQ(PropsGetListed(m_props, 1, &second), 1u);
    Frame(0.1f);
    EXPECT_EQ(PropsTestLogOf("ViewDistance"), std::vector<std::string>{"ViewDistance 1 inf"});
}

TEST_F(PropsAnimate, TimeStepsWithJitter) {
    LoadAt({{1, {700, 700}}, {1, {1700, 700}}, {1, {2700, 700}}, {1, {3700, 700}}});
    UpdateAll({3000, 3000, -500}, {3000, 3100, 0});
    m_frame = 8;
    PropsTestClearLog();
    Frame(0.5f);   // frame 9: jitter 1.01, 1.05, 1.02, 1.06
    std::vector<float> seconds;
    for (const std::string& line : PropsTestLogOf("Animate")) {
        unsigned model = 0, flags = 0;
        float dt = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "Animate %u %f %u", &model, &dt, &flags), 3);
        seconds.push_back(dt);
    }
    ASSERT_EQ(seconds.size(), 4u);
    EXPECT_NEAR(seconds[0], 0.505f, 1e-4);
    EXPECT_NEAR(seconds[1], 0.525f, 1e-4);
    EXPECT_NEAR(seconds[2], 0.510f, 1e-4);
    EXPECT_NEAR(seconds[3], 0.530f, 1e-4);
    // The same frame number again: every prop by 0; the reflection too.
    PropsTestClearLog();
    TArray<HGrModel> models(8);
    PropsAnimateFirst(m_props, 0.5f, m_frame, &models, nullptr);
    PropsAnimateSecond(m_props, 0.5f, m_frame, &models);
    for (const std::string& line : PropsTestLogOf("Animate"))
        EXPECT_NE(line.find(" 0.0000 "), std::string::npos) << line;
}

// The camera looks at a point behind the house: it fades after its delay
// and comes back once the view is clear.
TEST_F(PropsAnimate, LargePropInTheWayFadesAndReturns) {
    LoadAt({{0, {3000, 3000}}, {1, {3000, 3600}}, {2, {3000, 2500}}});
    const CVector3 eye = {3000, 2000, -150}, target = {3000, 4000, -150};
    UpdateAll(eye, target);
    // Frames of 1/16 s keep every sum exact.
    auto step = [&](float seconds) {
        for (float t = 0; t < seconds; t += 0.0625f)
            Frame(0.0625f);
    };
    step(1.375f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 1.0f);
    step(0.125f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 1.0f);   // the timer just ran out
    step(0.375f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 0.25f);
    step(0.0625f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 0.2f);
    step(0.5f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 0.2f);   // stays at its floor
    EXPECT_EQ(PropsTestFade(1), 51u);
    // The low bush in the way is never faded, nor the tower marked by its file.
    EXPECT_EQ(PropsGetOpacity(m_props, 1), 1.0f);
    EXPECT_EQ(PropsGetOpacity(m_props, 2), 1.0f);
    // The camera turns away: 0.5 s at its opacity, then back at 4 a second.
    UpdateAll(eye, {5000, 2000, -150});
    step(0.5f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 0.2f);
    step(0.1875f);
    EXPECT_NEAR(PropsGetOpacity(m_props, 0), 0.95f, 1e-6);
    step(0.0625f);
    EXPECT_EQ(PropsGetOpacity(m_props, 0), 1.0f);
    EXPECT_EQ(PropsTestFade(1), 255u);
    // While fading is off nothing blocks.
    UpdateAll(eye, target);
    PropsEnableFading(m_props, false);
    step(3.0f);
    EXPECT_FLOAT_EQ(PropsGetOpacity(m_props, 0), 1.0f);
}

TEST_F(PropsAnimate, ViewModesCycle) {
    LoadAt({{0, {700, 700}}, {0, {1700, 700}}});
    m_props->propArray[1]->flags |= PROP_FLAG_NO_OUTLINE;
    m_props->propArray[0]->flags |= PROP_FLAG_VIEW;
    UpdateAll({3000, 3000, -500}, {3000, 3100, 0});
    Frame(0.1f);
    EXPECT_EQ(PropsGetVisMode(m_props), PROPS_VIS_MODE_START);
    const uint32_t start[2] = {PropsTestDisplayMode(1), PropsTestDisplayMode(2)};
    // Modes 0..6 in turn: {prop with 0x80, prop with 0x01}.
    const uint32_t expected[7][2] = {{2, 0}, {0, 1}, {0, 0}, {9, 9}, {10, 10}, {0, 0}, {0, 0}};
    for (uint32_t mode = 0; mode < 7; ++mode) {
        PropsCycleVisMode(m_props);
        ASSERT_EQ(PropsGetVisMode(m_props), mode);
        EXPECT_EQ(PropsTestDisplayMode(1), expected[mode][0]) << "mode " << mode;
        EXPECT_EQ(PropsTestDisplayMode(2), expected[mode][1]) << "mode " << mode;
        EXPECT_EQ(PropsTestDebugView(1), mode == 5 ? 2u : 0u) << "mode " << mode;
    }
    EXPECT_EQ(PropsTestDisplayMode(1), start[0]);
    EXPECT_EQ(PropsTestDisplayMode(2), start[1]);
    m_props->visMode = 9;
    EXPECT_ASSERT(PropsCycleVisMode(m_props), "visMode");
    m_props->visMode = 0;
}

TEST_F(PropsAnimate, SequencesColoursAndCallbacks) {
    LoadAt({{0, {700, 700}}, {0, {1700, 700}}});
    PropsSetSequence(m_props, 0, 42, 0x2);   // before its model: kept
    PropsTestClearLog();
    UpdateAll({3000, 3000, -500}, {3000, 3100, 0});
    Frame(0.1f);
    EXPECT_EQ(PropsTestLogOf("SeqPlay"), std::vector<std::string>{"SeqPlay 1 42 0x2"});
    PropsSetSequence(m_props, 1, 7, 0);
    EXPECT_EQ(PropsTestLogOf("SeqPlay").back(), "SeqPlay 2 7 0");
    PropsSetTextureVariant(m_props, 1, 2);
    EXPECT_EQ(PropsTestLogOf("UpdateBlit").back(), "UpdateBlit 2 2");

    static uint32_t s_calls = 0;
    auto a = [](HGrTexture, uint32_t, uint32_t) { ++s_calls; };
    auto b = [](HGrTexture, uint32_t, uint32_t) { s_calls += 100; };
    PropsSetCallback(m_props, 0, 0, a);
    EXPECT_EQ(m_props->propArray[0]->callbackIndex, 0u);
    PropsSetCallback(m_props, 0, 5, a);
    PropsSetCallback(m_props, 1, 5, b);   // shares the first entry and its callback
    EXPECT_EQ(m_props->propArray[1]->callbackIndex, m_props->propArray[0]->callbackIndex);
    EXPECT_EQ(m_props->callbacks[m_props->propArray[1]->callbackIndex].callback, PropsCallback(a));
    const PropsColor red = {{1, 2, 3, 4, 5}};
    PropsSetColor(m_props, 0, red);
    PropsSetColor(m_props, 1, red);
    EXPECT_EQ(m_props->colors.size(), 2u);
    EXPECT_EQ(m_props->propArray[0]->colorIndex, 1u);
}

TEST_F(PropsAnimate, DrawDistanceByDetail) {
    PropsSetDetail(2);
    EXPECT_EQ(PropsGetDrawDistance(), 36864.0f);
    PropsSetDetail(1.5f);
    EXPECT_EQ(PropsGetDrawDistance(), 32256.0f);
    PropsSetDetail(0);
    EXPECT_EQ(PropsGetDrawDistance(), 21504.0f);
}

}  // namespace
