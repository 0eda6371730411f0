/*
 * Tests the notification queue through real agents: the order across runs, what a record contains,
 * and deletion after a removal. The fixture class routes definition 2 through a callback that can
 * also call a per-test hook, which lets a test act or look around in the middle of a delivery.
 * Tests create agents, set the hook, then run the queue directly or by advancing the predicted
 * world by 0 ms.
 */
#include "engine/agent/agent_fixture.h"

#include <functional>

namespace {

class AgentNotify : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // The hook is static and outlives a test, and its lambdas may capture a test's locals by
        // reference, so it is emptied both before and after each test.
        s_hook = nullptr;
        AgentRegisterDef(2, HookFactory);
    }
    void TearDown() override {
        s_hook = nullptr;
        AgentFixture::TearDown();
    }
    static void HookNotify(const AgentNotification& n) {
        Notify(n);
        if (s_hook)
            s_hook(n);
    }
    // The object encodes the agent id, so agent 1 gets 0x2001 and a test can tell whose object it
    // received. Radii and masks stay at the zeros the constructor passes in, which its asserts on
    // the radii require.
    static void HookFactory(AgentId agent, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*,
                            uint32_t*) {
        *func = HookNotify;
        *object = reinterpret_cast<void*>(uintptr_t(0x2000 + agent));
    }
    static inline std::function<void(const AgentNotification&)> s_hook;
};

// What a callback queues waits for the next run, and that run delivers it
// before anything newer.
TEST_F(AgentNotify, CallbacksQueueIntoTheNextRun) {
    CAgentNotifyQueue& queue = AgentGetContext()->notifyQueue;
    Create(Params(1, 0, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    Create(Params(2, 500, 0, 100, 20, AGENT_FLAG_SOLID, 1));
    // The create notifications of both agents are still waiting here, so the hook sees them.
    // Changing agent 2's token during agent 1's delivery queues a team notification from inside a
    // callback.
    s_hook = [](const AgentNotification& n) {
        if (n.code == NOTIFY_CREATE && n.targetAgent == 1)
            AgentFindCopy(WORLD_PREDICTED, 2)->SetTeamToken(77);
    };
    queue.Run();
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_CREATE}));
    EXPECT_FALSE(queue.IsEmpty());
    Predicted(1)->SetTeamToken(5);   // newer: delivered after the waiting one
    queue.Run();
    // Stops the test on a wrong count, since the lines below index up to element 3.
    ASSERT_EQ(m_seen.size(), 4u);
    EXPECT_EQ(m_seen[2].agent, 2u);
    EXPECT_EQ(m_seen[2].value, 77u);
    EXPECT_EQ(m_seen[3].agent, 1u);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(AgentNotify, RecordsCarryBothAgentsDefinitionsAndObjects) {
    AgentNotification last{};
    // Each delivery overwrites last, so after the run it holds the arrival, which was queued
    // behind the two creations.
    s_hook = [&last](const AgentNotification& n) { last = n; };
    Create(Params(1, 0, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    Create(Params(2, 300, 0, 100, 20, AGENT_FLAG_SOLID, 3));
    AgentGetContext()->notifyQueue.Queue(NOTIFY_ARRIVED, Predicted(1), Predicted(2), 99);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_EQ(last.code, NOTIFY_ARRIVED);
    EXPECT_EQ(last.targetAgent, 1u);
    EXPECT_EQ(last.targetDef, 2u);
    EXPECT_EQ(last.targetObject, reinterpret_cast<void*>(uintptr_t(0x2001)));
    EXPECT_EQ(last.otherAgent, 2u);
    EXPECT_EQ(last.otherDef, 3u);
    // Agent 2 has definition 3, which does not use HookFactory, hence 0x1002 and not 0x2002.
    EXPECT_EQ(last.otherObject, reinterpret_cast<void*>(uintptr_t(0x1002)));
    EXPECT_EQ(last.value, 99u);
}

// Deletion belongs to the queue: a removal's callback still finds both
// copies, which are gone when it returns; notifications naming an agent
// whose server copy is being destroyed are dropped.
TEST_F(AgentNotify, RemovalDeletesBothCopiesAfterItsCallback) {
    Create(Params(1, 0, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    Create(Params(2, 300, 0, 100, 20, AGENT_FLAG_SOLID, 2));
    // Delivers the creations before the hook is set, leaving the removal as the next thing queued.
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    bool sawCopies = false;
    s_hook = [&sawCopies](const AgentNotification& n) {
        if (n.code == NOTIFY_REMOVE)
            sawCopies = AgentFindCopy(WORLD_SYNC, n.targetAgent) && AgentFindCopy(WORLD_PREDICTED, n.targetAgent) &&
                        !AgentIsActive(n.targetAgent);
    };
    Destroy(1);
    CAgentNotifyQueue& queue = AgentGetContext()->notifyQueue;
    // Agent 1 is being destroyed and appears once as target and once as other; either place must
    // be enough to drop the record.
    struct Case {
        const char* name;
        CAgent* target;
        CAgent* other;
    } dropped[] = {{"target", Predicted(1), nullptr}, {"other", Predicted(2), Predicted(1)}};
    for (const Case& c : dropped)
        queue.Queue(NOTIFY_HALTED, c.target, c.other, 1);
    // The counterpart that must get through: it names only agent 2, and its value 2 tells it from
    // the dropped ones, which carry 1.
    queue.Queue(NOTIFY_HALTED, Predicted(2), nullptr, 2);
    AgentWorldAdvance(WORLD_PREDICTED, 0);
    EXPECT_TRUE(sawCopies);
    EXPECT_FALSE(Predicted(1));
    EXPECT_FALSE(Server(1));
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{NOTIFY_CREATE, NOTIFY_CREATE, NOTIFY_REMOVE, NOTIFY_HALTED}));
    EXPECT_EQ(m_seen.back().value, 2u);
    uint32_t def = 0;
    void* object = nullptr;
    EXPECT_EQ(AgentGetDefObject(1, &def, &object), 0u);
    // The entries never shrink, so Entry still returns a pointer for agent 1, with a null callback
    // in it.
    EXPECT_EQ(queue.Entry(1)->func, nullptr) << "the entry is cleared with the agent";
    EXPECT_ASSERT(queue.Register(0, HookNotify, nullptr), "agent");
    EXPECT_ASSERT(queue.Register(3, nullptr, nullptr), "func");
}

}  // namespace
