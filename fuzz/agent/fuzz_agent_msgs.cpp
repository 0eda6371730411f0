// The agent messages' handlers on arbitrary server input: creations, moves,
// clock messages and removals interleave with frames of the predicted
// world, and nothing a server sends reaches an assertion.
//
// Input: a run of frames, each a u16 message id, a u8 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message, and a 16 ms frame of the predicted world follows it.
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agent/msg/agentmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

void FuzzAgentNotify(const AgentNotification&) {}

void FuzzAgentFactory(AgentId, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    *func = FuzzAgentNotify;
    *object = nullptr;
}

MsgChannel* Channel(uint32_t* maxBytes) {
    static uint32_t s_maxBytes = 0;
    static MsgChannel* s_channel = [] {
        AgentMsgRegister();
        return MsgChannelAcquire(AGENT_MSG_CHANNEL, 0, &s_maxBytes);
    }();
    *maxBytes = s_maxBytes;
    return s_channel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    uint32_t maxBytes = 0;
    MsgChannel* channel = Channel(&maxBytes);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    AgentSetWorldBounds(0, 0, 8192, 8192);
    for (uint32_t def = 1; def < AGENT_MAX_DEF_COUNT; ++def)
        AgentRegisterDef(def, FuzzAgentFactory);

    MsgTestFeed feed(channel, maxBytes);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint32_t length = data[at + 2];
        if (at + 3 + length > size)
            break;
        feed.Deliver(uint32_t(data[at] | data[at + 1] << 8), data + at + 3, length);
        at += 3 + length;
        AgentAdvance(16);
    }

    AgentClearAll(1);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
