// The handlers of the agent events as far as the character objects take
// them: the source of a targeting event, the movement lock, the composite
// mask and the event floats. The rest of what the events do belongs to the
// character views.
#include "engine/agent/agent.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

bool AgentIdOk(uint32_t agent) { return agent && agent < AGENT_ID_LIMIT; }

void Event(uint32_t kind, uint32_t agent, uint32_t source, uint32_t value) {
    if (CCharacter* character = CharCliFindCharacter(agent))
        character->OnAgentEvent(kind, source, value);
}

int OnEvent(const void* record, void*) {
    const auto msg = CharRecvAgentEventDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    Event(msg.kind, msg.agent, 0, msg.value);
    return 1;
}

int OnEventSource(const void* record, void*) {
    const auto msg = CharRecvAgentEventSourceDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.source < AGENT_ID_LIMIT);
    Event(msg.kind, msg.agent, msg.source, msg.value);
    return 1;
}

void EventFloat(uint32_t kind, uint32_t agent, uint32_t bits) {
    if (CCharacter* character = CharCliFindCharacter(agent))
        character->SetEventFloat(kind, CharMsgFloat(bits));
}

int OnEventFloat(const void* record, void*) {
    const auto msg = CharRecvAgentEventFloatDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && CharMsgFinite(msg.value));
    EventFloat(msg.kind, msg.agent, msg.value);
    return 1;
}

int OnEventFloatSource(const void* record, void*) {
    const auto msg = CharRecvAgentEventFloatSourceDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.source < AGENT_ID_LIMIT && CharMsgFinite(msg.value));
    EventFloat(msg.kind, msg.agent, msg.value);
    return 1;
}

const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_AGENT_EVENT, OnEvent},
    {CHAR_SMSG_AGENT_EVENT_SOURCE, OnEventSource},
    {CHAR_SMSG_AGENT_EVENT_FLOAT, OnEventFloat},
    {CHAR_SMSG_AGENT_EVENT_FLOAT_SOURCE, OnEventFloatSource},
};

}  // namespace

CharMsgHandlerRows CharMsgCharacterHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
