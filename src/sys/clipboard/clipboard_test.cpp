/*
 * Exercises the clipboard calls from the caller's side through two helpers: Put runs open, empty,
 * set and close, and Get runs open, get and close. The tests share the process-wide clipboard, so
 * each begins by putting its own text. Together they check round trips, ownership by thread and
 * the refusal of malformed data.
 */
#include "sys/clipboard/clipboard.h"

#include "sys/kernel/error.h"

#include "testing/zv_test.h"

#include <string>
#include <thread>

namespace {

bool Put(const std::u16string& text) {
    if (!SysOpenClipboard())
        return false;
    // The && skips the set when emptying fails, yet the close below still runs. The + 1 counts the
    // terminator: u"kept" goes in as (4 + 1) * 2 = 10 bytes.
    bool ok = SysEmptyClipboard() &&
              SysSetClipboardData(SYS_CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    SysCloseClipboard();
    return ok;
}

std::u16string Get() {
    std::u16string text = u"<none>";
    if (!SysOpenClipboard())
        return u"<closed>";
    size_t bytes = 0;
    if (const void* data = SysGetClipboardData(SYS_CF_UNICODETEXT, &bytes))
        text.assign(static_cast<const char16_t*>(data), bytes / sizeof(char16_t) - 1);
    SysCloseClipboard();
    return text;
}

TEST(Clipboard, TextGoesOnAndComesBack) {
    ASSERT_TRUE(Put(u"Grüße, 世界"));
    EXPECT_TRUE(SysIsClipboardFormatAvailable(SYS_CF_UNICODETEXT));
    EXPECT_EQ(Get(), u"Grüße, 世界");
    ASSERT_TRUE(Put(u""));
    EXPECT_EQ(Get(), u"");
    // Emptied and left so: no text at all.
    ASSERT_TRUE(SysOpenClipboard());
    ASSERT_TRUE(SysEmptyClipboard());
    ASSERT_TRUE(SysCloseClipboard());
    EXPECT_FALSE(SysIsClipboardFormatAvailable(SYS_CF_UNICODETEXT));
    EXPECT_EQ(Get(), u"<none>");
}

TEST(Clipboard, CallsNeedTheClipboardOpenOnThisThread) {
    ASSERT_TRUE(Put(u"kept"));
    EXPECT_FALSE(SysEmptyClipboard());
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_FALSE(SysCloseClipboard());
    EXPECT_EQ(SysGetClipboardData(SYS_CF_UNICODETEXT, nullptr), nullptr);

    // Open, but not emptied: nothing may be put.
    ASSERT_TRUE(SysOpenClipboard());
    // Four bytes are u"x" with its terminator, so the data is well formed and the missing empty is
    // what refuses it.
    EXPECT_FALSE(SysSetClipboardData(SYS_CF_UNICODETEXT, u"x", 4));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CLIPBOARD_NOT_OPEN);

    // Another thread can neither open nor change it meanwhile.
    std::thread other([] {
        EXPECT_FALSE(SysOpenClipboard());
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
        EXPECT_FALSE(SysEmptyClipboard());
        EXPECT_FALSE(SysCloseClipboard());
    });
    other.join();
    ASSERT_TRUE(SysCloseClipboard());
    EXPECT_EQ(Get(), u"kept");
}

TEST(Clipboard, OnlyTerminatedUnicodeText) {
    ASSERT_TRUE(Put(u"kept"));
    ASSERT_TRUE(SysOpenClipboard());
    ASSERT_TRUE(SysEmptyClipboard());
    EXPECT_FALSE(SysSetClipboardData(1, "text", 5));
    EXPECT_FALSE(SysSetClipboardData(SYS_CF_UNICODETEXT, u"ab", 4));   // no terminator
    // Five bytes still lie inside the six-byte literal; the odd size is refused before a unit is
    // read.
    EXPECT_FALSE(SysSetClipboardData(SYS_CF_UNICODETEXT, u"ab", 5));   // half a unit
    EXPECT_FALSE(SysSetClipboardData(SYS_CF_UNICODETEXT, nullptr, 0));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SysGetClipboardData(1, nullptr), nullptr);
    ASSERT_TRUE(SysCloseClipboard());
}

}  // namespace
