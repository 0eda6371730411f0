// Lightning: bolts between source points and the targets each source may
// strike. Every source fires at its own period towards a randomly chosen
// allowed target; a bolt lives for a random time, its ends scattered around
// source and target, its path a jagged line of random midpoint displacement
// re-shaped at a fixed frequency, drawn as a ribbon turned towards the eye.
//
// Bolts index their vertices with 16 bits, so no more fire than keep the
// object's vertices below 65,536.
#pragma once

#include "engine/gr/effects/grcloudrand.h"
#include "engine/gr/models/grdyngeo.h"

#include <cstdint>
#include <vector>

struct GrLightningParams {
    float lifetimeMin, lifetimeMax;
    uint32_t flags;            // GR_LIGHTNING_RANDOM_PHASE
    float reshapeFrequency;    // per second; 0 keeps the first shape
    uint32_t numSegments;      // inner points of a bolt
    float scrollSpeed;         // texture lengths per second
    float textureLength;
    float halfWidth;
    float amplitude;           // displacement relative to the bolt's length
};

struct GrLightningEnd {
    GrVector3 position;
    uint32_t shape;   // GR_LIGHTNING_END_*
    GrRange scatter;
};

struct GrLightningSource : GrLightningEnd {
    float timer;
    float period;
    uint32_t targetMask;
};

struct GrLightningBolt {
    GrVector3 start, end;
    float age, lifetime;
    std::vector<float> displacement;   // numSegments + 2 pairs, the ends (0, 0)
    float phase;
    uint32_t source, target;
};

// The vertex lightning writes: position, colour, u, v.
struct GrLightningVertex {
    static constexpr uint32_t Fvf = GR_FVF_POSITION | GR_FVF_DIFFUSE | GR_FVF_TEXCOORDS(1);
    float x, y, z;
    uint32_t color;
    float u, v;
};

class CGrLightning : public CGrDynGeo {
public:
    CGrLightning(uint32_t transformIndex, const GrLightningParams& params)
        : CGrDynGeo(transformIndex), m_params(params) {}

    uint32_t GetFvf() const override { return GrLightningVertex::Fvf; }
    void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                        const GrMatrix* matrices, const float* viewMatrices, uint32_t* transformed,
                        uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override { return 6 * m_params.numSegments * uint32_t(m_bolts.size()); }
    uint32_t GetVertexCount() const override {
        return 2 * (m_params.numSegments + 1) * uint32_t(m_bolts.size());
    }
    // The most bolts whose vertices 16-bit indices still reach.
    uint32_t MaxBolts() const { return 65535 / (2 * (m_params.numSegments + 1)); }

    std::vector<GrLightningBolt> m_bolts;
    std::vector<uint32_t> m_colorTable{0xFFFFFFFF};
    float m_tableRate = 0;
    float m_reshapeCountdown = 0;
    float m_textureOffset = 0;
    std::vector<std::vector<float>> m_bufferPool;
    GrLightningParams m_params;
    std::vector<GrLightningSource> m_sources;
    std::vector<GrLightningEnd> m_targets;
};

CGrLightning* IGrLightningFromHandle(HGrLightning lightning);
