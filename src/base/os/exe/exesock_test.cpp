// Connections through the socket operations against a small loopback peer:
// the peer is plain blocking sockets driven by the test thread, while the
// client side runs on the socket thread and reports through its
// notification procedure.
#include "base/os/exe/exesock.h"

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exenet_internal.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/thread.h"
#include "sys/winsock/winsock.h"
#include "sys/winsock/winsock_fault_testing.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_test.h"

#include <arpa/inet.h>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// --- The peer -------------------------------------------------------------------

class TestPeer {
public:
    // Binds to port 0, so the kernel picks a free port and test runs never compete for a fixed
    // one. getsockname then tells which port it was.
    explicit TestPeer(int backlog = 16) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(m_listen, backlog), 0);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    // Closes the connections that Accept handed out and Close has not ended. A client still
    // connected to this peer then gets its code 2, which the fixture's TearDown waits for.
    ~TestPeer() {
        for (int fd : m_conns)
            ::close(fd);
        ::close(m_listen);
    }
    uint16_t Port() const { return m_port; }
    SockAddr Address() const {
        SockAddr a{};
        a.family = ADDR_FAMILY_INET;
        // The address field is held in network byte order, while AddrSetPort takes the port as the
        // host-order number from Port().
        a.addr = htonl(INADDR_LOOPBACK);
        AddrSetPort(m_port, &a);
        return a;
    }

    // The next connection, or -1 after 5 s.
    int Accept() {
        // Polling first bounds the wait: accept4 on this blocking socket would hang the test if no
        // client ever came.
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return -1;
        int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_conns.push_back(fd);
        return fd;
    }
    // Exactly bytes from fd, or what came before the end or 5 s.
    static std::string Read(int fd, size_t bytes) {
        // An empty or short result can mean the end of the stream, a reset, or five seconds
        // without enough data. Tests read one byte and expect "" to see that the connection has
        // ended.
        std::string out;
        char buffer[65536];
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (out.size() < bytes && std::chrono::steady_clock::now() < end) {
            // Waits in slices of 100 ms, so the five-second deadline is looked at again even when
            // nothing arrives.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1)
                continue;
            // Never takes more than was asked for, so later bytes stay in the socket for the next
            // Read. After the 6 bytes of "\x5Ahello", a second call for 4 gets exactly "more".
            ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, bytes - out.size()), 0);
            if (n <= 0)
                break;
            out.append(buffer, size_t(n));
        }
        return out;
    }
    static void Write(int fd, const std::string& data) {
        size_t at = 0;
        while (at < data.size()) {
            // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
            // broken connection into an error return, where a SIGPIPE would kill the test program.
            ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            ASSERT_GT(n, 0);
            at += size_t(n);
        }
    }
    // A closed peer that reads nothing more: the end of the stream, or a reset.
    void Close(int fd, bool reset = false) {
        if (reset) {
            // Linger switched on with a time of 0 makes close send a reset instead of the orderly
            // end of the stream.
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
        // The descriptor must leave the list once closed: its number may be given out again, and
        // the destructor would then close somebody else's file.
        std::erase(m_conns, fd);
    }

private:
    int m_listen;
    uint16_t m_port;
    // Accepted descriptors that are still open; the peer owns them, and tests only borrow the
    // numbers.
    std::vector<int> m_conns;
};

// A port nothing listens on.
SockAddr ClosedAddress() {
    // The listener lives just long enough to be given a port. It closes on return, so a connection
    // to the returned address is refused.
    TestPeer peer;
    return peer.Address();
}

// --- The client's side ------------------------------------------------------------

struct Note {
    uint32_t code;
    // Null for code 0. For the other codes it tells the connections of one test apart.
    IoSocket* socket;
    // Filled from the information of codes 0, 1 and 5, and left 0 for codes 2 and 4.
    uintptr_t argument;
    uint32_t firstByte;
    SockAddr peer;
    std::string data;   // code 4: the bytes seen, in order
    // The thread the notification procedure ran on, to be compared with the test's own thread.
    uint32_t threadId;
};

// Fixture that records what the socket thread reports. Proc turns each notification into a Note
// under m_lock and signals m_changed; the test thread waits on that with WaitFor and then inspects
// copies of the notes. A test changes the owner's behaviour through m_hook and lists its connected
// sockets in m_toRelease, so that TearDown frees them.
class Sockets : public ::testing::Test {
protected:
    void SetUp() override {
        s_current = this;
        // Called with the same values here and in TearDown, so that limits one test sets do not
        // carry over to the next.
        ExeSocketSetLimits(0, 0);
    }
    void TearDown() override {
        for (IoSocket* s : m_toRelease) {
            // A connection may be released only after its code 2. The test must therefore have
            // closed the socket or let the peer end it, otherwise this waits the full five
            // seconds.
            WaitFor([&] { return Disconnected(s); });
            IoSocketRelease(s);
        }
        ExeSocketSetLimits(0, 0);
        s_current = nullptr;
    }

    // The default: keep the connection, consume everything.
    static uint32_t Proc(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
        // Runs on the socket thread. It checks the information of the code, lets the hook or the
        // default decide the result, and records the note last, so a test that sees a note knows
        // the hook has already run for it. The connection acts on the result only after that, so
        // its effects may come later than the note.
        Sockets* self = s_current;
        Note note{code, socket, 0, 0, {}, {}, SysGetCurrentThreadId()};
        if (code == IO_SOCKET_NOTIFY_CONNECT_FAILED || code == IO_SOCKET_NOTIFY_CONNECTED) {
            auto* c = static_cast<IoSocketConnectInfo*>(info);
            note.argument = c->argument;
            note.firstByte = c->firstByte;
            note.peer = c->peer;
            EXPECT_EQ(c->reserved, 0u);
            for (uint8_t z : c->zero)
                EXPECT_EQ(z, 0);
            // User data starts out as 0 and is still 0 when the attempt fails or comes up, since
            // nobody has had a chance to set it.
            EXPECT_EQ(*userData, 0u);
            if (code == IO_SOCKET_NOTIFY_CONNECTED)
                *userData = c->argument;   // comes back with every later notification
        } else {
            // The user data stored at code 1 must come back. A test that calls IoSocketConnect
            // itself has to set m_expectUserData to its argument before anything follows code 1;
            // with argument 0 the default already fits.
            EXPECT_EQ(*userData, self->m_expectUserData.load());
        }
        if (code == IO_SOCKET_NOTIFY_RECEIVED) {
            auto* r = static_cast<IoSocketReceiveInfo*>(info);
            EXPECT_EQ(r->consumed, 0u);
            // Copies the bytes, because the consumed ones leave the receive buffer once this
            // procedure returns.
            note.data.assign(reinterpret_cast<const char*>(r->data), r->bytes);
        }
        if (code == IO_SOCKET_NOTIFY_SENT)
            note.argument = static_cast<IoSocketSentInfo*>(info)->argument;
        uint32_t result = 1;
        // A hook replaces the default entirely, including the consuming: if it leaves consumed at
        // 0, all the bytes stay in the buffer. It is called without m_lock, so it may call socket
        // functions without holding up the test thread.
        if (self->m_hook)
            result = self->m_hook(socket, code, info);
        else if (code == IO_SOCKET_NOTIFY_RECEIVED)
            static_cast<IoSocketReceiveInfo*>(info)->consumed = static_cast<IoSocketReceiveInfo*>(info)->bytes;
        std::lock_guard<std::mutex> hold(self->m_lock);
        self->m_notes.push_back(note);
        self->m_changed.notify_all();
        return result;
    }

    // Waits up to five seconds and returns whether pred came true. pred runs with m_lock held, so
    // it must look at m_notes directly or use CountLocked or Disconnected; Count, Notes and
    // Received would lock the same mutex a second time.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(5), pred);
    }
    // Counts from the start of the test, as notes are never removed. Waiting for a second
    // notification of a code therefore takes a count of 2, not another wait for 1.
    bool WaitCode(uint32_t code, size_t count = 1) {
        return WaitFor([&] { return CountLocked(code) >= count; });
    }
    // The caller holds m_lock; Count is the variant that takes it itself.
    size_t CountLocked(uint32_t code) const {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.code == code;
        return n;
    }
    size_t Count(uint32_t code) {
        std::lock_guard<std::mutex> hold(m_lock);
        return CountLocked(code);
    }
    // Reads m_notes without locking, so it belongs inside a WaitFor predicate.
    bool Disconnected(IoSocket* s) const {
        for (const Note& note : m_notes)
            if (note.code == IO_SOCKET_NOTIFY_DISCONNECTED && note.socket == s)
                return true;
        return false;
    }
    // Returns a copy, so a test can walk through it while the socket thread goes on adding notes.
    std::vector<Note> Notes() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_notes;
    }
    // Everything received, in order.
    std::string Received() {
        // Equals the stream only while the owner consumes everything. Bytes left in the buffer
        // show up again in the next note and would be counted twice here.
        std::lock_guard<std::mutex> hold(m_lock);
        std::string all;
        for (const Note& note : m_notes)
            if (note.code == IO_SOCKET_NOTIFY_RECEIVED)
                all += note.data;
        return all;
    }

    // Connects to the peer and waits for code 1; returns the socket and the
    // peer's side of the connection.
    IoSocket* Connect(TestPeer& peer, int* peerFd, const std::string& initial = "", uintptr_t argument = 77) {
        SockAddr address = peer.Address();
        uint32_t id = 0;
        // Set before the attempt starts, because code 4 or 2 can follow code 1 before this
        // function gets to run again.
        m_expectUserData = argument;
        uint32_t r = IoSocketConnect(&id, &address, Proc, argument, initial.empty() ? nullptr : initial.data(),
                                     uint32_t(initial.size()), 0, 0);
        // Either result is fine, since the real outcome arrives as a notification.
        EXPECT_TRUE(r == 0 || r == SYS_WSAEWOULDBLOCK) << r;
        EXPECT_NE(id, 0u);
        *peerFd = peer.Accept();
        EXPECT_GE(*peerFd, 0);
        EXPECT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECTED));
        // The last note belongs to this connection because each test calls Connect just once. If
        // the connection has already ended again, the last note is its code 2, which carries the
        // same socket.
        IoSocket* s = Notes().back().socket;
        m_toRelease.push_back(s);
        return s;
    }

    // The notification procedure is a plain function pointer without a context, so this is its way
    // to the running fixture.
    static Sockets* s_current;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Note> m_notes;
    // Read on the socket thread without a lock, so it has to be set before the connection is
    // started.
    std::function<uint32_t(IoSocket*, uint32_t, void*)> m_hook;
    // Atomic because the test thread writes it while the socket thread may be comparing against
    // it.
    std::atomic<uintptr_t> m_expectUserData{0};
    std::vector<IoSocket*> m_toRelease;
};
Sockets* Sockets::s_current = nullptr;

// The same seed gives the same bytes on every run, so a failure repeats. Random content also shows
// pieces that were lost, doubled or swapped, which a constant fill would hide.
std::string Pattern(size_t bytes, uint32_t seed) {
    std::string out(bytes, '\0');
    std::mt19937 random(seed);
    for (char& c : out)
        c = char(random());
    return out;
}

TEST_F(Sockets, ConnectByAddressSendsTheInitialDataAfterConnecting) {
    TestPeer peer;
    int fd;
    // The hex escape ends before the h, which is no hex digit. The data is thus 6 bytes long and
    // begins with 0x5A, the value expected as firstByte.
    IoSocket* s = Connect(peer, &fd, "\x5Ahello", 1234);
    Note connected = Notes()[0];
    EXPECT_EQ(connected.code, IO_SOCKET_NOTIFY_CONNECTED);
    EXPECT_EQ(connected.argument, 1234u);
    EXPECT_EQ(connected.firstByte, 0x5Au);
    EXPECT_EQ(connected.peer.family, ADDR_FAMILY_INET);
    EXPECT_EQ(ntohl(connected.peer.addr), INADDR_LOOPBACK);
    EXPECT_EQ(AddrGetPort(&connected.peer), peer.Port());
    EXPECT_NE(connected.threadId, SysGetCurrentThreadId());
    EXPECT_EQ(TestPeer::Read(fd, 6), "\x5Ahello");
    // Later sends follow the initial data.
    EXPECT_EQ(IoSocketSend(s, "more", 4), 1u);
    EXPECT_EQ(TestPeer::Read(fd, 4), "more");
    IoSocketClose(s, 1);
    EXPECT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(TestPeer::Read(fd, 1), "") << "the peer sees the end";
}

TEST_F(Sockets, ConnectByName) {
    SysWsaTestResolver resolver;
    resolver.Map("game.example", {SYS_INADDR_LOOPBACK});
    TestPeer peer;
    struct Found {
        std::mutex lock;
        std::condition_variable done;
        std::vector<SockAddr> addrs;
        bool called = false;
    };
    // The lookup takes a plain function, so the lambda can capture nothing and reaches the local
    // result through a static pointer.
    static Found* s_found;
    Found found;
    s_found = &found;
    auto proc = [](uintptr_t, const char16_t*, uint32_t count, const SockAddr* addrs) {
        std::lock_guard<std::mutex> hold(s_found->lock);
        s_found->addrs.assign(addrs, addrs + count);
        s_found->called = true;
        // Notified with the lock still held, so the waiting test cannot move on and destroy found
        // while notify_all is using it.
        s_found->done.notify_all();
    };
    char16_t name[64];
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "game.example:%u", peer.Port());
    StrFromUtf8(name, narrow, 64);
    // The name carries the peer's port, and 6112 is passed separately. Accept below gets a
    // connection only if the address found has the port from the name.
    AddrLookup(nullptr, proc, name, 6112, 0);
    {
        std::unique_lock<std::mutex> hold(found.lock);
        ASSERT_TRUE(found.done.wait_for(hold, std::chrono::seconds(5), [&] { return found.called; }));
    }
    ASSERT_EQ(found.addrs.size(), 1u);
    uint32_t id;
    IoSocketConnect(&id, &found.addrs[0], Proc, 5, "hi", 2, 0, 0);
    int fd = peer.Accept();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECTED));
    // Early enough here: the peer has sent nothing yet, so the next notification is the code 2
    // brought by the close below.
    m_expectUserData = 5;
    m_toRelease.push_back(Notes()[0].socket);
    EXPECT_EQ(TestPeer::Read(fd, 2), "hi");
    peer.Close(fd);
}

TEST_F(Sockets, DataBothWaysInPieces) {
    TestPeer peer;
    int fd;
    // The stream is made of 1000-byte records: the owner takes the whole
    // ones and leaves a cut one for the next notification, as a message
    // layer does.
    m_hook = [](IoSocket*, uint32_t code, void* info) -> uint32_t {
        if (code == IO_SOCKET_NOTIFY_RECEIVED) {
            auto* r = static_cast<IoSocketReceiveInfo*>(info);
            // Rounds down to whole records: of 2920 bytes it takes 2000 and leaves 920, and with
            // fewer than 1000 it takes none.
            r->consumed = r->bytes / 1000 * 1000;
        }
        return 1;
    };
    IoSocket* s = Connect(peer, &fd);
    const std::string down = Pattern(300000, 1);
    // Writes from its own thread, so that both directions are busy at the same time. It has its
    // own generator too, as one must not be shared between threads without a lock.
    std::thread writer([&] {
        std::mt19937 random(2);
        size_t at = 0;
        while (at < down.size()) {
            // Pieces of 1 to 9000 bytes, so the cuts seldom fall on the edge of a record.
            size_t n = std::min<size_t>(down.size() - at, 1 + random() % 9000);
            TestPeer::Write(fd, down.substr(at, n));
            at += n;
        }
    });
    // The peer starts reading only after the last send. 500000 bytes stay under
    // IO_SOCKET_SEND_LIMIT, so no send may be refused even if nearly all of them have to wait in
    // the send buffer.
    const std::string up = Pattern(500000, 3);
    std::mt19937 random(4);
    for (size_t at = 0; at < up.size();) {
        size_t n = std::min<size_t>(up.size() - at, 1 + random() % 20000);
        ASSERT_EQ(IoSocketSend(s, up.data() + at, uint32_t(n)), 1u);
        at += n;
    }
    EXPECT_EQ(TestPeer::Read(fd, up.size()) == up, true) << "the peer got the bytes out of order";
    writer.join();
    // What the owner saw: each notification begins with what it left last
    // time, so the consumed prefixes make up the stream.
    ASSERT_TRUE(WaitFor([&] {
        // Repeats the hook's rounding on the recorded sizes, which gives the bytes consumed so
        // far.
        size_t consumed = 0;
        for (const Note& note : m_notes)
            if (note.code == IO_SOCKET_NOTIFY_RECEIVED)
                consumed += note.data.size() / 1000 * 1000;
        return consumed >= down.size();
    }));
    size_t consumed = 0;
    for (const Note& note : Notes()) {
        if (note.code != IO_SOCKET_NOTIFY_RECEIVED)
            continue;
        ASSERT_LE(consumed + note.data.size(), down.size());
        // A first note of 2920 bytes must match the stream at 0 and moves the position to 2000.
        // The next note must then match from 2000 on, beginning with the 920 bytes left over.
        ASSERT_TRUE(note.data == down.substr(consumed, note.data.size())) << "at " << consumed;
        consumed += note.data.size() / 1000 * 1000;
    }
    EXPECT_EQ(consumed, down.size());
    IoSocketClose(s, 1);
}

TEST_F(Sockets, PartlyConsumedBytesStayAtTheFront) {
    TestPeer peer;
    int fd;
    int calls = 0;
    m_hook = [&](IoSocket*, uint32_t code, void* info) -> uint32_t {
        if (code == IO_SOCKET_NOTIFY_RECEIVED)
            static_cast<IoSocketReceiveInfo*>(info)->consumed = ++calls == 1 ? 10 : 1000;
        return 1;
    };
    IoSocket* s = Connect(peer, &fd);
    const std::string first = Pattern(30, 5);
    TestPeer::Write(fd, first);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_RECEIVED));
    // Written only after the first notification, so the new bytes have to join what the owner left
    // behind.
    TestPeer::Write(fd, "NEW");
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_RECEIVED, 2));
    auto notes = Notes();
    std::vector<std::string> seen;
    for (auto& n : notes)
        if (n.code == IO_SOCKET_NOTIFY_RECEIVED)
            seen.push_back(n.data);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], first);
    // The first call consumed 10 of 30 bytes, so the second sees the remaining 20 followed by the
    // 3 new ones.
    EXPECT_EQ(seen[1], first.substr(10) + "NEW");
    IoSocketClose(s, 1);
}

TEST_F(Sockets, RefusedConnectionReportsCodeZeroAndFreesTheObject) {
    SockAddr address = ClosedAddress();
    uint32_t id;
    uint32_t r = IoSocketConnect(&id, &address, Proc, 99, "abc", 3, 0, 0);
    EXPECT_EQ(r, SYS_WSAEWOULDBLOCK);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECT_FAILED));
    Note failed = Notes()[0];
    EXPECT_EQ(failed.socket, nullptr);
    EXPECT_EQ(failed.argument, 99u);
    // The initial data never went out, yet its first byte is reported with the failure as well.
    EXPECT_EQ(failed.firstByte, uint32_t('a'));
    // A second notification would be wrong, and only waiting a moment can show that none comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Notes().size(), 1u);
    // The object is gone: a cancel finds nothing to fail.
    IoSocketCancelConnect(Proc, id);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Notes().size(), 1u);
}

TEST_F(Sockets, ASocketThatCannotBeMadeStillFailsThroughTheNotification) {
    SysWsaFaultShim shim;
    // Makes the creation of the client's socket fail, not the connect.
    shim.FailCall(SysWsaCall::SOCKET, 1, EMFILE);
    TestPeer peer;
    SockAddr address = peer.Address();
    uint32_t id;
    uint32_t r = IoSocketConnect(&id, &address, Proc, 3, nullptr, 0, 1000, 1000);
    // The result is the error of the connect call, made without a valid socket, and not the EMFILE
    // that caused it. The owner still learns the outcome through code 0.
    EXPECT_EQ(r, SYS_WSAENOTSOCK);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_EQ(Notes()[0].argument, 3u);
}

TEST_F(Sockets, PeerThatClosesAfterData) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd);
    TestPeer::Write(fd, "last words");
    peer.Close(fd);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(Received(), "last words");
    auto notes = Notes();
    EXPECT_EQ(notes.back().code, IO_SOCKET_NOTIFY_DISCONNECTED);
    EXPECT_EQ(notes.back().socket, s);
    // The object still exists until TearDown releases it, so the call is allowed and reports the
    // end with 0.
    EXPECT_EQ(IoSocketSend(s, "x", 1), 0u) << "sent on a disconnected socket";
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Count(IO_SOCKET_NOTIFY_DISCONNECTED), 1u);
}

TEST_F(Sockets, PeerThatResets) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd);
    peer.Close(fd, true);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(IoSocketSend(s, "x", 1), 0u);
}

TEST_F(Sockets, RefusingTheConnectionEndsIt) {
    TestPeer peer;
    // Returns 0 for code 1 alone, which turns the connection down just after it came up.
    m_hook = [](IoSocket*, uint32_t code, void*) -> uint32_t { return code != IO_SOCKET_NOTIFY_CONNECTED; };
    int fd;
    IoSocket* s = Connect(peer, &fd);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(Notes().back().socket, s);
    EXPECT_EQ(TestPeer::Read(fd, 1), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Count(IO_SOCKET_NOTIFY_DISCONNECTED), 1u);
}

TEST_F(Sockets, RefusingDataEndsTheConnection) {
    TestPeer peer;
    m_hook = [](IoSocket*, uint32_t code, void*) -> uint32_t { return code != IO_SOCKET_NOTIFY_RECEIVED; };
    int fd;
    Connect(peer, &fd);
    TestPeer::Write(fd, "unwanted");
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    // The refused data must not be offered a second time before the connection ends.
    EXPECT_EQ(Count(IO_SOCKET_NOTIFY_RECEIVED), 1u);
}

TEST_F(Sockets, SendsDuringTheConnectNotificationWaitForTheConnection) {
    TestPeer peer;
    m_hook = [](IoSocket* s, uint32_t code, void*) -> uint32_t {
        if (code == IO_SOCKET_NOTIFY_CONNECTED) {
            // Sent from inside the notification, while the initial data is still being held. It
            // has to queue behind that data, so the peer reads "first-after" and not the reverse.
            EXPECT_EQ(IoSocketSend(s, "-after", 6), 1u);
        }
        return 1;
    };
    int fd;
    IoSocket* s = Connect(peer, &fd, "first");
    EXPECT_EQ(TestPeer::Read(fd, 11), "first-after");
    IoSocketClose(s, 1);
}

TEST_F(Sockets, CancelOfAPendingConnect) {
    // A listener whose queue is full leaves further attempts pending.
    TestPeer peer(0);
    int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(peer.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On Linux a backlog of 0 still admits one waiting connection. The filler takes that place and
    // is never accepted, so the two attempts below cannot complete.
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    SockAddr address = peer.Address();
    uint32_t first, second;
    // Arguments 1 and 2 tell the attempts apart in the notes, since a failed one reports no
    // socket.
    IoSocketConnect(&first, &address, Proc, 1, nullptr, 0, 0, 0);
    IoSocketConnect(&second, &address, Proc, 2, nullptr, 0, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(Notes().size(), 0u) << "the attempts did not stay pending: code " << Notes()[0].code << " arg "
                                  << Notes()[0].argument;
    IoSocketCancelConnect(Proc, first);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECT_FAILED));
    EXPECT_EQ(Notes()[0].argument, 1u);
    // Id 0: every attempt of the procedure.
    IoSocketCancelConnect(Proc, 0);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECT_FAILED, 2));
    EXPECT_EQ(Notes()[1].argument, 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Notes().size(), 2u);
    ::close(filler);
}

TEST_F(Sockets, CancelOfAConnectedSocketDoesNothing) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd);
    IoSocketCancelConnect(Proc, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Notes().size(), 1u);
    EXPECT_EQ(IoSocketSend(s, "ok", 2), 1u);
    EXPECT_EQ(TestPeer::Read(fd, 2), "ok");
    IoSocketClose(s, 1);
}

TEST_F(Sockets, ConnectionIdsWrapToOne) {
    TestPeer peer;
    // The next id is 0xFFFFFFFF. Adding one more would give 0, which is never an id because
    // IoSocketCancelConnect reads it as every connection, so the count goes on with 1 and 2.
    ExeSocketSetLastConnectionId(0xFFFFFFFE);
    SockAddr address = peer.Address();
    uint32_t ids[3];
    for (uint32_t& id : ids)
        IoSocketConnect(&id, &address, Proc, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(ids[0], 0xFFFFFFFFu);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(ids[2], 2u);
    // The peer never accepts these; its backlog of 16 is enough for all three to come up.
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECTED, 3));
    // Walks over a copy taken while all three are still open. The code 2 notes caused by the
    // closes go to m_notes and do not disturb the loop.
    for (const Note& note : Notes()) {
        IoSocketClose(note.socket, 1);
        m_toRelease.push_back(note.socket);
    }
}

TEST_F(Sockets, SendCompletionNotice) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd);
    // Code 5 carries a data pointer; a static array stays valid whenever that notice comes.
    static const char kData[] = "payload";
    EXPECT_EQ(IoSocketSendNotify(s, kData, 7, 4321), 1u);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_SENT));
    EXPECT_EQ(Notes().back().argument, 4321u);
    EXPECT_EQ(TestPeer::Read(fd, 7), "payload");
    IoSocketClose(s, 1);
}

TEST_F(Sockets, NoDelayOption) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd);
    // The value is inverted: 0 turns no-delay on and 1 turns it off. The test shows that the
    // connection still sends after both.
    IoSocketSetOption(s, 0);
    IoSocketSetOption(s, 1);
    EXPECT_EQ(IoSocketSend(s, "z", 1), 1u);
    EXPECT_EQ(TestPeer::Read(fd, 1), "z");
    IoSocketClose(s, 1);
}

TEST_F(Sockets, ABrokenSendEndsTheConnection) {
    TestPeer peer;
    int fd;
    IoSocket* s = Connect(peer, &fd, "held");
    // Makes sure the initial data is out before the shim is set up, so that the send made to fail
    // is the one below.
    ASSERT_EQ(TestPeer::Read(fd, 4), "held");
    SysWsaFaultShim shim;
    // The direct send breaks: the bytes wait, and the write notice that a
    // blocked send would bring never comes; the next read or close does.
    shim.FailCall(SysWsaCall::SEND, 1, ECONNRESET, true);
    EXPECT_EQ(IoSocketSend(s, "lost", 4), 1u);
    peer.Close(fd);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
}

// --- Faults mended ----------------------------------------------------------------

// An owner that waits to see a whole message larger than the receive buffer
// consumes nothing while the buffer is full. Asking the socket for 0 bytes
// then would read as the end of the stream; it gets the whole message.
TEST_F(Sockets, AFullReceiveBufferIsNotTheEndOfTheStream) {
    TestPeer peer;
    const std::string message = Pattern(10000, 7);
    m_hook = [&](IoSocket*, uint32_t code, void* info) -> uint32_t {
        if (code == IO_SOCKET_NOTIFY_RECEIVED) {
            auto* r = static_cast<IoSocketReceiveInfo*>(info);
            // Takes nothing until all 10000 bytes are visible at once. The buffer starts at 2920
            // bytes, so it has to grow, more than once if need be, before this can be true.
            if (r->bytes >= message.size())
                r->consumed = uint32_t(message.size());
        }
        return 1;
    };
    int fd;
    IoSocket* s = Connect(peer, &fd);
    TestPeer::Write(fd, message);
    ASSERT_TRUE(WaitFor([&] {
        for (const Note& note : m_notes)
            if (note.code == IO_SOCKET_NOTIFY_RECEIVED && note.data.size() >= message.size())
                return true;
        return false;
    }));
    for (const Note& note : Notes())
        if (note.code == IO_SOCKET_NOTIFY_RECEIVED && note.data.size() >= message.size()) {
            EXPECT_TRUE(note.data.substr(0, message.size()) == message);
        }
    EXPECT_EQ(Count(IO_SOCKET_NOTIFY_DISCONNECTED), 0u);
    // And it goes on: the next bytes arrive as usual.
    TestPeer::Write(fd, "next");
    // The note must hold "next" alone, which also shows that the whole message left the buffer.
    ASSERT_TRUE(WaitFor([&] { return !m_notes.empty() && m_notes.back().data == "next"; }));
    IoSocketClose(s, 1);
}

// An owner that never consumes ends the connection at the largest buffer,
// with a log line saying why, instead of letting it grow.
TEST_F(Sockets, AnOwnerThatNeverConsumesIsCutOffAtTheLimit) {
    ExeSocketSetLimits(0, 8192);
    TestPeer peer;
    // Keeps the connection but never sets consumed, so each note starts at the beginning of the
    // stream and its size shows how full the buffer was.
    m_hook = [](IoSocket*, uint32_t, void*) -> uint32_t { return 1; };
    int fd;
    Connect(peer, &fd);
    TestPeer::Write(fd, Pattern(20000, 8));
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    size_t largest = 0;
    for (const Note& note : Notes())
        largest = std::max(largest, note.data.size());
    // The 20000 bytes written are more than fit, so the buffer must have grown to exactly the
    // limit and been filled before the connection ended.
    EXPECT_EQ(largest, 8192u);
}

// A peer that stops reading: the send buffer stays bounded, the sender
// learns it (0) and the connection ends.
TEST_F(Sockets, APeerThatStopsReadingCannotGrowTheSendBufferWithoutEnd) {
    ExeSocketSetLimits(256 * 1024, 0);
    TestPeer peer;
    int fd;
    int small = 4096;
    SockAddr address = peer.Address();
    uint32_t id;
    // Small socket buffers here and at the peer leave the system little room, so the data soon
    // piles up in the connection's own send buffer.
    IoSocketConnect(&id, &address, Proc, 1, nullptr, 0, 4096, 4096);
    fd = peer.Accept();
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_CONNECTED));
    m_expectUserData = 1;
    IoSocket* s = Notes()[0].socket;
    m_toRelease.push_back(s);
    const std::string chunk = Pattern(16384, 9);
    uint64_t accepted = 0;
    uint32_t r = 1;
    // The bound ends the loop even if no send is ever refused: 100000 chunks of 16384 bytes are
    // about 1.6 GB.
    for (int i = 0; i < 100000 && r; ++i) {
        r = IoSocketSend(s, chunk.data(), uint32_t(chunk.size()));
        accepted += r ? chunk.size() : 0;
    }
    EXPECT_EQ(r, 0u) << "the sends were never refused";
    // 64 MiB is far above the 256 KiB limit, because the bytes the system's own buffers took count
    // as accepted too.
    EXPECT_LT(accepted, uint64_t(64) << 20);
    ASSERT_TRUE(WaitCode(IO_SOCKET_NOTIFY_DISCONNECTED));
    EXPECT_EQ(IoSocketSend(s, "x", 1), 0u);
}

TEST_F(Sockets, AssertsItsArguments) {
    SockAddr address{};
    uint32_t id;
    // Each call leaves out one required pointer and keeps the other two valid, so the expected
    // text must name the missing one.
    EXPECT_ASSERT(IoSocketConnect(nullptr, &address, Proc, 0, nullptr, 0, 0, 0), "connectionId");
    EXPECT_ASSERT(IoSocketConnect(&id, nullptr, Proc, 0, nullptr, 0, 0, 0), "address");
    EXPECT_ASSERT(IoSocketConnect(&id, &address, nullptr, 0, nullptr, 0, 0, 0), "notifyProc");
}

}  // namespace
