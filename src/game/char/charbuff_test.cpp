// Buffs on casters and carriers, heroes (pool, activated, mercenary copy,
// requests), pets, professions, morale, the observer's 5 s recount and the
// score history, through the server's messages.
#include "game/char/char_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charstate.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// Ids of the broadcasts in order of arrival. It sits outside the fixture because the hook is a
// plain function without access to a test object.
std::vector<uint32_t> s_buffSeen;

// Teams of the latest UI_MSG_OBSERVER_TEAMS, in the order sent; each such message replaces the
// list.
std::vector<uint32_t> s_observedTeams;
void ObserverWatch(uint32_t msgId, const void* msg) {
    s_buffSeen.push_back(msgId);
    if (msgId != UI_MSG_OBSERVER_TEAMS)
        return;
    // Copies the teams out, so a test can compare them after the broadcast has returned.
    const auto* teams = static_cast<const CharCliObserverTeamsMsg*>(msg);
    s_observedTeams.assign(teams->teams, teams->teams + teams->count);
}

// The records carry floats as raw 32-bit words. Copying the bytes keeps the exact pattern, NaN
// included: 3.0f becomes 0x40400000, where a cast would give 3.
uint32_t BuffFloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Feeds server records to their registered handlers and reads the outcome back through the
// windows' calls, the broadcast hook and the log.
class CharParts : public CharFixture {
protected:
    void SetUp() override {
        CharFixture::SetUp();
        // The lists outlive a test, so they are emptied here; the hook goes in last, which keeps
        // broadcasts of the base set-up out of the counts.
        s_buffSeen.clear();
        s_observedTeams.clear();
        CharStateSetBroadcastHook(ObserverWatch);
    }
    void TearDown() override {
        // Unhooked before the base tears down, so nothing broadcast from there is recorded.
        CharStateSetBroadcastHook(nullptr);
        CharFixture::TearDown();
    }
    template <class TRecord>
    static void Deliver(const TRecord& record) {
        MsgHandler handler = CharMsgHandler(record.id);
        // A failed assertion leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_NE(handler, nullptr);
        handler(&record, nullptr);
    }
    static uint32_t Seen(uint32_t id) {
        uint32_t n = 0;
        for (uint32_t s : s_buffSeen)
            n += s == id;
        return n;
    }
    // Walks the public enumeration from cursor 0, so the ids come back in the order the list keeps
    // them.
    static std::vector<uint32_t> TargetBuffs(uint32_t agent) {
        std::vector<uint32_t> ids;
        uint32_t cursor = 0;
        CharCliBuffTarget b{};
        while (CharCliBuffTargetEnum(agent, &cursor, &b))
            ids.push_back(b.buffId);
        return ids;
    }
    // Skill 20 is fixed here and reappears in the log text the buff test expects.
    static void TargetAdd(uint32_t target, uint32_t source, uint32_t buff) {
        CharRecvBuffTargetAdd msg{};
        msg.target = target, msg.source = source, msg.skill = 20, msg.value = 7, msg.buffId = buff;
        Deliver(msg);
    }
    // The 44 is a marker that the pool test finds again in values[3]; a nonzero disabled shows up
    // there as CHAR_HERO_FLAG_DISABLED.
    static void HeroData(uint32_t hero, uint32_t level, uint32_t disabled = 0) {
        CharRecvHeroDataAdd msg{};
        msg.value = hero, msg.value2 = level, msg.value6 = 44, msg.value8 = disabled;
        Deliver(msg);
    }
    static void Activate(uint32_t hero, uint32_t agent) {
        CharRecvHeroActivate msg{};
        msg.hero = hero, msg.agent = agent, msg.inventoryId = 40, msg.aiMode = 1;
        Deliver(msg);
    }
};

TEST_F(CharParts, BuffsKeepBothSidesAndLogWhatContradictsThem) {
    // 900 goes in before 800, so the expected 800, 900 shows that the list sorts by id and not by
    // arrival.
    TargetAdd(1, 2, 900);
    TargetAdd(1, 2, 800);
    TargetAdd(3, 2, 900);   // the same id on another agent is fine
    EXPECT_EQ(TargetBuffs(1), (std::vector<uint32_t>{800, 900}));
    EXPECT_EQ(TargetBuffs(3), (std::vector<uint32_t>{900}));
    struct Case {
        const char16_t* log;
        void (*deliver)();
    };
    // Each case pairs a contradictory message with its exact log line. The lambdas capture
    // nothing, which lets them convert to plain function pointers.
    const Case cases[] = {
        {u"BuffTargetAdd (agent 1, skill 20, buffId 900): BuffId exists on agent already", [] { TargetAdd(1, 2, 900); }},
        {u"BuffTargetRemove (agent 5, buffId 1): No BuffState exists for agent",
         [] {
             CharRecvBuffTargetRemove m{};
             m.target = 5, m.buffId = 1;
             Deliver(m);
         }},
        {u"BuffTargetRemove (agent 1, buffId 7): BuffId is not on agent",
         [] {
             CharRecvBuffTargetRemove m{};
             m.target = 1, m.buffId = 7;
             Deliver(m);
         }},
        {u"BuffSourceRemove (agent 2, buffId 1): No BuffState exists for agent",
         [] {
             // Agent 2 is named as source of the buffs above, but those messages write only the
             // carriers' records, so agent 2 has no record yet.
             CharRecvBuffSourceRemove m{};
             m.caster = 2, m.buffId = 1;
             Deliver(m);
         }},
        {u"BuffTargetExtendTimed (agent 1, buffId 5): BuffId not found for agent",
         [] {
             CharRecvBuffTargetExtend m{};
             m.target = 1, m.buffId = 5;
             Deliver(m);
         }},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so a line logged by an earlier one cannot satisfy the
        // check.
        LogCapture log;
        c.deliver();
        EXPECT_TRUE(log.Saw(c.log)) << std::string(c.log, c.log + std::char_traits<char16_t>::length(c.log)).size();
    }
    EXPECT_EQ(TargetBuffs(1), (std::vector<uint32_t>{800, 900}));
    // A maintained buff cannot be extended.
    CharRecvBuffTargetExtend extend{};
    extend.target = 1, extend.buffId = 900, extend.duration = BuffFloatBits(3.0f);
    Deliver(extend);
    CharCliBuffTarget b{};
    // Starting at 1 skips buff 800 and reads 900 directly, whose source is 2 and whose duration
    // must still be 0.
    uint32_t cursor = 1;
    ASSERT_TRUE(CharCliBuffTargetEnum(1, &cursor, &b));
    EXPECT_EQ(b.duration, 0.0f);
    // Timed: the extension replaces the duration.
    CharRecvBuffTargetAddTimed timed{};
    timed.target = 1, timed.skill = 21, timed.value = 3, timed.buffId = 901, timed.duration = BuffFloatBits(12.5f);
    Deliver(timed);
    extend.buffId = 901;
    Deliver(extend);
    // 901 sorts behind 800 and 900, so it is at index 2.
    cursor = 2;
    ASSERT_TRUE(CharCliBuffTargetEnum(1, &cursor, &b));
    EXPECT_EQ(b.buffId, 901u);
    EXPECT_EQ(b.duration, 3.0f);
    // The extension left its own value at 0; the stored 3 shows that extending does not touch it.
    EXPECT_EQ(b.value, 3u);
    // One, not two: the refused extension of 900 broadcast nothing.
    EXPECT_EQ(Seen(UI_MSG_BUFF_EXTENDED), 1u);
    // A NaN duration is dropped.
    timed.buffId = 902, timed.duration = BuffFloatBits(std::numeric_limits<float>::quiet_NaN());
    {
        ZvExpectUnexpected expect;
        Deliver(timed);
    }
    EXPECT_EQ(TargetBuffs(1).size(), 3u);
    // Removing every buff leaves an empty record; forgetting drops it.
    for (uint32_t id : {800u, 900u, 901u}) {
        CharRecvBuffTargetRemove m{};
        m.target = 1, m.buffId = id;
        Deliver(m);
    }
    EXPECT_TRUE(TargetBuffs(1).empty());
    // Exactly the three successful removals; the two contradictory ones further up broadcast
    // nothing.
    EXPECT_EQ(Seen(UI_MSG_BUFF_REMOVED), 3u);
    // The caster's side.
    CharRecvBuffSourceAdd source{};
    source.target = 3, source.caster = 2, source.skill = 22, source.buffId = 902;
    Deliver(source);
    // The repeat has the same buffId and is refused, so the walk below finds one entry and then
    // ends. That agent 3 does not carry 902 is no obstacle, as the sides are not compared.
    Deliver(source);
    uint32_t c2 = 0;
    CharCliBuffSource s{};
    EXPECT_TRUE(CharCliBuffSourceEnum(2, &c2, &s));
    EXPECT_EQ(s.target, 3u);
    EXPECT_FALSE(CharCliBuffSourceEnum(2, &c2, &s));
    CharCliAgentForget(2);
    c2 = 0;
    EXPECT_FALSE(CharCliBuffSourceEnum(2, &c2, &s));
}

TEST_F(CharParts, HeroesJoinThePoolThenComeAsAgents) {
    HeroData(5, 10);
    HeroData(6, 3, 1);
    {
        LogCapture log;
        HeroData(5, 11);
        EXPECT_TRUE(log.Saw(u"HeroDataAdd (hero 5, level 11): Hero already added"));
    }
    // Hero ids 0 and 38 lie outside the pool.
    HeroData(0, 1);
    HeroData(38, 1);
    // Heroes 5 and 6; the repeated 5 and the ids 0 and 38 added nothing.
    EXPECT_EQ(CharCliHeroDataGetCount(), 2u);
    CharCliHeroData data{};
    ASSERT_TRUE(CharCliHeroFindById(6, &data));
    EXPECT_EQ(data.flags, CHAR_HERO_FLAG_DISABLED);
    EXPECT_EQ(data.values[3], 44u);

    Activate(5, 4);
    {
        LogCapture log;
        Activate(5, 4);
        EXPECT_TRUE(log.Saw(u"Hero already activated"));
    }
    Activate(9, 8);   // not in the pool: refused
    // Still only hero 5: the second activation and hero 9 left the active list alone.
    EXPECT_EQ(CharCliHeroGetCount(), 1u);
    ASSERT_TRUE(CharCliHeroFindById(5, &data));
    EXPECT_EQ(data.agent, 4u);
    CharCliHero hero{};
    ASSERT_TRUE(CharCliHeroFind(4, &hero));
    // Infinity stands for no command point, until the move below gives a finite one.
    EXPECT_EQ(hero.commandPoint[0], std::numeric_limits<float>::infinity());

    CharRecvAiMode mode{};
    // Mode and move messages address the hero by its agent, 4, not by its hero id, 5.
    mode.agent = 4, mode.mode = 2;
    Deliver(mode);
    CharRecvHeroCommandMove move{};
    move.agent = 4, move.point[0] = 100, move.point[1] = 200;
    Deliver(move);
    ASSERT_TRUE(CharCliHeroFind(4, &hero));
    EXPECT_EQ(hero.aiMode, 2u);
    EXPECT_EQ(hero.commandPoint[1], 200.0f);
    {
        LogCapture log;
        move.agent = 9;
        Deliver(move);
        EXPECT_TRUE(log.Saw(u"Hero not activated"));
    }
    // The hero agent's level event reaches its pool entry.
    MakeChar(4, CHAR_CLASS_MONSTER_BASE + 5, m_centre.x, m_centre.y);
    ASSERT_NE(Char(4), nullptr);
    // Event 37 brings the new level, 12, as its last argument; it has to travel from agent 4 to
    // pool entry 5, which was added at level 10.
    Char(4)->OnAgentEvent(37, 0, 12);
    ASSERT_TRUE(CharCliHeroFindById(5, &data));
    EXPECT_EQ(data.level, 12u);
    CharRecvHeroDeactivate off{};
    off.agent = 4;
    Deliver(off);
    EXPECT_EQ(CharCliHeroGetCount(), 0u);
    ASSERT_TRUE(CharCliHeroFindById(5, &data));
    // Deactivation ends only the link to the agent: the pool entry stays, with agent back at 0.
    EXPECT_EQ(data.agent, 0u);
    {
        LogCapture log;
        Deliver(off);
        EXPECT_TRUE(log.Saw(u"HeroDeactivate (agent 4): Hero not activated"));
    }
}

TEST_F(CharParts, HeroRequestsKeepToTheirPlace) {
    HeroData(5, 10);
    s_map = 0;   // an outpost
    // Both edges of the id range: 1 and 37 are sent, 0 and 38 are dropped, so two adds and two
    // kicks go out.
    for (uint32_t hero : {0u, 1u, 37u, 38u}) {
        CharCliHeroAdd(hero);
        CharCliHeroKick(hero);
    }
    ASSERT_EQ(SentOf<CharSendHeroAdd>(CHAR_CMSG_HERO_ADD).size(), 2u);
    EXPECT_EQ(SentOf<CharSendHeroAdd>(CHAR_CMSG_HERO_ADD)[1].value, 37u);
    EXPECT_EQ(SentOf<CharSendHeroKick>(CHAR_CMSG_HERO_KICK).size(), 2u);
    // Move commands are not sent with this map; the same kind of request goes out further down,
    // once s_map is CHAR_MAP_GAME.
    CharCliCommandMove(4, 1, 2, 0);
    EXPECT_TRUE(SentOf<CharSendCommandMove>(CHAR_CMSG_COMMAND_MOVE).empty());
    // Clearing a mercenary disables the hero before the server answers.
    m_sent.clear();
    // One call, two requests: a kick, and a mercenary message whose value2 of 0 means none.
    CharCliHeroClearMercenary(5);
    CharCliHeroData data{};
    ASSERT_TRUE(CharCliHeroFindById(5, &data));
    EXPECT_EQ(data.flags & CHAR_HERO_FLAG_DISABLED, CHAR_HERO_FLAG_DISABLED);
    EXPECT_EQ(SentOf<CharSendHeroKick>(CHAR_CMSG_HERO_KICK).size(), 1u);
    ASSERT_EQ(SentOf<CharSendHeroMercenary>(CHAR_CMSG_HERO_MERCENARY).size(), 1u);
    EXPECT_EQ(SentOf<CharSendHeroMercenary>(CHAR_CMSG_HERO_MERCENARY)[0].value2, 0u);
    // The mercenary copy takes the player's name.
    s_playerId = 1;
    CharCliClassData looks{};
    looks.appearance = 0x00400000;
    CharCliPlayerSet(1, 1, looks, u"Ilse");
    CharCliHeroSetMercenary(5, 2);
    ASSERT_TRUE(CharCliHeroFindById(5, &data));
    EXPECT_EQ(std::u16string(data.name), u"Ilse");
    EXPECT_EQ(SentOf<CharSendHeroMercenary>(CHAR_CMSG_HERO_MERCENARY).back().value2, 3u);
    s_map = CHAR_MAP_GAME;
    // Sent now that the map is CHAR_MAP_GAME, in contrast to the move refused above.
    CharCliCommandMoveAll(5, 6, 0);
    EXPECT_EQ(SentOf<CharSendCommandMoveAll>(CHAR_CMSG_COMMAND_MOVE_ALL).size(), 1u);
    // CHAR_AI_MODES itself is not accepted as a mode, so the request is dropped before anything is
    // sent.
    CharCliAiSetMode(4, CHAR_AI_MODES);
    EXPECT_TRUE(SentOf<CharSendAiModeSet>(CHAR_CMSG_AI_MODE_SET).empty());
}

TEST_F(CharParts, PetsProfessionsAndMorale) {
    CharRecvPetAdd pet{};
    pet.pet = 6, pet.owner = 1, pet.value1 = 1, pet.value2 = 2, pet.aiMode = 0;
    // Eight bytes are the three UTF-16 letters and their terminator.
    std::memcpy(pet.name, u"Rex", 8);
    Deliver(pet);
    {
        LogCapture log;
        Deliver(pet);
        EXPECT_TRUE(log.Saw(u"PetAdd (agent 6, aiMode 0): Pet already added"));
    }
    // The AI mode of a pet that is no hero changes only the pet.
    CharRecvAiMode mode{};
    mode.agent = 6, mode.mode = 2;
    Deliver(mode);
    CharCliPet found{};
    ASSERT_TRUE(CharCliPetFind(6, &found));
    EXPECT_EQ(found.aiMode, 2u);
    EXPECT_EQ(std::u16string(found.name), u"Rex");
    EXPECT_EQ(Seen(UI_MSG_PET_AI_MODE_CHANGED), 1u);
    EXPECT_EQ(Seen(UI_MSG_HERO_AI_MODE_CHANGED), 0u);
    CharCliAgentForget(6);
    EXPECT_FALSE(CharCliPetFind(6, &found));

    {
        LogCapture log;
        CharRecvProfessionBits bits{};
        // The bits alone do not create a record: agent 3 has no professions yet, so the message is
        // logged and dropped.
        bits.agent = 3, bits.bits = 6;
        Deliver(bits);
        EXPECT_TRUE(log.Saw(u"Agent not found in sort array"));
    }
    // This message does create the record, and a secondary profession counts as held from then on.
    CharRecvProfessions prof{};
    prof.agent = 3, prof.primary = 4, prof.secondary = 2;
    Deliver(prof);
    EXPECT_EQ(CharCliProfessionGetPrimary(3), 4u);
    EXPECT_TRUE(CharCliProfessionHeld(3, 2));
    EXPECT_FALSE(CharCliProfessionHeld(3, 5));

    CharRecvMorale morale{};
    // The bit pattern of -10 in 32 bits; it must come back unchanged from the unsigned getter.
    morale.agent = 3, morale.value = 0xFFFFFFF6;
    Deliver(morale);
    EXPECT_EQ(CharCliMoraleGet(3), 0xFFFFFFF6u);
    CharCliAgentForget(3);
    EXPECT_EQ(CharCliMoraleGet(3), 0xFFFFFFF6u);   // kept until the game ends
    // CHAR_PROFESSIONS is the answer for an agent without a record, since forgetting dropped its
    // professions but not its morale.
    EXPECT_EQ(CharCliProfessionGetPrimary(3), CHAR_PROFESSIONS);
    CharCliReset();
    EXPECT_EQ(CharCliMoraleGet(3), 0u);
}

TEST_F(CharParts, TheObserverRanksTeamsByWhatHappensNearTheFollowedAgent) {
    // Team of agent 1 alone. The other two characters take the fixture's default team, which the
    // ranking shows as kTeam.
    constexpr uint32_t kOther = 0x6F746872;
    CharCliPlayerSet(1, 1, {}, u"A");
    CharCliPlayerSet(2, 2, {}, u"B");
    CharCliPlayerSet(3, 3, {}, u"C");
    MakeChar(1, CHAR_CLASS_PLAYER_BASE + 1, m_centre.x, m_centre.y, kOther);
    MakeChar(2, CHAR_CLASS_PLAYER_BASE + 2, m_centre.x + 1500, m_centre.y);
    MakeChar(3, CHAR_CLASS_PLAYER_BASE + 3, m_centre.x + 600, m_centre.y);
    CharRecvObserveAgent follow{};
    follow.agent = 1;
    Deliver(follow);
    // The followed agent's team has at least 100; the other holds 1 (600
    // units) and 0.5 (1500 units).
    EXPECT_EQ(s_observedTeams, (std::vector<uint32_t>{kOther, kTeam}));
    // Every 5 s it counts again.
    const uint32_t before = Seen(UI_MSG_OBSERVER_TEAMS);
    Tick(4900);
    EXPECT_EQ(Seen(UI_MSG_OBSERVER_TEAMS), before);
    // 4900 and 200 make 5100 ms, past the first 5 s mark but far from the second, hence exactly
    // one more.
    Tick(200);
    EXPECT_EQ(Seen(UI_MSG_OBSERVER_TEAMS), before + 1);
    // A followed marker the client cannot place: no count, no timer.
    CharRecvObserveMarker marker{};
    marker.marker = 3;
    Deliver(marker);
    // Long enough for two more counts had the old timer kept running.
    Tick(10000);
    EXPECT_EQ(Seen(UI_MSG_OBSERVER_TEAMS), before + 1);
}

TEST_F(CharParts, TheScoreHistoryCollectsChunksThenSetsOrAddsSlices) {
    // Sends one chunk of words; chunks gather until a set or slice message uses them.
    auto data = [](std::vector<uint32_t> words) {
        CharRecvScoreData msg{};
        msg.listCount = uint32_t(words.size());
        std::copy(words.begin(), words.end(), msg.list);
        Deliver(msg);
    };
    // The first call, with no buffer, only asks for the length; the second fills a vector of that
    // size.
    auto column = [](uint32_t row, uint32_t c) {
        std::vector<uint32_t> out(CharCliScoreGetColumn(row, c, nullptr, 0));
        CharCliScoreGetColumn(row, c, out.data(), uint32_t(out.size()));
        return out;
    };
    // Two chunks of 6 words make the 12 that 2 rows by 2 slices by 3 columns need.
    data({0, 1, 2, 3, 4, 5});
    data({6, 7, 8, 9, 10, 11});
    CharRecvScoreSet set{};
    // Mask 5 has bits 0 and 2 set, so rows 0 and 2 are sent. The words run row by row, then slice
    // by slice: row 0 gets 0 to 5, row 2 gets 6 to 11. Column 2 of row 2 is therefore 8 and 11.
    set.timeSliceCount = 2, set.rowMask = 5;
    Deliver(set);
    EXPECT_EQ(column(0, 0), (std::vector<uint32_t>{0, 3}));
    EXPECT_EQ(column(2, 2), (std::vector<uint32_t>{8, 11}));
    uint32_t cursor = 0, row = 0;
    std::vector<uint32_t> rows;
    while (CharCliScoreEnumRows(&cursor, &row))
        rows.push_back(row);
    EXPECT_EQ(rows, (std::vector<uint32_t>{0, 2}));
    data({20, 21, 22, 23, 24, 25});
    CharRecvScoreSlice slice{};
    // Slice 2 is the next in turn after 0 and 1. Of its 6 words row 0 takes 20 to 22 and row 2
    // takes 23 to 25, so column 0 of row 2 gains 23.
    slice.timeSlice = 2, slice.rowMask = 5;
    Deliver(slice);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 3u);
    EXPECT_EQ(column(2, 0), (std::vector<uint32_t>{6, 9, 23}));
    // Out of turn, or words that do not match the mask: dropped.
    data({1, 2, 3});
    // Three slices are held, so only slice 3 would be in turn.
    slice.timeSlice = 5;
    Deliver(slice);
    data({1, 2});
    // In turn this time, but one row needs 3 words and the last chunk brought 2.
    slice.timeSlice = 3, slice.rowMask = 1;
    Deliver(slice);
    // 32 rows of 3 words times 0xFFFFFFFF slices does not fit in 32 bits; the message must be
    // dropped and the history kept.
    set.timeSliceCount = 0xFFFFFFFF, set.rowMask = 0xFFFFFFFF;
    Deliver(set);
    EXPECT_EQ(CharCliScoreGetSliceCount(), 3u);
    // The values of the last good slice are still there, with nothing appended by the refused
    // messages.
    EXPECT_EQ(column(0, 1), (std::vector<uint32_t>{1, 4, 21}));
}

}  // namespace
