// The writer of Bloated Path chunks for maps made of axis-aligned
// rectangles, for tests, fuzz seeds and benchmarks, until the path-map
// build makes real ones.
//
// A grid map is a grid of cells with boundaries xs (left to right) and ys
// (bottom to top); each row's runs of walkable cells become one trapezoid
// (a rectangle) each. A run ends at a solid cell or at a thin wall on a
// cell's right side (a wall segment, as the walls of real path maps are). The point-
// location graph is a balanced tree of Y nodes over the rows with a
// balanced tree of X nodes over each row's run edges below it. A run shares
// its top edge with every run above it that it overlaps, and the chunk can
// say at most two: PathGridLayout refuses a grid where a run meets three.
// PathGridBrickMaze makes grids that never do.
//
// Side portals join the runs of one map whose right side lies on a line
// x = const to the runs of another map whose left side lies on it (a deck
// beside the ground, say), within a range of y.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "engine/map/services/mapbytes_testing.h"

#include <cstdint>
#include <string>
#include <vector>

struct PathGridMap {
    std::vector<float> xs;           // cols + 1 boundaries, increasing
    std::vector<float> ys;           // rows + 1 boundaries, increasing (row 0 at the bottom)
    std::vector<uint8_t> walkable;   // rows x cols, row 0 first
    std::vector<uint8_t> wallRight;  // rows x cols: a thin wall on the cell's right side (may be empty)
    // (rows + 1) x (cols + 1), line 0 first (may be empty): boundary i
    // crosses the row line j = ys[j] at x = xs[i] + shift[j * (cols + 1) +
    // i] and runs straight between row lines, so that sides lean and bend.
    // Boundaries must not meet inside the map, nor a portal's boundary lean.
    std::vector<float> shift;
    uint16_t propIndex = 0;          // for maps 1 on

    uint32_t Cols() const { return uint32_t(xs.size()) - 1; }
    uint32_t Rows() const { return uint32_t(ys.size()) - 1; }
    bool At(uint32_t col, uint32_t row) const { return walkable[row * Cols() + col] != 0; }
    float X(uint32_t boundary, uint32_t line) const {
        return shift.empty() ? xs[boundary] : xs[boundary] + shift[line * (Cols() + 1) + boundary];
    }
    bool WallRight(uint32_t col, uint32_t row) const {
        return !wallRight.empty() && wallRight[row * Cols() + col] != 0;
    }
};

struct PathGridPortal {
    uint32_t leftMap;    // its runs end at x (the portal is their right side)
    uint32_t rightMap;   // its runs begin at x
    float x, y0, y1;
    uint16_t link;
    uint8_t flagsLeft = 0, flagsRight = 0;
};

struct PathGridWorld {
    CRect rect{};
    std::vector<PathGridMap> maps;
    std::vector<PathGridPortal> portals;
    std::vector<CCircle> obstacles;
    uint32_t sequence = 1;
    uint32_t storedChecksum = 0;   // of the data the map was made with
    uint8_t mismatch = 0;
    int32_t propCount = -1;        // entries of the map props record; -1: one per map
};

// One trapezoid as written: a rectangle of a map (x0, x1 where its sides
// meet y0 before they lean), with its neighbours and
// portals as global ids (0xFFFFFFFF for none). Ids run over all maps in
// order, as the import numbers them.
struct PathGridTrapezoid {
    uint32_t map;
    float x0, y0, x1, y1;
    uint32_t above[2], below[2];
    uint32_t portalLeft, portalRight;   // the map's portal index, 0xFFFF for a wall
    // The corners' x, apart from x0 and x1 where the sides lean.
    float topX0 = 0, topX1 = 0, bottomX0 = 0, bottomX1 = 0;
};
struct PathGridPortalRecord {
    uint32_t map, target;
    uint16_t link;
    uint8_t flags;
    std::vector<uint32_t> trapezoids;   // global ids, top to bottom
};
struct PathGridLayout {
    std::vector<PathGridTrapezoid> trapezoids;
    std::vector<PathGridPortalRecord> portals;   // map by map
    std::vector<uint32_t> firstTrapezoid;        // per map
};

// The trapezoids and portals of a world; false (with why) when a run meets
// more than two runs above or below, or a portal's runs do not line up.
bool PathGridBuildLayout(const PathGridWorld& world, PathGridLayout* layout, std::string* why);
// The Bloated payload; the world must lay out.
MapBytes PathWriteBloated(const PathGridWorld& world);
// The Stripped payload a file server sends: the sequence, the ground's seed
// points and the checksum word of the path maps the client is to build.
MapBytes PathWriteStripped(uint32_t sequence, const std::vector<CVector2>& seeds, uint32_t checksum);
// Its checksum word: the CRC-32 of the tag 8 body exclusive-or that of the
// tag 13 body, as the bloat computes it.
uint32_t PathWriteChecksum(const PathGridWorld& world);

// A cols x rows grid over [0, cols x cell] x [0, rows x cell]: each row is
// runs of `run` cells between thin walls, at a random offset per row (so no
// run meets more than two above or below, nor more than one wall end on an
// edge), and about `blocked` of the runs solid. Deterministic for a seed.
PathGridMap PathGridBrickMaze(uint32_t cols, uint32_t rows, float cell, uint32_t run, float blocked, uint32_t seed);
// A world of one map over its grid's rectangle.
PathGridWorld PathGridWorldOf(const PathGridMap& map);

// The input of the path fuzz target: a Bloated payload, then a block of
// PATH_FUZZ_QUERY_BYTES from which the queries' points are drawn. Maps
// under PATH_FUZZ_RECT, which sizes the obstacle grid.
constexpr size_t PATH_FUZZ_QUERY_BYTES = 64;
constexpr CRect PATH_FUZZ_RECT = {0, 0, 3072, 3072};
std::vector<MapBytes> PathFuzzSeeds();
