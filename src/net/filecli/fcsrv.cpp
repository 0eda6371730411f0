// File-server connections run on three threads: host lookups report on the
// lookup thread, connection events and data on the socket thread, and the
// 300 ms timer on the timer thread. One re-entrant lock guards the layer;
// every call into the file client leaves it first (the file client's lock
// comes before this one), so the layer's state may have changed when such a
// call returns and the code looks again instead of trusting what it held.
#include "net/filecli/fcsrv.h"

#include "net/filecli/fcsrv_internal.h"
#include "net/filecli/filecli_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/mem/lock.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace IFileSrv {

// The globals are allocated once and not deleted, so callbacks on other threads can still use them
// while the process runs its static destructors.
SrvGlobals& S() {
    static SrvGlobals* s_srv = new SrvGlobals;
    return *s_srv;
}

// The depth is raised after the lock is taken and lowered before it is released, so only the
// thread holding the lock changes it.
void SrvEnter() LOCK_NO_ANALYSIS {
    LockEnter(&S().lock);
    ++S().depth;
}
void SrvLeave() LOCK_NO_ANALYSIS {
    --S().depth;
    LockLeave(&S().lock);
}

// Drops the file in reception, finished or not. Whoever wants to keep the buffer must take it out
// of recvBuffer first, as OnFileData does with a complete file.
void FreeReception() {
    SrvGlobals& s = S();
    MemFree(s.recvBuffer);
    s.recvBuffer = nullptr;
    s.recvAlloc = 0;
    s.receiving = false;
    s.recvFileId = s.recvOutputBytes = s.recvCompressedBytes = s.recvCrc = s.recvBytes = 0;
}

// Does not close the socket; callers that need that call CloseSocket first. For a server that is
// not current it only clears the ready flag and notes the time.
void Disconnect(FileSrv* srv) {
    SrvGlobals& s = S();
    srv->flags &= ~SRV_FLAG_READY;
    srv->lastAttempt = Now();
    if (s.curr != srv)
        return;
    // Cleared before the lock is left, so that no other thread finds the dropped server as the
    // current one while the file client is being told.
    s.curr = nullptr;
    FreeReception();
    OutsideLock([] { FileCliSetServer(0, 0); });
}

// srv->sock stays set: the disconnect notification clears it, and FileSrvStop waits for that
// before it frees the record.
void CloseSocket(FileSrv* srv) {
    if (srv->sock)
        IoSocketClose(srv->sock, 1);
}

namespace {

constexpr uint32_t TIMER_MS = 300;
constexpr uint32_t KEEP_ALIVE_MS = 300000;
// An idle connection gets a keep-alive after 300 s without traffic and has another 60 s before it
// counts as silent. While the file client is busy the limit is 30 s.
constexpr uint32_t SILENCE_BUSY_MS = 30000;
constexpr uint32_t SILENCE_IDLE_MS = 360000;

void ProtocolError(FileSrv* srv) {
    char16_t text[32];
    AddrToString(&srv->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
    LogMsg(LOG_SEVERITY_WARNING, u"File server %s: protocol error, connection dropped", text);
    // A half-gathered message is forgotten, since the bytes after a protocol error can't be lined
    // up with message boundaries.
    srv->msgEnd = srv->msgFill = 0;
    Disconnect(srv);
    Select();
}

}  // namespace

uint32_t Notify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
    SrvLock hold;
    SrvGlobals& s = S();
    switch (code) {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        // A failed attempt gives back both its counts, attempts and its group's place, before
        // Connect looks for another server in the group.
        srv->connectId = 0;
        --s.attempts;
        --s.groupCount[srv->group];
        srv->flags |= SRV_FLAG_OTHER_PORT;
        // Logged once per start, because attempts go on and would otherwise repeat the warning;
        // FileSrvStart resets the flag.
        if (!s.saidUnreachable && !s.curr && !s.shuttingDown) {
            s.saidUnreachable = true;
            char16_t text[32];
            AddrToString(&srv->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
            LogMsg(LOG_SEVERITY_WARNING,
                   u"Waiting for a file server: %s cannot be reached (the connection failed). Content is neither "
                   u"checked nor fetched until a file server answers; trying again every %u s",
                   text, SERVER_RETRY_MS / 1000);
        }
        Connect(srv->group);
        Select();
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        *userData = reinterpret_cast<uintptr_t>(srv);
        srv->connectId = 0;
        // Only the attempt count drops here. The connection keeps its place in groupCount until
        // the disconnect notification.
        --s.attempts;
        srv->sock = socket;
        srv->helloSeen = false;
        srv->unacked = 0;
        srv->fastCount = srv->slowCount = 0;
        srv->lastReceive = srv->lastKeepAlive = Now();
        // Equal sequences mean no round trip is being measured, so the first AdvanceSeq can start
        // one.
        srv->outSeq = srv->inSeq = SEQ_START;
        srv->windowSent = WINDOW_START;
        srv->window[0] = WINDOW_START;
        srv->window[1] = WINDOW_MIN;
        return s.shuttingDown ? 0 : 1;
    }
    case IO_SOCKET_NOTIFY_DISCONNECTED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(*userData);
        IoSocketRelease(socket);
        if (!srv)
            return 0;
        srv->sock = nullptr;
        // A connection that never brought a hello reply may be on the wrong
        // port; one dropped later for what it sent is not.
        if (!srv->helloSeen)
            srv->flags |= SRV_FLAG_OTHER_PORT;
        // Copied now because Connect needs the group after Disconnect, when the record may be
        // gone.
        const uint32_t group = srv->group;
        --s.groupCount[group];
        // FileSrvStop asserts that a record it frees has no message buffer, so the buffer goes
        // together with the socket.
        MemFree(srv->msgAlloc);
        srv->msgAlloc = nullptr;
        srv->msgEnd = srv->msgFill = 0;
        // Without its socket the record may be freed by a stop while the
        // disconnection leaves the lock: it is not touched again.
        Disconnect(srv);
        Connect(group);
        Select();
        return 0;
    }
    case IO_SOCKET_NOTIFY_RECEIVED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(*userData);
        IoSocketReceiveInfo* receive = static_cast<IoSocketReceiveInfo*>(info);
        const int64_t consumed = Receive(srv, receive->data, receive->bytes);
        if (consumed < 0) {
            ProtocolError(srv);
            return 0;
        }
        // May be less than what arrived: Receive stops in front of a header or small message that
        // is not complete yet, and those bytes have to be presented again with the ones that
        // follow.
        receive->consumed = uint32_t(consumed);
        return 1;
    }
    default:
        return 1;
    }
}

namespace {

uint32_t TimerProc(uintptr_t) {
    SrvLock hold;
    SrvGlobals& s = S();
    if (s.shuttingDown)
        return EXE_TIMER_STOP;
    // Counts timer ticks, not milliseconds: a countdown of 10 saves the port after about 3 s. It
    // then rests at 0, so the save happens once per countdown.
    if (s.saveCountdown && --s.saveCountdown == 0 && s.archive && s.archive->saveClientPort)
        s.archive->saveClientPort(s.archive->user, s.clientPort);
    if (FileSrv* srv = s.curr) {
        if (Since(srv->lastKeepAlive) >= int32_t(KEEP_ALIVE_MS)) {
            SendSimple(srv, MSG_KEEP_ALIVE);
            srv->lastKeepAlive = Now();
        }
        if (Since(srv->lastReceive) >= int32_t(s.busy ? SILENCE_BUSY_MS : SILENCE_IDLE_MS)) {
            LogMsg(LOG_SEVERITY_WARNING, "File server silent; connection dropped");
            // The socket is closed while srv is sure to be valid. Disconnect leaves the lock, and
            // the record must not be used after that.
            CloseSocket(srv);
            Disconnect(srv);
            Select();
        }
    } else {
        // Without a current server each tick looks for one again, so a lost or refused connection
        // needs no retry timer of its own.
        LookupHosts(false);
        Connect(ALL_GROUPS);
        Select();
    }
    return TIMER_MS;
}

}  // namespace

}  // namespace IFileSrv

using namespace IFileSrv;

void FileSrvStart(const FileCliArchive* archive, uint32_t hostNameFlags) {
    SrvLock hold;
    SrvGlobals& s = S();
    // A previous stop leaves this true, and the timer would end at its first tick.
    s.shuttingDown = false;
    s.hostNameFlags = hostNameFlags;
    s.archive = archive;
    memcpy(s.dns2dc, DNS_TO_GROUP, sizeof s.dns2dc);
    s.lookedUp = false;
    s.busy = false;
    s.saidUnreachable = false;
    s.totalBytes = 0;
    s.clientPort = FILESRV_DEFAULT_PORT;
    if (archive && archive->getClientPort)
        if (uint32_t port = archive->getClientPort(archive->user); port && port <= 0xFFFF)
            s.clientPort = port;
    LookupHosts(true);
    // The timer callback takes the same lock, so even an immediate tick waits until the start has
    // finished.
    ExeTimerCreate(&s.timer, TimerProc, TIMER_MS, 0, FileCliGetPropContext());
}

// The order matters: the timer goes first so nothing reconnects, then shuttingDown is set and
// sockets are closed, then pending connects and lookups are cancelled, and at last the records are
// freed as their notifications come in.
void FileSrvStop() {
    SrvGlobals& s = S();
    if (s.timer) {
        // This waits for a running callback, which needs the lock; calling it with the lock held
        // would deadlock.
        ExeTimerDelete(s.timer, EXE_TIMER_DELETE_WAIT);
        s.timer = nullptr;
    }
    {
        SrvLock hold;
        s.shuttingDown = true;
        for (FileSrv* srv : s.servers)
            CloseSocket(srv);
    }
    IoSocketCancelConnect(Notify, 0);
    AddrLookupCancel(OnLookup, 0);
    for (;;) {
        {
            SrvLock hold;
            for (size_t i = 0; i < s.servers.size();) {
                FileSrv* srv = s.servers[i];
                // A record with a connect under way or an open socket is still known to the socket
                // layer, whose notification will use it. It is left for a later round.
                if (srv->connectId || srv->sock) {
                    ++i;
                    continue;
                }
                ASSERT_MSG(s.curr != srv, "s_currSrv != this");
                ASSERT_MSG(!srv->msgAlloc, "!msgAlloc");
                // The index is not advanced, because the next record moves into this place. The
                // record must also be in its group's list, or the erase below would be given
                // end().
                s.servers.erase(s.servers.begin() + i);
                auto& list = s.groups[srv->group];
                list.erase(std::find(list.begin(), list.end(), srv));
                srv->~FileSrv();
                MemFree(srv);
            }
            if (!s.lookupPending && s.servers.empty())
                break;
        }
        // Sleeps without the lock, since the notifications being waited for need it.
        SysSleep(10);
    }
    SrvLock hold;
    FreeReception();
    s.attempts = 0;
    for (uint32_t& count : s.groupCount)
        count = 0;
    s.archive = nullptr;
}

EFileCliState FileSrvGetState() {
    SrvLock hold;
    SrvGlobals& s = S();
    // Tested from best to worst: a current server wins over known records, and a lookup still
    // running counts only while there are no records.
    if (s.curr)
        return FILECLI_STATE_CONNECTED;
    if (!s.servers.empty())
        return FILECLI_STATE_CONNECTING;
    return s.lookupPending ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
}

void FileSrvGetProgress(FileCliProgress* progress) {
    SrvLock hold;
    SrvGlobals& s = S();
    progress->bytesReceived = s.receiving ? s.recvBytes : 0;
    progress->bytesExpected = s.receiving ? s.recvCompressedBytes : 0;
    progress->totalBytes = uint32_t(s.totalBytes);
}

void FileSrvSetBusy(bool busy) {
    SrvLock hold;
    SrvGlobals& s = S();
    s.busy = busy;
    // Going busy cuts the silence limit from 360 s to 30 s. A connection idle for 100 s would be
    // dropped at the next tick if its clocks were not restarted.
    if (busy && s.curr)
        s.curr->lastReceive = s.curr->lastKeepAlive = Now();
}

void FileSrvDropServer() {
    SrvLock hold;
    if (FileSrv* srv = S().curr) {
        CloseSocket(srv);
        Disconnect(srv);
        Select();
    }
}

uint32_t FileSrvGetClientPort() {
    SrvLock hold;
    return S().clientPort;
}

uint32_t FileCliGetServerPort() { return FileSrvGetClientPort(); }

bool FileCliSetFixedServer(const char16_t* text) {
    SrvLock hold;
    SrvGlobals& s = S();
    // Null, empty or unreadable text returns false and also removes a fixed server set earlier.
    s.fixed = text && text[0] && AddrFromString(&s.fixedAddress, text, FILESRV_DEFAULT_PORT);
    if (s.fixed) {
        char16_t shown[32];
        AddrToString(&s.fixedAddress, shown, 32, ADDR_FORMAT_ADDRESS_PORT);
        LogMsg(LOG_SEVERITY_INFO, u"File server %s", shown);
    }
    return s.fixed;
}

uint32_t FileSrvMessageCount() {
    SrvLock hold;
    return S().messages;
}
