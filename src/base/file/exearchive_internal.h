// The archive objects' own records, shared by their files: the open
// archive, its open streams, the store's disk adapter and the copies.
// Only the exearchive files include it.
#pragma once

#include "base/file/exefile_internal.h"

#include "base/rtl/archive/arcmgr.h"
#include "base/rtl/container/list.h"

#include <cstdint>
#include <deque>
#include <vector>

class COpenStream;

// Open streams by entry index. The indices are the store's table positions,
// small and dense, so a vector indexed by them finds a stream without
// hashing and takes a new one without allocating once it has grown; it
// grows to the highest entry opened, a pointer for each of the store's own
// entries at most.
class COpenStreamTable {
public:
    COpenStream* Find(uint32_t entry) const { return entry < m_slots.size() ? m_slots[entry] : nullptr; }
    void Set(uint32_t entry, COpenStream* file) {
        if (entry >= m_slots.size())
            m_slots.resize(size_t(entry) + 1);
        ASSERT(!m_slots[entry]);
        m_slots[entry] = file;
        ++m_count;
    }
    void Clear(uint32_t entry) {
        ASSERT(entry < m_slots.size() && m_slots[entry]);
        m_slots[entry] = nullptr;
        --m_count;
    }
    bool Empty() const { return !m_count; }
    const std::vector<COpenStream*>& Slots() const { return m_slots; }

private:
    std::vector<COpenStream*> m_slots;
    uint32_t m_count = 0;
};

class CExeArchive final : public CExeFileObject {
public:
    ~CExeArchive() override;
    void Notify(uint32_t code, uint32_t result, uint64_t sequence) override;
    void QueuedIo(uint64_t sequence, uint32_t code) {
        if (!m_ioCount++)
            AddRef();
        m_pending.push_back({sequence, code, false, 0});
    }

    struct Pending {
        uint64_t sequence;
        uint32_t code;
        bool done;
        uint32_t result;
    };

    CArchiveMgr* m_archiveMgr = nullptr;
    COpenStream* m_activeFile = nullptr;
    bool writable = false;
    bool modified = false;
    COpenStreamTable m_hashTable;
    // Open streams whose file was deleted or written again while they were
    // held, after the index gave their entry to another stream: out of the
    // table, until their holders let go.
    std::vector<COpenStream*> m_detached;
    uint32_t m_ioCount = 0;
    // The store's flushes, barriers and writes in queue order: their
    // notices may come back in another order from the two workers, while
    // the store must see them in the order it queued them. A failed write
    // reaches the store before the flush behind it, so no commit counts
    // data the disk refused.
    std::deque<Pending> m_pending;

    // Streams read lately, verified and expanded, by entry index, in two
    // parts, the most recently used first in each. A stream read from the
    // disk goes on trial; one opened again while its buffer is here is
    // neither read, checked nor expanded again, and joins the kept part. The
    // trial part is a small share of the bound, so a round over more
    // content than the cache holds only turns the trial part over, never
    // pushing out the streams used more than once, and the buffer it lets
    // go was used so lately that the next read lands in memory the
    // processor still holds. Kept streams the kept part has no more room for
    // go back on trial. The buffers are shared with the open streams and
    // never changed; any change to the archive's streams drops the entries
    // it may touch.
    // The records are found by entry index, as the open streams are, and
    // the ones let go wait for the next stream kept: keeping a stream
    // neither hashes nor allocates.
    struct Cached {
        TLink link;
        uint32_t entry = 0;
        CExeFileBuffer* buffer = nullptr;
        uint64_t bytes = 0;
        bool trial = false;
    };
    TList<Cached> m_cacheOrder{&Cached::link};   // opened again while here
    TList<Cached> m_trialOrder{&Cached::link};   // read once
    std::vector<Cached*> m_cacheSlots;
    std::vector<Cached*> m_cacheSpare;
    uint64_t m_cacheBytes = 0;   // both parts
    uint64_t m_trialBytes = 0;
    // The last buffer the cache let go that nothing else held: the next
    // read or expansion it has room for lands in it, instead of one block
    // going back to the heap and another coming from it on every read of a
    // round over more than the cache keeps.
    CExeFileBuffer* m_spareBuffer = nullptr;

    Cached* CacheSlot(uint32_t entry) const { return entry < m_cacheSlots.size() ? m_cacheSlots[entry] : nullptr; }

    // A new buffer of bytes, in the spare block when it fits.
    CExeFileBuffer* NewBuffer(uint32_t bytes);
    CExeFileBuffer* CacheFind(uint32_t entry);
    void CacheKeep(uint32_t entry, CExeFileBuffer* buffer);
    void CacheDrop(uint32_t entry);
    void CacheBalance();
    void CacheClear();
};

class COpenStream final : public CRefObject {
public:
    ~COpenStream() override {
        ExeLockHold hold;
        if (m_set)
            archive->m_hashTable.Clear(key);
        else
            std::erase(archive->m_detached, this);
        if (buffer)
            ExeBufferRelease(buffer);
        archive->Release();
    }

    bool m_set = false;
    uint32_t key = 0;
    CExeArchive* archive = nullptr;
    uint32_t fileId = 0;
    uint32_t stream = 0;
    CExeFileBuffer* buffer = nullptr;
};

// The store's disk: the archive's file under the store's reads, writes,
// flushes and barriers (exearchive_disk.cpp).
void CbFlush(void* user);
void CbBarrier(void* user);
bool CbAsyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
bool CbSyncRead(void* user, uint64_t offset, void* buffer, uint32_t bytes);
bool CbWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);
bool CbSyncWrite(void* user, uint64_t offset, const void* data, uint32_t bytes);

// Open streams (exearchive.cpp).
// The open stream under the index's entry for (fileId, stream). An entry the
// index gave away, while a stream deleted under it was still held, holds
// that other stream: it is not this one.
COpenStream* FindStream(CExeArchive* archive, uint32_t fileId, uint32_t stream);
// Opens the stream for reading: the caller holds one reference on it and
// one on the archive afterwards. With useCache a stream read lately gets
// its kept buffer, verified and expanded, instead of a read.
COpenStream* OpenForRead(CExeArchive* archive, uint32_t fileId, uint32_t stream, bool useCache);
// Locks the open stream's current buffer, waiting for its read; starts over
// when the stream got another buffer meanwhile.
CExeFileBuffer* LockCurrent(COpenStream* file);
// Logs a stream that could not be read or is damaged, empties its buffer and,
// for damage in a writable archive, asks the store for a repair.
void MarkCorrupt(CExeArchive* archive, COpenStream* file, CExeFileBuffer* buffer);
