// Row and column layout: measuring and arranging, as tables of cases.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctllayout.h"

#include <functional>
#include <map>
#include <string>

namespace ctltest {
namespace {

using Ui::CLayout;

// Placement arguments.
constexpr uint32_t L = 0, C = 1, R = 2, F = 3;   // horizontal
constexpr uint32_t T = 0, B = 2;                  // vertical (C and F alike)

// The children's sizes by child code: 1 is 100 x 20, 2 is 50 x 30, 3 is 80 x 40.
const std::map<int32_t, FrameSize> s_sizes = {{1, {100, 20}}, {2, {50, 30}}, {3, {80, 40}}};

// A child's lower left corner and size. With y upward, a 100 x 20 child touching the top of a 300
// high window has pos {0, 280}.
struct Placed {
    int32_t code;
    FramePoint pos;
    FrameSize size;
};

// Each test gets a 400 x 300 window with three children. Their measure handler answers from
// s_sizes and counts how often each child code was asked. Children start at 1 x 1, a size that no
// case expects.
class CtlLayoutTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // One handler serves all three children and tells them apart by the code of the frame
        // asked. The at() call throws for a code missing from s_sizes, so a new child needs an
        // entry there first.
        RecOn(3, FRAME_MSG_MEASURE, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            ++m_measured[FrameGetCode(hdr->frameId)];
            *static_cast<FrameMsgMeasure*>(msg)->size = s_sizes.at(FrameGetCode(hdr->frameId));
            return 0;
        });
        m_window = MakeFrame(m_parent, 2);
        FrameSetRect(m_window, {100, 100}, {400, 300});
        for (const auto& [code, size] : s_sizes) {
            FrameId child = MakeFrame(m_window, 3, 0, code);
            FrameSetRect(child, {0, 0}, {1, 1});
        }
        Step();
        m_layout.SetFrame(m_window);
    }
    void TearDown() override {
        m_layout.Clear();
        CtlTest::TearDown();
    }
    // Reads back the rect the child really has in the frame system, not a value kept by the
    // layout, so a case checks the placement itself.
    Placed Where(int32_t code) {
        Placed placed{code, {}, {}};
        FrameGetRects(FrameGetChild(m_window, code), &placed.pos, &placed.size, nullptr, nullptr);
        return placed;
    }

    FrameId m_window = 0;
    CLayout m_layout;
    std::map<int32_t, int> m_measured;
};

// The build function also gets the window because some cases hide a child before adding nodes.
// Only the children listed in expected are checked.
struct ArrangeCase {
    const char* name;
    std::function<void(CLayout&, FrameId window)> build;
    std::vector<Placed> expected;
};

// The rect is 400 x 300 in the cases below, so a child at the top has y = 300 - height, and each
// consuming child in a column lowers the top for the next.
TEST_F(CtlLayoutTest, ArrangeTable) {
    const ArrangeCase cases[] = {
        {"a column stacks from the top",
         [](CLayout& l, FrameId) {
             // Child 1 takes 300 down to 280. Child 2 is 30 high and ends at 250.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true);
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {{1, {0, 280}, {100, 20}}, {2, {0, 250}, {50, 30}}}},
        {"a row inside a column: its height is its tallest child's",
         [](CLayout& l, FrameId) {
             // The row is 30 high, the larger of 20 and 30, and takes 300 down to 270. Inside it
             // child 1 keeps to the top at 280, and child 2 starts at x 100. Child 3 then gets 270
             // - 40 = 230.
             l.BeginColumn(F, F, false);
             l.BeginRow(F, T, true);
             l.AddFrame(1, L, T, true);
             l.AddFrame(2, L, T, true);
             l.End();
             l.AddFrame(3, L, T, true);
             l.End();
         },
         {{1, {0, 280}, {100, 20}}, {2, {100, 270}, {50, 30}}, {3, {0, 230}, {80, 40}}}},
        {"a hidden child takes no space",
         [](CLayout& l, FrameId window) {
             // With child 1 left out, child 2 is placed as if it were first: 300 - 30 = 270.
             FrameShow(FrameGetChild(window, 1), 0);
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true);
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {{2, {0, 270}, {50, 30}}}},
        {"unless it keeps its space",
         [](CLayout& l, FrameId window) {
             // The same list as before, but child 1 still takes its 20, so child 2 falls to 280 -
             // 30 = 250.
             FrameShow(FrameGetChild(window, 1), 0);
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true)->SetKeepSpaceWhenHidden(true);
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {{2, {0, 250}, {50, 30}}}},
        {"a centred node that does not consume leaves the space to the next",
         [](CLayout& l, FrameId) {
             // Child 1 is centred at (400 - 100) / 2 = 150 and (300 - 20) / 2 = 140. As it
             // consumes nothing, child 2 still starts from the full height: 300 - 30 = 270.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, C, C, false);
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {{1, {150, 140}, {100, 20}}, {2, {0, 270}, {50, 30}}}},
        {"margins: the near ones before, the far one after a consuming node",
         [](CLayout& l, FrameId) {
             // Child 1 is moved right by 10 and down by the top margin: 300 - 8 - 20 = 272. Its
             // bottom margin of 5 is then taken too, so child 2 lands at 272 - 5 - 30 = 237.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true)->SetMargins({10, 5, 0, 8});
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {{1, {10, 272}, {100, 20}}, {2, {0, 237}, {50, 30}}}},
        {"right and bottom",
         [](CLayout& l, FrameId) {
             // Placed at the bottom, a consuming child raises the lower edge instead: child 2 sits
             // at y 20, on top of child 1, and at x 400 - 50 = 350.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, R, B, true);
             l.AddFrame(2, R, B, true);
             l.End();
         },
         {{1, {300, 0}, {100, 20}}, {2, {350, 20}, {50, 30}}}},
        {"fill takes the whole width",
         [](CLayout& l, FrameId) {
             // Only the width fills. The height stays the measured 20.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, F, T, true);
             l.End();
         },
         {{1, {0, 280}, {400, 20}}}},
        {"fixed and maximum dims",
         [](CLayout& l, FrameId) {
             // Fixed replaces 80 x 40 by 60 x 25. The maximum {60, 0} cuts the width 100 to 60 and
             // leaves the height 20. The minimum {70, 35} raises 50 x 30. The tops run 300, 275,
             // 255.
             l.BeginColumn(F, F, false);
             l.AddFrame(3, L, T, true)->SetDims({60, 25}, CLayout::DIMS_FIXED);
             l.AddFrame(1, L, T, true)->SetDims({60, 0}, CLayout::DIMS_MAX);
             l.AddFrame(2, L, T, true)->SetDims({70, 35}, CLayout::DIMS_MIN);
             l.End();
         },
         {{3, {0, 275}, {60, 25}}, {1, {0, 255}, {60, 20}}, {2, {0, 220}, {70, 35}}}},
        {"a space in a row moves the next frame on",
         [](CLayout& l, FrameId) {
             // Child 2 starts at 100 + 15 = 115. The space has no height of its own here, so both
             // children hang from the top of the row.
             l.BeginColumn(F, F, false);
             l.BeginRow(L, T, true);
             l.AddFrame(1, L, T, true);
             l.AddSpace(15, L, T);
             l.AddFrame(2, L, T, true);
             l.End();
             l.End();
         },
         {{1, {0, 280}, {100, 20}}, {2, {115, 270}, {50, 30}}}},
        {"a row placed at the bottom right",
         [](CLayout& l, FrameId) {
             // The row is as wide as its children, 150, so it starts at 400 - 150 = 250 and child
             // 2 at 350.
             l.BeginColumn(F, F, false);
             l.BeginRow(R, B, true);
             l.AddFrame(1, L, B, true);
             l.AddFrame(2, L, B, true);
             l.End();
             l.End();
         },
         {{1, {250, 0}, {100, 20}}, {2, {350, 0}, {50, 30}}}},
    };
    for (const ArrangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one layout and one window. Nodes and hidden children of the previous
        // case must be undone before build runs, since build may hide a child itself.
        m_layout.Clear();
        for (const auto& [code, size] : s_sizes)
            FrameShow(FrameGetChild(m_window, code), 1);
        c.build(m_layout, m_window);
        m_layout.Arrange({0, 0, 400, 300});
        Step();
        for (const Placed& want : c.expected) {
            Placed got = Where(want.code);
            SCOPED_TRACE(want.code);
            EXPECT_FLOAT_EQ(got.pos.x, want.pos.x);
            EXPECT_FLOAT_EQ(got.pos.y, want.pos.y);
            EXPECT_FLOAT_EQ(got.size.width, want.size.width);
            EXPECT_FLOAT_EQ(got.size.height, want.size.height);
        }
    }
}

struct MeasureCase {
    const char* name;
    std::function<void(CLayout&)> build;
    FrameSize maxDims;
    FrameSize expected;
};

// Only sizes are checked here. Nothing is arranged, so the children keep the rects given in SetUp.
TEST_F(CtlLayoutTest, MeasureTable) {
    const MeasureCase cases[] = {
        {"a column: the widest child, the heights summed",
         [](CLayout& l) {
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true);
             l.AddFrame(2, L, T, true);
             l.End();
         },
         {400, 300},
         {100, 50}},
        {"a row with a space",
         [](CLayout& l) {
             // Along the row the widths add up, 100 + 15 + 50 = 165, and the height is the larger
             // of 20 and 30.
             l.BeginColumn(F, F, false);
             l.BeginRow(L, T, true);
             l.AddFrame(1, L, T, true);
             l.AddSpace(15, L, T);
             l.AddFrame(2, L, T, true);
             l.End();
             l.End();
         },
         {400, 300},
         {165, 30}},
        {"in a row a child that does not consume adds no width but raises the height",
         [](CLayout& l) {
             // Child 3 is 80 x 40 and shares the space with child 1, so the width stays 100 while
             // the height grows to 40.
             l.BeginColumn(F, F, false);
             l.BeginRow(L, T, true);
             l.AddFrame(1, L, T, true);
             l.AddFrame(3, C, C, false);
             l.End();
             l.End();
         },
         {400, 300},
         {100, 40}},
        {"{0, 0} measures without bounds",
         [](CLayout& l) {
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true);
             l.AddFrame(3, L, T, true);
             l.End();
         },
         {0, 0},
         {100, 60}},
        {"children are clipped to the room left",
         [](CLayout& l) {
             // The width 100 is cut to 90. Child 1 uses 20 of the 50 in height, which leaves 30 of
             // the 40 that child 3 wants.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true);
             l.AddFrame(3, L, T, true);
             l.End();
         },
         {90, 50},
         {90, 50}},
        {"margins wider than the room measure as the whole given width",
         [](CLayout& l) {
             // The two margins make 600, more than the 400 on offer. The width stops at 400, and
             // the height is still the child's 20.
             l.BeginColumn(F, F, false);
             l.AddFrame(1, L, T, true)->SetMargins({300, 0, 300, 0});
             l.End();
         },
         {400, 300},
         {400, 20}},
        {"margins are added to the content",
         [](CLayout& l) {
             l.BeginColumn(F, F, false);
             l.AddFrame(2, L, T, true)->SetMargins({1, 2, 3, 4});
             l.End();
         },
         {400, 300},
         {54, 36}},
        {"a minimum raises, a fixed size replaces",
         [](CLayout& l) {
             // Child 2 becomes 70 x 30, since a 0 minimum changes nothing. Child 3 becomes 80 x
             // 10, since only its height is fixed. Together that is 80 wide and 40 high.
             l.BeginColumn(F, F, false);
             l.AddFrame(2, L, T, true)->SetDims({70, 0}, CLayout::DIMS_MIN);
             l.AddFrame(3, L, T, true)->SetDims({0, 10}, CLayout::DIMS_FIXED);
             l.End();
         },
         {400, 300},
         {80, 40}},
        {"no nodes", [](CLayout&) {}, {400, 300}, {0, 0}},
    };
    for (const MeasureCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_layout.Clear();
        c.build(m_layout);
        FrameSize size = m_layout.Measure(c.maxDims);
        EXPECT_FLOAT_EQ(size.width, c.expected.width);
        EXPECT_FLOAT_EQ(size.height, c.expected.height);
    }
}

TEST_F(CtlLayoutTest, AFrameWithBothDimsFixedIsNeverAsked) {
    m_layout.BeginColumn(F, F, false);
    m_layout.AddFrame(3, L, T, true)->SetDims({60, 25}, CLayout::DIMS_FIXED);
    m_layout.End();
    // Cleared after the list is built, so the count covers just the Measure and Arrange calls
    // below. Both passes must do without asking the child.
    m_measured.clear();
    FrameSize size = m_layout.Measure({400, 300});
    m_layout.Arrange({0, 0, 400, 300});
    EXPECT_EQ(m_measured[3], 0);
    EXPECT_FLOAT_EQ(size.width, 60);
    EXPECT_FLOAT_EQ(size.height, 25);
}

// Most mistakes are caught while the list is built: a child outside any group, a filling space, a
// placement above 3, an unknown dims type. A missing End() shows up only on Measure.
TEST_F(CtlLayoutTest, InconsistentListsAreAssertions) {
    EXPECT_ASSERT(m_layout.AddFrame(1, L, T, true), "m_nodes.Count() != 0");
    m_layout.BeginColumn(F, F, false);
    EXPECT_ASSERT(m_layout.AddSpace(5, F, T), "!IS_TRUE(marginFlags & (FILL_H | FILL_V))");
    EXPECT_ASSERT(m_layout.AddFrame(1, 4, T, true), "No valid case for switch variable 'hPlace'");
    EXPECT_ASSERT(m_layout.BeginRow(L, T, true)->SetDims({1, 1}, 3), "No valid case for switch variable 'dimsType'");
    // The failed calls above leave an open column and row behind, so the list is emptied before
    // the last check.
    m_layout.Clear();
    m_layout.BeginColumn(F, F, false);
    m_layout.AddFrame(1, L, T, true);
    EXPECT_ASSERT(m_layout.Measure({100, 100}), "node == NULL");
}

}  // namespace
}  // namespace ctltest
