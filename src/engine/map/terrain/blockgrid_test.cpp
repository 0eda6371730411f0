#include "engine/map/terrain/blockgrid.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

// The storage of the default 64 x 64 map: 3 x 3 block pointers, 4 full
// blocks, the east column on one shared page and the south row (3 blocks,
// the corner included) on another. Larger maps as a table.
TEST(BlockGrid, StorageLayout) {
    struct Case {
        TrnCoord dims;
        uint32_t perRow, rows, storage;
    };
    const Case cases[] = {
        {{64, 64}, 3, 3, 6},
        {{0, 0}, 1, 1, 1},
        {{32, 96}, 2, 4, 3 + 1 + 1},
        {{1024, 64}, 33, 3, 64 + 1 + 1 + 1},   // 33 south blocks need a second page
        {{992, 64}, 32, 3, 62 + 1 + 1},
        {{64, 1056}, 3, 34, 66 + 2 + 1},
    };
    for (const Case& c : cases) {
        TBlockGrid<uint8_t> grid;
        grid.Create(c.dims);
        EXPECT_EQ(grid.BlocksPerRow(), c.perRow) << c.dims.x << "x" << c.dims.y;
        EXPECT_EQ(grid.BlockRows(), c.rows);
        EXPECT_EQ(grid.StorageBlocks(), c.storage) << c.dims.x << "x" << c.dims.y;
        // Every cell of dims + 1 is its own, and zero at the start.
        std::vector<uint8_t> seen(size_t(grid.StorageBlocks()) * BLOCK_GRID_CELLS, 0);
        for (uint32_t y = 0; y <= c.dims.y; ++y) {
            for (uint32_t x = 0; x <= c.dims.x; ++x) {
                uint8_t& cell = grid.Cell(x, y);
                ASSERT_EQ(cell, 0);
                const size_t at = size_t(&cell - grid.Storage());
                ASSERT_LT(at, seen.size());
                ASSERT_EQ(seen[at], 0) << x << "," << y;
                seen[at] = 1;
            }
        }
    }
    TBlockGrid<float> grid;
    grid.Create({64, 64});
    EXPECT_EQ(grid.Block(2, 0), grid.Storage() + 4 * BLOCK_GRID_CELLS);
    EXPECT_EQ(grid.Block(2, 1), grid.Storage() + 4 * BLOCK_GRID_CELLS + 1);
    EXPECT_EQ(grid.Block(0, 2), grid.Storage() + 5 * BLOCK_GRID_CELLS);
    EXPECT_EQ(grid.Block(1, 2), grid.Storage() + 5 * BLOCK_GRID_CELLS + 32);
    EXPECT_EQ(grid.Block(2, 2), grid.Storage() + 5 * BLOCK_GRID_CELLS + 64);
    EXPECT_ASSERT(grid.Cell(65, 0), "x <= m_dims.x");
}

// The cursor yields the rect's cells row by row, x ascending, and each run
// ends at the end of its block's row.
TEST(BlockGrid, CursorWalk) {
    TBlockGrid<float> grid;
    grid.Create({64, 64});
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            grid.Cell(x, y) = float(y * 1000 + x);
    const TrnRect rects[] = {{0, 0, 65, 65}, {30, 31, 35, 34}, {64, 0, 65, 65}, {5, 5, 5, 9}, {3, 7, 40, 7},
                             {31, 63, 33, 65}};
    for (const TrnRect& rect : rects) {
        TBlockGridCursor<float> cursor;
        cursor.Init(&grid, rect);
        for (uint32_t y = rect.y0; y < rect.y1; ++y)
            for (uint32_t x = rect.x0; x < rect.x1; ++x) {
                const float* cell = cursor.Next();
                ASSERT_NE(cell, nullptr);
                ASSERT_EQ(*cell, float(y * 1000 + x)) << x << "," << y;
            }
        EXPECT_EQ(cursor.Next(), nullptr);
        EXPECT_EQ(cursor.Next(), nullptr);
    }
    TBlockGridCursor<float> cursor;
    cursor.Init(&grid, {0, 0, 65, 65});
    cursor.CursorSeek(30, 4);
    EXPECT_EQ(cursor.RunLeft(), 2u);   // 30 and 31, then the next block
    cursor.CursorSeek(40, 4);
    EXPECT_EQ(cursor.RunLeft(), 24u);
    cursor.CursorSeek(64, 64);
    EXPECT_EQ(cursor.RunLeft(), 1u);
    cursor.Init(&grid, {10, 0, 20, 1});
    EXPECT_EQ(cursor.RunLeft(), 10u);   // ends at the rect before the block
    EXPECT_ASSERT(cursor.Init(&grid, {0, 0, 66, 1}), "rect.x1 <= grid->Dims().x + 1");
}

}  // namespace
