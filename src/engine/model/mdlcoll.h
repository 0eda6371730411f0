// A model's collision data as files hold it: the collision file's shapes,
// bounding cylinders and class flags (a chunk file of type 2 beside the
// model), and the plane groups chunk of a model file. Both come from the
// network, so every read is bounded by its chunk and anything malformed
// leaves the outputs as they were.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/math.h"

#include <cstdint>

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
