// The skill list context, the groups and the entries.
#include "engine/controls/ctltext.h"
#include "ui/game/controls/gmctlskill_fixture.h"

namespace gmctlsklistcontexttest {

using namespace gmctlskilltest;

// The player's agent id. It maps to user slot 0, whatever the id is.
constexpr uint32_t PLAYER = 5;
// An agent id, not a hero number. SetUp gives it hero number 3, which puts it in slot 3 + 1 = 4.
constexpr uint32_t HERO = 40;

// Adds a player, one hero and a message probe to the skill list fixture. The tests change expanded
// states through the context functions and then check two things: what SkillListContextGetExpanded
// returns, and which broadcasts arrived in s_expanded.
class SkillListContextTest : public SkillListTest {
protected:
    // The base fixture is set up first, then the two users. The probe subscribes last, so
    // s_expanded has no entries from the setup itself when a test starts counting.
    void SetUp() override {
        SkillListTest::SetUp();
        SetPlayer(PLAYER);
        s_heroes[HERO] = 3;
        m_probe = FrameCreate(0, FRAME_STYLE_HIDDEN, 99, ExpandedProbeProc, 0, nullptr);
        FrameSubscribeMsg(m_probe, UI_MSG_SKILL_LIST_GROUP_EXPANDED);
    }
    FrameId m_probe = 0;
};

// The player takes slot 0 and a hero takes its number plus one: 3 gives 4, and 37 gives 38, the
// last slot. An agent that is neither, agent 0 and a hero number past the end all give
// SKILL_LIST_USERS, which callers must treat as no slot and not use as an index.
TEST_F(SkillListContextTest, UserSlotsAreThePlayerAndHeroesByTheirIds) {
    s_heroes[41] = 37;
    s_heroes[42] = 38;   // a hero number the slots cannot hold
    struct Case {
        uint32_t agent, slot;
    };
    const Case cases[] = {{PLAYER, 0}, {HERO, 4}, {41, 38}, {42, SKILL_LIST_USERS}, {77, SKILL_LIST_USERS},
                          {0, SKILL_LIST_USERS}};
    for (const Case& c : cases)
        EXPECT_EQ(SkillListContextUserSlot(c.agent), c.slot) << c.agent;
}

// With nothing stored, the state follows from the preference type, the sort method and the group
// key. Only type 1 with sort method 0 closes groups, and there only keys up to 50. Key 51 and
// above stay open, as does key 3 under the other types and sort methods tested.
TEST_F(SkillListContextTest, DefaultStatesCloseOnlyAttributeGroupsOfTheAttributeFamily) {
    struct Case {
        uint32_t prefType, sortMethod, key, expanded;
    };
    const Case cases[] = {
        {1, 0, 0, 0}, {1, 0, 50, 0}, {1, 0, 51, 1}, {1, 0, 60, 1},   // attributes, then none and title tracks
        {0, 0, 3, 1}, {2, 0, 3, 1},  {1, 1, 3, 1},  {1, 4, 3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkillListContextDefaultExpanded(c.prefType, c.sortMethod, c.key), c.expanded)
            << c.prefType << " " << c.sortMethod << " " << c.key;
        // No state has been stored for the player yet, so the lookup has to fall back to the same
        // default.
        EXPECT_EQ(SkillListContextGetExpanded(PLAYER, c.prefType, c.sortMethod, c.key), c.expanded);
    }
    // With no agent, or without a preference family, every group is open.
    EXPECT_EQ(SkillListContextGetExpanded(0, 1, 0, 3), 1u);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, GM_CTL_SKILL_LIST_PREF_TYPES, 0, 3), 1u);
}

// The context remembers the ranks it last saw, and a group changes only when a rank crosses zero.
// Group 7 starts closed, opens at rank 1, keeps the player's own choice while the rank goes from 1
// to 4, and closes when the rank returns to 0.
TEST_F(SkillListContextTest, AFirstRankOpensTheAttributeGroupAndRankZeroClosesIt) {
    s_ranks[{PLAYER, 7}] = 1;
    SkillListContextUpdateAttribute(PLAYER, 7);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 1, 0, 7), 1u);
    // The opening is broadcast exactly once, with the agent, the group key and the new state.
    ASSERT_EQ(s_expanded.size(), 1u);
    EXPECT_EQ(s_expanded[0].agent, PLAYER);
    EXPECT_EQ(s_expanded[0].groupKey, 7u);
    EXPECT_EQ(s_expanded[0].expanded, 1u);
    // Unchanged ranks change nothing, even after the player closed it.
    SkillListContextToggleExpanded(PLAYER, 1, 0, 7);
    // The toggle has just closed the group. Going from 1 to 4 does not cross zero, so the update
    // of the whole user must leave it closed.
    s_ranks[{PLAYER, 7}] = 4;
    SkillListContextUpdateUser(PLAYER);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 1, 0, 7), 0u);
    s_ranks[{PLAYER, 7}] = 0;
    // Opens the group by hand again. Without this it would already be closed, and the check below
    // could not tell whether rank 0 closed it.
    SkillListContextToggleExpanded(PLAYER, 1, 0, 7);
    SkillListContextUpdateAttribute(PLAYER, 7);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 1, 0, 7), 0u);
    EXPECT_EQ(s_expanded.back().expanded, 0u);
    // The hero's slot is its own.
    EXPECT_EQ(SkillListContextGetExpanded(HERO, 1, 0, 7), 0u);
}

// Groups of preference type 0 start open, so one toggle leaves the player's group at 0 and two
// bring the hero's back to 1. The three broadcasts arrive in call order: the player at index 0,
// the hero at 1 and 2.
TEST_F(SkillListContextTest, TogglingKeepsAStatePerUserAndBroadcastsIt) {
    SkillListContextToggleExpanded(PLAYER, 0, 2, 0x20005);
    SkillListContextToggleExpanded(HERO, 0, 2, 0x20005);
    SkillListContextToggleExpanded(HERO, 0, 2, 0x20005);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 0, 2, 0x20005), 0u);
    EXPECT_EQ(SkillListContextGetExpanded(HERO, 0, 2, 0x20005), 1u);
    ASSERT_EQ(s_expanded.size(), 3u);
    EXPECT_EQ(s_expanded[1].agent, HERO);
    EXPECT_EQ(s_expanded[1].sortMethod, 2u);
    EXPECT_EQ(s_expanded[2].expanded, 1u);
    // Setting the default state of a group without a record stores nothing
    // and says nothing.
    SkillListContextSetExpanded(0, 2, 9, 1, PLAYER);
    // Still three: the call above asked for state 1, which group 9 has by default.
    EXPECT_EQ(s_expanded.size(), 3u);
}

// Hero number 38 has no slot, so there is nowhere to keep a state. A toggle still broadcasts the
// opposite of the default, which lets a visible list react, but the next lookup gives the default
// again.
TEST_F(SkillListContextTest, AnAgentWithoutASlotKeepsNothingButItsGroupStillToggles) {
    s_heroes[42] = 38;
    SkillListContextToggleExpanded(42, 0, 2, 5);
    ASSERT_EQ(s_expanded.size(), 1u);
    EXPECT_EQ(s_expanded[0].expanded, 0u);
    // The broadcast said closed, yet the stored answer is still the default, open.
    EXPECT_EQ(SkillListContextGetExpanded(42, 0, 2, 5), 1u);
    // The agent is the last argument here, while the toggle and the lookup take it first. For an
    // agent without a slot, neither this call nor the rank update below broadcasts anything.
    SkillListContextSetExpanded(0, 2, 5, 0, 42);
    s_ranks[{42, 3}] = 2;
    SkillListContextUpdateUser(42);
    EXPECT_EQ(s_expanded.size(), 1u);
}

// Runs the context through its life as part of the game UI contexts: create, install, use, clear,
// destroy. The clear has to drop the stored states of both users, so their groups return from 0 to
// the default 1.
TEST_F(SkillListContextTest, TheGameUiContextsClearEmptiesEverySlot) {
    // Starts from an empty set of sub contexts, so the skill list is installed once for this test.
    // The same call at the end leaves none behind for the next test.
    GmContextRemoveSubContexts();
    GmContextCreate();
    GmSkillListInstall();
    SkillListContextToggleExpanded(PLAYER, 0, 2, 5);
    SkillListContextToggleExpanded(HERO, 0, 2, 5);
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 0, 2, 5), 0u);
    GmContextClear();
    EXPECT_EQ(SkillListContextGetExpanded(PLAYER, 0, 2, 5), 1u);
    EXPECT_EQ(SkillListContextGetExpanded(HERO, 0, 2, 5), 1u);
    GmContextDestroy();
    GmContextRemoveSubContexts();
}

// One number covers both kinds of group. An attribute up to 50 is its own key, 51 with title 48
// stands for neither and stays 51, and a title is added to 52, so title 0 gives 52 and title 47
// gives 99. The default states rely on this split, since keys from 51 up start open.
TEST(SkillListKeys, AttributeGroupKeys) {
    struct Case {
        uint32_t attribute, title, key;
    };
    const Case cases[] = {{0, 48, 0}, {50, 48, 50}, {51, 48, 51}, {51, 0, 52}, {51, 47, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(SkillListAttribGroupKey(c.attribute, c.title), c.key) << c.attribute << " " << c.title;
}

// The columns are the whole cells that fit, but at least one, and x0 centres them: width 200 with
// cells of 84 gives 2 columns and (200 - 168) / 2 = 16. A width of 83 still gets one column, which
// hangs over by half a unit on both sides, and a width of 0 gives x0 = 0 instead of a negative
// start.
TEST(SkillListGrid, ColumnsForWidthsAtTheEdges) {
    struct Case {
        float width, cell;
        uint32_t columns;
        float x0;
    };
    const Case cases[] = {
        {200, 84, 2, 16},   {83, 84, 1, -0.5f}, {84, 84, 1, 0},     {167, 84, 1, 41.5f}, {168, 84, 2, 0},
        {251, 84, 2, 41.5f}, {252, 84, 3, 0},  {131, 44, 2, 21.5f}, {132, 44, 3, 0},     {0, 44, 1, 0},
    };
    for (const Case& c : cases) {
        const GmSkillListGrid grid = GmSkillListGridOf(c.width, c.cell);
        EXPECT_EQ(grid.columns, c.columns) << c.width << " / " << c.cell;
        EXPECT_FLOAT_EQ(grid.x0, c.x0) << c.width << " / " << c.cell;
    }
}

// ---- Groups and entries inside a list

class SkillGroupTest : public SkillListContextTest {
protected:
    // Skills 101 and 102 share attribute 3 and so fall into one group, while 103 gets group 4. The
    // names run against the ids, Anthem being 102, so sorting by name can be told from sorting by
    // id.
    void SetUp() override {
        SkillListContextTest::SetUp();
        Skill(101).attribute = 3;
        Skill(102).attribute = 3;
        Skill(103).attribute = 4;
        Name(101, u"Banish");
        Name(102, u"Anthem");
        m_owner = MakeOwner();
        m_list = MakeList(m_owner);
        Step();
    }
    // A group's key is also its child code, so a lookup by key gives 0 when the list has no such
    // group.
    FrameId Group(uint32_t key) { return FrameGetChild(Groups(m_list), int32_t(key)); }
    FrameId m_owner = 0, m_list = 0;
};

// Child codes must be unique within a group, so copy n of a skill takes the code skill + n *
// 65536: 101, 65637 and 131173. Removal takes the highest code, which keeps the remaining codes
// without gaps.
TEST_F(SkillGroupTest, CopiesOfASkillTakeCodesAboveEachOtherAndRemovalTakesTheLast) {
    // The three copies differ in their flags, which must not affect how the codes are given out.
    for (int i = 0; i < 3; ++i)
        Add(m_list, 101, uint32_t(i));
    Step();
    const FrameId group = Group(3);
    ASSERT_TRUE(group);
    std::vector<int32_t> codes = EntryCodes(group);
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int32_t>{101, 101 + 65536, 101 + 131072}));
    uint32_t copies = 0;
    // The skill id travels in the message pointer itself and the count comes back through the out
    // pointer.
    FrameSendMsg(m_list, GM_SKILL_LIST_MSG_GET_COPIES, reinterpret_cast<void*>(uintptr_t(101)), &copies);
    EXPECT_EQ(copies, 3u);
    Remove(m_list, 101);
    EXPECT_FALSE(FrameGetChild(Entries(group), 101 + 131072));
    EXPECT_TRUE(FrameGetChild(Entries(group), 101 + 65536));
    FrameSendMsg(m_list, GM_SKILL_LIST_MSG_GET_COPIES, reinterpret_cast<void*>(uintptr_t(101)), &copies);
    EXPECT_EQ(copies, 2u);
}

TEST_F(SkillGroupTest, RemovingTheLastEntryRemovesTheGroupAndARepeatedRemovalIsIgnored) {
    Add(m_list, 101);
    Add(m_list, 103);
    Step();
    EXPECT_EQ(GroupKeys(m_list).size(), 2u);
    Remove(m_list, 103);
    // The empty group is gone as soon as the removal returns, without a Step in between.
    EXPECT_FALSE(Group(4));
    Remove(m_list, 103);   // the server said it twice
    Remove(m_list, 102);   // same group as 101, never added
    EXPECT_EQ(Skills(m_list), (std::vector<uint32_t>{101}));
    // Starts at a value that is neither answer, so the check also proves that the list wrote a
    // result.
    uint32_t empty = 9;
    FrameSendMsg(m_list, GM_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 0u);
    Remove(m_list, 101);
    FrameSendMsg(m_list, GM_SKILL_LIST_MSG_IS_EMPTY, nullptr, &empty);
    EXPECT_EQ(empty, 1u);
}

// The entries were added as 101, 102 and must come out as 102, 101, which matches neither the
// order of adding nor the ids.
TEST_F(SkillGroupTest, EntriesRunByTheirDecodedNames) {
    Add(m_list, 101);
    Add(m_list, 102);
    Step();
    Step();
    EXPECT_EQ(EntryCodes(Group(3)), (std::vector<int32_t>{102, 101}));   // Anthem, Banish
    TArray<char16_t> name;
    FrameSendMsg(FrameGetChild(Entries(Group(3)), 102), GM_SKILL_ENTRY_MSG_GET_NAME, nullptr, &name);
    EXPECT_EQ(std::u16string(name.Ptr()), u"Anthem");
    name.Free();
}

// Both groups are made directly under the owner, without a list, and differ only in the title. A
// null title means no header and no indent, so the entries start at x = 0, while the titled group
// moves them to x = 10.
TEST_F(SkillGroupTest, AGroupWithoutTitleHasNoHeaderAndItsEntriesStartAtTheLeftEdge) {
    const GmSkillListGroupCreate create{0, nullptr};
    const FrameId group = FrameCreate(m_owner, 0, 50, GmCtlSkillListGroupProc, reinterpret_cast<uintptr_t>(&create),
                                      nullptr);
    const GmSkillListGroupCreate titled{0, TextEncodeId(886)};
    const FrameId other = FrameCreate(m_owner, 0, 51, GmCtlSkillListGroupProc, reinterpret_cast<uintptr_t>(&titled),
                                      nullptr);
    for (FrameId g : {group, other}) {
        FrameSetRect(g, {0, 0}, {200, 100});
        Send(g, GM_SKILL_GROUP_MSG_SET_VIEW_MODE, SKILL_LIST_VIEW_SMALL);
        GmSkillListEntry entry{101, 0};
        FrameSendMsg(g, GM_SKILL_GROUP_MSG_ADD, &entry, nullptr);
    }
    Step();
    EXPECT_FALSE(FrameGetChild(group, GM_SKILL_GROUP_CHILD_HEADER));
    EXPECT_TRUE(FrameGetChild(other, GM_SKILL_GROUP_CHILD_HEADER));
    FramePoint pos{};
    FrameGetRects(Entries(group), &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 0);
    FrameGetRects(Entries(other), &pos, nullptr, nullptr, nullptr);
    EXPECT_EQ(pos.x, 10);
}

// Checks the grid sums in real frames. A width of 200 holds two cells of 84 and leaves 16 on the
// left, so the columns start at 16 and 100. The y axis points up, so in a height of 300 the first
// row sits at 300 - 84 = 216 and the second at 132.
TEST_F(SkillGroupTest, TheLargeGridOfA200WideGroupHasTwoColumnsFrom16) {
    Send(m_list, GM_SKILL_LIST_MSG_SET_AGENT, 0);
    PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
    const GmSkillListGroupCreate create{0, nullptr};
    const FrameId group = FrameCreate(m_owner, 0, 50, GmCtlSkillListGroupProc, reinterpret_cast<uintptr_t>(&create),
                                      nullptr);
    FrameSetRect(group, {0, 0}, {200, 300});
    Send(group, GM_SKILL_GROUP_MSG_SET_VIEW_MODE, SKILL_LIST_VIEW_LARGE);
    for (uint32_t skill : {101, 102, 103}) {
        GmSkillListEntry entry{skill, 0};
        FrameSendMsg(group, GM_SKILL_GROUP_MSG_ADD, &entry, nullptr);
    }
    Step();
    Step();
    std::vector<std::pair<float, float>> cells;
    for (FrameId entry : Children(Entries(group))) {
        FramePoint pos{};
        FrameSize size{};
        FrameGetRects(entry, &pos, &size, nullptr, nullptr);
        EXPECT_EQ(size.width, 84);
        EXPECT_EQ(size.height, 84);
        cells.push_back({pos.x, pos.y});
    }
    // Anthem, Banish on the first row, the third skill below.
    EXPECT_EQ(cells, (std::vector<std::pair<float, float>>{{16, 216}, {100, 216}, {16, 132}}));
    // The measured size covers the cells, not the offered width of 200: two columns give 168 and
    // two rows give 168.
    FrameSize measured{};
    FrameMeasure(&measured, Entries(group), {200, 0});
    EXPECT_EQ(measured.width, 168);
    EXPECT_EQ(measured.height, 168);
}

// An entry creates only the children its view mode, skill and flags call for. In the row view
// codes 0, 1 and 6 are present in each case, 2 is the cost, 3 the activation, 4 the recharge, 5
// the extra figure and 7 the tag.
TEST_F(SkillGroupTest, EntryChildrenFollowTheViewMode) {
    Skill(104).recharge = 0x7FFFFFFF;
    m_script.rows[104].activation = 2;
    m_script.rows[104].energyCost = 5;
    Skill(105).adrenaline = 100;
    m_script.rows[105].scaled1[0] = 0x20000;
    Skill(106).cost54 = 10;
    Skill(107).flags = 1;
    m_script.rows[107].recharge = 20;
    struct Case {
        uint32_t skill, flags;
        std::vector<int32_t> children;
    };
    const Case cases[] = {
        {104, 0, {0, 1, 2, 3, 6}},      // energy and activation; a special recharge shows none
        {105, 0, {0, 1, 2, 5, 6}},      // adrenaline and upkeep
        {106, 0, {0, 1, 2, 5, 6}},      // energy and sacrifice
        {107, 0, {0, 1, 2, 4, 5, 6}},   // the row value with flag 1, and a recharge
        {107, 3, {0, 1, 6, 7}},         // desaturated and tagged: the tag instead of figures
        {107, 2, {0, 1, 2, 4, 5, 6}},   // tagged only: the tag goes into the name
    };
    PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, SKILL_LIST_VIEW_ROWS);
    for (const Case& c : cases) {
        // Empties the list first, so the one group and entry found below belong to this case.
        Send(m_list, GM_SKILL_LIST_MSG_CLEAR, 0);
        Add(m_list, c.skill, c.flags);
        Step();
        const std::vector<FrameId> groups = Children(Groups(m_list));
        ASSERT_EQ(groups.size(), 1u);
        const FrameId entry = Children(Entries(groups[0]))[0];
        std::vector<int32_t> codes;
        for (FrameId child : Children(entry))
            codes.push_back(FrameGetCode(child));
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ(codes, c.children) << c.skill << " flags " << c.flags;
    }
    // Switching the preference must rebuild the existing entry without a Step. In the small view
    // just the image remains, and the entry measures 44 wide although 300 is offered.
    PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, SKILL_LIST_VIEW_SMALL);
    const FrameId entry = Children(Entries(Children(Groups(m_list))[0]))[0];
    std::vector<int32_t> codes;
    for (FrameId child : Children(entry))
        codes.push_back(FrameGetCode(child));
    EXPECT_EQ(codes, (std::vector<int32_t>{GM_SKILL_ENTRY_CHILD_IMAGE}));
    FrameSize size{};
    FrameMeasure(&size, entry, {300, 0});
    EXPECT_EQ(size.width, 44);
}

// The tag is nested into the name as coded text: string 31485 takes the name as its first argument
// and string 903 as its second. The check reads the coded form, so it does not depend on the
// decoded words.
TEST_F(SkillGroupTest, TheNameCarriesTheTagUnlessDesaturated) {
    PrefSetValue(GM_SKILL_LIST_PREF_VIEW_MODE, SKILL_LIST_VIEW_ROWS);
    m_strings->SetString(31485, u"%str1% (%str2%)");
    m_strings->SetString(903, u"new");
    Add(m_list, 101, GM_SKILL_ENTRY_FLAG_TAG_A);
    Step();
    Step();
    const FrameId entry = FrameGetChild(Entries(Group(3)), 101);
    TArray<char16_t> coded;
    CtlTextGetCodedText(FrameGetChild(entry, GM_SKILL_ENTRY_CHILD_NAME), &coded);
    EXPECT_EQ(Text(coded.Ptr()), "#31485(\"Banish\",#903)");
    coded.Free();
}

// A press selects the entry whether or not a drag may start. The owner is asked for permission
// first, and only after a yes for the size of the drag image.
TEST_F(SkillGroupTest, DraggingAnEntryCarriesSkillAgentAndKindWhenTheOwnerAllows) {
    Send(m_list, GM_SKILL_LIST_MSG_SET_AGENT, PLAYER);
    Add(m_list, 101);
    Step();
    Step();
    const FrameId entry = FrameGetChild(Entries(Group(3)), 101);
    // Puts a recorder on the entry itself, the frame the drag starts from, so that the end of the
    // drag can be read from s_dragEnds.
    FrameAddClass(entry, DragRecorderProc, 0);
    PressOn(entry);
    ReleaseMouse();
    EXPECT_TRUE(s_dragEnds.empty());   // not allowed: no drag
    EXPECT_EQ(Selection(m_list), (GmSkillListEntry{101, 0}));   // but the press selected it
    s_allowDrag = 1;
    s_dragSize = {40, 40};
    PressOn(entry);
    FrameDragCancel();
    ReleaseMouse();
    EXPECT_EQ(s_dragEnds, (std::vector<uint32_t>{8, 101, PLAYER, 8}));
    std::vector<uint32_t> ids;
    for (const OwnerNote& note : s_notes)
        ids.push_back(note.id);
    // Each press asked for permission; the allowed one asked for the size.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GM_SKILL_LIST_NOTIFY_DRAG_ALLOW), 2);
    // One size request for two presses shows that the refused press stopped before that step.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), GM_SKILL_LIST_NOTIFY_DRAG_SIZE), 1);
}

}  // namespace gmctlsklistcontexttest
