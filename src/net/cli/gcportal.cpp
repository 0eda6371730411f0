/*
 * Moves portal notifications from the portal's thread to the game context and maps each one to the
 * log-in's next step. The portal-side callback packs code, record and account names into one event
 * payload; the event handler unpacks it and calls the registered proc with pointers into its own
 * copy. GcPortalDecide keeps no state and can be called on any record. The two threads share only
 * the target context, which the lock guards. Loading sets context, proc and handler before it
 * registers for notifications, and unloading clears the context before it destroys the portal.
 */
#include "net/cli/gcportal.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/mem/lock.h"
#include "base/rtl/log/log.h"
#include "base/rtl/program/program.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/event/event.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t DEFAULT_PORT = 6112;
constexpr uint32_t DEFAULT_PARAMS_PORT = 6600;

// What travels in the event: the code, the record without its pointer, the
// names at fixed size.
struct Marshalled {
    // Copied as raw bytes on both sides of the event, so the members must stay trivially copyable.
    uint32_t code;
    PortalNotifyRecord record;
};

Lock* PortalLock() {
    // A local static is initialised once even if both threads make the first call together.
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

EventContext* s_context = nullptr;      // under the lock: where notifications go
GcPortalNotifyProc s_proc = nullptr;    // game context only
bool s_ready = false;
bool s_handlerAdded = false;

// The portal's thread.
void NotifyOnPortalThread(uint32_t code, uint32_t, const PortalNotifyRecord* record) {
    // Without a name array no names travel; with one, at most 128 do, which bounds the payload.
    const uint32_t count = record->accountNames ? std::min(record->accountCount, GC_PORTAL_MAX_ACCOUNTS) : 0;
    // The head is followed by count zero-filled slots of equal size, so the receiver finds name k
    // by multiplication and the number of names from the length alone.
    std::vector<uint8_t> payload(sizeof(Marshalled) + size_t(count) * PORTAL_ACCOUNT_NAME_CHARS * 2, 0);
    Marshalled head{code, *record};
    // The array belongs to the portal's record and cannot be relied on once this callback has
    // returned.
    head.record.accountNames = nullptr;
    // The reported count is kept even above the cap: 200 accounts send 128 names, and OnEvent then
    // lowers the count to 128.
    head.record.accountCount = record->accountNames ? record->accountCount : 0;
    std::memcpy(payload.data(), &head, sizeof head);
    auto* names = reinterpret_cast<char16_t*>(payload.data() + sizeof head);
    for (uint32_t k = 0; k < count; ++k)
        StrCopy(names + k * PORTAL_ACCOUNT_NAME_CHARS, record->accountNames[k], PORTAL_ACCOUNT_NAME_CHARS);
    // Taken only once the payload is complete, and held through the post: after an unload has
    // cleared the context under the same lock, nothing more can be posted to it.
    LockHold hold(PortalLock());
    if (s_context)
        EventPost(s_context, 0, GC_EVENT_PORTAL, payload.data(), uint32_t(payload.size()));
}

// The game context.
void OnEvent(const EventInfo* info, const void* payload) {
    auto* head = static_cast<const EventMessageHead*>(payload);
    // The size check also protects what follows: a shorter payload would be read past its end, and
    // the subtraction for count would wrap around.
    if (head->code != GC_EVENT_PORTAL || head->bytes < sizeof(Marshalled))
        return;
    *info->stop = 1;
    Marshalled m;
    auto* data = reinterpret_cast<const uint8_t*>(head + 1);
    std::memcpy(&m, data, sizeof m);
    const uint32_t count = (head->bytes - uint32_t(sizeof m)) / (PORTAL_ACCOUNT_NAME_CHARS * 2);
    std::vector<char16_t> names(size_t(count) * PORTAL_ACCOUNT_NAME_CHARS);
    if (!names.empty())
        std::memcpy(names.data(), data + sizeof m, names.size() * 2);
    // These pointers and the names behind them live until this handler returns, so the proc must
    // copy whatever it wants to keep.
    std::vector<const char16_t*> pointers;
    for (uint32_t k = 0; k < count; ++k)
        pointers.push_back(names.data() + k * PORTAL_ACCOUNT_NAME_CHARS);
    if (!pointers.empty()) {
        m.record.accountNames = pointers.data();
        m.record.accountCount = count;   // no more names than came across
    }
    if (s_proc)
        s_proc(m.code, &m.record);
}

// Error 42 becomes 242; every other error is its own result, so 7 stays 7.
uint32_t ErrorResult(uint16_t error) { return error == 42 ? GC_RESULT_PORTAL_BAD_CREDENTIALS : error; }

const char* UnknownName(uint32_t code) {
    static const char* const names[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT", nullptr, "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE", "PORTAL_NOTIFY_AUTH_PORTAL_ID", "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST", "PORTAL_NOTIFY_GRANT_AUTHZ", "PORTAL_NOTIFY_DENY_AUTHZ",
        "PORTAL_NOTIFY_WHITELIST_IP", "PORTAL_NOTIFY_PRESENCE_WHISPER", "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"};
    // The table starts at code 5, so code 16 reads index 11, the last entry. Code 6 hits the null
    // at index 1 and gets the unknown text, as codes outside the range do.
    if (code >= 5 && code <= 16 && names[code - 5])
        return names[code - 5];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

}  // namespace

GcPortalOutcome GcPortalDecide(uint32_t code, const PortalNotifyRecord* record) {
    // Zeroed first, so the fields a branch does not fill reach the caller as 0 or empty text.
    GcPortalOutcome out{};
    switch (code) {
        case PORTAL_NOTIFY_LOGIN:
            if (record->error) {
                out.next = GC_PORTAL_NEXT_FAIL;
                out.result = ErrorResult(record->error);
            } else {
                out.next = GC_PORTAL_NEXT_LIST_ACCOUNTS;
            }
            break;
        case PORTAL_NOTIFY_VALUE:
            if (record->error) {
                out.next = GC_PORTAL_NEXT_FAIL;
                out.result = ErrorResult(record->error);
            } else {
                out.next = GC_PORTAL_NEXT_VALUE;
                out.value = record->value;
            }
            break;
        case PORTAL_NOTIFY_GAME_TOKEN:
            if (record->error) {
                LogMsg(LOG_SEVERITY_WARNING, "Portal login failure");
                out.next = GC_PORTAL_NEXT_FAIL;
                out.result = ErrorResult(record->error);
            } else {
                LogMsg(LOG_SEVERITY_INFO, "Portal login success");
                out.next = GC_PORTAL_NEXT_LOG_IN;
                std::memcpy(out.token, record->token, sizeof out.token);
            }
            break;
        case PORTAL_NOTIFY_GAME_ACCOUNTS:
            // The count decides first. The error only chooses between the two results for an empty
            // list: 249 with an error, 244 without.
            if (record->accountCount == 0) {
                LogMsg(LOG_SEVERITY_WARNING, "No Zv1 account associated with this portal account");
                out.next = GC_PORTAL_NEXT_FAIL;
                out.result = record->error ? GC_RESULT_NO_GAME_ACCOUNT_ERROR : GC_RESULT_NO_GAME_ACCOUNT;
            } else if (record->accountCount > 1) {
                LogMsg(LOG_SEVERITY_WARNING, "Too many Zv1 accounts associated with this portal account (n=%u)",
                       record->accountCount);
                out.next = GC_PORTAL_NEXT_FAIL;
                out.result = GC_RESULT_TOO_MANY_GAME_ACCOUNTS;
            } else {
                out.next = GC_PORTAL_NEXT_REQUEST_TOKEN;
                if (record->accountNames)
                    StrCopy(out.account, record->accountNames[0], PORTAL_ACCOUNT_NAME_CHARS);
            }
            break;
        case PORTAL_NOTIFY_IGNORED:
            out.next = GC_PORTAL_NEXT_NONE;
            break;
        default:
            LogMsg(LOG_SEVERITY_WARNING, "Unknown PortalNotify code = %s", UnknownName(code));
            out.next = GC_PORTAL_NEXT_FAIL;
            out.result = GC_RESULT_PORTAL_UNKNOWN;
            break;
    }
    return out;
}

bool GcPortalLoad(EventContext* context, GcPortalNotifyProc proc, const char16_t* portalText, bool* needsElevation) {
    if (needsElevation)
        *needsElevation = false;
    {
        LockHold hold(PortalLock());
        s_context = context;
    }
    s_proc = proc;
    // The flag keeps a second load without an unload in between from adding the handler twice.
    if (!s_handlerAdded) {
        EventAddHandler(EVENT_MESSAGE, OnEvent, 0);
        s_handlerAdded = true;
    }
    if (portalText && *portalText) {
        SockAddr address;
        AddrFromString(&address, portalText, DEFAULT_PARAMS_PORT);
        LogMsg(LOG_SEVERITY_INFO, u"Using Portal %u, %u, %s", ProgramGetId(), 0u, portalText);
        PortalInitializeWithParams(ProgramGetId(), 0, &address, DEFAULT_PARAMS_PORT, ProgramGetIdString());
    } else {
        PortalInitialize(DEFAULT_PORT);
    }
    // Comes after context, proc and handler are in place, so that the first notification already
    // has somewhere to go.
    PortalRegisterNotify(NotifyOnPortalThread, 0);
    s_ready = true;
    return true;
}

void GcPortalUnload() {
    {
        // A callback running on the portal's thread either posts before this or finds null and
        // drops its notification. The flags below let each later step run only if the load had
        // done its counterpart, so a repeated unload changes nothing.
        LockHold hold(PortalLock());
        s_context = nullptr;
    }
    if (s_ready)
        PortalDestroy();
    s_ready = false;
    s_proc = nullptr;
    if (s_handlerAdded) {
        EventRemoveHandler(EVENT_MESSAGE, OnEvent);
        s_handlerAdded = false;
    }
}

bool GcPortalIsReady() { return s_ready; }

const char16_t* GcPortalLanguageCode(uint32_t index) {
    static const char16_t* const codes[] = {u"en", u"ko", u"fr", u"de", u"it", u"es",
                                            u"zh-Hant", u"zh-Hans", u"ja", u"pl", u"ru"};
    // The position in the list is the language index: 0 gives en, 10 gives ru, and 11 is the first
    // to give null.
    return index < sizeof codes / sizeof codes[0] ? codes[index] : nullptr;
}
