// The windows' questions about any view: validity, kind, position, the
// character's allegiance and the controlled agent. In an object of their
// own: the windows' tests answer them from the scripted stand-in instead.
#include "base/rtl/log/log.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avcharview.h"
#include "engine/agentview/avmanager.h"
#include "engine/agentview/avview.h"

bool AvValidate(uint32_t agentId) { return ManagerFindAgent(agentId) && AgentIsActive(agentId); }

uint32_t AvGetType(uint32_t agentId) {
    const CAgentView* view = ManagerFindAgent(agentId);
    return view ? view->Type() : 0;
}

bool AvIsCharacter(uint32_t agentId) { return AvCharFind(agentId) || CharDataGet(agentId, false); }

uint32_t AvCharGetAllegiance(uint32_t agentId) {
    const auto* view = dynamic_cast<const CCharView*>(AvCharFind(agentId));
    return view ? view->Allegiance() : AV_ALLEGIANCE_NONE;
}

void AvGetPosition(float out[3], uint32_t agentId) {
    out[0] = out[1] = out[2] = 0;
    const CAgentView* view = ManagerFindAgent(agentId);
    if (!view) {
        // A window may ask in the frame the server's removal ended the view.
        LogMsg(LOG_SEVERITY_WARNING, "AvGetPosition: agent %u has no view", agentId);
        return;
    }
    out[0] = view->Position().x;
    out[1] = view->Position().y;
    out[2] = view->Position().z;
}

uint32_t AvGetControlledAgent() {
    const AgentId agent = ManagerIsInitialized() ? ManagerGetControlledAgent() : 0;
    return ManagerFindAgent(agent) ? agent : 0;
}
