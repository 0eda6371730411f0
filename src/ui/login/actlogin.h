// The login screen: the login front frame (the first screen of the client,
// child 0 of the pregame frame) and the login dialog it hosts, with the
// reusable login control (account, password, security character name) on
// the single page of a small host frame, which the re-login dialog uses too.
//
// The front frame drives the road from the typed account to the moment the
// pregame frame may show character select: the login dialog, then the steps
// the login reply asks for (e-mail validation, EULA, matrix card, choice of
// a game account, access code), each a dialog row whose class belongs to its
// own module; a row without a class is a step not asked for.
//
// The password passes from the password edit through the 572-byte login
// data record to the client core only: the record is zeroed as soon as the
// core has it, on every path, and the edit is cleared whenever the dialog
// is hidden, loses the focus or a login ends without success.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstddef>
#include <cstdint>

// ---- The front frame ------------------------------------------------------

enum ActFrLoginChild : int32_t {
    ACT_FR_LOGIN_CHILD_BOTTOM_BAR = 0,
    ACT_FR_LOGIN_CHILD_HIDE_UI = 1,
    ACT_FR_LOGIN_CHILD_RATING = 2,
    ACT_FR_LOGIN_CHILD_RATING_REASON = 3,
    ACT_FR_LOGIN_CHILD_MOTD = 4,
    ACT_FR_LOGIN_CHILD_OPTIONS = 5,
    ACT_FR_LOGIN_CHILD_NOTICE = 6,          // after a resent validation mail
    ACT_FR_LOGIN_CHILD_MATRIX_ERROR = 7,    // a rejected matrix-card answer
    ACT_FR_LOGIN_CHILD_EMAIL_NOTICE = 8,    // after a changed e-mail address
    ACT_FR_LOGIN_CHILD_RATING_TEXT = 9,
    ACT_FR_LOGIN_CHILD_DIALOG = 10,         // + the dialog row
};

// The dialog rows; dialog n is child ACT_FR_LOGIN_CHILD_DIALOG + n.
constexpr uint32_t ACT_DLG_EULA = 0;
constexpr uint32_t ACT_DLG_LOGIN = 1;
constexpr uint32_t ACT_DLG_MATRIX_CARD = 2;
constexpr uint32_t ACT_DLG_RENAME = 3;
constexpr uint32_t ACT_DLG_VALIDATION_ERROR = 4;
constexpr uint32_t ACT_DLG_CHOOSE_ACCOUNT = 5;
constexpr uint32_t ACT_DLG_ACCESS_CODE = 6;
constexpr uint32_t ACT_DLG_COUNT = 7;

// The classes of the rows other than the login dialog, each from its own
// module; null (the default) for a step this build does not have: the road
// goes on as if the step were not asked for.
struct ActFrLoginDialogClasses {
    FrameProc eula;
    FrameProc matrixCard;
    FrameProc changeEmail;
    FrameProc validationError;
    FrameProc chooseAccount;
    FrameProc accessCode;
    FrameProc motd;   // the message-of-the-day panel (child 4)
};
void ActFrLoginSetDialogClasses(const ActFrLoginDialogClasses* classes);

// Notifications of the front frame to the pregame frame.
enum ActFrLoginNotify : uint32_t {
    // param: address of a word holding the address of the stored login
    // reply; the login is finished, character select may show.
    ACT_FR_LOGIN_NOTIFY_DONE = 6,
    // param: address of a word holding the territory.
    ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT = 7,
    ACT_FR_LOGIN_NOTIFY_EDIT_ACCOUNT = 8,
};

// The request entry of the pregame frame's message 79: logs in with the
// login control's account and security name and this password.
constexpr uint32_t ACT_FR_LOGIN_MSG_REQUEST = 79;   // msg: const ActFrLoginRequestMsg*
struct ActFrLoginRequestMsg {
    const char16_t* first;      // not used
    const char16_t* password;
    const char16_t* third;      // not used
};

int32_t ActFrLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActFrLoginBottomBarProc(const FrameMsgHdr* hdr, void* msg, void* out);
void ActFrLoginRequest(FrameId frame, const char16_t* first, const char16_t* password, const char16_t* third);
FrameId ActFrLoginOpenDialog(FrameId frame, uint32_t dialog, uint32_t styles, uintptr_t createParam);
FrameId ActFrLoginGetDialog(FrameId frame, uint32_t dialog);

// The logo art by language: the archive file, its size and the offset of
// its top edge from the frame's top.
struct ActFrLoginLogo {
    uint32_t fileId;
    uint32_t width;
    uint32_t height;
    int32_t offset;
};
ActFrLoginLogo ActFrLoginGetLogo(uint32_t textLanguage, uint32_t osLanguage);
constexpr uint32_t ACT_ART_LOGO = 134737;
constexpr uint32_t ACT_ART_LOGO_CHT = 164309;
constexpr uint32_t ACT_ART_LOGO_CHS = 199311;
constexpr uint32_t ACT_ART_RATING = 106033;
constexpr uint32_t ACT_ART_RATING_FRAME = 296233;

// ---- The login reply -------------------------------------------------------

// The fields of the 344-byte login reply that the login screens read.
constexpr uint32_t ACT_REPLY_BYTES = 344;
constexpr uint32_t ACT_REPLY_RESULT = 0;
constexpr uint32_t ACT_REPLY_EMAIL = 4;              // 64 wide characters
constexpr uint32_t ACT_REPLY_EMAIL_CHARS = 64;
constexpr uint32_t ACT_REPLY_SECURITY = 172;         // 20 wide characters
constexpr uint32_t ACT_REPLY_SECURITY_CHARS = 20;
constexpr uint32_t ACT_REPLY_EULA_VERSION = 312;     // u8
constexpr uint32_t ACT_REPLY_MATRIX_CHALLENGE = 328; // u32
constexpr uint32_t ACT_REPLY_MATRIX_CELLS = 332;     // 3 x u32

// E-mail validation states (UI event 15) that open the validation dialog.
constexpr uint32_t ACT_MAIL_VALIDATION_REJECTED = 2;
constexpr uint32_t ACT_MAIL_VALIDATION_RETURNED = 3;

// ---- The login dialog ------------------------------------------------------

enum ActDlgLoginChild : int32_t {
    ACT_DLG_LOGIN_CHILD_HOST = 1,
    ACT_DLG_LOGIN_CHILD_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_CHILD_BTN_CREATE = 3,
    ACT_DLG_LOGIN_CHILD_DRP_TERRITORY = 4,
    ACT_DLG_LOGIN_CHILD_TXT_TERRITORY = 5,
    ACT_DLG_LOGIN_CHILD_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_CHILD_URL_SUPPORT = 8,
    ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_CHILD_NOTICE = 10,   // the notice of result 3039
    ACT_DLG_LOGIN_CHILD_WAIT = 11,     // the network wait box while the login runs
    ACT_DLG_LOGIN_CHILD_ERROR = 12,    // a bad account name or a failed login
};

enum ActDlgLoginMsg : uint32_t {
    ACT_DLG_LOGIN_MSG_AUTO_LOGIN = 70,      // msg: the password
    ACT_DLG_LOGIN_MSG_CLEAR_ALL = 71,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_READ = 73,            // msg: ActLoginData*
    // The front frame refuses a login reply it cannot use: msg, the reply
    // (ACT_REPLY_BYTES) whose code the error box shows; the password goes.
    ACT_DLG_LOGIN_MSG_REFUSE = 74,
};

enum ActDlgLoginNotify : uint32_t {
    ACT_DLG_LOGIN_NOTIFY_DONE = 6,            // param: const ActDlgLoginDone*
    ACT_DLG_LOGIN_NOTIFY_CREATE_ACCOUNT = 7,
    ACT_DLG_LOGIN_NOTIFY_EDIT_ACCOUNT = 8,
    ACT_DLG_LOGIN_NOTIFY_CHOOSE_ACCOUNT = 9,
    ACT_DLG_LOGIN_NOTIFY_ACCESS_CODE = 10,    // param: the kind
};
struct ActDlgLoginDone {
    const uint8_t* reply;   // ACT_REPLY_BYTES
    uint32_t emailStatus;
};

int32_t ActDlgLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);

// ---- The re-login dialog ---------------------------------------------------

// Inside the re-login box when the server wants a fresh login during play:
// the login host with the account fixed (and the security name too when the
// game knows the player's), Login and Cancel.
enum ActDlgAuthChild : int32_t {
    ACT_DLG_AUTH_CHILD_TITLE = 0,
    ACT_DLG_AUTH_CHILD_HOST = 1,
    ACT_DLG_AUTH_CHILD_BTN_LOGIN = 2,
    ACT_DLG_AUTH_CHILD_BTN_CANCEL = 3,
    ACT_DLG_AUTH_CHILD_WAIT = 4,
    ACT_DLG_AUTH_CHILD_ERROR_RETRY = 5,   // closing it focuses the password
    ACT_DLG_AUTH_CHILD_NOTICE = 6,        // the notice of result 3039
    ACT_DLG_AUTH_CHILD_ERROR = 7,         // closing it focuses the account
};
// To the re-login box: logged in again, or cancelled.
constexpr uint32_t ACT_DLG_AUTH_NOTIFY_DONE = 6;
constexpr uint32_t ACT_DLG_AUTH_NOTIFY_CANCELLED = 7;

int32_t ActDlgAuthProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The territory entries of the drop list and the realms they choose.
constexpr uint32_t ACT_LOGIN_TERRITORIES = 3;

// ---- The login host and control --------------------------------------------

// The login data: filled by the control, zero-filled first; in memory only.
constexpr uint32_t ACT_LOGIN_ACCOUNT_CHARS = 64;
constexpr uint32_t ACT_LOGIN_PASSWORD_CHARS = 101;   // with the terminator
constexpr uint32_t ACT_LOGIN_PASSWORD_TYPED = 404;   // what the edit takes
constexpr uint32_t ACT_LOGIN_SECURITY_CHARS = 20;    // with the terminator
struct ActLoginData {
    char16_t account[ACT_LOGIN_ACCOUNT_CHARS];
    char16_t password[(532 - 128) / 2];
    char16_t security[ACT_LOGIN_SECURITY_CHARS];
};
static_assert(offsetof(ActLoginData, password) == 128 && offsetof(ActLoginData, security) == 532 &&
                  sizeof(ActLoginData) == 572,
              "the login data record");
// Zeroes the record in a way the compiler keeps.
void ActLoginDataWipe(ActLoginData* data);

// The control's create parameter.
struct ActLoginCreate {
    const char16_t* account;     // null: empty
    const char16_t* security;    // null: empty
};

enum ActLoginMsg : uint32_t {
    ACT_LOGIN_MSG_READ = 1070,            // msg: ActLoginData*
    ACT_LOGIN_MSG_CLEAR_ALL = 1071,
    ACT_LOGIN_MSG_CLEAR_PASSWORD = 1072,
    ACT_LOGIN_MSG_IS_READY = 1073,        // out: uint32_t
    ACT_LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    ACT_LOGIN_MSG_FOCUS = 1075,
    ACT_LOGIN_MSG_SET_TERRITORY = 1076,   // msg: 0 .. ACT_LOGIN_TERRITORIES - 1
};
constexpr uint32_t ACT_LOGIN_NOTIFY_READY = 6;   // param: 1 ready, 0 not

// Control styles.
constexpr uint32_t ACT_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000;    // the account edit stays disabled
constexpr uint32_t ACT_LOGIN_STYLE_NO_SECURITY = 0x2000;      // the security edit stays disabled
constexpr uint32_t ACT_LOGIN_STYLE_NO_REMEMBER = 0x4000;      // no "remember" check box

enum ActCtlLoginChild : int32_t {
    ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT = 0,
    ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT = 1,
    ACT_CTL_LOGIN_CHILD_BTN_REMEMBER = 2,
    ACT_CTL_LOGIN_CHILD_TXT_PASSWORD = 3,
    ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD = 4,
    ACT_CTL_LOGIN_CHILD_TXT_SECURITY_TITLE = 5,
    ACT_CTL_LOGIN_CHILD_TXT_SECURITY_DESC = 6,
    ACT_CTL_LOGIN_CHILD_EDIT_SECURITY = 7,
};

int32_t ActLoginHostProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t ActCtlLoginProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The control of a host (its current page), 0 when none.
FrameId ActLoginHostGetControl(FrameId host);

// The account edit: the typed name with the realm suffix as a label after it.
constexpr uint32_t ACT_LOGIN_EDIT_MSG_GET_FULL = 82;       // msg: ActLoginFullText*
constexpr uint32_t ACT_LOGIN_EDIT_MSG_SET_TERRITORY = 83;  // msg: territory choice
struct ActLoginFullText {
    uint32_t maxChars;   // with the terminator
    char16_t* buffer;
};
constexpr int32_t ACT_LOGIN_EDIT_CHILD_SUFFIX = 0;
constexpr uint32_t ACT_LOGIN_REALM_NONE = 7;
int32_t ActLoginAccountEditProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The realm for a territory choice (0..2, 3 none), text language and server
// territory; ACT_LOGIN_REALM_NONE for no suffix.
uint32_t ActLoginRealmFor(uint32_t territoryChoice, uint32_t textLanguage, int32_t serverTerritory);
// The realm names are the deployment's: one per regional login service.
void ActLoginSetRealmName(uint32_t realm, const char16_t* name);
const char16_t* ActLoginGetRealmName(uint32_t realm);

// Login defaults: the account and security character name the control
// starts with (preferences when "remember" is set, then the "email" and
// "character" switches). The pointers stay valid until the next call.
void ActLoginGetDefaults(const char16_t** account, const char16_t** security);

// ---- What the login screens call -------------------------------------------

// The client core and the modules around the login screens, as one table:
// the real ones by default; tests install a scripted core. Null members of
// an installed table take the defaults.
struct ActLoginServices {
    void (*login)(const char16_t* account, const char16_t* password, const char16_t* character,
                  const char16_t* security);
    void (*logout)();
    void (*apiCancel)(uint32_t kind);
    // 0 with the territory the login server reported; else a status and -1.
    int32_t (*getServerTerritory)(int32_t* territory);
    uint32_t (*getHomeRegion)();
    void (*setPasswordLength)(uint32_t length);
    void (*resetFriends)();
    void (*resetAccessMasks)();
    void (*sendEulaAccepted)(uint8_t version);
    void (*sendMatrixCardAnswer)(const void* answer);
    void (*chooseGameAccount)(const char16_t* name);
    void (*openUrlById)(uint32_t urlId);
    // The per-user data folder, and the network diagnostic with its log at
    // logPath (in that folder).
    void (*getUserDataPath)(char16_t* path, uint32_t chars);
    void (*runNetworkDiag)(const char16_t* logPath);
    // The value of a command-line switch (PARAM_STRING_EMAIL,
    // PARAM_STRING_CHARACTER), "" when not given.
    const char16_t* (*getSwitch)(uint32_t id);
    // 0 for country codes 1 and 2, 1 for 82, -1 elsewhere.
    int32_t (*getLocaleCountry)();
    uint32_t (*getOsLanguage)();
    int32_t (*getInstallTerritory)();
    // An error box for a result record (context: the event it answers) or,
    // with a null record, for a text id with an optional literal, or, with
    // text id 0, for the coded text the caller made (literal); created as
    // the parent's child code, modal; it tells the parent 6 when closed.
    FrameId (*showError)(FrameId parent, int32_t childCode, uint32_t context, const uint8_t* record,
                         uint32_t textId, const char16_t* literal);
    void (*stopSounds)(uint32_t fadeMs);
    // The logged-in account's e-mail address, and the name of the player of
    // the current game ("" outside a game) for the re-login dialog.
    const char16_t* (*getAccountEmail)();
    void (*getPlayerName)(char16_t* name, uint32_t chars);
};
void ActLoginSetServices(const ActLoginServices* services);
// Where the default getPlayerName reads the game's player (the character
// client lies above the login screens; the program installs it). Without
// one the name is empty.
using ActLoginPlayerNameProc = void (*)(char16_t* name, uint32_t chars);
void ActLoginSetPlayerNameSource(ActLoginPlayerNameProc proc);
const ActLoginServices& ActLoginGetServices();

// Notifications of the error boxes: closed.
constexpr uint32_t ACT_ERROR_NOTIFY_CLOSED = 6;
// Result codes the login dialog knows.
constexpr uint32_t ACT_LOGIN_RESULT_OK = 0;
constexpr uint32_t ACT_LOGIN_RESULT_CANCELLED = 1;
// A reply the client cannot use (a home region outside the tables).
constexpr uint32_t ACT_LOGIN_RESULT_BAD_REPLY = 2;
constexpr uint32_t ACT_LOGIN_RESULT_LOGOUT_FIRST = 8;
// The portal account has several game accounts: one must be chosen.
constexpr uint32_t ACT_LOGIN_RESULT_CHOOSE_ACCOUNT = 245;
constexpr uint32_t ACT_LOGIN_RESULT_NOTICE = 3039;
constexpr uint32_t ACT_LOGIN_RESULT_NOTICE_SHOWN = 247;
// The UI events (client events) the login screens hear.
constexpr uint32_t ACT_EVENT_TERRITORY = 10;
constexpr uint32_t ACT_EVENT_LOGIN = 14;
constexpr uint32_t ACT_EVENT_EMAIL_STATUS = 15;
constexpr uint32_t ACT_EVENT_MOTD = 51;
constexpr uint32_t ACT_EVENT_MATRIX_RESULT = 191;
constexpr uint32_t ACT_EVENT_SECONDARY_AUTH = 205;
