// Archive files through the file API on a real file, against the plain
// system calls doing the same job: reading every file by file id against a
// pread of the same stored bytes (page cache warm on both sides), and
// writing small files each made durable against pwrite + fdatasync.
#include "base/os/exe/exeapi.h"
#include "base/file/file.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t READ_FILES = 256;
constexpr uint32_t READ_BYTES = 16384;
constexpr uint32_t WRITE_FILES = 16;
constexpr uint32_t WRITE_BYTES = 512;

void RemoveTempDir();

// Made on first use, removed with all it holds when the run ends.
std::string TempDir() {
    static std::string s_dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench_arcfile_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("bench_archive: mkdtemp");
            std::exit(1);
        }
        ZvBenchAtEnd(RemoveTempDir);
        return pattern;
    }();
    return s_dir;
}

std::u16string ProgramPath(const std::string& path) {
    std::u16string result;
    for (char c : path)
        result += c == '/' ? u'\\' : char16_t(c);
    return result;
}

void InitIo() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

std::vector<uint8_t> Noise(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed * 2654435761u + 7;
    for (auto& b : data) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return data;
}

// The read archive: built once, kept open.
struct ReadArchive {
    HArchive archive = nullptr;
    std::vector<ArchiveMgrEnumRecord> records;
    int fd = -1;

    ReadArchive() {
        InitIo();
        std::string path = TempDir() + "/read.dat";
        std::remove(path.c_str());
        archive = ArchiveOpen(ProgramPath(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        for (uint32_t id = 1; id <= READ_FILES; ++id) {
            HFile file = ArchiveFileOpen(archive, id, 0, FILE_OPEN_WRITE, nullptr);
            std::vector<uint8_t> data = Noise(READ_BYTES, id);
            FileWrite(file, data.data(), READ_BYTES);
            HandleClose(file);
        }
        CExeArchive* exe = static_cast<CExeArchive*>(FileGetExeObject(archive));
        ExeArchiveWaitCommitted(exe);
        TArray<ArchiveMgrEnumRecord> list;
        ExeArchiveEnumFiles(exe, &list);
        records.assign(list.Ptr(), list.Ptr() + list.Count());
        fd = open(path.c_str(), O_RDONLY);
    }
};

ReadArchive*& ReaderSlot() {
    static ReadArchive* s_reader = nullptr;
    return s_reader;
}

ReadArchive& Reader() {
    if (!ReaderSlot())
        ReaderSlot() = new ReadArchive;
    return *ReaderSlot();
}

// The read archive is closed first: its last queued request must be done
// before its folder goes.
void RemoveTempDir() {
    if (ReadArchive* reader = ReaderSlot()) {
        CExeArchive* exe = static_cast<CExeArchive*>(FileGetExeObject(reader->archive));
        ExeArchiveWaitCommitted(exe);
        HandleClose(reader->archive);
        close(reader->fd);
        delete reader;
        ReaderSlot() = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(TempDir(), ignored);
}

void BM_ReadById(benchmark::State& state, bool ours) {
    ReadArchive& r = Reader();
    std::vector<uint8_t> buffer(READ_BYTES);
    for (auto _ : state) {
        uint64_t sum = 0;
        if (ours) {
            for (const ArchiveMgrEnumRecord& rec : r.records) {
                HFile file = ArchiveFileOpen(r.archive, rec.lowestId, rec.stream, FILE_OPEN_READ, nullptr);
                uint32_t bytes = 0;
                const void* data = FileLock(file, &bytes);
                sum += static_cast<const uint8_t*>(data)[bytes / 2];
                FileUnlock(file, data);
                HandleClose(file);
            }
        } else {
            for (const ArchiveMgrEnumRecord& rec : r.records) {
                if (pread(r.fd, buffer.data(), rec.size, off_t(rec.offset)) != ssize_t(rec.size))
                    state.SkipWithError("pread");
                sum += buffer[rec.size / 2];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * READ_FILES * READ_BYTES);
}

void BM_WriteDurable(benchmark::State& state, bool ours) {
    InitIo();
    std::string path = TempDir() + (ours ? "/write.dat" : "/write.raw");
    std::remove(path.c_str());
    HArchive archive = nullptr;
    int fd = -1;
    if (ours)
        archive = ArchiveOpen(ProgramPath(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    else
        fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    std::vector<uint8_t> data = Noise(WRITE_BYTES, 3);
    uint64_t round = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < WRITE_FILES; ++i) {
            data[0] = uint8_t(round + i);
            if (ours) {
                HFile file = ArchiveFileOpen(archive, 1 + i, 0, FILE_OPEN_WRITE, nullptr);
                FileWrite(file, data.data(), WRITE_BYTES);
                HandleClose(file);
                ExeArchiveWaitCommitted(static_cast<CExeArchive*>(FileGetExeObject(archive)));
            } else {
                if (pwrite(fd, data.data(), WRITE_BYTES, off_t(i) * WRITE_BYTES) != WRITE_BYTES || fdatasync(fd))
                    state.SkipWithError("pwrite");
            }
        }
        ++round;
    }
    if (ours)
        HandleClose(archive);
    else
        close(fd);
    state.SetItemsProcessed(int64_t(state.iterations()) * WRITE_FILES);
}

}  // namespace

BENCHMARK_CAPTURE(BM_ReadById, ours, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, peer, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteDurable, ours, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDurable, peer, false)->Unit(benchmark::kMillisecond);
