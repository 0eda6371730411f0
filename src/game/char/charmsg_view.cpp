// The character messages that only pass something on to the character
// views: the attack speed, the status dot of the controlled agent's
// target, and a character's projectiles.
#include "engine/agent/agent.h"
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charview.h"
#include "net/msg/msgcheck.h"

#include <cmath>
#include <iterator>

namespace {

// All calls are empty until CharCliSetViewCalls fills them, so each handler tests its pointer
// first. Without views the messages are checked and then have no effect.
CharViewCalls s_calls{};

// Agent 0 means none, and AGENT_ID_LIMIT itself is already out of range.
bool AgentIdOk(uint32_t agent) { return agent && agent < AGENT_ID_LIMIT; }

// The agent's definition; 0 for an agent the model does not know.
uint32_t DefOf(uint32_t agent) {
    // The id is tested before the lookup, and def starts at 0, so a failed lookup cannot return a
    // leftover value.
    uint32_t def = 0;
    void* object = nullptr;
    return AgentIdOk(agent) && AgentGetDefObject(agent, &def, &object) ? def : 0;
}

int OnAttackSpeed(const void* record, void*) {
    const auto msg = CharRecvAgentAttackSpeedDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && CharMsgFinite(msg.value) && CharMsgFinite(msg.value2));
    if (s_calls.setAttackSpeed)
        s_calls.setAttackSpeed(msg.agent, CharMsgFloat(msg.value), CharMsgFloat(msg.value2));
    return 1;
}

// Both agents must be in range, but the dot is set on agent2 only when the first agent is the
// controlled one. A message about another agent is accepted and ignored.
int OnControlledViewValue(const void* record, void*) {
    const auto msg = CharRecvControlledViewValueDecode(record);
    SERVER_CHECK(msg.id, AgentIdOk(msg.agent) && AgentIdOk(msg.agent2));
    if (msg.agent == CharCliAgentGetControlled() && s_calls.statusDot)
        s_calls.statusDot(msg.agent2, msg.value);
    return 1;
}

int OnActionPoint(const void* record, void*) {
    const auto msg = CharRecvAgentActionPointDecode(record);
    // The point is already made of floats and is tested directly, while value2 is still a word and
    // goes through CharMsgFinite.
    SERVER_CHECK(msg.id, DefOf(msg.agent) && CharMsgFinite(msg.value2) && std::isfinite(msg.point[0]) &&
                             std::isfinite(msg.point[1]));
    // A gadget's projectile is the gadget views'.
    if (DefOf(msg.agent) == ZV_AGENTDEF_CHAR && s_calls.skillEffect)
        s_calls.skillEffect(msg.agent, msg.point, msg.value, CharMsgFloat(msg.value2), msg.value3, msg.value4);
    return 1;
}

// An unknown agent is refused, whereas a known one that is not a character is passed over quietly.
int OnActionPair(const void* record, void*) {
    const auto msg = CharRecvAgentActionPairDecode(record);
    SERVER_CHECK(msg.id, DefOf(msg.agent));
    if (DefOf(msg.agent) == ZV_AGENTDEF_CHAR && s_calls.projectileHit)
        s_calls.projectileHit(msg.agent, msg.value, msg.value2);
    return 1;
}

const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_AGENT_ATTACK_SPEED, OnAttackSpeed},
    {CHAR_SMSG_CONTROLLED_VIEW_VALUE, OnControlledViewValue},
    {CHAR_SMSG_AGENT_ACTION_POINT, OnActionPoint},
    {CHAR_SMSG_AGENT_ACTION_PAIR, OnActionPair},
};

}  // namespace

// The table is copied, so the caller's struct may go away afterwards. Null empties every call,
// which detaches the views.
void CharCliSetViewCalls(const CharViewCalls* calls) { s_calls = calls ? *calls : CharViewCalls{}; }
const CharViewCalls& CharCliGetViewCalls() { return s_calls; }

CharMsgHandlerRows CharMsgViewHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
