/*
 * Keeps one error number per thread, translates errno values into the platform's numbers, and
 * turns those numbers into short UTF-16 texts. The errno translation is a plain lookup except for
 * ENOENT with a path, where the file system is asked whether the parent folder exists. The same
 * translation can also store its result in the thread's slot, which stays until the next store;
 * reading does not clear it. Formatting works from a table of its own and never touches the slot.
 */
#include "sys/kernel/lasterror.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Each thread has its own copy, starting at success, so no lock is needed and a failure on one
// thread cannot overwrite the number another is about to read.
thread_local uint32_t t_lastError = SYS_ERROR_SUCCESS;

// Whether the folder that would hold path exists. A path without a folder
// part lives in the current folder, which exists.
bool ParentFolderExists(const char* path) {
    std::string parent(path);
    // Trailing slashes go first, so "/a/missing/" asks about "/a" and not about "/a/missing". The
    // size test leaves a lone "/" intact.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    size_t slash = parent.rfind('/');
    if (slash == std::string::npos)
        return true;
    // "/a/b" has its last slash at 2 and becomes "/a". In "/x" the slash is at 0, and cutting
    // there would leave an empty path that stat rejects, so one character is kept: "/".
    parent.resize(slash == 0 ? 1 : slash);
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder. A plain file in the parent's
    // place does not, and a stat that fails for whatever reason counts as no folder.
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One row of the table below. The text carries no line break, since SysFormatErrorText appends it,
// and must stay ASCII because that function widens it byte by byte.
struct ErrorText {
    uint32_t error;
    const char* text;
};

// Our own wording; every number the header names has one.
const ErrorText s_texts[] = {
    {SYS_ERROR_SUCCESS, "The operation completed."},
    {SYS_ERROR_INVALID_FUNCTION, "The function is not valid here."},
    {SYS_ERROR_FILE_NOT_FOUND, "The file could not be found."},
    {SYS_ERROR_PATH_NOT_FOUND, "The path could not be found."},
    {SYS_ERROR_TOO_MANY_OPEN_FILES, "Too many files are open."},
    {SYS_ERROR_ACCESS_DENIED, "Access was denied."},
    {SYS_ERROR_INVALID_HANDLE, "The handle is not valid."},
    {SYS_ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to complete the operation."},
    {SYS_ERROR_NOT_SAME_DEVICE, "The file cannot be moved to a different disk."},
    {SYS_ERROR_NO_MORE_FILES, "There are no more files."},
    {SYS_ERROR_GEN_FAILURE, "A device attached to the system is not working."},
    {SYS_ERROR_SHARING_VIOLATION, "The file is in use by another process."},
    {SYS_ERROR_LOCK_VIOLATION, "Part of the file is locked by another process."},
    {SYS_ERROR_HANDLE_EOF, "The end of the file was reached."},
    {SYS_ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {SYS_ERROR_NOT_SUPPORTED, "The request is not supported."},
    {SYS_ERROR_BAD_NETPATH, "The network path could not be found."},
    {SYS_ERROR_BAD_NET_NAME, "The network name could not be found."},
    {SYS_ERROR_FILE_EXISTS, "The file exists."},
    {SYS_ERROR_INVALID_PARAMETER, "A parameter is not valid."},
    {SYS_ERROR_BROKEN_PIPE, "The pipe has been ended."},
    {SYS_ERROR_DISK_FULL, "There is not enough space on the disk."},
    {SYS_ERROR_CALL_NOT_IMPLEMENTED, "This function is not available on this system."},
    {SYS_ERROR_INSUFFICIENT_BUFFER, "The buffer is too small for the data."},
    {SYS_ERROR_INVALID_NAME, "The file name, folder name or volume label syntax is not valid."},
    {SYS_ERROR_NEGATIVE_SEEK, "The file pointer cannot be moved before the start of the file."},
    {SYS_ERROR_SEEK_ON_DEVICE, "The file pointer cannot be set on this device or file."},
    {SYS_ERROR_DIR_NOT_EMPTY, "The folder is not empty."},
    {SYS_ERROR_BUSY, "The resource is in use."},
    {SYS_ERROR_ALREADY_EXISTS, "The file cannot be created because it already exists."},
    {SYS_ERROR_BAD_EXE_FORMAT, "The file is not a program this system can run."},
    {SYS_ERROR_FILENAME_EXCED_RANGE, "The file name or extension is too long."},
    {SYS_ERROR_FILE_TOO_LARGE, "The file is too large."},
    {SYS_ERROR_WAIT_TIMEOUT, "The wait timed out."},
    {SYS_ERROR_NO_MORE_ITEMS, "There is no more data."},
    {SYS_ERROR_DIRECTORY, "The folder name is not valid."},
    {SYS_ERROR_NOT_OWNER, "The caller does not own the lock it tried to release."},
    {SYS_ERROR_OPERATION_ABORTED, "The operation was cancelled."},
    {SYS_ERROR_IO_PENDING, "The operation is in progress."},
    {SYS_ERROR_NOACCESS, "The memory location cannot be accessed."},
    {SYS_ERROR_IO_DEVICE, "The request failed because of a device error."},
    {SYS_ERROR_POSSIBLE_DEADLOCK, "The operation would have caused a deadlock."},
    {SYS_ERROR_TOO_MANY_LINKS, "The file has too many links."},
    {SYS_ERROR_NETWORK_UNREACHABLE, "The network cannot be reached."},
    {SYS_ERROR_HOST_UNREACHABLE, "The host cannot be reached."},
    {SYS_ERROR_CANT_ACCESS_DOMAIN_INFO, "The domain information cannot be reached."},
    {SYS_ERROR_TIMEOUT, "The operation timed out."},
    {SYS_ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved."},
};

}  // namespace

uint32_t SysGetLastError() { return t_lastError; }

void SysSetLastError(uint32_t error) { t_lastError = error; }

// The stat behind the ENOENT case may change errno itself; the choice rests on the err passed in,
// but a caller that still needs errno afterwards must save it first.
uint32_t SysErrorFromErrno(int err, const char* pathForEnoent) {
    switch (err) {
    case 0: return SYS_ERROR_SUCCESS;
    case ENOENT:
        // With "/tmp/gone/x" and no folder "/tmp/gone" the answer is path not found; with "/tmp/x"
        // it is file not found. A null or empty path skips the disk check and gives file not
        // found.
        if (pathForEnoent && *pathForEnoent && !ParentFolderExists(pathForEnoent))
            return SYS_ERROR_PATH_NOT_FOUND;
        return SYS_ERROR_FILE_NOT_FOUND;
    // A file used as a folder, the same answer the ENOENT check gives when the parent is not a
    // folder.
    case ENOTDIR: return SYS_ERROR_PATH_NOT_FOUND;
    case EPERM:
    case EACCES:
    case EISDIR:
    case EROFS: return SYS_ERROR_ACCESS_DENIED;
    case EEXIST: return SYS_ERROR_ALREADY_EXISTS;
    // On Linux EWOULDBLOCK is the same number, so a non-blocking lock that is held elsewhere lands
    // here too; a second label for it would not compile.
    case EAGAIN: return SYS_ERROR_SHARING_VIOLATION;
    case ETXTBSY: return SYS_ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT: return SYS_ERROR_DISK_FULL;
    case EBADF: return SYS_ERROR_INVALID_HANDLE;
    case ENOMEM: return SYS_ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return SYS_ERROR_TOO_MANY_OPEN_FILES;
    case EINVAL: return SYS_ERROR_INVALID_PARAMETER;
    case EXDEV: return SYS_ERROR_NOT_SAME_DEVICE;
    case ENOTEMPTY: return SYS_ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return SYS_ERROR_FILENAME_EXCED_RANGE;
    case ELOOP: return SYS_ERROR_CANT_RESOLVE_FILENAME;
    case EBUSY: return SYS_ERROR_BUSY;
    case EFBIG: return SYS_ERROR_FILE_TOO_LARGE;
    case ESPIPE: return SYS_ERROR_SEEK_ON_DEVICE;
    case EPIPE: return SYS_ERROR_BROKEN_PIPE;
    case EMLINK: return SYS_ERROR_TOO_MANY_LINKS;
    case EDEADLK: return SYS_ERROR_POSSIBLE_DEADLOCK;
    case ENOEXEC: return SYS_ERROR_BAD_EXE_FORMAT;
    case ENOSYS: return SYS_ERROR_CALL_NOT_IMPLEMENTED;
    case EOPNOTSUPP: return SYS_ERROR_NOT_SUPPORTED;
    case EFAULT: return SYS_ERROR_NOACCESS;
    case EIO: return SYS_ERROR_IO_DEVICE;
    case ETIMEDOUT: return SYS_ERROR_TIMEOUT;
    case ECANCELED: return SYS_ERROR_OPERATION_ABORTED;
    case ENETUNREACH: return SYS_ERROR_NETWORK_UNREACHABLE;
    case EHOSTUNREACH: return SYS_ERROR_HOST_UNREACHABLE;
    case ENOLCK: return SYS_ERROR_LOCK_VIOLATION;
    // An errno without a row still has to read as a failure.
    default: return SYS_ERROR_GEN_FAILURE;
    }
}

// Passing err 0 stores success and so resets the thread's slot.
uint32_t SysSetLastErrorFromErrno(int err, const char* pathForEnoent) {
    uint32_t error = SysErrorFromErrno(err, pathForEnoent);
    t_lastError = error;
    return error;
}

// Returns the characters written without the terminator, or 0 for an unusable buffer or an unknown
// number. A text that does not fit is cut, and its line break goes first.
uint32_t SysFormatErrorText(uint32_t error, char16_t* dest, uint32_t destChars) {
    if (!dest || destChars == 0)
        return 0;
    // Leaves an empty string behind when no row matches.
    dest[0] = 0;
    for (const ErrorText& entry : s_texts) {
        if (entry.error != error)
            continue;
        // Every text is ASCII, so widening is a copy.
        std::string text = std::string(entry.text) + "\r\n";
        uint32_t count = 0;
        // The + 1 keeps room for the terminator: a buffer of 5 takes 4 characters, a buffer of 1
        // takes none.
        while (count + 1 < destChars && count < text.size()) {
            dest[count] = char16_t(uint8_t(text[count]));
            ++count;
        }
        dest[count] = 0;
        return count;
    }
    return 0;
}
