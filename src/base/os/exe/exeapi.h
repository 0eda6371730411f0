// The table of platform operations, the two worker threads, their idle
// procedures and the queue of tasks they execute.
//
// All work of the client runs on two worker threads named "W9xWorker"; the
// main thread only waits for the shutdown event. At any time one worker at
// most runs the idle procedures (the event scheduler among them); the other
// serves the task queue. Tasks run in queue order, and requests on one object
// run one at a time and in queue order even across both workers, because a
// task takes its object's lock before the queue's lock is let go.
#pragma once

#include "base/os/exe/exeio.h"
#include "base/os/exe/exesock.h"
#include "base/rtl/shared/handle.h"

#include <cstddef>
#include <cstdint>

struct Lock;

constexpr uint32_t IO_WAIT_FOREVER = 0xFFFFFFFF;

// The target of a task: a reference-counted object with its own lock. Each
// queued task holds a reference until it is done, and the last reference
// destroys the object, so it outlives the requests queued for it.
class CIoObject : public CRefObject {
public:
    // Runs request on a worker. Called with taskLock held: the object takes
    // its own lock first and only then leaves taskLock.
    virtual void Execute(void* request, Lock* taskLock, uint32_t taskId) = 0;
    virtual void FreeRequest(void* request) = 0;
};

// The platform operations. Callers use the free functions below, never the
// table. Slots that no one calls keep their places.
struct IoApi {
    void (*signalShutdown)();                                             // 0
    void (*run)();                                                        // 1
    void (*initialize)();                                                 // 2
    void (*destroy)(uint32_t ms);                                         // 3
    void (*sleep)(uint32_t ms);                                           // 4
    void (*notImplemented)();                                             // 5
    void* (*bufferAlloc)(size_t bytes);                                   // 6
    void (*bufferFree)(void* buffer);                                     // 7
    IoFile* (*fileOpen)(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                        uint32_t flags, uintptr_t userData, uint64_t* size,
                        uint64_t* lastWriteTime);                         // 8
    IoFile* (*fileCreate)(const char16_t* fullPath, IoFileNotifyProc notifyProc, uint32_t* error,
                          uint32_t access, uint32_t disposition, uint32_t share,
                          uint32_t attributes, uintptr_t userData, uint64_t* size,
                          uint64_t* lastWriteTime);                       // 9
    void (*fileSetSize)(IoFile* file, uint64_t size);                     // 10
    uint32_t (*fileRead)(IoFile* file, void* buffer, uint64_t offset, uint32_t bytes,
                         uint32_t flags, uintptr_t argument);             // 11
    uint32_t (*fileWrite)(IoFile* file, const void* buffer, uint64_t offset, uint32_t bytes,
                          uint32_t flags, uintptr_t argument);            // 12
    uint32_t (*fileFlush)(IoFile* file, uint32_t notify, uint64_t size, uintptr_t argument);  // 13
    uint32_t (*returnsOne)();                                             // 14
    uint32_t (*waitTask)(const void* object, uint32_t taskId, uint32_t ms);  // 15
    uint32_t (*fileSync)(IoFile* file, uint32_t notify, uintptr_t argument);  // 16
    bool (*fileSetTime)(IoFile* file, uint64_t lastWriteTime);            // 17
    uint32_t (*socketConnect)(uint32_t* connectionId, const SockAddr* address, IoSocketNotifyProc notifyProc,
                              uintptr_t argument, const void* data, uint32_t bytes, uint32_t sendBufferBytes,
                              uint32_t receiveBufferBytes);              // 18
    void (*socketCancelConnect)(IoSocketNotifyProc notifyProc, uint32_t connectionId);  // 19
    uint32_t (*socketSend)(IoSocket* socket, const void* data, uint32_t bytes);  // 20
    uint32_t (*socketSendNotify)(IoSocket* socket, const void* data, uint32_t bytes,
                                 uintptr_t argument);                     // 21
    void (*socketClose)(IoSocket* socket, uint32_t postClose);            // 22
    void (*socketRelease)(IoSocket* socket);                              // 23
    void (*socketSetNotifyProc)();                                        // 24
    void (*noOperation25)();                                              // 25
    void (*socketSetOption)(IoSocket* socket, uint32_t value);            // 26
    uint32_t (*returnsZero)();                                            // 27
    void (*noOperation28)();                                              // 28
    void (*noOperation29)();                                              // 29
};
static_assert(sizeof(IoApi) == 30 * sizeof(void*), "the table has 30 slots");

// Prepares the platform operations: the worker flag's thread-local slot and
// the table. Once, from the program's start-up sequence, before any other
// call of this layer.
void IoApiInit();

// Starts the workers (and creates the events) when they are not running,
// after resetting the destroy and shutdown events. The first call also
// registers IoShutdown to run at process exit.
void IoEnsureInit();
// Sets the shutdown event: the main thread leaves IoRun.
void IoSignalShutdown();
// Lets a worker run at once, then waits for the shutdown event. Returns at
// once when the workers were never started: then nothing could set it.
void IoRun();
// Waits for the task lists to drain (without a limit), stops the workers,
// waiting at most ms for each, and closes the events.
void IoDestroy(uint32_t ms);
void IoSleep(uint32_t ms);
// IoDestroy and the shutdowns of the timer thread and the watchdog, each
// without time-out. Runs at process exit.
void IoShutdown();

// Idle procedures get (the worker's smooth clock in ms, the worker's number
// 1 or 2) and return the ms until they want to run again: 0 at once,
// IO_WAIT_FOREVER no wish.
using ExeIdleProc = uint32_t (*)(uint32_t timeMs, uint32_t worker);
void ExeIdleProcAdd(ExeIdleProc proc);   // runs IoEnsureInit first
void ExeIdleProcRemove(ExeIdleProc proc);
// Runs every idle procedure once (those added or removed meanwhile count
// from the next run) and returns the smallest wish; IO_WAIT_FOREVER when
// there are none.
uint32_t ExeRunIdleProcs(uint32_t timeMs, uint32_t worker);

// Queues a task on object (adding a reference to it, dropped when the task
// is done) and returns its id, never 0. Fatal once IoDestroy has begun.
uint32_t IoQueueTask(CIoObject* object, void* request);
// 1 when the task has completed (or no such task is queued or running), 0
// when it has not within ms (0 only looks). object is not used: ids are
// unique among the tasks queued and running. Waiting without a limit for a
// task that no worker has taken yet, and that no earlier queued task of its
// object holds back, the calling thread runs it itself (as a worker serving
// tasks: it may not wait for other threads meanwhile).
uint32_t IoWaitTask(const void* object, uint32_t taskId, uint32_t ms);

// Formats the text (at most 255 characters) and ends the process through the
// fatal assertion path with it.
[[noreturn]] void ExeFatal(const char* format, ...);

// When the active window is a topmost pop-up (a full-screen game window),
// takes away its topmost state and hides it, without moving or sizing it,
// so that the crash dialog is not hidden behind it.
void ExeHideTopmostWindow();
