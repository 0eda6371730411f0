// The store record, shared by the table and allocation code (arcstore.cpp),
// the open, repair and commit code (arcopen.cpp) and the checker
// (arcverify.cpp). Nothing outside this folder includes it.
#pragma once

#include "base/rtl/archive/arcformat.h"
#include "base/rtl/archive/arcmgr.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/container/btree.h"
#include "base/rtl/container/list.h"

#include <cstddef>
#include <cstdint>

// A free extent, as kept in the two ordered sets. Sizes are 64-bit: a
// stream's size rounded up, or a gap in the file, may pass 4 GiB.
struct ArcExtent {
    uint64_t offset;
    uint64_t size;
};

// An extent released by a change and not yet free.
struct ArcFreeRecord {
    TLink link;
    uint64_t offset;
    uint64_t size;
};

// One file id in the directory.
struct ArcHashNode {
    uint32_t fileId;
    uint32_t slotIndex;
    uint32_t mftIndex;
    ArcHashNode* nextInBucket;
    ArcHashNode* prevInMft;    // null for the group's head
    ArcHashNode* nextInMft;
};

// The group of file ids naming one MFT index.
struct ArcMftRef {
    ArcHashNode* head;
    uint32_t refCount;
};

// Load results.
enum class ArcLoad { OK, INVALID, IO_ERROR };

// Frees a heap block when it goes out of scope.
struct HeapBlock {
    explicit HeapBlock(size_t bytes) : data(static_cast<uint8_t*>(MEM_ALLOC(bytes ? bytes : 1))) {}
    ~HeapBlock() { MemFree(data); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    uint8_t* data;
};

constexpr uint32_t ARC_MAX_SPARE_RECORDS = 16;
constexpr uint32_t ARC_WORK_BUFFER_BYTES = 0x100000;   // the repair's reads

// What the store keeps of the open file's header between commits; every
// check of the header's flags reaches it through GetHeader().
struct ArcContext {
    ArcHeader header;
    ArcHeader& GetHeader() { return header; }
};

struct CArchiveMgr {
    CArchiveMgr();
    ~CArchiveMgr();
    CArchiveMgr(const CArchiveMgr&) = delete;
    CArchiveMgr& operator=(const CArchiveMgr&) = delete;

    // --- disk
    ArcFlushFn m_flush = nullptr;
    ArcReadFn m_asyncRead = nullptr;
    ArcReadFn m_syncRead = nullptr;
    ArcProgressFn m_progress = nullptr;
    // The last progress reported, while it has not reached its end: every
    // path out of an open ends it, or the caller's progress display stays.
    uint32_t m_progressDenominator = 0;
    bool m_progressOpen = false;
    ArcBarrierFn m_barrier = nullptr;
    ArcWriteFn m_write = nullptr;
    ArcWriteFn m_syncWrite = nullptr;
    void* m_user = nullptr;
    bool m_writable = false;
    uint64_t m_fileSize = 0;     // at open

    // --- free space
    uint32_t m_blockSize = ARC_BLOCK_SIZE;
    uint64_t m_allocEnd = 0;
    CBTree m_freeBySize;
    CBTree m_freeByOffset;
    TList<ArcFreeRecord> m_pendingFrees{&ArcFreeRecord::link};
    TList<ArcFreeRecord> m_waitingFrees{&ArcFreeRecord::link};
    TList<ArcFreeRecord> m_spareRecords{&ArcFreeRecord::link};
    uint32_t m_spareCount = 0;

    // --- tables
    ArcContext m_context;
    TArray<ArcEntry> m_entryArray;
    TArray<uint32_t> m_freeEntries;     // a stack

    // --- directory
    TArray<ArcSlot> m_slots;
    TArray<uint32_t> m_freeSlots;       // a stack
    TArray<ArcHashNode*> m_buckets;
    TArray<ArcHashNode> m_nodes;        // every node; rebuilt, never grown in place
    ArcHashNode* m_hashUnusedList = nullptr;
    TArray<ArcMftRef> m_mftArray;

    // --- commits
    bool m_autoCommit = true;
    bool m_dirty = false;
    uint32_t m_writeState = ARCHIVE_STATE_READY;
    bool m_ioFailed = false;             // sticky: no commit after a failed write or flush
    uint64_t m_committedMftOffset = 0;   // the header tail in force on disk
    uint32_t m_committedMftSize = 0;
    uint32_t m_committedGeneration = 0;
    uint32_t m_commitsDurable = 0;
    uint32_t m_commitsFailed = 0;
    // The allocation end when a commit began that only moves the tables
    // down into freed space (0: none is running); the next such commit
    // runs only when this one lowered it.
    uint64_t m_tablesMovedFrom = 0;

    // --- what the open did
    bool m_created = false;
    bool m_scanned = false;
    bool m_fileChecked = false;
    bool m_repairIncomplete = false;
    uint32_t m_filesDeleted = 0;
    uint32_t m_corrections = 0;

    // ---------------------------------------------------------------
    // Tables and allocation (arcstore.cpp)

    ArcEntry& Entry(uint32_t index) { return m_entryArray[index]; }
    uint32_t EntryCount() const { return m_entryArray.Count(); }
    uint64_t RoundUp(uint64_t bytes) const { return (bytes + m_blockSize - 1) & ~uint64_t(m_blockSize - 1); }

    void ResetTables();
    void ReleaseExtent(uint64_t offset, uint64_t size);
    void AllocExtent(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc);
    void ReleaseRecords(TList<ArcFreeRecord>* records);
    void FreeInsert(uint64_t offset, uint64_t size);
    void FreeRemove(const ArcExtent& extent);
    // False when two extents overlap or one ends beyond fileSize.
    bool BuildFreeSpace(uint64_t fileSize);
    // Whether the tables end the file with more free space right below
    // them than they take: a commit, which writes them again into free
    // space, would then let the allocation end move down.
    bool TablesCouldMoveDown();
    void RecycleRecord(ArcFreeRecord* record);

    uint32_t NewEntry(uint32_t firstIndex, uint32_t stream);
    uint32_t FindStream(uint32_t firstIndex, uint32_t stream);
    void DeleteStreams(uint32_t firstIndex);

    void RebuildHash(bool reinsert);
    ArcHashNode* HashFind(uint32_t fileId);
    void HashLink(uint32_t fileId, uint32_t slotIndex, uint32_t mftIndex);
    void DirInsert(uint32_t fileId, uint32_t mftIndex);
    // The MFT index whose group this emptied, else 0; 0 too when absent.
    uint32_t DirRemove(uint32_t fileId, bool* found);
    void DirDropIndex(uint32_t mftIndex);
    void DirClear();

    // ---------------------------------------------------------------
    // Open, repair and commit (arcopen.cpp)

    uint32_t Open(uint64_t fileSize, bool writable);
    ArcLoad Load();
    ArcLoad LoadMft(uint64_t offset, uint64_t size, uint32_t* generation);
    ArcLoad LoadDirectory(uint64_t offset, uint32_t size, uint32_t crc);
    ArcLoad LoadTables(uint64_t offset, uint64_t size, uint32_t* generation);
    ArcLoad Repair(bool tableFound);
    ArcLoad ScanForTables(uint8_t* buffer, uint32_t* numerator, uint32_t denominator, uint64_t* bestOffset,
                          uint64_t* bestSize, uint32_t* bestGeneration, bool* found);
    ArcLoad CheckFiles(uint8_t* buffer, uint32_t* numerator, uint32_t denominator, uint32_t denomScanFiles);
    // False when the new header could not be written.
    bool Create(uint32_t generation);
    void BeginModification();
    void Commit();
    void CommitFailed();
    void WriteHeaderTail();
    void Notify(uint32_t code, bool succeeded);
    void ReportProgress(uint32_t numerator, uint32_t denominator);
    bool Write(uint64_t offset, const void* data, uint32_t bytes);
    // After a change: begin a modification when none is, and commit when
    // auto-commit is on and no commit is in flight.
    void Changed();
};
