// Files and folders of the platform, as the platform layer and the file
// layer use them.
//
// Paths keep the program's form: "\" written, "/" accepted, fewer than
// SYS_MAX_PATH units, no drive letters on this machine (a leading "X:" is
// taken as the one drive and dropped). They become Linux paths only at the
// system-call line. Every path call has a wide (UTF-16) form; the narrow
// forms take UTF-8.
//
// Failures return false, null, SYS_INVALID_FILE_ATTRIBUTES or 0 and set the
// calling thread's last error to a Windows error number (SYS_ERROR_*);
// successes leave it alone unless a call says otherwise.
#pragma once

#include "sys/kernel/lasterror.h"

#include <cstdint>

constexpr uint32_t SYS_MAX_PATH = 260;   // units, terminator included

struct SysFile;   // an open file; null is the invalid handle
struct SysFind;   // a running file search

// Access: read, write or both.
constexpr uint32_t SYS_FILE_ACCESS_READ = 1;
constexpr uint32_t SYS_FILE_ACCESS_WRITE = 2;
constexpr uint32_t SYS_FILE_ACCESS_READ_WRITE = 3;

// What other opens of the same file may do while this one lasts. Opens that
// conflict, in this process or another, fail with SYS_ERROR_SHARING_VIOLATION:
// an open needs every access it asks for to be shared by all others, and
// must share every access the others already hold.
constexpr uint32_t SYS_FILE_SHARE_NONE = 0;
constexpr uint32_t SYS_FILE_SHARE_READ = 1;
constexpr uint32_t SYS_FILE_SHARE_READ_WRITE = 3;

// Disposition.
constexpr uint32_t SYS_CREATE_NEW = 1;         // fails with SYS_ERROR_FILE_EXISTS when there
constexpr uint32_t SYS_CREATE_ALWAYS = 2;      // creates or empties
constexpr uint32_t SYS_OPEN_EXISTING = 3;
constexpr uint32_t SYS_OPEN_ALWAYS = 4;        // opens or creates
constexpr uint32_t SYS_TRUNCATE_EXISTING = 5;  // opens and empties; needs write access

// Flags.
constexpr uint32_t SYS_FILE_FLAG_DELETE_ON_CLOSE = 1;

// Opens a file (never a folder). CREATE_ALWAYS and OPEN_ALWAYS set the last
// error to SYS_ERROR_ALREADY_EXISTS when the file was there, else to 0. A
// file whose read-only attribute is set cannot be opened for writing. Every
// descriptor is close-on-exec, so child processes inherit none.
SysFile* SysCreateFile(const char16_t* path, uint32_t access, uint32_t share,
                       uint32_t disposition, uint32_t flags);
SysFile* SysCreateFile(const char* path, uint32_t access, uint32_t share,
                       uint32_t disposition, uint32_t flags);
// Closes the file; with SYS_FILE_FLAG_DELETE_ON_CLOSE the file is deleted
// first, if its path still names it. Null fails with SYS_ERROR_INVALID_HANDLE.
bool SysCloseFile(SysFile* file);

// Reads bytes at offset. Where the file ends (or a read fails) before the
// buffer is full, the rest of the buffer is filled with zeros; *bytesRead
// (may be null) receives the bytes that came from the file. Reading at or
// past the end succeeds with fewer bytes.
bool SysReadFile(SysFile* file, uint64_t offset, void* buffer, uint32_t bytes,
                 uint32_t* bytesRead);
// As SysReadFile when the bytes are in memory already, so that the call
// never waits for the disk. Otherwise it fails with SYS_ERROR_IO_PENDING
// (the bytes must come from the disk) or SYS_ERROR_NOT_SUPPORTED (the file
// system cannot tell), and what the buffer holds is not the file's: read
// the bytes again with SysReadFile.
bool SysReadFileCached(SysFile* file, uint64_t offset, void* buffer, uint32_t bytes,
                       uint32_t* bytesRead);
// Tells the system that bytes at offset will be read soon, so that it starts
// bringing them from the disk now; returns at once, without waiting for the
// disk. Only a hint: it reports nothing and changes nothing a read returns.
void SysPrefetchFile(SysFile* file, uint64_t offset, uint64_t bytes);
// Writes all bytes at offset, growing the file as needed; *bytesWritten
// (may be null) receives what reached the file, also on failure. A full disk
// is SYS_ERROR_DISK_FULL.
bool SysWriteFile(SysFile* file, uint64_t offset, const void* buffer, uint32_t bytes,
                  uint32_t* bytesWritten);
// Sets the end of the file at size (shortens or zero-extends it).
bool SysSetFileSize(SysFile* file, uint64_t size);
// Makes the file's data durable. Its result is the result of the flush:
// a write the disk could not keep shows up here, so callers must test it.
bool SysFlushFileBuffers(SysFile* file);
bool SysGetFileSize(SysFile* file, uint64_t* size);
// File times are 100-ns intervals since 1601-01-01 UTC. The creation time is
// the file's birth time where the file system keeps one, else its last-write
// time. Either pointer may be null.
bool SysGetFileTime(SysFile* file, uint64_t* creationTime, uint64_t* lastWriteTime);
// Sets the last-write time; null leaves it. This platform cannot set a
// creation time: a given one is ignored.
bool SysSetFileTime(SysFile* file, const uint64_t* creationTime, const uint64_t* lastWriteTime);

constexpr uint32_t SYS_FILE_TYPE_UNKNOWN = 0;
constexpr uint32_t SYS_FILE_TYPE_DISK = 1;
constexpr uint32_t SYS_FILE_TYPE_CHAR = 2;
constexpr uint32_t SYS_FILE_TYPE_PIPE = 3;
uint32_t SysGetFileType(SysFile* file);

// Deletes a file. Fails with SYS_ERROR_ACCESS_DENIED for a folder or a
// read-only file, and with SYS_ERROR_SHARING_VIOLATION while it is open.
bool SysDeleteFile(const char16_t* path);
bool SysDeleteFile(const char* path);
// Moves or renames a file or folder. An existing target is never replaced:
// SYS_ERROR_ALREADY_EXISTS. A file open elsewhere cannot move
// (SYS_ERROR_SHARING_VIOLATION). Files move across file systems by copying.
bool SysMoveFile(const char16_t* from, const char16_t* to);
bool SysMoveFile(const char* from, const char* to);
// SYS_ERROR_ALREADY_EXISTS when the path exists; SYS_ERROR_PATH_NOT_FOUND
// when its parent does not.
bool SysCreateDirectory(const char16_t* path);
bool SysCreateDirectory(const char* path);
// Removes an empty folder; SYS_ERROR_DIR_NOT_EMPTY otherwise.
bool SysRemoveDirectory(const char16_t* path);
bool SysRemoveDirectory(const char* path);

// Attributes.
constexpr uint32_t SYS_FILE_ATTRIBUTE_READONLY = 0x1;       // no write permission for the owner
constexpr uint32_t SYS_FILE_ATTRIBUTE_HIDDEN = 0x2;         // name starts with "."
constexpr uint32_t SYS_FILE_ATTRIBUTE_SYSTEM = 0x4;         // neither file nor folder (device, pipe, socket)
constexpr uint32_t SYS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t SYS_FILE_ATTRIBUTE_NORMAL = 0x80;        // a file with none of the others
constexpr uint32_t SYS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400; // a symbolic link
constexpr uint32_t SYS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

uint32_t SysGetFileAttributes(const char16_t* path);
uint32_t SysGetFileAttributes(const char* path);
// Only SYS_FILE_ATTRIBUTE_READONLY can change here; the other bits follow
// from what the entry is and are ignored.
bool SysSetFileAttributes(const char16_t* path, uint32_t attributes);
bool SysSetFileAttributes(const char* path, uint32_t attributes);

// The permission bits this system keeps (07777: owner 0700, group 0070,
// others 0007, and the set-id and sticky bits), for what the program makes
// and must share or run. Read without following a final symbolic link:
// *isLink says path names a link, whose own bits mean nothing. Setting them
// follows a final link.
bool SysGetFilePermissions(const char16_t* path, uint32_t* permissions, bool* isLink);
bool SysSetFilePermissions(const char16_t* path, uint32_t permissions);

// File search. The pattern is a folder followed by a name with "*" (any
// units) and "?" (one unit), matched ignoring case; "*.*" matches every
// name. The folder's own "." and ".." entries are found like others. No
// match is SYS_ERROR_FILE_NOT_FOUND, a missing folder
// SYS_ERROR_PATH_NOT_FOUND, the end of a search SYS_ERROR_NO_MORE_FILES.
// Names that cannot be written as the program's paths (not UTF-8, or holding
// "\") are skipped.
struct SysFindData {
    uint32_t attributes;
    uint64_t creationTime;
    uint64_t lastWriteTime;
    uint64_t size;                 // 0 for folders
    char16_t name[SYS_MAX_PATH];   // the entry's name, without its folder
};
SysFind* SysFindFirstFile(const char16_t* pattern, SysFindData* data);
bool SysFindNextFile(SysFind* find, SysFindData* data);
bool SysFindClose(SysFind* find);

// The functions that give out a path copy it with its terminator into
// buffer (chars units) and return its length without the terminator; when
// it does not fit they return the size it needs, terminator included, and
// leave the buffer alone; 0 is a failure.

// The absolute form of path, resolved as text against the current folder:
// separators become "\", "." and ".." components are resolved, a trailing
// separator stays. *filePart (may be null) points at the last component in
// buffer, or is null when the path ends in a separator.
uint32_t SysGetFullPathName(const char16_t* path, char16_t* buffer, uint32_t chars,
                            char16_t** filePart);
uint32_t SysGetCurrentDirectory(char16_t* buffer, uint32_t chars);
bool SysSetCurrentDirectory(const char16_t* path);
// $TMPDIR when it names an absolute folder, else /tmp; ends in "\".
uint32_t SysGetTempPath(char16_t* buffer, uint32_t chars);

// Space on the file system that holds path (the nearest existing folder
// above it when path does not exist yet). Any out pointer may be null.
bool SysGetDiskFreeSpace(const char16_t* path, uint64_t* availableToCaller,
                         uint64_t* totalBytes, uint64_t* totalFreeBytes);
