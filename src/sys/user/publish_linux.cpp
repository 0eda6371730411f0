// Top-level windows seen across processes.
//
// Each process keeps one record file per top-level window that has been
// shown, in a folder of the user's own ("w-<pid>-<id>.win", replaced whole
// by a rename so that readers never see half a record), and one datagram
// socket per thread that owns such windows ("s-<pid>-<tid>.sock"), watched
// by that thread's message wait. Other processes read the records to list
// and query the windows, and send requests to the socket; the owner applies
// them on its own thread. Records of processes that are gone (the pid is
// dead, or now belongs to a process that started at another time) are
// skipped and removed by whoever finds them. The folder is the user's alone
// (0700, files 0600, no links followed), so requests come from this user's
// own programs.
#include "core/error/error.h"
#include "sys/user/user_internal.h"
#include "sys/user/window_record.h"

#include "sys/kernel/lasterror.h"
#include "sys/kernel/process.h"
#include "sys/kernel/thread.h"
#include "sys/kernel/userfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ISysUser {

namespace {

// Foreign handles: bit 62 set (and bit 63 clear, which the special handles
// have), the pid above the owner's 40-bit handle value.
constexpr uintptr_t kForeignBit = uintptr_t(1) << 62;
constexpr uint64_t kIdMask = (uint64_t(1) << 40) - 1;
constexpr uint32_t kPidLimit = 1u << 22;
// A folder may hold junk: look at so many entries at most.
constexpr int kMaxEntries = 4096;
constexpr int kMaxRequestsPerWake = 64;

struct ThreadSocket {
    int fd = -1;
    std::string folder;   // the folder it is bound in
};

struct Published {
    uint32_t tid;
    std::string bytes;    // the record as last written
    std::string folder;
};

struct Publisher {
    SysOwnedMutex lock;   // taken before S().lock, never after
    bool hasFolder = false;
    std::string folder;
    std::unordered_map<uintptr_t, Published> windows;
    std::unordered_map<uint32_t, ThreadSocket> sockets;
    uint64_t tempCounter = 0;
};

Publisher& P() {
    static Publisher* publisher = new Publisher;   // used by thread exits after static destruction
    return *publisher;
}

template <class F>
int RetryEintr(F call) {
    int result;
    do
        result = call();
    while (result < 0 && errno == EINTR);
    return result;
}

std::string CurrentFolderLocked() {
    ASSERT(P().lock.IsHeld());
    std::string folder;
    if (P().hasFolder)
        return P().folder;
    if (!SysUserFolder("windows", &folder))
        return std::string();
    return folder;
}

// The folder must be this user's alone: requests arriving there are trusted
// to come from this user's own programs.
int OpenFolder(const std::string& folder) { return SysOpenUserFolder(folder, 077); }

// The start time of a process in clock ticks since boot; 0 when unknown.
uint64_t ProcessStartTime(uint32_t pid) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%u/stat", pid);
    int fd = RetryEintr([&] { return open(path, O_RDONLY | O_CLOEXEC); });
    if (fd < 0)
        return 0;
    char buffer[1024];
    ssize_t got = RetryEintr([&] { return int(read(fd, buffer, sizeof(buffer) - 1)); });
    close(fd);
    if (got <= 0)
        return 0;
    buffer[got] = 0;
    // The name in parentheses may hold anything; the fields follow the last ')'.
    const char* p = std::strrchr(buffer, ')');
    if (!p)
        return 0;
    ++p;
    // Fields 3 (state) ... 22 (start time): skip 19 of them.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        if (!*p)
            return 0;
    }
    return std::strtoull(p, nullptr, 10);
}

uint64_t OwnStartTime() {
    static const uint64_t start = ProcessStartTime(uint32_t(getpid()));
    return start;
}

// Whether the process that wrote the record still runs.
bool Alive(const WindowRecord& record) {
    if (record.pid == 0 || record.pid >= kPidLimit)
        return false;
    if (kill(pid_t(record.pid), 0) != 0 && errno != EPERM)
        return false;
    if (record.startTime == 0)
        return true;
    uint64_t start = ProcessStartTime(record.pid);
    return start == 0 || start == record.startTime;
}

std::string RecordName(uint32_t pid, uint64_t id) {
    char name[64];
    std::snprintf(name, sizeof(name), "w-%u-%llu.win", pid, static_cast<unsigned long long>(id));
    return name;
}

std::string SocketName(uint32_t pid, uint32_t tid) {
    char name[64];
    std::snprintf(name, sizeof(name), "s-%u-%u.sock", pid, tid);
    return name;
}

// Reads one record file: a regular file of this user, of a record's size.
bool ReadRecord(int dirFd, const char* name, WindowRecord* record) {
    int fd = RetryEintr([&] {
        return openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0)
        return false;
    struct stat info;
    uint8_t buffer[kRecordMaxSize + 1];
    ssize_t got = -1;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        size_t(info.st_size) <= kRecordMaxSize)
        got = pread(fd, buffer, sizeof(buffer), 0);
    close(fd);
    return got > 0 && ParseWindowRecord(buffer, size_t(got), record);
}

bool MakeAddress(int dirFd, const std::string& folder, const std::string& name, sockaddr_un* address) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof(address->sun_path)) {
        // A long folder is reached through this process's descriptor of it.
        char shortPath[sizeof(address->sun_path)];
        std::snprintf(shortPath, sizeof(shortPath), "/proc/self/fd/%d/%s", dirFd, name.c_str());
        path = shortPath;
        if (path.size() >= sizeof(address->sun_path))
            return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

void ApplyRequest(const WindowRequest& request) {
    SysHwnd window = reinterpret_cast<SysHwnd>(uintptr_t(request.id));
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        // Only this thread's top-level windows, as the socket is this thread's.
        if (!w || (w->style & SYS_WS_CHILD) || w->threadId != SysGetCurrentThreadId() || w->destroying)
            return;
        // The program in front hands the foreground over, as the system
        // lets it.
        if (request.op == kRequestForeground)
            S().appActive = true;
    }
    if (request.op == kRequestForeground)
        SysSetForegroundWindow(window);
    else
        SysShowWindow(window, request.command);
}

void OnRequest(void*, int fd, uint32_t) {
    std::vector<WindowRequest> requests;
    for (int i = 0; i < kMaxRequestsPerWake; ++i) {
        uint8_t buffer[kRequestSize + 1];
        ssize_t got = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        WindowRequest request;
        if (ParseWindowRequest(buffer, size_t(got), &request))
            requests.push_back(request);
    }
    SysUserWatchFd(SysGetCurrentThreadId(), fd, SYS_USER_FD_READ, OnRequest, nullptr);
    for (const WindowRequest& request : requests)
        ApplyRequest(request);
}

void CloseSocketLocked(uint32_t tid, ThreadSocket* socketEntry) {
    ASSERT(P().lock.IsHeld());
    if (socketEntry->fd < 0)
        return;
    SysUserUnwatchFd(tid, socketEntry->fd);
    close(socketEntry->fd);
    int dirFd = OpenFolder(socketEntry->folder);
    if (dirFd >= 0) {
        unlinkat(dirFd, SocketName(uint32_t(getpid()), tid).c_str(), 0);
        close(dirFd);
    }
    socketEntry->fd = -1;
}

// The thread's request socket, bound in the current folder.
void EnsureSocketLocked(uint32_t tid, int dirFd, const std::string& folder) {
    ASSERT(P().lock.IsHeld());
    ThreadSocket& entry = P().sockets[tid];
    if (entry.fd >= 0 && entry.folder == folder)
        return;
    CloseSocketLocked(tid, &entry);
    std::string name = SocketName(uint32_t(getpid()), tid);
    sockaddr_un address;
    if (!MakeAddress(dirFd, folder, name, &address))
        return;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    unlinkat(dirFd, name.c_str(), 0);   // left by an earlier process with this pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        fchmodat(dirFd, name.c_str(), 0600, 0) != 0 ||
        !SysUserWatchFd(tid, fd, SYS_USER_FD_READ, OnRequest, nullptr)) {
        close(fd);
        unlinkat(dirFd, name.c_str(), 0);
        return;
    }
    entry.fd = fd;
    entry.folder = folder;
}

// Writes the record whole under a temporary name, then puts it in place.
bool WriteRecordLocked(int dirFd, const std::string& name, const std::string& bytes) {
    ASSERT(P().lock.IsHeld());
    char temp[96];
    std::snprintf(temp, sizeof(temp), "t-%d-%llu.tmp", int(getpid()),
                  static_cast<unsigned long long>(++P().tempCounter));
    int fd = RetryEintr([&] {
        return openat(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    });
    if (fd < 0)
        return false;
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    if (!ok || renameat(dirFd, temp, dirFd, name.c_str()) != 0) {
        unlinkat(dirFd, temp, 0);
        return false;
    }
    return true;
}

void RemoveRecordLocked(uintptr_t handle, const Published& published) {
    ASSERT(P().lock.IsHeld());
    int dirFd = OpenFolder(published.folder);
    if (dirFd < 0)
        return;
    unlinkat(dirFd, RecordName(uint32_t(getpid()), handle).c_str(), 0);
    close(dirFd);
}

bool ParseNumber(const char** p, uint64_t* value) {
    const char* s = *p;
    if (*s < '0' || *s > '9')
        return false;
    uint64_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v > (UINT64_MAX - 9) / 10)
            return false;
        v = v * 10 + uint64_t(*s - '0');
    }
    *p = s;
    *value = v;
    return true;
}

// "w-<pid>-<id>.win", "t-<pid>-<n>.tmp"
bool ParseName(const char* name, char kind, const char* suffix, uint64_t* pid, uint64_t* id) {
    if (name[0] != kind || name[1] != '-')
        return false;
    const char* p = name + 2;
    if (!ParseNumber(&p, pid) || *p++ != '-' || !ParseNumber(&p, id))
        return false;
    return std::strcmp(p, suffix) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The owner's side

static void PublishLocked(SysHwnd window, uint32_t changes, SysHwnd* owner);

void PublishWindowChanged(SysHwnd window, uint32_t changes) {
    std::lock_guard<SysOwnedMutex> hold(P().lock);
    SysHwnd owner = nullptr;
    PublishLocked(window, changes, &owner);
    // An owned window activated is its owner's last active pop-up now.
    if (owner && P().windows.count(reinterpret_cast<uintptr_t>(owner)))
        PublishLocked(owner, SYS_USER_CHANGE_PLACED, nullptr);
}

static void PublishLocked(SysHwnd window, uint32_t changes, SysHwnd* owner) {
    ASSERT(P().lock.IsHeld());
    const uintptr_t handle = reinterpret_cast<uintptr_t>(window);
    auto found = P().windows.find(handle);
    if (changes & SYS_USER_CHANGE_DESTROYED) {
        if (found != P().windows.end()) {
            RemoveRecordLocked(handle, found->second);
            P().windows.erase(found);
        }
        return;
    }
    WindowRecord record;
    {
        Lock state(S().lock);
        Window* w = FindLocked(window);
        if (!w || (w->style & SYS_WS_CHILD) || w->destroying)
            return;
        record.visible = (w->style & SYS_WS_VISIBLE) != 0;
        // Windows that were never shown stay private.
        if (found == P().windows.end() && !record.visible)
            return;
        record.pid = uint32_t(getpid());
        record.tid = w->threadId;
        record.id = handle;
        record.startTime = OwnStartTime();
        record.topmost = (w->exStyle & SYS_WS_EX_TOPMOST) != 0;
        record.className = w->cls->name;
        if (FindLocked(w->lastActivePopup))
            record.popup = reinterpret_cast<uintptr_t>(w->lastActivePopup);
        if (owner)
            *owner = w->owner;
        record.title = Utf16To8(w->text.data(), w->text.size());
    }
    std::string bytes = EncodeWindowRecord(record);
    std::string folder = CurrentFolderLocked();
    if (found != P().windows.end() && found->second.bytes == bytes && found->second.folder == folder)
        return;
    if (found != P().windows.end() && found->second.folder != folder)
        RemoveRecordLocked(handle, found->second);
    int dirFd = OpenFolder(folder);
    if (dirFd < 0)
        return;
    EnsureSocketLocked(record.tid, dirFd, folder);
    if (WriteRecordLocked(dirFd, RecordName(record.pid, handle), bytes))
        P().windows[handle] = Published{record.tid, bytes, folder};
    close(dirFd);
}

void UnpublishThread(uint32_t threadId) {
    std::lock_guard<SysOwnedMutex> hold(P().lock);
    for (auto it = P().windows.begin(); it != P().windows.end();) {
        if (it->second.tid == threadId) {
            RemoveRecordLocked(it->first, it->second);
            it = P().windows.erase(it);
        } else {
            ++it;
        }
    }
    auto found = P().sockets.find(threadId);
    if (found != P().sockets.end()) {
        CloseSocketLocked(threadId, &found->second);
        P().sockets.erase(found);
    }
}

// ---------------------------------------------------------------------------
// The other processes' side

bool IsForeignHandle(SysHwnd window) {
    uintptr_t value = reinterpret_cast<uintptr_t>(window);
    return (value >> 62) == 1;
}

SysHwnd ForeignHandle(uint32_t pid, uint64_t id) {
    return reinterpret_cast<SysHwnd>(kForeignBit | uintptr_t(uint64_t(pid) << 40) | uintptr_t(id & kIdMask));
}

bool ReadForeign(SysHwnd window, WindowRecord* record) {
    uintptr_t value = reinterpret_cast<uintptr_t>(window);
    uint32_t pid = uint32_t((value >> 40) & (kPidLimit - 1));
    uint64_t id = value & kIdMask;
    std::string folder;
    {
        std::lock_guard<SysOwnedMutex> hold(P().lock);
        folder = CurrentFolderLocked();
    }
    bool ok = false;
    int dirFd = OpenFolder(folder);
    if (dirFd >= 0) {
        ok = IsForeignHandle(window) && pid != uint32_t(getpid()) &&
             ReadRecord(dirFd, RecordName(pid, id).c_str(), record) && record->pid == pid && record->id == id &&
             Alive(*record);
        close(dirFd);
    }
    if (!ok)
        SysSetLastError(SYS_ERROR_INVALID_WINDOW_HANDLE);
    return ok;
}

std::vector<ForeignWindow> ForeignTopLevels() {
    std::vector<ForeignWindow> found;
    std::string folder;
    {
        std::lock_guard<SysOwnedMutex> hold(P().lock);
        folder = CurrentFolderLocked();
    }
    int dirFd = OpenFolder(folder);
    if (dirFd < 0)
        return found;
    int listFd = dup(dirFd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            close(listFd);
        close(dirFd);
        return found;
    }
    const uint32_t self = uint32_t(getpid());
    int entries = 0;
    while (dirent* entry = readdir(dir)) {
        if (++entries > kMaxEntries)
            break;
        uint64_t pid, id;
        if (ParseName(entry->d_name, 't', ".tmp", &pid, &id)) {
            // A half-written record of a process that died writing it.
            if (pid != self && pid < kPidLimit && kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                unlinkat(dirFd, entry->d_name, 0);
            continue;
        }
        if (!ParseName(entry->d_name, 'w', ".win", &pid, &id) || pid == self || pid >= kPidLimit || id > kIdMask)
            continue;
        WindowRecord record;
        if (!ReadRecord(dirFd, entry->d_name, &record) || record.pid != pid || record.id != id)
            continue;   // damaged: not ours to judge or remove
        if (!Alive(record)) {
            unlinkat(dirFd, entry->d_name, 0);
            unlinkat(dirFd, SocketName(record.pid, record.tid).c_str(), 0);
            continue;
        }
        found.push_back({ForeignHandle(record.pid, record.id), std::move(record)});
    }
    closedir(dir);
    close(dirFd);
    // Topmost ones first, then a stable order.
    std::sort(found.begin(), found.end(), [](const ForeignWindow& a, const ForeignWindow& b) {
        if (a.record.topmost != b.record.topmost)
            return a.record.topmost;
        return reinterpret_cast<uintptr_t>(a.handle) < reinterpret_cast<uintptr_t>(b.handle);
    });
    return found;
}

bool SendForeignRequest(SysHwnd window, uint32_t op, int32_t command) {
    WindowRecord record;
    if (!ReadForeign(window, &record))
        return false;
    std::string folder;
    {
        std::lock_guard<SysOwnedMutex> hold(P().lock);
        folder = CurrentFolderLocked();
    }
    int dirFd = OpenFolder(folder);
    if (dirFd < 0)
        return false;
    sockaddr_un address;
    bool sent = false;
    if (MakeAddress(dirFd, folder, SocketName(record.pid, record.tid), &address)) {
        int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            WindowRequest request;
            request.op = op;
            request.id = record.id;
            request.command = command;
            uint8_t bytes[kRequestSize];
            EncodeWindowRequest(request, bytes);
            // Never waits for a busy owner: a full queue fails the request.
            sent = RetryEintr([&] {
                       return int(sendto(fd, bytes, sizeof(bytes), MSG_DONTWAIT | MSG_NOSIGNAL,
                                         reinterpret_cast<sockaddr*>(&address), sizeof(address)));
                   }) == int(sizeof(bytes));
            close(fd);
        }
    }
    close(dirFd);
    if (!sent)
        SysSetLastError(SYS_ERROR_INVALID_WINDOW_HANDLE);
    return sent;
}

}  // namespace ISysUser

void SysUserSetWindowFolder(const char* folder) {
    std::lock_guard<SysOwnedMutex> hold(ISysUser::P().lock);
    ISysUser::P().hasFolder = folder != nullptr;
    ISysUser::P().folder = folder ? folder : "";
}
