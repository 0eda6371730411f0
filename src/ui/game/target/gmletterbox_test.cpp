// The cinematic letterbox: the bars' height over screen shapes, a cinematic
// from start to end with skip votes, subtitles and fades on the fake clock,
// the order of the cinematic client's messages, and the bars' key.
#include "ui/game/target/gmtarget_fixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/mission/missioncli_testing.h"
#include "game/mission/missionui.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"

#include <cmath>

namespace gmtargettest {
namespace {

constexpr uint32_t REC_CAPTION = 6;
constexpr uint32_t VK_B = 0x42;

// The tests work from outside: they broadcast messages, step the fake clock, then read which child
// frames exist, where they lie and how opaque they are. SetUp clears the skip count after the base
// fixture is up, so a test counts its own votes alone.
class GmLetterboxTest : public GmTargetTest {
protected:
    void SetUp() override {
        GmTargetTest::SetUp();
        GmViewRegisterProc("GmLabelNoticeProc", frametest::RecClass(REC_CAPTION));
        Scripted().skips = 0;
    }
    // The rectangle matches the harness's 1024 x 768 screen, so the expected bar height of 107.24
    // holds for the box too. The closing step lets the box settle before a test sends its first
    // message.
    FrameId Make(uint32_t styles = 128) {
        const FrameId box = FrameCreate(0, styles, 1, GmCinematicEffectsProc, 0, nullptr);
        FrameSetRect(box, {0, 0}, {1024, 768});
        Step();
        return box;
    }
    static FrameId Child(FrameId box, int32_t code) { return FrameGetChild(box, code); }
    static FrameSize SizeOf(FrameId frame) {
        FrameSize size{};
        FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
        return size;
    }
    // Positions count upwards from the bottom edge: the bottom bar is at y 0 and the top bar at
    // 768 - 107.24 = 660.76.
    static FramePoint PosOf(FrameId frame) {
        FramePoint pos{};
        FrameGetRects(frame, &pos, nullptr, nullptr, nullptr);
        return pos;
    }
    // The message is broadcast, not sent to the box. The record is either a number packed by
    // UiMsgWord or the address of a struct that has to live until the call returns.
    static void Send(uint32_t msgId, void* record = nullptr) { FrameBroadcastMsg(msgId, record, nullptr); }
};

TEST_F(GmLetterboxTest, BarHeightOverScreenShapes) {
    struct Case {
        const char* shape;
        float w, h, barH;
    };
    // The bars cut the picture to 1.85:1, but together take at least an eighth of the height and
    // at most half. For 600 x 1200 the picture would be 324.3 high and leave 875.7, so the cap of
    // 600 gives 300 a bar; for 1920 x 1080 just 42.2 is left over, so the floor of 135 gives 67.5.
    const Case cases[] = {
        {"4:3", 1600, 1200, 167.57f},        // (1200 - 1600 / 1.85) / 2
        {"4:3 small", 1024, 768, 107.24f},   // (768 - 553.5) / 2
        {"16:10", 1680, 1050, 70.946f},      // 1050 - 908.1 = 141.9 is above 131.25
        {"16:9", 1920, 1080, 67.5f},         // 1080 / 8: the picture is wider already
        {"21:9", 2560, 1080, 67.5f},
        {"wider than 1.85:1", 3840, 1080, 67.5f},
        {"taller than wide", 600, 1200, 300.0f},   // at most half the screen
    };
    for (const Case& c : cases)
        EXPECT_NEAR(GmCinematicBarHeight(c.w, c.h), c.barH, 0.01f) << c.shape;
    FrameRect margins{};
    GmCinematicGetBarMargins(&margins);
    EXPECT_FLOAT_EQ(margins.left, 0);
    EXPECT_FLOAT_EQ(margins.right, 0);
    EXPECT_NEAR(margins.bottom, 107.24f, 0.01f) << "the harness's screen is 1024 x 768";
    EXPECT_NEAR(margins.top, 107.24f, 0.01f);
}

TEST_F(GmLetterboxTest, ACinematicFromStartToEnd) {
    const FrameId box = Make();
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP), 0u);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);

    // Word 1 is the start that leaves the picture uncovered; word 0, in the next test, brings the
    // black layer and the caption. The children exist as soon as the broadcast returns, and the
    // step is there for their layout.
    Send(UI_MSG_CINEMATIC_START, UiMsgWord(1));
    Step();
    const FrameId skip = Child(box, LETTERBOX_CHILD_SKIP);
    ASSERT_NE(skip, 0u);
    const FrameId bottom = Child(box, LETTERBOX_CHILD_BAR_BOTTOM);
    const FrameId top = Child(box, LETTERBOX_CHILD_BAR_TOP);
    ASSERT_NE(bottom, 0u);
    ASSERT_NE(top, 0u);
    EXPECT_NEAR(SizeOf(bottom).height, 107.24f, 0.01f);
    EXPECT_FLOAT_EQ(SizeOf(bottom).width, 1024);
    EXPECT_FLOAT_EQ(PosOf(bottom).y, 0);
    EXPECT_NEAR(PosOf(top).y, 768 - 107.24f, 0.01f);
    EXPECT_NEAR(PosOf(skip).x + SizeOf(skip).width, 1024, 0.01f) << "Skip at the bottom right";
    EXPECT_FLOAT_EQ(PosOf(skip).y, 0);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_FADE), 0u) << "a script starts without a black screen";
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_CAPTION), 0u);

    // Votes: none hide the count, some show "#756(voted, total)".
    const FrameId count = Child(box, LETTERBOX_CHILD_SKIP_COUNT);
    EXPECT_FALSE(FrameIsShown(count));
    // The first number decides whether the count shows: {0, 5} hides it again although the total
    // is still 5.
    UiMsgCinematicSkipVotes votes{2, 5};
    Send(UI_MSG_CINEMATIC_SKIP_VOTES, &votes);
    EXPECT_TRUE(FrameIsShown(count));
    TArray<char16_t> coded;
    CtlTextGetCodedText(count, &coded);
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()), u"#756(2,5)");
    votes = {0, 5};
    Send(UI_MSG_CINEMATIC_SKIP_VOTES, &votes);
    EXPECT_FALSE(FrameIsShown(count));

    // A subtitle for 1.5 s, centred in the bottom bar.
    // Text that is no coded text is refused.
    const std::u16string broken = uigametest::UiGameCodedLiteral(u"The gate is open.");
    UiMsgCinematicText bad{broken.c_str(), 1500};
    Send(UI_MSG_CINEMATIC_TEXT, &bad);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SUBTITLE), 0u);
    const std::u16string line = TextEncode(8, TEXT_PARAM_LITERAL_FIRST, u"The gate is open.", 0);
    UiMsgCinematicText subtitle{line.c_str(), 1500};
    Send(UI_MSG_CINEMATIC_TEXT, &subtitle);
    Step();
    const FrameId text = Child(box, LETTERBOX_CHILD_SUBTITLE);
    ASSERT_NE(text, 0u);
    EXPECT_NEAR(PosOf(text).y + SizeOf(text).height / 2, 107.24f / 2, 0.01f);
    EXPECT_NEAR(PosOf(text).x + SizeOf(text).width / 2, 512, 0.01f);
    // The checks lie on both sides of the 1500 ms: the subtitle is still up after about 1000 and
    // its time is over after about 1600.
    Step(1000);
    EXPECT_NE(Child(box, LETTERBOX_CHILD_SUBTITLE), 0u);
    Step(600);
    Step();
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SUBTITLE), 0u) << "gone after its time";

    // The player skips: the button is disabled and the vote goes out once.
    FrameNotifyParent(skip, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(skip));
    EXPECT_EQ(Scripted().skips, 1u);

    Send(UI_MSG_CINEMATIC_END);
    Step();
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP), 0u);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP_COUNT), 0u);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_TOP), 0u);
    FrameDestroy(box);
}

TEST_F(GmLetterboxTest, AnImmediateCinematicStartsBlackWithItsCaption) {
    const FrameId box = Make();
    // No step follows: layer, opacity and caption are checked straight after the broadcast, so the
    // black has to be complete before another frame runs.
    Send(UI_MSG_CINEMATIC_START, UiMsgWord(0));
    const FrameId layer = Child(box, LETTERBOX_CHILD_FADE);
    ASSERT_NE(layer, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(layer), 1.0f);
    ASSERT_NE(Child(box, LETTERBOX_CHILD_CAPTION), 0u);
    Send(UI_MSG_CINEMATIC_NO_SKIP);
    EXPECT_FALSE(FrameIsEnabled(Child(box, LETTERBOX_CHILD_SKIP)));
    // The end uncovers the screen over half a second and drops the caption.
    Send(UI_MSG_CINEMATIC_END);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_CAPTION), 0u);
    // 250 ms is half of the uncovering, so the opacity should be near 0.5; the wide bounds leave
    // room for the extra step. The forty steps below run out the rest, after which the layer has
    // to be gone, not merely clear.
    Step(250);
    Step();
    ASSERT_NE(Child(box, LETTERBOX_CHILD_FADE), 0u);
    const float opacity = FrameGetOpacity(Child(box, LETTERBOX_CHILD_FADE));
    EXPECT_GT(opacity, 0.1f);
    EXPECT_LT(opacity, 0.9f);
    for (int i = 0; i < 40; ++i)
        Step();
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_FADE), 0u);
    FrameDestroy(box);
}

TEST_F(GmLetterboxTest, ColourFadesOnTheClock) {
    const FrameId box = Make();
    // Out over 2 s to red, then in over 1 s.
    UiMsgCinematicFade out{2.0f, 0xFFFF0000, 7};
    Send(UI_MSG_CINEMATIC_FADE, &out);
    const FrameId layer = Child(box, LETTERBOX_CHILD_FADE);
    ASSERT_NE(layer, 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(layer), 0.0f);
    // Three steps of 330 ms make 990 of the 2000 ms, close to half. Ten more of 200 ms pass the
    // end, and the layer has to stay at full opacity until a fade-in is asked for.
    for (int i = 0; i < 3; ++i)
        Step(330);
    const float halfway = FrameGetOpacity(layer);
    EXPECT_GT(halfway, 0.2f);
    EXPECT_LT(halfway, 0.8f);
    for (int i = 0; i < 10; ++i)
        Step(200);
    EXPECT_FLOAT_EQ(FrameGetOpacity(layer), 1.0f);
    UiMsgCinematicFadeIn in{1.0f};
    Send(UI_MSG_CINEMATIC_FADE_IN, &in);
    for (int i = 0; i < 8; ++i)
        Step(200);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_FADE), 0u) << "faded away";

    // 0 seconds covers at once; server values out of range neither crash
    // nor wait.
    UiMsgCinematicFade now{0.0f, 0xFF000000, 99};
    Send(UI_MSG_CINEMATIC_FADE, &now);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(box, LETTERBOX_CHILD_FADE)), 1.0f);
    // NaN compares false with every number, so a plain range check can let it through. The screen
    // was covered before this record and has to be covered after it.
    UiMsgCinematicFade bad{std::nanf(""), 0xFF000000, 7};
    Send(UI_MSG_CINEMATIC_FADE, &bad);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(box, LETTERBOX_CHILD_FADE)), 1.0f);
    FrameDestroy(box);

    // Play that starts inside a cinematic starts black.
    const FrameId black = Make(128 | LETTERBOX_STYLE_START_BLACK);
    ASSERT_NE(Child(black, LETTERBOX_CHILD_FADE), 0u);
    EXPECT_FLOAT_EQ(FrameGetOpacity(Child(black, LETTERBOX_CHILD_FADE)), 1.0f);
    FrameDestroy(black);
}

TEST_F(GmLetterboxTest, TheCinematicClientsMessagesOutOfOrderAreSafe) {
    const FrameId box = Make();
    // An end without a start only clears.
    Send(UI_MSG_CINEMATIC_BARS, UiMsgWord(1));
    ASSERT_NE(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);
    Send(UI_MSG_CINEMATIC_END);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP), 0u);
    // A second start keeps the running cinematic and its button's state.
    Send(UI_MSG_CINEMATIC_START, UiMsgWord(1));
    const FrameId skip = Child(box, LETTERBOX_CHILD_SKIP);
    Send(UI_MSG_CINEMATIC_NO_SKIP);
    // Word 0 would bring a fade layer if it were taken as a fresh start, so the missing layer
    // below shows that it was ignored. The same frame id shows that the button was kept and not
    // remade.
    Send(UI_MSG_CINEMATIC_START, UiMsgWord(0));
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP), skip);
    EXPECT_FALSE(FrameIsEnabled(skip));
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_FADE), 0u) << "the second start made nothing";
    Send(UI_MSG_CINEMATIC_END);
    // The first end has cleared everything, so the messages from here on find no cinematic to work
    // on, and none of them may bring the Skip button back.
    Send(UI_MSG_CINEMATIC_END);
    Send(UI_MSG_CINEMATIC_BARS, UiMsgWord(0));
    UiMsgCinematicSkipVotes votes{1, 2};
    Send(UI_MSG_CINEMATIC_SKIP_VOTES, &votes);
    Send(UI_MSG_CINEMATIC_NO_SKIP);
    UiMsgCinematicFadeIn in{-3};
    Send(UI_MSG_CINEMATIC_FADE_IN, &in);
    Step();
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_SKIP), 0u);
    FrameDestroy(box);
}

TEST_F(GmLetterboxTest, TheBarsKeyWorksOnlyWithMissionFlagTwo) {
    MissionCliTestPlace place;
    place.playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_SERVER2;
    SetPlace(place);
    const FrameId box = Make();
    // The modifiers go down before B and come up after it, and a step runs while all are held, so
    // the key is handled with its modifiers in force. The second step takes in the release before
    // the next press.
    auto press = [this](bool withShift) {
        SysUserOsKey(SYS_VK_CONTROL, true);
        if (withShift)
            SysUserOsKey(SYS_VK_SHIFT, true);
        SysUserOsKey(VK_B, true);
        Step();
        SysUserOsKey(VK_B, false);
        if (withShift)
            SysUserOsKey(SYS_VK_SHIFT, false);
        SysUserOsKey(SYS_VK_CONTROL, false);
        Step();
    };
    press(true);
    EXPECT_NE(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);
    press(true);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u);
    press(false);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u) << "Ctrl alone";

    place.playerFlags = PLAYER_FLAG_CONNECTED;
    SetPlace(place);
    // The message carries no record: it says that the flags changed, and the new ones stand in the
    // place set above. The bars are down at this point, so a key still in force would raise them
    // and fail the check.
    FrameBroadcastMsg(UI_MSG_MISSION_PLAYER_FLAGS, nullptr, nullptr);
    press(true);
    EXPECT_EQ(Child(box, LETTERBOX_CHILD_BAR_BOTTOM), 0u) << "the flag is gone";
    FrameDestroy(box);
}

}  // namespace
}  // namespace gmtargettest
