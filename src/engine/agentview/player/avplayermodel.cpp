/*
 * Turns an agent's appearance data into a composite and a model, and keeps one composite handle
 * per agent in a map. A player's looks go through AvPlayerCompositeCreate, a monster's straight to
 * the monster call, and both results end in Keep, which replaces or drops the stored handle. The
 * model handle goes to the caller, while the composite handle stays here until release,
 * replacement or shutdown.
 */
#include "engine/agentview/player/avplayermodel.h"

#include "base/rtl/log/log.h"
#include "engine/agentview/player/avequip.h"
#include "game/char/charcli.h"

#include <map>

namespace {

constexpr uint32_t COMPOSITE_ID_MASK = 0xFFFF;
constexpr float SCALE_MIN = 0.05f, SCALE_MAX = 20.0f;

std::map<uint32_t, HComposite> s_composites;

// Replaces the agent's stored handle and closes the earlier one. A null composite just removes the
// entry, so the map holds no null handles.
void Keep(uint32_t agent, HComposite composite) {
    auto found = s_composites.find(agent);
    if (found != s_composites.end()) {
        // The controlled player's reference is a handle of its own.
        HComposite controlled = CompositeGetControlledPlayer();
        // Two different handles can name one object, so the objects are compared. This has to
        // happen before the stored handle is closed below.
        if (controlled && CompositeFromHandle(controlled) == CompositeFromHandle(found->second))
            CompositeSetControlledPlayer(nullptr);
        HandleCloseSafe(found->second);
        s_composites.erase(found);
    }
    if (composite)
        s_composites[agent] = composite;
}

}  // namespace

HComposite AvPlayerCompositeCreate(const AvPlayerLooks& looks, bool ownPlayer, const GrVector3* position,
                                   HModel* outModel, float* outScale) {
    HComposite composite = CompositeCreatePlayer(ownPlayer ? COMPOSITE_PLAYER_OWN : 0, 0, looks.appearance, position,
                                                 outModel, outScale);
    if (!composite)
        return nullptr;
    for (uint32_t slot = 0; slot < AV_PLAYER_EQUIP_SLOTS; ++slot) {
        const uint32_t word = looks.equipItem[slot];
        // The word 0x002B0123 gives id 0x123 and dye 0x2B, which is 43.
        const uint32_t id = word & COMPOSITE_ID_MASK;
        if (!id)
            continue;
        const uint32_t dye = word >> 16;
        CompositeSetItem(composite, id, looks.equipVariant[slot], dye ? dye : AV_PLAYER_DEFAULT_DYE);
    }
    return composite;
}

HModel AvPlayerCreateModel(uint32_t agent, uint32_t classId, uint32_t playerId, bool ownPlayer, float* scale) {
    if (scale)
        *scale = 1.0f;
    const GrVector3 origin{0, 0, 0};
    HModel model = nullptr;
    float modelScale = 1.0f;
    HComposite composite = nullptr;
    AvPlayerLooks looks{};
    looks.appearance = CharCliAgentGetAppearance(agent);
    if (looks.appearance) {
        for (uint32_t slot = 0; slot < AV_PLAYER_EQUIP_SLOTS; ++slot) {
            looks.equipItem[slot] = CharCliAgentGetEquipItem(agent, slot);
            looks.equipVariant[slot] = CharCliAgentGetEquipVariant(agent, slot);
        }
        composite = AvPlayerCompositeCreate(looks, ownPlayer, &origin, &model, &modelScale);
    } else if (playerId || (classId & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE) {
        looks.appearance = CharCliClassGetData(classId).appearance;
        composite = AvPlayerCompositeCreate(looks, ownPlayer, &origin, &model, &modelScale);
    } else if (CharCliClassGetData(classId).modelFile) {
        composite = CompositeCreateMonster(agent, classId, &origin, &model, &modelScale);
    }
    // Runs for a null composite too, so a failed rebuild leaves no stale entry. It comes before
    // the controlled player is set, because dropping the old composite may clear that reference.
    Keep(agent, composite);
    if (!composite)
        return nullptr;
    if (ownPlayer)
        CompositeSetControlledPlayer(composite);
    // The scale comes from server words: one the views cannot take is
    // logged and left at 1.
    if (!(modelScale > SCALE_MIN && modelScale < SCALE_MAX)) {
        // The negated test also catches NaN, which fails both comparisons. The limits themselves
        // are refused.
        LogMsg(LOG_SEVERITY_ERROR, "Character model of agent %u has scale %f; drawn at 1", agent, double(modelScale));
        modelScale = 1.0f;
    }
    if (scale)
        *scale = modelScale;
    return model;
}

HComposite AvPlayerGetComposite(uint32_t agent) {
    auto found = s_composites.find(agent);
    return found == s_composites.end() ? nullptr : found->second;
}

void AvPlayerReleaseModel(uint32_t agent) {
    AvLinkForget(agent);
    Keep(agent, nullptr);
}

void AvPlayerModelsShutdown() {
    AvLinkShutdown();
    // Keep erases the entry it is given, so the loop takes the first one afresh each time instead
    // of holding an iterator.
    while (!s_composites.empty())
        Keep(s_composites.begin()->first, nullptr);
}
