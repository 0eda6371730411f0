// The cinematic messages' handlers (256 to 263) on arbitrary server input,
// in any order, between frames of the camera: nothing a server sends
// reaches an assertion.
//
// Input: a run of frames, each a u16 message id, a u16 length and that many
// bytes of fields; every frame goes through the real channel decoder as one
// message. The id's low three bits choose the message (256 on); bit 3 runs
// a camera frame of the high byte's tenths of a second before it.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "fuzz_cine_quiet.h"
#include "game/cinematic/cinematiccli.h"
#include "net/msg/msgfeed_testing.h"
#include "testing/fuzz_input.h"

#include <cstdint>

namespace {

constexpr uint32_t FIRST_ID = 256;
constexpr uint32_t GAME_CHANNEL = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(GAME_CHANNEL, [] {
        IoApiInit();
        CinematicCliRegister();
        CinematicMsgRegister();
    });
    CinematicCliSetServices(&CineQuietServices());
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();

    FuzzForEachFrame(data, size, 0, [&](uint32_t id, const uint8_t* body, uint32_t length) {
        if (id & 8) {
            float eye[3], lookAt[3], fov = 0;
            uint32_t flags = 0;
            CinematicCliUpdate(float(id >> 8) / 10.0f, eye, lookAt, &fov, &flags);
        }
        feed.Deliver(FIRST_ID + (id & 7), body, length);
    });
    CinematicCliGameDisconnected();

    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
