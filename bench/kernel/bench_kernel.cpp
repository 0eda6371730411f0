// Events and locks of the kernel stand-in against the standard library's
// condition variable and recursive mutex: the hand-over between the worker
// threads and the lock taken around every shared record.
#include "sys/kernel/sync.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

enum Side { OURS, PEER };

// One round trip: this thread wakes the partner, the partner wakes it back.
void EventPingPong(benchmark::State& state, Side side) {
    std::atomic<bool> stop{false};
    if (side == OURS) {
        SysEvent* ping = SysCreateEvent(false, false);
        SysEvent* pong = SysCreateEvent(false, false);
        std::thread partner([&] {
            for (;;) {
                SysWaitForEvent(ping, SYS_INFINITE);
                if (stop.load())
                    break;
                SysSetEvent(pong);
            }
        });
        for (auto _ : state) {
            SysSetEvent(ping);
            SysWaitForEvent(pong, SYS_INFINITE);
        }
        stop = true;
        SysSetEvent(ping);
        partner.join();
        SysCloseEvent(ping);
        SysCloseEvent(pong);
    } else {
        // The same two automatic-reset events, as a mutex, a condition
        // variable and two flags.
        std::mutex lock;
        std::condition_variable changed;
        bool pingSet = false, pongSet = false;
        std::thread partner([&] {
            for (;;) {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return pingSet; });
                pingSet = false;
                if (stop.load())
                    break;
                pongSet = true;
                changed.notify_all();
            }
        });
        for (auto _ : state) {
            std::unique_lock<std::mutex> hold(lock);
            pingSet = true;
            changed.notify_all();
            changed.wait(hold, [&] { return pongSet; });
            pongSet = false;
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
            pingSet = true;
        }
        changed.notify_all();
        partner.join();
    }
    state.SetItemsProcessed(state.iterations());
}

// Enter twice and leave twice, as nested callers do, without contention.
void LockNested(benchmark::State& state, Side side) {
    if (side == OURS) {
        SysCriticalSection lock;
        SysInitializeCriticalSection(&lock);
        for (auto _ : state) {
            SysEnterCriticalSection(&lock);
            SysEnterCriticalSection(&lock);
            SysLeaveCriticalSection(&lock);
            SysLeaveCriticalSection(&lock);
        }
        SysDeleteCriticalSection(&lock);
    } else {
        std::recursive_mutex lock;
        for (auto _ : state) {
            lock.lock();
            lock.lock();
            lock.unlock();
            lock.unlock();
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(EventPingPong, ours, OURS)->UseRealTime();
BENCHMARK_CAPTURE(EventPingPong, peer, PEER)->UseRealTime();
BENCHMARK_CAPTURE(LockNested, ours, OURS);
BENCHMARK_CAPTURE(LockNested, peer, PEER);

}  // namespace
