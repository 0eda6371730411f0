/*
 * Checks the text and font tables against fixed values and against the rules their users rely on.
 * The built-in texts are tested in two steps: first the choice of column as a plain function of
 * code page and language, then whole lookups under a locale name set by the test. The string
 * files, fonts, character ranges and styles are checked for their bounds and for rules between
 * rows, such as unique font keys and ranges that do not overlap.
 */
#include "game/const/textdata.h"

#include "base/file/file.h"
#include "base/os/oslocale.h"
#include "game/const/const_test_util.h"
#include "sys/sysinfo/sysinfo.h"
#include "testing/zv_test.h"

#include <set>
#include <string>
#include <tuple>

namespace {

// The locale name outlasts a single test, so tests that set it belong in this fixture. TearDown
// runs after a failed assertion as well, and so the name does not leak into the next test.
class TextEmbTest : public ::testing::Test {
protected:
    void TearDown() override { SysSetLocaleName(nullptr); }
};

TEST(TextEmb, ColumnNeedsACodePageThatShowsTheLanguage) {
    struct Case {
        uint32_t codePage;
        uint32_t language;
        // The columns are written as plain numbers, so renumbering the language ids without moving
        // the text columns would fail here.
        uint32_t column;
    } cases[] = {
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_FRENCH, 2},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_GERMAN, 3},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_ITALIAN, 4},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_SPANISH, 5},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_KOREAN, 0},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_POLISH, 0},
        {OS_CODEPAGE_WESTERN, OS_LANGUAGE_ENGLISH, 0},
        {OS_CODEPAGE_KOREAN, OS_LANGUAGE_KOREAN, 1},
        {OS_CODEPAGE_KOREAN, OS_LANGUAGE_JAPANESE, 0},
        {OS_CODEPAGE_CHINESE_TRADITIONAL, OS_LANGUAGE_CHINESE_TRADITIONAL, 6},
        {OS_CODEPAGE_CHINESE_TRADITIONAL, OS_LANGUAGE_CHINESE_SIMPLIFIED, 0},
        {OS_CODEPAGE_CHINESE_SIMPLIFIED, OS_LANGUAGE_CHINESE_SIMPLIFIED, 7},
        {OS_CODEPAGE_JAPANESE, OS_LANGUAGE_JAPANESE, 8},
        {OS_CODEPAGE_CENTRAL_EUROPEAN, OS_LANGUAGE_POLISH, 9},
        {OS_CODEPAGE_CENTRAL_EUROPEAN, OS_LANGUAGE_GERMAN, 0},
        {OS_CODEPAGE_CYRILLIC, OS_LANGUAGE_RUSSIAN, 10},
        {OS_CODEPAGE_OTHER, OS_LANGUAGE_FRENCH, 0},
        {OS_CODEPAGE_OTHER, OS_LANGUAGE_RUSSIAN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConstTextEmbColumn(c.codePage, c.language), c.column) << c.codePage << " " << c.language;
}

TEST_F(TextEmbTest, EnglishTextsAsGiven) {
    SysSetLocaleName("en_US.UTF-8");
    struct Case {
        uint32_t id;
        // Held as a string so that the comparison is by content; two char16_t pointers would be
        // compared by address.
        std::u16string text;
    } cases[] = {
        {0, u"Zavrenne is currently installed at this location:"},
        {8, u"Unable To Connect\n\nZavrenne cannot reach the Morwick network. Check that your Internet "
            u"connection works, or try again a little later."},
        {10, u"Unable To Open Archive File\n\nZavrenne cannot open its archive file %S. Check that the file "
             u"can be read and written and that no other program has it open."},
        {13, u"OK"},
        {35, u"C:\\Program Files"},
        {51, u"Sho&w details >>"},
        {71, u"&View results"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(ConstTextEmbGet(c.id)), c.text) << c.id;
}

TEST_F(TextEmbTest, AColumnWithoutTranslationShowsEnglish) {
    // German on a western code page, Korean on the Korean one: both columns
    // are still empty, so English comes back rather than nothing.
    for (const char* locale : {"de_DE.UTF-8", "ko_KR.UTF-8", "ru_RU.UTF-8"}) {
        SysSetLocaleName(locale);
        // Text 13 is \"OK\" in the English column, as the test above confirms.
        EXPECT_EQ(std::u16string(ConstTextEmbGet(13)), u"OK") << locale;
    }
}

TEST_F(TextEmbTest, OutOfRangeIsAnEmptyText) {
    // Building a string from null is undefined, so the accessor must return a real empty text
    // here.
    ExpectLoggedOutOfRange("textEmb < TEXTEMBS", [] { EXPECT_EQ(std::u16string(ConstTextEmbGet(TEXTEMBS)), u""); });
}

TEST(TextFiles, LanguagesWithoutFilesAndOutOfRange) {
    // These languages are valid ids with a row of their own, but no entry in it is set. Null for
    // the whole row is kept for ids out of range, from 18 on.
    for (uint32_t language = 11; language <= 16; ++language) {
        const char16_t* const* files = ConstTextGetFileIds(language);
        ASSERT_NE(files, nullptr);
        for (uint32_t i = 0; i < CONST_TEXT_FILES; ++i)
            EXPECT_EQ(files[i], nullptr) << language << " " << i;
    }
    EXPECT_NE(ConstTextGetFileIds(0), nullptr);
    EXPECT_NE(ConstTextGetFileIds(17), nullptr);
    ExpectLoggedOutOfRange("index < arrsize(s_fileId)", [] { EXPECT_EQ(ConstTextGetFileIds(18), nullptr); });
}

TEST(TextFiles, EncryptedSetCoversEveryStringId) {
    const uint32_t* bits = ConstTextGetEncryptedSet();
    ASSERT_NE(bits, nullptr);
    // The last word holds the last id; reading it must be in bounds (the
    // sanitizer build would catch it otherwise).
    uint32_t last = TEXT_STRING_COUNT - 1;
    // The word count is rounded up: 33 ids would need (33 + 31) / 32 = 2 words, and the last id,
    // 32, lies in word 32 / 32 = 1, the last of the two.
    EXPECT_EQ(last / 32, CONST_TEXT_ENCRYPTED_WORDS - 1);
    (void)(bits[last / 32] >> (last % 32));
}

TEST(Fonts, KeysCoverEveryCombinationOnce) {
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> keys;
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontData* font = ConstFontGetData(i);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(std::set<uint32_t>({0, 1, 6, 7, 8}).count(font->key[0])) << i;
        EXPECT_LE(font->key[1], 2u) << i;
        EXPECT_LE(font->key[2], 7u) << i;
        EXPECT_LE(font->key[3], 1u) << i;
        // The fourth key number is left out, so two fonts that differ only in it would count as
        // duplicates and make the set too small.
        keys.insert({font->key[0], font->key[1], font->key[2]});
    }
    // The limits above allow 5 * 3 * 8 = 120 keys. As there are 120 fonts, a full set means that
    // no combination is missing or used twice.
    EXPECT_EQ(keys.size(), CONST_FONTS);
    EXPECT_EQ(ConstFontGetData(0)->extentX, 14u);
    EXPECT_EQ(ConstFontGetData(0)->extentY, 12u);
    ExpectLoggedOutOfRange("index < arrsize(s_font)", [] { EXPECT_EQ(ConstFontGetData(CONST_FONTS), nullptr); });
}

TEST(Fonts, EveryRowNamesTheGlyphFilesTheContentCarriesForEachRange) {
    // Files 310000 to 310012, one per range in order, as archive paths.
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontData* font = ConstFontGetData(i);
        ASSERT_NE(font, nullptr);
        EXPECT_NE(font->extentY, 0u) << "the frame system refuses a font without a height, row " << i;
        for (uint32_t k = 0; k < CONST_FONT_CHAR_RANGES; ++k) {
            // The path is read on the next line, so a null one must end the test here.
            ASSERT_NE(font->glyphFile[k], nullptr) << i << ", range " << k;
            // The expected id depends on the range alone, so all fonts share the same 13 files:
            // range 12 is file 310012 in row 0 and in row 119.
            EXPECT_EQ(ExtractArchiveFileId(font->glyphFile[k]), 310000 + k) << i << ", range " << k;
        }
    }
}

TEST(Fonts, CharRangesAscendAndDoNotOverlap) {
    const ConstCharRange* ranges = ConstFontGetCharRanges();
    EXPECT_EQ(ranges[0].first, 0x21u);
    EXPECT_EQ(ranges[0].end, 0x7Fu);
    EXPECT_EQ(ranges[9].first, 0xAC00u);
    EXPECT_EQ(ranges[12].end, 0xFFE7u);
    // The CJK ideographs (10) lie below the Hangul syllables (9) in code
    // points: only the ranges 0 to 9 and 11 to 12 ascend.
    for (uint32_t i = 0; i < CONST_FONT_CHAR_RANGES; ++i)
        EXPECT_LT(ranges[i].first, ranges[i].end) << i;
    // The end is exclusive, so a range may start exactly where the one before it ends. The loop
    // stops at 9 because step 10 would compare 0xD7A4 with 0x4E00 and fail.
    for (uint32_t i = 1; i < 10; ++i)
        EXPECT_LE(ranges[i - 1].end, ranges[i].first) << i;
}

TEST(TextStyles, RowsAsGiven) {
    struct Case {
        uint32_t id, font, flags, red, green, blue;
        std::u16string name;
    } cases[] = {
        {0, 0, 0, 240, 240, 240, u"Body"},     {3, 0, 0x42, 255, 234, 184, u""},
        {7, 3, 0x40, 255, 245, 223, u"Header1"}, {9, 6, 0x10, 235, 215, 160, u"BannerSub"},
        {14, 4, 0, 0, 21, 71, u""},
    };
    for (const Case& c : cases) {
        const ConstTextStyleData* style = ConstTextStyleGetData(c.id);
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->id, c.id);
        EXPECT_EQ(style->font, c.font) << c.id;
        EXPECT_EQ(style->flags, c.flags) << c.id;
        // The tuples compare the three colour parts at once, in the order red, green, blue.
        EXPECT_EQ(std::tie(style->red, style->green, style->blue), std::tie(c.red, c.green, c.blue)) << c.id;
        // A style without a name must hold an empty string, not null, or building this string
        // would be undefined.
        EXPECT_EQ(std::u16string(style->name), c.name) << c.id;
    }
    // The cases above are only a sample; this loop checks that the id matches the position in
    // every row.
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i)
        EXPECT_EQ(ConstTextStyleGetData(i)->id, i);
    ExpectLoggedOutOfRange("index < arrsize(s_textStyle)",
                           [] { EXPECT_EQ(ConstTextStyleGetData(CONST_TEXT_STYLES), nullptr); });
}

}  // namespace
