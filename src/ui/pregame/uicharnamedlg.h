// The dialogs of character select that ask for a character's name: delete
// (the player types the name before Delete works), rename (the server asks
// for a new name before the character may play) and the paid rename (a
// rename bought in the store: the current name typed again, the new name,
// and a last question). Each is created as a modal pop-up (styles 48) with
// the character's name as its create parameter and UiCtlDlgProc added.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Notifications to the parent.
constexpr uint32_t UI_CHAR_NAME_DLG_NOTIFY_DONE = 6;        // delete: the name; renames: UiCharRenamed
constexpr uint32_t UI_CHAR_NAME_DLG_NOTIFY_CANCELLED = 7;
// A rename reply named other characters than the request: the parent shows
// the list as the client interface now holds it.
constexpr uint32_t UI_CHAR_NAME_DLG_NOTIFY_REFRESH = 8;
struct UiCharRenamed {
    const char16_t* oldName;
    const char16_t* newName;
};

constexpr uint32_t UI_CHAR_NAME_DLG_STYLES = 48;

// The delete dialog's children.
enum : int32_t {
    UI_CHAR_DELETE_CHILD_TEXT = 0,
    UI_CHAR_DELETE_CHILD_EDIT = 1,
    UI_CHAR_DELETE_CHILD_DELETE = 2,
    UI_CHAR_DELETE_CHILD_CANCEL = 3,
};
// The rename dialogs' children.
enum : int32_t {
    UI_CHAR_RENAME_CHILD_CANCEL = 0,
    UI_CHAR_RENAME_CHILD_RENAME = 1,
    UI_CHAR_RENAME_CHILD_WAIT = 2,
    UI_CHAR_RENAME_CHILD_NAME = 4,   // the name entry
    UI_CHAR_RENAME_CHILD_TEXT = 5,
};
enum : int32_t {
    UI_CHAR_PAID_CHILD_CANCEL = 0,
    UI_CHAR_PAID_CHILD_RENAME = 1,
    UI_CHAR_PAID_CHILD_WAIT = 2,
    UI_CHAR_PAID_CHILD_CONFIRM = 4,   // the current name typed again
    UI_CHAR_PAID_CHILD_NAME = 5,      // the name entry
    UI_CHAR_PAID_CHILD_TEXT = 6,
    UI_CHAR_PAID_CHILD_LABEL_CONFIRM = 7,
    UI_CHAR_PAID_CHILD_LABEL_NAME = 8,
    UI_CHAR_PAID_CHILD_LEFT_MARK = 9,
    UI_CHAR_PAID_CHILD_LEFT_TEXT = 10,
    UI_CHAR_PAID_CHILD_MATCH_MARK = 11,
    UI_CHAR_PAID_CHILD_MATCH_TEXT = 12,
    UI_CHAR_PAID_CHILD_QUESTION = 13,
};

// The paid rename's condition marks, by state.
constexpr uint32_t UI_CHAR_PAID_ART_MARKS = 157942;
constexpr uint32_t UI_CHAR_PAID_MARK_MET = 1;
constexpr uint32_t UI_CHAR_PAID_MARK_UNMET = 3;
constexpr uint32_t UI_CHAR_PAID_TEXT_LEFT = 87734;
constexpr uint32_t UI_CHAR_PAID_TEXT_NONE_LEFT = 87733;
constexpr uint32_t UI_CHAR_PAID_TEXT_MATCH = 87736;
constexpr uint32_t UI_CHAR_PAID_TEXT_NO_MATCH = 87735;

// Whether what the player typed names the character: the typed text
// normalised as a character name (outer blanks dropped, inner runs made one
// blank, each word capitalised) equals the name exactly.
bool UiConfirmNameMatches(const char16_t* typed, const char16_t* name);
// The confirm-by-name logic of a dialog whose child 1 is the edit box,
// child 2 the confirm button and child 3 the cancel button: a change of the
// edit enables the button exactly on a match; confirm notifies the parent
// UI_CHAR_NAME_DLG_NOTIFY_DONE with the name, cancel
// UI_CHAR_NAME_DLG_NOTIFY_CANCELLED, and either closes the dialog.
void UiConfirmNameNotify(FrameId dialog, const char16_t* name, const FrameNotifyMsg* notify);
// Its size: the text and the edit 300 wide, stacked, the buttons below.
void UiConfirmNameMeasure(FrameId dialog, const FrameMsgMeasure* measure);

// Renames left: purchases of the paid rename less the ones used, 0 when more
// were used than bought.
uint32_t UiCharPaidRenamesLeft();

int32_t UiCharDeleteDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCharRenameDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiCharRenamePaidDlgProc(const FrameMsgHdr* hdr, void* msg, void* out);
