// The store's invariants, checked from scratch: what the tests and the fuzz
// target hold every open and every change to.
#include "core/error/error.h"
#include "base/rtl/archive/arcmgr_internal.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

struct Span {
    uint64_t offset;
    uint64_t size;
};

// Collects the records of a tree through a walk from the greatest down.
void CollectTree(CBTree* tree, std::vector<ArcExtent>* out) {
    // The records come out in descending key order, and the order checks below rely on that: each
    // element must sort below the one before it.
    CBTreeIter iter;
    for (void* record = iter.Last(tree); record; record = iter.Prev())
        out->push_back(*static_cast<const ArcExtent*>(record));
    iter.End();
}

}  // namespace

// Stops at the first broken rule, returns false and leaves a fixed text in reason, which may be
// null on entry; on success the reason is set to null. The order of the sections matters, because
// later ones index with values that earlier ones have bounded.
bool ArchiveMgrVerify(CArchiveMgr* archive, const char** reason) {
    ASSERT(archive);
    CArchiveMgr& a = *archive;
    const char* dummy;
    if (!reason)
        reason = &dummy;
// Returns from the enclosing function, so a failed check ends the whole verification. The do/while
// form makes it one statement, as the unbraced loop and if bodies below need.
#define ARC_CHECK(cond, text) \
    do {                      \
        if (!(cond)) {        \
            *reason = (text); \
            return false;     \
        }                     \
    } while (0)

    uint32_t count = a.EntryCount();
    // Has to come first: the fixed entries are read by index right after it with no further bounds
    // check.
    ARC_CHECK(count >= ARC_MIN_ENTRIES, "fewer than 16 entries");
    ARC_CHECK(a.Entry(ARC_INDEX_DESCRIPTOR).descriptor.signature == ARC_SIGNATURE, "descriptor signature");
    for (uint32_t i = ARC_INDEX_HEADER; i <= ARC_INDEX_MFT; ++i) {
        const ArcAlloc& e = a.Entry(i).alloc;
        ARC_CHECK(e.flags == ARC_ENTRY_FLAGS_ALL && !e.stream && !e.nextStream && !e.extraBytes, "fixed entry form");
    }
    // The header's extent starts at offset 0, which is where the sweep over the extents expects
    // the first one.
    ARC_CHECK(!a.Entry(ARC_INDEX_HEADER).alloc.offset && a.Entry(ARC_INDEX_HEADER).alloc.size == ARC_HEADER_BYTES,
           "header entry");
    static const ArcEntry s_zero{};
    for (uint32_t i = ARC_INDEX_MFT + 1; i < ARC_INDEX_FIRST_FILE; ++i)
        ARC_CHECK(!MemCmp(&a.Entry(i), &s_zero, sizeof(ArcEntry)), "reserved entry not zero");

    // Entries and chains.
    std::vector<uint32_t> owner(count, 0);
    std::vector<bool> isFree(count, false);
    for (uint32_t index : a.m_freeEntries) {
        // The range is tested before the index is used on isFree.
        ARC_CHECK(index >= ARC_INDEX_FIRST_FILE && index < count, "free entry out of range");
        ARC_CHECK(!isFree[index], "free entry listed twice");
        isFree[index] = true;
    }
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        const ArcAlloc& e = a.Entry(i).alloc;
        // The used flag and the free list must agree both ways: an unused entry is zeroed and
        // listed, a used one is not listed.
        if (!(e.flags & ARC_FLAG_ENTRY_USED)) {
            ARC_CHECK(!MemCmp(&a.Entry(i), &s_zero, sizeof(ArcEntry)), "unused entry not zero");
            ARC_CHECK(isFree[i], "unused entry not on the free list");
            continue;
        }
        ARC_CHECK(!isFree[i], "used entry on the free list");
        ARC_CHECK(!(e.flags & ~ARC_ENTRY_FLAGS_ALL), "entry flags");
        ARC_CHECK(e.extraBytes <= e.size, "trailer longer than stream");
        // A stream of size 0 takes no blocks, so it has no place to name and adds no span further
        // down.
        ARC_CHECK(e.size || (!e.offset && !e.crc), "empty stream with an offset or checksum");
        if (!(e.flags & ARC_FLAG_FIRST_STREAM))
            continue;
        // One bit for each stream number from 0 to 255. Stream 200 goes to word 3 (200 >> 6), bit
        // 8 (200 & 63).
        uint64_t streams[4] = {};
        for (uint32_t j = i; j; j = a.Entry(j).alloc.nextStream) {
            ARC_CHECK(j >= ARC_INDEX_FIRST_FILE && j < count, "chain leaves the table");
            const ArcAlloc& s = a.Entry(j).alloc;
            ARC_CHECK(s.flags & ARC_FLAG_ENTRY_USED, "chain reaches an unused entry");
            ARC_CHECK(j == i || !(s.flags & ARC_FLAG_FIRST_STREAM), "chain reaches another first entry");
            // This also ends the walk on a looped chain, since coming back to an entry already
            // visited finds its owner set. Zero can mean "no owner" because file entries start
            // above index 0.
            ARC_CHECK(!owner[j], "entry in two chains");
            owner[j] = i;
            uint64_t bit = uint64_t(1) << (s.stream & 63);
            ARC_CHECK(!(streams[s.stream >> 6] & bit), "stream number twice in a chain");
            streams[s.stream >> 6] |= bit;
        }
    }
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        // Chains are walked from their first entries only, so a used entry that none of them
        // reaches shows up here.
        if (a.Entry(i).alloc.flags & ARC_FLAG_ENTRY_USED)
            ARC_CHECK(owner[i], "used entry in no chain");
    }

    // Extents: used ones, free ones and released ones cover the blocks below
    // the allocation end exactly once.
    std::vector<Span> spans;
    for (uint32_t i = ARC_INDEX_HEADER; i < count; ++i) {
        const ArcAlloc& e = a.Entry(i).alloc;
        // Sizes are rounded up to whole blocks because that is what a stream occupies: 1001 bytes
        // in 512-byte blocks count as 1024.
        if ((e.flags & ARC_FLAG_ENTRY_USED) && e.size)
            spans.push_back(Span{e.offset, a.RoundUp(e.size)});
    }
    std::vector<ArcExtent> bySize;
    std::vector<ArcExtent> byOffset;
    CollectTree(&a.m_freeBySize, &bySize);
    CollectTree(&a.m_freeByOffset, &byOffset);
    // Equal counts let the loop further down compare both lists by the same index.
    ARC_CHECK(bySize.size() == byOffset.size(), "free sets differ in size");
    for (size_t i = 1; i < bySize.size(); ++i) {
        // Size is the main key and offset breaks ties. The comparison is strict, so an extent
        // listed twice fails as well.
        ARC_CHECK(bySize[i].size < bySize[i - 1].size ||
                   (bySize[i].size == bySize[i - 1].size && bySize[i].offset < bySize[i - 1].offset),
               "free by size out of order");
    }
    for (size_t i = 1; i < byOffset.size(); ++i) {
        ARC_CHECK(byOffset[i].offset < byOffset[i - 1].offset, "free by offset out of order");
        // Strictly less, because equality means the two extents touch and should be one. With
        // 512-byte blocks, free blocks 4-6 end at 3584, so a separate free extent at block 7
        // (offset 3584) fails.
        ARC_CHECK(byOffset[i].offset + byOffset[i].size < byOffset[i - 1].offset, "free extents not merged");
    }
    // Put in the same descending offset order as byOffset, so that equal sets match element by
    // element.
    std::vector<ArcExtent> sorted = bySize;
    std::sort(sorted.begin(), sorted.end(),
              [](const ArcExtent& x, const ArcExtent& y) { return x.offset > y.offset; });
    for (size_t i = 0; i < sorted.size(); ++i) {
        ARC_CHECK(sorted[i].offset == byOffset[i].offset && sorted[i].size == byOffset[i].size,
               "free sets hold different extents");
        ARC_CHECK(sorted[i].size, "empty free extent");
        // Free space that touches the allocation end must not stay in the trees; the end moves
        // back over it instead.
        ARC_CHECK(sorted[i].offset + sorted[i].size < a.m_allocEnd, "free extent reaches the allocation end");
        spans.push_back(Span{sorted[i].offset, sorted[i].size});
    }
    // Released extents that are not yet in the free trees still occupy their blocks. Without them
    // the sweep would report a gap.
    for (const TList<ArcFreeRecord>* list : {&a.m_pendingFrees, &a.m_waitingFrees}) {
        for (const ArcFreeRecord* r = list->Head(); r; r = list->Next(r))
            spans.push_back(Span{r->offset, r->size});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.offset < y.offset; });
    uint64_t end = 0;
    for (const Span& s : spans) {
        ARC_CHECK(!(s.offset % a.m_blockSize) && !(s.size % a.m_blockSize), "extent not on block boundaries");
        // Each span has to start exactly where the last one stopped. If the last ended at 3584, a
        // start at 3072 is an overlap and a start at 4096 leaves a block that nobody accounts for.
        ARC_CHECK(s.offset == end, s.offset < end ? "extents overlap" : "space neither used nor free");
        end = s.offset + s.size;
    }
    ARC_CHECK(end == a.m_allocEnd, "extents do not reach the allocation end");
    // Frees may wait only while a commit is under way; back in the ready state that list has to be
    // empty.
    ARC_CHECK(a.m_writeState != ARCHIVE_STATE_READY || a.m_waitingFrees.Head() == nullptr, "waiting frees while ready");

    // Directory: slots, free slots, hash and groups agree, and name exactly
    // the first entries.
    uint32_t slotCount = a.m_slots.Count();
    std::vector<bool> slotFree(slotCount, false);
    for (uint32_t index : a.m_freeSlots) {
        ARC_CHECK(index < slotCount, "free slot out of range");
        ARC_CHECK(!slotFree[index], "free slot listed twice");
        slotFree[index] = true;
    }
    std::vector<uint32_t> refs(count, 0);
    uint32_t used = 0;
    for (uint32_t i = 0; i < slotCount; ++i) {
        const ArcSlot& s = a.m_slots[i];
        if (s.fileId == ARC_FILE_ID_UNUSED) {
            ARC_CHECK(!s.mftIndex, "free slot with an index");
            ARC_CHECK(slotFree[i], "free slot not on the free list");
            continue;
        }
        ARC_CHECK(!slotFree[i], "used slot on the free list");
        ARC_CHECK(s.mftIndex >= ARC_INDEX_FIRST_FILE && s.mftIndex < count, "slot index out of range");
        // Both flags are required, so a slot can name only the start of a chain, not a stream
        // further along it.
        ARC_CHECK((a.Entry(s.mftIndex).alloc.flags & ARC_ENTRY_FLAGS_ALL) == ARC_ENTRY_FLAGS_ALL,
               "slot names no first entry");
        const ArcHashNode* node = a.HashFind(s.fileId);
        // Two slots with the same id fail here too, since the lookup gives one node and its
        // slotIndex can match only one of them.
        ARC_CHECK(node && node->slotIndex == i && node->mftIndex == s.mftIndex, "hash disagrees with slot");
        // Linked ids share a first entry, so the count may exceed one: ids 5, 10 and 20 linked
        // together give 3.
        ++refs[s.mftIndex];
        ++used;
    }
    uint32_t nodes = 0;
    for (uint32_t b = 0; b < a.m_buckets.Count(); ++b) {
        for (const ArcHashNode* n = a.m_buckets[b]; n; n = n->nextInBucket) {
            // The mask selects a bucket properly only when the bucket count is a power of two;
            // with 16 buckets, id 50 belongs in bucket 2.
            ARC_CHECK((n->fileId & (a.m_buckets.Count() - 1)) == b, "node in the wrong bucket");
            ++nodes;
        }
    }
    // Every used slot has already found its own node, so equal totals mean the hash has no extra
    // ones.
    ARC_CHECK(nodes == used, "hash holds other ids than the slots");
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        bool isFirst = (a.Entry(i).alloc.flags & ARC_ENTRY_FLAGS_ALL) == ARC_ENTRY_FLAGS_ALL;
        // Holds in both directions: a chain that no id names would be unreachable, and an entry
        // that starts no chain must have no ids.
        ARC_CHECK(isFirst == (refs[i] != 0), "first entry named by no slot");
        // The group array may be shorter than the entry table; an entry beyond its end counts as
        // having no ids.
        uint32_t refCount = i < a.m_mftArray.Count() ? a.m_mftArray[i].refCount : 0;
        ARC_CHECK(refCount == refs[i], "group count");
        uint32_t inGroup = 0;
        if (i < a.m_mftArray.Count()) {
            const ArcMftRef& mft = a.m_mftArray[i];
            for (const ArcHashNode* n = mft.head; n; n = n->nextInMft) {
                // Only the head of a group may lack a previous link, and the head must lack one.
                ARC_CHECK((mft.head == n) == !n->prevInMft, "group links");
                ARC_CHECK(n->mftIndex == i, "node in the wrong group");
                ++inGroup;
            }
        }
        ARC_CHECK(inGroup == refs[i], "group list length");
    }

    // The table's own entry and the header both record where the table lies, and they must agree.
    // After an I/O failure the comparison is skipped.
    if (!a.m_ioFailed) {
        const ArcHeader& header = a.m_context.header;
        ARC_CHECK(header.mftOffset == a.Entry(ARC_INDEX_MFT).alloc.offset &&
                   header.mftSize == a.Entry(ARC_INDEX_MFT).alloc.size,
               "header names another table");
    }
#undef ARC_CHECK
    *reason = nullptr;
    return true;
}
