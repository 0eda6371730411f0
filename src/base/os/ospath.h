// The program's paths: resolving them, relative paths, folders made and
// removed, and file searches. Paths are built and split by PathMake and
// PathSplit (base/rtl/program/path.h).
//
// Paths are wide strings of fewer than SYS_MAX_PATH (260) units. Both "\"
// and "/" separate, and "\" is written. A path may begin with a drive ("C:")
// or a network prefix ("\\server\share"); on this machine full paths begin
// with a separator and name Linux paths (sys/fs converts them).
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/program/path.h"
#include "sys/fs/fs.h"

#include <cstdint>

// What PathGetTempDir gives when the system's temporary folder is unknown
// or does not fit.
#define PATH_TEMP_FALLBACK u"\\tmp\\"

// The full absolute path of src (resolved as text against the current
// folder). False, with dst empty, when it cannot be made, would not fit
// dstChars, or is empty. dst may be src.
bool PathFromString(char16_t* dst, const char16_t* src, uint32_t dstChars);

// The file-name part: after the last "\", "/" or ":" behind any network
// prefix (its terminator when there is none).
const char16_t* PathGetFileName(const char16_t* path);
char16_t* PathGetFileName(char16_t* path);
// The last "." of the file-name part, or its terminator.
const char16_t* PathGetExt(const char16_t* path);
char16_t* PathGetExt(char16_t* path);

// True for the empty path and for any path that begins with neither a
// separator nor a drive ("C:" is not relative).
bool PathIsRelative(const char16_t* path);
// The path exists and is not a folder.
bool PathIsFile(const char16_t* path);
bool PathDeleteFile(const char16_t* path);

// The running program's full path; empty (and logged) when it cannot be
// found or does not fit.
void PathGetProgramPath(char16_t* dst, uint32_t dstChars);
// Makes the program's folder the current one (first thing at start-up).
void PathSetCurrentToProgramDir();
// The user's documents folder (see OsGetPersonalFolder; dstChars at least
// SYS_MAX_PATH). Returns its length, or 0 with dst empty (logged).
uint32_t PathGetPersonalDir(char16_t* dst, uint32_t dstChars);
// The system's temporary folder with a trailing separator; when that fails
// or does not fit, PATH_TEMP_FALLBACK, cut to fit.
void PathGetTempDir(char16_t* dst, uint32_t dstChars);

// The full path of src resolved against the folder baseDir (itself resolved
// against the current folder). False with dst empty when baseDir is not an
// existing folder or the result cannot be made. The current folder is left
// alone, so other threads are not disturbed.
bool PathFromStringRelative(char16_t* dst, const char16_t* src, uint32_t dstChars, const char16_t* baseDir);

// fromFlags: from names a folder (otherwise its file name is dropped first).
constexpr uint32_t PATH_RELATIVE_FROM_DIR = 2;

// The relative path that leads from `from` to `to`: one ".." for each
// component of `from` behind the common leading components (compared
// ignoring the case of A-Z), or "." for none, then the rest of `to`: from
// the folder C:\a\b to C:\a\c\d.txt is "..\c\d.txt", from C:\a to C:\a\c is
// ".\c". False with dst empty when the paths share no leading component or
// the result does not fit. toFlags does not change the result.
bool PathGetRelative(char16_t* dst, const char16_t* from, uint32_t fromFlags, const char16_t* to,
                     uint32_t toFlags, uint32_t dstChars);

// PathCreateDirectory flags.
constexpr uint32_t PATH_CREATE_ALL = 1;            // every missing level
constexpr uint32_t PATH_CREATE_MUST_BE_NEW = 2;    // an existing folder is a failure
constexpr uint32_t PATH_CREATE_OS_ERRORS = 4;      // return the system's error numbers
constexpr uint32_t PATH_CREATE_FILE_PATH = 8;      // the path names a file: make its folder

// Results without PATH_CREATE_OS_ERRORS (with it: 0 or the system's error).
constexpr uint32_t PATH_CREATE_OK = 0;
constexpr uint32_t PATH_CREATE_FAILED = 1;
constexpr uint32_t PATH_CREATE_ACCESS_DENIED = 2;
constexpr uint32_t PATH_CREATE_NOT_A_DIRECTORY = 3;
constexpr uint32_t PATH_CREATE_EXISTS = 4;

// Creates the folder; see the flags and results above. An existing folder is
// success unless PATH_CREATE_MUST_BE_NEW.
uint32_t PathCreateDirectory(const char16_t* path, uint32_t flags);

// PathRemoveDirectory flags.
constexpr uint32_t PATH_REMOVE_EMPTY_PARENTS = 1;   // also each parent left empty
constexpr uint32_t PATH_REMOVE_FILE_PATH = 8;       // the path names a file: remove its folder

// Removes an empty folder (never a link to one), and with
// PATH_REMOVE_EMPTY_PARENTS each parent named in the path that is left empty,
// stopping at the first that cannot go.
void PathRemoveDirectory(const char16_t* path, uint32_t flags);

// PathFindFiles flags, which are also the entries' flags.
constexpr uint32_t PATH_FIND_FILES = 1;
constexpr uint32_t PATH_FIND_DIRS = 2;
constexpr uint32_t PATH_FIND_HIDDEN = 4;    // names beginning with "."
constexpr uint32_t PATH_FIND_SYSTEM = 8;    // neither file nor folder (devices, pipes, sockets)
constexpr uint32_t PATH_FIND_RECURSE = 16;

struct PathFileEntry {
    uint32_t flags;                 // PATH_FIND_FILES or _DIRS, | _HIDDEN, | _SYSTEM
    uint64_t size;
    uint64_t lastWriteTime;         // file time
    char16_t path[SYS_MAX_PATH];    // the pattern's folder joined with the name
};

// Appends an entry for every match of pattern ("*" any units, "?" one,
// letters compared ignoring case): files with PATH_FIND_FILES, folders with
// PATH_FIND_DIRS (never "." or ".."), hidden and system entries only when
// their flags are given. With PATH_FIND_RECURSE, or a pattern holding "**",
// the same search runs in every subfolder (hidden and system ones only with
// their flags), depth first; links to folders are listed but not entered.
// Entries whose path would not fit are left out. Failures other than "not
// found" are logged; the last error stays as the search left it.
void PathFindFiles(TArray<PathFileEntry>* entries, const char16_t* pattern, uint32_t flags);
