// The walker of the direction walk (pathwalk.cpp, pathslide.cpp): one per
// call, on the stack. Internal to the path layer.
#pragma once

#include "engine/map/path/pathdata.h"

#include <cstdint>

enum : uint32_t { PATH_EDGE_TOP, PATH_EDGE_RIGHT, PATH_EDGE_BOTTOM, PATH_EDGE_LEFT, PATH_EDGES };
constexpr uint32_t PATH_EDGE_NONE = PATH_EDGES;
// Bounds of every loop of the walk and the slide.
constexpr uint32_t PATH_WALK_MAX_STEPS = 500;
constexpr uint32_t PATH_WALK_MAX_HANDLER_CALLS = 20;

// A trapezoid's edges run clockwise with y up: top left to right, right
// top to bottom, bottom right to left, left bottom to top, so the walkable
// side of every wall piece lies on its right.
struct PathBarrier {
    uint32_t side;   // 0: followed from start towards end, 1: from end towards start
    CVector2 start, end, vector;
    uint32_t edge;
    uint32_t map;
    uint32_t trapezoid;
};

struct PathWalker {
    PathBarrier barrier{};
    float remaining = 0;
    CVector2 dir{};
    CVector2 edgeStart[PATH_EDGES]{}, edgeVector[PATH_EDGES]{};
    uint32_t lastExit = PATH_EDGE_NONE;
    uint32_t map = 0;
    PathState* path = nullptr;
    const PathStaticData* data = nullptr;
    PathPoint* begin = nullptr;
    PathPoint* cursor = nullptr;
    PathPoint* limit = nullptr;
    PathPoint start{};
    CVector2 pos{};
    uint32_t trapezoid = PATH_NONE;

    const PathTrapezoid& Trapezoid(uint32_t t) const { return data->trapezoids[t]; }
    void SetEdges();
    void Output();
    // The bound line, at most once per run.
    void LogBound(uint32_t bound) const;
    // The line without a bound, for data the walk cannot go on with.
    void LogData() const;
    // The piece of edge y (from lo to hi) that a neighbour's edge (from
    // nlo to nhi, at ny) shares.
    void SharedPiece(float y, float lo, float hi, float ny, float nlo, float nhi, float* a, float* b) const;
    // The portal on a side of trapezoid t, when it can be crossed: null for a
    // wall, a portal without a pair, or one onto a disabled map.
    const PathPortal* OpenPair(uint32_t t, bool leftSide) const;

    // In a straight line from the position until the length runs out or a
    // wall is met (the barrier); false when the walk fails.
    bool Walk();
    bool Advance();
    // 1: a barrier was hit; 0: a neighbour was entered.
    int CrossExit();
    void SetBarrier(const CVector2& from, const CVector2& to, uint32_t edge);
    bool EnterPortal(uint32_t pairIndex, bool leftSide);

    // Along the walls from the barrier hit until the length runs out, the
    // wall turns back (length 0 then) or the wall turns away (the walk goes
    // on); false when the slide fails.
    bool Slide();
    bool NextBarrier(PathBarrier* next) const;
    // One pass of the next-barrier search over the barrier's edge: true
    // when the barrier is fixed, false when it moved on (another edge,
    // trapezoid or map) and asks for another pass.
    bool HandleEdge(PathBarrier* b) const;
};
