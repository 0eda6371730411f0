// Binary shaders: the shader of a material block (from memory or a file).
// The back end draws its techniques from the block's "DX9S" chunk; without a
// usable one it asks for passes, which come from the block's layer program
// through the stage compiler.
#include "engine/gr/materials/grmaterial.h"

#include "core/error/error.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/materials/grstagecomp.h"

#include <algorithm>

namespace {

uint32_t Fold(const void* pointer) {
    const auto value = uint64_t(uintptr_t(pointer));
    return uint32_t(value ^ (value >> 32));
}

struct CIGrShaderBinaryKey {
    uint32_t m_keyFlags = 0;
    CIGrMaterialData* m_data = nullptr;
    std::vector<uint32_t> m_texTransform;   // block slot -> model texture transform

    uint32_t GetHash() const {
        const uint32_t start = Fold(m_data);
        return IGrHashContinue(start, m_texTransform.data(), m_texTransform.size() * sizeof(uint32_t));
    }
    bool operator==(const CIGrShaderBinaryKey& other) const {
        return m_keyFlags == other.m_keyFlags && m_data == other.m_data && m_texTransform == other.m_texTransform;
    }
};

class CIGrShaderBinary final : public CIGrShader, public CIGrShaderBinaryKey {
public:
    CIGrShaderBinary() { ++g_grMaterialCounts.shaders; }
    ~CIGrShaderBinary() override {
        m_hashLink.Unlink();
        m_data->Release();
        --g_grMaterialCounts.shaders;
    }

    uint32_t GetPass(uint32_t pass, uint32_t* stageCount, DdiStageDef* records, uint32_t* isLastPass) override {
        uint32_t chunkBytes = 0;
        const uint8_t* chunk = IGrMaterialDataFindChunk(m_data, MMAT_CHUNK_LAYERS, &chunkBytes);
        GrMaterialLayers layers;
        if (!chunk || !GrMaterialReadLayers(chunk, chunkBytes, &layers) || layers.texOps.empty())
            return 0;
        const uint32_t layerCount = uint32_t(layers.texOps.size());
        if (!GrStageCompile(layerCount, layers.texOps.data(), layers.texFlags.data(), pass, stageCount, records,
                            isLastPass))
            return 0;
        // The textures a layer may sample: those the header asks the
        // material for, which resolution made sure the collage has.
        uint32_t textureCount = 0;
        const uint8_t* header = IGrMaterialDataFindChunk(m_data, MMAT_CHUNK_HEADER, &chunkBytes);
        GrMaterialHeader fields{};
        if (header && GrMaterialReadHeader(header, chunkBytes, &fields))
            textureCount = fields.textureCount;

        return IGrShaderBindLayers(records, stageCount[pass], [&](DdiStageDef* curr) {
            // The block's own indices are outside data: one that names no
            // layer, texture, coordinate set or transform slot makes the pass
            // one the back end cannot be given, and it draws the default.
            const uint32_t layer = uint32_t(curr->texLayer);
            if (layer >= layerCount)
                return false;
            const int32_t texture = layers.texLayers[layer];
            const int32_t texArray = layers.texArrays[layer];
            const int32_t slot = layers.texTransforms[layer];
            if (texture < -1 || texture >= int32_t(textureCount) || texArray > 7)
                return false;
            if (slot != -1 && (slot < 0 || uint32_t(slot) >= m_texTransform.size()))
                return false;
            curr->texLayer = texture;
            curr->texArray = texture == -1 ? GR_STAGE_NONE : texArray;
            curr->texTransform = slot == -1 ? -1 : int32_t(m_texTransform[slot]);
            // As for layered materials: a generated coordinate set is a 3-D
            // one, and only such a set can be projected (the back end
            // asserts both; the flags come from the block).
            if (texture != -1 && texArray < 0)
                curr->texFlags |= DDI_TEXFLAG_PROCEDURAL_3D;
            else
                curr->texFlags &= ~GR_TEXFLAG_PROJECTED;
            return true;
        });
    }

    uint32_t GetValue(uint32_t level) override {
        IGrMaterialDataFinish(m_data);
        ASSERT_MSG(level < 4, "level < 4");
        return m_data->m_textureMasks[level];
    }

    bool IsBinary() const override { return true; }

    CHashLink m_hashLink;
};

THash<CIGrShaderBinary, CIGrShaderBinaryKey>& Table() {
    static THash<CIGrShaderBinary, CIGrShaderBinaryKey> s_table(&CIGrShaderBinary::m_hashLink);
    return s_table;
}

CIGrShaderBinary* AsBinary(CIGrShader* shader) {
    ASSERT_MSG(shader->IsBinary(), "shader->IsBinary()");
    return static_cast<CIGrShaderBinary*>(shader);
}

}  // namespace

CIGrShader* IGrShaderCreateBinary(CIGrMaterialData* data, uint32_t texTransformCount, const uint32_t* texTransform,
                                  uint32_t materialFlags) {
    const uint32_t flags = GrMaterialBinaryFlags(materialFlags);
    auto* shader = new CIGrShaderBinary;
    data->AddRef();
    shader->m_data = data;
    if (texTransformCount)
        shader->m_texTransform.assign(texTransform, texTransform + texTransformCount);
    shader->m_keyFlags = flags & DDI_SHADER_CREATION_MASK;
    shader->m_flags = flags;
    for (uint32_t slot : shader->m_texTransform)
        shader->m_texTransformRange = std::max(shader->m_texTransformRange, slot + 1);
    shader->AssignId(DDI_ID_SHADER);
    if (CIGrShaderBinary* existing = Table().Find(*shader)) {
        shader->AddRef();
        shader->Release();
        existing->AddRef();
        return existing;
    }
    Table().Add(shader, shader->GetHash());
    shader->AddRef();
    return shader;
}

CIGrShader* IGrShaderCreateBinaryLike(CIGrShader* shader, uint32_t materialFlags) {
    CIGrShaderBinary* binary = AsBinary(shader);
    return IGrShaderCreateBinary(binary->m_data, uint32_t(binary->m_texTransform.size()),
                                 binary->m_texTransform.data(), materialFlags);
}

CIGrMaterialData* IGrShaderGetData(CIGrShader* shader) { return AsBinary(shader)->m_data; }

uint32_t IGrShaderGetTransformCount(CIGrShader* shader) { return uint32_t(AsBinary(shader)->m_texTransform.size()); }

const void* IGrShaderGetBinary(uint32_t shaderId, uint32_t chunkTag, uint32_t* chunkBytes, uint32_t* shaderFlags,
                               uint32_t* transformCount, const uint32_t** transforms) {
    CIGrShaderBinary* shader = AsBinary(static_cast<CIGrShader*>(GrIdGet(DDI_ID_SHADER, shaderId)));
    const void* chunk = IGrMaterialDataFindChunk(shader->m_data, chunkTag, chunkBytes);
    *shaderFlags = shader->m_flags;
    *transformCount = uint32_t(shader->m_texTransform.size());
    *transforms = shader->m_texTransform.data();
    return chunk;
}
