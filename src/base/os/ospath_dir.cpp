// Paths of the system: the program's, the user's and the temporary folder,
// and folders made and removed.
#include "core/error/error.h"
#include "base/os/oscall.h"
#include "base/os/ospath.h"
#include "base/os/ospath_internal.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"

namespace {

// Cuts a full path to its folder: at its last separator, keeping a
// separator that is the root's ("\" or "C:\").
void CutToFolder(char16_t* path) {
    // The name found is a pointer into path, so its offset is where to cut. In "C:\a\b.txt" the
    // name starts at 5 and the drive takes 2, so the separator at 4 goes too and "C:\a" is left.
    // In "C:\f.txt" the cut is at 3, not past root + 1, and "C:\" keeps its separator.
    char16_t* name = PathGetFileName(path);
    size_t cut = size_t(name - path);
    size_t root = PathDriveLength(path);
    if (cut > root + 1 && PathIsSlash(path[cut - 1]))
        --cut;
    path[cut] = 0;
}

// Drops trailing separators, but not the root's.
void TrimSeparators(char16_t* path) {
    size_t length = StrLen(path);
    size_t root = PathDriveLength(path);
    while (length > root + 1 && PathIsSlash(path[length - 1]))
        path[--length] = 0;
}

}  // namespace

void PathGetProgramPath(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    // Emptied first, so that the early return below hands back an empty string, which callers test
    // for.
    dst[0] = 0;
    char16_t module[SYS_MAX_PATH];
    uint32_t length = OsGetModuleFileName(module, SYS_MAX_PATH);
    // A length equal to the buffer's size means the name was cut, so it counts as a failure just
    // like 0.
    if (!length || length >= SYS_MAX_PATH) {
        LogMsg(LOG_SEVERITY_ERROR, "GetModuleName() failed %#x", SysGetLastError());
        return;
    }
    length = OsGetFullPathName(module, dst, dstChars, nullptr);
    if (!length || length >= dstChars) {
        // A result that is too long comes back as a length, so the error is set here for the log
        // line. After a 0 the call's own error is kept.
        if (length)
            SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        LogMsg(LOG_SEVERITY_ERROR, "GetFullPathName() failed %#x", SysGetLastError());
        dst[0] = 0;
    }
}

void PathSetCurrentToProgramDir() {
    char16_t path[SYS_MAX_PATH];
    PathGetProgramPath(path, SYS_MAX_PATH);
    // The failure has already been logged, and the current folder stays as it was.
    if (!path[0])
        return;
    CutToFolder(path);
    OsSetCurrentDirectory(path);
}

uint32_t PathGetPersonalDir(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    uint32_t length = OsGetPersonalFolder(dst, dstChars);
    if (!length) {
        LogMsg(LOG_SEVERITY_ERROR, "GetPersonalDir() failed %#x", SysGetLastError());
        dst[0] = 0;
    }
    return length;
}

void PathGetTempDir(char16_t* dst, uint32_t dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    uint32_t length = OsGetTempPath(dst, dstChars);
    // A folder that does not fit is replaced by the fallback, itself cut to dstChars.
    if (!length || length >= dstChars)
        StrCopy(dst, PATH_TEMP_FALLBACK, dstChars);
}

uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags) {
    ASSERT(path);
    char16_t full[SYS_MAX_PATH];
    if (!PathFromString(full, path, SYS_MAX_PATH)) {
        if (!(flags & PATH_CREATE_OS_ERRORS))
            return PATH_CREATE_FAILED;
        uint32_t error = SysGetLastError();
        // With PATH_CREATE_OS_ERRORS a 0 would read as success, so a failure that left no error
        // code is reported as a path not found.
        return error ? error : SYS_ERROR_PATH_NOT_FOUND;
    }
    if (flags & PATH_CREATE_FILE_PATH)
        CutToFolder(full);
    // Must come before the levels are made. With "a\b\" the loop would otherwise make "a\b"
    // itself, and the last call would then find it existing and report that under
    // PATH_CREATE_MUST_BE_NEW.
    TrimSeparators(full);

    if (flags & PATH_CREATE_ALL) {
        // Past the root (the drive or network share; on this machine the
        // leading separator), make each level in turn; only the last one's
        // outcome counts.
        size_t i = PathDriveLength(full);
        // Steps over the leading separators, so that the first cut below never leaves an empty
        // path or a bare drive.
        while (PathIsSlash(full[i]))
            ++i;
        for (; full[i]; ++i) {
            if (!PathIsSlash(full[i]))
                continue;
            // The path is ended here for one call and then joined again: "\a\b\c" makes "\a", then
            // "\a\b", and leaves the last level to the call after the loop.
            full[i] = 0;
            OsCreateDirectory(full);
            full[i] = u'\\';
        }
    }
    if (OsCreateDirectory(full))
        return PATH_CREATE_OK;
    uint32_t error = SysGetLastError();
    // The error is read before the attributes are asked for, since that call may replace it.
    // Attributes matter just when the name is taken, to tell a folder from a file.
    uint32_t attributes = error == SYS_ERROR_ALREADY_EXISTS ? OsGetFileAttributes(full) : SYS_INVALID_FILE_ATTRIBUTES;
    bool isDirectory = attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY);
    if (flags & PATH_CREATE_OS_ERRORS) {
        if (error == SYS_ERROR_ALREADY_EXISTS && isDirectory && !(flags & PATH_CREATE_MUST_BE_NEW))
            return PATH_CREATE_OK;
        return error;
    }
    if (error == SYS_ERROR_ACCESS_DENIED)
        return PATH_CREATE_ACCESS_DENIED;
    if (error != SYS_ERROR_ALREADY_EXISTS || attributes == SYS_INVALID_FILE_ATTRIBUTES)
        return PATH_CREATE_FAILED;
    if (!isDirectory)
        return PATH_CREATE_NOT_A_DIRECTORY;
    return (flags & PATH_CREATE_MUST_BE_NEW) ? PATH_CREATE_EXISTS : PATH_CREATE_OK;
}

void PathRemoveDirectory(const char16_t* path, uint32_t flags) {
    ASSERT(path);
    char16_t dir[SYS_MAX_PATH];
    // Copied as given and not made a full path, so that a relative path cannot climb above the
    // folders it names.
    StrCopy(dir, path, SYS_MAX_PATH);
    if (flags & PATH_REMOVE_FILE_PATH)
        CutToFolder(dir);
    TrimSeparators(dir);
    for (;;) {
        size_t root = PathDriveLength(dir);
        size_t length = StrLen(dir);
        if (length <= root || (length == root + 1 && PathIsSlash(dir[root])))
            return;   // nothing, or a root, is never removed
        uint32_t attributes = OsGetFileAttributes(dir);
        if (attributes == SYS_INVALID_FILE_ATTRIBUTES || !(attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & SYS_FILE_ATTRIBUTE_REPARSE_POINT))
            return;
        // Removing a folder that still holds something fails, and that is what ends the climb
        // through the parents.
        if (!OsRemoveDirectory(dir) || !(flags & PATH_REMOVE_EMPTY_PARENTS))
            return;
        // Up to the parent the path names, if it names one.
        char16_t* name = PathGetFileName(dir);
        if (name == dir)
            return;
        CutToFolder(dir);
        // Cutting a name off ".." or "." would not lead to its parent, so the climb ends there.
        if (StrCmp(PathGetFileName(dir), u"..") == 0 || StrCmp(PathGetFileName(dir), u".") == 0)
            return;
    }
}
