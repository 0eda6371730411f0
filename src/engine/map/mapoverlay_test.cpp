// Overlays on the default map's flat terrain (z = -100), on the real
// graphics front end over the recording back end: their two modes, the
// layers' rules, when the surface is gathered again, the layers' pulses and
// turns on the passes' clock, and the render flag that lets them draw.
#include "base/rtl/log/log_testing.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/gr.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/record/grrecord.h"
#include "engine/gr/transform/grmatrix.h"
#include "engine/map/map.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/record/maprecord.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

class MapOverlays : public ::testing::Test {
protected:
    void SetUp() override {
        MapResetProcessState();
        MapStartup();
        GrRegisterAll();
        GrRecordReset();
        m_gr = GrDeviceCreate(0, 0, nullptr);
        ASSERT_TRUE(m_gr);
        GrDeviceSetCurrent(m_gr);
        GrDeviceSetMode(m_gr, 2);
        MapLoad(u"(null)", 0, nullptr, nullptr);
        ASSERT_TRUE(MapIsCreated());
        const uint32_t white = 0xFFFFFFFF, grey = 0x80808080;
        m_textures[0] = GrTextureCreateSolid(&white);
        m_textures[1] = GrTextureCreateSolid(&grey);
        Update({0, -1500, -1500});
    }
    void TearDown() override {
        for (HGrTexture t : m_textures)
            HandleClose(t);
        MapUnload();
        MapResetProcessState();
        GrDeviceFlush(m_gr);
        HandleClose(m_gr);
    }

    static void Update(const CVector3& eye) {
        CVector3 viewDir;
        MapUpdate(0.1f, eye, {0, 0, -100}, {0, 0, -1}, &viewDir);
    }
    // One main pass of `time` seconds under an identity view: the models
    // it hands out.
    static std::vector<HGrModel> Pass(float time) {
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        TArray<HGrModel> models(16);
        MapRenderPass({time, &models, nullptr, nullptr, nullptr});
        return std::vector<HGrModel>(models.Ptr(), models.Ptr() + models.Count());
    }
    static bool Drawn(const std::vector<HGrModel>& models, HGrModel model) {
        return model && std::find(models.begin(), models.end(), model) != models.end();
    }
    // A pass of a tenth of a second: whether it drew the overlay's model.
    static bool PassDraws(HMapOverlay overlay) {
        const std::vector<HGrModel> models = Pass(0.1f);
        return Drawn(models, State(overlay).model);
    }
    static MapOverlayState State(HMapOverlay overlay) {
        MapOverlayState state;
        MapOverlayGetState(overlay, &state);
        return state;
    }
    static uint32_t SubmodelColor(HGrModel model) { return IGrModelFromHandle(model)->m_submodel[0].color; }
    // Where layer i's texture matrix puts a world point.
    static CVector2 Uv(HGrModel model, uint32_t layer, float x, float y) {
        uint32_t count = 0;
        const GrMatrix* matrices = nullptr;
        IGrModelGetTexTransformArray(model, &count, &matrices);
        EXPECT_LT(layer, count);
        const GrMatrix& m = matrices[layer];
        return {m.m[0][0] * x + m.m[0][1] * y + m.m[0][2] * -100 + m.m[0][3],
                m.m[1][0] * x + m.m[1][1] * y + m.m[1][2] * -100 + m.m[1][3]};
    }

    HGrDevice m_gr = nullptr;
    HGrTexture m_textures[2] = {};
};

TEST_F(MapOverlays, RectAndSizeModesTakeTheirScalesAndLowerBounds) {
    struct Case {
        const char* what;
        bool sized;
        CRect rect;
        float size;
        CRect wantRect;
        float wantHalf, wantU, wantV;
    };
    const Case cases[] = {
        {"rect 40 x 30", false, {-20, -15, 20, 15}, 0, {-20, -15, 20, 15}, 25, 1 / 40.0f, -1 / 30.0f},
        {"zero width grows to one unit", false, {5, 0, 5, 10}, 0, {5, 0, 6, 10}, 0.5f * std::sqrt(101.0f), 1, -0.1f},
        {"size 0.5 is a circle of radius 1", true, {}, 0.5f, {-1, -1, 1, 1}, 1, 0.5f, 0.5f},
        {"size 64", true, {}, 64, {-64, -64, 64, 64}, 64, 0.5f / 64, 0.5f / 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HMapOverlay o = c.sized ? MapOverlayCreateScaled(c.size, 1, m_textures, nullptr)
                                : MapOverlayCreate(c.rect, 1, m_textures, nullptr);
        const MapOverlayState s = State(o);
        EXPECT_EQ(s.flags, c.sized ? MAP_OVERLAY_FLAG_SIZE : 0u);
        EXPECT_EQ(s.color, 0xFFFFFFFFu);
        EXPECT_EQ(s.rect.x0, c.wantRect.x0);
        EXPECT_EQ(s.rect.x1, c.wantRect.x1);
        EXPECT_EQ(s.rect.y1, c.wantRect.y1);
        EXPECT_FLOAT_EQ(s.halfSize, c.wantHalf);
        EXPECT_FLOAT_EQ(s.uScale, c.wantU);
        EXPECT_FLOAT_EQ(s.vScale, c.wantV);
        EXPECT_EQ(s.inverseScale, 1.0f);
        EXPECT_EQ(s.model, nullptr) << "no surface before the first pass";
        HandleClose(o);
    }
    // Setting a size afterwards keeps it as given, below one unit too.
    HMapOverlay o = MapOverlayCreate({0, 0, 10, 10}, 1, m_textures, nullptr);
    MapOverlaySetSize(o, 0.5f);
    EXPECT_EQ(State(o).halfSize, 0.5f);
    EXPECT_EQ(State(o).uScale, 1.0f);
    EXPECT_EQ(State(o).flags, MAP_OVERLAY_FLAG_SIZE | MAP_OVERLAY_FLAG_DIRTY);
    MapOverlaySetRect(o, {0, 0, 8, 6});
    EXPECT_EQ(State(o).flags, MAP_OVERLAY_FLAG_DIRTY);
    EXPECT_FLOAT_EQ(State(o).halfSize, 5);
    EXPECT_ASSERT(MapOverlaySetScale(o, 1.5f), "scale <= 1.0f");
    MapOverlaySetScale(o, 0.25f);
    EXPECT_EQ(State(o).inverseScale, 4.0f);
    EXPECT_ASSERT(MapOverlayCreate({5, 0, 4, 10}, 1, m_textures, nullptr), "MathRectIsValid");
    HandleClose(o);
}

TEST_F(MapOverlays, LayerTexturesAndTheLayersRules) {
    const uint32_t flags[2] = {MAP_OVERLAY_ALPHA_PULSE, MAP_OVERLAY_ALPHA_PULSE | MAP_OVERLAY_SCALE_PULSE};
    HMapOverlay o = MapOverlayCreateScaled(50, 2, m_textures, flags);
    HGrTexture t = MapOverlayGetLayerTexture(o, 1);
    EXPECT_EQ(HandleGetObject(t, HandleTag("grtx")), HandleGetObject(m_textures[1], HandleTag("grtx")));
    HandleClose(t);
    EXPECT_ASSERT(MapOverlayGetLayerTexture(o, 2), "index < m_count");

    struct Case {
        const char* what;
        std::vector<MapOverlayParam> params;
        bool valid;
    };
    const Case cases[] = {
        {"equal pulses", {{0, 0, 0.8f}, {1, 0, 0.8f}, {0, 2, 1.5f}, {1, 2, 1.5f}}, true},
        {"the scale pulse at full depth", {{1, 3, 1.0f}, {1, 5, 0}}, true},
        {"pulses that differ between layers", {{1, 1, 0.25f}}, false},
        {"alpha depth above 1", {{0, 0, 1.5f}, {1, 0, 1.5f}}, false},
        {"alpha depth 0", {{0, 0, 0}, {1, 0, 0}}, false},
        {"negative alpha frequency", {{0, 2, -1}, {1, 2, -1}}, false},
        {"scale depth 0", {{1, 3, 0}}, false},
        {"negative scale frequency", {{1, 5, -2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HMapOverlay fresh = MapOverlayCreateScaled(50, 2, m_textures, flags);
        if (c.valid)
            MapOverlaySetLayerParams(fresh, uint32_t(c.params.size()), c.params.data());
        else
            EXPECT_ASSERT(MapOverlaySetLayerParams(fresh, uint32_t(c.params.size()), c.params.data()), "validated");
        HandleClose(fresh);
    }
    const MapOverlayParam badLayer = {2, 0, 0.5f}, badParam = {0, 7, 0.5f};
    EXPECT_ASSERT(MapOverlaySetLayerParams(o, 1, &badLayer), "layerIndex < m_layerArray.Count()");
    EXPECT_ASSERT(MapOverlaySetLayerParams(o, 1, &badParam), "param < MAP_OVERLAY_PARAMS");
    EXPECT_ASSERT(MapOverlaySetLayerTexture(o, 2, m_textures[0]), "layerIndex < m_layerArray.Count()");
    HandleClose(o);
}

TEST_F(MapOverlays, TheSurfaceIsGatheredAgainOnlyWhenMovedOrWhenTheCameraMoves) {
    HMapOverlay o = MapOverlayCreateScaled(100, 1, m_textures, nullptr);
    EXPECT_FALSE(PassDraws(o)) << "created without a surface";
    EXPECT_EQ(State(o).gatherings, 0u);

    MapOverlayUpdate(o, {200, 300, 0, 0}, {0, 1});
    const std::vector<HGrModel> first = Pass(0.1f);
    const HGrModel model = State(o).model;
    ASSERT_TRUE(model);
    EXPECT_TRUE(Drawn(first, model));
    EXPECT_EQ(State(o).gatherings, 1u);
    // Its world sits half a unit above the ground.
    EXPECT_EQ(IGrModelGetWorldTransform(model, 0)->m[2][3], -0.5f);

    struct Step {
        const char* what;
        PathPoint position;
        CVector2 direction;
        bool moveCamera;
        uint32_t gatherings;
    };
    const Step steps[] = {
        {"nothing moved", {200, 300, 0, 0}, {0, 1}, false, 1},
        {"only the fourth word", {200, 300, 0, 77}, {0, 1}, false, 1},
        {"x moved", {210, 300, 0, 77}, {0, 1}, false, 2},
        {"turned", {210, 300, 0, 77}, {1, 0}, false, 3},
        {"the camera moved", {210, 300, 0, 77}, {1, 0}, true, 4},
        {"the camera stayed", {210, 300, 0, 77}, {1, 0}, false, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        MapOverlayUpdate(o, s.position, s.direction);
        if (s.moveCamera)
            Update({0, -1400, -1500});
        Pass(0.1f);
        EXPECT_EQ(State(o).gatherings, s.gatherings);
        EXPECT_TRUE(State(o).model);
    }

    // Hidden or fully transparent overlays are neither gathered nor drawn.
    MapOverlayHide(o);
    MapOverlayUpdate(o, {400, 300, 0, 0}, {1, 0});
    EXPECT_FALSE(PassDraws(o));
    EXPECT_EQ(State(o).gatherings, 4u);
    MapOverlayShow(o);
    MapOverlaySetAlpha(o, 0);
    EXPECT_FALSE(PassDraws(o));
    MapOverlaySetAlpha(o, 255);
    EXPECT_TRUE(PassDraws(o));
    EXPECT_EQ(State(o).gatherings, 5u);
    HandleClose(o);
}

TEST_F(MapOverlays, OverlaysDrawOnlyWhileTheOverlayRenderFlagIsSet) {
    HMapOverlay o = MapOverlayCreateScaled(100, 1, m_textures, nullptr);
    MapOverlayUpdate(o, {0, 0, 0, 0}, {0, 1});
    MapRecord* map = MapGetCurrent();
    map->renderFlags &= ~MAP_RENDER_OVERLAYS;
    Pass(0.1f);
    EXPECT_EQ(State(o).model, nullptr);
    map->renderFlags |= MAP_RENDER_OVERLAYS;
    EXPECT_TRUE(PassDraws(o));
    HandleClose(o);
}

TEST_F(MapOverlays, ColourAndAlphaReachTheModel) {
    HMapOverlay o = MapOverlayCreateScaled(100, 1, m_textures, nullptr);
    MapOverlayUpdate(o, {0, 0, 0, 0}, {0, 1});
    Pass(0.1f);
    const HGrModel model = State(o).model;
    ASSERT_TRUE(model);
    EXPECT_EQ(SubmodelColor(model), 0xFFFFFFFFu);
    MapOverlaySetColor(o, 0x80102030);
    EXPECT_EQ(SubmodelColor(model), 0x80102030u);
    MapOverlaySetAlpha(o, 0x40);
    EXPECT_EQ(SubmodelColor(model), 0x40102030u);
    EXPECT_EQ(State(o).color, 0x40102030u);
    // A new surface keeps the colour.
    MapOverlayUpdate(o, {500, 0, 0, 0}, {0, 1});
    Pass(0.1f);
    ASSERT_NE(State(o).model, model);
    EXPECT_EQ(SubmodelColor(State(o).model), 0x40102030u);
    HandleClose(o);
}

// Layer 0 turns a quarter turn a second and pulses in alpha at 1 Hz, layer
// 1 pulses in scale at 1 Hz; the passes' clock adds up their times.
TEST_F(MapOverlays, LayersPulseAndTurnOnThePassesClock) {
    const uint32_t flags[2] = {MAP_OVERLAY_ROTATE | MAP_OVERLAY_ALPHA_PULSE, MAP_OVERLAY_SCALE_PULSE};
    HMapOverlay o = MapOverlayCreateScaled(50, 2, m_textures, flags);
    const MapOverlayParam params[] = {{0, 6, PI / 2}, {0, 0, 1.0f}, {0, 1, 0}, {0, 2, 1.0f},
                                      {1, 3, 0.5f},   {1, 4, 0},    {1, 5, 1.0f}};
    MapOverlaySetLayerParams(o, 7, params);
    MapOverlayUpdate(o, {100, 200, 0, 0}, {0, 1});
    struct Frame {
        float dt;      // the pass's time
        float turn;    // layer 0's angle then
        float alpha;   // the model's alpha then: 255 x (1 - (cos(2 pi T) + 1) / 2)
        float scale;   // layer 1's factor: 2 / (2 - (cos(2 pi T) + 1) x 0.5)
    };
    const Frame frames[] = {
        {0.5f, PI / 4, 255, 1},        // T = 0.5
        {0.5f, PI / 2, 0, 2},          // T = 1
        {0.25f, 5 * PI / 8, 127.5f, 4.0f / 3},   // T = 1.25
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.turn);
        Pass(f.dt);
        const HGrModel model = State(o).model;
        ASSERT_TRUE(model);
        // Every layer centres its texture on the overlay.
        for (uint32_t layer = 0; layer < 2; ++layer) {
            const CVector2 centre = Uv(model, layer, 100, 200);
            EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
            EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
        }
        // A point 50 east of the centre: layer 0's axes turned by the
        // angle: (sin, cos) of it from the centre; layer 1 unturned (direction
        // (0, 1)) with its texture grown by the pulse.
        const CVector2 east0 = Uv(model, 0, 150, 200);
        EXPECT_NEAR(east0.x, 0.5f + 0.5f * std::sin(f.turn), 1e-4f);
        EXPECT_NEAR(east0.y, 0.5f + 0.5f * std::cos(f.turn), 1e-4f);
        const CVector2 east1 = Uv(model, 1, 150, 200);
        EXPECT_NEAR(east1.x, 0.5f + 0.5f * f.scale, 1e-4f);
        EXPECT_NEAR(east1.y, 0.5f, 1e-4f);
        EXPECT_NEAR(float(SubmodelColor(model) >> 24), f.alpha, 0.51f);
        // The back end transforms generated coordinates by the model's
        // texture projections: they hold the same matrices.
        uint32_t transforms = 0, projections = 0;
        const GrMatrix *t = nullptr, *p = nullptr;
        IGrModelGetTexTransformArray(model, &transforms, &t);
        IGrModelGetTexProjectionArray(model, &projections, &p);
        ASSERT_EQ(transforms, 2u);
        ASSERT_EQ(projections, transforms);
        for (uint32_t layer = 0; layer < 2; ++layer)
            EXPECT_EQ(std::memcmp(&t[layer], &p[layer], sizeof(GrMatrix)), 0) << layer;
    }
    HandleClose(o);
}

TEST_F(MapOverlays, ASurfaceTooLargeKeepsTheModelAndTheMapLetsGoOfOpenOverlays) {
    HMapOverlay o = MapOverlayCreateScaled(100, 1, m_textures, nullptr);
    MapOverlayUpdate(o, {0, 0, 0, 0}, {0, 1});
    Pass(0.1f);
    const HGrModel model = State(o).model;
    ASSERT_TRUE(model);
    // A circle over the whole map holds more triangles than a geoset can.
    MapOverlaySetSize(o, 6000);
    LogCapture log;
    EXPECT_TRUE(PassDraws(o)) << "the last surface stays";
    EXPECT_EQ(State(o).model, model);
    EXPECT_FALSE(log.Lines().empty());

    // The map goes first: the overlay keeps its handle but no model.
    MapUnload();
    EXPECT_EQ(State(o).model, nullptr);
    MapOverlaySetColor(o, 0xFF00FF00);
    HandleClose(o);
    MapLoad(u"(null)", 0, nullptr, nullptr);
}

}  // namespace
