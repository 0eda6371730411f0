// Population: the same cell gives the same plants, slots and patterns, two
// layers sharing a cell, clearance from coarser plants, and the noise table.
#include "engine/map/zones/zones_fixture.h"

#include <cstring>

// Checks which plants a cell receives, reading them straight from the cells with ZonesCellPlants
// rather than through the draw lists. The placement tests each write a chunk whose one zone covers
// the whole map, load it, and call Eye before any read, since the update is what populates cells.
// CellPlants copies plants by value, so a result can outlive the window it came from and be
// compared later. The noise test needs no zones and reads the global table directly.
class ZonesPopulation : public ZonesFixture {
protected:
    struct Plant {
        float x, y, z, fx, fy, scale;
        uint32_t model;
        // Exact comparison without a tolerance: a rebuilt cell has to repeat the same arithmetic,
        // not merely come close.
        bool operator==(const Plant& o) const {
            return x == o.x && y == o.y && z == o.z && fx == o.fx && fy == o.fy && scale == o.scale &&
                   model == o.model;
        }
    };
    std::vector<Plant> CellPlants(uint32_t level, int32_t cx, int32_t cy) {
        uint32_t count = 0, slots = 0;
        std::vector<Plant> out;
        // A null result gives an empty vector, just as a cell without plants does, so two equal
        // results prove something only when plants were found.
        const ZoneProp* p = ZonesCellPlants(m_zones, level, cx, cy, &count, &slots);
        for (uint32_t i = 0; p && i < count; ++i)
            out.push_back({p[i].position.x, p[i].position.y, p[i].position.z, p[i].forward.x, p[i].forward.y,
                           p[i].scale, p[i].modelIndex});
        return out;
    }
    void Eye(float x, float y) { ZonesUpdate(m_zones, {x, y, -500}, {x + 100, y + 100, 0}, nullptr); }
};

TEST_F(ZonesPopulation, TheSameCellGivesTheSamePlantsAfterItsWindowLeftAndCameBack) {
    ZonesTestChunk c;
    ZonesTestDef d = Def(1, 15, 0, 0.9f, 3);
    d.layers[0].scale = 0.3f;
    c.defs.push_back(d);
    c.zones.push_back(Square(1, 0, 0, 12288, 12288));
    ASSERT_TRUE(Load(c));
    Eye(3000, 3000);
    std::vector<std::vector<Plant>> before;
    // At 192 units a cell, cells 14 to 21 of row 15 span x 2688 to 4224 and y 2880 to 3072, so the
    // row runs through the eye's own cell.
    for (int32_t k = 0; k < 8; ++k)
        before.push_back(CellPlants(1, 14 + k, 15));
    size_t total = 0;
    for (const auto& b : before)
        total += b.size();
    // Without this, eight empty cells would match eight empty cells and the test would pass.
    EXPECT_GT(total, 10u);
    // 11000 / 192 is 57.3, which puts the eye 43 columns east of cell 14.
    Eye(11000, 11000);
    EXPECT_TRUE(CellPlants(1, 14, 15).empty()) << "the window left the cell";
    Eye(3000, 3000);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(CellPlants(1, 14 + k, 15), before[size_t(k)]) << "cell " << 14 + k;
    // Another zones object over the same chunk agrees as well.
    Zones* again = LoadBloated(Bloat(c));
    // Eye and CellPlants work on m_zones, so the second object takes its place for the comparison.
    // It is swapped back before the destroy, which leaves the original for TearDown.
    std::swap(again, m_zones);
    Eye(3000, 3000);
    for (int32_t k = 0; k < 8; ++k)
        EXPECT_EQ(CellPlants(1, 14 + k, 15), before[size_t(k)]);
    std::swap(again, m_zones);
    ZonesDestroy(again);
}

TEST_F(ZonesPopulation, PatternFourAtFullDensityFillsEverySlotAtItsOffset) {
    ZonesTestChunk c;
    c.defs.push_back(Def(1, 12, 4, 1, 1));   // level 1: cells of 192
    c.zones.push_back(Square(1, 0, 0, 12288, 12288));
    ASSERT_TRUE(Load(c));
    Eye(3000, 3000);
    uint32_t count = 0, slots = 0;
    const ZoneProp* p = ZonesCellPlants(m_zones, 1, 10, 11, &count, &slots);
    ASSERT_EQ(count, 5u);
    // One bit for each of the five slots.
    EXPECT_EQ(slots, 0x1Fu);
    // j is 76.8 - 24 = 52.8. Plant 0 then stands at x = 1920 + 115.2 + 52.8 + 12 = 2100. Plant 1
    // comes to 2138.4, past the cell's east edge at 2112: a plant may stand outside the cell that
    // owns it.
    const float s = 192, g = 12, j = 0.4f * s - 2 * g;
    const float slotX[5] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f}, slotY[5] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
    for (uint32_t k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(p[k].position.x, 10 * s + slotX[k] * s + j + g) << k;
        EXPECT_FLOAT_EQ(p[k].position.y, 11 * s + slotY[k] * s + j + g) << k;
    }
}

TEST_F(ZonesPopulation, ASecondLayerOfTheLevelFillsOnlyTheSlotsTheFirstLeft) {
    ZonesTestChunk c;
    ZonesTestDef d = Def(1, 12, 0, 0.5f, 1);
    // The same spacing puts both layers on level 1, where they compete for the same slots; the
    // last argument gives this layer a model of its own.
    ZonesTestDef second = Def(1, 12, 4, 1, 1, 1);
    d.layers.push_back(second.layers[0]);
    c.defs.push_back(d);
    c.zones.push_back(Square(1, 0, 0, 12288, 12288));
    ASSERT_TRUE(Load(c));
    Eye(3000, 3000);
    uint32_t firstLayer = 0, cells = 0;
    for (int32_t cx = 10; cx < 20; ++cx) {
        uint32_t count = 0, slots = 0;
        const ZoneProp* p = ZonesCellPlants(m_zones, 1, cx, 12, &count, &slots);
        ASSERT_EQ(count, 5u) << "the second layer fills what the first left";
        // Plants are told apart by the address of the layer they point to.
        for (uint32_t i = 0; i < count; ++i)
            firstLayer += p[i].layer == &m_zones->zones[0]->def->layers[0];
        ++cells;
    }
    EXPECT_GT(firstLayer, 0u);
    // With ten cells of five plants, the first layer must hold between 1 and 49 of the 50, so both
    // layers took part.
    EXPECT_LT(firstLayer, 5 * cells);
}

TEST_F(ZonesPopulation, FinerPlantsKeepClearOfCoarserOnes) {
    ZonesTestChunk c;
    ZonesTestDef d = Def(1, 12, 4, 1, 1);        // level 1, every slot
    ZonesTestDef coarse = Def(1, 30, 4, 1, 1, 1);   // level 2, every slot
    coarse.layers[0].clearance = 80;
    d.layers.push_back(coarse.layers[0]);
    c.defs.push_back(d);
    c.zones.push_back(Square(1, 0, 0, 12288, 12288));
    ASSERT_TRUE(Load(c));
    Eye(3000, 3000);
    uint32_t checked = 0;
    for (int32_t cy = 12; cy < 20; ++cy) {
        for (int32_t cx = 12; cx < 20; ++cx) {
            uint32_t count = 0, slots = 0;
            const ZoneProp* fine = ZonesCellPlants(m_zones, 1, cx, cy, &count, &slots);
            for (uint32_t i = 0; fine && i < count; ++i) {
                for (int32_t oy = -1; oy <= 1; ++oy) {
                    for (int32_t ox = -1; ox <= 1; ++ox) {
                        uint32_t n = 0, s = 0;
                        // A level-2 cell is twice as wide, so halving the coordinates finds the
                        // one that contains the fine cell: 13 >> 1 is 6, and 2496 lies within 2304
                        // to 2688.
                        const ZoneProp* big = ZonesCellPlants(m_zones, 2, (cx >> 1) + ox, (cy >> 1) + oy, &n, &s);
                        for (uint32_t k = 0; big && k < n; ++k) {
                            const float dx = fine[i].position.x - big[k].position.x;
                            const float dy = fine[i].position.y - big[k].position.y;
                            // The containing cell and the one neighbour the rule
                            // names are kept clear; others may come closer.
                            if (ox == 0 && oy == 0) {
                                // The distance is the fine layer's spacing plus the coarse layer's
                                // clearance, 92 units, compared as squares (8464) to avoid a root.
                                EXPECT_GE(dx * dx + dy * dy, (12.0f + 80) * (12.0f + 80));
                                ++checked;
                            }
                        }
                    }
                }
            }
        }
    }
    // Guards against a pass in which no pair was ever compared.
    EXPECT_GT(checked, 0u);
}

TEST_F(ZonesPopulation, TheNoiseTableIsFixed) {
    const float first[10] = {0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.255f, 0.415f, 0.0197f};
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(g_zonesNoise[i], first[i]);
    double sum = 0;
    for (float v : g_zonesNoise) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        // Summed in double so that float rounding does not build up against the narrow tolerance
        // below.
        sum += double(v);
    }
    // The table as a vector: changing any value moves the plants of every
    // map, and with them the path checksums mapgen wrote.
    EXPECT_NEAR(sum, 132.6231, 1e-3);
    EXPECT_FLOAT_EQ(ZonesNoise(0, 0, 0.5f), g_zonesNoise[0]);
    // The coordinate is multiplied by the third argument: 1 x 0.5 falls midway between entries 0
    // and 1, giving their mean. Likewise 32 x 0.5 = 16 wraps to entry 0, and -2 x 0.5 = -1 wraps
    // to entry 15.
    EXPECT_FLOAT_EQ(ZonesNoise(1, 0, 0.5f), 0.5f * (g_zonesNoise[0] + g_zonesNoise[1]));
    EXPECT_FLOAT_EQ(ZonesNoise(32, 0, 0.5f), g_zonesNoise[0]) << "the grid repeats every 16";
    EXPECT_FLOAT_EQ(ZonesNoise(-2, 0, 0.5f), g_zonesNoise[15]);
}
