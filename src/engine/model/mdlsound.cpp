/*
 * Keeps one process-wide pointer to the sound table in use; it starts at, and null puts back, a
 * table whose play call returns null.
 */
#include "engine/model/mdlsound.h"

namespace {

HSound AbsentPlay3d(const char16_t*, uint32_t, const GrVector3*, float) {
    return nullptr;
}

void AbsentSetScriptParam(HSound, uint32_t, int32_t) {}

const MdlSoundServices s_absent = {AbsentPlay3d, AbsentSetScriptParam};
const MdlSoundServices* s_services = &s_absent;

}  // namespace

const MdlSoundServices* MdlSound() {
    return s_services;
}

void MdlSoundSet(const MdlSoundServices* services) {
    s_services = services ? services : &s_absent;
}
