// The game context's side: the records of open connections and the handler
// of the events the socket and lookup threads post.
#include "net/gcconn/gcconn_internal.h"

#include "base/os/exe/exesock.h"
#include "core/endian/endian.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/event/event.h"

#include <cstring>

namespace {

// Keeps one record for each open connection and passes its events to the owner's handler. A
// connect event creates the record, and data events go to the handler stored in it. A close tells
// the owner and posts a release, which tells the owner again, lets the socket go and drops the
// registry's attempt. Shutdown empties the list directly, without waiting for those events.
// Registry access is under the lock, which is given up before an owner is called.
struct GcServerConn {
    uint32_t attemptId;
    uint32_t protocol;
    IoSocket* socket;
    uintptr_t user;   // the owner's
    GcProtocolHandler handler;
};

// Only the game context's thread touches these.
TArray<GcServerConn*> s_conns;
bool s_registered = false;

// Null when no record has this id, as for an event handled after the release; the callers then do
// nothing.
GcServerConn* Find(uint32_t id) {
    for (GcServerConn* c : s_conns)
        if (c->attemptId == id)
            return c;
    return nullptr;
}

// The last record fills the gap, so order is not kept: removing a from a, b, c leaves c, b.
void Remove(GcServerConn* conn) {
    for (uint32_t k = 0; k < s_conns.Count(); ++k) {
        if (s_conns[k] == conn) {
            s_conns[k] = s_conns[s_conns.Count() - 1];
            s_conns.SetCount(s_conns.Count() - 1);
            break;
        }
    }
    delete conn;
}

const char* Name(uint32_t protocol) { return protocol == GC_PROTOCOL_LOGIN ? "auth" : "game"; }

// Gives up the game context's reference; an attempt that is already gone is no error.
void DropAttempt(uint32_t id) {
    LockHold hold(GcConnLock());
    if (GcConnAttempt* attempt = GcConnFindLocked(id))
        GcConnReleaseLocked(attempt);
}

void OnConnected(const GcConnectRecord& record) {
    GcProtocolHandler handler;
    {
        LockHold hold(GcConnLock());
        handler = GcConnHandler(record.protocol);
    }
    auto* conn = new GcServerConn{record.attemptId, record.protocol, record.socket, 0, handler};
    // Listed before the owner is called, so a refused connection still has a record for its close
    // and release events to find.
    s_conns.Add(conn);
    if (!handler || !handler(GC_CONN_CONNECTED, record.socket, sizeof record, &record, &conn->user)) {
        LogMsg(LOG_SEVERITY_WARNING, "Closing %s server connection: refused at connect", Name(record.protocol));
        IoSocketClose(record.socket, 1);
    }
}

void OnEvent(const EventInfo* info, const void* payload) {
    auto* head = static_cast<const EventMessageHead*>(payload);
    // Other codes return before the stop flag is set, which leaves them to other handlers.
    if (head->code < GC_EVENT_CONNECT_FAILED || head->code > GC_EVENT_LOOKUP_DONE)
        return;
    auto* data = reinterpret_cast<const uint8_t*>(head + 1);
    const uint32_t bytes = head->bytes;
    // The leading word is the attempt id, except for a failed connect, where it is the protocol. A
    // connect event starts with a whole record instead and does not use this value.
    const uint32_t id = bytes >= GC_EVENT_WORD_BYTES ? EndianLoad32(data) : 0;
    switch (head->code) {
        case GC_EVENT_CONNECT_FAILED: {
            GcProtocolHandler handler;
            {
                LockHold hold(GcConnLock());
                handler = GcConnHandler(id);
            }
            LogMsg(LOG_SEVERITY_WARNING, "%s server connection failed", Name(id));
            uintptr_t user = 0;
            if (handler)
                handler(GC_CONN_CONNECT_FAILED, nullptr, 4, data, &user);
            break;
        }
        case GC_EVENT_CONNECTED: {
            GcConnectRecord record;
            ASSERT(bytes == sizeof record);
            std::memcpy(&record, data, sizeof record);
            OnConnected(record);
            // The copy holds the key exchange's seed; explicit_bzero is a wipe the compiler may
            // not leave out.
            explicit_bzero(&record, sizeof record);
            break;
        }
        case GC_EVENT_CLOSED:
            if (GcServerConn* conn = Find(id)) {
                LogMsg(LOG_SEVERITY_INFO, "%s server connection closed", Name(conn->protocol));
                if (conn->handler)
                    conn->handler(GC_CONN_CLOSED, conn->socket, 0, nullptr, &conn->user);
                // Posted rather than done here, so the record and socket outlast this event.
                EventPost(EventContextGetActive(), 0, GC_EVENT_RELEASE, &id, sizeof id);
            }
            break;
        case GC_EVENT_RELEASE:
            if (GcServerConn* conn = Find(id)) {
                if (conn->handler)
                    conn->handler(GC_CONN_RELEASED, conn->socket, 0, nullptr, &conn->user);
                // The owner has been told by now and may no longer use the socket. DropAttempt
                // takes the id because Remove deletes conn.
                IoSocketRelease(conn->socket);
                Remove(conn);
                DropAttempt(id);
            }
            break;
        case GC_EVENT_DATA:
            if (GcServerConn* conn = Find(id)) {
                // The handler gets the bytes after the id: an event of 104 bytes carries 100.
                if (!conn->handler || !conn->handler(GC_CONN_DATA, conn->socket, bytes - GC_EVENT_WORD_BYTES,
                                                    data + GC_EVENT_WORD_BYTES, &conn->user)) {
                    LogMsg(LOG_SEVERITY_WARNING, "Closing %s server connection: its data was refused",
                           Name(conn->protocol));
                    IoSocketClose(conn->socket, 1);
                }
            }
            break;
        case GC_EVENT_LOOKUP_DONE:
            break;
    }
    *info->stop = 1;
    void (*queueProc)();
    {
        LockHold hold(GcConnLock());
        queueProc = GcConnState().queueProc;
    }
    // Called after the lock is given up, so the queue may call back into this module.
    if (queueProc)
        queueProc();
}

}  // namespace

void GcConnEventRegister() {
    if (s_registered)
        return;
    EventAddHandler(EVENT_MESSAGE, OnEvent, 0);
    s_registered = true;
}

void GcConnEventShutdown() {
    while (s_conns.Count()) {
        GcServerConn* conn = s_conns[s_conns.Count() - 1];
        if (conn->handler)
            conn->handler(GC_CONN_RELEASED, conn->socket, 0, nullptr, &conn->user);
        {
            // Held from the lookup to the release, so the attempt's socket and flag cannot change
            // under the lock's other users in between.
            LockHold hold(GcConnLock());
            GcConnAttempt* attempt = GcConnFindLocked(conn->attemptId);
            // The socket thread let go of a socket whose close it reported;
            // the report will not be handled any more. A close that came
            // after the shutdown began was not reported: the socket thread
            // released that socket itself.
            if (!attempt || (!attempt->socket && !attempt->releasedByThread))
                IoSocketRelease(conn->socket);
            if (attempt)
                GcConnReleaseLocked(attempt);
        }
        Remove(conn);
    }
    if (s_registered) {
        EventRemoveHandler(EVENT_MESSAGE, OnEvent);
        s_registered = false;
    }
}
