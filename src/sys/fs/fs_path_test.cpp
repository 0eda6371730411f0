/*
 * Checks path conversion, text resolution and name matching by running tables of inputs against
 * expected results. The tests share no state, so their order doesn't matter. In the two tests that
 * convert to Linux paths a row names the expected error code, and the output text is compared only
 * where that code is 0. What a failed conversion leaves in the buffer is therefore not pinned down
 * here.
 */
#include "sys/fs/fs_path.h"

#include "sys/fs/fs.h"
#include "testing/zv_test.h"

#include <string>

namespace {

TEST(SysFsPath, ConvertsProgramPathsToLinux) {
    // Both sides of the length limit: 259 units still convert, while 260 are already too long.
    const std::u16string long259(259, u'a');
    const std::u16string long260(260, u'a');
    const std::u16string long300(300, u'a');
    struct Case {
        std::u16string path;
        uint32_t error;
        // Null expects the input itself back, which suits only rows that conversion leaves
        // unchanged. The empty strings in failing rows are not compared.
        const char* linuxPath;
    } cases[] = {
        {u"a\\b/c", 0, "a/b/c"},
        {u"\\tmp\\x.dat", 0, "/tmp/x.dat"},
        {u"/tmp/x.dat", 0, "/tmp/x.dat"},
        {u"dir\\", 0, "dir/"},                 // trailing separators stay
        {u"dir\\sub//", 0, "dir/sub//"},
        {u"\\", 0, "/"},
        {u"C:\\temp\\", 0, "/temp/"},          // the one drive
        {u"c:file", 0, "file"},
        {u"C:", 0, "."},
        {u".\\a\\..\\b", 0, "./a/../b"},        // resolving is not conversion's job
        {u"caf\u00e9\\\u65e5\u672c", 0, "caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac"},
        {u"\U0001F600", 0, "\xf0\x9f\x98\x80"},
        {long259, 0, nullptr},
        {long260, SYS_ERROR_FILENAME_EXCED_RANGE, ""},
        {long300, SYS_ERROR_FILENAME_EXCED_RANGE, ""},
        {u"", SYS_ERROR_PATH_NOT_FOUND, ""},
        {u"\\\\server\\share\\f", SYS_ERROR_BAD_NETPATH, ""},
        {u"//server/share", SYS_ERROR_BAD_NETPATH, ""},
        {u"a*b", SYS_ERROR_INVALID_NAME, ""},
        {u"a?b", SYS_ERROR_INVALID_NAME, ""},
        {u"ab:c", SYS_ERROR_INVALID_NAME, ""},
        {u"a:b", 0, "b"},                       // drive-relative
        {u"a|b", SYS_ERROR_INVALID_NAME, ""},
        {u"a\tb", SYS_ERROR_INVALID_NAME, ""},
        {u"C:\\a:b", SYS_ERROR_INVALID_NAME, ""},
        {std::u16string(u"a") + char16_t(0xD800) + u"b", SYS_ERROR_INVALID_NAME, ""},   // lone surrogate
        {std::u16string(1, char16_t(0xDC00)), SYS_ERROR_INVALID_NAME, ""},
    };
    for (const Case& c : cases) {
        // 781 bytes. The longest accepted path, 259 units at three bytes each, needs 778 with its
        // terminator; a surrogate pair takes four bytes for two units and so stays below that
        // rate.
        char out[SYS_FS_LINUX_PATH_BYTES];
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()).substr(0, 40));
        EXPECT_EQ(SysFsPathToLinux(c.path.c_str(), out), c.error);
        if (c.error == 0) {
            std::string expected = c.linuxPath ? c.linuxPath : std::string(c.path.begin(), c.path.end());
            EXPECT_EQ(std::string(out), expected);
        }
    }
}

TEST(SysFsPath, ConvertsNarrowPathsAndRejectsBrokenUtf8) {
    struct Case {
        std::string path;
        uint32_t error;
        const char* linuxPath;
    } cases[] = {
        {"a\\b/c", 0, "a/b/c"},
        {"caf\xc3\xa9", 0, "caf\xc3\xa9"},
        {std::string(259, 'x'), 0, nullptr},
        {std::string(260, 'x'), SYS_ERROR_FILENAME_EXCED_RANGE, ""},
        // 259 units of three bytes each still fit; the limit counts units.
        {[] { std::string s; for (int i = 0; i < 259; ++i) s += "\xe6\x97\xa5"; return s; }(), 0, nullptr},
        {"\xc0\xaf", SYS_ERROR_INVALID_NAME, ""},        // overlong "/"
        {"a\xe6\x97", SYS_ERROR_INVALID_NAME, ""},       // cut sequence
        {"\xed\xa0\x80", SYS_ERROR_INVALID_NAME, ""},    // encoded surrogate
        {"\xf4\x90\x80\x80", SYS_ERROR_INVALID_NAME, ""},  // beyond U+10FFFF
        {"\xff", SYS_ERROR_INVALID_NAME, ""},
    };
    for (const Case& c : cases) {
        char out[SYS_FS_LINUX_PATH_BYTES];
        EXPECT_EQ(SysFsPathToLinux(c.path.c_str(), out), c.error) << c.path.substr(0, 20);
        if (c.error == 0) {
            EXPECT_EQ(std::string(out), c.linuxPath ? std::string(c.linuxPath) : c.path);
        }
    }
}

TEST(SysFsPath, ConvertsLinuxPathsBack) {
    std::u16string out;
    EXPECT_EQ(SysFsPathFromLinux("/home/u/caf\xc3\xa9", &out), 0u);
    EXPECT_EQ(out, u"\\home\\u\\caf\u00e9");
    // A backslash is an ordinary character in a Linux file name. Converted, it would read as a
    // separator and name b inside a, a different file, so the call has to refuse it.
    EXPECT_EQ(SysFsPathFromLinux("/a\\b", &out), SYS_ERROR_INVALID_NAME);
    EXPECT_EQ(SysFsPathFromLinux("/a\xff", &out), SYS_ERROR_INVALID_NAME);
}

TEST(SysFsPath, ResolvesFullPathsAsText) {
    const std::u16string cwd = u"\\home\\u";
    struct Case {
        const char16_t* path;
        // ".." removes one name but stops at the root, whether that is a plain separator, a drive
        // or a share: of four in a row, two use up "home" and "u" and the rest change nothing. A
        // separator that ends the input is kept.
        const char16_t* full;
    } cases[] = {
        {u"a", u"\\home\\u\\a"},
        {u"a\\b/c", u"\\home\\u\\a\\b\\c"},
        {u".", u"\\home\\u"},
        {u".\\", u"\\home\\u\\"},
        {u"..", u"\\home"},
        {u"..\\..\\..\\..", u"\\"},
        {u"a\\..\\b\\.\\c\\", u"\\home\\u\\b\\c\\"},
        {u"a\\\\b", u"\\home\\u\\a\\b"},
        {u"\\x\\y", u"\\x\\y"},
        {u"/x/./y/..", u"\\x"},
        {u"\\", u"\\"},
        {u"C:\\a\\..\\..", u"C:\\"},
        {u"C:\\a\\b", u"C:\\a\\b"},
        {u"c:a", u"c:\\home\\u\\a"},
        {u"\\\\srv\\share\\a\\..\\..", u"\\\\srv\\share\\"},
        {u"\\\\srv\\share\\a", u"\\\\srv\\share\\a"},
    };
    for (const Case& c : cases) {
        std::u16string full;
        SysFsFullPath(c.path, cwd, &full);
        EXPECT_EQ(full, std::u16string(c.full)) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
    }
}

TEST(SysFsPath, MatchesNamePatterns) {
    struct Case {
        // The pattern has to cover the whole name, so "a*c" fails on "abcd". Order counts as well:
        // in "xxbxxaxx" the only "a" is followed by "xx", which leaves no "b" for "*a*b*" to find.
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    } cases[] = {
        {u"*", u"anything", true},
        {u"*", u".hidden", true},
        {u"*.*", u"noext", true},      // "*.*" is every name
        {u"*.*", u"a.b", true},
        {u"*.txt", u"a.txt", true},
        {u"*.txt", u"a.TXT", true},
        {u"*.TXT", u"b.txt", true},
        {u"*.txt", u"a.txt.bak", false},
        {u"*.txt", u"txt", false},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"a?c", u"abbc", false},
        {u"a*c", u"ac", true},
        {u"a*c", u"abbbc", true},
        {u"a*c", u"abcd", false},
        {u"*a*b*", u"xxaxxbxx", true},
        {u"*a*b*", u"xxbxxaxx", false},
        {u"data.dat", u"DATA.DAT", true},
        {u"data.dat", u"data.da", false},
        {u"\u00c9t\u00e9*", u"\u00e9T\u00c9.txt", true},    // Latin-1 letters fold
        {u"\u0414*", u"\u0434\u0430", true},                 // Cyrillic
        {u"", u"", true},
        {u"", u"a", false},
        {u"**", u"", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SysFsMatchPattern(c.pattern, c.name), c.match)
            << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern)) << " / "
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
}

}  // namespace
