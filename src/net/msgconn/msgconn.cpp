/*
 * Runs a message connection from its first record to its teardown. Creation takes a channel, then
 * either writes the client's handshake record and waits for the answer, or starts enciphered with
 * a given key. A received chunk goes through the handshake reader while the key exchange runs, and
 * what follows the key record in the same chunk goes on to the cipher and the decoder. Outgoing
 * messages collect in plain form in the send buffer and are enciphered at the flush, so the send
 * cipher advances in wire order. A failed receive clears the valid flag, which later receives
 * check before touching any state.
 */
#include "net/msgconn/msgconn_internal.h"

#include "base/os/exe/exesock.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/mem/mem.h"
#include "base/rtl/context/prop.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "net/keys/netkeys.h"
#include "net/msg/msgencode.h"
#include "net/services/randompool.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// What the network graph counts for each write and read besides the
// payload: the TCP and IP headers of a segment.
constexpr uint32_t SEGMENT_OVERHEAD_BYTES = 52;

// --- The platform socket ------------------------------------------------------

uint32_t PlatformSend(void* socket, const void* data, uint32_t bytes) {
    return IoSocketSend(static_cast<IoSocket*>(socket), data, bytes);
}
void PlatformRelease(void* socket) { IoSocketRelease(static_cast<IoSocket*>(socket)); }
void PlatformSetNagle(void* socket, uint32_t enable) { IoSocketSetOption(static_cast<IoSocket*>(socket), enable); }

// Connections keep a pointer to their table, so a table must outlive every connection created with
// it; this one is static.
const MsgSocketOps s_platformOps = {PlatformSend, PlatformRelease, PlatformSetNagle};

// --- Property slot 9: connections by player number -----------------------------

using MsgConnTable = TArray<MsgConn*>;

void* SlotCreate() { return new MsgConnTable(64); }
void SlotDestroy(void* value) { delete static_cast<MsgConnTable*>(value); }

// The constructor runs with the static initialization of this file, so the slot's create and
// destroy functions are registered without an explicit call.
struct SlotRegistrar {
    SlotRegistrar() {
        PropRegisterSlotCreate(PROP_SLOT_MESSAGE, SlotCreate);
        PropRegisterSlotDestroy(PROP_SLOT_MESSAGE, SlotDestroy);
    }
} s_slotRegistrar;

// --- Creation -----------------------------------------------------------------

MsgConn* Allocate(const MsgSocketOps* ops, void* socket, uint32_t channel, uint32_t ownerKey) {
    uint32_t maxRecordBytes = 0;
    // The channel is acquired before the memory, so a channel that is not registered leaves
    // nothing to free. MsgConnDestroy gives it back.
    MsgChannel* acquired = MsgChannelAcquire(channel, ownerKey, &maxRecordBytes);
    if (!acquired)
        return nullptr;
    const uint32_t recordBytes = maxRecordBytes + 3;
    // record[] is the last member and runs past the declared struct: with a largest record of 100
    // bytes, 103 bytes follow its offset.
    void* memory = MEM_ALLOC_ZERO(offsetof(MsgConn, record) + recordBytes);
    auto* conn = new (memory) MsgConn{};
    conn->ops = ops;
    conn->socket = socket;
    conn->channelNumber = channel;
    conn->channel = acquired;
    conn->recordBytes = recordBytes;
    conn->valid = 1;
    conn->mode = MSGCONN_MODE_KEY_EXCHANGE;
    MsgDecoderReset(&conn->decoder);
    return conn;
}

// Without a table or a socket the bytes are dropped here, while the callers' cipher state and
// counters advance as if they had been written.
void Write(MsgConn* conn, const void* data, uint32_t bytes) {
    if (conn->ops && conn->socket)
        conn->ops->send(conn->socket, data, bytes);
}

// Only marks the connection. Nothing is closed or freed, so the owner still has to call
// MsgConnDestroy.
void Fail(MsgConn* conn) { conn->valid = 0; }

// --- Receiving ----------------------------------------------------------------

// One whole handshake record. 1 goes on, 0 fails the connection.
uint32_t HandleRecord(MsgConn* conn, const uint8_t* record, uint32_t bytes, void* context) {
    switch (record[MSG_KX_RECORD_TYPE]) {
        case MSG_KX_RECORD_KEY: {
            // The exact length is checked first because the loop below reads all 20 key bytes
            // behind the 2-byte head.
            if (bytes != MSG_KX_KEY_RECORD_BYTES)
                return 0;
            uint8_t key[MSG_KX_KEY_BYTES];
            // The XOR takes the shared secret's mask off again: a record byte 0x5A over key
            // material 0x0F gives the key byte 0x55.
            for (uint32_t k = 0; k < MSG_KX_KEY_BYTES; ++k)
                key[k] = record[MSG_KX_RECORD_HEAD_BYTES + k] ^ conn->keyMaterial[k];
            // The new mode ends the loop in ReceiveHandshake, and with both ciphers set before the
            // callback runs, messages sent from inside it are not dropped.
            conn->mode = MSGCONN_MODE_ENCRYPTED;
            Rc4Init(&conn->recvCipher, key, MSG_KX_KEY_BYTES);
            // The peer keys both directions alike. The copy is taken before either state has
            // produced a byte; from here on the two advance independently.
            conn->sendCipher = conn->recvCipher;
            explicit_bzero(key, sizeof key);
            // The material serves one key record. The mode does not return to the key exchange, so
            // nothing reads it again.
            explicit_bzero(conn->keyMaterial, sizeof conn->keyMaterial);
            if (!conn->connectCallback)
                return 1;
            return conn->connectCallback(context, 0) ? 1 : 0;
        }
        case MSG_KX_RECORD_REFUSED: {
            // A refusal whose code is 0 would read as the acceptance: the
            // connection then fails without a code, as a short record does.
            const uint32_t code =
                bytes >= MSG_KX_RECORD_HEAD_BYTES + 4 ? EndianLoad32(record + MSG_KX_RECORD_HEAD_BYTES) : 0;
            if (code && conn->connectCallback)
                conn->connectCallback(context, code);
            return 0;
        }
        default:
            // The client's own record type never comes back.
            return 0;
    }
}

// Takes handshake bytes until a key record switches to the stream or the
// chunk ends; a record cut by the chunk waits in the connection. Returns the
// bytes taken, or ~0 on failure.
uint32_t ReceiveHandshake(MsgConn* conn, const uint8_t* data, uint32_t bytes, void* context) {
    uint32_t taken = 0;
    // The mode test stops the loop right behind the key record: any bytes left in the chunk are
    // already enciphered and must not be read as records.
    while (conn->mode == MSGCONN_MODE_KEY_EXCHANGE && taken < bytes) {
        const uint8_t* record;
        uint32_t recordBytes;
        const uint8_t* at = data + taken;
        // Reading in place needs an empty hold buffer, both head bytes and a length from 2 up to
        // what is left. Anything else, a length of 0 or 1 included, goes through the copying
        // branch, which also rejects it.
        if (!conn->handshakeBytes && bytes - taken >= MSG_KX_RECORD_HEAD_BYTES &&
            at[MSG_KX_RECORD_LENGTH] >= MSG_KX_RECORD_HEAD_BYTES && at[MSG_KX_RECORD_LENGTH] <= bytes - taken) {
            // Whole in this chunk: read it in place.
            record = at;
            recordBytes = at[MSG_KX_RECORD_LENGTH];
            taken += recordBytes;
        } else {
            uint32_t have = conn->handshakeBytes;
            // The goal is first the head and then the length it names. When 10 bytes of a 22-byte
            // record arrive, one pass takes 2, the next takes 8, and the record waits with 10
            // held.
            uint32_t need = have < MSG_KX_RECORD_HEAD_BYTES ? MSG_KX_RECORD_HEAD_BYTES
                                                            : conn->handshake[MSG_KX_RECORD_LENGTH];
            uint32_t step = need - have < bytes - taken ? need - have : bytes - taken;
            // The length is a single byte, so a held record cannot exceed the 255 bytes of the
            // buffer.
            std::memcpy(conn->handshake + have, data + taken, step);
            conn->handshakeBytes = have += step;
            taken += step;
            // The type is the first byte, so an unknown one fails at once instead of waiting for
            // the rest of its record.
            if (conn->handshake[MSG_KX_RECORD_TYPE] > MSG_KX_RECORD_REFUSED)
                return ~0u;
            if (have >= MSG_KX_RECORD_HEAD_BYTES && conn->handshake[MSG_KX_RECORD_LENGTH] < MSG_KX_RECORD_HEAD_BYTES)
                return ~0u;
            if (have < MSG_KX_RECORD_HEAD_BYTES || have < conn->handshake[MSG_KX_RECORD_LENGTH])
                continue;
            record = conn->handshake;
            recordBytes = have;
            // Only the count is reset. record still points at the held bytes, which stay in place
            // while HandleRecord reads them.
            conn->handshakeBytes = 0;
        }
        if (record[MSG_KX_RECORD_TYPE] > MSG_KX_RECORD_REFUSED || !HandleRecord(conn, record, recordBytes, context))
            return ~0u;
    }
    return taken;
}

}  // namespace

const void* MsgGetKeyExchangeParams(uint32_t* bytes) { return NetKeysGetKeyExchangeBlock(bytes); }

MsgConn* MsgConnCreate(IoSocket* socket, uint32_t channel, MsgConnectCallback connectCallback,
                       uint32_t blockBytes, const void* block, uint32_t seedBytes, const void* seed) {
    return MsgConnCreateWith(socket ? &s_platformOps : nullptr, socket, channel, 0, connectCallback, blockBytes,
                             block, seedBytes, seed);
}

MsgConn* MsgConnCreateWith(const MsgSocketOps* ops, void* socket, uint32_t channel, uint32_t ownerKey,
                           MsgConnectCallback connectCallback, uint32_t blockBytes, const void* block,
                           uint32_t seedBytes, const void* seed) {
    MsgConn* conn = Allocate(ops, socket, channel, ownerKey);
    if (!conn)
        return nullptr;
    conn->connectCallback = connectCallback;
    // A short seed is padded with zeros: 4 seed bytes are followed by 16 zeros. Of a 40-byte seed
    // the first 20 count.
    uint8_t seedBytesUsed[MSG_KX_KEY_BYTES] = {};
    if (seedBytes)
        std::memcpy(seedBytesUsed, seed, seedBytes < MSG_KX_KEY_BYTES ? seedBytes : MSG_KX_KEY_BYTES);
    else
        RandomPoolFill(MSG_KX_KEY_BYTES, seedBytesUsed);
    uint8_t record[MSG_KX_CLIENT_RECORD_MAX];
    // Fills keyMaterial as well as the record; it stays in the connection until the server's key
    // record is unmasked with it.
    uint32_t recordBytes = MsgKxClient(blockBytes, block, seedBytesUsed, conn->keyMaterial, record);
    explicit_bzero(seedBytesUsed, sizeof seedBytesUsed);
    if (!recordBytes) {
        // No exchange: an empty value.
        record[MSG_KX_RECORD_TYPE] = MSG_KX_RECORD_CLIENT_VALUE;
        // The length includes the head itself, so a record without a value has length 2.
        record[MSG_KX_RECORD_LENGTH] = MSG_KX_RECORD_HEAD_BYTES;
        recordBytes = MSG_KX_RECORD_HEAD_BYTES;
    }
    // Goes past the send buffer, because MsgConnFlush enciphers what it writes and asserts the
    // enciphered mode.
    Write(conn, record, recordBytes);
    return conn;
}

MsgConn* MsgConnCreateKeyed(const MsgSocketOps* ops, void* socket, uint32_t channel, uint32_t ownerKey,
                            const uint8_t key[MSGCONN_KEY_BYTES]) {
    MsgConn* conn = Allocate(ops, socket, channel, ownerKey);
    if (!conn)
        return nullptr;
    // No handshake record is written and no connect callback is set: the key is already agreed,
    // and the first byte received is stream data.
    conn->mode = MSGCONN_MODE_ENCRYPTED;
    Rc4Init(&conn->recvCipher, key, MSGCONN_KEY_BYTES);
    conn->sendCipher = conn->recvCipher;
    return conn;
}

void MsgConnDestroy(MsgConn* conn, uint32_t releaseSocket, uint32_t playerId) {
    ASSERT(conn);
    MsgChannelRelease(conn->channel);
    if (conn->socket && releaseSocket && conn->ops)
        conn->ops->release(conn->socket);
    if (playerId) {
        // The entry must hold this very connection; a wrong player number would otherwise clear
        // another connection's place.
        auto* table = static_cast<MsgConnTable*>(PropContextGetSlot(PROP_SLOT_MESSAGE));
        ASSERT(table && playerId < table->Count());
        ASSERT_MSG((*table)[playerId] == conn, "prop->msgConns[playerId] == msgConn");
        (*table)[playerId] = nullptr;
    }
    // Both links come off before the memory goes, or the queue would still reach this connection
    // through its lists.
    conn->queueLink.Unlink();
    conn->memberLink.Unlink();
    CryptKeyWipe(&conn->recvCipher);
    CryptKeyWipe(&conn->sendCipher);
    // The object was built by placement new in raw memory, so its destructor is called by hand
    // before MemFree.
    conn->~MsgConn();
    explicit_bzero(conn, offsetof(MsgConn, record));
    MemFree(conn);
}

uint32_t MsgConnReceive(MsgConn* conn, const void* data, uint32_t bytes, void* context) {
    ASSERT(conn);
    ASSERT(data || !bytes);
    // Counted before the valid check, so bytes that reach a failed connection count too. A chunk
    // of 100 bytes adds 152.
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_RECEIVED, bytes + SEGMENT_OVERHEAD_BYTES);
    if (!conn->valid)
        return 0;
    auto* in = static_cast<const uint8_t*>(data);
    if (conn->mode == MSGCONN_MODE_KEY_EXCHANGE) {
        uint32_t taken = ReceiveHandshake(conn, in, bytes, context);
        if (taken == ~0u) {
            Fail(conn);
            return 0;
        }
        in += taken;
        bytes -= taken;
    }
    // The stream is deciphered in bounded steps on the stack; the decoder
    // picks up where the last step cut a message.
    uint8_t scratch[MSGCONN_SCRATCH_BYTES];
    while (bytes) {
        // A chunk of 5000 bytes takes two steps, 2920 and 2080; the cipher state carries over
        // between them, and the caller's data stays unchanged.
        uint32_t step = bytes < sizeof scratch ? bytes : uint32_t(sizeof scratch);
        CryptKeyProcess(&conn->recvCipher, step, in, scratch);
        if (!MsgDecode(&conn->decoder, conn->channel, conn->record, conn->recordBytes, scratch, step, context)) {
            Fail(conn);
            return 0;
        }
        in += step;
        bytes -= step;
    }
    return 1;
}

namespace {

void SendBytes(MsgConn* conn, const uint8_t* data, uint32_t bytes) {
    while (bytes) {
        // The room is at least 1 on each pass, since a full buffer is flushed before the loop goes
        // on. 3000 bytes into an empty buffer give two writes of 1460 and leave 80 waiting.
        uint32_t room = MSGCONN_SEND_BUFFER_BYTES - conn->sendBytes;
        uint32_t step = bytes < room ? bytes : room;
        std::memcpy(conn->sendBuffer + conn->sendBytes, data, step);
        conn->sendBytes += step;
        data += step;
        bytes -= step;
        if (conn->sendBytes == MSGCONN_SEND_BUFFER_BYTES)
            MsgConnFlush(conn);
    }
}

// Linking a connection that already waits moves it to the end, so the list is ordered by the last
// send.
void Queue(MsgConn* conn) {
    if (conn->queue)
        conn->queue->list.Link(conn, LIST_LINK_BEFORE);
}

}  // namespace

void MsgConnSend(MsgConn* conn, uint32_t bytes, const void* record) {
    ASSERT(conn);
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    // The message is encoded whole on the stack first, because it may straddle the end of the send
    // buffer, where SendBytes splits it.
    uint32_t n = MsgEncodeRecord(conn->channel, bytes, record, out);
    SendBytes(conn, out, n);
    Queue(conn);
}

void MsgConnSendDwords(MsgConn* conn, const uintptr_t dwords[], uint32_t count) {
    ASSERT(conn);
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    uint32_t n = MsgEncodeDwords(conn->channel, dwords, count, out);
    SendBytes(conn, out, n);
    Queue(conn);
}

void MsgConnSendBytes(MsgConn* conn, const void* data, uint32_t bytes) {
    ASSERT(conn);
    ASSERT(data || !bytes);
    if (conn->mode != MSGCONN_MODE_ENCRYPTED)
        return;
    SendBytes(conn, static_cast<const uint8_t*>(data), bytes);
    Queue(conn);
}

void MsgConnFlush(MsgConn* conn) {
    ASSERT(conn);
    if (!conn->sendBytes)
        return;
    ASSERT_MSG(conn->mode == MSGCONN_MODE_ENCRYPTED, "mc->mode == MSGCONN_MODE_ENCRYPTED");
    const uint32_t bytes = conn->sendBytes;
    // Enciphers in place, once for each byte and in the order of the writes; running it twice over
    // the same bytes would put the stream out of step with the peer.
    CryptKeyProcess(&conn->sendCipher, bytes, conn->sendBuffer, conn->sendBuffer);
    Write(conn, conn->sendBuffer, bytes);
    conn->sendBytes = 0;
    if (PropIsInteractive())
        MsgPerfAdd(MSG_PERF_SENT, bytes + SEGMENT_OVERHEAD_BYTES);
}

void MsgConnSetNagle(MsgConn* conn, uint32_t enable) {
    ASSERT(conn);
    if (conn->ops && conn->socket)
        conn->ops->setNagle(conn->socket, enable);
}

// Leaves the old queue's two lists before joining the new one; null only detaches. Bytes already
// buffered stay in the connection, which enters the new waiting list at its next send.
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue) {
    ASSERT(conn);
    conn->queueLink.Unlink();
    conn->memberLink.Unlink();
    conn->queue = queue;
    if (queue)
        queue->members.Link(conn, LIST_LINK_BEFORE);
}

uint32_t MsgConnGetMode(const MsgConn* conn) { return conn->mode; }
uint32_t MsgConnIsValid(const MsgConn* conn) { return conn->valid; }
uint32_t MsgConnGetBufferedBytes(const MsgConn* conn) { return conn->sendBytes; }
