// Particle clouds: emitters release particles at a fixed period along the
// path their transforms move on; the particles fly under force, gravity and
// drag, may meet planar obstacles, age and die; each draw turns the live
// ones into camera-facing (or flat) quads or triangles, coloured and sized
// by age from tables.
//
// Random choices come from the thread's standard generator in the order the
// simulation makes them, so a seeded thread replays a cloud exactly.
// Quads index their vertices with 16 bits: emission stops at
// GR_CLOUD_MAX_PARTICLES live particles.
#pragma once

#include "engine/gr/effects/grcloudrand.h"
#include "engine/gr/models/grdyngeo.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GrCloudEmitter {
    uint32_t shape = 0;   // GR_CLOUD_SHAPE_*
    float timer = 0;      // since the last particle
    float period = 0;
    GrRange shapeSize;
    GrVector3 baseVelocity{};
    GrRange pathSpeed;
    GrRange radialSpeed;
    GrRange randomSpeed;
    GrRange particleMass;
    GrVector3 prevPosition{};
    GrVector3 prevVelocity{};
    CRefObject* model = nullptr;   // one reference
    std::vector<uint32_t> submodels;
    GrMatrix transform{};
};

struct GrCloudParticle {
    GrVector3 position;
    GrVector3 velocity;
    GrVector3 acceleration;
    float age;
    float lifetime;
    uint32_t rotation;   // 0 to 15
};

struct GrCloudObstacle {
    float n[3];
    float d;
    uint32_t type;   // GR_CLOUD_OBSTACLE_*
    float loss;
};

struct GrCloudFlipbook {
    uint32_t cellsAcross = 0;
    uint32_t cellsDown = 0;
    uint32_t startCell = 0;
    uint32_t frameCount = 0;
    float framesPerSecond = 0;
    std::vector<float> uv;   // four (u, v) pairs per frame
};

// The vertex a cloud writes.
struct CloudVertex {
    static constexpr uint32_t Fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(CloudVertex) == GrFvfGetVertexSize(CloudVertex::Fvf), "position, colour, one pair");

class CGrCloud : public CGrDynGeo {
public:
    explicit CGrCloud(uint32_t transformIndex) : CGrDynGeo(transformIndex) {}
    ~CGrCloud() override;

    uint32_t GetFvf() const override { return CloudVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                        const GrMatrix* matrices, const float* viewMatrices, uint32_t* transformed,
                        uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    int32_t m_started = 0;
    GrVector3 m_force{};
    GrVector3 m_gravity{};
    float m_drag = 0;
    GrRange m_particleLifetime;
    uint32_t m_rebirthProbability = 0;
    CRefObject* m_rebirthCloud = nullptr;   // one reference
    uint32_t m_flags = 0;
    std::unique_ptr<GrCloudFlipbook> m_flipbook;
    std::vector<GrCloudEmitter> m_emitters;
    std::vector<GrCloudParticle> m_particleArray;
    std::vector<GrCloudObstacle> m_obstacles;
    std::vector<uint32_t> m_colorTable{0xFFFFFFFF};
    std::vector<float> m_scaleTable;
    float m_particleSize = 0;
    float m_tableRate = 0;
    // The box of the update in progress.
    GrVector3 m_boxMin{};
    GrVector3 m_boxMax{};
};

CGrCloud* IGrCloudFromHandle(HGrCloud cloud);
// The longest particle lifetime: min + span.
inline float IGrCloudLongestLife(const CGrCloud* c) { return c->m_particleLifetime.min + c->m_particleLifetime.span; }
// Removes every emitter, releasing the models they hold.
void IGrCloudRemoveEmitters(CGrCloud* c);
