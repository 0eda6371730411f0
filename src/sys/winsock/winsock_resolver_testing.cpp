/*
 * Answers name lookups from tables that a test fills, for as long as a SysWsaTestResolver lives.
 * TableResolver is a plain function with no context argument, so it finds the tables through
 * s_active, guarded by s_activeLock, while the tables have a lock of their own. One condition
 * variable serves both directions: lookups announce that they are held, and Release or the
 * destructor lets them go.
 */
#include "sys/winsock/winsock_testing.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct SysWsaTestResolver::State {
    mutable std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, std::vector<uint32_t>> addresses;
    std::map<std::string, uint32_t> errors;
    std::set<std::string> held;
    std::map<std::string, uint32_t> waiting;   // lookups held now
    std::map<std::string, uint32_t> calls;
    SysWsaResolver previous = nullptr;
};

namespace {

std::mutex s_activeLock;
SysWsaTestResolver::State* s_active = nullptr;

uint32_t TableResolver(const char* name, uint32_t* out, uint32_t maxAddresses, uint32_t* count) {
    *count = 0;
    std::unique_lock<std::mutex> activeHold(s_activeLock);
    SysWsaTestResolver::State* state = s_active;
    if (!state)
        return SYS_WSAHOST_NOT_FOUND;
    // Locked while s_activeLock is still held, so the destructor cannot free the state between
    // finding it and locking it.
    std::unique_lock<std::mutex> hold(state->lock);
    activeHold.unlock();   // the destructor waits for held lookups under state->lock
    const std::string key(name);
    ++state->calls[key];
    if (state->held.count(key)) {
        ++state->waiting[key];
        state->changed.notify_all();
        // Waiting gives up state->lock, which lets Release and WaitHeld in.
        state->changed.wait(hold, [&] { return !state->held.count(key); });
        --state->waiting[key];
        state->changed.notify_all();
    }
    // Errors are looked up before addresses, so Fail overrides an earlier Map, and Map has to
    // erase the error to take effect again.
    auto e = state->errors.find(key);
    if (e != state->errors.end())
        return e->second;
    auto a = state->addresses.find(key);
    if (a == state->addresses.end())
        return SYS_WSAHOST_NOT_FOUND;
    for (uint32_t address : a->second) {
        // Addresses beyond the caller's room are dropped: three mapped with room for two leaves a
        // count of 2.
        if (*count < maxAddresses)
            out[(*count)++] = SysHtonl(address);
    }
    return *count ? 0 : SYS_WSANO_DATA;
}

}  // namespace

SysWsaTestResolver::SysWsaTestResolver() : m_state(new State) {
    std::lock_guard<std::mutex> hold(s_activeLock);
    s_active = m_state.get();
    m_state->previous = SysWsaSetResolver(TableResolver);
}

SysWsaTestResolver::~SysWsaTestResolver() {
    {
        std::lock_guard<std::mutex> hold(s_activeLock);
        // TableResolver is not put back as the previous resolver, since s_active is about to be
        // null.
        SysWsaSetResolver(m_state->previous == TableResolver ? nullptr : m_state->previous);
        s_active = nullptr;
    }
    std::unique_lock<std::mutex> hold(m_state->lock);
    m_state->held.clear();
    m_state->changed.notify_all();
    // Released lookups still use the state, so it may be freed only when each waiting count is
    // back at zero.
    m_state->changed.wait(hold, [&] {
        for (auto& [name, n] : m_state->waiting)
            if (n)
                return false;
        return true;
    });
}

void SysWsaTestResolver::Map(const char* name, std::initializer_list<uint32_t> addresses) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->addresses[name] = addresses;
    m_state->errors.erase(name);
}

void SysWsaTestResolver::Fail(const char* name, uint32_t error) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->errors[name] = error;
}

void SysWsaTestResolver::Hold(const char* name) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->held.insert(name);
}

void SysWsaTestResolver::Release(const char* name) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->held.erase(name);
    m_state->changed.notify_all();
}

bool SysWsaTestResolver::WaitHeld(const char* name, uint32_t ms) {
    std::unique_lock<std::mutex> hold(m_state->lock);
    // The condition is tested before the first wait, so a lookup that is already held returns true
    // at once.
    return m_state->changed.wait_for(hold, std::chrono::milliseconds(ms),
                                     [&] { return m_state->waiting[name] > 0; });
}

uint32_t SysWsaTestResolver::Calls(const char* name) const {
    std::lock_guard<std::mutex> hold(m_state->lock);
    auto it = m_state->calls.find(name);
    return it == m_state->calls.end() ? 0 : it->second;
}
