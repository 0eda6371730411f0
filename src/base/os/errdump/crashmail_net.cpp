#include "base/os/errdump/crashmail_net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

int RemainingMs(const CrashMailNet* net) {
    uint64_t now = CrashMailNowMs();
    return now >= net->deadlineMs ? 0 : int(net->deadlineMs - now);
}

bool WaitFor(const CrashMailNet* net, short events) {
    for (;;) {
        int left = RemainingMs(net);
        if (left <= 0)
            return false;
        pollfd p{net->fd, events, 0};
        int n = poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

uint64_t CrashMailNowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

bool CrashMailNetConnect(CrashMailNet* net, const char* host, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return false;
    bool connected = false;
    for (addrinfo* a = list; a && !connected; a = a->ai_next) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        // Linux bounds a blocking connect by the send time-out.
        int left = RemainingMs(net);
        timeval limit{left / 1000, (left % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        sockaddr_in to = *reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        to.sin_port = htons(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
            net->fd = fd;
            connected = true;
        } else {
            close(fd);
            if (errno != ECONNREFUSED)
                break;
        }
    }
    freeaddrinfo(list);
    return connected;
}

bool CrashMailNetSend(CrashMailNet* net, const void* bytes, size_t count) {
    const char* at = static_cast<const char*>(bytes);
    while (count) {
        if (!WaitFor(net, POLLOUT))
            return false;
        ssize_t n = send(net->fd, at, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        count -= size_t(n);
    }
    return true;
}

long CrashMailNetReceive(CrashMailNet* net, void* bytes, size_t room) {
    for (;;) {
        if (!WaitFor(net, POLLIN))
            return -1;
        ssize_t n = recv(net->fd, bytes, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return long(n);
    }
}

void CrashMailNetClose(CrashMailNet* net) {
    if (net->fd >= 0)
        close(net->fd);
    net->fd = -1;
}
