/*
 * Checks the small game data tables through their accessors. The first two tests run lists of
 * cases, each with a bound's text and a row count, and expect a logged failure and the empty
 * answer at the count itself. Most of the later tests compare chosen answers with numbers written
 * out here, so a change of table content has to be repeated in those lists. The credits, rotation
 * and manifest tests cover accessors that work differently: a cursor kept by the caller, a week
 * reckoned from minutes, and a bad id that asserts instead of being logged.
 */
#include "base/file/file.h"
#include "engine/text/text.h"
#include "game/const/codedtext_test_util.h"
#include "game/const/const_test_util.h"
#include "game/const/gametable.h"
#include "game/const/gametable_internal.h"
#include "game/const/manifest.h"
#include "game/const/visual.h"
#include "testing/zv_test.h"

#include <functional>
#include <vector>

namespace {

// Each row accessor: every row answers with its own id where the row holds
// one, and the row count is logged and answered with null.
TEST(ConstSmallTable, RowAccessorsStopAtTheirCount) {
    // The row types differ, so both functions pass rows as const void*. The id function casts back
    // to the type its own row function returned; the two must be changed together, as the compiler
    // cannot see a mismatch.
    struct Case {
        const char* check;
        uint32_t count;
        std::function<const void*(uint32_t)> row;
        std::function<uint32_t(const void*)> id;   // null: rows carry no id
    };
    const std::vector<Case> cases = {
        {"index < arrsize(s_effect)", CONST_EFFECTS, [](uint32_t i) { return (const void*)ConstEffectGetData(i); },
         [](const void* r) { return ((const ConstEffectData*)r)->id; }},
        {"index < arrsize(s_aura)", CONST_AURAS, [](uint32_t i) { return (const void*)ConstAuraGetData(i); },
         [](const void* r) { return ((const ConstAuraData*)r)->id; }},
        {"index < arrsize(s_glow)", CONST_GLOWS, [](uint32_t i) { return (const void*)ConstGlowGetData(i); },
         [](const void* r) { return ((const ConstGlowData*)r)->id; }},
        {"index < arrsize(s_streakClass)", STREAK_CLASSES,
         [](uint32_t i) { return (const void*)ConstStreakGetClass(i); }, nullptr},
        {"index < arrsize(s_titleClientData)", CONST_TITLES,
         [](uint32_t i) { return (const void*)ConstTitleGetData(i); },
         [](const void* r) { return ((const ConstTitleData*)r)->id; }},
        {"index < arrsize(s_heroClientData)", CONST_HEROES,
         [](uint32_t i) { return (const void*)ConstHeroGetData(i); },
         [](const void* r) { return ((const ConstHeroData*)r)->id; }},
        {"index < arrsize(s_featData)", CONST_FEATS, [](uint32_t i) { return (const void*)ConstFeatGetData(i); },
         nullptr},
        {"index < arrsize(s_eula)", CONST_TERRITORIES, [](uint32_t i) { return (const void*)ConstEulaGet(i); },
         [](const void* r) { return ((const ConstEulaData*)r)->territory; }},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < c.count; ++i) {
            const void* row = c.row(i);
            // A missing row has to end the test here, because the id function below reads through
            // the pointer.
            ASSERT_NE(row, nullptr) << c.check << " " << i;
            if (c.id) {
                EXPECT_EQ(c.id(row), i) << c.check;
            }
        }
        // The count is the first index out of range: for the effects, row 2076 is the last one
        // found and 2077 must be logged. The text in check has to stay the same as the one the
        // accessor logs.
        ExpectLoggedOutOfRange(c.check, [&] { EXPECT_EQ(c.row(c.count), nullptr) << c.check; });
    }
    EXPECT_EQ(CONST_EFFECTS, 2077u);
    // Row 2076 is the last effect, so this also notices rows that have shifted. The shift by 24
    // leaves only the top byte of the 32-bit flags.
    EXPECT_EQ(ConstEffectGetData(2076)->flags >> 24, 100u);
    EXPECT_EQ(ConstAuraGetData(43)->flags >> 24, 100u);
}

TEST(ConstSmallTable, ValueAccessorsStopAtTheirCount) {
    // Here empty holds the answer for a bad index, since a string id answers TEXT_STRING_NONE
    // where a plain number answers 0.
    struct Case {
        const char* check;
        uint32_t count;
        std::function<uint32_t(uint32_t)> value;
        uint32_t empty;
    };
    const std::vector<Case> cases = {
        {"index < arrsize(s_npcBang)", CONST_NPC_BANGS, ConstNpcBangGet, 0},
        {"category < arrsize(s_categoryName)", CONST_OBSERVE_CATEGORIES, ConstObserveGetCategoryName,
         TEXT_STRING_NONE},
        {"ticketType < arrsize(s_ticketName)", CONST_TICKETS, ConstTournamentGetTicketName, TEXT_STRING_NONE},
        {"id < 8", CONST_MERCENARIES, ConstMercenaryGetHero, 0},
        {"service < GUILD_SERVICES", GUILD_SERVICES,
         [](uint32_t i) {
             // Starting both at 7 shows that the accessor really writes second: it must be 0 after
             // a refused index as well, not just left alone.
             uint32_t cost = 7, second = 7;
             bool ok = ConstGuildGetServiceCost(i, &cost, &second);
             EXPECT_EQ(second, 0u);
             return ok ? cost : 0;
         },
         0},
        {"index < arrsize(s_soundPair)", CONST_SOUND_PAIRS,
         [](uint32_t i) {
             // A refused index must clear both outputs. If neither were written the sum would be
             // 14, and if only one were, 7; either differs from the expected 0.
             uint32_t first = 7, second = 7;
             return ConstSoundPairGet(i, &first, &second) ? 1 : first + second;
         },
         0},
    };
    for (const Case& c : cases) {
        ExpectLoggedOutOfRange(c.check, [&] { EXPECT_EQ(c.value(c.count), c.empty) << c.check; });
        // The largest index catches a bound that does arithmetic on the index first: 0xFFFFFFFF +
        // 1 wraps round to 0 and would pass as a valid row.
        ExpectLoggedOutOfRange(c.check, [&] { EXPECT_EQ(c.value(0xFFFFFFFF), c.empty) << c.check; });
    }
}

TEST(ConstSmallTable, GivenRows) {
    // The loop below runs to CONST_GLOWS, so the list needs one colour for each row, in id order.
    // The lists for the bangs, the categories and the guild costs follow the same rule with their
    // own counts.
    const uint32_t glows[] = {0x005E94, 0x409400, 0xC00000, 0x008000, 0x800080, 0x0000C0,
                              0xE987A7, 0xC8C800, 0x848EB5, 0x8CF7F7, 0x606000};
    for (uint32_t i = 0; i < CONST_GLOWS; ++i)
        EXPECT_EQ(ConstGlowGetData(i)->color, glows[i]) << i;

    const uint32_t bangs[] = {0, 22568, 330414, 330418, 1, 266103, 330415, 330419};
    for (uint32_t i = 0; i < CONST_NPC_BANGS; ++i)
        EXPECT_EQ(ConstNpcBangGet(i), bangs[i]) << i;

    const TextStringId categories[] = {2663, 2664, 2665, 2666, 2667, 2668, 2669, 65454, 69103, 69104};
    for (uint32_t i = 0; i < CONST_OBSERVE_CATEGORIES; ++i)
        EXPECT_EQ(ConstObserveGetCategoryName(i), categories[i]) << i;

    EXPECT_EQ(ConstTournamentGetTicketName(0), 59135u);
    EXPECT_EQ(ConstTournamentGetTicketName(1), 75506u);
    EXPECT_EQ(ConstTournamentGetTicketName(2), 81892u);
    // Ticket 31 is 29 places after ticket 2, and 81892 + 29 = 81921, as in a run of consecutive
    // string ids. The tickets between them are not compared.
    EXPECT_EQ(ConstTournamentGetTicketName(31), 81921u);

    const uint32_t costs[] = {1000,   10000, 100000, 50000, 100000, 100000, 25000, 50000,
                              100000, 10000, 25000,  10000, 10000,  10000,  10000};
    for (uint32_t i = 0; i < GUILD_SERVICES; ++i) {
        uint32_t cost, second;
        // Neither variable has a starting value, so a refusal must end the test before cost is
        // read.
        ASSERT_TRUE(ConstGuildGetServiceCost(i, &cost, &second));
        EXPECT_EQ(cost, costs[i]) << i;
    }

    // The heroes follow one another: slot 0 gives hero 28 and slot 7 gives hero 35.
    for (uint32_t slot = 0; slot < CONST_MERCENARIES; ++slot)
        EXPECT_EQ(ConstMercenaryGetHero(slot), 28 + slot);
    EXPECT_TRUE(ConstAgentIsNonCode(0x6E6F6E63));
    EXPECT_TRUE(ConstAgentIsNonCode(0x6E6F6E6E));
    // This value lies between the two accepted above, so a check for a range instead of the exact
    // values would fail here.
    EXPECT_FALSE(ConstAgentIsNonCode(0x6E6F6E64));
    EXPECT_FALSE(ConstAgentIsNonCode(0));

    // Hero costs; row 0 is no hero.
    struct Hero {
        uint32_t id, cost;
    } heroes[] = {{0, 0}, {1, 3000}, {2, 6000}, {16, 999999}, {17, 7777}, {36, 6000}, {37, 10000}};
    for (const Hero& h : heroes)
        EXPECT_EQ(ConstHeroGetData(h.id)->cost, h.cost) << h.id;

    // Streak classes: class 0 is none.
    EXPECT_EQ(ConstStreakGetClass(0)->segmentLimit, 0u);
    EXPECT_FLOAT_EQ(ConstStreakGetClass(9)->fadeTime, 1.5f);
    EXPECT_EQ(ConstStreakGetClass(7)->textureFileId, 85014u);
    EXPECT_EQ(ConstStreakGetClass(11)->hue, 254);
    EXPECT_EQ(ConstStreakGetClass(11)->alpha, 128);

    // The licence agreements: versions and text files by territory.
    struct Eula {
        // Here language is the index into the row's file array. One territory has several files,
        // which is why territory 0 is listed four times with the same version and different
        // languages.
        uint32_t territory, version, language, fileId;
    } eulas[] = {{0, 17, 0, 144741},  {0, 17, 2, 151419}, {0, 17, 5, 156337},  {0, 17, 10, 144741},
                 {1, 1, 4, 350944},   {2, 23, 3, 144744}, {2, 23, 9, 276452},  {2, 23, 10, 331960},
                 {3, 10, 7, 156332},  {4, 0, 0, 144741},  {6, 0, 10, 144741}};
    for (const Eula& e : eulas) {
        const ConstEulaData* row = ConstEulaGet(e.territory);
        EXPECT_EQ(row->version, e.version) << e.territory;
        // The row holds an archive path, not a number; the file id has to be extracted from it
        // before it can be compared.
        EXPECT_EQ(ExtractArchiveFileId(row->file[e.language]), e.fileId) << e.territory << "/" << e.language;
    }
}

TEST(ConstSmallTable, ObserverTexts) {
    // The indices have gaps: 25 and 99 have no text although 100 to 102 do. From 1 to 12 the ends
    // fit consecutive ids (2684 + 11 = 2695), but 13 to 15 do not continue that run.
    struct Case {
        uint32_t index;
        TextStringId text;
    } cases[] = {
        {0, TEXT_STRING_NONE}, {1, 2684},   {12, 2695},  {13, 34457},  {14, 59961},
        {15, 59960},           {25, TEXT_STRING_NONE},    {99, TEXT_STRING_NONE},
        {100, 2697},           {101, 2698}, {102, 31743}, {103, TEXT_STRING_NONE}, {0xFFFFFFFF, TEXT_STRING_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstObserveGetText(c.index), c.text) << c.index;
}

using ConstScoreText = ConstTextTest;

TEST_F(ConstScoreText, KindsChooseTheText) {
    // Kinds 0 to 4 have a text each. Kind 5 and the largest value share 73496, so an unknown kind
    // still gets a text.
    struct Case {
        uint32_t kind;
        TextStringId text;
    } cases[] = {{0, 73504}, {1, 73499}, {2, 73500}, {3, 73501}, {4, 73497}, {5, 73496}, {0xFFFFFFFF, 73496}};
    for (const Case& c : cases) {
        // The two values differ so that swapping them shows: 3 has to arrive with number 1 and 250
        // with number 2 in the encoded text.
        ConstObserveScore record = {c.kind, {3, 250}};
        EXPECT_EQ(CodedCopy(ConstObserveGetScoreText(record)), TextEncode(c.text, 1, 3, 2, 250, 0)) << c.kind;
    }
}

TEST(ConstSmallTable, CreditsBySection) {
    // The content is not there yet: every row waits in section 0.
    uint32_t cursor = 0;
    uint32_t rows = 0;
    // The cursor carries the position from one call to the next, and null ends the walk. It must
    // start at 0 and be left alone in between.
    while (ConstCreditsNext(0, &cursor))
        ++rows;
    EXPECT_EQ(rows, CONST_CREDITS);
    EXPECT_EQ(ConstCreditsNext(0, &cursor), nullptr);   // stays at the end
    for (uint32_t section : {2u, 3u, 4u, 5u}) {
        // Without this reset the walk would start at the end reached in section 0, and null would
        // prove nothing about the section asked for.
        cursor = 0;
        EXPECT_EQ(ConstCreditsNext(section, &cursor), nullptr) << section;
    }
}

TEST(ConstSmallTable, WeeklyRotations) {
    // A week is 10080 minutes and week 0 starts at minute 222660, so 222660 + 10079 is still week
    // 0 and 232740 is week 1. The rows fit a cycle of nine weeks for A and six for B: week 9 has A
    // back at 12, week 6 has B back at 28. Minute 0 wraps to week 426065, which is place 5 in both
    // cycles.
    struct Case {
        uint32_t minutes;
        uint32_t a, b;
    } cases[] = {
        {222660, 12, 28},
        {222660 + 10079, 12, 28},
        {232740, 130, 9},
        {222660 + 9 * 10080, 12, 92},
        {222660 + 6 * 10080, 23, 28},
        {222660 + 8 * 10080, 128, 14},
        // Before the first week the unsigned difference wraps round to
        // week 426088.
        {222659, 130, 6},
        {0, 129, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IConstGameTable::WeeklyRotationA(c.minutes), c.a) << c.minutes;
        EXPECT_EQ(IConstGameTable::WeeklyRotationB(c.minutes), c.b) << c.minutes;
    }
}

TEST(ConstSmallTable, Manifests) {
    const uint32_t counts[] = {4711, 3649, 109};
    for (uint32_t m = 0; m < CONST_MANIFESTS; ++m) {
        uint32_t count = 0;
        EXPECT_NE(ConstManifestGet(m, &count), nullptr);
        EXPECT_EQ(count, counts[m]);
    }
    uint32_t count;
    // Unlike the table accessors above, this one asserts on an id it does not know, so callers
    // must pass a valid manifest.
    EXPECT_ASSERT(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_EQ(ConstManifestGetProgramFileId(), 381127u);
}

}  // namespace
