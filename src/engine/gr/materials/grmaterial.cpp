// Materials: a collage and a shader joined with the material flags and a
// sort order; the sort-order rules, sharing, readiness and the queries that
// graphics models and the device make.
#include "engine/gr/materials/grmaterial.h"

#include "base/rtl/log/log.h"
#include "base/rtl/context/prop.h"
#include "core/error/error.h"
#include "engine/gr/textures/grtexture.h"

GrMaterialCounts g_grMaterialCounts;

namespace {

// Mixes the upper half of a 64-bit address into the lower, so that addresses differing only there
// still hash apart. Widening first keeps the shift by 32 valid on 32-bit targets too.
uint32_t Fold(const void* pointer) {
    const auto value = uint64_t(uintptr_t(pointer));
    return uint32_t(value ^ (value >> 32));
}

// Materials of the layered, pass and program forms, and those of the binary
// and file forms, in tables of their own.
THash<CIGrMaterial, CIGrMaterial>& Table(bool binary) {
    static THash<CIGrMaterial, CIGrMaterial> s_tables[2] = {THash<CIGrMaterial, CIGrMaterial>(&CIGrMaterial::m_hashLink),
                                                            THash<CIGrMaterial, CIGrMaterial>(&CIGrMaterial::m_hashLink)};
    return s_tables[binary ? 1 : 0];
}

// Expects a material without references and returns one the caller owns a reference to. A
// duplicate is destroyed by the AddRef and Release pair, which also lets go of the collage and
// shader it had taken over.
CIGrMaterial* FindOrAdd(CIGrMaterial* material, bool binary) {
    if (CIGrMaterial* existing = Table(binary).Find(*material)) {
        material->AddRef();
        material->Release();
        existing->AddRef();
        return existing;
    }
    Table(binary).Add(material, material->GetHash());
    material->AddRef();
    return material;
}

// Takes over the caller's references to the collage and the shader, so none are added.
CIGrMaterial* Build(CIGrCollage* collage, CIGrShader* shader, uint32_t flags, uint32_t sortOrder) {
    auto* material = new CIGrMaterial;
    ++g_grMaterialCounts.materials;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = flags;
    material->m_sortOrder = sortOrder;
    // Only a binary shader leaves something to resolve; the other forms are complete at once.
    material->m_resolved = shader->IsBinary() ? 0 : 1;
    material->m_valid = 1;
    return material;
}

void ResolveIfNeeded(CIGrMaterial* material) {
    if (!material->m_resolved)
        IGrMaterialResolve(material);
}

}  // namespace

CIGrMaterial::~CIGrMaterial() {
    m_hashLink.Unlink();
    m_collage->Release();
    m_shader->Release();
    --g_grMaterialCounts.materials;
}

// The sort order is left out, so materials that differ only in it collide and operator== tells
// them apart.
uint32_t CIGrMaterial::GetHash() const { return Fold(m_collage) ^ m_flags ^ Fold(m_shader); }

bool CIGrMaterial::operator==(const CIGrMaterial& other) const {
    if (m_collage != other.m_collage || m_shader != other.m_shader || m_flags != other.m_flags)
        return false;
    // Binary materials match whatever sort order they hold; the other forms need the same one.
    return m_shader->IsBinary() || m_sortOrder == other.m_sortOrder;
}

// Settles the sort order, then shares the material. Opaque shaders may use 1 to 3 and 12 to 14,
// translucent ones anything but 1 to 3. A bad order is logged and replaced rather than refused:
// translucent with 2 becomes 11, opaque with 7 becomes 2.
CIGrMaterial* IGrMaterialCreate(CIGrCollage* collage, CIGrShader* shader, uint32_t flags, uint32_t sortOrder) {
    ASSERT_MSG(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    const bool translucent = shader->m_flags & DDI_SHADER_TRANSLUCENT;
    if (sortOrder == GR_SORT_DEFAULT) {
        // Stencil flags come before translucency, and if several are set the first one tested
        // decides.
        if (flags & GR_MATERIAL_STENCIL_INCREMENT)
            sortOrder = 12;
        else if (flags & GR_MATERIAL_STENCIL_DECREMENT)
            sortOrder = 13;
        else if (flags & GR_MATERIAL_STENCIL_LESS)
            sortOrder = 14;
        else
            sortOrder = translucent ? 11 : 2;
    } else if (translucent) {
        if (sortOrder >= 1 && sortOrder <= 3) {
            LogMsg(LOG_SEVERITY_ERROR, "Sort order %u not valid for translucent material", sortOrder);
            sortOrder = 11;
        }
    } else if (!(sortOrder >= 1 && sortOrder <= 3) && !(sortOrder >= 12 && sortOrder <= 14)) {
        LogMsg(LOG_SEVERITY_ERROR, "Sort order %u not valid for opaque material", sortOrder);
        sortOrder = 2;
    }
    // Cleared before the lookup because the flags are part of the key: requests that differ only
    // in these bits then share one material.
    if (!(shader->m_flags & DDI_SHADER_TRANSLUCENT_MIXED))
        flags &= ~GR_MATERIAL_DEPTH_WRITE_MASK;
    return FindOrAdd(Build(collage, shader, flags, sortOrder), false);
}

CIGrMaterial* IGrMaterialCreateBinaryTail(CIGrCollage* collage, CIGrShader* shader, uint32_t flags) {
    return FindOrAdd(Build(collage, shader, flags, 2), true);
}

// To be called after the flags, collage or shader of a listed material change. The table files it
// under the hash it had when added, so until it is added again a lookup would search in the wrong
// place.
void IGrMaterialRekey(CIGrMaterial* material) {
    const bool binary = material->m_shader->IsBinary();
    material->m_hashLink.Unlink();
    Table(binary).Add(material, material->GetHash());
}

CIGrMaterial* IGrMaterialCreateLayered(uint32_t layerCount, CIGrTexture* const* textures, const uint32_t* texOp,
                                       const uint32_t* texFlags, const int32_t* texArray,
                                       const int32_t* texTransform, uint32_t flags, uint32_t sortOrder) {
    CIGrCollage* collage = IGrCollageCreate(layerCount, textures);
    // The shader is built from the sort order as requested, because IGrMaterialCreate needs the
    // finished shader's flags to settle the final one.
    CIGrShader* shader = IGrShaderCreateLayers(layerCount, texOp, texFlags, texArray, texTransform,
                                               GrMaterialShaderFlags(flags, sortOrder));
    return IGrMaterialCreate(collage, shader, flags, sortOrder);
}

HGrMaterial IGrMaterialMakeHandle(CIGrMaterial* material) {
    ASSERT_MSG(PropIsInteractive(), "PropIsInteractive()");
    return HandleCreate(material, "HGrMaterial", GR_MATERIAL_TAG, nullptr, nullptr);
}

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material, const char* what) {
    auto* ptr = static_cast<CIGrMaterial*>(HandleGetObject(material, GR_MATERIAL_TAG));
    ASSERT_MSG(ptr, what);
    return ptr;
}

// Never resolves anything itself. Without GR_MATERIAL_WAIT_FOR_TEXTURES a valid material counts as
// drawable even while unresolved.
bool IGrMaterialIsDrawable(CIGrMaterial* material) {
    if (!material->m_valid)
        return false;
    if (!(material->m_flags & GR_MATERIAL_WAIT_FOR_TEXTURES))
        return true;
    if (!material->m_resolved)
        return false;
    CIGrCollage* collage = material->m_collage;
    // The answer is remembered on the collage, so every material sharing it skips the loop from
    // then on. A collage without textures passes at once.
    if (collage->m_allLoaded)
        return true;
    for (CIGrTexture* texture : collage->m_textures)
        if (!IGrTextureIsReady(texture))
            return false;
    collage->m_allLoaded = 1;
    return true;
}

void IGrMaterialGetRenderInfo(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                              uint32_t* collageId, uint32_t* materialFlags, uint32_t* sortOrder) {
    // Resolving has to come first: until then a binary material carries only the provisional sort
    // order 2.
    ResolveIfNeeded(material);
    ASSERT_MSG(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERT_MSG(material->m_shader, "m_shader");
    *shaderId = material->m_shader->Id();
    *shaderFlags = material->m_shader->m_flags;
    *collageId = material->m_collage->Id();
    *materialFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material) {
    ResolveIfNeeded(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material) {
    ResolveIfNeeded(material);
    return material->m_shader->m_texTransformRange;
}

uint32_t IGrMaterialIsValid(CIGrMaterial* material) {
    // m_valid starts as 1, so reading it before the resolve would report a block that has not been
    // examined.
    ResolveIfNeeded(material);
    return material->m_valid;
}

void IGrMaterialMarkTexturesUsed(CIGrMaterial* material, uint32_t deviceId, uint32_t qualityLevel, int32_t depth) {
    CIGrCollage* collage = material->m_collage;
    // Texture ids change when a texture gets new data, so they are brought up to date before
    // GrIdPreload receives them.
    IGrCollageRefresh(collage);
    const uint32_t mask = material->m_shader->GetValue(qualityLevel);
    GrIdPreload(deviceId, uint32_t(collage->m_textureIds.size()), collage->m_textureIds.data(), mask, depth);
}

GrMaterialCounts IGrMaterialGetCounts() { return g_grMaterialCounts; }

// Sets the collage, shader and program slots and leaves the rest of the table alone. One template
// fills both program slots, told apart by the id type.
void IGrMaterialFillAccessors(GrDdiAccessors* table) {
    table->IGrCollageGetTextures = IGrCollageGetTextures;
    table->IGrShaderGetPass = IGrShaderGetPass;
    table->IGrShaderGetBinary = IGrShaderGetBinary;
    table->IGrMaterialProgramGetA = IGrMaterialProgramGet<DDI_ID_PROGRAM_A>;
    table->IGrMaterialProgramGetB = IGrMaterialProgramGet<DDI_ID_PROGRAM_B>;
    table->IGrShaderIsBinary = IGrShaderIsBinary;
}
