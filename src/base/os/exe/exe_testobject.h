// A task target for the tests: records which requests ran, on which thread
// and in which order, and can hold a request until the test lets it go.
#pragma once

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"

#include "testing/zv_test.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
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

// What the test sees of its object; it outlives the object.
struct TestObjectState {
    SysEvent* release = SysCreateEvent(true, false);
    SysEvent* entered = SysCreateEvent(true, false);   // a second request reached the object
    SysEvent* holding = SysCreateEvent(true, false);   // a held request runs
    std::atomic<int> started{0};
    std::atomic<bool> destroyed{false};
    std::mutex runsLock;
    std::vector<TestRun> runs;

    ~TestObjectState() {
        SysCloseEvent(release);
        SysCloseEvent(entered);
        SysCloseEvent(holding);
    }
};

class CTestObject final : public CIoObject {
public:
    explicit CTestObject(TestObjectState* state) : m_state(state) { LockInit(&m_lock); }
    ~CTestObject() override {
        LockDestroy(&m_lock);
        m_state->destroyed.store(true);
    }

    void Execute(void* request, Lock* taskLock, uint32_t taskId) override {
        LOCK_ASSERT_HELD(taskLock);
        TestRequest* req = static_cast<TestRequest*>(request);
        if (m_state->started.fetch_add(1) + 1 >= 2)
            SysSetEvent(m_state->entered);
        LockEnter(&m_lock);
        LockLeave(taskLock);
        if (req->holdUntilReleased) {
            SysSetEvent(m_state->holding);
            SysWaitForEvent(m_state->release, SYS_INFINITE);
        }
        if (req->action)
            req->action();
        {
            std::lock_guard<std::mutex> hold(m_state->runsLock);
            m_state->runs.push_back({req->value, taskId, SysGetCurrentThreadId()});
        }
        LockLeave(&m_lock);
    }

    void FreeRequest(void* request) override { delete static_cast<TestRequest*>(request); }

private:
    Lock m_lock;
    TestObjectState* m_state;
};

// The test's handle on one object, holding the creator's reference until
// Release. Going out of scope it lets go and waits until the object is gone.
class TestObject {
public:
    TestObject() : m_object(new CTestObject(&m_state)) { m_object->AddRef(); }
    ~TestObject() {
        if (!m_released)
            Release();
        for (int i = 0; i < 10000 && !Destroyed(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    TestObject(const TestObject&) = delete;
    TestObject& operator=(const TestObject&) = delete;

    CIoObject* Get() const { return m_object; }

    uint32_t Queue(int value, bool hold = false, std::function<void()> action = {}) {
        return IoQueueTask(m_object, new TestRequest{value, hold, std::move(action)});
    }
    // Drops the creator's reference; the object goes once its tasks are done.
    void Release() {
        m_released = true;
        ExeReleaseObject(m_object);
    }

    std::vector<TestRun> Runs() {
        std::lock_guard<std::mutex> hold(m_state.runsLock);
        return m_state.runs;
    }
    void ReleaseHeld() { SysSetEvent(m_state.release); }
    // Waits until a second request has reached the object while the first
    // still runs.
    bool WaitSecondEntered(uint32_t ms) { return SysWaitForEvent(m_state.entered, ms) == SYS_WAIT_OBJECT_0; }
    // Waits until a held request runs (and holds its worker).
    bool WaitHolding(uint32_t ms) { return SysWaitForEvent(m_state.holding, ms) == SYS_WAIT_OBJECT_0; }
    bool Destroyed() const { return m_state.destroyed.load(); }

private:
    TestObjectState m_state;
    CTestObject* m_object;
    bool m_released = false;
};
