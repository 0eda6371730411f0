#include "engine/model/sound/mdlsound.h"

namespace {

HSound AbsentPlay3d(const char16_t*, uint32_t, const GrVector3*, float) {
    return nullptr;
}

void AbsentSetScriptParam(HSound, uint32_t, int32_t) {}

uint32_t AbsentSetPosition(HSound, const GrVector3*) { return 0; }

const MdlSoundServices s_absent = {AbsentPlay3d, AbsentSetScriptParam, AbsentSetPosition};
MdlSoundServices s_services = s_absent;

}  // namespace

const MdlSoundServices* MdlSound() {
    return &s_services;
}

void MdlSoundSet(const MdlSoundServices* services) {
    // The copy comes first, then its gaps are filled: a table with only SndPlay3d keeps that and
    // gets the other two from s_absent.
    s_services = services ? *services : s_absent;
    if (!s_services.SndPlay3d)
        s_services.SndPlay3d = s_absent.SndPlay3d;
    if (!s_services.SndSetScriptParam)
        s_services.SndSetScriptParam = s_absent.SndSetScriptParam;
    if (!s_services.SndSetPosition)
        s_services.SndSetPosition = s_absent.SndSetPosition;
}
