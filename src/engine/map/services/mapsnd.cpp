#include "engine/map/services/mapsnd.h"

namespace {

void AbsentStopAll(uint32_t) {}
void AbsentSetListener(const CVector3*, const CVector3*) {}
void AbsentUpdate() {}
HSound AbsentPlay(const char16_t*, uint32_t) { return nullptr; }
void AbsentStop(HSound, uint32_t) {}
void AbsentSetVolume(HSound, float) {}

constexpr MapSndServices ABSENT = {AbsentStopAll, AbsentSetListener, AbsentUpdate,
                                   AbsentPlay,    AbsentStop,        AbsentSetVolume};

// The map's thread alone reads and installs it.
MapSndServices s_table = ABSENT;

template <typename T>
void Fill(T* entry, T given, T absent) {
    *entry = given ? given : absent;
}

}  // namespace

// The address stays the same across installs, since MapSndSet overwrites the table in place.
const MapSndServices* MapSnd() { return &s_table; }

void MapSndSet(const MapSndServices* services) {
    // An entry left null goes back to the absent one, not to what an earlier table installed.
    const MapSndServices& given = services ? *services : ABSENT;
    Fill(&s_table.SndStopAll, given.SndStopAll, ABSENT.SndStopAll);
    Fill(&s_table.SndSetListener, given.SndSetListener, ABSENT.SndSetListener);
    Fill(&s_table.SndUpdate, given.SndUpdate, ABSENT.SndUpdate);
    Fill(&s_table.SndPlay, given.SndPlay, ABSENT.SndPlay);
    Fill(&s_table.SndStop, given.SndStop, ABSENT.SndStop);
    Fill(&s_table.SndSetHandleVolume, given.SndSetHandleVolume, ABSENT.SndSetHandleVolume);
}
