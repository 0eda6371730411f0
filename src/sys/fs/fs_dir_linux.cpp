// Names and folders: delete, move, folders, attributes, searches, the
// current and temporary folders, full paths and free space.
#include "sys/fs/fs.h"

#include "sys/fs/fs_internal.h"
#include "sys/fs/fs_path.h"
#include "sys/text/utf.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>

// State of one search. It owns the open folder handle: SysFindFirstFile creates it, and
// SysFindClose closes the handle and frees the record.
struct SysFind {
    void* dir;
    std::string folder;      // Linux path of the folder, ending in "/"
    std::u16string pattern;
};

namespace {

constexpr size_t COPY_CHUNK = 64 * 1024;

// Runs a wide-path operation on a narrow path.
template <typename Op>
auto WithWide(const char* path, Op op, decltype(op(nullptr)) failure) -> decltype(op(nullptr)) {
    if (!path) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return failure;
    }
    // This buffer lives only until op returns, so op must not keep the pointer.
    char16_t wide[SYS_MAX_PATH];
    if (uint32_t error = SysFsPathToWide(path, wide, SYS_MAX_PATH)) {
        SysSetLastError(error);
        return failure;
    }
    return op(wide);
}

// Copies a file to a new name on another file system, keeping its
// permissions and last-write time, then deletes the source.
bool MoveByCopy(const char* from, const char* to, const SysFsStat& source) {
    const SysFsOps& ops = FsOps();
    int in = ops.open(from, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (in < 0)
        return FsFail(FsErrorForPath(in, from));
    // O_EXCL makes the open fail if the target name exists by now, so the copy cannot overwrite a
    // file that appeared after the rename was tried.
    int out = ops.open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                       source.permissions & 0777);
    if (out < 0) {
        ops.close(in);
        return FsFail(out == -EEXIST ? SYS_ERROR_ALREADY_EXISTS : FsErrorForPath(out, to));
    }
    std::string buffer(COPY_CHUNK, '\0');
    int result = 0;
    for (uint64_t offset = 0;;) {
        int64_t n = ops.pread(in, buffer.data(), COPY_CHUNK, offset);
        // Zero is the end of the file and leaves result at 0; a negative count is an errno and is
        // kept as the result.
        if (n <= 0) {
            result = int(n);
            break;
        }
        // A write may take less than it was given. With n = 65536 and a first write of 40000, the
        // next one asks for 25536 bytes at offset + 40000. A write of 0 bytes is turned into
        // ENOSPC, since otherwise this loop would never end.
        for (int64_t done = 0; done < n && result == 0;) {
            int64_t w = ops.pwrite(out, buffer.data() + done, size_t(n - done), offset + done);
            if (w < 0)
                result = int(w);
            else if (w == 0)
                result = -ENOSPC;
            else
                done += w;
        }
        if (result < 0)
            break;
        offset += uint64_t(n);
    }
    // The time is set after the last write, because writing would move it again.
    if (result == 0)
        result = ops.setWriteTime(out, source.lastWriteNs);
    // Flushed while the source still exists, so an error that shows up only here still stops the
    // delete below.
    if (result == 0)
        result = ops.flush(out);
    // The target is closed on failure too, but an earlier error wins over the one from close,
    // which is often just a consequence.
    int closed = ops.close(out);
    if (result == 0)
        result = closed;
    ops.close(in);
    // The source goes last, once data, time, flush and close have all succeeded. After a failure
    // the new file is removed instead, and the source name is still there.
    if (result == 0)
        result = ops.unlink(from);
    if (result < 0) {
        ops.unlink(to);
        return FsFail(SysErrorFromErrno(-result));
    }
    return true;
}

// Renames without replacing, on file systems that cannot do it in one call:
// a hard link fails on an existing name by itself; folders (which cannot be
// linked) are checked first and then renamed.
int RenameNoReplaceFallback(const char* from, const char* to, const SysFsStat& source) {
    const SysFsOps& ops = FsOps();
    if (source.type != SYS_FS_TYPE_DIR) {
        // The link gives the file its second name in one step and fails with EEXIST if that name
        // is taken; only then is the old name dropped.
        int result = ops.link(from, to);
        if (result == 0)
            return ops.unlink(from);
        // These three errors say that a hard link cannot be made here, so the check and rename
        // below are tried. Others, such as EEXIST or EXDEV, are final and go back to MoveLinux,
        // which knows what to do with them.
        if (result != -EPERM && result != -EOPNOTSUPP && result != -EMLINK)
            return result;
    }
    SysFsStat target;
    // Links are not followed, so even a dangling link at the target counts as an existing name.
    if (ops.stat(to, false, &target) == 0)
        return -EEXIST;
    return ops.rename(from, to, false);
}

// Tries the cheapest way first: a rename that refuses to replace, then the fallback for file
// systems without such a rename, then a copy when the names lie on different file systems. The
// source is looked up without following links, so a link is moved itself and not what it points
// at.
bool MoveLinux(const char* from, const char* to) {
    const SysFsOps& ops = FsOps();
    SysFsStat source;
    int result = ops.stat(from, false, &source);
    if (result < 0)
        return FsFail(FsErrorForPath(result, from));
    if (source.type == SYS_FS_TYPE_FILE && FsFileInUse(from))
        return FsFail(SYS_ERROR_SHARING_VIOLATION);
    result = ops.rename(from, to, true);
    // EINVAL is taken to mean that the non-replacing rename is not supported. If the move itself
    // is invalid, such as a folder into its own subfolder, the plain rename in the fallback
    // reports the error again.
    if (result == -EINVAL)
        result = RenameNoReplaceFallback(from, to, source);
    // Only regular files are copied across file systems; for a folder or a link EXDEV is reported
    // to the caller.
    if (result == -EXDEV && source.type == SYS_FS_TYPE_FILE)
        return MoveByCopy(from, to, source);
    if (result == -EEXIST || result == -ENOTEMPTY)
        return FsFail(SYS_ERROR_ALREADY_EXISTS);
    // The source was found above, so ENOENT here most likely concerns the target: the error is
    // worked out from the target path, and a missing target folder gives "path not found".
    if (result < 0)
        return FsFail(FsErrorForPath(result, to));
    return true;
}

// Fills data for one entry of a search; false when it is to be skipped.
bool FillFindData(SysFind* find, const char* name, SysFindData* data) {
    // Backslash is a separator in the wide paths, so a Linux name containing one could not be
    // handed back to the other calls as a single name.
    if (std::strchr(name, '\\'))
        return false;
    std::u16string wide;
    // Names that are not valid UTF-8 are skipped, as are those that would not fit in SYS_MAX_PATH
    // units with their terminator.
    if (!SysUtf8ToUtf16(name, std::strlen(name), &wide) || wide.size() >= SYS_MAX_PATH)
        return false;
    // Matching comes before FsAttributes, so names outside the pattern cost no stat call.
    if (!SysFsMatchPattern(find->pattern.c_str(), wide.c_str()))
        return false;
    std::string path = find->folder + name;
    uint32_t attributes;
    SysFsStat st;
    if (!FsAttributes(path.c_str(), &attributes, &st))
        return false;   // gone since the folder was read
    data->attributes = attributes;
    data->creationTime = FsNsToFileTime(st.birthNs);
    data->lastWriteTime = FsNsToFileTime(st.lastWriteNs);
    // For a link st describes the target, so this is the target's size; folders report 0.
    data->size = st.type == SYS_FS_TYPE_DIR ? 0 : st.size;
    std::memcpy(data->name, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return true;
}

// The next matching entry; false with the last error set at the end.
bool FindNext(SysFind* find, SysFindData* data) {
    // Linux names have at most 255 bytes on the usual file systems, which leaves one for the
    // terminator. An entry reported as too long is passed over and does not end the search.
    char name[256];
    for (;;) {
        int n = FsOps().readDir(find->dir, name, sizeof(name));
        if (n == 0)
            return FsFail(SYS_ERROR_NO_MORE_FILES);
        if (n < 0) {
            if (n == -ENAMETOOLONG)
                continue;
            return FsFail(SysErrorFromErrno(-n));
        }
        if (FillFindData(find, name, data))
            return true;
    }
}

bool IsSlash(char16_t c) { return c == u'\\' || c == u'/'; }

bool CurrentDirectory(std::u16string* out) {
    char buffer[4096];
    int result = FsOps().getCwd(buffer, sizeof(buffer));
    // getcwd reports ERANGE when the path does not fit in the buffer, which is passed on as a name
    // that is too long.
    if (result < 0)
        return FsFail(result == -ERANGE ? SYS_ERROR_FILENAME_EXCED_RANGE : SysErrorFromErrno(-result));
    if (uint32_t error = SysFsPathFromLinux(buffer, out))
        return FsFail(error);
    return true;
}

// Gives out a path the way the path getters promise.
uint32_t CopyOut(const std::u16string& path, char16_t* buffer, uint32_t chars) {
    // A path that fits returns its length without the terminator, otherwise the size needed with
    // it. For the 4 units of "\a\b", a buffer of 5 gives 4 and a buffer of 4 gives 5. With a real
    // buffer, a result below chars therefore means success. A null buffer just asks for the size.
    if (path.size() + 1 > chars || !buffer)
        return uint32_t(path.size() + 1);
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
    return uint32_t(path.size());
}

}  // namespace

bool SysDeleteFile(const char16_t* path) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    const SysFsOps& ops = FsOps();
    SysFsStat st;
    // Links are not followed: the link itself is deleted, and the read-only and in-use checks
    // below do not apply to it.
    int result = ops.stat(linuxPath, false, &st);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    if (st.type == SYS_FS_TYPE_DIR)
        return FsFail(SYS_ERROR_ACCESS_DENIED);
    if (st.type == SYS_FS_TYPE_FILE) {
        // Linux asks for write permission on the folder, not on the file, when a name is removed.
        // The check has to be made here for a read-only file to be refused.
        if (!(st.permissions & 0200))
            return FsFail(SYS_ERROR_ACCESS_DENIED);   // read-only
        if (FsFileInUse(linuxPath))
            return FsFail(SYS_ERROR_SHARING_VIOLATION);
    }
    result = ops.unlink(linuxPath);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    return true;
}

bool SysDeleteFile(const char* path) {
    return WithWide(path, [](const char16_t* p) { return SysDeleteFile(p); }, false);
}

bool SysMoveFile(const char16_t* from, const char16_t* to) {
    char linuxFrom[SYS_FS_LINUX_PATH_BYTES];
    char linuxTo[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(from, linuxFrom) || !FsToLinux(to, linuxTo))
        return false;
    return MoveLinux(linuxFrom, linuxTo);
}

bool SysMoveFile(const char* from, const char* to) {
    // The calls are nested so that both wide buffers are still alive when the wide overload runs.
    return WithWide(from, [to](const char16_t* wideFrom) {
        return WithWide(to, [wideFrom](const char16_t* wideTo) { return SysMoveFile(wideFrom, wideTo); },
                        false);
    }, false);
}

bool SysCreateDirectory(const char16_t* path) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    int result = FsOps().mkdir(linuxPath, 0777);
    // For mkdir ENOENT means that a folder above the new one is missing, so no look at the parent
    // is needed.
    if (result == -ENOENT)
        return FsFail(SYS_ERROR_PATH_NOT_FOUND);
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    return true;
}

bool SysCreateDirectory(const char* path) {
    return WithWide(path, [](const char16_t* p) { return SysCreateDirectory(p); }, false);
}

bool SysRemoveDirectory(const char16_t* path) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    const SysFsOps& ops = FsOps();
    int result = ops.rmdir(linuxPath);
    if (result == -ENOTDIR) {
        // The name itself is no folder (a link to a folder goes like a
        // folder's name would), or a folder on the way is missing.
        SysFsStat st, target;
        // Looked up without following links: if even this fails, the trouble lies in a folder on
        // the way and not in the last name.
        if (ops.stat(linuxPath, false, &st) < 0)
            return FsFail(SYS_ERROR_PATH_NOT_FOUND);
        // rmdir does not accept a link, so the link is unlinked; the folder it points at stays as
        // it is.
        if (st.type == SYS_FS_TYPE_LINK && ops.stat(linuxPath, true, &target) == 0 &&
            target.type == SYS_FS_TYPE_DIR)
            result = ops.unlink(linuxPath);
        else
            return FsFail(SYS_ERROR_DIRECTORY);
    }
    // A folder that is not empty may be reported with either errno; both are brought to one, so
    // the caller sees a single error.
    if (result == -EEXIST)
        result = -ENOTEMPTY;
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    return true;
}

bool SysRemoveDirectory(const char* path) {
    return WithWide(path, [](const char16_t* p) { return SysRemoveDirectory(p); }, false);
}

uint32_t SysGetFileAttributes(const char16_t* path) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    uint32_t attributes;
    // attributes is set only when FsAttributes succeeds, and the early return keeps it from being
    // read otherwise.
    if (!FsToLinux(path, linuxPath) || !FsAttributes(linuxPath, &attributes, nullptr))
        return SYS_INVALID_FILE_ATTRIBUTES;
    return attributes;
}

uint32_t SysGetFileAttributes(const char* path) {
    return WithWide(path, [](const char16_t* p) { return SysGetFileAttributes(p); },
                    SYS_INVALID_FILE_ATTRIBUTES);
}

// Only the read-only bit has an effect; other bits are ignored without an error. Setting it clears
// all write bits, clearing it gives back just the owner's: 0666 becomes 0444 and then 0644, not
// 0666 again. The current mode is read through a link, from its target.
bool SysSetFileAttributes(const char16_t* path, uint32_t attributes) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    SysFsStat st;
    int result = FsOps().stat(linuxPath, true, &st);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    uint32_t permissions = (attributes & SYS_FILE_ATTRIBUTE_READONLY) ? st.permissions & ~0222u
                                                                      : st.permissions | 0200u;
    // With nothing to change chmod is left out; it would fail for a caller who does not own the
    // file.
    if (permissions == st.permissions)
        return true;
    result = FsOps().chmod(linuxPath, permissions);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    return true;
}

bool SysSetFileAttributes(const char* path, uint32_t attributes) {
    return WithWide(path, [attributes](const char16_t* p) { return SysSetFileAttributes(p, attributes); },
                    false);
}

// Describes the name itself: for a link the permissions are the link's own, not the target's. Both
// outputs are written only on success.
bool SysGetFilePermissions(const char16_t* path, uint32_t* permissions, bool* isLink) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    SysFsStat st;
    int result = FsOps().stat(linuxPath, false, &st);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    *permissions = st.permissions;
    *isLink = st.type == SYS_FS_TYPE_LINK;
    return true;
}

bool SysSetFilePermissions(const char16_t* path, uint32_t permissions) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    int result = FsOps().chmod(linuxPath, permissions);
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    return true;
}

SysFind* SysFindFirstFile(const char16_t* pattern, SysFindData* data) {
    if (!pattern || !data) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Split into the folder (with its separator) and the name pattern.
    size_t length = 0;
    size_t nameStart = 0;
    for (; pattern[length]; ++length) {
        // Accepts at most SYS_MAX_PATH - 1 units, which leaves room for the terminator.
        if (length + 1 >= SYS_MAX_PATH) {
            SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        // The name starts after the last separator, or after a drive colon: "a\b*" splits into
        // "a\" and "b*", "c:*.txt" into "c:" and "*.txt".
        if (IsSlash(pattern[length]) || (length == 1 && pattern[1] == u':'))
            nameStart = length + 1;
    }
    std::u16string name(pattern + nameStart, length - nameStart);
    // A pattern ending in a separator names nothing to look for; it is refused before the folder
    // is opened.
    if (name.empty()) {
        SysSetLastError(SYS_ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    for (char16_t c : name) {
        // "*" and "?" pass as wildcards. A drive colon was cut off with the folder, so a colon
        // found here is inside the name.
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u':') {
            SysSetLastError(SYS_ERROR_INVALID_NAME);
            return nullptr;
        }
    }
    // Without a folder part the search runs in the current folder.
    std::string folder = ".";
    if (nameStart) {
        std::u16string folderPart(pattern, nameStart);
        char linuxFolder[SYS_FS_LINUX_PATH_BYTES];
        if (!FsToLinux(folderPart.c_str(), linuxFolder))
            return nullptr;
        folder = linuxFolder;
    }
    void* dir = nullptr;
    int result = FsOps().openDir(folder.c_str(), &dir);
    if (result < 0) {
        SysSetLastError(result == -ENOENT || result == -ENOTDIR ? SYS_ERROR_PATH_NOT_FOUND
                                                                 : SysErrorFromErrno(-result));
        return nullptr;
    }
    // FillFindData appends entry names directly to the folder, so the separator must be there.
    if (folder.back() != '/')
        folder += '/';
    auto* find = new SysFind{dir, std::move(folder), std::move(name)};
    // The first match is fetched at once, so a search that is handed out comes with data already
    // filled in.
    if (!FindNext(find, data)) {
        // Saved first, because closing and freeing might change the last error. Reaching the end
        // without one match is reported as "file not found", while SysFindNextFile reports "no
        // more files".
        uint32_t error = SysGetLastError();
        FsOps().closeDir(find->dir);
        delete find;
        SysSetLastError(error == SYS_ERROR_NO_MORE_FILES ? SYS_ERROR_FILE_NOT_FOUND : error);
        return nullptr;
    }
    return find;
}

// The end of the search does not release it; the caller still has to call SysFindClose.
bool SysFindNextFile(SysFind* find, SysFindData* data) {
    if (!find)
        return FsFail(SYS_ERROR_INVALID_HANDLE);
    if (!data)
        return FsFail(SYS_ERROR_INVALID_PARAMETER);
    return FindNext(find, data);
}

bool SysFindClose(SysFind* find) {
    if (!find)
        return FsFail(SYS_ERROR_INVALID_HANDLE);
    // The record is freed even when closing reports an error, so the pointer must not be used
    // again in either case.
    int result = FsOps().closeDir(find->dir);
    delete find;
    if (result < 0)
        return FsFail(SysErrorFromErrno(-result));
    return true;
}

uint32_t SysGetFullPathName(const char16_t* path, char16_t* buffer, uint32_t chars,
                            char16_t** filePart) {
    if (filePart)
        *filePart = nullptr;
    if (!path) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!path[0]) {
        SysSetLastError(SYS_ERROR_INVALID_NAME);
        return 0;
    }
    std::u16string cwd;
    // "c:x" without a separator after the colon is not absolute. The tests run from left to right,
    // so path[2] is read only after a colon at path[1] and stays within the string.
    bool absolute = (IsSlash(path[0])) || (path[0] && path[1] == u':' && IsSlash(path[2]));
    // The current folder is fetched only for a relative path, so an absolute one still works when
    // that folder cannot be read.
    if (!absolute && !CurrentDirectory(&cwd))
        return 0;
    std::u16string full;
    SysFsFullPath(path, cwd, &full);
    uint32_t result = CopyOut(full, buffer, chars);
    // CopyOut returns exactly the length only when it has copied, so filePart never points into an
    // unfilled buffer. For "\a\b" it points at "b"; after a trailing separator there is no file
    // part and it stays null.
    if (result == full.size() && filePart && full.back() != u'\\')
        *filePart = buffer + full.rfind(u'\\') + 1;
    return result;
}

uint32_t SysGetCurrentDirectory(char16_t* buffer, uint32_t chars) {
    std::u16string cwd;
    if (!CurrentDirectory(&cwd))
        return 0;
    return CopyOut(cwd, buffer, chars);
}

bool SysSetCurrentDirectory(const char16_t* path) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (!FsToLinux(path, linuxPath))
        return false;
    int result = FsOps().chdir(linuxPath);
    // chdir gives ENOTDIR both for a last name that is no folder and for a file used as a folder
    // on the way. Only in the first case does the stat succeed.
    if (result == -ENOTDIR) {
        SysFsStat st;
        return FsFail(FsOps().stat(linuxPath, true, &st) == 0 ? SYS_ERROR_DIRECTORY
                                                               : SYS_ERROR_PATH_NOT_FOUND);
    }
    if (result < 0)
        return FsFail(FsErrorForPath(result, linuxPath));
    return true;
}

uint32_t SysGetTempPath(char16_t* buffer, uint32_t chars) {
    std::u16string path;
    const char* tmp = std::getenv("TMPDIR");
    SysFsStat st;
    // TMPDIR counts only if it is absolute, convertible, short enough and an existing folder. The
    // length test leaves room for the separator added below and the terminator: at most
    // SYS_MAX_PATH - 2 units, plus two.
    if (!tmp || tmp[0] != '/' || SysFsPathFromLinux(tmp, &path) != 0 ||
        path.size() + 1 >= SYS_MAX_PATH || FsOps().stat(tmp, true, &st) < 0 ||
        st.type != SYS_FS_TYPE_DIR)
        path = u"\\tmp";
    if (path.back() != u'\\')
        path += u'\\';
    return CopyOut(path, buffer, chars);
}

bool SysGetDiskFreeSpace(const char16_t* path, uint64_t* availableToCaller,
                         uint64_t* totalBytes, uint64_t* totalFreeBytes) {
    // A null path asks about the current folder.
    char linuxPath[SYS_FS_LINUX_PATH_BYTES] = ".";
    if (path && !FsToLinux(path, linuxPath))
        return false;
    std::string probe = linuxPath;
    uint64_t available = 0, total = 0, free = 0;
    for (;;) {
        int result = FsOps().statFs(probe.c_str(), &available, &total, &free);
        if (result == 0)
            break;
        // A folder not made yet: its file system is that of the nearest
        // folder above it.
        while (probe.size() > 1 && probe.back() == '/')
            probe.pop_back();
        size_t slash = probe.rfind('/');
        // Only a missing name sends the search upwards. Once "." or "/" has failed there is
        // nothing above to try, and the error is worked out from the caller's own path, not from
        // the shortened one.
        if (result != -ENOENT || probe == "." || probe == "/")
            return FsFail(FsErrorForPath(result, linuxPath));
        // Each round drops one component, so the loop ends: "a/b" becomes "a" and then ".", "/m/a"
        // becomes "/m" and then "/".
        probe = slash == std::string::npos ? "." : slash == 0 ? "/" : probe.substr(0, slash);
    }
    if (availableToCaller)
        *availableToCaller = available;
    if (totalBytes)
        *totalBytes = total;
    if (totalFreeBytes)
        *totalFreeBytes = free;
    return true;
}
