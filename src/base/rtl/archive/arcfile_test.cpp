// The store on real files through the file stand-in, with its fault shim:
// failing reads, failing flushes, and crashes that keep, drop or tear the
// writes no flush made durable.
#include "base/rtl/archive/arc_test_util.h"
#include "base/rtl/archive/arcfiledisk_testing.h"
#include "sys/fs/fs_fault_testing.h"
#include "testing/zv_test.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <random>

using namespace arctest;

namespace {

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that does
// not open reads as an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before this returns. Truncation matters when the new content is shorter than what
// was there.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A committed archive with files 1..n at path.
void MakeArchive(const std::string& path, uint32_t files, ArchiveModel* model) {
    CArcFileDisk disk(path);
    ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
    for (uint32_t id = 1; id <= files; ++id) {
        WriteStream(disk.Archive(), id, 0, Pattern(id, 300 * id));
        model->Write(id, 0, Pattern(id, 300 * id), 0);
        disk.DeliverAll();
    }
    // The model has to mirror each change made to the store, the link included. Nothing is
    // delivered by hand after the link, because Close drains the queue before it closes the store.
    ArchiveMgrLink(disk.Archive(), 100, 1);
    model->Link(100, 1);
    disk.Close();
}

// Returns an empty string on success, otherwise the first problem found. An early return leaves
// the closing to the destructor, which does not cut the file's length as Close does.
std::string OpenAndCompare(const std::string& path, bool writable, const ArchiveModel& model) {
    CArcFileDisk disk(path);
    if (disk.Open(writable) != ARCHIVE_OPEN_OK)
        return "open failed";
    std::string verify = Verify(disk.Archive());
    if (!verify.empty())
        return verify;
    std::string result = CompareWithModel(disk.Archive(), model);
    disk.Close();
    return result;
}

}  // namespace

TEST(ArcFile, RoundTrip) {
    std::string path = ZvTestTempDir() + "/content.dat";
    ArchiveModel model;
    MakeArchive(path, 6, &model);
    EXPECT_EQ(OpenAndCompare(path, false, model), "");
    EXPECT_EQ(OpenAndCompare(path, true, model), "");
    // Read-only opens share the file; they cannot write it.
    CArcFileDisk a(path);
    CArcFileDisk b(path);
    // Both stay open together, which works because a read-only Open shares reading. The writable
    // pass above had to be closed first, since it opens with no sharing at all.
    EXPECT_EQ(a.Open(false), ARCHIVE_OPEN_OK);
    EXPECT_EQ(b.Open(false), ARCHIVE_OPEN_OK);
}

// Every read of the open failing in turn: the open reports an I/O error and
// the file stays exactly as it was; it never becomes a new archive.
TEST(ArcFile, ReadErrorsLeaveTheFileAlone) {
    std::string path = ZvTestTempDir() + "/content.dat";
    ArchiveModel model;
    MakeArchive(path, 4, &model);
    std::string before = ReadAll(path);
    for (bool writable : {false, true}) {
        // The loop needs no count of the reads an open makes. If an open made five, rounds 1 to 5
        // would each fail one of them, and round 6 would run clean, leave the fault unfired and
        // end the loop.
        for (uint32_t nth = 1;; ++nth) {
            uint32_t result;
            bool fired;
            {
                // The shim is declared before the disk, so it is still in place when the disk is
                // destroyed.
                SysFsFaultShim shim;
                shim.FailCall(SysFsCall::READ, nth, EIO);
                CArcFileDisk disk(path);
                result = disk.Open(writable);
                // Sampled before Close, so that a read made while closing does not count as one of
                // the open's reads.
                fired = shim.Fired();
                disk.Close();
            }
            if (!fired) {
                EXPECT_EQ(result, ARCHIVE_OPEN_OK);
                break;
            }
            EXPECT_EQ(result, ARCHIVE_OPEN_IO_ERROR) << nth;
            // An assertion that stops the test, since later rounds would start from a damaged file
            // and their results would mean nothing.
            ASSERT_EQ(ReadAll(path), before) << nth;
        }
    }
    EXPECT_EQ(OpenAndCompare(path, false, model), "");
}

// A flush that fails (fsync reports EIO): the commit fails, no later commit
// claims anything, and the file opens with its last durable content.
TEST(ArcFile, FailedFlush) {
    for (uint32_t nth : {1u, 2u}) {
        std::string path = ZvTestTempDir() + "/content.dat";
        ArchiveModel model;
        MakeArchive(path, 3, &model);
        // Two contents are possible after the crash: without the write to file 2, or with it. The
        // later delete of file 3 goes into neither model, because it must not reach the file.
        ArchiveModel after = model;
        {
            SysFsFaultShim shim;
            shim.FailCall(SysFsCall::FLUSH, nth, EIO);
            CArcFileDisk disk(path);
            ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
            WriteStream(disk.Archive(), 2, 0, Pattern(77, 5000));
            after.Write(2, 0, Pattern(77, 5000), 0);
            disk.DeliverAll();
            EXPECT_TRUE(shim.Fired());
            EXPECT_TRUE(Status(disk.Archive()).ioFailed);
            EXPECT_EQ(Status(disk.Archive()).commitsFailed, 1u);
            // A further change after the failure: commitsDurable must still be 0 once its
            // completions are delivered.
            ArchiveMgrDelete(disk.Archive(), 3);
            disk.DeliverAll();
            EXPECT_EQ(Status(disk.Archive()).commitsDurable, 0u);
            // The crash is applied before Abandon closes the file. Abandon then drops undelivered
            // completions, and the store is closed on its own, so the file is not cut to length as
            // a normal Close would do.
            shim.Crash(SysFsCrash::DROP);
            ArchiveMgrClose(disk.Abandon(), nullptr);
        }
        std::string old = OpenAndCompare(path, false, model);
        std::string newer = OpenAndCompare(path, false, after);
        // The old content is acceptable in both rounds. The new content is acceptable only when
        // the second flush failed, because the first one had then gone through.
        EXPECT_TRUE(old.empty() || (nth == 2 && newer.empty())) << nth << ": " << old;
    }
}

// A workload on a real file, crashed by the shim after its nth write with
// every pending write kept, dropped or torn: the file must open with the
// content of a commit no older than the last durable one.
TEST(ArcFile, CrashesAfterEveryWrite) {
    std::string dir = ZvTestTempDir();
    std::string base = dir + "/base.dat";
    ArchiveModel baseModel;
    MakeArchive(base, 3, &baseModel);
    const std::string baseBytes = ReadAll(base);
    const SysFsCrash kinds[] = {SysFsCrash::KEEP, SysFsCrash::DROP, SysFsCrash::TEAR_LAST, SysFsCrash::RANDOM};
    uint32_t images = 0;
    for (uint32_t crashAfter = 1; crashAfter <= 60; ++crashAfter) {
        // The kinds take turns: 1 drops, 2 tears the last, 3 is random, 4 keeps, and so on, which
        // gives 15 crashes of each kind over the 60 rounds.
        SysFsCrash kind = kinds[crashAfter % 4];
        std::string path = dir + "/crash.dat";
        WriteAll(path, baseBytes);
        // The expected content by generation number, so that whichever commit the file opens with
        // can be compared exactly.
        std::map<uint32_t, ArchiveModel> snapshots;
        uint32_t durable = 0;
        uint32_t newest = 0;
        {
            SysFsFaultShim shim;
            shim.RecordWrites();
            CArcFileDisk disk(path);
            ASSERT_EQ(disk.Open(true), ARCHIVE_OPEN_OK);
            CArchiveMgr* archive = disk.Archive();
            ArchiveModel model = baseModel;
            durable = Status(archive).committedGeneration;
            snapshots[durable] = model;
            newest = durable;
            // Seeding with the round number makes a failing round repeatable on its own.
            std::mt19937 random(crashAfter);
            // The count is looked at between operations, so the crash comes at the first such
            // point with at least crashAfter writes made, possibly a few more.
            while (shim.Calls(SysFsCall::WRITE) < crashAfter) {
                // Ids 1 to 3 exist in the base archive and 4 to 6 do not, so both overwriting and
                // creating occur.
                uint32_t id = 1 + random() % 6;
                if (random() % 4 == 0) {
                    model.Remove(id);
                    ArchiveMgrDelete(archive, id);
                } else {
                    uint32_t stream = random() % 2;
                    Bytes data = Pattern(crashAfter * 1000 + id, random() % 3000);
                    model.Write(id, stream, data, 0);
                    WriteStream(archive, id, stream, data);
                }
                // The model already holds this operation, so when the call moved the generation
                // on, the model is the content of that generation.
                if (Status(archive).generation != newest) {
                    newest = Status(archive).generation;
                    snapshots[newest] = model;
                }
                // About half the time the completions stay queued, so that operations also arrive
                // while earlier work is unfinished.
                if (random() % 2)
                    disk.DeliverAll();
                durable = Status(archive).committedGeneration;
                // Delivering completions can itself move the generation on, so the snapshot check
                // is needed a second time.
                if (Status(archive).generation != newest) {
                    newest = Status(archive).generation;
                    snapshots[newest] = model;
                }
            }
            shim.Crash(kind, crashAfter);
            ArchiveMgrClose(disk.Abandon(), nullptr);
        }
        ++images;
        CArcFileDisk reader(path);
        ASSERT_EQ(reader.Open(false), ARCHIVE_OPEN_OK) << crashAfter;
        uint32_t g = Status(reader.Archive()).generation;
        // The lookup must be confirmed first, because indexing the map with a missing generation
        // would insert an empty model. Plain comparison is enough here, as the counts stay far
        // from wrapping.
        ASSERT_TRUE(g >= durable && g <= newest && snapshots.count(g))
            << crashAfter << ": generation " << g << " not in " << durable << ".." << newest;
        EXPECT_EQ(CompareWithModel(reader.Archive(), snapshots[g]), "") << crashAfter;
        reader.Close();
        // The writable open may change the file, yet it must settle on the same generation g that
        // the read-only open found.
        CArcFileDisk writer(path);
        ASSERT_EQ(writer.Open(true), ARCHIVE_OPEN_OK) << crashAfter;
        EXPECT_EQ(CompareWithModel(writer.Archive(), snapshots[g]), "") << crashAfter;
        writer.Close();
        ArchiveMgrStatus status;
        CArcFileDisk again(path);
        ASSERT_EQ(again.Open(false), ARCHIVE_OPEN_OK);
        status = Status(again.Archive());
        // After one writable open and close, the next open must find nothing left to scan, check
        // or correct.
        EXPECT_FALSE(status.scanned || status.fileChecked || status.corrections) << crashAfter;
        EXPECT_EQ(CompareWithModel(again.Archive(), snapshots[g]), "") << crashAfter;
    }
    RecordProperty("images", std::to_string(images));
}
