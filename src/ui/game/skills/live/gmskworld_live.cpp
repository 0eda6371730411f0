// The live answers of the skill controls' world: attribute ranks, heroes and
// skill use from the character client, the characters' flags and combo
// state from the agent views, the weapon an agent holds from the item client's inventories (the
// player's own, or the hero's), and the call-target key from the game
// view's input. The title tracks have no module yet and keep the neutral
// answer (no titles).
#include "ui/game/skills/live/gmsklive.h"

#include "engine/agentview/action/avcombo.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charcli.h"
#include "game/item/itemcontext.h"
#include "game/item/itemtable.h"
#include "ui/game/gmcoreaction.h"
#include "ui/game/skills/gmskworld.h"

namespace {

int32_t AttribLevel(uint32_t agentId, uint32_t attribute) {
    CharCliAttrib attrib{};
    if (!agentId || !CharCliAttribGet(agentId, attribute, &attrib))
        return 0;
    return attrib.value;
}

bool IsHero(uint32_t agentId) {
    CharCliHero hero{};
    return agentId && CharCliHeroFind(agentId, &hero);
}

// The character client refuses what it may not send itself (no living
// character, an empty or recharging slot, a skill the account may not use
// here) and tells the player through its own messages: what reaches it
// counts as sent.
uint32_t UseHotkey(uint32_t agentId, uint32_t slot, uint32_t targetId, uint32_t held) {
    CharCliSkillUse(agentId, slot, targetId, held);
    return 0;
}

uint32_t CharFlags(uint32_t agentId) { return agentId ? AvCharGetFlags(agentId) : 0; }

uint32_t AgentInventory(uint32_t agentId) {
    if (!agentId)
        return 0;
    if (agentId == CharCliAgentGetControlled()) {
        const ItemClient::ItemCliContext* context = ItemCliGetContext();
        return context && context->playerInventory ? context->playerInventory->id : 0;
    }
    CharCliHero hero{};
    return CharCliHeroFind(agentId, &hero) ? hero.inventory : 0;
}

uint32_t EquippedItemType(uint32_t inventoryId, uint32_t slot) {
    if (!inventoryId || !ItemCliGetContext())
        return 0;
    const ItemClient::CInventory* inventory = ItemCliFindInventory(inventoryId);
    const ItemClient::CItem* item = inventory ? inventory->GetEquippedItem(slot) : nullptr;
    return item ? item->type : 0;
}

}  // namespace

void GmSkillUseLiveWorld() {
    GmSkillWorld world;
    world.attribLevel = AttribLevel;
    world.isHero = IsHero;
    world.skillUseHotkey = UseHotkey;
    world.comboState = [](uint32_t agentId) { return agentId ? AvCharGetComboState(agentId) : 0u; };
    world.charFlags = CharFlags;
    world.agentInventory = AgentInventory;
    world.equippedItemType = EquippedItemType;
    world.actionKeyHeld = GmCoreActionCallKeyHeld;
    GmSkillSetWorld(&world);
}
