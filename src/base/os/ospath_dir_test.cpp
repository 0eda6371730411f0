/*
 * Checks folder creation and removal, file searches, the system's folders and a few system calls
 * against real files in a temporary folder. The tests prepare and inspect the disk through the
 * host's own "/" paths, but call the tested functions with "\" paths to the same places, so the
 * two sides check each other. The search tests build on the same fixture and add a small tree of
 * files, hidden entries, a pipe and a link. The current folder and the shell's root belong to the
 * whole process, so tests that change them set them back before they end.
 */
#include "base/os/oscall.h"
#include "base/os/ospath.h"

#include "base/os/os_test_util.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/shell/shell.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

class PathDir : public ::testing::Test {
protected:
    void SetUp() override {
        m_linux = ZvTestTempDir();
        m_dir = ProgramPath(m_linux);
    }
    std::u16string P(const std::u16string& relative) const { return m_dir + u"\\" + relative; }
    std::string L(const std::string& relative) const { return m_linux + "/" + relative; }
    // Makes the parent folders first, so a test can name a file at any depth without preparing the
    // way. The default content is one byte.
    void WriteFile(const std::string& relative, const std::string& bytes = "x") const {
        std::filesystem::create_directories(std::filesystem::path(L(relative)).parent_path());
        std::ofstream(L(relative)) << bytes;
    }
    bool IsDir(const std::string& relative) const { return std::filesystem::is_directory(L(relative)); }

    // Both name the same folder, in the host's spelling and in the program's. P() and L() with the
    // same relative path therefore reach the same entry.
    std::string m_linux;
    std::u16string m_dir;
};

TEST_F(PathDir, CreateDirectoryResults) {
    ASSERT_TRUE(std::filesystem::create_directory(L("exists")));
    WriteFile("file");
    struct Case {
        std::u16string path;
        uint32_t flags;
        uint32_t expected;
    };
    constexpr uint32_t ALL = PATH_CREATE_ALL, NEW = PATH_CREATE_MUST_BE_NEW, OS = PATH_CREATE_OS_ERRORS,
                       FILE = PATH_CREATE_FILE_PATH;
    // The cases share one folder and run from the top, so earlier ones leave folders for later
    // ones: "all" from "all\levels\here" already exists when "all/the/levels/" is made, and that
    // is no failure. "missing" is never made, because neither of its cases asks for all levels. A
    // file in the way gives a different result as the target itself (not a directory) than as a
    // parent (failed). The overlong paths are a separator and SYS_MAX_PATH more units, which
    // cannot fit the function's buffer.
    const Case cases[] = {
        {P(u"new"), 0, PATH_CREATE_OK},
        {P(u"exists"), 0, PATH_CREATE_OK},
        {P(u"exists"), NEW, PATH_CREATE_EXISTS},
        {P(u"exists"), NEW | OS, SYS_ERROR_ALREADY_EXISTS},
        {P(u"exists"), OS, 0},
        {P(u"missing\\deep"), 0, PATH_CREATE_FAILED},
        {P(u"missing\\deep"), OS, SYS_ERROR_PATH_NOT_FOUND},
        {P(u"all\\levels\\here"), ALL, PATH_CREATE_OK},
        {P(u"all/the/levels/"), ALL, PATH_CREATE_OK},
        {P(u"file"), 0, PATH_CREATE_NOT_A_DIRECTORY},
        {P(u"file"), OS, SYS_ERROR_ALREADY_EXISTS},
        {P(u"file\\sub"), ALL, PATH_CREATE_FAILED},
        {P(u"made\\f.txt"), ALL | FILE, PATH_CREATE_OK},
        {P(u"trail\\"), 0, PATH_CREATE_OK},
        {u"\\" + std::u16string(SYS_MAX_PATH, u'x'), 0, PATH_CREATE_FAILED},
        {u"\\" + std::u16string(SYS_MAX_PATH, u'x'), OS, SYS_ERROR_FILENAME_EXCED_RANGE},
        {u"", OS, SYS_ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathCreateDirectory(c.path.c_str(), c.flags), c.expected) << Narrow(c.path) << " " << c.flags;
    EXPECT_TRUE(IsDir("new"));
    EXPECT_TRUE(IsDir("all/levels/here"));
    EXPECT_TRUE(IsDir("all/the/levels"));
    EXPECT_TRUE(IsDir("made"));
    // PATH_CREATE_FILE_PATH cuts the last name off before anything is made, so just the folder
    // "made" appears.
    EXPECT_FALSE(std::filesystem::exists(L("made/f.txt")));
    EXPECT_TRUE(IsDir("trail"));

    // A relative path is made against the current folder.
    char16_t saved[SYS_MAX_PATH];
    // Kept to go back to, since the current folder is shared by the whole process.
    SysGetCurrentDirectory(saved, SYS_MAX_PATH);
    ASSERT_TRUE(SysSetCurrentDirectory(m_dir.c_str()));
    EXPECT_EQ(PathCreateDirectory(u"rel\\a", ALL), PATH_CREATE_OK);
    SysSetCurrentDirectory(saved);
    EXPECT_TRUE(IsDir("rel/a"));
}

TEST_F(PathDir, CreateDirectoryRefused) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the administrator may write anywhere";
    ASSERT_TRUE(std::filesystem::create_directory(L("locked")));
    // Mode 0500 lets the owner list and enter the folder but not write to it, so making "x" inside
    // is refused.
    ASSERT_EQ(chmod(L("locked").c_str(), 0500), 0);
    // The same refusal is asked for twice, once as the function's own result and once as the
    // system's error code.
    EXPECT_EQ(PathCreateDirectory(P(u"locked\\x").c_str(), 0), PATH_CREATE_ACCESS_DENIED);
    EXPECT_EQ(PathCreateDirectory(P(u"locked\\x").c_str(), PATH_CREATE_OS_ERRORS), SYS_ERROR_ACCESS_DENIED);
    // Gives write access back, so that the folder does not stay locked after the test.
    chmod(L("locked").c_str(), 0700);
}

// The steps build on each other. "keep/x.txt" stays throughout, so "keep" is never empty and each
// climb through the parents has a place to stop.
TEST_F(PathDir, RemoveDirectory) {
    WriteFile("keep/x.txt");
    ASSERT_TRUE(std::filesystem::create_directories(L("keep/r1/r2/r3")));
    // Without PATH_REMOVE_EMPTY_PARENTS just the named folder goes, even though "r2" is now empty
    // too.
    PathRemoveDirectory(P(u"keep\\r1\\r2\\r3").c_str(), 0);
    EXPECT_FALSE(IsDir("keep/r1/r2/r3"));
    EXPECT_TRUE(IsDir("keep/r1/r2"));

    // Parents left empty go too, up to the first that stays.
    PathRemoveDirectory(P(u"keep\\r1\\r2").c_str(), PATH_REMOVE_EMPTY_PARENTS);
    // Removing "r2" empties "r1", which goes next. "keep" still holds x.txt, so its removal fails
    // and the climb ends there.
    EXPECT_FALSE(IsDir("keep/r1"));
    EXPECT_TRUE(IsDir("keep"));

    // The folder of a file path.
    ASSERT_TRUE(std::filesystem::create_directories(L("keep/a")));
    // The file "f.txt" does not exist and need not: its name is cut off before the disk is asked
    // anything.
    PathRemoveDirectory(P(u"keep\\a\\f.txt").c_str(), PATH_REMOVE_FILE_PATH);
    EXPECT_FALSE(IsDir("keep/a"));
    PathRemoveDirectory(P(u"keep\\x.txt").c_str(), 0);   // a file is not removed
    EXPECT_TRUE(std::filesystem::exists(L("keep/x.txt")));
    PathRemoveDirectory(P(u"keep").c_str(), 0);          // nor a folder that is not empty
    EXPECT_TRUE(IsDir("keep"));

    // A link to an empty folder stays, and so does the folder.
    ASSERT_TRUE(std::filesystem::create_directories(L("target")));
    std::filesystem::create_directory_symlink(L("target"), L("keep/link"));
    // The link's own attributes mark it as a reparse point, so the function returns before
    // removing anything and the flag for the parents has no effect.
    PathRemoveDirectory(P(u"keep\\link").c_str(), PATH_REMOVE_EMPTY_PARENTS);
    EXPECT_TRUE(std::filesystem::is_symlink(L("keep/link")));
    EXPECT_TRUE(IsDir("target"));

    // A relative path climbs only as far as it names parents.
    ASSERT_TRUE(std::filesystem::create_directories(L("solo/inner")));
    char16_t saved[SYS_MAX_PATH];
    SysGetCurrentDirectory(saved, SYS_MAX_PATH);
    ASSERT_TRUE(SysSetCurrentDirectory(P(u"solo").c_str()));
    // "inner" has no separator, so there is no parent left to cut to once it is removed. "solo" is
    // empty by then and would be lost if the path were first made a full one.
    PathRemoveDirectory(u"inner", PATH_REMOVE_EMPTY_PARENTS);
    SysSetCurrentDirectory(saved);
    EXPECT_FALSE(IsDir("solo/inner"));
    EXPECT_TRUE(IsDir("solo"));
}

class PathFind : public PathDir {
protected:
    void SetUp() override {
        // Must run first: WriteFile() needs the folder that the base fixture sets.
        PathDir::SetUp();
        WriteFile("find/a.txt", "12345");
        WriteFile("find/b.TXT");
        WriteFile("find/c.dat");
        WriteFile("find/.hidden.txt");
        WriteFile("find/sub/d.txt");
        WriteFile("find/sub/deeper/e.txt");
        WriteFile("find/.hsub/f.txt");
        // A pipe is neither a regular file nor a folder. The searches below expect it as a file
        // with the system flag, so it shows up just when PATH_FIND_SYSTEM is given.
        ASSERT_EQ(mkfifo(L("find/pipe").c_str(), 0600), 0);
        // A link back to the folder itself: never entered.
        std::filesystem::create_directory_symlink(L("find"), L("find/loop"));
    }

    // The entries' paths below the test folder, in the order found within
    // each folder's own results sorted (the file system lists in any order).
    std::vector<std::string> Find(const std::u16string& pattern, uint32_t flags,
                                  std::vector<uint32_t>* entryFlags = nullptr) {
        TArray<PathFileEntry> entries;
        PathFindFiles(&entries, P(pattern).c_str(), flags);
        std::vector<std::pair<std::string, uint32_t>> found;
        for (const PathFileEntry& entry : entries) {
            std::u16string path = entry.path;
            // The prefix has to be there, since the line below cuts off that many units and the
            // separator unseen.
            EXPECT_EQ(path.rfind(m_dir + u"\\", 0), 0u);
            found.push_back({Narrow(path.substr(m_dir.size() + 1)), entry.flags});
        }
        // Names and flags are sorted as pairs, so each flag stays with its name. The order is by
        // bytes, which puts "find\.hidden.txt" before "find\a.txt"; expected lists must be written
        // in that order.
        std::sort(found.begin(), found.end());
        std::vector<std::string> names;
        for (auto& [name, f] : found) {
            names.push_back(name);
            // When asked for, the flags are added in the order of the returned names, so the two
            // lists can be compared index by index.
            if (entryFlags)
                entryFlags->push_back(f);
        }
        return names;
    }

    using Names = std::vector<std::string>;
};

TEST_F(PathFind, Table) {
    constexpr uint32_t FILES = PATH_FIND_FILES, DIRS = PATH_FIND_DIRS, HIDDEN = PATH_FIND_HIDDEN,
                       SYSTEM = PATH_FIND_SYSTEM, RECURSE = PATH_FIND_RECURSE;
    struct Case {
        std::u16string pattern;
        uint32_t flags;
        Names expected;
    };
    // An entry needs each of its own flags to be allowed: a hidden file wants FILES and HIDDEN,
    // and with flags 0 nothing passes. "*.txt" also finds "b.TXT", as case does not count. "**"
    // searches subfolders even without RECURSE. "loop" is listed as a folder but nothing below it
    // is, and the file in ".hsub" is found just when HIDDEN lets the search enter that folder.
    const Case cases[] = {
        {u"find\\*.txt", FILES, {"find\\a.txt", "find\\b.TXT"}},
        {u"find/*.txt", FILES, {"find\\a.txt", "find\\b.TXT"}},
        {u"find\\*.txt", FILES | HIDDEN, {"find\\.hidden.txt", "find\\a.txt", "find\\b.TXT"}},
        {u"find\\?.dat", FILES, {"find\\c.dat"}},
        {u"find\\*", DIRS, {"find\\loop", "find\\sub"}},
        {u"find\\*", DIRS | HIDDEN, {"find\\.hsub", "find\\loop", "find\\sub"}},
        {u"find\\*", FILES | SYSTEM, {"find\\a.txt", "find\\b.TXT", "find\\c.dat", "find\\pipe"}},
        {u"find\\**.txt", FILES,
         {"find\\a.txt", "find\\b.TXT", "find\\sub\\d.txt", "find\\sub\\deeper\\e.txt"}},
        {u"find\\*.txt", FILES | RECURSE | HIDDEN,
         {"find\\.hidden.txt", "find\\.hsub\\f.txt", "find\\a.txt", "find\\b.TXT", "find\\sub\\d.txt",
          "find\\sub\\deeper\\e.txt"}},
        {u"find\\**", DIRS, {"find\\loop", "find\\sub", "find\\sub\\deeper"}},
        {u"find\\*.none", FILES, {}},
        {u"find\\*.txt", 0, {}},
        {u"nowhere\\*", FILES | DIRS, {}},
    };
    // Started before the loop, so that it catches lines from any of the cases, the folder that
    // does not exist included.
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(Find(c.pattern, c.flags), c.expected) << Narrow(c.pattern) << " " << c.flags;
    EXPECT_TRUE(log.Lines().empty()) << "nothing found is no failure";
}

TEST_F(PathFind, EntriesCarryTheirFacts) {
    std::vector<uint32_t> flags;
    // With the four flags together nothing is filtered out, and each entry shows its full set.
    Names names = Find(u"find\\*", PATH_FIND_FILES | PATH_FIND_DIRS | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM, &flags);
    ASSERT_EQ(names, (Names{"find\\.hidden.txt", "find\\.hsub", "find\\a.txt", "find\\b.TXT", "find\\c.dat",
                            "find\\loop", "find\\pipe", "find\\sub"}));
    // In the order of the names above. The link "loop" carries the folder flag alone; nothing in
    // an entry tells it from a real folder.
    EXPECT_EQ(flags, (std::vector<uint32_t>{
                         PATH_FIND_FILES | PATH_FIND_HIDDEN, PATH_FIND_DIRS | PATH_FIND_HIDDEN, PATH_FIND_FILES,
                         PATH_FIND_FILES, PATH_FIND_FILES, PATH_FIND_DIRS, PATH_FIND_FILES | PATH_FIND_SYSTEM,
                         PATH_FIND_DIRS}));

    TArray<PathFileEntry> entries;
    PathFileEntry first{};
    // A value that no search would give, so that the entry can be recognised afterwards.
    first.flags = 99;
    entries.Add(first);   // entries are appended
    // A pattern without wildcards finds the one file it names.
    PathFindFiles(&entries, P(u"find\\a.txt").c_str(), PATH_FIND_FILES);
    ASSERT_EQ(entries.Count(), 2u);
    EXPECT_EQ(entries[0].flags, 99u);
    // The fixture wrote "12345" to this file, five bytes.
    EXPECT_EQ(entries[1].size, 5u);
    SysFindData data;
    // The time is taken from a plain system search of the same file, so the test needs no fixed
    // time.
    SysFind* find = SysFindFirstFile(P(u"find\\a.txt").c_str(), &data);
    ASSERT_NE(find, nullptr);
    SysFindClose(find);
    EXPECT_EQ(entries[1].lastWriteTime, data.lastWriteTime);
    // A full array is grown by 64 entries at once, so even a search with one match leaves at least
    // that much room.
    EXPECT_GE(entries.Capacity(), 64u);
}

// Each folder's matches come before those of its subfolders, and a
// subfolder's whole tree before the next subfolder's.
TEST_F(PathFind, DepthFirst) {
    WriteFile("tree/1.t");
    WriteFile("tree/x/2.t");
    WriteFile("tree/x/y/3.t");
    WriteFile("tree/z/4.t");
    TArray<PathFileEntry> entries;
    PathFindFiles(&entries, P(u"tree\\*.t").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE);
    std::vector<std::string> order;
    for (const PathFileEntry& entry : entries)
        order.push_back(Narrow(std::u16string(PathGetFileName(entry.path))));
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order[0], "1.t");
    // Gives the position of a name in the order found, or the list's size when it is missing.
    auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    // The file system may list "x" or "z" first, so both 1, 2, 3, 4 and 1, 4, 2, 3 are right. What
    // must hold is that 3.t follows 2.t directly; a search level by level could give 1, 2, 4, 3
    // and fail here.
    EXPECT_EQ(at("3.t"), at("2.t") + 1) << "x's tree is searched whole before z";
}

TEST_F(PathFind, FailuresAreLoggedAndKeepTheError) {
    LogCapture log;
    TArray<PathFileEntry> entries;
    // "|" is not allowed in a name, so the search fails with an error other than "not found", and
    // that kind is logged.
    std::u16string pattern = P(u"find\\bad|name*");
    PathFindFiles(&entries, pattern.c_str(), PATH_FIND_FILES);
    EXPECT_EQ(entries.Count(), 0u);
    // Logging may change the last error, so the search sets it again after its log line. It is
    // read here before the log is looked at.
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_NAME);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].severity, 2);
    EXPECT_EQ(lines[0].text, u"PathFindFiles(" + pattern + u") failed 0x7b");
}

// Paths of the 260-unit limit: an entry whose path would not fit is left
// out, and so is a subfolder whose pattern would not.
TEST_F(PathFind, EntriesBeyondTheLimitAreLeftOut) {
    std::u16string base = m_dir + u"\\deep\\";
    ASSERT_LT(base.size(), 200u) << "the test folder is too deep for this test";
    // One unit is for the terminator. With a base of 100 units and the limit of 260, room is 159:
    // the "f" file's path then has 259 units and just fits, while the "g" file's has 260 and is
    // left out.
    size_t room = SYS_MAX_PATH - 1 - base.size();   // units left for a name
    std::string fits(room, 'f');
    std::string tooLong(room + 1, 'g');
    WriteFile("deep/" + fits);
    WriteFile("deep/" + tooLong);
    // This folder's path has 258 units, so it is listed itself. With "\*" added it would have 260,
    // so it is never searched and "x" is not found.
    WriteFile("deep/" + std::string(room - 1, 's') + "/x");   // the subfolder fits, "\*" does not
    TArray<PathFileEntry> entries;
    PathFindFiles(&entries, (base + u"*").c_str(), PATH_FIND_FILES | PATH_FIND_DIRS | PATH_FIND_RECURSE);
    std::vector<size_t> lengths;
    for (const PathFileEntry& entry : entries)
        lengths.push_back(std::u16string(entry.path).size());
    std::sort(lengths.begin(), lengths.end());
    // The shorter one is the subfolder, the longer one the file that just fits.
    EXPECT_EQ(lengths, (std::vector<size_t>{SYS_MAX_PATH - 2, SYS_MAX_PATH - 1}));
}

TEST(PathSystemFolders, TempDir) {
    char16_t temp[SYS_MAX_PATH];
    PathGetTempDir(temp, SYS_MAX_PATH);
    char16_t expected[SYS_MAX_PATH];
    ASSERT_GT(SysGetTempPath(expected, SYS_MAX_PATH), 0u);
    EXPECT_EQ(std::u16string(temp), std::u16string(expected));
    // Callers can add a name directly, because the folder ends in a separator.
    EXPECT_EQ(temp[StrLen(temp) - 1], u'\\');
    // Too small for the system's folder: the fallback, cut to fit.
    char16_t small[4];
    // Four units hold three characters and the terminator, hence the first three of the fallback.
    PathGetTempDir(small, 4);
    EXPECT_EQ(std::u16string(small), std::u16string(PATH_TEMP_FALLBACK).substr(0, 3));
}

TEST_F(PathDir, PersonalDir) {
    // Moves the shell's folders below the test folder, so that the real personal folder is not
    // touched.
    SysShellSetRoot(L("shell").c_str());
    char16_t dst[SYS_MAX_PATH];
    // The result is the path's length without its terminator.
    EXPECT_EQ(PathGetPersonalDir(dst, SYS_MAX_PATH), P(u"shell\\home\\Documents").size());
    EXPECT_EQ(std::u16string(dst), P(u"shell\\home\\Documents"));
    EXPECT_TRUE(IsDir("shell/home/Documents")) << "made when missing";

    // A file where the folder should be: none, and a line in the log.
    SysShellSetRoot(L("shell2").c_str());
    // Takes the name that the folder needs, so the folder cannot be made.
    WriteFile("shell2/home/Documents");
    LogCapture log;
    // Filled with a visible character, so that the 0 found in dst[0] must have been written by the
    // call.
    std::fill(std::begin(dst), std::end(dst), u'#');
    EXPECT_EQ(PathGetPersonalDir(dst, SYS_MAX_PATH), 0u);
    EXPECT_EQ(dst[0], 0);
    // Comes before the ASSERT below, which would leave the test at once and keep the changed root
    // for later tests.
    SysShellSetRoot(nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].text, u"GetPersonalDir() failed 0x10b");
    EXPECT_EQ(log.Lines()[0].severity, 2);

    char16_t small[SYS_MAX_PATH - 1];
    // A buffer even one unit shorter than SYS_MAX_PATH is a caller's mistake and stops at an
    // assertion, whatever the length of the actual path.
    EXPECT_ASSERT(PathGetPersonalDir(small, SYS_MAX_PATH - 1), "chars >= SYS_MAX_PATH");
}

TEST(PathSystemFolders, ProgramPath) {
    char16_t path[SYS_MAX_PATH];
    PathGetProgramPath(path, SYS_MAX_PATH);
    // On Linux this link names the running program, which gives the expected path without using
    // the code under test.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(std::u16string(path), ProgramPath(exe));

    char16_t saved[SYS_MAX_PATH];
    SysGetCurrentDirectory(saved, SYS_MAX_PATH);
    PathSetCurrentToProgramDir();
    char16_t current[SYS_MAX_PATH];
    SysGetCurrentDirectory(current, SYS_MAX_PATH);
    // Set back before the check, so that a mismatch does not leave the current folder changed.
    SysSetCurrentDirectory(saved);
    EXPECT_EQ(std::u16string(current), ProgramPath(std::filesystem::path(exe).parent_path().string()));

    // Too small a buffer: empty, and logged.
    LogCapture log;
    // Starts out as a non-empty string, so the empty one found afterwards shows that the failure
    // cleared it.
    char16_t small[4] = u"abc";
    PathGetProgramPath(small, 4);
    EXPECT_EQ(small[0], 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    // 0x7a is SYS_ERROR_INSUFFICIENT_BUFFER, which PathGetProgramPath() sets itself when the full
    // path does not fit.
    EXPECT_EQ(log.Lines()[0].text, u"GetFullPathName() failed 0x7a");

    // The module name itself, cut.
    char16_t cut[8];
    // A cut name is reported as the buffer's size, here 8 for 7 characters and the terminator.
    // PathGetProgramPath() relies on this to notice a cut.
    EXPECT_EQ(OsGetModuleFileName(cut, 8), 8u);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(cut), ProgramPath(exe).substr(0, 7));
}

TEST(OsCalls, FreeSpaceAndErrorText) {
    std::u16string dir = ProgramPath(ZvTestTempDir());
    uint64_t available = 0, total = 0, free = 0;
    ASSERT_TRUE(SysGetDiskFreeSpace((dir + u"\\").c_str(), &available, &total, &free));
    uint64_t space = OsGetDiskFreeSpace(dir.c_str());
    EXPECT_GT(space, 0u);
    // The two calls are made at different moments and other programs may free space between them,
    // so 64 MB of slack is allowed.
    EXPECT_LE(space, std::min(available, free) + (64u << 20)) << "the smaller of the two, give or take writes";
    EXPECT_GT(OsGetDiskFreeSpace(u"\\no\\such\\place"), 0u) << "the nearest folder that exists decides";

    char16_t text[256];
    uint32_t length = OsFormatErrorText(SYS_ERROR_FILE_NOT_FOUND, text, 256);
    // Must stop the test on 0, because length - 1 is used as an index below.
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::u16string(text).find_first_of(u"\r\n"), std::u16string::npos);
    EXPECT_EQ(text[length - 1], u' ') << "the line end became blanks";
    // A code without a text gives length 0.
    EXPECT_EQ(OsFormatErrorText(0xDEADBEEF, text, 256), 0u);
}

}  // namespace
