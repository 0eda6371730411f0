#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeio.h"

#include "base/rtl/log/log_testing.h"
#include "sys/fs/fs.h"
#include "sys/fs/fs_fault_testing.h"
#include "sys/fs/fs_ops.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"
#include "sys/user/user_backend.h"

#include "testing/zv_test.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The test folder in the program's form.
std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(c);
    return path;
}

struct Notice {
    IoFile* file;
    uint32_t code;
    IoFileNotifyInfo info;
    uintptr_t userData;
    uint32_t threadId;
};

std::mutex s_noticesLock;
std::vector<Notice> s_notices;

uint32_t RecordNotice(IoFile* file, uint32_t code, IoFileNotifyInfo* info, uintptr_t* userData) {
    std::lock_guard<std::mutex> hold(s_noticesLock);
    s_notices.push_back({file, code, *info, *userData, SysGetCurrentThreadId()});
    return 1;
}

// In task order: notifications of one file's requests may reach the owner
// out of order, since each runs on its worker after the file is let go.
std::vector<Notice> Notices() {
    std::lock_guard<std::mutex> hold(s_noticesLock);
    std::vector<Notice> notices = s_notices;
    std::sort(notices.begin(), notices.end(),
              [](const Notice& a, const Notice& b) { return a.info.taskId < b.info.taskId; });
    return notices;
}

class FileTasks : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ZvTestTempDir();
        std::lock_guard<std::mutex> hold(s_noticesLock);
        s_notices.clear();
    }

    std::string LinuxPath(const char* name) const { return m_dir + "/" + name; }
    std::u16string Folder() const { return ProgramPath(m_dir); }
    std::u16string Path(const char* name) const { return ProgramPath(LinuxPath(name)); }

    void WriteFile(const char* name, const std::string& bytes) const {
        std::ofstream(LinuxPath(name), std::ios::binary) << bytes;
    }
    std::string ReadFile(const char* name) const {
        std::ifstream in(LinuxPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    IoFile* Open(const char* name, uint32_t flags, uint32_t* error, uint64_t* size = nullptr,
                 uint64_t* time = nullptr, uintptr_t userData = 0) const {
        return IoFileOpen(Path(name).c_str(), RecordNotice, error, flags, userData, size, time);
    }

    void Wait(uint32_t taskId) const { EXPECT_EQ(IoWaitTask(nullptr, taskId, IO_WAIT_FOREVER), 1u); }
    // Waits leaving the task to the workers: a thread waiting without a
    // limit would run a task no worker has taken yet itself.
    void WaitForWorkers(uint32_t taskId) const {
        while (!IoWaitTask(nullptr, taskId, 1000)) {
        }
    }

    std::string m_dir;
};

TEST_F(FileTasks, OpenResults) {
    WriteFile("there", "abc");
    struct Case {
        const char* name;
        uint32_t flags;
        bool opened;
        uint32_t result;
    };
    const Case cases[] = {
        {"there", 0, true, 0},
        {"there", IO_FILE_OPEN_WRITE, true, 0},
        {"there", IO_FILE_OPEN_READ_ONLY, true, 5},   // read-only as asked
        {"missing", 0, false, 2},
        {"missing", IO_FILE_OPEN_READ_ONLY, false, 2},
        {"missing", IO_FILE_OPEN_WRITE | IO_FILE_NEVER_CREATE, false, 2},
        {"no folder/missing", IO_FILE_OPEN_WRITE, false, 3},
        {"created", IO_FILE_OPEN_WRITE, true, 0},
    };
    for (const Case& c : cases) {
        uint32_t error = 0xDEAD;
        IoFile* file = Open(c.name, c.flags, &error);
        EXPECT_EQ(file != nullptr, c.opened) << c.name << " " << c.flags;
        EXPECT_EQ(error, c.result) << c.name << " " << c.flags;
        if (file)
            IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    }
    EXPECT_EQ(ReadFile("created"), "");
}

TEST_F(FileTasks, AFileHeldElsewhereOpensOnlyReadOnly) {
    WriteFile("held", "abc");
    // Another reader that shares reading, as a second copy of the program.
    SysFile* other = SysCreateFile(Path("held").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ,
                                   SYS_OPEN_EXISTING, 0);
    ASSERT_NE(other, nullptr);
    uint32_t error = 0;
    EXPECT_EQ(Open("held", IO_FILE_OPEN_WRITE, &error), nullptr);
    EXPECT_EQ(error, IO_RESULT_SHARING);
    IoFile* file = Open("held", 0, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, IO_RESULT_SHARING);
    char buffer[3];
    EXPECT_EQ(IoFileRead(file, buffer, 0, 3, IO_FILE_SYNC, 0), 0u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    SysCloseFile(other);

    // A read-only file (by its attribute) opens read-only with "access denied".
    WriteFile("locked", "xyz");
    ASSERT_TRUE(SysSetFileAttributes(Path("locked").c_str(), SYS_FILE_ATTRIBUTE_READONLY));
    file = Open("locked", 0, &error);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, IO_RESULT_ACCESS_DENIED);
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(Open("locked", IO_FILE_OPEN_WRITE, &error), nullptr);
    EXPECT_EQ(error, IO_RESULT_ACCESS_DENIED);
}

TEST_F(FileTasks, OnlyDiskFilesOpen) {
    uint32_t error = 0;
    EXPECT_EQ(IoFileOpen(u"\\dev\\null", RecordNotice, &error, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(error, IO_RESULT_FILE_NOT_FOUND);
}

TEST_F(FileTasks, OpenGivesSizeAndTime) {
    WriteFile("sized", std::string(1000, 'x'));
    uint64_t size = 0, time = 0;
    uint32_t error = 1;
    IoFile* file = Open("sized", 0, &error, &size, &time);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(size, 1000u);
    uint64_t expected = 0;
    SysFile* other = SysCreateFile(Path("sized").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ_WRITE,
                                   SYS_OPEN_EXISTING, 0);
    EXPECT_EQ(other, nullptr);   // ours holds it without sharing
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    other = SysCreateFile(Path("sized").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ_WRITE,
                          SYS_OPEN_EXISTING, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(SysGetFileTime(other, nullptr, &expected));
    EXPECT_EQ(time, expected);
    SysCloseFile(other);
}

TEST_F(FileTasks, BadPathsAndFlagsAreFatal) {
    uint32_t error;
    EXPECT_ASSERT(IoFileOpen(u"relative\\name", RecordNotice, &error, 0, 0, nullptr, nullptr),
                  "!StrCmpI(fullPath, temp)");
    EXPECT_ASSERT(IoFileOpen((Path("a") + u"\\..\\b").c_str(), RecordNotice, &error, 0, 0, nullptr, nullptr),
                  "!StrCmpI(fullPath, temp)");
    std::u16string longPath = Path("") + std::u16string(300, u'x');
    EXPECT_ASSERT(IoFileOpen(longPath.c_str(), RecordNotice, &error, 0, 0, nullptr, nullptr),
                  "PathFromString(temp, fullPath, arrsize(temp))");
    EXPECT_ASSERT(Open("x", IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READ_ONLY, &error), "(flags & FLAGS) != FLAGS");
    EXPECT_ASSERT(IoFileOpen(Path("x").c_str(), nullptr, &error, 0, 0, nullptr, nullptr), "notifyProc");
    EXPECT_ASSERT(IoFileOpen(Path("x").c_str(), RecordNotice, nullptr, 0, 0, nullptr, nullptr), "error");
}

TEST_F(FileTasks, ReadingPastTheEndFillsZeros) {
    WriteFile("sixty", std::string(60, 'a'));
    uint32_t error;
    IoFile* file = Open("sixty", 0, &error);
    ASSERT_NE(file, nullptr);
    for (uint32_t flags : {IO_FILE_NOTIFY, IO_FILE_SYNC, IO_FILE_SYNC_IF_CACHED}) {
        char buffer[100];
        std::memset(buffer, 0x55, sizeof(buffer));
        uint32_t id = IoFileRead(file, buffer, 0, 100, flags, 0);
        if (flags == IO_FILE_SYNC_IF_CACHED && id == IO_RESULT_NOT_CACHED)
            continue;   // a file system that cannot tell
        if (flags != IO_FILE_NOTIFY)
            EXPECT_EQ(id, 0u);
        else
            Wait(id);
        EXPECT_EQ(std::string(buffer, 60), std::string(60, 'a'));
        EXPECT_EQ(std::string(buffer + 60, 40), std::string(40, '\0'));
    }
    // Wholly past the end: all zeros, and still a success.
    char far[16];
    std::memset(far, 1, sizeof(far));
    EXPECT_EQ(IoFileRead(file, far, 1000, 16, IO_FILE_SYNC, 0), 0u);
    EXPECT_EQ(std::string(far, 16), std::string(16, '\0'));
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);

    std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);   // the synchronous read never notifies
    EXPECT_EQ(notices[0].info.result, 0u);
}

TEST_F(FileTasks, QueuedRequestsNotifyWithTheirFields) {
    uint32_t error;
    IoFile* file = Open("data", IO_FILE_OPEN_WRITE, &error, nullptr, nullptr, 0xC0FFEE);
    ASSERT_NE(file, nullptr);
    const char text[] = "hello, workers";
    uint32_t write = IoFileWrite(file, text, 10, 14, IO_FILE_NOTIFY, 111);
    uint32_t quiet = IoFileWrite(file, "!", 24, 1, 0, 222);
    char back[25];
    uint32_t read = IoFileRead(file, back, 0, 25, IO_FILE_NOTIFY, 333);
    uint32_t flush = IoFileFlush(file, 1, IO_FILE_DONT_TRUNCATE, 444);
    uint32_t sync = IoFileSync(file, 1, 555);
    // The barrier's notice says the requests before it have run; their own
    // notices may still be on their way on the other worker.
    WaitForWorkers(sync);
    for (uint32_t id : {write, quiet, read, flush})
        WaitForWorkers(id);
    EXPECT_EQ(std::string(back, 25), std::string(10, '\0') + "hello, workers!");

    std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 4u);
    struct Expected {
        uint32_t code, taskId;
        uintptr_t argument;
    };
    const Expected expected[] = {
        {NOTIFY_FILE_WRITE, write, 111},
        {NOTIFY_FILE_READ, read, 333},
        {IO_FILE_OP_FLUSH, flush, 444},
        {IO_FILE_OP_SYNC, sync, 555},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(notices[i].file, file);
        EXPECT_EQ(notices[i].code, expected[i].code);
        EXPECT_EQ(notices[i].info.taskId, expected[i].taskId);
        EXPECT_EQ(notices[i].info.argument, expected[i].argument);
        EXPECT_EQ(notices[i].info.result, 0u);
        EXPECT_EQ(notices[i].userData, 0xC0FFEEu);
        EXPECT_NE(notices[i].threadId, SysGetCurrentThreadId());
    }
    EXPECT_EQ(notices[0].info.offset, 10u);
    EXPECT_EQ(notices[0].info.buffer, static_cast<const void*>(text));
    EXPECT_EQ(notices[0].info.bytes, 14u);
    EXPECT_EQ(notices[1].info.buffer, static_cast<void*>(back));
    EXPECT_EQ(notices[2].info.size, IO_FILE_DONT_TRUNCATE);
    EXPECT_NE(quiet, 0u);
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadFile("data"), std::string(10, '\0') + "hello, workers!");
}

TEST_F(FileTasks, SizesSetByFlushAndRelease) {
    WriteFile("sized", "0123456789");
    uint32_t error;
    IoFile* file = Open("sized", IO_FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    Wait(IoFileFlush(file, 0, IO_FILE_DONT_TRUNCATE, 0));
    EXPECT_EQ(ReadFile("sized"), "0123456789");
    Wait(IoFileFlush(file, 0, 4, 0));
    EXPECT_EQ(ReadFile("sized"), "0123");
    Wait(IoFileFlush(file, 0, 0, 0));
    EXPECT_EQ(ReadFile("sized"), "");
    IoFileWrite(file, "abcdef", 0, 6, 0, 0);
    // The size is set at once; the file closes after the queued write.
    IoFileSetSize(file, 3);
    uint64_t size = 0;
    SysFile* other = nullptr;
    for (int i = 0; i < 10000 && !other; ++i) {
        other = SysCreateFile(Path("sized").c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_NONE,
                              SYS_OPEN_EXISTING, 0);
        if (!other)
            SysSleep(1);
    }
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(SysGetFileSize(other, &size));
    SysCloseFile(other);
    EXPECT_TRUE(size == 3 || size == 6) << size;   // the write may come before or after
}

// An owner that gives its file back from the notice of the file's last
// request may open the path again at once: the handle is closed by then,
// though the task that notifies still holds the file.
std::u16string s_reopenPath;
std::atomic<bool> s_reopened{false};

uint32_t GiveBackAndReopen(IoFile* file, uint32_t /*code*/, IoFileNotifyInfo* /*info*/, uintptr_t* /*userData*/) {
    IoFileSetSize(file, 2);
    SysFile* again = SysCreateFile(s_reopenPath.c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_NONE,
                                   SYS_OPEN_EXISTING, 0);
    if (again)
        SysCloseFile(again);
    s_reopened = again != nullptr;
    return 1;
}

TEST_F(FileTasks, AFileGivenBackInItsLastNoticeIsClosedAlready) {
    s_reopenPath = Path("reopen");
    uint32_t error;
    IoFile* file = IoFileOpen(s_reopenPath.c_str(), GiveBackAndReopen, &error, IO_FILE_OPEN_WRITE, 0,
                              nullptr, nullptr);
    ASSERT_NE(file, nullptr);
    WaitForWorkers(IoFileWrite(file, "abcdef", 0, 6, IO_FILE_NOTIFY, 0));
    EXPECT_TRUE(s_reopened.load());
    EXPECT_EQ(ReadFile("reopen"), "ab");
}

// Both workers held in the notices of requests of two other files, so that
// requests queued meanwhile stay queued until Release.
std::atomic<int> s_blockedWorkers{0};
SysEvent* s_unblockWorkers = nullptr;

uint32_t BlockWorker(IoFile*, uint32_t, IoFileNotifyInfo*, uintptr_t*) {
    ++s_blockedWorkers;
    SysWaitForEvent(s_unblockWorkers, SYS_INFINITE);
    return 1;
}

class HeldWorkers {
public:
    explicit HeldWorkers(const std::u16string& folder) {
        s_blockedWorkers = 0;
        s_unblockWorkers = SysCreateEvent(true, false);
        for (int i = 0; i < 2; ++i) {
            std::u16string path = folder + (i ? u"\\holder1" : u"\\holder0");
            uint32_t error;
            m_holders[i] = IoFileOpen(path.c_str(), BlockWorker, &error, IO_FILE_OPEN_WRITE, 0, nullptr, nullptr);
            EXPECT_NE(m_holders[i], nullptr);
            m_held[i] = m_holders[i] ? IoFileSync(m_holders[i], 1, 0) : 0;
        }
        while (s_blockedWorkers.load() < 2)
            SysSleep(1);
    }
    ~HeldWorkers() { Release(); }
    void Release() {
        if (!s_unblockWorkers)
            return;
        SysSetEvent(s_unblockWorkers);
        // Left to the workers: a thread waiting without a limit would run a
        // task no worker has taken yet itself.
        for (uint32_t id : m_held)
            while (id && !IoWaitTask(nullptr, id, 1000)) {
            }
        for (IoFile* holder : m_holders)
            if (holder)
                IoFileSetSize(holder, IO_FILE_DONT_TRUNCATE);
        SysCloseEvent(s_unblockWorkers);
        s_unblockWorkers = nullptr;
    }

private:
    IoFile* m_holders[2] = {};
    uint32_t m_held[2] = {};
};

// A read run at once only when it cannot wait for the disk sees what a
// queued read would: while a write queued before it is still to run, it
// does not run.
TEST_F(FileTasks, AReadAtOnceWaitsForNoQueuedWrite) {
    WriteFile("cached", "old!");
    uint32_t error;
    IoFile* file = Open("cached", IO_FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    char buffer[4];
    if (IoFileRead(file, buffer, 0, 4, IO_FILE_SYNC_IF_CACHED, 0) == IO_RESULT_NOT_CACHED) {
        IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
        GTEST_SKIP() << "the file system cannot tell what is in memory";
    }
    EXPECT_EQ(std::string(buffer, 4), "old!");

    HeldWorkers held(Folder());
    uint32_t write = IoFileWrite(file, "new!", 0, 4, 0, 0);
    EXPECT_EQ(IoFileRead(file, buffer, 0, 4, IO_FILE_SYNC_IF_CACHED, 0), IO_RESULT_NOT_CACHED);
    held.Release();
    Wait(write);
    EXPECT_EQ(IoFileRead(file, buffer, 0, 4, IO_FILE_SYNC_IF_CACHED, 0), 0u);
    EXPECT_EQ(std::string(buffer, 4), "new!");
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
}

// Reads queued in order are left to the system's own read-ahead. Of reads
// that jump about, the worker starting a read tells the system about those
// queued behind it, each once, so that the disk has them all to work on.
std::mutex s_prefetchLock;
std::vector<std::pair<uint64_t, uint64_t>> s_prefetches;

int RecordPrefetch(int, uint64_t offset, uint64_t bytes) {
    std::lock_guard<std::mutex> hold(s_prefetchLock);
    s_prefetches.emplace_back(offset, bytes);
    return 0;
}

// Records the hints given while it lives.
class RecordedPrefetches {
public:
    RecordedPrefetches() {
        m_recording = SysFsCurrentOps();
        m_recording.prefetch = RecordPrefetch;
        s_prefetches.clear();
        m_replaced = SysFsInstallOps(&m_recording);
    }
    ~RecordedPrefetches() { SysFsInstallOps(m_replaced); }
    std::vector<std::pair<uint64_t, uint64_t>> Taken() const {
        std::lock_guard<std::mutex> hold(s_prefetchLock);
        return s_prefetches;
    }

private:
    SysFsOps m_recording;
    const SysFsOps* m_replaced;
};

// Queues a read of each piece in order while the workers are held, then
// waits for them all and checks what they read.
void ReadPiecesHeld(const std::u16string& folder, IoFile* file, const std::vector<uint32_t>& order,
                    uint32_t piece) {
    std::vector<std::string> buffers(order.size(), std::string(piece, '\0'));
    std::vector<uint32_t> ids;
    {
        HeldWorkers held(folder);
        for (size_t i = 0; i < order.size(); ++i)
            ids.push_back(IoFileRead(file, buffers[i].data(), uint64_t(order[i]) * piece, piece, 0, 0));
    }
    for (uint32_t id : ids)
        EXPECT_EQ(IoWaitTask(nullptr, id, IO_WAIT_FOREVER), 1u);
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(buffers[i], std::string(piece, char('A' + order[i] % 32))) << "read " << i;
}

constexpr uint32_t PIECE = 4096;

TEST_F(FileTasks, ReadsThatJumpAboutAreAnnouncedAhead) {
    std::string bytes;
    for (uint32_t piece = 0; piece < 32; ++piece)
        bytes += std::string(PIECE, char('A' + piece));
    WriteFile("pieces", bytes);
    uint32_t error;
    IoFile* file = Open("pieces", IO_FILE_OPEN_READ_ONLY, &error);
    ASSERT_NE(file, nullptr);
    RecordedPrefetches prefetches;
    // In order from the start, then jumping about, then in order again from
    // where the last jump led: the worker starting the first read hints every
    // jump behind it, and nothing else.
    ReadPiecesHeld(Folder(), file, {0, 1, 2, 3, 20, 11, 30, 25, 14, 9, 10, 11, 12}, PIECE);
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    std::vector<std::pair<uint64_t, uint64_t>> expected;
    for (uint32_t piece : {20, 11, 30, 25, 14, 9})
        expected.emplace_back(uint64_t(piece) * PIECE, PIECE);
    EXPECT_EQ(prefetches.Taken(), expected);
}

// Reads queued further behind than the hints reach are hinted as the reads
// before them start: each once, all but those started before their turn.
TEST_F(FileTasks, ReadsQueuedFarBehindAreAnnouncedAsTheyComeNear) {
    constexpr uint32_t PIECES = 300;
    std::string bytes;
    for (uint32_t piece = 0; piece < PIECES; ++piece)
        bytes += std::string(PIECE, char('A' + piece % 32));
    WriteFile("pieces", bytes);
    uint32_t error;
    IoFile* file = Open("pieces", IO_FILE_OPEN_READ_ONLY, &error);
    ASSERT_NE(file, nullptr);
    RecordedPrefetches prefetches;
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < PIECES; ++i)
        order.push_back((i * 67 + 5) % PIECES);   // 67 is prime to 300: every piece once
    ReadPiecesHeld(Folder(), file, order, PIECE);
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);

    std::vector<uint64_t> hinted;
    for (const auto& [offset, size] : prefetches.Taken()) {
        EXPECT_EQ(size, PIECE);
        hinted.push_back(offset / PIECE);
    }
    std::sort(hinted.begin(), hinted.end());
    EXPECT_EQ(std::adjacent_find(hinted.begin(), hinted.end()), hinted.end()) << "a piece hinted twice";
    // The first three may start at once (on both workers and the waiting
    // thread) before any hint.
    for (size_t i = 3; i < order.size(); ++i)
        EXPECT_TRUE(std::binary_search(hinted.begin(), hinted.end(), order[i])) << "read " << i;
}

// Requests queued back to back on one file run in order, whichever worker
// takes them.
TEST_F(FileTasks, RequestsOfOneFileRunInOrder) {
    uint32_t error;
    IoFile* file = Open("ordered", IO_FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);
    std::vector<uint32_t> values(500);
    for (uint32_t i = 0; i < values.size(); ++i) {
        values[i] = i;
        IoFileWrite(file, &values[i], 0, sizeof(uint32_t), 0, 0);
    }
    uint32_t last = 0;
    uint32_t id = IoFileRead(file, &last, 0, sizeof(last), 0, 0);
    Wait(id);
    EXPECT_EQ(last, 499u);
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
}

// Failed reads and writes reach the owner instead of passing for success.
TEST_F(FileTasks, FailuresAreReported) {
    WriteFile("faulty", std::string(32, 'f'));
    SysFsFaultShim shim;
    uint32_t error;
    IoFile* file = Open("faulty", IO_FILE_OPEN_WRITE, &error);
    ASSERT_NE(file, nullptr);

    char buffer[32];
    std::memset(buffer, 0x55, sizeof(buffer));
    shim.FailCall(SysFsCall::READ, 1, EIO);
    Wait(IoFileRead(file, buffer, 0, 32, IO_FILE_NOTIFY, 1));
    EXPECT_EQ(std::string(buffer, 32), std::string(32, '\0'));   // zeros, as before, but reported
    shim.FailCall(SysFsCall::READ, 1, EIO);
    EXPECT_EQ(IoFileRead(file, buffer, 0, 32, IO_FILE_SYNC, 0), IO_RESULT_PATH_NOT_FOUND);

    shim.FailCall(SysFsCall::WRITE, 1, EIO);
    Wait(IoFileWrite(file, "x", 0, 1, IO_FILE_NOTIFY, 2));
    shim.FailCall(SysFsCall::WRITE, 1, EACCES);
    EXPECT_EQ(IoFileWrite(file, "x", 0, 1, IO_FILE_SYNC, 0), IO_RESULT_ACCESS_DENIED);

    shim.FailCall(SysFsCall::FLUSH, 1, EIO);
    Wait(IoFileFlush(file, 1, IO_FILE_DONT_TRUNCATE, 3));
    shim.FailCall(SysFsCall::TRUNCATE, 1, EIO);
    Wait(IoFileFlush(file, 1, 4, 4));
    Wait(IoFileRead(file, buffer, 0, 32, IO_FILE_NOTIFY, 5));   // and a good one
    IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_TRUE(shim.WaitUntilClosed());   // a worker may close it, through the shim

    std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 5u);
    const uint32_t results[] = {IO_RESULT_PATH_NOT_FOUND, IO_RESULT_PATH_NOT_FOUND,
                                IO_RESULT_PATH_NOT_FOUND, IO_RESULT_PATH_NOT_FOUND, 0};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(notices[i].info.argument, i + 1);
        EXPECT_EQ(notices[i].info.result, results[i]) << i;
    }
}

// A back end that shows message boxes on the error stream.
int PrintMessageBox(SysHwnd, const char16_t* text, const char16_t* caption, uint32_t type) {
    std::string line;
    for (const char16_t* c = caption; *c; ++c)
        line += char(*c);
    line += ": ";
    for (const char16_t* c = text; *c; ++c)
        line += char(*c);
    std::fprintf(stderr, "%s (%#x)\n", line.c_str(), type);
    return 1;
}
const SysUserBackend s_printingBackend = {"printing", nullptr, nullptr, nullptr, PrintMessageBox, nullptr,
                                          nullptr,    nullptr, nullptr, nullptr, nullptr,         nullptr};

std::atomic<int> s_diskFull{0};
void CountDiskFull() { ++s_diskFull; }

TEST_F(FileTasks, AFullDiskTellsTheUserAndEnds) {
    uint32_t error;
    s_diskFull = 0;
    IoDiskFullProc previous = IoSetDiskFullProc(CountDiskFull);
    {
        SysFsFaultShim shim;
        shim.FailCall(SysFsCall::WRITE, 1, ENOSPC, true);
        IoFile* other = Open("full2", IO_FILE_OPEN_WRITE, &error);
        ASSERT_NE(other, nullptr);
        Wait(IoFileWrite(other, "x", 0, 1, IO_FILE_NOTIFY, 9));
        EXPECT_NE(IoFileWrite(other, "x", 0, 1, IO_FILE_SYNC, 0), 0u);
        IoFileSetSize(other, IO_FILE_DONT_TRUNCATE);
        EXPECT_TRUE(shim.WaitUntilClosed());
    }
    IoSetDiskFullProc(previous);
    EXPECT_EQ(s_diskFull.load(), 2);
    std::vector<Notice> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].info.result, 0u);

    // Without the hook the user is told, and the program ends with exit
    // code 1 (a back end that shows boxes on the error stream shows what).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SysUserInstallBackend(&s_printingBackend);
            SysFsFaultShim shim;
            shim.FailCall(SysFsCall::WRITE, 1, ENOSPC, true);
            uint32_t openError;
            IoFile* full = Open("full3", IO_FILE_OPEN_WRITE, &openError);
            IoFileWrite(full, "x", 0, 1, IO_FILE_SYNC, 0);
        },
        ::testing::ExitedWithCode(1), "Error: Disk full! \\(0x1010\\)");
}

TEST(IoMapLastError, ResultCodes) {
    struct Case {
        uint32_t error, result;
    };
    const Case cases[] = {
        {SYS_ERROR_SUCCESS, 0},
        {SYS_ERROR_FILE_NOT_FOUND, 2},
        {SYS_ERROR_PATH_NOT_FOUND, 3},
        {SYS_ERROR_BAD_NETPATH, 3},
        {SYS_ERROR_BAD_NET_NAME, 3},
        {SYS_ERROR_INVALID_NAME, 3},
        {SYS_ERROR_NETWORK_UNREACHABLE, 3},
        {SYS_ERROR_HOST_UNREACHABLE, 3},
        {SYS_ERROR_CANT_ACCESS_DOMAIN_INFO, 3},
        {SYS_ERROR_ACCESS_DENIED, 4},
        {SYS_ERROR_FILE_EXISTS, 4},
        {SYS_ERROR_ALREADY_EXISTS, 4},
        {SYS_ERROR_SHARING_VIOLATION, 5},
        {SYS_ERROR_DISK_FULL, 3},
        {SYS_ERROR_IO_DEVICE, 3},
        {SYS_ERROR_LOCK_VIOLATION, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IoMapLastError(c.error), c.result) << c.error;

    // Errors outside the known ones are logged.
    LogCapture log;
    IoMapLastError(SYS_ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(log.Lines().empty());
    IoMapLastError(SYS_ERROR_DISK_FULL);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].severity, 1);
    EXPECT_EQ(log.Lines()[0].text, u"Unexpected Win32 error [0x70]");
}

}  // namespace
