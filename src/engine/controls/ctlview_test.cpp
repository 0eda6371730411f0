// The scroll view: bars and placement by style as a table, the fit slack,
// scrolling by whole pixels through a page of thousands of rows (past the
// 16-bit child offset), the wheel and the bar's notifications, messages to
// the page and its notifications to the parent, the header, hidden bars,
// scrolling to a rectangle, the page-size notification and the measure.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"

#include <cmath>
#include <map>

namespace ctltest {
namespace {

// Recording classes: 2 the page, 3 a skin of the view, 4 the scroll bars'
// skin class, 5 the header, 6 the rows of a long page.
constexpr uint32_t VIEW_PAGE = 2;
constexpr uint32_t VIEW_SKIN = 3;
constexpr uint32_t BAR_SKIN = 4;
constexpr uint32_t HEADER = 5;
constexpr uint32_t ROW = 6;
// A whole number, so the casts to uint32_t in the position sums below lose nothing.
constexpr float ROW_HEIGHT = 20;
constexpr uint32_t PAGE_MSG = 70;   // a message of the page's own
constexpr uint32_t PAGE_NOTE = 9;   // a notification of the page's own

constexpr uint32_t RIGHT = CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t LEFT = CTL_VIEW_STYLE_SCROLL_ON_LEFT;
constexpr uint32_t BOTTOM = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM;
constexpr uint32_t TOP = CTL_VIEW_STYLE_SCROLL_ON_TOP;
constexpr uint32_t ALWAYS = CTL_VIEW_STYLE_SCROLL_ALWAYS;

// The classes registered in SetUp answer for the page, the skin and the header, so a test steers
// the view through data alone. To change the page's size, set m_pageSize and have the page
// measured again with FrameInvalidateSize or a new page.
class CtlViewTest : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        // The page wants m_pageSize whatever it is offered. The value is read when the message
        // arrives, so it has to be set before the layout that should see it; the offer is kept for
        // the measuring test.
        RecOn(VIEW_PAGE, FRAME_MSG_MEASURE, [this](const FrameMsgHdr*, void* msg, void*) {
            const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
            m_offers.push_back({measure->width, measure->height});
            *measure->size = m_pageSize;
            return 0;
        });
        // Adding one shows that both directions work: the parameter reached the page, and the
        // page's result came back through the sender's out pointer.
        RecOn(VIEW_PAGE, PAGE_MSG, [](const FrameMsgHdr*, void* msg, void* out) {
            *static_cast<uintptr_t*>(out) = reinterpret_cast<uintptr_t>(msg) + 1;
            return 0;
        });
        // A long page stacks its rows from its top edge down by child code.
        RecOn(VIEW_PAGE, FRAME_MSG_SIZE, [](const FrameMsgHdr* hdr, void* msg, void* out) {
            const FrameMsgSize* size = static_cast<const FrameMsgSize*>(msg);
            // Page y grows upward, so row 0 has to sit at the page's full height less one row. In
            // a page 60000 tall it covers 59980 to 60000, row 1 covers 59960 to 59980. A page
            // without children passes through untouched.
            for (FrameId row = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_FIRST, 0); row;
                 row = FrameGetRelative(hdr->frameId, FRAME_REL_CHILD_NEXT, row))
                FrameSetRect(row, {0, size->height - float(FrameGetCode(row) + 1) * ROW_HEIGHT},
                             {size->width, ROW_HEIGHT});
            return FrameCallBaseProc(hdr, msg, out);
        });
        // Bars made by the view should carry this class; the placement table checks for it with
        // FrameHasClass.
        RecOn(VIEW_SKIN, CTL_VIEW_MSG_GET_SCROLL_CLASS, [](const FrameMsgHdr*, void*, void* out) {
            *static_cast<FrameProc*>(out) = RecClass(BAR_SKIN);
            return 0;
        });
        RecOn(HEADER, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, void* msg, void*) {
            // The header accepts the offered width and insists on 20 in height, which is where the
            // 184 wide strip from 280 to 300 in the header test comes from.
            const FrameMsgMeasure* measure = static_cast<const FrameMsgMeasure*>(msg);
            *measure->size = {measure->width, 20};
            return 0;
        });
    }

    // A view of 200 x 300 at (100, 100) with a page that measures m_pageSize.
    FrameId View(uint32_t styles, FrameSize pageSize, FrameSize size = {200, 300}) {
        // Has to come before the view is made, since the page's measure handler reads it from then
        // on.
        m_pageSize = pageSize;
        CtlViewPageDesc page{0, RecClass(VIEW_PAGE), 0};
        FrameId view = Make(m_parent, CtlViewProc, styles, {100, 100}, size, 0, reinterpret_cast<uintptr_t>(&page));
        // The skin joins before the first Step, so that it can name the bars' class when the
        // layout asks for bars.
        FrameAddClass(view, RecClass(VIEW_SKIN), 0);
        Step();
        return view;
    }

    // The result is ordered left, bottom, right, top in the parent's space with y growing upward,
    // the same order as the literals in the tables.
    static FrameRect RectOf(FrameId frameId) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(frameId, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    static FrameId Clip(FrameId view) { return FrameGetChild(view, CTL_VIEW_CHILD_CLIP); }
    static FrameId VBar(FrameId view) { return FrameGetChild(view, CTL_VIEW_CHILD_VSCROLL); }
    static FrameId HBar(FrameId view) { return FrameGetChild(view, CTL_VIEW_CHILD_HSCROLL); }
    // The page's top-left corner in the clip frame's client space.
    static FramePoint PageTopLeft(FrameId view) {
        // Maps the point (0, page height), the page's top edge, into the clip frame. At position 0
        // that gives the clip's height, and scrolling down lifts it by the position: in a clip 300
        // tall, position 32 gives 332.
        FrameId page = CtlViewGetPage(view);
        FrameSize size{};
        FrameGetRects(page, nullptr, &size, nullptr, nullptr);
        FramePoint point{};
        FrameMapPoint(&point, page, {0, size.height}, Clip(view));
        return point;
    }
    static CtlViewScrollData VData(FrameId view) {
        CtlViewScrollData data{};
        CtlViewGetScrollDataB(view, &data);
        return data;
    }
    // Turns until the smooth scroll of a bar has run out (a quarter second).
    void Settle() {
        // 24 turns of 16 make 384 milliseconds, comfortably more than the scroll needs.
        for (int i = 0; i < 24; ++i)
            Step(16);
    }

    FrameSize m_pageSize{};
    // Offers pile up over the whole test in the order the page got them, so index 0 is the very
    // first measure of the first view.
    std::vector<FrameSize> m_offers;
};

// Rectangles are left, bottom, right, top. A bar's rectangle is compared only when that bar is
// expected, so cases without one leave it empty.
struct BarCase {
    const char* name;
    uint32_t styles;
    FrameSize page;
    bool vbar, hbar;
    FrameRect vbarRect, hbarRect;   // relative to the view
    FrameRect clip;
    FramePoint pageTopLeft;         // in the clip frame
};

// The numbers follow from a view of 200 x 300. A bar on the right starts at 200 - 12 = 188, and
// the gap of 4 ends the clip at 184. A bar at the bottom lifts the clip's lower edge to 16,
// leaving 284 of height, hence a page top of 284. With both bars the horizontal one stops at 184,
// too. Alignment puts a page 50 wide at 200 - 50 = 150, and one 60 tall with its top at 60.
TEST_F(CtlViewTest, BarsAndPlacementTable) {
    // A bar is 12 thick and keeps a gap of 4 from the clip frame.
    const BarCase cases[] = {
        {"a page that fits: no bar", RIGHT | BOTTOM, {150, 250}, false, false, {}, {}, {0, 0, 200, 300}, {0, 300}},
        {"tall: a vertical bar on the right", RIGHT, {150, 900}, true, false, {188, 0, 200, 300}, {},
         {0, 0, 184, 300}, {0, 300}},
        {"tall: on the left", LEFT, {150, 900}, true, false, {0, 0, 12, 300}, {}, {16, 0, 200, 300}, {0, 300}},
        {"tall without vertical scrolling: no bar", BOTTOM, {150, 900}, false, false, {}, {}, {0, 0, 200, 300},
         {0, 300}},
        {"wide: a horizontal bar at the bottom", BOTTOM, {500, 250}, false, true, {}, {0, 0, 200, 12},
         {0, 16, 200, 300}, {0, 284}},
        {"wide: at the top", TOP, {500, 250}, false, true, {}, {0, 288, 200, 300}, {0, 0, 200, 284}, {0, 284}},
        {"both: the horizontal bar beside the vertical one", RIGHT | BOTTOM, {500, 900}, true, true,
         {188, 0, 200, 300}, {0, 0, 184, 12}, {0, 16, 184, 300}, {0, 284}},
        {"always: bars for a page that fits", RIGHT | BOTTOM | ALWAYS, {50, 50}, true, true, {188, 0, 200, 300},
         {0, 0, 184, 12}, {0, 16, 184, 300}, {0, 284}},
        {"aligned right and bottom: a small page in the corner",
         RIGHT | CTL_VIEW_STYLE_ALIGN_RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM, {50, 60}, false, false, {}, {},
         {0, 0, 200, 300}, {150, 60}},
        {"aligned bottom: a tall page still starts at the top", RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM, {50, 900},
         true, false, {188, 0, 200, 300}, {}, {0, 0, 184, 300}, {0, 300}},
    };
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId view = View(c.styles, c.page);
        // Asserted rather than expected, because the rectangles below are read from the bar
        // frames. A mismatch ends the whole table, not just this case.
        ASSERT_EQ(VBar(view) != 0, c.vbar);
        ASSERT_EQ(HBar(view) != 0, c.hbar);
        if (c.vbar) {
            FrameRect r = RectOf(VBar(view));
            // Comparing the edges as a vector makes a failure print all four numbers together.
            EXPECT_EQ((std::vector<float>{r.left, r.bottom, r.right, r.top}),
                      (std::vector<float>{c.vbarRect.left, c.vbarRect.bottom, c.vbarRect.right, c.vbarRect.top}));
            EXPECT_TRUE(FrameHasClass(VBar(view), RecClass(BAR_SKIN))) << "the skin's class is added";
            // The bar's page size is the clip's height, not the view's, and its range is the
            // page's height. A forced bar may therefore have a range smaller than its page size:
            // the "always" case expects 284 and 50.
            EXPECT_EQ(VData(view), (CtlViewScrollData{uint32_t(c.clip.top - c.clip.bottom), 0,
                                                      uint32_t(c.page.height), 0}));
        }
        if (c.hbar) {
            FrameRect r = RectOf(HBar(view));
            EXPECT_EQ((std::vector<float>{r.left, r.bottom, r.right, r.top}),
                      (std::vector<float>{c.hbarRect.left, c.hbarRect.bottom, c.hbarRect.right, c.hbarRect.top}));
            EXPECT_TRUE(FrameTestStyles(HBar(view), CTL_SCROLL_STYLE_HORIZONTAL));
        }
        FrameRect clip = RectOf(Clip(view));
        EXPECT_EQ((std::vector<float>{clip.left, clip.bottom, clip.right, clip.top}),
                  (std::vector<float>{c.clip.left, c.clip.bottom, c.clip.right, c.clip.top}));
        FramePoint topLeft = PageTopLeft(view);
        EXPECT_EQ(topLeft.x, c.pageTopLeft.x);
        EXPECT_EQ(topLeft.y, c.pageTopLeft.y);
        // With both flag arguments zero the call changes nothing and serves to read the current
        // flags.
        EXPECT_EQ(bool(FrameSetMouseFlags(view, 0, 0) & FRAME_MOUSE_MASK_WHEEL), c.vbar || c.hbar)
            << "the wheel is taken only while a bar is shown";
        FrameDestroy(view);
        Step();
    }
}

// The slack is a tenth of a unit, not a tenth of the height.
TEST_F(CtlViewTest, APageTallerByMoreThanATenthGetsABar) {
    struct Case {
        float height;
        bool bar;
    };
    // The middle case sits right on the limit and depends on float rounding. 300.1f is really
    // about 300.100006, so a check of height - 300 > 0.1f would ask for a bar, while height > 300
    // + 0.1f rounds both sides alike and does not.
    for (Case c : {Case{300, false}, Case{300.1f, false}, Case{300.2f, true}}) {
        FrameId view = View(RIGHT, {100, c.height});
        EXPECT_EQ(VBar(view) != 0, c.bar) << c.height;
        FrameDestroy(view);
        Step();
    }
}

TEST_F(CtlViewTest, ThePageIsMeasuredUnboundedAlongTheScrollingAxisThenWithTheRoomLeft) {
    FrameId view = View(RIGHT, {150, 900});
    // At least two, since the entries are indexed below; further measures are allowed. The first
    // offer has the full width because no bar is known to be needed yet. The answer of 900 exceeds
    // 300, so the second offer loses 12 for the bar and 4 for the gap.
    ASSERT_GE(m_offers.size(), 2u);
    // The frame system offers 100000 for an unbounded axis.
    EXPECT_EQ(m_offers[0].width, 200);
    EXPECT_EQ(m_offers[0].height, 100000);
    EXPECT_EQ(m_offers[1].width, 184) << "measured again beside the bar";
    EXPECT_EQ(m_offers[1].height, 100000);
    (void)view;
}

TEST_F(CtlViewTest, AThousandsOfRowsPageScrollsByWholePixelsPast32767) {
    const uint32_t rows = 3000;   // 60,000 units
    FrameId view = View(RIGHT, {184, float(rows) * ROW_HEIGHT});
    FrameId page = CtlViewGetPage(view);
    for (uint32_t i = 0; i < rows; ++i)
        MakeFrame(page, ROW, 0, int32_t(i));
    // The rows were added after the page got its size, and they are placed by its size handler, so
    // a fresh layout is needed before their positions mean anything.
    FrameInvalidateLayout(page);
    Step();
    // 60000 - 300 + 1 = 59701, one more than the 59700 at which the page's bottom edge meets the
    // clip's.
    const uint32_t last = rows * uint32_t(ROW_HEIGHT) - 300 + 1;
    EXPECT_EQ(VData(view), (CtlViewScrollData{300, 0, rows * uint32_t(ROW_HEIGHT), 0}));
    struct Case {
        uint32_t pos;
        uint32_t shown;   // the position the bar keeps
    };
    // 32767 and 32768 straddle the limit of a signed 16-bit offset, 55555 stops in the middle of a
    // row, and 100000 lies beyond the range and must be held at the last position.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{20, 20}, Case{32767, 32767}, Case{32768, 32768}, Case{40000, 40000},
                   Case{55555, 55555}, Case{last, last}, Case{100000, last}}) {
        CtlViewSetScrollPosB(view, c.pos);
        Step();
        EXPECT_EQ(VData(view).pos, c.shown);
        FramePoint topLeft = PageTopLeft(view);
        // Exact comparison is fine here: a float holds whole numbers of this size without
        // rounding.
        EXPECT_EQ(topLeft.y, 300 + float(c.shown)) << "the page's top moved up by the position, at " << c.pos;
        EXPECT_EQ(topLeft.x, 0);
        // The row at the view's top is the one the position names, and the
        // mouse finds it there.
        uint32_t row = c.shown / uint32_t(ROW_HEIGHT);
        // Position 55555 names row 2777 with 15 left over, so that row's top edge lies 15 above
        // the clip's, at 315.
        FramePoint rowTop{};
        FrameMapPoint(&rowTop, FrameGetChild(page, int32_t(row)), {0, ROW_HEIGHT}, Clip(view));
        EXPECT_EQ(rowTop.y, 300 + float(c.shown % uint32_t(ROW_HEIGHT)));
        // Two units below the clip's top edge. The row is hit only while more than two units of it
        // still show, so a position added to the table should leave a remainder below 18; the
        // largest one now is 15, for 55555.
        MouseTo(Clip(view), 50, 298);
        EXPECT_EQ(FrameGetMouseFocus(), FrameGetChild(page, int32_t(row))) << c.pos;
    }
}

TEST_F(CtlViewTest, TheWheelAndTheBarScrollByTheLineStep) {
    FrameId view = View(RIGHT, {184, 2000});
    // The mouse is put over the view first so that the wheel messages have a target there.
    MouseTo(view, 50, 150);
    Wheel(-120);
    Settle();
    EXPECT_EQ(VData(view).pos, 32u) << "a notch down: one line step of 32";
    EXPECT_EQ(PageTopLeft(view).y, 332);
    Wheel(120);
    Settle();
    EXPECT_EQ(VData(view).pos, 0u);

    // The step set here governs the wheel as well as the bar's arrow, which the following checks
    // rely on.
    CtlViewSetLineStep(view, 10);
    Wheel(-120);
    Settle();
    EXPECT_EQ(VData(view).pos, 10u);

    // The bar's own parts: the end arrow a line, the track a page less a line.
    FrameId bar = VBar(view);
    // The bar is 12 thick, so 6 is its middle, and a height of 6 hits the arrow at its lower end:
    // 10 + 10 = 20.
    MouseTo(bar, 6, 6);
    Press(0);
    Step();
    Release(0);
    Settle();
    EXPECT_EQ(VData(view).pos, 20u);
    // Height 40 is above the arrow and below the thumb, which is still near the top at 20 of 2000.
    // The click adds 300 - 10 = 290, giving 310.
    MouseTo(bar, 6, 40);
    Press(0);
    Step();
    Release(0);
    Settle();
    EXPECT_EQ(VData(view).pos, 20u + 300 - 10);
    EXPECT_EQ(PageTopLeft(view).y, 300 + 310);
}

TEST_F(CtlViewTest, AFittingPageTakesNoWheel) {
    FrameId view = View(RIGHT, {100, 100});
    FramePoint before = PageTopLeft(view);
    MouseTo(view, 50, 150);
    Wheel(-120);
    Settle();
    FramePoint after = PageTopLeft(view);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(VData(view), CtlViewScrollData{}) << "no bar: all zero";
}

TEST_F(CtlViewTest, MessagesGoToThePageAndItsNotificationsToTheParent) {
    FrameId view = View(RIGHT, {100, 100});
    uintptr_t answer = 0;
    FrameSendMsg(view, PAGE_MSG, CtlWord(41), &answer);
    EXPECT_EQ(answer, 42u) << "answered by the page";

    FrameId page = CtlViewGetPage(view);
    // Building the view already raises a page-size notification, which must not mix with the one
    // under test.
    m_notes.clear();
    int32_t out = 0;
    FrameNotifyParent(page, PAGE_NOTE, 7, &out);
    // The parent sees the view as the sender, not the page; id and parameter are unchanged.
    EXPECT_EQ(m_notes, (std::vector<Note>{{view, PAGE_NOTE, 7}}));

    // A control inside the page is heard too, through the page's own class.
    m_notes.clear();
    // The page raises its child's notification again under its own name, which sends it up through
    // the clip frame and the view. Ids below FRAME_NOTIFY_EX are left to the base class.
    RecOn(VIEW_PAGE, FRAME_MSG_CHILD_NOTIFY, [](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId < FRAME_NOTIFY_EX)
            return FrameCallBaseProc(hdr, msg, out);
        return FrameNotifyParent(hdr->frameId, note->notifyId, note->param, note->out);
    });
    FrameId button = MakeFrame(page, ROW, 0, 5);
    FrameNotifyParent(button, 6, 1, nullptr);
    EXPECT_EQ(m_notes, (std::vector<Note>{{view, 6, 1}}));
}

TEST_F(CtlViewTest, AHeaderTakesTheTopAndCanBeHidden) {
    FrameId view = View(RIGHT, {150, 900});
    CtlViewPageDesc header{0, RecClass(HEADER), 0};
    CtlViewSetHeader(view, &header);
    Step();
    FrameId headerId = CtlViewGetHeader(view);
    ASSERT_TRUE(headerId);
    FrameRect h = RectOf(headerId);
    EXPECT_EQ((std::vector<float>{h.left, h.bottom, h.right, h.top}), (std::vector<float>{0, 280, 184, 300}))
        << "above the clip frame, beside the bar";
    FrameRect clip = RectOf(Clip(view));
    EXPECT_EQ(clip.top, 280);
    // The clip lost 20 to the header, and the bar's page size must shrink with it, or paging would
    // skip content.
    EXPECT_EQ(VData(view).pageSize, 280u);

    CtlViewShowHeader(view, 0);
    Step();
    EXPECT_EQ(RectOf(Clip(view)).top, 300);
    EXPECT_EQ(VData(view).pageSize, 300u);

    // A new header replaces the old one.
    CtlViewShowHeader(view, 1);
    CtlViewSetHeader(view, &header);
    Step();
    EXPECT_FALSE(FrameIsValid(headerId));
    EXPECT_TRUE(CtlViewGetHeader(view));
    EXPECT_EQ(RectOf(Clip(view)).top, 280);
}

TEST_F(CtlViewTest, HiddenBarsKeepTheirSpace) {
    FrameId view = View(RIGHT, {150, 900});
    CtlViewShowScrollBars(view, 0);
    Step();
    // Hidden is not the same as missing: the frame must still exist, and the clip stays at 184, so
    // the page keeps its width when the bars come and go.
    ASSERT_TRUE(VBar(view));
    EXPECT_FALSE(FrameIsShown(VBar(view)));
    EXPECT_EQ(RectOf(Clip(view)).right, 184);
    EXPECT_FALSE(FrameSetMouseFlags(view, 0, 0) & FRAME_MOUSE_MASK_WHEEL);
    CtlViewShowScrollBars(view, 1);
    Step();
    EXPECT_TRUE(FrameIsShown(VBar(view)));
    EXPECT_TRUE(FrameSetMouseFlags(view, 0, 0) & FRAME_MOUSE_MASK_WHEEL);
}

TEST_F(CtlViewTest, ScrollToRect) {
    // Page 900 tall in a clip 300 tall; page y grows upward from its bottom.
    FrameId view = View(RIGHT, {184, 900});
    struct Case {
        const char* name;
        FrameRect rect;
        uint32_t pos;
    };
    // The cases run in order on one view, each from the position the last one left. At position p
    // the clip shows page heights 600 - p to 900 - p. A bottom at 400 thus needs p = 200; from
    // there, a top at 850 needs p = 50, which shows 550 to 850 and already contains the last
    // rectangle.
    const Case cases[] = {
        {"already in view (the page's top): nothing moves", {0, 700, 10, 900}, 0},
        {"below: scrolled until its bottom shows", {0, 400, 10, 420}, 900 - 400 - 300},
        {"further up again: its top at the top", {0, 700, 10, 850}, 50},
        {"in view: nothing moves", {0, 660, 10, 700}, 50},
    };
    for (const Case& c : cases) {
        CtlViewScrollToRect(view, &c.rect);
        // One Step is enough, without Settle: the move is expected to be immediate.
        Step();
        EXPECT_EQ(VData(view).pos, c.pos) << c.name;
        EXPECT_EQ(PageTopLeft(view).y, 300 + float(c.pos)) << c.name;
    }
    // Left 10 lies beyond right 0, which makes the rectangle invalid.
    FrameRect bad{10, 0, 0, 10};
    EXPECT_ASSERT(CtlViewScrollToRect(view, &bad), "MathRectIsValid(data)");
}

TEST_F(CtlViewTest, APageThatChangesSizeIsReportedWithTheOldAndNewBars) {
    std::vector<CtlViewPageSizeNotify> notes;
    // Set up before the view is made, because the first layout already raises a notification. The
    // record is copied out of the message, so it can be examined after the call.
    RecOn(0, FRAME_MSG_CHILD_NOTIFY, [&](const FrameMsgHdr* hdr, void* msg, void* out) {
        const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
        if (note->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE)
            notes.push_back(*reinterpret_cast<const CtlViewPageSizeNotify*>(note->param));
        return FrameCallBaseProc(hdr, msg, out);
    });
    FrameId view = View(RIGHT, {150, 200});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].oldSize.height, 0);
    EXPECT_EQ(notes[0].newSize.height, 200);
    EXPECT_EQ(notes[0].newVertical, CtlViewScrollData{});

    notes.clear();
    m_pageSize = {150, 700};
    // Changing m_pageSize alone has no effect until the page is measured again. 700 exceeds the
    // 300 available, so the same notification must also report the new bar.
    FrameInvalidateSize(CtlViewGetPage(view));
    Step();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].oldSize.height, 200);
    EXPECT_EQ(notes[0].oldVertical, CtlViewScrollData{});
    EXPECT_EQ(notes[0].newSize.height, 700);
    EXPECT_EQ(notes[0].newVertical, (CtlViewScrollData{300, 0, 700, 0}));

    // The same size again: nothing.
    notes.clear();
    FrameInvalidateSize(CtlViewGetPage(view));
    Step();
    EXPECT_TRUE(notes.empty());
}

TEST_F(CtlViewTest, ANewPageReplacesTheOld) {
    FrameId view = View(RIGHT, {150, 900});
    FrameId old = CtlViewGetPage(view);
    // Scrolled on purpose: were the old position carried over to the new page, its top would end
    // up at 400 instead of 300.
    CtlViewSetScrollPosB(view, 100);
    m_pageSize = {150, 100};
    CtlViewPageDesc page{0, RecClass(VIEW_PAGE), 0};
    CtlViewSetPage(view, &page);
    Step();
    EXPECT_FALSE(FrameIsValid(old));
    FrameId fresh = CtlViewGetPage(view);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(VBar(view)) << "the short page needs no bar";
    EXPECT_EQ(PageTopLeft(view).y, 300);
}

TEST_F(CtlViewTest, MeasureIsThePageCutToTheOffer) {
    FrameId view = View(RIGHT, {100, 400});
    FrameSize size{};
    // The two axes are cut separately: the width keeps the page's 100 because 150 is offered,
    // while the height of 400 is cut to 120. No room for a bar is added to the width.
    FrameMeasure(&size, view, {150, 120});
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 120);
}

}  // namespace
}  // namespace ctltest
