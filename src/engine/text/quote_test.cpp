// Quoting literal arguments for markup: every literal, at any depth, gets
// "<quote=N>" in front of its characters; everything else is copied as it
// stands.
#include "engine/text/quote.h"

#include "engine/text/textfixup.h"

#include "engine/text/text.h"
#include "engine/text/text_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ids are written as numbers whose digits are offset by WORD_VALUE_BASE, so id 5 is the single
// unit 261. It lacks WORD_BIT_MORE, which is what makes CopyNumber stop after one unit.
constexpr uint16_t ID_5 = WORD_VALUE_BASE + 5;
constexpr uint16_t ID_6 = WORD_VALUE_BASE + 6;
// Argument units are 256 plus the type: 257 is a number, 263 and 264 are literals, 266 opens a
// nested text. QuoteText branches on them, so STR1 and STR2 lead to CopyQuotedLiteral and SEG1 to
// a recursive call.
constexpr uint16_t NUM1 = WORD_VALUE_BASE + 1;
constexpr uint16_t STR1 = WORD_VALUE_BASE + 7;
constexpr uint16_t STR2 = WORD_VALUE_BASE + 8;
constexpr uint16_t SEG1 = WORD_VALUE_BASE + 10;

std::u16string U(std::initializer_list<uint16_t> units) { return Coded(units); }

// Widens char by char, which is enough for the ASCII tag text built below; other bytes would not
// be converted.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Both strings are written with their ending 0, so the comparison covers the terminator as well;
// name identifies the row when it fails.
struct QuoteCase {
    const char* name;
    std::u16string coded;
    std::u16string quoted;
};

TEST(TextCodedQuoteLiterals, PutsTheQuoteTagBeforeEveryLiteral) {
    // N counts the characters before escaping: the literal in the escapes case has 7, so its tag
    // says 7 although two added escapes make 9 units follow. The malformed rows expect their input
    // back, because text that fails validation is copied whole, without any tag.
    const QuoteCase cases[] = {
        {"no arguments", U({ID_5, 0}), U({ID_5, 0})},
        {"a number only", U({ID_5, NUM1, WORD_VALUE_BASE + 42, 0}), U({ID_5, NUM1, WORD_VALUE_BASE + 42, 0})},
        {"one literal", U({ID_5, STR1}) + u"Bob" + U({1, 0}), U({ID_5, STR1}) + u"<quote=3>Bob" + U({1, 0})},
        {"two literals and a number between",
         U({ID_5, STR1}) + u"Ann" + U({1, NUM1, WORD_VALUE_BASE + 7, STR2}) + u"Kestrel" + U({1, 0}),
         U({ID_5, STR1}) + u"<quote=3>Ann" + U({1, NUM1, WORD_VALUE_BASE + 7, STR2}) + u"<quote=7>Kestrel" +
             U({1, 0})},
        {"a literal inside a nested text", U({ID_5, SEG1, ID_6, STR1}) + u"x" + U({1, 1, STR2}) + u"yz" + U({1, 0}),
         U({ID_5, SEG1, ID_6, STR1}) + u"<quote=1>x" + U({1, 1, STR2}) + u"<quote=2>yz" + U({1, 0})},
        {"markup in a literal", U({ID_5, STR1}) + u"<c=#FF0000>x</c>" + U({1, 0}),
         U({ID_5, STR1}) + u"<quote=16><c=#FF0000>x</c>" + U({1, 0})},
        {"escapes and grammar tags in a literal are shown as written",
         U({ID_5, STR1}) + u"a\\b[un]" + U({1, 0}), U({ID_5, STR1}) + u"<quote=7>a\\\\b\\[un]" + U({1, 0})},
        {"an empty literal", U({ID_5, STR1, 1, 0}), U({ID_5, STR1, 1, 0})},
        {"a joined segment with a key",
         U({ID_5, CONCAT_CODED, WORD_BIT_MORE | (WORD_VALUE_BASE + 1), ID_6, WORD_BIT_MORE | WORD_VALUE_BASE,
            WORD_VALUE_BASE + 3, STR1}) +
             u"<b>" + U({1, 0}),
         U({ID_5, CONCAT_CODED, WORD_BIT_MORE | (WORD_VALUE_BASE + 1), ID_6, WORD_BIT_MORE | WORD_VALUE_BASE,
            WORD_VALUE_BASE + 3, STR1}) +
             u"<quote=3><b>" + U({1, 0})},
        {"a literal segment is the text's own", U({ID_5, CONCAT_LITERAL}) + u"<b>" + U({1, 0}),
         U({ID_5, CONCAT_LITERAL}) + u"<b>" + U({1, 0})},
        {"malformed: an unended literal", U({ID_5, STR1}) + u"<b>" + U({0}), U({ID_5, STR1}) + u"<b>" + U({0})},
        {"malformed: a control unit in a literal", U({ID_5, STR1, 'a', 5, 'b', 1, 0}),
         U({ID_5, STR1, 'a', 5, 'b', 1, 0})},
        {"malformed: an unended nested text", U({ID_5, SEG1, ID_6, STR1, 'a', 1, 0}),
         U({ID_5, SEG1, ID_6, STR1, 'a', 1, 0})},
        {"empty", U({0}), U({0})},
    };
    for (const QuoteCase& c : cases) {
        TArray<char16_t> dest;
        dest.Add(u'!');   // emptied first
        TextCodedQuoteLiterals(c.coded.c_str(), &dest);
        // c_str() adds the terminator the case strings end with already.
        std::u16string expected = c.quoted;
        EXPECT_EQ(UnitsOf(dest), Units(expected.begin(), expected.end())) << c.name;
    }
}

TEST(TextCodedQuoteLiterals, TheQuotedTextIsValidCodedText) {
    // The first 1 after the nested literal ends that literal and the second ends the nested text,
    // so STR2 belongs to the outer text again.
    std::u16string coded = U({ID_5, SEG1, ID_6, STR1}) + u"<i>" + U({1, 1, STR2}) + u"a>b" + U({1, 0});
    TArray<char16_t> dest;
    TextCodedQuoteLiterals(coded.c_str(), &dest);
    // dest can be passed as it is: QuoteText copies the final 0 along with the rest.
    EXPECT_TRUE(TextValidateCoded(dest.Ptr()));
}

// The count holds after the grammar pass: a literal that the pass would
// lengthen ("[un]" in French) or shorten ("\\x", "[lbracket]") shows exactly
// as many characters as the quote covers, so no markup after it escapes.
TEST(TextCodedQuoteLiterals, TheGrammarPassShowsTheLiteralAsCounted) {
    // Each literal holds something the grammar pass would otherwise act on, and most end in a
    // markup tag that has to stay inside the count.
    for (const std::u16string literal : {u"[un][un]<b>", u"\\x<b>", u"[lbracket]<b>", u"ends in \\"}) {
        std::u16string coded = U({ID_5, STR1}) + literal + U({1, 0});
        TArray<char16_t> quoted;
        TextCodedQuoteLiterals(coded.c_str(), &quoted);
        // The literal as the decoder hands it to the grammar pass.
        const std::u16string units(quoted.Ptr() + 2, quoted.Ptr() + quoted.Count() - 2);
        // Rebuilt as a literal segment: the slice above dropped the id and STR1 in front and the 1
        // and 0 behind, and c_str() supplies the final 0 again.
        std::u16string source;
        source += CONCAT_LITERAL;
        source += units;
        source += TERM_INTERMEDIATE;
        TArray<char16_t> shown;
        TextFixupApply(source.c_str(), &shown, LANG_FRENCH, 0);
        // The expected count is the unescaped size. A backslash, an x and a three-character tag
        // make 5; quoting doubles the backslash, and the pass must bring it back to one for 5 to
        // hold.
        EXPECT_EQ(std::u16string(shown.Ptr()), Ascii("<quote=" + std::to_string(literal.size()) + ">") + literal)
            << std::string(literal.begin(), literal.end());
    }
}

// CopyQuotedLiteral peels digits from the low end, 4, 3, 2, 1 for 1234, and writes them in
// reverse; several digits are needed to show the order is right.
TEST(TextCodedQuoteLiterals, ALongLiteralCountsInDecimal) {
    std::u16string chars(1234, u'<');
    std::u16string coded = U({ID_5, STR1}) + chars + U({1, 0});
    TArray<char16_t> dest;
    TextCodedQuoteLiterals(coded.c_str(), &dest);
    std::u16string expected = U({ID_5, STR1}) + u"<quote=1234>" + chars + U({1, 0});
    EXPECT_EQ(UnitsOf(dest), Units(expected.begin(), expected.end()));
}

}  // namespace
