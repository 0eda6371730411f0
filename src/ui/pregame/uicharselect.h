// The character select screen: the account's characters in the slots the
// account has (on the selector's cards and in the pregame scene), the
// selected character's info panel, and Play, Create, Delete, Rename, Edit
// account and Log out. It sends the character requests (play, delete)
// itself, opens the name dialogs, follows the replies, and keeps the
// pregame scene's slots in step through notifications to its parent.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

enum : int32_t {
    UI_CHAR_SELECT_CHILD_TITLE = 0,
    UI_CHAR_SELECT_CHILD_ACCOUNT_RESTRICTED = 1,
    UI_CHAR_SELECT_CHILD_CHAR_RESTRICTED = 2,
    UI_CHAR_SELECT_CHILD_LOGOUT = 6,
    UI_CHAR_SELECT_CHILD_PLAY = 7,
    UI_CHAR_SELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CHAR_SELECT_CHILD_PURCHASE = 9,
    UI_CHAR_SELECT_CHILD_CREATE = 10,
    UI_CHAR_SELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CHAR_SELECT_CHILD_DELETE = 12,
    UI_CHAR_SELECT_CHILD_EDIT_ACCOUNT = 13,
    UI_CHAR_SELECT_CHILD_INFO = 14,
    UI_CHAR_SELECT_CHILD_DELETE_DLG = 15,
    UI_CHAR_SELECT_CHILD_RENAME = 16,
    UI_CHAR_SELECT_CHILD_STATUS = 17,
    UI_CHAR_SELECT_CHILD_ERROR = 18,
    UI_CHAR_SELECT_CHILD_RENAME_PAID_DLG = 19,
    UI_CHAR_SELECT_CHILD_RENAME_DLG = 20,
    UI_CHAR_SELECT_CHILD_SELECTOR = 21,
    UI_CHAR_SELECT_CHILD_SLOT_COUNT = 22,
    UI_CHAR_SELECT_CHILD_SORT = 23,
    UI_CHAR_SELECT_CHILD_DELETE_WAIT = 24,
    UI_CHAR_SELECT_CHILD_PLAY_WAIT = 25,
};

enum : uint32_t {
    UI_CHAR_SELECT_MSG_GET_CARD = 70,    // out: uint32_t, the selected card's index
    UI_CHAR_SELECT_MSG_PLAY_NAME = 71,   // msg: a name to select (quietly) and play
    UI_CHAR_SELECT_MSG_SELECT = 72,      // msg: a name to select quietly
};

// Notifications to the pregame frame.
enum : uint32_t {
    UI_CHAR_SELECT_NOTIFY_EDIT_ACCOUNT = 6,
    UI_CHAR_SELECT_NOTIFY_ADD_SLOT = 7,    // PgSceneAddSlot
    UI_CHAR_SELECT_NOTIFY_CREATE = 8,      // the slot index
    UI_CHAR_SELECT_NOTIFY_CLEAR = 9,
    UI_CHAR_SELECT_NOTIFY_DELETED = 10,    // the name
    UI_CHAR_SELECT_NOTIFY_LOGOUT = 11,
    UI_CHAR_SELECT_NOTIFY_RENAMED = 13,    // PgSceneRename
    UI_CHAR_SELECT_NOTIFY_PLAY = 14,       // UiPlayCharacter
    UI_CHAR_SELECT_NOTIFY_SELECTED = 15,   // the name, null for none
};

// Asked of the screen on the UI bus: out {0, the offer value, 0}.
constexpr uint32_t UI_MSG_CHAR_SELECT_OFFER = 0x1000017F;

// The store's link the purchase element opens.
constexpr uint32_t UI_CHAR_SELECT_URL_STORE = 48;
constexpr uint32_t UI_CHAR_SELECT_SOUND_CLICK = 175328;

// "StatusOverride": the friend status a character plays with, by item.
constexpr uint32_t UI_CHAR_SELECT_STATUS_ITEMS = 4;

// The stored slot order ("SlotOrder") as bytes and back: one position + 1 per
// unit, at most as many as the list can hold; a unit no byte can hold counts
// as no position.
std::vector<uint8_t> UiCharSelectSlotOrderBytes(const char16_t* stored);
std::u16string UiCharSelectSlotOrderString(const std::vector<uint8_t>& bytes);

// The requests the screen and its dialogs send, the client interface's
// unless a test installs its own (null: back to the client interface's).
struct UiCharSelectRequests {
    void (*play)(const char16_t* name);
    void (*remove)(const char16_t* name);
    void (*rename)(const char16_t* oldName, const char16_t* newName);
    void (*renamePaid)(const char16_t* oldName, const char16_t* newName);
    void (*offer)();
    void (*cancel)(uint32_t request);
};
void UiCharSelectSetRequests(const UiCharSelectRequests* requests);
const UiCharSelectRequests& UiCharSelectGetRequests();

int32_t UiCharSelectProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The sort box: a drop list of the three orders and its label; notifies its
// parent 6 with the chosen mode.
int32_t UiCharSortBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
