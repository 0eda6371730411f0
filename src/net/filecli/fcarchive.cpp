// The archive writer. One work record per file the file client asked about
// and the archive does not hold, kept in two lists ordered by priority and
// arrival: the background list, walked on the timer thread, and the
// foreground list, walked once per frame on the client context for the
// files whose expansion must run there.
//
// Each list holds one marker per priority; a priority's records follow its
// marker: [M2 r r][M1 r][M0 r r r]. A walk leaves the lock while it works on
// a record and keeps its place with a cursor record of its own.
//
// Downloads that are not due yet are parked as stream 255 of their file id,
// so that neither memory grows nor anything is lost when the program stops:
// the next run's check finds them there.
#include "net/filecli/fcarchive.h"

#include "net/filecli/filecli_internal.h"

#include "base/compress/compress.h"
#include "base/file/exefile.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

// Marks an id under which an older version is kept back, so that a later download can be a delta
// against it. Code that compares ids masks the bit off first, as FcArchiveCheck does with lo &
// ~OLD.
constexpr uint32_t OLD = FCDEP_OLD_VERSION_BIT;
constexpr uint32_t STREAM_CONTENT = 0;
constexpr uint32_t STREAM_SAVED = 255;
// Stands until Process has asked the expansion for the kind of the data. FcArchiveReceived sets it
// again, because new data may be of another kind.
constexpr uint32_t KIND_UNKNOWN = 0x80000000u;
// The expansion must run on the client context. Process answers WORK_TO_CLIENT for such a record
// anywhere else, or parks it on disk when no client context is set.
constexpr uint32_t KIND_CLIENT = 0x1;
// The record is not expanded while the writer's defer mode is on; Walk stops in front of it once
// its kind is known.
constexpr uint32_t KIND_DEFER = 0x2;
constexpr uint32_t LIST_FG = 0;
constexpr uint32_t LIST_BG = 1;   // THREAD_BG
// Ids up to this are local state, never content the prune may move.
constexpr uint32_t PRUNE_KEEP_MAX = 8191;

// Walk and process answers.
enum : uint32_t { WORK_STOP = 0, WORK_DONE = 1, WORK_WAIT = 2, WORK_TO_CLIENT = 3 };
// A walk answers WORK_STOP, WORK_WAIT or this: a record was finished.
constexpr uint32_t WALK_FINISHED = 3;

// One wanted file. The lists and the pending map point to the same record, and Finish is where it
// leaves both and is deleted. Fields that other threads look at change under the writer's lock;
// while busy is set, the thread that set it may work on the record without the lock.
struct WorkRecord {
    uint32_t fileId = 0;   // 0 for markers and cursors
    WorkRecord* prev = nullptr;
    WorkRecord* next = nullptr;
    uint32_t list = 0;
    bool linked = false;
    uint32_t priority = 0;
    uint32_t baseId = 0;
    uint32_t deltaBaseId = 0;
    uint32_t deltaFileOpened = 0;
    // Nonzero while stream 255 is open for reading. FcArchiveReceived refuses data during that
    // time, since the saved copy is already being read back.
    uint32_t savedFileOpened = 0;
    // Stream 255 of the file id holds the download. With data null this tells Process to load it
    // from there, and with data set it tells SaveToDisk that the memory can simply be freed.
    bool savedDataOnDisk = false;
    bool busy = false;   // a walk works on it outside the lock
    // CRC of the expanded content followed by the file id as four little-endian bytes, compared in
    // Decompress.
    uint32_t checkValue = 0;
    uint32_t outputBytes = 0;
    // Zero means that data is already expanded and outputBytes long, so Process skips Decompress.
    // The same rule holds for the saved trailer.
    uint32_t compressedBytes = 0;
    // State of an expansion that is done in steps; non-null between two steps. While it is set,
    // Write does not repeat its opening deletes, and a drain runs the expansion to its end instead
    // of parking the download.
    void* incrementalBloat = nullptr;
    uint8_t* data = nullptr;
    // The download as the server compressed it, kept beside its checked
    // output when the archive can store it as its compressed form (no old
    // version was needed to expand it, and it saves the trailer's bytes).
    uint8_t* packed = nullptr;
    uint32_t packedBytes = 0;
    uint32_t kind = KIND_UNKNOWN;
};

// The markers are members of the list and are linked into it, so the list must stay at one
// address; the writer globals are allocated once and not freed.
struct WorkList {
    WorkRecord* head = nullptr;
    WorkRecord* tail = nullptr;
    WorkRecord markers[FILECLI_NUM_PRIORITY];
};

struct WriterGlobals {
    Lock lock;
    const FileCliArchive* archive = nullptr;
    const FileCliExpansion* expansion = nullptr;
    WorkList lists[2];
    // Index by file id of the records in both lists. A record is entered when FcArchiveCheck links
    // it and erased in Finish just before it is unlinked.
    std::unordered_map<uint32_t, WorkRecord*> pending;
    // Lowest priority a walk works on. Downloads that arrive below it go straight to disk in
    // FcArchiveReceived.
    uint32_t threshold = 0;
    bool defer = false;
    // Null means there is nowhere to run client work, so Process parks such files on disk instead
    // of moving them to the foreground list.
    PropContext* clientContext = nullptr;
    bool closeHandlerAdded = false;
    ExeTimer* timer = nullptr;
    // Held by whoever walks either list, so that two walks do not run at once even though Walk
    // leaves the lock. It is not the busy flag of a record, which covers that one record.
    std::atomic<bool> busy{false};
    WriterGlobals();
};

WriterGlobals& W() {
    static WriterGlobals* s_writer = new WriterGlobals;
    return *s_writer;
}

// --- Lists ---------------------------------------------------------------

void Unlink(WorkRecord* rec) {
    ASSERT(rec->linked);
    // The record names its own list, so callers need not know which one it is in. The two
    // assignments below fall back to head or tail when there is no neighbour on that side.
    WorkList& l = W().lists[rec->list];
    (rec->prev ? rec->prev->next : l.head) = rec->next;
    (rec->next ? rec->next->prev : l.tail) = rec->prev;
    rec->prev = rec->next = nullptr;
    rec->linked = false;
}

// A null before appends at the tail. The record must be unlinked first; LinkByPriority sees to
// that for records that move.
void LinkBefore(WorkRecord* rec, uint32_t list, WorkRecord* before) {
    ASSERT(!rec->linked);
    WorkList& l = W().lists[list];
    rec->list = list;
    rec->linked = true;
    rec->next = before;
    rec->prev = before ? before->prev : l.tail;
    (rec->prev ? rec->prev->next : l.head) = rec;
    (before ? before->prev : l.tail) = rec;
}

// At the end of its priority's group: before the next lower marker.
void LinkByPriority(WorkRecord* rec, uint32_t list) {
    if (rec->linked)
        Unlink(rec);
    // The group of priority p ends where marker p - 1 stands. In [M2 a][M1 b][M0 c] a record of
    // priority 1 goes before M0, behind b. Priority 0 has no lower marker, so null sends it to the
    // tail.
    WorkRecord* before = rec->priority ? &W().lists[list].markers[rec->priority - 1] : nullptr;
    LinkBefore(rec, list, before);
}

// Links the markers by hand because LinkBefore calls W(), which is still constructing this object.
// Counting p downwards and appending puts the highest priority at the head, the order that
// LinkByPriority and the threshold test in Walk rely on.
WriterGlobals::WriterGlobals() {
    LockInit(&lock);
    for (uint32_t list = 0; list < 2; ++list)
        for (uint32_t p = FILECLI_NUM_PRIORITY; p-- > 0;) {
            lists[list].markers[p].priority = p;
            WorkList& l = lists[list];
            WorkRecord* m = &l.markers[p];
            m->list = list;
            m->linked = true;
            m->prev = l.tail;
            (l.tail ? l.tail->next : l.head) = m;
            l.tail = m;
        }
}

bool IsWork(const WorkRecord* rec) { return rec->fileId != 0; }

WorkRecord* Find(uint32_t fileId) {
    auto it = W().pending.find(fileId);
    return it == W().pending.end() ? nullptr : it->second;
}

// Asks for a background walk as soon as possible. It does nothing without a timer, that is before
// FcArchiveStart and after FcArchiveStop. Foreground work does not need it, as FcArchiveUpdate
// walks that list itself.
void Wake() {
    if (W().timer)
        ExeTimerSet(W().timer, 0, EXE_TIMER_SET_ONLY_EARLIER);
}

const FileCliArchive* Arc() { return W().archive; }

void Delete(uint32_t fileId) { Arc()->remove(Arc()->user, fileId); }

// The content of id waits under its old-version id.
void KeepOld(uint32_t id) {
    // The link comes before the delete, so the content has its second id before it loses the
    // first.
    Arc()->link(Arc()->user, id | OLD, id);
    Delete(id);
}

// --- Saved downloads ---------------------------------------------------------

void StoreLE(uint8_t* p, uint32_t v) { EndianStore32(p, v); }

// Lock held.
uint8_t* TakePacked(WorkRecord* rec) {
    uint8_t* packed = rec->packed;
    rec->packed = nullptr;
    rec->packedBytes = 0;
    return packed;
}

// Takes the data out of the record under the lock, then writes it without the lock, so the caller
// must keep the record from being finished meanwhile: either busy is set or a walk owns it.
// Without data, or with a copy already on disk, it only frees memory.
void SaveToDisk(WorkRecord* rec) {
    uint8_t* data;
    {
        LockHold hold(&W().lock);
        data = rec->data;
        rec->data = nullptr;
        MemFree(TakePacked(rec));
        if (!data || rec->savedDataOnDisk) {
            MemFree(data);
            return;
        }
    }
    const uint32_t bytes = rec->compressedBytes ? rec->compressedBytes : rec->outputBytes;
    ASSERT(bytes);
    // Rounds up to a multiple of four so the trailer starts aligned: 10 bytes give (10 + 3) & ~3 =
    // 12, with two zero bytes between data and trailer. The true length is not lost, as it follows
    // from the sizes in the trailer.
    const uint32_t padded = (bytes + 3) & ~3u;
    uint8_t* saved = static_cast<uint8_t*>(MEM_ALLOC(padded + FCARCHIVE_TRAILER_BYTES));
    memcpy(saved, data, bytes);
    memset(saved + bytes, 0, padded - bytes);
    // The three words must keep this order: FcArchiveParseSaved reads them back from the end of
    // the stream, at -12, -8 and -4.
    StoreLE(saved + padded, rec->checkValue);
    StoreLE(saved + padded + 4, rec->outputBytes);
    StoreLE(saved + padded + 8, rec->compressedBytes);
    uint32_t opened = 0;
    Arc()->open(Arc()->user, rec->fileId, STREAM_SAVED, FILE_OPEN_WRITE, &opened);
    Arc()->write(Arc()->user, rec->fileId, STREAM_SAVED, saved, padded + FCARCHIVE_TRAILER_BYTES, true, &opened);
    Arc()->close(Arc()->user, rec->fileId, STREAM_SAVED, &opened);
    MemFree(saved);
    MemFree(data);
    // The flag is set only after the stream is closed, so nobody who sees it under the lock tries
    // to read a copy still being written.
    LockHold hold(&W().lock);
    rec->savedDataOnDisk = true;
}

// --- Processing --------------------------------------------------------------

// What a walk does for the file client once it is outside every lock.
struct After {
    bool rerequest = false;
    bool depList = false;      // parse the written list
    uint32_t fileId = 0;
    uint32_t baseId = 0;
    TArray<uint8_t> list;
};

void CloseDelta(WorkRecord* rec) {
    if (rec->deltaFileOpened)
        Arc()->close(Arc()->user, rec->deltaBaseId | OLD, STREAM_CONTENT, &rec->deltaFileOpened);
}

void CloseSaved(WorkRecord* rec) {
    if (rec->savedFileOpened)
        Arc()->close(Arc()->user, rec->fileId, STREAM_SAVED, &rec->savedFileOpened);
}

// Gives up the download and asks for a new one. The disk flag is cleared as well, or Process would
// load the same failing copy again.
void DropData(WorkRecord* rec, After* after) {
    uint8_t* data;
    {
        LockHold hold(&W().lock);
        data = rec->data;
        rec->data = nullptr;
        rec->savedDataOnDisk = false;
        MemFree(TakePacked(rec));
    }
    MemFree(data);
    after->rerequest = true;
}

bool IsDepList(uint32_t baseId) { return baseId == FILECLI_BASEID_DEPLIST || baseId == FILECLI_BASEID_DEPLIST_OLD; }

bool ByBaseId(const FcDepPair& a, const FcDepPair& b) { return a.baseId < b.baseId; }

// A new list that drops base ids deletes their contents. Only a new list
// that passes every check may do so: a list the table would refuse deletes
// nothing.
void DeleteDroppedContents(const uint8_t* oldList, uint32_t oldBytes, const uint8_t* newList, uint32_t newBytes) {
    FcDepPairs olds, news;
    if (FcDepParsePairs(newBytes, newList, &news) || FcDepParsePairs(oldBytes, oldList, &olds))
        return;
    std::sort(olds.Ptr(), olds.Ptr() + olds.Count(), ByBaseId);
    std::sort(news.Ptr(), news.Ptr() + news.Count(), ByBaseId);
    // A sentinel: no base id is greater, so the inner loop stops without testing the count, even
    // when the new list is empty or ends early.
    news.Add({0xFFFFFFFFu, 0xFFFFFFFFu});
    uint32_t n = 0;
    for (uint32_t o = 0; o < olds.Count(); ++o) {
        const FcDepPair& old = olds[o];
        // Both lists are sorted, so n only moves forward. With old base ids 5, 7, 9 and new ones
        // 5, 9, the step for 7 moves n to 9, finds no match and deletes the contents of 7; the
        // step for 9 then matches.
        while (news[n].baseId < old.baseId)
            ++n;
        if (news[n].baseId == old.baseId)
            continue;
        Delete(old.fileId);
        Delete(old.baseId);
        Delete(old.fileId | OLD);
        Delete(old.baseId | OLD);
    }
}

// Replaces the compressed data with its checked expansion. On failure the record is left without
// data and without a disk copy, and the file is requested again. The old version, if one is used,
// must already be open and ready; Process sees to both.
bool Decompress(WorkRecord* rec, After* after) {
    const uint8_t* delta = nullptr;
    uint32_t deltaBytes = 0;
    if (rec->deltaBaseId) {
        ASSERT(rec->deltaFileOpened);
        delta = static_cast<const uint8_t*>(Arc()->lock(Arc()->user, rec->deltaBaseId | OLD, STREAM_CONTENT, &deltaBytes));
    }
    uint8_t* output = static_cast<uint8_t*>(MEM_ALLOC(rec->outputBytes));
    bool good = CmpDecompress(output, rec->outputBytes, rec->data, rec->compressedBytes, deltaBytes ? delta : nullptr,
                              deltaBytes);
    if (good) {
        uint8_t id[4];
        StoreLE(id, rec->fileId);
        // The file id is part of the sum, so content that is intact but belongs to another id
        // fails too.
        good = CrcCompute(CrcCompute(0, output, rec->outputBytes), id, 4) == rec->checkValue;
    }
    // Must run before the unlock below, because delta, the old list, is read straight from the
    // archive's locked memory.
    if (good && delta && IsDepList(rec->baseId))
        DeleteDroppedContents(delta, deltaBytes, output, rec->outputBytes);
    if (delta)
        Arc()->unlock(Arc()->user, delta);
    CloseDelta(rec);
    // Without an old version the download is already in the archive's
    // compressed form: it is kept, and the archive does not compress the
    // content again.
    const bool keep = good && !delta && Arc()->writeCompressed &&
                      rec->compressedBytes + FILECLI_COMPRESSED_TRAILER_BYTES <= rec->outputBytes;
    uint8_t* compressed;
    {
        LockHold hold(&W().lock);
        // The delta is used up: data is now either complete or dropped.
        rec->deltaBaseId = 0;
        compressed = rec->data;
        rec->data = good ? output : nullptr;
        MemFree(TakePacked(rec));
        if (keep) {
            rec->packed = compressed;
            rec->packedBytes = rec->compressedBytes;
            compressed = nullptr;
        }
        if (good)
            rec->compressedBytes = 0;
        else
            rec->savedDataOnDisk = false;
    }
    MemFree(compressed);
    if (!good) {
        MemFree(output);
        LogMsg(LOG_SEVERITY_WARNING, "File %#x:%#x failed its check; fetching it again", rec->fileId, rec->baseId);
        after->rerequest = true;
    }
    return good;
}

// True when the content is in the archive. False covers both an expansion with steps left and one
// that failed; Process answers WORK_WAIT for either, and after a failure the record stays, waiting
// for the new download.
bool Write(WorkRecord* rec, bool defer, bool drain, After* after) {
    // Done once, before the first step. The delete takes the saved stream along with the file, so
    // the disk flag is cleared first and the download now exists in memory only.
    if (!rec->incrementalBloat) {
        ASSERT(!rec->savedFileOpened);
        CloseDelta(rec);
        {
            LockHold hold(&W().lock);
            rec->deltaBaseId = 0;
            rec->savedDataOnDisk = false;
        }
        Delete(rec->fileId);
    }
    TArray<uint8_t> newData;
    bool failed = false;
    const FileCliExpansion* expansion = W().expansion;
    if (expansion) {
        do {
            // A null step makes the expansion run in one go. A non-null one lets it stop partway
            // and leave its state in incrementalBloat. Once begun in steps it must go on with that
            // state, even if defer has been turned off since.
            void** step = (rec->incrementalBloat || defer) ? &rec->incrementalBloat : nullptr;
            expansion->expand(rec->fileId, rec->outputBytes, rec->data, &failed, &newData, step);
        } while (rec->incrementalBloat && drain);
        if (rec->incrementalBloat)
            return false;
    }
    if (failed) {
        LogMsg(LOG_SEVERITY_WARNING, "File %#x:%#x could not be expanded; fetching it again", rec->fileId, rec->baseId);
        DropData(rec, after);
        return false;
    }
    // No new data means the expansion, if there is one, left the content as it was downloaded.
    const void* bytes = newData.Count() ? static_cast<const void*>(newData.Ptr()) : rec->data;
    const uint32_t count = newData.Count() ? newData.Count() : rec->outputBytes;
    uint32_t opened = 0;
    Arc()->open(Arc()->user, rec->fileId, STREAM_CONTENT, FILE_OPEN_WRITE, &opened);
    // The packed form matches rec->data, so it can stand in for the content only when the
    // expansion produced nothing of its own.
    if (rec->packed && !newData.Count())
        Arc()->writeCompressed(Arc()->user, rec->fileId, STREAM_CONTENT, rec->packed, rec->packedBytes,
                               rec->outputBytes, &opened);
    else
        Arc()->write(Arc()->user, rec->fileId, STREAM_CONTENT, bytes, count, false, &opened);
    Arc()->close(Arc()->user, rec->fileId, STREAM_CONTENT, &opened);
    // The older version is no longer needed.
    uint32_t lo, hi;
    // Runs after the new content is closed, so the older one stays until its successor is written.
    // Deleting the highest id changes the range, which is therefore asked for again each time.
    while (Arc()->getLinkRange(Arc()->user, rec->baseId | OLD, &lo, &hi) && hi > rec->fileId)
        Delete(hi);
    // Ties the base id to the new file. FcArchiveCheck counts a file as held only when its link
    // range runs from exactly the base id to the file id.
    if (rec->fileId != rec->baseId) {
        const bool linked = Arc()->link(Arc()->user, rec->baseId, rec->fileId);
        ASSERT_MSG(linked, "result");
    }
    if (IsDepList(rec->baseId)) {
        ASSERT_MSG(!newData.Count(), "!newData.Bytes()");
        after->depList = true;
        after->list.SetCountAlloc(rec->outputBytes, rec->outputBytes);
        // Copied because Finish frees the record's data before RunAfter parses the list.
        memcpy(after->list.Ptr(), rec->data, rec->outputBytes);
    }
    return true;
}

// Reads a saved download back; false when the copy is not valid.
bool LoadSaved(WorkRecord* rec) {
    uint32_t bytes = 0;
    const void* locked = Arc()->lock(Arc()->user, rec->fileId, STREAM_SAVED, &bytes);
    FcArchiveSaved saved;
    const bool valid = FcArchiveParseSaved(bytes, locked, &saved);
    uint8_t* data = nullptr;
    if (valid) {
        data = static_cast<uint8_t*>(MEM_ALLOC(saved.dataBytes));
        memcpy(data, locked, saved.dataBytes);
    }
    // The copy above had to be made first: the locked bytes may not be used after this.
    Arc()->unlock(Arc()->user, locked);
    CloseSaved(rec);
    LockHold hold(&W().lock);
    if (valid) {
        rec->checkValue = saved.checkValue;
        rec->outputBytes = saved.outputBytes;
        rec->compressedBytes = saved.compressedBytes;
        rec->data = data;
    } else {
        rec->savedDataOnDisk = false;
    }
    return valid;
}

// Takes one record through load, decompress, kind and write, as far as it can go now. It is called
// without the lock on a record marked busy. Whatever it achieves is kept in the record, so after
// WORK_WAIT the next walk skips the stages already done.
uint32_t Process(WorkRecord* rec, bool defer, bool drain, After* after) {
    // A drain parks the download instead of expanding it. An expansion already begun goes on
    // below, since SaveToDisk stores the download but not the state of the steps.
    if (drain && !rec->incrementalBloat) {
        SaveToDisk(rec);
        return WORK_DONE;
    }
    if (rec->savedDataOnDisk && !rec->data) {
        if (!rec->savedFileOpened &&
            !Arc()->open(Arc()->user, rec->fileId, STREAM_SAVED, FILE_OPEN_READ, &rec->savedFileOpened)) {
            // The copy went with its file (deleted while it was being
            // saved, or since): nothing else will bring the data, so the
            // file is fetched again rather than waited for.
            LogMsg(LOG_SEVERITY_WARNING, "Saved download of %#x is gone; fetching it again", rec->fileId);
            LockHold hold(&W().lock);
            rec->savedDataOnDisk = false;
            after->rerequest = true;
            return WORK_STOP;
        }
        ASSERT_MSG(rec->savedFileOpened, "savedFileOpened");
        if (!Arc()->isReady(Arc()->user, rec->fileId, STREAM_SAVED))
            return WORK_WAIT;
        if (!LoadSaved(rec)) {
            LogMsg(LOG_SEVERITY_WARNING, "Saved download of %#x is not valid; fetching it again", rec->fileId);
            Delete(rec->fileId);
            after->rerequest = true;
            return WORK_STOP;
        }
    }
    if (rec->compressedBytes && rec->data) {
        if (rec->deltaBaseId && !rec->deltaFileOpened &&
            !Arc()->open(Arc()->user, rec->deltaBaseId | OLD, STREAM_CONTENT, FILE_OPEN_READ, &rec->deltaFileOpened)) {
            LockHold hold(&W().lock);
            // The old version cannot be opened, so decompression is tried without it. If the
            // download did need it, the check in Decompress fails and the file is requested again.
            rec->deltaBaseId = 0;
        }
        if (rec->deltaBaseId && !Arc()->isReady(Arc()->user, rec->deltaBaseId | OLD, STREAM_CONTENT))
            return WORK_WAIT;
        if (!Decompress(rec, after))
            return WORK_STOP;
    }
    if (!rec->data)
        return WORK_STOP;
    if (rec->kind & KIND_UNKNOWN)
        rec->kind = W().expansion ? W().expansion->getKind(rec->outputBytes, rec->data) : 0;
    if (rec->kind & KIND_CLIENT) {
        PropContext* client;
        {
            LockHold hold(&W().lock);
            client = W().clientContext;
        }
        if (!client) {
            // The record is finished with its data on disk, where a later FcArchiveCheck finds the
            // saved stream and makes a new record for it.
            SaveToDisk(rec);
            return WORK_DONE;
        }
        if (PropContextGet() != client)
            return WORK_TO_CLIENT;
    }
    // While defer is on, files of other kinds are still written, but in steps; files with
    // KIND_DEFER stay in memory until the mode changes.
    if (!defer || !(rec->kind & KIND_DEFER))
        return Write(rec, defer, drain, after) ? WORK_DONE : WORK_WAIT;
    return WORK_STOP;
}

// Needs the lock. The record is gone afterwards, so callers must have copied whatever they still
// need from it.
void Finish(WorkRecord* rec) {
    CloseDelta(rec);
    CloseSaved(rec);
    MemFree(rec->data);
    rec->data = nullptr;
    MemFree(TakePacked(rec));
    W().pending.erase(rec->fileId);
    Unlink(rec);
    delete rec;
}

void RunAfter(After* after) {
    if (after->rerequest)
        FileCliRerequest(after->fileId, after->baseId);
    if (after->depList) {
        // A list is committed with what its arrival deleted only once it has
        // passed every check.
        const uint32_t error = FileCliParseDepList(after->baseId, after->list.Count(), after->list.Ptr());
        FileCliCheckCorrupt(after->fileId, after->baseId, error);
    }
}

// Lock held on entry and exit; left around each record's processing.
// The analysis cannot name the lock of W()'s record, which the callers hold.
uint32_t Walk(uint32_t list, bool drain) LOCK_NO_ANALYSIS {
    WriterGlobals& w = W();
    WorkRecord cursor;
    WorkRecord* rec = w.lists[list].head;
    while (rec) {
        if (!IsWork(rec) || rec->busy) {
            rec = rec->next;
            continue;
        }
        // The list runs from high to low priority, so nothing behind this record is due either.
        // With a threshold of 1, the walk over [M2 a][M1 b][M0 c] ends at c.
        if (!drain && (rec->priority < w.threshold || ((rec->kind & KIND_DEFER) && !(rec->kind & KIND_UNKNOWN) &&
                                                      w.defer)))
            return WORK_STOP;
        // Nothing to work on yet: its data have not come.
        if (!rec->data && !rec->savedDataOnDisk && !rec->incrementalBloat) {
            // A record without data is not passed over: those behind it wait, so files are written
            // in list order. A drain waits for nothing and drops the record.
            if (!drain)
                return WORK_STOP;
            Finish(rec);
            return WALK_FINISHED;
        }
        // Neighbours may be unlinked or moved while the lock is left, but the cursor stays in
        // place. It has file id 0, so other code passes over it like a marker. It lives on the
        // stack and must be unlinked on every way out of this round.
        LinkBefore(&cursor, list, rec->next);
        rec->busy = true;
        const bool defer = drain ? false : w.defer;
        After after;
        // Copied now because Finish may delete the record before RunAfter needs the ids.
        after.fileId = rec->fileId;
        after.baseId = rec->baseId;
        LockLeave(&w.lock);
        uint32_t result = Process(rec, defer, drain, &after);
        LockEnter(&w.lock);
        rec->busy = false;
        // A drain must get rid of every record it touches; left in the list, this one would be met
        // again by the caller's loop.
        if (result == WORK_STOP && drain)
            result = WORK_DONE;
        uint32_t answer = WORK_STOP;
        switch (result) {
            case WORK_STOP:
                answer = WORK_STOP;
                break;
            case WORK_DONE:
                Finish(rec);
                answer = WALK_FINISHED;
                break;
            case WORK_WAIT:
                answer = WORK_WAIT;
                break;
            case WORK_TO_CLIENT:
                ASSERT_MSG(list == LIST_BG, "thread == THREAD_BG");
                LinkByPriority(rec, LIST_FG);
                // The place is taken from the cursor, as rec->next now leads into the foreground
                // list.
                rec = cursor.next;
                Unlink(&cursor);
                continue;
            default:
                ASSERT_NO_DEFAULT(result);
        }
        Unlink(&cursor);
        if (after.rerequest || after.depList) {
            // The calls go back into the file client, so they are made without the lock. The
            // answer was fixed beforehand, since the record may be gone.
            LockLeave(&w.lock);
            RunAfter(&after);
            LockEnter(&w.lock);
        }
        return answer;
    }
    return WORK_STOP;
}

// Raises a record and everything it needs; true when a record moved.
bool RaisePriority(FcDepState** state, WorkRecord* rec, uint32_t priority) {
    if (rec->priority >= priority) {
        ASSERT_MSG(rec->linked, "rec->workLink.IsLinked()");
        return false;
    }
    FcDepPairs pairs;
    pairs.Add({rec->fileId, rec->baseId});
    FcDepExpand(&pairs, state, false);
    bool changed = false;
    bool self = false;
    for (uint32_t i = 0; i < pairs.Count(); ++i) {
        self |= pairs[i].fileId == rec->fileId;
        WorkRecord* other = pairs[i].fileId ? Find(pairs[i].fileId) : nullptr;
        if (!other || other->priority >= priority)
            continue;
        other->priority = priority;
        // A busy or foreground record takes the new number but keeps its place. If a busy one is
        // then sent to the foreground, LinkByPriority places it by the raised number.
        if (other->list == LIST_BG && !other->busy)
            LinkByPriority(other, LIST_BG);
        changed = true;
    }
    // A file the list does not name (the list itself, the program) rises alone.
    if (!self && rec->priority < priority) {
        rec->priority = priority;
        if (rec->list == LIST_BG && !rec->busy)
            LinkByPriority(rec, LIST_BG);
        changed = true;
    }
    return changed;
}

// True when the flag was free and now belongs to the caller, who must call GiveBusy. Acquire here
// pairs with release there, so each walker sees what the one before it did.
bool TakeBusy() { return !W().busy.exchange(true, std::memory_order_acquire); }
void GiveBusy() { W().busy.store(false, std::memory_order_release); }

// One background step. If another walk is running it tries again shortly rather than block the
// timer thread. After a finished record or a wait it asks to run again, a little later in defer
// mode; otherwise it stops until Wake.
uint32_t TimerProc(uintptr_t) {
    if (!TakeBusy())
        return 1;
    uint32_t result;
    bool defer;
    {
        LockHold hold(&W().lock);
        result = W().archive ? Walk(LIST_BG, false) : WORK_STOP;
        defer = W().defer;
    }
    GiveBusy();
    // Bit 0 tells a finished record from the rest: WALK_FINISHED is 3 and gives 1, while WORK_STOP
    // (0) and WORK_WAIT (2) give 0.
    FileCliSendUpdate(result & 1);
    if (result == WORK_WAIT || result == WALK_FINISHED)
        return defer ? 1 : 0;
    return EXE_TIMER_STOP;
}

void DrainForeground() {
    // Waits without holding the lock, which the walk that has the flag needs in order to end.
    while (!TakeBusy())
        SysYield();
    {
        LockHold hold(&W().lock);
        for (;;) {
            // Searched from the head each time, because Walk leaves the lock and the list may have
            // changed. Markers stay linked, so an empty list is one without work records, not one
            // without a head.
            WorkRecord* head = W().lists[LIST_FG].head;
            while (head && !IsWork(head))
                head = head->next;
            if (!head)
                break;
            Walk(LIST_FG, true);
        }
    }
    GiveBusy();
    FileCliSendUpdate(true);
}

// The foreground list is emptied while the client context is still set. Once it is null, later
// client work is parked by Process rather than moved to a list nobody walks.
void OnClose(const EventInfo*, const void*) {
    if (W().archive)
        DrainForeground();
    LockHold hold(&W().lock);
    W().clientContext = nullptr;
}

}  // namespace

// A null or too short stream is refused before anything is read. That test also keeps bytes -
// FCARCHIVE_TRAILER_BYTES from wrapping below. The fields of saved may be filled even when the
// answer is false, so use them only after true.
bool FcArchiveParseSaved(uint32_t bytes, const void* data, FcArchiveSaved* saved) {
    if (bytes <= FCARCHIVE_TRAILER_BYTES || !data)
        return false;
    const uint8_t* end = static_cast<const uint8_t*>(data) + bytes;
    saved->checkValue = EndianLoad32(end - 12);
    saved->outputBytes = EndianLoad32(end - 8);
    saved->compressedBytes = EndianLoad32(end - 4);
    // For a download of 10 compressed bytes that expands to 40, this is 10; if it was saved after
    // expansion, the compressed size is 0 and this is 40.
    saved->dataBytes = saved->compressedBytes ? saved->compressedBytes : saved->outputBytes;
    // The sizes are the archive's own, but a damaged copy must not make the
    // writer allocate what no server may send.
    return saved->dataBytes && saved->dataBytes <= bytes - FCARCHIVE_TRAILER_BYTES &&
           saved->outputBytes && saved->outputBytes <= FCARCHIVE_MAX_FILE_BYTES;
}

void FileCliSetExpansion(const FileCliExpansion* expansion) {
    LockHold hold(&W().lock);
    W().expansion = expansion;
}

void FcArchiveSetClientContext() {
    LockHold hold(&W().lock);
    W().clientContext = PropContextGet();
    // Threads without an event context (tools, tests) have no close event:
    // their work of kind bit 0 is parked on disk.
    if (W().clientContext && EventContextGetActive()) {
        EventAddHandler(EVENT_CLOSE, OnClose, 0);
        // Tells FcArchiveStop that OnClose is expected to have cleared the client context by then;
        // without the handler, FcArchiveStop clears it itself.
        W().closeHandlerAdded = true;
    }
}

void FcArchiveStart(const FileCliArchive* archive) {
    LockHold hold(&W().lock);
    W().archive = archive;
    ExeTimerCreate(&W().timer, TimerProc, 0, 0, FileCliGetPropContext());
}

// The order matters: first the timer ends, then the records left in both lists are parked or
// finished, and the archive pointer is cleared last because that work still writes through it.
void FcArchiveStop() {
    ExeTimer* timer;
    {
        LockHold hold(&W().lock);
        // Without a close event the client context simply ends here.
        if (!W().closeHandlerAdded)
            W().clientContext = nullptr;
        ASSERT_MSG(!W().clientContext, "!s_clientContext");
        W().closeHandlerAdded = false;
        timer = W().timer;
        W().timer = nullptr;
    }
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    while (!TakeBusy())
        SysYield();
    {
        LockHold hold(&W().lock);
        for (uint32_t list : {LIST_BG, LIST_FG})
            for (;;) {
                WorkRecord* head = W().lists[list].head;
                while (head && !IsWork(head))
                    head = head->next;
                if (!head)
                    break;
                Walk(list, true);
            }
        ASSERT_MSG(W().pending.empty(), "!s_pending.Head()");
        W().archive = nullptr;
    }
    GiveBusy();
}

// True when the archive holds exactly this version. Otherwise a record exists on return:
// deltaBaseId names the older version a download may build on, or 0, and held says that the data
// are already here or being worked on. Without an archive it answers false and makes no record.
bool FcArchiveCheck(FcDepState** state, uint32_t priority, uint32_t fileId, uint32_t baseId, uint32_t* deltaBaseId,
                    bool* held) {
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    ASSERT_MSG(int32_t(fileId) > 0, "(int) fileId > 0");
    ASSERT_MSG(int32_t(baseId) > 0, "(int) baseId > 0");
    LockHold hold(&W().lock);
    *deltaBaseId = 0;
    *held = false;
    if (!Arc())
        return false;
    if (WorkRecord* rec = Find(fileId)) {
        if (RaisePriority(state, rec, priority))
            Wake();
        *deltaBaseId = rec->deltaBaseId;
        *held = rec->data || rec->savedDataOnDisk || rec->busy || rec->incrementalBloat;
        return false;
    }
    uint32_t lo, hi;
    if (Arc()->fileExists(Arc()->user, fileId, STREAM_CONTENT) && Arc()->getLinkRange(Arc()->user, fileId, &lo, &hi) &&
        lo == baseId && hi == fileId)
        return true;
    uint32_t delta = 0;
    // Tidies the links of this base id until they settle, asking for the range again after each
    // change. Say base 100 is held as 100 to 120 and 150 is wanted: both ids move under their
    // old-version ids, the next round finds the old range, and delta becomes 120.
    for (;;) {
        if (!Arc()->getLinkRange(Arc()->user, baseId, &lo, &hi) &&
            !Arc()->getLinkRange(Arc()->user, baseId | OLD, &lo, &hi))
            break;
        // Ids below the base or, in the next test, above the wanted file do not belong to a usable
        // older version and are deleted.
        if ((lo & ~OLD) < baseId) {
            Delete(lo);
            continue;
        }
        if ((hi & ~OLD) > fileId) {
            Delete(hi);
            continue;
        }
        bool moved = false;
        if (lo != fileId && !(lo & OLD)) {
            KeepOld(lo);
            moved = true;
        }
        if (hi != lo && hi != fileId && !(hi & OLD)) {
            KeepOld(hi);
            moved = true;
        }
        if (moved)
            continue;
        if (hi == fileId)
            break;
        // A link without content cannot serve as a delta.
        if (!Arc()->fileExists(Arc()->user, hi, STREAM_CONTENT)) {
            Delete(hi);
            continue;
        }
        // The delta must be older than the wanted file, and the higher end of the range is
        // preferred as the newer of the two.
        if ((hi & ~OLD) < fileId)
            delta = hi & ~OLD;
        else if ((lo & ~OLD) < fileId)
            delta = lo & ~OLD;
        break;
    }
    WorkRecord* rec = new WorkRecord;
    rec->fileId = fileId;
    rec->baseId = baseId;
    rec->priority = priority;
    rec->deltaBaseId = delta;
    W().pending.emplace(fileId, rec);
    LinkByPriority(rec, LIST_BG);
    *deltaBaseId = delta;
    // An earlier run or a drain parked the download here. It is read back by Process, so the file
    // need not be fetched; below the threshold it stays on disk until the mode changes.
    if (Arc()->fileExists(Arc()->user, fileId, STREAM_SAVED)) {
        rec->savedDataOnDisk = true;
        *held = true;
        if (priority >= W().threshold)
            Wake();
    }
    return false;
}

// Takes ownership of data: it is either freed here or stored in the record.
void FcArchiveReceived(uint32_t fileId, uint32_t deltaBaseId, uint32_t checkValue, uint32_t outputBytes,
                       uint32_t compressedBytes, uint8_t* data) {
    ASSERT_MSG(fileId, "fileId");
    if (data) {
        ASSERT_MSG(outputBytes, "outputBytes");
        ASSERT_MSG(compressedBytes, "compressedBytes");
    }
    bool save = false;
    WorkRecord* rec;
    {
        LockHold hold(&W().lock);
        rec = Arc() ? Find(fileId) : nullptr;
        // A copy for a record that is gone or already has its data (a server
        // answering twice) is not used.
        if (!rec || rec->data || rec->savedDataOnDisk || rec->savedFileOpened || rec->incrementalBloat || rec->busy ||
            !rec->linked) {
            MemFree(data);
            return;
        }
        // The server may have used another old version than the one offered, or none, so the
        // record follows the answer and opens that version instead.
        if (deltaBaseId != rec->deltaBaseId) {
            CloseDelta(rec);
            rec->deltaBaseId = deltaBaseId;
        }
        if (rec->deltaBaseId && !rec->deltaFileOpened)
            Arc()->open(Arc()->user, rec->deltaBaseId | OLD, STREAM_CONTENT, FILE_OPEN_READ, &rec->deltaFileOpened);
        rec->checkValue = checkValue;
        rec->outputBytes = outputBytes;
        rec->compressedBytes = compressedBytes;
        rec->data = data;
        rec->kind = KIND_UNKNOWN;
        // No walk will reach this record under the current threshold, so the download goes to disk
        // now instead of staying in memory. The busy flag keeps walks off the record while the
        // lock is left for the write.
        if (rec->priority < W().threshold) {
            save = true;
            rec->busy = true;
        } else {
            Wake();
        }
    }
    if (save) {
        SaveToDisk(rec);
        LockHold hold(&W().lock);
        rec->busy = false;
    }
}

// Puts all records into group 0 without changing their order, by moving only the markers: [M2
// a][M1 b][M0 c] becomes [M2][M1][M0 a b c].
void FcArchiveDropPriorities() {
    LockHold hold(&W().lock);
    for (auto& entry : W().pending)
        entry.second->priority = 0;
    for (uint32_t list = 0; list < 2; ++list) {
        WorkList& l = W().lists[list];
        for (uint32_t p = 0; p < FILECLI_NUM_PRIORITY; ++p)
            Unlink(&l.markers[p]);
        // Each marker goes before the current head, so counting upwards leaves the highest
        // priority first.
        for (uint32_t p = 0; p < FILECLI_NUM_PRIORITY; ++p)
            LinkBefore(&l.markers[p], list, l.head);
    }
}

void FcArchiveSetMode(uint32_t threshold, bool defer) {
    LockHold hold(&W().lock);
    if (!W().archive)
        return;
    W().threshold = threshold;
    W().defer = defer;
    // A walk that stopped at the old threshold or at a deferred record has to look again under the
    // new mode.
    Wake();
}

// One foreground step, true when it finished a record. If another walk has the flag it returns at
// once, so the client's frame is not held up.
bool FcArchiveUpdate() {
    {
        LockHold hold(&W().lock);
        if (!W().archive)
            return false;
        ASSERT_MSG(W().clientContext, "s_clientContext");
        ASSERT_MSG(W().clientContext == PropContextGet(), "s_clientContext == EventContextGetActive()");
    }
    if (!TakeBusy())
        return false;
    uint32_t result;
    {
        LockHold hold(&W().lock);
        result = Walk(LIST_FG, false);
    }
    GiveBusy();
    FileCliSendUpdate(result & 1);
    return result & 1;
}

// Moves versions that no longer match the dependency list under their old-version ids, where
// FcArchiveCheck finds them as deltas. If the list names 9500 for base 9000 and the archive holds
// 9000 to 9200, both ids move. Files whose base the list does not name are left alone.
void FcArchivePrune() {
    const FileCliArchive* archive;
    {
        LockHold hold(&W().lock);
        archive = Arc();
    }
    if (!archive)
        return;
    // Commits are held back so that the many links and deletes below go to disk together; the
    // switch must be turned on again at the end.
    archive->setAutoCommit(archive->user, false);
    FcDepPairs pairs;
    FcDepListAll(&pairs);
    std::sort(pairs.Ptr(), pairs.Ptr() + pairs.Count(), ByBaseId);
    TArray<ArchiveMgrEnumRecord> records;
    archive->listFiles(archive->user, &records);
    std::sort(records.Ptr(), records.Ptr() + records.Count(),
              [](const ArchiveMgrEnumRecord& a, const ArchiveMgrEnumRecord& b) { return a.lowestId < b.lowestId; });
    {
        LockHold hold(&W().lock);
        uint32_t previous = 0;
        for (uint32_t i = 0; i < records.Count(); ++i) {
            const uint32_t lowest = records[i].lowestId;
            const uint32_t highest = records[i].highestId;
            // The records are sorted by lowest id, so further entries with the same one follow
            // directly and need no second look.
            if ((lowest & OLD) || lowest <= PRUNE_KEEP_MAX || lowest == previous)
                continue;
            previous = lowest;
            // Only the base id counts in ByBaseId, so the zero file id does not affect the search.
            const FcDepPair key{0, lowest};
            const FcDepPair* at = std::lower_bound(pairs.Ptr(), pairs.Ptr() + pairs.Count(), key, ByBaseId);
            if (at == pairs.Ptr() + pairs.Count() || at->baseId != lowest || at->fileId == highest)
                continue;
            KeepOld(lowest);
            if (highest != lowest)
                KeepOld(highest);
        }
    }
    archive->setAutoCommit(archive->user, true);
}
