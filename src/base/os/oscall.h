// One wrapper per file-system call the platform layer makes (the window-text
// ones are in oswindow.h). The paths are the program's wide paths (at most
// SYS_MAX_PATH units, "\" written, "/" accepted); results, failures and the
// last error are those of the calls in sys/fs.
#pragma once

#include "sys/fs/fs.h"

#include <cstdint>

bool OsCreateDirectory(const char16_t* path);
SysFile* OsCreateFile(const char16_t* path, uint32_t access, uint32_t share, uint32_t disposition,
                      uint32_t flags);
bool OsRemoveDirectory(const char16_t* path);
bool OsDeleteFile(const char16_t* path);
// Searches end with SysFindClose.
SysFind* OsFindFirstFile(const char16_t* pattern, SysFindData* data);
bool OsFindNextFile(SysFind* find, SysFindData* data);
uint32_t OsGetCurrentDirectory(char16_t* dir, uint32_t chars);
bool OsSetCurrentDirectory(const char16_t* dir);
uint32_t OsGetFileAttributes(const char16_t* path);
bool OsSetFileAttributes(const char16_t* path, uint32_t attributes);
uint32_t OsGetFullPathName(const char16_t* path, char16_t* buffer, uint32_t chars, char16_t** filePart);
uint32_t OsGetTempPath(char16_t* buffer, uint32_t chars);
bool OsMoveFile(const char16_t* from, const char16_t* to);

// The running program's file. Returns its length; when it does not fit, the
// cut path (terminated) and chars, with SYS_ERROR_INSUFFICIENT_BUFFER; 0 on
// failure.
uint32_t OsGetModuleFileName(char16_t* dst, uint32_t chars);

// The user's documents folder (the shell's, sys/shell/shell.h), made when
// missing. chars must be at least SYS_MAX_PATH. Returns the length, or 0 with
// an empty dst when there is none.
uint32_t OsGetPersonalFolder(char16_t* dst, uint32_t chars);

// Bytes of free space this user may fill on the file system of path: the
// smaller of what the caller may use and what is free; 0 when unknown.
uint64_t OsGetDiskFreeSpace(const char16_t* path);

// The system's text for an error number on one line (its line breaks become
// blanks). Returns the length; 0 with an empty dst for an unknown number.
uint32_t OsFormatErrorText(uint32_t error, char16_t* dst, uint32_t chars);

