// Small streams in and out of the archive store, against SQLite holding the
// same blobs keyed by (file id, stream) in a table without row ids. Both
// sides work in memory (our store on a plain in-memory disk, SQLite on
// ":memory:"), so what is timed is the tables, allocation and checksums,
// and each batch of changes is one commit (one transaction).
#include "base/rtl/archive/arcmgr.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr uint32_t STREAMS = 10000;
constexpr uint32_t STREAM_BYTES = 256;

std::vector<uint8_t> Payload(uint32_t seed) {
    std::vector<uint8_t> data(STREAM_BYTES);
    for (uint32_t i = 0; i < STREAM_BYTES; ++i)
        data[i] = uint8_t(seed * 31 + i * 7);
    return data;
}

// The smallest disk: the file's bytes and a queue of completions. The bytes
// live in one buffer kept for the whole run, so that what is timed is the
// store and not the page faults of a growing buffer on this machine.
std::vector<uint8_t>& ImageBuffer() {
    static std::vector<uint8_t> s_image = [] {
        std::vector<uint8_t> image(16 << 20);   // touched once, before any timing
        image.clear();
        return image;
    }();
    return s_image;
}

struct Disk {
    std::vector<uint8_t>& image = ImageBuffer();
    std::deque<uint32_t> notices;
    CArchiveMgr* archive = nullptr;

    static void Flush(void* user) { static_cast<Disk*>(user)->notices.push_back(ARCHIVE_NOTIFY_FLUSH); }
    static void Barrier(void* user) { static_cast<Disk*>(user)->notices.push_back(ARCHIVE_NOTIFY_BARRIER); }
    static bool Read(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
        auto* disk = static_cast<Disk*>(user);
        std::memset(buffer, 0, bytes);
        if (offset < disk->image.size())
            std::memcpy(buffer, disk->image.data() + offset,
                        std::min<uint64_t>(bytes, disk->image.size() - offset));
        return true;
    }
    static bool Write(void* user, uint64_t offset, const void* data, uint32_t bytes) {
        auto* disk = static_cast<Disk*>(user);
        if (disk->image.size() < offset + bytes)
            disk->image.resize(offset + bytes);
        std::memcpy(disk->image.data() + offset, data, bytes);
        return true;
    }

    void Open() {
        image.clear();
        if (ArchiveMgrOpen(image.size(), true, Flush, Read, Read, nullptr, Barrier, Write, Write, this, &archive) !=
            ARCHIVE_OPEN_OK)
            std::abort();
        Deliver();
        ArchiveMgrSetAutoCommit(archive, false);
    }
    void Deliver() {
        while (!notices.empty()) {
            uint32_t code = notices.front();
            notices.pop_front();
            ArchiveMgrNotify(archive, code, true);
        }
    }
    void Commit() {
        ArchiveMgrSetAutoCommit(archive, false);
        Deliver();
    }
    ~Disk() {
        if (archive)
            ArchiveMgrClose(archive, nullptr);
    }
};

struct Db {
    sqlite3* db = nullptr;
    sqlite3_stmt* put = nullptr;
    sqlite3_stmt* get = nullptr;

    Db() {
        if (sqlite3_open(":memory:", &db) != SQLITE_OK)
            std::abort();
        Exec("CREATE TABLE streams (id INTEGER, stream INTEGER, data BLOB, PRIMARY KEY (id, stream)) WITHOUT ROWID");
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO streams VALUES (?, ?, ?)", -1, &put, nullptr);
        sqlite3_prepare_v2(db, "SELECT length(data) FROM streams WHERE id = ? AND stream = ?", -1, &get, nullptr);
    }
    ~Db() {
        sqlite3_finalize(put);
        sqlite3_finalize(get);
        sqlite3_close(db);
    }
    void Exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            std::abort();
    }
    void Put(uint32_t id, uint32_t stream, const std::vector<uint8_t>& data) {
        sqlite3_bind_int64(put, 1, id);
        sqlite3_bind_int(put, 2, int(stream));
        sqlite3_bind_blob(put, 3, data.data(), int(data.size()), SQLITE_STATIC);
        if (sqlite3_step(put) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(put);
    }
    uint32_t Size(uint32_t id, uint32_t stream) {
        sqlite3_bind_int64(get, 1, id);
        sqlite3_bind_int(get, 2, int(stream));
        uint32_t size = sqlite3_step(get) == SQLITE_ROW ? uint32_t(sqlite3_column_int(get, 0)) : 0;
        sqlite3_reset(get);
        return size;
    }
};

uint32_t IdOf(uint32_t i) { return i * 2654435761u | 1; }

struct Ours {
    Disk disk;
    void Open() { disk.Open(); }
    void Write(uint32_t id, uint32_t stream, const std::vector<uint8_t>& data) {
        uint32_t index = 0;
        ArchiveMgrWriteStream(disk.archive, id, stream, &index, data.data(), uint32_t(data.size()), 0);
    }
    void Begin() {}
    void Commit() { disk.Commit(); }
    uint32_t Size(uint32_t id, uint32_t stream) {
        uint32_t index = 0;
        uint32_t size = 0;
        uint32_t trailer = 0;
        ArchiveMgrOpenStream(disk.archive, id, stream, &index, &size, &trailer);
        return size;
    }
};

struct Peer {
    Db db;
    void Open() {}
    void Write(uint32_t id, uint32_t stream, const std::vector<uint8_t>& data) { db.Put(id, stream, data); }
    void Begin() { db.Exec("BEGIN"); }
    void Commit() { db.Exec("COMMIT"); }
    uint32_t Size(uint32_t id, uint32_t stream) { return db.Size(id, stream); }
};

// Writing 10000 new streams of 256 bytes, one commit.
template <class Side>
void BM_WriteNew(benchmark::State& state, Side*) {
    std::vector<uint8_t> data = Payload(1);
    for (auto _ : state) {
        Side side;
        side.Open();
        side.Begin();
        for (uint32_t i = 0; i < STREAMS; ++i)
            side.Write(IdOf(i), i & 3, data);
        side.Commit();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STREAMS);
}

// Rewriting them all, in batches of 100 with a commit each, so freed space
// comes back into use.
template <class Side>
void BM_Rewrite(benchmark::State& state, Side*) {
    Side side;
    side.Open();
    std::vector<uint8_t> data = Payload(2);
    side.Begin();
    for (uint32_t i = 0; i < STREAMS; ++i)
        side.Write(IdOf(i), i & 3, data);
    side.Commit();
    uint32_t round = 0;
    for (auto _ : state) {
        data[0] = uint8_t(++round);
        for (uint32_t i = 0; i < STREAMS; i += 100) {
            side.Begin();
            for (uint32_t k = i; k < i + 100; ++k)
                side.Write(IdOf(k), k & 3, data);
            side.Commit();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STREAMS);
}

// Looking each stream up (its size and place).
template <class Side>
void BM_Lookup(benchmark::State& state, Side*) {
    Side side;
    side.Open();
    std::vector<uint8_t> data = Payload(3);
    side.Begin();
    for (uint32_t i = 0; i < STREAMS; ++i)
        side.Write(IdOf(i), i & 3, data);
    side.Commit();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < STREAMS; ++i)
            sum += side.Size(IdOf(i), i & 3);
        if (sum != uint64_t(STREAMS) * STREAM_BYTES)
            std::abort();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STREAMS);
}

BENCHMARK_CAPTURE(BM_WriteNew, ours, static_cast<Ours*>(nullptr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteNew, peer, static_cast<Peer*>(nullptr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rewrite, ours, static_cast<Ours*>(nullptr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rewrite, peer, static_cast<Peer*>(nullptr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lookup, ours, static_cast<Ours*>(nullptr))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lookup, peer, static_cast<Peer*>(nullptr))->Unit(benchmark::kMillisecond);

}  // namespace
