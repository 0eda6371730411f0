#include "engine/services/meshweld.h"

#include "core/error/error.h"
#include "engine/services/meshtable.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct Position {
    float x, y, z;
};

// A weld cell number, or a box corner on the finer grid below, must keep
// its neighbours (plus and minus one) within 32 bits.
constexpr float WELD_CELL_LIMIT = 1073741824.0f;   // 2^30

Position ReadPosition(const uint8_t* vertices, uint32_t vertexSize, uint32_t v) {
    Position p;
    std::memcpy(&p, vertices + size_t(v) * vertexSize, sizeof(p));
    return p;
}

// False when value is not finite or too far from 0 for a cell number.
bool CellOf(float value, int32_t* cell, bool floor) {
    if (!(std::fabs(value) < WELD_CELL_LIMIT))
        return false;
    // Within the limit the conversion is exact and truncates toward zero;
    // a floor is one less below an integer.
    const int32_t truncated = int32_t(value);
    *cell = floor && float(truncated) > value ? truncated - 1 : truncated;
    return true;
}

uint64_t GridKey(int32_t x, int32_t y, int32_t z) {
    // Cells far apart may share a key; candidates are checked by distance.
    return (uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) |
           (uint64_t(uint32_t(z) & 0x1FFFFF));
}

// What the weld keeps of a record: what its search reads lies together, one
// cache line for each record a chain holds.
struct WeldRecord {
    Position pos;
    int32_t cell;
    uint32_t nextInBucket;
};

// The working arrays of this thread's calls, kept from one call to the
// next (grown, never shrunk) so that meshes welded one after another reuse
// the same memory instead of touching fresh pages; freed when the thread
// ends.
struct Scratch {
    std::vector<WeldRecord> records;
    std::vector<uint32_t> buckets;
    std::vector<uint64_t> occupied;
};

Scratch& ThreadScratch() {
    thread_local Scratch s_scratch;
    return s_scratch;
}

}  // namespace

// Each vertex goes to the first weld record within the tolerance found under
// the keys cell - 1, cell and cell + 1 of its diagonal cell (x + y + z over
// ten tolerances, truncated), earlier records first under each key; a vertex
// that finds none makes a new record keyed by its cell. Searching those keys
// one record at a time costs the square of the vertices that share a slab
// of the diagonal (a flat model facing along it has them all in a few), so
// the records also sit in a grid of cubes eight tolerances wide: every record
// within the tolerance lies in the one to eight cubes the box of a tolerance
// around the vertex touches, and among those the one with the lowest (key,
// record number) is the record the diagonal search would have found first.
// Records lie more than a tolerance apart, so a cube of a surface holds a
// few dozen at most; the wider the cubes, the fewer a search touches (a
// tolerance reaches into the next cube along an axis a quarter of the time).
uint32_t MeshWeldPositions(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, float tolerance,
                           uint32_t* weldOf) {
    ASSERT(tolerance > 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    const float toleranceSq = tolerance * tolerance;
    const float cellSize = 10 * tolerance;
    // Cube numbers only need to grow with the coordinate, and the same way
    // when a record is filed as when it is searched for: a product serves.
    const float perCube = 1 / (8 * tolerance);
    // A little wider than the tolerance, so that a record whose f32 distance
    // rounds down to the tolerance still lies inside the searched cubes.
    const float reach = tolerance * 1.01f;

    Scratch& scratch = ThreadScratch();
    std::vector<WeldRecord>& records = scratch.records;
    records.clear();
    records.reserve(vertexCount);
    // The cubes hash to buckets, each the head of a chain of records; cubes
    // that share a bucket share its chain, which costs a distance test and
    // nothing else, as the search ranks what it finds. Keys and probing
    // would make the table four times as large, and the search is bound by
    // how much of it stays in cache.
    uint32_t bucketBits = 4;
    while ((uint64_t(1) << bucketBits) < uint64_t(vertexCount) * 2)
        ++bucketBits;
    std::vector<uint32_t>& buckets = scratch.buckets;
    buckets.assign(size_t(1) << bucketBits, MESH_NONE);
    // Most cubes a search touches hold no record: a bit per cube, hashed to
    // eight bits for every bucket (at most 128 KiB, so it stays in cache),
    // answers most of those without reading a bucket or a chain.
    const uint32_t bitBits = bucketBits + 3;
    std::vector<uint64_t>& occupied = scratch.occupied;
    occupied.assign(size_t(1) << (bitBits - 6), 0);
    // A full mix: a multiplication alone keeps the lattice of the cubes and
    // piles neighbouring cubes into few buckets.
    auto mix = [](int32_t x, int32_t y, int32_t z) { return MeshMix(GridKey(x, y, z)); };

    // The cube a vertex lies in is where its record goes if it makes one,
    // and one of those it searches: its bucket and bits are fetched a few
    // vertices ahead, so that the wait for them overlaps the work before.
    constexpr uint32_t AHEAD = 16;
    uint64_t ownCube[AHEAD];
    auto fetchOwnCube = [&](uint32_t v) -> uint64_t {
        const Position p = ReadPosition(bytes, vertexSize, v);
        int32_t cx, cy, cz;
        // A position without a cube fails on its turn.
        if (!CellOf(p.x * perCube, &cx, true) || !CellOf(p.y * perCube, &cy, true) ||
            !CellOf(p.z * perCube, &cz, true))
            return 0;
        const uint64_t h = mix(cx, cy, cz);
        __builtin_prefetch(&buckets[h >> (64 - bucketBits)]);
        __builtin_prefetch(&occupied[(h >> (64 - bitBits)) >> 6]);
        return h;
    };
    for (uint32_t v = 0; v < AHEAD && v < vertexCount; ++v)
        ownCube[v] = fetchOwnCube(v);

    for (uint32_t v = 0; v < vertexCount; ++v) {
        const uint64_t own = ownCube[v % AHEAD];
        if (v + AHEAD < vertexCount)
            ownCube[v % AHEAD] = fetchOwnCube(v + AHEAD);
        Position p = ReadPosition(bytes, vertexSize, v);
        int32_t cell;
        if (!CellOf((p.x + p.y + p.z) / cellSize, &cell, false))
            return 0;
        int32_t lo[3], hi[3];
        const float coords[3] = {p.x, p.y, p.z};
        for (int axis = 0; axis < 3; ++axis)
            if (!CellOf((coords[axis] - reach) * perCube, &lo[axis], true) ||
                !CellOf((coords[axis] + reach) * perCube, &hi[axis], true))
                return 0;

        uint32_t best = MESH_NONE;
        int64_t bestRank = 3;
        for (int32_t x = lo[0]; x <= hi[0]; ++x)
            for (int32_t y = lo[1]; y <= hi[1]; ++y)
                for (int32_t z = lo[2]; z <= hi[2]; ++z) {
                    const uint64_t h = mix(x, y, z);
                    const uint64_t bit = h >> (64 - bitBits);
                    if (!(occupied[bit >> 6] >> (bit & 63) & 1))
                        continue;
                    for (uint32_t r = buckets[h >> (64 - bucketBits)]; r != MESH_NONE; r = records[r].nextInBucket) {
                        int64_t rank = int64_t(records[r].cell) - cell + 1;
                        if (rank < 0 || rank > bestRank || (rank == bestRank && r > best))
                            continue;
                        const Position& q = records[r].pos;
                        float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                        if (dx * dx + dy * dy + dz * dz <= toleranceSq) {
                            best = r;
                            bestRank = rank;
                        }
                    }
                }

        if (best == MESH_NONE) {
            best = uint32_t(records.size());
            // The cube lies inside the searched box, so within the limit.
            const uint64_t bit = own >> (64 - bitBits);
            occupied[bit >> 6] |= uint64_t(1) << (bit & 63);
            uint32_t& head = buckets[own >> (64 - bucketBits)];
            records.push_back({p, cell, head});
            head = best;
        }
        weldOf[v] = best;
    }
    return uint32_t(records.size());
}
