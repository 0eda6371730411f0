// Opening an archive (load, repair, create) and committing its changes.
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

// Frees a heap block when it goes out of scope.
struct HeapBlock {
    explicit HeapBlock(size_t bytes) : data(static_cast<uint8_t*>(MEM_ALLOC(bytes ? bytes : 1))) {}
    ~HeapBlock() { MemFree(data); }
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    uint8_t* data;
};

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
// Repair

ArcLoad CArchiveMgr::ScanForTables(uint8_t* buffer, uint32_t* numerator, uint32_t denominator,
                                   uint64_t* bestOffset, uint64_t* bestSize, uint32_t* bestGeneration,
                                   bool* found) {
    *found = false;
    bool bestInMemory = false;
    for (uint64_t pieceStart = 0; pieceStart < m_fileSize; pieceStart += ARC_WORK_BUFFER_BYTES) {
        if (denominator) {
            ReportProgress(*numerator, denominator);
            ++*numerator;
        }
        uint64_t left = m_fileSize - pieceStart;
        uint32_t bytes = uint32_t(left < ARC_WORK_BUFFER_BYTES ? left : ARC_WORK_BUFFER_BYTES);
        if (!m_syncRead(m_user, pieceStart, buffer, bytes))
            return ArcLoad::IO_ERROR;
        for (uint32_t at = 0; at < bytes && bytes - at >= ARC_ENTRY_BYTES; at += m_blockSize) {
            const uint8_t* p = buffer + at;
            uint32_t count = EndianLoad32(p + 12);
            if (EndianLoad32(p) != ARC_SIGNATURE || EndianLoad32(p + 8) || count < ARC_MIN_ENTRIES)
                continue;
            uint64_t offset = pieceStart + at;
            uint64_t size = uint64_t(count) * ARC_ENTRY_BYTES;
            uint32_t generation = 0;
            ArcLoad result = LoadTables(offset, size, &generation);
            if (result == ArcLoad::IO_ERROR)
                return result;
            bestInMemory = false;
            if (result != ArcLoad::OK)
                continue;
            if (!*found || (generation != *bestGeneration && ArcGenerationIsNewer(generation, *bestGeneration))) {
                *found = true;
                *bestOffset = offset;
                *bestSize = size;
                *bestGeneration = generation;
                bestInMemory = true;
            }
        }
    }
    if (!*found)
        return ArcLoad::INVALID;
    if (!bestInMemory) {
        uint32_t generation = 0;
        ArcLoad result = LoadTables(*bestOffset, *bestSize, &generation);
        if (result == ArcLoad::IO_ERROR)
            return result;
        // The same bytes loaded a moment ago.
        if (!ALWAYS(result == ArcLoad::OK))
            return ArcLoad::INVALID;
    }
    return ArcLoad::OK;
}

ArcLoad CArchiveMgr::CheckFiles(uint8_t* buffer, uint32_t* numerator, uint32_t denominator,
                                uint32_t denomScanFiles) {
    m_fileChecked = true;
    uint32_t count = EntryCount();
    // Each entry's predecessor in its chain, to find a damaged stream's file.
    TArray<uint32_t> prev;
    prev.SetAlloc(count, count);
    MemZero(prev.Ptr(), size_t(count) * sizeof(uint32_t));
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if ((a.flags & ARC_FLAG_ENTRY_USED) && a.nextStream)
            prev[a.nextStream] = i;
    }

    uint32_t done = 0;
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < EntryCount(); ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if (!(a.flags & ARC_FLAG_ENTRY_USED))
            continue;
        if (uint64_t(done) * 65536 / denomScanFiles <= uint64_t(i) * 65536 / EntryCount()) {
            ReportProgress(*numerator, denominator);
            ++*numerator;
            ++done;
        }

        uint32_t crc = 0;
        bool readFailed = false;
        if (a.offset <= m_fileSize && a.size <= m_fileSize - a.offset) {
            for (uint32_t at = 0; at < a.size;) {
                uint32_t bytes = a.size - at < ARC_WORK_BUFFER_BYTES ? a.size - at : ARC_WORK_BUFFER_BYTES;
                if (!m_syncRead(m_user, a.offset + at, buffer, bytes)) {
                    readFailed = true;
                    break;
                }
                crc = CrcCompute(crc, buffer, bytes);
                at += bytes;
            }
        }
        if (readFailed) {
            // Not corruption: the stream stays, and the next open looks again.
            LogMsg(LOG_SEVERITY_ERROR, "Archive entry %u could not be read; it is checked again at the next open", i);
            m_repairIncomplete = true;
            continue;
        }
        if (crc == a.crc)
            continue;

        uint32_t firstIndex = i;
        for (uint32_t steps = 0; firstIndex && !(Entry(firstIndex).alloc.flags & ARC_FLAG_FIRST_STREAM) && steps < count;
             ++steps)
            firstIndex = prev[firstIndex];
        if (!ALWAYS(firstIndex && (Entry(firstIndex).alloc.flags & ARC_FLAG_FIRST_STREAM)))
            continue;
        DirDropIndex(firstIndex);
        DeleteStreams(firstIndex);
        ++m_filesDeleted;
    }
    return ArcLoad::OK;
}

ArcLoad CArchiveMgr::Repair(bool tableFound) {
    LogMsg(LOG_SEVERITY_WARNING, "Repairing corrupt archive");
    uint32_t bufferSize = ARC_WORK_BUFFER_BYTES;
    uint32_t blockSize = m_blockSize;
    ASSERT(!(bufferSize % blockSize));
    // No read is larger than the file: a small file needs no more.
    HeapBlock buffer(m_fileSize < bufferSize ? size_t(m_fileSize) : bufferSize);

    uint64_t mib = (m_fileSize + ARC_WORK_BUFFER_BYTES - 1) / ARC_WORK_BUFFER_BYTES;
    uint32_t m = uint32_t(mib < 0x10000000 ? mib : 0x10000000);
    uint32_t progressDenomForScanMft = tableFound ? 0 : m;
    uint32_t progressDenomForScanFiles = m < 10 ? 10 : m;
    uint32_t denominator = progressDenomForScanMft + progressDenomForScanFiles;
    uint32_t numerator = 0;

    if (!tableFound) {
        m_scanned = true;
        uint64_t offset = 0;
        uint64_t size = 0;
        uint32_t generation = 0;
        bool found = false;
        ArcLoad result = ScanForTables(buffer.data, &numerator, denominator, &offset, &size, &generation, &found);
        if (result != ArcLoad::OK)
            return result;
        m_committedGeneration = generation;
        m_committedMftOffset = offset;
        m_committedMftSize = uint32_t(size);
        ArcHeader& header = m_context.GetHeader();
        header.mftOffset = offset;
        header.mftSize = uint32_t(size);
    }

    ArcLoad result = CheckFiles(buffer.data, &numerator, denominator, progressDenomForScanFiles);
    if (result != ArcLoad::OK)
        return result;
    ReportProgress(denominator, denominator);
    if (m_writable) {
        if (m_repairIncomplete)
            m_context.GetHeader().flags |= ARC_HEADER_FLAG_REPAIR;
        BeginModification();
        Commit();
    }
    return ArcLoad::OK;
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
// Commits

void CArchiveMgr::WriteHeaderTail() {
    if (m_ioFailed)
        return;
    uint8_t tail[ARC_HEADER_TAIL_BYTES];
    ArcEncodeHeaderTail(m_context.GetHeader(), tail);
    Write(ARC_HEADER_TAIL_OFFSET, tail, sizeof(tail));
}

void CArchiveMgr::BeginModification() {
    ASSERT(m_writable);
    ASSERT(!m_dirty);
    m_dirty = true;
    if (m_writeState == ARCHIVE_STATE_READY) {
        ArcHeader& header = m_context.GetHeader();
        ASSERT(!header.IsModificationInProgress());
        header.flags |= ARC_HEADER_FLAG_MODIFYING;
        WriteHeaderTail();
    }
}

void CArchiveMgr::Commit() {
    ASSERT(m_dirty);
    ASSERT_MSG(m_writeState == ARCHIVE_STATE_READY, "m_writeState == STATE_READY");
    ASSERT(m_context.GetHeader().IsModificationInProgress());
    // After a failed write or flush nothing more is claimed durable: the
    // file keeps its last committed table, and the changes stay pending.
    if (m_ioFailed)
        return;
    m_dirty = false;
    m_waitingFrees.MoveRange(&m_pendingFrees, nullptr, nullptr, LIST_LINK_BEFORE);

    // Directory.
    uint32_t slotBytes = m_slots.Count() * ARC_SLOT_BYTES;
    {
        HeapBlock image(slotBytes);
        for (uint32_t i = 0; i < m_slots.Count(); ++i)
            ArcEncodeSlot(m_slots[i], image.data + size_t(i) * ARC_SLOT_BYTES);
        AllocExtent(ARC_INDEX_DIRECTORY, slotBytes, 0, CrcCompute(0, image.data, slotBytes));
        if (slotBytes)
            Write(Entry(ARC_INDEX_DIRECTORY).alloc.offset, image.data, slotBytes);
    }

    // Descriptor.
    ArcEntry& descriptor = Entry(ARC_INDEX_DESCRIPTOR);
    ASSERT_MSG(descriptor.descriptor.signature == ARC_SIGNATURE, "descriptor.descriptor.signature == SIGNATURE");
    descriptor.descriptor.generation = ArcNextGeneration(descriptor.descriptor.generation);
    descriptor.descriptor.count = EntryCount();

    // File table: its checksum leaves out entry 3, which holds it.
    uint32_t count = EntryCount();
    ASSERT(count <= UINT32_MAX / ARC_ENTRY_BYTES);
    uint32_t mftBytes = count * ARC_ENTRY_BYTES;
    HeapBlock image(mftBytes);
    for (uint32_t i = 0; i < count; ++i)
        ArcEncodeEntry(Entry(i), i, image.data + size_t(i) * ARC_ENTRY_BYTES);
    uint32_t crc = CrcCompute(0, image.data, ARC_INDEX_MFT * ARC_ENTRY_BYTES);
    crc = CrcCompute(crc, image.data + (ARC_INDEX_MFT + 1) * ARC_ENTRY_BYTES, mftBytes - (ARC_INDEX_MFT + 1) * ARC_ENTRY_BYTES);
    AllocExtent(ARC_INDEX_MFT, mftBytes, 0, crc);
    ArcEncodeEntry(Entry(ARC_INDEX_MFT), ARC_INDEX_MFT, image.data + ARC_INDEX_MFT * ARC_ENTRY_BYTES);
    Write(Entry(ARC_INDEX_MFT).alloc.offset, image.data, mftBytes);

    ArcHeader& header = m_context.GetHeader();
    header.mftOffset = Entry(ARC_INDEX_MFT).alloc.offset;
    header.mftSize = mftBytes;
    m_writeState = ARCHIVE_STATE_WAIT_FLUSH;
    m_flush(m_user);
}

void CArchiveMgr::CommitFailed() {
    LogMsg(LOG_SEVERITY_ERROR, "Archive commit failed: the file keeps generation %u", m_committedGeneration);
    ++m_commitsFailed;
    m_writeState = ARCHIVE_STATE_READY;
    m_dirty = true;
    // The table in force on disk still names these extents.
    m_pendingFrees.MoveRange(&m_waitingFrees, nullptr, nullptr, LIST_LINK_AFTER);
    ArcHeader& header = m_context.GetHeader();
    header.mftOffset = m_committedMftOffset;
    header.mftSize = m_committedMftSize;
}

void CArchiveMgr::Notify(uint32_t code, bool succeeded) {
    if (!succeeded && code != ARCHIVE_NOTIFY_READ) {
        if (!m_ioFailed)
            LogMsg(LOG_SEVERITY_ERROR, "Archive %s failed", code == ARCHIVE_NOTIFY_WRITE ? "write" : "flush");
        m_ioFailed = true;
    }
    if (m_writeState == ARCHIVE_STATE_WAIT_FLUSH && code == ARCHIVE_NOTIFY_FLUSH) {
        // The new tables may not be on disk: the header must not name them.
        if (m_ioFailed) {
            CommitFailed();
            return;
        }
        WriteHeaderTail();
        m_writeState = ARCHIVE_STATE_WAIT_BARRIER;
        m_flush(m_user);
        m_barrier(m_user);
    } else if (m_writeState == ARCHIVE_STATE_WAIT_BARRIER && code == ARCHIVE_NOTIFY_BARRIER) {
        if (m_ioFailed) {
            CommitFailed();
            return;
        }
        ReleaseRecords(&m_waitingFrees);
        m_writeState = ARCHIVE_STATE_READY;
        ArcHeader& header = m_context.GetHeader();
        m_committedMftOffset = header.mftOffset;
        m_committedMftSize = header.mftSize;
        m_committedGeneration = Entry(ARC_INDEX_DESCRIPTOR).descriptor.generation;
        ++m_commitsDurable;
        if (!m_dirty) {
            header.flags &= ~ARC_HEADER_FLAG_MODIFYING;
            WriteHeaderTail();
        } else if (m_autoCommit) {
            Commit();
        }
    }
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
