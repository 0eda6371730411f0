// Archive files through the file API on a real file, against the plain
// system calls doing the same job: reading files by file id against a pread
// of the same stored bytes (page cache warm on both sides), and writing
// small files each made durable against pwrite + fdatasync.
//
// Reads come in four cases: streams stored as they are and streams stored
// compressed, each opened cold (a round over more files than the layer
// keeps, so that every open reads) and reopened (a few files opened again
// and again, as content used every frame is). The peer reads the stored
// bytes, so a compressed stream's expansion counts against ours. Reads run
// on the workers, so the time is the wall clock's, and the two sides take
// turns (see ZvTakeTurns).
//
// The cold reads are also held to their floors, the least work a read by
// id must do, side by side with ours: a pread of the stored bytes and the
// checksum every stream read from the disk must pass; for a compressed
// stream, the pread of the same content deflated, libdeflate's inflate and
// the checksum of what it gave.
#include "base/os/exe/exeapi.h"
#include "base/file/file.h"
#include "base/rtl/math/crc.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t READ_FILES = 256;      // 4 MiB a round
constexpr uint32_t REOPEN_FILES = 16;     // 256 KiB a round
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

// Content that compresses to about a third: records of a few fields, as
// model and map files hold.
std::vector<uint8_t> Records(uint32_t bytes, uint32_t seed) {
    std::vector<uint8_t> data(bytes);
    uint32_t x = seed * 2654435761u + 11;
    for (uint32_t i = 0; i < bytes; ++i) {
        if (i % 16 == 0)
            x = x * 1664525u + 1013904223u;
        data[i] = (i % 16) < 6 ? uint8_t(x >> (8 * (i % 3))) : uint8_t(i % 16 + (i >> 10));
    }
    return data;
}

// The read archive: built once, kept open. File ids 1.. hold noise (stored
// as is), ids COMPRESSED_BASE + 1.. compressible records. The cold rounds
// read the first READ_FILES of each; the reopened files come after them, so
// that what the layer keeps of those never spares a cold round a read.
constexpr uint32_t COMPRESSED_BASE = 1000;
constexpr uint32_t REOPEN_FIRST = READ_FILES + 1;

struct ReadArchive {
    HArchive archive = nullptr;
    std::vector<ArchiveMgrEnumRecord> records;
    int fd = -1;

    ReadArchive() {
        InitIo();
        std::string path = TempDir() + "/read.dat";
        std::remove(path.c_str());
        archive = ArchiveOpen(ProgramPath(path).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        for (uint32_t id = 1; id < REOPEN_FIRST + REOPEN_FILES; ++id) {
            for (bool compressible : {false, true}) {
                uint32_t fileId = compressible ? COMPRESSED_BASE + id : id;
                HFile file = ArchiveFileOpen(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
                std::vector<uint8_t> data = compressible ? Records(READ_BYTES, id) : Noise(READ_BYTES, id);
                FileWrite(file, data.data(), READ_BYTES);
                HandleClose(file);
            }
        }
        CExeArchive* exe = static_cast<CExeArchive*>(FileGetExeObject(archive));
        ExeArchiveWaitCommitted(exe);
        TArray<ArchiveMgrEnumRecord> list;
        ExeArchiveEnumFiles(exe, &list);
        records.assign(list.Ptr(), list.Ptr() + list.Count());
        std::sort(records.begin(), records.end(),
                  [](const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) { return a.lowestId < b.lowestId; });
        fd = open(path.c_str(), O_RDONLY);
        // The compressible files deflated by libdeflate at level 6, one
        // after the other in a plain file, for the compressed floor.
        std::string deflatedPath = TempDir() + "/deflated.raw";
        deflatedFd = open(deflatedPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
        std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(compressor, READ_BYTES));
        uint64_t at = 0;
        for (uint32_t id = 1; id <= READ_FILES; ++id) {
            std::vector<uint8_t> data = Records(READ_BYTES, id);
            const size_t bytes = libdeflate_deflate_compress(compressor, data.data(), READ_BYTES, packed.data(),
                                                             packed.size());
            if (!bytes || pwrite(deflatedFd, packed.data(), bytes, off_t(at)) != ssize_t(bytes))
                deflated.clear();
            else
                deflated.push_back({at, uint32_t(bytes)});
            at += bytes;
        }
        libdeflate_free_compressor(compressor);
    }

    struct Extent {
        uint64_t offset;
        uint32_t bytes;
    };
    std::vector<Extent> deflated;   // by file id less one
    int deflatedFd = -1;

    // The records of ids first .. first + count - 1 of one kind, in id
    // order, each record's size cut to the bytes stored on disk. An enumerated size counts a stream's trailer
    // twice (the stored size already holds it), so a compressed stream's
    // record reaches 8 bytes past its extent, past the file end for the
    // last one. Every compressible file here was stored compressed; a
    // record without the compressed trailer is left out and the case fails.
    std::vector<ArchiveMgrEnumRecord> Select(bool compressed, uint32_t first, uint32_t count) const {
        std::vector<ArchiveMgrEnumRecord> out;
        uint32_t base = compressed ? COMPRESSED_BASE : 0;
        for (ArchiveMgrEnumRecord rec : records) {
            if (rec.lowestId < base + first || rec.lowestId >= base + first + count)
                continue;
            if (compressed) {
                rec.size -= EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES;
                uint32_t word = 0;
                off_t at = off_t(rec.offset + rec.size - EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES);
                if (rec.size < EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES ||
                    pread(fd, &word, sizeof word, at) != ssize_t(sizeof word) || word != 0x80010008u)
                    continue;
            }
            if (rec.size > READ_BYTES)
                continue;
            out.push_back(rec);
        }
        return out;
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
        close(reader->deflatedFd);
        delete reader;
        ReaderSlot() = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(TempDir(), ignored);
}

enum ReadCase { STORED_COLD, STORED_REOPEN, COMPRESSED_COLD, COMPRESSED_REOPEN };

// One round of reads by id through the file API.
uint64_t OursRound(ReadArchive& r, const std::vector<ArchiveMgrEnumRecord>& round) {
    uint64_t sum = 0;
    for (const ArchiveMgrEnumRecord& rec : round) {
        HFile file = ArchiveFileOpen(r.archive, rec.lowestId, rec.stream, FILE_OPEN_READ, nullptr);
        uint32_t bytes = 0;
        const void* data = FileLock(file, &bytes);
        sum += static_cast<const uint8_t*>(data)[bytes / 2];
        FileUnlock(file, data);
        HandleClose(file);
    }
    return sum;
}

// One round of preads of the stored bytes, with the checksum or not.
uint64_t PreadRound(benchmark::State& state, ReadArchive& r, const std::vector<ArchiveMgrEnumRecord>& round,
                    std::vector<uint8_t>& buffer, bool crc) {
    uint64_t sum = 0;
    for (const ArchiveMgrEnumRecord& rec : round) {
        if (pread(r.fd, buffer.data(), rec.size, off_t(rec.offset)) != ssize_t(rec.size))
            state.SkipWithError("pread");
        sum += crc ? CrcCompute(0, buffer.data(), rec.size) : buffer[rec.size / 2];
    }
    return sum;
}

void BM_ReadById(benchmark::State& state, bool ours, ReadCase which) {
    ReadArchive& r = Reader();
    const bool compressed = which == COMPRESSED_COLD || which == COMPRESSED_REOPEN;
    const bool reopen = which == STORED_REOPEN || which == COMPRESSED_REOPEN;
    const std::vector<ArchiveMgrEnumRecord> round =
        reopen ? r.Select(compressed, REOPEN_FIRST, REOPEN_FILES) : r.Select(compressed, 1, READ_FILES);
    if (round.size() != (reopen ? REOPEN_FILES : READ_FILES)) {
        state.SkipWithError("files not stored as expected");
        return;
    }
    std::vector<uint8_t> buffer(READ_BYTES);
    uint64_t sum = 0;
    ZvTakeTurns(
        state, "read/" + std::to_string(which), ours, double(round.size()), ZvClock::Wall,
        [&] { sum += OursRound(r, round); }, [&] { sum += PreadRound(state, r, round, buffer, false); });
    benchmark::DoNotOptimize(sum);
}

// The least a read by id can cost against the same pread: the read plus the
// checksum every stream read from the disk must pass, into one buffer, with
// no lookup, lock or allocation. Its ratio is the bound the cold cases
// above can approach.
void BM_PreadAndCrc(benchmark::State& state, bool ours) {
    ReadArchive& r = Reader();
    const std::vector<ArchiveMgrEnumRecord> round = r.Select(false, 1, READ_FILES);
    if (round.size() != READ_FILES) {
        state.SkipWithError("files not stored as expected");
        return;
    }
    std::vector<uint8_t> buffer(READ_BYTES);
    uint64_t sum = 0;
    ZvTakeTurns(
        state, "floor", ours, double(round.size()), ZvClock::Wall,
        [&] { sum += PreadRound(state, r, round, buffer, true); },
        [&] { sum += PreadRound(state, r, round, buffer, false); });
    benchmark::DoNotOptimize(sum);
}

// The cold reads against their floors: the ratio is the share of the floor
// ours reaches.
void BM_ReadOnFloor(benchmark::State& state, bool ours, bool compressed) {
    ReadArchive& r = Reader();
    const std::vector<ArchiveMgrEnumRecord> round = r.Select(compressed, 1, READ_FILES);
    if (round.size() != READ_FILES || r.deflated.size() != READ_FILES) {
        state.SkipWithError("files not stored as expected");
        return;
    }
    std::vector<uint8_t> packed(READ_BYTES + 1024), out(READ_BYTES);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    uint64_t sum = 0;
    auto floor = [&] {
        if (!compressed) {
            sum += PreadRound(state, r, round, out, true);
            return;
        }
        for (const ReadArchive::Extent& e : r.deflated) {
            size_t got = 0;
            if (pread(r.deflatedFd, packed.data(), e.bytes, off_t(e.offset)) != ssize_t(e.bytes) ||
                libdeflate_deflate_decompress(inflater, packed.data(), e.bytes, out.data(), out.size(), &got) !=
                    LIBDEFLATE_SUCCESS)
                state.SkipWithError("inflate");
            sum += CrcCompute(0, out.data(), got);
        }
    };
    ZvTakeTurns(
        state, compressed ? "floor/compressed" : "floor/stored", ours, double(round.size()), ZvClock::Wall,
        [&] { sum += OursRound(r, round); }, floor);
    libdeflate_free_decompressor(inflater);
    benchmark::DoNotOptimize(sum);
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

BENCHMARK_CAPTURE(BM_ReadById, stored_cold/ours, true, STORED_COLD)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, stored_cold/peer, false, STORED_COLD)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, stored_reopen/ours, true, STORED_REOPEN)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, stored_reopen/peer, false, STORED_REOPEN)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, compressed_cold/ours, true, COMPRESSED_COLD)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, compressed_cold/peer, false, COMPRESSED_COLD)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, compressed_reopen/ours, true, COMPRESSED_REOPEN)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadById, compressed_reopen/peer, false, COMPRESSED_REOPEN)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PreadAndCrc, stored_cold/ours, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PreadAndCrc, stored_cold/peer, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadOnFloor, stored_cold/ours, true, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadOnFloor, stored_cold/peer, false, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadOnFloor, compressed_cold/ours, true, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadOnFloor, compressed_cold/peer, false, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WriteDurable, ours, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteDurable, peer, false)->UseRealTime()->Unit(benchmark::kMillisecond);
