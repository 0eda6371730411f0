// The scroll bar: geometry as a table, held parts repeating on the fake
// clock, thumb drags, keys, smooth scrolling and bringing ranges into view.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlscroll.h"

#include <algorithm>
#include <cmath>

namespace ctltest {
namespace {

// Drives a real scroll bar through the fake clock, mouse and keyboard, and checks what it draws
// and what it tells its parent. The fixture builds a bar of known size and state, and each test
// then reads either the rectangles drawn inside it or the notifications collected in m_notes.
// Parts are told apart by colour alone, so these three values must stay distinct and equal to what
// the bar paints without a skin. Most expected numbers come from one model bar: 12 by 200 with
// positions 0 to 99 and a page of 10. The bar reports positions and leaves it to the parent to set
// them, so a test that needs the parent's half does it by hand.
constexpr uint32_t THUMB = 0xFF808080;
constexpr uint32_t TRACK = 0xFFC8C8C8;
constexpr uint32_t ARROW = 0xFF606060;

class CtlScrollTest : public CtlTest {
protected:
    // Builds a bar at (100, 100), the origin that Parts subtracts again. The range goes in first,
    // then the page, then the position, because a position is clamped against both: with 0 to 99
    // and a page of 10 the last one is 99 - 10 + 1 = 90. The closing Step gives the bar a turn to
    // draw before a test looks at it.
    FrameId Bar(uint32_t styles, FrameSize size, uint32_t min, uint32_t max, uint32_t page, uint32_t pos) {
        FrameId bar = Make(m_parent, CtlScrollProc, styles, {100, 100}, size);
        CtlScrollSetRange(bar, min, max);
        CtlScrollSetSize(bar, page);
        CtlScrollSetPos(bar, pos);
        Step();
        return bar;
    }
    // The drawn rects of a colour, relative to the bar's bottom-left.
    std::vector<FrameRect> Parts(FrameId bar, uint32_t colour) {
        std::vector<FrameRect> rects;
        // The 100 taken off each edge is the place Bar gives its frames, so this helper does not
        // fit a bar made elsewhere.
        for (const GrReadbackDrawn& drawn : DrawnIn(bar))
            if (drawn.color == colour)
                rects.push_back({drawn.rect.left - 100, drawn.rect.bottom - 100, drawn.rect.right - 100,
                                 drawn.rect.top - 100});
        return rects;
    }
    // The parent follows the bar: it sets every position it is told.
    void Follow(FrameId bar) {
        // Goes on where the last call stopped, so a position is set once however often this runs.
        // Setting a position raises no notification, so the list does not grow under the loop.
        for (; m_followed < m_notes.size(); ++m_followed)
            if (m_notes[m_followed].notifyId == CTL_SCROLL_NOTIFY_POSITION)
                CtlScrollSetPos(bar, uint32_t(m_notes[m_followed].value));
    }
    // Index of the first note Follow has not looked at yet. A test that clears m_notes and wants
    // to follow again must put this back to 0, or new notes are skipped.
    size_t m_followed = 0;
};

struct GeometryCase {
    const char* name;
    uint32_t styles;
    FrameSize size;
    uint32_t min, max, page, pos;
    FrameRect thumb;   // relative to the bar
};

// On the model bar the track is 200 - 2 * 12 = 176 long. A tenth of it would be 17.6, so the thumb
// takes its minimum of 32 and has 144 left to travel over 90 steps, 1.6 each. With a height of 80
// the track is 56 and the thumb half of that, 28. With 424 the track is 400 and the tenth, 40, is
// above the minimum. Rectangles are measured from the bottom, so the top position gives the larger
// numbers.
TEST_F(CtlScrollTest, GeometryTable) {
    // Arrows are as long as the bar is thick (12); the track lies between.
    const GeometryCase cases[] = {
        {"a small page: the thumb is 32 long, at the top", 0, {12, 200}, 0, 99, 10, 0, {0, 156, 12, 188}},
        {"the last position: the thumb at the bottom", 0, {12, 200}, 0, 99, 10, 90, {0, 12, 12, 44}},
        {"a page of everything fills the track", 0, {12, 200}, 0, 9, 10, 0, {0, 12, 12, 188}},
        {"a track shorter than 64: half of it", 0, {12, 80}, 0, 99, 10, 0, {0, 40, 12, 68}},
        {"a long track: in proportion", 0, {12, 424}, 0, 99, 10, 0, {0, 372, 12, 412}},
        {"horizontal: from the left", CTL_SCROLL_STYLE_HORIZONTAL, {200, 12}, 0, 99, 10, 0, {12, 0, 44, 12}},
        {"reversed: the first position at the end", CTL_SCROLL_STYLE_REVERSE, {12, 200}, 0, 99, 10, 0,
         {0, 12, 12, 44}},
        {"a range from 10: its minimum at the top", 0, {12, 200}, 10, 109, 10, 10, {0, 156, 12, 188}},
        {"positions are clamped", 0, {12, 200}, 0, 99, 10, 500, {0, 12, 12, 44}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId bar = Bar(c.styles, c.size, c.min, c.max, c.page, c.pos);
        std::vector<FrameRect> thumb = Parts(bar, THUMB);
        ASSERT_EQ(thumb.size(), 1u);
        EXPECT_FLOAT_EQ(thumb[0].left, c.thumb.left);
        EXPECT_FLOAT_EQ(thumb[0].bottom, c.thumb.bottom);
        EXPECT_FLOAT_EQ(thumb[0].right, c.thumb.right);
        EXPECT_FLOAT_EQ(thumb[0].top, c.thumb.top);
        EXPECT_EQ(Parts(bar, ARROW).size(), 2u);
        EXPECT_EQ(Parts(bar, TRACK).size(), 1u);
        // The next row puts its bar in the same place, so this one has to be gone before that one
        // is drawn and read.
        FrameDestroy(bar);
        Step();
    }
}

TEST_F(CtlScrollTest, ArrowsOnlyDrawsNoTrackOrThumbAndDoesNotStretch) {
    FrameId bar = Bar(CTL_SCROLL_STYLE_ARROWS_ONLY, {12, 200}, 0, 99, 10, 0);
    EXPECT_TRUE(Parts(bar, THUMB).empty());
    EXPECT_TRUE(Parts(bar, TRACK).empty());
    EXPECT_EQ(Parts(bar, ARROW).size(), 2u);
    FrameSize size{};
    // 300 is offered both ways, yet the answer is the thickness and two arrows of 12. The plain
    // bars below take the whole 300 along their own axis and keep 12 across it.
    FrameMeasure(&size, bar, {300, 300});
    EXPECT_EQ(size.width, 12);
    EXPECT_EQ(size.height, 24);
    // These two bars overlap the first one, which does no harm as they are measured and not read
    // back from the screen.
    FrameId stretching = Bar(0, {12, 200}, 0, 99, 10, 0);
    FrameMeasure(&size, stretching, {300, 300});
    EXPECT_EQ(size.height, 300);
    FrameId horizontal = Bar(CTL_SCROLL_STYLE_HORIZONTAL, {200, 12}, 0, 99, 10, 0);
    FrameMeasure(&size, horizontal, {300, 300});
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 12);
}

// A recorder class on top of the bar answers the metrics query in place of a skin, with thickness
// 20 and arrows of 30.
TEST_F(CtlScrollTest, ASkinsMetricsSetTheThicknessAndArrows) {
    frametest::RecSetBase(1, CtlScrollProc);
    RecOn(1, CTL_SCROLL_MSG_GET_METRICS, [](const FrameMsgHdr*, void* msg, void*) {
        *static_cast<CtlScrollMetrics*>(msg) = {20, 30};
        return 0;
    });
    FrameId bar = Make(m_parent, RecClass(1), 0, {100, 100}, {20, 200});
    // Ten positions and a page of ten make the thumb fill the track, so its ends show where the
    // arrows stop: 30 and 200 - 30 = 170.
    CtlScrollSetRange(bar, 0, 9);
    CtlScrollSetSize(bar, 10);
    Step();
    FrameSize size{};
    // The height offered, 50, is less than two arrows of 30 need, so the bar asks for 60 all the
    // same.
    FrameMeasure(&size, bar, {0, 50});
    EXPECT_EQ(size.width, 20);
    EXPECT_EQ(size.height, 60);
    std::vector<FrameRect> thumb = Parts(bar, THUMB);
    ASSERT_EQ(thumb.size(), 1u);
    EXPECT_EQ(thumb[0].bottom, 30);
    EXPECT_EQ(thumb[0].top, 170);
}

// The press itself raises one line step, then the repeat waits about 500 ms and goes on about
// every 100 ms. Clock steps of 10 ms are fine enough to tell the two delays apart, and the
// tolerance of 30 allows for a timer that falls between steps.
TEST_F(CtlScrollTest, AHeldArrowFiresAtOnceAfterHalfASecondThenEveryTenth) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 50);
    MouseTo(bar, 6, 6);   // the end arrow, at the bottom
    Press(0);
    Step(10);
    EXPECT_EQ(CtlScrollGetElement(bar), uint32_t(CTL_SCROLL_ELEMENT_END_ARROW));
    ASSERT_EQ(NoteIds(), (std::vector<uint32_t>{CTL_SCROLL_NOTIFY_LINE_INC}));
    // Times are counted from the press. One step of 10 ms has already passed before the loop,
    // hence ms + 10. The loop ends at 810 ms, which leaves room for shots near 500, 600, 700 and
    // 800.
    std::vector<uint32_t> firedAt;
    for (uint32_t ms = 10; ms <= 800; ms += 10) {
        size_t before = m_notes.size();
        Step(10);
        if (m_notes.size() != before)
            firedAt.push_back(ms + 10);
    }
    ASSERT_GE(firedAt.size(), 3u);
    EXPECT_NEAR(firedAt[0], 500, 30);
    for (size_t i = 1; i < firedAt.size(); ++i)
        EXPECT_NEAR(firedAt[i] - firedAt[i - 1], 100, 30);

    // Off the arrow it pauses; back on it goes on; released it stops.
    MouseTo(bar, 6, 100);
    // 300 ms is three repeat periods, long enough for a repeat that had not paused to show up in
    // the count. The same wait serves for the return to the arrow and for the release.
    size_t count = m_notes.size();
    for (int i = 0; i < 30; ++i)
        Step(10);
    EXPECT_EQ(m_notes.size(), count);
    MouseTo(bar, 6, 6);
    for (int i = 0; i < 30; ++i)
        Step(10);
    EXPECT_GT(m_notes.size(), count);
    Release(0);
    Step();
    EXPECT_EQ(CtlScrollGetElement(bar), uint32_t(CTL_SCROLL_ELEMENT_NONE));
    count = m_notes.size();
    for (int i = 0; i < 30; ++i)
        Step(10);
    EXPECT_EQ(m_notes.size(), count);
    for (const Note& note : m_notes)
        EXPECT_EQ(note.notifyId, uint32_t(CTL_SCROLL_NOTIFY_LINE_INC));
}

// Presses each part and lets go within one turn, well before the repeat delay, so exactly one
// notification is due. The element depends on where the bar is pressed, while the direction it
// reports flips on a reversed bar.
TEST_F(CtlScrollTest, PartsPressedOnceTable) {
    struct Case {
        const char* name;
        uint32_t styles;
        float y;   // where the bar is pressed, from its bottom
        uint32_t element;
        uint32_t notifyId;
    };
    // The thumb of position 50 lies at 12 + 80 = 92 .. 124 from the top.
    const Case cases[] = {
        {"end arrow", 0, 6, CTL_SCROLL_ELEMENT_END_ARROW, CTL_SCROLL_NOTIFY_LINE_INC},
        {"start arrow", 0, 194, CTL_SCROLL_ELEMENT_START_ARROW, CTL_SCROLL_NOTIFY_LINE_DEC},
        {"track after the thumb", 0, 40, CTL_SCROLL_ELEMENT_TRACK_AFTER, CTL_SCROLL_NOTIFY_PAGE_INC},
        {"track before the thumb", 0, 150, CTL_SCROLL_ELEMENT_TRACK_BEFORE, CTL_SCROLL_NOTIFY_PAGE_DEC},
        {"reversed: end arrow", CTL_SCROLL_STYLE_REVERSE, 6, CTL_SCROLL_ELEMENT_END_ARROW, CTL_SCROLL_NOTIFY_LINE_DEC},
        {"reversed: start arrow", CTL_SCROLL_STYLE_REVERSE, 194, CTL_SCROLL_ELEMENT_START_ARROW,
         CTL_SCROLL_NOTIFY_LINE_INC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Position 40 on a reversed bar puts the thumb where position 50 puts it on a plain one,
        // 76 to 108 from the bottom, since 90 - 40 = 50. The presses at 40 and 150 on the plain
        // bar therefore fall on either side of it.
        FrameId bar = Bar(c.styles, {12, 200}, 0, 99, 10, c.styles & CTL_SCROLL_STYLE_REVERSE ? 40 : 50);
        m_notes.clear();
        MouseTo(bar, 6, c.y);
        Press(0);
        Step();
        // Read before the release, as the element goes back to NONE once the button is up.
        EXPECT_EQ(CtlScrollGetElement(bar), c.element);
        Release(0);
        Step();
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{c.notifyId}));
        FrameDestroy(bar);
        Step();
    }
}

// Pressing the thumb raises nothing by itself; moves do, and a move that ends at the position
// already reported stays silent.
TEST_F(CtlScrollTest, DraggingTheThumbRaisesPositions) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 0);
    MouseTo(bar, 6, 170);   // the thumb: 156 .. 188
    Press(0);
    Step();
    EXPECT_EQ(CtlScrollGetElement(bar), uint32_t(CTL_SCROLL_ELEMENT_THUMB));
    EXPECT_TRUE(m_notes.empty());
    MouseTo(bar, 6, 170 - 16);   // 16 units: 10 steps of 1.6
    MouseTo(bar, 6, 170 - 160);
    MouseTo(bar, 6, -500);       // far past the end: clamped
    Release(0);
    Step();
    std::vector<uint32_t> positions;
    for (const Note& note : m_notes) {
        EXPECT_EQ(note.notifyId, uint32_t(CTL_SCROLL_NOTIFY_POSITION));
        positions.push_back(uint32_t(note.value));
    }
    // 160 units are 100 steps, clamped to the last position; further out
    // the position stays and nothing more is raised.
    EXPECT_EQ(positions, (std::vector<uint32_t>{10, 90}));
}

// The same 16 units down as on the plain bar are again 10 steps, but here down leads to lower
// positions: 90 becomes 80.
TEST_F(CtlScrollTest, ADragOnAReversedBarIsMirrored) {
    FrameId bar = Bar(CTL_SCROLL_STYLE_REVERSE, {12, 200}, 0, 99, 10, 90);   // the thumb at the top
    MouseTo(bar, 6, 170);
    Press(0);
    Step();
    MouseTo(bar, 6, 170 - 16);
    Release(0);
    Step();
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0].value, 80u);
}

// Arrow keys give line steps and the page keys page steps, with the direction swapped on a
// reversed bar. Both axes' arrows work on a vertical bar.
TEST_F(CtlScrollTest, KeysTable) {
    struct Case {
        uint32_t vk;
        uint32_t notifyId;
        uint32_t reversed;
    };
    const Case cases[] = {
        {SYS_VK_DOWN, CTL_SCROLL_NOTIFY_LINE_INC, CTL_SCROLL_NOTIFY_LINE_DEC},
        {SYS_VK_RIGHT, CTL_SCROLL_NOTIFY_LINE_INC, CTL_SCROLL_NOTIFY_LINE_DEC},
        {SYS_VK_UP, CTL_SCROLL_NOTIFY_LINE_DEC, CTL_SCROLL_NOTIFY_LINE_INC},
        {SYS_VK_LEFT, CTL_SCROLL_NOTIFY_LINE_DEC, CTL_SCROLL_NOTIFY_LINE_INC},
        {SYS_VK_NEXT, CTL_SCROLL_NOTIFY_PAGE_INC, CTL_SCROLL_NOTIFY_PAGE_DEC},
        {SYS_VK_PRIOR, CTL_SCROLL_NOTIFY_PAGE_DEC, CTL_SCROLL_NOTIFY_PAGE_INC},
    };
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 50);
    // Stands at x 300, clear of the first bar. It is never given a range, page or position: a key
    // raises its notification whatever the position is.
    FrameId reversed = Make(m_parent, CtlScrollProc, CTL_SCROLL_STYLE_REVERSE, {300, 100}, {12, 200});
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Keys go to the focused frame, so the focus moves between the two bars for each row.
        FrameSetFocus(bar);
        m_notes.clear();
        Tap(c.vk);
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{c.notifyId}));
        FrameSetFocus(reversed);
        m_notes.clear();
        Tap(c.vk);
        EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{c.reversed}));
    }
}

// A smooth scroll raises a run of positions and relies on the parent to set them, which Follow
// does after each clock step. The 40 steps of 16 ms last 640 ms, well past the quarter second it
// should take.
TEST_F(CtlScrollTest, ASmoothScrollEasesOverAQuarterSecond) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 0);
    CtlScrollScrollSmooth(bar, 40);
    std::vector<uint32_t> positions;
    for (int i = 0; i < 40; ++i) {
        Step(16);
        Follow(bar);
    }
    for (const Note& note : m_notes)
        positions.push_back(uint32_t(note.value));
    ASSERT_GE(positions.size(), 10u);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The sum of rounded partial moves may miss the 40 asked for by a little, so 3 either way is
    // accepted.
    EXPECT_NEAR(double(positions.back()), 40.0, 3.0);
    // The first move has to be larger than the last one. 250 ms hold about 16 ticks of 16 ms, so
    // 17 positions are the most that fit.
    EXPECT_GT(positions[1] - positions[0], positions.back() - positions[positions.size() - 2]) << "eases out";
    EXPECT_LE(positions.size(), 17u) << "done after 0.25 s";

    // A press cancels a running one.
    m_notes.clear();
    m_followed = 0;
    CtlScrollScrollSmooth(bar, -30);
    Step(16);
    Step(16);
    EXPECT_GT(m_notes.size(), 0u);
    MouseTo(bar, 6, 100);
    Press(0);
    Step(16);   // its tick may come before the press in this turn
    // Counting starts after the turn of the press, and position notes alone are counted from here,
    // so a line or page step raised by the press itself would not matter.
    size_t count = m_notes.size();
    Release(0);
    for (int i = 0; i < 20; ++i)
        Step(16);
    size_t positionsAfter = 0;
    for (size_t i = count; i < m_notes.size(); ++i)
        if (m_notes[i].notifyId == CTL_SCROLL_NOTIFY_POSITION)
            ++positionsAfter;
    EXPECT_EQ(positionsAfter, 0u);
}

// A range that has to move into view takes the nearest position that shows it: 40 to 45 gives 45 -
// 10 = 35, and 5 to 25, longer than the page, gives 25 - 10 = 15. A start of 200 is cut to the
// last position, 90.
TEST_F(CtlScrollTest, ShowRangeTable) {
    struct Case {
        uint32_t first, last;
        int64_t expected;   // -1: nothing raised
    };
    // Page 10 at position 20: positions 20 .. 30 are in view.
    const Case cases[] = {
        {22, 25, -1},  // already in view
        {15, 35, -1},  // wider than the view around it
        {40, 45, 35},  // after, fits: its end at the bottom
        {40, 60, 40},  // after, too long: its start at the top
        {10, 15, 10},  // before, fits: its start at the top
        {5, 25, 15},   // before, too long: its end at the bottom
        {95, 99, 89},
        {200, 300, 90},   // clamped
    };
    // One bar serves all rows. Nothing sets the raised positions back on it, so each row is worked
    // from position 20.
    FrameId bar = Bar(0, {12, 200}, 0, 99, 10, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        m_notes.clear();
        CtlScrollShowRange(bar, c.first, c.last);
        if (c.expected < 0) {
            EXPECT_TRUE(m_notes.empty());
        } else {
            // No Step comes before this: the notification is raised during the call itself.
            ASSERT_EQ(m_notes.size(), 1u);
            EXPECT_EQ(m_notes[0].notifyId, uint32_t(CTL_SCROLL_NOTIFY_POSITION));
            EXPECT_EQ(int64_t(m_notes[0].value), c.expected);
        }
    }
    EXPECT_ASSERT(CtlScrollShowRange(bar, 5, 4), "range.max >= range.min");
}

// Range, page and position hold each other in bounds: a change to the range or page clamps the
// position again. From 90, a range of 0 to 49 with a page of 10 leaves 49 - 10 + 1 = 40, and a
// page of 50 leaves 0.
TEST_F(CtlScrollTest, SizesPositionsAndRanges) {
    FrameId bar = Bar(0, {12, 200}, 0, 99, 0, 0);
    EXPECT_EQ(CtlScrollGetSize(bar), 1u) << "0 is stored as 1";
    CtlScrollSetSize(bar, 1);
    EXPECT_EQ(CtlScrollGetSize(bar), 1u);
    CtlScrollSetSize(bar, 10);
    CtlScrollSetPos(bar, 95);
    EXPECT_EQ(CtlScrollGetPos(bar), 90u);
    CtlScrollSetRange(bar, 0, 49);
    EXPECT_EQ(CtlScrollGetPos(bar), 40u) << "clamped again";
    EXPECT_TRUE(CtlScrollIsNeeded(bar));
    CtlScrollSetSize(bar, 50);
    EXPECT_FALSE(CtlScrollIsNeeded(bar));
    EXPECT_EQ(CtlScrollGetPos(bar), 0u) << "a page of everything: the minimum";
    CtlScrollRange range{};
    CtlScrollGetRange(bar, &range);
    EXPECT_EQ(range.min, 0u);
    EXPECT_EQ(range.max, 49u);
    EXPECT_TRUE(m_notes.empty()) << "setting raises nothing";
    EXPECT_ASSERT(CtlScrollSetRange(bar, 5, 4), "range.max >= range.min");
}

}  // namespace
}  // namespace ctltest
