// The path maps as the import leaves them, and the search scratch of a
// PathState. Internal to the path layer.
//
// Every array is global over all maps, in import order (map 0 first); a
// map keeps where its part of each array begins. References between records
// are u32 indexes into these arrays (PATH_NONE for none), checked by the
// import, so that a query never meets one out of range.
#pragma once

#include "base/rtl/container/hash.h"
#include "base/rtl/container/idset.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/mem/pool.h"
#include "engine/gr/gr.h"
#include "engine/map/path/path.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/path/pathqueue.h"

#include <cstdint>

constexpr uint32_t PATH_NONE = 0xFFFFFFFF;
// Points carry trapezoid ids as the layer keeps them.
static_assert(PATH_NONE == PATH_NO_TRAPEZOID);
constexpr uint16_t PATH_NO_PORTAL = 0xFFFF;

constexpr uint32_t PATH_DATA_SIGNATURE = 0xEEFE704C;
constexpr uint32_t PATH_DATA_VERSION = 12;
constexpr uint32_t PATH_SEQUENCE_FAST_SAVE = 0xFFFFFFFF;

// Sub-record tags of the Path chunk.
enum : uint32_t {
    PATH_TAG_MAP_HEADER = 0,
    PATH_TAG_VERTICES = 1,
    PATH_TAG_TRAPEZOIDS = 2,
    PATH_TAG_ROOT = 3,
    PATH_TAG_X_NODES = 4,
    PATH_TAG_Y_NODES = 5,
    PATH_TAG_SINK_NODES = 6,
    PATH_TAG_SEEDS = 7,
    PATH_TAG_MAPS = 8,
    PATH_TAG_PORTALS = 9,
    PATH_TAG_PORTAL_REFS = 10,
    PATH_TAG_MAP_SEEDS = 11,
    PATH_TAG_PROPS = 12,
    PATH_TAG_OBSTACLES = 13,
    PATH_TAG_CHECKSUM = 14,
};

// Node kinds of the point-location graph, and their index ranges in the file.
enum : uint32_t { PATH_X_NODE = 0, PATH_Y_NODE = 1, PATH_SINK_NODE = 2 };
constexpr uint32_t PATH_FIRST_X_NODE_INDEX = 0;
constexpr uint32_t PATH_FIRST_Y_NODE_INDEX = 0x40000000;
constexpr uint32_t PATH_FIRST_SINK_NODE_INDEX = 0x80000000;

constexpr uint32_t PATH_TRAPEZOID_BYTES = 44;
constexpr uint32_t PATH_X_NODE_BYTES = 16;
constexpr uint32_t PATH_Y_NODE_BYTES = 12;
constexpr uint32_t PATH_PORTAL_BYTES = 9;
constexpr uint8_t PATH_PORTAL_NO_CROSSING = 4;   // the flags value of a side that may not be crossed

// Map flag bit 0: the map is disabled.
constexpr uint32_t PATH_MAP_DISABLED = 0x1;

// A trapezoid: horizontal top and bottom edges, a left and a right side.
// Invariants (checked at import): every coordinate finite, top y >= bottom
// y, right x >= left x at both edges. Index 1 of above/below is used only
// when two trapezoids share the edge, and then index 0 is the left one.
struct PathTrapezoid {
    uint32_t above[2];
    uint32_t below[2];
    uint16_t portalLeft, portalRight;   // into the map's portals, PATH_NO_PORTAL for a wall
    uint32_t map;
    float topY, bottomY;
    float topLeftX, topRightX;
    float bottomLeftX, bottomRightX;
};

// A node of the point-location graph. X nodes hold a segment (origin and
// vector) and tell left (child 0) from right (child 1); Y nodes hold a
// vertex and tell above (child 0) from below (child 1); sink nodes name a
// trapezoid (child 0). Children are global node indexes; a node's id is its
// index + 1.
struct PathQueryNode {
    uint32_t type;
    uint32_t child[2];
    float x, y;     // origin or vertex
    float dx, dy;   // X nodes: the segment's vector
};

struct PathPortal {
    uint16_t map;
    uint16_t target;
    uint8_t flags;
    uint32_t pair;             // global portal index of the partner, PATH_NONE when none
    uint32_t trapezoidCount;
    uint32_t firstRef;         // into the global portal trapezoid references
};

struct PathMap {
    int32_t propIndex = 0;
    int32_t propLayer = 0;
    uint32_t root = PATH_NONE;   // global node index
    uint32_t firstTrapezoid = 0, trapezoidCount = 0;
    uint32_t firstNode = 0;      // X, Y and sink nodes back to back from here
    uint32_t xNodeCount = 0, yNodeCount = 0, sinkNodeCount = 0;
    uint32_t firstPortal = 0, portalCount = 0;
    uint32_t firstRef = 0, refCount = 0;
    uint32_t firstSeed = 0, seedCount = 0;
};

// Keyed by (prop index << 16 | prop layer), which is its own hash.
struct PathPropEntry : CHashKeyPrehashed {
    CHashLink m_link;
    uint32_t map = 0;
};

struct PathStaticData {
    uint32_t guid[4] = {};
    TArray<PathMap> map;
    TArray<PathTrapezoid> trapezoids;
    TArray<PathQueryNode> nodes;
    TArray<PathPortal> portals;
    TArray<uint32_t> portalRefs;   // global trapezoid ids
    TArray<CVector2> seeds;        // the maps' seed points, kept and not read
    TArray<CVector2> startPoints;  // the seed points given to PathCreate
    PathObstacleGrid obstacles;
    // (prop index << 16 | prop layer) -> map index, for maps 1 on; the
    // entries are sized once, so the nodes never move, and outlive the table.
    TArray<PathPropEntry> propEntries;
    THash<PathPropEntry, CHashKeyPrehashed> propTable{&PathPropEntry::m_link};
    uint32_t dataMismatch = 0;
};

// A search node: one per trapezoid reached, from the state's pool.
struct PathNode {
    float f;                 // g + h: the open queue's order, least first
    uint32_t heapIndex;      // in the open queue, PATH_NOT_QUEUED when not there
    uint32_t closed;
    float g;
    PathPoint point;         // where the path enters the trapezoid
    PathNode* parent;        // after a successful search: the next node towards the goal
};

// One crossing of a map change along the funnel's walk.
struct PathCrossing {
    CVector2 start, vector;
    uint32_t map;
    uint32_t trapezoid;
};

struct PathState {
    PathStaticData* staticData = nullptr;
    TArray<uint32_t> mapFlags;
    // The search scratch, empty between searches.
    TArray<PathNode*> trapezoidNode;   // by global trapezoid id
    CPathQueue queue;
    TPool nodePool;
    TArray<PathNode*> nodeList{64};
    TArray<PathCrossing> crossings{10};
    TArray<uint32_t> stack{64};        // global node indexes
    CIdCache nodeCache;
    HGrModel debugModel = nullptr;     // the wall model while it is shown
};

// Point location (pathlocate.cpp). Trapezoid results are global ids,
// PATH_NONE for none.
uint32_t PathFindTrapezoid(PathState* path, const PathPoint& point);
uint32_t PathFindBufferTrapezoid(PathState* path, const PathPoint& point);
bool PathPointInTrapezoid(const CVector2& p, const PathTrapezoid& t);
float PathTrapezoidDistSq(const CVector2& p, const PathTrapezoid& t);

// The piece of a side portal that o (on the portal's side given) shares
// with t across it: a the upper end, b the lower one; they do not overlap
// when b lies above a.
void PathPortalPiece(const PathTrapezoid& o, const PathTrapezoid& t, bool left, CVector2* a, CVector2* b);

// The A* of the search (pathfind.cpp), from a start whose trapezoid is set
// to a located goal (trapezoid PATH_NONE when none holds it):
// true when it reached the goal's trapezoid, or a trapezoid of another map
// that holds the goal; then the chain from startNode leads to it, and end
// is where the path ends. The scratch stays until PathSearchCleanUp, which
// always follows.
struct PathSearchResult {
    PathNode* startNode;
    PathPoint end;
};
bool PathSearch(PathState* path, const PathPoint& start, const PathPoint& goal, float maxLength,
                PathSearchResult* result);
void PathSearchCleanUp(PathState* path);

// The string pulling (pathfunnel.cpp): from the start node, whose chain
// leads to the goal's node, to the goal; returns the points written.
uint32_t PathFunnelRun(PathState* path, PathNode* startNode, const PathPoint& start, const PathPoint& goal,
                       uint32_t maxCount, PathPoint* pathArray);

// The direction walk (pathwalk.cpp): from start along a unit direction for
// length through trapezoids and side portals, stopping at the first wall
// (single walk) or sliding along the walls; returns the points written, 0
// when the walk fails.
uint32_t PathDirRun(PathState* path, const PathPoint& start, const CVector2& direction, float length,
                    bool singleWalk, uint32_t maxCount, PathPoint* pathArray);

// The current map's id for log lines, 0 when there is none.
uint32_t PathLogMapId();
// Each bound's log line appears once per run.
bool PathLogOnce(uint32_t which);
enum : uint32_t { PATH_LOG_FIND_TRAPEZOID, PATH_LOG_FIND_BUFFER, PATH_LOG_FUNNEL, PATH_LOG_DIR, PATH_LOG_COUNT };

inline uint32_t PathFloatBits(float value) {
    uint32_t bits;
    static_assert(sizeof(bits) == sizeof(value));
    __builtin_memcpy(&bits, &value, sizeof(bits));
    return bits;
}
