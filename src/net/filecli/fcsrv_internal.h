// Shared inside the file-server layer: the messages on the wire, the layer's
// state and its lock, and the calls its pieces make of each other. The
// session and the socket events are in fcsrv.cpp, the host lookups and the
// choice of server in fcsrv_select.cpp, the messages and the flow window in
// fcsrv_frame.cpp. Last comes the receive path without a socket, for the
// stream fuzz target and the protocol tests.
#pragma once

#include "net/filecli/fcsrv.h"

#include "base/os/exe/exeaddr.h"
#include "base/os/exe/exesock.h"
#include "base/os/exe/exetime.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/mem/lock.h"
#include "core/endian/endian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace IFileSrv {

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

// A field of a message by its place in the record of the message's layout.
#define SRV_MSG_AT(message, Layout, field) ((message) + offsetof(Layout, field))

inline void PutHeader(uint8_t* p, uint8_t seq, uint8_t type, uint32_t length) {
    SRV_MSG_AT(p, SrvMsgHeader, seq)[0] = seq;
    SRV_MSG_AT(p, SrvMsgHeader, type)[0] = type;
    EndianStore16(SRV_MSG_AT(p, SrvMsgHeader, length), uint16_t(length));
}

constexpr uint8_t SEQ_START = 0xF1;

constexpr uint32_t SRV_FLAG_READY = 0x1;
constexpr uint32_t SRV_FLAG_OTHER_PORT = 0x4;

constexpr uint32_t GROUPS = 3;
constexpr uint32_t ALL_GROUPS = 3;
constexpr uint8_t DNS_TO_GROUP[FILESRV_HOST_NAMES] = {0, 1, 2, 0, 0, 0, 2, 2, 2, 1, 1, 1};

constexpr uint32_t SERVER_RETRY_MS = 10000;
constexpr uint32_t WINDOW_MIN = 512;
constexpr uint32_t WINDOW_MAX = 32768;
constexpr uint32_t WINDOW_START = 16384;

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

SrvGlobals& S();
void SrvEnter();
void SrvLeave();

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

inline uint32_t Now() { return ExeTimeGetMs(); }
inline int32_t Since(uint32_t then) { return int32_t(Now() - then); }

// The session (fcsrv.cpp).
void FreeReception();
void Disconnect(FileSrv* srv);
void CloseSocket(FileSrv* srv);
uint32_t Notify(IoSocket* socket, uint32_t code, void* info, uintptr_t* userData);

// The choice of server (fcsrv_select.cpp).
void Connect(uint32_t group);
void Select();
void LookupHosts(bool force);
void OnLookup(uintptr_t argument, const char16_t* name, uint32_t count, const SockAddr* addrs);

// The messages (fcsrv_frame.cpp).
void SendWindow(FileSrv* srv, uint32_t window);
void SendSimple(FileSrv* srv, uint8_t type);
// The bytes consumed (the rest waits for more), or -1 after a protocol error.
int64_t Receive(FileSrv* srv, const uint8_t* data, uint32_t bytes);

}  // namespace IFileSrv

// --- The receive path without a socket --------------------------------------

#include <cstdint>
#include <vector>

// A current, ready server with the given ids (no socket, no file client
// call for the selection).
void FileSrvStreamBegin(uint32_t programFileId, uint32_t depListFileId);
// The bytes consumed (the rest waits for more), or -1 after a protocol
// error; the server is then no longer current.
int64_t FileSrvStreamFeed(uint8_t* data, uint32_t bytes);
void FileSrvStreamEnd();
// Takes what the layer sent to the stream's server since the last call.
std::vector<uint8_t> FileSrvStreamTakeSent();

// Server messages handled since start; tests wait on it for an answer to
// have arrived.
uint32_t FileSrvMessageCount();
