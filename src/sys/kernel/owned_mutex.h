// A plain mutex that knows its owner, for the stand-ins' own state. It
// works with std::lock_guard and std::unique_lock like std::mutex, and lets
// a function that must run under it check that it does (IsHeld), as the
// program's own lock does.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class SysOwnedMutex {
public:
    void lock() {
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock() {
        if (!m_mutex.try_lock())
            return false;
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock() {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    // Exact for the calling thread: only the owner can find itself there.
    bool IsHeld() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};
