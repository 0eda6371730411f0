// The UI messages the character client broadcasts about agent events and
// visible items, the quest log, map markers, the explored map, statistics,
// titles, relayed chat and its notices, with their records. A record is
// valid only during the broadcast; words marked "argument" pass the value
// in place of a record.
//
// The game windows keep their own names for some of these ids (uimsg.h);
// these stay in their namespace so that a file may include both.
#pragma once

#include <cstdint>

// The records, by the character client's own names.
// The texts are coded texts, null when empty.
struct CharCliAgentReportMsg {
    uint32_t agent;
    const char16_t* text;
    uint32_t value;
    const char16_t* text2;
};
struct CharCliAgentNoticeMsg {
    uint32_t agent;
    const char16_t* text;
};
struct CharCliChatNamedMsg {
    uint32_t channel;
    const char16_t* codedText;
    const char16_t* sender;
    const char16_t* data;
};
struct CharCliChatPlayerMsg {
    uint32_t channel;
    const char16_t* codedText;
    uint32_t playerId;
};
struct CharCliAcctName {
    const char16_t* name;
    uint32_t values[6];
    uint32_t zero;
};
struct CharCliIntListMsg {
    uint32_t value;
    uint32_t count;
    const uint32_t* list;
    uint32_t count2;
    const uint32_t* list2;
};
// {kind, vendor source, word, source valid}, then words by kind (floats as
// their bits); data is a coded text, null when none.
struct CharCliVendorMsg {
    uint32_t kind;
    uint32_t source;
    uint32_t word;
    uint32_t valid;
    uint32_t count;
    const uint32_t* words;
    const char16_t* data;
};
struct CharCliTextListMsg {
    const char16_t* text;
    uint32_t value;
};
struct CharCliAgentDialogueMsg {
    uint32_t value;
    const char16_t* text;
    uint32_t value2;
    uint32_t value3;
};
struct CharCliUnlockEntry {
    uint32_t words[5];
};
struct CharCliUnlockMsg {
    uint32_t value;
    uint32_t count;
    const CharCliUnlockEntry* entries;
};
struct CharCliHintMsg {
    uint32_t hintId;
    const char16_t* data;
    uint32_t value;
    uint32_t milliseconds;
    uint32_t value2;
};
struct CharCliFiveWordMsg {
    uint32_t words[3];
    const char16_t* text;
    const char16_t* text2;
};
// The marker's position: x and y (+inf when it has none), two words.
struct CharCliChallengeMsg {
    uint32_t id;
    float x;
    float y;
    uint32_t word2;
    uint32_t word3;
    uint32_t map;
    uint32_t flags;
};
struct CharCliQuestMissionMsg {
    uint32_t id;
    uint32_t value;
    const char16_t* name;   // coded text; null when none
};
// A line drawn on the map: its knots' x in the low and y in the high half.
struct CharCliMapPingMsg {
    uint32_t agent;
    uint32_t value;
    uint32_t knotCount;
    const uint32_t* knots;
};
struct CharCliMapPingPointMsg {
    uint32_t x;
    uint32_t y;
    uint32_t value;
};
struct CharCliNoticeRecord {
    uint32_t kind;   // 4
    uint32_t words[3];
};
struct CharCliCompletionNoticeMsg {
    uint32_t zero;
    uint32_t count;   // 0 or 1
    const CharCliNoticeRecord* records;
    uint32_t flags2;  // notice C: bits 0 and 1 of its second flags
    uint32_t flags1;  // notice C: bits 0 and 1 of its first flags
};
struct CharCliReward {
    uint32_t words[4];
};
struct CharCliMissionCompletedMsg {
    uint32_t value;
    const char16_t* text;   // coded text; null when none
    uint32_t rewardCount;
    const CharCliReward* rewards;
};

namespace CharWorldUi {

// Agent events and visible items. The picked-up and dropped bundle (the
// windows call them UI_MSG_AGENT_BUNDLE_ADDED and _REMOVED).
constexpr uint32_t UI_MSG_AGENT_SKILL_INSTANT = 0x10000025;        // CharCliAgentValueMsg* {agent, skill}
constexpr uint32_t UI_MSG_BUNDLE_PICKED_UP = 0x10000031;           // UiMsgBundlePickedUp*
constexpr uint32_t UI_MSG_BUNDLE_DROPPED = 0x10000032;             // UiMsgBundleDropped*
constexpr uint32_t UI_MSG_AGENT_REPORT = 0x1000000C;               // CharCliAgentReportMsg*
constexpr uint32_t UI_MSG_AGENT_NOTICE = 0x10000017;               // CharCliAgentNoticeMsg*
struct UiMsgBundlePickedUp {
    uint32_t agentId;
    uint32_t itemId;
};
struct UiMsgBundleDropped {
    uint32_t agentId;
};

// Challenges, quest-log missions, map markers and completion notices. The
// windows call 0x10000149 UI_MSG_QUEST_UPDATED, 0x1000014D
// UI_MSG_QUEST_REMOVED and 0x10000155 UI_MSG_MISSION_ENTRY_ADDED.
constexpr uint32_t UI_MSG_CHALLENGE_ADDED = 0x10000149;            // CharCliChallengeMsg*
constexpr uint32_t UI_MSG_CHALLENGE_DESCRIPTION = 0x1000014A;      // CharCliChallengeMsg*
constexpr uint32_t UI_MSG_CHALLENGE_ACTIVE_CLEARED = 0x1000014B;   // no record
constexpr uint32_t UI_MSG_CHALLENGE_ACTIVE_MARKER = 0x1000014C;    // CharCliChallengeMsg*
constexpr uint32_t UI_MSG_CHALLENGE_REMOVED = 0x1000014D;          // uint32_t* id
constexpr uint32_t UI_MSG_CHALLENGE_ACTIVE_SET = 0x1000014E;       // CharCliChallengeMsg*
constexpr uint32_t UI_MSG_CHALLENGE_MARKER = 0x1000014F;           // CharCliChallengeMsg*
constexpr uint32_t UI_MSG_QUEST_MISSION_ADDED = 0x10000155;        // CharCliQuestMissionMsg*
constexpr uint32_t UI_MSG_QUEST_MISSION_FLAG = 0x10000156;         // uint32_t* id
constexpr uint32_t UI_MSG_QUEST_MISSION_RENAMED = 0x10000157;      // uint32_t* id
constexpr uint32_t UI_MSG_MAP_MARKER_CHANGED = 0x1000008F;         // argument: the marker id
constexpr uint32_t UI_MSG_MAP_PING = 0x1000009C;                   // CharCliMapPingMsg*
constexpr uint32_t UI_MSG_MAP_PING_POINT = 0x1000009D;             // CharCliMapPingPointMsg*
constexpr uint32_t UI_MSG_MAP_POINT_CHANGED = 0x1000009F;          // uint32_t[4]
constexpr uint32_t UI_MSG_COMPLETION_NOTICE_A = 0x10000150;        // CharCliCompletionNoticeMsg*
constexpr uint32_t UI_MSG_COMPLETION_NOTICE_B = 0x10000151;        // CharCliCompletionNoticeMsg*
constexpr uint32_t UI_MSG_MISSION_COMPLETED = 0x10000152;          // CharCliMissionCompletedMsg*
constexpr uint32_t UI_MSG_COMPLETION_NOTICE_C = 0x10000153;        // CharCliCompletionNoticeMsg*
constexpr uint32_t UI_MSG_COMPLETION_NOTICE_D = 0x10000154;        // CharCliCompletionNoticeMsg*
// The explored map and the progress bits.
constexpr uint32_t UI_MSG_EXPLORED_CHANGED = 0x1000008E;           // no record
constexpr uint32_t UI_MSG_PROGRESS_BITS_CHANGED = 0x100000C5;      // no record
constexpr uint32_t UI_MSG_PROGRESS_BIT5_SET = 0x100000C0;          // uint32_t[2] {bit, value}
// Statistics, faction values, titles and the effect counter.
constexpr uint32_t UI_MSG_CHAR_STAT_CHANGED = 0x10000066;          // argument: the statistic
constexpr uint32_t UI_MSG_CHAR_STATS_VIS_CHANGED = 0x1000006B;     // uint32_t[2] {mask, visibility}
constexpr uint32_t UI_MSG_FACTION_A_CHANGED = 0x10000067;          // no record
constexpr uint32_t UI_MSG_FACTION_C_CHANGED = 0x10000068;          // no record
constexpr uint32_t UI_MSG_FACTION_D_CHANGED = 0x10000069;          // no record
constexpr uint32_t UI_MSG_FACTION_B_CHANGED = 0x1000006A;          // no record
constexpr uint32_t UI_MSG_TITLE_CHANGED = 0x10000065;              // argument: the title index
constexpr uint32_t UI_MSG_EFFECT_COUNTER_CHANGED = 0x1000006C;     // uint32_t[2] {count, mode}
// Chat lines the server relays (the plain ones go to the chat through the
// communication client), a character's words (UI_MSG_NOTICE_TEXT:
// the gadget client sends it too), the vote window about a player, and the
// account name record.
constexpr uint32_t UI_MSG_AGENT_CHAT_MESSAGE = 0x1000007F;         // UiMsgAgentChatMessage*
constexpr uint32_t UI_MSG_CHAT_NAMED_MESSAGE = 0x10000080;         // CharCliChatNamedMsg*
constexpr uint32_t UI_MSG_PLAYER_CHAT_MESSAGE = 0x10000081;        // CharCliChatPlayerMsg*
constexpr uint32_t UI_MSG_NOTICE_TEXT = 0x100000A4;                // UiMsgNoticeText*
// Opens the vote window about a player; the name is at most 20 units.
constexpr uint32_t UI_MSG_VOTE_OPEN = 0x1000006D;                  // UiMsgVoteOpen*
constexpr uint32_t UI_MSG_ACCT_NAME_NOTICE = 0x10000028;           // argument: the value
constexpr uint32_t UI_MSG_ACCT_NAME_SET = 0x1000002A;              // argument: const CharCliAcctName*
constexpr uint32_t UI_MSG_ACCT_NAME_RENAMED = 0x1000002B;          // argument: const CharCliAcctName*
constexpr uint32_t UI_MSG_ACCT_NAME_VALUES = 0x1000002C;           // argument: const CharCliAcctName*
// A line said by an agent, for the chat log and the speech bubbles (the
// windows call it UI_MSG_CHAT_SPEECH); noBubble keeps the game view from
// showing it over the agent.
struct UiMsgAgentChatMessage {
    uint32_t channel;
    const char16_t* codedText;
    const char16_t* codedSpeaker;
    uint32_t agentId;
    uint32_t noBubble;
};
constexpr uint32_t UI_NOTICE_FROM_GADGET = 0;
constexpr uint32_t UI_NOTICE_FROM_CHARACTER = 1;
struct UiMsgNoticeText {
    uint32_t source;              // UI_NOTICE_FROM_*
    uint32_t agentId;
    const char16_t* codedText;    // null when there are no words
};
struct UiMsgVoteOpen {
    uint32_t leechAllowed;   // 0: the leech reason cannot be chosen
    const char16_t* name;
};

// Assembled integer lists, vendor notices and the other notices. Records
// of words only are uint32_t arrays (floats as their bits) in the order
// the comment gives.
constexpr uint32_t UI_MSG_INT_LIST_A = 0x100000B6;                 // CharCliIntListMsg* {a, list 0}
constexpr uint32_t UI_MSG_INT_LIST_B = 0x100000B7;                 // CharCliIntListMsg* {a, list 0, list 1}
constexpr uint32_t UI_MSG_INT_LIST_C = 0x10000052;                 // CharCliIntListMsg* {0, list 1, list 0}
constexpr uint32_t UI_MSG_INT_LIST_D = 0x100000B8;                 // CharCliIntListMsg* {a, list 0, list 1}
constexpr uint32_t UI_MSG_INT_LIST_END = 0x10001F2E;               // no record (an id of our own)
constexpr uint32_t UI_MSG_VENDOR_NOTICE = 0x100000B3;              // CharCliVendorMsg*
constexpr uint32_t UI_MSG_TEXT_LIST_ADDED = 0x10000147;            // CharCliTextListMsg*
constexpr uint32_t UI_MSG_TEXT_LIST_CLEARED = 0x10000148;          // no record
constexpr uint32_t UI_MSG_CAMERA_SHAKE = 0x10000070;               // float[2] {amplitude, seconds}
constexpr uint32_t UI_MSG_CAMERA_SHAKE_AT_POINT = 0x10000073;      // uint32_t[6] {amplitude, seconds, x, y, plane, 0}
constexpr uint32_t UI_MSG_SCALED_VALUE = 0x10000034;               // uint32_t[2] {v, n / 5 as a float}
constexpr uint32_t UI_MSG_GAME_NOTICE_0 = 0x10000040;              // uint32_t[3] {value, flag bit 0, flag bit 1 as 2}
constexpr uint32_t UI_MSG_GAME_NOTICE_1 = 0x10000041;              // uint32_t[1] {value}
constexpr uint32_t UI_MSG_GAME_NOTICE_2 = 0x10000042;              // uint32_t[2] {value, flags}
constexpr uint32_t UI_MSG_GAME_NOTICE_3 = 0x10000043;              // no record (4 and 5 follow)
constexpr uint32_t UI_MSG_AGENT_DIALOGUE = 0x100000A1;             // CharCliAgentDialogueMsg*
constexpr uint32_t UI_MSG_SKILL_BIT_NOTICE = 0x100000A3;           // uint32_t[3] {bit, a, known}
constexpr uint32_t UI_MSG_VENDOR_RESULT = 0x100000B4;              // uint32_t[2]
constexpr uint32_t UI_MSG_UNLOCK_NOTICE = 0x100000B5;              // CharCliUnlockMsg*
constexpr uint32_t UI_MSG_VENDOR_DONE = 0x100000B9;                // uint32_t[1]
constexpr uint32_t UI_MSG_VENDOR_NOTICE_15 = 0x100000BA;           // uint32_t[3] {15, a, b}
constexpr uint32_t UI_MSG_TRADE_NOTICE = 0x100000BB;               // uint32_t[2]
constexpr uint32_t UI_MSG_HINT = 0x100000DF;                       // CharCliHintMsg*
constexpr uint32_t UI_MSG_HINT_CLEAR = 0x100000E0;                 // uint32_t[1] {hint id}
// The account client's UI_MSG_PROMOTION_WARNING (accountcli.h), sent here
// as {0, 0, 1}: the same id under the same name.
constexpr uint32_t UI_MSG_PROMOTION_WARNING = 0x10000146;          // uint32_t[3] {0, 0, 1}
constexpr uint32_t UI_MSG_FIVE_WORD_NOTICE = 0x10000158;           // CharCliFiveWordMsg*

}  // namespace CharWorldUi
