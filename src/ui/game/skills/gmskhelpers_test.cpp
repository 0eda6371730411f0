// The skill texts, ranks, availability and skill-bar use on a scripted
// character: the type, attack and global word tables, the number texts,
// quarters, the attribute rank, availability by map, and the target rule
// of a slot's use with the requests it sends.
#include "ui/game/skills/gmskhelpers.h"

#include "game/const/gametable.h"
#include "game/const/sealeddeck.h"
#include "ui/game/skills/gmskills_fixture.h"

namespace {

using namespace gmskillstest;

// The fixture supplies the scripted world: AddRow and GoTo set up skill and mission rows, m_script
// holds what the character side answers, and Text renders coded text readably, as in #4(7) for
// string 4 with the number 7.
class GmSkHelpersTest : public SkillsTest {};

constexpr uint32_t H = SKILLFLAG_HALF_RANGE, T = SKILLFLAG_TOUCH, E = SKILLFLAG_ELITE;
constexpr uint32_t MOVING = 0x800000;

TEST_F(GmSkHelpersTest, TypeWordsFollowTheTypeEliteAndRangeAsTheConcisePreferenceAllows) {
    struct Case {
        uint32_t type, flags;
        bool concise, plain;
        uint32_t expected;
    };
    // The pairs to watch differ in one setting. Type 4 with half range gives 948 or 64890
    // depending on the concise preference, and touch with elite falls back to 948 when plain. Type
    // 6 ignores touch, and type 17 stays at 1 even when elite.
    const Case cases[] = {
        {1, 0, true, false, 34036},       {3, E, true, false, 957},         {3, E, true, true, 956},
        {4, H, false, false, 948},        {4, H, true, false, 64890},       {4, H | E, true, false, 71977},
        {4, T, true, false, 64891},       {4, T | E, true, false, 64889},   {4, T | E, true, true, 948},
        {5, H, true, false, 64887},       {6, 0, true, false, 950},         {6, E, true, false, 951},
        {6, MOVING, true, false, 92313},  {6, MOVING | E, true, false, 92312}, {6, T, true, false, 950},
        {7, H, true, false, 82819},       {7, T | E, true, false, 64884},   {8, E, true, false, 941},
        {10, H | E, true, false, 71978},  {10, T, false, false, 960},       {13, 0, true, false, 52243},
        {17, E, true, false, 1},          {18, 0, true, false, 1},          {23, 0, true, false, 32219},
        {26, E, true, false, 39729},      {28, 0, true, false, 18450},      {29, 0, true, false, 51773},
    };
    for (const Case& c : cases) {
        ConstSkillData& row = AddRow(100, c.type);
        row.flags = c.flags;
        PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, c.concise);
        EXPECT_EQ(GmSkillGetTypeTextId(100, c.plain), c.expected)
            << "type " << c.type << " flags " << std::hex << c.flags << " concise " << c.concise;
    }
}

TEST_F(GmSkHelpersTest, TypeTwentyNineHasNoWordsOnTheFifthCampaignsMaps) {
    AddRow(100, 29);
    // Only the campaign of the current map differs between the two halves; the skill row is left
    // alone.
    GoTo(300).chapter = 5;
    EXPECT_EQ(GmSkillGetTypeTextId(100, false), 1u);
    GoTo(301).chapter = 4;
    EXPECT_EQ(GmSkillGetTypeTextId(100, false), 51773u);
}

TEST_F(GmSkHelpersTest, AttackWordsFollowTheWeaponsAndTheComboStateProvided) {
    struct Case {
        uint32_t compat, combo, flags, expected;
    };
    // The rows with 185 and a combo state expect the same ids as without one, while those with 8
    // get a different pair of words for each state.
    const Case cases[] = {
        {255, 0, 0, 911}, {255, 0, E, 912}, {1, 0, 0, 913},  {2, 0, H, 64883}, {2, 0, H | E, 71973},
        {16, 0, E, 918},  {185, 0, 0, 919}, {128, 0, 0, 921}, {32, 0, 0, 36630}, {64, 0, T, 71975},
        {64, 0, T | E, 71974}, {70, 0, E, 40706}, {8, 1, 0, 927}, {8, 1, E, 928}, {8, 2, 0, 929},
        {8, 3, E, 926},  {185, 2, E, 920}, {185, 3, 0, 919},
    };
    // Without this preference half range and touch would be stripped, and the case expecting 64883
    // would get 915.
    PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, 1);
    for (const Case& c : cases) {
        ConstSkillData& row = AddRow(100, 14);
        row.flags2[0] = c.compat;
        row.codes[0] = uint8_t(c.combo);
        row.flags = c.flags;
        EXPECT_EQ(GmSkillGetTypeTextId(100, false), c.expected) << "compat " << c.compat << " combo " << c.combo;
    }
}

TEST_F(GmSkHelpersTest, GlobalWordsFollowTheTitleThenTheProfession) {
    struct Case {
        uint32_t title, profession, flags, expected;
    };
    // The first case has both title 40 and profession 2, which proves that the title is asked
    // first.
    const Case cases[] = {{40, 2, 0, 73526}, {40, 0, E, 73527}, {GM_SKILL_NO_TITLE, 2, 0, 932},
                          {GM_SKILL_NO_TITLE, 2, E, 933}, {GM_SKILL_NO_TITLE, 8, 0, 934}, {GM_SKILL_NO_TITLE, 8, E, 935}};
    for (const Case& c : cases) {
        ConstSkillData& row = AddRow(100, 22);
        row.kind = uint8_t(c.title);
        row.profession = uint8_t(c.profession);
        row.flags = c.flags;
        EXPECT_EQ(GmSkillGetTypeTextId(100, false), c.expected) << "title " << c.title;
    }
}

TEST_F(GmSkHelpersTest, MissingWordsAreLoggedAndShownAsTheEmptyString) {
    // Each of the four rows misses for its own reason: type 0 has no table row, weapon value 3
    // matches neither 1 nor 2, weapon value 2 has words only without a combo state, and profession
    // 5 has no global words.
    AddRow(100, 0);
    ConstSkillData& attack = AddRow(101, 14);
    attack.flags2[0] = 3;
    ConstSkillData& combo = AddRow(102, 14);
    combo.flags2[0] = 2;
    combo.codes[0] = 1;
    ConstSkillData& global = AddRow(103, 22);
    global.profession = 5;
    // The id 3 is not the empty id 1, so the description below keeps the layout with type words,
    // 876, and shows #3 in their place.
    for (uint32_t skill = 100; skill <= 103; ++skill)
        EXPECT_EQ(GmSkillGetTypeTextId(skill, false), 3u) << skill;
    EXPECT_TRUE(m_log->Saw(u"There is no string to describe skill 100's type."));
    EXPECT_TRUE(m_log->Saw(u"attackCompat flags of 0x0003. (skill 101)"));
    EXPECT_TRUE(m_log->Saw(u"provides combo state 1 and has attackCompat flags of 0x0002. (skill 102)"));
    EXPECT_TRUE(m_log->Saw(u"profession 5 and title 48. (skill 103)"));
    // The description is still built.
    EXPECT_EQ(Text(GmSkillBuildDescription(100, 0, 0, false)), "#876(#3,#30100(#4(0),#4(0),#4(0)),#1)");
}

TEST_F(GmSkHelpersTest, DescriptionsScaleTheirNumbersOverTheRanksAndNameWhatScalesThem) {
    ConstSkillData& row = AddRow(100, 4);
    row.attribute = 3;
    // The numbers do not follow the field names: scaled2 fills the first place in the text,
    // scaled3 the second and scaled1 the third.
    row.scaled2[0] = 10;   // the first number: 10 at rank 0, 40 at rank 15
    row.scaled2[1] = 40;
    row.scaled3[0] = 7;    // the second: fixed
    row.scaled3[1] = 7;
    row.scaled1[0] = 0;    // the third: 0 to 15
    row.scaled1[1] = 15;
    PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, 0);
    const std::string attribute = "#878(#" + std::to_string(ConstAttribGetNameId(3)) + ")";
    // The range ends at rank 12, so the first number reaches 10 + 30 * 12 / 15 = 34 and the third
    // 12. The fixed 7 has neither range nor colour. 30100 is the full text of skill 100, and 20100
    // below is the short one.
    EXPECT_EQ(Text(GmSkillGetDescription(100)),
              "#876(#948,#30100(#8(\"<c=#8fff8f>\")+#859(10,34)+#8(\"</c>\"),#4(7),"
              "#8(\"<c=#8fff8f>\")+#859(0,12)+#8(\"</c>\"))," + attribute + ")");
    PrefSetFlag(GM_SKILL_PREF_FLAG_CONCISE, 1);
    // Equal ranks print one number each, but the scaling pairs keep their colour.
    EXPECT_EQ(Text(GmSkillGetDescriptionAtRank(100, 15)),
              "#876(#948,#20100(#8(\"<c=#8fff8f>\")+#4(40)+#8(\"</c>\"),#4(7),"
              "#8(\"<c=#8fff8f>\")+#4(15)+#8(\"</c>\"))," + attribute + ")");

    // A title scales the skill over all fifteen ranks and is named instead.
    row.kind = 7;
    const std::string title = "#97702(#" + std::to_string(ConstTitleGetData(7)->name) + ")";
    // The attribute is still set on the row, so the line shows that the title replaces it. The
    // upper rank becomes 15, which lets the first number reach 40.
    EXPECT_EQ(Text(GmSkillGetDescription(100)),
              "#876(#948,#20100(#8(\"<c=#8fff8f>\")+#859(10,40)+#8(\"</c>\"),#4(7),"
              "#8(\"<c=#8fff8f>\")+#859(0,15)+#8(\"</c>\"))," + title + ")");

    // Type 8 and skills without attribute have no attribute line; a skill
    // without type words leaves them out.
    row.kind = GM_SKILL_NO_TITLE;
    row.type = 8;
    // Only the start and the end of the text are compared here: 940 for the type's words, and
    // string 1 where the attribute would stand.
    EXPECT_EQ(Text(GmSkillGetDescriptionAtRank(100, 0)).substr(0, 13), "#876(#940,#20");
    EXPECT_NE(Text(GmSkillGetDescriptionAtRank(100, 0)).find("),#1)"), std::string::npos);
    row.type = 17;
    row.attribute = CONST_ATTRIBS;
    // Type 17 has no words, so the layout changes from 876 to 877, which takes only the
    // description and the attribute line.
    EXPECT_EQ(Text(GmSkillGetDescriptionAtRank(100, 0)),
              "#877(#20100(#8(\"<c=#8fff8f>\")+#4(10)+#8(\"</c>\"),#4(7),#8(\"<c=#8fff8f>\")+#4(0)+#8(\"</c>\")),#1)");
    EXPECT_EQ(Text(GmSkillGetAttribText(100)), "#1");
}

TEST_F(GmSkHelpersTest, QuartersShowTheWholeNumberAndTheNearestFraction) {
    struct Case {
        float value;
        std::string expected;
    };
    // 0.1 is 0.4 quarters and would round to none, but shows as one quarter. 1e30 stops at
    // 0x3FFFFF quarters, which is 1048575 and three quarters.
    const Case cases[] = {
        {0, "#1"},
        {0.75f, "#1+#8(\"\\u00BE\")"},
        {0.1f, "#1+#8(\"\\u00BC\")"},
        {0.01f, "#1+#8(\"\\u00BC\")"},
        {2.5f, "#4(2)+#8(\"\\u00BD\")"},
        {3, "#4(3)"},
        {1.9f, "#4(2)"},
        {NAN, "#1"},
        {1e30f, "#4(1048575)+#8(\"\\u00BE\")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(GmSkillFormatQuarters(c.value)), c.expected) << c.value;
}

TEST_F(GmSkHelpersTest, TheRankComesFromTheAttributeOrTheTitleTrack) {
    SetPlayer(PLAYER);
    ConstSkillData& byAttribute = AddRow(100, 4);
    byAttribute.attribute = 3;
    ConstSkillData& byTitle = AddRow(101, 4);
    byTitle.kind = 7;
    AddRow(102, 4);
    m_script.attributes[3] = 9;
    EXPECT_EQ(GmSkillGetAttribRank(100, PLAYER), 9u);
    // A negative level must read as rank 0, not wrap to a large unsigned number.
    m_script.attributes[3] = -2;
    EXPECT_EQ(GmSkillGetAttribRank(100, PLAYER), 0u);
    EXPECT_EQ(GmSkillGetAttribRank(102, PLAYER), 0u);

    struct Case {
        TitleTrack track;
        uint32_t expected;
    };
    // A track lists tier, divisor, tier flags and tier value. The first gives 5 * 30 / 30 = 5, and
    // the second 12 * 30 / 24 = 15, exactly the limit. The third gives 1500 before the cap.
    const Case cases[] = {
        {{1, 30, 0, 5}, 5},
        {{1, 24, 0, 12}, 15},
        {{1, 2, 0, 100}, 15},    // capped
        {{1, 30, 1, 5}, 0},      // kept in tenths
        // The divisor is the server's: 0 gives rank 0, not a division by zero.
        {{1, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        m_script.titles.clear();
        // This track comes ahead of the wanted one and would yield 15 if used, so the case
        // expecting 5 fails if the search does not skip it.
        m_script.titles[2] = {9, 30, 0, 30};   // another track first
        m_script.titles[7] = c.track;
        EXPECT_EQ(GmSkillGetAttribRank(101, PLAYER), c.expected) << c.track.divisor << " " << c.track.tierValue;
    }
    m_script.titles.erase(7);
    EXPECT_EQ(GmSkillGetAttribRank(101, PLAYER), 0u) << "no such track";
    // The hero is not the controlled agent, so the call must return before the assert on that.
    m_script.heroes = {ALLY};
    EXPECT_EQ(GmSkillGetAttribRank(101, ALLY), 0u) << "heroes have no titles";
}

TEST_F(GmSkHelpersTest, AvailabilityFollowsTheMapsRulesThenTheAccountsCampaigns) {
    SetPlayer(PLAYER);
    m_script.primary = 3;
    ConstSkillData& barred = AddRow(100, 4);
    barred.flags = 0x80000;
    ConstSkillData& elite = AddRow(101, 4);
    elite.flags = E;
    elite.profession = 3;
    ConstSkillData& chapter = AddRow(102, 4);
    chapter.code8 = 2;
    ConstSkillData& foreignElite = AddRow(103, 4);
    foreignElite.flags = E;
    foreignElite.profession = 4;

    EXPECT_TRUE(GmSkillIsAvailable(0));
    // The map's flag bars marked skills; an elite rule of a mission map
    // bars elites.
    ConstMissionClientData& map = GoTo(200);
    // The skill carries a barred bit, but the map does not yet bar anything; both sides are needed
    // for a refusal.
    EXPECT_TRUE(GmSkillIsAvailable(100));
    map.flags = 0x40000;
    EXPECT_FALSE(GmSkillIsAvailable(100));
    // The map's barring flag is still set from above, but skill 101 has none of the barred bits,
    // so this refusal can come only from the elite rule.
    map.mapType = 1;
    map.code108 = 3;
    EXPECT_FALSE(GmSkillIsAvailable(101));
    map.code108 = 20;
    EXPECT_TRUE(GmSkillIsAvailable(101));

    // Campaigns: the account must hold the skill's.
    GoTo(201);
    // The first argument is the normal mask and the second the alternate one. Skill 102 needs bit
    // 2, which only the alternate mask has, so it is refused until the state bit switches masks.
    MissionCliTestSetAccessMasks(1u << 1, 1u << 2, 0);
    EXPECT_FALSE(GmSkillIsAvailable(102));
    MissionCliTestSetAccessMasks(1u << 2, 0, 0);
    EXPECT_TRUE(GmSkillIsAvailable(102));
    // The other mask when the state bit is set.
    MissionCliTestPlace place = m_place;
    place.stateFlags = 1;
    SetPlace(place);
    EXPECT_FALSE(GmSkillIsAvailable(102));
    MissionCliTestSetAccessMasks(0, 1u << 2, 0);
    EXPECT_TRUE(GmSkillIsAvailable(102));
    place.stateFlags = 0;
    SetPlace(place);

    // Unrestricted maps skip the campaigns.
    MissionCliTestSetAccessMasks(0, 0, 0);
    // Both masks are empty at this point, so only the map's own exemption can make the skill
    // available.
    GoTo(722);
    EXPECT_TRUE(GmSkillIsAvailable(102));
    // Sealed decks with a seed: an elite of another profession is out; the
    // pool decides the rest.
    GoTo(796);
    PrefSetValue(GM_SKILL_PREF_VALUE_SEALED_SEED, 1234);
    EXPECT_FALSE(GmSkillIsAvailable(103));
    // The expected value is computed with the same pool function, so this checks how it is called,
    // with both the skill's profession and 0, and not what the pool contains.
    EXPECT_EQ(GmSkillIsAvailable(101), ConstSealedDeckContains(101, 1234, 3, true) ||
                                           ConstSealedDeckContains(101, 1234, 0, true));
    PrefSetValue(GM_SKILL_PREF_VALUE_SEALED_SEED, 0);
    // The masks are still empty, so falling through to the campaign rule refuses the skill.
    EXPECT_FALSE(GmSkillIsAvailable(102)) << "no seed: the campaigns decide";

    // Skill ids come from the server: one past the table is never usable.
    EXPECT_FALSE(GmSkillIsAvailable(CONST_SKILLS));
    EXPECT_FALSE(GmSkillIsAvailable(0xFFFFFFFF));
}

TEST_F(GmSkHelpersTest, ASlotsUseFindsItsTargetByTheSkillsRule) {
    SetPlayer(PLAYER);
    AvFakeAddAgent({FOE, AV_TYPE_CHARACTER, 3});
    AvFakeAddAgent({ALLY, AV_TYPE_CHARACTER, 1});
    ConstSkillData& untargeted = AddRow(100, 4);
    untargeted.codes[1] = 0;
    ConstSkillData& targeted = AddRow(101, 4);
    // This code is the target kind, and the 5 is the key under which m_script.accepts lists the
    // agents that kind allows.
    targeted.codes[1] = 5;
    m_script.bar[0] = 100;
    m_script.bar[1] = 101;

    struct Case {
        const char* what;
        uint32_t slot, manual, automatic;
        std::vector<uint32_t> accepting;
        bool held;
        UseRequest expected;
        uint32_t manualAfter;
    };
    // The cases go down the target order by shrinking the list of accepting agents. In the second
    // all three accept and the manual target wins; in the third the agent itself beats the
    // automatic target.
    const Case cases[] = {
        {"no target kind: none even with a target", 0, FOE, 0, {FOE}, false, {PLAYER, 0, 0, 0}, FOE},
        {"the manual target when it accepts", 1, FOE, ALLY, {FOE, ALLY, PLAYER}, true, {PLAYER, 1, FOE, 1}, FOE},
        {"the agent itself next", 1, FOE, ALLY, {PLAYER, ALLY}, false, {PLAYER, 1, PLAYER, 0}, FOE},
        {"then the automatic target, which becomes the manual one", 1, FOE, ALLY, {ALLY}, false,
         {PLAYER, 1, ALLY, 0}, ALLY},
        {"else the manual target, for the client to refuse", 1, FOE, ALLY, {}, false, {PLAYER, 1, FOE, 0}, FOE},
        {"else none", 1, 0, ALLY, {}, false, {PLAYER, 1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        // The selection is set again for each case because the automatic-target case changes it.
        AvSelectSet(c.manual, c.automatic);
        m_script.accepts[5] = c.accepting;
        m_script.keyHeld = c.held;
        m_script.uses.clear();
        // The value 17 is arbitrary but not 0, so the check shows that the client's result is
        // handed back unchanged.
        m_script.useResult = 17;
        EXPECT_EQ(GmSkillUseHotkey(PLAYER, c.slot), 17u) << c.what;
        EXPECT_EQ(m_script.uses, std::vector<UseRequest>{c.expected}) << c.what;
        EXPECT_EQ(AvSelectGetManualTarget(), c.manualAfter) << c.what;
    }

    // An empty slot sends nothing; nor does a skill the table lacks.
    m_script.uses.clear();
    EXPECT_EQ(GmSkillUseHotkey(PLAYER, 2), 0u);
    // The slot is filled this time, but with an id past the table, so the early return comes from
    // the missing row and not from an empty slot.
    m_script.bar[2] = CONST_SKILLS + 5;
    EXPECT_EQ(GmSkillUseHotkey(PLAYER, 2), 0u);
    EXPECT_TRUE(m_script.uses.empty());
}

TEST_F(GmSkHelpersTest, UnknownSkillIdsShowTheUnknownSkillsWords) {
    // The answers for an unknown id differ by function: description and type give string 3, while
    // the attribute gives the empty string 1 and the activation 0.
    EXPECT_EQ(Text(GmSkillGetDescription(CONST_SKILLS)), "#3");
    EXPECT_EQ(GmSkillGetTypeTextId(CONST_SKILLS + 1, false), 3u);
    EXPECT_EQ(Text(GmSkillGetAttribText(70000)), "#1");
    EXPECT_EQ(GmSkillGetActivation(70000), 0.0f);
}

}  // namespace
