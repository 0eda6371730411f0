// Drawable geometry: the base of dynamic geometry (dynasets), cloth and the
// effect geometries, an id object of DDI type 2 with bounds, vertex groups
// and the model transforms its groups use; and dynasets, geometry whose
// vertices and 16-bit indices the owner rewrites through locks whenever it
// likes (footprints, trails, map lines, the clock face).
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/transform/grbound.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>
#include <vector>

using HGrDynaset = HHandle;

class CGrDynGeo : public CGrIdObject {
public:
    // One group using transformIndex.
    explicit CGrDynGeo(uint32_t transformIndex);
    // groupCount 0 is taken as 1; absent counts are 1, absent indices 0.
    CGrDynGeo(uint32_t groupCount, const uint32_t* groupTransformCounts, uint32_t transformCount,
              const uint32_t* transformIndices);
    ~CGrDynGeo() override = default;

    virtual uint32_t GetModelStamp() const { return 0; }
    virtual uint32_t GetFvf() const = 0;
    // Writes the current vertices in destFvf and the indices; *transformed
    // says whether they went through matrices.
    virtual void OutputVertices(uint32_t vertexCount, void* dest, uint32_t destFvf, uint32_t indexCount,
                                uint16_t* indexDest, const GrMatrix* matrices, const float* viewMatrices,
                                uint32_t* transformed, uint32_t drawFlags) = 0;
    virtual uint32_t GetIndexCount() const = 0;
    virtual uint32_t GetVertexCount() const = 0;

    // The bound once per group.
    void GetGroupBounds(GrBound* bounds) const;
    void GetGroupLayout(const uint32_t** groupTransformCounts, const uint32_t** transformIndices) const;

    GrBound m_bound{};
    std::vector<uint32_t> m_groupTransformCount;
    std::vector<uint32_t> m_transformIndices;
    uint32_t m_transformCount = 0;   // 1 + the largest transform index
    uint32_t m_groupCount = 1;
};

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex);
// Memory for vertexCount vertices, which become the vertex count.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t vertexCount);
// Sets the bounds from the box (zero bounds beyond plus or minus 1e6).
void GrDynasetUnlockVertices(HGrDynaset dynaset, const GrVector3* min, const GrVector3* max);
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// Copies count indices; 0 frees the index array.
void GrDynasetSetIndices(HGrDynaset dynaset, uint32_t count, const uint16_t* indices);
// Bounds of any drawable geometry (a dynaset handle or an effect's).
void GrGeometrySetBounds(HHandle geometry, const GrVector3* min, const GrVector3* max);
void GrGeometryClearBounds(HHandle geometry);
CGrDynGeo* IGrDynGeoFromHandle(HHandle geometry);
// Wraps a new drawable geometry object (one reference) in a handle of
// tag 'grgm' with this type name.
HHandle IGrDynGeoMakeHandle(CGrDynGeo* geometry, const char* typeName);

// Accessor slots 10 to 13: any type-2 id (dynasets, cloth, effects).
uint32_t IGrDynasetGetFvf(uint32_t id);
uint32_t IGrDynasetGetIndexCount(uint32_t id);
uint32_t IGrDynasetGetVertexCount(uint32_t id);
void IGrDynasetFill(uint32_t vertexCount, void* vertices, uint32_t fvf, uint32_t indexCount, uint16_t* indices,
                    uint32_t id, uint32_t viewId, const GrMatrix* world, uint32_t* transformed,
                    uint32_t materialFlags);
