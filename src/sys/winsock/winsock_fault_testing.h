// Fault injection for the socket stand-in (tests only: link
// sys_winsock_testing).
//
// A SysWsaFaultShim puts itself in front of the stand-in's system calls for
// its lifetime, counts them by kind and makes the nth call of a kind fail
// with an errno value, once or from then on for good: a refused socket, a
// send that breaks with ECONNRESET, a receive that fails. One shim at a
// time; calls may come from any thread.
#pragma once

#include <cstdint>
#include <memory>

enum class SysWsaCall : uint32_t {
    SOCKET,
    CONNECT,
    SEND,
    RECV,
    SHUTDOWN,
    CLOSE,     // the descriptor is closed all the same
    OPTION,    // setting and reading options
    PEER,      // the peer's address
    QUERY,     // bytes waiting, blocking mode
    ANY,
    COUNT,
};

class SysWsaFaultShim {
public:
    SysWsaFaultShim();
    ~SysWsaFaultShim();
    SysWsaFaultShim(const SysWsaFaultShim&) = delete;
    SysWsaFaultShim& operator=(const SysWsaFaultShim&) = delete;

    // Fails the nth call of this kind from now on (1 = the next one) with
    // err; forGood fails every later call of the kind too.
    void FailCall(SysWsaCall call, uint32_t nth, int err, bool forGood = false);
    void ClearFaults();
    bool Fired() const;
    uint32_t Calls(SysWsaCall call) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
