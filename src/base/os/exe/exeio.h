// File I/O through the platform's workers: files opened into reference-
// counted objects, reads and writes at 64-bit offsets run at once or queued
// as tasks, queued flushes and barriers, and the notification that tells the
// owner when a queued request has run.
//
// Requests queued for one file start in queue order, on either worker (or
// on a thread that waits for one with IoWaitTask, which runs it itself when
// no worker has taken it yet). Queued reads that follow one another run side
// by side; every other request runs alone, after all requests queued before
// it. Synchronous reads and writes run on the calling thread without the
// file's lock, so they may overlap a queued request of the same file: the
// layer above keeps them apart. IoWaitTask (exeapi.h) waits for a task id.
#pragma once

#include <cstdint>

struct IoFile;

// Operation numbers, which are also the notification codes.
constexpr uint32_t IO_FILE_OP_FLUSH = 0;
constexpr uint32_t IO_FILE_OP_READ = 1;
constexpr uint32_t IO_FILE_OP_SYNC = 2;
constexpr uint32_t IO_FILE_OP_WRITE = 3;
constexpr uint32_t NOTIFY_FILE_READ = IO_FILE_OP_READ;
constexpr uint32_t NOTIFY_FILE_WRITE = IO_FILE_OP_WRITE;

// A size that asks not to change the file's size.
constexpr uint64_t IO_FILE_DONT_TRUNCATE = ~uint64_t(0);

// Result codes of opens and requests.
constexpr uint32_t IO_RESULT_SUCCESS = 0;
constexpr uint32_t IO_RESULT_FILE_NOT_FOUND = 2;   // also: not a disk file
constexpr uint32_t IO_RESULT_PATH_NOT_FOUND = 3;   // and every error without a code of its own
constexpr uint32_t IO_RESULT_ACCESS_DENIED = 4;    // also: the file exists
constexpr uint32_t IO_RESULT_SHARING = 5;          // also: opened read-only (below)
constexpr uint32_t IO_RESULT_NOT_CACHED = 0x10000; // a read with IO_FILE_SYNC_IF_CACHED did not run

// IoFileOpen flags.
constexpr uint32_t IO_FILE_OPEN_WRITE = 0x1;       // also creates a missing file unless NEVER_CREATE
constexpr uint32_t IO_FILE_NEVER_CREATE = 0x4;
constexpr uint32_t IO_FILE_OPEN_READ_ONLY = 0x8;   // not together with OPEN_WRITE

// Read and write flags.
constexpr uint32_t IO_FILE_NOTIFY = 0x1;   // queued requests: notify when done
constexpr uint32_t IO_FILE_SYNC = 0x2;     // run at once on the calling thread, never notify
// Reads: run at once on the calling thread as with SYNC, but only when that
// cannot wait for the disk (the bytes are in memory) and no write, flush or
// size change queued for the file is still to run, so that the read sees
// what a queued one would. Otherwise nothing is read and the result is
// IO_RESULT_NOT_CACHED: queue the read instead.
constexpr uint32_t IO_FILE_SYNC_IF_CACHED = 0x4;

// A request as its notification sees it: its fields from the owner's
// argument onward.
struct IoFileNotifyInfo {
    uintptr_t argument;   // the owner's, as given with the request
    uint32_t taskId;
    // 0, or the result code of a failed read, write, size change or flush.
    // A read that failed still fills the part of the buffer it did not read
    // with zeros, as a read past the end of the file does.
    uint32_t result;
    uint64_t offset;      // reads and writes
    void* buffer;
    uint32_t bytes;
    uint64_t size;        // flushes: the new size or IO_FILE_DONT_TRUNCATE
};

// Called on the worker that ran a queued request with notify set, after the
// request ran and the file's lock was let go, with the file's user data. The
// result is not used.
using IoFileNotifyProc = uint32_t (*)(IoFile* file, uint32_t code, IoFileNotifyInfo* info,
                                      uintptr_t* userData);

// The result code for the calling thread's last error; an error outside the
// known ones is logged and gives 3.
uint32_t IoMapLastError(uint32_t error);

// Opens an absolute path (in the program's form, as PathFromString would
// write it; anything else is fatal). Without OPEN_READ_ONLY the file is
// opened for reading and writing with no sharing; when that fails (or with
// OPEN_READ_ONLY, which sets result 5) and OPEN_WRITE is not set, it is
// opened read-only, sharing reading. *error receives 0, or why the file
// could not be opened for writing: a file with a non-zero *error was opened
// read-only. Null on failure. The file starts with one reference, the
// caller's, which IoFileSetSize gives back.
IoFile* IoFileOpen(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                   uint32_t flags, uintptr_t userData, uint64_t* size, uint64_t* lastWriteTime);

// Sets the size at once unless size is IO_FILE_DONT_TRUNCATE, then drops the
// caller's reference. The file closes once the requests already queued for
// it have run.
void IoFileSetSize(IoFile* file, uint64_t size);

// Queued (returns the task id), or with IO_FILE_SYNC run at once (returns 0
// on success, else the result code). A read fills what lies past the end of
// the file, or what a failed read did not deliver, with zeros. A write that
// finds the disk full ends the program after telling the user.
uint32_t IoFileRead(IoFile* file, void* buffer, uint64_t offset, uint32_t bytes, uint32_t flags,
                    uintptr_t argument);
uint32_t IoFileWrite(IoFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                     uint32_t flags, uintptr_t argument);
// Queued: sets the size unless size is IO_FILE_DONT_TRUNCATE, then makes the
// file's data durable. The result tells the outcome.
uint32_t IoFileFlush(IoFile* file, uint32_t notify, uint64_t size, uintptr_t argument);
// Queued and does nothing: its notification says that every request queued
// before it for the file has run.
uint32_t IoFileSync(IoFile* file, uint32_t notify, uintptr_t argument);

// Deletes a file; false with the last error set on failure.
bool IoFileDelete(const char16_t* path);

// What a write that finds the disk full does. The default tells the user
// "Disk full!" and ends the process with exit code 1; a test installs one
// that returns, and the write then fails as other failed writes do.
using IoDiskFullProc = void (*)();
IoDiskFullProc IoSetDiskFullProc(IoDiskFullProc proc);   // null: the default
