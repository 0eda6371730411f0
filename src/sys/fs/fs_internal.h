// Helpers the parts of the file stand-in share. Private to sys/fs.
#pragma once

#include "sys/fs/fs.h"
#include "sys/fs/fs_ops.h"

#include <cstdint>

// Share modes are record locks on single bytes far beyond any real end of
// file, one byte per kind of access held and per kind of access refused.
// They are advisory and never touch data.
constexpr uint64_t SYS_FS_SHARE_LOCK_BASE = 0x7FFFFFFFFFFFFF00ull;
constexpr uint64_t SYS_FS_SHARE_HOLDS_READ = SYS_FS_SHARE_LOCK_BASE + 0;
constexpr uint64_t SYS_FS_SHARE_HOLDS_WRITE = SYS_FS_SHARE_LOCK_BASE + 1;
constexpr uint64_t SYS_FS_SHARE_DENIES_READ = SYS_FS_SHARE_LOCK_BASE + 2;
constexpr uint64_t SYS_FS_SHARE_DENIES_WRITE = SYS_FS_SHARE_LOCK_BASE + 3;
constexpr uint64_t SYS_FS_SHARE_LOCK_BYTES = 4;

inline const SysFsOps& FsOps() { return SysFsCurrentOps(); }

// Sets the last error and returns false, so failures read as one statement.
inline bool FsFail(uint32_t error) {
    SysSetLastError(error);
    return false;
}

// The Windows error for a failed call on linuxPath (result = -errno): a
// missing entry is SYS_ERROR_FILE_NOT_FOUND when its folder exists, else
// SYS_ERROR_PATH_NOT_FOUND.
uint32_t FsErrorForPath(int result, const char* linuxPath);

// Converts a program path (sets the last error on failure). out holds
// SYS_FS_LINUX_PATH_BYTES.
bool FsToLinux(const char16_t* path, char* out);

// True when some open of this regular file holds a share lock, that is when
// the file is open through SysCreateFile in any process.
bool FsFileInUse(const char* linuxPath);

// The Windows attributes of a Linux entry; false (last error set) when it
// cannot be read.
bool FsAttributes(const char* linuxPath, uint32_t* attributes, SysFsStat* target);

uint64_t FsNsToFileTime(int64_t unixNs);
