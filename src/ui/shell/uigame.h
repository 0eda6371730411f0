// The Game frame: the state machine of the whole client UI. It holds at most
// one screen per top-level state as a child (the pregame frame with login
// and character select, character creation, the store, the loading screen,
// the game view) and the dialogs beside it, and switches between them on the
// game modules' UI messages: map loads, connection results, requests to
// enter or leave a world and the player's choices in the pregame screens.
// It answers UiGetState by looking at which child is alive.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

enum UiGameChild : int32_t {
    UI_GAME_CHILD_LOADING = 0,
    UI_GAME_CHILD_ACCOUNT_CREATE = 1,
    UI_GAME_CHILD_ACCOUNT_EDIT = 2,
    UI_GAME_CHILD_CHAR_CREATE = 3,
    UI_GAME_CHILD_STORE = 4,
    UI_GAME_CHILD_PREGAME = 5,
    UI_GAME_CHILD_GAME_VIEW = 6,
    UI_GAME_CHILD_SKILL_OFFER = 7,
    UI_GAME_CHILD_CREATE_WAIT = 8,
    UI_GAME_CHILD_RECONNECT = 9,
    UI_GAME_CHILD_RECONNECT_LOGIN = 10,
    UI_GAME_CHILD_MESSAGE_BOX = 11,
    UI_GAME_CHILD_QUESTION_BOX = 12,
    UI_GAME_CHILD_PLAY_WAIT = 13,
    UI_GAME_CHILD_ERROR_BOX = 14,
    UI_GAME_CHILD_LEAVE_CHOICE = 15,
    UI_GAME_CHILD_CONNECTION_ERROR = 16,
    UI_GAME_CHILD_LEAVE_ERROR = 17,
};

// Messages to the pregame frame (child 5).
constexpr uint32_t UI_PREGAME_MSG_CREATION_CANCELED = 70;
constexpr uint32_t UI_PREGAME_MSG_CREATION_STARTS = 71;
// Out: uint32_t, one of UI_STATE_PREGAME_LOGIN, _CHAR_SELECT,
// _CHAR_CREATE_PREPARE or UI_STATE_PREGAME.
constexpr uint32_t UI_PREGAME_MSG_GET_STATE = 78;
// UiPregameAutoLogin: log in with the start-up's account.
constexpr uint32_t UI_PREGAME_MSG_AUTO_LOGIN = 79;
constexpr uint32_t UI_PREGAME_MSG_LOGIN_DONE = 80;   // record: the login reply
constexpr uint32_t UI_PREGAME_MSG_STORE_CLOSED = 82;
constexpr uint32_t UI_PREGAME_MSG_ENABLE = 83;       // value: 1 usable, 0 not
struct UiPregameAutoLogin {
    const char16_t* account;
    const char16_t* password;
    const char16_t* character;
};

// Messages to the loading screen (child 0): the world is ready.
constexpr uint32_t UI_LOADING_MSG_FINISH = 70;

// Notifications of the pregame frame to the Game frame.
enum UiPregameNotify : uint32_t {
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE = 6,
    UI_PREGAME_NOTIFY_ACCOUNT_EDIT = 7,
    UI_PREGAME_NOTIFY_ACCOUNT_EDIT_MAIL = 9,
    UI_PREGAME_NOTIFY_STORE = 10,
    UI_PREGAME_NOTIFY_LOGIN_DONE = 11,
    UI_PREGAME_NOTIFY_PLAY = 12,
    UI_PREGAME_NOTIFY_ACCOUNT_NAME = 13,
    UI_PREGAME_NOTIFY_CREATE_CHARACTER = 14,
};

// The create record of the character creation (child 3).
struct UiCharCreateStart {
    uint32_t fromRecord;   // the creation starts from a given character
    FrameId pregame;
};

// The screens' classes; each belongs to its own module. A null member shows
// a blank screen of that kind (the pregame stand-in answers the login state).
struct UiGameScreenClasses {
    FrameProc loading;
    FrameProc accountCreate;
    FrameProc accountEdit;
    FrameProc charCreate;
    FrameProc store;
    FrameProc pregame;
    FrameProc gameView;
    FrameProc skillOffer;
    FrameProc netWait;
    FrameProc reconnect;
    FrameProc messageBox;
    FrameProc questionBox;
    FrameProc errorBox;
    // The pregame's login screen (the pregame stand-in hosts it as its
    // child 0 until the pregame screens exist).
    FrameProc login;
};
void UiGameSetScreenClasses(const UiGameScreenClasses* classes);

// After a log-in: the preferences forget the last account's and take this
// one's from its account data (none while the data has not come).
void UiGameReceiveAccountPrefs();
// The reconnect dialog's class where the table names none (the program
// installs it beside the table).
void UiGameSetReconnectClass(FrameProc proc);

int32_t UiGameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The pregame frame's stand-in until the pregame screens exist: a blank
// backdrop hosting the login screen (the screen table's login class) as its
// child 0 while it is in the login state. It passes the login's request
// (message 79) to the login screen and the login screen's notifications to
// the Game frame: login done (with the reply itself as the parameter),
// create an account, edit the account.
int32_t UiPregameStandInProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The character a pregame notification plays (UI_PREGAME_NOTIFY_PLAY):
// the play record of character select, 128 bytes.
constexpr uint32_t UI_PLAY_CHARACTER_NAME_CHARS = 20;
constexpr uint32_t UI_PLAY_CHARACTER_SUMMARY_BYTES = 64;
// The friend status of a character that was just made.
constexpr uint32_t UI_PLAY_FRIEND_STATUS_NEW = 4;
struct UiPlayCharacter {
    uint8_t key[16];
    char16_t name[UI_PLAY_CHARACTER_NAME_CHARS];
    uint32_t summaryBytes;
    uint8_t summary[UI_PLAY_CHARACTER_SUMMARY_BYTES];
    uint32_t friendStatus;   // the status the player chose to show (below 4)
};
static_assert(sizeof(UiPlayCharacter) == 128, "the play record");
// What character creation's notification 8 carries: the new character and
// the map it starts on.
struct UiCharCreated {
    UiPlayCharacter character;
    uint32_t mission;
};

// The play requests' module as the Game frame calls it; the start-up
// installs it (ui_play). Without it a play does nothing.
struct UiGamePlay {
    // Entering a world from character select or creation.
    void (*enterWorld)(FrameId game, uint32_t mission, uint32_t friendStatus, uint32_t summaryBytes,
                       const void* summary);
    // The question box asked to send the last request again.
    void (*resend)(FrameId game);
    // The travel messages, the start-up's entry and the summary request
    // (UI_MSG_PLAY_*, UI_MSG_MISSION_SUMMARY_REQUEST).
    void (*onMessage)(FrameId game, uint32_t msgId, void* msg);
    // The world is being left: the character's summary goes up.
    void (*uploadSummary)();
};
void UiGameSetPlay(const UiGamePlay* play);
// The network wait of a play request (child 13) with the screens disabled.
void UiGameOpenPlayWait(FrameId game);

// The Game frame's flags (for tests and the play requests).
constexpr uint32_t UI_GAME_FLAG_CREATION_PENDING = 0x1;
constexpr uint32_t UI_GAME_FLAG_CREATION_FROM_RECORD = 0x2;
constexpr uint32_t UI_GAME_FLAG_LOGOUT_ON_LEAVE = 0x4;
constexpr uint32_t UI_GAME_FLAG_LEAVING = 0x8;
uint32_t UiGameGetFlags();

// The create record of the reconnect dialogs (children 9 and 10).
struct UiReconnectStart {
    uint32_t countdown;
    uint32_t textId;
};
// The create record of the connection error box (child 16): the code at
// byte 0, the message's extra word at byte 12 and the server's address
// words at bytes 56 to 79.
constexpr uint32_t UI_GAME_ERROR_RECORD_BYTES = 84;
struct UiGameErrorStart {
    uint32_t eventId;     // 16 connection error, 17 the world was left
    uint32_t helpId;      // 29, 31
    uint32_t textId;      // a plain error box's text, 0 with a record
    uint8_t record[UI_GAME_ERROR_RECORD_BYTES];
};
