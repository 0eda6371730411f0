// What the server's messages write into the character client's records:
// monster classes, players and their links, per-agent records, the display
// table and the small per-game values. Every id comes from the server: ids
// past the tables' bounds are logged and refused, never grown to.
#include "base/rtl/log/log.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/char/character.h"
#include "game/char/charcli.h"
#include "game/char/charcontext.h"
#include "game/char/charview.h"

#include <algorithm>
#include <bit>

namespace {

// The coded name of a player: the name string with the plain name as its
// literal.
constexpr TextStringId CHAR_PLAYER_NAME_STRING = 2729;

// The server's name as a literal of coded text: control units (which end a
// literal) and backslashes (which escape the next unit) become blanks; the
// plain name keeps them.
std::u16string CodedPlayerName(const char16_t* name) {
    // A null name is encoded as an empty literal. Blanks replace units one for one, so the length
    // stays the same: a\b becomes "a b".
    std::u16string literal = name ? name : u"";
    for (char16_t& unit : literal)
        if (unit < u' ' || unit == u'\\')
            unit = u' ';
    // The encoder can return null, which becomes an empty coded name; otherwise the text is copied
    // into the returned string.
    const char16_t* coded = TextEncode(CHAR_PLAYER_NAME_STRING, TEXT_PARAM_LITERAL_FIRST, literal.c_str(), 0);
    return coded ? std::u16string(coded) : std::u16string();
}

// A coded name from the server as the client keeps it: whole coded text,
// or empty (no name). Windows wrap names in their own texts, and the text
// encoder stops the client on anything else, so a name that does not parse
// is logged and kept as none.
std::u16string CheckedServerName(const char16_t* coded, const char* what, uint32_t id) {
    // Null and empty both mean no name and are not logged; only text that is present but does not
    // parse is.
    if (!coded || !coded[0])
        return std::u16string();
    if (!TextValidateCoded(coded)) {
        LogMsg(LOG_SEVERITY_ERROR, "Character client: name of %s %u is not coded text; kept as none", what, id);
        return std::u16string();
    }
    return coded;
}

bool PlayerIdOk(uint32_t playerId) {
    // The refusal runs only when the range test fails, and its result becomes the answer. Id 0
    // passes, since CharCliPlayerSetLink uses 0 to mean no link.
    return playerId < CHAR_PLAYER_ID_LIMIT || CharCliRefuse("player", playerId);
}
// Unlike players and monster classes, agent 0 is refused, so callers that accept "no agent" must
// test for 0 before asking.
bool AgentIdOk(uint32_t agentId) { return (agentId && agentId < AGENT_ID_LIMIT) || CharCliRefuse("agent", agentId); }
bool MonsterIndexOk(uint32_t index) {
    return index < CHAR_MONSTER_CLASS_LIMIT || CharCliRefuse("monster class", index);
}

// The payload is either the address of a value that need only live for the call, or, for link
// changes, an id stored in the pointer itself. Listeners must know which by message id.
void Broadcast(uint32_t msgId, void* msg) { FrameBroadcastMsg(msgId, msg, nullptr); }

// The table is sorted by agent, so a binary search finds the place and the equality test decides
// whether the agent is really there. With entries 3 and 9, a search for 5 stops at 9 and returns
// end.
std::vector<CharCliDisplayEntry>::iterator FindDisplay(CharCliContext* context, uint32_t agent) {
    auto it = std::lower_bound(context->display.begin(), context->display.end(), agent,
                               [](const CharCliDisplayEntry& e, uint32_t a) { return e.agent < a; });
    return it != context->display.end() && it->agent == agent ? it : context->display.end();
}

// Every party of a team, in order, until the mission client names none.
template <class TFunc>
void ForEachTeamParty(uint32_t team, TFunc func) {
    const CharCliServices& services = CharCliGetServices();
    if (!services.getTeamParty)
        return;
    // A team has a handful of parties; the bound keeps a faulty answer from
    // looping.
    for (uint32_t n = 0; n < 64; ++n) {
        // Parties are asked for by position from 0, and a party id of 0 ends the list.
        const uint32_t party = services.getTeamParty(team, n);
        if (!party)
            return;
        func(party);
    }
}

}  // namespace

// As in the other record setters, the context and the id are checked before Grow, so a refused
// message creates no slot. The class's composite list is left as it was.
bool CharCliMonsterClassSet(uint32_t classIndex, const CharCliClassData& data, const char16_t* codedName) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !MonsterIndexOk(classIndex))
        return false;
    CharCliMonsterClass& monster = context->monsters.Grow(classIndex);
    monster.data = data;
    monster.codedName = CheckedServerName(codedName, "monster class", classIndex);
    return true;
}

bool CharCliMonsterClassSetComposite(uint32_t classIndex, uint32_t count, const uint32_t* ids) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !MonsterIndexOk(classIndex))
        return false;
    // An oversized count refuses the whole list rather than cutting it short, and the old list
    // stays. A count of 0 empties it.
    if (count > CHAR_MONSTER_COMPOSITE_MAX)
        return CharCliRefuse("composite count", count);
    context->monsters.Grow(classIndex).composite.assign(ids, ids + count);
    return true;
}

bool CharCliPlayerSetName(uint32_t playerId, const char16_t* name) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PlayerIdOk(playerId))
        return false;
    CharCliPlayer& player = context->players.Grow(playerId);
    // Setting only a name detaches the player from its agent and wipes the class data, including
    // the flag CharCliPlayerSet raises. The player's links and value are kept.
    player.agent = 0;
    player.data = {};
    player.name = name ? name : u"";
    player.codedName = CodedPlayerName(name);
    return true;
}

bool CharCliPlayerSet(uint32_t playerId, uint32_t agentId, const CharCliClassData& data, const char16_t* name) {
    CharCliContext* context = CharCliGetContext();
    // Agent 0 is allowed here and means a player without an agent. The test for 0 comes first so
    // that AgentIdOk does not log it as a refusal.
    if (!context || !PlayerIdOk(playerId) || (agentId && !AgentIdOk(agentId)))
        return false;
    CharCliPlayer& player = context->players.Grow(playerId);
    player.agent = agentId;
    player.data = data;
    // The flag is added after the copy, which would otherwise overwrite it.
    player.data.flags |= CHAR_CLASS_FLAG_DATA;
    player.name = name ? name : u"";
    player.codedName = CodedPlayerName(name);
    return true;
}

bool CharCliPlayerRemove(uint32_t playerId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PlayerIdOk(playerId))
        return false;
    CharCliPlayer& player = context->players.Grow(playerId);
    // The agent goes first, because its id is known only from the record that the next step
    // clears.
    if (player.agent)
        CharCliAgentRemove(player.agent);
    player = CharCliPlayer{};
    return true;
}

// Keeps both sides of a link in step: the player's linkedPlayer and the members list of the player
// it points to. If player 7 moves from 3 to 5, 7 leaves 3's members, its linkedPlayer becomes 5,
// and it joins 5's members. A target of 0 only unlinks.
bool CharCliPlayerSetLink(uint32_t playerId, uint32_t linkedPlayerId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PlayerIdOk(playerId) || !PlayerIdOk(linkedPlayerId))
        return false;
    CharCliPlayer& player = context->players.Grow(playerId);
    const uint32_t old = player.linkedPlayer;
    // Repeating the current link succeeds without touching the lists or announcing anything.
    if (old == linkedPlayerId)
        return true;
    if (old) {
        auto& members = context->players.Grow(old).link.members;
        members.erase(std::remove(members.begin(), members.end(), playerId), members.end());
    }
    // The player's own record is finished before Grow is called for the new target, so nothing
    // below relies on this reference outliving that call.
    player.linkedPlayer = linkedPlayerId;
    if (linkedPlayerId) {
        auto& members = context->players.Grow(linkedPlayerId).link.members;
        // A member once: a repeated link from the server adds nothing.
        if (std::find(members.begin(), members.end(), playerId) == members.end())
            members.push_back(playerId);
    }
    // The id itself travels as the pointer, so listeners must convert it back and not dereference
    // it.
    Broadcast(UI_MSG_PLAYER_LINK_CHANGED, reinterpret_cast<void*>(uintptr_t(playerId)));
    return true;
}

bool CharCliPlayerSetLinkInfo(uint32_t playerId, uint32_t value) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PlayerIdOk(playerId))
        return false;
    CharCliPlayerLink& link = context->players.Grow(playerId).link;
    link.owner = playerId;
    link.value = value;
    // A copy, because a listener that relinks a player during the broadcast would change the list
    // being walked. The members are announced, not the owner.
    const std::vector<uint32_t> members = link.members;
    for (uint32_t member : members)
        Broadcast(UI_MSG_PLAYER_LINK_CHANGED, reinterpret_cast<void*>(uintptr_t(member)));
    return true;
}

bool CharCliPlayerSetValue(uint32_t playerId, uint32_t value) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !PlayerIdOk(playerId))
        return false;
    // No comparison with the old value: setting the same value again is announced again.
    context->players.Grow(playerId).value = value;
    CharCliAgentValueMsg msg = {playerId, value};
    Broadcast(UI_MSG_PLAYER_VALUE_CHANGED, &msg);
    return true;
}

bool CharCliAgentSetName(uint32_t agentId, const char16_t* name) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    CharCliAgentRecord& record = context->agents.Grow(agentId);
    const std::u16string text = CheckedServerName(name, "agent", agentId);
    // Worked out before the record is overwritten. A first name, a different name or an empty
    // stored name counts as a change, so A followed by A is silent, while empty followed by empty
    // is announced each time.
    const bool changed = !record.hasName || record.name.empty() || record.name != text;
    record.name = text;
    // Set even when the name was rejected and kept empty, so the flag means a name has been
    // received, not that there is text.
    record.hasName = true;
    if (changed && CharCliAgentIsDisplayed(agentId)) {
        // The message points into the record's own string, so a listener that wants the name later
        // must copy it.
        CharCliAgentNameMsg msg = {agentId, record.name.c_str()};
        Broadcast(UI_MSG_AGENT_NAME_CHANGED, &msg);
    }
    return true;
}

bool CharCliAgentSetModelWord(uint32_t agentId, uint32_t word) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // Only stored: no listener is told and an existing character is not updated from here.
    context->agents.Grow(agentId).modelWordOverride = word;
    return true;
}

bool CharCliAgentSetDisplayClass(uint32_t agentId, uint32_t monsterIndex) {
    if (!AgentIdOk(agentId) || !MonsterIndexOk(monsterIndex))
        return false;
    CCharacter* character = CharCliFindCharacter(agentId);
    // The class is written straight to the character, so there must be one; unlike the status
    // word, nothing is kept for a character made later.
    if (!character)
        return CharCliRefuse("display class for unknown character", agentId);
    // Index 0 removes the display class. Any other index is offset, so 5 is stored as
    // CHAR_CLASS_MONSTER_BASE + 5.
    character->m_displayClassId = monsterIndex ? CHAR_CLASS_MONSTER_BASE + monsterIndex : 0;
    return true;
}

bool CharCliAgentAddDisplay(uint32_t agentId, uint32_t team, uint32_t classId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // An agent already listed keeps its first team and class, and the parties are not told again.
    // To change them, the agent has to be removed first.
    if (FindDisplay(context, agentId) != context->display.end())
        return true;
    // FindDisplay returns end for a missing agent, not the insertion place, so the search is done
    // again. Inserting here keeps the order that search depends on: 5 goes between 3 and 9.
    auto it = std::lower_bound(context->display.begin(), context->display.end(), agentId,
                               [](const CharCliDisplayEntry& e, uint32_t a) { return e.agent < a; });
    context->display.insert(it, {agentId, team, classId});
    if (CharCliInGameInstance()) {
        const CharCliServices& services = CharCliGetServices();
        ForEachTeamParty(team, [&](uint32_t party) {
            if (services.partyAddAgent)
                services.partyAddAgent(party, agentId);
        });
    }
    return true;
}

bool CharCliAgentRemove(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // The parties are told before the entry is erased, because the team is read from it. Outside a
    // game instance only the table changes.
    auto it = FindDisplay(context, agentId);
    if (it != context->display.end()) {
        if (CharCliInGameInstance()) {
            const CharCliServices& services = CharCliGetServices();
            ForEachTeamParty(it->team, [&](uint32_t party) {
                if (services.partyRemoveAgent)
                    services.partyRemoveAgent(party, agentId);
            });
        }
        context->display.erase(it);
    }
    // FindHeld instead of Grow, so that removing an agent that was never recorded does not create
    // a slot just to clear it.
    if (CharCliAgentRecord* record = context->agents.FindHeld(agentId))
        *record = CharCliAgentRecord{};
    // The party search list is sorted too, and its removal is announced only if the agent was in
    // it. Effects are left alone here; CharCliAgentForget drops those.
    auto found = std::lower_bound(context->partySearch.begin(), context->partySearch.end(), agentId);
    if (found != context->partySearch.end() && *found == agentId) {
        context->partySearch.erase(found);
        uint32_t agent = agentId;
        Broadcast(UI_MSG_PARTY_SEARCH_AGENT_REMOVED, &agent);
    }
    return true;
}

bool CharCliAgentForget(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    auto& effects = context->effects;
    // The effects are kept in arrival order, so the whole list is scanned. Nothing is announced.
    effects.erase(std::remove_if(effects.begin(), effects.end(), [agentId](const auto& e) { return e.first == agentId; }),
                  effects.end());
    CharStateForgetAgent(&context->state, agentId);
    return true;
}

bool CharCliAgentEffectSet(uint32_t agentId, uint32_t value) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // One pair per agent: a later value replaces the earlier one. A value of 0 is stored like any
    // other and does not delete the pair.
    auto it = std::find_if(context->effects.begin(), context->effects.end(),
                           [agentId](const auto& e) { return e.first == agentId; });
    if (it != context->effects.end())
        it->second = value;
    else
        context->effects.emplace_back(agentId, value);
    CharCliAgentValueMsg msg = {agentId, value};
    Broadcast(UI_MSG_AGENT_EFFECT_CHANGED, &msg);
    return true;
}

bool CharCliPartySearchAdd(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    auto it = std::lower_bound(context->partySearch.begin(), context->partySearch.end(), agentId);
    // A repeated agent is not inserted twice, but the announcement below goes out either way. The
    // order must hold for the binary search in CharCliAgentRemove.
    if (it == context->partySearch.end() || *it != agentId)
        context->partySearch.insert(it, agentId);
    uint32_t agent = agentId;
    Broadcast(UI_MSG_PARTY_SEARCH_AGENT_ADDED, &agent);
    return true;
}

void CharCliSetControlledName(const char16_t* codedName) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return;
    // The flag records that a name was given, not that it parsed: malformed text leaves it true
    // with an empty name, while null leaves it false.
    context->hasControlledName = codedName != nullptr;
    context->controlledName = CheckedServerName(codedName, "controlled agent", CharCliAgentGetControlled());
}

void CharCliSetPartyFormation(uint32_t value) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return;
    context->partyFormation = value;
    Broadcast(UI_MSG_PARTY_FORMATION_CHANGED, &value);
}

void CharCliPartySetPlayerValue(uint32_t playerId, uint32_t value) {
    // Nothing is kept or checked here. The value goes straight to the service, or is dropped if
    // none is installed.
    const CharCliServices& services = CharCliGetServices();
    if (services.partySetPlayerValue)
        services.partySetPlayerValue(playerId, value);
}

void CharCliSetSummaryValue(uint32_t value) {
    // Stored without an announcement, as are the client flags and team token below, and dropped
    // when there is no context.
    if (CharCliContext* context = CharCliGetContext())
        context->summaryValue = value;
}

void CharCliSetClientFlags(uint32_t flags) {
    if (CharCliContext* context = CharCliGetContext())
        context->clientFlags = flags;
}

void CharCliSetTeamToken(uint32_t token) {
    if (CharCliContext* context = CharCliGetContext())
        context->playerTeamToken = token;
}

void CharCliMissionListClear() {
    // The lists are cleared before the announcement, so listeners that read them again find them
    // empty. Both steps run even without a context.
    CharQuestClearLists();
    if (CharCliContext* context = CharCliGetContext())
        context->positionReport = AGENT_INVALID_POSITION;
    Broadcast(UI_MSG_CHAR_LISTS_CLEARED, nullptr);
}

// ---- Status words

uint32_t CharCliAgentGetStatus(uint32_t agentId) {
    CharCliContext* context = CharCliGetContext();
    if (!context)
        return 0;
    // Uses find, because indexing the map would add an entry for each agent merely asked about. A
    // result of 0 can mean either no stored word or a stored 0.
    auto it = context->status.find(agentId);
    return it == context->status.end() ? 0 : it->second;
}

namespace {

// The word is kept for a character made later and handed on to the views
// (the dead bit is what lays a character down) and to the agent's
// character.
bool SetStatus(uint32_t agentId, uint32_t flags, CharViewCmd viewCmd) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // Both status setters write this one word, so the later call wins whichever it was; they
    // differ only in the command the views receive. It is stored first, so a view that asks for
    // the status during the command gets the new word.
    context->status[agentId] = flags;
    if (const auto& calls = CharCliGetViewCalls(); calls.command)
        calls.command(CharViewCommand{viewCmd, agentId, 0, flags, 0, 0, 0});
    if (CCharacter* character = CharCliFindCharacter(agentId))
        character->SetStatus(flags);
    return true;
}

}  // namespace

bool CharCliAgentSetStatus(uint32_t agentId, uint32_t flags) {
    return SetStatus(agentId, flags, CharViewCmd::SetStatus);
}

bool CharCliAgentSetStatus2(uint32_t agentId, uint32_t flags) {
    return SetStatus(agentId, flags, CharViewCmd::SetStatus2);
}

bool CharCliAgentSetEnergyCap(uint32_t agentId, float fraction, float rateFraction) {
    CharCliContext* context = CharCliGetContext();
    if (!context || !AgentIdOk(agentId))
        return false;
    // Makes sure the agent has a status entry but never overwrites one: a missing word becomes 0,
    // an existing 0x10 stays 0x10.
    context->status.try_emplace(agentId, 0);
    if (const auto& calls = CharCliGetViewCalls(); calls.command)
        calls.command(CharViewCommand{CharViewCmd::SetStatRates, agentId, 0, std::bit_cast<uint32_t>(rateFraction),
                                      0, 0, fraction});
    return true;
}
