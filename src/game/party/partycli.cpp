// The party client's state and its reads and requests. The server's party
// messages change it through partymsg.cpp; every value they carry is checked
// there or here before it indexes anything, and a message that does not fit
// what the client holds is logged and dropped with the records unchanged.
#include "game/party/partycli.h"
#include "game/party/party_internal.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "engine/text/text.h"
#include "game/comm/commcli.h"
#include "game/party/partymsgs.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// The one copy of the party state, which the message handlers reach through PartyState and change
// in place. Reads find a record through PartyFind and hand out pointers into its lists, so a
// caller must not keep one across a change to that list. Requests first check the own party, the
// flags or the lists, then hand a record to Send. Some also leave a pending flag set, which holds
// back later requests until it is cleared. Many entry points ask the fake first and touch the real
// state only when it has no function for them.
PartyContext s_party;
// Kept as a pointer, not a copy, so the caller's table must stay alive while it is set.
const PartyCliFake* s_fake = nullptr;
// Kept by value. A call in it may be null, so each use here tests it first.
PartyCliServices s_services;

// Gives the fake's function for one call, or null when there is no fake or it leaves that call
// out. The caller then needs just one test before it falls through to the real state.
template <class TMember>
TMember Fake(TMember PartyCliFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

MsgConn* s_conn = nullptr;
PartyMsgSendFunc s_connSend = nullptr;

// Passes the record as raw bytes, with the length taken from its type, so a caller must pass the
// exact message type. Without a connection nothing is sent and the caller is not told.
template <class TRecord>
void Send(const TRecord& record) {
    if (s_conn && s_connSend)
        s_connSend(s_conn, sizeof record, &record);
}

// Result texts of codes 0-79 (0: none, the generic text).
constexpr uint32_t RESULT_STRINGS[80] = {
    59896, 63117, 0,     2582,  2583,  2584,  62668, 55090, 55091, 2585,  2587,  2588,  2589,  62670,
    2590,  2591,  59836, 59837, 61676, 59897, 64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678,
    59900, 64903, 68607, 80958, 2592,  0,     2593,  2594,  2595,  2596,  2597,  2598,  0,     0,
    2599,  2600,  75274, 77637, 2601,  2602,  2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,
    2611,  2612,  2613,  2614,  2615,  57807, 57808, 2616,  51802, 2617,  51803, 2618,  57809, 2619,
    82876, 83575, 83576, 85987, 88098, 88099, 89153, 89154, 89155, 89156,
};
static_assert(std::size(RESULT_STRINGS) == 80);
constexpr uint32_t STRING_RESULT_ARGUMENT_70 = 82779;
// The second table, for the indexes of messages 490 and 491.
constexpr uint32_t INDEX_STRINGS[8] = {33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804};


}  // namespace

// ---- Internal

PartyContext& PartyState() { return s_party; }
const PartyCliServices& PartyServices() { return s_services; }

void PartyBroadcast(uint32_t msgId, void* msg) { CommCliBroadcast(msgId, msg); }

// The own party is answered before the range check, so it is found even when it sits in ownHolder
// and not in parties. A slot in parties can be empty, so an id within range may still give null.
PartyRecord* PartyFind(uint32_t party) {
    PartyContext& p = s_party;
    if (party == PARTY_OWN)
        return p.own;
    if (party >= p.parties.size())
        return nullptr;
    return p.parties[party].get();
}

// The own party is named 0 in the UI records.
uint32_t PartyUiId(const PartyRecord* record) {
    // The comparison is by pointer, so the own party is named PARTY_OWN whatever its partyId is. A
    // null record gives 0 as well, so a caller that must tell the two apart has to test the record
    // first.
    return record && record == s_party.own ? PARTY_OWN : record ? record->partyId : 0;
}

void PartyRefreshAgent(uint32_t agentId) {
    if (s_services.refreshAgentView && agentId)
        s_services.refreshAgentView(agentId);
}

void PartyRefreshViews() {
    if (s_services.refreshCharacterViews)
        s_services.refreshCharacterViews();
}

// Locks nest, and the UI hears only of the outer pair. Two locks followed by two unlocks broadcast
// 1 at the first lock and 0 at the last unlock, with nothing in between.
void PartyLock() {
    if (s_party.lockCount++ == 0) {
        uint32_t locked = 1;
        PartyBroadcast(UI_MSG_PARTY_LOCKED, &locked);
    }
}

void PartyUnlock() {
    // Without this test the unsigned count would wrap from 0 to its largest value, and membership
    // would then read as locked.
    if (s_party.lockCount == 0) {
        LogMsg(LOG_SEVERITY_ERROR, "Party: membership lock released while not held; ignored");
        return;
    }
    if (--s_party.lockCount == 0) {
        uint32_t locked = 0;
        PartyBroadcast(UI_MSG_PARTY_LOCKED, &locked);
    }
}

// A code past the table and a code whose entry is 0 both get the generic text: code 80 is out of
// range, and code 2 has a 0 entry. The result is a borrowed pointer, which is why the callers here
// copy it into a string at once.
const char16_t* PartyCliResultText(uint32_t code) {
    const uint32_t stringId =
        code < std::size(RESULT_STRINGS) && RESULT_STRINGS[code] ? RESULT_STRINGS[code] : PARTY_RESULT_GENERIC_STRING;
    uint32_t a = 0, b = 0;
    // True only when the service is set and reports success. Otherwise codes 46, 47 and 68 fall to
    // the last line and show their text without numbers.
    const bool values = s_services.missionValues && s_services.missionValues(&a, &b);
    if ((code == 46 || code == 47) && values)
        return TextEncode(stringId, TEXT_PARAM_NUMBER_FIRST, a, TEXT_PARAM_NUMBER_FIRST + 1, b, 0u);
    // Takes the distance between the two values in whichever order avoids unsigned wrap: with a 10
    // and b 4 the text gets 6.
    if (code == 68 && values)
        return TextEncode(stringId, TEXT_PARAM_NUMBER_FIRST, b > a ? b - a : a - b, 0u);
    if (code == 70) {
        // Held in its own string so that the outer TextEncode does not depend on how long the
        // inner call's pointer stays good.
        const std::u16string inner = TextEncodeId(STRING_RESULT_ARGUMENT_70);
        return TextEncode(stringId, TEXT_PARAM_SEGMENT_FIRST, inner.c_str(), 0u);
    }
    return TextEncodeId(stringId);
}

// Gives null for an index of 8 or more, so callers must allow for no text.
const char16_t* PartyIndexText(uint32_t index) {
    return index < std::size(INDEX_STRINGS) ? TextEncodeId(INDEX_STRINGS[index]) : nullptr;
}

void PartyShowResult(uint32_t msgId, uint32_t code) {
    // The copy keeps the text steady across both the chat line and the broadcast, whatever other
    // text gets encoded in between. The broadcast message points into it, so that pointer is good
    // only until this method returns.
    const std::u16string text = PartyCliResultText(code);
    CommCliDisplayText(PARTY_RESULT_CHANNEL, text.c_str());
    PartyCliResultMsg msg{code, text.c_str()};
    PartyBroadcast(msgId, &msg);
}

void PartyBattleResult(uint32_t code, uint32_t index, const char16_t* text) {
    // A string cannot be built from a null pointer, so null is swapped for an empty text here. The
    // message below still carries null, which lets a receiver tell no text from an empty one.
    const std::u16string copy = text ? text : u"";
    PartyCliBattleResultMsg msg{code, index, text ? copy.c_str() : nullptr};
    PartyBroadcast(UI_MSG_PARTY_RESULT, &msg);
}

// The entries, both sets of marks and the own entry go together, because the marks are looked up
// by entry index and would otherwise apply to whatever entries come next. An ownEntry of 0 means
// there is none.
void PartyResetSearch() {
    PartySearch& s = s_party.search;
    s.entries.clear();
    s.marksTo.clear();
    s.marksFrom.clear();
    s.ownEntry = 0;
}

// ---- Lifecycle

void PartyCliReset() {
    if (auto fn = Fake(&PartyCliFake::reset)) {
        fn();
        return;
    }
    // Only the server-fed state is cleared. The services, the fake and the connection stay as they
    // were set.
    PartyContext& p = s_party;
    p.building.reset();
    // The pointer aims into parties or at ownHolder, so it is dropped before either of those frees
    // its record.
    p.own = nullptr;
    p.flags = 0;
    p.partyState = 0;
    p.lockCount = 0;
    p.serverWord = 0;
    p.parties.clear();
    p.battles.clear();
    p.listA.clear();
    p.listB.clear();
    p.ownHolder.reset();
    p.marks.clear();
    PartyResetSearch();
    p.listTable = PartyCliListTable{};
    p.listTableArrived = false;
}

// ---- Reads

uint32_t PartyCliGetPlayerPartyId() {
    if (auto fn = Fake(&PartyCliFake::getPlayerPartyId))
        return fn();
    // A result of 0 can mean either that there is no own party or that the own party has id 0.
    return s_party.own ? s_party.own->partyId : 0;
}

namespace {

// A member list of a party: its count, its entry at an index and the index
// of the entry with an id (null, 0 or false when the party does not exist).
template <class T>
uint32_t CountOf(uint32_t party, std::vector<T> PartyRecord::*list) {
    const PartyRecord* r = PartyFind(party);
    return r ? uint32_t((r->*list).size()) : 0;
}

// The pointer goes straight into the party's vector, so it stops being valid once that list grows,
// shrinks or is cleared.
template <class T>
const T* EntryOf(uint32_t party, std::vector<T> PartyRecord::*list, uint32_t index) {
    const PartyRecord* r = PartyFind(party);
    return r && index < (r->*list).size() ? &(r->*list)[index] : nullptr;
}

// Walks the list in order and stops at the first match. The position may be null when the caller
// only asks whether the id is there, and it is left untouched when the answer is false.
template <class T>
bool IndexOf(uint32_t party, std::vector<T> PartyRecord::*list, uint32_t T::*key, uint32_t id, uint32_t* position) {
    const PartyRecord* r = PartyFind(party);
    if (!r)
        return false;
    for (uint32_t k = 0; k < (r->*list).size(); ++k)
        if ((r->*list)[k].*key == id) {
            if (position)
                *position = k;
            return true;
        }
    return false;
}

}  // namespace

uint32_t PartyCliGetPlayerCount(uint32_t party) { return CountOf(party, &PartyRecord::players); }

const PartyCliPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index) {
    return EntryOf(party, &PartyRecord::players, index);
}

bool PartyCliFindPlayer(uint32_t party, uint32_t playerId, uint32_t* position) {
    if (auto fn = Fake(&PartyCliFake::findPlayer))
        return fn(party, playerId, position);
    return IndexOf(party, &PartyRecord::players, &PartyCliPlayer::playerId, playerId, position);
}

uint32_t PartyCliGetAgentMemberCount(uint32_t party) { return CountOf(party, &PartyRecord::henchmen); }

const PartyCliHenchman* PartyCliGetAgentMember(uint32_t party, uint32_t index) {
    return EntryOf(party, &PartyRecord::henchmen, index);
}

bool PartyCliFindAgentMember(uint32_t party, uint32_t agentId, uint32_t* position) {
    if (auto fn = Fake(&PartyCliFake::findAgentMember))
        return fn(party, agentId, position);
    return IndexOf(party, &PartyRecord::henchmen, &PartyCliHenchman::agentId, agentId, position);
}

uint32_t PartyCliGetHeroCount(uint32_t party) { return CountOf(party, &PartyRecord::heroes); }

const PartyCliHero* PartyCliGetHero(uint32_t party, uint32_t index) {
    return EntryOf(party, &PartyRecord::heroes, index);
}

bool PartyCliFindHeroOwner(uint32_t party, uint32_t agentId, uint32_t* owner) {
    uint32_t index = 0;
    if (!IndexOf(party, &PartyRecord::heroes, &PartyCliHero::agentId, agentId, &index))
        return false;
    // The second lookup needs no null test, since IndexOf has just found this index in the same
    // list.
    if (owner)
        *owner = PartyCliGetHero(party, index)->ownerPlayerId;
    return true;
}

uint32_t PartyCliGetMinionCount(uint32_t party) {
    const PartyRecord* r = PartyFind(party);
    return r ? uint32_t(r->minions.size()) : 0;
}

// Gives 0 when the party or the index does not exist.
uint32_t PartyCliGetMinion(uint32_t party, uint32_t index) {
    const PartyRecord* r = PartyFind(party);
    return r && index < r->minions.size() ? r->minions[index] : 0;
}

// Rebuilds only when the record is marked stale, so code that changes a member list must set
// rosterStale or the reads keep the old roster. Each player is followed by that player's heroes,
// then come the henchmen and the minions. With players 5 and 9, hero 30 owned by 9 and henchman
// 40, the roster is 5, 9, 30, 40. A hero whose owner is not among the players gets no entry.
void PartyRebuildRoster(PartyRecord& r) {
    if (!r.rosterStale)
        return;
    r.roster.clear();
    r.rosterByAgent.clear();
    r.rosterByPlayer.clear();
    auto addAgent = [&](uint32_t agentId) {
        // Taken before the push, so the stored position equals the entry's index in the roster.
        // The two lookup tables rely on that.
        const uint32_t position = uint32_t(r.roster.size());
        r.roster.push_back({position, 1, agentId});
        r.rosterByAgent.push_back({agentId, position});
    };
    for (const PartyCliPlayer& player : r.players) {
        const uint32_t position = uint32_t(r.roster.size());
        r.roster.push_back({position, 0, player.playerId});
        r.rosterByPlayer.push_back({player.playerId, position});
        for (const PartyCliHero& hero : r.heroes)
            if (hero.ownerPlayerId == player.playerId)
                addAgent(hero.agentId);
    }
    for (const PartyCliHenchman& henchman : r.henchmen)
        addAgent(henchman.agentId);
    for (uint32_t minion : r.minions)
        addAgent(minion);
    auto byKey = [](const PartyIndexEntry& a, const PartyIndexEntry& b) { return a.key < b.key; };
    // Lookup does a binary search, which needs sorted keys. The sort is stable, so when an id
    // occurs twice the earlier roster position stays first and is the one found.
    std::stable_sort(r.rosterByAgent.begin(), r.rosterByAgent.end(), byKey);
    std::stable_sort(r.rosterByPlayer.begin(), r.rosterByPlayer.end(), byKey);
    r.rosterStale = false;
}

uint32_t PartyCliGetRosterCount(uint32_t party) {
    PartyRecord* r = PartyFind(party);
    if (!r)
        return 0;
    PartyRebuildRoster(*r);
    return uint32_t(r->roster.size());
}

// The entry lives in the roster vector, which the next rebuild clears, so it must not be kept
// after the party changes.
const PartyCliRosterEntry* PartyCliGetRosterEntry(uint32_t party, uint32_t index) {
    PartyRecord* r = PartyFind(party);
    if (!r)
        return nullptr;
    PartyRebuildRoster(*r);
    return index < r->roster.size() ? &r->roster[index] : nullptr;
}

namespace {

// Shared by the agent and player lookups. They use separate tables because an agent id and a
// player id may be the same number.
const PartyCliRosterEntry* Lookup(uint32_t party, uint32_t key, bool agent) {
    PartyRecord* r = PartyFind(party);
    if (!r)
        return nullptr;
    PartyRebuildRoster(*r);
    const auto& index = agent ? r->rosterByAgent : r->rosterByPlayer;
    const auto it = std::lower_bound(index.begin(), index.end(), key,
                                     [](const PartyIndexEntry& e, uint32_t k) { return e.key < k; });
    // The search gives the first key that is not smaller, which may be a different one: with keys
    // 5 and 9, asking for 7 lands on 9 and must be turned down.
    if (it == index.end() || it->key != key || it->position >= r->roster.size())
        return nullptr;
    return &r->roster[it->position];
}

}  // namespace

const PartyCliRosterEntry* PartyCliGetRosterEntryOfAgent(uint32_t party, uint32_t agentId) {
    return Lookup(party, agentId, true);
}

const PartyCliRosterEntry* PartyCliGetRosterEntryOfPlayer(uint32_t party, uint32_t playerId) {
    return Lookup(party, playerId, false);
}

uint32_t PartyCliGetPartyValue(uint32_t party) {
    const PartyRecord* r = PartyFind(party);
    return r ? r->partyValue : 0;
}

// The two failures differ: a party that does not exist gives true without a log line, while a
// player missing from an existing party is logged and gives false.
bool PartyCliIsPlayerFlag1(uint32_t party, uint32_t playerId) {
    const PartyRecord* r = PartyFind(party);
    if (!r)
        return true;
    for (const PartyCliPlayer& player : r->players)
        if (player.playerId == playerId)
            return (player.flags & 2) != 0;
    LogMsg(LOG_SEVERITY_ERROR, "Party: player %u is not in party %u", playerId, party);
    return false;
}

const PartyCliPlayer* PartyCliGetMarkedPlayer(uint32_t n) {
    const PartyContext& p = s_party;
    if (!p.own || n >= p.marks.size())
        return nullptr;
    // Counts back from the end, so 0 is the newest mark: with marks 2, 0, 3, n 0 gives player
    // index 3 and n 2 gives index 2. The range test above keeps the subtraction from wrapping.
    const uint32_t index = p.marks[p.marks.size() - 1 - n];
    // A mark is an index and not a pointer, so it is checked against the player list as it is now.
    return index < p.own->players.size() ? &p.own->players[index] : nullptr;
}

namespace {

// Returns how many ids were written, not how many the list holds. A null buffer gives 0, and a
// result equal to max may mean that the list was cut short.
uint32_t ListIds(const std::vector<uint32_t>& list, uint32_t* out, uint32_t max) {
    uint32_t n = 0;
    for (uint32_t id : list)
        if (out && n < max)
            out[n++] = id;
    return n;
}

}  // namespace

uint32_t PartyCliGetPartiesA(uint32_t* out, uint32_t max) { return ListIds(s_party.listA, out, max); }
uint32_t PartyCliGetPartiesB(uint32_t* out, uint32_t max) { return ListIds(s_party.listB, out, max); }

// Searches through PartyCliFindPlayer, so a fake set for that call answers here as well.
bool PartyCliIsInListB(uint32_t playerId) {
    for (uint32_t id : s_party.listB)
        if (PartyCliFindPlayer(id, playerId, nullptr))
            return true;
    return false;
}

// Type 6 needs a tournament of kind 0, and types 7 and 8 need one of another kind. Other types are
// shown when they name no tournament or a known one. A type 7 entry whose tournament has kind 0 is
// therefore hidden. Without the tournamentKind service no tournament counts as known, so entries
// that name one stay hidden.
bool PartyBattleShown(const PartyCliBattleEntry& entry) {
    uint32_t kind = 0;
    const bool known =
        entry.tournament && s_services.tournamentKind && s_services.tournamentKind(entry.tournament, &kind);
    if (entry.type == 6)
        return entry.tournament && known && kind == 0;
    if (entry.type == 7 || entry.type == 8)
        return entry.tournament && known && kind != 0;
    return !entry.tournament || known;
}

// The caller starts with an index of 0 and passes the same variable back each time. It is left one
// past the entry returned, so if only slot 1 of three is shown, the first call returns it and sets
// 2, and the next returns null and sets 3.
const PartyCliBattleEntry* PartyCliNextBattleEntry(uint32_t* index) {
    if (!index)
        return nullptr;
    const auto& battles = s_party.battles;
    for (uint32_t k = *index; k < battles.size(); ++k)
        if (battles[k] && PartyBattleShown(*battles[k])) {
            *index = k + 1;
            return battles[k].get();
        }
    *index = uint32_t(battles.size());
    return nullptr;
}

// Gives the slot as it is, without the PartyBattleShown test, so hidden entries can come back too.
const PartyCliBattleEntry* PartyCliGetBattleEntry(uint32_t index) {
    return index < s_party.battles.size() ? s_party.battles[index].get() : nullptr;
}

bool PartyCliTestFlag6() { return s_party.flags & PARTY_FLAG_BUILDING; }
bool PartyCliTestFlag7() {
    if (auto fn = Fake(&PartyCliFake::testFlag7))
        return fn();
    return s_party.flags & PARTY_FLAG_MAY_ACT;
}
bool PartyCliUsesAltMissionBits() { return s_party.flags & PARTY_FLAG_ALT_MISSION_BITS; }
bool PartyCliTestFlag8() { return s_party.flags & PARTY_FLAG_8; }
uint32_t PartyCliGetFlags() { return s_party.flags; }
uint32_t PartyCliGetServerWord() { return s_party.serverWord; }
bool PartyCliIsMembershipLocked() { return s_party.lockCount != 0; }

bool PartyCliGetPartyState() {
    if (auto fn = Fake(&PartyCliFake::getPartyState))
        return fn();
    return s_party.partyState != 0;
}

bool PartyCliIsBusy() {
    if (auto fn = Fake(&PartyCliFake::isBusy))
        return fn();
    return s_party.partyState == 3 || (s_party.serverWord & 1);
}

void PartyCliGetPartyList() {
    if (s_party.listTableArrived) {
        // The broadcast takes a pointer that can be written through, so it gets a copy and the
        // kept table stays as it arrived.
        PartyCliListTable table = s_party.listTable;
        PartyBroadcast(UI_MSG_PARTY_LIST, &table);
        return;
    }
    // The table is not here yet, so the server is asked, and the caller gets nothing back from
    // this call.
    Send(PartySendList{});
}

uint32_t PartyCliGetSlotCount(uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::getSlotCount))
        return fn(party);
    return PartyCliGetRosterCount(party);
}

bool PartyCliGetSlot(uint32_t party, uint32_t index, PartyCliSlot* out) {
    if (auto fn = Fake(&PartyCliFake::getSlot))
        return fn(party, index, out);
    const PartyCliRosterEntry* entry = PartyCliGetRosterEntry(party, index);
    if (!entry)
        return false;
    // A null out makes this a plain test of whether the slot exists.
    if (out)
        *out = {entry->isAgent ? PARTY_SLOT_AGENT : PARTY_SLOT_PLAYER, entry->id};
    return true;
}

// ---- Search list reads

const PartyCliSearchEntry* PartyCliGetSearchEntry(uint32_t index) {
    // An empty slot and an index past the end both give null, so the requests below use this as
    // their check that an entry exists.
    const auto& entries = s_party.search.entries;
    return index < entries.size() ? entries[index].get() : nullptr;
}

// Steps like PartyCliNextBattleEntry, but skips only empty slots.
const PartyCliSearchEntry* PartyCliNextSearchEntry(uint32_t* index) {
    if (!index)
        return nullptr;
    const auto& entries = s_party.search.entries;
    for (uint32_t k = *index; k < entries.size(); ++k)
        if (entries[k]) {
            *index = k + 1;
            return entries[k].get();
        }
    *index = uint32_t(entries.size());
    return nullptr;
}

// An index past the end reads as unmarked, so the mark lists need not be as long as the entry
// list.
bool PartySearchBit(const std::vector<bool>& bits, uint32_t index) { return index < bits.size() && bits[index]; }

bool PartyCliHasMarkTo(uint32_t index) { return PartySearchBit(s_party.search.marksTo, index); }
bool PartyCliHasMarkFrom(uint32_t index) { return PartySearchBit(s_party.search.marksFrom, index); }
uint32_t PartyCliGetOwnSearchEntry() { return s_party.search.ownEntry; }

// ---- Requests

namespace {

bool Acting() { return s_party.flags & PARTY_FLAG_MAY_ACT; }
// While one of these is set, start, cancel and both kinds of battle request are turned down.
constexpr uint32_t PENDING_ANY = PARTY_FLAG_PENDING_START | PARTY_FLAG_PENDING_170 | PARTY_FLAG_PENDING_BATTLE;

// The own party must exist for most requests: the module would have
// asserted, the client refuses.
bool HaveOwn(const char* request) {
    if (s_party.own)
        return true;
    LogMsg(LOG_SEVERITY_WARNING, "Party: %s without an own party; nothing sent", request);
    return false;
}

// Shows the refusal in chat and to the UI, then hands the code back so that a caller can return it
// in one step. Requests that go through SendActing return their code without showing anything.
uint32_t Refuse(uint32_t code) {
    PartyShowResult(UI_MSG_PARTY_REFUSED, code);
    return code;
}

// The checks run in a fixed order, and the first that fails names the reason: a request already
// pending, then the wrong building state, then no right to act. A start needs the building flag
// clear and a cancel needs it set. The flag itself is not changed here.
uint32_t StartOrCancel(bool start) {
    if (!HaveOwn(start ? "start" : "cancel"))
        return PARTY_RESULT_NOT_NOW;
    const bool building = s_party.flags & PARTY_FLAG_BUILDING;
    uint32_t code = PARTY_RESULT_ACCEPTED;
    if (s_party.flags & PENDING_ANY)
        code = PARTY_RESULT_PENDING;
    else if (start ? building : !building)
        code = PARTY_RESULT_NOT_NOW;
    else if (!Acting())
        code = PARTY_RESULT_MAY_NOT_ACT;
    if (code != PARTY_RESULT_ACCEPTED)
        return Refuse(code);
    // From here on another start or cancel is refused as pending.
    s_party.flags |= PARTY_FLAG_PENDING_START;
    if (start)
        Send(PartySendStart{});
    else
        Send(PartySendCancel{});
    return code;
}

template <class TRecord>
uint32_t SendActing(const char* request, const TRecord& record) {
    if (!HaveOwn(request))
        return PARTY_RESULT_NOT_NOW;
    if (!Acting())
        return PARTY_RESULT_MAY_NOT_ACT;
    Send(record);
    return PARTY_RESULT_ACCEPTED;
}

bool InList(const std::vector<uint32_t>& list, uint32_t party) {
    return std::find(list.begin(), list.end(), party) != list.end();
}

// Works for a message type with a party field. The list is checked before the own party and the
// right to act, so an unlisted id is always reported as NOT_NOW.
template <class TRecord>
uint32_t SendPartyOfList(const char* request, const std::vector<uint32_t>& list, uint32_t partyId) {
    if (!InList(list, partyId)) {
        LogMsg(LOG_SEVERITY_WARNING, "Party: %s for party %u, which is not in its list; nothing sent", request, partyId);
        return PARTY_RESULT_NOT_NOW;
    }
    TRecord record{};
    record.party = partyId;
    return SendActing(request, record);
}

// The size is deduced from the field itself, so the bound given to StrCopy cannot drift from the
// message's layout. Null is sent as an empty text.
template <size_t N>
void PutText(char16_t (&field)[N], const char16_t* text) {
    StrCopy(field, text ? text : u"", N);
}

uint32_t BattleRefusal(uint32_t code, const char16_t* text = nullptr) {
    s_party.flags &= ~PARTY_FLAG_PENDING_BATTLE;
    // The temporary string lives until the end of this statement, long enough for
    // PartyBattleResult to take its own copy. Index 8 is one past the second text table, so
    // PartyIndexText has no text for it.
    PartyBattleResult(code, 8, text ? text : std::u16string(PartyCliResultText(code)).c_str());
    return code;
}

}  // namespace

uint32_t PartyCliRequestStart() { return StartOrCancel(true); }
uint32_t PartyCliRequestCancel() { return StartOrCancel(false); }

uint32_t PartyCliRequest170() {
    if (!HaveOwn("request 170"))
        return PARTY_RESULT_NOT_NOW;
    // A pending start does not hold this request back, unlike the start and battle requests, which
    // test all three pending flags.
    if (s_party.flags & (PARTY_FLAG_PENDING_170 | PARTY_FLAG_PENDING_BATTLE))
        return Refuse(PARTY_RESULT_NOT_NOW);
    s_party.flags |= PARTY_FLAG_PENDING_170;
    Send(PartySend170{});
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliSetAltMissionBits(uint32_t value) {
    if (!HaveOwn("mission bits"))
        return PARTY_RESULT_NOT_NOW;
    // The local flag changes at once, without waiting for an answer from the server, and no right
    // to act is needed.
    if (value)
        s_party.flags |= PARTY_FLAG_ALT_MISSION_BITS;
    else
        s_party.flags &= ~PARTY_FLAG_ALT_MISSION_BITS;
    PartySendAltMissionBits msg{};
    msg.value = value & 0xFF;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequestPartyA1(uint32_t partyId) {
    return SendPartyOfList<PartySendPartyA1>("party request A1", s_party.listA, partyId);
}
uint32_t PartyCliRequestPartyA2(uint32_t partyId) {
    return SendPartyOfList<PartySendPartyA2>("party request A2", s_party.listA, partyId);
}
uint32_t PartyCliRequestPartyB(uint32_t partyId) {
    return SendPartyOfList<PartySendPartyB>("party request B", s_party.listB, partyId);
}

uint32_t PartyCliRequestPlayer(uint32_t id) {
    PartySendPlayer msg{};
    // The target is sent as its low 16 bits, so ids must not be above 65535.
    msg.target = id & 0xFFFF;
    return SendActing("player request", msg);
}

uint32_t PartyCliRequestAgent(uint32_t id) {
    PartySendAgent msg{};
    msg.target = id & 0xFFFF;
    return SendActing("agent request", msg);
}

uint32_t PartyCliRequestName(const char16_t* name) {
    PartySendName msg{};
    PutText(msg.name, name);
    return SendActing("name request", msg);
}

uint32_t PartyCliRequest169() {
    if (!HaveOwn("request 169"))
        return PARTY_RESULT_NOT_NOW;
    const PartyRecord& own = *s_party.own;
    // Needs at least two members; one player with one hero is enough. Minions are not counted.
    if (own.players.size() + own.henchmen.size() + own.heroes.size() < 2)
        return PARTY_RESULT_NOT_NOW;
    Send(PartySend169{});
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequest175(uint32_t id) {
    PartySend175 msg{};
    msg.target = id & 0xFFFF;
    return SendActing("request 175", msg);
}

uint32_t PartyCliRequest176(uint32_t id) {
    PartySend176 msg{};
    msg.target = id & 0xFFFF;
    return SendActing("request 176", msg);
}

uint32_t PartyCliRequestSearchPost(uint32_t value, const char16_t* text, uint32_t entry) {
    if (!Acting())
        return PARTY_RESULT_MAY_NOT_ACT;
    PartySendSearchPost msg{};
    msg.value = value & 0xFF;
    PutText(msg.text, text);
    // An entry that does not exist is sent as 0 and does not stop the post.
    msg.entry = PartyCliGetSearchEntry(entry) ? entry & 0xFFFF : 0;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequest178() {
    if (!Acting())
        return PARTY_RESULT_MAY_NOT_ACT;
    Send(PartySend178{});
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequestSearchEntry1(uint32_t entry) {
    if (!PartyCliGetSearchEntry(entry))
        return PARTY_RESULT_NOT_NOW;
    PartySendSearchEntry1 msg{};
    msg.entry = entry & 0xFFFF;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequestSearchEntry2(uint32_t entry) {
    if (!PartyCliGetSearchEntry(entry))
        return PARTY_RESULT_NOT_NOW;
    PartySendSearchEntry2 msg{};
    msg.entry = entry & 0xFFFF;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequestSearch181(uint32_t value) {
    // Needs a search entry of the client's own, but neither an own party nor the right to act.
    if (!s_party.search.ownEntry)
        return PARTY_RESULT_NOT_NOW;
    PartySendSearch181 msg{};
    msg.value = value & 0xFF;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliRequest182(uint32_t value) {
    if (!HaveOwn("request 182"))
        return PARTY_RESULT_NOT_NOW;
    PartySend182 msg{};
    msg.value = value & 0xFF;
    Send(msg);
    return PARTY_RESULT_ACCEPTED;
}

uint32_t PartyCliJoinBattle(uint32_t entryIndex, const char16_t* text) {
    if (!HaveOwn("battle join"))
        return PARTY_RESULT_NOT_NOW;
    // Starts as a refusal, and only the full set of conditions turns it into an acceptance:
    // building, party state 0, the right to act, and an existing entry no higher than 255. Entry
    // 300 is thus refused as NOT_NOW.
    uint32_t code = PARTY_RESULT_NOT_NOW;
    if (s_party.flags & PENDING_ANY)
        code = PARTY_RESULT_PENDING;
    else if ((s_party.flags & PARTY_FLAG_BUILDING) && s_party.partyState == 0) {
        if (!Acting())
            code = PARTY_RESULT_MAY_NOT_ACT;
        else if (PartyCliGetBattleEntry(entryIndex) && entryIndex <= 0xFF)
            code = PARTY_RESULT_ACCEPTED;
    }
    if (code != PARTY_RESULT_ACCEPTED)
        return BattleRefusal(code);
    s_party.flags |= PARTY_FLAG_PENDING_BATTLE;
    PartySendJoinBattle msg{};
    msg.entry = entryIndex;
    PutText(msg.text, text);
    Send(msg);
    return code;
}

uint32_t PartyCliJoinBattleOfTournament(uint32_t tournament) {
    uint32_t index = 0, found = 0;
    while (const PartyCliBattleEntry* entry = PartyCliNextBattleEntry(&index))
        if (entry->tournament == tournament) {
            // The entry's own index is taken because the loop's cursor already stands one past it.
            // Only shown entries are walked, and the first match wins.
            found = entry->entryIndex;
            break;
        }
    return PartyCliJoinBattle(found, u"");
}

uint32_t PartyCliRequestBattle(uint32_t a, uint32_t b, uint32_t c) {
    if (!HaveOwn("battle request"))
        return PARTY_RESULT_NOT_NOW;
    // Unlike joining a listed battle, this does not need the building flag.
    uint32_t code = PARTY_RESULT_ACCEPTED;
    if (s_party.flags & PENDING_ANY)
        code = PARTY_RESULT_PENDING;
    else if (s_party.partyState != 0)
        code = PARTY_RESULT_NOT_NOW;
    else if (!Acting())
        code = PARTY_RESULT_MAY_NOT_ACT;
    if (code != PARTY_RESULT_ACCEPTED)
        return BattleRefusal(code);
    s_party.flags |= PARTY_FLAG_PENDING_BATTLE;
    constexpr uint32_t MISSION_NONE = 877;
    // This value has its own message, which carries only c; a and b are not sent.
    if (a == MISSION_NONE) {
        PartySendBattle877 msg{};
        msg.value = c & 0xFF;
        Send(msg);
    } else {
        PartySendBattle msg{};
        msg.a = a & 0xFFFF;
        msg.b = b;
        msg.c = c & 0xFF;
        Send(msg);
    }
    return code;
}

uint32_t PartyCliRequestObserve() {
    // Both bits of 0xA0 must be set and the lowest three must be clear; the other bits do not
    // matter. Flags of 0xB8 pass because 0x18 is masked away, while 0xA1 fails. A refusal is only
    // returned, not shown.
    if ((s_party.flags & 0xA7) != 0xA0 || s_party.partyState != 0)
        return PARTY_RESULT_NOT_NOW;
    s_party.flags |= PARTY_FLAG_PENDING_BATTLE;
    Send(PartySendObserve{});
    return PARTY_RESULT_ACCEPTED;
}

void PartyCliSend183(const uint8_t identifier[16], uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send183)) {
        fn(identifier, party);
        return;
    }
    PartySendTravelPlace msg{};
    // With no identifier the data stays zeroed, as the record was initialised.
    if (identifier)
        std::memcpy(msg.data, identifier, sizeof msg.data);
    msg.value = party & 0xFF;
    Send(msg);
}

void PartyCliSend184(uint32_t mission, int32_t region, uint32_t district, int32_t language, uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send184)) {
        fn(mission, region, district, language, party);
        return;
    }
    PartySendTravelDistrict msg{};
    msg.a = mission & 0xFFFF;
    // The signed region and language are made unsigned before the mask, so a negative value goes
    // out as its low byte: -2 is sent as 254.
    msg.b = uint32_t(region) & 0xFF;
    msg.c = district & 0xFFFF;
    msg.d = uint32_t(language) & 0xFF;
    msg.e = party & 0xFF;
    Send(msg);
}

void PartyCliSend185(uint32_t party) {
    if (auto fn = Fake(&PartyCliFake::send185)) {
        fn(party);
        return;
    }
    PartySendTravelDefault msg{};
    msg.value = party & 0xFF;
    Send(msg);
}

// ---- Set-up

void PartyCliSetServices(const PartyCliServices* services) { s_services = services ? *services : PartyCliServices{}; }
void PartyCliSetFake(const PartyCliFake* fake) { s_fake = fake; }

void PartyCliSetMsgConn(MsgConn* conn, PartyMsgSendFunc send) {
    // A null send function drops the connection too, so no connection is kept that could not be
    // used.
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}
