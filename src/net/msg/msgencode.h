// The two message encoders. Both write one message's wire bytes into a
// buffer of MSG_MAX_BUFFER_SIZE bytes (no message is longer: every field's
// wire form is at most its record form) and return the byte count; the
// connection buffers, enciphers and sends them.
//
// A record or list that does not match its definition is the program's own
// fault and fatal ("MsgDefErr: <id>"), as is an id without a send row.
#pragma once

#include "net/msg/msgchannel.h"

#include <cstdint>

// From a record laid out as the definition's decoded record (the id in word
// 0), `bytes` its full size with room for every string, array and struct
// item at its maximum.
uint32_t MsgEncodeRecord(const MsgChannel* channel, uint32_t bytes, const void* record,
                         uint8_t out[MSG_MAX_BUFFER_SIZE]);

// One pointer-sized word per field instead of a record: the id; then a
// value for the integer and word fields (two or three words for the two- and
// three-word fields), the address of the bytes for blobs and counted data,
// the address of a zero-terminated string, the element count for an array
// count, and the item count for a struct followed by the fields of each item
// that is there (no room for absent items).
uint32_t MsgEncodeDwords(const MsgChannel* channel, const uintptr_t dwords[], uint32_t count,
                         uint8_t out[MSG_MAX_BUFFER_SIZE]);
