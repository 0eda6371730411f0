// The placement container: children at their own size, pinned to the edge
// of the container nearest its parent's edge, centred when the centre is
// nearest.
#include "ui/queue/uiplacement.h"

#include "engine/frame/frame_testing.h"
#include "ui/shell/uiapi.h"

namespace {

using frametest::FrameTest;
using frametest::MakeFrame;
using frametest::RecOn;

constexpr uint32_t CHILD_CLASS = 1;

class UiPlacementTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        frametest::RecReset();
        RecOn(CHILD_CLASS, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, void* msg, void*) {
            *static_cast<FrameMsgMeasure*>(msg)->size = {40, 20};
            return 0;
        });
        m_parent = FrameCreate(0, 0, 1, FrameDefProc, 0, nullptr);
        FrameSetRect(m_parent, {0, 0}, {1000, 600});
        m_container = FrameCreate(m_parent, 0, 2, UiPlacementContainerProc, 0, nullptr);
    }
    void TearDown() override {
        frametest::RecReset();
        FrameTest::TearDown();
    }
    // The child's bottom-left corner in the container.
    FramePoint ChildPos(FrameId child) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetRects(child, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(size.width, 40);
        EXPECT_EQ(size.height, 20);
        return pos;
    }
    FrameId m_parent = 0;
    FrameId m_container = 0;
};

TEST_F(UiPlacementTest, ChildrenPinToTheNearestEdgeOrCentre) {
    const FrameId child = UiPlacementContainerCreateItem(m_container, 0, 5, frametest::RecClass(CHILD_CLASS), 0);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(UiPlacementContainerGetItem(m_container, 5), child);
    EXPECT_EQ(UiPlacementContainerGetItem(m_container, 6), 0u);
    EXPECT_TRUE(FrameTestStyles(child, UI_PLACEMENT_ITEM_STYLES) == UI_PLACEMENT_ITEM_STYLES);
    // The container (200 x 100) at places in its 1000 x 600 parent; y grows
    // upwards, so "top" puts the child at the container's top edge.
    struct Case {
        FramePoint at;
        FramePoint child;
    } cases[] = {
        {{0, 0}, {0, 0}},            // bottom left
        {{800, 500}, {160, 80}},     // top right
        {{400, 250}, {80, 40}},      // centred both ways
        {{790, 250}, {160, 40}},     // right, centred vertically
        {{10, 480}, {0, 80}},        // left, top
        {{400, 10}, {80, 0}},        // centred, bottom
    };
    for (const Case& c : cases) {
        FrameSetRect(m_container, c.at, {200, 100});
        Step();
        Step();
        const FramePoint pos = ChildPos(child);
        EXPECT_EQ(pos.x, c.child.x) << c.at.x << "," << c.at.y;
        EXPECT_EQ(pos.y, c.child.y) << c.at.x << "," << c.at.y;
    }
}

TEST_F(UiPlacementTest, FillsItsSpaceAndLetsTheMouseThrough) {
    FrameSize desired = {};
    FrameMeasure(&desired, m_container, {300, 120});
    EXPECT_EQ(desired.width, 300);
    EXPECT_EQ(desired.height, 120);
    EXPECT_EQ(FrameSetMouseFlags(m_container, 0, 0), 0u);
}

TEST_F(UiPlacementTest, HiddenChildrenArePlacedToo) {
    const FrameId hidden =
        UiPlacementContainerCreateItem(m_container, FRAME_STYLE_HIDDEN, 7, frametest::RecClass(CHILD_CLASS), 0);
    FrameSetRect(m_container, {800, 500}, {200, 100});
    Step();
    const FramePoint pos = ChildPos(hidden);
    EXPECT_EQ(pos.x, 160);
    EXPECT_EQ(pos.y, 80);
    FrameSendMsg(m_container, UI_PLACEMENT_MSG_DESTROY_ITEM, reinterpret_cast<void*>(intptr_t(7)), nullptr);
    EXPECT_FALSE(FrameIsValid(hidden));
}

}  // namespace
