// Install folders: made level by level and removed again as far as they
// were made, tested, validated and proposed.
#include "core/error/error.h"
#include "base/os/install/install.h"
#include "base/os/install/install_internal.h"
#include "base/os/oscall.h"
#include "base/os/ospath.h"
#include "base/os/osreg.h"
#include "base/os/oswindow.h"
#include "base/rtl/program/path.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/shell/shell.h"
#include "sys/sysinfo/sysinfo.h"
#include "sys/user/dialog.h"

namespace {

const char16_t SCRATCH_FILE[] = u"_temp$.dat";
// Free space is counted in decimal megabytes, so 1999999999 bytes come out as 1999 and not 2000.
constexpr uint64_t SPACE_UNIT = 1000000;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// The full path without trailing separators (a root keeps its own).
bool FullFolderPath(const char16_t* path, char16_t* full) {
    // On failure the callers read the last error, so nothing may come between that could change
    // it.
    if (!PathFromString(full, path, SYS_MAX_PATH))
        return false;
    uint32_t length = StrLen(full);
    // "/a//" becomes "/a", while "/" stays because of its length and "C:\" because of the colon
    // before its separator.
    while (length > 1 && IsSeparator(full[length - 1]) && full[length - 2] != u':')
        full[--length] = 0;
    return true;
}

bool IsFolder(const char16_t* path) {
    uint32_t attributes = SysGetFileAttributes(path);
    // The invalid value is a failure mark and not a set of flags, so it has to be ruled out before
    // the directory bit is looked at.
    return attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY);
}

// The folder part of a file path, without its trailing separator.
void FolderOf(const char16_t* path, char16_t* folder, uint32_t chars) {
    // Callers pass the same buffer as path and folder to climb one level in place.
    PathGetDir(folder, path, chars);
    uint32_t length = StrLen(folder);
    if (length > 1 && IsSeparator(folder[length - 1]) && folder[length - 2] != u':')
        folder[length - 1] = 0;
}

// The folder test of the proposal: made, written and taken away again.
bool FolderUsable(const char16_t* folder) {
    // The test writes the full path back into its argument, so it works on a copy.
    char16_t path[SYS_MAX_PATH];
    char16_t created[SYS_MAX_PATH] = {};
    StrCopy(path, folder, SYS_MAX_PATH);
    uint32_t error = InstallTestFolder(SYS_MAX_PATH, path, created);
    // Removal runs after a failure too: the folder may have been made and only the scratch file
    // refused.
    InstallRemoveCreatedFolder(path, created);
    return error == 0;
}

bool TryCandidate(const char16_t* base, uint32_t chars, char16_t* folder) {
    // An empty base would turn the candidate into the bare product name, so it is turned down
    // before the path is combined.
    if (!base[0])
        return false;
    char16_t candidate[SYS_MAX_PATH];
    PathCombine(candidate, base, IInStrGetLocalizedGameName(), SYS_MAX_PATH);
    if (!FolderUsable(candidate))
        return false;
    // The result is written only for a usable candidate, so a failed try leaves the caller's
    // buffer alone.
    StrCopy(folder, candidate, chars);
    return true;
}

}  // namespace

// Returns 0 or an error number. The topmost level made here goes to "created", which stays empty
// if the whole path was there already. With "/opt" present, "/opt/a/b" gives "/opt/a", which is
// what InstallRemoveCreatedFolder needs to know where to stop.
uint32_t InstallCreateFolder(const char16_t* path, char16_t* created, uint32_t chars) {
    ASSERT(path);
    ASSERT(created);
    ASSERT(chars);
    created[0] = 0;
    char16_t full[SYS_MAX_PATH];
    if (!FullFolderPath(path, full)) {
        uint32_t error = SysGetLastError();
        // A failure without an error number must not be returned as 0, which means success.
        return error ? error : SYS_ERROR_PATH_NOT_FOUND;
    }
    // Level by level from the top, so that the first level made is known.
    uint32_t length = StrLen(full);
    char16_t drive[SYS_MAX_PATH];
    PathSplit(full, drive, nullptr, nullptr, nullptr);
    // The drive and the separators after it are not levels that can be made, so the loop begins at
    // the first name.
    uint32_t start = StrLen(drive);
    while (start < length && IsSeparator(full[start]))
        ++start;
    // The end position itself is included, since the last level is closed by the terminator and
    // not by a separator.
    for (uint32_t end = start; end <= length; ++end) {
        if (end < length && !IsSeparator(full[end]))
            continue;
        // Happens for a bare root such as "C:\", where no name follows. Nothing is made and the
        // result is 0.
        if (end == start)
            continue;
        char16_t saved = full[end];
        // The path is cut off after the current level in place, and the character is put back
        // before the loop goes on.
        full[end] = 0;
        uint32_t error = 0;
        if (!IsFolder(full)) {
            if (SysCreateDirectory(full)) {
                // Only folders made here get the mode; those found on disk keep theirs.
                InstallSetCreatedMode(full, INSTALL_MODE_FOLDER);
                if (!created[0])
                    StrCopy(created, full, chars);
            } else if (end == length && !IsFolder(full)) {   // one made meanwhile is someone else's
                // Only the last level's failure counts: the one of a level
                // above shows again, as "path not found", below it.
                error = SysGetLastError();
                if (!error)
                    error = SYS_ERROR_PATH_NOT_FOUND;
            }
        }
        full[end] = saved;
        if (error) {
            if (created[0]) {
                char16_t made[SYS_MAX_PATH];
                StrCopy(made, full, SYS_MAX_PATH);
                made[end] = 0;
                // The failed level does not exist, so removal has to begin at its parent. If
                // "/opt/a" was made and "/opt/a/b" failed, it starts at "/opt/a".
                FolderOf(made, made, SYS_MAX_PATH);
                InstallRemoveCreatedFolder(made, created);
                created[0] = 0;
            }
            return error;
        }
        // Runs of separators count as one, so "a//b" has no empty level between its names.
        while (end + 1 < length && IsSeparator(full[end + 1]))
            ++end;
    }
    return 0;
}

// Removes from "path" upwards until "created" itself is gone, and stops at the first level that
// cannot be removed, such as one that has gained files. An empty "created" means that nothing was
// made and nothing is touched.
void InstallRemoveCreatedFolder(const char16_t* path, const char16_t* created) {
    ASSERT(path);
    ASSERT(created);
    if (!created[0])
        return;
    char16_t dir[SYS_MAX_PATH];
    if (!FullFolderPath(path, dir))
        return;
    const uint32_t top = StrLen(created);
    // Matching the text is not enough: with "/opt/a" made, "/opt/ab" has the same beginning but
    // goes on with "b" instead of a separator, and is left alone.
    if (StrCmp(dir, created, top) != 0 || (dir[top] && !IsSeparator(dir[top])))
        return;   // not below what was made
    for (;;) {
        uint32_t attributes = SysGetFileAttributes(dir);
        // A link or a plain file in place of a folder ends the walk, as it is not what
        // InstallCreateFolder made.
        if (attributes == SYS_INVALID_FILE_ATTRIBUTES || !(attributes & SYS_FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & SYS_FILE_ATTRIBUTE_REPARSE_POINT) || !SysRemoveDirectory(dir))
            return;
        // The level just removed was the topmost one made. Its parent was there before and stays,
        // even if it is empty.
        if (StrLen(dir) <= top)
            return;
        FolderOf(dir, dir, SYS_MAX_PATH);
        if (StrLen(dir) < top)
            return;
    }
}

// On success the folder is left in place and "path" holds its full form; on failure "path" is
// unchanged. "created" can be filled even when an error is returned, so the caller passes both to
// InstallRemoveCreatedFolder in either case.
uint32_t InstallTestFolder(uint32_t chars, char16_t* path, char16_t* created) {
    ASSERT(path);
    ASSERT(created);
    ASSERT(chars);
    created[0] = 0;
    if (!path[0])
        return SYS_ERROR_PATH_NOT_FOUND;
    char16_t full[SYS_MAX_PATH];
    if (!FullFolderPath(path, full)) {
        uint32_t error = SysGetLastError();
        return error ? error : SYS_ERROR_PATH_NOT_FOUND;
    }
    uint32_t error = InstallCreateFolder(full, created, chars);
    if (error)
        return error;
    char16_t scratch[SYS_MAX_PATH];
    PathCombine(scratch, full, SCRATCH_FILE, SYS_MAX_PATH);
    // Being able to make the folder does not prove that files can be made in it. The file is
    // deleted by closing it, which leaves the folder empty for a later removal.
    SysFile* file = SysCreateFile(scratch, SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE, SYS_CREATE_ALWAYS,
                                  SYS_FILE_FLAG_DELETE_ON_CLOSE);
    if (!file) {
        error = SysGetLastError();
        return error ? error : SYS_ERROR_ACCESS_DENIED;
    }
    SysCloseFile(file);
    StrCopy(path, full, chars);
    return 0;
}

bool InstallValidateFolder(SysHwnd owner, uint32_t chars, char16_t* path) {
    ASSERT(path);
    char16_t created[SYS_MAX_PATH] = {};
    char message[2048];
    // The empty message doubles as the sign that the folder is valid.
    message[0] = 0;
    uint32_t error = InstallTestFolder(chars, path, created);
    if (error) {
        char16_t systemText[512];
        uint32_t length = OsFormatErrorText(error, systemText, 512);
        // Trailing spaces go, so that exactly one stands before the number in "(3)".
        while (length && systemText[length - 1] == u' ')
            systemText[--length] = 0;
        StrPrintf(message, sizeof(message), "%s %S (%u)",
                  InstallGetText(error == SYS_ERROR_PATH_NOT_FOUND ? INSTALL_TEXT_INVALID_FOLDER
                                                                   : INSTALL_TEXT_CANNOT_CREATE),
                  systemText, error);
    } else {
        SysOsVersion version;
        SysGetOsVersion(&version);
        const uint32_t required =
            version.platformId == SYS_VER_PLATFORM_WIN32_WINDOWS ? INSTALL_SPACE_MB_9X : INSTALL_SPACE_MB_NT;
        // Measured while the tested folder still exists, hence before the removal below.
        uint64_t available = OsGetDiskFreeSpace(path) / SPACE_UNIT;
        if (available < required)
            StrPrintf(message, sizeof(message), InstallGetText(INSTALL_TEXT_DISK_SPACE), required,
                      uint32_t(available));
    }
    InstallRemoveCreatedFolder(path, created);
    if (!message[0])
        return true;
    SysMessageBox(owner ? owner : OsWindowGetCurrent(), message, InstallGetText(INSTALL_TEXT_INVALID_FOLDER), SYS_MB_OK);
    return false;
}

void InstallGetDefaultFolder(uint32_t chars, char16_t* folder) {
    ASSERT(chars);
    ASSERT_MSG(folder, "directory");
    ASSERT(*IInStrGetLocalizedGameName());
    char16_t path[SYS_MAX_PATH];
    // The registered path names a file, so its folder is taken: "\games\Zavrenne\Zv" gives
    // "\games\Zavrenne". It is returned without a usability test.
    if (InstallGetRegistryPath(SYS_MAX_PATH, path)) {
        FolderOf(path, folder, chars);
        return;
    }

    // A copy of the program that is not the setup program installs where
    // it is.
    PathGetProgramPath(path, SYS_MAX_PATH);
    char16_t setup[SYS_MAX_PATH];
    char16_t setupFull[SYS_MAX_PATH];
    StrPrintf(setup, SYS_MAX_PATH, u"ZvSetup%s", PROGRAM_EXT);
    StrPrintf(setupFull, SYS_MAX_PATH, u"ZvSetupFull%s", PROGRAM_EXT);
    const char16_t* name = PathGetFileName(path);
    // The names are compared with their extension. If the program path is empty, the places below
    // are tried instead.
    if (path[0] && StrCmp(name, setup) != 0 && StrCmp(name, setupFull) != 0) {
        FolderOf(path, folder, chars);
        return;
    }

    char16_t base[SYS_MAX_PATH];
    if (InstallGetSpecialFolder(SYS_SHELL_FOLDER_PROGRAM_FILES, SYS_MAX_PATH, base) &&
        TryCandidate(base, chars, folder))
        return;
    if (PathGetPersonalDir(base, SYS_MAX_PATH) && TryCandidate(base, chars, folder))
        return;
    SysKey* key = OsRegOpenKey(SYS_HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows\\CurrentVersion", SYS_KEY_READ);
    OsRegReadString(key, u"ProgramFilesDir", SYS_MAX_PATH, base);
    OsRegCloseKey(key);
    if (TryCandidate(base, chars, folder))
        return;
    // The last resort is proposed without being tested.
    PathCombine(folder, u"C:\\", IInStrGetLocalizedGameName(), chars);
}
