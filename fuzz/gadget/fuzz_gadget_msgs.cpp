// The gadget messages' handlers (266 to 280) on arbitrary server input, with
// the views, props and windows recorded as nothing: nothing a server sends
// reaches an assertion, and the gadget table stays within its bound.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message. The id's low four bits choose the message (266 on, 281 the
// views' questions).
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "game/gadget/gadgetcli.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

constexpr uint32_t FIRST_ID = 266;
constexpr uint32_t GAME_CHANNEL = 0;

const GadgetCliServices s_quiet = {
    [](AgentId, uint32_t) {},
    [](AgentId) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t) {},
    [](AgentId) {},
    [](AgentId, bool) {},
    [](AgentId, uint32_t) {},
    [](AgentId, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, const PropsColor&) {},
    [](uint32_t, uint32_t, PropsCallback) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, const char16_t*, uint32_t, uint32_t) {},
    [](HGrTexture, const uint32_t*, uint32_t) {},
    [](HGrTexture, const float*) {},
};

void Ask(const uint8_t* body, uint32_t length) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < length && i < 4; ++i)
        value |= uint32_t(body[i]) << (8 * i);
    GadgetCliGetData(value);
    GadgetCliGetName(value & 0xFFFF);
    uint32_t animation = 0;
    GadgetCliPropAnimation(value & 0xFF, &animation);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(GAME_CHANNEL, [] {
        IoApiInit();
        GadgetCliRegister();
        GadgetMsgRegister();
    });
    GadgetCliSetServices(&s_quiet);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    // Dropped messages are logged, and log lines read the clock.
    TimeUseRealClock();

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        if ((id & 0xF) == 15)
            Ask(body, length);
        else
            feed.Deliver(FIRST_ID + (id & 0xF), body, length);
        if (GadgetCliGetCount() > GADGET_CLI_MAX_GADGETS)
            FuzzFail("fuzz_gadget_msgs", "a gadget table past its bound", GadgetCliGetCount(), 0);
    });

    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
