/*
 * Tests deletes, moves, folders, attributes, searches, the current and temporary folders and free
 * space against the real file system. Each test works in its own FsTestDir: W() gives the wide
 * path passed to the calls under test, L() the Linux path with which the test prepares entries or
 * checks them independently. Failures are checked by return value and then by last error, which
 * has to be read before another call can change it. Tests that change the current folder or
 * TMPDIR, which the whole process shares, put the old value back at their end.
 */
#include "sys/fs/fs.h"

#include "sys/fs/fs_test_util.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(SysFsDir, DeleteReportsWhyItFailed) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("f"), "x");
    EXPECT_TRUE(SysDeleteFile(dir.W("f").c_str()));
    EXPECT_EQ(access(dir.L("f").c_str(), F_OK), -1);
    // The same call again: the name is gone but its folder exists, which gives "file not found".
    // With the folder "none" missing as well, the next case gives "path not found".
    EXPECT_FALSE(SysDeleteFile(dir.W("f").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SysDeleteFile(dir.W("none\\f").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    // The test folder itself is the target here; folders are refused before unlink is tried.
    EXPECT_FALSE(SysDeleteFile(dir.wide.c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    FsTestWriteFile(dir.L("n"), "x");
    // Covers the narrow overload and a forward slash as separator in one call.
    EXPECT_TRUE(SysDeleteFile((FsTestNarrow(dir.wide) + "/n").c_str()));
}

TEST(SysFsDir, MoveNeverReplaces) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("a"), "A");
    FsTestWriteFile(dir.L("b"), "B");
    EXPECT_FALSE(SysMoveFile(dir.W("a").c_str(), dir.W("b").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    // Both contents are read back: a refused move must leave source and target as they were.
    EXPECT_EQ(FsTestReadFile(dir.L("a")), "A");
    EXPECT_EQ(FsTestReadFile(dir.L("b")), "B");

    ASSERT_EQ(mkdir(dir.L("d").c_str(), 0777), 0);
    // An existing name blocks the move whatever the two types are: first a file onto a folder,
    // then a folder onto a file. The file is not moved into the folder.
    EXPECT_FALSE(SysMoveFile(dir.W("a").c_str(), dir.W("d").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(SysMoveFile(dir.W("d").c_str(), dir.W("b").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);

    EXPECT_TRUE(SysMoveFile(dir.W("a").c_str(), dir.W("d\\a2").c_str()));
    EXPECT_EQ(FsTestReadFile(dir.L("d/a2")), "A");
    EXPECT_TRUE(SysMoveFile(dir.W("d").c_str(), dir.W("e").c_str()));   // folders move too
    EXPECT_EQ(FsTestReadFile(dir.L("e/a2")), "A");

    // Here the source is missing; in the next case the source exists and the target's folder does
    // not. The two errors differ because MoveLinux works out the first from the source path and
    // the second from the target path.
    EXPECT_FALSE(SysMoveFile(dir.W("gone").c_str(), dir.W("x").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SysMoveFile(dir.W("b").c_str(), dir.W("no\\x").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(SysMoveFile((FsTestNarrow(dir.wide) + "\\b").c_str(), (FsTestNarrow(dir.wide) + "\\c").c_str()));
    EXPECT_EQ(FsTestReadFile(dir.L("c")), "B");
}

TEST(SysFsDir, FoldersAreCreatedAndRemoved) {
    FsTestDir dir;
    EXPECT_TRUE(SysCreateDirectory(dir.W("d").c_str()));
    EXPECT_FALSE(SysCreateDirectory(dir.W("d").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(SysCreateDirectory(dir.W("d\\e\\").c_str()));   // a trailing separator is fine
    EXPECT_FALSE(SysCreateDirectory(dir.W("x\\y").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    FsTestWriteFile(dir.L("file"), "");
    // A file of that name blocks a new folder just as a folder does.
    EXPECT_FALSE(SysCreateDirectory(dir.W("file").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);

    // "d" still holds "e", so it cannot go yet; further down "e" is removed first and then "d".
    EXPECT_FALSE(SysRemoveDirectory(dir.W("d").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_DIR_NOT_EMPTY);
    // rmdir reports ENOTDIR for a plain file, and since the name exists and is no link to a
    // folder, the answer is "not a directory".
    EXPECT_FALSE(SysRemoveDirectory(dir.W("file").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_DIRECTORY);
    EXPECT_FALSE(SysRemoveDirectory(dir.W("none").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SysRemoveDirectory(dir.W("none\\deeper").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(SysRemoveDirectory(dir.W("d\\e").c_str()));
    EXPECT_TRUE(SysRemoveDirectory(dir.W("d").c_str()));

    // A link to a folder goes as the folder's name would; the folder stays.
    ASSERT_EQ(mkdir(dir.L("real").c_str(), 0777), 0);
    ASSERT_EQ(symlink(dir.L("real").c_str(), dir.L("link").c_str()), 0);
    EXPECT_TRUE(SysRemoveDirectory(dir.W("link").c_str()));
    // The target still has attributes, so only the link was removed.
    EXPECT_NE(SysGetFileAttributes(dir.W("real").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(SysCreateDirectory((FsTestNarrow(dir.wide) + "\\narrow").c_str()));
    EXPECT_TRUE(SysRemoveDirectory((FsTestNarrow(dir.wide) + "\\narrow").c_str()));
}

TEST(SysFsDir, AttributesDescribeTheEntry) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("plain"), "x");
    FsTestWriteFile(dir.L(".hidden"), "x");
    ASSERT_EQ(mkdir(dir.L("sub").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.L(".git").c_str(), 0777), 0);
    // The link texts are relative, so they are resolved from the folder that holds the links.
    ASSERT_EQ(symlink("plain", dir.L("filelink").c_str()), 0);
    ASSERT_EQ(symlink("sub", dir.L("dirlink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.L("dangling").c_str()), 0);
    // A FIFO is neither file nor folder and stands for the entries that get the system attribute.
    ASSERT_EQ(mkfifo(dir.L("fifo").c_str(), 0666), 0);
    struct Case {
        const char* name;
        uint32_t attributes;
    } cases[] = {
        {"plain", SYS_FILE_ATTRIBUTE_NORMAL},
        {".hidden", SYS_FILE_ATTRIBUTE_HIDDEN},
        {"sub", SYS_FILE_ATTRIBUTE_DIRECTORY},
        {"sub\\", SYS_FILE_ATTRIBUTE_DIRECTORY},
        {".git", SYS_FILE_ATTRIBUTE_DIRECTORY | SYS_FILE_ATTRIBUTE_HIDDEN},
        {"sub\\..", SYS_FILE_ATTRIBUTE_DIRECTORY},
        {"filelink", SYS_FILE_ATTRIBUTE_REPARSE_POINT},
        {"dirlink", SYS_FILE_ATTRIBUTE_REPARSE_POINT | SYS_FILE_ATTRIBUTE_DIRECTORY},
        {"dangling", SYS_FILE_ATTRIBUTE_REPARSE_POINT},
        {"fifo", SYS_FILE_ATTRIBUTE_SYSTEM},
    };
    // The table holds the edge cases: "sub\" must lose its trailing separator before the name is
    // examined, ".." starts with a dot but is not hidden, and a dangling link is a reparse point
    // without the directory bit.
    for (const Case& c : cases)
        EXPECT_EQ(SysGetFileAttributes(dir.W(c.name).c_str()), c.attributes) << c.name;

    // The hidden bit is passed too but has no effect, as it comes from the name; reading back
    // gives read-only alone.
    ASSERT_TRUE(SysSetFileAttributes(dir.W("plain").c_str(), SYS_FILE_ATTRIBUTE_READONLY | SYS_FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(SysGetFileAttributes(dir.W("plain").c_str()), SYS_FILE_ATTRIBUTE_READONLY);
    struct stat st;
    ASSERT_EQ(stat(dir.L("plain").c_str(), &st), 0);
    // All three write bits must be gone, not just the owner's, which is the one the attribute is
    // read from.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_TRUE(SysSetFileAttributes(dir.W("plain").c_str(), SYS_FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(SysGetFileAttributes(dir.W("plain").c_str()), SYS_FILE_ATTRIBUTE_NORMAL);

    EXPECT_EQ(SysGetFileAttributes(dir.W("missing").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SysGetFileAttributes(dir.W("missing\\x").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    // "plain" is a file used as a folder. That is ENOTDIR and not ENOENT, yet it must come out as
    // "path not found" too.
    EXPECT_EQ(SysGetFileAttributes(dir.W("plain\\x").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(SysSetFileAttributes(dir.W("missing").c_str(), SYS_FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SysGetFileAttributes((FsTestNarrow(dir.wide) + "\\.hidden").c_str()), SYS_FILE_ATTRIBUTE_HIDDEN);
}

// Runs a whole search and returns its names as a set, since the order in which a folder is read is
// not fixed. The error is the one that ended the search, taken before SysFindClose could change
// it, or the one from a search that did not start.
std::set<std::string> FindAll(const std::u16string& pattern, uint32_t* error) {
    std::set<std::string> names;
    SysFindData data;
    SysFind* find = SysFindFirstFile(pattern.c_str(), &data);
    if (!find) {
        *error = SysGetLastError();
        return names;
    }
    do {
        names.insert(FsTestNarrow(data.name));
    } while (SysFindNextFile(find, &data));
    *error = SysGetLastError();
    EXPECT_TRUE(SysFindClose(find));
    return names;
}

TEST(SysFsDir, PermissionsAreReadWithoutFollowingALink) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("plain"), "x");
    ASSERT_EQ(symlink("plain", dir.L("link").c_str()), 0);
    ASSERT_TRUE(SysSetFilePermissions(dir.W("plain").c_str(), 0751));
    uint32_t permissions = 0;
    // Starts as true, so the false expected for the plain file shows that the call has written it.
    bool isLink = true;
    ASSERT_TRUE(SysGetFilePermissions(dir.W("plain").c_str(), &permissions, &isLink));
    EXPECT_EQ(permissions, 0751u);
    EXPECT_FALSE(isLink);
    // Only the flag is checked: a link has permissions of its own, which say nothing about the
    // target's 0751.
    ASSERT_TRUE(SysGetFilePermissions(dir.W("link").c_str(), &permissions, &isLink));
    EXPECT_TRUE(isLink);
    EXPECT_FALSE(SysGetFilePermissions(dir.W("missing").c_str(), &permissions, &isLink));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(SysSetFilePermissions(dir.W("missing").c_str(), 0600));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
}

TEST(SysFsDir, FindMatchesWildcardsIgnoringCase) {
    FsTestDir dir;
    // Each file contains its own name, so its size is the length of the name.
    for (const char* name : {"a.txt", "B.TXT", "c.dat", "noext", "ab", "abc", ".hidden"})
        FsTestWriteFile(dir.L(name), name);
    ASSERT_EQ(mkdir(dir.L("sub").c_str(), 0777), 0);
    using Names = std::set<std::string>;
    // "*.*" must also match names without a dot, such as "noext". "?.*" takes ".." because "?"
    // stands for the first dot and "*" for nothing, but not ".hidden", whose second character is
    // no dot.
    struct Case {
        const char* pattern;
        Names names;
    } cases[] = {
        {"*", {".", "..", "a.txt", "B.TXT", "c.dat", "noext", "ab", "abc", ".hidden", "sub"}},
        {"*.*", {".", "..", "a.txt", "B.TXT", "c.dat", "noext", "ab", "abc", ".hidden", "sub"}},
        {"*.txt", {"a.txt", "B.TXT"}},
        {"*.TxT", {"a.txt", "B.TXT"}},
        {"a?", {"ab"}},
        {"a*", {"a.txt", "ab", "abc"}},
        {"?.*", {"..", "a.txt", "B.TXT", "c.dat"}},
        {"NOEXT", {"noext"}},
        {"s*", {"sub"}},
    };
    for (const Case& c : cases) {
        uint32_t error = 0;
        EXPECT_EQ(FindAll(dir.W(c.pattern), &error), c.names) << c.pattern;
        // A search that found something ends with "no more files"; the ones below that find
        // nothing at all fail with "file not found" instead.
        EXPECT_EQ(error, SYS_ERROR_NO_MORE_FILES) << c.pattern;
    }

    uint32_t error = 0;
    EXPECT_TRUE(FindAll(dir.W("*.zip"), &error).empty());
    EXPECT_EQ(error, SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(FindAll(dir.W("none\\*"), &error).empty());
    EXPECT_EQ(error, SYS_ERROR_PATH_NOT_FOUND);
    // The name part is empty, so the search is refused although the folder exists.
    EXPECT_TRUE(FindAll(dir.W("sub\\"), &error).empty());
    EXPECT_EQ(error, SYS_ERROR_FILE_NOT_FOUND);

    // The found record describes the entry.
    SysFindData data;
    // A pattern without wildcards finds its one entry, and the next call must already report the
    // end.
    SysFind* find = SysFindFirstFile(dir.W("c.dat").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(FsTestNarrow(data.name), "c.dat");
    // "c.dat" holds its own five characters.
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(data.attributes, SYS_FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(data.lastWriteTime, 0u);
    EXPECT_FALSE(SysFindNextFile(find, &data));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NO_MORE_FILES);
    SysFindClose(find);
    // Matches "sub" through a wildcard; a folder reports size 0, whatever the file system says.
    find = SysFindFirstFile(dir.W("s?b").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(data.attributes, SYS_FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.size, 0u);
    SysFindClose(find);
    find = SysFindFirstFile(dir.W(".h*").c_str(), &data);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(data.attributes, SYS_FILE_ATTRIBUTE_HIDDEN);
    SysFindClose(find);
}

TEST(SysFsDir, FindSkipsNamesTheProgramCannotWrite) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("ok"), "");
    // On Linux a backslash is an ordinary character in a name, so this is one file and not a file
    // in a folder "back".
    FsTestWriteFile(dir.L("back\\slash"), "");
    // The byte 0xff never occurs in valid UTF-8, so this name has no UTF-16 form and must be
    // skipped without ending the search.
    FsTestWriteFile(dir.L("bad\xff"), "");
    // The bytes c3 a9 are U+00E9 in UTF-8, a valid name outside ASCII that must be found.
    FsTestWriteFile(dir.L("caf\xc3\xa9"), "");
    uint32_t error = 0;
    std::set<std::string> names = FindAll(dir.W("*"), &error);
    EXPECT_EQ(names.count("ok"), 1u);
    EXPECT_EQ(names.count("caf\xe9"), 1u);   // FsTestNarrow keeps the low byte
    EXPECT_EQ(names.size(), 4u);             // with "." and ".."
}

TEST(SysFsDir, CurrentFolderAndFullPaths) {
    FsTestDir dir;
    // The current folder belongs to the whole process; it is kept here and set again in the last
    // step.
    char16_t saved[SYS_MAX_PATH];
    ASSERT_GT(SysGetCurrentDirectory(saved, SYS_MAX_PATH), 0u);
    ASSERT_TRUE(SysCreateDirectory(dir.W("cwd").c_str()));
    ASSERT_TRUE(SysSetCurrentDirectory(dir.W("cwd").c_str()));

    char16_t buffer[SYS_MAX_PATH];
    const std::u16string cwd = dir.W("cwd");
    uint32_t length = SysGetCurrentDirectory(buffer, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), cwd);
    EXPECT_EQ(length, cwd.size());
    EXPECT_EQ(SysGetCurrentDirectory(buffer, 3), cwd.size() + 1);   // too small: the size it needs

    char16_t* filePart = nullptr;
    // "x" does not exist: ".." is resolved in the text, without looking at the disk. The result
    // adds a separator and the five characters of "y.txt", which makes the length six more than
    // the current folder's.
    length = SysGetFullPathName(u"x\\..\\y.txt", buffer, SYS_MAX_PATH, &filePart);
    EXPECT_EQ(std::u16string(buffer), cwd + u"\\y.txt");
    EXPECT_EQ(length, cwd.size() + 6);
    ASSERT_NE(filePart, nullptr);
    EXPECT_EQ(std::u16string(filePart), u"y.txt");
    // "\sub\" adds five units. The path ends in a separator, so filePart must be reset to null
    // although it still points at the earlier name.
    EXPECT_EQ(SysGetFullPathName(u"sub\\", buffer, SYS_MAX_PATH, &filePart), cwd.size() + 5);
    EXPECT_EQ(filePart, nullptr);
    EXPECT_EQ(SysGetFullPathName(u"\\a/b", buffer, SYS_MAX_PATH, nullptr), 4u);
    EXPECT_EQ(std::u16string(buffer), u"\\a\\b");
    // Four units hold the text "\a\b" but not its terminator, so the size needed, 5, comes back.
    EXPECT_EQ(SysGetFullPathName(u"\\a/b", buffer, 4, nullptr), 5u);
    EXPECT_EQ(SysGetFullPathName(u"", buffer, SYS_MAX_PATH, nullptr), 0u);

    // Relative paths act on the current folder.
    SysFile* f = SysCreateFile(u"rel.txt", SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    SysCloseFile(f);
    EXPECT_EQ(FsTestReadFile(dir.L("cwd/rel.txt")), "");

    // The name exists but is a file, which must be told apart from the missing name in the next
    // case.
    EXPECT_FALSE(SysSetCurrentDirectory(u"rel.txt"));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_DIRECTORY);
    EXPECT_FALSE(SysSetCurrentDirectory(u"missing"));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(SysSetCurrentDirectory(saved));
}

TEST(SysFsDir, TempPathFollowsTmpdir) {
    FsTestDir dir;
    const char* old = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the text getenv returned. Afterwards old only tells
    // whether the variable was set.
    std::string saved = old ? old : "";
    char16_t buffer[SYS_MAX_PATH];

    setenv("TMPDIR", dir.linux_.c_str(), 1);
    uint32_t length = SysGetTempPath(buffer, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), dir.wide + u"\\");
    // One more for the separator that is added; the call with a buffer of 2 also counts the
    // terminator and so gives two more.
    EXPECT_EQ(length, dir.wide.size() + 1);
    EXPECT_EQ(SysGetTempPath(buffer, 2), dir.wide.size() + 2);

    // A folder that does not exist and, below, a path that is not absolute must both lead to the
    // fixed fallback.
    setenv("TMPDIR", (dir.linux_ + "/missing").c_str(), 1);
    SysGetTempPath(buffer, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), u"\\tmp\\");
    setenv("TMPDIR", "relative", 1);
    SysGetTempPath(buffer, SYS_MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), u"\\tmp\\");

    // A variable that was not set is removed again, since an empty value would not be the same
    // state.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(SysFsDir, FreeSpaceIsWhatTheCallerMayUse) {
    FsTestDir dir;
    uint64_t available = 0, total = 0, free = 0;
    ASSERT_TRUE(SysGetDiskFreeSpace(dir.wide.c_str(), &available, &total, &free));
    struct statvfs sv;
    ASSERT_EQ(statvfs(dir.linux_.c_str(), &sv), 0);
    // statvfs counts blocks in units of f_frsize, so bytes need the product.
    EXPECT_EQ(total, uint64_t(sv.f_blocks) * sv.f_frsize);
    // Free space may include blocks reserved for the superuser, so what the caller may use can be
    // less but not more.
    EXPECT_LE(available, free);
    EXPECT_LE(free, total);
    // Within a few MiB of what statvfs saw (other tests write meanwhile).
    const uint64_t expected = uint64_t(sv.f_bavail) * sv.f_frsize;
    // The larger minus the smaller gives the distance without the unsigned values wrapping below
    // zero.
    EXPECT_LT(std::max(available, expected) - std::min(available, expected), uint64_t(1) << 30);

    // A folder not made yet counts as the file system it would be made on.
    uint64_t notYet = 0;
    // None of the three folders exists, so the lookup climbs from "c" over "b" and "a" to the test
    // folder. The trailing separator must not count as a level.
    ASSERT_TRUE(SysGetDiskFreeSpace(dir.W("a\\b\\c\\").c_str(), &notYet, nullptr, nullptr));
    EXPECT_GT(notYet, 0u);
    // Every output is optional, and a null path stands for the current folder.
    EXPECT_TRUE(SysGetDiskFreeSpace(nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
