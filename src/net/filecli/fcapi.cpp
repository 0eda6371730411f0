// Tasks and requests of the file client. One re-entrant lock guards all of
// it; the lock order is this lock, then the server layer's, then the archive
// writer's, then the dependency table's. Requests are shared between tasks
// and counted by reference; every counter the progress displays read only
// ever grows.
#include "net/filecli/filecli.h"

#include "net/filecli/fcarchive.h"
#include "net/filecli/fcdep.h"
#include "net/filecli/fcsrv.h"
#include "net/filecli/filecli_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "engine/event/event.h"
#include "base/rtl/mem/lock.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

// Turns callers' wishes for files into tasks, shares one request per file id between them, and
// feeds the requests to the server layer in batches. SendRequests expands waiting tasks through
// the dependency list and sends what the archive lacks; UpdateTasks drops what the archive has
// since gained, then signals and deletes tasks left empty. Entry points that add work or take in a
// file change the state under the lock and then call these two in that order. Losing the server
// empties the in-flight list but keeps the tasks, which resume on the next connection.
constexpr uint32_t TASK_FLAG_NO_DEPENDS = 0x1;
constexpr uint32_t TASK_FLAG_ALL_FILES = 0x4;

// The request has already been added to downloadIndex; neither its arrival nor its release may add
// it again.
constexpr uint32_t REQ_FLAG_COUNTED = 0x80000000u;
// Set when a file is asked for again: the next send names no delta base.
constexpr uint32_t REQ_FLAG_NO_DELTA = 0x40000000u;

constexpr uint32_t STATE_CONNECTED = 0x1;
// Unlike STATE_CONNECTED, this survives the loss of a server.
constexpr uint32_t STATE_SERVER_KNOWN = 0x2;
constexpr uint32_t STATE_FILES_ASKED = 0x4;
constexpr uint32_t STATE_TIMER_STARTED = 0x8;
constexpr uint32_t STATE_DEPLIST_READY = 0x10;
constexpr uint32_t STATE_DEPLIST_PARSED = 0x40;

constexpr uint32_t MAX_IN_FLIGHT = 32;
// Pairs in one message, and also the free room needed before a new message is begun.
constexpr uint32_t BATCH = 16;

// Counted by reference: one for each entry in a task's list and one while in flight. It is deleted
// when the last goes, so a file on its way outlives the tasks that wanted it.
struct FileCliReq {
    uint32_t fileId = 0;    // 0 for a cancel marker
    uint32_t baseId = 0;
    // The base named in the last send. The archive gets it back with the data, so it must not
    // change while the request is in flight.
    uint32_t deltaBaseId = 0;
    uint32_t flags = 0;
    uint32_t refs = 0;
    bool inFlight = false;
};

struct FileCliTask {
    uint32_t priority = 0;
    uint32_t sequence = 0;
    // Requests before this index have been looked at by SendRequests. It returns to 0 when
    // in-flight requests are dropped, so that they are considered again.
    uint32_t sendCursor = 0;
    EventContext* ownerContext = nullptr;
    PropContext* ownerProps = nullptr;
    uint32_t flags = 0;
    std::vector<uint32_t> baseIds;
    // Whether the task has been through the dependency list. A caller's task
    // waits for the list even when it names no base id: with the all-files
    // flag it needs every file of the list, and without it, it completes
    // only once the list has arrived and passed its check.
    bool expanded = true;
    std::vector<FileCliReq*> requests;
};

struct CliGlobals {
    Lock lock;
    std::vector<FileCliTask*> tasks;   // by priority, highest first
    // Finds requests by file id without holding a reference; the entry goes when the request is
    // deleted. Cancel markers are not in it.
    std::unordered_map<uint32_t, FileCliReq*> requests;
    std::vector<FileCliReq*> inFlight;   // send order; cancel markers included
    uint32_t inFlightCount = 0;          // markers not counted
    uint32_t programFileId = 0;
    uint32_t depListFileId = 0;
    uint32_t state = 0;
    // Requests ever created, markers aside. downloadIndex and bloatIndex catch up with it by the
    // time the last request is gone.
    uint32_t indexTotal = 0;
    uint32_t downloadIndex = 0;
    uint32_t skippedCount = 0;
    uint32_t bloatIndex = 0;
    PropContext* props = nullptr;
    const FileCliArchive* archive = nullptr;
    ExeTimer* depListTimer = nullptr;
    bool started = false;
    CliGlobals() { LockInit(&lock); }
};

// Made on first use and not deleted, so the static initialiser below and threads still running at
// exit can reach it.
CliGlobals& C() {
    static CliGlobals* s_cli = new CliGlobals;
    return *s_cli;
}

class CliLock {
public:
    CliLock() { LockEnter(&C().lock); }
    ~CliLock() { LockLeave(&C().lock); }
    CliLock(const CliLock&) = delete;
    CliLock& operator=(const CliLock&) = delete;
};

void OnContextDestroy(void*);

// The slot's destroy callback goes in before any context exists.
const bool s_slotRegistered = [] {
    PropRegisterSlotDestroy(PROP_SLOT_FILE_CLIENT, OnContextDestroy);
    return true;
}();

// --- Requests ---------------------------------------------------------------

FileCliReq* ReqFind(uint32_t fileId) {
    auto it = C().requests.find(fileId);
    return it == C().requests.end() ? nullptr : it->second;
}

// Returns a request with no references: the caller must take one or link it in flight. File id 0
// makes a cancel marker, which stays out of the map and the totals.
FileCliReq* ReqCreate(uint32_t fileId, uint32_t baseId) {
    FileCliReq* req = new FileCliReq;
    req->fileId = fileId;
    req->baseId = baseId;
    if (fileId) {
        C().requests.emplace(fileId, req);
        ++C().indexTotal;
    }
    return req;
}

void ReqRelease(FileCliReq* req) {
    ASSERT(req->refs);
    if (--req->refs)
        return;
    // The in-flight link holds a reference of its own, so the count can reach zero only after
    // unlinking.
    ASSERT_MSG(!req->inFlight, "!reqLink.IsLinked()");
    CliGlobals& c = C();
    if (req->fileId) {
        c.requests.erase(req->fileId);
        ++c.bloatIndex;
        // A request that goes without having been counted is added as skipped, which lets the
        // progress reach its total. With three created, two received and one cancelled,
        // downloadIndex ends at 3 and skippedCount at 1.
        if (!(req->flags & REQ_FLAG_COUNTED)) {
            ++c.downloadIndex;
            ++c.skippedCount;
        }
    }
    delete req;
}

void ReqLinkInFlight(FileCliReq* req) {
    if (req->inFlight)
        return;
    req->inFlight = true;
    ++req->refs;
    C().inFlight.push_back(req);
    // The server layer is told on the change from 0 to 1 and back, not for each file. Markers do
    // not count as traffic.
    if (req->fileId && C().inFlightCount++ == 0)
        FileSrvSetBusy(true);
}

void ReqUnlinkInFlight(FileCliReq* req) {
    if (!req->inFlight)
        return;
    auto& list = C().inFlight;
    list.erase(std::find(list.begin(), list.end(), req));
    // Cleared before the release, which asserts it. The release may delete the request, so callers
    // must not touch it afterwards unless they hold a reference.
    req->inFlight = false;
    if (req->fileId && --C().inFlightCount == 0)
        FileSrvSetBusy(false);
    ReqRelease(req);
}

// --- Tasks ------------------------------------------------------------------

FileCliTask* TaskFind(uint32_t sequence) {
    // Sequences are counted per property context, so two contexts can both have a task 1; the
    // owner has to match too.
    PropContext* props = PropContextGet();
    for (FileCliTask* task : C().tasks)
        if (task->sequence == sequence && task->ownerProps == props)
            return task;
    return nullptr;
}

// The new task is not yet in the list: the caller links it, and TaskDestroy relies on finding it
// there.
FileCliTask* TaskCreate(uint32_t priority) {
    // The counter lives in the slot's pointer-sized value.
    uint32_t sequence = uint32_t(reinterpret_cast<uintptr_t>(PropContextGetSlot(PROP_SLOT_FILE_CLIENT))) + 1;
    // On wrap-around 0 is passed over, because FileCliGetTaskState takes 0 to mean the first task.
    if (!sequence)
        sequence = 1;
    PropContextSetSlot(PROP_SLOT_FILE_CLIENT, reinterpret_cast<void*>(uintptr_t(sequence)));
    ASSERT(!TaskFind(sequence));
    FileCliTask* task = new FileCliTask;
    task->priority = priority;
    task->sequence = sequence;
    // Threads without a property context (tools, tests) own no event context.
    task->ownerContext = PropContextGet() ? EventContextGetActive() : nullptr;
    task->ownerProps = PropContextGet();
    return task;
}

// Gives no signal to the owner; UpdateTasks does that beforehand for a task that completed.
// Requests in flight stay alive through their own reference.
void TaskDestroy(FileCliTask* task) {
    auto& tasks = C().tasks;
    tasks.erase(std::find(tasks.begin(), tasks.end(), task));
    for (FileCliReq* req : task->requests)
        ReqRelease(req);
    delete task;
}

void TaskAddFiles(FileCliTask* task, const FcDepPair* pairs, uint32_t count, FcDepState** state) {
    CliGlobals& c = C();
    for (uint32_t i = 0; i < count; ++i) {
        const FcDepPair& pair = pairs[i];
        if (!pair.fileId)
            continue;
        uint32_t deltaBaseId;
        bool held;
        // A true answer means the task need not wait for this file. One that is merely held still
        // joins the task, but SendRequests will not send it while it is held.
        if (FcArchiveCheck(state, task->priority, pair.fileId, pair.baseId, &deltaBaseId, &held))
            continue;
        FileCliReq* req = ReqFind(pair.fileId);
        if (!req) {
            req = ReqCreate(pair.fileId, pair.baseId);
            // A new request for a held file counts at once as both downloaded and skipped, and the
            // flag keeps its release from counting it again.
            if (held) {
                req->flags |= REQ_FLAG_COUNTED;
                ++c.downloadIndex;
                ++c.skippedCount;
            }
        }
        ++req->refs;
        task->requests.push_back(req);
    }
}

// Turns the task's base ids into requests, once. False means the dependency list has not arrived,
// and the task must stay as it is.
bool TaskExpand(FileCliTask* task, FcDepState** state) {
    if (task->expanded)
        return true;
    if (!(C().state & STATE_DEPLIST_READY))
        return false;
    FcDepPairs pairs;
    if (task->flags & TASK_FLAG_ALL_FILES) {
        FcDepListAll(&pairs);
    } else {
        for (uint32_t baseId : task->baseIds) {
            ASSERT_MSG(baseId, "task->baseIds[i]");
            // The file id is left 0 for FcDepExpand to resolve; TaskAddFiles passes over pairs
            // whose id is still 0.
            pairs.Add({0, baseId});
        }
    }
    FcDepExpand(&pairs, state, (task->flags & TASK_FLAG_NO_DEPENDS) != 0);
    TaskAddFiles(task, pairs.Ptr(), pairs.Count(), state);
    task->baseIds.clear();
    task->expanded = true;
    return true;
}

// Walks the tasks in list order, filling the in-flight window. The caller holds the lock. Without
// a connection nothing happens, not even expansion, so new tasks wait for a server.
void SendRequests() {
    CliGlobals& c = C();
    if (!(c.state & STATE_CONNECTED))
        return;
    FcDepState* state = nullptr;
    // Two words per pair: the file id, then the delta base id or 0.
    uint32_t batch[2 * BATCH];
    uint32_t pairs = 0;
    // Tasks may be added by nothing here; the list stays as it is.
    for (FileCliTask* task : c.tasks) {
        // A task waiting for the dependency list also holds back those behind it. The request for
        // the list itself gets through because RequestInternal puts it at the front, already
        // expanded.
        if (!TaskExpand(task, &state))
            break;
        uint32_t i = task->sendCursor;
        for (; i < task->requests.size(); ++i) {
            FileCliReq* req = task->requests[i];
            // Another task sharing this request has already sent it.
            if (req->inFlight)
                continue;
            uint32_t deltaBaseId;
            bool held;
            if (FcArchiveCheck(&state, task->priority, req->fileId, req->baseId, &deltaBaseId, &held) || held)
                continue;
            // A message is begun only with room for a full batch, then filled up to the limit.
            // With 10 in flight there is room for 22: 16 go out, 26 are in flight, and the
            // remaining 6 places are too few to begin another. At 16 in flight the next batch may
            // start.
            if (c.inFlightCount >= MAX_IN_FLIGHT || (!pairs && MAX_IN_FLIGHT - c.inFlightCount < BATCH))
                break;
            req->deltaBaseId = (req->flags & REQ_FLAG_NO_DELTA) ? 0 : deltaBaseId;
            ReqLinkInFlight(req);
            batch[2 * pairs] = req->fileId;
            batch[2 * pairs + 1] = req->deltaBaseId;
            if (++pairs == BATCH) {
                FileSrvSendRequest(pairs, batch);
                pairs = 0;
            }
        }
        // Where the walk stopped. The next call goes on from here instead of asking the archive
        // about the earlier requests again.
        task->sendCursor = i;
    }
    if (pairs)
        FileSrvSendRequest(pairs, batch);
    FcDepFreeState(state);
}

// Checks each expanded task's requests below its send cursor, or below minIndex if that is higher,
// and ends the tasks that have none left. The caller holds the lock.
void UpdateTasks(uint32_t minIndex) {
    CliGlobals& c = C();
    FcDepState* state = nullptr;
    for (size_t t = 0; t < c.tasks.size();) {
        FileCliTask* task = c.tasks[t];
        // An unexpanded task has an empty request list and would otherwise be taken for a finished
        // one.
        if (!task->expanded) {
            ++t;
            continue;
        }
        // With the cursor at 5 of 12 requests, minIndex 0 checks five and 0xFFFFFFFF checks all
        // twelve.
        uint32_t n = std::min<uint32_t>(std::max(task->sendCursor, minIndex), uint32_t(task->requests.size()));
        for (uint32_t i = 0; i < n;) {
            FileCliReq* req = task->requests[i];
            uint32_t deltaBaseId;
            bool held;
            if (!FcArchiveCheck(&state, task->priority, req->fileId, req->baseId, &deltaBaseId, &held)) {
                ++i;
                continue;
            }
            task->requests.erase(task->requests.begin() + i);
            // The entries behind the erased one move down by one, so the cursor follows to keep
            // naming the same request; i stays, as it now names the next one.
            if (task->sendCursor > i)
                --task->sendCursor;
            --n;
            ReqRelease(req);
        }
        if (!task->requests.empty()) {
            ++t;
            continue;
        }
        // Signalled while the task still exists, since both arguments are read from it.
        if (task->ownerContext)
            EventPlaybackSignal(task->ownerContext, task->sequence);
        // Removes the entry at t, so the next task moves into its place and t is not advanced.
        TaskDestroy(task);
    }
    FcDepFreeState(state);
}

void LinkTask(FileCliTask* task, bool atFront) {
    auto& tasks = C().tasks;
    if (atFront) {
        tasks.insert(tasks.begin(), task);
        return;
    }
    // Goes in before the first task of lower priority, which keeps equal priorities in order of
    // arrival: a 2 added to 3, 2, 2, 1 lands just before the 1.
    auto it = std::find_if(tasks.begin(), tasks.end(), [&](FileCliTask* t) { return t->priority < task->priority; });
    tasks.insert(it, task);
}

// Asks for one file directly, with no need of the dependency list, ahead of the other tasks. The
// task is only queued: callers hold the lock and follow with SendRequests and UpdateTasks.
void RequestInternal(uint32_t fileId, uint32_t baseId) {
    FileCliTask* task = TaskCreate(FILECLI_PRIORITY_HIGH);
    LinkTask(task, true);
    FcDepState* state = nullptr;
    const FcDepPair pair{fileId, baseId};
    TaskAddFiles(task, &pair, 1, &state);
    FcDepFreeState(state);
}

void DepListParsed() {
    C().state |= STATE_DEPLIST_PARSED;
    FcArchivePrune();
    // TaskExpand waits for the ready bit, which goes in once the prune is done.
    C().state |= STATE_DEPLIST_READY | STATE_DEPLIST_PARSED;
}

// A list the table refused: it leaves the archive so that no later run
// trusts it either, and is fetched again; a second refusal in a row takes
// another server.
void DropCorruptList(uint32_t fileId, uint32_t baseId, uint32_t error) {
    LogMsg(LOG_SEVERITY_ERROR, "File %#x:%#x corrupt (%u)", fileId, baseId, error);
    const FileCliArchive* archive = C().archive;
    if (archive) {
        archive->remove(archive->user, fileId);
        archive->remove(archive->user, FILECLI_BASEID_DEPLIST);
        archive->setAutoCommit(archive->user, true);
    }
    FileCliRerequest(fileId, FILECLI_BASEID_DEPLIST);
}

// Runs once, on the timer: uses the archive's copy of the dependency list if there is one, and
// otherwise asks the server for it.
uint32_t DepListProc(uintptr_t) {
    CliLock hold;
    CliGlobals& c = C();
    const uint32_t fileId = c.depListFileId;
    if (fileId && c.archive) {
        TArray<uint8_t> data;
        if (FileCliArchiveRead(c.archive, fileId, &data)) {
            const uint32_t error = FcDepParse(data.Count(), data.Ptr());
            if (error)
                DropCorruptList(fileId, FILECLI_BASEID_DEPLIST, error);
            else
                DepListParsed();
        } else {
            RequestInternal(fileId, FILECLI_BASEID_DEPLIST);
        }
    }
    // If the list was parsed above, the tasks waiting for it can now expand and send.
    SendRequests();
    UpdateTasks(0);
    return EXE_TIMER_STOP;
}

// Called both when a server becomes known and when files are first asked for, since either may
// come first. The timer starts when both have happened, and the third bit keeps it to one start
// until FileCliStop clears the state.
void StartDepListTimer() {
    CliGlobals& c = C();
    if (!(c.state & STATE_SERVER_KNOWN) || !(c.state & STATE_FILES_ASKED) || (c.state & STATE_TIMER_STARTED))
        return;
    c.state |= STATE_TIMER_STARTED;
    ExeTimerCreate(&c.depListTimer, DepListProc, 0, 0, c.props);
}

// Drops the tasks of the context being destroyed, without signalling them. TaskDestroy shortens
// the list, so the index moves only past tasks that stay.
void OnContextDestroy(void*) {
    CliLock hold;
    PropContext* props = PropContextGet();
    auto& tasks = C().tasks;
    for (size_t i = 0; i < tasks.size();) {
        if (tasks[i]->ownerProps == props)
            TaskDestroy(tasks[i]);
        else
            ++i;
    }
}

}  // namespace

PropContext* FileCliGetPropContext() { return C().props; }

void FileCliStart(const FileCliArchive* archive, uint32_t hostNameFlags) {
    {
        CliLock hold;
        FcArchiveSetClientContext();
        C().archive = archive;
        C().props = PropContextCreate(PROP_CREATE_NO_MODULE_STATE);
        C().started = true;
    }
    // The archive pointer and the property context are in place before the layers start, because
    // FileCliSetServer may start the dependency-list timer, which uses both.
    FcArchiveStart(archive);
    FileSrvStart(archive, hostNameFlags);
}

void FileCliStop() {
    // Requests may come before the client starts (they wait for it); a stop
    // then has no server or writer to end, only what was asked to forget.
    bool started;
    {
        CliLock hold;
        started = C().started;
        C().started = false;
    }
    // The server layer ends first and the archive writer after the timer, with the shared state
    // cleared last.
    if (started)
        FileSrvStop();
    ExeTimer* timer;
    {
        CliLock hold;
        timer = C().depListTimer;
        C().depListTimer = nullptr;
    }
    // Deleted outside the lock: the call waits for a running DepListProc, which itself takes the
    // lock, so holding it here could leave both waiting.
    if (timer)
        ExeTimerDelete(timer, EXE_TIMER_DELETE_WAIT);
    if (started)
        FcArchiveStop();
    {
        CliLock hold;
        CliGlobals& c = C();
        // Unlinking comes before the tasks go; requests that no task holds are deleted here, the
        // others by TaskDestroy.
        while (!c.inFlight.empty())
            ReqUnlinkInFlight(c.inFlight.front());
        while (!c.tasks.empty())
            TaskDestroy(c.tasks.front());
        if (c.props)
            PropContextDestroy(c.props);
        c.props = nullptr;
        c.archive = nullptr;
        c.programFileId = c.depListFileId = 0;
        // Also clears the timer-started bit, so a later start can read the list again. The
        // progress counters are left alone.
        c.state = 0;
    }
    FcDepClear();
}

uint32_t FileCliRequestFiles(const uint32_t* baseIds, uint32_t count, uint32_t flags) {
    ASSERT(baseIds);
    CliLock hold;
    CliGlobals& c = C();
    c.state |= STATE_FILES_ASKED;
    StartDepListTimer();
    // The low two bits are the priority, 0 to 3; the other flags are tested below.
    FileCliTask* task = TaskCreate(flags & 3);
    LinkTask(task, false);
    task->baseIds.assign(baseIds, baseIds + count);
    // Makes SendRequests take the task through the dependency list, and keeps UpdateTasks from
    // ending it before then.
    task->expanded = false;
    if (flags & FILECLI_REQ_NO_DEPENDS)
        task->flags |= TASK_FLAG_NO_DEPENDS;
    if (flags & FILECLI_REQ_ALL_FILES)
        task->flags |= TASK_FLAG_ALL_FILES;
    // A task with nothing to fetch ends in the update below: its sequence
    // is read before.
    const uint32_t sequence = task->sequence ? task->sequence : 1;
    SendRequests();
    UpdateTasks(0);
    return sequence;
}

uint32_t FileCliRequestProgram() {
    CliLock hold;
    CliGlobals& c = C();
    ASSERT_MSG(c.programFileId, "s_programFileId");
    RequestInternal(c.programFileId, FILECLI_BASEID_PROGRAM);
    // RequestInternal has just put the task at the front. The sequence is read now because
    // UpdateTasks may delete the task if the archive already has the file.
    const uint32_t sequence = c.tasks.front()->sequence;
    SendRequests();
    UpdateTasks(0);
    return sequence;
}

// Cancels a task of the calling context; an unknown sequence is ignored. The server is told only
// when no task remains, so files on their way for a cancelled task otherwise keep coming.
void FileCliCancel(uint32_t sequence) {
    CliLock hold;
    CliGlobals& c = C();
    FileCliTask* task = TaskFind(sequence);
    if (!task)
        return;
    TaskDestroy(task);
    // Without a server nothing is in flight, and a marker would wait for an
    // answer that never comes.
    if (c.tasks.empty() && (c.state & STATE_CONNECTED)) {
        // Marks the point in the send order where the cancel was issued; FileCliServerCanceled
        // uses it to tell earlier requests from later ones. The in-flight link holds its only
        // reference.
        FileCliReq* marker = ReqCreate(0, 0);
        ReqLinkInFlight(marker);
        FileSrvSendCancel();
    }
    FcArchiveDropPriorities();
    // The largest index has the requests not yet reached by the send cursors checked as well.
    UpdateTasks(0xFFFFFFFFu);
}

EFileCliState FileCliGetTaskState(uint32_t sequence) {
    CliLock hold;
    // Sequence 0 asks about the first task in the list, whichever context owns it. A sequence that
    // is not found counts as complete, so finished, cancelled and unknown tasks look the same.
    FileCliTask* task = sequence ? TaskFind(sequence) : (C().tasks.empty() ? nullptr : C().tasks.front());
    return task ? FileSrvGetState() : FILECLI_STATE_COMPLETE;
}

EFileCliState FileCliGetProgramFileId(uint32_t* fileId) {
    CliLock hold;
    *fileId = C().programFileId;
    return *fileId ? FILECLI_STATE_COMPLETE : FileSrvGetState();
}

EFileCliState FileCliGetProgress(FileCliProgress* progress) {
    ASSERT(progress);
    FileSrvGetProgress(progress);
    CliLock hold;
    CliGlobals& c = C();
    progress->downloadIndex = c.downloadIndex;
    progress->skippedCount = c.skippedCount;
    progress->bloatIndex = c.bloatIndex;
    progress->totalFileCount = c.indexTotal;
    // While this is true the total may still grow: the program's id is unknown, or a task has yet
    // to add its files.
    bool pending = !c.programFileId;
    for (FileCliTask* task : c.tasks)
        pending |= !task->expanded;
    progress->pending = pending;
    if (c.programFileId && c.tasks.empty() && c.requests.empty() && c.inFlight.empty()) {
        // With no request left, each one created has been counted once as downloaded or skipped
        // and once on deletion.
        ASSERT(progress->downloadIndex == c.indexTotal);
        ASSERT(progress->bloatIndex == c.indexTotal);
        return FILECLI_STATE_COMPLETE;
    }
    return FileSrvGetState();
}

void FileCliSetMode(uint32_t modeBits) {
    // Bits 0 and 1 are the mode, bit 30 a switch and bit 31 the class: 0xC0000002 gives mode 2
    // with both others 1.
    FcArchiveSetMode(modeBits & 3, (modeBits >> 30) & 1);
    FileSrvSetClass(modeBits >> 31);
}

// A nonzero program id reports a connection and a zero one its loss.
void FileCliSetServer(uint32_t programFileId, uint32_t depListFileId) {
    CliLock hold;
    CliGlobals& c = C();
    if (programFileId) {
        // The first server's ids are kept until FileCliStop; a later connection does not replace
        // them.
        if (!c.programFileId) {
            c.programFileId = programFileId;
            c.depListFileId = depListFileId;
        }
        c.state |= STATE_CONNECTED | STATE_SERVER_KNOWN;
        StartDepListTimer();
        SendRequests();
        UpdateTasks(0);
        return;
    }
    c.state &= ~STATE_CONNECTED;
    // The tasks keep their requests, so going back to the start sends the ones dropped below again
    // after reconnecting.
    for (FileCliTask* task : c.tasks)
        task->sendCursor = 0;
    while (!c.inFlight.empty())
        ReqUnlinkInFlight(c.inFlight.front());
}

// Takes over the data: it is freed here when refused and handed to the archive layer otherwise.
// False tells the caller that the file was not expected.
bool FileCliReceived(uint32_t fileId, uint32_t crc, uint32_t outputBytes, uint32_t compressedBytes, uint8_t* data) {
    ASSERT(data);
    ASSERT(outputBytes);
    ASSERT(compressedBytes);
    CliLock hold;
    CliGlobals& c = C();
    // Only a request on its way may be answered: anything else is data
    // nobody is waiting for, which would otherwise reach the writer twice.
    FileCliReq* req = ReqFind(fileId);
    if (!req || !req->inFlight) {
        MemFree(data);
        return false;
    }
    FcArchiveReceived(fileId, req->deltaBaseId, crc, outputBytes, compressedBytes, data);
    if (!(req->flags & REQ_FLAG_COUNTED)) {
        req->flags |= REQ_FLAG_COUNTED;
        ++c.downloadIndex;
    }
    // The last use of req, which may be deleted here. The place it frees in the window is filled
    // by SendRequests below.
    ReqUnlinkInFlight(req);
    SendRequests();
    UpdateTasks(0);
    return true;
}

// Handles the server's answer to a cancel by dropping the requests it will not serve. With A, B,
// C, marker, D in flight and B named, C and the marker go while A, B and D stay. If the name is
// not found before the marker, A, B, C and the marker go.
void FileCliServerCanceled(uint32_t fileId) {
    CliLock hold;
    CliGlobals& c = C();
    auto& list = c.inFlight;
    size_t marker = 0;
    while (marker < list.size() && list[marker]->fileId)
        ++marker;
    size_t found = 0;
    while (found < marker && list[found]->fileId != fileId)
        ++found;
    // The named file is still coming: everything after it up to the marker
    // goes; otherwise everything up to the marker.
    const size_t from = found < marker ? found + 1 : 0;
    // Includes the marker itself. Without one, marker equals the list size and the range ends
    // there.
    const size_t to = std::min(marker + 1, list.size());
    // Copied because unlinking edits the list. The in-flight reference keeps each entry valid
    // until its turn.
    std::vector<FileCliReq*> drop(list.begin() + from, list.begin() + to);
    for (FileCliReq* req : drop)
        ReqUnlinkInFlight(req);
    // Dropped requests that tasks still want become due again at the next SendRequests.
    for (FileCliTask* task : c.tasks)
        task->sendCursor = 0;
}

void FileCliRerequest(uint32_t fileId, uint32_t baseId) {
    if (PropIsDefault())
        return;
    // DropCorruptList gets here with the lock already held, which is why it has to be re-entrant.
    CliLock hold;
    // While a request for the file still exists, the first call turns deltas off for it and a
    // further one gives up the server. The mark is lost when the request is deleted.
    if (FileCliReq* req = ReqFind(fileId)) {
        if (!(req->flags & REQ_FLAG_NO_DELTA))
            req->flags |= REQ_FLAG_NO_DELTA;
        else
            FileSrvDropServer();
    }
    // Finds and shares the existing request if there is one, so its no-delta mark carries over to
    // the next send.
    RequestInternal(fileId, baseId);
    SendRequests();
    UpdateTasks(0);
}

// Returns 0 when the list was accepted. An error is only passed back; dropping and refetching the
// file is left to FileCliCheckCorrupt. Nothing is sent here either: waiting tasks expand at the
// next SendRequests.
uint32_t FileCliParseDepList(uint32_t baseId, uint32_t bytes, const void* data) {
    if (baseId != FILECLI_BASEID_DEPLIST)
        ASSERT_NO_DEFAULT(baseId);
    CliLock hold;
    const uint32_t error = FcDepParse(bytes, data);
    if (!error)
        DepListParsed();
    return error;
}

void FileCliCheckCorrupt(uint32_t fileId, uint32_t baseId, uint32_t error) {
    if (!error)
        return;
    CliLock hold;
    DropCorruptList(fileId, baseId, error);
}

// With updateTasks false, tasks that have become complete stay in the list, unsignalled, until a
// later update.
void FileCliSendUpdate(bool updateTasks) {
    CliLock hold;
    SendRequests();
    if (updateTasks)
        UpdateTasks(0);
}
