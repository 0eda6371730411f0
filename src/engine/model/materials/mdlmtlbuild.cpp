// The layered material builders and the forms they try.
#include "engine/model/materials/mdlmtlbuild.h"

#include "base/rtl/log/log.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/materials/mdlmtlset.h"

#include <algorithm>

namespace {

// Turns one layered model material into one graphics material for each kind of material key. A
// builder first copies the material's layers into a local ModelMtlLayerSet, changes that copy as
// its key needs, and then tries one form after another. A null handle from a form means it does
// not fit the layers or the device, and the next one is tried; the plain layered form comes last.
// Forms with explicit passes are collected in CPasses, which also checks them against the device.
// The texture mode and the device's capabilities are read while building, so a finished material
// reflects their state at that moment.
constexpr uint32_t STAGE_FLAG_NEXT_PASS = 0x80000;
// Differs from FADE_PASS_CLEAR only in bit 0x40000, which this mask leaves in the layer's flags.
// Both keep bit 0x4.
constexpr uint32_t FADE_STAGE_CLEAR = 0x7B;
constexpr uint32_t FADE_PASS_CLEAR = 0x4007B;
constexpr uint32_t LAYER_PAIR = 0x22;                    // both bits: texture mode layers
constexpr uint32_t MATERIAL_TEXTURE_MODE = 0x2000;
constexpr uint32_t MATERIAL_PROGRAM_FLAGS = 0x1800000;
constexpr uint32_t IMPOSTOR_MATERIAL_FLAG = 0x10;
constexpr uint32_t MIP_LAYER_FLAG = 0x10000;

// The stages of an explicit pass material, filled row by row.
struct CPasses {
    // Room for four passes and eight stages, which Pass and Stage do not check. The largest form
    // here uses three passes and five stages; a bigger one needs larger arrays.
    uint32_t passCount = 0;
    uint32_t bufferOp[4] = {};
    uint32_t stageCount[4] = {};
    // Stages of all passes lie one after another in the arrays below; stageCount tells how many
    // belong to each pass, in order.
    uint32_t total = 0;
    uint32_t argMask[8] = {};
    HGrTexture textures[8] = {};
    uint32_t colorOp[8] = {};
    uint32_t alphaOp[8] = {};
    uint32_t texFlags[8] = {};
    int32_t texArray[8] = {};
    int32_t texTransform[8] = {};

    // Opens a pass that the following Stage calls fill. It must come before the first Stage, which
    // counts itself into pass passCount - 1.
    void Pass(uint32_t op) {
        bufferOp[passCount] = op;
        stageCount[passCount++] = 0;
    }
    // Texture, coordinate set and transform come from the chosen layer, while operations and flags
    // come from the caller. The same layer may therefore serve several stages with different
    // operations.
    void Stage(const ModelMtlLayerSet& layers, uint32_t layer, uint32_t arg, uint32_t color, uint32_t alpha,
               uint32_t flags) {
        textures[total] = layers.textures[layer];
        argMask[total] = arg;
        colorOp[total] = color;
        alphaOp[total] = alpha;
        texFlags[total] = flags;
        texArray[total] = layers.texArray[layer];
        texTransform[total] = layers.texTransform[layer];
        ++total;
        ++stageCount[passCount - 1];
    }
    // Whether the stages' texture coordinate sets run from 0 without a gap,
    // as the front end requires of explicit passes. A form that draws only
    // some of a material's layers (the glow's second layer alone) can leave
    // one where the material itself has none.
    bool SetsWithoutGap() const {
        // Sets 0 and 1 give range 2 and mask 3, which equals (1 << 2) - 1, so they pass. Set 1
        // alone gives range 2 but mask 2, so it is refused.
        uint32_t range = 0, sets = 0;
        for (uint32_t i = 0; i < total; ++i) {
            // A negative index means the stage uses no numbered set, so it can neither fill nor
            // cause a gap.
            if (texArray[i] < 0)
                continue;
            // Higher indices have no bit in the 32-bit mask.
            if (texArray[i] >= 32)
                return false;
            range = std::max(range, uint32_t(texArray[i]) + 1);
            sets |= 1u << texArray[i];
        }
        // Without any numbered set the range is 0 and the expected mask is 0, so such stages pass.
        return sets == (range ? (1u << range) - 1 : 0);
    }
    // The material when the device can draw it, else none.
    HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder) const {
        if (!SetsWithoutGap())
            return nullptr;
        HGrMaterial material = GrMaterialCreatePasses(passCount, bufferOp, stageCount, total, argMask, textures, colorOp,
                                                      alphaOp, texFlags, texArray, texTransform, materialFlags, sortOrder);
        if (material && !GrDeviceValidateMaterial(nullptr, material)) {
            // The caller sees only null and moves on to another form, so the refused material has
            // to be released here or its handle would leak.
            HandleClose(material);
            material = nullptr;
        }
        return material;
    }
};

// The colour operation of the multi-pass forms.
uint32_t ModeColorOp() { return ModelGetTexMode() ? 14 : 13; }

// A later pass's buffer operation: the layer's, with 3 drawn as 4.
uint32_t PassOp(uint32_t texOp) { return texOp == 3 ? 4 : texOp; }

const CModelLayeredMtl* Layered(const ModelMtlBuildContext& ctx, uint32_t mtlIndex) {
    return &ctx.geom->m_layeredMtls[mtlIndex];
}

// The material's own layers, with their textures.
void GatherLayers(const ModelMtlBuildContext& ctx, const CModelLayeredMtl& mtl, ModelMtlLayerSet* layers) {
    const CModelGeometry& geom = *ctx.geom;
    // The count stays below MODEL_MAX_LAYERS even for a material that claims more, which leaves
    // the impostor builder room to append one layer.
    layers->count = mtl.shaderCount < MODEL_MAX_LAYERS ? mtl.shaderCount : MODEL_MAX_LAYERS - 1;
    for (uint32_t i = 0; i < layers->count; ++i) {
        // Layers of all materials share one list in the geometry; firstLayer is where this
        // material's run starts. The resolved transforms are indexed the same way.
        const uint32_t at = mtl.firstLayer + i;
        const CModelLayer& layer = geom.m_layers[at];
        layers->textures[i] = ModelMtlLayerTexture(layer.texPathIndex, layer.mode, &geom, ctx.blitTexs);
        layers->texOps[i] = layer.texOp;
        layers->texFlags[i] = layer.texFlags;
        layers->texArray[i] = layer.texArray;
        // A transform list shorter than the layer list is accepted: layers beyond its end get slot
        // 0.
        layers->texTransform[i] = at < ctx.layerTransforms->size() ? int32_t((*ctx.layerTransforms)[at]) : 0;
    }
}

// Pixel shader ids: 0 layered, 1 and 2 a shader form. Other values come
// only from a damaged file: the material is drawn layered.
bool ShaderForm(const CModelLayeredMtl& mtl) {
    if (mtl.pixelShaderId > 2)
        LogMsg(LOG_SEVERITY_WARNING, "Model: material with pixel shader %u drawn layered", mtl.pixelShaderId);
    return mtl.pixelShaderId == 1 || mtl.pixelShaderId == 2;
}

}  // namespace

// Picks the texture in a fixed order: the missing texture for a bad path, then the instance's blit
// texture, then the geometry's base texture, then white. The path is checked first, so a layer
// with a blit slot still needs a valid path index.
HGrTexture ModelMtlLayerTexture(uint8_t pathByte, uint8_t modeByte, const CModelGeometry* geom,
                                const HGrTexture* blitTexs) {
    const uint32_t path = pathByte & 0x7F;
    if (path >= geom->texturePaths.Count())
        return ModelBuiltinTex(MODEL_TEX_MISSING);
    // Only the low five bits select the slot: mode byte 0x23 gives slot 3. A slot at or above
    // MODEL_NUM_TEX_BLITIDS means the layer has no blit texture, and the base texture is used.
    const uint32_t slot = modeByte & 0x1F;
    if (slot < MODEL_NUM_TEX_BLITIDS && blitTexs[slot])
        return blitTexs[slot];
    if (path < geom->m_baseTexs.size() && geom->m_baseTexs[path])
        return geom->m_baseTexs[path];
    // A blit slot the creator left empty on purpose (creation flag 0x1):
    // its texture was never opened, and the layer draws white.
    ASSERT_MSG(slot < MODEL_NUM_TEX_BLITIDS, "baseTexs[texPathIndex]");
    return ModelBuiltinTex(MODEL_TEX_WHITE);
}

// The whole chain of comparisons is the condition of the choice. Sort order 2 with operation 0
// gives 11, the same order with operation 7 gives 15, and sort order 11 gives 15 whatever the
// operation.
uint32_t ModelMtlSortOrder(uint32_t sortOrder, uint32_t firstTexOp) {
    return sortOrder == 11 || firstTexOp == 1 || firstTexOp == 2 || firstTexOp == 7 || firstTexOp == 8 ? 15 : 11;
}

// Works on a copy of the layer flags, so the caller's set stays as it was and can be tried in
// another form.
HGrMaterial ModelMtlCreateLayered(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder) {
    uint32_t flags[16];
    for (uint32_t i = 0; i < layers.count; ++i) {
        flags[i] = layers.texFlags[i];
        // Both bits must be set for the texture mode change: 0x22 becomes 0x24, while 0x20 or 0x02
        // alone stays.
        if (ModelGetTexMode() && (flags[i] & LAYER_PAIR) == LAYER_PAIR)
            flags[i] = (flags[i] & ~0x2u) | 0x4;
    }
    if (ModelGetTexMode())
        materialFlags |= MATERIAL_TEXTURE_MODE;
    return GrMaterialCreateLayered(layers.count, layers.textures, layers.texOps, flags, layers.texArray,
                                   layers.texTransform, materialFlags, sortOrder);
}

// Chooses by device: a built-in block where there is ps_1_1 but no pixel programs, the glow
// program where there are both and two layers, and explicit passes for the rest. If creating a
// block or program fails, null is returned at once without trying the passes; the builder then
// goes on to its next form.
HGrMaterial ModelMtlCreateShader(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder,
                                 const ModelEffectLayers* record, bool fade) {
    const uint32_t caps = GrDeviceGetMetric(nullptr, GR_METRIC_CAPS);
    // Only sort order 2 outside a fade is drawn without blending.
    const bool blend = sortOrder != 2 || fade;
    if ((caps & GR_CAPS_PS_1_1) && !(caps & GR_CAPS_PIXEL_PROGRAMS)) {
        // A material block takes no layer-only flags (the impostor builder's
        // 0x10 among them): the front end refuses a block material with them.
        const uint32_t blockFlags = materialFlags & ~GR_MATERIAL_BINARY_INVALID;
        const bool mode = ModelGetTexMode();
        if (layers.count == 2) {
            // The block call takes no sort order, so the order matters here only through this
            // choice. Sort order 2, no fade and texture mode on gives MODEL_BLOCK_B2.
            const ModelMtlBlock block = blend ? (mode ? MODEL_BLOCK_A2 : MODEL_BLOCK_A)
                                              : (mode ? MODEL_BLOCK_B2 : MODEL_BLOCK_B);
            const std::vector<uint8_t>& bytes = ModelMtlBlockBytes(block);
            return GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), 2, layers.textures, 0, nullptr,
                                          blockFlags);
        }
        // Three layers have a block only for the texture mode with operation 14 last; other
        // three-layer sets fall through to the passes.
        if (layers.count == 3 && layers.texOps[2] == 14 && mode) {
            const std::vector<uint8_t>& bytes = ModelMtlBlockBytes(MODEL_BLOCK_C);
            return GrMaterialCreateBinary(uint32_t(bytes.size()), bytes.data(), 3, layers.textures, 0, nullptr,
                                          blockFlags);
        }
    } else if ((caps & GR_CAPS_PS_1_1) && layers.count == 2) {
        const HGrMaterialProgram program = ModelGlowProgram();
        const uint32_t textureCount = 2;
        // The same 7 or 0 that the pass form uses as its first pass's buffer operation, so both
        // forms blend alike.
        const uint32_t frameBlend = blend ? 7 : 0;
        return GrMaterialCreateProgram(1, &program, nullptr, &textureCount, layers.textures, layers.texFlags,
                                       layers.texArray, layers.texTransform, &frameBlend,
                                       materialFlags | MATERIAL_PROGRAM_FLAGS, sortOrder);
    }
    return ModelMtlCreateShaderPasses(layers, materialFlags, sortOrder, record, fade);
}

// Layer 1 is the core of the form and layer 0 is not drawn. Two layers make a single pass of layer
// 1. With four layers the passes are layer 1, then layers 2 and 1, then layers 3 and 1: three
// passes and five stages.
HGrMaterial ModelMtlCreateShaderPasses(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder,
                                       const ModelEffectLayers* record, bool fade) {
    if (layers.count < 2)
        return nullptr;
    const uint32_t c = sortOrder != 2 || fade ? 7 : 0;
    const uint32_t m = ModeColorOp();
    // Without an effect record there is no tint, which is the case for the fade and impostor
    // builders.
    const bool e = record && (record->flags & MMET_LAYERS_OPAQUE_TINT);
    const uint32_t* f = layers.texFlags;
    CPasses p;
    p.Pass(c);
    if (layers.count == 2) {
        p.Stage(layers, 1, 0x603, 14, 14, f[1]);
        return p.Create(materialFlags, sortOrder);
    }
    p.Stage(layers, 1, 0xC03, m, 14, f[1]);
    // The last drawn layer takes the effect's tint argument.
    const uint32_t last = layers.count == 3 ? 2 : 3;
    for (uint32_t layer = 2; layer <= last; ++layer) {
        const uint32_t op = layers.texOps[layer];
        const bool tinted = e && layer == last;
        p.Pass(PassOp(op));
        p.Stage(layers, layer, tinted ? 0x303 : 3, tinted ? 13 : 0, op == 7 ? 21 : 16, f[layer] | STAGE_FLAG_NEXT_PASS);
        // Layer 1 is applied again in each later pass.
        p.Stage(layers, 1, 2, 16, 14, f[1] | STAGE_FLAG_NEXT_PASS);
    }
    return p.Create(materialFlags, sortOrder);
}

// Fits one to four layers whose first operation is 0, 1, 2, 7 or 8 and whose others are 13 or 14.
// Anything else returns null, so the fade builder tries its next form.
HGrMaterial ModelMtlCreateFadePasses(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder) {
    const uint32_t first = layers.texOps[0];
    if (layers.count > 4 || !layers.count || !(first == 0 || first == 1 || first == 2 || first == 7 || first == 8))
        return nullptr;
    // One layer with both pair bits, at any position, changes how the first stage is set up, so
    // all layers are looked at before the pass is begun.
    bool h = false;
    for (uint32_t i = 0; i < layers.count; ++i) {
        if (i && layers.texOps[i] != 13 && layers.texOps[i] != 14)
            return nullptr;
        h = h || (layers.texFlags[i] & LAYER_PAIR) == LAYER_PAIR;
    }
    CPasses p;
    p.Pass(7);
    // With first operation 0 the argument is 0x221, or 0x621 if a layer has the pair; with the
    // other operations it is 0x203 or 0x603.
    p.Stage(layers, 0, (h ? 0x601 : 0x201) | (first == 0 ? 0x20 : 0x2), h ? ModeColorOp() : 0, 13,
            layers.texFlags[0] & ~FADE_PASS_CLEAR);
    // Layers with all three bits of 0x200022 get no stage. If that leaves a hole in the coordinate
    // sets, Create returns null.
    for (uint32_t i = 1; i < layers.count; ++i)
        if ((layers.texFlags[i] & 0x200022) != 0x200022)
            p.Stage(layers, i, 1, layers.texOps[i], 16, layers.texFlags[i] & ~FADE_PASS_CLEAR);
    return p.Create(materialFlags, ModelMtlSortOrder(sortOrder, first));
}

// Takes only materials whose layers all have operation 3 and none of the low three flag bits. The
// changes go into a copy, because the caller may still need the original layers.
HGrMaterial ModelMtlCreateModulate(const ModelMtlLayerSet& layers, uint32_t materialFlags, uint32_t sortOrder) {
    ModelMtlLayerSet modulate = layers;
    for (uint32_t i = 0; i < layers.count; ++i) {
        if (layers.texOps[i] != 3 || (layers.texFlags[i] & 0x7))
            return nullptr;
        modulate.texOps[i] = 4;
        modulate.texFlags[i] |= 0x12;
    }
    // An empty set passes the loop without being refused, so it is turned away here before its
    // first operation is used.
    if (!layers.count)
        return nullptr;
    return GrMaterialCreateLayered(modulate.count, modulate.textures, modulate.texOps, modulate.texFlags,
                                   modulate.texArray, modulate.texTransform, materialFlags,
                                   ModelMtlSortOrder(sortOrder, layers.texOps[0]));
}

HGrMaterial ModelMtlBuildEffect(const ModelMtlBuildContext& ctx, uint32_t mtlIndex, uint32_t effectKey) {
    const CModelLayeredMtl& mtl = *Layered(ctx, mtlIndex);
    ModelMtlLayerSet layers;
    GatherLayers(ctx, mtl, &layers);
    const ModelEffectLayers* record = nullptr;
    // Effect layers are not added for key 0, for sort mode 11, or when the first layer's operation
    // is 3; the material is then built from its own layers and record stays null.
    if (effectKey && mtl.sortMode != 11 && !(layers.count && layers.texOps[0] == 3)) {
        // The arrays point into the local set, so added layers and the raised count appear in it
        // directly.
        const ModelMtlLayerArrays arrays{&layers.count,   layers.textures, layers.texOps,
                                         layers.texFlags, layers.texArray, layers.texTransform};
        // Remembers where the added layers begin, so that only those are checked for a missing
        // texture below.
        const uint32_t own = layers.count;
        if (!ModelEffectsAddLayers(ctx.effects, effectKey, arrays, ctx.texTransformBase, ctx.outFlags, &record)) {
            LogMsg(LOG_SEVERITY_WARNING, "no effect found for 0x%x", effectKey);
            return ModelBuiltinMtlHandle(MODEL_MTL_ERROR);
        }
        // A layer of no texture would end the program in the layered form,
        // which takes a texture in every layer: it samples white instead.
        for (uint32_t i = own; i < layers.count; ++i)
            if (!layers.textures[i])
                layers.textures[i] = ModelBuiltinTex(MODEL_TEX_WHITE);
    }
    const uint32_t flags = mtl.renderFlags | ctx.builderFlags;
    if (ShaderForm(mtl))
        if (HGrMaterial material = ModelMtlCreateShader(layers, flags, mtl.sortMode, record, false))
            return material;
    HGrMaterial material = ModelMtlCreateLayered(layers, flags, mtl.sortMode);
    ASSERT(material);
    return material;
}

// Tries the shader form, the single fade pass, a special two-layer pass and the modulating form,
// in that order. If none fits, the material is built as for key 0, without effect layers.
HGrMaterial ModelMtlBuildFade(const ModelMtlBuildContext& ctx, uint32_t mtlIndex) {
    const CModelLayeredMtl& mtl = *Layered(ctx, mtlIndex);
    ModelMtlLayerSet layers;
    GatherLayers(ctx, mtl, &layers);
    const uint32_t flags = mtl.renderFlags | ctx.builderFlags;
    if (ShaderForm(mtl))
        if (HGrMaterial material = ModelMtlCreateShader(layers, flags, 15, nullptr, true))
            return material;
    if (HGrMaterial material = ModelMtlCreateFadePasses(layers, flags, mtl.sortMode))
        return material;
    // ModelMtlCreateFadePasses refuses this pair because of operation 5 in the second layer, so it
    // gets its own pass here, with layer 1 as the first stage and layer 0 as the second.
    if (layers.count == 2 && layers.texOps[0] == 0 && layers.texOps[1] == 5 &&
        (layers.texFlags[1] & LAYER_PAIR) == LAYER_PAIR) {
        CPasses p;
        p.Pass(7);
        p.Stage(layers, 1, 0xC03, ModeColorOp(), 0, layers.texFlags[1] & ~FADE_STAGE_CLEAR);
        p.Stage(layers, 0, 9, 19, 0, layers.texFlags[0] & ~FADE_STAGE_CLEAR);
        if (HGrMaterial material = p.Create(flags, ModelMtlSortOrder(mtl.sortMode, 0)))
            return material;
    }
    if (HGrMaterial material = ModelMtlCreateModulate(layers, flags, mtl.sortMode))
        return material;
    return ModelMtlBuildEffect(ctx, mtlIndex, 0);
}

HGrMaterial ModelMtlBuildImpostor(const ModelMtlBuildContext& ctx, uint32_t mtlIndex) {
    const CModelLayeredMtl& mtl = *Layered(ctx, mtlIndex);
    ModelMtlLayerSet layers;
    GatherLayers(ctx, mtl, &layers);
    // Appends a layer with the transparent texture after the material's own. GatherLayers has kept
    // a place free for it. Its coordinate set of -1 keeps it out of the gap check.
    const uint32_t n = layers.count++;
    layers.textures[n] = ModelBuiltinTex(MODEL_TEX_TRANSPARENT);
    layers.texOps[n] = 1;
    layers.texFlags[n] = 0;
    layers.texArray[n] = -1;
    layers.texTransform[n] = 0;
    // Unlike the effect and fade builders, the material's own renderFlags are not taken over.
    const uint32_t flags = ctx.builderFlags | IMPOSTOR_MATERIAL_FLAG;
    if (ShaderForm(mtl))
        if (HGrMaterial material = ModelMtlCreateShader(layers, flags, mtl.sortMode, nullptr, false))
            return material;
    // A first operation other than 0 keeps all layers, the appended one included, with sort order
    // 0.
    if (layers.texOps[0] != 0)
        return ModelMtlCreateLayered(layers, flags, 0);
    // With first operation 0 a single white layer replaces the whole set. It keeps the first
    // layer's flags, coordinate set and transform, and the remaining layers are dropped.
    ModelMtlLayerSet white;
    white.count = 1;
    white.textures[0] = ModelBuiltinTex(MODEL_TEX_WHITE);
    white.texOps[0] = layers.texOps[0];
    white.texFlags[0] = layers.texFlags[0];
    white.texArray[0] = layers.texArray[0];
    white.texTransform[0] = layers.texTransform[0];
    return ModelMtlCreateLayered(white, flags, 0);
}

// Builds the layered form directly, whatever the pixel shader id, and leaves out the context's
// builderFlags. GatherLayers supplies operations, coordinate sets and transforms; its textures are
// replaced by the mip textures.
HGrMaterial ModelMtlBuildMip(const ModelMtlBuildContext& ctx, uint32_t mtlIndex) {
    const CModelLayeredMtl& mtl = *Layered(ctx, mtlIndex);
    ModelMtlLayerSet layers;
    GatherLayers(ctx, mtl, &layers);
    const CModelGeometry& geom = *ctx.geom;
    for (uint32_t i = 0; i < layers.count; ++i) {
        // Gathered layer i is layer firstLayer + i of the geometry, so the path can be read again
        // from there. A path without a mip texture shows the missing texture.
        const uint32_t path = geom.m_layers[mtl.firstLayer + i].texPathIndex & 0x7F;
        layers.textures[i] = path < geom.m_mipTexs.size() && geom.m_mipTexs[path] ? geom.m_mipTexs[path]
                                                                                   : ModelBuiltinTex(MODEL_TEX_MISSING);
        layers.texFlags[i] |= MIP_LAYER_FLAG;
    }
    HGrMaterial material = ModelMtlCreateLayered(layers, mtl.renderFlags, mtl.sortMode);
    ASSERT_MSG(material, "mtl");
    return material;
}
