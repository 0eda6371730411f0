// The transaction queue on a scripted connection status: what each request
// sends and the result it ends with when its connection is found, fails,
// is lost or replaced, when it is cancelled, and when it has to wait.
#include "net/cli/gctrans.h"

#include "net/gcconn/gcconn.h"
#include "testing/zv_test.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_log;
int32_t s_status = GC_STATUS_PENDING;
uint32_t s_connId = 0;
uint32_t s_connectWaits = 0;   // Connect() calls that answer "wait" first

int32_t FakeStatus(uint32_t, uint32_t* connId) {
    *connId = s_connId;
    return s_status;
}

class CFake : public CGcTransaction {
public:
    CFake(uint32_t request, uint32_t flags) : CGcTransaction(request, flags, GC_PROTOCOL_LOGIN) {}
    int Connect() override {
        if (s_connectWaits) {
            --s_connectWaits;
            s_log.push_back("wait" + std::to_string(Request()));
            return 0;
        }
        return 1;
    }
    void Send() override { s_log.push_back("send" + std::to_string(Request()) + "@" + std::to_string(m_connId)); }
    void Complete() override { s_log.push_back("done" + std::to_string(Request()) + "=" + std::to_string(m_result)); }
};

// A script of words: "login ID" (the login connection is current with that
// id), "pending", "fail CODE" (the status is CODE), "queue N" (request N),
// "game N" (request N with the game-server flag), "answer RESULT" (the head
// gets its reply), "cancel MASK", "waits N" (Connect waits N times).
// Every word but "queue" and "game" runs the queue after it.
std::string RunScript(const std::string& script) {
    s_log.clear();
    s_status = GC_STATUS_PENDING;
    s_connId = 0;
    s_connectWaits = 0;
    std::istringstream in(script);
    std::string op;
    while (in >> op) {
        uint32_t value = 0;
        if (op != "pending")
            in >> std::hex >> value >> std::dec;
        if (op == "login") {
            s_status = 0;
            s_connId = value;
        } else if (op == "pending") {
            s_status = GC_STATUS_PENDING;
        } else if (op == "fail") {
            s_status = int32_t(value);
        } else if (op == "queue" || op == "game") {
            GcTransQueue(new CFake(value, op == "game" ? GC_TRANS_GAME_SERVER : 0));
        } else if (op == "answer") {
            CGcTransaction* head = nullptr;
            for (uint32_t id = 1; id < 1000 && !head; ++id)
                head = GcTransFindWaiting(id);
            if (head)
                GcTransComplete(head->m_id, value);
        } else if (op == "cancel") {
            GcTransCancelMatching(value);
        } else if (op == "waits") {
            s_connectWaits = value;
        } else {
            ADD_FAILURE() << op;
        }
        GcTransRunQueue();
    }
    std::string out;
    for (const std::string& line : s_log)
        out += (out.empty() ? "" : " ") + line;
    GcTransDestroyAll();
    return out;
}

TEST(GcTransQueue, ScenariosEndWithTheRightResult) {
    GcTransSetStatusProc(FakeStatus);
    struct Case {
        const char* name;
        const char* script;   // numbers in hexadecimal
        const char* log;      // in decimal
    } cases[] = {
        {"answered", "queue 3 login 5 answer 0", "send3@5 done3=0"},
        {"the server's result passes through", "queue 3 login 5 answer 1f", "send3@5 done3=31"},
        {"waits while the login server is found", "queue 3 pending pending login 9 answer 0", "send3@9 done3=0"},
        {"no login server address", "queue 3 fail 1a", "done3=26"},
        {"the login server cannot be reached", "queue 3 pending fail 3a", "done3=58"},
        {"the connection is lost after the send", "queue 3 login 5 pending", "send3@5 done3=7"},
        {"the connection is replaced after the send", "queue 3 login 5 login 6", "send3@5 done3=7"},
        {"a failure after the send is a lost connection", "queue 3 login 5 fail 3a", "send3@5 done3=7"},
        {"cancelled while waiting for its connection", "queue 3 cancel 3", "done3=1"},
        {"cancelled while waiting for its reply", "queue 3 login 5 cancel 3", "send3@5 done3=1"},
        // Only the head runs: a cancelled request behind it ends in its turn.
        {"a cancel by number spares other requests", "queue 3 queue 4 cancel 4 login 5 answer 0",
         "send3@5 done3=0 done4=1"},
        {"requests run one after the other", "login 5 queue 3 queue 3 answer 0 answer 2",
         "send3@5 done3=0 send3@5 done3=2"},
        {"a mask of -1 ends every request", "queue 3 queue b cancel ffffffff", "done3=1 done11=1"},
        {"a class mask ends only its class", "game e queue 4 cancel 40000000 login 5 answer 0",
         "done14=1 send4@5 done4=0"},
        {"a class mask never names request 0", "queue 0 cancel 40000000 login 5 answer 0", "send0@5 done0=0"},
        {"a connect that waits is no fault", "waits 2 queue 3 pending login 5 answer 0",
         "wait3 wait3 send3@5 done3=0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunScript(c.script), c.log) << c.name;
    GcTransSetStatusProc(nullptr);
}

TEST(GcTransQueue, EveryTransactionHasItsOwnIdAndAnAnswerForAnotherIsIgnored) {
    GcTransSetStatusProc(FakeStatus);
    s_log.clear();
    s_status = 0;
    s_connId = 1;
    auto* a = new CFake(3, 0);
    auto* b = new CFake(3, 0);
    EXPECT_NE(a->m_id, b->m_id);
    EXPECT_NE(a->m_id, 0u);
    GcTransQueue(a);
    GcTransQueue(b);
    GcTransRunQueue();
    EXPECT_FALSE(GcTransComplete(b->m_id, 0)) << "b waits for its connection, not for a reply";
    EXPECT_EQ(GcTransFindWaiting(a->m_id, 4), nullptr) << "a is request 3";
    EXPECT_EQ(GcTransFindWaiting(a->m_id, 3), a);
    EXPECT_TRUE(GcTransComplete(a->m_id, 0));
    GcTransRunQueue();
    EXPECT_EQ(GcTransCount(), 1u);
    GcTransDestroyAll();
    EXPECT_EQ(GcTransCount(), 0u);
    EXPECT_EQ(s_log, (std::vector<std::string>{"send3@1", "done3=0", "send3@1"})) << "a destroyed one posts nothing";
    GcTransSetStatusProc(nullptr);
}

}  // namespace
