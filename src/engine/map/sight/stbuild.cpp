// The sight build of the bloat: each distinct model's solids and the
// corners they make, each placement's rectangle on the map, the k-d tree
// over the rectangles, and the three blobs written in the tree's walk order.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"
#include "engine/map/sight/sight_internal.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The corners of a solid come from every three of its planes: a model
// file's solid with more planes than this is not read (its corner search
// would run for minutes).
constexpr uint32_t SIGHT_MAX_SOLID_PLANES = 64;
// A corner is computed with rounding, so its distance to the planes that made it is seldom exactly
// 0. A point up to this far outside a plane still counts as on the solid.
constexpr float SIGHT_CORNER_SLACK = 0.01f;
// For unit normals the determinant is 1 when the three planes meet at right angles and 0 when two
// are parallel or all three run along one line. Dividing by a value near 0 would throw the corner
// far away.
constexpr float SIGHT_PARALLEL = 0.01f;

// One per distinct folded model name, shared by every placement of that model. The offset means
// nothing until WriteModel has set written.
struct ModelInfo {
    SightSolids solids;
    std::vector<CVector3> corners;
    bool usable = false;
    bool written = false;
    uint32_t offset = 0;
};

// One placement of a usable model, with the world x and y extent of its corners. Several nodes may
// list the same item, so written and number make sure it gets a single record that they all refer
// to.
struct Item {
    const SightPlacementSource* source;
    ModelInfo* model;
    float x0, y0, x1, y1;
    bool written = false;
    uint32_t number = 0;
};

// The low and high children are made together by Split, so either both are -1 or both are set. A
// node with children can still hold items: those too large to go further down.
struct BNode {
    float rect[2][2];   // [axis][low, high]
    uint32_t axis = 0;
    float split = 0;
    int32_t low = -1, high = -1;
    uint32_t depth = 0;
    std::vector<uint32_t> items;
    uint32_t offset = 0;
};

// Positive outside the plane and negative inside it, so a point is in a solid when this is at most
// 0 for each of its planes.
float Dot(const CPlane& p, const CVector3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

// The point on three planes, when their normals are not near parallel.
bool Corner(const CPlane& a, const CPlane& b, const CPlane& c, CVector3* out) {
    const float det = a.nx * (b.ny * c.nz - b.nz * c.ny) - a.ny * (b.nx * c.nz - b.nz * c.nx) +
                      a.nz * (b.nx * c.ny - b.ny * c.nx);
    // Written as a negated comparison so that a determinant that is not a number is turned down as
    // well.
    if (!(std::fabs(det) > SIGHT_PARALLEL))
        return false;
    // n . p = -d for each plane, by Cramer's rule.
    const float da = -a.d, db = -b.d, dc = -c.d;
    // Each coordinate swaps one column of the normals for the right-hand side. For the planes x =
    // 1, y = 2 and z = 3 the normals are the axes, d is -1, -2 and -3, det is 1, and the point
    // comes out as (1, 2, 3).
    out->x = (da * (b.ny * c.nz - b.nz * c.ny) - a.ny * (db * c.nz - b.nz * dc) + a.nz * (db * c.ny - b.ny * dc)) / det;
    out->y = (a.nx * (db * c.nz - b.nz * dc) - da * (b.nx * c.nz - b.nz * c.nx) + a.nz * (b.nx * dc - db * c.nx)) / det;
    out->z = (a.nx * (b.ny * dc - db * c.ny) - a.ny * (b.nx * dc - db * c.nx) + da * (b.nx * c.ny - b.ny * c.nx)) / det;
    return true;
}

// A model is usable when every solid of it has planes and a corner.
void FindCorners(ModelInfo* model) {
    const SightSolids& s = model->solids;
    const uint32_t count = s.flags.Count();
    if (count == 0)
        return;
    uint32_t first = 0;
    for (uint32_t solid = 0; solid < count; ++solid) {
        const uint32_t n = s.planeCounts[solid];
        if (n == 0 || n > SIGHT_MAX_SOLID_PLANES) {
            if (n > SIGHT_MAX_SOLID_PLANES)
                LogMsg(LOG_SEVERITY_ERROR, "Sight build: a solid of %u planes is left out", n);
            // Leaving here keeps usable false, so SightBuild skips every placement of the model,
            // not just this one solid.
            return;
        }
        const CPlane* planes = s.planes.Ptr() + first;
        bool found = false;
        // With i < j < k each triple is tried once. A cube's 6 planes give 20 triples: 12 hold an
        // opposite pair and are turned down as parallel, the other 8 are its corners. At the limit
        // of 64 planes there are 41664 triples.
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j)
                for (uint32_t k = j + 1; k < n; ++k) {
                    CVector3 p;
                    if (!Corner(planes[i], planes[j], planes[k], &p))
                        continue;
                    bool inside = true;
                    // Three planes can cross at a point that a fourth plane cuts off, so the point
                    // is held against all planes of the solid.
                    for (uint32_t m = 0; m < n && inside; ++m)
                        inside = Dot(planes[m], p) <= SIGHT_CORNER_SLACK;
                    if (inside) {
                        // Where more than three planes meet, the same point is added several
                        // times. That costs only time, as the corners are used for a minimum and
                        // maximum.
                        model->corners.push_back(p);
                        found = true;
                    }
                }
        if (!found)
            return;
        // The planes of all solids lie in one array, one solid after the other, so the start moves
        // on by this solid's count.
        first += n;
    }
    model->usable = true;
}

CVector3 Apply(const float rows[3][4], const CVector3& p) {
    return {rows[0][0] * p.x + rows[0][1] * p.y + rows[0][2] * p.z + rows[0][3],
            rows[1][0] * p.x + rows[1][1] * p.y + rows[1][2] * p.z + rows[1][3],
            rows[2][0] * p.x + rows[2][1] * p.y + rows[2][2] * p.z + rows[2][3]};
}

// Nodes refer to each other by index, because the vector moves its nodes when it grows. The items
// are not owned and must not be added to while the tree is being filled.
struct Tree {
    std::vector<BNode> nodes;
    std::vector<Item>* items;

    float Area(uint32_t n) const {
        const BNode& node = nodes[n];
        return (node.rect[0][1] - node.rect[0][0]) * (node.rect[1][1] - node.rect[1][0]);
    }

    // Cuts a childless node at its split and hands its items down. A node over x 0 to 100 and
    // split at 50 gets a low child over 0 to 50 and a high one over 50 to 100, and both of those
    // split on y at their middle.
    void Split(uint32_t n) {
        for (uint32_t side = 0; side < 2; ++side) {
            BNode child;
            std::copy(&nodes[n].rect[0][0], &nodes[n].rect[0][0] + 4, &child.rect[0][0]);
            const uint32_t axis = nodes[n].axis;
            child.rect[axis][side ? 0 : 1] = nodes[n].split;
            child.axis = axis ^ 1;
            child.split = (child.rect[child.axis][0] + child.rect[child.axis][1]) * 0.5f;
            child.depth = nodes[n].depth + 1;
            nodes.push_back(child);
            (side ? nodes[n].high : nodes[n].low) = int32_t(nodes.size() - 1);
        }
        std::vector<uint32_t> moved;
        // The list is emptied first, so that nothing is left listed both here and below. All of
        // the items go down, even those too large for Insert to have passed on; the children
        // decide afresh where they stay.
        moved.swap(nodes[n].items);
        for (uint32_t item : moved)
            GoDown(n, item);
    }

    // Needs a node that has children. With a split at 50, an extent of 50 to 60 goes high, 40 to
    // 50 goes low, and 45 to 55 goes into both, so a query that visits only one side still finds
    // the item.
    void GoDown(uint32_t n, uint32_t item) {
        const Item& it = (*items)[item];
        const uint32_t axis = nodes[n].axis;
        const float lo = axis ? it.y0 : it.x0, hi = axis ? it.y1 : it.x1;
        const float split = nodes[n].split;
        const uint32_t low = uint32_t(nodes[n].low), high = uint32_t(nodes[n].high);
        if (lo >= split) {
            Insert(high, item);
        } else if (hi <= split) {
            Insert(low, item);
        } else {
            Insert(low, item);
            Insert(high, item);
        }
    }

    void Insert(uint32_t n, uint32_t item) {
        const Item& it = (*items)[item];
        const bool children = nodes[n].low >= 0;
        const float area = (it.x1 - it.x0) * (it.y1 - it.y0);
        // An item goes down only if it covers at most a quarter of the node's area: in a node of
        // 100 by 100 that is 2500. Larger ones stay here and may take the list past the split
        // count. The depth limit ends the recursion for items that lie on top of each other.
        if ((children || nodes[n].items.size() >= SIGHT_NODE_SPLIT_COUNT) && area <= Area(n) * 0.25f &&
            nodes[n].depth < SIGHT_TREE_MAX_DEPTH) {
            if (!children)
                Split(n);
            GoDown(n, item);
            return;
        }
        nodes[n].items.push_back(item);
    }

    // A node, then its high subtree, then its low subtree.
    void Walk(uint32_t n, std::vector<uint32_t>* order) const {
        // A parent comes before its children, so a child's record lies at a larger offset than its
        // parent's. The root is at offset 0, which leaves 0 free to mean no child; LoadTree
        // depends on both.
        order->push_back(n);
        if (nodes[n].high >= 0)
            Walk(uint32_t(nodes[n].high), order);
        if (nodes[n].low >= 0)
            Walk(uint32_t(nodes[n].low), order);
    }
};

void PutU32(TArray<uint8_t>* out, uint32_t v) { MapWriteU32(out, v); }
void PutF32(TArray<uint8_t>* out, float v) { MapWriteF32(out, v); }
// Overwrites four bytes that were already appended, so they must exist before the call.
void SetU32(TArray<uint8_t>* out, uint32_t at, uint32_t v) { EndianStore32(out->Ptr() + at, v); }

// Writes the solid count, a table of solid offsets, then each solid as flags, plane count and 16
// bytes a plane. For two solids of 6 planes at offset 0 the table fills bytes 4 to 11, the first
// solid starts at 12 and, being 104 bytes long, puts the second at 116.
void WriteModel(ModelInfo* model, TArray<uint8_t>* out) {
    const SightSolids& s = model->solids;
    const uint32_t count = s.flags.Count();
    ASSERT_MSG(count, "model.solids.Count()");
    model->offset = out->Count();
    model->written = true;
    PutU32(out, count);
    const uint32_t table = out->Count();
    // The solids' offsets are not known yet, so zeros hold their places until the loop below fills
    // them in. They count from the start of the blob, not of the model.
    for (uint32_t i = 0; i < count; ++i)
        PutU32(out, 0);
    uint32_t first = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t n = s.planeCounts[i];
        ASSERT_MSG(n, "solid.planes.Count()");
        SetU32(out, table + i * 4, out->Count());
        PutU32(out, s.flags[i] & SIGHT_SOLID_FLAGS);
        PutU32(out, n);
        for (uint32_t p = 0; p < n; ++p) {
            const CPlane& plane = s.planes[first + p];
            PutF32(out, plane.nx);
            PutF32(out, plane.ny);
            PutF32(out, plane.nz);
            PutF32(out, plane.d);
        }
        first += n;
    }
}

// Only a to z are folded, so "Oak" and "OAK" share one model while other letters must match
// exactly. A null name becomes the empty name.
std::u16string FoldedName(const char16_t* name) {
    std::u16string folded = name ? name : u"";
    for (char16_t& c : folded)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    return folded;
}

}  // namespace

void SightBuild(const CRect& mapRect, const SightPlacementSource* placements, uint32_t count,
                SightSolidsReader reader, void* readerContext, SightBlobs* blobs) {
    ASSERT(blobs);
    ASSERT(reader || !count);
    std::unordered_map<std::u16string, std::unique_ptr<ModelInfo>> models;
    std::vector<Item> items;
    for (uint32_t i = 0; i < count; ++i) {
        const SightPlacementSource& source = placements[i];
        // The first use of a name creates an empty pointer, which makes the reader run once per
        // name. Models that turn out unusable are kept too, so they are not read again.
        std::unique_ptr<ModelInfo>& model = models[FoldedName(source.modelFileName)];
        if (!model) {
            model = std::make_unique<ModelInfo>();
            reader(source.modelFileName, &model->solids, readerContext);
            const SightSolids& s = model->solids;
            ASSERT_MSG(s.flags.Count() == s.planeCounts.Count(), "flags.Count() == planeCounts.Count()");
            // Summed in 64 bits, so that large counts cannot wrap round to a matching total.
            uint64_t planes = 0;
            for (uint32_t c : s.planeCounts)
                planes += c;
            ASSERT(planes == s.planes.Count());
            FindCorners(model.get());
        }
        if (!model->usable)
            continue;
        // The zeros are replaced by the first corner; a usable model has at least one. The raw
        // model pointer stays good while the map grows, since the map moves only its owning
        // pointers.
        Item item{&source, model.get(), 0, 0, 0, 0};
        bool first = true;
        for (const CVector3& corner : model->corners) {
            const CVector3 w = Apply(source.rows, corner);
            item.x0 = first ? w.x : std::min(item.x0, w.x);
            item.x1 = first ? w.x : std::max(item.x1, w.x);
            item.y0 = first ? w.y : std::min(item.y0, w.y);
            item.y1 = first ? w.y : std::max(item.y1, w.y);
            first = false;
        }
        items.push_back(item);
    }

    Tree tree;
    tree.items = &items;
    BNode root;
    root.rect[0][0] = mapRect.x0, root.rect[0][1] = mapRect.x1;
    root.rect[1][0] = mapRect.y0, root.rect[1][1] = mapRect.y1;
    root.axis = 0;
    root.split = (mapRect.x0 + mapRect.x1) * 0.5f;
    tree.nodes.push_back(root);
    for (uint32_t i = 0; i < items.size(); ++i)
        tree.Insert(0, i);

    std::vector<uint32_t> order;
    tree.Walk(0, &order);
    uint32_t numbered = 0;
    // Placements are numbered in the order the walk first meets them, so those of one node tend to
    // lie together. The model is written before its first placement, which needs its offset.
    for (uint32_t n : order)
        for (uint32_t i : tree.nodes[n].items) {
            Item& item = items[i];
            if (!item.model->written)
                WriteModel(item.model, &blobs->models);
            if (item.written)
                continue;
            item.written = true;
            item.number = numbered++;
            // World to model; a transform that cannot be inverted is kept
            // as it is.
            float inverse[3][4];
            if (!ISight::InvertRows(item.source->rows, inverse))
                std::copy(&item.source->rows[0][0], &item.source->rows[0][0] + 12, &inverse[0][0]);
            // A record is the model offset, twelve floats and the id: 4 + 48 + 4 = 56 bytes.
            PutU32(&blobs->placements, item.model->offset);
            for (uint32_t r = 0; r < 3; ++r)
                for (uint32_t c = 0; c < 4; ++c)
                    PutF32(&blobs->placements, inverse[r][c]);
            PutU32(&blobs->placements, item.source->id);
        }
    // Runs after the numbering, since the nodes store those numbers. A record is 16 bytes plus 4
    // for each item, so a node with 3 items takes 28.
    for (uint32_t n : order) {
        BNode& node = tree.nodes[n];
        node.offset = blobs->tree.Count();
        PutU32(&blobs->tree, 0);
        PutU32(&blobs->tree, 0);
        PutF32(&blobs->tree, node.split);
        PutU32(&blobs->tree, uint32_t(node.items.size()));
        for (uint32_t i : node.items)
            PutU32(&blobs->tree, items[i].number);
    }
    // Children are written after their parents, so their offsets can only be filled in once all
    // nodes are out. A missing child keeps its 0.
    for (uint32_t n : order) {
        const BNode& node = tree.nodes[n];
        if (node.low >= 0)
            SetU32(&blobs->tree, node.offset, tree.nodes[uint32_t(node.low)].offset);
        if (node.high >= 0)
            SetU32(&blobs->tree, node.offset + 4, tree.nodes[uint32_t(node.high)].offset);
    }
}

// Nothing but the header and an end tag is expected in the strip data; the content is built from
// the placements. When that check fails, output has not been touched.
bool SightBloat(const CRect& mapRect, const SightPlacementSource* placements, uint32_t count,
                SightSolidsReader reader, void* readerContext, uint32_t bytes, const uint8_t* data,
                TArray<uint8_t>* output) {
    ASSERT_MSG(data || !bytes, "stripData || !stripDataLength");
    ASSERT_MSG(output, "buffer");
    CMapReader in(data, data ? data + bytes : nullptr);
    uint32_t magic = 0, version = 0;
    if (!in.U32(&magic) || !in.U32(&version) || magic != SIGHT_MAGIC || version != SIGHT_VERSION)
        return false;
    const uint8_t* cursor = in.Cursor();
    if (!MsChunkReadTag(MAP_STAGE_STRIP, &cursor, in.End(), MS_CHUNK_TAG_END, nullptr))
        return false;
    SightBlobs blobs;
    SightBuild(mapRect, placements, count, reader, readerContext, &blobs);
    MapWriteU32(output, SIGHT_MAGIC);
    MapWriteU32(output, SIGHT_VERSION);
    const TArray<uint8_t>* parts[3] = {&blobs.tree, &blobs.placements, &blobs.models};
    // Each part's tag is its place in the array. SightLoad reads the parts in this same order.
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MsChunkWriteTag(MAP_STAGE_BLOATED, tag, parts[tag]->Count(), nullptr, output);
        output->Append(parts[tag]->Ptr(), parts[tag]->Count());
    }
    MsChunkWriteTag(MAP_STAGE_BLOATED, MS_CHUNK_TAG_END, 0, nullptr, output);
    return true;
}
