// The handlers of the status words and the energy cap.
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// The flags word is handed over whole, so a status bit that is absent from the message counts as
// cleared only if the callee replaces the old word.
int OnStatus(const void* record, void*) {
    const auto msg = CharRecvAgentStatusDecode(record);
    CharCliAgentSetStatus(msg.agent, msg.flags);
    return 1;
}

int OnStatus2(const void* record, void*) {
    const auto msg = CharRecvAgentStatus2Decode(record);
    CharCliAgentSetStatus2(msg.agent, msg.flags);
    return 1;
}

// Both fractions arrive as float bits in words. Either one being NaN or infinite drops the pair,
// so a cap is never stored half updated.
int OnEnergyCap(const void* record, void*) {
    const auto msg = CharRecvAgentEnergyCapDecode(record);
    SERVER_CHECK(msg.id, CharMsgFinite(msg.fraction) && CharMsgFinite(msg.rateFraction));
    CharCliAgentSetEnergyCap(msg.agent, CharMsgFloat(msg.fraction), CharMsgFloat(msg.rateFraction));
    return 1;
}

const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_AGENT_STATUS, OnStatus},
    {CHAR_SMSG_AGENT_STATUS_2, OnStatus2},
    {CHAR_SMSG_AGENT_ENERGY_CAP, OnEnergyCap},
};

}  // namespace

CharMsgHandlerRows CharMsgStatusHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
