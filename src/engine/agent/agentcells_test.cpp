/*
 * Checks the cell map's arithmetic and its bit sets without any agents: how a circle becomes a
 * cell rectangle, and how registrations move, clamp, reach the outermost cells and survive a
 * resize. The tests play the agent's part by keeping a stored rectangle for each id and passing it
 * to every Move. CellIds turns a query's bits into an ascending list to compare.
 */
#include "engine/agent/agentcells.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

std::vector<uint32_t> CellIds(const CBitArray& bits) {
    std::vector<uint32_t> ids;
    for (int32_t id = bits.FindNextSet(0, ~0u); id >= 0;) {
        ids.push_back(uint32_t(id));
        // The search resumes one bit past the last hit. After 70 it looks in word 2 from bit 6 + 1
        // = 7 up; after 31 it starts word 1 with a full mask, so the shift stays below 32.
        const uint32_t next = uint32_t(id) + 1;
        id = bits.FindNextSet(next / 32, ~0u << (next % 32));
    }
    return ids;
}

TEST(AgentCells, CircleRectanglesHaveOneCellOfMarginAndStartLowerOnABoundary) {
    struct Case {
        CVector2 centre;
        float radius;
        AgentCellRect rect;
    };
    // The first case has its left edge at 3996 / 2048 = 1.95, rounded up to 2, less 1 = 1; its
    // right edge at 4196 / 2048 = 2.05 is rounded down to 2, plus 1 = 3. An edge exactly on 2048
    // gives 1 - 1 = 0, so the margin takes in column 0, and one unit further right gives 1.
    const Case cases[] = {
        {{4096, 4096}, 100, {1, 1, 3, 3}},     // columns 1 and 2
        {{2148, 0}, 100, {0, -1, 2, 1}},       // left edge exactly on x = 2048
        {{2149, 0}, 100, {1, -1, 2, 1}},
        {{-4096, -1}, 0, {-3, -1, -1, 0}},
        {{0, 0}, 0, {-1, -1, 1, 1}},
        // Far beyond the cells' reach, the rectangle keeps to it.
        {{300000, -300000}, 10, {127, -128, 127, -128}},
    };
    for (const Case& c : cases) {
        const AgentCellRect r = CAgentCellMap::CircleRect(c.centre, c.radius);
        EXPECT_TRUE(r == c.rect) << c.centre.x << "," << c.centre.y << ": " << int(r.x0) << " " << int(r.y0) << " "
                                 << int(r.x1) << " " << int(r.y1);
    }
}

TEST(AgentCells, MovesSetAndClearBitsAndClampToTheDimensions) {
    CAgentCellMap cells;
    cells.SetDims({-2, -2, 2, 2});
    EXPECT_EQ(cells.CellCount(), 16u);
    // Starts empty, so the first Move has no old cells to clear.
    AgentCellRect stored = AGENT_CELL_RECT_EMPTY;
    EXPECT_TRUE(cells.Move(0, 70, &stored, {-5, -1, 0, 0}));
    EXPECT_TRUE(stored == (AgentCellRect{-2, -1, 0, 0})) << "clamped";
    EXPECT_FALSE(cells.Move(0, 70, &stored, {-3, -1, 0, 0})) << "the same once clamped";
    CBitArray scratch;
    EXPECT_EQ(CellIds(cells.Query(&scratch, 0, {-2, -2, 2, 2})), std::vector<uint32_t>{70});
    EXPECT_TRUE(cells.Query(&scratch, 1, {-2, -2, 2, 2}).Count() == 0) << "the other link";
    // Index 4 is the cell x = -2, y = -1 in rows of four: (-1 + 2) * 4 + 0.
    EXPECT_EQ(cells.Cell(0, 4).Count(), 3u) << "id 70 is in word 2";
    AgentCellRect three = AGENT_CELL_RECT_EMPTY;
    EXPECT_TRUE(cells.Move(0, 3, &three, {-2, -1, 0, 0}));
    // Agent 70 gives up cell 5 and keeps cell 4, while id 3 stays in both. Cell 5 then needs word
    // 0 alone.
    EXPECT_TRUE(cells.Move(0, 70, &stored, {-2, -1, -1, 0}));
    EXPECT_EQ(cells.Cell(0, 4).Count(), 3u);
    EXPECT_EQ(cells.Cell(0, 5).Count(), 1u) << "clearing the highest bit drops every trailing zero word";
    AgentCellRect other = AGENT_CELL_RECT_EMPTY;
    cells.Move(0, 5, &other, {0, 0, 2, 2});
    EXPECT_EQ(CellIds(cells.Query(&scratch, 0, {-10, -10, 10, 10})), (std::vector<uint32_t>{3, 5, 70}));
    EXPECT_EQ(CellIds(cells.Query(&scratch, 0, {1, 1, 2, 2})), std::vector<uint32_t>{5});
    EXPECT_TRUE(cells.Move(0, 5, &other, AGENT_CELL_RECT_EMPTY));
    EXPECT_TRUE(cells.Move(0, 70, &stored, AGENT_CELL_RECT_EMPTY));
    EXPECT_EQ(CellIds(cells.Query(&scratch, 0, {-10, -10, 10, 10})), (std::vector<uint32_t>{3}));
}

// The ±128-cell edges: a world as wide as signed bytes reach keeps ids in
// its corner cells, and a resize keeps the cells that stay.
TEST(AgentCells, TheOutermostCellsHoldTheirAgents) {
    CAgentCellMap cells;
    // The upper bound is exclusive, so the last column and row are 126 and a side has 127 + 128 =
    // 255 cells.
    cells.SetDims({-128, -128, 127, 127});
    EXPECT_EQ(cells.CellCount(), 255u * 255u);
    struct Case {
        uint32_t id;
        AgentCellRect rect;
    } cases[] = {{1, {-128, -128, -127, -127}}, {2, {126, 126, 127, 127}}, {1000, {-128, 126, -127, 127}},
                 {40000, {126, -128, 127, -127}}};
    AgentCellRect stored[4] = {};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_TRUE(cells.Move(1, cases[i].id, &stored[i], cases[i].rect));
    CBitArray scratch;
    for (const Case& c : cases)
        EXPECT_EQ(CellIds(cells.Query(&scratch, 1, c.rect)), std::vector<uint32_t>{c.id});
    EXPECT_EQ(CellIds(cells.Query(&scratch, 1, {-128, -128, 127, 127})),
              (std::vector<uint32_t>{1, 2, 1000, 40000}));
    // The union is as long as its longest cell: id 40000 lies in word 1250, which makes 1251
    // words.
    EXPECT_EQ(cells.Query(&scratch, 1, {-128, -128, 127, 127}).Count(), 40000u / 32 + 1);
    // Both coordinates sit exactly on a limit and must pass; one unit beyond must assert.
    cells.PointTest({-128 * CELL_SIZE, 127 * CELL_SIZE});
    EXPECT_ASSERT(cells.PointTest({-128 * CELL_SIZE - 1, 0}), "m_dims.x0 * CELL_SIZE");
    EXPECT_ASSERT(cells.PointTest({0, 127 * CELL_SIZE + 1}), "m_dims.y1 * CELL_SIZE");
}

TEST(AgentCells, ResizingKeepsTheCellsThatRemainAndEmptiesNewOnes) {
    CAgentCellMap cells;
    cells.SetDims({0, 0, 2, 1});
    AgentCellRect stored = AGENT_CELL_RECT_EMPTY;
    cells.Move(0, 9, &stored, {0, 0, 1, 1});
    cells.SetDims({0, 0, 3, 1});
    EXPECT_EQ(cells.Cell(0, 0).Count(), 1u);
    EXPECT_EQ(cells.Cell(0, 2).Count(), 0u);
    // The rectangle is inverted (x0 = 3, x1 = 2), which Clamp refuses before it changes a bound.
    EXPECT_ASSERT(cells.Move(0, 9, &stored, {3, 0, 2, 1}), "rect->x1 >= rect->x0");
}

}  // namespace
