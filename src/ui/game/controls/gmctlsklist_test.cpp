// The skill list control: the eight grouping strategies, regrouping, the
// menu buttons, the owner's notifications.
#include "client/pref/pref.h"
#include "game/const/account.h"
#include "game/const/character.h"
#include "game/const/gametable.h"
#include "game/const/mission.h"
#include "game/const/skill.h"
#include "engine/controls/ctltext.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/game/skills/gmskhelpers.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/controls/gmctlskill_fixture.h"

namespace gmctlsklisttest {

using namespace gmctlskilltest;

// The agent whose professions and ranks the fixture scripts. It has to differ from 0, because
// agent 0 stands for a list without an agent and takes other paths, such as sort code 4 in the
// profession strategy.
constexpr uint32_t PLAYER = 5;

// Gives every test the same five skills, 201 to 205, chosen so that each grouping strategy meets
// its distinct branches. The expected keys, sort codes and orders in the tests follow from the
// values set here, so changing one field can shift expectations in several tests at once.
class SkillListControlTest : public SkillListTest {
protected:
    // The base fixture is set up first, then the player gets primary profession 2 and secondary 5.
    // With skills of profession 0, 2, 5 and 7 this covers none, primary, secondary and other.
    void SetUp() override {
        SkillListTest::SetUp();
        SetPlayer(PLAYER);
        m_script.primary = 2;
        s_secondary = 5;
        // A mixed set: attribute, title track and neither; chapters; energy,
        // adrenaline and no cost; elite; professions; recharges; types;
        // activations.
        ConstSkillData& a = Skill(201, 14);   // an attack
        a.attribute = 4;
        a.code8 = 1;
        a.energyCost = 5;
        a.profession = 2;
        a.recharge = 8;
        // This value and the next one end up in the type key of skill 201: 2 is shifted left by 20
        // and 0x10 is multiplied by 256, so two attacks that differ in either fall into different
        // groups.
        a.codes[0] = 2;
        a.flags2[2] = 0x10;
        a.activation = 0.75f;
        ConstSkillData& b = Skill(202, 6);    // a stance usable while moving
        // Puts the skill under title track 7. The attribute strategy turns that into key 59, which
        // is 51 + 1 + 7, where 51 is the key for skills with neither attribute nor title.
        b.kind = 7;
        b.adrenaline = 110;
        // The second bit shows up in the type key as 1 * 256, which separates this stance from one
        // without the bit.
        b.flags = SKILLFLAG_ELITE | 0x800000;
        b.profession = 5;
        b.recharge = 0x7FFFFFFF;
        ConstSkillData& c = Skill(203, 16);   // counts as type 10
        c.code8 = 3;
        c.profession = 7;
        c.activation = 2.0f;
        ConstSkillData& d = Skill(204, 22);   // a global skill
        d.profession = 0;
        d.code8 = 2;
        // The cost strategy is expected to report 15 for this raw value of 11, so the key becomes
        // 0x2000F and not 0x2000B.
        d.energyCost = 11;
        d.recharge = 30;
        Skill(205, 3);                        // plain
    }
};

// One expected result of grouping a skill by a method. A null title means that the title is not
// compared in the table loop; those that come from game tables or helpers are compared further
// down the test.
struct StrategyCase {
    uint32_t method, skill, agent;
    uint32_t key, sortCode;
    const char* title;
};

// Checks the grouping function alone, without a list. In a type key the low byte is 11 except for
// the global skill, which carries its own profession, 0. For skill 201 the parts add up to
// 0x20100E, and shifting by 8 and adding 11 gives 0x20100E0B. In a cost key the high half names
// the resource, 1 for adrenaline and 2 for energy, so the numeric order puts free skills first,
// then adrenaline, then energy.
TEST_F(SkillListControlTest, EachStrategyGivesKeySortCodeAndTitle) {
    const StrategyCase cases[] = {
        // attribute: an attribute, a title track, neither
        {0, 201, 0, 4, 0, nullptr},
        {0, 202, 0, 59, 1, nullptr},
        {0, 205, 0, 51, 2, "#886"},
        // chapter
        {1, 201, 0, 1, 1, nullptr},
        {1, 205, 0, 0, 0, "#888"},
        // cost: energy, adrenaline (110 is 5 strikes), none
        {2, 201, 0, 0x20005, 0x20005, "#58916(5)"},
        {2, 204, 0, 0x2000F, 0x2000F, "#58916(15)"},
        {2, 202, 0, 0x10005, 0x10005, "#58915(5)"},
        {2, 205, 0, 0, 0, "#892(0)"},
        // elite
        {3, 202, 0, 0, 0, "#59869"},
        {3, 201, 0, 1, 1, "#59870"},
        // profession: none, primary, secondary, other, no agent
        {4, 204, PLAYER, 0, 0, nullptr},
        {4, 201, PLAYER, 2, 1, nullptr},
        {4, 202, PLAYER, 5, 2, nullptr},
        {4, 203, PLAYER, 7, 3, nullptr},
        {4, 203, 0, 7, 4, nullptr},
        // recharge: a value, special, none
        {5, 201, 0, 8, 8, "#58919(8)"},
        {5, 202, 0, 0x7FFFFFFF, 0x7FFFFFFF, "#58918(0)"},
        {5, 205, 0, 0, 0, "#58917(0)"},
        // type: attack (combo byte and weapon bits), stance (the moving
        // bit), 16 as 10, global (the profession byte), plain
        {6, 201, 0, (((14 + (2 << 20) + 0x10 * 256) << 8) | 11), 0, nullptr},
        {6, 202, 0, (((6 + (4 << 20) + 1 * 256) << 8) | 11), 0, nullptr},
        {6, 203, 0, (((10 + (4 << 20)) << 8) | 11), 0, nullptr},
        {6, 204, 0, (((22 + (4 << 20)) << 8) | 0), 0, nullptr},
        {6, 205, 0, (((3 + (4 << 20)) << 8) | 11), 0, nullptr},
        // activation in ms
        {7, 201, 0, 750, 750, nullptr},
        {7, 203, 0, 2000, 2000, nullptr},
        {7, 205, 0, 0, 0, "#58920"},
    };
    m_script.rows[202].kind = 7;
    for (const StrategyCase& c : cases) {
        // A fresh zeroed description for each case, so a field the function fails to write cannot
        // pass with the previous case's value.
        GmSkillListGroupDesc desc{};
        GmSkillListGroupOf(c.method, c.skill, c.agent, &desc);
        EXPECT_EQ(desc.key, c.key) << "method " << c.method << " skill " << c.skill;
        EXPECT_EQ(desc.sortCode, c.sortCode) << "method " << c.method << " skill " << c.skill;
        if (c.title) {
            EXPECT_EQ(Text(desc.title), c.title) << "method " << c.method << " skill " << c.skill;
        }
    }
    // Titles from the game's tables: the attribute's and the title track's
    // names, the chapter's text, the profession's name in its code's string.
    auto title = [](uint32_t method, uint32_t skill, uint32_t agent) {
        GmSkillListGroupDesc desc{};
        GmSkillListGroupOf(method, skill, agent, &desc);
        return Text(desc.title);
    };
    // Builds the form in which the fixture's text helper shows a bare string id, for example
    // "#886". Strings with a parameter show it in brackets, as in "#58916(5)".
    auto id = [](TextStringId string) { return "#" + std::to_string(string); };
    EXPECT_EQ(title(0, 201, 0), id(ConstAttribGetNameId(4)));
    EXPECT_EQ(title(0, 202, 0), id(ConstTitleGetData(7)->name));
    EXPECT_EQ(title(1, 201, 0), id(ConstChapterGetTextB(1)));
    // The string is the wrapper chosen by the skill's relation to the agent, and the profession is
    // the parameter inside it. Skill 203 appears twice because the same profession 7 takes wrapper
    // 57819 with the player and 57821 without an agent.
    struct Profession {
        uint32_t skill, agent;
        TextStringId string;
        uint32_t profession;
    };
    const Profession professions[] = {
        {204, PLAYER, 57818, 0}, {201, PLAYER, 57820, 2}, {202, PLAYER, 57822, 5}, {203, PLAYER, 57819, 7},
        {203, 0, 57821, 7},
    };
    for (const Profession& p : professions)
        EXPECT_EQ(title(4, p.skill, p.agent), id(p.string) + "(" + id(ConstCharGetProfessionName(p.profession)) + ")");
    // Type titles are the type's words; activation titles the quarters.
    GmSkillListGroupDesc desc{};
    // Compared with the helpers' own output, so a change of wording in the type text or the
    // quarter format does not break the test.
    GmSkillListGroupOf(SKILL_LIST_SORT_TYPE, 201, 0, &desc);
    EXPECT_EQ(Text(desc.title), Text(GmSkillGetTypeText(201)));
    GmSkillListGroupOf(SKILL_LIST_SORT_ACTIVATION, 203, 0, &desc);
    EXPECT_EQ(Text(desc.title), "#58921(" + Text(GmSkillFormatQuarters(2.0f)) + ")");
}

// An id without usable data must still give a title in each of the methods, because a group
// without one would have no header. For the attribute method the result must equal that of a plain
// skill: key 51 and sort code 2.
TEST_F(SkillListControlTest, ASkillPastTheTableGroupsWithNothing) {
    for (uint32_t method = 0; method < SKILL_LIST_SORT_METHODS; ++method) {
        GmSkillListGroupDesc desc{};
        GmSkillListGroupOf(method, 3999, PLAYER, &desc);
        EXPECT_TRUE(desc.title) << method;
    }
    GmSkillListGroupDesc desc{};
    GmSkillListGroupOf(SKILL_LIST_SORT_ATTRIBUTE, 3999, 0, &desc);
    EXPECT_EQ(desc.key, 51u);
    EXPECT_EQ(desc.sortCode, 2u);
}

// The attribute case shows that sort codes and not keys decide the order: keys 4, 59 and 51 have
// sort codes 0, 1 and 2, so 59 comes before 51.
TEST_F(SkillListControlTest, GroupsRunBySortCodeThenTitleInEveryStrategy) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    // Set before the skills are added. Without an agent the profession groups would share one sort
    // code and the order 0, 2, 5, 7 would depend on titles.
    Send(list, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    for (uint32_t skill : {201, 202, 203, 204, 205})
        Add(list, skill);
    Step();
    Step();
    struct Case {
        uint32_t method;
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {SKILL_LIST_SORT_ATTRIBUTE, {4, 59, 51}},
        {SKILL_LIST_SORT_CHAPTER, {0, 1, 2, 3}},
        // no cost, adrenaline, then energy
        {SKILL_LIST_SORT_COST, {0, 0x10005, 0x20005, 0x2000F}},
        {SKILL_LIST_SORT_ELITE, {0, 1}},
        {SKILL_LIST_SORT_PROFESSION, {0, 2, 5, 7}},
        {SKILL_LIST_SORT_RECHARGE, {0, 8, 30, 0x7FFFFFFF}},
        {SKILL_LIST_SORT_ACTIVATION, {0, 750, 2000}},
    };
    for (const Case& c : cases) {
        PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, c.method);
        Step();
        EXPECT_EQ(GroupKeys(list), c.keys) << "method " << c.method;
        // Regrouping moves entries between groups, so the skills are sorted before the comparison.
        // What matters here is that none is lost or doubled on the way.
        std::vector<uint32_t> skills = Skills(list);
        std::sort(skills.begin(), skills.end());
        EXPECT_EQ(skills, (std::vector<uint32_t>{201, 202, 203, 204, 205})) << "method " << c.method;
    }
}

// With equal sort codes only the titles order the groups. The test then gives the list an agent
// and changes that agent's secondary profession, and expects new sort codes each time.
TEST_F(SkillListControlTest, WithoutAnAgentEveryProfessionGroupHasSortCode4) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, SKILL_LIST_SORT_PROFESSION);
    for (uint32_t skill : {201, 202, 203})
        Add(list, skill);
    Step();
    for (FrameId group : Children(Groups(list))) {
        uint32_t code = 0;
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
        EXPECT_EQ(code, 4u);
    }
    // An agent regroups by its professions.
    Send(list, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    EXPECT_EQ(GroupKeys(list), (std::vector<int32_t>{2, 5, 7}));
    uint32_t code = 0;
    // A group's child code is its group key, so 5 finds the group of profession 5, which now is
    // the secondary one.
    FrameSendMsg(FrameGetChild(Groups(list), 5), GM_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
    EXPECT_EQ(code, 2u);
    // A change of the agent's professions regroups again.
    s_secondary = 7;
    CharCliProfessionMsg changed{PLAYER, 2, 7};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION_CHANGED, &changed, nullptr);
    FrameSendMsg(FrameGetChild(Groups(list), 7), GM_SKILL_GROUP_MSG_GET_SORT_CODE, nullptr, &code);
    EXPECT_EQ(code, 2u);
    // Profession 7 has become the secondary with code 2 and 5 has dropped to the others with code
    // 3, so the two groups change places.
    EXPECT_EQ(GroupKeys(list), (std::vector<int32_t>{2, 7, 5}));
}

// Skill 202 carries flag bits 5 to prove that regrouping carries over an entry's flags as well as
// its id.
TEST_F(SkillListControlTest, ASortMethodChangeRegroupsEveryListAndKeepsTheSelection) {
    const FrameId owner = MakeOwner();
    const FrameId first = MakeList(owner);
    // The second list's owner hears nothing the test reads.
    const FrameId second = FrameCreate(FrameCreate(0, 0, 3, FrameDefProc, 0, nullptr), 0, 8, GmCtlSkillListProc, 0,
                                       nullptr);
    for (FrameId list : {first, second})
        for (uint32_t skill : {201, 202, 203})
            Add(list, skill, skill == 202 ? 5u : 0u);
    Step();
    Send(first, GM_SKILL_LIST_MSG_SELECT, 202);
    EXPECT_EQ(Selection(first), (GmSkillListEntry{202, 5}));
    // Drops the notes from the first selection, so the check further down sees only what the
    // regrouping sent.
    s_notes.clear();
    PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, SKILL_LIST_SORT_COST);
    for (FrameId list : {first, second})
        EXPECT_EQ(State(list).sortMethod, uint32_t(SKILL_LIST_SORT_COST));
    EXPECT_EQ(GroupKeys(second), (std::vector<int32_t>{0, 0x10005, 0x20005}));
    EXPECT_EQ(Selection(first), (GmSkillListEntry{202, 5}));
    // The card shows the kept selection with its flag bits.
    const FrameId card = FrameGetChild(first, GM_SKILL_LIST_CHILD_CARD);
    ASSERT_TRUE(card);
    EXPECT_TRUE(FrameGetChild(card, GM_SKILL_CARD_CHILD_STAT_COST));
    ASSERT_FALSE(s_notes.empty());
    EXPECT_EQ(s_notes.back(), (OwnerNote{GM_SKILL_LIST_NOTIFY_SELECTION, {202, 5}}));
    // The sort button shows the method.
    GmSkillMenuRow row{};
    FrameSendMsg(FrameGetChild(first, GM_SKILL_LIST_CHILD_SORT), GM_SKILL_MENU_MSG_GET_ROW, nullptr, &row);
    EXPECT_EQ(row.value, uint32_t(SKILL_LIST_SORT_COST));
    EXPECT_EQ(row.icon, 7u);
    EXPECT_EQ(row.tooltip, 57815u);
}

// Selection starts without a request: after one step the only entry is selected and the owner has
// been told, flags included.
TEST_F(SkillListControlTest, TheFirstGroupIsSelectedAndTheOwnerHearsTheSelection) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    Add(list, 201, 2);
    Step();
    EXPECT_EQ(Selection(list), (GmSkillListEntry{201, 2}));
    ASSERT_FALSE(s_notes.empty());
    EXPECT_EQ(s_notes.back(), (OwnerNote{GM_SKILL_LIST_NOTIFY_SELECTION, {201, 2}}));
    // Selecting a skill of another group moves the selection there.
    Add(list, 205);
    Send(list, GM_SKILL_LIST_MSG_SELECT, 205);
    EXPECT_EQ(Selection(list), (GmSkillListEntry{205, 0}));
    EXPECT_EQ(s_notes.back(), (OwnerNote{GM_SKILL_LIST_NOTIFY_SELECTION, {205, 0}}));
    // Clearing the list clears the selection.
    Send(list, GM_SKILL_LIST_MSG_CLEAR, 0);
    // An empty selection reads as skill 0 with flags 0.
    EXPECT_EQ(Selection(list), (GmSkillListEntry{0, 0}));
}

// Preference type 1 with the attribute method is the one combination whose attribute groups start
// closed. Key 4 therefore starts at 0, while key 51, which lies past the attributes, starts at 1.
TEST_F(SkillListControlTest, OpenGroupsFollowTheContextForTheListsUserAndFamily) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    Send(list, GM_SKILL_LIST_MSG_SET_PREF_TYPE, 1);
    Send(list, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    Add(list, 201);   // attribute 4, which the player has no rank in
    Add(list, 205);
    Step();
    EXPECT_EQ(Expanded(FrameGetChild(Groups(list), 4)), 0u);
    EXPECT_EQ(Expanded(FrameGetChild(Groups(list), 51)), 1u);
    // A first rank opens it.
    s_ranks[{PLAYER, 4}] = 1;
    // The update compares the rank with the one it remembers, sees attribute 4 go from no rank to
    // a rank, and broadcasts the open state that the list picks up.
    SkillListContextUpdateAll();
    EXPECT_EQ(Expanded(FrameGetChild(Groups(list), 4)), 1u);
    // The header's toggle closes it through the context, for every list of
    // that user and family.
    const FrameId other = FrameCreate(owner, 0, 8, GmCtlSkillListProc, 0, nullptr);
    Send(other, GM_SKILL_LIST_MSG_SET_PREF_TYPE, 1);
    Send(other, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    Add(other, 201);
    const FrameId header = FrameGetChild(FrameGetChild(Groups(list), 4), GM_SKILL_GROUP_CHILD_HEADER);
    ASSERT_TRUE(header);
    // Sends the header's toggle notification to its group directly, as a click on the header
    // would. The state has to travel up to the list, through the context and back down to both
    // lists.
    FrameNotifyParent(header, 6, 0, nullptr);
    EXPECT_EQ(Expanded(FrameGetChild(Groups(list), 4)), 0u);
    EXPECT_EQ(Expanded(FrameGetChild(Groups(other), 4)), 0u);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 1, 0, 4), 0u);
    // A list without a family toggles on its own.
    const FrameId plain = FrameCreate(owner, 0, 9, GmCtlSkillListProc, 0, nullptr);
    Add(plain, 201);
    const FrameId group = FrameGetChild(Groups(plain), 4);
    EXPECT_EQ(Expanded(group), 1u);
    FrameNotifyParent(FrameGetChild(group, GM_SKILL_GROUP_CHILD_HEADER), 6, 0, nullptr);
    EXPECT_EQ(Expanded(group), 0u);
    EXPECT_FALSE(FrameIsShown(Entries(group)));
}

// Values and icons are matched by position: in the sort menu value 4 has icon 8 and value 2 has
// icon 7. The rows follow a display order of their own, which is not the numeric order of the
// values.
TEST_F(SkillListControlTest, MenuButtonsOfferTheirRowsInOrder) {
    struct Case {
        uint32_t mode;
        std::vector<uint32_t> values;
        std::vector<uint32_t> icons;
    };
    const Case cases[] = {
        {GM_SKILL_MENU_MODE_SORT, {0, 4, 6, 2, 7, 5, 3, 1}, {5, 8, 10, 7, 11, 9, 2, 6}},
        {GM_SKILL_MENU_MODE_VIEW, {2, 1, 0}, {14, 13, 12}},
        {GM_SKILL_MENU_MODE_SEALED, {1, 0}, {15, 16}},
    };
    for (const Case& c : cases) {
        // Eight places are enough for the largest menu, the one with the sort methods.
        GmSkillMenuRow rows[8];
        const uint32_t count = GmSkillListMenuRows(c.mode, rows, 8);
        std::vector<uint32_t> values, icons;
        for (uint32_t i = 0; i < count; ++i) {
            values.push_back(rows[i].value);
            icons.push_back(rows[i].icon);
        }
        EXPECT_EQ(values, c.values) << c.mode;
        EXPECT_EQ(icons, c.icons) << c.mode;
    }
    struct Image {
        uint32_t icon, kind;
        bool enabled;
        uint32_t image;
    };
    const Image images[] = {{0, 5, true, 16}, {0, 4, true, 17}, {14, 5, true, 0}, {16, 4, true, 33},
                            {1, 5, false, 11}, {4, 5, false, 6}, {5, 5, false, 18}};
    for (const Image& i : images)
        EXPECT_EQ(GmSkillListMenuIconImage(i.icon, i.kind, i.enabled), i.image) << i.icon << " " << i.kind;
}

// Drives the real menu with the mouse and follows the choice from the row to the preference and
// from there to both lists, including the one whose menu was not touched.
TEST_F(SkillListControlTest, ChoosingAViewInTheMenuStoresThePreferenceForAllLists) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    const FrameId other = FrameCreate(owner, 0, 8, GmCtlSkillListProc, 0, nullptr);
    Add(list, 201);
    Step();
    const FrameId button = FrameGetChild(list, GM_SKILL_LIST_CHILD_VIEW);
    const FrameId menu = FrameGetChild(button, 0);
    ASSERT_TRUE(menu);
    // The menu opens, the button fills it, a row is chosen.
    PressOn(UiCtlDropMenuGetButton(menu));
    ReleaseMouse();
    const FrameId entries = FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST);
    ASSERT_TRUE(entries);
    std::vector<uint32_t> values;
    // Each row keeps its value as the frame's user data, which shows that the menu offers 2, 1, 0
    // in that order.
    for (FrameId entry : Children(entries))
        values.push_back(FrameGetUserData(entry));
    EXPECT_EQ(values, (std::vector<uint32_t>{2, 1, 0}));
    // The third row has value 0, the large view, whose icon is 12.
    PressOn(Children(entries)[2]);
    ReleaseMouse();
    EXPECT_EQ(PrefGetValue(GM_SKILL_LIST_PREF_VIEW_MODE), uint32_t(SKILL_LIST_VIEW_LARGE));
    EXPECT_EQ(State(list).viewMode, uint32_t(SKILL_LIST_VIEW_LARGE));
    EXPECT_EQ(State(other).viewMode, uint32_t(SKILL_LIST_VIEW_LARGE));
    GmSkillMenuRow row{};
    FrameSendMsg(button, GM_SKILL_MENU_MSG_GET_ROW, nullptr, &row);
    EXPECT_EQ(row.icon, 12u);
}

// The bad values are broadcast directly and not stored, so the lists' own handling is what gets
// tested. Methods run from 0 to 7 and views from 0 to 2; 9, 3 and 0xFFFFFFFF lie outside.
TEST_F(SkillListControlTest, PreferenceValuesNoListKnowsAreIgnored) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner);
    PrefSetValue(GM_SKILL_LIST_PREF_SORT_METHOD, SKILL_LIST_SORT_ELITE);
    PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, SKILL_LIST_VIEW_SMALL);
    // A profile's value past the methods and modes (the preference keeps
    // any number) changes nothing.
    for (PrefMsgValue bad : {PrefMsgValue{GM_SKILL_LIST_PREF_SORT_METHOD, 9},
                             PrefMsgValue{GM_SKILL_LIST_PREF_VIEW_MODE, 3},
                             PrefMsgValue{GM_SKILL_LIST_PREF_SORT_METHOD, 0xFFFFFFFF}})
        FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, &bad, nullptr);
    EXPECT_EQ(State(list).sortMethod, uint32_t(SKILL_LIST_SORT_ELITE));
    EXPECT_EQ(State(list).viewMode, uint32_t(SKILL_LIST_VIEW_SMALL));
}

TEST_F(SkillListControlTest, TheSealedDeckButtonComesOnSealedDeckMapsAndBroadcastsTheFilter) {
    uint32_t sealed = 0;
    // Looks for a suitable map in the game's table, so the test does not depend on one particular
    // map id. The assertion after the loop stops the test if none is found.
    for (uint32_t map = 1; map < 2000 && !sealed; ++map)
        if (ConstMapIsSealedDeck(map))
            sealed = map;
    ASSERT_TRUE(sealed);
    const FrameId owner = MakeOwner();
    const FrameId plain = MakeList(owner);
    EXPECT_FALSE(FrameGetChild(plain, GM_SKILL_LIST_CHILD_SEALED));
    GoTo(sealed);
    // A new list is made after the move to the map, and this one has the button that the first
    // list lacked.
    const FrameId list = FrameCreate(owner, 0, 8, GmCtlSkillListProc, 0, nullptr);
    const FrameId button = FrameGetChild(list, GM_SKILL_LIST_CHILD_SEALED);
    ASSERT_TRUE(button);
    GmSkillMenuRow row{};
    FrameSendMsg(button, GM_SKILL_MENU_MSG_GET_ROW, nullptr, &row);
    EXPECT_EQ(row.mode, uint32_t(GM_SKILL_MENU_MODE_SEALED));
    EXPECT_EQ(row.icon, 16u);
    // Static because the probe below is a plain function pointer, so its lambda cannot capture a
    // local. Being static it outlives the test run, hence the clear before use.
    static std::vector<UiMsgSealedDeckFilter> s_filters;
    s_filters.clear();
    const FrameId probe = FrameCreate(0, FRAME_STYLE_HIDDEN, 98, [](const FrameMsgHdr* hdr, void* msg, void* out) {
        if (hdr->msgId == UI_MSG_SEALED_DECK_FILTER) {
            s_filters.push_back(*static_cast<const UiMsgSealedDeckFilter*>(msg));
            return 0;
        }
        return FrameDefProc(hdr, msg, out);
    }, 0, nullptr);
    FrameSubscribeMsg(probe, UI_MSG_SEALED_DECK_FILTER);
    // The filter message carries preference 34 beside the chosen value. A distinctive number shows
    // that it is read when the message is sent.
    PrefSetValue(34, 1234);
    FrameNotifyParent(button, GM_SKILL_MENU_NOTIFY_VALUE, 1, nullptr);
    ASSERT_EQ(s_filters.size(), 1u);
    EXPECT_EQ(s_filters[0].prefValue34, 1234u);
    EXPECT_EQ(s_filters[0].value, 1u);
}

// The compact style must pass from the list to its groups and on to their entries, because the
// entry itself decides from its style whether to show a selection.
TEST_F(SkillListControlTest, TheLabelFilterAndCompactStyle) {
    const FrameId owner = MakeOwner();
    const FrameId list = MakeList(owner, GM_CTL_SKILL_LIST_STYLE_COMPACT);
    EXPECT_FALSE(FrameGetChild(list, GM_SKILL_LIST_CHILD_CARD));
    Send(list, GM_SKILL_LIST_MSG_SET_FILTER, 0x30);
    EXPECT_EQ(State(list).filter, 0x30u);
    FrameSendMsg(list, GM_SKILL_LIST_MSG_SET_LABEL, const_cast<char16_t*>(TextEncodeId(57811)), nullptr);
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(list, GM_SKILL_LIST_CHILD_LABEL), &coded);
    EXPECT_EQ(Text(coded.Ptr()), "#57811");
    coded.Free();
    // Compact entries are never shown selected.
    Add(list, 201);
    Step();
    const FrameId group = Children(Groups(list))[0];
    EXPECT_TRUE(FrameTestStyles(group, GM_CTL_SKILL_LIST_STYLE_COMPACT));
    const FrameId entry = Children(Entries(group))[0];
    EXPECT_TRUE(FrameTestStyles(entry, GM_CTL_SKILL_LIST_STYLE_COMPACT));
    // Starts at a value that no check expects. If the selection child were missing, nothing would
    // overwrite the 9 and the test would fail.
    uint32_t state = 9;
    FrameSendMsg(FrameGetChild(entry, GM_SKILL_ENTRY_CHILD_SELECTION), GM_SELECTION_MSG_GET_STATE, nullptr, &state);
    EXPECT_EQ(state, 0u);
}

// The card exists in both cases and is only hidden, so its frame can be looked up at either size.
// Growing the same owner from 220 to 400 shows that the decision is made again when the size
// changes; the card then has its height of 145.
TEST_F(SkillListControlTest, TheCardIsHiddenWhenLessThan60UnitsWouldRemain) {
    const FrameId owner = MakeOwner(300, 220);
    const FrameId list = MakeList(owner);
    Step();
    Step();
    const FrameId card = FrameGetChild(list, GM_SKILL_LIST_CHILD_CARD);
    EXPECT_FALSE(FrameIsShown(card));
    FrameSetRect(owner, {10, 10}, {300, 400});
    Step();
    Step();
    EXPECT_TRUE(FrameIsShown(card));
    FrameSize size{};
    FrameGetRects(card, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.height, 145);
}

}  // namespace gmctlsklisttest

namespace gmctlsklisttest {

// The recorder is added to the card's frame, so it sees the end of a drag begun there. The record
// must name skill 201 and the list's agent.
TEST_F(SkillListControlTest, TheCardsSkillDragsWithTheListsAgentWhenTheOwnerAllows) {
    const FrameId owner = MakeOwner(300, 400);
    const FrameId list = MakeList(owner);
    Send(list, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    Add(list, 201, 4);
    Step();
    Step();
    const FrameId card = FrameGetChild(list, GM_SKILL_LIST_CHILD_CARD);
    ASSERT_TRUE(FrameIsShown(card));
    FrameAddClass(card, DragRecorderProc, 0);
    s_allowDrag = 1;
    PressOn(FrameGetChild(card, GM_SKILL_CARD_CHILD_ICON));
    // The drag is cancelled before the button is released, so it ends without a drop on whatever
    // lies under the mouse.
    FrameDragCancel();
    ReleaseMouse();
    EXPECT_EQ(s_dragEnds, (std::vector<uint32_t>{8, 201, PLAYER, 8}));
    // Without a skill the card starts nothing.
    s_dragEnds.clear();
    // Clearing leaves the card in place with no skill, so the same press must now leave no record.
    Send(list, GM_SKILL_LIST_MSG_CLEAR, 0);
    PressOn(FrameGetChild(card, GM_SKILL_CARD_CHILD_ICON));
    FrameDragCancel();
    ReleaseMouse();
    EXPECT_TRUE(s_dragEnds.empty());
}

}  // namespace gmctlsklisttest
