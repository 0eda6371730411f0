// The file client against the file server peer, run as its own process on
// loopback. Host names resolve through the test resolver to loopback
// addresses (127.0.0.x, one per server, or one of this process's own); the
// process clock is held still and moved only by the tests, so every time-out
// happens exactly when a test says, while sockets and threads run for real.
#include "net/filecli/filecli.h"

#include "net/filecli/fcdep.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/fcsrv_internal.h"

#include "base/file/exefile.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exetime.h"
#include "base/rtl/log/log_testing.h"
#include "base/rtl/context/prop.h"
#include "base/services/dnsname.h"
#include "sys/kernel/sync.h"
#include "sys/time/sysclock.h"
#include "sys/winsock/winsock.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// --- A clock that stands still until the test moves it ----------------------

std::atomic<uint64_t> s_heldNs{0};
const SysClockOps* s_realClock = nullptr;

const SysClockOps kHeldClock = {
    [] { return s_heldNs.load(); },
    [] { return s_realClock->wallNs(); },
    [](int64_t t) { return s_realClock->localOffsetSeconds(t); },
    [](uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<uint64_t>(ns, 1000000))); },
    [] { std::this_thread::yield(); },
    // A wait for a time not yet come looks again after a real millisecond.
    [](uint64_t deadlineNs) -> uint64_t { return deadlineNs <= s_heldNs.load() ? 0 : 1000000; },
};

class HeldClock {
public:
    HeldClock() {
        s_realClock = &SysClock();
        s_heldNs = s_realClock->monotonicNs();
        m_previous = SysClockInstall(&kHeldClock);
    }
    ~HeldClock() {
        // Back to the real clock without a jump back in time.
        SysClockInstall(m_previous);
    }
    void AdvanceMs(uint64_t ms) { s_heldNs += ms * 1000000; }

private:
    const SysClockOps* m_previous;
};

void InitIo() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

// --- The archive ---------------------------------------------------------------

// A real archive file of the file layer in a fresh folder; the client port
// is the test's.
struct MemArchive {
    CExeArchive* archive = nullptr;
    uint32_t clientPort = 0;
    std::atomic<uint32_t> savedPort{0};
    FileCliArchive ops{};

    MemArchive() { Open(); }
    ~MemArchive() { ExeArchiveRelease(archive); }
    void Open() {
        InitIo();
        std::u16string path;
        for (char c : ZvTestTempDir() + "/Zv.dat")
            path += c == '/' ? u'\\' : char16_t(uint8_t(c));
        uint32_t error = 0;
        archive = ExeArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
        EXPECT_NE(archive, nullptr) << error;
        FileCliArchiveInitExe(&ops, archive);
        ops.getClientPort = [](void* u) { return Of(u)->clientPort; };
        ops.saveClientPort = [](void* u, uint32_t port) { Of(u)->savedPort = port; };
        // The port slots find the record through the archive pointer.
        s_byArchive[archive] = this;
    }
    static MemArchive* Of(void* archive) { return s_byArchive.at(static_cast<CExeArchive*>(archive)); }
    inline static std::map<CExeArchive*, MemArchive*> s_byArchive;

    void Clear() {
        s_byArchive.erase(archive);
        ExeArchiveRelease(archive);
        Open();
    }
    std::vector<uint8_t> File(uint32_t id) {
        TArray<uint8_t> data;
        if (!FileCliArchiveRead(&ops, id, &data))
            return {};
        return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
    }
    // The highest id naming the content of id.
    uint32_t Link(uint32_t id) {
        uint32_t lowest = 0, highest = 0;
        ops.getLinkRange(ops.user, id, &lowest, &highest);
        return highest;
    }
};

// --- Content ----------------------------------------------------------------

constexpr uint32_t DEPLIST_FILE = 0x5001;
constexpr uint32_t PROGRAM_FILE = 0x5006;

uint32_t FileOf(uint32_t baseId) { return baseId + 0x10000; }

// Text-like bytes that compress, different for every seed.
std::vector<uint8_t> Content(uint32_t seed, size_t bytes) {
    static const char* words[] = {"stone ", "river ", "lantern ", "copper ", "north ", "garden ", "ember "};
    std::vector<uint8_t> out;
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < bytes) {
        x = x * 1103515245 + 12345;
        const char* w = words[(x >> 16) % 7];
        out.insert(out.end(), w, w + strlen(w));
        // Letters at random, so that long files stay long once compressed.
        for (int i = 0; i < 6; ++i) {
            x = x * 1103515245 + 12345;
            out.push_back(uint8_t('a' + (x >> 16) % 26));
        }
    }
    out.resize(bytes);
    return out;
}

// A folder the peer serves: contents by base id with their dependencies.
struct ContentFolder {
    std::string dir = ZvTestTempDir();
    std::map<uint32_t, std::vector<uint8_t>> bytes;   // by base id
    std::vector<std::vector<uint32_t>> records;        // {baseId, deps...}

    void Add(uint32_t baseId, size_t size, std::vector<uint32_t> deps = {}) {
        bytes[baseId] = Content(baseId, size);
        WriteFile(FileOf(baseId), bytes[baseId]);
        std::vector<uint32_t> r{baseId};
        r.insert(r.end(), deps.begin(), deps.end());
        records.push_back(r);
    }
    void WriteFile(uint32_t fileId, const std::vector<uint8_t>& data) {
        char name[16];
        snprintf(name, sizeof name, "%x", fileId);
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    }
    void WriteDepList() {
        std::vector<uint32_t> words{0};
        for (const auto& r : records) {
            words.push_back(FileOf(r[0]));
            words.insert(words.end(), r.begin(), r.end());
            words.push_back(0);
        }
        std::vector<uint8_t> file(words.size() * 4);
        memcpy(file.data(), words.data(), file.size());
        WriteFile(DEPLIST_FILE, file);
    }
};

// --- The peer process ---------------------------------------------------------

class FileServer : public ZvPeer {
public:
    FileServer(const ContentFolder& folder, const std::string& address, uint32_t port,
               const std::vector<std::string>& extra = {})
        : ZvPeer(ZV_FILESRV_PATH, Arguments(folder, address, port, extra)) {}

private:
    static std::vector<std::string> Arguments(const ContentFolder& folder, const std::string& address, uint32_t port,
                                              const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"--folder", folder.dir, "--listen", address + ":" + std::to_string(port),
                                         "--deplist", std::to_string(DEPLIST_FILE), "--program",
                                         std::to_string(PROGRAM_FILE)};
        // The extra words are options and their values as one text each.
        for (const std::string& e : extra)
            for (size_t at = 0; at < e.size();) {
                const size_t space = e.find(' ', at);
                const size_t end = space == std::string::npos ? e.size() : space;
                if (end > at)
                    args.push_back(e.substr(at, end - at));
                at = end + 1;
            }
        return args;
    }
};

void ops_write(MemArchive& archive, uint32_t fileId, const void* data, size_t bytes) {
    uint32_t opened = 0;
    archive.ops.write(archive.ops.user, fileId, 0, data, uint32_t(bytes), false, &opened);
    archive.ops.close(archive.ops.user, fileId, 0, &opened);
}

std::string HostName(uint32_t n) {
    char16_t name[128];
    DnsBuildName(0, u"File", n, 1, 128, name, 0);
    std::string narrow;
    for (const char16_t* p = name; *p; ++p)
        narrow.push_back(char(*p));
    return narrow;
}

uint32_t Loopback(uint32_t last) { return (127u << 24) | last; }

// A loopback address no other process uses (127.128.0.0 and up, by process
// id, which stays below 2^22): a peer that must listen on a port the client
// picks itself, and not on one the system gives, collides with no other run
// of these tests.
uint32_t OwnLoopback() { return (127u << 24) | ((128u << 16) + uint32_t(getpid())); }

std::string AddressText(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// Waits in real time for a condition the threads bring about.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    for (int i = 0; i < ms; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

class FileClient : public ::testing::Test {
protected:
    void SetUp() override { InitIo(); }
    void TearDown() override {
        if (m_started)
            FileCliStop();
    }
    void Start() {
        m_started = true;
        FileCliStart(&m_archive.ops, 0);
    }
    // A task runs until complete; the clock moves on (by step) whenever the
    // client is between servers, so that the next attempt may start.
    bool Finish(uint32_t sequence, uint32_t stepMs = 11000) {
        for (int round = 0; round < 40; ++round) {
            bool done = WaitFor([&] {
                return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE ||
                       FileSrvGetState() != FILECLI_STATE_CONNECTED;
            });
            if (done && FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE)
                return true;
            m_clock.AdvanceMs(stepMs);
            WaitFor([] { return FileSrvGetState() == FILECLI_STATE_CONNECTED; }, 2000);
        }
        return false;
    }
    void ExpectContent(const ContentFolder& folder, std::initializer_list<uint32_t> baseIds) {
        for (uint32_t baseId : baseIds) {
            SCOPED_TRACE(baseId);
            EXPECT_EQ(m_archive.File(FileOf(baseId)), folder.bytes.at(baseId));
            EXPECT_EQ(m_archive.Link(baseId), FileOf(baseId));
        }
    }

    HeldClock m_clock;
    SysWsaTestResolver m_resolver;
    MemArchive m_archive;
    bool m_started = false;
};

// One server on 127.0.0.1 under "File1" with the given content.
struct OneServer {
    ContentFolder folder;
    std::unique_ptr<FileServer> server;
};

TEST_F(FileClient, ATaskFetchesItsFilesDependenciesFirstAndCompletes) {
    ContentFolder folder;
    folder.Add(0x3001, 2000, {0x3002, 0x3003});
    folder.Add(0x3002, 300000);   // a long file in many messages
    folder.Add(0x3003, 10);
    folder.Add(0x3004, 500);      // not asked for
    folder.WriteDepList();
    FileServer server(folder, "127.0.0.1", 0);
    m_archive.clientPort = server.Port();
    m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
    Start();

    // The counters the progress displays read never go back.
    std::atomic<bool> polling{true};
    std::atomic<int> backwards{0};
    std::thread poller([&] {
        FileCliProgress last{};
        while (polling) {
            FileCliProgress now;
            FileCliGetProgress(&now);
            if (now.downloadIndex < last.downloadIndex || now.bloatIndex < last.bloatIndex ||
                now.totalFileCount < last.totalFileCount || now.totalBytes < last.totalBytes ||
                now.skippedCount < last.skippedCount || now.bytesReceived > now.bytesExpected)
                ++backwards;
            last = now;
        }
    });
    const uint32_t wanted[] = {0x3001, 0x7777};   // the second is not in the list
    uint32_t sequence = FileCliRequestFiles(wanted, 2, FILECLI_PRIORITY_NORMAL);
    EXPECT_NE(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    const bool finished = Finish(sequence);
    polling = false;
    poller.join();
    EXPECT_EQ(backwards, 0);
    ASSERT_TRUE(finished);
    ExpectContent(folder, {0x3001, 0x3002, 0x3003});
    EXPECT_TRUE(m_archive.File(FileOf(0x3004)).empty());
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_COMPLETE);

    // The dependencies were asked for before the content that needs them.
    std::vector<std::string> log = server.Log();
    std::string requests;
    for (const std::string& line : log)
        if (line.find("\"dir\":\"in\"") != std::string::npos && line.find("\"type\":3,") != std::string::npos)
            requests += line;
    size_t a = requests.find(std::to_string(FileOf(0x3001)));
    size_t b = requests.find(std::to_string(FileOf(0x3002)));
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(b, a);

    // Every file-data byte was acknowledged, a window at a time.
    uint64_t packed = 0, acked = 0;
    for (const std::string& line : log) {
        if (size_t at = line.find("\"packed\":"); at != std::string::npos)
            packed += strtoull(line.c_str() + at + 9, nullptr, 10);
        if (size_t at = line.find("\"bytes\":"); at != std::string::npos)
            acked += strtoull(line.c_str() + at + 8, nullptr, 10);
    }
    EXPECT_EQ(acked, packed);
    // Fast round trips (the clock stands still) doubled the window once.
    EXPECT_GE(server.Count({"\"type\":7,"}), packed / 32768);
    EXPECT_EQ(server.Count({"\"type\":16,", "\"window\":32768"}), 1u);
    uint32_t programFileId = 0;
    EXPECT_EQ(FileCliGetProgramFileId(&programFileId), FILECLI_STATE_COMPLETE);
    EXPECT_EQ(programFileId, PROGRAM_FILE);
    FileCliProgress progress;
    EXPECT_TRUE(WaitFor([&] { return FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE; }));
    EXPECT_EQ(progress.totalFileCount, 4u);   // the list and three contents
    EXPECT_EQ(progress.downloadIndex, 4u);
    EXPECT_EQ(progress.bloatIndex, 4u);
    EXPECT_EQ(progress.pending, 0u);
}

TEST_F(FileClient, TheServerThatAnswersTheHelloFirstIsChosen) {
    ContentFolder folder;
    folder.Add(0x3001, 1000);
    folder.WriteDepList();
    // File1 (group 0) and File3 (group 2) answer slowly, File2 (group 1) at once.
    FileServer slow1(folder, "127.0.0.1", 0, {"--fault slow-hello:1500 --always"});
    const std::string port = std::to_string(slow1.Port());
    FileServer fast(folder, "127.0.0.2", slow1.Port());
    FileServer slow3(folder, "127.0.0.3", slow1.Port(), {"--fault slow-hello:1500 --always"});
    m_archive.clientPort = slow1.Port();
    m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
    m_resolver.Map(HostName(2).c_str(), {Loopback(2)});
    m_resolver.Map(HostName(3).c_str(), {Loopback(3)});
    Start();
    const uint32_t wanted[] = {0x3001};
    uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_HIGH);
    ASSERT_TRUE(WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }));
    ExpectContent(folder, {0x3001});
    EXPECT_GT(fast.Count({"\"type\":3,"}), 0u);
    EXPECT_EQ(slow1.Count({"\"type\":3,"}), 0u);
    EXPECT_EQ(slow3.Count({"\"type\":3,"}), 0u);
}

// Every fault of the peer ends in a dropped connection or a failed check,
// the file is fetched again, and only the right bytes reach the archive.
struct FaultCase {
    const char* fault;
    uint32_t stepMs;        // how far the clock moves while no server serves
    bool reconnects;        // the connection is dropped and made again
    bool fetchedTwice;      // the file is asked for again on the same connection
};

TEST_F(FileClient, EveryFaultOfTheServerEndsInAFetchAgainAndNeverAWrongFile) {
    const FaultCase cases[] = {
        {"--fault bad-seq", 11000, true, false},
        {"--fault oversize", 11000, true, false},
        {"--fault bad-crc", 11000, false, true},
        {"--fault past-size", 11000, true, false},
        {"--fault unasked", 11000, true, false},
        {"--fault unknown-type", 11000, true, false},
        {"--fault close-mid", 11000, true, false},
        {"--fault high-bit", 11000, true, false},
        // Silence is noticed once 30 s pass while requests wait.
        {"--fault silence", 31000, true, false},
        {"--fault slow-hello:300", 11000, false, false},
        {"--split", 11000, false, false},
        // Messages above one segment are collected before they are read.
        {"--chunk 20000", 11000, false, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        ContentFolder folder;
        folder.Add(0x3001, 40000, {0x3002});
        folder.Add(0x3002, 3000);
        folder.WriteDepList();
        FileServer server(folder, "127.0.0.1", 0, {c.fault});
        m_archive.Clear();
        m_archive.clientPort = server.Port();
        m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
        Start();
        const uint32_t wanted[] = {0x3001};
        uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
        ASSERT_TRUE(Finish(sequence, c.stepMs)) << server.Text();
        ExpectContent(folder, {0x3001, 0x3002});
        FileCliStop();
        m_started = false;
        EXPECT_EQ(server.Count({"\"event\":\"accept\""}) > 1, c.reconnects) << server.Text();
        // The list and two contents, one of them twice after a failed check.
        if (!c.reconnects) {
            EXPECT_EQ(server.Count({"\"event\":\"prepare\""}), c.fetchedTwice ? 4u : 3u) << server.Text();
        }
    }
}

TEST_F(FileClient, CancellingTheLastTaskSendsOneCancelAndKeepsOnlyTheFileOnItsWay) {
    ContentFolder folder;
    std::vector<uint32_t> all;
    for (uint32_t i = 0; i < 24; ++i) {
        folder.Add(0x3100 + i, 150000);
        all.push_back(0x3100 + i);
    }
    folder.WriteDepList();
    FileServer server(folder, "127.0.0.1", 0);
    m_archive.clientPort = server.Port();
    m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
    Start();
    FileCliProgress progress;
    FileCliGetProgress(&progress);
    const uint32_t before = progress.downloadIndex;   // the counters run from the start of the process
    uint32_t sequence = FileCliRequestFiles(all.data(), uint32_t(all.size()), FILECLI_PRIORITY_NORMAL);
    ASSERT_TRUE(WaitFor([&] {
        FileCliGetProgress(&progress);
        return progress.downloadIndex >= before + 3;   // the list and two contents
    }));
    FileCliCancel(sequence);
    EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    // The server's answer settles the in-flight list: every request ends.
    ASSERT_TRUE(WaitFor([&] { return FileCliGetProgress(&progress) == FILECLI_STATE_COMPLETE; }))
        << progress.downloadIndex << " " << progress.bloatIndex << " " << progress.totalFileCount << "\n"
        << server.Text();
    EXPECT_EQ(progress.downloadIndex, progress.totalFileCount);
    EXPECT_EQ(progress.bloatIndex, progress.totalFileCount);
    EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"type\":15,"}), 1u);
    EXPECT_EQ(server.Count({"\"dir\":\"out\"", "\"type\":15,"}), 1u);

    // Asked for again, whatever the cancel dropped comes; nothing twice.
    sequence = FileCliRequestFiles(all.data(), uint32_t(all.size()), FILECLI_PRIORITY_NORMAL);
    ASSERT_TRUE(Finish(sequence));
    for (uint32_t baseId : all)
        EXPECT_EQ(m_archive.File(FileOf(baseId)), folder.bytes.at(baseId)) << baseId;
}

TEST_F(FileClient, TasksShareRequestsAndCancellingOneKeepsTheOthersFiles) {
    ContentFolder folder;
    folder.Add(0x3001, 20000, {0x3003});
    folder.Add(0x3002, 20000);
    folder.Add(0x3003, 20000);
    folder.WriteDepList();
    FileServer server(folder, "127.0.0.1", 0);
    m_archive.clientPort = server.Port();
    m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
    Start();
    const uint32_t a[] = {0x3001};
    const uint32_t b[] = {0x3002, 0x3001};
    uint32_t first = FileCliRequestFiles(a, 1, FILECLI_PRIORITY_LOW);
    uint32_t second = FileCliRequestFiles(b, 2, FILECLI_PRIORITY_HIGH);
    EXPECT_EQ(second, first + 1);
    FileCliCancel(first);
    EXPECT_EQ(FileCliGetTaskState(first), FILECLI_STATE_COMPLETE);
    ASSERT_TRUE(Finish(second));
    ExpectContent(folder, {0x3001, 0x3002, 0x3003});
    // Each file once, and no cancel: another task was still there.
    EXPECT_EQ(server.Count({"\"event\":\"prepare\""}), 4u) << server.Text();
    EXPECT_EQ(server.Count({"\"type\":15,"}), 0u);
}

TEST_F(FileClient, AFailedAttemptTriesTheOtherPortAndAWorkingPortIsSaved) {
    ContentFolder folder;
    folder.Add(0x3001, 1000);
    folder.WriteDepList();
    // Nothing listens on the address but the peer on the default port: the
    // first attempt (port 1) fails, the next goes to 80 and fails, the next
    // to 6112.
    FileServer server(folder, AddressText(OwnLoopback()), FILESRV_DEFAULT_PORT);
    ASSERT_EQ(server.Port(), FILESRV_DEFAULT_PORT) << server.Text();
    m_archive.clientPort = 1;
    m_resolver.Map(HostName(1).c_str(), {OwnLoopback()});
    Start();
    const uint32_t wanted[] = {0x3001};
    uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
    ASSERT_TRUE(Finish(sequence));
    ExpectContent(folder, {0x3001});
    EXPECT_EQ(FileCliGetServerPort(), FILESRV_DEFAULT_PORT);
    // Saved after 17 ticks of the 300 ms timer.
    for (int tick = 0; tick < 20 && m_archive.savedPort != FILESRV_DEFAULT_PORT; ++tick) {
        m_clock.AdvanceMs(300);
        WaitFor([&] { return m_archive.savedPort == FILESRV_DEFAULT_PORT; }, 50);
    }
    EXPECT_EQ(m_archive.savedPort, FILESRV_DEFAULT_PORT);
}

TEST_F(FileClient, ARefusedDependencyListIsDeletedAndFetchedAgainInsteadOfEndingTheProgram) {
    ContentFolder folder;
    folder.Add(0x3001, 5000, {0x3002});
    folder.Add(0x3002, 5000);
    folder.WriteDepList();
    FileServer server(folder, "127.0.0.1", 0);
    m_archive.clientPort = server.Port();
    // The copy in the archive names a cycle.
    const uint32_t cyclic[] = {0, FileOf(0x3001), 0x3001, 0x3002, 0, FileOf(0x3002), 0x3002, 0x3001, 0};
    ops_write(m_archive, DEPLIST_FILE, cyclic, sizeof cyclic);
    m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
    Start();
    const uint32_t wanted[] = {0x3001};
    uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
    ASSERT_TRUE(Finish(sequence)) << server.Text();
    ExpectContent(folder, {0x3001, 0x3002});
    EXPECT_EQ(server.Count({"\"event\":\"prepare\"", "\"file\":20481,"}), 1u);
    EXPECT_EQ(m_archive.File(DEPLIST_FILE).size(), 4u + 16u + 12u);   // the server's list replaced it
}

TEST_F(FileClient, WithNoServerReachableEveryTaskReportsAConnectFailure) {
    // No host name resolves.
    Start();
    const uint32_t wanted[] = {0x3001};
    uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
    EXPECT_TRUE(WaitFor([&] { return FileCliGetTaskState(sequence) == FILECLI_STATE_CONNECT_FAILURE; }));
    EXPECT_EQ(FileCliGetTaskState(0), FILECLI_STATE_CONNECT_FAILURE);
    FileCliCancel(sequence);
    EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
}

// Host names that all fail to resolve are said once, naming the first.
TEST_F(FileClient, HostNamesThatAreNotFoundAreSaidOnce) {
    LogCapture log;
    auto saidNotFound = [&log] {
        size_t n = 0;
        for (const std::u16string& line : log.Texts())
            n += line.find(u"host names") != std::u16string::npos && line.find(u"can be found") != std::u16string::npos;
        return n;
    };
    Start();
    const uint32_t wanted[] = {0x3001};
    const uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
    EXPECT_TRUE(WaitFor([&] { return saidNotFound() > 0; }));
    m_clock.AdvanceMs(61000);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(saidNotFound(), 1u);
    const std::string first = HostName(1);
    bool named = false;
    for (const std::u16string& line : log.Texts())
        named |= std::string(line.begin(), line.end()).find(first) != std::string::npos;
    EXPECT_TRUE(named) << first;
    FileCliCancel(sequence);
}

// A file server that cannot be reached is said once, in words, with what
// the client waits for, however often the attempt fails again; once it
// answers, that is said too.
TEST_F(FileClient, AnUnreachableServerIsSaidOnceAndSoIsItsReturn) {
    ContentFolder folder;
    folder.Add(0x3001, 1000);
    folder.WriteDepList();
    const std::string address = AddressText(OwnLoopback());
    std::u16string fixed;
    for (char c : address + ":" + std::to_string(FILESRV_DEFAULT_PORT))
        fixed += char16_t(c);
    ASSERT_TRUE(FileCliSetFixedServer(fixed.c_str()));
    LogCapture log;
    auto said = [&log](const std::u16string& text) {
        size_t n = 0;
        for (const std::u16string& line : log.Texts())
            n += line.find(text) != std::u16string::npos;
        return n;
    };
    Start();
    const uint32_t wanted[] = {0x3001};
    const uint32_t sequence = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_NORMAL);
    // Nothing listens there yet: attempt after attempt is refused.
    EXPECT_TRUE(WaitFor([&] { return said(u"cannot be reached") > 0; }));
    for (int retry = 0; retry < 3; ++retry) {
        m_clock.AdvanceMs(11000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(said(u"Waiting for a file server: " + fixed + u" cannot be reached"), 1u);
    EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_CONNECTING);

    FileServer server(folder, address, FILESRV_DEFAULT_PORT);
    ASSERT_TRUE(Finish(sequence)) << server.Text();
    EXPECT_EQ(said(u"File server " + fixed + u" reached"), 1u);
    EXPECT_EQ(said(u"cannot be reached"), 1u);
    FileCliSetFixedServer(nullptr);
}

TEST(FileClientTasks, SequencesContinueWithinAContextAndSkipZero) {
    void* saved = PropContextGetSlot(PROP_SLOT_FILE_CLIENT);
    PropContextSetSlot(PROP_SLOT_FILE_CLIENT, reinterpret_cast<void*>(uintptr_t(0xFFFFFFFEu)));
    const uint32_t wanted[] = {0x3001};
    const uint32_t last = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_LOW);
    const uint32_t wrapped = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_LOW);
    const uint32_t next = FileCliRequestFiles(wanted, 1, FILECLI_PRIORITY_LOW);
    EXPECT_EQ(last, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped, 1u);
    EXPECT_EQ(next, 2u);
    for (uint32_t sequence : {last, wrapped, next}) {
        EXPECT_EQ(FileCliGetTaskState(sequence), FileSrvGetState());   // not started: no lookup, no server
        FileCliCancel(sequence);
        EXPECT_EQ(FileCliGetTaskState(sequence), FILECLI_STATE_COMPLETE);
    }
    PropContextSetSlot(PROP_SLOT_FILE_CLIENT, saved);
}

struct IdleCase {
    const char* name;
    std::vector<std::string> extra;
    bool dropped;   // after 360 s without a message
};

TEST_F(FileClient, AnIdleConnectionSendsKeepAlivesAndEndsOnlyWhenTheServerIsSilent) {
    const IdleCase cases[] = {
        {"answering", {}, false},
        {"silent", {"--fault silence"}, true},
    };
    for (const IdleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ContentFolder folder;
        folder.WriteDepList();
        FileServer server(folder, "127.0.0.1", 0, c.extra);
        m_archive.clientPort = server.Port();
        m_resolver.Map(HostName(1).c_str(), {Loopback(1)});
        Start();
        ASSERT_TRUE(WaitFor([] { return FileSrvGetState() == FILECLI_STATE_CONNECTED; }));
        m_clock.AdvanceMs(299000);
        WaitFor([&] { return false; }, 100);
        EXPECT_EQ(server.Count({"\"dir\":\"in\"", "\"type\":8,"}), 0u);
        const uint32_t messages = FileSrvMessageCount();
        m_clock.AdvanceMs(1000);
        ASSERT_TRUE(WaitFor([&] { return server.Count({"\"dir\":\"in\"", "\"type\":8,"}) == 1; }));
        if (!c.dropped) {
            ASSERT_TRUE(WaitFor([&] { return FileSrvMessageCount() > messages; }));
        }
        // 360 s after the last message from the server.
        m_clock.AdvanceMs(60000);
        if (c.dropped) {
            EXPECT_TRUE(WaitFor([] { return FileSrvGetState() != FILECLI_STATE_CONNECTED; }));
        } else {
            WaitFor([&] { return false; }, 100);
            EXPECT_EQ(FileSrvGetState(), FILECLI_STATE_CONNECTED);
        }
        FileCliStop();
        m_started = false;
    }
}

}  // namespace
