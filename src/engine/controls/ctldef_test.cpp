// The control framework: Tab navigation inside dialogs, a dialog's focus,
// enabling a dialog's tree, the control background and the window-object
// binding.
#include "engine/controls/ctl_test_util.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctlinstance.h"

#include <string>

namespace ctltest {
namespace {

// Builds small frame trees from the bare default classes and checks the focus walk, the dialog's
// focus and enable handling, the missing background fill and the binding of a C++ object to a
// frame. The navigation tests share the tree of BuildDialog, whose tab stops, containers, and
// disabled and hidden controls each exercise one rule of the walk. They move the focus with real
// keys and clicks, or call the walk directly with a recording callback. The object test counts
// calls in s_counts, because the frame creates and destroys the object itself.
constexpr FrameSize SMALL{20, 20};

class CtlDefTest : public CtlTest {
protected:
    // A dialog holding, in child order:
    //   a (tab stop); box (no control) { b (tab stop) }; c (tab stop control
    //   holding d (tab stop)); off (tab stop, disabled); hid (tab stop,
    //   hidden); plain (control without tab stop); e (tab stop)
    void BuildDialog() {
        m_dialog = Make(m_parent, CtlDefDlgProc, 0, {100, 100}, {600, 400});
        a = Tab(m_dialog, 10);
        FrameId box = MakeFrame(m_dialog, 1);
        FrameSetRect(box, {40, 10}, {100, 100});
        b = Tab(box, 10);
        c = Make(m_dialog, CtlDefProc, CTL_STYLE_TAB_STOP, {150, 10}, {100, 100});
        d = Tab(c, 10);
        off = Tab(m_dialog, 300);
        FrameEnable(off, 0);
        hid = Tab(m_dialog, 330);
        FrameShow(hid, 0);
        Make(m_dialog, CtlDefProc, 0, {360, 10}, SMALL);
        e = Tab(m_dialog, 400);
        Step();
    }
    FrameId Tab(FrameId parent, float x) { return Make(parent, CtlDefProc, CTL_STYLE_TAB_STOP, {x, 10}, SMALL); }

    // The callback answers 0 each time, so the walk is never accepted and goes its full round; the
    // result is the complete order of offers.
    std::vector<FrameId> Walk(FrameId start, uint32_t flags) {
        std::vector<FrameId> seen;
        CtlFocusWalk(start, flags, [](FrameId id, void* user) -> uint32_t {
            static_cast<std::vector<FrameId>*>(user)->push_back(id);
            return 0;
        }, &seen);
        return seen;
    }

    FrameId m_dialog = 0;
    FrameId a = 0, b = 0, c = 0, d = 0, e = 0, off = 0, hid = 0;
};

TEST_F(CtlDefTest, TabWalksTheTabStopsOfTheDialogInOrderAndWraps) {
    BuildDialog();
    FrameSetFocus(a);
    std::vector<FrameId> forward;
    for (int i = 0; i < 6; ++i) {
        Tap(SYS_VK_TAB);
        forward.push_back(FrameGetFocus());
    }
    // The container c comes after its inner control only when that refuses:
    // leaving d the walk climbs past c without offering it.
    EXPECT_EQ(forward, (std::vector<FrameId>{b, d, e, a, b, d}));
    std::vector<FrameId> backward;
    for (int i = 0; i < 6; ++i) {
        // The forward loop ended on d. Going back from there the walk climbs to c, finds b inside
        // box, then a, and wraps to e. From e it enters c and d accepts, so c is not reached in
        // this direction either.
        Tap(SYS_VK_TAB, {SYS_VK_SHIFT});
        backward.push_back(FrameGetFocus());
    }
    EXPECT_EQ(backward, (std::vector<FrameId>{b, a, e, d, b, a}));
}

TEST_F(CtlDefTest, TabWithCtrlOrAltAndTabOutsideADialogDoNothing) {
    BuildDialog();
    FrameSetFocus(b);
    Tap(SYS_VK_TAB, {SYS_VK_CONTROL});
    EXPECT_EQ(FrameGetFocus(), b);
    Tap(SYS_VK_TAB, {SYS_VK_MENU});
    EXPECT_EQ(FrameGetFocus(), b);

    FrameId lone = Make(m_parent, CtlDefProc, CTL_STYLE_TAB_STOP, {800, 10}, SMALL);
    // The neighbour gives Tab somewhere to go, so the focus staying on the first control shows
    // that the missing dialog is what stops it.
    Make(m_parent, CtlDefProc, CTL_STYLE_TAB_STOP, {850, 10}, SMALL);
    Step();
    FrameSetFocus(lone);
    Tap(SYS_VK_TAB);
    EXPECT_EQ(FrameGetFocus(), lone);
}

TEST_F(CtlDefTest, TheWalkOffersEveryEnabledVisibleControlOnce) {
    BuildDialog();
    // Offered: controls only (not the plain container), never the disabled
    // or hidden ones, each once, ending before the start comes round.
    std::vector<FrameId> seen = Walk(a, 0);
    // BuildDialog does not keep the control without tab stop; it is found as the child just before
    // e. The walk offers it all the same, since the tab stop test is up to the callback.
    FrameId plain = FrameGetRelative(m_dialog, FRAME_REL_CHILD_PREV, e);
    EXPECT_EQ(seen, (std::vector<FrameId>{a, b, d, c, plain, e}));
    EXPECT_EQ(Walk(a, CTL_FOCUS_WALK_SKIP_START | CTL_FOCUS_WALK_BACKWARD),
              (std::vector<FrameId>{e, plain, d, c, b}));
    // A control inside a disabled or hidden container is passed over.
    FrameEnable(c, 0);
    EXPECT_EQ(Walk(a, CTL_FOCUS_WALK_SKIP_START), (std::vector<FrameId>{b, plain, e}));
    // Enabled again before being hidden, so the second comparison rests on the hiding alone.
    FrameEnable(c, 1);
    FrameShow(c, 0);
    EXPECT_EQ(Walk(a, CTL_FOCUS_WALK_SKIP_START), (std::vector<FrameId>{b, plain, e}));
    EXPECT_TRUE(Walk(0, 0).empty());
}

TEST_F(CtlDefTest, ADialogPassesItsFocusToItsFirstTabStop) {
    BuildDialog();
    FrameSetFocus(m_dialog);
    EXPECT_EQ(FrameGetFocus(), a);

    FrameId empty = Make(m_parent, CtlDefDlgProc, 0, {700, 600}, {100, 100});
    // The only child lacks the tab stop style, so the dialog's walk finds no taker and the dialog
    // drops the focus to 0.
    Make(empty, CtlDefProc, 0, {10, 10}, SMALL);
    Step();
    FrameSetFocus(empty);
    EXPECT_EQ(FrameGetFocus(), 0u) << "a dialog without tab stops keeps no focus";
}

TEST_F(CtlDefTest, ClicksFocusTabStopsAndTheDialogsFirstOne) {
    BuildDialog();
    FrameId outside = Make(m_parent, CtlDefProc, CTL_STYLE_TAB_STOP, {800, 600}, SMALL);
    Step();
    // Puts the focus outside the dialog first; the click on the background moves it only when the
    // dialog does not already contain it.
    Click(outside);
    EXPECT_EQ(FrameGetFocus(), outside) << "a tab-stop control takes the focus when clicked";
    MouseTo(m_dialog, 500, 300);   // the dialog's background
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(FrameGetFocus(), a);
    Click(e);
    EXPECT_EQ(FrameGetFocus(), e);
    MouseTo(m_dialog, 500, 300);
    Press(0);
    Step();
    Release(0);
    Step();
    EXPECT_EQ(FrameGetFocus(), e) << "the focus already inside the dialog stays";
}

TEST_F(CtlDefTest, DisablingADialogDisablesItsTreeExceptBelowPopupChildren) {
    m_dialog = Make(m_parent, CtlDefDlgProc, 0, {100, 100}, {600, 400});
    FrameId box = MakeFrame(m_dialog, 1);
    FrameId inBox = Tab(box, 10);
    FrameId popup = MakeFrame(m_dialog, 1, FRAME_STYLE_POPUP);
    FrameId inPopup = Tab(popup, 10);
    FrameId single = Tab(m_dialog, 50);
    // Disabled before the dialog is, to show that enabling the dialog does not bring back the
    // state a child had of its own.
    FrameEnable(single, 0);
    Step();
    FrameEnable(m_dialog, 0);
    EXPECT_FALSE(FrameIsEnabled(box));
    EXPECT_FALSE(FrameIsEnabled(inBox));
    EXPECT_TRUE(FrameIsEnabled(popup));
    EXPECT_TRUE(FrameIsEnabled(inPopup));
    FrameEnable(m_dialog, 1);
    EXPECT_TRUE(FrameIsEnabled(box));
    EXPECT_TRUE(FrameIsEnabled(inBox));
    EXPECT_TRUE(FrameIsEnabled(single)) << "disabled on its own, enabled with the dialog";
}

TEST_F(CtlDefTest, AControlDrawsNoPlainBackground) {
    // CtlDefProc answers the background paint request itself and draws nothing, while the second
    // frame lets FrameDefProc fill it. That frame shows that a fill would be seen if there were
    // one.
    FrameId control = Make(m_parent, CtlDefProc, 0, {100, 100}, {50, 50});
    frametest::RecSetBase(1, FrameDefProc);
    FrameId plain = MakeFrame(m_parent, 1);
    FrameSetRect(plain, {300, 100}, {50, 50});
    Step();
    Step();
    EXPECT_FALSE(DrawnRect(control).has_value());
    EXPECT_TRUE(DrawnRect(plain).has_value());
}

TEST_F(CtlDefTest, AGetSenderOnAFrameThatDoesNotAnswerGivesZero) {
    FrameId control = Make(m_parent, CtlDefProc, 0, {100, 100}, {50, 50});
    // No class in the chain answers this id, so the result is the 0 that CtlSendGet presets.
    EXPECT_EQ(CtlSendGet<uint32_t>(control, FRAME_MSG_EX + 5), 0u);
}

// The window-object binding.
struct Counts {
    int created = 0;
    int afterCreate = 0;
    int destroyed = 0;
    int messages = 0;
    uintptr_t createParam = 0;
};
Counts s_counts;

class CTestWindow : public CtlInstance {
public:
    ~CTestWindow() override { ++s_counts.destroyed; }
    void OnCreate(void* createMsg) override {
        ++s_counts.created;
        // The message starts with the create parameter, so its first word is the 42 passed to
        // Make.
        s_counts.createParam = *static_cast<const uintptr_t*>(createMsg);
        EXPECT_NE(m_frameId, 0u);
    }
    void OnCreated() override {
        EXPECT_EQ(s_counts.created, 1);
        ++s_counts.afterCreate;
    }
    // FRAME_MSG_EX is answered here with the object's own frame id, and passOn is cleared for it.
    // Other messages leave passOn as it came in, and CtlDefProc can still see them.
    int32_t OnMsg(const FrameMsgHdr* hdr, void*, void* out, bool* passOn) override {
        ++s_counts.messages;
        if (hdr->msgId == FRAME_MSG_EX) {
            *static_cast<uint32_t*>(out) = m_frameId;
            *passOn = false;
        }
        return 0;
    }
};

int32_t TestWindowProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return CtlInstanceProc<CTestWindow, CtlDefProc>(hdr, msg, out);
}

TEST_F(CtlDefTest, AWindowObjectLivesFromCreateToDestroy) {
    // The counts are global and are cleared here, so the exact values below hold however often the
    // test runs.
    s_counts = {};
    FrameId window = Make(m_parent, TestWindowProc, 0, {100, 100}, {50, 50}, 0, 42);
    EXPECT_EQ(s_counts.created, 1);
    EXPECT_EQ(s_counts.afterCreate, 1);
    EXPECT_EQ(s_counts.createParam, 42u);
    EXPECT_TRUE(FrameHasClass(window, CtlDefProc));
    EXPECT_EQ(CtlSendGet<uint32_t>(window, FRAME_MSG_EX), window);
    Step();
    // The query above accounts for one message; more than one shows that ordinary frame messages
    // reach the object too.
    EXPECT_GT(s_counts.messages, 1);
    FrameDestroy(window);
    EXPECT_EQ(s_counts.destroyed, 1);
}

}  // namespace
}  // namespace ctltest
