// The handlers of the messages that write the client's records: players,
// monster classes, per-agent records, the display table and the small
// per-game values. A message naming a record the client cannot hold is
// logged and dropped (the writers refuse it).
#include "game/char/chardata.h"
#include "game/char/charcli.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// Like the other handlers here that pass on a player or agent id, this one does no range test of
// its own and returns 1 whatever becomes of the write. The refusal has to stay in the client
// function.
int OnPartyPlayerValue(const void* record, void*) {
    const auto msg = CharRecvPartyPlayerValueDecode(record);
    CharCliPartySetPlayerValue(msg.playerId, msg.value);
    return 1;
}

int OnMonsterClass(const void* record, void*) {
    const auto msg = CharRecvMonsterClassDecode(record);
    // Value-initialised so that a field the message does not supply, such as the secondary
    // profession, has a defined value and not leftover stack contents.
    CharCliClassData data{};
    data.modelFile = msg.modelFile;
    data.textureFile = msg.textureFile;
    data.modelWord = msg.modelWord;
    data.appearance = msg.appearance;
    data.flags = msg.flags;
    data.primary = msg.primary;
    data.level = msg.level;
    // The name is not part of the class data and travels beside it, as it does in OnPlayerSet.
    CharCliMonsterClassSet(msg.classIndex, data, msg.name);
    return 1;
}

int OnMonsterClassComposite(const void* record, void*) {
    const auto msg = CharRecvMonsterClassCompositeDecode(record);
    // The record holds room for one word more than the description allows.
    SERVER_CHECK(msg.id, msg.compositeCount <= CHAR_MONSTER_COMPOSITE_MAX);
    // Sized by what a description allows, not by the record's larger array. The copy below stays
    // in bounds only because the count was checked against this same constant.
    uint32_t ids[CHAR_MONSTER_COMPOSITE_MAX];
    // Copies just the words in use and leaves the rest of the array unset, so the receiver must go
    // by the count. With a count of 0 nothing is copied and an empty composite is passed on.
    std::memcpy(ids, msg.composite, msg.compositeCount * sizeof ids[0]);
    CharCliMonsterClassSetComposite(msg.classIndex, msg.compositeCount, ids);
    return 1;
}

int OnPlayerName(const void* record, void*) {
    const auto msg = CharRecvPlayerNameDecode(record);
    CharCliPlayerSetName(msg.playerId, msg.name);
    return 1;
}

// Fills the same class data as OnMonsterClass, but from a player's message, which has no model or
// texture file. Those fields keep their initial values.
int OnPlayerSet(const void* record, void*) {
    const auto msg = CharRecvPlayerSetDecode(record);
    CharCliClassData data{};
    data.appearance = msg.appearance;
    data.level = msg.level;
    data.flags = msg.flags;
    data.secondary = msg.secondary;
    // The message sends no primary profession of its own. It is packed inside the appearance word
    // and read out as field 3, so it always agrees with the appearance stored above.
    data.primary = CharDataAppearanceDecode(3, msg.appearance);
    CharCliPlayerSet(msg.playerId, msg.agent, data, msg.name);
    return 1;
}

int OnPlayerRemove(const void* record, void*) {
    CharCliPlayerRemove(CharRecvPlayerRemoveDecode(record).playerId);
    return 1;
}

int OnClientFlags(const void* record, void*) {
    CharCliSetClientFlags(CharRecvClientFlagsDecode(record).flags);
    return 1;
}

int OnPartyFormation(const void* record, void*) {
    CharCliSetPartyFormation(CharRecvPartyFormationDecode(record).value);
    return 1;
}

int OnPartySearchAdd(const void* record, void*) {
    CharCliPartySearchAdd(CharRecvPartySearchAddDecode(record).agent);
    return 1;
}

int OnSummaryValue(const void* record, void*) {
    CharCliSetSummaryValue(CharRecvSummaryValueDecode(record).value);
    return 1;
}

int OnControlledName(const void* record, void*) {
    // The decoded record is used within a single expression, so even as a temporary it lives until
    // the call returns. Splitting the line so that only the name is kept could leave a pointer to
    // a record that is gone.
    CharCliSetControlledName(CharRecvControlledNameDecode(record).name);
    return 1;
}

int OnPlayerLinkInfo(const void* record, void*) {
    const auto msg = CharRecvPlayerLinkInfoDecode(record);
    CharCliPlayerSetLinkInfo(msg.playerId, msg.value);
    return 1;
}

// Links two players by id, the message's player first and the linked one second. The direction
// matters if the arguments are ever reordered.
int OnPlayerLink(const void* record, void*) {
    const auto msg = CharRecvPlayerLinkDecode(record);
    CharCliPlayerSetLink(msg.playerId, msg.linkedPlayerId);
    return 1;
}

int OnTeamToken(const void* record, void*) {
    CharCliSetTeamToken(CharRecvTeamTokenDecode(record).token);
    return 1;
}

int OnPlayerValue(const void* record, void*) {
    const auto msg = CharRecvPlayerValueDecode(record);
    CharCliPlayerSetValue(msg.playerId, msg.value);
    return 1;
}

// Kept apart from OnAgentForget: each message has its own client function, and the two must not be
// merged or swapped just because both take only an agent.
int OnAgentRemove(const void* record, void*) {
    CharCliAgentRemove(CharRecvAgentRemoveDecode(record).agent);
    return 1;
}

int OnAgentEffect(const void* record, void*) {
    const auto msg = CharRecvAgentEffectDecode(record);
    CharCliAgentEffectSet(msg.agent, msg.value);
    return 1;
}

int OnAgentModelWord(const void* record, void*) {
    const auto msg = CharRecvAgentModelWordDecode(record);
    CharCliAgentSetModelWord(msg.agent, msg.word);
    return 1;
}

int OnAgentName(const void* record, void*) {
    const auto msg = CharRecvAgentNameDecode(record);
    CharCliAgentSetName(msg.agent, msg.name);
    return 1;
}

// Passes the agent with both its team and its class id. OnAgentDisplayClass later changes the
// class alone, using a monster index, and leaves the team out.
int OnAgentDisplayAdd(const void* record, void*) {
    const auto msg = CharRecvAgentDisplayAddDecode(record);
    CharCliAgentAddDisplay(msg.agent, msg.team, msg.classId);
    return 1;
}

int OnAgentDisplayClass(const void* record, void*) {
    const auto msg = CharRecvAgentDisplayClassDecode(record);
    CharCliAgentSetDisplayClass(msg.agent, msg.monsterIndex);
    return 1;
}

int OnAgentForget(const void* record, void*) {
    CharCliAgentForget(CharRecvAgentForgetDecode(record).agent);
    return 1;
}

// Reads nothing from the record; the arrival of the message is the whole instruction.
int OnMissionListClear(const void*, void*) {
    CharCliMissionListClear();
    return 1;
}

// A handler takes effect only through its row here. The id must belong to the record type the
// handler decodes, because the record arrives as an untyped pointer and the compiler cannot check
// the match.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_PARTY_PLAYER_VALUE, OnPartyPlayerValue},
    {CHAR_SMSG_MONSTER_CLASS, OnMonsterClass},
    {CHAR_SMSG_MONSTER_CLASS_COMPOSITE, OnMonsterClassComposite},
    {CHAR_SMSG_PLAYER_NAME, OnPlayerName},
    {CHAR_SMSG_PLAYER_SET, OnPlayerSet},
    {CHAR_SMSG_PLAYER_REMOVE, OnPlayerRemove},
    {CHAR_SMSG_CLIENT_FLAGS, OnClientFlags},
    {CHAR_SMSG_PARTY_FORMATION, OnPartyFormation},
    {CHAR_SMSG_PARTY_SEARCH_ADD, OnPartySearchAdd},
    {CHAR_SMSG_SUMMARY_VALUE, OnSummaryValue},
    {CHAR_SMSG_CONTROLLED_NAME, OnControlledName},
    {CHAR_SMSG_PLAYER_LINK_INFO, OnPlayerLinkInfo},
    {CHAR_SMSG_PLAYER_LINK, OnPlayerLink},
    {CHAR_SMSG_TEAM_TOKEN, OnTeamToken},
    {CHAR_SMSG_PLAYER_VALUE, OnPlayerValue},
    {CHAR_SMSG_AGENT_REMOVE, OnAgentRemove},
    {CHAR_SMSG_AGENT_EFFECT, OnAgentEffect},
    {CHAR_SMSG_AGENT_MODEL_WORD, OnAgentModelWord},
    {CHAR_SMSG_AGENT_NAME, OnAgentName},
    {CHAR_SMSG_AGENT_DISPLAY_ADD, OnAgentDisplayAdd},
    {CHAR_SMSG_AGENT_DISPLAY_CLASS, OnAgentDisplayClass},
    {CHAR_SMSG_AGENT_FORGET, OnAgentForget},
    {CHAR_SMSG_MISSION_LIST_CLEAR, OnMissionListClear},
};

}  // namespace

// Returns a view of the static table and copies no rows, so the caller has nothing to free.
CharMsgHandlerRows CharMsgRecordHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
