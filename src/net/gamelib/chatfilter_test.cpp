#include "net/gamelib/chatfilter_internal.h"
#include "net/gamelib/gamelib.h"

#include "testing/zv_test.h"

#include <string>

namespace {

struct FilterCase {
    const char* what;
    int level;
    std::u16string text;
    std::u16string filtered;
};

// The words come from the shipped list: "fuck" (anywhere), "shit" (at a
// word start), "ass" (whole word, not at level 1), "asshole" (at a word
// start), "stfu" (unspaced) and the kana "あほ" (anywhere, not at level 1).
const FilterCase kFilterCases[] = {
    {"level 0 leaves the text", 0, u"fuck", u"fuck"},
    {"level 4 leaves the text", 4, u"fuck", u"fuck"},
    {"a listed word", 2, u"oh fuck off", u"oh ---- off"},
    {"capitals", 3, u"FuCK", u"----"},
    {"full-width letters", 2, u"\uFF46\uFF55\uFF43\uFF4B!", u"----!"},
    {"spaced letters", 2, u"f u c k", u"- - - -"},
    {"punctuation between letters stays", 1, u"f.u.c_k", u"-.-.-_-"},
    {"inside a longer word", 2, u"xfuckx", u"x----x"},
    {"whole word", 2, u"ass", u"---"},
    {"whole word among others", 2, u"my ass.", u"my ---."},
    {"whole word not inside a word", 2, u"class assess", u"class assess"},
    {"whole word not at level 1", 1, u"ass", u"ass"},
    {"word start with more letters", 2, u"shitty", u"----ty"},
    {"word start not in the middle", 2, u"bullshit", u"bullshit"},
    {"word start not spaced", 2, u"s h i t", u"s h i t"},
    {"a longer word over its prefix", 2, u"assholes", u"-------s"},
    {"unspaced inside a word", 1, u"xstfu", u"x----"},
    {"unspaced not spaced", 1, u"s t f u", u"s t f u"},
    {"katakana as hiragana", 2, u"\u30A2\u30DB", u"--"},
    {"half-width katakana", 3, u"\uFF71\uFF8E", u"--"},
    {"hiragana", 2, u"\u3042\u307B!", u"--!"},
    {"kana not at level 1", 1, u"\u3042\u307B", u"\u3042\u307B"},
    {"spaces and punctuation only", 3, u"  ,.!? -- ", u"  ,.!? -- "},
    {"empty", 2, u"", u""},
    {"a word start right after another word is none", 2, u"fuckshit", u"----shit"},
    {"two words", 2, u"FUCK, shit", u"----, ----"},
};

TEST(ChatFilter, EdgeTable) {
    for (const FilterCase& c : kFilterCases) {
        std::u16string text = c.text;
        ConstFilterChat(text.data(), c.level);
        EXPECT_EQ(text, c.filtered) << c.what;
    }
}

TEST(ChatFilter, NegativeLevelIsFatal) {
    char16_t text[] = u"fuck";
    EXPECT_ASSERT(ConstFilterChat(text, -1), "filterLevelIndex");
}

// Long text: every position starts a cursor, so the ring turns many times.
TEST(ChatFilter, LongTextKeepsFindingWords) {
    std::u16string text;
    std::u16string expect;
    for (int i = 0; i < 500; ++i) {
        text += u"motherfucker and sh it ";
        expect += u"------------ and sh it ";
    }
    ConstFilterChat(text.data(), 3);
    EXPECT_EQ(text, expect);
}

TEST(ChatFilter, TheTableIsATrieOfShortWords) {
    ASSERT_GT(g_filterRootCount, 0u);
    // Every child range lies inside the table and is sorted; no path is
    // longer than the ring allows.
    struct Walk {
        static int Depth(unsigned first, unsigned count) {
            int deepest = 0;
            for (unsigned i = first; i < first + count; ++i) {
                EXPECT_LT(i, g_filterRecCount);
                if (i > first) {
                    EXPECT_LT(g_filterRecs[i - 1].character, g_filterRecs[i].character);
                }
                EXPECT_NE(FilterNormalize(g_filterRecs[i].character), u' ');
                const FilterRec& rec = g_filterRecs[i];
                const int depth = 1 + Depth(rec.firstChild, rec.childCount);
                deepest = depth > deepest ? depth : deepest;
            }
            return deepest;
        }
    };
    EXPECT_LE(Walk::Depth(0, g_filterRootCount), FILTER_WORD_CHARS_MAX);
}

}  // namespace
