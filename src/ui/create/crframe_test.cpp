// The creation frame: the six states as masks of shown children (hidden,
// never destroyed), Next, Back and Cancel, the create reply with a summary
// that fits and one that does not, the play reply, and the display order
// a new character takes.
#include "ui/create/crframe.h"

#include "client/pref/prconst.h"
#include "engine/event/event.h"
#include "game/mission/missionui.h"
#include "net/cli/gcapi.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/shell/uigame.h"
#include "ui/uimsg.h"

#include <cstring>

namespace crtest {
namespace {

using uicardtest::s_heard;
using uicardtest::s_hostReads;

class CrFrameTest : public CrFrameFixture {};

TEST_F(CrFrameTest, EachStateShowsItsChildrenAndHidesTheOthersWithoutDestroyingThem) {
    Open();
    EXPECT_EQ(Context().GetState(), CREATE_STATE_CHAPTER);
    FrameId made[CHAR_CREATE_CHILDREN] = {};
    // Forward through every state, then back: the table's masks decide.
    const uint32_t order[] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 5};
    for (uint32_t state : order) {
        Do([=, this] { Context().SetState(state); });
        for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code) {
            const bool shown = (CharCreateChildMask(code) >> state) & 1;
            const FrameId child = Child(code);
            if (made[code]) {
                // Once made, a child stays: hidden or shown.
                EXPECT_EQ(child, made[code]) << "state " << state << " child " << code;
            } else if (shown) {
                made[code] = child;
            }
            if (shown) {
                ASSERT_NE(child, 0u) << "state " << state << " child " << code;
                EXPECT_TRUE(FrameIsShown(child)) << "state " << state << " child " << code;
            } else if (child) {
                EXPECT_FALSE(FrameIsShown(child)) << "state " << state << " child " << code;
            }
        }
    }
    const uint32_t masks[CHAR_CREATE_CHILDREN] = {8, 16, 32, 1, 56, 16, 32, 2, 4, 63, 1, 32, 31, 62, 0xFFFFFFFF};
    for (int32_t code = 0; code < CHAR_CREATE_CHILDREN; ++code)
        EXPECT_EQ(CharCreateChildMask(code), masks[code]) << code;
    EXPECT_EQ(CharCreateStateTitle(CREATE_STATE_NAME), 365u);
    EXPECT_EQ(std::u16string(CharCreateStateLayout(CREATE_STATE_BODY)), u"CharCreate-StateBody");
}

TEST_F(CrFrameTest, NextAndBackWalkTheStatesAndBackInTheFirstCancels) {
    Open();
    struct Step {
        int32_t button;
        uint32_t state;
    };
    const Step steps[] = {
        {CHAR_CREATE_CHILD_PREV, 0},    {CHAR_CREATE_CHILD_NEXT, 1},       {CHAR_CREATE_CHILD_NEXT, 2},
        {CHAR_CREATE_CHILD_PREV, 1},    {CHAR_CREATE_CHILD_CHAPTER, 2},    {CHAR_CREATE_CHILD_SEX, 3},
        {CHAR_CREATE_CHILD_NEXT, 4},    {CHAR_CREATE_CHILD_NEXT, 5},       {CHAR_CREATE_CHILD_NEXT, 5},
        {CHAR_CREATE_CHILD_PROFESSION, 5}, {CHAR_CREATE_CHILD_PREV, 4},
    };
    for (const Step& step : steps) {
        Press(step.button);
        EXPECT_EQ(Context().GetState(), step.state) << step.button;
    }
    EXPECT_EQ(Ask(UI_MSG_CHAR_CREATE_IS_CANCELED), 0u);
    // Back to the first state, then its own Back leaves.
    for (int i = 0; i < 4; ++i)
        Press(CHAR_CREATE_CHILD_PREV);
    EXPECT_EQ(Context().GetState(), CREATE_STATE_CHAPTER);
    s_heard.clear();
    Press(CHAR_CREATE_CHILD_CANCEL);
    EXPECT_EQ(Ask(UI_MSG_CHAR_CREATE_IS_CANCELED), 1u);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].child, UI_GAME_CHILD_CHAR_CREATE);
    EXPECT_EQ(s_heard[0].notifyId, CHAR_CREATE_NOTIFY_CANCELED);
}

TEST_F(CrFrameTest, ThePvpFlagOfTheGameFrameMakesAPvpCharacter) {
    Open(1);
    EXPECT_TRUE(Context().IsPvp());
    EXPECT_EQ(Context().GetState(), CREATE_STATE_CHAPTER);
}

TEST_F(CrFrameTest, TheCreateButtonFollowsTheContext) {
    Open();
    Do([this] { Context().SetState(CREATE_STATE_NAME); });
    const FrameId create = Child(CHAR_CREATE_CHILD_CREATE);
    ASSERT_NE(create, 0u);
    EXPECT_FALSE(FrameIsEnabled(create));
    Do([this] { Context().SetNameValid(true); });
    EXPECT_TRUE(FrameIsEnabled(create));
    Do([this] { Context().SetNameValid(false); });
    EXPECT_FALSE(FrameIsEnabled(create));
}

TEST_F(CrFrameTest, ACreatedCharacterIsPlayedAndHandedToTheGameFrame) {
    Open();
    Created(64);
    ASSERT_EQ(s_plays.size(), 1u);
    EXPECT_EQ(s_plays[0], u"Tarsa Velle");
    EXPECT_NE(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(Ask(UI_MSG_CHAR_CREATE_IS_BUSY), 1u);
    EXPECT_TRUE(Context().IsCreating());
    EXPECT_EQ(std::u16string(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), u"Tarsa Velle");
    // The play reply: the record goes up as it came.
    s_heard.clear();
    PlayReply(0);
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_EQ(Ask(UI_MSG_CHAR_CREATE_IS_BUSY), 0u);
    ASSERT_EQ(s_heard.size(), 1u);
    EXPECT_EQ(s_heard[0].notifyId, CHAR_CREATE_NOTIFY_CREATED);
}

TEST_F(CrFrameTest, APlayReplyOfCancelLeavesAndAnErrorShowsItsBox) {
    struct Case {
        uint32_t result;
        bool leaves;
        bool box;
    };
    for (const Case c : {Case{1, true, false}, Case{9, false, true}}) {
        Open();
        Created(10);
        s_heard.clear();
        PlayReply(c.result);
        EXPECT_EQ(!s_heard.empty() && s_heard[0].notifyId == CHAR_CREATE_NOTIFY_LEAVE, c.leaves) << c.result;
        EXPECT_EQ(Child(CHAR_CREATE_CHILD_PLAY_ERROR) != 0, c.box) << c.result;
        Do([this] { FrameDestroy(m_frame); });
        m_frame = 0;
    }
}

TEST_F(CrFrameTest, ASummaryLongerThanTheRecordRefusesTheReplyAndKeepsTheCreationOpen) {
    Open();
    Do([this] { Context().SetState(CREATE_STATE_NAME); });
    Created(1024);
    EXPECT_TRUE(s_plays.empty());
    EXPECT_EQ(Child(CHAR_CREATE_CHILD_NET_WAIT), 0u);
    EXPECT_NE(Child(CHAR_CREATE_CHILD_CREATE_ERROR), 0u);
    EXPECT_FALSE(Context().IsCreating());
    EXPECT_EQ(Ask(UI_MSG_CHAR_CREATE_IS_BUSY), 0u);
    EXPECT_TRUE(FrameIsEnabled(Child(CHAR_CREATE_CHILD_PREV)));
    // One byte past the record is as much too long as 1024.
    Do([this] { FrameDestroy(Child(CHAR_CREATE_CHILD_CREATE_ERROR)); });
    Created(65);
    EXPECT_TRUE(s_plays.empty());
    Created(64);
    EXPECT_EQ(s_plays.size(), 1u);
    // The server saying it twice plays the character once.
    Created(64);
    EXPECT_EQ(s_plays.size(), 1u);
}

TEST_F(CrFrameTest, ANewCharacterTakesItsPlaceInTheStoredOrder) {
    struct Case {
        const char16_t* old;
        std::vector<std::u16string> names;
        const char16_t* name;
        uint32_t slot;
        std::u16string order;
    };
    const Case cases[] = {
        // The first character of the account.
        {u"", {}, u"Ana", 0, std::u16string(1, u'\x01')},
        {nullptr, {}, u"Ana", 3, std::u16string(1, u'\x04')},
        // After every listed name: at the end.
        {u"\x02\x01", {u"Bo", u"Al"}, u"Zed", 2, u"\x02\x01\x03"},
        // Between, by name; the listed names come in any order.
        {u"\x02\x01", {u"Cy", u"Al"}, u"Bo", 2, u"\x02\x03\x01"},
        {u"\x02\x01", {u"Cy", u"Al"}, u"Aa", 2, u"\x03\x02\x01"},
        // An order longer than the list is cut to it; a shorter one keeps
        // what it has.
        {u"\x02\x01\x05\x06", {u"Cy", u"Al"}, u"Zz", 2, u"\x02\x01\x03"},
        {u"\x01", {u"Cy", u"Al"}, u"Zz", 2, u"\x01\x03"},
        // No slot to name: the order stays.
        {u"\x02\x01", {u"Cy", u"Al"}, u"Bo", 0xFFFFFFFF, u"\x02\x01"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(CharCreateSlotOrderInsert(c.old, c.names, c.name, c.slot), c.order) << "case " << i;
    }
}

}  // namespace
}  // namespace crtest
