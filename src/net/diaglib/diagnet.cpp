// The tests that go over the network: host lookups, the address-echo page
// and the connection attempts. Their notifications arrive on the platform's
// lookup and socket threads and wake the worker through the run's test
// event.
#include "net/diaglib/diagnet.h"

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "sys/kernel/sync.h"

#include <cstring>

namespace {

constexpr uint32_t DIAG_WAIT_MS = 10000;
constexpr uint32_t DIAG_STEP_MS = 1000;
// The echo page is a few lines; an answer is kept up to this size.
constexpr uint32_t DIAG_ANSWER_BYTES_MAX = 64 * 1024;

const DiagNetRun* s_net = nullptr;   // the run's events and report, while a test runs

// ---- lookups ---------------------------------------------------------------

void LookupDone(uintptr_t argument, const char16_t*, uint32_t count, const SockAddr* addrs) {
    DiagAddresses* result = reinterpret_cast<DiagAddresses*>(argument);
    result->count = count < DIAG_ADDRESSES_MAX ? count : DIAG_ADDRESSES_MAX;
    if (result->count)
        std::memcpy(result->addrs, addrs, result->count * sizeof(SockAddr));
    SysSetEvent(s_net->testEvent);
}

// Waits for the test event (set once by the attempt), or the cancel event,
// up to the limit; true when the test event came.
bool WaitTestOrCancel(uint32_t ms) {
    SysEvent* events[2] = {s_net->testEvent, s_net->cancelEvent};
    return SysWaitForEvents(2, events, ms) == SYS_WAIT_OBJECT_0;
}

// ---- the address-echo page ---------------------------------------------------

struct WebAttempt {
    Lock lock;
    IoSocket* socket LOCK_GUARDED_BY(lock) = nullptr;
    bool closing LOCK_GUARDED_BY(lock) = false;
    bool ended LOCK_GUARDED_BY(lock) = false;
    DiagText answer;   // only the socket thread touches it until the end
};

uint32_t WebNotify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
    switch (code) {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED: {
        WebAttempt* web = reinterpret_cast<WebAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        {
            LockHold hold(s_net->reportLock);
            DiagPrintf(s_net->report, "Connect failed\n");
        }
        {
            LockHold hold(&web->lock);
            web->ended = true;
        }
        // The worker frees the attempt once woken: nothing of it after this.
        SysSetEvent(s_net->testEvent);
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED: {
        WebAttempt* web = reinterpret_cast<WebAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        *userData = reinterpret_cast<uintptr_t>(web);
        LockHold hold(&web->lock);
        web->socket = socket;
        return 1;
    }
    case IO_SOCKET_NOTIFY_RECEIVED: {
        WebAttempt* web = reinterpret_cast<WebAttempt*>(*userData);
        IoSocketReceiveInfo* receive = static_cast<IoSocketReceiveInfo*>(info);
        const uint32_t kept = web->answer.Count() ? web->answer.Count() - 1 : 0;
        const uint32_t room = DIAG_ANSWER_BYTES_MAX - kept;
        DiagAppend(&web->answer, reinterpret_cast<const char*>(receive->data),
                   receive->bytes < room ? receive->bytes : room);
        receive->consumed = receive->bytes;
        return 1;
    }
    case IO_SOCKET_NOTIFY_DISCONNECTED: {
        WebAttempt* web = reinterpret_cast<WebAttempt*>(*userData);
        IoSocketRelease(socket);
        if (!web)
            return 0;
        const char* body = nullptr;
        uint32_t bodyBytes = 0;
        const uint32_t bytes = web->answer.Count() ? web->answer.Count() - 1 : 0;
        {
            LockHold hold(s_net->reportLock);
            if (DiagHttpBody(web->answer.Ptr(), bytes, &body, &bodyBytes))
                DiagPrintf(s_net->report, "%.*s\n\n", int(bodyBytes), body);
            else
                DiagPrintf(s_net->report, "Invalid http response\n");
        }
        {
            LockHold hold(&web->lock);
            web->socket = nullptr;
            web->ended = true;
        }
        SysSetEvent(s_net->testEvent);
        return 0;
    }
    default:
        return 1;
    }
}

// Ends the attempt if it is still under way: a pending connect fails, an
// open connection is closed; either way its end notification follows.
void WebCancel(WebAttempt* web, uint32_t connectionId) {
    LockHold hold(&web->lock);
    if (web->ended)
        return;
    if (web->socket) {
        if (!web->closing)
            IoSocketClose(web->socket, 1);
        web->closing = true;
    } else
        IoSocketCancelConnect(WebNotify, connectionId);
}

// ---- connection attempts ---------------------------------------------------------

struct ConnectTarget;

struct ConnectAttempt {
    ConnectTarget* target;
    SockAddr addr;
    uint32_t connectionId;
    IoSocket* socket;   // open connections
    bool closing;
    bool ended;
};

struct ConnectTarget {
    Lock lock;   // the target's report lines and its attempts
    ConnectAttempt attempts[2 * DIAG_ADDRESSES_MAX];
    unsigned count = 0;
    unsigned open = 0;
};

void ConnectLine(ConnectAttempt* attempt, bool succeeded) {
    char16_t address[32];
    AddrToString(&attempt->addr, address, 32, ADDR_FORMAT_ADDRESS_PORT);
    LockHold hold(s_net->reportLock);
    DiagPrintf(s_net->report, "% 20S - connect %s\n", address, succeeded ? "succeeded" : "failed");
}

// True for the target's last attempt: its caller then sets the test event,
// once it has left the target's lock, for the worker frees the target as
// soon as it wakes.
bool ConnectEnded(ConnectAttempt* attempt) LOCK_REQUIRES(attempt->target->lock) {
    attempt->ended = true;
    if (--attempt->target->open)
        return false;
    LockHold hold(s_net->reportLock);
    DiagPrintf(s_net->report, "\n");
    return true;
}

uint32_t ConnectNotify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
    switch (code) {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED: {
        ConnectAttempt* attempt =
            reinterpret_cast<ConnectAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        bool last;
        {
            LockHold hold(&attempt->target->lock);
            ConnectLine(attempt, false);
            last = ConnectEnded(attempt);
        }
        if (last)
            SysSetEvent(s_net->testEvent);
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED: {
        ConnectAttempt* attempt =
            reinterpret_cast<ConnectAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        *userData = reinterpret_cast<uintptr_t>(attempt);
        LockHold hold(&attempt->target->lock);
        attempt->socket = socket;
        ConnectLine(attempt, true);
        return 1;
    }
    case IO_SOCKET_NOTIFY_RECEIVED:
        static_cast<IoSocketReceiveInfo*>(info)->consumed = static_cast<IoSocketReceiveInfo*>(info)->bytes;
        return 1;
    case IO_SOCKET_NOTIFY_DISCONNECTED: {
        ConnectAttempt* attempt = reinterpret_cast<ConnectAttempt*>(*userData);
        IoSocketRelease(socket);
        if (!attempt)
            return 0;
        bool last;
        {
            LockHold hold(&attempt->target->lock);
            attempt->socket = nullptr;
            last = ConnectEnded(attempt);
        }
        if (last)
            SysSetEvent(s_net->testEvent);
        return 0;
    }
    default:
        return 1;
    }
}

// An open connection counts as ended only once it is closed here.
void ConnectCancelOpen(ConnectTarget* target) {
    LockHold hold(&target->lock);
    for (unsigned i = 0; i < target->count; ++i) {
        ConnectAttempt& attempt = target->attempts[i];
        if (attempt.ended)
            continue;
        if (attempt.socket && !attempt.closing) {
            attempt.closing = true;
            IoSocketClose(attempt.socket, 1);
        } else if (!attempt.socket) {
            IoSocketCancelConnect(ConnectNotify, attempt.connectionId);
        }
    }
}

}  // namespace

void DiagNetBegin(const DiagNetRun* run) { s_net = run; }
void DiagNetEnd() { s_net = nullptr; }

bool DiagLookup(const char* target, uint32_t defaultPort, DiagAddresses* result) {
    char16_t name[ADDR_LOOKUP_NAME_CHARS];
    unsigned i = 0;
    for (; target[i] && i + 1 < ADDR_LOOKUP_NAME_CHARS; ++i)
        name[i] = char16_t(uint8_t(target[i]));
    name[i] = 0;
    result->count = 0;
    uint32_t cancelId = 0;
    AddrLookup(&cancelId, LookupDone, name, defaultPort, reinterpret_cast<uintptr_t>(result));
    if (!WaitTestOrCancel(DIAG_WAIT_MS)) {
        // The callback comes once whatever happens; until it has, the
        // result may still be written.
        do
            AddrLookupCancel(LookupDone, cancelId);
        while (SysWaitForEvent(s_net->testEvent, DIAG_STEP_MS) != SYS_WAIT_OBJECT_0);
    }
    if (!result->count) {
        LockHold hold(s_net->reportLock);
        DiagPrintf(s_net->report, "%s - address lookup failed\n", target);
        return false;
    }
    return true;
}

void DiagWebPage(const char* target) {
    DiagAddresses addresses;
    if (!DiagLookup(target, 80, &addresses))
        return;
    DiagText request;
    DiagPrintf(&request, "GET /index.html HTTP/1.1\r\nHost: %s\r\n\r\n", target);
    WebAttempt web;
    LockInit(&web.lock);
    uint32_t connectionId = 0;
    IoSocketConnect(&connectionId, &addresses.addrs[0], WebNotify, reinterpret_cast<uintptr_t>(&web),
                    request.Ptr(), request.Count() - 1, 0, 0);
    if (!WaitTestOrCancel(DIAG_WAIT_MS)) {
        for (;;) {
            WebCancel(&web, connectionId);
            if (SysWaitForEvent(s_net->testEvent, DIAG_STEP_MS) == SYS_WAIT_OBJECT_0)
                break;
        }
    }
    LockDestroy(&web.lock);
}

void DiagConnect(const char* target) {
    DiagAddresses addresses;
    if (!DiagLookup(target, 6112, &addresses))
        return;
    {
        LockHold hold(s_net->reportLock);
        DiagPrintf(s_net->report, "%s\n", target);
    }
    ConnectTarget* connect = new ConnectTarget;
    LockInit(&connect->lock);
    static const uint32_t kPorts[2] = {6112, 80};
    {
        // Every attempt is counted before any can end.
        LockHold hold(&connect->lock);
        for (uint32_t port : kPorts)
            for (uint32_t i = 0; i < addresses.count; ++i) {
                ConnectAttempt& attempt = connect->attempts[connect->count++];
                attempt = {connect, addresses.addrs[i], 0, nullptr, false, false};
                AddrSetPort(port, &attempt.addr);
            }
        connect->open = connect->count;
    }
    for (unsigned i = 0; i < connect->count; ++i) {
        ConnectAttempt& attempt = connect->attempts[i];
        uint32_t connectionId = 0;
        IoSocketConnect(&connectionId, &attempt.addr, ConnectNotify, reinterpret_cast<uintptr_t>(&attempt),
                        nullptr, 0, 0, 0);
        LockHold hold(&connect->lock);
        attempt.connectionId = connectionId;
    }
    // The last attempt to end sets the test event once; every way out of
    // here takes that one signal, so that none is left for the next wait.
    if (!WaitTestOrCancel(DIAG_WAIT_MS)) {
        do
            ConnectCancelOpen(connect);
        while (SysWaitForEvent(s_net->testEvent, DIAG_STEP_MS) != SYS_WAIT_OBJECT_0);
    }
    LockDestroy(&connect->lock);
    delete connect;
}
