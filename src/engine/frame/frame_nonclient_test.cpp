// Non-client elements: border and title drags through real mouse input,
// the close button and its veto, the element messages, the late titles and
// what a window class draws of them. At 1024 x 768 a UI unit is a pixel,
// so window pixel (x, y) is UI point (x, 767 - y).
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"

#include <string>
#include <vector>

namespace frametest {
namespace {

// The test window's class reports a 5-unit border (corners where two
// borders meet), a 25-unit title bar and a 16 x 16 close button in it.
constexpr float BORDER = 5;
// Measured from the frame's top edge, so it includes the 5 units of the top border: in a window
// 150 high the title answers for y from 125 up to 145, and the border takes the rest.
constexpr float TITLE = 25;

// The point is measured from the window's bottom-left corner, y up. The first match wins, so the
// order carries the rules: corners before the edges that meet in them, borders before the title
// bar, and the client area for what is left.
uint32_t WindowHitTest(const FrameMsgHitTest& hit) {
    float x = hit.x, y = hit.y, w = hit.width, h = hit.height;
    // The ranges are half open. In a window 200 wide, x = 4 is on the left border and x = 5 is
    // not, while x = 195 is the first unit of the right one.
    bool left = x < BORDER, right = x >= w - BORDER, bottom = y < BORDER, top = y >= h - BORDER;
    if (top && left)
        return FRAME_NC_TOP_LEFT;
    if (top && right)
        return FRAME_NC_TOP_RIGHT;
    if (bottom && right)
        return FRAME_NC_BOTTOM_RIGHT;
    if (bottom && left)
        return FRAME_NC_BOTTOM_LEFT;
    if (top)
        return FRAME_NC_TOP;
    if (right)
        return FRAME_NC_RIGHT;
    if (bottom)
        return FRAME_NC_BOTTOM;
    if (left)
        return FRAME_NC_LEFT;
    // Must come before the title test, whose strip contains the button. At 200 x 150 the button
    // spans x 175 to 191 and y 127 to 143, inside the title's y 125 to 145.
    if (x >= w - 25 && x < w - 9 && y >= h - 23 && y < h - 7)
        return FRAME_NC_CLOSE;
    if (y >= h - TITLE)
        return FRAME_NC_TITLE;
    return FRAME_NC_CLIENT;
}

// A point inside the element of a window whose outer rect is r.
FramePoint PointOf(uint32_t element, const FrameRect& r) {
    // Border points sit 2 units inside the outer edge, well within the 5-unit border. The centres
    // keep an edge's point clear of the corners: for START they are x = 200 and y = 175.
    float cx = (r.left + r.right) / 2, cy = (r.bottom + r.top) / 2;
    switch (element) {
    case FRAME_NC_TOP_LEFT: return {r.left + 2, r.top - 2};
    case FRAME_NC_TOP_RIGHT: return {r.right - 2, r.top - 2};
    case FRAME_NC_BOTTOM_RIGHT: return {r.right - 2, r.bottom + 2};
    case FRAME_NC_BOTTOM_LEFT: return {r.left + 2, r.bottom + 2};
    case FRAME_NC_TOP: return {cx, r.top - 2};
    case FRAME_NC_RIGHT: return {r.right - 2, cy};
    case FRAME_NC_BOTTOM: return {cx, r.bottom + 2};
    case FRAME_NC_LEFT: return {r.left + 2, cy};
    // The middle of the button: for START this is (283, 235), or (183, 135) inside the window.
    case FRAME_NC_CLOSE: return {r.right - 17, r.top - 15};
    case FRAME_NC_TITLE: return {r.left + 50, r.top - 15};
    default: return {cx, cy};
    }
}

// The order is left, bottom, right, top, with y up.
constexpr FrameRect START{100, 100, 300, 250};   // 200 x 150

// Gives the window a class made of recorded handlers: one answers the hit test, one keeps the
// element messages and one counts and answers close queries. The handlers are set before the
// window is made, and tests then drive it through mouse input and read back its rect, state and
// messages. A test that sets its own handler for one of these messages replaces the one from here.
class FrameNonClientTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        RecOn(0, FRAME_MSG_NC_HIT_TEST, [](const FrameMsgHdr*, void* msg, void*) {
            auto* hit = static_cast<FrameMsgHitTest*>(msg);
            // Only the client result, 1, is refined into an element; another value already in the
            // result is left as it is.
            if (*hit->result == 1)
                *hit->result = WindowHitTest(*hit);
            return 0;
        });
        // The message is copied because ElementChange builds it on its own stack, so the pointer
        // is no good after the handler returns.
        RecOn(0, FRAME_MSG_NONCLIENT, [this](const FrameMsgHdr*, void* msg, void*) {
            m_changes.push_back(*static_cast<FrameMsgNonClient*>(msg));
            return 0;
        });
        // A nonzero answer keeps the window open; 0 lets the close go ahead.
        RecOn(0, FRAME_MSG_CLOSE_QUERY, [this](const FrameMsgHdr*, void*, void* out) {
            ++m_closeQueries;
            *static_cast<uint32_t*>(out) = m_veto;
            return 0;
        });
        m_window = Window();
    }
    // The step lays the window out, so that its outer rect is START by the time a test aims the
    // mouse at it.
    FrameId Window() {
        FrameId id = MakeFrame(0, 0);
        FrameSetRect(id, {START.left, START.bottom}, {START.right - START.left, START.top - START.bottom});
        Step();
        return id;
    }
    // Takes a UI point and flips it to a window pixel: (150, 235) becomes pixel (150, 532). The
    // casts drop fractions, so tests use whole units.
    void MoveTo(FramePoint p) {
        Mouse(int32_t(p.x), int32_t(767 - p.y));
        Step();
    }
    // Presses or releases the left button wherever the last MoveTo left the pointer.
    void Click(uint32_t down) {
        if (down)
            Press(0);
        else
            Release(0);
        Step();
    }
    FrameRect Outer() {
        FrameRect r;
        FrameGetOuterRect(&r, m_window);
        return r;
    }
    // Picks the drag messages of the current window out of the log in the order they were sent. It
    // relies on the four begin and end ids lying between the two ends of this range. The log also
    // holds what came before, hence RecClear where a test counts from a given point.
    std::vector<uint32_t> DragMessages() {
        std::vector<uint32_t> ids;
        for (const Msg& m : RecLog())
            if (m.frame == m_window && m.msgId >= FRAME_MSG_MOVE_BEGIN && m.msgId <= FRAME_MSG_SIZE_END)
                ids.push_back(m.msgId);
        return ids;
    }
    // The pressed element, then the hovered one. Both are 0 when the window is not the tracked
    // frame, which also makes this usable after a cancel.
    std::pair<uint32_t, uint32_t> State() {
        uint32_t click, track;
        FrameNonClientGetState(m_window, &click, &track);
        return {click, track};
    }

    FrameId m_window = 0;
    // Grows from the first hover on, so a test that counts messages clears it first.
    std::vector<FrameMsgNonClient> m_changes;
    uint32_t m_closeQueries = 0;
    uint32_t m_veto = 0;
};

// A small tolerance is needed because a drag turns mouse positions into fractions of the window
// and back into units, which can round.
void ExpectRect(const FrameRect& got, const FrameRect& want) {
    EXPECT_NEAR(got.left, want.left, 0.01f);
    EXPECT_NEAR(got.bottom, want.bottom, 0.01f);
    EXPECT_NEAR(got.right, want.right, 0.01f);
    EXPECT_NEAR(got.top, want.top, 0.01f);
}

// One drag from the middle of an element by (dx, dy). A 0 in def or max sets no limit on that
// axis.
struct NonClientDragCase {
    const char* name;
    uint32_t element;
    float dx, dy;       // UI units, y up
    FrameUSize def;     // FrameSetDefSize
    FrameUSize max;     // FrameSetMaxSize
    FrameRect want;     // from START
};

TEST_F(FrameNonClientTest, DraggedElementsGiveTheseRects) {
    // The opposite edge stays put even when a limit applies. Left edge dragged by 250: the width
    // 200 - 250 = -50 becomes 10, and the left edge moves by 200 - 10 to 290, leaving the right at
    // 300. The smallest side applies first, then the default size, then the largest. In the
    // largest-size case the pointer would end at y = 102 - 200, below the window; with the
    // position held at the window's edge the drag still asks for a height of about 252, which the
    // limit cuts to 250.
    const NonClientDragCase cases[] = {
        {"top-left grows up and left", FRAME_NC_TOP_LEFT, -20, 10, {}, {}, {80, 100, 300, 260}},
        {"top-right", FRAME_NC_TOP_RIGHT, 30, -20, {}, {}, {100, 100, 330, 230}},
        {"bottom-right keeps the top", FRAME_NC_BOTTOM_RIGHT, 10, -40, {}, {}, {100, 60, 310, 250}},
        {"bottom-left: left 20, down 30", FRAME_NC_BOTTOM_LEFT, -20, -30, {}, {}, {80, 70, 300, 250}},
        {"top edge ignores dx", FRAME_NC_TOP, 50, 25, {}, {}, {100, 100, 300, 275}},
        {"right edge", FRAME_NC_RIGHT, -50, 30, {}, {}, {100, 100, 250, 250}},
        {"bottom edge", FRAME_NC_BOTTOM, 0, 30, {}, {}, {100, 130, 300, 250}},
        {"left edge", FRAME_NC_LEFT, 40, 0, {}, {}, {140, 100, 300, 250}},
        {"title moves without resizing", FRAME_NC_TITLE, 50, -60, {}, {}, {150, 40, 350, 190}},
        {"right edge past the left: 10", FRAME_NC_RIGHT, -250, 0, {}, {}, {100, 100, 110, 250}},
        {"then the default width", FRAME_NC_RIGHT, -250, 0, {60, 0}, {}, {100, 100, 160, 250}},
        {"left edge past the right keeps the right", FRAME_NC_LEFT, 250, 0, {}, {}, {290, 100, 300, 250}},
        {"top edge below the bottom: 10", FRAME_NC_TOP, 0, -200, {}, {}, {100, 100, 300, 110}},
        {"the largest size holds", FRAME_NC_BOTTOM_RIGHT, 200, -200, {}, {300, 250}, {100, 0, 400, 250}},
        {"a default height within it", FRAME_NC_BOTTOM, 0, 100, {0, 120}, {}, {100, 130, 300, 250}},
    };
    for (const NonClientDragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that no placement or size limit carries over from the one
        // before.
        FrameDestroy(m_window);
        m_window = Window();
        FrameSetDefSize(m_window, c.def);
        FrameSetMaxSize(m_window, c.max);
        Step();
        // The limits alone must not change the rect, or the wanted rects below would start from
        // the wrong place.
        ExpectRect(Outer(), START);
        FramePoint p = PointOf(c.element, START);
        MoveTo(p);
        Click(1);
        EXPECT_EQ(State(), std::make_pair(c.element, c.element));
        // One move is enough: movement is measured from the press, so the units spent on passing
        // the threshold are not lost from the drag.
        MoveTo({p.x + c.dx, p.y + c.dy});
        Click(0);
        // Gives the placement set by the drag one more step to show in the outer rect.
        Step();
        ExpectRect(Outer(), c.want);
        // Only the pressed element is checked, since the hovered one depends on where the drag
        // left the pointer: at a limit it may be off the window.
        EXPECT_EQ(State().first, 0u);
        EXPECT_FALSE(FrameGetState(m_window) & (FRAME_STATE_MOVING | FRAME_STATE_SIZING));
    }
}

// A frame that sizes itself on one axis keeps doing so when a border of
// the other axis is dragged.
TEST_F(FrameNonClientTest, AnEdgeDragLeavesAMeasuredSideMeasured) {
    // The handler holds this by reference, so changing it later changes what the next measure
    // reports.
    float measuredWidth = 200;
    RecOn(0, FRAME_MSG_MEASURE, [&](const FrameMsgHdr*, void* msg, void*) {
        auto* measure = static_cast<FrameMsgMeasure*>(msg);
        *measure->size = {measuredWidth, 150};
        return 0;
    });
    // Equal left and right leave the width to the measured size, while the height is fixed at 250
    // - 100 = 150.
    FramePlacement placement{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM, 100, 100, 100, 250};
    FrameSetPlacement(m_window, &placement);
    Step();
    ExpectRect(Outer(), START);
    FramePoint p = PointOf(FRAME_NC_TOP, START);
    MoveTo(p);
    Click(1);
    MoveTo({p.x, p.y + 25});
    Click(0);
    Step();
    ExpectRect(Outer(), {100, 100, 300, 275});
    // The press on the top edge saw left equal to right and stored a start width of 0, so the drag
    // placed the frame with equal sides again. Storing the current 200 instead would have frozen
    // the width.
    FrameGetPlacement(m_window, &placement);
    EXPECT_EQ(placement.left, placement.right);
    // Proves that the width still follows the measure: the left edge stays anchored at 100 and the
    // right one goes to 100 + 120 = 220, while the dragged height of 175 is kept.
    measuredWidth = 120;
    FrameInvalidateSize(m_window);
    Step();
    ExpectRect(Outer(), {100, 100, 220, 275});
}

// The distance is compared squared and must exceed 16: 3 units give 9 and hold still, (3, 4) gives
// 25 and starts the drag. Once started, the drag no longer checks the distance.
TEST_F(FrameNonClientTest, TheTitleMovesOnlyPastFourUnitsAndTellsItsClassOnce) {
    FramePoint p = PointOf(FRAME_NC_TITLE, START);
    MoveTo(p);
    Click(1);
    RecClear();
    MoveTo({p.x + 3, p.y});   // 3 units: nothing moves
    Step();
    ExpectRect(Outer(), START);
    EXPECT_TRUE(DragMessages().empty());
    EXPECT_FALSE(FrameGetState(m_window) & FRAME_STATE_MOVING);
    MoveTo({p.x + 3, p.y + 4});   // 5 units
    EXPECT_TRUE(FrameGetState(m_window) & FRAME_STATE_MOVING);
    // The total since the press is (20, 4), so START ends up at 120, 104. No second begin message
    // goes out, because the first one marked the drag as moved.
    MoveTo({p.x + 20, p.y + 4});
    Step();
    ExpectRect(Outer(), {120, 104, 320, 254});
    EXPECT_EQ(DragMessages(), std::vector<uint32_t>{FRAME_MSG_MOVE_BEGIN});
    Click(0);
    EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FRAME_MSG_MOVE_BEGIN, FRAME_MSG_MOVE_END}));
    EXPECT_FALSE(FrameGetState(m_window) & FRAME_STATE_MOVING);

    // Borders take the same threshold and send the size messages.
    RecClear();
    // The window has moved, so the point comes from its current rect and not from START.
    FramePoint q = PointOf(FRAME_NC_RIGHT, Outer());
    MoveTo(q);
    Click(1);
    // Exactly 4 units give 16, which does not exceed the threshold.
    MoveTo({q.x + 4, q.y});
    EXPECT_FALSE(FrameGetState(m_window) & FRAME_STATE_SIZING);
    MoveTo({q.x + 30, q.y});
    EXPECT_TRUE(FrameGetState(m_window) & FRAME_STATE_SIZING);
    Click(0);
    EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FRAME_MSG_SIZE_BEGIN, FRAME_MSG_SIZE_END}));
}

TEST_F(FrameNonClientTest, OnlyTheLeftButtonAloneGrabs) {
    FramePoint p = PointOf(FRAME_NC_TITLE, START);
    MoveTo(p);
    // Click works the left button only, so the other button is pressed directly. The press handler
    // returns before it stores a position or an element, and the following move is plain hovering.
    Press(2);
    Step();
    EXPECT_EQ(State().first, 0u);
    MoveTo({p.x + 50, p.y});
    Release(2);
    Step();
    Step();
    ExpectRect(Outer(), START);
}

// Every change of the pressed or hovered element reaches the class with
// the bits of both the old and the new element.
TEST_F(FrameNonClientTest, ElementChangesCarryTheirMasks) {
    auto bit = [](uint32_t n) { return 1u << n; };
    MoveTo(PointOf(FRAME_NC_TITLE, START));
    Click(1);
    // The drag by (50, -60) takes the window to 150, 40, 350, 190. The pointer at (200, 175) is
    // then 50 across and 135 up inside it, still on the title, so the first change recorded below
    // starts from the title's bit 12.
    MoveTo(PointOf(FRAME_NC_CLIENT, START));   // a title drag keeps tracking the title
    Click(0);
    m_changes.clear();
    FrameRect r = Outer();
    MoveTo(PointOf(FRAME_NC_CLIENT, r));
    MoveTo(PointOf(FRAME_NC_RIGHT, r));
    MoveTo({r.right + 100, r.top + 100});   // off the window: tracking ends
    ASSERT_EQ(m_changes.size(), 3u);
    EXPECT_EQ(m_changes[0].changed, bit(12) | bit(1));
    EXPECT_EQ(m_changes[0].track, 1u);
    EXPECT_EQ(m_changes[1].changed, bit(1) | bit(9));
    EXPECT_EQ(m_changes[1].track, 9u);
    // Leaving the window sets the element to 0, which has a bit of its own, bit 0.
    EXPECT_EQ(m_changes[2].changed, bit(9) | bit(0));
    EXPECT_EQ(m_changes[2].track, 0u);
    EXPECT_EQ(m_changes[2].value, 0u);
    EXPECT_EQ(State(), std::make_pair(0u, 0u));
}

TEST_F(FrameNonClientTest, TheCloseButtonClosesOnlyWhenReleasedOverItself) {
    FramePoint close = PointOf(FRAME_NC_CLOSE, START);
    FramePoint client = PointOf(FRAME_NC_CLIENT, START);
    MoveTo(close);
    Click(1);
    EXPECT_EQ(State(), std::make_pair(FRAME_NC_CLOSE, FRAME_NC_CLOSE));
    // Moving off the button changes the hovered element only; the press stays with the button
    // until the release.
    MoveTo(client);
    EXPECT_EQ(State(), std::make_pair(FRAME_NC_CLOSE, FRAME_NC_CLIENT));
    Click(0);
    EXPECT_EQ(m_closeQueries, 0u);
    EXPECT_TRUE(FrameIsValid(m_window));
    EXPECT_EQ(State(), std::make_pair(0u, FRAME_NC_CLIENT));

    // A veto keeps the window, and the button goes back to hovered.
    m_veto = 1;
    MoveTo(close);
    Click(1);
    // Leaving and coming back before the release still counts as a click, since only the element
    // under the release decides.
    MoveTo(client);
    MoveTo(close);
    Click(0);
    EXPECT_EQ(m_closeQueries, 1u);
    EXPECT_TRUE(FrameIsValid(m_window));
    // After a veto the release carries on to its end, which clears the press and leaves the hover.
    EXPECT_EQ(State(), std::make_pair(0u, FRAME_NC_CLOSE));

    // The pointer is still over the button, so no move is needed.
    m_veto = 0;
    Click(1);
    Click(0);
    EXPECT_EQ(m_closeQueries, 2u);
    EXPECT_FALSE(FrameIsValid(m_window));
}

// A frame disabled or destroyed under a drag ends it: no state bit stays
// behind and the class hears the end.
TEST_F(FrameNonClientTest, ADragEndsWithItsFrame) {
    FramePoint p = PointOf(FRAME_NC_TITLE, START);
    MoveTo(p);
    Click(1);
    MoveTo({p.x + 30, p.y});
    EXPECT_TRUE(FrameGetState(m_window) & FRAME_STATE_MOVING);
    // The drag ends inside this call: the checks below run without another step or a release.
    FrameEnable(m_window, 0);
    EXPECT_FALSE(FrameGetState(m_window) & FRAME_STATE_MOVING);
    EXPECT_EQ(DragMessages(), (std::vector<uint32_t>{FRAME_MSG_MOVE_BEGIN, FRAME_MSG_MOVE_END}));
    EXPECT_EQ(State(), std::make_pair(0u, 0u));
    // The release that belongs to the cancelled drag arrives late and must do no harm.
    Click(0);

    FrameEnable(m_window, 1);
    FramePoint q = PointOf(FRAME_NC_BOTTOM_RIGHT, Outer());
    MoveTo(q);
    Click(1);
    MoveTo({q.x + 30, q.y - 30});
    EXPECT_TRUE(FrameGetState(m_window) & FRAME_STATE_SIZING);
    FrameDestroy(m_window);
    // The button is still down with its window gone; the move and the release must cope with that.
    MoveTo({q.x + 60, q.y - 60});
    Click(0);

    // A class that goes away when it hears the tracking ended.
    m_window = Window();
    // Replaces the recording handler. A track of 0 means that the pointer left, and the window is
    // destroyed from inside the message itself.
    RecOn(0, FRAME_MSG_NONCLIENT, [](const FrameMsgHdr* hdr, void* msg, void*) {
        if (!static_cast<FrameMsgNonClient*>(msg)->track)
            FrameDestroy(hdr->frameId);
        return 0;
    });
    MoveTo(PointOf(FRAME_NC_TITLE, START));
    // This works because the cancel clears the tracked frame before it sends the message;
    // FrameNonClientDestroy asserts that the frame being destroyed is not the tracked one.
    MoveTo({START.right + 100, START.top + 100});
    EXPECT_FALSE(FrameIsValid(m_window));
}

// A class that lets its frame go when a drag of it begins (destroys or
// disables it): nothing of the frame stays tracked, and the drag goes no
// further.
TEST_F(FrameNonClientTest, AFrameLetGoAsItsDragBeginsIsNoLongerTracked) {
    struct Case {
        uint32_t element;
        uint32_t beginMsg;
        bool destroy;
    };
    const Case cases[] = {
        {FRAME_NC_TITLE, FRAME_MSG_MOVE_BEGIN, true},
        {FRAME_NC_TITLE, FRAME_MSG_MOVE_BEGIN, false},
        {FRAME_NC_BOTTOM_RIGHT, FRAME_MSG_SIZE_BEGIN, true},
        {FRAME_NC_BOTTOM_RIGHT, FRAME_MSG_SIZE_BEGIN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "element " << c.element << (c.destroy ? " destroyed" : " disabled"));
        // A window that was only disabled is still there from the last case, while a destroyed one
        // must not be destroyed again.
        if (FrameIsValid(m_window))
            FrameDestroy(m_window);
        m_window = Window();
        // The flag is copied into the handler, so it does not depend on the loop's variable.
        RecOn(0, c.beginMsg, [destroy = c.destroy](const FrameMsgHdr* hdr, void*, void*) {
            if (destroy)
                FrameDestroy(hdr->frameId);
            else
                FrameEnable(hdr->frameId, 0);
            return 0;
        });
        FramePoint p = PointOf(c.element, START);
        MoveTo(p);
        Click(1);
        // 30 units on both axes are well past the threshold, so the begin message goes out within
        // this move. The drag then looks the frame up again, finds it gone or untracked and stops.
        MoveTo({p.x + 30, p.y - 30});   // checks the frame system's invariants
        EXPECT_EQ(FrameIsValid(m_window) != 0, !c.destroy);
        if (!c.destroy) {
            EXPECT_EQ(State(), std::make_pair(0u, 0u));
            EXPECT_FALSE(FrameGetState(m_window) & (FRAME_STATE_MOVING | FRAME_STATE_SIZING));
            // The rect is untouched because the drag is placed only after the begin message
            // returns.
            ExpectRect(Outer(), START);
        }
        Click(0);
        // Removes the handler, so that a case for the other kind of drag does not run with it.
        RecOn(0, c.beginMsg, nullptr);
    }
}

// The class draws the close button from the paint record's elements and
// repaints it when the message says the button changed.
TEST_F(FrameNonClientTest, TheClassDrawsTheButtonStateItIsTold) {
    constexpr uint32_t IDLE = 0xff808080, HOT = 0xffffffff, PRESSED = 0xffff0000;
    HGrMaterial materials[3];
    const uint32_t colours[3] = {IDLE, HOT, PRESSED};
    for (uint32_t i = 0; i < 3; ++i)
        materials[i] = GrMaterialCreateSolid(&colours[i], 0, 0);
    RecOn(0, FRAME_MSG_PAINT_LAYERS, [&](const FrameMsgHdr* hdr, void* msg, void*) {
        auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
        // Layers are a bit mask: 4 is layer 2, the one the button is drawn on below.
        if (!(paint->layers & 4))
            return 0;
        bool over = paint->trackElement == FRAME_NC_CLOSE;
        // The button looks pressed only while it is both pressed and under the pointer. Pressed
        // with the pointer elsewhere it looks idle, which matches that a release there does not
        // close.
        uint32_t look = over && paint->clickElement == FRAME_NC_CLOSE ? 2 : over ? 1 : 0;
        // The same rectangle that WindowHitTest answers for, in UI coordinates: 275, 227 to 291,
        // 243 for START.
        FrameRect button{paint->outer.right - 25, paint->outer.top - 23, paint->outer.right - 9, paint->outer.top - 7};
        FrameSetContentMaterial(hdr->frameId, &button, materials[look], {1, 1}, {0, 0}, 2, nullptr);
        return 0;
    });
    RecOn(0, FRAME_MSG_NONCLIENT, [](const FrameMsgHdr* hdr, void* msg, void*) {
        // The shift binds before the mask, so this tests the button's bit alone. Both the old and
        // the new element are in the mask, so entering and leaving the button each cause a
        // repaint.
        if (static_cast<FrameMsgNonClient*>(msg)->changed & 1u << FRAME_NC_CLOSE)
            FrameInvalidateLayers(hdr->frameId, 4);
        return 0;
    });
    // Finds the button's object among what the last rendered frame drew. It gives 0, which is none
    // of the three colours, when the layer does not hold exactly one object or that object was not
    // drawn.
    auto drawnColour = [&]() -> uint32_t {
        Frame* frame = FrameResolve(m_window);
        if (frame->content.layers[2].Count() != 1)
            return 0;
        const void* object = GrReadbackModelObject(frame->content.layers[2][0]);
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (drawn.object == object)
                return drawn.color;
        return 0;
    };
    // The window was first laid out before the paint handler above existed, so it has to be
    // painted again.
    FrameInvalidate(m_window);
    Step();
    EXPECT_EQ(drawnColour(), IDLE);
    MoveTo(PointOf(FRAME_NC_CLOSE, START));
    EXPECT_EQ(drawnColour(), HOT);
    Click(1);
    EXPECT_EQ(drawnColour(), PRESSED);
    MoveTo(PointOf(FRAME_NC_TITLE, START));
    EXPECT_EQ(drawnColour(), IDLE);
    // The veto keeps the window alive through the release, so that the hovered look can be checked
    // after it.
    m_veto = 1;
    MoveTo(PointOf(FRAME_NC_CLOSE, START));
    EXPECT_EQ(drawnColour(), PRESSED);
    Click(0);
    EXPECT_EQ(drawnColour(), HOT);
    for (HGrMaterial material : materials)
        HandleClose(material);
}

// Adds a source of strings and a window that paints its title and label as one line. Tests set
// coded texts, let the source deliver them, then read either the getters or the texts drawn in the
// last frame.
class FrameTitleTest : public FrameNonClientTest {
protected:
    void SetUp() override {
        FrameNonClientTest::SetUp();
        m_strings.SetString(1, u"Journal");
        m_strings.SetString(2, u"F2");
        m_strings.SetString(3, u"Map");
        m_strings.SetString(1, 1, u"Tagebuch");
        // The label has a translation too, so a label that was decoded again by mistake would show
        // it.
        m_strings.SetString(1, 2, u"Feld 2");
        // The window draws its title (and label) as a text line on layer 3.
        RecOn(0, FRAME_MSG_PAINT_LAYERS, [](const FrameMsgHdr* hdr, void* msg, void*) {
            auto* paint = static_cast<FrameMsgPaintLayers*>(msg);
            // Copied into a string at once, since the getter points into the text table's array,
            // which a new text overwrites.
            std::u16string text = FrameGetTitle(hdr->frameId);
            if (*FrameGetHotkeyText(hdr->frameId))
                text += u" [" + std::u16string(FrameGetHotkeyText(hdr->frameId)) + u"]";
            // The bit 8 is layer 3. An empty text adds no content, so a window without a decoded
            // title draws nothing.
            if ((paint->layers & 8) && !text.empty())
                FrameAddTextContent(hdr->frameId, text.c_str(), uint32_t(text.size()), &paint->outer,
                                    FRAME_TEXT_SINGLE_LINE, 0, 0, nullptr, nullptr, 3);
            return 0;
        });
    }
    void TearDown() override {
        // The language is put back so that the next test starts from language 0. The text buffers
        // are released last, after the base class has torn down its frames.
        TextSetLanguage(0);
        FrameNonClientTest::TearDown();
        TextReleaseBuffers();
    }
    std::vector<std::u16string> DrawnTexts() {
        std::vector<std::u16string> texts;
        for (const GrReadbackDrawn& drawn : GrReadbackFrames().back().drawn)
            if (!drawn.text.empty())
                texts.push_back(drawn.text);
        return texts;
    }
    // With SetDeferred(true) a decode waits for Pump, which lets a test look at the time between
    // setting a text and its arrival.
    CTextSourceFake m_strings;
};

// Windows whose row has a toggle key but no title (the inventory) ask for
// the title they draw.
TEST_F(FrameTitleTest, AHotkeyLabelWithoutATitleLeavesTheTitleEmpty) {
    // The label creates the window's entry with an empty title array, so the title getter finds an
    // entry without any text in it.
    FrameSetHotkeyText(m_window, TextEncodeId(2));
    m_strings.Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
    EXPECT_NE(std::u16string(FrameGetHotkeyText(m_window)), u"");
}

TEST_F(FrameTitleTest, TitlesAreEmptyUntilDecodedThenDrawn) {
    m_strings.SetDeferred(true);
    FrameSetTitle(m_window, TextEncodeId(1));
    // The coded text is already stored, but the getter shows only what lies behind its terminator,
    // and nothing is there yet.
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
    Step();
    EXPECT_TRUE(DrawnTexts().empty());
    m_strings.Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"Journal");
    // No invalidation is needed here: the arriving text invalidates the frame itself.
    Step();
    EXPECT_EQ(DrawnTexts(), std::vector<std::u16string>{u"Journal"});

    FrameSetHotkeyText(m_window, TextEncodeId(2));
    m_strings.Pump();
    Step();
    EXPECT_EQ(DrawnTexts(), std::vector<std::u16string>{u"Journal [F2]"});
}

TEST_F(FrameTitleTest, ALanguageChangeDecodesTitlesAgainButNotLabels) {
    FrameSetTitle(m_window, TextEncodeId(1));
    FrameSetHotkeyText(m_window, TextEncodeId(2));
    FrameId other = MakeFrame(0, 0);
    FrameSetHotkeyText(other, TextEncodeId(2));   // a label alone: nothing to decode again
    // The text system has to change first, because FrameSetLanguage is what gets the titles
    // decoded again.
    TextSetLanguage(1);
    FrameSetLanguage(1, 1);
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"Tagebuch");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(m_window)), u"F2");
    EXPECT_EQ(std::u16string(FrameGetHotkeyText(other)), u"F2");
    Step();
    EXPECT_EQ(DrawnTexts(), std::vector<std::u16string>{u"Tagebuch [F2]"});
}

TEST_F(FrameTitleTest, OnlyTheLatestTextIsShown) {
    m_strings.SetDeferred(true);
    FrameSetTitle(m_window, TextEncodeId(1));
    // Without the cancel, Journal would arrive first and be stored behind the coded text for Map.
    // Map's own arrival would then find the place taken and be dropped.
    FrameSetTitle(m_window, TextEncodeId(3));
    m_strings.Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"Map");
    // Again across a language change that finds the decode still running.
    FrameSetTitle(m_window, TextEncodeId(1));
    TextSetLanguage(1);
    FrameSetLanguage(1, 1);
    m_strings.Pump();
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"Tagebuch");
}

TEST_F(FrameTitleTest, EntriesLiveFromTheFirstTextToTheFrame) {
    EXPECT_EQ(FrameNonClientEntryCount(), 0u);
    // A window class may ask for the title of a frame that has a label only.
    FrameSetHotkeyText(m_window, TextEncodeId(2));
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"");
    FrameId other = MakeFrame(0, 0);
    EXPECT_EQ(std::u16string(FrameGetTitle(other)), u"");
    m_strings.SetDeferred(true);
    FrameSetTitle(other, TextEncodeId(1));
    FrameSetTitle(m_window, TextEncodeId(1));
    // The window's label and title share one entry, and asking for a title above added none.
    EXPECT_EQ(FrameNonClientEntryCount(), 2u);
    FrameDestroy(other);
    EXPECT_EQ(FrameNonClientEntryCount(), 1u);
    m_strings.Pump();   // the destroyed frame's decode never arrives
    EXPECT_EQ(std::u16string(FrameGetTitle(m_window)), u"Journal");
    // A missing text is refused before it reaches the table, and so is a frame id of 0.
    EXPECT_ASSERT(FrameSetTitle(m_window, nullptr), "encodedTitle");
    EXPECT_ASSERT(FrameSetHotkeyText(m_window, nullptr), "encodedHotkey");
    EXPECT_ASSERT(FrameSetTitle(0, TextEncodeId(1)), "frameId");
}

// The mouse over a border shows the system cursor of its direction; the
// other elements show cursor 0. Each system cursor gets its number as its
// hot spot here, so the device's cursor says which one shows.
TEST_F(FrameNonClientTest, BordersShowTheirSizingCursors) {
    for (uint32_t cursor = 0; cursor < FRAME_CURSORS; ++cursor)
        FrameSetSysCursorFile(cursor, "cursor.tga", int32_t(cursor), 0);
    // The last entry goes back to a border after two elements with cursor 0, so it also checks
    // that the cursor returns.
    const std::pair<uint32_t, int32_t> cases[] = {
        {FRAME_NC_TOP_LEFT, 5}, {FRAME_NC_TOP_RIGHT, 4}, {FRAME_NC_BOTTOM_RIGHT, 5}, {FRAME_NC_BOTTOM_LEFT, 4},
        {FRAME_NC_TOP, 3},      {FRAME_NC_RIGHT, 2},     {FRAME_NC_BOTTOM, 3},       {FRAME_NC_LEFT, 2},
        {FRAME_NC_TITLE, 0},    {FRAME_NC_CLOSE, 0},     {FRAME_NC_RIGHT, 2},
    };
    for (const auto& [element, cursor] : cases) {
        SCOPED_TRACE(element);
        MoveTo(PointOf(element, START));
        Step();
        EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, cursor);
    }
    // A drag keeps its cursor wherever the mouse goes.
    FramePoint p = PointOf(FRAME_NC_LEFT, START);
    MoveTo(p);
    Click(1);
    // Moves during a border drag leave the cursor alone; it is chosen again from the element under
    // the pointer on release.
    MoveTo({p.x + 60, p.y + 30});
    EXPECT_EQ(GrReadbackGetCursor().hotSpot.x, 2);
    Click(0);
}

}  // namespace
}  // namespace frametest
