// The composite handles' calls, monster and file composites, the controlled
// player's composite, start-up and shutdown.
#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/composite/compmodel.h"
#include "engine/composite/comptexture.h"
#include "game/char/charcli.h"

#include <string>

namespace {

constexpr uint32_t MONSTER_CLASS_FLAG_OUTPOST_DRAW = 0x8000;
constexpr uint32_t MONSTER_MODEL_FLAG_OUTPOST = 4;
// Size of the id arrays below; further ids are dropped with a warning.
constexpr uint32_t MONSTER_COMPOSITE_IDS = 7;
constexpr uint32_t MODEL_LAYER_CHARACTERS = 1;
// A scale byte below this is none the server meant: 100 %.
constexpr uint32_t MONSTER_SCALE_MIN_PERCENT = 6;

// A duplicate owned by this module, closed when another composite or null replaces it.
HComposite s_controlledPlayer = nullptr;

CIComposite* Resolve(HComposite composite) {
    ASSERT(composite);
    CIComposite* object = CompositeFromHandle(composite);
    ASSERT_MSG(object, "ptr");
    return object;
}

// A null handle means the controlled player's composite; if there is none either, the assert in
// Resolve fires.
CIComposite* ResolveOrControlled(HComposite composite) {
    return Resolve(composite ? composite : s_controlledPlayer);
}

// An archive file id is written as two UTF-16 units, and only these go into the string; the third
// element of the buffer is left out.
std::u16string PathOf(uint32_t fileId) {
    char16_t path[3];
    FormatArchiveFileId(fileId, path);
    return std::u16string(path, path + 2);
}

// The caller receives its own duplicate of the model handle and has to close it; the composite
// keeps the original. Both out pointers may be null.
HComposite Finish(CIComposite* composite, HModel* outModel, float* outScale, float scale) {
    HComposite handle = CompositeMakeHandle(composite, "HComposite");
    if (outModel)
        *outModel = HandleDuplicate(composite->m_model);
    if (outScale)
        *outScale = scale;
    return handle;
}

}  // namespace

void CompositeInitialize() { CompositeDataLoad(COMPOSITE_DATA_FILE_ID); }

// The controlled player's handle is given up through the setter, which leaves the static null,
// before the cache is cleared.
void CompositeShutdown() {
    CompositeSetControlledPlayer(nullptr);
    CompositeCacheClear();
}

// With a geometry file the model starts as a skeleton and takes its geometry from that file; a
// geometry id of 0 creates the model whole from its own file. The scale reported is 1.
HComposite CompositeCreateFromFiles(uint32_t modelFileId, uint32_t geometryFileId, const GrVector3* position,
                                    HModel* outModel, float* outScale) {
    auto* composite = new CIComposite;
    const std::u16string path = PathOf(modelFileId);
    if (geometryFileId) {
        composite->m_model = ModelCreateSkeleton(path.c_str(), position, 0, nullptr);
        ModelSetGeometryIds(composite->m_model, 1, &geometryFileId, nullptr);
    } else {
        composite->m_model = ModelCreate(path.c_str(), position, 0, nullptr);
    }
    ModelSetLayer(composite->m_model, MODEL_LAYER_CHARACTERS);
    return Finish(composite, outModel, outScale, 1.0f);
}

// The top byte of the model word is a percentage: 0x5F000000 holds 95 and gives 0.95, while a top
// byte of 5 or less gives 1.0. The largest possible result is 2.55.
float CompositeMonsterScale(uint32_t modelWord) {
    uint32_t percent = modelWord >> 24;
    if (percent < MONSTER_SCALE_MIN_PERCENT)
        percent = 100;
    return float(percent) / 100.0f;
}

// Builds a monster's model from its class data and the agent's model word, whose low three bytes
// shift the skin's colour and whose top byte scales the model. The finished skin is cached per
// class, so later monsters of that class start from it.
HComposite CompositeCreateMonster(uint32_t agentId, uint32_t classId, const GrVector3* position, HModel* outModel,
                                  float* outScale) {
    const uint32_t word = CharCliAgentGetModelWord(agentId);
    const CharCliClassData classData = CharCliClassGetData(classId);
    // The bytes are signed: a word ending in F60A05 gives shifts of 5, 10 and -10.
    const int8_t shift[3] = {int8_t(word), int8_t(word >> 8), int8_t(word >> 16)};
    const bool hueShift = shift[0] || shift[1] || shift[2];

    HGrTexture skin = CompositeMonsterSkinGet(classId);
    const bool fromCache = skin != nullptr;
    if (!skin && classData.textureFile)
        skin = GrTextureCreateFromFile(CompositeTexturePath(classData.textureFile).c_str(), COMPOSITE_TEXTURE_FLAGS);

    const uint32_t agentFlags = CharCliAgentGetClassData(agentId).flags;
    uint32_t flags = 0;
    if ((agentFlags & MONSTER_CLASS_FLAG_OUTPOST_DRAW) && CompositeMapIsOutpost())
        flags = MONSTER_MODEL_FLAG_OUTPOST;

    auto* composite = new CIComposite;
    const std::u16string path = PathOf(classData.modelFile);
    // Only the first entry is set, possibly to null; the remaining ones are null.
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {skin};
    uint32_t ids[MONSTER_COMPOSITE_IDS];
    uint32_t count = 0;
    if (agentFlags & CHAR_CLASS_FLAG_COMPOSITE) {
        uint32_t cursor = 0, id = 0;
        while (CharCliCharacterEnumCompositeData(agentId, &cursor, &id)) {
            // Checked before storing, so exactly seven ids pass without a warning and an eighth
            // stops the loop before it could write past the array.
            if (count == MONSTER_COMPOSITE_IDS) {
                LogMsg(LOG_SEVERITY_WARNING,
                       "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model "
                       "geometry was truncated.",
                       MONSTER_COMPOSITE_IDS);
                break;
            }
            ids[count++] = id;
        }
    }
    // A composite class that yields no ids falls back to the model file's own geometry.
    if (count) {
        composite->m_model = ModelCreateSkeleton(path.c_str(), position, flags, blits);
        ModelSetGeometryIds(composite->m_model, count, ids, nullptr);
    } else {
        composite->m_model = ModelCreate(path.c_str(), position, flags, blits);
    }
    ModelSetLayer(composite->m_model, MODEL_LAYER_CHARACTERS);
    // Closed only after both creation paths have had the handle; it is null when the class has
    // neither a cached skin nor a texture file.
    HandleCloseSafe(skin);

    // A cached skin already carries its adjustment, and running this again would shift its colours
    // twice. A class with no shift and no texture file has nothing worth caching.
    if (!fromCache && (hueShift || classData.textureFile)) {
        HGrTexture texture = nullptr;
        // The texture is asked from the model, since without a texture file the skin to adjust is
        // the model's own.
        ModelGetTexture(composite->m_model, COMPOSITE_BLIT_SKIN, &texture, nullptr);
        // Shifts of 5, 10 and -10 become 0.314, 1.10 and 0.90 here; a zero byte leaves its value
        // at 0 or 1.
        if (hueShift && texture)
            GrTextureAdjust(texture, 0.0f, 1.0f, shift[0] * 0.0628f, 1.0f + shift[1] * 0.01f,
                            1.0f + shift[2] * 0.01f);
        else if (hueShift)
            LogMsg(LOG_SEVERITY_ERROR,
                   "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                   classId, classData.modelFile);
        // The handle from ModelGetTexture is closed here once the cache has been given the
        // texture.
        if (texture) {
            CompositeMonsterSkinPut(classId, texture);
            HandleClose(texture);
        }
    }

    const float scale = CompositeMonsterScale(word);
    // A percentage of 100 divides to exactly 1.0, so the comparison is reliable and unscaled
    // models skip the call.
    if (scale != 1.0f)
        ModelSetScale(composite->m_model, scale);
    return Finish(composite, outModel, outScale, scale);
}

// Returns a duplicate that the caller must close.
HModel CompositeGetModel(HComposite composite) { return HandleDuplicate(ResolveOrControlled(composite)->m_model); }

void CompositeSetSlotItem(HComposite composite, uint32_t slot, uint32_t itemId, uint32_t color) {
    CIComposite* object = ResolveOrControlled(composite);
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    object->SetSlotItem(slot, itemId, color);
}

uint32_t CompositeGetSlotItem(HComposite composite, uint32_t slot) {
    CIComposite* object = ResolveOrControlled(composite);
    ASSERT_MSG(slot < ITEM_EQUIP_SLOTS, "slot < arrsize(m_slotItemId)");
    return object->m_slotItemId[slot];
}

// Returns a duplicate of the first non-null model linked to the slot, or null when no link
// matches; the caller closes it.
HModel CompositeGetLinkModel(HComposite composite, uint32_t equipSlot) {
    CIComposite* object = ResolveOrControlled(composite);
    ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    for (uint32_t i = 0; i < COMPOSITE_LINKS; ++i) {
        if (object->m_linkSlot[i] == equipSlot && object->m_linkModels[i])
            return HandleDuplicate(object->m_linkModels[i]);
    }
    return nullptr;
}

uint32_t CompositeGetItemClassFlags(HComposite composite, uint32_t equipSlot) {
    CIComposite* object = ResolveOrControlled(composite);
    ASSERT_MSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    return object->GetItemClassFlags(equipSlot);
}

// Gives an existing composite the agent's current geometry. Unlike the slot calls, a null handle
// asserts here instead of meaning the controlled player.
void CompositeSetMonsterGeometry(HComposite composite, uint32_t agentId) {
    CIComposite* object = Resolve(composite);
    ASSERT(agentId);
    if (!(CharCliAgentGetClassData(agentId).flags & CHAR_CLASS_FLAG_COMPOSITE))
        return;
    uint32_t ids[MONSTER_COMPOSITE_IDS];
    uint32_t count = 0, cursor = 0, id = 0;
    while (CharCliCharacterEnumCompositeData(agentId, &cursor, &id)) {
        if (count == MONSTER_COMPOSITE_IDS) {
            LogMsg(LOG_SEVERITY_WARNING,
                   "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry "
                   "was truncated.",
                   MONSTER_COMPOSITE_IDS);
            break;
        }
        ids[count++] = id;
    }
    // With no ids the model keeps the geometry it has.
    if (count)
        ModelSetGeometryIds(object->m_model, count, ids, nullptr);
}

// The new handle is duplicated before the old one is closed, so setting the same composite again
// can't release it in between. Null clears the controlled player.
void CompositeSetControlledPlayer(HComposite composite) {
    HComposite next = composite ? HandleDuplicate(composite) : nullptr;
    // Called only for its asserts: a handle that isn't a composite is caught before it is stored.
    if (next)
        Resolve(next);
    HComposite previous = s_controlledPlayer;
    s_controlledPlayer = next;
    HandleCloseSafe(previous);
}

// Not duplicated, unlike the model getters: the handle still belongs to this module and the caller
// must not close it.
HComposite CompositeGetControlledPlayer() { return s_controlledPlayer; }

const uint16_t* CompositeGetList(uint32_t type, uint32_t race, uint32_t profession, uint32_t* count) {
    return CompositeDataGetList(type, race, profession, count);
}

HGrTexture CompositeCreateEmblemTexture(uint32_t resolution) {
    return CompositeBlitTextureCreate(COMPOSITE_BLIT_EMBLEM, resolution, COMPOSITE_TEXTURE_FLAGS);
}

void CompositeComposeTabard(HGrTexture target, uint32_t resolution, const CompositeTabard* tabard,
                            uint32_t teamColorId) {
    CompositeTabardCompose(target, resolution, teamColorId, tabard);
}
