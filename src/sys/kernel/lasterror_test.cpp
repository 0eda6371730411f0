/*
 * Checks the errno translation, the numeric values of the constants, the per-thread slot and the
 * text formatter. The translation is fed errno values by hand, so no real failure has to be
 * provoked; only the parent-folder cases depend on what is on disk. The slot test needs a second
 * thread, as a single one could not tell a shared variable from a thread's own.
 */
#include "sys/kernel/lasterror.h"

#include "testing/zv_test.h"

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace {

TEST(Error, ErrnoMapsToThePlatformNumbers) {
    struct Case {
        int err;
        uint32_t expected;
    };
    // EWOULDBLOCK and EAGAIN are one number on Linux, and both names are listed because callers
    // use either. EPROTO stands for the errno values that reach the default branch.
    const Case cases[] = {
        {0, SYS_ERROR_SUCCESS},
        {ENOENT, SYS_ERROR_FILE_NOT_FOUND},   // without a path: the file
        {ENOTDIR, SYS_ERROR_PATH_NOT_FOUND},
        {EACCES, SYS_ERROR_ACCESS_DENIED},
        {EPERM, SYS_ERROR_ACCESS_DENIED},
        {EISDIR, SYS_ERROR_ACCESS_DENIED},
        {EEXIST, SYS_ERROR_ALREADY_EXISTS},
        {EWOULDBLOCK, SYS_ERROR_SHARING_VIOLATION},
        {EAGAIN, SYS_ERROR_SHARING_VIOLATION},
        {ETXTBSY, SYS_ERROR_SHARING_VIOLATION},
        {ENOSPC, SYS_ERROR_DISK_FULL},
        {EDQUOT, SYS_ERROR_DISK_FULL},
        {EBADF, SYS_ERROR_INVALID_HANDLE},
        {ENOMEM, SYS_ERROR_NOT_ENOUGH_MEMORY},
        {EMFILE, SYS_ERROR_TOO_MANY_OPEN_FILES},
        {ENFILE, SYS_ERROR_TOO_MANY_OPEN_FILES},
        {EINVAL, SYS_ERROR_INVALID_PARAMETER},
        {EXDEV, SYS_ERROR_NOT_SAME_DEVICE},
        {EROFS, SYS_ERROR_ACCESS_DENIED},
        {ENOTEMPTY, SYS_ERROR_DIR_NOT_EMPTY},
        {ENAMETOOLONG, SYS_ERROR_FILENAME_EXCED_RANGE},
        {ELOOP, SYS_ERROR_CANT_RESOLVE_FILENAME},
        {EBUSY, SYS_ERROR_BUSY},
        {EFBIG, SYS_ERROR_FILE_TOO_LARGE},
        {ESPIPE, SYS_ERROR_SEEK_ON_DEVICE},
        {EPIPE, SYS_ERROR_BROKEN_PIPE},
        {ENOEXEC, SYS_ERROR_BAD_EXE_FORMAT},
        {ENOSYS, SYS_ERROR_CALL_NOT_IMPLEMENTED},
        {EOPNOTSUPP, SYS_ERROR_NOT_SUPPORTED},
        {EIO, SYS_ERROR_IO_DEVICE},
        {ETIMEDOUT, SYS_ERROR_TIMEOUT},
        {ENETUNREACH, SYS_ERROR_NETWORK_UNREACHABLE},
        {EHOSTUNREACH, SYS_ERROR_HOST_UNREACHABLE},
        {ENOLCK, SYS_ERROR_LOCK_VIOLATION},
        {EPROTO, SYS_ERROR_GEN_FAILURE},    // no counterpart
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysErrorFromErrno(c.err), c.expected) << "errno " << c.err;
}

// The table above compares names with names and would still pass if a constant changed its value.
// These literals catch that.
TEST(Error, TheNumbersTheProgramTestsHaveThePlatformValues) {
    EXPECT_EQ(SYS_ERROR_FILE_NOT_FOUND, 2u);
    EXPECT_EQ(SYS_ERROR_PATH_NOT_FOUND, 3u);
    EXPECT_EQ(SYS_ERROR_ACCESS_DENIED, 5u);
    EXPECT_EQ(SYS_ERROR_SHARING_VIOLATION, 32u);
    EXPECT_EQ(SYS_ERROR_HANDLE_DISK_FULL, 39u);
    EXPECT_EQ(SYS_ERROR_FILE_EXISTS, 80u);
    EXPECT_EQ(SYS_ERROR_DISK_FULL, 112u);
    EXPECT_EQ(SYS_ERROR_ALREADY_EXISTS, 183u);
    EXPECT_EQ(SYS_ERROR_WAIT_TIMEOUT, 258u);
    EXPECT_EQ(SYS_ERROR_IO_PENDING, 997u);
}

TEST(Error, MissingFileOrMissingFolderDependsOnTheParent) {
    const std::string dir = ZvTestTempDir();
    { std::ofstream(dir + "/plain.txt") << "x"; }
    struct Case {
        std::string path;
        uint32_t expected;
    };
    // ENOENT is given each time, so the parent alone decides. "/missing-root-file-zv" has its only
    // slash at 0, which makes "/" the parent and the file the missing part.
    const Case cases[] = {
        {dir + "/missing.txt", SYS_ERROR_FILE_NOT_FOUND},
        {dir + "/missing/inner.txt", SYS_ERROR_PATH_NOT_FOUND},
        {dir + "/a/b/c/inner.txt", SYS_ERROR_PATH_NOT_FOUND},
        {dir + "/missing/", SYS_ERROR_FILE_NOT_FOUND},           // the folder itself is the last part
        {dir + "/plain.txt/inner.txt", SYS_ERROR_PATH_NOT_FOUND},  // a file is no folder
        {"relative-missing.txt", SYS_ERROR_FILE_NOT_FOUND},
        {"/missing-root-folder-zv/x", SYS_ERROR_PATH_NOT_FOUND},
        {"/missing-root-file-zv", SYS_ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SysErrorFromErrno(ENOENT, c.path.c_str()), c.expected) << c.path;
}

TEST(Error, LastErrorBelongsToEachThread) {
    SysSetLastError(SYS_ERROR_ACCESS_DENIED);
    // Starts at a value other than success, so the check below fails if the thread never stores
    // its reading.
    uint32_t seenThere = 1;
    std::thread([&] {
        seenThere = SysGetLastError();
        // Must not show up in the first thread, which still expects access denied after the join.
        SysSetLastErrorFromErrno(ENOSPC, nullptr);
    }).join();
    EXPECT_EQ(seenThere, SYS_ERROR_SUCCESS);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ACCESS_DENIED);
    EXPECT_EQ(SysSetLastErrorFromErrno(EEXIST, nullptr), SYS_ERROR_ALREADY_EXISTS);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_ALREADY_EXISTS);
}

// Needs terminated text, and keeps just the low byte of each unit, which is enough for ASCII.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

// In the closing loop a length above 2 means there is wording besides the "\r\n".
TEST(Error, TextsEndInALineBreakAndAreCutToTheBuffer) {
    char16_t text[128];
    uint32_t length = SysFormatErrorText(SYS_ERROR_SHARING_VIOLATION, text, 128);
    EXPECT_EQ(Narrow(text), "The file is in use by another process.\r\n");
    // The length leaves out the terminator: 38 characters of text plus 2 for the line break make
    // 40.
    EXPECT_EQ(length, Narrow(text).size());

    char16_t small[5];
    EXPECT_EQ(SysFormatErrorText(SYS_ERROR_SHARING_VIOLATION, small, 5), 4u);
    EXPECT_EQ(Narrow(small), "The ");

    // A leftover character, so that the empty string checked below can only come from the call.
    text[0] = u'x';
    EXPECT_EQ(SysFormatErrorText(0xDEAD, text, 128), 0u);
    EXPECT_EQ(text[0], 0);

    // Every number the program may meet has a text.
    for (uint32_t error : {2u, 3u, 5u, 32u, 80u, 112u, 183u, 258u, 259u, 997u})
        EXPECT_GT(SysFormatErrorText(error, text, 128), 2u) << error;
}

}  // namespace
