// Collages: the texture list a material samples, shared by every material
// of the same textures in the same order.
#include "engine/gr/materials/grmaterial.h"

#include "core/error/error.h"
#include "engine/gr/textures/grtexture.h"

namespace {

// The table links collages through their own m_hashLink and holds no reference: a collage lives as
// long as its users keep it.
THash<CIGrCollage, CIGrCollageKey>& Table() {
    static THash<CIGrCollage, CIGrCollageKey> s_table(&CIGrCollage::m_hashLink);
    return s_table;
}

// The counter of texture data replacements: a texture's DDI id changes only
// when its object gets other data.
uint32_t Generation() { return IGrTextureGetCloneCount(); }

}  // namespace

uint32_t CIGrCollageKey::GetHash() const {
    // Hashes the texture pointers themselves in layer order, so the same textures in another order
    // make a different key.
    return HashMixBytes(m_keyTextures, m_keyCount * sizeof(CIGrTexture*));
}

bool CIGrCollageKey::operator==(const CIGrCollageKey& other) const {
    if (m_keyCount != other.m_keyCount)
        return false;
    for (uint32_t i = 0; i < m_keyCount; ++i)
        if (m_keyTextures[i] != other.m_keyTextures[i])
            return false;
    return true;
}

CIGrCollage::~CIGrCollage() {
    // Without this the table could still find a collage that is being destroyed.
    m_hashLink.Unlink();
    for (CIGrTexture* texture : m_textures)
        texture->Release();
    --g_grMaterialCounts.collages;
}

CIGrCollage* IGrCollageCreate(uint32_t count, CIGrTexture* const* textures) {
    auto* collage = new CIGrCollage;
    ++g_grMaterialCounts.collages;
    collage->m_textures.reserve(count);
    for (uint32_t layer = 0; layer < count; ++layer) {
        CIGrTexture* texture = textures[layer];
        ASSERT_MSG(texture, "m_texture[layer]");
        // Taken per layer, so a texture listed twice is held twice, matching the destructor's
        // release per entry.
        texture->AddRef();
        collage->m_textures.push_back(texture);
        collage->m_textureIds.push_back(IGrTextureGetId(texture));
        // The remainder keeps the shift below 32; layer 33 shares bit 1 with layer 1.
        if (IGrTextureGetType(texture) == DDI_TEXTURE_CUBE)
            collage->m_cubeMask |= 1u << (layer % 32);
    }
    collage->m_generation = Generation();
    // The key points into m_textures, so it is set after the last push_back, and the list must not
    // change while the collage is in the table.
    collage->m_keyTextures = collage->m_textures.data();
    collage->m_keyCount = count;

    if (CIGrCollage* existing = Table().Find(*collage)) {
        // The new collage has no owner yet; taking and dropping one reference destroys it and
        // gives its textures back.
        collage->AddRef();
        collage->Release();
        existing->AddRef();
        return existing;
    }
    Table().Add(collage, collage->GetHash());
    ASSERT_MSG(collage->Id() == DDI_INVALID_ID, "m_id == DDI_INVALID_ID");
    ASSERT_MSG(collage->IdType() == DDI_IDS, "m_type == DDI_IDS");
    // Done after the lookup, so a discarded duplicate never takes an id.
    collage->AssignId(DDI_ID_COLLAGE);
    collage->AddRef();
    return collage;
}

void IGrCollageRefresh(CIGrCollage* collage) {
    const uint32_t generation = Generation();
    if (collage->m_generation == generation)
        return;
    collage->m_generation = generation;
    for (size_t i = collage->m_textures.size(); i-- > 0;)
        collage->m_textureIds[i] = IGrTextureGetId(collage->m_textures[i]);
}

// Hands out the collage's own id array, not a copy. A later refresh rewrites it in place.
void IGrCollageGetTextures(uint32_t collageId, uint32_t* count, const uint32_t** textureIds) {
    auto* collage = static_cast<CIGrCollage*>(GrIdGet(DDI_ID_COLLAGE, collageId));
    IGrCollageRefresh(collage);
    *count = uint32_t(collage->m_textures.size());
    *textureIds = collage->m_textureIds.data();
}
