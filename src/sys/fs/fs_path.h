// The program's paths at the system-call line: conversion to and from Linux
// paths, text resolution to a full path, and name patterns. The other
// stand-ins that hand paths to Linux (shell, debug) convert through here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Room for a converted path: every UTF-16 unit takes at most 3 bytes.
constexpr size_t SYS_FS_LINUX_PATH_BYTES = 3 * 260 + 1;

// Converts a program path into a Linux path. Returns 0 or the Windows error
// that the calling operation reports:
// - SYS_ERROR_PATH_NOT_FOUND for an empty path;
// - SYS_ERROR_FILENAME_EXCED_RANGE for SYS_MAX_PATH units or more;
// - SYS_ERROR_BAD_NETPATH for a network path ("\\server\share");
// - SYS_ERROR_INVALID_NAME for a character no file name may hold
//   (controls, < > " | ? * and ":" past a drive) or broken UTF-16.
// "\" and "/" both become "/"; a leading drive "X:" is dropped, so "C:\a" is
// "/a" and "C:a" is "a".
uint32_t SysFsPathToLinux(const char16_t* path, char* out);
// The same for a UTF-8 path (broken UTF-8: SYS_ERROR_INVALID_NAME).
uint32_t SysFsPathToLinux(const char* path, char* out);
// UTF-8 to UTF-16 into chars units with terminator; the same errors.
uint32_t SysFsPathToWide(const char* path, char16_t* out, size_t chars);

// A Linux path in the program's form ("/" becomes "\"). Fails with
// SYS_ERROR_INVALID_NAME for text that is not UTF-8 or holds "\".
uint32_t SysFsPathFromLinux(const char* linuxPath, std::u16string* out);

// The full path of path resolved as text against cwd (a full path in the
// program's form): see SysGetFullPathName.
void SysFsFullPath(const char16_t* path, const std::u16string& cwd, std::u16string* out);

// True when name matches the pattern: "*" any run of units, "?" one unit,
// letters compared ignoring case, and "*.*" matching every name.
bool SysFsMatchPattern(const char16_t* pattern, const char16_t* name);
