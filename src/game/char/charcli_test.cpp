/*
 * Writes character data through the client's setters and checks what the getters then answer about
 * players, monster classes, agents, names, links, allegiance, targets and status words. The tests
 * share CharFixture, whose s_playerId says which player is controlled and whose MakeChar puts a
 * character object behind an agent id. A look-up goes from the agent to its class id and from
 * there to the class or player record, with the agent's own overrides laid on top. Several cases
 * depend on the order of the writes, so calls inside a test cannot be freely rearranged.
 */
#include "game/char/char_fixture.h"

#include <string>

namespace {

using CharRecords = CharFixture;

// The braces zero the whole struct first, so a field not named here reads as 0 in each test.
CharCliClassData ClassData(uint32_t flags, uint32_t level = 3, uint32_t modelWord = 0x64000000) {
    CharCliClassData d{};
    d.modelWord = modelWord;
    d.flags = flags;
    d.level = level;
    d.primary = 2;
    d.secondary = 5;
    return d;
}

// Ids 4, 7 and 9 leave gaps in the table, and 4 and 9 share a name, so both absent records and
// duplicate names are met.
TEST_F(CharRecords, PlayersNamesAndTheControlledName) {
    s_playerId = 4;
    // The player id is known but player 4 has no record yet, so no agent is controlled.
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    CharCliPlayerSet(4, 40, ClassData(0), u"Ada");
    CharCliPlayerSet(7, 70, ClassData(0), u"Bo");
    // Repeats the name of player 4 and raises the player count to 10, one past the highest id.
    CharCliPlayerSetName(9, u"Ada");
    EXPECT_EQ(CharCliAgentGetControlled(), 40u);
    EXPECT_EQ(CharCliPlayerGetAgent(7), 70u);
    EXPECT_EQ(CharCliPlayerGetAgent(9), 0u);   // a name alone has no agent
    EXPECT_EQ(std::u16string(CharCliPlayerGetNameString(7)), u"Bo");
    EXPECT_NE(std::u16string(CharCliPlayerGetName(7)), u"Bo");   // coded, not plain
    EXPECT_EQ(CharCliPlayerGetInfo(7).flags & CHAR_CLASS_FLAG_DATA, CHAR_CLASS_FLAG_DATA);
    EXPECT_EQ(CharCliPlayerFindByName(u"Ada"), 4u);   // the lowest id wins
    // The comparison is case sensitive.
    EXPECT_EQ(CharCliPlayerFindByName(u"ada"), 0u);
    EXPECT_EQ(CharCliPlayerFindByName(nullptr), 0u);
    // Past the count: absent, and the table does not grow.
    EXPECT_EQ(CharCliPlayerGetNameString(500), nullptr);
    // Still the highest id, 9, plus 1: the look-up of 500 must not have raised it.
    EXPECT_EQ(CharCliGetContext()->players.Count(), 10u);
    // The controlled name wins for the player's own id only.
    const std::u16string controlled = TextEncodeId(1201);
    CharCliSetControlledName(controlled.c_str());
    EXPECT_EQ(std::u16string(CharCliPlayerGetName(4)), controlled);
    EXPECT_NE(std::u16string(CharCliPlayerGetName(7)), controlled);
    // A name with units that would break coded text keeps them as plain
    // text only.
    EXPECT_TRUE(CharCliPlayerSetName(12, u"a\x01b\\"));
    EXPECT_EQ(std::u16string(CharCliPlayerGetNameString(12)), u"a\x01b\\");
    EXPECT_NE(CharCliPlayerGetName(12), nullptr);
    // Player id 0 is the mission client's "none".
    s_playerId = 0;
    // Player 4 still has agent 40 on record, so it is the id 0 alone that makes the answer "none".
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
}

// Every refused call has to fail its range check before a table makes a record, which the zero
// counts further down prove.
TEST_F(CharRecords, ServerIdsPastTheBoundsAreRefusedWithoutGrowing) {
    EXPECT_FALSE(CharCliPlayerSetName(CHAR_PLAYER_ID_LIMIT, u"x"));
    EXPECT_FALSE(CharCliPlayerSet(0xFFFFFFF0, 1, ClassData(0), u"x"));
    // Player id 3 is in range and the agent id is not, so the agent must be checked before the
    // player's record is made.
    EXPECT_FALSE(CharCliPlayerSet(3, AGENT_ID_LIMIT, ClassData(0), u"x"));
    EXPECT_FALSE(CharCliMonsterClassSet(0x7FFFFFFF, ClassData(0), u"m"));
    // The table's count is the id plus 1, which would wrap to 0 for this id, so the bound has to
    // be checked before the table is touched.
    EXPECT_FALSE(CharCliAgentSetName(0xFFFFFFFF, u"n"));
    EXPECT_FALSE(CharCliAgentSetStatus(AGENT_ID_LIMIT, CHAR_STATUS_DEAD));
    // The player is in range and the one it links to is not; no record of either may be left
    // behind.
    EXPECT_FALSE(CharCliPlayerSetLink(2, 0x20000));
    const uint32_t nine[9] = {};
    // Nine ids are one too many; the same call with eight is accepted below.
    EXPECT_FALSE(CharCliMonsterClassSetComposite(1, 9, nine));
    CharCliContext* context = CharCliGetContext();
    EXPECT_EQ(context->players.Count(), 0u);
    EXPECT_EQ(context->monsters.Count(), 0u);
    EXPECT_EQ(context->agents.Count(), 0u);
    EXPECT_TRUE(context->status.empty());
    EXPECT_TRUE(CharCliMonsterClassSetComposite(1, 8, nine));
    // A huge but legal id holds one record, not an array up to it.
    EXPECT_TRUE(CharCliAgentSetName(AGENT_ID_LIMIT - 1, u"far"));
    // The count is the highest id plus 1, here AGENT_ID_LIMIT - 1 + 1, although only one record is
    // held.
    EXPECT_EQ(context->agents.Count(), AGENT_ID_LIMIT);
}

// Follows agent 10, of monster class 5, through the layers that can answer for it: its own
// overrides, the display class and the record of its class.
TEST_F(CharRecords, MonsterLookupsUseOverridesOnlyWhenSet) {
    const std::u16string monster = TextEncodeId(1202), other = TextEncodeId(1203);
    CharCliMonsterClassSet(5, ClassData(0, 12, 0x50000001), monster.c_str());
    MakeChar(10, CHAR_CLASS_MONSTER_BASE + 5, m_centre.x, m_centre.y);
    EXPECT_EQ(CharCliAgentGetLevel(10), 12u);
    EXPECT_EQ(std::u16string(CharCliAgentGetName(10)), monster);
    CharCliAgentSetModelWord(10, 0x00123456);   // top byte 0: the class's word
    EXPECT_EQ(CharCliAgentGetModelWord(10), 0x50000001u);
    // The top byte is 0x78 now, so the agent's own word replaces the class's 0x50000001.
    CharCliAgentSetModelWord(10, 0x78123456);
    EXPECT_EQ(CharCliAgentGetModelWord(10), 0x78123456u);
    // A stored name, the empty one included, wins over the class's: an
    // empty one is no name.
    CharCliAgentSetName(10, u"");
    EXPECT_EQ(CharCliAgentGetName(10), nullptr);
    // A display class shows another monster's data; 0 goes back.
    CharCliMonsterClassSet(6, ClassData(0, 20), other.c_str());
    CharCliAgentSetDisplayClass(10, 6);
    EXPECT_EQ(CharCliAgentGetClassData(10).level, 20u);
    // The base look-up passes over the display class, so level 12 stays readable while class 6
    // shows 20.
    EXPECT_EQ(CharCliAgentGetBaseClassData(10).level, 12u);
    CharCliAgentSetDisplayClass(10, 0);
    EXPECT_EQ(CharCliAgentGetClassData(10).level, 12u);
    // Composite ids skip the bits of the last event 13 value.
    const uint32_t ids[3] = {101, 102, 103};
    CharCliMonsterClassSetComposite(5, 3, ids);
    // The value 0x2 has only bit 1 set, which leaves out the id at index 1: 102 of 101, 102, 103.
    Char(10)->OnAgentEvent(13, 0, 0x2);
    // The cursor starts at 0 and carries the place in the list from one call to the next.
    uint32_t cursor = 0, id = 0;
    std::vector<uint32_t> seen;
    while (CharCliCharacterEnumCompositeData(10, &cursor, &id))
        seen.push_back(id);
    EXPECT_EQ(seen, (std::vector<uint32_t>{101, 103}));
    // An unknown agent is named by string 3.
    EXPECT_NE(CharCliAgentGetName(999), nullptr);
}

// Names from the server are kept only as whole coded text: windows wrap them
// in their own texts, where anything else stopped the client on the text
// encoder's assertion. What does not parse is logged and kept as no name;
// the record's other data is kept.
TEST_F(CharRecords, ServerNamesThatAreNoCodedTextAreKeptAsNone) {
    s_playerId = 4;
    CharCliPlayerSet(4, 40, ClassData(0), u"Ada");
    MakeChar(10, CHAR_CLASS_MONSTER_BASE + 5, m_centre.x, m_centre.y);
    // Class 6 gets no record in this test, so a name for agent 11 can come only from the one
    // stored for the agent itself.
    MakeChar(11, CHAR_CLASS_MONSTER_BASE + 6, m_centre.x, m_centre.y);
    const std::u16string coded = TextEncodeId(1204);
    const std::u16string truncated = coded + char16_t(WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_FIRST);
    const struct {
        const char16_t* name;
        bool kept;
    } cases[] = {
        {coded.c_str(), true},
        {u"m5", false},                 // plain text: no string id first
        {u"", false},                   // empty: no name
        {truncated.c_str(), false},     // an argument without its text
        {u"\x01\x02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.name)));
        // A bad name does not refuse the record: the call still answers true, and level 7 on the
        // next line shows that the class data went in.
        EXPECT_TRUE(CharCliMonsterClassSet(5, ClassData(0, 7), c.name));
        EXPECT_EQ(CharCliAgentGetLevel(10), 7u);
        EXPECT_TRUE(CharCliAgentSetName(11, c.name));
        CharCliSetControlledName(c.name);
        // Agent 40 and player 4 are the controlled character, so both answer with the controlled
        // name. When that is kept as no name they give null and do not fall back to Ada.
        for (const char16_t* got : {CharCliAgentGetName(10), CharCliAgentGetName(11), CharCliAgentGetName(40),
                                    CharCliPlayerGetName(4), CharCliGetControlledName()}) {
            if (c.kept) {
                ASSERT_NE(got, nullptr);
                EXPECT_EQ(std::u16string(got), coded);
            } else {
                EXPECT_EQ(got, nullptr);
            }
        }
    }
    s_playerId = 0;
}

// An agent's first display entry is the one that counts: it is what registers the agent with
// parties and what its removal undoes.
TEST_F(CharRecords, DisplayEntriesRegisterWithTheTeamsPartiesOnce) {
    EXPECT_TRUE(CharCliAgentAddDisplay(30, kTeam, CHAR_CLASS_MONSTER_BASE + 1));
    // Answers true, but neither changes the entry's team nor registers the agent a second time.
    EXPECT_TRUE(CharCliAgentAddDisplay(30, 0x99, CHAR_CLASS_MONSTER_BASE + 2));   // kept as it was
    // Agent 20 comes after 30 but sorts before it, so this entry is inserted at the front. Its
    // team adds no party registration.
    CharCliAgentAddDisplay(20, 0x99, CHAR_CLASS_MONSTER_BASE + 2);
    // Agent 30 went once to each of the parties 100 and 101, in that order.
    EXPECT_EQ(s_partyAdds, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 30}, {101, 30}}));
    EXPECT_TRUE(CharCliAgentIsDisplayed(20));
    EXPECT_TRUE(CharCliAgentIsDisplayed(30));
    CharCliPartySearchAdd(30);
    CharCliAgentSetName(30, u"x");
    // Removal has to undo everything set up above: the display entry, both party registrations,
    // the party search entry and the stored name.
    CharCliAgentRemove(30);
    EXPECT_FALSE(CharCliAgentIsDisplayed(30));
    EXPECT_EQ(s_partyRemoves, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 30}, {101, 30}}));
    uint32_t cursor = 0;
    EXPECT_EQ(CharCliPartySearchEnum(&cursor), 0u);
    // The agent's record itself is still held, with its name flag cleared; the dereference relies
    // on that.
    EXPECT_EQ(CharCliGetContext()->agents.FindHeld(30)->hasName, false);
}

// A link is kept on both sides, as the owner named by the member and as the member list of the
// owner, and moving a member has to update both.
TEST_F(CharRecords, LinksMoveMembersBetweenPlayers) {
    CharCliPlayerSetLink(3, 1);
    CharCliPlayerSetLink(4, 1);
    CharCliPlayerSetLinkInfo(1, 77);
    // Asked about member 3, the answer describes the owner it is linked to: player 1, its value 77
    // and its members.
    CharCliPlayerLinkInfo info = CharCliPlayerGetLinkInfo(3);
    EXPECT_EQ(info.owner, 1u);
    EXPECT_EQ(info.value, 77u);
    EXPECT_EQ(std::vector<uint32_t>(info.members, info.members + info.memberCount), (std::vector<uint32_t>{3, 4}));
    // Moving player 3 to owner 2 must also take it out of the list of owner 1.
    CharCliPlayerSetLink(3, 2);
    // Read through player 4, which is still linked to owner 1, and fetched anew because the
    // earlier answer dates from before the move.
    info = CharCliPlayerGetLinkInfo(4);
    EXPECT_EQ(std::vector<uint32_t>(info.members, info.members + info.memberCount), (std::vector<uint32_t>{4}));
    CharCliPlayerSetValue(4, 9);
    EXPECT_EQ(CharCliPlayerGetValue(4), 9u);
    // Player 40000 lies past the count and reads as 0.
    EXPECT_EQ(CharCliPlayerGetValue(40000), 0u);
}

// The team decides first and the class flags only matter for kTeam. There a player gives 1
// whatever its flags say here, which are 0.
TEST_F(CharRecords, AllegianceByTeamTokenAndClassFlags) {
    struct Case {
        uint32_t team, classFlags;
        bool player;
        uint32_t allegiance;
    };
    // With kTeam, class flag 0x10 or 0x20 gives 1, 0x100 gives 5 and 0x200 gives 6. The row with
    // 0x300 has both of the last two bits and shows that 0x200 wins. No flag gives 4, and a
    // foreign team such as 0x1234 gives 3 for players and monsters alike.
    const Case cases[] = {
        {CHAR_TEAM_TAG_ANIMAL, 0, false, 2}, {CHAR_TEAM_TAG_NONCOMBAT, 0, false, 6},
        {CHAR_TEAM_TAG_NONCOMBAT2, 0, false, 6}, {0x1234, 0, false, 3}, {0x1234, 0, true, 3},
        {kTeam, 0, true, 1}, {kTeam, 0x10, false, 1}, {kTeam, 0x20, false, 1}, {kTeam, 0x200, false, 6},
        {kTeam, 0x100, false, 5}, {kTeam, 0x300, false, 6}, {kTeam, 0, false, 4},
    };
    // Each row gets its own id, used for both the agent and the monster class, so no row can see
    // the flags of an earlier one.
    AgentId id = 50;
    for (const Case& c : cases) {
        CharCliMonsterClassSet(id, ClassData(c.classFlags), u"m");
        MakeChar(id, c.player ? CHAR_CLASS_PLAYER_BASE + id : CHAR_CLASS_MONSTER_BASE + id, m_centre.x + id * 60,
                 m_centre.y, c.team);
        EXPECT_EQ(CharCliAgentGetAllegiance(id), c.allegiance) << id;
        // Of the allegiances 1 to 6 only 3 is not friendly; 0 and 7, just outside that range, are
        // checked after the loop.
        EXPECT_EQ(CharCliAllegianceIsFriendly(c.allegiance), c.allegiance != 3 ? 1u : 0u) << id;
        ++id;
    }
    EXPECT_EQ(CharCliAllegianceIsFriendly(0), 0u);
    EXPECT_EQ(CharCliAllegianceIsFriendly(7), 0u);
}

// Agent 1 is the player, agent 2 the friend and agent 3 the foe on another team; the rows ask
// whether a target type accepts one of them, alive or dead.
TEST_F(CharRecords, TargetChecks) {
    s_playerId = 1;
    CharCliPlayerSet(1, 1, ClassData(0), u"Me");
    CharCliMonsterClassSet(2, ClassData(0x4008), u"friend");
    CharCliMonsterClassSet(3, ClassData(0x200), u"foe");
    MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y);
    MakeChar(2, CHAR_CLASS_MONSTER_BASE + 2, m_centre.x + 200, m_centre.y);
    MakeChar(3, CHAR_CLASS_MONSTER_BASE + 3, m_centre.x - 200, m_centre.y, 0x1234);
    // The rows for the player's own agent mean nothing unless agent 1 is controlled, so the test
    // stops here if it is not.
    ASSERT_EQ(CharCliAgentGetControlled(), 1u);
    struct Case {
        uint32_t type;
        AgentId agent;
        bool dead;
        uint32_t expected;
    };
    // Type 0 takes the player's own agent and refuses the friend, type 1 takes the foe only while
    // it lives, and type 3 takes the friend and refuses the foe. For types 11 and 15 it is the
    // dead friend that passes and the living one that fails.
    const Case cases[] = {
        {0, 1, false, 1},  {0, 2, false, 0}, {1, 3, false, 1},  {1, 3, true, 0},   {2, 1, false, 0},
        {3, 2, false, 1},  {3, 3, false, 0}, {4, 1, false, 0},  {5, 3, false, 1},  {16, 2, false, 0},
        {6, 2, false, 0},  {6, 2, true, 0},  {8, 2, false, 0},  {9, 3, false, 1},  {10, 3, false, 0},
        // A living target of type 11 is no target, never a stop.
        {11, 2, false, 0}, {11, 2, true, 1}, {12, 1, false, 1}, {13, 1, false, 0}, {15, 2, false, 0},
        {15, 2, true, 1},  {18, 2, false, 1}, {19, 3, false, 0}, {19, 2, false, 1},
    };
    for (const Case& c : cases) {
        // Written for every row, also when alive, so that a death in one row does not carry over
        // into the next row with the same agent.
        CharCliAgentSetStatus(c.agent, c.dead ? CHAR_STATUS_DEAD : 0);
        EXPECT_EQ(CharCliAgentIsValidTarget(c.type, c.agent), c.expected) << c.type << " " << c.agent;
    }
    // An agent the model does not know is no target.
    EXPECT_EQ(CharCliAgentIsValidTarget(1, 77), 0u);
}

// Status words are kept by agent id apart from the character objects, so a report may come before
// the object it is about.
TEST_F(CharRecords, StatusWordsOutliveTheirCharacters) {
    CharCliAgentSetStatus(5, CHAR_STATUS_DEAD);   // not a character yet: still stored
    CharCliAgentSetStatus2(6, 0x1);
    CharCliAgentSetStatus(6, 0x4);   // the later report wins
    EXPECT_EQ(CharCliAgentGetStatus(6), 0x4u);
    CharCliMonsterClassSet(1, ClassData(0), u"m");
    // The new object must pick up the word stored for agent 5 before it existed.
    MakeChar(5, CHAR_CLASS_MONSTER_BASE + 1, m_centre.x, m_centre.y);
    MakeChar(7, CHAR_CLASS_MONSTER_BASE + 1, m_centre.x + 100, m_centre.y);
    EXPECT_TRUE(Char(5)->IsDead());
    // Agent 7 had no stored word, so it starts at 0 although it shares its class with the dead
    // agent 5.
    EXPECT_EQ(Char(7)->m_status, 0u);
    // Here the object already exists, so the setter has to reach it as well as the stored word.
    CharCliAgentSetStatus(7, CHAR_STATUS_DEAD);
    EXPECT_TRUE(Char(7)->IsDead());
    EXPECT_TRUE(CharCliAgentSetEnergyCap(8, 0.5f, 0.1f));
    // Setting the energy cap must not make up a status for an agent that has none.
    EXPECT_EQ(CharCliAgentGetStatus(8), 0u);
}

// Fills each kind of per-game state once, resets, and expects every getter to answer as for an
// empty client.
TEST_F(CharRecords, ResetEmptiesThePerGameState) {
    // Agent id 0 is accepted: a player may be known before it has an agent.
    CharCliPlayerSet(2, 0, ClassData(0), u"P");
    CharCliMonsterClassSet(3, ClassData(0), u"m");
    CharCliAgentSetName(4, u"n");
    CharCliAgentSetStatus(4, 1);
    CharCliAgentAddDisplay(4, 1, CHAR_CLASS_MONSTER_BASE + 3);
    CharCliSetClientFlags(CHAR_CLIENT_FLAG_SYNTH);
    CharCliSetPartyFormation(3);
    CharCliSetSummaryValue(8);
    CharCliSetControlledName(u"c");
    CharCliAgentEffectSet(4, 6);
    CharCliReset();
    CharCliContext* context = CharCliGetContext();
    EXPECT_EQ(context->players.Count(), 0u);
    EXPECT_EQ(context->monsters.Count(), 0u);
    EXPECT_EQ(context->agents.Count(), 0u);
    EXPECT_TRUE(context->status.empty());
    EXPECT_FALSE(CharCliAgentIsDisplayed(4));
    EXPECT_EQ(CharCliGetClientFlags(), 0u);
    EXPECT_EQ(CharCliGetTeamToken(), 0u);
    EXPECT_EQ(CharCliGetPartyFormation(), 0u);
    EXPECT_EQ(CharCliGetSummaryValue(), 0u);
    EXPECT_EQ(CharCliGetControlledName(), nullptr);
    EXPECT_EQ(CharCliAgentEffectGet(4), 0u);
    // The tables grow again from the next message.
    CharCliPlayerSetName(1, u"Q");
    EXPECT_EQ(std::u16string(CharCliPlayerGetNameString(1)), u"Q");
}

}  // namespace
