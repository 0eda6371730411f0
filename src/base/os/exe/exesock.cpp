// Sockets: the socket operations of the platform table and the socket
// thread "W9xSock" with its hidden window "IoSelectWindow".
//
// Every connection gets a window message number of its own (0x8000 to
// 0xBFFF) for its readiness notices; the table is searched for the pair of
// message number and OS socket, so a notice still queued for a closed socket
// never reaches a new one that got the same OS socket. Objects are found in
// the table under the socket lock and used without it on the socket thread:
// only that thread frees them there (a failed attempt), and the owner frees
// them (IoSocketRelease) only after code 2, once their entry is gone.
#include "base/os/exe/exesock.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exenet_internal.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/user/user.h"
#include "sys/winsock/winsock.h"

#include <atomic>
#include <new>

namespace {

// The two private messages carry a connection id instead of a pointer, so one that arrives after
// its object was freed finds no entry and does nothing.
constexpr uint32_t SOCKET_MSG_CONNECT_CHECK = SYS_WM_USER;       // wParam: connection id
constexpr uint32_t SOCKET_MSG_SENT = SYS_WM_USER + 1;            // wParam: connection id
constexpr uint32_t SOCKET_MSG_FIRST = 0x8000;
constexpr uint32_t SOCKET_MSG_LAST = 0xBFFF;

constexpr uint32_t COMMAND_CONNECT = 0;
constexpr uint32_t COMMAND_SENT = IO_SOCKET_NOTIFY_SENT;

// Flags are added and never cleared: a connection that ended has both CONNECTED and DISCONNECTED
// set, so code that needs a live connection must test both.
constexpr uint32_t FLAG_CONNECTED = 0x1;
constexpr uint32_t FLAG_DISCONNECTED = 0x2;
constexpr uint32_t FLAG_SEND_LIMIT = 0x4;   // the send buffer went over the limit: sends refused

// A notification still owed to the owner. Commands are built by placement new in MEM_ALLOC memory,
// so whoever takes one off the list must run its destructor and then MemFree it.
struct SocketCommand {
    TLink link;
    uint32_t code;
    uintptr_t argument;
    uint32_t firstByte;     // connect
    // The owner's pointer, only handed back in the notification. It is never read through, so the
    // block may be gone by then.
    const void* data;       // sent
    uint32_t bytes;
};

struct SocketEntry {
    uint32_t connectionId;
    SysSocket socket;
    uint32_t message;
    IoSocket* object;
    IoSocketNotifyProc notifyProc;
};

}  // namespace

// m_lock guards m_commands and m_sendBuffer, which the owner's threads and the socket thread
// share. The receive fields have no lock because only OnRead and its helpers, on the socket
// thread, use them once the object is built.
struct IoSocket {
    Lock m_lock;
    TList<SocketCommand> m_commands{&SocketCommand::link};
    TArray<uint8_t> m_sendBuffer{256};
    uint32_t m_message = 0;
    IoSocketNotifyProc m_notifyProc = nullptr;
    uint32_t m_connectionId = 0;
    SysSocket m_socket = SYS_INVALID_SOCKET;
    std::atomic<uint32_t> m_flags{0};
    uint32_t m_connectError = 0;   // the connect call failed at once with this
    uint8_t* m_recv;               // m_recvInline, or a larger block while an owner needs one
    uint32_t m_recvCapacity = IO_SOCKET_RECEIVE_BYTES;
    uint32_t m_recvCount = 0;
    uintptr_t m_userData = 0;
    uint8_t m_recvInline[IO_SOCKET_RECEIVE_BYTES];

    IoSocket() : m_recv(m_recvInline) { LockInit(&m_lock); }
    // Commands still queued are dropped without a notification. The loop ends because destroying a
    // command takes its link off the list.
    ~IoSocket() {
        while (SocketCommand* command = m_commands.Head()) {
            command->~SocketCommand();
            MemFree(command);
        }
        if (m_recv != m_recvInline)
            MemFree(m_recv);
        LockDestroy(&m_lock);
    }

    bool IsConnected() const { return m_flags.load() & FLAG_CONNECTED; }
    bool IsDisconnected() const { return m_flags.load() & FLAG_DISCONNECTED; }
};

namespace {

// Guards the table and the thread's start and stop. No function here holds this lock and an
// object's m_lock together; keep it so, and no lock order is needed.
Lock* SocketLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

// The socket table, under the socket lock.
TArray<SocketEntry>& Table() {
    static TArray<SocketEntry>* s_table = new TArray<SocketEntry>;
    return *s_table;
}

// Non-null from the moment the socket thread can receive messages until ExeSocketDestroy takes it
// away. It is atomic because PostClose and the send path read it without the socket lock.
std::atomic<SysHwnd> s_window{nullptr};
SysThread* s_thread = nullptr;         // under the socket lock
SysEvent* s_readyEvent = nullptr;      // under the socket lock
// 0 is never handed out as an id, since SocketCancelConnect reads 0 as "all attempts of this
// notifyProc".
uint32_t s_lastConnectionId = 0;       // under the socket lock
uint32_t s_messageCounter = 0;         // under the socket lock
std::atomic<uint32_t> s_sendLimit{IO_SOCKET_SEND_LIMIT};
std::atomic<uint32_t> s_receiveMax{IO_SOCKET_RECEIVE_MAX};

// Owners are called with neither the socket lock nor the object's lock held, so they may send,
// close or connect from inside. They get the address of m_userData and can keep a value of their
// own there for each connection.
uint32_t Notify(IoSocket* object, uint32_t code, void* info) {
    return object->m_notifyProc(object, code, info, &object->m_userData);
}

IoSocket* FindById(uint32_t connectionId) {
    LockHold hold(SocketLock());
    for (const SocketEntry& entry : Table())
        if (entry.connectionId == connectionId)
            return entry.object;
    return nullptr;
}

// Neither half is enough alone: message numbers repeat after 0x4000 connections, and the OS hands
// out closed socket numbers again.
IoSocket* FindByMessage(uint32_t message, SysSocket socket) {
    LockHold hold(SocketLock());
    for (const SocketEntry& entry : Table())
        if (entry.message == message && entry.socket == socket)
            return entry.object;
    return nullptr;
}

// Under the socket lock.
void RemoveEntryLocked(IoSocket* object) {
    LOCK_ASSERT_HELD(SocketLock());
    TArray<SocketEntry>& table = Table();
    for (uint32_t i = 0; i < table.Count(); ++i) {
        if (table[i].object == object) {
            // The last entry fills the hole, so the table keeps no order: removing A from A, B, C
            // leaves C, B. An object that is not in the table is no error, which SocketRelease
            // relies on after OnClose has already removed it.
            table[i] = table[table.Count() - 1];
            table.SetCount(table.Count() - 1);
            return;
        }
    }
}

void RemoveEntry(IoSocket* object) {
    LockHold hold(SocketLock());
    RemoveEntryLocked(object);
}

// Its entry, its OS socket, its commands and buffers.
void FreeObject(IoSocket* object) {
    {
        // The entry goes first: once the OS socket is closed its number can be given to a new
        // connection, and no lookup may still lead to this object.
        LockHold hold(SocketLock());
        RemoveEntryLocked(object);
    }
    if (object->m_socket != SYS_INVALID_SOCKET)
        SysCloseSocket(object->m_socket);
    object->~IoSocket();
    MemFree(object);
}

// Posts the same message the OS would send for a close, so that OnClose runs on the socket thread
// whichever thread asks. Posting it more than once does no harm: after the first has been handled
// the entry is gone and the rest find nothing.
void PostClose(IoSocket* object) {
    if (SysHwnd window = s_window.load())
        SysPostMessage(window, object->m_message, object->m_socket, SYS_FD_CLOSE);
}

// Ends traffic both ways but keeps the OS socket open. Its number stays taken until FreeObject or
// SocketRelease closes it.
void Shutdown(IoSocket* object) {
    if (object->m_socket != SYS_INVALID_SOCKET)
        SysShutdown(object->m_socket, SYS_SD_BOTH);
}

// OnClose and ConnectCheck call each other. That ends because ConnectCheck sets FLAG_CONNECTED
// before it calls OnClose.
void ConnectCheck(IoSocket* object);

// The connection ended: code 2, once. The owner may release the object
// inside the notification: nothing touches it afterwards.
void OnClose(IoSocket* object) {
    // A close that comes before the attempt was settled is handed to ConnectCheck, so the owner
    // hears the outcome of the connect before anything else.
    if (!object->IsConnected()) {
        ConnectCheck(object);
        return;
    }
    if (object->IsDisconnected())
        return;
    // The entry is removed before the flag is set, which is what the assertion in SocketWindowProc
    // counts on: an object found in the table is never disconnected.
    RemoveEntry(object);
    object->m_flags.fetch_or(FLAG_DISCONNECTED);
    Notify(object, IO_SOCKET_NOTIFY_DISCONNECTED, nullptr);
}

// Settles a connection attempt once. Connect and close notices, a failed read, a cancel and an
// outright failure all lead here; whichever comes first takes the connect command, and later ones
// find none and return. The object may be freed on return, by FreeObject or by the owner in code
// 2, so callers must not touch it afterwards.
void ConnectCheck(IoSocket* object) {
    if (object->IsConnected())
        return;
    SocketCommand* command;
    {
        LockHold hold(&object->m_lock);
        command = object->m_commands.Head();
        // Looking at the head is enough: the owner first gets the object in the notification
        // below, so no sent command can be queued ahead of the connect.
        if (!command || command->code != COMMAND_CONNECT)
            return;
        command->link.Unlink();
    }

    uint32_t error = object->m_connectError;
    if (!error) {
        int32_t pending = 0;
        int bytes = sizeof pending;
        if (SysGetSockOpt(object->m_socket, SYS_SOL_SOCKET, SYS_SO_ERROR, &pending, &bytes) != 0)
            error = SysWsaGetLastError();
        else
            error = uint32_t(pending);
    }
    // The command's fields are copied out here because the command is freed before the owner is
    // called.
    IoSocketConnectInfo info{};
    info.argument = command->argument;
    info.firstByte = command->firstByte;
    SysSockAddrIn peer{};
    int peerBytes = sizeof peer;
    if (SysGetPeerName(object->m_socket, reinterpret_cast<SysSockAddr*>(&peer), &peerBytes) != 0) {
        // Not connected (yet, or any more): that is the error, also when
        // the attempt was only cancelled while under way.
        const uint32_t peerError = SysWsaGetLastError();
        if (peerError == SYS_WSAENOTCONN || !error)
            error = peerError;
    } else {
        info.peer.family = ADDR_FAMILY_INET;
        info.peer.port = peer.sin_port;
        info.peer.addr = peer.sin_addr.s_addr;
    }
    command->~SocketCommand();
    MemFree(command);

    // Only zero or non-zero matters here, as the number is not passed on in info. A pending socket
    // error fails the attempt even when the peer's address could be read.
    if (error) {
        // The owner gets null for the object, which is freed right after the call, but still gets
        // its user data. There is nothing for it to release.
        object->m_notifyProc(nullptr, IO_SOCKET_NOTIFY_CONNECT_FAILED, &info, &object->m_userData);
        FreeObject(object);
        return;
    }
    // The owner sees the object before it counts as connected: what it
    // sends meanwhile waits in the send buffer for the write notice.
    const uint32_t keep = object->m_notifyProc(object, IO_SOCKET_NOTIFY_CONNECTED, &info, &object->m_userData);
    object->m_flags.fetch_or(FLAG_CONNECTED);
    // The owner declined the connection. FLAG_CONNECTED is already set, so OnClose takes the
    // normal path and the owner still gets code 2, where it can release the object. The close
    // posted before that then finds no entry.
    if (!keep) {
        Shutdown(object);
        PostClose(object);
        OnClose(object);
    }
}

// The receive buffer is full and its owner consumed nothing: it waits for
// more than the buffer holds. A larger buffer, up to the maximum.
bool GrowReceive(IoSocket* object) {
    const uint32_t max = s_receiveMax.load();
    if (object->m_recvCapacity >= max)
        return false;
    // Doubles and stops at the maximum: from a capacity of c with a maximum of 5c the steps are
    // 2c, 4c, 5c, and the next call returns false.
    uint32_t capacity = object->m_recvCapacity * 2;
    if (capacity > max)
        capacity = max;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(capacity));
    MemCopy(block, object->m_recv, object->m_recvCount);
    if (object->m_recv != object->m_recvInline)
        MemFree(object->m_recv);
    object->m_recv = block;
    object->m_recvCapacity = capacity;
    return true;
}

// Goes back to the inline buffer as soon as the unconsumed bytes fit, so a large block lives only
// as long as an owner needs it. The data pointer an owner saw in a notification is therefore not
// valid after it.
void ShrinkReceive(IoSocket* object) {
    if (object->m_recv == object->m_recvInline || object->m_recvCount > IO_SOCKET_RECEIVE_BYTES)
        return;
    MemCopy(object->m_recvInline, object->m_recv, object->m_recvCount);
    MemFree(object->m_recv);
    object->m_recv = object->m_recvInline;
    object->m_recvCapacity = IO_SOCKET_RECEIVE_BYTES;
}

// Reads until the socket has nothing more, calling the owner after each piece. The object is used
// again after each of these notifications, so the owner must not release it there; code 2 is the
// place for that.
void OnRead(IoSocket* object) {
    for (;;) {
        if (object->m_recvCount == object->m_recvCapacity && !GrowReceive(object)) {
            // Asking for 0 bytes would read as the end of the stream; the
            // owner cannot go on, so the connection ends, saying why.
            LogMsg(LOG_SEVERITY_ERROR, "Socket %u: receive buffer full (%u bytes) and nothing consumed; closing",
                   object->m_connectionId, object->m_recvCount);
            Shutdown(object);
            PostClose(object);
            return;
        }
        const uint32_t room = object->m_recvCapacity - object->m_recvCount;
        const int got = SysRecv(object->m_socket, object->m_recv + object->m_recvCount, int(room), 0);
        if (got == SYS_SOCKET_ERROR && SysWsaGetLastError() == SYS_WSAEWOULDBLOCK)
            return;
        // 0 is the peer's orderly end, a negative value an error; both end the connection. The
        // posted close matters when ConnectCheck still finds the attempt good: the object is then
        // connected, and that message brings code 2. If OnClose runs here instead, the message
        // finds no entry.
        if (got <= 0) {
            Shutdown(object);
            PostClose(object);
            if (!object->IsConnected())
                ConnectCheck(object);
            else if (!object->IsDisconnected())
                OnClose(object);
            return;
        }
        object->m_recvCount += uint32_t(got);
        // The owner sees all unconsumed bytes, not just the new ones. With 100 bytes held and 60
        // consumed, 40 move to the front; 20 more received then show as 60 bytes that start with
        // those 40.
        IoSocketReceiveInfo info{0, 0, object->m_recv, object->m_recvCount, 0};
        const uint32_t keep = Notify(object, IO_SOCKET_NOTIFY_RECEIVED, &info);
        // Also covers a consumed count larger than what was there, which would otherwise make the
        // subtraction below wrap.
        if (info.consumed >= object->m_recvCount) {
            object->m_recvCount = 0;
        } else if (info.consumed) {
            MemMove(object->m_recv, object->m_recv + info.consumed, object->m_recvCount - info.consumed);
            object->m_recvCount -= info.consumed;
        }
        ShrinkReceive(object);
        if (!keep) {
            Shutdown(object);
            return;
        }
    }
}

// Sends what waits in the buffer when the socket reports that it can take data. Before
// FLAG_CONNECTED is set, or after the end, the notice is ignored.
void OnWrite(IoSocket* object) {
    if (!object->IsConnected() || object->IsDisconnected())
        return;
    bool failed = false;
    {
        // Held across the send, so that a SocketSend on another thread cannot slip newer bytes in
        // ahead of the buffered ones.
        LockHold hold(&object->m_lock);
        TArray<uint8_t>& buffer = object->m_sendBuffer;
        if (buffer.Count()) {
            int sent = SysSend(object->m_socket, buffer.Ptr(), int(buffer.Count()), 0);
            if (sent == SYS_SOCKET_ERROR) {
                failed = SysWsaGetLastError() != SYS_WSAEWOULDBLOCK;
                sent = 0;
            }
            if (uint32_t(sent) >= buffer.Count()) {
                buffer.Free();
            } else if (sent) {
                MemMove(buffer.Ptr(), buffer.Ptr() + sent, buffer.Count() - uint32_t(sent));
                buffer.SetCount(buffer.Count() - uint32_t(sent));
            }
        }
    }
    // Handled only after the object's lock was let go: OnClose calls the owner, who may release
    // the object and the lock with it.
    if (failed) {
        Shutdown(object);
        PostClose(object);
        OnClose(object);
    }
}

// Delivers every sent command that is queued, so one message may serve several sends and the
// messages left over find nothing. The lock is let go for each notification and the search starts
// again from the head, because the owner may queue more from inside. The owner must not release
// the object here, as the loop goes on with it.
void DeliverSent(IoSocket* object) {
    for (;;) {
        SocketCommand* command = nullptr;
        {
            LockHold hold(&object->m_lock);
            for (SocketCommand* c = object->m_commands.Head(); c; c = object->m_commands.Next(c)) {
                if (c->code == COMMAND_SENT) {
                    command = c;
                    command->link.Unlink();
                    break;
                }
            }
        }
        if (!command)
            return;
        IoSocketSentInfo info{command->argument, 0, command->data, command->bytes, 0};
        command->~SocketCommand();
        MemFree(command);
        Notify(object, IO_SOCKET_NOTIFY_SENT, &info);
    }
}

// Runs on the socket thread, called by its message loop. For readiness notices wParam is the OS
// socket and lParam holds the event; the error that comes with it is not used, as ConnectCheck
// asks the socket itself.
intptr_t SocketWindowProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == SOCKET_MSG_CONNECT_CHECK) {
        if (IoSocket* object = FindById(uint32_t(wParam)))
            ConnectCheck(object);
        return 0;
    }
    if (message == SOCKET_MSG_SENT) {
        if (IoSocket* object = FindById(uint32_t(wParam)))
            DeliverSent(object);
        return 0;
    }
    if (message >= SOCKET_MSG_FIRST && message <= SOCKET_MSG_LAST) {
        IoSocket* object = FindByMessage(message, SysSocket(wParam));
        ASSERT(!object || !object->IsDisconnected());
        // A notice that was still queued when its connection ended.
        if (!object)
            return 0;
        switch (SysWsaGetSelectEvent(lParam)) {
        case SYS_FD_READ: OnRead(object); break;
        case SYS_FD_WRITE: OnWrite(object); break;
        case SYS_FD_CONNECT: ConnectCheck(object); break;
        case SYS_FD_CLOSE: OnClose(object); break;
        default: break;
        }
        return 0;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}

// The window is created, served and destroyed on this one thread, because a window's messages go
// to the thread that created it and only that thread may destroy it.
uint32_t SocketThreadProc(ThreadRecord*) {
    SysHwnd window;
    {
        LockHold hold(SocketLock());
        ASSERT(!s_window.load());
        SysWndClass windowClass{};
        windowClass.proc = SocketWindowProc;
        windowClass.className = "IoSelectWindow";
        SysRegisterClass(&windowClass);   // already there when the thread runs again
        window = SysCreateWindowEx(0, "IoSelectWindow", u"IoSelectWindow", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
        if (!window)
            ExeFatal("CreateWindow %#x", SysGetLastError());
        // Stored before the event is set: a caller woken by the event goes on to pass the window
        // to SysWsaAsyncSelect.
        s_window.store(window);
        SysSetEvent(s_readyEvent);
    }
    SysMsg msg;
    while (SysGetMessage(&msg, nullptr, 0, 0) > 0) {
        // ExeSocketDestroy's message is caught here and not dispatched. It ends the loop after the
        // messages posted before it have been handled.
        if (msg.hwnd == window && msg.message == SYS_WM_CLOSE)
            break;
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
    }
    SysDestroyWindow(window);
    return 0;
}

// Starts the socket thread on first use and returns once its window exists. Later callers wait on
// the same event, which stays set until ExeSocketDestroy closes it.
void EnsureThread() {
    SysEvent* ready;
    {
        LockHold hold(SocketLock());
        if (!s_window.load() && !s_thread) {
            ASSERT(!s_readyEvent);
            s_readyEvent = SysCreateEvent(true, false);
            if (!s_readyEvent)
                ExeFatal("CreateEvent %#x", SysGetLastError());
            s_thread = ThreadCreate(SocketThreadProc, nullptr, u"W9xSock");
        }
        ready = s_readyEvent;
    }
    // Waits outside the socket lock, since the new thread needs that lock to create its window;
    // waiting with it held would never end.
    if (ready)
        SysWaitForEvent(ready, SYS_INFINITE);
}

// --- The table's slots ------------------------------------------------------

uint32_t SocketConnect(uint32_t* connectionId, const SockAddr* address, IoSocketNotifyProc notifyProc,
                       uintptr_t argument, const void* data, uint32_t bytes, uint32_t sendBufferBytes,
                       uint32_t receiveBufferBytes) {
    // The entry, the connect command and the first data must all be in place before
    // SysWsaAsyncSelect and SysConnect, because from then on the socket thread may handle notices
    // for this connection.
    EnsureThread();
    // A failure here is not returned at once: the object is made all the same, SysConnect then
    // fails on the invalid socket, and the owner hears of it as for other outright failures.
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    if (s != SYS_INVALID_SOCKET) {
        if (sendBufferBytes) {
            int32_t v = int32_t(sendBufferBytes);
            SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_SNDBUF, &v, sizeof v);
        }
        if (receiveBufferBytes) {
            int32_t v = int32_t(receiveBufferBytes);
            SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_RCVBUF, &v, sizeof v);
        }
    }

    auto* object = new (MEM_ALLOC(sizeof(IoSocket))) IoSocket;
    object->m_notifyProc = notifyProc;
    object->m_socket = s;
    {
        LockHold hold(SocketLock());
        // After id 0xFFFFFFFF the increment gives 0, which is skipped, so the next id is 1.
        if (!++s_lastConnectionId)
            ++s_lastConnectionId;
        object->m_connectionId = s_lastConnectionId;
        // Maps the counter onto 0x8000 to 0xBFFF: 1 gives 0x8001, 0x3FFF gives 0xBFFF and 0x4000
        // starts again at 0x8000.
        object->m_message = (++s_messageCounter & 0x3FFF) | SOCKET_MSG_FIRST;
        Table().Add({object->m_connectionId, s, object->m_message, object, notifyProc});
        ASSERT_MSG(!object->IsConnected() && !object->IsDisconnected(), "!IsConnected() && !IsDisconnected()");
    }
    *connectionId = object->m_connectionId;

    auto* command = new (MEM_ALLOC(sizeof(SocketCommand))) SocketCommand;
    command->code = COMMAND_CONNECT;
    command->argument = argument;
    command->firstByte = data && bytes ? static_cast<const uint8_t*>(data)[0] : 0;
    {
        LockHold hold(&object->m_lock);
        object->m_commands.Link(command, LIST_LINK_BEFORE);
        // The data is copied, so the caller's block is free on return. It waits in the send buffer
        // until OnWrite runs for the connected socket.
        if (data && bytes) {
            TArray<uint8_t>& buffer = object->m_sendBuffer;
            const uint32_t at = buffer.Count();
            buffer.SetCountAlloc(at + bytes, at + bytes);
            MemCopy(buffer.Ptr() + at, data, bytes);
        }
    }

    // Also makes the socket non-blocking, so SysConnect normally fails with SYS_WSAEWOULDBLOCK,
    // which means the attempt is under way. That code is returned to the caller as well and is not
    // a failure.
    SysWsaAsyncSelect(s, s_window.load(), object->m_message, SYS_FD_READ | SYS_FD_WRITE | SYS_FD_CONNECT | SYS_FD_CLOSE);
    SysSockAddrIn to{};
    to.sin_family = SYS_AF_INET;
    // Port and address are copied as they are, so SockAddr must already hold them in network byte
    // order; ConnectCheck fills the peer the same way.
    to.sin_port = address->port;
    to.sin_addr.s_addr = address->addr;
    uint32_t error = 0;
    if (SysConnect(s, reinterpret_cast<const SysSockAddr*>(&to), sizeof to) != 0)
        error = SysWsaGetLastError();
    if (error && error != SYS_WSAEWOULDBLOCK) {
        // No notice will come for a call that failed outright (no socket,
        // a bad address): the owner still hears of it, as code 0.
        object->m_connectError = error;
        SysPostMessage(s_window.load(), SOCKET_MSG_CONNECT_CHECK, object->m_connectionId, 0);
    }
    return error;
}

// Only asks: ConnectCheck decides on the socket thread. An attempt still under way has no peer and
// fails with code 0; one that got through in the meantime is reported as connected, and an
// established connection is left alone.
void SocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t connectionId) {
    LockHold hold(SocketLock());
    SysHwnd window = s_window.load();
    if (!window)
        return;
    if (connectionId) {
        SysPostMessage(window, SOCKET_MSG_CONNECT_CHECK, connectionId, 0);
        return;
    }
    for (const SocketEntry& entry : Table())
        if (entry.notifyProc == notifyProc)
            SysPostMessage(window, SOCKET_MSG_CONNECT_CHECK, entry.connectionId, 0);
}

// Returns 1 when the bytes were sent or buffered, 0 when the connection takes no more. It sends
// directly only when nothing waits in the buffer, which keeps the bytes in order: if 600 of 1000
// go out, the other 400 are buffered and later sends queue behind them.
uint32_t SocketSend(IoSocket* object, const void* data, uint32_t bytes) {
    bool overLimit = false;
    {
        LockHold hold(&object->m_lock);
        if (object->m_flags.load() & (FLAG_DISCONNECTED | FLAG_SEND_LIMIT))
            return 0;
        TArray<uint8_t>& buffer = object->m_sendBuffer;
        uint32_t sent = 0;
        if (object->IsConnected() && !buffer.Count() && bytes) {
            int r = SysSend(object->m_socket, data, int(bytes), 0);
            // Any error counts as nothing sent, so the whole block goes to the buffer.
            sent = r == SYS_SOCKET_ERROR ? 0 : uint32_t(r);
        }
        const uint32_t rest = bytes - sent;
        if (rest) {
            // Added in 64 bits because the 32-bit sum could wrap and pass the test. The limit
            // itself is allowed: with a limit of 1000 and 700 waiting, 300 more are taken and 301
            // end the connection.
            if (uint64_t(buffer.Count()) + rest > s_sendLimit.load()) {
                // The peer has not taken this much for a long time: end the
                // connection rather than let the buffer grow without end.
                LogMsg(LOG_SEVERITY_ERROR, "Socket %u: %u bytes wait to be sent, over the limit of %u; closing",
                       object->m_connectionId, buffer.Count() + rest, s_sendLimit.load());
                object->m_flags.fetch_or(FLAG_SEND_LIMIT);
                buffer.Free();
                overLimit = true;
            } else {
                const uint32_t at = buffer.Count();
                buffer.SetCountAlloc(at + rest, at + rest);
                MemCopy(buffer.Ptr() + at, static_cast<const uint8_t*>(data) + sent, rest);
            }
        }
    }
    // Any thread may be here, so OnClose is not called directly; the posted message brings code 2
    // on the socket thread.
    if (overLimit) {
        Shutdown(object);
        PostClose(object);
        return 0;
    }
    return 1;
}

// The notification says that SocketSend took the bytes, sent or buffered, not that the peer has
// them. It comes from the socket thread, never from inside this call. On a return of 0 none
// follows, and one still queued when the connection ends is dropped.
uint32_t SocketSendNotify(IoSocket* object, const void* data, uint32_t bytes, uintptr_t argument) {
    if (!SocketSend(object, data, bytes))
        return 0;
    auto* command = new (MEM_ALLOC(sizeof(SocketCommand))) SocketCommand;
    command->code = COMMAND_SENT;
    command->argument = argument;
    command->data = data;
    command->bytes = bytes;
    {
        LockHold hold(&object->m_lock);
        object->m_commands.Link(command, LIST_LINK_BEFORE);
    }
    if (SysHwnd window = s_window.load())
        SysPostMessage(window, SOCKET_MSG_SENT, object->m_connectionId, 0);
    return 1;
}

// Starts the end but frees nothing: the owner keeps the object until code 2 and then calls
// IoSocketRelease. With postClose the end is reported without waiting for the OS to notice it.
void SocketClose(IoSocket* object, uint32_t postClose) {
    if (object->m_socket == SYS_INVALID_SOCKET)
        return;
    SysShutdown(object->m_socket, SYS_SD_BOTH);
    if (postClose)
        PostClose(object);
}

// The object is gone on return. It may be called from inside the code 2 notification, since
// OnClose holds no lock there and does not use the object again.
void SocketRelease(IoSocket* object) {
    LockHold hold(SocketLock());
    ASSERT_MSG(object->IsDisconnected() || !object->IsConnected(), "IsDisconnected() || !IsConnected()");
    RemoveEntryLocked(object);
    if (object->m_socket != SYS_INVALID_SOCKET)
        SysCloseSocket(object->m_socket);
    object->~IoSocket();
    MemFree(object);
}

// The sense is inverted: 0 turns TCP_NODELAY on, so small sends go out at once; any other value
// lets TCP gather them.
void SocketSetOption(IoSocket* object, uint32_t value) {
    int32_t noDelay = value == 0;
    SysSetSockOpt(object->m_socket, SYS_IPPROTO_TCP, SYS_TCP_NODELAY, &noDelay, sizeof noDelay);
}

}  // namespace

void ExeSocketInit(IoApi* api) {
    SysWsaData data;
    const int error = SysWsaStartup(SYS_WSA_VERSION_1_1, &data);
    ASSERT(!error);
    api->socketConnect = SocketConnect;
    api->socketCancelConnect = SocketCancelConnect;
    api->socketSend = SocketSend;
    api->socketSendNotify = SocketSendNotify;
    api->socketClose = SocketClose;
    api->socketRelease = SocketRelease;
    api->socketSetOption = SocketSetOption;
}

void ExeSocketDestroy() {
    SysThread* thread;
    {
        LockHold hold(SocketLock());
        // Taking the window away first keeps other threads from posting to it while it is being
        // closed.
        if (SysHwnd window = s_window.exchange(nullptr))
            SysPostMessage(window, SYS_WM_CLOSE, 0, 0);
        thread = s_thread;
        s_thread = nullptr;
    }
    // Waits without the socket lock, because the thread may need it for messages that come before
    // the close. The event is closed only after that, when the thread can no longer set it. With
    // all three variables cleared, EnsureThread can start a new thread later.
    if (thread)
        ThreadWaitAndClose(thread);
    LockHold hold(SocketLock());
    if (s_readyEvent) {
        SysCloseEvent(s_readyEvent);
        s_readyEvent = nullptr;
    }
}

void ExeSocketCleanup() { SysWsaCleanup(); }

void ExeSocketSetLastConnectionId(uint32_t connectionId) {
    LockHold hold(SocketLock());
    s_lastConnectionId = connectionId;
}

void ExeSocketSetLimits(uint32_t sendLimit, uint32_t receiveMax) {
    // Both limits are read anew at each check, so a change also reaches connections that are
    // already open.
    s_sendLimit.store(sendLimit ? sendLimit : IO_SOCKET_SEND_LIMIT);
    s_receiveMax.store(receiveMax ? receiveMax : IO_SOCKET_RECEIVE_MAX);
}

uint32_t IoSocketConnect(uint32_t* connectionId, const SockAddr* address, IoSocketNotifyProc notifyProc,
                         uintptr_t argument, const void* data, uint32_t bytes, uint32_t sendBufferBytes,
                         uint32_t receiveBufferBytes) {
    ASSERT(connectionId);
    ASSERT(address);
    ASSERT(notifyProc);
    // The only wrapper here that initialises the platform; the ones below use the table directly
    // and count on an earlier call having done so.
    IoEnsureInit();
    return ExeApi()->socketConnect(connectionId, address, notifyProc, argument, data, bytes, sendBufferBytes,
                                    receiveBufferBytes);
}

void IoSocketCancelConnect(IoSocketNotifyProc notifyProc, uint32_t connectionId) {
    ASSERT(notifyProc);
    ExeApi()->socketCancelConnect(notifyProc, connectionId);
}

uint32_t IoSocketSend(IoSocket* socket, const void* data, uint32_t bytes) {
    ASSERT(socket);
    ASSERT(data || !bytes);
    return ExeApi()->socketSend(socket, data, bytes);
}

uint32_t IoSocketSendNotify(IoSocket* socket, const void* data, uint32_t bytes, uintptr_t argument) {
    ASSERT(socket);
    ASSERT(data || !bytes);
    return ExeApi()->socketSendNotify(socket, data, bytes, argument);
}

void IoSocketClose(IoSocket* socket, uint32_t postClose) {
    ASSERT(socket);
    ExeApi()->socketClose(socket, postClose);
}

void IoSocketRelease(IoSocket* socket) {
    ASSERT(socket);
    ExeApi()->socketRelease(socket);
}

void IoSocketSetOption(IoSocket* socket, uint32_t value) {
    ASSERT(socket);
    ExeApi()->socketSetOption(socket, value);
}
