// The executor's way to the shader subsystem (dx9shader.h).
#include "engine/gr/dx9/dx9batch.h"
#include "engine/gr/dx9/dx9bind.h"
#include "engine/gr/dx9/dx9context.h"
#include "engine/gr/dx9/dx9shader.h"
#include "sys/d3d9/d3d9.h"

#include <algorithm>

namespace {

// ApplyPass and the batch executor hand over constants, stages and pairs by position alone, so
// these sizes have to agree at compile time.
static_assert(DX9_NAMED_CONSTANTS == SHADER_CONST_COUNT, "one register map");
static_assert(DX9_BATCH_MAX_STAGES == SHADER_MAX_STAGES, "one stage count");
// ApplyPass reinterprets an array of these pairs as plain words, which holds only while a pair is
// exactly two 32-bit words.
static_assert(sizeof(Dx9ShaderConstPair) == 8, "pairs of words");

// Returns 0 and leaves *out untouched when the shader cannot supply the pass; otherwise *out is
// cleared first, so unused slots read as zero.
uint32_t ApplyPass(Dx9Context* context, uint32_t shaderId, uint32_t pass, Dx9PassInfo* out) {
    Dx9ShaderPassOut selected{};
    uint32_t lastPass = 0;
    if (!Dx9ShaderApplyPass(context, shaderId, pass, &selected, &lastPass))
        return 0;
    *out = {};
    // The pairs are (id, register word) words in a row.
    out->pixelConstants = reinterpret_cast<const uint32_t*>(selected.pixelConstants.pairs);
    out->pixelConstantCount = selected.pixelConstants.pairs ? selected.pixelConstants.count : 0;
    out->samplerCount = std::min(selected.samplerCount, DX9_BATCH_MAX_STAGES);
    for (uint32_t s = 0; s < out->samplerCount; ++s)
        out->samplerLayers[s] = selected.textureLayers ? selected.textureLayers[s] : -1;
    // The full count is passed on; only the copies below are cut to 8 words and to the stage
    // limit, so a reader must not index by this count alone.
    out->texCoordCount = selected.texCoordCount;
    for (uint32_t i = 0; i < std::min<uint32_t>(selected.texCoordCount, 8); ++i)
        out->texCoordWords[i] = selected.texCoords ? selected.texCoords[i] : 0;
    for (uint32_t i = 0; i < std::min(selected.texCoordCount, DX9_BATCH_MAX_STAGES); ++i)
        out->transformWords[i] = selected.transforms ? selected.transforms[i] : 0xFFFFFFFF;
    out->passFlags = selected.passFlags;
    out->lastPass = lastPass;
    return 1;
}

// r.constants is untyped and must point to r.constantCount Dx9ShaderDrawConst records.
uint32_t BindVertexShader(Dx9Context* context, const Dx9VertexShaderRequest& r, uint32_t* registerMap) {
    return Dx9ShaderBindVertexShader(context, r.shaderId, r.renderFlags, r.pass, r.fvf, r.directionalLights,
                                     r.pointLights, static_cast<const Dx9ShaderDrawConst*>(r.constants),
                                     r.constantCount, registerMap);
}

void UnbindShaders(Dx9Context* context) {
    Dx9ShaderSetPixelShader(context, nullptr);
    // The cached pointer is cleared together with the device's shader so that the two keep
    // agreeing.
    if (context->currentVertexShader && context->device) {
        DX9_CHECK(context->device->SetVertexShader(nullptr));
        context->currentVertexShader = nullptr;
    }
}

}  // namespace

const Dx9ShaderHooks DX9_SHADER_HOOKS = {ApplyPass, BindVertexShader, UnbindShaders};
