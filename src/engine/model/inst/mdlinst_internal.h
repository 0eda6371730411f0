// The steps of the instance build, shared by its files.
#pragma once

#include "engine/model/inst/mdlinst.h"

#include <cstdint>
#include <vector>

// A full cloth record located in the geometry's cloth bytes: its head and
// where each of its arrays starts (the arrays are not aligned).
struct CMdlClothRecord {
    uint32_t groupCount, transformCount, mtlIndex;
    uint8_t flags;
    uint8_t rigidness;
    uint32_t texSets, vertexCount, indexCount, lockCount, attachCount;
    uint32_t softLockCount, springCount, reducedSpringCount, reducedVertexCount, reducedIndexCount;
    uint32_t perVertexCount;   // vertexCount with flag 0x40, else lockCount
    uint32_t baryCount;        // rebuilt vertices of the reduced level
    const uint8_t *groups, *transforms, *perVertex, *vertices, *indices, *attachments, *softWeights;
    const uint8_t *pairs, *rests, *reducedPairs, *reducedRests, *reducedIndices, *baryWeights, *baryIndices;
    uint32_t bytes;            // the whole record
};
constexpr uint32_t MDL_CLOTH_HEAD_BYTES = 46;
constexpr uint32_t MDL_CLOTH_ATTACH_BYTES = 36;
constexpr uint8_t MDL_CLOTH_DOUBLE_SIDED = 0x1;
constexpr uint8_t MDL_CLOTH_NO_REDUCED = 0x2;
constexpr uint8_t MDL_CLOTH_ALL_VERTEX_VALUES = 0x40;

// The record at the start of bytes; false when it does not fit.
bool MdlClothRecordRead(const uint8_t* bytes, uint64_t left, CMdlClothRecord* cloth);

// Why the build cannot use the geometry with the skeleton (a reason to log),
// or null. Beyond the validator's checks, these are the inconsistencies the
// build would otherwise assert on or read past.
const char* MdlInstCheckWhy(const CModelGeometry& geom, const CModelSkeleton& skel);

// Material index of each part kind, as the records store it.
uint32_t MdlCloudMtlIndex(const CModelGeometry& geom, uint32_t cloud);
uint32_t MdlLightningMtlIndex(const CModelGeometry& geom, uint32_t lightning);
uint32_t MdlStreakMtlIndex(const CModelGeometry& geom, uint32_t system);

// The 1-based index of the first key list whose key (its first word) is
// key, 0 when none.
uint32_t MdlKeyListFind(const CMdlRecordList& lists, uint32_t key);

// Once per geometry record: the binding against the skeleton's animation
// tables, and the three detail levels of geosets.
void MdlInstBind(CMdlGeometryRecord* geom, CModelSkeleton* skel);
void MdlInstMakeGeosets(CMdlGeometryRecord* geom);

// The effect objects of an instance, appended to the components (the
// graphics model's submodels, in order).
struct CMdlComponents {
    std::vector<HHandle> handles;
};
void MdlInstMakeClouds(CModel* model, CMdlComponents* components);
void MdlInstMakeCloths(CModel* model, CMdlComponents* components);
void MdlInstMakeLightnings(CModel* model, CMdlComponents* components);
void MdlInstMakeStreaks(CModel* model, CMdlComponents* components);
void MdlInstMakeLights(CModel* model);
// Closes the graphics model and the effect objects: the destruction, and a
// build that the front end refused half way.
void MdlInstReleaseParts(CModel* model);
void MdlInstStartAmbientSounds(CModel* model);
