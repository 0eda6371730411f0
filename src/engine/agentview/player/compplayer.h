// Player composites: the bodies of players, heroes, mannequins and the
// pre-game characters, assembled on a skeleton chosen by race, sex and
// profession from eight components whose base pieces come from the
// appearance word (face, hair, body) and whose item pieces come from worn
// armour, with the painted emblem and the held items of the base
// composite.
#pragma once

#include "engine/composite/compcomponent.h"
#include "engine/composite/compmodel.h"
#include "engine/composite/composite.h"
#include "game/const/character.h"
#include "game/const/composite.h"

#include <cstdint>
#include <vector>

// Appearance properties the game's tables have no name for.
constexpr uint32_t CHAR_APPEARANCE_FACE = 0;
constexpr uint32_t CHAR_APPEARANCE_HAIR = CHAR_APPEARANCE_PROPERTY2;
constexpr uint32_t CHAR_APPEARANCE_HEIGHT = 5;
constexpr uint32_t CHAR_APPEARANCE_RACES = 3;

// Creation flags.
constexpr uint32_t COMPOSITE_PLAYER_ALT_SKELETON = 0x1;
constexpr uint32_t COMPOSITE_PLAYER_OWN = 0x2;          // the model is made with flags 0x110
constexpr uint32_t COMPOSITE_PLAYER_LINK_READY = 0x4;   // a link model stays only once it is ready

constexpr uint32_t COMPOSITE_SUMMARY_WORDS = 17;
constexpr uint32_t COMPOSITE_SUMMARY_ENTRIES = 5;
constexpr uint32_t COMPOSITE_NO_CLASS_INDEX = 255;
constexpr uint32_t COMPOSITE_GEOMETRY_MAX = 16;

class CICompositePlayer : public CIComposite {
public:
    CICompositePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance);
    ~CICompositePlayer() override;

    uint32_t GetItemClassFlags(uint32_t slot) override;
    void AttachSlot(uint32_t slot) override;
    void RefreshSlot(uint32_t slot) override;
    void RemoveItem(uint32_t slot) override;
    bool Update() override;
    bool AcceptLinkModel(HModel model) override;
    uint32_t GetProfession() override { return m_profession; }

    // Whether race, sex and profession have every piece a body needs; the
    // first missing one is logged when log is set.
    static bool ValidateAssets(uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log);
    // The height scale of an appearance word for a profession and sex.
    static float GetScale(uint32_t appearance, uint32_t profession, uint32_t sex);

    // Builds the model; false when no race, sex and profession has the
    // pieces (no composite data).
    bool Create(const GrVector3* position, float* outScale);
    void SetItem(uint32_t id, uint32_t color, uint32_t flags, uint32_t dyeMix);
    void ClearItems();
    bool SetAppearance(uint32_t appearance, float* outScale);
    void SetVisibility(uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem);
    void SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard);
    void ClearEmblem();
    void GetSummary(uint32_t summary[COMPOSITE_SUMMARY_WORDS]) const;

    uint32_t Appearance() const { return m_appearance; }
    uint32_t Race() const { return m_race; }
    uint32_t Sex() const { return m_sex; }
    uint32_t Profession() const { return m_profession; }
    uint32_t Pending() const { return m_pending; }
    uint32_t BaseVisible() const { return m_baseVisible; }
    uint32_t ItemVisible() const { return m_itemVisible; }
    const CompositeComponent& Base(uint32_t component) const { return m_componentBase[component]; }
    const CompositeComponent& Item(uint32_t component) const { return m_componentItem[component]; }
    uint8_t ClassIndex(uint32_t component) const { return m_componentClassIndex[component]; }
    // The pieces of the last geometry the model was given, in order.
    std::vector<uint32_t> GeometryList() const { return {m_geometryList, m_geometryList + m_geometryCount}; }

private:
    void CreateModel(uint32_t skeletonFile, const GrVector3* position, uint32_t modelFlags);
    void InitBase();
    uint32_t FaceId(uint32_t appearance) const;
    uint32_t HairId(uint32_t appearance) const;
    ConstColorBytes HairColor(uint32_t appearance) const;
    ConstColorBytes SkinColor(uint32_t appearance) const;
    void SetBaseId(uint32_t component, uint32_t id, bool reportPending);
    void ChangeVisibility(uint32_t base, uint32_t item);
    void ApplyCostumeVisibility();
    void ClearItemComponent(uint32_t component);

    uint32_t m_appearance;
    CompositeComponent m_componentBase[COMPOSITE_COMPONENTS];
    uint32_t m_geometryClassFlags[COMPOSITE_GEOMETRY_MAX] = {};
    uint32_t m_geometryList[COMPOSITE_GEOMETRY_MAX] = {};
    uint32_t m_geometryCount = 0;
    uint8_t m_componentClassIndex[COMPOSITE_COMPONENTS];
    CompositeComponent m_componentItem[COMPOSITE_COMPONENTS];
    uint16_t m_geometryDirty = 0xFF;
    uint16_t m_textureDirty = 0xFF;
    uint32_t m_pending = 0;
    uint16_t m_baseVisible = 0xFFFF;
    uint16_t m_itemVisible = 0xFFFF;
    uint32_t m_flags;
    uint32_t m_profession;
    uint32_t m_resolution;
    uint32_t m_race;
    uint32_t m_sex;
};

// The player composite of a handle; null for another kind of composite.
CICompositePlayer* CompositePlayerFromHandle(HComposite composite);

// A new "HCompositePlayer" (null, with *outModel null, when the composite
// data holds no body at all).
HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance, const GrVector3* position,
                                 HModel* outModel, float* outScale);
// A null composite means the controlled player's; calls on a composite that
// is not a player's do nothing.
void CompositeSetItem(HComposite composite, uint32_t id, uint32_t color, uint32_t dyeMix);
void CompositeClearItems(HComposite composite);
// True when applied; false when only a new composite can show the word.
bool CompositeSetAppearance(HComposite composite, uint32_t appearance, float* outScale);
void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                            uint32_t clearItem);
void CompositeSetEmblem(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId);
void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId);
void CompositeClearEmblem(HComposite composite);
// True and the summary; false and zeros without a player composite.
bool CompositeGetSummary(HComposite composite, uint32_t summary[COMPOSITE_SUMMARY_WORDS]);
// The geometry file of a composite item for the controlled player's sex;
// 0 when it is no item or has none.
uint32_t CompositeGetGeometry(uint32_t id);

// The user interface's pictures of items and models: the model's own UI
// image (for a composite item, that of its geometry for the controlled
// player's sex), dyed through its mask when a colour is given; the default
// pictures (files 54560 and 54561) when the model has none, a white 4 x 4
// texture when a composite item has no geometry (each logged). A handle of
// the caller's. A composite item flag on file id 0 (server data) is taken
// as an item without geometry.
constexpr uint32_t COMPOSITE_UI_DEFAULT_IMAGE = 54560;
constexpr uint32_t COMPOSITE_UI_DEFAULT_MASK = 54561;
constexpr uint32_t COMPOSITE_UI_DYED_SIDE = 64;
HGrTexture CompositeLoadItemUiTexture(uint32_t itemId);
HGrTexture CompositeLoadUiTexture(uint32_t fileId, uint32_t itemFlags);
HGrTexture CompositeLoadUiTextureDyed(uint32_t fileId, uint32_t itemFlags, uint32_t color, uint32_t dyeMix);
HGrTexture CompositeLoadModelUiTexture(uint32_t fileId);
