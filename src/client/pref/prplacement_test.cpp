// Window records <-> frame placements, and the comparison the layout page
// uses to tell a changed window from one moved by less than a unit.
#include "client/pref/pref.h"

#include "client/pref/pref_test_util.h"
#include "engine/frame/frame.h"

namespace preftest {
namespace {

// Exact comparison is right here: the conversions copy the margins and do no arithmetic on them.
bool SamePlacement(const FramePlacement& a, const FramePlacement& b) {
    return a.anchors == b.anchors && a.left == b.left && a.bottom == b.bottom && a.right == b.right &&
           a.top == b.top;
}

TEST(PrefPlacement, EachAnchorHasItsFlagBitAndTheMarginsTheirWords) {
    struct Case {
        uint32_t flags;
        uint32_t anchors;
    };
    const Case cases[] = {
        {0x02, FRAME_ANCHOR_FORM},  {0x04, FRAME_ANCHOR_LEFT}, {0x08, FRAME_ANCHOR_TOP},
        {0x10, FRAME_ANCHOR_RIGHT}, {0x20, FRAME_ANCHOR_BOTTOM},
        {0x3E, FRAME_ANCHOR_FORM | FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM},
        // The visible bit and the bits above the anchors are not placement.
        {0x01 | 0x40 | 0x80000000, 0},
    };
    for (const Case& c : cases) {
        // Four different margins, so that a swapped pair shows. The record's m1 to m4 are left,
        // top, right and bottom, while a placement lists left, bottom, right, top: 1.5, 2.5, 3.5,
        // 4.5 comes out as 1.5, 4.5, 3.5, 2.5.
        PrefWindow window = {c.flags, 1.5f, 2.5f, 3.5f, 4.5f};
        // Filled with other values first, to show that the conversion overwrites everything,
        // anchors included when none is set.
        FramePlacement placement = {0xFFFFFFFF, 9, 9, 9, 9};
        PrefWindowToPlacement(&window, &placement);
        EXPECT_TRUE(SamePlacement(placement, {c.anchors, 1.5f, 4.5f, 3.5f, 2.5f})) << std::hex << c.flags;
    }
    EXPECT_ASSERT(PrefWindowToPlacement(nullptr, nullptr), "window");
}

TEST(PrefPlacement, EqualAfterRoundingToWholeUnits) {
    const PrefWindow base = {0x25, 10, 20, 30, 40};
    struct Case {
        PrefWindow other;
        bool equal;
    };
    // Each margin is rounded before it is compared: 10.4 gives 10 and 39.51 gives 40, which match,
    // while 10.6 gives 11. The flags must agree in every bit.
    const Case cases[] = {
        {{0x25, 10, 20, 30, 40}, true},
        {{0x25, 10.4f, 19.6f, 30.49f, 39.51f}, true},
        {{0x25, 10.6f, 20, 30, 40}, false},
        {{0x25, 10, 20, 30, 41}, false},
        {{0x24, 10, 20, 30, 40}, false},   // the visible bit counts
        {{0x25 | 0x100, 10, 20, 30, 40}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrefWindowEqual(base, c.other), c.equal) << c.other.m1 << " " << c.other.m4;
        // Asked both ways round, since the answer must not depend on which record comes first.
        EXPECT_EQ(PrefWindowEqual(c.other, base), c.equal);
    }
}

TEST_F(PrefTest, APlacementTakenIntoAWindowKeepsItsOtherFlags) {
    Load();
    Do([] {
        // Flags 0x45: visible, anchored left, and 0x40, which is no anchor. Taking in the
        // placement clears the anchor bits, leaving 0x41, and adds right and top, which makes
        // 0x59.
        const PrefWindow stored = {0x01 | 0x04 | 0x40, 1, 2, 3, 4};
        PrefSetWindow(60, &stored);
        const FramePlacement placement = {FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, -5.25f, 6, 7, 8.75f};
        PrefWindow window = {};
        PrefWindowFromPlacement(60, &placement, &window);
        EXPECT_EQ(window.flags, 0x01u | 0x40u | 0x10u | 0x08u);
        EXPECT_EQ(window.m1, -5.25f);
        EXPECT_EQ(window.m2, 8.75f);
        EXPECT_EQ(window.m3, 7.0f);
        EXPECT_EQ(window.m4, 6.0f);
        PrefWindow current;
        // The conversion reads the stored record for its other flags but writes only to the
        // caller's copy.
        PrefGetWindow(60, &current);
        EXPECT_TRUE(PrefWindowEqual(current, stored)) << "nothing is stored";

        // Back again: the same placement, and a record equal to the one made.
        FramePlacement back;
        PrefWindowToPlacement(&window, &back);
        EXPECT_TRUE(SamePlacement(back, placement));
        // Once this is stored, the second conversion takes its other flags from the new record,
        // again 0x41, and so arrives at the same result.
        PrefSetWindow(60, &window);
        PrefWindow again;
        PrefWindowFromPlacement(60, &back, &again);
        EXPECT_TRUE(PrefWindowEqual(again, window));
    });
}

}  // namespace
}  // namespace preftest
