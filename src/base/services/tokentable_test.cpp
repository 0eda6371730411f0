/*
 * Tests the keyword table with a markup tag list, where order matters because keywords are
 * prefixes of others, and with word lists looked up whole. The checks cover the value, the cursor
 * movement, the result of a miss, rebuilding a table and the input that Init refuses.
 */
#include "base/services/tokentable.h"

#include "testing/zv_test.h"

#include <string>

namespace {

// The markup tag list: a longer keyword comes before its prefixes.
const CTokenTable::Token s_tags[] = {
    {u"<brx", 1},           {u"<br", 0},            {u"<img", 2},           {u"<p", 3},
    {u"<quote", 4},         {u"<a", 0x40000005},    {u"</a", 0xC0000005},   {u"<b", 0x40000006},
    {u"</b", 0xC0000006},   {u"<c", 0x40000007},    {u"</c", 0xC0000007},   {u"<font", 0x40000008},
    {u"</font", 0xC0000008}, {u"<indent", 0x40000009}, {u"</indent", 0xC0000009}, {u"<li", 0x4000000A},
    {u"</li", 0xC000000A},  {u"<u", 0x4000000B},    {u"</u", 0xC000000B},   {u"<s", 0x4000000C},
    {u"</s", 0xC000000C},
};

const CTokenTable::Token s_align[] = {{u"center", 1}, {u"left", 2}, {u"right", 3}};

// A static object, so the table is filled before the tests run; s_tags is constant data that
// outlives it.
CTokenTable s_tagTable(sizeof(s_tags) / sizeof(s_tags[0]), s_tags);  // built as the owners build theirs

// The shortest tags have two characters, so "<brx", "<br" and "<b" all hash as "<b" and are told
// apart by list order and comparison alone. A miss must leave the cursor where it was.
TEST(TokenTable, MatchPrefixTable) {
    struct Case {
        const char16_t* text;
        int found;
        uint32_t value;
        unsigned advance;
    };
    const Case cases[] = {
        {u"<br>", 1, 0, 3},
        {u"<brx>", 1, 1, 4},
        {u"<b>", 1, 0x40000006, 2},
        {u"</B>", 1, 0xC0000006, 3},  // case folded
        {u"<BRX>", 1, 1, 4},
        {u"<FONT size=3>", 1, 0x40000008, 5},
        {u"<q", 0, (uint32_t)-1, 0},
        {u"<", 0, (uint32_t)-1, 0},  // shorter than the hashed length
        {u"", 0, (uint32_t)-1, 0},
        {u"text", 0, (uint32_t)-1, 0},
        {u"<quote>", 1, 4, 6},
        {u"<quot", 0, (uint32_t)-1, 0},
    };
    for (const Case& c : cases) {
        const char16_t* cursor = c.text;
        // A value no keyword has, so a miss that failed to write (uint32_t)-1 would show.
        uint32_t value = 12345;
        EXPECT_EQ(s_tagTable.MatchPrefix(&cursor, &value), c.found) << std::string(c.text, c.text + 3);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(static_cast<unsigned>(cursor - c.text), c.advance);
    }
}

TEST(TokenTable, PrefixBeforeLongerKeywordShadowsIt) {
    const CTokenTable::Token wrongOrder[] = {{u"<br", 0}, {u"<brx", 1}};
    CTokenTable table(2, wrongOrder);
    const char16_t* cursor = u"<brx>";
    uint32_t value;
    ASSERT_EQ(table.MatchPrefix(&cursor, &value), 1);
    EXPECT_EQ(value, 0u);  // the shorter keyword always wins
}

// "left" sets the hashed length to 4, so "leftover" has the same hash and only the comparison of
// the whole text rejects it. "lef" is shorter than the hashed length and must miss as well.
TEST(TokenTable, FindNeedsTheWholeText) {
    CTokenTable table(3, s_align);
    uint32_t value;
    EXPECT_EQ(table.Find(u"left", &value), 1);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(table.Find(u"LEFT", &value), 1);
    EXPECT_EQ(table.Find(u"leftover", &value), 0);
    EXPECT_EQ(value, (uint32_t)-1);
    EXPECT_EQ(table.Find(u"lef", &value), 0);
    EXPECT_EQ(table.Find(u"right", &value), 1);
    EXPECT_EQ(value, 3u);
}

TEST(TokenTable, InitReplacesAndChecksItsInput) {
    CTokenTable table(3, s_align);
    const CTokenTable::Token marks[] = {{u"{s}", 0}, {u"{sc}", 1}};
    // The hashed length falls from 4 to 3 here, so Init has to work it out afresh along with the
    // slots.
    table.Init(2, marks);
    uint32_t value;
    EXPECT_EQ(table.Find(u"left", &value), 0);
    EXPECT_EQ(table.Find(u"{sc}", &value), 1);
    EXPECT_EQ(value, 1u);

    // The empty keyword makes the shortest length 0, which would leave nothing to hash.
    const CTokenTable::Token empty[] = {{u"a", 0}, {u"", 1}};
    EXPECT_ASSERT(table.Init(2, empty), "m_hashLength");
    EXPECT_ASSERT(table.Init(0, marks), "count");
}

// The shortest words have six characters, so LangCHS and LangCHT both hash as "LangCH" and share a
// probe chain. The 18 words go into 64 slots.
TEST(TokenTable, ManyKeywordsAllFound) {
    // Language words: values double as bit masks.
    const CTokenTable::Token langs[] = {
        {u"LangEnglish", 1},     {u"LangKorean", 2},     {u"LangFrench", 4},     {u"LangGerman", 8},
        {u"LangItalian", 16},    {u"LangSpanish", 32},   {u"LangCHS", 128},      {u"LangCHT", 64},
        {u"LangJPN", 256},       {u"LangPolish", 512},   {u"LangRussian", 1024}, {u"LocAmerica", 65536},
        {u"LocEurope", 262144},  {u"LocKorea", 131072},  {u"LocCHS", 2097152},   {u"LocCHN", 4194304},
        {u"LocCHT", 524288},     {u"LocJPN", 1048576},
    };
    CTokenTable table(18, langs);
    for (const auto& token : langs) {
        uint32_t value;
        ASSERT_EQ(table.Find(token.keyword, &value), 1);
        EXPECT_EQ(value, token.value);
    }
}

}  // namespace
