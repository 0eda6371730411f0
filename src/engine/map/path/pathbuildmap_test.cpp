/*
 * Builds pathing maps from wall segments and seeds, loads them and checks the result against plain
 * geometry. Walls made with BuildSeg and AddPolygon go into a PathGathered, which PathBuilt feeds
 * to PathBloatSteps through the GiveGathered callback, handing the resulting bytes to PathLoad.
 * The tests then compare area, point location and found routes with brute-force answers worked out
 * from the same walls or trapezoids. Other tests expect a failed bloat with a logged line, or
 * follow the checksum from one build into the next. The loaded path has to be checked for null
 * before its static data is read.
 */
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathdata.h"

#include "base/rtl/log/log_testing.h"
#include "engine/map/services/mapreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Orders the two ends so that upper has the greater y, or the greater x when the heights are
// equal, and derives vector as lower minus upper. For example, (0, 0) to (400, 0) gives upper
// (400, 0), lower (0, 0) and vector (-400, 0). The builder refuses a segment whose vector
// disagrees with its ends, so change the ends and the vector together.
PathBuildSegment BuildSeg(double x0, double y0, double x1, double y1, uint16_t map = 0, int16_t portal = -1) {
    const bool firstUpper = y0 > y1 || (y0 == y1 && x0 >= x1);
    PathBuildSegment s;
    s.upper = firstUpper ? PathBuildPoint{x0, y0} : PathBuildPoint{x1, y1};
    s.lower = firstUpper ? PathBuildPoint{x1, y1} : PathBuildPoint{x0, y0};
    s.vector = {s.lower.x - s.upper.x, s.lower.y - s.upper.y};
    s.map = map;
    s.portal = portal;
    return s;
}

// Appends one wall per corner, wall i running from corner i to the next, with the modulo closing
// the ring back to corner 0. The order matters to tests that later pick a wall by its position.
void AddPolygon(std::vector<PathBuildSegment>* s, const std::vector<PathBuildPoint>& p, uint16_t map = 0) {
    for (size_t i = 0; i < p.size(); ++i) {
        const PathBuildPoint& a = p[i];
        const PathBuildPoint& b = p[(i + 1) % p.size()];
        s->push_back(BuildSeg(a.x, a.y, b.x, b.y, map));
    }
}

// Writes the small input chunk that the bloat expands: signature, version and a number, then a
// seeds tag with a zero, a checksum tag with the given value, and two closing bytes. The checksum
// is the one part that varies, and it decides whether the loaded data counts as valid.
std::vector<uint8_t> StrippedPayload(uint32_t checksum = 0) {
    TArray<uint8_t> b;
    MapWriteU32(&b, PATH_DATA_SIGNATURE);
    MapWriteU8(&b, uint8_t(PATH_DATA_VERSION));
    MapWriteU32(&b, 7);
    MapWriteU8(&b, uint8_t(PATH_TAG_SEEDS));
    MapWriteU16(&b, 0);
    MapWriteU8(&b, uint8_t(PATH_TAG_CHECKSUM));
    MapWriteU32(&b, checksum);
    MapWriteU8(&b, 0);
    MapWriteU8(&b, 255);
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Stands in for the gathering step: the context is a ready PathGathered, copied out whole, and the
// list of points passed in is ignored. Because it copies, the caller's input stays intact.
bool GiveGathered(void* context, const std::vector<PathBuildPoint>&, PathGathered* out) {
    *out = *static_cast<const PathGathered*>(context);
    return true;
}

// Bloat and load are given the same rectangle, and it encloses the walls these tests build.
const CRect BUILD_RECT = {-4096, -4096, 4096, 4096};

// The gathered input bloated, then imported.
struct PathBuilt {
    TArray<uint8_t> bytes;
    // Owned by this object. It stays null when the bloat fails, so tests assert on it before
    // calling Data, Area or Holding, which dereference it unchecked.
    PathState* path = nullptr;
    bool bloated = false;

    // Takes the input by value, so one PathGathered can serve several builds and the callback's
    // context pointer stays valid throughout the bloat. A failed bloat returns early, leaving
    // nothing to load.
    explicit PathBuilt(PathGathered gathered, uint32_t placements = 0, const CCircle* circles = nullptr) {
        const std::vector<uint8_t> strip = StrippedPayload();
        bloated = PathBloatSteps(uint32_t(strip.size()), strip.data(), BUILD_RECT, GiveGathered, &gathered,
                                 placements, circles, nullptr, &bytes);
        if (!bloated)
            return;
        const uint32_t guid[4] = {1, 2, 3, 4};
        path = PathLoad(guid, BUILD_RECT, bytes.Count(), bytes.Ptr(), nullptr);
    }
    ~PathBuilt() {
        if (path)
            PathDestroy(path);
    }
    // Copying is ruled out because two objects holding one path would both destroy it.
    PathBuilt(const PathBuilt&) = delete;
    PathBuilt& operator=(const PathBuilt&) = delete;

    const PathStaticData& Data() const { return *path->staticData; }
    // Sums each trapezoid as the mean of its top and bottom widths times its height. With a top of
    // 100, a bottom of 200 and a height of 50, that adds 0.5 * 300 * 50 = 7500. Overlapping
    // trapezoids would be counted twice, so an exact total also speaks against overlaps.
    double Area(uint32_t map) const {
        double area = 0;
        const PathMap& m = Data().map[map];
        for (uint32_t i = 0; i < m.trapezoidCount; ++i) {
            const PathTrapezoid& t = Data().trapezoids[m.firstTrapezoid + i];
            area += 0.5 * ((t.topRightX - t.topLeftX) + (t.bottomRightX - t.bottomLeftX)) * (t.topY - t.bottomY);
        }
        return area;
    }
    // Brute force: the trapezoids of the map that hold the point.
    std::vector<uint32_t> Holding(uint32_t map, float x, float y) const {
        std::vector<uint32_t> found;
        const PathMap& m = Data().map[map];
        for (uint32_t i = 0; i < m.trapezoidCount; ++i)
            if (PathPointInTrapezoid({x, y}, Data().trapezoids[m.firstTrapezoid + i]))
                found.push_back(m.firstTrapezoid + i);
        return found;
    }
};

// The vertex count of the first map's header: after the 12-byte header,
// tag 7 (5 + 2 bytes), tag 8 (5 + 4 bytes), tag 0 (5 bytes) and +4.
uint32_t BuiltVertexCount(const TArray<uint8_t>& bytes) {
    // The offsets add up to 37 bytes, which holds only while the chunks ahead of the map keep
    // these exact sizes. A change to what the bloat writes first has to be followed here.
    return EndianLoad32(bytes.Ptr() + 12 + 7 + 9 + 5 + 4);
}

// Leaves portals and pathable props at their defaults. The arguments are taken by value, so a test
// can pass the same wall list to several rooms.
PathGathered Room(std::vector<PathBuildSegment> segments, std::vector<PathBuildSeed> seeds) {
    PathGathered g;
    g.segments = std::move(segments);
    g.seeds = std::move(seeds);
    return g;
}

// Counts the edges crossed by a ray going right from the point; an odd count means inside. In the
// 1000 by 800 room, the point (100, 100) crosses the right wall but not the left one, so it is
// inside.
bool InsidePolygon(const std::vector<PathBuildPoint>& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        // An edge counts only when its ends lie on different sides of the height y. That skips
        // horizontal edges, which would divide by zero, and counts a corner shared by two edges
        // consistently.
        if ((poly[i].y > y) != (poly[j].y > y) &&
            x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
            in = !in;
    }
    return in;
}

TEST(PathBuildMaps, RoomsPillarsAndUnseededRegions) {
    const std::vector<PathBuildPoint> outer = {{0, 0}, {1000, 0}, {1000, 800}, {0, 800}};
    const std::vector<PathBuildPoint> pillar = {{300, 300}, {500, 250}, {450, 500}};
    const std::vector<PathBuildPoint> other = {{2000, 0}, {2600, 100}, {2300, 700}};
    std::vector<PathBuildSegment> walls;
    AddPolygon(&walls, outer);
    AddPolygon(&walls, pillar);
    AddPolygon(&walls, other);
    // The one seed lies in the room, outside the pillar. Nothing seeds the separate triangle, so
    // its inside must not become part of the map.
    PathBuilt built(Room(walls, {{100, 100, 0}}));
    ASSERT_TRUE(built.bloated);
    ASSERT_NE(built.path, nullptr);
    ASSERT_EQ(PathGetMapCount(built.path), 1u);
    // The walkable area is the room less the pillar; the unseeded triangle
    // is gone.
    const double pillarArea = 0.5 * std::fabs((500 - 300) * (500 - 300) - (450 - 300) * (250 - 300));
    EXPECT_NEAR(built.Area(0), 1000.0 * 800 - pillarArea, 1.0);
    // A fixed generator seed repeats the same points on each run. The ranges reach past the room
    // and over the unseeded triangle, so points off the map are tried as well.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ux(-200, 2800), uy(-200, 1000);
    for (int i = 0; i < 4000; ++i) {
        const float x = ux(rng), y = uy(rng);
        const bool walkable = InsidePolygon(outer, x, y) && !InsidePolygon(pillar, x, y);
        const std::vector<uint32_t> holding = built.Holding(0, x, y);
        const uint32_t located = PathFindTrapezoid(built.path, {x, y, 0, PATH_NO_TRAPEZOID});
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        // The search may return any one of the trapezoids that hold the point, since neighbours
        // share edges. When it finds none, the brute force must find none either.
        if (located != PATH_NONE) {
            EXPECT_NE(std::find(holding.begin(), holding.end(), located), holding.end());
        } else {
            EXPECT_TRUE(holding.empty());
        }
        // Away from the walls, the map agrees with the polygons.
        bool nearWall = false;
        for (const PathBuildSegment& w : walls) {
            const double dx = w.vector.x, dy = w.vector.y;
            // Projects the point onto the wall and clamps to its ends, giving the nearest point of
            // the segment rather than of the endless line.
            const double t = std::clamp(((x - w.upper.x) * dx + (y - w.upper.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            const double ex = w.upper.x + t * dx - x, ey = w.upper.y + t * dy - y;
            // Compares squared distances, so points within one unit of a wall are left out, where
            // float rounding could put the map and the polygons on different sides.
            nearWall |= ex * ex + ey * ey < 1.0;
        }
        if (!nearWall) {
            EXPECT_EQ(located != PATH_NONE, walkable);
        }
    }
}

TEST(PathBuildMaps, RepeatedWallsAndSharedEnds) {
    struct Case {
        const char* name;
        std::vector<PathBuildSegment> walls;
    };
    std::vector<PathBuildSegment> square;
    AddPolygon(&square, {{0, 0}, {400, 0}, {400, 400}, {0, 400}});
    std::vector<PathBuildSegment> doubled = square;
    doubled.push_back(BuildSeg(100, 0, 300, 0));     // lies on the bottom wall
    doubled.push_back(BuildSeg(0, 400, 400, 400));   // the top wall again
    PathBuilt plain(Room(square, {{200, 200, 0}}));
    PathBuilt repeated(Room(doubled, {{200, 200, 0}}));
    ASSERT_NE(plain.path, nullptr);
    ASSERT_NE(repeated.path, nullptr);
    // Walls lying on top of others must not split the floor any further, so the counts match
    // exactly and not just the area.
    EXPECT_EQ(plain.Data().map[0].trapezoidCount, repeated.Data().map[0].trapezoidCount);
    EXPECT_NEAR(repeated.Area(0), 400.0 * 400, 0.5);
    // Four corners, each shared by two walls: four vertices, and the same
    // point-location graph with the repeated walls.
    EXPECT_EQ(BuiltVertexCount(plain.bytes), 4u);
    // The extra piece from (100, 0) to (300, 0) ends in the middle of the bottom wall, yet its
    // ends must not appear as vertices.
    EXPECT_EQ(BuiltVertexCount(repeated.bytes), 4u);
    EXPECT_EQ(plain.Data().map[0].xNodeCount, repeated.Data().map[0].xNodeCount);
    EXPECT_EQ(plain.Data().map[0].yNodeCount, repeated.Data().map[0].yNodeCount);
}

TEST(PathBuildMaps, SearchOnBuiltMapsKeepsToTheFloor) {
    // A room split by a wall with a door: paths go through the door.
    std::vector<PathBuildSegment> walls;
    AddPolygon(&walls, {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}});
    // The two wall pieces leave a door between y 250 and 350. The short walls at x 590 to 600 give
    // each side of the door a ledge, so the route also has corners to clear there.
    walls.push_back(BuildSeg(600, 0, 600, 250));
    walls.push_back(BuildSeg(600, 350, 600, 600));
    walls.push_back(BuildSeg(590, 250, 600, 250));
    walls.push_back(BuildSeg(590, 350, 600, 350));
    PathBuilt built(Room(walls, {{100, 100, 0}}));
    ASSERT_NE(built.path, nullptr);
    const PathPoint start = {100, 500, 0, PATH_NO_TRAPEZOID};
    const PathPoint goal = {1100, 500, 0, PATH_NO_TRAPEZOID};
    PathPoint out[64];
    uint32_t count = 0;
    PathFind(built.path, start, goal, 1e6f, 64, &count, out);
    // Start and goal are both at y 500, where the straight line hits the wall, so a valid route
    // needs at least one bend before the goal.
    ASSERT_GE(count, 2u);
    EXPECT_NEAR(out[count - 1].x, goal.x, 0.01f);
    EXPECT_NEAR(out[count - 1].y, goal.y, 0.01f);
    // The path crosses the wall x = 600 in the door's gap and crosses no
    // wall on the way.
    bool throughDoor = false;
    // Begins at the start point so that the first leg is tested too.
    PathPoint prev = start;
    for (uint32_t i = 0; i < count; ++i) {
        // A product of zero or less means that the step reaches or crosses x = 600. The second
        // condition keeps steps along the wall from dividing by zero below. A step from (500, 400)
        // to (700, 200) gives t = 0.5 and y = 300, inside the door.
        if ((prev.x - 600) * (out[i].x - 600) <= 0 && prev.x != out[i].x) {
            const float t = (600 - prev.x) / (out[i].x - prev.x);
            const float y = prev.y + t * (out[i].y - prev.y);
            // The extra 0.1 allows for rounding when the route bends right at a door corner.
            throughDoor |= y >= 249.9f && y <= 350.1f;
        }
        for (const PathBuildSegment& w : walls) {
            const double ax = prev.x, ay = prev.y, bx = out[i].x, by = out[i].y;
            // The sign of this cross product tells on which side of the line p to q the point r
            // lies; zero means on the line.
            auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
                return (qx - px) * (ry - py) - (qy - py) * (rx - px);
            };
            const double d1 = side(ax, ay, bx, by, w.upper.x, w.upper.y);
            const double d2 = side(ax, ay, bx, by, w.lower.x, w.lower.y);
            const double d3 = side(w.upper.x, w.upper.y, w.lower.x, w.lower.y, ax, ay);
            const double d4 = side(w.upper.x, w.upper.y, w.lower.x, w.lower.y, bx, by);
            // Two segments truly cross when each has its ends on opposite sides of the other,
            // making both products negative. Touching a corner gives a product near zero and is
            // allowed, as shortest routes bend at corners.
            EXPECT_FALSE(d1 * d2 < -1e-3 && d3 * d4 < -1e-3) << "step " << i;
        }
        prev = out[i];
    }
    EXPECT_TRUE(throughDoor);
}

// Scatters up to 14 walls, which may cross or touch each other, inside a square room for twelve
// fixed seeds. The walkable shape is not known beforehand, so point location is checked against
// the trapezoids themselves.
TEST(PathBuildMaps, RandomWallsAgreeWithBruteForceLocation) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> coord(1, 99);
        std::vector<PathBuildSegment> walls;
        AddPolygon(&walls, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
        for (int k = 0; k < 14; ++k) {
            const int x0 = coord(rng) * 10, y0 = coord(rng) * 10;
            int x1 = coord(rng) * 10, y1 = coord(rng) * 10;
            // Every third wall is made horizontal, so that vertices sharing one height, an awkward
            // case for a sweep by height, turn up in each layout.
            if (k % 3 == 0)
                y1 = y0;
            // A wall with both ends at one point has no direction, so it is left out.
            if (x0 == x1 && y0 == y1)
                continue;
            walls.push_back(BuildSeg(x0, y0, x1, y1));
        }
        // Wall ends lie on multiples of 10 from 10 to 990. Adding 3 and 7 keeps seeds off that
        // grid, so none falls on a wall end or on a horizontal or vertical wall.
        std::vector<PathBuildSeed> seeds;
        for (int k = 0; k < 6; ++k)
            seeds.push_back({coord(rng) * 10.0 + 3, coord(rng) * 10.0 + 7, 0});
        PathBuilt built(Room(walls, seeds));
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        ASSERT_TRUE(built.bloated);
        ASSERT_NE(built.path, nullptr);
        // Only an upper bound, because walls can close off pockets that no seed reaches. The outer
        // square is the limit, and overlapping trapezoids could push the sum past it.
        EXPECT_LE(built.Area(0), 1000.0 * 1000 + 1);
        std::uniform_real_distribution<float> u(-50, 1050);
        for (int i = 0; i < 1500; ++i) {
            const float x = u(rng), y = u(rng);
            const std::vector<uint32_t> holding = built.Holding(0, x, y);
            const uint32_t located = PathFindTrapezoid(built.path, {x, y, 0, PATH_NO_TRAPEZOID});
            if (located != PATH_NONE) {
                EXPECT_NE(std::find(holding.begin(), holding.end(), located), holding.end()) << x << ", " << y;
            } else {
                EXPECT_TRUE(holding.empty()) << x << ", " << y;
            }
            // Nothing outside the outer square can be walkable, whatever the inner walls look
            // like.
            if (x < 0 || y < 0 || x > 1000 || y > 1000) {
                EXPECT_TRUE(holding.empty());
            }
        }
        // Every seed's trapezoid is on the map.
        for (const PathBuildSeed& s : seeds) {
            PathPoint p = {float(s.x), float(s.y), 0, PATH_NO_TRAPEZOID};
            EXPECT_TRUE(PathIsPointOnMap(built.path, p));
        }
    }
}

TEST(PathBuildMaps, DeckJoinedToTheGroundByPortals) {
    // Ground: a room with an opening on its right side that is a portal to
    // map 1, a deck on the other side of it.
    PathGathered g;
    AddPolygon(&g.segments, {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}});
    // AddPolygon puts the edge from corner 1 to corner 2 second, which is the right wall. It is
    // replaced by two solid pieces and a portal piece from y 400 to 600.
    g.segments.erase(g.segments.begin() + 1);   // the right wall, x = 1000
    g.segments.push_back(BuildSeg(1000, 0, 1000, 400));
    g.segments.push_back(BuildSeg(1000, 600, 1000, 1000));
    g.segments.push_back(BuildSeg(1000, 400, 1000, 600, 0, 0));
    g.portals.push_back({0, 1, 5, 3, {0, 0}});
    // The deck, map 1: from x 1000 to 1500 between y 400 and 600.
    g.segments.push_back(BuildSeg(1000, 400, 1000, 600, 1, 0));
    g.segments.push_back(BuildSeg(1000, 600, 1500, 600, 1));
    g.segments.push_back(BuildSeg(1500, 600, 1500, 400, 1));
    g.segments.push_back(BuildSeg(1500, 400, 1000, 400, 1));
    g.portals.push_back({1, 0, 5, 3, {0, 0}});
    // Each map needs its own seed, as a flood on the ground does not fill the deck.
    g.seeds = {{500, 500, 0}, {1200, 500, 1}};
    // Two props for two maps; more props than maps makes the bloat fail.
    g.pathableProps = {0, 7};
    PathBuilt built(g);
    ASSERT_TRUE(built.bloated);
    ASSERT_NE(built.path, nullptr);
    ASSERT_EQ(PathGetMapCount(built.path), 2u);
    EXPECT_NEAR(built.Area(1), 500.0 * 200, 0.5);
    const PathStaticData& d = built.Data();
    ASSERT_EQ(d.map[0].portalCount, 1u);
    ASSERT_EQ(d.map[1].portalCount, 1u);
    // The ground's portal must have found its partner on the deck and have trapezoids along it, or
    // no route could pass from one map to the other.
    EXPECT_NE(d.portals[d.map[0].firstPortal].pair, PATH_NONE);
    EXPECT_GT(d.portals[d.map[0].firstPortal].trapezoidCount, 0u);
    // A path from the ground onto the deck crosses the portal.
    PathPoint out[32];
    uint32_t count = 0;
    PathFind(built.path, {200, 500, 0, PATH_NO_TRAPEZOID}, {1400, 500, 1, PATH_NO_TRAPEZOID}, 1e6f, 32, &count, out);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(out[count - 1].map, 1u);
    EXPECT_NEAR(out[count - 1].x, 1400, 0.01f);
}

// Each case spoils one thing in an otherwise good square room, then expects both a failed bloat
// and a matching log line.
TEST(PathBuildMaps, FailuresAreLoggedAndFailTheBloat) {
    struct Case {
        const char* name;
        PathGathered gathered;
        const char16_t* line;
    };
    std::vector<PathBuildSegment> square;
    AddPolygon(&square, {{0, 0}, {400, 0}, {400, 400}, {0, 400}});
    std::vector<Case> cases;
    {
        PathGathered g = Room(square, {{200, 200, 0}});
        // Two pathable props against a single map.
        g.pathableProps = {0, 3};
        cases.push_back({"fewer maps than pathable props", g, u"pathable props but only 1 pathing maps"});
    }
    {
        PathGathered g = Room(square, {{200, 200, 0}});
        // Walls exist for maps 0 and 2 but none for map 1.
        g.segments.push_back(BuildSeg(0, 0, 5, 5, 2));
        cases.push_back({"a gap in the map indices", g, u"map index 2"});
    }
    {
        PathGathered g = Room(square, {{200, 200, 0}});
        // The room has no portals at all, so any index is out of range.
        g.segments[0].portal = 3;
        cases.push_back({"a portal index past the portals", g, u"map index 0"});
    }
    {
        // This seed is outside the square but within the world's limits, so it is not skipped like
        // the far one at the end of the test; it fails the build.
        PathGathered g = Room(square, {{5000, 5000, 0}});
        cases.push_back({"a seed outside every wall", g, u"Infinite trapezoid bounds"});
    }
    {
        PathGathered g = Room(square, {{200, 200, 0}});
        // The last wall is the left one, whose vector goes from (0, -400) to (1, -400) while its
        // ends stay put.
        g.segments.back().vector.x += 1;
        cases.push_back({"a vector that is not lower - upper", g, u"map index 0"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to exist before the build to see its lines, and a fresh one for each
        // case keeps an earlier case's message from satisfying a later one.
        LogCapture log;
        PathBuilt built(c.gathered);
        EXPECT_FALSE(built.bloated);
        EXPECT_TRUE(log.Saw(c.line));
    }
    // A seed beyond the world's limits is skipped with a line; the others
    // still build.
    LogCapture log;
    PathBuilt built(Room(square, {{200, 200, 0}, {200000, 5, 0}}));
    EXPECT_TRUE(built.bloated);
    EXPECT_TRUE(log.Saw(u"outside the world"));
}

TEST(PathBuildMaps, ChecksumOfTheBuiltDataDecidesTheMismatchFlag) {
    std::vector<PathBuildSegment> square;
    AddPolygon(&square, {{0, 0}, {400, 0}, {400, 400}, {0, 400}});
    PathBuilt first(Room(square, {{200, 200, 0}}));
    ASSERT_NE(first.path, nullptr);
    // A wrong checksum does not stop the load; it only clears the valid flag.
    EXPECT_FALSE(PathIsDataValid(first.path));   // the Stripped chunk said 0
    // The checksum this build gives, fed back, is in sync.
    uint32_t computed = 0;
    ASSERT_TRUE(PathBloatedChecksum(first.bytes.Count(), first.bytes.Ptr(), &computed));
    // The input must equal the first build's, since different walls or seeds could change the
    // built data and with it the checksum.
    PathGathered g = Room(square, {{200, 200, 0}});
    const std::vector<uint8_t> strip = StrippedPayload(computed);
    TArray<uint8_t> bytes;
    // Runs the steps by hand because PathBuilt uses a stripped chunk with checksum 0. The path is
    // therefore not owned by a PathBuilt and has to be destroyed below.
    ASSERT_TRUE(PathBloatSteps(uint32_t(strip.size()), strip.data(), BUILD_RECT, GiveGathered, &g, 0, nullptr, nullptr,
                               &bytes));
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathState* path = PathLoad(guid, BUILD_RECT, bytes.Count(), bytes.Ptr(), nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(PathIsDataValid(path));
    PathDestroy(path);
}

TEST(PathBuildMaps, TheGroundFromTheTerrainFlood) {
    // A flat terrain with a steep ridge across it and a gap in the ridge:
    // the flood's walls build a map on which both sides are reachable
    // through the gap only.
    const uint32_t w = 40, h = 30;
    std::vector<float> heights(size_t(w) * h, 0.0f);
    // Column 20 of every row is raised except in rows 12 to 17, which form the gap.
    for (uint32_t l = 0; l < h; ++l)
        if (l < 12 || l > 17)
            heights[size_t(l) * w + 20] = 800;
    PathGatherInput in;
    in.flood.width = w;
    in.flood.height = h;
    in.flood.heights = heights.data();
    // With cells of 96, the 40 by 30 grid spans x -1920 to 1920 and y 1440 down to -1440, so
    // column 20 starts at x = 0.
    in.flood.x0 = -1920;
    in.flood.y1 = 1440;
    const std::vector<PathBuildPoint> seeds = {{-1000, 0}};
    in.flood.seedCount = 1;
    // The flood input holds raw pointers, so the height and seed vectors have to outlive the
    // gathering.
    in.flood.seeds = seeds.data();
    PathGathered g;
    ASSERT_TRUE(PathDataGather(in, &g));
    ASSERT_EQ(g.seeds.size(), 1u);
    EXPECT_EQ(g.seeds[0].x, -1000);
    PathBuilt built(g);
    ASSERT_TRUE(built.bloated);
    ASSERT_NE(built.path, nullptr);
    EXPECT_TRUE(PathIsPointOnMap(built.path, {-1000, 0, 0, PATH_NO_TRAPEZOID}));
    // The only seed is on the left, so this point is on the map only if the flood went through the
    // gap.
    EXPECT_TRUE(PathIsPointOnMap(built.path, {1000, 0, 0, PATH_NO_TRAPEZOID}));
    PathPoint out[64];
    uint32_t count = 0;
    PathFind(built.path, {-1000, 1000, 0, PATH_NO_TRAPEZOID}, {1000, 1000, 0, PATH_NO_TRAPEZOID}, 1e7f, 64, &count,
             out);
    ASSERT_GE(count, 2u);
    EXPECT_NEAR(out[count - 1].x, 1000, 0.01f);
    float lowest = 1e9f;
    for (uint32_t i = 0; i < count; ++i)
        lowest = std::min(lowest, out[i].y);
    // The bound is 1440 - 1056 = 384, while start and goal are both at y 1000. A route straight
    // through the ridge would stay far above it.
    EXPECT_LT(lowest, 1440 - 96.0f * 11);   // down to the gap
}

}   // namespace

namespace {

// The sweep cuts the map along the lines through its vertices; where two
// vertices share a height, the line between them bounds trapezoids above
// and below but holds none of no height. A point exactly on it, in the
// open, is on the map all the same; inside a pillar it is not.
TEST(PathBuildMaps, PointsOnTheLineThroughTwoVerticesOfOneHeight) {
    const std::vector<PathBuildPoint> outer = {{0, 0}, {1000, 0}, {1000, 800}, {0, 800}};
    const std::vector<PathBuildPoint> pillar = {{300, 300}, {500, 300}, {500, 500}, {300, 500}};
    // Its apex at the pillar's bottom's height.
    const std::vector<PathBuildPoint> triangle = {{700, 200}, {800, 250}, {750, 300}};
    std::vector<PathBuildSegment> walls;
    AddPolygon(&walls, outer);
    AddPolygon(&walls, pillar);
    AddPolygon(&walls, triangle);
    PathBuilt built(Room(walls, {{100, 100, 0}}));
    ASSERT_TRUE(built.bloated);
    ASSERT_NE(built.path, nullptr);
    const struct {
        float x, y;
        bool onMap;
    } cases[] = {
        {600, 300, true},    // between the pillar's corner and the apex
        {700, 300, true},
        {749, 300, true},
        {900, 300, true},    // right of both
        {100, 300, true},    // left of the pillar
        {600, 500, true},    // on the line of the pillar's top, beside it
        {100, 250, true},    // on the line through one vertex
        {400, 400, false},   // inside the pillar
        {780, 250, false},   // inside the triangle
        {600, 900, false},   // outside the room
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        const PathPoint p = {c.x, c.y, 0, PATH_NO_TRAPEZOID};
        const uint32_t located = PathFindTrapezoid(built.path, p);
        // Point location and the walkable test must give the same answer, so a point on such a
        // line cannot pass one and fail the other.
        EXPECT_EQ(located != PATH_NONE, c.onMap);
        EXPECT_EQ(PathIsPointWalkable(built.path, BUILD_RECT, p), c.onMap);
        if (located != PATH_NONE) {
            // The trapezoid found holds the point on its closed boundary.
            const PathTrapezoid& t = built.Data().trapezoids[located];
            EXPECT_LE(t.bottomY, c.y);
            EXPECT_GE(t.topY, c.y);
            // Moves the point 0.01 up and down, because a test exactly on the line may miss both
            // neighbours. At least one side must be open floor.
            EXPECT_TRUE(built.Holding(0, c.x, c.y + 0.01f).size() + built.Holding(0, c.x, c.y - 0.01f).size() > 0);
        }
    }
}

}  // namespace
