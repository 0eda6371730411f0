// Permissions of what the installation and the patches make. The file
// stand-in creates with the process's file-creation mask, which may let
// others write; and it has no notion of a program file, which here must
// carry execute permission to be started.
#include "base/os/install/install_internal.h"

#include "sys/fs/fs.h"

namespace {

constexpr uint32_t PERMISSIONS_RWX_ALL = 0777;
constexpr uint32_t PERMISSIONS_WRITE_GROUP_OTHERS = 0022;
constexpr uint32_t PERMISSIONS_EXECUTE_OWNER = 0100;
constexpr uint32_t PERMISSIONS_READ_ALL = 0444;

}  // namespace

bool InstallSetCreatedMode(const char16_t* path, uint32_t kind) {
    uint32_t current = 0;
    bool isLink = false;
    if (!SysGetFilePermissions(path, &current, &isLink) || isLink)
        return false;   // a link is never followed: its target is not ours
    uint32_t mode = current & PERMISSIONS_RWX_ALL & ~PERMISSIONS_WRITE_GROUP_OTHERS;
    if (kind == INSTALL_MODE_PROGRAM)
        mode |= PERMISSIONS_EXECUTE_OWNER | ((mode & PERMISSIONS_READ_ALL) >> 2);
    if (mode == current)
        return true;
    return SysSetFilePermissions(path, mode);
}
