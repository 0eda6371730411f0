// Archive objects: an open archive file, its store, and the streams open on
// it.
#include "base/file/exearchive_internal.h"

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

// What an archive keeps of the streams read lately (see CExeArchive).
constexpr uint64_t STREAM_CACHE_BYTES = 2 << 20;
constexpr uint64_t STREAM_TRIAL_BYTES = STREAM_CACHE_BYTES / 4;   // also the largest buffer kept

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

// The uncompressed size a valid trailer names (0: stored as is), or false
// when the trailer is malformed.
bool WalkTrailer(const uint8_t* data, uint32_t total, uint32_t trailer, uint32_t* uncompressed) {
    *uncompressed = 0;
    if (trailer > total)
        return false;
    return ArcTrailerParse(data + total - trailer, trailer, uncompressed);
}

}  // namespace

COpenStream* FindStream(CExeArchive* archive, uint32_t fileId, uint32_t stream) {
    uint32_t entry;
    if (!ArchiveMgrFind(archive->m_archiveMgr, fileId, stream, &entry))
        return nullptr;
    COpenStream* file = archive->m_hashTable.Find(entry);
    return file && file->fileId == fileId && file->stream == stream ? file : nullptr;
}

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
    file->buffer = archive->NewBuffer(size);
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

// ---------------------------------------------------------------------------
// The archive object

CExeArchive::~CExeArchive() {
    ExeLockHold hold;
    CacheClear();
    for (Cached* spare : m_cacheSpare)
        delete spare;
    if (m_spareBuffer)
        ExeBufferRelease(m_spareBuffer);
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
    // Kept for the next read when only the cache holds it: a buffer that is
    // locked, held by a stream or in flight has references of those too, and
    // every reference to a kept buffer is taken and dropped under the lock.
    if (buffer->m_refCount.load(std::memory_order_relaxed) == 1 && !buffer->m_lockCount) {
        if (m_spareBuffer)
            ExeBufferRelease(m_spareBuffer);
        m_spareBuffer = buffer;
        return;
    }
    ExeBufferRelease(buffer);
}

CExeFileBuffer* CExeArchive::NewBuffer(uint32_t bytes) {
    // A block much larger than the read would hold memory the cache does not
    // count: it is taken only for a read of nearly its size.
    CExeFileBuffer* spare = m_spareBuffer;
    if (!spare || bytes > spare->capacity || spare->capacity - bytes > spare->capacity / 8)
        return ExeBufferNew(bytes);
    m_spareBuffer = nullptr;
    ExeBufferRenew(spare, bytes);
    return spare;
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
        CExeFileBuffer* expanded = archive->NewBuffer(uncompressed);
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
