// Streaming: windows following a fake camera, the draw lists by the
// visibility grids, fading by distance and in front of the target, the
// export of plants, and the card atlas.
#include "engine/map/zones/zones_fixture.h"

#include <set>

// The fixture loads a meadow, moves a fake eye with ZonesUpdate, then reads the windows and draw
// lists straight from m_zones. Most tests follow that order: load, Eye, optionally ZonesRender for
// the opacities, then checks. The packing test at the end needs no zones.
class ZonesStreaming : public ZonesFixture {
protected:
    // The square is 12288 a side, which is 128 tiles of 96. ASSERT_TRUE returns only from this
    // helper, so after a failed load the calling test still runs on.
    void LoadMeadow(float spacing, uint8_t pattern = 4) {
        ZonesTestChunk c;
        c.defs.push_back(Def(1, spacing, pattern, 1, 1));
        c.zones.push_back(Square(1, 0, 0, 12288, 12288));
        ASSERT_TRUE(Load(c));
    }
    // Passing no visibility grid means the lists here depend on the windows alone; the grid test
    // calls ZonesUpdate itself.
    void Eye(float x, float y, float tx, float ty) {
        ZonesUpdate(m_zones, {x, y, -300}, {tx, ty, 0}, nullptr);
    }
    const ZoneWindow& Window(uint32_t level) const { return m_zones->windows[level]; }
    // Adds up the plants over the window's half-open range, x0 up to but not including x1, and the
    // same for y.
    uint32_t PlantsInWindows(uint32_t level) {
        uint32_t total = 0;
        const ZoneWindow& w = Window(level);
        for (int32_t y = w.y0; y < w.y1; ++y)
            for (int32_t x = w.x0; x < w.x1; ++x) {
                // Both start at zero, so a cell for which nothing is written adds nothing to the
                // total.
                uint32_t n = 0, s = 0;
                ZonesCellPlants(m_zones, level, x, y, &n, &s);
                total += n;
            }
        return total;
    }
};

TEST_F(ZonesStreaming, WindowHalfWidthsFollowTheReachOfEachLevel) {
    // In cells of each level. Level 2's 20 is one more than the 19 cells that the fading test
    // takes as its reach.
    const int32_t want[5] = {24, 24, 20, 17, 11};
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        EXPECT_EQ(ZonesWindowHalf(level, 1), want[level]) << level;
}

TEST_F(ZonesStreaming, WindowsMoveOnlyWhenTheEyeCrossesTheirCells) {
    LoadMeadow(12);
    Eye(6000, 6000, 6100, 6100);
    int32_t before[5][2];
    for (uint32_t l = 0; l < 5; ++l) {
        before[l][0] = Window(l).x0;
        before[l][1] = Window(l).y0;
        // Only the two finest levels are checked, as the coarser windows run off the map and are
        // clamped. At tile 62, level 1 spans 31 - 24 = 7 to 55 of 64 cells, but level 2 would
        // begin at 15 - 20 = -5.
        if (l < 2) {
            EXPECT_EQ(Window(l).x1 - Window(l).x0, 2 * Window(l).half) << "inside the map: full width";
        }
    }
    // Less than a tile: nothing moves.
    Eye(6000 + 40, 6000 + 20, 6100, 6100);
    // 6040 / 96 = 62.9 and 6020 / 96 = 62.7, so the eye is still in tile 62 on both axes.
    for (uint32_t l = 0; l < 5; ++l)
        EXPECT_EQ(Window(l).x0, before[l][0]);
    // Tile 62 -> 63 (6000 / 96 = 62.5): level 1 (62 >> 1 = 31 = 63 >> 1) and
    // level 0 (62 / 4 = 15 = 63 / 4) stay.
    Eye(6080, 6000, 6100, 6100);
    EXPECT_EQ(Window(1).x0, before[1][0]);
    EXPECT_EQ(Window(0).x0, before[0][0]);
    // Tile 64: level 1 moves by one cell and level 0 by four.
    Eye(6150, 6000, 6100, 6100);
    // 6150 / 96 = 64.06. Level 1 goes from cell 31 to 64 >> 1 = 32, while level 0 follows blocks
    // of four tiles, from 60 to 64.
    EXPECT_EQ(Window(1).x0, before[1][0] + 1);
    EXPECT_EQ(Window(0).x0, before[0][0] + 4);
    EXPECT_EQ(Window(4).x0, before[4][0]) << "tile 64 >> 4 = 4 = 62 >> 4";
    // 33 tiles: every level re-centres.
    Eye(6150 + 33 * 96, 6000, 6100, 6100);
    // The eye is now at 9318, tile 97. Level 1 begins at 48 - 24 = 24 and level 2 at 24 - 20 = 4;
    // levels 3 and 4 clamp to 0. Level 0 is left out because it moves in steps of four tiles,
    // which this formula does not describe.
    for (uint32_t l = 1; l < 5; ++l) {
        const int32_t t = int32_t(std::floor((6150.0f + 33 * 96) / 96));
        EXPECT_EQ(Window(l).x0, std::max((t >> l) - Window(l).half, 0)) << l;
    }
}

TEST_F(ZonesStreaming, AFlyingCameraStreamsCellsInAndOutAndClosesWhatLeaves) {
    LoadMeadow(12);
    uint32_t created = 0;
    // The path runs from (1000, 2000) to (10750, 9020), inside the map throughout. Each step
    // crosses more than two tiles in x, so windows both gain and lose cells.
    for (int32_t step = 0; step < 40; ++step) {
        const float x = 1000 + float(step) * 250, y = 2000 + float(step) * 180;
        Eye(x, y, x + 300, y);
        // Every live model is one plant in a window of levels 1..4.
        uint32_t plants = 0;
        for (uint32_t l = 1; l < 5; ++l)
            plants += PlantsInWindows(l);
        // Checked at every step, so a model left open or never made shows up at the step that
        // caused it.
        ASSERT_EQ(PropsTestLiveModels(), plants) << "step " << step;
        const ZoneWindow& w = Window(1);
        const int32_t t = int32_t(std::floor(x / 96)) >> 1;
        // At step 0 the eye is in level-1 cell 5 and the edge clamps to 0; at step 39 it is in
        // cell 55 and the edge is 55 - 24 = 31.
        EXPECT_EQ(w.x0, std::max(t - w.half, 0));
        created = std::max<uint32_t>(created, uint32_t(PropsTestLogOf("Create").size()));
    }
    // More creations than live models can only mean that some models were closed on the way.
    EXPECT_GT(created, PropsTestLiveModels()) << "cells left the windows and their models closed";
}

TEST_F(ZonesStreaming, PlantsAreListedForEachPassByTheVisibilityGrids) {
    LoadMeadow(12);
    // Level 0 of the grid (cells of two tiles, the level-1 plants' cells):
    // the normal grid sees only the columns left of the eye, the reflection
    // grid only the row the eye is on.
    const uint32_t cells = 400, words = (cells + 31) / 32;
    // The grid stores only pointers to these bits, so the vectors have to outlive the update.
    std::vector<uint32_t> normal(size_t(cells) * words, 0), reflection(size_t(cells) * words, 0);
    ZonesVisGrid vis;
    vis.originX = 0;
    vis.originY = 0;
    for (uint32_t l = 0; l < 5; ++l) {
        vis.cells[l] = cells >> l;
        vis.wordsPerRow[l] = ((cells >> l) + 31) / 32;
    }
    vis.layers[0][0] = normal.data();
    vis.layers[0][1] = reflection.data();
    const float ex = 3000, ey = 3000;
    // 3000 / 192 = 15.6 gives column 15. Rows count from the north edge, so the row is (12288 -
    // 3000) / 192 = 48.
    const uint32_t eyeCol = uint32_t(ex / 192);
    const uint32_t eyeRow = uint32_t((12288 - ey) / 192);
    // Sets columns 0 to 14 in every row. Cell c is bit c % 32 of word c / 32; the eye's own column
    // stays clear.
    for (uint32_t r = 0; r < cells; ++r)
        for (uint32_t c = 0; c < eyeCol; ++c)
            normal[r * words + c / 32] |= 1u << (c % 32);
    for (uint32_t c = 0; c < cells; ++c)
        reflection[eyeRow * words + c / 32] |= 1u << (c % 32);
    ZonesUpdate(m_zones, {ex, ey, -300}, {ex + 10, ey, 0}, &vis);
    uint32_t level1[2] = {0, 0};
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (const ZoneProp* p : m_zones->lists[pass]) {
            // The lists mix levels, but only the first grid level was filled in, so only level-1
            // plants can be judged by it.
            if (p->mipLevel != 1)
                continue;
            ++level1[pass];
            // A plant lies up to 1.2 cells past its cell's origin.
            if (pass == 0)
                EXPECT_LT(p->position.x, float(eyeCol) * 192 + 1.2f * 192);
            else
                EXPECT_LT(std::fabs(p->position.y - ey), 2.5f * 192);
        }
    }
    // Without these counts the bounds above would also pass on empty lists. The single reflected
    // row must give fewer plants than the fifteen columns.
    EXPECT_GT(level1[0], 0u);
    EXPECT_GT(level1[1], 0u);
    EXPECT_LT(level1[1], level1[0]);
}

TEST_F(ZonesStreaming, PlantsFadeWithDistanceAndAreNotDrawnAtTheFarReach) {
    LoadMeadow(30);   // level 2: reach R = 19 x 384
    Eye(6000, 6000, 6001, 6000);
    const float R = 19 * 384.0f;
    TArray<HGrModel> models;
    ZonesRender(m_zones, 0, 0.1f, 0, 1, &models);
    uint32_t checked = 0;
    for (const ZoneProp* p : m_zones->lists[0]) {
        if (p->mipLevel != 2)
            continue;
        // The fade uses the distance across the ground; height plays no part.
        const float dx = p->position.x - 6000, dy = p->position.y - 6000;
        const float D = std::sqrt(dx * dx + dy * dy);
        // The layer's view distance is where fading starts. From there opacity falls in a straight
        // line to 0 at R, so halfway between the two it is 0.5.
        const float b = p->layer->viewDistance;
        if (D >= R)
            EXPECT_EQ(p->opacity, 0.0f) << "beyond the reach: never drawn, opacity 0";
        else if (D > b)
            EXPECT_NEAR(p->opacity, (R - D) / (R - b), 1e-4f);
        else
            EXPECT_EQ(p->opacity, 1.0f);
        ++checked;
    }
    // Guards against a loop that found no level-2 plants and so checked nothing.
    EXPECT_GT(checked, 100u);
    // The plant exactly at the reach.
    ZoneProp far;
    // A hand-made plant, in no list, borrows its layer and model from the loaded zone. It tests D
    // == R exactly, which a scattered plant would hardly ever hit.
    far.layer = &m_zones->zones[0]->def->layers[0];
    far.zoneModel = &m_zones->zones[0]->def->models[0];
    far.mipLevel = 2;
    far.position = {6000 + R, 6000, 0};
    EXPECT_EQ(ZonesPlantOpacityAt(m_zones, far), 0.0f);
}

// The cards' phase moves by the time step times the wind, wraps within a
// turn, and stands while the reflection draws the same moment.
TEST_F(ZonesStreaming, TheSwayPhaseMovesWithTimeAndWindInTheNormalPassOnly) {
    LoadMeadow(30);
    Eye(6000, 6000, 6001, 6000);
    TArray<HGrModel> models;
    const float twoPi = 6.2831853f;
    // The rows are one running sequence: each row's before is the previous row's after. In the
    // fourth, 1 + 3 x 2 = 7 wraps to 0.717; in the last, 0.717 + 10 = 10.717 wraps to 4.434.
    const struct {
        uint32_t pass;
        float seconds, wind, before, after;
    } steps[] = {
        {0, 0.5f, 2.0f, 0.0f, 1.0f},
        {1, 0.5f, 2.0f, 1.0f, 1.0f},
        {0, 1.0f, 0.0f, 1.0f, 1.0f},
        {0, 3.0f, 2.0f, 1.0f, 7.0f - twoPi},
        {0, 10.0f, 1.0f, 7.0f - twoPi, 17.0f - 2 * twoPi},   // more than a turn at once
    };
    for (const auto& s : steps) {
        EXPECT_NEAR(ZonesGetPhase(m_zones), s.before, 1e-5f);
        ZonesRender(m_zones, s.pass, s.seconds, s.wind, 1, &models);
        EXPECT_NEAR(ZonesGetPhase(m_zones), s.after, 1e-5f) << "pass " << s.pass << " after " << s.seconds << " s";
        EXPECT_GE(ZonesGetPhase(m_zones), 0.0f);
        EXPECT_LT(ZonesGetPhase(m_zones), twoPi);
    }
}

TEST_F(ZonesStreaming, ATallPlantInFrontOfTheTargetFadesAfterItsDelay) {
    PropsTestModel tall;
    tall.radius = 40;
    tall.bound1 = 300;
    PropsTestAddShape(&tall, 1, 40);
    // Resizing first makes sure that element 8 exists; the height is then copied in as the raw
    // bytes of a float.
    tall.shapes.resize(16);
    const float height = 300;
    std::memcpy(tall.shapes.data() + 8, &height, 4);
    PropsTestSetModel(Name(0), tall);
    LoadMeadow(30);
    // Find a level-2 plant and look at a target just past it.
    Eye(6000, 6000, 6001, 6000);
    ZoneProp* plant = nullptr;
    for (ZoneProp* p : m_zones->lists[0])
        if (p->mipLevel == 2 && std::fabs(p->position.x - 6000) > 400 && std::fabs(p->position.x - 6000) < 900)
            plant = p;
    ASSERT_NE(plant, nullptr);
    // The position is copied because the updates below may rebuild the lists. The loop finds the
    // plant again by its exact coordinates, not by the pointer.
    const CVector3 at = plant->position;
    const CVector3 eye{6000, 6000, at.z - 100};
    // Half as far again beyond the plant: with the plant's x at 6600, the target's is 6900. Eye
    // and target share one height, so the line of sight is level.
    const CVector3 target{at.x + (at.x - eye.x) * 0.5f, at.y + (at.y - eye.y) * 0.5f, at.z - 100};
    float lowest = 1;
    // 38 frames of 0.1 s give 3.8 s, enough for both the delay and the whole fade.
    for (uint32_t frame = 2; frame < 40; ++frame) {
        ZonesUpdate(m_zones, eye, target, nullptr);
        TArray<HGrModel> models;
        ZonesRender(m_zones, 0, 0.1f, 0, frame, &models);
        for (const ZoneProp* p : m_zones->lists[0])
            if (p->position.x == at.x && p->position.y == at.y)
                lowest = std::min(lowest, p->opacity);
    }
    EXPECT_NEAR(lowest, 0.2f, 1e-4f) << "faded down to its floor";
    ZonesEnable(m_zones, false);
}

TEST_F(ZonesStreaming, ExportModeListsEveryPlantOnceWithoutModels) {
    ZonesTestChunk c;
    ZonesTestDef d = Def(1, 30, 0, 0.7f, 2);   // level 2
    // The definition's second model is barred from export, so the level-2 list may hold only the
    // first.
    d.layers[0].models[1].flags = ZONE_MODEL_NO_EXPORT;
    ZonesTestDef fine = Def(1, 12, 0, 0.7f, 1, 2);   // level 1
    d.layers.push_back(fine.layers[0]);
    c.defs.push_back(d);
    c.zones.push_back(Square(1, 500, 500, 11000, 9000));
    PropsTestModel rock;
    PropsTestAddShape(&rock, 1, 25);
    for (uint32_t k = 0; k < 3; ++k)
        PropsTestSetModel(Name(k), rock);
    ASSERT_TRUE(Load(c));
    Eye(6000, 6000, 6001, 6000);
    const uint32_t creates = uint32_t(PropsTestLogOf("Create").size());
    std::vector<ZonePlacement> fromTwo, fromOne;
    ZonesGetPlacements(m_zones, 2, true, &fromTwo);
    ZonesGetPlacements(m_zones, 1, true, &fromOne);
    EXPECT_EQ(PropsTestLogOf("Create").size(), creates) << "no models in export mode";
    // Exporting also empties the windows, so the models that Eye made are gone until ZonesUpdate
    // runs again.
    EXPECT_EQ(PropsTestLiveModels(), 0u) << "the windows wait for the next update";
    std::set<std::pair<float, float>> seen;
    for (const ZonePlacement& p : fromTwo) {
        EXPECT_EQ(p.modelName, Name(0)) << "the unexported model is left out";
        // insert reports false for a position already in the set, which would mean that a plant
        // was listed twice.
        EXPECT_TRUE(seen.insert({p.position.x, p.position.y}).second) << "each plant once";
        EXPECT_FLOAT_EQ(p.size, 25 * p.scale);
        EXPECT_TRUE(p.position.x >= 500 && p.position.x <= 11000 && p.position.y >= 500 && p.position.y <= 9000);
    }
    EXPECT_GT(fromTwo.size(), 200u) << "the whole map, not only the eye's windows";
    // The level-1 layer is spaced at 12 instead of 30, so it is denser over the same square.
    EXPECT_GT(fromOne.size(), fromTwo.size());
    // Exporting twice gives the same list.
    std::vector<ZonePlacement> again;
    ZonesGetPlacements(m_zones, 2, true, &again);
    ASSERT_EQ(again.size(), fromTwo.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i].position.x, fromTwo[i].position.x);
    // The eye has not moved, so this also shows that the rebuild does not wait for it to cross a
    // cell.
    Eye(6000, 6000, 6001, 6000);
    EXPECT_GT(PropsTestLiveModels(), 0u) << "the update rebuilt the windows";
}

TEST(ZonesAtlas, TexturesPackIntoTheSmallestAtlasOrOverflowTheBudget) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> sizes;
        bool fits;
        uint32_t width, height;
    };
    std::vector<Case> cases = {
        {"one 8 x 8", {{8, 8}}, true, 8, 8},
        {"two 8 x 8", {{8, 8}, {8, 8}}, true, 16, 8},
        {"three 8 x 8", {{8, 8}, {8, 8}, {8, 8}}, true, 16, 16},
        {"sixteen 512 x 512", std::vector<std::pair<uint32_t, uint32_t>>(16, {512, 512}), true, 2048, 2048},
        {"seventeen 512 x 512", std::vector<std::pair<uint32_t, uint32_t>>(17, {512, 512}), false, 2048, 2048},
        {"an invalid size counts as 8 x 8", {{300, 20}}, true, 8, 8},
        {"mixed", {{64, 32}, {8, 8}, {128, 128}, {16, 8}, {64, 64}}, true, 256, 128},
    };
    for (const Case& c : cases) {
        std::vector<ZoneAtlasPlace> places;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(ZonesPackAtlas(c.sizes, &places, &w, &h), c.fits) << c.what;
        EXPECT_EQ(w, c.width) << c.what;
        EXPECT_EQ(h, c.height) << c.what;
        if (!c.fits)
            continue;
        // No two placed textures overlap, and each lies inside the atlas.
        for (size_t i = 0; i < places.size(); ++i) {
            // The packer treats the 300 x 20 entry as 8 x 8, so the checks must use that size too.
            const uint32_t wi = c.sizes[i].first == 300 ? 8 : c.sizes[i].first;
            const uint32_t hi = c.sizes[i].first == 300 ? 8 : c.sizes[i].second;
            EXPECT_LE(places[i].x + wi, w) << c.what;
            EXPECT_LE(places[i].y + hi, h) << c.what;
            for (size_t j = 0; j < i; ++j) {
                const uint32_t wj = c.sizes[j].first == 300 ? 8 : c.sizes[j].first;
                const uint32_t hj = c.sizes[j].first == 300 ? 8 : c.sizes[j].second;
                // Two rectangles are apart when one ends at or before the other begins on either
                // axis. Touching edges are allowed.
                const bool apart = places[i].x + wi <= places[j].x || places[j].x + wj <= places[i].x ||
                                   places[i].y + hi <= places[j].y || places[j].y + hj <= places[i].y;
                EXPECT_TRUE(apart) << c.what << " " << i << " and " << j;
            }
        }
    }
}
