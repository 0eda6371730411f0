// An instance's material state: the material modifier ids and the colour
// mode that choose its material set, its blit textures, its param vectors
// (the first is the tint), the named constants its effect entries give, and
// the projection texture transform effects ask for. The model interface
// validates the handle and forwards here. An instance that is not built
// (flag MODEL_FLAG_VALID clear) only stores what it is given.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>
#include <vector>

class CModel;
struct CModelGeometry;
struct ModelMtlSet;

// Colour modes.
constexpr uint32_t MODEL_COLOR_NORMAL = 0;
constexpr uint32_t MODEL_COLOR_MIP_LEVELS = 1;
constexpr uint32_t MODEL_COLOR_PART_COUNT = 2;

// id 0..255.
void ModelMtlIdAdd(CModel* model, uint32_t id);
void ModelMtlIdRemove(CModel* model, uint32_t id);
// The material key of the instance's ids: the four bytes, largest first,
// read as one little-endian word.
uint32_t ModelMtlIdKey(const CModel* model);
// Modes other than 0, 1 and 2 change nothing.
void ModelApplyColorMode(CModel* model, uint32_t mode);
// blitId < MODEL_NUM_TEX_BLITIDS; the instance keeps its own handle.
void ModelApplyBlitTexture(CModel* model, uint32_t blitId, HGrTexture texture);
void ModelApplyParam(CModel* model, uint32_t index, const float* values);
void ModelApplyTint(CModel* model);
void ModelBindMaterialConstants(CModel* model, const ModelMtlSet* set);
bool ModelMaterialsReady(const CModel* model);
// The build's share (after the graphics model is made): opens the
// textures, takes the opaque set (key 0) and the fade set (key 1), and gives
// every submodel its material of the opaque set, or of the fade set while
// the instance is faded. The destructor's share: both sets go.
void ModelInstMtlBuild(CModel* model);
void ModelInstMtlRelease(CModel* model);
// Gives the graphics model's geoset and cloth submodels the materials of
// the set the instance draws with now: the opaque set, or the fade set
// while it is faded and does not keep its opaque materials.
void ModelApplyMaterials(CModel* model);

// The material index of each submodel of a built geometry, in submodel
// order: geosets, clouds, cloths, lightnings, streak systems (a cloth
// record that cannot be read gives MODEL_NO_MATERIAL).
constexpr uint32_t MODEL_NO_MATERIAL = 0xFFFFFFFF;
void ModelSubmodelMaterials(const CModelGeometry& geom, std::vector<uint32_t>* materials);
