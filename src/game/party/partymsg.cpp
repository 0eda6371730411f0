// The party client's handlers of the server's party messages. Whatever the
// server names (a party, a player, an entry, a build) is looked up before it
// is used; a message naming something the client does not hold is logged
// and dropped, and nothing it carries indexes past what the client keeps.
#include "game/party/party_internal.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "engine/text/text.h"
#include "game/party/partymsgs.h"
#include "net/msg/msgchannel.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

namespace {

// A party never holds more members of one kind than this; more from the
// server are dropped (a party has at most a few dozen).
constexpr size_t MEMBER_LIMIT = 64;

// Logs why a message is given up and returns false. The handlers write `return Drop(...), 1`,
// where the comma operator throws that false away, so a dropped message still gives the channel
// the same 1 as a handled one.
bool Drop(uint32_t id, const char* why) {
    LogMsg(LOG_SEVERITY_ERROR, "Party: message %u dropped: %s", id, why);
    return false;
}

// A coded text from the server: null when empty or when the text system
// cannot read it.
const char16_t* ServerText(const char16_t* text, uint32_t id) {
    // Null and empty texts give null without a log line, since a message may simply carry no text;
    // only text that fails validation is logged.
    if (!text || !text[0])
        return nullptr;
    // Validation comes before the pointer is handed on, so callers get either null or text the
    // text system has accepted. The pointer still refers to the message's own storage, not to a
    // copy.
    if (!TextValidateCoded(text)) {
        LogMsg(LOG_SEVERITY_ERROR, "Party: message %u carries text that is not valid coded text; left out", id);
        return nullptr;
    }
    return text;
}

// The target of a member message: the party being built when it has the
// id (then nothing is broadcast), else the party.
PartyRecord* Target(uint32_t party, bool* building) {
    // The build in progress is tried first, so members sent between OnBuildStart and OnBuildEnd go
    // into the new roster even when a party with the same id is already held. The returned pointer
    // is not owned by the caller and may be null.
    PartyContext& p = PartyState();
    *building = p.building && p.building->partyId == party;
    return *building ? p.building.get() : PartyFind(party);
}

// Linear search by id. The pointer goes into r.players, so it holds only until that vector is next
// changed.
PartyCliPlayer* FindPlayer(PartyRecord& r, uint32_t playerId) {
    for (PartyCliPlayer& player : r.players)
        if (player.playerId == playerId)
            return &player;
    return nullptr;
}

// Sends a snapshot of one player to the UI. The party goes out as PartyUiId gives it, not as the
// raw partyId, and the message lives on the stack for the length of the broadcast.
void BroadcastPlayer(uint32_t msgId, const PartyRecord& r, const PartyCliPlayer& player) {
    PartyCliPlayerMsg msg{PartyUiId(&r), player.playerId, player.mark, player.flags};
    PartyBroadcast(msgId, &msg);
}

// Sets or clears every bit of the given mask and leaves the rest alone, so several flags can be
// combined in one call, as OnBuildOff does. With flags 6, clearing 2 leaves 4.
void Flag(uint32_t bit, bool on) {
    PartyContext& p = PartyState();
    p.flags = on ? p.flags | bit : p.flags & ~bit;
}

// ---- Own party and results

int OnOwn(const void* record, void*) {
    const auto m = PartyRecvOwnDecode(record);
    PartyContext& p = PartyState();
    // A zero party id keeps the present own party and only updates the rest; a nonzero id must be
    // a party already held. The result is null, and the message dropped, if neither yields a
    // record.
    PartyRecord* own = m.party ? PartyFind(m.party) : p.own;
    if (!own)
        return Drop(m.id, "no such party to be the own party"), 1;
    p.own = own;
    // Being given an own party ends whatever start, 170 or battle request was still waiting, so
    // those bits are cleared before the UI is told.
    p.flags &= ~(PARTY_FLAG_PENDING_START | PARTY_FLAG_PENDING_170 | PARTY_FLAG_PENDING_BATTLE);
    Flag(PARTY_FLAG_MAY_ACT, m.mayAct != 0);
    PartyCliOwnMsg msg{m.party, m.mayAct};
    PartyBroadcast(UI_MSG_PARTY_OWN_SET, &msg);
    // The act change is broadcast here only when the right is granted. When it is taken away,
    // listeners learn it from the mayAct value in the own-party message above; OnMayAct, by
    // contrast, broadcasts both ways.
    if (m.mayAct)
        PartyBroadcast(UI_MSG_PARTY_ACT_CHANGED, nullptr);
    PartyRefreshViews();
    return 1;
}

int OnMayAct(const void* record, void*) {
    Flag(PARTY_FLAG_MAY_ACT, PartyRecvMayActDecode(record).mayAct != 0);
    PartyBroadcast(UI_MSG_PARTY_ACT_CHANGED, nullptr);
    return 1;
}

int OnStartResult(const void* record, void*) {
    // The pending bit is cleared before the result is shown, so code reacting to the result
    // already sees the request as finished. On170Result and OnResult keep the same order.
    Flag(PARTY_FLAG_PENDING_START, false);
    PartyShowResult(UI_MSG_PARTY_START_RESULT, PartyRecvStartResultDecode(record).code);
    return 1;
}

int OnRefused(const void* record, void*) {
    PartyShowResult(UI_MSG_PARTY_REFUSED, PartyRecvRefusedDecode(record).code);
    return 1;
}

int On170Result(const void* record, void*) {
    Flag(PARTY_FLAG_PENDING_170, false);
    PartyShowResult(UI_MSG_PARTY_170_RESULT, PartyRecv170ResultDecode(record).code);
    return 1;
}

int OnResult(const void* record, void*) {
    const auto m = PartyRecvResultDecode(record);
    Flag(PARTY_FLAG_PENDING_BATTLE, false);
    // The local string owns the text, which keeps the c_str() pointer valid through the call
    // below.
    const std::u16string text = PartyCliResultText(m.code);
    PartyBattleResult(m.code, 8, text.c_str());
    return 1;
}

int OnResultText(const void* record, void*) {
    const auto m = PartyRecvResultTextDecode(record);
    Flag(PARTY_FLAG_PENDING_BATTLE, false);
    // The text may be null here, when the server sent none or it failed validation. The code is
    // fixed to accepted, because this message brings text in place of a result code.
    PartyBattleResult(PARTY_RESULT_ACCEPTED, 8, ServerText(m.text, m.id));
    return 1;
}

int OnResultIndex(const void* record, void*) {
    const auto m = PartyRecvResultIndexDecode(record);
    // The lookup doubles as the range check: a null return means the index has no text, and the
    // message is dropped before any state changes.
    const char16_t* text = PartyIndexText(m.index);
    if (!text)
        return Drop(m.id, "result index past the table"), 1;
    Flag(PARTY_FLAG_PENDING_BATTLE, false);
    // Copied so that the text passed on does not depend on the storage PartyIndexText returned,
    // should that change while the result is being shown.
    const std::u16string copy = text;
    PartyBattleResult(PARTY_RESULT_ACCEPTED, m.index, copy.c_str());
    return 1;
}

int OnTextIndex(const void* record, void*) {
    const auto m = PartyRecvTextIndexDecode(record);
    const char16_t* text = PartyIndexText(m.index);
    if (!text)
        return Drop(m.id, "text index past the table"), 1;
    const std::u16string copy = text;
    UiMsgPartyText msg{m.index, copy.c_str()};
    PartyBroadcast(UI_MSG_PARTY_TEXT, &msg);
    return 1;
}

int OnNotice(const void* record, void*) {
    const auto m = PartyRecvNoticeDecode(record);
    // PARTY_FLAG_3 follows the notice's value, so a notice with value 0 clears it. OnState writes
    // the same flag from its second value.
    Flag(PARTY_FLAG_3, m.value != 0);
    // The text is null when it was empty or invalid; the notice is still broadcast for the sake of
    // its two numbers.
    PartyCliNoticeMsg msg{ServerText(m.text, m.id), m.value, m.a};
    PartyBroadcast(UI_MSG_PARTY_NOTICE, &msg);
    return 1;
}

int OnServerWord(const void* record, void*) {
    // The word is stored before the callback runs, so the callback can read the new value from the
    // party state.
    PartyState().serverWord = PartyRecvServerWordDecode(record).value;
    if (PartyServices().tournamentsChanged)
        PartyServices().tournamentsChanged();
    return 1;
}

int OnAltMissionBits(const void* record, void*) {
    // Kept in a local because the broadcast takes an address. Listeners get the server's value as
    // sent, while the stored flag only records whether it was nonzero.
    uint32_t flag = PartyRecvAltMissionBitsDecode(record).flag;
    Flag(PARTY_FLAG_ALT_MISSION_BITS, flag != 0);
    PartyBroadcast(UI_MSG_PARTY_ALT_MISSION_BITS, &flag);
    return 1;
}

int OnFlag8(const void*, void*) {
    Flag(PARTY_FLAG_8, true);
    PartyBroadcast(UI_MSG_PARTY_FLAG8, nullptr);
    return 1;
}

int OnFlag5(const void*, void*) {
    Flag(PARTY_FLAG_5, true);
    PartyBroadcast(UI_MSG_PARTY_FLAG5, nullptr);
    return 1;
}

int OnListTable(const void* record, void*) {
    const auto m = PartyRecvListTableDecode(record);
    PartyContext& p = PartyState();
    PartyCliListTable& t = p.listTable;
    // The table is reset first, so a shorter list leaves nothing of the previous, longer one
    // behind its counts.
    t = PartyCliListTable{};
    // The count from the message is cut to PARTY_LIST_MAX before the loop uses it as a bound, so
    // surplus values are ignored and the stored count always matches what was copied. The records
    // below are treated the same way.
    t.valueCount = std::min<uint32_t>(m.valuesCount, PARTY_LIST_MAX);
    for (uint32_t k = 0; k < t.valueCount; ++k)
        t.values[k] = m.values[k];
    t.recordCount = std::min<uint32_t>(m.recordsCount, PARTY_LIST_MAX);
    for (uint32_t k = 0; k < t.recordCount; ++k)
        t.records[k] = {m.records[k].a, m.records[k].b, m.records[k].c};
    p.listTableArrived = true;
    // Listeners get a copy, so nothing they do to the message changes the stored table, and a new
    // table arriving in the meantime does not alter what they are reading.
    PartyCliListTable copy = t;
    PartyBroadcast(UI_MSG_PARTY_LIST, &copy);
    return 1;
}

int OnState(const void* record, void*) {
    const auto m = PartyRecvStateDecode(record);
    PartyContext& p = PartyState();
    // These bits are renewed by every state message, even one that repeats the present state,
    // which is why this comes before the early return below. PARTY_FLAG_3 is put back only if both
    // the state and the second value are nonzero.
    p.flags &= ~(PARTY_FLAG_PENDING_170 | PARTY_FLAG_PENDING_BATTLE | PARTY_FLAG_3);
    if (m.state && m.second)
        p.flags |= PARTY_FLAG_3;
    // An unchanged state must stop here: going on would lock or unlock a second time and repeat
    // the broadcasts.
    if (m.state == p.partyState)
        return 1;
    // The old value is kept to tell the transitions apart. From 0 to 2 locks and announces on, 2
    // to 3 only stores the new state and runs the callback, and 3 to 0 announces off and unlocks.
    const uint32_t was = p.partyState;
    p.partyState = m.state;
    if (!was) {
        // The lock is taken before the UI hears of the new state, and on the way back it is
        // released after the UI has heard. Each lock taken here is matched by the unlock in the
        // branch for state 0.
        PartyLock();
        uint32_t on = 1;
        PartyBroadcast(UI_MSG_PARTY_STATE, &on);
        if (const char16_t* text = ServerText(m.text, m.id)) {
            PartyCliNoticeMsg notice{text, m.second, 0};
            PartyBroadcast(UI_MSG_PARTY_NOTICE, &notice);
        }
    } else if (!m.state) {
        uint32_t on = 0;
        PartyBroadcast(UI_MSG_PARTY_STATE, &on);
        PartyUnlock();
    }
    if (PartyServices().tournamentsChanged)
        PartyServices().tournamentsChanged();
    return 1;
}

int OnValue(const void* record, void*) {
    const auto m = PartyRecvValueDecode(record);
    // A value for a party not held is ignored without a log line, unlike most messages that name
    // an unknown party.
    PartyRecord* r = PartyFind(m.party);
    if (!r)
        return 1;
    r->partyValue = m.value;
    PartyCliValueMsg msg{m.party, m.value};
    PartyBroadcast(UI_MSG_PARTY_VALUE, &msg);
    return 1;
}

// ---- Build mode and the membership lock

int OnBuildOn(const void*, void*) {
    // Pairs with PartyUnlock in OnBuildOff. Locking comes first, so listeners to the build-mode
    // message find membership already locked.
    PartyLock();
    Flag(PARTY_FLAG_PENDING_START, false);
    Flag(PARTY_FLAG_BUILDING, true);
    uint32_t on = 1;
    PartyBroadcast(UI_MSG_PARTY_BUILD_MODE, &on);
    return 1;
}

int OnBuildOff(const void*, void*) {
    // Leaving build mode discards the battle entries and says so before the mode change is
    // broadcast, so listeners to the latter no longer find old entries.
    PartyState().battles.clear();
    PartyBroadcast(UI_MSG_PARTY_BATTLES_CHANGED, nullptr);
    Flag(PARTY_FLAG_PENDING_START | PARTY_FLAG_BUILDING, false);
    uint32_t on = 0;
    PartyBroadcast(UI_MSG_PARTY_BUILD_MODE, &on);
    PartyUnlock();
    return 1;
}

int OnBuildStart(const void* record, void*) {
    const auto m = PartyRecvBuildStartDecode(record);
    PartyContext& p = PartyState();
    // Only one build runs at a time. A second start is dropped and the first build keeps the
    // members it has gathered; it ends when OnBuildEnd names its id.
    if (p.building)
        return Drop(m.id, "a party is already being built"), 1;
    // The new record is held apart from p.parties until OnBuildEnd, so views reading the parties
    // do not see a half-filled roster.
    p.building = std::make_unique<PartyRecord>();
    p.building->partyId = m.party;
    return 1;
}

int OnBuildEnd(const void* record, void*) {
    const auto m = PartyRecvBuildEndDecode(record);
    PartyContext& p = PartyState();
    if (!p.building || p.building->partyId != m.party)
        return Drop(m.id, "not the party being built"), 1;
    // Moving the record out leaves p.building null, so the next OnBuildStart is accepted and later
    // member messages go to the stored party.
    std::unique_ptr<PartyRecord> built = std::move(p.building);
    // A party already held keeps its record: only the three rosters are replaced, so p.own and
    // other pointers to the record stay valid, and its value and minions survive.
    // PartyCliAddMinion can also have created the record before the build arrived.
    if (PartyRecord* existing = PartyFind(m.party)) {
        existing->players = built->players;
        existing->henchmen = built->henchmen;
        existing->heroes = built->heroes;
        existing->rosterStale = true;
        // The marks are indexes into the own party's players. The list has just been replaced, and
        // players added by OnPlayerAdd start with mark 0, so the old indexes no longer mean
        // anything.
        if (existing == p.own)
            p.marks.clear();
    } else {
        // p.parties is indexed by party id, with null in the slots of ids not held. Id 5 in a
        // vector of 2 grows it to 6 and leaves slots 2 to 4 null.
        if (p.parties.size() <= m.party)
            p.parties.resize(size_t(m.party) + 1);
        p.parties[m.party] = std::move(built);
    }
    // Members added during a build were not broadcast one by one, so the views are refreshed once
    // here for the whole roster.
    PartyRefreshViews();
    return 1;
}

// ---- Players

int OnPlayerAdd(const void* record, void*) {
    const auto m = PartyRecvPlayerAddDecode(record);
    bool building = false;
    PartyRecord* r = Target(m.party, &building);
    if (!r)
        return Drop(m.id, "no such party"), 1;
    if (r->players.size() >= MEMBER_LIMIT)
        return Drop(m.id, "the party is full"), 1;
    r->rosterStale = true;
    // The mark starts at 0 and only flag bits 0 and 1 are taken from the message: flags 7 are
    // stored as 3. Bit 2 is set by its own message, through OnPlayerFlag2Set.
    r->players.push_back({m.player, 0, m.flags & 3});
    if (!building)
        BroadcastPlayer(UI_MSG_PARTY_PLAYER_ADDED, *r, r->players.back());
    return 1;
}

// Messages 465-468 and 470: one bit of a member's flags.
int SetPlayerFlag(uint32_t id, uint32_t party, uint32_t playerId, uint32_t bit, bool on, uint32_t uiMsg) {
    // Looks only among the stored parties, not at one being built as Target does. The bit is
    // passed as a mask, so flag 2 is 4, flag 1 is 2 and flag 0 is 1.
    PartyRecord* r = PartyFind(party);
    // Clearing flag 0 for a party not held is tolerated silently; the other flag messages log the
    // drop.
    if (!r)
        return id == PARTY_SMSG_PLAYER_FLAG0_CLEAR ? 1 : (Drop(id, "no such party"), 1);
    PartyCliPlayer* player = FindPlayer(*r, playerId);
    if (!player)
        return Drop(id, "the player is not in the party"), 1;
    // The other bits are kept, and the change is broadcast even if the bit already had this value.
    player->flags = on ? player->flags | bit : player->flags & ~bit;
    BroadcastPlayer(uiMsg, *r, *player);
    return 1;
}

int OnPlayerFlag2Clear(const void* record, void*) {
    const auto m = PartyRecvPlayerFlag2ClearDecode(record);
    return SetPlayerFlag(m.id, m.party, m.player, 4, false, UI_MSG_PARTY_PLAYER_FLAG2_CLEARED);
}

int OnPlayerFlag2Set(const void* record, void*) {
    const auto m = PartyRecvPlayerFlag2SetDecode(record);
    return SetPlayerFlag(m.id, m.party, m.player, 4, true, UI_MSG_PARTY_PLAYER_FLAG2_SET);
}

int OnPlayerFlag0Set(const void* record, void*) {
    const auto m = PartyRecvPlayerFlag0SetDecode(record);
    return SetPlayerFlag(m.id, m.party, m.player, 1, true, UI_MSG_PARTY_PLAYER_FLAG0_SET);
}

int OnPlayerFlag0Clear(const void* record, void*) {
    const auto m = PartyRecvPlayerFlag0ClearDecode(record);
    return SetPlayerFlag(m.id, m.party, m.player, 1, false, UI_MSG_PARTY_PLAYER_FLAG0_CLEARED);
}

int OnPlayerFlag1(const void* record, void*) {
    const auto m = PartyRecvPlayerFlag1Decode(record);
    return SetPlayerFlag(m.id, m.party, m.player, 2, m.flag != 0, UI_MSG_PARTY_PLAYER_FLAG1_CHANGED);
}

int OnPlayerRemove(const void* record, void*) {
    const auto m = PartyRecvPlayerRemoveDecode(record);
    PartyContext& p = PartyState();
    PartyRecord* r = PartyFind(m.party);
    if (!r)
        return 1;
    const auto it = std::find_if(r->players.begin(), r->players.end(),
                                 [&](const PartyCliPlayer& e) { return e.playerId == m.player; });
    if (it == r->players.end())
        return Drop(m.id, "the player is not in the party"), 1;
    // The position must be taken before the erase, which invalidates the iterator; it is needed
    // afterwards to correct the marks.
    const uint32_t index = uint32_t(it - r->players.begin());
    r->rosterStale = true;
    r->players.erase(it);
    // The marks name own-party players by index: the leaving player's goes,
    // later players move down with their entries.
    if (r == p.own) {
        // With marks {3, 1} and player 1 leaving, the 1 is erased and the 3 becomes 2. Erasing
        // first matters: otherwise a player moved down to the same index would be taken for the
        // one who left.
        std::erase(p.marks, index);
        for (uint32_t& mark : p.marks)
            if (mark > index)
                --mark;
    }
    PartyCliPlayerRemovedMsg msg{PartyUiId(r), m.player};
    PartyBroadcast(UI_MSG_PARTY_PLAYER_REMOVED, &msg);
    // The service is optional. The agent is refreshed after the player is out of the roster, so
    // the refresh sees the new membership.
    if (PartyServices().playerAgent)
        PartyRefreshAgent(PartyServices().playerAgent(m.player));
    return 1;
}

// ---- Henchmen and heroes

int OnHenchmanAdd(const void* record, void*) {
    const auto m = PartyRecvHenchmanAddDecode(record);
    bool building = false;
    PartyRecord* r = Target(m.party, &building);
    if (!r)
        return 1;
    // A henchman already listed is ignored, so a repeated add neither doubles the entry nor
    // broadcasts again. The test comes before the limit, so a repeat in a full party is not logged
    // as a drop.
    for (const PartyCliHenchman& h : r->henchmen)
        if (h.agentId == m.agent)
            return 1;
    if (r->henchmen.size() >= MEMBER_LIMIT)
        return Drop(m.id, "the party is full"), 1;
    PartyCliHenchman h{};
    h.agentId = m.agent;
    // The limit passed counts the terminator as well, hence the added one.
    StrCopy(h.name, m.name, PARTY_NAME_MAX + 1);
    h.value1 = m.value1;
    h.value2 = m.value2;
    r->rosterStale = true;
    r->henchmen.push_back(h);
    // During a build nothing is announced; OnBuildEnd refreshes the views once the roster is
    // complete.
    if (!building) {
        PartyCliHenchmanMsg msg{PartyUiId(r), h.agentId, h.value1, h.value2, r->henchmen.back().name};
        PartyBroadcast(UI_MSG_PARTY_HENCHMAN_ADDED, &msg);
        PartyRefreshAgent(h.agentId);
    }
    return 1;
}

int OnHenchmanRemove(const void* record, void*) {
    const auto m = PartyRecvHenchmanRemoveDecode(record);
    PartyRecord* r = PartyFind(m.party);
    if (!r)
        return 1;
    const auto it = std::find_if(r->henchmen.begin(), r->henchmen.end(),
                                 [&](const PartyCliHenchman& h) { return h.agentId == m.agent; });
    if (it == r->henchmen.end())
        return 1;
    // Past this point the henchman is known to be listed. Unknown parties and unlisted agents have
    // returned silently above, so the removal is broadcast only when something was removed.
    r->rosterStale = true;
    r->henchmen.erase(it);
    PartyCliAgentMsg msg{PartyUiId(r), m.agent};
    PartyBroadcast(UI_MSG_PARTY_HENCHMAN_REMOVED, &msg);
    PartyRefreshAgent(m.agent);
    return 1;
}

int OnHenchmenClear(const void* record, void*) {
    const auto m = PartyRecvHenchmenClearDecode(record);
    PartyRecord* r = PartyFind(m.party);
    if (!r)
        return 1;
    // The whole list goes with one broadcast and one view refresh, in place of a removal message
    // for each henchman.
    r->henchmen.clear();
    r->rosterStale = true;
    uint32_t party = PartyUiId(r);
    PartyBroadcast(UI_MSG_PARTY_HENCHMEN_CLEARED, &party);
    PartyRefreshViews();
    return 1;
}

int OnHeroAdd(const void* record, void*) {
    const auto m = PartyRecvHeroAddDecode(record);
    bool building = false;
    PartyRecord* r = Target(m.party, &building);
    if (!r)
        return 1;
    if (r->heroes.size() >= MEMBER_LIMIT)
        return Drop(m.id, "the party is full"), 1;
    r->rosterStale = true;
    // The two zeros are fields this message does not supply; the second value from the message
    // goes last, after them.
    r->heroes.push_back({m.agent, m.owner, m.value, 0, 0, m.value2});
    if (!building) {
        PartyCliHeroMsg msg{PartyUiId(r), m.agent, m.owner, m.value, m.value2};
        PartyBroadcast(UI_MSG_PARTY_HERO_ADDED, &msg);
        PartyRefreshAgent(m.agent);
    }
    return 1;
}

int OnHeroRemove(const void* record, void*) {
    const auto m = PartyRecvHeroRemoveDecode(record);
    PartyRecord* r = PartyFind(m.party);
    if (!r)
        return 1;
    const auto it =
        std::find_if(r->heroes.begin(), r->heroes.end(), [&](const PartyCliHero& h) { return h.agentId == m.agent; });
    r->rosterStale = true;
    if (it != r->heroes.end()) {
        // The owner is read before the erase, as the entry and its iterator are gone afterwards
        // and the message to the UI still needs it.
        const uint32_t owner = it->ownerPlayerId;
        r->heroes.erase(it);
        PartyCliHeroRemovedMsg msg{PartyUiId(r), m.value, owner, m.agent};
        PartyBroadcast(UI_MSG_PARTY_HERO_REMOVED, &msg);
    }
    // Runs even when no such hero was listed, so the agent's display is brought up to date either
    // way.
    PartyRefreshAgent(m.agent);
    return 1;
}

// ---- Lists A and B

bool Linked(uint32_t party) {
    // Looks through both lists, since a party may stand in at most one of them; Link relies on
    // this to refuse a second entry.
    const PartyContext& p = PartyState();
    return std::find(p.listA.begin(), p.listA.end(), party) != p.listA.end() ||
           std::find(p.listB.begin(), p.listB.end(), party) != p.listB.end();
}

int Link(uint32_t id, uint32_t party, bool listA) {
    // Zero is refused before the lookup, so PartyFind is not asked about it here.
    if (!party || !PartyFind(party))
        return Drop(id, "no such party"), 1;
    if (Linked(party))
        return Drop(id, "the party is already linked"), 1;
    PartyContext& p = PartyState();
    (listA ? p.listA : p.listB).push_back(party);
    PartyBroadcast(listA ? UI_MSG_PARTY_LIST_A_ADDED : UI_MSG_PARTY_LIST_B_ADDED, &party);
    return 1;
}

int Unlink(uint32_t id, uint32_t party, bool listA, uint32_t kind) {
    PartyContext& p = PartyState();
    std::vector<uint32_t>& list = listA ? p.listA : p.listB;
    // Only the named list is searched: a party standing in list A is not removed by a list B
    // message, which is logged and dropped instead.
    const auto it = std::find(list.begin(), list.end(), party);
    if (!party || !PartyFind(party) || it == list.end())
        return Drop(id, "the party is not in that list"), 1;
    list.erase(it);
    // The four removal messages share one UI message; kind, 0 to 3, tells listeners which of them
    // it was. Kinds 0 and 2 come from list A, 1 and 3 from list B.
    PartyCliListRemovedMsg msg{party, kind};
    PartyBroadcast(UI_MSG_PARTY_LIST_REMOVED, &msg);
    return 1;
}

int OnListBAdd(const void* r, void*) {
    const auto m = PartyRecvListBAddDecode(r);
    return Link(m.id, m.party, false);
}
int OnListAAdd(const void* r, void*) {
    const auto m = PartyRecvListAAddDecode(r);
    return Link(m.id, m.party, true);
}
int OnListBRemove1(const void* r, void*) {
    const auto m = PartyRecvListBRemove1Decode(r);
    return Unlink(m.id, m.party, false, 1);
}
int OnListARemove0(const void* r, void*) {
    const auto m = PartyRecvListARemove0Decode(r);
    return Unlink(m.id, m.party, true, 0);
}
int OnListARemove2(const void* r, void*) {
    const auto m = PartyRecvListARemove2Decode(r);
    return Unlink(m.id, m.party, true, 2);
}
int OnListBRemove3(const void* r, void*) {
    const auto m = PartyRecvListBRemove3Decode(r);
    return Unlink(m.id, m.party, false, 3);
}

// ---- Battle entries

template <class TMsg>
void StoreBattle(const TMsg& m) {
    // The entry is filled completely before it is put in its slot. An entry already there is
    // replaced and destroyed, so pointers to it must not be kept across battle messages.
    auto entry = std::make_unique<PartyCliBattleEntry>();
    entry->entryIndex = m.entry;
    entry->type = m.type;
    StrCopy(entry->name, m.name, PARTY_BATTLE_NAME_MAX + 1);
    entry->value1 = m.value1;
    entry->value2 = m.value2;
    entry->tournament = m.tournament;
    auto& battles = PartyState().battles;
    // The vector is indexed by the server's entry number, and growing it leaves null slots for
    // numbers not yet seen. Readers must therefore check for null as well as for the size.
    if (battles.size() <= m.entry)
        battles.resize(size_t(m.entry) + 1);
    battles[m.entry] = std::move(entry);
}

int OnBattle(const void* record, void*) {
    const auto m = PartyRecvBattleDecode(record);
    StoreBattle(m);
    // An entry of type 6 is stored without telling the UI, just as OnBattleQuiet does for every
    // type. OnBattlesChanged can announce such entries later.
    if (m.type != 6)
        PartyBroadcast(UI_MSG_PARTY_BATTLES_CHANGED, nullptr);
    return 1;
}

int OnBattleQuiet(const void* record, void*) {
    StoreBattle(PartyRecvBattleQuietDecode(record));
    return 1;
}

int OnBattlesClear(const void*, void*) {
    PartyState().battles.clear();
    PartyBroadcast(UI_MSG_PARTY_BATTLES_CHANGED, nullptr);
    return 1;
}

int OnBattlesChanged(const void*, void*) {
    PartyBroadcast(UI_MSG_PARTY_BATTLES_CHANGED, nullptr);
    return 1;
}

int OnBattleRemove(const void* record, void*) {
    const auto m = PartyRecvBattleRemoveDecode(record);
    auto& battles = PartyState().battles;
    // The slot is emptied but not erased, because erasing would shift the later entries away from
    // their numbers. A number past the end changes nothing, though the broadcast still goes out.
    if (m.entry < battles.size())
        battles[m.entry].reset();
    PartyBroadcast(UI_MSG_PARTY_BATTLES_CHANGED, nullptr);
    return 1;
}

// ---- Search list

bool Bit(const std::vector<bool>& bits, uint32_t index) { return index < bits.size() && bits[index]; }

// Grows the bits only to set one. Clearing past the end does nothing, since Bit already reads a
// missing index as false.
void SetBit(std::vector<bool>& bits, uint32_t index, bool on) {
    if (bits.size() <= index) {
        if (!on)
            return;
        bits.resize(size_t(index) + 1);
    }
    bits[index] = on;
}

bool EntryExists(uint32_t index) { return PartyCliGetSearchEntry(index) != nullptr; }

int OnSearchOwn(const void* record, void*) {
    uint32_t index = PartyRecvSearchOwnDecode(record).index;
    PartySearch& s = PartyState().search;
    // Marks are relative to the own entry, so a new own entry makes both sets meaningless; they
    // are emptied before the UI is told to reset.
    s.ownEntry = index;
    s.marksTo.clear();
    s.marksFrom.clear();
    PartyBroadcast(UI_MSG_SEARCH_RESET, &index);
    return 1;
}

int OnSearchEntry(const void* record, void*) {
    const auto m = PartyRecvSearchEntryDecode(record);
    auto& entries = PartyState().search.entries;
    if (entries.size() <= m.index)
        entries.resize(size_t(m.index) + 1);
    // Recorded before the slot is filled, because afterwards a new entry and an updated one look
    // the same. It decides which of the two messages goes out below.
    const bool added = !entries[m.index];
    if (added)
        entries[m.index] = std::make_unique<PartyCliSearchEntry>();
    // An existing entry is overwritten in place, so its object stays the same across updates.
    PartyCliSearchEntry& e = *entries[m.index];
    e.entryIndex = m.index;
    e.value1 = m.value1;
    e.value2 = m.value2;
    e.value3a = m.value3a;
    e.value3b = m.value3b;
    e.value4 = m.value4;
    e.value5 = m.value5;
    StrCopy(e.name, m.name, PARTY_SEARCH_NAME_MAX + 1);
    StrCopy(e.text, m.text, PARTY_SEARCH_TEXT_MAX + 1);
    e.value6 = m.value6;
    e.value7 = m.value7;
    e.value8 = m.value8;
    e.value9 = m.value9;
    PartyCliSearchEntry copy = e;
    if (added) {
        PartyBroadcast(UI_MSG_SEARCH_ENTRY_ADDED, &copy);
    } else {
        // A mask of 0 goes with a full rewrite of the entry. The partial updates send nonzero
        // masks: 1 from OnSearchValue3, and 2, 4 or both from OnSearchValues45.
        PartyCliSearchChangedMsg msg{m.index, 0};
        PartyBroadcast(UI_MSG_SEARCH_ENTRY_CHANGED, &msg);
    }
    return 1;
}

int OnSearchValue3(const void* record, void*) {
    const auto m = PartyRecvSearchValue3Decode(record);
    if (!EntryExists(m.index))
        return 1;
    // EntryExists has just shown that the slot is within range and not null, which makes this
    // dereference valid.
    PartyCliSearchEntry& e = *PartyState().search.entries[m.index];
    e.value3a = m.a;
    e.value3b = m.b;
    PartyCliSearchChangedMsg msg{m.index, 1};
    PartyBroadcast(UI_MSG_SEARCH_ENTRY_CHANGED, &msg);
    return 1;
}

int OnSearchValues45(const void* record, void*) {
    const auto m = PartyRecvSearchValues45Decode(record);
    if (!EntryExists(m.index))
        return 1;
    PartyCliSearchEntry& e = *PartyState().search.entries[m.index];
    // Collects which values really changed: 4 for value4, 2 for value5. If both differ the mask is
    // 6; if neither does it stays 0 and nothing is broadcast.
    uint32_t mask = 0;
    if (e.value4 != m.a) {
        e.value4 = m.a;
        mask |= 4;
    }
    if (e.value5 != m.b) {
        e.value5 = m.b;
        mask |= 2;
    }
    if (mask) {
        PartyCliSearchChangedMsg msg{m.index, mask};
        PartyBroadcast(UI_MSG_SEARCH_ENTRY_CHANGED, &msg);
    }
    return 1;
}

int OnSearchRemove(const void* record, void*) {
    const auto m = PartyRecvSearchRemoveDecode(record);
    PartySearch& s = PartyState().search;
    if (!EntryExists(m.index))
        return Drop(m.id, "no such search entry"), 1;
    uint32_t index = m.index;
    // Marks are cleared and announced while the entry still exists, so listeners can still look it
    // up. Without this, a later entry given the same index would inherit the marks.
    if (Bit(s.marksTo, index) || Bit(s.marksFrom, index)) {
        SetBit(s.marksTo, index, false);
        SetBit(s.marksFrom, index, false);
        PartyBroadcast(UI_MSG_SEARCH_MARK_CLEARED, &index);
    }
    s.entries[index].reset();
    PartyBroadcast(UI_MSG_SEARCH_ENTRY_REMOVED, &index);
    return 1;
}

// Stores a mark by its direction as seen from the own entry. With own entry 4, a mark from 4 to 9
// sets marksTo[9], and one from 9 to 4 sets marksFrom[9]. Marks between two other entries are
// ignored, as are those naming an entry not held.
int Mark(uint32_t from, uint32_t to, bool on) {
    PartySearch& s = PartyState().search;
    if (!EntryExists(from) || !EntryExists(to))
        return 1;
    if (from == s.ownEntry) {
        SetBit(s.marksTo, to, on);
        PartyBroadcast(on ? UI_MSG_SEARCH_MARK_TO : UI_MSG_SEARCH_MARK_CLEARED, &to);
    } else if (to == s.ownEntry) {
        SetBit(s.marksFrom, from, on);
        PartyBroadcast(on ? UI_MSG_SEARCH_MARK_FROM : UI_MSG_SEARCH_MARK_CLEARED, &from);
    }
    return 1;
}

int OnMarkAdd(const void* record, void*) {
    const auto m = PartyRecvMarkAddDecode(record);
    return Mark(m.from, m.to, true);
}

int OnMarkRemove(const void* record, void*) {
    const auto m = PartyRecvMarkRemoveDecode(record);
    return Mark(m.from, m.to, false);
}

}  // namespace

// Maps a message id to its handler, or null for an id this module does not handle. A new message
// needs a case here besides its decoder.
MsgHandler PartyMsgHandler(uint32_t id) {
    switch (id) {
    case PARTY_SMSG_OWN: return OnOwn;
    case PARTY_SMSG_BATTLE: return OnBattle;
    case PARTY_SMSG_BATTLES_CLEAR: return OnBattlesClear;
    case PARTY_SMSG_BATTLE_QUIET: return OnBattleQuiet;
    case PARTY_SMSG_BATTLES_CHANGED: return OnBattlesChanged;
    case PARTY_SMSG_BATTLE_REMOVE: return OnBattleRemove;
    case PARTY_SMSG_START_RESULT: return OnStartResult;
    case PARTY_SMSG_BUILD_ON: return OnBuildOn;
    case PARTY_SMSG_BUILD_OFF: return OnBuildOff;
    case PARTY_SMSG_NOTICE: return OnNotice;
    case PARTY_SMSG_REFUSED: return OnRefused;
    case PARTY_SMSG_SERVER_WORD: return OnServerWord;
    case PARTY_SMSG_ALT_MISSION_BITS: return OnAltMissionBits;
    case PARTY_SMSG_HENCHMAN_ADD: return OnHenchmanAdd;
    case PARTY_SMSG_HENCHMAN_REMOVE: return OnHenchmanRemove;
    case PARTY_SMSG_HENCHMEN_CLEAR: return OnHenchmenClear;
    case PARTY_SMSG_HERO_ADD: return OnHeroAdd;
    case PARTY_SMSG_HERO_REMOVE: return OnHeroRemove;
    case PARTY_SMSG_LIST_B_ADD: return OnListBAdd;
    case PARTY_SMSG_LIST_A_ADD: return OnListAAdd;
    case PARTY_SMSG_LIST_B_REMOVE1: return OnListBRemove1;
    case PARTY_SMSG_LIST_A_REMOVE0: return OnListARemove0;
    case PARTY_SMSG_LIST_A_REMOVE2: return OnListARemove2;
    case PARTY_SMSG_LIST_B_REMOVE3: return OnListBRemove3;
    case PARTY_SMSG_MAY_ACT: return OnMayAct;
    case PARTY_SMSG_PLAYER_ADD: return OnPlayerAdd;
    case PARTY_SMSG_PLAYER_FLAG2_CLEAR: return OnPlayerFlag2Clear;
    case PARTY_SMSG_PLAYER_FLAG2_SET: return OnPlayerFlag2Set;
    case PARTY_SMSG_PLAYER_FLAG0_SET: return OnPlayerFlag0Set;
    case PARTY_SMSG_PLAYER_FLAG0_CLEAR: return OnPlayerFlag0Clear;
    case PARTY_SMSG_PLAYER_REMOVE: return OnPlayerRemove;
    case PARTY_SMSG_PLAYER_FLAG1: return OnPlayerFlag1;
    case PARTY_SMSG_BUILD_START: return OnBuildStart;
    case PARTY_SMSG_BUILD_END: return OnBuildEnd;
    case PARTY_SMSG_FLAG8: return OnFlag8;
    case PARTY_SMSG_170_RESULT: return On170Result;
    case PARTY_SMSG_LIST_TABLE: return OnListTable;
    case PARTY_SMSG_FLAG5: return OnFlag5;
    case PARTY_SMSG_STATE: return OnState;
    case PARTY_SMSG_VALUE: return OnValue;
    case PARTY_SMSG_MARK_ADD: return OnMarkAdd;
    case PARTY_SMSG_MARK_REMOVE: return OnMarkRemove;
    case PARTY_SMSG_SEARCH_ENTRY: return OnSearchEntry;
    case PARTY_SMSG_SEARCH_OWN: return OnSearchOwn;
    case PARTY_SMSG_SEARCH_REMOVE: return OnSearchRemove;
    case PARTY_SMSG_SEARCH_VALUE3: return OnSearchValue3;
    case PARTY_SMSG_SEARCH_VALUES45: return OnSearchValues45;
    case PARTY_SMSG_RESULT: return OnResult;
    case PARTY_SMSG_RESULT_TEXT: return OnResultText;
    case PARTY_SMSG_RESULT_INDEX: return OnResultIndex;
    case PARTY_SMSG_TEXT_INDEX: return OnTextIndex;
    default: return nullptr;
    }
}

void PartyMsgRegister() {
    // Hands the channel the send and receive tables together with the lookup above, through which
    // it gets the handlers.
    MsgChannelRegisterModule(PARTY_MSG_CHANNEL, PartyMsgSendTable(), PartyMsgRecvTable(), PartyMsgHandler);
}

// ---- Members the character client reports

void PartyCliAddMinion(uint32_t party, uint32_t agentId) {
    // Unlike the server handlers, this creates the party when it is not held, since a minion may
    // be reported before its party is built. OnBuildEnd then fills that same record and keeps the
    // minions.
    PartyContext& p = PartyState();
    PartyRecord* r = PartyFind(party);
    if (!r) {
        // A record is made only for a real id: PARTY_OWN stands for whichever party is the own
        // one, and ids from PARTY_ID_LIMIT up would grow the vector without need.
        if (party == PARTY_OWN || party >= PARTY_ID_LIMIT)
            return;
        if (p.parties.size() <= party)
            p.parties.resize(size_t(party) + 1);
        p.parties[party] = std::make_unique<PartyRecord>();
        p.parties[party]->partyId = party;
        r = p.parties[party].get();
    }
    // A minion reported twice is kept once, and the repeat is neither broadcast nor logged.
    if (std::find(r->minions.begin(), r->minions.end(), agentId) != r->minions.end())
        return;
    if (r->minions.size() >= MEMBER_LIMIT)
        return;
    r->rosterStale = true;
    r->minions.push_back(agentId);
    PartyCliAgentMsg msg{PartyUiId(r), agentId};
    PartyBroadcast(UI_MSG_PARTY_MINION_ADDED, &msg);
    PartyRefreshAgent(agentId);
}

void PartyCliRemoveMinion(uint32_t party, uint32_t agentId) {
    PartyRecord* r = PartyFind(party);
    if (!r)
        return;
    const auto it = std::find(r->minions.begin(), r->minions.end(), agentId);
    if (it != r->minions.end()) {
        r->minions.erase(it);
        r->rosterStale = true;
        PartyCliAgentMsg msg{PartyUiId(r), agentId};
        PartyBroadcast(UI_MSG_PARTY_MINION_REMOVED, &msg);
    }
    // The agent is refreshed whether or not it was listed, but not when the party itself is
    // unknown.
    PartyRefreshAgent(agentId);
}

void PartyCliSetPlayerMark(uint32_t playerId, uint32_t mark) {
    PartyContext& p = PartyState();
    // Marks exist only for the own party, because p.marks holds indexes into its players.
    if (!p.own)
        return;
    uint32_t index = 0;
    if (!PartyCliFindPlayer(PARTY_OWN, playerId, &index) || index >= p.own->players.size())
        return;
    PartyCliPlayer& player = p.own->players[index];
    // The old mark decides whether the player has an entry in p.marks to take out, so it is read
    // before being overwritten.
    const uint32_t old = player.mark;
    player.mark = mark;
    bool clearedNewest = false;
    if (old) {
        // p.marks is ordered from oldest to newest. Taking the old entry out before adding a new
        // one keeps each player in it once and moves a player marked again to the end.
        const auto it = std::find(p.marks.begin(), p.marks.end(), index);
        if (it != p.marks.end()) {
            // Must be worked out before the erase, which invalidates the iterator.
            clearedNewest = it + 1 == p.marks.end();
            p.marks.erase(it);
        }
    }
    if (mark)
        p.marks.push_back(index);
    PartyCliMarkMsg msg{};
    // Setting a mark sends the player and mark with 0 third; clearing sends the player's id third,
    // with zeros before it unless another mark takes the front.
    if (mark) {
        msg = {playerId, mark, 0};
    } else {
        msg = {0, 0, playerId};
        // When the newest mark goes, the one set before it becomes the front. With marks {2, 0,
        // 1}, clearing player 1 leaves {2, 0} and reports player 0 with its mark; clearing player
        // 2 instead leaves the front as it was, and the front fields stay 0.
        if (clearedNewest && !p.marks.empty() && p.marks.back() < p.own->players.size()) {
            const PartyCliPlayer& front = p.own->players[p.marks.back()];
            msg.frontPlayerId = front.playerId;
            msg.frontMark = front.mark;
        }
    }
    PartyBroadcast(UI_MSG_PARTY_MARK, &msg);
}
