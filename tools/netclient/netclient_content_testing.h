// The content netclient's UI tests give it: a folder the content tools
// wrote (one file per archive file id, the world's files named by their ids
// in hexadecimal, every other by its id in decimal) put into one archive,
// which each test then copies. For the tool tests only.
#pragma once

#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/shared/handle.h"
#include "testing/zv_peer.h"
#include "testing/zv_test.h"
#include "testing/zv_tool.h"
#include "testing/zv_tool_progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>

// Writes every file of folder into a new archive at archivePath; the world's
// files are the four-digit hexadecimal names from worldId on, a name
// "ID.STREAM" is that stream of the file. With worldlessPath, a second
// archive there holds every file but the world's (for a client that
// downloads the world). With addTo, the files go into the archive that is
// at archivePath already.
inline void NetTestWriteContentArchive(const std::string& folder, const std::string& archivePath, uint32_t worldId,
                                       const std::string& worldlessPath = {}, bool addTo = false) {
    // Once a program: a second archive (another suite's content) finds the
    // file layer's table there, and its workers start again on demand.
    static std::once_flag s_ioApi;
    std::call_once(s_ioApi, IoApiInit);
    for (const std::string& target : {archivePath, worldlessPath}) {
        if (target.empty())
            continue;
        std::u16string path;
        for (char c : target)
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        if (!addTo)
            std::filesystem::remove(target);
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_NE(archive, nullptr);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const unsigned long hex = std::strtoul(name.c_str(), nullptr, 16);
            const bool world = hex >= worldId && hex < worldId + 0x100 && name.size() == 4;
            if (world && target == worldlessPath)
                continue;
            char* end = nullptr;
            const uint32_t id = world ? uint32_t(hex) : uint32_t(std::strtoul(name.c_str(), &end, 10));
            const uint32_t stream = !world && *end == '.' ? uint32_t(std::strtoul(end + 1, nullptr, 10)) : 0;
            const std::string bytes = ZvReadFile(entry.path().string());
            HFile file = ArchiveFileOpen(archive, id, stream, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(file, nullptr) << name;
            FileWrite(file, bytes.data(), uint32_t(bytes.size()));
            HandleClose(file);
        }
        HandleClose(archive);
    }
    // The file layer's workers finish with the archive before the tests
    // copy it (their close is one of their tasks).
    IoDestroy(10000);
}

#if defined(ZV_MAPGEN) && defined(ZV_UIART) && defined(ZV_STRTOOL) && defined(ZV_WORDING) && defined(ZV_FORMS)
// The game UI's content as the content tools write it (as scripts/run does):
// the generated world (a 4 x 4-chunk world from file 0x3000 on), the game
// skins' and the loading screen's art, the windows' English words and the
// forms, gathered in folder and put into one archive at archivePath.
inline void NetTestWriteGameUiContent(const std::string& folder, const std::string& archivePath) {
    constexpr uint32_t worldId = 0x3000;
    auto shell = [](const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::filesystem::create_directories(folder);
    ASSERT_EQ(shell(std::string(ZV_MAPGEN) + " world " + folder + " --chunks 4 --id 0x3000 > /dev/null"), 0);
    ASSERT_EQ(shell(std::string(ZV_UIART) + " game " + folder + " > /dev/null"), 0);
    ASSERT_EQ(shell(std::string(ZV_UIART) + " loading " + folder + " > /dev/null"), 0);
    ASSERT_EQ(shell(std::string(ZV_STRTOOL) + " english " + ZV_WORDING + " " + folder), 0);
    std::filesystem::copy_file(ZV_FORMS, folder + "/96337", std::filesystem::copy_options::overwrite_existing);
    NetTestWriteContentArchive(folder, archivePath, worldId);
}

#if defined(ZV_TOOL)
// A name for what the files are now: their paths, sizes and times of change.
inline std::string NetTestBuildKey(std::initializer_list<std::string> paths) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](const std::string& bytes) {
        for (unsigned char c : bytes)
            hash = (hash ^ c) * 1099511628211ull;
    };
    for (const std::string& path : paths) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        mix(path + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + ";");
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// An exclusive lock on a file, held while the object lives: the shards of a
// program take turns at what they share.
class NetTestSharedLock {
public:
    explicit NetTestSharedLock(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_GE(m_fd, 0) << path;
        if (m_fd >= 0) {
            EXPECT_EQ(::flock(m_fd, LOCK_EX), 0) << path;
        }
    }
    ~NetTestSharedLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NetTestSharedLock(const NetTestSharedLock&) = delete;
    NetTestSharedLock& operator=(const NetTestSharedLock&) = delete;

private:
    int m_fd;
};

// A test of netclient's game UI ("play ... ui") against the test peer: the
// content written once for the program, a copy of it and the password file
// in each test's folder; Play runs the client, Answer reads its answers.
class NetTestUiFixture : public ::testing::Test {
protected:
    // Written once for every suite of the program, under this name, and
    // once for the program's shards, which run side by side: the first
    // writes it beside their folders under a name that changes whenever
    // the program or a tool that makes the content is built again, the
    // others wait for it and read it (each test takes a copy).
    static void WriteContentOnce(const std::string& name) {
        if (!s_content.empty() && std::filesystem::exists(s_content))
            return;
        const char* shared = std::getenv("ZV_TEST_TMP");
        if (!shared || !*shared) {
            s_content = ZvTestTempDir() + "/" + name + ".dat";
            NetTestWriteGameUiContent(ZvTestTempDir() + "/" + name, s_content);
            return;
        }
        const std::string program = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        const std::string prefix = program + "-" + name + "-";
        const std::string key = NetTestBuildKey({std::filesystem::read_symlink("/proc/self/exe").string(), ZV_MAPGEN,
                                                 ZV_UIART, ZV_STRTOOL, ZV_WORDING, ZV_FORMS});
        const std::string path = std::string(shared) + "/" + prefix + key + ".dat";
        NetTestSharedLock lock(std::string(shared) + "/" + prefix + "lock");
        if (!std::filesystem::exists(path)) {
            const std::string written = ZvTestTempDir() + "/" + name + ".dat";
            NetTestWriteGameUiContent(ZvTestTempDir() + "/" + name, written);
            if (::testing::Test::HasFatalFailure())
                return;
            // What an earlier build of the program left.
            for (const auto& entry : std::filesystem::directory_iterator(shared))
                if (entry.path().filename().string().rfind(prefix, 0) == 0 && entry.path().extension() == ".dat")
                    std::filesystem::remove(entry.path());
            std::filesystem::rename(written, path);
        }
        s_content = path;
    }

    void SetUp() override {
        m_dir = ZvTestTempDir();
        std::ofstream(m_dir + "/password") << "secret one\n";
        std::filesystem::copy_file(s_content, m_dir + "/client.dat",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    int Play(const ZvPeer& peer, const std::string& commands, const std::string& email = "one@example.com") {
        return ZvRunTool(ZV_TOOL,
                         "--server " + peer.Address() + " --email " + email + " --password-file " + m_dir +
                             "/password --archive " + m_dir + "/client.dat --timeout 240 play ui " + commands +
                             " < /dev/null",
                         m_dir, 400, &m_out, &m_err);
    }

    // As Play, for a long run on a loaded machine: netclient is stopped only
    // once it has answered nothing for longer than its own wait for any one
    // command (it fails by itself before that), not after a fixed time.
    int PlayWhileAnswering(const ZvPeer& peer, const std::string& commands) {
        return ZvRunToolWhileProgressing(ZV_TOOL,
                                         "--server " + peer.Address() + " --email one@example.com --password-file " +
                                             m_dir + "/password --archive " + m_dir +
                                             "/client.dat --timeout 240 play ui " + commands + " < /dev/null",
                                         m_dir, 300, &m_out, &m_err);
    }

    // The line of the request's nth answer.
    std::string Answer(const std::string& request, size_t nth = 0) const {
        std::istringstream lines(m_out);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("{\"request\":\"" + request + "\",", 0) == 0 && nth-- == 0)
                return line;
        return "";
    }

    static inline std::string s_content;
    std::string m_dir, m_out, m_err;
};
#endif
#endif
