// The character creation frame: the screen of UI state 4, the Game frame's
// child 3 while the server holds the account in creation mode. It leads the
// player through six states (chapter, profession, sex, appearance, body,
// name), showing the pages of each and keeping the others hidden (never
// destroyed, so each page keeps what it shows), owns the creation context,
// sends the create request and, once the server made the character, asks
// the login server to play it and hands it to the Game frame.
//
// Its create argument is the Game frame's UiCharCreateStart {PvP flag,
// pregame frame}. Notifications to the parent: 6 leave (a failed play
// request), 7 cancelled (Back in the first state), 8 created (UiCharCreated).
//
// Game context only; one creation frame at a time.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

class CCharCreateContext;

// Child codes: one per row of the frame's table, then the dialogs.
enum CharCreateChild : int32_t {
    CHAR_CREATE_CHILD_APPEARANCE = 0,
    CHAR_CREATE_CHILD_BODY_SCALE = 1,
    CHAR_CREATE_CHILD_CAMERA_HELP = 2,
    CHAR_CREATE_CHILD_CHAPTER = 3,
    CHAR_CREATE_CHILD_DOLL = 4,
    CHAR_CREATE_CHILD_ITEM_COLOR = 5,
    CHAR_CREATE_CHILD_NAME = 6,
    CHAR_CREATE_CHILD_PROFESSION = 7,
    CHAR_CREATE_CHILD_SEX = 8,
    CHAR_CREATE_CHILD_STATE = 9,
    CHAR_CREATE_CHILD_CANCEL = 10,
    CHAR_CREATE_CHILD_CREATE = 11,
    CHAR_CREATE_CHILD_NEXT = 12,
    CHAR_CREATE_CHILD_PREV = 13,
    CHAR_CREATE_CHILD_TITLE = 14,
    CHAR_CREATE_CHILDREN = 15,
    CHAR_CREATE_CHILD_NET_WAIT = 16,
    CHAR_CREATE_CHILD_CREATE_ERROR = 17,
    CHAR_CREATE_CHILD_PLAY_ERROR = 18,
};

constexpr uint32_t CHAR_CREATE_NOTIFY_LEAVE = 6;
constexpr uint32_t CHAR_CREATE_NOTIFY_CANCELED = 7;
constexpr uint32_t CHAR_CREATE_NOTIFY_CREATED = 8;

// Page notifications the frame acts on: a choice confirmed or a button
// pressed.
constexpr uint32_t CHAR_CREATE_PAGE_NOTIFY_NEXT = 6;

// The name page's message: the typed name, copied into a
// UiNameCreatorText {characters, buffer} (the name entry's record).
constexpr uint32_t CHAR_CREATE_MSG_GET_NAME = 70;

constexpr uint32_t CHAR_CREATE_NAME_CHARS = 20;
constexpr uint32_t CHAR_CREATE_SUMMARY_BYTES = 64;
constexpr uint32_t CHAR_CREATE_SOUND_CLICK = 175328;
constexpr uint32_t CHAR_CREATE_TITLE_TEXT = 348;
constexpr uint32_t CHAR_CREATE_CREATE_TEXT = 447;

// The child table: state masks (bit n: shown in state n).
uint32_t CharCreateChildMask(int32_t code);
// The layout of a state and the string id of its title.
const char16_t* CharCreateStateLayout(uint32_t state);
uint32_t CharCreateStateTitle(uint32_t state);

// The display order with a new character: old is the stored "SlotOrder"
// (one unit per listed character, its slot plus 1), names the account's
// listed characters. The new character's unit (slot + 1) goes before the
// first listed name, in name order, that sorts after newName.
std::u16string CharCreateSlotOrderInsert(const char16_t* old, std::vector<std::u16string> names,
                                         const char16_t* newName, uint32_t slot);

// The frame's two requests: message 145 to the game server with the name
// and the 8 bytes {appearance word, 0}, and the play request of the new
// character to the login server. Null members take the real ones; tests
// install recorders.
struct CharCreateRequests {
    void (*create)(const char16_t* name, const uint8_t data[8]);
    void (*play)(const char16_t* name);
};
void CharCreateSetRequests(const CharCreateRequests* requests);

int32_t CharCreateProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The live creation frame's context (null when there is none), for tests.
CCharCreateContext* CharCreateGetContext();
