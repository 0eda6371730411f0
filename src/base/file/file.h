// The file API: files opened by path (disk files), by file id (content
// files of an archive) or by archive path, held as HFile handles; archives
// held as HArchive handles; one default archive for the process.
//
// Reading is asynchronous underneath: an open for reading starts the read,
// and FileLock waits for it. Locked data stays valid and unchanged until its
// unlock and is followed by zero bytes. Each FileWrite replaces the whole
// content.
#pragma once

#include "base/rtl/archive/arcmgr.h"
#include "base/file/exefile.h"
#include "base/rtl/shared/handle.h"

#include <cstdint>
#include <string>

using HFile = HHandle;
using HArchive = HHandle;

// Archive paths: a file id (and stream) as two or three 16-bit characters of
// 256 and above, so that no ordinary name has this form.
void FormatArchiveFileId(uint32_t fileId, char16_t chars[3]);
void FormatArchiveFileIdStream(uint32_t fileId, uint32_t stream, char16_t chars[4]);
// 0 when the path is not an archive path; the stream when one is wanted.
uint32_t ExtractArchiveFileId(const char16_t* path, uint32_t* stream = nullptr);
// How log lines name a file: "%#08x" of the file id of an archive path,
// else the path itself.
std::u16string FileRefFromPath(const char16_t* path);

HFile FileOpen(const char16_t* path, uint32_t flags, uint32_t* error);
HFile FileOpenById(uint32_t fileId, uint32_t flags, uint32_t* error);
HFile ArchiveFileOpen(HArchive archive, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* error);
HArchive ArchiveOpen(const char16_t* path, uint32_t flags, uint32_t* error, ArcProgressFn progress);
void ArchiveSetDefault(HArchive archive);
// Whether archive paths have an archive to open in.
bool ArchiveHasDefault();

const void* FileLock(HFile file, uint32_t* bytes);
// Begins with U+FEFF; bytes counts the mark. Unlock with FileUnlock.
const char16_t* FileLockText(HFile file, uint32_t* bytes);
void FileUnlock(HFile file, const void* data);
bool FileIsReady(HFile file);
void FileWrite(HFile file, const void* buffer, uint32_t bytes);
uint64_t FileGetTime(HFile file);
// The archive object (CExeArchive*) or the standalone file (CExeFile*).
void* FileGetExeObject(HHandle file);

// Maintenance (null: the default archive).
bool ArchiveFileExists(HArchive archive, uint32_t fileId, uint32_t stream);
bool ArchiveFileExistsPath(HArchive archive, const char16_t* path);
bool ArchiveFileDelete(HArchive archive, uint32_t fileId);
bool ArchiveFileGetLinkedRange(HArchive archive, uint32_t fileId, uint32_t* lowestFileId,
                               uint32_t* highestFileId);
void ArchiveSetAutoCommit(HArchive archive, bool on);
bool FileDelete(const char16_t* path, uint32_t* error);

// Plugs the file API in where whole text files are read and written
// (profiles, response files).
void FileInstallStrFileOps();
