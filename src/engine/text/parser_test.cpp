/*
 * Checks CParser, and through it the encoders and TextValidateCoded, on coded texts that are
 * written out unit by unit or built by the TextEncode family. One group of tests validates
 * well-formed and broken texts, in blocks where an overrun would show. Another follows the
 * resolving cycle: CollectIds names the segments that can be resolved, Substitute replaces them
 * and names the parents this freed, until one literal segment remains. In the unit lists a number
 * is a run of digits in base 0x7F00, each stored plus 0x0100, with 0x8000 set on every digit but
 * the last: 0x8101, 0x0100 is 1 * 0x7F00 + 0.
 */
#include "engine/text/parser.h"
#include "engine/text/text.h"
#include "engine/text/text_test_util.h"
#include "testing/zv_test.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using ParserTest = TextTest;

// A complete text in a heap block of exactly its size, so that a read past
// its end is caught by the address checker.
struct ExactText {
    // Allocates exactly units.size() units with no spare terminator, unlike c_str(), which has a
    // readable 0 after the last unit. An empty string still gives a non-null pointer, with Begin()
    // equal to End().
    explicit ExactText(const std::u16string& units) : count(units.size()), data(new char16_t[units.size()]) {
        std::copy(units.begin(), units.end(), data.get());
    }
    // Begin() and End() point into the block this object owns, so they must not be used after it
    // is gone.
    const char16_t* Begin() const { return data.get(); }
    const char16_t* End() const { return data.get() + count; }

    size_t count;
    std::unique_ptr<char16_t[]> data;
};

// True only when validation consumes the whole block. A null result never equals End(), and
// neither does a stop before the last unit, so both count as invalid.
bool Valid(const std::u16string& units, uint32_t flags = 0) {
    ExactText text(units);
    return CParser::Validate(text.Begin(), text.End(), false, flags) == text.End();
}

// Each vector differs from a valid one in a unit or two, so a failure points at a single grammar
// rule.
TEST_F(ParserTest, GrammarVectors) {
    EXPECT_TRUE(Valid(Coded({0x0105, 0x0000})));
    EXPECT_FALSE(Valid(Coded({0x0105})));
    EXPECT_FALSE(Valid(Coded({0x0105, 0x0000, 0x0000})));
    EXPECT_FALSE(Valid(Coded({0x0005, 0x0000})));
    // A unit with WORD_BIT_MORE after the id starts a key.
    EXPECT_TRUE(Valid(Coded({0x0105, 0x8101, 0x0100, 0x0000})));
    // Three key digits 1, 0, 0 make 1 * 0x7F00 * 0x7F00. The id before them is complete at 0x0105
    // because that unit lacks the 0x8000 bit.
    std::u16string keyed = Coded({0x0105, 0x8101, 0x8100, 0x0100, 0x0000});
    EXPECT_EQ(CParser::FindKey(keyed.data(), keyed.data() + keyed.size(), 5), 0x7F00ull * 0x7F00);
    // ... and a unit without it is an argument: string 5, number 5 of type 1.
    std::u16string argument = Coded({0x0105, 0x0101, 0x0105, 0x0000});
    EXPECT_TRUE(Valid(argument));
    EXPECT_EQ(CParser::FindKey(argument.data(), argument.data() + argument.size(), 5), 0u);
    // Literal characters: a line feed is one, a unit 5 is not.
    EXPECT_TRUE(Valid(Coded({0x0105, 0x0107, 0x000A, 0x0001, 0x0000})));
    EXPECT_FALSE(Valid(Coded({0x0105, 0x0107, 0x0005, 0x0001, 0x0000})));
    // 0x0100 and 0x0110 lie just outside the argument units on either side: types run from 1 to
    // 15, so types 0 and 16 are refused.
    EXPECT_FALSE(Valid(Coded({0x0105, 0x0100, 0x0000})));
    EXPECT_FALSE(Valid(Coded({0x0105, 0x0110, 0x0000})));
    // Literal segments, with or without CONCAT_CODED before what follows.
    EXPECT_TRUE(Valid(Coded({0x0003, 'a', 0x0001, 0x0105, 0x0000})));
    EXPECT_TRUE(Valid(Coded({0x0105, 0x0003, 'a', 0x0001, 0x0002, 0x0106, 0x0000})));
    // A nested text of only a literal segment, and an empty one.
    EXPECT_TRUE(Valid(Coded({0x0105, 0x010A, 0x0003, 'a', 0x0001, 0x0001, 0x0000})));
    EXPECT_TRUE(Valid(Coded({0x0105, 0x010A, 0x0001, 0x0000})));
}

// What validation refuses. plain: the non-asserting form on exactly these
// units; gate: TextValidateCoded, which finds the end by the first unit 0.
TEST_F(ParserTest, RefusalTable) {
    // The two verdicts differ in both directions. The plain form knows the block's end and insists
    // on a terminator in its last unit, while the gate stops at the first 0 but adds the rules for
    // outside text and for how a text may begin.
    struct Row {
        const char* what;
        std::u16string units;
        bool plain;
        bool gate;
    };
    // One segment with TEXT_NESTING_MAX + 1 further segments nested inside one another.
    std::u16string deep;
    deep.push_back(0x0105);
    for (uint32_t i = 0; i < TEXT_NESTING_MAX + 1; ++i) {
        deep.push_back(0x010A);
        deep.push_back(0x0105);
    }
    // As many closing units as openings, so the text is balanced and depth is the only reason to
    // refuse it.
    for (uint32_t i = 0; i < TEXT_NESTING_MAX + 1; ++i)
        deep.push_back(0x0001);
    deep.push_back(0x0000);

    // The overflow rows sit right at the limit: digits 4, 0x0808, 0x0800 give 4 * 32512 * 32512 +
    // 2056 * 32512 + 2048 = 4294967296, one more than 32 bits hold. With 0x08FF as the last unit
    // the value is 4294967295, which the plain form takes as an id and the gate refuses.
    const Row rows[] = {
        {"empty text", Coded({0x0000}), true, false},
        {"no terminator", Coded({0x0105}), false, true},
        {"units after the terminator", Coded({0x0105, 0x0000, 0x0000}), false, true},
        {"id unit below the digits", Coded({0x0005, 0x0000}), false, false},
        {"begins with CONCAT_CODED", Coded({0x0002, 0x0105, 0x0000}), true, false},
        {"begins with a literal segment", Coded({0x0003, 'a', 0x0001, 0x0000}), true, false},
        {"id without its last digit", Coded({0x8103, 0x0000}), false, false},
        {"argument unit 256", Coded({0x0105, 0x0100, 0x0000}), false, false},
        {"argument unit 272", Coded({0x0105, 0x0110, 0x0000}), false, false},
        {"argument unit 4", Coded({0x0105, 0x0004, 0x0000}), false, false},
        {"number argument missing", Coded({0x0105, 0x0101, 0x0000}), false, false},
        {"literal character 9", Coded({0x0105, 0x0107, 0x0009, 0x0001, 0x0000}), false, false},
        {"literal never closed", Coded({0x0105, 0x0107, 'a', 0x0000}), false, false},
        {"literal segment never closed", Coded({0x0105, 0x0003, 'a', 0x0000}), false, false},
        {"nested text never closed", Coded({0x0105, 0x010A, 0x0106, 0x0000}), false, false},
        {"ends with TERM_INTERMEDIATE", Coded({0x0105, 0x0001}), false, false},
        {"TERM_INTERMEDIATE before the end", Coded({0x0105, 0x0001, 0x0000}), false, false},
        {"id past 32 bits", Coded({0x8104, 0x8908, 0x0900, 0x0000}), false, false},
        {"id of four digits", Coded({0x8101, 0x8100, 0x8100, 0x0100, 0x0000}), false, false},
        {"number argument past 32 bits", Coded({0x0105, 0x0101, 0x8104, 0x8908, 0x0900, 0x0000}), false, false},
        {"key past 64 bits", Coded({0x0105, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0x0000}), false, false},
        {"key of six digits", Coded({0x0105, 0x8101, 0x8100, 0x8100, 0x8100, 0x8100, 0x0100, 0x0000}), false, false},
        {"nesting too deep", deep, false, false},
        {"string id past the string files", Coded({0x8103, 0x0BCB, 0x0000}), true, false},
        {"largest 32-bit string id", Coded({0x8104, 0x8908, 0x08FF, 0x0000}), true, false},
        {"nested string id out of range", Coded({0x0105, 0x010A, 0x8104, 0x8908, 0x08FF, 0x0001, 0x0000}), true, false},
        {"literal ending in a lone escape", Coded({0x0105, 0x0107, 'a', '\\', 0x0001, 0x0000}), true, false},
        {"literal segment ending in a lone escape", Coded({0x0003, '\\', 0x0001, 0x0105, 0x0000}), true, false},
        {"literal of one escape", Coded({0x0105, 0x0109, '\\', 0x0001, 0x0000}), true, false},
    };
    for (const Row& row : rows) {
        // c_str() puts a 0 after the units. That is why the row without a terminator passes here,
        // and why the row with an extra 0 is measured only up to its first one.
        EXPECT_EQ(TextValidateCoded(row.units.c_str()), row.gate) << row.what;
        EXPECT_EQ(Valid(row.units), row.plain) << row.what;
    }

    // What the gate still lets through, right at its limits.
    std::u16string nestedMax;
    // The same shape as the refused deep text with one level less, which pins the limit from the
    // accepted side.
    nestedMax.push_back(0x0105);
    for (uint32_t i = 0; i < TEXT_NESTING_MAX; ++i) {
        nestedMax.push_back(0x010A);
        nestedMax.push_back(0x0105);
    }
    for (uint32_t i = 0; i < TEXT_NESTING_MAX; ++i)
        nestedMax.push_back(0x0001);
    nestedMax.push_back(0x0000);
    // Partners of the refused rows: id digits 3 and 0x0ACA give 3 * 32512 + 2762 = 100298, and one
    // more is refused above. Escapes are read in pairs, so a literal may end in a backslash if
    // that one is itself escaped.
    const std::u16string accepted[] = {
        Coded({0x8103, 0x0BCA, 0x0000}),                           // TEXT_STRING_NONE
        Coded({0x0105, 0x0101, 0x8104, 0x8908, 0x08FF, 0x0000}),   // number 0xFFFFFFFF
        Coded({0x0105, 0x0107, 'a', '\\', '\\', 0x0001, 0x0000}),  // an escaped escape
        Coded({0x0105, 0x0107, '\\', ']', 0x0001, 0x0000}),
        Coded({0x0105, 0x8102, 0xFFFF, 0xFFFF, 0xFFFF, 0x7FFF, 0x0000}),   // a key near the top
        nestedMax,
    };
    for (const std::u16string& units : accepted)
        EXPECT_TRUE(TextValidateCoded(units.c_str())) << ::testing::PrintToString(Units(units.begin(), units.end()));
    EXPECT_FALSE(TextValidateCoded(nullptr));
}

// Every prefix of a valid text, in a block of exactly its size, is refused
// without reading past the block; so is every text cut before or at each
// of its units, and every unit replaced by each control unit.
TEST_F(ParserTest, NonAssertingFormNeverReadsPastTheEnd) {
    TArray<char16_t> built;
    std::u16string inner = Coded({0x0107, 0x0003, 'x', 0x0001, 0x0000});
    // Mixes the argument kinds and uses numbers of several units, so that cuts also fall inside a
    // number: the id takes three units, and 100000 takes two, 0x8103 and 0x0AA0 (3 * 32512 +
    // 2464).
    TextEncodeBuf(&built, 0xFFFFFFFF, 1, 100000u, 7, u"a[b]\\", 10, inner.c_str(), 13, 77u, 0);
    std::u16string keyed = Coded({0x0109, 0x8110, 0x8120, 0x0130, 0x0000});
    TextAppendBufCoded(&built, keyed.c_str());
    std::u16string full(built.begin(), built.end());
    ASSERT_TRUE(Valid(full));
    // Starts with the empty block and ends with the text that lacks only its final 0.
    for (size_t n = 0; n < full.size(); ++n) {
        ExactText prefix(full.substr(0, n));
        EXPECT_EQ(CParser::Validate(prefix.Begin(), prefix.End(), false), nullptr) << n;
        EXPECT_EQ(CParser::Validate(prefix.Begin(), prefix.End(), false, PARSER_VALIDATE_OUTSIDE), nullptr) << n;
    }
    // The last unit is left alone: the gate below looks for a 0 to find the end, and without that
    // one it would run out of the block.
    for (size_t i = 0; i + 1 < full.size(); ++i) {
        for (char16_t unit : {TERM_FINAL, TERM_INTERMEDIATE, CONCAT_CODED, CONCAT_LITERAL, char16_t(0x8000)}) {
            std::u16string changed = full;
            changed[i] = unit;
            ExactText text(changed);
            const char16_t* end = CParser::Validate(text.Begin(), text.End(), false);
            // A changed unit may still leave a valid text, so a non-null result is allowed as long
            // as it lies within the block.
            EXPECT_TRUE(end == nullptr || (end > text.Begin() && end <= text.End())) << i;
            // The gate measures with the terminator it finds.
            TextValidateCoded(text.Begin());
        }
    }
}

// The second argument of each EXPECT_ASSERT is the source text of the expected check, so rewording
// a condition in the parser means changing it here too.
TEST_F(ParserTest, AssertingFormDumpsAndNamesTheCheck) {
    std::u16string bad = Coded({0x0105, 0x0107, 0x0005, 0x0001, 0x0000});
    EXPECT_ASSERT(CParser::Validate(bad.data(), bad.data() + bad.size(), true),
                  "(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
    std::u16string open = Coded({0x0105});
    EXPECT_ASSERT(CParser::Validate(open.data(), open.data() + open.size(), true), "data < term");
    std::u16string after = Coded({0x0105, 0x0000, 0x0000});
    EXPECT_ASSERT(CParser::Validate(after.data(), after.data() + after.size(), true), "data + 1 == term");
    std::u16string param = Coded({0x0105, 0x0110, 0x0000});
    EXPECT_ASSERT(CParser::Validate(param.data(), param.data() + param.size(), true), "IsParam(data)");
}

TEST_F(ParserTest, CollectGivesInnermostSegmentsAndSubstituteReportsTheirParents) {
    // String 1 (A) with the nested text of string 2 (B).
    TArray<char16_t> text;
    TextEncodeBuf(&text, 1, 10, TextEncodeId(2), 0);
    TArray<TextStringId> ids;
    CParser::CollectIds(text.Ptr(), text.Term(), &ids);
    EXPECT_EQ(std::vector<TextStringId>(ids.begin(), ids.end()), std::vector<TextStringId>{2});

    // CollectIds and Substitute append to ids, so the list is emptied before each step to show
    // that step's ids alone.
    ids.SetCount(0);
    TArray<char16_t> step;
    CParser::Substitute(text.Ptr(), text.Term(), 2, u"bee", &step, &ids);
    // The first 0x0001 closes the new literal segment, the second the nested text around it.
    // Substitute must keep both, or the parent would be left open.
    EXPECT_EQ(UnitsOf(step), (Units{0x0101, 0x010A, 0x0003, 'b', 'e', 'e', 0x0001, 0x0001, 0x0000}));
    EXPECT_EQ(std::vector<TextStringId>(ids.begin(), ids.end()), std::vector<TextStringId>{1});
    ASSERT_TRUE(CParser::Validate(step.Ptr(), step.Term(), false) == step.Term());

    // A string of the wrong id changes nothing and reports nothing.
    ids.SetCount(0);
    TArray<char16_t> same;
    // Segment 2 could be resolved already before this call, so it is not reported again: only
    // segments freed by the step itself are.
    CParser::Substitute(text.Ptr(), text.Term(), 3, u"x", &same, &ids);
    EXPECT_EQ(UnitsOf(same), UnitsOf(text));
    EXPECT_EQ(ids.Count(), 0u);

    // A is filled in last: %str1% takes the nested text's characters.
    ids.SetCount(0);
    TArray<char16_t> done;
    CParser::Substitute(step.Ptr(), step.Term(), 1, u"<%str1%>", &done, &ids);
    EXPECT_EQ(UnitsOf(done), (Units{0x0003, '<', 'b', 'e', 'e', '>', 0x0001, 0x0000}));
    EXPECT_EQ(ids.Count(), 0u);
    TextReleaseBuffers();
}

// The return value is independent of the ids: a key counts at any depth, even on a segment whose
// own id is not collected yet.
TEST_F(ParserTest, CollectTellsWhetherAnySegmentHasAKey) {
    struct {
        const char* name;
        std::u16string text;
        bool keyed;
    } const cases[] = {
        {"no key", Coded({0x0105, 0x0101, 0x0105, 0x0000}), false},
        {"key on the head", Coded({0x0105, 0x8101, 0x0100, 0x0000}), true},
        {"key in a nested text", Coded({0x0105, 0x010A, 0x0106, 0x8101, 0x0100, 0x0001, 0x0000}), true},
        {"key after a literal segment", Coded({0x0003, 'a', 0x0001, 0x0106, 0x8101, 0x0100, 0x0000}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TArray<TextStringId> ids;
        EXPECT_EQ(CParser::CollectIds(c.text.data(), c.text.data() + c.text.size(), &ids), c.keyed);
    }
}

TEST_F(ParserTest, CollectOrderAndRepeats) {
    // 1(2(3), 4) + 5 + 3: innermost first within each segment, once per
    // occurrence, and a parent waits while any child is coded.
    TArray<char16_t> text;
    const char16_t* two = TextEncode(2, 10, TextEncodeId(3), 0);
    TextEncodeBuf(&text, 1, 10, two, 11, TextEncodeId(4), 0);
    TextAppendBufId(&text, 5);
    TextAppendBufId(&text, 3);
    TArray<TextStringId> ids;
    // 2 waits for 3, and 1 waits for 2 and 4, so neither appears. The second 3 is the separate
    // segment at the end.
    CParser::CollectIds(text.Ptr(), text.Term(), &ids);
    EXPECT_EQ(std::vector<TextStringId>(ids.begin(), ids.end()), (std::vector<TextStringId>{3, 4, 5, 3}));

    // Both 3s go at once; 2 becomes ready, 1 still waits for 4.
    ids.SetCount(0);
    TArray<char16_t> step;
    CParser::Substitute(text.Ptr(), text.Term(), 3, u"c", &step, &ids);
    EXPECT_EQ(std::vector<TextStringId>(ids.begin(), ids.end()), (std::vector<TextStringId>{2}));
    ids.SetCount(0);
    TArray<char16_t> next;
    // Nothing is reported, because 1 still holds the coded segment 2. The order in which siblings
    // are resolved does not matter; the last one frees the parent.
    CParser::Substitute(step.Ptr(), step.Term(), 4, u"d", &next, &ids);
    EXPECT_EQ(ids.Count(), 0u);
    TArray<char16_t> last;
    CParser::Substitute(next.Ptr(), next.Term(), 2, u"b", &last, &ids);
    EXPECT_EQ(std::vector<TextStringId>(ids.begin(), ids.end()), (std::vector<TextStringId>{1}));
    TextReleaseBuffers();
}

TEST_F(ParserTest, FindKeyTakesTheLastSegmentAtAnyDepth) {
    // 7 with key K1, nested 7 with key K2, then 7 without a key.
    std::u16string text = Coded({0x0107, 0x8102, 0x0100, 0x010A, 0x0107, 0x8103, 0x0100, 0x0001, 0x0000});
    EXPECT_EQ(CParser::FindKey(text.data(), text.data() + text.size(), 7), 3ull * 0x7F00);
    EXPECT_EQ(CParser::FindKey(text.data(), text.data() + text.size(), 8), 0u);
    // A later segment without a key gives 0 and does not fall back to the 2 * 0x7F00 of the
    // earlier one.
    std::u16string then = Coded({0x0107, 0x8102, 0x0100, 0x0002, 0x0107, 0x0000});
    EXPECT_EQ(CParser::FindKey(then.data(), then.data() + then.size(), 7), 0u);
}

// Resolves a text of one segment and returns the characters of the resulting literal. The id is
// taken from the first unit alone, so coded must have an id below 0x7F00, and its nested texts may
// hold only literal segments.
std::u16string Fill(const char16_t* string, const char16_t* coded) {
    std::u16string units(coded, coded + std::char_traits<char16_t>::length(coded) + 1);
    TArray<char16_t> dest;
    TArray<TextStringId> ids;
    CParser::Substitute(units.data(), units.data() + units.size(), TextStringId(units[0] - WORD_VALUE_BASE), string,
                        &dest, &ids);
    // One literal segment: its characters.
    EXPECT_EQ(dest[0], CONCAT_LITERAL);
    EXPECT_EQ(dest[dest.Count() - 2], TERM_INTERMEDIATE);
    // Drops the opening CONCAT_LITERAL in front and the TERM_INTERMEDIATE and TERM_FINAL behind;
    // an empty literal has just these three units and gives an empty string.
    return std::u16string(dest.Ptr() + 1, dest.Term() - 2);
}

// Placeholders num1 to num6 read argument types 1 to 6; str1 to str3 read a literal of types 7 to
// 9 or a nested text of types 10 to 12. Names are matched without regard to case, the first of two
// equal types wins, and an unknown name or a missing argument leaves nothing. An unclosed
// placeholder drops the rest of the string. In %num1%%num1% the middle pair is a close and an
// open, not an escaped percent sign.
TEST_F(ParserTest, PlaceholderFilling) {
    struct Case {
        const char16_t* string;
        const char16_t* coded;
        std::u16string expect;
    } cases[] = {
        {u"%num1% %str1%", TextEncode(5, 1, 2u, 7, u"gold", 0), u"2[plur] gold"},
        {u"%num1% %str1%", TextEncode(5, 1, 1u, 7, u"gold", 0), u"1[sing] gold"},
        {u"%NUM1%", TextEncode(5, 1, 0u, 0), u"0[plur]"},
        {u"%num1%", TextEncode(5, 1, 1234567u, 0), u"1[sep]234[sep]567[plur]"},
        {u"%num2%", TextEncode(5, 2, 999u, 0), u"999[plur]"},
        {u"%num6%", TextEncode(5, 6, 1000u, 0), u"1[sep]000[plur]"},
        {u"%num1%", TextEncode(5, 1, 4294967295u, 0), u"4[sep]294[sep]967[sep]295[plur]"},
        {u"100%%", TextEncode(5, 0), u"100%"},
        {u"a%other%b", TextEncode(5, 0), u"ab"},
        {u"a%num1x%b", TextEncode(5, 1, 3u, 0), u"ab"},
        {u"a%num%b", TextEncode(5, 1, 3u, 0), u"ab"},
        {u"cut %num1 here", TextEncode(5, 1, 3u, 0), u"cut "},
        {u"%num1%%num1%", TextEncode(5, 1, 3u, 1, 4u, 0), u"3[plur]3[plur]"},
        {u"[%num3%]", TextEncode(5, 1, 3u, 0), u"[]"},
        {u"%str2%,%str3%", TextEncode(5, 8, u"b", 12, Coded({0x0003, 'c', 0x0001, 0x0000}).c_str(), 0), u"b,c"},
        {u"%str1%", TextEncode(5, 7, u"[x]", 0), u"\\[x\\]"},
        {u"%str1%", TextEncode(5, 13, 77u, 0), u""},
    };
    // The array holds the results of many TextEncode calls at once, so the buffers are released
    // only after the loop. Printing four units stays inside every string, the shortest having
    // five.
    for (const Case& c : cases)
        EXPECT_EQ(Fill(c.string, c.coded), c.expect) << ::testing::PrintToString(Units(c.string, c.string + 4));
    TextReleaseBuffers();
}

TEST_F(ParserTest, StringControlUnitsCannotBreakTheText) {
    // Built piece by piece because b is a hex digit: written as one literal with a \x escape, the
    // 5 and the b would merge into a single character.
    std::u16string string = u"a";
    string.push_back(0x0005);
    string.push_back(u'b');
    std::u16string filled = Fill(string.c_str(), TextEncodeId(5));
    // Unit 5 is below the literal characters and would make the result fail validation, so it must
    // come out as 0x1A.
    EXPECT_EQ(filled, (std::u16string{u'a', char16_t(0x1A), u'b'}));
    TextReleaseBuffers();
}

TEST_F(ParserTest, EncodersValidatorAndSubstituteRoundTrip) {
    // Numbers at the digit boundaries and literals with every escaped
    // character, through the encoder, the gate and a substitution.
    const uint32_t numbers[] = {0, 1, 0x7EFF, 0x7F00, 0x7F01, 32512u * 32512u - 1, 32512u * 32512u, 0xFFFFFFFF};
    // 0x7EFF is the largest one-digit value and 0x7F00 the first with two; 32512 * 32512 - 1 is
    // the largest with two and the next the first with three.
    for (uint32_t n : numbers) {
        const char16_t* coded = TextEncode(42, 1, n, 7, u"\\[]x", 0);
        ASSERT_TRUE(TextValidateCoded(coded)) << n;
        std::u16string expect;
        std::string digits = std::to_string(n);
        for (size_t i = 0; i < digits.size(); ++i) {
            // Puts a separator wherever a multiple of three digits remains, but not in front:
            // 32512 becomes 32[sep]512, as three digits remain at index 2.
            if (i && (digits.size() - i) % 3 == 0)
                expect += u"[sep]";
            expect.push_back(char16_t(digits[i]));
        }
        expect += n == 1 ? u"[sing]" : u"[plur]";
        // The backslash and both brackets each gain a backslash and x stays as it is, so the four
        // characters of the argument come back as seven.
        expect += u"|\\\\\\[\\]x";
        EXPECT_EQ(Fill(u"%num1%|%str1%", coded), expect) << n;
    }
    TextReleaseBuffers();
}

}  // namespace
