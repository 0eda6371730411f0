#include "engine/map/sight/sightwrite_testing.h"

#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <cmath>

std::vector<uint8_t> SightWriteStripped() {
    TArray<uint8_t> out(16);
    MapWriteU32(&out, SIGHT_MAGIC);
    MapWriteU32(&out, SIGHT_VERSION);
    MsChunkWriteTag(MAP_STAGE_STRIP, MS_CHUNK_TAG_END, 0, nullptr, &out);
    return {out.begin(), out.end()};
}

void SightBoxPlanes(const CVector3& lo, const CVector3& hi, CPlane out[6]) {
    out[0] = {-1, 0, 0, lo.x};
    out[1] = {1, 0, 0, -hi.x};
    out[2] = {0, -1, 0, lo.y};
    out[3] = {0, 1, 0, -hi.y};
    out[4] = {0, 0, -1, lo.z};
    out[5] = {0, 0, 1, -hi.z};
}

void SightAddSolid(SightSolids* solids, uint32_t flags, const CPlane* planes, uint32_t count) {
    solids->flags.Add(flags);
    solids->planeCounts.Add(count);
    solids->planes.Append(planes, count);
}

void SightRowsFor(const CVector3& p, float yaw, float scale, float rows[3][4]) {
    const float c = std::cos(yaw) * scale, s = std::sin(yaw) * scale;
    rows[0][0] = c, rows[0][1] = -s, rows[0][2] = 0, rows[0][3] = p.x;
    rows[1][0] = s, rows[1][1] = c, rows[1][2] = 0, rows[1][3] = p.y;
    rows[2][0] = 0, rows[2][1] = 0, rows[2][2] = scale, rows[2][3] = p.z;
}
