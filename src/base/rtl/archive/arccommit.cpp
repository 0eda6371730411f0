// Committing an archive's changes: the modification mark, the tables written
// again and the header's tail, in the order the disk completes them.
#include "core/error/error.h"
#include "base/rtl/archive/arcmgr_internal.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/log/log.h"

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

    // The tables this commit replaces are free once the header names the
    // new ones, which is when this commit's frees are released.
    m_waitingFrees.MoveRange(&m_pendingFrees, nullptr, nullptr, LIST_LINK_BEFORE);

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
        // Space freed at the end of the file is given back: the tables were
        // written above what the commit freed (its frees wait until it is
        // durable), so when nothing else is pending they are written once
        // more, into the freed space, as long as that lowers the end. Data
        // never moves, and the tables in force stay until the new ones are.
        const bool lowered = !m_tablesMovedFrom || m_allocEnd < m_tablesMovedFrom;
        m_tablesMovedFrom = 0;
        if (!m_dirty && lowered && TablesCouldMoveDown()) {
            m_tablesMovedFrom = m_allocEnd;
            m_dirty = true;
            Commit();
        } else if (!m_dirty) {
            header.flags &= ~ARC_HEADER_FLAG_MODIFYING;
            WriteHeaderTail();
        } else if (m_autoCommit) {
            Commit();
        }
    }
}
