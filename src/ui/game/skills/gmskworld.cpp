#include "ui/game/skills/gmskworld.h"

#include "game/char/charcli.h"
#include "ui/shell/uiapi.h"

namespace {

GmSkillWorld s_world;

}  // namespace

void GmSkillSetWorld(const GmSkillWorld* world) { s_world = world ? *world : GmSkillWorld{}; }

const ConstSkillData* GmSkillRow(uint32_t skill) {
    return s_world.skillRow ? s_world.skillRow(skill) : ConstSkillGetData(skill);
}

const ConstMissionClientData* GmSkillMissionRow(uint32_t map) {
    return s_world.missionRow ? s_world.missionRow(map) : ConstMissionGetClientData(map);
}

uint32_t GmSkillIconFileId(uint32_t skill) {
    return s_world.iconFileId ? s_world.iconFileId(skill) : UiSkillGetIconFileId(skill);
}

int32_t GmSkillWorldAttribLevel(uint32_t agentId, uint32_t attribute) {
    return s_world.attribLevel ? s_world.attribLevel(agentId, attribute) : 0;
}

bool GmSkillWorldIsHero(uint32_t agentId) { return s_world.isHero && s_world.isHero(agentId); }

uint32_t GmSkillWorldHeroId(uint32_t agentId) {
    if (s_world.heroId)
        return s_world.heroId(agentId);
    CharCliHero hero{};
    return agentId && CharCliHeroFind(agentId, &hero) ? hero.hero : 0;
}

int32_t GmSkillWorldTitleEnum(uint32_t* cursor) { return s_world.titleEnum ? s_world.titleEnum(cursor) : -1; }

bool GmSkillWorldTitleGet(uint32_t title, uint32_t* tier, uint32_t* divisor) {
    return s_world.titleGet && s_world.titleGet(title, tier, divisor);
}

bool GmSkillWorldTitleTierGet(uint32_t tier, uint32_t* flags, uint32_t* value) {
    return s_world.titleTierGet && s_world.titleTierGet(tier, flags, value);
}

bool GmSkillWorldTargetIsValid(uint32_t targetKind, uint32_t agentId) {
    if (s_world.skillTargetIsValid)
        return s_world.skillTargetIsValid(targetKind, agentId);
    // The kind is the skill table's byte: one the client has no rule for is
    // no target.
    if (!agentId || targetKind >= CHAR_TARGET_TYPES || targetKind == 17)
        return false;
    return CharCliAgentIsValidTarget(targetKind, agentId) != 0;
}

uint32_t GmSkillWorldUseHotkey(uint32_t agentId, uint32_t slot, uint32_t targetId, uint32_t held) {
    return s_world.skillUseHotkey ? s_world.skillUseHotkey(agentId, slot, targetId, held) : 0;
}

uint32_t GmSkillWorldComboState(uint32_t agentId) { return s_world.comboState ? s_world.comboState(agentId) : 0; }

uint32_t GmSkillWorldCharFlags(uint32_t agentId) { return s_world.charFlags ? s_world.charFlags(agentId) : 0; }

uint32_t GmSkillWorldAgentInventory(uint32_t agentId) {
    return s_world.agentInventory ? s_world.agentInventory(agentId) : 0;
}

uint32_t GmSkillWorldEquippedItemType(uint32_t inventory, uint32_t slot) {
    return s_world.equippedItemType ? s_world.equippedItemType(inventory, slot) : 0;
}

bool GmSkillWorldActionKeyHeld() { return s_world.actionKeyHeld && s_world.actionKeyHeld(); }
