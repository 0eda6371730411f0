#include "sys/shell/shell.h"

#include "sys/shell/shell_internal.h"
#include "sys/shell/shell_test_util.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> s_log;
void CaptureLog(const char* line) { s_log.push_back(line); }

SysShellRecord LastRecord() {
    SysShellRecord record{};
    uint32_t count = SysShellGetRecordCount();
    EXPECT_GT(count, 0u);
    if (count) {
        EXPECT_TRUE(SysShellGetRecord(count - 1, &record));
    }
    return record;
}

class ShellExecute : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        SysShellUseLauncher("record");
        SysShellClearRecord();
        s_log.clear();
        m_previousLog = SysShellSetLogProc(CaptureLog);
    }
    void TearDown() override {
        SysShellSetLogProc(m_previousLog);
        SysShellUseLauncher(nullptr);
        SysShellSetLauncherProgram(nullptr);
        SysShellClearRecord();
    }

    std::string m_dir;
    SysShellLogProc m_previousLog = nullptr;
};

TEST_F(ShellExecute, OpenTakesWebAddressesAndDocumentsOnly) {
    WriteText(m_dir + "/notes.txt", "hello");
    WriteText(m_dir + "/Morwick.log", "log");
    WriteText(m_dir + "/run.sh", "#!/bin/sh\n", fs::perms::owner_all);
    WriteText(m_dir + "/game.desktop", "[Desktop Entry]\nExec=/bin/false\n");
    WriteText(m_dir + "/GAME.DESKTOP", "[Desktop Entry]\nExec=/bin/false\n");
    WriteText(m_dir + "/setup.exe", "MZ");
    WriteText(m_dir + "/_uninzv$.bat", ":l\r\n");
    fs::create_directories(m_dir + "/folder");
    const std::u16string dir = Program(m_dir);
    struct Case {
        std::u16string file;
        std::u16string directory;
        uint32_t error;   // 0: opened
        bool logged;
    };
    const Case cases[] = {
        {u"https://zavrenne.example/news?id=1&x=%41", u"", 0, false},
        {u"HTTP://ZAVRENNE.EXAMPLE", u"", 0, false},
        {u"http://[::1]:8080/path", u"", 0, false},
        {dir + u"\\notes.txt", u"", 0, false},
        {u"Morwick.log", dir, 0, false},
        {u"mailto:someone@zavrenne.example", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"file:///etc/passwd", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"javascript:alert(1)", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"ftp://zavrenne.example/", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"steam://run/1", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"http://", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"http:///etc/passwd", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"http://a b", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"https://x/\"; rm -rf ~", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"https://x/\n", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"https://\u00e9.example/", u"", SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\run.sh", u"", SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\game.desktop", u"", SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\GAME.DESKTOP", u"", SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\setup.exe", u"", SYS_ERROR_ACCESS_DENIED, true},
        {u"_uninzv$.bat", dir, SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\folder", u"", SYS_ERROR_ACCESS_DENIED, true},
        {dir + u"\\missing.txt", u"", SYS_ERROR_FILE_NOT_FOUND, false},
        {dir + u"\\missing\\x.txt", u"", SYS_ERROR_PATH_NOT_FOUND, false},
        {u"", u"", SYS_ERROR_FILE_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file.begin(), c.file.end()));
        s_log.clear();
        SysSetLastError(0);
        bool opened = SysShellExecute(u"open", c.file.c_str(), nullptr,
                                      c.directory.empty() ? nullptr : c.directory.c_str(), SYS_SW_SHOWNORMAL);
        EXPECT_EQ(opened, c.error == 0);
        if (!opened) {
            EXPECT_EQ(SysGetLastError(), c.error);
        }
        EXPECT_EQ(s_log.size(), c.logged ? 1u : 0u);
        SysShellRecord record = LastRecord();
        EXPECT_EQ(record.kind, SYS_SHELL_RECORD_EXECUTE);
        EXPECT_EQ(record.result, c.error);
        EXPECT_FALSE(record.launched);   // the "record" launcher runs nothing
        EXPECT_EQ(std::u16string(record.verb), u"open");
        EXPECT_EQ(std::u16string(record.file), c.file);
        EXPECT_EQ(std::u16string(record.directory), c.directory);
        EXPECT_EQ(record.value, uint32_t(SYS_SW_SHOWNORMAL));
    }
    // The log line holds no control character from the text it names.
    s_log.clear();
    SysShellExecute(u"open", u"evil:\r\nforged line", nullptr, nullptr, SYS_SW_HIDE);
    ASSERT_EQ(s_log.size(), 1u);
    EXPECT_EQ(s_log[0].find_first_of("\r\n"), std::string::npos);
}

TEST_F(ShellExecute, ElevationAndOtherVerbsAreRefused) {
    for (const char16_t* verb : {u"runas", u"RunAs", u"edit", u"print", u"explore"}) {
        s_log.clear();
        SysSetLastError(0);
        EXPECT_FALSE(SysShellExecute(verb, u"https://zavrenne.example/", u"-uninstall", nullptr, SYS_SW_SHOWNORMAL));
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
        EXPECT_EQ(s_log.size(), 1u);
        SysShellRecord record = LastRecord();
        EXPECT_EQ(std::u16string(record.verb), verb);
        EXPECT_EQ(std::u16string(record.parameters), u"-uninstall");
        EXPECT_EQ(record.result, SYS_ERROR_ACCESS_DENIED);
    }
    // A null verb is "open".
    EXPECT_TRUE(SysShellExecute(static_cast<const char16_t*>(nullptr), u"https://zavrenne.example/", nullptr,
                                nullptr, SYS_SW_HIDE));
    EXPECT_EQ(std::u16string(LastRecord().verb), u"open");
}

TEST_F(ShellExecute, TheNarrowFormIsTheSame) {
    EXPECT_TRUE(SysShellExecute("open", "https://zavrenne.example/", "", nullptr, SYS_SW_SHOWNORMAL));
    EXPECT_EQ(std::u16string(LastRecord().file), u"https://zavrenne.example/");
    SysSetLastError(0);
    EXPECT_FALSE(SysShellExecute("runas", "/usr/bin/zavrenne", nullptr, nullptr, SYS_SW_SHOWNORMAL));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    SysSetLastError(0);
    EXPECT_FALSE(SysShellExecute("open", "https://zavrenne.example/\xC3", nullptr, nullptr, SYS_SW_SHOWNORMAL));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(LastRecord().result, SYS_ERROR_INVALID_PARAMETER);
}

// Sets environment variables for one test and puts them back.
class EnvironmentGuard {
public:
    void Set(const char* name, const char* value) {
        m_saved.push_back({name, std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A launcher that writes its arguments to a file beside itself.
std::string MakeLauncher(const std::string& dir) {
    std::string script = dir + "/launcher";
    WriteText(script,
              "#!/bin/sh\n"
              "printf '%s\\n' \"$#\" \"$@\" > \"" + dir + "/opened.tmp\"\n"
              "mv \"" + dir + "/opened.tmp\" \"" + dir + "/opened\"\n",
              fs::perms::owner_all);
    return script;
}

std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReadText(path);
}

TEST_F(ShellExecute, TheLauncherGetsTheAddressOrTheLinuxPath) {
    SysShellSetLauncherProgram(MakeLauncher(m_dir).c_str());
    ASSERT_TRUE(SysShellUseLauncher("xdg-open"));
    ASSERT_TRUE(SysShellExecute(u"open", u"https://zavrenne.example/a?b=c&d", u"ignored", nullptr,
                                SYS_SW_SHOWNORMAL));
    EXPECT_TRUE(LastRecord().launched);
    EXPECT_EQ(WaitForFile(m_dir + "/opened"), "1\nhttps://zavrenne.example/a?b=c&d\n");

    fs::remove(m_dir + "/opened");
    WriteText(m_dir + "/chat dump.txt", "text");
    ASSERT_TRUE(SysShellExecute(u"open", u"chat dump.txt", nullptr, Program(m_dir).c_str(), SYS_SW_SHOWNORMAL));
    EXPECT_EQ(WaitForFile(m_dir + "/opened"), "1\n" + m_dir + "/chat dump.txt\n");
}

TEST_F(ShellExecute, WithoutADisplayOpensAreOnlyRecorded) {
    EnvironmentGuard env;
    env.Set("DISPLAY", nullptr);
    env.Set("WAYLAND_DISPLAY", "");
    SysShellSetLauncherProgram("/nonexistent/launcher");   // would fail if started
    ASSERT_TRUE(SysShellUseLauncher("auto"));
    EXPECT_TRUE(SysShellExecute(u"open", u"https://zavrenne.example/", nullptr, nullptr, SYS_SW_SHOWNORMAL));
    EXPECT_FALSE(LastRecord().launched);
    EXPECT_EQ(LastRecord().result, 0u);

    // With a display the launcher is started, and a missing one is an error.
    env.Set("DISPLAY", ":0");
    SysSetLastError(0);
    EXPECT_FALSE(SysShellExecute(u"open", u"https://zavrenne.example/", nullptr, nullptr, SYS_SW_SHOWNORMAL));
    uint32_t error = SysGetLastError();
    EXPECT_TRUE(error == SYS_ERROR_FILE_NOT_FOUND || error == SYS_ERROR_PATH_NOT_FOUND) << error;
    EXPECT_EQ(LastRecord().result, error);
    EXPECT_EQ(s_log.size(), 1u);

    EXPECT_FALSE(SysShellUseLauncher("firefox"));
}

TEST_F(ShellExecute, NotificationsAndTheGameRegistryAreRecorded) {
    SysShellChangeNotify(SYS_SHELL_NOTIFY_UPDATE_DIR, u"\\home\\Desktop", nullptr);
    SysGuid game = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_TRUE(SysShellGameExplorerAdd(&game, u"\\opt\\Zavrenne\\Zavrenne", u"\\opt\\Zavrenne"));
    EXPECT_TRUE(SysShellGameExplorerRemove(&game));
    EXPECT_FALSE(SysShellIsMediaCenter());

    ASSERT_EQ(SysShellGetRecordCount(), 3u);
    SysShellRecord record;
    ASSERT_TRUE(SysShellGetRecord(0, &record));
    EXPECT_EQ(record.kind, SYS_SHELL_RECORD_CHANGE_NOTIFY);
    EXPECT_EQ(record.value, SYS_SHELL_NOTIFY_UPDATE_DIR);
    EXPECT_EQ(std::u16string(record.file), u"\\home\\Desktop");
    EXPECT_EQ(std::u16string(record.parameters), u"");
    ASSERT_TRUE(SysShellGetRecord(1, &record));
    EXPECT_EQ(record.kind, SYS_SHELL_RECORD_GAME_ADD);
    EXPECT_EQ(std::u16string(record.file), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_EQ(std::u16string(record.parameters), u"\\opt\\Zavrenne\\Zavrenne");
    EXPECT_EQ(std::u16string(record.directory), u"\\opt\\Zavrenne");
    ASSERT_TRUE(SysShellGetRecord(2, &record));
    EXPECT_EQ(record.kind, SYS_SHELL_RECORD_GAME_REMOVE);
    EXPECT_EQ(std::u16string(record.file), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
    EXPECT_FALSE(SysShellGetRecord(3, &record));
}

TEST_F(ShellExecute, TheRecordKeepsTheLatestCallsAndCutsLongTexts) {
    for (uint32_t i = 0; i < SYS_SHELL_RECORD_KEPT + 10; ++i)
        SysShellChangeNotify(i, nullptr, nullptr);
    ASSERT_EQ(SysShellGetRecordCount(), SYS_SHELL_RECORD_KEPT);
    SysShellRecord record;
    ASSERT_TRUE(SysShellGetRecord(0, &record));
    EXPECT_EQ(record.value, 10u);

    SysShellClearRecord();
    std::u16string longPath(5000, u'a');
    SysShellChangeNotify(SYS_SHELL_NOTIFY_UPDATE_DIR, longPath.c_str(), nullptr);
    ASSERT_TRUE(SysShellGetRecord(0, &record));
    EXPECT_EQ(std::u16string(record.file), longPath.substr(0, SYS_SHELL_RECORD_CHARS - 1));
}

TEST(ShellGuid, RandomVersionFourGuids) {
    SysGuid a, b;
    ASSERT_TRUE(SysCreateGuid(&a));
    ASSERT_TRUE(SysCreateGuid(&b));
    EXPECT_NE(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(a.data3 >> 12, 4);
    EXPECT_EQ(a.data4[0] >> 6, 2);

    char16_t text[39];
    EXPECT_EQ(SysGuidToString(&a, text, 39), 39u);
    EXPECT_EQ(text[0], u'{');
    EXPECT_EQ(text[37], u'}');
    for (int i : {9, 14, 19, 24})
        EXPECT_EQ(text[i], u'-');
    EXPECT_EQ(text[15], u'4');
    EXPECT_EQ(SysGuidToString(&a, text, 38), 0u);
}

TEST(ShellEnvironment, ExpandsSetNamesAndKeepsTheRest) {
    EnvironmentGuard env;
    env.Set("ZV_SHELL_ROOT", "/srv/z");
    env.Set("ZV_SHELL_UNSET", nullptr);
    struct Case {
        const char16_t* src;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"%ZV_SHELL_ROOT%\\ehome\\ehshell.exe", u"/srv/z\\ehome\\ehshell.exe"},
        {u"%ZV_SHELL_UNSET%\\x", u"%ZV_SHELL_UNSET%\\x"},
        {u"%ZV_SHELL_UNSET%ZV_SHELL_ROOT%", u"%ZV_SHELL_UNSET%ZV_SHELL_ROOT%"},
        {u"a%%b", u"a%%b"},
        {u"50%", u"50%"},
        {u"%ZV_SHELL_ROOT%%ZV_SHELL_ROOT%", u"/srv/z/srv/z"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        char16_t out[64];
        std::u16string expected = c.expected;
        EXPECT_EQ(SysExpandEnvironmentStrings(c.src, out, 64), expected.size() + 1);
        EXPECT_EQ(std::u16string(out), expected);
    }
    char16_t small[4] = {u'x', 0};
    EXPECT_EQ(SysExpandEnvironmentStrings(u"%ZV_SHELL_ROOT%", small, 4), 7u);
    EXPECT_EQ(small[0], u'x');
}

}  // namespace
