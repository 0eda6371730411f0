// The file layer below the handle API: the file-layer lock, reference-
// counted file buffers filled and drained by the I/O workers, standalone
// disk files read and written whole, and archive objects that tie an open
// archive file to its store and read, expand, write and copy its streams.
//
// Every operation takes the file-layer lock and leaves it only while it
// waits for a read or sleeps in the throttle. The handle API (file.h) and
// the content download call these.
#pragma once

#include "base/rtl/archive/arcmgr.h"
#include "base/rtl/mem/array.h"

#include <cstdint>

// Open flags, shared with the handle API.
constexpr uint32_t FILE_OPEN_READ = 1;
constexpr uint32_t FILE_OPEN_WRITE = 2;
constexpr uint32_t FILE_OPEN_READ_SHARED = 8;

// Error codes of the opens and deletes; the I/O layer's own codes pass
// through where its open fails.
constexpr uint32_t FILE_SUCCESS = 0;
constexpr uint32_t FILE_ERROR_NOT_FOUND = 2;
constexpr uint32_t FILE_ERROR_BAD_PATH = 3;
constexpr uint32_t FILE_ERROR_DELETE = 4;
constexpr uint32_t FILE_ERROR_IN_USE = 5;
constexpr uint32_t FILE_ERROR_NO_ARCHIVE = 6;

// ExeArchiveFileWrite flags.
constexpr uint32_t EXE_ARCHIVE_WRITE_STORED = 1;   // store the data as given, never compressed

class CExeFile;      // a standalone file
class CExeArchive;   // an open archive

// Standalone files.
CExeFile* ExeFileOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error);
const void* ExeFileLock(CExeFile* file, uint32_t* bytes);
bool ExeFileIsReady(CExeFile* file);
void ExeFileWrite(CExeFile* file, const void* ptr, uint32_t bytes);
// Unlocks any data this layer handed out locked.
void ExeFileUnlock(const void* ptr);
void ExeFileRelease(CExeFile* file);
uint64_t ExeFileGetTime(CExeFile* file);
bool ExeFileDelete(const char16_t* fullPath, uint32_t* error);
// Locked data as 16-bit text beginning with U+FEFF (see file.h FileLockText).
// The given data is unlocked when a new buffer takes its place.
const char16_t* ExeFileMakeWideText(const void* data, uint32_t bytes, uint32_t* textBytes);

// Archives.
CExeArchive* ExeArchiveOpen(const char16_t* fullPath, uint32_t flags, uint32_t* error,
                            ArcProgressFn progress);
void ExeArchiveAddRef(CExeArchive* archive);
void ExeArchiveRelease(CExeArchive* archive);
uint64_t ExeArchiveGetTime(CExeArchive* archive);
bool ExeArchiveFileOpen(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t flags,
                        uint32_t* opened);
void ExeArchiveFileClose(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t* opened);
// 0 bytes for a stream whose data is damaged or could not be read; the
// pointer is locked all the same.
const void* ExeArchiveFileLock(CExeArchive* archive, uint32_t fileId, uint32_t stream, uint32_t* bytes);
bool ExeArchiveFileIsReady(CExeArchive* archive, uint32_t fileId, uint32_t stream);
void ExeArchiveFileWrite(CExeArchive* archive, uint32_t fileId, uint32_t stream, const void* ptr,
                         uint32_t bytes, uint32_t flags, uint32_t* opened);
// Stores compressedBytes that the system's codec made from
// uncompressedBytes of data (CmpCompress without an old source) as the
// stream's compressed form, as ExeArchiveFileWrite would have stored that
// data compressed; readers get the data expanded. The caller has checked
// that the payload expands to what it stands for. compressedBytes must be at
// most uncompressedBytes - EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES (fatal otherwise):
// a payload that saves less is written as data with the stored flag.
constexpr uint32_t EXE_ARCHIVE_COMPRESSED_TRAILER_BYTES = 8;
void ExeArchiveFileWriteCompressed(CExeArchive* archive, uint32_t fileId, uint32_t stream, const void* compressed,
                                   uint32_t compressedBytes, uint32_t uncompressedBytes, uint32_t* opened);
bool ExeArchiveFileExists(CExeArchive* archive, uint32_t fileId, uint32_t stream);
bool ExeArchiveFileDelete(CExeArchive* archive, uint32_t fileId);
bool ExeArchiveFileLink(CExeArchive* archive, uint32_t linkFileId, uint32_t existingFileId);
bool ExeArchiveGetLinkedRange(CExeArchive* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest);
void ExeArchiveSetAutoCommit(CExeArchive* archive, bool on);
void ExeArchiveEnumFiles(CExeArchive* archive, TArray<ArchiveMgrEnumRecord>* files);
// Copies every file of srcFiles (records of the source's enumeration) the
// destination lacks, stored bytes unchanged: an id the destination lacks
// gets the whole file, linked as in the source; an id it holds alone gets
// the streams it lacks; an id it links with others is left as it is. A
// canceled copy leaves each file it was gathering absent, never in part.
// Progress gets (user value, bytes done, bytes in all) and returns false to
// cancel.
using ExeArchiveCopyProgress = bool (*)(void* user, uint64_t done, uint64_t total);
void ExeArchiveCopy(CExeArchive* src, CExeArchive* dst, TArray<ArchiveMgrEnumRecord>* srcFiles,
                    ExeArchiveCopyProgress progress, void* user, bool* canceled);

// For the archive tool and tests: where the store's commits stand, and its
// invariants.
void ExeArchiveGetStatus(CExeArchive* archive, ArchiveMgrStatus* status);
bool ExeArchiveVerify(CExeArchive* archive, const char** reason);
// Waits (leaving the lock) until every change made so far is durable or a
// commit failed; false when the store's I/O failed.
bool ExeArchiveWaitCommitted(CExeArchive* archive);

// The throttle on bytes in flight (0: off); the archive copy sets it.
void ExeFileSetThrottle(uint64_t limit);
