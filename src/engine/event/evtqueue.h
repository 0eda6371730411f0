// The event queue of a context: records of {id, payload} in chunks, posted
// from any thread and read in posting order by the thread that runs the
// context.
//
// A record is a 4-byte header {u16 id (bit 15 EVENT_SOURCE_FLAG), u16 payload
// bytes} followed by the payload, padded to 4 bytes from the start of its
// chunk's data. A reader takes every unread chunk at once, so records
// posted while it reads go to other chunks and wait for the next drain;
// chunks read to their end are kept for reuse.
#pragma once

#include "base/rtl/container/list.h"
#include <atomic>

#include <cstdint>

struct EventChunk {
    TLink link;
    uint8_t* curr;       // read position
    uint8_t* term;       // write position
    uint32_t dataSize;   // bytes of data after the header

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// New chunks hold this much, or a larger record rounded up to a multiple of
// EVENT_CHUNK_GRAIN.
constexpr uint32_t EVENT_CHUNK_BYTES = 8192;
constexpr uint32_t EVENT_CHUNK_GRAIN = 1024;

class CEventReader;

// The queue's lock. It is held only for a few pointer moves and the copy of
// one record, and never entered twice: a flag that waiters spin on briefly
// (then yield the processor) is all it takes, where a sleeping lock would
// cost every contended post two system calls. That holds on a busy machine
// too: a waiter that sleeps once a spin runs out (the drain, while a single
// producer keeps the lock most of the time) makes every leave of the
// producer wake it, which took one producer twice as long.
class CEventQueueLock {
public:
    void Enter();
    void Leave();
    // Whether the calling thread holds it (exact for that thread).
    bool IsHeld() const;

private:
    std::atomic<bool> m_taken{false};
    std::atomic<const void*> m_owner{nullptr};   // the holder's thread marker
};

struct EventQueueStats {
    uint32_t unreadChunks;
    uint32_t spareChunks;
    uint32_t lastChunkBytes;   // data size of the chunk posts go to, 0 when none
};

class CEventQueue {
public:
    CEventQueue();
    ~CEventQueue();   // frees unread, spare and readers' chunks
    CEventQueue(const CEventQueue&) = delete;
    CEventQueue& operator=(const CEventQueue&) = delete;

    // Appends a record of bytes + bytes2 payload bytes (data, then data2).
    // Returns 0 when the queue is closed: posting EVENT_CLOSE closes it (that
    // record itself is accepted). The payload must fit EVENT_MAX_PAYLOAD: a
    // larger one is the caller's fault and fatal.
    uint32_t Post(uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2 = 0, const void* data2 = nullptr);
    // From now on every record carries EVENT_SOURCE_FLAG.
    void SetSourceFlag();

    EventQueueStats Stats();

private:
    friend class CEventReader;

    EventChunk* TakeChunk(uint32_t totalBytes);

    CEventQueueLock m_lock;
    // Whether m_chunks holds any chunk; changed under the lock, read without
    // it by a drain that finds nothing to take.
    std::atomic<bool> m_hasUnread{false};
    uint32_t m_flags = 0;
    TList<EventChunk> m_chunks{&EventChunk::link};   // unread records, in order
    TList<EventChunk> m_spare{&EventChunk::link};
    TList<CEventReader> m_readers;
};

struct EventRecord {
    uint32_t id;             // without EVENT_SOURCE_FLAG
    bool source;             // the record carried EVENT_SOURCE_FLAG
    uint32_t bytes;
    const void* payload;     // valid until the next call of Next or End
};

// One drain: Begin, Next until it returns false, End. The reader's chunks
// are its own, so reading takes the queue's lock only to hand chunks back.
class CEventReader {
public:
    CEventReader();
    ~CEventReader();   // ends a drain still under way
    CEventReader(const CEventReader&) = delete;
    CEventReader& operator=(const CEventReader&) = delete;

    void Begin(CEventQueue* queue);
    bool Next(EventRecord* record);
    // Records not read go back to the front of the queue.
    void End();

private:
    friend class CEventQueue;

    TLink m_link;
    CEventQueue* m_queue = nullptr;
    bool m_linked = false;   // this drain took chunks and is among the queue's readers
    TList<EventChunk> m_chunks{&EventChunk::link};
};
