// Geometry sets: static indexed triangle geometry in one vertex format
// (grfvf.h), its vertices partitioned into consecutive groups that are
// transformed separately (skinned parts), each group bound to one to four
// bones. Models draw them, the back end builds its buffers from them by DDI
// id, the combiner appends them into one, and the model engine asks them
// ray, cylinder and cone questions.
//
// The geometry data is shared: several geosets may refer to one, and
// GrGeosetSetIndices swaps in a copy with new indices under the same id.
// Vertices and indices come from content: the queries never read outside
// the vertex array, whatever the indices say.
#pragma once

#include "engine/gr/gr.h"
#include "engine/gr/transform/grbound.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>
#include <vector>

// Creation flags: the geoset takes the caller's MemAlloc block of indices
// (0x1) or vertices (0x2), which must hold what the counts say, instead of
// copying it.
constexpr uint32_t GR_GEOSET_OWN_INDICES = 0x1;
constexpr uint32_t GR_GEOSET_OWN_VERTICES = 0x2;

class CGrGeoData : public CRefObject {
public:
    ~CGrGeoData() override;

    std::vector<uint16_t> m_index;           // a triangle list
    uint32_t m_groupCountInUse = 0;          // groups covered by the vertices in use
    uint32_t m_vertexCountInUse = 0;
    std::vector<uint8_t> m_vertex;           // m_vertexCount x m_vertexSize bytes
    std::vector<uint32_t> m_groupVertexCount;
    std::vector<uint32_t> m_groupTransformCount;
    std::vector<uint32_t> m_bones;           // max(group count, bone count) entries
    uint32_t m_fvf = 0;
    uint32_t m_vertexCount = 0;
    uint32_t m_vertexSize = 0;
    uint32_t m_boneCount = 0;                // the largest bone + 1
};

class CGrGeoset : public CGrIdObject {
public:
    // Takes a reference to data.
    explicit CGrGeoset(CGrGeoData* data);
    ~CGrGeoset() override;

    CGrGeoData* m_data;
};

HGrGeoset GrGeosetCreateEx(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t groupCount, const uint32_t* groupTransformCounts,
                           uint32_t boneCount, const uint32_t* bones, uint32_t flags);
// A new geoset over a copy of source's data with its own indices.
HGrGeoset GrGeosetCreateWithIndices(HGrGeoset source, uint32_t indexCount, const uint16_t* indices,
                                    uint32_t flags);
// GrGeosetCreate's object with one reference and no handle.
CGrGeoset* IGrGeosetCreate(uint32_t vertexCount, uint32_t vertexFvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t flags);
CGrGeoset* IGrGeosetFromHandle(HGrGeoset geoset);
HGrGeoset IGrGeosetMakeHandle(CGrGeoset* geoset);

// New indices and a new count of vertices in use (the groups in use follow:
// every group that starts at or before it); devices rebuild their buffers.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices, uint32_t vertexCount,
                        uint32_t flags);

uint32_t IGrGeosetGetGroupCount(const CGrGeoset* geoset);
uint32_t IGrGeosetGetIndexCount(const CGrGeoset* geoset);
uint32_t IGrGeosetGetVertexCount(const CGrGeoset* geoset);
uint32_t IGrGeosetGetBoneCount(const CGrGeoset* geoset);
void IGrGeosetGetGroupBones(const CGrGeoset* geoset, const uint32_t** groupTransformCounts, const uint32_t** bones);
// The bound of each group's vertex run, for the groups in use.
void IGrGeosetComputeGroupBounds(const CGrGeoset* geoset, GrBound* bounds);
// Converts the vertices into dest at *vertexBase (by transform when given),
// transforms set 0's texture coordinates by textureTransform when given and
// the destination has any, copies the indices plus *vertexBase, and
// advances both bases.
void IGrGeosetAppend(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint16_t* destIndices,
                     uint32_t* vertexBase, uint32_t* indexBase, const GrMatrix* transform,
                     const GrMatrix* textureTransform);
// When the geoset has fewer than set + 1 texture coordinate sets, writes uv
// into that set of each of its vertices in dest (stride bytes apart).
void IGrGeosetFillTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t stride,
                           const float* uv, uint32_t set);
void IGrGeosetClearTexCoord(const CGrGeoset* geoset, void* destVertices, uint32_t destFvf, uint32_t stride,
                            uint32_t set);
// Accessor slots 16 and 17.
void IGrGeosetGetIndices(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices, uint32_t* vertexCount);
void IGrGeosetGetVertices(uint32_t geosetId, uint32_t* vertexCount, const void** vertices, uint32_t* fvf);
// Geosets alive now (leak checks).
uint32_t IGrGeosetLiveCount();

// ---------------------------------------------------------------------------
// Ray queries, in the space of the current world transform (or, for
// IGrGeosetIntersectRay, each group's own matrix). direction need not be of
// unit length; distances are along its unit vector from origin. Each lowers
// *distance to the nearest hit in front of the origin that is nearer than
// it and returns 1 when it did. Only faces turned towards the origin hit.

// slope 0: a thin ray; otherwise the cone whose radius is slope times the
// distance along the ray.
uint32_t GrGeosetIntersectCone(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction, float slope,
                               float* distance);
// radius 0: a thin ray.
uint32_t GrGeosetIntersectCylinder(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction,
                                   float radius, float* distance);
// One matrix per group; matrixCount bounds the group index (content).
uint32_t IGrGeosetIntersectRay(const CGrGeoset* geoset, const GrMatrix* groupMatrices, uint32_t matrixCount,
                               const GrVector3* origin, const GrVector3* direction, float slope, float* distance);
// Appends the three stored positions of every triangle a thin ray (radius
// 0) or a cylinder touches.
void GrGeosetCollectTriangles(HGrGeoset geoset, const GrVector3* origin, const GrVector3* direction, float radius,
                              std::vector<GrVector3>* triangles);
