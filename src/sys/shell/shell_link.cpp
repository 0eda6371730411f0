// Shell links and Internet shortcuts as small text files, and as desktop
// entries where Linux desktops look for launchers.
#include "sys/shell/shell.h"

#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/shell/shell_internal.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// Fails with the last error of the call when it returns 0. A length of SYS_MAX_PATH or more means
// the buffer cannot hold the path and its null, so its content is not used.
bool FullPath(const char16_t* path, std::u16string* full) {
    char16_t buffer[SYS_MAX_PATH];
    uint32_t length = SysGetFullPathName(path, buffer, SYS_MAX_PATH, nullptr);
    if (length == 0)
        return false;
    if (length >= SYS_MAX_PATH) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    full->assign(buffer, length);
    return true;
}

// True when folder is base or lies below it.
bool IsWithin(const std::u16string& folder, const std::u16string& base) {
    // A folder shorter than base compares unequal, so past this line folder has at least
    // base.size() characters and the index below stays in range.
    if (base.empty() || folder.compare(0, base.size(), base) != 0)
        return false;
    // The character after the prefix must be a separator: with base "\a\Desktop", "\a\Desktop\x"
    // is within but "\a\Desktop2" is not. A base that itself ends in a backslash has already
    // matched one.
    return folder.size() == base.size() || folder[base.size()] == u'\\' || base.back() == u'\\';
}

// Whether a link in this folder (a full path) is a launcher of the desktop.
bool IsLauncherFolder(const std::u16string& folder) {
    const uint32_t places[] = {SYS_SHELL_FOLDER_PROGRAMS, SYS_SHELL_FOLDER_START_MENU,
                               SYS_SHELL_FOLDER_COMMON_PROGRAMS, SYS_SHELL_FOLDER_DESKTOP};
    for (uint32_t place : places) {
        std::string linuxPath;
        std::u16string wide;
        // A place whose path cannot be found or converted is skipped, so it cannot turn a save in
        // an ordinary folder into an error.
        if (SysShellFolderLinuxPath(place, &linuxPath) == 0 &&
            SysFsPathFromLinux(linuxPath.c_str(), &wide) == 0 && IsWithin(folder, wide))
            return true;
    }
    return false;
}

struct LinkFile {
    std::u16string path;   // where the file is
    std::string name;      // the link's name: its file name without extension
    bool desktopEntry;
};

// Every public function here goes through this step, so a caller keeps using the name it saved
// under. In a launcher folder "Zavrenne.lnk" becomes "Zavrenne.desktop" for saving, loading and
// deleting alike; "Zavrenne.url" there leads to the same file.
bool Locate(const char16_t* path, LinkFile* file) {
    std::u16string full;
    if (!path || !path[0]) {
        SysSetLastError(SYS_ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (!FullPath(path, &full))
        return false;
    size_t slash = full.find_last_of(u'\\');
    if (slash == std::u16string::npos || slash + 1 == full.size()) {
        SysSetLastError(SYS_ERROR_INVALID_NAME);   // a folder, not a file
        return false;
    }
    // For a file directly below the root the slash is at 0, and the folder must stay "\" rather
    // than become empty.
    std::u16string folder = full.substr(0, slash == 0 ? 1 : slash);
    std::u16string fileName = full.substr(slash + 1);
    size_t dot = fileName.find_last_of(u'.');
    // Only the last extension goes: "Game 1.2.lnk" gives "Game 1.2". A name whose only dot is its
    // first character is kept whole, so it never becomes empty.
    std::u16string name = dot == std::u16string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    file->name = SysShellLossyUtf8(name);
    file->desktopEntry = IsLauncherFolder(folder);
    if (file->desktopEntry) {
        full = full.substr(0, slash + 1) + name + u".desktop";
        // ".desktop" is longer than ".lnk", so a path that passed FullPath can outgrow the limit
        // here.
        if (full.size() >= SYS_MAX_PATH) {
            SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
    }
    file->path = full;
    return true;
}

bool WriteWhole(const LinkFile& file, const std::string& text) {
    SysFile* handle = SysCreateFile(file.path.c_str(), SYS_FILE_ACCESS_WRITE, SYS_FILE_SHARE_NONE,
                                    SYS_CREATE_ALWAYS, 0);
    if (!handle)
        return false;
    uint32_t written = 0;
    bool ok = SysWriteFile(handle, 0, text.data(), uint32_t(text.size()), &written) &&
              written == text.size();
    // The error is kept aside because closing the file and the calls after it may set the last
    // error anew.
    uint32_t error = ok ? 0 : SysGetLastError();
    // A failed close counts as a failed save, but an earlier write error takes precedence.
    if (!SysCloseFile(handle) && ok) {
        ok = false;
        error = SysGetLastError();
    }
    if (ok && file.desktopEntry) {
        // Desktops start only launchers that may be run; whoever may read
        // it may run it, and no one more may write it.
        char linuxPath[SYS_FS_LINUX_PATH_BYTES];
        struct stat st;
        if (SysFsPathToLinux(file.path.c_str(), linuxPath) == 0 && stat(linuxPath, &st) == 0) {
            // Shifting the read bits right by two turns them into the matching execute bits: 0664
            // loses group write to give 0644, gains 0111 and ends as 0755, while 0600 becomes
            // 0700.
            mode_t mode = (st.st_mode & 0777 & ~mode_t(S_IWGRP | S_IWOTH)) | ((st.st_mode & 0444) >> 2);
            chmod(linuxPath, mode);
        }
    }
    if (!ok)
        SysSetLastError(error);
    return ok;
}

bool ReadWhole(const LinkFile& file, std::string* text) {
    SysFile* handle = SysCreateFile(file.path.c_str(), SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ,
                                    SYS_OPEN_EXISTING, 0);
    if (!handle)
        return false;
    uint64_t size = 0;
    bool ok = SysGetFileSize(handle, &size);
    uint32_t error = ok ? 0 : SysGetLastError();
    // Checked before the text is allocated; it also keeps the size within the 32 bits that
    // SysReadFile takes.
    if (ok && size > SYS_SHELL_MAX_LINK_FILE) {
        ok = false;
        error = SYS_ERROR_NOT_SUPPORTED;
    }
    if (ok) {
        text->assign(size_t(size), '\0');
        uint32_t got = 0;
        ok = SysReadFile(handle, 0, text->data(), uint32_t(size), &got);
        error = ok ? 0 : SysGetLastError();
        text->resize(got);
    }
    SysCloseFile(handle);
    if (!ok)
        SysSetLastError(error);
    return ok;
}

}  // namespace

bool SysShellGetLinkFile(const char16_t* path, char16_t* file, uint32_t chars) {
    ASSERT(file);
    LinkFile located;
    if (!Locate(path, &located)) {
        if (chars)
            file[0] = 0;
        return false;
    }
    // The buffer needs one more character than the path for the null. On failure it holds an empty
    // string, unless chars is 0, when it is not touched.
    if (located.path.size() >= chars) {
        if (chars)
            file[0] = 0;
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(file, located.path.c_str(), (located.path.size() + 1) * sizeof(char16_t));
    return true;
}

bool SysShellSaveLink(const char16_t* path, const SysShellLink* link) {
    ASSERT(link);
    LinkFile file;
    if (!Locate(path, &file))
        return false;
    std::string text;
    // The text is complete before WriteWhole opens the file, because SYS_CREATE_ALWAYS empties an
    // existing one: a link that cannot be formatted leaves the old file as it was.
    bool formatted = file.desktopEntry ? SysShellFormatDesktopLink(*link, file.name, &text)
                                       : SysShellFormatLink(*link, &text);
    if (!formatted)
        return false;
    return WriteWhole(file, text);
}

bool SysShellLoadLink(const char16_t* path, SysShellLink* link) {
    ASSERT(link);
    std::memset(link, 0, sizeof *link);
    LinkFile file;
    std::string text;
    if (!Locate(path, &file) || !ReadWhole(file, &text))
        return false;
    if (!SysShellParseLink(text, link)) {
        // The parser may have filled some fields before it failed; clearing them again means a
        // caller sees an empty link after any failure.
        std::memset(link, 0, sizeof *link);
        SysSetLastError(SYS_ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

bool SysShellSaveInternetShortcut(const char16_t* path, const char* url) {
    ASSERT(url);
    if (!SysShellIsShortcutAddress(url)) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    LinkFile file;
    if (!Locate(path, &file))
        return false;
    std::string text = file.desktopEntry ? SysShellFormatDesktopUrl(url, file.name)
                                         : SysShellFormatUrlFile(url);
    return WriteWhole(file, text);
}

bool SysShellLoadInternetShortcut(const char16_t* path, char* url, uint32_t chars) {
    ASSERT(url);
    ASSERT(chars);
    // Set first, so that each failure below leaves an empty string.
    url[0] = 0;
    LinkFile file;
    std::string text;
    if (!Locate(path, &file) || !ReadWhole(file, &text))
        return false;
    std::string address;
    if (!SysShellParseUrl(text, &address)) {
        SysSetLastError(SYS_ERROR_NOT_SUPPORTED);
        return false;
    }
    if (address.size() >= chars) {
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(url, address.c_str(), address.size() + 1);
    return true;
}

// Takes the path the link was saved under; Locate finds the desktop entry where one was written
// instead.
bool SysShellDeleteLink(const char16_t* path) {
    LinkFile file;
    if (!Locate(path, &file))
        return false;
    return SysDeleteFile(file.path.c_str());
}
