// The download interface over the file client.
#include "download/download.h"

#include "download/dnarchive.h"
#include "download/dnbloat.h"
#include "download/dntrack.h"

#include "base/os/install/ospatch.h"
#include "base/os/osinstance.h"
#include "base/rtl/log/log.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "net/filecli/filecli.h"

#include <algorithm>
#include <vector>

namespace {

// Marks a tracked request that was not handed to the file client because downloads were suspended.
// CancelList passes over it, and resuming replaces it with a real sequence.
constexpr uint32_t NO_SEQUENCE = 0xFFFFFFFFu;

// Built-in text 11.
constexpr char16_t TEXT_ALREADY_RUNNING[] =
    u"Already Running\n\nAnother copy of Zavrenne is starting or running. Close it and try again.";

// Keeps the ids and flags of a cancelable request, so that DownloadSetSuspended can cancel it and
// later submit it again. The list holding the pointer owns the record.
struct Tracking {
    std::vector<uint32_t> baseIds;
    uint32_t flags = 0;
    uint32_t sequence = NO_SEQUENCE;
};

// The mode's file-client bits: threshold in bits 0-1, defer bit 30, class bit 31.
constexpr uint32_t MODE_BITS[DOWNLOAD_MODES] = {
    1, 2 | 0x40000000u, 2 | 0x40000000u, 1, 2 | 0x40000000u | 0x80000000u,
};

struct Api {
    bool disabled = false;
    // Set by each Submit that reaches the file client and cleared only in Completion, so it stays
    // true until someone asks for progress.
    bool outstanding = false;
    bool suspended = false;
    bool started = false;
    uint32_t mode = 0;
    // Ids gathered while the mode is not 0, all sharing batchFlags. Flush sends them as one
    // request.
    std::vector<uint32_t> batch;
    uint32_t batchFlags = 0;
    std::vector<Tracking*> cancelable;
    std::vector<Tracking*> extra;
    std::vector<DownloadDoneProc> downloaded;
    std::vector<DownloadDoneProc> written;
    std::vector<uint32_t> manifests[DOWNLOAD_MANIFESTS];
    DownloadSplashRunProc splashRun = nullptr;
    DownloadSplashCloseProc splashClose = nullptr;
    bool splashOpen = false;
};

Api s_api;

const FileCliExpansion s_expansion = {DnBloatGetKind, DnBloat};

void FreeList(std::vector<Tracking*>* list) {
    for (Tracking* t : *list)
        delete t;
    list->clear();
}

uint32_t Submit(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    ASSERT_MSG(count && DownloadIsEnabled(), "count && DownloadIsEnabled()");
    ASSERT_MSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) ||
                   (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)),
               "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || (flags & (DOWNLOAD_FLAG_CANCELABLE | "
               "DOWNLOAD_FLAG_CANCELABLE_EXTRA))");
    ASSERT_MSG(!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive(),
               "!(flags & DOWNLOAD_FLAG_LOW_PRIORITY) || !ITrackIsLoadingScreenActive()");
    // While suspended, a cancelable request is not sent, but Track still records it with this
    // marker, so resuming submits it.
    if (s_api.suspended && (flags & (DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_CANCELABLE_EXTRA)))
        return NO_SEQUENCE;
    uint32_t priority = FILECLI_PRIORITY_NORMAL;
    // High priority wins when both priority flags are given.
    if (flags & DOWNLOAD_FLAG_HIGH_PRIORITY)
        priority = FILECLI_PRIORITY_HIGH;
    else if (flags & DOWNLOAD_FLAG_LOW_PRIORITY)
        priority = FILECLI_PRIORITY_LOW;
    if (flags & DOWNLOAD_FLAG_NO_DEPENDS)
        priority |= FILECLI_REQ_NO_DEPENDS;
    if (flags & DOWNLOAD_FLAG_ALL_FILES)
        priority |= FILECLI_REQ_ALL_FILES;
    const uint32_t sequence = FileCliRequestFiles(baseIds, count, priority);
    s_api.outstanding = true;
    return sequence;
}

void Track(uint32_t count, const uint32_t* baseIds, uint32_t flags, uint32_t sequence) {
    std::vector<Tracking*>* list = nullptr;
    // The extra list wins when both flags are set. A request with neither flag is not recorded, so
    // cancelling and suspending do not reach it.
    if (flags & DOWNLOAD_FLAG_CANCELABLE_EXTRA)
        list = &s_api.extra;
    else if (flags & DOWNLOAD_FLAG_CANCELABLE)
        list = &s_api.cancelable;
    if (!list)
        return;
    Tracking* t = new Tracking;
    t->baseIds.assign(baseIds, baseIds + count);
    t->flags = flags;
    t->sequence = sequence;
    list->push_back(t);
}

void Flush() {
    if (s_api.batch.empty())
        return;
    std::vector<uint32_t> batch;
    // The shared batch is emptied before anything is submitted, and the ids live on in the local
    // copy.
    batch.swap(s_api.batch);
    const uint32_t flags = s_api.batchFlags;
    Track(uint32_t(batch.size()), batch.data(), flags, Submit(uint32_t(batch.size()), batch.data(), flags));
    // DownloadRequest returns early for a batched request, so its hold is released here, once the
    // files have really been requested.
    if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        DnTrackReleaseHold();
}

// A task whose servers cannot be reached (state 4) still waits for its
// files: only state 3 is complete.
bool TaskComplete(uint32_t sequence) { return FileCliGetTaskState(sequence) == FILECLI_STATE_COMPLETE; }

void CancelList(std::vector<Tracking*>* list) {
    // Completed tasks and requests that were never sent need no cancel, but their records are
    // freed with the rest.
    for (Tracking* t : *list)
        if (t->sequence != NO_SEQUENCE && !TaskComplete(t->sequence))
            FileCliCancel(t->sequence);
    FreeList(list);
}

void RunCallbacks(std::vector<DownloadDoneProc>* list) {
    while (!list->empty()) {
        DownloadDoneProc callback = list->back();
        // Removed before the call, so the list stays consistent if the callback changes it.
        // Callbacks run from the back of a list sorted by address, not in the order they were
        // registered.
        list->pop_back();
        callback();
    }
}

void Completion(EFileCliState state, const FileCliProgress& progress) {
    // Equal counts mean that the downloading is over, which can come before the state is complete.
    // The downloaded callbacks run at that point; the written ones also wait for
    // FILECLI_STATE_COMPLETE.
    if (progress.downloadIndex != progress.totalFileCount)
        return;
    // Cleared before the callbacks, so a DownloadCallWhenDone made from one of them runs at once
    // unless a new request has been submitted.
    s_api.outstanding = false;
    RunCallbacks(&s_api.downloaded);
    if (state != FILECLI_STATE_COMPLETE)
        return;
    // During a suspension the records must survive, because they are what resuming submits again.
    if (!s_api.suspended) {
        FreeList(&s_api.cancelable);
        FreeList(&s_api.extra);
    }
    RunCallbacks(&s_api.written);
}

void RequestManifest(uint32_t index, uint32_t flags) {
    const std::vector<uint32_t>& ids = s_api.manifests[index];
    DownloadRequest(uint32_t(ids.size()), ids.data(), flags);
}

}  // namespace

void DownloadSetManifest(uint32_t index, uint32_t count, const uint32_t* baseIds) {
    ASSERT(index < DOWNLOAD_MANIFESTS);
    s_api.manifests[index].assign(baseIds, baseIds + count);
}

const uint32_t* DownloadGetManifest(uint32_t index, uint32_t* count) {
    ASSERT(index < DOWNLOAD_MANIFESTS);
    *count = uint32_t(s_api.manifests[index].size());
    // Points into the stored list, so it holds only until DownloadSetManifest replaces that
    // manifest.
    return s_api.manifests[index].data();
}

void DownloadSetSplash(DownloadSplashRunProc run, DownloadSplashCloseProc close) {
    s_api.splashRun = run;
    s_api.splashClose = close;
}

void DownloadSetEnabled(bool enabled) {
    s_api.disabled = !enabled;
    if (!enabled) {
        // Only the records go; tasks already handed to the file client are not cancelled here.
        FreeList(&s_api.cancelable);
        FreeList(&s_api.extra);
    }
}

bool DownloadIsEnabled() { return !s_api.disabled; }

bool DownloadInit() {
    ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
    if (!OsPatchUpdateExe()) {
        DnArchiveOpen(false);
        return false;
    }
    bool timedOut = false;
    const bool running = OsFindRunningInstance("Zavrenne", &timedOut);
    // Tested before running, so the message appears only when the search timed out. A running copy
    // that was found ends the start without one.
    if (timedOut) {
        DnArchiveOpen(false);
        DnErrorShow(TEXT_ALREADY_RUNNING);
        return false;
    }
    if (running) {
        DnArchiveOpen(false);
        return false;
    }
    return DnArchiveOpen(true);
}

// Returns true when downloads are disabled or no splash is set; otherwise the splash's own result
// decides. The expansion hooks are set before the file client starts.
bool DownloadStart(uint32_t installMode, bool imageSwitch, bool updateOrRepair, const char16_t* patchArg,
                   uint32_t hostNameFlags) {
    ASSERT_MSG(!PropIsDefault(), "!PropIsDefault()");
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    if (!DownloadIsEnabled())
        return true;
    FileCliSetExpansion(&s_expansion);
    FileCliStart(DnArchiveGetInterface(), hostNameFlags);
    s_api.started = true;
    Flush();
    s_api.mode = 0;
    FileCliSetMode(MODE_BITS[0]);
    if (!s_api.splashRun)
        return true;
    // Set before the run, so that a DownloadCloseSplash made during it already finds the splash
    // open.
    s_api.splashOpen = true;
    return s_api.splashRun(installMode, imageSwitch, updateOrRepair, patchArg);
}

void DownloadCloseSplash() {
    if (s_api.splashOpen && s_api.splashClose)
        s_api.splashClose();
    s_api.splashOpen = false;
}

void DownloadShutdown() {
    ASSERT_MSG(PropIsDefault(), "PropIsDefault()");
    DownloadCloseSplash();
    // The file client was started on the archive's interface, so it must stop before the archive
    // is released.
    if (s_api.started)
        FileCliStop();
    s_api.started = false;
    DnArchiveRelease();
    FreeList(&s_api.cancelable);
    FreeList(&s_api.extra);
    s_api.batch.clear();
}

void DownloadRequest(uint32_t count, const uint32_t* baseIds, uint32_t flags) {
    if (count && DownloadIsEnabled()) {
        // A batch has one set of flags, so a request with others sends the waiting batch first. In
        // mode 1, two requests with equal flags and 3 and 2 ids go out as one request of 5.
        if (!s_api.batch.empty() && (s_api.mode == 0 || s_api.batchFlags != flags))
            Flush();
        if (s_api.mode != 0) {
            s_api.batch.insert(s_api.batch.end(), baseIds, baseIds + count);
            s_api.batchFlags = flags;
            return;
        }
        Track(count, baseIds, flags, Submit(count, baseIds, flags));
    }
    // Reached for requests submitted directly, and also when the count is 0 or downloads are
    // disabled, so that a hold is still released when there is nothing to fetch.
    if (flags & DOWNLOAD_FLAG_RELEASE_HOLD)
        DnTrackReleaseHold();
}

bool DownloadCallWhenDone(DownloadDoneProc callback, bool whenWritten) {
    // Batched requests must be submitted first, or they would not count as outstanding and the
    // callback would run too early.
    Flush();
    if (!s_api.outstanding)
        return callback();
    std::vector<DownloadDoneProc>& list = whenWritten ? s_api.written : s_api.downloaded;
    // The list is kept sorted by address, so registering the same callback twice leaves one entry.
    auto at = std::lower_bound(list.begin(), list.end(), callback, std::less<>());
    if (at == list.end() || *at != callback)
        list.insert(at, callback);
    return false;
}

void DownloadCancelCallback(DownloadDoneProc callback) {
    Flush();
    for (auto* list : {&s_api.downloaded, &s_api.written})
        list->erase(std::remove(list->begin(), list->end(), callback), list->end());
}

void DownloadCancelAll() {
    // Batched requests have no record until they are flushed, so without this they would escape
    // the cancel.
    Flush();
    CancelList(&s_api.cancelable);
    CancelList(&s_api.extra);
}

void DownloadRequestManifests() {
    CancelList(&s_api.extra);
    RequestManifest(1, DOWNLOAD_FLAG_CANCELABLE_EXTRA);
    // For low priority Submit asserts that no loading screen is active, at once in mode 0 and at
    // the next Flush in the others.
    RequestManifest(2, DOWNLOAD_FLAG_CANCELABLE_EXTRA | DOWNLOAD_FLAG_LOW_PRIORITY);
}

void DownloadRequestManifest1() {
    CancelList(&s_api.extra);
    // Without a cancelable flag the request is not tracked, so neither DownloadCancelAll nor a
    // suspension can stop it.
    RequestManifest(1, 0);
}

void DownloadSetSuspended(bool suspended) {
    // Must change before the loop: when resuming, Submit would still see the suspension and return
    // NO_SEQUENCE.
    s_api.suspended = suspended;
    for (auto* list : {&s_api.cancelable, &s_api.extra}) {
        for (size_t i = 0; i < list->size();) {
            Tracking* t = (*list)[i];
            if (suspended) {
                if (t->sequence != NO_SEQUENCE) {
                    if (!TaskComplete(t->sequence)) {
                        FileCliCancel(t->sequence);
                    } else {
                        // Nothing is left to resume for a completed task. The next record slides
                        // into index i, so the loop goes on without advancing.
                        list->erase(list->begin() + i);
                        delete t;
                        continue;
                    }
                }
            } else {
                t->sequence = Submit(uint32_t(t->baseIds.size()), t->baseIds.data(), t->flags);
            }
            ++i;
        }
    }
}

void DownloadSetMode(uint32_t mode) {
    // Sends what was gathered under the old mode before the file client is switched.
    Flush();
    if (mode >= DOWNLOAD_MODES)
        ASSERT_NO_DEFAULT(mode);
    s_api.mode = mode;
    FileCliSetMode(MODE_BITS[mode]);
}

bool DownloadIsBusy() { return s_api.outstanding; }

bool DownloadUpdate() {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    Flush();
    return FcArchiveUpdate();
}

// Unlike DownloadUpdate, this neither checks the property context nor flushes the batch.
bool DownloadPoll() { return FcArchiveUpdate(); }

void DownloadTrackStart(bool hold, bool loadingScreen) {
    Flush();
    DnTrackStart(hold, loadingScreen);
}

void DownloadTrackStop() { DnTrackStop(); }

bool DownloadIsLoadingScreen() { return ITrackIsLoadingScreenActive(); }

void DownloadGetBytes(uint32_t* bytes) {
    Flush();
    FcArchiveUpdate();
    FileCliProgress progress;
    const EFileCliState state = FileCliGetProgress(&progress);
    DnTrackGetBytes(state, progress, bytes);
    // Completion runs only from here and from DownloadGetProgress, so one of the two must be
    // called regularly for callbacks to fire and DownloadIsBusy to turn false. It comes last,
    // after the results are filled in, because callbacks may start new requests.
    Completion(state, progress);
}

void DownloadGetProgress(uint32_t* key, uint32_t* percent, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
                         int32_t* remaining) {
    Flush();
    FcArchiveUpdate();
    FileCliProgress progress;
    const EFileCliState state = FileCliGetProgress(&progress);
    DnTrackCompute(state, progress, key, percent, nullptr, phase, bytes, rate, remaining);
    Completion(state, progress);
}
