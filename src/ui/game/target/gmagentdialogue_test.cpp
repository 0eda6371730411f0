// The agent dialogue window in the game's frame queue: display times by
// the text's length and by the server's time, hurrying when a line waits,
// the chat echo and sound, the portrait doll, and bad texts.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/text/text.h"
#include "ui/controls/uictlskin.h"
#include "ui/queue/uiframequeue.h"

#include <string>

namespace gmtargettest {
namespace {

constexpr uint32_t REC_DOLL = 6;
constexpr uint32_t REC_QUEUE = 7;

// The queue is a recorded frame whose replies come from m_active and m_waiting, so a test sets
// these before the window asks. Time moves only through Step and Run.
class GmAgentDialogueTest : public GmTargetTest {
protected:
    // The queue the window lives in, scripted: whether the window may show,
    // whether another waits, and which windows said they are done.
    void SetUp() override {
        GmTargetTest::SetUp();
        // String 8 consists of its first parameter alone, so a text encoded with it decodes to
        // exactly the literal given, and Line(n) shows n characters.
        m_strings->SetString(8, u"%str1%");
        // Must be registered before the first Say, because the dialogue looks the doll's procedure
        // up while it is being created.
        GmViewRegisterProc("GmDollProc", frametest::RecClass(REC_DOLL));
        // Plays the queue's side of the conversation: two questions answered through the out
        // pointer, and the done notices collected in order. Duplicates are kept, which lets a test
        // see a line that reports twice.
        frametest::RecOn(REC_QUEUE, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr*, void* msg, void*) {
            const auto* note = static_cast<const FrameNotifyMsg*>(msg);
            if (note->notifyId == UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE && note->out)
                *static_cast<uint32_t*>(note->out) = m_active;
            if (note->notifyId == UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_QUEUED && note->out)
                *static_cast<uint32_t*>(note->out) = m_waiting;
            if (note->notifyId == UI_FRAME_QUEUE_NOTIFY_DONE_VISIBLE)
                m_done.push_back(note->childId);
            return 0;
        });
        m_queue = frametest::MakeFrame(0, REC_QUEUE, 0, 92, u"NpcDialogue1");
        FrameSetRect(m_queue, {0, 0}, {1024, 768});
        Probe(UI_MSG_AGENT_CHAT_MESSAGE, sizeof(UiMsgAgentChatMessage));
    }
    void TearDown() override {
        // The queue goes first, taking its dialogues along while the base fixture is still up.
        if (m_queue && FrameIsValid(m_queue))
            FrameDestroy(m_queue);
        GmTargetTest::TearDown();
    }
    // A line of n characters.
    std::u16string Line(size_t n) {
        return TextEncode(8, TEXT_PARAM_LITERAL_FIRST, std::u16string(n, u'a').c_str(), 0);
    }
    // With ms left at 0 the text's length decides the time. Each window gets a fresh child code,
    // so several can live under one queue, and the coded strings need to last only until creation
    // returns.
    FrameId Say(uint32_t agent, const std::u16string& text, uint32_t ms = 0) {
        const std::u16string speaker = TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"Warden Oss", 0);
        GmAgentDialogueCreate create{agent, speaker.c_str(), text.c_str(), ms};
        const FrameId window =
            FrameCreate(m_queue, 0, ++m_code, GmAgentDialogueProc, reinterpret_cast<uintptr_t>(&create), nullptr);
        FrameSetRect(window, {100, 100}, {300, 80});
        return window;
    }
    // Steps of 100 ms for the seconds given.
    void Run(float seconds) {
        // Adding a half before the cut to int keeps float error from losing a step: 1.2 s is 12
        // steps.
        for (int i = 0; i < int(seconds * 10 + 0.5f); ++i)
            Step(100);
    }
    bool Alive(FrameId window) { return FrameIsValid(window) && !FrameIsDestroying(window); }

    // By default the queue is ready and nothing waits, so a line without a server time starts as
    // soon as its text is decoded.
    uint32_t m_active = 1;
    uint32_t m_waiting = 0;
    std::vector<FrameId> m_done;
    int32_t m_code = 0;
    FrameId m_queue = 0;
};

TEST_F(GmAgentDialogueTest, ALineShowsForItsTextsTimeAndEchoesIntoTheChat) {
    AddCharacter(FOE);
    const FrameId window = Say(FOE, Line(40));
    ASSERT_NE(window, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 0.0f) << "waits for its text";
    Step();
    EXPECT_FLOAT_EQ(GmAgentDialogueGetSeconds(window), 5.0f) << "1 + 0.075 x 40, plus 1";
    const auto echoes = BroadcastsOf(UI_MSG_AGENT_CHAT_MESSAGE);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0].As<UiMsgAgentChatMessage>().channel, 11u);
    EXPECT_EQ(echoes[0].As<UiMsgAgentChatMessage>().agentId, FOE);
    EXPECT_EQ(echoes[0].As<UiMsgAgentChatMessage>().noBubble, 1u);
    EXPECT_EQ(Sounds().size(), 1u);
    Run(1.2f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 1.0f);
    Run(3.6f);
    // Some 4.8 s have passed, just short of the timer's 5 s.
    EXPECT_TRUE(m_done.empty());
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 1.0f);
    Run(0.5f);
    EXPECT_EQ(m_done, std::vector<FrameId>{window}) << "done after 5 s";
    EXPECT_LT(FrameGetOpacity(window), 1.0f);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(window)) << "gone once faded";
}

// The server's 3 s are known from the start, so only the queue's consent is missing. The text is
// decoded during the first two seconds and must not start the line.
TEST_F(GmAgentDialogueTest, ALineWaitsForItsTurn) {
    AddCharacter(FOE);
    m_active = 0;
    const FrameId window = Say(FOE, Line(10), 3000);
    Run(2);
    EXPECT_FLOAT_EQ(FrameGetOpacity(window), 0.0f);
    EXPECT_TRUE(BroadcastsOf(UI_MSG_AGENT_CHAT_MESSAGE).empty());
    m_active = 1;
    FrameSendMsg(window, AGENT_DIALOGUE_MSG_SHOW, nullptr, nullptr);
    // The server's 3 s plus the extra second of an undisturbed line.
    EXPECT_FLOAT_EQ(GmAgentDialogueGetSeconds(window), 4.0f);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_CHAT_MESSAGE).size(), 1u);
    // The queue takes it away early: it stays visible while it fades.
    uint32_t hide = 1;
    // The flag goes in as 1 and must come back as 0, which tells the queue to leave the window
    // visible.
    FrameSendMsg(window, AGENT_DIALOGUE_MSG_HIDE, &hide, nullptr);
    EXPECT_EQ(hide, 0u);
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(window));
}

// The table expects the time after the start, extra second included. Fifty characters give 4.75 s
// and are cut to 4; four give 1.3 s, stay under the limit and become 2.3. For 2000 characters the
// count stops at 1000, and the bound does the rest.
TEST_F(GmAgentDialogueTest, DisplayTimes) {
    struct Case {
        const char* what;
        size_t chars;
        uint32_t ms;
        uint32_t another;
        float seconds;
    };
    const Case cases[] = {
        {"40 characters", 40, 0, 0, 5.0f},
        {"50 characters, another waits", 50, 0, 1, 4.0f},
        {"the server's 10 s", 10, 10000, 0, 11.0f},
        {"the server's 10 s, another waits", 10, 10000, 1, 4.0f},
        {"a short line while another waits keeps its time plus 1 s", 4, 0, 1, 2.3f},
        {"a text of 2000 characters is bounded", 2000, 0, 0, AGENT_DIALOGUE_MAX_SECONDS + 1},
        {"the server's day is bounded", 10, 86400000, 0, AGENT_DIALOGUE_MAX_SECONDS + 1},
    };
    AddCharacter(FOE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the window exists, because the question is asked once, at the moment the line
        // starts.
        m_waiting = c.another;
        const FrameId window = Say(FOE, Line(c.chars), c.ms);
        // Starts the cases with a server time at once. The others ignore it, their time being
        // unknown, and start when Step brings the decoded text.
        FrameSendMsg(window, AGENT_DIALOGUE_MSG_SHOW, nullptr, nullptr);
        Step();
        EXPECT_NEAR(GmAgentDialogueGetSeconds(window), c.seconds, 0.001f);
        FrameDestroy(window);
    }
}

TEST_F(GmAgentDialogueTest, AWaitingLineHurriesTheShownOne) {
    AddCharacter(FOE);
    // After 5 s of a 10 s line a waiting line makes it go at once.
    const FrameId first = Say(FOE, Line(10), 10000);
    FrameSendMsg(first, AGENT_DIALOGUE_MSG_SHOW, nullptr, nullptr);
    // Five seconds on screen is past the 4 s limit, so the hurry below ends the line without a new
    // timer.
    Run(5);
    FrameSendMsg(first, AGENT_DIALOGUE_MSG_HURRY, nullptr, nullptr);
    EXPECT_EQ(m_done, std::vector<FrameId>{first});
    Run(1.2f);
    EXPECT_FALSE(FrameIsValid(first));

    // After 1 s of a 10 s line, 3 s are left, and the timer fires once.
    const FrameId second = Say(FOE, Line(10), 10000);
    FrameSendMsg(second, AGENT_DIALOGUE_MSG_SHOW, nullptr, nullptr);
    Run(1);
    FrameSendMsg(second, AGENT_DIALOGUE_MSG_HURRY, nullptr, nullptr);
    // The tolerance leaves room for the clock's steps.
    EXPECT_NEAR(GmAgentDialogueGetSeconds(second), 3.0f, 0.05f);
    Run(2.8f);
    // Still one entry, from the first line: the second has used 2.8 of its 3 s.
    EXPECT_EQ(m_done.size(), 1u);
    Run(0.4f);
    EXPECT_EQ(m_done.size(), 2u);
    Run(2);
    EXPECT_EQ(m_done.size(), 2u) << "one message per arming";
    EXPECT_FALSE(FrameIsValid(second));

    // A hurry while the queue does not show it changes nothing.
    m_active = 0;
    const FrameId third = Say(FOE, Line(10), 10000);
    FrameSendMsg(third, AGENT_DIALOGUE_MSG_HURRY, nullptr, nullptr);
    // Still the plain 10 s, since the extra second is added only when a line starts.
    EXPECT_FLOAT_EQ(GmAgentDialogueGetSeconds(third), 10.0f);
    FrameDestroy(third);
}

TEST_F(GmAgentDialogueTest, ThePortraitDollFollowsTheWindow) {
    AddCharacter(FOE);
    GmTargetWorld world = ScriptedWorld();
    // Reports success with a null model, so the doll is made although there is no handle to
    // release.
    world.portraitModel = [](uint32_t agent, HGrModel* model) {
        *model = nullptr;
        return agent == FOE;
    };
    // A composite agent adds the 0x20000 bit to the doll's styles, which the style check below
    // expects.
    world.hasComposite = [](uint32_t) { return true; };
    GmTargetSetWorld(&world);
    const FrameId window = Say(FOE, Line(10));
    const FrameId doll = FrameGetChild(window, AGENT_DIALOGUE_CHILD_PORTRAIT);
    ASSERT_NE(doll, 0u);
    EXPECT_EQ(FrameTestStyles(doll, ~0u) & 0x28000u, 0x28000u);
    EXPECT_TRUE(FrameHasClass(doll, UiCtlBackgroundProc));
    std::vector<uint32_t> ids;
    // Keeps the doll's own messages, numbered 70 to 99, and leaves out those of the frame system.
    for (const frametest::Msg& m : frametest::RecLogOf(REC_DOLL))
        if (m.frame == doll && m.msgId >= 70 && m.msgId < 100)
            ids.push_back(m.msgId);
    // Neither appearance (71) nor items (83) turn up: the agent has no appearance here, so its
    // model is sent directly.
    EXPECT_EQ(ids, (std::vector<uint32_t>{77, 74, 82, 78})) << "camera, model, light, opacity";
    Step();
    Run(0.5f);
    // The doll fades with the window, frame by frame.
    uint32_t opacityMessages = 0;
    for (const frametest::Msg& m : frametest::RecLogOf(REC_DOLL))
        if (m.frame == doll && m.msgId == 78)
            ++opacityMessages;
    // One such message comes from creating the doll; the others can only come from the ticks
    // during the fade.
    EXPECT_GT(opacityMessages, 3u);

    // An agent without a model has no portrait; its line still shows.
    const FrameId other = Say(ALLY, Line(10));
    EXPECT_EQ(FrameGetChild(other, AGENT_DIALOGUE_CHILD_PORTRAIT), 0u);
}

TEST_F(GmAgentDialogueTest, BadTextsDoNotStopTheLine) {
    AddCharacter(FOE);
    // Words that are no coded text: the window shows without them.
    const std::u16string broken = uigametest::UiGameCodedLiteral(u"broken");
    const FrameId window = Say(FOE, broken);
    ASSERT_NE(window, 0u);
    FrameSendMsg(window, AGENT_DIALOGUE_MSG_SHOW, nullptr, nullptr);
    Step();
    EXPECT_FLOAT_EQ(GmAgentDialogueGetSeconds(window), 2.0f) << "an empty line's time, plus 1";
    // Covers the 2 s of showing and the 1 s of fading, with a little to spare.
    Run(3.2f);
    EXPECT_FALSE(FrameIsValid(window));
}

}  // namespace
}  // namespace gmtargettest
