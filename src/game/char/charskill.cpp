// Skill bars, adrenaline, recharge and the player's skills: the state the
// server's messages write, the queries the windows read (through the
// windows' call table) and the requests that use a skill or edit a bar.
//
// Recharge ends are kept on the client's own millisecond clock and compared
// by signed difference, so they survive the clock's wrap.
#include "game/char/charskill.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "client/pref/pref.h"
#include "engine/frame/frame.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"
#include "game/char/charview.h"
#include "game/const/mission.h"
#include "game/const/skill.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Preferences the sealed-deck seed writes.
constexpr uint32_t PREF_VALUE_SEALED_SEED = 34;
constexpr uint32_t PREF_VALUE_SEALED_COUNT = 35;
constexpr uint32_t PREF_FLAG_SEALED_C0 = 73;
// The flags are numbered in a row from PREF_FLAG_SEALED_C0, so the seed sets flags 73 to 77.
constexpr uint32_t SEALED_CHAPTERS = 5;

constexpr uint32_t SKILL_TYPE_NONE = 0;
constexpr uint32_t SKILL_TYPE_ALT = 14;
constexpr uint32_t SKILL_TYPE_PASSIVE = 17;
constexpr uint32_t PLAYER_FLAG_ALT_MASK = 0x800;
constexpr uint32_t OUTPOST_MAP = 0;
constexpr float ADRENALINE_STRIKE_F = 25.0f;

// Both hooks are optional: while null, CharSkillNow reads TimeGetMs and Row reads
// ConstSkillGetData.
uint32_t (*s_now)() = nullptr;
const ConstSkillData* (*s_rows)(uint32_t skill) = nullptr;

const ConstSkillData* Row(uint32_t skill) { return s_rows ? s_rows(skill) : ConstSkillGetData(skill); }

void Broadcast(uint32_t msgId, void* msg) { CharStateBroadcast(msgId, msg); }

CharCliState* State() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state : nullptr;
}

// Looks up without creating; a bar comes into being only in CharSkillBarSet with create set. The
// pointer leads into the shared state, so writes through it are what the queries read next.
CharSkillBar* Bar(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->skillBars.find(agentId);
    return it == state->skillBars.end() ? nullptr : &it->second;
}

CharSkillSlot* SlotOf(uint32_t agentId, uint32_t slot) {
    CharSkillBar* bar = Bar(agentId);
    return bar && slot < CHAR_SKILL_HOTKEYS ? &bar->hotKey[slot] : nullptr;
}

// A skill can sit on a bar more than once, so skill and copy together name a slot. Null when the
// pair is not on the bar.
CharSkillSlot* FindSlot(CharSkillBar* bar, uint32_t skill, uint32_t copy) {
    for (CharSkillSlot& slot : bar->hotKey)
        if (slot.skill == skill && slot.copy == copy)
            return &slot;
    return nullptr;
}

void BroadcastAgent(uint32_t msgId, uint32_t agentId) {
    CharCliSkillBarMsg msg{agentId};
    Broadcast(msgId, &msg);
}

// The skill takes the upper 16 bits and the copy the lower 16: skill 5, copy 2 gives 0x50002. The
// pending list is sorted by this value.
uint32_t Key(uint32_t skill, uint32_t copy) { return skill << 16 | (copy & 0xFFFF); }

// An end time on the clock that is neither "ready" nor "without end".
uint32_t EndAfter(uint32_t ms) {
    // The sum may wrap, which RechargeLeft allows for. Landing on one of the two reserved values
    // would turn a running recharge into a ready or an endless one, so the end moves on by a
    // millisecond until it is neither.
    uint32_t end = CharSkillNow() + ms;
    while (end == CHAR_RECHARGE_NONE || end == CHAR_RECHARGE_ENDLESS)
        ++end;
    return end;
}

// An end that has passed still reads as 1, not 0: the slot counts as recharging until something
// writes CHAR_RECHARGE_NONE into it, as CharSkillRechargeEnd does. The signed difference handles
// the wrap: end 0x10 with the clock at 0xFFFFFFF0 leaves 0x20, or 32 ms.
uint32_t RechargeLeft(const CharSkillSlot& slot) {
    if (slot.rechargeEnd == CHAR_RECHARGE_NONE)
        return 0;
    if (slot.rechargeEnd == CHAR_RECHARGE_ENDLESS)
        return CHAR_SKILL_RECHARGE_FOREVER;
    const int32_t left = int32_t(slot.rechargeEnd - CharSkillNow());
    return left > 0 ? uint32_t(left) : 1;
}

bool Recharging(const CharSkillSlot& slot) { return RechargeLeft(slot) != 0; }

// Does nothing without a data row or without the windows' preload call. Effect ids of
// CONST_EFFECTS or more are passed over.
void Preload(uint32_t skill) {
    const ConstSkillData* data = Row(skill);
    const auto& views = CharCliGetViewCalls();
    if (!data || !views.preloadEffect)
        return;
    for (uint32_t k = 0; k < 6; ++k) {
        if (k == 5 && data->effect[k] == CONST_EFFECTS)
            continue;
        if (data->effect[k] < CONST_EFFECTS)
            views.preloadEffect(data->effect[k]);
    }
}

void PreloadInGame(uint32_t skill) {
    if (skill && CharCliInGameInstance())
        Preload(skill);
}

// Edits are allowed on map type OUTPOST_MAP, and elsewhere only with the synth client flag.
// Without a getMap service the type falls back to OUTPOST_MAP, so editing is then allowed.
bool EditAllowed() {
    const CharCliServices& services = CharCliGetServices();
    const uint32_t map = services.getMap ? services.getMap() : OUTPOST_MAP;
    CharCliContext* context = CharCliGetContext();
    return map == OUTPOST_MAP || (context && (context->clientFlags & CHAR_CLIENT_FLAG_SYNTH));
}

// One bit per skill in 32-bit words: skill 70 is bit 6 of word 2. Ids past the limit count as
// unknown rather than reading beyond the array.
bool KnownBit(const CharSkillInventory& inventory, uint32_t skill) {
    return skill < CHAR_SKILL_BIT_LIMIT && (inventory.known[skill / 32] >> (skill % 32) & 1);
}

void SetKnownBit(CharSkillInventory& inventory, uint32_t skill, bool on) {
    if (skill >= CHAR_SKILL_BIT_LIMIT)
        return;
    if (on)
        inventory.known[skill / 32] |= 1u << (skill % 32);
    else
        inventory.known[skill / 32] &= ~(1u << (skill % 32));
}

// The bit decides first, so a copies entry left behind after CharSkillSetKnownBits cleared the bit
// counts for nothing. A known skill without an entry has one copy; the map is written only for
// counts above 1.
uint32_t Copies(const CharSkillInventory& inventory, uint32_t skill) {
    if (!KnownBit(inventory, skill))
        return 0;
    auto it = inventory.copies.find(skill);
    return it == inventory.copies.end() ? 1 : it->second;
}

// Makes the gained adrenaline visible for one agent, taken from the front of the queue. The agent
// comes from the queue and not from the argument, so each queued agent needs one call of its own.
// The queue can be empty by then if CharSkillForget removed the agent.
void AdrenalineUpdate(void*) {
    CharCliState* state = State();
    if (!state || state->adrenalineUpdates.empty())
        return;
    const uint32_t agentId = state->adrenalineUpdates.front();
    state->adrenalineUpdates.erase(state->adrenalineUpdates.begin());
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return;
    for (CharSkillSlot& slot : bar->hotKey)
        slot.adrenalineShown = slot.adrenaline;
    BroadcastAgent(UI_MSG_SKILLBAR_ADRENALINE, agentId);
}

void ZeroAdrenaline(uint32_t agentId, CharSkillSlot* slot) {
    // Remembered before the fields are cleared, so the windows hear of a change only when a
    // nonzero amount was on display.
    const bool shown = slot->adrenalineShown != 0;
    slot->adrenaline = slot->adrenalineShown = 0;
    if (shown)
        BroadcastAgent(UI_MSG_SKILLBAR_ADRENALINE, agentId);
}

void BroadcastRecharge(uint32_t agentId, const CharSkillSlot& slot, float value, float seconds) {
    CharCliSkillBarRechargeMsg msg{agentId, slot.skill, slot.copy, value, seconds};
    Broadcast(UI_MSG_SKILLBAR_RECHARGE, &msg);
}

void Send(uint32_t bytes, const void* record) { CharCliSend(bytes, record); }

}  // namespace

uint32_t CharSkillNow() { return s_now ? s_now() : TimeGetMs(); }
void CharSkillSetClock(uint32_t (*now)()) { s_now = now; }
void CharCliSetSkillRows(const ConstSkillData* (*rows)(uint32_t skill)) { s_rows = rows; }

// ---- Queries (real answers behind the windows' calls)

void CharSkillGetHotkey(uint32_t agentId, uint32_t slot, uint32_t* skill, uint32_t* copy) {
    const CharSkillSlot* s = SlotOf(agentId, slot);
    *skill = s ? s->skill : 0;
    *copy = s ? s->copy : 0;
}

uint32_t CharSkillBarExistsReal(uint32_t agentId) { return Bar(agentId) != nullptr; }

// Answers the shown amount, which trails the real one after a gain until AdrenalineUpdate has run.
uint32_t CharSkillGetAdrenaline(uint32_t agentId, uint32_t slot) {
    const CharSkillSlot* s = SlotOf(agentId, slot);
    return s ? s->adrenalineShown : 0;
}

uint32_t CharSkillGetRecharge(uint32_t agentId, uint32_t slot) {
    const CharSkillSlot* s = SlotOf(agentId, slot);
    return s ? RechargeLeft(*s) : 0;
}

uint32_t CharSkillIsDisabled(uint32_t agentId, uint32_t slot) {
    const CharSkillBar* bar = Bar(agentId);
    return bar && slot < CHAR_SKILL_HOTKEYS ? bar->disabledMask >> slot & 1 : 0;
}

// An empty slot is not pending. The match is by skill and copy, so a pending skill keeps its mark
// when it moves to another slot.
uint32_t CharSkillIsPending(uint32_t agentId, uint32_t slot) {
    const CharSkillBar* bar = Bar(agentId);
    if (!bar || slot >= CHAR_SKILL_HOTKEYS || !bar->hotKey[slot].skill)
        return 0;
    const uint32_t key = Key(bar->hotKey[slot].skill, bar->hotKey[slot].copy);
    return std::any_of(bar->pending.begin(), bar->pending.end(),
                       [key](const CharSkillPending& p) { return p.key == key; });
}

uint32_t CharSkillIsActive(uint32_t agentId, uint32_t slot) {
    const CharSkillBar* bar = Bar(agentId);
    return bar && slot < CHAR_SKILL_HOTKEYS && bar->activeSlot == slot;
}

uint32_t CharSkillKnown(uint32_t skill) {
    CharCliState* state = State();
    return state ? Copies(state->skillInventory, skill) : 0;
}

uint32_t CharCliSkillInventoryEnum(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
    *skill = *copies = 0;
    CharCliState* state = State();
    if (!state)
        return 0;
    // Ids come out in ascending order when the cursor starts at 0. The cursor is left one past the
    // skill found, or at the limit when none remain, so further calls keep answering 0.
    for (uint32_t id = *cursor; id < CHAR_SKILL_BIT_LIMIT; ++id) {
        if (KnownBit(state->skillInventory, id)) {
            *skill = id;
            *copies = Copies(state->skillInventory, id);
            *cursor = id + 1;
            return 1;
        }
    }
    *cursor = CHAR_SKILL_BIT_LIMIT;
    return 0;
}

// ---- Requests

void CharSkillUse(uint32_t agentId, uint32_t slot, uint32_t target, uint32_t call) {
    // Checks run from cheap to costly, and each failure returns silently with nothing sent and
    // nothing marked pending.
    if (slot >= CHAR_SKILL_HOTKEYS || !CharCliInGameInstance())
        return;
    CharCliContext* context = CharCliGetContext();
    CCharacter* controlled = context ? context->playerControlledChar : nullptr;
    // Death is tested both in the agent's status and on the character itself; either one stops the
    // use.
    if (!controlled || (CharCliAgentGetStatus(controlled->m_agent) & CHAR_STATUS_DEAD) || controlled->IsDead())
        return;
    uint32_t skill = 0, copy = 0;
    CharSkillGetHotkey(agentId, slot, &skill, &copy);
    // CharSkillGetRecharge gives 1 for a recharge whose time is up but which has not been cleared,
    // so such a slot still cannot be used.
    if (!skill || CharSkillGetRecharge(agentId, slot))
        return;
    const ConstSkillData* data = Row(skill);
    if (!data)
        return;
    const uint32_t mission = CharStateMission();
    // Unrestricted and sealed-deck missions skip this check. On others the bit numbered code8 must
    // be set in the player's access mask; the test against 32 comes first because a shift by the
    // full width is undefined.
    if (!ConstMapIsUnrestricted(mission) && !ConstMapIsSealedDeck(mission)) {
        const CharCliClassData player = CharCliPlayerGetInfo(CharCliContextPlayerId(context));
        const uint32_t mask = CharStateAccessMask((player.flags & PLAYER_FLAG_ALT_MASK) != 0);
        if (data->code8 >= 32 || !(mask >> data->code8 & 1))
            return;
    }
    if (data->type == SKILL_TYPE_NONE || data->type == SKILL_TYPE_PASSIVE)
        return;
    // Movement stops before the request goes out, except for special types and skills flagged for
    // use while moving.
    if (!ConstSkillIsSpecialType(data->type) && !(data->flags & CONST_SKILL_FLAG_WHILE_MOVING))
        controlled->StopMoving();
    // Marked pending before sending, with own set, so that CharSkillPendingAdd counts it for the
    // controlled agent. Its result is ignored: a full pending list does not hold back the request.
    CharSkillPendingAdd(agentId, skill, copy, true);
    // The two records place their values differently: here the agent field carries the skill and
    // value2 the target, while CharSendSkillUse below has the target in agent.
    if (data->type == SKILL_TYPE_ALT) {
        CharSendSkillUseAlt msg{};
        msg.agent = skill;
        msg.value = int32_t(copy);
        msg.value2 = int32_t(target);
        msg.value3 = call ? 1 : 0;
        Send(sizeof msg, &msg);
        return;
    }
    CharSendSkillUse msg{};
    msg.value = int32_t(skill);
    msg.value2 = int32_t(copy);
    msg.agent = target;
    msg.value3 = call ? 1 : 0;
    Send(sizeof msg, &msg);
}

void CharCliSkillBarUse(uint32_t agentId, uint32_t slot, uint32_t target) {
    const CharSkillSlot* s = SlotOf(agentId, slot);
    if (!s || !CharCliInGameInstance())
        return;
    // The request names the skill and copy held by the slot, not the slot number, and runs none of
    // the recharge or access checks of CharSkillUse.
    CharSendSkillbarUse msg{};
    msg.agent = agentId;
    msg.value = int32_t(s->skill);
    msg.value2 = int32_t(s->copy);
    msg.agent2 = target;
    Send(sizeof msg, &msg);
}

void CharCliSkillBarCancel(uint32_t agentId, uint32_t slot) {
    const CharSkillSlot* s = SlotOf(agentId, slot);
    if (!s || !CharCliInGameInstance())
        return;
    CharSendSkillbarCancel msg{};
    msg.agent = agentId;
    msg.value = int32_t(s->skill);
    msg.value2 = int32_t(s->copy);
    Send(sizeof msg, &msg);
}

void CharCliSkillBarToggleSlot(uint32_t agentId, uint32_t slot) {
    if (slot >= CHAR_SKILL_HOTKEYS)
        return;
    // Only asks for the change; the local disabled mask is not touched here.
    CharSendSkillbarSlotToggle msg{};
    msg.agent = agentId;
    msg.value = int32_t(slot);
    Send(sizeof msg, &msg);
}

void CharCliSkillBarSetSlot(uint32_t agentId, uint32_t slot, uint32_t skill, uint32_t copy) {
    if (slot >= CHAR_SKILL_HOTKEYS || !EditAllowed())
        return;
    // The request goes out even when the agent has no bar here; the local change below is then
    // skipped.
    CharSendSkillbarSetSlot msg{};
    msg.agent = agentId;
    msg.value = int32_t(slot);
    msg.value2 = int32_t(skill);
    msg.value3 = int32_t(copy);
    Send(sizeof msg, &msg);
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return;
    // The local slot is rewritten at once, without waiting for an answer. The leading zeros drop
    // the adrenaline and recharge state of the skill that was there, and the slot's disabled bit
    // is cleared with it.
    bar->hotKey[slot] = CharSkillSlot{0, 0, 0, skill, copy};
    bar->disabledMask &= ~(1u << slot);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
}

void CharCliSkillBarSet(uint32_t agentId, uint32_t count, const uint32_t* skills) {
    if (!EditAllowed())
        return;
    count = std::min(count, CHAR_SKILL_HOTKEYS);
    CharMsgSendSkillBarSet(agentId, count, skills);
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return;
    // Slots past the given count are emptied, so a short list replaces the whole bar rather than
    // its start.
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        bar->hotKey[i] = CharSkillSlot{};
        if (i < count) {
            bar->hotKey[i].skill = skills[i];
            // The copy number is how often the same skill already appeared earlier in the list:
            // skills 40, 51, 40 get copies 0, 0, 1.
            bar->hotKey[i].copy = uint32_t(std::count(skills, skills + i, skills[i]));
        }
    }
    bar->disabledMask = 0;
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
}

void CharCliSkillBarSwap(uint32_t agentId, uint32_t slot1, uint32_t slot2) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar || slot1 >= CHAR_SKILL_HOTKEYS || slot2 >= CHAR_SKILL_HOTKEYS)
        return;
    CharSkillSlot& a = bar->hotKey[slot1];
    CharSkillSlot& b = bar->hotKey[slot2];
    // Two filled slots need a swap request naming both skills, while one filled slot needs a move
    // naming the skill and the empty slot it goes to. With both empty nothing is sent.
    if (a.skill && b.skill) {
        CharSendSkillbarSwap msg{};
        msg.agent = agentId;
        msg.value = int32_t(a.skill);
        msg.value2 = int32_t(a.copy);
        msg.value3 = int32_t(b.skill);
        msg.value4 = int32_t(b.copy);
        Send(sizeof msg, &msg);
    } else if (a.skill || b.skill) {
        const CharSkillSlot& held = a.skill ? a : b;
        CharSendSkillbarMove msg{};
        msg.agent = agentId;
        msg.value = int32_t(held.skill);
        msg.value2 = int32_t(held.copy);
        msg.value3 = int32_t(a.skill ? slot2 : slot1);
        Send(sizeof msg, &msg);
    }
    // Must follow the requests above, since a and b are references into the bar and would name the
    // wrong skills after the swap.
    std::swap(a, b);
    // Both bits are read before either is cleared, so the disabled marks travel with their skills.
    // Slots 1 and 4 with mask 0b00010 end as 0b10000.
    const uint32_t bit1 = bar->disabledMask >> slot1 & 1, bit2 = bar->disabledMask >> slot2 & 1;
    bar->disabledMask &= ~((1u << slot1) | (1u << slot2));
    bar->disabledMask |= bit1 << slot2 | bit2 << slot1;
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
}

// ---- What the server writes

bool CharSkillPendingAdd(uint32_t agentId, uint32_t skill, uint32_t copy, bool own) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    // A call without own for the controlled agent succeeds but counts nothing: CharSkillUse has
    // already added that use, and counting it twice would leave the skill pending after a single
    // removal.
    if (!own && agentId == CharCliAgentGetControlled())
        return true;
    const uint32_t key = Key(skill, copy);
    // Finds the key or the place to insert it; inserting there keeps the list sorted, which this
    // search and the one in CharSkillPendingRemove depend on.
    auto it = std::lower_bound(bar->pending.begin(), bar->pending.end(), key,
                               [](const CharSkillPending& p, uint32_t k) { return p.key < k; });
    // Repeated uses of one skill share an entry and raise its count without a broadcast. The count
    // stops at its maximum instead of wrapping to 0.
    if (it != bar->pending.end() && it->key == key) {
        if (it->refCount < std::numeric_limits<uint32_t>::max())
            ++it->refCount;
        return true;
    }
    // The limit is on different skill and copy pairs; a repeat of one already listed was handled
    // above and still succeeds on a full list.
    if (bar->pending.size() >= CHAR_SKILL_PENDING_MAX)
        return CharCliRefuse("pending skill of agent", agentId);
    bar->pending.insert(it, CharSkillPending{key, 1});
    CharCliSkillBarSkillMsg msg{agentId, skill, copy, 1};
    Broadcast(UI_MSG_SKILLBAR_PENDING, &msg);
    return true;
}

bool CharSkillPendingRemove(uint32_t agentId, uint32_t skill, uint32_t copy) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    const uint32_t key = Key(skill, copy);
    auto it = std::lower_bound(bar->pending.begin(), bar->pending.end(), key,
                               [](const CharSkillPending& p, uint32_t k) { return p.key < k; });
    if (it == bar->pending.end() || it->key != key) {
        LogMsg(LOG_SEVERITY_ERROR, "Pending skill %u copy %d not found", skill, int32_t(copy));
        return false;
    }
    // With two uses outstanding, the first removal only lowers the count. The second reaches 0,
    // erases the entry and tells the windows.
    if (--it->refCount)
        return true;
    bar->pending.erase(it);
    CharCliSkillBarSkillMsg msg{agentId, skill, copy, 0};
    Broadcast(UI_MSG_SKILLBAR_PENDING, &msg);
    return true;
}

bool CharSkillSlotSet(uint32_t agentId, uint32_t slot, uint32_t skill, uint32_t copy) {
    if (slot >= CHAR_SKILL_HOTKEYS)
        return CharCliRefuse("skill bar slot", slot);
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    // Unlike CharCliSkillBarSetSlot, this leaves the slot's disabled bit as it was.
    bar->hotKey[slot] = CharSkillSlot{0, 0, 0, skill, copy};
    PreloadInGame(skill);
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
    return true;
}

bool CharSkillBarSet(uint32_t agentId, uint32_t count, const uint32_t* skills, const uint32_t* copies,
                     bool create) {
    CharCliState* state = State();
    if (!state || !agentId || agentId >= AGENT_ID_LIMIT)
        return false;
    // Checked before the lookup, so an oversized bar is refused without creating an entry for the
    // agent.
    if (count > CHAR_SKILL_HOTKEYS)
        return CharCliRefuse("skill bar size", count);
    auto found = state->skillBars.find(agentId);
    if (found == state->skillBars.end()) {
        if (!create)
            return false;
        found = state->skillBars.emplace(agentId, CharSkillBar{}).first;
    }
    CharSkillBar& bar = found->second;
    // The old slots are copied out first because the loop overwrites the bar in place. If two
    // skills trade slots 0 and 1, writing slot 0 would otherwise destroy the state slot 1 still
    // needs.
    CharSkillSlot old[CHAR_SKILL_HOTKEYS];
    std::copy(std::begin(bar.hotKey), std::end(bar.hotKey), old);
    bar.activeSlot = CHAR_SKILL_SLOT_NONE;
    bar.disabledMask = 0;
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
        bar.hotKey[i] = CharSkillSlot{};
        if (i >= count)
            continue;
        bar.hotKey[i].skill = skills[i];
        bar.hotKey[i].copy = copies[i];
        // An update carries adrenaline and recharge over for each skill and copy that was on the
        // bar before, whichever slot it held. With create set, every slot starts fresh even if the
        // agent already had a bar.
        if (!create) {
            for (const CharSkillSlot& o : old) {
                if (o.skill == skills[i] && o.copy == copies[i]) {
                    bar.hotKey[i] = o;
                    break;
                }
            }
        }
        PreloadInGame(skills[i]);
    }
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
    return true;
}

bool CharSkillSetDisabled(uint32_t agentId, uint32_t slot, uint32_t flag) {
    if (slot >= CHAR_SKILL_HOTKEYS)
        return CharCliRefuse("skill bar slot", slot);
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    if (flag)
        bar->disabledMask |= 1u << slot;
    else
        bar->disabledMask &= ~(1u << slot);
    CharCliSkillBarSlotMsg msg{agentId, slot, flag};
    Broadcast(UI_MSG_SKILLBAR_SLOT_DISABLED, &msg);
    return true;
}

bool CharSkillSetDisabledMask(uint32_t agentId, uint32_t mask) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    // Bits beyond the last slot are dropped, so the stored mask never names a slot that does not
    // exist.
    mask &= (1u << CHAR_SKILL_HOTKEYS) - 1;
    const uint32_t changed = bar->disabledMask ^ mask;
    bar->disabledMask = mask;
    // Only slots whose bit changed are announced. Going from 0b0011 to 0b0110 reports slot 0 as
    // enabled and slot 2 as disabled, and says nothing of slot 1.
    for (uint32_t k = 0; k < CHAR_SKILL_HOTKEYS; ++k) {
        if (changed >> k & 1) {
            CharCliSkillBarSlotMsg msg{agentId, k, mask >> k & 1};
            Broadcast(UI_MSG_SKILLBAR_SLOT_DISABLED, &msg);
        }
    }
    return true;
}

bool CharSkillActiveSet(uint32_t agentId, uint32_t skill, uint32_t copy) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    CharSkillSlot* slot = FindSlot(bar, skill, copy);
    if (!slot)
        return CharCliRefuse("active skill not on the bar of agent", agentId);
    // FindSlot returns a pointer into hotKey, so the difference from its start is the slot number.
    // Setting the slot that is already active succeeds without a broadcast.
    const uint32_t index = uint32_t(slot - bar->hotKey);
    if (bar->activeSlot == index)
        return true;
    // The old slot is switched off before the new one is switched on, so listeners never hear of
    // two active skills at once. CHAR_SKILL_SLOT_NONE fails this range test and sends no off
    // message.
    if (bar->activeSlot < CHAR_SKILL_HOTKEYS) {
        const CharSkillSlot& was = bar->hotKey[bar->activeSlot];
        CharCliSkillBarSkillMsg off{agentId, was.skill, was.copy, 0};
        Broadcast(UI_MSG_SKILLBAR_ACTIVE, &off);
    }
    bar->activeSlot = index;
    CharCliSkillBarSkillMsg on{agentId, skill, copy, 1};
    Broadcast(UI_MSG_SKILLBAR_ACTIVE, &on);
    return true;
}

bool CharSkillActiveClear(uint32_t agentId) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    // With no active slot this does nothing and still succeeds, so it can be repeated.
    if (bar->activeSlot < CHAR_SKILL_HOTKEYS) {
        const CharSkillSlot& was = bar->hotKey[bar->activeSlot];
        CharCliSkillBarSkillMsg off{agentId, was.skill, was.copy, 0};
        Broadcast(UI_MSG_SKILLBAR_ACTIVE, &off);
        bar->activeSlot = CHAR_SKILL_SLOT_NONE;
    }
    return true;
}

bool CharSkillAdrenalineGain(uint32_t agentId, uint32_t amount) {
    CharSkillBar* bar = Bar(agentId);
    CharCliState* state = State();
    if (!bar || !state)
        return false;
    bool any = false;
    for (CharSkillSlot& slot : bar->hotKey) {
        // Empty and recharging slots gain nothing, and that includes a slot whose recharge time is
        // up but not yet cleared.
        if (!slot.skill || Recharging(slot))
            continue;
        const ConstSkillData* data = Row(slot.skill);
        // The requirement is in the low 16 bits of the row's adrenaline field; 0 means the skill
        // does not use adrenaline.
        const uint32_t need = data ? data->adrenaline & 0xFFFF : 0;
        if (!need)
            continue;
        any = true;
        // Only the real amount rises here, and it stops at the requirement: 90 plus 25 with a need
        // of 100 gives 100. The sum is made in 64 bits so a large gain cannot wrap to a small one.
        slot.adrenaline = uint32_t(std::min<uint64_t>(need, uint64_t(slot.adrenaline) + amount));
    }
    if (!any)
        return true;
    CharCliSkillBarGainMsg msg{agentId, ADRENALINE_STRIKE_F};
    Broadcast(UI_MSG_SKILLBAR_ADRENALINE_GAINED, &msg);
    // One pending update per agent is enough: it shows the newest values.
    if (std::find(state->adrenalineUpdates.begin(), state->adrenalineUpdates.end(), agentId) !=
        state->adrenalineUpdates.end())
        return true;
    // Queued before the callback is handed over, because AdrenalineUpdate finds its agent in the
    // queue. Without the windows' call it runs at once and shows the gain directly.
    state->adrenalineUpdates.push_back(agentId);
    const auto& views = CharCliGetViewCalls();
    if (views.runWhenActionsDone)
        views.runWhenActionsDone(AdrenalineUpdate, nullptr);
    else
        AdrenalineUpdate(nullptr);
    return true;
}

bool CharSkillAdrenalineReset(uint32_t agentId) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    for (CharSkillSlot& slot : bar->hotKey)
        slot.adrenaline = slot.adrenalineShown = 0;
    BroadcastAgent(UI_MSG_SKILLBAR_ADRENALINE, agentId);
    return true;
}

bool CharSkillAdrenalineSet(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t value) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    // A pair that is not on the bar changes nothing, yet the broadcast and the success follow all
    // the same. Both amounts are set, so the value shows without going through the queue.
    if (CharSkillSlot* slot = FindSlot(bar, skill, copy))
        slot->adrenaline = slot->adrenalineShown = value;
    BroadcastAgent(UI_MSG_SKILLBAR_ADRENALINE, agentId);
    return true;
}

bool CharSkillAdrenalineDecay(uint32_t agentId, uint32_t skill, uint32_t copy) {
    CharSkillBar* bar = Bar(agentId);
    if (!bar)
        return false;
    for (CharSkillSlot& slot : bar->hotKey) {
        if (!slot.skill)
            continue;
        // The named skill loses all its adrenaline, while every other filled slot loses one strike
        // in the loop below.
        if (slot.skill == skill && slot.copy == copy) {
            slot.adrenaline = slot.adrenalineShown = 0;
            continue;
        }
        // Real and shown amounts each drop by one strike. A value of a strike or less goes to 0,
        // since the unsigned subtraction must not pass below it.
        for (uint32_t* v : {&slot.adrenaline, &slot.adrenalineShown})
            *v = *v < CHAR_ADRENALINE_STRIKE + 1 ? 0 : *v - CHAR_ADRENALINE_STRIKE;
    }
    BroadcastAgent(UI_MSG_SKILLBAR_ADRENALINE, agentId);
    return true;
}

bool CharSkillRechargeStart(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t seconds) {
    CharSkillBar* bar = Bar(agentId);
    CharSkillSlot* slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return false;
    // Starting a recharge uses up the slot's adrenaline. The zeroing is announced by a message of
    // its own, ahead of the recharge message.
    ZeroAdrenaline(agentId, slot);
    // Beyond the clock's half range a signed difference no longer orders
    // the end; such a recharge lasts as long as the clock can tell.
    const uint64_t ms = std::min<uint64_t>(uint64_t(seconds) * 1000, 0x7FFFFFFE);
    // Zero seconds is stored as ready; an end equal to the present time would make RechargeLeft
    // answer 1 and keep the slot blocked.
    slot->rechargeEnd = seconds ? EndAfter(uint32_t(ms)) : CHAR_RECHARGE_NONE;
    BroadcastRecharge(agentId, *slot, float(seconds), float(seconds));
    return true;
}

bool CharSkillRechargeEnd(uint32_t agentId, uint32_t skill, uint32_t copy) {
    CharSkillBar* bar = Bar(agentId);
    CharSkillSlot* slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return false;
    // This is what makes a slot usable again, since running out of time alone does not. No message
    // is sent for it.
    slot->rechargeEnd = CHAR_RECHARGE_NONE;
    return true;
}

bool CharSkillRechargeDisable(uint32_t agentId, uint32_t skill, uint32_t copy) {
    CharSkillBar* bar = Bar(agentId);
    CharSkillSlot* slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return false;
    ZeroAdrenaline(agentId, slot);
    // The slot stays blocked however far the clock runs, until a start, a set or an end writes
    // another value. The windows get infinity for both numbers, and CharSkillGetRecharge answers
    // CHAR_SKILL_RECHARGE_FOREVER.
    slot->rechargeEnd = CHAR_RECHARGE_ENDLESS;
    const float inf = std::numeric_limits<float>::infinity();
    BroadcastRecharge(agentId, *slot, inf, inf);
    return true;
}

bool CharSkillRechargeSet(uint32_t agentId, uint32_t skill, uint32_t copy, uint32_t value, float seconds) {
    // Refused before the bar is even looked up: a NaN would pass through std::min and then have no
    // defined conversion to an integer.
    if (!std::isfinite(seconds) || seconds < 0)
        return CharCliRefuse("recharge time of agent", agentId);
    CharSkillBar* bar = Bar(agentId);
    CharSkillSlot* slot = bar ? FindSlot(bar, skill, copy) : nullptr;
    if (!slot)
        return false;
    // Rounded to the nearest millisecond and held to the clock's half range: 1.2346 seconds
    // becomes 1235 ms, while 0.0004 rounds to 0 and makes the slot ready. Adrenaline is left
    // alone, unlike in CharSkillRechargeStart.
    const double ms = std::min(std::round(double(seconds) * 1000.0), double(0x7FFFFFFE));
    slot->rechargeEnd = ms > 0 ? EndAfter(uint32_t(ms)) : CHAR_RECHARGE_NONE;
    BroadcastRecharge(agentId, *slot, float(value), seconds);
    return true;
}

void CharSkillSetBits2(const uint32_t* words, uint32_t count) {
    CharCliState* state = State();
    if (!state)
        return;
    auto& bits = state->skillInventory.bits2;
    // Cleared first so that a short list leaves zeros in the remaining words; words beyond the
    // array are ignored. No broadcast follows.
    std::fill(std::begin(bits), std::end(bits), 0);
    std::copy(words, words + std::min(count, CHAR_SKILL_BIT_WORDS), bits);
}

void CharSkillSetKnownBits(const uint32_t* words, uint32_t count) {
    CharCliState* state = State();
    if (!state)
        return;
    auto& known = state->skillInventory.known;
    // Replaces the whole set: a skill missing from a short list becomes unknown. The copies map is
    // not touched, so a skill whose bit stays set keeps its count.
    std::fill(std::begin(known), std::end(known), 0);
    std::copy(words, words + std::min(count, CHAR_SKILL_BIT_WORDS), known);
    Broadcast(UI_MSG_SKILL_KNOWN_BITS, nullptr);
}

bool CharSkillSetCopies(uint32_t skill, uint32_t copies) {
    CharCliState* state = State();
    if (!state)
        return false;
    // Zero copies is refused here; CharSkillSetCount takes a 0 and CharSkillRemove drops a skill
    // outright.
    if (skill >= CHAR_SKILL_BIT_LIMIT || !copies)
        return CharCliRefuse("skill copies of skill", skill);
    auto& inventory = state->skillInventory;
    SetKnownBit(inventory, skill, true);
    // A single copy is recorded by the bit alone, so any older entry is erased; otherwise Copies
    // would go on answering the old count.
    if (copies > 1)
        inventory.copies[skill] = copies;
    else
        inventory.copies.erase(skill);
    // Names the highest copy number, counted from 0: three copies are announced as copy 2.
    CharCliSkillInventoryMsg msg{skill, copies - 1, -1};
    Broadcast(UI_MSG_SKILL_INVENTORY_CHANGED, &msg);
    return true;
}

bool CharSkillSetCount(uint32_t skill, uint32_t count) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (skill >= CHAR_SKILL_BIT_LIMIT)
        return CharCliRefuse("skill count of skill", skill);
    auto& inventory = state->skillInventory;
    // Here 0 is a valid count and makes the skill unknown. The windows are not told, unlike in
    // CharSkillSetCopies.
    SetKnownBit(inventory, skill, count != 0);
    if (count > 1)
        inventory.copies[skill] = count;
    else
        inventory.copies.erase(skill);
    return true;
}

bool CharSkillRemove(uint32_t skill) {
    CharCliState* state = State();
    if (!state)
        return false;
    if (skill >= CHAR_SKILL_BIT_LIMIT)
        return CharCliRefuse("skill removal of skill", skill);
    auto& inventory = state->skillInventory;
    SetKnownBit(inventory, skill, false);
    // A skill without an entry in the copies map is treated as a single copy.
    uint32_t n = 1;
    if (auto it = inventory.copies.find(skill); it != inventory.copies.end()) {
        n = it->second;
        inventory.copies.erase(it);
    }
    // The copies an old server count may name are many; the windows hold at
    // most a bar's worth of each.
    n = std::min(n, 256u);
    // Copies are announced from the highest down, so three copies go out as 2, 1, 0 and the lower
    // numbers stay valid until their turn.
    for (uint32_t copy = n; copy-- > 0;) {
        CharCliSkillCopyMsg msg{skill, copy};
        Broadcast(UI_MSG_SKILL_COPY_REMOVED, &msg);
    }
    return true;
}

bool CharSkillReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    CharCliState* state = State();
    if (!state)
        return false;
    // Both ids must lie within the known bits, and a skill cannot replace itself, which would add
    // and remove the same one.
    if (targetSkill == sourceSkill || int32_t(sourceCopy) < 0 || targetSkill >= CHAR_SKILL_BIT_LIMIT ||
        sourceSkill >= CHAR_SKILL_BIT_LIMIT)
        return CharCliRefuse("skill replacement of skill", sourceSkill);
    auto& inventory = state->skillInventory;
    const uint32_t copies = Copies(inventory, sourceSkill);
    // The copy given up must be one that is held: with 2 copies only 0 and 1 qualify. A target
    // already held more than once is refused, since this path hands out copy 0 only.
    if (sourceCopy >= copies || inventory.copies.count(targetSkill))
        return CharCliRefuse("skill replacement of skill", sourceSkill);
    SetKnownBit(inventory, targetSkill, true);
    CharCliSkillInventoryMsg added{targetSkill, 0, -1};
    Broadcast(UI_MSG_SKILL_INVENTORY_CHANGED, &added);
    // One copy goes away: from 1 the skill becomes unknown, from 2 its entry is erased and the bit
    // alone stands for the one left, and from 3 the entry becomes 2.
    if (copies < 2)
        SetKnownBit(inventory, sourceSkill, false);
    if (copies > 2)
        inventory.copies[sourceSkill] = copies - 1;
    else
        inventory.copies.erase(sourceSkill);
    CharCliSkillCopyMsg removed{sourceSkill, sourceCopy};
    Broadcast(UI_MSG_SKILL_COPY_REMOVED, &removed);
    const uint32_t agentId = CharCliAgentGetControlled();
    if (CharSkillBar* bar = Bar(agentId)) {
        // Only the controlled agent's bar follows the change. The slot with the given copy takes
        // the new skill as copy 0, and higher copies move down to close the gap: after copy 1 of
        // three is replaced, a slot holding copy 2 holds copy 1.
        for (CharSkillSlot& slot : bar->hotKey) {
            if (slot.skill != sourceSkill)
                continue;
            if (slot.copy == sourceCopy)
                slot = CharSkillSlot{0, 0, 0, targetSkill, 0};
            else if (slot.copy > sourceCopy)
                --slot.copy;
        }
        Preload(targetSkill);
        BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
    }
    return true;
}

void CharCliSkillBarReset(uint32_t agentId, uint32_t seed) {
    // Without loaded preferences the seed is not stored and only the broadcasts below carry it, so
    // CharCliSealedDeckGet cannot return it later.
    if (PrefIsLoaded()) {
        PrefSetValue(PREF_VALUE_SEALED_SEED, seed);
        PrefSetValue(PREF_VALUE_SEALED_COUNT, CHAR_SEALED_DECK_COUNT);
        for (uint32_t k = 0; k < SEALED_CHAPTERS; ++k)
            PrefSetFlag(PREF_FLAG_SEALED_C0 + k, 1);
    }
    uint32_t value = seed;
    Broadcast(UI_MSG_SEALED_DECK_SEED, &value);
    // No slot is rewritten here; the message only makes the windows read the bar again.
    BroadcastAgent(UI_MSG_SKILLBAR_CHANGED, agentId);
}

void CharCliSealedDeckGet(uint32_t* seed, uint32_t* count) {
    *seed = *count = 0;
    // Both outputs are already 0 at this point, so a caller without a loaded profile gets an empty
    // deck.
    if (!PrefIsLoaded())
        return;
    *seed = PrefGetValue(PREF_VALUE_SEALED_SEED);
    // The stored count comes from the local profile, which anything may
    // have written: the pool never holds more than a fresh seed gives.
    *count = std::min(PrefGetValue(PREF_VALUE_SEALED_COUNT), CHAR_SEALED_DECK_COUNT);
}

void CharSkillForget(CharCliState* state, uint32_t agentId) {
    // The caller must pass a valid state, as it is used unchecked. Pointers from Bar or SlotOf for
    // this agent must not be used after this.
    state->skillBars.erase(agentId);
    // The agent also leaves the update queue; a leftover entry would use up a callback on a bar
    // that is gone.
    auto& updates = state->adrenalineUpdates;
    updates.erase(std::remove(updates.begin(), updates.end(), agentId), updates.end());
}
