// The account content list as a frame over a scripted account: the lists'
// entries, the store or billing text by the kind of account, and the
// play-time reply of a timed-play account at any length.
#include "ui/account/edit/actedit.h"

#include "core/endian/endian.h"
#include "engine/controls/ctl_test_util.h"
#include "engine/frame/frame_posted.h"
#include "engine/event/event.h"
#include "engine/text/text_testing.h"
#include "net/cli/gctrans.h"
#include "ui/account/elements/actelements.h"

#include <memory>
#include <vector>

namespace {

// Runs the content list as a real frame against a scripted account and counts the items that end
// up in its lists. The service table's functions read and write the one global s_ed, so a test
// sets its fields before Open, which is when the frame reads the account. Replies take the client
// event path: they are posted in the game context's turn and reach the frame through later steps.
// SetUp resets the script and installs the table, and TearDown removes both it and the event
// context.
struct EdAccount {
    // With these defaults the major list gets one entry, which the first test expects.
    uint64_t a = 0x1, b = 0x1;
    uint32_t kind = 0;
    uint32_t requests = 0;
    std::vector<uint32_t> urls;
};
EdAccount s_ed;

// The table holds plain function pointers, so the lambdas cannot capture; that is why the script
// is a global.
ActEditServices EdServices() {
    ActEditServices s{};
    s.homeRegion = [] { return 0u; };
    s.accessA = [] { return s_ed.a; };
    s.accessB = [] { return s_ed.b; };
    s.accountKind = [] { return s_ed.kind; };
    // Product 2 counts as bought three times and other products as not bought.
    s.purchaseCount = [](uint32_t product) { return product == 2 ? 3u : 0u; };
    s.requestContent = [] { ++s_ed.requests; };
    s.openUrlById = [](uint32_t id) { s_ed.urls.push_back(id); };
    return s;
}

class ActEdContentTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ed = EdAccount{};
        m_services = EdServices();
        ActEditSetServices(&m_services);
        // The banners draw untinted here: the graphics stand-in has no texture adjustment.
        const ActElementServices elements{nullptr, nullptr, [](HGrTexture, float, float, float, float, float) {}};
        ActElementsSetServices(&elements);
        m_strings = std::make_unique<CTextSourceFake>();
        m_strings->SetFallback(u"Text");
        // The client core's events reach the game context.
        InTurn([this] {
            // Made within the game turn, and released within one in TearDown.
            m_gameStrings = std::make_unique<CTextSourceFake>();
            m_gameStrings->SetFallback(u"Text");
            GcClientEventSetContext(EventContextGetActive());
        });
        Step();
    }
    void TearDown() override {
        // The frame goes first, while the table and text sources it was built with are still in
        // place.
        if (m_content && FrameIsValid(m_content))
            FrameDestroy(m_content);
        Step();
        ActEditSetServices(nullptr);
        InTurn([this] {
            GcClientEventSetContext(nullptr);
            m_gameStrings.reset();
        });
        Step();
        ActElementsSetServices(nullptr);
        m_strings.reset();
        CtlTest::TearDown();
    }
    void Open() {
        m_content = FrameCreate(m_parent, 0, 24, ActEdContentProc, 0, u"Content");
        // The same 620 by 300 the content form is registered with.
        FrameSetRect(m_content, {0, 0}, {620, 300});
        Step();
    }
    void Reply(const std::vector<uint8_t>& record) {
        // The lambda takes its own copy of the record. The post happens in the game turn, and the
        // steps after it carry it to the frame.
        InTurn([record] { GcClientEventPost(ACT_EVENT_ACCOUNT_CONTENT, record.data(), uint32_t(record.size())); });
        Step();
        Step();
    }
    uint32_t Major() const { return ActEdContentGetEntryCount(m_content, ACT_CONTENT_CHILD_LIST_MAJOR); }
    uint32_t Minor() const { return ActEdContentGetEntryCount(m_content, ACT_CONTENT_CHILD_LIST_MINOR); }

    ActEditServices m_services{};
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_gameStrings;
    FrameId m_content = 0;
};

// Builds a 12-byte head, with minutes at 4 and the count at 8, then 8 bytes per entry. count and
// entries are separate so that the head can claim more than follows: three entries make 36 bytes
// whatever count says.
std::vector<uint8_t> PlayTimeRecord(uint32_t minutes, uint32_t count, uint32_t entries) {
    std::vector<uint8_t> r(12 + 8 * entries);
    EndianStore32(&r[4], minutes);
    EndianStore32(&r[8], count);
    for (uint32_t i = 0; i < entries; ++i) {
        EndianStore32(&r[12 + 8 * i], i + 1);
        EndianStore32(&r[16 + 8 * i], 1);
    }
    return r;
}

TEST_F(ActEdContentTest, ListsTheOwnedCampaignAndThePurchases) {
    Open();
    ASSERT_TRUE(m_content);
    // Campaign 1 owned, slots bought three times.
    EXPECT_EQ(Major(), 1u);
    // Three purchases of one product make one entry, not three.
    EXPECT_EQ(Minor(), 1u);
    EXPECT_NE(FrameGetChild(m_content, ACT_CONTENT_CHILD_TEXT_STORE), 0u);
    EXPECT_EQ(FrameGetChild(m_content, ACT_CONTENT_CHILD_BILLING), 0u);
    EXPECT_EQ(s_ed.requests, 0u);
}

TEST_F(ActEdContentTest, BilledAccountsGetTheBillingText) {
    s_ed.kind = 12;
    Open();
    EXPECT_EQ(FrameGetChild(m_content, ACT_CONTENT_CHILD_TEXT_STORE), 0u);
    EXPECT_NE(FrameGetChild(m_content, ACT_CONTENT_CHILD_BILLING), 0u);
}

TEST_F(ActEdContentTest, TimedPlayAsksAndTakesOnlyWhatTheReplyHolds) {
    // Sets bit 62 of the first word and clears the rest, so no feature fills the major list before
    // the reply.
    s_ed.a = uint64_t(0x40000000) << 32;
    s_ed.b = 0;
    Open();
    EXPECT_EQ(s_ed.requests, 1u);
    EXPECT_EQ(Major(), 0u) << "the major list waits for the reply";
    // The count says 1000; the record holds three entries.
    Reply(PlayTimeRecord(30, 1000, 3));
    // The three entries present plus one more line; the claimed 1000 is not followed.
    EXPECT_EQ(Major(), 4u);
    // Unsubscribed: a second reply changes nothing.
    Reply(PlayTimeRecord(30, 2, 2));
    EXPECT_EQ(Major(), 4u);
}

TEST_F(ActEdContentTest, AShortOrFailedReplyAddsNothing) {
    s_ed.a = uint64_t(0x40000000) << 32;
    Open();
    const uint32_t before = Major();
    // The second word keeps its default 1 here, so one entry stands before the reply.
    EXPECT_EQ(before, 1u);
    // Five bytes end inside the 12-byte head, before the minutes are complete.
    Reply(std::vector<uint8_t>(5, 0xFF));
    EXPECT_EQ(Major(), before);
}

}  // namespace
