#include "sys/shell/shell.h"

#include "sys/shell/shell_internal.h"
#include "sys/shell/shell_test_util.h"
#include "testing/zv_test.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The program's form of a Linux path.
class ShellFolders : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = ZvTestTempDir();
        SysShellSetRoot(m_root.c_str());
    }
    void TearDown() override { SysShellSetRoot(nullptr); }

    // The folder's path, or the error.
    std::u16string Get(uint32_t folder, uint32_t* error = nullptr) {
        char16_t path[SYS_MAX_PATH];
        path[0] = u'x';
        SysSetLastError(0);
        bool ok = SysShellGetFolderPath(folder, path, SYS_MAX_PATH);
        if (error)
            *error = ok ? 0 : SysGetLastError();
        if (!ok) {
            EXPECT_EQ(path[0], 0);
        }
        return path;
    }

    std::string m_root;
};

TEST_F(ShellFolders, EachFolderLiesWhereTheTableSaysAndIsMadeOnRequest) {
    struct Case {
        uint32_t folder;
        const char* below;   // below the root
    };
    const Case cases[] = {
        {SYS_SHELL_FOLDER_DESKTOP, "/home/Desktop"},
        {SYS_SHELL_FOLDER_PERSONAL, "/home/Documents"},
        {SYS_SHELL_FOLDER_PROGRAMS, "/home/.local/share/applications"},
        {SYS_SHELL_FOLDER_START_MENU, "/home/.local/share/applications"},
        {SYS_SHELL_FOLDER_APPDATA, "/home/.config"},
        {SYS_SHELL_FOLDER_LOCAL_APPDATA, "/home/.local/share"},
        {SYS_SHELL_FOLDER_COMMON_PROGRAMS, "/usr/local/share/applications"},
        {SYS_SHELL_FOLDER_COMMON_START_MENU, "/usr/local/share/applications"},
        {SYS_SHELL_FOLDER_COMMON_APPDATA, "/var/lib"},
        {SYS_SHELL_FOLDER_PROGRAM_FILES, "/opt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.below);
        std::string linuxPath = m_root + c.below;
        uint32_t error = 0;
        if (!fs::exists(linuxPath)) {
            EXPECT_EQ(Get(c.folder, &error), u"");
            EXPECT_EQ(error, SYS_ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(Get(c.folder | SYS_SHELL_FOLDER_CREATE, &error), Program(linuxPath));
        EXPECT_EQ(error, 0u);
        EXPECT_TRUE(fs::is_directory(linuxPath));
        EXPECT_EQ(Get(c.folder, &error), Program(linuxPath));
    }
}

TEST_F(ShellFolders, ThereIsNoDesktopSharedByAllUsers) {
    uint32_t error = 0;
    EXPECT_EQ(Get(SYS_SHELL_FOLDER_COMMON_DESKTOP | SYS_SHELL_FOLDER_CREATE, &error), u"");
    EXPECT_EQ(error, SYS_ERROR_NOT_SUPPORTED);
}

TEST_F(ShellFolders, DesktopAndDocumentsFollowTheUsersFolderNames) {
    WriteText(m_root + "/home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
              "XDG_DOCUMENTS_DIR=\"" + m_root + "/data/Dokumente/\"\n");
    EXPECT_EQ(Get(SYS_SHELL_FOLDER_DESKTOP | SYS_SHELL_FOLDER_CREATE),
              Program(m_root + "/home/Schreibtisch"));
    EXPECT_EQ(Get(SYS_SHELL_FOLDER_PERSONAL | SYS_SHELL_FOLDER_CREATE),
              Program(m_root + "/data/Dokumente"));
    EXPECT_TRUE(fs::is_directory(m_root + "/data/Dokumente"));
}

TEST_F(ShellFolders, FailuresLeaveThePathEmpty) {
    // A file where the folder should be.
    WriteText(m_root + "/opt", "not a folder");
    uint32_t error = 0;
    EXPECT_EQ(Get(SYS_SHELL_FOLDER_PROGRAM_FILES | SYS_SHELL_FOLDER_CREATE, &error), u"");
    EXPECT_EQ(error, SYS_ERROR_DIRECTORY);
    // A folder that cannot be made: a file is in the way above it.
    WriteText(m_root + "/var", "not a folder");
    EXPECT_EQ(Get(SYS_SHELL_FOLDER_COMMON_APPDATA | SYS_SHELL_FOLDER_CREATE, &error), u"");
    EXPECT_EQ(error, SYS_ERROR_PATH_NOT_FOUND);
    WriteText(m_root + "/home/.local/share/applications/README", "");

    // Too small a buffer.
    char16_t small[4] = {u'x'};
    SysSetLastError(0);
    EXPECT_FALSE(SysShellGetFolderPath(SYS_SHELL_FOLDER_PROGRAMS, small, 4));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], 0);
}

TEST_F(ShellFolders, AnUnknownIdIsTheProgramsOwnFault) {
    char16_t path[SYS_MAX_PATH];
    EXPECT_ASSERT(SysShellGetFolderPath(99, path, SYS_MAX_PATH), "No valid case for switch variable 'folder'");
    EXPECT_ASSERT(SysShellGetFolderPath(SYS_SHELL_FOLDER_DESKTOP | 0x100, path, SYS_MAX_PATH),
                  "No valid case for switch variable 'folder'");
}

// Sets environment variables for one test and puts them back.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value) {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

TEST(ShellFoldersEnvironment, WithoutARootTheXdgSettingsDecide) {
    std::string dir = ZvTestTempDir();
    SysShellSetRoot(nullptr);
    ScopedEnvironment env;
    env.Set("HOME", (dir + "/h").c_str());
    env.Set("XDG_DATA_HOME", (dir + "/data/").c_str());
    env.Set("XDG_CONFIG_HOME", "relative/config");   // ignored: not absolute
    char16_t path[SYS_MAX_PATH];
    ASSERT_TRUE(SysShellGetFolderPath(SYS_SHELL_FOLDER_PROGRAMS | SYS_SHELL_FOLDER_CREATE, path, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(path), Program(dir + "/data/applications"));
    ASSERT_TRUE(SysShellGetFolderPath(SYS_SHELL_FOLDER_APPDATA | SYS_SHELL_FOLDER_CREATE, path, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(path), Program(dir + "/h/.config"));
    ASSERT_TRUE(SysShellGetFolderPath(SYS_SHELL_FOLDER_PERSONAL | SYS_SHELL_FOLDER_CREATE, path, SYS_MAX_PATH));
    EXPECT_EQ(std::u16string(path), Program(dir + "/h/Documents"));
}

TEST(ShellUserDirs, ReadsTheLastValidLineOfEachName) {
    struct Case {
        const char* text;
        const char* expected;   // null: none
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/h/Desktop"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/h"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "/h"},
        {"XDG_DESKTOP_DIR=\"/srv/desk\"\r\n", "/srv/desk"},
        {"  XDG_DESKTOP_DIR=\"/a\"  \n", "/a"},
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/h/My \"Desk\""},
        {"XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n", "/second"},
        {"XDG_DESKTOP_DIR=\"/good\"\nXDG_DESKTOP_DIR=\"relative\"\n", "/good"},
        {"XDG_DESKTOP_DIR=\"$HOMEWORK/x\"\n", nullptr},
        {"XDG_DESKTOP_DIR=/unquoted\n", nullptr},
        {"XDG_DESKTOP_DIR=\"/unterminated\n", nullptr},
        {"XDG_DESKTOP_DIR=\"/a\" trailing\n", nullptr},
        {"# XDG_DESKTOP_DIR=\"/commented\"\n", nullptr},
        {"XDG_DESKTOP_DIRS=\"/other\"\n", nullptr},
        {"XDG_DOCUMENTS_DIR=\"/docs\"\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string path = "unchanged";
        bool found = SysShellParseUserDirs(c.text, "XDG_DESKTOP_DIR", "/h", &path);
        EXPECT_EQ(found, c.expected != nullptr);
        EXPECT_EQ(path, c.expected ? c.expected : "unchanged");
    }
}

}  // namespace
