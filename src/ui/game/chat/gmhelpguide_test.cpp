// The help guide: the recent maps and skills it keeps, the groups that
// follow play, the search address.
#include "ui/game/chat/gmhelpguide.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text_testing.h"
#include "game/const/table.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/game/uigame_testing.h"
#include "ui/uimsg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What one link entry was given, as the placeholder control reports it: its text after decoding,
// the message id that set its target, and the value sent with that message.
struct HelpEntry {
    std::u16string text;
    uint32_t target;
    uint32_t value;
    bool operator==(const HelpEntry& other) const = default;
};

class HelpGuideTest : public uigametest::UiGameTest {
protected:
    // The help guide's context is made after the base fixture and the string source, and before a
    // window opens, because the groups read the recent lists from it.
    void SetUp() override {
        UiGameTest::SetUp();
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Help");
        HelpGuideContextCreate();
    }
    // Runs in the reverse order of SetUp: the window goes first, while the context and the strings
    // it may still use exist. A test that opened no window leaves m_help at 0 and skips that step.
    void TearDown() override {
        if (m_help)
            FrameDestroy(m_help);
        HelpGuideContextDestroy();
        m_strings.reset();
        UiGameTest::TearDown();
    }
    // Packs each entry into one number, map times ten plus kind, so a whole list compares at once:
    // map 13 of kind 1 becomes 131. This stays unambiguous because the kinds used here are 0 and
    // 1. Index 0, the most recent entry, comes first.
    std::vector<uint32_t> Maps() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < HelpGuideRecentMissionCount(); ++i) {
            uint32_t map = 0, kind = 0;
            HelpGuideRecentMission(i, &map, &kind);
            out.push_back(map * 10 + kind);
        }
        return out;
    }
    std::vector<uint32_t> Skills() const {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < HelpGuideRecentSkillCount(); ++i)
            out.push_back(HelpGuideRecentSkill(i));
        return out;
    }
    FrameId Open() {
        m_help = FrameCreate(0, 0, 34, GmHelpGuideProc, 0, u"HelpGuide");
        return m_help;
    }
    FrameId Page() const { return CtlViewGetPage(FrameGetChild(m_help, HELP_CHILD_VIEW)); }
    // The topics have a frame list of their own and the five groups that follow play share the
    // other. In both lists the group type serves as the item's code.
    FrameId GroupFrame(uint32_t type) const {
        const FrameId list = FrameGetChild(Page(), type == HELP_GROUP_TOPICS ? HELP_PAGE_TOPICS : HELP_PAGE_GROUPS);
        return CtlFrameListGetItemFrameId(list, int32_t(type));
    }
    // Asks the frame list whether it shows the item, since the list is what hides a group without
    // pages. The result stays false if nothing answers the message.
    bool GroupShown(uint32_t type) const {
        const FrameId list = FrameGetChild(Page(), type == HELP_GROUP_TOPICS ? HELP_PAGE_TOPICS : HELP_PAGE_GROUPS);
        bool shown = false;
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_IS_ITEM_SHOWN, reinterpret_cast<void*>(intptr_t(type)), &shown);
        return shown;
    }
    // Reads a group's links in the order of their child codes, skipping codes that have no frame.
    // Codes 0 to 63 are tried, so a group with a higher code would need a larger bound here.
    std::vector<HelpEntry> EntriesOf(uint32_t type) const {
        std::vector<HelpEntry> out;
        const FrameId list = FrameGetChild(GroupFrame(type), HELP_GROUP_ENTRIES);
        for (int32_t code = 0; code < 64; ++code) {
            const FrameId entry = FrameGetChild(list, code);
            if (!entry)
                continue;
            const char16_t* text = nullptr;
            FrameSendMsg(entry, HELP_LINK_MSG_GET_TEXT, nullptr, &text);
            uint32_t value = 0;
            const uint32_t target = GmHelpLinkPlaceholderTarget(entry, &value);
            out.push_back({uigametest::UiGameTextOf(text), target, value});
        }
        return out;
    }

    FrameId m_help = 0;
    std::unique_ptr<CTextSourceFake> m_strings;
};

TEST_F(HelpGuideTest, RecentMapsKeepTheFiveLatestMostRecentFirst) {
    Probe(UI_MSG_HELP_RECENT_MISSIONS_CHANGED);
    HelpGuideAddRecentMission(10, 0);
    // This add must not broadcast; the count of one below covers both calls.
    HelpGuideAddRecentMission(10, 0);   // the head again: nothing
    EXPECT_EQ(BroadcastsOf(UI_MSG_HELP_RECENT_MISSIONS_CHANGED).size(), 1u);
    HelpGuideAddRecentMission(10, 1);   // another kind is another key
    for (uint32_t map : {11, 12, 13})
        HelpGuideAddRecentMission(map, 1);
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{131, 121, 111, 101, 100}));
    // Map 10 of kind 0, shown as 100, has been in the list longest and falls off the end.
    HelpGuideAddRecentMission(14, 1);   // the sixth drops the oldest
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{141, 131, 121, 111, 101}));
    HelpGuideAddRecentMission(11, 1);   // one inside moves to the head
    EXPECT_EQ(Maps(), (std::vector<uint32_t>{111, 141, 131, 121, 101}));
    // Seven changes: two for map 10, one each for 11, 12 and 13, one for 14 and one for moving 11
    // to the head. Only the repeated add at the start sent nothing.
    EXPECT_EQ(BroadcastsOf(UI_MSG_HELP_RECENT_MISSIONS_CHANGED).size(), 7u);
    HelpGuideContextClear();
    EXPECT_TRUE(Maps().empty());
}

TEST_F(HelpGuideTest, RecentSkillsKeepEighteen) {
    Probe(UI_MSG_HELP_RECENT_SKILLS_CHANGED);
    // Twenty different skills against room for eighteen: 1 and 2 drop out, so the list runs from
    // 20 down to 3.
    for (uint32_t skill = 1; skill <= 20; ++skill)
        HelpGuideAddRecentSkill(skill);
    ASSERT_EQ(Skills().size(), HELP_RECENT_SKILLS_MAX);
    EXPECT_EQ(Skills().front(), 20u);
    EXPECT_EQ(Skills().back(), 3u);
    // Skill 20 is already at the head, so the broadcasts stay at twenty, one for each add in the
    // loop.
    HelpGuideAddRecentSkill(20);
    EXPECT_EQ(BroadcastsOf(UI_MSG_HELP_RECENT_SKILLS_CHANGED).size(), 20u);
}

TEST_F(HelpGuideTest, TheSearchOpensTheWikiWithTheWordsOrItsStartPage) {
    Open();
    const FrameId button = FrameGetChild(m_help, HELP_CHILD_SEARCH);
    const FrameId edit = FrameGetChild(m_help, HELP_CHILD_EDIT);
    // The box is still empty here, which gives the address without search words. Notifying the
    // window directly stands for a click on the button.
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    CtlEditSetText(edit, u"fire & ice");
    // Enter in the box must search just as the button does.
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_ENTER, 0, nullptr);
    ASSERT_EQ(OpenedUrls().size(), 2u);
    EXPECT_EQ(OpenedUrls()[0].find("fire"), std::string::npos);
    // In the query a space is written as a plus and the ampersand as %26; a bare ampersand would
    // end the search parameter and lose the second word.
    EXPECT_NE(OpenedUrls()[1].find("fire+%26+ice"), std::string::npos) << OpenedUrls()[1];
    // The words leave escaped and within 256 characters, however long.
    CtlEditSetText(edit, std::u16string(200, u'\u00E9').c_str());
    FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICKED, 0, nullptr);
    ASSERT_EQ(OpenedUrls().size(), 3u);
    // Each letter of this text is two bytes in UTF-8 and six characters once escaped (%C3%A9), so
    // all 200 would need 1200. The address has to be cut, and no raw 0xC3 byte may remain in it.
    EXPECT_LT(OpenedUrls()[2].size(), 256u);
    EXPECT_EQ(OpenedUrls()[2].find("\xC3"), std::string::npos);
}

TEST_F(HelpGuideTest, TopicsAndTheGroupsThatFollowPlay) {
    uigametest::UiGameCharacter& me = AddCharacter(5);
    me.primary = 2;
    me.secondary = 3;
    // The two skills leave empty slots between them, which must not produce entries.
    me.skills[0] = 40;
    me.skills[3] = 41;
    SetPlayer(5);
    // Added in rising order, so 45 is the most recent and 30 the oldest of sixteen.
    for (uint32_t skill = 30; skill <= 45; ++skill)
        HelpGuideAddRecentSkill(skill);
    Open();
    const std::vector<HelpEntry> topics = EntriesOf(HELP_GROUP_TOPICS);
    std::vector<uint32_t> urls;
    for (const HelpEntry& e : topics)
        urls.push_back(e.value);
    EXPECT_EQ(urls, (std::vector<uint32_t>{4, 5, 19, 3, 39}));
    EXPECT_EQ(topics[0].text, u"#69093");

    std::vector<uint32_t> own;
    for (const HelpEntry& e : EntriesOf(HELP_GROUP_OWN))
        own.push_back(e.target * 1000 + e.value);
    // Message id times 1000 plus value: 75002 is profession 2 and 74040 is skill 40. The
    // professions come first, then the filled slots of the skill bar in order.
    EXPECT_EQ(own, (std::vector<uint32_t>{75002, 75003, 74040, 74041}));

    // Recent skills on the bar are left out, ten at most.
    std::vector<uint32_t> recent;
    for (const HelpEntry& e : EntriesOf(HELP_GROUP_RECENT_SKILLS))
        recent.push_back(e.value);
    // 45 to 42 are listed, 41 and 40 are skipped because they are on the bar, and 39 to 34 fill up
    // the ten. Skipped skills do not use up places.
    EXPECT_EQ(recent, (std::vector<uint32_t>{45, 44, 43, 42, 39, 38, 37, 36, 35, 34}));
    EXPECT_FALSE(GroupShown(HELP_GROUP_RECENT_MAPS)) << "a group without pages is hidden";

    // The groups follow play.
    HelpGuideAddRecentMission(20, 1);
    EXPECT_TRUE(GroupShown(HELP_GROUP_RECENT_MAPS));
    ASSERT_EQ(EntriesOf(HELP_GROUP_RECENT_MAPS).size(), 1u);
    EXPECT_EQ(EntriesOf(HELP_GROUP_RECENT_MAPS)[0].target, uint32_t(HELP_LINK_MSG_MAP));
    EXPECT_EQ(EntriesOf(HELP_GROUP_RECENT_MAPS)[0].value, 20u);
    me.skills[0] = 0;
    // The change names agent 5, the player, and the open window has to rebuild its groups from
    // this broadcast alone.
    const UiMsgAgentChanged change{5};
    FrameBroadcastMsg(UI_MSG_SKILLBAR_CHANGED, const_cast<UiMsgAgentChanged*>(&change), nullptr);
    // 45, 44, 43 and 42 take indexes 0 to 3, and 41 is still on the bar, so 40 comes next at index
    // 4.
    EXPECT_EQ(EntriesOf(HELP_GROUP_RECENT_SKILLS)[4].value, 40u) << "off the bar, it is listed again";
    // Both professions and skill 41 remain.
    EXPECT_EQ(EntriesOf(HELP_GROUP_OWN).size(), 3u);
}

TEST_F(HelpGuideTest, AGroupLeftClosedStaysClosedInTheNextWindow) {
    World().guilds[1].name = u"Iron Wardens";
    World().playerGuild = 1;
    Open();
    ASSERT_EQ(EntriesOf(HELP_GROUP_GUILDS).size(), 1u);
    // The decoded form of string 8 with the guild's name as its parameter.
    EXPECT_EQ(EntriesOf(HELP_GROUP_GUILDS)[0].text, u"#8(\"Iron Wardens\")");
    // A click on the header's arrow closes the group, a click on its name
    // opens it again.
    const auto headerPart = [this](int32_t part) {
        // Looks the part up through m_help on every call, so the same lambda also works on the
        // second window.
        return FrameGetChild(FrameGetChild(GroupFrame(HELP_GROUP_GUILDS), HELP_GROUP_HEADER), part);
    };
    ASSERT_TRUE(headerPart(UI_GROUP_HEADER_CHILD_BUTTON));
    CtlBtnClick(headerPart(UI_GROUP_HEADER_CHILD_BUTTON));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(GroupFrame(HELP_GROUP_GUILDS), HELP_GROUP_ENTRIES)));
    // The closed state has to outlive the frames: the second window is built from nothing and
    // still starts with this group closed.
    FrameDestroy(m_help);
    Open();
    EXPECT_FALSE(FrameIsShown(FrameGetChild(GroupFrame(HELP_GROUP_GUILDS), HELP_GROUP_ENTRIES)));
    FrameNotifyParent(headerPart(UI_GROUP_HEADER_CHILD_NAME), CTL_TEXT_BTN_NOTIFY_CLICK, 0, nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(GroupFrame(HELP_GROUP_GUILDS), HELP_GROUP_ENTRIES)));
}

// Each group's header draws its arrow in a square of its own at the left
// and its name beside it: the arrow's art never spans the name.
TEST_F(HelpGuideTest, AHeadersArrowStandsBesideItsName) {
    // Gives the window a size and runs a step, so that the layout is done before the rectangles
    // are read.
    FrameSetRect(Open(), {0, 0}, {400, 600});
    Step();
    for (uint32_t type : {HELP_GROUP_QUESTS, HELP_GROUP_OWN, HELP_GROUP_RECENT_SKILLS, HELP_GROUP_RECENT_MAPS,
                          HELP_GROUP_GUILDS}) {
        const FrameId header = FrameGetChild(GroupFrame(type), HELP_GROUP_HEADER);
        ASSERT_TRUE(header) << type;
        FrameRect arrow{}, name{};
        FrameGetOuterRect(&arrow, FrameGetChild(header, UI_GROUP_HEADER_CHILD_BUTTON));
        FrameGetOuterRect(&name, FrameGetChild(header, UI_GROUP_HEADER_CHILD_NAME));
        // Top minus bottom is the height because y grows upward; equal sides make the arrow's
        // frame a square.
        EXPECT_FLOAT_EQ(arrow.right - arrow.left, arrow.top - arrow.bottom) << type;
        // Touching edges are allowed, overlapping ones are not.
        EXPECT_LE(arrow.right, name.left) << type;
    }
}

TEST(HelpGuideMapTypes, TypeTextsByMapTypeAndKind) {
    struct Case {
        uint32_t type, kind, text;
    };
    // Type and kind decide together: type 0 has a text for each kind, while type 2 has one for
    // kind 1 and falls back to string 3 for kind 0. Type 99 stands for a value outside the table.
    const Case cases[] = {
        {0, 1, 70143}, {0, 0, 70144}, {1, 1, 70150}, {12, 0, 70151}, {2, 1, 70145}, {4, 0, 70147},
        {7, 1, 70148}, {9, 0, 70149}, {16, 1, 70140}, {19, 0, 77604}, {20, 1, 3},   {2, 0, 3},
        {14, 1, 3},    {21, 0, 3},    {99, 1, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HelpGuideMapTypeText(c.type, c.kind), c.text) << c.type << "/" << c.kind;
}

}  // namespace
