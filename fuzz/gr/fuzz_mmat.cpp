// Material file bytes through the reading the front end does of them: the
// block check, the chunk walk, the material header and the layer program,
// whose layers then go through the stage compiler pass by pass as the back
// end would ask for them. Nothing may read outside the block, and every
// record written names a layer the program has.
//
// Then the block as a material: loaded, resolved against as many textures
// and transform slots as its header asks for (and against none), and asked
// for its passes and chunks as the back end asks. No block may reach an
// assertion, and every pass record of a valid material names one of its
// textures.
#include "core/error/error.h"
#include "engine/gr/device/ddiaccess.h"
#include "engine/gr/materials/grmatblock.h"
#include "engine/gr/materials/grmaterial.h"
#include "engine/gr/materials/grstagecomp.h"
#include "engine/gr/textures/grtexture.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t TEXTURES = 8;

CIGrTexture* const* Textures() {
    static CIGrTexture* s_textures[TEXTURES];
    if (!s_textures[0])
        for (CIGrTexture*& texture : s_textures)
            texture = IGrTextureCreateEmpty(GR_FORMAT_ARGB8888, {4, 4}, 0, GR_TEXTURE_NO_MIPS);
    return s_textures;
}

// The block as a material of textureCount textures and transforms slots.
void AsMaterial(const std::vector<uint8_t>& block, uint32_t textureCount, uint32_t transforms) {
    static const uint32_t MAP[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    CIGrCollage* collage = IGrCollageCreate(textureCount, Textures());
    CIGrMaterialData* data = IGrMaterialDataCreate(uint32_t(block.size()), block.data());
    CIGrShader* shader = IGrShaderCreateBinary(data, transforms, MAP, GR_MATERIAL_DISABLE_CULLING);
    data->Release();
    CIGrMaterial* material = IGrMaterialCreateBinaryTail(collage, shader, GR_MATERIAL_DISABLE_CULLING);
    IGrMaterialResolve(material);
    if (material->m_sortOrder >= GR_SORTS)
        FuzzFail("fuzz_mmat", "material sort order", material->m_sortOrder, 0);
    (void)IGrMaterialIsDrawable(material);

    const uint32_t shaderId = material->m_shader->Id();
    uint32_t chunkBytes = 0, flags = 0, count = 0;
    const uint32_t* map = nullptr;
    (void)IGrShaderGetBinary(shaderId, MMAT_CHUNK_SHADERS, &chunkBytes, &flags, &count, &map);
    uint32_t counts[8] = {};
    DdiStageDef records[8];
    for (uint32_t pass = 0; pass < 8; ++pass) {
        counts[pass] = 7;
        uint32_t last = 0;
        if (!IGrShaderGetPass(shaderId, pass, counts, records, &flags, &last))
            break;
        for (uint32_t i = 0; i < counts[pass]; ++i) {
            // An invalid material is never drawn; its shared shader answers
            // for the materials of the block that are.
            if (material->m_valid && (records[i].texLayer < -1 || records[i].texLayer >= int32_t(textureCount)))
                FuzzFail("fuzz_mmat", "pass texture", i, uint32_t(records[i].texLayer));
            if (records[i].texLayer >= 0 && records[i].texArray > 7)
                FuzzFail("fuzz_mmat", "coordinate set", i, uint32_t(records[i].texArray));
        }
        if (last)
            break;
    }
    material->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = [] {
        ErrorSetAssertHandler(FuzzAbortOnAssert);
        return true;
    }();
    (void)s_ready;
    if (size > (1u << 20))
        return 0;
    // A copy of exactly the input's length, so that the sanitizer sees any
    // read past the block.
    const std::vector<uint8_t> block(data, data + size);
    const uint32_t bytes = uint32_t(size);
    if (GrMaterialBlockCheck(block.data(), bytes))
        return 0;

    uint32_t chunkBytes = 0;
    const uint8_t* chunk = GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_HEADER, &chunkBytes);
    GrMaterialHeader header;
    const bool haveHeader = chunk && GrMaterialReadHeader(chunk, chunkBytes, &header);
    if (haveHeader && header.sortOrder > 16)
        FuzzFail("fuzz_mmat", "sort order", header.sortOrder, 0);
    AsMaterial(block, 0, 0);
    if (haveHeader)
        AsMaterial(block, header.textureCount < TEXTURES ? header.textureCount : TEXTURES,
                   header.texTransformRange < 9 ? header.texTransformRange : 8);
    (void)GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_SHADERS, &chunkBytes);

    chunk = GrMaterialBlockFindChunk(block.data(), bytes, MMAT_CHUNK_LAYERS, &chunkBytes);
    GrMaterialLayers layers;
    if (!chunk || !GrMaterialReadLayers(chunk, chunkBytes, &layers) || layers.texOps.empty())
        return 0;
    const uint32_t layerCount = uint32_t(layers.texOps.size());
    std::vector<uint32_t> counts;
    DdiStageDef records[8];
    for (uint32_t pass = 0; pass < 64; ++pass) {
        counts.push_back(8);
        uint32_t last = 0;
        if (!GrStageCompile(layerCount, layers.texOps.data(), layers.texFlags.data(), pass, counts.data(), records,
                            &last) ||
            last)
            return 0;
        for (uint32_t i = 0; i < counts[pass]; ++i)
            if (records[i].texLayer < -1 || records[i].texLayer >= int32_t(layerCount))
                FuzzFail("fuzz_mmat", "layer", i, uint32_t(records[i].texLayer));
    }
    return 0;
}
