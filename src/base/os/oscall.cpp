/*
 * Forwards the platform layer's file-system calls to the Sys layer, so a plain wrapper's result
 * and last error are those of the call beneath it. The last four functions do work of their own:
 * they fetch a path, a size or a text and fit it to the caller's buffer, to one number or to one
 * line. Nothing is kept between calls.
 */
#include "base/os/oscall.h"

#include "core/error/error.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs_path.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"
#include "sys/shell/shell.h"

#include <string>


bool OsCreateDirectory(const char16_t* path) { return SysCreateDirectory(path); }

SysFile* OsCreateFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t flags) {
    return SysCreateFile(path, access, share, disposition, flags);
}

bool OsRemoveDirectory(const char16_t* path) { return SysRemoveDirectory(path); }

bool OsDeleteFile(const char16_t* path) { return SysDeleteFile(path); }

SysFind* OsFindFirstFile(const char16_t* pattern, SysFindData* data) { return SysFindFirstFile(pattern, data); }

bool OsFindNextFile(SysFind* find, SysFindData* data) { return SysFindNextFile(find, data); }

uint32_t OsGetCurrentDirectory(char16_t* dir, uint32_t chars) {
    ASSERT(dir);
    return SysGetCurrentDirectory(dir, chars);
}

bool OsSetCurrentDirectory(const char16_t* dir) {
    ASSERT(dir);
    return SysSetCurrentDirectory(dir);
}

uint32_t OsGetFileAttributes(const char16_t* path) { return SysGetFileAttributes(path); }

bool OsSetFileAttributes(const char16_t* path, uint32_t attributes) {
    return SysSetFileAttributes(path, attributes);
}

uint32_t OsGetFullPathName(const char16_t* path, char16_t* buffer, uint32_t chars, char16_t** filePart) {
    return SysGetFullPathName(path, buffer, chars, filePart);
}

uint32_t OsGetTempPath(char16_t* buffer, uint32_t chars) { return SysGetTempPath(buffer, chars); }

bool OsMoveFile(const char16_t* from, const char16_t* to) { return SysMoveFile(from, to); }

uint32_t OsGetModuleFileName(char16_t* dst, uint32_t chars) {
    // A path longer than this holds more than SYS_MAX_PATH characters anyway.
    char exe[4 * SYS_MAX_PATH];
    if (!SysGetProgramPath(exe, sizeof(exe))) {
        // SYS_ERROR_INSUFFICIENT_BUFFER tells the caller that dst is too small, which a larger dst
        // would cure. Running out of room in exe is not that case, so it is reported as an
        // overlong name.
        if (SysGetLastError() == SYS_ERROR_INSUFFICIENT_BUFFER)
            SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    std::u16string path;
    // The conversion hands back its error as a value, zero for success, so it has to be stored as
    // the last error here.
    if (uint32_t failure = SysFsPathFromLinux(exe, &path)) {
        SysSetLastError(failure);
        return 0;
    }
    // The terminator needs a unit too, so the longest path accepted has SYS_MAX_PATH - 1 units.
    if (path.size() >= SYS_MAX_PATH) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (!chars)
        return 0;
    StrCopy(dst, path.c_str(), chars);
    // A path of 10 units needs chars of 11. With chars 10 it is cut and 10 is returned, a value a
    // complete copy never gives.
    if (path.size() >= chars) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return chars;
    }
    return uint32_t(path.size());
}

uint32_t OsGetPersonalFolder(char16_t* dst, uint32_t chars) {
    ASSERT(chars >= SYS_MAX_PATH);
    if (!SysShellGetFolderPath(SYS_SHELL_FOLDER_PERSONAL | SYS_SHELL_FOLDER_CREATE, dst, chars)) {
        dst[0] = 0;
        return 0;
    }
    return StrLen(dst);
}

uint64_t OsGetDiskFreeSpace(const char16_t* path) {
    // The path names the root of its drive, so it ends in a separator.
    char16_t root[SYS_MAX_PATH + 1];
    StrCopy(root, path, SYS_MAX_PATH);
    unsigned length = StrLen(root);
    // The copy above stops at SYS_MAX_PATH and root has one unit more, so the separator fits. An
    // empty path becomes "\".
    if (!length || (root[length - 1] != u'\\' && root[length - 1] != u'/'))
        StrCat(root, u"\\", SYS_MAX_PATH + 1);
    uint64_t available = 0, total = 0, free = 0;
    if (!SysGetDiskFreeSpace(root, &available, &total, &free))
        return 0;
    return available < free ? available : free;
}

uint32_t OsFormatErrorText(uint32_t error, char16_t* dst, uint32_t chars) {
    uint32_t length = SysFormatErrorText(error, dst, chars);
    // Replaced one for one, so "\r\n" gives two blanks and the length stays right.
    for (uint32_t i = 0; i < length; ++i)
        if (dst[i] == u'\r' || dst[i] == u'\n')
            dst[i] = u' ';
    return length;
}

