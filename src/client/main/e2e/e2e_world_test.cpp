// The world end to end, each piece its own process on loopback: mapgen
// writes a world with its props into a folder that filesrv serves; zv,
// started with -image against it, downloads every file the dependency list
// names and converts the map as it lands, storing the converted form beside
// the download in its archive. This test then opens that archive, loads
// the map from it as a game start does, and asks it where the ground lies
// and how to walk across it.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/path/path.h"
#include "engine/map/props/props.h"
#include "engine/map/record/maprecord.h"
#include "game/const/manifest.h"
#include "sys/registry/registry.h"
#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t WORLD_ID = 0x3000;
constexpr uint32_t DEP_LIST_FILE_ID = 0x5001;
// The archive stream of a map's converted form (stream 0 is the download).
constexpr uint32_t CONVERTED_STREAM = 1;

std::u16string Wide(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dependency list: its format word, then per content its file id, its
// base id, the base ids it needs and a 0.
std::string DepList(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint32_t> words{0};
    for (const std::vector<uint32_t>& r : records) {
        words.insert(words.end(), r.begin(), r.end());
        words.push_back(0);
    }
    std::string bytes(words.size() * 4, '\0');
    for (size_t k = 0; k < words.size(); ++k)
        for (int b = 0; b < 4; ++b)
            bytes[4 * k + b] = char(words[k] >> (8 * b));
    return bytes;
}

class WorldEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        for (const char* folder : {"bin", "home", "config/zavrenne", "run", "machine", "served"})
            fs::create_directories(m_dir + "/" + folder);
        fs::permissions(m_dir + "/run", fs::perms::owner_all, fs::perm_options::replace);
        m_program = m_dir + "/bin/zv";
        fs::copy_file(ZV_PROGRAM, m_program);
        // Installed where the copy lies, as the download expects of a
        // program that updates its own content.
        SysRegSetHiveFolders((m_dir + "/config/zavrenne").c_str(), (m_dir + "/machine").c_str());
        SysKey* key = nullptr;
        ASSERT_EQ(SysRegCreateKeyEx(SYS_HKEY_CURRENT_USER, u"Software\\Morwick\\Zavrenne", SYS_KEY_ALL_ACCESS, &key,
                                    nullptr),
                  SYS_REG_SUCCESS);
        const std::u16string path = Wide(m_program);
        SysRegSetValueEx(key, u"Path", SYS_REG_SZ, path.c_str(), uint32_t((path.size() + 1) * 2));
        SysRegCloseKey(key);
        SysRegSetHiveFolders(nullptr, nullptr);
    }
    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (MapGetCurrent())
            MapUnload();
    }

    // Runs the copy of zv with args, its output into a file; its exit code,
    // or -signal; -1000 when it ran far longer than the test ever takes.
    int RunZv(const std::vector<std::string>& args) {
        std::vector<std::string> env = {"HOME=" + m_dir + "/home", "XDG_CONFIG_HOME=" + m_dir + "/config",
                                        "XDG_RUNTIME_DIR=" + m_dir + "/run", "LANG=C", "ZV_DISPLAY=null"};
        for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* value = getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        std::vector<std::string> copy = args;
        std::vector<char*> argv{m_program.data()};
        for (std::string& arg : copy)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string output = m_dir + "/zv.out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int error = posix_spawn(&m_pid, m_program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error) {
            m_pid = 0;
            return -2000;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(6);
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid)
                break;
            if (std::chrono::steady_clock::now() > limit) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_pid = 0;
                m_output = ReadText(output);
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_pid = 0;
        m_output = ReadText(output);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    std::string m_dir, m_program, m_output;
    pid_t m_pid = 0;
};

TEST_F(WorldEndToEnd, ZvDownloadsAndConvertsTheWorldAndItLoadsAndIsWalkedOn) {
    const std::string served = m_dir + "/served";
    const std::string mapgen = std::string(ZV_MAPGEN) + " world '" + served + "' --chunks 4 --props --id " +
                               std::to_string(WORLD_ID) + " >/dev/null";
    ASSERT_EQ(std::system(mapgen.c_str()), 0);
    // Every file mapgen wrote, on the list; the map names the files it
    // needs (its tile textures, props, water and sky).
    std::vector<uint32_t> files;
    for (const auto& entry : fs::directory_iterator(served)) {
        const uint32_t id = uint32_t(std::stoul(entry.path().filename().string(), nullptr, 16));
        if (id != WORLD_ID)
            files.push_back(id);
    }
    ASSERT_GT(files.size(), 20u);
    std::vector<std::vector<uint32_t>> records;
    std::vector<uint32_t> map = {WORLD_ID, WORLD_ID};
    for (uint32_t id : files) {
        records.push_back({id, id});
        map.push_back(id);
    }
    records.push_back(map);
    {
        char name[16];
        std::snprintf(name, sizeof name, "%x", DEP_LIST_FILE_ID);
        std::ofstream(served + "/" + name, std::ios::binary) << DepList(records);
    }

    {
        ZvPeer server(ZV_FILESRV, {"--folder", served, "--listen", "127.0.0.1:0", "--deplist",
                                   std::to_string(DEP_LIST_FILE_ID), "--program",
                                   std::to_string(ConstManifestGetProgramFileId())});
        ASSERT_FALSE(server.Address().empty());
        ASSERT_EQ(RunZv({"-nosound", "-authsrv", "127.0.0.1:1", "-filesrv", server.Address(), "-image"}), 0)
            << m_output;
        const std::string mapField = "\"file\":" + std::to_string(WORLD_ID) + ",";
        EXPECT_EQ(server.Count({"\"event\":\"prepare\"", mapField.c_str()}), 1u) << server.Text();
    }
    EXPECT_EQ(m_output.find("Bloating"), std::string::npos) << m_output;
    EXPECT_EQ(m_output.find("zv: error"), std::string::npos) << m_output;

    // The program's archive, as the game start reads it: the download
    // (stream 0) and the converted map (stream 1).
    IoApiInit();
    const std::u16string archivePath = Wide(m_dir + "/bin/Zv.dat");
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(archive);
    ArchiveSetDefault(archive);
    ASSERT_TRUE(ArchiveFileExists(nullptr, WORLD_ID, 0));
    ASSERT_TRUE(ArchiveFileExists(nullptr, WORLD_ID, CONVERTED_STREAM)) << m_output;

    MapStartup();
    char16_t name[3];
    FormatArchiveFileId(WORLD_ID, name);
    ASSERT_EQ(MapLoad(name, 0, nullptr, nullptr), 1u);
    MapRecord* loaded = MapGetCurrent();
    ASSERT_TRUE(loaded && loaded->terrain && loaded->path && loaded->props);
    // The path maps zv built are those mapgen settled the checksum with.
    EXPECT_TRUE(MapPathIsInSync());

    // The ground: the lake's bed lies under the water (z > 0 is below its
    // level), the ground walked on is higher; off the map the altitude is
    // that of the nearest point inside it.
    CRect rect;
    MapGetRect(&rect);
    Props* props = static_cast<Props*>(loaded->props);
    CVector3 bridge;
    ASSERT_TRUE(PropsGetPosition(props, PropsGetCount(props) - 1, &bridge));
    const uint32_t deckMap = PathGetPropMap(loaded->path, int32_t(PropsGetCount(props) - 1), 0);
    ASSERT_NE(deckMap, 0u);
    const PathPoint deck = {bridge.x, bridge.y, deckMap, PATH_NO_TRAPEZOID};
    const float bed = MapGetAltitude({bridge.x, bridge.y, 0, PATH_NO_TRAPEZOID}, 0);
    ASSERT_TRUE(MapPathIsValid(deck));
    EXPECT_GT(bed, 0.0f);
    EXPECT_EQ(MapGetAltitude({rect.x1 + 1000, rect.y1 + 1000, 0, PATH_NO_TRAPEZOID}, 0),
              MapGetAltitude({rect.x1 - 1, rect.y1 - 1, 0, PATH_NO_TRAPEZOID}, 0));

    // A walk from the deck onto the ground near the middle of the map and
    // back, as long both ways.
    PathPoint ground = {0, 0, 0, PATH_NO_TRAPEZOID};
    bool found = false;
    for (float r = 0; r < 3000 && !found; r += 100)
        for (float a = 0; a < 6.28f && !found; a += 0.5f) {
            ground = {(rect.x0 + rect.x1) / 2 + r * std::cos(a), (rect.y0 + rect.y1) / 2 + r * std::sin(a), 0,
                      PATH_NO_TRAPEZOID};
            found = MapPathIsValid(ground);
        }
    ASSERT_TRUE(found);
    EXPECT_LT(MapGetAltitude(ground, 0), bed);
    PathPoint points[64];
    uint32_t count = 0;
    MapPathFind(deck, ground, 1e6f, 64, &count, points);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(points[count - 1].x, ground.x);
    EXPECT_EQ(points[count - 1].y, ground.y);
    EXPECT_EQ(points[count - 1].map, 0u);
    const float there = MapPathDistance(deck, ground, 1e6f, 0);
    EXPECT_GT(there, std::hypot(ground.x - deck.x, ground.y - deck.y) - 1);
    EXPECT_EQ(MapPathDistance(ground, deck, 1e6f, 0), there);
}

}  // namespace
