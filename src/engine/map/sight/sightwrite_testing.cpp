/*
 * Builds small sight payloads and fuzz inputs from fixed arithmetic, so every run yields the same
 * seeds. SightFuzzSeeds lays out placements with SightRowsFor and hands them to SightBloat with
 * the stripped payload and SeedSolids as the callback that supplies solids. It then puts a block
 * of queries before each resulting payload.
 */
#include "engine/map/sight/sightwrite_testing.h"

#include "core/endian/endian.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mapreader.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cmath>

std::vector<uint8_t> SightWriteStripped() {
    TArray<uint8_t> out(16);
    MapWriteU32(&out, SIGHT_MAGIC);
    MapWriteU32(&out, SIGHT_VERSION);
    MsChunkWriteTag(MAP_STAGE_STRIP, MS_CHUNK_TAG_END, 0, nullptr, &out);
    return {out.begin(), out.end()};
}

// Each pair bounds one axis: with lo.x = -50 the first plane reads -x - 50 <= 0, which holds for x
// >= -50.
void SightBoxPlanes(const CVector3& lo, const CVector3& hi, CPlane out[6]) {
    out[0] = {-1, 0, 0, lo.x};
    out[1] = {1, 0, 0, -hi.x};
    out[2] = {0, -1, 0, lo.y};
    out[3] = {0, 1, 0, -hi.y};
    out[4] = {0, 0, -1, lo.z};
    out[5] = {0, 0, 1, -hi.z};
}

// Planes of all solids lie end to end, so planeCounts must be added in the same order to tell
// where each solid's run stops.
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

namespace {

// Ignores the model name, so every model in a world gets the same solids; context must point to a
// uint32_t.
void SeedSolids(const char16_t*, SightSolids* solids, void* context) {
    const uint32_t kind = *static_cast<uint32_t*>(context);
    CPlane planes[6];
    SightBoxPlanes({-50, -20, -200}, {50, 20, 0}, planes);
    // The | binds tighter than ?:, so the flags are 12 for kind 0 and 5 otherwise.
    SightAddSolid(solids, kind == 0 ? 12 : 4 | 1, planes, 6);
    if (kind == 0) {
        SightBoxPlanes({-10, -10, -400}, {10, 10, -200}, planes);
        SightAddSolid(solids, 8 | 2, planes, 6);
    }
}

void PutF32(std::vector<uint8_t>* out, float v) {
    uint8_t b[4];
    EndianStore32(b, std::bit_cast<uint32_t>(v));
    out->insert(out->end(), b, b + 4);
}

}  // namespace

std::vector<std::vector<uint8_t>> SightFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    const std::vector<uint8_t> stripped = SightWriteStripped();
    const uint32_t sizes[] = {60, 0, 1};
    for (uint32_t w = 0; w < 3; ++w) {
        std::vector<SightPlacementSource> placements(sizes[w]);
        for (uint32_t i = 0; i < sizes[w]; ++i) {
            placements[i].modelFileName = i % 2 ? u"a" : u"b";
            // The remainders scatter positions over 0 to 3999: i = 1 lands at (3919, 729).
            SightRowsFor({float((i * 7919) % 4000), float((i * 104729) % 4000), 0}, float(i) * 0.7f,
                         0.5f + float(i % 5) * 0.3f, placements[i].rows);
            placements[i].id = i % 4 ? SIGHT_NO_ID : i;
        }
        uint32_t kind = w == 2 ? 1 : 0;
        TArray<uint8_t> payload;
        SightBloat({0, 0, 4000, 4000}, placements.data(), sizes[w], SeedSolids, &kind, uint32_t(stripped.size()),
                   stripped.data(), &payload);
        // This count must match the loop below. Each query takes seven floats and four bytes, 32
        // in all, so the payload starts at byte 129.
        std::vector<uint8_t> seed = {4};
        for (uint32_t q = 0; q < 4; ++q) {
            const float from[3] = {float(q) * 900, 100, -50}, to[3] = {4000 - float(q) * 500, 3900, -80};
            for (float v : from)
                PutF32(&seed, v);
            for (float v : to)
                PutF32(&seed, v);
            PutF32(&seed, q % 2 ? 0.0f : 30.0f);
            seed.insert(seed.end(), {uint8_t(4 << (q % 2)), uint8_t(q * 4), uint8_t(1 + q % 2), 0});
        }
        seed.insert(seed.end(), payload.begin(), payload.end());
        seeds.push_back(seed);
    }
    return seeds;
}
