// The boxes that tell the player a request failed: an error code and the
// record the failed request returned become coded text (the code's standard
// message, the server's address, a bracketed tuple of diagnostic numbers),
// shown in a message dialog under the caller's frame with the code printed
// after it. Help links in the text open their web pages; code 14 (the
// session ended) opens the re-login box instead.
//
// Error records come from servers: every field is read at its offset only
// when the record reaches that far, literal texts end at their field's end
// and reach the dialog as literal arguments (shown as text, never read as
// markup), and an unknown event or code takes the generic message.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

// Event ids that name the kind of an error record.
constexpr uint32_t UI_ERROR_EVENT_ACCOUNT_CREATE = 13;   // account creation reply
constexpr uint32_t UI_ERROR_EVENT_LOGIN = 14;            // login reply, 344 bytes
constexpr uint32_t UI_ERROR_EVENT_EMAIL = 16;            // e-mail change reply
constexpr uint32_t UI_ERROR_EVENT_ACCOUNT = 18;
constexpr uint32_t UI_ERROR_EVENT_ADDRESS = 22;          // the address block at byte 4
constexpr uint32_t UI_ERROR_EVENT_CONNECT = 29;          // connection result, 84 bytes
constexpr uint32_t UI_ERROR_EVENT_GAME_SERVER = 30;
constexpr uint32_t UI_ERROR_EVENT_LEAVE = 31;            // a world left with an error code
constexpr uint32_t UI_ERROR_EVENT_PLAY = 35;             // play reply
constexpr uint32_t UI_ERROR_EVENT_RENAME = 37;
constexpr uint32_t UI_ERROR_EVENT_STORE_A = 55;          // store: {code, sub-code}
constexpr uint32_t UI_ERROR_EVENT_STORE_B = 59;
constexpr uint32_t UI_ERROR_EVENT_STORE_C = 60;
constexpr uint32_t UI_ERROR_EVENT_PAID_RENAME = 203;

constexpr uint32_t UI_ERROR_LOGIN_RECORD_BYTES = 344;
constexpr uint32_t UI_ERROR_CONNECT_RECORD_BYTES = 84;

// Codes the boxes treat apart.
constexpr uint32_t UI_ERROR_CODE_REAUTH = 14;
constexpr uint32_t UI_ERROR_CODE_QUESTION = 104;
constexpr uint32_t UI_ERROR_CODE_WIDE = 227;

// Texts.
constexpr uint32_t UI_ERROR_TEXT_GENERIC = 1272;
constexpr uint32_t UI_ERROR_TEXT_WITH_CODE = 1240;   // (text, code as "%03u")
constexpr uint32_t UI_ERROR_TEXT_OK = 23;

// Styles of the boxes (FrameCreate styles of the wrapper frame).
constexpr uint32_t UI_ERROR_BOX_STYLES = 0xA0;
constexpr uint32_t UI_ERROR_BOX_STYLE_NO_ICON = 0x1000;
constexpr uint32_t UI_ERROR_BOX_STYLE_WIDE = 0x2000;

// Notifications the boxes send their parent before they destroy themselves.
constexpr uint32_t UI_ERROR_NOTIFY_CLOSED = 6;
constexpr uint32_t UI_ERROR_NOTIFY_ACCEPTED = 7;   // the two-button and re-login boxes

// ---- Texts -------------------------------------------------------------------

// The standard message of a code (UI_ERROR_TEXT_GENERIC for unknown ones),
// as coded text in a rotating buffer.
const char16_t* UiErrorGetText(uint32_t code);

// The coded text for a failed request's record of the given kind: *code
// gets the code to show (the record's own code, or the store's combined
// code). A record shorter than a field leaves that field out; a record of
// fewer than 4 bytes has code 0. Fatal when code is null (the caller's
// fault).
const char16_t* UiErrorFormatText(uint32_t eventId, const void* record, uint32_t recordBytes, uint32_t* code);

// ---- Boxes ---------------------------------------------------------------------

// The error box: a full-parent wrapper whose child 0 is the game's message
// dialog with the text and one button. The create parameter is the coded
// text.
int32_t UiErrorBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The two-button box (code 104): notification 7 for the first button, 6
// for the second.
int32_t UiErrorQuestionBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The re-login box: its child 0 is the account screens' re-login dialog.
int32_t UiReauthBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The Game frame's error-box screen: its create parameter is the Game
// frame's UiGameErrorStart (a text id, or an event id and its record).
int32_t UiErrorGameBoxProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The account screens register the re-login dialog's class; until then a
// code 14 shows as an error box.
void UiErrorSetReauthDialogProc(FrameProc proc);
FrameProc UiErrorGetReauthDialogProc();

FrameId UiErrorBoxCreate(FrameId parent, int32_t childCode, const char16_t* codedText, uint32_t noIcon, uint32_t wide);
FrameId UiReauthDialogCreate(FrameId parent, int32_t childCode);

// Shows the box a code calls for: the re-login box for 14, the two-button
// box with the text as given for 104, else the error box with the text and
// the code.
FrameId UiErrorShow(FrameId parent, int32_t childCode, const char16_t* codedText, uint32_t code);
FrameId UiErrorShowRecord(FrameId parent, int32_t childCode, uint32_t eventId, const void* record,
                          uint32_t recordBytes);
FrameId UiErrorShowCode(FrameId parent, int32_t childCode, uint32_t code);
// Character creation's errors: types 25, 29 and 31 name the refused text.
FrameId UiErrorShowType(FrameId parent, int32_t childCode, uint32_t type, const char16_t* literal);

// ---- For tests ----------------------------------------------------------------

// Where the reconnect record's address comes from (null: the mission
// client's record).
using UiErrorAddressProc = void (*)(uint8_t out[24]);
void UiErrorSetReconnectAddressProc(UiErrorAddressProc proc);
