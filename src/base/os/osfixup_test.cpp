/*
 * Checks the fix-up rule table and its search against independent models. The expected tags are
 * listed by text and hashed here, then compared with the table's rows, whose order is checked
 * separately. The binary search is compared with a plain scan over many questions, and chosen tags
 * and hashes outside the table pin down precedence and the ends. A new rule needs a row in the
 * table, an entry in the tag list and a higher FIXUP_RULE_COUNT.
 */
#include "base/os/osfixup.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The case-insensitive string hash the table is keyed by, written out here
// from its definition so that the table's literals are checked against the
// tag texts rather than against themselves.
uint32_t ReferenceHashI(const std::u16string& text) {
    static const uint32_t kMix[16] = {
        0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D,
        0x726F48ED, 0xCE1C088C, 0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27,
        0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F};
    // Three running values: h takes in the characters, a sums table entries picked by h, and r
    // gathers the result. Empty text returns the starting r.
    uint32_t h = 0xE2C15C9D, r = 0x325D1EAE, a = 0x2170A28A;
    for (char16_t unit : text) {
        uint32_t c = unit;
        // Only ASCII letters are folded, so "LBRACKET" and "lbracket" hash alike while Korean
        // units pass unchanged.
        if (c >= 'a' && c <= 'z')
            c -= 32;
        // The order matters, as the new h picks the table entry and the new a goes into r. For
        // "s", c is 0x53, h becomes 0x160AE4BB, entry 11 makes a 0xEBEE0FB1, and r ends as
        // 0x33A5EAC2, the key of the [s] rows.
        h = (h << 3) ^ c;
        a += kMix[h & 15];
        r ^= a + h;
    }
    return r;
}

// One expected row with its tag still as text, so that the hash is worked out by the test and not
// copied from the table.
struct TagRule {
    std::u16string tag;
    uint32_t language;
    uint32_t type;
    uint32_t position;
};

// The text system's tag list: tag text (what stands between the brackets; a
// quoted tag's name and its first double quote), language, type, position.
std::vector<TagRule> ExpectedRules() {
    constexpr uint32_t ANY = FIXUP_LANGUAGE_ANY;
    std::vector<TagRule> rules;
    // Adds one rule for each pairing of tag and language: "s" with {0, 2, 3, 5} gives four rows
    // that share a hash.
    auto add = [&](std::vector<std::u16string> tags, std::vector<uint32_t> languages, uint32_t type,
                   uint32_t position) {
        for (const auto& tag : tags)
            for (uint32_t language : languages)
                rules.push_back({tag, language, type, position});
    };
    add({u"lbracket", u"rbracket", u"sep", u"null"}, {ANY}, FIXUP_TYPE_ESCAPE, FIXUP_POS_ANY);
    add({u"f:\""}, {ANY}, FIXUP_TYPE_GENDER, FIXUP_POS_SUFFIX);
    add({u"\"", u"pl:\""}, {ANY}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    add({u"m", u"f", u"n", u"pm", u"pf", u"pn", u"p", u"proper", u"u", u"nosep"}, {ANY},
        FIXUP_TYPE_MARKER, FIXUP_POS_START);
    add({u"plur", u"sing"}, {ANY}, FIXUP_TYPE_MARKER, FIXUP_POS_ANY);
    add({u"sm", u"sf"}, {ANY}, FIXUP_TYPE_MARKER, FIXUP_POS_START);
    add({u"b"}, {ANY}, FIXUP_TYPE_BREAK, FIXUP_POS_ANY);
    add({u"an", u"the"}, {0}, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"s"}, {0, 2, 3, 5}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    add({u"과와", u"은는", u"으로로", u"이가", u"을를"}, {1}, FIXUP_TYPE_PARTICLE, FIXUP_POS_ANY);
    add({u"un"}, {2, 4, 5}, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"le"}, {2}, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"al", u"x"}, {2}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    add({u"der", u"den", u"dem", u"des", u"ein", u"einen", u"einem", u"eines"}, {3},
        FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"e"}, {3, 4}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    // "n" is also among the every-language markers above, so its hash has two rows that differ in
    // language, type and position.
    add({u"en", u"er", u"n"}, {3}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    add({u"il"}, {4}, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"a", u"i", u"hi", u"_"}, {4}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    add({u"el"}, {5}, FIXUP_TYPE_ARTICLE, FIXUP_POS_ANY);
    add({u"es"}, {5}, FIXUP_TYPE_PLURAL, FIXUP_POS_SUFFIX);
    return rules;
}

// The search as a plain scan of the table in order.
const FixupRule* ModelFind(uint32_t fixup, uint32_t language, uint32_t position) {
    // Needs no sorted table, so it still gives the first match in row order if the binary search
    // goes astray. Row order alone decides which of several matching rules wins.
    for (const FixupRule& rule : g_fixupRules) {
        if (rule.fixup != fixup)
            continue;
        bool lang = rule.language == language || rule.language == FIXUP_LANGUAGE_ANY ||
                    language == FIXUP_LANGUAGE_ANY;
        bool pos = rule.position == position || rule.position == FIXUP_POS_ANY ||
                   position == FIXUP_POS_ANY;
        if (lang && pos)
            return &rule;
    }
    return nullptr;
}

// Hashes the tag with the reference hash, so a wrong literal in the table shows up as a tag that
// is not found.
const FixupRule* Find(const char16_t* tag, uint32_t language, uint32_t position) {
    return FixupFindRule(ReferenceHashI(tag), language, position);
}

TEST(Fixup, TableHoldsTheTextSystemsTagsSortedByHash) {
    using Row = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;
    std::vector<Row> expected;
    for (const TagRule& rule : ExpectedRules())
        expected.emplace_back(ReferenceHashI(rule.tag), rule.language, rule.type, rule.position);
    std::vector<Row> actual;
    for (const FixupRule& rule : g_fixupRules)
        actual.emplace_back(rule.fixup, rule.language, rule.type, rule.position);
    // Stops here when a rule is missing or listed twice, before the longer comparison of rows.
    ASSERT_EQ(expected.size(), size_t(FIXUP_RULE_COUNT));
    // Both sides are sorted by the whole row, so this part compares contents only. The table's own
    // order is checked in the loop below.
    std::sort(expected.begin(), expected.end());
    std::vector<Row> sorted = actual;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);

    for (unsigned i = 1; i < FIXUP_RULE_COUNT; ++i) {
        const FixupRule& prev = g_fixupRules[i - 1];
        const FixupRule& cur = g_fixupRules[i];
        // Equal neighbours are allowed, since a tag such as [s] has a row for each of its
        // languages.
        EXPECT_LE(prev.fixup, cur.fixup) << "row " << i;
        // A single-language rule must come first to take precedence.
        if (prev.fixup == cur.fixup) {
            // The [n] rows are the pair this guards: German must precede the every-language row,
            // or a German question with FIXUP_POS_ANY would get the marker instead of the ending.
            EXPECT_FALSE(prev.language == FIXUP_LANGUAGE_ANY && cur.language != FIXUP_LANGUAGE_ANY)
                << "row " << i;
        }
    }
}

TEST(Fixup, FindAgreesWithAScanForEveryQuestion) {
    // Both ends of the range and the two values around the sign bit; the table has hashes on
    // either side of it, so a signed comparison would go wrong.
    std::vector<uint32_t> hashes = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (const FixupRule& rule : g_fixupRules) {
        hashes.push_back(rule.fixup);
        // The neighbours of each hash make the lower bound stop just before or just after a row,
        // where an off-by-one would show.
        hashes.push_back(rule.fixup - 1);
        hashes.push_back(rule.fixup + 1);
    }
    // Languages run past 18 and positions past FIXUP_POS_ANY, so values that no rule names are
    // asked too; these can match only through a rule's own "any". Pointers are compared, so the
    // very same row must come back, not just an equal one.
    for (uint32_t hash : hashes)
        for (uint32_t language = 0; language <= 20; ++language)
            for (uint32_t position = 0; position <= 3; ++position)
                ASSERT_EQ(FixupFindRule(hash, language, position), ModelFind(hash, language, position))
                    << std::hex << hash << std::dec << " language " << language << " position "
                    << position;
}

TEST(Fixup, EdgeCases) {
    struct Case {
        const char16_t* tag;
        uint32_t language;
        uint32_t position;
        // When false, the two fields after it are placeholders and are not compared.
        bool found;
        uint32_t type;
        uint32_t ruleLanguage;
    };
    const Case cases[] = {
        // Every-language rules match any language asked for.
        {u"lbracket", 4, FIXUP_POS_START, true, FIXUP_TYPE_ESCAPE, FIXUP_LANGUAGE_ANY},
        {u"LBRACKET", 0, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_ESCAPE, FIXUP_LANGUAGE_ANY},
        // Asking with language 18 matches a single-language rule; the first wins.
        {u"s", FIXUP_LANGUAGE_ANY, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_PLURAL, 0},
        {u"un", FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY, true, FIXUP_TYPE_ARTICLE, 2},
        {u"s", 3, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_PLURAL, 3},
        {u"s", 5, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_PLURAL, 5},
        {u"s", 4, FIXUP_POS_SUFFIX, false, 0, 0},
        {u"s", 0, FIXUP_POS_START, false, 0, 0},
        // Asking with position any matches a rule of any position.
        {u"s", 0, FIXUP_POS_ANY, true, FIXUP_TYPE_PLURAL, 0},
        {u"m", 2, FIXUP_POS_ANY, true, FIXUP_TYPE_MARKER, FIXUP_LANGUAGE_ANY},
        {u"m", 2, FIXUP_POS_SUFFIX, false, 0, 0},
        // [n]: the German ending after a word, the neuter marker elsewhere.
        {u"n", 3, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_PLURAL, 3},
        {u"n", 3, FIXUP_POS_START, true, FIXUP_TYPE_MARKER, FIXUP_LANGUAGE_ANY},
        {u"n", 3, FIXUP_POS_ANY, true, FIXUP_TYPE_PLURAL, 3},
        {u"n", 0, FIXUP_POS_SUFFIX, false, 0, 0},
        {u"n", FIXUP_LANGUAGE_ANY, FIXUP_POS_START, true, FIXUP_TYPE_MARKER, FIXUP_LANGUAGE_ANY},
        {u"은는", 1, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_PARTICLE, 1},
        {u"은는", 0, FIXUP_POS_SUFFIX, false, 0, 0},
        {u"f:\"", 2, FIXUP_POS_SUFFIX, true, FIXUP_TYPE_GENDER, FIXUP_LANGUAGE_ANY},
        {u"nosuchtag", FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY, false, 0, 0},
    };
    for (const Case& c : cases) {
        const FixupRule* rule = Find(c.tag, c.language, c.position);
        // For failure messages only. Each unit is narrowed to a char, so Korean tags do not come
        // out readable.
        std::string name(c.tag, c.tag + std::char_traits<char16_t>::length(c.tag));
        // Ends the test at the first wrong outcome. Past it, a null rule means that none was
        // expected, and the checks below are skipped.
        ASSERT_EQ(rule != nullptr, c.found) << "tag " << name << " language " << c.language;
        if (rule) {
            EXPECT_EQ(rule->type, c.type) << name;
            EXPECT_EQ(rule->language, c.ruleLanguage) << name;
        }
    }
}

TEST(Fixup, HashesBeyondTheTableFindNothing) {
    uint32_t last = g_fixupRules[FIXUP_RULE_COUNT - 1].fixup;
    // Above the last hash the lower bound is FIXUP_RULE_COUNT, one past the table, and the search
    // must return without reading a row there.
    EXPECT_EQ(FixupFindRule(last + 1, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY), nullptr);
    EXPECT_EQ(FixupFindRule(0xFFFFFFFF, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY), nullptr);
    // Below the first hash the lower bound is row 0, whose hash differs, so nothing matches.
    EXPECT_EQ(FixupFindRule(g_fixupRules[0].fixup - 1, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY), nullptr);
    // The last row itself must still be reachable, which a search range one too short would miss.
    EXPECT_EQ(FixupFindRule(last, FIXUP_LANGUAGE_ANY, FIXUP_POS_ANY), &g_fixupRules[FIXUP_RULE_COUNT - 1]);
}

}  // namespace
