// The skill image on a scripted character: which overlays each state puts
// over the icon and which stay shown, the recharge's blinking and the
// duration bar stepped on the fake clock, the clock's end, the key label,
// the requirement marks, and skills the table does not hold.
#include "ui/game/skills/gmskimage.h"

#include "engine/controls/ctlprogress.h"
#include "game/item/itemui.h"
#include "ui/game/skills/gmskimage_internal.h"
#include "ui/game/skills/gmskills_fixture.h"
#include "ui/game/skills/gmsktexcache.h"

#include "base/file/file.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using namespace gmskillstest;

// The skill id nearly every test shows. SetUp adds its row as type 4, and a test that needs
// another type calls AddRow for the same id again before it makes an image.
constexpr uint32_t SKILL = 100;

// Fixture that makes skill images, drives them through their messages alone and reads results back
// from their overlay children. Every image made through Image() is remembered, so a test may leave
// its images alive or destroy them itself.
class GmSkImageTest : public SkillsTest {
protected:
    // The base fixture has to be up before the row is added. Type 4 matters: it provides a combo
    // mark, so a default image already carries the marks overlay. Tests that want a bare icon
    // switch the row to type 3.
    void SetUp() override {
        SkillsTest::SetUp();
        AddRow(SKILL, 4);
    }
    void BeforeShutdown() override {
        // Several tests destroy their images themselves, and those ids stay in the list, hence the
        // validity check before destroying.
        for (FrameId image : m_images)
            if (FrameIsValid(image))
                FrameDestroy(image);
    }

    // Makes a 56 by 56 image, gives it its skill by message and runs one step. Styles must be
    // passed here because they are fixed at creation in these tests.
    FrameId Image(uint32_t styles = 0, uint32_t skill = SKILL) {
        // The child code grows with the list, which never shrinks, so images under the same parent
        // get distinct codes even after earlier ones were destroyed: 100, 101, 102 and so on.
        const FrameId image = FrameCreate(0, styles, int32_t(100 + m_images.size()), GmCtlSkillImageProc, 0, nullptr);
        FrameSetRect(image, {100, 100}, {56, 56});
        m_images.push_back(image);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill);
        Step();
        return image;
    }
    // For messages whose argument is a plain value (bool, skill, agent or key id): the value
    // itself travels in the pointer and must not be dereferenced. Messages that take a record go
    // through SendPtr.
    static void Send(FrameId image, uint32_t msgId, uintptr_t value) {
        FrameSendMsg(image, msgId, reinterpret_cast<void*>(value), nullptr);
    }
    // For messages that take a record, where null means "none". The cast only satisfies the
    // non-const parameter of FrameSendMsg.
    static void SendPtr(FrameId image, uint32_t msgId, const void* record) {
        FrameSendMsg(image, msgId, const_cast<void*>(record), nullptr);
    }
    // The overlay children present, and those of them shown.
    static std::set<int32_t> Present(FrameId image) {
        // Asks each of the fifteen overlay codes for a child. An overlay counts as soon as its
        // frame exists, even while it is hidden.
        std::set<int32_t> codes;
        for (int32_t code = 0; code < GM_SKILL_OVERLAYS; ++code)
            if (FrameGetChild(image, code))
                codes.insert(code);
        return codes;
    }
    // Narrower than Present: a state overlay can exist but be hidden by one that outranks it, as
    // the recharge is under the veil.
    static std::set<int32_t> Shown(FrameId image) {
        std::set<int32_t> codes;
        for (int32_t code = 0; code < GM_SKILL_OVERLAYS; ++code)
            if (const FrameId child = FrameGetChild(image, code); child && FrameIsShown(child))
                codes.insert(code);
        return codes;
    }
    // Reads the recharge overlay's own state. Call it only while that overlay exists, since the
    // child is not checked here.
    static GmSkillRechargeState Recharge(FrameId image) {
        GmSkillRechargeState state{};
        FrameSendMsg(FrameGetChild(image, GM_SKILL_OVERLAY_RECHARGE), GM_SKILL_RECHARGE_MSG_GET, nullptr, &state);
        return state;
    }
    static GmSkillMarks Marks(FrameId image) {
        // Starts from the "none" values 6, 6 and 9 with failed 0, so an image without a marks
        // overlay reads as having nothing to show.
        GmSkillMarks marks{GM_SKILL_PROVIDED_LINK_NONE, GM_SKILL_COMBO_NONE, GM_SKILL_WEAPON_NONE, 0};
        if (const FrameId child = FrameGetChild(image, GM_SKILL_OVERLAY_MARKS))
            FrameSendMsg(child, GM_SKILL_MARKS_MSG_GET, nullptr, &marks);
        return marks;
    }

    std::vector<FrameId> m_images;
};

TEST_F(GmSkImageTest, EachMessagePutsItsOverlayOverTheIconAndTakesItAway) {
    struct Case {
        uint32_t msgId;
        int32_t code;
    };
    // The plain on/off overlays, which are created by 1 and removed by 0. Those that take a
    // record, a key or no argument are handled after the loop.
    const Case cases[] = {
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A, GM_SKILL_OVERLAY_MARK_A},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, GM_SKILL_OVERLAY_VEIL},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B, GM_SKILL_OVERLAY_B},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C, GM_SKILL_OVERLAY_C},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION, GM_SKILL_OVERLAY_ANIMATION},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D, GM_SKILL_OVERLAY_MARK_D},
        {GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_E, GM_SKILL_OVERLAY_E},
    };
    const FrameId image = Image();
    // Not an empty set: the type 4 row brings the marks overlay, and the missing icon file brings
    // the loading image. Removal is therefore compared with this set.
    const std::set<int32_t> base = Present(image);
    for (const Case& c : cases) {
        Send(image, c.msgId, 1);
        const FrameId child = FrameGetChild(image, c.code);
        ASSERT_TRUE(child) << c.code;
        Send(image, c.msgId, 1);
        EXPECT_EQ(FrameGetChild(image, c.code), child) << "a second show keeps the overlay " << c.code;
        Step();
        Send(image, c.msgId, 0);
        // Compares frames present, not frames shown, so switching off has to destroy the overlay;
        // merely hiding it would fail.
        EXPECT_EQ(Present(image), base) << c.code;
    }
    // Has to be below full, because a full recharge removes the overlay instead of creating it.
    const GmSkillImageRecharge recharge{3, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
    const GmSkillImageTimes times{5, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &times);
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 49);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    Step();
    for (int32_t code : {GM_SKILL_OVERLAY_RECHARGE, GM_SKILL_OVERLAY_DURATION, GM_SKILL_OVERLAY_CLOCK,
                         GM_SKILL_OVERLAY_KEY, GM_SKILL_OVERLAY_CAPTURE})
        EXPECT_TRUE(FrameGetChild(image, code)) << code;
    // Null records and the key "none" take them away again.
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, nullptr);
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, nullptr);
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, nullptr);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, GM_SKILL_IMAGE_NO_KEY);
    // There is no step between the messages and this check: removal happens while the message is
    // handled.
    for (int32_t code : {GM_SKILL_OVERLAY_RECHARGE, GM_SKILL_OVERLAY_DURATION, GM_SKILL_OVERLAY_CLOCK,
                         GM_SKILL_OVERLAY_KEY})
        EXPECT_FALSE(FrameGetChild(image, code)) << code;
    // The capture ends by itself after three seconds.
    for (int i = 0; i < 200 && FrameGetChild(image, GM_SKILL_OVERLAY_CAPTURE); ++i)
        Step(50);
    // The loop above gives up after 200 steps of 50 ms, ten seconds, so a capture that never ends
    // fails here and does not hang the test.
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_CAPTURE));
    // An adrenaline timer without a recharge overlay is ignored.
    const float seconds = 3;
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &seconds);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_RECHARGE));
}

TEST_F(GmSkImageTest, OverlaysLieOverEachOtherInTheirDepthOrder) {
    // The depth priority of each overlay by child code.
    const int32_t priority[GM_SKILL_OVERLAYS] = {8, 3, 14, 2, 11, 12, 10, 0, 13, 6, 9, 7, 4, 1, 5};
    const FrameId image = Image();
    for (uint32_t msgId : {GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_A, GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL,
                           GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_B, GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_C,
                           GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK_D,
                           GM_CTL_SKILL_IMAGE_MSG_SHOW_OVERLAY_E})
        Send(image, msgId, 1);
    const GmSkillImageRecharge recharge{3, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
    const GmSkillImageTimes times{5, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &times);
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, 49);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, 0);
    Step();
    // Every overlay but the warning (a state overlay is shown).
    EXPECT_EQ(Present(image).size(), size_t(GM_SKILL_OVERLAYS - 1));
    std::vector<int32_t> order;
    // Walks the children in the order the frame system stacks them and turns each code into its
    // priority. This relies on the image having no children besides the overlays, as the code
    // indexes the table directly.
    for (FrameId child = FrameGetRelative(image, FRAME_REL_DEPTH_FIRST, 0); child;
         child = FrameGetRelative(image, FRAME_REL_DEPTH_NEXT, child))
        order.push_back(priority[FrameGetCode(child)]);
    // Makes sure the walk reached every child; a short list could be sorted by accident.
    ASSERT_EQ(order.size(), size_t(GM_SKILL_OVERLAYS - 1));
    // Either direction passes, so the test fixes the relative order but not which end is in front.
    // The absent warning only leaves a gap at 7, which does not disturb the sorting.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()) || std::is_sorted(order.rbegin(), order.rend()))
        << "children not in depth order: " << ::testing::PrintToString(order);
}

TEST_F(GmSkImageTest, TheStateOverlaysShowInTheirOrderAndTheWarningOnlyWhenNoneIs) {
    // A skill that provides no combo: no requirement marks.
    AddRow(SKILL, 3);
    // The states switched on for one image, and the exact set of overlays that must then be
    // visible.
    struct Case {
        bool veil, clock, animation, recharge, warn;
        std::set<int32_t> shown;
    };
    constexpr int32_t V = GM_SKILL_OVERLAY_VEIL, C = GM_SKILL_OVERLAY_CLOCK, A = GM_SKILL_OVERLAY_ANIMATION,
                      R = GM_SKILL_OVERLAY_RECHARGE, W = GM_SKILL_OVERLAY_WARNING;
    // Precedence is veil, clock, animation, recharge, with the warning last. The veil hides all
    // the others. The clock hides the animation but not the recharge, while a visible animation
    // does hide the recharge. So clock, animation and recharge together give {C, R}, but animation
    // and recharge give {A}.
    const Case cases[] = {
        {false, false, false, false, false, {}},
        {false, false, false, false, true, {W}},
        {true, true, true, true, true, {V}},
        {false, true, true, true, true, {C, R}},   // the clock does not hide the recharge
        {false, false, true, true, false, {A}},
        {false, false, false, true, true, {R}},
        {true, false, false, true, false, {V}},
        {false, true, false, false, true, {C}},
    };
    for (const Case& c : cases) {
        const FrameId image = Image();
        // Sent before the states, so the warning can already be up when they arrive and has to
        // give way to them.
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_WARN, c.warn);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_VEIL, c.veil);
        const GmSkillImageTimes times{5, 10};
        if (c.clock)
            SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SHOW_ANIMATION, c.animation);
        const GmSkillImageRecharge recharge{1, 2};
        if (c.recharge)
            SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
        Step();
        std::set<int32_t> shown = Shown(image);
        // The loading image depends on whether the icon file has arrived, not on the states under
        // test, so it is left out of the comparison.
        shown.erase(GM_SKILL_OVERLAY_LOADING);
        EXPECT_EQ(shown, c.shown) << "veil " << c.veil << " clock " << c.clock << " animation " << c.animation
                                  << " recharge " << c.recharge << " warn " << c.warn;
        FrameDestroy(image);
    }
}

TEST_F(GmSkImageTest, TheRechargeBlinksFasterAsItsTimerRunsOut) {
    const FrameId image = Image();
    const GmSkillImageRecharge recharge{3, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
    // 3 of 10 gives 0.3, readable right after the message without a step.
    EXPECT_FLOAT_EQ(Recharge(image).fraction, 0.3f);
    EXPECT_TRUE(std::isinf(Recharge(image).remaining)) << "no timer: no blinking";

    // 10 s: the first blink comes once 4 s are left, then ever faster.
    const float ten = 10;
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &ten);
    std::vector<float> toggles;   // the time left at each change of the solid flag
    uint32_t solid = 0;
    // Steps of 20 ms, at most 700 of them: 14 seconds, enough for the 10 second timer to run out
    // while still bounding the loop.
    for (int i = 0; i < 700 && Recharge(image).remaining > 0; ++i) {
        Step(20);
        const GmSkillRechargeState s = Recharge(image);
        // Changes at zero time left are not recorded: the flag turning solid at the end is no
        // blink and would break the gap check below.
        if (s.solid != solid && s.remaining > 0)
            toggles.push_back(s.remaining);
        solid = s.solid;
    }
    // Guards the indexing that follows and keeps the gap loop from passing on an empty list.
    ASSERT_GE(toggles.size(), 4u);
    EXPECT_LE(toggles[0], 4.0f);
    // The first blink may be seen a few 20 ms steps after the 4 second mark, but no later than 3.9
    // seconds.
    EXPECT_GT(toggles[0], 3.9f);
    // The gaps: an eighth of the time left, at least 1/16 s and at most 1/3 s.
    for (size_t i = 1; i < toggles.size(); ++i) {
        const float gap = toggles[i - 1] - toggles[i];
        // Worked through: at 4 s left an eighth is 0.5, cut to 1/3; at 2 s it is 0.25 and stands;
        // at 0.4 s it is 0.05, raised to 0.0625.
        const float expected = std::fmin(std::fmax(toggles[i - 1] * 0.125f, 0.0625f), 1.0f / 3);
        // The tolerance is one 20 ms step plus a little rounding, since a change is only noticed
        // at the end of a step.
        EXPECT_NEAR(gap, expected, 0.021f) << "blink " << i << " at " << toggles[i - 1];
    }
    EXPECT_EQ(Recharge(image).solid, 1u) << "solid at the end";

    // 2 s blinks at once; 0 s is solid at the next step.
    const float two = 2;
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &two);
    // The flag was solid when the last timer ended, so reading 0 here shows that setting a new
    // timer resets it at once. Two seconds is already inside the 4 second blinking range, so the
    // next step flips it.
    EXPECT_EQ(Recharge(image).solid, 0u);
    Step(20);
    EXPECT_EQ(Recharge(image).solid, 1u);
    const float zero = 0;
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &zero);
    EXPECT_EQ(Recharge(image).solid, 0u);
    Step(20);
    EXPECT_EQ(Recharge(image).solid, 1u);

    // Fractions are held to [0, 1]; a full recharge takes the overlay away.
    const GmSkillImageRecharge over{12, 10};
    // 12 of 10 is held to 1, which counts as full, so the overlay goes just as it would for 10 of
    // 10.
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &over);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_RECHARGE));
    // The animation frame runs through its sixteen images.
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &recharge);
    // Read as a starting point, so the test does not depend on which image a new overlay begins
    // with.
    const uint32_t frame = Recharge(image).animationFrame;
    Step(70);
    // A 70 ms step advances exactly one image; the modulo covers the wrap from 15 back to 0.
    EXPECT_EQ(Recharge(image).animationFrame, (frame + 1) % 16);
}

TEST_F(GmSkImageTest, TheDurationBarFillsFromTheTimesAndRunsDownOnTheClock) {
    const FrameId image = Image(GM_CTL_SKILL_IMAGE_STYLE_TYPE_FRAME);
    struct Case {
        GmSkillImageTimes times;
        uint32_t value;
    };
    const float inf = INFINITY;
    // The bar's value is remaining / total scaled to 10000: 3 of 4 gives 7500. Infinite time left
    // shows a full bar, and a total of 0 gives an empty one instead of a division by zero. All go
    // to the same image, so each must replace the previous value.
    const Case cases[] = {{{5, 10}, 5000}, {{10, 10}, 10000}, {{inf, 10}, 10000}, {{1, 0}, 0}, {{3, 4}, 7500}};
    for (const Case& c : cases) {
        SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &c.times);
        // The progress control is child 0 of the duration overlay. It is looked up again after
        // every message, so the test does not assume the overlay survives an update.
        const FrameId bar = FrameGetChild(FrameGetChild(image, GM_SKILL_OVERLAY_DURATION), 0);
        ASSERT_TRUE(bar);
        EXPECT_EQ(CtlProgressGetMax(bar), 10000u);
        EXPECT_EQ(CtlProgressGetCurrent(bar), c.value) << c.times.remaining << " of " << c.times.total;
    }
    // 5 of 10 s left, one second later: 4 of 10.
    const GmSkillImageTimes half{5, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &half);
    const FrameId bar = FrameGetChild(FrameGetChild(image, GM_SKILL_OVERLAY_DURATION), 0);
    for (int i = 0; i < 50; ++i)
        Step(20);
    // Fifty steps of 20 ms make the one second. The margin of 100 equals a tenth of a second on a
    // 10 second bar.
    EXPECT_NEAR(double(CtlProgressGetCurrent(bar)), 4000.0, 100.0);
    // No time left removes the overlay, unlike a total of 0 with time left, which keeps it with an
    // empty bar.
    const GmSkillImageTimes over{0, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_DURATION, &over);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_DURATION));
}

TEST_F(GmSkImageTest, TheClockEndsByItselfAndTheStatesAreLookedAtAgain) {
    // Type 3 provides no combo, which keeps the marks overlay out of the way, so the clock alone
    // decides whether the warning shows.
    AddRow(SKILL, 3);
    const FrameId image = Image();
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_WARN, 1);
    const GmSkillImageTimes times{1, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_WARNING)) << "the clock is a state";
    // Up to 100 steps of 20 ms, two seconds, is twice what the one second clock needs.
    for (int i = 0; i < 100 && FrameGetChild(image, GM_SKILL_OVERLAY_CLOCK); ++i)
        Step(20);
    // Nobody sent a null record: the clock reports its end and the image removes it. The warning
    // asked for earlier then returns without a second SET_WARN.
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_CLOCK));
    EXPECT_TRUE(FrameGetChild(image, GM_SKILL_OVERLAY_WARNING));
    // More time left than the whole (the server's numbers) starts whole.
    const GmSkillImageTimes odd{20, 10};
    SendPtr(image, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &odd);
    Step(20);
    EXPECT_TRUE(FrameGetChild(image, GM_SKILL_OVERLAY_CLOCK));
}

TEST_F(GmSkImageTest, KeyLabelsShowTheDigitsAndLettersTheyHaveImagesFor) {
    struct Case {
        uint32_t key;
        int32_t image;
    };
    // Two runs share the same images: 49 to 57 and 96 to 104 both map to 0 to 8, with 48 and 95 on
    // 9. From 32 to 43 the image is the key minus 22, giving 10 to 21. Ids just past a run, such
    // as 44 and 58, have none, and 116 shows that an id below GM_SKILL_IMAGE_NO_KEY may lack an
    // image too.
    const Case cases[] = {{49, 0}, {57, 8}, {96, 0}, {104, 8}, {32, 10}, {43, 21}, {48, 9}, {95, 9},
                          {44, -1}, {58, -1}, {116, -1}, {0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GmSkillKeyImage(c.key), c.image) << c.key;
}

TEST_F(GmSkImageTest, RequirementMarksFollowTheComboTheTargetAndTheWeapon) {
    SetPlayer(PLAYER);
    AvFakeAddAgent({FOE, AV_TYPE_CHARACTER, 3});
    AvFakeAddAgent({ALLY, AV_TYPE_CHARACTER, 1});
    constexpr uint32_t WARN = GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS;
    // One row sets up the skill, the target and the player, then names the marks expected. The
    // expected marks are compared only when present is true; in the other rows just the absence of
    // the overlay is checked.
    struct Case {
        const char* what;
        uint32_t styles, type, comboState, comboReq, weaponReq;
        uint32_t target, targetCombo, targetFlags, weaponType;
        bool observing;
        GmSkillMarks expected;   // GM_SKILL_PROVIDED_LINK_NONE etc. for none
        bool present;
    };
    // A combo requirement is a bit, and its mark is the bit's index: 2 gives mark 1, 4 gives 2, 16
    // gives 4. With the warn style a requirement that is met shows no mark, and one that is not
    // sets failed. Without the style the combo mark shows even when met, failed stays 0, and
    // weapon marks are left out.
    const Case cases[] = {
        {"nothing to show", WARN, 3, 0, 0, 0, 0, 0, 0, 0, false, {6, 6, 9, 1}, false},
        {"a lead provides", 0, 3, 1, 0, 0, 0, 0, 0, 0, false, {1, 6, 9, 0}, true},
        {"state 3 is mark 0", 0, 3, 3, 0, 0, 0, 0, 0, 0, false, {0, 6, 9, 0}, true},
        {"type 4", 0, 4, 0, 0, 0, 0, 0, 0, 0, false, {4, 6, 9, 0}, true},
        {"type 6", 0, 6, 0, 0, 0, 0, 0, 0, 0, false, {3, 6, 9, 0}, true},
        {"type 25", 0, 25, 0, 0, 0, 0, 0, 0, 0, false, {5, 6, 9, 0}, true},
        {"needs a lead, foe has none", WARN, 3, 0, 2, 0, FOE, 0, 0, 0, false, {6, 1, 9, 1}, true},
        {"needs a lead, foe has it", WARN, 3, 0, 2, 0, FOE, 1, 0, 0, false, {6, 6, 9, 1}, false},
        {"without warn the combo mark stays", 0, 3, 0, 2, 0, FOE, 1, 0, 0, false, {6, 1, 9, 0}, true},
        {"an ally's state does not count", WARN, 3, 0, 4, 0, ALLY, 2, 0, 0, false, {6, 2, 9, 1}, true},
        {"bit 8 by the foe's flags", WARN, 3, 0, 8, 0, FOE, 0, 0x80, 0, false, {6, 6, 9, 1}, false},
        {"bit 16 missing", WARN, 3, 0, 16, 0, FOE, 0, 0, 0, false, {6, 4, 9, 1}, true},
        {"wrong weapon", WARN, 3, 0, 0, 0x02, 0, 0, 0, 2, false, {6, 6, 1, 1}, true},
        {"right weapon", WARN, 3, 0, 0, 0x02, 0, 0, 0, 5, false, {6, 6, 9, 1}, false},
        {"no weapon", WARN, 3, 0, 0, 0x40, 0, 0, 0, 0, false, {6, 6, 7, 1}, true},
        {"the pattern 0xB9", WARN, 3, 0, 0, 0xB9, 0, 0, 0, 0, false, {6, 6, 4, 1}, true},
        {"the pattern 0x46", WARN, 3, 0, 0, 0x46, 0, 0, 0, 0, false, {6, 6, 5, 1}, true},
        {"observers never fail", WARN, 3, 0, 0, 0x02, 0, 0, 0, 0, true, {6, 6, 9, 1}, false},
        {"without warn no weapon mark", 0, 3, 0, 0, 0x02, 0, 0, 0, 0, false, {6, 6, 9, 1}, false},
    };
    for (const Case& c : cases) {
        // The row is shared by all the cases, so each pass writes all three requirement fields,
        // zeros included; otherwise values from the previous case would carry over.
        ConstSkillData& row = AddRow(SKILL, c.type);
        row.codes[0] = uint8_t(c.comboState);
        row.flags2[1] = c.comboReq;
        row.flags2[2] = c.weaponReq;
        // Foe and ally get the same combo state, so the ally row fails because of who the target
        // is and not because a state is missing.
        m_script.comboStates = {{FOE, c.targetCombo}, {ALLY, c.targetCombo}};
        m_script.charFlags = {{FOE, c.targetFlags}};
        m_script.weaponType = c.weaponType;
        // A copy of the fixture's place, so only the player flags differ between cases and the
        // original stays as it was.
        MissionCliTestPlace place = m_place;
        place.playerFlags = c.observing ? (PLAYER_FLAG_CONNECTED | PLAYER_FLAG_OBSERVER) : PLAYER_FLAG_CONNECTED;
        SetPlace(place);
        // Script, place and target are all set before the image is made, so its first look at the
        // requirements already sees this case. Target 0 means nothing is selected.
        AvSelectSet(c.target, 0);
        const FrameId image = Image(c.styles);
        Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, PLAYER);
        EXPECT_EQ(bool(FrameGetChild(image, GM_SKILL_OVERLAY_MARKS)), c.present) << c.what;
        if (c.present) {
            const GmSkillMarks marks = Marks(image);
            EXPECT_EQ(marks.providedLink, c.expected.providedLink) << c.what;
            EXPECT_EQ(marks.combo, c.expected.combo) << c.what;
            EXPECT_EQ(marks.weapon, c.expected.weapon) << c.what;
            EXPECT_EQ(marks.failed, c.expected.failed) << c.what;
        }
        // Destroyed in each pass so that an image from an earlier case is not still reacting while
        // the next one changes the target.
        FrameDestroy(image);
    }
}

TEST_F(GmSkImageTest, AFailedRequirementKeepsTheWarningAwayAndNewsRefreshesTheMarks) {
    SetPlayer(PLAYER);
    AvFakeAddAgent({FOE, AV_TYPE_CHARACTER, 3});
    ConstSkillData& row = AddRow(SKILL, 3);
    row.flags2[1] = 2;   // needs a lead attack on the foe
    // State 1 meets requirement 2, as in the table of the test above, so the image starts with no
    // marks and the warning is free to show.
    m_script.comboStates[FOE] = 1;
    AvSelectSet(FOE, 0);
    const FrameId image = Image(GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, PLAYER);
    Send(image, GM_CTL_SKILL_IMAGE_MSG_SET_WARN, 1);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_MARKS));
    EXPECT_TRUE(FrameGetChild(image, GM_SKILL_OVERLAY_WARNING));
    // The foe's lead is spent: the requirement fails, the warning goes.
    m_script.comboStates[FOE] = 0;
    uint32_t dot[2] = {FOE, 0};
    // Changing the script only changes what the fake will answer; this message, carrying the foe's
    // id, makes the image ask again. The result is checked without a step, so the refresh happens
    // during the broadcast.
    FrameBroadcastMsg(0x1000000A, dot, nullptr);
    EXPECT_TRUE(FrameGetChild(image, GM_SKILL_OVERLAY_MARKS));
    // The warning is still switched on but is withheld while a requirement fails. It comes back
    // below without another SET_WARN.
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_WARNING));
    // Another target with the lead.
    AvFakeAddAgent({ALLY + 1, AV_TYPE_CHARACTER, 2});
    // Has to be set before the selection changes, because selecting the agent is what triggers the
    // new look at the requirements.
    m_script.comboStates[ALLY + 1] = 1;
    AvSelectSet(ALLY + 1, 0);
    EXPECT_FALSE(FrameGetChild(image, GM_SKILL_OVERLAY_MARKS));
    EXPECT_TRUE(FrameGetChild(image, GM_SKILL_OVERLAY_WARNING));

    // A control without the style never subscribed: news passes it by.
    const FrameId plain = Image(0);
    uint32_t equipped[4] = {1000 + PLAYER, 1, 0, 1};
    FrameBroadcastMsg(UI_MSG_ITEM_EQUIPPED, equipped, nullptr);
    // Also sent straight to the image, so the check covers the handler itself and not just the
    // missing subscription.
    FrameSendMsg(plain, UI_MSG_ITEM_EQUIPPED, equipped, nullptr);
    EXPECT_FALSE(FrameGetChild(plain, GM_SKILL_OVERLAY_MARKS));
}

TEST_F(GmSkImageTest, IconsShareOneCachedTextureAndUnknownSkillsShowTheEmptyIcon) {
    const FrameId a = Image(0, SKILL);
    const FrameId b = Image(0, SKILL);
    // The cache is keyed by the icon's file id, taken from the skill row, and not by the skill id.
    const uint32_t icon = PlainRow(SKILL, 4).icon;
    // One reference per image on a single shared texture.
    EXPECT_EQ(IconCacheRefCount(icon), 2u);
    Send(a, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SKILL);
    EXPECT_EQ(IconCacheRefCount(icon), 2u) << "the same skill again takes no second reference";
    // A skill id from the server past the table: the empty icon, logged.
    Send(b, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, CONST_SKILLS + 7);
    // Switching to the unknown skill gives up the old icon: two references become one, the one
    // image a still holds.
    EXPECT_EQ(IconCacheRefCount(icon), 1u);
    EXPECT_TRUE(m_log->Saw(u"unknown skill"));
    GmSkillImageIconModel model{};
    // Even the empty icon yields a model. It is a clone owned by the caller, hence the HandleClose
    // below.
    FrameSendMsg(b, GM_CTL_SKILL_IMAGE_MSG_GET_ICON_MODEL, nullptr, &model);
    ASSERT_NE(model.model, nullptr);
    EXPECT_EQ(model.one[0], 1.0f);
    HandleClose(model.model);
    // A missing icon file shows the loading image until it arrives.
    Step();
    EXPECT_TRUE(FrameGetChild(a, GM_SKILL_OVERLAY_LOADING));
    // The empty icon waits for no file, so only the image with a real skill shows the loading
    // overlay.
    EXPECT_FALSE(FrameGetChild(b, GM_SKILL_OVERLAY_LOADING));
    FrameDestroy(a);
    FrameDestroy(b);
    // Unreferenced icons stay until the trim.
    EXPECT_TRUE(IconCacheHas(icon));
    // Ids no skill image here uses, so their presence in the cache can only come from the preload,
    // which takes no reference.
    const uint32_t more[3] = {7001, 7002, 7003};
    SkillImageIconCachePreload(3, more);
    EXPECT_TRUE(IconCacheHas(7002));
    // The trim limit of 100 textures is far above what this test adds, so even unreferenced
    // entries survive it.
    SkillImageIconCacheTrim();
    EXPECT_TRUE(IconCacheHas(7002)) << "the trim keeps a hundred";
}

}  // namespace
