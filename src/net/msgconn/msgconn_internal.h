// The connection and queue records, shared by the files of this module only.
#pragma once

#include "net/msgconn/msgconn.h"
#include "net/msgconn/msgkx.h"

#include "base/crypt/crypt.h"
#include "base/rtl/container/list.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"

struct MsgConn {
    const MsgSocketOps* ops;   // null: nothing is written
    void* socket;
    uint32_t channelNumber;
    MsgChannel* channel;
    uint32_t recordBytes;      // the room of record[]
    TLink queueLink;           // on the queue's list while output waits
    TLink memberLink;          // on the queue's members while it has one
    MsgQueue* queue;
    MsgDecoder decoder;
    uint32_t valid;
    uint32_t sendBytes;
    uint32_t mode;
    MsgConnectCallback connectCallback;
    uint8_t keyMaterial[MSG_KX_KEY_BYTES];
    CryptKey recvCipher;
    CryptKey sendCipher;
    // A handshake record that came in pieces, until it is whole.
    uint32_t handshakeBytes;
    uint8_t handshake[255];
    uint8_t sendBuffer[MSGCONN_SEND_BUFFER_BYTES];
    // The decoded record: the channel's largest plus 3 bytes.
    alignas(8) uint8_t record[1];
};

struct MsgQueue {
    TList<MsgConn> list{&MsgConn::queueLink};
    // Every connection under the queue, so that a queue that goes first
    // leaves none of them pointing at it.
    TList<MsgConn> members{&MsgConn::memberLink};
    uint32_t lastFlushMs;
    uint32_t intervalMs;
};
