// The small skill controls: the card with its figures, the stat types, the
// progress bar, the selection highlight and the game edit box.
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlprogress.h"
#include "engine/controls/ctltext.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/controls/gmctlskill_fixture.h"
#include "ui/game/skills/gmskhelpers.h"

#include <cmath>

namespace gmctlsksmalltest {

using namespace gmctlskilltest;

// Drives the small skill controls through frames and messages and checks what can be read back:
// child codes, coded text, rectangles, focus and state. The fixture rewrites skill rows 301 to 304
// before each test, and the first tests check the helpers that turn such a row into figure types
// and texts. The later tests create one control, send it messages and compare its children or
// answers with a table. The expected numbers depend on the rows in SetUp, so a change there has to
// be carried into the tables.
constexpr uint32_t PLAYER = 5;

class SmallControlsTest : public SkillListTest {
protected:
    void SetUp() override {
        SkillListTest::SetUp();
        SetPlayer(PLAYER);
        ConstSkillData& energy = Skill(301);
        energy.energyCost = 12;   // 25 energy
        energy.activation = 1.5f;
        energy.recharge = 0x7FFFFFFF;
        energy.scaled1[0] = 0x20000;   // keeps energy while maintained
        ConstSkillData& adrenaline = Skill(302);
        adrenaline.adrenaline = 130;
        adrenaline.recharge = 12;
        adrenaline.cost54 = 15;
        ConstSkillData& value = Skill(303);
        // Rows 303 and 304 hold the same code52 and differ only in flag bit 0, so a different
        // result for them can come only from that bit.
        value.code52 = 20;
        value.flags = 1;
        Skill(304).code52 = 20;   // without flag bit 0 the value is not shown
    }
    // Sorting makes the comparison independent of child order. Duplicates stay in the list, so a
    // child made twice under one code fails the test as well.
    static std::vector<int32_t> Codes(FrameId parent) {
        std::vector<int32_t> codes;
        for (FrameId child : Children(parent))
            codes.push_back(FrameGetCode(child));
        std::sort(codes.begin(), codes.end());
        return codes;
    }
};

// Type 5, activation, has no row in the table; its text is compared afterwards with what
// GmSkillFormatQuarters gives for 1.5.
TEST_F(SmallControlsTest, StatTypesHaveTheirIconTooltipAndValue) {
    struct Case {
        uint32_t type, skill, icon, tooltip;
        const char* value;
    };
    // The value column follows from the rows in SetUp: type 6 on skill 302 reads its recharge of
    // 12, and type 3 on skill 301 reads 25 because the stored 12 is converted first.
    const Case cases[] = {
        {0, 301, 8, 3, "#3"},
        {1, 302, 4, 905, "#4(6)"},           // 130 adrenaline: 6 strikes
        {2, 301, 5, 906, "#858(#4(5))"},
        {3, 301, 1, 907, "#4(25)"},
        {4, 302, 7, 73188, "#858(#4(15))"},
        {6, 302, 3, 908, "#4(12)"},
        {7, 301, 0, 909, "#5(1)"},
        {8, 301, 6, 3, "#3"},
        {9, 303, 10, 3, "#4(20)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GmSkillStatIcon(c.type), c.icon) << c.type;
        EXPECT_EQ(GmSkillStatTooltip(c.type), c.tooltip) << c.type;
        EXPECT_EQ(Text(GmSkillStatValueText(c.skill, c.type)), c.value) << c.type;
    }
    EXPECT_EQ(Text(GmSkillStatValueText(301, GM_SKILL_STAT_ACTIVATION)), Text(GmSkillFormatQuarters(1.5f)));
    // The type count is the first value out of range, so this pins the upper bound exactly.
    EXPECT_ASSERT(GmSkillStatIcon(GM_CTL_SKILL_STAT_TYPES), "statType < GM_CTL_SKILL_STAT_TYPES");
}

TEST_F(SmallControlsTest, TheFiguresASkillShows) {
    // The type count doubles as the mark for "no figure" in a set. It has to be tested for before
    // the value goes to GmSkillStatIcon, which asserts on it.
    constexpr uint32_t N = GM_CTL_SKILL_STAT_TYPES;
    struct Case {
        uint32_t skill;
        GmSkillStatSet set;
    };
    // The columns are cost, activation, recharge and extra. Skill 302 has adrenaline 130, no
    // activation, recharge 12 and cost54 15, which gives 1, N, 6, 4. Skills 303 and 304 still
    // report type 3 as their cost, although SetUp gives them no energy cost.
    const Case cases[] = {
        {301, {3, 5, N, 7}},   // energy, activation, a special recharge shows none, upkeep
        {302, {1, N, 6, 4}},   // adrenaline, recharge, sacrifice
        {303, {3, N, N, 9}},   // the row value with flag bit 0
        {304, {3, N, N, N}},
        {3999, {N, N, N, N}},  // past the table
    };
    for (const Case& c : cases) {
        const GmSkillStatSet set = GmSkillStatsOf(c.skill);
        EXPECT_EQ(set.cost, c.set.cost) << c.skill;
        EXPECT_EQ(set.activation, c.set.activation) << c.skill;
        EXPECT_EQ(set.recharge, c.set.recharge) << c.skill;
        EXPECT_EQ(set.extra, c.set.extra) << c.skill;
    }
    // This comes last because it breaks the row: 302 already has adrenaline, and a row may not
    // have an energy cost as well. The table above needs 302 intact.
    m_script.rows[302].energyCost = 3;
    EXPECT_ASSERT(GmSkillStatsOf(302), "!(energyCost && skillData.adrenaline)");
}

// Children 0, 5, 6 and 7 exist even without a skill. Codes 1 to 4 come and go with cost,
// activation, recharge and extra: 301 lacks 3, 302 lacks 2. Going from 301 to 302 on one card also
// shows that a figure the new skill lacks is removed.
TEST_F(SmallControlsTest, TheCardMakesItsFiguresAndTagPerSkill) {
    const FrameId card = FrameCreate(0, 0, 60, GmCtlSkillCardProc, 0, nullptr);
    FrameSetRect(card, {10, 10}, {300, 145});
    EXPECT_EQ(Codes(card), (std::vector<int32_t>{0, 5, 6, 7}));
    Send(card, GM_SKILL_CARD_MSG_SET_SKILL, 301);
    EXPECT_EQ(Codes(card), (std::vector<int32_t>{0, 1, 2, 4, 5, 6, 7}));   // no recharge for 0x7FFFFFFF
    Send(card, GM_SKILL_CARD_MSG_SET_SKILL, 302);
    EXPECT_EQ(Codes(card), (std::vector<int32_t>{0, 1, 3, 4, 5, 6, 7}));
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(card, GM_SKILL_CARD_CHILD_NAME), &coded);
    EXPECT_EQ(Text(coded.Ptr()), "#60302");
    // The tag child exists from the start and is merely hidden, so its visibility has to be
    // tested, not its presence.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(card, GM_SKILL_CARD_CHILD_TAG)));
    Send(card, GM_SKILL_CARD_MSG_SET_FLAGS, GM_SKILL_ENTRY_FLAG_TAG_B);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(card, GM_SKILL_CARD_CHILD_TAG)));
    CtlTextGetCodedText(FrameGetChild(card, GM_SKILL_CARD_CHILD_TAG), &coded);
    EXPECT_EQ(Text(coded.Ptr()), "#904");
    Send(card, GM_SKILL_CARD_MSG_SET_SKILL, 0);
    EXPECT_EQ(Codes(card), (std::vector<int32_t>{0, 5, 6, 7}));
    CtlTextGetCodedText(FrameGetChild(card, GM_SKILL_CARD_CHILD_NAME), &coded);
    EXPECT_EQ(Text(coded.Ptr()), "#1");
    coded.Free();
    Step();
    FrameDestroy(card);
}

TEST_F(SmallControlsTest, CountingUpSetsTheBarsMaximumAndRate) {
    const FrameId progress = FrameCreate(0, 0, 61, GmCtlSkillProgressProc, 0, nullptr);
    FrameSetRect(progress, {100, 100}, {60, 50});
    const float seconds = 1.5f;
    // The message takes a pointer to the seconds, not the number itself. The bar counts in
    // milliseconds, so 1.5 becomes a maximum of 1500.
    FrameSendMsg(progress, GM_SKILL_PROGRESS_MSG_COUNT_UP, const_cast<float*>(&seconds), nullptr);
    const FrameId bar = FrameGetChild(progress, GM_SKILL_PROGRESS_CHILD_BAR);
    EXPECT_EQ(CtlProgressGetMax(bar), 1500u);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 0u);
    Step(500);
    Step(16);
    // The two steps add up to 516 ms. The tolerance of 40 allows for timing differences but would
    // still catch a wrong rate.
    EXPECT_NEAR(double(CtlProgressGetCurrent(bar)), 516.0, 40.0);
    // A time the server cannot mean counts nothing.
    for (float bad : {std::nanf(""), -2.0f, INFINITY}) {
        // The first bad value also has to clear the maximum of 1500 left by the valid count.
        FrameSendMsg(progress, GM_SKILL_PROGRESS_MSG_COUNT_UP, &bad, nullptr);
        EXPECT_EQ(CtlProgressGetMax(bar), 0u);
    }
    Send(progress, GM_SKILL_PROGRESS_MSG_SET_SKILL, 301);
    uint32_t skill = 0;
    FrameSendMsg(progress, GM_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
    EXPECT_EQ(skill, 301u);
    FrameSendMsg(progress, GM_SKILL_PROGRESS_MSG_FLASH_FULL, nullptr, nullptr);
    // The maximum was 0 after the bad times, so a full bar needs a maximum of its own: 1 out of 1.
    EXPECT_EQ(CtlProgressGetMax(bar), 1u);
    EXPECT_EQ(CtlProgressGetCurrent(bar), 1u);
    EXPECT_TRUE(FrameGetChild(progress, GM_SKILL_PROGRESS_CHILD_FLASH));
    FrameSendMsg(progress, GM_SKILL_PROGRESS_MSG_STOP, nullptr, nullptr);
    // Stopping leaves the children in place, the flash among them.
    EXPECT_EQ(Codes(progress), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    FrameDestroy(progress);
}

TEST_F(SmallControlsTest, TheBarStandsBesideTheIconFromARatioOf12) {
    struct Case {
        float width, height;
        bool beside;
    };
    // The limit is inclusive: 60/50 is exactly 1.2 and puts the bar beside the icon, while 59/50
    // is 1.18 and does not.
    const Case cases[] = {{60, 50, true}, {59, 50, false}, {200, 40, true}, {40, 40, false}};
    for (const Case& c : cases) {
        const FrameId progress = FrameCreate(0, 0, 61, GmCtlSkillProgressProc, 0, nullptr);
        FrameSetRect(progress, {100, 100}, {c.width, c.height});
        Step();
        Step();
        FramePoint icon{}, bar{};
        FrameSize iconSize{}, barSize{};
        FrameGetRects(FrameGetChild(progress, GM_SKILL_PROGRESS_CHILD_ICON), &icon, &iconSize, nullptr, nullptr);
        FrameGetRects(FrameGetChild(progress, GM_SKILL_PROGRESS_CHILD_BAR), &bar, &barSize, nullptr, nullptr);
        // The icon is a square on the shorter side. At 200x40 it takes 40 and leaves the bar 160;
        // at 59x50 the bar gets the icon's width of 50 instead.
        const float side = std::min(c.width, c.height);
        EXPECT_EQ(iconSize.width, side) << c.width << "x" << c.height;
        if (c.beside) {
            EXPECT_EQ(bar.x, side) << c.width << "x" << c.height;
            EXPECT_EQ(barSize.width, c.width - side);
        } else {
            EXPECT_EQ(bar.x, 0) << c.width << "x" << c.height;
            EXPECT_EQ(barSize.width, side);
            // In the lower half of the screen the bar goes above the icon.
            EXPECT_EQ(bar.y, side) << c.width << "x" << c.height;
        }
        FrameDestroy(progress);
    }
}

// (What it draws for each state shows in the skill list's golden picture.)
TEST_F(SmallControlsTest, TheSelectionHighlightKeepsHoverAndSelectionApart) {
    const FrameId selection = FrameCreate(0, 0, 62, GmCtlSelectionProc, 0, nullptr);
    FrameSetRect(selection, {100, 100}, {200, 26});
    struct Case {
        uint32_t hover, selected, state;
        bool drawn;
    };
    // Hover is bit 0 and selection bit 1, so both together give 3. All rows use the same frame and
    // each changes one input from the row before, so a bit that clears or drags the other along
    // shows up.
    const Case cases[] = {{1, 0, 1, true}, {1, 1, 3, true}, {0, 1, 2, true}, {0, 0, 0, false}};
    for (const Case& c : cases) {
        Send(selection, GM_SELECTION_MSG_SET_HOVER, c.hover);
        Send(selection, GM_SELECTION_MSG_SET_SELECTED, c.selected);
        Step();
        // The start value 9 is no valid state, so a message that goes unanswered fails the
        // comparison.
        uint32_t state = 9;
        FrameSendMsg(selection, GM_SELECTION_MSG_GET_STATE, nullptr, &state);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(state != 0, c.drawn);
    }
    FrameDestroy(selection);
}

TEST_F(SmallControlsTest, TheGameEditGivesTheFocusUpOnItsConfirmKeysUnlessItsStyleKeepsIt) {
    struct Case {
        uint32_t flags, notify;
        bool keeps;
    };
    // Each style bit covers one key: 9 Enter, 10 Escape, 11 Tab. The last row shows that bit 9
    // does not hold the focus on Tab, and the CHANGED row that plain typing never gives it up.
    const Case cases[] = {
        {0, CTL_EDIT_NOTIFY_ENTER, false},  {0, CTL_EDIT_NOTIFY_ESCAPE, false},
        {0, CTL_EDIT_NOTIFY_TAB, false},    {0, CTL_EDIT_NOTIFY_CHANGED, true},
        {GM_CTL_EDIT_STYLE_KEEP_FOCUS_9, CTL_EDIT_NOTIFY_ENTER, true},
        {GM_CTL_EDIT_STYLE_KEEP_FOCUS_10, CTL_EDIT_NOTIFY_ESCAPE, true},
        {GM_CTL_EDIT_STYLE_KEEP_FOCUS_11, CTL_EDIT_NOTIFY_TAB, true},
        {GM_CTL_EDIT_STYLE_KEEP_FOCUS_9, CTL_EDIT_NOTIFY_TAB, false},
    };
    const FrameId owner = MakeOwner();
    for (const Case& c : cases) {
        const FrameId edit = FrameCreate(owner, 0, 63, GmCtlEditProc, 0, nullptr);
        FrameSetClassFlags(edit, GmCtlEditProc, c.flags, 0);
        FrameSetRect(edit, {0, 0}, {200, 24});
        Step();
        FrameSetFocus(edit);
        // Without the focus at this point, the rows that expect it to be lost would pass without
        // testing anything, so the test stops here.
        ASSERT_TRUE(FrameHasFocus(edit));
        FrameNotifyParent(edit, c.notify, 0, nullptr);
        EXPECT_EQ(FrameHasFocus(edit) != 0, c.keeps) << c.flags << " " << c.notify;
        FrameDestroy(edit);
    }
}

}  // namespace gmctlsksmalltest
