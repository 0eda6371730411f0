// Shared pieces of the file layer: the lock, buffers, file objects and the
// open-path table. Only this folder includes it.
#pragma once

#include "base/os/exe/exeio.h"
#include "base/file/exefile.h"
#include "base/rtl/shared/handle.h"

#include <atomic>
#include <cstdint>

void ExeLockEnter();
void ExeLockLeave();

struct ExeLockHold {
    ExeLockHold() { ExeLockEnter(); }
    ~ExeLockHold() { ExeLockLeave(); }
    ExeLockHold(const ExeLockHold&) = delete;
    ExeLockHold& operator=(const ExeLockHold&) = delete;
};

constexpr uint32_t OP_READY = 0;
constexpr uint32_t OP_READING = 1;
constexpr uint32_t OP_WRITING = 2;

// One block: these fields, the data, then zero bytes (four, so that text of
// 16-bit units is terminated even when its length is odd).
struct CExeFileBuffer {
    std::atomic<uint32_t> m_refCount{1};
    bool corrupt = false;
    bool readFailed = false;   // the disk failed the read: not corruption
    bool verified = false;     // read from the disk and its checksum matched (or expanded from such)
    uint32_t m_crc = 0;
    uint32_t trailerLength = 0;
    IoFile* ioFile = nullptr;
    uint32_t m_ioId = 0;
    uint32_t m_lockCount = 0;
    CRefObject* ioOwner = nullptr;
    uint32_t m_totalBytes = 0;
    uint32_t m_op = OP_READY;
    bool readAtOnce = false;   // read by ExeBufferStartRead itself, not yet checked
    uint32_t readResult = 0;
    uint64_t readOffset = 0;
    uint32_t capacity = 0;     // data bytes the block has room for

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    static CExeFileBuffer* FromData(const void* data) {
        return reinterpret_cast<CExeFileBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data))) - 1;
    }
};
constexpr uint32_t EXE_BUFFER_PAD = 4;

CExeFileBuffer* ExeBufferNew(uint32_t bytes);
// Makes a buffer that nothing else holds (one reference, unlocked, not in
// flight) new again for bytes, which its block must have room for.
void ExeBufferRenew(CExeFileBuffer* buffer, uint32_t bytes);
void ExeBufferAddRef(CExeFileBuffer* buffer);
void ExeBufferRelease(CExeFileBuffer* buffer);
// Reads into the whole buffer: queued, or at once when the read is small
// and its bytes are in memory. The caller then sets the checksum to verify
// (m_crc) and calls ExeBufferEndRead, still under the lock.
constexpr uint32_t EXE_READ_AT_ONCE_MAX = 64 * 1024;
void ExeBufferStartRead(CExeFileBuffer* buffer, CRefObject* owner, IoFile* file, uint64_t offset,
                        uint32_t bytes);
void ExeBufferEndRead(CExeFileBuffer* buffer);
// Returns the request's sequence number (see ExeQueueFlush).
uint64_t ExeBufferStartWrite(CExeFileBuffer* buffer, CRefObject* owner, IoFile* file, uint64_t offset,
                             uint32_t bytes, class CExeFileObject* context);
void ExeBufferLock(CExeFileBuffer* buffer);
void ExeBufferUnlock(CExeFileBuffer* buffer);
bool ExeBufferReady(const CExeFileBuffer* buffer);

// Waits while the bytes in flight reach the limit, leaving the lock.
void ExeFileThrottle();

// Base of standalone files (kind 0) and archives (kind 1).
class CExeFileObject : public CRefObject {
public:
    ~CExeFileObject() override;
    // A queued request of this object's completed; result is the I/O
    // layer's result code (0 success).
    virtual void Notify(uint32_t code, uint32_t result, uint64_t sequence) = 0;

    char16_t* path = nullptr;
    IoFile* m_conn = nullptr;
    uint32_t openError = 0;
    uint32_t kind = 0;
    uint64_t lastWriteTime = 0;
    uint64_t fileSize = 0;
};

// Looks the path up or opens it (as the open-path table describes); on a
// new open calls make(), which returns the new object to enter the table.
CExeFileObject* ExeOpenPath(const char16_t* fullPath, uint32_t kind, uint32_t flags, uint32_t* error,
                            CExeFileObject* (*make)());

// Queue requests with the object as context. The sequence number grows by
// one for each queued request of any object, in queue order.
uint64_t ExeQueueFlush(CExeFileObject* object);
uint64_t ExeQueueBarrier(CExeFileObject* object);

// Whether an object for the path is in the open-path table (for tests that
// must wait for a closed file's last I/O).
bool ExeIsPathOpen(const char16_t* fullPath);
