// The character messages' handlers on arbitrary server input, with the
// agent messages beside them so that character agents come and go: nothing
// a server sends reaches an assertion, whatever the order.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message, and a 16 ms frame of both worlds follows it. Player 1 is the
// mission client's player.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/agent/agent.h"
#include "engine/agent/msg/agentmsg.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

MsgChannel* Channel(uint32_t* maxBytes) {
    static uint32_t s_maxBytes = 0;
    static MsgChannel* s_channel = [] {
        IoApiInit();
        AgentMsgRegister();
        CharMsgRegister();
        return MsgChannelAcquire(CHAR_MSG_CHANNEL, 0, &s_maxBytes);
    }();
    *maxBytes = s_maxBytes;
    return s_channel;
}

const CharCliServices s_services = {
    .getPlayerId = [] { return 1u; },
    .getMap = [] { return CHAR_MAP_GAME; },
};

void FuzzCharSend(uint32_t, const void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    uint32_t maxBytes = 0;
    MsgChannel* channel = Channel(&maxBytes);
    CharCliSetServices(&s_services);
    CharCliSetSender(FuzzCharSend);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    AgentSetWorldBounds(0, 0, 8192, 8192);

    MsgTestFeed feed(channel, maxBytes);
    uint32_t frame = 0;
    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        feed.Deliver(id, body, length);
        AgentAdvance(16);
        // Now and then the player's own requests, as the game view makes them.
        if (++frame % 8 == 0) {
            CharCliWalkToPoint(4000.0f + float(frame % 97), 4000.0f, 0);
            CharCliWalkDirection({1, 0}, 300, 1, float(frame % 3) - 1, 1);
            CharCliTurn(frame % 16 == 0 ? 0.0f : 1.0f);
            CharCliSetAutoFace(1);
            CharCliSetFacingDir({0, 1});
            CharCliReportPosition();
            // The windows' requests on the character's numbers.
            const uint32_t agent = CharCliAgentGetControlled();
            CharCliSkillUse(agent, frame % 9, 2, frame & 1);
            CharCliAttribIncrease(agent, frame % 52);
            CharCliAttribDecrease(agent, (frame + 3) % 52);
            CharCliSkillBarSwap(agent, frame % 8, (frame / 8) % 9);
            CharCliObserverRecompute();
        }
    });

    AgentClearAll(1);
    CharCliReset();
    PropContextDestroy(context);
    PropContextSet(nullptr);
    CharCliSetSender(nullptr);
    return 0;
}
