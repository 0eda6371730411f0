// Mouse routing from OS input to frame messages: hover, capture, modal
// frames, ephemeral popups, drag and drop and releases. At 1024 x 768 a UI
// unit is a pixel, so window pixel (x, y) is UI point (x, 767 - y).
#include "engine/frame/frame_record.h"
#include "engine/frame/frame_testing.h"

#include <vector>

namespace frametest {
namespace {

struct MouseGot {
    FrameId frame;
    uint32_t msgId;
    FrameMsgMouse mouse;
};

class FrameMouseTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        for (uint32_t n = 0; n < 4; ++n)
            for (uint32_t id : {FRAME_MSG_MOUSE_DOWN, FRAME_MSG_MOUSE_MOVE, FRAME_MSG_MOUSE_UP,
                                FRAME_MSG_MOUSE_WHEEL, FRAME_MSG_MOUSE_DELTA})
                RecOn(n, id, [this](const FrameMsgHdr* hdr, void* msg, void*) {
                    m_got.push_back({hdr->frameId, hdr->msgId, *static_cast<FrameMsgMouse*>(msg)});
                    return 0;
                });
    }
    // A frame at (x, y) (UI bottom-left) of w x h under parent.
    FrameId Box(FrameId parent, float x, float y, float w, float h, uint32_t n = 0, uint32_t styles = 0) {
        FrameId id = MakeFrame(parent, n, styles);
        FrameSetRect(id, {x, y}, {w, h});
        return id;
    }
    // Moves to UI point (x, y) and runs a turn.
    void MoveTo(int32_t x, int32_t y) {
        Mouse(x, 767 - y);
        Step();
    }
    std::vector<uint32_t> IdsOf(FrameId frame) {
        std::vector<uint32_t> ids;
        for (const Msg& m : RecLog())
            if (m.frame == frame && m.msgId >= FRAME_MSG_MOUSE_DOWN && m.msgId <= FRAME_MSG_MOUSE_WHEEL &&
                m.msgId != FRAME_MSG_NONCLIENT)
                ids.push_back(m.msgId);
        return ids;
    }
    std::vector<MouseGot> m_got;
};

TEST_F(FrameMouseTest, HoverThenBroadcastThenMoveInClientCoordinates) {
    FrameId a = Box(0, 100, 100, 200, 100);
    Step();
    std::vector<FrameMsgMouseFocusChanged> changes;
    FrameId listener = MakeFrame(0, 5);
    FrameSetMouseFlags(listener, 0, ~0u);
    FrameSubscribeMsg(listener, FRAME_MSG_MOUSE_FOCUS_CHANGED);
    RecOn(5, FRAME_MSG_MOUSE_FOCUS_CHANGED, [&](const FrameMsgHdr*, void* msg, void*) {
        changes.push_back(*static_cast<FrameMsgMouseFocusChanged*>(msg));
        return 0;
    });
    Step();   // the new frame's layout makes the tick hit-test again
    RecClear();
    m_got.clear();
    MoveTo(150, 120);
    EXPECT_EQ(FrameGetMouseFocus(), a);
    EXPECT_TRUE(FrameIsUnderMouse(a));
    EXPECT_EQ(IdsOf(a), (std::vector<uint32_t>{FRAME_MSG_MOUSE_HOVER, FRAME_MSG_MOUSE_MOVE}));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].focus, a);
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].mouse.x, 50);
    EXPECT_EQ(m_got[0].mouse.y, 20);
    EXPECT_EQ(m_got[0].mouse.underMouse, 1u);

    // Leaving it: the hover goes to the root, and a loses the hover state.
    RecClear();
    MoveTo(500, 500);
    EXPECT_FALSE(FrameIsUnderMouse(a));
    EXPECT_EQ(FrameGetMouseFocus(), FrameGetRoot()->msg.m_id);
    std::vector<uintptr_t> hovers;
    for (const Msg& m : RecLog())
        if (m.frame == a && m.msgId == FRAME_MSG_MOUSE_HOVER)
            hovers.push_back(m.word);
    EXPECT_EQ(hovers, std::vector<uintptr_t>{0});
}

TEST_F(FrameMouseTest, ATransparentFrameIsNeverHitButItsChildrenAre) {
    FrameId panel = Box(0, 100, 100, 400, 300);
    FrameSetMouseFlags(panel, 0, ~0u);
    FrameId child = Box(panel, 10, 10, 50, 50);
    Step();
    MoveTo(300, 300);
    EXPECT_NE(FrameGetMouseFocus(), panel);
    MoveTo(120, 120);
    EXPECT_EQ(FrameGetMouseFocus(), child);
}

TEST_F(FrameMouseTest, EachPressingFrameGetsCapturedMovesAndItsUpOnce) {
    FrameId a = Box(0, 100, 100, 100, 100);
    FrameSetMouseFlags(a, FRAME_MOUSE_MASK_RIGHT, 0);
    Step();
    MoveTo(150, 150);
    Press(0);
    Step();
    Press(2);   // the right button while the left is held: the hover stays
    Step();
    EXPECT_EQ(FrameGetMouseFocus(), a);
    m_got.clear();
    MoveTo(600, 600);   // outside a, still captured: one move, not two
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].frame, a);
    EXPECT_EQ(m_got[0].msgId, FRAME_MSG_MOUSE_MOVE);
    EXPECT_EQ(m_got[0].mouse.underMouse, 0u);
    EXPECT_EQ(m_got[0].mouse.x, 500);
    EXPECT_EQ(m_got[0].mouse.buttonState, 5u);
    EXPECT_EQ(FrameGetMouseFocus(), a);
    m_got.clear();
    Release(0);
    Step();
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].msgId, FRAME_MSG_MOUSE_UP);
    EXPECT_EQ(m_got[0].mouse.button, 0u);
    EXPECT_EQ(m_got[0].mouse.buttonState, 4u);
    m_got.clear();
    Release(2);
    Step();
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].mouse.button, 2u);
    EXPECT_EQ(m_got[0].mouse.buttonState, 0u);
}

TEST_F(FrameMouseTest, AModalFrameStopsTheHitTestEvenOutsideItself) {
    FrameId below = Box(0, 0, 0, 1024, 768);
    Step();
    FrameId modal = Box(0, 400, 300, 200, 100, 1, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    Step();
    MoveTo(50, 50);
    EXPECT_EQ(FrameGetMouseFocus(), 0u);
    m_got.clear();
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_TRUE(m_got.empty());
    MoveTo(450, 350);
    EXPECT_EQ(FrameGetMouseFocus(), modal);
    FrameDestroy(modal);
    Step();   // the tick hit-tests again where the mouse is
    EXPECT_EQ(FrameGetMouseFocus(), below);
}

TEST_F(FrameMouseTest, PressingOutsideAnEphemeralPopupDestroysIt) {
    FrameId popup = Box(0, 100, 100, 200, 200, 0, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    FrameId item = Box(popup, 10, 10, 50, 20);
    Step();
    MoveTo(120, 120);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_TRUE(FrameIsValid(item));
    MoveTo(800, 600);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_FALSE(FrameIsValid(popup));
    // A second ephemeral popup closes the first unless it lies inside it.
    FrameId first = Box(0, 100, 100, 200, 200, 0, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    FrameId inner = Box(first, 0, 0, 20, 20, 0, FRAME_STYLE_EPHEMERAL);
    EXPECT_TRUE(FrameIsValid(first));
    FrameDestroy(inner);
    FrameId other = Box(0, 500, 100, 100, 100, 0, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_EQ(FrameMouseCancelKey(9), 1u);
    EXPECT_FALSE(FrameIsValid(other));
    EXPECT_EQ(FrameMouseCancelKey(9), 0u);
}

struct DragCase {
    const char* name;
    int32_t accept;           // what the target sets in FRAME_MSG_DRAG_OVER
    bool cancel;              // FrameDragCancel instead of releasing
    bool dropped;             // the target got FRAME_MSG_DROP
    int32_t result;           // the source's FRAME_MSG_DRAG_END result
};

TEST_F(FrameMouseTest, DragAndDropTable) {
    const DragCase cases[] = {
        {"accepted", 1, false, true, 1},
        {"refused", 0, false, false, 0},
        {"cancelled", 1, true, false, 0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        FrameId source = Box(0, 100, 100, 100, 100, 0);
        FrameId target = Box(0, 500, 100, 100, 100, 1);
        FrameSetMouseFlags(target, FRAME_MOUSE_MASK_DROP, 0);
        std::vector<uint32_t> targetIds;
        int32_t endResult = -5;
        uint32_t payload = 0;
        RecOn(1, FRAME_MSG_DRAG_OVER, [&](const FrameMsgHdr*, void* msg, void*) {
            targetIds.push_back(FRAME_MSG_DRAG_OVER);
            *static_cast<FrameMsgDrag*>(msg)->dropResultOut = c.accept;
            return 0;
        });
        RecOn(1, FRAME_MSG_DROP, [&](const FrameMsgHdr*, void* msg, void*) {
            targetIds.push_back(FRAME_MSG_DROP);
            payload = *static_cast<const uint32_t*>(static_cast<FrameMsgDrag*>(msg)->data);
            return 0;
        });
        RecOn(0, FRAME_MSG_DRAG_END, [&](const FrameMsgHdr*, void* msg, void*) {
            endResult = static_cast<FrameMsgDrag*>(msg)->dropResult;
            return 0;
        });
        Step();
        MoveTo(150, 150);
        Press(0);
        Step();
        uint32_t value = 77;
        InTurn([&] { FrameDragBegin(source, 0, 0, 3, &value, sizeof(value)); });
        Step();
        value = 0;   // the drag holds its own copy
        MoveTo(550, 150);
        EXPECT_TRUE(FrameGetState(target) & FRAME_STATE_DROP_HOVER);
        if (c.cancel)
            InTurn([] { FrameDragCancel(); });
        Release(0);
        Step();
        EXPECT_EQ(endResult, c.result);
        bool dropped = !targetIds.empty() && targetIds.back() == FRAME_MSG_DROP;
        EXPECT_EQ(dropped, c.dropped);
        if (c.dropped) {
            EXPECT_EQ(payload, 77u);
        }
        EXPECT_FALSE(FrameGetState(target) & FRAME_STATE_DROP_HOVER);
        FrameDestroy(source);
        FrameDestroy(target);
        Step();
    }
}

TEST_F(FrameMouseTest, DisablingOrDestroyingAFrameReleasesItsButtonsAtOnce) {
    FrameId a = Box(0, 100, 100, 100, 100);
    Step();
    MoveTo(150, 150);
    Press(0);
    Step();
    m_got.clear();
    FrameEnable(a, 0);
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].msgId, FRAME_MSG_MOUSE_UP);
    EXPECT_EQ(m_got[0].mouse.underMouse, 0u);
    EXPECT_FALSE(FrameIsUnderMouse(a));
    Release(0);
    Step();
    EXPECT_EQ(m_got.size(), 1u);

    FrameId b = Box(0, 300, 100, 100, 100);
    Step();
    MoveTo(350, 150);
    Press(0);
    Step();
    FrameShow(b, 0);   // hiding keeps the press
    Step();
    // Destroying releases it (its classes are gone by then, so nothing is
    // heard), and the release that follows finds no press left.
    FrameDestroy(b);
    EXPECT_NE(FrameGetMouseFocus(), b);
    m_got.clear();
    Release(0);
    Step();
    EXPECT_TRUE(m_got.empty());
}

TEST_F(FrameMouseTest, AHandlerDestroyingItsFrameOnPressEndsTheRouting) {
    FrameId a = Box(0, 100, 100, 100, 100);
    RecOn(0, FRAME_MSG_MOUSE_DOWN, [](const FrameMsgHdr* hdr, void*, void*) {
        FrameDestroy(hdr->frameId);
        return 0;
    });
    Step();
    MoveTo(150, 150);
    Press(0);
    Step();
    EXPECT_FALSE(FrameIsValid(a));
    MoveTo(160, 160);
    Release(0);
    Step();
}

TEST_F(FrameMouseTest, MouseFlagsSetAndClearBits) {
    FrameId a = Box(0, 100, 100, 100, 100);
    FrameSetMouseFlags(a, FRAME_MOUSE_MASK_WHEEL, 0);
    EXPECT_EQ(FrameSetMouseFlags(a, 0, 0), FRAME_MOUSE_MASK_DEFAULT | FRAME_MOUSE_MASK_WHEEL);
    EXPECT_EQ(FrameSetMouseFlags(a, 0, ~0u), 0u);
}

TEST_F(FrameMouseTest, TheWheelGoesToTheFrameUnderTheMouseThatTakesIt) {
    FrameId panel = Box(0, 100, 100, 300, 300);
    FrameSetMouseFlags(panel, FRAME_MOUSE_MASK_WHEEL, 0);
    FrameId button = Box(panel, 10, 10, 50, 50, 1);   // no wheel: the panel below takes it
    Step();
    MoveTo(120, 120);
    EXPECT_EQ(FrameGetMouseFocus(), button);
    m_got.clear();
    Wheel(-240);
    Step();
    ASSERT_EQ(m_got.size(), 1u);
    EXPECT_EQ(m_got[0].frame, panel);
    EXPECT_EQ(m_got[0].msgId, FRAME_MSG_MOUSE_WHEEL);
    EXPECT_EQ(int32_t(m_got[0].mouse.button), -240);
    EXPECT_EQ(m_got[0].mouse.x, 20);
    EXPECT_EQ(m_got[0].mouse.underMouse, 1u);
    FrameEnable(panel, 0);
    m_got.clear();
    Wheel(120);
    Step();
    EXPECT_TRUE(m_got.empty()) << "a disabled frame takes no wheel";
}

TEST_F(FrameMouseTest, RelativeMovesWhileCapturedGoToThePressingFrames) {
    FrameId a = Box(0, 100, 100, 100, 100);
    RecOn(0, FRAME_MSG_MOUSE_DOWN, [](const FrameMsgHdr*, void*, void*) {
        FrameCaptureMouse(0);
        return 0;
    });
    Step();
    MoveTo(150, 150);
    Press(0);
    Step();
    Step();   // the capture begins: the cursor is held at the screen's centre
    m_got.clear();
    MouseRelative(20, -10);
    Step();
    ASSERT_FALSE(m_got.empty());
    const MouseGot& delta = m_got.back();
    EXPECT_EQ(delta.frame, a);
    EXPECT_EQ(delta.msgId, FRAME_MSG_MOUSE_DELTA);
    EXPECT_FLOAT_EQ(delta.mouse.x, 20);
    EXPECT_FLOAT_EQ(delta.mouse.y, 10) << "up is positive";
    EXPECT_EQ(delta.mouse.buttonState, 1u);
    Release(0);
    Step();
    EXPECT_EQ(m_got.back().msgId, FRAME_MSG_MOUSE_UP);
}

TEST_F(FrameMouseTest, TheExtraButtonsAreKeys110And111) {
    FrameId a = Box(0, 100, 100, 100, 100);
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (uint32_t id : {FRAME_MSG_KEY_DOWN, FRAME_MSG_KEY_UP})
        RecOn(0, id, [&keys](const FrameMsgHdr* hdr, void* msg, void*) {
            keys.push_back({hdr->msgId, static_cast<FrameMsgKey*>(msg)->key});
            return 0;
        });
    Step();
    FrameSetFocus(a);
    MoveTo(150, 150);
    m_got.clear();
    Press(3);
    Step();
    Release(3);
    Press(4);
    Step();
    Release(4);
    Step();
    using K = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(keys, (std::vector<K>{{FRAME_MSG_KEY_DOWN, 110}, {FRAME_MSG_KEY_UP, 110}, {FRAME_MSG_KEY_DOWN, 111},
                                    {FRAME_MSG_KEY_UP, 111}}));
    EXPECT_TRUE(m_got.empty()) << "no mouse message for them";
}

// A change of the draw order without a mouse move: the next tick finds the
// frame now on top under the mouse.
TEST_F(FrameMouseTest, ActivatingAPopupHitTestsAgainAtTheNextTick) {
    FrameId first = Box(0, 100, 100, 200, 200, 0, FRAME_STYLE_POPUP);
    FrameId second = Box(0, 150, 150, 200, 200, 1, FRAME_STYLE_POPUP);
    Step();
    MoveTo(200, 200);
    EXPECT_EQ(FrameGetMouseFocus(), second);
    FrameActivate(first);
    Step();
    EXPECT_EQ(FrameGetMouseFocus(), first);
}

// Beginning a drag ends the running one; when the old source's handler
// begins another drag meanwhile, that drag stands and its data stays owned.
TEST_F(FrameMouseTest, ADragBegunWhileTheOldOneEndsStands) {
    FrameId a = Box(0, 100, 100, 50, 50, 1);
    FrameId b = Box(0, 200, 100, 50, 50, 2);
    FrameId c = Box(0, 300, 100, 50, 50, 3);
    std::vector<FrameId> ended;
    for (uint32_t n : {1u, 2u, 3u})
        RecOn(n, FRAME_MSG_DRAG_END, [&ended, b](const FrameMsgHdr* hdr, void*, void*) {
            ended.push_back(hdr->frameId);
            if (ended.size() == 1) {
                uint32_t data = 7;
                FrameDragBegin(b, 0, 0, 1, &data, sizeof(data));
            }
            return 0;
        });
    Step();
    FrameDragBegin(a, 0, 0, 1, nullptr, 0);
    FrameDragBegin(c, 0, 0, 1, nullptr, 0);
    FrameDragCancel();
    EXPECT_EQ(ended, (std::vector<FrameId>{a, b}));
    (void)c;
}

// Handlers that run while a frame's parts are torn down (its tooltip frame
// closing, say) may ask to drag it: nothing starts, and the frame goes whole.
TEST_F(FrameMouseTest, AFrameThatIsGoingStartsNoDrag) {
    FrameId owner = Box(0, 100, 100, 200, 100, 1);
    FrameSetTooltip(owner, 0, RecClass(2), nullptr, 0);
    uint32_t begun = 0;
    RecOn(2, FRAME_MSG_DESTROY, [owner, &begun](const FrameMsgHdr*, void*, void*) {
        if (FrameIsValid(owner)) {
            ++begun;
            uint32_t data = 7;
            FrameDragBegin(owner, 0, 0, 1, &data, sizeof(data));
        }
        return 0;
    });
    Step();
    MoveTo(150, 150);
    ASSERT_TRUE(FrameGetChild(0, -1));
    FrameDestroy(owner);
    EXPECT_FALSE(FrameIsValid(owner));
    EXPECT_FALSE(FrameGetChild(0, -1));
    EXPECT_EQ(begun, 1u);
    Step();
}

TEST_F(FrameMouseTest, AnEphemeralPopupMadeWhileAnotherIsCreatedClosesItAtTheNextTick) {
    FrameId second = 0;
    RecOn(3, FRAME_MSG_CREATE, [&](const FrameMsgHdr*, void*, void*) {
        if (!second)
            second = Box(0, 500, 100, 100, 100, 0, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
        return 0;
    });
    FrameId first = Box(0, 100, 100, 100, 100, 3, FRAME_STYLE_EPHEMERAL | FRAME_STYLE_POPUP);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(FrameIsValid(first));   // still there: it was being created
    Step();
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    MoveTo(900, 700);
    Press(0);   // outside: the popup that stayed open closes as ever
    Step();
    Release(0);
    Step();
    EXPECT_FALSE(FrameIsValid(second));
}

// The hit test as the draw order defines it, walked over every frame of the
// hit list: the reference the indexed walk must agree with. No recording
// class answers the hit-test messages here, so a frame is hit wherever its
// clip and outer rect hold the point.
FrameId ReferenceHit(FramePoint p, uint32_t mask) {
    uint32_t count;
    Frame* const* list = FrameRenderGetHitList(&count);
    auto inside = [&](const FrameRect& r) { return p.x >= r.left && p.x < r.right && p.y >= r.bottom && p.y < r.top; };
    for (uint32_t i = count; i--;) {
        const Frame* frame = list[i];
        if ((frame->mouse.mask & mask) == mask && inside(FrameRenderFrameClip(frame)) && inside(frame->rect.outer))
            return frame->msg.m_id;
        if (frame->styles & FRAME_STYLE_MODAL)
            return 0;
    }
    return 0;
}

TEST_F(FrameMouseTest, TheHitTestAsksOnlyTheFramesUnderThePointTopFirst) {
    FrameId a = Box(0, 100, 100, 200, 200);
    FrameId b = Box(0, 250, 250, 200, 200);
    FrameId far = Box(0, 600, 400, 100, 100);
    FrameId d = Box(a, 10, 10, 30, 30, 1);   // says its client area is no hit
    RecOn(1, FRAME_MSG_HIT_TEST, [](const FrameMsgHdr*, void* msg, void*) {
        *static_cast<FrameMsgHitTest*>(msg)->result = 0;
        return 0;
    });
    Step();
    auto asked = [&](float x, float y, FrameId want) {
        RecClear();
        FrameId got = FrameMouseHitTest(x / 1024, y / 768, FRAME_MOUSE_MASK_HOVER);
        EXPECT_EQ(got, want) << x << ", " << y;
        std::vector<FrameId> frames;
        for (const Msg& m : RecLog())
            if (m.msgId == FRAME_MSG_NC_HIT_TEST)
                frames.push_back(m.frame);
        return frames;
    };
    EXPECT_EQ(asked(120, 120, a), (std::vector<FrameId>{d, a}));
    EXPECT_EQ(asked(275, 275, b), (std::vector<FrameId>{b}));
    EXPECT_EQ(asked(650, 450, far), (std::vector<FrameId>{far}));
    EXPECT_EQ(asked(900, 100, FrameGetRoot()->msg.m_id), (std::vector<FrameId>{}));
}

TEST_F(FrameMouseTest, AFrameHitOutsideItsOuterRectIsAskedThereOnlyWhenItSaysSo) {
    // A grip 8 units wide beyond the right edge.
    FrameId grip = Box(0, 300, 300, 100, 100, 2);
    RecOn(2, FRAME_MSG_NC_HIT_TEST, [](const FrameMsgHdr*, void* msg, void*) {
        auto* hit = static_cast<FrameMsgHitTest*>(msg);
        if (hit->x >= hit->width && hit->x < hit->width + 8 && hit->y >= 0 && hit->y < hit->height)
            *hit->result = FRAME_NC_RIGHT;
        return 0;
    });
    Step();
    auto hit = [&] {
        return FrameMouseHitTest(404.0f / 1024, 350.0f / 768, FRAME_MOUSE_MASK_HOVER);
    };
    EXPECT_EQ(hit(), FrameGetRoot()->msg.m_id);
    FrameSetMouseFlags(grip, FRAME_MOUSE_MASK_HIT_OUTSIDE, 0);
    EXPECT_EQ(hit(), grip);
    FrameSetMouseFlags(grip, 0, FRAME_MOUSE_MASK_HIT_OUTSIDE);
    EXPECT_EQ(hit(), FrameGetRoot()->msg.m_id);
}

// Random trees of frames, hidden, transparent to the mouse, modal, moved
// and resized, and a screen that changes size: at every point the hit test
// finds what the walk over every frame finds.
TEST_F(FrameMouseTest, TheHitTestAgreesWithAWalkOverEveryFrame) {
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    std::vector<FrameId> frames;
    auto place = [&](FrameId id) {
        FrameSetRect(id, {float(next(900)) - 50, float(next(700)) - 50},
                     {float(next(300)), float(next(300))});
    };
    for (uint32_t i = 0; i < 300; ++i) {
        FrameId parent = frames.empty() || next(3) == 0 ? 0 : frames[next(uint32_t(frames.size()))];
        FrameId id = MakeFrame(parent, 0, next(40) == 0 ? FRAME_STYLE_HIDDEN : 0);
        place(id);
        if (next(8) == 0)
            FrameSetMouseFlags(id, 0, ~0u);
        else if (next(8) == 0)
            FrameSetMouseFlags(id, FRAME_MOUSE_MASK_WHEEL, FRAME_MOUSE_MASK_HOVER);
        frames.push_back(id);
    }
    Step();
    Step();
    auto check = [&](const char* when) {
        float w, h;
        FrameGetUiSize(&w, &h);
        for (uint32_t i = 0; i < 400; ++i) {
            float fx = float(next(1100)) / 1000 - 0.05f;
            float fy = float(next(1100)) / 1000 - 0.05f;
            for (uint32_t mask : {FRAME_MOUSE_MASK_HOVER, FRAME_MOUSE_MASK_WHEEL})
                ASSERT_EQ(FrameMouseHitTest(fx, fy, mask), ReferenceHit({fx * w, fy * h}, mask))
                    << when << " at " << fx << ", " << fy;
        }
    };
    check("laid out");
    // A move that changes nothing but the rect (the frame stays on screen).
    FrameId mover = Box(0, 10, 10, 200, 200);
    Step();
    check("with one more");
    FrameSetRect(mover, {500, 400}, {200, 200});
    Step();
    check("moved once");
    for (uint32_t i = 0; i < 40; ++i)
        place(frames[next(uint32_t(frames.size()))]);
    Step();
    check("moved");
    for (uint32_t i = 0; i < 10; ++i)
        FrameShow(frames[next(uint32_t(frames.size()))], next(2));
    Step();
    check("shown and hidden");
    // A modal popup stops the walk everywhere; a child of it is hit.
    FrameId modal = Box(0, 300, 200, 300, 300, 0, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP);
    Box(modal, 20, 20, 100, 100);
    Step();
    check("under a modal popup");
    FrameDestroy(modal);
    Step();
    Resize(800, 600);
    Step();
    check("on a smaller screen");
}

}  // namespace
}  // namespace frametest
