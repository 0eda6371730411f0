// The file-layer lock, file buffers, the completion procedure, the throttle,
// the open-path table and standalone files.
#include "base/file/exefile_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/mem/lock.h"
#include "base/os/osstr.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"

#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// The magic static makes the first call build the lock exactly once, even when two threads arrive
// together.
Lock* FileLock() {
    // Made on first use and never destroyed: completions may still arrive
    // while static destructors run.
    static Lock* s_lock = [] {
        Lock* lock = new Lock;
        LockInit(lock);
        return lock;
    }();
    return s_lock;
}

// These three counters are read and changed under the file-layer lock. Only queued reads and
// writes are counted as in flight; a read done at once never enters the sum.
uint64_t s_bytesInFlight;
uint64_t s_throttleLimit;
uint64_t s_sequence;

// Open file objects by full path. Paths are matched with their exact case:
// the file system here tells names apart by case, and two files must never
// share one object.
std::unordered_map<std::u16string, CExeFileObject*>& PathTable() {
    // Kept for the life of the process like the lock, because a file object that goes away late
    // still erases its entry here. The table holds plain pointers without a reference, so an entry
    // lasts just as long as its object.
    static auto* s_table = new std::unordered_map<std::u16string, CExeFileObject*>;
    return *s_table;
}

// What a queued request carries to the completion procedure.
struct ExeRequest {
    // Null for reads, which report through the buffer alone.
    CExeFileObject* context;
    // Null for flushes and barriers, which move no data. When set, the request owns one reference
    // on it, dropped at the end of ExeFileNotify.
    CExeFileBuffer* buffer;
    uint64_t sequence;
};

ExeRequest* NewRequest(CExeFileObject* context, CExeFileBuffer* buffer) {
    auto* request = static_cast<ExeRequest*>(MEM_ALLOC(sizeof(ExeRequest)));
    request->context = context;
    request->buffer = buffer;
    // Incremented first, so the first request gets 1. The caller holds the lock from here until
    // the request is queued, which keeps the numbers in queue order.
    request->sequence = ++s_sequence;
    return request;
}

// Under the lock: the buffer's read or write is over, with this result.
void SettleBuffer(CExeFileBuffer* buffer, uint32_t code, uint32_t result, uint64_t offset, uint32_t bytes) {
    buffer->ioFile = nullptr;
    buffer->m_ioId = 0;
    buffer->m_op = OP_READY;
    if (code == NOTIFY_FILE_READ && result != IO_RESULT_SUCCESS) {
        // The disk failed: the data is not there, but it is not damaged
        // either, so nothing may be repaired away because of it.
        LogMsg(LOG_SEVERITY_ERROR, "File read of %u bytes at 0x%llx failed [%#x]", bytes,
               (unsigned long long)offset, result);
        buffer->readFailed = true;
        // Both flags are set: corrupt tells readers there is no data, readFailed tells why. The
        // size goes to zero so that a lock hands out 0 bytes.
        buffer->corrupt = true;
        buffer->m_totalBytes = 0;
        buffer->trailerLength = 0;
    } else if (code == NOTIFY_FILE_READ && buffer->m_crc) {
        // A zero m_crc means there is nothing to compare, and then verified stays false. On a
        // mismatch the buffer is emptied, so damaged bytes never reach a reader as content.
        if (CrcCompute(0, buffer->Data(), buffer->m_totalBytes) != buffer->m_crc) {
            buffer->trailerLength = 0;
            buffer->m_totalBytes = 0;
            buffer->corrupt = true;
        } else {
            buffer->verified = true;
        }
    }
    buffer->m_crc = 0;
    // An emptied buffer still has its old bytes at the front. Zeroing the first four makes it read
    // as empty text; the pad guarantees that room even when the capacity is 0.
    if (buffer->m_totalBytes == 0)
        std::memset(buffer->Data(), 0, EXE_BUFFER_PAD);
}

// Completion procedure for all files opened by ExeOpenPath. It takes the lock first, so it cannot
// run ahead of a thread that is still filling in m_ioId, m_op or m_crc after queuing the request.
uint32_t ExeFileNotify(IoFile* /*file*/, uint32_t code, IoFileNotifyInfo* info, uintptr_t* /*userData*/) {
    auto* request = reinterpret_cast<ExeRequest*>(info->argument);
    ExeLockHold hold;
    if (request->context)
        request->context->Notify(code, info->result, request->sequence);
    if (CExeFileBuffer* buffer = request->buffer) {
        ASSERT_MSG((code != NOTIFY_FILE_READ) || (buffer->m_op == OP_READING),
                   "(code != NOTIFY_FILE_READ) || (m_op == OP_READING)");
        ASSERT_MSG((code != NOTIFY_FILE_WRITE) || (buffer->m_op == OP_WRITING),
                   "(code != NOTIFY_FILE_WRITE) || (m_op == OP_WRITING)");
        s_bytesInFlight -= info->bytes;
        SettleBuffer(buffer, code, info->result, info->offset, info->bytes);
        // The owner is detached before its release, which may destroy it and drop the owner's own
        // reference on this buffer. The request's reference, released last, keeps the buffer valid
        // through that.
        CRefObject* owner = buffer->ioOwner;
        buffer->ioOwner = nullptr;
        if (owner)
            owner->Release();
        ExeBufferRelease(buffer);
    }
    MemFree(request);
    return 1;
}

}  // namespace

// Entered in one function and left in another: beyond the analysis.
void ExeLockEnter() LOCK_NO_ANALYSIS { LockEnter(FileLock()); }
void ExeLockLeave() LOCK_NO_ANALYSIS { LockLeave(FileLock()); }

// ---------------------------------------------------------------------------
// Buffers

CExeFileBuffer* ExeBufferNew(uint32_t bytes) {
    // For 5 bytes the block is the header, 5 data bytes and 4 zero bytes. The sum is made in
    // size_t, so a size near the 32-bit limit does not wrap on a 64-bit build.
    void* block = MEM_ALLOC(sizeof(CExeFileBuffer) + size_t(bytes) + EXE_BUFFER_PAD);
    auto* buffer = new (block) CExeFileBuffer;
    buffer->m_totalBytes = bytes;
    buffer->capacity = bytes;
    std::memset(buffer->Data() + bytes, 0, EXE_BUFFER_PAD);
    return buffer;
}

void ExeBufferRenew(CExeFileBuffer* buffer, uint32_t bytes) {
    // The single reference must be the caller's. With a lock or a transfer outstanding, someone
    // else would still be using the bytes.
    ASSERT(buffer->m_refCount.load(std::memory_order_relaxed) == 1 && !buffer->m_lockCount);
    ASSERT(buffer->m_op == OP_READY && !buffer->ioOwner);
    ASSERT(bytes <= buffer->capacity);
    const uint32_t capacity = buffer->capacity;
    // Building the header anew resets every flag and counter at once; only the capacity is carried
    // over. A block with room for 4096 bytes renewed for 100 keeps capacity 4096, has m_totalBytes
    // 100 and its zero pad at offset 100.
    buffer->~CExeFileBuffer();
    new (buffer) CExeFileBuffer;
    buffer->m_totalBytes = bytes;
    buffer->capacity = capacity;
    std::memset(buffer->Data() + bytes, 0, EXE_BUFFER_PAD);
}

// Relaxed order is enough, since whoever adds a reference already reaches the buffer through an
// existing one.
void ExeBufferAddRef(CExeFileBuffer* buffer) { buffer->m_refCount.fetch_add(1, std::memory_order_relaxed); }

void ExeBufferRelease(CExeFileBuffer* buffer) {
    // The release half publishes this holder's writes, and the acquire half lets the last holder
    // see them all before it frees the block.
    uint32_t prev = buffer->m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERT(prev);
    if (prev == 1) {
        ASSERT(!buffer->m_lockCount);
        buffer->~CExeFileBuffer();
        MemFree(buffer);
    }
}

void ExeBufferStartRead(CExeFileBuffer* buffer, CRefObject* owner, IoFile* file, uint64_t offset,
                        uint32_t bytes) {
    ASSERT_MSG(buffer->m_op == OP_READY, "m_op == OP_READY");
    ASSERT_MSG(buffer->m_totalBytes == bytes, "m_totalBytes == bytes");
    buffer->corrupt = false;
    buffer->readFailed = false;
    buffer->verified = false;
    // A small read whose bytes are in memory runs at once: handing it to a
    // worker and waiting for it would cost more than the read. It is checked
    // as its notice would check it, in ExeBufferEndRead.
    if (bytes <= EXE_READ_AT_ONCE_MAX) {
        uint32_t result = IoFileRead(file, buffer->Data(), offset, bytes, IO_FILE_SYNC_IF_CACHED, 0);
        if (result != IO_RESULT_NOT_CACHED) {
            // Marked as reading although the bytes are already here, so the buffer does not count
            // as ready before its check. No reference, request or m_ioId exists on this path, so
            // ExeBufferEndRead has to run before the lock is left or the buffer is locked.
            buffer->m_op = OP_READING;
            buffer->readAtOnce = true;
            buffer->readResult = result;
            buffer->readOffset = offset;
            return;
        }
    }
    // The transfer holds the buffer and its owner by itself, so both outlive a caller that closes
    // the file while the worker still writes into the block.
    ExeBufferAddRef(buffer);
    owner->AddRef();
    buffer->ioOwner = owner;
    buffer->ioFile = file;
    s_bytesInFlight += bytes;
    ExeRequest* request = NewRequest(nullptr, buffer);
    buffer->m_ioId = IoFileRead(file, buffer->Data(), offset, bytes, IO_FILE_NOTIFY, uintptr_t(request));
    ASSERT_MSG(buffer->m_ioId, "m_ioId");
    buffer->m_op = OP_READING;
}

void ExeBufferEndRead(CExeFileBuffer* buffer) {
    // A queued read is settled by ExeFileNotify instead, so callers may call this after either
    // kind of read.
    if (!buffer->readAtOnce)
        return;
    buffer->readAtOnce = false;
    SettleBuffer(buffer, NOTIFY_FILE_READ, buffer->readResult, buffer->readOffset, buffer->m_totalBytes);
}

uint64_t ExeBufferStartWrite(CExeFileBuffer* buffer, CRefObject* owner, IoFile* file, uint64_t offset,
                             uint32_t bytes, CExeFileObject* context) {
    // The buffer must be idle: m_op and m_ioId describe one transfer at a time. A write may cover
    // less than the buffer, never more.
    ASSERT_MSG(buffer->m_op == OP_READY, "m_op == OP_READY");
    ASSERT_MSG(bytes <= buffer->m_totalBytes, "bytes <= m_totalBytes");
    ASSERT_MSG(!buffer->m_crc, "!m_crc");
    ExeBufferAddRef(buffer);
    owner->AddRef();
    buffer->ioOwner = owner;
    buffer->ioFile = file;
    s_bytesInFlight += bytes;
    ExeRequest* request = NewRequest(context, buffer);
    buffer->m_ioId = IoFileWrite(file, buffer->Data(), offset, bytes, IO_FILE_NOTIFY, uintptr_t(request));
    ASSERT_MSG(buffer->m_ioId, "m_ioId");
    buffer->m_op = OP_WRITING;
    return request->sequence;
}

void ExeBufferLock(CExeFileBuffer* buffer) {
    // All locks together hold one reference, taken by the first. It is taken before the wait,
    // because the buffer's other holders may let go while the lock is left.
    if (!buffer->m_lockCount++)
        ExeBufferAddRef(buffer);
    while (buffer->m_op == OP_READING) {
        // Read again on each pass, as the state may have changed while the lock was left. Only a
        // read is waited for; a buffer being written already has its final bytes. The caller must
        // hold the lock just once, or leaving it here would not let the completion in.
        uint32_t id = buffer->m_ioId;
        ASSERT(id);
        ExeLockLeave();
        IoWaitTask(nullptr, id, IO_WAIT_FOREVER);
        ExeLockEnter();
        // The completion runs after the task is done: wait for it too.
        if (buffer->m_op == OP_READING && buffer->m_ioId == id) {
            ExeLockLeave();
            IoSleep(0);
            ExeLockEnter();
        }
    }
}

void ExeBufferUnlock(CExeFileBuffer* buffer) {
    ASSERT_MSG(buffer->m_lockCount, "m_lockCount");
    // The last unlock may free the buffer, so the pointer is dead to the caller afterwards unless
    // it holds its own reference.
    if (!--buffer->m_lockCount)
        ExeBufferRelease(buffer);
}

bool ExeBufferReady(const CExeFileBuffer* buffer) {
    return buffer->m_op == OP_READY || buffer->m_op == OP_WRITING;
}

void ExeFileThrottle() {
    if (!s_throttleLimit)
        return;
    uint32_t ms = 0;
    // Checked before a request starts, so the sum can pass the limit: with a limit of 1000 and 999
    // in flight, a 500-byte write still goes out and makes 1499. The first sleep only yields;
    // later ones last a millisecond.
    while (s_bytesInFlight >= s_throttleLimit) {
        ExeLockLeave();
        IoSleep(ms);
        ms = 1;
        ExeLockEnter();
    }
}

void ExeFileSetThrottle(uint64_t limit) {
    ExeLockHold hold;
    s_throttleLimit = limit;
}

uint64_t ExeQueueFlush(CExeFileObject* object) {
    // The request takes no reference on the object. The caller must keep it alive until Notify, as
    // CExeArchive::QueuedIo does.
    ExeRequest* request = NewRequest(object, nullptr);
    IoFileFlush(object->m_conn, IO_FILE_NOTIFY, IO_FILE_DONT_TRUNCATE, uintptr_t(request));
    return request->sequence;
}

uint64_t ExeQueueBarrier(CExeFileObject* object) {
    ExeRequest* request = NewRequest(object, nullptr);
    IoFileSync(object->m_conn, IO_FILE_NOTIFY, uintptr_t(request));
    return request->sequence;
}

// ---------------------------------------------------------------------------
// File objects and the open-path table

CExeFileObject::~CExeFileObject() {
    // A last release often comes from code that already holds the lock, such as ExeFileRelease or
    // ExeFileNotify, so the lock has to allow entry again by the same thread.
    ExeLockHold hold;
    if (path) {
        // Erased before the path is freed, since the lookup reads it. An object without a path was
        // never entered in the table.
        PathTable().erase(path);
        MemFree(path);
    }
}

CExeFileObject* ExeOpenPath(const char16_t* fullPath, uint32_t kind, uint32_t flags, uint32_t* error,
                            CExeFileObject* (*make)()) {
    auto& table = PathTable();
    auto found = table.find(fullPath);
    if (found != table.end()) {
        CExeFileObject* object = found->second;
        // One path cannot be a standalone file and an archive at once.
        if (object->kind != kind) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        // An open can give a handle and an error code together. Such an object is shared with
        // later opens that do not ask for writing, which also receive the code; those that ask for
        // writing get null.
        if ((flags & FILE_OPEN_WRITE) && object->openError) {
            *error = object->openError;
            return nullptr;
        }
        object->AddRef();
        *error = object->openError;
        return object;
    }
    uint32_t ioFlags = 0;
    if (flags & FILE_OPEN_WRITE)
        ioFlags |= IO_FILE_OPEN_WRITE;
    if ((flags & FILE_OPEN_READ_SHARED) && !(flags & FILE_OPEN_WRITE))
        ioFlags |= IO_FILE_OPEN_READ_ONLY;
    uint32_t ioError = 0;
    uint64_t size = 0, time = 0;
    IoFile* conn = IoFileOpen(fullPath, ExeFileNotify, &ioError, ioFlags, 0, &size, &time);
    ASSERT_MSG(conn || (ioError != FILE_SUCCESS), "info->conn || (ioError != FILE_SUCCESS)");
    *error = ioError;
    if (!conn)
        return nullptr;
    CExeFileObject* object = make();
    // This is the caller's reference. The table takes none.
    object->AddRef();
    size_t chars = StrLen(fullPath) + 1;
    object->path = static_cast<char16_t*>(MEM_ALLOC(chars * sizeof(char16_t)));
    std::memcpy(object->path, fullPath, chars * sizeof(char16_t));
    object->m_conn = conn;
    object->openError = ioError;
    object->kind = kind;
    object->lastWriteTime = time;
    object->fileSize = size;
    table.emplace(object->path, object);
    return object;
}

bool ExeIsPathOpen(const char16_t* fullPath) {
    ExeLockHold hold;
    return PathTable().count(fullPath) != 0;
}

// ---------------------------------------------------------------------------
// Standalone files

namespace {

// While a write waits here it holds a reference on its buffer and one on the file, both taken in
// Issue.
struct QueuedWrite {
    uint64_t offset;
    uint32_t bytes;
    CExeFileBuffer* buffer;
};

}  // namespace

// A disk file held whole in one buffer. Each write replaces that buffer and goes to offset 0 in
// place, with at most one write in flight.
class CExeFile final : public CExeFileObject {
public:
    ~CExeFile() override {
        ExeLockHold hold;
        ASSERT(!m_writeCount && m_queue.empty());
        if (m_buffer)
            ExeBufferRelease(m_buffer);
        // Writes go in place; a shorter content is cut only now, once every
        // write has landed.
        IoFileSetSize(m_conn, m_logicalSize < m_writtenExtent ? m_logicalSize : IO_FILE_DONT_TRUNCATE);
    }

    void Notify(uint32_t code, uint32_t result, uint64_t /*sequence*/) override {
        if (code != NOTIFY_FILE_WRITE)
            return;
        // A failure is logged and the counts still drop, or the file would never be let go.
        if (result != IO_RESULT_SUCCESS)
            LogMsg(LOG_SEVERITY_ERROR, "File write failed [%#x]", result);
        ASSERT(m_writeCount);
        --m_writeCount;
        if (!m_queue.empty()) {
            QueuedWrite next = m_queue.front();
            m_queue.pop_front();
            Issue(next.offset, next.bytes, next.buffer);
            ExeBufferRelease(next.buffer);
            Release();
        }
        ASSERT(m_ioCount);
        // Not the last reference even when the caller has closed the file: the buffer's ioOwner
        // holds another until ExeFileNotify is done with this object.
        if (!--m_ioCount)
            Release();
    }

    void Issue(uint64_t offset, uint32_t bytes, CExeFileBuffer* buffer) {
        if (m_writeCount || !m_queue.empty()) {
            ExeBufferAddRef(buffer);
            AddRef();
            m_queue.push_back({offset, bytes, buffer});
            return;
        }
        // The first write in flight takes a reference for the file's own I/O, so closing the file
        // does not destroy it, or free its path in the table, before the write lands.
        if (!m_ioCount++)
            AddRef();
        ASSERT(!m_writeCount);
        ++m_writeCount;
        if (offset + bytes > m_writtenExtent)
            m_writtenExtent = offset + bytes;
        ExeBufferStartWrite(buffer, this, m_conn, offset, bytes, this);
    }

    CExeFileBuffer* m_buffer = nullptr;
    // Size the content should have: the file's size at first open, then the size of the latest
    // ExeFileWrite.
    uint64_t m_logicalSize = 0;
    // Highest end the file has had on disk, counting writes already started. It never shrinks.
    uint64_t m_writtenExtent = 0;
    uint32_t m_writeCount = 0;
    uint32_t m_ioCount = 0;
    bool m_sized = false;
    std::deque<QueuedWrite> m_queue;
};

CExeFile* ExeFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error) {
    ASSERT(fullPath);
    ASSERT(*fullPath);
    ExeLockHold hold;
    // Comes before the table lookup because it may leave the lock, and another thread could open
    // or close the path meanwhile.
    ExeFileThrottle();
    uint32_t ignored = 0;
    if (!error)
        error = &ignored;
    CExeFileObject* object = ExeOpenPath(fullPath, 0, flags, error, []() -> CExeFileObject* {
        return new CExeFile;
    });
    if (!object)
        return nullptr;
    auto* file = static_cast<CExeFile*>(object);
    // Only the first open sets the sizes. A later open shares the object, whose sizes may have
    // moved on through writes.
    if (!file->m_sized) {
        file->m_sized = true;
        file->m_logicalSize = file->m_writtenExtent = file->fileSize;
    }
    // Without FILE_OPEN_READ the file has no buffer until something is written. An existing buffer
    // is shared as it is, without another read.
    if (!(flags & FILE_OPEN_READ) || file->m_buffer)
        return file;
    uint64_t size = file->m_logicalSize;
    if (size > 0xFFFFFFF0u) {
        // A file this size cannot be held whole in one buffer.
        LogMsg(LOG_SEVERITY_ERROR, "File too large to read whole (%llu bytes)", (unsigned long long)size);
        // Gives back the reference from ExeOpenPath, which destroys the object when nobody else
        // has the file open.
        file->Release();
        *error = FILE_ERROR_BAD_PATH;
        return nullptr;
    }
    file->m_buffer = ExeBufferNew(uint32_t(size));
    // An empty file needs no read; its zero-byte buffer is ready as made. For others m_crc stays
    // 0, as a plain file has no checksum to compare.
    if (size) {
        ExeBufferStartRead(file->m_buffer, file, file->m_conn, 0, uint32_t(size));
        ExeBufferEndRead(file->m_buffer);
    }
    return file;
}

const void* ExeFileLock(CExeFile* file, uint32_t* bytes) {
    ASSERT(file);
    ASSERT(bytes);
    ExeLockHold hold;
    ASSERT_MSG(file->m_buffer, "m_buffer");
    // Kept in a local, because ExeFileWrite may give the file another buffer while ExeBufferLock
    // waits. The size is read after the wait, since a failed read sets it to 0.
    CExeFileBuffer* buffer = file->m_buffer;
    ExeBufferLock(buffer);
    *bytes = buffer->m_totalBytes;
    return buffer->Data();
}

bool ExeFileIsReady(CExeFile* file) {
    ExeLockHold hold;
    return !file->m_buffer || ExeBufferReady(file->m_buffer);
}

void ExeFileWrite(CExeFile* file, const void* ptr, uint32_t bytes) {
    ASSERT(file);
    ASSERT(ptr || !bytes);
    ExeLockHold hold;
    ExeFileThrottle();
    if (file->m_buffer)
        ExeBufferRelease(file->m_buffer);
    // A new buffer rather than new bytes in the old one: readers that locked the old content keep
    // it unchanged, and so does a write still in flight.
    file->m_buffer = ExeBufferNew(bytes);
    if (bytes)
        std::memcpy(file->m_buffer->Data(), ptr, bytes);
    if (bytes)
        file->Issue(0, bytes, file->m_buffer);
    // Writing 0 bytes queues nothing. The logical size of 0 is what makes the destructor empty the
    // file.
    file->m_logicalSize = bytes;
}

void ExeFileUnlock(const void* ptr) {
    ASSERT(ptr);
    ExeLockHold hold;
    // Steps back one header from the data, so it needs the exact pointer that was handed out, not
    // one moved into the data.
    ExeBufferUnlock(CExeFileBuffer::FromData(ptr));
}

void ExeFileRelease(CExeFile* file) {
    ASSERT(file);
    ExeLockHold hold;
    file->Release();
}

// The time found when the object was opened; writes through this layer do not update it.
uint64_t ExeFileGetTime(CExeFile* file) { return file->lastWriteTime; }

bool ExeFileDelete(const char16_t* fullPath, uint32_t* error) {
    ASSERT(fullPath);
    ASSERT(*fullPath);
    ExeLockHold hold;
    uint32_t ignored = 0;
    if (!error)
        error = &ignored;
    // A file already closed by its users still counts as in use until its last transfer completes,
    // because the transfer keeps the object in the table.
    if (PathTable().count(fullPath)) {
        *error = FILE_ERROR_IN_USE;
        return false;
    }
    if (!IoFileDelete(fullPath)) {
        *error = FILE_ERROR_DELETE;
        return false;
    }
    return true;
}

const char16_t* ExeFileMakeWideText(const void* data, uint32_t bytes, uint32_t* textBytes) {
    ASSERT(data);
    ASSERT(textBytes);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (bytes >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        *textBytes = bytes;
        return static_cast<const char16_t*>(data);
    }
    CExeFileBuffer* buffer;
    uint32_t outBytes;
    if (bytes >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        buffer = ExeBufferNew(bytes);
        uint8_t* out = buffer->Data();
        // Swaps each byte pair, so FE FF 00 41 becomes FF FE 41 00. An odd last byte has no
        // partner and is copied as it is.
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            out[i] = p[i + 1];
            out[i + 1] = p[i];
        }
        if (bytes & 1)
            out[bytes - 1] = p[bytes - 1];
        outBytes = bytes;
    } else {
        // The code page is UTF-8: never more 16-bit units than bytes.
        buffer = ExeBufferNew(2 * bytes + 4);
        auto* out = reinterpret_cast<char16_t*>(buffer->Data());
        out[0] = 0xFEFF;
        unsigned units = StrToUnicode(out + 1, static_cast<const char*>(data), bytes + 1);
        out[units + 1] = 0;
        outBytes = 2 * (units + 1);
        buffer->m_totalBytes = outBytes;
    }
    ExeLockHold hold;
    // The source is unlocked only after its bytes were converted, as this may free it. The new
    // buffer then lives by its lock alone, so the caller's ExeFileUnlock frees it.
    ExeBufferUnlock(CExeFileBuffer::FromData(data));
    ExeBufferLock(buffer);
    ExeBufferRelease(buffer);   // the lock's reference keeps it
    *textBytes = outBytes;
    return reinterpret_cast<const char16_t*>(buffer->Data());
}
