// A model's collision data as files hold it: the collision file's shapes,
// bounding cylinders and class flags (a chunk file of type 2 beside the
// model), and the plane groups chunk of a model file. Both come from the
// network, so every read is bounded by its chunk and anything malformed
// leaves the outputs as they were.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/math/math.h"

#include <cstdint>
#include <vector>

struct HandleRecord;
using HFile = HandleRecord*;

// Shapes and cylinders stay 16-byte records; their users read them by
// offset.
struct MdlCollisionRecord {
    uint8_t bytes[16];
};

constexpr uint32_t MDL_COLLISION_SHAPES_VERSION = 2;
constexpr uint32_t MDL_COLLISION_CYLINDERS_VERSION = 1;
constexpr uint32_t MDL_COLLISION_CLASS_VERSION = 1;
constexpr uint32_t MDL_PLANES_VERSION = 1;

// Fills each output given (null outputs are skipped): the class flags are 0
// unless the file has them; the records are appended to the arrays.
void ModelReadCollisionImage(const uint8_t* image, uint32_t bytes, uint32_t* skeletonFlags,
                             uint32_t* geometryFlags, TArray<MdlCollisionRecord>* shapes,
                             TArray<MdlCollisionRecord>* cylinders);
void ModelReadCollision(HFile file, uint32_t* skeletonFlags, uint32_t* geometryFlags,
                        TArray<MdlCollisionRecord>* shapes, TArray<MdlCollisionRecord>* cylinders);

// Appends per plane group its mapped kind (0 -> 12, 1 -> 13, 2 -> 14,
// 3 -> 4, 4 -> 8), its plane count and its planes. A group of any other
// kind is skipped with its planes: the kind comes from the file.
void ModelReadPlanesImage(const uint8_t* image, uint32_t bytes, TArray<uint32_t>* kinds,
                          TArray<uint32_t>* planeCounts, TArray<CPlane>* planes);
void ModelReadPlanes(HFile file, TArray<uint32_t>* kinds, TArray<uint32_t>* planeCounts, TArray<CPlane>* planes);

// The mapped kind of a plane group, or 0 for a kind the format lacks.
uint32_t ModelPlaneKind(uint32_t fileKind);

// ---------------------------------------------------------------------------
// Queries on a placed model's collision meshes. Each mesh is a position-only
// geoset; the queries test it in world space through the current world
// matrix, which the caller makes the model's placement. Up is -z: a
// vertical probe starts MDL_COLLISION_PROBE_HEIGHT above the point and runs
// along +z.

struct CModelCollisionMesh;
using HGrGeoset = HandleRecord*;
struct GrVector3;

constexpr float MDL_COLLISION_PROBE_HEIGHT = 12000;

// The collision file of a model: stream 11 of an archive model, expanded
// from its compact stream 0 when it is not there yet, or the disk file of
// the name. Null, logged, when it cannot be opened; *error (when given)
// holds the open's error code.
HFile ModelOpenCollisionFile(const char16_t* fileName, uint32_t* error);

// A collision mesh as a position-only geoset; null for a mesh without
// triangles.
HGrGeoset MdlCollisionMeshCreate(const CModelCollisionMesh& mesh);
// The geometry record's collision meshes as geosets, made on first use and
// kept with the record (null entries for meshes without triangles).
class CMdlGeometryRecord;
const std::vector<HGrGeoset>& MdlCollisionGeosets(CMdlGeometryRecord* record);

// The triangles of mesh under point that a vertical probe of radius
// touches, as a geoset of their world-space corners in *geoset, and a
// checksum of them in *checksum. 1 when they changed (including to
// nothing: geoset null and checksum 0), 0 when the checksum is the one
// given (the geoset is kept).
uint32_t MdlCollisionCollect(HGrGeoset mesh, const GrVector3* point, float radius, HGrGeoset* geoset,
                             uint32_t* checksum);
// The first of the meshes in order that the ray (radius 0: a thin one) hits
// nearer than *distance: 1 with the distance and its 1-based layer, else 0
// with layer 0 (*distance as given).
uint32_t MdlCollisionIntersect(uint32_t meshCount, const HGrGeoset* meshes, const GrVector3* origin,
                               const GrVector3* direction, float radius, float* distance, uint32_t* layer);
// The height of mesh under point (the z a vertical probe of radius first
// meets): 1 with it in *height, 0 on no hit.
uint32_t MdlCollisionHeight(HGrGeoset mesh, const GrVector3* point, float radius, float* height);
