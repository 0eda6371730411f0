/*
 * Keeps a last error for each thread and turns errno values into the Windows numbers that callers
 * expect. The two halves do not touch each other: SysErrorFromErrno only returns a number, and a
 * caller that wants it remembered passes it to SysSetLastError.
 */
#include "sys/fs/fs_error.h"

#include <cerrno>

namespace {

// A new thread starts at success, and an error set on one thread does not show on another.
thread_local uint32_t t_lastError = SYS_ERROR_SUCCESS;

}  // namespace

uint32_t SysGetLastError() { return t_lastError; }

void SysSetLastError(uint32_t error) { t_lastError = error; }

uint32_t SysErrorFromErrno(int err) {
    switch (err) {
    case 0: return SYS_ERROR_SUCCESS;
    case ENOENT: return SYS_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return SYS_ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return SYS_ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return SYS_ERROR_ACCESS_DENIED;
    case EBADF: return SYS_ERROR_INVALID_HANDLE;
    case ENOMEM: return SYS_ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV: return SYS_ERROR_NOT_SAME_DEVICE;
    // On Linux this is the same number as EAGAIN, so a separate case for EAGAIN would not compile.
    case EWOULDBLOCK:   // a lock held by another open
    case ETXTBSY: return SYS_ERROR_SHARING_VIOLATION;
    case EOPNOTSUPP: return SYS_ERROR_NOT_SUPPORTED;
    case EEXIST: return SYS_ERROR_ALREADY_EXISTS;
    case EINVAL: return SYS_ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return SYS_ERROR_DISK_FULL;
    case ENOTEMPTY: return SYS_ERROR_DIR_NOT_EMPTY;
    case EBUSY: return SYS_ERROR_BUSY;
    case ENAMETOOLONG: return SYS_ERROR_FILENAME_EXCED_RANGE;
    case EFBIG: return SYS_ERROR_FILE_TOO_LARGE;
    case EIO: return SYS_ERROR_IO_DEVICE;
    case ELOOP: return SYS_ERROR_CANT_RESOLVE_FILENAME;
    default: return SYS_ERROR_GEN_FAILURE;
    }
}
