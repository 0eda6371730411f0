/*
 * Puts a table of shim functions in front of the current socket operations while a SysWsaFaultShim
 * lives. Each shim asks the shared State whether this call is to fail; if not, it passes the
 * arguments on to the table that was installed before. Tests set faults and read counts through
 * the class, under the same lock the shims take.
 */
#include "sys/winsock/winsock_fault_testing.h"

#include "sys/winsock/winsock_ops.h"
#include "testing/fault_plan.h"

#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Not owned: the live shim's m_state holds it. The table's plain functions have no object to work
// on, so they reach the state here.
SysWsaFaultShim::State* s_active = nullptr;

}  // namespace

struct SysWsaFaultShim::State {
    mutable std::mutex lock;
    const SysWsaOps* previous = nullptr;
    ZvFaultPlan<SysWsaCall, size_t(SysWsaCall::COUNT)> plan;

    // Counts the call and returns the errno to fail it with, or 0.
    int Hit(SysWsaCall call) {
        // Held for the count only, so a receive that blocks in one thread does not stop others
        // from being counted.
        std::lock_guard<std::mutex> guard(lock);
        return plan.Hit(call, SysWsaCall::ANY);
    }
};

namespace {

const SysWsaOps& Prev() { return *s_active->previous; }

int ShimSocket() {
    if (int err = s_active->Hit(SysWsaCall::SOCKET))
        return -err;
    return Prev().socket();
}
int ShimConnect(int fd, uint32_t address, uint16_t port) {
    if (int err = s_active->Hit(SysWsaCall::CONNECT))
        return -err;
    return Prev().connect(fd, address, port);
}
int64_t ShimSend(int fd, const void* data, size_t bytes) {
    if (int err = s_active->Hit(SysWsaCall::SEND))
        return -err;
    return Prev().send(fd, data, bytes);
}
int64_t ShimRecv(int fd, void* buffer, size_t bytes) {
    if (int err = s_active->Hit(SysWsaCall::RECV))
        return -err;
    return Prev().recv(fd, buffer, bytes);
}
int ShimShutdown(int fd, int how) {
    if (int err = s_active->Hit(SysWsaCall::SHUTDOWN))
        return -err;
    return Prev().shutdown(fd, how);
}
int ShimClose(int fd) {
    int err = s_active->Hit(SysWsaCall::CLOSE);
    // Closed even when a fault is due: SysCloseSocket has already forgotten the socket, so the
    // descriptor would leak otherwise.
    int r = Prev().close(fd);
    return err ? -err : r;
}
int ShimSetOption(int fd, int level, int name, int value) {
    if (int err = s_active->Hit(SysWsaCall::OPTION))
        return -err;
    return Prev().setOption(fd, level, name, value);
}
int ShimGetOption(int fd, int level, int name, int* value) {
    if (int err = s_active->Hit(SysWsaCall::OPTION))
        return -err;
    return Prev().getOption(fd, level, name, value);
}
int ShimPeerName(int fd, uint32_t* address, uint16_t* port) {
    if (int err = s_active->Hit(SysWsaCall::PEER))
        return -err;
    return Prev().peerName(fd, address, port);
}
int ShimBytesReadable(int fd, uint32_t* bytes) {
    if (int err = s_active->Hit(SysWsaCall::QUERY))
        return -err;
    return Prev().bytesReadable(fd, bytes);
}
int ShimSetNonBlocking(int fd, bool nonBlocking) {
    // Shares one count with ShimBytesReadable and ShimConnecting, so the nth QUERY may be any of
    // the three.
    if (int err = s_active->Hit(SysWsaCall::QUERY))
        return -err;
    return Prev().setNonBlocking(fd, nonBlocking);
}

int ShimConnecting(int fd) {
    if (int err = s_active->Hit(SysWsaCall::QUERY))
        return -err;
    return Prev().connecting(fd);
}

// Filled by position: ShimClose and ShimConnecting have the same signature, so swapping them would
// still compile.
const SysWsaOps s_shimOps = {
    ShimSocket,    ShimConnect,   ShimSend,     ShimRecv,          ShimShutdown,       ShimClose,
    ShimSetOption, ShimGetOption, ShimPeerName, ShimBytesReadable, ShimSetNonBlocking, ShimConnecting,
};

}  // namespace

SysWsaFaultShim::SysWsaFaultShim() : m_state(new State) {
    // Set before the table goes in, since a shim may be entered from another thread at once and
    // dereferences it.
    s_active = m_state.get();
    m_state->previous = SysWsaInstallOps(&s_shimOps);
}

SysWsaFaultShim::~SysWsaFaultShim() {
    SysWsaInstallOps(m_state->previous == &SysWsaRealOps() ? nullptr : m_state->previous);
    s_active = nullptr;
}

void SysWsaFaultShim::FailCall(SysWsaCall call, uint32_t nth, int err, bool forGood) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->plan.Add(call, nth, err, forGood);
}

void SysWsaFaultShim::ClearFaults() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    // Drops the planned faults only; the call counts and the fired flag stay.
    m_state->plan.faults.clear();
}

bool SysWsaFaultShim::Fired() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->plan.fired;
}

uint32_t SysWsaFaultShim::Calls(SysWsaCall call) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->plan.calls[size_t(call)];
}
