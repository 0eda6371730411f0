// The real system calls behind the socket stand-in.
#include "sys/winsock/winsock_ops.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Repeats the call as long as it is interrupted and turns any other failure into -errno in the
// call's own return type, so an EPIPE comes back as -EPIPE. It fits only calls that may be
// repeated without harm; connect and close handle an interruption themselves.
template <class F>
auto Retry(F call) {
    for (;;) {
        auto r = call();
        if (r >= 0)
            return r;
        if (errno != EINTR)
            return decltype(r)(-errno);
    }
}

int RealSocket() { return Retry([] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP); }); }

int RealConnect(int fd, uint32_t address, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // Port and address arrive in network order, so converting them here would swap the bytes a
    // second time.
    to.sin_port = port;
    to.sin_addr.s_addr = address;
    // An interrupted connect goes on in the background: asking again would
    // answer "already under way", so the interruption is reported as that.
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (r == 0)
        return 0;
    return errno == EINTR ? -EINPROGRESS : -errno;
}

int64_t RealSend(int fd, const void* data, size_t bytes) {
    return Retry([&] { return ::send(fd, data, bytes, MSG_NOSIGNAL); });
}

int64_t RealRecv(int fd, void* buffer, size_t bytes) {
    return Retry([&] { return ::recv(fd, buffer, bytes, 0); });
}

int RealShutdown(int fd, int how) { return Retry([&] { return ::shutdown(fd, how); }); }

int RealClose(int fd) {
    // A close that was interrupted has still released the descriptor.
    int r = ::close(fd);
    // A second close could hit a descriptor that another thread has meanwhile been given under the
    // same number.
    return r == 0 || errno == EINTR ? 0 : -errno;
}

bool IsTimeout(int level, int name) { return level == SOL_SOCKET && (name == SO_SNDTIMEO || name == SO_RCVTIMEO); }

int RealSetOption(int fd, int level, int name, int value) {
    if (IsTimeout(level, name)) {
        // Splits milliseconds into seconds and microseconds: 1500 becomes {1, 500000}. Zero gives
        // a zero timeval, which Linux takes as no time limit.
        const timeval limit = {value / 1000, (value % 1000) * 1000};
        return Retry([&] { return ::setsockopt(fd, level, name, &limit, sizeof limit); });
    }
    return Retry([&] { return ::setsockopt(fd, level, name, &value, sizeof value); });
}

int RealGetOption(int fd, int level, int name, int* value) {
    if (IsTimeout(level, name)) {
        timeval limit{};
        socklen_t bytes = sizeof limit;
        const int r = Retry([&] { return ::getsockopt(fd, level, name, &limit, &bytes); });
        // Undoes the split of RealSetOption, {1, 500000} giving 1500; a failed call leaves *value
        // untouched.
        if (r >= 0)
            *value = int(limit.tv_sec * 1000 + limit.tv_usec / 1000);
        return r;
    }
    socklen_t bytes = sizeof *value;
    return Retry([&] { return ::getsockopt(fd, level, name, value, &bytes); });
}

int RealPeerName(int fd, uint32_t* address, uint16_t* port) {
    sockaddr_in peer{};
    socklen_t bytes = sizeof peer;
    int r = Retry([&] { return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &bytes); });
    if (r < 0)
        return r;
    *address = peer.sin_addr.s_addr;
    *port = peer.sin_port;
    return 0;
}

int RealBytesReadable(int fd, uint32_t* bytes) {
    int n = 0;
    int r = Retry([&] { return ::ioctl(fd, FIONREAD, &n); });
    if (r < 0)
        return r;
    *bytes = uint32_t(n);
    return 0;
}

int RealSetNonBlocking(int fd, bool nonBlocking) {
    int flags = Retry([&] { return ::fcntl(fd, F_GETFL); });
    if (flags < 0)
        return flags;
    // Changes this one flag and keeps the other status flags, which F_SETFL would otherwise
    // overwrite.
    flags = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return Retry([&] { return ::fcntl(fd, F_SETFL, flags); });
}

int RealConnecting(int fd) {
    tcp_info info{};
    socklen_t bytes = sizeof info;
    int r = Retry([&] { return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &bytes); });
    if (r < 0)
        return r;
    // SYN_SENT means the request is out and unanswered; an established or refused socket gives 0.
    return info.tcpi_state == TCP_SYN_SENT ? 1 : 0;
}

// The entries are matched by position and must follow the member order of SysWsaOps. RealClose and
// RealConnecting have the same signature, so swapping them would still compile.
const SysWsaOps s_realOps = {
    RealSocket,    RealConnect,   RealSend,     RealRecv,          RealShutdown,       RealClose,
    RealSetOption, RealGetOption, RealPeerName, RealBytesReadable, RealSetNonBlocking, RealConnecting,
};

// Never null, so readers need no check; an installed table must live until it is replaced.
std::atomic<const SysWsaOps*> s_ops{&s_realOps};

}  // namespace

// The exchange is one atomic step, so two installers cannot both receive the same predecessor.
const SysWsaOps* SysWsaInstallOps(const SysWsaOps* ops) { return s_ops.exchange(ops ? ops : &s_realOps); }

const SysWsaOps& SysWsaRealOps() { return s_realOps; }

const SysWsaOps& SysWsaCurrentOps() { return *s_ops.load(std::memory_order_acquire); }
