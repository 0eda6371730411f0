// The segment BSP of the path-map build: the segments already inserted into
// a map, as a partition of lines, so that each new segment learns where it
// crosses them, where their end points lie on it and which of its parts
// they already cover. Earlier segments are never split: only the new one
// is, so the trapezoidal decomposition sees segments that do not cross.
// Comparisons are exact on purpose: segments that differ by a rounding error
// cross, and the build then gets a vertex there.
#include "engine/map/path/pathbuild.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t BSP_NONE = 0xFFFFFFFF;

struct BspNode {
    PathBuildPoint upper, lower, vector;
    uint32_t portal;
    uint32_t child[2];   // negative side, positive side
};

struct RangeEntry {
    double lo, hi;
};

}   // namespace

struct PathBsp {
    uint32_t map = 0;
    uint32_t root = BSP_NONE;
    std::vector<BspNode> nodes;        // the pool: nodes never leave it
    std::vector<RangeEntry> ranges;    // ascending, disjoint
    std::vector<uint32_t> stack;
    std::vector<uint32_t> emptySlots;  // node index * 2 + side; BSP_NONE for the root
};

namespace {

uint32_t BspAddNode(PathBsp* bsp, const PathBuildSegment& segment) {
    BspNode node;
    node.upper = segment.upper;
    node.lower = segment.lower;
    node.vector = segment.vector;
    node.portal = segment.portal != -1 ? 1 : 0;
    node.child[0] = node.child[1] = BSP_NONE;
    bsp->nodes.push_back(node);
    return uint32_t(bsp->nodes.size() - 1);
}

// Merges [lo, hi] with every range it overlaps or touches.
void BspAddRange(PathBsp* bsp, double lo, double hi) {
    std::vector<RangeEntry>& ranges = bsp->ranges;
    size_t k = 0;
    while (k < ranges.size() && ranges[k].hi < lo)
        ++k;
    size_t end = k;
    while (end < ranges.size() && ranges[end].lo <= hi) {
        lo = std::min(lo, ranges[end].lo);
        hi = std::max(hi, ranges[end].hi);
        ++end;
    }
    ranges.erase(ranges.begin() + long(k), ranges.begin() + long(end));
    ranges.insert(ranges.begin() + long(k), RangeEntry{lo, hi});
}

void BspVisit(PathBsp* bsp, uint32_t node, uint32_t side) {
    const uint32_t child = bsp->nodes[node].child[side];
    if (child == BSP_NONE)
        bsp->emptySlots.push_back(node * 2 + side);
    else
        bsp->stack.push_back(child);
}

void BspSideRule(PathBsp* bsp, uint32_t index, const PathBuildSegment& segment) {
    const BspNode& n = bsp->nodes[index];
    const double s1 = (segment.upper.x - n.upper.x) * n.vector.y - (segment.upper.y - n.upper.y) * n.vector.x;
    const double s2 = (segment.lower.x - n.upper.x) * n.vector.y - (segment.lower.y - n.upper.y) * n.vector.x;
    if (s1 < 0 && s2 < 0) {
        BspVisit(bsp, index, 0);
    } else if (s1 > 0 && s2 > 0) {
        BspVisit(bsp, index, 1);
    } else {
        BspVisit(bsp, index, 0);
        BspVisit(bsp, index, 1);
    }
}

bool BspCovered(const std::vector<RangeEntry>& ranges, double t) {
    for (const RangeEntry& r : ranges) {
        if (r.lo < t && t < r.hi)
            return true;
    }
    return false;
}

}   // namespace

PathBsp* PathBspCreate(uint32_t map) {
    PathBsp* bsp = new PathBsp;
    bsp->map = map;
    bsp->stack.reserve(64);
    bsp->emptySlots.reserve(64);
    return bsp;
}

void PathBspDestroy(PathBsp* bsp) { delete bsp; }

void PathBspInsert(PathBsp* bsp, const PathBuildSegment& segment, PathBuildSegment* output,
                   TArray<PathBspSplit>* splits) {
    if (bsp->root == BSP_NONE) {
        bsp->root = BspAddNode(bsp, segment);
        splits->Add({0.0, 1});
        splits->Add({1.0, 1});
        *output = segment;
        return;
    }
    bsp->ranges.clear();
    bsp->emptySlots.clear();
    std::vector<PathBspSplit> found;
    found.push_back({0.0, 1});
    found.push_back({1.0, 1});

    const PathBuildPoint& a = segment.upper;
    const PathBuildPoint& b = segment.lower;
    const PathBuildPoint& d = segment.vector;
    bsp->stack.clear();
    bsp->stack.push_back(bsp->root);
    while (!bsp->stack.empty()) {
        const uint32_t index = bsp->stack.back();
        bsp->stack.pop_back();
        const BspNode n = bsp->nodes[index];
        const double den = d.x * n.vector.y - d.y * n.vector.x;
        if (den == 0) {
            if ((n.lower.x - a.x) * d.y == d.x * (n.lower.y - a.y)) {
                if (n.upper == a || n.lower == a)
                    found[0].vertex = 0;
                if (n.upper == b || n.lower == b)
                    found[1].vertex = 0;
                double t0, t1;
                if (std::fabs(d.x) > std::fabs(d.y)) {
                    t0 = (n.upper.x - a.x) / d.x;
                    t1 = (n.lower.x - a.x) / d.x;
                } else {
                    t0 = (n.upper.y - a.y) / d.y;
                    t1 = (n.lower.y - a.y) / d.y;
                }
                if (t1 < t0)
                    std::swap(t0, t1);
                if (0 < t0 && t0 < 1)
                    found.push_back({t0, 0});
                if (t1 > 0) {
                    if (t1 < 1)
                        found.push_back({t1, 0});
                    if (t0 < 1)
                        BspAddRange(bsp, t0, t1);
                }
            }
            BspSideRule(bsp, index, segment);
            continue;
        }
        const double t = ((a.y - n.upper.y) * n.vector.x - n.vector.y * (a.x - n.upper.x)) / den;
        const double u = (d.x * (a.y - n.upper.y) - d.y * (a.x - n.upper.x)) / den;
        const bool uEnd = u == 0 || u == 1;
        if (t == 0 && uEnd) {
            found[0].vertex = 0;
            BspSideRule(bsp, index, segment);
        } else if (t == 1 && uEnd) {
            found[1].vertex = 0;
            BspSideRule(bsp, index, segment);
        } else if (0 < t && t < 1) {
            if (uEnd)
                found.push_back({t, 0});
            else if (0 < u && u < 1)
                found.push_back({t, 1});
            BspVisit(bsp, index, 0);
            BspVisit(bsp, index, 1);
        } else {
            BspSideRule(bsp, index, segment);
        }
    }

    for (const RangeEntry& r : bsp->ranges) {
        if (r.hi < 0)
            continue;
        if (r.lo <= 0 && r.hi >= 1)
            return;   // earlier collinear segments cover it whole
        break;
    }

    std::stable_sort(found.begin(), found.end(),
                     [](const PathBspSplit& x, const PathBspSplit& y) { return x.t < y.t; });
    const uint32_t first = splits->Count();
    for (const PathBspSplit& s : found) {
        if (BspCovered(bsp->ranges, s.t))
            continue;
        if (splits->Count() > first && (*splits)[splits->Count() - 1].t == s.t) {
            (*splits)[splits->Count() - 1].vertex &= s.vertex;
            continue;
        }
        splits->Add(s);
    }
    if (splits->Count() - first < 2) {
        // Not reachable from merged ranges, whose inner ends are splits; a
        // single point would be no segment.
        splits->SetCount(first);
        return;
    }

    const double tFirst = (*splits)[first].t;
    const double tLast = (*splits)[splits->Count() - 1].t;
    output->upper = {a.x + tFirst * d.x, a.y + tFirst * d.y};
    output->lower = {a.x + tLast * d.x, a.y + tLast * d.y};
    output->vector = {output->lower.x - output->upper.x, output->lower.y - output->upper.y};
    output->map = segment.map;
    output->portal = segment.portal;

    for (const uint32_t slot : bsp->emptySlots) {
        const uint32_t node = BspAddNode(bsp, *output);
        bsp->nodes[slot / 2].child[slot % 2] = node;
    }
}
