// The message connection: one enciphered stream of messages over one TCP
// socket to the login server or a game server.
//
// After the plain connect header (sent by the server connections), the
// client opens with its Diffie-Hellman value in a plain handshake record
// {u8 type 0, u8 length, value}; the server answers {1, 22, E[20]}, and the
// connection key is E XOR the low 20 bytes of the shared secret. From then on
// both directions run RC4 and carry messages as the channel's definitions
// lay them out (net/msg).
//
// Known weaknesses of this wire, kept because the servers speak it:
//   - both directions start from the same keyed RC4 state, so the two
//     streams share their key stream: the XOR of a sent and a received
//     byte at the same offset is the XOR of the two plaintexts;
//   - the Diffie-Hellman group is 512 bits, far below what resists a
//     precomputation attack today, and the server's value is fixed;
//   - there is no message authentication: a party on the path can flip
//     bits of the plaintext undetected;
//   - RC4 itself has biased output, and no key-stream bytes are dropped.
// Nothing here should be taken as a model for a new protocol.
//
// The connection works on the game context's thread only. The same code
// plays the server's part for the test peer: a server accepts the client's
// value with its secret (MsgKxServerAccept) and creates its connection
// already keyed (MsgConnCreateKeyed).
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

struct IoSocket;
struct MsgConn;
struct MsgQueue;

constexpr uint32_t MSGCONN_MODE_KEY_EXCHANGE = 1;
constexpr uint32_t MSGCONN_MODE_ENCRYPTED = 2;
// Outgoing bytes leave in writes of at most this many.
constexpr uint32_t MSGCONN_SEND_BUFFER_BYTES = 1460;
constexpr uint32_t MSGCONN_KEY_BYTES = 20;
// Received bytes are deciphered in steps of this many on the stack.
constexpr uint32_t MSGCONN_SCRATCH_BYTES = 2920;
// Traffic counters.
constexpr uint32_t MSG_PERF_RECEIVED = 0;
constexpr uint32_t MSG_PERF_SENT = 1;

// Handshake results: code 0 when the server accepted the key exchange (a
// result of 0 then fails the connection), otherwise the refusal code the
// server sent (a refusal without a code, or with code 0, fails the
// connection without a call). context is the one given to MsgConnReceive.
using MsgConnectCallback = int (*)(void* context, uint32_t code);

// How a connection reaches its transport: the platform's socket for the
// client, the test peer's own sockets, or a recorder in tests.
struct MsgSocketOps {
    // Writes bytes (all of them, or keeps them to be written); 0 once the
    // transport has ended.
    uint32_t (*send)(void* socket, const void* data, uint32_t bytes);
    void (*release)(void* socket);
    // enable 0 asks for no delay.
    void (*setNagle)(void* socket, uint32_t enable);
};

// The key-exchange block built into the program, and its size (136).
const void* MsgGetKeyExchangeParams(uint32_t* bytes);

// The client's connection on a platform socket (null: nothing is written).
// The channel must be registered (else null). block is the key-exchange
// block (MsgGetKeyExchangeParams); the first 20 bytes of seed make the
// private exponent, or, with seedBytes 0, 20 bytes of the random pool. The
// handshake record leaves at once.
MsgConn* MsgConnCreate(IoSocket* socket, uint32_t channel, MsgConnectCallback connectCallback,
                       uint32_t blockBytes, const void* block, uint32_t seedBytes, const void* seed);
// The same on another transport (ops null: nothing is written) and with the
// channel's tables of owner key ownerKey.
MsgConn* MsgConnCreateWith(const MsgSocketOps* ops, void* socket, uint32_t channel, uint32_t ownerKey,
                           MsgConnectCallback connectCallback, uint32_t blockBytes, const void* block,
                           uint32_t seedBytes, const void* seed);
// A connection that starts enciphered with key: the server's side once it
// answered the client's handshake.
MsgConn* MsgConnCreateKeyed(const MsgSocketOps* ops, void* socket, uint32_t channel, uint32_t ownerKey,
                            const uint8_t key[MSGCONN_KEY_BYTES]);

// Unflushed output is discarded. releaseSocket releases the socket object;
// a player number other than 0 clears its entry in the context's table.
void MsgConnDestroy(MsgConn* conn, uint32_t releaseSocket, uint32_t playerId);

// Takes a received chunk of any size, cut anywhere (handshake records too:
// a cut one waits for the rest). 1 when every byte was taken; 0 on a
// malformed or refused handshake, a refusing connect callback or a protocol
// error, after which the connection takes nothing more and its owner closes
// the socket. context goes to the handlers and the connect callback.
uint32_t MsgConnReceive(MsgConn* conn, const void* data, uint32_t bytes, void* context);

// Encode one message into the send buffer; dropped while the key exchange
// runs. A full buffer is written at once; the rest waits for a flush.
void MsgConnSend(MsgConn* conn, uint32_t bytes, const void* record);
void MsgConnSendDwords(MsgConn* conn, const uintptr_t dwords[], uint32_t count);
// Bytes into the stream as they are, in no message's form: how the test
// peer plays a broken server. Dropped during the key exchange.
void MsgConnSendBytes(MsgConn* conn, const void* data, uint32_t bytes);
// Enciphers and writes the buffered bytes; only once enciphered.
void MsgConnFlush(MsgConn* conn);
void MsgConnSetNagle(MsgConn* conn, uint32_t enable);
void MsgConnSetQueue(MsgConn* conn, MsgQueue* queue);

uint32_t MsgConnGetMode(const MsgConn* conn);
// 0 after the first failed receive.
uint32_t MsgConnIsValid(const MsgConn* conn);
// Bytes waiting in the send buffer.
uint32_t MsgConnGetBufferedBytes(const MsgConn* conn);

// Send queues: connections with output wait in a list and leave together.
MsgQueue* MsgQueueCreate(uint32_t intervalMs);   // due at once
void MsgQueueDestroy(MsgQueue* queue);
void MsgQueueFlush(MsgQueue* queue);
// Positive infinity when nothing waits; negative when overdue.
float MsgQueueSecondsToFlush(const MsgQueue* queue);
void MsgQueueSetInterval(MsgQueue* queue, uint32_t ms);

// Traffic counters, safe from any thread.
void MsgPerfAdd(uint32_t counter, uint32_t bytes);
// Bytes per second over the last few seconds.
uint32_t MsgPerfGetRate(uint32_t counter);
