// The import of a Bloated Path chunk into a PathState, and the empty path
// of a map without one.
//
// The payload comes from a downloaded map: every count is checked against
// the bytes left before anything is sized by it, and every index the
// queries follow (nodes, vertices, trapezoids, portals, their runs and
// pairs, the root) is checked here, so a chunk that names one out of range
// fails the import instead of reaching a query.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/path/pathdata.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/msprogress.h"
#include "engine/map/services/mschunk.h"

#include <cmath>
#include <new>

namespace {

// Turns the chunk's bytes into one PathState by running a fixed table of steps over a shared
// cursor, each step starting where the last one stopped. The maps step does most of the work: it
// appends every map's seeds, trapezoids, nodes and portals to arrays shared by all maps and
// rewrites the file's per-map indices as positions in those arrays. Portals are matched through a
// hash table that lives across maps, because the two sides of a pair can be read at different
// times. A failing step ends the load and the half-built state is destroyed; the search scratch is
// sized only after the last step.
constexpr uint32_t STAGE = MAP_STAGE_BLOATED;
// A map index is a u16 in the portals and in the pairing keys.
constexpr uint32_t MAX_MAPS = 0x10000;
// The smallest bytes one map takes: ten sub-record headers and its counts.
constexpr uint32_t MIN_MAP_BYTES = 10 * MS_CHUNK_HEADER_BYTES + 32 + 1;

// Waits in the table under its own map and link id until the other side looks it up. Entries stay
// in the table after pairing, which is how a third portal with the same key is noticed.
struct PendingPortal : THashKeyVal<uint32_t> {
    CHashLink m_link;
    uint32_t portal = 0;
};

// Lives for one PathLoad call. It borrows the static data, the bytes and the rectangle, and owns
// only the pairing entries and the vertex scratch.
struct Import {
    PathStaticData* data;
    const uint8_t* cursor;
    const uint8_t* end;
    const CRect* mapRect;
    // Over all maps.
    THash<PendingPortal, THashKeyVal<uint32_t>> pending{&PendingPortal::m_link};
    TArray<PendingPortal> pendingEntries;   // sized once per map, nodes never move
    // Owns the entry arrays, one for each map that has portals. The table links into these arrays,
    // so they must outlive it.
    TArray<PendingPortal*> pendingBlocks;
    // Scratch for the map being read: nodes copy the coordinates they need, so it is emptied and
    // refilled for the next map.
    TArray<CVector2> vertices;

    // The table goes first, while the nodes it links still exist; freeing the blocks before it
    // would leave it pointing into released memory.
    ~Import() {
        pending.Destroy();
        for (PendingPortal* block : pendingBlocks)
            delete[] block;
    }
};

// Moves the shared cursor past a record header. The record's length is dropped, so callers bound
// the body by their own counts against the end of the chunk.
bool ReadTag(Import* im, uint32_t tag) {
    uint32_t length = 0;
    return MsChunkReadTag(STAGE, &im->cursor, im->end, tag, &length);
}

bool Finite(float v) { return std::isfinite(v); }

// A child index of the file as a global node index; false when it names a
// node beyond its array.
bool DecodeNode(const PathMap& m, uint32_t index, uint32_t* out) {
    if (index == 0xFFFFFFFF) {
        *out = PATH_NONE;
        return true;
    }
    // The file numbers X, Y and sink nodes in separate ranges, while the global array stores each
    // map's nodes as X, then Y, then sink. With firstNode 100 and 10 X nodes, the Y node 3 places
    // into its range becomes 113. Only the header counts are needed, so a child may name a node
    // that has not been read yet.
    if (index < PATH_FIRST_Y_NODE_INDEX) {
        if (index - PATH_FIRST_X_NODE_INDEX >= m.xNodeCount)
            return false;
        *out = m.firstNode + index;
    } else if (index < PATH_FIRST_SINK_NODE_INDEX) {
        if (index - PATH_FIRST_Y_NODE_INDEX >= m.yNodeCount)
            return false;
        *out = m.firstNode + m.xNodeCount + (index - PATH_FIRST_Y_NODE_INDEX);
    } else {
        if (index - PATH_FIRST_SINK_NODE_INDEX >= m.sinkNodeCount)
            return false;
        *out = m.firstNode + m.xNodeCount + m.yNodeCount + (index - PATH_FIRST_SINK_NODE_INDEX);
    }
    return true;
}

// Also works for trapezoids not read yet, since it needs only the map's count and first index.
// With noneAllowed false, the all-ones index goes on to the range check like any other.
bool DecodeTrapezoid(const PathMap& m, uint32_t index, bool noneAllowed, uint32_t* out) {
    if (index == 0xFFFFFFFF && noneAllowed) {
        *out = PATH_NONE;
        return true;
    }
    if (index >= m.trapezoidCount)
        return false;
    *out = m.firstTrapezoid + index;
    return true;
}

bool ReadMap(Import* im, uint32_t mapIndex) {
    PathStaticData* data = im->data;
    // The reference holds for the whole read because the map array gets its final size before the
    // first map is read.
    PathMap& m = data->map[mapIndex];
    CMapReader in(im->cursor, im->end);
    // ReadTag moves im->cursor and not the local reader, so sync must follow each tag, and done
    // must hand the position back before the next one. Without done, the next ReadTag would take
    // body bytes for a header.
    auto sync = [&]() { in = CMapReader(im->cursor, im->end); };
    auto done = [&]() { im->cursor = in.Cursor(); };

    // Tag 0: the counts.
    if (!ReadTag(im, PATH_TAG_MAP_HEADER))
        return false;
    sync();
    uint32_t h[8];
    for (uint32_t& word : h) {
        if (!in.U32(&word))
            return false;
    }
    done();
    m.seedCount = h[0];
    m.trapezoidCount = h[2];
    m.xNodeCount = h[3];
    m.yNodeCount = h[4];
    m.sinkNodeCount = h[5];
    m.portalCount = h[6];
    m.refCount = h[7];
    // Every array is sized only after its body is known to be there, so the
    // counts alone size nothing.
    const uint32_t vertexCount = h[1];

    // Tag 11: the map's seed points.
    if (!ReadTag(im, PATH_TAG_MAP_SEEDS))
        return false;
    sync();
    // Once Has passes, the reads in the loop cannot run out, so their results are not tested. The
    // same pattern guards the other arrays of the map.
    if (!in.Has(size_t(m.seedCount) * 8))
        return false;
    m.firstSeed = data->seeds.Count();
    data->seeds.GrowBy(m.seedCount);
    for (uint32_t i = 0; i < m.seedCount; ++i) {
        CVector2 p{};
        in.F32(&p.x);
        in.F32(&p.y);
        data->seeds.Add(p);
    }
    done();

    // Tag 1: the vertices the nodes name.
    if (!ReadTag(im, PATH_TAG_VERTICES))
        return false;
    sync();
    if (!in.Has(size_t(vertexCount) * 8))
        return false;
    im->vertices.SetCount(0);
    im->vertices.GrowBy(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        CVector2 p{};
        in.F32(&p.x);
        in.F32(&p.y);
        im->vertices.Add(p);
    }
    done();

    // Tag 2: the trapezoids.
    if (!ReadTag(im, PATH_TAG_TRAPEZOIDS))
        return false;
    sync();
    if (!in.Has(size_t(m.trapezoidCount) * PATH_TRAPEZOID_BYTES))
        return false;
    m.firstTrapezoid = data->trapezoids.Count();
    // Summed in 64 bits so that a large count cannot wrap to a small total. Staying below
    // PATH_NONE keeps a real global index from being taken for the none marker.
    if (uint64_t(m.firstTrapezoid) + m.trapezoidCount >= PATH_NONE)
        return false;
    data->trapezoids.GrowBy(m.trapezoidCount);
    for (uint32_t i = 0; i < m.trapezoidCount; ++i) {
        uint32_t link[4] = {};
        PathTrapezoid t{};
        for (uint32_t& l : link)
            in.U32(&l);
        in.U16(&t.portalLeft);
        in.U16(&t.portalRight);
        in.F32(&t.topY);
        in.F32(&t.bottomY);
        in.F32(&t.topLeftX);
        in.F32(&t.topRightX);
        in.F32(&t.bottomLeftX);
        in.F32(&t.bottomRightX);
        t.map = mapIndex;
        if (!DecodeTrapezoid(m, link[0], true, &t.above[0]) || !DecodeTrapezoid(m, link[1], true, &t.above[1]) ||
            !DecodeTrapezoid(m, link[2], true, &t.below[0]) || !DecodeTrapezoid(m, link[3], true, &t.below[1]))
            return false;
        // Portal indices stay relative to the map, unlike the links above, and are used by adding
        // the map's firstPortal. They are checked against the header count here because the
        // portals themselves come later.
        if ((t.portalLeft != PATH_NO_PORTAL && t.portalLeft >= m.portalCount) ||
            (t.portalRight != PATH_NO_PORTAL && t.portalRight >= m.portalCount))
            return false;
        // The shape the queries rely on: finite, top not below bottom, no
        // edge running right to left.
        if (!Finite(t.topY) || !Finite(t.bottomY) || !Finite(t.topLeftX) || !Finite(t.topRightX) ||
            !Finite(t.bottomLeftX) || !Finite(t.bottomRightX))
            return false;
        // Equal values pass, so a trapezoid may have no height or an edge of zero width.
        if (!(t.topY >= t.bottomY && t.topRightX >= t.topLeftX && t.bottomRightX >= t.bottomLeftX))
            return false;
        data->trapezoids.Add(t);
    }
    done();

    // Tag 3: the root's type; the root is the first node of that type.
    if (!ReadTag(im, PATH_TAG_ROOT))
        return false;
    sync();
    uint8_t rootType;
    // The type later indexes two arrays of three entries, so a larger value has to be refused
    // here.
    if (!in.U8(&rootType) || rootType > PATH_SINK_NODE)
        return false;
    done();

    // Must be set before any node is read: DecodeNode and the root both build on it, and the three
    // node records below must be appended in the order X, Y, sink.
    m.firstNode = data->nodes.Count();
    if (uint64_t(m.firstNode) + m.xNodeCount + m.yNodeCount + m.sinkNodeCount >= PATH_NONE)
        return false;
    auto vertex = [&](uint32_t index, CVector2* out) {
        if (index >= im->vertices.Count())
            return false;
        *out = im->vertices[index];
        return true;
    };

    // Tag 4: X nodes.
    if (!ReadTag(im, PATH_TAG_X_NODES))
        return false;
    sync();
    if (!in.Has(size_t(m.xNodeCount) * PATH_X_NODE_BYTES))
        return false;
    data->nodes.GrowBy(m.xNodeCount);
    for (uint32_t i = 0; i < m.xNodeCount; ++i) {
        uint32_t v0 = 0, v1 = 0, left = 0, right = 0;
        in.U32(&v0);
        in.U32(&v1);
        in.U32(&left);
        in.U32(&right);
        PathQueryNode node{};
        CVector2 a{}, b{};
        node.type = PATH_X_NODE;
        if (!vertex(v0, &a) || !vertex(v1, &b) || !DecodeNode(m, left, &node.child[0]) ||
            !DecodeNode(m, right, &node.child[1]))
            return false;
        // Kept as a point and a direction: vertices (2,1) and (5,3) give x 2, y 1, dx 3, dy 2. The
        // node does not refer back to the vertex array.
        node.x = a.x;
        node.y = a.y;
        node.dx = b.x - a.x;
        node.dy = b.y - a.y;
        data->nodes.Add(node);
    }
    done();

    // Tag 5: Y nodes.
    if (!ReadTag(im, PATH_TAG_Y_NODES))
        return false;
    sync();
    if (!in.Has(size_t(m.yNodeCount) * PATH_Y_NODE_BYTES))
        return false;
    data->nodes.GrowBy(m.yNodeCount);
    for (uint32_t i = 0; i < m.yNodeCount; ++i) {
        uint32_t v = 0, above = 0, below = 0;
        in.U32(&v);
        in.U32(&above);
        in.U32(&below);
        PathQueryNode node{};
        CVector2 a{};
        node.type = PATH_Y_NODE;
        if (!vertex(v, &a) || !DecodeNode(m, above, &node.child[0]) || !DecodeNode(m, below, &node.child[1]))
            return false;
        node.x = a.x;
        node.y = a.y;
        data->nodes.Add(node);
    }
    done();

    // Tag 6: sink nodes.
    if (!ReadTag(im, PATH_TAG_SINK_NODES))
        return false;
    sync();
    if (!in.Has(size_t(m.sinkNodeCount) * 4))
        return false;
    data->nodes.GrowBy(m.sinkNodeCount);
    for (uint32_t i = 0; i < m.sinkNodeCount; ++i) {
        uint32_t index = 0;
        in.U32(&index);
        PathQueryNode node{};
        node.type = PATH_SINK_NODE;
        // For a sink, child[0] is a global trapezoid index rather than a node index, and there is
        // no second child.
        node.child[1] = PATH_NONE;
        if (!DecodeTrapezoid(m, index, false, &node.child[0]))
            return false;
        data->nodes.Add(node);
    }
    done();

    // A root of an empty node array leaves the map without location.
    const uint32_t rootCounts[3] = {m.xNodeCount, m.yNodeCount, m.sinkNodeCount};
    const uint32_t rootFirst[3] = {m.firstNode, m.firstNode + m.xNodeCount, m.firstNode + m.xNodeCount + m.yNodeCount};
    // The entries of both arrays follow the type values, in the same X, Y, sink order as the
    // nodes.
    m.root = rootCounts[rootType] ? rootFirst[rootType] : PATH_NONE;

    // Tag 10: the trapezoids along the portals.
    if (!ReadTag(im, PATH_TAG_PORTAL_REFS))
        return false;
    sync();
    if (!in.Has(size_t(m.refCount) * 4))
        return false;
    // Portal runs are given relative to this start, so the refs are read before the portals,
    // although their tag number is higher.
    m.firstRef = data->portalRefs.Count();
    data->portalRefs.GrowBy(m.refCount);
    for (uint32_t i = 0; i < m.refCount; ++i) {
        uint32_t index = 0, trapezoid = 0;
        in.U32(&index);
        if (!DecodeTrapezoid(m, index, false, &trapezoid))
            return false;
        data->portalRefs.Add(trapezoid);
    }
    done();

    // Tag 9: the portals, paired across maps by link id.
    if (!ReadTag(im, PATH_TAG_PORTALS))
        return false;
    sync();
    // Trapezoids name portals by a 16-bit index with PATH_NO_PORTAL reserved, so a map may hold at
    // most that many and the last index stays below the marker.
    if (!in.Has(size_t(m.portalCount) * PATH_PORTAL_BYTES) || m.portalCount > PATH_NO_PORTAL)
        return false;
    m.firstPortal = data->portals.Count();
    data->portals.GrowBy(m.portalCount);
    PendingPortal* entries = m.portalCount ? new PendingPortal[m.portalCount] : nullptr;
    if (entries)
        im->pendingBlocks.Add(entries);
    for (uint32_t i = 0; i < m.portalCount; ++i) {
        uint16_t count = 0, first = 0, target = 0, link = 0;
        uint8_t flags = 0;
        in.U16(&count);
        in.U16(&first);
        in.U16(&target);
        in.U16(&link);
        in.U8(&flags);
        // Widened before adding, so 65535 + 2 gives 65537 and is compared as such instead of
        // wrapping to 1. A run must end within this map's own refs.
        if (uint32_t(first) + count > m.refCount)
            return false;
        PathPortal portal;
        portal.map = uint16_t(mapIndex);
        portal.target = target;
        portal.flags = flags;
        portal.pair = PATH_NONE;
        portal.trapezoidCount = count;
        portal.firstRef = m.firstRef + first;
        const uint32_t self = data->portals.Add(portal);
        // The lookup key is the target map and link; the stored key is the portal's own map and
        // link. Map 0's portal to map 1 with link 5 looks for 0x10005, finds nothing and is stored
        // as 0x00005. Map 1's portal back to map 0 with link 5 then looks for 0x00005 and both are
        // paired. Adding comes after the lookup, so a portal that targets its own map cannot find
        // itself.
        if (PendingPortal* found = im->pending.Find(THashKeyVal<uint32_t>(uint32_t(target) << 16 | link))) {
            PathPortal& other = data->portals[found->portal];
            // Paired twice: the chunk joins three sides as one.
            if (other.pair != PATH_NONE)
                return false;
            other.pair = self;
            data->portals[self].pair = found->portal;
        }
        PendingPortal* entry = &entries[i];
        entry->m_key = mapIndex << 16 | link;
        entry->portal = self;
        im->pending.Add(entry, THashKeyVal<uint32_t>::GetHash(entry->m_key));
    }
    done();
    // A portal whose other side has not come up yet keeps PATH_NONE as its pair. If none ever
    // does, the import still succeeds and the funnel will not cross there.
    return true;
}

bool StepHeader(Import* im) {
    CMapReader in(im->cursor, im->end);
    uint32_t magic, version, sequence;
    if (!in.U32(&magic) || !in.U32(&version) || !in.U32(&sequence))
        return false;
    im->cursor = in.Cursor();
    // A chunk of a fast save is not loadable: refused like any other bad one.
    if (sequence == PATH_SEQUENCE_FAST_SAVE)
        return false;
    return magic == PATH_DATA_SIGNATURE && version == PATH_DATA_VERSION;
}

// Keeps nothing from this record, but must run so that the cursor stands at the maps tag for the
// next step.
bool StepSeeds(Import* im) { return MsChunkSkip(STAGE, &im->cursor, im->end); }

bool StepMaps(Import* im) {
    if (!ReadTag(im, PATH_TAG_MAPS))
        return false;
    CMapReader in(im->cursor, im->end);
    uint32_t count;
    // Comparing the count with the smallest size of that many maps keeps a short chunk from
    // causing a large allocation below.
    if (!in.U32(&count) || count > MAX_MAPS || !in.Has(size_t(count) * MIN_MAP_BYTES))
        return false;
    im->cursor = in.Cursor();
    PathStaticData* data = im->data;
    data->map.SetAlloc(count, count);
    for (PathMap& m : data->map)
        new (&m) PathMap();
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadMap(im, i))
            return false;
    }
    im->vertices.Free();
    return true;
}

bool StepProps(Import* im) {
    if (!ReadTag(im, PATH_TAG_PROPS))
        return false;
    CMapReader in(im->cursor, im->end);
    uint16_t n;
    PathStaticData* data = im->data;
    // Each entry belongs to the map of the same index, so there may be fewer entries than maps but
    // not more.
    if (!in.U16(&n) || !in.Has(size_t(n) * 2) || n > data->map.Count())
        return false;
    if (data->map.Count()) {
        data->map[0].propIndex = -1;
        data->map[0].propLayer = -1;
    }
    data->propEntries.SetAlloc(n, n);
    uint16_t previous = 0;
    for (uint32_t k = 0; k < n; ++k) {
        uint16_t prop = 0;
        in.U16(&prop);
        // The first entry is read only to move past it; map 0 keeps the -1 values set above.
        if (k == 0)
            continue;
        PathMap& m = data->map[k];
        m.propIndex = prop;
        // Neighbouring maps with the same prop are counted up as layers: props 7, 7, 9 on maps 1
        // to 3 give layers 0, 1, 0. The test on k keeps map 1 from being compared with the initial
        // zero in previous.
        m.propLayer = k > 1 && previous == prop ? data->map[k - 1].propLayer + 1 : 0;
        previous = prop;
        PathPropEntry* entry = &data->propEntries[k];
        new (entry) PathPropEntry();
        // Prop in the high half, layer in the low half: prop 7, layer 1 gives 0x70001. A lookup
        // has to build its key the same way.
        entry->m_hash = uint32_t(prop) << 16 | (uint32_t(m.propLayer) & 0xFFFF);
        entry->map = k;
        data->propTable.Add(entry, entry->m_hash);
    }
    im->cursor = in.Cursor();
    return true;
}

bool StepObstacles(Import* im) {
    if (!ReadTag(im, PATH_TAG_OBSTACLES))
        return false;
    return PathObstacleGridRead(&im->cursor, im->end, *im->mapRect, &im->data->obstacles);
}

bool StepChecksum(Import* im) {
    if (!ReadTag(im, PATH_TAG_CHECKSUM))
        return false;
    CMapReader in(im->cursor, im->end);
    uint32_t checksum;
    uint8_t flag;
    if (!in.U32(&checksum) || !in.U8(&flag))
        return false;
    // Any nonzero byte is stored as 1. A set flag does not fail the import; it is left for users
    // of the path to act on.
    im->data->dataMismatch = flag ? 1 : 0;
    im->cursor = in.Cursor();
    return true;
}

bool StepEnd(Import* im) { return ReadTag(im, MS_CHUNK_TAG_END); }

struct ImportStep {
    bool (*run)(Import*);
    float share;
};
// The order is the order of the records in the chunk, so steps cannot be swapped. The shares add
// up to 1, nearly all of it for the maps.
const ImportStep s_importSteps[] = {
    {StepHeader, 0},    {StepSeeds, 0},    {StepMaps, 0.9f}, {StepProps, 0.1f},
    {StepObstacles, 0}, {StepChecksum, 0}, {StepEnd, 0},
};

// Gives a state with static data but no scratch; both callers run SizeScratch before handing it
// out. A null guid is stored as four zeros.
PathState* NewState(const uint32_t guid[4]) {
    PathState* path = new PathState;
    path->staticData = new PathStaticData;
    for (uint32_t i = 0; i < 4; ++i)
        path->staticData->guid[i] = guid ? guid[i] : 0;
    return path;
}

// The search scratch for the maps imported.
void SizeScratch(PathState* path) {
    // Runs once the arrays have their final size, because trapezoidNode is indexed by global
    // trapezoid index and needs a slot for each one. The slots start as null, meaning no search
    // node yet.
    const uint32_t maps = path->staticData->map.Count();
    path->mapFlags.SetAlloc(maps, maps);
    for (uint32_t& flags : path->mapFlags)
        flags = 0;
    const uint32_t trapezoids = path->staticData->trapezoids.Count();
    path->trapezoidNode.SetAlloc(trapezoids, trapezoids);
    for (PathNode*& node : path->trapezoidNode)
        node = nullptr;
    path->nodeCache.Init(512);
}

}  // namespace

PathState* PathCreate(const uint32_t guid[4], uint32_t startCount, const float* startPoints) {
    ASSERT(!startCount || startPoints);
    PathState* path = NewState(guid);
    // The points are a flat list of x, y pairs, so a startCount of 2 reads four floats.
    for (uint32_t i = 0; i < startCount; ++i)
        path->staticData->startPoints.Add({startPoints[2 * i], startPoints[2 * i + 1]});
    SizeScratch(path);
    return path;
}

// Returns a state the caller releases with PathDestroy, or null when a step fails. An empty chunk
// fails in the first step, which needs three words.
PathState* PathLoad(const uint32_t guid[4], const CRect& mapRect, uint32_t bloatDataLength, const uint8_t* bloatData,
                    MsProgress* progress) {
    ASSERT(bloatData || !bloatDataLength);
    PathState* path = NewState(guid);
    Import im;
    im.data = path->staticData;
    im.cursor = bloatData;
    im.end = bloatData + bloatDataLength;
    im.mapRect = &mapRect;
    for (const ImportStep& step : s_importSteps) {
        if (progress)
            MsProgressBegin(progress, step.share);
        // The result is held until progress has been ended, so each begin has its end even when
        // the step fails.
        const bool ok = step.run(&im);
        if (progress)
            MsProgressEnd(progress);
        if (!ok) {
            // Frees the static data that im.data points to. The destructor of im runs after this
            // and touches only the pairing table and its blocks.
            PathDestroy(path);
            return nullptr;
        }
    }
    SizeScratch(path);
    return path;
}

// Takes a non-null state with an empty search queue. The static data and the node pool are
// released before the state that holds them.
void PathDestroy(PathState* path) {
    ASSERT(path);
    ASSERT(!path->queue.Count());
    if (path->debugModel)
        HandleClose(path->debugModel);
    delete path->staticData;
    path->nodePool.Destroy();
    delete path;
}
