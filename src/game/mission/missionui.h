// The UI messages of the mission client, broadcast to the frames that
// subscribed (FrameBroadcastMsg). The records are valid only during the
// broadcast. ui/uimsg.h, the UI's list of message ids, includes this header:
// the game modules cannot include the UI's.
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_MISSION_LOAD_MAP = 0x10000096;
constexpr uint32_t UI_MSG_MISSION_DISCONNECTED = 0x1000010E;
constexpr uint32_t UI_MSG_MISSION_CONNECTING = 0x1000010F;
constexpr uint32_t UI_MSG_MISSION_CONNECT_RESULT = 0x10000110;

struct UiMsgMissionDisconnected {
    uint32_t code;
};

struct UiMsgMissionConnecting {
    uint32_t mission;
    uint32_t seamless;     // the player stays on the same town map, without a loading screen
    uint32_t fromServer;
};

struct UiMsgMissionConnectResult {
    uint32_t code;
    uint32_t address[6];
    uint32_t extra;
};

struct UiMsgMissionLoadMap {
    char16_t mapPath[3];   // the archive path of the map's file id
    uint32_t mission;
    uint32_t mapKind;
    float x, y;
    float angle;           // radians
    uint32_t mode;         // bit 0: the world starts without a loading screen
    uint32_t* accepted;    // a frame that takes the map sets it non-zero
};

// The collected text or a game event: {text, second text or null, 0, -1.0,
// colour (ARGB)}.
constexpr uint32_t UI_MSG_SHOW_MESSAGE = 0x10000029;
struct UiMsgShowMessage {
    const char16_t* text;
    const char16_t* text2;
    uint32_t zero;
    float value;
    uint32_t colour;
};
constexpr uint32_t UI_MSG_MISSION_ACCESS_CHANGED = 0x10000006;
constexpr uint32_t UI_MSG_MISSION_PLAYER_FLAGS = 0x1000008A;

// A feat board arrived complete or is still fresh: {category, board}.
constexpr uint32_t UI_MSG_MISSION_FEATS_READY = 0x10000084;
struct UiMsgMissionFeatsReady {
    uint32_t category;
    uint32_t board;
};

// The mission clock.
constexpr uint32_t UI_MSG_MISSION_COUNTDOWN_CLEAR = 0x10000091;
constexpr uint32_t UI_MSG_MISSION_COUNTDOWN_START = 0x10000092;
struct UiMsgMissionCountdownStart {
    uint32_t flag0;
    uint32_t flag1;
    const char16_t* text;
};

// Character creation.
constexpr uint32_t UI_MSG_MISSION_CREATION_READY = 0x10000093;
constexpr uint32_t UI_MSG_MISSION_CHAR_CREATED = 0x10000094;
struct UiMsgMissionCharCreated {
    uint32_t key[4];
    const char16_t* name;
    uint32_t value;
    uint32_t summaryBytes;
    const uint8_t* summary;
};
constexpr uint32_t UI_MSG_MISSION_CHAR_CREATE_FAILED = 0x10000095;
struct UiMsgMissionValue {
    uint32_t value;
};
constexpr uint32_t UI_MSG_MISSION_VALUE_401 = 0x10000097;   // UiMsgMissionValue
constexpr uint32_t UI_MSG_MISSION_MODE = 0x10000098;
struct UiMsgMissionMode {
    uint32_t zero;
    uint32_t flag;
};
// The game server asks for the character's summary: {mission, a word
// nobody reads, location detail}.
constexpr uint32_t UI_MSG_MISSION_SUMMARY_REQUEST = 0x10000099;
struct UiMsgMissionSummaryRequest {
    uint32_t mission;
    uint32_t unused;
    uint32_t locationDetail;
};
// The collected text, handed to the windows: {text}.
constexpr uint32_t UI_MSG_MISSION_TEXT = 0x100000A0;
struct UiMsgMissionText {
    const char16_t* text;
};
// A notice of the game server; the record is the coded text itself.
constexpr uint32_t UI_MSG_MISSION_NOTICE = 0x100000A8;

// Progress bars: {bar id}.
constexpr uint32_t UI_MSG_MISSION_PROGRESS_ADDED = 0x100000AC;
constexpr uint32_t UI_MSG_MISSION_PROGRESS_REMOVED = 0x100000AD;
constexpr uint32_t UI_MSG_MISSION_PROGRESS_CHANGED = 0x100000AE;
struct UiMsgMissionProgress {
    uint32_t barId;
};

// Scores: the index and the values of the message that set the entry.
constexpr uint32_t UI_MSG_MISSION_SCORE_SET = 0x100000AF;
struct UiMsgMissionScoreValues {
    uint32_t flags;
    uint32_t duration;
    const char16_t* text1;
    uint32_t value2;
    const char16_t* text2;
    uint32_t value3, value4, value5;
};
struct UiMsgMissionScoreSet {
    uint32_t index;
    const UiMsgMissionScoreValues* values;
};
constexpr uint32_t UI_MSG_MISSION_SCORE_REMOVED = 0x100000B0;   // UiMsgMissionScoreRemoved
struct UiMsgMissionScoreRemoved {
    uint32_t index;
};

// The region itself is the message's word (UiMsgValue), no record.
constexpr uint32_t UI_MSG_MISSION_REGION_CHANGED = 0x100000C3;
constexpr uint32_t UI_MSG_MISSION_OBSERVE_LIST = 0x1000010D;

// The map's content arrived: the file ids of the player's skills among it.
constexpr uint32_t UI_MSG_MISSION_CONTENT_READY = 0x10000111;
struct UiMsgMissionContentReady {
    uint32_t count;
    const uint32_t* fileIds;
};

// Tournaments. 0x10000114 is also the party client's message: the windows
// that read one read both.
constexpr uint32_t UI_MSG_TOURNAMENTS_CHANGED = 0x10000114;
constexpr uint32_t UI_MSG_TOURNAMENT_NOTICE = 0x1000013B;
struct UiMsgTournamentNotice {
    const char16_t* text;   // all four 0: no notice
    uint32_t kind;
    uint32_t tournament;
    uint32_t secondsLeft;
};
constexpr uint32_t UI_MSG_TOURNAMENTS_SHOWN = 0x1000015B;
constexpr uint32_t UI_MSG_TOURNAMENT_ROUND = 0x1000015C;
struct UiMsgTournamentRound {
    uint32_t tournament;
    uint32_t round;
};
