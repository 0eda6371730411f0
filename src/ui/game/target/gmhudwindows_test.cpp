// The animation monitor, the blurb window and the bundle window from the
// notices that drive them.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlview.h"
#include "base/rtl/str/strfile_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/text/text.h"
#include "ui/queue/uiframequeue.h"

#include <string>
#include <vector>

namespace gmtargettest {
namespace {

constexpr uint32_t REC_HOLDER = 7;

// String 8 is defined in SetUp as its first parameter alone, so the coded text decodes to exactly
// the given words.
std::u16string Coded(const char16_t* text) { return TextEncode(8, TEXT_PARAM_LITERAL_FIRST, text, 0); }

// The holder stands in for the queue: it answers whether the window is active with m_active and
// records the window's notices in order. Tests send the queue's activation message themselves.
class GmHudWindowsTest : public GmTargetTest {
protected:
    void SetUp() override {
        GmTargetTest::SetUp();
        m_strings->SetString(8, u"%str1%");
        // The window's holder: a scripted queue.
        frametest::RecOn(REC_HOLDER, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) {
            const auto* note = static_cast<const FrameNotifyMsg*>(msg);
            if (note->notifyId == UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE && note->out)
                *static_cast<uint32_t*>(note->out) = m_active;
            // The queue protocol's notices, not the frame system's or questions.
            if (note->notifyId >= 6 && note->notifyId != UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE &&
                note->notifyId != UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED)
                m_notices.push_back(note->notifyId);
            return 0;
        });
        // Made after the handler is set, so the handler sees the notices that a window sends while
        // it is being created.
        m_holder = frametest::MakeFrame(0, REC_HOLDER);
        FrameSetRect(m_holder, {0, 0}, {1024, 768});
    }
    void TearDown() override {
        if (m_holder && FrameIsValid(m_holder))
            FrameDestroy(m_holder);
        GmTargetTest::TearDown();
    }
    // Steps of 100 ms; 1.2 s makes 12. The added half rounds, so a product that falls just short
    // of 7 still gives 7 steps.
    void Run(float seconds) {
        for (int i = 0; i < int(seconds * 10 + 0.5f); ++i)
            Step(100);
    }
    // Asks for the first row, then for the one after the last code received. The limit of 100 ends
    // the walk if the list should go in circles.
    static std::vector<FrameId> Rows(FrameId list) {
        std::vector<FrameId> rows;
        FrameId row = 0;
        int32_t code = 0;
        CtlFrameListGetItemMsg get{CTL_FRAME_LIST_REL_FIRST, 0, &row, &code};
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_GET_ITEM, &get, nullptr);
        while (row && rows.size() < 100) {
            rows.push_back(row);
            // Cleared before each question, so a list that has no next row and writes nothing ends
            // the loop.
            row = 0;
            get = {CTL_FRAME_LIST_REL_NEXT, code, &row, &code};
            FrameSendMsg(list, CTL_FRAME_LIST_MSG_GET_ITEM, &get, nullptr);
        }
        return rows;
    }

    // With 1, an added line restarts the showing; with 0, the blurb asks to be queued again.
    uint32_t m_active = 1;
    std::vector<uint32_t> m_notices;
    FrameId m_holder = 0;
};

// ---- Animation monitor ----

// The monitor is a standard game dialog, which reads the preferences.
class GmAnimMonitorTest : public GmHudWindowsTest {
protected:
    // The file fake, the parameters and the empty preferences stand before the base fixture is
    // built, and PrefLoad runs last on top of them.
    void SetUp() override {
        StrFileFakeInstall();
        ParamTestingParse(u"zv");
        PrefTestingReset();
        GmHudWindowsTest::SetUp();
        InTurn([] { PrefLoad(); });
        Step();
    }
    // Undoes SetUp in reverse order; the file fake went in first and comes out last.
    void TearDown() override {
        GmHudWindowsTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
        StrFileFakeUninstall();
    }
};

// FOE reports twice and ALLY once, which must give two rows, with FOE's holding the later
// sequence. Closing and removing then show that visibility follows the rows that are left.
TEST_F(GmAnimMonitorTest, TheMonitorKeepsOneRowPerAgentAndHidesWhenEmpty) {
    const FrameId monitor = FrameCreate(m_holder, 0, 0, GmAnimMonitorProc, 0, u"AnimMonitor");
    FrameSetRect(monitor, {100, 100}, {600, 300});
    EXPECT_FALSE(FrameIsShown(monitor)) << "hidden until the first report";
    const std::u16string name = Coded(u"Vessa"), walk = Coded(u"walk"), run = Coded(u"run"), idle = Coded(u"idle");
    UiMsgAnimMonitorUpdate update{FOE, name.c_str(), walk.c_str(), idle.c_str()};
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_UPDATE, &update, nullptr);
    EXPECT_TRUE(FrameIsShown(monitor));
    update.codedSequence = run.c_str();
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_UPDATE, &update, nullptr);
    // An agent without a name still gets a row.
    UiMsgAnimMonitorUpdate other{ALLY, nullptr, idle.c_str(), idle.c_str()};
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_UPDATE, &other, nullptr);
    Step();
    const FrameId list = CtlViewGetPage(FrameGetChild(monitor, ANIM_MONITOR_CHILD_LIST));
    ASSERT_NE(list, 0u);
    // The rows use the agent id as their child code.
    const FrameId row = FrameGetChild(list, int32_t(FOE));
    ASSERT_NE(row, 0u);
    TArray<char16_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(row, 2), &coded);
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#8(\"run\")") << "the newer sequence";
    CtlTextMlGetCodedText(FrameGetChild(row, 0), &coded);
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#4(7)");
    EXPECT_EQ(Rows(list).size(), 2u);

    // Closing hides it; a removal of an agent without a row changes nothing.
    FrameClose(monitor);
    Step();
    // Closing must leave the frame alive, since later messages are to show it again.
    ASSERT_TRUE(FrameIsValid(monitor));
    EXPECT_FALSE(FrameIsShown(monitor));
    UiMsgAnimMonitorRemove unknown{99};
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_REMOVE, &unknown, nullptr);
    EXPECT_FALSE(FrameIsShown(monitor));
    // ALLY's row remains after this removal, so the monitor comes back although it was closed
    // before.
    UiMsgAnimMonitorRemove first{FOE};
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_REMOVE, &first, nullptr);
    EXPECT_TRUE(FrameIsShown(monitor)) << "a row is left";
    UiMsgAnimMonitorRemove last{ALLY};
    FrameBroadcastMsg(UI_MSG_ANIM_MONITOR_REMOVE, &last, nullptr);
    EXPECT_FALSE(FrameIsShown(monitor)) << "the last row went";
    Step();
    FrameDestroy(monitor);
}

// ---- Blurb window ----

TEST_F(GmHudWindowsTest, TheBlurbShowsItsLinesFor21Seconds) {
    // Set before the window exists, because the blurb reads the client's lines while it is
    // created.
    Scripted().blurb = {{UI_BLURB_HEADING, Coded(u"Quest updated")}, {0, Coded(u"Find the key")}};
    const FrameId blurb = FrameCreate(m_holder, 0, 1, GmBlurbProc, 0, nullptr);
    FrameSetRect(blurb, {100, 400}, {400, 100});
    const FrameId list = FrameGetChild(blurb, BLURB_CHILD_LIST);
    auto rows = Rows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(FrameGetChild(rows[0], BLURB_ROW_CHILD_BULLET), 0u) << "a heading has no bullet";
    ASSERT_NE(FrameGetChild(rows[1], BLURB_ROW_CHILD_BULLET), 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 0.0f);

    // Sent by hand, since the holder is no real queue. Until then the window stays transparent.
    FrameSendMsg(blurb, UI_FRAME_QUEUE_ITEM_ACTIVATED, nullptr, nullptr);
    // Two lines, but one sound: it belongs to the showing, not to the line.
    EXPECT_EQ(Sounds().size(), 1u) << "the arrival sound";
    Run(1.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 1.0f);
    // A new line while it shows restarts the 21 s.
    Run(15);
    const std::u16string more = Coded(u"Return to Oss");
    UiMsgBlurbAdd add{more.c_str(), 0};
    // Sent 16.2 s into the showing. Without a restart the end would come 4.8 s later, well inside
    // the next 20.5 s, in which no notice may appear.
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &add, nullptr);
    EXPECT_EQ(Rows(list).size(), 3u);
    Run(20.5f);
    EXPECT_TRUE(m_notices.empty());
    // Now 21.2 s since the added line: the time is over and the fade has begun, but the removal
    // notice is still to come.
    Run(0.7f);
    EXPECT_EQ(m_notices, std::vector<uint32_t>{UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE});
    Run(1.2f);
    EXPECT_EQ(m_notices, (std::vector<uint32_t>{UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE, UI_FRAME_QUEUE_NOTIFY_HIDE}));
    EXPECT_FLOAT_EQ(FrameGetOpacity(blurb), 0.0f);
    // The third line joined a filled list in an active window, so no second sound was owed.
    EXPECT_EQ(Sounds().size(), 1u);
    FrameDestroy(blurb);
}

// Starts with no lines and goes through the ways the list changes: a lone line, a second one, a
// replacement, a clear and a rejected text.
TEST_F(GmHudWindowsTest, BlurbLinesReplaceAndBullets) {
    const FrameId blurb = FrameCreate(m_holder, 0, 1, GmBlurbProc, 0, nullptr);
    EXPECT_EQ(m_notices, std::vector<uint32_t>{UI_FRAME_QUEUE_NOTIFY_DONE}) << "nothing to show";
    m_notices.clear();
    // The holder now says the window is not active, so added lines take the path that asks for a
    // new turn.
    m_active = 0;
    const FrameId list = FrameGetChild(blurb, BLURB_CHILD_LIST);
    const std::u16string a = Coded(u"one"), b = Coded(u"two"), c = Coded(u"three");
    UiMsgBlurbAdd first{a.c_str(), 0};
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &first, nullptr);
    EXPECT_EQ(m_notices, std::vector<uint32_t>{UI_FRAME_QUEUE_NOTIFY_REQUEUE}) << "ready to be shown";
    auto rows = Rows(list);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(rows[0], BLURB_ROW_CHILD_BULLET))) << "a lone line";
    UiMsgBlurbAdd second{b.c_str(), 0};
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &second, nullptr);
    rows = Rows(list);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(rows[0], BLURB_ROW_CHILD_BULLET))) << "others joined";
    // A new blurb replaces the lines.
    UiMsgBlurbAdd fresh{c.c_str(), UI_BLURB_NEW};
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &fresh, nullptr);
    Step();
    EXPECT_EQ(Rows(list).size(), 1u);
    // A clear fades out and marks the list stale: the next line starts anew.
    m_active = 1;
    FrameBroadcastMsg(UI_MSG_BLURB_CLEAR, nullptr, nullptr);
    EXPECT_EQ(m_notices.back(), UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE);
    // The message carries no UI_BLURB_NEW, so one row instead of two can come from the stale mark
    // alone.
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &first, nullptr);
    Step();
    EXPECT_EQ(Rows(list).size(), 1u);
    // Words that are no coded text are not shown.
    const std::u16string broken = uigametest::UiGameCodedLiteral(u"broken");
    UiMsgBlurbAdd bad{broken.c_str(), 0};
    FrameBroadcastMsg(UI_MSG_BLURB_ADD, &bad, nullptr);
    // The rejected text neither adds a row nor clears the one that is there.
    EXPECT_EQ(Rows(list).size(), 1u);
    FrameDestroy(blurb);
}

// ---- Bundle window ----

TEST_F(GmHudWindowsTest, TheBundleButtonShowsWhileTheCharacterCarriesOne) {
    // Set before the messages, which count just for the controlled character.
    SetPlayer(PLAYER);
    const FrameId window = FrameCreate(m_holder, 0, 11, GmBundleProc, 0, u"Bundle");
    const FrameId button = FrameGetChild(window, BUNDLE_CHILD_BUTTON);
    ASSERT_NE(button, 0u);
    EXPECT_FALSE(FrameIsEnabled(button));
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 0.0f);

    UiMsgBundlePickedUp other{FOE, 500};
    FrameBroadcastMsg(UI_MSG_BUNDLE_PICKED_UP, &other, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button)) << "another agent's bundle";
    UiMsgBundlePickedUp mine{PLAYER, 500};
    FrameBroadcastMsg(UI_MSG_BUNDLE_PICKED_UP, &mine, nullptr);
    EXPECT_TRUE(FrameIsEnabled(button));
    // A third of the 0.15 s fade-in, so the drop below meets a button that is only partly visible.
    Step(50);
    // Dropped while the fade-in runs: out from full over 0.15 s.
    UiMsgBundleDropped dropped{PLAYER};
    FrameBroadcastMsg(UI_MSG_BUNDLE_DROPPED, &dropped, nullptr);
    EXPECT_FALSE(FrameIsEnabled(button));
    // The fade-out begins at its given start value of 1, not at the opacity the fade-in had
    // reached.
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 1.0f);
    // Four steps make 200 ms, past the 150 ms of the fade.
    for (int i = 0; i < 4; ++i)
        Step(50);
    EXPECT_FLOAT_EQ(FrameGetOpacity(button), 0.0f);

    FrameBroadcastMsg(UI_MSG_BUNDLE_PICKED_UP, &mine, nullptr);
    // Stands for a click: the notice goes from the button to the window, which must ask for one
    // drop.
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    EXPECT_EQ(Scripted().drops, 1u);
    FrameDestroy(window);

    // Made while the character carries one: shown at once.
    Scripted().bundles[PLAYER] = 77;
    // No pick-up message is sent here, so the enabled button can come just from the state read at
    // creation.
    const FrameId again = FrameCreate(m_holder, 0, 11, GmBundleProc, 0, u"Bundle");
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(again, BUNDLE_CHILD_BUTTON)));
    FrameDestroy(again);
}

}  // namespace
}  // namespace gmtargettest
