// The agent model's test fixture: a property context of its own (so its
// agent context starts empty), an open field map made current, the world
// bounds set from it, and a recording definition whose notifications the
// tests read. Agents are made in both worlds as the server's creation
// message makes them.
#pragma once

#include "base/rtl/context/prop_testing.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentcontext.h"
#include "engine/agent/agentobject.h"
#include "engine/map/map.h"
#include "engine/map/testing/mapfield_testing.h"

#include "testing/zv_test.h"

#include <memory>
#include <vector>

struct AgentSeen {
    uint32_t code;
    AgentId agent;
    AgentId other;
    uint32_t value;
    uint32_t time;   // the predicted world's clock
};

class AgentFixture : public PropContextTest {
protected:
    void SetUp() override { SetUpField({}); }
    void TearDown() override {
        AgentClearAll(1);
        m_field.reset();
        PropContextTest::TearDown();
        s_seen = nullptr;
    }

    void SetUpField(const MapTestFieldDesc& desc) {
        PropContextTest::SetUp();
        m_field = std::make_unique<CMapTestField>(desc);
        ASSERT_TRUE(m_field->Loaded());
        CRect rect;
        MapGetRect(&rect);
        AgentSetWorldBounds(rect.x0, rect.y0, rect.x1, rect.y1);
        s_seen = &m_seen;
        for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
            AgentRegisterDef(def, Factory);
    }

    static void Notify(const AgentNotification& n) {
        if (s_seen) {
            s_seen->push_back({n.code, n.targetAgent, n.otherAgent, n.value,
                               AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time()});
        }
    }
    static void Factory(AgentId agent, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
        *func = Notify;
        *object = reinterpret_cast<void*>(uintptr_t(0x1000 + agent));
    }

    static AgentCreateParams Params(AgentId id, float x, float y, float speed = 100, float radius = 20,
                                    uint32_t flags = AGENT_FLAG_SOLID, uint32_t def = 1) {
        AgentCreateParams p;
        p.agent = id;
        p.agentDef = def;
        p.flags = flags;
        p.position = {{x, y}, 0, 0};
        p.facing = 1;
        p.maxSpeed = speed;
        p.moveSpeed = 1;
        p.boundingRadius = radius;
        return p;
    }
    // Both copies, at each world's clock.
    void Create(const AgentCreateParams& p) {
        new CAgent(WORLD_SYNC, p);
        AgentCreateParams q = p;
        q.segmentStartMs = AgentGetContext()->world[WORLD_PREDICTED].timerQueue.Time();
        new CAgent(WORLD_PREDICTED, q);
    }
    static CAgent* Server(AgentId id) { return AgentFindCopy(WORLD_SYNC, id); }
    static CAgent* Predicted(AgentId id) { return AgentFindCopy(WORLD_PREDICTED, id); }
    // Destroys both copies as the server's removal does.
    static void Destroy(AgentId id) {
        Server(id)->Destroy();
        Predicted(id)->Destroy();
    }
    std::vector<uint32_t> Codes() const {
        std::vector<uint32_t> codes;
        for (const AgentSeen& s : m_seen)
            codes.push_back(s.code);
        return codes;
    }
    // The seen notifications of one kind.
    std::vector<AgentSeen> Seen(uint32_t code) const {
        std::vector<AgentSeen> out;
        for (const AgentSeen& s : m_seen)
            if (s.code == code)
                out.push_back(s);
        return out;
    }

    std::unique_ptr<CMapTestField> m_field;
    std::vector<AgentSeen> m_seen;
    static inline std::vector<AgentSeen>* s_seen = nullptr;
};
