/*
 * Carries out the file calls on Linux. Each Real function wraps a libc call, mostly through Retry,
 * and turns a failure into -errno, so callers need not look at errno. s_realOps gathers these
 * functions into one table, and s_ops points to the table in force, at first this one. Callers
 * fetch it with SysFsCurrentOps and call through its pointers. SysFsInstallOps swaps the pointer
 * without copying the table, so an installed table must outlive its last user.
 */
#include "sys/fs/fs_ops.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Runs a call that returns -1 with errno, retrying interruptions.
template <typename Call>
auto Retry(Call call) -> decltype(call()) {
    for (;;) {
        auto result = call();
        if (result >= 0)
            return result;
        // errno is read right after the call, before anything else can overwrite it. The call may
        // run several times, so it must be repeatable as it stands. Short counts are >= 0 and go
        // back unchanged.
        if (errno != EINTR)
            return -errno;
    }
}

// tv_nsec counts forward even before 1970: half a second earlier is tv_sec -1 with tv_nsec
// 500,000,000, which gives -500,000,000.
int64_t Ns(const statx_timestamp& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

void FromStatx(const struct statx& sx, SysFsStat* out) {
    switch (sx.stx_mode & S_IFMT) {
    case S_IFREG: out->type = SYS_FS_TYPE_FILE; break;
    case S_IFDIR: out->type = SYS_FS_TYPE_DIR; break;
    case S_IFLNK: out->type = SYS_FS_TYPE_LINK; break;
    case S_IFCHR: out->type = SYS_FS_TYPE_CHAR; break;
    case S_IFIFO: out->type = SYS_FS_TYPE_PIPE; break;
    default: out->type = SYS_FS_TYPE_OTHER; break;
    }
    out->permissions = sx.stx_mode & 07777;
    out->size = sx.stx_size;
    // Major number in the high half, minor in the low: device 8:1 becomes 0x0000000800000001.
    out->device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out->inode = sx.stx_ino;
    out->lastWriteNs = Ns(sx.stx_mtime);
    // stx_mask names the fields the kernel filled in. lastWriteNs is the fallback, so it must be
    // set before this line.
    out->birthNs = (sx.stx_mask & STATX_BTIME) ? Ns(sx.stx_btime) : out->lastWriteNs;
}

constexpr unsigned STATX_WANTED = STATX_BASIC_STATS | STATX_BTIME;

int RealOpen(const char* path, int flags, uint32_t mode) {
    return Retry([&] { return ::open(path, flags, mode_t(mode)); });
}

int RealClose(int fd) {
    // A close interrupted by a signal has still released the descriptor on
    // Linux: retrying could close someone else's.
    return ::close(fd) == 0 || errno == EINTR ? 0 : -errno;
}

int64_t RealPread(int fd, void* buffer, size_t bytes, uint64_t offset) {
    return Retry([&] { return int64_t(::pread(fd, buffer, bytes, off_t(offset))); });
}

int64_t RealPreadCached(int fd, void* buffer, size_t bytes, uint64_t offset) {
    struct iovec piece = {buffer, bytes};
    // RWF_NOWAIT makes the kernel answer EAGAIN instead of waiting for the disk. When only the
    // start of the range is in memory, the result can be a short count.
    return Retry([&] { return int64_t(::preadv2(fd, &piece, 1, off_t(offset), RWF_NOWAIT)); });
}

int RealPrefetch(int fd, uint64_t offset, uint64_t bytes) {
    // posix_fadvise answers the error itself instead of setting errno.
    return -::posix_fadvise(fd, off_t(offset), off_t(bytes), POSIX_FADV_WILLNEED);
}

int64_t RealPwrite(int fd, const void* buffer, size_t bytes, uint64_t offset) {
    return Retry([&] { return int64_t(::pwrite(fd, buffer, bytes, off_t(offset))); });
}

int RealTruncate(int fd, uint64_t size) {
    return Retry([&] { return ::ftruncate(fd, off_t(size)); });
}

int RealFlush(int fd) {
    return Retry([&] { return ::fdatasync(fd); });
}

int RealFstat(int fd, SysFsStat* out) {
    struct statx sx;
    int result = Retry([&] { return ::statx(fd, "", AT_EMPTY_PATH, STATX_WANTED, &sx); });
    if (result == 0)
        FromStatx(sx, out);
    return result;
}

int RealStat(const char* path, bool followLinks, SysFsStat* out) {
    struct statx sx;
    // Without following, a symbolic link is described itself; with it, the entry the link leads
    // to.
    int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    int result = Retry([&] { return ::statx(AT_FDCWD, path, flags, STATX_WANTED, &sx); });
    if (result == 0)
        FromStatx(sx, out);
    return result;
}

int RealLock(int fd, int op, uint64_t start, uint64_t length) {
    struct flock fl;
    // The F_OFD commands demand an l_pid of 0, which the clearing provides.
    std::memset(&fl, 0, sizeof(fl));
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(start);
    fl.l_len = off_t(length);
    if (op == SYS_FS_LOCK_SHARED) {
        fl.l_type = F_RDLCK;
        // F_OFD_SETLK fails at once instead of waiting. A conflict is EAGAIN, the same value as
        // EWOULDBLOCK on Linux, or EACCES, which is mapped to match.
        int result = Retry([&] { return ::fcntl(fd, F_OFD_SETLK, &fl); });
        return result == -EACCES ? -EWOULDBLOCK : result;
    }
    if (op != SYS_FS_LOCK_PROBE)
        return -EINVAL;
    // Asking whether an exclusive lock would fit finds any lock of another
    // description, shared or not.
    fl.l_type = F_WRLCK;
    int result = Retry([&] { return ::fcntl(fd, F_OFD_GETLK, &fl); });
    if (result < 0)
        return result;
    // F_OFD_GETLK takes no lock. It sets l_type to F_UNLCK when the lock would fit, and otherwise
    // fills fl with a lock that is in the way.
    return fl.l_type == F_UNLCK ? 0 : 1;
}

int RealUnlink(const char* path) {
    return Retry([&] { return ::unlink(path); });
}

int RealRename(const char* from, const char* to, bool noReplace) {
    unsigned flags = noReplace ? RENAME_NOREPLACE : 0;
    int result = Retry([&] { return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags); });
    // Kernels or file systems without the flag: report it the one way.
    if (result == -ENOSYS)
        result = -EINVAL;
    return result;
}

int RealLink(const char* from, const char* to) {
    return Retry([&] { return ::link(from, to); });
}

int RealMkdir(const char* path, uint32_t mode) {
    return Retry([&] { return ::mkdir(path, mode_t(mode)); });
}

int RealRmdir(const char* path) {
    return Retry([&] { return ::rmdir(path); });
}

int RealChmod(const char* path, uint32_t permissions) {
    return Retry([&] { return ::chmod(path, mode_t(permissions)); });
}

int RealSetWriteTime(int fd, int64_t lastWriteNs) {
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; tv_sec is ignored then.
    times[0].tv_nsec = UTIME_OMIT;
    int64_t sec = lastWriteNs / 1'000'000'000;
    int64_t nsec = lastWriteNs % 1'000'000'000;
    // Division rounds toward zero, but futimens wants tv_nsec from 0 to 999,999,999. For -1 ns,
    // sec 0 and nsec -1 become -1 and 999,999,999.
    if (nsec < 0) {
        nsec += 1'000'000'000;
        --sec;
    }
    times[1].tv_sec = time_t(sec);
    times[1].tv_nsec = long(nsec);
    return Retry([&] { return ::futimens(fd, times); });
}

int RealOpenDir(const char* path, void** dir) {
    DIR* d = ::opendir(path);   // opens close-on-exec
    if (!d)
        return -errno;
    *dir = d;
    return 0;
}

int RealReadDir(void* dir, char* name, size_t capacity) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end.
    // Clearing it first is what tells the two apart.
    errno = 0;
    dirent* entry = ::readdir(static_cast<DIR*>(dir));
    if (!entry)
        return errno ? -errno : 0;
    size_t length = std::strlen(entry->d_name);
    if (length + 1 > capacity)
        return -ENAMETOOLONG;
    std::memcpy(name, entry->d_name, length + 1);
    return int(length);
}

int RealCloseDir(void* dir) {
    return ::closedir(static_cast<DIR*>(dir)) == 0 ? 0 : -errno;
}

int RealGetCwd(char* buffer, size_t capacity) {
    if (!::getcwd(buffer, capacity))
        return -errno;
    return int(std::strlen(buffer));
}

int RealChdir(const char* path) {
    return Retry([&] { return ::chdir(path); });
}

int RealStatFs(const char* path, uint64_t* availableToCaller, uint64_t* totalBytes,
               uint64_t* freeBytes) {
    // The block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 are 4,096,000
    // bytes. f_bavail leaves out blocks reserved for privileged users, which f_bfree includes.
    struct statvfs sv;
    int result = Retry([&] { return ::statvfs(path, &sv); });
    if (result < 0)
        return result;
    *availableToCaller = uint64_t(sv.f_bavail) * sv.f_frsize;
    *totalBytes = uint64_t(sv.f_blocks) * sv.f_frsize;
    *freeBytes = uint64_t(sv.f_bfree) * sv.f_frsize;
    return 0;
}

// Filled by position, so the order must be that of the fields in SysFsOps. Swapping entries of the
// same signature, such as RealUnlink and RealRmdir, would still compile.
const SysFsOps s_realOps = {
    RealOpen,    RealClose,  RealPread,    RealPwrite,       RealTruncate, RealFlush,
    RealFstat,   RealStat,   RealLock,     RealUnlink,       RealRename,   RealLink,
    RealMkdir,   RealRmdir,  RealChmod,    RealSetWriteTime, RealOpenDir,  RealReadDir,
    RealCloseDir, RealGetCwd, RealChdir,   RealStatFs,  RealPreadCached,
    RealPrefetch,
};

std::atomic<const SysFsOps*> s_ops{&s_realOps};

}  // namespace

const SysFsOps* SysFsInstallOps(const SysFsOps* ops) {
    // s_ops is never null, because null selects s_realOps here. The exchange also publishes the
    // table's contents to threads that load the pointer afterwards.
    return s_ops.exchange(ops ? ops : &s_realOps);
}

const SysFsOps& SysFsRealOps() { return s_realOps; }

// The reference stays with the table loaded here: a caller that keeps it across an install goes on
// using the old one.
const SysFsOps& SysFsCurrentOps() { return *s_ops.load(std::memory_order_acquire); }
