/*
 * Checks the record builders and the composition state with hand-made input, so it needs no input
 * method running. The composition tests drive one ImeComp through a run of calls in which each
 * call starts from the range the one before it left, so their order is part of what they check.
 * The candidate tests lay out a list in memory, build a record from it and read that back into
 * plain vectors for comparison. Blocks returned by the builders belong to the test and go back
 * through MemFree, while compositions are released by a smart pointer.
 */
#include "base/os/ime/imerecord.h"

#include "base/rtl/mem/mem.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drops the terminator that units counts: "ab" is held as 3 units and comes back as 2. It relies
// on units never being 0, which holds even for an empty text, where it is 1.
std::u16string Text(const ImeComp* comp) { return std::u16string(comp->text, comp->units - 1); }

// Sends the release through ImeCompDestroy, the counterpart of ImeCompCreate, since a plain delete
// would know nothing of the text buffer the struct points to.
struct CompDeleter {
    void operator()(ImeComp* comp) const { ImeCompDestroy(comp); }
};
using CompPtr = std::unique_ptr<ImeComp, CompDeleter>;

// Passes size() + 1 because the count takes in the terminator, which c_str() guarantees is there.
// The caret and the range stay as creation and ImeCompSetText leave them, so tests that depend on
// them set them first.
CompPtr MakeComp(const std::u16string& text) {
    CompPtr comp(ImeCompCreate());
    ImeCompSetText(comp.get(), text.c_str(), uint32_t(text.size() + 1));
    return comp;
}

// The low 16 bits must match as a whole: 0x0404 and 0x0C04 share their low byte, yet the second
// gives no language. The high word does not change the language, as the two Korean rows show. It
// does matter to the layout flag, but together with the language: the same 0xE006 gives 0 for
// Traditional and 1 for Simplified Chinese.
TEST(ImeRecord, LanguageOfLayout) {
    const struct {
        uintptr_t layout;
        uint32_t lang;
        uint32_t vertical;
        uint32_t layoutFlag;
    } cases[] = {
        {0x00000409, IME_LANG_NONE, 0, 1},
        {0xE0010412, IME_LANG_KOR, 0, 1},
        {0xE0200412, IME_LANG_KOR, 0, 1},
        {0xE0080404, IME_LANG_CHT, 1, 1},
        {0xE0060404, IME_LANG_CHT, 1, 0},   // device 6
        {0xE0060804, IME_LANG_CHS, 1, 1},
        {0xE0010411, IME_LANG_JPN, 1, 1},
        {0x00000C04, IME_LANG_NONE, 0, 1},  // Chinese, Hong Kong
        {0x00001004, IME_LANG_NONE, 0, 1},  // Chinese, Singapore
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const uint32_t lang = ImeLangFromLayout(c.layout);
        EXPECT_EQ(lang, c.lang);
        EXPECT_EQ(ImeVerticalFlag(lang, false), c.vertical);
        EXPECT_EQ(ImeLayoutFlag(lang, c.layout), c.layoutFlag);
    }
    // Being identified turns the vertical flag off for Simplified Chinese; for Traditional Chinese
    // the argument changes nothing.
    EXPECT_EQ(ImeVerticalFlag(IME_LANG_CHS, true), 0u);
    EXPECT_EQ(ImeVerticalFlag(IME_LANG_CHT, true), 1u);
}

// For Chinese the word is the mode index shifted up by 16 with bit 0 set, so mode 2 gives 0x20001.
// A conversion of 9 still counts as native because its lowest bit is set. Without that bit Chinese
// yields 0 in full, and the mode index is dropped with it.
TEST(ImeRecord, StatusWord) {
    const struct {
        bool open;
        uint32_t conversion;
        uint32_t lang;
        uint32_t mode;
        uint32_t word;
    } cases[] = {
        {false, 1, IME_LANG_JPN, 0, 0},
        {true, 0, IME_LANG_JPN, 0, 1},   // Japanese keeps open without the native bit
        {true, 9, IME_LANG_JPN, 3, 1},   // the mode index is Chinese only
        {true, 0, IME_LANG_KOR, 0, 0},
        {true, 1, IME_LANG_KOR, 0, 1},
        {true, 0, IME_LANG_CHS, 2, 0},
        {true, 1, IME_LANG_CHS, 2, 0x20001},
        {true, 9, IME_LANG_CHT, 5, 0x50001},
        {true, 0, IME_LANG_NONE, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImeStatusWord(c.open, c.conversion, c.lang, c.mode), c.word)
            << c.open << " " << c.conversion << " " << c.lang;
}

TEST(ImeRecord, SetTextKeepsATerminator) {
    CompPtr comp(ImeCompCreate());
    EXPECT_EQ(comp->units, 1u);
    EXPECT_EQ(comp->text[0], 0);
    const char16_t unterminated[] = {u'a', u'b'};
    // The count of 2 covers both letters and no terminator, so one is appended and units becomes
    // 3.
    ImeCompSetText(comp.get(), unterminated, 2);
    EXPECT_EQ(comp->units, 3u);
    EXPECT_EQ(Text(comp.get()), u"ab");
    // A null text with a count of 0 is a valid way to clear: what remains is the lone terminator,
    // not a null buffer.
    ImeCompSetText(comp.get(), nullptr, 0);
    EXPECT_EQ(comp->units, 1u);
    EXPECT_EQ(comp->text[0], 0);
}

TEST(ImeRecord, Splices) {
    auto comp = MakeComp(u"hello world");
    // Caret and range all sit at 6, just before "world", so the first splice inserts without
    // removing anything.
    ImeCompSetSelection(comp.get(), 6, 6, 6);
    // Composition typed in the middle, growing and shrinking.
    ImeCompApplyComposition(comp.get(), u"ab", 2, 1, IME_LANG_JPN);
    EXPECT_EQ(Text(comp.get()), u"hello abworld");
    EXPECT_EQ(comp->start, 6u);
    EXPECT_EQ(comp->end, 8u);
    // The cursor is kept as a position in the whole text: start 6 plus 1 within the string.
    EXPECT_EQ(comp->cursor, 7u);
    EXPECT_EQ(comp->composing, 1u);
    EXPECT_EQ(comp->interim, 0u);
    // The second composition replaces the units from 6 to 8 that the first one left as its range,
    // which is why "ab" disappears. The cursor becomes 6 + 4 = 10, and Korean sets interim where
    // Japanese left it 0.
    ImeCompApplyComposition(comp.get(), u"xyz1", 4, 4, IME_LANG_KOR);
    EXPECT_EQ(Text(comp.get()), u"hello xyz1world");
    EXPECT_EQ(comp->interim, 1u);
    EXPECT_EQ(comp->cursor, 10u);
    // A result then a new composition in one message: the result first.
    ImeCompApplyResult(comp.get(), u"R", 1);
    // The result took the place of 6 to 10 and the range collapsed behind it at 7. The next
    // composition therefore goes in after the "R" instead of overwriting it.
    EXPECT_EQ(comp->start, 7u);
    EXPECT_EQ(comp->end, 7u);
    EXPECT_EQ(comp->composing, 0u);
    ImeCompApplyComposition(comp.get(), u"n", 1, 1, IME_LANG_JPN);
    EXPECT_EQ(Text(comp.get()), u"hello Rnworld");
    EXPECT_EQ(comp->start, 7u);
    EXPECT_EQ(comp->end, 8u);
    // End without a result: the composed text stays.
    comp->clauseCount = 3;
    // The clause count was set by hand just before, to show that ending a composition clears it.
    // The range collapses to the old end, 8, so later input follows the text that stays.
    ImeCompEnd(comp.get());
    EXPECT_EQ(Text(comp.get()), u"hello Rnworld");
    EXPECT_EQ(comp->start, 8u);
    EXPECT_EQ(comp->end, 8u);
    EXPECT_EQ(comp->composing, 0u);
    EXPECT_EQ(comp->clauseCount, 0u);
}

TEST(ImeRecord, SpliceClampsPositionsOutsideTheText) {
    auto comp = MakeComp(u"abc");
    // All three positions lie past the 3 units of text. The range is pulled back to 3, so the
    // result is appended and the range ends at 4.
    ImeCompSetSelection(comp.get(), 50, 40, 60);
    ImeCompApplyResult(comp.get(), u"d", 1);
    EXPECT_EQ(Text(comp.get()), u"abcd");
    EXPECT_EQ(comp->start, 4u);
    // An end below the start is treated as an empty range at the start: "xy" goes in at 3 and
    // nothing between 1 and 3 is lost.
    ImeCompSetSelection(comp.get(), 0, 3, 1);   // end before start
    ImeCompApplyComposition(comp.get(), u"xy", 2, 9, IME_LANG_JPN);
    EXPECT_EQ(Text(comp.get()), u"abcxyd");
    EXPECT_EQ(comp->end, 5u);
    EXPECT_EQ(comp->cursor, 5u);   // cursor past the string stays at its end
}

TEST(ImeRecord, LongStringsAreCutAndTheTextGrows) {
    auto comp = MakeComp(u"");
    std::u16string longText(300, u'k');
    ImeCompApplyComposition(comp.get(), longText.c_str(), 300, 300, IME_LANG_JPN);
    // 300 units are cut to IME_MAX_STRING, 255, and the terminator makes 256.
    EXPECT_EQ(comp->units, 256u);
    for (int i = 0; i < 10; ++i)
        ImeCompApplyResult(comp.get(), longText.c_str(), 255);
    // The first result replaces the 255 units still being composed and the other nine are added
    // after it, so the total is ten strings and not eleven. The limit holds for one string, not
    // for the whole text, which has to grow its buffer here.
    EXPECT_EQ(comp->units, 10u * 255 + 1);
    EXPECT_EQ(comp->text[comp->units - 1], 0);
}

// A clause runs from one offset to the next and takes the attribute of its first unit, so the
// clause from 2 to 5 reads attrs[2]. The 9 at index 5 is outside the known values and becomes
// IME_ATTR_OTHER, 6. When the offsets end before the length, a closing clause with attribute 0
// fills the gap; "one offset" shows that this 0 is not read from attrs, whose first entry is 1.
// With 3 attributes, the clause starting at 5 has none and is left out.
TEST(ImeRecord, ClauseWalk) {
    const uint8_t attrs[] = {1, 1, 2, 2, 2, 9, 3, 3};
    const struct {
        const char* name;
        std::vector<uint32_t> offsets;
        uint32_t attributeCount;
        uint32_t length;
        std::vector<ImeClause> clauses;   // before adding start (4)
    } cases[] = {
        {"whole", {0, 2, 5, 8}, 8, 8, {{0, 2, 1}, {2, 5, 2}, {5, 8, 6}}},
        {"stops at the length", {0, 2, 8, 9}, 8, 8, {{0, 2, 1}, {2, 8, 2}}},
        {"last without length", {0, 2, 5}, 8, 8, {{0, 2, 1}, {2, 5, 2}, {5, 8, 0}}},
        {"attributes used up", {0, 2, 5, 8}, 3, 8, {{0, 2, 1}, {2, 5, 2}}},
        {"one offset", {0}, 8, 8, {{0, 8, 0}}},
        {"empty composition", {0}, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto comp = MakeComp(u"----xxxxxxxx");
        // The four dashes stand for text ahead of the composition. Input offsets count from the
        // composition, stored clauses from the start of the text, hence the + 4 in the checks
        // below.
        comp->start = 4;
        ImeCompSetClauses(comp.get(), c.offsets.data(), uint32_t(c.offsets.size()), attrs, c.attributeCount,
                          c.length);
        ASSERT_EQ(comp->clauseCount, c.clauses.size());
        for (size_t i = 0; i < c.clauses.size(); ++i) {
            EXPECT_EQ(comp->clauses[i].start, c.clauses[i].start + 4) << i;
            EXPECT_EQ(comp->clauses[i].end, c.clauses[i].end + 4) << i;
            EXPECT_EQ(comp->clauses[i].attribute, c.clauses[i].attribute) << i;
        }
    }
    auto comp = MakeComp(u"x");
    comp->clauseCount = 1;
    // Values that the call below could not produce from its arguments, so finding them afterwards
    // proves the clauses were left alone.
    comp->clauses[0] = {7, 8, 2};
    ImeCompSetClauses(comp.get(), nullptr, 0, attrs, 8, 8);
    EXPECT_EQ(comp->clauseCount, 1u);   // no offsets: unchanged
    EXPECT_EQ(comp->clauses[0].start, 7u);
}

// Pages are filled from the first candidate until the next would take the sum of lengths past 9.
// With lengths of 4, two fit (8) and a third would make 12, so pages start at 0, 2 and 4. The page
// returned is the one holding the selection, and an empty list gives an empty page.
TEST(ImeRecord, PagesByLength) {
    const struct {
        std::vector<uint32_t> lengths;
        uint32_t selection;
        uint32_t start, size;
    } cases[] = {
        {{2, 2, 2, 2}, 0, 0, 4},
        {{4, 4, 4, 4, 4}, 0, 0, 2},   // third pushes past 9: selection before it
        {{4, 4, 4, 4, 4}, 2, 2, 2},
        {{4, 4, 4, 4, 4}, 4, 4, 1},
        {{12, 1, 1}, 0, 0, 1},        // a long first candidate is a page of its own
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto page = ImeCandidatePageByLength(c.lengths.data(), uint32_t(c.lengths.size()), c.selection);
        EXPECT_EQ(page.start, c.start) << c.selection;
        EXPECT_EQ(page.size, c.size) << c.selection;
    }
}

// Korean keeps the page start it was given and just has the size capped at IME_PAGE_MAX. For
// Japanese the start follows the selection, and the cap has to come before that step: with 12 cut
// to 10, selection 23 falls on the page at 20. Selection 5 with page start 5 and size 9 must stay
// at 5, where counting whole pages from zero would give 0.
TEST(ImeRecord, PagesOfTheList) {
    const struct {
        uint32_t lang, selection, pageStart, pageSize;
        uint32_t start, size;
    } cases[] = {
        {IME_LANG_KOR, 3, 0, 9, 0, 9},
        {IME_LANG_KOR, 3, 0, 12, 0, 10},
        {IME_LANG_JPN, 23, 10, 10, 20, 10},
        {IME_LANG_JPN, 23, 10, 12, 20, 10},
        {IME_LANG_JPN, 5, 5, 9, 5, 9},    // selection at the page start
        {IME_LANG_JPN, 5, 0, 0, 0, 0},    // no page size: no division
    };
    for (const auto& c : cases) {
        const auto page = ImeCandidatePageOfList(c.lang, c.selection, c.pageStart, c.pageSize);
        EXPECT_EQ(page.start, c.start) << c.lang << " " << c.selection;
        EXPECT_EQ(page.size, c.size) << c.lang << " " << c.selection;
    }
}

// A candidate list as an input method writes it.
std::vector<uint8_t> CandidateListBytes(const std::vector<std::u16string>& strings, uint32_t selection, uint32_t pageStart,
                          uint32_t pageSize) {
    // The header is followed by a table of one 4-byte offset per string, then by the strings.
    // Offsets are in bytes from the start of the list.
    const uint32_t head = sizeof(SysCandidateList) + 4 * uint32_t(strings.size());
    std::vector<uint8_t> bytes(head);
    for (size_t i = 0; i < strings.size(); ++i) {
        const uint32_t offset = uint32_t(bytes.size());
        std::memcpy(bytes.data() + sizeof(SysCandidateList) + 4 * i, &offset, 4);
        const auto* p = reinterpret_cast<const uint8_t*>(strings[i].c_str());
        // Two bytes per unit, with the terminator included.
        bytes.insert(bytes.end(), p, p + 2 * (strings[i].size() + 1));
    }
    // Written last because the size word needs the final length, known once the strings are
    // appended.
    SysCandidateList list{uint32_t(bytes.size()), SYS_IME_CAND_READ, uint32_t(strings.size()), selection,
                          pageStart, pageSize};
    std::memcpy(bytes.data(), &list, sizeof(list));
    return bytes;
}

// The record's eight leading words, then its strings. In order the words are the vertical flag,
// the candidates in the whole list, the layout flag, the selection, the page start, the page size,
// the strings in this record and the bytes those strings take.
struct CandidateRecord {
    std::vector<uint32_t> head;
    std::vector<std::u16string> strings;
};

// Takes over the block: everything is copied out before MemFree, so callers must not use the
// pointer again. The block must not be null, since its head is read at once.
CandidateRecord ReadCandidateRecord(uint32_t* block) {
    CandidateRecord r;
    r.head.assign(block, block + 8);
    const auto* p = reinterpret_cast<const char16_t*>(block + 8);
    // The strings lie back to back with no offsets, so each one is found by stepping over the one
    // before and its terminator.
    for (uint32_t i = 0, at = 0; i < block[6]; ++i) {
        std::u16string s(p + at);
        at += uint32_t(s.size()) + 1;
        r.strings.push_back(s);
    }
    uint32_t units = 0;
    for (const auto& s : r.strings)
        units += uint32_t(s.size()) + 1;
    // The byte count must cover the strings and their terminators exactly.
    EXPECT_EQ(block[7], 2 * units);
    MemFree(block);
    return r;
}

// Gives "cA", "cB" and so on, each 3 units or 6 bytes with its terminator. Past 26 the second unit
// runs beyond 'Z', which does no harm: it stays above 32, where strings are cut.
std::vector<std::u16string> Numbered(int n) {
    std::vector<std::u16string> v;
    for (int i = 0; i < n; ++i)
        v.push_back(u"c" + std::u16string(1, char16_t(u'A' + i)));
    return v;
}

TEST(ImeRecord, CandidateRecords) {
    {   // Japanese, 30 candidates, page of 12 cut to 10, selection 23.
        auto bytes = CandidateListBytes(Numbered(30), 23, 10, 12);
        ImeCandidateOptions options{IME_LANG_JPN, 1, 1, false, true};
        const auto r = ReadCandidateRecord(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bytes.data()),
                                                    uint32_t(bytes.size()), options));
        // Capping the page at 10 puts selection 23 on the page starting at 20, so the first string
        // is number 20, "cU". Ten strings of 6 bytes make the final 60.
        EXPECT_EQ(r.head, (std::vector<uint32_t>{1, 30, 1, 23, 20, 10, 10, 60}));
        EXPECT_EQ(r.strings.front(), u"cU");
        EXPECT_EQ(r.strings.back(), std::u16string(u"c") + char16_t(u'A' + 29));
    }
    {   // Korean: no selection shown; the page stops at the list's end.
        auto bytes = CandidateListBytes(Numbered(5), 1, 0, 9);
        ImeCandidateOptions options{IME_LANG_KOR, 0, 1, false, false};
        const auto r = ReadCandidateRecord(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bytes.data()),
                                                    uint32_t(bytes.size()), options));
        // The page size stays 9 as given while the record holds the 5 strings that exist, so a
        // reader has to go by the seventh word, not the page size, to walk them.
        EXPECT_EQ(r.head, (std::vector<uint32_t>{0, 5, 1, uint32_t(-1), 0, 9, 5, 30}));
    }
    {   // Strings end at their first unit of 32 or less and at 255 units.
        auto bytes = CandidateListBytes({u"ab cd", u"\tx", std::u16string(300, u'z')}, 0, 0, 9);
        ImeCandidateOptions options{IME_LANG_CHT, 1, 0, false, true};
        const auto r = ReadCandidateRecord(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bytes.data()),
                                                    uint32_t(bytes.size()), options));
        ASSERT_EQ(r.strings.size(), 3u);
        EXPECT_EQ(r.strings[0], u"ab");
        EXPECT_EQ(r.strings[1], u"");
        EXPECT_EQ(r.strings[2], std::u16string(255, u'z'));
    }
    {   // Pages by length.
        // The page start 0 and size 9 in the list are overridden: 4 + 4 fits in 9, a third 4 does
        // not, so the page with selection 2 starts there and holds "ijkl" and "mn".
        auto bytes = CandidateListBytes({u"abcd", u"efgh", u"ijkl", u"mn"}, 2, 0, 9);
        ImeCandidateOptions options{IME_LANG_CHS, 0, 1, true, true};
        const auto r = ReadCandidateRecord(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bytes.data()),
                                                    uint32_t(bytes.size()), options));
        EXPECT_EQ(r.head[4], 2u);
        EXPECT_EQ(r.head[5], 2u);
        EXPECT_EQ(r.strings, (std::vector<std::u16string>{u"ijkl", u"mn"}));
    }
}

// Faults in the head or the offsets table refuse the whole list, while a bad string costs no more
// than that string. Each block damages its own copy, so the cases do not affect one another.
TEST(ImeRecord, MalformedCandidateListsAreRefusedOrCut) {
    ImeCandidateOptions options{IME_LANG_JPN, 1, 1, false, true};
    auto bytes = CandidateListBytes(Numbered(3), 0, 0, 9);
    auto* list = reinterpret_cast<SysCandidateList*>(bytes.data());
    EXPECT_EQ(ImeBuildCandidateRecord(list, 10, options), nullptr);   // shorter than its head
    EXPECT_EQ(ImeBuildCandidateRecord(nullptr, 0, options), nullptr);
    {
        auto empty = CandidateListBytes({}, 0, 0, 9);
        EXPECT_EQ(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(empty.data()),
                                          uint32_t(empty.size()), options),
                  nullptr);
    }
    {   // A size word smaller than the head does not make the rest readable.
        auto bad = bytes;
        reinterpret_cast<SysCandidateList*>(bad.data())->size = 1;
        EXPECT_EQ(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bad.data()),
                                          uint32_t(bad.size()), options),
                  nullptr);
    }
    {   // A count whose offsets run past the list.
        auto bad = bytes;
        reinterpret_cast<SysCandidateList*>(bad.data())->count = 1000;
        EXPECT_EQ(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bad.data()),
                                          uint32_t(bad.size()), options),
                  nullptr);
    }
    {   // An offset outside the list gives an empty string; an unterminated last one stops at the end.
        auto bad = bytes;
        // Far beyond this three-entry list, so following it would read outside the buffer.
        const uint32_t outside = 5000;
        std::memcpy(bad.data() + sizeof(SysCandidateList), &outside, 4);
        bad.erase(bad.end() - 2, bad.end());   // drop the last terminator
        reinterpret_cast<SysCandidateList*>(bad.data())->size = uint32_t(bad.size());
        const auto r = ReadCandidateRecord(ImeBuildCandidateRecord(reinterpret_cast<SysCandidateList*>(bad.data()),
                                                    uint32_t(bad.size()), options));
        EXPECT_EQ(r.strings, (std::vector<std::u16string>{u"", u"cB", u"cC"}));
    }
}

// The caller's header words pass through unchanged, even where they differ from the strings handed
// over: 40 candidates and a page size of 9 stay beside 4 strings. The byte count is 2 * 261 = 522,
// where a null string still takes one unit for its terminator.
TEST(ImeRecord, CandidateRecordFromStrings) {
    // Cut as the list's strings are; null strings are empty; ten at most.
    const std::u16string longest(300, u'z');
    std::vector<const char16_t*> strings = {u"ab cd", nullptr, u"\tx", longest.c_str()};
    const ImeCandidateHeader header = {1, 40, 0, 22, 20, 9};
    auto r = ReadCandidateRecord(ImeBuildCandidateRecordFromStrings(header, strings.data(), uint32_t(strings.size())));
    EXPECT_EQ(r.head, (std::vector<uint32_t>{1, 40, 0, 22, 20, 9, 4, 2 * (3 + 1 + 1 + 256)}));
    EXPECT_EQ(r.strings, (std::vector<std::u16string>{u"ab", u"", u"", std::u16string(255, u'z')}));

    // The pointers put into strings refer to these words, so words has to outlive the calls below.
    const auto words = Numbered(12);
    strings.clear();
    for (const auto& w : words)
        strings.push_back(w.c_str());
    r = ReadCandidateRecord(ImeBuildCandidateRecordFromStrings(header, strings.data(), 12));
    EXPECT_EQ(r.head[6], 10u);
    EXPECT_EQ(r.strings.back(), u"cJ");
    // No strings still give a record, a bare head with zero counts, unlike
    // ImeBuildCandidateRecord, which returns null for an empty list.
    r = ReadCandidateRecord(ImeBuildCandidateRecordFromStrings(header, nullptr, 0));
    EXPECT_EQ(r.head[6], 0u);
    EXPECT_EQ(r.head[7], 0u);
}

// Both ends are first brought inside the text, and the new range is the start plus the inserted
// length. For "abc" with 7 to 9, the start becomes 3 and "X" is appended, leaving 3 to 4. An empty
// string makes this a plain deletion.
TEST(ImeRecord, Replace) {
    const struct {
        const char16_t* text;
        uint32_t start, end;
        const char16_t* string;
        const char16_t* after;
        uint32_t newStart, newEnd;
    } cases[] = {
        {u"abcde", 2, 4, u"XY", u"abXYe", 2, 4},
        {u"abcde", 1, 1, u"XYZ", u"aXYZbcde", 1, 4},
        {u"abcde", 0, 5, u"", u"", 0, 0},
        {u"abc", 7, 9, u"X", u"abcX", 3, 4},     // kept inside the text
        {u"abc", 2, 1, u"X", u"abXc", 2, 3},     // an end before the start removes nothing
    };
    for (const auto& c : cases) {
        // Narrows the text unit by unit for the failure message, which is enough because the cases
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        CompPtr comp = MakeComp(c.text);
        ImeCompReplace(comp.get(), c.start, c.end, c.string, uint32_t(std::char_traits<char16_t>::length(c.string)));
        EXPECT_EQ(Text(comp.get()), c.after);
        EXPECT_EQ(comp->start, c.newStart);
        EXPECT_EQ(comp->end, c.newEnd);
    }
}

TEST(ImeRecord, ReadingRecord) {
    uint32_t* block = ImeBuildReadingRecord(1, u"abc", 3, -1);
    EXPECT_EQ(block[0], 1u);
    EXPECT_EQ(block[1], 3u);
    EXPECT_EQ(block[2], uint32_t(-1));
    // Each reading unit is stored with a zero unit after it, so 3 units take 3 * 4 = 12 bytes,
    // although the second word still says 3.
    EXPECT_EQ(block[3], 12u);
    const auto* units = reinterpret_cast<const char16_t*>(block + 4);
    // The length is given explicitly because the zeros inside the literal would otherwise end the
    // string at "a".
    EXPECT_EQ(std::u16string(units, 6), std::u16string(u"a\0b\0c\0", 6));
    MemFree(block);
}

TEST(ImeRecord, CompositionRecord) {
    auto comp = MakeComp(u"ab");
    ImeCompSetSelection(comp.get(), 1, 1, 1);
    ImeCompApplyComposition(comp.get(), u"xyz", 3, 2, IME_LANG_JPN);
    const uint32_t offsets[] = {0, 1, 3};
    const uint8_t attrs[] = {1, 2, 2};
    ImeCompSetClauses(comp.get(), offsets, 3, attrs, 3, 3);
    uint32_t* block = ImeBuildCompositionRecord(comp.get());
    // "xyz" goes in at 1, giving a range of 1 to 4 and a cursor of 1 + 2 = 3; then come composing
    // 1, interim 0 and 2 clauses. "axyzb" with its terminator takes 12 bytes, and two clauses of
    // three words take 24.
    EXPECT_EQ(std::vector<uint32_t>(block, block + 8), (std::vector<uint32_t>{1, 4, 3, 1, 0, 2, 12, 24}));
    const auto* text = reinterpret_cast<const char16_t*>(block + 8);
    EXPECT_EQ(std::u16string(text, 6), std::u16string(u"axyzb\0", 6));
    uint32_t clauses[6];
    // The clauses follow directly after the 12 bytes of text. Offsets 0, 1 and 3 become 1 to 2 and
    // 2 to 4 once the composition's start of 1 is added.
    std::memcpy(clauses, reinterpret_cast<const uint8_t*>(block + 8) + 12, sizeof(clauses));
    EXPECT_EQ(std::vector<uint32_t>(clauses, clauses + 6), (std::vector<uint32_t>{1, 2, 1, 2, 4, 2}));
    MemFree(block);
}

// Modifiers must match exactly, not merely be present: 0x08 is hot with control but not with
// control and shift together, and 0x5D is hot until control is held. 0x76 accepts either modifier
// alone but not both, whereas 0x79 is hot with both.
TEST(ImeRecord, HotKeys) {
    const struct {
        bool control, shift;
        uint32_t key;
        bool hot;
    } cases[] = {
        {true, false, 0x08, true},  {false, false, 0x08, false}, {true, true, 0x08, false},
        {false, false, 0x5D, true}, {true, false, 0x5D, false},  {false, true, 0x75, true},
        {false, false, 0x75, false}, {true, false, 0x76, true},  {false, true, 0x76, true},
        {true, true, 0x76, false},  {true, true, 0x79, true},    {true, false, 0x7B, true},
        {false, false, 0x41, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImeIsHotKey(c.control, c.shift, c.key), c.hot) << c.control << c.shift << " " << c.key;
}

}  // namespace
