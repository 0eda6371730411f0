// The store's disk: the archive's file under the reads, writes, flushes and
// barriers the store asks for, queued on the file's workers.
#include "base/file/exearchive_internal.h"

#include "core/error/error.h"

#include <cstring>

void CbFlush(void* user) {
    auto* archive = static_cast<CExeArchive*>(user);
    archive->QueuedIo(ExeQueueFlush(archive), ARCHIVE_NOTIFY_FLUSH);
}

void CbBarrier(void* user) {
    auto* archive = static_cast<CExeArchive*>(user);
    archive->QueuedIo(ExeQueueBarrier(archive), ARCHIVE_NOTIFY_BARRIER);
}

// The bytes land in the active stream's own buffer, so m_activeFile must be set before the store
// asks for the read. True means the read was started; its outcome is not known here.
bool CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes) {
    auto* archive = static_cast<CExeArchive*>(user);
    ASSERT(bytes);
    ASSERT_MSG(archive->m_activeFile && (archive->m_activeFile->buffer->Data() == buffer),
               "archive->m_activeFile && (archive->m_activeFile->buffer == fileBuffer)");
    ExeBufferStartRead(archive->m_activeFile->buffer, archive->m_activeFile, archive->m_conn, offset, bytes);
    return true;
}

// Needs no active stream: the bytes go straight into the caller's memory, and the result is that
// of the read itself.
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
    // When the store passes back the start of the active stream's ready buffer, as CopyStream
    // arranges, the write uses that buffer without a copy. A pointer further into it fails the
    // test and is copied.
    if (active && active->buffer && active->buffer->Data() == data && active->buffer->m_op == OP_READY) {
        buffer = active->buffer;
        owner = active;
        // Matches the reference a new buffer starts with, so the one release below serves both
        // branches.
        ExeBufferAddRef(buffer);
    } else {
        buffer = ExeBufferNew(bytes);
        // The write is queued and may outlast the caller's data, so it gets its own copy.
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
