// File tasks on the platform's workers against doing the same without them:
// queued 64 KB reads against a plain pread loop on the same file, once with
// the file in the page cache and once with it dropped from there before
// every pass (so that the reads wait for the disk, and the workers' reads
// in flight side by side are what is measured), and the round trip of one
// task (queue, run, notify the owner) against a pool of two threads fed
// through a std::condition_variable.
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exeio.h"
#include "sys/kernel/sync.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/mman.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t CHUNK = 64 * 1024;
constexpr uint32_t CHUNKS = 128;   // an 8 MB file

// The platform layer is prepared once, as the program's start-up does.
void PrepareOnce() {
    static bool s_ready = [] {
        IoApiInit();
        IoEnsureInit();
        return true;
    }();
    (void)s_ready;
}

std::string WriteFile(const char* name, uint32_t chunks) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("zv-bench-tasks-" + std::string(name) + "-" + std::to_string(getpid())))
                           .string();
    std::vector<char> bytes(size_t(CHUNK) * chunks);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 131 + (i >> 12));
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
    // On the disk, so that its pages in memory are clean and can be dropped.
    fsync(fileno(file));
    std::fclose(file);
    return path;
}

// One file for the whole run, written once and read from the page cache.
const std::string& TestFile() {
    static std::string s_path = [] {
        std::string path = WriteFile("cached", CHUNKS);
        ZvBenchAtEnd([] { std::remove(TestFile().c_str()); });
        return path;
    }();
    return s_path;
}

constexpr uint32_t DISK_CHUNKS = 512;   // a 32 MB file

// The file read from the disk: the kernel is told to drop its pages before
// every pass.
const std::string& DiskFile() {
    static std::string s_path = [] {
        std::string path = WriteFile("disk", DISK_CHUNKS);
        ZvBenchAtEnd([] { std::remove(DiskFile().c_str()); });
        return path;
    }();
    return s_path;
}

// Pages of the file in the page cache, counted without reading any in.
size_t CachedPages(int fd, size_t bytes) {
    void* map = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return bytes;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    size_t cached = bytes;
    if (mincore(map, bytes, resident.data()) == 0) {
        cached = 0;
        for (unsigned char flags : resident)
            cached += flags & 1;
    }
    munmap(map, bytes);
    return cached;
}

// Both sides must start every pass with nothing of the file in memory: the
// drop is checked, and tried again while a page (one under read-ahead still
// finishing, say) stays.
bool DropFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool dropped = false;
    for (int attempt = 0; attempt < 10 && !dropped; ++attempt)
        dropped = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                  CachedPages(fd, size_t(CHUNK) * DISK_CHUNKS) == 0;
    close(fd);
    return dropped;
}

std::u16string ProgramPath(const std::string& path) {
    std::u16string result;
    for (char c : path)
        result += c == '/' ? u'\\' : char16_t(c);
    return result;
}

uint32_t IgnoreNotice(IoFile*, uint32_t, IoFileNotifyInfo*, uintptr_t*) { return 1; }

// One iteration reads one batch of 16 chunks (1 MB) into its part of an
// 8 MB buffer, going round the file. Ours keeps the other seven batches of
// the round in flight, as a reader streaming a file would: it waits only for
// the reads of the part of the buffer it is about to fill again.
constexpr uint32_t BATCH = 16;
constexpr uint32_t BATCHES = CHUNKS / BATCH;

void QueuedReads(benchmark::State& state, Side side) {
    std::vector<char> buffer(size_t(CHUNK) * CHUNKS);
    uint64_t batch = 0;
    if (side == OURS) {
        PrepareOnce();
        uint32_t error;
        IoFile* file = IoFileOpen(ProgramPath(TestFile()).c_str(), IgnoreNotice, &error,
                                  IO_FILE_OPEN_READ_ONLY, 0, nullptr, nullptr);
        if (!file) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        // Several workers serve the reads, so they finish in any order: the
        // batch's last read done says nothing of the others, and each chunk
        // is waited for before its part of the buffer is read into again.
        uint32_t pending[CHUNKS] = {};
        for (auto _ : state) {
            uint32_t part = uint32_t(batch++ % BATCHES);
            for (uint32_t i = part * BATCH; i < (part + 1) * BATCH; ++i) {
                if (pending[i])
                    IoWaitTask(file, pending[i], IO_WAIT_FOREVER);
                pending[i] = IoFileRead(file, buffer.data() + size_t(i) * CHUNK, uint64_t(i) * CHUNK, CHUNK, 0, 0);
            }
        }
        for (uint32_t id : pending)
            if (id)
                IoWaitTask(file, id, IO_WAIT_FOREVER);
        IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    } else {
        int fd = open(TestFile().c_str(), O_RDONLY | O_CLOEXEC);
        for (auto _ : state) {
            uint32_t part = uint32_t(batch++ % BATCHES);
            for (uint32_t i = part * BATCH; i < (part + 1) * BATCH; ++i)
                benchmark::DoNotOptimize(pread(fd, buffer.data() + size_t(i) * CHUNK, CHUNK, off_t(i) * CHUNK));
        }
        close(fd);
    }
    benchmark::DoNotOptimize(buffer.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * CHUNK * BATCH);
}

// One pass reads the whole file, dropped from the page cache first. Ours
// queues every read of the pass at once, as a loader streaming content in
// would, and waits for them all; the peer reads chunk after chunk. Both read
// the same 64 KB chunks in the same order: in order (one file read from
// start to end, where the system's read-ahead serves both sides and the disk
// sets the pace) and scattered (the chunks in an order that jumps about, as
// reads of many small files packed in one archive do, where what counts is
// how many reads the disk is given at once).
enum Order { IN_ORDER, SCATTERED };

std::vector<uint32_t> ChunkOrder(Order order) {
    std::vector<uint32_t> chunks(DISK_CHUNKS);
    for (uint32_t i = 0; i < DISK_CHUNKS; ++i)
        chunks[i] = order == IN_ORDER ? i : (i * 167) % DISK_CHUNKS;   // 167 is prime to 512
    return chunks;
}

void QueuedReadsFromDisk(benchmark::State& state, Side side, Order order) {
    std::vector<char> buffer(size_t(CHUNK) * DISK_CHUNKS);
    const std::vector<uint32_t> chunks = ChunkOrder(order);
    const std::string& path = DiskFile();
    IoFile* file = nullptr;
    int fd = -1;
    if (side == OURS) {
        PrepareOnce();
        uint32_t error;
        file = IoFileOpen(ProgramPath(path).c_str(), IgnoreNotice, &error, IO_FILE_OPEN_READ_ONLY, 0, nullptr,
                          nullptr);
    } else {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (!file && fd < 0) {
        state.SkipWithError("cannot open the test file");
        return;
    }
    std::vector<uint32_t> pending(DISK_CHUNKS);
    for (auto _ : state) {
        state.PauseTiming();
        const bool dropped = DropFromCache(path);
        state.ResumeTiming();
        if (!dropped) {
            state.SkipWithError("cannot drop the test file from the page cache");
            break;
        }
        if (file) {
            for (uint32_t i = 0; i < DISK_CHUNKS; ++i)
                pending[i] = IoFileRead(file, buffer.data() + size_t(chunks[i]) * CHUNK, uint64_t(chunks[i]) * CHUNK,
                                        CHUNK, 0, 0);
            for (uint32_t id : pending)
                IoWaitTask(file, id, IO_WAIT_FOREVER);
        } else {
            for (uint32_t chunk : chunks)
                benchmark::DoNotOptimize(
                    pread(fd, buffer.data() + size_t(chunk) * CHUNK, CHUNK, off_t(chunk) * CHUNK));
        }
    }
    if (file)
        IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    else
        close(fd);
    benchmark::DoNotOptimize(buffer.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * CHUNK * DISK_CHUNKS);
}

// The owner learns of the done task through the file's notification.
uint32_t SetDoneEvent(IoFile*, uint32_t, IoFileNotifyInfo* info, uintptr_t*) {
    SysSetEvent(reinterpret_cast<SysEvent*>(info->argument));
    return 1;
}

// The peer: two threads, a queue under a mutex, a condition variable to wake
// a thread, and one for the owner to wait on.
class CvPool {
public:
    CvPool() {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    ~CvPool() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    void Queue(void (*proc)(void*), void* argument) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_tasks.push_back({proc, argument});
        }
        m_wake.notify_one();
    }

private:
    struct Task {
        void (*proc)(void*);
        void* argument;
    };
    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stop || !m_tasks.empty(); });
            if (m_stop)
                return;
            Task task = m_tasks.front();
            m_tasks.pop_front();
            hold.unlock();
            task.proc(task.argument);
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

struct Completion {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
};

void Complete(void* argument) {
    Completion* completion = static_cast<Completion*>(argument);
    {
        std::lock_guard<std::mutex> hold(completion->lock);
        completion->finished = true;
    }
    completion->done.notify_one();
}

void TaskRoundTrip(benchmark::State& state, Side side) {
    if (side == OURS) {
        PrepareOnce();
        uint32_t error;
        IoFile* file = IoFileOpen(ProgramPath(TestFile()).c_str(), SetDoneEvent, &error,
                                  IO_FILE_OPEN_READ_ONLY, 0, nullptr, nullptr);
        if (!file) {
            state.SkipWithError("cannot open the test file");
            return;
        }
        SysEvent* done = SysCreateEvent(false, false);
        for (auto _ : state) {
            IoFileSync(file, 1, reinterpret_cast<uintptr_t>(done));
            SysWaitForEvent(done, SYS_INFINITE);
        }
        SysCloseEvent(done);
        IoFileSetSize(file, IO_FILE_DONT_TRUNCATE);
    } else {
        CvPool pool;
        Completion completion;
        for (auto _ : state) {
            pool.Queue(Complete, &completion);
            std::unique_lock<std::mutex> hold(completion.lock);
            completion.done.wait(hold, [&] { return completion.finished; });
            completion.finished = false;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK_CAPTURE(QueuedReads, ours, OURS)->UseRealTime();
BENCHMARK_CAPTURE(QueuedReads, peer, PEER)->UseRealTime();
BENCHMARK_CAPTURE(QueuedReadsFromDisk, ours/in_order, OURS, IN_ORDER)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueuedReadsFromDisk, peer/in_order, PEER, IN_ORDER)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueuedReadsFromDisk, ours/scattered, OURS, SCATTERED)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QueuedReadsFromDisk, peer/scattered, PEER, SCATTERED)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TaskRoundTrip, ours, OURS)->UseRealTime();
BENCHMARK_CAPTURE(TaskRoundTrip, peer, PEER)->UseRealTime();
