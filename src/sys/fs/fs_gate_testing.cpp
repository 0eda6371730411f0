#include "sys/fs/fs_gate_testing.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace {

// Process-wide and never destroyed: a read on a worker thread may still be
// on its way out of the gate when the test has destroyed it.
struct GateState {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    SysFsOps previous{};   // the calls the gate forwards to
    SysFsOps gated{};      // the table installed, which a reader may still hold
};

GateState& State() {
    static GateState* s_state = new GateState;
    return *s_state;
}

void SetClosed(bool closed) {
    GateState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.closed = closed;
    state.changed.notify_all();
}

int64_t Read(int fd, void* buffer, size_t bytes, uint64_t offset) {
    GateState& state = State();
    {
        std::unique_lock<std::mutex> lock(state.mutex);
        state.changed.wait(lock, [&state] { return !state.closed; });
    }
    return state.previous.pread(fd, buffer, bytes, offset);
}

int64_t ReadCached(int fd, void* buffer, size_t bytes, uint64_t offset) {
    GateState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.closed)
            return -EAGAIN;
    }
    return state.previous.preadCached(fd, buffer, bytes, offset);
}

}  // namespace

SysFsReadGate::SysFsReadGate() {
    GateState& state = State();
    state.previous = SysFsCurrentOps();
    state.gated = state.previous;
    state.gated.pread = Read;
    state.gated.preadCached = ReadCached;
    SetClosed(true);
    m_replaced = SysFsInstallOps(&state.gated);
}

SysFsReadGate::~SysFsReadGate() {
    Open();
    SysFsInstallOps(m_replaced);
}

void SysFsReadGate::Open() { SetClosed(false); }
