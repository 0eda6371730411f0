/*
 * Checks the functions that work on path text: taking out the name and extension, telling relative
 * from absolute, going from one path to another, and making full paths. Most tests run a table of
 * cases and print the failing path. The first three need nothing from the disk, while the
 * PathResolve tests run inside a temporary current folder, because relative paths are completed
 * from it. Output buffers often start out with some text, so that a failure which should leave an
 * empty string can be told from one that wrote nothing.
 */
#include "base/os/ospath.h"

#include "base/os/os_test_util.h"
#include "sys/fs/fs.h"

#include "testing/zv_test.h"

#include <string>

namespace {

TEST(PathGetFileName, AndExtension) {
    struct Case {
        std::u16string path;
        std::u16string name, ext;
    };
    // A colon ends a folder just as a separator does, so "a:b:c.d" has the name "c.d". The
    // extension starts at the last dot of the name and includes it; the dot in "dir.d\file"
    // belongs to a folder and does not count.
    const Case cases[] = {
        {u"C:\\a\\b.txt", u"b.txt", u".txt"},
        {u"C:b", u"b", u""},
        {u"a:b:c.d", u"c.d", u".d"},
        {u"a/b", u"b", u""},
        {u"\\\\server\\share", u"", u""},      // the network prefix is no file name
        {u"\\\\server\\share\\f.x", u"f.x", u".x"},
        {u"dir.d\\file", u"file", u""},
        {u"noext", u"noext", u""},
        {u"a.b.c", u"a.b.c", u".c"},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        const char16_t* name = PathGetFileName(c.path.c_str());
        const char16_t* ext = PathGetExt(c.path.c_str());
        EXPECT_EQ(std::u16string(name), c.name) << Narrow(c.path);
        EXPECT_EQ(std::u16string(ext), c.ext) << Narrow(c.path);
        // Without an extension the result points at the end of the given path and not at some
        // other empty string, so its distance from the start still makes sense.
        if (c.ext.empty()) {
            EXPECT_EQ(ext, c.path.c_str() + c.path.size()) << "the terminator itself";
        }
    }
}

TEST(PathIsRelative, Table) {
    struct Case {
        std::u16string path;
        bool relative;
    };
    // A drive alone is enough to make a path not relative, even in "C:x", which has no separator
    // after it.
    const Case cases[] = {
        {u"", true}, {u"C:", false}, {u"C:x", false}, {u"\\x", false}, {u"/x", false},
        {u"x", true}, {u"..\\x", true}, {u"\\\\server\\share", false}, {u"x:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathIsRelative(c.path.c_str()), c.relative) << Narrow(c.path);
    EXPECT_ASSERT(PathIsRelative(nullptr), "path");
}

TEST(PathGetRelative, Table) {
    struct Case {
        std::u16string from;
        uint32_t fromFlags;
        std::u16string to;
        bool ok;
        std::u16string expected;
    };
    constexpr uint32_t DIR = PATH_RELATIVE_FROM_DIR;
    // The common folders are dropped, each folder left in from becomes "..", and the rest of to
    // follows. From "C:\a\b" to "C:\a\c\d.txt" the common part is "C:\a", so "b" gives ".." and
    // the result is "..\c\d.txt". When there is nothing to climb, the result starts with ".\".
    const Case cases[] = {
        {u"C:\\a\\b", DIR, u"C:\\a\\c\\d.txt", true, u"..\\c\\d.txt"},
        {u"C:\\a", DIR, u"C:\\a\\c", true, u".\\c"},
        {u"C:\\a\\b\\f.txt", 0, u"C:\\a\\c\\d.txt", true, u"..\\c\\d.txt"},   // the file name goes first
        {u"C:\\a\\x.txt", 0, u"C:\\a\\x.txt", true, u".\\x.txt"},
        {u"C:\\a", DIR, u"C:\\b", true, u"..\\b"},            // a drive counts with its separator
        {u"C:\\f.txt", 0, u"C:\\b", true, u".\\b"},
        {u"C:\\a\\b\\c", DIR, u"C:\\a", true, u"..\\.."},
        {u"C:\\a", DIR, u"C:\\a", true, u"."},
        {u"C:\\a\\", DIR, u"C:\\a\\c", true, u".\\c"},
        {u"C:\\ab", DIR, u"C:\\a\\x", true, u"..\\a\\x"},    // components compare whole
        {u"c:\\A\\b", DIR, u"C:\\a\\B\\x", true, u".\\x"},   // A-Z without case
        {u"C:/a/b", DIR, u"C:/a/c/d", true, u"..\\c\\d"},
        {u"\\home\\u\\game", DIR, u"\\home\\u\\game\\data\\f", true, u".\\data\\f"},
        {u"\\a\\b", DIR, u"\\a\\c", true, u"..\\c"},
        {u"\\a", DIR, u"\\b", false, u""},                    // only the empty root in common
        {u"C:\\a", DIR, u"D:\\a", false, u""},
        {u"x.txt", 0, u"y", false, u""},
    };
    for (const Case& c : cases) {
        // The old text must be gone even when there is no relative path: the failing cases expect
        // an empty string.
        char16_t dst[SYS_MAX_PATH] = u"junk";
        bool ok = PathGetRelative(dst, c.from.c_str(), c.fromFlags, c.to.c_str(), 0, SYS_MAX_PATH);
        EXPECT_EQ(ok, c.ok) << Narrow(c.from) << " -> " << Narrow(c.to);
        EXPECT_EQ(std::u16string(dst), c.expected) << Narrow(c.from) << " -> " << Narrow(c.to);
        // toFlags changes nothing.
        char16_t again[SYS_MAX_PATH];
        PathGetRelative(again, c.from.c_str(), c.fromFlags, c.to.c_str(), 0xFFFFFFFF, SYS_MAX_PATH);
        EXPECT_EQ(std::u16string(again), c.expected);
    }
    // A result that does not fit is no result.
    char16_t small[6];
    // "..\c\d.txt" has 10 units and cannot fit in 6, whereas ".\c" below needs 4 with its
    // terminator.
    EXPECT_FALSE(PathGetRelative(small, u"C:\\a\\b", DIR, u"C:\\a\\c\\d.txt", 0, 6));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(PathGetRelative(small, u"C:\\a", DIR, u"C:\\a\\c", 0, 6));
}

class PathResolve : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved.resize(SYS_MAX_PATH);
        // The string is first made large enough to be written to, then cut to the length that the
        // call returns.
        m_saved.resize(SysGetCurrentDirectory(m_saved.data(), SYS_MAX_PATH));
        m_dir = ProgramPath(ZvTestTempDir());
        // Changes the folder for the whole process, so TearDown() has to set it back.
        ASSERT_TRUE(SysSetCurrentDirectory(m_dir.c_str()));
    }
    void TearDown() override { SysSetCurrentDirectory(m_saved.c_str()); }

    std::u16string Current() {
        char16_t buffer[SYS_MAX_PATH];
        SysGetCurrentDirectory(buffer, SYS_MAX_PATH);
        return buffer;
    }

    std::u16string m_saved;
    std::u16string m_dir;
};

TEST_F(PathResolve, FromString) {
    struct Case {
        std::u16string src;
        bool ok;
        std::u16string expected;   // "~" stands for the current folder
    };
    // "." and ".." are worked out, "/" becomes "\", and a separator at the end is kept. The last
    // two cases mark the limit: 259 units and the terminator fill SYS_MAX_PATH exactly, and one
    // more unit fails.
    const Case cases[] = {
        {u"x\\..\\y", true, u"~\\y"},
        {u"a/b/", true, u"~\\a\\b\\"},
        {u"\\a\\b\\..\\c", true, u"\\a\\c"},
        {u".", true, u"~"},
        {u"", false, u""},
        {u"\\" + std::u16string(258, u'p'), true, u"\\" + std::u16string(258, u'p')},   // 259 units
        {u"\\" + std::u16string(259, u'p'), false, u""},                               // 260
    };
    for (const Case& c : cases) {
        std::u16string expected = c.expected;
        // The temporary folder differs from run to run, so the table's "~" is replaced here.
        if (!expected.empty() && expected[0] == u'~')
            expected = m_dir + expected.substr(1);
        char16_t dst[SYS_MAX_PATH] = u"junk";
        EXPECT_EQ(PathFromString(dst, c.src.c_str(), SYS_MAX_PATH), c.ok) << Narrow(c.src);
        EXPECT_EQ(std::u16string(dst), expected) << Narrow(c.src);
    }
    // The same buffer in and out.
    char16_t inPlace[SYS_MAX_PATH] = u"q\\.\\r";
    // The result is longer than the source, so the source must not be overwritten while it is
    // still being read.
    EXPECT_TRUE(PathFromString(inPlace, inPlace, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(inPlace), m_dir + u"\\q\\r");
    // A result that does not fit the destination.
    char16_t small[4] = u"abc";
    // "\abcd" needs 6 units with its terminator. "\ab" below needs exactly 4 and fits.
    EXPECT_FALSE(PathFromString(small, u"\\abcd", 4));
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(PathFromString(small, u"\\ab", 4));
}

TEST_F(PathResolve, FromStringRelativeLeavesTheCurrentFolder) {
    std::u16string base = m_dir + u"\\base";
    ASSERT_TRUE(SysCreateDirectory(base.c_str()));
    std::u16string file = m_dir + u"\\file";
    // Makes an empty file and closes it at once; just its existence matters, as a base that is not
    // a folder.
    SysCloseFile(SysCreateFile(file.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_NEW, 0));

    struct Case {
        std::u16string src;
        std::u16string baseDir;
        bool ok;
        std::u16string expected;
    };
    // The base counts for relative paths, and an absolute source such as "\abs\p" ignores it. A
    // base that is missing or is a file gives no result. "C:f" names a drive but no root, so it is
    // completed from a base on that drive.
    const Case cases[] = {
        {u"sub\\f.txt", base, true, base + u"\\sub\\f.txt"},
        {u"..\\g", base, true, m_dir + u"\\g"},
        {u"\\abs\\p", base, true, u"\\abs\\p"},
        {u"f", u"base", true, base + u"\\f"},       // the base itself against the current folder
        {u"f", m_dir + u"\\missing", false, u""},
        {u"f", file, false, u""},                   // a file is no folder
        {u"C:f", u"C:" + base, true, u"C:" + base + u"\\f"},
    };
    for (const Case& c : cases) {
        char16_t dst[SYS_MAX_PATH] = u"junk";
        EXPECT_EQ(PathFromStringRelative(dst, c.src.c_str(), SYS_MAX_PATH, c.baseDir.c_str()), c.ok)
            << Narrow(c.src) << " in " << Narrow(c.baseDir);
        EXPECT_EQ(std::u16string(dst), c.expected) << Narrow(c.src);
        // Checked after each case, the failing ones included: the current folder must be the same
        // after the call as before.
        EXPECT_EQ(Current(), m_dir);
    }
}

}  // namespace
