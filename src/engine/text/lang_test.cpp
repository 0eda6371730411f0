/*
 * Drives the language functions through a chosen locale and checks what they derive from it. Every
 * case sets the locale through the fixture, which also rebuilds the cached list, and then reads
 * the list order, the validated language or the name ids. Numeric literals in the expectations pin
 * the language values themselves.
 */
#include "engine/text/text.h"
#include "sys/sysinfo/sysinfo.h"
#include "testing/zv_test.h"

#include <vector>

namespace {

// Sets the user's locale for one test and restores the environment's.
class LangTest : public ::testing::Test {
protected:
    void SetLocale(const char* name) {
        SysSetLocaleName(name);
        // The list is cached, so a new locale has no effect until this rebuild.
        LangRefreshUserLanguage();
    }
    void TearDown() override {
        // Runs after a failed test too, so a locale set here does not leak into the next one.
        SysSetLocaleName(nullptr);
        LangRefreshUserLanguage();
    }
};

TEST_F(LangTest, UserLanguageFromTheLocale) {
    // Region decides between the two Chinese forms, Catalan, Basque and Galician locales count as
    // Spanish, and a language without a row, as in pt_BR, gives English.
    struct Case {
        const char* locale;
        uint32_t first;
    } cases[] = {
        {"de_DE.UTF-8", LANG_GERMAN},        {"zh_TW.UTF-8", LANG_CHINESE_TRADITIONAL},
        {"zh_HK", LANG_CHINESE_TRADITIONAL}, {"zh_CN.UTF-8", LANG_CHINESE_SIMPLIFIED},
        {"zh_SG", LANG_CHINESE_SIMPLIFIED},  {"ko_KR.UTF-8", LANG_KOREAN},
        {"fr_CA", LANG_FRENCH},              {"it_IT", LANG_ITALIAN},
        {"es_ES", LANG_SPANISH},             {"ca_ES", LANG_SPANISH},
        {"eu_ES", LANG_SPANISH},             {"gl_ES", LANG_SPANISH},
        {"ja_JP.UTF-8", LANG_JAPANESE},      {"pl_PL", LANG_POLISH},
        {"ru_RU", LANG_RUSSIAN},             {"en_US.UTF-8", LANG_ENGLISH},
        {"pt_BR", LANG_ENGLISH},             {"C", LANG_ENGLISH},
        {"", LANG_ENGLISH},
    };
    for (const Case& c : cases) {
        SetLocale(c.locale);
        EXPECT_EQ(LangGetByIndex(0), c.first) << c.locale;
    }
}

TEST_F(LangTest, ListPutsTheUsersLanguageFirst) {
    SetLocale("pl_PL");
    std::vector<uint32_t> list;
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        list.push_back(LangGetByIndex(i));
    // Polish, 9, moves to the front and the rest keep their order.
    EXPECT_EQ(list, (std::vector<uint32_t>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17}));
    // Languages 0 to 8 each shift back by one place, so 8 now sits at index 9; from index 10 on
    // nothing moves.
    EXPECT_EQ(LangGetByIndex(9), 8u);
    EXPECT_EQ(LangGetByIndex(10), 10u);
    SetLocale("pt_BR");
    list.clear();
    for (uint32_t i = 0; i < LangGetCount(); ++i)
        list.push_back(LangGetByIndex(i));
    EXPECT_EQ(list, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}));
    // Twelve entries make 11 the last valid index.
    EXPECT_ASSERT(LangGetByIndex(12), "index < arrsize(s_langEnumLUT)");
}

TEST_F(LangTest, ValidateFallsBackToTheUsersLanguage) {
    SetLocale("de_DE");
    // 6 is not supported and falls back to German, 3, while 7 is supported and comes back
    // unchanged.
    EXPECT_EQ(LangValidate(6), 3u);
    EXPECT_EQ(LangValidate(7), 7u);
    EXPECT_EQ(LangValidate(17), 3u);
    EXPECT_EQ(LangValidate(0xFFFFFFFF), 3u);
    SetLocale("ja_JP");
    // Japanese is itself unsupported, so the second fallback, English, applies.
    EXPECT_EQ(LangValidate(6), 0u);
    SetLocale("zh_TW");
    EXPECT_EQ(LangValidate(8), 0u);   // traditional Chinese cannot be chosen
    std::vector<uint32_t> supported;
    for (uint32_t language = 0; language < LANGUAGES; ++language)
        if (LangIsSupported(language))
            supported.push_back(language);
    EXPECT_EQ(supported, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7}));
}

TEST_F(LangTest, NameStringIds) {
    EXPECT_EQ(LangGetNameStringId(0), 2563u);
    EXPECT_EQ(LangGetAltNameStringId(0), 57796u);
    // Name ids do not follow the list order, so they must come from the table and not from
    // arithmetic on the language.
    EXPECT_EQ(LangGetNameStringId(8), 57795u);
    EXPECT_EQ(LangGetNameStringId(9), 44179u);
    EXPECT_EQ(LangGetAltNameStringId(10), 58782u);
    EXPECT_EQ(LangGetNameStringId(17), 2572u);
    EXPECT_EQ(LangGetAltNameStringId(17), 57806u);
    // 11 and 16 lie between listed languages but have no row, and 18 lies past the last one; all
    // give the same result.
    EXPECT_EQ(LangGetNameStringId(11), TEXT_STRING_NONE);
    EXPECT_EQ(LangGetAltNameStringId(16), TEXT_STRING_NONE);
    EXPECT_EQ(LangGetNameStringId(18), TEXT_STRING_NONE);
}

}  // namespace
