/*
 * Tests the sight layer in three ways: random worlds compared with a slow, separate clipper in
 * doubles, small scenes with worked fractions, and payloads cut by hand to break a rule of the
 * loader. The usual path is solids in a ModelTable, read by SightBloat through ReadFromTable, then
 * the payload loaded by SightLoad and asked through SightQuery. Hand-cut payloads skip the build,
 * so they can hold what the load must refuse. Negative z is up: a box from -300 to 0 stands on the
 * ground.
 */
#include "engine/map/sight/sight.h"
#include "engine/map/sight/sight_internal.h"
#include "engine/map/sight/sightwrite_testing.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include "testing/zv_test.h"

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Releases a layer through SightDestroy. A unique_ptr does not call its deleter on null, so a
// refused load needs no care here.
struct SightDeleter {
    void operator()(Sight* sight) const { SightDestroy(sight); }
};
using SightPtr = std::unique_ptr<Sight, SightDeleter>;

// Models by name for the build's reader.
struct ModelTable {
    // Borrowed pointers: the solids must outlive the build that reads them.
    std::vector<std::pair<std::u16string, SightSolids*>> models;
    uint32_t reads = 0;
};

// Compares names with ASCII letters folded to upper case, because the build takes names that
// differ only in case as one and may ask with a spelling the table does not use. A name that is
// not found leaves the solids empty, which means a model without solids.
void ReadFromTable(const char16_t* name, SightSolids* out, void* context) {
    ModelTable* table = static_cast<ModelTable*>(context);
    ++table->reads;
    for (auto& [key, solids] : table->models) {
        if (key.size() != std::char_traits<char16_t>::length(name))
            continue;
        bool same = true;
        for (size_t i = 0; i < key.size() && same; ++i) {
            char16_t a = key[i], b = name[i];
            if (a >= u'a' && a <= u'z')
                a = char16_t(a - 32);
            if (b >= u'a' && b <= u'z')
                b = char16_t(b - 32);
            same = a == b;
        }
        if (same) {
            out->flags.Append(solids->flags.Ptr(), solids->flags.Count());
            out->planeCounts.Append(solids->planeCounts.Ptr(), solids->planeCounts.Count());
            out->planes.Append(solids->planes.Ptr(), solids->planes.Count());
            return;
        }
    }
}

// Runs the build behind a good Stripped header and returns the Bloated payload. ASSERT_TRUE needs
// a function without a result, so after a failure this hands on whatever was written and the
// caller's check of the loaded layer has to stop the test.
std::vector<uint8_t> Bloat(const CRect& rect, const std::vector<SightPlacementSource>& placements, ModelTable* table) {
    const std::vector<uint8_t> stripped = SightWriteStripped();
    TArray<uint8_t> out;
    EXPECT_TRUE(SightBloat(rect, placements.data(), uint32_t(placements.size()), ReadFromTable, table,
                           uint32_t(stripped.size()), stripped.data(), &out));
    return {out.begin(), out.end()};
}

SightPtr Load(const std::vector<uint8_t>& bytes) {
    return SightPtr(SightLoad(uint32_t(bytes.size()), bytes.data()));
}

// ---------------------------------------------------------------------------
// Brute force: every solid of every placement, in doubles, clipped the
// textbook way against the (grown) planes.

struct D3 {
    double x, y, z;
};

struct BrutePlacement {
    double rows[3][4];   // model to world
    const SightSolids* solids;
    uint32_t id;
    // 0, as after a load. A test that calls SightSetState must set this too, or the two sides
    // judge different solids.
    uint32_t state = 0;
};

// Cramer's rule: each coordinate is the determinant with its column replaced by r, over the
// determinant of the whole. The matrix must be invertible, as a turn with a scale above 0 is.
// Solving from the model-to-world rows keeps this check independent of the inverse that the
// payload stores.
D3 ToModel(const double m[3][4], D3 p) {
    // Solve rows * q + t = p for q.
    const double a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                 h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    const D3 r = {p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]};
    return {(r.x * (e * i - f * h) - b * (r.y * i - f * r.z) + c * (r.y * h - e * r.z)) / det,
            (a * (r.y * i - f * r.z) - r.x * (d * i - f * g) + c * (d * r.z - r.y * g)) / det,
            (a * (e * r.z - r.y * h) - b * (d * r.z - r.y * g) + r.x * (d * h - e * g)) / det};
}

// Entry fraction of the segment into the convex set, or -1 for none; a
// start inside gives 0 (thick) or none (thin).
double ClipConvex(const CPlane* planes, uint32_t n, D3 a, D3 b, double grow, bool thick) {
    // The part of the segment behind the planes seen so far runs from enter to leave. With
    // distances of 3 at the start and -1 at the end a plane is crossed at 3 / (3 + 1) = 0.75; a
    // crossing inward raises enter, one outward lowers leave. At a crossing one distance is above
    // 0 and the other is not, so the divisor is not 0.
    double enter = 0, leave = 1;
    bool inside = true;
    for (uint32_t i = 0; i < n; ++i) {
        const CPlane& p = planes[i];
        // Subtracting grow moves each plane outward by that much, as the normals have length 1. A
        // negative grow shrinks the solid.
        const double sa = p.nx * a.x + p.ny * a.y + p.nz * a.z + p.d - grow;
        const double sb = p.nx * b.x + p.ny * b.y + p.nz * b.z + p.d - grow;
        // A start exactly on a face still counts as inside.
        if (sa > 0)
            inside = false;
        if (sa > 0 && sb > 0)
            return -1;
        if (sa > 0 && sb <= 0)
            enter = std::max(enter, sa / (sa - sb));
        else if (sa <= 0 && sb > 0)
            leave = std::min(leave, sa / (sa - sb));
    }
    if (inside)
        return thick ? 0 : -1;
    // If the entry comes after the exit, the segment crosses the planes at different places and is
    // never behind all of them at once.
    return enter <= leave ? enter : -1;
}

// The smallest entry fraction over all placements, or 2 for no hit, which no real fraction
// reaches. An affine transform keeps fractions along a segment, so those found in different model
// spaces can be compared. The radius is applied in model space, without the placement's scale. It
// alone decides between thick and thin; grow only shifts the faces for the caller's grazing check.
double Brute(const std::vector<BrutePlacement>& world, D3 from, D3 to, uint32_t mask, double radius, double grow) {
    if (mask == 0)
        mask = 8;
    double best = 2;
    for (const BrutePlacement& p : world) {
        const D3 a = ToModel(p.rows, from), b = ToModel(p.rows, to);
        uint32_t first = 0;
        for (uint32_t s = 0; s < p.solids->flags.Count(); ++s) {
            const uint32_t flags = p.solids->flags[s], n = p.solids->planeCounts[s];
            // A solid counts when it shares a class bit with the mask and the placement is in the
            // state that its state bit asks for. Flags 4 | 1 under mask 4 count in state 1 only;
            // mask 3 holds no class bit and selects nothing.
            const bool counts = (flags & mask & 0xC) && (!(flags & 1) || p.state == 1) && (!(flags & 2) || p.state == 2);
            if (counts) {
                const double t = ClipConvex(p.solids->planes.Ptr() + first, n, a, b, radius + grow, radius > 0);
                if (t >= 0 && t < best)
                    best = t;
            }
            // Steps past the planes of skipped solids too, or the next solid would be clipped
            // against the wrong ones.
            first += n;
        }
    }
    return best;
}

// A random world of boxes and columns, some with states and ids.
struct RandomWorld {
    CRect rect{0, 0, 20000, 20000};
    std::vector<std::unique_ptr<SightSolids>> solids;
    // The sources point into these strings, so names must not grow once the first source exists: a
    // vector that reallocates moves its strings, and the characters of short ones move along.
    std::vector<std::u16string> names;
    ModelTable table;
    std::vector<SightPlacementSource> sources;
    std::vector<BrutePlacement> brute;
};

// All values come from one seeded generator, so an extra draw in the middle shifts everything
// after it. Twelve models of one to three solids are placed count times, and each placement goes
// both to the build and, in doubles, to the brute-force list, so an index names the same placement
// in both.
void MakeWorld(RandomWorld* w, uint32_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    // Class 4, class 8 and both, first free of any state, then tied to state 1 or 2, so that each
    // condition of the solid filter is met.
    const uint32_t flagsChoice[] = {4, 8, 12, 4 | 1, 8 | 2, 12 | 1};
    for (uint32_t m = 0; m < 12; ++m) {
        auto solids = std::make_unique<SightSolids>();
        const uint32_t parts = 1 + m % 3;
        for (uint32_t p = 0; p < parts; ++p) {
            const float sx = 20 + unit(rng) * 300, sy = 20 + unit(rng) * 300, sz = 50 + unit(rng) * 400;
            // sx is drawn anew for each part, so the boxes line up along x at uneven steps and can
            // overlap.
            const float ox = p * sx, oy = 0;
            CPlane planes[8];
            SightBoxPlanes({ox - sx, oy - sy, -sz}, {ox + sx, oy + sy, 0}, planes);
            uint32_t n = 6;
            if (m % 4 == 3) {   // a slanted cut off one corner
                // The cut lies halfway between the box's middle and its corner: with sx = sy = 100
                // at the origin the corner has x + y = 200, and what lies beyond x + y = 100 is
                // removed.
                planes[6] = {0.7071068f, 0.7071068f, 0, -(ox + oy) * 0.7071068f - 0.5f * (sx + sy) * 0.7071068f};
                n = 7;
            }
            SightAddSolid(solids.get(), flagsChoice[(m + p) % 6], planes, n);
        }
        w->names.push_back(u"Model_" + std::u16string(1, char16_t(u'A' + m)));
        w->solids.push_back(std::move(solids));
    }
    for (uint32_t m = 0; m < w->names.size(); ++m)
        w->table.models.push_back({w->names[m], w->solids[m].get()});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t m = uint32_t(rng() % w->names.size());
        SightPlacementSource s{};
        s.modelFileName = w->names[m].c_str();
        const CVector3 p = {unit(rng) * 20000, unit(rng) * 20000, -unit(rng) * 200};
        const float scale = 0.5f + unit(rng) * 2;
        SightRowsFor(p, unit(rng) * 6.2831853f, scale, s.rows);
        // Every third placement gets an id and can be given a state. The others stay in state 0,
        // where a solid with a state flag never blocks.
        s.id = i % 3 == 0 ? 1000 + i : SIGHT_NO_ID;
        w->sources.push_back(s);
        BrutePlacement b{};
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                b.rows[r][c] = s.rows[r][c];
        b.solids = w->solids[m].get();
        b.id = s.id;
        w->brute.push_back(b);
    }
}

// Queries of the loaded layer against brute force over every solid.
TEST(Sight, QueriesMatchBruteForceOverEverySolid) {
    RandomWorld world;
    MakeWorld(&world, 400, 7);
    SightPtr sight = Load(Bloat(world.rect, world.sources, &world.table));
    ASSERT_TRUE(sight);
    EXPECT_EQ(world.table.reads, world.names.size());   // each model read once
    EXPECT_EQ(SightGetPlacementCount(sight.get()), 400u);
    // Doors: state 1 for every other id, 2 for the rest.
    for (BrutePlacement& b : world.brute)
        if (b.id != SIGHT_NO_ID) {
            // Ids run 1000, 1003, 1006, so id / 3 runs 333, 334, 335 and its parity alternates.
            b.state = (b.id / 3) % 2 ? 1 : 2;
            SightSetState(sight.get(), b.id, b.state);
        }

    struct Case {
        const char* name;
        uint32_t mask;
        float radius;
        float length;   // segment length scale
    };
    const Case cases[] = {
        {"class 4 thin", 4, 0, 3000},  {"class 8 thin", 8, 0, 3000},   {"both thin long", 12, 0, 15000},
        {"mask 0 is 8", 0, 0, 3000},   {"class 4 radius", 4, 40, 3000}, {"both radius", 12, 90, 8000},
        {"no class", 3, 0, 15000},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0, 1);
    for (const Case& c : cases) {
        uint32_t hits = 0, compared = 0;
        for (uint32_t i = 0; i < 600; ++i) {
            const CVector3 from = {unit(rng) * 20000, unit(rng) * 20000, -unit(rng) * 500};
            const float angle = unit(rng) * 6.2831853f, length = c.length * unit(rng);
            const CVector3 to = {from.x + std::cos(angle) * length, from.y + std::sin(angle) * length,
                                 -unit(rng) * 500};
            const D3 f = {from.x, from.y, from.z}, t = {to.x, to.y, to.z};
            // Skip segments that graze a solid: a hair's change of the solids
            // changes the answer.
            const double near = Brute(world.brute, f, t, c.mask, c.radius, -0.05);
            const double far = Brute(world.brute, f, t, c.mask, c.radius, 0.05);
            if ((near < 1) != (far < 1) || std::fabs(near - far) > 1e-3)
                continue;
            const double expected = Brute(world.brute, f, t, c.mask, c.radius, 0);
            // -1 is no valid result, so a fraction that the query failed to write shows up in the
            // checks below.
            float fraction = -1;
            const bool blocked = SightQuery(sight.get(), from, to, c.mask, &fraction, c.radius);
            ++compared;
            EXPECT_EQ(blocked, expected <= 1) << c.name << " segment " << i;
            if (blocked && expected <= 1) {
                EXPECT_NEAR(fraction, expected, 2e-3) << c.name << " segment " << i;
            }
            if (!blocked) {
                EXPECT_EQ(fraction, 1.0f) << c.name;
            }
            hits += blocked;
        }
        // Keeps the grazing filter from emptying the test: at most 39 of the 600 segments may be
        // skipped.
        EXPECT_GT(compared, 560u) << c.name;
        if (c.mask == 3) {
            EXPECT_EQ(hits, 0u) << c.name;
        } else {
            EXPECT_GT(hits, 10u) << c.name;   // the table tests blocks, not only misses
        }
    }
}

// Thin segments walk the wide tree of solid boxes; thick ones keep the
// k-d tree's walk. Both test a solid the same way, so wherever a segment goes
// (along an axis, through a box's face, from a point to itself, across the
// whole map) they answer the same fraction to the bit. Solids of more
// planes than get bounds are tested by every thin query.
TEST(Sight, ThinQueriesAnswerTheSameThroughEitherTree) {
    RandomWorld world;
    MakeWorld(&world, 1500, 23);
    SightSolids tower;
    CPlane planes[6];
    SightBoxPlanes({-40, -40, -900}, {40, 40, 0}, planes);
    std::vector<CPlane> many;
    // Repeats the box's six planes until there are 33, one more than get bounds. The shape is
    // still the box, but the solid now belongs in the layer's unbounded list.
    while (many.size() <= ISight::SIGHT_BOUNDED_PLANES)
        many.push_back(planes[many.size() % 6]);
    SightAddSolid(&tower, 12, many.data(), uint32_t(many.size()));
    world.table.models.push_back({u"tower", &tower});
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0, 1);
    for (uint32_t i = 0; i < 30; ++i) {
        SightPlacementSource s{};
        s.modelFileName = u"tower";
        SightRowsFor({unit(rng) * 20000, unit(rng) * 20000, 0}, unit(rng) * 6.2831853f, 1, s.rows);
        // The random placements' ids end below 1000 + 1500, so no id is used twice.
        s.id = 5000 + i;
        world.sources.push_back(s);
    }
    const std::vector<uint8_t> bytes = Bloat(world.rect, world.sources, &world.table);
    SightPtr wide = Load(bytes), kd = Load(bytes);
    ASSERT_TRUE(wide && kd);
    ASSERT_TRUE(wide->useWide);
    EXPECT_GT(wide->wide.size(), 100u);
    EXPECT_FALSE(wide->unbounded.empty());
    // Both layers come from the same bytes. Clearing the flag after the load sends this one's thin
    // queries down the k-d tree.
    kd->useWide = false;
    for (const BrutePlacement& b : world.brute)
        if (b.id != SIGHT_NO_ID) {
            // The towers are not in brute and so stay in state 0; their solid has no state flag
            // and blocks all the same.
            SightSetState(wide.get(), b.id, b.id % 2 + 1);
            SightSetState(kd.get(), b.id, b.id % 2 + 1);
        }
    // A box corner of the world's first placement, for segments through it.
    const float* row = world.sources[0].rows[0];
    const CVector3 corner = {row[3], world.sources[0].rows[1][3], world.sources[0].rows[2][3]};
    uint32_t blocked = 0;
    for (uint32_t i = 0; i < 4000; ++i) {
        CVector3 from = {unit(rng) * 20000, unit(rng) * 20000, -unit(rng) * 600};
        const float angle = unit(rng) * 6.2831853f, length = (i % 4 == 0 ? 20000 : 3000) * unit(rng);
        CVector3 to = {from.x + std::cos(angle) * length, from.y + std::sin(angle) * length, -unit(rng) * 600};
        // The shape goes by i % 7, the length by i % 4 and the mask by i % 3. These share no
        // factor, so every combination comes up within 84 segments.
        switch (i % 7) {
            case 1: to.x = from.x; break;                    // no extent across x
            case 2: to.y = from.y; to.z = from.z; break;     // along x only
            case 3: to = from; break;                        // a point
            case 4: from = corner; break;                    // from a placement's origin
            case 5: from.z = to.z = 0; break;                // on the ground's plane, where boxes end
            default: break;
        }
        const uint32_t mask = i % 3 == 0 ? 4 : i % 3 == 1 ? 8 : 12;
        float a = -1, b = -1;
        const bool byWide = SightQuery(wide.get(), from, to, mask, &a, 0);
        const bool byKd = SightQuery(kd.get(), from, to, mask, &b, 0);
        EXPECT_EQ(byWide, byKd) << "segment " << i;
        // Comparing bits is stricter than comparing values: 0 and -0 would count as different.
        EXPECT_EQ(std::bit_cast<uint32_t>(a), std::bit_cast<uint32_t>(b)) << "segment " << i << ": " << a << " " << b;
        blocked += byWide;
    }
    EXPECT_GT(blocked, 400u);   // the table compares blocks, not only misses
}

// One box, its edges: start inside, states, masks, an empty layer.
TEST(Sight, EdgeCasesOfOneBox) {
    SightSolids door;
    CPlane planes[6];
    SightBoxPlanes({-100, -10, -300}, {100, 10, 0}, planes);
    SightAddSolid(&door, 4 | 1, planes, 6);   // shut in state 1 only
    SightBoxPlanes({-150, -15, -300}, {-100, 15, 0}, planes);
    SightAddSolid(&door, 8, planes, 6);       // the frame, always there
    ModelTable table;
    table.models.push_back({u"door.mdl", &door});
    std::vector<SightPlacementSource> sources(1);
    // Upper case on purpose: the build has to find the table's door.mdl under this name.
    sources[0].modelFileName = u"DOOR.MDL";
    SightRowsFor({500, 500, 0}, 0, 1, sources[0].rows);
    sources[0].id = 7;
    SightPtr sight = Load(Bloat({0, 0, 1000, 1000}, sources, &table));
    ASSERT_TRUE(sight);

    // In the world the door spans x 400 to 600 and y 490 to 510, the frame x 350 to 400 and y 485
    // to 515. Over 1000 units along y the door is met at 0.49 and the frame at 0.485. At x = 650 a
    // radius of 60 grows the door to x = 660 and its near face to y = 430, so 0.43; a radius of 40
    // reaches 640 and misses. A radius of 50 lifts the top from -300 to -350, still below the
    // segment at -400.
    struct Case {
        const char* name;
        uint32_t state;
        CVector3 from, to;
        uint32_t mask;
        float radius;
        bool blocked;
        float fraction;
    };
    const Case cases[] = {
        {"fresh door lets through", 0, {500, 0, -100}, {500, 1000, -100}, 4, 0, false, 1},
        {"state 1 blocks", 1, {500, 0, -100}, {500, 1000, -100}, 4, 0, true, 0.49f},
        {"state 2 lets through", 2, {500, 0, -100}, {500, 1000, -100}, 4, 0, false, 1},
        {"class 8 passes a class 4 door", 1, {500, 0, -100}, {500, 1000, -100}, 8, 0, false, 1},
        {"mask 0 is class 8: the frame", 0, {375, 0, -100}, {375, 1000, -100}, 0, 0, true, 0.485f},
        {"mask without classes", 1, {500, 0, -100}, {500, 1000, -100}, 3, 0, false, 1},
        {"start inside, thin", 1, {500, 500, -100}, {500, 1000, -100}, 4, 0, false, 1},
        {"start inside, thick", 1, {500, 500, -100}, {500, 1000, -100}, 4, 5, true, 0},
        {"radius reaches the door", 1, {650, 0, -100}, {650, 1000, -100}, 4, 60, true, 0.43f},
        {"beside the grown door", 1, {650, 0, -100}, {650, 1000, -100}, 4, 40, false, 1},
        {"radius passing above", 1, {0, 500, -400}, {1000, 500, -400}, 4, 50, false, 1},
        {"point segment", 1, {500, 500, -100}, {500, 500, -100}, 4, 0, false, 1},
    };
    for (const Case& c : cases) {
        // Set in each case, because the layer is shared and the state of the case before would
        // carry over.
        SightSetState(sight.get(), 7, c.state);
        SightSetState(sight.get(), 99, 1);   // an unknown id changes nothing
        float fraction = -1;
        EXPECT_EQ(SightQuery(sight.get(), c.from, c.to, c.mask, &fraction, c.radius), c.blocked) << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-4) << c.name;
    }

    SightPtr empty(SightCreate());
    // Starts at 0 to show that a query of an empty layer still writes 1.
    float fraction = 0;
    EXPECT_FALSE(SightQuery(empty.get(), {0, 0, 0}, {10, 10, 10}, 12, &fraction, 0));
    EXPECT_EQ(fraction, 1.0f);
}

// Many placements at one point would split the tree without end: the build
// stops at its depth bound, and every one of them still blocks.
TEST(Sight, PlacementsAtOnePointStopAtTheDepthBound) {
    SightSolids post;
    CPlane planes[6];
    SightBoxPlanes({-1, -1, -100}, {1, 1, 0}, planes);
    SightAddSolid(&post, 4, planes, 6);
    ModelTable table;
    table.models.push_back({u"post", &post});
    // Forty is well past SIGHT_NODE_SPLIT_COUNT, and as all rectangles are the same, no split can
    // part them.
    std::vector<SightPlacementSource> sources(40);
    for (SightPlacementSource& s : sources) {
        s.modelFileName = u"post";
        // The scale makes each post 0.02 wide and 1 high. The segment at z = -0.05 passes through
        // it and enters at y = 299.99 of 600, within 0.001 of one half.
        SightRowsFor({300, 300, 0}, 0, 0.01f, s.rows);
        s.id = SIGHT_NO_ID;
    }
    const std::vector<uint8_t> bytes = Bloat({0, 0, 1000, 1000}, sources, &table);
    // The placement records take 40 * 56 = 2240 bytes, so this is in effect a bound on the tree.
    EXPECT_LT(bytes.size(), 40000u);
    SightPtr sight = Load(bytes);
    ASSERT_TRUE(sight);
    EXPECT_EQ(SightGetPlacementCount(sight.get()), 40u);
    float fraction = 0;
    EXPECT_TRUE(SightQuery(sight.get(), {300, 0, -0.05f}, {300, 600, -0.05f}, 4, &fraction, 0));
    EXPECT_NEAR(fraction, 0.5f, 1e-3);
}

// Many placings of one model at one spot have one box each: the wide tree
// splits them in halves, so it stays shallow (its query stack is sized
// from its depth), and a segment through the spot still meets them.
TEST(Sight, PlacingsWithOneBoxKeepTheWideTreeShallow) {
    SightSolids post;
    CPlane planes[6];
    SightBoxPlanes({-1, -1, -100}, {1, 1, 0}, planes);
    SightAddSolid(&post, 4, planes, 6);
    ModelTable table;
    table.models.push_back({u"post", &post});
    std::vector<SightPlacementSource> sources(256);
    for (SightPlacementSource& s : sources) {
        s.modelFileName = u"post";
        SightRowsFor({300, 300, 0}, 0, 0.01f, s.rows);
        s.id = SIGHT_NO_ID;
    }
    SightPtr sight = Load(Bloat({0, 0, 1000, 1000}, sources, &table));
    ASSERT_TRUE(sight);
    // Without the wide tree the size of its stack would prove nothing, so the test stops here if
    // it was not built. A walk that goes down into one of a node's four children leaves up to
    // three waiting, so four levels need 3 * 4 + 1 = 13 entries.
    ASSERT_TRUE(sight->useWide);
    // Four levels (depths 0 to 3) hold 256 solids four to a node; the stack
    // has room for three a level and one.
    EXPECT_LE(sight->wideStack.size(), 3u * (3 + 1) + 1) << "deeper than four levels";
    float fraction = 0;
    EXPECT_TRUE(SightQuery(sight.get(), {300, 0, -0.05f}, {300, 600, -0.05f}, 4, &fraction, 0));
    EXPECT_NEAR(fraction, 0.5f, 1e-3);
}

// Models without usable solids are left out with their placements.
TEST(Sight, ModelsWithoutCornersOrSolidsAreLeftOut) {
    SightSolids none, open, box;
    const CPlane half[1] = {{0, 0, 1, 0}};   // one plane: no corner
    SightAddSolid(&open, 4, half, 1);
    CPlane planes[6];
    SightBoxPlanes({-10, -10, -10}, {10, 10, 0}, planes);
    SightAddSolid(&box, 4, planes, 6);
    ModelTable table;
    table.models = {{u"none", &none}, {u"open", &open}, {u"box", &box}};
    std::vector<SightPlacementSource> sources(3);
    const char16_t* names[3] = {u"none", u"open", u"box"};
    for (uint32_t i = 0; i < 3; ++i) {
        sources[i].modelFileName = names[i];
        SightRowsFor({100.0f * (i + 1), 100, 0}, 0, 1, sources[i].rows);
        sources[i].id = i;
    }
    SightPtr sight = Load(Bloat({0, 0, 1000, 1000}, sources, &table));
    ASSERT_TRUE(sight);
    // Left out means gone from the payload: the other two are not kept as placements that never
    // block.
    EXPECT_EQ(SightGetPlacementCount(sight.get()), 1u);
}

// ---------------------------------------------------------------------------
// Hand-cut payloads: the load takes nothing it has not checked.

struct Cut {
    // The blobs of tags 0, 1 and 2, kept apart so that a test can change one field by its offset
    // before Payload frames them.
    std::vector<uint8_t> tree, placements, models;
    uint32_t magic = SIGHT_MAGIC, version = SIGHT_VERSION;
    bool end = true;
};

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (uint32_t i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
void PutF(std::vector<uint8_t>* out, float v) { Put32(out, std::bit_cast<uint32_t>(v)); }

// Magic and version, then each blob as a tag byte, a 32-bit size and its bytes, then an end record
// of tag 255 and size 0. The sizes are taken from the blobs, so one that a test lengthened or
// shortened is still framed correctly and the fault lies inside it.
std::vector<uint8_t> Payload(const Cut& cut) {
    std::vector<uint8_t> out;
    Put32(&out, cut.magic);
    Put32(&out, cut.version);
    const std::vector<uint8_t>* parts[3] = {&cut.tree, &cut.placements, &cut.models};
    for (uint32_t tag = 0; tag < 3; ++tag) {
        out.push_back(uint8_t(tag));
        Put32(&out, uint32_t(parts[tag]->size()));
        out.insert(out.end(), parts[tag]->begin(), parts[tag]->end());
    }
    if (cut.end) {
        out.push_back(255);
        Put32(&out, 0);
    }
    return out;
}

// A valid payload: one model of one box solid, one placement, a root with a
// low child holding it.
Cut ValidCut() {
    // The rejection cases rely on these offsets. In the models blob the solid count is at 0, the
    // solid's offset at 4, its flags at 8 and its plane count at 12; six planes of 16 bytes then
    // fill 16 to 112.
    Cut cut;
    Put32(&cut.models, 1);   // model at 0: one solid
    Put32(&cut.models, 8);   // at offset 8
    Put32(&cut.models, 4);   // solid: class 4
    Put32(&cut.models, 6);
    CPlane planes[6];
    SightBoxPlanes({-10, -10, -10}, {10, 10, 10}, planes);
    for (const CPlane& p : planes) {
        PutF(&cut.models, p.nx);
        PutF(&cut.models, p.ny);
        PutF(&cut.models, p.nz);
        PutF(&cut.models, p.d);
    }
    // One record of 56 bytes: the model's offset, twelve world-to-model factors and the id. The
    // rows take 100 off x and y, so in the world the box stands around (100, 100, 0).
    Put32(&cut.placements, 0);
    const float rows[12] = {1, 0, 0, -100, 0, 1, 0, -100, 0, 0, 1, 0};
    for (float v : rows)
        PutF(&cut.placements, v);
    Put32(&cut.placements, 5);
    // A node is low child, high child, split and count, 16 bytes in all, then its placement
    // indices; a child offset of 0 means none. The root holds no placement. Its child at 16 has
    // its count at 28 and its one index at 32, so the tree ends at 36.
    Put32(&cut.tree, 16);   // low child at 16
    Put32(&cut.tree, 0);
    PutF(&cut.tree, 500);
    Put32(&cut.tree, 0);
    Put32(&cut.tree, 0);
    Put32(&cut.tree, 0);
    PutF(&cut.tree, 500);
    Put32(&cut.tree, 1);
    Put32(&cut.tree, 0);
    return cut;
}

// Overwrites four bytes, low byte first. The caller must keep at + 4 within the blob, as the index
// is not checked.
void Set32(std::vector<uint8_t>* v, size_t at, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i)
        (*v)[at + i] = uint8_t(value >> (8 * i));
}

TEST(Sight, LoadRejectsPayloadsThatDoNotHoldTogether) {
    {
        // The uncut payload has to load and block first, or the rejections below could come from a
        // mistake in ValidCut. The box's near face is at x = 90 of 200, so 0.45.
        SightPtr sight = Load(Payload(ValidCut()));
        ASSERT_TRUE(sight);
        float fraction = 0;
        EXPECT_TRUE(SightQuery(sight.get(), {0, 100, 0}, {200, 100, 0}, 4, &fraction, 0));
        EXPECT_NEAR(fraction, 0.45f, 1e-4);
        SightSetState(sight.get(), 5, 1);
    }
    // Some values make 32-bit arithmetic wrap to a small number: offset 0xFFFFFFFC plus 8 is 4,
    // 0x40000000 table entries of 4 bytes come to 0, and 0x10000001 planes of 16 bytes come to 16.
    // Others miss by the least step: seven planes would need 16 + 7 * 16 = 128 bytes of the 112,
    // and a child at 36 starts right at the tree's end.
    struct Case {
        const char* name;
        void (*cut)(Cut*);
    };
    const Case cases[] = {
        {"magic", [](Cut* c) { c->magic = 0x53474855; }},
        {"version", [](Cut* c) { c->version = 1; }},
        {"no end record", [](Cut* c) { c->end = false; }},
        {"placements not whole", [](Cut* c) { c->placements.push_back(0); }},
        {"model offset past the blob", [](Cut* c) { Set32(&c->placements, 0, 200); }},
        {"model offset at the blob's end", [](Cut* c) { Set32(&c->placements, 0, uint32_t(c->models.size())); }},
        {"model of no solids", [](Cut* c) { Set32(&c->models, 0, 0); }},
        {"solid table past the blob", [](Cut* c) { Set32(&c->models, 0, 0x40000000); }},
        {"solid offset past the blob", [](Cut* c) { Set32(&c->models, 4, 1000); }},
        {"solid offset wrapping", [](Cut* c) { Set32(&c->models, 4, 0xFFFFFFFC); }},
        {"solid of no planes", [](Cut* c) { Set32(&c->models, 12, 0); }},
        {"planes past the blob", [](Cut* c) { Set32(&c->models, 12, 7); }},
        {"plane count overflowing", [](Cut* c) { Set32(&c->models, 12, 0x10000001); }},
        {"placement index past the array", [](Cut* c) { Set32(&c->tree, 32, 1); }},
        {"node count past the blob", [](Cut* c) { Set32(&c->tree, 28, 2); }},
        {"child pointing to itself", [](Cut* c) { Set32(&c->tree, 16, 16); }},
        {"child pointing back", [](Cut* c) { Set32(&c->tree, 20, 0); Set32(&c->tree, 16, 8); }},
        {"child pointing to the root", [](Cut* c) { Set32(&c->tree, 4, 0); Set32(&c->tree, 20, 0); Set32(&c->tree, 16, 16); Set32(&c->tree, 0, 16); Set32(&c->tree, 16, 0); Set32(&c->tree, 20, 4); }},
        {"child past the blob", [](Cut* c) { Set32(&c->tree, 4, 36); }},
        {"one child named twice", [](Cut* c) { Set32(&c->tree, 4, 16); }},
        {"child inside its node's list", [](Cut* c) { Set32(&c->tree, 0, 8); }},
        {"tree shorter than a node", [](Cut* c) { c->tree.resize(12); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh payload, so nothing carries over to the next. The lambdas
        // capture nothing, which lets them be plain function pointers.
        Cut cut = ValidCut();
        c.cut(&cut);
        EXPECT_FALSE(Load(Payload(cut))) << c.name;
    }
    // Truncated anywhere.
    const std::vector<uint8_t> whole = Payload(ValidCut());
    for (size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(Load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)))) << n;
}

// A payload can name far more solids than it holds (placements share a
// model, a model names one solid record many times): past the wide tree's
// bound the layer builds none, and thin queries walk the k-d tree.
TEST(Sight, SolidsNamedBeyondTheWideBoundWalkTheKdTree) {
    Cut cut = ValidCut();
    // Drops the solid count and the offset in front and keeps the solid's record, 8 + 96 = 104
    // bytes, to go behind a new table.
    std::vector<uint8_t> solid(cut.models.begin() + 8, cut.models.end());
    const uint32_t count = uint32_t(ISight::SIGHT_WIDE_MAX_SOLIDS) + 1;
    std::vector<uint8_t> models;
    Put32(&models, count);
    // All entries of the table name the one record that follows it. The blob is about 4 MB, yet it
    // names 1048577 solids, one more than the wide tree takes.
    const uint32_t solidAt = 4 + 4 * count;
    for (uint32_t i = 0; i < count; ++i)
        Put32(&models, solidAt);
    models.insert(models.end(), solid.begin(), solid.end());
    cut.models = models;
    SightPtr sight = Load(Payload(cut));
    ASSERT_TRUE(sight);
    EXPECT_FALSE(sight->useWide);
    float fraction = 0;
    EXPECT_TRUE(SightQuery(sight.get(), {0, 100, 0}, {200, 100, 0}, 4, &fraction, 0));
    EXPECT_NEAR(fraction, 0.45f, 1e-4);
}

// A thin segment skips a solid outside its box, so a box must hold the
// whole solid: a payload's solid that is not closed gets an infinite one.
TEST(Sight, BoundsHoldTheWholeSolidOrAreInfinite) {
    CPlane box[6];
    SightBoxPlanes({-10, -20, -30}, {10, 20, 0}, box);
    struct Case {
        const char* name;
        std::vector<CPlane> planes;
        bool finite;
    };
    std::vector<CPlane> many(box, box + 6);
    while (many.size() <= ISight::SIGHT_BOUNDED_PLANES)
        many.push_back(box[many.size() % 6]);
    // The cut removes the corner (10, 20), where 0.6 * 10 + 0.8 * 20 = 22 is above 12, but keeps
    // points such as (10, 0) and (-10, 20). So each face of the box is still touched, and the same
    // bounds are expected as for the whole box.
    std::vector<CPlane> slanted(box, box + 6);
    slanted.push_back({0.6f, 0.8f, 0, -12});
    // The empty solid asks for x <= -10 and x >= 10 at once. An infinite box rejects no segment,
    // so in these cases it costs time but cannot lose a hit.
    const Case cases[] = {
        {"box", {box, box + 6}, true},
        {"box with a corner cut off", slanted, true},
        {"open at the bottom", {box, box + 5}, false},
        {"a half-space", {box[0]}, false},
        {"a slab", {box[0], box[1]}, false},
        {"empty", {{1, 0, 0, 10}, {-1, 0, 0, 10}, box[2], box[3], box[4], box[5]}, false},
        {"not a number", {box[0], box[1], box[2], box[3], box[4], {0, 0, NAN, 0}}, false},
        {"a zero normal", {box[0], box[1], box[2], box[3], box[4], {0, 0, 0, 1}}, false},
        {"too many planes", many, false},
    };
    for (const Case& c : cases) {
        const ISight::Box b = ISight::SolidBounds(c.planes.data(), uint32_t(c.planes.size()));
        EXPECT_EQ(std::isfinite(b.lo.x) && std::isfinite(b.hi.z), c.finite) << c.name;
        if (!c.finite)
            continue;
        // Holds the box's corners, and not much more.
        EXPECT_LE(b.lo.x, -10) << c.name;
        EXPECT_LE(b.lo.y, -20) << c.name;
        EXPECT_LE(b.lo.z, -30) << c.name;
        EXPECT_GE(b.hi.x, 10) << c.name;
        EXPECT_GE(b.hi.y, 20) << c.name;
        EXPECT_GE(b.hi.z, 0) << c.name;
        EXPECT_GT(b.lo.x, -11) << c.name;
        EXPECT_LT(b.hi.z, 1) << c.name;
    }

    // A payload's solid open at its bottom blocks a segment far below the
    // planes it has, as brute force says.
    Cut cut = ValidCut();
    // Lowers the plane count to 5 and cuts off the sixth plane, which closed the box at z = 10, so
    // the solid goes down without end. At z = 5000 the segment still meets the face at x = 90 of
    // 200.
    Set32(&cut.models, 12, 5);
    cut.models.resize(16 + 5 * 16);
    SightPtr sight = Load(Payload(cut));
    ASSERT_TRUE(sight);
    float fraction = 0;
    EXPECT_TRUE(SightQuery(sight.get(), {0, 100, 5000}, {200, 100, 5000}, 4, &fraction, 0));
    EXPECT_NEAR(fraction, 0.45f, 1e-4);
}

TEST(Sight, BloatChecksTheStrippedHeader) {
    ModelTable table;
    std::vector<uint8_t> stripped = SightWriteStripped();
    TArray<uint8_t> out;
    // A map without placements is valid: it bloats from a null pointer and a count of 0, and the
    // payload loads as a layer with nothing in it.
    EXPECT_TRUE(SightBloat({0, 0, 10, 10}, nullptr, 0, ReadFromTable, &table, uint32_t(stripped.size()),
                           stripped.data(), &out));
    SightPtr sight = Load({out.begin(), out.end()});
    ASSERT_TRUE(sight);
    EXPECT_EQ(SightGetPlacementCount(sight.get()), 0u);
    // In order: nothing at all, one byte short, another version, one bit of the magic flipped, and
    // a wrong byte right after the two 32-bit fields, where the end record starts.
    const std::vector<uint8_t> bad[] = {
        {}, {stripped.begin(), stripped.end() - 1}, [&] { auto b = stripped; b[4] = 1; return b; }(),
        [&] { auto b = stripped; b[0] ^= 1; return b; }(), [&] { auto b = stripped; b[8] = 0; return b; }()};
    for (const std::vector<uint8_t>& b : bad) {
        // SightBloat appends to its output, so each case gets an array of its own.
        TArray<uint8_t> o;
        EXPECT_FALSE(SightBloat({0, 0, 10, 10}, nullptr, 0, ReadFromTable, &table, uint32_t(b.size()), b.data(), &o));
    }
}

}  // namespace
