// Sockets on Linux descriptors, with readiness notices as window messages.
//
// A socket that has asked for notices is watched in the message wait of
// its window's thread (SysUserWatchFd). A watch fires once; what to watch
// next follows the notices' rules, kept per socket here:
// - while connecting, writability ends the attempt: SYS_FD_CONNECT, and on
//   success SYS_FD_WRITE, since there is room to send;
// - once connected, readability with bytes waiting posts SYS_FD_READ, after
//   which reading is watched again only once SysRecv was called (as the
//   library re-enables the notice); readability with nothing to read is the
//   end of the stream: SYS_FD_CLOSE, once;
// - writability is watched only after a send that would block or took only
//   part of the bytes, and then posts SYS_FD_WRITE once.
// Linux takes part of a large send where the library this stands in for
// takes all of it or none; a partial send therefore arms the write notice as
// a blocked one does, so a caller that keeps the rest for the next notice
// always gets one.
#include "sys/winsock/winsock.h"

#include "core/error/error.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/owned_mutex.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "sys/winsock/winsock_internal.h"
#include "sys/winsock/winsock_ops.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <unordered_map>

namespace {

enum class Phase : uint8_t {
    IDLE,         // not connected, no attempt made
    CONNECTING,   // a non-blocking attempt under way
    CONNECTED,
    FAILED,       // the attempt failed
};

struct Sock {
    int fd;
    uint32_t generation;      // tells a reused descriptor number from this socket
    bool nonBlocking = false;
    Phase phase = Phase::IDLE;
    int pendingError = 0;     // errno the next SO_ERROR read gives (a failed attempt's)
    // Notices.
    SysHwnd window = nullptr;
    uint32_t message = 0;
    int32_t events = 0;
    uint32_t threadId = 0;    // the window's thread, whose wait watches the socket
    bool watched = false;     // the thread's wait has the descriptor (only once something is asked:
                              // hang-ups are reported whatever is asked, and a fresh socket is one)
    uint32_t armed = 0;       // SYS_USER_FD_* asked of the watch and not delivered yet
    bool readEnabled = true;  // a read notice may be posted (until posted, then until SysRecv)
    bool writeWanted = false; // a send blocked: post a write notice when there is room
    bool closePosted = false;
    bool receiveShut = false; // shut down for receiving here: nothing more is read
};

struct State {
    SysOwnedMutex lock;
    std::unordered_map<int, Sock> sockets;
    uint32_t nextGeneration = 0;
    std::atomic<int> startups{0};   // changed under the lock, read without it
};

State& S() {
    static State* s_state = new State;   // never destroyed: threads may use it at exit
    return *s_state;
}

const SysWsaOps& Ops() { return SysWsaCurrentOps(); }

int FdOf(SysSocket s) { return s <= uintptr_t(INT_MAX) ? int(s) : -1; }

// The socket under the lock, or null with SYS_WSAENOTSOCK set.
Sock* FindLocked(SysSocket s) {
    ASSERT(S().lock.IsHeld());
    auto it = S().sockets.find(FdOf(s));
    if (it == S().sockets.end()) {
        SysSetLastError(SYS_WSAENOTSOCK);
        return nullptr;
    }
    return &it->second;
}

void FdReady(void* argument, int fd, uint32_t ready);

// After a call made without the lock: the socket, unless it was closed
// meanwhile (and its number perhaps given to a new one).
Sock* RefindLocked(int fd, uint32_t generation) {
    ASSERT(S().lock.IsHeld());
    auto it = S().sockets.find(fd);
    return it != S().sockets.end() && it->second.generation == generation ? &it->second : nullptr;
}

bool Watching(const Sock& sock) { return sock.window && sock.events; }

void Post(const Sock& sock, int32_t event, uint32_t error) {
    if (!(sock.events & event))
        return;
    SysPostMessage(sock.window, sock.message, uintptr_t(sock.fd),
                   intptr_t(uint32_t(event) | (error & 0xFFFF) << 16));
}

// Asks the window thread's wait for what the socket's notices need next.
void UpdateWatchLocked(Sock& sock) {
    ASSERT(S().lock.IsHeld());
    if (!Watching(sock))
        return;
    uint32_t want = 0;
    if (sock.phase == Phase::CONNECTING)
        want |= SYS_USER_FD_WRITE;
    if (sock.phase == Phase::CONNECTED) {
        if (!sock.closePosted && sock.readEnabled && (sock.events & (SYS_FD_READ | SYS_FD_CLOSE)))
            want |= SYS_USER_FD_READ;
        if (sock.writeWanted && (sock.events & SYS_FD_WRITE))
            want |= SYS_USER_FD_WRITE;
    }
    if (want == sock.armed || (!want && !sock.watched))
        return;
    sock.armed = want;
    sock.watched = SysUserWatchFd(sock.threadId, sock.fd, want, FdReady,
                                  reinterpret_cast<void*>(uintptr_t(sock.generation)));
    if (!sock.watched)
        sock.armed = 0;
}

void StopWatchLocked(Sock& sock) {
    ASSERT(S().lock.IsHeld());
    if (sock.watched)
        SysUserUnwatchFd(sock.threadId, sock.fd);
    sock.watched = false;
    sock.threadId = 0;
    sock.armed = 0;
}

// The attempt ended: connected, or failed with err.
void ConnectDoneLocked(Sock& sock, int err) {
    ASSERT(S().lock.IsHeld());
    if (err) {
        sock.phase = Phase::FAILED;
        sock.pendingError = err;
        if (Watching(sock))
            Post(sock, SYS_FD_CONNECT, SysWsaErrorFromErrno(err));
        return;
    }
    sock.phase = Phase::CONNECTED;
    if (Watching(sock)) {
        Post(sock, SYS_FD_CONNECT, 0);
        Post(sock, SYS_FD_WRITE, 0);
    }
}

void FdReady(void* argument, int fd, uint32_t ready) {
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    auto it = S().sockets.find(fd);
    if (it == S().sockets.end() || it->second.generation != uint32_t(reinterpret_cast<uintptr_t>(argument)))
        return;   // closed, and perhaps the number taken again, meanwhile
    Sock& sock = it->second;
    sock.armed &= ~ready;
    if (!Watching(sock))
        return;
    if (sock.phase == Phase::CONNECTING) {
        int err = 0;
        if (Ops().getOption(fd, SOL_SOCKET, SO_ERROR, &err) < 0)
            err = ENOTCONN;
        uint32_t peer;
        uint16_t port;
        if (!err && Ops().peerName(fd, &peer, &port) < 0) {
            // Not connected and no error: a readiness report from before
            // the attempt began (a fresh socket counts as hung up) is taken
            // for what it is while the attempt goes on; anything else is
            // no connection either.
            if (Ops().connecting(fd) > 0) {
                UpdateWatchLocked(sock);
                return;
            }
            err = ENOTCONN;
        }
        ConnectDoneLocked(sock, err);
    } else if (sock.phase == Phase::CONNECTED) {
        if ((ready & SYS_USER_FD_READ) && !sock.closePosted) {
            uint32_t waiting = 0;
            if (Ops().bytesReadable(fd, &waiting) < 0)
                waiting = 0;
            if (waiting && !sock.receiveShut) {
                // A watch asked again by another thread just as it fired may
                // fire twice: the notice waits for the next SysRecv all the same.
                if (sock.readEnabled && (sock.events & SYS_FD_READ))
                    Post(sock, SYS_FD_READ, 0);
                sock.readEnabled = false;   // nothing more to tell until the bytes are read
            } else {
                // Readable with nothing to read (or nothing that may still
                // be read): the stream ended or broke.
                int err = 0;
                if (Ops().getOption(fd, SOL_SOCKET, SO_ERROR, &err) < 0)
                    err = 0;
                Post(sock, SYS_FD_CLOSE, err ? SysWsaErrorFromErrno(err) : 0);
                sock.closePosted = true;
            }
        }
        if ((ready & SYS_USER_FD_WRITE) && sock.writeWanted) {
            sock.writeWanted = false;
            Post(sock, SYS_FD_WRITE, 0);
        }
    }
    UpdateWatchLocked(sock);
}

uint32_t MapError(int64_t negErrno) { return SysWsaErrorFromErrno(int(-negErrno)); }

bool ToLinuxOption(int level, int name, int* linuxLevel, int* linuxName) {
    if (level == SYS_SOL_SOCKET) {
        *linuxLevel = SOL_SOCKET;
        switch (name) {
        case SYS_SO_SNDBUF: *linuxName = SO_SNDBUF; return true;
        case SYS_SO_RCVBUF: *linuxName = SO_RCVBUF; return true;
        case SYS_SO_ERROR: *linuxName = SO_ERROR; return true;
        case SYS_SO_SNDTIMEO: *linuxName = SO_SNDTIMEO; return true;
        case SYS_SO_RCVTIMEO: *linuxName = SO_RCVTIMEO; return true;
        default: return false;
        }
    }
    if (level == SYS_IPPROTO_TCP && name == SYS_TCP_NODELAY) {
        *linuxLevel = IPPROTO_TCP;
        *linuxName = TCP_NODELAY;
        return true;
    }
    return false;
}

}  // namespace

namespace ISysWinsock {

bool CheckStarted() {
    if (S().startups.load(std::memory_order_relaxed) > 0)
        return true;
    SysSetLastError(SYS_WSANOTINITIALISED);
    return false;
}

int Fail(uint32_t error) {
    SysSetLastError(error);
    return SYS_SOCKET_ERROR;
}

}  // namespace ISysWinsock

using ISysWinsock::CheckStarted;
using ISysWinsock::Fail;

uint32_t SysWsaErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EINTR: return SYS_WSAEINTR;
    case EBADF: return SYS_WSAENOTSOCK;
    case EACCES:
    case EPERM: return SYS_WSAEACCES;
    case EFAULT: return SYS_WSAEFAULT;
    case EINVAL: return SYS_WSAEINVAL;
    case EMFILE:
    case ENFILE: return SYS_WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS: return SYS_WSAEWOULDBLOCK;
    case EALREADY: return SYS_WSAEALREADY;
    case ENOTSOCK: return SYS_WSAENOTSOCK;
    case EMSGSIZE: return SYS_WSAEMSGSIZE;
    case EPROTONOSUPPORT: return SYS_WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return SYS_WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return SYS_WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return SYS_WSAEAFNOSUPPORT;
    case EADDRINUSE: return SYS_WSAEADDRINUSE;
    case EADDRNOTAVAIL: return SYS_WSAEADDRNOTAVAIL;
    case ENETDOWN: return SYS_WSAENETDOWN;
    case ENETUNREACH: return SYS_WSAENETUNREACH;
    case ECONNABORTED: return SYS_WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: return SYS_WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return SYS_WSAENOBUFS;
    case EISCONN: return SYS_WSAEISCONN;
    case ENOTCONN: return SYS_WSAENOTCONN;
    case ESHUTDOWN: return SYS_WSAESHUTDOWN;
    case ETIMEDOUT: return SYS_WSAETIMEDOUT;
    case ECONNREFUSED: return SYS_WSAECONNREFUSED;
    case EHOSTUNREACH:
    case EHOSTDOWN: return SYS_WSAEHOSTUNREACH;
    default: return SYS_WSAENETDOWN;
    }
}

// Sockets the program stands in for never stop the process when their peer
// has gone: a write to a broken connection is an error the caller sees. Our
// sends say so on each call; this covers any write to a socket or pipe that
// does not, unless the program installed a handler of its own.
void IgnoreBrokenPipes() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            signal(SIGPIPE, SIG_IGN);
    });
}

int SysWsaStartup(uint16_t version, SysWsaData* data) {
    const uint32_t major = version & 0xFF, minor = version >> 8;
    if (major < 1 || (major == 1 && minor < 1))
        return int(SYS_WSAVERNOTSUPPORTED);
    const uint16_t granted = major > 2 || (major == 2 && minor > 2) ? SYS_WSA_VERSION_2_2 : version;
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->version = granted;
        data->highVersion = SYS_WSA_VERSION_2_2;
        std::snprintf(data->description, sizeof data->description, "Sockets on Linux");
        std::snprintf(data->systemStatus, sizeof data->systemStatus, "Running");
    }
    IgnoreBrokenPipes();
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    ++S().startups;
    return 0;
}

int SysWsaCleanup() {
    bool last;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        if (S().startups <= 0)
            return Fail(SYS_WSANOTINITIALISED);
        last = --S().startups == 0;
    }
    if (last)
        ISysWinsock::CancelAllLookups();
    return 0;
}

uint32_t SysWsaGetLastError() { return SysGetLastError(); }

uint16_t SysHtons(uint16_t value) { return htons(value); }
uint16_t SysNtohs(uint16_t value) { return ntohs(value); }
uint32_t SysHtonl(uint32_t value) { return htonl(value); }
uint32_t SysNtohl(uint32_t value) { return ntohl(value); }

const char* SysInetNtoa(SysInAddr address) {
    thread_local char t_text[16];
    const uint32_t a = ntohl(address.s_addr);
    std::snprintf(t_text, sizeof t_text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return t_text;
}

SysSocket SysCreateSocket(int family, int type, int protocol) {
    if (!CheckStarted())
        return SYS_INVALID_SOCKET;
    if (family != SYS_AF_INET) {
        SysSetLastError(SYS_WSAEAFNOSUPPORT);
        return SYS_INVALID_SOCKET;
    }
    if (type != SYS_SOCK_STREAM) {
        SysSetLastError(SYS_WSAESOCKTNOSUPPORT);
        return SYS_INVALID_SOCKET;
    }
    if (protocol != 0 && protocol != SYS_IPPROTO_TCP) {
        SysSetLastError(SYS_WSAEPROTONOSUPPORT);
        return SYS_INVALID_SOCKET;
    }
    int fd = Ops().socket();
    if (fd < 0) {
        SysSetLastError(MapError(fd));
        return SYS_INVALID_SOCKET;
    }
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock sock{};
    sock.fd = fd;
    sock.generation = ++S().nextGeneration;
    S().sockets.insert_or_assign(fd, sock);
    return SysSocket(fd);
}

int SysCloseSocket(SysSocket s) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    int fd;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        fd = sock->fd;
        // Unwatched before the number is free for another socket.
        StopWatchLocked(*sock);
        S().sockets.erase(fd);
    }
    int r = Ops().close(fd);
    return r < 0 ? Fail(MapError(r)) : 0;
}

int SysConnect(SysSocket s, const SysSockAddr* address, int addressBytes) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    if (!address || addressBytes < int(sizeof(SysSockAddrIn)))
        return Fail(SYS_WSAEFAULT);
    SysSockAddrIn to;
    std::memcpy(&to, address, sizeof to);
    if (to.sin_family != SYS_AF_INET)
        return Fail(SYS_WSAEAFNOSUPPORT);
    int fd;
    uint32_t generation;
    bool nonBlocking;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        if (sock->phase == Phase::CONNECTED)
            return Fail(SYS_WSAEISCONN);
        if (sock->phase == Phase::CONNECTING)
            return Fail(SYS_WSAEALREADY);
        fd = sock->fd;
        generation = sock->generation;
        nonBlocking = sock->nonBlocking;
        if (nonBlocking)
            sock->phase = Phase::CONNECTING;   // before the call: its notice may come at once
    }
    int r = Ops().connect(fd, to.sin_addr.s_addr, to.sin_port);

    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock* found = RefindLocked(fd, generation);
    if (!found)
        return Fail(SYS_WSAENOTSOCK);   // closed by another thread meanwhile
    Sock& sock = *found;
    if (r == 0) {
        // Settled at once; a notice the wait took meanwhile has done it already.
        if (sock.phase != Phase::CONNECTED)
            ConnectDoneLocked(sock, 0);
        UpdateWatchLocked(sock);
        return 0;
    }
    const int err = -r;
    if (!nonBlocking) {
        sock.phase = err == EISCONN ? Phase::CONNECTED : Phase::FAILED;
        // Linux ends a blocking attempt that outlasts the send time-out as
        // "in progress"; the attempt is given up.
        return Fail(err == EINPROGRESS ? SYS_WSAETIMEDOUT : SysWsaErrorFromErrno(err));
    }
    if (err == EINPROGRESS) {
        UpdateWatchLocked(sock);
        return Fail(SYS_WSAEWOULDBLOCK);
    }
    switch (err) {
    case ECONNREFUSED:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case EADDRNOTAVAIL:
    case EACCES:
    case EPERM:
        // The outcome of a non-blocking attempt always comes as a notice,
        // even when Linux knows it at once.
        ConnectDoneLocked(sock, err);
        return Fail(SYS_WSAEWOULDBLOCK);
    default:
        sock.phase = Phase::IDLE;
        return Fail(SysWsaErrorFromErrno(err));
    }
}

namespace {

// What a send or receive needs of its socket, taken under the lock; false
// (with the reason set) when it is no connected socket, or, receiving, one
// whose receiving was shut down.
struct DataCall {
    int fd;
    uint32_t generation;
    bool nonBlocking;
    bool readEnabled;
};

bool BeginDataCall(SysSocket s, bool receiving, DataCall* call) {
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock* sock = FindLocked(s);
    if (!sock)
        return false;
    if (sock->phase != Phase::CONNECTED) {
        Fail(SYS_WSAENOTCONN);
        return false;
    }
    // Linux still hands out what had arrived; the library refuses.
    if (receiving && sock->receiveShut) {
        Fail(SYS_WSAESHUTDOWN);
        return false;
    }
    *call = {sock->fd, sock->generation, sock->nonBlocking, sock->readEnabled};
    return true;
}

}  // namespace

int SysSend(SysSocket s, const void* data, int bytes, int flags) {
    (void)flags;
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    if (bytes < 0 || (bytes && !data))
        return Fail(SYS_WSAEFAULT);
    DataCall call;
    if (!BeginDataCall(s, false, &call))
        return SYS_SOCKET_ERROR;
    int64_t r = Ops().send(call.fd, data, size_t(bytes));
    if (r >= 0 && r == bytes)
        return int(r);
    // A blocking send that waited out its time-out.
    if (r == -EAGAIN && !call.nonBlocking)
        return Fail(SYS_WSAETIMEDOUT);
    // Blocked, wholly or in part: the write notice tells when there is room.
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock* sock = RefindLocked(call.fd, call.generation);
    if (sock && sock->nonBlocking && (r >= 0 || r == -EAGAIN)) {
        sock->writeWanted = true;
        UpdateWatchLocked(*sock);
    }
    if (r < 0)
        return Fail(r == -EPIPE ? SYS_WSAESHUTDOWN : MapError(r));
    return int(r);
}

int SysRecv(SysSocket s, void* buffer, int bytes, int flags) {
    (void)flags;
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    if (bytes < 0 || (bytes && !buffer))
        return Fail(SYS_WSAEFAULT);
    DataCall call;
    if (!BeginDataCall(s, true, &call))
        return SYS_SOCKET_ERROR;
    int64_t r = Ops().recv(call.fd, buffer, size_t(bytes));
    // Reading re-enables the read notice. When it was enabled already, a
    // notice posted meanwhile brings another receive, which re-enables it.
    if (!call.readEnabled) {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = RefindLocked(call.fd, call.generation);
        if (sock && !sock->readEnabled) {
            sock->readEnabled = true;
            UpdateWatchLocked(*sock);
        }
    }
    // A blocking receive that waited out its time-out.
    if (r == -EAGAIN && !call.nonBlocking)
        return Fail(SYS_WSAETIMEDOUT);
    return r < 0 ? Fail(MapError(r)) : int(r);
}

int SysShutdown(SysSocket s, int how) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    int linuxHow;
    switch (how) {
    case SYS_SD_RECEIVE: linuxHow = SHUT_RD; break;
    case SYS_SD_SEND: linuxHow = SHUT_WR; break;
    case SYS_SD_BOTH: linuxHow = SHUT_RDWR; break;
    default: return Fail(SYS_WSAEINVAL);
    }
    int fd;
    uint32_t generation;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        fd = sock->fd;
        generation = sock->generation;
    }
    int r = Ops().shutdown(fd, linuxHow);
    if (r < 0)
        return Fail(MapError(r));
    if (how != SYS_SD_SEND) {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        if (Sock* sock = RefindLocked(fd, generation)) {
            sock->receiveShut = true;
            // Noticed as the end of the stream, now that nothing more is read.
            sock->readEnabled = true;
            UpdateWatchLocked(*sock);
        }
    }
    return 0;
}

int SysSetSockOpt(SysSocket s, int level, int name, const void* value, int valueBytes) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    int linuxLevel, linuxName;
    if (!ToLinuxOption(level, name, &linuxLevel, &linuxName) || name == SYS_SO_ERROR)
        return Fail(SYS_WSAEINVAL);
    if (!value || valueBytes < int(sizeof(int32_t)))
        return Fail(SYS_WSAEFAULT);
    int32_t v;
    std::memcpy(&v, value, sizeof v);
    int fd;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        fd = sock->fd;
    }
    int r = Ops().setOption(fd, linuxLevel, linuxName, int(v));
    return r < 0 ? Fail(MapError(r)) : 0;
}

int SysGetSockOpt(SysSocket s, int level, int name, void* value, int* valueBytes) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    int linuxLevel, linuxName;
    if (!ToLinuxOption(level, name, &linuxLevel, &linuxName))
        return Fail(SYS_WSAEINVAL);
    if (!value || !valueBytes || *valueBytes < int(sizeof(int32_t)))
        return Fail(SYS_WSAEFAULT);
    int fd;
    int v = 0;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        fd = sock->fd;
        if (name == SYS_SO_ERROR && sock->pendingError) {
            v = sock->pendingError;
            sock->pendingError = 0;
            int32_t out = int32_t(SysWsaErrorFromErrno(v));
            std::memcpy(value, &out, sizeof out);
            *valueBytes = sizeof out;
            return 0;
        }
    }
    int r = Ops().getOption(fd, linuxLevel, linuxName, &v);
    if (r < 0)
        return Fail(MapError(r));
    int32_t out = v;
    if (name == SYS_SO_ERROR)
        out = int32_t(SysWsaErrorFromErrno(v));
    else if (name == SYS_SO_SNDBUF || name == SYS_SO_RCVBUF)
        out = v / 2;   // Linux reports twice what was set, keeping room for its bookkeeping
    else if (name == SYS_TCP_NODELAY)
        out = v ? 1 : 0;
    std::memcpy(value, &out, sizeof out);
    *valueBytes = sizeof out;
    return 0;
}

int SysGetPeerName(SysSocket s, SysSockAddr* address, int* addressBytes) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    if (!address || !addressBytes || *addressBytes < int(sizeof(SysSockAddrIn)))
        return Fail(SYS_WSAEFAULT);
    int fd;
    {
        std::lock_guard<SysOwnedMutex> hold(S().lock);
        Sock* sock = FindLocked(s);
        if (!sock)
            return SYS_SOCKET_ERROR;
        fd = sock->fd;
    }
    uint32_t peer = 0;
    uint16_t port = 0;
    int r = Ops().peerName(fd, &peer, &port);
    if (r < 0)
        return Fail(MapError(r));
    SysSockAddrIn out{};
    out.sin_family = SYS_AF_INET;
    out.sin_port = port;
    out.sin_addr.s_addr = peer;
    std::memcpy(address, &out, sizeof out);
    *addressBytes = sizeof out;
    return 0;
}

int SysIoctlSocket(SysSocket s, uint32_t command, uint32_t* argument) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    if (!argument)
        return Fail(SYS_WSAEFAULT);
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock* sock = FindLocked(s);
    if (!sock)
        return SYS_SOCKET_ERROR;
    if (command == SYS_FIONBIO) {
        const bool nonBlocking = *argument != 0;
        if (!nonBlocking && Watching(*sock))
            return Fail(SYS_WSAEINVAL);   // notices need a non-blocking socket
        int r = Ops().setNonBlocking(sock->fd, nonBlocking);
        if (r < 0)
            return Fail(MapError(r));
        sock->nonBlocking = nonBlocking;
        return 0;
    }
    if (command == SYS_FIONREAD) {
        uint32_t waiting = 0;
        int r = Ops().bytesReadable(sock->fd, &waiting);
        if (r < 0)
            return Fail(MapError(r));
        *argument = waiting;
        return 0;
    }
    return Fail(SYS_WSAEINVAL);
}

int SysWsaAsyncSelect(SysSocket s, SysHwnd window, uint32_t message, int32_t events) {
    if (!CheckStarted())
        return SYS_SOCKET_ERROR;
    uint32_t threadId = 0;
    if (events) {
        threadId = SysGetWindowThreadProcessId(window, nullptr);
        if (!threadId)
            return Fail(SYS_WSAEINVAL);
    }
    std::lock_guard<SysOwnedMutex> hold(S().lock);
    Sock* sock = FindLocked(s);
    if (!sock)
        return SYS_SOCKET_ERROR;
    if (!sock->nonBlocking) {
        int r = Ops().setNonBlocking(sock->fd, true);
        if (r < 0)
            return Fail(MapError(r));
        sock->nonBlocking = true;
    }
    if (sock->threadId && sock->threadId != threadId)
        StopWatchLocked(*sock);
    sock->window = events ? window : nullptr;
    sock->message = events ? message : 0;
    sock->events = events;
    if (!events) {
        StopWatchLocked(*sock);
        return 0;
    }
    sock->threadId = threadId;
    // What is true already is noticed as soon as the wait looks.
    sock->readEnabled = true;
    if (sock->phase == Phase::CONNECTED && !sock->closePosted)
        sock->writeWanted = true;
    UpdateWatchLocked(*sock);
    return 0;
}
