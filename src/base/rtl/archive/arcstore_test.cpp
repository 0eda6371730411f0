// The store's tables and stream operations: writes, rewrites, deletes,
// links, enumeration, best-fit allocation and merging, and the rule that
// freed space waits until the change that freed it is durable.
#include "base/rtl/archive/arc_test_util.h"
#include "base/rtl/archive/arcimage_testing.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <random>
#include <vector>

using namespace arctest;

namespace {

// A new archive with its creation committed.
void OpenNew(CArcMemDisk& disk) {
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    disk.DeliverAll();
}

uint64_t OffsetOf(CArcMemDisk& disk, uint32_t fileId, uint32_t stream) {
    uint32_t index = 0;
    EXPECT_TRUE(ArchiveMgrFind(disk.Archive(), fileId, stream, &index));
    TArray<ArchiveMgrEnumRecord> records;
    ArchiveMgrEnumFiles(disk.Archive(), &records);
    // The enumeration gives offsets; find the record of this stream.
    uint32_t lowest = 0;
    uint32_t highest = 0;
    ArchiveMgrGetLinkedRange(disk.Archive(), fileId, &lowest, &highest);
    for (const ArchiveMgrEnumRecord& r : records) {
        if (r.lowestId == lowest && r.highestId == highest && r.stream == stream)
            return r.offset;
    }
    ADD_FAILURE() << "no record for " << fileId;
    return 0;
}

size_t WritesInLog(const CArcMemDisk& disk) {
    size_t writes = 0;
    for (const CArcMemDisk::Event& e : disk.Log())
        writes += e.op == CArcMemDisk::Op::WRITE;
    return writes;
}

}  // namespace

TEST(ArcStore, WriteReadRewriteDelete) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    ArchiveModel model;
    const Bytes a = Pattern(1, 1000);
    const Bytes b = Pattern(2, 70000);
    WriteStream(archive, 100, 0, a);
    model.Write(100, 0, a, 0);
    WriteStream(archive, 100, 3, b, 8);
    model.Write(100, 3, b, 8);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");

    const Bytes c = Pattern(3, 5);
    WriteStream(archive, 100, 0, c);
    model.Write(100, 0, c, 0);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");
    EXPECT_EQ(Verify(archive), "");

    EXPECT_TRUE(ArchiveMgrDelete(archive, 100));
    EXPECT_FALSE(ArchiveMgrDelete(archive, 100));
    model.Remove(100);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");
    EXPECT_EQ(Verify(archive), "");
}

TEST(ArcStore, EmptyStreamHasNoExtentAndNoWrite) {
    CArcMemDisk disk;
    OpenNew(disk);
    ArchiveMgrSetAutoCommit(disk.Archive(), false);
    size_t before = WritesInLog(disk);
    uint32_t index = WriteStream(disk.Archive(), 7, 2, Bytes{});
    uint32_t found = 0;
    uint32_t size = 1;
    uint32_t extra = 1;
    EXPECT_TRUE(ArchiveMgrOpenStream(disk.Archive(), 7, 2, &found, &size, &extra));
    EXPECT_EQ(found, index);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(extra, 0u);
    // Only the header tail (modification begun) was written.
    EXPECT_EQ(WritesInLog(disk) - before, 1u);
    TArray<ArchiveMgrEnumRecord> records;
    ArchiveMgrEnumFiles(disk.Archive(), &records);
    ASSERT_EQ(records.Count(), 1u);
    EXPECT_EQ(records[0].offset, 0u);
    EXPECT_EQ(records[0].size, 0u);
    EXPECT_EQ(Verify(disk.Archive()), "");
}

TEST(ArcStore, ChainOrderAndEnumeration) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    uint32_t first = WriteStream(archive, 50, 5, Pattern(1, 10));
    uint32_t second = WriteStream(archive, 50, 1, Pattern(2, 10));
    uint32_t third = WriteStream(archive, 50, 9, Pattern(3, 10));
    EXPECT_EQ(first, ARC_INDEX_FIRST_FILE);
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    ASSERT_TRUE(ArchiveMgrLink(archive, 40, 50));
    ASSERT_TRUE(ArchiveMgrLink(archive, 60, 40));
    WriteStream(archive, 70, 0, Pattern(4, 600));
    disk.DeliverAll();

    TArray<ArchiveMgrEnumRecord> records;
    records.Add(ArchiveMgrEnumRecord{});   // the records are appended
    ArchiveMgrEnumFiles(archive, &records);
    ASSERT_EQ(records.Count(), 5u);
    std::vector<uint8_t> streamsOfGroup;
    for (uint32_t i = 1; i < records.Count(); ++i) {
        const ArchiveMgrEnumRecord& r = records[i];
        EXPECT_EQ(r.flags, 0);
        EXPECT_EQ(r.reserved, 0);
        if (r.lowestId == 40) {
            EXPECT_EQ(r.highestId, 60u);
            EXPECT_EQ(r.size, 10u);
            streamsOfGroup.push_back(r.stream);
        } else {
            EXPECT_EQ(r.lowestId, 70u);
            EXPECT_EQ(r.highestId, 70u);
        }
    }
    // First entry, then the newest added stream, down to the oldest.
    EXPECT_EQ(streamsOfGroup, (std::vector<uint8_t>{5, 9, 1}));
    EXPECT_EQ(records.Capacity() >= 65537u, true);

    // The size reported is the stored size plus the trailer length.
    WriteStream(archive, 80, 0, Pattern(5, 20), 8);
    records.SetCount(0);
    ArchiveMgrEnumFiles(archive, &records);
    bool seen = false;
    for (const ArchiveMgrEnumRecord& r : records) {
        if (r.lowestId == 80) {
            EXPECT_EQ(r.size, 28u);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

TEST(ArcStore, Links) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    ArchiveModel model;
    WriteStream(archive, 10, 0, Pattern(1, 100));
    model.Write(10, 0, Pattern(1, 100), 0);
    WriteStream(archive, 20, 0, Pattern(2, 100));
    model.Write(20, 0, Pattern(2, 100), 0);
    disk.DeliverAll();
    ArchiveMgrStatus before = Status(archive);

    // To itself: success, nothing changes, nothing is committed.
    EXPECT_TRUE(ArchiveMgrLink(archive, 10, 10));
    EXPECT_EQ(Status(archive).generation, before.generation);
    // To an absent id: failure, the link id keeps its streams.
    EXPECT_FALSE(ArchiveMgrLink(archive, 10, 99));
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");

    // Linking an id that had streams of its own drops them.
    EXPECT_TRUE(ArchiveMgrLink(archive, 20, 10));
    model.Link(20, 10);
    EXPECT_TRUE(ArchiveMgrLink(archive, 5, 20));
    model.Link(5, 20);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");
    uint32_t lowest = 0;
    uint32_t highest = 0;
    EXPECT_TRUE(ArchiveMgrGetLinkedRange(archive, 20, &lowest, &highest));
    EXPECT_EQ(lowest, 5u);
    EXPECT_EQ(highest, 20u);
    EXPECT_FALSE(ArchiveMgrGetLinkedRange(archive, 99, &lowest, &highest));
    EXPECT_EQ(lowest, 0u);
    EXPECT_EQ(highest, 0u);
    // The ids themselves, with 10 between the ends.
    TArray<uint32_t> ids;
    EXPECT_TRUE(ArchiveMgrGetLinkedIds(archive, 5, &ids));
    std::vector<uint32_t> sorted(ids.Ptr(), ids.Ptr() + ids.Count());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint32_t>{5, 10, 20}));
    EXPECT_FALSE(ArchiveMgrGetLinkedIds(archive, 99, &ids));
    EXPECT_EQ(ids.Count(), 3u);

    // Deleting one of the linked ids keeps the streams for the others.
    EXPECT_TRUE(ArchiveMgrDelete(archive, 10));
    model.Remove(10);
    EXPECT_TRUE(ArchiveMgrDelete(archive, 5));
    model.Remove(5);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");
    EXPECT_TRUE(ArchiveMgrDelete(archive, 20));
    model.Remove(20);
    disk.DeliverAll();
    EXPECT_EQ(CompareWithModel(disk, model), "");
    EXPECT_EQ(Verify(archive), "");

    // Writing to a linked id writes the shared file.
    WriteStream(archive, 30, 0, Pattern(3, 10));
    ArchiveMgrLink(archive, 31, 30);
    WriteStream(archive, 31, 1, Pattern(4, 10));
    Bytes data;
    EXPECT_TRUE(ReadStream(disk, 30, 1, &data));
    EXPECT_EQ(data, Pattern(4, 10));
}

namespace {

uint64_t BlockOf(CArcMemDisk& disk, uint32_t fileId) { return OffsetOf(disk, fileId, 0) / 512; }

}  // namespace

TEST(ArcStore, FreedSpaceWaitsForTheCommitThatFreedIt) {
    // File 1 at blocks 3-4, file 2 at block 5.
    CArcMemDisk disk(Layout({3, 5}, {1000, 512}));
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    CArchiveMgr* archive = disk.Archive();
    EXPECT_EQ(Status(archive).writeState, uint32_t(ARCHIVE_STATE_READY));

    // A rewrite of the same rounded size goes elsewhere, and so does every
    // write until the commit that freed the old blocks is durable.
    ArchiveMgrSetAutoCommit(archive, false);
    WriteStream(archive, 1, 0, Pattern(3, 1001));
    EXPECT_EQ(BlockOf(disk, 1), 6u);
    WriteStream(archive, 3, 0, Pattern(4, 1024));
    EXPECT_EQ(BlockOf(disk, 3), 8u);
    ArchiveMgrSetAutoCommit(archive, true);   // commits
    EXPECT_EQ(Status(archive).writeState, uint32_t(ARCHIVE_STATE_WAIT_FLUSH));
    WriteStream(archive, 4, 0, Pattern(5, 1024));
    EXPECT_NE(BlockOf(disk, 4), 3u);
    ArchiveMgrSetAutoCommit(archive, false);
    // Flush done: the header names the new table, but blocks 3-4 wait.
    while (Status(archive).writeState == ARCHIVE_STATE_WAIT_FLUSH && disk.DeliverOne()) {
    }
    EXPECT_EQ(Status(archive).writeState, uint32_t(ARCHIVE_STATE_WAIT_BARRIER));
    WriteStream(archive, 5, 0, Pattern(6, 1024));
    EXPECT_NE(BlockOf(disk, 5), 3u);
    disk.DeliverAll();
    EXPECT_TRUE(Status(archive).dirty);   // 4 and 5 wait for the next commit
    EXPECT_EQ(Verify(archive), "");

    // Now durable: writes of that size take the old places, the first
    // tables' blocks 1-2 (the commit freed them too; the lower of equal
    // fits) and then file 1's.
    WriteStream(archive, 6, 0, Pattern(7, 1024));
    EXPECT_EQ(BlockOf(disk, 6), 1u);
    WriteStream(archive, 7, 0, Pattern(8, 1024));
    EXPECT_EQ(BlockOf(disk, 7), 3u);
    EXPECT_EQ(Verify(archive), "");
}

TEST(ArcStore, BestFit) {
    // Free: 4-6 (3 blocks), 8 (1), 10-11 (2), 13-14 (2); the end is 16.
    CArcMemDisk disk(Layout({3, 7, 9, 12, 15}));
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    CArchiveMgr* archive = disk.Archive();
    ArchiveMgrSetAutoCommit(archive, false);   // no table moves in between
    WriteStream(archive, 10, 0, Pattern(10, 1000));
    EXPECT_EQ(BlockOf(disk, 10), 10u);   // the smallest that fits, the lower of two
    WriteStream(archive, 11, 0, Pattern(11, 1));
    EXPECT_EQ(BlockOf(disk, 11), 8u);    // exactly one block
    WriteStream(archive, 12, 0, Pattern(12, 512));
    EXPECT_EQ(BlockOf(disk, 12), 13u);   // 2 blocks before 3, split
    WriteStream(archive, 13, 0, Pattern(13, 100));
    EXPECT_EQ(BlockOf(disk, 13), 14u);   // the rest of it
    WriteStream(archive, 14, 0, Pattern(14, 2000));
    EXPECT_EQ(BlockOf(disk, 14), 16u);   // nothing free is large enough
    WriteStream(archive, 15, 0, Pattern(15, 1536));
    EXPECT_EQ(BlockOf(disk, 15), 4u);
    EXPECT_EQ(Status(archive).allocationEnd, 20u * 512);
    EXPECT_EQ(Verify(archive), "");
}

TEST(ArcStore, ReleasedExtentsMergeWithBothNeighbours) {
    CArcMemDisk disk(Layout({3, 7, 9, 12, 15}));
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    CArchiveMgr* archive = disk.Archive();
    ArchiveMgrSetAutoCommit(archive, false);
    ArchiveMgrDelete(archive, 2);   // block 7
    ArchiveMgrDelete(archive, 3);   // block 9
    ArchiveMgrDelete(archive, 4);   // block 12
    // The commit puts the directory at 8 and the table at 10 (best fit);
    // once durable, 7 joins 4-6, and 12 joins 11 below and 13-14 above.
    ArchiveMgrSetAutoCommit(archive, true);
    disk.DeliverAll();
    EXPECT_EQ(Verify(archive), "");
    ArchiveMgrSetAutoCommit(archive, false);
    WriteStream(archive, 20, 0, Pattern(20, 2048));
    EXPECT_EQ(BlockOf(disk, 20), 4u);
    WriteStream(archive, 21, 0, Pattern(21, 2048));
    EXPECT_EQ(BlockOf(disk, 21), 11u);
    WriteStream(archive, 22, 0, Pattern(22, 512));
    EXPECT_EQ(BlockOf(disk, 22), 9u);
    EXPECT_EQ(Status(archive).allocationEnd, 16u * 512);
    EXPECT_EQ(Verify(archive), "");
}

TEST(ArcStore, AllocationEndMovesBackOverFreeSpace) {
    // Free: 3-4; files at 5, 6 and 7-8 (the top).
    CArcMemDisk disk(Layout({5, 6, 7}, {512, 512, 1024}));
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    CArchiveMgr* archive = disk.Archive();
    ArchiveMgrSetAutoCommit(archive, false);
    ArchiveMgrDelete(archive, 2);
    ArchiveMgrDelete(archive, 3);
    // The commit's tables go to 3 and 4; once durable, 7-8 reached the end,
    // which moves back over it and over 6, freed below it.
    ArchiveMgrSetAutoCommit(archive, true);
    EXPECT_EQ(Status(archive).allocationEnd, 9u * 512);
    disk.DeliverAll();
    EXPECT_EQ(Status(archive).allocationEnd, 6u * 512);
    EXPECT_EQ(Verify(archive), "");
    uint64_t cut = 0;
    disk.Close(&cut);
    EXPECT_EQ(cut, 6u * 512);
    EXPECT_EQ(disk.Image().size(), cut);
    ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
    EXPECT_EQ(Status(disk.Archive()).corrections, 0u);
    Bytes data;
    ASSERT_TRUE(ReadStream(disk, 1, 0, &data));
    EXPECT_EQ(data, ArcImageStreamData(16, 512));
}

// The commit that frees a large file at the end writes its tables above it
// (the freed blocks wait until it is durable); once it is, the tables are
// written once more into the freed space, and the allocation end and the
// closed file come back to what the small file needs.
TEST(ArcStore, SpaceFreedAtTheEndIsGivenBack) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    WriteStream(archive, 1, 0, Pattern(1, 100));
    disk.DeliverAll();
    const uint64_t small = Status(archive).allocationEnd;
    WriteStream(archive, 2, 0, Pattern(2, 300 * 1024));
    disk.DeliverAll();
    EXPECT_GT(Status(archive).allocationEnd, 300u * 1024);
    ArchiveMgrDelete(archive, 2);
    disk.DeliverAll();
    EXPECT_LE(Status(archive).allocationEnd, small);
    EXPECT_EQ(Status(archive).writeState, uint32_t(ARCHIVE_STATE_READY));
    EXPECT_FALSE(Status(archive).dirty);
    EXPECT_EQ(Verify(archive), "");
    uint64_t cut = 0;
    disk.Close(&cut);
    EXPECT_LE(cut, small);
    EXPECT_EQ(disk.Image().size(), cut);
    ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
    EXPECT_EQ(Status(disk.Archive()).corrections, 0u);
    Bytes data;
    ASSERT_TRUE(ReadStream(disk, 1, 0, &data));
    EXPECT_EQ(data, Pattern(1, 100));
    EXPECT_FALSE(ReadStream(disk, 2, 0, &data));
    disk.Close();

    // When the commit that frees it also grows the tables past every hole
    // (here with empty streams, which take entries and no blocks), they go
    // to the end above the freed space, and a second commit moves them down
    // into it.
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    archive = disk.Archive();
    WriteStream(archive, 2, 0, Pattern(2, 300 * 1024));
    disk.DeliverAll();
    const uint32_t before = Status(archive).commitsDurable;
    ArchiveMgrSetAutoCommit(archive, false);
    ArchiveMgrDelete(archive, 2);
    for (uint32_t id = 10; id < 74; ++id)
        WriteStream(archive, id, 0, Bytes());
    ArchiveMgrSetAutoCommit(archive, true);
    disk.DeliverAll();
    EXPECT_EQ(Status(archive).commitsDurable, before + 2);
    EXPECT_LT(Status(archive).allocationEnd, 16u * 1024);
    EXPECT_EQ(Verify(archive), "");
    disk.Close(&cut);
    EXPECT_LT(cut, 16u * 1024);
    ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
    EXPECT_EQ(Status(disk.Archive()).corrections, 0u);
    ASSERT_TRUE(ReadStream(disk, 1, 0, &data));
    EXPECT_EQ(data, Pattern(1, 100));
    for (uint32_t id = 10; id < 74; ++id) {
        ASSERT_TRUE(ReadStream(disk, id, 0, &data));
        EXPECT_TRUE(data.empty());
    }
}

TEST(ArcStore, EntriesAreReusedAndTheTableShrinks) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    for (uint32_t i = 0; i < 5; ++i)
        WriteStream(archive, 100 + i, 0, Pattern(i, 10));
    EXPECT_EQ(Status(archive).entryCount, 21u);
    ArchiveMgrDelete(archive, 104);   // the last entry: the table shrinks
    EXPECT_EQ(Status(archive).entryCount, 20u);
    ArchiveMgrDelete(archive, 101);
    EXPECT_EQ(Status(archive).entryCount, 20u);
    uint32_t index = WriteStream(archive, 200, 0, Pattern(9, 10));
    EXPECT_EQ(index, 17u);
    disk.DeliverAll();
    EXPECT_EQ(Verify(archive), "");
}

TEST(ArcStore, ManyIdsGrowTheHash) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    ArchiveMgrSetAutoCommit(archive, false);
    for (uint32_t id = 1; id <= 1500; ++id) {
        if (id % 3 == 1)
            WriteStream(archive, id * 7919, 0, Pattern(id, 4));
        else
            ASSERT_TRUE(ArchiveMgrLink(archive, id * 7919, (id - (id - 1) % 3) * 7919));
    }
    ArchiveMgrSetAutoCommit(archive, true);
    disk.DeliverAll();
    EXPECT_EQ(Verify(archive), "");
    for (uint32_t id = 1; id <= 1500; ++id) {
        Bytes data;
        ASSERT_TRUE(ReadStream(disk, id * 7919, 0, &data)) << id;
        EXPECT_EQ(data, Pattern(id - (id - 1) % 3, 4));
    }
    disk.Close();
    ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
    EXPECT_EQ(Verify(disk.Archive()), "");
    EXPECT_EQ(Status(disk.Archive()).corrections, 0u);
}

TEST(ArcStore, AutoCommit) {
    CArcMemDisk disk;
    OpenNew(disk);
    CArchiveMgr* archive = disk.Archive();
    uint32_t generation = Status(archive).generation;
    ArchiveMgrSetAutoCommit(archive, false);
    EXPECT_EQ(Status(archive).generation, generation);   // nothing to commit
    WriteStream(archive, 1, 0, Pattern(1, 10));
    WriteStream(archive, 2, 0, Pattern(2, 10));
    EXPECT_TRUE(Status(archive).dirty);
    EXPECT_EQ(Status(archive).generation, generation);
    ArchiveMgrSetAutoCommit(archive, false);   // commits whichever way it is set
    EXPECT_EQ(Status(archive).generation, generation + 1);
    EXPECT_FALSE(Status(archive).dirty);
    // A change while the commit is in flight waits for it (auto-commit off:
    // until the next setting).
    WriteStream(archive, 3, 0, Pattern(3, 10));
    disk.DeliverAll();
    EXPECT_TRUE(Status(archive).dirty);
    EXPECT_EQ(Status(archive).committedGeneration, generation + 1);
    ArchiveMgrSetAutoCommit(archive, true);
    disk.DeliverAll();
    EXPECT_EQ(Status(archive).committedGeneration, generation + 2);
    EXPECT_FALSE(Status(archive).dirty);
    // Once idle, the header says no modification is in progress.
    EXPECT_EQ(Get32(disk.Image(), 28), 0u);
}

TEST(ArcStore, Assertions) {
    CArcMemDisk disk;
    OpenNew(disk);
    uint32_t index = 0;
    uint8_t data[4] = {};
    EXPECT_ASSERT(ArchiveMgrWriteStream(disk.Archive(), 1, 0, &index, data, 4, 5), "extraBytes <= size");
    EXPECT_ASSERT(ArchiveMgrFind(nullptr, 1, 0, &index), "archive");
    // Reading an entry of no size is the caller's error.
    index = WriteStream(disk.Archive(), 2, 0, Bytes{});
    uint32_t crc = 0;
    EXPECT_ASSERT(ArchiveMgrReadStream(disk.Archive(), index, data, &crc), "entry.alloc.size");
    disk.DeliverAll();
}

// A seeded run of random operations, checked against a model of maps after
// every step and across reopens.
TEST(ArcStore, RandomOperationsAgainstModel) {
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        CArcMemDisk disk;
        // Every fourth run the disk completes at once, inside the store's
        // own calls.
        disk.SetImmediate(seed % 4 == 0);
        OpenNew(disk);
        ArchiveModel model;
        for (int step = 0; step < 400; ++step) {
            CArchiveMgr* archive = disk.Archive();
            uint32_t id = 1 + random() % 24;
            switch (random() % 10) {
            case 0:
            case 1:
            case 2:
            case 3: {
                uint32_t stream = random() % 4;
                uint32_t size = random() % 4 == 0 ? 0 : random() % (random() % 2 ? 600 : 5000);
                uint32_t trailer = size >= 8 && random() % 3 == 0 ? 8 : 0;
                Bytes data = Pattern(seed * 100000 + step, size);
                WriteStream(archive, id, stream, data, trailer);
                model.Write(id, stream, data, trailer);
                break;
            }
            case 4:
            case 5:
                EXPECT_EQ(ArchiveMgrDelete(archive, id), model.Has(id));
                model.Remove(id);
                break;
            case 6: {
                uint32_t existing = 1 + random() % 24;
                EXPECT_EQ(ArchiveMgrLink(archive, id, existing), model.Link(id, existing));
                break;
            }
            case 7:
                ArchiveMgrSetAutoCommit(archive, random() % 2);
                break;
            case 8:
                for (int n = random() % 4; n-- && disk.DeliverOne();) {
                }
                break;
            default:
                if (random() % 8 == 0) {
                    ArchiveMgrSetAutoCommit(archive, true);
                    disk.Close();
                    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
                    ASSERT_FALSE(Status(disk.Archive()).scanned);
                    ASSERT_EQ(Status(disk.Archive()).corrections, 0u);
                } else {
                    disk.DeliverAll();
                }
                break;
            }
            ASSERT_EQ(Verify(disk.Archive()), "") << "seed " << seed << " step " << step;
        }
        disk.DeliverAll();
        ASSERT_EQ(CompareWithModel(disk, model), "") << "seed " << seed;
        ArchiveMgrSetAutoCommit(disk.Archive(), true);
        disk.Close();
        ASSERT_EQ(disk.Open(false), ARCHIVE_OPEN_OK);
        ASSERT_EQ(CompareWithModel(disk, model), "") << "seed " << seed;
    }
}
