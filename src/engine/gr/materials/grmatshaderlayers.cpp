// Layered shaders: texture layers with their operations, which the stage
// compiler fits into passes when the back end asks for them.
#include "engine/gr/materials/grmaterial.h"

#include "core/error/error.h"
#include "engine/gr/materials/grstagecomp.h"

#include <algorithm>

namespace {

// Identity of a layered shader: the sharing table treats two shaders with equal keys as one. The
// four vectors run in parallel and must have the same length, one entry per layer.
struct CIGrShaderLayersKey {
    uint32_t m_keyFlags = 0;
    std::vector<uint32_t> m_texOp;
    std::vector<int32_t> m_texArray;
    std::vector<int32_t> m_texTransform;
    std::vector<uint32_t> m_texFlags;

    uint32_t GetHash() const {
        uint32_t hash = HashMixBytes(&m_keyFlags, sizeof m_keyFlags);
        // Only the low byte of each value enters the hash, so texArray 1 and 257 collide. That
        // costs a comparison but no correctness, because operator== compares whole values.
        for (size_t layer = m_texOp.size(); layer-- > 0;) {
            const uint8_t bytes[4] = {uint8_t(m_texOp[layer]), uint8_t(m_texArray[layer]),
                                      uint8_t(m_texTransform[layer]), uint8_t(m_texFlags[layer])};
            hash = IGrHashContinue(hash, bytes, sizeof bytes);
        }
        return hash;
    }
    bool operator==(const CIGrShaderLayersKey& other) const {
        return m_keyFlags == other.m_keyFlags && m_texOp == other.m_texOp && m_texArray == other.m_texArray &&
               m_texTransform == other.m_texTransform && m_texFlags == other.m_texFlags;
    }
};

class CIGrShaderLayers final : public CIGrShader, public CIGrShaderLayersKey {
public:
    CIGrShaderLayers() { ++g_grMaterialCounts.shaders; }
    ~CIGrShaderLayers() override {
        // Leaves the table while the key is still intact; the vectors of the key base are
        // destroyed only after this body has run.
        m_hashLink.Unlink();
        --g_grMaterialCounts.shaders;
    }

    // Compiles the pass anew on each call. The compiler knows layers only by index, so the lambda
    // then uses that index to fill in the texture and transform of a definition. A layer set that
    // cannot be compiled returns 0.
    uint32_t GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) override {
        const uint32_t count = uint32_t(m_texOp.size());
        if (!GrStageCompile(count, m_texOp.data(), m_texFlags.data(), pass, stageCount, records, isLastPass))
            return 0;
        return IGrShaderBindLayers(records, stageCount[pass], [this](DdiStageDef* curr) {
            ASSERT_MSG(uint32_t(curr->texLayer) < m_texArray.size(),
                       "curr->texLayer < m_data->normal.texArray.Count()");
            ASSERT_MSG(uint32_t(curr->texLayer) < m_texTransform.size(),
                       "curr->texLayer < m_data->normal.texTransform.Count()");
            curr->texArray = m_texArray[curr->texLayer];
            curr->texTransform = m_texTransform[curr->texLayer];
            return true;
        });
    }

    CHashLink m_hashLink;
};

THash<CIGrShaderLayers, CIGrShaderLayersKey>& Table() {
    static THash<CIGrShaderLayers, CIGrShaderLayersKey> s_table(&CIGrShaderLayers::m_hashLink);
    return s_table;
}

bool KeepsOpaqueAlpha(uint32_t texOp) {
    return texOp == 1 || texOp == 2 || texOp == 4 || texOp == 5 || texOp == 7 || texOp == 8;
}

// Derives index ranges and drawing flags from the layers. It reads the first and last op
// unchecked, so there must be at least one layer, and it expects the normalised form
// IGrShaderCreateLayers produces.
void Analyse(CIGrShaderLayers* shader) {
    const size_t count = shader->m_texOp.size();
    uint32_t flags = shader->m_flags;
    for (size_t layer = 0; layer < count; ++layer) {
        const int32_t texArray = shader->m_texArray[layer];
        const uint32_t texFlags = shader->m_texFlags[layer];
        // The range is the highest index plus one: textures 0 and 4 give 5. Negative values are
        // not indices and leave it unchanged.
        if (texArray >= 0)
            shader->m_texArrayRange = std::max(shader->m_texArrayRange, uint32_t(texArray) + 1);
        if ((texFlags & GR_TEXFLAG_TRANSFORM) && shader->m_texTransform[layer] >= 0)
            shader->m_texTransformRange =
                std::max(shader->m_texTransformRange, uint32_t(shader->m_texTransform[layer]) + 1);
        if (texArray == -2 || texArray == -3)
            flags |= DDI_SHADER_GENERATED_COORDS;
        // Within one layer DXTL takes precedence over the constant argument, but two different
        // layers can still set both shader flags.
        if (texFlags & GR_TEXFLAG_DXTL)
            flags |= DDI_SHADER_DXTL;
        else if (texFlags & GR_TEXFLAG_ARG_CONSTANT)
            flags |= DDI_SHADER_CONSTANT_ARG;
        if (texFlags & GR_TEXFLAG_ARG_VERTEX)
            flags |= DDI_SHADER_LIT;
        if (texFlags & GR_TEXFLAG_WIREFRAME)
            flags |= DDI_SHADER_WIREFRAME;
    }
    const uint32_t first = shader->m_texOp[0];
    const uint32_t last = shader->m_texOp[count - 1];
    if (first != GR_TEXOP_LOAD)
        flags |= DDI_SHADER_NO_LOAD;
    // A first op of 0 to 2, or a last op of 1 or 2, keeps this step from marking the shader.
    // Otherwise a single layer without the opaque alpha flag is enough.
    if (first != 0 && first != 1 && first != 2 && last != 1 && last != 2) {
        for (size_t layer = 0; layer < count; ++layer)
            if (!(shader->m_texFlags[layer] & GR_TEXFLAG_OPAQUE_ALPHA))
                flags |= DDI_SHADER_TRANSLUCENT;
    }
    // Unmixed means that all layers use one op and that it is 3 or 13: {3, 3} stays unmixed, while
    // {3, 13} and {4, 4} become mixed.
    if (flags & DDI_SHADER_TRANSLUCENT) {
        if (first != 3 && first != 13)
            flags |= DDI_SHADER_TRANSLUCENT_MIXED;
        for (size_t layer = 1; layer < count; ++layer)
            if (shader->m_texOp[layer] != first)
                flags |= DDI_SHADER_TRANSLUCENT_MIXED;
    }
    shader->m_flags = flags;
}

}  // namespace

CIGrShader* IGrShaderCreateLayers(uint32_t layerCount, const uint32_t* texOp, const uint32_t* texFlags,
                                  const int32_t* texArray, const int32_t* texTransform, uint32_t shaderFlags) {
    ASSERT_MSG(layerCount, "layerCount");
    if (texFlags)
        GrMaterialCheckLayerFlags(layerCount, texFlags);
    auto* shader = new CIGrShaderLayers;
    shader->m_texOp.assign(texOp, texOp + layerCount);
    shader->m_texFlags.assign(layerCount, 0);
    shader->m_texArray.assign(layerCount, 0);
    shader->m_texTransform.assign(layerCount, 0);
    if (texFlags)
        shader->m_texFlags.assign(texFlags, texFlags + layerCount);
    if (texArray)
        shader->m_texArray.assign(texArray, texArray + layerCount);
    if (texTransform)
        shader->m_texTransform.assign(texTransform, texTransform + layerCount);
    // Normalises the layers before the key is hashed, so that descriptions differing only in
    // ignored values share one shader.
    for (uint32_t layer = layerCount; layer-- > 0;) {
        uint32_t& flags = shader->m_texFlags[layer];
        if ((flags & GR_TEXFLAG_OPAQUE_ALPHA) && !KeepsOpaqueAlpha(shader->m_texOp[layer]))
            flags &= ~GR_TEXFLAG_OPAQUE_ALPHA;
        if (shader->m_texArray[layer] < 0)
            flags |= DDI_TEXFLAG_PROCEDURAL_3D;
        else
            flags &= ~GR_TEXFLAG_PROJECTED;
        // Without the transform flag the index has no effect. Transforms 5 and 7 both become -1
        // here and no longer tell two keys apart.
        if (!(flags & GR_TEXFLAG_TRANSFORM))
            shader->m_texTransform[layer] = -1;
    }
    // The key keeps creation flags only. Flags that Analyse derives go to m_flags, so a finished
    // shader still equals a newly described one.
    shader->m_keyFlags = shaderFlags & DDI_SHADER_CREATION_MASK;
    shader->m_flags = shader->m_keyFlags;

    if (CIGrShaderLayers* existing = IGrShaderShareEqual(Table(), shader))
        return existing;
    // Reached only by a shader that found no equal; an existing one was analysed when it was
    // created.
    Analyse(shader);
    shader->AddRef();
    return shader;
}

// Hands out copies of the normalised layers, so flags may differ from those given at creation. For
// another kind of shader, or null, it returns false and leaves both outputs untouched.
bool IGrShaderGetLayers(const CIGrShader* shader, std::vector<uint32_t>* texOps, std::vector<uint32_t>* texFlags) {
    const auto* layers = dynamic_cast<const CIGrShaderLayers*>(shader);
    if (!layers)
        return false;
    *texOps = layers->m_texOp;
    *texFlags = layers->m_texFlags;
    return true;
}
