// Population: which of a cell's five slots receive a plant, which model,
// where, how turned and how large, decided from the cell's coordinates and
// the zone's seed alone, so a cell always gives the same plants.
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/props/prmodelcalls.h"
#include "engine/map/terrain/trnmapmgr.h"
#include "engine/map/terrain/trnquery.h"
#include "engine/map/terrain/trnterrain.h"
#include "engine/map/zones/zntypes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The value noise's 16 x 16 grid. Only its first ten values are known from
// elsewhere; the rest were drawn once and are fixed here, so the plants of
// a map are the same on every client of this build.
const float g_zonesNoise[256] = {
    0.0607f, 0.5044f, 0.0287f, 0.6449f, 0.9366f, 0.6452f, 0.6232f, 0.2550f,
    0.4150f, 0.0197f, 0.1417f, 0.6132f, 0.1961f, 0.8656f, 0.4199f, 0.4808f,
    0.6149f, 0.7629f, 0.3449f, 0.8777f, 0.4067f, 0.6330f, 0.6013f, 0.3974f,
    0.4537f, 0.6210f, 0.3329f, 0.8156f, 0.3437f, 0.7950f, 0.7484f, 0.7541f,
    0.1425f, 0.7974f, 0.2423f, 0.3733f, 0.6278f, 0.6017f, 0.6648f, 0.1946f,
    0.3880f, 0.3515f, 0.2785f, 0.6781f, 0.6708f, 0.3935f, 0.7724f, 0.4353f,
    0.8252f, 0.8279f, 0.2223f, 0.9766f, 0.2072f, 0.4455f, 0.8481f, 0.0482f,
    0.8237f, 0.8263f, 0.2083f, 0.1026f, 0.3396f, 0.2488f, 0.1082f, 0.5804f,
    0.9940f, 0.8597f, 0.2801f, 0.1312f, 0.4529f, 0.2016f, 0.8869f, 0.9369f,
    0.6644f, 0.1969f, 0.6605f, 0.9571f, 0.5161f, 0.9523f, 0.6630f, 0.6628f,
    0.9441f, 0.5727f, 0.5250f, 0.9323f, 0.1076f, 0.2045f, 0.0971f, 0.3747f,
    0.7939f, 0.2094f, 0.9399f, 0.3398f, 0.9092f, 0.7945f, 0.8674f, 0.1342f,
    0.1314f, 0.5165f, 0.8499f, 0.2933f, 0.6173f, 0.2610f, 0.7518f, 0.8986f,
    0.0152f, 0.5084f, 0.2944f, 0.2745f, 0.8027f, 0.5263f, 0.3387f, 0.3291f,
    0.7994f, 0.4037f, 0.4584f, 0.9223f, 0.6394f, 0.9290f, 0.2701f, 0.7016f,
    0.7889f, 0.2080f, 0.2597f, 0.2534f, 0.8276f, 0.6920f, 0.8655f, 0.3495f,
    0.3815f, 0.8594f, 0.3801f, 0.0538f, 0.9915f, 0.5131f, 0.9712f, 0.6253f,
    0.0359f, 0.1721f, 0.7163f, 0.8440f, 0.1138f, 0.8089f, 0.8911f, 0.1137f,
    0.3096f, 0.6353f, 0.9762f, 0.8195f, 0.7856f, 0.5479f, 0.5372f, 0.5446f,
    0.1918f, 0.2553f, 0.8417f, 0.1225f, 0.3824f, 0.7994f, 0.1492f, 0.5298f,
    0.3214f, 0.3936f, 0.1755f, 0.3882f, 0.8552f, 0.5253f, 0.0985f, 0.4145f,
    0.2277f, 0.9152f, 0.4688f, 0.9206f, 0.6123f, 0.3838f, 0.2847f, 0.5169f,
    0.6875f, 0.4660f, 0.2210f, 0.4095f, 0.8006f, 0.2384f, 0.7894f, 0.7835f,
    0.9286f, 0.0472f, 0.7006f, 0.1410f, 0.3124f, 0.1271f, 0.7329f, 0.8346f,
    0.6301f, 0.9444f, 0.1944f, 0.0272f, 0.3227f, 0.7154f, 0.2684f, 0.0629f,
    0.1261f, 0.2923f, 0.6784f, 0.5556f, 0.8317f, 0.7540f, 0.7116f, 0.7798f,
    0.7429f, 0.3060f, 0.6291f, 0.8985f, 0.7514f, 0.0046f, 0.1375f, 0.5988f,
    0.8244f, 0.3115f, 0.2282f, 0.7604f, 0.9675f, 0.5260f, 0.7197f, 0.5967f,
    0.6440f, 0.0406f, 0.2150f, 0.7329f, 0.7936f, 0.9933f, 0.1645f, 0.2985f,
    0.8379f, 0.7156f, 0.5383f, 0.4408f, 0.8721f, 0.8759f, 0.9800f, 0.1244f,
    0.1380f, 0.7540f, 0.8579f, 0.2349f, 0.2604f, 0.0200f, 0.4349f, 0.1698f,
    0.4450f, 0.4303f, 0.6441f, 0.9787f, 0.5113f, 0.5916f, 0.0489f, 0.1699f,
};

namespace {

// Corner of each slot's box as a share of the cell size; a box is 0.4 cells wide and high. The
// five boxes don't overlap, nor do they when the pattern repeats in the next cells. Slot 1 reaches
// 0.2 of a cell into the east neighbour and slot 0 as far into the north one, which the clearance
// test below has to allow for.
constexpr float SLOT_X[SLOTS_PER_CHUNK] = {0.6f, 0.8f, 0.4f, 0.0f, 0.2f};
constexpr float SLOT_Y[SLOTS_PER_CHUNK] = {0.8f, 0.2f, 0.4f, 0.6f, 0.0f};
constexpr float JITTER_SHARE = 0.4f;
constexpr float DARK_SPACING_MAX = 76.8f;
constexpr float STEEP_30 = 2.9929001f;   // tan^2 of 60 degrees, against n.z^2
constexpr float STEEP_60 = 0.332929f;
constexpr float DEEP_DEPTH = 120.0f;
constexpr float SHALLOW_DEPTH = 16.0f;
constexpr float LEAN_SHARE = 0.35f;
constexpr uint32_t DARK_MODEL_FLAG = 64;
constexpr uint32_t ZONE_MODEL_LAYER = 8;
constexpr float SCALE_STEPS = 250.0f;

// One layer to place in the cell, with its zone's class from Classify. A zone with several layers
// of this level has several entries.
struct Entry {
    IZones::Zone* zone;
    const ZoneLayer* layer;
    uint32_t coverageClass;
};

// The % operator keeps the sign of its left side, so the second step is needed for negatives: -1
// becomes 15.
int32_t Wrap16(int32_t v) { return ((v % 16) + 16) % 16; }

// The cell's class for the zone from its coverage codes: 0 outside, 1 on
// the border (or clipped), 3 wholly inside.
uint32_t Classify(const Zones* zones, const IZones::Zone* zone, uint32_t level, int32_t cx, int32_t cy) {
    int32_t x0, y0, n;
    // Coverage cells are the size of level 1 cells. A level 0 cell is a quarter of one, and the
    // shift finds it for negative numbers too. Higher levels span several: cell 2 of level 3
    // covers coverage cells 8 to 11 along each axis.
    if (level == 0) {
        x0 = cx >> 1;
        y0 = cy >> 1;
        n = 1;
    } else {
        n = 1 << (level - 1);
        x0 = cx * n;
        y0 = cy * n;
    }
    const int32_t cx0 = std::max(x0, zone->x0), cy0 = std::max(y0, zone->y0);
    const int32_t cx1 = std::min(x0 + n, zone->x1), cy1 = std::min(y0 + n, zone->y1);
    if (cx0 >= cx1 || cy0 >= cy1)
        return 0;
    bool anyInside = false;
    for (int32_t y = cy0; y < cy1; ++y) {
        for (int32_t x = cx0; x < cx1; ++x) {
            const uint32_t code = ZonesCoverageCode(zones, zone, x, y);
            // One border cell settles the result, so the scan can stop.
            if (code == 1)
                return 1;
            if (code == 3)
                anyInside = true;
        }
    }
    if (!anyInside)
        return 0;
    // The part of the cell beyond the zone's coverage range has no codes, so the cell is treated
    // as border and its plants go through the margin test.
    const bool clipped = cx0 != x0 || cy0 != y0 || cx1 != x0 + n || cy1 != y0 + n;
    return clipped ? 1 : 3;
}

// The normal keeps its straight-up default, up being negative z, unless the model's flags ask for
// the ground's normal.
struct TerrainResult {
    CVector3 normal{0, 0, -1};
    bool dark = false;
};

// Tells whether a plant of radius g may stand at p, going by the tiles around it and the model's
// flags. Without a terrain, any point on the map passes with the default result.
bool TerrainTest(Zones* zones, const CVector2& p, float g, float altitude, uint32_t flags, TerrainResult* result) {
    const CRect& m = zones->rect;
    if (!(p.x >= m.x0 && p.x <= m.x1 && p.y >= m.y0 && p.y <= m.y1))
        return false;
    const ITerrain::Terrain* terrain = zones->terrain;
    if (!terrain)
        return true;
    const ITerrain::MapMgr& mgr = terrain->mapMgr;
    // The square around p, widened by one tile to the east and south and clipped to the map.
    const float rx0 = std::max(p.x - g, m.x0), rx1 = std::min(p.x + g + ZONE_CELL_SIZE, m.x1);
    const float ry0 = std::max(p.y - g - ZONE_CELL_SIZE, m.y0), ry1 = std::min(p.y + g, m.y1);
    int64_t c0 = int64_t(std::floor((rx0 - m.x0) / ZONE_CELL_SIZE));
    int64_t c1 = int64_t(std::ceil((rx1 - m.x0) / ZONE_CELL_SIZE));
    // Tile rows count southwards from the map's north edge, so the northern limit ry1 gives the
    // first row.
    int64_t r0 = int64_t(std::floor((m.y1 - ry1) / ZONE_CELL_SIZE));
    int64_t r1 = int64_t(std::ceil((m.y1 - ry0) / ZONE_CELL_SIZE));
    c0 = std::max<int64_t>(c0, 0);
    r0 = std::max<int64_t>(r0, 0);
    c1 = std::min<int64_t>(c1, mgr.dims.x);
    r1 = std::min<int64_t>(r1, mgr.dims.y);
    if (c0 < c1 && r0 < r1) {
        uint32_t surfaceCount = 0;
        const uint32_t* surfaces = TrnGetTileSurfaces(&mgr, &surfaceCount);
        for (int64_t r = r0; r < r1; ++r) {
            for (int64_t c = c0; c < c1; ++c) {
                const uint32_t id = mgr.tileIds.Cell(uint32_t(c), uint32_t(r));
                if (id >= surfaceCount) {
                    // The flag belongs to the zone store, so a map with many bad tiles logs one
                    // line rather than one per attempt.
                    if (!zones->loggedBadTile) {
                        LogMsg(2, "Zones: tile id %u beyond the %u tile surfaces; no plant there", id,
                               surfaceCount);
                        zones->loggedBadTile = true;
                    }
                    return false;
                }
                const uint32_t t = surfaces[id];
                // Two separate rules: a no-cover tile refuses models without the exemption flag,
                // and a model limited to allowed tiles needs the allow bit on each tile.
                if (((t & ZONE_TILE_NO_COVER) && !(flags & ZONE_MODEL_ON_FORBIDDEN)) ||
                    ((flags & ZONE_MODEL_ONLY_ALLOWED) && !(t & ZONE_TILE_ALLOW_COVER)))
                    return false;
                if (!(flags & 0x01)) {
                    const float h = mgr.heights.Cell(uint32_t(c), uint32_t(r));
                    // Smaller z is higher. With the zone's altitude at 0, a deep model needs
                    // heights of 120 or more, the zone-altitude and below-zone models 0 or more,
                    // and any other model -16 or less, so 16 units above it. One tile that fails
                    // refuses the spot.
                    if (flags & ZONE_MODEL_DEEP) {
                        if (h < altitude + DEEP_DEPTH)
                            return false;
                    } else if (flags & (ZONE_MODEL_ZONE_ALTITUDE | ZONE_MODEL_BELOW_ZONE)) {
                        if (h < altitude)
                            return false;
                    } else if (h > altitude - SHALLOW_DEPTH) {
                        return false;
                    }
                }
            }
        }
    }
    if (flags & (ZONE_MODEL_FLAT_ONLY | ZONE_MODEL_CLIFF | ZONE_MODEL_ON_NORMAL | ZONE_MODEL_LEAN)) {
        // Sampled at p alone, unlike the tile rules, which look at the whole square.
        TrnQueryTileNormal(terrain, {p.x, p.y, 0}, &result->normal);
        const CVector3& n = result->normal;
        const float flat = n.x * n.x + n.y * n.y;
        // The slope's squared tangent is flat / n.z^2, so this refuses ground steeper than about
        // 30 degrees, and the cliff test below ground less steep than about 60. The normal (0.6,
        // 0, -0.8) is about 37 degrees and fails both.
        if ((flags & ZONE_MODEL_FLAT_ONLY) && n.z * n.z < STEEP_30 * flat)
            return false;
        if ((flags & ZONE_MODEL_CLIFF) && flat * STEEP_60 < n.z * n.z)
            return false;
    }
    // Widely spaced plants skip the shadow query and count as lit.
    result->dark = g <= DARK_SPACING_MAX && TrnIsFullyDark(terrain, {p.x, p.y, 0});
    return true;
}

// A zero vector gives straight up instead of a division by zero.
CVector3 Normalised(const CVector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? CVector3{v.x / length, v.y / length, v.z / length} : CVector3{0, 0, -1};
}
CVector3 Cross(const CVector3& a, const CVector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Derives the facing and up vectors from the model's flags. Cliff models face along the horizontal
// part of the normal and ignore the angle. Lean models mix 35% of the normal with 65% of straight
// up. For the others an angle of 0 faces +y.
void Orient(uint32_t flags, const CVector3& n, float angle, CVector3* forward, CVector3* up) {
    if (flags & ZONE_MODEL_CLIFF) {
        *forward = Normalised({n.x, n.y, 0});
        *up = {0, 0, -1};
        return;
    }
    if (flags & ZONE_MODEL_ON_NORMAL)
        *up = Normalised(n);
    else if (flags & ZONE_MODEL_LEAN)
        *up = Normalised({LEAN_SHARE * n.x, LEAN_SHARE * n.y, LEAN_SHARE * n.z - (1 - LEAN_SHARE)});
    else
        *up = {0, 0, -1};
    *forward = {std::sin(angle), std::cos(angle), 0};
    // Once up is tilted, forward is no longer at right angles to it. The two cross products keep
    // the part of forward that is perpendicular to up.
    if (up->x != 0 || up->y != 0) {
        const CVector3 right = Cross(*forward, *up);
        *forward = Normalised(Cross(*up, right));
    }
}

}  // namespace

// Blends the four surrounding grid values by distance. The grid repeats every 16 points, so at f =
// 0.5 the pattern repeats every 32 cells. For ix = 3, iy = 0, f = 0.5 it falls halfway between
// 0.5044 and 0.0287 in the first row and gives 0.26655.
float ZonesNoise(int32_t ix, int32_t iy, float f) {
    const float X = f * float(ix), Y = f * float(iy);
    const float cf = std::floor(X), rf = std::floor(Y);
    const int32_t c = int32_t(cf), r = int32_t(rf);
    const float wx = X - cf, wy = Y - rf;
    auto at = [](int32_t row, int32_t col) { return g_zonesNoise[Wrap16(row) * 16 + Wrap16(col)]; };
    const float top = at(r, c) * (1 - wx) + at(r, c + 1) * wx;
    const float bottom = at(r + 1, c) * (1 - wx) + at(r + 1, c + 1) * wx;
    return top * (1 - wy) + bottom * wy;
}

// Gathers the layers of this level from the zones touching the cell, then offers them the five
// slots in order. A slot goes to the first layer whose candidate passes the density, border,
// clearance and terrain tests. Survivors are packed in slot order and stored. While exporting, the
// same choices are made, but no models are created.
void ZonesPopulateCell(Zones* zones, uint32_t level, int32_t cx, int32_t cy) {
    const float s = ZonesCellSize(level);
    const float ox = s * float(cx), oy = s * float(cy);
    // The zones listed where the cell's corners lie (a cell may straddle two
    // of the zone grid's chunks when the map does not start on one).
    std::vector<uint32_t> found;
    for (uint32_t k = 0; k < 4; ++k) {
        // The corners are pulled in by half a unit, because the far corner itself already belongs
        // to the next cell and could pull in another chunk's zones.
        const float x = ox + ((k & 1) ? s - 0.5f : 0.5f), y = oy + ((k & 2) ? s - 0.5f : 0.5f);
        if (const std::vector<uint32_t>* list = ZonesAt(zones, x, y))
            found.insert(found.end(), list->begin(), list->end());
    }
    // Drops zones found at several corners and fixes the order by zone index. That order decides
    // who gets a slot first, so it must not depend on the chunk lists.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Entry> entries;
    for (uint32_t index : found) {
        IZones::Zone* zone = zones->zones[index].get();
        if (!zone->def)
            continue;
        const uint32_t cls = Classify(zones, zone, level, cx, cy);
        if (!cls)
            continue;
        for (const ZoneLayer& layer : zone->def->layers)
            if (layer.mipLevel == level)
                entries.push_back({zone, &layer, cls});
    }
    if (entries.empty())
        return;

    // Scratch space shared through the zone store and indexed by slot; it must hold
    // SLOTS_PER_CHUNK records. The filled array tells which of them belong to this call.
    ZoneProp* props = zones->cellProps;
    bool filled[SLOTS_PER_CHUNK] = {};
    uint32_t made = 0;
    for (const Entry& e : entries) {
        const ZoneLayer& layer = *e.layer;
        ZoneDef& def = *e.zone->def;
        // Also protects the modelCount - 1 below from wrapping round.
        if (!layer.modelCount)
            continue;
        const uint32_t seed = e.zone->seed;
        RandomMinStd random;
        const uint32_t ucx = uint32_t(cx), ucy = uint32_t(cy);
        // Restarts the generator for each entry, so the result does not depend on which cells came
        // before. Cell (1, 2) at level 1 with seed 5 gives ((18 << 8) ^ 1) << 12 ^ 5 = 18878469.
        // Unsigned arithmetic lets negative coordinates and overflow wrap in a defined way.
        RandomMinStdSeed(&random, ((((ucx << 4) ^ ucy) << 8) ^ level) << 12 ^ seed);
        const float g = layer.spacing;
        // Room for jitter once the spacing is kept free on both sides of the box. For a 192-unit
        // cell and spacing 20 it is 76.8 - 40 = 36.8, so slot 2 puts x between 96.8 and 133.6 from
        // the cell's corner.
        const float j = JITTER_SHARE * s - 2 * g;
        // Mixing in the seed makes zones with different seeds read different parts of the noise.
        const int32_t nx = int32_t(ucx ^ seed), ny = int32_t(ucy ^ seed);
        for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k) {
            // A taken slot uses up no random numbers. The order and number of draws in this loop
            // are part of the result: adding, dropping or moving one shifts the plants of later
            // slots.
            if (filled[k])
                continue;
            float v = 1;
            // The factor v scales the density. Pattern 0 draws it per slot; 1 to 3 take it from
            // the noise, so it is the same for the whole cell; 4 leaves the density as it is.
            switch (layer.pattern) {
            case 0: v = RandomMinStdFloat(&random); break;
            case 1: v = ZonesNoise(nx, ny, 0.5f) + ZonesNoise(nx, ny, 0.125f); break;
            case 2: v = 2 * ZonesNoise(nx, ny, 0.5f); break;
            case 3: v = 2.5f * ZonesNoise(nx, ny, 0.5f); break;
            case 4: v = 1; break;
            default: ASSERT_MSG(false, "No valid case for switch variable 'pattern'");
            }
            // High noise leaves bare ground. In pattern 3 a noise of 0.5 gives 1.25 and no plant,
            // while 0.3 gives 0.75, which with density 0.8 means a threshold of 0.6.
            if (layer.pattern < 4 && v > 1)
                continue;
            if (RandomMinStdFloat(&random) > layer.density * v)
                continue;
            float dx = j, dy = j;
            // Pattern 4 takes the full offset without a draw, so its plants form a regular grid.
            if (layer.pattern != 4) {
                dx = j * RandomMinStdFloat(&random);
                dy = j * RandomMinStdFloat(&random);
            }
            const CVector2 p{ox + SLOT_X[k] * s + dx + g, oy + SLOT_Y[k] * s + dy + g};
            // In a cell wholly inside the zone the tree walk can be skipped. Elsewhere the point
            // must be inside and its spacing away from the border.
            if (e.coverageClass != 3 && !ZonesBspContainsMargin(zones, e.zone->bspRoot, p, g))
                continue;
            // Clearance from the plants of the coarser levels.
            bool blocked = false;
            // Climbs one level per round: (fx, fy) is the cell one level below up, and (X, Y) its
            // parent.
            int32_t fx = cx, fy = cy;
            for (uint32_t up = level + 1; up < ZONE_LEVEL_COUNT && !blocked; ++up) {
                const int32_t X = fx >> 1, Y = fy >> 1;
                auto test = [&](const ZoneProp& plant) {
                    const float ddx = p.x - plant.position.x, ddy = p.y - plant.position.y;
                    // This plant's spacing plus the other's clearance, compared as squares to save
                    // the root.
                    const float reach = g + (plant.layer ? plant.layer->clearance : 0);
                    if (ddx * ddx + ddy * ddy < reach * reach)
                        blocked = true;
                };
                uint32_t count = 0, slots = 0;
                if (ZoneProp* plants = ZonesCellPlants(zones, up, X, Y, &count, &slots))
                    for (uint32_t i = 0; i < count; ++i)
                        test(plants[i]);
                // In the south half of a parent, a plant from a neighbouring cell's overhanging
                // box can be close: slot 1 of the west cell in the west half, slot 0 of the south
                // cell in the east half. For fx = 6, fy = 4 the parent is (3, 2) and the neighbour
                // (2, 2); for fx = 7 it is (3, 1).
                const bool xEven = (fx & 1) == 0, yEven = (fy & 1) == 0;
                if (yEven && !blocked) {
                    const int32_t neighbourX = xEven ? X - 1 : X, neighbourY = xEven ? Y : Y - 1;
                    const uint32_t wanted = xEven ? 1 : 0;
                    if (ZoneProp* plants = ZonesCellPlants(zones, up, neighbourX, neighbourY, &count, &slots)) {
                        if (slots & (1u << wanted)) {
                            // Records lie in slot order: count the filled slots before.
                            const uint32_t at = uint32_t(__builtin_popcount(slots & ((1u << wanted) - 1)));
                            // With slots 0 and 1 both filled, slot 1 is record 1; with slot 0
                            // empty it is record 0.
                            test(plants[at]);
                        }
                    }
                }
                fx = X;
                fy = Y;
            }
            if (blocked)
                continue;
            const float m = RandomMinStdFloat(&random);
            // Weights are running totals, so the first one that reaches the draw wins: with 0.25
            // and 1, a draw of 0.6 picks the second. Starting from the last model covers totals
            // that round to just under the draw.
            uint32_t modelIndex = layer.modelCount - 1;
            for (uint32_t i = 0; i < layer.modelCount; ++i) {
                if (m <= def.models[layer.firstModel + i].weight) {
                    modelIndex = i;
                    break;
                }
            }
            ZoneModel& model = def.models[layer.firstModel + modelIndex];
            TerrainResult terrain;
            // Comes after the choice of model because the rules hang on its flags. A refusal
            // leaves the slot open for later entries.
            if (!TerrainTest(zones, p, g, e.zone->altitude, model.flags, &terrain))
                continue;
            // The lookup by name is done once and kept in the model. Level 0 draws cards and needs
            // a texture index, 0 if none is found; higher levels need the model's record and the
            // nearer of the two view distances.
            if (!model.looked) {
                model.looked = true;
                if (level == 0) {
                    const ZoneCardTexture* card = ZonesFindCard(zones, model.name);
                    model.cardIndex = card ? card->index : 0;
                } else {
                    model.record = ZonesModelRecord(zones, model.name);
                    model.viewDistance = std::min(model.record->viewDistance, layer.viewDistance);
                }
            }
            // Make the plant.
            ASSERT_MSG(modelIndex < 256, "modelIndex < 256");
            ZoneProp plant;
            plant.mipLevel = uint8_t(level);
            plant.modelIndex = uint8_t(modelIndex);
            plant.slot = uint8_t(k);
            plant.layer = &layer;
            plant.zoneModel = &model;
            // The zone's altitude stays for models that ask for it and for maps without terrain;
            // otherwise the plant stands at the ground height under p.
            float z = e.zone->altitude;
            if (!(model.flags & ZONE_MODEL_ZONE_ALTITUDE) && zones->terrain) {
                float altitude = 0;
                TrnQueryAltitude(zones->terrain, {p.x, p.y, 0}, &altitude, nullptr);
                z = altitude;
            }
            plant.position = {p.x, p.y, z};
            // Drawn for cliff models as well, although Orient ignores it there, so the later draws
            // don't depend on that flag.
            const float angle = 2 * std::numbers::pi_v<float> * RandomMinStdFloat(&random);
            Orient(model.flags, terrain.normal, angle, &plant.forward, &plant.up);
            if (level == 0) {
                plant.cardIndex = model.cardIndex;
            } else {
                if (layer.scale != 0) {
                    const float u = RandomMinStdFloat(&random);
                    // Scale-down models vary from -1 to 0, others from -1 to 1, times the layer's
                    // scale. The result is rounded to steps of 0.004: scale 0.25 with u = 0.33
                    // gives 0.915, stored as 0.916.
                    const float spread = (model.flags & ZONE_MODEL_SCALE_DOWN) ? u - 1 : 2 * u - 1;
                    plant.scale = std::round((layer.scale * spread + 1) * SCALE_STEPS) * (1 / SCALE_STEPS);
                }
                // The random draws for this plant are done by now, so an export places the same
                // plants as the game.
                if (!zones->exporting) {
                    plant.opacity = ZonesPlantOpacityAt(zones, plant);
                    const PropsModelCalls* calls = PropsModel();
                    const GrVector3 position{plant.position.x, plant.position.y, plant.position.z};
                    plant.model = calls->Create(model.name.c_str(), &position, terrain.dark ? DARK_MODEL_FLAG : 0,
                                                nullptr);
                    // If no model could be created, the plant is still recorded and keeps its
                    // slot.
                    if (plant.model) {
                        const GrVector3 forward{plant.forward.x, plant.forward.y, plant.forward.z};
                        const GrVector3 upVector{plant.up.x, plant.up.y, plant.up.z};
                        calls->SetLayer(plant.model, ZONE_MODEL_LAYER);
                        calls->SetPositionUp(plant.model, &position, &forward, &upVector);
                        calls->SetScale(plant.model, plant.scale);
                        calls->SetViewDistance(plant.model, model.viewDistance);
                        // Opacity becomes a byte, so 0.5 turns into 128.
                        calls->SetFade(plant.model, uint8_t(std::lround(plant.opacity * 255)));
                        if (model.record && calls->GetFileFlags)
                            model.record->neverFades = (calls->GetFileFlags(plant.model) & 0x40) != 0;
                    }
                }
            }
            props[k] = plant;
            filled[k] = true;
            ++made;
        }
    }
    // Closes the gaps but keeps slot order, which the record lookup in the clearance test depends
    // on. Slots 0, 2 and 4 filled give three records and the mask 10101 in binary.
    ZoneProp ordered[SLOTS_PER_CHUNK];
    uint32_t slots = 0, count = 0;
    for (uint32_t k = 0; k < SLOTS_PER_CHUNK; ++k) {
        if (filled[k]) {
            ordered[count++] = props[k];
            slots |= 1u << k;
        }
    }
    if (zones->exporting) {
        const uint64_t key = (uint64_t(level) << 56) ^ ZonesKey(cx, cy);
        // The insert comes first, so a cell is marked even when its level is not exported, and a
        // cell populated twice is written out once. Level 0 cards are left out whatever the
        // minimum level.
        if (zones->exported.insert(key).second && level >= zones->exportMinLevel && level > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                const ZoneProp& plant = ordered[i];
                if (plant.zoneModel->flags & ZONE_MODEL_NO_EXPORT)
                    continue;
                // Without a record the size is 0, and such plants are dropped when exportSkipZero
                // is set.
                const float size = (plant.zoneModel->record ? plant.zoneModel->record->radius : 0) * plant.scale;
                if (zones->exportSkipZero && size == 0)
                    continue;
                zones->exportOut->push_back(
                    {plant.zoneModel->name, plant.position, plant.forward, plant.up, size, plant.scale});
            }
        }
    }
    // A cell where every candidate failed is not stored.
    if (made)
        ZonesStoreCell(zones, level, cx, cy, ordered, count, slots);
}
