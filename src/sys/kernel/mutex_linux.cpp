#include "sys/kernel/mutex.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/kernel/userfolder.h"
#include "sys/kernel/wait_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// A mutex is two files in the lock folder, named after it:
// - "<name>.ref": every process with a handle holds a shared flock on it, so
//   the mutex exists exactly while someone holds one (an exclusive try that
//   succeeds finds nobody);
// - "<name>.lock": the owning process holds an exclusive flock on it, and its
//   first byte says '1' while owned: a process that finds the lock free but
//   the byte at '1' knows the owner died without releasing it.
// Creating and opening run under an exclusive flock on the folder's guard
// file, so that two processes never both find the mutex new. Within one
// process, all handles of a name share one object and its two descriptors
// (flocks belong to the open file, so the process holds each lock once).
struct MutexObject {
    std::string stem;
    int refFd = -1;
    int ownFd = -1;
    uint32_t handles = 0;
    uint32_t ownerThread = 0;   // 0: no thread of this process owns it
    uint32_t recursion = 0;
};

struct SysMutex {
    MutexObject* object;
};

namespace {

constexpr const char* kGuardFile = "mutex.guard";
constexpr uint32_t kMaxRecursion = 0x7FFFFFFF;
// How often a wait looks again while another process owns the mutex.
constexpr int64_t kPollNs = 2'000'000;

struct MutexTable {
    std::mutex lock;
    std::map<std::string, MutexObject*> objects;
    bool hasFolder = false;
    std::string folder;
};

// Never destroyed: handles may be closed by static destructors.
MutexTable& Table() {
    static MutexTable* table = new MutexTable;
    return *table;
}

template <class F>
int RetryEintr(F call) {
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

// File-name stem for a mutex name: letters, digits, "-" and "_" stay, every
// other byte becomes %XX, so no name can climb out of the folder or hide as a
// dot file. Long names keep a readable start and a hash of the whole.
std::string EncodeName(const char* name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string stem;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain) {
            stem += char(c);
        } else {
            stem += '%';
            stem += kHex[c >> 4];
            stem += kHex[c & 15];
        }
    }
    if (stem.size() > 120) {
        uint64_t hash = 0xCBF29CE484222325ull;   // FNV-1a over the name's bytes
        for (const char* p = name; *p; ++p)
            hash = (hash ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
        stem.resize(80);
        stem += '~';
        for (int shift = 60; shift >= 0; shift -= 4)
            stem += kHex[(hash >> shift) & 15];
    }
    return stem;
}

// A lock file of this user in the folder, never through a link, and never
// readable or writable by anyone else.
int OpenLockFile(int dirFd, const std::string& name) {
    int fd = RetryEintr([&] {
        return openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    });
    if (fd < 0) {
        SysSetLastErrorFromErrno(errno == ELOOP ? EACCES : errno);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        close(fd);
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return -1;
    }
    if ((info.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) {
        close(fd);
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return -1;
    }
    return fd;
}

bool WriteState(int fd, char state) { return pwrite(fd, &state, 1, 0) == 1; }

char ReadState(int fd) {
    char state = '0';
    if (pread(fd, &state, 1, 0) != 1)
        return '0';
    return state;
}

void CloseFd(int fd) {
    if (fd >= 0)
        close(fd);
}

// Creates (create) or opens the object of a mutex that no handle of this
// process has open. Runs under the table lock.
MutexObject* OpenObject(const std::string& stem, bool create, bool initialOwner, bool* existed) {
    MutexTable& table = Table();
    std::string folder;
    if (table.hasFolder) {
        folder = table.folder;
    } else if (!SysUserFolder(nullptr, &folder)) {
        SysSetLastError(SYS_ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    int dirFd = SysOpenUserFolder(folder, 022);
    if (dirFd < 0)
        return nullptr;
    int guardFd = OpenLockFile(dirFd, kGuardFile);
    if (guardFd < 0 || RetryEintr([&] { return flock(guardFd, LOCK_EX); }) != 0) {
        if (guardFd >= 0)
            SysSetLastErrorFromErrno(errno);
        CloseFd(guardFd);
        close(dirFd);
        return nullptr;
    }

    MutexObject* object = nullptr;
    int refFd = OpenLockFile(dirFd, stem + ".ref");
    int ownFd = refFd >= 0 ? OpenLockFile(dirFd, stem + ".lock") : -1;
    if (ownFd >= 0) {
        *existed = RetryEintr([&] { return flock(refFd, LOCK_EX | LOCK_NB); }) != 0;
        if (*existed && errno != EWOULDBLOCK) {
            SysSetLastErrorFromErrno(errno);
        } else if (!*existed && !create) {
            SysSetLastError(SYS_ERROR_FILE_NOT_FOUND);
        } else if (RetryEintr([&] { return flock(refFd, LOCK_SH); }) != 0) {
            SysSetLastErrorFromErrno(errno);
        } else {
            object = new MutexObject;
            object->stem = stem;
            object->refFd = refFd;
            object->ownFd = ownFd;
            if (!*existed) {
                // A new mutex: what an earlier one of this name left behind
                // means nothing. No one else can hold the lock now, since no
                // one holds a handle.
                if (initialOwner && RetryEintr([&] { return flock(ownFd, LOCK_EX | LOCK_NB); }) == 0) {
                    WriteState(ownFd, '1');
                    object->ownerThread = SysGetCurrentThreadId();
                    object->recursion = 1;
                } else {
                    WriteState(ownFd, '0');
                }
            }
        }
    }
    if (!object) {
        CloseFd(ownFd);
        CloseFd(refFd);
    }
    flock(guardFd, LOCK_UN);
    close(guardFd);
    close(dirFd);
    return object;
}

SysMutex* CreateOrOpen(const char* name, bool create, bool initialOwner) {
    if (!name || !*name) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (std::strlen(name) > SYS_MUTEX_MAX_NAME) {
        SysSetLastError(SYS_ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    std::string stem = EncodeName(name);
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.objects.find(stem);
    bool existed = true;
    MutexObject* object;
    if (found != table.objects.end()) {
        object = found->second;
    } else {
        object = OpenObject(stem, create, initialOwner, &existed);
        if (!object)
            return nullptr;
        table.objects[stem] = object;
    }
    ++object->handles;
    if (create)
        SysSetLastError(existed ? SYS_ERROR_ALREADY_EXISTS : SYS_ERROR_SUCCESS);
    return new SysMutex{object};
}

// Takes the mutex for the calling thread when it can without waiting.
// Returns SYS_WAIT_OBJECT_0, SYS_WAIT_ABANDONED, SYS_WAIT_TIMEOUT (held
// elsewhere) or SYS_WAIT_FAILED.
uint32_t TryTake(MutexObject* object, uint32_t self) {
    if (object->ownerThread == self) {
        if (object->recursion == kMaxRecursion) {
            SysSetLastError(SYS_ERROR_NOT_OWNER);
            return SYS_WAIT_FAILED;
        }
        ++object->recursion;
        return SYS_WAIT_OBJECT_0;
    }
    if (object->ownerThread != 0)
        return SYS_WAIT_TIMEOUT;
    if (RetryEintr([&] { return flock(object->ownFd, LOCK_EX | LOCK_NB); }) != 0) {
        if (errno == EWOULDBLOCK)
            return SYS_WAIT_TIMEOUT;
        SysSetLastErrorFromErrno(errno);
        return SYS_WAIT_FAILED;
    }
    bool abandoned = ReadState(object->ownFd) == '1';
    WriteState(object->ownFd, '1');
    object->ownerThread = self;
    object->recursion = 1;
    return abandoned ? SYS_WAIT_ABANDONED : SYS_WAIT_OBJECT_0;
}

}  // namespace

SysMutex* SysCreateMutex(const char* name, bool initialOwner) {
    return CreateOrOpen(name, true, initialOwner);
}

SysMutex* SysOpenMutex(const char* name) { return CreateOrOpen(name, false, false); }

uint32_t SysWaitForMutex(SysMutex* mutex, uint32_t ms) {
    if (!mutex) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return SYS_WAIT_FAILED;
    }
    KernelDeadline deadline = KernelDeadlineFromMs(ms);
    uint32_t self = SysGetCurrentThreadId();
    MutexTable& table = Table();
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(table.lock);
            uint32_t result = TryTake(mutex->object, self);
            if (result != SYS_WAIT_TIMEOUT)
                return result;
        }
        // The owner may be another process, which signals nothing when it
        // lets go: look again after a short real pause.
        int64_t slice = KernelDeadlineSlice(deadline);
        if (slice == 0)
            return SYS_WAIT_TIMEOUT;
        int64_t pause = slice < 0 || slice > kPollNs ? kPollNs : slice;
        timespec request{0, long(pause)};
        nanosleep(&request, nullptr);
    }
}

bool SysReleaseMutex(SysMutex* mutex) {
    if (!mutex) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    MutexObject* object = mutex->object;
    if (object->ownerThread != SysGetCurrentThreadId()) {
        SysSetLastError(SYS_ERROR_NOT_OWNER);
        return false;
    }
    if (--object->recursion == 0) {
        WriteState(object->ownFd, '0');
        object->ownerThread = 0;
        flock(object->ownFd, LOCK_UN);
    }
    return true;
}

bool SysCloseMutex(SysMutex* mutex) {
    if (!mutex) {
        SysSetLastError(SYS_ERROR_INVALID_HANDLE);
        return false;
    }
    MutexTable& table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        MutexObject* object = mutex->object;
        if (--object->handles == 0) {
            table.objects.erase(object->stem);
            // Closing drops both flocks; a '1' left in the lock file tells
            // the next owner that this process never released it.
            close(object->ownFd);
            close(object->refFd);
            delete object;
        }
    }
    delete mutex;
    return true;
}

void SysMutexSetFolder(const char* folder) {
    MutexTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.hasFolder = folder != nullptr;
    table.folder = folder ? folder : "";
}
