#include "engine/services/meshweld.h"

#include "core/error/error.h"
#include "engine/services/meshtable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace {

struct Position {
    float x, y, z;
};

// A weld cell number, or a box corner on the finer grid below, must keep
// its neighbours (plus and minus one) within 32 bits.
constexpr float WELD_CELL_LIMIT = 1073741824.0f;   // 2^30

// Cubes come in blocks of 8 x 8 x 8, a bit a cube.
constexpr int BLOCK_SHIFT = 3;
constexpr int32_t IN_BLOCK = 7;
constexpr uint32_t BLOCK_WORDS = 8;
// The chains of a block's cubes start in a group of heads, cubes four apart
// along every axis sharing one.
constexpr uint32_t GROUP_HEADS = 64;
// A group for every so many vertices.
constexpr uint32_t VERTICES_PER_GROUP = 32;

Position ReadPosition(const uint8_t* vertices, uint32_t vertexSize, uint32_t v) {
    Position p;
    std::memcpy(&p, vertices + size_t(v) * vertexSize, sizeof(p));
    return p;
}

struct WeldGrid {
    float cellSize;
    // Cube numbers only need to grow with the coordinate, and the same way
    // when a record is filed as when it is searched for: a product serves.
    float perCube;
    // A little wider than the tolerance, so that a record whose f32 distance
    // rounds down to the tolerance still lies inside the searched cubes.
    float reach;
#if defined(__x86_64__)
    // The same in every lane, read from memory by each vertex's operations
    // rather than kept in registers across the rare calls.
    __m128 cellSizes, perCubes, reaches;
#endif
};

WeldGrid MakeGrid(float tolerance) {
    WeldGrid g;
    g.cellSize = 10 * tolerance;
    g.perCube = 1 / (8 * tolerance);
    g.reach = tolerance * 1.01f;
#if defined(__x86_64__)
    g.cellSizes = _mm_set1_ps(g.cellSize);
    g.perCubes = _mm_set1_ps(g.perCube);
    g.reaches = _mm_set1_ps(g.reach);
#endif
    return g;
}

#if !defined(__x86_64__)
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

// A vertex's diagonal cell and its cubes: those the box of a reach around
// it touches, from lo to hi along each axis, and the one it lies in.
struct VertexCubes {
    int32_t cell;
    int32_t lo[3], hi[3], own[3];
};

// False when the cell or a corner of the box has no number.
bool CubesOf(const Position& p, const WeldGrid& g, VertexCubes* c) {
    if (!CellOf((p.x + p.y + p.z) / g.cellSize, &c->cell, false))
        return false;
    const float coords[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (!CellOf((coords[axis] - g.reach) * g.perCube, &c->lo[axis], true) ||
            !CellOf((coords[axis] + g.reach) * g.perCube, &c->hi[axis], true))
            return false;
        // Between the corners, so within the limit too.
        CellOf(coords[axis] * g.perCube, &c->own[axis], true);
    }
    return true;
}
#endif

// What the weld needs of a vertex, the same numbers as CubesOf's: the
// block of the box's first corner, and within it, the box's first cube
// along each axis and whether it reaches into the next (2 first + next, a
// byte an axis from x up), and the vertex's own cube (a byte an axis).
struct VertexBox {
    int32_t cell;
    uint32_t box;
    uint32_t own;
    // A bit for each axis along which the box reaches into the next block,
    // x first.
    uint32_t across;
    int32_t block[3];
};

__attribute__((always_inline)) inline bool BoxOf(const uint8_t* vertex, const WeldGrid& g, VertexBox* b) {
#if defined(__x86_64__)
    // The lanes compute what CubesOf does, operation for operation.
    // Vertices need not be aligned.
    double xyBits;
    float zBits;
    std::memcpy(&xyBits, vertex, sizeof(xyBits));
    std::memcpy(&zBits, vertex + 8, sizeof(zBits));
    const __m128 xy = _mm_castpd_ps(_mm_set_sd(xyBits)), z = _mm_set_ss(zBits);
    const __m128 pos = _mm_movelh_ps(xy, z);
    const __m128 diagonal = _mm_div_ss(_mm_add_ss(_mm_add_ss(xy, _mm_shuffle_ps(xy, xy, 1)), z), g.cellSizes);
    const __m128 low = _mm_mul_ps(_mm_sub_ps(pos, g.reaches), g.perCubes);
    const __m128 high = _mm_mul_ps(_mm_add_ps(pos, g.reaches), g.perCubes);
    const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(WELD_CELL_LIMIT);
    // A coordinate that is not finite makes both corners so, and compares
    // false.
    const __m128 farthest = _mm_max_ps(_mm_andnot_ps(sign, low), _mm_andnot_ps(sign, high));
    const int inside = (_mm_movemask_ps(_mm_cmplt_ps(farthest, limit)) & 7) |
                       (_mm_movemask_ps(_mm_cmplt_ss(_mm_andnot_ps(sign, diagonal), limit)) & 1) << 3;
    if (inside != 15)
        return false;
    b->cell = _mm_cvttss_si32(diagonal);
    auto floorOf = [](__m128 value) {
        const __m128i truncated = _mm_cvttps_epi32(value);
        return _mm_add_epi32(truncated, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(truncated), value)));
    };
    const __m128i lo = floorOf(low), hi = floorOf(high), own = floorOf(_mm_mul_ps(pos, g.perCubes));
    const __m128i block = _mm_srai_epi32(lo, BLOCK_SHIFT);
    b->across = ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(block, _mm_srai_epi32(hi, BLOCK_SHIFT)))) & 7;
    b->block[0] = _mm_cvtsi128_si32(block);
    b->block[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(block, 0x55));
    b->block[2] = _mm_cvtsi128_si32(_mm_shuffle_epi32(block, 0xAA));
    const __m128i inBlock = _mm_set1_epi32(IN_BLOCK);
    const __m128i first = _mm_and_si128(lo, inBlock);
    const __m128i box = _mm_add_epi32(_mm_add_epi32(first, first), _mm_sub_epi32(hi, lo));
    const __m128i bytes =
        _mm_packus_epi16(_mm_packs_epi32(box, _mm_and_si128(own, inBlock)), _mm_setzero_si128());
    const uint64_t packed = uint64_t(_mm_cvtsi128_si64(bytes));
    b->box = uint32_t(packed) & 0xFFFFFF;
    b->own = uint32_t(packed >> 32) & 0xFFFFFF;
    return true;
#else
    Position p;
    std::memcpy(&p, vertex, sizeof(p));
    VertexCubes c;
    if (!CubesOf(p, g, &c))
        return false;
    b->cell = c.cell;
    b->box = 0;
    b->own = 0;
    b->across = 0;
    for (int axis = 0; axis < 3; ++axis) {
        b->block[axis] = c.lo[axis] >> BLOCK_SHIFT;
        b->across |= uint32_t(b->block[axis] != c.hi[axis] >> BLOCK_SHIFT) << axis;
        b->box |= uint32_t(2 * (c.lo[axis] & IN_BLOCK) + (c.hi[axis] - c.lo[axis])) << 8 * axis;
        b->own |= uint32_t(c.own[axis] & IN_BLOCK) << 8 * axis;
    }
    return true;
#endif
}

// The box's cubes within one block: along x one or two bits of a row, by
// the box's byte for x; along y the same rows of eight bits, spread so that
// a product with the row puts the row in each.
struct BoxBits {
    uint64_t row[16];
    uint64_t rows[16];
};

constexpr BoxBits MakeBoxBits() {
    BoxBits b{};
    for (uint32_t first = 0; first < 8; ++first)
        for (uint32_t next = 0; next < 2; ++next) {
            // Past the block's last cube only when the box leaves the block,
            // and then the bits are not used.
            const uint32_t second = first + next < 8 ? first + next : first;
            b.row[2 * first + next] = uint64_t(1) << first | uint64_t(1) << second;
            b.rows[2 * first + next] = uint64_t(1) << 8 * first | uint64_t(1) << 8 * second;
        }
    return b;
}

constexpr BoxBits BOX_BITS = MakeBoxBits();

// The box's cubes in a block (box: a byte an axis as in VertexBox): its
// first and last layer along z, and its bits in each.
struct BoxLayers {
    uint32_t lz, hz;
    uint64_t bits;
};

__attribute__((always_inline)) inline BoxLayers LayersOf(uint32_t box) {
    const uint32_t lz = (box >> 17) & 7;
    return {lz, lz + ((box >> 16) & 1), BOX_BITS.row[box & 0xFF] * BOX_BITS.rows[(box >> 8) & 0xFF]};
}

// Whether a cube of the box in the block whose words these are holds a
// record.
__attribute__((always_inline)) inline bool AnyIn(const uint64_t* words, const BoxLayers& l) {
    return ((words[l.lz] | words[l.hz]) & l.bits) != 0;
}

// The head of the chain of a cube (x, y, z within its block) in its group.
uint32_t HeadInGroup(int32_t x, int32_t y, int32_t z) { return uint32_t((x & 3) | (y & 3) << 2 | (z & 3) << 4); }

// What the weld keeps of a record: the vertex that made it (the search,
// which few vertices need, reads its position from the mesh), its diagonal
// cell and the next record of its chain.
struct WeldRecord {
    uint32_t vertex;
    int32_t cell;
    uint32_t nextInChain;
};

// A slot of the block table: the block's coordinates (in blocks) and its
// number, MESH_NONE in an empty slot.
struct WeldBlock {
    int32_t x, y, z;
    uint32_t index;
};

// The blocks met lately, by their low coordinates, with those that hold no
// record: a mesh comes back to the blocks of its last strip or ring, and a
// block made since replaces its entry.
constexpr uint32_t RECENT_BLOCKS = 1024;
constexpr WeldBlock NO_RECENT_BLOCK = {INT32_MIN, 0, 0, MESH_NONE};   // no block has that x

uint32_t RecentSlot(int32_t x, int32_t y, int32_t z) {
    return uint32_t(x & 63) | uint32_t(y & 3) << 6 | uint32_t(z & 3) << 8;
}

// The working arrays of this thread's calls, kept from one call to the
// next so that meshes welded one after another reuse the same memory
// instead of touching fresh pages, and trimmed after a mesh that needed far
// less than they hold; freed when the thread ends.
struct Scratch {
    // Grown to the vertex count: the weld writes a record before it reads
    // it.
    std::vector<WeldRecord> records;
    // The blocks that hold records, by open addressing.
    std::vector<WeldBlock> blocks;
    uint32_t blockBits = 0;
    uint32_t blockCount = 0;
    // BLOCK_WORDS words a block, one per layer of cubes along z, bit
    // 8 y + x for the cube at (x, y) of the layer.
    std::vector<uint64_t> cubeBits;
    // GROUP_HEADS chain heads a group; block b uses group b mod groupCount,
    // cleared when its first block is made.
    std::vector<uint32_t> heads;
    uint32_t groupCount = 0;
    // RECENT_BLOCKS entries, kept from one call to the next. An entry saying
    // that a block holds no record stays true for the next mesh until it
    // makes that block, which replaces the entry; the entries of the blocks
    // a mesh made are taken out after it (ForgetBlocks). So a small mesh
    // costs as many entries as it made blocks, not the whole cache.
    std::vector<WeldBlock> recent;

    // Takes the entries of this mesh's blocks out of the recent cache, by
    // the shorter walk.
    void ForgetBlocks() {
        if (blocks.size() >= RECENT_BLOCKS) {
            std::fill(recent.begin(), recent.end(), NO_RECENT_BLOCK);
            return;
        }
        for (const WeldBlock& b : blocks)
            if (b.index != MESH_NONE)
                recent[RecentSlot(b.x, b.y, b.z)] = NO_RECENT_BLOCK;
    }

    // What the last mesh used of each array stays; an array holding more
    // than four times that (and more than a little) gives the rest back.
    void Trim(uint32_t vertexCount) {
        TrimTo(records, vertexCount);
        TrimTo(blocks, size_t(1) << blockBits);
        TrimTo(cubeBits, size_t(blockCount) * BLOCK_WORDS);
        TrimTo(heads, size_t(groupCount) * GROUP_HEADS);
    }

    size_t Bytes() const {
        return records.capacity() * sizeof(WeldRecord) + blocks.capacity() * sizeof(WeldBlock) +
               cubeBits.capacity() * sizeof(uint64_t) + heads.capacity() * sizeof(uint32_t) +
               recent.capacity() * sizeof(WeldBlock);
    }

    template <class T>
    static void TrimTo(std::vector<T>& array, size_t used) {
        constexpr size_t KEPT_BYTES = 64 * 1024;
        if (array.capacity() * sizeof(T) > KEPT_BYTES && array.capacity() > 4 * used) {
            array.resize(std::min(array.size(), used));
            array.shrink_to_fit();
        }
    }
};

Scratch& ThreadScratch() {
    thread_local Scratch s_scratch;
    return s_scratch;
}

uint64_t BlockHash(int32_t x, int32_t y, int32_t z) {
    // Blocks far apart may share a key; the slot holds the coordinates.
    return MeshMix((uint64_t(uint32_t(x) & 0x1FFFFF) << 42) | (uint64_t(uint32_t(y) & 0x1FFFFF) << 21) |
                   (uint64_t(uint32_t(z) & 0x1FFFFF)));
}

// The block's number, or MESH_NONE when none of its cubes holds a record.
uint32_t FindBlock(const Scratch& s, int32_t x, int32_t y, int32_t z) {
    const size_t mask = (size_t(1) << s.blockBits) - 1;
    for (size_t at = BlockHash(x, y, z) >> (64 - s.blockBits);; at = (at + 1) & mask) {
        const WeldBlock& b = s.blocks[at];
        if (b.index == MESH_NONE || (b.x == x && b.y == y && b.z == z))
            return b.index;
    }
}

void PlaceBlock(Scratch& s, const WeldBlock& block) {
    const size_t mask = (size_t(1) << s.blockBits) - 1;
    size_t at = BlockHash(block.x, block.y, block.z) >> (64 - s.blockBits);
    while (s.blocks[at].index != MESH_NONE)
        at = (at + 1) & mask;
    s.blocks[at] = block;
}

// A new block, all its cubes empty.
uint32_t AddBlock(Scratch& s, int32_t x, int32_t y, int32_t z) {
    // At most half full, so that a probe for an absent block, the common
    // case, ends soon.
    if (2 * (s.blockCount + 1) > (uint32_t(1) << s.blockBits)) {
        std::vector<WeldBlock> old(s.blocks.begin(), s.blocks.end());
        ++s.blockBits;
        s.blocks.assign(size_t(1) << s.blockBits, WeldBlock{0, 0, 0, MESH_NONE});
        for (const WeldBlock& b : old)
            if (b.index != MESH_NONE)
                PlaceBlock(s, b);
    }
    const uint32_t index = s.blockCount++;
    PlaceBlock(s, {x, y, z, index});
    s.cubeBits.resize(size_t(s.blockCount) * BLOCK_WORDS, 0);
    if (index < s.groupCount)
        std::fill_n(&s.heads[size_t(index) * GROUP_HEADS], GROUP_HEADS, MESH_NONE);
    return index;
}

// A search for the record a vertex welds to among those that lie near it.
struct WeldSearch {
    const uint8_t* vertices;
    uint32_t vertexSize;
    const WeldRecord* records;
    const uint32_t* heads;
    uint32_t groupMask;
    Position p;
    int32_t cell;
    float toleranceSq;
    uint32_t best = MESH_NONE;
    int64_t bestRank = 3;

    // The chain of a cube holds the records of every cube that shares its
    // head, all of them candidates as good as any: the rank (key - cell +
    // 1, then record number) and the distance decide.
    void Chain(uint32_t block, int32_t x, int32_t y, int32_t z) {
        for (uint32_t r = heads[(block & groupMask) * GROUP_HEADS + HeadInGroup(x, y, z)]; r != MESH_NONE;
             r = records[r].nextInChain) {
            const int64_t rank = int64_t(records[r].cell) - cell + 1;
            if (rank < 0 || rank > bestRank || (rank == bestRank && r > best))
                continue;
            const Position q = ReadPosition(vertices, vertexSize, records[r].vertex);
            const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
            if (dx * dx + dy * dy + dz * dz <= toleranceSq) {
                best = r;
                bestRank = rank;
            }
        }
    }

    // The cubes (bits) of one layer of a block that hold records.
    void Layer(uint32_t block, uint64_t bits, int32_t z) {
        for (; bits; bits &= bits - 1) {
            const int bit = __builtin_ctzll(bits);
            Chain(block, bit & IN_BLOCK, bit >> BLOCK_SHIFT, z);
        }
    }
};

// The weld of one mesh: its records and its grid of cubes.
struct Welder {
    const uint8_t* vertices;
    uint32_t vertexSize;
    Scratch& scratch;
    float toleranceSq;
    WeldRecord* records;
    uint32_t* heads;
    uint32_t groupMask;
    uint32_t recordCount = 0;

    Welder(const uint8_t* vertices, uint32_t vertexSize, Scratch& scratch, float toleranceSq)
        : vertices(vertices), vertexSize(vertexSize), scratch(scratch), toleranceSq(toleranceSq),
          records(scratch.records.data()), heads(scratch.heads.data()), groupMask(scratch.groupCount - 1) {
        if (scratch.recent.empty())
            scratch.recent.assign(RECENT_BLOCKS, NO_RECENT_BLOCK);
        recent = scratch.recent.data();
    }

    WeldBlock* recent;

    WeldBlock& RecentOf(int32_t x, int32_t y, int32_t z) { return recent[RecentSlot(x, y, z)]; }

    // The block's number, MESH_NONE while it holds no record.
    uint32_t Block(int32_t x, int32_t y, int32_t z) {
        WeldBlock& r = RecentOf(x, y, z);
        if ((r.x ^ x) | (r.y ^ y) | (r.z ^ z))
            r = {x, y, z, FindBlock(scratch, x, y, z)};
        return r.index;
    }

    uint32_t NewBlock(int32_t x, int32_t y, int32_t z) {
        const uint32_t block = AddBlock(scratch, x, y, z);
        RecentOf(x, y, z) = {x, y, z, block};
        return block;
    }

    uint64_t* CubeBits(uint32_t block) { return &scratch.cubeBits[size_t(block) * BLOCK_WORDS]; }
    uint32_t* Group(uint32_t block) { return &heads[(block & groupMask) * GROUP_HEADS]; }

    // The box's cubes in a block (box: a byte an axis as in VertexBox) that
    // hold records.
    __attribute__((always_inline)) static void Search(WeldSearch* search, uint32_t block, const uint64_t* words, uint32_t box) {
        const BoxLayers l = LayersOf(box);
        if (AnyIn(words, l)) {
            search->Layer(block, words[l.lz] & l.bits, int32_t(l.lz));
            if (l.hz != l.lz)
                search->Layer(block, words[l.hz] & l.bits, int32_t(l.hz));
        }
    }

    // A new record for the vertex in its own cube (own: a byte an axis as
    // in VertexBox) of the block whose bits and group of heads these are.
    __attribute__((always_inline)) uint32_t AddIn(uint64_t* words, uint32_t* group, uint32_t vertex, int32_t cell,
                                                  uint32_t own) {
        const uint32_t x = own & 0xFF, y = (own >> 8) & 0xFF, z = own >> 16;
        words[z] |= uint64_t(1) << (8 * y + x);
        uint32_t& head = group[HeadInGroup(int32_t(x), int32_t(y), int32_t(z))];
        records[recordCount] = {vertex, cell, head};
        head = recordCount;
        return recordCount++;
    }

    uint32_t Add(uint32_t block, uint32_t vertex, int32_t cell, uint32_t own) {
        return AddIn(CubeBits(block), Group(block), vertex, cell, own);
    }

    // A vertex whose box lies in one block with records near: the record it
    // welds to, or MESH_NONE.
    __attribute__((noinline)) uint32_t Near(uint32_t v, const VertexBox& b, uint32_t block) {
        WeldSearch search{vertices, vertexSize, records, heads, groupMask, ReadPosition(vertices, vertexSize, v),
                          b.cell, toleranceSq};
        Search(&search, block, CubeBits(block), b.box);
        return search.best;
    }

    // A vertex whose box reaches into other blocks: the box in each of
    // them, the part on the near side of a border (the first cube, 2 x 7
    // + 0) or on the far side (cube 0, 2 x 0 + 0) along each axis it
    // crosses. Sets the block the vertex lies in.
    __attribute__((noinline)) uint32_t Across(uint32_t v, const VertexBox& b, int32_t* blockAt, uint32_t* block) {
        WeldSearch search{vertices, vertexSize, records, heads, groupMask, ReadPosition(vertices, vertexSize, v),
                          b.cell, toleranceSq};
        // A byte of ones for each axis of the bits.
        auto bytes = [](uint32_t axes) { return (axes & 1) * 0xFFu | (axes & 2) * 0x7F80u | (axes & 4) * 0x3FC000u; };
        const uint32_t crossed = bytes(b.across), near = crossed & 0x0E0E0E;
        for (uint32_t far = b.across;; far = (far - 1) & b.across) {
            const uint32_t box = (b.box & ~crossed) | (near & ~bytes(far));
            const uint32_t at = Block(b.block[0] + int32_t(far & 1), b.block[1] + int32_t(far >> 1 & 1),
                                      b.block[2] + int32_t(far >> 2 & 1));
            if (at != MESH_NONE)
                Search(&search, at, CubeBits(at), box);
            if (!far)
                break;
        }
        // The own cube lies on the far side of a crossed border when it is
        // the far block's first.
        const uint32_t farOwn = b.across & ~((b.own & 0xFF ? 1 : 0) | (b.own & 0xFF00 ? 2 : 0) | (b.own & 0xFF0000 ? 4 : 0));
        const int32_t x = b.block[0] + int32_t(farOwn & 1), y = b.block[1] + int32_t(farOwn >> 1 & 1),
                      z = b.block[2] + int32_t(farOwn >> 2);
        blockAt[0] = x;
        blockAt[1] = y;
        blockAt[2] = z;
        *block = Block(x, y, z);
        if (search.best != MESH_NONE)
            return search.best;
        if (*block == MESH_NONE)
            *block = NewBlock(x, y, z);
        return Add(*block, v, b.cell, b.own);
    }
};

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
// few dozen at most.
//
// Most vertices find no record near (a new position) or one in their own
// cube (a copy along a seam). The cubes come in blocks of 8 x 8 x 8 with a
// bit for each cube that holds a record, which answers the first without
// a probe: the box lies inside one block but for one vertex in ten, and
// neighbouring vertices mostly share a block. A block's cubes keep their
// chains in one group of heads, numbered by the block, so that the
// vertices of one neighbourhood touch the same few cache lines, and a new
// record costs no hash.
uint32_t MeshWeldPositions(uint32_t vertexSize, uint32_t vertexCount, const void* vertices, float tolerance,
                           uint32_t* weldOf) {
    ASSERT(tolerance > 0);
    const uint8_t* bytes = static_cast<const uint8_t*>(vertices);
    const WeldGrid grid = MakeGrid(tolerance);

    Scratch& scratch = ThreadScratch();
    if (scratch.records.size() < vertexCount)
        scratch.records.resize(vertexCount);
    // A surface holds a block for every few dozen vertices; the table grows
    // when a cloud of scattered points needs more. A small mesh starts with
    // a small table, which costs less to clear than it would to grow.
    scratch.blockBits = 4;
    while ((uint64_t(1) << scratch.blockBits) < uint64_t(vertexCount) / 8)
        ++scratch.blockBits;
    scratch.blocks.assign(size_t(1) << scratch.blockBits, WeldBlock{0, 0, 0, MESH_NONE});
    scratch.blockCount = 0;
    scratch.cubeBits.clear();
    scratch.groupCount = 1;
    while (scratch.groupCount < vertexCount / VERTICES_PER_GROUP)
        scratch.groupCount *= 2;
    if (scratch.heads.size() < size_t(scratch.groupCount) * GROUP_HEADS)
        scratch.heads.resize(size_t(scratch.groupCount) * GROUP_HEADS);
    Welder w(bytes, vertexSize, scratch, tolerance * tolerance);
    auto weld = [&]() -> uint32_t {

        // The block the last vertex's box lay in, MESH_NONE while it holds no
        // record, and its bits and heads.
        int32_t last[3] = {INT32_MIN, 0, 0};
        uint32_t lastBlock = MESH_NONE;
        uint64_t* words = nullptr;
        uint32_t* group = nullptr;
        auto enter = [&](uint32_t block) {
            lastBlock = block;
            words = w.CubeBits(block);
            group = w.Group(block);
        };
        uint64_t lastXY = 0;
        uint32_t lastZBits = 0;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            const uint8_t* vertex = bytes + size_t(v) * vertexSize;
            // A copy of the vertex before welds where it did: the search would
            // see the same records, or the one the vertex before made, at no
            // distance and alone within reach of it.
            uint64_t xy;
            uint32_t zBits;
            std::memcpy(&xy, vertex, sizeof(xy));
            std::memcpy(&zBits, vertex + 8, sizeof(zBits));
            if (xy == lastXY && zBits == lastZBits && v) {
                weldOf[v] = weldOf[v - 1];
                continue;
            }
            lastXY = xy;
            lastZBits = zBits;
            VertexBox b;
            if (!BoxOf(vertex, grid, &b))
                return 0;
            if (b.across) {
                weldOf[v] = w.Across(v, b, last, &lastBlock);
                if (lastBlock != MESH_NONE)
                    enter(lastBlock);
                continue;
            }
            if ((b.block[0] ^ last[0]) | (b.block[1] ^ last[1]) | (b.block[2] ^ last[2])) {
                last[0] = b.block[0];
                last[1] = b.block[1];
                last[2] = b.block[2];
                lastBlock = w.Block(last[0], last[1], last[2]);
                if (lastBlock != MESH_NONE)
                    enter(lastBlock);
            }
            if (lastBlock == MESH_NONE) {
                // Nothing near: the first record of the block.
                enter(w.NewBlock(last[0], last[1], last[2]));
            } else if (AnyIn(words, LayersOf(b.box))) {
                const uint32_t best = w.Near(v, b, lastBlock);
                if (best != MESH_NONE) {
                    weldOf[v] = best;
                    continue;
                }
            }
            // A new record in the vertex's own cube, which lies in the box.
            weldOf[v] = w.AddIn(words, group, v, b.cell, b.own);
        }
        return w.recordCount;
    };
    const uint32_t recordCount = weld();
    scratch.ForgetBlocks();
    scratch.Trim(vertexCount);
    return recordCount;
}

size_t MeshWeldScratchBytes() { return ThreadScratch().Bytes(); }
