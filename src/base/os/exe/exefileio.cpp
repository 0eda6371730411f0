// File I/O tasks: the file operations of the platform table.
#include "base/os/exe/exeio.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "sys/fs/fs.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/user/dialog.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

struct IoFileRequest {
    uint32_t op;       // IO_FILE_OP_*
    uint32_t notify;   // 0 or 1
    IoFileNotifyInfo info;
    // Reads, from IoFileRead until a thread starts them: the file's list of
    // queued reads, under its reads lock.
    TLink queuedLink;
    bool hint;   // it does not go on from the read queued before it, and is not hinted yet
};

// A file read in order needs no help: the system reads ahead of it on its
// own, in large pieces. Reads that jump about (the pieces of many small
// files packed in one archive) get nothing read ahead, and the disk would
// see only the one read each worker runs at a time. So the thread that
// starts a queued read tells the system about the jumping reads queued
// behind it, up to READS_AHEAD reads and READ_HINT_AHEAD bytes ahead, and
// the disk works on them all while the workers wait for and copy theirs.
constexpr uint32_t READS_AHEAD = 64;
constexpr uint64_t READ_HINT_AHEAD = 4 * 1024 * 1024;

struct ReadHint {
    uint64_t offset;
    uint32_t bytes;
};

}  // namespace

struct IoFile final : public CIoObject {
    IoFile(SysFile* handle, IoFileNotifyProc notifyProc, uintptr_t userData)
        : m_handle(handle), m_notifyProc(notifyProc), m_userData(userData) {
        LockInit(&m_lock);
        LockInit(&m_readsLock);
    }

    // Queued reads of the file share it: each holds the lock only to count
    // itself in, so reads queued one after another run on both workers at
    // once. Every other request holds the lock for all it does and first
    // waits for the reads counted in before it, so it runs alone and in
    // queue order (a task takes the lock before the task lock is let go).
    void EnterShared() LOCK_NO_ANALYSIS {
        LockEnter(&m_lock);
        m_readers.fetch_add(1);
        LockLeave(&m_lock);
    }
    void LeaveShared() {
        if (m_readers.fetch_sub(1) == 1 && m_exclusiveWaits.load())
            SysSetEvent(m_readersDone);
    }
    void EnterExclusive() LOCK_NO_ANALYSIS {
        LockEnter(&m_lock);
        if (m_readers.load() == 0)
            return;
        m_exclusiveWaits.store(true);
        while (m_readers.load() != 0)
            SysWaitForEvent(m_readersDone, SYS_INFINITE);
        m_exclusiveWaits.store(false);
    }
    void LeaveExclusive() LOCK_NO_ANALYSIS { LockLeave(&m_lock); }

    // Queued reads in queue order, kept from IoFileRead until a thread
    // starts them. Queuers racing on one file may list their reads in
    // another order than the queue's: a hint then comes early or late,
    // nothing worse.
    void NoteQueuedRead(IoFileRequest* request) {
        LockHold hold(&m_readsLock);
        request->hint = request->info.offset != m_queuedEnd;
        m_toHint += request->hint;
        m_queuedEnd = request->info.offset + request->info.bytes;
        m_queuedReads.Link(request, LIST_LINK_BEFORE);
    }
    // Takes the read that starts off the list and returns the hints for
    // those behind it, which the caller gives outside the lock. Reads in
    // order leave nothing to hint, and then nothing is walked: every read
    // start would otherwise look at up to READS_AHEAD reads under the lock
    // the queuers take too.
    uint32_t TakeReadHints(IoFileRequest* request, ReadHint* hints) {
        LockHold hold(&m_readsLock);
        request->queuedLink.Unlink();
        if (request->hint) {   // started before any read ahead of it came to hint it
            request->hint = false;
            --m_toHint;
        }
        uint32_t count = 0;
        uint32_t looked = 0;
        uint64_t ahead = 0;
        for (IoFileRequest* read = m_queuedReads.Head();
             m_toHint && read && looked < READS_AHEAD && ahead < READ_HINT_AHEAD;
             read = m_queuedReads.Next(read), ++looked) {
            ahead += read->info.bytes;
            if (!read->hint)
                continue;
            read->hint = false;
            --m_toHint;
            hints[count++] = {read->info.offset, read->info.bytes};
        }
        ASSERT(m_queuedReads.Head() || !m_toHint);
        return count;
    }

    // The handle closes as soon as the owner has given its file back and the
    // last queued request has done its I/O, not only when the last reference
    // goes: a task still notifying holds one, and the owner, notified, may
    // already let the path be opened again (which the handle, sharing
    // nothing, would refuse).
    void CountQueued(uint32_t op) {
        m_closeState.fetch_add(CLOSE_ONE_QUEUED, std::memory_order_relaxed);
        if (op != IO_FILE_OP_READ)
            m_changesQueued.fetch_add(1, std::memory_order_relaxed);
    }
    void FinishQueued(uint32_t op) {
        if (op != IO_FILE_OP_READ)
            m_changesQueued.fetch_sub(1, std::memory_order_release);
        if (m_closeState.fetch_sub(CLOSE_ONE_QUEUED, std::memory_order_acq_rel) ==
            (CLOSE_ONE_QUEUED | CLOSE_GIVEN_BACK))
            CloseHandle();
    }
    void GiveBack() {
        if (m_closeState.fetch_or(CLOSE_GIVEN_BACK, std::memory_order_acq_rel) == 0)
            CloseHandle();
    }
    void CloseHandle() {
        SysCloseFile(m_handle);
        m_handle = nullptr;
    }
    // Runs with the last reference, after every request queued for the file.
    ~IoFile() override;

    void Execute(void* request, Lock* taskLock, uint32_t taskId) override;
    void FreeRequest(void* request) override;

    Lock m_lock;
    SysFile* m_handle;
    IoFileNotifyProc m_notifyProc;
    uintptr_t m_userData;
    std::atomic<uint32_t> m_readers{0};          // queued reads running
    std::atomic<bool> m_exclusiveWaits{false};   // a request waits for them, holding the lock
    SysEvent* m_readersDone = SysCreateEvent(false, false);
    Lock m_readsLock;   // m_queuedReads, m_toHint and m_queuedEnd
    TList<IoFileRequest> m_queuedReads{&IoFileRequest::queuedLink};
    uint32_t m_toHint = 0;      // reads on m_queuedReads whose hint is still to give
    uint64_t m_queuedEnd = 0;   // where the read queued last ends
    static constexpr uint32_t CLOSE_GIVEN_BACK = 1;
    static constexpr uint32_t CLOSE_ONE_QUEUED = 2;
    std::atomic<uint32_t> m_closeState{0};   // queued requests not yet done, times two, and GIVEN_BACK
    std::atomic<uint32_t> m_changesQueued{0};   // queued requests other than reads not yet done
};

namespace {

void DefaultDiskFull() {
    SysMessageBox(nullptr, u"Disk full!", u"Error", SYS_MB_OK | SYS_MB_ICONERROR | SYS_MB_SYSTEMMODAL);
    // Nothing else may run: the exit handlers would wait for this very task.
    std::_Exit(1);
}

std::atomic<IoDiskFullProc> s_diskFullProc{DefaultDiskFull};

// Set once a file system could not tell whether bytes are in memory: reads
// then go to the workers without asking again.
std::atomic<bool> s_noCachedReads{false};

uint32_t ReadAt(SysFile* handle, IoFileNotifyInfo* info) {
    // The stand-in fills what it could not read with zeros, at the end of
    // the file and after a failure alike.
    if (SysReadFile(handle, info->offset, info->buffer, info->bytes, nullptr))
        return IO_RESULT_SUCCESS;
    return IoMapLastError(SysGetLastError());
}

uint32_t WriteAt(SysFile* handle, uint64_t offset, const void* buffer, uint32_t bytes) {
    if (SysWriteFile(handle, offset, buffer, bytes, nullptr))
        return IO_RESULT_SUCCESS;
    uint32_t error = SysGetLastError();
    if (error == SYS_ERROR_DISK_FULL || error == SYS_ERROR_HANDLE_DISK_FULL)
        s_diskFullProc.load()();
    return IoMapLastError(error);
}

uint32_t Flush(SysFile* handle, uint64_t size) {
    uint32_t result = IO_RESULT_SUCCESS;
    if (size != IO_FILE_DONT_TRUNCATE && !SysSetFileSize(handle, size))
        result = IoMapLastError(SysGetLastError());
    if (!SysFlushFileBuffers(handle) && result == IO_RESULT_SUCCESS)
        result = IoMapLastError(SysGetLastError());
    return result;
}

void CheckFullPath(const char16_t* fullPath) {
    char16_t temp[SYS_MAX_PATH];
    uint32_t length = SysGetFullPathName(fullPath, temp, SYS_MAX_PATH, nullptr);
    ASSERT_MSG(length && length < SYS_MAX_PATH, "PathFromString(temp, fullPath, arrsize(temp))");
    ASSERT(!StrCmpI(fullPath, temp));
}

// The rest of an open once the handle is there.
IoFile* FinishOpen(SysFile* handle, IoFileNotifyProc notifyProc, uint32_t* error,
                   uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
    if (SysGetFileType(handle) != SYS_FILE_TYPE_DISK) {
        SysCloseFile(handle);
        *error = IO_RESULT_FILE_NOT_FOUND;
        return nullptr;
    }
    if (size && !SysGetFileSize(handle, size)) {
        uint32_t sizeError = SysGetLastError();
        SysCloseFile(handle);
        *error = IoMapLastError(sizeError);
        return nullptr;
    }
    if (lastWriteTime && !SysGetFileTime(handle, nullptr, lastWriteTime))
        *lastWriteTime = 0;
    IoFile* file = new IoFile(handle, notifyProc, userData);
    file->AddRef();   // the caller's, given back by IoFileSetSize
    return file;
}

IoFile* FileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                 uint32_t flags, uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    CheckFullPath(fullPath);
    constexpr uint32_t FLAGS = IO_FILE_OPEN_WRITE | IO_FILE_OPEN_READ_ONLY;
    ASSERT((flags & FLAGS) != FLAGS);
    IoEnsureInit();

    SysFile* handle = nullptr;
    if (!(flags & IO_FILE_OPEN_READ_ONLY)) {
        bool create = (flags & IO_FILE_OPEN_WRITE) && !(flags & IO_FILE_NEVER_CREATE);
        handle = SysCreateFile(fullPath, SYS_FILE_ACCESS_READ_WRITE, SYS_FILE_SHARE_NONE,
                               create ? SYS_OPEN_ALWAYS : SYS_OPEN_EXISTING, 0);
        *error = handle ? IO_RESULT_SUCCESS : IoMapLastError(SysGetLastError());
    } else {
        *error = IO_RESULT_SHARING;
    }
    if (!handle) {
        if (flags & IO_FILE_OPEN_WRITE)
            return nullptr;
        // Read-only, sharing reading: *error keeps why writing was not had.
        handle = SysCreateFile(fullPath, SYS_FILE_ACCESS_READ, SYS_FILE_SHARE_READ, SYS_OPEN_EXISTING, 0);
        if (!handle) {
            *error = IoMapLastError(SysGetLastError());
            return nullptr;
        }
    }
    return FinishOpen(handle, notifyProc, error, userData, size, lastWriteTime);
}

IoFile* FileCreate(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                   uint32_t access, uint32_t disposition, uint32_t share, uint32_t /*attributes*/,
                   uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
    ASSERT(fullPath);
    ASSERT(notifyProc);
    ASSERT(error);
    CheckFullPath(fullPath);
    IoEnsureInit();
    SysFile* handle = SysCreateFile(fullPath, access, share, disposition, 0);
    if (!handle) {
        *error = IoMapLastError(SysGetLastError());
        return nullptr;
    }
    *error = IO_RESULT_SUCCESS;
    return FinishOpen(handle, notifyProc, error, userData, size, lastWriteTime);
}

IoFileRequest* NewRequest(IoFile* file, uint32_t op, uint32_t notify, uintptr_t argument) {
    file->CountQueued(op);
    IoFileRequest* request = new (MEM_ALLOC(sizeof(IoFileRequest))) IoFileRequest();
    request->op = op;
    request->notify = notify;
    request->info.argument = argument;
    return request;
}

void FileSetSize(IoFile* file, uint64_t size) {
    ASSERT(file);
    if (size != IO_FILE_DONT_TRUNCATE)
        SysSetFileSize(file->m_handle, size);
    file->GiveBack();
    ExeReleaseObject(file);
}

uint32_t FileRead(IoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                  uintptr_t argument) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & IO_FILE_SYNC) {
        IoFileNotifyInfo info{argument, 0, 0, offset, buffer, bytes, 0};
        return ReadAt(file->m_handle, &info);
    }
    if (flags & IO_FILE_SYNC_IF_CACHED) {
        if (file->m_changesQueued.load(std::memory_order_acquire) || s_noCachedReads.load(std::memory_order_relaxed))
            return IO_RESULT_NOT_CACHED;
        if (SysReadFileCached(file->m_handle, offset, buffer, bytes, nullptr))
            return IO_RESULT_SUCCESS;
        uint32_t error = SysGetLastError();
        if (error == SYS_ERROR_NOT_SUPPORTED)
            s_noCachedReads.store(true, std::memory_order_relaxed);
        if (error == SYS_ERROR_IO_PENDING || error == SYS_ERROR_NOT_SUPPORTED)
            return IO_RESULT_NOT_CACHED;
        return IoMapLastError(error);
    }
    IoFileRequest* request = NewRequest(file, IO_FILE_OP_READ, flags & IO_FILE_NOTIFY, argument);
    request->info.offset = offset;
    request->info.buffer = buffer;
    request->info.bytes = bytes;
    file->NoteQueuedRead(request);
    return IoQueueTask(file, request);
}

uint32_t FileWrite(IoFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                   uint32_t flags, uintptr_t argument) {
    ASSERT(file);
    ASSERT(buffer);
    ASSERT(bytes);
    if (flags & IO_FILE_SYNC)
        return WriteAt(file->m_handle, offset, buffer, bytes);
    IoFileRequest* request = NewRequest(file, IO_FILE_OP_WRITE, flags & IO_FILE_NOTIFY, argument);
    request->info.offset = offset;
    request->info.buffer = const_cast<void*>(buffer);
    request->info.bytes = bytes;
    return IoQueueTask(file, request);
}

uint32_t FileFlush(IoFile* file, uint32_t notify, uint64_t size, uintptr_t argument) {
    ASSERT(file);
    IoFileRequest* request = NewRequest(file, IO_FILE_OP_FLUSH, notify, argument);
    request->info.size = size;
    return IoQueueTask(file, request);
}

uint32_t FileSync(IoFile* file, uint32_t notify, uintptr_t argument) {
    ASSERT(file);
    return IoQueueTask(file, NewRequest(file, IO_FILE_OP_SYNC, notify, argument));
}

bool FileSetTime(IoFile* file, uint64_t lastWriteTime) {
    ASSERT(file);
    return SysSetFileTime(file->m_handle, nullptr, &lastWriteTime);
}

}  // namespace

IoFile::~IoFile() {
    if (m_handle)   // opened but never given back
        SysCloseFile(m_handle);
    SysCloseEvent(m_readersDone);
    LockDestroy(&m_readsLock);
    LockDestroy(&m_lock);
}

void IoFile::Execute(void* requestPtr, Lock* taskLock, uint32_t taskId) {
    LOCK_ASSERT_HELD(taskLock);
    IoFileRequest* request = static_cast<IoFileRequest*>(requestPtr);
    const bool shared = request->op == IO_FILE_OP_READ;
    if (shared)
        EnterShared();
    else
        EnterExclusive();
    LockLeave(taskLock);
    IoFileNotifyInfo* info = &request->info;
    switch (request->op) {
    case IO_FILE_OP_READ: {
        ReadHint hints[READS_AHEAD];
        const uint32_t count = TakeReadHints(request, hints);
        for (uint32_t index = 0; index < count; ++index)
            SysPrefetchFile(m_handle, hints[index].offset, hints[index].bytes);
        info->result = ReadAt(m_handle, info);
        break;
    }
    case IO_FILE_OP_WRITE:
        info->result = WriteAt(m_handle, info->offset, info->buffer, info->bytes);
        break;
    case IO_FILE_OP_FLUSH:
        info->result = Flush(m_handle, info->size);
        break;
    case IO_FILE_OP_SYNC:
        break;
    default:
        ASSERT_NO_DEFAULT(request->op);
    }
    if (shared)
        LeaveShared();
    else
        LeaveExclusive();
    FinishQueued(request->op);
    if (request->notify) {
        info->taskId = taskId;
        m_notifyProc(this, request->op, info, &m_userData);
    }
}

void IoFile::FreeRequest(void* requestPtr) {
    IoFileRequest* request = static_cast<IoFileRequest*>(requestPtr);
    // Leaving the list here would go around its lock and the count of hints.
    ASSERT(!request->queuedLink.IsLinked());
    request->~IoFileRequest();
    MemFree(request);
}

void ExeFileFillApi(IoApi* api) {
    api->fileOpen = FileOpen;
    api->fileCreate = FileCreate;
    api->fileSetSize = FileSetSize;
    api->fileRead = FileRead;
    api->fileWrite = FileWrite;
    api->fileFlush = FileFlush;
    api->fileSync = FileSync;
    api->fileSetTime = FileSetTime;
}

uint32_t IoMapLastError(uint32_t error) {
    switch (error) {
    case SYS_ERROR_SUCCESS:
        return IO_RESULT_SUCCESS;
    case SYS_ERROR_FILE_NOT_FOUND:
        return IO_RESULT_FILE_NOT_FOUND;
    case SYS_ERROR_PATH_NOT_FOUND:
    case SYS_ERROR_BAD_NETPATH:
    case SYS_ERROR_BAD_NET_NAME:
    case SYS_ERROR_INVALID_NAME:
    case SYS_ERROR_NETWORK_UNREACHABLE:
    case SYS_ERROR_HOST_UNREACHABLE:
    case SYS_ERROR_CANT_ACCESS_DOMAIN_INFO:
        return IO_RESULT_PATH_NOT_FOUND;
    case SYS_ERROR_ACCESS_DENIED:
    case SYS_ERROR_FILE_EXISTS:
    case SYS_ERROR_ALREADY_EXISTS:
        return IO_RESULT_ACCESS_DENIED;
    case SYS_ERROR_SHARING_VIOLATION:
        return IO_RESULT_SHARING;
    default:
        LogMsg(LOG_SEVERITY_WARNING, "Unexpected Win32 error [%#x]", error);
        return IO_RESULT_PATH_NOT_FOUND;
    }
}

IoFile* IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                   uint32_t flags, uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime) {
    return ExeApi()->fileOpen(fullPath, notifyProc, error, flags, userData, size, lastWriteTime);
}

void IoFileSetSize(IoFile* file, uint64_t size) { ExeApi()->fileSetSize(file, size); }

uint32_t IoFileRead(IoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                    uintptr_t argument) {
    return ExeApi()->fileRead(file, buffer, offset, bytes, flags, argument);
}

uint32_t IoFileWrite(IoFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                     uint32_t flags, uintptr_t argument) {
    return ExeApi()->fileWrite(file, buffer, offset, bytes, flags, argument);
}

uint32_t IoFileFlush(IoFile* file, uint32_t notify, uint64_t size, uintptr_t argument) {
    return ExeApi()->fileFlush(file, notify, size, argument);
}

uint32_t IoFileSync(IoFile* file, uint32_t notify, uintptr_t argument) {
    return ExeApi()->fileSync(file, notify, argument);
}

bool IoFileDelete(const char16_t* path) { return SysDeleteFile(path); }

IoDiskFullProc IoSetDiskFullProc(IoDiskFullProc proc) {
    return s_diskFullProc.exchange(proc ? proc : DefaultDiskFull);
}
