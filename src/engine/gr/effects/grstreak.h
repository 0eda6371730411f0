// Streaks: trails left behind by moving edges, such as a swung blade. Each
// emitter is given its edge's two ends and their velocities every frame and
// drops a cross-section at a fixed period of time or distance, placing those
// due between frames on a smooth curve through the last positions; each
// cross-section moves on with the velocity it was born with and fades out
// over the emitter's lifetime.
//
// Points live in a ring of fixed capacity per emitter, and all emitters'
// points together stay within what 16-bit indices reach (GR_STREAK_MAX_POINTS):
// when a ring is full its oldest point goes.
#pragma once

#include "engine/gr/effects/grcloudrand.h"
#include "engine/gr/models/grdyngeo.h"

#include <cstdint>
#include <vector>

constexpr uint32_t GR_STREAK_MAX_POINTS = 32768;

struct GrStreakPoint {
    GrVector3 top, bottom;
    GrVector3 topVelocity, bottomVelocity;
    float life;          // 1 when new, falling to 0
    float texPosition;   // the drop clock when it was made
};

struct GrStreakEmitter {
    uint32_t color = 0xFFFFFFFF;
    float timer = 0;
    float dropPeriod = 0;
    uint32_t first = 1;
    uint32_t flags = 0;
    GrVector3 olderTop{}, lastTop{}, olderBottom{}, lastBottom{};
    float lifeTime = 0;
    GrVector3 boxMin{}, boxMax{};
    uint32_t capacity = 0;
    uint32_t count = 0;
    uint32_t start = 0;   // the oldest point
    std::vector<GrStreakPoint> ring;
    float textureScale = 0;
    float dropClock = 0;

    GrStreakPoint& At(uint32_t i) { return ring[(start + i) % capacity]; }
    const GrStreakPoint& At(uint32_t i) const { return ring[(start + i) % capacity]; }
};

struct GrStreakVertex {
    static constexpr uint32_t Fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
    float x, y, z;
    uint32_t color;
    float u, v;
};

class CGrStreak : public CGrDynGeo {
public:
    explicit CGrStreak(uint32_t transformIndex) : CGrDynGeo(transformIndex) {}

    uint32_t GetFvf() const override { return GrStreakVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                        const GrMatrix* matrices, const float* viewMatrices, uint32_t* transformed,
                        uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override { return 2 * m_totalSegments; }

    std::vector<GrStreakEmitter> m_emitters;
    uint32_t m_totalSegments = 0;
};

CGrStreak* IGrStreakFromHandle(HGrStreak streak);
