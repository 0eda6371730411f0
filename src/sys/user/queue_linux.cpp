// Per-thread message queues: posting, sending across threads, taking
// messages, window timers, and the wait that also watches descriptors.
//
// A thread waits on its own epoll descriptor, which holds the queue's
// eventfd (written whenever something arrives for the thread) and the
// descriptors other stand-ins asked it to watch. Deadlines come from the
// installed clock, so a fake clock moves straight to the next timer.
#include "sys/user/user_internal.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/thread.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ISysUser {

namespace {

// The low half of this tag reads as descriptor -1, which SysUserWatchFd refuses, so no watch's tag
// can equal it.
constexpr uint64_t WAKE_TAG = ~uint64_t(0);

// Owns the thread's queue. The destructor runs when the thread ends, and that is what answers
// waiting senders and takes the thread's windows away.
struct QueueHolder {
    Queue* queue = nullptr;
    ~QueueHolder() {
        if (queue)
            DestroyQueue(queue);
        queue = nullptr;
    }
};
thread_local QueueHolder t_queue;

// Reading an eventfd returns its whole count and resets it to 0, so many wakes collapse into one.
// The descriptor does not block: with a count of 0 the read fails with EAGAIN and the loop ends.
void Drain(int fd) {
    uint64_t value;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// EPOLLONESHOT is set even with no interest bits, so each arming reports at most one event until
// the next EPOLL_CTL_MOD.
uint32_t EpollEvents(uint32_t interest) {
    return (interest & SYS_USER_FD_READ ? uint32_t(EPOLLIN) : 0u) |
           (interest & SYS_USER_FD_WRITE ? uint32_t(EPOLLOUT) : 0u) | uint32_t(EPOLLONESHOT);
}

epoll_event EpollEntry(int fd, const FdWatch& watch) {
    epoll_event e{};
    e.events = EpollEvents(watch.interest);
    // The generation goes in the high half and the descriptor in the low half: descriptor 12 of
    // generation 3 gives 0x000000030000000C. HandleFdEvent splits it the same way.
    e.data.u64 = uint64_t(watch.generation) << 32 | uint32_t(fd);
    return e;
}

// Runs one message sent to this thread, without the lock.
void RunSent(SentItem* item) {
    // CallProc looks the window up again, so a window destroyed since the send gives 0.
    intptr_t result = CallProc(item->window, item->message, item->wParam, item->lParam);
    Lock hold(S().lock);
    // With a sender, the item lives on the stack of that thread's SysSendMessage. Once done is set
    // and the lock is released it may vanish, so nothing may touch it after this block.
    if (item->sender) {
        item->result = result;
        item->done = true;
        WakeLocked(item->sender);
    } else {
        // No sender means SysSendNotifyMessage allocated the item and nobody waits for it, so the
        // receiving side frees it.
        delete item;
    }
}

// Runs every message sent to this thread. Enters and leaves with the lock.
void RunAllSentLocked(Queue* q, Lock& hold) {
    ASSERT(S().lock.IsHeld());
    // The item is taken off before the lock is released, because a window procedure may itself
    // send and re-enter this loop. The nested run then starts with the next item and cannot run
    // this one twice. The list is read afresh each round, as it can change while unlocked.
    while (!q->sent.empty()) {
        SentItem* item = q->sent.front();
        q->sent.pop_front();
        hold.unlock();
        RunSent(item);
        hold.lock();
    }
}

// Turns one epoll event into a callback, provided that the watch it was armed for still exists.
// Must be called without the lock, which it takes only to read and update the watch.
void HandleFdEvent(Queue* q, const epoll_event& e) {
    const int fd = int(uint32_t(e.data.u64));
    const uint32_t generation = uint32_t(e.data.u64 >> 32);
    uint32_t ready = 0;
    if (e.events & EPOLLIN)
        ready |= SYS_USER_FD_READ;
    if (e.events & EPOLLOUT)
        ready |= SYS_USER_FD_WRITE;
    // epoll reports errors and hang-ups even when not asked for. They count as both readable and
    // writable, and the mask with the interest below cuts them down to what the watcher wants.
    if (e.events & (EPOLLERR | EPOLLHUP))
        ready |= SYS_USER_FD_READ | SYS_USER_FD_WRITE;
    SysUserFdProc proc;
    void* argument;
    uint32_t deliver;
    {
        Lock hold(S().lock);
        // The event was fetched without the lock, so another thread may have unwatched the
        // descriptor, or watched the same number again, since then. A new watch gets a new
        // generation, so the stale event does not match it.
        auto it = q->fds.find(fd);
        if (it == q->fds.end() || it->second.generation != generation)
            return;   // unwatched (or watched anew) meanwhile
        FdWatch& watch = it->second;
        deliver = ready & watch.interest;
        // Delivered bits are used up: the watcher must call SysUserWatchFd again to hear of them.
        // With read and write asked and only read ready, read is delivered and write stays armed.
        watch.interest &= ~deliver;
        // One-shot: re-armed only for what is still asked, so that a hang-up
        // nobody asks about cannot wake the thread over and over.
        if (watch.interest) {
            epoll_event entry = EpollEntry(fd, watch);
            epoll_ctl(q->epollFd, EPOLL_CTL_MOD, fd, &entry);
        }
        // Copied out because the watch may be gone once the lock is released, and the callback
        // must run unlocked to be able to call functions here that take the lock.
        proc = watch.proc;
        argument = watch.argument;
    }
    if (deliver && proc)
        proc(argument, fd, deliver);
}

// Blocks until something arrives for the thread, a watched descriptor is
// ready or the deadline (on the installed clock) passes; timeoutNs 0 only
// looks. No lock held.
void Wait(Queue* q, bool hasDeadline, uint64_t deadlineNs) {
    // Without a deadline, -1 makes epoll_wait block until an event comes.
    int timeoutMs = -1;
    if (hasDeadline) {
        uint64_t slice = SysClock().waitSliceNs(deadlineNs);
        // Rounded up to whole milliseconds: 1,500,000 ns becomes 2 ms. Rounding down would turn a
        // rest below 1 ms into 0, and the caller would spin until the deadline. The cap keeps the
        // value within int.
        timeoutMs = slice == 0 ? 0 : int(std::min<uint64_t>((slice + 999'999) / 1'000'000, INT_MAX));
    }
    epoll_event events[16];
    // A failed or interrupted wait gives -1 and the loop does nothing. The callers look at the
    // queue again after each wait, so an early return only costs another round.
    int n = epoll_wait(q->epollFd, events, 16, timeoutMs);
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == WAKE_TAG)
            Drain(q->wakeFd);
        else
            HandleFdEvent(q, events[i]);
    }
}

// A null filter takes everything, SYS_HWND_THREAD only messages without a window, and any other
// handle only that very window, not its children.
bool MatchWindow(SysHwnd filter, SysHwnd window) {
    if (!filter)
        return true;
    if (filter == SYS_HWND_THREAD)
        return window == nullptr;
    return window == filter;
}

// Both ends are inclusive, and 0 with 0 means no limit rather than message 0 only.
bool MatchNumber(uint32_t min, uint32_t max, uint32_t message) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Runs a record that the system queued in order with the input.
void RunSystemRecord(const Posted& record) {
    switch (record.kind) {
    case Kind::Activate:
        ActivateOnThread(record.msg.hwnd, record.extra != 0);
        break;
    case Kind::Deactivate:
        DeactivateOnThread(record.msg.hwnd);
        break;
    case Kind::ActivateNext:
        ActivateNextOnThread(record.msg.hwnd);
        break;
    default:
        break;
    }
}

// The next message for the filters, in the queue's order. Enters and
// leaves with the lock; may leave it meanwhile to run sent messages and
// system records.
bool RetrieveLocked(Queue* q, Lock& hold, SysMsg* msg, SysHwnd filter, uint32_t min, uint32_t max, bool remove) {
    // Sources are tried in a fixed order: sent messages, posted ones, input, quit, paint, timers.
    // A later source is reached only when no earlier one has a match.
    ASSERT(S().lock.IsHeld());
    for (;;) {
        RunAllSentLocked(q, hold);
        for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
            if (MatchWindow(filter, it->msg.hwnd) && MatchNumber(min, max, it->msg.message)) {
                *msg = it->msg;
                if (remove)
                    q->posted.erase(it);
                return true;
            }
        }
        bool ranRecord = false;
        for (auto it = q->input.begin(); it != q->input.end(); ++it) {
            // System records ignore the filters and run even when the caller only peeks. They keep
            // their place among the input, so a matching input message ahead of one is returned
            // first. The record is copied and erased before unlocking, so that a nested retrieval
            // cannot run it again.
            if (it->kind != Kind::Input) {
                Posted record = *it;
                q->input.erase(it);
                hold.unlock();
                RunSystemRecord(record);
                hold.lock();
                ranRecord = true;
                break;
            }
            if (MatchWindow(filter, it->msg.hwnd) && MatchNumber(min, max, it->msg.message)) {
                *msg = it->msg;
                if (remove) {
                    q->input.erase(it);
                    // The thread's key state changes when it takes the input, not when the input
                    // is queued, so a peek that leaves the message must not touch it.
                    UpdateThreadKeysLocked(q, *msg);
                }
                return true;
            }
        }
        // The lock was released while the record ran, so the iterators are stale and new messages
        // may have come. Start over from the sent ones.
        if (ranRecord || !q->sent.empty())
            continue;
        // Quit is a flag and not an entry, so it surfaces only when no posted or input message
        // matches. A window filter hides it, but the number range does not. Going through intptr_t
        // keeps the sign of a negative exit code in wParam.
        if (q->quit && !filter) {
            *msg = MakeMsgLocked(nullptr, SYS_WM_QUIT, uintptr_t(intptr_t(q->quitCode)), 0);
            if (remove)
                q->quit = false;
            return true;
        }
        // Paint messages are made up from the window's state and not stored. Nothing here clears
        // the invalid mark, so the same window is reported again, removed or not, until something
        // else validates it.
        if (MatchNumber(min, max, SYS_WM_PAINT)) {
            for (SysHwnd h : q->windows) {
                Window* w = FindLocked(h);
                if (w && w->invalid && w->created && !w->destroying && IsVisibleLocked(w) && MatchWindow(filter, h)) {
                    *msg = MakeMsgLocked(h, SYS_WM_PAINT, 0, 0);
                    return true;
                }
            }
        }
        if (MatchNumber(min, max, SYS_WM_TIMER) && !q->timers.empty()) {
            const uint64_t now = SysClock().monotonicNs();
            // Picks the matching timer that fell due first. The strict comparison leaves a tie to
            // the one set earlier in the list.
            Timer* due = nullptr;
            for (Timer& t : q->timers)
                if (t.dueNs <= now && MatchWindow(filter, t.window) && (!due || t.dueNs < due->dueNs))
                    due = &t;
            if (due) {
                *msg = MakeMsgLocked(due->window, SYS_WM_TIMER, due->id, 0);
                // Counted from now and not from the old due time, so missed periods are dropped: a
                // 50 ms timer looked at 500 ms late gives one message and is next due 50 ms from
                // now.
                if (remove)
                    due->dueNs = now + due->periodNs;
                return true;
            }
        }
        return false;
    }
}

// The earliest timer, for the wait's deadline.
bool NextTimerLocked(Queue* q, uint64_t* dueNs) {
    ASSERT(S().lock.IsHeld());
    if (q->timers.empty())
        return false;
    uint64_t first = q->timers.front().dueNs;
    for (const Timer& t : q->timers)
        first = std::min(first, t.dueNs);
    *dueNs = first;
    return true;
}

// Looks at the watched descriptors without waiting.
void PollFds(Queue* q) {
    bool any;
    {
        Lock hold(S().lock);
        any = !q->fds.empty();
    }
    if (any)
        Wait(q, true, 0);
}

}  // namespace

// Creates the queue on the thread's first call that needs one. Until then FindQueueLocked does not
// know the thread. It takes the lock itself, so call it before locking.
Queue* CurrentQueue() {
    if (t_queue.queue)
        return t_queue.queue;
    Queue* q = new Queue;
    q->threadId = SysGetCurrentThreadId();
    q->epollFd = epoll_create1(EPOLL_CLOEXEC);
    q->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A thread that cannot wait for its messages cannot run a window.
    ASSERT(q->epollFd >= 0 && q->wakeFd >= 0);
    // Unlike the watches this entry is not one-shot: it stays ready until Drain, so a wake written
    // before the wait begins still ends that wait.
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = WAKE_TAG;
    epoll_ctl(q->epollFd, EPOLL_CTL_ADD, q->wakeFd, &e);
    {
        Lock hold(S().lock);
        EnsureBuiltinClassesLocked();
        // Toggles are the keyboard's: a new thread starts with its lights.
        for (auto& [id, other] : S().queues) {
            (void)id;
            // Copies only the lowest bit, the toggle, from the first queue found: 0x81 arrives as
            // 0x01, so a key held down is not seen as down in the new thread.
            for (int vk = 0; vk < 256; ++vk)
                q->keys[vk] = other->keys[vk] & 1;
            break;
        }
        // Entered in the map only when the descriptors exist, since other threads may write to
        // wakeFd as soon as they can find the queue.
        S().queues[q->threadId] = q;
    }
    t_queue.queue = q;
    return q;
}

Queue* FindQueueLocked(uint32_t threadId) {
    ASSERT(S().lock.IsHeld());
    auto it = S().queues.find(threadId);
    return it == S().queues.end() ? nullptr : it->second;
}

// Adds 1 to the eventfd's count. The lock matters: DestroyQueue takes the queue out of the map
// under it before closing the descriptor, so a queue found under the same lock still has its
// wakeFd.
void WakeLocked(Queue* q) {
    ASSERT(S().lock.IsHeld());
    uint64_t one = 1;
    while (write(q->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// Plain messages go to the posted list and every other kind to the input list, where input and
// system records keep their common order.
void PostLocked(Queue* q, const SysMsg& msg, Kind kind, intptr_t extra) {
    ASSERT(S().lock.IsHeld());
    if (kind == Kind::Message) {
        q->posted.push_back({msg, kind, extra});
    } else {
        // Moves the thread has not taken yet merge into the newest one.
        if (kind == Kind::Input && msg.message == SYS_WM_MOUSEMOVE && !q->input.empty()) {
            // Only the last entry is compared, so moves before and after a key press stay separate
            // and the order holds. The merged entry takes the newest message whole, with its time
            // and position.
            Posted& last = q->input.back();
            if (last.kind == Kind::Input && last.msg.message == SYS_WM_MOUSEMOVE && last.msg.hwnd == msg.hwnd) {
                last.msg = msg;
                WakeLocked(q);
                return;
            }
        }
        q->input.push_back({msg, kind, extra});
    }
    WakeLocked(q);
}

// Stamps the current time and cursor position. For quit, paint and timer messages that is the
// moment of retrieval, since they are made only then.
SysMsg MakeMsgLocked(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    ASSERT(S().lock.IsHeld());
    return SysMsg{window, message, wParam, lParam, SysTimeGetTime(), S().cursor};
}

// Copies the procedure under the lock and calls it without, because window procedures call back
// into functions that take the lock. A window that no longer exists gives 0.
intptr_t CallProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    SysWndProc proc;
    {
        Lock hold(S().lock);
        Window* w = FindLocked(window);
        if (!w)
            return 0;
        proc = w->proc;
    }
    return proc(window, message, wParam, lParam);
}

void DropTimersLocked(Queue* q, SysHwnd window) {
    ASSERT(S().lock.IsHeld());
    q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(),
                                   [window](const Timer& t) { return t.window == window; }),
                    q->timers.end());
}

// Runs on the ending thread, from QueueHolder. Windows, pending sends and the map entry go under
// one hold of the lock, so no other thread can slip a new send in between and wait forever. The
// descriptors are closed after that, when no one can find the queue.
void DestroyQueue(Queue* q) {
    UnpublishThread(q->threadId);
    {
        Lock hold(S().lock);
        DestroyQueueWindowsLocked(q);
        // Senders waiting for this thread get 0.
        for (SentItem* item : q->sent) {
            // An item with a sender belongs to that sender's stack and is only marked done. The
            // others were allocated for a notification and are freed.
            if (item->sender) {
                item->done = true;
                item->result = 0;
                WakeLocked(item->sender);
            } else {
                delete item;
            }
        }
        q->sent.clear();
        // A clipboard still open in this thread would otherwise stay taken by a thread that no
        // longer exists.
        if (S().clipboard.openThread == q->threadId)
            S().clipboard.openThread = 0;
        S().queues.erase(q->threadId);
    }
    close(q->epollFd);
    close(q->wakeFd);
    delete q;
}

}  // namespace ISysUser

using namespace ISysUser;

// On the window's own thread this is a plain call of the procedure. For another thread it queues
// the item there and blocks until RunSent or DestroyQueue marks it done.
intptr_t SysSendMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Queue* mine = CurrentQueue();
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return 0;
    if (w->queue == mine) {
        SysWndProc proc = w->proc;
        hold.unlock();
        return proc(window, message, wParam, lParam);
    }
    // Queued by address from this stack frame, which holds because the function does not return
    // before done is set.
    SentItem item{window, message, wParam, lParam, mine};
    Queue* target = w->queue;
    target->sent.push_back(&item);
    WakeLocked(target);
    // Meanwhile this thread answers what others send it, so that two
    // threads sending to each other do not stop both.
    while (!item.done) {
        if (!mine->sent.empty()) {
            RunAllSentLocked(mine, hold);
            continue;
        }
        hold.unlock();
        // Waits on the eventfd alone and not on epoll, so watched descriptors do not run their
        // callbacks here. A wake written between the unlock and the poll stays in the count.
        // Draining the wake of a posted message loses nothing, since the message calls search the
        // lists before they wait.
        pollfd entry{mine->wakeFd, POLLIN, 0};
        if (poll(&entry, 1, -1) > 0)
            Drain(mine->wakeFd);
        hold.lock();
    }
    return item.result;
}

bool SysSendNotifyMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Queue* mine = CurrentQueue();
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return false;
    if (w->queue == mine) {
        SysWndProc proc = w->proc;
        hold.unlock();
        proc(window, message, wParam, lParam);
        return true;
    }
    // The null sender tells RunSent that nobody waits and that the item is to be freed.
    w->queue->sent.push_back(new SentItem{window, message, wParam, lParam, nullptr});
    WakeLocked(w->queue);
    return true;
}

bool SysPostMessage(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A null window posts to the calling thread, which therefore needs a queue. Posting to a
    // window does not create one for the caller.
    Queue* mine = window ? nullptr : CurrentQueue();
    Lock hold(S().lock);
    Queue* target = mine;
    if (window) {
        Window* w = FindOrFailLocked(window);
        if (!w)
            return false;
        target = w->queue;
    }
    PostLocked(target, MakeMsgLocked(window, message, wParam, lParam), Kind::Message);
    return true;
}

bool SysPostThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Lock hold(S().lock);
    Queue* q = FindQueueLocked(threadId);
    if (!q) {
        SysSetLastError(SYS_ERROR_INVALID_THREAD_ID);
        return false;
    }
    PostLocked(q, MakeMsgLocked(nullptr, message, wParam, lParam), Kind::Message);
    return true;
}

// Needs no wake: only the thread itself sets its flag, and it sees it at the next retrieval. A
// second call replaces the code.
void SysPostQuitMessage(int code) {
    Queue* q = CurrentQueue();
    Lock hold(S().lock);
    q->quit = true;
    q->quitCode = code;
}

// Returns 1 for a message, 0 for quit and -1 for a bad argument or window, so loops must test for
// greater than 0. A SYS_WM_QUIT that was posted like any message gives 0 as well.
int SysGetMessage(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max) {
    if (!msg) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return -1;
    }
    Queue* q = CurrentQueue();
    if (window && window != SYS_HWND_THREAD && !SysIsWindow(window))
        return -1;
    for (;;) {
        uint64_t due = 0;
        bool hasDue;
        {
            Lock hold(S().lock);
            if (RetrieveLocked(q, hold, msg, window, min, max, true))
                return msg->message == SYS_WM_QUIT ? 0 : 1;
            hasDue = NextTimerLocked(q, &due);
        }
        // The lock is released by now. A message that comes in between has already written the
        // eventfd, so this wait returns at once and the loop finds it.
        Wait(q, hasDue, due);
    }
}

bool SysPeekMessage(SysMsg* msg, SysHwnd window, uint32_t min, uint32_t max, uint32_t flags) {
    if (!msg) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    Queue* q = CurrentQueue();
    // Done first, so that a message posted by a descriptor's callback can be returned by this same
    // call.
    PollFds(q);
    Lock hold(S().lock);
    return RetrieveLocked(q, hold, msg, window, min, max, (flags & SYS_PM_REMOVE) != 0);
}

bool SysWaitMessage() {
    Queue* q = CurrentQueue();
    for (;;) {
        uint64_t due = 0;
        bool hasDue;
        {
            Lock hold(S().lock);
            SysMsg msg;
            // Only looks, so the message is left for the next call, though sent messages and
            // system records still run on the way.
            if (RetrieveLocked(q, hold, &msg, nullptr, 0, 0, false))
                return true;
            hasDue = NextTimerLocked(q, &due);
        }
        Wait(q, hasDue, due);
    }
}

// Messages without a window, such as those from SysPostThreadMessage, dispatch to nothing and give
// 0.
intptr_t SysDispatchMessage(const SysMsg* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    {
        Lock hold(S().lock);
        if (!FindOrFailLocked(msg->hwnd))
            return 0;
    }
    return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

uintptr_t SysSetTimer(SysHwnd window, uintptr_t id, uint32_t ms) {
    Queue* mine = CurrentQueue();
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return 0;
    // A timer can only be set by the window's own thread. That thread is not waiting while it is
    // here, so no wake is needed for the new deadline.
    if (w->queue != mine) {
        SysSetLastError(SYS_ERROR_ACCESS_DENIED);
        return 0;
    }
    // Widened before multiplying, as a uint32_t of milliseconds times a million does not fit in 32
    // bits.
    const uint64_t period = uint64_t(std::max(ms, SYS_USER_TIMER_MINIMUM)) * 1'000'000ull;
    const uint64_t due = SysClock().monotonicNs() + period;
    // The same window and id restart the existing timer with the new period instead of adding a
    // second one.
    for (Timer& t : mine->timers) {
        if (t.window == window && t.id == id) {
            t.periodNs = period;
            t.dueNs = due;
            return id ? id : 1;
        }
    }
    mine->timers.push_back({window, id, period, due});
    return id ? id : 1;
}

bool SysKillTimer(SysHwnd window, uintptr_t id) {
    Lock hold(S().lock);
    Window* w = FindOrFailLocked(window);
    if (!w)
        return false;
    auto& timers = w->queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    // Timer messages are made at retrieval and never queued, so none is left over after this.
    timers.erase(it);
    return true;
}

// May be called from any thread, but the thread named must already have a queue. Calling it again
// for a watched descriptor replaces callback and interest and arms it once more.
bool SysUserWatchFd(uint32_t threadId, int fd, uint32_t interest, SysUserFdProc proc, void* argument) {
    Lock hold(S().lock);
    Queue* q = FindQueueLocked(threadId);
    if (!q) {
        SysSetLastError(SYS_ERROR_INVALID_THREAD_ID);
        return false;
    }
    if (fd < 0 || !proc) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    auto it = q->fds.find(fd);
    const bool added = it == q->fds.end();
    if (added)
        it = q->fds.emplace(fd, FdWatch{0, proc, argument, ++q->fdGeneration}).first;
    FdWatch& watch = it->second;
    watch.interest = interest & (SYS_USER_FD_READ | SYS_USER_FD_WRITE);
    watch.proc = proc;
    watch.argument = argument;
    epoll_event entry = EpollEntry(fd, watch);
    // epoll checks readiness on ADD and MOD, so data that is already there is reported, and a
    // thread blocked in epoll_wait on this descriptor wakes without the eventfd.
    if (epoll_ctl(q->epollFd, added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &entry) != 0) {
        SysSetLastErrorFromErrno(errno);
        // On failure the watch goes altogether, even one that existed before, so that the map and
        // epoll do not disagree.
        q->fds.erase(it);
        if (!added)
            epoll_ctl(q->epollFd, EPOLL_CTL_DEL, fd, nullptr);
        return false;
    }
    return true;
}

bool SysUserUnwatchFd(uint32_t threadId, int fd) {
    Lock hold(S().lock);
    Queue* q = FindQueueLocked(threadId);
    if (!q) {
        SysSetLastError(SYS_ERROR_INVALID_THREAD_ID);
        return false;
    }
    auto it = q->fds.find(fd);
    if (it == q->fds.end()) {
        SysSetLastError(SYS_ERROR_INVALID_PARAMETER);
        return false;
    }
    // An event that epoll_wait has already handed out finds no entry in HandleFdEvent and is
    // dropped there.
    q->fds.erase(it);
    epoll_ctl(q->epollFd, EPOLL_CTL_DEL, fd, nullptr);
    return true;
}
