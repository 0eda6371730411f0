// A first archive writer: one work record per file the file client asked
// about, processed on the timer thread in priority order. It checks each
// download whole (decompression and the check value over the output and the
// file id) before anything reaches the archive, and sends back what fails.
// Saved downloads, delta bases, expansion and the prune come with the full
// writer; until then every request asks for the whole file.
#include "net/filecli/fcarchive.h"

#include "net/filecli/filecli_internal.h"

#include "base/compress/compress.h"
#include "core/error/error.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/crc.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "sys/kernel/sync.h"

#include <algorithm>
#include <vector>

namespace {

struct WorkRecord {
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    uint32_t priority = 0;
    uint32_t order = 0;   // arrival, to keep the order within a priority
    uint32_t checkValue = 0;
    uint32_t outputBytes = 0;
    uint32_t compressedBytes = 0;
    uint8_t* data = nullptr;
    bool processing = false;   // its data are being checked and written
};

struct WriterGlobals {
    SysCriticalSection lock;
    const FileCliArchive* archive = nullptr;
    std::vector<WorkRecord*> pending;
    uint32_t nextOrder = 0;
    ExeTimer* timer = nullptr;
    WriterGlobals() { SysInitializeCriticalSection(&lock); }
};

WriterGlobals& W() {
    static WriterGlobals* s_writer = new WriterGlobals;
    return *s_writer;
}

class WriterLock {
public:
    WriterLock() { SysEnterCriticalSection(&W().lock); }
    ~WriterLock() { SysLeaveCriticalSection(&W().lock); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
};

WorkRecord* Find(uint32_t fileId) {
    for (WorkRecord* rec : W().pending)
        if (rec->fileId == fileId)
            return rec;
    return nullptr;
}

void Remove(WorkRecord* rec) {
    auto& pending = W().pending;
    pending.erase(std::find(pending.begin(), pending.end(), rec));
    MemFree(rec->data);
    delete rec;
}

bool Check(const WorkRecord& rec, const uint8_t* data, uint8_t* output) {
    if (!CmpDecompress(output, rec.outputBytes, data, rec.compressedBytes, nullptr, 0))
        return false;
    const uint8_t id[4] = {uint8_t(rec.fileId), uint8_t(rec.fileId >> 8), uint8_t(rec.fileId >> 16),
                           uint8_t(rec.fileId >> 24)};
    return CrcCompute(CrcCompute(0, output, rec.outputBytes), id, 4) == rec.checkValue;
}

// The record of highest priority, earliest first, that has data.
WorkRecord* NextWithData() {
    WorkRecord* best = nullptr;
    for (WorkRecord* rec : W().pending)
        if (rec->data && (!best || rec->priority > best->priority ||
                          (rec->priority == best->priority && rec->order < best->order)))
            best = rec;
    return best;
}

uint32_t TimerProc(uintptr_t) {
    bool finished = false;
    for (;;) {
        WorkRecord work;
        const FileCliArchive* archive;
        {
            WriterLock hold;
            archive = W().archive;
            WorkRecord* rec = archive ? NextWithData() : nullptr;
            if (!rec)
                break;
            work = *rec;
            rec->data = nullptr;
            rec->processing = true;
        }
        uint8_t* output = static_cast<uint8_t*>(MEM_ALLOC(work.outputBytes));
        const bool good = Check(work, work.data, output);
        MemFree(work.data);
        if (!good) {
            MemFree(output);
            {
                WriterLock hold;
                if (WorkRecord* rec = Find(work.fileId))
                    rec->processing = false;
            }
            LogMsg(LOG_SEVERITY_WARNING, "File %#x:%#x failed its check; fetching it again", work.fileId, work.baseId);
            FileCliRerequest(work.fileId, work.baseId);
            continue;
        }
        bool written = archive->write(archive->user, work.fileId, output, work.outputBytes);
        if (written && work.baseId != work.fileId)
            written = archive->link(archive->user, work.baseId, work.fileId);
        {
            WriterLock hold;
            if (WorkRecord* rec = Find(work.fileId)) {
                rec->processing = false;
                if (written && !rec->data)
                    Remove(rec);
            }
        }
        if (written && (work.baseId == FILECLI_BASEID_DEPLIST || work.baseId == FILECLI_BASEID_DEPLIST_OLD)) {
            const uint32_t error = FileCliParseDepList(work.baseId, work.outputBytes, output);
            FileCliCheckCorrupt(work.fileId, work.baseId, error);
        }
        MemFree(output);
        if (!written)
            FileCliRerequest(work.fileId, work.baseId);
        finished = true;
    }
    FileCliSendUpdate(finished);
    return EXE_TIMER_STOP;
}

void Wake() {
    if (W().timer)
        ExeTimerSet(W().timer, 0, 0);
}

}  // namespace

void FcArchiveSetClientContext() {}

void FcArchiveStart(const FileCliArchive* archive) {
    WriterLock hold;
    W().archive = archive;
    ExeTimerCreate(&W().timer, TimerProc, EXE_TIMER_STOP, 0, FileCliGetPropContext());
}

void FcArchiveStop() {
    ExeTimer* timer;
    {
        WriterLock hold;
        timer = W().timer;
        W().timer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    WriterLock hold;
    while (!W().pending.empty())
        Remove(W().pending.back());
    W().archive = nullptr;
}

bool FcArchiveCheck(FcDepState**, uint32_t priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBaseId,
                    bool* held) {
    ASSERT_MSG(priority < FILECLI_NUM_PRIORITY, "priority < FILECLI_NUM_PRIORITY");
    ASSERT_MSG(int32_t(fileId) > 0, "(int) fileId > 0");
    ASSERT_MSG(int32_t(baseId) > 0, "(int) baseId > 0");
    WriterLock hold;
    *deltaBaseId = 0;
    *held = false;
    if (WorkRecord* rec = Find(fileId)) {
        rec->priority = std::max(rec->priority, priority);
        *held = rec->data != nullptr || rec->processing;
        return false;
    }
    const FileCliArchive* archive = W().archive;
    if (archive && archive->exists(archive->user, fileId))
        return true;
    WorkRecord* rec = new WorkRecord;
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->priority = priority;
    rec->order = W().nextOrder++;
    W().pending.push_back(rec);
    return false;
}

void FcArchiveReceived(uint32_t fileId, uint32_t, uint32_t checkValue, uint32_t outputBytes,
                       uint32_t compressedBytes, uint8_t* data) {
    WriterLock hold;
    WorkRecord* rec = W().archive ? Find(fileId) : nullptr;
    if (!rec || rec->data || rec->processing) {
        // A second copy of a file already on its way into the archive.
        MemFree(data);
        return;
    }
    rec->checkValue = checkValue;
    rec->outputBytes = outputBytes;
    rec->compressedBytes = compressedBytes;
    rec->data = data;
    Wake();
}

void FcArchiveDropPriorities() {
    WriterLock hold;
    for (WorkRecord* rec : W().pending)
        rec->priority = 0;
}

void FcArchiveSetMode(uint32_t, bool) {}

void FcArchivePrune() {}
