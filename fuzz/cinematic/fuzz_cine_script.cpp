// The cinematic script parser on arbitrary bytes, then a short playback of
// what it read: every group played in turn while the camera runs a few
// frames, and the cinematic ended. Nothing asserts, the camera's numbers
// stay finite and the playback ends once the script says so.
//
// Input: the script's bytes.
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "fuzz_cine_quiet.h"
#include "game/cinematic/cinematiccli.h"
#include "game/cinematic/cinematicmsg.h"
#include "game/cinematic/cinematicmsgs.h"
#include "game/cinematic/cinescript.h"
#include "testing/fuzz_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

// Takes the record by value so that it can stamp the id, then calls the handler directly. No
// channel decoder runs, so callers must keep counts within the record's arrays.
template <class TRecord>
void Deliver(TRecord msg, uint32_t id) {
    msg.id = id;
    CinematicMsgHandler(id)(&msg, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        IoApiInit();
        CinematicCliRegister();
    });
    CinematicCliSetServices(&CineQuietServices());
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();

    CineScriptData parsed;
    // The cap is one byte above the limit, so oversized input still shows the parser a script that
    // is too long. The result only supplies the group count below; playback uses the delivered
    // chunks.
    CinematicScriptParse(data, uint32_t(std::min<size_t>(size, CINE_SCRIPT_MAX_BYTES + 1)), nullptr, &parsed);

    // 2500 bytes go out as pieces of 1024, 1024 and 452.
    for (size_t at = 0; at < size && at < 64 * 1024; at += 1024) {
        CinematicRecvChunk chunk{};
        chunk.bytesCount = uint32_t(std::min<size_t>(1024, size - at));
        std::copy(data + at, data + at + chunk.bytesCount, chunk.bytes);
        Deliver(chunk, CINEMATIC_SMSG_CHUNK);
    }
    // The loop never sends an empty chunk, so this zero-length one is distinct and follows all the
    // data.
    Deliver(CinematicRecvChunk{}, CINEMATIC_SMSG_CHUNK);
    // Agents 1 to 4 are bound, and the quiet services give a position only to even ones: tokens 1
    // and 3 have one, 0 and 2 do not.
    for (uint32_t token = 0; token < 4; ++token) {
        CinematicRecvBind bind{};
        bind.token = token;
        bind.agent = token + 1;
        bind.name[0] = u'n';
        Deliver(bind, CINEMATIC_SMSG_BIND);
    }
    Deliver(CinematicRecvStart{}, CINEMATIC_SMSG_START);
    const uint32_t groups = uint32_t(std::min<size_t>(parsed.groups.size(), 8));
    // The inclusive bound asks for one group more than counted: 3 groups play 0 to 3, and a script
    // without groups still plays 0.
    for (uint32_t group = 0; group <= groups; ++group) {
        CinematicRecvPlayGroup play{};
        play.group = group;
        Deliver(play, CINEMATIC_SMSG_PLAY_GROUP);
        for (int frame = 0; frame < 4; ++frame) {
            float eye[3], lookAt[3], fov = 0;
            uint32_t flags = 0;
            CinematicCliUpdate(0.7f, eye, lookAt, &fov, &flags);
            // Once the ended flag is set the camera values are not checked. Writing !(fov > 0)
            // also catches NaN, which fov <= 0 would let through.
            if (!(flags & CINEMATIC_UPDATE_ENDED) &&
                (!std::isfinite(eye[0]) || !std::isfinite(lookAt[0]) || !(fov > 0)))
                FuzzFail("fuzz_cine_script", "a camera without finite numbers", group, frame);
        }
    }
    Deliver(CinematicRecvSkip{}, CINEMATIC_SMSG_SKIP);
    float eye[3], lookAt[3], fov = 0;
    uint32_t flags = 0;
    // No time passes in this update, so the end must come from the skip itself.
    CinematicCliUpdate(0.0f, eye, lookAt, &fov, &flags);
    if (CinematicCliIsRunning())
        FuzzFail("fuzz_cine_script", "a skipped cinematic still running", flags, 0);

    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
