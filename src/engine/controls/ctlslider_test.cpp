// The slider: values at the limits of its range, keys, dragging the thumb,
// holding the mouse on the track, drawing and measuring.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctlslider.h"

#include <algorithm>
#include <climits>

namespace ctltest {
namespace {

constexpr uint32_t PRESSED = CTL_SLIDER_NOTIFY_PRESSED;
constexpr uint32_t CHANGED = CTL_SLIDER_NOTIFY_CHANGED;
constexpr uint32_t RELEASED = CTL_SLIDER_NOTIFY_RELEASED;
// This colour is how the tests tell the thumb from the track. ThumbLeft looks for a drawn item in
// exactly this colour, so another thumb colour in the control's own painting would make it return
// -1.
constexpr uint32_t THUMB_ARGB = 0xFF808080;

// A horizontal slider whose thumb (8 wide) travels 100 units.
class CtlSliderTest : public CtlTest {
protected:
    // The range is a local passed by address as the create parameter, so it has to be read before
    // this returns. With the default width of 108 one unit of travel is one percent: in a range of
    // 0..10 each step moves the thumb by 10.
    FrameId Slider(int32_t min, int32_t max, uint32_t styles = 0, FrameSize size = {108, 16}) {
        CtlSliderRange range{min, max};
        FrameId slider = Make(m_parent, CtlSliderProc, styles, {100, 100}, size, 0, reinterpret_cast<uintptr_t>(&range));
        Step();
        return slider;
    }
    // The thumb's left edge relative to the slider, -1 when not drawn.
    float ThumbLeft(FrameId slider) {
        // Drawn rectangles are in the parent's space, so the 100 taken off is the x position
        // Slider gives the control. The thumb at the minimum yields 0.
        for (const GrReadbackDrawn& drawn : DrawnIn(slider))
            if (drawn.color == THUMB_ARGB)
                return drawn.rect.left - 100;
        return -1;
    }
    std::vector<uintptr_t> Values(uint32_t notifyId) const {
        std::vector<uintptr_t> values;
        for (const Note& note : m_notes)
            if (note.notifyId == notifyId)
                values.push_back(note.value);
        return values;
    }
};

// The sign is kept while widening, so -5 becomes the largest word minus 4. Passing through
// uint32_t would give 4294967291 on a 64-bit build, which is a different word.
uintptr_t Word(int32_t value) { return uintptr_t(intptr_t(value)); }

// From INT_MIN, the values -1 and 0 lie 2147483647 and 2147483648 apart from the minimum, and a
// float rounds both to the same number. The case 7..7 has a span of zero, by which nothing can be
// divided.
TEST_F(CtlSliderTest, ValuesAtTheLimitsOfTheRange) {
    struct Case {
        int32_t min;
        int32_t max;
        int32_t value;
    };
    // Ranges whose span passes 32 bits, and a range of one value.
    const Case cases[] = {
        {0, 10, 0},
        {0, 10, 10},
        {-5, 5, -5},
        {-5, 5, 3},
        {INT_MIN, INT_MAX, INT_MIN},
        {INT_MIN, INT_MAX, INT_MAX},
        {INT_MIN, INT_MAX, 0},
        {INT_MIN, INT_MAX, -1},
        {INT_MAX - 1, INT_MAX, INT_MAX},
        {INT_MIN, INT_MIN + 1, INT_MIN},
        {7, 7, 7},
    };
    FrameId slider = Slider(0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.min << ".." << c.max);
        // The range has to come first, because a value outside the current range asserts: INT_MAX
        // would fail against the 0..10 the slider starts with.
        CtlSliderSetRange(slider, c.min, c.max);
        CtlSliderSetValue(slider, c.value);
        EXPECT_EQ(CtlSliderGetValue(slider), c.value);
    }
    EXPECT_TRUE(m_notes.empty()) << "values set by message are not reported";
}

TEST_F(CtlSliderTest, AValueOutsideTheRangeIsAFault) {
    FrameId slider = Slider(0, 10);
    EXPECT_ASSERT(CtlSliderSetValue(slider, -1), "value >= m_range.min");
    EXPECT_ASSERT(CtlSliderSetValue(slider, 11), "value <= m_range.max");
    // Both pointers are null here, so the message has nowhere to put the value and asserts.
    EXPECT_ASSERT(FrameSendMsg(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, nullptr), "value");
}

TEST_F(CtlSliderTest, ANewRangeKeepsTheFraction) {
    FrameId slider = Slider(0, 10);
    CtlSliderSetValue(slider, 5);
    // The value 5 is 0.5 of 0..10, and 100 + 0.5 * 100 gives 150. A caller that wants a certain
    // value after changing the range has to set it afterwards.
    CtlSliderSetRange(slider, 100, 200);
    EXPECT_EQ(CtlSliderGetValue(slider), 150);
}

TEST_F(CtlSliderTest, KeysStepAndStopAtTheEnds) {
    FrameId slider = Slider(0, 3);
    FrameSetFocus(slider);
    Tap(SYS_VK_RIGHT);
    // Right and Down both step up, Left and Up both step down, whatever the direction of the
    // track.
    Tap(SYS_VK_DOWN);
    EXPECT_EQ(CtlSliderGetValue(slider), 2);
    Tap(SYS_VK_RIGHT);
    Tap(SYS_VK_RIGHT);
    EXPECT_EQ(CtlSliderGetValue(slider), 3) << "stops at the maximum";
    Tap(SYS_VK_LEFT);
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    Tap(SYS_VK_UP);
    EXPECT_EQ(CtlSliderGetValue(slider), 0) << "stops at the minimum";
    // Eight taps give six notifications: the fourth tap at 3 and the last one at 0 change nothing
    // and so report nothing.
    EXPECT_EQ(Values(CHANGED), (std::vector<uintptr_t>{1, 2, 3, 2, 1, 0}));
}

TEST_F(CtlSliderTest, ADraggedThumbRestsOnStepsAndSnapsOnRelease) {
    FrameId slider = Slider(0, 10);
    EXPECT_EQ(ThumbLeft(slider), 0);
    MouseTo(slider, 4, 8);   // the thumb's centre
    Press(0);
    Step();
    // The thumb was taken at its centre, so its left edge would be at 53. That is 5.3 steps, which
    // rounds to 5 and puts the drawn thumb at 50.
    MouseTo(slider, 4 + 53, 8);   // 0.53 of the travel
    EXPECT_EQ(CtlSliderGetValue(slider), 5);
    EXPECT_EQ(ThumbLeft(slider), 50) << "on step 5, not at 53";
    Release(0);
    Step();
    EXPECT_EQ(CtlSliderGetValue(slider), 5);
    EXPECT_EQ(NoteIds(), (std::vector<uint32_t>{PRESSED, CHANGED, RELEASED}));
    EXPECT_EQ(Values(RELEASED), (std::vector<uintptr_t>{5}));

    // Snapped to exactly 0.5: a key step lands on 6 rather than rounding
    // 0.53 + 0.1 to 6 and the next to 7 early.
    FrameSetFocus(slider);
    Tap(SYS_VK_RIGHT);
    EXPECT_EQ(CtlSliderGetValue(slider), 6);
    EXPECT_EQ(ThumbLeft(slider), 60);
}

TEST_F(CtlSliderTest, ADragPastTheEndsStopsThere) {
    FrameId slider = Slider(-5, 5);
    CtlSliderSetValue(slider, 0);
    Step();
    // Value 0 in -5..5 is half the travel, so the thumb spans 50 to 58 and x = 54 is its centre.
    // The press therefore starts a drag and not a step along the track.
    MouseTo(slider, 54, 8);
    Press(0);
    Step();
    MouseTo(slider, 300, 8);
    EXPECT_EQ(CtlSliderGetValue(slider), 5);
    MouseTo(slider, -200, 8);
    EXPECT_EQ(CtlSliderGetValue(slider), -5);
    Release(0);
    Step();
    // Each move is a single jump, so no values between the ends are reported.
    EXPECT_EQ(Values(CHANGED), (std::vector<uintptr_t>{5, Word(-5)}));
    EXPECT_EQ(Values(RELEASED), (std::vector<uintptr_t>{Word(-5)}));
}

TEST_F(CtlSliderTest, HoldingOnTheTrackStepsTowardThePointer) {
    FrameId slider = Slider(0, 10);
    // The thumb covers 0 to 8 at this point, so the press lands on the track. 84 is where the
    // thumb's centre will be at value 8.
    MouseTo(slider, 4 + 80, 8);   // step 8
    Press(0);
    // No time passes in this step, so the first change comes from the press and not from the
    // repeat timer.
    Step(0);
    EXPECT_EQ(CtlSliderGetValue(slider), 1) << "one step at once";
    // When each later step comes: the first after a quarter second, then
    // one every tenth (the whole range in a second).
    std::vector<int> changedAtMs;
    int32_t last = 1;
    // The last step is due near 250 + 6 * 100 = 850 ms. The remaining time shows that the thumb
    // stays at 8 while the button is still held.
    for (int ms = 10; ms <= 1500; ms += 10) {
        Step(10);
        int32_t value = CtlSliderGetValue(slider);
        if (value != last)
            changedAtMs.push_back(ms);
        last = value;
    }
    EXPECT_EQ(last, 8) << "stops on the pointer";
    // The steps to 2 through 8 remain after the first. This is an ASSERT because the next line
    // reads the first entry.
    ASSERT_EQ(changedAtMs.size(), 7u);
    EXPECT_NEAR(changedAtMs[0], 250, 40);
    for (size_t i = 1; i < changedAtMs.size(); ++i)
        EXPECT_NEAR(changedAtMs[i] - changedAtMs[i - 1], 100, 30);
    Release(0);
    Step();
    EXPECT_EQ(Values(RELEASED), (std::vector<uintptr_t>{8}));
    EXPECT_EQ(Values(CHANGED), (std::vector<uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(CtlSliderTest, AVerticalSliderRunsUpFromTheBottom) {
    // y grows upward. The thumb takes 16 of the 116 units, which leaves 100 of travel, so moving
    // up by 70 from its centre gives 7.
    FrameId slider = Slider(0, 10, CTL_SLIDER_STYLE_VERTICAL, {16, 116});
    MouseTo(slider, 8, 8);   // the thumb at the bottom
    Press(0);
    Step();
    MouseTo(slider, 8, 8 + 70);
    Release(0);
    Step();
    EXPECT_EQ(Values(RELEASED), (std::vector<uintptr_t>{7}));
}

// ThumbLeft can't find the thumb in this state, since it searches for the enabled colour.
TEST_F(CtlSliderTest, TheThumbIsGreyWhileDisabled) {
    FrameId slider = Slider(0, 10);
    FrameEnable(slider, 0);
    Step();
    std::vector<uint32_t> colours = ColoursIn(slider);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), THUMB_ARGB), 0);
    EXPECT_EQ(std::count(colours.begin(), colours.end(), 0xFFC8C8C8u), 2) << "track and thumb";
}

// A range of 0..10 counts as ten steps, not eleven values: 10 * 16 / 2 = 80 along a horizontal
// track and 10 * 8 / 2 = 40 along a vertical one. The size the slider was made with plays no part.
TEST_F(CtlSliderTest, MeasuresHalfTheBarThicknessPerStep) {
    struct Case {
        uint32_t styles;
        FrameSize size;
    };
    const Case cases[] = {
        {0, {10 * 16 / 2, 16}},
        {CTL_SLIDER_STYLE_VERTICAL, {8, 10 * 8 / 2}},
    };
    for (const Case& c : cases) {
        FrameId slider = Slider(0, 10, c.styles);
        FrameSize size{};
        FrameMeasure(&size, slider, {1000, 1000});
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        FrameDestroy(slider);
    }
}

}  // namespace
}  // namespace ctltest
