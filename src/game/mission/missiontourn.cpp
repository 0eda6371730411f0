// Tournaments: the tables, registrations, rounds and the notice, and their
// messages.
#include "game/mission/missiontourn.h"

#include "base/rtl/context/clienttime.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/const/timetext.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionui.h"
#include "game/party/partycli.h"

#include <iterator>
#include <cstring>

namespace {

// Keeps tournaments, the player's registrations and the parties of each round from server
// messages, and tells the windows about changes. Two tables allow a batch to be built out of
// sight: handlers write to the filling table and queries read the shown one, which are the same
// table outside a batch. Registrations are a single list without such a copy. Party messages
// collect in pendingParties until a round message claims them. Many of the changes end in
// MissionCliRefreshTournamentNotice, which picks the registered tournament with the least time
// left and broadcasts a notice for it.
constexpr uint32_t ROUND_FRESH_MS = 2000;
constexpr uint32_t ROUND_STALE_MS = 60001;
constexpr uint32_t NOTICE_STATES = 0x1FD2;   // states 1, 4, 6 to 12
constexpr uint32_t MAP_TYPE_TOURN_TYPE1 = 4;
constexpr uint32_t MAP_TYPE_TOURN_TYPE0 = 15;
constexpr TextStringId TEXT_NOTICE_READY = 63053;
constexpr TextStringId TEXT_NOTICE_BUSY = 59885;
constexpr TextStringId TEXT_NOTICE_JOIN = 61782;
constexpr TextStringId TEXT_NOTICE_PERIOD3 = 59901;
constexpr TextStringId TEXT_NOTICE_PERIOD1 = 59884;

MissionTournState& Tourn() { return MissionCliGetContext()->services.tourn; }
// There is no separate batch flag; the two indexes differ exactly while a batch is open.
bool IsBatching(const MissionTournState& t) { return t.shown != t.filling; }
MissionTournTable& Shown() { return Tourn().tables[Tourn().shown]; }
MissionTournTable& Filling() { return Tourn().tables[Tourn().filling]; }

MissionTournament* Find(MissionTournTable& table, uint32_t id) {
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second.get();
}

// Copies at most N - 1 units and stops at a zero unit or at the end of the source field, so the
// result is terminated even if the source is not.
template <size_t N>
void CopyName(char16_t (&dst)[N], const char16_t* src, uint32_t room) {
    uint32_t k = 0;
    for (; k + 1 < N && k < room && src[k]; ++k)
        dst[k] = src[k];
    dst[k] = 0;
}

// Silent during a batch, since the shown table has not changed yet; OnBatchEnd makes one broadcast
// for the whole batch.
void Announce() {
    if (!IsBatching(Tourn()))
        FrameBroadcastMsg(UI_MSG_TOURNAMENTS_SHOWN, nullptr, nullptr);
}

void Changed() { FrameBroadcastMsg(UI_MSG_TOURNAMENTS_CHANGED, nullptr, nullptr); }

// Removes one entry at most. The kind counts only when compareKind is set, and even then a kind of
// 0 matches any entry.
void RemoveFirstRegistration(uint32_t tournament, uint32_t kind, bool compareKind) {
    auto& regs = Tourn().registrations;
    for (size_t k = 0; k < regs.size(); ++k) {
        if (regs[k].tournament != tournament || (compareKind && kind && regs[k].kind != kind))
            continue;
        // The last entry takes the freed place.
        regs[k] = regs.back();
        regs.pop_back();
        return;
    }
}

const MissionTournRegistration* FirstRegistration(uint32_t tournament) {
    for (const MissionTournRegistration& r : Tourn().registrations)
        if (r.tournament == tournament)
            return &r;
    return nullptr;
}

// 0 (no tournament town) when there is no map.
uint32_t CurrentMapType() { return MissionCliGetMissionType(); }

// The time a tournament has until its next event, as text.
const char16_t* TimeText(uint32_t seconds) { return ConstTimeDurationText(seconds); }

// Serves both the add and the replace message, which share these field names. It builds a new
// record without rounds and stores it under its id, replacing what was there.
template <class TMsg>
void AddTournament(const TMsg& msg) {
    auto t = std::make_unique<MissionTournament>();
    MissionTournRecord& r = t->record;
    r.id = msg.tournament;
    r.type = msg.type;
    r.nameText = msg.nameText;
    r.value4 = msg.value4;
    r.time1 = msg.time1;
    r.time2 = msg.time2;
    r.duration = msg.duration;
    r.value9 = msg.value9;
    r.value10 = msg.value10;
    r.value11 = msg.value11;
    r.value12 = msg.value12;
    r.value13 = msg.value13;
    r.value14 = msg.value14;
    r.value15 = msg.value15;
    r.value16 = msg.value16;
    r.value17 = msg.value17;
    r.value18 = msg.value18;
    r.value19 = msg.value19;
    r.value21 = msg.value21;
    r.value20 = msg.value20;
    r.value22 = msg.value22;
    r.period = msg.period;
    // Turns the server's elapsed seconds into a local start time. At local second 1000 with 40
    // elapsed the base is 960, so a duration of 100 ends at 1060.
    t->baseTime = TimeGetSeconds() - msg.elapsed;
    Filling()[msg.tournament] = std::move(t);
    Announce();
    MissionCliRefreshTournamentNotice();
}

// Opens a batch in the table that is not shown, so windows keep reading the old tournaments until
// the end message. Registrations are emptied at once and refill as messages arrive.
int OnBatchBegin(const void*, void*) {
    MissionTournState& t = Tourn();
    if (!MISSION_SERVER_CHECK(!IsBatching(t), MISSION_RECV_TOURN_BATCH_BEGIN))
        return 1;
    t.filling = 1 - t.shown;
    t.tables[t.filling].clear();
    t.registrations.clear();
    return 1;
}

int OnBatchEnd(const void*, void*) {
    MissionTournState& t = Tourn();
    if (!MISSION_SERVER_CHECK(IsBatching(t), MISSION_RECV_TOURN_BATCH_END))
        return 1;
    // Clear the old table before the switch; afterwards the same index would name the new one.
    // Record pointers taken from the old table end here.
    t.tables[t.shown].clear();
    t.shown = t.filling;
    Changed();
    FrameBroadcastMsg(UI_MSG_TOURNAMENTS_SHOWN, nullptr, nullptr);
    // Refreshes were skipped while the batch was open, so the notice is worked out now, after the
    // switch.
    MissionCliRefreshTournamentNotice();
    return 1;
}

int OnAdd(const void* record, void*) {
    const MissionRecvTournAdd msg = MissionRecvTournAddDecode(record);
    // The id ~0u is refused because MissionCliNextTournament continues at id + 1, which would wrap
    // to 0 and start the walk over.
    if (!MISSION_SERVER_CHECK(msg.tournament != ~0u, msg.id) ||
        !MISSION_SERVER_CHECK(msg.nameText < TEXT_STRING_COUNT, msg.id))
        return 1;
    AddTournament(msg);
    return 1;
}

// The tournament must already be in the filling table. Its rounds go with the old record, while
// its registrations stay.
int OnReplace(const void* record, void*) {
    const MissionRecvTournReplace msg = MissionRecvTournReplaceDecode(record);
    if (!MISSION_SERVER_CHECK(Find(Filling(), msg.tournament), msg.id) ||
        !MISSION_SERVER_CHECK(msg.nameText < TEXT_STRING_COUNT, msg.id))
        return 1;
    Filling().erase(msg.tournament);
    AddTournament(msg);
    return 1;
}

int OnRemove(const void* record, void*) {
    const MissionRecvTournRemove msg = MissionRecvTournRemoveDecode(record);
    if (!MISSION_SERVER_CHECK(Find(Filling(), msg.tournament), msg.id))
        return 1;
    // Drops the first registration of the tournament, whatever its kind.
    RemoveFirstRegistration(msg.tournament, 0, false);
    Filling().erase(msg.tournament);
    Announce();
    return 1;
}

// Keeps the tournament itself but forgets its rounds and its first registration, then works out
// the notice again because that registration may have been the one behind it.
int OnClearRounds(const void* record, void*) {
    const MissionRecvTournClearRounds msg = MissionRecvTournClearRoundsDecode(record);
    MissionTournament* t = Find(Filling(), msg.tournament);
    if (!MISSION_SERVER_CHECK(t, msg.id))
        return 1;
    t->rounds.clear();
    RemoveFirstRegistration(msg.tournament, 0, false);
    Announce();
    MissionCliRefreshTournamentNotice();
    return 1;
}

int OnRegAdd(const void* record, void*) {
    const MissionRecvTournRegAdd& msg = *static_cast<const MissionRecvTournRegAdd*>(record);
    MissionTournRegistration r{};
    r.tournament = msg.tournament;
    r.kind = msg.kind;
    r.state = msg.state;
    CopyName(r.name, msg.name, 64);
    Tourn().registrations.push_back(r);
    Changed();
    MissionCliRefreshTournamentNotice();
    return 1;
}

int OnRegRemove(const void* record, void*) {
    const MissionRecvTournRegRemove msg = MissionRecvTournRegRemoveDecode(record);
    auto& regs = Tourn().registrations;
    const size_t before = regs.size();
    RemoveFirstRegistration(msg.tournament, msg.kind, true);
    // The removal reports nothing back, so the size shows whether an entry matched. Without a
    // match the windows are left alone.
    if (regs.size() != before) {
        Changed();
        MissionCliRefreshTournamentNotice();
    }
    return 1;
}

// Updates the first registration of the tournament and stops there. If there is none, the message
// has no effect and no entry is created.
int OnRegUpdate(const void* record, void*) {
    const MissionRecvTournRegUpdate& msg = *static_cast<const MissionRecvTournRegUpdate*>(record);
    for (MissionTournRegistration& r : Tourn().registrations) {
        if (r.tournament != msg.tournament)
            continue;
        r.kind = msg.kind;
        r.state = msg.state;
        CopyName(r.name, msg.name, 64);
        Changed();
        MissionCliRefreshTournamentNotice();
        break;
    }
    return 1;
}

// The message names no tournament or round. The party waits in pendingParties and belongs to the
// next round message, so the order of arrival matters.
int OnParty(const void* record, void*) {
    const MissionRecvTournParty& msg = *static_cast<const MissionRecvTournParty*>(record);
    auto p = std::make_unique<MissionTournParty>();
    std::memset(p.get(), 0, sizeof *p);
    p->key = msg.key;
    CopyName(p->name, msg.name, 64);
    CopyName(p->tag, msg.tag, 6);
    // The 16-bit value 0xFFFF becomes -1 in the signed field; other values are kept as they are.
    p->value4 = msg.value4 == 0xFFFF ? -1 : int32_t(msg.value4);
    p->value5 = msg.value5;
    p->value6 = msg.value6;
    p->value7 = msg.value7;
    p->value8 = msg.value8;
    p->value10 = msg.value10;
    p->value9 = msg.value9;
    p->value11 = msg.value11;
    p->value12 = msg.value12;
    p->value13 = msg.value13;
    p->value14 = msg.value14;
    p->value16 = msg.value16;
    p->value15 = msg.value15;
    p->value17 = msg.value17;
    p->value18 = msg.value18;
    p->value19 = msg.value19;
    p->value20 = msg.value20;
    Tourn().pendingParties.push_back(std::move(p));
    return 1;
}

int OnRound(const void* record, void*) {
    const MissionRecvTournRound msg = MissionRecvTournRoundDecode(record);
    MissionTournState& state = Tourn();
    MissionTournament* t = Find(Filling(), msg.tournament);
    if (!t) {
        // The waiting parties were meant for this unknown tournament. Left in place they would be
        // added to the next round that arrives.
        state.pendingParties.clear();
        return 1;
    }
    // Creates the round on first sight and otherwise reuses it. Its party list is replaced below,
    // which frees the earlier party records.
    MissionTournRound& round = t->rounds[msg.round];
    // MissionCliRequestTournamentRound measures the age of the data from this tick.
    round.time = TimeGetMs();
    round.state = msg.state;
    round.parties = std::move(state.pendingParties);
    state.pendingParties.clear();
    for (uint32_t k = 0; k < round.parties.size(); ++k)
        round.parties[k]->position = k + 1;
    UiMsgTournamentRound r{msg.tournament, msg.round};
    FrameBroadcastMsg(UI_MSG_TOURNAMENT_ROUND, &r, nullptr);
    return 1;
}

const MissionTournRound* ShownRound(uint32_t tournament, uint32_t round) {
    const MissionTournament* t = Find(Shown(), tournament);
    if (!t)
        return nullptr;
    const auto it = t->rounds.find(round);
    return it == t->rounds.end() ? nullptr : &it->second;
}

const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_TOURN_BATCH_BEGIN, OnBatchBegin},   {MISSION_RECV_TOURN_BATCH_END, OnBatchEnd},
    {MISSION_RECV_TOURN_ADD, OnAdd},                  {MISSION_RECV_TOURN_REMOVE, OnRemove},
    {MISSION_RECV_TOURN_CLEAR_ROUNDS, OnClearRounds}, {MISSION_RECV_TOURN_REPLACE, OnReplace},
    {MISSION_RECV_TOURN_REG_ADD, OnRegAdd},           {MISSION_RECV_TOURN_REG_REMOVE, OnRegRemove},
    {MISSION_RECV_TOURN_REG_UPDATE, OnRegUpdate},     {MISSION_RECV_TOURN_PARTY, OnParty},
    {MISSION_RECV_TOURN_ROUND, OnRound},
};

}  // namespace

MissionHandlerList MissionCliTournHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

// Setting both indexes to 0 also ends an open batch, so the next begin message is accepted.
void MissionCliResetTourn(MissionServicesState* state) {
    MissionTournState& t = state->tourn;
    t.tables[0].clear();
    t.tables[1].clear();
    t.shown = t.filling = 0;
    t.flags = 0;
    t.registrations.clear();
    t.pendingParties.clear();
}

const MissionTournRecord* MissionCliGetTournament(uint32_t id) {
    const MissionTournament* t = Find(Shown(), id);
    return t ? &t->record : nullptr;
}

// Walks the shown table in rising id order. Start with *index at 0 and pass the same variable
// again until null comes back; lower_bound makes gaps between ids harmless.
const MissionTournRecord* MissionCliNextTournament(uint32_t* index) {
    MissionTournTable& table = Shown();
    const auto it = table.lower_bound(*index);
    if (it == table.end())
        return nullptr;
    *index = it->first + 1;   // ids below ~0u only (the messages are checked)
    return &it->second->record;
}

uint32_t MissionCliGetTournamentCount() { return uint32_t(Shown().size()); }

// A result of 0 can mean no registration or one whose kind is 0.
uint32_t MissionCliGetRegistrationKind(uint32_t tournament) {
    const MissionTournRegistration* r = FirstRegistration(tournament);
    return r ? r->kind : 0;
}

const MissionTournParty* MissionCliGetRoundParty(uint32_t tournament, uint32_t round, uint32_t index) {
    const MissionTournRound* r = ShownRound(tournament, round);
    return r && index < r->parties.size() ? r->parties[index].get() : nullptr;
}

uint32_t MissionCliGetRoundPartyCount(uint32_t tournament, uint32_t round) {
    const MissionTournRound* r = ShownRound(tournament, round);
    return r ? uint32_t(r->parties.size()) : 0;
}

// Returns the age in ms when the data is recent enough to use without asking, and 0 when a request
// was sent or the tournament is unknown.
uint32_t MissionCliRequestTournamentRound(uint32_t tournament, uint32_t round) {
    MissionTournament* t = Find(Shown(), tournament);
    if (!t)
        return 0;
    const uint32_t now = TimeGetMs();
    uint32_t state = 0;
    if (const auto it = t->rounds.find(round); it != t->rounds.end()) {
        MissionTournRound& r = it->second;
        const uint32_t since = now - r.time;
        // A round that arrived 1500 ms ago gives 1500 and sends nothing. A tick of 0 counts as no
        // time at all and leads to a request.
        if (r.time && since < ROUND_FRESH_MS)
            return since;
        // Passes on the state already held if it is under 60001 ms old, otherwise 0. At 5000 ms
        // the held state is sent, at 70000 ms a 0.
        state = since >= ROUND_STALE_MS ? 0 : r.state;
        // Stamping the request as well holds back repeated calls for the next two seconds while
        // the answer is on its way. A round not in the table has no stamp and is asked for on each
        // call.
        r.time = now;
    }
    MissionSendTournamentRound msg{};
    msg.tournament = tournament;
    msg.round = round;
    msg.state = state;
    MissionCliSend(msg);
    return 0;
}

void MissionCliRefreshTournamentNotice() {
    MissionTournState& state = Tourn();
    const uint32_t mapType = CurrentMapType();
    // During a batch, with no tournaments, or on another map type it returns without a broadcast
    // and leaves the shown flag as it is.
    if (IsBatching(state) || Shown().empty() || (mapType != MAP_TYPE_TOURN_TYPE1 && mapType != MAP_TYPE_TOURN_TYPE0))
        return;
    uint32_t best = ~0u;
    const char16_t* text = nullptr;
    uint32_t kind = 0, id = 0;
    const uint32_t now = TimeGetSeconds();
    for (const auto& [tid, t] : Shown()) {
        const MissionTournRegistration* r = FirstRegistration(tid);
        if (!r)
            continue;
        const MissionTournRecord& rec = t->record;
        // Type 1 tournaments need map type 4 and type 0 needs map type 15. Other types pass on
        // both maps.
        if ((rec.type == 1 && mapType != MAP_TYPE_TOURN_TYPE1) || (rec.type == 0 && mapType != MAP_TYPE_TOURN_TYPE0))
            continue;
        const uint32_t end = t->baseTime + rec.duration;
        // The signed view of the difference gives 0 once the end has passed: an end of 90 at
        // second 100 yields -10, not a huge remaining time.
        const uint32_t remaining = int32_t(end - now) > 0 ? end - now : 0;
        // On equal times the tournament met first stays. The test for 32 must precede the shift,
        // which is undefined for a count that large.
        if (remaining >= best || r->state >= 32 || !((1u << r->state) & NOTICE_STATES))
            continue;
        const char16_t* name = TextEncodeId(rec.nameText);
        const char16_t* found = nullptr;
        // Kind 4 is the default; only period 2 can change it, to 5 or 6.
        uint32_t foundKind = 4;
        switch (rec.period) {
            case 2: {
                TextStringId textId = TEXT_NOTICE_READY;
                // State 1 keeps the ready text and kind 4 without looking at the party. Other
                // accepted states choose text and kind by PartyCliIsBusy.
                if (r->state != 1) {
                    if (PartyCliIsBusy()) {
                        textId = TEXT_NOTICE_BUSY;
                        foundKind = PartyCliGetPartyState() && PartyCliTestFlag7() ? 6 : 4;
                    } else {
                        textId = TEXT_NOTICE_JOIN;
                        foundKind = 5;
                    }
                }
                found = TextEncode(textId, TEXT_PARAM_NUMBER_FIRST, rec.value11, TEXT_PARAM_NUMBER_FIRST + 1,
                                   rec.value13, TEXT_PARAM_SEGMENT_FIRST, name, TEXT_PARAM_LITERAL_FIRST,
                                   MissionCliLiteral(r->name).c_str(),
                                   TEXT_PARAM_SEGMENT_FIRST + 1, TimeText(remaining), 0);
                break;
            }
            case 3:
                found = TextEncode(TEXT_NOTICE_PERIOD3, TEXT_PARAM_SEGMENT_FIRST, name, TEXT_PARAM_SEGMENT_FIRST + 1,
                                   TimeText(remaining), TEXT_PARAM_NUMBER_FIRST, rec.value11,
                                   TEXT_PARAM_NUMBER_FIRST + 1, rec.value13, 0);
                break;
            case 1: found = TextEncode(TEXT_NOTICE_PERIOD1, TEXT_PARAM_SEGMENT_FIRST, name, 0); break;
            default: break;
        }
        // A period other than 1, 2 or 3 has no text. Skipping it before best is updated keeps it
        // from hiding a later tournament that has one.
        if (!found)
            continue;
        best = remaining;
        text = found;
        kind = foundKind;
        id = tid;
    }
    if (text) {
        UiMsgTournamentNotice notice{text, kind, id, best};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        // Remembers that a notice is out, so that the branch below can withdraw it later.
        state.flags |= MISSION_TOURN_NOTICE_SHOWN;
    } else if (state.flags & MISSION_TOURN_NOTICE_SHOWN) {
        // An empty notice with a null text withdraws the last one. It goes out once, because the
        // flag is cleared right after.
        UiMsgTournamentNotice notice{};
        FrameBroadcastMsg(UI_MSG_TOURNAMENT_NOTICE, &notice, nullptr);
        state.flags &= ~MISSION_TOURN_NOTICE_SHOWN;
    }
}
