// Inside the diagnostic tool: lookups, the address-echo page and the
// connection attempts.
#pragma once

#include "base/os/exe/exeaddr.h"
#include "net/diaglib/diag_internal.h"

struct SysEvent;

// What the network tests share with the run.
struct DiagNetRun {
    SysEvent* testEvent;     // automatic reset: an attempt's asynchronous work ended
    SysEvent* cancelEvent;   // manual reset: the run was cancelled
    Lock* reportLock;
    DiagText* report;
};

// Set for the tests of one run, on the worker thread.
void DiagNetBegin(const DiagNetRun* run);
void DiagNetEnd();

constexpr uint32_t DIAG_ADDRESSES_MAX = 16;
struct DiagAddresses {
    SockAddr addrs[DIAG_ADDRESSES_MAX];
    uint32_t count;
};

// Looks the target up (":port" in it replaces defaultPort); on failure the
// report gets the lookup-failure line and the result is false.
bool DiagLookup(const char* target, uint32_t defaultPort, DiagAddresses* result);
// The address-echo page of target: its body, or the failure line.
void DiagWebPage(const char* target);
// Connection attempts to every address of target on ports 6112 and 80.
void DiagConnect(const char* target);
