// What the end-to-end tests of the client interface share: the test peer
// as its own process, a client on the event system's manual mode with a fake
// clock, and the client events it posted.
#pragma once

#include "net/cli/gcaccount.h"
#include "net/cli/gcapi.h"
#include "net/cli/gcgame.h"
#include "net/cli/gclogin.h"
#include "net/cli/gclogindata.h"
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"
#include "net/cli/gctest_env.h"

#include "base/compress/compress.h"
#include "base/file/file.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/math/crc.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log_testing.h"
#include "engine/agent/agent.h"
#include "engine/agent/msg/agentmsg.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "net/gcconn/gcconn.h"
#include "sys/kernel/sync.h"
#include "sys/portal/portal.h"
#include "sys/time/sysclock_testing.h"

#include "testing/zv_peer.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// --- The peer process -----------------------------------------------------------

class TestServer : public ZvPeer {
public:
    // Port 0 lets the system pick a free port, so tests read the real one from Port() before
    // starting a client.
    explicit TestServer(const std::string& scenario)
        : ZvPeer(ZV_TESTSRV_PATH, {"--listen", "127.0.0.1:0", "--scenario", ScenarioFile(scenario)}) {}

private:
    // The stream is a temporary that closes at the end of its statement, so the scenario is fully
    // written before the peer is launched with its path.
    static std::string ScenarioFile(const std::string& scenario) {
        const std::string path = ZvTestTempDir() + "/scenario";
        std::ofstream(path) << scenario;
        return path;
    }
};

// The fields of a logged message: what follows "fields":.
inline std::string Fields(const std::string& line) {
    // The marker is 9 characters long and the cut ends before the last brace:
    // {"id":35,"fields":[0]} gives [0]. A line without the marker gives an empty string.
    const size_t at = line.find("\"fields\":");
    return at == std::string::npos ? "" : line.substr(at + 9, line.rfind('}') - at - 9);
}

inline std::string Hex(const uint8_t* p, size_t n) {
    std::string out = "hex:";
    char buf[3];
    for (size_t k = 0; k < n; ++k) {
        std::snprintf(buf, sizeof buf, "%02x", p[k]);
        out += buf;
    }
    return out;
}

// --- The client -------------------------------------------------------------------

struct ClientEvent {
    uint32_t code;
    Bytes data;
};

// Filled by OnMessage and emptied only by SetUp or by a test that starts several clients.
std::vector<ClientEvent> s_events;
std::function<void()> s_todo;
uint32_t s_port = 0;

void OnTick(const EventInfo*, const void*) {
    if (s_todo) {
        // The slot is emptied before the call, so the function runs once and may itself store a
        // follow-up for a later tick.
        auto fn = std::move(s_todo);
        s_todo = nullptr;
        fn();
    }
    GcFlushMessages(GC_FLUSH_INTERVAL_MS);   // what the user interface does every frame
}

void OnMessage(const EventInfo*, const void* payload) {
    auto* head = static_cast<const EventMessageHead*>(payload);
    if (head->code < 10)
        return;
    // The payload lies directly behind the head. It is copied so that tests can read it after the
    // handler has returned.
    auto* data = reinterpret_cast<const uint8_t*>(head + 1);
    s_events.push_back({head->code, Bytes(data, data + head->bytes)});
}

void Start(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, OnTick, 0);
    EventAddHandler(EVENT_MESSAGE, OnMessage, -100);
    EXPECT_TRUE(GcPortalInit(s_port, u"", true));
}

inline std::u16string Loopback(uint32_t port) {
    std::u16string text = u"127.0.0.1:";
    for (char c : std::to_string(port))
        text += char16_t(c);
    return text;
}

// Gives 0 when four bytes do not fit at the offset, so a test expecting 0 should also check the
// size.
inline uint32_t Word(const Bytes& data, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= data.size())
        std::memcpy(&v, data.data() + offset, 4);
    return v;
}

// Reads two-byte units, low byte first, up to the count, a zero unit or the end of the data. With
// 132 bytes, offset 4 and 64 units, the last unit ends exactly at byte 131.
inline std::u16string Text(const Bytes& data, size_t offset, size_t chars) {
    std::u16string out;
    for (size_t k = 0; k < chars && offset + 2 * k + 1 < data.size(); ++k) {
        char16_t c = char16_t(data[offset + 2 * k] | data[offset + 2 * k + 1] << 8);
        if (!c)
            break;
        out += c;
    }
    return out;
}

const char16_t* const kHero[] = {u"Hero Account"};
// The portal script knows both accounts, but the log-in scenario names only the first, which lets
// a test pass the portal and fail at the login server.
const PortalScriptAccount kAccounts[] = {
    {u"one@example.com", u"secret one", kHero, 1},
    {u"stranger@example.com", u"secret two", kHero, 1},
};

class GcClient : public ::testing::Test {
protected:
    void SetUp() override {
        GcTestIoInit();
        // The counter gives each SetUp in this process its own archive name, so a data file kept
        // by one test does not show up in the next.
        static int s_archives = 0;
        std::u16string path;
        for (char c : ZvTestTempDir() + "/client" + std::to_string(++s_archives) + ".dat")
            path += c == '/' ? u'\\' : char16_t(c);
        HArchive archive = ArchiveOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        ASSERT_TRUE(archive);
        ArchiveSetDefault(archive);
        s_events.clear();
        m_script = PortalScript{kAccounts, 2, {}, {}};
        PortalSetScript(&m_script);
        m_clock = std::make_unique<SysFakeClock>();
    }
    void TearDown() override {
        // Must come first: the shutdown runs through a turn, and a turn needs the clock.
        Stop();
        m_clock.reset();
        PortalSetScript(nullptr);
    }
    void StartClient(uint32_t port) {
        m_mode = std::make_unique<EventManualMode>();
        // Set before the context is created, because Start takes no arguments from here and reads
        // the port from this variable.
        s_port = port;
        const std::u16string address = Loopback(port);
        ASSERT_TRUE(GcSetAuthServer(address.c_str()));
        EventContextCreate(Start, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        m_started = true;
    }
    // May be called repeatedly: tests stop between cases and TearDown stops again. The shutdown
    // runs inside a tick, so the manual mode is released only afterwards.
    void Stop() {
        if (m_started)
            Do([] { GcApiShutdown(); });
        m_started = false;
        m_mode.reset();
    }
    // There is one slot, and the turn follows at once. Tests capture locals by reference and rely
    // on the function having run when this returns.
    void Do(std::function<void()> fn) {
        s_todo = std::move(fn);
        Turn();
    }
    void Turn() {
        // Waiting also moves the fake clock: 50 turns add 50 ms, well short of the 4000 ms close
        // delay.
        m_clock->AdvanceMs(1);
        EventTestRunTurn();
    }
    // Turns until done; the peer and the sockets run in real time.
    bool Pump(const std::function<bool()>& done, int ms = 20000) {
        // The limit counts turns, each with a real 1 ms sleep, so the actual wait can last longer
        // than the number says.
        for (int i = 0; i < ms; ++i) {
            Turn();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    const ClientEvent* Event(uint32_t code, size_t nth = 0) const {
        // The index drops only on a matching code: for codes A, B, A and nth 1, the first A lowers
        // it to 0 and the second is returned. The pointer holds only until s_events grows or is
        // cleared.
        for (const ClientEvent& e : s_events)
            if (e.code == code && nth-- == 0)
                return &e;
        return nullptr;
    }
    // Here n counts from 1, and events already recorded count too, so waiting for a further one
    // needs a higher n.
    bool Await(uint32_t code, size_t n = 1) {
        return Pump([&] { return Event(code, n - 1) != nullptr; });
    }

    PortalScript m_script{};
    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    bool m_started = false;
};

// A missing file and an empty one both give an empty result. The bytes are copied out before the
// lock is released.
inline Bytes KeptDataFile() {
    HFile file = ArchiveFileOpen(nullptr, GC_LOGIN_DATA_FILE_ID, 0, FILE_OPEN_READ, nullptr);
    if (!file)
        return {};
    uint32_t bytes = 0;
    const void* data = FileLock(file, &bytes);
    Bytes out(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    FileUnlock(file, data);
    HandleClose(file);
    return out;
}

}  // namespace
