// Path manipulation on wide strings in the program's form: an optional
// drive ("C:" or a "\\server\share" prefix), a directory that ends in a
// separator, a file name and an extension that starts with ".". Both "\" and
// "/" are read as separators; "\" is written. Nothing here touches the file
// system (except PathGetProgramDir, which asks where the program lives).
//
// Every function writes into a destination of dstChars characters, cutting
// what does not fit and always terminating it; dst may be the same buffer as
// src (and, for PathCombine, as dir or name).
#pragma once

#include "sys/fs/fs.h"   // SYS_MAX_PATH, the longest path

#include <cstdint>

// The room PathSplit needs for a file name or an extension, terminator
// included; longer ones are cut.
constexpr unsigned PATH_MAX_NAME = 256;

// Fills the parts of path that are asked for (any may be null): drive and
// dir need SYS_MAX_PATH characters, fname and ext PATH_MAX_NAME.
// - drive: "\\server\share" for a path that starts with two separators and
//   a server name (the share only when one follows), else "X:" when the
//   second character is ":", else empty; it never ends in a separator;
// - dir: up to and with the last separator;
// - ext: from the last "." of the file-name part (empty when there is none);
// - fname: what lies between.
void PathSplit(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* fname, char16_t* ext);

// Builds a path from optional parts (null or empty parts are left out; none
// may be path itself): the drive as given (it must not end in a separator),
// the directory with a "\" added unless it ends in one, the file name
// without one leading separator, and the extension with a "." put before it
// unless it starts with one; "/" becomes "\" throughout. Cut to chars and
// terminated.
void PathMake(char16_t* path, unsigned chars, const char16_t* drive, const char16_t* dir,
              const char16_t* fname, const char16_t* ext);

// Drive and directory of the running program (empty when the system cannot
// say where it is).
void PathGetProgramDir(char16_t* dst, unsigned dstChars);
// Drive and directory of src.
void PathGetDir(char16_t* dst, const char16_t* src, unsigned dstChars);
// File name and extension of src.
void PathStripDir(char16_t* dst, const char16_t* src, unsigned dstChars);
// src without its extension.
void PathRemoveExt(char16_t* dst, const char16_t* src, unsigned dstChars);
// src with its extension replaced by ext (null or empty: removed); dst must
// not be ext.
void PathSetExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// src as it is when it has an extension, else with ext; dst must not be ext.
void PathSetDefaultExt(char16_t* dst, const char16_t* src, const char16_t* ext, unsigned dstChars);
// dir and name joined with one separator between them.
void PathCombine(char16_t* dst, const char16_t* dir, const char16_t* name, unsigned dstChars);
