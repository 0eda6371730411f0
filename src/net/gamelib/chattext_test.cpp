/*
 * Checks the chat text validator through its marked copy, failure flags and result code. A table
 * runs single texts through different regions, and a further test fills a buffer to its limit. The
 * last test runs two threads at once, because the validator remembers its last character lookup
 * per thread.
 */
#include "net/gamelib/gamelib.h"

#include "testing/zv_test.h"

#include <string>
#include <thread>

namespace {

struct ChatCase {
    const char* what;
    std::u16string text;
    int region;
    int unrestricted;
    std::u16string marked;
    uint32_t flags;
};

const ChatCase kChatCases[] = {
    {"plain ASCII", u"Hello, world!", 0, 0, u"Hello, world!", 0},
    {"Hangul in region 0", u"hi \uAC00", 0, 0, u"hi #", 0x08},
    {"Hangul in region 1", u"hi \uAC00", 1, 0, u"hi \uAC00", 0},
    {"tab even unrestricted", u"a\tb", 0, 1, u"a#b", 0x02},
    {"a character of no block", u"a\u007Fb", 7, 0, u"a#b", 0x02},
    {"region 9 is region 0", u"\uAC00", 9, 0, u"#", 0x08},
    {"negative region is region 0", u"\u3042", -1, 0, u"#", 0x08},
    {"kana in region 4", u"\u3042\u30A2", 4, 0, u"\u3042\u30A2", 0},
    {"kana in region 0", u"\u3042\u30A2", 0, 0, u"##", 0x08},
    {"ideograph with region 3's bit", u"\u4E00", 3, 0, u"\u4E00", 0},
    {"ideograph without region 3's bit", u"\u4E02", 3, 0, u"#", 0x08},
    {"ideograph unrestricted", u"\u4E02", 0, 1, u"\u4E02", 0},
    {"Cyrillic in region 2", u"\u0416", 2, 0, u"\u0416", 0},
    {"control and region failures together", u"\x01\uAC00", 0, 0, u"##", 0x0A},
};

TEST(ChatText, EdgeTable) {
    for (const ChatCase& c : kChatCases) {
        char16_t dst[32];
        // Starts non-zero, so a row expecting 0 also proves that the validator clears the flags
        // itself.
        uint32_t flags = 0xFF;
        const int result = ChatTextValidate(dst, c.text.c_str(), 32, c.region, c.unrestricted, &flags);
        EXPECT_EQ(std::u16string(dst), c.marked) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
        // Any failure bit makes the result 138, so the table needs no column for it.
        EXPECT_EQ(result, c.flags ? 138 : 0) << c.what;
    }
}

TEST(ChatText, TheCopyEndsInsideTheBuffer) {
    char16_t dst[6];
    uint32_t flags = 0;
    EXPECT_EQ(ChatTextValidate(dst, u"abcde", 6, 0, 0, &flags), 0);
    EXPECT_EQ(std::u16string(dst), u"abcde");
    // Six characters fill the buffer before the terminator is read, so the last one gives way to
    // it even though no character is bad.
    EXPECT_EQ(ChatTextValidate(dst, u"abcdef", 6, 0, 0, &flags), 138);
    EXPECT_EQ(flags, CHAT_TEXT_FAILED_TOO_LONG);
    EXPECT_EQ(std::u16string(dst), u"abcde");
    EXPECT_ASSERT(ChatTextValidate(dst, u"a", 0, 0, 0, &flags), "maxDstChars");
    EXPECT_ASSERT(ChatTextValidate(dst, u"a", 6, 0, 0, nullptr), "failureFlags");
}

// Each thread remembers its own last lookup: threads validating different
// text at once never see each other's character classes.
TEST(ChatText, ThreadsKeepTheirOwnMemo) {
    auto run = [](char16_t ch, const char16_t* expect, bool* ok) {
        // Repeating one character makes the later lookups come from the memo. If the threads
        // shared it, one could pair its character with the other's block and mark 'a' or let
        // U+AC00 through.
        const char16_t text[] = {ch, ch, ch, 0};
        for (int i = 0; i < 2000; ++i) {
            char16_t dst[8];
            uint32_t flags;
            ChatTextValidate(dst, text, 8, 0, 0, &flags);
            if (std::u16string(dst) != expect)
                *ok = false;
        }
    };
    // Each thread writes only its own flag, and the flags are read after both joins, so they need
    // no lock.
    bool okA = true, okB = true;
    std::thread a(run, u'a', u"aaa", &okA);
    std::thread b(run, char16_t(0xAC00), u"###", &okB);
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

}  // namespace
