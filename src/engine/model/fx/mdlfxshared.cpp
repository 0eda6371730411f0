// The effect steps' shared helpers and the model engine's wind.
#include "engine/model/fx/mdlfx.h"
#include "engine/model/fx/mdlfx_internal.h"

#include "base/rtl/log/log.h"
#include "core/endian/endian.h"

// Keeps the wind that the cloud and cloth steps read, and turns stored key lists into tracks those
// steps can sample. A list is bounds-checked before its pointers are handed out, and looping time
// is then folded into its span. Bad content is logged and refused with false, so the caller can
// skip it.
GrVector3 g_modelWind = {0, 0, 0};

void ModelSetWind(const GrVector3* wind) { g_modelWind = *wind; }

const GrVector3& ModelGetWind() { return g_modelWind; }

MdlFxLayout MdlFxLayoutOf(const CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    return {uint32_t(geom.geosets.size()), geom.cloudCount, geom.clothCount, geom.lightningCount,
            geom.streakSystemCount};
}

bool MdlFxKeyListTrack(const CModel* model, const CMdlRecordList& lists, uint32_t index1, uint32_t valueBytes,
                       MdlTrack* track) {
    // Zero means no track, so it is not logged.
    if (!index1)
        return false;
    if (index1 > lists.Count()) {
        MdlFxRefuse(model, "key list", index1);
        return false;
    }
    const uint8_t* list = lists.Record(index1 - 1);
    const uint64_t bytes = lists.RecordBytes(index1 - 1);
    // Times start at byte 8, values follow: 3 keys of 4-byte values need 24 bytes past the head.
    const uint32_t n = bytes >= 8 ? EndianLoad32(list + 4) : 0;
    if (bytes < 8 || uint64_t(n) * (4 + valueBytes) > bytes - 8 || n < 2 || !MdlTrackTimesOk(list + 8, n)) {
        MdlFxRefuse(model, "key list track", index1);
        return false;
    }
    track->count = n;
    // Points into the record, which must outlive the track.
    track->times = list + 8;
    track->values = list + 8 + 4 * uint64_t(n);
    return true;
}

int32_t MdlFxLoopTime(const MdlTrack& track, int32_t now) {
    const uint32_t first = EndianLoad32(track.times), last = EndianLoad32(track.times + 4 * (track.count - 1));
    const uint32_t span = last - first;
    // Unsigned, so a negative clock still lands in 0..span-1: span 500, now 1234 gives 234.
    return span ? int32_t(uint32_t(now) % span) : 0;
}

void MdlFxRefuse(const CModel* model, const char* what, uint32_t index) {
    LogMsgLimited(LOG_SEVERITY_WARNING, __FILE__, __LINE__, u"Model: '%s' names a %S %u that is not there",
                  model->m_skel ? model->m_skel->Name() : u"", what, index);
}
