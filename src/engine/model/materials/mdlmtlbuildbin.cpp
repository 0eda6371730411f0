// The binary material builders: material files, as the model names them or
// as the effects table replaces them.
#include "engine/model/materials/mdlmtlbuild.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "engine/model/materials/mdleffects.h"
#include "engine/model/file/mdlfile.h"
#include "engine/model/materials/mdlmtlset.h"
#include "sys/fs/fs.h"

#include <vector>

namespace {

// Added by ModelMtlCreateFromFile while ModelGetTexMode() is 0.
constexpr uint32_t MATERIAL_NO_TEXTURE_MODE = 0x4000;

// The material's texture transforms: the slots the instance build resolved
// for its transform records.
std::vector<uint32_t> Transforms(const ModelMtlBuildContext& ctx, uint32_t binaryIndex, uint32_t first) {
    // The result always has value8 entries. A slot past the end of uvAnimSlots becomes 0: with
    // value8 3, first 4 and six slots in the list, the entries are slots 4 and 5 and then a 0.
    const uint32_t count = ctx.geom->m_binaryMtls[binaryIndex].value8;
    std::vector<uint32_t> transforms(count);
    for (uint32_t i = 0; i < count; ++i)
        transforms[i] = first + i < ctx.uvAnimSlots->size() ? (*ctx.uvAnimSlots)[first + i] : 0;
    return transforms;
}

// Travels through the void pointer of the texture callback. It borrows ctx, so it may not outlive
// the build call whose stack holds it.
struct CSlotContext {
    const ModelMtlBuildContext* ctx;
    uint32_t firstSlot;
};

// Has the callback form that ModelEffectsFindReplacement takes; the plain build calls it directly.
// The slot counts from the material's first one: firstSlot 5 and slot 2 read m_binaryTexs[7].
HGrTexture SlotTexture(void* context, uint32_t slot) {
    const auto* c = static_cast<const CSlotContext*>(context);
    const CModelBinaryTex& tex = c->ctx->geom->m_binaryTexs[c->firstSlot + slot];
    return ModelMtlLayerTexture(tex.texPathIndex, tex.mode, c->ctx->geom, c->ctx->blitTexs);
}

}  // namespace

// A null fileName takes mtlName as a finished path; otherwise the name is resolved against the
// model. A null name, or one that may not be opened, gives a new handle of the error material,
// which the caller closes like any other.
HGrMaterial ModelMtlCreateFromFile(const char16_t* fileName, const char16_t* mtlName, uint32_t textureCount,
                                   const HGrTexture* textures, uint32_t transformCount, const uint32_t* transforms,
                                   uint32_t materialFlags) {
    char16_t path[SYS_MAX_PATH];
    if (!mtlName || !(fileName ? ModelResolveContentPath(fileName, mtlName, path, SYS_MAX_PATH)
                               : (StrCopy(path, mtlName, SYS_MAX_PATH), true))) {
        LogMsg(LOG_SEVERITY_WARNING, u"Model: material file '%s' may not be opened", mtlName ? mtlName : u"");
        return ModelBuiltinMtlHandle(MODEL_MTL_ERROR);
    }
    // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
    // units, so a full path fits.
    char narrow[SYS_MAX_PATH * 3];
    StrToUtf8(narrow, path, sizeof(narrow));
    // The mode is read at creation and is not among a set's builder flags, so Matches cannot tell
    // sets of two modes apart.
    if (!ModelGetTexMode())
        materialFlags |= MATERIAL_NO_TEXTURE_MODE;
    return GrMaterialCreateFromFile(narrow, textureCount, textures, transformCount, transforms, materialFlags);
}

// Key 0 loads the model's own file and leaves *effect null. Any other key that comes here, fade
// and impostor included, needs a replacement from the effects table and gives the error material
// without one. Build reads *effect to choose the animated constants.
HGrMaterial ModelMtlBuildBinary(const ModelMtlBuildContext& ctx, uint32_t binaryIndex, uint32_t effectKey,
                                uint32_t firstSlot, uint32_t firstTransform, const ModelEffectEntry** effect) {
    ASSERT_MSG(effect, "effect");
    *effect = nullptr;
    const CModelGeometry& geom = *ctx.geom;
    const CModelBinaryMtl& mtl = geom.m_binaryMtls[binaryIndex];
    const uint32_t flags = mtl.renderFlags | ctx.builderFlags;
    const std::vector<uint32_t> transforms = Transforms(ctx, binaryIndex, firstTransform);
    std::vector<HGrTexture> textures;
    HGrMaterial material = nullptr;
    if (!effectKey) {
        CSlotContext slots{&ctx, firstSlot};
        for (uint32_t i = 0; i < mtl.value1; ++i)
            textures.push_back(SlotTexture(&slots, i));
        material = ModelMtlCreateFromFile(ctx.fileName, ModelBinaryMtlFileName(&geom, binaryIndex),
                                          uint32_t(textures.size()), textures.data(), uint32_t(transforms.size()),
                                          transforms.data(), flags);
    } else {
        CSlotContext slots{&ctx, firstSlot};
        char16_t file[SYS_MAX_PATH];
        if (!ModelEffectsFindReplacement(ctx.effects, effectKey, &geom, binaryIndex, ctx.fileName, file, SYS_MAX_PATH,
                                         &textures, SlotTexture, &slots, effect))
            return ModelBuiltinMtlHandle(MODEL_MTL_ERROR);
        // The replacement is an archive path or lies under the art root: it
        // is not resolved against the model again.
        material = ModelMtlCreateFromFile(nullptr, file, uint32_t(textures.size()), textures.data(),
                                          uint32_t(transforms.size()), transforms.data(), flags);
    }
    ASSERT_MSG(material, "material");
    return material;
}

HGrMaterial ModelMtlBuildBinaryMip(const ModelMtlBuildContext& ctx, uint32_t binaryIndex, uint32_t firstSlot,
                                   uint32_t firstTransform) {
    const CModelGeometry& geom = *ctx.geom;
    const CModelBinaryMtl& mtl = geom.m_binaryMtls[binaryIndex];
    std::vector<HGrTexture> textures;
    for (uint32_t i = 0; i < mtl.value1; ++i) {
        // The low seven bits index the paths, so 0x83 picks texture 3. Build fills m_mipTexs with
        // one entry per path beforehand; an index past the list or a null entry draws the missing
        // texture.
        const uint32_t path = geom.m_binaryTexs[firstSlot + i].texPathIndex & 0x7F;
        textures.push_back(path < geom.m_mipTexs.size() && geom.m_mipTexs[path] ? geom.m_mipTexs[path]
                                                                                 : ModelBuiltinTex(MODEL_TEX_MISSING));
    }
    const std::vector<uint32_t> transforms = Transforms(ctx, binaryIndex, firstTransform);
    // Passes the material's renderFlags alone: the set's builder flags, such as the wait for
    // textures, do not reach these materials.
    return ModelMtlCreateFromFile(ctx.fileName, ModelBinaryMtlFileName(&geom, binaryIndex), uint32_t(textures.size()),
                                  textures.data(), uint32_t(transforms.size()), transforms.data(), mtl.renderFlags);
}
