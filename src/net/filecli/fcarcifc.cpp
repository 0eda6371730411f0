// The archive interface over an open archive of the file layer.
#include "net/filecli/filecli.h"

#include "base/file/exefile.h"
#include "core/error/error.h"

#include <cstring>

// Binds a table of callbacks to an open CExeArchive, so that code holding only a FileCliArchive
// can query, read and write it. Each callback receives the archive back as an untyped user
// pointer, casts it and forwards the call. The table keeps a bare pointer, so the archive must
// outlive its use. FileCliArchiveRead works through the callbacks alone and so accepts a table
// filled by other means as well.
static_assert(FILECLI_COMPRESSED_TRAILER_BYTES == EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES);

namespace {

CExeArchive* Arc(void* user) { return static_cast<CExeArchive*>(user); }

}  // namespace

// The callbacks capture nothing; they reach the archive only if callers pass ops->user as the
// first argument.
void FileCliArchiveInitExe(FileCliArchive* ops, CExeArchive* archive) {
    ASSERT(ops && archive);
    ops->user = archive;
    ops->fileExists = [](void* u, uint32_t fileId, uint32_t stream) {
        return ExeArchiveFileExists(Arc(u), fileId, stream);
    };
    ops->open = [](void* u, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* opened) {
        return ExeArchiveFileOpen(Arc(u), fileId, stream, flags, opened);
    };
    ops->isReady = [](void* u, uint32_t fileId, uint32_t stream) {
        return ExeArchiveFileIsReady(Arc(u), fileId, stream);
    };
    ops->lock = [](void* u, uint32_t fileId, uint32_t stream, uint32_t* bytes) {
        return ExeArchiveFileLock(Arc(u), fileId, stream, bytes);
    };
    // Needs no archive: the pointer obtained from lock is enough to release the data.
    ops->unlock = [](void*, const void* data) { ExeFileUnlock(data); };
    ops->close = [](void* u, uint32_t fileId, uint32_t stream, uint32_t* opened) {
        ExeArchiveFileClose(Arc(u), fileId, stream, opened);
    };
    ops->write = [](void* u, uint32_t fileId, uint32_t stream, const void* data, uint32_t bytes, bool stored,
                    uint32_t* opened) {
        ExeArchiveFileWrite(Arc(u), fileId, stream, data, bytes, stored ? EXE_ARCHIVE_WRITE_STORED : 0, opened);
    };
    ops->writeCompressed = [](void* u, uint32_t fileId, uint32_t stream, const void* compressed,
                              uint32_t compressedBytes, uint32_t uncompressedBytes, uint32_t* opened) {
        ExeArchiveFileWriteCompressed(Arc(u), fileId, stream, compressed, compressedBytes, uncompressedBytes, opened);
    };
    ops->remove = [](void* u, uint32_t fileId) { return ExeArchiveFileDelete(Arc(u), fileId); };
    ops->link = [](void* u, uint32_t linkId, uint32_t existingId) {
        return ExeArchiveFileLink(Arc(u), linkId, existingId);
    };
    ops->getLinkRange = [](void* u, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
        *lowest = *highest = 0;
        return ExeArchiveGetLinkedRange(Arc(u), fileId, lowest, highest);
    };
    ops->listFiles = [](void* u, TArray<ArchiveMgrEnumRecord>* records) { ExeArchiveEnumFiles(Arc(u), records); };
    ops->setAutoCommit = [](void* u, bool on) { ExeArchiveSetAutoCommit(Arc(u), on); };
}

// Replaces the contents of data with the whole of stream 0. A failed open returns false and leaves
// data untouched.
bool FileCliArchiveRead(const FileCliArchive* archive, uint32_t fileId, TArray<uint8_t>* data) {
    uint32_t opened = 0;
    if (!archive->open(archive->user, fileId, 0, FILE_OPEN_READ, &opened))
        return false;
    uint32_t bytes = 0;
    const void* locked = archive->lock(archive->user, fileId, 0, &bytes);
    data->SetCountAlloc(bytes, bytes);
    // An empty file skips the copy but still has to be unlocked and closed below.
    if (bytes)
        memcpy(data->Ptr(), locked, bytes);
    archive->unlock(archive->user, locked);
    archive->close(archive->user, fileId, 0, &opened);
    return true;
}
