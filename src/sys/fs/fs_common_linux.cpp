/*
 * Common helpers for the file-system calls: they turn wide paths into Linux ones, negative errno
 * results into SYS_ error codes, and stat records into attribute bits and file times. System work
 * goes through the FsOps() table, whose calls report failure as a negative errno. The boolean
 * helpers that can fail set the last error through FsFail, so a caller can simply return false
 * after them.
 */
#include "sys/fs/fs_internal.h"

#include "sys/fs/fs_path.h"
#include "sys/time/sysclock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

// The path's last component, ignoring trailing separators; empty for "/".
std::string LastComponent(const char* linuxPath) {
    std::string path(linuxPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works on the text alone: "a/b//" gives "a", "/x" gives "/" and a bare name gives ".".
std::string Parent(const char* linuxPath) {
    std::string path(linuxPath);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

// Takes a negative errno. ENOENT does not say which part is missing, so the parent is looked up:
// for "/d/x" the answer is "file not found" if /d is a folder, else "path not found".
uint32_t FsErrorForPath(int result, const char* linuxPath) {
    if (result != -ENOENT)
        return SysErrorFromErrno(-result);
    SysFsStat st;
    std::string parent = Parent(linuxPath);
    if (FsOps().stat(parent.c_str(), true, &st) == 0 && st.type == SYS_FS_TYPE_DIR)
        return SYS_ERROR_FILE_NOT_FOUND;
    return SYS_ERROR_PATH_NOT_FOUND;
}

bool FsToLinux(const char16_t* path, char* out) {
    if (!path)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    if (uint32_t error = SysFsPathToLinux(path, out))
        return FsFail(error);
    return true;
}

bool FsFileInUse(const char* linuxPath) {
    // O_NONBLOCK keeps a FIFO from stalling the open, and O_NOFOLLOW makes a link fail it, so a
    // link counts as not in use.
    int fd = FsOps().open(linuxPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0);
    if (fd < 0)
        return false;   // unreadable: no open of ours can be told apart
    bool inUse = FsOps().lock(fd, SYS_FS_LOCK_PROBE, SYS_FS_SHARE_LOCK_BASE, SYS_FS_SHARE_LOCK_BYTES) == 1;
    FsOps().close(fd);
    return inUse;
}

bool FsAttributes(const char* linuxPath, uint32_t* attributes, SysFsStat* target) {
    SysFsStat st;
    int result = FsOps().stat(linuxPath, false, &st);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    uint32_t attrs = 0;
    if (st.type == SYS_FS_TYPE_LINK) {
        // A link is a reparse point; what it points at decides the rest.
        attrs |= SYS_FILE_ATTRIBUTE_REPARSE_POINT;
        SysFsStat resolved;
        if (FsOps().stat(linuxPath, true, &resolved) == 0)
            st = resolved;
        else
            st.type = SYS_FS_TYPE_FILE;   // dangling: a file that cannot be opened
    }
    if (st.type == SYS_FS_TYPE_DIR)
        attrs |= SYS_FILE_ATTRIBUTE_DIRECTORY;
    else if (st.type != SYS_FS_TYPE_FILE)
        attrs |= SYS_FILE_ATTRIBUTE_SYSTEM;
    if (!(st.permissions & 0200))
        attrs |= SYS_FILE_ATTRIBUTE_READONLY;
    std::string name = LastComponent(linuxPath);
    // The dot is looked for in the link's own name, not its target's; "." and ".." are not hidden.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attrs |= SYS_FILE_ATTRIBUTE_HIDDEN;
    if (!attrs)
        attrs = SYS_FILE_ATTRIBUTE_NORMAL;
    *attributes = attrs;
    if (target)
        *target = st;
    return true;
}

uint64_t FsNsToFileTime(int64_t unixNs) {
    int64_t ticks = unixNs / 100;
    // Division truncates towards zero, so this rounds down: -150 ns gives -1, then -2 ticks.
    if (unixNs % 100 < 0)
        --ticks;
    if (ticks < -int64_t(SYS_FILETIME_UNIX_EPOCH))
        return 0;
    return SYS_FILETIME_UNIX_EPOCH + uint64_t(ticks);
}
