// Making and ending character views, and the values the windows read of
// them, by agent id.
#include "base/rtl/log/log.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avinterface.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avselect.h"
#include "engine/agentview/avview.h"

#include <algorithm>

namespace {

// The cast gives null for a missing view and for a view that is no character, so the callers below
// treat both alike.
CCharView* Char(AgentId agent) { return dynamic_cast<CCharView*>(AvCharFind(agent)); }

// A call naming an agent without a view: the server's messages can, so it
// is logged rather than fatal.
void NoView(const char* call, AgentId agent) {
    LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u has no view", call, agent);
}

// The view's constructor runs before ManagerAddView gets it, so the pending record is already
// copied into the view by the time the created message goes out. A failed add returns before the
// selection or the listeners hear of the agent.
bool Create(AgentId agent, uint32_t classId, uint32_t playerId) {
    if (!ManagerIsInitialized()) {
        LogMsg(LOG_SEVERITY_WARNING, "Character view for agent %u before the views started", agent);
        return false;
    }
    // Id 0 belongs to the shared default view, whose constructor skips the model and the record.
    if (!agent || agent >= AGENT_ID_LIMIT) {
        LogMsg(LOG_SEVERITY_WARNING, "Character view for agent %u refused", agent);
        return false;
    }
    if (!ManagerAddView(new CCharView(agent, classId, AvCharClientAllegiance(agent), playerId)))
        return false;
    SelectOnViewCreated(agent);
    // The pointer argument is the id itself and not an address, so a listener has to cast it back
    // and must not read through it.
    AvBroadcast(UI_MSG_AGENT_VIEW_CREATED, reinterpret_cast<void*>(uintptr_t(agent)));
    return true;
}

// The shown values of the view, else the pending record (none: defaults).
CCharData Data(AgentId agent) {
    if (CCharView* view = Char(agent))
        return view->DataVisible();
    CCharData data;
    // Looking up without creating keeps plain reads from adding records to the table.
    if (const CCharData* pending = CharDataGet(agent, false))
        data = *pending;
    else
        CharDataDefaults(&data);
    return data;
}

// The pending record for a setter; null (logged) for an agent id no agent
// can have, so that messages cannot grow the table without bound.
CCharData* Pending(const char* call, AgentId agent) {
    if (!agent || agent >= AGENT_ID_LIMIT) {
        LogMsg(LOG_SEVERITY_WARNING, "%s: agent %u refused", call, agent);
        return nullptr;
    }
    return CharDataGet(agent, true);
}

// For fractionA 1.2 and fractionB 0.9 the bar is 0.9 and the fraction 1.2: the bar takes the
// lesser and stays within 0..1, while the fraction follows fractionA with no upper limit. A
// fractionA of -0.1 gives 0 for both.
void Stat(const CCharData& data, const CCharStat& stat, AvCharStatInfo* out) {
    out->max = stat.max;
    out->flags = data.status;
    // The dead get an empty bar whatever the stored fractions say, yet a fraction of 1. The
    // maximum and the flags are already written above, so they hold for the dead too.
    if (data.status & CHAR_STATUS_DEAD) {
        out->bar = 0;
        out->regen = 0;
        out->fraction = 1.0f;
        return;
    }
    out->bar = std::clamp(std::min(stat.fractionA, stat.fractionB), 0.0f, 1.0f);
    out->regen = stat.rate;
    out->fraction = std::max(stat.fractionA, 0.0f);
}

}  // namespace

bool AvCharCreate(AgentId agent, uint32_t classId) { return Create(agent, classId, 0); }
bool AvCharCreateForPlayer(AgentId agent, uint32_t classId, uint32_t playerId) {
    return Create(agent, classId, playerId);
}

// The message goes out after the view is handed over for destruction, and also when there was no
// view, so a listener must accept an id it never saw.
void AvCharDestroy(AgentId agent) {
    if (CCharView* view = Char(agent))
        ManagerDestroyView(view);
    AvBroadcast(UI_MSG_AGENT_VIEW_DESTROYED, reinterpret_cast<void*>(uintptr_t(agent)));
}

// This touches the pending record and not the visible copy of a living view. An agent without a
// record gets none.
void AvCharResetData(AgentId agent) {
    if (CCharData* data = CharDataGet(agent, false))
        CharDataDefaults(data);
}

bool AvCharExists(AgentId agent) { return Char(agent) != nullptr; }

void AvSetControlledAgent(AgentId agent) {
    ManagerSetControlledAgent(agent);
    AvBroadcast(UI_MSG_CONTROLLED_AGENT_SET, reinterpret_cast<void*>(uintptr_t(agent)));
}

void AvSetObserveMarker(uint32_t markerId) {
    // Word 0 carries the marker's id and the hook fills the four words after it. The array lives
    // on the stack, so listeners may not keep its address.
    uint32_t words[5] = {markerId};
    if (!g_avHooks.markerGet || !g_avHooks.markerGet(markerId, words + 1)) {
        LogMsg(LOG_SEVERITY_WARNING, "AvSetObserveMarker: no marker %u", markerId);
        return;
    }
    // The focus moves after the lookup succeeded; an unknown marker leaves the former one in
    // place.
    ManagerSetFocusMarker(markerId);
    AvBroadcast(UI_MSG_AGENT_INIT_REPORTING, words);
}

uint32_t AvGetObserveMarker() { return ManagerGetFocusMarker(); }

void AvGetDirection(float out[2], AgentId agent) {
    // Zeroing first gives callers a defined direction when the agent has no view.
    out[0] = out[1] = 0;
    CAgentView* view = ManagerFindAgent(agent);
    if (!view)
        return NoView("AvGetDirection", agent);
    out[0] = view->Dir().x;
    out[1] = view->Dir().y;
}

float AvGetHeight(AgentId agent) {
    CAgentView* view = ManagerFindAgent(agent);
    if (!view) {
        NoView("AvGetHeight", agent);
        return 0;
    }
    return view->Height();
}

void AvGetVelocity(float out[3], AgentId agent) {
    out[0] = out[1] = out[2] = 0;
    CAgentView* view = ManagerFindAgent(agent);
    if (!view)
        return NoView("AvGetVelocity", agent);
    CVector3 velocity{};
    view->GetVelocity(&velocity);
    out[0] = velocity.x;
    out[1] = velocity.y;
    out[2] = velocity.z;
}

// An agent without a view matches nothing and is not logged. The null tells the filter that no
// priority is wanted.
uint32_t AvMatchFlags(AgentId agent, uint32_t mask) {
    CAgentView* view = ManagerFindAgent(agent);
    return view ? view->MatchFlags(mask, nullptr) : 0;
}

void AvSetAlphaTarget(AgentId agent, uint8_t alpha) {
    if (CAgentView* view = ManagerFindAgent(agent))
        view->SetAlphaTarget(alpha);
    else
        NoView("AvSetAlphaTarget", agent);
}

void AvCharGetHealth(AgentId agent, AvCharStatInfo* out) {
    const CCharData data = Data(agent);
    Stat(data, data.health, out);
}

void AvCharGetEnergy(AgentId agent, AvCharStatInfo* out) {
    const CCharData data = Data(agent);
    Stat(data, data.energy, out);
}

uint32_t AvCharGetFlags(AgentId agent) { return Data(agent).status; }
// An agent with neither view nor record reads as level 255, the value CharDataDefaults sets.
uint32_t AvCharGetLevel(AgentId agent) { return Data(agent).level; }

void AvCharGetProfessions(AgentId agent, uint8_t* primary, uint8_t* secondary) {
    const CCharData data = Data(agent);
    *primary = data.profession[0];
    *secondary = data.profession[1];
}

// The setters write the pending record first and then the view if there is one, so a value that
// arrives before the view is picked up by its constructor.
void AvCharSetLevel(AgentId agent, uint32_t level) {
    CCharData* data = Pending("AvCharSetLevel", agent);
    if (!data)
        return;
    // The cap comes before the narrowing: 300 becomes 255, where a bare cast would wrap it to 44.
    data->level = uint8_t(std::min<uint32_t>(level, 255));
    if (CCharView* view = Char(agent))
        view->SetLevel(data->level);
    UiMsgAgentLevel msg{agent, data->level};
    AvBroadcast(UI_MSG_AGENT_LEVEL_CHANGED, &msg);
}

void AvCharSetProfessions(AgentId agent, uint8_t primary, uint8_t secondary) {
    CCharData* data = Pending("AvCharSetProfessions", agent);
    if (!data)
        return;
    data->profession[0] = primary;
    data->profession[1] = secondary;
    if (CCharView* view = Char(agent))
        view->SetProfessions(primary, secondary);
    UiMsgAgentProfessions msg{agent, primary, secondary};
    AvBroadcast(UI_MSG_AGENT_PROFESSIONS_CHANGED, &msg);
}

void AvCharSetStatus(AgentId agent, uint32_t status) {
    // An installed hook replaces this function entirely; neither the record nor the view is then
    // written here.
    if (g_avHooks.charSetStatus)
        return g_avHooks.charSetStatus(agent, status);
    CCharData* data = Pending("AvCharSetStatus", agent);
    if (!data)
        return;
    data->status = status;
    if (CCharView* view = Char(agent))
        view->SetStatus(status);
}

uint32_t AvCharGetPlayerId(AgentId agent) {
    CCharView* view = Char(agent);
    return view ? view->PlayerId() : 0;
}

bool AvCharIsPlayer(AgentId agent) { return AvCharGetPlayerId(agent) != 0; }

// Allegiance has no place in the pending record here, so a view is required. A new view gets its
// first value from AvCharClientAllegiance in Create.
void AvCharSetAllegiance(AgentId agent, uint32_t allegiance) {
    CCharView* view = Char(agent);
    if (!view)
        return NoView("AvCharSetAllegiance", agent);
    // The range is tested on the full 32 bits, since 259 cut to a byte would pass as 3.
    if (allegiance < 1 || allegiance > 6) {
        LogMsg(LOG_SEVERITY_WARNING, "AvCharSetAllegiance: agent %u, allegiance %u refused", agent, allegiance);
        return;
    }
    view->SetAllegiance(uint8_t(allegiance));
}

int32_t AvCharPlaySpecial(AgentId agent, uint32_t seqId, uint32_t loop, uint32_t variant) {
    CCharView* view = Char(agent);
    // -1 is the answer for an agent without a character view.
    return view ? view->PlaySequenceDirect(seqId, loop != 0, variant) : -1;
}

void AvCharEndSpecial(AgentId agent) {
    if (CCharView* view = Char(agent))
        view->EndSequenceDirect();
}

void AvCharPlaySeq(AgentId agent, uint32_t seqId, uint32_t once) {
    if (CCharView* view = Char(agent))
        view->PlayOverlay(seqId, once != 0);
}

void AvCharStopSeq(AgentId agent, uint32_t seqId) {
    if (CCharView* view = Char(agent))
        view->StopOverlay(seqId);
}

void AvCharSetSeqWeight(AgentId agent, uint32_t seqId, float weight) {
    if (CCharView* view = Char(agent))
        view->SetOverlayWeight(seqId, weight);
}

void AvCharSetAttackSpeed(AgentId agent, float interval, float modifier) {
    if (CCharView* view = Char(agent))
        view->SetAttackSpeed(interval, modifier);
    else
        NoView("AvCharSetAttackSpeed", agent);
}

void AvCharSetWeapons(AgentId agent, uint32_t mainItem, uint32_t offItem) {
    if (CCharView* view = Char(agent))
        view->SetWeapons(mainItem, offItem);
}

void AvCharFadeTo(AgentId agent, float opacity, uint32_t milliseconds) {
    // SetFade turns the opacity into a byte by multiplying with 255, so it has to lie within 0..1.
    if (CCharView* view = Char(agent))
        view->SetFade(std::clamp(opacity, 0.0f, 1.0f), milliseconds);
}

void AvCharTransform(AgentId agent, uint32_t classId) {
    if (CCharView* view = Char(agent))
        view->Transform(classId);
}

void AvCharEndTransform(AgentId agent) {
    if (CCharView* view = Char(agent))
        view->EndTransform();
}

// A client without the mapKind entry counts as a game map, the same default the views use.
static bool GameMap() {
    const AvCharClient& client = AvGetCharClient();
    return !client.mapKind || client.mapKind() != MISSION_MAP_OUTPOST;
}

void AvCharPartyRefresh(AgentId agent) {
    if (!GameMap())
        return;
    if (CCharView* view = Char(agent))
        view->UpdateAlly();
}

void AvCharPartyRefreshAll() {
    if (!GameMap())
        return;
    // The ids are gathered first and each is looked up again, so the refresh does not run inside
    // the manager's own walk and an id without a character view is passed over.
    TArray<AgentId> ids;
    ManagerCollect(AV_TYPE_CHARACTER, &ids);
    for (AgentId id : ids)
        if (CCharView* view = Char(id))
            view->UpdateAlly();
}

bool AvCharClassFlag(AgentId agent) {
    CCharView* view = Char(agent);
    const AvCharClient& client = AvGetCharClient();
    AvCharClass cls{};
    // The view is tested before its class id is read. The bit is the one by which UpdateAlly
    // counts a non-player as an ally outside game maps.
    return view && client.classData && client.classData(view->ClassId(), &cls) && (cls.flags & 0x10);
}
