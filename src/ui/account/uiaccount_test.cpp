// Account features over a scripted account client, and the district counts
// on the fake clock: requests, refreshes, replies per key, status, expiry
// and clearing, across the process clock's wrap.
#include "ui/account/uiaccount.h"

#include "engine/event/event.h"
#include "engine/frame/frame_testing.h"
#include "game/account/accountcli.h"
#include "net/cli/gcapi.h"
#include "net/cli/gctrans.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives the features different counts, so that each sum in the test below can come from only one
// choice of features.
uint32_t FeatureAvailable(uint32_t feature) {
    switch (feature) {
    case 2: return 3;
    case 44: return 4;
    case 3: return 0;
    case 45: return 1;
    case 5: return 7;
    default: return 0;
    }
}

TEST(UiAccountFeature, KindsLabelsAndAvailableCounts) {
    // Only the callback for available counts is filled in.
    const AccountCliFake fake{nullptr, nullptr, FeatureAvailable};
    AccountCliSetFake(&fake);
    struct Case {
        uint32_t kind, label, available;
    };
    // A kind can add up several features: kind 3 is 3 from feature 2 plus 4 from feature 44, and
    // kind 4 is 0 from feature 3 plus 1 from feature 45.
    for (const Case& c : {Case{0, 2076, 7}, Case{1, 78987, 0}, Case{2, 2077, 0}, Case{3, 2074, 7}, Case{4, 2075, 1}}) {
        EXPECT_EQ(UiAccountFeatureGetLabelId(c.kind), c.label) << c.kind;
        EXPECT_EQ(UiAccountFeatureGetAvailable(c.kind), c.available) << c.kind;
    }
    // Kind 5 is the "none" value that UiAccountFeatureGetKind returns for other features, so its
    // result must be tested before it is passed to these two.
    EXPECT_ASSERT(UiAccountFeatureGetLabelId(5), "No valid case for switch variable");
    EXPECT_ASSERT(UiAccountFeatureGetAvailable(5), "No valid case for switch variable");
    // Removes the fake before the test ends, so that later tests do not get its counts.
    AccountCliSetFake(nullptr);
    EXPECT_EQ(UiAccountFeatureGetAvailable(3), 0u) << "the empty account client";

    // Features summed under one kind also map back to it: 2 and 44 to kind 3, 3 and 45 to kind 4.
    // The last three belong to no kind.
    const std::vector<std::pair<uint32_t, uint32_t>> kinds = {{5, 0}, {36, 1}, {4, 2},  {2, 3}, {44, 3},
                                                              {3, 4}, {45, 4}, {0, 5}, {1, 5}, {132, 5}};
    for (auto [feature, kind] : kinds)
        EXPECT_EQ(UiAccountFeatureGetKind(feature), kind) << feature;
}

// The defaulted comparison is what lets whole vectors of requests be compared in one check.
struct Sent {
    uint32_t gameType, mission, territory;
    bool operator==(const Sent&) const = default;
};
// The service table holds plain function pointers, which cannot carry state, so the fakes record
// into these globals. SetUp empties them for each test.
std::vector<Sent> s_sent;
std::vector<std::string> s_order;
bool s_linked = true;

// The game type is derived from the mission, 10 giving 1 and 11 giving 2, so a request with the
// wrong mission shows in two members. The login and the request write to one shared list, which
// keeps their order.
const UiDistrictCountsServices s_fakeServices{
    [] { return s_linked; },
    [] { s_order.push_back("login"); },
    [](uint32_t mission) { return mission % 3; },
    [](uint32_t a, uint32_t b, uint32_t c) {
        s_order.push_back("request");
        s_sent.push_back({a, b, c});
    },
};

constexpr uint32_t REC_PROBE = 3;

// Runs each test with the counts initialised over the fake services and a probe frame that
// collects the broadcasts.
class UiDistrictCountsTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_sent.clear();
        s_order.clear();
        s_linked = true;
        // The fakes go in before the counts exist, so no request can reach the real client.
        UiDistrictCountsSetServices(&s_fakeServices);
        InTurn([] { UiDistrictCountsInitialize(); });
        Step();
        m_probe = frametest::MakeFrame(0, REC_PROBE);
        FrameSubscribeMsg(m_probe, UI_MSG_DISTRICT_COUNTS);
        // The message is copied out of the pointer, so the tests can look at it after the
        // broadcast has ended.
        frametest::RecOn(REC_PROBE, UI_MSG_DISTRICT_COUNTS, [this](const FrameMsgHdr*, void* msg, void*) {
            m_broadcasts.push_back(*static_cast<const UiMsgDistrictCounts*>(msg));
            return 0;
        });
    }
    void TearDown() override {
        // The counts must be destroyed after each test, since the next SetUp would otherwise
        // assert on initialising them again. The fake services stay in place until that is done.
        InTurn([] { UiDistrictCountsDestroy(); });
        Step();
        UiDistrictCountsSetServices(nullptr);
        FrameTest::TearDown();
    }
    // Plays the login server's answer for one key. The counts rise from first by one per language,
    // so language 3 of a reply starting at 100 reads 103.
    void Reply(uint32_t result, uint32_t mission, uint32_t territory, uint32_t first) {
        GcDistrictCountsRecord record{};
        record.result = result;
        record.a = mission % 3;
        record.b = mission;
        record.c = territory;
        for (uint32_t i = 0; i < GC_DISTRICT_COUNTS; ++i)
            record.counts[i] = first + i;
        std::vector<uint8_t> payload(sizeof(EventMessageHead) + sizeof record);
        const EventMessageHead head{GC_CLIENT_EVENT_DISTRICT_COUNTS, 0, uint32_t(sizeof record)};
        std::memcpy(payload.data(), &head, sizeof head);
        std::memcpy(payload.data() + sizeof head, &record, sizeof record);
        PostEvent(EVENT_MESSAGE, payload.data(), uint32_t(payload.size()));
        // Delivers the event without moving the clock. The expiry test relies on this, as it
        // measures ages to the millisecond.
        Step(0);
    }
    void Advance(uint32_t ms) { m_clock->AdvanceMs(ms); }

    FrameId m_probe = 0;
    std::vector<UiMsgDistrictCounts> m_broadcasts;
};

TEST_F(UiDistrictCountsTest, ARequestAReplyAndTheRefreshAfter31Seconds) {
    EXPECT_EQ(UiDistrictCountsGetStatus(10, 2), UI_DISTRICT_COUNTS_NONE);
    // Reading a key never asked for is a programming error, not a count of 0, so callers need a
    // request first.
    EXPECT_ASSERT(UiDistrictCountsGet(10, 2, 0), "queryRecord");
    UiDistrictCountsRequest(10, 2);
    EXPECT_EQ(s_sent, (std::vector<Sent>{{1, 10, 2}}));
    EXPECT_EQ(UiDistrictCountsGetStatus(10, 2), UI_DISTRICT_COUNTS_PRESENT) << "waiting";
    UiDistrictCountsRequest(10, 2);
    EXPECT_EQ(s_sent.size(), 1u) << "pending: nothing sent";

    Reply(0, 10, 2, 100);
    EXPECT_EQ(UiDistrictCountsGet(10, 2, 0), 100u);
    EXPECT_EQ(UiDistrictCountsGet(10, 2, 10), 110u);
    EXPECT_ASSERT(UiDistrictCountsGet(10, 2, 11), "language < marrsize(DistrictCounts::QueryRecord, districtCounts)");
    ASSERT_EQ(m_broadcasts.size(), 1u);
    EXPECT_EQ(m_broadcasts[0].mission, 10u);
    EXPECT_EQ(m_broadcasts[0].territory, 2u);

    Advance(30000);
    UiDistrictCountsRequest(10, 2);
    EXPECT_EQ(s_sent.size(), 1u) << "30 s: still fresh";
    EXPECT_EQ(UiDistrictCountsGetStatus(10, 2), UI_DISTRICT_COUNTS_PRESENT);
    // The age is now 31,000 ms, past the limit of 30,999.
    Advance(1000);
    EXPECT_EQ(UiDistrictCountsGetStatus(10, 2), UI_DISTRICT_COUNTS_STALE);
    UiDistrictCountsRequest(10, 2);
    EXPECT_EQ(s_sent.size(), 2u) << "31 s: asked again";
    EXPECT_EQ(UiDistrictCountsGet(10, 2, 3), 103u) << "the old counts stay until the reply";
}

TEST_F(UiDistrictCountsTest, RepliesGoToTheirOwnKey) {
    UiDistrictCountsRequest(10, 2);
    UiDistrictCountsRequest(10, 3);
    UiDistrictCountsRequest(11, 2);
    // The key is the pair of mission and territory: a change in either one makes a separate
    // request.
    EXPECT_EQ(s_sent, (std::vector<Sent>{{1, 10, 2}, {1, 10, 3}, {2, 11, 2}}));
    Reply(0, 10, 3, 30);
    Reply(0, 99, 9, 1);   // a key without a record: ignored
    Reply(5, 11, 2, 50);  // a failed request: the record stays pending
    EXPECT_EQ(UiDistrictCountsGet(10, 3, 1), 31u);
    // A record exists from the moment of the request, so reading it before a reply gives 0 and
    // does not assert.
    EXPECT_EQ(UiDistrictCountsGet(10, 2, 1), 0u);
    EXPECT_EQ(UiDistrictCountsGet(11, 2, 1), 0u);
    // Only the successful reply to a known key is broadcast; the unknown key and the failure stay
    // silent.
    EXPECT_EQ(m_broadcasts.size(), 1u);
    UiDistrictCountsRequest(11, 2);
    EXPECT_EQ(s_sent.size(), 3u) << "still pending after the failure";
}

TEST_F(UiDistrictCountsTest, WithoutALoginLinkAnAnonymousLoginComesFirst) {
    s_linked = false;
    UiDistrictCountsRequest(4, 1);
    EXPECT_EQ(s_order, (std::vector<std::string>{"login", "request"}));
}

TEST_F(UiDistrictCountsTest, ExpiryAndClear) {
    UiDistrictCountsRequest(1, 0);
    Reply(0, 1, 0, 5);
    UiDistrictCountsRequest(2, 0);   // never answered
    // Puts key 3 200,000 ms behind key 1, so that one expiry can drop the first and keep the
    // other.
    Advance(200000);
    UiDistrictCountsRequest(3, 0);
    Reply(0, 3, 0, 5);
    // Key 1 is now exactly 200,000 + 100,999 = 300,999 ms old, the last age that is kept.
    Advance(100999);
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsGetStatus(1, 0), UI_DISTRICT_COUNTS_STALE) << "300,999 ms: kept";
    Advance(1);
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsGetStatus(1, 0), UI_DISTRICT_COUNTS_NONE) << "older: dropped";
    EXPECT_EQ(UiDistrictCountsGetStatus(2, 0), UI_DISTRICT_COUNTS_NONE) << "a request never answered goes too";
    EXPECT_EQ(UiDistrictCountsGetStatus(3, 0), UI_DISTRICT_COUNTS_STALE);
    UiDistrictCountsRequest(2, 0);
    EXPECT_EQ(s_sent.size(), 4u) << "the dropped key can be asked again";
    UiDistrictCountsClear();
    EXPECT_EQ(UiDistrictCountsGetStatus(3, 0), UI_DISTRICT_COUNTS_NONE);
    EXPECT_EQ(UiDistrictCountsGetStatus(2, 0), UI_DISTRICT_COUNTS_NONE);
}

TEST_F(UiDistrictCountsTest, AgesAcrossTheClocksWrap) {
    // Starts 5,001 ms before the 32-bit clock returns to 0. After 10,000 ms it reads 4,999, and
    // only unsigned subtraction still gives an age of 10,000; comparing the times directly would
    // not.
    m_clock->SetTickMs(0xFFFFFFFFu - 5000);
    UiDistrictCountsRequest(7, 1);
    Reply(0, 7, 1, 1);
    Advance(10000);   // past the wrap
    EXPECT_EQ(UiDistrictCountsGetStatus(7, 1), UI_DISTRICT_COUNTS_PRESENT);
    UiDistrictCountsRequest(7, 1);
    EXPECT_EQ(s_sent.size(), 1u) << "10 s old across the wrap: fresh";
    UiDistrictCountsExpire();
    EXPECT_EQ(UiDistrictCountsGetStatus(7, 1), UI_DISTRICT_COUNTS_PRESENT) << "not expired across the wrap";
    // Together with the first 10,000 ms this makes 31,000, so the refresh also works after the
    // wrap.
    Advance(21000);
    UiDistrictCountsRequest(7, 1);
    EXPECT_EQ(s_sent.size(), 2u);
}

TEST_F(UiDistrictCountsTest, ASecondInitialiseAsserts) {
    // SetUp has already initialised the counts, so this single call is the second one.
    EXPECT_ASSERT(UiDistrictCountsInitialize(), "!DistrictCounts::s_context");
}

}  // namespace
