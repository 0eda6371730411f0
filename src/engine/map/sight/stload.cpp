// The Sight chunk's load: the three blobs are read with bounded loads and
// every offset, index and count in them is checked before the loaded form
// keeps it. Nodes are written before their children, so a child's offset
// must lie past its node's own: that also rules out cycles.
#include "core/error/error.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sight_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// A view into the caller's bytes, not a copy, so it must not outlive them. Offsets stored in the
// blobs count from data.
struct Blob {
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    bool found = false;
};

// The sum is made in 64 bits: in 32 bits, offset 0xFFFFFFFC plus 8 would wrap to 4 and seem to
// fit.
bool Fits(const Blob& blob, uint32_t offset, uint64_t bytes) { return uint64_t(offset) + bytes <= blob.bytes; }

// Does no check of its own; the caller must have established with Fits, or by the size of the
// blob, that four bytes lie at offset.
uint32_t Load32(const Blob& blob, uint32_t offset) { return EndianLoad32(blob.data + offset); }

float LoadF32(const Blob& blob, uint32_t offset) {
    const uint32_t bits = Load32(blob, offset);
    float value;
    // Copies the bit pattern, where a cast would convert the integer's value.
    std::memcpy(&value, &bits, 4);
    return value;
}

// A solid record at offset, once per offset.
bool LoadSolid(const Blob& blob, uint32_t offset, Sight* sight, std::unordered_map<uint32_t, uint32_t>* seen,
               uint32_t* index) {
    if (auto it = seen->find(offset); it != seen->end()) {
        *index = it->second;
        return true;
    }
    if (!Fits(blob, offset, 8))
        return false;
    const uint32_t flags = Load32(blob, offset), count = Load32(blob, offset + 4);
    // The product needs 64 bits too: a count of 0x10000000 times 16 would be 0 in 32 bits. A solid
    // without planes is refused.
    if (count == 0 || !Fits(blob, offset + 8, uint64_t(count) * 16))
        return false;
    ISight::Solid solid;
    solid.flags = flags;
    // Kept as an index, not a pointer, since the plane array may move as later solids are added.
    solid.firstPlane = uint32_t(sight->planes.size());
    solid.planeCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = offset + 8 + i * 16;
        sight->planes.push_back({LoadF32(blob, at), LoadF32(blob, at + 4), LoadF32(blob, at + 8),
                                 LoadF32(blob, at + 12)});
    }
    // Has to follow the loop, as the box is worked out from the planes just added.
    solid.bounds = ISight::SolidBounds(sight->planes.data() + solid.firstPlane, count);
    *index = uint32_t(sight->solids.size());
    sight->solids.push_back(solid);
    seen->emplace(offset, *index);
    return true;
}

// Works like LoadSolid: the first use of an offset loads the model and later ones get the same
// index. On failure, entries already added stay in the sight, which SightLoad then destroys.
bool LoadModel(const Blob& blob, uint32_t offset, Sight* sight, std::unordered_map<uint32_t, uint32_t>* models,
               std::unordered_map<uint32_t, uint32_t>* solids, uint32_t* index) {
    if (auto it = models->find(offset); it != models->end()) {
        *index = it->second;
        return true;
    }
    if (!Fits(blob, offset, 4))
        return false;
    const uint32_t count = Load32(blob, offset);
    if (count == 0 || !Fits(blob, offset + 4, uint64_t(count) * 4))
        return false;
    ISight::Model model;
    // The model's solids form one unbroken run in modelSolids, which holds because LoadSolid adds
    // nothing to that array. The run holds indices, so models may share a solid.
    model.firstSolid = uint32_t(sight->modelSolids.size());
    model.solidCount = count;
    for (uint32_t s = 0; s < count; ++s) {
        uint32_t solid = 0;
        if (!LoadSolid(blob, Load32(blob, offset + 4 + s * 4), sight, solids, &solid))
            return false;
        sight->modelSolids.push_back(solid);
    }
    *index = uint32_t(sight->models.size());
    sight->models.push_back(model);
    models->emplace(offset, *index);
    return true;
}

// The world box of every solid of a placement; infinite when one solid
// has none or the transform cannot be turned back to model to world.
ISight::Box PlacementBounds(const Sight& sight, const ISight::Placement& p) {
    float toWorld[3][4];
    if (!ISight::InvertRows(p.rows, toWorld))
        return {};
    const ISight::Model& model = sight.models[p.model];
    // Starts inside out, with lo above hi, so that the first solid's box replaces it whole.
    ISight::Box box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    for (uint32_t s = 0; s < model.solidCount; ++s) {
        const ISight::Box solid = ISight::TransformBox(toWorld, sight.solids[sight.modelSolids[model.firstSolid + s]].bounds);
        box.lo = {std::min(box.lo.x, solid.lo.x), std::min(box.lo.y, solid.lo.y), std::min(box.lo.z, solid.lo.z)};
        box.hi = {std::max(box.hi.x, solid.hi.x), std::max(box.hi.y, solid.hi.y), std::max(box.hi.z, solid.hi.z)};
    }
    return box;
}

// Must run before LoadTree, which checks the nodes' placement numbers against the count set here.
// Models and solids are loaded only as placements name them.
bool LoadPlacements(const Blob& placements, const Blob& models, Sight* sight) {
    if (placements.bytes % SIGHT_PLACEMENT_BYTES)
        return false;
    const uint32_t count = placements.bytes / SIGHT_PLACEMENT_BYTES;
    std::unordered_map<uint32_t, uint32_t> modelIndex, solidIndex;
    // Sized up front, so the reference p below stays good while LoadModel adds to the other
    // arrays.
    sight->placements.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = i * SIGHT_PLACEMENT_BYTES;
        ISight::Placement& p = sight->placements[i];
        if (!LoadModel(models, Load32(placements, at), sight, &modelIndex, &solidIndex, &p.model))
            return false;
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c)
                p.rows[r][c] = LoadF32(placements, at + 4 + (r * 4 + c) * 4);
        p.id = Load32(placements, at + 52);
        // A placement without an id is left out of the map, so SightSetState cannot reach it and
        // its state stays 0.
        if (p.id != SIGHT_NO_ID)
            sight->idToPlacement.emplace(p.id, i);
        // Needs both the rows and the model index, so it comes last.
        p.bounds = PlacementBounds(*sight, p);
    }
    return true;
}

// The nodes reachable from the root, each once, by a work list (no
// recursion: the depth comes from the file). The build writes a tree: a
// node that two nodes name as their child is refused, as a query would
// walk it once for each way down to it (twice as often at every level of
// a crafted chain of them).
bool LoadTree(const Blob& tree, Sight* sight) {
    // An empty tree is accepted and leaves no nodes; SightQuery then reports no hit.
    if (tree.bytes == 0)
        return true;
    // A node's index is its place in offsets, and index, offsets and nodes grow together. The root
    // at offset 0 is entered first as index 0, and since it is never a child, 0 can stand for no
    // child in the loaded nodes as well.
    std::unordered_map<uint32_t, uint32_t> index{{0u, 0u}};
    std::vector<uint32_t> offsets{0};
    sight->nodes.emplace_back();
    const uint32_t placementCount = uint32_t(sight->placements.size());
    for (size_t n = 0; n < offsets.size(); ++n) {
        const uint32_t offset = offsets[n];
        if (!Fits(tree, offset, SIGHT_NODE_BYTES))
            return false;
        const uint32_t count = Load32(tree, offset + 12);
        if (!Fits(tree, offset + SIGHT_NODE_BYTES, uint64_t(count) * 4))
            return false;
        // Filled as a local and stored at the end of the turn, because adding children below may
        // move the nodes array and would leave a reference into it dangling.
        ISight::Node node;
        node.split = LoadF32(tree, offset + 8);
        node.first = uint32_t(sight->nodePlacements.size());
        node.count = count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t placement = Load32(tree, offset + SIGHT_NODE_BYTES + i * 4);
            if (placement >= placementCount)
                return false;
            sight->nodePlacements.push_back(placement);
        }
        uint32_t* children[2] = {&node.low, &node.high};
        for (uint32_t c = 0; c < 2; ++c) {
            const uint32_t child = Load32(tree, offset + c * 4);
            if (child == 0)
                continue;
            // A node at offset 28 may name a child at 44 but not one at 28 or before. As offsets
            // rise on every way down, no path can lead back to where it began.
            if (child <= offset || child >= tree.bytes)
                return false;
            auto [it, added] = index.emplace(child, uint32_t(offsets.size()));
            if (!added)
                return false;
            offsets.push_back(child);
            sight->nodes.emplace_back();
            *children[c] = it->second;
        }
        sight->nodes[n] = node;
    }
    return true;
}

// Leaves the cursor just past the blob, where the next tag is expected, so the calls must follow
// the order in which the parts were written.
bool ReadBlob(const uint8_t** cursor, const uint8_t* end, uint32_t tag, Blob* blob) {
    uint32_t length = 0;
    if (!MsChunkReadTag(MAP_STAGE_BLOATED, cursor, end, tag, &length))
        return false;
    blob->data = *cursor;
    blob->bytes = length;
    blob->found = true;
    *cursor += length;
    return true;
}

}  // namespace

Sight* SightCreate() { return new Sight; }

void SightDestroy(Sight* sight) {
    ASSERT_MSG(sight, "sight");
    delete sight;
}

// Checks the header, finds the three blobs and the end tag, and only then creates the sight. The
// loaded form holds its own values, and any failure returns null with nothing left allocated.
Sight* SightLoad(uint32_t bytes, const uint8_t* data) {
    ASSERT_MSG(data || !bytes, "bloatData || !bloatDataLength");
    CMapReader reader(data, data ? data + bytes : nullptr);
    uint32_t magic = 0, version = 0;
    if (!reader.U32(&magic) || !reader.U32(&version) || magic != SIGHT_MAGIC || version != SIGHT_VERSION)
        return nullptr;
    const uint8_t* cursor = reader.Cursor();
    const uint8_t* end = reader.End();
    Blob tree, placements, models;
    uint32_t endLength = 0;
    if (!ReadBlob(&cursor, end, SIGHT_TAG_TREE, &tree) || !ReadBlob(&cursor, end, SIGHT_TAG_PLACEMENTS, &placements) ||
        !ReadBlob(&cursor, end, SIGHT_TAG_MODELS, &models) ||
        !MsChunkReadTag(MAP_STAGE_BLOATED, &cursor, end, MS_CHUNK_TAG_END, &endLength))
        return nullptr;
    Sight* sight = SightCreate();
    // The order matters: the tree is checked against the placements. On failure the half-filled
    // sight is destroyed whole.
    if (!LoadPlacements(placements, models, sight) || !LoadTree(tree, sight)) {
        SightDestroy(sight);
        return nullptr;
    }
    // Each node's box holds its placements' and its children's (which come
    // after it).
    for (size_t n = sight->nodes.size(); n-- > 0;) {
        ISight::Node& node = sight->nodes[n];
        ISight::Box box{{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
        for (uint32_t i = 0; i < node.count; ++i)
            box = ISight::Union(box, sight->placements[sight->nodePlacements[node.first + i]].bounds);
        for (uint32_t child : {node.low, node.high})
            if (child)
                box = ISight::Union(box, sight->nodes[child].bounds);
        node.bounds = box;
    }
    // Every node goes on a query's stack at most once.
    sight->stack.reserve(sight->nodes.size());
    // Comes after the boxes are complete; the result decides whether SightQuery takes the wide
    // walk for thin segments.
    sight->useWide = ISight::BuildWide(sight);
    // SightQuery raises the serial before comparing and never runs with 0, so a stamp of 0 means
    // not yet tested.
    sight->stamps.assign(sight->placements.size(), 0);
    // In state 0, solids flagged for state 1 or state 2 do not block until SightSetState gives
    // their placement that state.
    sight->states.assign(sight->placements.size(), 0);
    return sight;
}

// An id that no placement carries is ignored. The state is stored unchecked; SolidCounts compares
// it with 1 and 2, and any other value leaves both kinds of flagged solid out.
void SightSetState(Sight* sight, uint32_t placementId, uint32_t state) {
    ASSERT_MSG(sight, "sight");
    if (auto it = sight->idToPlacement.find(placementId); it != sight->idToPlacement.end())
        sight->states[it->second] = state;
}

// Counts the records in the placements blob, so a placement listed by several nodes counts once
// and those without an id are included.
uint32_t SightGetPlacementCount(const Sight* sight) {
    ASSERT_MSG(sight, "sight");
    return uint32_t(sight->placements.size());
}
