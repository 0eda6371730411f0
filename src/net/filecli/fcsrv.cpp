// File-server connections run on three threads: host lookups report on the
// lookup thread, connection events and data on the socket thread, and the
// 300 ms timer on the timer thread. One re-entrant lock guards the layer;
// every call into the file client leaves it first (the file client's lock
// comes before this one), so the layer's state may have changed when such a
// call returns and the code looks again instead of trusting what it held.
#include "net/filecli/fcsrv.h"

#include "net/filecli/fcdep.h"
#include "net/filecli/fcsrv_internal.h"
#include "net/filecli/filecli_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/program/program.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/services/dnsname.h"
#include "base/rtl/mem/lock.h"
#include "sys/time/sysclock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Message types.
constexpr uint8_t MSG_HELLO = 0;
constexpr uint8_t MSG_IGNORED_1 = 1;
constexpr uint8_t MSG_HELLO_REPLY = 2;
constexpr uint8_t MSG_REQUEST = 3;
constexpr uint8_t MSG_FILE_HEADER = 5;
constexpr uint8_t MSG_FILE_DATA = 6;
constexpr uint8_t MSG_ACK = 7;
constexpr uint8_t MSG_KEEP_ALIVE = 8;
constexpr uint8_t MSG_IGNORED_9 = 9;
constexpr uint8_t MSG_CANCEL = 15;
constexpr uint8_t MSG_WINDOW = 16;

// The messages in wire order. Every field is little-endian and stands at
// its natural alignment, so a field's offset in the record is its place in
// the message.
struct SrvMsgHeader {
    uint8_t seq;
    uint8_t type;
    uint16_t length;   // of the whole message, the header included
};
// Client messages.
struct SrvMsgHello {
    SrvMsgHeader head;
    uint32_t programId;
    uint32_t zero[2];
};
struct SrvMsgAck {
    SrvMsgHeader head;
    uint32_t bytes;   // file data received since the previous acknowledgement
};
struct SrvMsgWindow {
    SrvMsgHeader head;
    uint32_t four;
    uint32_t window;
};
struct SrvMsgRequestEntry {
    uint32_t fileId;
    uint32_t baseFileId;   // of a delta; 0 for a whole file
};
constexpr uint32_t MSG_REQUEST_MAX_ENTRIES = 16;
struct SrvMsgRequest {
    SrvMsgHeader head;
    SrvMsgRequestEntry entries[MSG_REQUEST_MAX_ENTRIES];   // as many as the length holds
};
// Server messages (at least this long).
struct SrvMsgHelloReply {
    SrvMsgHeader head;
    uint32_t unused;
    uint32_t depListFileId;
    uint32_t programFileId;
    uint8_t unread[12];
    uint32_t programFileIdNew;   // replaces programFileId when not 0
};
struct SrvMsgFileHeader {
    SrvMsgHeader head;
    uint32_t fileId;
    uint32_t outputBytes;
    uint32_t compressedBytes;
    uint32_t crc;
};
struct SrvMsgCancelReply {
    SrvMsgHeader head;
    uint32_t fileId;   // the file still being sent
};
static_assert(sizeof(SrvMsgHeader) == 4 && sizeof(SrvMsgHello) == 16 && sizeof(SrvMsgAck) == 8 &&
              sizeof(SrvMsgWindow) == 12 && sizeof(SrvMsgRequestEntry) == 8 && sizeof(SrvMsgHelloReply) == 32 &&
              sizeof(SrvMsgFileHeader) == 20 && sizeof(SrvMsgCancelReply) == 8);

constexpr uint32_t MSG_HEADER_BYTES = sizeof(SrvMsgHeader);
// The window message's first word.
constexpr uint32_t MSG_WINDOW_FOUR = 4;
// The connection opens with byte 1 and a u32 0, then the hello.
constexpr uint8_t OPENING_BYTE = 1;
constexpr uint32_t OPENING_HELLO_AT = 5;
constexpr uint32_t MSG_IN_PLACE_BYTES = 1460;   // one TCP segment
constexpr uint32_t MSG_MAX_BYTES = 32772;
constexpr uint8_t SEQ_START = 0xF1;

constexpr uint32_t SRV_FLAG_READY = 0x1;
constexpr uint32_t SRV_FLAG_OTHER_PORT = 0x4;

constexpr uint32_t GROUPS = 3;
constexpr uint32_t ALL_GROUPS = 3;
constexpr uint8_t DNS_RESOLVED = 3;
constexpr uint8_t DNS_TO_GROUP[FILESRV_HOST_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

constexpr uint32_t MAX_ATTEMPTS = 5;
constexpr uint32_t MAX_PER_GROUP = 2;
constexpr uint32_t GROUP_ATTEMPT_GAP_MS = 5000;
constexpr uint32_t SERVER_RETRY_MS = 10000;
constexpr uint32_t LOOKUP_GAP_MS = 30000;
constexpr uint32_t TIMER_MS = 300;
constexpr uint32_t KEEP_ALIVE_MS = 300000;
constexpr uint32_t SILENCE_BUSY_MS = 30000;
constexpr uint32_t SILENCE_IDLE_MS = 360000;
constexpr uint32_t FAST_HELLO_MS = 200;
constexpr uint32_t BETTER_BY_MS = 50;
constexpr uint32_t SAVE_PORT_TICKS = 17;
constexpr uint32_t WINDOW_MIN = 512;
constexpr uint32_t WINDOW_MAX = 32768;
constexpr uint32_t WINDOW_START = 16384;
constexpr uint32_t ROUND_TRIPS_TO_ADAPT = 4;
constexpr uint32_t RECEIVE_FIRST_ALLOC = 64 * 1024;

struct FileSrv {
    SockAddr address;
    uint32_t group = 0;
    uint32_t flags = 0;
    bool helloSeen = false;   // on this connection; the ready flag goes at any disconnection
    uint32_t connectId = 0;   // the pending attempt, 0 for none
    uint32_t latency = 0;
    uint32_t lastAttempt = 0;
    IoSocket* sock = nullptr;
    uint32_t unacked = 0;
    uint32_t lastReceive = 0;
    uint32_t lastKeepAlive = 0;
    uint32_t programFileId = 0;
    uint32_t depListFileId = 0;
    uint8_t outSeq = SEQ_START;
    uint8_t inSeq = SEQ_START;
    uint32_t fastCount = 0;
    uint32_t slowCount = 0;
    uint32_t seqTime = 0;
    uint32_t windowSent = WINDOW_START;
    uint32_t window[2] = {WINDOW_START, WINDOW_MIN};
    uint8_t* msgAlloc = nullptr;
    uint32_t msgFill = 0;
    uint32_t msgEnd = 0;   // the length of the message being collected, 0 for none
};

struct SrvGlobals {
    Lock lock;
    uint32_t depth = 0;   // how often the holder entered
    std::vector<FileSrv*> servers;
    std::vector<FileSrv*> groups[GROUPS];
    FileSrv* curr = nullptr;
    bool shuttingDown = true;
    uint32_t hostNameFlags = 0;
    uint32_t lookupPending = 0;   // bit per host-name index
    uint8_t dns2dc[FILESRV_HOST_NAMES];
    uint32_t attempts = 0;
    uint32_t groupCount[GROUPS] = {};
    bool lookedUp = false;
    uint32_t lastLookup = 0;
    uint32_t clientPort = FILESRV_DEFAULT_PORT;
    uint32_t saveCountdown = 0;
    // A server named by address stands in for the looked-up ones; its port
    // is its own, never tried on the other port nor kept as the client port.
    bool fixed = false;
    SockAddr fixedAddress{};
    bool busy = false;
    // The player was told that no file server can be reached: said once
    // per outage, not at every retry.
    bool saidUnreachable = false;
    uint32_t speedClass = 0;
    const FileCliArchive* archive = nullptr;
    ExeTimer* timer = nullptr;
    // The file now arriving.
    bool receiving = false;
    uint32_t recvFileId = 0;
    uint32_t recvOutputBytes = 0;
    uint32_t recvCompressedBytes = 0;
    uint32_t recvCrc = 0;
    uint32_t recvBytes = 0;
    uint32_t recvAlloc = 0;
    uint8_t* recvBuffer = nullptr;
    uint64_t totalBytes = 0;
    uint32_t messages = 0;

    SrvGlobals() { LockInit(&lock); }
};

SrvGlobals& S() {
    static SrvGlobals* s_srv = new SrvGlobals;
    return *s_srv;
}

void SrvEnter() LOCK_NO_ANALYSIS {
    LockEnter(&S().lock);
    ++S().depth;
}
void SrvLeave() LOCK_NO_ANALYSIS {
    --S().depth;
    LockLeave(&S().lock);
}

class SrvLock {
public:
    SrvLock() { SrvEnter(); }
    ~SrvLock() { SrvLeave(); }
    SrvLock(const SrvLock&) = delete;
    SrvLock& operator=(const SrvLock&) = delete;
};

// Calls into the file client leave the lock whole: it is never held across
// them, which keeps the lock order file client first.
template <class F>
void OutsideLock(F call) {
    const uint32_t depth = S().depth;
    for (uint32_t i = 0; i < depth; ++i)
        SrvLeave();
    call();
    for (uint32_t i = 0; i < depth; ++i)
        SrvEnter();
}

uint32_t Now() { return ExeTimeGetMs(); }
int32_t Since(uint32_t then) { return int32_t(Now() - then); }

void PutWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w);
    p[1] = uint8_t(w >> 8);
    p[2] = uint8_t(w >> 16);
    p[3] = uint8_t(w >> 24);
}
uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Half(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
// A field of a message by its place in the record of the message's layout.
#define SRV_MSG_AT(message, Layout, field) ((message) + offsetof(Layout, field))

void PutHeader(uint8_t* p, uint8_t seq, uint8_t type, uint32_t length) {
    SRV_MSG_AT(p, SrvMsgHeader, seq)[0] = seq;
    SRV_MSG_AT(p, SrvMsgHeader, type)[0] = type;
    SRV_MSG_AT(p, SrvMsgHeader, length)[0] = uint8_t(length);
    SRV_MSG_AT(p, SrvMsgHeader, length)[1] = uint8_t(length >> 8);
}

// What the socketless stream server would have sent.
std::vector<uint8_t> s_streamSent;

void Write(FileSrv* srv, const uint8_t* data, uint32_t bytes) {
    if (srv->sock)
        IoSocketSend(srv->sock, data, bytes);
    else
        s_streamSent.insert(s_streamSent.end(), data, data + bytes);
}

// An acknowledgement of everything unacknowledged, into p.
uint32_t PutAck(FileSrv* srv, uint8_t p[sizeof(SrvMsgAck)]) {
    PutHeader(p, srv->outSeq, MSG_ACK, sizeof(SrvMsgAck));
    PutWord(SRV_MSG_AT(p, SrvMsgAck, bytes), srv->unacked);
    srv->unacked = 0;
    return sizeof(SrvMsgAck);
}

void SendWindow(FileSrv* srv, uint32_t window) {
    uint8_t msg[sizeof(SrvMsgWindow)];
    PutHeader(msg, srv->outSeq, MSG_WINDOW, sizeof msg);
    PutWord(SRV_MSG_AT(msg, SrvMsgWindow, four), MSG_WINDOW_FOUR);
    PutWord(SRV_MSG_AT(msg, SrvMsgWindow, window), window);
    srv->windowSent = window;
    Write(srv, msg, sizeof msg);
}

void SendSimple(FileSrv* srv, uint8_t type) {
    uint8_t msg[sizeof(SrvMsgHeader)];
    PutHeader(msg, srv->outSeq, type, sizeof msg);
    Write(srv, msg, sizeof msg);
}

// One round trip is measured at a time: the sequence moves only once the
// server has echoed the previous one.
void AdvanceSeq(FileSrv* srv) {
    if (srv->inSeq != srv->outSeq)
        return;
    ++srv->outSeq;
    srv->seqTime = Now();
}

void AdaptWindow(FileSrv* srv) {
    const uint32_t elapsed = uint32_t(Since(srv->seqTime));
    const uint32_t t = S().speedClass ? 500 : 10000;
    uint32_t& window = srv->window[S().speedClass];
    if (elapsed >= 2 * t) {
        if (srv->fastCount) {
            srv->fastCount = srv->slowCount = 0;
            return;
        }
        if (++srv->slowCount < ROUND_TRIPS_TO_ADAPT)
            return;
        window = std::max(window / 2, WINDOW_MIN);
    } else if (elapsed <= t) {
        if (srv->slowCount) {
            srv->fastCount = srv->slowCount = 0;
            return;
        }
        if (++srv->fastCount < ROUND_TRIPS_TO_ADAPT)
            return;
        window = std::min(window * 2, WINDOW_MAX);
    } else {
        srv->fastCount = srv->slowCount = 0;
        return;
    }
    if (window != srv->windowSent)
        SendWindow(srv, window);
    srv->fastCount = srv->slowCount = 0;
}

void FreeReception() {
    SrvGlobals& s = S();
    MemFree(s.recvBuffer);
    s.recvBuffer = nullptr;
    s.recvAlloc = 0;
    s.receiving = false;
    s.recvFileId = s.recvOutputBytes = s.recvCompressedBytes = s.recvCrc = s.recvBytes = 0;
}

void Disconnect(FileSrv* srv) {
    SrvGlobals& s = S();
    srv->flags &= ~SRV_FLAG_READY;
    srv->lastAttempt = Now();
    if (s.curr != srv)
        return;
    s.curr = nullptr;
    FreeReception();
    OutsideLock([] { FileCliSetServer(0, 0); });
}

void CloseSocket(FileSrv* srv) {
    if (srv->sock)
        IoSocketClose(srv->sock, 1);
}

uint32_t Notify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData);
void OnLookup(uintptr_t argument, const char16_t* name, uint32_t count, const SockAddr* addrs);

void Connect(uint32_t group) {
    SrvGlobals& s = S();
    if (s.curr || s.shuttingDown)
        return;
    const uint32_t first = group == ALL_GROUPS ? 0 : group;
    const uint32_t last = group == ALL_GROUPS ? GROUPS - 1 : group;
    for (uint32_t g = first; g <= last && s.attempts < MAX_ATTEMPTS; ++g) {
        if (s.groupCount[g] >= MAX_PER_GROUP)
            continue;
        std::vector<FileSrv*>& list = s.groups[g];
        bool recent = false;
        for (FileSrv* srv : list)
            recent |= Since(srv->lastAttempt) < int32_t(GROUP_ATTEMPT_GAP_MS);
        if (recent)
            continue;
        auto it = std::find_if(list.begin(), list.end(), [](FileSrv* srv) {
            return !srv->connectId && !srv->sock && Since(srv->lastAttempt) >= int32_t(SERVER_RETRY_MS);
        });
        if (it == list.end())
            continue;
        FileSrv* srv = *it;
        list.erase(it);
        list.push_back(srv);
        srv->lastAttempt = Now();
        if (srv->flags & SRV_FLAG_OTHER_PORT) {
            srv->flags &= ~SRV_FLAG_OTHER_PORT;
            if (!s.fixed)
                AddrSetPort(AddrGetPort(&srv->address) == FILESRV_DEFAULT_PORT ? FILESRV_ALTERNATE_PORT
                                                                             : FILESRV_DEFAULT_PORT,
                            &srv->address);
        }
        ++s.attempts;
        ++s.groupCount[g];
        uint8_t opening[OPENING_HELLO_AT + sizeof(SrvMsgHello)] = {OPENING_BYTE};
        uint8_t* hello = opening + OPENING_HELLO_AT;
        PutHeader(hello, SEQ_START, MSG_HELLO, sizeof(SrvMsgHello));
        PutWord(SRV_MSG_AT(hello, SrvMsgHello, programId), ProgramGetId());
        IoSocketConnect(&srv->connectId, &srv->address, Notify, reinterpret_cast<uintptr_t>(srv), opening,
                        sizeof opening, 0, 0);
        if (!srv->connectId)
            srv->connectId = 1;
    }
}

FileSrv* FindByAddress(const SockAddr& address) {
    for (FileSrv* srv : S().servers)
        if (AddrCompare(&srv->address, &address) == 0)
            return srv;
    return nullptr;
}

void Select() {
    SrvGlobals& s = S();
    for (;;) {
        if (s.shuttingDown)
            return;
        FileSrv* best = nullptr;
        bool allSettled = true;
        for (uint32_t g = 0; g < GROUPS; ++g) {
            FileSrv* pick = nullptr;
            uint32_t tried = 0;
            for (FileSrv* srv : s.groups[g]) {
                if ((srv->flags & SRV_FLAG_READY) && (!pick || srv->latency < pick->latency))
                    pick = srv;
                const int32_t age = Since(srv->lastAttempt);
                if (age >= 3001 && age <= 9999)
                    ++tried;
            }
            const uint32_t count = uint32_t(s.groups[g].size());
            if (!(count == 0 || pick || tried >= std::min(count, 2u)))
                allSettled = false;
            if (pick && (!best || pick->latency < best->latency))
                best = pick;
        }
        if (!best || best == s.curr)
            return;
        if (!(best->latency < FAST_HELLO_MS || allSettled))
            return;
        if (s.curr) {
            if (s.curr->latency < best->latency + BETTER_BY_MS)
                return;
            const SockAddr address = best->address;
            Disconnect(s.curr);
            best = FindByAddress(address);
            if (!best || !(best->flags & SRV_FLAG_READY) || s.curr)
                continue;
        }
        for (FileSrv* srv : s.servers)
            if (srv != best)
                CloseSocket(srv);
        s.curr = best;
        if (s.saidUnreachable) {
            s.saidUnreachable = false;
            char16_t text[32];
            AddrToString(&best->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
            LogMsg(LOG_SEVERITY_INFO, u"File server %s reached", text);
        }
        best->lastReceive = best->lastKeepAlive = Now();
        if (best->window[s.speedClass] != best->windowSent)
            SendWindow(best, best->window[s.speedClass]);
        const uint32_t port = AddrGetPort(&best->address);
        if (port != s.clientPort && !s.fixed) {
            s.clientPort = port;
            if (!s.saveCountdown)
                s.saveCountdown = SAVE_PORT_TICKS;
        }
        const uint32_t programFileId = best->programFileId, depListFileId = best->depListFileId;
        OutsideLock([=] { FileCliSetServer(programFileId, depListFileId); });
        return;
    }
}

void LookupHosts(bool force) {
    SrvGlobals& s = S();
    if (!force && s.lookedUp && Since(s.lastLookup) < int32_t(LOOKUP_GAP_MS))
        return;
    s.lookedUp = true;
    s.lastLookup = Now();
    if (s.fixed) {
        // Known at once, as a lookup of the first name would have found it.
        if (s.dns2dc[0] != DNS_RESOLVED) {
            const SockAddr address = s.fixedAddress;
            OnLookup(0, nullptr, 1, &address);
        }
        return;
    }
    uint32_t candidates[FILESRV_HOST_NAMES];
    uint32_t count = 0;
    for (uint32_t i = 0; i < FILESRV_HOST_NAMES; ++i)
        if (s.dns2dc[i] != DNS_RESOLVED)
            candidates[count++] = i;
    if (!count)
        return;
    RandomMinStd random;
    RandomMinStdSeed(&random, Now());
    for (uint32_t k = 0; k < 2 * count; ++k) {
        uint32_t a = RandomMinStdNext(&random) % count;
        uint32_t b = RandomMinStdNext(&random) % count;
        if (a != b)
            std::swap(candidates[a], candidates[b]);
    }
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t index = candidates[k];
        if (s.lookupPending & (1u << index))
            continue;
        s.lookupPending |= 1u << index;
        char16_t name[ADDR_LOOKUP_NAME_CHARS];
        DnsBuildName(0, u"File", index + 1, int(ProgramGetId()), ADDR_LOOKUP_NAME_CHARS, name, s.hostNameFlags);
        uint32_t cancelId;
        AddrLookup(&cancelId, OnLookup, name, s.clientPort, index);
    }
}

void OnLookup(uintptr_t argument, const char16_t*, uint32_t count, const SockAddr* addrs) {
    SrvLock hold;
    SrvGlobals& s = S();
    const uint32_t index = uint32_t(argument);
    ASSERT_MSG(index < FILESRV_HOST_NAMES, "dnsIndex < arrsize(s_dns2dc)");
    const uint32_t group = s.dns2dc[index] == DNS_RESOLVED ? DNS_TO_GROUP[index] : s.dns2dc[index];
    for (uint32_t i = 0; i < count; ++i) {
        bool known = false;
        for (FileSrv* srv : s.servers)
            known |= AddrEqual(&srv->address, &addrs[i]);
        if (known || s.shuttingDown)
            continue;
        FileSrv* srv = new (MEM_ALLOC(sizeof(FileSrv))) FileSrv;
        srv->address = addrs[i];
        srv->group = group;
        srv->lastAttempt = Now() - (SERVER_RETRY_MS + 1);
        s.servers.push_back(srv);
        s.groups[group].push_back(srv);
    }
    s.lookupPending &= ~(1u << index);
    if (count) {
        s.dns2dc[index] = DNS_RESOLVED;
        Connect(group);
    }
}

// A file header or data message for the file in reception.
bool OnFileHeader(const uint8_t* m, uint32_t length) {
    SrvGlobals& s = S();
    if (length < sizeof(SrvMsgFileHeader) || s.receiving)
        return false;
    const uint32_t fileId = Word(SRV_MSG_AT(m, SrvMsgFileHeader, fileId));
    const uint32_t outputBytes = Word(SRV_MSG_AT(m, SrvMsgFileHeader, outputBytes));
    const uint32_t compressedBytes = Word(SRV_MSG_AT(m, SrvMsgFileHeader, compressedBytes));
    // Ids with bit 31 are the archive's old versions; compressed data never
    // outgrow their output (a stored copy has equal sizes).
    if (!fileId || (fileId & FCDEP_OLD_VERSION_BIT))
        return false;
    if (outputBytes < 1 || outputBytes > FILESRV_MAX_FILE_BYTES || compressedBytes < 1 ||
        compressedBytes > outputBytes)
        return false;
    s.receiving = true;
    s.recvFileId = fileId;
    s.recvOutputBytes = outputBytes;
    s.recvCompressedBytes = compressedBytes;
    s.recvCrc = Word(SRV_MSG_AT(m, SrvMsgFileHeader, crc));
    s.recvBytes = 0;
    return true;
}

bool OnFileData(FileSrv* srv, const uint8_t* m, uint32_t length) {
    SrvGlobals& s = S();
    const uint32_t bytes = length - MSG_HEADER_BYTES;
    if (!s.receiving || bytes == 0 || bytes > s.recvCompressedBytes - s.recvBytes)
        return false;
    // The buffer grows with what arrives, never on the header's word alone.
    if (s.recvBytes + bytes > s.recvAlloc) {
        uint64_t grow = std::max<uint64_t>(uint64_t(s.recvAlloc) * 2, RECEIVE_FIRST_ALLOC);
        uint32_t alloc = uint32_t(std::min<uint64_t>(grow, s.recvCompressedBytes));
        alloc = std::max(alloc, s.recvBytes + bytes);
        s.recvBuffer = static_cast<uint8_t*>(MemRealloc(s.recvBuffer, alloc, 0, __FILE__, __LINE__));
        s.recvAlloc = alloc;
    }
    memcpy(s.recvBuffer + s.recvBytes, m + MSG_HEADER_BYTES, bytes);
    s.recvBytes += bytes;
    srv->unacked += bytes;
    s.totalBytes += bytes;
    const bool complete = s.recvBytes == s.recvCompressedBytes;
    if (complete) {
        const uint32_t fileId = s.recvFileId, crc = s.recvCrc, output = s.recvOutputBytes,
                       compressed = s.recvCompressedBytes;
        uint8_t* data = s.recvBuffer;
        s.recvBuffer = nullptr;
        FreeReception();
        bool wanted = false;
        OutsideLock([&] { wanted = FileCliReceived(fileId, crc, output, compressed, data); });
        if (!wanted) {
            LogMsg(LOG_SEVERITY_WARNING, "File server sent file %#x, which nobody requested", fileId);
            return false;
        }
        if (s.curr != srv)
            return true;
    }
    if (s.busy || !complete) {
        if (srv->unacked < srv->window[s.speedClass])
            return true;
        AdvanceSeq(srv);
    }
    uint8_t ack[sizeof(SrvMsgAck)];
    Write(srv, ack, PutAck(srv, ack));
    return true;
}

bool Dispatch(FileSrv* srv, const uint8_t* m, uint32_t length) {
    SrvGlobals& s = S();
    ++s.messages;
    const uint8_t type = *SRV_MSG_AT(m, SrvMsgHeader, type);
    const bool current = srv == s.curr;
    switch (type) {
    case MSG_IGNORED_1:
        return length >= MSG_HEADER_BYTES + 4;
    case MSG_HELLO_REPLY: {
        if (length < sizeof(SrvMsgHelloReply))
            return false;
        const uint32_t depList = Word(SRV_MSG_AT(m, SrvMsgHelloReply, depListFileId));
        const uint32_t programNew = Word(SRV_MSG_AT(m, SrvMsgHelloReply, programFileIdNew));
        const uint32_t program = programNew ? programNew : Word(SRV_MSG_AT(m, SrvMsgHelloReply, programFileId));
        if ((depList | program) & FCDEP_OLD_VERSION_BIT)
            return false;
        srv->depListFileId = depList;
        srv->programFileId = program;
        srv->flags |= SRV_FLAG_READY;
        srv->helloSeen = true;
        srv->latency = uint32_t(Since(srv->lastAttempt));
        Select();
        return true;
    }
    case MSG_FILE_HEADER:
        return current && OnFileHeader(m, length);
    case MSG_FILE_DATA:
        return current && OnFileData(srv, m, length);
    case MSG_IGNORED_9:
        return current;
    case MSG_CANCEL: {
        if (!current || length < sizeof(SrvMsgCancelReply))
            return false;
        const uint32_t fileId = Word(SRV_MSG_AT(m, SrvMsgCancelReply, fileId));
        OutsideLock([=] { FileCliServerCanceled(fileId); });
        return true;
    }
    default:
        return false;
    }
}

constexpr int64_t PROTOCOL_ERROR = -1;

// The bytes consumed, or PROTOCOL_ERROR.
int64_t Receive(FileSrv* srv, const uint8_t* data, uint32_t bytes) {
    srv->lastReceive = srv->lastKeepAlive = Now();
    uint32_t pos = 0;
    for (;;) {
        if (srv->msgEnd) {
            const uint32_t take = std::min(srv->msgEnd - srv->msgFill, bytes - pos);
            memcpy(srv->msgAlloc + srv->msgFill, data + pos, take);
            srv->msgFill += take;
            pos += take;
            if (srv->msgFill < srv->msgEnd)
                return pos;
            const uint32_t length = srv->msgEnd;
            srv->msgEnd = srv->msgFill = 0;
            if (!Dispatch(srv, srv->msgAlloc, length))
                return PROTOCOL_ERROR;
            continue;
        }
        if (bytes - pos < MSG_HEADER_BYTES)
            return pos;
        const uint8_t* m = data + pos;
        const uint8_t seq = *SRV_MSG_AT(m, SrvMsgHeader, seq);
        if (seq != srv->inSeq) {
            if (seq != uint8_t(srv->inSeq + 1))
                return PROTOCOL_ERROR;
            srv->inSeq = seq;
            AdaptWindow(srv);
        }
        const uint32_t length = Half(SRV_MSG_AT(m, SrvMsgHeader, length));
        if (length < MSG_HEADER_BYTES || length > MSG_MAX_BYTES)
            return PROTOCOL_ERROR;
        if (length > MSG_IN_PLACE_BYTES) {
            if (!srv->msgAlloc)
                srv->msgAlloc = static_cast<uint8_t*>(MEM_ALLOC(MSG_MAX_BYTES));
            srv->msgEnd = length;
            srv->msgFill = 0;
            continue;
        }
        if (bytes - pos < length)
            return pos;
        if (!Dispatch(srv, m, length))
            return PROTOCOL_ERROR;
        pos += length;
    }
}

void ProtocolError(FileSrv* srv) {
    char16_t text[32];
    AddrToString(&srv->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
    LogMsg(LOG_SEVERITY_WARNING, u"File server %s: protocol error, connection dropped", text);
    srv->msgEnd = srv->msgFill = 0;
    Disconnect(srv);
    Select();
}

uint32_t Notify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData) {
    SrvLock hold;
    SrvGlobals& s = S();
    switch (code) {
    case IO_SOCKET_NOTIFY_CONNECT_FAILED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        srv->connectId = 0;
        --s.attempts;
        --s.groupCount[srv->group];
        srv->flags |= SRV_FLAG_OTHER_PORT;
        if (!s.saidUnreachable && !s.curr && !s.shuttingDown) {
            s.saidUnreachable = true;
            char16_t text[32];
            AddrToString(&srv->address, text, 32, ADDR_FORMAT_ADDRESS_PORT);
            LogMsg(LOG_SEVERITY_WARNING,
                   u"Waiting for a file server: %s cannot be reached (the connection failed). Content is neither "
                   u"checked nor fetched until a file server answers; trying again every %u s",
                   text, SERVER_RETRY_MS / 1000);
        }
        Connect(srv->group);
        Select();
        return 0;
    }
    case IO_SOCKET_NOTIFY_CONNECTED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(static_cast<IoSocketConnectInfo*>(info)->argument);
        *userData = reinterpret_cast<uintptr_t>(srv);
        srv->connectId = 0;
        --s.attempts;
        srv->sock = socket;
        srv->helloSeen = false;
        srv->unacked = 0;
        srv->fastCount = srv->slowCount = 0;
        srv->lastReceive = srv->lastKeepAlive = Now();
        srv->outSeq = srv->inSeq = SEQ_START;
        srv->windowSent = WINDOW_START;
        srv->window[0] = WINDOW_START;
        srv->window[1] = WINDOW_MIN;
        return s.shuttingDown ? 0 : 1;
    }
    case IO_SOCKET_NOTIFY_DISCONNECTED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(*userData);
        IoSocketRelease(socket);
        if (!srv)
            return 0;
        srv->sock = nullptr;
        // A connection that never brought a hello reply may be on the wrong
        // port; one dropped later for what it sent is not.
        if (!srv->helloSeen)
            srv->flags |= SRV_FLAG_OTHER_PORT;
        const uint32_t group = srv->group;
        --s.groupCount[group];
        MemFree(srv->msgAlloc);
        srv->msgAlloc = nullptr;
        srv->msgEnd = srv->msgFill = 0;
        // Without its socket the record may be freed by a stop while the
        // disconnection leaves the lock: it is not touched again.
        Disconnect(srv);
        Connect(group);
        Select();
        return 0;
    }
    case IO_SOCKET_NOTIFY_RECEIVED: {
        FileSrv* srv = reinterpret_cast<FileSrv*>(*userData);
        IoSocketReceiveInfo* receive = static_cast<IoSocketReceiveInfo*>(info);
        const int64_t consumed = Receive(srv, receive->data, receive->bytes);
        if (consumed < 0) {
            ProtocolError(srv);
            return 0;
        }
        receive->consumed = uint32_t(consumed);
        return 1;
    }
    default:
        return 1;
    }
}

uint32_t TimerProc(uintptr_t) {
    SrvLock hold;
    SrvGlobals& s = S();
    if (s.shuttingDown)
        return EXE_TIMER_STOP;
    if (s.saveCountdown && --s.saveCountdown == 0 && s.archive && s.archive->saveClientPort)
        s.archive->saveClientPort(s.archive->user, s.clientPort);
    if (FileSrv* srv = s.curr) {
        if (Since(srv->lastKeepAlive) >= int32_t(KEEP_ALIVE_MS)) {
            SendSimple(srv, MSG_KEEP_ALIVE);
            srv->lastKeepAlive = Now();
        }
        if (Since(srv->lastReceive) >= int32_t(s.busy ? SILENCE_BUSY_MS : SILENCE_IDLE_MS)) {
            LogMsg(LOG_SEVERITY_WARNING, "File server silent; connection dropped");
            CloseSocket(srv);
            Disconnect(srv);
            Select();
        }
    } else {
        LookupHosts(false);
        Connect(ALL_GROUPS);
        Select();
    }
    return TIMER_MS;
}

}  // namespace

void FileSrvStart(const FileCliArchive* archive, uint32_t hostNameFlags) {
    SrvLock hold;
    SrvGlobals& s = S();
    s.shuttingDown = false;
    s.hostNameFlags = hostNameFlags;
    s.archive = archive;
    memcpy(s.dns2dc, DNS_TO_GROUP, sizeof s.dns2dc);
    s.lookedUp = false;
    s.busy = false;
    s.saidUnreachable = false;
    s.totalBytes = 0;
    s.clientPort = FILESRV_DEFAULT_PORT;
    if (archive && archive->getClientPort)
        if (uint32_t port = archive->getClientPort(archive->user); port && port <= 0xFFFF)
            s.clientPort = port;
    LookupHosts(true);
    ExeTimerCreate(&s.timer, TimerProc, TIMER_MS, 0, FileCliGetPropContext());
}

void FileSrvStop() {
    SrvGlobals& s = S();
    if (s.timer) {
        ExeTimerDelete(s.timer, EXE_TIMER_DELETE_WAIT);
        s.timer = nullptr;
    }
    {
        SrvLock hold;
        s.shuttingDown = true;
        for (FileSrv* srv : s.servers)
            CloseSocket(srv);
    }
    IoSocketCancelConnect(Notify, 0);
    AddrLookupCancel(OnLookup, 0);
    for (;;) {
        {
            SrvLock hold;
            for (size_t i = 0; i < s.servers.size();) {
                FileSrv* srv = s.servers[i];
                if (srv->connectId || srv->sock) {
                    ++i;
                    continue;
                }
                ASSERT_MSG(s.curr != srv, "s_currSrv != this");
                ASSERT_MSG(!srv->msgAlloc, "!msgAlloc");
                s.servers.erase(s.servers.begin() + i);
                auto& list = s.groups[srv->group];
                list.erase(std::find(list.begin(), list.end(), srv));
                srv->~FileSrv();
                MemFree(srv);
            }
            if (!s.lookupPending && s.servers.empty())
                break;
        }
        SysSleep(10);
    }
    SrvLock hold;
    FreeReception();
    s.attempts = 0;
    for (uint32_t& count : s.groupCount)
        count = 0;
    s.archive = nullptr;
}

EFileCliState FileSrvGetState() {
    SrvLock hold;
    SrvGlobals& s = S();
    if (s.curr)
        return FILECLI_STATE_CONNECTED;
    if (!s.servers.empty())
        return FILECLI_STATE_CONNECTING;
    return s.lookupPending ? FILECLI_STATE_LOOKUP : FILECLI_STATE_CONNECT_FAILURE;
}

void FileSrvGetProgress(FileCliProgress* progress) {
    SrvLock hold;
    SrvGlobals& s = S();
    progress->bytesReceived = s.receiving ? s.recvBytes : 0;
    progress->bytesExpected = s.receiving ? s.recvCompressedBytes : 0;
    progress->totalBytes = uint32_t(s.totalBytes);
}

void FileSrvSendRequest(uint32_t count, const uint32_t* entries) {
    ASSERT(count >= 1 && count <= MSG_REQUEST_MAX_ENTRIES);
    SrvLock hold;
    FileSrv* srv = S().curr;
    if (!srv)
        return;
    AdvanceSeq(srv);
    // An acknowledgement of what is pending goes first, in the same write.
    uint8_t msg[sizeof(SrvMsgAck) + sizeof(SrvMsgRequest)];
    uint32_t bytes = 0;
    if (srv->unacked)
        bytes += PutAck(srv, msg);
    uint8_t* request = msg + bytes;
    const uint32_t length = uint32_t(offsetof(SrvMsgRequest, entries) + sizeof(SrvMsgRequestEntry) * count);
    PutHeader(request, srv->outSeq, MSG_REQUEST, length);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = SRV_MSG_AT(request, SrvMsgRequest, entries) + sizeof(SrvMsgRequestEntry) * i;
        PutWord(SRV_MSG_AT(entry, SrvMsgRequestEntry, fileId), entries[2 * i]);
        PutWord(SRV_MSG_AT(entry, SrvMsgRequestEntry, baseFileId), entries[2 * i + 1]);
    }
    bytes += length;
    Write(srv, msg, bytes);
}

void FileSrvSendCancel() {
    SrvLock hold;
    if (FileSrv* srv = S().curr)
        SendSimple(srv, MSG_CANCEL);
}

void FileSrvSetBusy(bool busy) {
    SrvLock hold;
    SrvGlobals& s = S();
    s.busy = busy;
    if (busy && s.curr)
        s.curr->lastReceive = s.curr->lastKeepAlive = Now();
}

void FileSrvSetClass(uint32_t speedClass) {
    SrvLock hold;
    SrvGlobals& s = S();
    s.speedClass = speedClass ? 1 : 0;
    if (FileSrv* srv = s.curr)
        if (srv->window[s.speedClass] != srv->windowSent)
            SendWindow(srv, srv->window[s.speedClass]);
}

void FileSrvDropServer() {
    SrvLock hold;
    if (FileSrv* srv = S().curr) {
        CloseSocket(srv);
        Disconnect(srv);
        Select();
    }
}

uint32_t FileSrvGetClientPort() {
    SrvLock hold;
    return S().clientPort;
}

uint32_t FileCliGetServerPort() { return FileSrvGetClientPort(); }

bool FileCliSetFixedServer(const char16_t* text) {
    SrvLock hold;
    SrvGlobals& s = S();
    s.fixed = text && text[0] && AddrFromString(&s.fixedAddress, text, FILESRV_DEFAULT_PORT);
    if (s.fixed) {
        char16_t shown[32];
        AddrToString(&s.fixedAddress, shown, 32, ADDR_FORMAT_ADDRESS_PORT);
        LogMsg(LOG_SEVERITY_INFO, u"File server %s", shown);
    }
    return s.fixed;
}

uint32_t FileSrvMessageCount() {
    SrvLock hold;
    return S().messages;
}

// --- The receive path without a socket --------------------------------------

namespace {
FileSrv* s_streamServer = nullptr;
}

void FileSrvStreamBegin(uint32_t programFileId, uint32_t depListFileId) {
    SrvLock hold;
    SrvGlobals& s = S();
    ASSERT(!s_streamServer && !s.curr);
    FileSrv* srv = new (MEM_ALLOC(sizeof(FileSrv))) FileSrv;
    memset(&srv->address, 0, sizeof srv->address);
    srv->flags = SRV_FLAG_READY;
    srv->programFileId = programFileId;
    srv->depListFileId = depListFileId;
    srv->lastReceive = srv->lastKeepAlive = srv->seqTime = Now();
    s_streamServer = srv;
    s.curr = srv;
}

int64_t FileSrvStreamFeed(uint8_t* data, uint32_t bytes) {
    SrvLock hold;
    FileSrv* srv = s_streamServer;
    ASSERT(srv);
    if (S().curr != srv)
        return PROTOCOL_ERROR;
    int64_t consumed = Receive(srv, data, bytes);
    if (consumed < 0) {
        srv->msgEnd = srv->msgFill = 0;
        srv->flags &= ~SRV_FLAG_READY;
        if (S().curr == srv) {
            S().curr = nullptr;
            FreeReception();
        }
    }
    return consumed;
}

std::vector<uint8_t> FileSrvStreamTakeSent() {
    SrvLock hold;
    std::vector<uint8_t> sent;
    sent.swap(s_streamSent);
    return sent;
}

void FileSrvStreamEnd() {
    SrvLock hold;
    s_streamSent.clear();
    FileSrv* srv = s_streamServer;
    if (!srv)
        return;
    if (S().curr == srv) {
        S().curr = nullptr;
        FreeReception();
    }
    MemFree(srv->msgAlloc);
    srv->~FileSrv();
    MemFree(srv);
    s_streamServer = nullptr;
}
