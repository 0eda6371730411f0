// The gadget agents: the factory the agent model calls for definition 2,
// the records it makes and their notifications; definition 3 (the gadgets'
// markers) keeps no record.
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "game/gadget/gadgetcli_internal.h"

namespace {

void GadgetNotify(const AgentNotification& n) {
    auto* record = static_cast<GadgetAgent*>(n.targetObject);
    if (!record)
        return;
    switch (n.code) {
    case NOTIFY_CREATE:
        if (!(record->classWord & GADGET_CLASS_NO_VIEW))
            GadgetServices().viewCreate(record->agent, record->gadgetId);
        break;
    case NOTIFY_REMOVE:
        if (!(record->classWord & GADGET_CLASS_NO_VIEW))
            GadgetServices().viewDestroy(record->agent);
        delete record;
        break;
    default: break;
    }
}

void GadgetFactory(AgentId agent, uint32_t gadgetId, uint32_t, AgentNotifyFunc* func, void** object, float*,
                   uint32_t*) {
    uint32_t classWord = 0;
    if (const GadgetCliData* data = GadgetCliGetData(gadgetId))
        classWord = data->classWord;
    else
        // The server made the agent before it described the gadget: the view
        // finds no data and shows nothing until it does.
        LogMsg(LOG_SEVERITY_ERROR, "Gadget agent %u of unknown gadget %u", agent, gadgetId);
    *func = GadgetNotify;
    *object = new GadgetAgent{agent, classWord, gadgetId, 0, {}};
}

void MarkerNotify(const AgentNotification&) {}

void MarkerFactory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = MarkerNotify;
    *object = nullptr;
}

}  // namespace

void GadgetCliRegisterAgentDefs() {
    AgentRegisterDef(ZV_AGENTDEF_GADGET, GadgetFactory);
    AgentRegisterDef(ZV_AGENTDEF_GADGET_MARKER, MarkerFactory);
}

GadgetAgent* GadgetAgentFind(AgentId agent) {
    uint32_t def = 0;
    void* object = nullptr;
    if (!PropContextGetSlot(PROP_SLOT_AGENT) || !AgentGetDefObject(agent, &def, &object) ||
        def != ZV_AGENTDEF_GADGET)
        return nullptr;
    return static_cast<GadgetAgent*>(object);
}

const char16_t* GadgetCliGetName(AgentId agent) {
    const GadgetAgent* record = GadgetAgentFind(agent);
    if (!record)
        return nullptr;
    if (!record->name.empty())
        return record->name.c_str();
    const GadgetCliData* data = GadgetCliGetData(record->gadgetId);
    return data ? data->name : nullptr;
}

uint32_t GadgetCliGetFlags(AgentId agent) {
    const GadgetAgent* record = GadgetAgentFind(agent);
    return record ? record->flags : 0;
}
