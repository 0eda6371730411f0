// One piece slot of a composite body: the record it shows, its geometry,
// its four textures (armour, armour dye mask, skin, skin tint mask) at the
// body's resolution, and the colours it is painted with.
#pragma once

#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "game/const/color.h"

#include <cstdint>
#include <optional>

// Component flags.
constexpr uint32_t COMPONENT_ARMOR_TINTED = 0x1;
constexpr uint32_t COMPONENT_SKIN_TINTED = 0x2;
constexpr uint32_t COMPONENT_HALF_RES = 0x8;
constexpr uint32_t COMPONENT_OVERLAY = 0x10;
constexpr uint32_t COMPONENT_PLACEHOLDER_FIRST = 0x20;   // bits 5-8: texture 0-3 waits for its file
constexpr uint32_t COMPONENT_TEXTURES = 4;
constexpr uint32_t COMPONENT_TEX_ARMOR = 0;
constexpr uint32_t COMPONENT_TEX_ARMOR_MASK = 1;
constexpr uint32_t COMPONENT_TEX_SKIN = 2;
constexpr uint32_t COMPONENT_TEX_SKIN_MASK = 3;

class CompositeComponent {
public:
    CompositeComponent() { Init(); }
    ~CompositeComponent() { Clear(); }
    CompositeComponent(const CompositeComponent&) = delete;
    CompositeComponent& operator=(const CompositeComponent&) = delete;

    void Init();
    // Closes the textures and drops the colours.
    void Clear();
    // Loads the piece of a valid composite id for the sex at the resolution;
    // *pending when some texture is a placeholder still. Colours stay.
    void SetId(uint32_t id, uint32_t sex, uint32_t resolution, bool* pending);
    uint32_t GetGeometry(bool* overlay) const;
    // Tries the placeholders again; *pending as SetId.
    void Reload(bool* pending);
    // Paints the piece into the model's skin and armour textures.
    void Blit(HModel model, uint32_t profession, uint32_t sex, uint32_t component, uint32_t resolution) const;
    void SetArmorColor(const ConstColorBytes& color);
    void SetSkinColor(const ConstColorBytes& color);
    // Both colours from the same five values (dyes).
    void SetColors(const float values[5]);

    uint32_t Flags() const { return m_flags; }
    uint32_t Id() const { return m_id; }
    HGrTexture Texture(uint32_t index) const { return m_texture[index]; }
    const std::optional<ConstColorRecord>& ArmorColor() const { return m_armorColor; }
    const std::optional<ConstColorRecord>& SkinColor() const { return m_skinColor; }

private:
    uint32_t m_flags;
    uint32_t m_group;
    uint32_t m_id;
    uint32_t m_geometry;
    HGrTexture m_texture[COMPONENT_TEXTURES];
    std::optional<ConstColorRecord> m_armorColor;
    std::optional<ConstColorRecord> m_skinColor;
};
