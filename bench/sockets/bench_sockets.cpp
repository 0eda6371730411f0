// Loopback throughput of the socket operations (the socket thread, its
// notices and buffers) against plain blocking send and recv on the same
// loopback, with 64 KB and 100-byte messages, in both directions:
//   Send: this thread sends; a plain reader on its own thread drains.
//   Receive: a plain writer on its own thread sends; this side receives
//   (ours: the notifications on the socket thread, which consume all).
// Senders keep at most kWindow bytes in flight beyond what the reader took,
// so that neither side measures how much a buffer can swallow.
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exesock.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum Side { OURS, PEER };

constexpr uint64_t kWindow = 512 * 1024;
constexpr uint64_t kBatch = 1024 * 1024;

void InitOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

// A count that a thread can wait on until it reaches a mark.
class Progress {
public:
    void Add(uint64_t n) {
        const uint64_t now = m_count.fetch_add(n) + n;
        if (now >= m_mark.load()) {
            m_wake.fetch_add(1);
            m_wake.notify_all();
        }
    }
    void WaitFor(uint64_t mark) {
        m_mark.store(mark);
        while (m_count.load() < mark) {
            const uint32_t wake = m_wake.load();
            if (m_count.load() >= mark || m_stop.load())
                break;
            m_wake.wait(wake);
        }
        m_mark.store(~uint64_t(0));
    }
    uint64_t Count() const { return m_count.load(); }
    void Stop() {
        m_stop.store(true);
        m_wake.fetch_add(1);
        m_wake.notify_all();
    }

private:
    // The count is written for every notification: its line is its own.
    alignas(64) std::atomic<uint64_t> m_count{0};
    alignas(64) std::atomic<uint64_t> m_mark{~uint64_t(0)};
    std::atomic<uint32_t> m_wake{0};
    std::atomic<bool> m_stop{false};
};

class Listener {
public:
    Listener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int Accept() { return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
    int Connect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(m_port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    SockAddr Address() const {
        SockAddr a{};
        a.family = ADDR_FAMILY_INET;
        a.addr = htonl(INADDR_LOOPBACK);
        AddrSetPort(m_port, &a);
        return a;
    }

private:
    int m_fd;
    uint16_t m_port;
};

// The client core passes 0: its data goes without delay.
void NoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Our connection: counts what arrives, consuming all of it.
struct OurConnection {
    Progress received;
    std::atomic<IoSocket*> socket{nullptr};
    std::atomic<bool> ended{false};
};
OurConnection* s_connection = nullptr;

// The socket thread may still be inside the end notification, waking
// waiters, when a waiter sees the end and returns: a connection's record
// lives until the program ends, never in a frame that may be gone by then.
OurConnection& NewConnection() {
    static std::deque<OurConnection> s_all;
    return s_all.emplace_back();
}

uint32_t Notify(IoSocket* socket, uint32_t code, void* info, uintptr_t*) {
    OurConnection* c = s_connection;
    switch (code) {
    case IO_SOCKET_NOTIFY_CONNECTED:
        c->socket.store(socket);
        c->socket.notify_all();
        break;
    case IO_SOCKET_NOTIFY_RECEIVED: {
        auto* r = static_cast<IoSocketReceiveInfo*>(info);
        r->consumed = r->bytes;
        c->received.Add(r->bytes);
        break;
    }
    case IO_SOCKET_NOTIFY_CONNECT_FAILED:
    case IO_SOCKET_NOTIFY_DISCONNECTED:
        c->ended.store(true);
        c->ended.notify_all();
        c->socket.notify_all();
        c->received.Stop();
        break;
    default:
        break;
    }
    return 1;
}

IoSocket* OurConnect(OurConnection* c, const Listener& listener) {
    s_connection = c;
    SockAddr address = listener.Address();
    uint32_t id;
    IoSocketConnect(&id, &address, Notify, 0, nullptr, 0, 0, 0);
    while (!c->socket.load() && !c->ended.load())
        c->socket.wait(nullptr);
    IoSocket* s = c->socket.load();
    if (s)
        IoSocketSetOption(s, 0);
    return s;
}

void OurClose(OurConnection* c, IoSocket* s) {
    IoSocketClose(s, 1);
    while (!c->ended.load())
        c->ended.wait(false);
    IoSocketRelease(s);
    s_connection = nullptr;
}

// A plain reader that drains a connection and counts.
void Drain(int fd, Progress* progress) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        progress->Add(uint64_t(n));
    }
    progress->Stop();
}

// A plain writer that sends messages of `bytes` until told to stop; the
// socket's own buffers hold it back.
void Source(int fd, size_t bytes, std::atomic<bool>* stop) {
    std::vector<char> message(bytes, 'm');
    while (!stop->load()) {
        size_t at = 0;
        while (at < bytes) {
            ssize_t n = ::send(fd, message.data() + at, bytes - at, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            at += size_t(n);
        }
    }
}

void Send(benchmark::State& state, Side side) {
    InitOnce();
    const size_t bytes = size_t(state.range(0));
    std::vector<char> message(bytes, 's');
    Listener listener;
    Progress drained;
    uint64_t sent = 0;
    if (side == OURS) {
        OurConnection& c = NewConnection();
        std::thread reader([&] {
            int fd = listener.Accept();
            Drain(fd, &drained);
            ::close(fd);
        });
        IoSocket* s = OurConnect(&c, listener);
        for (auto _ : state) {
            if (sent > kWindow)
                drained.WaitFor(sent - kWindow);
            IoSocketSend(s, message.data(), uint32_t(bytes));
            sent += bytes;
        }
        drained.WaitFor(sent);
        OurClose(&c, s);
        reader.join();
    } else {
        std::thread reader([&] {
            int fd = listener.Accept();
            Drain(fd, &drained);
            ::close(fd);
        });
        int fd = listener.Connect();
        NoDelay(fd);
        for (auto _ : state) {
            if (sent > kWindow)
                drained.WaitFor(sent - kWindow);
            size_t at = 0;
            while (at < bytes)
                at += size_t(::send(fd, message.data() + at, bytes - at, MSG_NOSIGNAL));
            sent += bytes;
        }
        drained.WaitFor(sent);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        reader.join();
    }
    state.SetBytesProcessed(int64_t(sent));
}

void ReceiveWith(benchmark::State& state, Side side, size_t peerBuffer) {
    InitOnce();
    const size_t bytes = size_t(state.range(0));
    Listener listener;
    std::atomic<bool> stop{false};
    uint64_t expected = 0;
    if (side == OURS) {
        OurConnection& c = NewConnection();
        std::thread writer([&] {
            int fd = listener.Accept();
            NoDelay(fd);
            Source(fd, bytes, &stop);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
        IoSocket* s = OurConnect(&c, listener);
        // Waking this thread is no part of the socket layer's work: it
        // looks at the count once per kBatch bytes, and at the end.
        const uint64_t every = std::max<uint64_t>(1, kBatch / bytes);
        uint64_t n = 0;
        for (auto _ : state) {
            expected += bytes;
            if (++n % every == 0)
                c.received.WaitFor(expected);
        }
        c.received.WaitFor(expected);
        stop.store(true);
        OurClose(&c, s);
        writer.join();
    } else {
        Progress received;
        std::thread writer([&] {
            int fd = listener.Accept();
            NoDelay(fd);
            Source(fd, bytes, &stop);
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        });
        int fd = listener.Connect();
        std::vector<char> buffer(peerBuffer);
        for (auto _ : state) {
            expected += bytes;
            while (received.Count() < expected) {
                ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                received.Add(uint64_t(n));
            }
        }
        stop.store(true);
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
        writer.join();
    }
    state.SetBytesProcessed(int64_t(expected));
}

// The plain reader with a generous buffer, whatever the message size.
void Receive(benchmark::State& state, Side side) { ReceiveWith(state, side, 65536); }

// The plain reader with the connection's own receive buffer size: what the
// socket layer adds beyond the size of its reads, which the connection's
// fixed buffer sets.
void ReceiveSameReads(benchmark::State& state, Side side) { ReceiveWith(state, side, IO_SOCKET_RECEIVE_BYTES); }

BENCHMARK_CAPTURE(Send, ours, OURS)->Arg(65536)->Arg(100)->UseRealTime();
BENCHMARK_CAPTURE(Send, peer, PEER)->Arg(65536)->Arg(100)->UseRealTime();
BENCHMARK_CAPTURE(Receive, ours, OURS)->Arg(65536)->Arg(100)->UseRealTime();
BENCHMARK_CAPTURE(Receive, peer, PEER)->Arg(65536)->Arg(100)->UseRealTime();
BENCHMARK_CAPTURE(ReceiveSameReads, ours, OURS)->Arg(65536)->UseRealTime();
BENCHMARK_CAPTURE(ReceiveSameReads, peer, PEER)->Arg(65536)->UseRealTime();

}  // namespace
