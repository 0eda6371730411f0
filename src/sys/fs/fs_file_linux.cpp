// Open files: share modes, positional reads and writes, size, flush, times.
#include "sys/fs/fs.h"

#include "sys/fs/fs_internal.h"
#include "sys/fs/fs_path.h"
#include "sys/time/sysclock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

struct SysFile {
    int fd;
    // Equal to fd when the handle can read. In that case SysCloseFile must close the descriptor
    // only once.
    int lockFd;              // the description holding the share locks; fd, another or -1
    // The access bits asked for at the open. Reads, prefetches, writes, size changes, flushes and
    // time changes check them before they reach the system.
    uint32_t access;
    bool deleteOnClose;
    std::atomic<bool> syncFolder;   // created here: the first flush also makes its name durable
    // With inode, the identity of the file that was really opened. The path can come to lead
    // elsewhere while the handle lives, and SysCloseFile compares this pair before it deletes by
    // name.
    uint64_t device;
    uint64_t inode;
    // The name as it was at the open; a later rename does not update it. It serves the second open
    // for the locks, delete on close, and finding the folder to flush.
    std::string linuxPath;
};

namespace {

// O_CLOEXEC keeps the descriptors out of child programs, O_NOCTTY keeps a terminal from becoming
// the controlling one, and O_NONBLOCK keeps the open of a pipe from waiting for its other end.
constexpr int OPEN_BASE_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Takes the share locks of an open and checks them against every other open
// of the file. Each side first announces itself, then looks at the others,
// so of two racing opens at least one sees the other (both may fail, never
// both succeed).
uint32_t TakeShareLocks(int fd, uint32_t access, uint32_t share) {
    // One kind of access. An open that has it locks the holds byte, an open that does not share it
    // locks the denies byte, and each then probes the opposite byte for a conflict.
    struct Rule {
        uint32_t bit;
        uint64_t holds;
        uint64_t denies;
    };
    // Example: a reader that shares only reading locks HOLDS_READ and DENIES_WRITE. A later writer
    // that shares everything locks HOLDS_WRITE, probes DENIES_WRITE, finds the reader's lock there
    // and is refused.
    const Rule rules[] = {
        {SYS_FILE_ACCESS_READ, SYS_FS_SHARE_HOLDS_READ, SYS_FS_SHARE_DENIES_READ},
        {SYS_FILE_ACCESS_WRITE, SYS_FS_SHARE_HOLDS_WRITE, SYS_FS_SHARE_DENIES_WRITE},
    };
    const SysFsOps& ops = FsOps();
    // The locks are shared ones, so several compatible opens can hold the same byte together.
    for (const Rule& rule : rules) {
        if ((access & rule.bit) && ops.lock(fd, SYS_FS_LOCK_SHARED, rule.holds, 1) < 0)
            return 0;   // no locks on this file system: sharing is not enforced
        if (!(share & rule.bit) && ops.lock(fd, SYS_FS_LOCK_SHARED, rule.denies, 1) < 0)
            return 0;
    }
    // Only the answer 1 counts as a conflict. Nothing is unlocked on a refusal: the caller closes
    // the description, and its locks go with it.
    for (const Rule& rule : rules) {
        if ((access & rule.bit) && ops.lock(fd, SYS_FS_LOCK_PROBE, rule.denies, 1) == 1)
            return SYS_ERROR_SHARING_VIOLATION;
        if (!(share & rule.bit) && ops.lock(fd, SYS_FS_LOCK_PROBE, rule.holds, 1) == 1)
            return SYS_ERROR_SHARING_VIOLATION;
    }
    return 0;
}

// Opens with the disposition; *existed tells whether the file was there.
int OpenWithDisposition(const char* path, int flags, uint32_t disposition, bool* existed) {
    const SysFsOps& ops = FsOps();
    *existed = true;
    if (disposition == SYS_OPEN_EXISTING || disposition == SYS_TRUNCATE_EXISTING)
        return ops.open(path, flags, 0);
    // Create exclusively first, so that we know whether the file was new.
    // A file deleted between the two tries is simply tried again.
    for (int attempt = 0;; ++attempt) {
        int fd = ops.open(path, flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            *existed = false;
            return fd;
        }
        // SYS_CREATE_NEW ends here with -EEXIST. Only the dispositions that accept an existing
        // file go on to the plain open.
        if (fd != -EEXIST || disposition == SYS_CREATE_NEW)
            return fd;
        fd = ops.open(path, flags, 0);
        // Nine rounds at most. A dangling symbolic link needs the limit: the exclusive create
        // answers EEXIST and the plain open ENOENT every time, so the loop would never end.
        if (fd != -ENOENT || attempt == 8)
            return fd;
    }
}

// Common way out of a failed open. Either descriptor may be -1, and lockFd may equal fd, which is
// then closed once. A SysFile that already exists is the caller's to delete.
SysFile* FailOpen(int fd, int lockFd, uint32_t error) {
    if (lockFd >= 0 && lockFd != fd)
        FsOps().close(lockFd);
    if (fd >= 0)
        FsOps().close(fd);
    SysSetLastError(error);
    return nullptr;
}

// Share locks need a description open for reading. A write-only open of a
// file we may not read gets none: its sharing is not enforced.
int OpenLockDescription(SysFile* file, const SysFsStat& st) {
    if (file->access & SYS_FILE_ACCESS_READ)
        return file->fd;
    int lockFd = FsOps().open(file->linuxPath.c_str(), O_RDONLY | OPEN_BASE_FLAGS, 0);
    if (lockFd < 0)
        return -1;
    SysFsStat lockSt;
    // The path was resolved a second time and may lead to another file by now. Locks on that one
    // would say nothing about ours, so a mismatch counts as having no lock description.
    if (FsOps().fstat(lockFd, &lockSt) < 0 || lockSt.device != st.device ||
        lockSt.inode != st.inode) {
        FsOps().close(lockFd);
        return -1;
    }
    return lockFd;
}

// Works in a fixed order: check the arguments, open, refuse folders and read-only files, take the
// share locks, and only then empty the file. A failure at any step releases what the earlier ones
// opened.
SysFile* CreateLinux(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                     uint32_t flags) {
    // Unknown bits are refused, not ignored. SYS_TRUNCATE_EXISTING needs write access, because the
    // descriptor itself is used to empty the file.
    if (access == 0 || (access & ~SYS_FILE_ACCESS_READ_WRITE) || (share & ~SYS_FILE_SHARE_READ_WRITE) ||
        disposition < SYS_CREATE_NEW || disposition > SYS_TRUNCATE_EXISTING ||
        (flags & ~SYS_FILE_FLAG_DELETE_ON_CLOSE) ||
        (disposition == SYS_TRUNCATE_EXISTING && !(access & SYS_FILE_ACCESS_WRITE))) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int accessFlags = access == SYS_FILE_ACCESS_READ_WRITE ? O_RDWR
                      : access == SYS_FILE_ACCESS_WRITE    ? O_WRONLY
                                                           : O_RDONLY;
    bool existed = false;
    int fd = OpenWithDisposition(path, accessFlags | OPEN_BASE_FLAGS, disposition, &existed);
    if (fd < 0) {
        // FsErrorForPath gets the path as well, since ENOENT alone does not tell a missing file
        // from a missing folder.
        uint32_t error = fd == -EEXIST && disposition == SYS_CREATE_NEW
                             ? SYS_ERROR_FILE_EXISTS
                             : FsErrorForPath(fd, path);
        return FailOpen(-1, -1, error);
    }

    SysFsStat st;
    int result = FsOps().fstat(fd, &st);
    if (result < 0)
        return FailOpen(fd, -1, SysErrorFromErrno(-result));
    // Linux lets a folder be opened for reading, so it has to be refused here.
    if (st.type == SYS_FS_TYPE_DIR)
        return FailOpen(fd, -1, SYS_ERROR_ACCESS_DENIED);
    // The read-only attribute binds every user, as it does on the system the
    // program was written for (here root would pass the permission check).
    if (existed && (access & SYS_FILE_ACCESS_WRITE) && !(st.permissions & 0200))
        return FailOpen(fd, -1, SYS_ERROR_ACCESS_DENIED);

    // syncFolder starts true exactly when this open created the file. From here on a failure must
    // delete the object as well as close the descriptors.
    auto* file = new SysFile{fd, -1, access, (flags & SYS_FILE_FLAG_DELETE_ON_CLOSE) != 0,
                             !existed, st.device, st.inode, path};
    // Devices and pipes take no share locks, so opens of them never conflict.
    if (st.type == SYS_FS_TYPE_FILE) {
        file->lockFd = OpenLockDescription(file, st);
        if (file->lockFd >= 0) {
            if (uint32_t error = TakeShareLocks(file->lockFd, access, share)) {
                // Copied out first, because FailOpen needs it after the object is gone.
                int lockFd = file->lockFd;
                delete file;
                return FailOpen(fd, lockFd, error);
            }
        }
    }
    // Emptied only once the share check has passed: a refused open must not
    // destroy another's data.
    if (existed && (disposition == SYS_CREATE_ALWAYS || disposition == SYS_TRUNCATE_EXISTING) &&
        st.type == SYS_FS_TYPE_FILE) {
        result = FsOps().truncate(fd, 0);
        if (result < 0) {
            int lockFd = file->lockFd;
            delete file;
            return FailOpen(fd, lockFd, SysErrorFromErrno(-result));
        }
    }
    // With the other dispositions success alone tells whether the file was there, so they leave
    // the last error as it is.
    if (disposition == SYS_CREATE_ALWAYS || disposition == SYS_OPEN_ALWAYS)
        SysSetLastError(existed ? SYS_ERROR_ALREADY_EXISTS : SYS_ERROR_SUCCESS);
    return file;
}

bool ValidFile(SysFile* file) {
    if (!file)
        return FsFail(SYS_ERROR_INVALID_HANDLE);
    return true;
}

}  // namespace

SysFile* SysCreateFile(const char16_t* path, uint32_t access, uint32_t share,
                       uint32_t disposition, uint32_t flags) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return nullptr;
    return CreateLinux(linuxPath, access, share, disposition, flags);
}

SysFile* SysCreateFile(const char* path, uint32_t access, uint32_t share, uint32_t disposition,
                       uint32_t flags) {
    if (!path) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (uint32_t error = SysFsPathToLinux(path, linuxPath)) {
        SysSetLastError(error);
        return nullptr;
    }
    return CreateLinux(linuxPath, access, share, disposition, flags);
}

bool SysCloseFile(SysFile* file) {
    if (!ValidFile(file))
        return false;
    const SysFsOps& ops = FsOps();
    // Done while fd is still open: that keeps the inode number from being given to a new file, so
    // an equal device and inode really mean the same file.
    if (file->deleteOnClose) {
        // Only if the name still leads to this file: another may have taken it.
        SysFsStat st;
        if (ops.stat(file->linuxPath.c_str(), false, &st) == 0 && st.device == file->device &&
            st.inode == file->inode)
            ops.unlink(file->linuxPath.c_str());
    }
    if (file->lockFd >= 0 && file->lockFd != file->fd)
        ops.close(file->lockFd);
    int result = ops.close(file->fd);
    // The handle is gone whatever close returned, so a caller must not close it again after a
    // failure.
    delete file;
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    return true;
}

namespace {

// Repeats short reads until the request is full, the file ends or an error comes, then zeroes the
// rest. Reading 20 bytes at offset 50 of a 60-byte file gets 10, then 0: bytesRead is 10, the last
// 10 bytes are zero and the result is true.
bool ReadFile(SysFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* bytesRead,
              bool cachedOnly) {
    if (bytesRead)
        *bytesRead = 0;
    if (!ValidFile(file))
        return false;
    if (!buffer && bytes)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t error = 0;
    // Recorded, not returned, so that a refused read still reaches the zeroing below and the
    // caller does not find old bytes in the buffer.
    if (!(file->access & SYS_FILE_ACCESS_READ))
        error = SYS_ERROR_ACCESS_DENIED;
    while (!error && done < bytes) {
        int64_t n = cachedOnly ? FsOps().preadCached(file->fd, out + done, bytes - done, offset + done)
                               : FsOps().pread(file->fd, out + done, bytes - done, offset + done);
        // This leaves at once: bytesRead stays 0 and nothing is zeroed, even if an earlier round
        // got some bytes. A caller that tries again must repeat the whole request.
        if (n == -EAGAIN && cachedOnly)
            return FsFail(SYS_ERROR_IO_PENDING);
        if (n == -EOPNOTSUPP && cachedOnly)
            return FsFail(SYS_ERROR_NOT_SUPPORTED);
        if (n < 0)
            error = SysErrorFromErrno(int(-n));
        else if (n == 0)
            break;   // end of file
        else
            done += uint32_t(n);
    }
    // After an error the bytes that did arrive stay and are counted. The condition also keeps a
    // null buffer, allowed when bytes is 0, away from memset.
    if (done < bytes)
        std::memset(out + done, 0, bytes - done);
    if (bytesRead)
        *bytesRead = done;
    return error ? FsFail(error) : true;
}

}  // namespace

bool SysReadFile(SysFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    return ReadFile(file, offset, buffer, bytes, bytesRead, false);
}

bool SysReadFileCached(SysFile* file, uint64_t offset, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    return ReadFile(file, offset, buffer, bytes, bytesRead, true);
}

// The result is dropped and the last error left alone, also for a null handle, missing read access
// or an empty range.
void SysPrefetchFile(SysFile* file, uint64_t offset, uint64_t bytes) {
    if (file && (file->access & SYS_FILE_ACCESS_READ) && bytes)
        FsOps().prefetch(file->fd, offset, bytes);
}

bool SysWriteFile(SysFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                  uint32_t* bytesWritten) {
    if (bytesWritten)
        *bytesWritten = 0;
    if (!ValidFile(file))
        return false;
    if (!buffer && bytes)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    if (!(file->access & SYS_FILE_ACCESS_WRITE))
        return FsFail(SYS_ERROR_ACCESS_DENIED);
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint32_t done = 0;
    uint32_t error = 0;
    // pwrite may take only part of the data, so each round goes on from done. If a later round
    // fails, bytesWritten still tells how much got through.
    while (done < bytes) {
        int64_t n = FsOps().pwrite(file->fd, in + done, bytes - done, offset + done);
        if (n <= 0) {
            // A write that moves nothing is as good as a full disk.
            error = n < 0 ? SysErrorFromErrno(int(-n)) : SYS_ERROR_DISK_FULL;
            break;
        }
        done += uint32_t(n);
    }
    if (bytesWritten)
        *bytesWritten = done;
    return error ? FsFail(error) : true;
}

bool SysSetFileSize(SysFile* file, uint64_t size) {
    if (!ValidFile(file))
        return false;
    if (!(file->access & SYS_FILE_ACCESS_WRITE))
        return FsFail(SYS_ERROR_ACCESS_DENIED);
    int result = FsOps().truncate(file->fd, size);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    return true;
}

bool SysFlushFileBuffers(SysFile* file) {
    if (!ValidFile(file))
        return false;
    if (!(file->access & SYS_FILE_ACCESS_WRITE))
        return FsFail(SYS_ERROR_ACCESS_DENIED);
    const SysFsOps& ops = FsOps();
    // The data goes first, so that the folder entry is not made durable ahead of the contents it
    // leads to.
    int result = ops.flush(file->fd);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    if (file->syncFolder.load()) {
        // A new file's data is only reachable once its folder entry is on
        // the disk too.
        std::string folder = file->linuxPath;
        size_t slash = folder.rfind('/');
        // "/a/f" gives "/a", "/f" gives "/" and a bare "f" gives ".".
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        int dirFd = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        if (dirFd >= 0) {
            result = ops.flush(dirFd);
            ops.close(dirFd);
            // syncFolder is still set on this way out, so the next flush tries the folder again.
            if (result < 0)
                return FsFail(SysErrorFromErrno(-result));
        }
        file->syncFolder = false;
    }
    return true;
}

bool SysGetFileSize(SysFile* file, uint64_t* size) {
    if (!ValidFile(file))
        return false;
    if (!size)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    SysFsStat st;
    int result = FsOps().fstat(file->fd, &st);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    *size = st.size;
    return true;
}

bool SysGetFileTime(SysFile* file, uint64_t* creationTime, uint64_t* lastWriteTime) {
    if (!ValidFile(file))
        return false;
    SysFsStat st;
    int result = FsOps().fstat(file->fd, &st);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    if (creationTime)
        *creationTime = FsNsToFileTime(st.birthNs);
    if (lastWriteTime)
        *lastWriteTime = FsNsToFileTime(st.lastWriteNs);
    return true;
}

// A creation time is accepted and ignored. Without a lastWriteTime the call succeeds and changes
// nothing, provided the handle has write access.
bool SysSetFileTime(SysFile* file, const uint64_t* creationTime, const uint64_t* lastWriteTime) {
    (void)creationTime;
    if (!ValidFile(file))
        return false;
    if (!(file->access & SYS_FILE_ACCESS_WRITE))
        return FsFail(SYS_ERROR_ACCESS_DENIED);
    if (!lastWriteTime)
        return true;
    // Beyond this the nanoseconds since 1970 leave 64 bits (year 2262).
    constexpr uint64_t LIMIT = SYS_FILETIME_UNIX_EPOCH + uint64_t(INT64_MAX / 100);
    if (*lastWriteTime > LIMIT)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    // Signed on both sides, so that one step before 1970 gives -100 and not a huge positive
    // number. At LIMIT the result is 9223372036854775800, which still fits.
    int64_t ns = (int64_t(*lastWriteTime) - int64_t(SYS_FILETIME_UNIX_EPOCH)) * 100;
    int result = FsOps().setWriteTime(file->fd, ns);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    return true;
}

// Callers need the last error to read SYS_FILE_TYPE_UNKNOWN: a null handle or a failed fstat
// leaves an error there, a type without a counterpart leaves success.
uint32_t SysGetFileType(SysFile* file) {
    if (!ValidFile(file))
        return SYS_FILE_TYPE_UNKNOWN;
    SysFsStat st;
    int result = FsOps().fstat(file->fd, &st);
    if (result < 0) {
        SysSetLastError(SysErrorFromErrno(-result));
        return SYS_FILE_TYPE_UNKNOWN;
    }
    SysSetLastError(SYS_ERROR_SUCCESS);   // tells "unknown" from a failure
    switch (st.type) {
    case SYS_FS_TYPE_FILE: return SYS_FILE_TYPE_DISK;
    case SYS_FS_TYPE_CHAR: return SYS_FILE_TYPE_CHAR;
    case SYS_FS_TYPE_PIPE: return SYS_FILE_TYPE_PIPE;
    default: return SYS_FILE_TYPE_UNKNOWN;
    }
}
