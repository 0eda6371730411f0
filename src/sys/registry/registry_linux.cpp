// The registry over one text file per hive. Every call reads the hive file
// afresh, so that changes made by another process are seen at once; every
// change is read-modify-write under an exclusive lock on a lock file beside
// the hive, and lands by renaming a complete new file over the old one.
#include "sys/registry/registry.h"

#include "core/endian/endian.h"
#include "core/error/error.h"
#include "sys/registry/hive.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
enum class HiveId : uint8_t { User, Machine };
}  // namespace

struct SysKey {
    uint32_t magic;
    HiveId hive;
    bool predefined;
    uint32_t access;
    std::u16string path;   // from the hive's root, "\" between names
};

namespace {

constexpr uint32_t KEY_MAGIC = 0x4B657921;
constexpr uint32_t WRITE_ACCESS = SYS_KEY_SET_VALUE | SYS_KEY_CREATE_SUB_KEY;
// Larger hive files are not read past this; what follows counts as damage.
constexpr size_t MAX_HIVE_BYTES = 16u << 20;

SysKey s_userRoot{KEY_MAGIC, HiveId::User, true, SYS_KEY_ALL_ACCESS, {}};
SysKey s_machineRoot{KEY_MAGIC, HiveId::Machine, true, SYS_KEY_ALL_ACCESS, {}};

// One registry operation at a time in this process; the file lock orders
// them against other processes.
std::mutex s_lock;
std::string s_userFolder;      // empty: the default
std::string s_machineFolder;

std::string DefaultUserFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Relative settings are to be ignored, as the XDG rules say.
    if (config && config[0] == '/')
        return std::string(config) + "/zavrenne";
    const char* home = std::getenv("HOME");
    std::string homeDir;
    if (home && home[0] == '/') {
        homeDir = home;
    } else {
        passwd entry;
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            homeDir = found->pw_dir;
    }
    if (homeDir.empty())
        return {};
    return homeDir + "/.config/zavrenne";
}

std::string HiveFolder(HiveId hive) {
    if (hive == HiveId::User)
        return s_userFolder.empty() ? DefaultUserFolder() : s_userFolder;
    return s_machineFolder.empty() ? std::string(SYS_REG_MACHINE_FOLDER) : s_machineFolder;
}

// A path this user may change. The mode's owner write bit counts too, so
// that a folder made read-only is read-only even for root (who passes every
// access check): that is how tests and administrators lock a hive.
bool MayWrite(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) && access(path.c_str(), W_OK) == 0;
}

bool HiveWritable(HiveId hive) {
    std::string folder = HiveFolder(hive);
    if (folder.empty())
        return false;
    std::string file = folder + "/" + SYS_REG_HIVE_FILE;
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && !MayWrite(file))
        return false;
    // The new file is made in the folder, or in the nearest folder that
    // exists when the hive's own is still to be made.
    std::string dir = folder;
    while (stat(dir.c_str(), &st) != 0) {
        size_t slash = dir.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            return false;
        dir.resize(slash);
    }
    return S_ISDIR(st.st_mode) && MayWrite(dir);
}

uint32_t ErrnoToResult(int error) {
    return error == EACCES || error == EPERM || error == EROFS ? SYS_REG_ACCESS_DENIED : SYS_REG_IO_FAILED;
}

// Reads the whole file; a missing file reads as empty. False on a read
// error other than absence.
bool ReadFile(const std::string& path, std::string* bytes, bool* truncated) {
    bytes->clear();
    *truncated = false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0)
            break;
        size_t room = MAX_HIVE_BYTES - bytes->size();
        if (size_t(got) > room) {
            bytes->append(buffer, room);
            *truncated = true;
            break;
        }
        bytes->append(buffer, size_t(got));
    }
    close(fd);
    return true;
}

struct LoadedHive {
    SysRegHive hive;
    std::string bytes;     // the file as read
    bool damaged = false;
};

bool LoadHive(HiveId which, LoadedHive* loaded) {
    std::string folder = HiveFolder(which);
    if (folder.empty()) {
        loaded->hive = SysRegHive();
        return true;
    }
    bool truncated;
    if (!ReadFile(folder + "/" + SYS_REG_HIVE_FILE, &loaded->bytes, &truncated)) {
        loaded->hive = SysRegHive();
        loaded->damaged = true;
        return false;
    }
    loaded->damaged = !SysRegHiveParse(loaded->bytes.data(), loaded->bytes.size(), &loaded->hive) || truncated;
    return true;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

// Makes the folder and its missing parents.
bool MakeFolders(const std::string& folder, mode_t mode) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash), mode))
        return false;
    return mkdir(folder.c_str(), mode) == 0 || errno == EEXIST;
}

// Writes a new file beside the hive and renames it over the old one. The
// user's hive is private to the user; the machine's is readable by every
// user (it tells them where the program is installed) but never writable by
// others.
uint32_t ReplaceFile(const std::string& folder, HiveId which, const std::string& bytes) {
    mode_t mode = which == HiveId::User ? 0600 : 0644;
    std::string file = folder + "/" + SYS_REG_HIVE_FILE;
    std::string temp = file + ".new";
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return ErrnoToResult(errno);
    fchmod(fd, mode);   // whatever the umask
    bool ok = WriteAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    close(fd);
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        if (ok)
            error = errno;
        unlink(temp.c_str());
        return ErrnoToResult(error);
    }
    int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return SYS_REG_SUCCESS;
}

// Keeps the hive file as it is under the damaged file's name (a second
// name for the same file, so nothing of it is read or copied) before it is
// replaced. A damaged file kept earlier makes room for this one.
bool KeepDamaged(const std::string& folder) {
    std::string file = folder + "/" + SYS_REG_HIVE_FILE;
    std::string keep = folder + "/" + SYS_REG_DAMAGED_FILE;
    unlink(keep.c_str());
    return link(file.c_str(), keep.c_str()) == 0;
}

// Changes a hive: edit gets the current hive and answers whether it changed
// anything (and the result to give back). Runs under the hive's file lock.
template <class Edit>
uint32_t ChangeHive(HiveId which, Edit edit) {
    if (!HiveWritable(which))
        return SYS_REG_ACCESS_DENIED;
    std::string folder = HiveFolder(which);
    if (!MakeFolders(folder, which == HiveId::User ? 0700 : 0755))
        return ErrnoToResult(errno);
    std::string lockPath = folder + "/" + SYS_REG_HIVE_FILE + ".lock";
    int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return ErrnoToResult(errno);
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    LoadedHive loaded;
    uint32_t result;
    if (!LoadHive(which, &loaded)) {
        // Unreadable, not merely damaged: writing now would lose it.
        result = SYS_REG_IO_FAILED;
    } else {
        bool changed = false;
        result = edit(&loaded.hive, &changed);
        if (result == SYS_REG_SUCCESS && changed) {
            if (loaded.damaged && !loaded.bytes.empty() && !KeepDamaged(folder))
                result = SYS_REG_IO_FAILED;
            if (result == SYS_REG_SUCCESS)
                result = ReplaceFile(folder, which, SysRegHiveWrite(loaded.hive));
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return result;
}

bool ValidKey(SysKey* key) {
    if (!key)
        return false;
    ASSERT(key->magic == KEY_MAGIC);
    return true;
}

std::u16string_view View(const char16_t* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The full path of subKey below key, split into names.
bool ResolvePath(SysKey* key, const char16_t* subKey, std::vector<std::u16string>* names,
                 uint32_t* result) {
    std::vector<std::u16string> own, below;
    if (!SysRegSplitPath(key->path, &own) || !SysRegSplitPath(View(subKey), &below) ||
        (subKey && subKey[0] == u'\\')) {
        *result = SYS_REG_BAD_PATHNAME;
        return false;
    }
    own.insert(own.end(), below.begin(), below.end());
    *names = std::move(own);
    return true;
}

SysRegHiveKey* FindKey(SysRegHive* hive, const std::u16string& path) {
    std::vector<std::u16string> names;
    if (!SysRegSplitPath(path, &names))
        return nullptr;
    return SysRegHiveFindKey(hive, names);
}

// The path of an existing key in the case it was created with.
std::u16string CreatedPath(SysRegHive* hive, const std::vector<std::u16string>& names) {
    std::u16string path;
    SysRegHiveAddKey(hive, names, &path);
    return path;
}

SysRegHiveValue* FindValue(SysRegHiveKey* key, std::u16string_view name) {
    std::u16string folded = SysRegFold(name);
    for (SysRegHiveValue& value : key->values)
        if (SysRegFold(value.name) == folded)
            return &value;
    return nullptr;
}

SysKey* NewKey(HiveId hive, uint32_t access, std::u16string path) {
    return new SysKey{KEY_MAGIC, hive, false, access, std::move(path)};
}

}  // namespace

SysKey* const SYS_HKEY_CURRENT_USER = &s_userRoot;
SysKey* const SYS_HKEY_LOCAL_MACHINE = &s_machineRoot;

uint32_t SysRegOpenKeyEx(SysKey* key, const char16_t* subKey, uint32_t access, SysKey** result) {
    if (!result)
        return SYS_REG_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(s_lock);
    std::vector<std::u16string> names;
    uint32_t error;
    if (!ResolvePath(key, subKey, &names, &error))
        return error;
    LoadedHive loaded;
    LoadHive(key->hive, &loaded);
    if (!SysRegHiveFindKey(&loaded.hive, names))
        return SYS_REG_NOT_FOUND;
    if ((access & WRITE_ACCESS) && !HiveWritable(key->hive))
        return SYS_REG_ACCESS_DENIED;
    *result = NewKey(key->hive, access, CreatedPath(&loaded.hive, names));
    return SYS_REG_SUCCESS;
}

uint32_t SysRegCreateKeyEx(SysKey* key, const char16_t* subKey, uint32_t access, SysKey** result,
                           uint32_t* disposition) {
    if (!result)
        return SYS_REG_INVALID_PARAMETER;
    *result = nullptr;
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(s_lock);
    std::vector<std::u16string> names;
    uint32_t error;
    if (!ResolvePath(key, subKey, &names, &error))
        return error;
    LoadedHive loaded;
    LoadHive(key->hive, &loaded);
    if (SysRegHiveFindKey(&loaded.hive, names)) {
        if ((access & WRITE_ACCESS) && !HiveWritable(key->hive))
            return SYS_REG_ACCESS_DENIED;
        *result = NewKey(key->hive, access, CreatedPath(&loaded.hive, names));
        if (disposition)
            *disposition = SYS_REG_OPENED_EXISTING_KEY;
        return SYS_REG_SUCCESS;
    }
    std::u16string path;
    bool created = false;
    uint32_t status = ChangeHive(key->hive, [&](SysRegHive* hive, bool* changed) {
        // Another process may have made it meanwhile.
        *changed = SysRegHiveFindKey(hive, names) == nullptr;
        created = *changed;
        SysRegHiveAddKey(hive, names, &path);
        return SYS_REG_SUCCESS;
    });
    if (status != SYS_REG_SUCCESS)
        return status;
    *result = NewKey(key->hive, access, path);
    if (disposition)
        *disposition = created ? SYS_REG_CREATED_NEW_KEY : SYS_REG_OPENED_EXISTING_KEY;
    return SYS_REG_SUCCESS;
}

uint32_t SysRegCloseKey(SysKey* key) {
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    if (key->predefined)
        return SYS_REG_SUCCESS;
    key->magic = 0;
    delete key;
    return SYS_REG_SUCCESS;
}

uint32_t SysRegQueryValueEx(SysKey* key, const char16_t* name, uint32_t* type, void* data,
                            uint32_t* bytes) {
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    if (data && !bytes)
        return SYS_REG_INVALID_PARAMETER;
    if (!(key->access & SYS_KEY_QUERY_VALUE))
        return SYS_REG_ACCESS_DENIED;
    std::lock_guard<std::mutex> guard(s_lock);
    LoadedHive loaded;
    LoadHive(key->hive, &loaded);
    SysRegHiveKey* found = FindKey(&loaded.hive, key->path);
    if (!found)
        return SYS_REG_KEY_DELETED;
    SysRegHiveValue* value = FindValue(found, View(name));
    if (!value)
        return SYS_REG_NOT_FOUND;
    if (type)
        *type = value->type;
    uint32_t needed = value->type == SYS_REG_DWORD ? 4 : uint32_t((value->text.size() + 1) * 2);
    if (!bytes)
        return SYS_REG_SUCCESS;
    if (!data) {
        *bytes = needed;
        return SYS_REG_SUCCESS;
    }
    if (*bytes < needed) {
        *bytes = needed;
        return SYS_REG_MORE_DATA;
    }
    *bytes = needed;
    if (value->type == SYS_REG_DWORD) {
        uint8_t* out = static_cast<uint8_t*>(data);
        for (int i = 0; i < 4; ++i)
            out[i] = uint8_t(value->number >> (8 * i));
    } else {
        std::memcpy(data, value->text.c_str(), needed);
    }
    return SYS_REG_SUCCESS;
}

uint32_t SysRegSetValueEx(SysKey* key, const char16_t* name, uint32_t type, const void* data,
                          uint32_t bytes) {
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    SysRegHiveValue value;
    value.name = View(name);
    value.type = type;
    if (value.name.size() > SYS_REG_MAX_VALUE_NAME)
        return SYS_REG_INVALID_PARAMETER;
    if (bytes && !data)
        return SYS_REG_INVALID_PARAMETER;
    if (type == SYS_REG_SZ) {
        const uint8_t* in = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            char16_t unit;
            std::memcpy(&unit, in + i, 2);
            if (unit == 0)
                break;
            value.text.push_back(unit);
        }
    } else if (type == SYS_REG_DWORD) {
        if (bytes != 4)
            return SYS_REG_INVALID_PARAMETER;
        const uint8_t* in = static_cast<const uint8_t*>(data);
        value.number = EndianLoad32(in);
    } else {
        return SYS_REG_INVALID_PARAMETER;
    }
    if (!(key->access & SYS_KEY_SET_VALUE))
        return SYS_REG_ACCESS_DENIED;
    std::lock_guard<std::mutex> guard(s_lock);
    return ChangeHive(key->hive, [&](SysRegHive* hive, bool* changed) {
        SysRegHiveKey* found = FindKey(hive, key->path);
        if (!found)
            return SYS_REG_KEY_DELETED;
        SysRegHiveValue* existing = FindValue(found, value.name);
        if (existing) {
            value.name = existing->name;
            *changed = !(*existing == value);
            *existing = std::move(value);
        } else {
            found->values.push_back(std::move(value));
            *changed = true;
        }
        return SYS_REG_SUCCESS;
    });
}

uint32_t SysRegDeleteValue(SysKey* key, const char16_t* name) {
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    if (!(key->access & SYS_KEY_SET_VALUE))
        return SYS_REG_ACCESS_DENIED;
    std::lock_guard<std::mutex> guard(s_lock);
    // A missing value is reported without touching the file.
    LoadedHive loaded;
    LoadHive(key->hive, &loaded);
    SysRegHiveKey* current = FindKey(&loaded.hive, key->path);
    if (!current)
        return SYS_REG_KEY_DELETED;
    if (!FindValue(current, View(name)))
        return SYS_REG_NOT_FOUND;
    return ChangeHive(key->hive, [&](SysRegHive* hive, bool* changed) {
        SysRegHiveKey* found = FindKey(hive, key->path);
        if (!found)
            return SYS_REG_KEY_DELETED;
        std::u16string folded = SysRegFold(View(name));
        for (auto it = found->values.begin(); it != found->values.end(); ++it) {
            if (SysRegFold(it->name) == folded) {
                found->values.erase(it);
                *changed = true;
                return SYS_REG_SUCCESS;
            }
        }
        return SYS_REG_NOT_FOUND;
    });
}

uint32_t SysRegDeleteKey(SysKey* key, const char16_t* subKey) {
    if (!ValidKey(key))
        return SYS_REG_INVALID_HANDLE;
    if (!subKey)
        return SYS_REG_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(s_lock);
    std::vector<std::u16string> names;
    uint32_t error;
    if (!ResolvePath(key, subKey, &names, &error))
        return error;
    if (names.empty())
        return SYS_REG_ACCESS_DENIED;   // a hive's root stays
    std::vector<std::u16string> parentNames(names.begin(), names.end() - 1);
    std::u16string folded = SysRegFold(names.back());
    auto check = [&](SysRegHive* hive) {
        SysRegHiveKey* parent = SysRegHiveFindKey(hive, parentNames);
        if (!parent)
            return SYS_REG_NOT_FOUND;
        auto it = parent->subkeys.find(folded);
        if (it == parent->subkeys.end())
            return SYS_REG_NOT_FOUND;
        if (!it->second->subkeys.empty())
            return SYS_REG_ACCESS_DENIED;
        return SYS_REG_SUCCESS;
    };
    LoadedHive loaded;
    LoadHive(key->hive, &loaded);
    if (uint32_t status = check(&loaded.hive); status != SYS_REG_SUCCESS)
        return status;
    return ChangeHive(key->hive, [&](SysRegHive* hive, bool* changed) {
        uint32_t status = check(hive);
        if (status == SYS_REG_SUCCESS) {
            SysRegHiveFindKey(hive, parentNames)->subkeys.erase(folded);
            *changed = true;
        }
        return status;
    });
}

void SysRegSetHiveFolders(const char* userFolder, const char* machineFolder) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_userFolder = userFolder ? userFolder : "";
    s_machineFolder = machineFolder ? machineFolder : "";
}

bool SysRegGetHiveFolder(SysKey* root, char* dst, size_t dstBytes) {
    if (!ValidKey(root) || !dst || dstBytes == 0)
        return false;
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(s_lock);
        folder = HiveFolder(root->hive);
    }
    dst[0] = 0;
    if (folder.empty() || folder.size() >= dstBytes)
        return false;
    std::memcpy(dst, folder.c_str(), folder.size() + 1);
    return true;
}
