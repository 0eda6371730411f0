// Copies between archives: every file of the source that the destination
// lacks, with its streams' stored bytes unchanged.
#include "base/file/exearchive_internal.h"

#include "core/error/error.h"
#include "base/rtl/mem/array.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t COPY_THROTTLE = 0x4000000;
constexpr uint32_t TEMP_ID_BIT = 0x80000000;

// Copies one stream's stored bytes unchanged; an empty stream is copied as
// an empty stream, a damaged one is not copied.
void CopyStream(CExeArchive* src, CExeArchive* dst, uint32_t srcFileId, uint32_t dstFileId, uint32_t stream) {
    ExeFileThrottle();
    // The stored bytes are copied: a kept buffer holds them expanded.
    COpenStream* source = OpenForRead(src, srcFileId, stream, false);
    if (!source)
        return;
    CExeFileBuffer* buffer = LockCurrent(source);
    if (!buffer->corrupt) {
        ASSERT_MSG(!FindStream(dst, dstFileId, stream), "!file");
        auto* file = new COpenStream;
        file->archive = dst;
        file->fileId = dstFileId;
        file->stream = stream;
        dst->AddRef();
        file->AddRef();
        ExeBufferAddRef(buffer);
        file->buffer = buffer;
        ASSERT_MSG(!dst->m_activeFile, "!m_activeFile");
        dst->m_activeFile = file;
        uint32_t entry;
        ArchiveMgrWriteStream(dst->m_archiveMgr, dstFileId, stream, &entry, buffer->Data(), buffer->m_totalBytes,
                              buffer->trailerLength);
        dst->m_activeFile = nullptr;
        dst->modified = true;
        file->Release();
    } else {
        MarkCorrupt(src, source, buffer);
    }
    ExeBufferUnlock(buffer);
    source->Release();
    src->Release();
}

bool ByIdStream(const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) {
    if (a.lowestId != b.lowestId)
        return a.lowestId < b.lowestId;
    return a.stream < b.stream;
}

bool ByOffset(const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) {
    if (a.offset != b.offset)
        return a.offset < b.offset;
    return ByIdStream(a, b);
}

// What the copy does for one file of the source (one group of linked ids).
// The destination keeps whatever it holds: an id it lacks gets the whole
// file, an id it holds alone gets the streams it lacks, and an id it links
// with others names a file of its own, which is left as it is.
struct CopyPlan {
    uint32_t lowestId = 0;        // of the source group: the records' key
    uint32_t sourceId = 0;        // an id of the group the streams are read under
    uint32_t tempId = 0;          // where the whole file gathers (0: no id lacks it)
    std::vector<uint32_t> lacking;   // ids the destination lacks: linked to the whole file
    std::vector<uint32_t> alone;     // ids the destination holds alone
    bool gathered = false;        // the whole file is in place under its ids
};

// Classifies every id of the source group of lowestId against the
// destination. Ids with the top bit are the copy's own temporary ids: a
// source holding one is damaged there, and it is not copied.
void PlanGroup(CExeArchive* src, CExeArchive* dst, uint32_t lowestId, CopyPlan* plan) {
    plan->lowestId = lowestId;
    TArray<uint32_t> ids;
    ArchiveMgrGetLinkedIds(src->m_archiveMgr, lowestId, &ids);
    std::sort(ids.Ptr(), ids.Ptr() + ids.Count());
    for (uint32_t i = 0; i < ids.Count(); ++i) {
        uint32_t id = ids[i];
        if (id == 0 || (id & TEMP_ID_BIT))
            continue;
        if (!plan->sourceId)
            plan->sourceId = id;
        uint32_t lowest, highest;
        if (!ArchiveMgrGetLinkedRange(dst->m_archiveMgr, id, &lowest, &highest))
            plan->lacking.push_back(id);
        else if (lowest == highest)
            plan->alone.push_back(id);
    }
    if (!plan->lacking.empty())
        plan->tempId = plan->lacking.front() | TEMP_ID_BIT;
}

// A copy that stopped may have left part of a file under the temporary id
// that this copy gathers the same file under again: those streams would mix
// into it. Only these ids go; other top-bit ids of the destination are ids
// the program keeps for its old versions, which the source does not name.
void DeleteTemporaries(CExeArchive* dst, const std::vector<CopyPlan>& plans) {
    uint32_t lowest, highest;
    for (const CopyPlan& plan : plans)
        if (plan.tempId && ArchiveMgrGetLinkedRange(dst->m_archiveMgr, plan.tempId, &lowest, &highest))
            ArchiveMgrDelete(dst->m_archiveMgr, plan.tempId);
}

// Once every stream of the file has gone to its temporary id, the ids that
// lacked it take it over, and the temporary id goes.
void GatherGroup(CExeArchive* dst, CopyPlan* plan) {
    plan->gathered = true;
    uint32_t lowest, highest;
    if (!ArchiveMgrGetLinkedRange(dst->m_archiveMgr, plan->tempId, &lowest, &highest))
        return;   // every stream of it was damaged
    for (uint32_t id : plan->lacking)
        ArchiveMgrLink(dst->m_archiveMgr, id, plan->tempId);
    ArchiveMgrDelete(dst->m_archiveMgr, plan->tempId);
}

}  // namespace

void ExeArchiveCopy(CExeArchive* src, CExeArchive* dst, TArray<ArchiveMgrEnumRecord>* srcFiles,
                    ExeArchiveCopyProgress progress, void* user, bool* canceled) {
    ASSERT(src);
    ASSERT(dst);
    ASSERT(progress);
    ASSERT(canceled);
    ASSERT(srcFiles->Count());
    ExeLockHold hold;
    *canceled = false;

    ArchiveMgrEnumRecord* records = srcFiles->Ptr();
    uint32_t count = srcFiles->Count();
    std::sort(records, records + count, ByIdStream);

    // One plan per file; flags bit 0 marks a record copied somewhere, bit 1
    // the last record of its file in offset order, after which the ids that
    // lacked the file take it over. A file's records need not follow each
    // other in offset order, so several files may be gathering at once.
    std::vector<CopyPlan> plans;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count;) {
        plans.emplace_back();
        CopyPlan* plan = &plans.back();
        PlanGroup(src, dst, records[i].lowestId, plan);
        ArchiveMgrEnumRecord* last = nullptr;
        for (; i < count && records[i].lowestId == plan->lowestId; ++i) {
            ArchiveMgrEnumRecord* cur = &records[i];
            cur->flags = 0;
            uint32_t writes = plan->tempId ? 1 : 0;
            for (uint32_t id : plan->alone) {
                uint32_t entry;
                writes += !ArchiveMgrFind(dst->m_archiveMgr, id, cur->stream, &entry);
            }
            if (writes) {
                cur->flags |= 1;
                total += uint64_t(cur->size) * writes;
            }
            if (plan->tempId && (!last || ByOffset(*last, *cur)))
                last = cur;
        }
        if (last)
            last->flags |= 2;
    }
    std::sort(records, records + count, ByOffset);
    auto planOf = [&plans](uint32_t lowestId) {
        return &*std::lower_bound(plans.begin(), plans.end(), lowestId,
                                  [](const CopyPlan& p, uint32_t id) { return p.lowestId < id; });
    };

    // The copy writes, links and deletes streams of the destination.
    dst->CacheClear();
    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, false);
    ExeFileSetThrottle(COPY_THROTTLE);
    DeleteTemporaries(dst, plans);
    uint64_t done = 0;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveMgrEnumRecord* cur = &records[i];
        ASSERT(offset <= cur->offset);
        offset = cur->offset;
        if (!(cur->flags & 1))
            continue;
        CopyPlan* plan = planOf(cur->lowestId);
        if (plan->tempId) {
            CopyStream(src, dst, plan->sourceId, plan->tempId, cur->stream);
            done += cur->size;
        }
        for (uint32_t id : plan->alone) {
            uint32_t entry;
            if (ArchiveMgrFind(dst->m_archiveMgr, id, cur->stream, &entry))
                continue;
            CopyStream(src, dst, plan->sourceId, id, cur->stream);
            done += cur->size;
        }
        if (cur->flags & 2)
            GatherGroup(dst, plan);
        ExeLockLeave();
        bool go = progress(user, done, total);
        ExeLockEnter();
        if (!go) {
            *canceled = true;
            break;
        }
    }
    // A canceled copy leaves no part of a file under a temporary id.
    for (const CopyPlan& plan : plans)
        if (plan.tempId && !plan.gathered)
            ArchiveMgrDelete(dst->m_archiveMgr, plan.tempId);
    ExeFileSetThrottle(0);
    ArchiveMgrSetAutoCommit(dst->m_archiveMgr, true);
    dst->CacheClear();
}
