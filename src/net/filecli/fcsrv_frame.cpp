// The file-server protocol on the wire: the client's messages, the
// acknowledgements and the flow window that pace the server, and the bytes
// received cut into messages and handled.
#include "net/filecli/fcsrv.h"

#include "net/filecli/fcdep.h"
#include "net/filecli/fcsrv_internal.h"

#include "core/error/error.h"
#include "base/os/exe/exesock.h"
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/mem/lock.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

namespace IFileSrv {

namespace {

constexpr uint32_t MSG_HEADER_BYTES = sizeof(SrvMsgHeader);
// The window message's first word.
constexpr uint32_t MSG_WINDOW_FOUR = 4;
// Messages up to this size are handled where they lie in the received data; larger ones are
// gathered in msgAlloc.
constexpr uint32_t MSG_IN_PLACE_BYTES = 1460;   // one TCP segment
constexpr uint32_t MSG_MAX_BYTES = 32772;
// This many measurements of the same kind in a row are needed before the window changes.
constexpr uint32_t ROUND_TRIPS_TO_ADAPT = 4;
constexpr uint32_t RECEIVE_FIRST_ALLOC = 64 * 1024;

// What the socketless stream server would have sent.
std::vector<uint8_t> s_streamSent;

// Without a socket the bytes are collected for FileSrvStreamTakeSent, so the callers work the same
// way in both cases.
void Write(FileSrv* srv, const uint8_t* data, uint32_t bytes) {
    if (srv->sock)
        IoSocketSend(srv->sock, data, bytes);
    else
        s_streamSent.insert(s_streamSent.end(), data, data + bytes);
}

// An acknowledgement of everything unacknowledged, into p.
uint32_t PutAck(FileSrv* srv, uint8_t p[sizeof(SrvMsgAck)]) {
    PutHeader(p, srv->outSeq, MSG_ACK, sizeof(SrvMsgAck));
    EndianStore32(SRV_MSG_AT(p, SrvMsgAck, bytes), srv->unacked);
    // The count is cleared as the message is built, so a caller must send what it built or the
    // server is never told of those bytes.
    srv->unacked = 0;
    return sizeof(SrvMsgAck);
}

}  // namespace

void SendWindow(FileSrv* srv, uint32_t window) {
    uint8_t msg[sizeof(SrvMsgWindow)];
    PutHeader(msg, srv->outSeq, MSG_WINDOW, sizeof msg);
    EndianStore32(SRV_MSG_AT(msg, SrvMsgWindow, four), MSG_WINDOW_FOUR);
    EndianStore32(SRV_MSG_AT(msg, SrvMsgWindow, window), window);
    // Remembered so that AdaptWindow and FileSrvSetClass send a window message only when the size
    // differs from what the server was last told.
    srv->windowSent = window;
    Write(srv, msg, sizeof msg);
}

void SendSimple(FileSrv* srv, uint8_t type) {
    uint8_t msg[sizeof(SrvMsgHeader)];
    PutHeader(msg, srv->outSeq, type, sizeof msg);
    Write(srv, msg, sizeof msg);
}

namespace {

// One round trip is measured at a time: the sequence moves only once the
// server has echoed the previous one.
void AdvanceSeq(FileSrv* srv) {
    if (srv->inSeq != srv->outSeq)
        return;
    ++srv->outSeq;
    srv->seqTime = Now();
}

// Runs when the server echoes a new sequence. For class 1 a round trip of 500 ms or less is fast,
// 1000 ms or more is slow, and anything between clears both counts. Four fast ones in a row double
// the window, four slow ones halve it, within WINDOW_MIN and WINDOW_MAX. For class 0 the limits
// are 10 s and 20 s.
void AdaptWindow(FileSrv* srv) {
    const uint32_t elapsed = uint32_t(Since(srv->seqTime));
    const uint32_t t = S().speedClass ? 500 : 10000;
    uint32_t& window = srv->window[S().speedClass];
    if (elapsed >= 2 * t) {
        // A reading of the opposite kind only ends the run and isn't counted itself: after 400,
        // 400 and 1200 ms, four more slow readings are needed to halve the window.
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
    // At either limit the size may not have changed, and then no message is sent.
    if (window != srv->windowSent)
        SendWindow(srv, window);
    srv->fastCount = srv->slowCount = 0;
}

// A file header or data message for the file in reception.
bool OnFileHeader(const uint8_t* m, uint32_t length) {
    SrvGlobals& s = S();
    // One file is received at a time; a second header before the first file is complete is a
    // protocol error.
    if (length < sizeof(SrvMsgFileHeader) || s.receiving)
        return false;
    const uint32_t fileId = EndianLoad32(SRV_MSG_AT(m, SrvMsgFileHeader, fileId));
    const uint32_t outputBytes = EndianLoad32(SRV_MSG_AT(m, SrvMsgFileHeader, outputBytes));
    const uint32_t compressedBytes = EndianLoad32(SRV_MSG_AT(m, SrvMsgFileHeader, compressedBytes));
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
    s.recvCrc = EndianLoad32(SRV_MSG_AT(m, SrvMsgFileHeader, crc));
    // Nothing is allocated yet; OnFileData does that as the data comes in.
    s.recvBytes = 0;
    return true;
}

bool OnFileData(FileSrv* srv, const uint8_t* m, uint32_t length) {
    SrvGlobals& s = S();
    // Can't wrap, because Receive refuses messages shorter than a header.
    const uint32_t bytes = length - MSG_HEADER_BYTES;
    // Written as a subtraction because recvBytes never exceeds recvCompressedBytes, so the room
    // left is exact and nothing can overflow.
    if (!s.receiving || bytes == 0 || bytes > s.recvCompressedBytes - s.recvBytes)
        return false;
    // The buffer grows with what arrives, never on the header's word alone.
    if (s.recvBytes + bytes > s.recvAlloc) {
        // Doubles from 64 KiB, capped at the announced size: a 200,000-byte file gets 65,536, then
        // 131,072, then 200,000 bytes. The last step ensures that this message fits, which the
        // check above has already kept within the file's size.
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
        // Copied because FreeReception clears the fields and, once the lock is left, another
        // thread may change them.
        const uint32_t fileId = s.recvFileId, crc = s.recvCrc, output = s.recvOutputBytes,
                       compressed = s.recvCompressedBytes;
        uint8_t* data = s.recvBuffer;
        // Detached so that FreeReception doesn't free it: the buffer now belongs to the file
        // client.
        s.recvBuffer = nullptr;
        FreeReception();
        bool wanted = false;
        OutsideLock([&] { wanted = FileCliReceived(fileId, crc, output, compressed, data); });
        if (!wanted) {
            LogMsg(LOG_SEVERITY_WARNING, "File server sent file %#x, which nobody requested", fileId);
            return false;
        }
        // The current server may have changed while the lock was left. The message itself was
        // valid, so this is no error, but srv may be gone and is only compared, not used.
        if (s.curr != srv)
            return true;
    }
    // A file completed while not busy is acknowledged at once. Otherwise the acknowledgement waits
    // until the window is used up and also starts a round-trip measurement. With a window of
    // 10,000 and messages of 1,400 bytes, the eighth message (11,200 bytes) sends it.
    if (s.busy || !complete) {
        if (srv->unacked < srv->window[s.speedClass])
            return true;
        AdvanceSeq(srv);
    }
    uint8_t ack[sizeof(SrvMsgAck)];
    Write(srv, ack, PutAck(srv, ack));
    return true;
}

// False means a protocol error and costs the server its connection. File messages are accepted
// from the current server only, since reception is a single state shared by all connections.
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
        const uint32_t depList = EndianLoad32(SRV_MSG_AT(m, SrvMsgHelloReply, depListFileId));
        const uint32_t programNew = EndianLoad32(SRV_MSG_AT(m, SrvMsgHelloReply, programFileIdNew));
        // The newer field wins when it is not 0; otherwise the older one is used.
        const uint32_t program =
            programNew ? programNew : EndianLoad32(SRV_MSG_AT(m, SrvMsgHelloReply, programFileId));
        // Joining the two ids with OR tests bit 31 of both at once.
        if ((depList | program) & FCDEP_OLD_VERSION_BIT)
            return false;
        srv->depListFileId = depList;
        srv->programFileId = program;
        srv->flags |= SRV_FLAG_READY;
        srv->helloSeen = true;
        // The record is complete, latency included, before Select compares the servers.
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
        const uint32_t fileId = EndianLoad32(SRV_MSG_AT(m, SrvMsgCancelReply, fileId));
        // The id is captured by value, so the call needs nothing from the message or the layer's
        // state after the lock is left.
        OutsideLock([=] { FileCliServerCanceled(fileId); });
        return true;
    }
    default:
        return false;
    }
}

// Receive returns 64 bits so that every 32-bit byte count stays distinct from this value.
constexpr int64_t PROTOCOL_ERROR = -1;

}  // namespace

// The bytes consumed, or PROTOCOL_ERROR.
int64_t Receive(FileSrv* srv, const uint8_t* data, uint32_t bytes) {
    srv->lastReceive = srv->lastKeepAlive = Now();
    uint32_t pos = 0;
    // Each round either finishes a large message being gathered (msgEnd is not 0) or reads the
    // next header. A 3,000-byte message arriving as 1460, 1460 and 80 bytes is consumed in full
    // each time and dispatched on the third call; a 1,000-byte one is left unconsumed until it is
    // there whole.
    for (;;) {
        if (srv->msgEnd) {
            const uint32_t take = std::min(srv->msgEnd - srv->msgFill, bytes - pos);
            memcpy(srv->msgAlloc + srv->msgFill, data + pos, take);
            srv->msgFill += take;
            pos += take;
            if (srv->msgFill < srv->msgEnd)
                return pos;
            const uint32_t length = srv->msgEnd;
            // Reset before dispatching, so the gathering is over whatever the handler returns. The
            // buffer is kept for the next large message.
            srv->msgEnd = srv->msgFill = 0;
            if (!Dispatch(srv, srv->msgAlloc, length))
                return PROTOCOL_ERROR;
            continue;
        }
        if (bytes - pos < MSG_HEADER_BYTES)
            return pos;
        const uint8_t* m = data + pos;
        const uint8_t seq = *SRV_MSG_AT(m, SrvMsgHeader, seq);
        // A message that is still incomplete has its header read again on the next call. By then
        // inSeq already equals seq, so one round trip isn't measured twice.
        if (seq != srv->inSeq) {
            // The cast makes the sequence wrap: after 255 the next is 0, where the plain sum would
            // be 256 and never match.
            if (seq != uint8_t(srv->inSeq + 1))
                return PROTOCOL_ERROR;
            srv->inSeq = seq;
            AdaptWindow(srv);
        }
        const uint32_t length = EndianLoad16(SRV_MSG_AT(m, SrvMsgHeader, length));
        // The lower bound guarantees that the loop advances and that payload sizes don't go
        // negative; the upper one is the size of the gathering buffer.
        if (length < MSG_HEADER_BYTES || length > MSG_MAX_BYTES)
            return PROTOCOL_ERROR;
        if (length > MSG_IN_PLACE_BYTES) {
            if (!srv->msgAlloc)
                srv->msgAlloc = static_cast<uint8_t*>(MEM_ALLOC(MSG_MAX_BYTES));
            srv->msgEnd = length;
            srv->msgFill = 0;
            // pos is not advanced: the next round copies the header too, so Dispatch gets the same
            // layout either way.
            continue;
        }
        if (bytes - pos < length)
            return pos;
        if (!Dispatch(srv, m, length))
            return PROTOCOL_ERROR;
        pos += length;
    }
}

}  // namespace IFileSrv

using namespace IFileSrv;

void FileSrvSendRequest(uint32_t count, const uint32_t* entries) {
    ASSERT(count >= 1 && count <= MSG_REQUEST_MAX_ENTRIES);
    SrvLock hold;
    FileSrv* srv = S().curr;
    // Without a current server the request is dropped without a word to the caller.
    if (!srv)
        return;
    // Comes before both messages are built, so the acknowledgement and the request carry the same
    // sequence.
    AdvanceSeq(srv);
    // An acknowledgement of what is pending goes first, in the same write.
    uint8_t msg[sizeof(SrvMsgAck) + sizeof(SrvMsgRequest)];
    uint32_t bytes = 0;
    if (srv->unacked)
        bytes += PutAck(srv, msg);
    uint8_t* request = msg + bytes;
    // Only the entries in use are sent, although the buffer has room for the maximum.
    const uint32_t length = uint32_t(offsetof(SrvMsgRequest, entries) + sizeof(SrvMsgRequestEntry) * count);
    PutHeader(request, srv->outSeq, MSG_REQUEST, length);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* entry = SRV_MSG_AT(request, SrvMsgRequest, entries) + sizeof(SrvMsgRequestEntry) * i;
        // The input is a flat array of pairs: with count 2, entries 0 and 1 make the first request
        // and 2 and 3 the second.
        EndianStore32(SRV_MSG_AT(entry, SrvMsgRequestEntry, fileId), entries[2 * i]);
        EndianStore32(SRV_MSG_AT(entry, SrvMsgRequestEntry, baseFileId), entries[2 * i + 1]);
    }
    bytes += length;
    Write(srv, msg, bytes);
}

void FileSrvSendCancel() {
    SrvLock hold;
    if (FileSrv* srv = S().curr)
        SendSimple(srv, MSG_CANCEL);
}

void FileSrvSetClass(uint32_t speedClass) {
    SrvLock hold;
    SrvGlobals& s = S();
    // Any class other than 0 becomes 1, because the value indexes the two windows. Each class
    // keeps its own window, so switching back restores the size adapted earlier.
    s.speedClass = speedClass ? 1 : 0;
    if (FileSrv* srv = s.curr)
        if (srv->window[s.speedClass] != srv->windowSent)
            SendWindow(srv, srv->window[s.speedClass]);
}

// --- The receive path without a socket --------------------------------------

namespace {
FileSrv* s_streamServer = nullptr;
}

// Sets up a record without a socket as the current server, so fed bytes take the normal receive
// path and replies are collected by Write. It needs a layer without a current server, and
// FileSrvStreamEnd must follow before another begin.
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

// Returns the bytes consumed; the caller must present the rest again in front of the next ones.
// After an error the record is no longer current, so each later feed fails until the stream is
// ended and begun anew.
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
    // The swap hands over what was collected and leaves the collection empty, so no bytes are
    // returned twice.
    sent.swap(s_streamSent);
    return sent;
}

void FileSrvStreamEnd() {
    SrvLock hold;
    s_streamSent.clear();
    FileSrv* srv = s_streamServer;
    // Ending a stream that was not begun, or ending it twice, only clears the collected bytes.
    if (!srv)
        return;
    if (S().curr == srv) {
        S().curr = nullptr;
        FreeReception();
    }
    // No disconnect notification comes for this record, so its message buffer is freed here. The
    // explicit destructor call and MemFree match the placement new in FileSrvStreamBegin.
    MemFree(srv->msgAlloc);
    srv->~FileSrv();
    MemFree(srv);
    s_streamServer = nullptr;
}
