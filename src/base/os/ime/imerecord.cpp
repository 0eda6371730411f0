/*
 * Keeps an edit control's text with the composition spliced in, and packs compositions, candidate
 * lists and readings into flat blocks for input records. The composition functions all go through
 * Splice, which replaces the range from start to end; the callers then set the range that the next
 * splice will replace. Clauses are set after the splice, since they are stored as positions in the
 * whole text. The record builders return a new block that the receiver frees with MemFree.
 * Candidate lists come from the input method, so their size and offsets are checked before they
 * are read.
 */
#include "base/os/ime/imerecord.h"

#include "core/error/error.h"
#include "base/rtl/mem/mem.h"

#include <cstring>

// Only the low word counts: the low 10 bits are the primary language and the upper 6 the
// sublanguage. 0x0804 gives 0x04 and 2, so simplified Chinese. Chinese with any other sublanguage
// than 1 or 2 is IME_LANG_NONE.
uint32_t ImeLangFromLayout(uintptr_t layout) {
    const uint32_t language = uint32_t(layout) & 0xFFFF;
    const uint32_t primary = language & 0x3FF;
    const uint32_t sub = language >> 10;
    if (primary == 0x12)
        return IME_LANG_KOR;
    if (primary == 0x11)
        return IME_LANG_JPN;
    if (primary == 0x04) {
        if (sub == 1)
            return IME_LANG_CHT;
        if (sub == 2)
            return IME_LANG_CHS;
    }
    return IME_LANG_NONE;
}

// 1 lays candidates out vertically. Simplified Chinese depends on whether the input method was
// identified; an unknown language gets 0.
uint32_t ImeVerticalFlag(uint32_t lang, bool chsIdentified) {
    switch (lang) {
    case IME_LANG_KOR:
        return 0;
    case IME_LANG_CHS:
        return chsIdentified ? 0 : 1;
    case IME_LANG_CHT:
    case IME_LANG_JPN:
        return 1;
    default:
        return 0;
    }
}

// Zero only for traditional Chinese with device number 6. The mask drops the top three bits of the
// high word, so 0xE008 is device 8 and gives 1.
uint32_t ImeLayoutFlag(uint32_t lang, uintptr_t layout) {
    const uint32_t device = (uint32_t(layout) >> 16) & 0x1FFF;
    return lang == IME_LANG_CHT && device == 6 ? 0 : 1;
}

// Zero means closed. Korean and Chinese also need the native bit, while for Japanese being open is
// enough. Chinese adds the mode index in the upper half: index 2 gives 0x20001.
uint32_t ImeStatusWord(bool open, uint32_t conversion, uint32_t lang, uint32_t modeIndex) {
    const bool chinese = lang == IME_LANG_CHT || lang == IME_LANG_CHS;
    if (!open || ((lang == IME_LANG_KOR || chinese) && !(conversion & SYS_IME_CMODE_NATIVE)))
        return 0;
    return chinese ? 1 | modeIndex << 16 : 1;
}

// ---------------------------------------------------------------------------

namespace {

// Doubles from 16 units until the text fits, so 40 units reserve 64. The used units are copied
// before the old block is freed; pointers into the old text are invalid afterwards.
void Reserve(ImeComp* comp, uint32_t units) {
    if (units <= comp->capacity)
        return;
    uint32_t capacity = comp->capacity ? comp->capacity : 16;
    while (capacity < units)
        capacity *= 2;
    auto* text = static_cast<char16_t*>(MEM_ALLOC(capacity * sizeof(char16_t)));
    if (comp->units)
        MemCopy(text, comp->text, comp->units * sizeof(char16_t));
    MemFree(comp->text);
    comp->text = text;
    comp->capacity = capacity;
}

// The controls give positions independently of the text; keep them inside
// it so that a splice never reaches past the text.
void ClampRange(ImeComp* comp) {
    // units counts the terminator and is at least 1, so this cannot wrap. Positions may reach the
    // terminator but not pass it.
    const uint32_t length = comp->units - 1;
    if (comp->start > length)
        comp->start = length;
    if (comp->end > length)
        comp->end = length;
    // A reversed range becomes empty at its start, so the splice only inserts.
    if (comp->end < comp->start)
        comp->end = comp->start;
}

// Replaces the range with string, which must not point into the text itself, as Reserve may free
// that. With "ab" (3 units) and an empty range at 1, inserting "xyz" moves "b" and the terminator
// from 1 to 4 and leaves 6 units. start and end keep their old, clamped values; the caller has to
// update them.
void Splice(ImeComp* comp, const char16_t* string, uint32_t units) {
    ClampRange(comp);
    const uint32_t removed = comp->end - comp->start;
    const uint32_t newUnits = comp->units - removed + units;
    Reserve(comp, newUnits);
    // The tail includes the terminator, so the text stays terminated without writing a new one.
    // Source and target may overlap, hence memmove.
    std::memmove(comp->text + comp->start + units, comp->text + comp->end,
                 (comp->units - comp->end) * sizeof(char16_t));
    if (units)
        MemCopy(comp->text + comp->start, string, units * sizeof(char16_t));
    comp->units = newUnits;
}

}  // namespace

// Even an empty text holds its terminator, so units begins at 1; ClampRange relies on this.
ImeComp* ImeCompCreate() {
    auto* comp = static_cast<ImeComp*>(MEM_ALLOC_ZERO(sizeof(ImeComp)));
    Reserve(comp, 1);
    comp->text[0] = 0;
    comp->units = 1;
    return comp;
}

void ImeCompDestroy(ImeComp* comp) {
    if (!comp)
        return;
    MemFree(comp->text);
    MemFree(comp);
}

// The count may include the terminator or not: "ab" with 2 or with 3 gives 3 units either way. A
// null text gives the empty one. The selection is left alone, and the next splice clamps it to the
// new length.
void ImeCompSetText(ImeComp* comp, const char16_t* text, uint32_t count) {
    uint32_t units = text ? count : 0;
    const bool terminated = units && text[units - 1] == 0;
    Reserve(comp, terminated ? units : units + 1);
    if (units)
        MemCopy(comp->text, text, units * sizeof(char16_t));
    if (!terminated)
        comp->text[units++] = 0;
    comp->units = units;
}

// Stored unchecked, because the text these positions refer to may be set later; ClampRange
// corrects start and end when they are used.
void ImeCompSetSelection(ImeComp* comp, uint32_t caret, uint32_t start, uint32_t end) {
    comp->cursor = caret;
    comp->start = start;
    comp->end = end;
}

// The result takes the place of the current composition, and the range collapses behind it so that
// the next composition starts there. start is read after Splice, which may have clamped it. The
// cursor is not moved.
void ImeCompApplyResult(ImeComp* comp, const char16_t* result, uint32_t units) {
    if (units > IME_MAX_STRING)
        units = IME_MAX_STRING;
    Splice(comp, result, units);
    comp->start = comp->end = comp->start + units;
    comp->composing = 0;
}

// Sets the range to the new string, so that the next update replaces this one instead of adding to
// it. Both the string and the cursor are cut to their limits first.
void ImeCompApplyComposition(ImeComp* comp, const char16_t* string, uint32_t units, uint32_t cursor,
                             uint32_t lang) {
    if (units > IME_MAX_STRING)
        units = IME_MAX_STRING;
    if (cursor > units)
        cursor = units;
    Splice(comp, string, units);
    comp->end = comp->start + units;
    // The input method counts the cursor from the composition's start; the record carries a
    // position in the whole text.
    comp->cursor = comp->start + cursor;
    comp->interim = lang == IME_LANG_KOR ? 1 : 0;
    comp->composing = 1;
}

// Leaves the text as it is and only forgets that part of it was a composition; the range collapses
// at its end.
void ImeCompEnd(ImeComp* comp) {
    comp->start = comp->end;
    comp->cursor = 0;
    comp->composing = 0;
    comp->interim = 0;
    comp->clauseCount = 0;
}

// Call after the composition is spliced in, since its clamped start is added to each clause. With
// no offsets the earlier clauses stay. Offsets 0, 1, 3 with length 3 give the clauses 0 to 1 and 1
// to 3; the closing 3 ends the loop.
void ImeCompSetClauses(ImeComp* comp, const uint32_t* offsets, uint32_t offsetCount,
                       const uint8_t* attributes, uint32_t attributeCount, uint32_t length) {
    if (offsetCount == 0)
        return;
    uint32_t count = 0;
    for (uint32_t i = 0; i < offsetCount && count < IME_MAX_CLAUSES; ++i) {
        const uint32_t c = offsets[i];
        if (c == length || c >= attributeCount)
            break;
        // A last offset short of the length has no following one to end its clause, so the clause
        // runs to the end of the string with attribute 0.
        if (i + 1 == offsetCount) {
            comp->clauses[count++] = {c, length, 0};
            break;
        }
        // The attribute of a clause's first unit stands for the whole clause; values above 5
        // become IME_ATTR_OTHER.
        const uint8_t attribute = attributes[c];
        comp->clauses[count++] = {c, offsets[i + 1], attribute > 5 ? IME_ATTR_OTHER : attribute};
    }
    for (uint32_t i = 0; i < count; ++i) {
        comp->clauses[i].start += comp->start;
        comp->clauses[i].end += comp->start;
    }
    comp->clauseCount = count;
}

// ---------------------------------------------------------------------------

ImeCandidatePage ImeCandidatePageByLength(const uint32_t* lengths, uint32_t count, uint32_t selection) {
    // Fills pages until their strings exceed 9 units together, and stops at the page that holds
    // the selection. With lengths 4, 4, 4, 4 and selection 2, the third string makes 12, so a new
    // page starts at 2 and the result is start 2, size 2. A string longer than 9 gets a page of
    // its own, and a selection past the end gives the last page.
    uint32_t start = 0;
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i < count; ++i) {
        sum += lengths[i];
        if (sum > 9) {
            if (selection < i)
                break;
            start = i;
            sum = lengths[i];
        }
    }
    return {start, i - start};
}

// Japanese lists are aligned to the page of the selection: selection 7 with size 5 starts at 5,
// whatever page start was given. Other languages keep the given start.
ImeCandidatePage ImeCandidatePageOfList(uint32_t lang, uint32_t selection, uint32_t pageStart,
                                        uint32_t pageSize) {
    const uint32_t size = pageSize > IME_PAGE_MAX ? IME_PAGE_MAX : pageSize;
    uint32_t start = pageStart;
    // A list without a page size has no pages to align to.
    if (lang == IME_LANG_JPN && selection != pageStart && size != 0)
        start = selection - selection % size;
    return {start, size};
}

namespace {

// The units of candidate i up to its terminator or the list's end; null
// when its offset lies outside the list.
const char16_t* Candidate(const SysCandidateList* list, uint32_t bytes, uint32_t i, uint32_t* units) {
    const uint32_t offset = SysCandidateOffset(list, i);
    if (offset < sizeof(SysCandidateList) || offset >= bytes)
        return nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(list) + offset;
    // Whole units only; an odd last byte is ignored.
    const uint32_t available = (bytes - offset) / 2;
    uint32_t n = 0;
    while (n < available) {
        char16_t unit;
        std::memcpy(&unit, p + 2 * n, 2);
        if (unit == 0)
            break;
        ++n;
    }
    *units = n;
    return reinterpret_cast<const char16_t*>(p);
}

// Sized for a full page whatever the list holds, because CopyCandidate does not check the room
// left. Callers must stop at IME_PAGE_MAX strings.
uint32_t* NewCandidateRecord() {
    return static_cast<uint32_t*>(
        MEM_ALLOC_ZERO(IME_CANDIDATE_HEAD * sizeof(uint32_t) + IME_CANDIDATE_UNITS * sizeof(char16_t)));
}

// Appends one candidate to the record's strings, which hold written units:
// up to its first unit of 32 or less and at most IME_MAX_STRING units of the
// available ones, then a terminator. Returns the units written now. The
// input method's units may lie unaligned.
uint32_t CopyCandidate(uint32_t* block, uint32_t written, const char16_t* string, uint32_t available) {
    auto* out = reinterpret_cast<uint8_t*>(block + IME_CANDIDATE_HEAD);
    const auto* p = reinterpret_cast<const uint8_t*>(string);
    uint32_t n = 0;
    // A null string falls through to the terminator and so still takes its place as an empty
    // string.
    while (p && n < available && n < IME_MAX_STRING) {
        char16_t unit;
        std::memcpy(&unit, p + 2 * n, 2);
        if (unit <= 32)
            break;
        std::memcpy(out + 2 * (written + n), &unit, 2);
        ++n;
    }
    written += n;
    const char16_t zero = 0;
    std::memcpy(out + 2 * written++, &zero, 2);
    // The total so far, which the caller passes into the next call.
    return written;
}

}  // namespace

// Returns how many bytes of the list may be read, or 0 for a list that must not be used. Callers
// check offsets against this value and not against the size they were given. The count is compared
// by division, as 4 * count could wrap.
uint32_t ImeCandidateListBytes(const SysCandidateList* list, uint32_t bytes) {
    if (!list || bytes < sizeof(SysCandidateList) || list->count == 0)
        return 0;
    // The list's own size may claim less than was read, but never less
    // than its head.
    if (list->size < bytes)
        bytes = list->size;
    if (bytes < sizeof(SysCandidateList))
        return 0;
    // The offsets table must lie inside the list.
    if (list->count > (bytes - sizeof(SysCandidateList)) / 4)
        return 0;
    return bytes;
}

// Sends one page of the list along with the total count. Null means the list was malformed and no
// block was made.
uint32_t* ImeBuildCandidateRecord(const SysCandidateList* list, uint32_t bytes,
                                  const ImeCandidateOptions& options) {
    bytes = ImeCandidateListBytes(list, bytes);
    if (!bytes)
        return nullptr;
    const uint32_t count = list->count;

    ImeCandidatePage page;
    if (options.pagesByLength) {
        // Measured to the terminator, whereas CopyCandidate also stops at a space or control unit,
        // so the lengths may exceed what is sent. A bad offset counts as 0.
        auto* lengths = static_cast<uint32_t*>(MEM_ALLOC(count * sizeof(uint32_t)));
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t units = 0;
            lengths[i] = Candidate(list, bytes, i, &units) ? units : 0;
        }
        page = ImeCandidatePageByLength(lengths, count, list->selection);
        MemFree(lengths);
    } else {
        page = ImeCandidatePageOfList(options.lang, list->selection, list->pageStart, list->pageSize);
    }

    uint32_t* block = NewCandidateRecord();
    uint32_t written = 0;   // units
    uint32_t strings = 0;
    // A page start at or past the count leaves the record without strings, and a last page may
    // hold fewer than page.size; the number sent goes into its own word.
    for (uint32_t i = page.start; i < count && i - page.start < page.size && strings < IME_PAGE_MAX; ++i) {
        uint32_t units = 0;
        const char16_t* string = Candidate(list, bytes, i, &units);
        written = CopyCandidate(block, written, string, string ? units : 0);
        ++strings;
    }
    const bool selectionShown = options.showSelection;
    block[0] = options.vertical;
    block[1] = count;
    block[2] = options.layoutFlag;
    block[3] = selectionShown ? list->selection : uint32_t(-1);
    block[4] = page.start;
    block[5] = page.size;
    block[6] = strings;
    block[7] = written * 2;
    return block;
}

// Spreads the reading into one string per unit, each unit followed by a zero, hence 4 bytes per
// unit.
uint32_t* ImeBuildReadingRecord(uint32_t horizontal, const char16_t* reading, uint32_t units,
                                int32_t errorIndex) {
    if (units > IME_MAX_STRING)
        units = IME_MAX_STRING;
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(4 * sizeof(uint32_t) + 4 * units));
    block[0] = horizontal;
    block[1] = units;
    block[2] = uint32_t(errorIndex);
    block[3] = 4 * units;
    auto* out = reinterpret_cast<char16_t*>(block + 4);
    for (uint32_t i = 0; i < units; ++i) {
        out[2 * i] = reading[i];
        out[2 * i + 1] = 0;
    }
    return block;
}

// Packs head, text with terminator and clauses without gaps: five characters and two clauses take
// 32 + 12 + 24 = 68 bytes.
uint32_t* ImeBuildCompositionRecord(const ImeComp* comp) {
    const uint32_t textBytes = comp->units * 2;
    const uint32_t clauseBytes = comp->clauseCount * 12;
    auto* block = static_cast<uint32_t*>(MEM_ALLOC(8 * sizeof(uint32_t) + textBytes + clauseBytes));
    block[0] = comp->start;
    block[1] = comp->end;
    block[2] = comp->cursor;
    block[3] = comp->composing;
    block[4] = comp->interim;
    block[5] = comp->clauseCount;
    block[6] = textBytes;
    block[7] = clauseBytes;
    auto* out = reinterpret_cast<uint8_t*>(block + 8);
    MemCopy(out, comp->text, textBytes);
    out += textBytes;
    for (uint32_t i = 0; i < comp->clauseCount; ++i) {
        const uint32_t words[3] = {comp->clauses[i].start, comp->clauses[i].end, comp->clauses[i].attribute};
        // Copied as bytes, since an odd number of text units leaves the clauses off a 4-byte
        // boundary.
        MemCopy(out, words, sizeof(words));
        out += sizeof(words);
    }
    return block;
}

bool ImeIsHotKey(bool control, bool shift, uint32_t key) {
    static const struct {
        uint8_t control, shift, key;
    } kHotKeys[] = {
        {1, 0, 0x08}, {1, 0, 0x38}, {1, 0, 0x59}, {1, 0, 0x20}, {1, 0, 0x2E}, {0, 0, 0x5D}, {0, 0, 0x71},
        {0, 0, 0x72}, {0, 0, 0x73}, {0, 0, 0x74}, {0, 1, 0x75}, {1, 0, 0x76}, {0, 1, 0x76}, {0, 1, 0x77},
        {1, 0, 0x78}, {1, 0, 0x79}, {1, 1, 0x79}, {1, 0, 0x7A}, {1, 0, 0x7B},
    };
    // Control and shift must match a row exactly: key 0x76 is listed with either one, so holding
    // both does not match.
    for (const auto& row : kHotKeys)
        if (row.control == uint32_t(control) && row.shift == uint32_t(shift) && row.key == key)
            return true;
    return false;
}

// ---------------------------------------------------------------------------

void ImeCompReplace(ImeComp* comp, uint32_t start, uint32_t end, const char16_t* string, uint32_t units) {
    // Unchecked positions are fine here because Splice clamps them; end is then computed from the
    // clamped start. Unlike the two apply functions, this does not cut the string or touch the
    // composing state and cursor.
    comp->start = start;
    comp->end = end;
    Splice(comp, string, units);
    comp->end = comp->start + units;
}

// For candidates that arrive as separate strings. Each must be terminated or at least
// IME_MAX_STRING units long, as that limit is all CopyCandidate is told; a null entry becomes an
// empty string. The header words are taken over as given, so its count may exceed the strings
// sent.
uint32_t* ImeBuildCandidateRecordFromStrings(const ImeCandidateHeader& header, const char16_t* const* strings,
                                             uint32_t count) {
    uint32_t* block = NewCandidateRecord();
    uint32_t written = 0;
    uint32_t n = 0;
    for (; n < count && n < IME_PAGE_MAX; ++n)
        written = CopyCandidate(block, written, strings[n], IME_MAX_STRING);
    block[0] = header.vertical;
    block[1] = header.count;
    block[2] = header.layoutFlag;
    block[3] = header.selection;
    block[4] = header.pageStart;
    block[5] = header.pageSize;
    block[6] = n;
    block[7] = written * 2;
    return block;
}
