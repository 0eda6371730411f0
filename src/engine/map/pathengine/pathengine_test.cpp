/*
 * Runs the adapter against a fake path library that is registered under the real library's name,
 * so loading, queries and unloading take their usual route. The fake's objects append each notable
 * call to one shared list, which the tests compare with the order they expect. Walls sit in a
 * second shared list that a test fills before it walks and the fake mesh reads on each collision
 * query. The fixture clears both lists before a test and afterwards checks that the library is no
 * longer loaded, so each test has to destroy the objects it made.
 */
#include "engine/map/pathengine/pathengine.h"

#include "base/rtl/log/log_testing.h"
#include "engine/map/pathengine/pathengineapi.h"
#include "sys/dl/dl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A fake of the library: a square mesh [0, 1000] x [0, 1000] whose walls
// are segments (walkable on their left), heights x + y, and paths that go
// through the middle. It writes down the calls it gets.
std::vector<std::string> s_peCalls;

// The direction counts: swapping the two ends moves the walkable side to the other side of the
// segment.
struct PeWall {
    int32_t x0, y0, x1, y1;
};
std::vector<PeWall> s_peWalls;

void PeCall(const std::string& call) { s_peCalls.push_back(call); }

class CPeShape final : public IPeiShape {};

// Holds its own copy of the wall and deletes itself in Release, so the adapter must read the edge
// first and release exactly once.
class CPeCollision final : public IPeiCollision {
public:
    explicit CPeCollision(const PeWall& wall) : m_wall(wall) {}
    void GetEdge(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const override {
        *x0 = m_wall.x0;
        *y0 = m_wall.y0;
        *x1 = m_wall.x1;
        *y1 = m_wall.y1;
    }
    void Release(int32_t flags) override {
        PeCall("release collision " + std::to_string(flags));
        delete this;
    }

private:
    PeWall m_wall;
};

// Positions points into the path's own vector, so the pointer is dead once Release has run.
class CPePath final : public IPeiPath {
public:
    explicit CPePath(std::vector<PeiPosition> positions) : m_positions(std::move(positions)) {}
    uint32_t Size() const override { return uint32_t(m_positions.size()); }
    const PeiPosition* Positions() const override { return m_positions.data(); }
    void Release(int32_t flags) override {
        PeCall("release path " + std::to_string(flags));
        delete this;
    }

private:
    std::vector<PeiPosition> m_positions;
};

// Positive when b points to the left of a, zero when the two are parallel.
double PeCross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

class CPeMesh final : public IPeiMesh {
public:
    void PrepareForCollision(IPeiShape*, const char* const*) override { PeCall("prepare collision"); }
    void PrepareForPathfinding(IPeiShape*, const char* const*) override { PeCall("prepare pathfinding"); }
    // The borders belong to the mesh: 0 and 1000 are on it, -10 and 1900 are not. Off the mesh the
    // coordinates still come back, and only cell -1 tells the caller.
    PeiPosition PositionFor3DPoint(const int32_t p[3]) const override {
        PeCall("position " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]));
        const bool on = p[0] >= 0 && p[0] <= 1000 && p[1] >= 0 && p[1] <= 1000;
        return {p[0], p[1], on ? 7 : -1};
    }
    // Positive on the whole mesh, so the adapter's change of sign shows in the tests.
    float HeightAtPosition(const PeiPosition& p) const override { return float(p.x + p.y); }
    // Finds the wall that the move crosses first from its walkable left side to its right, or null
    // when there is none.
    IPeiCollision* FirstCollision(IPeiShape*, const void* context, const PeiPosition& start, int32_t endX,
                                  int32_t endY, int32_t* endCell) const override {
        EXPECT_EQ(context, nullptr);
        *endCell = 7;
        const double mx = endX - start.x, my = endY - start.y;
        const PeWall* nearest = nullptr;
        // Accepted fractions run from 0 to 1, so 2 lets the first crossing win.
        double best = 2;
        for (const PeWall& w : s_peWalls) {
            const double ex = w.x1 - w.x0, ey = w.y1 - w.y0;
            // d1 and d2 tell on which side of the wall the start and the end lie: positive on the
            // left, zero on its line.
            const double d1 = PeCross(ex, ey, start.x - w.x0, start.y - w.y0);
            const double d2 = PeCross(ex, ey, endX - w.x0, endY - w.y0);
            const double cross = PeCross(mx, my, ex, ey);
            // Skips a parallel move, a start behind the wall and an end still in front of it. An
            // end exactly on the line passes on as a hit. A slide from (600, 550) to (600, 650) is
            // parallel to the wall x = 600, so that wall does not stop it again.
            if (cross == 0 || d1 < 0 || d2 > 0 || d1 == d2)
                continue;
            // s is the fraction along the move and u the one along the wall; both must lie within
            // 0 to 1 for the segments themselves to meet, not just their lines.
            const double s = PeCross(w.x0 - start.x, w.y0 - start.y, ex, ey) / cross;
            const double u = PeCross(w.x0 - start.x, w.y0 - start.y, mx, my) / cross;
            if (s >= 0 && s <= 1 && u >= 0 && u <= 1 && s < best) {
                best = s;
                nearest = &w;
            }
        }
        return nearest ? new CPeCollision(*nearest) : nullptr;
    }
    IPeiPath* ShortestPath(IPeiShape*, const void* context, const PeiPosition& start,
                           const PeiPosition& goal) const override {
        EXPECT_EQ(context, nullptr);
        // Equal ends give a test a way to get the "no path" answer while both points are on the
        // mesh.
        if (start.x == goal.x && start.y == goal.y)
            return nullptr;
        return new CPePath({start, {500, 500, 7}, goal});
    }
};

// Keeps every shape and mesh it hands out and deletes them in CleanUp, together with itself, so
// none of these pointers may be used after that call.
class CPeEngine final : public IPeiEngine {
public:
    IPeiShape* MakeShape(int32_t count, const int32_t* coordinates) override {
        std::string call = "shape " + std::to_string(count);
        // count is in vertices, with an x and a y for each, so a hexagon reads 12 numbers.
        for (int32_t i = 0; i < 2 * count; ++i)
            call += " " + std::to_string(coordinates[i]);
        PeCall(call);
        m_shapes.push_back(new CPeShape);
        return m_shapes.back();
    }
    IPeiMesh* LoadMesh(const char* format, const char* data, uint32_t bytes, const char* const* options) override {
        PeCall(std::string("load ") + format + " " + std::string(data, bytes) + (options ? " options" : ""));
        // A payload that does not begin with "mesh" is refused, which is how a test provokes a
        // failed load. The call is written down before that, so refused loads show in the list
        // too.
        if (std::string(data, bytes).rfind("mesh", 0) != 0)
            return nullptr;
        m_meshes.push_back(new CPeMesh);
        return m_meshes.back();
    }
    void CleanUp() override {
        PeCall("clean-up");
        for (CPeShape* s : m_shapes)
            delete s;
        for (CPeMesh* m : m_meshes)
            delete m;
        delete this;
    }

private:
    std::vector<CPeShape*> m_shapes;
    std::vector<CPeMesh*> m_meshes;
};

// Reports a message while the engine is still being made, so the adapter must have its handler
// ready before it calls the entry point.
IPeiEngine* PeEntry(IPeiErrorHandler* handler) {
    PeCall("entry");
    EXPECT_EQ(handler->Handle("Warning", "a test message", nullptr), 0);
    return new CPeEngine;
}

class PathEngineAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        static const SysDlExport s_exports[] = {{"#1", reinterpret_cast<SysFarProc>(&PeEntry)}};
        SysDlRegister(PEI_LIBRARY_NAME, s_exports, 1);
        SysDlSetPresent(PEI_LIBRARY_NAME, true);
        // Both lists are globals and would otherwise carry calls and walls over from the test
        // before.
        s_peCalls.clear();
        s_peWalls.clear();
    }
    void TearDown() override {
        SysDlSetPresent(PEI_LIBRARY_NAME, false);
        // Fails when a test leaves an object alive, or when destroying one does not give the
        // library back.
        EXPECT_EQ(SysDlLoadCount(PEI_LIBRARY_NAME), 0u);
    }
    // The size leaves out the string's closing zero, so the recorded load call matches the plain
    // text.
    static PathEngineObject* Mesh() {
        static const char s_mesh[] = "mesh of a test";
        return PathEngineCreateFromMesh(sizeof s_mesh - 1, reinterpret_cast<const uint8_t*>(s_mesh));
    }
};

// Does without the fixture, which would make the library present. The payload begins with "mesh",
// which the fake would accept, so it is the missing library that leaves the object without a mesh.
TEST(PathEngineAbsent, WithoutTheLibraryThereIsNoEngineAndNoMesh) {
    SysDlSetPresent(PEI_LIBRARY_NAME, false);
    PathEngineObject* empty = PathEngineCreate();
    EXPECT_FALSE(PathEngineHasMesh(empty));
    PathEngineDestroy(empty);
    static const uint8_t s_payload[] = {'m', 'e', 's', 'h', 1, 2, 3};
    PathEngineObject* object = PathEngineCreateFromMesh(sizeof s_payload, s_payload);
    ASSERT_NE(object, nullptr) << "the load succeeds without a mesh";
    EXPECT_FALSE(PathEngineHasMesh(object));
    // Starts at 5, as count starts at 9 below, so the zeros checked afterwards must have been
    // written by the calls.
    float altitude = 5;
    EXPECT_FALSE(PathEngineQueryAltitude(object, {10, 10, 0, 0}, &altitude));
    EXPECT_EQ(altitude, 0.0f);
    PathPoint points[4];
    uint32_t count = 9;
    PathEngineFind(object, {1, 1, 0, 0}, {2, 2, 0, 0}, 4, &count, points);
    EXPECT_EQ(count, 0u);
    PathEngineWalk(object, {1, 1, 0, 0}, {5, 5}, false, 4, &count, points);
    EXPECT_EQ(count, 0u);
    PathEngineDestroy(object);
}

TEST_F(PathEngineAdapter, TheLibraryIsCalledInOrderAndFreedAtTheEnd) {
    LogCapture log;
    PathEngineObject* object = Mesh();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(PathEngineHasMesh(object));
    EXPECT_EQ(SysDlLoadCount(PEI_LIBRARY_NAME), 1u);
    EXPECT_TRUE(log.Saw(u"Path error (Warning): a test message"));
    PathEngineDestroy(object);
    // The full list, in order: the shape exists before the mesh loads, both preparations follow
    // the load, and one clean-up ends it. The handler's message is not in it, since it goes to the
    // log.
    const std::vector<std::string> want = {
        "entry", "shape 6 0 10 10 3 10 -3 0 -10 -10 -3 -10 3", "load tok mesh of a test", "prepare collision",
        "prepare pathfinding", "clean-up"};
    EXPECT_EQ(s_peCalls, want);
}

TEST_F(PathEngineAdapter, EmptyPayloadsAndRefusedMeshes) {
    PathEngineObject* empty = PathEngineCreateFromMesh(0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(PathEngineHasMesh(empty));
    PathEngineDestroy(empty);
    static const uint8_t s_bad[] = {'t', 'o', 'k'};
    EXPECT_EQ(PathEngineCreateFromMesh(sizeof s_bad, s_bad), nullptr) << "the chunk load fails";
    // The refused load made an engine of its own, and the last call shows that it was cleaned up
    // although the caller got null.
    EXPECT_EQ(s_peCalls.back(), "clean-up");
}

TEST_F(PathEngineAdapter, AltitudesAndPaths) {
    PathEngineObject* object = Mesh();
    ASSERT_NE(object, nullptr);
    // Drops the calls made while loading, so the comparison below sees the query's single position
    // call.
    s_peCalls.clear();
    float altitude = 0;
    // The point's map and trapezoid, 3 and 9, play no part: only x and y reach the mesh.
    EXPECT_TRUE(PathEngineQueryAltitude(object, {100.5f, 200.5f, 3, 9}, &altitude));
    EXPECT_EQ(altitude, -300.0f) << "100.5 and 200.5 round to even";
    EXPECT_EQ(s_peCalls, std::vector<std::string>{"position 100 200 50000"});
    EXPECT_FALSE(PathEngineQueryAltitude(object, {-10, 200, 0, 0}, &altitude));
    EXPECT_EQ(altitude, 0.0f);

    PathPoint points[4] = {};
    uint32_t count = 0;
    PathEngineFind(object, {100.4f, 100, 0, 0}, {900, 800.6f, 0, 0}, 4, &count, points);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(points[0].x, 100.0f);
    EXPECT_EQ(points[1].x, 500.0f);
    EXPECT_EQ(points[2].y, 801.0f);
    EXPECT_EQ(points[2].map, 0u);
    EXPECT_EQ(points[2].trapezoid, 0u);
    EXPECT_EQ(s_peCalls.back(), "release path 1");
    // The fake's path has three positions, of which the first two fit.
    PathEngineFind(object, {100, 100, 0, 0}, {900, 800, 0, 0}, 2, &count, points);
    EXPECT_EQ(count, 2u) << "cut to the capacity";
    PathEngineFind(object, {100, 100, 0, 0}, {1900, 800, 0, 0}, 4, &count, points);
    EXPECT_EQ(count, 0u) << "the goal is off the mesh";
    PathEngineFind(object, {100, 100, 0, 0}, {100, 100, 0, 0}, 4, &count, points);
    EXPECT_EQ(count, 0u) << "no path";
    PathEngineDestroy(object);
}

// want holds the (x, y) points in order; an empty list means that the walk gives no point at all.
struct PeWalkCase {
    const char* name;
    std::vector<PeWall> walls;
    PathPoint start;
    CVector2 vector;
    bool stop;
    std::vector<std::pair<float, float>> want;
};

TEST_F(PathEngineAdapter, WalksRoundHitNudgeAndSlide) {
    // By their directions, east is walkable where x < 600, north where y < 600 and slope above its
    // line.
    const PeWall east = {600, 0, 600, 1000}, north = {1000, 600, 0, 600}, slope = {0, 600, 1000, 500};
    // In the corner case the slide aims from (600, 550) at (600, 650) and meets north halfway, at
    // (600, 600). In the nudged case (101, -400) projected on slope is about (139.6, -14.0), which
    // takes (564, 544) to (704, 530).
    const PeWalkCase cases[] = {
        // A free line: the rounded target alone (30.5 rounds to even).
        {"free", {east}, {100.4f, 200.6f, 0, 0}, {50.4f, 30.5f}, false, {{150, 231}}},
        {"stop at the wall", {east}, {500, 500, 0, 0}, {200, 100}, true, {{600, 550}}},
        // Along the wall by the move's part along it.
        {"slide", {east}, {500, 500, 0, 0}, {200, 100}, false, {{600, 550}, {600, 650}}},
        // The slide meets a second wall: its hit point ends the walk.
        {"slide into a corner", {east, north}, {500, 500, 0, 0}, {200, 100}, false, {{600, 550}, {600, 600}}},
        // The hit point truncates below the sloping wall (its right side):
        // one unit up; then the slide along it.
        {"nudged back", {slope}, {500, 800, 0, 0}, {101, -400}, false, {{564, 544}, {704, 530}}},
        {"off the mesh", {east}, {-5, 500, 0, 0}, {200, 100}, false, {}},
    };
    PathEngineObject* object = Mesh();
    ASSERT_NE(object, nullptr);
    for (const PeWalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        s_peWalls = c.walls;
        PathPoint points[4];
        uint32_t count = 9;
        PathEngineWalk(object, c.start, c.vector, c.stop, 4, &count, points);
        // Stops here on a wrong count, because the loop below indexes want by it.
        ASSERT_EQ(count, c.want.size());
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(points[i].x, c.want[i].first) << i;
            EXPECT_EQ(points[i].y, c.want[i].second) << i;
        }
    }
    s_peWalls = {east};
    PathPoint one[1];
    uint32_t count = 0;
    // The walk still makes its second pass, but the one slot already holds the wall point.
    PathEngineWalk(object, {500, 500, 0, 0}, {200, 100}, false, 1, &count, one);
    EXPECT_EQ(count, 1u) << "no room for the slide's end";
    PathEngineDestroy(object);
}

}  // namespace
