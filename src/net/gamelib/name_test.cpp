/*
 * Checks the name rules: the validators for character names, guild names and tags, the tables of
 * modes, rules and limits, and the normaliser. Most validator checks are rows of one parameterised
 * table, each comparing the marked copy, the broken rule bits and, where given, the room left.
 * Separate tests cover what the table cannot, such as destinations smaller than the name, editing
 * in place and arguments that must stop the program.
 */
#include "net/gamelib/gamelib.h"

#include "testing/zv_test.h"

#include <string>

namespace {

using Validator = void (*)(char16_t*, const char16_t*, unsigned, int, uint32_t*, unsigned*);

struct NameCase {
    const char* what;
    // The three kind validators share this signature, so a row picks its kind with a plain
    // function pointer.
    Validator validate;
    int mode;
    std::u16string name;
    std::u16string marked;   // the copy
    uint32_t failed;
    // Counted in single-width characters: "Ab Cd" uses 5 of the 19 an English character name may
    // have, leaving 14.
    int vacant;              // -1: not checked
};

// Ideographs of the fake table's entries: U+4E00 has every name bit, U+4E02
// only 0x80 (no language's names may use it).
const char16_t IDEO = 0x4E00;
const char16_t IDEO_NO_BIT = 0x4E02;

std::u16string Repeat(char16_t ch, int n) { return std::u16string(size_t(n), ch); }

// Every row of the table below runs as a test of its own, so one failing row does not hide the
// others.
class NameTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameTable, MarksTheCopyAndReportsTheBrokenRules) {
    const NameCase& c = GetParam();
    char16_t dst[64];
    // Neither starting value is expected by any row, so an output the validator leaves unwritten
    // fails its comparison.
    uint32_t failed = 0xDEAD;
    unsigned vacant = 999;
    c.validate(dst, c.name.c_str(), 64, c.mode, &failed, &vacant);
    EXPECT_EQ(std::u16string(dst), c.marked) << c.what;
    EXPECT_EQ(failed, c.failed) << c.what;
    if (c.vacant >= 0) {
        EXPECT_EQ(vacant, unsigned(c.vacant)) << c.what;
    }
}

const std::u16string kTwentyOne = u"Abcdefghij Klmnopqrst";   // 21 characters, two words

// The failed column adds up NAME_RULE_FLAG bits. An empty English name gives 0x0A, too short
// (0x02) and not two words (0x08); an empty Korean one gives 0x06, too short and without a native
// letter (0x04). "A B" passes with three characters because the space counts, while "Ab" is too
// short. Of the 21 characters in kTwentyOne, 19 stay and the last two are marked. Eight ideographs
// fill a CHS name and a ninth is marked. In the tag "ab c" both the space and the letter after it
// are marked, giving 0x50.
INSTANTIATE_TEST_SUITE_P(
    Names, NameTable,
    ::testing::Values(
        NameCase{"two English words", NameValidateCharacter, NAME_MODE_ENGLISH, u"Ab Cd", u"Ab Cd", 0, 14},
        NameCase{"small first letters", NameValidateCharacter, NAME_MODE_ENGLISH, u"john smith", u"#ohn #mith", 0x10, -1},
        NameCase{"one word", NameValidateCharacter, NAME_MODE_ENGLISH, u"John", u"John", 0x08, -1},
        NameCase{"two spaces", NameValidateCharacter, NAME_MODE_ENGLISH, u"John  Smith", u"John #Smith", 0x10, -1},
        NameCase{"trailing space", NameValidateCharacter, NAME_MODE_ENGLISH, u"John Smith ", u"John Smith#", 0x10, -1},
        NameCase{"capital after capital", NameValidateCharacter, NAME_MODE_ENGLISH, u"JOhn Smith", u"J#hn Smith", 0x10, -1},
        NameCase{"digit", NameValidateCharacter, NAME_MODE_ENGLISH, u"Jo3 Smith", u"Jo# Smith", 0x20, -1},
        NameCase{"empty English", NameValidateCharacter, NAME_MODE_ENGLISH, u"", u"", 0x0A, 19},
        NameCase{"three characters", NameValidateCharacter, NAME_MODE_ENGLISH, u"A B", u"A B", 0x00, 16},
        NameCase{"two characters, one word", NameValidateCharacter, NAME_MODE_ENGLISH, u"Ab", u"Ab", 0x0A, 17},
        NameCase{"21 characters", NameValidateCharacter, NAME_MODE_ENGLISH, kTwentyOne,
                 u"Abcdefghij Klmnopqr##", 0x01, 0},
        NameCase{"guild name of 31", NameValidateGuild, NAME_MODE_ENGLISH,
                 u"Abcdefghijklmnop Qrstuvwxyzabcd", u"Abcdefghijklmnop Qrstuvwxyzabcd", 0, 0},
        NameCase{"English tag", NameValidateTag, NAME_MODE_ENGLISH, u"abCD", u"abCD", 0, 0},
        NameCase{"English tag with a space", NameValidateTag, NAME_MODE_ENGLISH, u"ab c", u"ab##", 0x50, 0},
        NameCase{"English tag too long", NameValidateTag, NAME_MODE_ENGLISH, u"abcde", u"abcd#", 0x01, 0},
        NameCase{"eight CHS ideographs", NameValidateCharacter, NAME_MODE_CHS, Repeat(IDEO, 8), Repeat(IDEO, 8), 0, 0},
        NameCase{"nine CHS ideographs", NameValidateCharacter, NAME_MODE_CHS, Repeat(IDEO, 9),
                 Repeat(IDEO, 8) + u"#", 0x01, 0},
        NameCase{"CHS ideograph without the bit", NameValidateCharacter, NAME_MODE_CHS,
                 std::u16string{IDEO, IDEO, IDEO_NO_BIT}, std::u16string{IDEO, IDEO, u'#'}, 0x10, -1},
        NameCase{"CHT space", NameValidateCharacter, NAME_MODE_CHT, std::u16string{IDEO, u' ', IDEO},
                 std::u16string{IDEO, u'#', IDEO}, 0x40, -1},
        NameCase{"CHS without an ideograph", NameValidateCharacter, NAME_MODE_CHS, u"Abcd", u"Abcd", 0x04, -1},
        NameCase{"Korean without Hangul", NameValidateCharacter, NAME_MODE_KOR, u"Abc", u"Abc", 0x04, -1},
        NameCase{"Korean digit", NameValidateCharacter, NAME_MODE_KOR, u"Ab1", u"Ab1", 0x04, -1},
        NameCase{"Korean Hangul", NameValidateCharacter, NAME_MODE_KOR, u"\uAC00\uAC01\uAC02", u"\uAC00\uAC01\uAC02", 0, 16},
        NameCase{"Korean trailing space", NameValidateCharacter, NAME_MODE_KOR, u"\uAC00\uAC01 ", u"\uAC00\uAC01#", 0x10, -1},
        NameCase{"Korean empty", NameValidateCharacter, NAME_MODE_KOR, u"", u"", 0x06, -1},
        NameCase{"Japanese kana", NameValidateCharacter, NAME_MODE_JPN, u"\u3042\u30A2\u30FC", u"\u3042\u30A2\u30FC", 0, -1},
        NameCase{"Japanese long vowel first", NameValidateCharacter, NAME_MODE_JPN, u"\u30FC\u3042\u3042",
                 u"#\u3042\u3042", 0x10, -1},
        NameCase{"Japanese middle dot last", NameValidateCharacter, NAME_MODE_JPN, u"\u3042\u3042\u30FB",
                 u"\u3042\u3042#", 0x10, -1},
        NameCase{"Japanese tag counts narrow", NameValidateTag, NAME_MODE_JPN, u"\u3042\u3042\u3042\u3042",
                 u"\u3042\u3042\u3042\u3042", 0, 0}));

TEST(Names, ModeTablesFollowTheRegion) {
    unsigned count = 0;
    const int* modes = NameGetModes(1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(modes[0], NAME_MODE_KOR);
    EXPECT_EQ(modes[1], NAME_MODE_ENGLISH);
    modes = NameGetModes(9, &count);   // outside 0 to 6: region 0
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], NAME_MODE_ENGLISH);
    modes = NameGetTagModes(5, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(modes[0], NAME_MODE_CHS);
    // The forced rules 0x73 plus 0x04, the demand for a letter of the mode's own script. Tags,
    // checked below, leave that bit out.
    EXPECT_EQ(NameGetRules(NAME_MODE_JPN), 0x77u);
    EXPECT_EQ(NameGetRules(5), 0u);
    EXPECT_EQ(NameGetTagRules(NAME_MODE_KOR), 0x73u);
    unsigned lo = 9, hi = 9;
    NameGetGuildLimits(NAME_MODE_KOR, &lo, &hi);
    EXPECT_EQ(lo, 3u);
    EXPECT_EQ(hi, 31u);
    // lo and hi still hold 3 and 31 from the call above, so the zeros prove that an unknown mode
    // writes both limits.
    NameGetCharacterLimits(7, &lo, &hi);
    EXPECT_EQ(lo, 0u);
    EXPECT_EQ(hi, 0u);
}

TEST(Names, SmallDestinationIsCutInsideIt) {
    char16_t dst[6];
    uint32_t failed = 0;
    unsigned vacant = 0;
    NameValidateCharacter(dst, u"John Smith", 6, NAME_MODE_ENGLISH, &failed, &vacant);
    // Five characters and the terminator fill the buffer. The cut copy holds one word and ends in
    // a space, yet only the length rule is reported.
    EXPECT_EQ(std::u16string(dst), u"John ");
    EXPECT_EQ(failed, NAME_RULE_FLAG_MAXIMUM_CHARS);
    // A limit below the buffer: the part beyond the limit is marked.
    NameValidateEnglish(dst, u"Abc Def", 6, 2, 3, NAME_RULE_FLAGS_ENGLISH_FORCE, 0, &failed, &vacant);
    // The limit of 3 keeps "Abc", the next two slots are marked, and the sixth holds the
    // terminator.
    EXPECT_EQ(std::u16string(dst), u"Abc##");
    EXPECT_EQ(failed, NAME_RULE_FLAG_MAXIMUM_CHARS);
}

TEST(Names, NormalizeTrimsAndCapitalises) {
    struct {
        std::u16string in;
        std::u16string out;
        int result;
    } cases[] = {
        {u"  john   SMITH ", u"John Smith", 0},
        {u" a ", u"A", 27},
        {u"", u"", 27},
        {u"\tab\r\ncD\n", u"Ab Cd", 0},
        {u"\u00E9lan vITAL", u"\u00E9lan Vital", 0},
    };
    for (auto& c : cases) {
        // NameNormalize edits its argument, so each case works on a copy and leaves the table
        // unchanged.
        std::u16string name = c.in;
        EXPECT_EQ(NameNormalize(name.data()), c.result);
        // Goes through c_str() because the string object keeps its old length when the normaliser
        // ends the text earlier; comparing name itself would include the leftover characters.
        EXPECT_EQ(std::u16string(name.c_str()), c.out);
    }
}

TEST(Names, WrongArgumentsAreFatal) {
    char16_t dst[8];
    uint32_t failed;
    unsigned vacant;
    EXPECT_ASSERT(NameValidateCharacter(dst, u"Ab", 8, NAME_MODES, &failed, &vacant), "nameMode < NAME_MODES");
    EXPECT_ASSERT(NameValidateCharacter(dst, u"Ab", 0, NAME_MODE_ENGLISH, &failed, &vacant), "cchMaxDst");
    // A size of 1 is not zero but has room for the terminator alone, and the mode validators need
    // more than 1.
    EXPECT_ASSERT(NameValidateTag(dst, u"Ab", 1, NAME_MODE_JPN, &failed, &vacant), "1 < maxDstChars");
    // 0x13 lacks the no-digits bit 0x20 of the forced set 0x33.
    EXPECT_ASSERT(NameValidateEnglish(dst, u"Ab", 8, 1, 8, 0x13, 0, &failed, &vacant), "ENGLISH_FORCE");
    // Korean needs at least one of 0x01, 0x02 and 0x10, and 0x04 holds none of them.
    EXPECT_ASSERT(NameValidateKor(dst, u"Ab", 8, 1, 8, 0x04, 0, &failed, &vacant), "NAME_RULE_FLAG_MAXIMUM_CHARS");
    EXPECT_ASSERT(NameGetModes(0, nullptr), "nameModeCount");
}

}  // namespace
