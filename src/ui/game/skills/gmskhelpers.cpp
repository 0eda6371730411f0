/*
 * Turns rows of the skill table into coded text, ranks and availability, and sends the use request
 * for a skill-bar slot. GmSkillBuildDescription is the centre of the text side: it scales three
 * numbers into local buffers, sets them into the row's short or full text, and joins that with the
 * type's words and the attribute or title line. The type's words come from GmSkillGetTypeTextId,
 * which first strips the flags that must not show and then hands the row to the attack, global or
 * general lookup. Two string ids steer the result: STR_EMPTY means the type has no words by design
 * and selects a layout without them, while STR_MISSING is displayed in their place.
 */
#include "ui/game/skills/gmskhelpers.h"

#include "base/rtl/log/log.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/gametable.h"
#include "game/const/mission.h"
#include "game/const/sealeddeck.h"
#include "game/mission/missioncli.h"
#include "ui/game/skills/gmskrow.h"
#include "ui/game/skills/gmskworld.h"

#include <cmath>

namespace {

constexpr TextStringId STR_EMPTY = 1;
constexpr TextStringId STR_MISSING = 3;
constexpr TextStringId STR_NUMBER = 4;
constexpr TextStringId STR_LITERAL = 8;
constexpr TextStringId STR_RANGE = 859;
constexpr TextStringId STR_TYPED = 876;
constexpr TextStringId STR_UNTYPED = 877;
constexpr TextStringId STR_ATTRIBUTE = 878;
constexpr TextStringId STR_TITLE = 97702;

constexpr uint32_t TYPE_ATTACK = 14;
constexpr uint32_t TYPE_GLOBAL = 22;
constexpr uint32_t TYPE_CHAPTER5 = 29;
constexpr uint32_t TYPE_NO_ATTRIBUTE_LINE = 8;
constexpr uint32_t SKILLFLAG_WHILE_MOVING = 0x800000;
constexpr uint32_t SKILLFLAG_POOL_LINKED = 0x400000;
constexpr uint32_t SKILLFLAGS_BARRED_BY_MAP = 0x80000 | 0x2000000;
constexpr uint32_t MISSION_FLAG_BARS_SKILLS = 0x40000;
constexpr uint32_t MISSION_MAP_TYPE_ELITE_RULE = 1;
constexpr uint32_t MISSION_ELITE_RULE_OPEN = 20;
constexpr uint32_t NUMBER_UNITS = 64;

// Indexed by the count of leftover quarters, 1 to 3. Entry 0 is a terminator, and
// GmSkillFormatQuarters skips the append when nothing is left over.
constexpr char16_t FRACTION_WCHAR_LUT[4] = {0, u'\u00BC', u'\u00BD', u'\u00BE'};

// Flag combinations of a type's words: what the table never gives a skill
// of that type.
constexpr uint32_t BAR_E = SKILLFLAG_ELITE, BAR_H = SKILLFLAG_HALF_RANGE, BAR_T = SKILLFLAG_TOUCH;
// This is a marker for the barred column, not a flag a skill carries. CheckBarred masks it out of
// the test of single flags and handles it apart.
constexpr uint32_t BAR_HT = 0x100;   // half range and touch together

// A 0 among the string ids means the type has no such wording, and PickWords asserts if it lands
// on one. The barred column must agree with those zeros, so that CheckBarred reports a bad row
// first.
struct TypeWords {
    uint32_t type;
    TextStringId plain, elite, half, halfElite, touch, touchElite;
    uint32_t barred;
};

// Types 14, 17, 18 and 22 are absent because GmSkillGetTypeTextId settles them before the table is
// searched. Another type without a row ends in the log and STR_MISSING.
constexpr TypeWords s_typeWords[] = {
    {1, 34036, 0, 0, 0, 0, 0, BAR_E | BAR_H | BAR_T},
    {2, 931, 0, 0, 0, 0, 0, BAR_E | BAR_H | BAR_T},
    {3, 956, 957, 0, 0, 0, 0, BAR_H | BAR_T},
    {4, 948, 949, 64890, 71977, 64891, 64889, BAR_HT},
    {5, 946, 947, 64887, 71976, 64888, 64886, BAR_HT},
    {6, 950, 951, 0, 0, 0, 0, BAR_H},
    {7, 936, 937, 82819, 82818, 64885, 64884, BAR_HT},
    {8, 940, 941, 0, 0, 0, 0, BAR_H | BAR_T},
    {9, 32224, 32225, 0, 0, 0, 0, BAR_H | BAR_T},
    {10, 960, 961, 71979, 71978, 64895, 64894, BAR_HT},
    {11, 32222, 32223, 0, 0, 0, 0, BAR_H | BAR_T},
    {12, 952, 953, 0, 0, 0, 0, BAR_H | BAR_T},
    {13, 52243, 0, 0, 0, 0, 0, BAR_E | BAR_H | BAR_T},
    {15, 944, 945, 0, 0, 0, 0, BAR_H | BAR_T},
    {16, 942, 943, 0, 0, 0, 0, BAR_H | BAR_T},
    {19, 923, 924, 0, 0, 0, 0, BAR_H | BAR_T},
    {20, 938, 939, 0, 0, 0, 0, BAR_H | BAR_T},
    {21, 958, 959, 0, 0, 0, 0, BAR_H | BAR_T},
    {23, 32219, 0, 0, 0, 0, 0, BAR_E | BAR_H | BAR_T},
    {24, 32220, 32221, 0, 0, 0, 0, BAR_H | BAR_T},
    {25, 954, 955, 0, 0, 0, 0, BAR_H | BAR_T},
    {26, 38863, 39729, 0, 0, 0, 0, BAR_H | BAR_T},
    {27, 36382, 36383, 0, 0, 0, 0, BAR_H | BAR_T},
    {28, 18450, 18451, 0, 0, 0, 0, BAR_H | BAR_T},
    {29, 51773, 0, 0, 0, 0, 0, BAR_E | BAR_H | BAR_T},
};

// The words of an attack that provides no combo state, by its weapons.
struct AttackWords {
    uint32_t attackCompat;
    TextStringId plain, elite, half, halfElite, touch, touchElite;
};
// The first column is compared as a whole value, not as a mask: a skill with 3 finds no row,
// although 1 and 2 both have one.
constexpr AttackWords s_attackWords[] = {
    {255, 911, 912, 0, 0, 0, 0},       {1, 913, 914, 0, 0, 0, 0},         {2, 915, 916, 64883, 71973, 0, 0},
    {16, 917, 918, 0, 0, 0, 0},        {185, 919, 920, 0, 0, 0, 0},       {128, 921, 922, 0, 0, 0, 0},
    {32, 36630, 36631, 0, 0, 0, 0},    {64, 36632, 36633, 0, 0, 71975, 71974}, {70, 40705, 40706, 0, 0, 0, 0},
};

// Two rules are checked: no single flag that is barred, and, under BAR_HT, not half range and
// touch at once. With BAR_HT alone, half range passes and so does touch, but the two together
// assert.
void CheckBarred(uint32_t flags, uint32_t barred) {
    ASSERT_MSG(!(flags & barred & (BAR_E | BAR_H | BAR_T)), "skill flags barred for the skill's type");
    ASSERT_MSG(!(barred & BAR_HT) || (flags & (BAR_H | BAR_T)) != (BAR_H | BAR_T),
               "skill flags barred for the skill's type");
}

// Half range is tested before touch, so it would win if both were set. Attack rows have no barred
// column, which leaves the assert on a zero id as the only check of their flags.
TextStringId PickWords(TextStringId plain, TextStringId elite, TextStringId half, TextStringId halfElite,
                       TextStringId touch, TextStringId touchElite, uint32_t flags) {
    const bool isElite = flags & SKILLFLAG_ELITE;
    TextStringId id;
    if (flags & SKILLFLAG_HALF_RANGE)
        id = isElite ? halfElite : half;
    else if (flags & SKILLFLAG_TOUCH)
        id = isElite ? touchElite : touch;
    else
        id = isElite ? elite : plain;
    ASSERT_MSG(id, "skill flags barred for the skill's type");
    return id;
}

// flags is the caller's reduced copy, while row.flags is the full set from the table. Elite and
// range must be read from the copy, or the plain and non-concise forms would show words they are
// meant to leave out.
TextStringId TypeTableId(uint32_t skillId, const ConstSkillData& row, uint32_t flags) {
    for (const TypeWords& w : s_typeWords) {
        if (w.type != row.type)
            continue;
        if (row.type == 6) {
            // Touch means nothing to this type's words; the while-moving
            // bit picks their second wording.
            flags &= ~SKILLFLAG_TOUCH;
            CheckBarred(flags, w.barred);
            // Read from the row itself, since this bit is independent of the plain and concise
            // choices.
            const bool moving = row.flags & SKILLFLAG_WHILE_MOVING;
            if (flags & SKILLFLAG_ELITE)
                return moving ? 92312 : w.elite;
            return moving ? 92313 : w.plain;
        }
        CheckBarred(flags, w.barred);
        return PickWords(w.plain, w.elite, w.half, w.halfElite, w.touch, w.touchElite, flags);
    }
    LogMsg(LOG_SEVERITY_ERROR, "There is no string to describe skill %u's type.", skillId);
    return STR_MISSING;
}

// Without a combo state the weapons alone choose the words. With one, only weapon values 8 and 185
// have any, and other pairings are logged and shown as STR_MISSING.
TextStringId AttackId(uint32_t skillId, const ConstSkillData& row, uint32_t flags) {
    const uint32_t compat = GmSkillAttackCompat(row);
    const uint32_t combo = GmSkillComboState(row);
    const bool isElite = flags & SKILLFLAG_ELITE;
    if (combo == 0) {
        for (const AttackWords& w : s_attackWords)
            if (w.attackCompat == compat)
                return PickWords(w.plain, w.elite, w.half, w.halfElite, w.touch, w.touchElite, flags);
        LogMsg(LOG_SEVERITY_ERROR,
               "There is no string to describe an attack skill with attackCompat flags of 0x%04x. (skill %u)", compat,
               skillId);
        return STR_MISSING;
    }
    // combo is at least 1 here, as 0 returned above, and the upper bound keeps combo - 1 inside
    // the three rows of s_comboWords.
    if (combo <= 3 && (compat == 8 || compat == 185)) {
        CheckBarred(flags, BAR_H | BAR_T);
        // For 185 the words are the same whichever combo state is provided, and equal those of its
        // row in s_attackWords.
        if (compat == 185)
            return isElite ? 920 : 919;
        static constexpr TextStringId s_comboWords[3][2] = {{927, 928}, {929, 930}, {925, 926}};
        // Combo state 3 on an elite reads row 2, column 1, which is 926.
        return s_comboWords[combo - 1][isElite ? 1 : 0];
    }
    LogMsg(LOG_SEVERITY_ERROR,
           "There is no string to describe an attack skill that provides combo state %u and has attackCompat flags "
           "of 0x%04x. (skill %u)",
           combo, compat, skillId);
    return STR_MISSING;
}

TextStringId GlobalId(uint32_t skillId, const ConstSkillData& row, uint32_t flags) {
    CheckBarred(flags, BAR_H | BAR_T);
    const bool isElite = flags & SKILLFLAG_ELITE;
    const uint32_t title = GmSkillTitle(row);
    // The title is asked before the profession, so title 40 with profession 2 gives 73526 and not
    // 932.
    if (title == 40)
        return isElite ? 73527 : 73526;
    if (row.profession == 2)
        return isElite ? 933 : 932;
    if (row.profession == 8)
        return isElite ? 935 : 934;
    LogMsg(LOG_SEVERITY_ERROR,
           "There is no string to describe a global skill that is associated with profession %u and title %u. "
           "(skill %u)",
           uint32_t(row.profession), title, skillId);
    return STR_MISSING;
}

// One number of a description, green when it grows with the rank.
const char16_t* AppendScaledValue(TArray<char16_t>* buffer, uint32_t lowRank, uint32_t highRank,
                                  const uint32_t pair[2]) {
    buffer->SetCountAlloc(NUMBER_UNITS, 0);
    const uint32_t low = ConstSkillScale(lowRank, pair[0], pair[1]);
    const uint32_t high = ConstSkillScale(highRank, pair[0], pair[1]);
    // The colour depends on the pair, not on the two ranks shown. A pair of 10 and 40 at rank 15
    // alone prints a single 40, still in colour, while 7 and 7 stays uncoloured.
    const bool scales = pair[0] != pair[1];
    if (scales)
        TextAppendBuf(buffer, STR_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"<c=#8fff8f>", 0);
    // Equal results collapse to one number. That happens when both ranks are the same, when the
    // pair is fixed, or when rounding hides the difference.
    if (low == high)
        TextAppendBuf(buffer, STR_NUMBER, 1, low, 0);
    else
        TextAppendBuf(buffer, STR_RANGE, 1, low, 2, high, 0);
    if (scales)
        TextAppendBuf(buffer, STR_LITERAL, TEXT_PARAM_LITERAL_FIRST, u"</c>", 0);
    // The pointer leads into the caller's buffer, so that buffer has to outlive each use of the
    // text and must not be refilled meanwhile.
    return buffer->Ptr();
}

// A title takes precedence over the attribute, and over the rule for type 8 as well: a skill of
// that type with a title still gets the title line.
const char16_t* AttributeLine(const ConstSkillData& row) {
    const uint32_t title = GmSkillTitle(row);
    if (title != GM_SKILL_NO_TITLE) {
        const ConstTitleData* data = ConstTitleGetData(title);
        // A title id without data still yields a line, with the missing string as its name.
        const TextStringId name = data ? data->name : STR_MISSING;
        return TextEncode(STR_TITLE, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(name), 0);
    }
    if (row.attribute >= CONST_ATTRIBS || row.type == TYPE_NO_ATTRIBUTE_LINE)
        return TextEncodeId(STR_EMPTY);
    return TextEncode(STR_ATTRIBUTE, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(ConstAttribGetNameId(row.attribute)), 0);
}

// The current map belongs to the fifth campaign (as the mission client
// answers it, through the map rows the world gives).
bool IsChapter5Map() {
    // Without a mission row the answer is false, so type 29 keeps its words there.
    const ConstMissionClientData* row = GmSkillMissionRow(MissionCliGetMission());
    return row && row->chapter == 5;
}

}  // namespace

uint32_t GmSkillGetTypeTextId(uint32_t skillId, bool plain) {
    const ConstSkillData* row = GmSkillRow(skillId);
    if (!row)
        return STR_MISSING;
    // This test comes before the flags and tables are looked at, so flags on types 17 and 18 have
    // no effect.
    if (row->type == 17 || row->type == 18 || (row->type == TYPE_CHAPTER5 && IsChapter5Map()))
        return STR_EMPTY;
    uint32_t flags = row->flags;
    // Stripping happens before the lookups, so their asserts see only the flags that remain. Elite
    // outlives the concise test below; only plain removes it.
    if (plain)
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_ELITE | SKILLFLAG_HALF_RANGE);
    // Only the concise words name the range.
    if (!PrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE))
        flags &= ~(SKILLFLAG_TOUCH | SKILLFLAG_HALF_RANGE);
    if (row->type == TYPE_ATTACK)
        return AttackId(skillId, *row, flags);
    if (row->type == TYPE_GLOBAL)
        return GlobalId(skillId, *row, flags);
    return TypeTableId(skillId, *row, flags);
}

const char16_t* GmSkillGetTypeText(uint32_t skillId) { return TextEncodeId(GmSkillGetTypeTextId(skillId, true)); }

const char16_t* GmSkillBuildDescription(uint32_t skillId, uint32_t lowRank, uint32_t highRank, bool concise) {
    const ConstSkillData* row = GmSkillRow(skillId);
    if (!row)
        return TextEncodeId(GM_SKILL_TEXT_UNKNOWN);
    // The texts are pointers into these local buffers. They must therefore be encoded into the
    // description before the function returns, and one buffer per number keeps them from
    // overwriting each other.
    TArray<char16_t> numbers[3];
    const char16_t* texts[3];
    for (uint32_t i = 0; i < 3; ++i)
        texts[i] = AppendScaledValue(&numbers[i], lowRank, highRank, GmSkillValuePair(*row, i));
    const char16_t* attribute = AttributeLine(*row);
    // The three numbers fill consecutive segment parameters in the order of GmSkillValuePair's
    // index; changing that order would put values in the wrong places of the sentence.
    const char16_t* description =
        TextEncode(concise ? row->shortDesc : row->fullDesc, TEXT_PARAM_SEGMENT_FIRST, texts[0],
                   TEXT_PARAM_SEGMENT_FIRST + 1, texts[1], TEXT_PARAM_SEGMENT_FIRST + 2, texts[2], 0);
    // Asks with plain off, so elite shows here, whereas GmSkillGetTypeText leaves it out.
    const TextStringId typeId = GmSkillGetTypeTextId(skillId, false);
    if (typeId == STR_EMPTY)
        return TextEncode(STR_UNTYPED, TEXT_PARAM_SEGMENT_FIRST, description, TEXT_PARAM_SEGMENT_FIRST + 1, attribute,
                          0);
    return TextEncode(STR_TYPED, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(typeId), TEXT_PARAM_SEGMENT_FIRST + 1,
                      description, TEXT_PARAM_SEGMENT_FIRST + 2, attribute, 0);
}

const char16_t* GmSkillGetDescription(uint32_t skillId) {
    const ConstSkillData* row = GmSkillRow(skillId);
    // An unknown id takes 12 as well, which has no effect, as GmSkillBuildDescription then returns
    // the unknown words before scaling anything.
    const uint32_t high = row && GmSkillTitle(*row) != GM_SKILL_NO_TITLE ? 15 : 12;
    return GmSkillBuildDescription(skillId, 0, high, PrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) != 0);
}

const char16_t* GmSkillGetDescriptionAtRank(uint32_t skillId, uint32_t rank) {
    // The same rank at both ends makes each number a single value instead of a range.
    return GmSkillBuildDescription(skillId, rank, rank, PrefGetFlag(GM_SKILL_PREF_FLAG_CONCISE) != 0);
}

const char16_t* GmSkillGetAttribText(uint32_t skillId) {
    const ConstSkillData* row = GmSkillRow(skillId);
    // Titles and type 8 play no part here, unlike in AttributeLine, so a skill scaled by a title
    // still answers with its attribute if it has one.
    if (!row || row->attribute >= CONST_ATTRIBS)
        return TextEncodeId(STR_EMPTY);
    return TextEncodeId(ConstAttribGetNameId(row->attribute));
}

uint32_t GmSkillGetAttribRank(uint32_t skillId, uint32_t agentId) {
    ASSERT(skillId);
    ASSERT(agentId);
    const ConstSkillData* row = GmSkillRow(skillId);
    if (!row)
        return 0;
    const uint32_t title = GmSkillTitle(*row);
    if (title == GM_SKILL_NO_TITLE) {
        if (row->attribute >= CONST_ATTRIBS)
            return 0;
        const int32_t level = GmSkillWorldAttribLevel(agentId, row->attribute);
        // A negative level must be caught before the cast, which would turn it into a huge rank.
        return level < 0 ? 0 : uint32_t(level);
    }
    // Heroes leave before the assert below, since a hero is not the controlled agent and would
    // trip it. They get no rank from titles.
    if (GmSkillWorldIsHero(agentId))
        return 0;
    ASSERT_MSG(agentId == CharCliAgentGetControlled(), "agentId == CharCliAgentGetControlled()");
    uint32_t cursor = 0;
    // The tracks are walked until a negative id ends them, and the title's details are asked only
    // once its track has turned up. A title that is not among them gives 0.
    for (int32_t track; (track = GmSkillWorldTitleEnum(&cursor)) >= 0;) {
        if (uint32_t(track) != title)
            continue;
        uint32_t tier = 0, divisor = 0, tierFlags = 0, value = 0;
        if (!GmSkillWorldTitleGet(title, &tier, &divisor) || !GmSkillWorldTitleTierGet(tier, &tierFlags, &value))
            return 0;
        if (tierFlags & 1)
            return 0;
        // The divisor is the server's: none gives no rank rather than a
        // division by zero.
        if (!divisor)
            return 0;
        // The product is taken in 64 bits because value * 30 passes 32 bits from 143165577 on. The
        // division truncates: 12 with divisor 24 gives 15, and 100 with divisor 2 gives 1500,
        // which is capped to 15.
        const uint64_t rank = uint64_t(value) * 30 / divisor;
        return rank > GM_SKILL_RANK_MAX ? GM_SKILL_RANK_MAX : uint32_t(rank);
    }
    return 0;
}

float GmSkillGetActivation(uint32_t skillId) {
    const ConstSkillData* row = GmSkillRow(skillId);
    return row ? row->activation : 0.0f;
}

const char16_t* GmSkillFormatQuarters(float value) {
    ASSERT(!(value < 0));
    // Durations and amounts from the server may be anything: what the
    // rounding cannot hold is shown at its bound, and NaN as nothing.
    constexpr float QUARTERS_MAX = 0x003FFFFF;
    uint32_t q = 0;
    // NaN fails this comparison and leaves q at 0, so it never reaches the rounding.
    if (value > 0) {
        // 1.9 becomes 7.6, rounds to 8 and shows as 2. 0.01 rounds to 0 and is raised to one
        // quarter, so a small amount does not look like none.
        q = MathRoundToUnsigned(std::fmin(value * 4, QUARTERS_MAX));
        if (!q)
            q = 1;
    }
    const uint32_t whole = q / 4, quarter = q % 4;
    // A zero whole part starts from the empty string, so 0.75 shows the fraction alone without a
    // leading 0.
    const char16_t* text = whole ? TextEncode(STR_NUMBER, 1, whole, 0) : TextEncodeId(STR_EMPTY);
    if (quarter) {
        const char16_t literal[2] = {FRACTION_WCHAR_LUT[quarter], 0};
        text = TextAppend(text, STR_LITERAL, TEXT_PARAM_LITERAL_FIRST, literal, 0);
    }
    return text;
}

// The order of the tests matters: the mission row's bars come first and hold even on unrestricted
// maps, then a sealed deck decides by itself, and only then do the campaigns count. Skill 0, an
// empty slot, passes.
bool GmSkillIsAvailable(uint32_t skillId) {
    if (!skillId)
        return true;
    const ConstSkillData* row = GmSkillRow(skillId);
    if (!row)
        return false;
    const bool elite = GmSkillIsElite(*row);
    const uint32_t map = MissionCliGetMission();
    // The mission row's elite rule is its code at offset 108.
    if (const ConstMissionClientData* mission = GmSkillMissionRow(map)) {
        if ((row->flags & SKILLFLAGS_BARRED_BY_MAP) && (mission->flags & MISSION_FLAG_BARS_SKILLS))
            return false;
        if (elite && mission->mapType == MISSION_MAP_TYPE_ELITE_RULE && mission->code108 != MISSION_ELITE_RULE_OPEN)
            return false;
    }
    if (ConstMapIsUnrestricted(map))
        return true;
    const uint32_t seed = PrefGetValue(GM_SKILL_PREF_VALUE_SEALED_SEED);
    // Without a seed there is no deck to test against, and the campaign rule below applies even on
    // a sealed-deck map.
    if (ConstMapIsSealedDeck(map) && seed) {
        uint32_t tested = skillId;
        // With this flag and a linked id inside the table, the linked skill is looked up in the
        // pool. Profession and elite still come from the skill itself.
        if (GmSkillLinked(*row) < CONST_SKILLS && (row->flags & SKILLFLAG_POOL_LINKED))
            tested = GmSkillLinked(*row);
        if (elite && row->profession != CharCliProfessionGetPrimary(CharCliAgentGetControlled()))
            return false;
        // The pool is asked under the skill's own profession and then under 0; either is enough.
        return ConstSealedDeckContains(tested, seed, row->profession, elite) ||
               ConstSealedDeckContains(tested, seed, 0, elite);
    }
    const uint32_t chapter = GmSkillChapter(*row);
    if (!chapter)
        return true;
    const uint32_t mask = MissionCliTestStateBit0() || CharCliControlledPlayerFlag11() ? MissionCliGetAccessMaskAlt()
                                                                                        : MissionCliGetAccessMask();
    // The bound keeps the shift defined, as shifting 32 bits by 32 or more is not. Campaign 2
    // needs bit 2, so a mask of 4 admits it.
    return chapter < 32 && (mask >> chapter & 1);
}

// The target is sought in a fixed order: the manual target, the agent itself, then the automatic
// target. The first that the skill's target kind accepts is used.
uint32_t GmSkillUseHotkey(uint32_t agentId, uint32_t slot) {
    ASSERT(slot < CONST_SKILL_BAR_SLOTS);
    ASSERT_MSG(agentId == CharCliAgentGetControlled(), "agentId == CharCliAgentGetControlled()");
    uint32_t skill = 0, copy = 0;
    CharCliSkillGetHotkey(agentId, slot, &skill, &copy);
    if (!skill)
        return 0;
    const uint32_t held = GmSkillWorldActionKeyHeld() ? 1 : 0;
    const ConstSkillData* row = GmSkillRow(skill);
    // A skill the table does not hold cannot be used.
    if (!row)
        return 0;
    const uint32_t kind = GmSkillTargetKind(*row);
    uint32_t target = 0;
    // A kind of 0 means no target is needed, and 0 is sent even if something is selected.
    if (kind) {
        const uint32_t manual = AvSelectGetManualTarget();
        const uint32_t automatic = AvSelectGetAutoTarget();
        if (manual && AvValidate(manual) && GmSkillWorldTargetIsValid(kind, manual)) {
            target = manual;
        } else if (GmSkillWorldTargetIsValid(kind, agentId)) {
            target = agentId;
        } else if (automatic && AvValidate(automatic) && GmSkillWorldTargetIsValid(kind, automatic)) {
            // The request goes out before the selection changes, and its result is kept for the
            // return. The automatic target then becomes the selection whatever the result was.
            const uint32_t result = GmSkillWorldUseHotkey(agentId, slot, automatic, held);
            AvSelectSetTarget(automatic);
            return result;
        } else {
            // Nothing accepted the skill, yet the request is still sent, with the manual target if
            // it is valid, so the refusal and its code come from the client.
            target = manual && AvValidate(manual) ? manual : 0;
        }
    }
    return GmSkillWorldUseHotkey(agentId, slot, target, held);
}
