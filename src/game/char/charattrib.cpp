// Attributes: the player's raises and lowerings show at once and travel as
// numbered modifications; the server's values and acknowledgements then
// settle them. Which attributes an agent may raise follows from its
// professions and the account's chapters.
#include "game/char/charattrib.h"

#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/chardata.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"
#include "game/const/character.h"
#include "game/const/skill.h"

#include <algorithm>

namespace {

constexpr uint32_t PROFESSION_ANY = CHAR_PROFESSIONS;   // attributes no profession owns

void Broadcast(uint32_t msgId, void* msg) { CharStateBroadcast(msgId, msg); }

CharCliState* State() {
    CharCliContext* context = CharCliGetContext();
    return context ? &context->state : nullptr;
}

CharAttribState* Find(uint32_t agentId) {
    CharCliState* state = State();
    if (!state)
        return nullptr;
    auto it = state->attribs.find(agentId);
    return it == state->attribs.end() ? nullptr : &it->second;
}

// The points for the single step up to this rank, not the sum of all steps. A rank above the
// maximum is priced as the maximum, and 0 or less costs nothing.
uint32_t StepCost(int32_t rank) {
    return rank > 0 ? CharDataGetAttribPoints(uint32_t(std::min<int32_t>(rank, CHAR_ATTRIB_RANK_MAX))) : 0;
}

// Whether the agent may raise the attribute at all (its professions).
bool Raisable(uint32_t agentId, uint32_t attrib) {
    const uint32_t profession = ConstAttribGetProfession(attrib);
    // Attributes no profession owns are shown but never bought.
    if (profession == CHAR_PROFESSION_NONE || profession >= PROFESSION_ANY ||
        !CharCliProfessionHeld(agentId, profession))
        return false;
    // A primary attribute is open only to agents whose primary profession owns it; the other
    // attributes of a held secondary profession may be raised as well.
    return profession == CharCliProfessionGetPrimary(agentId) || !ConstAttribIsPrimary(attrib);
}

// Sets both prices from baseValue alone: spent is what lowering by one gives back, nextCost what
// raising by one takes. At rank 4, below the maximum, spent is the price of step 4 and nextCost
// that of step 5. A nextCost of -1 marks an attribute that cannot be raised, which
// CharAttribIncrease refuses. It must run after baseValue changes, or the next request uses stale
// prices.
void Recompute(uint32_t agentId, CharCliAttrib& entry) {
    const int32_t rank = std::max(entry.baseValue, 0);
    entry.spent = StepCost(rank);
    if (rank >= int32_t(CHAR_ATTRIB_RANK_MAX) || !Raisable(agentId, entry.attrib))
        entry.nextCost = -1;
    else
        entry.nextCost = int32_t(CharDataGetAttribPoints(uint32_t(rank + 1)));
}

void BroadcastPoints(uint32_t agentId, uint32_t points) {
    CharCliAgentValueMsg msg{agentId, points};
    Broadcast(UI_MSG_CHAR_ATTRIB_POINTS, &msg);
}

void BroadcastUpdated(uint32_t agentId, const CharCliAttrib& entry) {
    CharCliAttribMsg msg{agentId, &entry};
    Broadcast(UI_MSG_CHAR_ATTRIBS_UPDATED, &msg);
}

// Reuses the number released last before it draws a new one. A number is released only when its
// modification leaves mods, so a reused one is not still pending.
uint32_t NewSequence(CharAttribState& state) {
    if (!state.freeSequences.empty()) {
        const uint32_t sequence = state.freeSequences.back();
        state.freeSequences.pop_back();
        return sequence;
    }
    return state.nextSequence++;
}

// mod is clamped in place, so the stored deltas are the ones really applied and Undo can take back
// just those. With 3 points left, a pointsDelta of -4 becomes -3. value moves by the same
// rankDelta as baseValue, so the difference between the two survives.
void Apply(uint32_t agentId, CharAttribState& state, CharAttribMod& mod) {
    CharCliAttrib& entry = state.attrib[mod.attrib];
    if (mod.rankDelta < 0 && entry.baseValue + mod.rankDelta < 0)
        mod.rankDelta = -entry.baseValue;
    if (mod.pointsDelta < 0 && state.pointsAvail + mod.pointsDelta < 0)
        mod.pointsDelta = -state.pointsAvail;
    entry.baseValue += mod.rankDelta;
    entry.value += mod.rankDelta;
    state.pointsAvail += mod.pointsDelta;
    BroadcastPoints(agentId, uint32_t(state.pointsAvail));
}

// Subtracts the deltas, so undoing a raise that cost 4 points lowers the rank by 1 and gives 4
// back. Results stop at 0. The modification stays in mods and the prices stay old; both are left
// to the caller.
void Undo(uint32_t agentId, CharAttribState& state, const CharAttribMod& mod) {
    CharCliAttrib& entry = state.attrib[mod.attrib];
    entry.baseValue = std::max(entry.baseValue - mod.rankDelta, 0);
    entry.value = std::max(entry.value - mod.rankDelta, 0);
    state.pointsAvail = std::max(state.pointsAvail - mod.pointsDelta, 0);
    BroadcastPoints(agentId, uint32_t(state.pointsAvail));
}

// Keeps shown sorted and without duplicates, which the binary search in AddProfession needs and
// which gives CharAttribEnumShown its order.
void InsertShown(CharAttribState& state, uint32_t attrib) {
    auto it = std::lower_bound(state.shown.begin(), state.shown.end(), attrib);
    if (it == state.shown.end() || *it != attrib)
        state.shown.insert(it, attrib);
}

// The entry as the server gives it, with the pending mods of the attribute
// on top.
void SetEntry(uint32_t agentId, CharAttribState& state, uint32_t attrib, int32_t base, int32_t value) {
    CharCliAttrib& entry = state.attrib[attrib];
    entry.attrib = attrib;
    entry.baseValue = base;
    entry.value = value;
    // The server's rank 5 with one pending raise reads as 6. Points are left alone here, since
    // CharAttribSetPoints replays the pointsDelta parts itself.
    for (CharAttribMod& mod : state.mods) {
        if (mod.attrib != attrib)
            continue;
        if (mod.rankDelta < 0 && entry.baseValue + mod.rankDelta < 0)
            mod.rankDelta = -entry.baseValue;
        entry.baseValue += mod.rankDelta;
        entry.value += mod.rankDelta;
    }
    Recompute(agentId, entry);
}

// The chapter mask the agent's professions must lie in.
uint32_t PermittedMask(uint32_t agentId) {
    if (agentId != CharCliAgentGetControlled())
        return ~0u;
    return CharStateAccessMask(CharCliProfessionGetFlag(agentId) & 1);
}

bool Permitted(uint32_t mask, uint32_t profession) {
    if (profession >= CHAR_PROFESSIONS)
        return false;
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. A
    // mask of 5 allows chapters 0 and 2, but not 1.
    return chapter < 32 && (mask >> chapter & 1);
}

void AddProfession(uint32_t agentId, CharAttribState& state, uint32_t profession, bool skipPrimary) {
    uint32_t cursor = 0;
    for (uint32_t attrib; (attrib = ConstAttribNextOfProfession(profession, &cursor)) < CONST_ATTRIBS;) {
        if (skipPrimary && ConstAttribIsPrimary(attrib))
            continue;
        // An attribute already shown keeps its ranks; without this test SetEntry would reset them
        // to 0.
        if (std::binary_search(state.shown.begin(), state.shown.end(), attrib))
            continue;
        InsertShown(state, attrib);
        SetEntry(agentId, state, attrib, 0, 0);
        BroadcastUpdated(agentId, state.attrib[attrib]);
    }
}

void Refresh(uint32_t agentId, CharAttribState& state) {
    const uint32_t p1 = CharCliProfessionGetPrimary(agentId);
    const uint32_t p2 = CharCliProfessionGetSecondary(agentId);
    const uint32_t mask = PermittedMask(agentId);
    // Goes from the back, so an erase moves only elements that were already visited.
    for (size_t k = state.shown.size(); k-- > 0;) {
        const uint32_t attrib = state.shown[k];
        const uint32_t profession = ConstAttribGetProfession(attrib);
        const bool keep = profession != CHAR_PROFESSION_NONE && CharCliProfessionHeld(agentId, profession) &&
                          (profession == p1 || !ConstAttribIsPrimary(attrib)) && Permitted(mask, profession);
        const CharCliAttrib& entry = state.attrib[attrib];
        // An attribute that still has a rank or a value stays listed even when its profession is
        // no longer held or permitted.
        if (keep || entry.baseValue || entry.value)
            continue;
        state.shown.erase(state.shown.begin() + ptrdiff_t(k));
        CharCliAgentValueMsg msg{agentId, attrib};
        Broadcast(UI_MSG_CHAR_ATTRIB_REMOVED, &msg);
    }
    if (p1 >= 1 && p1 < PROFESSION_ANY && Permitted(mask, p1))
        AddProfession(agentId, state, p1, false);
    if (p2 >= 1 && p2 < PROFESSION_ANY && Permitted(mask, p2))
        AddProfession(agentId, state, p2, true);
}

}  // namespace

// ---- Queries

uint32_t CharCliAttribExists(uint32_t agentId) { return Find(agentId) != nullptr; }

bool CharAttribGet(uint32_t agentId, uint32_t attrib, CharCliAttrib* out) {
    const CharAttribState* state = Find(agentId);
    if (!state || attrib >= CHAR_ATTRIBS)
        return false;
    *out = state->attrib[attrib];
    // Written again because an entry that nothing has touched yet may not carry its own number.
    out->attrib = attrib;
    return true;
}

uint32_t CharAttribGetPoints(uint32_t agentId) {
    const CharAttribState* state = Find(agentId);
    return state ? uint32_t(state->pointsAvail) : 0;
}

uint32_t CharCliAttribGetPointsTotal(uint32_t agentId) {
    const CharAttribState* state = Find(agentId);
    return state ? state->pointsTotal : 0;
}

// The caller starts with the cursor at 0 and repeats until false, when out is not written. The
// cursor is an index into shown, so insertions or removals between calls can skip or repeat an
// attribute.
bool CharAttribEnumShown(uint32_t agentId, uint32_t* cursor, CharCliAttrib* out) {
    const CharAttribState* state = Find(agentId);
    if (!state || *cursor >= state->shown.size())
        return false;
    const uint32_t attrib = state->shown[(*cursor)++];
    *out = state->attrib[attrib];
    out->attrib = attrib;
    return true;
}

bool CharAttribHasState(uint32_t agentId) { return Find(agentId) != nullptr; }

// ---- Requests

void CharAttribIncrease(uint32_t agentId, uint32_t attrib) {
    CharAttribState* state = Find(agentId);
    if (!state || attrib >= CHAR_ATTRIBS)
        return;
    CharCliAttrib& entry = state->attrib[attrib];
    entry.attrib = attrib;
    // The -1 set by Recompute covers the maximum rank and attributes the agent may not raise. With
    // 6 points available, a cost of 6 passes and 7 is refused.
    if (entry.nextCost <= 0 || entry.nextCost > state->pointsAvail)
        return;
    state->mods.push_back(CharAttribMod{NewSequence(*state), attrib, 1, -entry.nextCost});
    CharAttribMod& mod = state->mods.back();
    Apply(agentId, *state, mod);
    Recompute(agentId, entry);
    BroadcastUpdated(agentId, entry);
    CharSendAttribIncrease msg{};
    msg.agent = agentId;
    msg.value = int32_t(mod.sequence);
    msg.value2 = int32_t(attrib);
    CharCliSend(sizeof msg, &msg);
}

void CharAttribDecrease(uint32_t agentId, uint32_t attrib) {
    CharAttribState* state = Find(agentId);
    if (!state || attrib >= CHAR_ATTRIBS)
        return;
    CharCliAttrib& entry = state->attrib[attrib];
    entry.attrib = attrib;
    if (entry.baseValue <= 0)
        return;
    // spent is the price of the current rank, which the lowering gives back; Recompute afterwards
    // sets it to that of the rank below.
    state->mods.push_back(CharAttribMod{NewSequence(*state), attrib, -1, int32_t(entry.spent)});
    CharAttribMod& mod = state->mods.back();
    Apply(agentId, *state, mod);
    Recompute(agentId, entry);
    BroadcastUpdated(agentId, entry);
    CharSendAttribDecrease msg{};
    msg.agent = agentId;
    msg.value = int32_t(mod.sequence);
    msg.value2 = int32_t(attrib);
    CharCliSend(sizeof msg, &msg);
}

void CharCliAttribLoad(uint32_t agentId, uint32_t count, const uint32_t* attribs, const uint32_t* ranks) {
    if (!Find(agentId))
        return;
    CharMsgSendAttribLoad(agentId, count, attribs, ranks);
}

// ---- What the server writes

bool CharAttribStateAdd(uint32_t agentId, uint32_t points, uint32_t total) {
    CharCliState* state = State();
    if (!state)
        return false;
    // Refused before the map is touched, as operator[] below would create an entry for such an id.
    if (!agentId || agentId >= AGENT_ID_LIMIT)
        return CharCliRefuse("attributes of agent", agentId);
    if (state->attribs.count(agentId))
        return CharCliRefuse("second attribute state of agent", agentId);
    CharAttribState& added = state->attribs[agentId];
    added.pointsAvail = int32_t(points);
    added.pointsTotal = total;
    return true;
}

// Pending modifications and free numbers go with the state. An acknowledgement that arrives later
// finds no state, and CharAttribModAck accepts it silently.
void CharAttribStateRemove(uint32_t agentId) {
    if (CharCliState* state = State())
        state->attribs.erase(agentId);
}

bool CharAttribModAck(uint32_t agentId, uint32_t sequence) {
    CharAttribState* state = Find(agentId);
    if (!state)
        return true;
    // Acknowledgements must come in the order the requests were made: with 4 and then 5 pending, 5
    // is refused until 4 is settled.
    if (state->mods.empty() || state->mods.front().sequence != sequence)
        return CharCliRefuse("attribute acknowledgement of sequence", sequence);
    const CharAttribMod mod = state->mods.front();
    // Takes the predicted change back out; the values given through CharAttribSet and
    // CharAttribSetPoints are what remains, with any later modifications still on top.
    Undo(agentId, *state, mod);
    // The rank may have moved back: its costs follow it, or the next raise
    // would be priced at a rank the attribute no longer has.
    Recompute(agentId, state->attrib[mod.attrib]);
    state->mods.erase(state->mods.begin());
    state->freeSequences.push_back(mod.sequence);
    return true;
}

bool CharAttribSetPoints(uint32_t agentId, uint32_t value) {
    CharAttribState* state = Find(agentId);
    if (!state)
        return CharCliRefuse("attribute points of agent", agentId);
    state->pointsAvail = int32_t(value);
    // Pending modifications are replayed on the new amount in order: 10 with -4 and +2 pending
    // leaves 8. One that costs more than is left is cut to the rest, so Undo gives back only what
    // was taken.
    for (CharAttribMod& mod : state->mods) {
        if (mod.pointsDelta < 0 && state->pointsAvail + mod.pointsDelta < 0)
            mod.pointsDelta = -state->pointsAvail;
        state->pointsAvail += mod.pointsDelta;
    }
    BroadcastPoints(agentId, value);
    return true;
}

bool CharAttribSetPointsTotal(uint32_t agentId, uint32_t value) {
    CharAttribState* state = Find(agentId);
    if (!state)
        return CharCliRefuse("attribute points total of agent", agentId);
    state->pointsTotal = value;
    CharCliAgentValueMsg msg{agentId, value};
    Broadcast(UI_MSG_CHAR_ATTRIB_POINTS_TOTAL, &msg);
    return true;
}

bool CharAttribSet(uint32_t agentId, uint32_t attrib, uint32_t base, uint32_t value) {
    CharAttribState* state = Find(agentId);
    if (!state)
        return CharCliRefuse("attribute of agent", agentId);
    if (attrib >= CHAR_ATTRIBS)
        return CharCliRefuse("attribute", attrib);
    InsertShown(*state, attrib);
    SetEntry(agentId, *state, attrib, int32_t(base), int32_t(value));
    BroadcastUpdated(agentId, state->attrib[attrib]);
    // Runs after the entry is set so that it sees the new rank: an attribute of no held profession
    // is removed again when both its numbers are 0.
    Refresh(agentId, *state);
    return true;
}

bool CharAttribSetAll(uint32_t agentId, uint32_t count, const uint32_t* attribs, const uint32_t* bases,
                      const uint32_t* values) {
    CharAttribState* state = Find(agentId);
    if (!state)
        return CharCliRefuse("attributes of agent", agentId);
    // Ranks and values travel as words here, where the single set carries
    // bytes: a word past 16 bits is no rank at all.
    for (uint32_t k = 0; k < count; ++k) {
        // The whole list is checked before anything changes, so a refused one leaves the state as
        // it was.
        if (attribs[k] >= CHAR_ATTRIBS)
            return CharCliRefuse("attribute", attribs[k]);
        if (bases[k] > 0xFFFF || values[k] > 0xFFFF)
            return CharCliRefuse("attribute rank of attribute", attribs[k]);
    }
    // The undone ranks are wiped by the fill below, but the points stay: this hands back what
    // pending raises had taken. The numbers become free for NewSequence.
    for (const CharAttribMod& mod : state->mods) {
        state->freeSequences.push_back(mod.sequence);
        Undo(agentId, *state, mod);
    }
    state->mods.clear();
    std::fill(std::begin(state->attrib), std::end(state->attrib), CharCliAttrib{});
    state->shown.clear();
    for (uint32_t k = 0; k < count; ++k) {
        InsertShown(*state, attribs[k]);
        SetEntry(agentId, *state, attribs[k], int32_t(bases[k]), int32_t(values[k]));
        BroadcastUpdated(agentId, state->attrib[attribs[k]]);
    }
    // Adds, at 0, the permitted attributes of the agent's professions that the list left out.
    Refresh(agentId, *state);
    return true;
}

void CharAttribRefresh(uint32_t agentId) {
    if (CharAttribState* state = Find(agentId))
        Refresh(agentId, *state);
}
