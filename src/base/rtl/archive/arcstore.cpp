// The archive's tables in memory: the file table with its free entries, the
// directory as a hash from file id to MFT index, the free space as two
// ordered sets, and the stream operations on them.
#include "core/error/error.h"
#include "base/rtl/archive/arcmgr_internal.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/math/math.h"
#include "base/rtl/mem/mem.h"

#include <algorithm>
#include <new>

namespace {

// Orders by size and breaks ties by offset. Since 0 means that both fields match, removing an
// extent by value hits exactly that extent, even among others of equal size.
int CompareBySize(const void* a, const void* b, void*) {
    auto* x = static_cast<const ArcExtent*>(a);
    auto* y = static_cast<const ArcExtent*>(b);
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    return 0;
}

int CompareByOffset(const void* a, const void* b, void*) {
    auto* x = static_cast<const ArcExtent*>(a);
    auto* y = static_cast<const ArcExtent*>(b);
    if (x->offset != y->offset)
        return x->offset < y->offset ? -1 : 1;
    if (x->size != y->size)
        return x->size < y->size ? -1 : 1;
    return 0;
}

// Neighbour searches through CBTree::Find: the comparison never reports a
// match, so the search runs down to a leaf, and on its way it meets the
// nearest record on the wanted side of the key in every node it passes; the
// best of those is the answer.
struct NearSearch {
    // The order of the tree being searched. It must be the one the tree was initialised with, or
    // the descent takes wrong turns.
    BTreeCompare order;
    const ArcExtent* best;
};

// The smallest record not below the key.
int LowerBoundCompare(const void* key, const void* record, void* user) {
    auto* search = static_cast<NearSearch*>(user);
    // An equal record counts as a hit, yet -1 is still returned so that the search goes on to the
    // left, where a smaller record that fits may lie.
    if (search->order(key, record, nullptr) <= 0) {
        if (!search->best || search->order(record, search->best, nullptr) < 0)
            search->best = static_cast<const ArcExtent*>(record);
        return -1;
    }
    return 1;
}

// The largest record below the key.
int PredecessorCompare(const void* key, const void* record, void* user) {
    auto* search = static_cast<NearSearch*>(user);
    // Equality fails this test, so a record equal to the key is never the answer.
    if (search->order(key, record, nullptr) > 0) {
        if (!search->best || search->order(record, search->best, nullptr) > 0)
            search->best = static_cast<const ArcExtent*>(record);
        return 1;
    }
    return -1;
}

// Returns null when every record lies below the key. The result points into the tree, so callers
// copy it before they change the tree.
const ArcExtent* LowerBound(const CBTree& tree, BTreeCompare order, const ArcExtent& key) {
    NearSearch search{order, nullptr};
    tree.Find(&key, LowerBoundCompare, &search);
    return search.best;
}

const ArcExtent* Predecessor(const CBTree& tree, BTreeCompare order, const ArcExtent& key) {
    NearSearch search{order, nullptr};
    tree.Find(&key, PredecessorCompare, &search);
    return search.best;
}

// The largest power of two not above x (x > 0).
uint32_t FloorPow2(uint32_t x) { return 1u << MathHighBitPos(x); }

}  // namespace

CArchiveMgr::CArchiveMgr() {
    m_freeBySize.Init(CompareBySize, sizeof(ArcExtent));
    m_freeByOffset.Init(CompareByOffset, sizeof(ArcExtent));
}

// The reset may put records on the spare list, so the spares are freed after it. The loop relies
// on a record's destructor taking it off its list; otherwise Head() would return the same one
// again.
CArchiveMgr::~CArchiveMgr() {
    ResetTables();
    while (ArcFreeRecord* record = m_spareRecords.Head()) {
        record->~ArcFreeRecord();
        MemFree(record);
    }
}

// Back to an empty store with no table, keeping the callbacks, the block
// size and the commit state.
void CArchiveMgr::ResetTables() {
    m_freeBySize.Clear();
    m_freeByOffset.Clear();
    m_freeBySize.Init(CompareBySize, sizeof(ArcExtent));
    m_freeByOffset.Init(CompareByOffset, sizeof(ArcExtent));
    m_allocEnd = 0;
    while (ArcFreeRecord* record = m_pendingFrees.Head())
        RecycleRecord(record);
    while (ArcFreeRecord* record = m_waitingFrees.Head())
        RecycleRecord(record);
    m_entryArray.Free();
    m_freeEntries.Free();
    DirClear();
    m_corrections = 0;
}

// ---------------------------------------------------------------------------
// Free space

void CArchiveMgr::RecycleRecord(ArcFreeRecord* record) {
    // Keeps up to ARC_MAX_SPARE_RECORDS records for ReleaseExtent to use again and frees those
    // beyond that. Either way the record leaves the list it was on, which is what lets the
    // callers' Head() loops end.
    if (m_spareCount < ARC_MAX_SPARE_RECORDS) {
        m_spareRecords.Link(record, LIST_LINK_BEFORE);
        ++m_spareCount;
        return;
    }
    record->~ArcFreeRecord();
    MemFree(record);
}

// The extent does not become free here. It waits on m_pendingFrees, out of reach of AllocExtent,
// until ReleaseRecords moves it into the trees, so data written meanwhile cannot land on top of
// it.
void CArchiveMgr::ReleaseExtent(uint64_t offset, uint64_t size) {
    ArcFreeRecord* record = m_spareRecords.Head();
    if (record) {
        --m_spareCount;
    } else {
        record = new (MEM_ALLOC(sizeof(ArcFreeRecord))) ArcFreeRecord;
    }
    record->offset = offset;
    record->size = size;
    m_pendingFrees.Link(record, LIST_LINK_BEFORE);
}

// Both trees must hold the same set of extents: one is searched for a fitting size, the other for
// neighbours. Changes therefore go through this method and FreeRemove, never to one tree alone.
void CArchiveMgr::FreeInsert(uint64_t offset, uint64_t size) {
    ArcExtent extent{offset, size};
    m_freeBySize.Insert(&extent);
    m_freeByOffset.Insert(&extent);
}

void CArchiveMgr::FreeRemove(const ArcExtent& extent) {
    ArcExtent copy = extent;   // extent may point into the tree
    bool bySize = m_freeBySize.Remove(&copy);
    bool byOffset = m_freeByOffset.Remove(&copy);
    ASSERT(bySize && byOffset);
}

// Releases every record of the list into the free space, merging each with
// its free neighbours and moving the allocation end back over free space at
// the top.
void CArchiveMgr::ReleaseRecords(TList<ArcFreeRecord>* records) {
    while (ArcFreeRecord* record = records->Head()) {
        // The values are copied first because RecycleRecord may free the record.
        uint64_t offset = record->offset;
        uint64_t size = record->size;
        RecycleRecord(record);
        ASSERT(offset + size <= m_allocEnd);
        // Space below the allocation end goes into the trees. Take an end of 100 and free extents
        // {20, 10} and {40, 10}, as offset and size: releasing {30, 10} joins with both and leaves
        // the single extent {20, 30}.
        if (offset + size < m_allocEnd) {
            ArcExtent key{offset, 0};
            if (const ArcExtent* below = Predecessor(m_freeByOffset, CompareByOffset, key)) {
                if (below->offset + below->size == offset) {
                    // The copy is needed because the pointer leads into a tree that FreeRemove is
                    // about to change.
                    ArcExtent merged = *below;
                    FreeRemove(merged);
                    offset = merged.offset;
                    size += merged.size;
                }
            }
            key = ArcExtent{offset + size, 0};
            if (const ArcExtent* above = LowerBound(m_freeByOffset, CompareByOffset, key)) {
                if (above->offset == offset + size) {
                    ArcExtent merged = *above;
                    FreeRemove(merged);
                    size += merged.size;
                }
            }
            FreeInsert(offset, size);
        } else {
            // Space that touches the end is not kept as free; the end moves down instead. With the
            // end at 100 and {20, 30} free, releasing {50, 50} first gives an end of 50, and then
            // the free extent that stops there brings it down to 20.
            m_allocEnd = offset;
            ArcExtent key{UINT64_MAX, UINT64_MAX};
            // Looking at one extent is enough. Free neighbours are always merged, so below the
            // topmost free extent there is used space.
            if (const ArcExtent* top = Predecessor(m_freeByOffset, CompareByOffset, key)) {
                if (top->offset + top->size == m_allocEnd) {
                    ArcExtent merged = *top;
                    FreeRemove(merged);
                    m_allocEnd = merged.offset;
                }
            }
        }
    }
}

// Gives an entry a new extent in place of its old one. The old extent only goes on the pending
// list, so the new one never overlaps it, even when the size is unchanged. The caller writes the
// data afterwards.
void CArchiveMgr::AllocExtent(uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc) {
    ASSERT(mftIndex < EntryCount());
    ArcEntry& entry = Entry(mftIndex);
    ASSERT_MSG(entry.alloc.flags & ARC_FLAG_ENTRY_USED, "entry.alloc.flags & FLAG_ENTRY_USED");
    ASSERT(extraBytes <= size);
    ASSERT_MSG(!ArcIsFixedLocation(mftIndex) || !crc, "!IsFixedLocation(mftIndex) || !crc");

    if (entry.alloc.size)
        ReleaseExtent(entry.alloc.offset, RoundUp(entry.alloc.size));

    uint64_t offset = 0;
    if (size) {
        uint64_t n = RoundUp(size);
        // Finds the smallest free extent that is large enough and, among equals, the one with the
        // lowest offset, because the key's offset is 0.
        ArcExtent key{0, n};
        if (const ArcExtent* fit = LowerBound(m_freeBySize, CompareBySize, key)) {
            ArcExtent found = *fit;
            FreeRemove(found);
            offset = found.offset;
            // The front of the extent is used and the rest goes back. A need of 8192 met by an
            // extent of 12288 at offset 4096 returns 4096 and leaves 4096 bytes free at 12288.
            if (found.size > n)
                FreeInsert(found.offset + n, found.size - n);
        } else {
            // Nothing fits, so the allocated area grows at its end.
            offset = m_allocEnd;
            m_allocEnd += n;
        }
    }
    entry.alloc.offset = offset;
    entry.alloc.size = size;
    entry.alloc.extraBytes = uint16_t(extraBytes);
    entry.alloc.crc = crc;
    // An entry with a fixed location has to end up at offset 0, so it must get its space while
    // offset 0 is still free.
    if (ArcIsFixedLocation(mftIndex))
        ASSERT(!offset);
}

bool CArchiveMgr::TablesCouldMoveDown() {
    // The tables that end the file, one on top of the other.
    uint64_t base = m_allocEnd;
    uint64_t tables = 0;
    // Two passes are needed because either table may be on top. With the end at 100, the MFT at
    // {80, 20} and the directory at {70, 10}, the first pass takes the MFT and the second the
    // directory, for a base of 70 and 30 bytes of tables. A table already taken fails the a.offset
    // < base test, so none counts twice.
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t index : {ARC_INDEX_DIRECTORY, ARC_INDEX_MFT}) {
            const ArcAlloc& a = Entry(index).alloc;
            if (a.size && a.offset < base && a.offset + RoundUp(a.size) == base) {
                base = a.offset;
                tables += RoundUp(a.size);
            }
        }
    if (!tables)
        return false;
    // The free space right below them. Only more than the tables take is
    // worth a commit: each commit writes them afresh above the ones it
    // replaces, which leaves a hole of about their size behind every time.
    const ArcExtent* below = Predecessor(m_freeByOffset, CompareByOffset, ArcExtent{base, 0});
    return below && below->offset + below->size == base && below->size > tables;
}

// Derives the free space from the entries: whatever no used entry covers is free. It returns false
// when two extents overlap or one leaves the file. The gaps recorded up to then stay on the
// pending list until ResetTables clears it.
bool CArchiveMgr::BuildFreeSpace(uint64_t fileSize) {
    TArray<uint32_t> order;
    for (uint32_t i = 1; i < EntryCount(); ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if ((a.flags & ARC_FLAG_ENTRY_USED) && a.size)
            order.Add(i);
    }
    std::sort(order.begin(), order.end(), [this](uint32_t x, uint32_t y) {
        return Entry(x).alloc.offset < Entry(y).alloc.offset;
    });
    uint64_t end = 0;
    for (uint32_t index : order) {
        const ArcAlloc& a = Entry(index).alloc;
        // The size is compared with what is left after the offset, not added to it, so a huge
        // offset from a damaged table cannot wrap around and pass.
        if (a.offset < end || a.offset > fileSize || a.size > fileSize - a.offset)
            return false;
        if (a.offset > end)
            ReleaseExtent(end, a.offset - end);
        // The end is rounded up to whole blocks. With 512-byte blocks, an extent of 100 bytes at 0
        // ends at 512, so a next one at 1024 leaves a gap of 512 bytes at 512.
        end = a.offset + RoundUp(a.size);
    }
    // The end must be set before the release, since ReleaseRecords compares every extent with it.
    m_allocEnd = end;
    ReleaseRecords(&m_pendingFrees);
    return true;
}

// ---------------------------------------------------------------------------
// Entries

uint32_t CArchiveMgr::NewEntry(uint32_t firstIndex, uint32_t stream) {
    // A firstIndex of 0 starts a new file, whose entry gets all flags, including the one for a
    // first stream. Any other value adds a stream to that file and must name the head of its
    // chain.
    uint32_t index;
    if (m_freeEntries.Count()) {
        index = m_freeEntries.Top();
        m_freeEntries.SetCount(m_freeEntries.Count() - 1);
    } else {
        // Keeps the size of the table in bytes within 32 bits.
        ASSERT(EntryCount() < UINT32_MAX / ARC_ENTRY_BYTES);
        index = m_entryArray.Add(ArcEntry{});
    }
    // The references are taken only now, because Add may move the array.
    ArcEntry& entry = Entry(index);
    entry = ArcEntry{};
    entry.alloc.flags = firstIndex ? ARC_FLAG_ENTRY_USED : ARC_ENTRY_FLAGS_ALL;
    entry.alloc.stream = uint8_t(stream);
    if (firstIndex) {
        ASSERT_MSG(firstIndex >= ARC_INDEX_FIRST_FILE && firstIndex < EntryCount(), "firstIndex >= INDEX_FIRST_FILE && firstIndex < EntryCount()");
        ArcEntry& firstEntry = Entry(firstIndex);
        ASSERT_MSG(firstEntry.alloc.flags & ARC_FLAG_ENTRY_USED, "firstEntry.alloc.flags & FLAG_ENTRY_USED");
        ASSERT_MSG(firstEntry.alloc.flags & ARC_FLAG_FIRST_STREAM, "firstEntry.alloc.flags & FLAG_FIRST_STREAM");
        for (uint32_t i = firstIndex; i; i = Entry(i).alloc.nextStream) {
            const ArcEntry* curr = &Entry(i);
            ASSERT(curr->alloc.stream != stream);
        }
        // The new stream goes in right behind the head, which stays where the directory points.
        // Adding C to the chain A, B gives A, C, B.
        entry.alloc.nextStream = firstEntry.alloc.nextStream;
        firstEntry.alloc.nextStream = index;
    }
    return index;
}

// Index 0 ends a chain and so also serves as the answer for no such stream.
uint32_t CArchiveMgr::FindStream(uint32_t firstIndex, uint32_t stream) {
    for (uint32_t i = firstIndex; i; i = Entry(i).alloc.nextStream) {
        if (Entry(i).alloc.stream == stream)
            return i;
    }
    return 0;
}

void CArchiveMgr::DeleteStreams(uint32_t firstIndex) {
    ASSERT_MSG(firstIndex >= ARC_INDEX_FIRST_FILE && firstIndex < EntryCount(), "firstIndex >= INDEX_FIRST_FILE && firstIndex < EntryCount()");
    for (uint32_t i = firstIndex; i;) {
        ArcEntry& entry = Entry(i);
        ASSERT_MSG(entry.alloc.flags & ARC_FLAG_ENTRY_USED, "entry.alloc.flags & FLAG_ENTRY_USED");
        // The link is read before the entry is cleared, or the rest of the chain would be lost.
        uint32_t next = entry.alloc.nextStream;
        if (entry.alloc.size)
            ReleaseExtent(entry.alloc.offset, RoundUp(entry.alloc.size));
        entry = ArcEntry{};
        // The last entry is cut off the table, while others are noted for reuse. With 20 entries
        // and the chain 18, 19, entry 18 goes on the free list and then 19 is cut, leaving 19
        // entries. Listed indices thus stay below the count, because a listed entry is never the
        // one being deleted.
        if (i == EntryCount() - 1)
            m_entryArray.SetCount(i);
        else
            m_freeEntries.Add(i);
        i = next;
    }
}

// ---------------------------------------------------------------------------
// Directory

void CArchiveMgr::DirClear() {
    m_slots.Free();
    m_freeSlots.Free();
    m_buckets.Free();
    m_nodes.Free();
    m_hashUnusedList = nullptr;
    m_mftArray.Free();
}

// Sizes the buckets and nodes for the slot array and, with reinsert, links
// a node for every used slot again.
void CArchiveMgr::RebuildHash(bool reinsert) {
    uint32_t slotCount = m_slots.Count();
    // The bucket count is a power of two so that a mask can pick the bucket. For 1000 slots, 1512
    // gives 1024 buckets.
    uint32_t hashBuckets = FloorPow2(slotCount + 512);
    if (hashBuckets < 16)
        hashBuckets = 16;
    ASSERT(MathIsPow2(hashBuckets));
    uint32_t larger = slotCount > hashBuckets ? slotCount : hashBuckets;
    // Rounds up to a multiple of 512 with at least 256 nodes to spare beyond the slots. In the
    // same example, 1024 buckets give 1536 nodes, so relinking every slot cannot use them up.
    uint32_t capacity = (larger + 256 + 511) / 512 * 512;

    m_buckets.SetAlloc(hashBuckets, hashBuckets);
    for (ArcHashNode*& bucket : m_buckets)
        bucket = nullptr;
    m_nodes.Free();
    m_nodes.SetAlloc(capacity, capacity);
    m_hashUnusedList = nullptr;
    // Going backwards leaves node 0 at the head of the unused list, so nodes are handed out in
    // rising order.
    for (uint32_t i = capacity; i--;) {
        m_nodes[i].nextInBucket = m_hashUnusedList;
        m_hashUnusedList = &m_nodes[i];
    }
    // These heads still point at the nodes just freed. They must be emptied before HashLink adds
    // to them.
    for (ArcMftRef& mft : m_mftArray)
        mft = ArcMftRef{};
    if (!reinsert)
        return;
    for (uint32_t i = 0; i < slotCount; ++i) {
        if (m_slots[i].fileId != ARC_FILE_ID_UNUSED)
            HashLink(m_slots[i].fileId, i, m_slots[i].mftIndex);
    }
}

ArcHashNode* CArchiveMgr::HashFind(uint32_t fileId) {
    // There are no buckets until the first rebuild, and then no id can be present.
    if (!m_buckets.Count())
        return nullptr;
    for (ArcHashNode* node = m_buckets[fileId & (m_buckets.Count() - 1)]; node; node = node->nextInBucket) {
        if (node->fileId == fileId)
            return node;
    }
    return nullptr;
}

// Links a node for a slot that already holds {fileId, mftIndex}.
void CArchiveMgr::HashLink(uint32_t fileId, uint32_t slotIndex, uint32_t mftIndex) {
    // Callers must make sure that a node is left and that the id is not linked yet. Each node sits
    // in two lists: its bucket, for lookup by id, and the list of all ids that share its MFT
    // index.
    ASSERT(m_hashUnusedList);
    ArcHashNode*& bucket = m_buckets[fileId & (m_buckets.Count() - 1)];
    for (const ArcHashNode* curr = bucket; curr; curr = curr->nextInBucket)
        ASSERT(curr->fileId != fileId);
    ArcHashNode* node = m_hashUnusedList;
    m_hashUnusedList = node->nextInBucket;
    node->fileId = fileId;
    node->slotIndex = slotIndex;
    node->mftIndex = mftIndex;
    node->nextInBucket = bucket;
    bucket = node;

    if (mftIndex >= m_mftArray.Count()) {
        uint32_t old = m_mftArray.Count();
        // The array grows to the highest index seen, and the new places start with no ids.
        m_mftArray.SetCountAlloc(mftIndex + 1, mftIndex + 1);
        for (uint32_t i = old; i <= mftIndex; ++i)
            m_mftArray[i] = ArcMftRef{};
    }
    ArcMftRef& mft = m_mftArray[mftIndex];
    node->prevInMft = nullptr;
    node->nextInMft = mft.head;
    if (mft.head)
        mft.head->prevInMft = node;
    mft.head = node;
    ++mft.refCount;
}

void CArchiveMgr::DirInsert(uint32_t fileId, uint32_t mftIndex) {
    ASSERT_MSG(fileId != ARC_FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    // The rebuild must come before the new slot is filled. It links every used slot, so a slot
    // filled earlier would be linked there and then a second time below. This is also how the very
    // first insert gets its buckets and nodes.
    if (!m_hashUnusedList)
        RebuildHash(true);
    uint32_t slotIndex;
    if (m_freeSlots.Count()) {
        slotIndex = m_freeSlots.Top();
        m_freeSlots.SetCount(m_freeSlots.Count() - 1);
    } else {
        ASSERT(m_slots.Count() < UINT32_MAX / ARC_SLOT_BYTES);
        slotIndex = m_slots.Add(ArcSlot{});
    }
    m_slots[slotIndex] = ArcSlot{fileId, mftIndex};
    HashLink(fileId, slotIndex, mftIndex);
}

// Returns the MFT index only when the removed id was the last one for it, which tells the caller
// to delete the streams. While other ids remain it returns 0, as it does for an unknown id; found
// tells these two apart.
uint32_t CArchiveMgr::DirRemove(uint32_t fileId, bool* found) {
    *found = false;
    if (!m_buckets.Count())
        return 0;
    // Keeps the address of the link rather than the node, so that taking out the first node of a
    // bucket needs no special case.
    ArcHashNode** link = &m_buckets[fileId & (m_buckets.Count() - 1)];
    while (*link && (*link)->fileId != fileId)
        link = &(*link)->nextInBucket;
    ArcHashNode* node = *link;
    if (!node)
        return 0;
    *found = true;
    *link = node->nextInBucket;

    uint32_t slotIndex = node->slotIndex;
    m_slots[slotIndex] = ArcSlot{ARC_FILE_ID_UNUSED, 0};
    // Slots follow the same scheme as entries: the last one is cut off, and any other is marked
    // unused and listed for reuse.
    if (slotIndex == m_slots.Count() - 1)
        m_slots.SetCount(slotIndex);
    else
        m_freeSlots.Add(slotIndex);

    uint32_t mftIndex = node->mftIndex;
    ASSERT(mftIndex < m_mftArray.Count());
    ArcMftRef& mft = m_mftArray[mftIndex];
    ASSERT(mft.refCount);
    const ArcHashNode& hash = *node;
    ASSERT((mft.head == &hash) == !hash.prevInMft);
    if (node->prevInMft)
        node->prevInMft->nextInMft = node->nextInMft;
    else
        mft.head = node->nextInMft;
    if (node->nextInMft)
        node->nextInMft->prevInMft = node->prevInMft;
    --mft.refCount;

    node->fileId = ARC_FILE_ID_UNUSED;
    // The node returns to the unused list, so the next insert can use it without a rebuild.
    node->nextInBucket = m_hashUnusedList;
    m_hashUnusedList = node;
    return mft.refCount ? 0 : mftIndex;
}

void CArchiveMgr::DirDropIndex(uint32_t mftIndex) {
    if (mftIndex >= m_mftArray.Count())
        return;
    // Each DirRemove takes the head off this list, so the loop ends once no id refers to the
    // index.
    while (m_mftArray[mftIndex].head) {
        bool found;
        DirRemove(m_mftArray[mftIndex].head->fileId, &found);
        ASSERT(found);
    }
}

// ---------------------------------------------------------------------------
// Stream operations

void CArchiveMgr::Changed() {
    // Outside the ready state nothing is committed here, and the change stays in memory with the
    // others made since.
    if (!m_dirty)
        BeginModification();
    if (m_autoCommit && m_writeState == ARCHIVE_STATE_READY)
        Commit();
}

bool ArchiveMgrFind(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex) {
    ASSERT(archive);
    *entryIndex = 0;
    // True means that both the file and the stream exist. An id that is known but lacks this
    // stream gives false with an index of 0.
    ArcHashNode* node = archive->HashFind(fileId);
    if (!node)
        return false;
    *entryIndex = archive->FindStream(node->mftIndex, stream);
    return *entryIndex != 0;
}

bool ArchiveMgrOpenStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex,
                          uint32_t* size, uint32_t* trailerLength) {
    ASSERT(archive);
    *size = 0;
    *trailerLength = 0;
    if (!ArchiveMgrFind(archive, fileId, stream, entryIndex))
        return false;
    const ArcAlloc& a = archive->Entry(*entryIndex).alloc;
    *size = a.size;
    *trailerLength = a.extraBytes;
    // An empty stream also opens successfully, with size 0. ReadStream asserts a size above zero,
    // so callers must check it before reading.
    return true;
}

bool ArchiveMgrReadStream(CArchiveMgr* archive, uint32_t entryIndex, void* buffer, uint32_t* crc) {
    ASSERT(archive);
    ASSERT_MSG(entryIndex >= ARC_INDEX_FIRST_FILE && entryIndex < archive->EntryCount(), "entryIndex >= INDEX_FIRST_FILE && entryIndex < archive->EntryCount()");
    const ArcEntry& entry = archive->Entry(entryIndex);
    ASSERT_MSG(entry.alloc.flags & ARC_FLAG_ENTRY_USED, "entry.alloc.flags & FLAG_ENTRY_USED");
    ASSERT(entry.alloc.size);
    *crc = entry.alloc.crc;
    // Only starts the read. The caller gets the stored CRC and has to compare it with the data
    // once they have arrived; nothing is checked here.
    return archive->m_asyncRead(archive->m_user, entry.alloc.offset, buffer, entry.alloc.size);
}

void ArchiveMgrWriteStream(CArchiveMgr* archive, uint32_t fileId, uint32_t stream, uint32_t* entryIndex,
                           const void* data, uint32_t size, uint32_t trailerLength) {
    ASSERT(archive);
    ASSERT(archive->m_writable);
    ASSERT_MSG(fileId != ARC_FILE_ID_UNUSED, "fileId != FILE_ID_UNUSED");
    ASSERT(stream <= 0xFF);
    uint32_t extraBytes = trailerLength;
    ASSERT(extraBytes <= size);
    ASSERT(extraBytes <= 0xFFFF);
    if (!archive->m_dirty)
        archive->BeginModification();

    ArcHashNode* node = archive->HashFind(fileId);
    uint32_t firstIndex;
    if (node) {
        firstIndex = node->mftIndex;
    } else {
        // The new head entry already carries the wanted stream number, so FindStream below returns
        // it and no second entry is made.
        firstIndex = archive->NewEntry(0, stream);
        archive->DirInsert(fileId, firstIndex);
    }
    uint32_t index = archive->FindStream(firstIndex, stream);
    if (!index)
        index = archive->NewEntry(firstIndex, stream);

    // The entry switches to its new extent before the data are written, because the offset for the
    // write comes from it. An empty stream gets no extent and no write.
    archive->AllocExtent(index, size, extraBytes, CrcCompute(0, data, size));
    if (size)
        archive->Write(archive->Entry(index).alloc.offset, data, size);
    if (archive->m_autoCommit && archive->m_writeState == ARCHIVE_STATE_READY)
        archive->Commit();
    *entryIndex = index;
}

bool ArchiveMgrDelete(CArchiveMgr* archive, uint32_t fileId) {
    ASSERT(archive);
    ASSERT(archive->m_writable);
    bool found;
    uint32_t emptied = archive->DirRemove(fileId, &found);
    if (!found)
        return false;
    // Zero means that other ids still share the streams, which then stay as they are.
    if (emptied)
        archive->DeleteStreams(emptied);
    archive->Changed();
    return true;
}

bool ArchiveMgrLink(CArchiveMgr* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    ASSERT(archive->m_writable);
    ASSERT_MSG(linkFileId != ARC_FILE_ID_UNUSED, "linkFileId != FILE_ID_UNUSED");
    ArcHashNode* existing = archive->HashFind(existingFileId);
    if (!existing)
        return false;
    if (linkFileId == existingFileId)
        return true;
    // Copied out of the node because DirInsert may rebuild the hash, which frees all nodes.
    uint32_t mftIndex = existing->mftIndex;
    bool found;
    // The id gives up its former file first, and that file's streams go if no other id held them.
    // If it was already linked to this same file, existingFileId still refers to it, so nothing is
    // deleted.
    uint32_t emptied = archive->DirRemove(linkFileId, &found);
    if (emptied)
        archive->DeleteStreams(emptied);
    archive->DirInsert(linkFileId, mftIndex);
    archive->Changed();
    return true;
}

bool ArchiveMgrGetLinkedRange(CArchiveMgr* archive, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(archive);
    *lowest = 0;
    *highest = 0;
    ArcHashNode* node = archive->HashFind(fileId);
    if (!node)
        return false;
    uint32_t low = fileId;
    uint32_t high = fileId;
    // Walks all ids that share the file. For ids 5, 900 and 12 the range is 5 to 900, whichever of
    // them was asked for.
    for (const ArcHashNode* n = archive->m_mftArray[node->mftIndex].head; n; n = n->nextInMft) {
        low = n->fileId < low ? n->fileId : low;
        high = n->fileId > high ? n->fileId : high;
    }
    *lowest = low;
    *highest = high;
    return true;
}

bool ArchiveMgrGetLinkedIds(CArchiveMgr* archive, uint32_t fileId, TArray<uint32_t>* ids) {
    ASSERT(archive);
    ASSERT(ids);
    ArcHashNode* node = archive->HashFind(fileId);
    if (!node)
        return false;
    // The ids are appended in list order, latest link first, and include fileId itself.
    for (const ArcHashNode* n = archive->m_mftArray[node->mftIndex].head; n; n = n->nextInMft)
        ids->Add(n->fileId);
    return true;
}

void ArchiveMgrSetAutoCommit(CArchiveMgr* archive, bool on) {
    ASSERT(archive);
    archive->m_autoCommit = on;
    if (archive->m_dirty && archive->m_writeState == ARCHIVE_STATE_READY)
        archive->Commit();
}

void ArchiveMgrEnumFiles(CArchiveMgr* archive, TArray<ArchiveMgrEnumRecord>* records) {
    ASSERT(archive);
    struct Group {
        uint32_t lowest;
        uint32_t highest;
        uint32_t mftIndex;
    };
    // Each group's lowest and highest id, found once per group.
    TArray<uint32_t> lowest;
    TArray<uint32_t> highest;
    uint32_t indices = archive->m_mftArray.Count();
    lowest.SetCountAlloc(indices, indices);
    highest.SetCountAlloc(indices, indices);
    for (uint32_t index = 0; index < indices; ++index) {
        // An index without ids keeps these start values, but they are never read, since the loop
        // over the buckets gets to an index only through one of its ids.
        uint32_t low = UINT32_MAX;
        uint32_t high = 0;
        for (const ArcHashNode* n = archive->m_mftArray[index].head; n; n = n->nextInMft) {
            low = n->fileId < low ? n->fileId : low;
            high = n->fileId > high ? n->fileId : high;
        }
        lowest[index] = low;
        highest[index] = high;
    }
    TArray<Group> groups;
    for (ArcHashNode* bucket : archive->m_buckets) {
        for (const ArcHashNode* node = bucket; node; node = node->nextInBucket) {
            // Ids are unique, so just one node per file holds the highest id. Picking that one
            // lists a shared file once, however many ids it has.
            if (highest[node->mftIndex] == node->fileId)
                groups.Add(Group{lowest[node->mftIndex], node->fileId, node->mftIndex});
        }
    }
    records->GrowBy(65536);
    for (const Group& group : groups) {
        // Gives one record for each stream in the chain. The files come in bucket order, not
        // sorted by id.
        for (uint32_t i = group.mftIndex; i; i = archive->Entry(i).alloc.nextStream) {
            const ArcAlloc& a = archive->Entry(i).alloc;
            ArchiveMgrEnumRecord record{};
            record.offset = a.offset;
            record.size = a.size + a.extraBytes;
            record.stream = a.stream;
            record.lowestId = group.lowest;
            record.highestId = group.highest;
            records->Add(record);
        }
    }
}
