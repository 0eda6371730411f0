// Shared by the path layer's tests: loading a written world, and brute-force
// answers over the trapezoids the writer laid out.
#pragma once

#include "engine/map/path/path.h"
#include "engine/map/path/pathwrite_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

struct PathLoaded {
    PathGridWorld world;
    PathGridLayout layout;
    MapBytes bytes;
    PathState* path = nullptr;

    explicit PathLoaded(const PathGridWorld& w) : world(w) {
        std::string why;
        EXPECT_TRUE(PathGridBuildLayout(world, &layout, &why)) << why;
        bytes = PathWriteBloated(world);
        const uint32_t guid[4] = {1, 2, 3, 4};
        path = PathLoad(guid, world.rect, uint32_t(bytes.size()), bytes.data(), nullptr);
        EXPECT_NE(path, nullptr);
    }
    ~PathLoaded() {
        if (path)
            PathDestroy(path);
    }
    PathLoaded(const PathLoaded&) = delete;
    PathLoaded& operator=(const PathLoaded&) = delete;
};

inline bool PathFixtureStrictlyInside(const PathGridTrapezoid& t, float x, float y) {
    return t.x0 <= x && x <= t.x1 && t.y0 < y && y < t.y1;
}

// Within eps of the closure of a trapezoid of the map.
inline bool PathFixtureOnWalkable(const PathGridLayout& layout, uint32_t map, float x, float y, float eps) {
    for (const PathGridTrapezoid& t : layout.trapezoids) {
        if (t.map == map && t.x0 - eps <= x && x <= t.x1 + eps && t.y0 - eps <= y && y <= t.y1 + eps)
            return true;
    }
    return false;
}

inline float PathFixtureDistSq(const PathGridTrapezoid& t, float x, float y) {
    const float dx = std::max({t.x0 - x, 0.0f, x - t.x1});
    const float dy = std::max({t.y0 - y, 0.0f, y - t.y1});
    return dx * dx + dy * dy;
}

// The segment a -> b on one map stays on walkable ground: samples every unit
// lie on a trapezoid, and it crosses no thin wall (the touching sides of two
// runs of a row) from one side to the other.
inline bool PathFixtureSegmentClear(const PathGridLayout& layout, uint32_t map, CVector2 a, CVector2 b,
                                    std::string* why) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const uint32_t steps = uint32_t(length) + 1;
    for (uint32_t i = 0; i <= steps; ++i) {
        const float s = float(i) / float(steps);
        const float x = a.x + s * dx, y = a.y + s * dy;
        if (!PathFixtureOnWalkable(layout, map, x, y, 0.05f)) {
            *why = "off the walkable ground at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            return false;
        }
    }
    for (const PathGridTrapezoid& t : layout.trapezoids) {
        if (t.map != map || t.portalRight != 0xFFFF)
            continue;
        // A thin wall: another run of the row begins where this one ends.
        bool thin = false;
        for (const PathGridTrapezoid& u : layout.trapezoids)
            thin = thin || (u.map == map && u.x0 == t.x1 && u.y0 == t.y0);
        if (!thin)
            continue;
        const float x = t.x1;
        if ((a.x - x) * (b.x - x) >= 0 || std::fabs(a.x - x) < 0.01f || std::fabs(b.x - x) < 0.01f)
            continue;
        const float y = a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
        if (y > t.y0 + 0.01f && y < t.y1 - 0.01f) {
            *why = "through the wall at x " + std::to_string(x);
            return false;
        }
    }
    return true;
}

// The trapezoids reachable from one, over shared edges and open portals.
inline std::vector<bool> PathFixtureReachable(const PathGridLayout& layout, uint32_t from) {
    std::vector<bool> seen(layout.trapezoids.size(), false);
    std::vector<uint32_t> todo{from};
    seen[from] = true;
    auto visit = [&](uint32_t t) {
        if (t != 0xFFFFFFFF && !seen[t]) {
            seen[t] = true;
            todo.push_back(t);
        }
    };
    while (!todo.empty()) {
        const uint32_t t = todo.back();
        todo.pop_back();
        const PathGridTrapezoid& z = layout.trapezoids[t];
        for (uint32_t n : {z.above[0], z.above[1], z.below[0], z.below[1]})
            visit(n);
        for (const PathGridPortalRecord& p : layout.portals) {
            if (std::find(p.trapezoids.begin(), p.trapezoids.end(), t) == p.trapezoids.end() ||
                (p.flags & 4) != 0)
                continue;
            for (const PathGridPortalRecord& q : layout.portals) {
                if (q.map == p.target && q.target == p.map && q.link == p.link) {
                    for (uint32_t n : q.trapezoids)
                        visit(n);
                }
            }
        }
    }
    return seen;
}

inline float PathFixtureLength(const PathPoint& start, uint32_t count, const PathPoint* points) {
    float total = 0;
    float x = start.x, y = start.y;
    for (uint32_t i = 0; i < count; ++i) {
        total += std::hypot(points[i].x - x, points[i].y - y);
        x = points[i].x;
        y = points[i].y;
    }
    return total;
}
