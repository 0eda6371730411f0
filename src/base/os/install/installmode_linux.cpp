// Permissions of what the installation and the patches make. The file
// stand-in creates with the process's file-creation mask, which may let
// others write; and it has no notion of a program file, which here must
// carry execute permission to be started.
#include "base/os/install/install_internal.h"

#include "sys/fs/fs_path.h"

#include <sys/stat.h>

bool InstallSetCreatedMode(const char16_t* path, uint32_t kind) {
    char linuxPath[SYS_FS_LINUX_PATH_BYTES];
    if (SysFsPathToLinux(path, linuxPath) != 0)
        return false;
    struct stat st;
    if (lstat(linuxPath, &st) != 0 || S_ISLNK(st.st_mode))
        return false;   // a link is never followed: its target is not ours
    mode_t mode = st.st_mode & 0777 & ~mode_t(S_IWGRP | S_IWOTH);
    if (kind == INSTALL_MODE_PROGRAM)
        mode |= S_IXUSR | ((mode & 0444) >> 2);
    if (mode == (st.st_mode & 07777))
        return true;
    return chmod(linuxPath, mode) == 0;
}
