// Strings, the command line and the clipboard.
#include "base/os/oswindow.h"
#include "base/os/osclip.h"
#include "base/os/oscmd.h"
#include "base/os/osstr.h"

#include "base/rtl/str/str.h"
#include "sys/user/user.h"
#include "sys/kernel/process.h"

#include "testing/zv_test.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(OsStr, ConversionsEndAtAWholeCharacter) {
    char narrow[8];
    // The size passed in counts the terminator, the result does not.
    EXPECT_EQ(StrToAnsi(narrow, u"abc", 8), 3u);
    EXPECT_STREQ(narrow, "abc");
    // "ä€" is 2 + 3 bytes: with room for 4 only the first fits.
    EXPECT_EQ(StrToAnsi(narrow, u"ä€", 5), 2u);
    EXPECT_STREQ(narrow, "\xC3\xA4");
    // Five bytes and the terminator fill the 6 exactly.
    EXPECT_EQ(StrToAnsi(narrow, u"ä€", 6), 5u);
    EXPECT_EQ(StrToAnsi(narrow, u"x", 1), 0u);
    EXPECT_STREQ(narrow, "");

    char16_t wide[4];
    EXPECT_EQ(StrToUnicode(wide, "\xC3\xA4\xE2\x82\xAC", 4), 2u);
    EXPECT_EQ(std::u16string(wide), u"ä€");
    EXPECT_EQ(StrToUnicode(wide, "abcdef", 4), 3u);
    EXPECT_EQ(std::u16string(wide), u"abc");
    // A character outside the basic plane takes two units, or none.
    EXPECT_EQ(StrToUnicode(wide, "a\xF0\x9F\x98\x80", 3), 1u);
    // The letter, the two units and the terminator would need 4 places and there are 3, so the
    // pair is dropped whole instead of being cut in half.
    EXPECT_EQ(std::u16string(wide), u"a");

    EXPECT_ASSERT(StrToAnsi(nullptr, u"x", 4), "dest != NULL");
    EXPECT_ASSERT(StrToUnicode(wide, "x", (unsigned)-1), "destChars != (unsigned)-1");
}

TEST(OsCommandLine, IsThePlatformsLineAsWideText) {
    const char16_t* line = OsGetCommandLine();
    ASSERT_NE(line, nullptr);
    char16_t expected[4096];
    // The expected text is made from the platform's own UTF-8 line, so the test does not depend on
    // particular arguments.
    StrFromUtf8(expected, SysGetCommandLine(), 4096);
    EXPECT_EQ(std::u16string(line), std::u16string(expected));
    EXPECT_EQ(OsGetCommandLine(), line) << "kept, not made again";
}

TEST(OsClipboard, TextRoundTrip) {
    OsClipboardSetText(u"Grüße");
    TArray<char16_t> text;
    EXPECT_EQ(std::u16string(OsClipboardGetText(64, &text)), u"Grüße");
    EXPECT_EQ(text.Count(), 6u) << "the count holds the terminator";

    // Each read gets a new array, because one that already holds something is refused, as the
    // first assertion check below shows.
    TArray<char16_t> cut;
    EXPECT_EQ(std::u16string(OsClipboardGetText(3, &cut)), u"Gr");
    EXPECT_EQ(cut.Count(), 3u);

    TArray<char16_t> none;
    EXPECT_EQ(std::u16string(OsClipboardGetText(1, &none)), u"") << "room for the terminator only";
    EXPECT_EQ(none.Count(), 1u);

    // The array still holds the 6 units of the first read, and that trips the check; the limit of
    // 1 is valid.
    EXPECT_ASSERT(OsClipboardGetText(1, &text), "!text->Count()");
    // Empty, so that the limit of 0 is what fails.
    TArray<char16_t> fresh;
    EXPECT_ASSERT(OsClipboardGetText(0, &fresh), "maxChars > 0");
}

// Failures of the clipboard leave it as it was and say nothing.
TEST(OsClipboard, ABusyClipboardStaysAsItWas) {
    OsClipboardSetText(u"before");
    // The first flag tells this thread that the clipboard is taken, the second tells the holder to
    // give it back. Both are atomic because two threads use them.
    std::atomic<bool> opened{false}, done{false};
    std::thread holder([&] {
        opened = SysOpenClipboard(nullptr);
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        SysCloseClipboard();
    });
    // Without this wait the next call could get in before the holder and store its text.
    while (!opened)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OsClipboardSetText(u"after");
    TArray<char16_t> text;
    EXPECT_EQ(std::u16string(OsClipboardGetText(64, &text)), u"") << "cannot be read while another has it";
    // Joining before the next read makes sure the clipboard has been closed by then, and that the
    // thread has ended before the flags it refers to go out of scope.
    done = true;
    holder.join();
    TArray<char16_t> later;
    EXPECT_EQ(std::u16string(OsClipboardGetText(64, &later)), u"before");

    // Emptied by someone else: no text, only the terminator.
    ASSERT_TRUE(SysOpenClipboard(nullptr));
    SysEmptyClipboard();
    SysCloseClipboard();
    TArray<char16_t> empty;
    EXPECT_EQ(std::u16string(OsClipboardGetText(64, &empty)), u"");
    EXPECT_EQ(empty.Count(), 1u);
}

// Passes every message on, so the caption is left to the default handling.
intptr_t PlainProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return SysDefWindowProc(window, message, wParam, lParam);
}

TEST(OsCalls, WindowText) {
    SysWndClass windowClass{};
    windowClass.proc = PlainProc;
    windowClass.className = "TextTest";
    ASSERT_NE(SysRegisterClass(&windowClass), 0);
    SysHwnd window = SysCreateWindowEx(0, "TextTest", u"Titel", SYS_WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0,
                                       nullptr);
    ASSERT_NE(window, nullptr);
    char16_t text[16];
    EXPECT_EQ(OsGetWindowText(window, text, 16), 5);
    EXPECT_EQ(std::u16string(text), u"Titel");
    EXPECT_TRUE(OsSetWindowText(window, u"Grüße"));
    // Room for 4 units means three letters and the terminator, and the result counts the letters.
    EXPECT_EQ(OsGetWindowText(window, text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"Grü");
    SysDestroyWindow(window);
    // The handle no longer names a window, and the answer is length 0.
    EXPECT_EQ(OsGetWindowText(window, text, 16), 0);
    // The class goes last, since it cannot be unregistered while a window of it exists.
    SysUnregisterClass("TextTest");
}

}  // namespace
