// The visibility grid: the pyramids against a plain OR of children, the
// trace against brute-force ray marching over the window's cells, retrace
// rules, the map's edge, and VisData (its checks, run codes and lowered
// tops).
#include "engine/map/mapvis.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "testing/zv_test.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

// A map record over a terrain of chunk counts, heights from a function of
// the sample; the map's north-west corner at (0, 96 * 32 * chunks.y).
struct VisMap {
    MapRecord map;
    VisMap(TrnCoord chunks, const std::function<float(uint32_t, uint32_t)>& height) {
        const TrnCoord dims = {chunks.x * 32, chunks.y * 32};
        map.params.rect = {0, 0, 96.0f * float(dims.x), 96.0f * float(dims.y)};
        map.terrain = TrnCreateRecord(dims, map.params.rect, 0, false);
        for (uint32_t r = 0; r <= dims.y; ++r)
            for (uint32_t c = 0; c <= dims.x; ++c)
                map.terrain->mapMgr.heights.Cell(c, r) = height(c, r);
        MapVisInit();
    }
    ~VisMap() {
        VisDataFree(map.visData);
        TrnDestroy(map.terrain);
        MapVisResetProcessState();
    }
    void Update(float x, float y, float z, uint32_t* rebuilt = nullptr, uint32_t* water = nullptr) {
        uint32_t r = 0, w = 0;
        MapVisUpdate(&map, x, y, z, INFINITY, rebuilt ? rebuilt : &r, water ? water : &w);
    }
};

bool VisBit(uint32_t type, uint32_t level, uint32_t x, uint32_t y) {
    const uint32_t* words = MapVisGetLevel(type, level, nullptr);
    const uint32_t rowWords = ((400 >> level) + 31) / 32;
    return (words[y * rowWords + x / 32] >> (x % 32)) & 1;
}

float VisHills(uint32_t c, uint32_t r) {
    return -600.0f * std::sin(float(c) * 0.05f) * std::cos(float(r) * 0.043f) -
           300.0f * std::sin(float(c + 2 * r) * 0.021f) - 200.0f;
}

TEST(MapVis, LevelsAreTheOrOfTheirChildren) {
    VisMap m({30, 30}, VisHills);
    m.Update(46000, 47000, -900);
    for (uint32_t t = 0; t < MAP_VIS_TYPES; ++t)
        for (uint32_t l = 1; l < MAP_VIS_MIP_LEVELS; ++l) {
            const uint32_t n = 400 >> l;
            for (uint32_t y = 0; y < n; ++y)
                for (uint32_t x = 0; x < n; ++x) {
                    const bool any = VisBit(t, l - 1, 2 * x, 2 * y) || VisBit(t, l - 1, 2 * x + 1, 2 * y) ||
                                     VisBit(t, l - 1, 2 * x, 2 * y + 1) || VisBit(t, l - 1, 2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(VisBit(t, l, x, y), any) << "type " << t << " level " << l << " " << x << "," << y;
                }
        }
    const uint32_t* end = nullptr;
    const uint32_t* words = MapVisGetLevel(1, 4, &end);
    EXPECT_EQ(end - words, 25);
    MapVisSetAllVisible();
    EXPECT_TRUE(VisBit(0, 2, 99, 99));
}

TEST(MapVis, TraceAgreesWithRayMarching) {
    VisMap m({30, 30}, VisHills);
    const float ex = 46000, ey = 47000, ez = -700;
    m.Update(ex, ey, ez);
    // The window: camera tile (479, 489) - chunks 14, 15 - origin (64, 96)
    // tiles; its cells are 192 units.
    const int32_t ox = (int32_t(ex / 96) / 32 - 12) * 32, oy = (int32_t((96.0f * 960 - ey) / 96) / 32 - 12) * 32;
    auto cellTopBottom = [&](int32_t x, int32_t y, float* top, float* bottom) {
        *top = INFINITY, *bottom = -INFINITY;
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 3; ++c) {
                const float z = std::fmin(0.0f, VisHills(uint32_t(ox + 2 * x + c), uint32_t(oy + 2 * y + r)));
                *top = std::fmin(*top, z);
                *bottom = std::fmax(*bottom, z);
            }
        *top -= 240;
    };
    const float eye = ez - 50;
    const double camX = (ex - 96.0 * ox) / 192, camY = (96.0 * (960 - oy) - ey) / 192;
    uint32_t seen = 0, missed = 0, extra = 0, cells = 0;
    for (int32_t y = 2; y < 398; y += 3)
        for (int32_t x = 2; x < 398; x += 3) {
            if (ox + 2 * x + 2 > 960 || oy + 2 * y + 2 > 960 || ox + 2 * x < 0 || oy + 2 * y < 0)
                continue;
            float top, bottom;
            cellTopBottom(x, y, &top, &bottom);
            // March from the eye to the cell's top: hidden when a cell in
            // between rises above the sight line by its bottom.
            const double tx = x + 0.5, ty = y + 0.5;
            const double len = std::hypot(tx - camX, ty - camY);
            bool clear = true, blocked = false;
            for (double s = 1.5; s < len - 1.5 && !blocked; s += 0.25) {
                const double px = camX + (tx - camX) * s / len, py = camY + (ty - camY) * s / len;
                const double z = eye + (top - eye) * s / len;
                float t2, b2;
                cellTopBottom(int32_t(px), int32_t(py), &t2, &b2);
                if (b2 < z - 30)
                    blocked = true;
                else if (t2 < z + 30)
                    clear = false;   // close: either answer is right
            }
            ++cells;
            const bool bit = VisBit(0, 0, uint32_t(x), uint32_t(y));
            if (!blocked && clear) {
                ++seen;
                missed += !bit;
            } else if (blocked) {
                extra += bit;
            }
        }
    EXPECT_GT(seen, 200u);
    EXPECT_GT(cells - seen, 200u) << "the hills hide some cells";
    // The trace is conservative: what the eye clearly sees is marked.
    EXPECT_LE(missed, seen / 100) << "of " << seen;
    (void)extra;
}

// A chunk is seen when any of its 16 x 16 cells is; outside the window it
// is not, and with no window yet everything is.
TEST(MapVis, AChunkIsSeenWhereAnyOfItsCellsIs) {
    EXPECT_TRUE(MapVisIsChunkVisible(MAP_VIS_VISIBLE, 3, 4)) << "no window";
    VisMap m({30, 30}, VisHills);
    EXPECT_TRUE(MapVisIsChunkVisible(MAP_VIS_VISIBLE, 3, 4)) << "no pass yet";
    m.Update(46000, 47000, -700);
    int32_t ox = 0, oy = 0;
    MapVisGetOrigin(&ox, &oy);
    ox /= 32;
    oy /= 32;
    uint32_t seen = 0, hidden = 0;
    for (int32_t cy = oy; cy < oy + 25; ++cy)
        for (int32_t cx = ox; cx < ox + 25; ++cx) {
            bool any = false;
            for (uint32_t y = 0; y < 16; ++y)
                for (uint32_t x = 0; x < 16; ++x)
                    any |= VisBit(MAP_VIS_VISIBLE, 0, uint32_t(cx - ox) * 16 + x, uint32_t(cy - oy) * 16 + y);
            EXPECT_EQ(MapVisIsChunkVisible(MAP_VIS_VISIBLE, cx, cy), any) << cx << "," << cy;
            (any ? seen : hidden) += 1;
        }
    EXPECT_GT(seen, 0u);
    EXPECT_GT(hidden, 0u);
    EXPECT_FALSE(MapVisIsChunkVisible(MAP_VIS_VISIBLE, ox - 1, oy + 3));
    EXPECT_FALSE(MapVisIsChunkVisible(MAP_VIS_VISIBLE, ox + 3, oy + 25));
}

TEST(MapVis, RetraceRulesAndTheMapsEdge) {
    // A map of 4 x 4 chunks, smaller than the window: beyond it edge walls.
    VisMap m({4, 4}, [](uint32_t, uint32_t) { return -100.0f; });
    uint32_t rebuilt = 0, water = 0;
    m.Update(6000, 6000, -600, &rebuilt, &water);
    EXPECT_EQ(rebuilt, 1u);
    EXPECT_EQ(water, 1u) << "looking down over the map's edge";
    // The map's cells are all seen from above the flat ground.
    // Camera tile (62, 65), chunk (1, 2): the window's origin is tile
    // (-352, -320), the map's cells start at (176, 160).
    const uint32_t cx0 = 176, cy0 = 160;
    for (uint32_t y = cy0; y < cy0 + 64; y += 7)
        for (uint32_t x = cx0; x < cx0 + 64; x += 7)
            EXPECT_TRUE(VisBit(0, 0, x, y)) << x << "," << y;
    EXPECT_FALSE(VisBit(0, 0, cx0 - 5, cy0 + 10)) << "beyond the edge";
    // Lowering the camera in place never retraces; rising 51 units does.
    m.Update(6000, 6000, -500, &rebuilt, &water);
    EXPECT_EQ(rebuilt, 0u);
    m.Update(6000, 6000, -551, &rebuilt, &water);
    EXPECT_EQ(rebuilt, 0u) << "still below the traced eye";
    m.Update(6000, 6000, -652, &rebuilt, &water);
    EXPECT_EQ(rebuilt, 1u);
    m.Update(6200, 6000, -652, &rebuilt, &water);
    EXPECT_EQ(rebuilt, 1u) << "another cell";
}

TEST(MapVis, VisDataLowersTopsAndIsCheckedAtLoad) {
    // Cells of random runs survive the run codes.
    std::mt19937 rng(20);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> cells(256);
        for (size_t k = 0; k < cells.size();) {
            const size_t run = 1 + rng() % (i % 2 ? 40 : 3);
            const uint8_t v = uint8_t(rng() % 4 == 0 ? 0 : rng() % 256);
            for (size_t j = 0; j < run && k < cells.size(); ++j)
                cells[k++] = v;
        }
        const MapBytes bytes = MapWriteVisDataPayload(100, 1, 1, {{-10, -2, cells}});
        VisData* data = VisDataLoad({0, 0, 3072, 3072}, uint32_t(bytes.size()), bytes.data());
        ASSERT_TRUE(data);
        std::vector<float> tops(256, 0.0f);
        VisDataApply(data, 0, 0, tops.data());
        for (size_t k = 0; k < 256; ++k)
            ASSERT_EQ(tops[k], cells[k] ? std::fmin(0.0f, -10.0f - 2.0f * cells[k]) : 0.0f) << k;
        VisDataFree(data);
    }

    // Damaged data gives no object.
    const std::vector<uint8_t> ones(256, 1);
    const MapBytes good = MapWriteVisDataPayload(240, 2, 1, {{0, -1, ones}, {}});
    auto damaged = [&](const std::function<void(MapBytes*)>& change) {
        MapBytes bytes = good;
        change(&bytes);
        VisData* data = VisDataLoad({0, 0, 6144, 3072}, uint32_t(bytes.size()), bytes.data());
        VisDataFree(data);
        return data == nullptr;
    };
    EXPECT_FALSE(damaged([](MapBytes*) {}));
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[0] ^= 1; })) << "signature";
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[4] = 1; })) << "version";
    EXPECT_TRUE(damaged([](MapBytes* b) { b->resize(12); })) << "short";
    EXPECT_TRUE(damaged([](MapBytes* b) { b->pop_back(); })) << "byte count past the end";
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[16] = 0xF0; })) << "offset past the data";
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[11] = 0x7F, (*b)[10] = 0xC0; })) << "margin not a number";
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[24 + 3] = 0x7F, (*b)[24 + 2] = 0x80; })) << "base infinite";
    EXPECT_TRUE(damaged([](MapBytes* b) { (*b)[34] = 255; })) << "a run past 256 cells";
    EXPECT_TRUE(damaged([](MapBytes* b) {
        b->resize(b->size() - 1);
        (*b)[12] -= 1;
    })) << "runs short of 256 cells";
    EXPECT_TRUE(VisDataLoad({0, 0, 6144, 3072}, 16, good.data()) == nullptr) << "no offset table";

    // A ridge across the window hides the ground behind it; VisData tops
    // (tall props) behind it stay in sight.
    VisMap m({30, 30}, [](uint32_t, uint32_t r) { return r >= 16 * 32 && r < 16 * 32 + 4 ? -3000.0f : -100.0f; });
    std::vector<MapWriteVisChunk> chunks(30 * 30);
    chunks[17 * 30 + 15].cells.assign(256, 1);
    chunks[17 * 30 + 15].base = -20000;
    chunks[17 * 30 + 15].scale = 0;
    const MapBytes bytes = MapWriteVisDataPayload(240, 30, 30, chunks);
    m.map.visData = VisDataLoad(m.map.params.rect, uint32_t(bytes.size()), bytes.data());
    ASSERT_TRUE(m.map.visData);
    // Camera in chunk (15, 14): the window's origin is chunk (3, 2), the
    // ridge window row 224, the VisData chunk rows 240..255.
    const float x = 96 * (15 * 32 + 16), y = 96.0f * 960 - 96 * (14 * 32 + 16);
    m.Update(x, y, -400);
    const uint32_t col = (15 - 3) * 16 + 8;
    EXPECT_TRUE(VisBit(0, 0, col, 224)) << "the ridge itself";
    EXPECT_TRUE(VisBit(0, 0, col, 244)) << "a tall prop behind the ridge";
    EXPECT_FALSE(VisBit(0, 0, col - 40, 244)) << "the ground behind the ridge";
    MapVisToggleData();
    m.Update(x, y, -400);
    EXPECT_FALSE(VisBit(0, 0, col, 244)) << "without VisData";
}

TEST(MapVis, TheDebugImageDarkensWhatIsHidden) {
    // A ridge hides the ground behind it; the ground from tile row 560 on
    // lies below the water.
    VisMap m({30, 30}, [](uint32_t, uint32_t r) {
        return r >= 16 * 32 && r < 16 * 32 + 4 ? -3000.0f : (r >= 560 ? 50.0f : -100.0f);
    });
    const uint8_t tile = 0;
    const uint32_t surface = 0;
    TrnSetTileTable(&m.map.terrain->mapMgr, 1, &tile);
    TrnSetTileSurfaces(&m.map.terrain->mapMgr, 1, &surface);
    const float x = 96 * (15 * 32 + 16), y = 96.0f * 960 - 96 * (14 * 32 + 16);
    m.Update(x, y, -400);
    std::vector<uint16_t> image(VIS_DEBUG_SIDE * VIS_DEBUG_SIDE);
    MapVisBuildDebugImage(&m.map, 0, image.data());
    // Without graphics the terrain has no tile colours: white.
    uint32_t count = 0;
    const uint16_t* colours = TrnGetTileColors(m.map.terrain, &count);
    const uint16_t ground = count ? colours[0] : 0xFFFF;
    // Window origin: tile (96, 64); pixel (px, py) shows tile (96 + 2 px,
    // 64 + 2 py), the visibility cell (px, py).
    EXPECT_EQ(image[200 * VIS_DEBUG_SIDE + 200], ground) << "the camera's cell";
    EXPECT_EQ(image[224 * VIS_DEBUG_SIDE + 200], ground) << "the ridge";
    // Hidden cells are halved; quartered where their whole level-4 cell is
    // hidden (the ridge's row 224 is seen: rows 224..239 are halved).
    EXPECT_EQ(image[230 * VIS_DEBUG_SIDE + 150], uint16_t((ground >> 1) & 0x7BEF)) << "behind the ridge";
    EXPECT_EQ(image[244 * VIS_DEBUG_SIDE + 150], uint16_t((ground >> 2) & 0x39E7)) << "far behind the ridge";
    m.Update(x, y, -40000);
    MapVisBuildDebugImage(&m.map, 0, image.data());
    EXPECT_EQ(image[244 * VIS_DEBUG_SIDE + 150], ground) << "seen from high above";
    EXPECT_EQ(image[252 * VIS_DEBUG_SIDE + 150], VIS_DEBUG_WATER) << "below the water";
}

// The picture stands in the lower right of the game's view whichever way
// the camera looks, upright: its first row along the screen's top, its
// first column along the left (it once stood in the lower left, mirrored,
// partly off the screen).
TEST(MapVis, TheDebugPictureStandsUprightInTheLowerRight) {
    const CVector3 up = {0, 0, -1};
    struct Case {
        const char* name;
        CVector3 eye, target;
    };
    const Case cases[] = {
        {"level along x", {0, 0, -500}, {1000, 0, -500}},
        {"level along -y", {300, 200, -500}, {300, -800, -500}},
        {"down at an angle", {-7000, -7000, -7500}, {0, 0, -300}},
        {"steeply down", {100, 100, -9000}, {130, 90, 0}},
    };
    for (const Case& c : cases) {
        const GrVector3 eye = {c.eye.x, c.eye.y, c.eye.z}, target = {c.target.x, c.target.y, c.target.z};
        const GrVector3 grUp = {up.x, up.y, up.z};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000.0f, 4.0f / 3.0f, GR_PERSPECTIVE_DIAGONAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &grUp);
        // The near plane's centre and its half extents to the screen's
        // right and top edges.
        GrVector3 centre, rightEdge, topEdge;
        GrTransformScreenToWorld(&centre, 0, 0, 0);
        GrTransformScreenToWorld(&rightEdge, 1, 0, 0);
        GrTransformScreenToWorld(&topEdge, 0, 1, 0);
        auto sub = [](const auto& a, const auto& b) { return CVector3{a.x - b.x, a.y - b.y, a.z - b.z}; };
        auto dot = [](const CVector3& a, const CVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
        const CVector3 forward = sub(centre, eye), right = sub(rightEdge, centre), top = sub(topEdge, centre);
        const float near = dot(forward, forward);
        // Screen coordinates in -1..1, y up.
        auto screen = [&](const MapVisDebugCorner& k, float* x, float* y) {
            const CVector3 d = sub(k, eye);
            const float scale = near / dot(d, forward);
            const CVector3 onNear = {d.x * scale - forward.x, d.y * scale - forward.y, d.z * scale - forward.z};
            *x = dot(onNear, right) / dot(right, right);
            *y = dot(onNear, top) / dot(top, top);
        };
        MapVisDebugCorner corners[4];
        ASSERT_TRUE(MapVisDebugQuad(c.eye, c.target, up, corners)) << c.name;
        float x[4], y[4];
        for (uint32_t i = 0; i < 4; ++i) {
            screen(corners[i], &x[i], &y[i]);
            EXPECT_GT(x[i], 0.0f) << c.name << " corner " << i;
            EXPECT_LT(x[i], 0.98f) << c.name << " corner " << i;
            EXPECT_LT(y[i], 0.0f) << c.name << " corner " << i;
            EXPECT_GT(y[i], -0.98f) << c.name << " corner " << i;
        }
        // Texel (0, 0) at the top left, u along the right, v down.
        EXPECT_EQ(corners[0].u, 0.0f);
        EXPECT_EQ(corners[0].v, 0.0f);
        EXPECT_LT(x[0], x[1]) << c.name;
        EXPECT_NEAR(y[0], y[1], 1e-3) << c.name;
        EXPECT_GT(y[0], y[3]) << c.name;
        EXPECT_NEAR(x[0], x[3], 1e-3) << c.name;
        EXPECT_EQ(corners[1].u, 1.0f);
        EXPECT_EQ(corners[3].v, 1.0f);
    }
    MapVisDebugCorner corners[4];
    EXPECT_FALSE(MapVisDebugQuad({0, 0, 0}, {0, 0, 0}, up, corners)) << "a camera that looks nowhere";
    EXPECT_FALSE(MapVisDebugQuad({0, 0, 0}, {0, 0, 100}, up, corners)) << "straight along its up";
}

}  // namespace
