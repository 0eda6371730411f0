// The agent views' test fixture: the agent model's fixture (a property
// context, an open field map, agents made as the server makes them) with
// the views started over it, the ground the views stand on replaceable by
// a plane of the test's, and the views' messages to the windows recorded.
#pragma once

#include "base/rtl/context/clienttime.h"
#include "engine/agent/agent_fixture.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"
#include "engine/gr/textures/grfilelayer_testing.h"

#include <cstring>
#include <vector>

// A view that draws its model (when it has one) as the views do.
class CAvTestView : public CAgentView {
public:
    CAvTestView(AgentId agent, uint32_t type = AV_TYPE_CHARACTER) : CAgentView(agent, type) {}
    bool Render(bool culled, float dt, TArray<HGrModel>* meshes) override {
        ++renders;
        lastCulled = culled;
        if (culled)
            return false;
        UpdateFade();
        if (!m_model)
            return false;
        const uint32_t before = meshes->Count();
        ModelAnimate(m_model, dt, meshes, 0);
        for (uint32_t i = before; i < meshes->Count(); ++i)
            (*meshes)[i] = HandleDuplicate((*meshes)[i]);
        m_flags |= AV_FLAG_ANIMATED;
        return meshes->Count() > before;
    }
    void GetLabel(AvLabelInfo* info, AvLabelExtra* extra) override {
        if (info)
            *info = {label, 0, 0xFFFFFFFF, 0x80FFFFFF, 7};
        if (extra)
            *extra = {{11, 12, 13, 14, 15}};
    }
    void FlushActions() override { ++flushes; }
    uint32_t MatchFlags(uint32_t mask, float* priority) override {
        const uint32_t match = CAgentView::MatchFlags(mask, priority);
        if (priority)
            *priority = this->priority;
        return match;
    }
    using CAgentView::ComputeOrientation;
    using CAgentView::UpdateFacing;
    void SetFacingNow(float facing, CVector2 dir) {
        m_facing = facing;
        m_dir = dir;
    }
    void SetBounds(float radius, float height) {
        m_bounds[1][0] = radius;
        m_bounds[1][1] = height;
    }
    void SetPos(const CVector3& pos) { m_pos = pos; }
    void SetFlagsRaw(uint32_t flags) { m_flags = flags; }

    const char16_t* label = u"\x0101";
    uint32_t renders = 0, flushes = 0;
    bool lastCulled = false;
    float priority = 0;
};

struct AvSentMsg {
    uint32_t id;
    uintptr_t value;                // the agent id for a hide
    std::vector<uint32_t> words;    // the record's fields (pointers as 0/1)
};

class AvViewFixture : public AgentFixture {
protected:
    void SetUp() override {
        // The event system's context slot, which the frame system brings
        // along, needs the worker layer's idle list.
        GrTestingStartFileLayer();
        // A field of 12,288 units a side: the cycle's and the fade's
        // distances fit on it.
        MapTestFieldDesc field;
        field.chunks = 4;
        SetUpField(field);
        // The map's loading starts the contexts' clocks, which the
        // animation data's purge reads.
        const uint64_t start = TimeSecondsToFileTime(3600);
        TimeSetRealTime(uint32_t(start), uint32_t(start >> 32), 1000);
        s_sent = &m_sent;
        s_slope = {0, 0};
        s_groundZ = 0;
        s_groundFails = false;
        s_groundQueries = 0;
        AvSetBroadcast(Record);
        AvSetGroundQuery(Ground);
        g_avHooks = {};
        AvInit();
        AvSetCamera({0, 0, -1000}, {0, 0, 0});
    }
    void TearDown() override {
        AvShutdown();
        ManagerShutdown();
        g_avHooks = {};
        AvSetBroadcast(nullptr);
        AvSetGroundQuery(nullptr);
        s_sent = nullptr;
        AgentFixture::TearDown();
    }

    // The ground: z = groundZ + slope . (x, y), its normal leaning with it.
    static bool Ground(const PathPoint& p, float, float* altitude, CVector3* normal) {
        ++s_groundQueries;
        if (s_groundFails)
            return false;
        *altitude = s_groundZ + s_slope.x * p.x + s_slope.y * p.y;
        if (normal) {
            CVector3 n{s_slope.x, s_slope.y, -1};
            MathNormalizeInPlace3(&n);
            *normal = n;
        }
        return true;
    }
    static void Record(uint32_t id, void* msg, void*) {
        if (!s_sent)
            return;
        AvSentMsg sent{id, 0, {}};
        switch (id) {
        case UI_MSG_AGENT_LABEL_HIDE:
        case UI_MSG_AGENT_VIEW_CREATED:
        case UI_MSG_AGENT_VIEW_DESTROYED:
        case UI_MSG_CONTROLLED_AGENT_SET: sent.value = reinterpret_cast<uintptr_t>(msg); break;
        case UI_MSG_AGENT_LABEL_SHOW:
        case UI_MSG_AGENT_LABEL_UPDATE: {
            const auto* m = static_cast<const UiMsgAgentLabel*>(msg);
            sent.words = {m->agentId, m->full, m->full2, m->name != nullptr, uint32_t(m->layer), m->argb,
                          m->extra, m->hovered, m->extraWords[0], m->extraWords[1], m->extraWords[2]};
            break;
        }
        case UI_MSG_AGENT_FLOAT_TEXT: {
            const auto* m = static_cast<const UiMsgAgentFloatText*>(msg);
            sent.words = {m->agentId, m->kind, m->text != nullptr, m->argb, m->size, m->extra};
            break;
        }
        case UI_MSG_AGENT_FLOAT_NUMBER: {
            const auto* m = static_cast<const UiMsgAgentFloatNumber*>(msg);
            sent.words = {m->agentId, m->flag,  m->text != nullptr, m->word3,       m->word4,         m->word5,
                          m->skill,   m->word7, m->sourceAgent,     uint32_t(m->amount), m->word10};
            break;
        }
        case UI_MSG_AGENT_INIT_REPORTING: {
            const auto* w = static_cast<const uint32_t*>(msg);
            sent.words = {w[0], w[1], w[2], w[3], w[4]};
            break;
        }
        case UI_MSG_AGENT_FLOAT_LABEL: {
            const auto* m = static_cast<const UiMsgAgentFloatLabel*>(msg);
            sent.words = {m->agentId, m->kind, m->text != nullptr, m->argb, m->size};
            break;
        }
        default: break;
        }
        s_sent->push_back(sent);
    }

    // An agent of both worlds at (x, y) facing along dir.
    void MakeAgent(AgentId id, float x, float y, CVector2 dir = {1, 0}) {
        AgentCreateParams p = Params(id, x, y);
        p.facingDir = dir;
        Create(p);
    }
    CAvTestView* AddView(AgentId id, uint32_t type = AV_TYPE_CHARACTER) {
        auto* view = new CAvTestView(id, type);
        return ManagerAddView(view) ? view : nullptr;
    }
    std::vector<uint32_t> SentIds() const {
        std::vector<uint32_t> ids;
        for (const AvSentMsg& m : m_sent)
            ids.push_back(m.id);
        return ids;
    }

    std::vector<AvSentMsg> m_sent;
    static inline std::vector<AvSentMsg>* s_sent = nullptr;
    static inline CVector2 s_slope{0, 0};
    static inline float s_groundZ = 0;
    static inline bool s_groundFails = false;
    static inline uint32_t s_groundQueries = 0;
};
