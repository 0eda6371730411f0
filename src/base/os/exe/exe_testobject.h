// A task target for the tests: records which requests ran, on which thread
// and in which order, and can hold a request until the test lets it go.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"

#include "testing/zv_test.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct TestRequest {
    int value;
    bool holdUntilReleased = false;
    std::function<void()> action;   // runs inside the object's lock
};

struct TestRun {
    int value;
    uint32_t taskId;
    uint32_t threadId;
};

class CTestObject final : public CIoObject {
public:
    CTestObject() {
        SysInitializeCriticalSection(&m_lock);
        m_release = SysCreateEvent(true, false);
        m_entered = SysCreateEvent(true, false);
        m_holding = SysCreateEvent(true, false);
    }

    // Drops the test's own reference; the object goes once its tasks are done.
    void Release() { ExeReleaseObject(this); }

    void Destroy() override { m_destroyed.store(true); }

    void Execute(void* request, SysCriticalSection* taskLock, uint32_t taskId) override {
        TestRequest* req = static_cast<TestRequest*>(request);
        m_started.fetch_add(1);
        // Signals that a second worker reached this object while the first
        // one holds it.
        if (m_started.load() >= 2)
            SysSetEvent(m_entered);
        SysEnterCriticalSection(&m_lock);
        SysLeaveCriticalSection(taskLock);
        if (req->holdUntilReleased) {
            SysSetEvent(m_holding);
            SysWaitForEvent(m_release, SYS_INFINITE);
        }
        if (req->action)
            req->action();
        {
            std::lock_guard<std::mutex> hold(m_runsLock);
            m_runs.push_back({req->value, taskId, SysGetCurrentThreadId()});
        }
        SysLeaveCriticalSection(&m_lock);
    }

    void FreeRequest(void* request) override { delete static_cast<TestRequest*>(request); }

    uint32_t Queue(int value, bool hold = false, std::function<void()> action = {}) {
        return IoQueueTask(this, new TestRequest{value, hold, std::move(action)});
    }

    std::vector<TestRun> Runs() {
        std::lock_guard<std::mutex> hold(m_runsLock);
        return m_runs;
    }

    void ReleaseHeld() { SysSetEvent(m_release); }
    // Waits until a second Execute has started while the first still runs.
    bool WaitSecondEntered(uint32_t ms) { return SysWaitForEvent(m_entered, ms) == SYS_WAIT_OBJECT_0; }
    // Waits until a held request runs (and holds its worker).
    bool WaitHolding(uint32_t ms) { return SysWaitForEvent(m_holding, ms) == SYS_WAIT_OBJECT_0; }
    bool Destroyed() const { return m_destroyed.load(); }

    ~CTestObject() {
        SysCloseEvent(m_release);
        SysCloseEvent(m_entered);
        SysCloseEvent(m_holding);
        SysDeleteCriticalSection(&m_lock);
    }

private:
    SysCriticalSection m_lock;
    SysEvent* m_release;
    SysEvent* m_entered;
    SysEvent* m_holding;
    std::atomic<int> m_started{0};
    std::atomic<bool> m_destroyed{false};
    std::mutex m_runsLock;
    std::vector<TestRun> m_runs;
};
