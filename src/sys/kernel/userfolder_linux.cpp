/*
 * Picks the user's folder from the environment, then creates and opens it, checking owner and mode
 * on the open descriptor.
 */
#include "sys/kernel/userfolder.h"

#include "sys/kernel/lasterror.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// On false, folder is left unchanged and no last error is set. A variable that is unset or not an
// absolute path is passed over for the next.
bool SysUserFolder(const char* sub, std::string* folder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (runtime && runtime[0] == '/')
        *folder = std::string(runtime) + "/zavrenne";
    else if (config && config[0] == '/')
        *folder = std::string(config) + "/zavrenne/locks";
    else if (home && home[0] == '/')
        *folder = std::string(home) + "/.config/zavrenne/locks";
    else
        return false;
    if (sub && *sub)
        *folder += std::string("/") + sub;
    return true;
}

int SysOpenUserFolder(const std::string& folder, unsigned forbiddenModeBits) {
    if (folder.empty()) {
        SysSetLastError(SYS_ERROR_PATH_NOT_FOUND);
        return -1;
    }
    // Creates each level from the top: "/a/b" gives "/a", then "/a/b". Starting at 1 skips the
    // root, and levels that exist just make mkdir fail.
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/')
            mkdir(folder.substr(0, i).c_str(), 0700);   // the open below reports failures
    int fd;
    do
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A link or a file in the folder's place is not a folder of ours.
        SysSetLastErrorFromErrno(errno == ELOOP || errno == ENOTDIR ? EACCES : errno, folder.c_str());
        return -1;
    }
    struct stat info;
    // With forbidden bits 022, mode 0755 passes and 0775 is refused (020 remains).
    if (fstat(fd, &info) != 0 || info.st_uid != geteuid() || (info.st_mode & forbiddenModeBits)) {
        close(fd);
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}
