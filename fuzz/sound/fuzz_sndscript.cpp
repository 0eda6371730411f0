// Any bytes as a sound-script file: compiled as the cache compiles one read
// from a folder, then run as the engine runs it, a bounded number of runs,
// on the mute device with a sound part that makes nothing (the script's
// plays reach it and come back without a sound). Music tracks the script
// starts and keyed values it sets are dropped after each input.
#include "engine/sound/sndinfo.h"
#include "engine/sound/sndmain.h"
#include "engine/sound/sndmain_internal.h"
#include "engine/sound/sndmusic.h"
#include "engine/sound/sndparts.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndthread.h"

#include <cstdint>
#include <cstdlib>

namespace {

uint32_t s_creates = 0;

SndInstance* FakeCreate(const char16_t* path, SndInfo* info, void*) {
    if (!path || !info)
        std::abort();
    ++s_creates;
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        SndDecodeSetThreadless(true);
        SndSetDevicePref(SND_PREF_MUTE);
        SndInit(1);
        SndParts parts{};
        parts.create = FakeCreate;
        SndSetParts(&parts);
        return true;
    }();
    (void)started;
    if (size > 1 << 20)
        return 0;
    HSndScriptCode code = SndScriptCompile(u"fuzz\\scripts\\input.zss", data, uint32_t(size));
    if (!code)
        return 0;
    const CVector3 at{1.0f, 2.0f, 3.0f};
    for (uint32_t flags : {0u, SND_FLAG_NO_HANDLE_INTERNAL}) {
        HSndScriptContext context = SndScriptCreateContext(code, at, 1.0f, flags);
        for (int run = 0; run < 16; ++run) {
            if (!SndScriptRun(context))
                break;
            SndScriptTakeEnvironmentFlag(context);
        }
        SndScriptSetVolume(context, 0.5f);
        SndScriptSetPosition(context, at);
        SndScriptStop(context, 100);
        HandleClose(context);
        SndMusicDestroyAll();
    }
    HandleClose(code);
    // Keyed values the script set would pile up over a run.
    g_snd.values.clear();
    return 0;
}
