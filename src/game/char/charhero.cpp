// Heroes: the account's pool, the heroes activated as agents of the
// current game, and the requests that command them. A hero of the pool may
// stand for one of the player's own characters (a mercenary) and then
// copies its equipment and name.
#include "game/char/charhero.h"

#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"

#include <algorithm>
#include <limits>

namespace {

// Also the fallback when no getMap service is set, so without that service InOutpost answers true.
constexpr uint32_t OUTPOST_MAP = 0;

// Receivers get the caller's own pointer: a live table record in some calls, a local on the stack
// in others.
void Broadcast(uint32_t msgId, const void* msg) { CharStateBroadcast(msgId, const_cast<void*>(msg)); }

CharCliState* State() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state : nullptr;
}

// The result points at the live pool record, so the writers below change the pool through it; null
// means no context or no such hero.
CharCliHeroData* FindData(uint32_t hero) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->heroData.find(hero);
    return it == state->heroData.end() ? nullptr : &it->second;
}

CharCliHero* FindActive(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->heroes.find(agentId);
    return it == state->heroes.end() ? nullptr : &it->second;
}

// Copies at most CHAR_HERO_NAME_MAX units and then writes the terminator, so the target needs room
// for one unit more. A null source gives an empty name.
void CopyName(char16_t* to, const char16_t* from) {
    uint32_t n = 0;
    for (; from && from[n] && n < CHAR_HERO_NAME_MAX; ++n)
        to[n] = from[n];
    to[n] = 0;
}

bool InOutpost() {
    const CharCliServices& services = CharCliGetServices();
    return (services.getMap ? services.getMap() : OUTPOST_MAP) == OUTPOST_MAP;
}

bool HeroIdOk(uint32_t hero) { return hero != CHAR_HERO_UNUSED && hero < CHAR_HEROES; }

template <class TRecord>
void Send(const TRecord& record) {
    CharCliSend(sizeof record, &record);
}

void SendKick(uint32_t hero) {
    CharSendHeroKick msg{};
    msg.value = hero;
    Send(msg);
}

// The slot word is 0 to clear the mercenary, otherwise the character slot plus one.
void SendMercenary(uint32_t hero, uint32_t slotWord) {
    CharSendHeroMercenary msg{};
    msg.value = hero;
    msg.value2 = int32_t(slotWord);
    Send(msg);
}

}  // namespace

// ---- Queries

uint32_t CharCliHeroGetCount() {
    CharCliState* state = State();
    return state ? uint32_t(state->heroes.size()) : 0;
}

uint32_t CharCliHeroDataGetCount() {
    CharCliState* state = State();
    return state ? uint32_t(state->heroData.size()) : 0;
}

// The cursor is the last agent id returned, not an iterator, so the table may change between
// calls. With agents 5 and 9, cursor 0 gives 5, cursor 5 gives 9, and cursor 9 gives false.
// Starting at 0 misses nobody, because CharHeroActivate refuses agent 0.
bool CharCliHeroEnum(uint32_t* cursor, CharCliHero* out) {
    *out = CharCliHero{};
    CharCliState* state = State();
    if (!state)
        return false;
    auto it = state->heroes.upper_bound(*cursor);
    if (it == state->heroes.end())
        return false;
    *cursor = it->first;
    *out = it->second;
    return true;
}

// Walks the pool by hero id; an entry whose id equals the starting cursor is skipped, because the
// search is for a strictly greater key.
bool CharCliHeroDataEnum(uint32_t* cursor, CharCliHeroData* out) {
    *out = CharCliHeroData{};
    CharCliState* state = State();
    if (!state)
        return false;
    auto it = state->heroData.upper_bound(*cursor);
    if (it == state->heroData.end())
        return false;
    *cursor = it->first;
    *out = it->second;
    return true;
}

// The output is cleared first, so after a failed look-up the caller holds a default record and no
// stale data.
bool CharCliHeroFindById(uint32_t hero, CharCliHeroData* out) {
    *out = CharCliHeroData{};
    const CharCliHeroData* data = FindData(hero);
    if (data)
        *out = *data;
    return data != nullptr;
}

bool CharCliHeroFind(uint32_t agentId, CharCliHero* out) {
    *out = CharCliHero{};
    const CharCliHero* hero = FindActive(agentId);
    if (hero)
        *out = *hero;
    return hero != nullptr;
}

bool CharCliHeroDataExists(uint32_t hero) { return FindData(hero) != nullptr; }

// ---- Requests

void CharCliHeroAdd(uint32_t hero) {
    // Nothing is recorded locally here; an unusable id or a map other than the outpost drops the
    // request silently.
    if (!HeroIdOk(hero) || !InOutpost())
        return;
    CharSendHeroAdd msg{};
    msg.value = hero;
    Send(msg);
}

void CharCliHeroKick(uint32_t hero) {
    if (!HeroIdOk(hero) || !InOutpost())
        return;
    SendKick(hero);
}

// Changes the local copy at once, then asks the server. In an outpost the kick goes out before the
// mercenary request.
void CharCliHeroSetMercenary(uint32_t hero, uint32_t characterSlot) {
    if (!HeroIdOk(hero))
        return;
    const CharCliClassData player = CharCliPlayerGetInfo(CharCliCurrentPlayerId());
    // The player's appearance word becomes the record's mercenary word, and a nonzero one also
    // marks the hero as a mercenary.
    CharHeroMercenaryCopy(hero, player.appearance);
    if (InOutpost())
        SendKick(hero);
    // Slots are sent one higher because 0 is the word that clears: slot 0 goes out as 1, slot 3 as
    // 4.
    SendMercenary(hero, characterSlot + 1);
}

// Disables the hero and zeroes its mercenary word, equipment and colours locally before the
// requests go out. The old name stays in the record, since word 0 returns before the name is
// written.
void CharCliHeroClearMercenary(uint32_t hero) {
    if (!HeroIdOk(hero))
        return;
    CharHeroEnable(hero, false);
    CharHeroMercenaryCopy(hero, 0);
    if (InOutpost())
        SendKick(hero);
    SendMercenary(hero, 0);
}

// The local aiMode stays as it is; CharHeroSetAiMode is what writes it and tells the windows.
void CharCliAiSetMode(uint32_t agentId, uint32_t mode) {
    if (mode >= CHAR_AI_MODES)
        return;
    CharSendAiModeSet msg{};
    msg.agent = agentId;
    msg.value = int32_t(mode);
    Send(msg);
}

void CharCliAiSetTarget(uint32_t agentId, uint32_t target) {
    CharSendAiTargetSet msg{};
    msg.agent = agentId;
    msg.agent2 = target;
    Send(msg);
}

void CharCliAiClearTarget(uint32_t agentId) {
    CharSendAiTargetClear msg{};
    msg.agent = agentId;
    Send(msg);
}

// Sent only inside a game instance. The stored command point is not touched here but in
// CharHeroCommandMoveToPoint.
void CharCliCommandMove(uint32_t agentId, float x, float y, uint32_t plane) {
    if (!CharCliInGameInstance())
        return;
    CharSendCommandMove msg{};
    msg.agent = agentId;
    msg.point[0] = x;
    msg.point[1] = y;
    msg.value = int32_t(plane);
    Send(msg);
}

void CharCliCommandMoveAll(float x, float y, uint32_t plane) {
    if (!CharCliInGameInstance())
        return;
    CharSendCommandMoveAll msg{};
    msg.point[0] = x;
    msg.point[1] = y;
    msg.value = int32_t(plane);
    Send(msg);
}

// ---- What the server writes

bool CharHeroDataAdd(const CharHeroAddRecord& add) {
    CharCliState* state = State();
    if (!state)
        return false;
    // Checked before the table is indexed below, because operator[] would create an entry for a
    // bad id.
    if (!HeroIdOk(add.hero))
        return CharCliRefuse("hero", add.hero);
    // A second add for the same hero keeps the first record unchanged.
    if (state->heroData.count(add.hero)) {
        LogMsg(LOG_SEVERITY_ERROR, "HeroDataAdd (hero %d, level %d): Hero already added", int32_t(add.hero),
               int32_t(add.level));
        return false;
    }
    CharCliHeroData& data = state->heroData[add.hero];
    data = CharCliHeroData{};
    data.hero = add.hero;
    data.level = add.level;
    std::copy(std::begin(add.values), std::end(add.values), data.values);
    data.flags = add.disabled ? CHAR_HERO_FLAG_DISABLED : 0;
    data.mercenary = add.mercenary;
    // The name is taken only for a mercenary; for other heroes it stays as the default record left
    // it.
    if (add.mercenary)
        CopyName(data.name, add.name);
    std::copy(std::begin(add.equipment), std::end(add.equipment), data.equipment);
    std::copy(std::begin(add.colours), std::end(add.colours), data.colours);
    // Sent last, because receivers get a pointer to the live record and must find it complete.
    Broadcast(UI_MSG_HERO_ADDED, &data);
    return true;
}

// Broadcasts even when the flag already had the wanted state.
bool CharHeroEnable(uint32_t hero, bool enable) {
    CharCliHeroData* data = FindData(hero);
    if (!data) {
        LogMsg(LOG_SEVERITY_ERROR, enable ? "HeroEnable (hero %d): Hero not in hero pool"
                                          : "HeroDisable (hero %d): Hero not in hero pool",
               int32_t(hero));
        return false;
    }
    if (enable)
        data->flags &= ~CHAR_HERO_FLAG_DISABLED;
    else
        data->flags |= CHAR_HERO_FLAG_DISABLED;
    Broadcast(enable ? UI_MSG_HERO_ENABLED : UI_MSG_HERO_DISABLED, data);
    return true;
}

bool CharHeroSetValue(uint32_t hero, uint32_t value) {
    CharCliHeroData* data = FindData(hero);
    if (!data) {
        LogMsg(LOG_SEVERITY_ERROR, "HeroSetValue (hero %d): Hero not in hero pool", int32_t(hero));
        return false;
    }
    data->values[3] = value;
    Broadcast(UI_MSG_HERO_VALUE_CHANGED, data);
    return true;
}

// Links two tables: the pool record learns its agent, and the active table gains an entry under
// that agent. All refusals come before the first write, so a refused activation leaves both
// untouched.
bool CharHeroActivate(uint32_t hero, uint32_t agentId, uint32_t inventory, uint32_t aiMode) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (!agentId || agentId >= AGENT_ID_LIMIT)
        return CharCliRefuse("hero agent", agentId);
    if (state->heroes.count(agentId)) {
        LogMsg(LOG_SEVERITY_ERROR,
               "HeroActivate (hero %d, agent %d, inventoryId %d, aiMode %d): Hero already activated",
               int32_t(hero), int32_t(agentId), int32_t(inventory), int32_t(aiMode));
        return false;
    }
    CharCliHeroData* data = FindData(hero);
    if (!data)
        return CharCliRefuse("activation of a hero not in the pool, hero", hero);
    data->agent = agentId;
    // Until a move command writes a real point, both command coordinates are infinite, which no
    // map position can be.
    const float inf = std::numeric_limits<float>::infinity();
    CharCliHero& added = state->heroes[agentId];
    added = CharCliHero{hero, agentId, inventory, aiMode, {inf, inf}, 0, 0, 0};
    Broadcast(UI_MSG_HERO_ACTIVATED, &added);
    return true;
}

// Undoes both links that CharHeroActivate made, setting the pool record's agent back to 0.
bool CharHeroDeactivate(uint32_t agentId, bool quiet) {
    CharCliState* state = State();
    if (!state)
        return false;
    auto it = state->heroes.find(agentId);
    if (it == state->heroes.end()) {
        if (!quiet)
            LogMsg(LOG_SEVERITY_ERROR, "HeroDeactivate (agent %d): Hero not activated", int32_t(agentId));
        return false;
    }
    if (CharCliHeroData* data = FindData(it->second.hero))
        data->agent = 0;
    // The entry dies with the erase, so the broadcast needs a copy. Sending it after the erase
    // means that a receiver looking up this agent no longer finds it.
    const CharCliHero copy = it->second;
    state->heroes.erase(it);
    Broadcast(UI_MSG_HERO_DEACTIVATED, &copy);
    return true;
}

bool CharHeroSetAiMode(uint32_t agentId, uint32_t mode) {
    CharCliHero* hero = FindActive(agentId);
    if (!hero)
        return false;
    hero->aiMode = mode;
    Broadcast(UI_MSG_HERO_AI_MODE_CHANGED, hero);
    return true;
}

bool CharHeroSetTarget(uint32_t agentId, uint32_t target) {
    CharCliHero* hero = FindActive(agentId);
    if (!hero)
        return false;
    hero->lockedTarget = target;
    Broadcast(UI_MSG_HERO_TARGET_CHANGED, hero);
    return true;
}

// The level is kept in the pool record, so the agent id is first turned into a hero id through the
// active table. No message is broadcast.
void CharHeroSetLevel(uint32_t agentId, uint32_t level) {
    const CharCliHero* hero = FindActive(agentId);
    if (!hero)
        return;
    if (CharCliHeroData* data = FindData(hero->hero))
        data->level = level;
}

bool CharHeroCommandMoveToPoint(uint32_t agentId, float x, float y, uint32_t plane) {
    CharCliHero* hero = FindActive(agentId);
    if (!hero) {
        LogMsg(LOG_SEVERITY_ERROR, "CommandMoveToPoint (agent %d, point %f, %f): Hero not activated",
               int32_t(agentId), double(x), double(y));
        return false;
    }
    hero->commandPoint[0] = x;
    hero->commandPoint[1] = y;
    hero->commandPlane = plane;
    hero->commandReserved = 0;
    // A separate message on the stack, so receivers must not keep its address after the broadcast.
    CharCliHeroCommandMsg msg{agentId, {x, y}, plane, 0};
    Broadcast(UI_MSG_HERO_COMMAND_MOVE, &msg);
    return true;
}

// A nonzero word makes the hero a copy of the current player; 0 clears it. False is returned only
// when the hero is not in the pool.
bool CharHeroMercenaryCopy(uint32_t hero, uint32_t word) {
    CharCliHeroData* data = FindData(hero);
    if (!data) {
        LogMsg(LOG_SEVERITY_ERROR, "HeroSetMercenary (hero %d): Hero not in hero pool", int32_t(hero));
        return false;
    }
    data->mercenary = word;
    // Zeroing first serves the clearing case and leaves no old items behind if the equipment
    // service fills nothing in.
    std::fill(std::begin(data->equipment), std::end(data->equipment), 0);
    std::fill(std::begin(data->colours), std::end(data->colours), 0);
    if (!word)
        return true;
    const CharCliServices& services = CharCliGetServices();
    // With no service set, the equipment stays zero and the name is still copied; when the service
    // answers false, the name is left as it was.
    if (services.getMercenaryEquipment && !services.getMercenaryEquipment(data->equipment, data->colours))
        return true;
    CopyName(data->name, CharCliPlayerGetNameString(CharCliCurrentPlayerId()));
    return true;
}
