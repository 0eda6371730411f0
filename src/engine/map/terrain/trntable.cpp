/*
 * Computes a terrain chunk's box and triangle tables during compilation and answers lookups that
 * go past them. BuildTables derives each box from its parent, then cuts the two root triangles
 * level by level, numbering vertices and pairing triangles as it goes. The finished tables sit in
 * g_trnTables, which the functions only read. IndexAt serves both the build and the calls at run
 * time, so neighbour links and lookups follow one numbering.
 */
#include "engine/map/terrain/trntable.h"

#include "core/error/error.h"

namespace {

// Fails the build instead of the program: throwing from a constant
// evaluation is a compile error.
constexpr void TableCheck(bool ok, const char* text) {
    if (!ok)
        throw text;
}

// Descends from box 0, halving the box and stepping into the child that holds (x, y) until the
// wanted size is reached. For (8, 16) and size 8 the first step goes south-west to box 3, the
// second north-east to 4 * 3 + 1 + 1 = 14.
constexpr uint32_t IndexAt(uint32_t x, uint32_t y, uint32_t size) {
    uint32_t box = 0;
    uint32_t boxSize = CHUNK_SIZE;
    uint32_t bx = 0, by = 0;
    while (boxSize > size) {
        boxSize /= 2;
        const uint32_t east = x >= bx + boxSize ? 1 : 0;
        const uint32_t south = y >= by + boxSize ? 1 : 0;
        bx += east * boxSize;
        by += south * boxSize;
        box = 4 * box + 1 + east + 2 * south;
    }
    return box;
}

// Both ends must lie on the same border line, so a diagonal or an inner edge gives TRN_NONE cut to
// a byte, 0xFF. Coordinates are in 32nds of the box.
constexpr uint8_t SideOf(uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by) {
    if (ax == bx && ax == 0)
        return uint8_t(DIR_WEST);
    if (ax == bx && ax == 32)
        return uint8_t(DIR_EAST);
    if (ay == by && ay == 0)
        return uint8_t(DIR_NORTH);
    if (ay == by && ay == 32)
        return uint8_t(DIR_SOUTH);
    return uint8_t(TRN_NONE);
}

constexpr TrnTables BuildTables() {
    TrnTables t{};

    // Level order puts the parent (k - 1) / 4 before its children, so its entry is already filled
    // when it is read here.
    for (uint32_t k = 0; k < TRN_BOX_SPLITTABLE; ++k) {
        TrnBoxInfo& b = t.box[k];
        if (k == 0) {
            b.size = CHUNK_SIZE;
            b.x = b.y = 0;
            b.bitOffset = 0;
        } else {
            const TrnBoxInfo& p = t.box[(k - 1) / 4];
            const uint32_t child = (k - 1) % 4;
            b.size = uint8_t(p.size / 2);
            b.x = uint8_t(p.x + (child & 1) * b.size);
            b.y = uint8_t(p.y + (child >> 1) * b.size);
            // A child of size s covers 4 s^2 bits, and the four children follow one another inside
            // the parent's range. Box 4 has size 16 and child number 3, so it starts at 3 * 4 *
            // 256 = 3072 of the chunk's 4096 bits.
            b.bitOffset = uint16_t(p.bitOffset + child * 4 * b.size * b.size);
        }
        b.sideMask = uint8_t((b.x == 0 ? 1 : 0) | (b.x + b.size == CHUNK_SIZE ? 2 : 0) | (b.y == 0 ? 4 : 0) |
                             (b.y + b.size == CHUNK_SIZE ? 8 : 0));
        // The mask wraps a step over the border to the opposite side of the chunk. For box 1, 0 -
        // 16 becomes 16, which is box 2; box 0 wraps onto itself.
        b.across[DIR_WEST] = uint16_t(IndexAt((b.x - b.size) & (CHUNK_SIZE - 1), b.y, b.size));
        b.across[DIR_EAST] = uint16_t(IndexAt((b.x + b.size) & (CHUNK_SIZE - 1), b.y, b.size));
        b.across[DIR_NORTH] = uint16_t(IndexAt(b.x, (b.y - b.size) & (CHUNK_SIZE - 1), b.size));
        b.across[DIR_SOUTH] = uint16_t(IndexAt(b.x, (b.y + b.size) & (CHUNK_SIZE - 1), b.size));
    }

    // Vertices: numbered as triangles cut them, level by level.
    uint16_t number[TRN_VERT_COUNT] = {};
    // 0 is a real vertex number, so an unnumbered sample needs TRN_NONE as its mark.
    for (uint16_t& n : number)
        n = uint16_t(TRN_NONE);
    uint32_t vertCount = 0;
    auto addVertex = [&](uint32_t x, uint32_t y) -> uint16_t {
        uint16_t& n = number[y * TRN_VERT_SIDE + x];
        if (n == TRN_NONE) {
            n = uint16_t(vertCount);
            t.vertX[vertCount] = uint8_t(x);
            t.vertY[vertCount] = uint8_t(y);
            ++vertCount;
        }
        return n;
    };
    // The order of these four calls fixes the numbers 0 to 3, which the two root triangles below
    // use as literals.
    addVertex(0, 32);
    addVertex(0, 0);
    addVertex(32, 0);
    addVertex(32, 32);
    t.tri[0] = {1, 0, 2, 0, 1, 0, uint8_t(TRN_NONE)};
    t.tri[1] = {3, 2, 0, 0, 0, 0, uint8_t(TRN_NONE)};

    // The triangle that first named each midpoint on the current level: two
    // triangles of one level sharing a hypotenuse are partners.
    uint16_t firstOfMid[TRN_VERT_COUNT] = {};
    uint32_t level = 0;
    uint32_t levelEnd = 2;
    for (uint16_t& f : firstOfMid)
        f = uint16_t(TRN_NONE);
    for (uint32_t i = 0; i < TRN_TRI_COUNT; ++i) {
        // levelEnd is the first index of the next level: 2, 6, 14 and so on. Partners are sought
        // within one level, so the midpoint record starts afresh here.
        if (i == levelEnd) {
            ++level;
            levelEnd = 2 * levelEnd + 2;
            for (uint16_t& f : firstOfMid)
                f = uint16_t(TRN_NONE);
        }
        TrnTriInfo& tri = t.tri[i];
        tri.level = uint8_t(level);
        const uint32_t lx = t.vertX[tri.left], ly = t.vertY[tri.left];
        const uint32_t rx = t.vertX[tri.right], ry = t.vertY[tri.right];
        const uint32_t ax = t.vertX[tri.apex], ay = t.vertY[tri.apex];
        TableCheck(lx != rx || ly != ry, "No hypotenuse found\n");
        // The apex sits off both ends of the hypotenuse.
        TableCheck((ax != lx || ay != ly) && (ax != rx || ay != ry), "vert2.x != vert3.x && vert2.y != vert3.y");
        tri.hypDir = SideOf(lx, ly, rx, ry);
        tri.partner = uint16_t(TRN_NONE);
        tri.mid = uint16_t(TRN_NONE);
        if (2 * i + 3 >= TRN_TRI_COUNT)
            continue;   // the finest level: half tiles, never cut
        TableCheck((lx + rx) % 2 == 0 && (ly + ry) % 2 == 0, "No hypotenuse found\n");
        tri.mid = addVertex((lx + rx) / 2, (ly + ry) / 2);
        uint16_t& first = firstOfMid[tri.mid];
        if (first == TRN_NONE) {
            first = uint16_t(i);
        } else {
            TrnTriInfo& other = t.tri[first];
            // Partners run along their shared hypotenuse in opposite directions, as the roots do:
            // 0 to 2 and 2 to 0.
            TableCheck(other.left == tri.right && other.right == tri.left, "No hypotenuse found\n");
            tri.partner = first;
            other.partner = uint16_t(i);
        }
        // The parent's legs become the children's hypotenuses and its midpoint their apex. Root 0
        // gives {4, 1, 0} on the west side and {4, 2, 1} on the north side. The zeroed fields are
        // filled when the loop reaches the child.
        t.tri[2 * i + 2] = {tri.mid, tri.apex, tri.left, 0, 0, 0, 0};
        t.tri[2 * i + 3] = {tri.mid, tri.right, tri.apex, 0, 0, 0, 0};
    }
    TableCheck(vertCount == TRN_VERT_COUNT, "every sample is a vertex");
    for (uint32_t v = 0; v < TRN_VERT_COUNT; ++v)
        t.vertIndex[v] = number[v];

    // Runs from 1/2048 to 2047/2048, keeping both ends off 0 and 1; i = 16 gives exactly one half.
    for (uint32_t i = 0; i < TRN_VERT_SIDE; ++i)
        t.texCoord[i] = 1.0f / 2048.0f + float(i) / 32.0f * (2046.0f / 2048.0f);
    // Starts at 1 to avoid dividing by zero. The quotients are truncated: for 3 they are 85 and
    // 21845.
    for (uint32_t i = 1; i < 256; ++i) {
        t.recip256[i] = 256 / i;
        t.recip65536[i] = 65536 / i;
    }
    return t;
}

}  // namespace

constinit const TrnTables g_trnTables = BuildTables();

static_assert(BuildTables().tri[0].mid == 4, "the centre is vertex 4");

uint32_t TrnDirFromEdge(uint32_t edge) {
    switch (edge) {
    case EDGE_LEFT:
        return DIR_WEST;
    case EDGE_RIGHT:
        return DIR_EAST;
    case EDGE_TOP:
        return DIR_NORTH;
    case EDGE_BOTTOM:
        return DIR_SOUTH;
    default:
        ASSERT(!"No valid case for switch variable 'edge'");
        return DIR_WEST;
    }
}

// A 1 x 1 box takes its place from its 2 x 2 parent, with steps of one tile and four bits. Box
// 1364 is child 3 of box 340: tile (31, 31), side mask 2 + 8 = 10, bit offset 4080 + 12 = 4092.
void TrnBoxGetInfo(uint32_t box, TrnBoxInfo* info) {
    ASSERT(box < TRN_BOX_ALL);
    if (box < TRN_BOX_SPLITTABLE) {
        *info = g_trnTables.box[box];
        return;
    }
    const TrnBoxInfo& p = g_trnTables.box[(box - 1) / 4];
    const uint32_t child = (box - 1) % 4;
    info->size = 1;
    info->x = uint8_t(p.x + (child & 1));
    info->y = uint8_t(p.y + (child >> 1));
    info->sideMask = uint8_t((info->x == 0 ? 1 : 0) | (info->x + 1 == CHUNK_SIZE ? 2 : 0) |
                             (info->y == 0 ? 4 : 0) | (info->y + 1 == CHUNK_SIZE ? 8 : 0));
    info->across[DIR_WEST] = uint16_t(IndexAt((info->x - 1) & (CHUNK_SIZE - 1), info->y, 1));
    info->across[DIR_EAST] = uint16_t(IndexAt((info->x + 1) & (CHUNK_SIZE - 1), info->y, 1));
    info->across[DIR_NORTH] = uint16_t(IndexAt(info->x, (info->y - 1) & (CHUNK_SIZE - 1), 1));
    info->across[DIR_SOUTH] = uint16_t(IndexAt(info->x, (info->y + 1) & (CHUNK_SIZE - 1), 1));
    info->bitOffset = uint16_t(p.bitOffset + child * 4);
}

// The corner must be aligned because IndexAt merely finds the box containing the point; a
// misaligned corner would yield a box that starts elsewhere.
uint32_t TrnBoxIndexAt(uint32_t x, uint32_t y, uint32_t size) {
    ASSERT(size >= 1 && size <= CHUNK_SIZE && (size & (size - 1)) == 0);
    ASSERT(x % size == 0 && y % size == 0 && x < CHUNK_SIZE && y < CHUNK_SIZE);
    return IndexAt(x, y, size);
}
