// The fixed tables of a terrain chunk's boxes and triangles.
//
// A chunk's 32 x 32 tiles form a quadtree of boxes in level order: box 0 is
// the chunk, boxes 1-4 its quadrants (16 tiles), 5-20 (8), 21-84 (4),
// 85-340 (2) and 341-1364 (1). The children of box k are 4k + 1 .. 4k + 4,
// north-west, north-east, south-west, south-east. Only boxes 0..340 can be
// split, so the per-box tables stop there; the 1 x 1 boxes are derived from
// their parent (TrnBoxGetInfo).
//
// Each leaf box is drawn from a binary triangle tree of a box 32 units wide
// scaled to its size: roots 0 and 1 are the two halves of the square cut by
// the diagonal from its south-west to its north-east corner, node t has the
// children 2t + 2 and 2t + 3, and a box of size s uses the nodes below
// 4 s^2 - 2. Vertex coordinates are in units of a 32nd of the box, x east
// and y south; vertex 0..4 are (0, 32), (0, 0), (32, 0), (32, 32) and the
// centre, every further vertex the midpoint of the hypotenuse of the first
// triangle that cuts it, so coarse triangles name low vertex numbers.
//
// Everything here is computed while compiling: nothing runs before main.
#pragma once

#include "engine/map/terrain/trntypes.h"

#include <cstdint>

// Boxes that can be split, and all boxes.
constexpr uint32_t TRN_BOX_SPLITTABLE = 341;
constexpr uint32_t TRN_BOX_ALL = 1365;
// Nodes of the triangle tree of a 32-wide box, and the vertices of a chunk.
constexpr uint32_t TRN_TRI_COUNT = 4094;
constexpr uint32_t TRN_VERT_SIDE = CHUNK_SIZE + 1;
constexpr uint32_t TRN_VERT_COUNT = TRN_VERT_SIDE * TRN_VERT_SIDE;

// Directions: the opposite of d is d ^ 1.
constexpr uint32_t DIR_WEST = 0;
constexpr uint32_t DIR_EAST = 1;
constexpr uint32_t DIR_NORTH = 2;
constexpr uint32_t DIR_SOUTH = 3;
constexpr uint32_t DIRECTIONS = 4;

// The side of a box or triangle. The vertical bit marks the west and east
// sides, the horizontal bit the north and south sides.
constexpr uint32_t EDGE_VERTICAL = 0x10;
constexpr uint32_t EDGE_HORIZONTAL = 0x20;
constexpr uint32_t EDGE_LEFT = 17;
constexpr uint32_t EDGE_RIGHT = 18;
constexpr uint32_t EDGE_TOP = 36;
constexpr uint32_t EDGE_BOTTOM = 40;

constexpr uint32_t TrnEdgeFromDir(uint32_t dir) {
    constexpr uint32_t edges[DIRECTIONS] = {EDGE_LEFT, EDGE_RIGHT, EDGE_TOP, EDGE_BOTTOM};
    return edges[dir];
}
uint32_t TrnDirFromEdge(uint32_t edge);   // asserts on anything but the four codes

constexpr uint32_t TRN_NONE = 0xFFFF;

struct TrnBoxInfo {
    uint8_t size;          // tiles
    uint8_t x, y;          // north-west corner in tiles from the chunk's
    uint8_t sideMask;      // bit d: side d lies on the chunk's border
    uint16_t across[DIRECTIONS];   // the same-size box across side d; across the border the box at
                                   // the mirrored place of the neighbouring chunk
    uint16_t bitOffset;    // first of the box's 4 size^2 triangle bits in a box map
};

struct TrnTriInfo {
    uint16_t apex;         // the right angle
    uint16_t left, right;  // the hypotenuse from left to right; corners go apex, left, right
    uint16_t mid;          // the hypotenuse's midpoint, the children's apex
    uint16_t partner;      // the same-level triangle across the hypotenuse, TRN_NONE on the box border
    uint8_t level;         // 0 for the roots
    uint8_t hypDir;        // the box side the hypotenuse lies on, TRN_NONE & 0xFF inside
};

struct TrnTables {
    TrnBoxInfo box[TRN_BOX_SPLITTABLE];
    TrnTriInfo tri[TRN_TRI_COUNT];
    uint8_t vertX[TRN_VERT_COUNT], vertY[TRN_VERT_COUNT];   // per vertex number, 0..32
    uint16_t vertIndex[TRN_VERT_COUNT];                     // per sample, row-major: its vertex number
    float texCoord[TRN_VERT_SIDE];                          // 1/2048 + i/32 x 2046/2048
    uint32_t recip256[256];                                 // 256 / i (i >= 1; entry 0 unused)
    uint32_t recip65536[256];                               // 65536 / i
};

extern const TrnTables g_trnTables;

// The box, also for the 1 x 1 boxes 341..1364.
void TrnBoxGetInfo(uint32_t box, TrnBoxInfo* info);
inline uint32_t TrnBoxSize(uint32_t box) {
    return box < TRN_BOX_SPLITTABLE ? g_trnTables.box[box].size : 1;
}
// The box of size (a power of two up to 32) whose north-west corner is at
// (x, y) tiles, which must be a multiple of it.
uint32_t TrnBoxIndexAt(uint32_t x, uint32_t y, uint32_t size);

// The nodes of the triangle tree of a box of size s, and the first of them
// without children.
constexpr uint32_t TrnTriNodeCount(uint32_t size) { return 4 * size * size - 2; }
constexpr uint32_t TrnTriFirstFinest(uint32_t size) { return 2 * size * size - 2; }
