/*
 * Opens connections to login and game servers and reports what happens on them as events posted to
 * one event context. Shared state sits in a registry guarded by GcConnLock. For a login, a kind is
 * selected, addresses are looked up if none are known, and one attempt becomes current; a game
 * connect starts straight from a given address. Each connect is a reference-counted attempt, which
 * SocketProc gets back from the socket callbacks. Nothing is posted until GcConnInit has stored
 * the context, and GcConnShutdown waits for the attempts and lookups to end.
 */
#include "net/gcconn/gcconn_internal.h"

#include "base/os/exe/exesock.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "base/services/dnsname.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "net/services/randompool.h"
#include "base/os/exe/exeapi.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t SOCKET_BUFFER_BYTES = 65535;
constexpr uint32_t LOGIN_HELLO_WORD = 0x000C0400;
constexpr uint32_t LOGIN_HELLO_LAST = 4;
// Received bytes go to the game context in events of at most this many.
constexpr uint32_t DATA_EVENT_BYTES = 60000;

uint32_t SocketProc(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData);
void LookupProc(uintptr_t argument, const char16_t* name, uint32_t count, const SockAddr* addrs);

// Adds the attempt to the registry but does not start it; the caller follows with
// StartConnectLocked. The address and data are copied, so the caller's buffers need not outlive
// the call.
GcConnAttempt* CreateAttemptLocked(uint32_t protocol, uint32_t retries, const SockAddr* address,
                                   const void* data, uint32_t bytes) {
    GcConnRegistry& r = GcConnState();
    auto* attempt = new GcConnAttempt{};
    // Ids skip 0 and any still in use.
    do {
        attempt->id = r.nextId++;
    } while (!attempt->id || GcConnFindLocked(attempt->id));
    attempt->protocol = protocol;
    // This reference belongs to the socket side. SocketProc gives it back on a disconnect or on a
    // failed connect that is not retried.
    attempt->refs = 1;
    attempt->retries = retries;
    attempt->address = *address;
    if (bytes) {
        attempt->data.SetCountAlloc(bytes, bytes);
        std::memcpy(attempt->data.Ptr(), data, bytes);
    }
    r.attempts.Add(attempt);
    // Paired with the decrement in GcConnReleaseLocked; GcConnShutdown waits for the sum of
    // attempts and lookups to reach 0.
    GcConnOutstanding().fetch_add(1);
    return attempt;
}

// Also used for retries, which is why the attempt keeps its own copy of the connect data. The
// attempt's pointer travels as the callback argument, so the attempt must stay alive until
// SocketProc has reported.
void StartConnectLocked(GcConnAttempt* attempt) {
    IoSocketConnect(&attempt->connectId, &attempt->address, SocketProc, reinterpret_cast<uintptr_t>(attempt),
                    attempt->data.Ptr(), attempt->data.Count(), SOCKET_BUFFER_BYTES, SOCKET_BUFFER_BYTES);
}

// Does nothing while a login attempt is current or when no address is known, so it can be called
// after any change to the address list.
void ConnectLoginLocked() {
    GcConnRegistry& r = GcConnState();
    if (r.current || !r.loginAddresses.Count())
        return;
    // The connect data: four little-endian words.
    const uint32_t words[] = {LOGIN_HELLO_WORD, ProgramGetBuild(), ProgramGetId(), LOGIN_HELLO_LAST};
    uint8_t hello[sizeof words];
    for (uint32_t k = 0; k < std::size(words); ++k)
        EndianStore32(hello + sizeof words[0] * k, words[k]);
    // Prefers the remembered address if it is still in the list and otherwise picks one at random.
    // The comparison covers the whole structure, so the port and any unused bytes must match too.
    const SockAddr* chosen = nullptr;
    for (const SockAddr& a : r.loginAddresses)
        if (!std::memcmp(&a, &r.remembered, sizeof a))
            chosen = &a;
    if (!chosen)
        chosen = &r.loginAddresses[RandomMinStdNext(&r.random) % r.loginAddresses.Count()];
    // current is set before the connect starts, so that a failure reported by SocketProc finds it
    // and clears it.
    r.current = CreateAttemptLocked(GC_PROTOCOL_LOGIN, 0, chosen, hello, sizeof hello);
    StartConnectLocked(r.current);
}

// Returns false once GcConnShutdown has cleared the context. Callers hold GcConnLock, so the
// context cannot change between the test and the post.
bool Post(uint32_t code, const void* data, uint32_t bytes) {
    EventContext* context = GcConnState().context;
    return context && EventPost(context, 0, code, data, bytes);
}

bool PostIdLocked(uint32_t code, uint32_t id) { return Post(code, &id, sizeof id); }

// Connect notifications bring the attempt as the connect argument; later ones bring it in
// userData, which the connected case fills in. The lock is held throughout, so the steps of one
// notification are not mixed with registry changes from other threads.
uint32_t SocketProc(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
    LockHold hold(GcConnLock());
    GcConnRegistry& r = GcConnState();
    switch (code) {
        case IO_SOCKET_NOTIFY_CONNECT_FAILED: {
            auto* attempt = reinterpret_cast<GcConnAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
            attempt->connectId = 0;
            if (r.current == attempt)
                r.current = nullptr;
            // retries counts further tries after the first, so a value of 2 allows three connects
            // in all. The attempt keeps its id and its reference across them.
            if (r.context && attempt->retries) {
                --attempt->retries;
                LogMsg(LOG_SEVERITY_WARNING, "Retrying %s server connection",
                       attempt->protocol == GC_PROTOCOL_LOGIN ? "auth" : "game");
                StartConnectLocked(attempt);
                return 0;
            }
            // Posted before the release below, which may delete the attempt that holds the
            // protocol field.
            Post(GC_EVENT_CONNECT_FAILED, &attempt->protocol, sizeof attempt->protocol);
            if (attempt->protocol == GC_PROTOCOL_LOGIN)
                std::memset(&r.remembered, 0, sizeof r.remembered);
            GcConnReleaseLocked(attempt);
            return 0;
        }
        case IO_SOCKET_NOTIFY_CONNECTED: {
            auto* attempt = reinterpret_cast<GcConnAttempt*>(static_cast<IoSocketConnectInfo*>(info)->argument);
            attempt->socket = socket;
            attempt->connectId = 0;
            *userData = reinterpret_cast<uintptr_t>(attempt);
            GcConnectRecord record{};
            record.socket = socket;
            record.address = attempt->address;
            record.protocol = attempt->protocol;
            record.attemptId = attempt->id;
            RandomPoolFill(sizeof record.seed, record.seed);
            const bool posted = Post(GC_EVENT_CONNECTED, &record, sizeof record);
            // record is not used again, so an optimiser could drop an ordinary memset;
            // explicit_bzero is kept. This clears the local copy of the seed, not the posted one.
            explicit_bzero(record.seed, sizeof record.seed);
            if (!posted)
                return 0;
            // The second reference is for the receiver of the event and is taken only when the
            // post succeeded. Releasing needs the lock, which is still held, so the receiver
            // cannot let go before this line.
            ++attempt->refs;
            return 1;
        }
        case IO_SOCKET_NOTIFY_DISCONNECTED: {
            auto* attempt = reinterpret_cast<GcConnAttempt*>(*userData);
            if (!attempt)
                return 0;
            *userData = 0;
            // Compared first because GcConnSelectLogin may already have made a newer attempt
            // current, and an old socket's end must not clear that one.
            if (r.current == attempt)
                r.current = nullptr;
            // Cleared so that GcConnCloseProtocol and GcConnShutdown do not close a socket that is
            // already gone.
            attempt->socket = nullptr;
            // Without a game context nobody else will let the socket go.
            if (!PostIdLocked(GC_EVENT_CLOSED, attempt->id)) {
                IoSocketRelease(socket);
                attempt->releasedByThread = true;
            }
            GcConnReleaseLocked(attempt);
            return 0;
        }
        case IO_SOCKET_NOTIFY_RECEIVED: {
            auto* attempt = reinterpret_cast<GcConnAttempt*>(*userData);
            auto* receive = static_cast<IoSocketReceiveInfo*>(info);
            if (!attempt)
                return 0;
            // Every byte is taken: the game context keeps what it cannot
            // use yet.
            uint8_t head[GC_EVENT_WORD_BYTES];
            EndianStore32(head, attempt->id);
            // Each event starts with the attempt id, so the pieces can be matched to their
            // connection: 65535 bytes go out as 60000 and then 5535. With no bytes, nothing is
            // posted.
            for (uint32_t at = 0; at < receive->bytes; at += DATA_EVENT_BYTES) {
                uint32_t step = receive->bytes - at < DATA_EVENT_BYTES ? receive->bytes - at : DATA_EVENT_BYTES;
                TArray<uint8_t> payload;
                payload.SetCountAlloc(sizeof head + step, sizeof head + step);
                std::memcpy(payload.Ptr(), head, sizeof head);
                std::memcpy(payload.Ptr() + sizeof head, receive->data + at, step);
                // A failed post ends the loop before consumed is set, and the 0 returned differs
                // from the 1 for data taken in full.
                if (!Post(GC_EVENT_DATA, payload.Ptr(), payload.Count()))
                    return 0;
            }
            receive->consumed = receive->bytes;
            return 1;
        }
        default:
            return 1;
    }
}

void LookupProc(uintptr_t argument, const char16_t*, uint32_t count, const SockAddr* addrs) {
    const uint32_t kind = uint32_t(argument);
    {
        LockHold hold(GcConnLock());
        GcConnRegistry& r = GcConnState();
        r.lookupsRunning &= ~(1u << kind);
        // An answer for a kind that is no longer selected is dropped, as is one that arrives after
        // shutdown has begun; its running bit is cleared either way.
        if (kind == r.lookupKind && r.context) {
            r.loginAddresses.SetCount(0);
            for (uint32_t k = 0; k < count; ++k)
                r.loginAddresses.Add(addrs[k]);
            ConnectLoginLocked();
            // Posted even when the lookup found no address, so the receiver learns that the wait
            // is over.
            Post(GC_EVENT_LOOKUP_DONE, nullptr, 0);
        }
    }
    // Comes last and outside the lock: once the count reaches 0, GcConnShutdown may go on to reset
    // the registry, so nothing here may touch it afterwards.
    GcConnOutstanding().fetch_sub(1);
}

}  // namespace

// The lock must allow its owner to take it again: GcConnSelectLogin holds it while calling
// GcConnCloseProtocol, which locks once more.
Lock* GcConnLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

// Allocated on first use and not deleted here, so no destructor runs at program exit while socket
// or resolver threads might still use it.
GcConnRegistry& GcConnState() {
    static GcConnRegistry* s_registry = new GcConnRegistry;
    return *s_registry;
}

std::atomic<int32_t>& GcConnOutstanding() {
    static std::atomic<int32_t> s_count{0};
    return s_count;
}

GcConnAttempt* GcConnFindLocked(uint32_t id) {
    LOCK_ASSERT_HELD(GcConnLock());
    for (GcConnAttempt* a : GcConnState().attempts)
        if (a->id == id)
            return a;
    return nullptr;
}

// The last release removes the attempt from the registry and deletes it, so the caller must not
// use the pointer afterwards.
void GcConnReleaseLocked(GcConnAttempt* attempt) {
    LOCK_ASSERT_HELD(GcConnLock());
    ASSERT(attempt->refs);
    if (--attempt->refs)
        return;
    TArray<GcConnAttempt*>& all = GcConnState().attempts;
    for (uint32_t k = 0; k < all.Count(); ++k) {
        if (all[k] == attempt) {
            // The last entry fills the gap, so the order of attempts is not kept.
            all[k] = all[all.Count() - 1];
            all.SetCount(all.Count() - 1);
            break;
        }
    }
    if (GcConnState().current == attempt)
        GcConnState().current = nullptr;
    delete attempt;
    GcConnOutstanding().fetch_sub(1);
}

GcProtocolHandler GcConnHandler(uint32_t protocol) {
    switch (protocol) {
        case GC_PROTOCOL_GAME:
        case GC_PROTOCOL_LOGIN:
            return GcConnState().handlers[protocol];
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'protocol'");
            return nullptr;
    }
}

void GcConnSetHandler(uint32_t protocol, GcProtocolHandler handler) {
    ASSERT(protocol == GC_PROTOCOL_GAME || protocol == GC_PROTOCOL_LOGIN);
    LockHold hold(GcConnLock());
    GcConnState().handlers[protocol] = handler;
}

void GcConnSetQueueProc(void (*proc)()) {
    LockHold hold(GcConnLock());
    GcConnState().queueProc = proc;
}

// Call it on the thread whose active event context is to receive the events, since that context is
// captured here.
void GcConnInit(uint32_t port) {
    uint32_t seed;
    RandomPoolFill(sizeof seed, &seed);
    {
        LockHold hold(GcConnLock());
        GcConnRegistry& r = GcConnState();
        r.context = EventContextGetActive();
        r.port = port;
        RandomMinStdSeed(&r.random, seed);
        r.lookupKind = GC_LOOKUP_NONE;
    }
    GcConnEventRegister();
}

void GcConnSetFqdn(bool fqdn) {
    LockHold hold(GcConnLock());
    GcConnState().fqdn = fqdn;
}

// On success the list holds just this address, and fixed makes GcConnSelectLogin keep it and
// ignore the remembered one. Null or unreadable text drops fixed but leaves the current list in
// place.
bool GcSetAuthServer(const char16_t* text) {
    SockAddr address;
    LockHold hold(GcConnLock());
    GcConnRegistry& r = GcConnState();
    if (!text || !AddrFromString(&address, text, GC_DEFAULT_PORT)) {
        r.fixed = false;
        return false;
    }
    LogMsg(LOG_SEVERITY_INFO, "AuthSrv (%S)", text);
    r.loginAddresses.SetCount(0);
    r.loginAddresses.Add(address);
    r.fixed = true;
    return true;
}

// Returns whether the kind changed, not whether a connect began. GC_LOOKUP_NONE keeps the current
// kind.
bool GcConnSelectLogin(uint32_t kind, const SockAddr* remembered) {
    LockHold hold(GcConnLock());
    GcConnRegistry& r = GcConnState();
    const bool changed = kind != r.lookupKind && kind != GC_LOOKUP_NONE;
    if (changed) {
        r.lookupKind = kind;
        // Cleared at once, without waiting for the old sockets to report, so that
        // ConnectLoginLocked can start a new attempt in this same call.
        r.current = nullptr;
        GcConnCloseProtocol(GC_PROTOCOL_LOGIN);
        if (!r.fixed)
            r.loginAddresses.SetCount(0);
    }
    if (!r.fixed) {
        if (remembered)
            r.remembered = *remembered;
        else
            std::memset(&r.remembered, 0, sizeof r.remembered);
    }
    if (r.loginAddresses.Count()) {
        ConnectLoginLocked();
        return changed;
    }
    // One lookup per kind is enough: the bit stays set until LookupProc answers, and LookupProc
    // then makes the connect.
    if (r.lookupKind == GC_LOOKUP_NONE || (r.lookupsRunning & (1u << r.lookupKind)))
        return changed;
    switch (r.lookupKind) {
        case GC_LOOKUP_LOGIN:
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'dns'");
    }
    r.lookupsRunning |= 1u << r.lookupKind;
    char16_t name[256];
    DnsBuildName(0, u"Auth", 1, int(ProgramGetId()), 256, name, r.fqdn ? DNS_FLAG_ABSOLUTE : 0);
    // Counted before the lookup starts, because the answer may arrive, and take the count down, at
    // any time afterwards.
    GcConnOutstanding().fetch_add(1);
    AddrLookup(&r.lookupCancelId, LookupProc, name, r.port, r.lookupKind);
    return changed;
}

void GcConnectGame(const SockAddr* address, const void* data, uint32_t bytes) {
    ASSERT(address);
    LockHold hold(GcConnLock());
    SockAddr target = *address;
    // The port given to GcConnInit replaces the caller's; target is a copy, so the caller's
    // address is unchanged.
    AddrSetPort(GcConnState().port, &target);
    GcConnAttempt* attempt = CreateAttemptLocked(GC_PROTOCOL_GAME, GC_GAME_RETRIES, &target, data, bytes);
    StartConnectLocked(attempt);
}

// Only asks for the close. The attempts stay in the registry until SocketProc reports their end
// and releases them.
void GcConnCloseProtocol(uint32_t protocol) {
    LockHold hold(GcConnLock());
    for (GcConnAttempt* a : GcConnState().attempts) {
        if (a->protocol != protocol)
            continue;
        if (a->socket) {
            IoSocketClose(a->socket, 1);
        } else if (a->connectId) {
            // A cancelled connect is not tried again.
            a->retries = 0;
            IoSocketCancelConnect(SocketProc, a->connectId);
        }
    }
}

int32_t GcConnLoginStatus() {
    LockHold hold(GcConnLock());
    GcConnRegistry& r = GcConnState();
    // SocketProc leaves current set when the login connects, so pending can also mean a login that
    // is already up.
    if (r.lookupsRunning || r.current)
        return GC_STATUS_PENDING;
    return r.loginAddresses.Count() ? GC_STATUS_CONNECT_FAILED : GC_STATUS_NO_ADDRESS;
}

// The order matters: first stop new events and retries, then let the event side drop its
// references, then close the remaining sockets and wait for the counts to run out.
void GcConnShutdown() {
    {
        LockHold hold(GcConnLock());
        GcConnRegistry& r = GcConnState();
        // With no context, Post fails and SocketProc stops retrying, so the cancels below cannot
        // start new connects.
        r.context = nullptr;
        r.lookupKind = GC_LOOKUP_NONE;
        for (GcConnAttempt* a : r.attempts)
            a->retries = 0;
        IoSocketCancelConnect(SocketProc, 0);
        // A lookup cannot be stopped inside the resolver; the cancel answers
        // at once with no result, and the resolver's late answer goes nowhere.
        AddrLookupCancel(LookupProc, 0);
    }
    // The game context's records let go of their attempts.
    GcConnEventShutdown();
    {
        LockHold hold(GcConnLock());
        for (GcConnAttempt* a : GcConnState().attempts)
            if (a->socket)
                IoSocketClose(a->socket, 1);
    }
    {
        LockHold hold(GcConnLock());
        ASSERT_MSG(!GcConnState().context, "!s_context");
    }
    // Waits without the lock, because SocketProc and LookupProc need it to finish and bring the
    // count down.
    while (GcConnOutstanding().load())
        IoSleep(10);
    // The registry lives from GcConnInit to here.
    LockHold hold(GcConnLock());
    // Clears the login state so that a later GcConnInit does not start from old addresses. The
    // handlers, queueProc and fqdn are not reset here.
    GcConnRegistry& r = GcConnState();
    r.loginAddresses.SetCount(0);
    r.current = nullptr;
    r.lookupsRunning = 0;
    r.fixed = false;
    std::memset(&r.remembered, 0, sizeof r.remembered);
}
