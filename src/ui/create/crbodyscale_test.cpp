// The body scale page: the slider holds the height (-8..7) in both
// directions, and stands beside the creation model, placed again when the
// model's extent on screen moves by more than a tenth and faded out while
// the model is off the screen.
#include "engine/controls/ctlslider.h"
#include "ui/create/crcreate_fixture.h"

namespace crtest {
namespace {

class CrBodyScaleTest : public CrFrameFixture {
protected:
    void ToBodyState() {
        Open();
        Do([this] { Context().SetState(CREATE_STATE_BODY); });
        m_page = Child(CHAR_CREATE_CHILD_BODY_SCALE);
        ASSERT_NE(m_page, 0u);
        m_slider = FrameGetChild(m_page, 1);
        ASSERT_NE(m_slider, 0u);
    }
    int32_t SliderValue() {
        int32_t value = 99;
        Do([&, this] { value = CtlSliderGetValue(m_slider); });
        return value;
    }
    // The slider's rectangle in the page.
    FrameRect SliderRect() {
        FramePoint pos{};
        FrameSize size{}, parent{};
        uint32_t anchors = 0;
        FrameGetRects(m_slider, &pos, &size, &parent, &anchors);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }

    FrameId m_page = 0, m_slider = 0;
};

TEST_F(CrBodyScaleTest, TheSliderAndTheHeightFollowEachOther) {
    ToBodyState();
    EXPECT_EQ(SliderValue(), Context().GetHeight());
    struct Case {
        uint32_t notifyId;
        int32_t value;
        int32_t height;   // the height afterwards
    };
    const Case cases[] = {
        {CTL_SLIDER_NOTIFY_CHANGED, -8, -8}, {CTL_SLIDER_NOTIFY_CHANGED, 7, 7}, {CTL_SLIDER_NOTIFY_RELEASED, 0, 0},
        {CTL_SLIDER_NOTIFY_CHANGED, 9, 0},   // not a height: ignored
        {CTL_SLIDER_NOTIFY_PRESSED, 3, 0},   // a press sets nothing
    };
    for (const Case& c : cases) {
        Do([=, this] { FrameNotifyParent(m_slider, c.notifyId, uintptr_t(intptr_t(c.value)), nullptr); });
        EXPECT_EQ(Context().GetHeight(), c.height) << c.value;
    }
    // A height set elsewhere (another sex's looks) moves the slider.
    Do([this] { Context().SetAppearanceValue(CHAR_APPEARANCE_HEIGHT, uint32_t(-3)); });
    EXPECT_EQ(SliderValue(), -3);
}

TEST_F(CrBodyScaleTest, TheSliderStandsBesideTheModelAndFadesWhileItIsOffScreen) {
    s_extent[0] = -0.5f;
    s_extent[1] = 0.5f;
    ToBodyState();
    Settle(4);
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    const FrameRect first = SliderRect();
    // From a quarter up the screen to three quarters, with half a thumb over.
    EXPECT_NEAR(first.bottom, screen.height * 0.25f - 16, 1.0f);
    EXPECT_NEAR(first.top, screen.height * 0.75f + 16, 1.0f);
    EXPECT_NEAR(first.right - first.left, screen.width * 0.5f, 1.0f);
    // A move of less than a tenth leaves it; more places it again.
    s_extent[1] = 0.54f;
    Settle(2);
    EXPECT_NEAR(SliderRect().top, first.top, 0.5f);
    s_extent[1] = 0.6f;
    Settle(2);
    EXPECT_NEAR(SliderRect().top, screen.height * 0.8f + 16, 1.0f);
    // Off the screen: faded out over a second, back when the model is.
    s_extent[0] = s_extent[1] = 0;
    Settle(80);
    EXPECT_EQ(FrameGetOpacity(m_slider), 0.0f);
    s_extent[0] = -0.5f;
    s_extent[1] = 0.5f;
    Settle(80);
    EXPECT_EQ(FrameGetOpacity(m_slider), 1.0f);
}

}  // namespace
}  // namespace crtest
