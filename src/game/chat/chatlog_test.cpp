/*
 * Checks name trimming and the table of channel hiding flags, two rules that need no chat log to
 * exist, by running tables of inputs against expected results.
 */
#include "game/chat/chatlog.h"

#include "client/pref/prconst.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Trimmed(const std::u16string& source, uint32_t units) {
    // Room for 64 units, so a case must not ask for more.
    char16_t dest[64] = {};
    ChatTrimName(dest, source.c_str(), units);
    return dest;
}

TEST(ChatTrimName, KeepsWordsAndDropsTheTagAndTheWhiteAroundIt) {
    struct Case {
        std::u16string source;
        uint32_t units;
        std::u16string expected;
    };
    // The unit counts include the terminator: 21 leaves 20, so the long name keeps "Abcdefghij ",
    // 11 units, and 9 more.
    const Case cases[] = {
        {u"Ana [TAG]", 21, u"Ana"},
        {u"  Ana Lee", 21, u"  Ana Lee"},
        {u"Ana Lee (guest) more", 21, u"Ana Lee"},
        {u"Ana  ", 21, u"Ana"},
        {u"", 21, u""},
        {u"[TAG] Ana", 21, u""},
        {u"Abcdefghij Klmnopqrstuvw", 21, u"Abcdefghij Klmnopqrs"},
        {u"Ana", 1, u""},
        // A pair that does not fit whole is left out.
        {u"Abc\xD83D\xDE00", 5, u"Abc"},
        {u"Abc\xD83D\xDE00", 6, u"Abc\xD83D\xDE00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Trimmed(c.source, c.units), c.expected) << std::string(c.source.begin(), c.source.end());
}

TEST(ChatCommTypeGetHideFlag, FollowsTheChannelTable) {
    // The index is the channel number; PREF_FLAGS marks the channels that have no hiding flag.
    const uint32_t expected[COMM_TYPES] = {4, 9, PREF_FLAGS, 8, PREF_FLAGS, PREF_FLAGS, 6, PREF_FLAGS,
                                           PREF_FLAGS, 7, PREF_FLAGS, 9, 10, PREF_FLAGS, PREF_FLAGS};
    for (uint32_t type = 0; type < COMM_TYPES; ++type)
        EXPECT_EQ(ChatCommTypeGetHideFlag(type), expected[type]) << type;
}

}  // namespace
