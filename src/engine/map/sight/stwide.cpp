// The wide tree of the loaded sight data: built at load from the checked
// placements, so that nothing in it comes from the file unchecked. Groups
// of solids are split in two until each node has four children: small
// groups where the halves' box surfaces weigh least, large ones at the
// median of their centres on the widest axis. Every split leaves a solid
// on each side, so the depth is below the solid count; the query's stack
// is sized from the depth the build reached.
#include "engine/map/sight/sight_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ISight {
namespace {

struct Range {
    uint32_t begin, end;
    uint32_t Size() const { return end - begin; }
};

struct Task {
    uint32_t node;
    Range range;
    uint32_t depth;
};

bool Finite(const Box& box) {
    const float* lo = &box.lo.x;
    const float* hi = &box.hi.x;
    for (int axis = 0; axis < 3; ++axis)
        if (!std::isfinite(lo[axis]) || !std::isfinite(hi[axis]) || !(lo[axis] <= hi[axis]))
            return false;
    return true;
}

Wide EmptyWide() {
    Wide w;
    for (int axis = 0; axis < 3; ++axis)
        for (int c = 0; c < 4; ++c)
            w.lo[axis][c] = w.hi[axis][c] = INFINITY;
    std::fill(w.child, w.child + 4, WIDE_EMPTY);
    return w;
}

// Groups up to this many solids are split where the two halves' boxes are
// least likely to be met (the sweep below); larger ones at the median of
// their centres on the widest axis, which costs less to find.
constexpr uint32_t SIGHT_WIDE_SWEEP_MAX = 256;

float Surface(const Box& box) {
    const float dx = box.hi.x - box.lo.x, dy = box.hi.y - box.lo.y, dz = box.hi.z - box.lo.z;
    return dx * dy + dy * dz + dz * dx;
}

// The split of r, sorted along the axis and at the place where the
// surfaces of the two halves' boxes, each times its count, add up least: a
// segment meets a box about in proportion to its surface, so the walk
// enters fewer boxes that hold nothing it meets. Ties keep the first axis
// and place; equal centres keep the solids' order.
void SweepSplit(const std::vector<Box>& boxes, const std::vector<CVector3>& centres, std::vector<uint32_t>* order,
                Range r, uint32_t* middle) {
    const uint32_t n = r.Size();
    std::vector<uint32_t> sorted(order->begin() + r.begin, order->begin() + r.end);
    std::vector<float> leftCost(n);
    double best = INFINITY;
    int bestAxis = -1;
    uint32_t bestAt = n / 2;
    for (int axis = 0; axis < 3; ++axis) {
        std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
            return (&centres[a].x)[axis] < (&centres[b].x)[axis];
        });
        Box box = boxes[sorted[0]];
        for (uint32_t k = 1; k < n; ++k) {
            leftCost[k] = Surface(box) * float(k);
            box = Union(box, boxes[sorted[k]]);
        }
        box = boxes[sorted[n - 1]];
        for (uint32_t k = n - 1; k > 0; --k) {
            const double cost = double(leftCost[k]) + double(Surface(box)) * double(n - k);
            if (cost < best || (cost == best && axis == bestAxis && k < bestAt)) {
                best = cost;
                bestAxis = axis;
                bestAt = k;
            }
            box = Union(box, boxes[sorted[k - 1]]);
        }
    }
    // Boxes that are not numbers compare as nothing: the median of the
    // widest axis's order stands.
    if (bestAxis < 0)
        return;
    std::stable_sort(order->begin() + r.begin, order->begin() + r.end, [&](uint32_t a, uint32_t b) {
        return (&centres[a].x)[bestAxis] < (&centres[b].x)[bestAxis];
    });
    *middle = r.begin + bestAt;
}

}  // namespace

bool BuildWide(Sight* sight) {
    sight->wide.clear();
    sight->wideSolids.clear();
    sight->unbounded.clear();
    std::vector<bool> inTree(sight->placements.size());
    for (uint32_t index : sight->nodePlacements)
        inTree[index] = true;
    // Placements share models and models share solids in the file: a small
    // payload can name more solid placings than memory holds.
    uint64_t placings = 0;
    for (uint32_t p = 0; p < sight->placements.size(); ++p)
        if (inTree[p])
            placings += sight->models[sight->placements[p].model].solidCount;
    if (placings > SIGHT_WIDE_MAX_SOLIDS)
        return false;
    std::vector<Box> boxes;
    for (uint32_t p = 0; p < sight->placements.size(); ++p) {
        if (!inTree[p])
            continue;
        const Placement& placement = sight->placements[p];
        float toWorld[3][4];
        const bool invertible = InvertRows(placement.rows, toWorld);
        const Model& model = sight->models[placement.model];
        for (uint32_t s = 0; s < model.solidCount; ++s) {
            const uint32_t index = sight->modelSolids[model.firstSolid + s];
            const Solid& solid = sight->solids[index];
            // No mask selects a solid of neither class.
            if (!(solid.flags & (SIGHT_SOLID_CLASS_4 | SIGHT_SOLID_CLASS_8)))
                continue;
            const Box box = invertible ? TransformBox(toWorld, solid.bounds) : Box{};
            if (!Finite(box)) {
                sight->unbounded.push_back({p, index});
                continue;
            }
            sight->wideSolids.push_back({p, index});
            boxes.push_back(box);
        }
    }
    const uint32_t count = uint32_t(sight->wideSolids.size());
    std::vector<uint32_t> order(count);
    std::vector<CVector3> centres(count);
    for (uint32_t i = 0; i < count; ++i) {
        order[i] = i;
        centres[i] = {(boxes[i].lo.x + boxes[i].hi.x) / 2, (boxes[i].lo.y + boxes[i].hi.y) / 2,
                      (boxes[i].lo.z + boxes[i].hi.z) / 2};
    }
    uint32_t deepest = 0;
    if (count) {
        sight->wide.push_back(EmptyWide());
        std::vector<Task> tasks{{0, {0, count}, 0}};
        while (!tasks.empty()) {
            const Task task = tasks.back();
            tasks.pop_back();
            deepest = std::max(deepest, task.depth);
            // Split the largest group in two until there are four (or
            // every group is one solid).
            Range groups[4] = {task.range};
            uint32_t groupCount = 1;
            while (groupCount < 4) {
                uint32_t largest = 0;
                for (uint32_t g = 1; g < groupCount; ++g)
                    if (groups[g].Size() > groups[largest].Size())
                        largest = g;
                const Range r = groups[largest];
                if (r.Size() < 2)
                    break;
                float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
                for (uint32_t i = r.begin; i < r.end; ++i) {
                    const float* c = &centres[order[i]].x;
                    for (int axis = 0; axis < 3; ++axis) {
                        lo[axis] = std::min(lo[axis], c[axis]);
                        hi[axis] = std::max(hi[axis], c[axis]);
                    }
                }
                int axis = 0;
                for (int a = 1; a < 3; ++a)
                    if (hi[a] - lo[a] > hi[axis] - lo[axis])
                        axis = a;
                uint32_t middle = r.begin + r.Size() / 2;
                if (r.Size() <= SIGHT_WIDE_SWEEP_MAX)
                    SweepSplit(boxes, centres, &order, r, &middle);
                else
                    std::nth_element(order.begin() + r.begin, order.begin() + middle, order.begin() + r.end,
                                     [&](uint32_t a, uint32_t b) {
                                         return (&centres[a].x)[axis] < (&centres[b].x)[axis];
                                     });
                groups[largest] = {r.begin, middle};
                groups[groupCount++] = {middle, r.end};
            }
            for (uint32_t g = 0; g < groupCount; ++g) {
                Box box = boxes[order[groups[g].begin]];
                for (uint32_t i = groups[g].begin + 1; i < groups[g].end; ++i)
                    box = Union(box, boxes[order[i]]);
                uint32_t child;
                if (groups[g].Size() == 1) {
                    child = WIDE_SOLID | order[groups[g].begin];
                } else {
                    child = uint32_t(sight->wide.size());
                    sight->wide.push_back(EmptyWide());
                    tasks.push_back({child, groups[g], task.depth + 1});
                }
                Wide& w = sight->wide[task.node];
                const float* lo = &box.lo.x;
                const float* hi = &box.hi.x;
                for (int axis = 0; axis < 3; ++axis) {
                    w.lo[axis][g] = lo[axis];
                    w.hi[axis][g] = hi[axis];
                }
                w.child[g] = child;
                w.present |= 1u << g;
                if (child & WIDE_SOLID)
                    w.solids |= 1u << g;
            }
        }
    }
    // A walk pops one node and pushes at most four: three more at each
    // level below the root.
    sight->wideStack.resize(3 * (size_t(deepest) + 1) + 1);
    sight->wideStackEntry.resize(sight->wideStack.size());
    return true;
}

}  // namespace ISight
