// The archive writer end to end: the file client against the file server
// peer (its own process, on loopback) writing into a real archive file.
// Contents are written whole, checked before they are written, updated by
// deltas against the old version, parked as stream 255 and resumed from
// there after the client process is killed.
#include "download/dnarchive.h"
#include "download/download.h"

#include "base/file/exefile.h"
#include "base/file/file.h"
#include "download/dn_srv_test_util.h"
#include "download/dn_test_util.h"
#include "base/rtl/context/prop.h"
#include "net/filecli/filecli.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_test.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using dntest::HostName;

constexpr uint32_t OLD = 0x80000000u;

void InitIo() { DnTestInitIo(); }

std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    for (int i = 0; i < ms; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// --- Content and the peer -------------------------------------------------------

std::vector<uint8_t> Content(uint32_t seed, size_t bytes) {
    static const char* words[] = {"stone ", "river ", "lantern ", "copper ", "north ", "garden ", "ember "};
    std::vector<uint8_t> out;
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < bytes) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % 7];
        out.insert(out.end(), w, w + strlen(w));
        for (int i = 0; i < 6; ++i) {
            x = x * 1103515245 + 12345;
            out.push_back(uint8_t('a' + (x >> 16) % 26));
        }
    }
    out.resize(bytes);
    return out;
}

// A folder the peer serves: contents by base id at a version each.
struct ContentFolder {
    std::string dir = ZvTestTempDir();
    std::map<uint32_t, uint32_t> fileOf;                  // base id -> current file id
    std::map<uint32_t, std::vector<uint8_t>> bytes;       // file id -> bytes
    std::map<uint32_t, std::vector<uint32_t>> deps;       // base id -> dependencies
    uint32_t depListFile = 0x5001;

    void Add(uint32_t baseId, uint32_t fileId, std::vector<uint8_t> data, std::vector<uint32_t> d = {}) {
        fileOf[baseId] = fileId;
        bytes[fileId] = std::move(data);
        deps[baseId] = std::move(d);
        Write(fileId, bytes[fileId]);
    }
    void Drop(uint32_t baseId) {
        fileOf.erase(baseId);
        deps.erase(baseId);
    }
    void Write(uint32_t fileId, const std::vector<uint8_t>& data) const {
        char name[16];
        snprintf(name, sizeof name, "%x", fileId);
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    // Writes the list under a new file id each time it changes.
    void WriteDepList(uint32_t fileId) {
        depListFile = fileId;
        std::vector<uint32_t> words{0};
        for (const auto& [baseId, file] : fileOf) {
            words.push_back(file);
            words.push_back(baseId);
            words.insert(words.end(), deps[baseId].begin(), deps[baseId].end());
            words.push_back(0);
        }
        std::vector<uint8_t> data(words.size() * 4);
        memcpy(data.data(), words.data(), data.size());
        Write(fileId, data);
    }
    std::vector<uint32_t> BaseIds() const {
        std::vector<uint32_t> ids;
        for (const auto& entry : fileOf)
            ids.push_back(entry.first);
        return ids;
    }
};

class SpawnedFileServer {
public:
    SpawnedFileServer(const ContentFolder& folder, const std::vector<std::string>& extra = {}) {
        std::string dir = ZvTestTempDir();
        m_ports = dir + "/ports";
        m_log = dir + "/log";
        m_stop = dir + "/stop";
        std::vector<std::string> args = {ZV_FILESRV_PATH, "--folder",  folder.dir, "--listen", "127.0.0.1:0",
                                         "--ports",       m_ports,     "--log",    m_log,      "--stop",
                                         m_stop,          "--deplist", std::to_string(folder.depListFile),
                                         "--program",     "20486"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, ZV_FILESRV_PATH, nullptr, nullptr, argv.data(), environ), 0);
        WaitFor([&] { return fs::exists(m_ports) && fs::file_size(m_ports) > 0; }, 20000);
        std::ifstream in(m_ports);
        std::string line;
        std::getline(in, line);
        m_port = uint32_t(atoi(line.c_str() + line.rfind(':') + 1));
        EXPECT_NE(m_port, 0u);
    }
    ~SpawnedFileServer() {
        std::ofstream(m_stop) << "stop";
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    uint32_t Port() const { return m_port; }
    // Log lines holding every fragment.
    size_t Count(std::initializer_list<std::string> fragments) const {
        std::ifstream in(m_log);
        size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const std::string& f : fragments)
                all &= line.find(f) != std::string::npos;
            n += all;
        }
        return n;
    }
    // Sends of each file, by file id.
    std::map<uint32_t, size_t> PreparedAll() const {
        std::ifstream in(m_log);
        std::map<uint32_t, size_t> sent;
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"event\":\"prepare\"") == std::string::npos)
                continue;
            if (size_t at = line.find("\"file\":"); at != std::string::npos)
                ++sent[uint32_t(strtoul(line.c_str() + at + 7, nullptr, 10))];
        }
        return sent;
    }
    size_t Prepared(uint32_t fileId) const { return Count({"\"event\":\"prepare\"", "\"file\":" + std::to_string(fileId) + ","}); }

private:
    pid_t m_pid = 0;
    std::string m_ports, m_log, m_stop;
    uint32_t m_port = 0;
};

// --- The archive ------------------------------------------------------------------

std::atomic<uint32_t> s_port{0};

struct Archive {
    CExeArchive* archive = nullptr;
    FileCliArchive ops{};
    explicit Archive(const std::string& path, bool writable = true) {
        InitIo();
        uint32_t error = 0;
        archive = ExeArchiveOpen(ProgramPath(path).c_str(),
                                 writable ? FILE_OPEN_READ | FILE_OPEN_WRITE : FILE_OPEN_READ | FILE_OPEN_READ_SHARED,
                                 &error, nullptr);
        // A file a killed writer had only begun is no archive to a reader.
        if (writable) {
            EXPECT_NE(archive, nullptr) << error;
        }
        if (archive)
            FileCliArchiveInitExe(&ops, archive);
        ops.getClientPort = [](void*) { return s_port.load(); };
    }
    ~Archive() {
        if (archive)
            ExeArchiveRelease(archive);
    }
    bool Has(uint32_t id, uint32_t stream = 0) { return ops.fileExists(ops.user, id, stream); }
    std::vector<uint8_t> File(uint32_t id) {
        TArray<uint8_t> data;
        if (!FileCliArchiveRead(&ops, id, &data))
            return {};
        return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
    }
    std::pair<uint32_t, uint32_t> Range(uint32_t id) {
        uint32_t lo = 0, hi = 0;
        ops.getLinkRange(ops.user, id, &lo, &hi);
        return {lo, hi};
    }
    void Put(uint32_t id, const std::vector<uint8_t>& data) {
        uint32_t opened = 0;
        ops.write(ops.user, id, 0, data.data(), uint32_t(data.size()), false, &opened);
        ops.close(ops.user, id, 0, &opened);
    }
    // The content is in place as the writer leaves it: (baseId, fileId).
    bool Present(uint32_t baseId, uint32_t fileId) {
        return Has(fileId) && Range(fileId) == std::make_pair(std::min(baseId, fileId), std::max(baseId, fileId));
    }
};

// The file client on a real archive against one peer under "File1".
class DnWrite : public ::testing::Test {
protected:
    void SetUp() override {
        InitIo();
        m_path = ZvTestTempDir() + "/Zv.dat";
        m_resolver.Map(HostName(1).c_str(), {(127u << 24) | 1});
    }
    void TearDown() override { Stop(); }
    void Start(uint32_t port) {
        s_port = port;
        m_archive = std::make_unique<Archive>(m_path);
        FileCliStart(&m_archive->ops, 0);
        m_started = true;
    }
    void Stop() {
        if (m_started)
            FileCliStop();
        m_started = false;
        m_archive.reset();
    }
    bool Fetch(const std::vector<uint32_t>& baseIds, uint32_t flags = FILECLI_PRIORITY_NORMAL) {
        static const uint32_t s_none = 0;
        const uint32_t sequence =
            FileCliRequestFiles(baseIds.empty() ? &s_none : baseIds.data(), uint32_t(baseIds.size()), flags);
        return WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; });
    }
    // The whole list by the all-files flag, with the base ids asked for
    // besides (none, as an image run asks), and an update of it as deltas.
    void FillAndUpdate(const std::vector<uint32_t>& asked);
    void ExpectContents(const ContentFolder& folder) {
        for (const auto& [baseId, fileId] : folder.fileOf) {
            SCOPED_TRACE(baseId);
            EXPECT_TRUE(m_archive->Present(baseId, fileId));
            EXPECT_EQ(m_archive->File(fileId), folder.bytes.at(fileId));
            EXPECT_EQ(m_archive->File(baseId), folder.bytes.at(fileId));
        }
    }

    std::string m_path;
    SysWsaTestResolver m_resolver;
    std::unique_ptr<Archive> m_archive;
    bool m_started = false;
};

TEST_F(DnWrite, AFreshArchiveIsFilledFromTheDependencyListAndAnUpdateComesAsDeltas) { FillAndUpdate({0x3000}); }

TEST_F(DnWrite, TheAllFilesFlagWithNoBaseIdFillsTheArchiveAndUpdatesItAsDeltas) { FillAndUpdate({}); }

// A request of no base id completes only once the dependency list has
// arrived and passed its check: that is what a start-up with an empty
// manifest waits for.
TEST_F(DnWrite, ARequestOfNothingWaitsForTheDependencyList) {
    ContentFolder folder;
    folder.Add(0x3000, 0x13000, Content(0, 3000));
    folder.WriteDepList(0x5001);
    SpawnedFileServer server(folder, {"--fault", "slow-hello:500"});
    Start(server.Port());
    static const uint32_t s_none = 0;
    const uint32_t sequence = FileCliRequestFiles(&s_none, 0, FILECLI_PRIORITY_HIGH);
    EXPECT_NE(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }));
    EXPECT_TRUE(m_archive->Present(0x1001, 0x5001));
    EXPECT_FALSE(m_archive->Has(0x13000));
}

void DnWrite::FillAndUpdate(const std::vector<uint32_t>& asked) {
    ContentFolder folder;
    for (uint32_t i = 0; i < 12; ++i)
        folder.Add(0x3000 + i, 0x13000 + i, Content(i, 3000 + 7000 * i), i ? std::vector<uint32_t>{0x3000} : std::vector<uint32_t>{});
    folder.WriteDepList(0x5001);
    {
        SpawnedFileServer server(folder);
        Start(server.Port());
        ASSERT_TRUE(Fetch(asked, FILECLI_PRIORITY_NORMAL | FILECLI_REQ_ALL_FILES));
        ExpectContents(folder);
        EXPECT_TRUE(m_archive->Present(0x1001, 0x5001));
        Stop();
    }

    // A new list: three contents change (small edits of large files), one
    // is dropped from the list, the rest stay.
    for (uint32_t i : {3u, 7u, 11u}) {
        std::vector<uint8_t> data = folder.bytes.at(0x13000 + i);
        data[data.size() / 2] ^= 0x55;
        data.insert(data.end(), {'n', 'e', 'w'});
        folder.Add(0x3000 + i, 0x23000 + i, data, {0x3000});
    }
    folder.Drop(0x3005);
    folder.WriteDepList(0x6001);
    SpawnedFileServer server(folder);
    Start(server.Port());
    ASSERT_TRUE(Fetch(asked, FILECLI_PRIORITY_NORMAL | FILECLI_REQ_ALL_FILES));
    ExpectContents(folder);
    // The list came as a delta against the old list, each changed content
    // against its old version, and nothing unchanged came again.
    EXPECT_EQ(server.Count({"\"event\":\"prepare\"", "\"file\":24577,", "\"delta\":20481,"}), 1u);
    for (uint32_t i : {3u, 7u, 11u}) {
        SCOPED_TRACE(i);
        const uint32_t fileId = 0x23000 + i;
        EXPECT_EQ(server.Count({"\"event\":\"prepare\"", "\"file\":" + std::to_string(fileId) + ",",
                                "\"delta\":" + std::to_string(0x13000 + i) + ","}),
                  1u);
        // The old version waited under its old-version ids until the new one was written.
        EXPECT_FALSE(m_archive->Has((0x13000 + i) | OLD));
        EXPECT_FALSE(m_archive->Has((0x3000 + i) | OLD));
        EXPECT_FALSE(m_archive->Has(0x13000 + i));
    }
    EXPECT_EQ(server.Count({"\"event\":\"prepare\"", "\"file\":" + std::to_string(0x13001) + ","}), 0u);
    // The dropped content went with the list that dropped it.
    EXPECT_FALSE(m_archive->Has(0x3005));
    EXPECT_FALSE(m_archive->Has(0x13005));
}

TEST_F(DnWrite, AFileWithAWrongCheckValueIsFetchedAgainAndNeverWritten) {
    ContentFolder folder;
    folder.Add(0x3001, 0x13001, Content(1, 30000));
    folder.WriteDepList(0x5001);
    SpawnedFileServer server(folder, {"--fault", "bad-crc"});
    Start(server.Port());
    ASSERT_TRUE(Fetch({0x3001}));
    ExpectContents(folder);
    // The list or the content came twice: the first copy failed its check.
    EXPECT_EQ(server.Prepared(0x5001) + server.Prepared(0x13001), 3u);
}

TEST_F(DnWrite, ThePruneMovesOutdatedContentsAboveTheLocalIdsOnly) {
    // Contents of an earlier list: one in the local-state range, one above.
    {
        Archive archive(m_path);
        archive.Put(0x11F00, Content(1, 500));
        archive.ops.link(archive.ops.user, 0x1F00, 0x11F00);
        archive.Put(0x13001, Content(2, 500));
        archive.ops.link(archive.ops.user, 0x3001, 0x13001);
    }
    ContentFolder folder;
    folder.Add(0x1F00, 0x21F00, Content(3, 800));
    folder.Add(0x3001, 0x23001, Content(4, 800));
    folder.WriteDepList(0x5001);
    SpawnedFileServer server(folder);
    Start(server.Port());
    ASSERT_TRUE(Fetch({0x3001}, FILECLI_PRIORITY_NORMAL | FILECLI_REQ_NO_DEPENDS));
    // Ids up to 8191 stay as they are, whatever the list says.
    EXPECT_TRUE(m_archive->Present(0x1F00, 0x11F00));
    EXPECT_FALSE(m_archive->Has(0x1F00 | OLD));
    EXPECT_FALSE(m_archive->Has(0x11F00 | OLD));
    // The outdated content above them waited as the delta base of the new
    // one: the request names it (this server has no old version to use).
    EXPECT_EQ(server.Count({"\"type\":3,", "\"file\":" + std::to_string(0x23001) + ",\"delta\":" +
                                                std::to_string(0x13001)}),
              1u);
    EXPECT_TRUE(m_archive->Present(0x3001, 0x23001));
    EXPECT_EQ(m_archive->File(0x3001), folder.bytes.at(0x23001));
    EXPECT_FALSE(m_archive->Has(0x13001));
    EXPECT_FALSE(m_archive->Has(0x13001 | OLD));
}

// The download interface on the local archive: a cancelable request made
// while suspended reaches no server until downloads resume.
TEST_F(DnWrite, ASuspendedRequestWaitsForTheResumeAndThenArrives) {
    ContentFolder folder;
    folder.Add(0x3001, 0x13001, Content(1, 20000));
    folder.Add(0x3002, 0x13002, Content(2, 20000));
    folder.WriteDepList(0x5001);
    SpawnedFileServer server(folder);
    s_port = server.Port();
    DnArchiveSetFolder(ProgramPath(ZvTestTempDir()).c_str());
    ASSERT_TRUE(DnArchiveOpen(true));
    // The archive interface keeps the port where the server layer finds it.
    const FileCliArchive* local = DnArchiveGetInterface();
    local->saveClientPort(local->user, server.Port());
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    PropContextSet(context);
    ASSERT_TRUE(DownloadStart(0, false, false, nullptr, 0));
    const uint32_t first[] = {0x3001};
    DownloadRequest(1, first, 0);   // the list comes with it
    ASSERT_TRUE(WaitFor([] {
        DownloadUpdate();
        return ArchiveFileExists(nullptr, 0x13001, 0);
    }));
    DownloadSetSuspended(true);
    const uint32_t second[] = {0x3002};
    DownloadRequest(1, second, DOWNLOAD_FLAG_CANCELABLE);
    for (int frame = 0; frame < 200; ++frame) {
        DownloadUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(server.Count({"\"type\":3,", "\"file\":" + std::to_string(0x13002) + ","}), 0u);
    EXPECT_FALSE(ArchiveFileExists(nullptr, 0x13002, 0));
    DownloadSetSuspended(false);
    EXPECT_TRUE(WaitFor([] {
        DownloadUpdate();
        return ArchiveFileExists(nullptr, 0x3002, 0);
    }));
    PropContextSet(nullptr);
    DownloadShutdown();
    PropContextDestroy(context);
    DnArchiveSetFolder(nullptr);
}

// A parked copy that is gone when its turn comes (its file was deleted while
// the copy was being saved, or since) is fetched again, not waited for.
TEST_F(DnWrite, AParkedCopyThatIsGoneIsFetchedAgain) {
    ContentFolder folder;
    folder.Add(0x3001, 0x13001, Content(1, 20000));
    folder.Add(0x3002, 0x13002, Content(2, 20000));
    folder.WriteDepList(0x5001);
    SpawnedFileServer server(folder);
    Start(server.Port());
    FileCliSetMode(1);
    const std::vector<uint32_t> ids = folder.BaseIds();
    const uint32_t sequence = FileCliRequestFiles(ids.data(), uint32_t(ids.size()), FILECLI_PRIORITY_LOW);
    ASSERT_TRUE(WaitFor([&] { return m_archive->Has(0x13001, 255) && m_archive->Has(0x13002, 255); }));
    m_archive->ops.remove(m_archive->ops.user, 0x13001);
    FileCliSetMode(0);
    ASSERT_TRUE(WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }));
    ExpectContents(folder);
    EXPECT_FALSE(m_archive->Has(0x13001, 255));
    EXPECT_GE(server.Count({"\"type\":3,", "\"file\":" + std::to_string(0x13001) + ","}), 2u);
}

// --- Parked downloads and kills -------------------------------------------------------

constexpr uint32_t KILL_FILES = 24;

ContentFolder KillFolder() {
    ContentFolder folder;
    for (uint32_t i = 0; i < KILL_FILES; ++i)
        folder.Add(0x4000 + i, 0x14000 + i, Content(100 + i, 20000 + 5000 * (i % 5)));
    folder.WriteDepList(0x5001);
    return folder;
}

// The child: parks every download below the threshold as stream 255, then
// lowers the threshold so that they are written from disk.
TEST_F(DnWrite, KillChild) {
    const char* path = getenv("ZV_DNKILL_ARCHIVE");
    const char* port = getenv("ZV_DNKILL_PORT");
    if (!path || !port)
        GTEST_SKIP() << "run by the kill test";
    ContentFolder folder = KillFolder();
    m_path = path;
    Start(uint32_t(atoi(port)));
    FileCliSetMode(1);
    const std::vector<uint32_t> ids = folder.BaseIds();
    const uint32_t sequence = FileCliRequestFiles(ids.data(), uint32_t(ids.size()), FILECLI_PRIORITY_LOW);
    // Every file arrived or was found parked.
    ASSERT_TRUE(WaitFor(
        [] {
            FileCliProgress p;
            FileCliGetProgress(&p);
            return !p.pending && p.downloadIndex == p.totalFileCount;
        },
        30000));
    FileCliSetMode(0);
    ASSERT_TRUE(WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }, 30000));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

pid_t SpawnChild(const std::string& archive, uint32_t port) {
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {self, "--gtest_filter=DnWrite.KillChild"};
    std::vector<std::string> env = {"ZV_DNKILL_ARCHIVE=" + archive, "ZV_DNKILL_PORT=" + std::to_string(port)};
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // The child's output would only clutter this test's; its errors are kept
    // beside the archive for the report of a child that failed.
    const std::string errors = archive + ".stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST_F(DnWrite, ADownloadKilledAtRandomMomentsResumesFromItsParkedCopiesAndLosesNothingCommitted) {
    ContentFolder folder = KillFolder();
    SpawnedFileServer server(folder);
    std::mt19937 random(20261213);
    std::set<uint32_t> committed;              // base ids whose content the writer finished
    std::map<uint32_t, size_t> parkedAt;       // file id seen parked -> the server's sends of it then
    uint32_t kills = 0, finished = 0, resumed = 0, fills = 0;
    // The random moments fall within the time a whole run takes on this
    // machine, start-up included, measured once on an archive of its own.
    uint32_t maxDelayMs = 0;
    {
        const auto begin = std::chrono::steady_clock::now();
        const pid_t pid = SpawnChild(m_path + ".probe", server.Port());
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        maxDelayMs = uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - begin).count());
    }
    // Whether a kill lands inside a parked download is chance; on a loaded
    // machine fifty kills can all miss one, so the runs go on until one has.
    for (uint32_t run = 0; (kills < 50 || resumed == 0) && run < 400; ++run) {
        SCOPED_TRACE(run);
        const pid_t pid = SpawnChild(m_path, server.Port());
        // Killed at the chosen moment unless it ended before.
        const auto moment = std::chrono::steady_clock::now() +
                            std::chrono::milliseconds(std::uniform_int_distribution<uint32_t>(0, maxDelayMs)(random));
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < moment)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended != pid) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "the child failed, status " << status << ":\n" << ReadText(m_path + ".stderr");
            ++finished;
        }
        if (!fs::exists(m_path))
            continue;
        const std::map<uint32_t, size_t> sent = server.PreparedAll();
        auto Sent = [&](uint32_t fileId) { return sent.count(fileId) ? sent.at(fileId) : size_t(0); };
        {
            Archive archive(m_path, false);
            if (!archive.archive)
                continue;   // killed while the file was being made
            const char* reason = nullptr;
            ASSERT_TRUE(ExeArchiveVerify(archive.archive, &reason)) << reason;
            for (const auto& [baseId, fileId] : folder.fileOf) {
                SCOPED_TRACE(baseId);
                if (archive.Has(fileId)) {
                    // Whatever stands under the file id is the whole file.
                    ASSERT_EQ(archive.File(fileId), folder.bytes.at(fileId));
                }
                if (archive.Present(baseId, fileId)) {
                    // Parked by a killed run, written by a later one that did
                    // not fetch it again.
                    if (!committed.count(baseId) && parkedAt.count(fileId) && Sent(fileId) == parkedAt[fileId])
                        ++resumed;
                    committed.insert(baseId);
                } else {
                    ASSERT_FALSE(committed.count(baseId)) << "a finished content was lost";
                }
                if (archive.Has(fileId, 255) && !parkedAt.count(fileId))
                    parkedAt[fileId] = Sent(fileId);
            }
        }
        // Filled: start again from an empty archive, so that the kills keep
        // landing in work.
        if (committed.size() == KILL_FILES) {
            ++fills;
            fs::remove(m_path);
            committed.clear();
            parkedAt.clear();
        }
    }
    EXPECT_GE(kills, 50u);
    // A last run to the end finds every content.
    const pid_t pid = SpawnChild(m_path, server.Port());
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Archive archive(m_path, false);
    for (const auto& [baseId, fileId] : folder.fileOf) {
        EXPECT_TRUE(archive.Present(baseId, fileId)) << baseId;
        EXPECT_EQ(archive.File(baseId), folder.bytes.at(fileId)) << baseId;
        EXPECT_FALSE(archive.Has(fileId, 255));
    }
    EXPECT_GT(resumed, 0u) << "kills " << kills << ", runs to the end " << finished;
    std::printf("%u kills within %u ms, %u runs to the end, %u archives filled, %u contents resumed from stream 255\n",
                kills, maxDelayMs, finished, fills, resumed);
}

}  // namespace
