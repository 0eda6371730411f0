// The client's side of the login portal: loading it (linked in here, so
// always ready, and without any version gate), and its notifications, which
// the portal sends from its own thread, moved onto the game context and
// turned into what the log-in does next.
#pragma once

#include "sys/portal/portal.h"

#include <cstdint>

struct EventContext;

// Log-in results the portal decides.
constexpr uint32_t GC_RESULT_PORTAL_BAD_CREDENTIALS = 242;   // portal error 42
constexpr uint32_t GC_RESULT_PORTAL_UNKNOWN = 243;           // a notification of another code
constexpr uint32_t GC_RESULT_NO_GAME_ACCOUNT = 244;
constexpr uint32_t GC_RESULT_TOO_MANY_GAME_ACCOUNTS = 245;
constexpr uint32_t GC_RESULT_PORTAL_NOT_READY = 248;
constexpr uint32_t GC_RESULT_NO_GAME_ACCOUNT_ERROR = 249;

// The EVENT_MESSAGE code of a portal notification on the game context
// (below the server connections' kinds 4 to 9 and the client events).
constexpr uint32_t GC_EVENT_PORTAL = 3;
// Game-account names a notification carries to the game context at most.
constexpr uint32_t GC_PORTAL_MAX_ACCOUNTS = 128;

// What a notification leads to.
enum GcPortalNext : uint32_t {
    GC_PORTAL_NEXT_NONE = 0,        // ignored
    GC_PORTAL_NEXT_FAIL,            // the log-in ends with result
    GC_PORTAL_NEXT_LIST_ACCOUNTS,   // logged in: ask for the game accounts
    GC_PORTAL_NEXT_REQUEST_TOKEN,   // one game account (account): ask for the token
    GC_PORTAL_NEXT_LOG_IN,          // the token is there: on to the login server
    GC_PORTAL_NEXT_VALUE,           // client event 205 with value
};

struct GcPortalOutcome {
    GcPortalNext next;
    uint32_t result;                // with GC_PORTAL_NEXT_FAIL
    uint32_t value;                 // with GC_PORTAL_NEXT_VALUE
    uint8_t token[PORTAL_ID_BYTES]; // with GC_PORTAL_NEXT_LOG_IN
    char16_t account[PORTAL_ACCOUNT_NAME_CHARS];   // with GC_PORTAL_NEXT_REQUEST_TOKEN
};

// The decision for one notification (logs what the log-in logs).
GcPortalOutcome GcPortalDecide(uint32_t code, const PortalNotifyRecord* record);

// Notifications as they reach the game context, with names copied.
using GcPortalNotifyProc = void (*)(uint32_t code, const PortalNotifyRecord* record);

// Initialises the portal (the portal text: a numeric server address, or
// empty) and sends its notifications to proc on context. Returns the ready
// flag; needsElevation is never set here.
bool GcPortalLoad(EventContext* context, GcPortalNotifyProc proc, const char16_t* portalText, bool* needsElevation);
// Safe whether or not the load ran: stops the notifications and destroys the
// portal's state.
void GcPortalUnload();
bool GcPortalIsReady();
// Language codes by the client's language index; null for any other.
const char16_t* GcPortalLanguageCode(uint32_t index);
