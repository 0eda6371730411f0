/*
 * Connects the character client and the agent views in both directions through tables of
 * functions. s_views carries the client's creations, removals, control and allegiance changes to
 * the views, while s_client and two hooks let the views ask about classes, items, party, markers
 * and the local player. The answers are read from the character and item clients when asked, so
 * the one thing stored here is s_models, the program's model callbacks. CharViewsInstall must run
 * before characters arrive, and CharViewsUninstall after their views have ended.
 */
#include "game/char/view/charviews.h"

#include "engine/agentview/avcharclient.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/avinterface.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charworldcli.h"
#include "game/const/character.h"
#include "game/const/color.h"
#include "game/item/itemapi.h"
#include "game/item/itemcontext.h"
#include "game/item/itemtable.h"

namespace {

// Both callbacks may be null and are tested before use. CharViewsUninstall leaves them in place;
// CharViewsSetModels(nullptr) clears them.
CharViewModels s_models;

// Player id 0 means the character belongs to no player, as with monsters.
void Create(uint32_t agent, uint32_t classId, uint32_t playerId) {
    if (playerId)
        AvCharCreateForPlayer(agent, classId, playerId);
    else
        AvCharCreate(agent, classId);
}

const CharCliViews s_views = {
    .create = Create,
    .destroy =
        [](uint32_t agent) {
            // The view goes before its model is released; the other way round, a live view would
            // be left with a model already let go.
            AvCharDestroy(agent);
            if (s_models.release)
                s_models.release(agent);
        },
    .resetData = [](uint32_t agent) { AvCharResetData(agent); },
    .setControlled = [](uint32_t agent) { AvSetControlledAgent(agent); },
    .setAllegiance = [](uint32_t agent, uint32_t allegiance) { AvCharSetAllegiance(agent, allegiance); },
};

// Only player and monster class ids are answered. For another kind, such as 0x70000001, it returns
// false with out untouched, and no view is made.
bool ClassData(uint32_t classId, AvCharClass* out) {
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_PLAYER_BASE && base != CHAR_CLASS_MONSTER_BASE)
        return false;
    const CharCliClassData data = CharCliClassGetData(classId);
    out->flags = data.flags;
    out->sex = CharCliAppearanceDecode(CHAR_APPEARANCE_SEX, data.appearance);
    // Levels are capped and not wrapped: 300 becomes 255, where a bare cast would give 44.
    out->level = uint8_t(data.level > 255 ? 255 : data.level);
    // A profession has no nearest value to cap to, so one that does not fit in a byte becomes 0.
    out->primaryProfession = uint8_t(data.primary > 255 ? 0 : data.primary);
    return true;
}

// Without a map service the views are told they are on a game map.
uint32_t MapKind() {
    const CharCliServices& services = CharCliGetServices();
    return services.getMap ? services.getMap() : CHAR_MAP_GAME;
}

// The type byte of the item's record; 46 (none) for an item the client
// does not know.
uint32_t ItemType(uint32_t item) {
    const ItemClient::ItemCliContext* context = ItemCliGetContext();
    const ItemClient::CItem* record = context && item ? context->itemTable.Get(item) : nullptr;
    return record ? record->type : 46;
}

// The weapon's modifiers the animation sets are chosen by: the item
// client's queries need the item's details, which a world agent's item may
// not have yet; until then the defaults stand.
const ItemClient::CItem* DetailedItem(uint32_t item) {
    const ItemClient::ItemCliContext* context = ItemCliGetContext();
    const ItemClient::CItem* record = context && item ? context->itemTable.Get(item) : nullptr;
    return record && record->IsDetailHigh() ? record : nullptr;
}

// An item known but without details gives 0 here and ITEM_DAMAGE_TYPE_NONE below, the same as an
// unknown item or id 0.
uint32_t ItemCarryStyle(uint32_t item) { return DetailedItem(item) ? ItemCliGetCarryStyle(item) : 0; }

uint32_t ItemDamageType(uint32_t item) {
    return DetailedItem(item) ? ItemCliGetDamageType(item) : ITEM_DAMAGE_TYPE_NONE;
}

// Asks less than DetailedItem: a record is enough, with or without details.
bool ItemKnown(uint32_t item) {
    const ItemClient::ItemCliContext* context = ItemCliGetContext();
    return context && item && context->itemTable.Get(item);
}

// With no create callback the result is null and scale is not written, so the caller's own value
// stands.
HModel CreateModel(AgentId agent, uint32_t classId, uint32_t playerId, bool ownPlayer, float* scale) {
    return s_models.create ? s_models.create(agent, classId, playerId, ownPlayer, scale) : nullptr;
}

uint32_t TeamColor(uint32_t colorId, bool variantB) {
    return variantB ? ConstColorGetTeamColorB(colorId) : ConstColorGetTeamColorA(colorId);
}

// On a game map: a player of the own party, a character of the player's
// side that the party counts, or one the server shows with the party.
bool IsPartyAlly(AgentId agent, uint32_t playerId, uint32_t classFlags) {
    const CharCliServices& services = CharCliGetServices();
    // Player id 0 skips this lookup, and a missing party service counts as no match, so the
    // question falls through to the later tests.
    if (playerId && services.partyLookupPlayer && services.partyLookupPlayer(playerId))
        return true;
    // The agent lookup is made only for classes with bit 0x10 set; a class with flags 0 goes
    // straight to the last test.
    if ((classFlags & 0x10) && services.partyLookupAgent && services.partyLookupAgent(agent))
        return true;
    return CharCliAgentIsDisplayed(agent) != 0;
}

const AvCharClient s_client = {
    .classData = ClassData,
    .agentName = CharCliAgentGetName,
    .localPlayerId = CharCliCurrentPlayerId,
    .mapKind = MapKind,
    .missionFlags = nullptr,
    .partyCount = nullptr,
    .teamColor = TeamColor,
    .playerLinkMembers = nullptr,
    .playerGuildName = nullptr,
    .deadName = nullptr,
    .isPartyAlly = IsPartyAlly,
    .createModel = CreateModel,
    .soundIsPlaying = nullptr,
    .soundGetLevel = nullptr,
    .soundClose = nullptr,
    .allegiance = CharCliAgentGetAllegiance,
    .cinematicRunning = nullptr,
    .itemType = ItemType,
    .itemCarryStyle = ItemCarryStyle,
    .itemDamageType = ItemDamageType,
    .itemKnown = ItemKnown,
};

// The marker as the views follow it: the words after its id.
bool MarkerWords(uint32_t markerId, uint32_t words[4]) {
    // words is filled only when the marker is found, and the caller must provide room for four.
    CharCliMarker marker{};
    if (!CharCliMarkerGet(markerId, &marker))
        return false;
    for (uint32_t k = 0; k < 4; ++k)
        words[k] = marker.words[k];
    return true;
}

// The controlled agent stands in only when there is no player id. A player id whose lookup finds
// no agent does not fall back to it.
AgentId LocalPlayerAgent() {
    const uint32_t playerId = CharCliCurrentPlayerId();
    return playerId ? CharCliPlayerGetAgent(playerId) : CharCliAgentGetControlled();
}

}  // namespace

// Both tables have static storage, so the addresses passed here stay valid for the whole run.
// Characters made while s_views is not set get no view.
void CharViewsInstall() {
    CharCliSetViews(&s_views);
    AvSetCharClient(&s_client);
    g_avHooks.localPlayerAgent = LocalPlayerAgent;
    g_avHooks.markerGet = MarkerWords;
}

void CharViewsSetModels(const CharViewModels* models) { s_models = models ? *models : CharViewModels{}; }

// Views are destroyed through s_views, so the agents must be removed first; the tests tear down
// the agent model before calling this.
void CharViewsUninstall() {
    CharCliSetViews(nullptr);
    AvSetCharClient(nullptr);
    g_avHooks.localPlayerAgent = nullptr;
    g_avHooks.markerGet = nullptr;
}
