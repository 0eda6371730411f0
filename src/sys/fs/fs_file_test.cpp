/*
 * Runs the open-file calls against real files, each test in an FsTestDir of its own. W() gives a
 * name in the form the calls take and L() the Linux path of the same file, so a result can be
 * checked behind the back of the code under test. The last error is part of what is tested: it is
 * read right after the call that sets it, before another call can change it. Where a call must
 * leave a value alone or must overwrite it, the test first plants an odd number there.
 * PrefetchCalls swaps one entry of the system call table to see which hints get through.
 */
#include "sys/fs/fs.h"

#include "sys/fs/fs_ops.h"
#include "sys/fs/fs_test_util.h"
#include "sys/kernel/lasterror.h"
#include "sys/time/sysclock.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One file goes through all dispositions in turn, and each step relies on the state the one before
// it left: missing, then five bytes long, then empty.
TEST(SysFsFile, DispositionsFollowTheWindowsRules) {
    FsTestDir dir;
    const std::u16string path = dir.W("f.dat");
    const std::string linuxPath = dir.L("f.dat");

    // Missing file.
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, 0, SYS_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_TRUNCATE_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);
    // Here the folder is missing, not just the file, which must give a different error even though
    // Linux answers ENOENT to both.
    EXPECT_EQ(SysCreateFile(dir.W("no\\f.dat").c_str(), SYS_FILE_ACCESS_READ, 0, SYS_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(SysCreateFile(dir.W("no\\f.dat").c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_PATH_NOT_FOUND);

    // OPEN_ALWAYS creates and says so through the last error.
    SysSetLastError(99);
    // The planted 99 shows that a successful open really writes the last error and does not merely
    // leave an old zero in place.
    SysFile* f = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_ALWAYS, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SUCCESS);
    ASSERT_TRUE(SysWriteFile(f, 0, "hello", 5, nullptr));
    ASSERT_TRUE(SysCloseFile(f));

    f = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_ALWAYS, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    uint64_t size = 0;
    EXPECT_TRUE(SysGetFileSize(f, &size));
    EXPECT_EQ(size, 5u);   // kept
    SysCloseFile(f);

    // The file exists by now. A refusal has its own code, distinct from the
    // SYS_ERROR_ALREADY_EXISTS that goes with a successful open.
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_NEW, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_EXISTS);

    // CREATE_ALWAYS empties an existing file and says it existed.
    f = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_ALWAYS, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
    SysCloseFile(f);
    EXPECT_EQ(FsTestReadFile(linuxPath), "");

    // Filled again, because the step before left the file empty and truncating it would show
    // nothing.
    FsTestWriteFile(linuxPath, "abc");
    f = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_TRUNCATE_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    SysCloseFile(f);
    EXPECT_EQ(FsTestReadFile(linuxPath), "");

    // Bad arguments.
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, 0, SYS_TRUNCATE_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    // No access at all is refused, and so are the dispositions 0 and 6, which lie outside the
    // accepted range, and the share value 4, which is not a known bit.
    EXPECT_EQ(SysCreateFile(path.c_str(), 0, 0, SYS_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, 0, 6, 0), nullptr);
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ, 4, SYS_OPEN_EXISTING, 0), nullptr);
    // The cast picks the char16_t overload; a bare nullptr would fit both and not compile.
    EXPECT_EQ(SysCreateFile(static_cast<const char16_t*>(nullptr), SYS_FILE_ACCESS_READ, 0, SYS_OPEN_EXISTING, 0),
              nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
}

TEST(SysFsFile, NarrowPathsOpenTheSameFiles) {
    FsTestDir dir;
    // The two backslashes make one path separator, followed by the letter n; it is not a line
    // break. The bytes c3 a9 are the UTF-8 form of U+00E9, the character the wide path below
    // spells directly.
    const std::string narrow = FsTestNarrow(dir.wide) + "\\n\xc3\xa9.txt";
    SysFile* f = SysCreateFile(narrow.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    SysCloseFile(f);
    // SYS_OPEN_EXISTING creates nothing, so success means that the wide path led to the file the
    // narrow one made.
    f = SysCreateFile((dir.wide + u"\\n\u00e9.txt").c_str(), SYS_FILE_ACCESS_READ, 0, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    SysCloseFile(f);
    EXPECT_EQ(FsTestReadFile(dir.L("n\xc3\xa9.txt")), "");
}

TEST(SysFsFile, FoldersAndDevicesAreNotDiskFiles) {
    FsTestDir dir;
    // Reading and writing reach the same error by different ways: Linux opens the folder for
    // reading and CreateLinux refuses it after fstat, while the open for writing already fails in
    // the system.
    EXPECT_EQ(SysCreateFile(dir.wide.c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0),
              nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysCreateFile(dir.wide.c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);

    FsTestWriteFile(dir.L("disk"), "x");
    SysFile* f = SysCreateFile(dir.W("disk").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysGetFileType(f), SYS_FILE_TYPE_DISK);
    SysCloseFile(f);

    // The full disk as a device: every write fails with disk full.
    f = SysCreateFile(u"\\dev\\full", SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_READ_WRITE, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(SysGetFileType(f), SYS_FILE_TYPE_CHAR);
    // Must come back as 0: the count is reset before anything is written, so a failed call leaves
    // no old number behind.
    uint32_t written = 99;
    EXPECT_FALSE(SysWriteFile(f, 0, "abc", 3, &written));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_DISK_FULL);
    EXPECT_EQ(written, 0u);
    SysCloseFile(f);

    EXPECT_FALSE(SysCloseFile(nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
}

// Two opens of one file, in one process: the second succeeds exactly when
// each shares all the access the other asks for.
TEST(SysFsFile, ShareModesConflictAsOnWindows) {
    FsTestDir dir;
    const std::u16string path = dir.W("shared.dat");
    FsTestWriteFile(dir.L("shared.dat"), "data");
    const uint32_t accesses[] = {SYS_FILE_ACCESS_READ, SYS_FILE_ACCESS_WRITE, SYS_FILE_ACCESS_READ_WRITE};
    // The plain 2 is the bit for sharing writing alone.
    const uint32_t shares[] = {SYS_FILE_SHARE_NONE, SYS_FILE_SHARE_READ, 2, SYS_FILE_SHARE_READ_WRITE};
    int conflicts = 0;
    // Three kinds of access and four share modes on each side make 144 pairs.
    for (uint32_t access1 : accesses)
        for (uint32_t share1 : shares)
            for (uint32_t access2 : accesses)
                for (uint32_t share2 : shares) {
                    SCOPED_TRACE(testing::Message() << "first " << access1 << "/" << share1 << ", second "
                                                    << access2 << "/" << share2);
                    // Must succeed in every round. If an earlier round left a lock behind, it
                    // would show up here as a refused first open.
                    SysFile* first = SysCreateFile(path.c_str(), access1, share1, SYS_OPEN_EXISTING, 0);
                    ASSERT_NE(first, nullptr);
                    // The expected answer, computed without locks. It works because access and
                    // share use the same bits: a first open that shares only reading against a
                    // second that writes leaves the write bit in access2 & ~share1, so the pair
                    // must clash.
                    bool compatible = (access2 & ~share1) == 0 && (access1 & ~share2) == 0;
                    SysFile* second = SysCreateFile(path.c_str(), access2, share2, SYS_OPEN_EXISTING, 0);
                    EXPECT_EQ(second != nullptr, compatible);
                    if (second) {
                        SysCloseFile(second);
                    } else {
                        EXPECT_EQ(SysGetLastError(), SYS_ERROR_SHARING_VIOLATION);
                        ++conflicts;
                    }
                    SysCloseFile(first);
                }
    // Guards the loop itself: if every pair were compatible, the refusal branch would never have
    // been tested.
    EXPECT_GT(conflicts, 0);

    // Closing releases the file at once.
    SysFile* only = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(only, nullptr);
    SysCloseFile(only);
    // Sharing nothing on both opens makes this the strictest case: any lock that outlived the
    // close would refuse it.
    only = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0);
    EXPECT_NE(only, nullptr);
    SysCloseFile(only);
}

TEST(SysFsFile, RefusedOpenLeavesTheOtherFileAlone) {
    FsTestDir dir;
    const std::u16string path = dir.W("keep.dat");
    FsTestWriteFile(dir.L("keep.dat"), "precious");
    SysFile* owner = SysCreateFile(path.c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(owner, nullptr);
    // The newcomer shares everything, so the refusal comes from the owner's side alone. Both
    // dispositions tried here would empty the file if they got through.
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_READ_WRITE, SYS_CREATE_ALWAYS, 0),
              nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SHARING_VIOLATION);
    EXPECT_EQ(SysCreateFile(path.c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_READ_WRITE, SYS_TRUNCATE_EXISTING, 0),
              nullptr);
    // Fails if the file is emptied before the share locks are checked, for instance by adding
    // O_TRUNC to the open.
    EXPECT_EQ(FsTestReadFile(dir.L("keep.dat")), "precious");
    // While open, it can be neither deleted nor moved.
    EXPECT_FALSE(SysDeleteFile(path.c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(SysMoveFile(path.c_str(), dir.W("moved.dat").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_SHARING_VIOLATION);
    SysCloseFile(owner);
    // The same move that was refused above now works, so the open handle was the only obstacle.
    EXPECT_TRUE(SysMoveFile(path.c_str(), dir.W("moved.dat").c_str()));
    EXPECT_TRUE(SysDeleteFile(dir.W("moved.dat").c_str()));
}

// Counts the hints that reach the system while it lives, and answers them
// with a failure, which a hint must keep to itself.
int s_prefetchCalls = 0;

// Stands in for the real prefetch entry. A plain function pointer carries no object, which is why
// the count lives in a global.
int CountPrefetch(int, uint64_t, uint64_t) {
    ++s_prefetchCalls;
    return -EIO;
}

// Lives on the stack for as long as hints are to be counted. Use one at a time: they share the
// count, and each constructor sets it back to zero.
class PrefetchCalls {
public:
    PrefetchCalls() {
        s_prefetchCalls = 0;
        // Starts from a copy of the current table, so that every call but prefetch still reaches
        // the system and files opened earlier go on working.
        m_counting = SysFsCurrentOps();
        m_counting.prefetch = CountPrefetch;
        // The table is installed by address, so this object must stay where it is until the
        // destructor has put the former table back.
        m_replaced = SysFsInstallOps(&m_counting);
    }
    ~PrefetchCalls() { SysFsInstallOps(m_replaced); }
    int Count() const { return s_prefetchCalls; }

private:
    SysFsOps m_counting;
    const SysFsOps* m_replaced;
};

// The file is opened before the counter is installed. That works because SysPrefetchFile asks
// FsOps() for the table at each call.
TEST(SysFsFile, PrefetchAsksOnlyForBytesItMayRead) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("sixty"), std::string(60, 'x'));
    SysFile* f = SysCreateFile(dir.W("sixty").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    PrefetchCalls calls;
    SysSetLastError(77);
    SysPrefetchFile(f, 0, 60);
    EXPECT_EQ(calls.Count(), 1);
    SysPrefetchFile(f, 10, 0);   // nothing to ask for
    EXPECT_EQ(calls.Count(), 1);
    EXPECT_EQ(SysGetLastError(), 77u);   // the system's failure stays with the hint
    char c = 0;
    // Offset 59 is the last of the 60 bytes. The read shows that a failed hint does not harm the
    // handle.
    EXPECT_TRUE(SysReadFile(f, 59, &c, 1, nullptr));
    EXPECT_EQ(c, 'x');
    SysCloseFile(f);
}

TEST(SysFsFile, ReadPastTheEndFillsWithZeros) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("sixty"), std::string(60, 'x'));
    SysFile* f = SysCreateFile(dir.W("sixty").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    // fromFile is how many bytes the file can supply; the rest of the buffer must be zeros. At
    // offset 50 a request for 20 gets 10 bytes of 'x' and then 10 zeros, and still succeeds.
    struct Case {
        uint64_t offset;
        uint32_t bytes;
        uint32_t fromFile;
    } cases[] = {
        {0, 100, 60},       // the end of the file falls inside the buffer
        {0, 60, 60},
        {50, 20, 10},
        {60, 16, 0},        // at the end
        {1000, 16, 0},      // far past it
        {uint64_t(1) << 40, 8, 0},
        {0, 0, 0},
    };
    // A read only from memory reads as the plain one: the file was just
    // written, so its bytes are there (unless the file system cannot tell).
    // Asking for the bytes ahead changes neither, past the end as well, and
    // as a hint it says nothing through the last error.
    for (bool cached : {false, true}) {
        for (const Case& c : cases) {
            SysSetLastError(77);
            SysPrefetchFile(f, c.offset, c.bytes);
            EXPECT_EQ(SysGetLastError(), 77u) << c.offset;
            // One byte more than asked for, as a guard behind the buffer. 0xEE is neither 'x' nor
            // zero, so a byte that was never filled shows, and so does one written too far.
            std::vector<uint8_t> buffer(c.bytes + 1, 0xEE);
            // A nonsense count, so that the cases expecting 0 prove that the call stored it.
            uint32_t got = 12345;
            bool ok = cached ? SysReadFileCached(f, c.offset, buffer.data(), c.bytes, &got)
                             : SysReadFile(f, c.offset, buffer.data(), c.bytes, &got);
            // Not every file system can answer a cached read. That counts as a skipped case, while
            // another error still fails the test below.
            if (cached && !ok && SysGetLastError() == SYS_ERROR_NOT_SUPPORTED)
                continue;
            EXPECT_TRUE(ok) << c.offset;
            EXPECT_EQ(got, c.fromFile) << c.offset;
            for (uint32_t i = 0; i < c.bytes; ++i)
                ASSERT_EQ(buffer[i], i < c.fromFile ? 'x' : 0) << c.offset << " byte " << i;
            EXPECT_EQ(buffer[c.bytes], 0xEE);   // nothing beyond the buffer
        }
    }
    // A handle without read access reads nothing and says why.
    SysFile* w = SysCreateFile(dir.W("sixty").c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_READ_WRITE,
                               SYS_OPEN_EXISTING, 0);
    EXPECT_EQ(w, nullptr);   // f does not share writing
    SysCloseFile(f);
    w = SysCreateFile(dir.W("sixty").c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(w, nullptr);
    // Nonzero on purpose: the refused read below must still turn all four bytes into zeros.
    char buffer[4] = {1, 2, 3, 4};
    {
        // A hint: nothing to say, not even for a bad handle, and no reading.
        PrefetchCalls calls;
        SysSetLastError(77);
        SysPrefetchFile(w, 0, 4);
        SysPrefetchFile(nullptr, 0, 4);
        EXPECT_EQ(SysGetLastError(), 77u);
        EXPECT_EQ(calls.Count(), 0);
    }
    // Unlike a write, a read without the right access still touches the buffer, so the caller
    // never mistakes old contents for data.
    EXPECT_FALSE(SysReadFile(w, 0, buffer, 4, nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    SysCloseFile(w);
}

TEST(SysFsFile, WritesSizesAndFlushes) {
    FsTestDir dir;
    SysFile* f = SysCreateFile(dir.W("w.dat").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    uint32_t written = 0;
    // Starts ten bytes past the end of an empty file. The gap reads as zeros and counts in the
    // size: 10 + 3 = 13.
    EXPECT_TRUE(SysWriteFile(f, 10, "abc", 3, &written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(SysWriteFile(f, 0, "", 0, &written));   // nothing written, nothing grown
    uint64_t size = 0;
    EXPECT_TRUE(SysGetFileSize(f, &size));
    EXPECT_EQ(size, 13u);
    // The file is new, so this first flush also goes through the step that makes its folder entry
    // durable.
    EXPECT_TRUE(SysFlushFileBuffers(f));
    EXPECT_EQ(FsTestReadFile(dir.L("w.dat")), std::string(10, '\0') + "abc");

    EXPECT_TRUE(SysSetFileSize(f, 11));
    EXPECT_EQ(FsTestReadFile(dir.L("w.dat")), std::string(10, '\0') + "a");
    // Cutting to nothing and growing again must give four zero bytes, not a return of what was
    // there before.
    EXPECT_TRUE(SysSetFileSize(f, 0));
    EXPECT_TRUE(SysSetFileSize(f, 4));
    EXPECT_EQ(FsTestReadFile(dir.L("w.dat")), std::string(4, '\0'));

    // 64-bit offsets reach past 4 GiB (a sparse file).
    const uint64_t far = (uint64_t(1) << 32) + 7;
    EXPECT_TRUE(SysWriteFile(f, far, "z", 1, nullptr));
    EXPECT_TRUE(SysGetFileSize(f, &size));
    EXPECT_EQ(size, far + 1);
    char c = 0;
    EXPECT_TRUE(SysReadFile(f, far, &c, 1, nullptr));
    EXPECT_EQ(c, 'z');
    // Gives back the far end before the file is opened again.
    EXPECT_TRUE(SysSetFileSize(f, 0));
    SysCloseFile(f);

    // Without write access nothing changes the file.
    f = SysCreateFile(dir.W("w.dat").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    ASSERT_NE(f, nullptr);
    // The file is empty at this point, so a write or a size change of one byte would be a real
    // change, and the missing access is what stops it.
    EXPECT_FALSE(SysWriteFile(f, 0, "x", 1, nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SysSetFileSize(f, 1));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SysFlushFileBuffers(f));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    SysCloseFile(f);

    EXPECT_FALSE(SysWriteFile(nullptr, 0, "x", 1, nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SysFlushFileBuffers(nullptr));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_HANDLE);
}

TEST(SysFsFile, TimesAreFileTimes) {
    FsTestDir dir;
    SysFile* f = SysCreateFile(dir.W("t.dat").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    uint64_t creation = 0, lastWrite = 0;
    ASSERT_TRUE(SysGetFileTime(f, &creation, &lastWrite));
    uint64_t now = SysGetSystemTimeAsFileTime();
    // File times count in steps of 100 ns, so a second has 10,000,000 of them and a minute
    // 600,000,000.
    const uint64_t minute = 60ull * 10'000'000;
    EXPECT_LT(lastWrite, now + minute);
    // The minute is added to the smaller side instead of taken from the other, so the unsigned
    // numbers cannot wrap. It leaves room for a file system whose clock runs a little apart from
    // the system time.
    EXPECT_GT(lastWrite + minute, now);
    EXPECT_LE(creation, lastWrite + minute);
    EXPECT_GT(creation + minute, now);

    // 2001-01-01 00:00:00 UTC, to the 100 ns.
    const uint64_t set = SYS_FILETIME_UNIX_EPOCH + 978307200ull * 10'000'000 + 1234567;
    ASSERT_TRUE(SysSetFileTime(f, nullptr, &set));
    ASSERT_TRUE(SysGetFileTime(f, nullptr, &lastWrite));
    EXPECT_EQ(lastWrite, set);
    struct stat st;
    ASSERT_EQ(stat(dir.L("t.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 978307200);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456700);
    // The largest value there is, far beyond what nanoseconds in 64 bits can hold; it must be
    // refused before the multiplication.
    const uint64_t tooLate = ~uint64_t(0);
    EXPECT_FALSE(SysSetFileTime(f, nullptr, &tooLate));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_PARAMETER);
    SysCloseFile(f);
}

TEST(SysFsFile, DeleteOnCloseDeletesOnlyItsOwnFile) {
    FsTestDir dir;
    SysFile* f = SysCreateFile(dir.W("tmp").c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_READ, SYS_CREATE_NEW,
                               SYS_FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(f, nullptr);
    // The file must be visible under its name until the close; deleting it right after the open
    // would fail here.
    EXPECT_NE(SysGetFileAttributes(dir.W("tmp").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(SysCloseFile(f));
    EXPECT_EQ(SysGetFileAttributes(dir.W("tmp").c_str()), SYS_INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_FILE_NOT_FOUND);

    // The name now leads to another file: that one stays.
    f = SysCreateFile(dir.W("tmp").c_str(), SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_READ, SYS_CREATE_NEW,
                      SYS_FILE_FLAG_DELETE_ON_CLOSE);
    ASSERT_NE(f, nullptr);
    // Renamed through the C library, since SysMoveFile refuses a file that is open. The handle
    // still remembers the old name, which the next line gives to a different file.
    ASSERT_EQ(rename(dir.L("tmp").c_str(), dir.L("elsewhere").c_str()), 0);
    FsTestWriteFile(dir.L("tmp"), "other");
    // Leaving the other file alone is no failure: the close still reports success.
    EXPECT_TRUE(SysCloseFile(f));
    EXPECT_EQ(FsTestReadFile(dir.L("tmp")), "other");
}

TEST(SysFsFile, ReadOnlyFilesCannotBeWrittenEvenByRoot) {
    FsTestDir dir;
    FsTestWriteFile(dir.L("ro"), "keep");
    ASSERT_TRUE(SysSetFileAttributes(dir.W("ro").c_str(), SYS_FILE_ATTRIBUTE_READONLY));
    // The error is the same for every user. An ordinary one is stopped by the system's own
    // permission check, root by the test in CreateLinux.
    EXPECT_EQ(SysCreateFile(dir.W("ro").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    // This disposition would empty the file, so the contents checked below also show that the
    // refusal came first.
    EXPECT_EQ(SysCreateFile(dir.W("ro").c_str(), SYS_FILE_ACCESS_WRITE, 0, SYS_CREATE_ALWAYS, 0), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SysDeleteFile(dir.W("ro").c_str()));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(FsTestReadFile(dir.L("ro")), "keep");
    // The attribute stops only writing and deleting; an open for reading alone still works.
    SysFile* f = SysCreateFile(dir.W("ro").c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    SysCloseFile(f);

    ASSERT_TRUE(SysSetFileAttributes(dir.W("ro").c_str(), SYS_FILE_ATTRIBUTE_NORMAL));
    f = SysCreateFile(dir.W("ro").c_str(), SYS_FILE_ACCESS_READ_WRITE, 0, SYS_OPEN_EXISTING, 0);
    EXPECT_NE(f, nullptr);
    SysCloseFile(f);
}

}  // namespace

namespace {

// Every descriptor behind an open file, share locks included, closes when a
// child program starts.
TEST(SysFsFile, DescriptorsAreNotInherited) {
    FsTestDir dir;
    // Write access alone, so that OpenLockDescription has to open a second descriptor. With read
    // access the data descriptor would carry the locks and only one would be found.
    SysFile* f = SysCreateFile(dir.W("f").c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_READ, SYS_CREATE_NEW, 0);
    ASSERT_NE(f, nullptr);
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    ASSERT_NE(fds, nullptr);
    // Each entry is a link named after a descriptor number, leading to what that descriptor has
    // open.
    while (dirent* entry = readdir(fds)) {
        char target[4096];
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        // readlink adds no terminating zero, hence the byte kept free for it. It fails for "." and
        // "..", which are folders and not links, and those are skipped.
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        target[n] = 0;
        // The link holds the resolved path, so the match works only while the path from dir.L()
        // contains no symbolic links.
        if (std::string(target) != dir.L("f"))
            continue;
        // Counted because the flag check alone would pass if no descriptor matched.
        ++found;
        int flags = fcntl(atoi(entry->d_name), F_GETFD);
        EXPECT_TRUE(flags & FD_CLOEXEC) << entry->d_name;
    }
    closedir(fds);
    EXPECT_EQ(found, 2);   // write-only: the data descriptor and one for the locks
    SysCloseFile(f);
}

}  // namespace
