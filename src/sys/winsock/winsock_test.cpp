// The socket stand-in on real loopback sockets: notices as window messages
// in the rules the library gives them, blocking calls, lookups.
#include "sys/winsock/winsock.h"

#include "sys/kernel/lasterror.h"
#include "sys/user/user.h"
#include "sys/winsock/winsock_fault_testing.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_test.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t MSG_SOCKET = 0x8123;
constexpr uint32_t MSG_LOOKUP = 0x8001;

// One recorded message, kept raw; Events and the lookup tests unpack wParam and lParam when they
// need them.
struct Notice {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

// The window procedure has no access to the fixture, so the running test lends its vector here. It
// is null outside SetUp and TearDown, and messages then go to the default procedure.
std::vector<Notice>* s_notices = nullptr;

intptr_t RecordProc(SysHwnd window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Messages below SYS_WM_APP, such as those of the window's creation, are not recorded, because
    // tests check the exact size and order of the list.
    if (message >= SYS_WM_APP && s_notices) {
        s_notices->push_back({message, wParam, lParam});
        return 0;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}

// A listening loopback socket of the test's own, on plain system calls.
class Listener {
public:
    explicit Listener(int backlog = 16) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_fd, backlog), 0);
        // The port was left at 0 for bind, so the kernel picked a free one; it has to be read back
        // before a test can connect to it.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    uint16_t Port() const { return m_port; }
    int Accept() {
        // Waits at most 5 s, so a connection that never arrives gives -1 instead of hanging the
        // test.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return -1;
        return ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int m_fd;
    uint16_t m_port;
};

// A port that refuses connections: bound and never listening, so that no
// other program (a test running beside this one) can take it meanwhile.
class RefusingPort {
public:
    RefusingPort() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // As in Listener, bind chose the port and it is read back here; the missing listen call is
        // what makes a connection attempt fail.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port;
};

// Builds the address in the library's own types. Port and address constant are given in host order
// and are converted here, so callers pass Port() unchanged.
SysSockAddrIn Loopback(uint16_t port) {
    SysSockAddrIn a{};
    a.sin_family = SYS_AF_INET;
    a.sin_port = SysHtons(port);
    a.sin_addr.s_addr = SysHtonl(SYS_INADDR_LOOPBACK);
    return a;
}

const SysSockAddr* AsAddr(const SysSockAddrIn& a) { return reinterpret_cast<const SysSockAddr*>(&a); }

// Gives each test a started library and a window whose messages land in m_notices. Nothing is
// recorded until a test pumps messages, so the tests call PumpUntil for a notice they expect and
// PumpFor to give an unwanted one time to show up.
class Winsock : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture is built anew for each test, but the window class stays registered in the
        // process, so it is registered only the first time.
        static bool s_registered = false;
        if (!s_registered) {
            SysWndClass wc{};
            wc.proc = RecordProc;
            wc.className = "WinsockTest";
            ASSERT_NE(SysRegisterClass(&wc), 0);
            s_registered = true;
        }
        SysWsaData data;
        ASSERT_EQ(SysWsaStartup(SYS_WSA_VERSION_1_1, &data), 0);
        m_window = SysCreateWindowEx(0, "WinsockTest", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr);
        ASSERT_TRUE(m_window);
        s_notices = &m_notices;
    }
    void TearDown() override {
        // Recording stops before the window is destroyed, so no late message reaches the vector of
        // a finished test.
        s_notices = nullptr;
        SysDestroyWindow(m_window);
        SysWsaCleanup();
    }

    // Handles messages until pred holds, for at most 5 s.
    template <class Pred>
    bool PumpUntil(Pred pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            SysMsg msg;
            while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE))
                SysDispatchMessage(&msg);
            // The condition is tested after the queue is emptied and before the deadline is
            // checked, so messages handled in the last round still count.
            if (pred())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Handles what arrives within ms.
    void PumpFor(uint32_t ms) {
        // Always takes the full time, even when messages arrive early; callers use it to show that
        // something does not happen.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            SysMsg msg;
            while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE))
                SysDispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The socket events noticed so far, in order, with their errors.
    std::vector<std::pair<uint32_t, uint32_t>> Events(SysSocket s) const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // The socket is in wParam, and lParam packs the event together with its error. Filtering
        // by message as well keeps out lookup notices, whose wParam is a request handle that could
        // equal a socket number.
        for (const Notice& n : m_notices)
            if (n.message == MSG_SOCKET && n.wParam == s)
                out.push_back({SysWsaGetSelectEvent(n.lParam), SysWsaGetSelectError(n.lParam)});
        return out;
    }
    // The event must be a single SYS_FD_ flag, because it is compared whole and not as a mask.
    size_t Count(SysSocket s, int32_t event) const {
        size_t n = 0;
        for (auto& e : Events(s))
            n += e.first == uint32_t(event);
        return n;
    }

    // A socket with every notice asked, connected to a fresh peer: returns
    // the peer's descriptor after the connect notice.
    int ConnectPair(Listener& listener, SysSocket* out) {
        SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
        EXPECT_NE(s, SYS_INVALID_SOCKET);
        EXPECT_EQ(SysWsaAsyncSelect(s, m_window, MSG_SOCKET,
                                    SYS_FD_READ | SYS_FD_WRITE | SYS_FD_CONNECT | SYS_FD_CLOSE),
                  0);
        SysSockAddrIn to = Loopback(listener.Port());
        // Both outcomes are accepted: success at once, or a failure that says the attempt is under
        // way. Either way the connect notice must follow.
        int r = SysConnect(s, AsAddr(to), sizeof to);
        if (r != 0) {
            EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
        }
        int peer = listener.Accept();
        EXPECT_GE(peer, 0);
        // Waits for the connect notice only. Tests that count write notices wait for the first of
        // those themselves.
        EXPECT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CONNECT) == 1; }));
        *out = s;
        // The caller owns this descriptor and closes it with plain close, while the socket in *out
        // goes to SysCloseSocket.
        return peer;
    }

    SysHwnd m_window = nullptr;
    std::vector<Notice> m_notices;
};

// Uses no fixture, because the fixture would already have started the library and the calls before
// the start could not be tested.
TEST(WinsockStartup, VersionsAndCallsBeforeTheStart) {
    EXPECT_EQ(SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0), SYS_INVALID_SOCKET);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSANOTINITIALISED);
    EXPECT_EQ(SysWsaCleanup(), SYS_SOCKET_ERROR);

    SysWsaData data;
    // The low byte holds the major version, so 0x0001 asks for 1.0, which is turned down. Further
    // on, 0x0303 asks for 3.3 and is granted the highest version there is, 2.2.
    EXPECT_EQ(SysWsaStartup(0x0001, &data), int(SYS_WSAVERNOTSUPPORTED));
    EXPECT_EQ(SysWsaStartup(SYS_WSA_VERSION_1_1, &data), 0);
    EXPECT_EQ(data.version, SYS_WSA_VERSION_1_1);
    EXPECT_EQ(data.highVersion, SYS_WSA_VERSION_2_2);
    EXPECT_EQ(SysWsaStartup(0x0303, &data), 0);
    EXPECT_EQ(data.version, SYS_WSA_VERSION_2_2);
    // Two starts have succeeded by now, so this cleanup only balances one of them, and creating a
    // socket must still work until the second cleanup.
    EXPECT_EQ(SysWsaCleanup(), 0);
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, SYS_IPPROTO_TCP);
    EXPECT_NE(s, SYS_INVALID_SOCKET);
    EXPECT_EQ(SysCloseSocket(s), 0);
    EXPECT_EQ(SysWsaCleanup(), 0);
    EXPECT_EQ(SysCloseSocket(s), SYS_SOCKET_ERROR);
}

// A write to a connection whose peer has gone is an error, never the end of
// the process, even through a call that does not ask for that itself.
TEST(WinsockStartup, ABrokenConnectionNeverEndsTheProcess) {
    ASSERT_EQ(SysWsaStartup(SYS_WSA_VERSION_2_2, nullptr), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    char byte = 0;
    // Plain write cannot ask for MSG_NOSIGNAL. If SIGPIPE still had its default action, the
    // process would end on this line instead of returning EPIPE.
    EXPECT_EQ(::write(pair[0], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pair[0]);
    EXPECT_EQ(SysWsaCleanup(), 0);
}

TEST_F(Winsock, OnlyIpv4StreamsAndKnownSockets) {
    // Family and type are wrong one at a time, so that each gets its own error number.
    EXPECT_EQ(SysCreateSocket(23, SYS_SOCK_STREAM, 0), SYS_INVALID_SOCKET);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEAFNOSUPPORT);
    EXPECT_EQ(SysCreateSocket(SYS_AF_INET, 2, 0), SYS_INVALID_SOCKET);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAESOCKTNOSUPPORT);
    // A descriptor that is no socket of this library.
    int other = ::dup(1);
    char byte = 0;
    // The number is an open descriptor of the process, but SysCreateSocket did not make it. The
    // call must refuse it rather than write a byte to wherever standard output leads.
    EXPECT_EQ(SysSend(SysSocket(other), &byte, 1, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAENOTSOCK);
    ::close(other);
    EXPECT_EQ(SysCloseSocket(SYS_INVALID_SOCKET), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAENOTSOCK);
}

TEST_F(Winsock, ConnectNoticesThenWriteThenReadBeforeClose) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_WRITE) == 1; }));
    auto events = Events(s);
    // The whole list is checked, not just the two counts, so a stray read or close notice between
    // connecting and the first data would fail here.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], std::make_pair(uint32_t(SYS_FD_CONNECT), 0u));
    EXPECT_EQ(events[1], std::make_pair(uint32_t(SYS_FD_WRITE), 0u));

    SysSockAddrIn peerAddr{};
    int len = sizeof peerAddr;
    ASSERT_EQ(SysGetPeerName(s, reinterpret_cast<SysSockAddr*>(&peerAddr), &len), 0);
    EXPECT_EQ(SysNtohs(peerAddr.sin_port), listener.Port());
    EXPECT_STREQ(SysInetNtoa(peerAddr.sin_addr), "127.0.0.1");

    // Data, then the end of the stream at once: the read notice comes first
    // and the close notice only once nothing is left to read.
    ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
    ::close(peer);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_READ) == 1; }));
    // Leaves time for a close notice that comes too early; without the wait the next check could
    // pass simply because the notice had not arrived yet.
    PumpFor(50);
    EXPECT_EQ(Count(s, SYS_FD_CLOSE), 0u) << "close before the data was read";
    char buffer[16];
    // Takes 2 of the 5 bytes. The other 3, "llo", still stand before the end of the stream, so a
    // read notice is due again and the close notice is not.
    EXPECT_EQ(SysRecv(s, buffer, 2, 0), 2);
    // Bytes remain: another read notice, still no close.
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_READ) == 2; }));
    EXPECT_EQ(Count(s, SYS_FD_CLOSE), 0u);
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(std::memcmp(buffer, "llo", 3), 0);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CLOSE) == 1; }));
    EXPECT_EQ(Events(s).back(), std::make_pair(uint32_t(SYS_FD_CLOSE), 0u));
    // Past the end a receive returns 0 and is no error, even after the close notice has been
    // delivered.
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), 0);
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_CLOSE), 1u) << "the close is noticed once";
    // Two in all: one when the five bytes came and one after the receive that left three. The
    // receive that took the rest and the one that returned 0 add none.
    EXPECT_EQ(Count(s, SYS_FD_READ), 2u);
    EXPECT_EQ(SysCloseSocket(s), 0);
}

TEST_F(Winsock, ReadNoticeWaitsForTheNextReceive) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    ASSERT_EQ(::send(peer, "a", 1, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_READ) == 1; }));
    // More data without a receive in between: no second notice.
    ASSERT_EQ(::send(peer, "b", 1, 0), 1);
    PumpFor(50);
    EXPECT_EQ(Count(s, SYS_FD_READ), 1u);
    char buffer[4];
    // One receive takes both bytes, "a" and "b", though only one notice was given for them. A
    // reader therefore cannot count on one notice for each arrival.
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), 2);
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_READ), 1u) << "nothing left: no notice";
    // The receives above have armed the notice again, so new data is announced a second time.
    ASSERT_EQ(::send(peer, "c", 1, 0), 1);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_READ) == 2; }));
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, RefusedConnection) {
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    ASSERT_EQ(SysWsaAsyncSelect(s, m_window, MSG_SOCKET, SYS_FD_READ | SYS_FD_WRITE | SYS_FD_CONNECT | SYS_FD_CLOSE),
              0);
    // The port stays bound until the end of the test, so the refusal cannot turn into a connection
    // to some other program.
    RefusingPort refusing;
    SysSockAddrIn to = Loopback(refusing.Port());
    int r = SysConnect(s, AsAddr(to), sizeof to);
    EXPECT_EQ(r, SYS_SOCKET_ERROR);
    // Asking for notices has made the socket non-blocking, so the call itself reports only that
    // the attempt is under way. The refusal comes with the connect notice, even if the kernel knew
    // it at once.
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CONNECT) == 1; }));
    EXPECT_EQ(Events(s)[0].second, SYS_WSAECONNREFUSED);
    int32_t err = 0;
    int len = sizeof err;
    // The error must still be readable here although the notice has already reported it.
    ASSERT_EQ(SysGetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_ERROR, &err, &len), 0);
    EXPECT_EQ(uint32_t(err), SYS_WSAECONNREFUSED);
    SysSockAddrIn peer;
    len = sizeof peer;
    EXPECT_EQ(SysGetPeerName(s, reinterpret_cast<SysSockAddr*>(&peer), &len), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAENOTCONN);
    PumpFor(30);
    // Read, write and close were asked for as well, so this shows that the failed attempt sets off
    // none of them.
    EXPECT_EQ(Events(s).size(), 1u) << "a failed attempt notices nothing else";
    char byte = 0;
    EXPECT_EQ(SysSend(s, &byte, 1, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAENOTCONN);
    SysCloseSocket(s);
}

// No notices are asked for here, so the socket is still a blocking one, and connect returns the
// refusal itself instead of SYS_WSAEWOULDBLOCK.
TEST_F(Winsock, BlockingConnectIsRefusedAtOnce) {
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    RefusingPort refusing;
    SysSockAddrIn to = Loopback(refusing.Port());
    EXPECT_EQ(SysConnect(s, AsAddr(to), sizeof to), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAECONNREFUSED);
    SysCloseSocket(s);
}

TEST_F(Winsock, WriteNoticeOnlyAfterABlockedSend) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_WRITE) == 1; }));
    int32_t small = 4096;
    // Small buffers on both sides make the connection fill up after little data. The kernel
    // adjusts the sizes it is given, so the test fills until a send is refused rather than
    // counting on 4096 bytes.
    ASSERT_EQ(SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_SNDBUF, &small, sizeof small), 0);
    ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Sends that go through whole ask for nothing.
    EXPECT_EQ(SysSend(s, "x", 1, 0), 1);
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_WRITE), 1u);
    // Fill everything until the socket would block.
    std::vector<char> chunk(8192, 'z');
    // Starts at 1 for the "x" sent above, so that the draining loop below waits for the exact
    // number of bytes under way.
    size_t sent = 1;
    for (;;) {
        int r = SysSend(s, chunk.data(), int(chunk.size()), 0);
        if (r == SYS_SOCKET_ERROR) {
            EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
            break;
        }
        // A send may take only part of the chunk, so the sum follows the result and not the 8192
        // bytes offered.
        sent += size_t(r);
        // Sets a limit of 64 MiB, 67108864 bytes, so that a socket that never blocks fails the
        // test instead of looping for good.
        ASSERT_LT(sent, 64u << 20) << "the socket never blocked";
    }
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_WRITE), 1u) << "no room yet";
    // The peer drains: one write notice.
    std::vector<char> sink(65536);
    size_t got = 0;
    while (got < sent) {
        // Does not block, because the last bytes may still be on their way from the sender's
        // buffer; an empty read sleeps for a millisecond and tries again.
        ssize_t n = ::recv(peer, sink.data(), sink.size(), MSG_DONTWAIT);
        if (n > 0)
            got += size_t(n);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The first write notice belonged to the connection. The second needs both things that
    // happened here: a send that was refused, and then room for new data.
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_WRITE) == 2; }));
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_WRITE), 2u);
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, ResetByThePeerClosesWithTheError) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    // Lingering switched on with zero seconds makes close drop the connection with a reset instead
    // of the usual orderly end. Without it the close notice would carry no error.
    linger hard{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(peer);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CLOSE) == 1; }));
    EXPECT_EQ(Events(s).back().second, SYS_WSAECONNRESET);
    SysCloseSocket(s);
}

TEST_F(Winsock, ClosedSocketsNoticeNothingAndTheirNumbersAreNotConfused) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_WRITE) == 1; }));
    // Taken after the first write notice has arrived, so that each entry from this index on was
    // recorded after the closing steps began.
    const size_t before = m_notices.size();
    // Sent just before the close, so a read notice may already be on its way when the socket goes;
    // it must not reach the window any more.
    ASSERT_EQ(::send(peer, "late", 4, 0), 4);
    ASSERT_EQ(SysCloseSocket(s), 0);
    // A new socket may get the same number; only its own notices arrive.
    SysSocket again = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    // Uses a different message number, because the new socket may have the same number as the old
    // one and wParam alone could not tell their notices apart.
    ASSERT_EQ(SysWsaAsyncSelect(again, m_window, MSG_SOCKET + 1, SYS_FD_READ | SYS_FD_CLOSE), 0);
    PumpFor(50);
    for (size_t i = before; i < m_notices.size(); ++i)
        EXPECT_NE(m_notices[i].message, MSG_SOCKET) << "a notice of the closed socket";
    EXPECT_EQ(m_notices.size(), before) << "an unconnected socket has nothing to tell";
    ::close(peer);
    SysCloseSocket(again);
}

TEST_F(Winsock, StoppingTheNoticesKeepsTheSocketNonBlocking) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    // An event mask of 0 turns the notices off; the read notice checked below would otherwise come
    // with the "q".
    ASSERT_EQ(SysWsaAsyncSelect(s, m_window, 0, 0), 0);
    ::send(peer, "q", 1, 0);
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_READ), 0u);
    char byte;
    uint32_t waiting = 0;
    EXPECT_EQ(SysIoctlSocket(s, SYS_FIONREAD, &waiting), 0);
    // The one byte sent is there to be read, so the missing read notice is not just a matter of
    // late data.
    EXPECT_EQ(waiting, 1u);
    EXPECT_EQ(SysRecv(s, &byte, 1, 0), 1);
    // The stream is empty but still open, so a blocking socket would hang here. The immediate
    // SYS_WSAEWOULDBLOCK shows that the socket kept its mode when the notices were stopped.
    EXPECT_EQ(SysRecv(s, &byte, 1, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, ALocalShutdownEndsTheStreamForTheReader) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    // Bytes that arrived before the shutdown are no longer handed out.
    ASSERT_EQ(::send(peer, "unread", 6, 0), 6);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_READ) == 1; }));
    // Waiting for the read notice first makes sure that the six bytes have arrived before the
    // shutdown.
    ASSERT_EQ(SysShutdown(s, SYS_SD_BOTH), 0);
    char buffer[8];
    // A plain Linux socket would still hand out the bytes received before the shutdown. Here the
    // receive must be refused, so this rule is the library's own.
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAESHUTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CLOSE) == 1; }));
    PumpFor(30);
    EXPECT_EQ(Count(s, SYS_FD_CLOSE), 1u);
    // The count stays at the one notice from before the shutdown: the unread bytes must not be
    // announced again.
    EXPECT_EQ(Count(s, SYS_FD_READ), 1u);
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, AnAttemptShutDownWhileUnderWayEndsWithoutAConnection) {
    // A listener whose queue is full leaves the attempt pending.
    Listener listener(0);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    // Filling the queue: connections the listener never accepts.
    for (int i = 0; i < 32; ++i) {
        // Non-blocking, since an attempt that finds the queue full would otherwise hold up the
        // loop. The result of connect is ignored because either outcome helps to fill the queue.
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&to), sizeof to);
        fillers.push_back(f);
    }
    // Gives the kernel time to work through the fillers, so that the queue is full before the
    // attempt under test begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    ASSERT_EQ(SysWsaAsyncSelect(s, m_window, MSG_SOCKET, SYS_FD_CONNECT | SYS_FD_READ | SYS_FD_CLOSE), 0);
    SysSockAddrIn address = Loopback(listener.Port());
    EXPECT_EQ(SysConnect(s, AsAddr(address), sizeof address), SYS_SOCKET_ERROR);
    PumpFor(50);
    // Checks the condition that the test rests on. Had the attempt been completed or refused
    // already, the shutdown below would not meet one under way.
    ASSERT_EQ(Count(s, SYS_FD_CONNECT), 0u) << "the attempt did not stay pending";
    SysShutdown(s, SYS_SD_BOTH);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CONNECT) == 1; }));
    // Only the presence of an error is checked, not its number, as this follows from how the
    // kernel ends the attempt.
    EXPECT_NE(Events(s)[0].second, 0u);   // Linux calls it a reset
    PumpFor(30);
    // The attempt never became a connection, so the read and close notices that were also asked
    // for must stay away.
    EXPECT_EQ(Events(s).size(), 1u);
    SysCloseSocket(s);
    for (int f : fillers)
        ::close(f);
    ::close(filler);
}

TEST_F(Winsock, OptionsReadBackAsSet) {
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    int32_t one = 1, value = 0;
    int len = sizeof value;
    ASSERT_EQ(SysSetSockOpt(s, SYS_IPPROTO_TCP, SYS_TCP_NODELAY, &one, sizeof one), 0);
    ASSERT_EQ(SysGetSockOpt(s, SYS_IPPROTO_TCP, SYS_TCP_NODELAY, &value, &len), 0);
    EXPECT_EQ(value, 1);
    int32_t size = 65535;
    ASSERT_EQ(SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_RCVBUF, &size, sizeof size), 0);
    ASSERT_EQ(SysGetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_RCVBUF, &value, &len), 0);
    // Linux sets aside more than was asked for, to cover its own bookkeeping, so only a lower
    // bound can be relied on.
    EXPECT_GE(value, 65535);
    // An option number the library does not know has to be refused, not passed on.
    EXPECT_EQ(SysSetSockOpt(s, SYS_SOL_SOCKET, 0x4444, &one, sizeof one), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEINVAL);
    // The pending error can be read, as RefusedConnection does, but not set.
    EXPECT_EQ(SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_ERROR, &one, sizeof one), SYS_SOCKET_ERROR);
    SysCloseSocket(s);
}

// Waits until the thread sits in the system call, as the kernel shows it:
// the one sure sign that a blocking call has started to wait.
bool WaitUntilInSystemCall(std::atomic<pid_t>& thread, long number) {
    // Each round sleeps for at least 1 ms, so the wait gives up after about 20 s at the earliest.
    for (int i = 0; i < 20000; ++i) {
        // Zero means that the thread has not stored its id yet.
        if (pid_t id = thread.load()) {
            std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
            long current = -1;
            // The file begins with the number of the call the thread is blocked in. For a running
            // thread it holds a word instead, so the extraction fails and the loop goes on.
            if (in >> current && current == number)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(Winsock, BlockingStreamsAndAShutdownThatWakesAReceiver) {
    Listener listener;
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    SysSockAddrIn to = Loopback(listener.Port());
    // With no notices asked for, connect waits and returns 0 once the connection stands, so Accept
    // finds it ready.
    ASSERT_EQ(SysConnect(s, AsAddr(to), sizeof to), 0);
    int peer = listener.Accept();
    ASSERT_EQ(SysSend(s, "ping", 4, 0), 4);
    char buffer[8] = {};
    ASSERT_EQ(::recv(peer, buffer, sizeof buffer, 0), 4);
    ::send(peer, "pong", 4, 0);
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(std::memcmp(buffer, "pong", 4), 0);

    // The shutdown must find the receiver blocked: a receive that starts
    // after it is refused outright.
    int result = -2;
    std::atomic<pid_t> receiverId{0};
    std::thread receiver([&] {
        // The kernel's thread id names the directory under /proc/self/task; std::thread::id would
        // not serve for that.
        receiverId = pid_t(syscall(SYS_gettid));
        result = SysRecv(s, buffer, sizeof buffer, 0);
    });
    // recv enters the kernel as recvfrom, hence that number. A failure here must not return from
    // the test, because destroying a thread that has not been joined ends the process.
    EXPECT_TRUE(WaitUntilInSystemCall(receiverId, SYS_recvfrom)) << "the receiver never blocked";
    EXPECT_EQ(SysShutdown(s, SYS_SD_BOTH), 0);
    receiver.join();
    // Read only after join, which makes the receiver's write visible here. The value began as -2,
    // so a 0 must come from the receive: the woken call reports the end of the stream, not an
    // error.
    EXPECT_EQ(result, 0);
    // The peer sees the end; a send after the shutdown fails without a signal.
    EXPECT_EQ(::recv(peer, buffer, sizeof buffer, 0), 0);
    // The connection is shut for sending too, and the error must be the library's shutdown number,
    // not that of a broken connection.
    EXPECT_EQ(SysSend(s, "x", 1, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAESHUTDOWN);
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, BlockingCallsEndAtTheirTimeOuts) {
    Listener listener;
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    SysSockAddrIn to = Loopback(listener.Port());
    ASSERT_EQ(SysConnect(s, AsAddr(to), sizeof to), 0);
    int peer = listener.Accept();
    const int32_t limit = 60;
    ASSERT_EQ(SysSetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_RCVTIMEO, &limit, sizeof limit), 0);
    int32_t value = 0;
    int len = sizeof value;
    ASSERT_EQ(SysGetSockOpt(s, SYS_SOL_SOCKET, SYS_SO_RCVTIMEO, &value, &len), 0);
    EXPECT_EQ(value, limit);
    char buffer[8];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAETIMEDOUT);
    // The lower bound leaves 10 ms for rounding in timers: with a limit of 60 the call must have
    // lasted at least 50 ms. No upper bound is set, as a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(limit - 10));
    // What arrives later is still read.
    ::send(peer, "late", 4, 0);
    // Running into the time limit ends just the one call; the connection stays usable.
    EXPECT_EQ(SysRecv(s, buffer, sizeof buffer, 0), 4);
    ::close(peer);
    SysCloseSocket(s);

    // A listener whose queue is full never answers: the attempt gives up.
    Listener full(0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(full.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fillers;
    // Fills the queue in the same way as the shutdown test above, so that the next attempt gets no
    // answer.
    for (int i = 0; i < 32; ++i) {
        int f = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(f, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(f);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SysSocket attempt = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    // The send time limit also covers connect, so the blocking attempt below ends after about 60
    // ms instead of going through the kernel's long series of retries.
    ASSERT_EQ(SysSetSockOpt(attempt, SYS_SOL_SOCKET, SYS_SO_SNDTIMEO, &limit, sizeof limit), 0);
    SysSockAddrIn toFull = Loopback(full.Port());
    EXPECT_EQ(SysConnect(attempt, AsAddr(toFull), sizeof toFull), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAETIMEDOUT);
    SysCloseSocket(attempt);
    for (int f : fillers)
        ::close(f);
}

TEST_F(Winsock, FaultsReachTheCallerAsTheirNumbers) {
    Listener listener;
    SysSocket s;
    int peer = ConnectPair(listener, &s);
    {
        SysWsaFaultShim shim;
        shim.FailCall(SysWsaCall::RECV, 1, ECONNRESET);
        shim.FailCall(SysWsaCall::SEND, 1, ENOBUFS);
        char byte;
        // Nothing has been sent to this socket, so an ordinary receive would report
        // SYS_WSAEWOULDBLOCK. The reset can come only from the shim.
        EXPECT_EQ(SysRecv(s, &byte, 1, 0), SYS_SOCKET_ERROR);
        EXPECT_EQ(SysWsaGetLastError(), SYS_WSAECONNRESET);
        EXPECT_EQ(SysSend(s, "x", 1, 0), SYS_SOCKET_ERROR);
        EXPECT_EQ(SysWsaGetLastError(), SYS_WSAENOBUFS);
        // Set up only after the pair exists, since ConnectPair needs a working socket call itself.
        shim.FailCall(SysWsaCall::SOCKET, 1, EMFILE);
        EXPECT_EQ(SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0), SYS_INVALID_SOCKET);
        EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEMFILE);
        EXPECT_TRUE(shim.Fired());
    }
    ::close(peer);
    SysCloseSocket(s);
}

TEST_F(Winsock, ImmediateConnectFailureStillComesAsANotice) {
    SysWsaFaultShim shim;
    shim.FailCall(SysWsaCall::CONNECT, 1, ENETUNREACH);
    SysSocket s = SysCreateSocket(SYS_AF_INET, SYS_SOCK_STREAM, 0);
    ASSERT_EQ(SysWsaAsyncSelect(s, m_window, MSG_SOCKET, SYS_FD_CONNECT), 0);
    // Nobody needs to listen on this port: the shim makes the connect call fail with ENETUNREACH.
    SysSockAddrIn to = Loopback(9);
    EXPECT_EQ(SysConnect(s, AsAddr(to), sizeof to), SYS_SOCKET_ERROR);
    // The attempt has already failed underneath, yet the caller sees the same answer as for one
    // under way. It has a single path to handle, with the real cause in the connect notice.
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEWOULDBLOCK);
    ASSERT_TRUE(PumpUntil([&] { return Count(s, SYS_FD_CONNECT) == 1; }));
    EXPECT_EQ(Events(s)[0].second, SYS_WSAENETUNREACH);
    SysCloseSocket(s);
}

// --- Host names -----------------------------------------------------------

TEST_F(Winsock, BlockingLookupAndHostName) {
    SysWsaTestResolver resolver;
    resolver.Map("game.example", {SYS_INADDR_LOOPBACK, 0x7F000002});
    SysHostEnt* entry = SysGetHostByName("game.example");
    ASSERT_TRUE(entry);
    EXPECT_STREQ(entry->h_name, "game.example");
    EXPECT_EQ(entry->h_addrtype, SYS_AF_INET);
    EXPECT_EQ(entry->h_length, 4);
    // Stops the test if an entry is missing, because the second is read through its pointer below.
    // The list ends with a null pointer, so two addresses put it at index 2.
    ASSERT_TRUE(entry->h_addr_list[0] && entry->h_addr_list[1]);
    EXPECT_FALSE(entry->h_addr_list[2]);
    SysInAddr a;
    // Copied rather than cast, since the list points to plain bytes that need not be aligned for
    // an address.
    std::memcpy(&a, entry->h_addr_list[1], 4);
    EXPECT_STREQ(SysInetNtoa(a), "127.0.0.2");
    EXPECT_FALSE(entry->h_aliases[0]);

    // This name was never mapped, so TableResolver answers SYS_WSAHOST_NOT_FOUND, which must
    // arrive as the last error.
    EXPECT_FALSE(SysGetHostByName("nowhere.example"));
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAHOST_NOT_FOUND);

    char host[256];
    ASSERT_EQ(SysGetHostName(host, sizeof host), 0);
    EXPECT_GT(std::strlen(host), 0u);
    // One byte has room for the terminator only, so the name just read cannot fit.
    EXPECT_EQ(SysGetHostName(host, 1), SYS_SOCKET_ERROR);
}

TEST_F(Winsock, TheSystemResolverKnowsLocalhostAndNumbers) {
    // No test resolver is installed here, so the lookup takes the library's usual path. A numeric
    // address needs no name server, which keeps the test independent of the network.
    SysHostEnt* entry = SysGetHostByName("127.0.0.1");
    ASSERT_TRUE(entry);
    SysInAddr a;
    std::memcpy(&a, entry->h_addr_list[0], 4);
    EXPECT_EQ(SysNtohl(a.s_addr), SYS_INADDR_LOOPBACK);
}

TEST_F(Winsock, AsynchronousLookupPostsTheEntryAndItsSize) {
    SysWsaTestResolver resolver;
    resolver.Map("auth.example", {SYS_INADDR_LOOPBACK});
    resolver.Fail("broken.example", SYS_WSATRY_AGAIN);
    // Aligned because the finished entry is read in place through a SysHostEnt pointer below. The
    // other buffer belongs to the lookup that fails and is never read.
    alignas(8) char buffer[SYS_MAXGETHOSTSTRUCT];
    char other[SYS_MAXGETHOSTSTRUCT];
    SysWsaAsyncHandle h1 = SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "auth.example", buffer, sizeof buffer);
    SysWsaAsyncHandle h2 = SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "broken.example", other, sizeof other);
    ASSERT_NE(h1, 0u);
    ASSERT_NE(h2, 0u);
    EXPECT_NE(h1, h2);
    // Counts only lookup messages, so that the wait ends when both requests have been answered,
    // whether with an entry or an error.
    auto lookups = [&] {
        size_t n = 0;
        for (const Notice& x : m_notices)
            n += x.message == MSG_LOOKUP;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return lookups() == 2; }));
    // The notices must come in the order of the requests, and wParam carries the handle that the
    // request returned.
    ASSERT_EQ(m_notices[0].wParam, h1);
    EXPECT_EQ(SysWsaGetAsyncError(m_notices[0].lParam), 0u);
    // More than the bare structure, because the name and the address lists are stored in the same
    // buffer behind it.
    EXPECT_GT(SysWsaGetAsyncBuflen(m_notices[0].lParam), sizeof(SysHostEnt));
    EXPECT_LE(SysWsaGetAsyncBuflen(m_notices[0].lParam), sizeof buffer);
    auto* entry = reinterpret_cast<SysHostEnt*>(buffer);
    SysInAddr a;
    std::memcpy(&a, entry->h_addr_list[0], 4);
    EXPECT_EQ(SysNtohl(a.s_addr), SYS_INADDR_LOOPBACK);
    EXPECT_EQ(m_notices[1].wParam, h2);
    EXPECT_EQ(SysWsaGetAsyncError(m_notices[1].lParam), SYS_WSATRY_AGAIN);
    // Ended: a cancel comes too late.
    EXPECT_EQ(SysWsaCancelAsyncRequest(h1), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEALREADY);
    // A handle that was never given out has to be told apart from one whose request has ended:
    // SYS_WSAEINVAL here, SYS_WSAEALREADY above.
    EXPECT_EQ(SysWsaCancelAsyncRequest(h2 + 1000), SYS_SOCKET_ERROR);
    EXPECT_EQ(SysWsaGetLastError(), SYS_WSAEINVAL);
}

TEST_F(Winsock, AsynchronousLookupIntoASmallBuffer) {
    SysWsaTestResolver resolver;
    // The name takes 27 bytes with its terminator and the three addresses 12, which makes 39 of
    // the 40 bytes before the structure itself is counted, so the entry cannot fit.
    resolver.Map("a-rather-long-name.example", {1, 2, 3});
    char buffer[40];
    SysWsaAsyncHandle h =
        SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "a-rather-long-name.example", buffer, sizeof buffer);
    ASSERT_TRUE(PumpUntil([&] { return !m_notices.empty(); }));
    EXPECT_EQ(m_notices[0].wParam, h);
    EXPECT_EQ(SysWsaGetAsyncError(m_notices[0].lParam), SYS_WSAENOBUFS);
    // Along with the error comes the size that would have been enough, so a caller can try again
    // with a larger buffer.
    EXPECT_GT(SysWsaGetAsyncBuflen(m_notices[0].lParam), sizeof buffer);
}

TEST_F(Winsock, CancelledLookupsPostNothing) {
    SysWsaTestResolver resolver;
    resolver.Map("slow.example", {SYS_INADDR_LOOPBACK});
    resolver.Map("queued.example", {SYS_INADDR_LOOPBACK});
    resolver.Map("after.example", {SYS_INADDR_LOOPBACK});
    resolver.Hold("slow.example");
    char b1[SYS_MAXGETHOSTSTRUCT], b2[SYS_MAXGETHOSTSTRUCT], b3[SYS_MAXGETHOSTSTRUCT];
    // Fills the buffer with a known pattern, so that a write by the cancelled lookup can be seen
    // at the end.
    std::memset(b1, 0x5A, sizeof b1);
    SysWsaAsyncHandle slow = SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "slow.example", b1, sizeof b1);
    // Makes sure that the first lookup is inside the resolver before the second is asked for, so
    // that one is cancelled while running and the other while waiting.
    ASSERT_TRUE(resolver.WaitHeld("slow.example", 5000));
    SysWsaAsyncHandle queued = SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "queued.example", b2, sizeof b2);
    // One being resolved, one waiting behind it: both cancel.
    EXPECT_EQ(SysWsaCancelAsyncRequest(slow), 0);
    EXPECT_EQ(SysWsaCancelAsyncRequest(queued), 0);
    // A request can be cancelled only once; the second attempt finds it gone.
    EXPECT_EQ(SysWsaCancelAsyncRequest(queued), SYS_SOCKET_ERROR);
    resolver.Release("slow.example");
    // Asked for last, so it is answered after the two cancelled ones have been passed over. Its
    // notice therefore marks the point by which a wrong one should have shown up.
    SysWsaAsyncHandle after = SysWsaAsyncGetHostByName(m_window, MSG_LOOKUP, "after.example", b3, sizeof b3);
    ASSERT_TRUE(PumpUntil([&] { return !m_notices.empty(); }));
    PumpFor(30);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0].wParam, after);
    EXPECT_EQ(b1[0], 0x5A) << "a cancelled lookup wrote its buffer";
    // The request was cancelled while it was still waiting, so the resolver must not have been
    // asked for that name at all.
    EXPECT_EQ(resolver.Calls("queued.example"), 0u);
}

}  // namespace
