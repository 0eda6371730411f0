/*
 * Tests the folder browsing on a small tree of real folders, files and links in a temporary
 * folder, which the fixture sets as the shell's root before each test and unsets afterwards. List
 * runs one whole listing from begin to end, checks each path and the closing error on the way, and
 * returns the names with their flags for comparison. The mount tests work without the fixture: one
 * passes file system numbers straight to the check, the other lists the machine's real root.
 */
#include "sys/shell/shell.h"

#include "sys/shell/shell_internal.h"
#include "sys/shell/shell_test_util.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <map>
#include <string>
#include <sys/statfs.h>

namespace {

namespace fs = std::filesystem;

// Cuts each unit to one char, which keeps ASCII names intact; the names compared here are ASCII.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += char(c);
    return out;
}

// The subfolders of a folder: name -> flags.
std::map<std::string, uint32_t> List(const std::u16string& folder) {
    std::map<std::string, uint32_t> items;
    SysShellBrowse* browse = SysShellBeginBrowse(folder.c_str());
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_NE(browse, nullptr);
    if (!browse)
        return items;
    SysShellFolderItem item;
    while (SysShellNextFolder(browse, &item)) {
        std::u16string path = item.path;
        std::u16string name = item.name;
        std::u16string expected = folder;
        if (expected.back() != u'\\')
            expected += u'\\';
        EXPECT_EQ(path, expected + name);
        items[Narrow(name)] = item.flags;
    }
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NO_MORE_FILES);
    SysShellEndBrowse(browse);
    return items;
}

class ShellBrowse : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = ZvTestTempDir();
        // The root stays set until it is changed, so TearDown has to restore the real folders for
        // the tests that follow.
        SysShellSetRoot(m_root.c_str());
        for (const char* folder : {"Games/Zavrenne/Data", "Games/Empty", "Music", ".hidden/inside"})
            fs::create_directories(m_root + "/" + folder);
        std::ofstream(m_root + "/file.txt") << "not a folder";
        std::ofstream(m_root + "/Music/song.mp3") << "not a folder";
        fs::create_directory_symlink(m_root + "/Games", m_root + "/GamesLink");
        fs::create_symlink(m_root + "/file.txt", m_root + "/fileLink");
        // The target does not exist, so stat fails on this link and it must not be listed.
        fs::create_directory_symlink(m_root + "/nowhere", m_root + "/brokenLink");
    }
    void TearDown() override { SysShellSetRoot(nullptr); }

    std::string m_root;
};

TEST_F(ShellBrowse, ListsVisibleFoldersWithTheirMarks) {
    SysShellFolderItem root;
    ASSERT_TRUE(SysShellGetBrowseRoot(&root));
    EXPECT_EQ(std::u16string(root.path), Program(m_root));
    EXPECT_EQ(std::u16string(root.name), u"/");
    EXPECT_EQ(root.flags, SYS_SHELL_ITEM_HAS_SUBFOLDERS);

    // The hidden folder, the file, the link to the file and the broken link must be missing. Music
    // has no mark because it holds only a file. A map compares without regard to the order in
    // which the file system lists entries.
    std::map<std::string, uint32_t> expected = {
        {"Games", SYS_SHELL_ITEM_HAS_SUBFOLDERS},
        {"GamesLink", SYS_SHELL_ITEM_HAS_SUBFOLDERS | SYS_SHELL_ITEM_LINK},
        {"Music", 0},
    };
    EXPECT_EQ(List(root.path), expected);
    expected = {{"Zavrenne", SYS_SHELL_ITEM_HAS_SUBFOLDERS}, {"Empty", 0}};
    EXPECT_EQ(List(Program(m_root + "/Games")), expected);
    // "/" is accepted and a trailing separator does not matter.
    EXPECT_EQ(List(Program(m_root + "/GamesLink/")), expected);
    EXPECT_EQ(List(u"" + Program(m_root + "/Games/Empty")), (std::map<std::string, uint32_t>{}));
}

TEST_F(ShellBrowse, FoldersThatCannotBeListed) {
    struct Case {
        std::string path;
        uint32_t error;
    };
    // A missing last name and a missing folder on the way to it give different errors.
    const Case cases[] = {
        {m_root + "/missing", SYS_ERROR_FILE_NOT_FOUND},
        {m_root + "/missing/deeper", SYS_ERROR_PATH_NOT_FOUND},
        {m_root + "/file.txt", SYS_ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Cleared so that the error left by the previous case cannot pass for this one's.
        SysSetLastError(0);
        EXPECT_EQ(SysShellBeginBrowse(Program(c.path).c_str()), nullptr);
        EXPECT_EQ(SysGetLastError(), c.error);
    }
}

TEST_F(ShellBrowse, ParentsAndDisplayNames) {
    char16_t text[SYS_MAX_PATH];
    ASSERT_TRUE(SysShellGetParentFolder(Program(m_root + "/Games/Zavrenne").c_str(), text, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(text), Program(m_root + "/Games"));
    ASSERT_TRUE(SysShellGetParentFolder(Program(m_root + "/Games/").c_str(), text, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(text), Program(m_root));
    SysSetLastError(0);
    // The temporary folder has a parent on disk, but the climb must end at the browse root. The
    // text still holds the last result, so the check below shows that a failure empties it.
    EXPECT_FALSE(SysShellGetParentFolder(Program(m_root).c_str(), text, SYS_MAX_PATH));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(text[0], 0);
    EXPECT_FALSE(SysShellGetParentFolder(u"\\", text, SYS_MAX_PATH));
    ASSERT_TRUE(SysShellGetParentFolder(u"\\usr", text, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(text), u"\\");

    ASSERT_TRUE(SysShellGetDisplayName(Program(m_root + "/Games/Zavrenne").c_str(), text, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(text), u"Zavrenne");
    ASSERT_TRUE(SysShellGetDisplayName(Program(m_root + "/").c_str(), text, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(text), u"/");
    SysSetLastError(0);
    // "Games" is 5 units long and needs a sixth for the terminator.
    EXPECT_FALSE(SysShellGetDisplayName(Program(m_root + "/Games").c_str(), text, 5));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(ShellBrowse, NamesSortIgnoringCaseFirst) {
    std::vector<std::u16string> names = {u"b", u"B", u"a", u"Zed", u"ab", u"A", u"_x", u""};
    std::sort(names.begin(), names.end(), [](const std::u16string& x, const std::u16string& y) {
        return SysShellCompareNames(x.c_str(), y.c_str()) < 0;
    });
    // Capitals are folded to small letters, so "_" (95) comes before "a" (97) and "A" alike. "A"
    // and "a" tie in the first pass and are then ordered by code, still ahead of "ab".
    EXPECT_EQ(names, (std::vector<std::u16string>{u"", u"_x", u"A", u"a", u"ab", u"B", u"b", u"Zed"}));
    EXPECT_EQ(SysShellCompareNames(u"same", u"same"), 0);
}

TEST(ShellBrowseMounts, OnlyLocalDisksAndMemoryAreListed) {
    struct Case {
        uint64_t magic;
        bool listed;
    };
    const Case cases[] = {
        {EXT4_SUPER_MAGIC, true},  {XFS_SUPER_MAGIC, true},       {BTRFS_SUPER_MAGIC, true},
        {TMPFS_MAGIC, true},       {OVERLAYFS_SUPER_MAGIC, true}, {PROC_SUPER_MAGIC, false},
        {SYSFS_MAGIC, false},      {NFS_SUPER_MAGIC, false},      {SMB_SUPER_MAGIC, false},
        {0xFF534D42u, false},      // CIFS
        {ISOFS_SUPER_MAGIC, false}, {0x15013346u, false},          // UDF
        {0x65735546u, false},      // FUSE: sshfs and others
        {MSDOS_SUPER_MAGIC, false}, {CGROUP2_SUPER_MAGIC, false},   {DEVPTS_SUPER_MAGIC, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysShellIsListedFileSystem(c.magic), c.listed) << std::hex << c.magic;
}

TEST(ShellBrowseMounts, TheRealRootLeavesOutTheKernelsFileSystems) {
    SysShellSetRoot(nullptr);
    std::map<std::string, uint32_t> top = List(u"\\");
    EXPECT_TRUE(top.count("usr"));
    struct statfs fs;
    // Checked only where /proc really is the kernel's file system; a plain folder of that name
    // would rightly be listed. The same goes for /sys below.
    if (statfs("/proc", &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
        EXPECT_FALSE(top.count("proc"));
    }
    if (statfs("/sys", &fs) == 0 && fs.f_type == SYSFS_MAGIC) {
        EXPECT_FALSE(top.count("sys"));
    }
}

}  // namespace
