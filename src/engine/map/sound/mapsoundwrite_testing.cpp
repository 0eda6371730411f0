/*
 * Builds sound payloads and name lists as flat buffers in memory. A payload grows in one byte
 * array in fixed order: header, tagged sections, closing byte. The name list is joined separately,
 * and the two functions share no state.
 */
#include "engine/map/sound/mapsoundwrite_testing.h"

#include "base/rtl/mem/array.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/sound/mapsound.h"

std::vector<uint8_t> MapSoundWritePayload(uint16_t firstDefault, uint16_t secondDefault,
                                          const std::vector<MapSoundWriteEmitter>& emitters) {
    TArray<uint8_t> out(64);
    MapWriteU32(&out, MAP_SOUND_MAGIC);
    MapWriteU32(&out, MAP_SOUND_VERSION);
    MapWriteU8(&out, uint8_t(MAP_SOUND_TAG_DEFAULTS));
    MapWriteU16(&out, firstDefault);
    MapWriteU16(&out, secondDefault);
    MapWriteU8(&out, uint8_t(MAP_SOUND_TAG_EMITTERS));
    MapWriteU16(&out, uint16_t(emitters.size()));
    // Each emitter takes 24 bytes, two 16-bit indices and five 32-bit fields, with middle written
    // last.
    for (const MapSoundWriteEmitter& e : emitters) {
        MapWriteU16(&out, e.first);
        MapWriteU16(&out, e.second);
        MapWriteU32(&out, uint32_t(e.x));
        MapWriteU32(&out, uint32_t(e.y));
        MapWriteU32(&out, e.inner);
        MapWriteU32(&out, e.outer);
        MapWriteU32(&out, e.middle);
    }
    MapWriteU8(&out, 255);
    return {out.begin(), out.end()};
}

std::u16string MapSoundWriteNames(const std::vector<std::u16string>& names) {
    std::u16string list;
    for (const std::u16string& name : names) {
        list += name;
        list.push_back(0);
    }
    // The names ab and c give a b 0 c 0 0; no names give a single 0.
    list.push_back(0);
    return list;
}
