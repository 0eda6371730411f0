// Archive objects: an open archive file, its store, and the streams open on
// it.
#include "base/file/exefile_internal.h"

#include "base/compress/compress.h"
#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/archive/arcformat.h"
#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr uint32_t COPY_THROTTLE = 0x4000000;
// What an archive keeps of the streams read lately (see CExeArchive).
constexpr uint64_t STREAM_CACHE_BYTES = 2 << 20;
constexpr uint64_t STREAM_TRIAL_BYTES = STREAM_CACHE_BYTES / 4;   // also the largest buffer kept
constexpr uint32_t TEMP_ID_BIT = 0x80000000;

}  // namespace

class COpenStream;

// Open streams by entry index. The indices are the store's table positions,
// small and dense, so a vector indexed by them finds a stream without
// hashing and takes a new one without allocating once it has grown; it
// grows to the highest entry opened, a pointer for each of the store's own
// entries at most.
class COpenStreamTable {
public:
    COpenStream* Find(uint32_t entry) const { return entry < m_slots.size() ? m_slots[entry] : nullptr; }
    void Set(uint32_t entry, COpenStream* file) {
        if (entry >= m_slots.size())
            m_slots.resize(size_t(entry) + 1);
        ASSERT(!m_slots[entry]);
        m_slots[entry] = file;
        ++m_count;
    }
    void Clear(uint32_t entry) {
        ASSERT(entry < m_slots.size() && m_slots[entry]);
        m_slots[entry] = nullptr;
        --m_count;
    }
    bool Empty() const { return !m_count; }
    const std::vector<COpenStream*>& Slots() const { return m_slots; }

private:
    std::vector<COpenStream*> m_slots;
    uint32_t m_count = 0;
};

class CExeArchive final : public CExeFileObject {
public:
    ~CExeArchive() override;
    void Notify(uint32_t code, uint32_t result, uint64_t sequence) override;
    void QueuedIo(uint64_t sequence, uint32_t code) {
        if (!m_ioCount++)
            AddRef();
        m_pending.push_back({sequence, code, false, 0});
    }

    struct Pending {
        uint64_t sequence;
        uint32_t code;
        bool done;
        uint32_t result;
    };

    CArchiveMgr* m_archiveMgr = nullptr;
    COpenStream* m_activeFile = nullptr;
    bool writable = false;
    bool modified = false;
    COpenStreamTable m_hashTable;
    // Open streams whose file was deleted or written again while they were
    // held, after the index gave their entry to another stream: out of the
    // table, until their holders let go.
    std::vector<COpenStream*> m_detached;
    uint32_t m_ioCount = 0;
    // The store's flushes, barriers and writes in queue order: their
    // notices may come back in another order from the two workers, while
    // the store must see them in the order it queued them. A failed write
    // reaches the store before the flush behind it, so no commit counts
    // data the disk refused.
    std::deque<Pending> m_pending;

    // Streams read lately, verified and expanded, by entry index, in two
    // parts, the most recently used first in each. A stream read from the
    // disk goes on trial; one opened again while its buffer is here is
    // neither read, checked nor expanded again, and joins the kept part. The
    // trial part is a small share of the bound, so a round over more
    // content than the cache holds only turns the trial part over, never
    // pushing out the streams used more than once, and the buffer it lets
    // go was used so lately that the next read lands in memory the
    // processor still holds. Kept streams the kept part has no more room for
    // go back on trial. The buffers are shared with the open streams and
    // never changed; any change to the archive's streams drops the entries
    // it may touch.
    // The records are found by entry index, as the open streams are, and
    // the ones let go wait for the next stream kept: keeping a stream
    // neither hashes nor allocates.
    struct Cached {
        TLink link;
        uint32_t entry = 0;
        CExeFileBuffer* buffer = nullptr;
        uint64_t bytes = 0;
        bool trial = false;
    };
    TList<Cached> m_cacheOrder{&Cached::link};   // opened again while here
    TList<Cached> m_trialOrder{&Cached::link};   // read once
    std::vector<Cached*> m_cacheSlots;
    std::vector<Cached*> m_cacheSpare;
    uint64_t m_cacheBytes = 0;   // both parts
    uint64_t m_trialBytes = 0;

    Cached* CacheSlot(uint32_t entry) const { return entry < m_cacheSlots.size() ? m_cacheSlots[entry] : nullptr; }

    CExeFileBuffer* CacheFind(uint32_t entry);
    void CacheKeep(uint32_t entry, CExeFileBuffer* buffer);
    void CacheDrop(uint32_t entry);
    void CacheBalance();
    void CacheClear();
};

class COpenStream final : public CRefObject {
public:
    ~COpenStream() override {
        ExeLockHold hold;
        if (m_set)
            archive->m_hashTable.Clear(key);
        else
            std::erase(archive->m_detached, this);
        if (buffer)
            ExeBufferRelease(buffer);
        archive->Release();
    }

    bool m_set = false;
    uint32_t key = 0;
    CExeArchive* archive = nullptr;
    uint32_t fileId = 0;
    uint32_t stream = 0;
    CExeFileBuffer* buffer = nullptr;
};

namespace {

// ---------------------------------------------------------------------------
// The store's disk

void CbFlush(void* user) {
    auto* archive = static_cast<CExeArchive*>(user);
    archive->QueuedIo(ExeQueueFlush(archive), ARCHIVE_NOTIFY_FLUSH);
}

void CbBarrier(void* user) {
    auto* archive = static_cast<CExeArchive*>(user);
    archive->QueuedIo(ExeQueueBarrier(archive), ARCHIVE_NOTIFY_BARRIER);
}

bool CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* archive = static_cast<CExeArchive*>(user);
    ASSERT(bytes);
    ASSERT_MSG(archive->m_activeFile && (archive->m_activeFile->buffer->Data() == buffer),
               "archive->m_activeFile && (archive->m_activeFile->buffer == fileBuffer)");
    ExeBufferStartRead(archive->m_activeFile->buffer, archive->m_activeFile, archive->m_conn, offset, bytes);
    return true;
}

bool CbSyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* archive = static_cast<CExeArchive*>(user);
    ASSERT(bytes);
    return IoFileRead(archive->m_conn, buffer, offset, bytes, IO_FILE_SYNC, 0) == IO_RESULT_SUCCESS;
}

bool CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    auto* archive = static_cast<CExeArchive*>(user);
    ASSERT(bytes);
    COpenStream* active = archive->m_activeFile;
    CExeFileBuffer* buffer;
    CRefObject* owner;
    if (active && active->buffer && active->buffer->Data() == data && active->buffer->m_op == OP_READY) {
        buffer = active->buffer;
        owner = active;
        ExeBufferAddRef(buffer);
    } else {
        buffer = ExeBufferNew(bytes);
        std::memcpy(buffer->Data(), data, bytes);
        owner = archive;
    }
    uint64_t sequence = ExeBufferStartWrite(buffer, owner, archive->m_conn, offset, bytes, archive);
    archive->QueuedIo(sequence, ARCHIVE_NOTIFY_WRITE);
    ExeBufferRelease(buffer);
    return true;
}

bool CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    auto* archive = static_cast<CExeArchive*>(user);
    ASSERT(bytes);
    return IoFileWrite(archive->m_conn, data, offset, bytes, IO_FILE_SYNC, 0) == IO_RESULT_SUCCESS;
}

// The open stream under the index's entry for (fileId, stream). An entry the
// index gave away, while a stream deleted under it was still held, holds
// that other stream: it is not this one.
COpenStream* FindStream(CExeArchive* archive, uint32_t fileId, uint32_t stream) {
    uint32_t entry;
    if (!ArchiveMgrFind(archive->m_archiveMgr, fileId, stream, &entry))
        return nullptr;
    COpenStream* file = archive->m_hashTable.Find(entry);
    return file && file->fileId == fileId && file->stream == stream ? file : nullptr;
}

// Puts a new open stream under its entry; a held stream still there from
// before the entry was given away moves aside.
void AttachStream(CExeArchive* archive, uint32_t entry, COpenStream* file) {
    if (COpenStream* held = archive->m_hashTable.Find(entry)) {
        held->m_set = false;
        archive->m_detached.push_back(held);
        archive->m_hashTable.Clear(entry);
    }
    file->key = entry;
    file->m_set = true;
    archive->m_hashTable.Set(entry, file);
}

// Opens the stream for reading: the caller holds one reference on it and
// one on the archive afterwards. With useCache a stream read lately gets
// its kept buffer, verified and expanded, instead of a read.
COpenStream* OpenForRead(CExeArchive* archive, uint32_t fileId, uint32_t stream, bool useCache) {
    uint32_t entry, size, trailer;
    if (!ArchiveMgrOpenStream(archive->m_archiveMgr, fileId, stream, &entry, &size, &trailer))
        return nullptr;
    COpenStream* open = archive->m_hashTable.Find(entry);
    if (open && open->fileId == fileId && open->stream == stream) {
        open->AddRef();
        archive->AddRef();
        return open;
    }
    auto* file = new COpenStream;
    file->archive = archive;
    file->fileId = fileId;
    file->stream = stream;
    archive->AddRef();
    AttachStream(archive, entry, file);
    file->AddRef();
    archive->AddRef();
    ASSERT(!file->buffer);
    if (useCache) {
        if (CExeFileBuffer* kept = archive->CacheFind(entry)) {
            ExeBufferAddRef(kept);
            file->buffer = kept;
            return file;
        }
    }
    file->buffer = ExeBufferNew(size);
    file->buffer->trailerLength = trailer;
    if (size) {
        ASSERT_MSG(!archive->m_activeFile, "!m_activeFile");
        archive->m_activeFile = file;
        uint32_t crc = 0;
        if (!ArchiveMgrReadStream(archive->m_archiveMgr, entry, file->buffer->Data(), &crc)) {
            file->buffer->corrupt = true;
            file->buffer->readFailed = true;
            file->buffer->m_totalBytes = 0;
        } else {
            file->buffer->m_crc = crc;
        }
        archive->m_activeFile = nullptr;
        ExeBufferEndRead(file->buffer);
    }
    return file;
}

// Locks the open stream's current buffer, waiting for its read; starts over
// when the stream got another buffer meanwhile.
CExeFileBuffer* LockCurrent(COpenStream* file) {
    for (;;) {
        CExeFileBuffer* buffer = file->buffer;
        ExeBufferLock(buffer);
        if (buffer == file->buffer)
            return buffer;
        ExeBufferUnlock(buffer);
    }
}

void MarkCorrupt(CExeArchive* archive, COpenStream* file, CExeFileBuffer* buffer) {
    bool readFailed = buffer->readFailed;
    if (readFailed)
        LogMsg(LOG_SEVERITY_ERROR, "File 0x%x stream 0x%x could not be read", file->fileId, file->stream);
    else
        LogMsg(LOG_SEVERITY_ERROR, "File 0x%x stream 0x%x is corrupt", file->fileId, file->stream);
    buffer->m_totalBytes = 0;
    buffer->trailerLength = 0;
    buffer->corrupt = true;
    std::memset(buffer->Data(), 0, EXE_BUFFER_PAD);
    // A failed read is the disk's doing, not damage: a repair would delete
    // a file that is intact.
    if (archive->writable && !readFailed)
        ArchiveMgrRequestRepair(archive->m_archiveMgr);
}

// The uncompressed size a valid trailer names (0: stored as is), or false
// when the trailer is malformed.
bool WalkTrailer(const uint8_t* data, uint32_t total, uint32_t trailer, uint32_t* uncompressed) {
    *uncompressed = 0;
    if (trailer > total)
        return false;
    return ArcTrailerParse(data + total - trailer, trailer, uncompressed);
}

}  // namespace

// ---------------------------------------------------------------------------
// The archive object

CExeArchive::~CExeArchive() {
    ExeLockHold hold;
    CacheClear();
    for (Cached* spare : m_cacheSpare)
        delete spare;
    if (!m_hashTable.Empty()) {
        for (COpenStream* file : m_hashTable.Slots())
            if (file)
                LogMsg(LOG_SEVERITY_WARNING, "Open files: File 0x%x:0x%x", file->fileId, file->stream);
        ASSERT_MSG(m_hashTable.Empty(), "!m_hashTable.Head()");
    }
    uint64_t end = IO_FILE_DONT_TRUNCATE;
    if (m_archiveMgr) {
        // The allocation end covers the table in memory; after a failed
        // write or flush the table in force on disk may name blocks past it,
        // so the file is cut only when the two agree.
        ArchiveMgrStatus status;
        ArchiveMgrGetStatus(m_archiveMgr, &status);
        bool settled = !status.ioFailed && !status.dirty && status.writeState == ARCHIVE_STATE_READY &&
                       status.committedGeneration == status.generation;
        ArchiveMgrClose(m_archiveMgr, &end);
        if (!settled)
            end = IO_FILE_DONT_TRUNCATE;
    }
    m_archiveMgr = nullptr;
    if (m_conn)
        IoFileSetSize(m_conn, modified ? end : IO_FILE_DONT_TRUNCATE);
}

void CExeArchive::Notify(uint32_t /*code*/, uint32_t result, uint64_t sequence) {
    ASSERT(m_archiveMgr);
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [sequence](const Pending& p) { return p.sequence == sequence; });
    ASSERT(it != m_pending.end());
    it->done = true;
    it->result = result;
    AddRef();   // the store's notices may drop the last I/O reference
    while (!m_pending.empty() && m_pending.front().done) {
        Pending done = m_pending.front();
        m_pending.pop_front();
        if (done.result != IO_RESULT_SUCCESS)
            LogMsg(LOG_SEVERITY_ERROR, "Archive %s failed [%#x]", done.code == ARCHIVE_NOTIFY_WRITE ? "write" : "flush",
                   done.result);
        ArchiveMgrNotify(m_archiveMgr, done.code, done.result == IO_RESULT_SUCCESS);
        ASSERT(m_ioCount);
        if (!--m_ioCount)
            Release();
    }
    Release();
}

CExeFileBuffer* CExeArchive::CacheFind(uint32_t entry) {
    Cached* kept = CacheSlot(entry);
    if (!kept)
        return nullptr;
    m_cacheOrder.Link(kept, LIST_LINK_AFTER);
    if (kept->trial) {
        kept->trial = false;
        m_trialBytes -= kept->bytes;
        CacheBalance();
    }
    return kept->buffer;
}

// Keeps a buffer that was read, verified and (when it was stored
// compressed) expanded, on trial.
void CExeArchive::CacheKeep(uint32_t entry, CExeFileBuffer* buffer) {
    uint64_t bytes = buffer->m_totalBytes;
    if (bytes > STREAM_TRIAL_BYTES)
        return;
    if (Cached* kept = CacheSlot(entry)) {
        if (kept->buffer == buffer) {
            (kept->trial ? m_trialOrder : m_cacheOrder).Link(kept, LIST_LINK_AFTER);
            return;
        }
        CacheDrop(entry);
    }
    Cached* kept;
    if (m_cacheSpare.empty()) {
        kept = new Cached;
    } else {
        kept = m_cacheSpare.back();
        m_cacheSpare.pop_back();
    }
    ExeBufferAddRef(buffer);
    kept->entry = entry;
    kept->buffer = buffer;
    kept->bytes = bytes;
    kept->trial = true;
    m_trialOrder.Link(kept, LIST_LINK_AFTER);
    if (entry >= m_cacheSlots.size())
        m_cacheSlots.resize(size_t(entry) + 1);
    m_cacheSlots[entry] = kept;
    m_cacheBytes += bytes;
    m_trialBytes += bytes;
    CacheBalance();
}

// Holds both parts to their shares of the bound: the kept part's oldest go
// back on trial, the trial part's oldest go.
void CExeArchive::CacheBalance() {
    while (m_cacheBytes - m_trialBytes > STREAM_CACHE_BYTES - STREAM_TRIAL_BYTES) {
        Cached* last = m_cacheOrder.Tail();
        last->trial = true;
        m_trialBytes += last->bytes;
        m_trialOrder.Link(last, LIST_LINK_AFTER);
    }
    while (m_trialBytes > STREAM_TRIAL_BYTES)
        CacheDrop(m_trialOrder.Tail()->entry);
}

void CExeArchive::CacheDrop(uint32_t entry) {
    Cached* kept = CacheSlot(entry);
    if (!kept)
        return;
    m_cacheBytes -= kept->bytes;
    if (kept->trial)
        m_trialBytes -= kept->bytes;
    kept->link.Unlink();
    m_cacheSlots[entry] = nullptr;
    CExeFileBuffer* buffer = kept->buffer;
    kept->buffer = nullptr;
    m_cacheSpare.push_back(kept);
    ExeBufferRelease(buffer);
}

void CExeArchive::CacheClear() {
    while (Cached* kept = m_trialOrder.Tail())
        CacheDrop(kept->entry);
    while (Cached* kept = m_cacheOrder.Tail())
        CacheDrop(kept->entry);
}

CExeArchive* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error, ArcProgressFn progress) {
    ASSERT(fullPath);
    ExeLockHold hold;
    uint32_t ignored = 0;
    if (!error)
        error = &ignored;
    CExeFileObject* object = ExeOpenPath(fullPath, 1, flags | FILE_OPEN_READ, error,
                                         []() -> CExeFileObject* { return new CExeArchive; });
    if (!object)
        return nullptr;
    auto* archive = static_cast<CExeArchive*>(object);
    if (archive->m_archiveMgr) {
        if ((flags & FILE_OPEN_WRITE) && !archive->writable) {
            archive->Release();
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        return archive;
    }
    bool canWrite = archive->openError == FILE_SUCCESS;
    archive->writable = (flags & FILE_OPEN_WRITE) && canWrite;
    CArchiveMgr* mgr = nullptr;
    uint32_t result = ArchiveMgrOpen(archive->fileSize, archive->writable, canWrite ? CbFlush : nullptr,
                                     CbAsyncRead, CbSyncRead, progress, canWrite ? CbBarrier : nullptr,
                                     canWrite ? CbWrite : nullptr, canWrite ? CbSyncWrite : nullptr,
                                     archive, &mgr);
    if (result != ARCHIVE_OPEN_OK || !mgr) {
        archive->Release();
        *error = FILE_ERROR_NO_ARCHIVE;
        return nullptr;
    }
    archive->m_archiveMgr = mgr;
    return archive;
}

void ExeArchiveAddRef(CExeArchive* archive) {
    ASSERT(archive);
    archive->AddRef();
}

void ExeArchiveRelease(CExeArchive* archive) {
    ASSERT(archive);
    ExeLockHold hold;
    archive->Release();
}

uint64_t ExeArchiveGetTime(CExeArchive* archive) {
    ASSERT(archive);
    return archive->lastWriteTime;
}

bool ExeArchiveFileOpen(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                        uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(!*opened);
    ExeLockHold hold;
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE))) {
        uint32_t entry;
        return ArchiveMgrFind(archive->m_archiveMgr, fileId, stream, &entry);
    }
    if (!(flags & FILE_OPEN_READ))
        return true;
    ExeFileThrottle();
    *opened = OpenForRead(archive, fileId, stream, true) != nullptr;
    return *opened || (flags & FILE_OPEN_WRITE);
}

void ExeArchiveFileClose(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(opened);
    ExeLockHold hold;
    if (!*opened)
        return;
    COpenStream* file = FindStream(archive, fileId, stream);
    if (!file) {
        // Deleted or written again while this caller held it open: the index
        // names another entry now, or none, but the caller's stream is still
        // here.
        for (COpenStream* open : archive->m_hashTable.Slots())
            if (open && open->fileId == fileId && open->stream == stream)
                file = open;
        for (COpenStream* open : archive->m_detached)
            if (!file && open->fileId == fileId && open->stream == stream)
                file = open;
    }
    ASSERT(file);
    *opened = 0;
    archive->AddRef();
    file->Release();
    archive->Release();
    archive->Release();
}

const void* ExeArchiveFileLock(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t* bytes) {
    ASSERT(archive);
    ASSERT(bytes);
    ExeLockHold hold;
    COpenStream* file = FindStream(archive, fileId, stream);
    ASSERT(file);
    for (;;) {
        CExeFileBuffer* buffer = LockCurrent(file);
        if (buffer->corrupt) {
            MarkCorrupt(archive, file, buffer);
            *bytes = 0;
            return buffer->Data();
        }
        uint32_t trailer = buffer->trailerLength;
        uint32_t uncompressed = 0;
        if (trailer && !WalkTrailer(buffer->Data(), buffer->m_totalBytes, trailer, &uncompressed)) {
            MarkCorrupt(archive, file, buffer);
            *bytes = 0;
            return buffer->Data();
        }
        uint32_t payload = buffer->m_totalBytes - trailer;
        if (!uncompressed) {
            if (buffer->verified && file->m_set)
                archive->CacheKeep(file->key, buffer);
            *bytes = payload;
            return buffer->Data();
        }
        // A payload larger than what it expands to is not one this layer wrote.
        if (payload > uncompressed || uncompressed > 0x7FFFFFF0u) {
            MarkCorrupt(archive, file, buffer);
            *bytes = 0;
            return buffer->Data();
        }
        // The expansion runs outside the file-layer lock, so that other
        // threads' file calls and the workers' completions go on meanwhile.
        // The locked buffer stays as it is; the stream may get another
        // buffer meanwhile (expanded by another thread, or written), and
        // then this expansion is dropped and the lock starts over.
        CExeFileBuffer* expanded = ExeBufferNew(uncompressed);
        ExeLockLeave();
        bool ok = CmpDecompress(expanded->Data(), uncompressed, buffer->Data(), payload, nullptr, 0);
        ExeLockEnter();
        if (file->buffer != buffer) {
            ExeBufferRelease(expanded);
            ExeBufferUnlock(buffer);
            continue;
        }
        if (!ok) {
            ExeBufferRelease(expanded);
            MarkCorrupt(archive, file, buffer);
            *bytes = 0;
            return buffer->Data();
        }
        expanded->verified = buffer->verified;
        ExeBufferUnlock(buffer);
        ExeBufferRelease(file->buffer);
        file->buffer = expanded;
        ExeBufferLock(expanded);
        if (expanded->verified && file->m_set)
            archive->CacheKeep(file->key, expanded);
        *bytes = uncompressed;
        return expanded->Data();
    }
}

bool ExeArchiveFileIsReady(CExeArchive* archive, uint32_t fileId, uint32_t stream) {
    ASSERT(archive);
    ExeLockHold hold;
    COpenStream* file = FindStream(archive, fileId, stream);
    if (!file) {
        LogMsg(LOG_SEVERITY_ERROR, "File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT(file);
    }
    return ExeBufferReady(file->buffer);
}

static_assert(EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES == ARC_TRAILER_COMPRESSED_BYTES);

namespace {

// The stream's stored form for a write: the data compressed with its trailer
// when that saves the trailer's bytes and more, else as given. Built before
// the file-layer lock is taken, so that other threads' file calls and the
// workers' completions go on while it compresses.
CExeFileBuffer* BuildStored(const void* ptr, uint32_t bytes, uint32_t flags) {
    CExeFileBuffer* buffer = ExeBufferNew(bytes);
    if (bytes && !(flags & EXE_ARCHIVE_WRITE_STORED)) {
        unsigned compressed = 0;
        CmpCompress(buffer->Data(), &compressed, ptr, bytes, nullptr, 0, 0);
        if (compressed >= bytes || bytes - compressed < ARC_TRAILER_COMPRESSED_BYTES) {
            std::memcpy(buffer->Data(), ptr, bytes);
        } else {
            const uint32_t totalBytes = compressed + ARC_TRAILER_COMPRESSED_BYTES;
            ASSERT_MSG(totalBytes <= buffer->m_totalBytes, "totalBytes <= m_totalBytes");
            ArcTrailerEncodeCompressed(bytes, buffer->Data() + compressed);
            buffer->m_totalBytes = totalBytes;
            buffer->trailerLength = ARC_TRAILER_COMPRESSED_BYTES;
            std::memset(buffer->Data() + totalBytes, 0, EXE_BUFFER_PAD);
        }
    } else if (bytes) {
        std::memcpy(buffer->Data(), ptr, bytes);
    }
    return buffer;
}

// Makes buffer (its stored bytes and trailer) the stream's new content; the
// buffer's reference passes to the stream.
void WriteStored(CExeArchive* archive, uint32_t fileId, uint32_t stream, CExeFileBuffer* buffer,
                 uint32_t* opened) {
    ExeLockHold hold;
    ExeFileThrottle();
    archive->modified = true;
    COpenStream* file = FindStream(archive, fileId, stream);
    bool isNew = !file;
    if (isNew) {
        file = new COpenStream;
        file->archive = archive;
        file->fileId = fileId;
        file->stream = stream;
        archive->AddRef();
    }
    file->AddRef();   // held across the write
    if (!*opened) {
        *opened = 1;
        archive->AddRef();
        file->AddRef();
    }
    if (file->buffer)
        ExeBufferRelease(file->buffer);
    file->buffer = buffer;

    uint32_t oldEntry;
    if (ArchiveMgrFind(archive->m_archiveMgr, fileId, stream, &oldEntry))
        archive->CacheDrop(oldEntry);
    ASSERT_MSG(!archive->m_activeFile, "!m_activeFile");
    archive->m_activeFile = file;
    uint32_t uniqueStreamId = 0;
    ArchiveMgrWriteStream(archive->m_archiveMgr, fileId, stream, &uniqueStreamId, buffer->Data(),
                          buffer->m_totalBytes, buffer->trailerLength);
    archive->m_activeFile = nullptr;
    archive->CacheDrop(uniqueStreamId);
    if (isNew) {
        AttachStream(archive, uniqueStreamId, file);
    } else {
        ASSERT_MSG(file->key == uniqueStreamId, "file->GetUniqueStreamId() == uniqueStreamId");
    }
    file->Release();
}

}  // namespace

void ExeArchiveFileWrite(CExeArchive* archive, uint32_t fileId, uint32_t stream, const void* ptr,
                         uint32_t bytes, uint32_t flags, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(ptr || !bytes);
    ASSERT(opened);
    WriteStored(archive, fileId, stream, BuildStored(ptr, bytes, flags), opened);
}

void ExeArchiveFileWriteCompressed(CExeArchive* archive, uint32_t fileId, uint32_t stream, const void* compressed,
                                   uint32_t compressedBytes, uint32_t uncompressedBytes, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(compressed);
    ASSERT(opened);
    // The same bound as a compressing write keeps, so that no reader meets a
    // stored form this layer would not have written itself.
    ASSERT(uncompressedBytes > ARC_TRAILER_COMPRESSED_BYTES);
    ASSERT(compressedBytes && compressedBytes <= uncompressedBytes - ARC_TRAILER_COMPRESSED_BYTES);
    const uint32_t totalBytes = compressedBytes + ARC_TRAILER_COMPRESSED_BYTES;
    CExeFileBuffer* buffer = ExeBufferNew(totalBytes);
    std::memcpy(buffer->Data(), compressed, compressedBytes);
    ArcTrailerEncodeCompressed(uncompressedBytes, buffer->Data() + compressedBytes);
    buffer->trailerLength = ARC_TRAILER_COMPRESSED_BYTES;
    WriteStored(archive, fileId, stream, buffer, opened);
}

bool ExeArchiveFileExists(CExeArchive* archive, uint32_t fileId, uint32_t stream) {
    ASSERT(archive);
    ExeLockHold hold;
    uint32_t entry;
    return ArchiveMgrFind(archive->m_archiveMgr, fileId, stream, &entry);
}

bool ExeArchiveFileDelete(CExeArchive* archive, uint32_t fileId) {
    ASSERT(archive);
    ExeLockHold hold;
    archive->modified = true;
    archive->CacheClear();   // the entries of the id's group may go or be reused
    return ArchiveMgrDelete(archive->m_archiveMgr, fileId);
}

bool ExeArchiveFileLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    ASSERT(linkFileId);
    ASSERT(existingFileId);
    ExeLockHold hold;
    archive->modified = true;
    archive->CacheClear();   // the link id's own streams may go
    return ArchiveMgrLink(archive->m_archiveMgr, linkFileId, existingFileId);
}

bool ExeArchiveGetLinkedRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(archive);
    ExeLockHold hold;
    return ArchiveMgrGetLinkedRange(archive->m_archiveMgr, fileId, lowest, highest);
}

void ExeArchiveSetAutoCommit(CExeArchive* archive, bool on) {
    ASSERT(archive);
    ExeLockHold hold;
    ArchiveMgrSetAutoCommit(archive->m_archiveMgr, on);
}

void ExeArchiveEnumFiles(CExeArchive* archive, TArray<ArchiveMgrEnumRecord>* files) {
    ASSERT(archive);
    ASSERT(files);
    ExeLockHold hold;
    ArchiveMgrEnumFiles(archive->m_archiveMgr, files);
}

void ExeArchiveGetStatus(CExeArchive* archive, ArchiveMgrStatus* status) {
    ASSERT(archive);
    ExeLockHold hold;
    ArchiveMgrGetStatus(archive->m_archiveMgr, status);
}

bool ExeArchiveVerify(CExeArchive* archive, const char** reason) {
    ASSERT(archive);
    ExeLockHold hold;
    return ArchiveMgrVerify(archive->m_archiveMgr, reason);
}

bool ExeArchiveWaitCommitted(CExeArchive* archive) {
    ASSERT(archive);
    ExeLockHold hold;
    for (;;) {
        ArchiveMgrStatus status;
        ArchiveMgrGetStatus(archive->m_archiveMgr, &status);
        if (status.ioFailed)
            return false;
        if (!status.dirty && status.writeState == ARCHIVE_STATE_READY && status.committedGeneration == status.generation)
            return true;
        ExeLockLeave();
        IoSleep(1);
        ExeLockEnter();
    }
}

// ---------------------------------------------------------------------------
// Copies

namespace {

// Copies one stream's stored bytes unchanged; an empty stream is copied as
// an empty stream, a damaged one is not copied.
void CopyStream(CExeArchive* src, CExeArchive* dst, uint32_t srcFileId, uint32_t dstFileId, uint32_t stream) {
    ExeFileThrottle();
    // The stored bytes are copied: a kept buffer holds them expanded.
    COpenStream* source = OpenForRead(src, srcFileId, stream, false);
    if (!source)
        return;
    CExeFileBuffer* buffer = LockCurrent(source);
    if (!buffer->corrupt) {
        ASSERT_MSG(!FindStream(dst, dstFileId, stream), "!file");
        auto* file = new COpenStream;
        file->archive = dst;
        file->fileId = dstFileId;
        file->stream = stream;
        dst->AddRef();
        file->AddRef();
        ExeBufferAddRef(buffer);
        file->buffer = buffer;
        ASSERT_MSG(!dst->m_activeFile, "!m_activeFile");
        dst->m_activeFile = file;
        uint32_t entry;
        ArchiveMgrWriteStream(dst->m_archiveMgr, dstFileId, stream, &entry, buffer->Data(), buffer->m_totalBytes,
                              buffer->trailerLength);
        dst->m_activeFile = nullptr;
        dst->modified = true;
        file->Release();
    } else {
        MarkCorrupt(src, source, buffer);
    }
    ExeBufferUnlock(buffer);
    source->Release();
    src->Release();
}

bool ByIdStream(const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) {
    if (a.lowestId != b.lowestId)
        return a.lowestId < b.lowestId;
    return a.stream < b.stream;
}

bool ByOffset(const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return ByIdStream(a, b);
}

// What the copy does for one file of the source (one group of linked ids).
// The destination keeps whatever it holds: an id it lacks gets the whole
// file, an id it holds alone gets the streams it lacks, and an id it links
// with others names a file of its own, which is left as it is.
struct CopyPlan {
    uint32_t lowestId = 0;        // of the source group: the records' key
    uint32_t sourceId = 0;        // an id of the group the streams are read under
    uint32_t tempId = 0;          // where the whole file gathers (0: no id lacks it)
    std::vector<uint32_t> lacking;   // ids the destination lacks: linked to the whole file
    std::vector<uint32_t> alone;     // ids the destination holds alone
    bool gathered = false;        // the whole file is in place under its ids
};

// Classifies every id of the source group of lowestId against the
// destination. Ids with the top bit are the copy's own temporary ids: a
// source holding one is damaged there, and it is not copied.
void PlanGroup(CExeArchive* src, CExeArchive* dst, uint32_t lowestId, CopyPlan* plan) {
    plan->lowestId = lowestId;
    TArray<uint32_t> ids;
    ArchiveMgrGetLinkedIds(src->m_archiveMgr, lowestId, &ids);
    std::sort(ids.Ptr(), ids.Ptr() + ids.Count());
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        uint32_t id = ids[i];
        if (id == 0 || (id & TEMP_ID_BIT))
            continue;
        if (!plan->sourceId)
            plan->sourceId = id;
        uint32_t lowest, highest;
        if (!ArchiveMgrGetLinkedRange(dst->m_archiveMgr, id, &lowest, &highest))
            plan->lacking.push_back(id);
        else if (lowest == highest)
            plan->alone.push_back(id);
    }
    if (!plan->lacking.empty())
        plan->tempId = plan->lacking.front() | TEMP_ID_BIT;
}

// Temporary ids left by a copy that stopped name nothing anyone asks for,
// and would mix their streams into a file gathering there.
void DeleteTemporaries(CExeArchive* dst) {
    TArray<ArchiveMgrEnumRecord> files;
    ArchiveMgrEnumFiles(dst->m_archiveMgr, &files);
    TArray<uint32_t> ids;
    for (uint32_t i = 0; i < files.Count(); ++i) {
        // The highest id of a group tells whether it has any.
        if (!(files[i].highestId & TEMP_ID_BIT))
            continue;
        ids.SetCount(0);
        ArchiveMgrGetLinkedIds(dst->m_archiveMgr, files[i].highestId, &ids);
        for (uint32_t k = 0; k < ids.Count(); ++k)
            if (ids[k] & TEMP_ID_BIT)
                ArchiveMgrDelete(dst->m_archiveMgr, ids[k]);
    }
}

// Once every stream of the file has gone to its temporary id, the ids that
// lacked it take it over, and the temporary id goes.
void GatherGroup(CExeArchive* dst, CopyPlan* plan) {
    plan->gathered = true;
    uint32_t lowest, highest;
    if (!ArchiveMgrGetLinkedRange(dst->m_archiveMgr, plan->tempId, &lowest, &highest))
        return;   // every stream of it was damaged
    for (uint32_t id : plan->lacking)
        ArchiveMgrLink(dst->m_archiveMgr, id, plan->tempId);
    ArchiveMgrDelete(dst->m_archiveMgr, plan->tempId);
}

}  // namespace

void ExeArchiveCopy(CExeArchive* src, CExeArchive* dst, TArray<ArchiveMgrEnumRecord>* srcFiles,
                    ExeArchiveCopyProgress progress, void* user, bool* canceled) {
    ASSERT(src);
    ASSERT(dst);
    ASSERT(progress);
    ASSERT(canceled);
    ASSERT(srcFiles->Count());
    ExeLockHold hold;
    *canceled = false;

    ArchiveMgrEnumRecord* records = srcFiles->Ptr();
    uint32_t count = srcFiles->Count();
    std::sort(records, records + count, ByIdStream);

    // One plan per file; flags bit 0 marks a record copied somewhere, bit 1
    // the last record of its file in offset order, after which the ids that
    // lacked the file take it over. A file's records need not follow each
    // other in offset order, so several files may be gathering at once.
    std::vector<CopyPlan> plans;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count;) {
        plans.emplace_back();
        CopyPlan* plan = &plans.back();
        PlanGroup(src, dst, records[i].lowestId, plan);
        ArchiveMgrEnumRecord* last = nullptr;
        for (; i < count && records[i].lowestId == plan->lowestId; ++i) {
            ArchiveMgrEnumRecord* cur = &records[i];
            cur->flags = 0;
            uint32_t writes = plan->tempId ? 1 : 0;
            for (uint32_t id : plan->alone) {
                uint32_t entry;
                writes += !ArchiveMgrFind(dst->m_archiveMgr, id, cur->stream, &entry);
            }
            if (writes) {
                cur->flags |= 1;
                total += uint64_t(cur->size) * writes;
            }
            if (plan->tempId && (!last || ByOffset(*last, *cur)))
                last = cur;
        }
        if (last)
            last->flags |= 2;
    }
    std::sort(records, records + count, ByOffset);
    auto planOf = [&plans](uint32_t lowestId) {
        return &*std::lower_bound(plans.begin(), plans.end(), lowestId,
                                  [](const CopyPlan& p, uint32_t id) { return p.lowestId < id; });
    };

    // The copy writes, links and deletes streams of the destination.
    dst->CacheClear();
    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, false);
    ExeFileSetThrottle(COPY_THROTTLE);
    DeleteTemporaries(dst);
    uint64_t done = 0;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveMgrEnumRecord* cur = &records[i];
        ASSERT(offset <= cur->offset);
        offset = cur->offset;
        if (!(cur->flags & 1))
            continue;
        CopyPlan* plan = planOf(cur->lowestId);
        if (plan->tempId) {
            CopyStream(src, dst, plan->sourceId, plan->tempId, cur->stream);
            done += cur->size;
        }
        for (uint32_t id : plan->alone) {
            uint32_t entry;
            if (ArchiveMgrFind(dst->m_archiveMgr, id, cur->stream, &entry))
                continue;
            CopyStream(src, dst, plan->sourceId, id, cur->stream);
            done += cur->size;
        }
        if (cur->flags & 2)
            GatherGroup(dst, plan);
        ExeLockLeave();
        bool go = progress(user, done, total);
        ExeLockEnter();
        if (!go) {
            *canceled = true;
            break;
        }
    }
    // A canceled copy leaves no part of a file under a temporary id.
    for (const CopyPlan& plan : plans)
        if (plan.tempId && !plan.gathered)
            ArchiveMgrDelete(dst->m_archiveMgr, plan.tempId);
    ExeFileSetThrottle(0);
    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, true);
    dst->CacheClear();
}
