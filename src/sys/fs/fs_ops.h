// The system calls of the file stand-in, as one replaceable table.
//
// Every call that reaches the kernel goes through here, so that a test can
// put a shim in front of the real calls (sys/fs/fs_fault_testing.h) and make any of
// them fail, or record writes to simulate a crash. Only the stand-in and its
// test shims include this header.
//
// Paths are Linux paths (UTF-8). Results are >= 0 on success and -errno on
// failure; interrupted calls are retried inside, never reported.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t SYS_FS_TYPE_FILE = 1;
constexpr uint32_t SYS_FS_TYPE_DIR = 2;
constexpr uint32_t SYS_FS_TYPE_LINK = 3;
constexpr uint32_t SYS_FS_TYPE_CHAR = 4;
constexpr uint32_t SYS_FS_TYPE_PIPE = 5;
constexpr uint32_t SYS_FS_TYPE_OTHER = 6;   // block device, socket

struct SysFsStat {
    uint32_t type;         // SYS_FS_TYPE_*
    uint32_t permissions;  // the mode's permission bits (07777)
    uint64_t size;
    uint64_t device;
    uint64_t inode;
    int64_t lastWriteNs;   // since 1970-01-01 UTC
    int64_t birthNs;       // since 1970-01-01 UTC; lastWriteNs where unknown
};

// Record locks of an open file description (not of the process): two
// descriptions of one file conflict even inside one process.
constexpr int SYS_FS_LOCK_SHARED = 0;   // take a shared lock; -EWOULDBLOCK on a conflict
constexpr int SYS_FS_LOCK_PROBE = 1;    // 1 when another description holds a lock there, else 0

struct SysFsOps {
    // flags are the Linux open flags; the caller always adds O_CLOEXEC.
    int (*open)(const char* path, int flags, uint32_t mode);
    int (*close)(int fd);
    int64_t (*pread)(int fd, void* buffer, size_t bytes, uint64_t offset);
    int64_t (*pwrite)(int fd, const void* buffer, size_t bytes, uint64_t offset);
    int (*truncate)(int fd, uint64_t size);
    int (*flush)(int fd);   // data and the metadata needed to read it back
    int (*fstat)(int fd, SysFsStat* out);
    int (*stat)(const char* path, bool followLinks, SysFsStat* out);
    int (*lock)(int fd, int op, uint64_t start, uint64_t length);
    int (*unlink)(const char* path);
    // noReplace: fail with -EEXIST instead of replacing; file systems that
    // cannot promise that answer -EINVAL.
    int (*rename)(const char* from, const char* to, bool noReplace);
    int (*link)(const char* from, const char* to);
    int (*mkdir)(const char* path, uint32_t mode);
    int (*rmdir)(const char* path);
    int (*chmod)(const char* path, uint32_t permissions);
    int (*setWriteTime)(int fd, int64_t lastWriteNs);
    int (*openDir)(const char* path, void** dir);
    // Copies the next name into name (capacity bytes, terminated) and
    // returns its length; 0 at the end.
    int (*readDir)(void* dir, char* name, size_t capacity);
    int (*closeDir)(void* dir);
    int (*getCwd)(char* buffer, size_t capacity);   // the length
    int (*chdir)(const char* path);
    int (*statFs)(const char* path, uint64_t* availableToCaller, uint64_t* totalBytes,
                  uint64_t* freeBytes);
    // As pread, but only from memory: -EAGAIN when the bytes must come from
    // the disk, -EOPNOTSUPP where the file system cannot tell.
    int64_t (*preadCached)(int fd, void* buffer, size_t bytes, uint64_t offset);
    // Starts reading the range from the disk into memory and returns without
    // waiting for it: a hint, whose failure changes nothing.
    int (*prefetch)(int fd, uint64_t offset, uint64_t bytes);
};

// Installs a table and returns the one it replaces; null restores the real
// calls. Shims forward to SysFsRealOps() or to the table they replaced.
const SysFsOps* SysFsInstallOps(const SysFsOps* ops);
const SysFsOps& SysFsRealOps();
const SysFsOps& SysFsCurrentOps();
