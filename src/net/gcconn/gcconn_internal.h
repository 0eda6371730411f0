// The registry shared by the files of this module.
#pragma once

#include "net/gcconn/gcconn.h"

#include "base/rtl/mem/array.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/context/pseudorandom.h"

#include <atomic>

struct EventContext;

// One per connect in progress or open socket. References: one while the
// platform holds the attempt (connecting or open), one for the game
// context's record of an open connection.
// The events this module posts to the game context carry a word first (the
// attempt id, or the protocol of a failed connect); a data event's bytes
// follow it.
constexpr uint32_t GC_EVENT_WORD_BYTES = sizeof(uint32_t);

struct GcConnAttempt {
    uint32_t id;
    uint32_t protocol;
    uint32_t refs;
    uint32_t connectId;   // 0 once connected
    IoSocket* socket;     // null until connected and after the close
    // The socket thread let the socket go itself: its close came when no
    // game context took events any more (the shutdown had begun).
    bool releasedByThread = false;
    uint32_t retries;
    SockAddr address;
    TArray<uint8_t> data;
};

struct GcConnRegistry {
    TArray<GcConnAttempt*> attempts;
    TArray<SockAddr> loginAddresses;
    GcConnAttempt* current = nullptr;   // the login attempt
    uint32_t lookupKind = GC_LOOKUP_NONE;
    uint32_t lookupsRunning = 0;        // bit per kind
    uint32_t lookupCancelId = 0;
    SockAddr remembered{};
    bool fixed = false;
    bool fqdn = true;
    EventContext* context = nullptr;
    uint32_t port = GC_DEFAULT_PORT;
    uint32_t nextId = 1;
    RandomMinStd random{};
    GcProtocolHandler handlers[4] = {};
    void (*queueProc)() = nullptr;
};

Lock* GcConnLock();
GcConnRegistry& GcConnState();
// Lookups and attempts the platform has not let go of.
std::atomic<int32_t>& GcConnOutstanding();

GcConnAttempt* GcConnFindLocked(uint32_t id);
void GcConnReleaseLocked(GcConnAttempt* attempt);
GcProtocolHandler GcConnHandler(uint32_t protocol);

// The game context's side.
void GcConnEventRegister();
void GcConnEventShutdown();
