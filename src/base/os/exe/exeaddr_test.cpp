// Socket addresses in text and the host-lookup thread, with names mapped to
// loopback by the test resolver.
#include "base/os/exe/exeaddr.h"

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exenet_internal.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/winsock/winsock.h"
#include "sys/winsock/winsock_testing.h"

#include "testing/zv_test.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// --- Parsing and printing ---------------------------------------------------

struct ParseCase {
    // Narrowed to UTF-8 only for the failure messages, since the parser takes the UTF-16 text as
    // it stands.
    const char16_t* text;
    uint32_t defaultPort;
    // With 0 the test expects all 24 bytes of the record to be zero and does not look at the two
    // columns that follow.
    int result;
    uint32_t address;   // host order
    uint32_t port;
};

// Values follow the base of each part: 0x1F90 is 8080, octal 010 is 8 and 0377 is 255. Short forms
// fill from the left, so "10.1" gives 0x0A010000 and not 10.0.0.1.
const ParseCase kParseCases[] = {
    {u"192.168.0.1:6112", 80, 1, 0xC0A80001, 6112},
    {u"192.168.0.1", 80, 1, 0xC0A80001, 80},
    {u"  192.168.0.1", 80, 1, 0xC0A80001, 80},
    {u"\t\r\n192.168.0.1", 80, 1, 0xC0A80001, 80},
    {u"1.2.3", 80, 1, 0x01020300, 80},
    {u"10.1", 80, 1, 0x0A010000, 80},
    {u"10", 80, 1, 0x0A000000, 80},
    {u"0x7f.1", 80, 1, 0x7F010000, 80},
    {u"0X7F.0.0.01", 80, 1, 0x7F000001, 80},
    {u"010.0.0.1", 80, 1, 0x08000001, 80},      // leading 0: octal
    {u"0377.0xff.255.0", 80, 1, 0xFFFFFF00, 80},
    {u"1.2.3.4:0x1F90", 80, 1, 0x01020304, 8080},
    {u"1.2.3.4:010", 80, 1, 0x01020304, 8},
    {u"1.2.3.4:65535", 80, 1, 0x01020304, 65535},
    {u"1.2.3.4 trailing words", 80, 1, 0x01020304, 80},   // a blank ends the text
    {u"1.2.3.4:99 more", 80, 1, 0x01020304, 99},
    {u"0.0.0.1", 80, 1, 0x00000001, 80},
    {u"256.1.1.1", 80, 0, 0, 0},
    {u"1.2.3.4.5", 80, 0, 0, 0},
    {u"0.0.0.0", 80, 0, 0, 0},
    {u"0", 80, 0, 0, 0},
    {u"a.b.c.d", 80, 0, 0, 0},
    {u"1.2.3.4:0", 80, 0, 0, 0},
    {u"1.2.3.4:70000", 80, 0, 0, 0},
    {u"1.2.3.4:", 80, 0, 0, 0},
    {u"1.2.3.4:x", 80, 0, 0, 0},
    {u"1.2.3.4:80x", 80, 0, 0, 0},
    {u"1.2.3.4:-1", 80, 0, 0, 0},
    {u"1.2.3.4", 0, 0, 0, 0},            // no port at all
    {u"1.2.3.4", 65536, 0, 0, 0},
    {u"", 80, 0, 0, 0},
    {u"   ", 80, 0, 0, 0},
    {u".1.2.3", 80, 0, 0, 0},
    {u"1..2", 80, 0, 0, 0},
    {u"1.2.3.", 80, 0, 0, 0},
    {u"1.2.3.4.", 80, 0, 0, 0},
    {u"08.1.1.1", 80, 0, 0, 0},          // 8 is no octal digit
    {u"0x.1.1.1", 80, 0, 0, 0},          // 0x without a digit is 0 followed by x
    {u"0x100.1", 80, 0, 0, 0},
    {u"99999999999999999999.1", 80, 0, 0, 0},
    {u"1.2.3.4:99999999999999999999", 80, 0, 0, 0},
    {u"+1.2.3.4", 80, 0, 0, 0},
    {u"1.2.3.4/24", 80, 0, 0, 0},
    {u"1,2,3,4", 80, 0, 0, 0},
    {u"localhost", 80, 0, 0, 0},
};

std::string Narrow(const char16_t* text) {
    char out[512];
    StrToUtf8(out, text, sizeof out);
    return out;
}

TEST(AddrFromString, Cases) {
    for (const ParseCase& c : kParseCases) {
        SockAddr a;
        // The garbage makes untouched bytes show: a failure that returns without clearing, or a
        // success that leaves the tail unset, would still hold 0xAB.
        std::memset(&a, 0xAB, sizeof a);
        const std::string text = Narrow(c.text);
        // A wrong result ends the whole test here, while the field checks below only record a
        // failure and let the remaining cases run.
        ASSERT_EQ(AddrFromString(&a, c.text, c.defaultPort), c.result) << "\"" << text << "\"";
        if (!c.result) {
            const uint8_t zero[sizeof a] = {};
            EXPECT_EQ(std::memcmp(&a, zero, sizeof a), 0) << "\"" << text << "\" left the record uncleared";
            continue;
        }
        EXPECT_EQ(a.family, ADDR_FAMILY_INET) << text;
        EXPECT_EQ(ntohl(a.addr), c.address) << text;
        EXPECT_EQ(AddrGetPort(&a), c.port) << text;
        // Users compare and copy whole records, so a stray byte in the tail would make two equal
        // addresses look different.
        for (uint8_t z : a.zero)
            EXPECT_EQ(z, 0) << text;
    }
}

TEST(AddrFromString, WireLayout) {
    SockAddr a;
    ASSERT_EQ(AddrFromString(&a, u"192.168.0.1:6112", 80), 1);
    uint8_t bytes[24];
    std::memcpy(bytes, &a, sizeof bytes);
    // Family 2 is stored low byte first on this platform; port 6112 is 0x17E0 and is stored high
    // byte first, as are the address parts.
    const uint8_t expected[8] = {2, 0, 0x17, 0xE0, 192, 168, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof expected), 0);
}

TEST(AddrFromString, AssertsItsArguments) {
    SockAddr a;
    EXPECT_ASSERT(AddrFromString(nullptr, u"1.2.3.4", 1), "addr");
    EXPECT_ASSERT(AddrFromString(&a, nullptr, 1), "str");
}

// Four-part decimal text is the common ground with inet_pton, which must
// agree on every such input (it takes no other bases and no short forms).
TEST(AddrFromString, AgreesWithInetPtonOnDottedDecimal) {
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 20000; ++i) {
        uint32_t parts[4];
        char text[64];
        for (uint32_t& p : parts)
            p = random() % 300;   // some above 255
        // Printed without leading zeros, so no part can be taken for octal and both parsers read
        // the same number. A part is valid in 256 of 300 cases, so a little over half of the texts
        // are accepted and both outcomes are well covered.
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
        char16_t wide[64];
        StrFromUtf8(wide, text, 64);
        in_addr peer{};
        const bool peerOk = inet_pton(AF_INET, text, &peer) == 1 && peer.s_addr != 0;
        SockAddr ours;
        // The default port must not be 0 here: without a port in the text that alone would make
        // every parse fail.
        ASSERT_EQ(AddrFromString(&ours, wide, 1) == 1, peerOk) << text;
        if (peerOk) {
            ASSERT_EQ(ours.addr, peer.s_addr) << text;
        }
    }
}

TEST(AddrToString, BothFormatsAndTruncation) {
    SockAddr a;
    ASSERT_EQ(AddrFromString(&a, u"10.0.200.7:6112", 1), 1);
    char16_t text[32];
    EXPECT_EQ(AddrToString(&a, text, 32, ADDR_FORMAT_ADDRESS), 10u);
    EXPECT_EQ(std::u16string(text), u"10.0.200.7");
    EXPECT_EQ(AddrToString(&a, text, 32, ADDR_FORMAT_ADDRESS_PORT), 15u);
    EXPECT_EQ(std::u16string(text), u"10.0.200.7:6112");
    // Room for 6 characters holds 5 and the terminator, so the text may be cut in the middle of
    // the address.
    EXPECT_EQ(AddrToString(&a, text, 6, ADDR_FORMAT_ADDRESS_PORT), 5u);
    EXPECT_EQ(std::u16string(text), u"10.0.");
    EXPECT_ASSERT(AddrToString(&a, text, 32, 2), "format < arrsize(s_fmts)");
    EXPECT_ASSERT(AddrToString(&a, nullptr, 32, 0), "str");
}

TEST(AddrToString, RoundTripsThroughAddrFromString) {
    std::mt19937 random(99);
    for (int i = 0; i < 2000; ++i) {
        // The zeroed tail matters for the memcmp below, which covers all 24 bytes and not just the
        // address and port.
        SockAddr a{};
        a.family = ADDR_FAMILY_INET;
        a.addr = random() | 1u << 24;   // never 0.0.0.0
        // Gives 1 to 65535, the range the parser accepts; port 0 would not survive the way back.
        AddrSetPort(1 + random() % 65535, &a);
        char16_t text[32];
        AddrToString(&a, text, 32, ADDR_FORMAT_ADDRESS_PORT);
        SockAddr back;
        ASSERT_EQ(AddrFromString(&back, text, 1), 1);
        EXPECT_EQ(std::memcmp(&a, &back, sizeof a), 0);
    }
}

TEST(AddrCompare, AddressWordsFirstThenPortWords) {
    SockAddr a, b;
    AddrFromString(&a, u"1.2.3.4:100", 1);
    AddrFromString(&b, u"1.2.3.4:100", 1);
    EXPECT_EQ(AddrCompare(&a, &b), 0);
    EXPECT_TRUE(AddrEqual(&a, &b));
    // The port words as stored (network order): 0x0064 is kept as 0x6400.
    AddrSetPort(0x0101, &b);
    // 0x0101 reads the same in both byte orders, 257, while port 100 is stored as 0x6400, 25600.
    // The result is therefore 25343, where the host-order ports would give 100 - 257 = -157, the
    // opposite sign.
    EXPECT_EQ(AddrCompare(&a, &b), int(a.port) - int(b.port));
    EXPECT_TRUE(AddrEqual(&a, &b));
    // The address words as stored: 1.2.3.4 is 0x04030201 here, 2.0.0.1 is
    // 0x01000002, so the first is the larger one.
    AddrFromString(&b, u"2.0.0.1:100", 1);
    EXPECT_EQ(AddrCompare(&a, &b), a.addr < b.addr ? -1 : 1);
    // Swapping the arguments must flip the sign, or code that sorts by this comparison would get
    // an inconsistent order.
    EXPECT_EQ(AddrCompare(&b, &a), -AddrCompare(&a, &b));
    EXPECT_FALSE(AddrEqual(&a, &b));
}

TEST(AddrPort, HostOrderInNetworkOrderOut) {
    SockAddr a{};
    AddrSetPort(0x1234, &a);
    // Looking at single bytes checks the stored order without depending on the byte order of the
    // machine.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&a.port);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(AddrGetPort(&a), 0x1234u);
}

// --- Lookups -----------------------------------------------------------------

struct LookupResult {
    uintptr_t argument;
    std::u16string name;
    // A copy, because the array handed to the callback is valid only during the call.
    std::vector<SockAddr> addrs;
    // The thread the callback ran on, to be compared with the test's own.
    uint32_t threadId;
};

// Fixture that collects callbacks from the lookup thread. The callback is a plain function, so it
// finds the running test through s_current; it appends to m_results under m_lock and wakes the
// test through m_changed. A test starts lookups, waits for a number of results and then examines a
// copy of them.
class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        s_current = this;
        m_resolver.Map("auth.example", {SYS_INADDR_LOOPBACK});
        m_resolver.Map("many.example", {0x7F000001, 0x7F000002, 0x7F000003});
    }
    void TearDown() override {
        // A test that stopped at a failed assertion may leave this name held, and its lookups
        // could then stay pending through the wait below.
        m_resolver.Release("slow.example");
        // Every lookup a test started has ended before the next test.
        // (The count drops just after the callback returned.)
        for (int i = 0; i < 5000 && IoPerfCounterGet(IOPERF_LOOKUPS_PENDING); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // After 5000 waits of at least 1 ms each the loop gives up, so a lost lookup shows as a
        // failure here instead of a hang. s_current is cleared only afterwards, because a late
        // callback would go through it.
        EXPECT_EQ(IoPerfCounterGet(IOPERF_LOOKUPS_PENDING), 0u);
        s_current = nullptr;
    }

    // Runs on the lookup thread while the test thread may be waiting or reading, so it touches the
    // results only under the lock.
    static void Proc(uintptr_t argument, const char16_t* name, uint32_t count, const SockAddr* addrs) {
        EXPECT_TRUE(count == 0 || addrs);
        if (!count) {
            EXPECT_EQ(addrs, nullptr);
        }
        std::lock_guard<std::mutex> hold(s_current->m_lock);
        // With count 0 both ends of the range are null, which makes an empty vector.
        s_current->m_results.push_back({argument, name, std::vector<SockAddr>(addrs, addrs + count),
                                        SysGetCurrentThreadId()});
        s_current->m_changed.notify_all();
    }
    // A second procedure with its own address, so that cancelling by procedure can tell them
    // apart. The added 1000 marks its results: argument 3 arrives as 1003.
    static void OtherProc(uintptr_t argument, const char16_t* name, uint32_t count, const SockAddr* addrs) {
        Proc(argument + 1000, name, count, addrs);
    }

    // The predicate runs with m_lock held, so it must read m_results directly; calling Results()
    // from it would lock the mutex a second time. Returns what the predicate says at the end,
    // false if it still fails after 5 seconds.
    template <class Pred>
    bool WaitFor(Pred pred) {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::seconds(5), pred);
    }
    // Satisfied by n or more results, so it does not notice a surplus callback. Tests that must
    // rule one out sleep briefly and then check the exact number.
    bool WaitResults(size_t n) {
        return WaitFor([&] { return m_results.size() >= n; });
    }
    // Returns a copy, so a test can index it without the lock while the lookup thread goes on
    // appending.
    std::vector<LookupResult> Results() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_results;
    }

    static Lookups* s_current;
    SysWsaTestResolver m_resolver;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<LookupResult> m_results;
};
Lookups* Lookups::s_current = nullptr;

TEST_F(Lookups, ResolvesOnTheLookupThreadWithTheDefaultPort) {
    // The counter runs on from test to test, so only its increase says something.
    const uint32_t started = IoPerfCounterGet(IOPERF_LOOKUPS_STARTED);
    uint32_t cancelId = 0;
    AddrLookup(&cancelId, Proc, u"many.example", 6112, 7);
    ASSERT_TRUE(WaitResults(1));
    auto r = Results()[0];
    EXPECT_EQ(r.argument, 7u);
    EXPECT_EQ(r.name, u"many.example");
    ASSERT_EQ(r.addrs.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.addrs[i].family, ADDR_FAMILY_INET);
        EXPECT_EQ(ntohl(r.addrs[i].addr), 0x7F000001 + i);
        EXPECT_EQ(AddrGetPort(&r.addrs[i]), 6112u);
    }
    EXPECT_NE(r.threadId, SysGetCurrentThreadId());
    EXPECT_EQ(IoPerfCounterGet(IOPERF_LOOKUPS_STARTED), started + 1);
    EXPECT_TRUE(cancelId & 1);
}

TEST_F(Lookups, APortInTheNameReplacesTheDefaultUnlessItIsZero) {
    // The cancel id pointer may be null when the caller will not cancel. The results are indexed
    // below by the order of these calls, which relies on lookups being answered in queue order.
    AddrLookup(nullptr, Proc, u"auth.example:0x1F90", 6112, 1);
    AddrLookup(nullptr, Proc, u"auth.example:0", 6112, 2);
    // 99999 is above 65535 and gives no port, yet the suffix must still be taken off, or the host
    // would not be found.
    AddrLookup(nullptr, Proc, u"auth.example:99999", 6112, 3);   // no port: the default
    ASSERT_TRUE(WaitResults(3));
    auto results = Results();
    ASSERT_EQ(results[0].addrs.size(), 1u);
    EXPECT_EQ(AddrGetPort(&results[0].addrs[0]), 8080u);
    EXPECT_EQ(results[0].name, u"auth.example:0x1F90") << "the name as passed in";
    ASSERT_EQ(results[1].addrs.size(), 1u);
    EXPECT_EQ(AddrGetPort(&results[1].addrs[0]), 6112u);
    ASSERT_EQ(results[2].addrs.size(), 1u);
    EXPECT_EQ(AddrGetPort(&results[2].addrs[0]), 6112u);
}

TEST_F(Lookups, FailuresComeWithNoAddresses) {
    // One name is unknown to the resolver and the other fails with an error; the callback cannot
    // tell the two apart.
    m_resolver.Fail("broken.example", SYS_WSATRY_AGAIN);
    AddrLookup(nullptr, Proc, u"nowhere.example", 80, 1);
    AddrLookup(nullptr, Proc, u"broken.example", 80, 2);
    ASSERT_TRUE(WaitResults(2));
    for (auto& r : Results())
        EXPECT_TRUE(r.addrs.empty());
}

TEST_F(Lookups, LongNamesAreCut) {
    std::u16string name(300, u'a');
    AddrLookup(nullptr, Proc, name.c_str(), 80, 1);
    ASSERT_TRUE(WaitResults(1));
    // 300 characters become 127, one less than the buffer for the terminator, and the callback
    // sees the cut name.
    EXPECT_EQ(Results()[0].name, name.substr(0, ADDR_LOOKUP_NAME_CHARS - 1));
    EXPECT_TRUE(Results()[0].addrs.empty());
}

TEST_F(Lookups, CancelIdsAreOddAndStepByTwo) {
    // The counter is advanced by two before it is handed out, so setting it to 1 makes the first
    // id 3.
    ExeAddrSetNextCancelId(1);
    uint32_t ids[3];
    for (uint32_t& id : ids)
        AddrLookup(&id, Proc, u"auth.example", 80, 0);
    EXPECT_EQ(ids[0], 3u);
    EXPECT_EQ(ids[1], 5u);
    EXPECT_EQ(ids[2], 7u);
    ASSERT_TRUE(WaitResults(3));
    // The counter wraps past 2^32 and stays odd.
    ExeAddrSetNextCancelId(0xFFFFFFFF);
    // 0xFFFFFFFF + 2 wraps to 1. Staying odd keeps the ids away from 0, which would mean every
    // lookup of the procedure when cancelling.
    AddrLookup(&ids[0], Proc, u"auth.example", 80, 0);
    EXPECT_EQ(ids[0], 1u);
    // Counts all results since the test began: the three above and this one.
    ASSERT_TRUE(WaitResults(4));
}

TEST_F(Lookups, CancelCallsTheCallbackOnceWithNothing) {
    m_resolver.Hold("slow.example");
    m_resolver.Map("slow.example", {SYS_INADDR_LOOPBACK});
    uint32_t slow = 0, other = 0;
    AddrLookup(&slow, Proc, u"slow.example", 80, 1);
    // Once the resolver holds the first lookup, the second can only queue behind it, so the cancel
    // below hits one that is already being resolved.
    ASSERT_TRUE(m_resolver.WaitHeld("slow.example", 5000));
    AddrLookup(&other, Proc, u"slow.example", 80, 2);
    AddrLookupCancel(Proc, slow);
    // The name is still held at this point, so the callback of a cancelled lookup must come
    // without waiting for the resolver's answer.
    ASSERT_TRUE(WaitResults(1));
    EXPECT_EQ(Results()[0].argument, 1u);
    EXPECT_TRUE(Results()[0].addrs.empty());
    // Cancelling again, or with another procedure, changes nothing.
    AddrLookupCancel(Proc, slow);
    AddrLookupCancel(OtherProc, 0);
    m_resolver.Release("slow.example");
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(Results()[1].argument, 2u);
    EXPECT_EQ(Results()[1].addrs.size(), 1u);
    // Gives a wrong second callback for the cancelled lookup time to arrive before the exact count
    // is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Results().size(), 2u);
}

TEST_F(Lookups, CancelWithIdZeroTakesEveryLookupOfTheProcedure) {
    m_resolver.Hold("slow.example");
    AddrLookup(nullptr, Proc, u"slow.example", 80, 1);
    ASSERT_TRUE(m_resolver.WaitHeld("slow.example", 5000));
    AddrLookup(nullptr, Proc, u"auth.example", 80, 2);
    AddrLookup(nullptr, OtherProc, u"auth.example", 80, 3);
    // Covers both states at once: lookup 1 is inside the resolver and lookup 2 is still queued.
    // Lookup 3 belongs to the other procedure and must still get its address.
    AddrLookupCancel(Proc, 0);
    m_resolver.Release("slow.example");
    ASSERT_TRUE(WaitResults(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto results = Results();
    ASSERT_EQ(results.size(), 3u);
    for (auto& r : results) {
        // Results are told apart by argument, so the test does not depend on the order in which
        // cancelled and answered lookups come back.
        if (r.argument == 1003)
            EXPECT_EQ(r.addrs.size(), 1u) << "another procedure's lookup";
        else
            EXPECT_TRUE(r.addrs.empty());
    }
}

// Cancels racing with answers, at every point of a lookup's life: every
// callback comes exactly once.
TEST_F(Lookups, CancelRacingTheAnswerNeverCallsTwice) {
    constexpr uintptr_t kLookups = 300;
    std::vector<uint32_t> ids(kLookups);
    for (uintptr_t i = 0; i < kLookups; ++i) {
        AddrLookup(&ids[i], Proc, u"auth.example", 80, i);
        // Cancels right after queuing, when the lookup may be waiting, running or already
        // answered.
        if (i % 3 == 0)
            AddrLookupCancel(Proc, ids[i]);
        // Reaches back to an older lookup, which may have ended: i = 7 cancels lookup 2, and i =
        // 14 cancels lookup 9 for the second time. The lower bound keeps i = 0 from indexing
        // before the start.
        if (i % 7 == 0 && i >= 5)
            AddrLookupCancel(Proc, ids[i - 5]);
    }
    ASSERT_TRUE(WaitResults(kLookups));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto results = Results();
    ASSERT_EQ(results.size(), kLookups);
    std::vector<int> seen(kLookups);
    // Only the number of callbacks is checked, since either side may win the race and a lookup may
    // end with or without its address.
    for (auto& r : results)
        ++seen[r.argument];
    for (uintptr_t i = 0; i < kLookups; ++i)
        EXPECT_EQ(seen[i], 1) << "lookup " << i;
}

TEST_F(Lookups, ShutdownEndsPendingLookupsAndALaterLookupStartsAgain) {
    m_resolver.Hold("slow.example");
    AddrLookup(nullptr, Proc, u"slow.example", 80, 1);
    ASSERT_TRUE(m_resolver.WaitHeld("slow.example", 5000));
    // Waits without a limit although the resolver still holds the name, so the shutdown must not
    // depend on that answer.
    AddrLookupShutdown(SYS_INFINITE);
    // Checked without waiting: the callback has to have come by the time the shutdown returns.
    ASSERT_EQ(Results().size(), 1u);
    EXPECT_TRUE(Results()[0].addrs.empty());
    // Lets the abandoned request finish while a new lookup is started; its late answer must not
    // reach the callback.
    m_resolver.Release("slow.example");
    AddrLookup(nullptr, Proc, u"auth.example", 80, 2);
    ASSERT_TRUE(WaitResults(2));
    EXPECT_EQ(Results()[1].addrs.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(Results().size(), 2u) << "the abandoned lookup answered after all";
}

TEST_F(Lookups, AssertsItsArguments) {
    // The null cancel id is allowed in both calls, so only the argument named in the assertion is
    // at fault. Neither call may leave a lookup counted as pending, or TearDown would fail.
    EXPECT_ASSERT(AddrLookup(nullptr, nullptr, u"x", 1, 0), "lookupProc");
    EXPECT_ASSERT(AddrLookup(nullptr, Proc, nullptr, 1, 0), "name");
}

}  // namespace
