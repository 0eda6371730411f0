// Socket addresses and the host-lookup thread.
//
// Lookups go to the socket library's asynchronous lookup, which answers with
// message 0x8001 to the hidden window of the thread "ExeLookup". That
// thread matches the answer to its pending record by request handle and
// calls the record's callback. A cancel clears the record's handle and posts
// an answer of its own with handle 0, so the record ends through the same
// path: each record leaves the pending list exactly once, under the lock,
// and only the thread that unlinked it calls its callback.
#include "base/os/exe/exeaddr.h"

#include "core/error/error.h"
#include "base/os/exe/exeapi.h"
#include "base/os/exe/exe_internal.h"
#include "base/os/exe/exenet_internal.h"
#include "base/os/exe/exethread.h"
#include "base/rtl/container/list.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/str/str.h"
#include "sys/kernel/lasterror.h"
#include "sys/kernel/sync.h"
#include "sys/kernel/thread.h"
#include "sys/user/user.h"
#include "sys/winsock/winsock.h"

#include <atomic>
#include <new>

namespace {

constexpr uint32_t LOOKUP_MSG_QUIT = 0x8000;
constexpr uint32_t LOOKUP_MSG_DONE = 0x8001;
constexpr uint32_t LOOKUP_ERROR_CANCELLED = 0xFFFF;

struct LookupRecord {
    TLink link;
    uint32_t cancelId;
    SysWsaAsyncHandle request;   // 0 when there is none
    AddrLookupProc proc;
    uint32_t port;
    uintptr_t argument;
    char16_t name[ADDR_LOOKUP_NAME_CHARS];
    alignas(8) char hostEnt[SYS_MAXGETHOSTSTRUCT];
};

Lock* LookupLock() {
    static Lock* s_lock = LockNewStatic();
    return s_lock;
}

TList<LookupRecord>& Pending() {
    static TList<LookupRecord>* s_list = new TList<LookupRecord>(&LookupRecord::link);
    return *s_list;
}

SysThread* s_lookupThread = nullptr;           // under the lookup lock
std::atomic<SysHwnd> s_lookupWindow{nullptr};
SysEvent* s_lookupReady = nullptr;             // while the thread starts
uint32_t s_nextLookupCancelId = 1;             // under the lookup lock

bool IsBlank(char16_t c) { return c == ' ' || (c >= 9 && c <= 13); }

// Reads an unsigned number at *cursor, which must start with a decimal
// digit, in the base its prefix gives; false above max. Like strtoul, a "0x"
// without a hexadecimal digit after it is the number 0 ending before the x.
bool ReadNumber(const char16_t** cursor, uint32_t max, uint32_t* value) {
    const char16_t* p = *cursor;
    if (*p < u'0' || *p > u'9')
        return false;
    uint32_t base = 10;
    if (*p == u'0') {
        base = 8;
        if (p[1] == u'x' || p[1] == u'X') {
            base = 16;
            p += 2;
        }
    }
    const char16_t* digits = p;
    uint32_t v = 0;
    for (;; ++p) {
        uint32_t d;
        if (*p >= u'0' && *p <= u'9')
            d = uint32_t(*p - u'0');
        else if (*p >= u'a' && *p <= u'f')
            d = uint32_t(*p - u'a') + 10;
        else if (*p >= u'A' && *p <= u'F')
            d = uint32_t(*p - u'A') + 10;
        else
            break;
        if (d >= base)
            break;
        v = v * base + d;
        if (v > max)   // max is far below the point where this could wrap
            return false;
    }
    if (base == 16 && p == digits)
        p = digits - 1;
    *value = v;
    *cursor = p;
    return true;
}

// Ends a record that left the pending list: builds its addresses from the
// host entry unless error, calls its callback and frees it.
void Complete(LookupRecord* record, uint32_t error) {
    SockAddr* addrs = nullptr;
    uint32_t count = 0;
    const auto* entry = reinterpret_cast<const SysHostEnt*>(record->hostEnt);
    if (!error && entry->h_addrtype == SYS_AF_INET && entry->h_length == 4 && entry->h_addr_list) {
        // The entry lives in the record's buffer; anything pointing outside
        // it is not trusted.
        const char* begin = record->hostEnt;
        const char* end = record->hostEnt + sizeof record->hostEnt;
        auto inside = [&](const void* p, size_t bytes) {
            auto* c = static_cast<const char*>(p);
            return c >= begin && c + bytes <= end;
        };
        uint32_t listed = 0;
        while (inside(entry->h_addr_list + listed, sizeof(char*)) && entry->h_addr_list[listed])
            ++listed;
        if (listed) {
            addrs = static_cast<SockAddr*>(MEM_ALLOC_ZERO(listed * sizeof(SockAddr)));
            for (uint32_t i = 0; i < listed; ++i) {
                const char* at = entry->h_addr_list[i];
                if (!inside(at, 4))
                    continue;
                SockAddr& a = addrs[count++];
                a.family = ADDR_FAMILY_INET;
                MemCopy(&a.addr, at, 4);
                AddrSetPort(record->port, &a);
            }
        }
    }
    record->proc(record->argument, record->name, count, count ? addrs : nullptr);
    MemFree(addrs);
    record->~LookupRecord();
    MemFree(record);
    IoPerfCounterDecrement(IOPERF_LOOKUPS_PENDING);
}

uint32_t LookupThreadProc(ThreadRecord*) {
    ASSERT(!s_lookupWindow.load());
    SysWndClass windowClass{};
    windowClass.proc = SysDefWindowProc;
    windowClass.className = "IoLookupWnd";
    SysRegisterClass(&windowClass);   // already there when the thread runs again
    SysHwnd window = SysCreateWindowEx(0, "IoLookupWnd", u"IoLookupWnd", 0, 0, 0, 0, 0, nullptr, 0, nullptr);
    if (!window)
        ExeFatal("CreateWindow %#x", SysGetLastError());
    s_lookupWindow.store(window);
    SysSetEvent(s_lookupReady);

    SysMsg msg;
    while (SysGetMessage(&msg, window, 0, 0) > 0) {
        if (msg.message == LOOKUP_MSG_DONE) {
            LookupRecord* found = nullptr;
            {
                LockHold hold(LookupLock());
                for (LookupRecord* r = Pending().Head(); r; r = Pending().Next(r)) {
                    if (r->request == SysWsaAsyncHandle(msg.wParam)) {
                        found = r;
                        break;
                    }
                }
                if (found) {
                    found->request = 0;
                    found->link.Unlink();
                }
            }
            if (found)
                Complete(found, SysWsaGetAsyncError(msg.lParam));
        } else if (msg.message == LOOKUP_MSG_QUIT) {
            break;
        } else {
            SysTranslateMessage(&msg);
            SysDispatchMessage(&msg);
        }
    }

    for (;;) {
        LookupRecord* record;
        {
            LockHold hold(LookupLock());
            record = Pending().Head();
            if (!record)
                break;
            if (record->request)
                SysWsaCancelAsyncRequest(record->request);
            record->request = 0;
            record->link.Unlink();
        }
        Complete(record, LOOKUP_ERROR_CANCELLED);
    }
    SysDestroyWindow(window);
    s_lookupWindow.store(nullptr);
    return 0;
}

// Under the lookup lock.
void StartThreadLocked() {
    LOCK_ASSERT_HELD(LookupLock());
    if (s_lookupThread)
        return;
    s_lookupReady = SysCreateEvent(true, false);
    if (!s_lookupReady)
        ExeFatal("CreateEvent %#x", SysGetLastError());
    s_lookupThread = ThreadCreate(LookupThreadProc, nullptr, u"ExeLookup");
    SysWaitForEvent(s_lookupReady, SYS_INFINITE);
    SysCloseEvent(s_lookupReady);
    s_lookupReady = nullptr;
    ASSERT(s_lookupWindow.load());
}

}  // namespace

int AddrFromString(SockAddr* addr, const char16_t* str, uint32_t defaultPort) {
    ASSERT(addr);
    ASSERT(str);
    MemZero(addr, sizeof *addr);
    const char16_t* p = str;
    while (IsBlank(*p))
        ++p;

    uint32_t parts[4] = {};
    uint32_t count = 0;
    for (;;) {
        if (!ReadNumber(&p, 255, &parts[count]))
            return 0;
        ++count;
        if (!*p || *p == u':' || IsBlank(*p))
            break;
        if (*p != u'.' || count == 4)
            return 0;
        ++p;
    }
    const uint32_t address = parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
    if (!address)
        return 0;

    uint32_t port = defaultPort;
    if (*p == u':') {
        ++p;
        if (!ReadNumber(&p, 65535, &port))
            return 0;
        // The port ends the text as the address would.
        if (*p && !IsBlank(*p))
            return 0;
    }
    if (!port || port > 65535)
        return 0;

    addr->family = ADDR_FAMILY_INET;
    AddrSetPort(port, addr);
    addr->addr = SysHtonl(address);
    return 1;
}

uint32_t AddrToString(const SockAddr* addr, char16_t* str, uint32_t chars, uint32_t format) {
    static const char16_t* const s_fmts[] = {u"%S", u"%S:%u"};
    ASSERT(str);
    ASSERT_MSG(format < sizeof s_fmts / sizeof s_fmts[0], "format < arrsize(s_fmts)");
    SysInAddr in{addr->addr};
    return uint32_t(StrPrintf(str, chars, s_fmts[format], SysInetNtoa(in), AddrGetPort(addr)));
}

int AddrCompare(const SockAddr* a, const SockAddr* b) {
    if (a->addr != b->addr)
        return a->addr < b->addr ? -1 : 1;
    return int(a->port) - int(b->port);
}

bool AddrEqual(const SockAddr* a, const SockAddr* b) { return a->addr == b->addr; }

uint32_t AddrGetPort(const SockAddr* addr) { return SysNtohs(addr->port); }

void AddrSetPort(uint32_t port, SockAddr* addr) { addr->port = SysHtons(uint16_t(port)); }

void AddrLookup(uint32_t* cancelId, AddrLookupProc lookupProc, const char16_t* name, uint32_t defaultPort,
                uintptr_t argument) {
    ASSERT(lookupProc);
    ASSERT(name);
    IoEnsureInit();
    IoPerfCounterIncrement(IOPERF_LOOKUPS_PENDING);
    IoPerfCounterIncrement(IOPERF_LOOKUPS_STARTED);

    // The code page is UTF-8 here: room for 127 characters of any kind.
    char16_t kept[ADDR_LOOKUP_NAME_CHARS];
    StrCopy(kept, name, ADDR_LOOKUP_NAME_CHARS);
    char host[ADDR_LOOKUP_NAME_CHARS * 3];
    StrToUtf8(host, kept, sizeof host);
    uint32_t port = defaultPort;
    if (char* colon = const_cast<char*>(StrChr(host, ':'))) {
        // A port that is 0 or does not fit a port leaves the default one.
        uint32_t given = StrToUnsigned(colon + 1, nullptr, 0);
        if (given && given <= 65535)
            port = given;
        *colon = 0;
    }

    auto* record = new (MEM_ALLOC_ZERO(sizeof(LookupRecord))) LookupRecord;
    record->proc = lookupProc;
    record->port = port;
    record->argument = argument;
    StrCopy(record->name, kept, ADDR_LOOKUP_NAME_CHARS);

    LockHold hold(LookupLock());
    StartThreadLocked();
    Pending().Link(record, LIST_LINK_BEFORE);
    ASSERT(s_nextLookupCancelId & 1);
    s_nextLookupCancelId += 2;
    record->cancelId = s_nextLookupCancelId;
    if (cancelId)
        *cancelId = record->cancelId;
    SysHwnd window = s_lookupWindow.load();
    record->request =
        SysWsaAsyncGetHostByName(window, LOOKUP_MSG_DONE, host, record->hostEnt, sizeof record->hostEnt);
    if (!record->request)
        SysPostMessage(window, LOOKUP_MSG_DONE, 0, intptr_t(LOOKUP_ERROR_CANCELLED << 16));
}

void AddrLookupCancel(AddrLookupProc lookupProc, uint32_t cancelId) {
    LockHold hold(LookupLock());
    SysHwnd window = s_lookupWindow.load();
    for (LookupRecord* r = Pending().Head(); r; r = Pending().Next(r)) {
        if (r->proc != lookupProc || (cancelId && r->cancelId != cancelId) || !r->request)
            continue;
        // Whether the library still had it or its answer is on the way, the
        // answer no longer finds the record: the posted failure ends it.
        SysWsaCancelAsyncRequest(r->request);
        r->request = 0;
        SysPostMessage(window, LOOKUP_MSG_DONE, 0, intptr_t(LOOKUP_ERROR_CANCELLED << 16));
    }
}

void AddrLookupShutdown(uint32_t ms) {
    SysThread* thread;
    {
        LockHold hold(LookupLock());
        thread = s_lookupThread;
        s_lookupThread = nullptr;
        if (thread)
            SysPostMessage(s_lookupWindow.load(), LOOKUP_MSG_QUIT, 0, 0);
    }
    if (!thread)
        return;
    SysWaitForThread(thread, ms);
    SysCloseThread(thread);
    ASSERT(!s_lookupWindow.load());
}

void ExeAddrSetNextCancelId(uint32_t cancelId) {
    LockHold hold(LookupLock());
    s_nextLookupCancelId = cancelId;
}
