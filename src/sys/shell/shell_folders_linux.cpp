// Special folders: the user's XDG folders and the machine's fixed ones,
// all below one root when tests set one.
#include "sys/shell/shell.h"

#include "core/error/error.h"
#include "sys/fs/fs_path.h"
#include "sys/shell/shell_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace {

std::mutex s_lock;
std::string s_root;   // empty: the real folders

void DropTrailingSlashes(std::string* path) {
    while (path->size() > 1 && path->back() == '/')
        path->pop_back();
}

std::string Root() {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_root;
}

// An absolute path from the environment; relative settings are to be
// ignored, as the XDG rules say.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    std::string path = value;
    DropTrailingSlashes(&path);
    return path;
}

struct Homes {
    std::string home;
    std::string config;   // $XDG_CONFIG_HOME
    std::string data;     // $XDG_DATA_HOME
    std::string machine;  // prefix of the machine folders: "" or the root
};

bool GetHomes(Homes* homes) {
    std::string root = Root();
    if (!root.empty()) {
        homes->machine = root;
        homes->home = root + "/home";
        homes->config = homes->home + "/.config";
        homes->data = homes->home + "/.local/share";
        return true;
    }
    homes->machine.clear();
    homes->home = AbsoluteEnv("HOME");
    if (homes->home.empty()) {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/') {
            homes->home = found->pw_dir;
            DropTrailingSlashes(&homes->home);
        }
    }
    if (homes->home.empty())
        return false;
    homes->config = AbsoluteEnv("XDG_CONFIG_HOME");
    if (homes->config.empty())
        homes->config = homes->home + "/.config";
    homes->data = AbsoluteEnv("XDG_DATA_HOME");
    if (homes->data.empty())
        homes->data = homes->home + "/.local/share";
    return true;
}

// The whole of a small file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path, size_t limit) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, size_t(got));
    }
    close(fd);
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

std::string UserDir(const Homes& homes, const char* key, const char* fallback) {
    std::string text = ReadSmallFile(homes.config + "/user-dirs.dirs", 64 * 1024);
    std::string path;
    if (SysShellParseUserDirs(text, key, homes.home, &path))
        return path;
    return homes.home + "/" + fallback;
}

// Makes the folder and every missing folder above it.
bool CreateLevels(const std::u16string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == u'\\')
            SysCreateDirectory(path.substr(0, i).c_str());
    }
    if (SysCreateDirectory(path.c_str()))
        return true;
    uint32_t error = SysGetLastError();
    uint32_t attributes = SysGetFileAttributes(path.c_str());
    if (attributes != SYS_INVALID_FILE_ATTRIBUTES && (attributes & SYS_FILE_ATTRIBUTE_DIRECTORY))
        return true;
    SysSetLastError(error);
    return false;
}

bool Fail(char16_t* path, uint32_t error) {
    path[0] = 0;
    SysSetLastError(error);
    return false;
}

}  // namespace

void SysShellSetRoot(const char* root) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_root = root ? root : "";
    DropTrailingSlashes(&s_root);
}

uint32_t SysShellFolderLinuxPath(uint32_t folder, std::string* path) {
    path->clear();
    Homes homes;
    bool machineFolder = folder == SYS_SHELL_FOLDER_COMMON_START_MENU ||
                         folder == SYS_SHELL_FOLDER_COMMON_PROGRAMS ||
                         folder == SYS_SHELL_FOLDER_COMMON_APPDATA ||
                         folder == SYS_SHELL_FOLDER_PROGRAM_FILES ||
                         folder == SYS_SHELL_FOLDER_COMMON_DESKTOP;
    if (!GetHomes(&homes) && !machineFolder)
        return SYS_ERROR_PATH_NOT_FOUND;
    switch (folder) {
    case SYS_SHELL_FOLDER_DESKTOP: *path = UserDir(homes, "XDG_DESKTOP_DIR", "Desktop"); break;
    case SYS_SHELL_FOLDER_PERSONAL: *path = UserDir(homes, "XDG_DOCUMENTS_DIR", "Documents"); break;
    case SYS_SHELL_FOLDER_START_MENU:
    case SYS_SHELL_FOLDER_PROGRAMS: *path = homes.data + "/applications"; break;
    case SYS_SHELL_FOLDER_APPDATA: *path = homes.config; break;
    case SYS_SHELL_FOLDER_LOCAL_APPDATA: *path = homes.data; break;
    case SYS_SHELL_FOLDER_COMMON_START_MENU:
    case SYS_SHELL_FOLDER_COMMON_PROGRAMS:
        *path = homes.machine + "/usr/local/share/applications";
        break;
    case SYS_SHELL_FOLDER_COMMON_APPDATA: *path = homes.machine + "/var/lib"; break;
    case SYS_SHELL_FOLDER_PROGRAM_FILES: *path = homes.machine + "/opt"; break;
    case SYS_SHELL_FOLDER_COMMON_DESKTOP: return SYS_ERROR_NOT_SUPPORTED;
    default: ASSERT_NO_DEFAULT(folder);
    }
    return 0;
}

std::string SysShellBrowseRootLinux() {
    std::string root = Root();
    return root.empty() ? std::string("/") : root;
}

bool SysShellGetFolderPath(uint32_t folder, char16_t* path, uint32_t chars) {
    ASSERT(path);
    ASSERT(chars);
    bool create = (folder & SYS_SHELL_FOLDER_CREATE) != 0;
    std::string linuxPath;
    if (uint32_t error = SysShellFolderLinuxPath(folder & ~SYS_SHELL_FOLDER_CREATE, &linuxPath))
        return Fail(path, error);
    std::u16string wide;
    if (uint32_t error = SysFsPathFromLinux(linuxPath.c_str(), &wide))
        return Fail(path, error);
    if (wide.size() >= SYS_MAX_PATH)
        return Fail(path, SYS_ERROR_FILENAME_EXCED_RANGE);

    uint32_t attributes = SysGetFileAttributes(wide.c_str());
    if (attributes == SYS_INVALID_FILE_ATTRIBUTES) {
        if (!create)
            return Fail(path, SYS_ERROR_FILE_NOT_FOUND);
        if (!CreateLevels(wide))
            return Fail(path, SysGetLastError());
    } else if (!(attributes & SYS_FILE_ATTRIBUTE_DIRECTORY)) {
        return Fail(path, SYS_ERROR_DIRECTORY);
    }
    if (wide.size() >= chars)
        return Fail(path, SYS_ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return true;
}
