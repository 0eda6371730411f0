// The steps of the login road after the login dialog, each a dialog row of
// the login front frame: the licence agreement, the matrix card, the e-mail
// validation and the change of address, the choice of a game account and
// the portal's access code; and the message-of-the-day panel beside the
// login dialog.
//
// Everything the server or the content server sends (names, addresses,
// announcement texts, the agreement text) is shown as literal text, never
// read as markup, and is bounded before it is used.
//
// Game context only.
#pragma once

#include "base/services/profile.h"
#include "engine/frame/frame.h"

#include <cstdint>
#include <string>
#include <vector>

// Hands the classes below to the login front frame.
void ActPostLoginInstall();

// ---- What the steps call ---------------------------------------------------

struct ActPostLoginServices {
    // The portal's game accounts of this log-in (names valid until the next).
    void (*getGameAccounts)(std::vector<std::u16string>* names);
    // The name of the current character, "" when none.
    const char16_t* (*getCharacterName)();
    void (*portalSecondaryAuth)(const char16_t* code, uint32_t remember);
    void (*resendValidationMail)();
    void (*changeEmail)(const char16_t* address, const char16_t* password);
    const char16_t* (*getAccountEmail)();
    // 0 when the address has the shape "*@*.*".
    uint32_t (*validateEmail)(const char16_t* address);
    // The address of URL id n, "" when none.
    const char16_t* (*getUrl)(uint32_t urlId);
    void (*openUrl)(const char16_t* url);
    void (*playSound)(uint32_t fileId);
    // 0 with the territory the login server reported; else -1.
    int32_t (*getServerTerritory)(int32_t* territory);
    // The two weekly rotation values of the game tables.
    uint32_t (*rotationA)();
    uint32_t (*rotationB)();
    // Random bytes from the kernel (the keypad's shuffle).
    void (*randomFill)(void* data, uint32_t bytes);
};
// Null members of an installed table take the defaults; null restores them.
void ActPostLoginSetServices(const ActPostLoginServices* services);
const ActPostLoginServices& ActPostLoginGetServices();

// ---- The EULA dialog --------------------------------------------------------

int32_t ActDlgEulaProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum ActDlgEulaChild : int32_t {
    ACT_EULA_CHILD_TITLE = 0,
    ACT_EULA_CHILD_TEXT = 1,
    ACT_EULA_CHILD_ACCEPT = 2,
    ACT_EULA_CHILD_DECLINE = 3,
};
// The agreement text as downloaded: UTF-16 of at most this many bytes, an
// even count, with an optional leading byte-order mark. False (and no text)
// for anything else; the text stops at the first unit 0.
constexpr uint32_t ACT_EULA_MAX_BYTES = 256 * 1024;
bool ActEulaDecodeText(const void* bytes, uint32_t size, std::u16string* text);
// The lines of the text at a width in characters: paragraphs at line
// feeds (carriage returns dropped), words wrapped, long words cut.
void ActEulaSplitLines(const std::u16string& text, uint32_t widthChars, std::vector<std::u16string>* lines);

// ---- The matrix-card dialog -------------------------------------------------

int32_t ActDlgMatrixCardProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMatrixCardGridProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMatrixCardCellProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMatrixCardKeypadProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum ActDlgMatrixChild : int32_t {
    ACT_MATRIX_CHILD_TITLE = 0,
    ACT_MATRIX_CHILD_CANCEL = 1,
    ACT_MATRIX_CHILD_OK = 2,
    ACT_MATRIX_CHILD_ANSWER = 3,
    ACT_MATRIX_CHILD_LABEL = 4,
    ACT_MATRIX_CHILD_GRID = 5,
    ACT_MATRIX_CHILD_KEYPAD = 6,
};
constexpr uint32_t ACT_MATRIX_ROWS = 10;
constexpr uint32_t ACT_MATRIX_COLUMNS = 10;
constexpr uint32_t ACT_MATRIX_CELLS = 81;          // card cells 0..80
constexpr uint32_t ACT_MATRIX_ANSWER_CHARS = 32;   // with the terminator
constexpr int32_t ACT_MATRIX_KEY_CLEAR = 10;
// The grid item of a card cell; false for a cell past the card.
bool ActMatrixCardGridItem(uint32_t cell, uint32_t* item);
// Whether the three cells of a challenge lie on the card.
bool ActMatrixCardCellsValid(const uint32_t cells[3]);
// The cell types.
constexpr uint32_t ACT_MATRIX_CELL_PLAIN = 0;
constexpr uint32_t ACT_MATRIX_CELL_LABEL = 1;
constexpr uint32_t ACT_MATRIX_CELL_MARK = 2;
constexpr uint32_t ACT_MATRIX_CELL_MSG_LABEL = 70;   // msg: the character
constexpr uint32_t ACT_MATRIX_CELL_MSG_MARK = 71;    // msg: the character
constexpr uint32_t ACT_MATRIX_CELL_MSG_GET = 72;     // out: ActMatrixCellState*
struct ActMatrixCellState {
    uint32_t type;
    char16_t character;
};
// The keypad's shuffle: position of digit i after swapping position i with
// one drawn from [0, 9) for i = 0..9, the draws taken from random bytes.
void ActMatrixCardShuffle(const uint8_t random[10], uint32_t positions[10]);

// ---- The e-mail dialogs -----------------------------------------------------

int32_t ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum ActDlgValidationChild : int32_t {
    ACT_VALIDATION_CHILD_ADDRESS = 0,
    ACT_VALIDATION_CHILD_CHANGE = 1,
    ACT_VALIDATION_CHILD_RESEND = 2,
    ACT_VALIDATION_CHILD_CONTINUE = 3,
    ACT_VALIDATION_CHILD_LOGOUT = 4,
    ACT_VALIDATION_CHILD_ERROR = 5,
    ACT_VALIDATION_CHILD_WAIT = 6,
};
enum ActCtlChangeEmailChild : int32_t {
    ACT_CHANGE_EMAIL_CHILD_TITLE = 0,
    ACT_CHANGE_EMAIL_CHILD_EDIT1 = 1,
    ACT_CHANGE_EMAIL_CHILD_EDIT2 = 2,
    ACT_CHANGE_EMAIL_CHILD_PASSWORD = 3,
    ACT_CHANGE_EMAIL_CHILD_SUBMIT = 7,
    ACT_CHANGE_EMAIL_CHILD_CANCEL = 8,
    ACT_CHANGE_EMAIL_CHILD_WAIT = 9,
    ACT_CHANGE_EMAIL_CHILD_ERROR = 10,
};
constexpr uint32_t ACT_EVENT_CHANGE_EMAIL = 16;
constexpr uint32_t ACT_EVENT_RESEND_MAIL = 17;
constexpr uint32_t ACT_CANCEL_CHANGE_EMAIL = 2;
constexpr uint32_t ACT_CANCEL_RESEND_MAIL = 3;

// ---- Choose account and access code -------------------------------------------

int32_t ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActChooseAccountItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActDlgAccessCodeProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum ActDlgChooseAccountChild : int32_t {
    ACT_CHOOSE_CHILD_TEXT = 0,
    ACT_CHOOSE_CHILD_LIST = 1,
    ACT_CHOOSE_CHILD_CANCEL = 2,
    ACT_CHOOSE_CHILD_LOGIN = 3,
};
enum ActDlgAccessCodeChild : int32_t {
    ACT_ACCESS_CHILD_TEXT = 0,
    ACT_ACCESS_CHILD_LINK = 1,
    ACT_ACCESS_CHILD_LABEL = 2,
    ACT_ACCESS_CHILD_EDIT = 3,
    ACT_ACCESS_CHILD_REMEMBER = 4,
    ACT_ACCESS_CHILD_OK = 5,
    ACT_ACCESS_CHILD_CANCEL = 6,
};
constexpr uint32_t ACT_GAME_ACCOUNT_CHARS = 64;   // a name shown, with the terminator
constexpr uint32_t ACT_GAME_ACCOUNTS_MAX = 256;
constexpr uint32_t ACT_ACCESS_CODE_CHARS = 9;     // 8 digits and the terminator

// ---- Message of the day -------------------------------------------------------

int32_t ActMotdProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActMotdItemProc(const FrameMsgHdr* hdr, void* msg, void* out);
enum ActMotdChild : int32_t {
    ACT_MOTD_CHILD_ANNOUNCE = 0,
    ACT_MOTD_CHILD_LIST = 1,
};
enum ActMotdItemChild : int32_t {
    ACT_MOTD_ITEM_CHILD_EXPAND = 0,
    ACT_MOTD_ITEM_CHILD_HEADER = 1,
    ACT_MOTD_ITEM_CHILD_BODY = 2,
};
constexpr uint32_t ACT_MOTD_FILE_ID = 10;
constexpr uint32_t ACT_MOTD_MAX_BYTES = 64 * 1024;
constexpr uint32_t ACT_MOTD_TEXT_CHARS = 2048;   // a header or body shown, at most
constexpr uint32_t ACT_MOTD_LITERAL = 100298;    // the record's string is shown

// The filter mask of a territory (-1 counts as 0) and text language.
uint32_t ActMotdFilterMask(int32_t territory, uint32_t language);
// The bits of a token list; false (logged) when a token is not known.
bool ActMotdParseFlags(const char16_t* tokens, uint32_t* flags);
// Whether a section with these lists shows for the mask.
bool ActMotdPasses(uint32_t exact, uint32_t partial, uint32_t mask);
// Whether the downloaded file can be read: an even byte count of at most
// ACT_MOTD_MAX_BYTES.
bool ActMotdFileUsable(uint32_t bytes);

struct ActMotdEntry {
    std::u16string header;
    std::u16string text;
    uint32_t headerId;
    uint32_t textId;
};
// The announcements in the panel's order: the profile's sections that pass
// the mask, the dated periods running at the time (seconds since
// 2001-01-01 UTC), the rotations' entries. A null profile has no sections.
void ActMotdCollect(HProfile profile, uint32_t mask, uint64_t now2001, uint32_t rotationA, uint32_t rotationB,
                    std::vector<ActMotdEntry>* entries);
// Seconds since 2001-01-01 UTC now (the system clock).
uint64_t ActMotdNow();
// Whether a link of an announcement may be opened: an absolute http or
// https address.
bool ActMotdLinkOpenable(const char16_t* address);
