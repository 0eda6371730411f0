// Folder browsing for the install-folder dialog: real folders, without the
// hidden ones and without mounts that are no place to install to.
#include "sys/shell/shell.h"

#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/shell/shell_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// State of one listing: the open directory stream, and the same folder spelled once for Linux
// calls and once for the program. SysShellBeginBrowse creates it, SysShellNextFolder advances the
// stream, SysShellEndBrowse closes and deletes it.
struct SysShellBrowse {
    uint32_t magic;
    DIR* dir;
    std::string linuxFolder;
    std::u16string folder;   // full path in the program's form
    // A subfolder whose st_dev differs from this lies on another file system and must pass
    // IsListedMount.
    dev_t device;
};

namespace {

constexpr uint32_t BROWSE_MAGIC = 0x42727773;
// A folder with this many entries and no folder among them yet is taken to
// have some: the tree finds out when it is opened.
constexpr int SUBFOLDER_SCAN_LIMIT = 1024;

std::string JoinLinux(const std::string& folder, const char* name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The entry type settles the usual case without a system call. Links, and file systems that report
// no type, need stat, which follows links: a link to a folder counts, a broken one does not.
bool IsFolder(const std::string& parent, const dirent* entry) {
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st;
    return stat(JoinLinux(parent, entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only a hint for the tree: the mount, name and length checks of SysShellNextFolder are not made
// here, so a marked folder can still list nothing. A folder that cannot be opened counts as having
// none.
bool MayHaveSubfolders(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    bool found = false;
    int seen = 0;
    while (const dirent* entry = readdir(dir)) {
        if (++seen > SUBFOLDER_SCAN_LIMIT) {
            found = true;
            break;
        }
        if (entry->d_name[0] != '.' && IsFolder(folder, entry)) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// "1" in the kernel's removable flag of the disk behind a device.
bool IsRemovableDevice(dev_t device) {
    // /sys/dev/block/8:1 is a symbolic link, so a following "/.." starts from its target: for the
    // partition sda1 it reaches the folder of the disk sda.
    std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                       std::to_string(minor(device));
    // A partition has no flag of its own; its disk, one folder up, has.
    for (const char* file : {"/removable", "/../removable"}) {
        int fd = open((base + file).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char flag = 0;
        ssize_t got = read(fd, &flag, 1);
        close(fd);
        return got == 1 && flag == '1';
    }
    // Device numbers with no block device behind them, as tmpfs has, end here and count as not
    // removable.
    return false;
}

// A folder where another file system is mounted: listed when it is a local
// disk or memory that is not removable.
bool IsListedMount(const std::string& path, dev_t device) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0 || !SysShellIsListedFileSystem(uint64_t(fs.f_type)))
        return false;
    // Desktops mount removable media here.
    char real[PATH_MAX];
    // realpath follows links, so a link elsewhere that leads below /media is left out too. The
    // slash that ends each prefix keeps a folder such as /mediafiles from matching.
    if (realpath(path.c_str(), real)) {
        std::string resolved = real;
        if (resolved.compare(0, 7, "/media/") == 0 || resolved.compare(0, 11, "/run/media/") == 0)
            return false;
    }
    return !IsRemovableDevice(device);
}

// Brings a path to the one spelling that the comparison with the browse root and the search for
// the last separator rely on: "\Games\" becomes "\Games".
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
    // No trailing separator, except where it is the whole folder ("\", "C:\").
    while (full->size() > 1 && full->back() == u'\\' && (*full)[full->size() - 2] != u':')
        full->pop_back();
    return true;
}

bool BrowseRoot(std::u16string* root) {
    if (uint32_t error = SysFsPathFromLinux(SysShellBrowseRootLinux().c_str(), root)) {
        SysSetLastError(error);
        return false;
    }
    return true;
}

// The terminator needs a unit of its own: "Games" fits in 6 units, not in 5. On failure dst
// becomes an empty string if it has any room.
bool CopyOut(const std::u16string& text, char16_t* dst, uint32_t chars) {
    if (text.size() >= chars) {
        if (chars)
            dst[0] = 0;
        SysSetLastError(SYS_ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(dst, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    return true;
}

char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

// A list of what is allowed: a file system not named here, such as a network, FUSE or FAT one, is
// left out where it is mounted in a browsed folder.
bool SysShellIsListedFileSystem(uint64_t magic) {
    switch (magic) {
    case EXT4_SUPER_MAGIC:        // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case 0x3153464Au:             // JFS
    case 0x2FC12FC1u:             // ZFS
    case 0xCA451A4Eu:             // bcachefs
    case OVERLAYFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    default:
        return false;
    }
}

bool SysShellGetBrowseRoot(SysShellFolderItem* item) {
    ASSERT(item);
    std::memset(item, 0, sizeof *item);
    std::u16string root;
    if (!BrowseRoot(&root))
        return false;
    if (root.size() >= SYS_MAX_PATH) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(item->path, root.c_str(), (root.size() + 1) * sizeof(char16_t));
    item->name[0] = u'/';
    item->flags = MayHaveSubfolders(SysShellBrowseRootLinux()) ? SYS_SHELL_ITEM_HAS_SUBFOLDERS : 0;
    return true;
}

SysShellBrowse* SysShellBeginBrowse(const char16_t* folder) {
    ASSERT(folder);
    std::u16string full;
    if (!FullPath(folder, &full))
        return nullptr;
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (uint32_t error = SysFsPathToLinux(full.c_str(), linuxPath)) {
        SysSetLastError(error);
        return nullptr;
    }
    struct stat st;
    // stat follows links, so a link to a folder can be browsed like the folder itself, and st_dev
    // is the target's. Checking the type before opendir gives a file its own error.
    if (stat(linuxPath, &st) != 0) {
        SysSetLastErrorFromErrno(errno, linuxPath);
        return nullptr;
    }
    if (!S_ISDIR(st.st_mode)) {
        SysSetLastError(SYS_ERROR_DIRECTORY);
        return nullptr;
    }
    DIR* dir = opendir(linuxPath);
    if (!dir) {
        SysSetLastErrorFromErrno(errno, linuxPath);
        return nullptr;
    }
    // The browse owns dir from here on. The type of file system is checked for subfolders only,
    // not for the folder being opened.
    return new SysShellBrowse{BROWSE_MAGIC, dir, linuxPath, full, st.st_dev};
}

bool SysShellNextFolder(SysShellBrowse* browse, SysShellFolderItem* item) {
    ASSERT(browse && browse->magic == BROWSE_MAGIC);
    ASSERT(item);
    while (const dirent* entry = readdir(browse->dir)) {
        if (entry->d_name[0] == '.' || !IsFolder(browse->linuxFolder, entry))
            continue;
        std::string child = JoinLinux(browse->linuxFolder, entry->d_name);
        struct stat st;
        // stat is needed even after IsFolder, for the device number, and the folder may have gone
        // since. For a link it gives the target's device, so a link to another disk is judged like
        // a mount.
        if (stat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        if (st.st_dev != browse->device && !IsListedMount(child, st.st_dev))
            continue;
        std::u16string name;
        if (SysFsPathFromLinux(entry->d_name, &name) != 0)
            continue;
        std::u16string path = browse->folder;
        if (path.back() != u'\\')
            path += u'\\';
        path += name;
        // The name is part of the path, so this limit also ensures that both copies below fit.
        if (path.size() >= SYS_MAX_PATH)
            continue;
        bool link = entry->d_type == DT_LNK;
        // Without a reported type, the stat calls above have followed any link, so lstat has to
        // look at the entry itself.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat own;
            link = lstat(child.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        }
        std::memcpy(item->path, path.c_str(), (path.size() + 1) * sizeof(char16_t));
        std::memcpy(item->name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        item->flags = (link ? SYS_SHELL_ITEM_LINK : 0) |
                      (MayHaveSubfolders(child) ? SYS_SHELL_ITEM_HAS_SUBFOLDERS : 0);
        return true;
    }
    SysSetLastError(SYS_ERROR_NO_MORE_FILES);
    return false;
}

void SysShellEndBrowse(SysShellBrowse* browse) {
    ASSERT(browse && browse->magic == BROWSE_MAGIC);
    closedir(browse->dir);
    browse->magic = 0;
    delete browse;
}

bool SysShellGetParentFolder(const char16_t* path, char16_t* parent, uint32_t chars) {
    ASSERT(path);
    ASSERT(parent);
    if (chars)
        parent[0] = 0;
    std::u16string full;
    std::u16string root;
    if (!FullPath(path, &full) || !BrowseRoot(&root))
        return false;
    size_t slash = full.find_last_of(u'\\');
    // Only the root itself stops the climb; a path outside the browse root still gets its parent.
    // The last test catches "\" and "C:\", where nothing follows the separator.
    if (full == root || slash == std::u16string::npos || slash + 1 == full.size()) {
        SysSetLastError(SYS_ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::u16string above = full.substr(0, slash);
    if (above.empty() || above.back() == u':')
        above += u'\\';
    return CopyOut(above, parent, chars);
}

bool SysShellGetDisplayName(const char16_t* path, char16_t* name, uint32_t chars) {
    ASSERT(path);
    ASSERT(name);
    std::u16string full;
    std::u16string root;
    if (!FullPath(path, &full) || !BrowseRoot(&root)) {
        if (chars)
            name[0] = 0;
        return false;
    }
    size_t slash = full.find_last_of(u'\\');
    if (full == root || slash == std::u16string::npos || slash + 1 == full.size())
        return CopyOut(u"/", name, chars);
    return CopyOut(full.substr(slash + 1), name, chars);
}

int SysShellCompareNames(const char16_t* a, const char16_t* b) {
    ASSERT(a && b);
    size_t i = 0;
    for (; a[i] && Fold(a[i]) == Fold(b[i]); ++i) {
    }
    // The loop stops at the end of a or at the first difference, which includes the end of b. The
    // terminator is the lowest value, so "a" comes before "ab".
    if (Fold(a[i]) != Fold(b[i]))
        return Fold(a[i]) < Fold(b[i]) ? -1 : 1;
    // The names differ in case at most, so a second pass compares the plain units: "A" (65) comes
    // before "a" (97).
    for (i = 0; a[i] && a[i] == b[i]; ++i) {
    }
    return a[i] == b[i] ? 0 : (a[i] < b[i] ? -1 : 1);
}
