// Portal notifications reach the game context, whatever thread the portal
// answers on, and end the log-in with the results the portal decides.
#include "net/cli/gcloginflow.h"
#include "net/cli/gcportal.h"

#include "base/rtl/log/log_testing.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "testing/zv_test.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Delivered {
    uint32_t code;
    GcPortalOutcome outcome;
    // Kept so that a test can prove on which thread the notification was handled.
    std::thread::id thread;
};

std::vector<Delivered> s_delivered;

void OnPortal(uint32_t code, const PortalNotifyRecord* record) {
    // The decision is made on arrival because the record's name pointers are valid only during
    // this call; the outcome holds its own copy of the account name.
    s_delivered.push_back({code, GcPortalDecide(code, record), std::this_thread::get_id()});
}

std::function<void()> s_portalTodo;   // run inside the next turn

void OnPortalTick(const EventInfo*, const void*) {
    if (s_portalTodo) {
        // Moved out and cleared before the call, so the function runs once and could itself leave
        // a new one for a later turn.
        auto fn = std::move(s_portalTodo);
        s_portalTodo = nullptr;
        fn();
    }
}

void StartPortal(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, OnPortalTick, 0);
    // Starts as true so that the check below proves the load wrote false.
    bool elevate = true;
    EXPECT_TRUE(GcPortalLoad(EventContextGetActive(), OnPortal, u"", &elevate));
    EXPECT_FALSE(elevate);
}

const char16_t* const kOne[] = {u"Hero One"};
const char16_t* const kTwo[] = {u"First", u"Second"};
// Together the scripted accounts cover one, no and two game accounts, the three ways the account
// list can be decided.
const PortalScriptAccount kPortalAccounts[] = {
    {u"one@example.com", u"secret one", kOne, 1},
    {u"none@example.com", u"secret none", nullptr, 0},
    {u"two@example.com", u"secret two", kTwo, 2},
};

class GcPortal : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is static and outlives each test, so leftovers would satisfy Await too early.
        s_delivered.clear();
        m_script = PortalScript{kPortalAccounts, 3, {}, {}};
        // The portal gets a pointer to the script, which is why the script is a member of the
        // fixture and is withdrawn only at the end of TearDown, after the unload.
        PortalSetScript(&m_script);
        // Switched on before the context exists and reset after its last turn, so the test's own
        // thread runs the turns.
        m_mode = std::make_unique<EventManualMode>();
        EventContextCreate(StartPortal, 0, nullptr);
        // The first turn runs StartPortal, which loads the portal on the game context before a
        // test sends its first request.
        ASSERT_TRUE(EventTestRunTurn());
    }
    void TearDown() override {
        // On the game context, as the client's shutdown runs it.
        s_portalTodo = [] { GcPortalUnload(); };
        // This turn's tick picks up the unload set just above.
        EventTestRunTurn();
        EXPECT_FALSE(GcPortalIsReady());
        m_mode.reset();
        PortalSetScript(nullptr);
    }
    // Turns until n notifications arrived (the portal answers for real).
    bool Await(size_t n) {
        // Up to 20000 turns with a 1 ms pause each, so a notification that never comes fails the
        // test after 20 seconds or more instead of hanging it.
        for (int i = 0; i < 20000 && s_delivered.size() < n; ++i) {
            EventTestRunTurn();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s_delivered.size() >= n;
    }
    PortalScript m_script;
    std::unique_ptr<EventManualMode> m_mode;
};

TEST_F(GcPortal, ALogInRunsOnTheGameContextToTheToken) {
    LogCapture log;
    // Each request is sent only after the outcome of the one before has named it as the next step:
    // log in, list the accounts, request the token.
    PortalLogin(u"one@example.com", u"secret one", GcPortalLanguageCode(0));
    ASSERT_TRUE(Await(1));
    EXPECT_EQ(s_delivered[0].outcome.next, GC_PORTAL_NEXT_LIST_ACCOUNTS);
    PortalListGameAccounts(u"zv1");
    ASSERT_TRUE(Await(2));
    EXPECT_EQ(s_delivered[1].outcome.next, GC_PORTAL_NEXT_REQUEST_TOKEN);
    EXPECT_EQ(std::u16string(s_delivered[1].outcome.account), u"Hero One");
    PortalRequestGameToken(u"zv1");
    ASSERT_TRUE(Await(3));
    EXPECT_EQ(s_delivered[2].outcome.next, GC_PORTAL_NEXT_LOG_IN);
    uint8_t userId[PORTAL_ID_BYTES], token[PORTAL_ID_BYTES];
    // The expected token is built from the same account and game code, then compared byte for byte
    // with the one that crossed in the event.
    PortalMakeUserId(u"one@example.com", userId);
    PortalMakeToken(userId, u"zv1", token);
    EXPECT_EQ(std::memcmp(s_delivered[2].outcome.token, token, PORTAL_ID_BYTES), 0);
    // Would fail if the portal's callback called the proc directly on its own thread.
    for (const Delivered& d : s_delivered)
        EXPECT_EQ(d.thread, std::this_thread::get_id());   // the thread that runs the game context
    EXPECT_TRUE(log.Saw(u"Portal login success"));
    // Each scripted password starts with this word, so one search covers them all.
    for (const std::u16string& line : log.Texts())
        EXPECT_EQ(line.find(u"secret"), std::u16string::npos);   // never the password
}

TEST_F(GcPortal, PortalFailuresGiveTheirResults) {
    struct Case {
        const char16_t* account;
        const char16_t* password;
        uint32_t result;
    } cases[] = {
        {u"one@example.com", u"wrong", GC_RESULT_PORTAL_BAD_CREDENTIALS},
        {u"none@example.com", u"secret none", GC_RESULT_NO_GAME_ACCOUNT},
        {u"two@example.com", u"secret two", GC_RESULT_TOO_MANY_GAME_ACCOUNTS},
    };
    for (const Case& c : cases) {
        // The first three letters of the account label the case: one, non or two.
        SCOPED_TRACE(std::string(c.account, c.account + 3));
        // Makes Await count from zero again for this case.
        s_delivered.clear();
        PortalLogin(c.account, c.password, nullptr);
        ASSERT_TRUE(Await(1));
        // A wrong password already fails at the log-in, after one notification. The other two
        // cases pass it and fail on the account list, so they need a second one.
        if (s_delivered[0].outcome.next == GC_PORTAL_NEXT_LIST_ACCOUNTS) {
            PortalListGameAccounts(u"zv1");
            ASSERT_TRUE(Await(2));
        }
        EXPECT_EQ(s_delivered.back().outcome.next, GC_PORTAL_NEXT_FAIL);
        EXPECT_EQ(s_delivered.back().outcome.result, c.result);
        if (c.result == GC_RESULT_TOO_MANY_GAME_ACCOUNTS) {
            // What the user chooses from.
            PortalGameAccountList list{};
            GcGetPortalGameAccounts(&list);
            ASSERT_EQ(list.count, 2u);
            EXPECT_EQ(std::u16string(list.names[0]), u"First");
            EXPECT_EQ(std::u16string(list.names[1]), u"Second");
        }
    }
}

// Calls the decision directly, with no portal or event context, so codes and errors the script
// does not produce can be tried too.
TEST(GcPortalDecide, EveryCodeHasItsResult) {
    const char16_t* one[] = {u"Only"};
    struct Case {
        uint32_t code;
        uint16_t error;
        uint32_t count;
        GcPortalNext next;
        uint32_t result;
    } cases[] = {
        {PORTAL_NOTIFY_LOGIN, 42, 0, GC_PORTAL_NEXT_FAIL, 242},
        {PORTAL_NOTIFY_LOGIN, 7, 0, GC_PORTAL_NEXT_FAIL, 7},
        {PORTAL_NOTIFY_VALUE, 0, 0, GC_PORTAL_NEXT_VALUE, 0},
        {PORTAL_NOTIFY_GAME_TOKEN, 42, 0, GC_PORTAL_NEXT_FAIL, 242},
        {PORTAL_NOTIFY_GAME_ACCOUNTS, 3, 0, GC_PORTAL_NEXT_FAIL, 249},
        {PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 0, GC_PORTAL_NEXT_FAIL, 244},
        {PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 5, GC_PORTAL_NEXT_FAIL, 245},
        {PORTAL_NOTIFY_GAME_ACCOUNTS, 0, 1, GC_PORTAL_NEXT_REQUEST_TOKEN, 0},
        {5, 0, 0, GC_PORTAL_NEXT_FAIL, 243},
        {PORTAL_NOTIFY_IGNORED, 0, 0, GC_PORTAL_NEXT_NONE, 0},
        {16, 0, 0, GC_PORTAL_NEXT_FAIL, 243},
        {99, 0, 0, GC_PORTAL_NEXT_FAIL, 243},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PortalNotifyRecord record{};
        record.error = c.error;
        // Set in every case, though only the value outcome is expected to carry it on.
        record.value = 1234;
        record.accountCount = c.count;
        // Names are given only for a single account, the one case that reads them; with five
        // accounts the count alone decides.
        record.accountNames = c.count == 1 ? one : nullptr;
        GcPortalOutcome out = GcPortalDecide(c.code, &record);
        EXPECT_EQ(out.next, c.next);
        EXPECT_EQ(out.result, c.result);
        if (c.next == GC_PORTAL_NEXT_VALUE) {
            EXPECT_EQ(out.value, 1234u);
        }
    }
    // Codes 5, 16 and 99 from the table above: the first name, the last name and a code beyond
    // both.
    EXPECT_TRUE(log.Saw(u"PORTAL_NOTIFY_MIGRATE_ACCOUNT"));
    EXPECT_TRUE(log.Saw(u"PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"));
    EXPECT_TRUE(log.Saw(u"PORTAL_NOTIFY_UNKNOWN_CODE"));
    EXPECT_EQ(GcPortalLanguageCode(7), std::u16string(u"zh-Hans"));
    // 11 is the first index past the eleven codes.
    EXPECT_EQ(GcPortalLanguageCode(11), nullptr);
}

TEST(GcPortalUnload, IsSafeWithoutALoad) {
    // Called twice: neither the missing load nor an earlier unload may matter.
    GcPortalUnload();
    GcPortalUnload();
    EXPECT_FALSE(GcPortalIsReady());
}

}  // namespace
