// A resolver for tests (link sys_winsock_testing): names answer from a
// table, so that tests can map any host name to loopback, make a lookup fail
// with a chosen error, or hold a lookup until the test lets it finish.
#pragma once

#include "sys/winsock/winsock.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

class SysWsaTestResolver {
public:
    // Installed for the object's lifetime; names not in the table are not
    // found (SYS_WSAHOST_NOT_FOUND).
    SysWsaTestResolver();
    ~SysWsaTestResolver();   // releases every held lookup first
    SysWsaTestResolver(const SysWsaTestResolver&) = delete;
    SysWsaTestResolver& operator=(const SysWsaTestResolver&) = delete;

    // The addresses (host order, e.g. SYS_INADDR_LOOPBACK) of name.
    void Map(const char* name, std::initializer_list<uint32_t> addresses);
    void Fail(const char* name, uint32_t error);
    // Lookups of name wait in the resolver until Release(name).
    void Hold(const char* name);
    void Release(const char* name);
    // Waits up to ms (real time) until a lookup of name is held.
    bool WaitHeld(const char* name, uint32_t ms);
    // Lookups of name that reached the resolver.
    uint32_t Calls(const char* name) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
