// Cloth: drawable geometry (capes, banners, skirts) whose free vertices are
// particles joined by distance constraints while the locked ones follow the
// model's skeleton. It simulates in world space at a fixed step of 1/30 s
// and draws by interpolating the last two steps under the anchor transform
// of the moment, so it moves smoothly at any frame rate. Two levels of
// detail: level 1 keeps a prefix of level 0's vertices and rebuilds the
// rest from weighted sources when switching back.
//
// Cloth data comes from model files: creation and the construction calls
// check every index they will later read and refuse what does not fit, so
// that a damaged file costs the cloth, not the program.
#pragma once

#include "engine/gr/models/grdyngeo.h"

#include <cstdint>
#include <vector>

// Simulation constants: the step, its square and the smallest length.
constexpr float GR_CLOTH_STEP = 1.0f / 30;
constexpr float GR_CLOTH_STEP_SQUARED = GR_CLOTH_STEP * GR_CLOTH_STEP;
constexpr float GR_CLOTH_TINY = 1e-8f;
constexpr float GR_CLOTH_TELEPORT_SQUARED = 1600;

struct GrClothConstraint {
    uint32_t index[2];
    float restLength;
    float recipTwoRest;   // MathFastRecip (2 restLength), kept with it
};

// Sets a constraint's rest length and what the relaxation derives from it.
void IGrClothSetRestLength(GrClothConstraint* constraint, float restLength);

// One level of detail's particles.
struct GrClothParticles {
    std::vector<GrVector3> curr;
    std::vector<GrVector3> prev;
    std::vector<GrClothConstraint> constraints;   // by index[0], then index[1]
    std::vector<GrVector3> lockedRest;            // model space
    std::vector<GrVector3> lockedWorld;           // at the last step
    uint32_t GetPositionCount() const { return uint32_t(curr.size()); }
};

struct GrClothCollider {
    uint32_t type;             // GR_CLOTH_COLLIDE_*
    uint32_t transformIndex;   // a model transform
    GrVector3 position;        // in that transform's space
    GrVector3 direction;
    float radius;
};

struct GrClothRebuild {
    float weight[3];
    uint16_t source[3];   // level-1 vertices
};

class CGrCloth : public CGrDynGeo {
public:
    CGrCloth(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
             const uint32_t* transformIndices)
        : CGrDynGeo(groupCount, groupTransformCounts, transformCount, transformIndices) {}

    uint32_t GetModelStamp() const override { return m_modelStamp; }
    uint32_t GetFvf() const override { return m_fvf; }
    void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount, uint16_t* indexDest,
                        const GrMatrix* matrices, const float* viewMatrices, uint32_t* transformed,
                        uint32_t drawFlags) override;
    uint32_t GetIndexCount() const override;
    uint32_t GetVertexCount() const override;

    GrClothParticles m_cps[2];
    uint32_t m_modelStamp = 0;
    uint32_t m_doubleSided = 0;
    uint32_t m_resetPending = 1;
    uint32_t m_flags = 0;
    uint32_t m_fvf = 0;
    std::vector<uint16_t> m_ib[2];
    GrMatrix m_anchor{};
    GrMatrix m_anchorPrev{};
    float m_scale = 0;
    uint32_t m_lodLevel = 0;
    uint32_t m_numLodLevels = 1;
    float m_accumulator = 0;
    std::vector<GrVector3> m_normals;
    std::vector<GrVector3> m_normalsPrev;
    uint32_t m_numLockedVerts = 0;
    std::vector<GrClothCollider> m_colliders;
    uint32_t m_vertexSize = 0;
    uint32_t m_texCoordSets = 0;
    std::vector<float> m_texCoords;
    std::vector<GrClothRebuild> m_rebuild;
    uint32_t m_vertexCounts[2] = {};
    std::vector<uint32_t> m_vertGroups;
    uint32_t m_maxVertGroup = 0;   // the palette must hold more entries
    std::vector<GrVector3> m_restPositions;
    std::vector<float> m_softLock;
};

CGrCloth* IGrClothFromHandle(HGrCloth cloth);
uint32_t IGrClothIsEnabled();
