// The CubeMap, Occluders and Sound chunks as a downloaded map holds them,
// through their loads and the queries the map makes of them: a byte that
// picks the chunk, a point of three floats, then the payload. The sound is
// updated at the point through a sound table that starts every other sound.
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/occluders/occluders.h"
#include "engine/map/services/mapsnd.h"
#include "engine/map/sound/mapsound.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint32_t s_plays = 0;

HSound Play(const char16_t*, uint32_t) {
    if (++s_plays % 2)
        return nullptr;
    return HandleCreate(new CRefObject, "HSound", 0, nullptr, nullptr);
}
void Stop(HSound, uint32_t) {}
void Volume(HSound, float) {}

const MapSndServices SOUND = {nullptr, nullptr, nullptr, Play, Stop, Volume};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 13 || size > (1u << 20))
        return 0;
    static HGrDevice s_device = [] {
        ImgRegisterAll();
        GrTestReset();
        MapSndSet(&SOUND);
        return GrTestDeviceCreate();
    }();
    (void)s_device;
    static const std::u16string s_names =
        std::u16string(u"wind.wav") + u'\0' + u"night.wav" + u'\0' + u"WIND.WAV" + u'\0' + u'\0';
    CVector3 point;
    std::memcpy(&point, data + 1, 12);
    const uint8_t* payload = data + 13;
    const uint32_t bytes = uint32_t(size - 13);
    switch (data[0] % 3) {
    case 0:
        if (CubeMaps* cubes = CubeMapsLoad(bytes, payload, nullptr)) {
            CubeMapsGetNearest(cubes, point);
            if (HGrTextureCube first = CubeMapsGetFirst(cubes, CUBEMAPS_KIND_FIRST))
                HandleClose(first);
            CubeMapsDestroy(cubes);
        }
        break;
    case 1:
        if (Occluders* occluders = OccludersLoad(bytes, payload, nullptr)) {
            TArray<CVector3> vertices(64);
            TArray<uint32_t> counts(16);
            uint32_t count = 0;
            OccludersCollect(occluders, point, &vertices, &count, &counts);
            OccludersDestroy(occluders);
        }
        break;
    default:
        if (MapSound* sound = MapSoundLoad(bytes, payload, s_names.c_str())) {
            for (uint32_t i = 0; i < 3; ++i)
                MapSoundUpdate(sound, {point.x * float(i), point.y, 0});
            MapSoundEnable(sound, false, true);
            MapSoundUpdate(sound, point);
            MapSoundDestroy(sound);
        }
        break;
    }
    GrDeviceFlush(s_device);
    if (GrTestLiveObjects() > 1 || MapSoundNameCount() != 0)   // the device alone
        std::abort();
    return 0;
}
