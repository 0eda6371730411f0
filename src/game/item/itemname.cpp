/*
 * Composes an item's coded name, singular name and description from its base name, flags and code
 * words. Compose runs fixed steps: Reset clears the state, Header adds the lines that come from
 * flags and type, Code walks the words group by group, and Footer adds the value, extra gold and
 * type lines. Text gathers in a pending line (Put) and its pending qualifiers (Extra) until Flush
 * moves both into one of three line buffers. Words also leave state for later words and for the
 * name, such as prefix, suffix, kind and damage type, so the order of words and steps matters.
 * FinalName and Description read that state last.
 */
#include "game/item/itemname.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "game/const/character.h"
#include "game/const/color.h"
#include "game/const/item.h"
#include "game/const/skill.h"
#include "game/item/itemcode.h"
#include "game/item/itemtype.h"

#include <iterator>

namespace {

// Stands for "no text" throughout: table gaps, failed lookups and unset labels all use it, and
// callers test for it before they add a line.
constexpr TextStringId NONE = TEXT_STRING_NONE;
// Flush asserts that a colour index is below this before it reads the table, so a new colour needs
// both a larger count and a table entry.
constexpr uint32_t COLORS = 9;
constexpr uint32_t COLOR_RARITY = 2;   // replaced by the item's rarity colour at flush
// One past the last damage type, so it can't collide with a real one. DamageLine then leaves the
// type's name out.
constexpr uint32_t DAMAGE_NONE = CHAR_DAMAGE_TYPES;

// The colour wrappers by colour index.
const TextStringId s_colorText[COLORS] = {2366, 2363, NONE, 2364, 2370, 2368, 2371, 65820, 71727};

// The tool texts by index.
const TextStringId s_toolText[] = {NONE,  2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                                   74699, NONE,  84431, 84432, 69416, 69417, 69418, 69419, 69420};

// How deep the composer and the windows after it nest a base name: a base
// name must leave that much of the text system's nesting free.
constexpr uint32_t BASE_NAME_NESTING_MARGIN = 8;

// Name-part marks: what the word after a name part follows.
constexpr uint32_t MARK_UPGRADE = 1;
// A word carries one mark at a time. Code assigns marks and Property compares them for equality,
// so they are never combined.
constexpr uint32_t MARK_PREFIX = 2;
constexpr uint32_t MARK_SUFFIX = 4;

bool Bit(uint32_t value, uint32_t bit) { return (value >> bit) & 1; }

// Server values that name nothing are logged once in a while per place.
bool Known(bool ok, const char* check, const char* file, int line) {
    // The result is passed through, so a check can stand inside a condition and the caller chooses
    // how to go on.
    if (!ok)
        LogMsgLimited(LOG_SEVERITY_ERROR, file, line, "Item code: %s fails", check);
    return ok;
}
// Has to be a macro: the condition's text and the calling place go into the log, and the log limit
// works per place.
#define ITEM_CODE_KNOWN(cond) Known((cond), #cond, __FILE__, __LINE__)

// Turns a text id into coded text, the form a text argument takes. In the calls below, tags 10 to
// 12 go before a text, 1 and 2 before a number, and 0 ends the list.
const char16_t* T(TextStringId id) { return TextEncodeId(id); }

// Callers add their own offset before the lookup: property 606 starts at entry 3, 609 at 13 and
// 615 at 2. The table has 18 entries, so an argument of 5 for property 609 gives 18, which is
// logged and names nothing.
TextStringId ToolText(uint32_t index) {
    if (!ITEM_CODE_KNOWN(index < std::size(s_toolText)))
        return NONE;
    return s_toolText[index];
}

// 51 is "no attribute" and names nothing without a fault.
TextStringId AttribName(uint32_t attribute) {
    if (attribute == CONST_ATTRIBS)
        return NONE;
    return ConstAttribGetNameId(attribute);
}

// An unknown skill gives NONE instead of a null access, so the line around it can still be
// composed.
TextStringId SkillName(uint32_t skill) {
    const ConstSkillData* data = ConstSkillGetData(skill);
    return data ? data->name : NONE;
}

// A buffer counts as empty both when nothing was added and when it holds nothing but the
// terminator.
bool Empty(const TArray<char16_t>& buffer) { return buffer.Count() == 0 || buffer[0] == TERM_FINAL; }

// The count goes to 0 first because the append would otherwise continue behind the old text.
void Copy(TArray<char16_t>* buffer, const char16_t* coded) {
    buffer->SetCount(0);
    TextAppendBufCoded(buffer, coded);
}

}  // namespace

// Tests the text twice: by itself, and wrapped in eight more levels of nesting. The second test
// catches a name that is valid alone but would go past the text system's limits once the composer
// and the windows wrap it. Null is refused.
bool ItemNameBaseIsValid(const char16_t* baseName) {
    if (!baseName || !TextValidateCoded(baseName))
        return false;
    // The same text nested as the composer nests it: an id, a nested-text
    // argument, the text, its end; each level once more.
    TArray<char16_t> nested;
    // Each level opens with two units and is closed by one further down. A base name of 3 units
    // therefore gives 16 + 3 + 8 + 1 = 28 units.
    for (uint32_t i = 0; i < BASE_NAME_NESTING_MARGIN; ++i) {
        nested.Add(char16_t(WORD_VALUE_BASE + 8));
        nested.Add(char16_t(WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_FIRST));
    }
    for (const char16_t* unit = baseName; *unit; ++unit)
        nested.Add(*unit);
    // Must run as often as the opening loop: an unclosed or overclosed level would make each base
    // name invalid.
    for (uint32_t i = 0; i < BASE_NAME_NESTING_MARGIN; ++i)
        nested.Add(TERM_INTERMEDIATE);
    nested.Add(TERM_FINAL);
    return TextValidateCoded(nested.Ptr());
}

// ---- Building blocks ----

TArray<char16_t>* CItemName::Put(uint32_t line, uint32_t color) {
    // Chooses where the pending text will go and in which colour. Nothing is cleared, so a second
    // Put before Flush adds to the same text, and its line and colour then hold for all of it.
    m_line = line;
    m_colorCurr = color;
    return &m_current;
}

// Gives the buffer for the next qualifier and puts the separator in first when one is already
// waiting. Call it once per qualifier, as a call without an append leaves a separator with nothing
// behind it.
TArray<char16_t>* CItemName::Extra() {
    if (!Empty(m_extra))
        TextAppendBufId(&m_extra, 2475);
    return &m_extra;
}

void CItemName::ExtraId(TextStringId id) { TextAppendBufId(Extra(), id); }

// Moves the pending line, with its qualifiers, into its line buffer. Without pending text it
// returns at once and keeps the qualifiers, which then go with the next line that has text. That
// also makes extra calls harmless.
void CItemName::Flush() {
    if (Empty(m_current))
        return;
    TArray<char16_t>* line = &m_lines[m_line];
    // Lines in the same buffer are parted by text 2, the one Description also puts between the
    // buffers.
    if (!Empty(*line))
        TextAppendBufId(line, 2);
    // The rarity colour is settled here from the item flags, tested in this order. With bits 4 and
    // 28 set the index is 7, with bit 4 alone 6, and with none of these bits 3.
    if (m_colorCurr == COLOR_RARITY) {
        if (Bit(m_itemFlags, 4))
            m_colorCurr = Bit(m_itemFlags, 28) ? 7 : 6;
        else if (Bit(m_itemFlags, 22))
            m_colorCurr = 4;
        else if (Bit(m_itemFlags, 17))
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
        // Remembered for FinalName, which picks a different wrapper for a plain item that has at
        // least one such line. The name therefore has to be composed after the lines.
        m_flags |= ITEM_NAME_RARITY_COLOR;
    }
    ASSERT_MSG(m_colorCurr < COLORS, "m_colorCurr < arrsize(s_colorText)");
    // Index 2 has no wrapper in the table. The replacement above must have run before this point,
    // or each rarity line would fail here.
    ASSERT_MSG(s_colorText[m_colorCurr] != NONE, "s_colorText[m_colorCurr] != TEXTSTRS");
    if (m_flags & ITEM_NAME_COLOR)
        TextAppendBuf(line, s_colorText[m_colorCurr], 10, m_current.Ptr(), 0);
    else
        TextAppendBufCoded(line, m_current.Ptr());
    if (!Empty(m_extra)) {
        const char16_t* qualifier = TextEncode(2472, 10, m_extra.Ptr(), 0);
        if (m_flags & ITEM_NAME_COLOR) {
            // A requirement gets its own colour text when the caller asked for qualifiers to be
            // told apart. The flag is cleared below with the qualifiers, so one line's requirement
            // does not colour the next line's.
            bool second = (m_flags & (ITEM_NAME_QUALIFIER | ITEM_NAME_REQUIREMENT)) ==
                          (ITEM_NAME_QUALIFIER | ITEM_NAME_REQUIREMENT);
            TextAppendBuf(line, second ? 2369 : 2366, 10, qualifier, 0);
        } else {
            TextAppendBufCoded(line, qualifier);
        }
        m_flags &= ~ITEM_NAME_REQUIREMENT;
        m_extra.SetCount(0);
    }
    m_current.SetCount(0);
}

// Replaces the whole prefix. Code first sets the name part's own text, and the property word after
// it may then put a more exact one in its place, as property 587 does.
void CItemName::SetPrefix(const char16_t* text) {
    // Items of this rarity carry their own name whole.
    if (Bit(m_itemFlags, 4) && !Bit(m_itemFlags, 28))
        return;
    Copy(&m_prefix, text);
}

// Works like SetPrefix: the last call wins, so a property word marked as a suffix overrides the
// text its name part set just before.
void CItemName::SetSuffix(const char16_t* text) {
    if (Bit(m_itemFlags, 4) && !Bit(m_itemFlags, 28))
        return;
    Copy(&m_suffix, text);
}

// Adds the requirement that Header found in a 633 word as a qualifier to the pending line.
// CONST_ATTRIBS is tested first, so having no requirement is quiet and only a value beyond it is
// logged.
void CItemName::Requirement() {
    // No requirement (or one that names no attribute) adds nothing.
    if (m_attribRestrict == CONST_ATTRIBS || !ITEM_CODE_KNOWN(m_attribRestrict < CONST_ATTRIBS))
        return;
    TextAppendBuf(Extra(), 2473, 10, T(AttribName(m_attribRestrict)), 1, m_requirementValue, 0);
    m_flags |= ITEM_NAME_REQUIREMENT;
}

// Writes one complete damage line and flushes it, so callers may call it in a loop. The damage
// type comes from a 587 word that must stand earlier in the code, and callers pass the word's
// second argument as the first number.
void CItemName::DamageLine(uint32_t a, uint32_t b, TextStringId requirementText, bool withRequirement) {
    if (m_damageType == DAMAGE_NONE) {
        TextAppendBuf(Put(0, 1), 2440, 10, T(2382), 1, a, 2, b, 0);
    } else {
        // The line takes the rarity colour when the damage type also gave the item its prefix.
        uint32_t color = (m_flags & ITEM_NAME_DAMAGE_PREFIX) ? COLOR_RARITY : 1;
        TextAppendBuf(Put(0, color), 2441, 10, T(2382), 11, T(ConstCharGetDamageName(m_damageType)), 1, a, 2, b, 0);
    }
    if (withRequirement) {
        TextAppendBuf(Extra(), 2473, 10, T(requirementText), 1, m_requirementValue, 0);
        m_flags |= ITEM_NAME_REQUIREMENT;
    }
    Flush();
}

// Shows one value scaled by item type. Type 7 shows it three times over, type 19 twice and types
// 4, 13 and 16 once, in a line left pending for Code to flush. Other types get all three results:
// a value of 10 gives lines of 30, 20 and 10, each with its own qualifier.
void CItemName::PerTypeTriple(uint32_t line, uint32_t color, TextStringId s, const char16_t* text, uint32_t v) {
    switch (m_itemType) {
    case 4:
    case 13:
    case 16: TextAppendBuf(Put(line, color), s, 10, text, 1, v, 0); return;
    case 7: TextAppendBuf(Put(line, color), s, 10, text, 1, v * 3, 0); return;
    case 19: TextAppendBuf(Put(line, color), s, 10, text, 1, v * 2, 0); return;
    default: break;
    }
    // Each factor pairs with the qualifier at the same index. The flush in each pass keeps the
    // three results from running into one line.
    const uint32_t times[] = {3, 2, 1};
    const TextStringId extras[] = {51815, 51816, 51817};
    for (uint32_t i = 0; i < 3; ++i) {
        TextAppendBuf(Put(line, color), s, 10, text, 1, v * times[i], 0);
        ExtraId(extras[i]);
        Flush();
    }
}

// Writes the same value once per list entry, with the entry shown in the line's qualifier. LIST_A,
// for example, gives three lines that differ in 1, 3 and 5.
void CItemName::ListLine(TextStringId s, const char16_t* text, uint32_t v, TextStringId e, const uint32_t* list,
                         uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        TextAppendBuf(Put(1, COLOR_RARITY), s, 10, text, 1, v, 0);
        TextAppendBuf(Extra(), e, 1, list[i], 0);
        Flush();
    }
}

// Ranks 1 to 3 get a rank text around the name. Other ranks give the plain name, so a bad rank
// can't read outside the table.
const char16_t* CItemName::Ranked(TextStringId name, uint32_t rank) {
    static const TextStringId RANKS[] = {2394, 2395, 2396};
    if (rank >= 1 && rank <= 3)
        return TextEncode(8, 10, TextEncode(2443, 10, T(name), 11, T(RANKS[rank - 1]), 0), 0);
    return TextEncode(8, 10, T(name), 0);
}

// Writes the line for a skill at a rank, and the suffix too when the word follows a suffix part.
// An unknown skill adds nothing.
void CItemName::SkillLine(uint32_t skill, uint32_t rank, uint32_t mark) {
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data)
        return;
    if (mark == MARK_SUFFIX)
        SetSuffix(Ranked(data->name, rank));
    if (Bit(data->flags, 16))
        ExtraId(2481);
    if (Bit(data->flags, 17))
        ExtraId(2482);
    // The attribute rank the item's rank stands for.
    uint32_t attributeRank = rank ? (15 * rank - 14) / 2 : 0;
    // The division drops the fraction, so ranks 1, 2 and 3 become 0, 8 and 15: (45 - 14) / 2 is
    // 15.5, cut to 15. Rank 0 is handled apart because 15 * 0 - 14 would wrap around as an
    // unsigned number.
    uint32_t value = ConstSkillScale(attributeRank, data->scaled1[0], data->scaled1[1]);
    TextAppendBuf(Put(1, COLOR_RARITY), 8, 10, TextEncode(data->shortDesc, 1, value, 0), 0);
    Flush();
}

// Appends to the pending text without choosing a line, so callers call Put first. A negative value
// uses the other text with its sign removed: -5 shows as 5 in the negative text, while 0 counts as
// positive.
void CItemName::SignedLine(TextStringId pos, TextStringId neg, const char16_t* text, int32_t v) {
    if (v >= 0)
        TextAppendBuf(&m_current, pos, 10, text, 1, uint32_t(v), 0);
    else
        TextAppendBuf(&m_current, neg, 10, text, 1, uint32_t(-v), 0);
}

// Looks through all the remaining code, not just the current group. Properties use it to stay
// silent when a later word of the same kind will speak for them.
bool CItemName::FollowedBy(uint32_t index, uint32_t propertyId) const {
    for (uint32_t i = index + 1; i < m_codeCount; ++i) {
        if (ItemCodeIsProperty(m_code[i]) && ItemCodeProperty(m_code[i]) == propertyId)
            return true;
    }
    return false;
}

// ---- The steps ----

void CItemName::Reset(const char16_t* baseName, uint32_t itemType, uint32_t scaleLevel, uint32_t requestFlags,
                      uint32_t itemFlags, uint32_t extraGold, uint32_t codeCount, const uint32_t* code) {
    // Base name and code are kept as pointers, not copied, so both must stay alive until Compose
    // has returned.
    m_baseName = baseName;
    m_itemFlags = itemFlags;
    m_itemType = itemType;
    m_scaleLevel = scaleLevel;
    // CONST_ATTRIBS means "no requirement" until Header finds a 633 word. Attribute 0 would be
    // taken for a real one.
    m_attribRestrict = CONST_ATTRIBS;
    m_requirementValue = 0;
    m_colorCurr = 1;
    m_damageType = DAMAGE_NONE;
    m_upgradeLabel = NONE;
    m_kind = 0;
    m_attribute2 = 0;
    m_line = 2;
    // Each buffer has to be emptied, since the steps append. Text left from the previous item
    // would run into this one's.
    for (TArray<char16_t>* buffer : {&m_extra, &m_prefix, &m_current, &m_lines[0], &m_lines[1], &m_lines[2],
                                     &m_suffix, &m_name, &m_singular, &m_description})
        buffer->SetCount(0);

    // The code ends at its first terminator.
    m_code = code;
    m_codeCount = 0;
    // The tests stand in this order so that neither a null code nor a word past the count is read.
    // With a count of 4 and a terminator at index 2, two words remain.
    while (code && m_codeCount < codeCount && code[m_codeCount] != ITEM_CODE_TERMINATOR)
        ++m_codeCount;

    // The request flags are kept next to the state flags made from them, because Header and Footer
    // test some request bits directly.
    m_requestFlags = requestFlags;
    m_flags = 0;
    if (requestFlags & ITEM_NAME_REQ_COLOR)
        m_flags |= ITEM_NAME_COLOR;
    if ((requestFlags & ITEM_NAME_REQ_EXTRA_GOLD) && extraGold)
        m_flags |= ITEM_NAME_EXTRA_GOLD;
    if (requestFlags & ITEM_NAME_REQ_TYPE_LINE)
        m_flags |= ITEM_NAME_TYPE_LINE;
    if (requestFlags & ITEM_NAME_REQ_NO_NAME_PARTS)
        m_flags |= ITEM_NAME_SKIP_NAME_PARTS;
    if (requestFlags & ITEM_NAME_REQ_QUALIFIER)
        m_flags |= ITEM_NAME_QUALIFIER;
    if (requestFlags & ITEM_NAME_REQ_QUANTITY)
        m_flags |= ITEM_NAME_QUANTITY;
}

// Runs before Code for two reasons: its lines have to come first in their buffers, and the
// requirement it collects at the end is needed by property words anywhere in the code.
void CItemName::Header() {
    if (Bit(m_itemFlags, 23)) {
        TextAppendBufId(Put(1, COLOR_RARITY), 2453);
        Flush();
    }
    // Bits 26 and 27 are read as one two-bit number, and only the value 2 adds the line.
    if (((m_itemFlags >> 26) & 3) == 2) {
        TextAppendBufId(Put(2, COLOR_RARITY), 55327);
        Flush();
    }
    if (Bit(m_itemFlags, 1) && Bit(m_itemFlags, 14) && m_itemType != 0) {
        TextAppendBufId(Put(2, 1), 70534);
        Flush();
    }
    bool typeHeader = m_requestFlags & ITEM_NAME_REQ_TYPE_HEADER;
    TextStringId header = NONE;
    switch (m_itemType) {
    case 0: header = 2461; break;
    case 8: header = 2454; break;
    case 11:
        // The mask is bits 8 and 17. Either of them suppresses the header for this type.
        if (!(m_itemFlags & 0x20100))
            header = Bit(m_itemFlags, 5) ? 2458 : 2457;
        break;
    case 17: header = 2461; break;
    case 21: header = 2460; break;
    default: break;
    }
    // Type 17 shows no code at all. The flag makes Code return at once, while the header and
    // footer lines remain.
    if (m_itemType == 17)
        m_flags |= ITEM_NAME_SKIP_CODE;
    if (typeHeader && header != NONE)
        TextAppendBufId(Put(0, 1), header);
    // May run with nothing pending, as no header was requested or the type has none; Flush then
    // does nothing.
    Flush();
    if (Bit(m_itemFlags, 21) && m_itemType != 5) {
        TextAppendBufId(Put(2, 0), m_itemType == 32 ? 2451 : 2452);
        Flush();
    }
    // A separate pass ahead of Code, so properties find the requirement wherever its word stands.
    // With several 633 words the last one counts, and words marked hidden count here too.
    for (uint32_t i = 0; i < m_codeCount; ++i) {
        uint32_t word = m_code[i];
        if (ItemCodeIsProperty(word) && ItemCodeProperty(word) == 633) {
            m_requirementValue = ItemCodeArg2(word);
            m_attribRestrict = ItemCodeArg1(word);
        }
    }
}

// Splits the code into groups and hands each property word to Property. The words of a group
// normally build one line together, some giving its qualifiers and others its text, which is why
// the flush comes at the group's end.
void CItemName::Code() {
    if (m_flags & ITEM_NAME_SKIP_CODE)
        return;
    uint32_t groupBegin = 0;
    while (groupBegin < m_codeCount) {
        uint32_t groupEnd = groupBegin;
        // A group ends with a property word that has the end bit, or with the code itself. Five
        // words with end bits at 1 and 3 give the groups 0-1, 2-3 and 4.
        while (groupEnd < m_codeCount && !(m_code[groupEnd] & ITEM_CODE_GROUP_END && ItemCodeIsProperty(m_code[groupEnd])))
            ++groupEnd;
        if (groupEnd < m_codeCount)
            ++groupEnd;   // the word that ends the group belongs to it
        uint32_t mark = 0;
        for (uint32_t i = groupBegin; i < groupEnd; ++i) {
            uint32_t word = m_code[i];
            // A mark reaches exactly one word. It is taken and cleared before the skip below, so a
            // hidden word between a name part and its property uses the mark up.
            uint32_t wordMark = mark;
            mark = 0;
            if (!ItemCodeIsProperty(word) || (word & ITEM_CODE_HIDDEN))
                continue;
            uint32_t property = ItemCodeProperty(word);
            if (property == 7 || property == 595) {
                if (m_flags & ITEM_NAME_SKIP_NAME_PARTS) {
                    ++i;   // the word the part names goes with it
                    continue;
                }
                // A name part carries its name id in bits 1 to 16. Bit 17 makes it an upgrade, bit
                // 0 a suffix, and neither makes it a prefix.
                TextStringId name = ConstItemGetAttributeName((word >> 1) & 0xFFFF);
                if (Bit(word, 17)) {
                    // The seen flags hold for the whole code and not per group: the first part of
                    // each sort supplies the text, and later ones just mark the word after them.
                    if (!(m_flags & ITEM_NAME_UPGRADE_SEEN)) {
                        m_upgradeLabel = name;
                        // A component shows its label as its name instead, which FinalName does,
                        // so a line here would repeat it.
                        if (m_itemType != ITEM_TYPE_COMPONENT) {
                            TextAppendBuf(Put(1, COLOR_RARITY), 56261, 10, T(name), 0);
                            Flush();
                        }
                    }
                    m_flags |= ITEM_NAME_UPGRADE_SEEN;
                    mark = MARK_UPGRADE;
                } else if (Bit(word, 0)) {
                    if (!(m_flags & ITEM_NAME_SUFFIX_SEEN))
                        SetSuffix(T(name));
                    m_flags |= ITEM_NAME_SUFFIX_SEEN;
                    mark = MARK_SUFFIX;
                } else {
                    if (!(m_flags & ITEM_NAME_PREFIX_SEEN))
                        SetPrefix(T(name));
                    m_flags |= ITEM_NAME_PREFIX_SEEN;
                    mark = MARK_PREFIX;
                }
                continue;
            }
            // The index and the group's start go along because some properties look back at
            // earlier words or ahead at later ones.
            Property(i, groupBegin, wordMark);
        }
        Flush();
        groupBegin = groupEnd;
    }
}

// Returns true when the property was one of its own, including a bad attribute that is logged and
// dropped, so Property's switch does not see the word again.
bool CItemName::AttributeProperty(uint32_t property, uint32_t word) {
    uint32_t a1 = ItemCodeArg1(word);
    uint32_t a2 = ItemCodeArg2(word);
    switch (property) {
    case 1:
    case 14:
        if (!ITEM_CODE_KNOWN(a1 < CONST_ATTRIBS))
            return true;
        TextAppendBuf(Extra(), property == 1 ? 2473 : 2483, 10, T(AttribName(a1)), 1, a2, 0);
        m_flags |= ITEM_NAME_REQUIREMENT;
        return true;
    default: return false;
    }
}

// Turns one word into text or state. A case adds a qualifier, fills the pending line, or stores a
// value for a later word. The flush is left to Code, except where a case writes several lines and
// has to part them itself. An unknown property adds nothing.
void CItemName::Property(uint32_t index, uint32_t groupBegin, uint32_t mark) {
    const uint32_t word = m_code[index];
    const uint32_t property = ItemCodeProperty(word);
    const uint32_t a1 = ItemCodeArg1(word);
    const uint32_t a2 = ItemCodeArg2(word);
    const uint32_t a18 = ItemCodeArg18(word);
    const int32_t s1 = ItemCodeArg1Signed(word);
    static const uint32_t LIST_A[] = {1, 3, 5};
    static const uint32_t LIST_B[] = {1, 2, 3};
    static const uint32_t LIST_C[] = {1, 2, 3, 4};
    static const uint32_t LIST_D[] = {80, 60, 40, 20};

    if (AttributeProperty(property, word))
        return;
    switch (property) {
    case 3: ExtraId(2477); break;
    case 4: ExtraId(2480); break;
    case 9: ExtraId(2484); break;
    case 10: ExtraId(2496); break;
    case 12: ExtraId(2489); break;
    case 13: ExtraId(2495); break;
    case 17: ExtraId(2490); break;
    case 18: ExtraId(52062); break;
    case 19: ExtraId(52064); break;
    case 5:
        // A damage type past the table reads as the generic text.
        TextAppendBuf(Extra(), 2476, 10, a1 >= CHAR_DAMAGE_TYPES ? T(3) : T(ConstCharGetDamageName(a1)), 0);
        break;
    case 6:
        // Bit 31 decides between a qualifier on the group's line and a text of its own in the last
        // line buffer.
        if (Bit(word, 31)) {
            TextAppendBuf(Extra(), 2473, 10, T(2390), 1, a1, 0);
            m_flags |= ITEM_NAME_REQUIREMENT;
        } else {
            TextAppendBuf(Put(2, 0), 2474, 10, T(2389), 1, a1, 0);
        }
        break;
    case 8:
        // Checked before the name lookup. The kind is also kept in m_kind, from which properties
        // 546 and 548 may build the suffix.
        if (!ITEM_CODE_KNOWN(a1 < CHAR_KINDS))
            break;
        TextAppendBuf(Extra(), 2479, 10, T(ConstCharGetKindName(a1)), 0);
        m_kind = a1;
        break;
    case 11:
    case 20: {
        TextStringId text = ItemTypeClassText(a1);
        if (text != NONE) {
            TextAppendBuf(Extra(), property == 11 ? 52124 : 52125, 10, T(text), 0);
            m_flags |= ITEM_NAME_REQUIREMENT;
        }
        break;
    }
    case 15:
    case 16: TextAppendBuf(Extra(), property == 15 ? 27726 : 31874, 1, a1, 0); break;
    case 513:
    case 514:
        ExtraId(property == 513 ? 2484 : 2485);
        TextAppendBuf(Put(1, COLOR_RARITY), 2430, 10, T(2372), 1, a2, 0);
        break;
    case 515:
    case 516:
        // The argument is a percentage that remains, and the text shows the part taken off: 85 is
        // shown as 15.
        TextAppendBuf(Put(1, COLOR_RARITY), 2431, 10, T(property == 515 ? 2374 : 2375), 1, uint32_t(100 - int32_t(a1)),
                      0);
        break;
    case 517:
    case 518: TextAppendBuf(Put(1, COLOR_RARITY), 2431, 10, T(property == 517 ? 2379 : 2380), 1, a2, 0); break;
    case 519:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2430, 10, T(56143), 1, a2, 0);
        break;
    case 520:
    case 521:
    case 522:
        ExtraId(property == 520 ? 2487 : property == 521 ? 2488 : 2490);
        TextAppendBuf(Put(1, COLOR_RARITY), 2430, 10, T(56143), 1, a2, 0);
        break;
    case 523:
    case 524:
    case 525:
    case 526: {
        static const TextStringId TEXTS[] = {2383, 2385, 2386, 2387};
        // The texts are indexed by the distance from 523, so their order has to match the order of
        // the four property numbers.
        TextAppendBuf(Put(1, COLOR_RARITY), 2430, 10, T(TEXTS[property - 523]), 1, a2, 0);
        break;
    }
    case 527:
    case 558:
    case 563:
    case 565:
    case 613:
    case 619: {
        TextStringId text = property == 527   ? 2372
                            : property == 558 ? 2072
                            : property == 563 ? 2069
                            : property == 565 ? 2070
                            : property == 613 ? 2071
                                              : 56143;
        Put(1, COLOR_RARITY);
        SignedLine(2436, 2430, T(text), s1);
        break;
    }
    case 528:
    case 557: TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(property == 528 ? 2372 : 2383), 1, a2, 0); break;
    case 529:
        TextAppendBuf(Extra(), 2476, 10, T(ConstCharGetDamageName(a1)), 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a2, 0);
        break;
    case 530:
    case 531:
    case 532:
    case 533:
    case 534:
    case 535:
    case 536:
    case 537:
    case 540:
        // These nine properties share the line below and differ just in the qualifier chosen here.
        switch (property) {
        case 530:
        case 531: ExtraId(2477); break;
        case 532: TextAppendBuf(Extra(), 2479, 10, T(ConstCharGetKindName(a1)), 0); break;
        case 533:
        case 534: ExtraId(2480); break;
        case 535: ExtraId(2484); break;
        case 536: ExtraId(2485); break;
        case 537: ExtraId(2487); break;
        default: ExtraId(2488); break;
        }
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a2, 0);
        break;
    case 538:
    case 539:
        TextAppendBuf(Extra(), property == 538 ? 2492 : 2491, 10, T(2386), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a2, 0);
        break;
    case 541: TextAppendBuf(Put(1, COLOR_RARITY), 2437, 10, T(2374), 1, a1, 0); break;
    case 542:
    case 543:
        // As the word after a suffix part, this one names the item from its attribute and rank,
        // replacing the text the part had set.
        if (mark == MARK_SUFFIX)
            SetSuffix(Ranked(AttribName(a1), a2));
        ExtraId(property == 542 ? 2482 : 2481);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(AttribName(a1)), 1, a2, 0);
        break;
    case 544:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2432, 10, T(2375), 0);
        break;
    case 545:
    case 569:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2433, 10, T(property == 545 ? 2375 : 2392), 11, T(AttribName(a2)), 0);
        break;
    case 546:
    case 548:
        // Matches the run "property 8, suffix part, this word": index - 1 is the part that set the
        // mark and index - 2 the kind word. The lower bound keeps the look back inside the group.
        if (mark == MARK_SUFFIX && index >= groupBegin + 2 && ItemCodeIsProperty(m_code[index - 2]) &&
            ItemCodeProperty(m_code[index - 2]) == 8)
            SetSuffix(T(ConstCharGetKindSlayingName(m_kind)));
        Put(1, COLOR_RARITY);
        if (property == 546)
            SignedLine(2436, 2430, T(2382), s1);
        else
            SignedLine(2437, 2431, T(2382), s1);
        break;
    case 547:
    case 574: TextAppendBuf(Put(1, COLOR_RARITY), 2437, 10, T(property == 547 ? 2380 : 2373), 1, a2, 0); break;
    case 549:
    case 550:
    case 553:
    case 554:
        ExtraId(property == 549 ? 2478 : property == 550 ? 2487 : property == 553 ? 2488 : 2490);
        TextAppendBuf(Put(1, COLOR_RARITY), 2437, 10, T(2380), 1, a2, 0);
        break;
    case 551:
    case 552:
        TextAppendBuf(Extra(), property == 551 ? 2492 : 2491, 10, T(2386), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2437, 10, T(2380), 1, a2, 0);
        break;
    case 555: TextAppendBuf(Put(1, COLOR_RARITY), 2466, 1, a2, 0); break;
    case 556:
        // Of several such words the last one in the code gives the line, so the earlier ones add
        // nothing.
        if (FollowedBy(index, property))
            break;
        Put(0, 1);
        SignedLine(2436, 2430, T(2071), s1);
        break;
    case 559:
    case 562:
        ExtraId(property == 559 ? 2487 : 2488);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2383), 1, a2, 0);
        break;
    case 560:
    case 561:
        TextAppendBuf(Extra(), property == 560 ? 2492 : 2491, 10, T(2386), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2383), 1, a2, 0);
        break;
    case 564: TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2386), 1, a1, 0); break;
    case 566:
    case 567:
    case 568:
        ExtraId(property == 566 ? 2487 : property == 567 ? 2488 : 2490);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2386), 1, a1, 0);
        break;
    case 570:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        // A second argument of 1 moves the line into the first buffer with the plain colour. Other
        // values keep it among the rarity lines.
        TextAppendBuf(a2 == 1 ? Put(0, 1) : Put(1, COLOR_RARITY), 2432, 10, T(2392), 0);
        break;
    case 571:
    case 602:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a2, 0);
        TextAppendBufId(Put(1, COLOR_RARITY), property == 571 ? 2465 : 2467);
        break;
    case 572:
        if (FollowedBy(index, property))
            break;
        TextAppendBuf(Put(0, 1), 2438, 10, T(2372), 1, a1, 0);
        break;
    case 573:
        if (m_scaleLevel) {
            // Between the two values by the level of 20; a level past 20
            // from a caller stays at the top value.
            int64_t level = m_scaleLevel > 20 ? 20 : m_scaleLevel;
            // With a1 = 16, a2 = 6 and level 10 this is 6 + 10 * 10 / 20 = 11, and level 30 is
            // held at 20 and gives 16. The arithmetic is signed because a1 may be the smaller of
            // the two.
            int64_t value = int64_t(a2) + level * (int64_t(a1) - int64_t(a2)) / 20;
            TextAppendBuf(Put(0, 1), 2438, 10, T(2372), 1, uint32_t(value), 0);
        } else {
            // Without a level there is no single value to show, so the line gives both ends.
            TextAppendBuf(Put(0, 1), 2440, 10, T(2372), 1, a2, 2, a1, 0);
        }
        ExtraId(51163);
        break;
    case 575:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2437, 10, T(2373), 1, a2, 0);
        break;
    case 577:
        if (mark == MARK_SUFFIX)
            SetSuffix(T(AttribName(a1)));
        TextAppendBuf(Extra(), 2497, 1, a2, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(AttribName(a1)), 1, 1, 0);
        break;
    case 578:
        if (mark == MARK_SUFFIX)
            SetSuffix(TextEncode(8, 10, T(SkillName(a18)), 0));
        TextAppendBuf(Extra(), 2494, 10, T(SkillName(a18)), 0);
        // Attribute and amount come from an earlier 579 word, which adds no text of its own. This
        // line depends on that word standing before it.
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(AttribName(m_attribute2)), 1, m_kind, 0);
        break;
    case 579:
        // m_kind is shared storage: properties 8, 579 and 600 all write it. A word that stores a
        // value must therefore be read by its partner before another of them comes along.
        m_kind = a2;
        m_attribute2 = a1;
        break;
    case 580: TextAppendBuf(Put(0, 1), 2464, 1, a1, 0); break;
    case 581: TextAppendBuf(Put(1, 0), 2438, 10, T(2377), 1, a18, 0); break;
    case 582:
    case 583:
        ExtraId(2481);
        TextAppendBuf(Put(1, COLOR_RARITY), property == 582 ? 2468 : 2471, 10, T(SkillName(a18)), 0);
        break;
    case 584:
        if (FollowedBy(index, property))
            break;
        DamageLine(a2, a1, NONE, false);
        // The prefix colours just the damage line it belongs to, so the flag ends with that line.
        m_flags &= ~ITEM_NAME_DAMAGE_PREFIX;
        break;
    case 585:
        // The argument counts from 100: 115 shows 15, and 100 or less adds nothing.
        if (a1 > 100)
            TextAppendBuf(Put(1, 1), 2437, 10, T(2380), 1, a1 - 100, 0);
        break;
    case 587:
        m_damageType = a1;
        // The type was stored above in any case, for the damage lines that follow. Only directly
        // after a prefix part does it also rename the item and colour its damage line.
        if (mark == MARK_PREFIX) {
            SetPrefix(T(ConstCharGetDamageName2(a1)));
            m_flags |= ITEM_NAME_DAMAGE_PREFIX;
        }
        if (m_itemType == ITEM_TYPE_COMPONENT)
            TextAppendBuf(Put(1, COLOR_RARITY), 2443, 10, T(2380), 11, T(ConstCharGetDamageName(a1)), 0);
        break;
    case 589: {
        // Colour 0 is a known value without a text and passes quietly, while one past the table is
        // logged first.
        if (!ITEM_CODE_KNOWN(a1 < ITEM_COLORS) || a1 == 0)
            break;
        TextStringId color = ConstItemGetColorName(a1);
        if (a1 == 1)
            TextAppendBuf(Put(0, 1), 2442, 10, T(2378), 11, T(color), 0);
        SetSuffix(TextEncode(8, 10, T(color), 0));
        // Makes FinalName use the dyed form of the name texts, which exists just for names with a
        // suffix.
        m_flags |= ITEM_NAME_DYED;
        break;
    }
    case 593: TextAppendBuf(Put(1, COLOR_RARITY), 2438, 10, T(2384), 1, a2, 0); break;
    case 594: TextAppendBuf(Put(1, COLOR_RARITY), 2438, 10, T(2388), 1, a1, 0); break;
    case 596: TextAppendBuf(Put(1, COLOR_RARITY), 2439, 10, T(2391), 1, a2, 0); break;
    case 600:
        // Properties 600 and 601 work as a pair: this word gives the skill and 601 the rank. With
        // a 601 still to come the skill is stored for it, otherwise the skill is written now at
        // rank 1.
        if (FollowedBy(index, 601))
            m_kind = a18;
        else
            SkillLine(a18, 1, mark);
        break;
    // The rank is stored from 0, so 0, 1 and 2 become ranks 1, 2 and 3.
    case 601: SkillLine(m_kind, a18 + 1, mark); break;
    case 603: {
        TextStringId text = ItemTypeClassText(a1);
        if (text == NONE)
            break;
        if (m_itemType == ITEM_TYPE_COMPONENT && Bit(m_itemFlags, 26))
            TextAppendBuf(Put(2, 0), 37404, 10, TextEncode(56363, 10, T(text), 0), 0);
        else
            TextAppendBuf(Put(2, 0), 37404, 10, T(text), 0);
        break;
    }
    case 606:
        if (m_flags & ITEM_NAME_TYPE_LINE) {
            TextStringId text = ToolText(a1 + 3);
            if (text != NONE)
                TextAppendBufId(Put(2, 0), text);
        }
        break;
    case 607:
    case 608: TextAppendBufId(Put(1, COLOR_RARITY), property == 607 ? 2470 : 2469); break;
    case 609:
        if (m_itemType == 5)
            TextAppendBuf(Put(2, 0), 69415, 10, T(ToolText(a1 + 13)), 0);
        break;
    case 610: TextAppendBufId(Put(1, 1), 2505); break;
    case 611: {
        TextStringId text = ToolText(a1);
        if (text != NONE)
            TextAppendBufId(Put(2, 0), text);
        break;
    }
    case 615: TextAppendBuf(Put(2, 1), ToolText(a2 + 2), 1, a1, 0); break;
    case 620: PerTypeTriple(1, COLOR_RARITY, 2436, T(2383), a2); break;
    case 621: PerTypeTriple(1, COLOR_RARITY, 2436, T(2386), a1); break;
    case 622: ListLine(2436, T(2372), a1, 27726, LIST_A, 3); break;
    case 623: ListLine(2436, T(2372), a1, 31874, LIST_B, 3); break;
    case 626: ListLine(2436, T(2372), a1, 52063, LIST_A, 3); break;
    case 624: {
        static const TextStringId TEXTS[] = {2094, 2096, 2100, 2102};
        // One line per text. The flush in each pass is needed, as the group's flush would
        // otherwise get all four run together.
        for (TextStringId t : TEXTS) {
            TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a1, 0);
            TextAppendBuf(Extra(), 2473, 10, T(t), 1, a2, 0);
            Flush();
        }
        break;
    }
    case 625: {
        TextStringId text = ItemTypeClassText(a2);
        if (text == NONE)
            break;
        for (uint32_t x : LIST_C) {
            TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a1, 0);
            TextAppendBuf(Extra(), 52126, 10, T(text), 1, x, 0);
            Flush();
        }
        break;
    }
    case 627:
        for (uint32_t x : LIST_D) {
            TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a1, 0);
            TextAppendBuf(Extra(), 2491, 10, T(2386), 1, x, 0);
            Flush();
        }
        break;
    case 628:
        ExtraId(53730);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(2372), 1, a1, 0);
        break;
    case 629:
    case 646: PerTypeTriple(1, COLOR_RARITY, 53729, T(ConstCharGetDamageName(a2)), a1); break;
    case 631:
        // CHAR_CONDITIONS stands for no condition. If either side is missing, the pair as a whole
        // adds nothing.
        if (a1 == CHAR_CONDITIONS || a2 == CHAR_CONDITIONS)
            break;
        ExtraId(2482);
        TextAppendBuf(Put(1, COLOR_RARITY), 2471, 10, T(ConstCharGetConditionName(a2)), 0);
        // Closes the second argument's line so that the first argument's gets its own qualifier.
        // That second line is left pending for Code.
        Flush();
        ExtraId(2482);
        TextAppendBuf(Put(1, COLOR_RARITY), 2471, 10, T(ConstCharGetConditionName(a1)), 0);
        break;
    case 632: TextAppendBufId(Put(2, 0), ConstItemGetDescription(a18)); break;
    case 634: {
        static const TextStringId GROUP45[] = {2104, 2078, 2092, 2098, 2146};
        static const TextStringId GROUP46[] = {2078, 2080, 2082, 2084};
        static const TextStringId GROUP47[] = {2092, 2086, 2090, 2088};
        static const TextStringId GROUP48[] = {2098, 2094, 2096, 2100, 2102};
        static const TextStringId GROUP49[] = {2104, 2106, 2110, 2108};
        static const TextStringId GROUP50[] = {2144, 2148, 2150, 2146};
        const TextStringId* texts = nullptr;
        uint32_t count = 0;
        // For these values the requirement is spread over a list of texts, with one damage line
        // for each. Value 45, for example, gives five lines with the same numbers. Other values
        // fall through to a single line with the attribute's own name.
        switch (m_attribRestrict) {
        case 45: texts = GROUP45, count = 5; break;
        case 46: texts = GROUP46, count = 4; break;
        case 47: texts = GROUP47, count = 4; break;
        case 48: texts = GROUP48, count = 5; break;
        case 49: texts = GROUP49, count = 4; break;
        case 50: texts = GROUP50, count = 4; break;
        default: break;
        }
        if (texts) {
            for (uint32_t i = 0; i < count; ++i)
                DamageLine(a2, a1, texts[i], true);
        } else {
            DamageLine(a2, a1, AttribName(m_attribRestrict), true);
        }
        m_flags &= ~ITEM_NAME_DAMAGE_PREFIX;
        break;
    }
    case 635:
        TextAppendBuf(Put(0, 1), 2438, 10, T(2372), 1, a1, 0);
        Requirement();
        break;
    case 636:
        // The same five texts as for property 634. The requirement is written by hand here because
        // Requirement() can name just the one stored attribute.
        if (m_attribRestrict == 45) {
            static const TextStringId TEXTS[] = {2104, 2078, 2092, 2098, 2146};
            for (TextStringId t : TEXTS) {
                Put(0, 1);
                SignedLine(2436, 2430, T(2071), s1);
                TextAppendBuf(Extra(), 2473, 10, T(t), 1, m_requirementValue, 0);
                m_flags |= ITEM_NAME_REQUIREMENT;
                Flush();
            }
        } else {
            Put(0, 1);
            SignedLine(2436, 2430, T(2071), s1);
            Requirement();
        }
        break;
    case 637:
        Put(0, 1);
        SignedLine(2436, 2430, T(2069), s1);
        Requirement();
        break;
    // Skill and rank share one argument: the low 16 bits are the skill and the two bits above them
    // the rank from 0. An argument of 0x20005 is skill 5 at rank 3.
    case 638: SkillLine(a18 & 0xFFFF, ((a18 >> 16) & 3) + 1, mark); break;
    case 639: TextAppendBuf(Put(1, COLOR_RARITY), 2430, 10, T(56143), 1, a1, 0); break;
    case 640:
    case 642: {
        TextStringId text = property == 640 ? 2375 : 2392;
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        // Without a requirement word there is no attribute to name, so a text that takes one
        // argument fewer is used.
        if (m_attribRestrict == CONST_ATTRIBS)
            TextAppendBuf(Put(1, COLOR_RARITY), 56260, 10, T(text), 0);
        else
            TextAppendBuf(Put(1, COLOR_RARITY), 2433, 10, T(text), 11, T(AttribName(m_attribRestrict)), 0);
        break;
    }
    case 641:
        Put(1, COLOR_RARITY);
        SignedLine(2436, 2430, T(2372), s1);
        Requirement();
        break;
    case 643:
        TextAppendBuf(Extra(), 2439, 10, T(2376), 1, a1, 0);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10,
                      T(m_attribRestrict == CONST_ATTRIBS ? 56454 : AttribName(m_attribRestrict)), 1, 1, 0);
        break;
    case 644: {
        TextStringId text = 56454;
        // The attribute is borrowed from the next 542 word anywhere in the remaining code. If
        // there is none, the general text 56454 stays.
        for (uint32_t i = index + 1; i < m_codeCount; ++i) {
            if (ItemCodeIsProperty(m_code[i]) && ItemCodeProperty(m_code[i]) == 542) {
                text = AttribName(ItemCodeArg1(m_code[i]));
                break;
            }
        }
        ExtraId(2481);
        TextAppendBuf(Put(1, COLOR_RARITY), 2436, 10, T(text), 1, a2, 0);
        break;
    }
    case 645:
        if (a1 == CHAR_CONDITIONS)
            break;
        ExtraId(2481);
        TextAppendBuf(Put(1, COLOR_RARITY), 2471, 10, T(ConstCharGetConditionName(a1)), 0);
        break;
    case 649:
        Put(1, COLOR_RARITY);
        SignedLine(2436, 2430, T(2069), ItemCodeArg18Signed(word));
        break;
    default: break;
    }
}

// Runs after Code, so its lines come last in the third buffer. Each one is flushed by itself,
// because it belongs to no group.
void CItemName::Footer(uint32_t quantity, uint32_t value, uint32_t extraGold) {
    if ((m_requestFlags & ITEM_NAME_REQ_VALUE_LINE) && value && m_itemType != 20 && m_itemType != ITEM_TYPE_BAG &&
        Bit(m_itemFlags, 0)) {
        // A stack worth more than a count can hold shows the most it can.
        uint64_t total = uint64_t(quantity) * value;
        // The product is taken in 64 bits so that it can be compared: 250 pieces worth 20,000,000
        // make 5,000,000,000, which is shown as 4,294,967,295.
        uint32_t amount = total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
        TextAppendBuf(Put(2, 0), 2442, 10, T(2393), 11, ItemGoldText(amount, true), 0);
        Flush();
    }
    if (m_flags & ITEM_NAME_EXTRA_GOLD) {
        TextAppendBuf(Put(2, 8), 2442, 10, T(71728), 11, ItemGoldText(extraGold, true), 0);
        Flush();
    }
    if (m_flags & ITEM_NAME_TYPE_LINE) {
        TextStringId text = NONE;
        switch (m_itemType) {
        case 0:
        case 17: text = 2462; break;
        case 8: text = 2455; break;
        case 10: text = 2456; break;
        case 14: text = 2459; break;
        case 31: text = 2463; break;
        case 33: text = 771; break;
        case 34: text = 770; break;
        default: break;
        }
        if (text != NONE)
            TextAppendBufId(Put(2, 0), text);
        Flush();
    }
}

// Builds the name from the base name and whatever prefix, suffix and flags the steps left behind.
// It changes nothing but the given buffer, so Compose can call it twice with different counts.
const char16_t* CItemName::FinalName(uint32_t count, TArray<char16_t>* out) {
    ASSERT_MSG(m_baseName, "m_baseName");
    out->SetCount(0);
    bool prefix = !Empty(m_prefix);
    bool suffix = !Empty(m_suffix);
    bool dyed = m_flags & ITEM_NAME_DYED;
    // A component with an upgrade part is named by that label alone: base name, prefix, suffix,
    // count and colour are all left out.
    if (m_itemType == ITEM_TYPE_COMPONENT && m_upgradeLabel != NONE) {
        TextEncodeBuf(out, 56261, 10, T(m_upgradeLabel), 0);
    } else {
        const char16_t* name;
        // The quantity flag forces the counted form even for a count of 1, and so also for the
        // singular name.
        if (count > 1 || (m_flags & ITEM_NAME_QUANTITY)) {
            if (prefix && suffix)
                name = TextEncode(dyed ? 2360 : 2359, 1, count, 10, m_baseName, 11, m_prefix.Ptr(), 12, m_suffix.Ptr(), 0);
            else if (prefix)
                name = TextEncode(2358, 1, count, 10, m_baseName, 11, m_prefix.Ptr(), 0);
            else if (suffix)
                name = TextEncode(dyed ? 2362 : 2361, 1, count, 10, m_baseName, 11, m_suffix.Ptr(), 0);
            else
                name = TextEncode(2357, 1, count, 10, m_baseName, 0);
        } else {
            if (prefix && suffix)
                name = TextEncode(dyed ? 2354 : 2353, 10, m_baseName, 11, m_prefix.Ptr(), 12, m_suffix.Ptr(), 0);
            else if (prefix)
                name = TextEncode(2352, 10, m_baseName, 11, m_prefix.Ptr(), 0);
            else if (suffix)
                name = TextEncode(dyed ? 2356 : 2355, 10, m_baseName, 11, m_suffix.Ptr(), 0);
            else
                name = m_baseName;
        }
        // The wrapper follows the item flags. For an item with none of these bits, it depends on
        // whether Flush wrote at least one line in the rarity colour.
        if (m_flags & ITEM_NAME_COLOR) {
            TextStringId wrapper;
            if (Bit(m_itemFlags, 4))
                wrapper = Bit(m_itemFlags, 28) ? 65820 : 2371;
            else if (Bit(m_itemFlags, 17))
                wrapper = 2368;
            else if (Bit(m_itemFlags, 22))
                wrapper = 2370;
            else if (m_flags & ITEM_NAME_RARITY_COLOR)
                wrapper = 2367;
            else
                wrapper = 2365;
            TextEncodeBuf(out, wrapper, 10, name, 0);
        } else {
            TextAppendBufCoded(out, name);
        }
    }
    if (m_flags & ITEM_NAME_EXTRA_GOLD)
        TextAppendBufId(out, 71729);
    return out->Ptr();
}

// Joins the three buffers in their fixed order, whatever order the words came in. Empty ones are
// skipped, so no separator stands alone, and with no lines at all the answer is null and not an
// empty text.
const char16_t* CItemName::Description() {
    m_description.SetCount(0);
    for (const TArray<char16_t>& line : m_lines) {
        if (Empty(line))
            continue;
        if (!Empty(m_description))
            TextAppendBufId(&m_description, 2);
        TextAppendBufCoded(&m_description, line.Ptr());
    }
    return Empty(m_description) ? nullptr : m_description.Ptr();
}

const char16_t* CItemName::Compose(const char16_t* baseName, uint32_t quantity, uint32_t itemType,
                                   uint32_t scaleLevel, uint32_t requestFlags, uint32_t itemFlags, uint32_t value,
                                   uint32_t extraGold, uint32_t codeCount, const uint32_t* code,
                                   const char16_t** name, const char16_t** singularName,
                                   const char16_t** description) {
    ASSERT_MSG(baseName, "m_baseName");
    // A base name that the texts below could not carry is no name.
    if (!ItemNameBaseIsValid(baseName)) {
        LogMsgLimited(LOG_SEVERITY_ERROR, __FILE__, __LINE__, "Item name: bad base name");
        baseName = TextEncodeId(NONE);
    }
    // The order is fixed: Header needs the cleared state, Code needs Header's requirement, and the
    // names and description need what all the steps have left.
    Reset(baseName, itemType, scaleLevel, requestFlags, itemFlags, extraGold, codeCount, code);
    Header();
    Code();
    Footer(quantity, value, extraGold);

    const char16_t* last = nullptr;
    // Type 20 passes its value as the count, so its name is composed for that amount and not for
    // the stack size.
    if (name)
        last = *name = FinalName(itemType == 20 ? value : quantity, &m_name);
    if (singularName)
        last = *singularName = FinalName(1, &m_singular);
    if (description)
        last = *description = Description();
    // The last result that was asked for, in the order name, singular, description. It is null
    // when none was asked for or the description has no lines. The texts lie in this object's
    // buffers, so the next Compose or Clear ends them.
    return last;
}

// Gives the buffers' memory back, where Reset just empties them. Texts returned by Compose must
// not be used afterwards, and the borrowed base name and code are forgotten.
void CItemName::Clear() {
    for (TArray<char16_t>* buffer : {&m_extra, &m_prefix, &m_current, &m_lines[0], &m_lines[1], &m_lines[2],
                                     &m_suffix, &m_name, &m_singular, &m_description})
        buffer->Free();
    m_baseName = nullptr;
    m_code = nullptr;
    m_codeCount = 0;
}
