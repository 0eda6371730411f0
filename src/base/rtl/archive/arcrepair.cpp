// The repair of a damaged archive: the tables found again by scanning the
// file, or a new archive in its place, and every stream checked.
#include "core/error/error.h"
#include "base/rtl/archive/arcmgr_internal.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"

// ---------------------------------------------------------------------------
// Repair

ArcLoad CArchiveMgr::ScanForTables(uint8_t* buffer, uint32_t* numerator, uint32_t denominator,
                                   uint64_t* bestOffset, uint64_t* bestSize, uint32_t* bestGeneration,
                                   bool* found) {
    *found = false;
    // LoadTables replaces what is in memory for every candidate tried, so this flag tells whether
    // the tables there now are the best ones. With generations 7, 9 and 8 found in that order, 9
    // displaces 7, then 8 is loaded but is not newer, and the flag ends up false.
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
        // Tables are looked for only at block boundaries. The last piece may be short, so a
        // position counts only if a full entry still fits behind it.
        for (uint32_t at = 0; at < bytes && bytes - at >= ARC_ENTRY_BYTES; at += m_blockSize) {
            const uint8_t* p = buffer + at;
            uint32_t count = EndianLoad32(p + 12);
            // This cheap test of the first entry spares a full load for blocks that cannot start a
            // table.
            if (EndianLoad32(p) != ARC_SIGNATURE || EndianLoad32(p + 8) || count < ARC_MIN_ENTRIES)
                continue;
            uint64_t offset = pieceStart + at;
            uint64_t size = uint64_t(count) * ARC_ENTRY_BYTES;
            uint32_t generation = 0;
            ArcLoad result = LoadTables(offset, size, &generation);
            // A read error ends the whole scan instead of skipping the candidate, because the
            // unreadable table might be the newest one.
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

// Reads every used stream and compares its CRC with the stored one. One damaged stream costs the
// whole file: all its streams and every id that refers to it go.
ArcLoad CArchiveMgr::CheckFiles(uint8_t* buffer, uint32_t* numerator, uint32_t denominator,
                                uint32_t denomScanFiles) {
    m_fileChecked = true;
    uint32_t count = EntryCount();
    // Each entry's predecessor in its chain, to find a damaged stream's file.
    TArray<uint32_t> prev;
    // Zero means no predecessor, which works because index 0 also ends a chain.
    prev.SetAlloc(count, count);
    MemZero(prev.Ptr(), size_t(count) * sizeof(uint32_t));
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < count; ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if ((a.flags & ARC_FLAG_ENTRY_USED) && a.nextStream)
            prev[a.nextStream] = i;
    }

    uint32_t done = 0;
    // EntryCount() is read afresh on each pass, since DeleteStreams can cut entries off the end of
    // the table. The fixed count only sizes prev and bounds the walk back.
    for (uint32_t i = ARC_INDEX_FIRST_FILE; i < EntryCount(); ++i) {
        const ArcAlloc& a = Entry(i).alloc;
        if (!(a.flags & ARC_FLAG_ENTRY_USED))
            continue;
        // Spreads the reports evenly over the entries. With 10 steps and 1000 entries, the second
        // report needs 6553 <= i * 65536 / 1000, which first holds at entry 100.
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
        // Walks back to the head of the chain. The step limit ends the walk even if damaged links
        // form a ring.
        for (uint32_t steps = 0; firstIndex && !(Entry(firstIndex).alloc.flags & ARC_FLAG_FIRST_STREAM) && steps < count;
             ++steps)
            firstIndex = prev[firstIndex];
        if (!ALWAYS(firstIndex && (Entry(firstIndex).alloc.flags & ARC_FLAG_FIRST_STREAM)))
            continue;
        // The ids must go before the entries. Otherwise the directory would still point at indices
        // that NewEntry can hand to another file.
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
    // The scan steps by blocks from the start of each piece, so pieces must begin on block
    // boundaries for it to meet every block.
    ASSERT(!(bufferSize % blockSize));
    // No read is larger than the file: a small file needs no more.
    HeapBlock buffer(m_fileSize < bufferSize ? size_t(m_fileSize) : bufferSize);

    uint64_t mib = (m_fileSize + ARC_WORK_BUFFER_BYTES - 1) / ARC_WORK_BUFFER_BYTES;
    // The cap keeps the sum of both progress parts, at most 0x20000000, well within 32 bits.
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
        // The table just found becomes the committed one, in the manager's own state and in the
        // header alike.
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
    // A read-only archive keeps the repaired tables in memory only. Otherwise the repair flag, if
    // needed, is set before the commit.
    if (m_writable) {
        if (m_repairIncomplete)
            m_context.GetHeader().flags |= ARC_HEADER_FLAG_REPAIR;
        BeginModification();
        Commit();
    }
    return ArcLoad::OK;
}
