/*
 * Finds the occluders near a point by walking a tree over their centroids. Loading and adding only
 * append to the array and mark it dirty; the next collect rebuilds the whole tree before it
 * searches. Tree slots hold indices into the array, and each slot's radius bounds how far the
 * centroids below it lie from its own. Insertion keeps that bound and the search relies on it to
 * skip branches.
 */
#include "engine/map/occluders/occluders.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/services/mapreader.h"

#include <cmath>

namespace {

float Distance2(const CVector3& a, const CVector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Walks down from the root to the first free slot, filling slot 0 of a node before slot 1. In a
// full node it goes below the slot whose centroid is nearer, so the tree's shape depends on the
// order of insertion.
void Insert(Occluders* o, int32_t index) {
    const CVector3& c = o->occluders[size_t(index)].centroid;
    uint32_t node = 0;
    for (;;) {
        IOccluders::Slot* slots = o->tree[node].slots;
        ASSERT_MSG(slots[1].occluder < 0 || slots[0].occluder >= 0, "m_planes[0]");
        if (slots[0].occluder < 0) {
            slots[0].occluder = index;
            return;
        }
        if (slots[1].occluder < 0) {
            slots[1].occluder = index;
            return;
        }
        const float dA = Distance2(c, o->occluders[size_t(slots[0].occluder)].centroid);
        const float dB = Distance2(c, o->occluders[size_t(slots[1].occluder)].centroid);
        // On a tie slot 1 is taken.
        const uint32_t chosen = dB <= dA ? 1 : 0;
        const float d = chosen ? dB : dA;
        // Widened at each level on the way down, so the radius covers the whole branch and not
        // just the next node. Without this the collect would skip occluders that are in range.
        if (slots[chosen].radius * slots[chosen].radius < d)
            slots[chosen].radius = std::sqrt(d);
        if (slots[chosen].child < 0) {
            // The size before the append is the index of the new node.
            const int32_t child = int32_t(o->tree.size());
            o->tree.emplace_back();   // slots is not used past this point
            o->tree[node].slots[chosen].child = child;
        }
        node = uint32_t(o->tree[node].slots[chosen].child);
    }
}

void Rebuild(Occluders* o) {
    o->tree.clear();
    // The root exists even without occluders, because Insert starts at node 0.
    o->tree.emplace_back();
    for (size_t i = 0; i < o->occluders.size(); ++i)
        Insert(o, int32_t(i));
    o->dirty = false;
}

bool ReadList(CMapReader* r, Occluders* o) {
    uint8_t tag = 0;
    uint16_t count = 0;
    if (!r->U8(&tag) || tag != OCCLUDERS_TAG_LIST || !r->U16(&count))
        return false;
    o->occluders.reserve(o->occluders.size() + count);
    // The vertex count is a single byte, so 255 is the most one occluder can have.
    CVector3 vertices[255];
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t k = 0;
        uint32_t id = 0;
        // Zero vertices would make OccludersAdd divide by zero. Has checks for the three floats of
        // each vertex up front, 48 bytes for a quad, so the reads below go unchecked.
        if (!r->U8(&k) || !r->U32(&id) || k == 0 || !r->Has(size_t(k) * 12))
            return false;
        for (uint32_t v = 0; v < k; ++v)
            r->F32(&vertices[v].x), r->F32(&vertices[v].y), r->F32(&vertices[v].z);
        OccludersAdd(o, id, vertices, k);
    }
    return true;
}

}  // namespace

Occluders* OccludersCreate() { return new Occluders; }

void OccludersDestroy(Occluders* occluders) {
    ASSERT(occluders);
    delete occluders;
}

Occluders* OccludersLoad(uint32_t bytes, const uint8_t* data, const char16_t*) {
    ASSERT(data || !bytes);
    CMapReader r(data, data ? data + bytes : nullptr);
    Occluders* o = OccludersCreate();
    uint32_t signature = 0, version = 0;
    uint8_t end = 0;
    // Read strictly in this order; a byte of 255 must close the list. On a failure part of the
    // list may already have been added, so the whole object is destroyed.
    if (!(r.U32(&signature) && r.U32(&version) && signature == OCCLUDERS_SIGNATURE && version == OCCLUDERS_VERSION &&
          ReadList(&r, o) && r.U8(&end) && end == 255)) {
        OccludersDestroy(o);
        return nullptr;
    }
    return o;
}

void OccludersAdd(Occluders* occluders, uint32_t id, const CVector3* vertices, uint32_t count) {
    ASSERT(occluders);
    ASSERT(count && vertices);
    Occluder& o = occluders->occluders.emplace_back();
    o.id = id;
    o.vertices.assign(vertices, vertices + count);
    CVector3 sum{0, 0, 0};
    for (uint32_t i = 0; i < count; ++i)
        sum.x += vertices[i].x, sum.y += vertices[i].y, sum.z += vertices[i].z;
    // The mean of the vertices, not the centre of the polygon's area: corners crowded on one side
    // pull it that way.
    o.centroid = {sum.x / float(count), sum.y / float(count), sum.z / float(count)};
    occluders->dirty = true;
}

void OccludersCollect(Occluders* occluders, const CVector3& point, TArray<CVector3>* vertices, uint32_t* count,
                      TArray<uint32_t>* vertexCounts) {
    ASSERT(occluders);
    ASSERT(vertices && count);
    *count = 0;
    if (occluders->dirty)
        Rebuild(occluders);
    if (occluders->occluders.empty())
        return;
    const float range2 = OCCLUDERS_RANGE * OCCLUDERS_RANGE;
    // Depth first: a slot's occluder, then what lies below it, slot 0's
    // branch before slot 1's.
    struct Step {
        uint32_t node, slot;
    };
    // Each entry is a node and the next slot to look at there, so a branch resumes where it left
    // off once its child is done.
    std::vector<Step> stack{{0, 0}};
    while (!stack.empty()) {
        Step& step = stack.back();
        if (step.slot == 2) {
            stack.pop_back();
            continue;
        }
        // The slot number moves on before the push below, which may reallocate the stack and leave
        // step dangling.
        const IOccluders::Slot& slot = occluders->tree[step.node].slots[step.slot++];
        if (slot.occluder < 0)
            continue;
        const Occluder& o = occluders->occluders[size_t(slot.occluder)];
        const float d2 = Distance2(o.centroid, point);
        if (d2 <= range2) {
            vertices->Append(o.vertices.data(), o.vertices.size());
            if (vertexCounts)
                vertexCounts->Add(uint32_t(o.vertices.size()));
            ++*count;
        }
        // A slot out of range can still have occluders in range below it. None lies further than
        // radius from its centroid, so with a radius of 300 the branch can be skipped only beyond
        // 20300.
        if (slot.child >= 0 && std::sqrt(d2) <= OCCLUDERS_RANGE + slot.radius)
            stack.push_back({uint32_t(slot.child), 0});
    }
}

void OccludersGetShownIds(const Occluders* occluders, TArray<uint32_t>* ids) {
    ASSERT(occluders);
    if (!occluders->showPlanes)
        return;
    for (const Occluder& o : occluders->occluders)
        ids->Add(o.id);
}

void OccludersPrint() {
    LogMsg(LOG_SEVERITY_INFO, "Occlusion plane rendering is only enabled for Dev. build versions.");
}
