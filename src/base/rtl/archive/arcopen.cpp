// Opening an archive (load, create) and the store's interface; the repair
// and the commits are in arcrepair.cpp and arccommit.cpp.
//
// Loading trusts nothing in the file: every size is checked against the
// file's size before anything is allocated for it, and a table whose chains
// share or misuse entries is mended in memory (chains cut, stray entries
// freed) so that deleting one file can never free another's space. Reads
// that fail are I/O errors, never corruption: they end the open without
// touching the file, or, in the repair's check of every stream, leave the
// stream alone for the next open to check again.
#include "core/error/error.h"
#include "base/rtl/archive/arcmgr_internal.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "core/endian/endian.h"

#include <initializer_list>
#include <new>

namespace {

// The largest file table or directory the store takes into memory. Far
// beyond any real archive (tens of millions of entries), and it keeps every
// allocation below the heap's limit whatever the file says.
constexpr uint64_t ARC_MAX_TABLE_BYTES = 0x40000000;

}  // namespace

void CArchiveMgr::ReportProgress(uint32_t numerator, uint32_t denominator) {
    m_progressDenominator = denominator;
    m_progressOpen = numerator != denominator;
    if (m_progress)
        m_progress(numerator, denominator);
}

bool CArchiveMgr::Write(uint64_t offset, const void* data, uint32_t bytes) {
    if (m_write(m_user, offset, data, bytes))
        return true;
    if (!m_ioFailed)
        LogMsg(LOG_SEVERITY_ERROR, "Archive write of %u bytes at 0x%llx failed", bytes, (unsigned long long)offset);
    m_ioFailed = true;
    return false;
}

// ---------------------------------------------------------------------------
// Loading

ArcLoad CArchiveMgr::LoadMft(uint64_t offset, uint64_t size, uint32_t* generation) {
    // Size and bounds.
    if (size % ARC_ENTRY_BYTES || size < ARC_MIN_ENTRIES * ARC_ENTRY_BYTES || size > ARC_MAX_TABLE_BYTES)
        return ArcLoad::INVALID;
    if (offset > m_fileSize || size > m_fileSize - offset)
        return ArcLoad::INVALID;
    uint32_t count = uint32_t(size / ARC_ENTRY_BYTES);

    // The first 16 entries: descriptor and fixed entries.
    uint8_t head[ARC_MIN_ENTRIES * ARC_ENTRY_BYTES];
    if (!m_syncRead(m_user, offset, head, sizeof(head)))
        return ArcLoad::IO_ERROR;
    ArcEntry first[ARC_MIN_ENTRIES];
    for (uint32_t i = 0; i < ARC_MIN_ENTRIES; ++i)
        ArcDecodeEntry(head + i * ARC_ENTRY_BYTES, i, &first[i]);
    const ArcDescriptor& d = first[ARC_INDEX_DESCRIPTOR].descriptor;
    if (d.signature != ARC_SIGNATURE || d.zero || d.count != count)
        return ArcLoad::INVALID;
    for (uint32_t i = ARC_INDEX_HEADER; i <= ARC_INDEX_MFT; ++i) {
        const ArcAlloc& a = first[i].alloc;
        if (a.extraBytes || a.flags != ARC_ENTRY_FLAGS_ALL || a.stream || a.nextStream)
            return ArcLoad::INVALID;
    }
    if (first[ARC_INDEX_HEADER].alloc.offset || first[ARC_INDEX_HEADER].alloc.size != ARC_HEADER_BYTES)
        return ArcLoad::INVALID;
    if (first[ARC_INDEX_MFT].alloc.offset != offset || first[ARC_INDEX_MFT].alloc.size != size)
        return ArcLoad::INVALID;

    // The rest, decoded as it comes, with the checksum over entries 0 to 2
    // and 4 to the last.
    m_entryArray.SetAlloc(count, count);
    for (uint32_t i = 0; i < ARC_MIN_ENTRIES; ++i)
        Entry(i) = first[i];
    uint32_t crc = CrcCompute(0, head, ARC_INDEX_MFT * ARC_ENTRY_BYTES);
    crc = CrcCompute(crc, head + (ARC_INDEX_MFT + 1) * ARC_ENTRY_BYTES,
                     (ARC_MIN_ENTRIES - ARC_INDEX_MFT - 1) * ARC_ENTRY_BYTES);
    if (count > ARC_MIN_ENTRIES) {
        uint64_t rest = size - sizeof(head);
        uint32_t chunkBytes = uint32_t(rest < ARC_WORK_BUFFER_BYTES ? rest : ARC_WORK_BUFFER_BYTES / ARC_ENTRY_BYTES * ARC_ENTRY_BYTES);
        HeapBlock chunk(chunkBytes);
        uint32_t index = ARC_MIN_ENTRIES;
        for (uint64_t done = 0; done < rest;) {
            uint32_t bytes = uint32_t(rest - done < chunkBytes ? rest - done : chunkBytes);
            if (!m_syncRead(m_user, offset + sizeof(head) + done, chunk.data, bytes))
                return ArcLoad::IO_ERROR;
            crc = CrcCompute(crc, chunk.data, bytes);
            for (uint32_t at = 0; at < bytes; at += ARC_ENTRY_BYTES, ++index)
                ArcDecodeEntry(chunk.data + at, index, &Entry(index));
            done += bytes;
        }
    }
    if (crc != Entry(ARC_INDEX_MFT).alloc.crc)
        return ArcLoad::INVALID;

    // Reserved entries hold nothing, whatever the file says; unused entries
    // are all zeros, and an empty extent has no place.
    for (uint32_t i = ARC_INDEX_MFT + 1; i < count; ++i) {
        ArcAlloc& a = Entry(i).alloc;
        bool used = i >= ARC_INDEX_FIRST_FILE && (a.flags & ARC_FLAG_ENTRY_USED);
        if (!used) {
            static const ArcEntry s_zero{};
            if (MemCmp(&Entry(i), &s_zero, sizeof(ArcEntry))) {
                Entry(i) = ArcEntry{};
                ++m_corrections;
            }
            continue;
        }
        if (a.flags & ~ARC_ENTRY_FLAGS_ALL) {
            a.flags &= ARC_ENTRY_FLAGS_ALL;
            ++m_corrections;
        }
        if (!a.size && (a.offset || a.crc)) {
            a.offset = 0;
            a.crc = 0;
            ++m_corrections;
        }
    }

    // Every stored extent on a block boundary and inside the file.
    for (uint32_t i = ARC_INDEX_HEADER; i < count; ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if (!a.size)
            continue;
        if (a.offset % m_blockSize || a.offset > m_fileSize || a.size > m_fileSize - a.offset)
            return ArcLoad::INVALID;
    }

    // Chains: links stay inside the table and end. A walk stops at an
    // unused entry, which the claim below cuts off anyway.
    {
        TArray<uint8_t> state;   // 0 unseen, 1 on the walk in progress, 2 done
        state.SetAlloc(count, count);
        MemZero(state.Ptr(), count);
        for (uint32_t start = ARC_INDEX_FIRST_FILE; start < count; ++start) {
            if (!(Entry(start).alloc.flags & ARC_FLAG_ENTRY_USED) || state[start])
                continue;
            uint32_t i = start;
            while (i && state[i] == 0 && (Entry(i).alloc.flags & ARC_FLAG_ENTRY_USED)) {
                state[i] = 1;
                uint32_t next = Entry(i).alloc.nextStream;
                if (next && (next < ARC_INDEX_FIRST_FILE || next >= count))
                    return ArcLoad::INVALID;
                i = next;
            }
            if (i && state[i] == 1)
                return ArcLoad::INVALID;   // a cycle
            for (i = start; i && state[i] == 1; i = Entry(i).alloc.nextStream)
                state[i] = 2;
        }
    }

    // Every chain owns its entries alone: a chain is cut where it reaches an
    // unused entry, another file's first entry, an entry an earlier chain
    // holds, or a stream number it already has. Used entries no chain holds
    // are freed. So deleting one file can only ever free its own space.
    {
        TArray<uint32_t> owner;
        owner.SetAlloc(count, count);
        MemZero(owner.Ptr(), size_t(count) * sizeof(uint32_t));
        for (uint32_t firstIndex = ARC_INDEX_FIRST_FILE; firstIndex < count; ++firstIndex) {
            ArcAlloc& head = Entry(firstIndex).alloc;
            if ((head.flags & ARC_ENTRY_FLAGS_ALL) != ARC_ENTRY_FLAGS_ALL)
                continue;
            uint64_t streams[4] = {};
            owner[firstIndex] = firstIndex;
            streams[head.stream >> 6] |= uint64_t(1) << (head.stream & 63);
            uint32_t prev = firstIndex;
            for (uint32_t i = head.nextStream; i; i = Entry(i).alloc.nextStream) {
                const ArcAlloc& a = Entry(i).alloc;
                uint64_t bit = uint64_t(1) << (a.stream & 63);
                if (!(a.flags & ARC_FLAG_ENTRY_USED) || (a.flags & ARC_FLAG_FIRST_STREAM) || owner[i] ||
                    (streams[a.stream >> 6] & bit)) {
                    Entry(prev).alloc.nextStream = 0;
                    ++m_corrections;
                    break;
                }
                owner[i] = firstIndex;
                streams[a.stream >> 6] |= bit;
                prev = i;
            }
        }
        for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
            if ((Entry(i).alloc.flags & ARC_FLAG_ENTRY_USED) && !owner[i]) {
                Entry(i) = ArcEntry{};
                ++m_corrections;
            }
        }
    }

    // Free entries, then free space; overlapping extents reject the table.
    m_freeEntries.Free();
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        if (!(Entry(i).alloc.flags & ARC_FLAG_ENTRY_USED))
            m_freeEntries.Add(i);
    }
    if (!BuildFreeSpace(m_fileSize))
        return ArcLoad::INVALID;
    *generation = Entry(ARC_INDEX_DESCRIPTOR).descriptor.generation;
    return ArcLoad::OK;
}

ArcLoad CArchiveMgr::LoadDirectory(uint64_t offset, uint32_t size, uint32_t crc) {
    if (size % ARC_SLOT_BYTES || size > ARC_MAX_TABLE_BYTES)
        return ArcLoad::INVALID;
    if (offset > m_fileSize || size > m_fileSize - offset)
        return ArcLoad::INVALID;
    uint32_t slotCount = size / ARC_SLOT_BYTES;
    m_slots.SetAlloc(slotCount, slotCount);
    uint32_t chunkBytes = size < ARC_WORK_BUFFER_BYTES ? size : ARC_WORK_BUFFER_BYTES;
    HeapBlock chunk(chunkBytes);
    uint32_t computed = 0;
    uint32_t slot = 0;
    for (uint32_t done = 0; done < size;) {
        uint32_t bytes = size - done < chunkBytes ? size - done : chunkBytes;
        if (!m_syncRead(m_user, offset + done, chunk.data, bytes))
            return ArcLoad::IO_ERROR;
        computed = CrcCompute(computed, chunk.data, bytes);
        for (uint32_t at = 0; at < bytes; at += ARC_SLOT_BYTES)
            ArcDecodeSlot(chunk.data + at, &m_slots[slot++]);
        done += bytes;
    }
    if (computed != crc)
        return ArcLoad::INVALID;

    // Slots that name no possible first entry are dropped here, before
    // anything is sized by the index they hold.
    uint32_t count = EntryCount();
    m_freeSlots.Free();
    for (uint32_t i = 0; i < slotCount; ++i) {
        ArcSlot& s = m_slots[i];
        if (s.fileId != ARC_FILE_ID_UNUSED && (s.mftIndex < ARC_INDEX_FIRST_FILE || s.mftIndex >= count)) {
            LogMsg(LOG_SEVERITY_ERROR, "Entry %u exists in directory but not mft", s.mftIndex);
            s = ArcSlot{ARC_FILE_ID_UNUSED, 0};
            ++m_corrections;
        }
        if (s.fileId == ARC_FILE_ID_UNUSED) {
            if (s.mftIndex) {
                s.mftIndex = 0;
                ++m_corrections;
            }
            m_freeSlots.Add(i);
        }
    }
    m_mftArray.SetAlloc(count, count);
    RebuildHash(false);
    for (uint32_t i = 0; i < slotCount; ++i) {
        const ArcSlot& s = m_slots[i];
        if (s.fileId == ARC_FILE_ID_UNUSED)
            continue;
        if (HashFind(s.fileId))
            return ArcLoad::INVALID;   // an id in two slots
        if (!m_hashUnusedList)
            RebuildHash(true);
        HashLink(s.fileId, i, s.mftIndex);
    }

    // The directory and the table must name the same files.
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < EntryCount(); ++i) {
        bool named = i < m_mftArray.Count() && m_mftArray[i].refCount;
        const ArcAlloc& a = Entry(i).alloc;
        bool isFirst = (a.flags & ARC_ENTRY_FLAGS_ALL) == ARC_ENTRY_FLAGS_ALL;
        if (named && !isFirst) {
            LogMsg(LOG_SEVERITY_ERROR, "Entry %u exists in directory but not mft", i);
            DirDropIndex(i);
            ++m_corrections;
        } else if (!named && isFirst) {
            LogMsg(LOG_SEVERITY_ERROR, "Entry %u exists in mft but not directory", i);
            DeleteStreams(i);
            ++m_corrections;
        }
    }
    return ArcLoad::OK;
}

ArcLoad CArchiveMgr::LoadTables(uint64_t offset, uint64_t size, uint32_t* generation) {
    ResetTables();
    ArcLoad result = LoadMft(offset, size, generation);
    if (result != ArcLoad::OK)
        return result;
    bool anyFile = false;
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < EntryCount() && !anyFile; ++i)
        anyFile = Entry(i).alloc.flags & ARC_FLAG_ENTRY_USED;
    if (anyFile) {
        const ArcAlloc& dir = Entry(ARC_INDEX_DIRECTORY).alloc;
        if (!dir.size || dir.extraBytes)
            return ArcLoad::INVALID;
        result = LoadDirectory(dir.offset, dir.size, dir.crc);
        if (result != ArcLoad::OK)
            return result;
    } else {
        DirClear();
        RebuildHash(false);
    }

    // A trailer longer than its stream cannot be read: the file is damaged.
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < EntryCount(); ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if ((a.flags & ARC_ENTRY_FLAGS_ALL) != ARC_ENTRY_FLAGS_ALL)
            continue;
        bool damaged = false;
        for (uint32_t j = i; j && !damaged; j = Entry(j).alloc.nextStream)
            damaged = Entry(j).alloc.extraBytes > Entry(j).alloc.size;
        if (damaged) {
            LogMsg(LOG_SEVERITY_ERROR, "Entry %u has a trailer longer than its data", i);
            DirDropIndex(i);
            DeleteStreams(i);
            ++m_corrections;
        }
    }
    return ArcLoad::OK;
}

ArcLoad CArchiveMgr::Load() {
    if (m_fileSize < ARC_HEADER_BYTES)
        return ArcLoad::INVALID;
    uint8_t bytes[ARC_HEADER_BYTES];
    if (!m_syncRead(m_user, 0, bytes, sizeof(bytes)))
        return ArcLoad::IO_ERROR;
    ArcHeader& header = m_context.GetHeader();
    if (!ArcHeaderIsValid(bytes)) {
        LogMsg(LOG_SEVERITY_ERROR, "Archive header is not valid");
        header.blockSize = ARC_BLOCK_SIZE;
        m_blockSize = ARC_BLOCK_SIZE;
        return ArcLoad::INVALID;
    }
    ArcDecodeHeader(bytes, &header);
    m_blockSize = header.blockSize;
    bool repairWanted = header.mftOffset > m_fileSize || header.mftSize > m_fileSize - header.mftOffset ||
                        (header.flags & ARC_HEADER_FLAG_REPAIR);
    header.flags &= ~(ARC_HEADER_FLAG_MODIFYING | ARC_HEADER_FLAG_REPAIR);
    m_committedMftOffset = header.mftOffset;
    m_committedMftSize = header.mftSize;

    bool tableFound = false;
    if (header.mftSize) {
        uint32_t generation = 0;
        ArcLoad result = LoadTables(header.mftOffset, header.mftSize, &generation);
        if (result == ArcLoad::IO_ERROR)
            return result;
        tableFound = result == ArcLoad::OK;
        if (tableFound)
            m_committedGeneration = generation;
    }
    if (tableFound && !repairWanted)
        return ArcLoad::OK;
    return Repair(tableFound);
}

// ---------------------------------------------------------------------------
// Creating

bool CArchiveMgr::Create(uint32_t generation) {
    ResetTables();
    m_blockSize = ARC_BLOCK_SIZE;
    m_entryArray.SetAlloc(ARC_MIN_ENTRIES, ARC_MIN_ENTRIES);
    for (ArcEntry& entry : m_entryArray)
        entry = ArcEntry{};
    ArcDescriptor& descriptor = Entry(ARC_INDEX_DESCRIPTOR).descriptor;
    descriptor.signature = ARC_SIGNATURE;
    descriptor.generation = generation;
    descriptor.count = ARC_MIN_ENTRIES;
    for (uint32_t index : {ARC_INDEX_HEADER, ARC_INDEX_MFT, ARC_INDEX_DIRECTORY}) {
        ArcAlloc& a = Entry(index).alloc;
        ASSERT_MSG(!(a.flags & ARC_FLAG_ENTRY_USED) && !a.size, "!(a.flags & FLAG_ENTRY_USED) && !a.size");
        a.flags = ARC_ENTRY_FLAGS_ALL;
    }
    bool result = BuildFreeSpace(0);
    ASSERT(result);
    AllocExtent(ARC_INDEX_HEADER, ARC_HEADER_BYTES, 0, 0);
    uint64_t offset = Entry(ARC_INDEX_HEADER).alloc.offset;
    ASSERT(!offset);
    // What the file held before stays as it is until the new archive's
    // first commit is durable: it is released like the space of any change,
    // so a crash before then leaves the old bytes whole for the next open.
    uint64_t oldEnd = RoundUp(m_fileSize);
    if (oldEnd > m_allocEnd) {
        ReleaseExtent(m_allocEnd, oldEnd - m_allocEnd);
        m_allocEnd = oldEnd;
    }

    ArcHeader& header = m_context.GetHeader();
    header.mftOffset = 0;
    header.mftSize = 0;
    header.flags = ARC_HEADER_FLAG_MODIFYING;
    ArcHeaderInit(&header, ARC_BLOCK_SIZE);
    uint8_t bytes[ARC_HEADER_BYTES];
    ArcEncodeHeader(header, bytes);
    if (!m_syncWrite(m_user, 0, bytes, sizeof(bytes))) {
        LogMsg(LOG_SEVERITY_ERROR, "Archive header could not be written");
        m_ioFailed = true;
        return false;
    }
    m_committedMftOffset = 0;
    m_committedMftSize = 0;
    m_committedGeneration = 0;
    m_created = true;

    DirClear();
    RebuildHash(false);
    m_dirty = true;
    ASSERT_MSG(m_writeState == ARCHIVE_STATE_READY, "m_writeState == STATE_READY");
    Commit();
    return true;
}

uint32_t CArchiveMgr::Open(uint64_t fileSize, bool writable) {
    m_fileSize = fileSize;
    m_writable = writable;
    ArcLoad result = Load();
    if (result == ArcLoad::IO_ERROR) {
        LogMsg(LOG_SEVERITY_ERROR, "Archive could not be read");
        return ARCHIVE_OPEN_IO_ERROR;
    }
    if (result == ArcLoad::OK) {
        // Mended inconsistencies go to disk with the next commit; when the
        // load had nothing else to commit, that is now.
        if (m_writable && m_corrections && !m_fileChecked && !m_dirty && m_writeState == ARCHIVE_STATE_READY) {
            BeginModification();
            Commit();
        }
        return ARCHIVE_OPEN_OK;
    }
    if (!writable)
        return ARCHIVE_OPEN_FAILED;

    // A new archive starts past every file table still in the old bytes, so
    // that a later search for tables can never prefer one of them to ours.
    uint32_t generation = 0;
    if ((!m_scanned || m_blockSize != ARC_BLOCK_SIZE) && m_fileSize >= ARC_HEADER_BYTES) {
        m_blockSize = ARC_BLOCK_SIZE;
        HeapBlock buffer(m_fileSize < ARC_WORK_BUFFER_BYTES ? size_t(m_fileSize) : ARC_WORK_BUFFER_BYTES);
        uint32_t numerator = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        bool found = false;
        result = ScanForTables(buffer.data, &numerator, 0, &offset, &size, &generation, &found);
        if (result == ArcLoad::IO_ERROR) {
            LogMsg(LOG_SEVERITY_ERROR, "Archive could not be read");
            return ARCHIVE_OPEN_IO_ERROR;
        }
        if (!found)
            generation = 0;
    }
    return Create(generation) ? ARCHIVE_OPEN_OK : ARCHIVE_OPEN_IO_ERROR;
}

// ---------------------------------------------------------------------------
// Interface

uint32_t ArchiveMgrOpen(uint64_t fileSize, bool writable, ArcFlushFn flush, ArcReadFn asyncRead,
                        ArcReadFn syncRead, ArcProgressFn progress, ArcBarrierFn barrier,
                        ArcWriteFn write, ArcWriteFn syncWrite, void* user, CArchiveMgr** archive) {
    ASSERT(archive);
    ASSERT(syncRead);
    ASSERT(!writable || (flush && barrier && write && syncWrite));
    CArchiveMgr* store = new (MEM_ALLOC(sizeof(CArchiveMgr))) CArchiveMgr;
    store->m_flush = flush;
    store->m_asyncRead = asyncRead;
    store->m_syncRead = syncRead;
    store->m_progress = progress;
    store->m_barrier = barrier;
    store->m_write = write;
    store->m_syncWrite = syncWrite;
    store->m_user = user;
    *archive = store;
    uint32_t result = store->Open(fileSize, writable);
    // A repair that found no table (a new archive takes the file's place)
    // or stopped at a failed read has not said it ended.
    if (store->m_progressOpen)
        store->ReportProgress(store->m_progressDenominator, store->m_progressDenominator);
    if (result != ARCHIVE_OPEN_OK) {
        store->~CArchiveMgr();
        MemFree(store);
        *archive = nullptr;
    }
    return result;
}

void ArchiveMgrClose(CArchiveMgr* archive, uint64_t* allocationEnd) {
    ASSERT(archive);
    if (allocationEnd)
        *allocationEnd = archive->m_allocEnd;
    archive->~CArchiveMgr();
    MemFree(archive);
}

void ArchiveMgrNotify(CArchiveMgr* archive, uint32_t code, bool succeeded) {
    ASSERT(archive);
    archive->Notify(code, succeeded);
}

void ArchiveMgrRequestRepair(CArchiveMgr* archive) {
    ASSERT(archive);
    archive->m_context.GetHeader().flags |= ARC_HEADER_FLAG_REPAIR;
    if (archive->m_writeState == ARCHIVE_STATE_READY && archive->m_writable)
        archive->WriteHeaderTail();
}

void ArchiveMgrGetStatus(CArchiveMgr* archive, ArchiveMgrStatus* status) {
    ASSERT(archive);
    *status = ArchiveMgrStatus{};
    status->generation = archive->EntryCount() ? archive->Entry(ARC_INDEX_DESCRIPTOR).descriptor.generation : 0;
    status->committedGeneration = archive->m_committedGeneration;
    status->writeState = archive->m_writeState;
    status->dirty = archive->m_dirty;
    status->ioFailed = archive->m_ioFailed;
    status->commitsDurable = archive->m_commitsDurable;
    status->commitsFailed = archive->m_commitsFailed;
    status->allocationEnd = archive->m_allocEnd;
    status->entryCount = archive->EntryCount();
    status->created = archive->m_created;
    status->scanned = archive->m_scanned;
    status->fileChecked = archive->m_fileChecked;
    status->repairIncomplete = archive->m_repairIncomplete;
    status->filesDeleted = archive->m_filesDeleted;
    status->corrections = archive->m_corrections;
}
