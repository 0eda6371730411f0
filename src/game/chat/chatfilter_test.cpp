// The chat filter: the lists' matching rules, the profile's words, and when
// the player's file is read again.
#include "game/chat/chat_fixture.h"
#include "game/chat/chatfilter_internal.h"

#include "base/rtl/shared/handle.h"
#include "base/services/profile.h"

#include <chrono>
#include <filesystem>

namespace {

using chattest::ChatTest;

// A list of {mode, word} entries as the profile reader makes it.
using FilterEntries = std::vector<std::pair<char16_t, std::u16string>>;

// Runs the plain walk only, so the list needs its final 0 but no index. The text is taken by value
// because the filter writes into it.
std::u16string FilterRun(const FilterEntries& entries, bool suppress, std::u16string text) {
    TArray<char16_t> list;
    for (const auto& [mode, word] : entries) {
        list.Add(mode);
        list.Append(word.c_str(), word.size() + 1);
    }
    list.Add(0);
    ChatFilterRunList(text.data(), list, suppress);
    // Goes through c_str() so that a blanked text, whose first unit is 0, comes back empty instead
    // of at its old size.
    return text.c_str();
}

TEST(ChatFilterList, CensorsTheFirstMatchOfEachEntryInOrder) {
    struct Case {
        FilterEntries list;
        bool suppress;
        std::u16string text, expected;
    };
    // In the "ab c" case the first entry writes "-- c", which takes away the b that "b c" needed.
    // In "xyxy" each entry censors only its own first place.
    const Case cases[] = {
        {FilterEntries({{u'a', u"heck"}}), false, u"what the heck, heck", u"what the ----, heck"},
        {FilterEntries({{u'a', u"HECK"}}), false, u"Heck!", u"----!"},
        {FilterEntries({{u'w', u"cat"}}), false, u"scatter", u"scatter"},
        // Only the first occurrence is looked at.
        {FilterEntries({{u'w', u"cat"}}), false, u"scatter cat", u"scatter cat"},
        {FilterEntries({{u'w', u"cat"}}), false, u"the cat.", u"the ---."},
        {FilterEntries({{u'w', u"cat"}}), false, u"cat", u"---"},
        {FilterEntries({{u'w', u"cat"}}), false, u"<cat>", u"<--->"},
        {FilterEntries({{u'w', u"cat"}}), false, u"cats", u"cats"},
        {FilterEntries({{u'a', u"ab"}, {u'a', u"b c"}}), false, u"ab c", u"-- c"},
        {FilterEntries({{u'a', u"x"}, {u'a', u"y"}}), false, u"xyxy", u"--xy"},
        {FilterEntries({{u'a', u"spam"}}), true, u"buy SPAM now", u""},
        {FilterEntries({{u'w', u"spam"}}), true, u"spammer", u"spammer"},
        {FilterEntries({{u'a', u"\xE9t\xE9"}}), false, u"un \xE9t\xE9", u"un ---"},
        {FilterEntries({}), false, u"nothing", u"nothing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterRun(c.list, c.suppress, c.text), c.expected) << std::string(c.text.begin(), c.text.end());
}

// The index finds what the plain walk finds, whatever the text, the case
// and the overlaps (censored hyphens that spoil or make later matches); on
// a small alphabet, and on one of more units than the index has classes
// (units then share classes and every match is checked); for one list,
// and for both lists walked at once.
TEST(ChatFilterList, TheIndexFindsWhatTheWalkFinds) {
    // A fixed seed gives the same lists and texts on each run, so a failing round can be repeated.
    // The upper bits are used because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::u16string wide = u"abAB -.c";
    // Adds 128 units to the 8 of the small alphabet. They lie outside ASCII, so folding leaves
    // them alone and each counts as a unit of its own.
    for (char16_t c = 0x400; c < 0x400 + 2 * ChatFilterIndex::CLASSES; ++c)
        wide += c;
    for (const std::u16string& alphabet : {std::u16string(u"abAB -.c"), wide}) {
        auto text = [&](uint32_t length) {
            std::u16string t;
            for (uint32_t k = 0; k < length; ++k)
                t += alphabet[next() % alphabet.size()];
            return t;
        };
        auto makeList = [&](TArray<char16_t>& list) {
            // Only units that occur in words need classes, so the wide alphabet gets up to 39
            // entries of 1 to 4 units: enough for a list to pass the 63 classes open to them.
            const uint32_t entries = next() % (alphabet.size() > 8 ? 40 : 6);
            for (uint32_t e = 0; e < entries; ++e) {
                list.Add(next() % 2 ? u'w' : u'a');
                const std::u16string word = text(1 + next() % 4);
                list.Append(word.c_str(), uint32_t(word.size()) + 1);
            }
            list.Add(0);
        };
        for (uint32_t round = 0; round < 600; ++round) {
            ChatFilterLists lists;
            makeList(lists.suppress);
            makeList(lists.censor);
            ChatFilterIndexLists(&lists);
            const std::u16string line = text(next() % 40);
            // Each list is also run alone under its own index, which checks ChatFilterRunIndexed
            // with all entries suppressing and with all censoring.
            for (bool suppress : {false, true}) {
                const TArray<char16_t>& list = suppress ? lists.suppress : lists.censor;
                ChatFilterIndex single;
                ChatFilterIndexList(list, &single);
                std::u16string walked = line, indexed = line;
                const bool a = ChatFilterRunList(walked.data(), list, suppress);
                const bool b = ChatFilterRunIndexed(indexed.data(), list, single, suppress);
                ASSERT_EQ(a, b) << round;
                // Compared up to the first 0, since blanking leaves the rest of the buffer in
                // place.
                ASSERT_EQ(std::u16string(walked.c_str()), std::u16string(indexed.c_str())) << round;
            }
            std::u16string walked = line, joined = line;
            // Sets out what the joined run must equal: the suppress list first, and the censor
            // list only when the text was not blanked.
            bool blanked = ChatFilterRunList(walked.data(), lists.suppress, true);
            if (!blanked)
                ChatFilterRunList(walked.data(), lists.censor, false);
            ASSERT_EQ(ChatFilterRunLists(joined.data(), lists), blanked) << round;
            ASSERT_EQ(std::u16string(walked.c_str()), std::u16string(joined.c_str())) << round;
        }
    }
}

// The largest list a file may give (every word at its longest) still
// builds a table within its budget, with fewer classes, and finds the same.
TEST(ChatFilterList, TheLargestListKeepsItsTableWithinBudget) {
    TArray<char16_t> list;
    std::u16string word(CHAT_FILTER_WORD_UNITS - 1, u'a');
    for (uint32_t k = 0; k < CHAT_FILTER_MAX_WORDS; ++k) {
        // Writes k as four octal digits, lowest first, in the letters a to h: 9 gives "bbaa", 4095
        // gives "hhhh". As 8^4 is 4096, no two words are the same.
        for (uint32_t u = 0; u < 4; ++u)
            word[u] = char16_t(u'a' + (k >> (u * 3) & 7));
        // Brings in 200 more units beside the 8 letters. That makes 208 to be told apart where the
        // budget leaves 8 classes, so sharing is certain.
        word[10] = char16_t(0x100 + k % 200);
        list.Add(u'a');
        list.Append(word.c_str(), uint32_t(word.size()) + 1);
    }
    list.Add(0);
    ChatFilterIndex index;
    ChatFilterIndexList(list, &index);
    // One of the two tables is empty, so the sum is the size of the one in use.
    EXPECT_LE(index.next16.size() + index.next32.size(), size_t(ChatFilterIndex::TABLE_CELLS));
    EXPECT_TRUE(index.classesShared);
    // word still holds the last entry, k = 4095, so the match comes from the end of the list, and
    // words with the same classes must be told from it.
    std::u16string line = u"x " + word + u" y";
    std::u16string walked = line;
    ChatFilterRunList(walked.data(), list, false);
    EXPECT_TRUE(ChatFilterRunIndexed(line.data(), list, index, false) == false);
    EXPECT_EQ(line, walked);
    // The whole word of 127 units becomes hyphens, and the text around it stays.
    EXPECT_EQ(line, u"x " + std::u16string(word.size(), u'-') + u" y");
}

// Tells a list never filled, with a count of 0, from a loaded empty one, which holds its final 0
// and runs without matching.
TEST(ChatFilterList, AnEmptyListIsAFault) {
    TArray<char16_t> unloaded;
    char16_t text[] = u"x";
    EXPECT_ASSERT(ChatFilterRunList(text, unloaded, false), "matches.Count() != 0");
}

// "heck" has no value and falls to the defaults, censor and anywhere; "darn" shows that both
// fields compare without case. "eggs" names neither action and is dropped, "ham" has an unknown
// mode and matches anywhere, and "nope" lies in another section.
TEST_F(ChatTest, TheProfileGivesCensorSuppressAndWordEntriesInOrder) {
    chattest::WriteProfile(UserFile("words.ini"),
                           u"[Other]\nnope = Suppress\n[ChatFilter]\nheck\ndarn = censor, WORD\nspam = Suppress\n"
                           u"eggs = Drop\nham = Suppress, anything\n");
    Do([this] {
        HProfile profile = ProfileCreate();
        const std::string path = UserFile("words.ini");
        ASSERT_TRUE(ProfileAddFile(profile, std::u16string(path.begin(), path.end()).c_str()));
        ChatFilterLists lists;
        ChatFilterReadProfile(profile, &lists);
        HandleClose(profile);
        const std::u16string censor(lists.censor.Ptr(), lists.censor.Count());
        const std::u16string suppress(lists.suppress.Ptr(), lists.suppress.Count());
        // The length is given because the zeros inside would cut the string short: 6 units for
        // "heck" with its mode and 0, 6 for "darn", and the final 0 make 13.
        EXPECT_EQ(censor, std::u16string(u"aheck\0wdarn\0\0", 13));
        EXPECT_EQ(suppress, std::u16string(u"aspam\0aham\0\0", 12));
    });
}

// Takes the full path through ChatFilterText, so the result also depends on the lists that earlier
// calls loaded.
std::u16string Filtered(const std::u16string& text, uint32_t level) {
    std::u16string copy = text;
    ChatFilterText(copy.data(), level);
    return copy.c_str();
}

TEST_F(ChatTest, ThePlayersFileIsReadAgainOnlyWhenNewerAndAtMostEverySecond) {
    const std::string file = UserFile("ChatFilter.ini");
    chattest::WriteProfile(file, u"[ChatFilter]\nheck = Censor\n");
    Do([] { EXPECT_EQ(Filtered(u"heck darn", 0), u"---- darn"); });
    chattest::WriteProfile(file, u"[ChatFilter]\ndarn = Censor\n");
    // Sets the stamp clearly ahead, so that the rewritten file counts as newer even if both writes
    // fell within one tick of the file clock.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    // The filter looks again only after more than 999 ms, so the newer file is not seen yet.
    Do([] { EXPECT_EQ(Filtered(u"heck darn", 0), u"---- darn"); }, 999);
    // A call that skips the look leaves lastCheckMs as it was, so the waits add up: 999 + 1 = 1000
    // is past the limit.
    Do([] { EXPECT_EQ(Filtered(u"heck darn", 0), u"heck ----"); }, 1);
    // The same time stamp: the lists stay, whatever the file now says.
    const auto stamp = std::filesystem::last_write_time(file);
    chattest::WriteProfile(file, u"[ChatFilter]\nheck = Censor\n");
    std::filesystem::last_write_time(file, stamp);
    // Here the look does take place, but a stamp equal to fileTime ends it before the file is
    // read.
    Do([] { EXPECT_EQ(Filtered(u"heck darn", 0), u"heck ----"); }, 1001);
    // A file that went leaves the last lists in force.
    std::filesystem::remove(file);
    // Opening the file fails, and CheckPlayerFile returns with loaded still set and the lists
    // untouched.
    Do([] { EXPECT_EQ(Filtered(u"heck darn", 0), u"heck ----"); }, 1001);
}

// Level 0 leaves out the built-in table and the server's lists; level 3 takes in both, and this
// text must come through unchanged either way.
TEST_F(ChatTest, WithoutTheFilesOnlyTheBuiltInTableActsFromLevel1) {
    Do([] {
        EXPECT_EQ(Filtered(u"hello there", 0), u"hello there");
        EXPECT_EQ(Filtered(u"hello there", 3), u"hello there");
    });
}

}  // namespace
