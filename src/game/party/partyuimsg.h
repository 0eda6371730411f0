// The party client's UI messages and their records. The party field is 0
// for the player's own party and the party's id otherwise. Records are
// flat words and texts (never pointers into the client's records), so a
// reader keeps nothing that a later message could free.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_PARTY_OWN_SET = 0x10000112;             // PartyCliOwnMsg
constexpr uint32_t UI_MSG_PARTY_MARK = 0x10000113;                // PartyCliMarkMsg
// Also the mission client's UI_MSG_TOURNAMENTS_CHANGED: the battle list
// follows both.
constexpr uint32_t UI_MSG_PARTY_BATTLES_CHANGED = 0x10000114;     // none
constexpr uint32_t UI_MSG_PARTY_START_RESULT = 0x10000115;        // PartyCliResultMsg
constexpr uint32_t UI_MSG_PARTY_BUILD_MODE = 0x10000116;          // uint32_t on
constexpr uint32_t UI_MSG_PARTY_REFUSED = 0x10000117;             // PartyCliResultMsg
constexpr uint32_t UI_MSG_PARTY_ALT_MISSION_BITS = 0x10000118;    // uint32_t flag
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_ADDED = 0x10000119;      // PartyCliHenchmanMsg
constexpr uint32_t UI_MSG_PARTY_HENCHMAN_REMOVED = 0x1000011A;    // PartyCliAgentMsg
constexpr uint32_t UI_MSG_PARTY_HENCHMEN_CLEARED = 0x1000011B;    // uint32_t party
constexpr uint32_t UI_MSG_PARTY_HERO_ADDED = 0x1000011C;          // PartyCliHeroMsg
constexpr uint32_t UI_MSG_PARTY_HERO_REMOVED = 0x1000011D;        // PartyCliHeroRemovedMsg
constexpr uint32_t UI_MSG_PARTY_LIST_A_ADDED = 0x1000011E;        // uint32_t party
constexpr uint32_t UI_MSG_PARTY_LIST_B_ADDED = 0x1000011F;        // uint32_t party
constexpr uint32_t UI_MSG_PARTY_ACT_CHANGED = 0x10000120;         // none
constexpr uint32_t UI_MSG_PARTY_PLAYER_ADDED = 0x10000121;        // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG0_SET = 0x10000122;    // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2_CLEARED = 0x10000123;  // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG0_CLEARED = 0x10000124;  // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG2_SET = 0x10000125;    // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_REMOVED = 0x10000126;      // PartyCliPlayerRemovedMsg
constexpr uint32_t UI_MSG_PARTY_PLAYER_FLAG1_CHANGED = 0x10000127;  // PartyCliPlayerMsg
constexpr uint32_t UI_MSG_PARTY_LOCKED = 0x10000128;              // uint32_t locked
constexpr uint32_t UI_MSG_PARTY_FLAG8 = 0x10000129;               // none
constexpr uint32_t UI_MSG_PARTY_170_RESULT = 0x1000012A;          // PartyCliResultMsg
constexpr uint32_t UI_MSG_PARTY_NOTICE = 0x1000012B;              // PartyCliNoticeMsg
constexpr uint32_t UI_MSG_PARTY_LIST = 0x1000012C;                // PartyCliListTable
constexpr uint32_t UI_MSG_PARTY_FLAG5 = 0x1000012D;               // none
constexpr uint32_t UI_MSG_PARTY_STATE = 0x1000012E;               // uint32_t on
constexpr uint32_t UI_MSG_PARTY_LIST_REMOVED = 0x1000012F;        // PartyCliListRemovedMsg
constexpr uint32_t UI_MSG_PARTY_VALUE = 0x10000130;               // PartyCliValueMsg
constexpr uint32_t UI_MSG_SEARCH_ENTRY_ADDED = 0x10000131;        // PartyCliSearchEntry
constexpr uint32_t UI_MSG_SEARCH_RESET = 0x10000132;              // uint32_t own index
constexpr uint32_t UI_MSG_SEARCH_ENTRY_REMOVED = 0x10000133;      // uint32_t index
constexpr uint32_t UI_MSG_SEARCH_ENTRY_CHANGED = 0x10000134;      // PartyCliSearchChangedMsg
constexpr uint32_t UI_MSG_SEARCH_MARK_FROM = 0x10000135;          // uint32_t index
constexpr uint32_t UI_MSG_SEARCH_MARK_CLEARED = 0x10000136;       // uint32_t index
constexpr uint32_t UI_MSG_SEARCH_MARK_TO = 0x10000137;            // uint32_t index
constexpr uint32_t UI_MSG_PARTY_RESULT = 0x10000138;              // PartyCliBattleResultMsg
constexpr uint32_t UI_MSG_PARTY_MINION_ADDED = 0x10000139;        // PartyCliAgentMsg
constexpr uint32_t UI_MSG_PARTY_MINION_REMOVED = 0x1000013A;      // PartyCliAgentMsg
constexpr uint32_t UI_MSG_PARTY_TEXT = 0x1000013C;                // UiMsgPartyText

struct PartyCliOwnMsg {
    uint32_t partyId;
    uint32_t mayAct;
};
struct PartyCliMarkMsg {
    uint32_t frontPlayerId;
    uint32_t frontMark;
    uint32_t clearedPlayerId;
};
struct PartyCliResultMsg {
    uint32_t code;
    const char16_t* codedText;
};
struct PartyCliPlayerMsg {
    uint32_t party;
    uint32_t playerId;
    uint32_t mark;
    uint32_t flags;
};
struct PartyCliPlayerRemovedMsg {
    uint32_t party;
    uint32_t playerId;
};
struct PartyCliHenchmanMsg {
    uint32_t party;
    uint32_t agentId;
    uint32_t value1;
    uint32_t value2;
    const char16_t* name;   // literal, at most 20 units
};
struct PartyCliAgentMsg {
    uint32_t party;
    uint32_t agentId;
};
// The game view reads the hero and its owner from the first three words.
struct PartyCliHeroMsg {
    uint32_t party;
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t value;
    uint32_t value2;
};
// The game view reads the owner from word 2 and the hero from word 3.
struct PartyCliHeroRemovedMsg {
    uint32_t party;
    uint32_t value;
    uint32_t ownerPlayerId;
    uint32_t agentId;
};
struct PartyCliNoticeMsg {
    const char16_t* codedText;
    uint32_t value;
    uint32_t number;
};
struct PartyCliListRemovedMsg {
    uint32_t party;
    uint32_t kind;   // 0 and 2: left list A; 1 and 3: left list B
};
struct PartyCliValueMsg {
    uint32_t party;
    uint32_t value;
};
struct PartyCliSearchChangedMsg {
    uint32_t index;
    uint32_t mask;   // 0: every field; 1: value 3; 2: value 5; 4: value 4
};
struct PartyCliBattleResultMsg {
    uint32_t code;
    uint32_t index;   // 8, or the index of the second result table
    const char16_t* codedText;
};
struct UiMsgPartyText {
    uint32_t index;
    const char16_t* codedText;   // may be null
};
