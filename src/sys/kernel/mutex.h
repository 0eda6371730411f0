// Named mutexes of the platform: one lock that every process of this user
// can find by its name.
//
// A mutex exists while some handle to it is open, in any process. It is
// owned by one thread at a time; the owner may wait on it again and must
// release it as often. A process that ends while one of its threads owns
// the mutex abandons it: the next wait to get it reports
// SYS_WAIT_ABANDONED, and then owns it like any other.
//
// Each mutex is a pair of lock files in a folder of the user's own (under
// $XDG_RUNTIME_DIR, else the user's configuration folder), readable and
// writable by the user alone: other users can neither see nor take it.
// Descriptors are close-on-exec, so started programs hold none of them.
// Ownership ends with a release or with the process: a thread that ends
// while it owns the mutex does not abandon it.
#pragma once

#include <cstdint>

struct SysMutex;   // an open handle; closed with SysCloseMutex

// A wait that took a mutex whose owner process ended without releasing it.
constexpr uint32_t SYS_WAIT_ABANDONED = 0x80;

// Longest name, in bytes.
constexpr uint32_t SYS_MUTEX_MAX_NAME = 260;

// Creates the mutex, or opens it when it exists. The last error is
// SYS_ERROR_ALREADY_EXISTS when it existed (initialOwner is then ignored),
// else 0; with initialOwner a new mutex is owned by the calling thread. Null
// when it cannot be made: SYS_ERROR_INVALID_PARAMETER for an empty name,
// SYS_ERROR_FILENAME_EXCED_RANGE for a longer one than SYS_MUTEX_MAX_NAME,
// SYS_ERROR_ACCESS_DENIED when the lock folder is not the user's own.
SysMutex* SysCreateMutex(const char* name, bool initialOwner);
// Opens an existing mutex; null with SYS_ERROR_FILE_NOT_FOUND when none of
// that name exists.
SysMutex* SysOpenMutex(const char* name);

// Waits until the calling thread owns the mutex or ms milliseconds have
// passed on the installed clock (SYS_INFINITE: no limit; 0: only tries).
// Returns SYS_WAIT_OBJECT_0, SYS_WAIT_ABANDONED, SYS_WAIT_TIMEOUT or
// SYS_WAIT_FAILED (values of sys/kernel/sync.h).
uint32_t SysWaitForMutex(SysMutex* mutex, uint32_t ms);
// False with SYS_ERROR_NOT_OWNER when the calling thread does not own it.
bool SysReleaseMutex(SysMutex* mutex);
// Closes the handle. When it was the process's last handle to the mutex, an
// ownership still held by this process ends as if the process had ended.
bool SysCloseMutex(SysMutex* mutex);

// The folder of the lock files; null restores the default, read from the
// environment at each create or open. Tests point it at a scratch folder,
// and a test's child process at the same one.
void SysMutexSetFolder(const char* folder);
