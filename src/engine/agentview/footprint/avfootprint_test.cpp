// Footprints and the map trail: the splitter keeps every polygon's area and
// agrees with a reference clip, quads cut along the terrain's triangles,
// footprints spaced, ringed and evicted in their cells, and the trail's
// breadcrumbs.
#include "engine/agentview/footprint/avfootprint.h"

#include "engine/agentview/action/avaction_fixture.h"
#include "engine/map/record/maprecord.h"

#include <cmath>
#include <random>

namespace {

// The shoelace sum over the indexed corners, the last edge wrapping to the first. The sign is
// kept: corners listed from +x towards +y give a positive area, so a piece with reversed winding
// would lower a total instead of going unnoticed. Only x and y count.
double Area(const FpPoly& poly, const std::vector<FpVertex>& verts) {
    double sum = 0;
    for (uint32_t i = 0; i < poly.Count(); ++i) {
        const FpVertex& a = verts[poly[i]];
        const FpVertex& b = verts[poly[(i + 1) % poly.Count()]];
        sum += double(a.x) * b.y - double(b.x) * a.y;
    }
    return sum / 2;
}

// The reference: the part of a convex polygon on the plane's front
// (Sutherland-Hodgman).
std::vector<std::pair<double, double>> ClipFront(const std::vector<std::pair<double, double>>& poly,
                                                 const FpPlane& p) {
    // Points are held in double, so the reference adds no float rounding of its own to the
    // crossing points.
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto a = poly[i], b = poly[(i + 1) % poly.size()];
        const double da = p.nx * a.first + p.ny * a.second - p.d, db = p.nx * b.first + p.ny * b.second - p.d;
        // A corner exactly on the plane is kept here, and the crossing test below needs strictly
        // opposite signs, so such a corner is never emitted twice.
        if (da >= 0)
            out.push_back(a);
        if ((da > 0 && db < 0) || (da < 0 && db > 0)) {
            // The fraction of the edge at which the distance reaches zero: da = 3 and db = -1 give
            // t = 0.75, three quarters of the way from a to b.
            const double t = da / (da - db);
            out.push_back({a.first + (b.first - a.first) * t, a.second + (b.second - a.second) * t});
        }
    }
    return out;
}

// The same signed shoelace sum as Area, so results of the two can be compared without taking
// absolute values.
double AreaOf(const std::vector<std::pair<double, double>>& poly) {
    double sum = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto a = poly[i], b = poly[(i + 1) % poly.size()];
        sum += a.first * b.second - b.first * a.second;
    }
    return sum / 2;
}

TEST(PolySplitTest, SplittingKeepsTheAreaAndAgreesWithAReferenceClip) {
    // A fixed seed repeats the same polygons on each run, so a round number printed by a failure
    // can be reproduced.
    std::mt19937 random(127);
    std::uniform_real_distribution<float> coord(-200, 200), angle(0, 6.2831853f), radius(5, 120);
    for (int round = 0; round < 500; ++round) {
        // A random convex polygon: points on a circle in angle order.
        const float cx = coord(random), cy = coord(random), r = radius(random);
        // Three to ten corners. Rounds with nine or ten pass the eight inline indices of FpPoly
        // and so cover its heap part too.
        std::vector<float> angles(3 + round % 8);
        for (float& a : angles)
            a = angle(random);
        std::sort(angles.begin(), angles.end());
        std::vector<FpVertex> verts;
        FpPoly poly;
        std::vector<std::pair<double, double>> reference;
        for (float a : angles) {
            // u and v are the corner's place on the unit circle, which gives the interpolation
            // check below a known bound.
            verts.push_back({cx + r * std::cos(a), cy + r * std::sin(a), 0, std::cos(a), std::sin(a)});
            poly.Add(uint32_t(verts.size() - 1));
            // The reference takes the coordinates already rounded to float, so both clips start
            // from identical corners.
            reference.push_back({verts.back().x, verts.back().y});
        }
        const float na = angle(random);
        // The plane runs through a point at most 50 units from the centre in x and in y. With
        // radii from 5 to 120, some planes cut the polygon and others miss it.
        const FpPlane plane{std::cos(na), std::sin(na), std::cos(na) * (cx + coord(random) / 4) +
                                                            std::sin(na) * (cy + coord(random) / 4)};
        FpPoly front, back;
        const double whole = Area(poly, verts);
        if (!PolySplit(poly, plane, &verts, &front, &back)) {
            // No split means one side holds everything, so the reference must find either almost
            // no area in front or almost the whole of it.
            const double clipped = AreaOf(ClipFront(reference, plane));
            EXPECT_TRUE(std::fabs(clipped) < 1e-6 * std::fabs(whole) + 1e-3 ||
                        std::fabs(clipped - whole) < 1e-4 * std::fabs(whole) + 1e-3)
                << round;
            continue;
        }
        // The halves must add up to the whole, and the front must also match the reference; the
        // sum alone would not notice front and back being swapped.
        const double a = Area(front, verts), b = Area(back, verts);
        EXPECT_NEAR(a + b, whole, 1e-4 * std::fabs(whole) + 1e-3) << round;
        EXPECT_NEAR(a, AreaOf(ClipFront(reference, plane)), 1e-3 * std::fabs(whole) + 1e-2) << round;
        // Crossing points carry their interpolated u and v: on the circle's
        // chord, so within the unit square.
        for (uint32_t i = 0; i < front.Count(); ++i) {
            EXPECT_LE(std::fabs(verts[front[i]].u), 1.0001f);
            EXPECT_LE(std::fabs(verts[front[i]].v), 1.0001f);
        }
    }
}

TEST(PolySplitTest, QuadsAreCutAlongTheTerrainsTriangles) {
    struct Case {
        float x, y, halfLength, halfWidth;
        size_t minPieces, maxPieces;
    };
    // The bounds allow for how the cuts fall. The print on the corner (96, 96) is cut by both grid
    // lines into four, and the diagonal y = x then halves two of those, giving six pieces.
    const Case cases[] = {
        {48 + 5, 48 - 5, 7, 3.5f, 1, 2},     // inside one square: its diagonal only
        {20, 70, 7, 3.5f, 1, 2},
        {96, 48, 7, 3.5f, 2, 6},             // across a grid line
        {96, 96, 7, 3.5f, 4, 12},            // on a corner
        {300, 300, 70, 35, 8, 400},          // a large print over many squares
    };
    for (const Case& c : cases) {
        // The corners run in the order that Area counts as positive, so the total can be compared
        // directly with length times width.
        const FpVertex quad[4] = {{c.x - c.halfLength, c.y - c.halfWidth, 0, 0, 0},
                                  {c.x + c.halfLength, c.y - c.halfWidth, 0, 1, 0},
                                  {c.x + c.halfLength, c.y + c.halfWidth, 0, 1, 1},
                                  {c.x - c.halfLength, c.y + c.halfWidth, 0, 0, 1}};
        std::vector<FpVertex> verts;
        std::vector<FpPoly> pieces;
        FootprintCutQuad(quad, &verts, &pieces);
        EXPECT_GE(pieces.size(), c.minPieces) << c.x;
        EXPECT_LE(pieces.size(), c.maxPieces) << c.x;
        double area = 0;
        for (const FpPoly& piece : pieces) {
            area += Area(piece, verts);
            // No piece crosses a grid line or a diagonal: all its corners
            // lie in one triangle of one square.
            double sx = 0, sy = 0;
            for (uint32_t i = 0; i < piece.Count(); ++i) {
                sx += verts[piece[i]].x;
                sy += verts[piece[i]].y;
            }
            // The average of a convex piece's corners lies inside it, so it picks the square and
            // the half reliably even when the corners themselves sit on a border.
            sx /= piece.Count();
            sy /= piece.Count();
            const double gx = std::floor(sx / 96) * 96, gy = std::floor(sy / 96) * 96;
            const bool upper = (sy - gy) > (sx - gx);
            for (uint32_t i = 0; i < piece.Count(); ++i) {
                const FpVertex& v = verts[piece[i]];
                EXPECT_GE(v.x, gx - 1e-3);
                EXPECT_LE(v.x, gx + 96 + 1e-3);
                EXPECT_GE(v.y, gy - 1e-3);
                EXPECT_LE(v.y, gy + 96 + 1e-3);
                if (upper)
                    EXPECT_GE((v.y - gy) - (v.x - gx), -1e-3) << c.x;
                else
                    EXPECT_LE((v.y - gy) - (v.x - gx), 1e-3) << c.x;
            }
        }
        // Together with the containment checks, the total shows that no part of the quad is lost
        // or covered twice.
        EXPECT_NEAR(area, 4.0 * c.halfLength * c.halfWidth, 1e-2) << c.x;
    }
}

// Starts the footprints after the base scene is up and shuts them down before it goes. Tests place
// their steps relative to m_rect, the map's bounds, so they do not depend on where the map lies.
class AvFootprintTest : public AvActionFixture {
protected:
    void SetUp() override {
        AvActionFixture::SetUp();
        AvFootprintInit();
        MapGetRect(&m_rect);
    }
    void TearDown() override {
        AvFootprintShutdown();
        AvActionFixture::TearDown();
    }
    // Leaves a print of normal size on plane 0 at height -100, facing +x, so its length lies along
    // x and its width along y.
    void Step(float x, float y, int foot = 0) {
        const MapPoint point{x, y, 0};
        const float pos[3] = {x, y, -100}, dir[2] = {1, 0};
        AvFootprintAdd(&point, pos, dir, 1.0f, foot);
    }
    CRect m_rect{};
};

TEST_F(AvFootprintTest, FootprintsAreSpacedAndLieOnTheGround) {
    const float x = m_rect.x0 + 500, y = m_rect.y0 + 500;
    Step(x, y);
    Step(x + 2.9f, y);   // too close to the last
    FootprintCellInfo info{};
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.footprints, 1u);
    // The refused step left nothing to measure from, so this one is 3 units from the first print.
    // That equals FOOTPRINT_MIN_STEP, which is enough.
    Step(x + 3.0f, y);
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.footprints, 2u);
    EXPECT_EQ(info.indices % 3, 0u);
    // The height range is the step's z of -100 widened by the half length of 7 both ways.
    EXPECT_FLOAT_EQ(info.zMin, -107.0f);
    EXPECT_FLOAT_EQ(info.zMax, -93.0f);
    // Every vertex one unit above the ground (the field lies at -100).
    for (const FpVertex& v : AvFootprintCellTriangles(x, y))
        EXPECT_FLOAT_EQ(v.z, -101.0f);
    // Off the map, off plane 0 and with bad values: nothing.
    Step(m_rect.x0 + 3, y);
    // The step just above is centred inside the map, but its back end, 7 units behind, would lie
    // at x0 - 4. The next three are 100 units or more from the last print, so spacing cannot be
    // what refuses them.
    const MapPoint raised{x + 100, y, 2};
    const float pos[3] = {x + 100, y, -100}, dir[2] = {1, 0}, none[2] = {0, 0};
    AvFootprintAdd(&raised, pos, dir, 1.0f, 0);
    const MapPoint ground{x + 200, y, 0};
    const float far[3] = {x + 200, y, -100};
    AvFootprintAdd(&ground, far, none, 1.0f, 0);
    AvFootprintAdd(&ground, far, dir, std::nanf(""), 0);
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.footprints, 2u);
    EXPECT_EQ(AvFootprintCellCount(), 1u);
}

TEST_F(AvFootprintTest, AFullCellDropsItsOldestFootprints) {
    const float x = m_rect.x0 + 3072 * 1 + 48 + 5, y = m_rect.y0 + 3072 + 48;
    FootprintCellInfo info{};
    // Prints inside one terrain square's half: a few vertices each.
    Step(x, y);
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    const uint32_t each = info.liveVertices;
    ASSERT_GT(each, 0u);
    // Whole prints that fit in the ring: at 7 vertices each, 512 / 7 gives 73 prints and 511
    // vertices.
    const uint32_t fit = FOOTPRINT_CELL_VERTICES / each;
    // Steps alternate between two spots 4 units apart, one per foot. Each foot keeps returning to
    // its own spot, so the expected count holds only if spacing is measured from the last print of
    // either foot.
    for (uint32_t i = 1; i < fit; ++i)
        Step(x + float(i % 2) * 4.0f, y, int(i % 2));
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.footprints, fit);
    EXPECT_LT(info.vertices, FOOTPRINT_CELL_VERTICES + 1);
    // The next one passes 512: the oldest goes and its slots are reused.
    Step(x + float(fit % 2) * 4.0f, y, int(fit % 2));
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.vertices, FOOTPRINT_CELL_VERTICES);
    EXPECT_LE(info.liveVertices, FOOTPRINT_CELL_VERTICES);
    // One print went and one came, so the count stays the same.
    EXPECT_EQ(info.footprints, fit);
    EXPECT_EQ(info.liveVertices, fit * each);
    // The shifting y can change how many vertices a print is cut into, so from here only the full
    // ring and whole triangles are checked, not the number of prints.
    for (int i = 0; i < 200; ++i)
        Step(x + float(i % 2) * 4.0f, y + float(i % 3) * 0.5f, i % 2);
    ASSERT_TRUE(AvFootprintCellAt(x, y, &info));
    EXPECT_EQ(info.vertices, FOOTPRINT_CELL_VERTICES);
    EXPECT_EQ(info.indices % 3, 0u);
}

TEST_F(AvFootprintTest, CellsAroundTheCameraAreDrawn) {
    const float x = m_rect.x0 + 100, y = m_rect.y0 + 100;
    Step(x, y);
    // Three cells further along x, too far from the camera to be listed.
    Step(x + 3072 * 3, y);
    AvSetCamera({x, y, -600}, {x + 10, y, -100});
    TArray<HGrModel> list;
    AvFootprintsDraw(&list);
    EXPECT_EQ(list.Count(), 1u);
    // The list's references belong to the caller, so they are closed before the array is freed.
    for (uint32_t i = 0; i < list.Count(); ++i)
        HandleClose(list[i]);
    list.Free();
}

TEST_F(AvFootprintTest, TheTrailLeavesBreadcrumbs1152Apart) {
    uint32_t columns = 0, rows = 0;
    const uint16_t* grid = AvGetMapImage(&columns, &rows);
    ASSERT_TRUE(grid);
    // A partly covered last cell still gets a column: a width of 3000 gives floor(2.6) + 1 = 3.
    EXPECT_EQ(columns, uint32_t(std::floor((m_rect.x1 - m_rect.x0) / 1152)) + 1);
    auto marks = [&] {
        uint32_t n = 0;
        // A breadcrumb always has its 0x8000 bit set, so even one with both offsets zero differs
        // from an empty cell.
        for (uint32_t i = 0; i < columns * rows; ++i)
            n += grid[i] != 0;
        return n;
    };
    const float x = m_rect.x0 + 100, y = m_rect.y0 + 100;
    const float first[2] = {x, y};
    AvMapTrailMark(first);
    EXPECT_EQ(marks(), 1u);
    // 100 / 1152 * 63 is 5.47, so both offsets are 5 and the word is 0x8000 + 320 + 5 = 0x8145.
    EXPECT_EQ(grid[0], 0x8000 + (uint16_t(std::floor(100.0f / 1152 * 63)) << 6) + uint16_t(std::floor(100.0f / 1152 * 63)));
    // A walk within 1152 of it adds nothing, even in the next cells.
    for (float d = 0; d < 1140; d += 50) {
        const float p[2] = {x + d, y};
        AvMapTrailMark(p);
    }
    EXPECT_EQ(marks(), 1u);
    const float reach[2] = {x + 1200, y};
    AvMapTrailMark(reach);
    EXPECT_EQ(marks(), 2u);
    // Outside the map: nothing.
    const float outside[2] = {m_rect.x1 + 10, y};
    AvMapTrailMark(outside);
    EXPECT_EQ(marks(), 2u);
}

}  // namespace
