// The portal stand-in: the scripted service's answers for each kind of
// account and each failing step, from a thread of its own.
#include "sys/portal/portal.h"

#include "testing/zv_test.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Seen {
    uint32_t code;
    PortalNotifyRecord record;
    std::vector<std::u16string> names;
    std::thread::id thread;
};

std::mutex s_lock;
std::condition_variable s_wake;
std::vector<Seen> s_seen;

void Notify(uint32_t code, uint32_t, const PortalNotifyRecord* record) {
    Seen seen{code, *record, {}, std::this_thread::get_id()};
    for (uint32_t k = 0; k < record->accountCount; ++k)
        seen.names.push_back(record->accountNames[k]);
    seen.record.accountNames = nullptr;
    std::lock_guard<std::mutex> hold(s_lock);
    s_seen.push_back(seen);
    s_wake.notify_all();
}

Seen Next() {
    std::unique_lock<std::mutex> hold(s_lock);
    EXPECT_TRUE(s_wake.wait_for(hold, std::chrono::seconds(20), [] { return !s_seen.empty(); }));
    if (s_seen.empty())
        return Seen{~0u, {}, {}, {}};
    Seen seen = s_seen.front();
    s_seen.erase(s_seen.begin());
    return seen;
}

const char16_t* const kOne[] = {u"Hero One"};
const char16_t* const kMany[] = {u"First", u"Second", u"Third"};
const PortalScriptAccount kAccounts[] = {
    {u"one@example.com", u"pass one", kOne, 1},
    {u"none@example.com", u"pass none", nullptr, 0},
    {u"many@example.com", u"pass many", kMany, 3},
};

class Portal : public ::testing::Test {
protected:
    void SetUp() override {
        s_seen.clear();
        m_script = PortalScript{kAccounts, 3, {}, {}};
        PortalSetScript(&m_script);
        PortalInitialize(6112);
        PortalRegisterNotify(Notify, 0);
    }
    void TearDown() override {
        PortalDestroy();
        PortalSetScript(nullptr);
    }
    PortalScript m_script;
};

TEST_F(Portal, ALogInWithOneGameAccountEndsWithATokenThePeerCanCheck) {
    PortalLogin(u"one@example.com", u"pass one", u"en");
    Seen login = Next();
    EXPECT_EQ(login.code, PORTAL_NOTIFY_LOGIN);
    EXPECT_EQ(login.record.error, 0);
    EXPECT_NE(login.thread, std::this_thread::get_id());   // the library's own thread
    PortalListGameAccounts(u"zv1");
    Seen list = Next();
    EXPECT_EQ(list.code, PORTAL_NOTIFY_GAME_ACCOUNTS);
    EXPECT_EQ(list.record.accountCount, 1u);
    EXPECT_EQ(list.names, std::vector<std::u16string>{u"Hero One"});
    PortalRequestGameToken(u"zv1");
    Seen token = Next();
    EXPECT_EQ(token.code, PORTAL_NOTIFY_GAME_TOKEN);
    EXPECT_EQ(token.record.error, 0);
    uint8_t userId[PORTAL_ID_BYTES], expected[PORTAL_ID_BYTES];
    PortalMakeUserId(u"one@example.com", userId);
    EXPECT_EQ(std::memcmp(PortalGetUserId(), userId, PORTAL_ID_BYTES), 0);
    PortalMakeToken(userId, u"zv1", expected);
    EXPECT_EQ(std::memcmp(token.record.token, expected, PORTAL_ID_BYTES), 0);
    // Another account, another product: other ids.
    uint8_t other[PORTAL_ID_BYTES];
    PortalMakeToken(userId, u"zv2", other);
    EXPECT_NE(std::memcmp(other, expected, PORTAL_ID_BYTES), 0);
}

TEST_F(Portal, TheGameAccountListComesForNoneOneOrSeveral) {
    struct Case {
        const char16_t* account;
        const char16_t* password;
        uint32_t count;
    } cases[] = {{u"none@example.com", u"pass none", 0}, {u"many@example.com", u"pass many", 3}};
    for (const Case& c : cases) {
        PortalLogin(c.account, c.password, nullptr);
        EXPECT_EQ(Next().record.error, 0);
        PortalListGameAccounts(u"zv1");
        Seen list = Next();
        EXPECT_EQ(list.record.accountCount, c.count);
        PortalGameAccountList accounts;
        PortalGetGameAccountList(&accounts);
        ASSERT_EQ(accounts.count, c.count);
        if (c.count == 3) {
            EXPECT_EQ(std::u16string(accounts.names[2]), u"Third");
        }
    }
}

TEST_F(Portal, WrongCredentialsAndScriptedErrorsFailTheirStep) {
    PortalLogin(u"one@example.com", u"wrong", u"en");
    EXPECT_EQ(Next().record.error, PORTAL_ERROR_BAD_CREDENTIALS);
    PortalLogin(u"nobody@example.com", u"pass one", u"en");
    EXPECT_EQ(Next().record.error, PORTAL_ERROR_BAD_CREDENTIALS);
    PortalRequestGameToken(u"zv1");   // not logged in
    Seen token = Next();
    EXPECT_NE(token.record.error, 0);
    EXPECT_EQ(token.record.token[0] | token.record.token[15], 0);

    for (uint32_t step = 0; step < PORTAL_STEPS; ++step) {
        SCOPED_TRACE(step);
        m_script.errors[0] = m_script.errors[1] = m_script.errors[2] = 0;
        m_script.errors[step] = uint16_t(50 + step);
        PortalSetScript(&m_script);
        PortalLogin(u"one@example.com", u"pass one", u"en");
        Seen login = Next();
        EXPECT_EQ(login.record.error, step == PORTAL_STEP_LOGIN ? 50 : 0);
        PortalListGameAccounts(u"zv1");
        EXPECT_EQ(Next().record.error, step == PORTAL_STEP_LOGIN ? PORTAL_ERROR_BAD_CREDENTIALS
                                       : step == PORTAL_STEP_ACCOUNTS ? 51 : 0);
        PortalRequestGameToken(u"zv1");
        EXPECT_EQ(Next().record.error, step == PORTAL_STEP_LOGIN ? PORTAL_ERROR_BAD_CREDENTIALS
                                       : step == PORTAL_STEP_TOKEN ? 52 : 0);
    }
}

TEST_F(Portal, ACancelDropsAnAnswerStillDelayed) {
    m_script.delayMs[PORTAL_STEP_LOGIN] = 60000;
    PortalSetScript(&m_script);
    PortalLogin(u"one@example.com", u"pass one", u"en");
    PortalCancelLogin();
    m_script.delayMs[PORTAL_STEP_LOGIN] = 0;
    PortalSetScript(&m_script);
    PortalLogin(u"many@example.com", u"pass many", u"en");
    Seen login = Next();
    EXPECT_EQ(login.code, PORTAL_NOTIFY_LOGIN);
    std::lock_guard<std::mutex> hold(s_lock);
    EXPECT_TRUE(s_seen.empty());   // the cancelled answer never comes
    EXPECT_EQ(PortalLoginSecondaryAuth(nullptr, 7), 7u);
}

TEST_F(Portal, AnAccountWithAnAccessCodeLogsInOnlyWithTheRightCode) {
    PortalSetAccessCode(u"one@example.com", 4, u"12345678");
    struct Case {
        const char* name;
        const char16_t* code;
        uint16_t error;
    };
    const Case cases[] = {{"right", u"12345678", 0}, {"wrong", u"87654321", PORTAL_ERROR_BAD_CREDENTIALS},
                          {"none", nullptr, PORTAL_ERROR_BAD_CREDENTIALS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalLogin(u"one@example.com", u"pass one", u"en");
        Seen ask = Next();
        EXPECT_EQ(ask.code, PORTAL_NOTIFY_VALUE);
        EXPECT_EQ(ask.record.value, 4u);
        EXPECT_EQ(PortalLoginSecondaryAuth(const_cast<char16_t*>(c.code), 1), 1u);
        Seen login = Next();
        EXPECT_EQ(login.code, PORTAL_NOTIFY_LOGIN);
        EXPECT_EQ(login.record.error, c.error);
        PortalRequestGameToken(u"zv1");
        EXPECT_EQ(Next().record.error, c.error ? PORTAL_ERROR_BAD_CREDENTIALS : 0);
    }
    // Accounts without a code are not asked.
    PortalLogin(u"many@example.com", u"pass many", u"en");
    EXPECT_EQ(Next().code, PORTAL_NOTIFY_LOGIN);
}

}  // namespace
