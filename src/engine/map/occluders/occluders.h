// The occluders of a map: polygons (large walls, cliffs) that hide what
// lies behind them. Every frame the render asks for those whose centroid
// lies within 20,000 units of the camera; a tree of two-slot nodes over the
// centroids answers, rebuilt after occluders were added.
//
// The Occluders chunk has no bloat step. An occluder without vertices has
// no centroid: the load refuses the chunk. The tree degenerates to a list
// on collinear data, so it is built and walked without recursion.
//
// Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"

#include <cstdint>
#include <vector>

constexpr uint32_t OCCLUDERS_SIGNATURE = 0x46554342;   // "BCUF"
constexpr uint32_t OCCLUDERS_VERSION = 1;
constexpr uint32_t OCCLUDERS_TAG_LIST = 0;
constexpr float OCCLUDERS_RANGE = 20000.0f;

struct Occluder {
    uint32_t id = 0;
    std::vector<CVector3> vertices;
    CVector3 centroid{};
};

namespace IOccluders {
struct Slot {
    int32_t occluder = -1;   // index into the array
    float radius = 0;
    int32_t child = -1;      // node index
};
struct Node {
    Slot slots[2];
};
}  // namespace IOccluders

struct Occluders {
    std::vector<Occluder> occluders;
    std::vector<IOccluders::Node> tree;   // node 0 the root; empty until built
    bool dirty = true;
    bool showPlanes = false;
};

Occluders* OccludersCreate();
// The payload; null (nothing kept) when it does not fit or an occluder has
// no vertices. The dependency names are unused.
Occluders* OccludersLoad(uint32_t bytes, const uint8_t* data, const char16_t* names);
void OccludersDestroy(Occluders* occluders);
// Adds one occluder (at least one vertex); the tree is rebuilt on the next
// collect.
void OccludersAdd(Occluders* occluders, uint32_t id, const CVector3* vertices, uint32_t count);
// Appends the vertices of every occluder whose centroid lies within 20,000
// of point, in the tree's depth-first order; *count = how many occluders.
// vertexCounts (when given) gets each one's vertex count.
void OccludersCollect(Occluders* occluders, const CVector3& point, TArray<CVector3>* vertices, uint32_t* count,
                      TArray<uint32_t>* vertexCounts = nullptr);
// The ids of all occluders while the plane display is on; it never is.
void OccludersGetShownIds(const Occluders* occluders, TArray<uint32_t>* ids);
void OccludersPrint();
