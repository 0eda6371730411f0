/*
 * Keeps the geometry id, four textures and colours of one body piece and paints them onto a model.
 * SetId takes them from the composite record; a texture that comes back as a placeholder is marked
 * by a bit in m_flags, and Reload later swaps it for the real one. Blit uses the same flags,
 * textures and colours to choose between tinted and plain painting. The composite data must be
 * loaded before SetId and stay loaded while placeholders remain, since Reload looks the record up
 * again by id.
 */
#include "engine/composite/compcomponent.h"

#include "core/error/error.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"

// Overwrites the handles without closing them, so it belongs where no texture is open: in the
// constructor and at the end of Clear.
void CompositeComponent::Init() {
    m_flags = 0;
    m_group = 0;
    m_id = 0;
    m_geometry = 0;
    for (HGrTexture& texture : m_texture)
        texture = nullptr;
    m_armorColor.reset();
    m_skinColor.reset();
}

void CompositeComponent::Clear() {
    // Closing comes first, because Init sets the handles to null and they could no longer be
    // released.
    for (HGrTexture& texture : m_texture)
        HandleCloseSafe(texture);
    Init();
}

void CompositeComponent::SetId(uint32_t id, uint32_t sex, uint32_t resolution, bool* pending) {
    ASSERT(id);
    const CompositeRecord& record = CompositeDataGetRecord(id);
    m_group = sex ? COMPOSITE_GROUP_SEX1 : 0;
    // Starting from zero also drops the placeholder bits of the previous piece, which Reload would
    // otherwise apply to this one.
    m_flags = 0;
    if (record.header & COMPOSITE_HEADER_OVERLAY)
        m_flags |= COMPONENT_OVERLAY;
    if (resolution == 1)
        m_flags |= COMPONENT_HALF_RES;
    if (CompositeHeaderType(record.header) >= COMPOSITE_TYPE_ITEM_FIRST) {
        // For an item the masks decide. With sex 1 the group is 5, so slot 7 holds the armour mask
        // and slot 9 the skin mask. The header bit allows skin tint without a mask.
        if (record.file[m_group + 2])
            m_flags |= COMPONENT_ARMOR_TINTED;
        if (record.file[m_group + 4] || (record.header & COMPOSITE_HEADER_SKIN_TINT))
            m_flags |= COMPONENT_SKIN_TINTED;
    } else {
        m_flags |= COMPONENT_ARMOR_TINTED | COMPONENT_SKIN_TINTED;
    }
    m_id = id;
    m_geometry = record.file[m_group];
    for (uint32_t i = 0; i < COMPONENT_TEXTURES; ++i) {
        HandleCloseSafe(m_texture[i]);
        m_texture[i] = nullptr;
        const uint32_t fileId = record.file[m_group + 1 + i];
        if (!fileId)
            continue;
        bool placeholder = false;
        m_texture[i] = CompositeTextureGet(
            fileId, (m_flags & COMPONENT_HALF_RES) ? COMPOSITE_TEX_HALF : COMPOSITE_TEX_PLACEHOLDER, &placeholder);
        if (placeholder)
            m_flags |= COMPONENT_PLACEHOLDER_FIRST << i;
    }
    // The placeholder bits lie above the other flags, so one comparison tests all four.
    if (pending)
        *pending = m_flags >= COMPONENT_PLACEHOLDER_FIRST;
}

uint32_t CompositeComponent::GetGeometry(bool* overlay) const {
    ASSERT(m_id);
    ASSERT(overlay);
    *overlay = (m_flags & COMPONENT_OVERLAY) != 0;
    return m_geometry;
}

void CompositeComponent::Reload(bool* pending) {
    ASSERT_MSG(pending, "scaled");
    if (m_flags < COMPONENT_PLACEHOLDER_FIRST) {
        *pending = false;
        return;
    }
    const CompositeRecord& record = CompositeDataGetRecord(m_id);
    for (uint32_t i = 0; i < COMPONENT_TEXTURES; ++i) {
        if (!(m_flags & (COMPONENT_PLACEHOLDER_FIRST << i)))
            continue;
        const uint32_t fileId = record.file[m_group + 1 + i];
        ASSERT(fileId);
        bool placeholder = false;
        HGrTexture texture =
            CompositeTextureGet(fileId, (m_flags & COMPONENT_HALF_RES) ? COMPOSITE_TEX_HALF : 0, &placeholder);
        // The new handle is given back, and the slot keeps its old texture and its bit so that a
        // later call tries again.
        if (placeholder) {
            HandleClose(texture);
            continue;
        }
        ASSERT(m_texture[i]);
        HandleClose(m_texture[i]);
        m_texture[i] = texture;
        m_flags &= ~(COMPONENT_PLACEHOLDER_FIRST << i);
    }
    *pending = m_flags >= COMPONENT_PLACEHOLDER_FIRST;
}

void CompositeComponent::Blit(HModel model, uint32_t profession, uint32_t sex, uint32_t component,
                              uint32_t resolution) const {
    ASSERT(model);
    if (HGrTexture skin = m_texture[COMPONENT_TEX_SKIN]) {
        // A tintable piece is still painted plain until a colour has been set.
        if ((m_flags & COMPONENT_SKIN_TINTED) && m_skinColor)
            CompositeTextureBlitTinted(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, component, resolution,
                                       COMPOSITE_BLT_BLEND, *m_skinColor, m_texture[COMPONENT_TEX_SKIN_MASK]);
        else
            CompositeTextureBlitPlain(model, skin, profession, sex, COMPOSITE_BLIT_SKIN, component, resolution,
                                      COMPOSITE_BLT_BLEND);
    }
    if (HGrTexture armor = m_texture[COMPONENT_TEX_ARMOR]) {
        if ((m_flags & COMPONENT_ARMOR_TINTED) && m_armorColor)
            CompositeTextureBlitTinted(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, component, resolution,
                                       COMPOSITE_BLT_COPY, *m_armorColor, m_texture[COMPONENT_TEX_ARMOR_MASK]);
        else
            CompositeTextureBlitPlain(model, armor, profession, sex, COMPOSITE_BLIT_ARMOR, component, resolution,
                                      COMPOSITE_BLT_COPY);
    }
}

void CompositeComponent::SetArmorColor(const ConstColorBytes& color) {
    ConstColorRecord record;
    ConstColorUnpackBytes(color, &record);
    m_armorColor = record;
}

void CompositeComponent::SetSkinColor(const ConstColorBytes& color) {
    ConstColorRecord record;
    ConstColorUnpackBytes(color, &record);
    m_skinColor = record;
}

void CompositeComponent::SetColors(const float values[5]) {
    ConstColorRecord record;
    // The values are taken as they are, without the unpacking that byte colours go through.
    for (int i = 0; i < 5; ++i)
        record.c[i] = values[i];
    m_armorColor = record;
    m_skinColor = record;
}
