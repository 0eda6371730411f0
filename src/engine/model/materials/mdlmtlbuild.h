// The material builders: how one model material becomes one graphics
// material for each kind of material key. Layered materials become
// layered, multi-pass, program or built-in block materials, depending on
// their pixel shader id, their layers and what the device can do; binary
// materials become materials loaded from material files, possibly replaced
// through the effects table. The codes passed to the graphics front end
// (operations, flags, stage arguments, sort orders) go as they stand.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>
#include <vector>

struct CModelGeometry;
struct CModelLayeredMtl;
struct ModelEffectEntry;
struct ModelEffectLayers;
struct ModelEffectsTable;


// What every builder of one set shares.
struct ModelMtlBuildContext {
    const CModelGeometry* geom;
    const char16_t* fileName;
    const std::vector<uint32_t>* layerTransforms;   // per layer, the slot the binding resolved
    const std::vector<uint32_t>* uvAnimSlots;       // per binary transform, likewise
    const HGrTexture* blitTexs;        // the instance's six
    uint32_t builderFlags;
    uint32_t texTransformBase;
    const ModelEffectsTable* effects;
    uint32_t* outFlags;                // the set's
};

// One layered material's layers, effect layers included.
struct ModelMtlLayerSet {
    uint32_t count = 0;
    HGrTexture textures[16] = {};
    uint32_t texOps[16] = {};
    uint32_t texFlags[16] = {};
    int32_t texArray[16] = {};
    int32_t texTransform[16] = {};
};

HGrTexture ModelMtlLayerTexture(uint8_t pathByte, uint8_t modeByte, const CModelGeometry* geom,
                                const HGrTexture* blitTexs);
uint32_t ModelMtlSortOrder(uint32_t sortOrder, uint32_t firstTexOp);
HGrMaterial ModelMtlCreateLayered(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial ModelMtlCreateShader(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder,
                                 const ModelEffectLayers* record, bool fade);
HGrMaterial ModelMtlCreateShaderPasses(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder,
                                       const ModelEffectLayers* record, bool fade);
HGrMaterial ModelMtlCreateFadePasses(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder);
HGrMaterial ModelMtlCreateModulate(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder);

// The layered builders, by key: every key but 1, 2 and the two displays;
// 1; 2; the mip-level display.
HGrMaterial ModelMtlBuildEffect(const ModelMtlBuildContext& ctx, uint32_t mtlIndex, uint32_t effectKey);
HGrMaterial ModelMtlBuildFade(const ModelMtlBuildContext& ctx, uint32_t mtlIndex);
HGrMaterial ModelMtlBuildImpostor(const ModelMtlBuildContext& ctx, uint32_t mtlIndex);
HGrMaterial ModelMtlBuildMip(const ModelMtlBuildContext& ctx, uint32_t mtlIndex);

// The binary builders. firstSlot and firstTransform are the material's
// running indices into the geometry's texture slots and transforms.
HGrMaterial ModelMtlCreateFromFile(const char16_t* fileName, const char16_t* mtlName, uint32_t textureCount,
                                   const HGrTexture* textures, uint32_t transformCount, const uint32_t* transforms,
                                   uint32_t materialFlags);
HGrMaterial ModelMtlBuildBinary(const ModelMtlBuildContext& ctx, uint32_t binaryIndex, uint32_t effectKey,
                                uint32_t firstSlot, uint32_t firstTransform, const ModelEffectEntry** effect);
HGrMaterial ModelMtlBuildBinaryMip(const ModelMtlBuildContext& ctx, uint32_t binaryIndex, uint32_t firstSlot,
                                   uint32_t firstTransform);

// The built-in material blocks (material files of our own making): A and B
// draw two textures, C three; the primed ones serve the texture mode.
enum ModelMtlBlock : uint32_t { MODEL_BLOCK_A, MODEL_BLOCK_A2, MODEL_BLOCK_B, MODEL_BLOCK_B2, MODEL_BLOCK_C };
const std::vector<uint8_t>& ModelMtlBlockBytes(ModelMtlBlock block);
// The glow program's shader tokens and its constants' names.
const uint32_t* ModelGlowProgramTokens(uint32_t* bytes);
const char* const* ModelGlowProgramConstants(uint32_t* count);
