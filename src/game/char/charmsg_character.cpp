// The handlers of the agent events: the character objects see them first,
// then the character client keeps what it keeps and the views show them
// (charevent.cpp).
#include "engine/agent/agent.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Feeds agent events from the server to the character client, in an integer and a float form, each
// with or without a source agent. Every handler decodes its record, checks the agent ids and then
// makes a single call. The affected agent must be non-zero and below the limit, since the checks
// run before the id is used any further.
bool AgentIdOk(uint32_t agent) { return agent && agent < AGENT_ID_LIMIT; }

int OnEvent(const void* record, void*) {
    const auto msg = CharRecvAgentEventDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent));
    // This message carries no source, so 0 is passed in its place.
    CharCliAgentEvent(msg.kind, msg.agent, 0, msg.value);
    return 1;
}

int OnEventSource(const void* record, void*) {
    const auto msg = CharRecvAgentEventSourceDecode(record);
    // The source is tested against the upper limit only, so a source of 0 is accepted while an
    // agent of 0 is not.
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.source < AGENT_ID_LIMIT);
    CharCliAgentEvent(msg.kind, msg.agent, msg.source, msg.value);
    return 1;
}


int OnEventFloat(const void* record, void*) {
    const auto msg = CharRecvAgentEventFloatDecode(record);
    // Tested on the field as received, before CharMsgFloat converts it, so no NaN or infinity
    // reaches the event code.
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && CharMsgFinite(msg.value));
    CharCliAgentEventFloat(msg.kind, msg.agent, 0, CharMsgFloat(msg.value));
    return 1;
}

int OnEventFloatSource(const void* record, void*) {
    const auto msg = CharRecvAgentEventFloatSourceDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && msg.source < AGENT_ID_LIMIT && CharMsgFinite(msg.value));
    CharCliAgentEventFloat(msg.kind, msg.agent, msg.source, CharMsgFloat(msg.value));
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
