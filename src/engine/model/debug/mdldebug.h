// Debug display geometry of models: what the collision data, the walking
// paths and the bounding cylinders look like, built as plain vertex and
// index lists and made into geosets for the display models. The data comes
// from the model's collision file (downloaded), so a shape or path that
// cannot be drawn is left out, never asserted on.
#pragma once

#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

struct HandleRecord;
using HGrGeoset = HandleRecord*;
struct MdlCollisionRecord;
class CModel;

// Display kinds.
constexpr uint32_t MDL_DEBUG_COLLISION_HULLS = 1;       // one hull per convex shape
constexpr uint32_t MDL_DEBUG_COLLISION = 2;             // collision meshes and path walls
constexpr uint32_t MDL_DEBUG_COLLISION_AND_HULLS = 3;
constexpr uint32_t MDL_DEBUG_PATH_FLOORS = 4;
constexpr uint32_t MDL_DEBUG_NORMALS = 5;
constexpr uint32_t MDL_DEBUG_SKIN_GROUPS = 6;
constexpr uint32_t MDL_DEBUG_CYLINDER_0 = 7;            // bounding cylinder slots 0 and 1
constexpr uint32_t MDL_DEBUG_CYLINDER_1 = 8;
constexpr uint32_t MDL_DEBUG_LIGHTS = 9;
constexpr uint32_t MDL_DEBUG_SOUND_KEYS = 10;

// The display model of an instance (m_grEffectModel): closes the current
// one, stores the kind and builds it; a kind that shows nothing, or whose
// parts are all missing, leaves none.
void ModelSetDebugModel(CModel* model, uint32_t kind);
// Builds the stored kind again, if any.
void ModelRebuildDebugModel(CModel* model);
// Builds the display model of the kind; the instance must have none.
void ModelDebugModelCreate(CModel* model, uint32_t kind);

// Vertices of one format, packed, with 16-bit indices of a triangle list.
struct MdlDebugMesh {
    uint32_t fvf = 0;
    uint32_t floatsPerVertex = 0;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;

    uint32_t VertexCount() const { return floatsPerVertex ? uint32_t(vertices.size() / floatsPerVertex) : 0; }
};

// Hull vertices: position, the plane's normal, a zero texture coordinate.
constexpr uint32_t MDL_DEBUG_HULL_FVF = 0x105;
// Path walls and floors: positions only.
constexpr uint32_t MDL_DEBUG_PATH_FVF = 0x1;

// Path record flags (byte 0); byte 1 is the width (0: wide), the position
// three floats from byte 4.
constexpr uint8_t MDL_FLAG_COLLISION_POINT = 0x1;
constexpr uint8_t MODEL_FLAG_COLLISION_END = 0x2;

// ARGB of a convex collision shape by its flag word (its plane group's
// mapped kind).
uint32_t MdlDebugShapeColor(uint32_t flags);

// Appends the hull of a convex shape (inside where every plane gives
// n.x + d <= 0): one fan-triangulated polygon per plane, each the plane's
// large square clipped by all the others. False, with mesh as it was, when a
// plane's own point is not on it (a normal that is not of unit length, or
// no number): the shape is skipped.
bool MdlDebugBuildHull(uint32_t planeCount, const CPlane* planes, MdlDebugMesh* mesh);

// Vertical wall quads along the paths: wide ones from z - 100 to z + 100,
// narrow ones from z - 25 to z.
void MdlDebugBuildPathWalls(uint32_t count, const MdlCollisionRecord* records, MdlDebugMesh* wide,
                            MdlDebugMesh* narrow);
// Horizontal strips along the paths (20 wide, or 10 for narrow ones) and a
// 40 x 40 square on each single point.
void MdlDebugBuildPathFloors(uint32_t count, const MdlCollisionRecord* records, MdlDebugMesh* wide,
                             MdlDebugMesh* narrow, MdlDebugMesh* points);

// Heights of a bounding cylinder of values (radius, a, b): from 0 to -a when
// a is negative, else from -a to -max(b, 0).
void MdlDebugCylinderHeights(float a, float b, float z[2]);

// The mesh as a geoset, or null when it holds no triangle or more vertices
// than 16-bit indices reach.
HGrGeoset MdlDebugMeshCreate(const MdlDebugMesh& mesh);

struct CModelGeoset;

// How far a normal line reaches from its vertex.
constexpr float MDL_DEBUG_NORMAL_LENGTH = 4.0f;
// Skinning group vertices: position, group index, colour.
constexpr uint32_t MDL_DEBUG_SKIN_FVF = 0x1 | 0x2 | 0x8;

// A line per vertex along its normal (down, -z, without one) and along its
// tangent and bitangent when it has them: each a pair of the vertex's own
// format, the second moved along the vector, drawn as the triangle
// (a, a + 1, a + 1). False for a geoset without positions, whose vertices
// do not fit its format, or whose lines need more vertices than 16-bit
// indices reach.
bool MdlDebugBuildNormals(const CModelGeoset& set, MdlDebugMesh* mesh);
// The geoset's vertices coloured by the transform count of their skinning
// group (1 white, 2 red, 3 green, 4 blue, and round again), on its own
// level-0 triangles; false as above.
bool MdlDebugBuildSkinGroups(const CModelGeoset& set, MdlDebugMesh* mesh);
// A mesh of a geoset's vertices as a geoset skinned like it.
HGrGeoset MdlDebugMeshCreateSkinned(const MdlDebugMesh& mesh, const CModelGeoset& set);
