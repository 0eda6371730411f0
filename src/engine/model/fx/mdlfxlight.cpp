// Light animations: the colour, intensity and range of the geometry's
// lights keyed along the primary sequence.
#include "engine/model/fx/mdlfx.h"

#include "core/endian/endian.h"
#include "engine/model/file/mdlcursor.h"
#include "engine/model/fx/mdlfx_internal.h"

namespace {

// Head: u32 light id (1-based), u32, then the key counts of the colour,
// intensity, near range and far range tracks.
constexpr uint32_t LIGHT_ANIM_TRACKS = 4;
constexpr uint32_t LIGHT_ANIM_VALUE_BYTES[LIGHT_ANIM_TRACKS] = {3, 4, 4, 4};

// Each track: its key times, then its values.
struct LightTracks {
    MdlTrack track[LIGHT_ANIM_TRACKS];
};

bool ReadTracks(const CModel* model, const uint8_t* record, uint64_t bytes, LightTracks* out) {
    uint64_t at = MDL_LIGHT_ANIM_HEAD_BYTES;
    for (uint32_t k = 0; k < LIGHT_ANIM_TRACKS; ++k) {
        const uint32_t n = EndianLoad32(record + 8 + 4 * k);
        const uint64_t size = uint64_t(n) * (4 + LIGHT_ANIM_VALUE_BYTES[k]);
        if (size > bytes - at || !MdlTrackTimesOk(record + at, n)) {
            MdlFxRefuse(model, "light animation track", k);
            return false;
        }
        out->track[k] = {n, record + at, record + at + 4 * uint64_t(n)};
        at += size;
    }
    return true;
}

// Three colour bytes, each interpolated and truncated.
void TrackRgb(const MdlTrack& track, int32_t t, uint8_t rgb[3]) {
    uint32_t lo;
    float f;
    KeyFind(track.times, track.count, t, &lo, &f);
    const uint8_t* a = track.values + 3 * lo;
    const uint8_t* b = a + 3;
    for (uint32_t i = 0; i < 3; ++i)
        rgb[i] = uint8_t(a[i] + f * float(int(b[i]) - int(a[i])));
}

}  // namespace

void LightAnimUpdate(CModel* model, int32_t t) {
    if (!MdlFxBuilt(model))
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    for (uint32_t i = 0; i < geom.lightAnims.Count(); ++i) {
        const uint8_t* record = geom.lightAnims.Record(i);
        const uint64_t bytes = geom.lightAnims.RecordBytes(i);
        if (bytes < MDL_LIGHT_ANIM_HEAD_BYTES)
            continue;   // checked by the reader
        const uint32_t id = EndianLoad32(record);
        if (!id || id > geom.m_lightCount || id > model->m_iLights.Count()) {
            MdlFxRefuse(model, "light animation light", id);
            continue;
        }
        LightTracks tracks;
        if (!ReadTracks(model, record, bytes, &tracks))
            continue;
        const uint8_t* light = geom.lights.data() + uint64_t(MDL_LIGHT_BYTES) * (id - 1);
        uint8_t rgb[3] = {light[1], light[2], light[3]};
        float values[3] = {MdlLoadF32(light + 4), MdlLoadF32(light + 8), MdlLoadF32(light + 12)};
        if (tracks.track[0].count)
            TrackRgb(tracks.track[0], t, rgb);
        for (uint32_t k = 0; k < 3; ++k)
            if (tracks.track[k + 1].count)
                values[k] = TrackScalar(tracks.track[k + 1], t);
        HGrLight handle = model->m_iLights[id - 1];
        if (!handle)
            continue;
        const uint32_t color = 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
        GrLightSetDiffuse(handle, &color, values[0]);
        if (values[2] != 0 && light[0] != 1)   // a directional light takes no range
            GrLightSetRange(handle, values[1], values[2]);
    }
}
