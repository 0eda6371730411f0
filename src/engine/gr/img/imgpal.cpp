/*
 * Builds a table that gives, for each 16-bit 5-6-5 colour, a close entry of a 256-entry palette.
 * Entries of alpha 128 or more are put into the cells of a coarse colour grid, a cell left empty
 * gets the entry nearest its centre, and each colour is then compared only with the entries of its
 * own cell. The entry of least alpha has a byte of its own after the colours. The caller owns the
 * table and returns it through ImgPalFreeInverse.
 */
#include "engine/gr/img/imgpal.h"

#include "base/rtl/mem/mem.h"
#include "core/error/error.h"
#include "engine/gr/img/imgblt.h"

#include <cstring>

namespace {

constexpr uint32_t CELLS_PER_AXIS = 15;
constexpr uint32_t CELLS = CELLS_PER_AXIS * CELLS_PER_AXIS * CELLS_PER_AXIS;
// An entry goes into at most 2 * 2 * 2 = 8 cells and an empty cell gets one node, so 2048 + 3375 =
// 5423 nodes are enough.
constexpr uint32_t NODES = 256 * 8 + CELLS;

struct Node {
    uint16_t entry;
    int32_t next;   // -1 ends a list
};

// The working state of one build; freed before the build returns.
struct InverseWork {
    int32_t heads[CELLS];
    Node nodes[NODES];
    uint32_t used = 0;
    int32_t squares[256 * 256];

    // The new node goes to the front, so a walk meets the entries in reverse order of their
    // pushes.
    void Push(uint32_t cell, uint32_t entry) {
        ASSERT(used < NODES);
        nodes[used] = {uint16_t(entry), heads[cell]};
        heads[cell] = int32_t(used++);
    }
};

uint32_t Channel(uint32_t argb, uint32_t shift) { return (argb >> shift) & 0xFF; }

// The grid cells of one axis that an entry's channel value v registers in.
uint32_t AxisCells(uint32_t v, uint32_t cells[2]) {
    // 100 goes into cells 5 and 6, 0 only into 0 and 255 only into 14. At least one cell remains
    // for any value.
    uint32_t n = 0;
    const int32_t high = int32_t(v / 16);
    for (int32_t k = high - 1; k <= high; ++k)
        if (k >= 0 && k <= int32_t(CELLS_PER_AXIS) - 1)
            cells[n++] = uint32_t(k);
    return n;
}

uint32_t QueryCell(uint32_t v) {
    // The result is 0 to 14: 100 gives 6 and then 5, while 255 gives 16 and loses two. Entries
    // within 8 of v on this axis are all registered in that cell.
    const uint32_t t = (v + 8) / 16;
    return t - (t > 15 ? 1 : 0) - (t != 0 ? 1 : 0);
}

}  // namespace

uint8_t* ImgPalBuildInverse(const uint32_t* palette) {
    ASSERT(palette);
    auto* inverse = static_cast<uint8_t*>(MEM_ALLOC(IMG_INVERSE_ENTRIES));
    auto* work = static_cast<InverseWork*>(MEM_ALLOC(sizeof(InverseWork)));
    // MEM_ALLOC runs no constructor, so used and the list heads are set by hand.
    work->used = 0;
    for (int32_t& head : work->heads)
        head = -1;
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
            work->squares[x + 256 * y] = (x - y) * (x - y);

    // Byte 65536: the entry with the smallest alpha, the first among equals.
    uint32_t transparent = 0;
    for (uint32_t i = 1; i < 256; ++i)
        if (Channel(palette[i], 24) < Channel(palette[transparent], 24))
            transparent = i;

    bool anyOpaque = false;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t c = palette[i];
        if (Channel(c, 24) < 128)
            continue;
        anyOpaque = true;
        uint32_t rc[2], gc[2], bc[2];
        const uint32_t rn = AxisCells(Channel(c, 16), rc), gn = AxisCells(Channel(c, 8), gc),
                       bn = AxisCells(Channel(c, 0), bc);
        for (uint32_t r = 0; r < rn; ++r)
            for (uint32_t g = 0; g < gn; ++g)
                for (uint32_t b = 0; b < bn; ++b)
                    work->Push(rc[r] * 225 + gc[g] * 15 + bc[b], i);
    }

    // Without such an entry there is nothing to compare, so every code gets the transparent entry.
    if (!anyOpaque) {
        std::memset(inverse, int(transparent), IMG_INVERSE_ENTRIES);
        MemFree(work);
        return inverse;
    }

    const int32_t* sq = work->squares;
    for (uint32_t cell = 0; cell < CELLS; ++cell) {
        if (work->heads[cell] >= 0)
            continue;
        // This is the cell's centre: cell 5 of an axis takes values 80 to 111 and has its centre
        // at 96.
        const uint32_t r = 16 * (cell / 225 + 1), g = 16 * (cell / 15 % 15 + 1), b = 16 * (cell % 15 + 1);
        int32_t best = -1;
        uint32_t bestEntry = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t c = palette[i];
            if (Channel(c, 24) < 128)
                continue;
            const int32_t d = sq[Channel(c, 16) + 256 * r] + sq[Channel(c, 8) + 256 * g] + sq[Channel(c, 0) + 256 * b];
            // Entries are tried upward, so the highest index wins a tie.
            if (best < 0 || d <= best) {
                best = d;
                bestEntry = i;
            }
        }
        work->Push(cell, bestEntry);
    }

    for (uint32_t code = 0; code < 65536; ++code) {
        const uint32_t r5 = code >> 11, g6 = (code >> 5) & 63, b5 = code & 31;
        const uint32_t red = g_imgPrecTable[IMG_PREC_UP_8_5 + r5];
        const uint32_t green = g_imgPrecTable[IMG_PREC_UP_8_6 + g6];
        const uint32_t blue = g_imgPrecTable[IMG_PREC_UP_8_5 + b5];
        const uint32_t cell = QueryCell(red) * 225 + QueryCell(green) * 15 + QueryCell(blue);
        int32_t best = -1;
        uint32_t bestEntry = 0;
        for (int32_t n = work->heads[cell]; n >= 0; n = work->nodes[n].next) {
            const uint32_t e = work->nodes[n].entry;
            const uint32_t c = palette[e];
            const int32_t d = sq[Channel(c, 8) + 256 * green] + sq[Channel(c, 16) + 256 * red] +
                              sq[Channel(c, 0) + 256 * blue];
            // The list runs from the highest index down, so here the lowest wins a tie: of equal
            // entries 3 and 7, 3 stays.
            if (best < 0 || d <= best) {
                best = d;
                bestEntry = e;
            }
        }
        inverse[code] = uint8_t(bestEntry);
    }
    inverse[IMG_INVERSE_TRANSPARENT] = uint8_t(transparent);
    MemFree(work);
    return inverse;
}

void ImgPalFreeInverse(uint8_t* inverse) {
    ASSERT(inverse);
    MemFree(inverse);
}

uint32_t ImgPalHasAlpha(const uint32_t* palette) {
    // Any alpha below 255 counts here, unlike the limit of 128 in the build.
    for (uint32_t i = 0; i < 256; ++i)
        if (Channel(palette[i], 24) != 255)
            return 1;
    return 0;
}
