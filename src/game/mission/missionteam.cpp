// The team table, the score entries and the observable games, and their
// messages.
#include "game/mission/missionteam.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionui.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes server messages about a mission's parties, scores and observable games, keeps them in the
// context's services state, and answers queries on them. The handlers listed in s_handlers write
// that state and the MissionCli functions read it. Party records belong to byPartyId, while
// byToken holds plain pointers to them in arrival order, so a party must be added before account
// or guild data can attach to it. A score slot holds a start tick while its timer runs and an
// elapsed time while it is stopped. Observable games gather in a pending list and become visible
// together when the done message arrives.
constexpr uint32_t OBSERVE_REFRESH_MS = 15000;
constexpr TextStringId TEXT_PARTY_UNKNOWN = 3;
constexpr TextStringId TEXT_PARTY_ACCOUNT = 8;
constexpr TextStringId TEXT_PARTY_GUILD = 2654;
constexpr TextStringId TEXT_PARTY_OTHER = 2656;

MissionServicesState& State() { return MissionCliGetContext()->services; }

// The (game) calls are the game windows'; outside a game map they are a
// fault of the caller.
MissionTeamState& GameTeams() {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context->mapKind == MISSION_MAP_GAME);
    return context->services.teams;
}

// The map owns the record through a unique_ptr, so the returned pointer survives later additions
// and ends when the team state is reset.
MissionTeamParty* Find(MissionTeamState& teams, uint32_t party) {
    const auto it = teams.byPartyId.find(party);
    return it == teams.byPartyId.end() ? nullptr : it->second.get();
}

// Stops at the first of three limits: a full destination, the end of the source field, or a zero
// unit. One unit is kept back for the terminator, so "TAGXX" copied into the five-unit tag becomes
// "TAGX".
template <size_t N>
void CopyName(char16_t (&dst)[N], const char16_t* src, uint32_t chars) {
    uint32_t k = 0;
    for (; k + 1 < N && k < chars && src[k]; ++k)
        dst[k] = src[k];
    dst[k] = 0;
}

// The room limit matters because a text that fills its field has no terminator to stop at.
std::u16string Text(const char16_t* units, uint32_t room) {
    uint32_t n = 0;
    while (n < room && units[n])
        ++n;
    return std::u16string(units, n);
}

// A party id that is already known is rejected and the first record stays as it was. Like the
// other handlers here, it returns 1 even for a rejected message.
int OnPartyAdd(const void* record, void*) {
    const MissionRecvPartyAdd& msg = *static_cast<const MissionRecvPartyAdd*>(record);
    MissionTeamState& teams = State().teams;
    if (!MISSION_SERVER_CHECK(!Find(teams, msg.party), msg.id))
        return 1;
    auto party = std::make_unique<MissionTeamParty>();
    std::memset(party.get(), 0, sizeof *party);
    party->token = msg.token;
    party->partyId = msg.party;
    party->flags = msg.flags;
    party->team = msg.team;
    party->kind = msg.kind;
    CopyName(party->name, msg.name, 20);
    // This must come before the move below, which leaves the local pointer empty. The push order
    // is also what MissionCliGetTeamParty counts by.
    teams.byToken.emplace_back(msg.token, party.get());
    teams.byPartyId[msg.party] = std::move(party);
    ++teams.partyCount;
    return 1;
}

// The party must exist and carry the account flag. The two checks stand in this order because the
// second one reads through the pointer.
int OnPartyAccount(const void* record, void*) {
    const MissionRecvPartyAccount& msg = *static_cast<const MissionRecvPartyAccount*>(record);
    MissionTeamParty* party = Find(State().teams, msg.party);
    if (!MISSION_SERVER_CHECK(party, msg.id) ||
        !MISSION_SERVER_CHECK(party->flags & TEAM_PARTY_FLAG_ACCOUNT, msg.id))
        return 1;
    MissionTeamState& teams = State().teams;
    // The first message allocates the record and a repeated one overwrites it in place, so
    // pointers to it stay good. The accounts list owns it; the party merely points to it.
    if (!party->accountInfo) {
        teams.accounts.push_back(std::make_unique<MissionTeamAccount>());
        party->accountInfo = teams.accounts.back().get();
    }
    party->accountInfo->value1 = msg.value1;
    party->accountInfo->value2 = msg.value2;
    CopyName(party->accountInfo->name, msg.name, 20);
    return 1;
}

int OnPartyGuild(const void* record, void*) {
    const MissionRecvPartyGuild& msg = *static_cast<const MissionRecvPartyGuild*>(record);
    MissionTeamParty* party = Find(State().teams, msg.party);
    if (!MISSION_SERVER_CHECK(party, msg.id) || !MISSION_SERVER_CHECK(party->flags & TEAM_PARTY_FLAG_GUILD, msg.id))
        return 1;
    MissionTeamState& teams = State().teams;
    if (!party->guildInfo) {
        teams.guilds.push_back(std::make_unique<MissionTeamGuild>());
        party->guildInfo = teams.guilds.back().get();
    }
    MissionTeamGuild& guild = *party->guildInfo;
    guild.value1 = msg.value1;
    guild.value2 = msg.value2;
    // The message carries the emblem as separate fields. Their order here fixes the indexes that
    // callers of MissionCliGetPartyGuildInfo see, with emblem1 at index 0 and emblem7 at index 6.
    const uint32_t emblem[7] = {msg.emblem1, msg.emblem2, msg.emblem3, msg.emblem4,
                                msg.emblem5, msg.emblem6, msg.emblem7};
    std::memcpy(guild.emblem, emblem, sizeof emblem);
    CopyName(guild.name, msg.name, 32);
    CopyName(guild.tag, msg.tag, 6);
    return 1;
}

// Replaces the whole entry, so a repeated message for a running timer starts it again from this
// moment.
int OnScoreSet(const void* record, void*) {
    const MissionRecvScoreSet& msg = *static_cast<const MissionRecvScoreSet*>(record);
    auto& scores = State().scores;
    // Slots skipped by the growth hold null. If index 255 comes first there are 256 slots, 255 of
    // them empty, which is why readers go through Score.
    if (scores.size() <= msg.index)
        scores.resize(msg.index + 1);
    auto score = std::make_unique<MissionScore>();
    score->flags = msg.flags;
    score->duration = msg.duration;
    score->text1 = Text(msg.text1, 122);
    score->value2 = msg.value2;
    score->text2 = Text(msg.text2, 122);
    score->value3 = msg.value3;
    score->value4 = msg.value4;
    score->value5 = msg.value5;
    // From here on the stored flags differ from the message's flags by the running bit.
    if (score->flags & MISSION_SCORE_TIMER) {
        score->flags |= MISSION_SCORE_RUNNING;
        score->time = TimeGetMs();
    }
    scores[msg.index] = std::move(score);
    // The local pointer is empty after the move, so the texts for the broadcast are read from the
    // stored entry, which also keeps them alive during the call.
    const MissionScore& s = *scores[msg.index];
    // The message's own values, as the server sent them.
    UiMsgMissionScoreValues values{msg.flags, msg.duration, s.text1.c_str(), msg.value2,
                                   s.text2.c_str(), msg.value3, msg.value4, msg.value5};
    UiMsgMissionScoreSet set{msg.index, &values};
    FrameBroadcastMsg(UI_MSG_MISSION_SCORE_SET, &set, nullptr);
    return 1;
}

// Null covers both an index past the end and a slot that is empty or was removed.
MissionScore* Score(uint32_t index) {
    auto& scores = State().scores;
    return index < scores.size() ? scores[index].get() : nullptr;
}

// The slot is emptied rather than erased, so the other entries keep their indexes. The broadcast
// goes out even when there was no entry.
int OnScoreRemove(const void* record, void*) {
    const MissionRecvScoreRemove msg = MissionRecvScoreRemoveDecode(record);
    auto& scores = State().scores;
    if (msg.index < scores.size())
        scores[msg.index].reset();
    UiMsgMissionScoreRemoved removed{msg.index};
    FrameBroadcastMsg(UI_MSG_MISSION_SCORE_REMOVED, &removed, nullptr);
    return 1;
}

int OnScoreResume(const void* record, void*) {
    const MissionRecvScoreResume msg = MissionRecvScoreResumeDecode(record);
    MissionScore* score = Score(msg.index);
    if (score && (score->flags & MISSION_SCORE_TIMER) && !(score->flags & MISSION_SCORE_RUNNING)) {
        // Turns the elapsed time back into a start tick. With 500 ms run and a clock of 9000 it
        // stores 8500, so at 9200 the timer reads 700. Doing this to a running timer would corrupt
        // it, hence the flag test above.
        score->time = TimeGetMs() - score->time;
        score->flags |= MISSION_SCORE_RUNNING;
    }
    return 1;
}

int OnScoreStop(const void* record, void*) {
    const MissionRecvScoreStop msg = MissionRecvScoreStopDecode(record);
    MissionScore* score = Score(msg.index);
    constexpr uint32_t running = MISSION_SCORE_TIMER | MISSION_SCORE_RUNNING;
    // Both bits must be set, so a second stop does not replace the value that the first one froze.
    if (score && (score->flags & running) == running) {
        // The server's value replaces whatever was counted locally, and the field now means
        // elapsed time instead of a start tick.
        score->time = msg.value;
        score->flags &= ~MISSION_SCORE_RUNNING;
    }
    return 1;
}

int OnObserveEntry(const void* record, void*) {
    const MissionRecvObserveEntry& msg = *static_cast<const MissionRecvObserveEntry*>(record);
    auto item = std::make_unique<MissionObserveItem>();
    MissionObserveEntry& e = item->entry;
    std::memset(&e, 0, sizeof e);
    e.game = msg.game;
    e.value2 = msg.value2;
    e.value3 = msg.value3;
    e.value4 = msg.value4;
    e.value5 = msg.value5;
    e.value6 = msg.value6;
    // The record has room for two team blocks, so a larger count is cut to 2 before it bounds the
    // loop.
    e.teamCount = std::min<uint32_t>(msg.teamsCount, 2);
    for (uint32_t k = 0; k < e.teamCount; ++k) {
        const MissionObserveTeam& t = msg.teams[k];
        MissionObserveTeamBlock& b = e.teams[k];
        b.value = t.value;
        // Bit 0 goes to flagA and bit 1 to flagB, so flags of 2 give 0 and 1.
        b.flagA = t.flags & 1;
        b.flagB = t.flags >> 1 & 1;
        const uint32_t values[5] = {t.value3, t.value4, t.value5, t.value6, t.value7};
        std::memcpy(b.values, values, sizeof values);
        b.value16 = t.value16;
        b.value8 = t.value8;
        item->texts[k] = Text(t.text, 47);
        // The block points into the string held by the same item. The item lives on the heap, so
        // moving its unique_ptr between lists leaves this pointer valid.
        b.text = item->texts[k].c_str();
    }
    State().observe.pending.push_back(std::move(item));
    return 1;
}

int OnObserveDone(const void*, void*) {
    MissionObserveState& observe = State().observe;
    // This frees the previous list, so entry pointers handed out earlier end here. If nothing was
    // pending, the list becomes empty.
    observe.committed = std::move(observe.pending);
    observe.pending.clear();
    // The index holds plain pointers to the items just freed, so it is rebuilt before the
    // broadcast lets windows read the new list.
    observe.byGame.clear();
    for (const auto& item : observe.committed)
        observe.byGame.emplace(item->entry.game, item.get());   // the first of a key wins
    FrameBroadcastMsg(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
    return 1;
}

const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_PARTY_ADD, OnPartyAdd},         {MISSION_RECV_PARTY_ACCOUNT, OnPartyAccount},
    {MISSION_RECV_PARTY_GUILD, OnPartyGuild},     {MISSION_RECV_SCORE_SET, OnScoreSet},
    {MISSION_RECV_SCORE_REMOVE, OnScoreRemove},   {MISSION_RECV_SCORE_RESUME, OnScoreResume},
    {MISSION_RECV_SCORE_STOP, OnScoreStop},       {MISSION_RECV_OBSERVE_ENTRY, OnObserveEntry},
    {MISSION_RECV_OBSERVE_DONE, OnObserveDone},
};

}  // namespace

MissionHandlerList MissionCliTeamHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

// Owners and the plain pointers into them are dropped together. Setting the refresh tick to 0 lets
// the next refresh ask the server at once.
void MissionCliResetTeams(MissionServicesState* state) {
    state->teams = MissionTeamState{};
    state->scores.clear();
    state->observe.committed.clear();
    state->observe.byGame.clear();
    state->observe.pending.clear();
    state->lastObserveRefresh = 0;
}

uint32_t MissionCliGetPartyTeam(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    return p ? p->team : 0;
}

// The account name comes first, then the guild name with its tag, then the party's own name. An
// unknown party gets a fixed text rather than null.
const char16_t* MissionCliGetPartyName(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    if (!p)
        return TextEncodeId(TEXT_PARTY_UNKNOWN);
    // Until its account or guild arrives a party goes by its own name.
    if ((p->flags & TEAM_PARTY_FLAG_ACCOUNT) && p->accountInfo)
        return TextEncode(TEXT_PARTY_ACCOUNT, TEXT_PARAM_LITERAL_FIRST, MissionCliLiteral(p->accountInfo->name).c_str(), 0);
    if ((p->flags & TEAM_PARTY_FLAG_GUILD) && p->guildInfo)
        return TextEncode(TEXT_PARTY_GUILD, TEXT_PARAM_LITERAL_FIRST, MissionCliLiteral(p->guildInfo->name).c_str(),
                          TEXT_PARAM_LITERAL_FIRST + 1, MissionCliLiteral(p->guildInfo->tag).c_str(), 0);
    return TextEncode(TEXT_PARTY_OTHER, TEXT_PARAM_LITERAL_FIRST, MissionCliLiteral(p->name).c_str(), 0);
}

// The account flag decides before the guild flag. If the flagged record has not arrived yet the
// answer is 0, the same as for an unknown party.
uint32_t MissionCliGetPartyAccountValue(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    if (p && (p->flags & TEAM_PARTY_FLAG_ACCOUNT))
        return p->accountInfo ? p->accountInfo->value1 : 0;
    if (p && (p->flags & TEAM_PARTY_FLAG_GUILD))
        return p->guildInfo ? p->guildInfo->value1 : 0;
    return 0;
}

uint32_t MissionCliGetPartyAccountFlags(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    if (p && (p->flags & TEAM_PARTY_FLAG_ACCOUNT))
        return p->accountInfo ? p->accountInfo->value2 : 0;
    if (p && (p->flags & TEAM_PARTY_FLAG_GUILD))
        return p->guildInfo ? p->guildInfo->value2 : 0;
    return 0;
}

// The pointer leads into the stored guild record, so a later guild message changes the values
// behind it.
const uint32_t* MissionCliGetPartyGuildInfo(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    return p && (p->flags & TEAM_PARTY_FLAG_EMBLEM) && p->guildInfo ? p->guildInfo->emblem : nullptr;
}

uint32_t MissionCliGetPartyKind(uint32_t party) {
    const MissionTeamParty* p = Find(GameTeams(), party);
    return p ? p->kind : TEAM_PARTY_KIND_NONE;
}

uint32_t MissionCliGetPartyCount() { return GameTeams().partyCount; }

uint32_t MissionCliGetTeamParty(uint32_t token, uint32_t n) {
    // The && makes n count down on matching tokens alone. With tokens 77, 77, 88 a call for (77,
    // 1) passes the first party and returns the second.
    for (const auto& [t, party] : GameTeams().byToken)
        if (t == token && n-- == 0)
            return party->partyId;
    return 0;
}

// Appends without clearing the vector or removing duplicates.
void MissionCliGetTeamTokens(std::vector<uint32_t>* tokens) {
    for (const auto& [t, party] : GameTeams().byToken)
        tokens->push_back(t);
}

bool MissionCliValidateTeam(uint32_t token) { return MissionCliFindTeamParty(token) != nullptr; }

// Reads the state without the game map assertion, so this and MissionCliValidateTeam may be called
// on other maps.
const MissionTeamParty* MissionCliFindTeamParty(uint32_t token) {
    for (const auto& [t, party] : State().teams.byToken)
        if (t == token)
            return party;
    return nullptr;
}

uint32_t MissionCliGetScoreTime(uint32_t index) {
    const MissionScore* score = Score(index);
    if (!score || !(score->flags & MISSION_SCORE_TIMER))
        return 0;
    // The unsigned subtraction stays right when the millisecond clock wraps between the start and
    // now.
    const uint32_t elapsed = (score->flags & MISSION_SCORE_RUNNING) ? TimeGetMs() - score->time : score->time;
    if (!score->duration)
        return elapsed;
    // With a duration of 10000 and 3000 elapsed this gives 7000. The test comes first because the
    // subtraction would wrap to a huge value once the time is up.
    return elapsed >= score->duration ? 0 : score->duration - elapsed;
}

uint32_t MissionCliGetObserveCount() { return uint32_t(State().observe.committed.size()); }

// The pointer is good until the next done message or a reset replaces the list.
const MissionObserveEntry* MissionCliGetObserveEntry(uint32_t index) {
    const auto& committed = State().observe.committed;
    return index < committed.size() ? &committed[index]->entry : nullptr;
}

const MissionObserveEntry* MissionCliFindObserveGame(uint32_t game) {
    const auto& byGame = State().observe.byGame;
    const auto it = byGame.find(game);
    return it == byGame.end() ? nullptr : &it->second->entry;
}

void MissionCliObserveGame(uint32_t game) {
    ASSERT(MissionCliFindObserveGame(game));
    MissionSendObserve msg{};
    msg.game = game;
    MissionCliSend(msg);
}

void MissionCliRefreshObserveList() {
    MissionServicesState& state = State();
    const uint32_t now = TimeGetMs();
    // A call 14000 ms after the last request takes this branch and one at 15000 ms asks again. The
    // branch leaves the tick alone, so frequent calls cannot postpone the next request.
    if (state.lastObserveRefresh && now - state.lastObserveRefresh < OBSERVE_REFRESH_MS) {
        FrameBroadcastMsg(UI_MSG_MISSION_OBSERVE_LIST, nullptr, nullptr);
        return;
    }
    MissionSendObserveList msg{};
    MissionCliSend(msg);
    // A tick of 0 would read as "never asked".
    state.lastObserveRefresh = now ? now : 1;
}
