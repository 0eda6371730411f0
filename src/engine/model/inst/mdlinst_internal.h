// The steps of the instance build, shared by its files.
#pragma once

#include "engine/model/file/mdlcloth.h"
#include "engine/model/inst/mdlinst.h"

#include <cstdint>
#include <vector>

// Why the build cannot use the geometry with the skeleton (a reason to log),
// or null. Beyond the validator's checks, these are the inconsistencies the
// build would otherwise assert on or read past.
// A combined geometry (a composite's) keeps the names its parts gave.
const char* MdlInstCheckWhy(const CModelGeometry& geom, const CModelSkeleton& skel, bool combined = false);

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
