#include "engine/event/evtqueue.h"

#include "core/error/error.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/mem/mem.h"
#include "engine/event/event.h"

#include <new>
#include <thread>

namespace {

constexpr uint32_t QUEUE_CLOSED = 0x1;
constexpr uint32_t QUEUE_SOURCE = 0x2;

struct RecordHeader {
    uint16_t id;
    uint16_t bytes;
};
static_assert(sizeof(RecordHeader) == 4);
static_assert(sizeof(EventChunk) % 8 == 0, "chunk data starts 8-byte aligned");

// The most spare chunks a drain keeps (1 MiB of them).
constexpr uint32_t SPARE_KEEP_MAX = 128;

uint32_t Align4(uint32_t offset) { return (offset + 3) & ~3u; }

// Chunks of the usual size that queues let go, for any queue to take up
// again (at most POOL_KEEP_MAX of them, 2 MiB). The heap hands memory given
// back to it to the system, and memory it takes anew costs a page fault a
// page: a queue that grows while its reader is held up (on a busy machine)
// would pay that for every chunk it makes.
constexpr uint32_t POOL_KEEP_MAX = 256;

struct PooledChunk {
    PooledChunk* next;
};

struct ChunkPool {
    Lock* lock = LockNewStatic();
    PooledChunk* head = nullptr;
    uint32_t count = 0;
};

ChunkPool& Pool() {
    static ChunkPool* s_pool = new ChunkPool;   // never destroyed: queues may end after static destructors
    return *s_pool;
}

EventChunk* NewChunk(uint32_t dataSize) {
    void* block = nullptr;
    if (dataSize == EVENT_CHUNK_BYTES) {
        ChunkPool& pool = Pool();
        LockHold hold(pool.lock);
        if (PooledChunk* pooled = pool.head) {
            pool.head = pooled->next;
            --pool.count;
            pooled->~PooledChunk();
            block = pooled;
        }
    }
    if (!block)
        block = MEM_ALLOC(sizeof(EventChunk) + dataSize);
    EventChunk* chunk = new (block) EventChunk;
    chunk->dataSize = dataSize;
    chunk->curr = chunk->term = chunk->Data();
    return chunk;
}

void FreeChunk(EventChunk* chunk) {
    const bool usual = chunk->dataSize == EVENT_CHUNK_BYTES;
    chunk->~EventChunk();
    if (usual) {
        ChunkPool& pool = Pool();
        LockHold hold(pool.lock);
        if (pool.count < POOL_KEEP_MAX) {
            pool.head = new (static_cast<void*>(chunk)) PooledChunk{pool.head};
            ++pool.count;
            return;
        }
    }
    MemFree(chunk);
}

void FreeAll(TList<EventChunk>* list) {
    while (EventChunk* chunk = list->Head())
        FreeChunk(chunk);
}

class QueueLockHold {
public:
    explicit QueueLockHold(CEventQueueLock* lock) : m_lock(lock) { lock->Enter(); }
    ~QueueLockHold() { m_lock->Leave(); }
    QueueLockHold(const QueueLockHold&) = delete;
    QueueLockHold& operator=(const QueueLockHold&) = delete;

private:
    CEventQueueLock* m_lock;
};

}  // namespace

// Each thread's marker: its address tells the threads apart.
static thread_local const char t_queueLockMarker = 0;

void CEventQueueLock::Enter() {
    for (uint32_t tries = 0;; ++tries) {
        if (!m_taken.exchange(true, std::memory_order_acquire)) {
            m_owner.store(&t_queueLockMarker, std::memory_order_relaxed);
            return;
        }
        // Wait for it to look free before trying again, so that waiters do
        // not keep taking the holder's cache line away.
        for (uint32_t spin = 0; m_taken.load(std::memory_order_relaxed); ++spin) {
            if (spin < 64 && tries < 4)
                __builtin_ia32_pause();
            else
                std::this_thread::yield();   // the holder may have lost its processor
        }
    }
}

void CEventQueueLock::Leave() {
    m_owner.store(nullptr, std::memory_order_relaxed);
    m_taken.store(false, std::memory_order_release);
}

bool CEventQueueLock::IsHeld() const { return m_owner.load(std::memory_order_relaxed) == &t_queueLockMarker; }

CEventQueue::CEventQueue() {
    m_readers.SetLinkOffset(LinkOffset(&CEventReader::m_link));
}

CEventQueue::~CEventQueue() {
    FreeAll(&m_chunks);
    FreeAll(&m_spare);
    while (CEventReader* reader = m_readers.Head()) {
        FreeAll(&reader->m_chunks);
        reader->m_link.Unlink();
        reader->m_linked = false;
        reader->m_queue = nullptr;
    }
}

void CEventQueue::SetSourceFlag() {
    QueueLockHold hold(&m_lock);
    m_flags |= QUEUE_SOURCE;
}

namespace {

uint32_t NewChunkSize(uint32_t totalBytes) {
    return totalBytes <= EVENT_CHUNK_BYTES ? EVENT_CHUNK_BYTES
                                           : (totalBytes + EVENT_CHUNK_GRAIN - 1) / EVENT_CHUNK_GRAIN * EVENT_CHUNK_GRAIN;
}

}  // namespace

// Under the lock: a spare chunk with room for the record, moved to the end
// of the list; null when none has room.
EventChunk* CEventQueue::TakeChunk(uint32_t totalBytes) {
    ASSERT(m_lock.IsHeld());
    EventChunk* chunk = m_spare.Head();
    while (chunk && chunk->dataSize < totalBytes)
        chunk = m_spare.Next(chunk);
    if (!chunk)
        return nullptr;
    ASSERT_MSG(chunk->dataSize >= totalBytes, "ptr->dataSize >= totalBytes");
    chunk->curr = chunk->term = chunk->Data();
    m_chunks.Link(chunk, LIST_LINK_BEFORE);
    m_hasUnread.store(true, std::memory_order_release);
    return chunk;
}

uint32_t CEventQueue::Post(uint32_t id, uint32_t bytes, const void* data, uint32_t bytes2, const void* data2) {
    ASSERT(!bytes || data);
    ASSERT(!bytes2 || data2);
    ASSERT_MSG(id < EVENT_SOURCE_FLAG, "hdr.id < SOURCE_FLAG");
    // The header counts the payload in 16 bits: a larger one would wrap the
    // count, and every record after it would be read from the wrong place.
    ASSERT(uint64_t(bytes) + bytes2 <= EVENT_MAX_PAYLOAD);
    const uint32_t payload = bytes + bytes2;
    const uint32_t totalBytes = sizeof(RecordHeader) + payload;

    QueueLockHold hold(&m_lock);
    EventChunk* chunk;
    for (;;) {
        if (m_flags & QUEUE_CLOSED)
            return 0;
        chunk = m_chunks.Tail();
        if (chunk && uint32_t(chunk->Data() + chunk->dataSize - chunk->term) >= totalBytes)
            break;
        if ((chunk = TakeChunk(totalBytes)) != nullptr)
            break;
        // A new chunk is made outside the lock, so that other posts and the
        // reader do not wait for the heap; it joins the spare chunks, and
        // the post looks again, as the queue may have changed meanwhile.
        m_lock.Leave();
        EventChunk* made = NewChunk(NewChunkSize(totalBytes));
        m_lock.Enter();
        m_spare.Link(made, LIST_LINK_AFTER);
    }
    if (id == EVENT_CLOSE)
        m_flags |= QUEUE_CLOSED;

    RecordHeader header{uint16_t(id | ((m_flags & QUEUE_SOURCE) ? EVENT_SOURCE_FLAG : 0)), uint16_t(payload)};
    uint8_t* at = chunk->term;
    MemCopy(at, &header, sizeof(header));
    at += sizeof(header);
    if (bytes)
        MemCopy(at, data, bytes);
    if (bytes2)
        MemCopy(at + bytes, data2, bytes2);
    chunk->term = chunk->Data() + Align4(uint32_t(at + payload - chunk->Data()));
    return 1;
}

EventQueueStats CEventQueue::Stats() {
    QueueLockHold hold(&m_lock);
    EventQueueStats stats{};
    for (EventChunk* chunk = m_chunks.Head(); chunk; chunk = m_chunks.Next(chunk))
        ++stats.unreadChunks;
    for (EventChunk* chunk = m_spare.Head(); chunk; chunk = m_spare.Next(chunk))
        ++stats.spareChunks;
    if (EventChunk* last = m_chunks.Tail())
        stats.lastChunkBytes = last->dataSize;
    return stats;
}

// ---------------------------------------------------------------------------
// Reading

CEventReader::CEventReader() = default;

CEventReader::~CEventReader() {
    if (m_queue)
        End();
}

void CEventReader::Begin(CEventQueue* queue) {
    ASSERT(!m_queue);
    ASSERT(queue);
    m_queue = queue;
    // Nothing to read: nothing to take, and the queue's lock stays free for
    // the posts. A record posted meanwhile waits for the next drain, as one
    // posted just after the chunks were taken would.
    if (!queue->m_hasUnread.load(std::memory_order_acquire))
        return;
    m_linked = true;
    // Chunks kept from earlier drains go once new records have arrived in
    // chunks of their own, so a burst does not keep its memory for good.
    // As many chunks of the usual size stay as this drain takes (one at
    // least, a bounded number at most): posts that go on while it reads
    // need as many again, and a steady stream then reuses its chunks instead
    // of having the heap make and unmake them. The others are freed after
    // the lock is let go.
    TList<EventChunk> freed{&EventChunk::link};
    {
        QueueLockHold hold(&queue->m_lock);
        if (queue->m_chunks.Head() && queue->m_spare.Head()) {
            uint32_t keep = 0;
            for (EventChunk* chunk = queue->m_chunks.Head(); chunk && keep < SPARE_KEEP_MAX;
                 chunk = queue->m_chunks.Next(chunk))
                ++keep;
            TList<EventChunk> kept{&EventChunk::link};
            while (EventChunk* chunk = queue->m_spare.Head()) {
                if (keep && chunk->dataSize == EVENT_CHUNK_BYTES) {
                    kept.Link(chunk, LIST_LINK_BEFORE);
                    --keep;
                } else {
                    freed.Link(chunk, LIST_LINK_BEFORE);
                }
            }
            queue->m_spare.MoveRange(&kept, nullptr, nullptr, LIST_LINK_BEFORE);
        }
        queue->m_readers.Link(this, LIST_LINK_BEFORE);
        m_chunks.MoveRange(&queue->m_chunks, nullptr, nullptr, LIST_LINK_BEFORE);
        queue->m_hasUnread.store(false, std::memory_order_relaxed);
    }
    FreeAll(&freed);
}

bool CEventReader::Next(EventRecord* record) {
    ASSERT(m_queue);
    for (;;) {
        EventChunk* chunk = m_chunks.Head();
        if (!chunk)
            return false;
        if (chunk->curr == chunk->term) {
            QueueLockHold hold(&m_queue->m_lock);
            m_queue->m_spare.Link(chunk, LIST_LINK_BEFORE);
            continue;
        }
        ASSERT_MSG(chunk->curr != nullptr, "node->curr != NULL");
        RecordHeader header;
        MemCopy(&header, chunk->curr, sizeof(header));
        const uint8_t* payload = chunk->curr + sizeof(header);
        ASSERT_MSG(payload + header.bytes <= chunk->term, "data");
        record->id = header.id & ~EVENT_SOURCE_FLAG;
        record->source = (header.id & EVENT_SOURCE_FLAG) != 0;
        record->bytes = header.bytes;
        record->payload = payload;
        chunk->curr = chunk->Data() + Align4(uint32_t(payload + header.bytes - chunk->Data()));
        return true;
    }
}

void CEventReader::End() {
    ASSERT(m_queue);
    if (!m_linked) {
        m_queue = nullptr;
        return;
    }
    QueueLockHold hold(&m_queue->m_lock);
    EventChunk* first = m_chunks.Head();
    if (first && first->curr == first->term)
        m_queue->m_spare.Link(first, LIST_LINK_BEFORE);
    // Unread records stay ahead of those posted meanwhile.
    m_queue->m_chunks.MoveRange(&m_chunks, nullptr, nullptr, LIST_LINK_AFTER);
    m_queue->m_hasUnread.store(m_queue->m_chunks.Head() != nullptr, std::memory_order_relaxed);
    m_link.Unlink();
    m_linked = false;
    m_queue = nullptr;
}
