// The local archive against real files: the install from disc archive
// folders that carry "CDROM.ini", with the disc prompt and the progress
// window, the archive open that tries again before it gives up, and the
// start-up that finds another running copy.
#include "download/dnarchive.h"

#include "download/dn_test_util.h"
#include "download/download.h"

#include "base/file/file.h"
#include "base/os/install/install.h"
#include "base/os/install/install_testing.h"
#include "base/os/osreg.h"
#include "base/rtl/log/log_testing.h"
#include "sys/kernel/mutex.h"
#include "sys/kernel/process.h"
#include "sys/kernel/sync.h"
#include "sys/registry/registry.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const* InstallTexts() {
    static const char* const texts[INSTALL_TEXT_COUNT] = {
        "Zavrenne", "&Location", "&Folders", "Select installation folder", "Invalid folder name",
        "Error: unable to create folder.", "OK", "Cancel", "C:\\Program Files", "Web Site", "Support Web Site",
        "https://www.zavrenne.example/", "https://support.zavrenne.example/", "Not enough space", "Uninstalled",
    };
    return texts;
}

const char16_t REGISTRY_FOLDER[] = u"Software\\Morwick\\Zavrenne";

std::u16string LocalProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

std::vector<uint8_t> LocalContent(uint32_t fileId) {
    std::vector<uint8_t> data(3000 + fileId % 1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(fileId * 7 + i * (i % 13));
    return data;
}

// What the windows of the install were asked to do.
struct Windows {
    std::vector<uint32_t> prompts;
    std::vector<uint32_t> percents;
    std::vector<std::u16string> errors;
    int destroyed = 0;
    // Answers disc n's prompt: false gives up.
    bool (*answer)(uint32_t disc) = nullptr;
};
Windows* s_windows = nullptr;
int s_window = 0;

const DnWindowOps kOps = {
    nullptr,
    [] { return static_cast<void*>(&s_window); },
    [](void* window) {
        EXPECT_EQ(window, &s_window);
        ++s_windows->destroyed;
    },
    [](void* window, uint32_t percent) {
        EXPECT_EQ(window, &s_window);
        s_windows->percents.push_back(percent);
        return true;
    },
    [](void*) { return true; },
    [](void* window, uint32_t disc) {
        EXPECT_EQ(window, &s_window);
        s_windows->prompts.push_back(disc);
        return s_windows->answer && s_windows->answer(disc);
    },
    [](const char16_t* text) { s_windows->errors.push_back(text); },
};

class DnLocal : public ::testing::Test {
public:
    void SetUp() override {
        DnTestInitIo();
        for (const char* folder : {"user-reg", "machine-reg", "local", "drive/data", "discs"})
            std::filesystem::create_directories(m_dir + "/" + folder);
        SysRegSetHiveFolders((m_dir + "/user-reg").c_str(), (m_dir + "/machine-reg").c_str());
        SysSetOsVersion(nullptr);
        InstallTestReset();
        InstallSetRegistryFolder(InstallTexts(), &m_game);
        s_windows = &m_windows;
        DnSetWindowOps(&kOps);
        DnArchiveSetFolder(LocalProgramPath(m_dir + "/local").c_str());
    }
    void TearDown() override {
        DnSetWindowOps(nullptr);
        s_windows = nullptr;
        DnArchiveSetFolder(nullptr);
        InstallTestReset();
        SysRegSetHiveFolders(nullptr, nullptr);
    }

    // The registered installation: its program path and the disc path.
    void Register(bool withDisc) {
        SysKey* key = OsRegCreateKey(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER, SYS_KEY_ALL_ACCESS);
        ASSERT_TRUE(key);
        OsRegWriteString(key, u"Path", LocalProgramPath(m_dir + "/local/Zv.exe").c_str());
        if (withDisc)
            OsRegWriteString(key, u"CD", LocalProgramPath(m_dir + "/drive/data").c_str());
        OsRegCloseKey(key);
    }
    std::u16string Registered(const char16_t* name) {
        SysKey* key = OsRegOpenKey(SYS_HKEY_CURRENT_USER, REGISTRY_FOLDER, SYS_KEY_READ);
        char16_t value[260] = {};
        OsRegReadString(key, name, 260, value);
        OsRegCloseKey(key);
        return value;
    }

    // A disc of the series: its archive named as disc n's, holding these
    // files, and its "CDROM.ini" kept aside until the disc goes in.
    void MakeDisc(uint32_t n, const std::vector<uint32_t>& fileIds, const std::string& ini) {
        const std::string name = n == 1 ? "Zv.dat" : "Zv" + std::to_string(n) + ".dat";
        HArchive archive = ArchiveOpen(LocalProgramPath(m_dir + "/drive/data/" + name).c_str(),
                                       FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        for (uint32_t fileId : fileIds) {
            HFile file = ArchiveFileOpen(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_TRUE(file);
            const std::vector<uint8_t> data = LocalContent(fileId);
            FileWrite(file, data.data(), uint32_t(data.size()));
            HandleClose(file);
        }
        ASSERT_TRUE(ExeArchiveWaitCommitted(static_cast<CExeArchive*>(FileGetExeObject(archive))));
        HandleClose(archive);
        WriteIni(m_dir + "/discs/" + std::to_string(n) + ".ini", ini);
    }
    // Puts disc n in the drive: its "CDROM.ini" beside the data folder.
    void Insert(uint32_t n) {
        std::filesystem::copy_file(m_dir + "/discs/" + std::to_string(n) + ".ini", m_dir + "/drive/CDROM.ini",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static void WriteIni(const std::string& path, const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (char c : text) {
            bytes.push_back(c);
            bytes.push_back(0);
        }
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::vector<uint8_t> Local(uint32_t fileId) {
        TArray<uint8_t> data;
        if (!FileCliArchiveRead(DnArchiveGetInterface(), fileId, &data))
            return {};
        return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
    }

    std::string m_dir = ZvTestTempDir();
    SysGuid m_game = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    Windows m_windows;
};

DnLocal* s_test = nullptr;

TEST_F(DnLocal, DiscsAreAskedForInTurnCopiedIntoTheArchiveAndTheChapterIsRecorded) {
    Register(true);
    MakeDisc(1, {0x3001, 0x3002}, "[CDROM]\nBytes = 600, 1000\nDisc = 1, 2\nChapter = 2\n");
    MakeDisc(2, {0x3003}, "[CDROM]\nBytes = 400, 1000\nDisc = 2, 2\nChapter = 2\n");
    ASSERT_TRUE(DnArchiveOpen(true));
    // The drive is empty at first: the first disc is asked for, then the
    // second once the first is copied.
    s_test = this;
    m_windows.answer = [](uint32_t disc) {
        s_test->Insert(disc);
        return true;
    };
    EXPECT_TRUE(DnDiscInstall());
    EXPECT_EQ(m_windows.prompts, (std::vector<uint32_t>{1, 2}));
    for (uint32_t fileId : {0x3001u, 0x3002u, 0x3003u})
        EXPECT_EQ(Local(fileId), LocalContent(fileId)) << std::hex << fileId;
    EXPECT_EQ(Registered(u"Chapter 2"), u"1");
    EXPECT_EQ(m_windows.destroyed, 1);
    ASSERT_FALSE(m_windows.percents.empty());
    for (size_t i = 0; i < m_windows.percents.size(); ++i) {
        EXPECT_LE(m_windows.percents[i], 100u);
        if (i) {
            EXPECT_LE(m_windows.percents[i - 1], m_windows.percents[i]);
        }
    }
    DnArchiveRelease();
}

TEST_F(DnLocal, AWrongDiscIsAskedForAgainAndGivingUpCopiesNoMore) {
    Register(true);
    MakeDisc(1, {0x3001}, "[CDROM]\nBytes = 600, 1000\nDisc = 1, 2\nChapter = 3\n");
    MakeDisc(2, {0x3003}, "[CDROM]\nBytes = 400, 1000\nDisc = 2, 2\nChapter = 3\n");
    // A disc of another chapter's series is not the second disc.
    WriteIni(m_dir + "/discs/other.ini", "[CDROM]\nBytes = 400, 1000\nDisc = 2, 2\nChapter = 4\n");
    Insert(1);
    ASSERT_TRUE(DnArchiveOpen(true));
    s_test = this;
    m_windows.answer = [](uint32_t disc) {
        if (disc != 2 || s_windows->prompts.size() > 2)
            return false;
        std::filesystem::copy_file(s_test->m_dir + "/discs/other.ini", s_test->m_dir + "/drive/CDROM.ini",
                                   std::filesystem::copy_options::overwrite_existing);
        return true;
    };
    EXPECT_FALSE(DnDiscInstall());
    EXPECT_EQ(m_windows.prompts, (std::vector<uint32_t>{2, 2, 2}));
    EXPECT_EQ(Local(0x3001), LocalContent(0x3001));
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x3003, 0));
    EXPECT_EQ(Registered(u"Chapter 3"), u"");
    EXPECT_EQ(m_windows.destroyed, 1);
    DnArchiveRelease();
}

TEST_F(DnLocal, NoDiscPathInstallsNothingAndAsksNothing) {
    Register(false);
    ASSERT_TRUE(DnArchiveOpen(true));
    EXPECT_TRUE(DnDiscInstall());
    EXPECT_TRUE(m_windows.prompts.empty());
    EXPECT_EQ(m_windows.destroyed, 0);
    DnArchiveRelease();
}

TEST_F(DnLocal, AnArchiveThatCannotBeOpenedIsTriedTenTimesThenTheErrorShows) {
    // Its folder is missing, as it may be for a moment (a drive coming back):
    // the open is tried again, ten times in all.
    DnArchiveSetFolder(LocalProgramPath(m_dir + "/missing").c_str());
    SysFakeClock clock;
    LogCapture log;
    EXPECT_FALSE(DnArchiveOpen(true));
    const std::vector<uint32_t> sleeps = clock.Sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 9);
    ASSERT_EQ(m_windows.errors.size(), 1u);
    EXPECT_NE(m_windows.errors[0].find(u"Unable To Open Archive File"), std::u16string::npos);
    EXPECT_NE(m_windows.errors[0].find(u"Zv.dat"), std::u16string::npos);
    // Said once as it began and once as it ended, not at every try.
    EXPECT_EQ(log.Texts().size(), 2u);
    DnArchiveRelease();   // the user was counted all the same
}

// A folder where the archive file should be stays a folder however often
// the open is tried: said at once, in words, and the error shows.
TEST_F(DnLocal, AnArchiveThatIsAFolderIsNotTriedAgain) {
    std::filesystem::create_directories(m_dir + "/local/Zv.dat");
    SysFakeClock clock;
    LogCapture log;
    EXPECT_FALSE(DnArchiveOpen(true));
    EXPECT_TRUE(clock.Sleeps().empty());
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find(u"Zv.dat is a folder, not a file"), std::u16string::npos);
    ASSERT_EQ(m_windows.errors.size(), 1u);
    EXPECT_NE(m_windows.errors[0].find(u"Unable To Open Archive File"), std::u16string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir + "/local/Zv.dat"));
    DnArchiveRelease();
}

// The start-up: the single-instance check against another copy of the
// program (the platform layer's child program), and the archive it opens.
// (The other copy's window coming forward is the platform layer's to test.)
class DnInit : public DnLocal {
protected:
    void SetUp() override {
        DnLocal::SetUp();
        m_locks = m_dir + "/locks";
        std::filesystem::create_directories(m_locks);
        SysMutexSetFolder(m_locks.c_str());
        SysUserSetWindowFolder(m_locks.c_str());
    }
    void TearDown() override {
        SysMutexSetFolder(nullptr);
        SysUserSetWindowFolder(nullptr);
        DnLocal::TearDown();
    }

    SysProcess* Start(std::vector<std::string> args) {
        args.insert(args.begin(), ZV_OS_TEST_CHILD);
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        std::string line(SysArgvToCommandLine(int(argv.size()), argv.data(), nullptr, 0), '\0');
        SysArgvToCommandLine(int(argv.size()), argv.data(), line.data(), line.size());
        SysProcess* process = SysCreateProcess(nullptr, line.c_str(), nullptr);
        EXPECT_NE(process, nullptr);
        return process;
    }
    static uint32_t Finish(SysProcess* process) {
        EXPECT_EQ(SysWaitForProcess(process, 60000), SYS_WAIT_OBJECT_0);
        uint32_t code = 0;
        SysGetExitCodeProcess(process, &code);
        SysCloseProcess(process);
        return code;
    }
    // Waits until the child has written its answer.
    static std::string WaitForFile(const std::string& path) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            std::ifstream in(path);
            std::string answer;
            if (std::getline(in, answer) && !answer.empty())
                return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return "<none>";
    }
    bool ArchiveMade() const { return std::filesystem::exists(m_dir + "/local/Zv.dat"); }

    std::string m_locks;
};

TEST_F(DnInit, AnotherCopyWhoseWindowNeverShowsIsReportedAfterTheWait) {
    const std::string ready = m_dir + "/ready";
    // It holds the instance long enough for this copy's wait, which the
    // fake clock makes pass at once.
    SysProcess* first = Start({"instance", m_locks, "Zavrenne", ready, "8000"});
    ASSERT_EQ(WaitForFile(ready), "0 0");
    {
        SysFakeClock clock;
        EXPECT_FALSE(DownloadInit());
    }
    ASSERT_EQ(m_windows.errors.size(), 1u);
    EXPECT_EQ(m_windows.errors[0].rfind(u"Already Running", 0), 0u);
    EXPECT_FALSE(ArchiveMade());
    DnArchiveRelease();
    EXPECT_EQ(Finish(first), 0u);
}

// Last: this process keeps the instance it wins until it ends.
TEST_F(DnInit, TheFirstCopyOpensTheArchive) {
    EXPECT_TRUE(DownloadInit());
    EXPECT_TRUE(m_windows.errors.empty());
    EXPECT_TRUE(ArchiveMade());
    EXPECT_NE(DnArchiveGetInterface(), nullptr);
    DownloadShutdown();
    EXPECT_ASSERT(DnArchiveGetInterface(), "s_archiveInterface");
}

}  // namespace
