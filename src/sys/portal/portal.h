// The login portal library: the account log-in (account name and password),
// the list of the account's game accounts and the game token the client
// presents to the login server.
//
// Linked into the program, never loaded from a file: the twelve calls the
// client makes are these functions. Answers come as notifications from the
// library's own thread; the client moves them onto its game context. The
// account service behind it is scripted (PortalScript): the accounts and
// passwords it knows, an error for any step, delays, and the game accounts
// each portal account has. User ids and game tokens are derived from the
// account and product names (PortalMakeUserId, PortalMakeToken), so that the
// login server peer can check what the client presents.
//
// Outside the tests (scripts/run) the accounts may come from a file named by
// the environment variable ZV_PORTAL_ACCOUNTS: its "account NAME PASSWORD
// [GAME-ACCOUNT...]" lines (the game accounts default to the account's
// name) and "access-code NAME KIND CODE" lines, read when the library is
// initialised unless a script is set.
//
// An account with an access code asks for it after its password: the
// log-in is answered by notification 1 with the kind, and only the right
// code given to PortalLoginSecondaryAuth lets notification 0 follow (a
// wrong one fails it with PORTAL_ERROR_BAD_CREDENTIALS).
//
// Passwords are compared and forgotten; nothing here logs one.
#pragma once

#include <cstdint>

// Notification codes the client handles; the others (5, 7 to 16) only
// reach its log.
constexpr uint32_t PORTAL_NOTIFY_LOGIN = 0;
constexpr uint32_t PORTAL_NOTIFY_VALUE = 1;
constexpr uint32_t PORTAL_NOTIFY_GAME_TOKEN = 2;
constexpr uint32_t PORTAL_NOTIFY_GAME_ACCOUNTS = 4;
constexpr uint32_t PORTAL_NOTIFY_IGNORED = 6;

constexpr uint32_t PORTAL_ID_BYTES = 16;
constexpr uint32_t PORTAL_ACCOUNT_NAME_CHARS = 64;
// The error of a wrong account name or password.
constexpr uint16_t PORTAL_ERROR_BAD_CREDENTIALS = 42;

// What a notification carries: an error word (0 success), then the code's
// data. The pointer of the game-account list is pointer-sized here, so its
// count follows it rather than sharing its bytes.
struct PortalNotifyRecord {
    uint16_t error;
    uint16_t reserved[3];
    uint32_t value;                        // code 1
    uint8_t token[PORTAL_ID_BYTES];        // code 2
    const char16_t* const* accountNames;   // code 4, valid during the call
    uint32_t accountCount;                 // code 4
};

// (code, a word the client ignores, the record, valid during the call).
using PortalNotifyProc = void (*)(uint32_t code, uint32_t unused, const PortalNotifyRecord* record);

struct PortalGameAccountList {
    uint32_t error;
    uint32_t reserved;
    const char16_t* const* names;   // valid until the next log-in
    uint32_t count;
};

void PortalInitialize(uint32_t port);
// address: the 24-byte socket address record of the portal server.
void PortalInitializeWithParams(uint32_t programId, uint32_t zero, const void* address, uint32_t port,
                                const char16_t* product);
void PortalStartCleanup();
// Waits for notifications under way, then forgets everything.
void PortalDestroy();
void PortalRegisterNotify(PortalNotifyProc proc, uintptr_t zero);
// Answered by notification 0.
void PortalLogin(const char16_t* account, const char16_t* password, const char16_t* language);
// data: the code (a char16_t string), value: remember this computer; the
// answer is value.
uintptr_t PortalLoginSecondaryAuth(void* data, uintptr_t value);
// The logged-in account's user id; zeros before a log-in.
const uint8_t* PortalGetUserId();
// Answered by notification 4.
void PortalListGameAccounts(const char16_t* product);
// Answered by notification 2.
void PortalRequestGameToken(const char16_t* product);
// Notifications not yet delivered are dropped.
void PortalCancelLogin();
void PortalGetGameAccountList(PortalGameAccountList* list);

// --- The scripted account service -------------------------------------------

constexpr uint32_t PORTAL_STEP_LOGIN = 0;
constexpr uint32_t PORTAL_STEP_ACCOUNTS = 1;
constexpr uint32_t PORTAL_STEP_TOKEN = 2;
constexpr uint32_t PORTAL_STEPS = 3;

struct PortalScriptAccount {
    const char16_t* name;
    const char16_t* password;
    const char16_t* const* gameAccounts;   // names
    uint32_t gameAccountCount;
};

struct PortalScript {
    const PortalScriptAccount* accounts;
    uint32_t accountCount;
    uint16_t errors[PORTAL_STEPS];    // forced error per step, 0 none
    uint32_t delayMs[PORTAL_STEPS];   // before each answer
};

// Copies the script (null: no accounts, no errors, no delays).
void PortalSetScript(const PortalScript* script);
// The access code an account of the script asks for, with the kind the
// client is told (null code: none).
void PortalSetAccessCode(const char16_t* account, uint32_t kind, const char16_t* code);
// The ids the service issues, for the peers that check them.
void PortalMakeUserId(const char16_t* account, uint8_t out[PORTAL_ID_BYTES]);
void PortalMakeToken(const uint8_t userId[PORTAL_ID_BYTES], const char16_t* product, uint8_t out[PORTAL_ID_BYTES]);
