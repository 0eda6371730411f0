// Windows error numbers and the per-thread last error, as the file calls
// report them.
//
// The kernel stand-in owns the last error and the errno table for the whole
// platform layer; until it carries them, the file stand-in keeps its own
// here, behind the same names, so that callers need not change when this
// header gives way to the kernel's.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_ERROR_SUCCESS = 0;
constexpr uint32_t SYS_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t SYS_ERROR_PATH_NOT_FOUND = 3;
constexpr uint32_t SYS_ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint32_t SYS_ERROR_ACCESS_DENIED = 5;
constexpr uint32_t SYS_ERROR_INVALID_HANDLE = 6;
constexpr uint32_t SYS_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t SYS_ERROR_NOT_SAME_DEVICE = 17;
constexpr uint32_t SYS_ERROR_NO_MORE_FILES = 18;
constexpr uint32_t SYS_ERROR_GEN_FAILURE = 31;
constexpr uint32_t SYS_ERROR_SHARING_VIOLATION = 32;
constexpr uint32_t SYS_ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t SYS_ERROR_BAD_NETPATH = 53;
constexpr uint32_t SYS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t SYS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t SYS_ERROR_DISK_FULL = 112;
constexpr uint32_t SYS_ERROR_INVALID_NAME = 123;
constexpr uint32_t SYS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t SYS_ERROR_BUSY = 170;
constexpr uint32_t SYS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t SYS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t SYS_ERROR_FILE_TOO_LARGE = 223;
constexpr uint32_t SYS_ERROR_DIRECTORY = 267;
constexpr uint32_t SYS_ERROR_IO_DEVICE = 1117;
constexpr uint32_t SYS_ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error.
uint32_t SysGetLastError();
void SysSetLastError(uint32_t error);

// The Windows number for an errno value. ENOENT gives
// SYS_ERROR_FILE_NOT_FOUND: callers that know the path tell a missing
// folder (SYS_ERROR_PATH_NOT_FOUND) apart themselves. Values with no
// counterpart give SYS_ERROR_GEN_FAILURE.
uint32_t SysErrorFromErrno(int err);
