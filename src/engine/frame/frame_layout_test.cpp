// Rectangles and anchors, margin placement, child layout nodes and the
// layout pass.
#include "engine/frame/frame_testing.h"

#include <algorithm>
#include <map>
#include <utility>

namespace frametest {
namespace {

using FrameLayoutTest = FrameTest;

// Class 3 answers the measure and margin messages from these tables.
std::map<FrameId, FrameSize> s_measured;
std::map<FrameId, FrameRect> s_margins;
// Holds the room offered by each measure message to a class 3 frame, in the order the messages
// came. A test can check both how often a frame was measured and against what.
std::vector<FrameSize> s_available;

// Makes a class 3 frame whose measured size comes from the tables above. The handlers look the
// frame up when a message arrives, so a test may still change its entries after this call, as
// MeasureAndMapPoint does with the margins. The size is stored after MakeFrame because the id is
// the key. A measure message sent while the frame is being made would find no entry.
FrameId Sized(FrameId parent, FrameSize measured = {0, 0}, int32_t code = 0, uint32_t styles = 0) {
    RecOn(3, FRAME_MSG_MEASURE, [](const FrameMsgHdr* hdr, void* msg, void*) {
        auto* measure = static_cast<FrameMsgMeasure*>(msg);
        s_available.push_back({measure->width, measure->height});
        // Without an entry the size stays as the sender set it, and a frame without margins
        // likewise leaves its rect alone.
        auto it = s_measured.find(hdr->frameId);
        if (it != s_measured.end())
            *measure->size = it->second;
        return 0;
    });
    RecOn(3, FRAME_MSG_GET_MARGINS, [](const FrameMsgHdr* hdr, void*, void* out) {
        auto it = s_margins.find(hdr->frameId);
        if (it != s_margins.end())
            *static_cast<FrameRect*>(out) = it->second;
        return 0;
    });
    FrameId frame = MakeFrame(parent, 3, styles, code);
    s_measured[frame] = measured;
    return frame;
}

// A frame's rect as the tests compare it, with y counted upwards from the bottom. The comparison
// is exact on floats, which suits the whole and half numbers used here. Where the screen size
// enters, the tests use EXPECT_NEAR instead.
struct Placed {
    float x, y, w, h;
    bool operator==(const Placed&) const = default;
};
// Lets a failed EXPECT_EQ print the rect in readable form.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << "(" << p.x << ", " << p.y << ", " << p.w << " x " << p.h << ")";
}
// Reads the rect relative to the parent's client area: a child at 10 in m_parent, itself at 100,
// reads 10 and not 110. The tests call Step first, so that the layout pass has taken in the last
// edit.
Placed PlacedOf(FrameId frame) {
    FramePoint pos{};
    FrameSize size{};
    FrameGetRects(frame, &pos, &size, nullptr, nullptr);
    return {pos.x, pos.y, size.width, size.height};
}

class LayoutFixture : public FrameLayoutTest {
protected:
    // The tables are cleared before m_parent is made, because Sized writes its entry into
    // s_measured and a later clear would drop it. The expected numbers of the anchor tests rest on
    // the 300 x 200 rect given here.
    void SetUp() override {
        FrameLayoutTest::SetUp();
        s_measured.clear();
        s_margins.clear();
        s_available.clear();
        m_parent = Sized(0);
        FrameSetRect(m_parent, {100, 100}, {300, 200});
    }
    FrameId m_parent = 0;
};

using FrameAnchorTest = LayoutFixture;

// The four placement values are left, bottom, right and top, but what each is measured from
// depends on the anchors of its axis. Each case changes one axis and holds the other still, so a
// wrong number points at one rule.
TEST_F(FrameAnchorTest, EdgeValuesPerAxis) {
    constexpr uint32_t L = FRAME_ANCHOR_LEFT, R = FRAME_ANCHOR_RIGHT, B = FRAME_ANCHOR_BOTTOM, T = FRAME_ANCHOR_TOP;
    struct Case {
        const char* name;
        FramePlacement placement;
        Placed expected;   // in a parent client of 300 x 200
    };
    // With both sides anchored the values are margins: 300 - 10 - 20 = 270 wide. With the right
    // side alone they count back from 300, so 50 and 10 give 250 to 290. With neither they count
    // outwards from the centre at 150, so 20 and 30 give 130 to 180. Margins of 200 and 200 do not
    // fit in 300, and the width stops at 0.
    const Case cases[] = {
        // Horizontal, the vertical axis held at bottom 0..10.
        {"stretch: margins", {L | R | B, 10, 0, 20, 10}, {10, 0, 270, 10}},
        {"left: both edges", {L | B, 10, 0, 50, 10}, {10, 0, 40, 10}},
        {"right: back from the right edge", {R | B, 50, 0, 10, 10}, {250, 0, 40, 10}},
        {"neither: around the centre", {B, 20, 0, 30, 10}, {130, 0, 50, 10}},
        {"stretch never turns over", {L | R | B, 200, 0, 200, 10}, {200, 0, 0, 10}},
        // Vertical, the horizontal axis held at left 0..10.
        {"stretch: margins", {L | B | T, 0, 10, 10, 20}, {0, 10, 10, 170}},
        {"bottom: both edges", {L | B, 0, 10, 10, 40}, {0, 10, 10, 30}},
        {"top: down from the top edge", {L | T, 0, 40, 10, 10}, {0, 160, 10, 30}},
        {"neither: around the centre", {L, 0, 20, 10, 30}, {0, 80, 10, 50}},
    };
    for (const Case& c : cases) {
        FrameId child = Sized(m_parent);
        FrameSetPlacement(child, &c.placement);
        Step();
        EXPECT_EQ(PlacedOf(child), c.expected) << c.name;
        FrameDestroy(child);
    }
}

TEST_F(FrameAnchorTest, AnchoredPlacementComesBackAsGiven) {
    Step();   // the edge values follow from the parent's client size at the call
    // Steps of 2 leave the lowest bit clear and run through the 16 combinations of the four bits
    // above it.
    for (uint32_t anchors = 0; anchors < 32; anchors += 2) {
        FrameId child = Sized(m_parent);
        // The rect is turned into edge values for these anchors, and the layout turns them back
        // into a rect. Both ways must use the same rule per axis, or the rect read below would
        // differ from the one given.
        FrameSetRectAnchored(child, {10, 20}, {30, 40}, anchors);
        Step();
        EXPECT_EQ(PlacedOf(child), (Placed{10, 20, 30, 40})) << "anchors " << anchors;
        uint32_t got = 0;
        FrameGetRects(child, nullptr, nullptr, nullptr, &got);
        EXPECT_EQ(got, anchors);
        FrameDestroy(child);
    }
}

// Changes the width of a frame that starts at 10 and is 20 wide, and checks which point of it
// stays put. Kept right, the edge at 30 holds and a width of 50 starts at -20. Centred, the middle
// at 20 holds and it starts at -5.
TEST_F(FrameAnchorTest, SizeEdits) {
    struct Case {
        const char* name;
        uint32_t anchors;
        float width;
        float placedWidth;
    };
    // The stretched case stays 20 wide because its width is what the parent leaves between two
    // margins, 300 - 10 - 270, and the 50 has no say in it. A width of 0 asks for the measured
    // size, which is 7 here.
    const Case cases[] = {
        {"negative becomes 1", FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, -5, 1},
        {"left keeps its left edge", FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 50, 50},
        {"right keeps its right edge", FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 50, 50},
        {"centred keeps its centre", FRAME_ANCHOR_BOTTOM, 50, 50},
        {"stretched follows the parent", FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM, 50, 20},
        {"0 takes the measured size", FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 0, 7},
    };
    for (const Case& c : cases) {
        FrameId child = Sized(m_parent, {7, 7});
        // The first case counts from the left and bottom, so it needs no client size of the
        // parent. Its Step also lays out m_parent, and the later cases convert their edges against
        // 300 x 200.
        FrameSetRectAnchored(child, {10, 10}, {20, 20}, c.anchors);
        Step();
        Placed before = PlacedOf(child);
        FrameSetWidth(child, c.width);
        Step();
        Placed after = PlacedOf(child);
        EXPECT_EQ(after.w, c.placedWidth) << c.name;
        // The anchors are compared as a whole, so each case meets the check for its own fixed
        // point. The stretched case meets none of the three and is checked by its width alone.
        if (c.anchors == (FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM)) {
            EXPECT_EQ(after.x, before.x) << c.name;
        }
        if (c.anchors == (FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM)) {
            EXPECT_EQ(after.x + after.w, before.x + before.w) << c.name;
        }
        if (c.anchors == FRAME_ANCHOR_BOTTOM) {
            EXPECT_EQ(after.x + after.w / 2, before.x + before.w / 2) << c.name;
        }
        FrameDestroy(child);
    }
}

// Bottom and top are both 10 below the parent's top edge, so the placement is a line at 200 - 10 =
// 190 with no height. The measured 30 then goes downwards from it, to y 160. The width is given as
// 50, so the measured 0 is not used for it.
TEST_F(FrameAnchorTest, ATopAnchoredFrameWithoutHeightHangsBelowItsLine) {
    FrameId child = Sized(m_parent, {0, 30});
    FramePlacement placement{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP, 0, 10, 50, 10};
    FrameSetPlacement(child, &placement);
    Step();
    EXPECT_EQ(PlacedOf(child), (Placed{0, 160, 50, 30}));
}

// Sizes and child offsets are kept in 16 bits, and values outside the range must stop at its ends.
// If they wrapped, a size of 32768 or an offset of 40000 would come back negative or far too
// small.
TEST_F(FrameAnchorTest, SixteenBitSizesClampInsteadOfWrapping) {
    struct Case {
        uint32_t in;
        uint32_t stored;
    };
    for (Case c : {Case{100, 100}, Case{32767, 32767}, Case{32768, 32767}, Case{100000, 32767}}) {
        FrameSetDefSize(m_parent, {c.in, c.in});
        FrameUSize def{};
        FrameGetDefSize(&def, m_parent);
        EXPECT_EQ(def.width, c.stored) << c.in;
        FrameSetMaxSize(m_parent, {c.in, 5});
        FrameUSize most{};
        FrameGetMaxSize(&most, m_parent);
        EXPECT_EQ(most.width, c.stored) << c.in;
    }
    // Takes the default size back to 0 before the offsets are tried on the same parent.
    FrameSetDefSize(m_parent, {0, 0});
    FrameId child = Sized(m_parent);
    FrameSetRect(child, {0, 0}, {10, 10});
    struct Offset {
        float in;
        float shift;
    };
    // The child sits at 0, so the x read back is the stored offset itself. It is signed and whole:
    // 12.4 becomes 12, 40000 stops at 32767 and -1e7 at -32768.
    for (Offset o : {Offset{12.4f, 12}, Offset{40000, 32767}, Offset{-1e7f, -32768}}) {
        FrameSetChildOffset(m_parent, o.in, 0);
        Step();
        EXPECT_EQ(PlacedOf(child).x, o.shift) << "a list scrolled by " << o.in;
    }
}

// Margins are left 5, bottom 6, right 7 and top 8, which makes 12 across and 14 up. They are taken
// off the room offered to the handler and added back to its answer, so a content width of 40
// measures 52.
TEST_F(FrameAnchorTest, MeasureAndMapPoint) {
    FrameId child = Sized(m_parent, {40, 0});
    s_margins[child] = {5, 6, 7, 8};
    FrameSize size{};
    // An available size of 0 stands for no limit, and the handler sees 100000 less the margins. No
    // Step has run yet, so this is the one measure message in s_available.
    FrameMeasure(&size, child, {0, 0});
    ASSERT_EQ(s_available.size(), 1u);
    EXPECT_EQ(s_available[0].width, 100000 - 12) << "unlimited, less the margins";
    EXPECT_EQ(s_available[0].height, 100000 - 14);
    EXPECT_EQ(size.width, 52);
    EXPECT_EQ(size.height, 14) << "no content height: only the margins";
    FrameSetRect(child, {10, 20}, {50, 50});
    Step();
    FramePoint p{};
    FrameMapPoint(&p, child, {1, 1}, 0);
    EXPECT_EQ(p.x, 100 + 10 + 5 + 1) << "client of the child to the screen";
    EXPECT_EQ(p.y, 100 + 20 + 6 + 1);
    // Frame id 0 as the source stands for the screen. The point is the one computed above, 116 and
    // 127, so the way back must end at 1, 1.
    FrameMapPoint(&p, 0, {116, 127}, child);
    EXPECT_EQ(p.x, 1) << "and back";
    EXPECT_EQ(p.y, 1);
    EXPECT_ASSERT(FrameMapPoint(&p, child, {1, 1}, child), "srcFrameId != dstFrameId");
}

// --- Margin placement --------------------------------------------------------

using FrameMarginsTest = LayoutFixture;

// Places a 30 x 20 child in a 100 x 50 rectangle and checks both its rect and the room left for
// the next child. Centred gives (100 - 30) / 2 = 35 and (50 - 20) / 2 = 15. A filled axis that is
// consumed leaves no room, and both of its edges meet in the middle, at 50 across or 25 up.
TEST_F(FrameMarginsTest, PlacementAndWhatIsLeft) {
    struct Case {
        const char* name;
        uint32_t flags;
        Placed placed;
        FrameRect left;
    };
    const Case cases[] = {
        {"left, bottom, consume x", 0x85, {0, 0, 30, 20}, {30, 0, 100, 50}},
        {"right, bottom, consume x", 0x89, {70, 0, 30, 20}, {0, 0, 70, 50}},
        {"fill width, consume x", 0xA1, {0, 0, 100, 20}, {50, 0, 50, 50}},
        {"centred", 0x2, {35, 15, 30, 20}, {0, 0, 100, 50}},
        {"top, right, consume y", 0x118, {70, 30, 30, 20}, {0, 0, 100, 30}},
        {"fill height, left, consume both", 0x1C4, {0, 0, 30, 50}, {30, 25, 100, 25}},
    };
    for (const Case& c : cases) {
        FrameId child = Sized(m_parent, {30, 20});
        // The rectangle shrinks as children are placed, so each case starts from a full one.
        FrameRect margins{0, 0, 100, 50};
        FrameMarginsParams params;
        FramePlaceMargins(child, c.flags, &margins, &params);
        EXPECT_EQ((Placed{params.outX, params.outY, params.outWidth, params.outHeight}), c.placed) << c.name;
        EXPECT_EQ(margins.left, c.left.left) << c.name;
        EXPECT_EQ(margins.bottom, c.left.bottom) << c.name;
        EXPECT_EQ(margins.right, c.left.right) << c.name;
        EXPECT_EQ(margins.top, c.left.top) << c.name;
        // The results in params come from the calculation alone. The rect read after the layout
        // shows that the frame was really given it.
        Step();
        EXPECT_EQ(PlacedOf(child), c.placed) << c.name << ": the frame went there";
        FrameDestroy(child);
    }
}

// The measured width is 30, and the mask says how the given width meets it. 0x1 takes the given
// one as it is, 0x2 takes the smaller of the two and 0x4 the larger. So 50 under 0x2 gives 30, and
// 10 under 0x4 also gives 30.
TEST_F(FrameMarginsTest, GivenSizes) {
    struct Case {
        uint32_t mask;
        float given;
        float width;
    };
    for (Case c : {Case{0x1, 50, 50}, Case{0x2, 10, 10}, Case{0x2, 50, 30}, Case{0x4, 50, 50}, Case{0x4, 10, 30}}) {
        FrameId child = Sized(m_parent, {30, 20});
        FrameRect margins{0, 0, 100, 50};
        FrameMarginsParams params;
        params.inputMask = c.mask;
        params.width = c.given;
        FramePlaceMargins(child, 0x5, &margins, &params);
        EXPECT_EQ(params.outWidth, c.width) << c.mask << " " << c.given;
        FrameDestroy(child);
    }
}

// The occupied variant runs the same calculation without moving the frames. Three children
// consuming x add up to 10 + 20 + 30 = 60, while the height, which is not consumed, keeps the
// largest of 5, 15 and 10.
TEST_F(FrameMarginsTest, OccupiedInsetAndBadFlags) {
    FrameRect margins{0, 0, 100, 50};
    FrameSize occupied{};
    std::vector<FrameId> children{Sized(m_parent, {10, 5}), Sized(m_parent, {20, 15}), Sized(m_parent, {30, 10})};
    for (FrameId child : children)
        FramePlaceMarginsOccupied(child, 0x85, &margins, &occupied, nullptr);
    EXPECT_EQ(occupied.width, 60) << "consumed widths add up";
    EXPECT_EQ(occupied.height, 15) << "the largest height";
    EXPECT_EQ(margins.left, 60);
    Step();
    for (FrameId child : children) {
        // The frames must still have the placement they were made with, even after a layout pass.
        FramePlacement placement{};
        FrameGetPlacement(child, &placement);
        EXPECT_EQ(placement.anchors, FRAME_ANCHOR_FORM) << "the frames are not placed";
        EXPECT_EQ(placement.right, 0);
    }

    FrameRect narrow{0, 0, 100, 50};
    // An inset of 200 from a width of 100 stops at the right edge, so the rectangle ends up empty
    // but not inverted.
    FrameMarginsInset(200, FRAME_MARGINS_LEFT, &narrow);
    EXPECT_EQ(narrow.left, narrow.right);
    FrameRect box{0, 0, 100, 50};
    FrameSize lost{};
    // The bottom moves up to 30, and the top would move down to 20 but stops at 30. The height
    // lost is therefore 50 and not 30 + 30 = 60.
    FrameMarginsInsetOccupied(30, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &box, &lost);
    EXPECT_EQ(lost.width, 0);
    EXPECT_EQ(lost.height, 50) << "only what the rectangle actually lost";
    // 0x2 is the centre flag, which names no edge to move.
    EXPECT_ASSERT(FrameMarginsInset(1, 0x2, &box), "marginsFlags & EDGE_FLAGS");
    FrameRect m{0, 0, 100, 50};
    // 0x1 gives a vertical place and 0x4 a horizontal one. Each leaves the other axis without a
    // rule, which must assert.
    EXPECT_ASSERT(FramePlaceMargins(children[0], 0x1, &m, nullptr), "No horizontal placement flags were specified.");
    EXPECT_ASSERT(FramePlaceMargins(children[0], 0x4, &m, nullptr), "No vertical placement flags were specified.");
}

// --- Child layout nodes ------------------------------------------------------

using FrameLayoutNodeTest = LayoutFixture;

// One node in a 300 x 200 parent. Right gives x = 300 - 20 = 280 and top gives y = 200 - 30 = 170.
// An axis without a flag is centred, at (300 - 20) / 2 = 140 and (200 - 30) / 2 = 85. The last two
// cases take the parent's whole width or height instead of the measured one.
TEST_F(FrameLayoutNodeTest, AgainstTheParent) {
    struct Case {
        uint32_t flags;
        FrameSize measured;
        Placed placed;
    };
    const Case cases[] = {
        {0x200 | 0x800, {20, 200}, {280, 0, 20, 200}},
        {0x200 | 0x40, {20, 30}, {280, 0, 20, 30}},
        {0x100 | 0x400, {20, 30}, {0, 170, 20, 30}},
        {0, {20, 30}, {140, 85, 20, 30}},
        {0x200, {20, 30}, {280, 85, 20, 30}},
        {0x100 | 0x10000, {20, 30}, {0, 85, 300, 30}},
        {0x40 | 0x20000, {20, 30}, {140, 0, 20, 200}},
    };
    for (const Case& c : cases) {
        FrameId parent = Sized(m_parent);
        FrameSetRect(parent, {0, 0}, {300, 200});
        FrameId child = Sized(parent, c.measured, 1);
        // The node names its child by the code 1 given to Sized, not by the frame id.
        FrameLayoutAdd(parent, 1, c.flags, -1);
        Step();
        Step();
        EXPECT_EQ(PlacedOf(child), c.placed) << "flags 0x" << std::hex << c.flags;
        FrameDestroy(parent);
    }
}

// The second node is placed against the first, which covers 0 to 20 across and 0 to 30 up. Centred
// on it gives y = (30 - 10) / 2 = 10, its top gives 30 - 10 = 20, and right-aligned above it gives
// x = 20 - 10 = 10. Left of it would start at -10, so it is moved back to 0.
TEST_F(FrameLayoutNodeTest, BesideTheSibling) {
    struct Case {
        uint32_t flags;
        Placed placed;   // the first child is 20 x 30 at the bottom left
    };
    const Case cases[] = {
        {0x2, {20, 0, 10, 10}},           // right of, in the sibling's cell (bottom)
        {0x2 | 0x80, {20, 10, 10, 10}},   // centred on it
        {0x2 | 0x400, {20, 20, 10, 10}},  // its top
        {0x1, {0, 30, 10, 10}},           // above, in its cell (left)
        {0x1 | 0x200, {10, 30, 10, 10}},  // above, right-aligned with it
        {0x2 | 0x10000, {20, 0, 280, 10}},  // the width that is left
        {0x2 | 0x100000, {20, 0, 10, 30}},  // as high as the sibling
        {0x4, {0, 0, 10, 10}},            // left of: no room, pushed back in
    };
    for (const Case& c : cases) {
        FrameId parent = Sized(m_parent);
        FrameSetRect(parent, {0, 0}, {300, 200});
        Sized(parent, {20, 30}, 1);
        FrameId second = Sized(parent, {10, 10}, 2);
        // The sibling's node is added first, since the second node's flags refer to it.
        FrameLayoutAdd(parent, 1, 0x100 | 0x40, -1);
        FrameLayoutAdd(parent, 2, c.flags, -1);
        Step();
        Step();
        EXPECT_EQ(PlacedOf(second), c.placed) << "flags 0x" << std::hex << c.flags;
        FrameDestroy(parent);
    }
}

// The desired size comes from the nodes without a layout pass. The bottom row needs 20 + 10 = 30
// and the top one 40, so the width is 40 and not a sum of both. The left column is 30 high and the
// centre one 5, so the height is 30.
TEST_F(FrameLayoutNodeTest, MeasuringTheNodes) {
    FrameId parent = Sized(m_parent);
    Sized(parent, {20, 30}, 1);
    Sized(parent, {10, 10}, 2);
    Sized(parent, {40, 5}, 3);
    FrameLayoutAdd(parent, 1, 0x100 | 0x40, -1);
    FrameLayoutAdd(parent, 2, 0x2, -1);       // right of the first, same cell
    FrameLayoutAdd(parent, 3, 0x400 | 0x800, -1);   // top centre
    FrameSize size{};
    FrameGetDesiredSize(&size, parent);
    EXPECT_EQ(size.width, 40) << "the widest row: the top centre cell";
    EXPECT_EQ(size.height, 30) << "the highest column: the bottom-left cell";
}

// --- The layout pass ---------------------------------------------------------

using FrameLayoutPassTest = LayoutFixture;

// Keeps just the size and moved messages, so that measure and margin messages do not disturb the
// comparisons.
std::vector<uint32_t> LayoutIds(FrameId frame) {
    std::vector<uint32_t> ids;
    for (uint32_t id : RecIds(frame))
        if (id == FRAME_MSG_SIZE || id == FRAME_MSG_MOVED)
            ids.push_back(id);
    return ids;
}

// Follows one frame tree through its first layout, an idle frame, a screen resize and two small
// moves, and checks which messages each step sends. RecClear before a step limits the log to what
// that step caused.
TEST_F(FrameLayoutPassTest, SizeAndMovedAfterAResize) {
    FrameId stretched = Sized(0);
    FramePlacement all{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP, 10, 10, 10, 10};
    FrameSetPlacement(stretched, &all);
    // The stretched frame needs its client size before the right-anchored child below turns its
    // rect into distances from the right edge.
    Step();
    FrameId fixed = Sized(stretched);
    FrameSetRect(fixed, {5, 5}, {20, 20});
    FrameId rightAnchored = Sized(stretched);
    FrameSetRectAnchored(rightAnchored, {5, 5}, {20, 20}, FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM);
    Step();
    const std::vector<uint32_t> both{FRAME_MSG_SIZE, FRAME_MSG_MOVED};
    EXPECT_EQ(LayoutIds(fixed), both) << "a new frame is sized and moved on its first layout";
    EXPECT_EQ(PlacedOf(rightAnchored), (Placed{5, 5, 20, 20}));
    RecClear();
    Step();
    EXPECT_TRUE(LayoutIds(stretched).empty()) << "nothing changed, nothing sent";

    struct Case {
        const char* name;
        FrameId frame;
        std::vector<uint32_t> ids;
    };
    RecClear();
    Resize(800, 600);
    Step();
    // Every rect was cleared, so every frame is sized and moved again.
    for (const Case& c : {Case{"stretched", stretched, both}, Case{"fixed", fixed, both},
                          Case{"right-anchored", rightAnchored, both}})
        EXPECT_EQ(LayoutIds(c.frame), c.ids) << c.name;
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    // The screen width is asked for at run time and need not be a whole number, so the comparison
    // allows a small error.
    EXPECT_NEAR(PlacedOf(stretched).w, screen.width - 20, 1e-3f);
    // It keeps its distance from the parent's right edge (1004 - 25 = 979).
    EXPECT_NEAR(PlacedOf(rightAnchored).x, screen.width - 20 - 979 - 20, 1e-3f);
    EXPECT_EQ(PlacedOf(fixed), (Placed{5, 5, 20, 20})) << "it keeps its distance from the left";

    RecClear();
    // 5.05 differs from 5 by 0.05, below the threshold, so no message may go out. The next rect at
    // 6 is a full unit away and must be reported, but its size is the same.
    FrameSetRect(fixed, {5.05f, 5}, {20, 20});
    Step();
    EXPECT_TRUE(LayoutIds(fixed).empty()) << "a move under a tenth of a unit changes nothing";
    FrameSetRect(fixed, {6, 5}, {20, 20});
    Step();
    EXPECT_EQ(LayoutIds(fixed), std::vector<uint32_t>{FRAME_MSG_MOVED}) << "a move is not a resize";
}

// After the size handler has destroyed its frame, the pass must not touch that frame again, and it
// must still finish the other one. The handler is set before Step because the first layout is what
// sends the size message.
TEST_F(FrameLayoutPassTest, AFrameDestroyedByItsSizeMessageEndsThere) {
    FrameId doomed = MakeFrame(0, 5);
    FrameId other = Sized(0);
    RecOn(5, FRAME_MSG_SIZE, [](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(hdr->frameId);
        return 0;
    });
    FrameSetRect(doomed, {0, 0}, {10, 10});
    FrameSetRect(other, {0, 0}, {10, 10});
    Step();
    EXPECT_FALSE(FrameIsValid(doomed));
    EXPECT_EQ(LayoutIds(other), (std::vector<uint32_t>{FRAME_MSG_SIZE, FRAME_MSG_MOVED}));
}

// Each frame's size message queues the other again, so the queue would never run empty by itself.
// The pass must give up within the frame, so that rendering goes on, and report the loop a single
// time over three frames.
TEST_F(FrameLayoutPassTest, TwoFramesThatRequeueEachOtherEndWithinOneFrame) {
    FrameId a = MakeFrame(0, 6);
    FrameId b = MakeFrame(0, 7);
    FrameSetRect(a, {0, 0}, {10, 10});
    FrameSetRect(b, {20, 0}, {10, 10});
    RecOn(6, FRAME_MSG_SIZE, [b](const FrameMsgHdr*, void*, void*) {
        FrameInvalidateLayout(b);
        return 0;
    });
    RecOn(7, FRAME_MSG_SIZE, [a](const FrameMsgHdr*, void*, void*) {
        FrameInvalidateLayout(a);
        return 0;
    });
    uint32_t ended = GrReadbackEndFrameCount();
    Step();
    Step();
    Step();
    EXPECT_EQ(GrReadbackEndFrameCount(), ended + 3) << "each frame still renders";
    const std::u16string line = u"Frame: Cyclical layout detected";
    auto count = [&] {
        uint32_t n = 0;
        for (const std::u16string& text : m_log->Texts())
            n += text.find(line) != std::u16string::npos;
        return n;
    };
    EXPECT_EQ(count(), 1u) << "the loop is logged once";
    // Class 6 no longer answers its size message. Class 7 still queues a again, but a no longer
    // queues b, so the chain ends there. Two steps let the rest drain before the log is cleared
    // and checked.
    RecOn(6, FRAME_MSG_SIZE, nullptr);
    Step();
    Step();
    RecClear();
    Step();
    EXPECT_TRUE(LayoutIds(a).empty()) << "once the loop is broken the queue drains";
}

// The layout messages of the whole pass, in the order the frames got them.
struct Sent {
    // One message and the frame that got it. A whole sequence of these shows the order between
    // frames, which LayoutIds cannot, as it looks at one frame.
    FrameId frame;
    uint32_t msgId;
    bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Sent& s) { return os << s.frame << ":" << s.msgId; }
std::vector<Sent> LayoutSequence() {
    std::vector<Sent> out;
    for (const Msg& m : RecLog())
        if (m.msgId == FRAME_MSG_GET_MARGINS || m.msgId == FRAME_MSG_SIZE || m.msgId == FRAME_MSG_MOVED)
            out.push_back({m.frame, m.msgId});
    return out;
}
// The messages of frames laid out in full, one frame after the other: margins first, then size,
// then moved. A frame may be named more than once, when it is expected to be laid out again.
std::vector<Sent> EachLaidOut(std::initializer_list<FrameId> frames) {
    std::vector<Sent> out;
    for (FrameId f : frames)
        for (uint32_t id : {FRAME_MSG_GET_MARGINS, FRAME_MSG_SIZE, FRAME_MSG_MOVED})
            out.push_back({f, id});
    return out;
}

// Below the root: m_parent, then a and b, each with two children; a1 has one.
class LayoutTreeFixture : public LayoutFixture {
protected:
    // The first layout is done here and its messages are cleared, so a test sees only what its own
    // steps cause. Frame a is of class 4 so that a test can give it a handler of its own, while
    // the others share class 3.
    void SetUp() override {
        LayoutFixture::SetUp();
        a = Add(0, 4, {10, 10});
        b = Add(0, 3, {200, 10});
        a1 = Add(a, 3, {1, 1});
        a2 = Add(a, 3, {30, 1});
        b1 = Add(b, 3, {1, 1});
        b2 = Add(b, 3, {30, 1});
        a11 = Add(a1, 3, {1, 1});
        Step();
        RecClear();
    }
    // Class 3 goes through Sized, which sets up the measure and margin answers. Other classes are
    // made without them. The 20 x 20 size is fixed, so a resize of the screen does not change it.
    FrameId Add(FrameId parent, uint32_t n, FramePoint pos) {
        FrameId frame = n == 3 ? Sized(parent) : MakeFrame(parent, n);
        FrameSetRect(frame, pos, {20, 20});
        return frame;
    }
    FrameId a = 0, b = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0, a11 = 0;
};
using FrameLayoutOrderTest = LayoutTreeFixture;

// Parents must come before their children, since a child is placed in its parent's client rect.
// The expected order goes through the tree by depth, with a11 last, and names each frame once.
TEST_F(FrameLayoutOrderTest, AfterAResizeEveryFrameIsLaidOutOnceLevelByLevel) {
    Resize(800, 600);
    Step();
    EXPECT_EQ(LayoutSequence(), EachLaidOut({m_parent, a, b, a1, a2, b1, b2, a11}));
}

TEST_F(FrameLayoutOrderTest, EveryRectInvalidatedDuringAFramesLayout) {
    // a's size message invalidates every rect once: a ends its layout after
    // that, so its children are laid out at once in the second sweep, on
    // a's cleared client rect, and again once a is laid out anew.
    bool once = true;
    RecOn(4, FRAME_MSG_SIZE, [&once](const FrameMsgHdr*, void*, void*) {
        // The exchange lets this happen on the first size message only. Otherwise a's second
        // layout would clear the rects again, and so on.
        if (std::exchange(once, false))
            FrameInvalidateAllRects();
        return 0;
    });
    Resize(800, 600);
    Step();
    // The second time the children only move: their size stays.
    auto moved = [](FrameId f) { return std::vector<Sent>{{f, FRAME_MSG_GET_MARGINS}, {f, FRAME_MSG_MOVED}}; };
    // m_parent and a come twice in full, because their rects were cleared after they had been laid
    // out. b, b1 and b2 had not been reached by then and come once. a1, a2 and a11 come a second
    // time with a move alone.
    std::vector<Sent> expected;
    for (const std::vector<Sent>& part : {EachLaidOut({m_parent, a, a1, a2, m_parent, a, b, a11}), moved(a1), moved(a2),
                                          EachLaidOut({b1, b2}), moved(a11)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(LayoutSequence(), expected);
}

TEST_F(FrameLayoutOrderTest, TheLoopBoundCountsTheFramesDroppedForTheirParent) {
    // The pass's bound counts every frame it takes from the queue, also
    // those dropped because their parent was not laid out yet: the loop
    // gets the same number of turns as ever.
    RecOn(4, FRAME_MSG_SIZE, [this](const FrameMsgHdr*, void*, void*) {
        FrameInvalidateLayout(b);
        return 0;
    });
    RecOn(3, FRAME_MSG_SIZE, [this](const FrameMsgHdr* hdr, void*, void*) {
        // Class 3 also covers m_parent and the children, so the handler has to pick out b by its
        // id.
        if (hdr->frameId == b)
            FrameInvalidateLayout(a);
        return 0;
    });
    Resize(800, 600);
    Step();
    uint32_t sizes = 0;
    for (uint32_t id : RecIds(a))
        sizes += id == FRAME_MSG_SIZE;
    // The exact count is checked, so a change in what the bound counts shows up here even if the
    // loop still ends.
    EXPECT_EQ(sizes, 194u);
}

}  // namespace
}  // namespace frametest
