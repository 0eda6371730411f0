/*
 * Drives the file calls through SysFsFaultShim and checks what callers and files are left with
 * when a call fails or the process seems to die. One group of tests injects errno values and looks
 * at the result, the last error and the file; another records writes, calls Crash and compares the
 * file with the image expected. A shim has to exist before the calls it is to count or record, and
 * the previous one must be gone before the next is made.
 */
#include "sys/fs/fs_fault_testing.h"

#include "sys/fs/fs.h"
#include "sys/fs/fs_test_util.h"
#include "sys/time/sysclock.h"

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

SysFile* OpenRw(const std::u16string& path, uint32_t disposition = SYS_OPEN_ALWAYS) {
    return SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_READ, disposition, 0);
}

// Each case opens the file, fails the first call of one kind and expects the operation to return
// false with the mapped Windows error.
TEST(SysFsFault, InjectedErrorsReachTheCaller) {
    FsTestDir dir;
    const std::u16string path = dir.W("f.dat");
    FsTestWriteFile(dir.L("f.dat"), "0123456789");
    struct Case {
        const char* what;
        SysFsCall call;
        int err;
        uint32_t error;
        bool (*run)(SysFile* file);
    } cases[] = {
        {"write, disk full", SysFsCall::WRITE, ENOSPC, SYS_ERROR_DISK_FULL,
         [](SysFile* f) { return SysWriteFile(f, 0, "abc", 3, nullptr); }},
        {"write, quota", SysFsCall::WRITE, EDQUOT, SYS_ERROR_DISK_FULL,
         [](SysFile* f) { return SysWriteFile(f, 0, "abc", 3, nullptr); }},
        {"write, I/O", SysFsCall::WRITE, EIO, SYS_ERROR_IO_DEVICE,
         [](SysFile* f) { return SysWriteFile(f, 0, "abc", 3, nullptr); }},
        {"read, I/O", SysFsCall::READ, EIO, SYS_ERROR_IO_DEVICE,
         [](SysFile* f) {
             // Filled with ones so that the check below can tell a buffer cleared by the failed
             // read from one left untouched.
             char buffer[4] = {1, 1, 1, 1};
             bool ok = SysReadFile(f, 0, buffer, 4, nullptr);
             EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));   // never stale bytes
             return ok;
         }},
        {"read from memory, I/O", SysFsCall::READ, EIO, SYS_ERROR_IO_DEVICE,
         [](SysFile* f) {
             char buffer[4] = {1, 1, 1, 1};
             bool ok = SysReadFileCached(f, 0, buffer, 4, nullptr);
             EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
             return ok;
         }},
        {"flush, I/O", SysFsCall::FLUSH, EIO, SYS_ERROR_IO_DEVICE,
         [](SysFile* f) { return SysFlushFileBuffers(f); }},
        {"flush, disk full", SysFsCall::FLUSH, ENOSPC, SYS_ERROR_DISK_FULL,
         [](SysFile* f) { return SysFlushFileBuffers(f); }},
        {"set size", SysFsCall::TRUNCATE, EFBIG, SYS_ERROR_FILE_TOO_LARGE,
         [](SysFile* f) { return SysSetFileSize(f, 1); }},
        {"size", SysFsCall::STAT, EIO, SYS_ERROR_IO_DEVICE,
         [](SysFile* f) {
             uint64_t size;
             return SysGetFileSize(f, &size);
         }},
        {"close", SysFsCall::CLOSE, EIO, SYS_ERROR_IO_DEVICE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysFile* f = OpenRw(path);
        ASSERT_NE(f, nullptr);
        // The shim goes in after the open, so call 1 of a kind belongs to the operation under test
        // and not to anything the open itself does.
        SysFsFaultShim shim;
        shim.FailCall(c.call, 1, c.err);
        // Cleared because neighbouring cases expect the same number: without this, the disk-full
        // error of the first case could pass for that of the second.
        SysSetLastError(0);
        // The close case has no function of its own, since closing is the operation under test.
        // The handle is used up even though the close reports failure, so only the other cases
        // close it afterwards.
        bool ok = c.run ? c.run(f) : SysCloseFile(f);
        EXPECT_FALSE(ok);
        EXPECT_EQ(SysGetLastError(), c.error);
        EXPECT_TRUE(shim.Fired());
        if (c.run) {
            EXPECT_TRUE(SysCloseFile(f));
        }
    }
    // An injected fault returns before the real call is made, so neither "abc" nor the cut to one
    // byte may have reached the file.
    EXPECT_EQ(FsTestReadFile(dir.L("f.dat")), "0123456789");

    // Opening fails the same way.
    SysFsFaultShim shim;
    shim.FailCall(SysFsCall::OPEN, 1, EMFILE);
    EXPECT_EQ(OpenRw(path), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_TOO_MANY_OPEN_FILES);
}

TEST(SysFsFault, FaultsFireOnceOrForGood) {
    FsTestDir dir;
    SysFile* f = OpenRw(dir.W("f.dat"));
    ASSERT_NE(f, nullptr);
    {
        SysFsFaultShim shim;
        // Only the second write fails: "a" lands at 0, "b" is refused at 1, and "c" lands at 2,
        // which leaves a zero byte at 1.
        shim.FailCall(SysFsCall::WRITE, 2, ENOSPC);
        EXPECT_TRUE(SysWriteFile(f, 0, "a", 1, nullptr));
        EXPECT_FALSE(shim.Fired());
        EXPECT_FALSE(SysWriteFile(f, 1, "b", 1, nullptr));
        EXPECT_TRUE(shim.Fired());
        EXPECT_TRUE(SysWriteFile(f, 2, "c", 1, nullptr));
        EXPECT_TRUE(SysFlushFileBuffers(f));   // other kinds are untouched
        // The refused write is counted as well, hence three and not two.
        EXPECT_EQ(shim.Calls(SysFsCall::WRITE), 3u);
        EXPECT_GE(shim.Calls(SysFsCall::FLUSH), 1u);
        // The sum holds only if the writes and the flush made no call of another kind, such as a
        // stat.
        EXPECT_EQ(shim.Calls(SysFsCall::ANY),
                  shim.Calls(SysFsCall::WRITE) + shim.Calls(SysFsCall::FLUSH) + shim.Calls(SysFsCall::OPEN) +
                      shim.Calls(SysFsCall::CLOSE));
    }
    {
        SysFsFaultShim shim;
        // With the last argument true the fault stays from the second write on, so the loop sees
        // three failures in a row until ClearFaults.
        shim.FailCall(SysFsCall::WRITE, 2, EIO, true);
        EXPECT_TRUE(SysWriteFile(f, 0, "a", 1, nullptr));
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(SysWriteFile(f, 0, "a", 1, nullptr));
        shim.ClearFaults();
        EXPECT_FALSE(shim.Fired());
        EXPECT_TRUE(SysWriteFile(f, 0, "a", 1, nullptr));
    }
    // With the shim gone the real calls are back.
    EXPECT_TRUE(SysWriteFile(f, 3, "d", 1, nullptr));
    SysCloseFile(f);
    // The length is given because the string holds a zero byte, at which a plain literal would
    // end.
    EXPECT_EQ(FsTestReadFile(dir.L("f.dat")), std::string("a\0cd", 4));   // "b" never landed
}

// A small workload in the manner of the archive's commit: every call it
// makes fails once, in turn; each run either completes or reports an error,
// and the store holds its old or its new content (or, between the delete
// and the move, is missing), never a mixture.
TEST(SysFsFault, EveryCallOfAWorkloadCanFail) {
    FsTestDir dir;
    const std::u16string path = dir.W("store.dat");
    const std::u16string temp = dir.W("store.tmp");
    auto workload = [&]() -> bool {
        SysFile* f = SysCreateFile(temp.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_CREATE_ALWAYS, 0);
        if (!f)
            return false;
        // The chain stops at the first failure, so the error the caller sees is that of the step
        // that failed.
        bool ok = SysWriteFile(f, 0, "new content", 11, nullptr) && SysSetFileSize(f, 11) &&
                  SysFlushFileBuffers(f);
        char check[11];
        uint32_t got = 0;
        ok = ok && SysReadFile(f, 0, check, 11, &got) && got == 11;
        // The close stands on the left so that it runs even when ok is already false; the other
        // way round a failed write would leave the handle open.
        ok = SysCloseFile(f) && ok;
        if (!ok)
            return false;
        // The result is not checked: if the old store is still there, the move finds its target
        // taken and reports the failure itself.
        SysDeleteFile(path.c_str());
        return SysMoveFile(temp.c_str(), path.c_str());
    };
    int failures = 0;
    uint32_t n = 1;
    // Round n fails the n-th call of any kind. The shim is new in each round, so counting starts
    // over, and the first round in which nothing fires has gone past the last call and must
    // succeed completely.
    for (;; ++n) {
        FsTestWriteFile(dir.L("store.dat"), "old");
        // A round that failed before the move leaves its temporary file behind, which would change
        // the calls that the next round makes.
        unlink(dir.L("store.tmp").c_str());
        SysFsFaultShim shim;
        shim.FailCall(SysFsCall::ANY, n, EIO);
        bool ok = workload();
        if (!shim.Fired()) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(FsTestReadFile(dir.L("store.dat")), "new content");
            break;
        }
        // A fault need not fail the workload, so failures are only counted here and no round is
        // required to fail.
        failures += !ok;
        std::string content = FsTestReadFile(dir.L("store.dat"));
        EXPECT_TRUE(content == "old" || content == "new content" || content.empty()) << "call " << n;
        // Ends the loop should a fault fire in every round.
        ASSERT_LT(n, 200u);
    }
    // Were the calls not going through the shim, nothing would fire, the loop would stop at n = 1
    // and the checks inside it would still pass. These two lines catch that.
    EXPECT_GT(n, 10u);
    EXPECT_GT(failures, 0);
}

// Flushes 4096 a's, then leaves two writes unflushed: 1024 b's at 0 and 2000 c's at 3000, which
// grow the file to 5000 bytes. Each kind of crash must leave its own image of these.
TEST(SysFsFault, CrashKeepsDropsOrTearsUnflushedWrites) {
    FsTestDir dir;
    const std::string base(4096, 'a');
    const std::string keepAll = std::string(1024, 'b') + std::string(3000 - 1024, 'a') + std::string(2000, 'c');
    struct Case {
        SysFsCrash how;
        std::string expected;
    } cases[] = {
        {SysFsCrash::KEEP, keepAll},
        {SysFsCrash::DROP, base},
        // The last write (2000 bytes at 3000) lands only in its first half.
        {SysFsCrash::TEAR_LAST, std::string(1024, 'b') + std::string(3000 - 1024, 'a') + std::string(1000, 'c') +
                                    std::string(96, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.how));
        FsTestWriteFile(dir.L("f.dat"), "");
        SysFsFaultShim shim;
        shim.RecordWrites();
        SysFile* f = OpenRw(dir.W("f.dat"));
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(SysWriteFile(f, 0, base.data(), uint32_t(base.size()), nullptr));
        // From here on the a's are durable, so even DROP cannot go back to the empty file.
        ASSERT_TRUE(SysFlushFileBuffers(f));
        EXPECT_EQ(shim.PendingWrites(), 0u);
        ASSERT_TRUE(SysWriteFile(f, 0, std::string(1024, 'b').data(), 1024, nullptr));
        ASSERT_TRUE(SysWriteFile(f, 3000, std::string(2000, 'c').data(), 2000, nullptr));
        EXPECT_EQ(shim.PendingWrites(), 2u);
        shim.Crash(c.how);
        EXPECT_EQ(FsTestReadFile(dir.L("f.dat")), c.expected);
        // The dead process's handle changes nothing any more.
        EXPECT_FALSE(SysWriteFile(f, 0, "zzz", 3, nullptr));
        EXPECT_FALSE(SysFlushFileBuffers(f));
        EXPECT_TRUE(SysCloseFile(f));
        EXPECT_EQ(FsTestReadFile(dir.L("f.dat")), c.expected);
        // A new open works normally.
        f = OpenRw(dir.W("f.dat"), SYS_OPEN_EXISTING);
        // The system may give this open the number of the handle just closed, so this also shows
        // that a number does not stay dead.
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(SysWriteFile(f, 0, "z", 1, nullptr));
        EXPECT_TRUE(SysCloseFile(f));
    }
}

TEST(SysFsFault, CrashUndoesSizeChangesAndTracksFilesApart) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("one"), "");
    FsTestWriteFile(dir.L("two"), "");
    SysFsFaultShim shim;
    shim.RecordWrites();
    SysFile* one = OpenRw(dir.W("one"));
    SysFile* two = OpenRw(dir.W("two"));
    ASSERT_TRUE(one && two);
    ASSERT_TRUE(SysWriteFile(one, 0, "0123456789", 10, nullptr));
    ASSERT_TRUE(SysWriteFile(two, 0, "abcdefghij", 10, nullptr));
    ASSERT_TRUE(SysFlushFileBuffers(one));   // only "one" is durable
    EXPECT_EQ(shim.PendingWrites(), 1u);
    // Three changes to "one" follow its flush: 10 bytes cut to 4, grown to 6, then grown to 10 by
    // a write at 8. Undone newest first, the size goes 10, 6, 4, 10, and the cut "456789" comes
    // back with the last step.
    ASSERT_TRUE(SysSetFileSize(one, 4));
    ASSERT_TRUE(SysSetFileSize(one, 6));     // grows back with zeros
    ASSERT_TRUE(SysWriteFile(one, 8, "XY", 2, nullptr));
    EXPECT_EQ(shim.PendingWrites(), 4u);
    shim.Crash(SysFsCrash::DROP);
    EXPECT_EQ(FsTestReadFile(dir.L("one")), "0123456789");
    // The flush of "one" must not have made the write to "two" durable, so all ten bytes go.
    EXPECT_EQ(FsTestReadFile(dir.L("two")), "");
    SysCloseFile(one);
    SysCloseFile(two);
}

TEST(SysFsFault, RandomCrashesLandWritesWholeNotAtAllOrAsAPrefix) {
    FsTestDir dir;
    const std::string base(4096, 'a');
    std::set<std::string> outcomes;
    // Fixed seeds make each run repeat the same 60 crashes, so a failing seed can be run again by
    // itself.
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        FsTestWriteFile(dir.L("f.dat"), base);
        SysFsFaultShim shim;
        shim.RecordWrites();
        SysFile* f = OpenRw(dir.W("f.dat"), SYS_OPEN_EXISTING);
        ASSERT_NE(f, nullptr);
        // The base was written before the shim existed and is not recorded, so only this write and
        // the next are at stake.
        ASSERT_TRUE(SysWriteFile(f, 0, std::string(1500, 'b').data(), 1500, nullptr));
        ASSERT_TRUE(SysWriteFile(f, 3000, std::string(2000, 'c').data(), 2000, nullptr));
        shim.Crash(SysFsCrash::RANDOM, seed);
        SysCloseFile(f);
        std::string image = FsTestReadFile(dir.L("f.dat"));
        outcomes.insert(image);
        SCOPED_TRACE(seed);
        ASSERT_GE(image.size(), 4096u);
        ASSERT_LE(image.size(), 5000u);
        // First write: a prefix of b's, then the old a's; torn at a sector.
        size_t bs = image.find_first_not_of('b');
        // The 1500 bytes start at 0 and cross sector boundaries at 512 and 1024, so those are the
        // only places where they can tear.
        EXPECT_TRUE(bs == 0 || bs == 512 || bs == 1024 || bs == 1500) << bs;
        EXPECT_EQ(image.substr(bs, 3000 - bs), std::string(3000 - bs, 'a'));
        // Second write: c's up to some point, then old bytes or nothing.
        size_t cs = image.find_first_not_of('c', 3000);
        // Nothing but c's up to the end: the write landed whole, or was torn at or past the old
        // end of 4096.
        if (cs == std::string::npos)
            cs = image.size();
        // Stopped at 3584, the write leaves 512 old a's up to 4096; stopped at 4608, it leaves the
        // file ending there.
        EXPECT_EQ(image.substr(cs), std::string(cs < 4096 ? 4096 - cs : 0, 'a'));
        // The write from 3000 to 5000 can tear at 3072, 3584, 4096 or 4608, all multiples of 512.
        EXPECT_TRUE(cs == 3000 || cs % 512 == 0 || cs == 5000) << cs;
    }
    // Four ends for the first write and six for the second allow 24 images. A handful must turn
    // up, and the base among them shows that some seed lost both writes.
    EXPECT_GE(outcomes.size(), 5u);
    EXPECT_EQ(outcomes.count(base), 1u);
}

TEST(SysFsFault, RecordsWritesFromManyThreads) {
    FsTestDir dir;
    SysFsFaultShim shim;
    shim.RecordWrites();
    SysFile* f = OpenRw(dir.W("f"), SYS_CREATE_NEW);
    ASSERT_NE(f, nullptr);
    constexpr int THREADS = 4, WRITES = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // Thread t writes its letter at t, t + 4, t + 8 and so on. No two writes overlap, so the
        // file reads "abcd" fifty times whatever the order, while the recorded sizes still depend
        // on that order.
        threads.emplace_back([f, t] {
            const char c = char('a' + t);
            for (int i = 0; i < WRITES; ++i)
                EXPECT_TRUE(SysWriteFile(f, uint64_t(i * THREADS + t), &c, 1, nullptr));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shim.PendingWrites(), size_t(THREADS * WRITES));
    std::string expected;
    for (int i = 0; i < WRITES; ++i)
        expected += "abcd";
    // KEEP takes all 200 writes back and lays them down again, so a log out of step with the file
    // would show here.
    shim.Crash(SysFsCrash::KEEP);
    EXPECT_EQ(FsTestReadFile(dir.L("f")), expected);
    SysCloseFile(f);
}

TEST(SysFsFault, RecordingKeepsNoShareLocksAlive) {
    FsTestDir dir;
    SysFsFaultShim shim;
    shim.RecordWrites();
    // Opened with no sharing at all, so a lock left behind by the recorder would make the second
    // open fail.
    SysFile* f = SysCreateFile(dir.W("f").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(SysWriteFile(f, 0, "x", 1, nullptr));
    SysCloseFile(f);
    // Unflushed and closed: the file is free to open exclusively again.
    f = SysCreateFile(dir.W("f").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    SysCloseFile(f);
    // Closing is not flushing: the write stays pending after its handle is gone, and the crash can
    // still take it back.
    EXPECT_EQ(shim.PendingWrites(), 1u);
    shim.Crash(SysFsCrash::DROP);
    EXPECT_EQ(FsTestReadFile(dir.L("f")), "");
}

TEST(SysFsFault, MoveFallsBackWhenTheFileSystemCannotRefuseReplacing) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("a"), "A");
    FsTestWriteFile(dir.L("b"), "B");
    ASSERT_EQ(mkdir(dir.L("d").c_str(), 0777), 0);
    SysFsFaultShim shim;
    // Every rename that asks not to replace is refused as unsupported; the
    // link of the fallback is the second MOVE call.
    shim.FailCall(SysFsCall::MOVE, 1, EINVAL);
    EXPECT_FALSE(SysMoveFile(dir.W("a").c_str(), dir.W("b").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(FsTestReadFile(dir.L("b")), "B");
    // The 1 means the next MOVE call, although this shim has already seen some.
    shim.FailCall(SysFsCall::MOVE, 1, EINVAL);
    EXPECT_TRUE(SysMoveFile(dir.W("a").c_str(), dir.W("c").c_str()));
    EXPECT_EQ(FsTestReadFile(dir.L("c")), "A");
    EXPECT_EQ(access(dir.L("a").c_str(), F_OK), -1);
    shim.FailCall(SysFsCall::MOVE, 1, EINVAL);
    // Folders cannot be hard linked, so they need a way of their own; "c", left by the move above,
    // is the obstacle here.
    EXPECT_FALSE(SysMoveFile(dir.W("d").c_str(), dir.W("c").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    shim.FailCall(SysFsCall::MOVE, 1, EINVAL);
    EXPECT_TRUE(SysMoveFile(dir.W("d").c_str(), dir.W("e").c_str()));
}

TEST(SysFsFault, MoveAcrossFileSystemsCopies) {
    FsTestDir dir;
    // Large enough that the copy takes more than one write, which the fault on the second write
    // below relies on.
    const std::string content(200000, 'q');
    FsTestWriteFile(dir.L("a"), content);
    ASSERT_EQ(chmod(dir.L("a").c_str(), 0640), 0);
    // File times count units of 100 nanoseconds, 10,000,000 to the second, so this is
    // 1,000,000,000 seconds after the Unix epoch, the value that stat must show for the copy.
    const uint64_t when = SYS_FILETIME_UNIX_EPOCH + 1'000'000'000ull * 10'000'000;
    SysFile* f = SysCreateFile(dir.W("a").c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_OPEN_EXISTING, 0);
    ASSERT_TRUE(SysSetFileTime(f, nullptr, &when));
    SysCloseFile(f);
    {
        // In a scope of its own, as making the second shim while this one lives would abort.
        SysFsFaultShim shim;
        shim.FailCall(SysFsCall::MOVE, 1, EXDEV);
        EXPECT_TRUE(SysMoveFile(dir.W("a").c_str(), dir.W("b").c_str()));
    }
    EXPECT_EQ(FsTestReadFile(dir.L("b")), content);
    EXPECT_EQ(access(dir.L("a").c_str(), F_OK), -1);
    struct stat st;
    ASSERT_EQ(stat(dir.L("b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'000'000'000);

    // A failure half way leaves the source and no partial target.
    SysFsFaultShim shim;
    shim.FailCall(SysFsCall::MOVE, 1, EXDEV);
    // Both faults are armed together: the rename is refused, the copy starts, and its second write
    // runs out of space.
    shim.FailCall(SysFsCall::WRITE, 2, ENOSPC);
    EXPECT_FALSE(SysMoveFile(dir.W("b").c_str(), dir.W("d").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_DISK_FULL);
    EXPECT_EQ(FsTestReadFile(dir.L("b")), content);
    EXPECT_EQ(access(dir.L("d").c_str(), F_OK), -1);
    // Folders do not move across file systems.
    ASSERT_EQ(mkdir(dir.L("dir").c_str(), 0777), 0);
    shim.FailCall(SysFsCall::MOVE, 1, EXDEV);
    EXPECT_FALSE(SysMoveFile(dir.W("dir").c_str(), dir.W("dir2").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_NOT_SAME_DEVICE);
}

}  // namespace
