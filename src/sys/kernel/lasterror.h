// Error numbers of the platform, the calling thread's last error, and the
// translation of this system's errno values into them.
//
// The program tests and prints the platform's error numbers, so every
// stand-in under sys/ reports its failures with these values: a call that
// fails returns its failure value and leaves the reason in the calling
// thread's last error.
#pragma once

#include <cstdint>

constexpr uint32_t SYS_ERROR_SUCCESS = 0;
constexpr uint32_t SYS_ERROR_INVALID_FUNCTION = 1;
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
constexpr uint32_t SYS_ERROR_LOCK_VIOLATION = 33;
constexpr uint32_t SYS_ERROR_HANDLE_EOF = 38;
constexpr uint32_t SYS_ERROR_HANDLE_DISK_FULL = 39;
constexpr uint32_t SYS_ERROR_NOT_SUPPORTED = 50;
constexpr uint32_t SYS_ERROR_BAD_NETPATH = 53;
constexpr uint32_t SYS_ERROR_BAD_NET_NAME = 67;
constexpr uint32_t SYS_ERROR_FILE_EXISTS = 80;
constexpr uint32_t SYS_ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t SYS_ERROR_BROKEN_PIPE = 109;
constexpr uint32_t SYS_ERROR_DISK_FULL = 112;
constexpr uint32_t SYS_ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr uint32_t SYS_ERROR_INSUFFICIENT_BUFFER = 122;
constexpr uint32_t SYS_ERROR_INVALID_NAME = 123;
constexpr uint32_t SYS_ERROR_NEGATIVE_SEEK = 131;
constexpr uint32_t SYS_ERROR_SEEK_ON_DEVICE = 132;
constexpr uint32_t SYS_ERROR_DIR_NOT_EMPTY = 145;
constexpr uint32_t SYS_ERROR_BUSY = 170;
constexpr uint32_t SYS_ERROR_ALREADY_EXISTS = 183;
constexpr uint32_t SYS_ERROR_BAD_EXE_FORMAT = 193;
constexpr uint32_t SYS_ERROR_FILENAME_EXCED_RANGE = 206;
constexpr uint32_t SYS_ERROR_FILE_TOO_LARGE = 223;
constexpr uint32_t SYS_ERROR_WAIT_TIMEOUT = 258;
constexpr uint32_t SYS_ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t SYS_ERROR_DIRECTORY = 267;
constexpr uint32_t SYS_ERROR_NOT_OWNER = 288;
constexpr uint32_t SYS_ERROR_OPERATION_ABORTED = 995;
constexpr uint32_t SYS_ERROR_IO_PENDING = 997;
constexpr uint32_t SYS_ERROR_NOACCESS = 998;
constexpr uint32_t SYS_ERROR_IO_DEVICE = 1117;
constexpr uint32_t SYS_ERROR_POSSIBLE_DEADLOCK = 1131;
constexpr uint32_t SYS_ERROR_TOO_MANY_LINKS = 1142;
constexpr uint32_t SYS_ERROR_NETWORK_UNREACHABLE = 1231;
constexpr uint32_t SYS_ERROR_HOST_UNREACHABLE = 1232;
constexpr uint32_t SYS_ERROR_CANT_ACCESS_DOMAIN_INFO = 1351;
constexpr uint32_t SYS_ERROR_TIMEOUT = 1460;
constexpr uint32_t SYS_ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error. Successful calls leave it alone unless
// they say otherwise.
uint32_t SysGetLastError();
void SysSetLastError(uint32_t error);

// The platform's number for an errno value. ENOENT depends on where the path
// breaks off: a missing parent folder is "path not found" (3), a missing
// last component "file not found" (2); pathForEnoent is the Linux path of the
// failed call (null: 2). ENOTDIR is 3, EEXIST 183, EACCES and EPERM 5,
// EAGAIN/EWOULDBLOCK 32 (the only call that gives it on a file is a refused
// flock, a sharing violation), ENOSPC and EDQUOT 112, EROFS 5 (the callers
// tell a refused write by 5). An errno without a counterpart gives 31.
uint32_t SysErrorFromErrno(int err, const char* pathForEnoent = nullptr);

// SysSetLastError(SysErrorFromErrno(err, path)), returning the number.
uint32_t SysSetLastErrorFromErrno(int err, const char* pathForEnoent = nullptr);

// The text of an error number as the system's message table gives it: one
// sentence ending in "\r\n", written into dest (always terminated when
// destChars > 0, cut to fit). Returns the characters written without the
// terminator; 0, with dest empty, for a number without a text.
uint32_t SysFormatErrorText(uint32_t error, char16_t* dest, uint32_t destChars);
