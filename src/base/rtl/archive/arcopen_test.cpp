// Opening, repairing and committing: the load's checks, the search for the
// newest file table, the check of every stream, creating a new archive, the
// commit's state machine, and what happens when the disk fails.
#include "base/rtl/archive/arc_test_util.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/log/log_testing.h"
#include "testing/zv_test.h"

#include <algorithm>

using namespace arctest;

namespace {

// A committed archive made through the store: files 1..n with one stream
// each (file i holds Pattern(i, 700)), closed.
Bytes MadeArchive(uint32_t files, ArchiveModel* model = nullptr) {
    CArcMemDisk disk;
    EXPECT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    for (uint32_t id = 1; id <= files; ++id) {
        WriteStream(disk.Archive(), id, 0, Pattern(id, 700));
        if (model)
            model->Write(id, 0, Pattern(id, 700), 0);
    }
    disk.DeliverAll();
    disk.Close();
    return disk.Image();
}

// Opens image read-only and compares with the model; "" when all agrees.
std::string OpenAndCompare(const Bytes& image, const ArchiveModel& model, ArchiveMgrStatus* status = nullptr) {
    CArcMemDisk disk(image);
    if (disk.Open(false) != ARCHIVE_OPEN_OK)
        return "open failed";
    if (status)
        *status = Status(disk.Archive());
    std::string verify = Verify(disk.Archive());
    if (!verify.empty())
        return verify;
    return CompareWithModel(disk, model);
}

uint32_t TailFlags(const Bytes& image) { return Get32(image, 28); }
uint64_t TailOffset(const Bytes& image) { return Get64(image, 16); }

}  // namespace

TEST(ArcOpen, ShortFiles) {
    for (size_t size : {size_t(0), size_t(31)}) {
        CArcMemDisk reader(Bytes(size, 0x55));
        EXPECT_EQ(reader.Open(false), ARCHIVE_OPEN_FAILED) << size;
        EXPECT_EQ(reader.Archive(), nullptr);
        CArcMemDisk writer(Bytes(size, 0x55));
        ASSERT_EQ(writer.Open(true), ARCHIVE_OPEN_OK) << size;
        EXPECT_TRUE(Status(writer.Archive()).created);
        writer.DeliverAll();
        EXPECT_EQ(writer.Image().size(), 896u);
    }
}

TEST(ArcOpen, BadHeaderMakesANewArchivePastOldTables) {
    ArchiveModel model;
    Bytes image = MadeArchive(3, &model);
    // An old archive many commits along.
    {
        CArcMemDisk disk(image);
        ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
        for (uint32_t i = 0; i < 40; ++i)
            WriteStream(disk.Archive(), 2, 1, Pattern(i, 10));
        disk.DeliverAll();
        disk.Close();
        image = disk.Image();
    }
    CArcMemDisk probe(image);
    ASSERT_EQ(probe.Open(false), ARCHIVE_OPEN_OK);
    uint32_t oldGeneration = Status(probe.Archive()).generation;
    probe.Close();

    image[5] ^= 1;   // header size: the checksum no longer matches
    LogCapture log;
    CArcMemDisk reader(image);
    EXPECT_EQ(reader.Open(false), ARCHIVE_OPEN_FAILED);
    EXPECT_TRUE(log.Saw(u"Archive header is not valid"));

    CArcMemDisk disk(image);
    disk.ClearLog();
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    EXPECT_TRUE(Status(disk.Archive()).created);
    // Until the new archive's first commit is durable, nothing but the
    // header (already invalid) is written over the old bytes.
    for (const CArcMemDisk::Event& e : disk.Log()) {
        if (e.op == CArcMemDisk::Op::WRITE) {
            EXPECT_TRUE(e.offset == 0 || e.offset >= image.size()) << e.offset;
        }
    }
    disk.DeliverAll();
    // The new archive counts on from the old tables still in the file.
    EXPECT_TRUE(ArcGenerationIsNewer(Status(disk.Archive()).committedGeneration, oldGeneration));
    WriteStream(disk.Archive(), 9, 0, Pattern(9, 100));
    disk.DeliverAll();
    ArchiveMgrClose(disk.Detach(), nullptr);   // no cut: the old bytes stay behind

    // Should the header tail be lost now, the search for tables must pick
    // the new archive's, not the old archive's with more commits.
    Bytes damaged = disk.Image();
    Put64(&damaged, 16, 0x7FFFFFFF000ull);
    ArchiveModel fresh;
    fresh.Write(9, 0, Pattern(9, 100), 0);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(damaged, fresh, &status), "");
    EXPECT_TRUE(status.scanned);
}

TEST(ArcOpen, NewArchiveWhoseHeaderCannotBeWritten) {
    CArcMemDisk disk;
    disk.FailWrite(1);
    EXPECT_EQ(disk.Open(true), ARCHIVE_OPEN_IO_ERROR);
    EXPECT_EQ(disk.Archive(), nullptr);
}

TEST(ArcOpen, ModificationFlagAloneLoadsWithoutRepair) {
    ArchiveModel model;
    Bytes image = MadeArchive(2, &model);
    Put32(&image, 28, ARC_HEADER_FLAG_MODIFYING);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(image, model, &status), "");
    EXPECT_FALSE(status.scanned);
    EXPECT_FALSE(status.fileChecked);
}

TEST(ArcOpen, RepairFlagChecksFilesAndDeletesDamagedOnes) {
    ArchiveModel model;
    Bytes image = MadeArchive(3, &model);
    // Damage file 2's data.
    CArcMemDisk probe(image);
    ASSERT_EQ(probe.Open(false), ARCHIVE_OPEN_OK);
    TArray<ArchiveMgrEnumRecord> records;
    ArchiveMgrEnumFiles(probe.Archive(), &records);
    probe.Close();
    for (const ArchiveMgrEnumRecord& r : records)
        if (r.lowestId == 2)
            image[r.offset + 5] ^= 0xFF;
    model.Remove(2);

    // Unflagged, the damage goes unseen at open.
    ArchiveMgrStatus status;
    EXPECT_NE(OpenAndCompare(image, model, &status), "");
    EXPECT_FALSE(status.fileChecked);

    Put32(&image, 28, ARC_HEADER_FLAG_REPAIR);
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    static std::vector<std::pair<uint32_t, uint32_t>>* s_progress;
    s_progress = &progress;
    ArcProgressFn record = [](uint32_t n, uint32_t d) { s_progress->push_back({n, d}); };

    // Read-only: repaired in memory, and again at the next open.
    for (int pass = 0; pass < 2; ++pass) {
        progress.clear();
        CArcMemDisk disk(image);
        ASSERT_EQ(disk.Open(false, record), ARCHIVE_OPEN_OK);
        EXPECT_TRUE(Status(disk.Archive()).fileChecked);
        EXPECT_FALSE(Status(disk.Archive()).scanned);
        EXPECT_EQ(Status(disk.Archive()).filesDeleted, 1u);
        EXPECT_EQ(CompareWithModel(disk, model), "");
        EXPECT_EQ(disk.Image(), image);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back().first, progress.back().second);
        for (size_t i = 0; i < progress.size(); ++i) {
            EXPECT_LE(progress[i].first, progress[i].second);
            EXPECT_EQ(progress[i].second, progress[0].second);
            if (i) {
                EXPECT_GE(progress[i].first, progress[i - 1].first);
            }
        }
    }

    // Writable: the repaired table is committed with the request cleared.
    CArcMemDisk disk(image);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    disk.DeliverAll();
    EXPECT_EQ(TailFlags(disk.Image()), 0u);
    disk.Close();
    EXPECT_EQ(OpenAndCompare(disk.Image(), model, &status), "");
    EXPECT_FALSE(status.fileChecked);
}

TEST(ArcOpen, TableBeyondTheEndIsRepairedFromTheNewestOlderTable) {
    ArchiveModel model;
    Bytes image = MadeArchive(2, &model);
    CArcMemDisk disk(image);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    ArchiveMgrSetAutoCommit(disk.Archive(), false);
    WriteStream(disk.Archive(), 3, 0, Pattern(3, 700));
    model.Write(3, 0, Pattern(3, 700), 0);
    ArchiveMgrSetAutoCommit(disk.Archive(), true);
    disk.DeliverAll();
    ArchiveMgrClose(disk.Detach(), nullptr);
    Bytes last = disk.Image();
    // The header names a table past the end of the file, as after a lost
    // extension of the file.
    Bytes cut = last;
    Put64(&cut, 16, last.size() + 4096);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(cut, model, &status), "");
    EXPECT_TRUE(status.scanned);
    EXPECT_EQ(status.filesDeleted, 0u);
}

// A progress display shown for a repair is told the repair ended on every
// way out of the open: a table found, none found (a new archive, or no
// archive read-only), or a read that failed.
TEST(ArcOpen, EveryRepairThatReportsProgressEndsIt) {
    const Bytes image = MadeArchive(3);
    Bytes headerOnly(image.begin(), image.begin() + 600);
    Bytes tableBeyondEnd = image;
    Put64(&tableBeyondEnd, 16, image.size() + 4096);
    static std::vector<std::pair<uint32_t, uint32_t>> s_progress;
    ArcProgressFn record = [](uint32_t n, uint32_t d) { s_progress.push_back({n, d}); };
    const struct {
        const char* name;
        const Bytes* image;
        bool writable;
        uint32_t failRead;   // 0: none
        uint32_t result;
    } cases[] = {
        {"table found", &tableBeyondEnd, true, 0, ARCHIVE_OPEN_OK},
        {"no table: a new archive", &headerOnly, true, 0, ARCHIVE_OPEN_OK},
        {"no table, read-only", &headerOnly, false, 0, ARCHIVE_OPEN_FAILED},
        {"the search's read fails", &tableBeyondEnd, true, 3, ARCHIVE_OPEN_IO_ERROR},
    };
    for (const auto& c : cases) {
        s_progress.clear();
        CArcMemDisk disk(*c.image);
        if (c.failRead)
            disk.FailRead(c.failRead);
        EXPECT_EQ(disk.Open(c.writable, record), c.result) << c.name;
        ASSERT_FALSE(s_progress.empty()) << c.name;
        EXPECT_EQ(s_progress.back().first, s_progress.back().second) << c.name;
        EXPECT_EQ(s_progress.back().second, s_progress.front().second) << c.name;
    }
}

TEST(ArcOpen, NewestTableBySignedDifference) {
    // Two tables: generation 0xFFFFFFFF naming file 1, generation 1 naming
    // file 2; the header names neither.
    ArcImageLayout older;
    older.generation = 0xFFFFFFFF;
    older.mftOffset = 512;
    older.dirOffset = 1024;
    older.files.push_back(ArcImageFile{16, 4 * 512, 100});
    older.slots.push_back(ArcSlot{1, 16});
    Bytes image = ArcBuildImage(older);
    ArcImageLayout newer;
    newer.generation = 1;
    newer.mftOffset = 5 * 512;
    newer.dirOffset = 6 * 512;
    newer.files.push_back(ArcImageFile{16, 7 * 512, 200});
    newer.slots.push_back(ArcSlot{2, 16});
    Bytes second = ArcBuildImage(newer);
    image.resize(std::max(image.size(), second.size()), 0);
    std::copy(second.begin() + 5 * 512, second.end(), image.begin() + 5 * 512);
    Put64(&image, 16, 0);
    Put32(&image, 24, 0);

    ArchiveModel model;
    model.Write(2, 0, ArcImageStreamData(16, 200), 0);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(image, model, &status), "");
    EXPECT_TRUE(status.scanned);
    EXPECT_EQ(status.committedGeneration, 1u);
}

TEST(ArcOpen, CommitWritesTablesFlushesThenTheTail) {
    Bytes image = MadeArchive(1);
    CArcMemDisk disk(image);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    disk.ClearLog();
    WriteStream(disk.Archive(), 2, 0, Pattern(2, 100));
    disk.DeliverAll();
    // tail (modifying), data, directory, table, flush, tail (new table),
    // flush, barrier, tail (idle)
    std::vector<CArcMemDisk::Op> ops;
    std::vector<uint64_t> writes;
    for (const CArcMemDisk::Event& e : disk.Log()) {
        if (e.op == CArcMemDisk::Op::FLUSH_DONE || e.op == CArcMemDisk::Op::BARRIER_DONE)
            continue;
        ops.push_back(e.op);
        if (e.op == CArcMemDisk::Op::WRITE)
            writes.push_back(e.offset);
    }
    using Op = CArcMemDisk::Op;
    EXPECT_EQ(ops, (std::vector<Op>{Op::WRITE, Op::WRITE, Op::WRITE, Op::WRITE, Op::FLUSH, Op::WRITE, Op::FLUSH,
                                    Op::BARRIER, Op::WRITE}));
    ASSERT_EQ(writes.size(), 6u);
    EXPECT_EQ(writes[0], 16u);
    EXPECT_EQ(writes[4], 16u);
    EXPECT_EQ(writes[5], 16u);
    EXPECT_EQ(disk.Log()[0].data.size(), 16u);
    EXPECT_EQ(Get32(disk.Log()[0].data, 12), ARC_HEADER_FLAG_MODIFYING);
    EXPECT_EQ(TailFlags(disk.Image()), 0u);
}

// A flush that fails must not let the header name tables that may not be
// on the disk, and later commits stop: the file keeps its last durable state.
TEST(ArcOpen, FailedFlushOrWriteStopsCommits) {
    ArchiveModel model;
    const Bytes image = MadeArchive(2, &model);
    struct Case {
        const char* what;
        int flush;   // which flush after the change fails (1 or 2), 0: none
        int write;   // which write after the change fails, 0: none
    };
    const Case cases[] = {
        {"first flush", 1, 0},
        {"second flush", 2, 0},
        {"data write", 0, 2},
        {"table write", 0, 4},
    };
    for (const Case& c : cases) {
        CArcMemDisk disk(image);
        ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
        if (c.flush)
            disk.FailFlush(disk.Flushes() + c.flush);
        if (c.write)
            disk.FailWrite(disk.Writes() + c.write);
        uint64_t committedTail = TailOffset(disk.Image());
        LogCapture log;
        WriteStream(disk.Archive(), 1, 0, Pattern(50, 900));
        disk.DeliverAll();
        ArchiveMgrStatus status = Status(disk.Archive());
        EXPECT_TRUE(status.ioFailed) << c.what;
        EXPECT_EQ(status.commitsFailed, 1u) << c.what;
        EXPECT_EQ(status.commitsDurable, 0u) << c.what;
        EXPECT_TRUE(status.dirty) << c.what;
        EXPECT_TRUE(log.Saw(u"Archive commit failed")) << c.what;
        if (c.flush != 2) {
            // The tail was never rewritten to name the new table.
            EXPECT_EQ(TailOffset(disk.Image()), committedTail) << c.what;
        }
        // Nothing more is claimed durable, and nothing is written to the
        // header again.
        size_t logged = disk.Log().size();
        WriteStream(disk.Archive(), 3, 0, Pattern(51, 10));
        ArchiveMgrSetAutoCommit(disk.Archive(), true);
        disk.DeliverAll();
        EXPECT_EQ(Status(disk.Archive()).commitsFailed, 1u) << c.what;
        for (size_t i = logged; i < disk.Log().size(); ++i)
            EXPECT_NE(disk.Log()[i].offset, 16u) << c.what;
        EXPECT_EQ(Verify(disk.Archive()), "") << c.what;
        CArchiveMgr* lost = disk.Detach();
        ArchiveMgrClose(lost, nullptr);

        // The file holds the last durable state (or, when only the second
        // flush failed, the new one whose tables were flushed).
        ArchiveModel after = model;
        after.Write(1, 0, Pattern(50, 900), 0);
        std::string old = OpenAndCompare(disk.Image(), model);
        std::string newer = OpenAndCompare(disk.Image(), after);
        EXPECT_TRUE(old.empty() || (c.flush == 2 && newer.empty())) << c.what << ": " << old;
    }
}

// A transient read error is not damage: it fails the open without touching
// the file, or, in the repair's check, leaves the stream for the next open.
TEST(ArcOpen, ReadErrorsAreNotCorruption) {
    ArchiveModel model;
    const Bytes image = MadeArchive(3, &model);
    // Every read of the load in turn.
    for (uint32_t nth = 1;; ++nth) {
        CArcMemDisk disk(image);
        disk.FailRead(nth);
        uint32_t result = disk.Open(true);
        if (disk.Reads() < nth) {
            ASSERT_EQ(result, ARCHIVE_OPEN_OK);
            break;
        }
        EXPECT_EQ(result, ARCHIVE_OPEN_IO_ERROR) << nth;
        EXPECT_EQ(disk.Image(), image) << nth;
        EXPECT_TRUE(disk.Log().empty()) << nth;
    }

    // A repair whose reads of one stream fail keeps the stream and asks
    // for the check again.
    Bytes flagged = image;
    Put32(&flagged, 28, ARC_HEADER_FLAG_REPAIR);
    uint32_t loadReads = 0;
    {
        CArcMemDisk disk(flagged);
        ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
        loadReads = disk.Reads() - 3;   // one read per stream in the check
    }
    CArcMemDisk disk(flagged);
    disk.FailRead(loadReads + 2);   // file 2's stream
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    EXPECT_TRUE(Status(disk.Archive()).repairIncomplete);
    EXPECT_EQ(Status(disk.Archive()).filesDeleted, 0u);
    EXPECT_EQ(CompareWithModel(disk, model), "");
    disk.DeliverAll();
    EXPECT_EQ(TailFlags(disk.Image()) & ARC_HEADER_FLAG_REPAIR, ARC_HEADER_FLAG_REPAIR);
    disk.Close();
    // The next open checks again, reads everything and keeps everything.
    CArcMemDisk again(disk.Image());
    ASSERT_EQ(again.Open(true), ARCHIVE_OPEN_OK);
    EXPECT_TRUE(Status(again.Archive()).fileChecked);
    EXPECT_EQ(Status(again.Archive()).filesDeleted, 0u);
    EXPECT_FALSE(Status(again.Archive()).repairIncomplete);
    EXPECT_EQ(CompareWithModel(again, model), "");
    again.DeliverAll();
    EXPECT_EQ(TailFlags(again.Image()), 0u);
}

TEST(ArcOpen, RequestRepair) {
    ArchiveModel model;
    Bytes image = MadeArchive(2, &model);
    CArcMemDisk disk(image);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    ArchiveMgrRequestRepair(disk.Archive());
    EXPECT_EQ(TailFlags(disk.Image()), ARC_HEADER_FLAG_REPAIR);
    // During a commit the tail the commit writes carries the request.
    WriteStream(disk.Archive(), 3, 0, Pattern(3, 10));
    model.Write(3, 0, Pattern(3, 10), 0);
    disk.DeliverAll();
    EXPECT_EQ(TailFlags(disk.Image()), ARC_HEADER_FLAG_REPAIR);
    disk.Close();
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(disk.Image(), model, &status), "");
    EXPECT_TRUE(status.fileChecked);
}

// Chains that share entries, reach other files or unused entries, or repeat
// a stream number pass the format's rules as written; the load cuts them so
// that every chain owns its entries, and deleting one file frees nothing of
// another's.
TEST(ArcOpen, SharedAndStrayChainsAreMended) {
    struct Case {
        const char* what;
        std::vector<ArcImageFile> files;
        // ids 1, 2 name entries 16 and 18
        std::vector<std::pair<uint32_t, uint32_t>> expected;   // (id, stream) that survive
    };
    const uint8_t F = ARC_FLAG_ENTRY_USED | ARC_FLAG_FIRST_STREAM;
    const uint8_t U = ARC_FLAG_ENTRY_USED;
    const Case cases[] = {
        {"shared tail",
         {{16, 3 * 512, 100, 0, F, 17}, {17, 4 * 512, 100, 1, U, 0}, {18, 5 * 512, 100, 0, F, 17}},
         {{1, 0}, {1, 1}, {2, 0}}},
        {"chain into another file's first entry",
         {{16, 3 * 512, 100, 0, F, 0}, {18, 5 * 512, 100, 2, F, 19}, {19, 6 * 512, 100, 1, U, 16}},
         {{1, 0}, {2, 2}, {2, 1}}},
        {"chain into an unused entry",
         {{16, 3 * 512, 100, 0, F, 17}, {18, 5 * 512, 100, 0, F, 0}},
         {{1, 0}, {2, 0}}},
        {"stream number twice",
         {{16, 3 * 512, 100, 0, F, 17}, {17, 4 * 512, 100, 0, U, 0}, {18, 5 * 512, 100, 0, F, 0}},
         {{1, 0}, {2, 0}}},
        {"stray further entry",
         {{16, 3 * 512, 100, 0, F, 0}, {17, 4 * 512, 100, 4, U, 0}, {18, 5 * 512, 100, 0, F, 0}},
         {{1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        ArcImageLayout layout;
        layout.files = c.files;
        layout.slots = {ArcSlot{1, 16}, ArcSlot{2, 18}};
        const Bytes image = ArcBuildImage(layout);
        ArchiveModel model;
        for (auto [id, stream] : c.expected) {
            uint32_t index = 0;
            for (const ArcImageFile& f : c.files) {
                if (!index && f.stream == stream && (id == 1 ? f.index < 18 : f.index >= 18))
                    index = f.index;
            }
            model.Write(id, stream, ArcImageStreamData(index, 100), 0);
        }
        ArchiveMgrStatus status;
        EXPECT_EQ(OpenAndCompare(image, model, &status), "") << c.what;
        EXPECT_GT(status.corrections, 0u) << c.what;

        // Writable: the mended table is committed, and deleting file 2
        // leaves file 1 whole, also after its freed space is reused.
        CArcMemDisk disk(image);
        ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK) << c.what;
        disk.DeliverAll();
        EXPECT_TRUE(ArchiveMgrDelete(disk.Archive(), 2)) << c.what;
        model.Remove(2);
        disk.DeliverAll();
        for (uint32_t i = 0; i < 8; ++i)
            WriteStream(disk.Archive(), 100 + i, 0, Pattern(i, 512));
        for (uint32_t i = 0; i < 8; ++i)
            model.Write(100 + i, 0, Pattern(i, 512), 0);
        disk.DeliverAll();
        EXPECT_EQ(Verify(disk.Archive()), "") << c.what;
        EXPECT_EQ(CompareWithModel(disk, model), "") << c.what;
        disk.Close();
        EXPECT_EQ(OpenAndCompare(disk.Image(), model, &status), "") << c.what;
        EXPECT_EQ(status.corrections, 0u) << c.what;
    }
}

TEST(ArcOpen, InvalidTablesAreRejected) {
    ArcImageLayout good;
    good.files = {{16, 3 * 512, 100}, {17, 4 * 512, 100}};
    good.slots = {ArcSlot{1, 16}, ArcSlot{2, 17}};
    struct Case {
        const char* what;
        void (*edit)(ArcImageLayout* layout);
    };
    const Case cases[] = {
        {"cycle", [](ArcImageLayout* s) { s->files[0].nextStream = 16; }},
        {"cycle through two", [](ArcImageLayout* s) {
             s->files[1].flags = ARC_FLAG_ENTRY_USED;
             s->files[1].stream = 1;
             s->files[0].nextStream = 17;
             s->files[1].nextStream = 16;
             s->slots.pop_back();
         }},
        {"link out of the table", [](ArcImageLayout* s) { s->files[0].nextStream = 40; }},
        {"link to a reserved entry", [](ArcImageLayout* s) { s->files[0].nextStream = 5; }},
        {"overlapping extents", [](ArcImageLayout* s) { s->files[1].offset = 3 * 512; }},
        {"extent not on a block", [](ArcImageLayout* s) { s->files[1].offset = 4 * 512 + 8; }},
        {"extent past the end", [](ArcImageLayout* s) { s->files[1].size = 100000; }},
        {"id in two slots", [](ArcImageLayout* s) { s->slots[1].fileId = 1; }},
        {"no directory", [](ArcImageLayout* s) { s->slots.clear(); }},
    };
    for (const Case& c : cases) {
        ArcImageLayout layout = good;
        c.edit(&layout);
        Bytes image = ArcBuildImage(layout);
        if (layout.files[1].size == 100000)
            image.resize(4 * 512 + 100);
        CArcMemDisk disk(image);
        EXPECT_EQ(disk.Open(false), ARCHIVE_OPEN_FAILED) << c.what;
    }
}

TEST(ArcOpen, DirectoryMismatchesAreDroppedNotAllocated) {
    // Slots naming huge, reserved and non-first indices, and a first entry
    // no slot names.
    ArcImageLayout layout;
    layout.files = {{16, 3 * 512, 100}, {17, 4 * 512, 100, 1, ARC_FLAG_ENTRY_USED, 0}, {18, 5 * 512, 100}};
    layout.files[0].nextStream = 17;
    layout.slots = {ArcSlot{1, 16}, ArcSlot{2, 0x7FFFFFF0}, ArcSlot{3, 0xFFFFFFFF}, ArcSlot{4, 5},
                  ArcSlot{5, 17}, ArcSlot{0, 9}};
    Bytes image = ArcBuildImage(layout);
    LogCapture log;
    ArchiveModel model;
    model.Write(1, 0, ArcImageStreamData(16, 100), 0);
    model.Write(1, 1, ArcImageStreamData(17, 100), 0);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(image, model, &status), "");
    EXPECT_TRUE(log.Saw(u"Entry 2147483632 exists in directory but not mft"));
    EXPECT_TRUE(log.Saw(u"Entry 17 exists in directory but not mft"));
    EXPECT_TRUE(log.Saw(u"Entry 18 exists in mft but not directory"));
    EXPECT_FALSE(status.scanned);

    // Writable: mended and committed at once; the next open finds nothing.
    CArcMemDisk disk(image);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    disk.DeliverAll();
    disk.Close();
    EXPECT_EQ(OpenAndCompare(disk.Image(), model, &status), "");
    EXPECT_EQ(status.corrections, 0u);
}

TEST(ArcOpen, TrailerLongerThanItsStreamDeletesTheFile) {
    ArcImageLayout layout;
    layout.files = {{16, 3 * 512, 100}, {17, 4 * 512, 10}};
    layout.files[1].extraBytes = 11;
    layout.slots = {ArcSlot{1, 16}, ArcSlot{2, 17}};
    ArchiveModel model;
    model.Write(1, 0, ArcImageStreamData(16, 100), 0);
    ArchiveMgrStatus status;
    EXPECT_EQ(OpenAndCompare(ArcBuildImage(layout), model, &status), "");
}

TEST(ArcOpen, SizesAreBoundedByTheFile) {
    // A descriptor claiming 100 million entries, at the header's place and
    // elsewhere for the search: rejected before anything is allocated.
    ArcImageLayout layout;
    layout.files = {{16, 3 * 512, 100}};
    layout.slots = {ArcSlot{1, 16}};
    Bytes image = ArcBuildImage(layout);
    Put32(&image, 512 + 12, 100000000);
    Put32(&image, 24, 100000000u * 24);
    ArcFixChecksums(&image);
    CArcMemDisk disk(image);
    EXPECT_EQ(disk.Open(false), ARCHIVE_OPEN_FAILED);

    // A directory whose size is most of 4 GiB.
    image = ArcBuildImage(layout);
    Put32(&image, 512 + 48 + 8, 0xFFFFFFF8);
    ArcFixChecksums(&image);
    CArcMemDisk dir(image);
    EXPECT_EQ(dir.Open(false), ARCHIVE_OPEN_FAILED);
}

TEST(ArcOpen, OtherBlockSizes) {
    for (uint32_t blockSize : {1u, 64u, 4096u}) {
        ArcImageLayout layout;
        layout.blockSize = blockSize;
        uint64_t unit = std::max<uint64_t>(blockSize, 512);
        layout.mftOffset = unit;
        layout.dirOffset = 2 * unit;
        layout.files = {{16, 3 * unit, 100}};
        layout.slots = {ArcSlot{1, 16}};
        Bytes image = ArcBuildImage(layout);
        CArcMemDisk disk(image);
        ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK) << blockSize;
        WriteStream(disk.Archive(), 2, 0, Pattern(2, 3000));
        disk.DeliverAll();
        EXPECT_EQ(Verify(disk.Archive()), "") << blockSize;
        disk.Close();
        ArchiveModel model;
        model.Write(1, 0, ArcImageStreamData(16, 100), 0);
        model.Write(2, 0, Pattern(2, 3000), 0);
        ArchiveMgrStatus status;
        EXPECT_EQ(OpenAndCompare(disk.Image(), model, &status), "") << blockSize;
        EXPECT_EQ(status.corrections, 0u);

        // A lost tail: the search finds the table at this block size.
        Bytes lost = disk.Image();
        Put64(&lost, 16, 0);
        Put32(&lost, 24, 0);
        EXPECT_EQ(OpenAndCompare(lost, model, &status), "") << blockSize;
        EXPECT_TRUE(status.scanned);
    }
}
