// The message decoder: turns the deciphered byte stream of a connection into
// decoded records and hands each to its receive row's handler.
//
// The stream arrives in chunks cut anywhere, inside the id, a value, a string
// length or string data; the decoder keeps what it has read of the current
// message in its state and the record, and goes on with the next chunk. Any
// way of cutting a stream into chunks gives the same records.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

// Kept by the connection; all zero between messages.
struct MsgDecoder {
    const MsgRecvRow* row;   // the message being read; null between messages
    uint32_t desc;           // its current descriptor
    uint32_t itemStart;      // first descriptor of the struct items
    uint32_t itemsLeft;      // struct items still to read after the current one
    uint32_t progress;       // bytes of the current value read so far
    uint32_t stage;          // 0: the field's own value or count, 1: the data it counts
    uint32_t varBytes;       // byte count of the data that follows
    uint32_t varMaxBytes;    // its room in the record
    uint32_t write;          // record offset of the current field
    uint32_t value;          // an integer being assembled
};

void MsgDecoderReset(MsgDecoder* decoder);

// Decodes bytes of stream into record (at least the channel's largest
// decoded record) and calls the handlers with context. True when every byte
// was taken (a message cut at the end waits for the next chunk); false on a
// protocol error: an id without a receive row, a string, array or item count
// above its maximum, or a handler that returned 0. After false the decoder's
// state is undefined and the connection takes no more input.
bool MsgDecode(MsgDecoder* decoder, const MsgChannel* channel, void* record,
               uint32_t recordBytes, const void* data, uint32_t bytes, void* context);
