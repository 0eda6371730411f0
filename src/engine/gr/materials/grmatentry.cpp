// gr.h's material creation calls: the argument checks, then the collage,
// the shader and the shared material.
#include "engine/gr/materials/grmaterial.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/gr/materials/grstagecomp.h"
#include "engine/gr/textures/grtexture.h"

#include <vector>

namespace {

// Trades the caller's reference for a handle. The handle has to exist before the release, or a
// material with no other owner would be destroyed first.
HGrMaterial HandleOf(CIGrMaterial* material) {
    HGrMaterial handle = IGrMaterialMakeHandle(material);
    material->Release();   // the handle holds it now
    return handle;
}

// Turns handles into object pointers in the same order. No reference is added here; the collage
// takes its own when it is created.
std::vector<CIGrTexture*> Textures(uint32_t count, const HGrTexture* textures, const char* what) {
    std::vector<CIGrTexture*> objects(count);
    for (uint32_t i = 0; i < count; ++i)
        objects[i] = IGrTextureFromHandle(textures[i], what);
    return objects;
}

}  // namespace

HGrMaterial GrMaterialCreateLayered(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOps,
                                    const uint32_t* texFlags, const int32_t* texArray, const int32_t* texTransform,
                                    uint32_t materialFlags, uint32_t sortOrder) {
    ASSERT_MSG(layerCount, "layerCount");
    ASSERT_MSG(textures, "texture");
    ASSERT_MSG(texOps, "texOp");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // A load hides every layer under it: they are dropped.
    uint32_t first = 0;
    // Searches from the top layer down, so the topmost load wins. With four layers and a load at
    // layer 2, first becomes 2 and two layers remain. Layer 0 is not visited because first is
    // already 0, and a single layer skips the loop. The assertion on layerCount matters here: 0 -
    // 1 would wrap to a huge index.
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer) {
        ASSERT_MSG(texOps[layer] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
        if (texOps[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    const uint32_t count = layerCount - first;
    std::vector<CIGrTexture*> objects = Textures(count, textures + first, "texturePtr[layer]");
    // Every array is advanced by the same amount, so its entries still belong to the layers that
    // are left. Optional arrays that are null stay null instead of becoming an offset from null.
    return HandleOf(IGrMaterialCreateLayered(count, objects.data(), texOps + first, texFlags ? texFlags + first : nullptr,
                                             texArray ? texArray + first : nullptr,
                                             texTransform ? texTransform + first : nullptr, materialFlags,
                                             sortOrder));
}

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp, const uint32_t* stageCount,
                                   uint32_t stageTotalCount, const uint32_t* argMask, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp, const uint32_t* texFlags,
                                   const int32_t* texArray, const int32_t* texTransform, uint32_t materialFlags,
                                   uint32_t sortOrder) {
    ASSERT_MSG(passCount, "passCount");
    ASSERT_MSG(bufferOp, "bufferOp");
    ASSERT_MSG(stageCount, "stageCount");
    ASSERT_MSG(stageTotalCount, "stageTotalCount");
    ASSERT_MSG(textures, "texture");
    ASSERT_MSG(texColorOp, "texColorOp");
    ASSERT_MSG(texAlphaOp, "texAlphaOp");
    ASSERT_MSG(argMask, "argMask");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // The collage holds the stages' textures in stage order; a stage
    // without one samples none.
    std::vector<CIGrTexture*> objects;
    // Maps each stage to its place in the collage. Textures A, none, B give a collage of A and B
    // and the map 0, -1, 1.
    std::vector<int32_t> texLayer(stageTotalCount, -1);
    for (uint32_t stage = 0; stage < stageTotalCount; ++stage) {
        if (!textures[stage])
            continue;
        texLayer[stage] = int32_t(objects.size());
        objects.push_back(IGrTextureFromHandle(textures[stage], "texturePtr[stage]"));
    }
    // If no stage has a texture the list is empty, and such materials share the one collage
    // without textures.
    CIGrCollage* collage = IGrCollageCreate(uint32_t(objects.size()), objects.data());
    CIGrShader* shader =
        IGrShaderCreatePasses(passCount, bufferOp, stageCount, stageTotalCount, texLayer.data(), argMask, texColorOp,
                              texAlphaOp, texFlags, texArray, texTransform,
                              GrMaterialShaderFlags(materialFlags, sortOrder));
    // The collage and shader references pass to the material, which releases them in its
    // destructor, so they are not released here.
    return HandleOf(IGrMaterialCreate(collage, shader, materialFlags, sortOrder));
}

HGrMaterial GrMaterialCreateProgram(uint32_t passCount, const HGrMaterialProgram* pixelProgram,
                                    const HGrMaterialProgram* vertexProgram, const uint32_t* textureCount,
                                    const HGrTexture* textures, const uint32_t* texFlags, const int32_t* texArray,
                                    const int32_t* texTransform, const uint32_t* frameBlend, uint32_t materialFlags,
                                    uint32_t sortOrder) {
    ASSERT_MSG(pixelProgram, "pixelProgram");
    ASSERT_MSG(textureCount, "textureCount");
    ASSERT_MSG(frameBlend, "frameBlend");
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    // The textures of the passes lie end to end in one array: counts of 2 and 1 give a total of 3.
    // A null texture array is accepted only when that total is 0.
    uint32_t total = 0;
    for (uint32_t pass = 0; pass < passCount; ++pass)
        total += textureCount[pass];
    ASSERT_MSG(!total || textures, "texture");
    std::vector<CIGrTexture*> objects(total);
    // The looked-up object is not tested here; a null one trips the assertion in IGrCollageCreate.
    for (uint32_t i = 0; i < total; ++i)
        objects[i] = static_cast<CIGrTexture*>(HandleGetObject(textures[i], GR_TEXTURE_TAG));
    std::vector<CIGrMaterialProgram*> pixels(passCount);
    // Sized only when vertex programs are given; otherwise the shader gets a null array. A pass
    // whose own vertex program is null keeps the null entry that the vector starts with.
    std::vector<CIGrMaterialProgram*> vertices(vertexProgram ? passCount : 0);
    for (uint32_t pass = 0; pass < passCount; ++pass) {
        pixels[pass] = IGrMaterialProgramFromHandle(pixelProgram[pass], "pixelProgram");
        if (vertexProgram && vertexProgram[pass])
            vertices[pass] = IGrMaterialProgramFromHandle(vertexProgram[pass], "vertexProgram");
    }
    CIGrCollage* collage = IGrCollageCreate(total, objects.data());
    CIGrShader* shader = IGrShaderCreateProgram(passCount, pixels.data(), vertexProgram ? vertices.data() : nullptr,
                                                textureCount, texFlags, texArray, texTransform, frameBlend,
                                                GrMaterialShaderFlags(materialFlags, sortOrder));
    return HandleOf(IGrMaterialCreate(collage, shader, materialFlags, sortOrder));
}

// Builds a material from a block in memory. There is no sort order argument:
// IGrMaterialCreateBinaryTail starts the material with 2, and resolving comes afterwards.
HGrMaterial GrMaterialCreateBinary(uint32_t bytes, const void* data, uint32_t textureCount, const HGrTexture* textures,
                                   uint32_t texTransformCount, const uint32_t* texTransform, uint32_t materialFlags) {
    ASSERT_MSG(bytes && data, "bytes && data");
    ASSERT_MSG(!textureCount || textures, "!textureCount || texture");
    ASSERT_MSG(!texTransformCount || texTransform, "!texTransformCount || texTransform");
    ASSERT_MSG(!(materialFlags & GR_MATERIAL_BINARY_INVALID), "!(materialFlags & invalidFlags)");
    std::vector<CIGrTexture*> objects = Textures(textureCount, textures, "texturePtr[index]");
    CIGrCollage* collage = IGrCollageCreate(textureCount, objects.data());
    CIGrMaterialData* block = IGrMaterialDataCreate(bytes, data);
    CIGrShader* shader = IGrShaderCreateBinary(block, texTransformCount, texTransform, materialFlags);
    block->Release();   // the shader holds it
    CIGrMaterial* material = IGrMaterialCreateBinaryTail(collage, shader, materialFlags);
    // The block is already in memory, so it is resolved before the caller gets a handle. The
    // lookup may have returned a shared material that was resolved earlier, hence the test.
    if (!material->m_resolved)
        IGrMaterialResolve(material);
    return HandleOf(material);
}

HGrMaterial GrMaterialCreateFromFile(const char* fileName, uint32_t textureCount, const HGrTexture* textures,
                                     uint32_t texTransformCount, const uint32_t* texTransform,
                                     uint32_t materialFlags) {
    ASSERT_MSG(fileName, "filename");
    ASSERT_MSG(!textureCount || textures, "!textureCount || texture");
    ASSERT_MSG(!texTransformCount || texTransform, "!texTransformCount || texTransform");
    ASSERT_MSG(!(materialFlags & GR_MATERIAL_BINARY_INVALID), "!(materialFlags & invalidFlags)");
    std::vector<CIGrTexture*> objects = Textures(textureCount, textures, "texturePtr[index]");
    CIGrCollage* collage = IGrCollageCreate(textureCount, objects.data());
    // A UTF-8 string never has fewer bytes than its UTF-16 form has units: a two-byte letter
    // becomes one unit and a four-byte character two. The byte length plus one for the terminator
    // is therefore always enough.
    std::vector<char16_t> wide(StrLen(fileName) + 1);
    StrFromUtf8(wide.data(), fileName, unsigned(wide.size()));
    CIGrMaterialData* data = IGrMaterialDataCreateFromFile(wide.data());
    CIGrShader* shader = IGrShaderCreateBinary(data, texTransformCount, texTransform, materialFlags);
    data->Release();
    // Unlike the in-memory form, this does not resolve the material. That waits for a query that
    // needs the result, such as IGrMaterialGetRenderInfo.
    return HandleOf(IGrMaterialCreateBinaryTail(collage, shader, materialFlags));
}

// Asks without forcing a resolve. A file material that waits for its textures answers 0 until
// something else has resolved it, whereas one without that flag answers 1 while it is valid.
uint32_t GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsDrawable(IGrMaterialFromHandle(material, "ptr")) ? 1 : 0;
}
