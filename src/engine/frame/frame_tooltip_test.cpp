// Tooltips: when the tip opens and closes as the mouse moves, where it is
// placed next to its owner, and what it is created with. At 1024 x 768 a UI
// unit is a pixel, so window pixel (x, y) is UI point (x, 767 - y).
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

#include <cstring>
#include <vector>

namespace frametest {
namespace {

// Recording class 1 is the tip: 40 x 20 units.
class FrameTooltipTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        RecOn(1, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, void* msg, void*) {
            *static_cast<FrameMsgMeasure*>(msg)->size = {40, 20};
            return 0;
        });
    }
    FrameId Box(float x, float y, float w, float h, FrameId parent = 0, uint32_t n = 0) {
        FrameId id = MakeFrame(parent, n);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }
    void MoveTo(int32_t x, int32_t y) {
        Mouse(x, 767 - y);
        Step();
    }
    static FrameId Tip() { return FrameGetChild(0, -1); }
    static FrameRect TipRect() {
        FrameRect outer{};
        FrameGetOuterRect(&outer, Tip());
        return outer;
    }
    // The create parameter the tip's class got.
    static uintptr_t TipCreateParam() {
        for (const Msg& m : RecLog())
            if (m.cls == 1 && m.msgId == FRAME_MSG_CREATE)
                return m.word;
        return 0;
    }
};

TEST_F(FrameTooltipTest, PlacementByAnchorAndAlign) {
    struct Case {
        uint32_t anchor, align;
        FramePoint offset;
        float x, y;   // the tip's bottom-left corner
    };
    // The owner's outer rect is (100, 100)-(300, 200); the tip is 40 x 20.
    const Case cases[] = {
        {FRAME_TIP_ANCHOR_DEFAULT, FRAME_TIP_ALIGN_DEFAULT, {0, 0}, 300, 200},
        {FRAME_TIP_LEFT, FRAME_TIP_RIGHT, {0, 0}, 60, 140},
        {0, 0, {0, 0}, 180, 140},
        {FRAME_TIP_BOTTOM, FRAME_TIP_TOP, {0, 0}, 180, 80},
        {FRAME_TIP_LEFT | FRAME_TIP_RIGHT | FRAME_TIP_BOTTOM | FRAME_TIP_TOP,
         FRAME_TIP_LEFT | FRAME_TIP_RIGHT | FRAME_TIP_BOTTOM | FRAME_TIP_TOP, {0, 0}, 100, 100},
        {FRAME_TIP_RIGHT | FRAME_TIP_BOTTOM, FRAME_TIP_RIGHT | FRAME_TIP_TOP, {5, -5}, 265, 75},
    };
    FrameId owner = Box(100, 100, 200, 100);
    FrameId other = Box(600, 600, 50, 50);
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    Step();
    for (const Case& c : cases) {
        FrameSetTooltipParams(owner, c.anchor, c.align, c.offset);
        MoveTo(620, 620);
        EXPECT_FALSE(Tip());
        MoveTo(150, 150);
        ASSERT_TRUE(Tip()) << c.anchor << " " << c.align;
        Step();
        FrameRect r = TipRect();
        EXPECT_EQ(r.left, c.x) << c.anchor << " " << c.align;
        EXPECT_EQ(r.bottom, c.y) << c.anchor << " " << c.align;
        EXPECT_EQ(r.right - r.left, 40);
        EXPECT_EQ(r.top - r.bottom, 20);
    }
    (void)other;
}

TEST_F(FrameTooltipTest, TheTipOpensOverItsOwnerAndClosesElsewhere) {
    FrameId owner = Box(100, 100, 200, 100);
    FrameId child = Box(10, 10, 50, 50, owner);
    FrameId plain = Box(400, 100, 100, 100);
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    EXPECT_TRUE(FrameHasTooltip(owner));
    EXPECT_FALSE(FrameHasTooltip(plain));
    Step();
    MoveTo(250, 180);
    FrameId tip = Tip();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(FrameTestStyles(tip, FRAME_STYLE_POPUP));
    // The tip is never hit: over its area the mouse is over the root,
    // another frame, and the tip closes.
    Step();
    MoveTo(305, 205);
    EXPECT_EQ(FrameGetMouseFocus(), FrameGetRoot()->msg.m_id);
    EXPECT_FALSE(Tip());
    MoveTo(250, 180);
    // A child of the owner is another frame: the tip closes.
    MoveTo(120, 120);
    EXPECT_EQ(FrameGetMouseFocus(), child);
    EXPECT_FALSE(Tip());
    MoveTo(250, 180);
    ASSERT_TRUE(Tip());
    MoveTo(450, 150);
    EXPECT_FALSE(Tip());

    // Cleared while open: it closes and stays closed while the mouse stays.
    MoveTo(250, 180);
    ASSERT_TRUE(Tip());
    FrameClearTooltip(owner);
    EXPECT_FALSE(Tip());
    EXPECT_FALSE(FrameHasTooltip(owner));
    MoveTo(251, 181);
    EXPECT_FALSE(Tip());
    // Set again while its owner is offered: it opens at once.
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    EXPECT_TRUE(Tip());
    // The owner's destruction takes its tip along.
    FrameDestroy(owner);
    EXPECT_FALSE(Tip());
    Step();
}

TEST_F(FrameTooltipTest, AChildOfTheTipThatTakesTheMouseKeepsIt) {
    FrameId owner = Box(100, 100, 200, 100);
    RecOn(1, FRAME_MSG_CREATED, [](const FrameMsgHdr* hdr, void*, void*) {
        FrameId inner = MakeFrame(hdr->frameId, 2);
        FrameSetRect(inner, {0, 0}, {40, 20});
        return 0;
    });
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    Step();
    MoveTo(250, 180);
    FrameId tip = Tip();
    ASSERT_TRUE(tip);
    Step();
    MoveTo(310, 210);
    EXPECT_TRUE(FrameContains(tip, FrameGetMouseFocus()));
    EXPECT_EQ(Tip(), tip);
}

TEST_F(FrameTooltipTest, CreateDataIsCopiedOnlyWithAByteCount) {
    FrameId owner = Box(100, 100, 200, 100);
    char data[8] = "first";
    FrameSetTooltip(owner, 0, RecClass(1), data, 0);
    Step();
    MoveTo(150, 150);
    EXPECT_EQ(TipCreateParam(), reinterpret_cast<uintptr_t>(data));

    MoveTo(600, 600);
    RecClear();
    FrameSetTooltip(owner, 0, RecClass(1), data, sizeof(data));
    std::strcpy(data, "second");
    MoveTo(150, 150);
    uintptr_t param = TipCreateParam();
    ASSERT_TRUE(param);
    EXPECT_NE(param, reinterpret_cast<uintptr_t>(data));
    EXPECT_STREQ(reinterpret_cast<const char*>(param), "first");
}

TEST_F(FrameTooltipTest, ParamsAloneShowNothingAndAreKeptBySetTooltip) {
    FrameId owner = Box(100, 100, 200, 100);
    FrameSetTooltipParams(owner, 0, 0, {0, 0});
    EXPECT_FALSE(FrameHasTooltip(owner));
    Step();
    MoveTo(150, 150);
    EXPECT_FALSE(Tip());
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    ASSERT_TRUE(Tip());
    Step();
    EXPECT_EQ(TipRect().left, 180) << "centred, as the params said";
}

// The old tip's destruction destroys the frame the mouse came to: nothing
// is shown and nothing is left pointing at it.
TEST_F(FrameTooltipTest, AnOwnerDestroyedWhileTheOldTipCloses) {
    FrameId first = Box(100, 100, 100, 100);
    FrameId second = Box(400, 100, 100, 100);
    FrameSetTooltip(first, 0, RecClass(1), nullptr, 0);
    FrameSetTooltip(second, 0, RecClass(1), nullptr, 0);
    Step();
    MoveTo(150, 150);
    ASSERT_TRUE(Tip());
    RecOn(1, FRAME_MSG_DESTROY, [second](const FrameMsgHdr*, void*, void*) {
        FrameDestroy(second);
        return 0;
    });
    MoveTo(450, 150);
    EXPECT_FALSE(FrameIsValid(second));
    EXPECT_FALSE(Tip());
    RecOn(1, FRAME_MSG_DESTROY, nullptr);
    MoveTo(150, 150);
    EXPECT_TRUE(Tip());
}

// The tip's own creation may take the tip away (its class clears or sets its
// owner's tooltip, say): the tip goes as soon as it is created, and a new
// one waits for the mouse to move on.
TEST_F(FrameTooltipTest, ATipTakenAwayWhileItIsCreatedGoesOnceCreated) {
    FrameId owner = Box(100, 100, 200, 100);
    FrameId other = Box(400, 100, 100, 100);
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    FrameSetTooltip(other, 0, RecClass(1), nullptr, 0);
    Step();
    for (bool setAgain : {false, true}) {
        SCOPED_TRACE(setAgain ? "set again" : "cleared");
        RecOn(1, FRAME_MSG_CREATE, [owner, setAgain](const FrameMsgHdr*, void*, void*) {
            if (setAgain)
                FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
            else
                FrameClearTooltip(owner);
            return 0;
        });
        RecClear();
        MoveTo(250, 180);
        EXPECT_FALSE(Tip());
        uint32_t created = 0;
        uint32_t destroyed = 0;
        for (const Msg& m : RecLog()) {
            created += m.cls == 1 && m.msgId == FRAME_MSG_CREATE;
            destroyed += m.cls == 1 && m.msgId == FRAME_MSG_DESTROY;
        }
        EXPECT_EQ(created, 1u);
        EXPECT_EQ(destroyed, 1u);
        RecOn(1, FRAME_MSG_CREATE, nullptr);
        MoveTo(450, 150);
        EXPECT_TRUE(Tip());
        // Back over the owner, its tip opens again if it still has one.
        MoveTo(250, 180);
        EXPECT_EQ(Tip() != 0, setAgain);
        MoveTo(600, 600);
        FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    }
}

// The tip closes while its owner's parts are torn down; its handlers may ask
// for the owner to get keys (a registration, the characters, the focus, the
// key capture): the owner is already going and refuses them all.
TEST_F(FrameTooltipTest, AGoingOwnerTakesNoKeysFromItsClosingTip) {
    FrameId owner = Box(100, 100, 200, 100);
    FrameSetTooltip(owner, 0, RecClass(1), nullptr, 0);
    RecOn(1, FRAME_MSG_DESTROY, [owner](const FrameMsgHdr*, void*, void*) {
        if (FrameIsValid(owner)) {
            FrameRegisterKey(owner, 5, 0);
            FrameRegisterChars(owner, 0);
            EXPECT_EQ(FrameSetFocus(owner), 0u);
            FrameCaptureAllKeys(owner, 0);
        }
        return 0;
    });
    Step();
    MoveTo(250, 180);
    ASSERT_TRUE(Tip());
    FrameDestroy(owner);
    EXPECT_FALSE(FrameIsValid(owner));
    EXPECT_FALSE(Tip());
    EXPECT_EQ(FrameGetFocus(), 0u);
    Step();
}

}  // namespace
}  // namespace frametest
