/*
 * Turns worlds drawn as grids of walkable cells into serialized path data, for tests and as
 * fuzzing seeds. PathGridBuildLayout merges the cells of a row into trapezoids, links them to the
 * rows above and below and attaches portals; WriteMaps then encodes each map with a point-location
 * graph built from the same rows. WriteSections produces the map and obstacle bodies, which
 * PathWriteBloated wraps in tagged chunks and PathWriteChecksum hashes, so both work from the same
 * bytes. Trapezoid ids are global in the layout and become local to their map when written. The
 * stripped form skips all this and stores little more than seed points and a checksum.
 */
#include "engine/map/path/pathwrite_testing.h"

#include "base/rtl/math/crc.h"
#include "base/rtl/mem/array.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr uint32_t NONE = 0xFFFFFFFF;
constexpr uint32_t STAGE = MAP_STAGE_BLOATED;

// Holds no bytes of its own: writes go to the end of the array it points to, so several of these
// over one array simply continue each other.
struct Buffer {
    TArray<uint8_t>* bytes;
    void Add(uint8_t value) { bytes->Add(value); }
    void Append(const uint8_t* p, size_t n) { bytes->Append(p, n); }
};

// The runs of one map, row by row: first trapezoid id of each row.
struct MapRuns {
    std::vector<uint32_t> rowFirst;   // rows + 1 entries
};

// The lower one's top edge against the upper one's bottom edge.
bool Overlap(const PathGridTrapezoid& lower, const PathGridTrapezoid& upper) {
    // The comparison is strict, so runs that touch at a corner are not neighbours: 0 to 100 below
    // 100 to 200 gives 100 > 100, false.
    return std::min(lower.topX1, upper.bottomX1) > std::max(lower.topX0, upper.bottomX0);
}

// The point-location graph of one map, in the file's encoding.
struct Graph {
    std::vector<CVector2> vertices;
    std::vector<uint32_t> xNodes;   // 4 words each
    std::vector<uint32_t> yNodes;   // 3 words each
    std::vector<uint32_t> sinks;

    uint32_t Vertex(float x, float y) {
        vertices.push_back({x, y});
        return uint32_t(vertices.size() - 1);
    }
    // Both children, first above and then below, start as NONE; the caller patches in those that
    // exist.
    uint32_t NewY(float x, float y) {
        yNodes.insert(yNodes.end(), {Vertex(x, y), NONE, NONE});
        return uint32_t(yNodes.size() / 3 - 1);
    }
};

// A row's X tree over values[lo..hi] (trapezoid ids local to the map or
// NONE) split at bounds[lo..hi-1].
uint32_t RowTree(Graph* g, const PathGridMap& map, uint32_t row, const std::vector<float>& bounds,
                 const std::vector<uint32_t>& values, uint32_t lo, uint32_t hi) {
    // A single value left needs no further split and becomes a leaf: a sink, or NONE for a gap
    // between runs.
    if (lo == hi)
        return values[lo] == NONE ? NONE : 0x80000000u + values[lo];
    const uint32_t mid = (lo + hi) / 2;   // the bound between values mid and mid + 1
    // The node takes its place before its children are built, and is addressed by index because
    // the recursion grows xNodes and may move its storage. The children are filled in afterwards.
    const uint32_t index = uint32_t(g->xNodes.size() / 4);
    // Finds the grid column again from the bound's x. The lookup is exact because the bounds were
    // copied from map.xs; the column then gives the possibly slanted x at the top and the bottom
    // of the row.
    const uint32_t boundary = uint32_t(std::lower_bound(map.xs.begin(), map.xs.end(), bounds[mid]) - map.xs.begin());
    g->xNodes.insert(g->xNodes.end(),
                     {g->Vertex(map.X(boundary, row + 1), map.ys[row + 1]),
                      g->Vertex(map.X(boundary, row), map.ys[row]), NONE, NONE});
    const uint32_t left = RowTree(g, map, row, bounds, values, lo, mid);
    const uint32_t right = RowTree(g, map, row, bounds, values, mid + 1, hi);
    g->xNodes[index * 4 + 2] = left;
    g->xNodes[index * 4 + 3] = right;
    return index;
}

// Writes one chunk: the tag, whatever the callback appends, then the length. By default the length
// is patched from what was written; a given length is stored as it is, even if it differs from the
// size of the body.
void Body(TArray<uint8_t>* out, uint32_t tag, const std::function<void(Buffer*)>& write, uint32_t length = NONE) {
    uint32_t lengthPos;
    MsChunkWriteTag(STAGE, tag, 0, &lengthPos, out);
    Buffer b{out};
    write(&b);
    if (length == NONE) {
        MsChunkPatchLength(STAGE, lengthPos, out);
    } else {
        // The position is an index into the array, so it still holds after the body has made the
        // array grow.
        uint8_t bytes[4];
        EndianStore32(bytes, length);
        for (uint32_t i = 0; i < 4; ++i)
            (*out)[lengthPos + i] = bytes[i];
    }
}

void WriteMaps(const PathGridWorld& world, const PathGridLayout& layout, TArray<uint8_t>* out) {
    Buffer top{out};
    MapWriteU32(&top, uint32_t(world.maps.size()));
    for (uint32_t m = 0; m < world.maps.size(); ++m) {
        const PathGridMap& map = world.maps[m];
        const uint32_t first = layout.firstTrapezoid[m];
        const uint32_t count = layout.firstTrapezoid[m + 1] - first;
        // Rows of runs for the location graph.
        Graph g;
        const uint32_t rows = map.Rows();
        std::vector<std::vector<uint32_t>> rowRuns(rows);
        // The layout lists runs row by row and left to right, so each row's list comes out sorted,
        // as the bounds below need. The row lookup is exact since y0 was copied from map.ys.
        for (uint32_t i = 0; i < count; ++i) {
            const PathGridTrapezoid& t = layout.trapezoids[first + i];
            const uint32_t row = uint32_t(std::lower_bound(map.ys.begin(), map.ys.end(), t.y0) - map.ys.begin());
            rowRuns[row].push_back(i);
        }
        // The root tells points above the map and below it from the rows.
        const float xmin = map.xs.front() - 1;
        // The root splits at the map's top and the second node at its bottom. The root's above
        // child and the floor's below child stay NONE, so points over or under the map find no
        // trapezoid.
        const uint32_t root = g.NewY(xmin, map.ys.back());
        const uint32_t floor = g.NewY(xmin, map.ys.front());
        g.yNodes[root * 3 + 2] = 0x40000000u + floor;
        // Halves the rows lo to hi - 1 until one is left. For four rows the first node splits at
        // ys[2], with rows 2 and 3 above and rows 0 and 1 below.
        std::function<uint32_t(uint32_t, uint32_t)> rowsTree = [&](uint32_t lo, uint32_t hi) -> uint32_t {
            if (hi - lo == 1) {
                std::vector<float> bounds;
                // There is one more value than there are bounds, with NONE outside the runs. A run
                // from 100 to 200 gives bounds 100, 200 and values NONE, run, NONE.
                std::vector<uint32_t> values{NONE};
                for (uint32_t i : rowRuns[lo]) {
                    const PathGridTrapezoid& t = layout.trapezoids[first + i];
                    if (!bounds.empty() && bounds.back() == t.x0) {
                        // For runs 0 to 100 and 100 to 200 the bounds become 0, 100, 200 and the
                        // values NONE, first, second, NONE. Without this case a gap of zero width
                        // would stand between them.
                        values.back() = i;   // a thin wall: the runs touch
                    } else {
                        bounds.push_back(t.x0);
                        values.push_back(i);
                    }
                    bounds.push_back(t.x1);
                    values.push_back(NONE);
                }
                return RowTree(&g, map, lo, bounds, values, 0, uint32_t(values.size()) - 1);
            }
            const uint32_t mid = (lo + hi) / 2;
            const uint32_t node = g.NewY(xmin, map.ys[mid]);
            const uint32_t above = rowsTree(mid, hi);
            const uint32_t below = rowsTree(lo, mid);
            g.yNodes[node * 3 + 1] = above;
            g.yNodes[node * 3 + 2] = below;
            return 0x40000000u + node;
        };
        // An empty range would make rowsTree call itself without end, so a map without rows gets
        // NONE instead.
        g.yNodes[floor * 3 + 1] = rows ? rowsTree(0, rows) : NONE;
        // Sinks map to trapezoids one to one, so a leaf's sink index is also the trapezoid's local
        // id.
        for (uint32_t i = 0; i < count; ++i)
            g.sinks.push_back(i);

        // Keeps the layout's order, in which a map's records stand by the index that portalLeft
        // and portalRight hold. Reordering them here would make trapezoids point to the wrong
        // portals.
        std::vector<const PathGridPortalRecord*> portals;
        for (const PathGridPortalRecord& p : layout.portals) {
            if (p.map == m)
                portals.push_back(&p);
        }
        uint32_t refCount = 0;
        for (const PathGridPortalRecord* p : portals)
            refCount += uint32_t(p->trapezoids.size());

        // The run count stands here twice because there are as many sinks as trapezoids.
        const uint32_t h[8] = {1,
                               uint32_t(g.vertices.size()),
                               count,
                               uint32_t(g.xNodes.size() / 4),
                               uint32_t(g.yNodes.size() / 3),
                               count,
                               uint32_t(portals.size()),
                               refCount};
        Body(out, PATH_TAG_MAP_HEADER, [&](Buffer* b) {
            for (uint32_t word : h)
                MapWriteU32(b, word);
        });
        // The stored length of the seed points is 16 per point, as the
        // build writes it; the reader only checks that it fits.
        Body(
            out, 11,
            [&](Buffer* b) {
                MapWriteF32(b, (map.xs.front() + map.xs.back()) / 2);
                MapWriteF32(b, (map.ys.front() + map.ys.back()) / 2);
            },
            16);
        Body(out, 1, [&](Buffer* b) {
            for (const CVector2& v : g.vertices) {
                MapWriteF32(b, v.x);
                MapWriteF32(b, v.y);
            }
        });
        Body(out, 2, [&](Buffer* b) {
            for (uint32_t i = 0; i < count; ++i) {
                const PathGridTrapezoid& t = layout.trapezoids[first + i];
                // Links are global ids in the layout; taking off the map's first id makes them
                // local. NONE has to be kept apart, or the subtraction would turn it into an
                // ordinary number.
                for (uint32_t link : {t.above[0], t.above[1], t.below[0], t.below[1]})
                    MapWriteU32(b, link == NONE ? NONE : link - first);
                MapWriteU16(b, uint16_t(t.portalLeft));
                MapWriteU16(b, uint16_t(t.portalRight));
                // The upper y goes first, then the lower one, and then the left and right x of the
                // top and of the bottom.
                MapWriteF32(b, t.y1);
                MapWriteF32(b, t.y0);
                MapWriteF32(b, t.topX0);
                MapWriteF32(b, t.topX1);
                MapWriteF32(b, t.bottomX0);
                MapWriteF32(b, t.bottomX1);
            }
        });
        Body(out, 3, [&](Buffer* b) { MapWriteU8(b, 1); });
        Body(out, 4, [&](Buffer* b) {
            for (uint32_t word : g.xNodes)
                MapWriteU32(b, word);
        });
        Body(out, 5, [&](Buffer* b) {
            for (uint32_t word : g.yNodes)
                MapWriteU32(b, word);
        });
        Body(out, 6, [&](Buffer* b) {
            for (uint32_t sink : g.sinks)
                MapWriteU32(b, sink);
        });
        // The trapezoid lists of the portals stand back to back. The chunk after this one stores
        // where each list starts, so both loops must run over the portals in the same order.
        Body(out, 10, [&](Buffer* b) {
            for (const PathGridPortalRecord* p : portals) {
                for (uint32_t t : p->trapezoids)
                    MapWriteU32(b, t - first);
            }
        });
        Body(out, 9, [&](Buffer* b) {
            uint32_t at = 0;
            for (const PathGridPortalRecord* p : portals) {
                MapWriteU16(b, uint16_t(p->trapezoids.size()));
                // The running offset into the lists above: portals with 2, 3 and 1 trapezoids
                // start at 0, 2 and 5. Count and offset are stored in 16 bits, so a map's
                // references have to fit.
                MapWriteU16(b, uint16_t(at));
                MapWriteU16(b, uint16_t(p->target));
                MapWriteU16(b, p->link);
                MapWriteU8(b, p->flags);
                at += uint32_t(p->trapezoids.size());
            }
        });
    }
}

struct Sections {
    TArray<uint8_t> maps;        // the tag 8 body
    TArray<uint8_t> obstacles;   // the tag 13 body
};

void WriteSections(const PathGridWorld& world, Sections* s) {
    PathGridLayout layout;
    std::string why;
    // The world must be one the layout accepts. A refusal ends in the assert, and its reason in
    // why is not passed on; a caller who needs it calls PathGridBuildLayout directly.
    const bool laid = PathGridBuildLayout(world, &layout, &why);
    ASSERT(laid);
    WriteMaps(world, layout, &s->maps);
    PathObstacleGrid grid;
    const bool built = PathObstacleGridBuild(world.rect, uint32_t(world.obstacles.size()), world.obstacles.data(), &grid);
    ASSERT(built);
    PathObstacleGridWrite(grid, &s->obstacles);
}

}  // namespace

// Works in three passes: runs, links between rows, portals. On false, why holds the reason and the
// layout is left partly filled, so it should not be used.
bool PathGridBuildLayout(const PathGridWorld& world, PathGridLayout* layout, std::string* why) {
    *layout = PathGridLayout();
    std::vector<MapRuns> runs(world.maps.size());
    for (uint32_t m = 0; m < world.maps.size(); ++m) {
        const PathGridMap& map = world.maps[m];
        layout->firstTrapezoid.push_back(uint32_t(layout->trapezoids.size()));
        for (uint32_t row = 0; row < map.Rows(); ++row) {
            runs[m].rowFirst.push_back(uint32_t(layout->trapezoids.size()));
            for (uint32_t col = 0; col < map.Cols();) {
                if (!map.At(col, row)) {
                    ++col;
                    continue;
                }
                uint32_t end = col + 1;
                // A run ends at a blocked cell, at the map's edge or at a wall between two
                // walkable cells. Walkable cells 1 1 0 1 give the columns 0 to 1 and 3; a wall to
                // the right of column 0 splits the first run in two.
                while (end < map.Cols() && map.At(end, row) && !map.WallRight(end - 1, row))
                    ++end;
                layout->trapezoids.push_back({m, map.xs[col], map.ys[row], map.xs[end], map.ys[row + 1],
                                              {NONE, NONE}, {NONE, NONE}, 0xFFFF, 0xFFFF});
                PathGridTrapezoid& t = layout->trapezoids.back();
                // x0 and x1 keep the plain grid lines, used for lookups and portals, while these
                // four hold the corners from map.X, which may slant between the row's bottom and
                // its top.
                t.topX0 = map.X(col, row + 1);
                t.topX1 = map.X(end, row + 1);
                t.bottomX0 = map.X(col, row);
                t.bottomX1 = map.X(end, row);
                col = end;
            }
        }
        // The closing entry gives the last row an end, which the neighbour pass reads as rf[row +
        // 2].
        runs[m].rowFirst.push_back(uint32_t(layout->trapezoids.size()));
    }
    layout->firstTrapezoid.push_back(uint32_t(layout->trapezoids.size()));
    // Neighbours: the runs of the next row that overlap, left to right.
    for (uint32_t m = 0; m < world.maps.size(); ++m) {
        const std::vector<uint32_t>& rf = runs[m].rowFirst;
        for (uint32_t row = 0; row + 1 < world.maps[m].Rows(); ++row) {
            // Both loops go from left to right, so slot 0 of above and below is the left neighbour
            // and slot 1 the right one, the order CrossExit expects. Runs of the same row are not
            // linked, which is what makes a thin wall block.
            for (uint32_t a = rf[row]; a < rf[row + 1]; ++a) {
                for (uint32_t b = rf[row + 1]; b < rf[row + 2]; ++b) {
                    PathGridTrapezoid& lower = layout->trapezoids[a];
                    PathGridTrapezoid& upper = layout->trapezoids[b];
                    if (!Overlap(lower, upper))
                        continue;
                    uint32_t* above = lower.above;
                    uint32_t* below = upper.below;
                    // A trapezoid has room for two links each way. A run from 0 to 300 under three
                    // runs of 100 fails here on the third.
                    if (above[1] != NONE || below[1] != NONE) {
                        *why = "a run meets more than two runs above or below (map " + std::to_string(m) + ", row " +
                               std::to_string(row) + ")";
                        return false;
                    }
                    (above[0] == NONE ? above[0] : above[1]) = b;
                    (below[0] == NONE ? below[0] : below[1]) = a;
                }
            }
        }
    }
    // Portals, each a record on both maps.
    std::vector<std::vector<PathGridPortalRecord>> perMap(world.maps.size());
    for (const PathGridPortal& p : world.portals) {
        if (p.leftMap >= world.maps.size() || p.rightMap >= world.maps.size()) {
            *why = "a portal names a map that is not there";
            return false;
        }
        PathGridPortalRecord left{p.leftMap, p.rightMap, p.link, p.flagsLeft, {}};
        PathGridPortalRecord right{p.rightMap, p.leftMap, p.link, p.flagsRight, {}};
        // Side 0 fills the left map's record from runs whose right end lies on the portal, side 1
        // the right map's from runs that begin there.
        for (uint32_t side = 0; side < 2; ++side) {
            PathGridPortalRecord& rec = side ? right : left;
            const uint32_t m = rec.map;
            // Taken before the record is added, this is the position it will get in its map's
            // list.
            const uint32_t index = uint32_t(perMap[m].size());
            for (uint32_t t = layout->firstTrapezoid[m]; t < layout->firstTrapezoid[m + 1]; ++t) {
                PathGridTrapezoid& z = layout->trapezoids[t];
                const float x = side ? z.x0 : z.x1;
                // The x must equal the portal's exactly, and the run's row must lie wholly between
                // y0 and y1; a row that sticks out is passed over.
                if (x != p.x || z.y0 < p.y0 || z.y1 > p.y1)
                    continue;
                uint32_t& slot = side ? z.portalLeft : z.portalRight;
                // A run's side can hold one portal, so a second one claiming it is an error, not a
                // replacement.
                if (slot != 0xFFFF) {
                    *why = "two portals on one side";
                    return false;
                }
                slot = index;
                rec.trapezoids.push_back(t);
            }
            if (rec.trapezoids.empty()) {
                *why = "a portal with no runs on one side";
                return false;
            }
            // Puts the runs from top to bottom. A reader that takes the first match, as
            // EnterPortal does, gets the upper one at a shared height.
            std::sort(rec.trapezoids.begin(), rec.trapezoids.end(), [&](uint32_t a, uint32_t b) {
                return layout->trapezoids[a].y1 > layout->trapezoids[b].y1;
            });
            perMap[m].push_back(rec);
        }
    }
    // Joins the lists map by map, which keeps each map's records in index order for WriteMaps.
    for (const std::vector<PathGridPortalRecord>& records : perMap)
        layout->portals.insert(layout->portals.end(), records.begin(), records.end());
    return true;
}

// The checksum and the mismatch byte are written as the world gives them and are not computed
// here, so a caller can store a wrong one on purpose.
MapBytes PathWriteBloated(const PathGridWorld& world) {
    Sections s;
    WriteSections(world, &s);
    TArray<uint8_t> out;
    Buffer b{&out};
    MapWriteU32(&b, PATH_DATA_SIGNATURE);
    MapWriteU32(&b, 12);
    MapWriteU32(&b, world.sequence);
    Body(&out, 7, [&](Buffer* w) {
        MapWriteU16(w, 1);
        MapWriteF32(w, 0);
        MapWriteF32(w, 0);
    });
    Body(&out, 8, [&](Buffer* w) { w->Append(s.maps.Ptr(), s.maps.Count()); });
    Body(&out, 12, [&](Buffer* w) {
        // A negative count means one entry per map. A larger count than there are maps pads with
        // 0, and a smaller one cuts the table short.
        const uint32_t n = world.propCount < 0 ? uint32_t(world.maps.size()) : uint32_t(world.propCount);
        MapWriteU16(w, uint16_t(n));
        for (uint32_t k = 0; k < n; ++k)
            MapWriteU16(w, k < world.maps.size() ? world.maps[k].propIndex : 0);
    });
    Body(&out, 13, [&](Buffer* w) { w->Append(s.obstacles.Ptr(), s.obstacles.Count()); });
    Body(&out, 14, [&](Buffer* w) {
        MapWriteU32(w, world.storedChecksum);
        MapWriteU8(w, world.mismatch);
    });
    MsChunkWriteTag(STAGE, MS_CHUNK_TAG_END, 0, nullptr, &out);
    return MapBytes(out.begin(), out.end());
}

// No length position is asked for in this form, so no lengths are patched afterwards. The version
// takes one byte here, where the bloated form writes a 32-bit word.
MapBytes PathWriteStripped(uint32_t sequence, const std::vector<CVector2>& seeds, uint32_t checksum) {
    TArray<uint8_t> b;
    MapWriteU32(&b, PATH_DATA_SIGNATURE);
    MapWriteU8(&b, uint8_t(PATH_DATA_VERSION));
    MapWriteU32(&b, sequence);
    MsChunkWriteTag(MAP_STAGE_STRIP, PATH_TAG_SEEDS, 0, nullptr, &b);
    MapWriteU16(&b, uint16_t(seeds.size()));
    for (const CVector2& p : seeds) {
        MapWriteF32(&b, p.x);
        MapWriteF32(&b, p.y);
    }
    MsChunkWriteTag(MAP_STAGE_STRIP, PATH_TAG_CHECKSUM, 0, nullptr, &b);
    MapWriteU32(&b, checksum);
    MapWriteU8(&b, 0);
    MsChunkWriteTag(MAP_STAGE_STRIP, MS_CHUNK_TAG_END, 0, nullptr, &b);
    return MapBytes(b.begin(), b.end());
}

uint32_t PathWriteChecksum(const PathGridWorld& world) {
    Sections s;
    WriteSections(world, &s);
    // Covers the two bodies without their tags and lengths, starting a CRC from 0 for each. The
    // world's storedChecksum plays no part, so a caller can compute this first, store the result
    // there and then write the world.
    return CrcCompute(0, s.maps.Ptr(), s.maps.Count()) ^ CrcCompute(0, s.obstacles.Ptr(), s.obstacles.Count());
}

// Lays rows of bricks up to run cells wide, shifted from row to row and walled off from each
// other. A brick spans at most one joint of the next row and so meets at most two bricks there,
// the limit PathGridBuildLayout sets.
PathGridMap PathGridBrickMaze(uint32_t cols, uint32_t rows, float cell, uint32_t run, float blocked, uint32_t seed) {
    ASSERT(run >= 1);
    PathGridMap map;
    for (uint32_t i = 0; i <= cols; ++i)
        map.xs.push_back(float(i) * cell);
    for (uint32_t i = 0; i <= rows; ++i)
        map.ys.push_back(float(i) * cell);
    map.walkable.assign(size_t(cols) * rows, 1);
    map.wallRight.assign(size_t(cols) * rows, 0);
    // A xorshift generator on 32-bit unsigned values, so a seed gives the same maze on each
    // platform. A state of 0 would stay 0; the added constant keeps seed 0 away from it.
    uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    auto next = [&]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The share of blocked bricks in 65536ths: 0.25 gives 16384, and the low 16 bits of a draw
    // fall below that one time in four. With 0 no brick is blocked, with 1 all are.
    const uint32_t limit = uint32_t(blocked * 65536.0f);
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t offset = next() % run;
        uint32_t runStart = 0;
        for (uint32_t col = 0; col < cols; ++col) {
            // With run 3 and offset 1 the bricks end at columns 1, 4, 7 and so on, so the first is
            // two cells wide. The last column closes a brick whatever its width.
            const bool last = col + 1 == cols || (col + 1 + offset) % run == 0;
            if (!last)
                continue;
            if (col + 1 < cols)
                map.wallRight[row * cols + col] = 1;
            // One draw decides a whole brick. Together with the draw for the row's offset this
            // fixes the sequence, so an added or moved draw changes the maze for a given seed.
            if ((next() & 0xFFFF) < limit) {
                for (uint32_t c = runStart; c <= col; ++c)
                    map.walkable[row * cols + c] = 0;
            }
            runStart = col + 1;
        }
    }
    return map;
}

PathGridWorld PathGridWorldOf(const PathGridMap& map) {
    PathGridWorld world;
    // The rectangle runs from the first to the last grid line; xs and ys must not be empty.
    world.rect = {map.xs.front(), map.ys.front(), map.xs.back(), map.ys.back()};
    world.maps.push_back(map);
    return world;
}

std::vector<MapBytes> PathFuzzSeeds() {
    std::vector<PathGridWorld> worlds;
    PathGridWorld maze = PathGridWorldOf(PathGridBrickMaze(24, 24, 128, 3, 0.25f, 11));
    maze.obstacles = {{300, 300, 40}, {1030, 1500, 80}, {2900, 100, 10}};
    worlds.push_back(maze);
    // A ground, a deck beside it joined by a portal, and a prop table.
    PathGridWorld deck;
    deck.rect = PATH_FUZZ_RECT;
    PathGridMap ground;
    // Cell (1, 1) is blocked, so the middle row has two runs, and the rows above and below each
    // link to both of them.
    ground.xs = {0, 100, 200, 300, 400};
    ground.ys = {0, 100, 200, 300};
    ground.walkable = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1};
    PathGridMap top;
    top.xs = {400, 600, 800};
    top.ys = {100, 200, 300};
    top.walkable = {1, 1, 1, 1};
    top.propIndex = 7;
    // The third map repeats the deck at the same place but has no portal, so two maps overlap
    // there.
    deck.maps = {ground, top, top};
    // The portal stands at x 400 from y 100 to 300: it takes the last runs of the ground's two
    // upper rows and both rows of the deck.
    deck.portals = {{0, 1, 400, 100, 300, 5}};
    deck.obstacles = {{500, 150, 20}};
    worlds.push_back(deck);
    std::vector<MapBytes> seeds;
    // One query per world, matched by index, so a new world needs a row of its own here.
    const float queries[][PATH_FUZZ_QUERY_BYTES / 4] = {
        {50, 50, 0, 2900, 2900, 0, 1, 0.5f, 30, 0, 0, 3072, 3072, 16, 0, 0},
        {350, 50, 0, 700, 150, 1, -1, 0, 10, 0, 0, 1000, 1000, 4, 1, 0},
    };
    for (size_t i = 0; i < worlds.size(); ++i) {
        // Replaces the rectangle the world was built with, the maze's own bounds included, before
        // the obstacle grid is made from it.
        worlds[i].rect = PATH_FUZZ_RECT;
        MapBytes bytes = PathWriteBloated(worlds[i]);
        for (float value : queries[i]) {
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            // Each float is appended as its bit pattern, low byte first whatever the host's byte
            // order. The query thus forms a tail of fixed size behind the path data.
            for (uint32_t k = 0; k < 4; ++k)
                bytes.push_back(uint8_t(bits >> (8 * k)));
        }
        seeds.push_back(bytes);
    }
    return seeds;
}
