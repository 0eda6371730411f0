// Message definitions: the layout of every message on the login and game
// connections, shared by the decoder, both encoders and the registry.
//
// A definition (`MsgDef`) is an array of 32-bit words: word 0 the message id
// (below 0x8000, 16 bits on the wire), then one descriptor per field:
//   bits 0-3   field type, MSG_FIELD_U32 .. MSG_FIELD_STRUCT
//   bits 4-7   element-size shift: element bytes = 1 << shift; meaningful
//              for strings (always 1: UTF-16 units) and array counts only
//   bits 8-31  the count: bytes, characters, elements or items by type
//
// Every field has two forms. The record form is its place in the decoded
// record that handlers receive and senders fill: the id in word 0, then every
// field in definition order, integers widened to 4 bytes, strings and arrays
// at their maximum size. The wire form is little-endian with no lengths,
// padding or alignment beyond the counts the types themselves carry.
#pragma once

#include <cstdint>

using MsgDef = uint32_t;
using MsgFieldDesc = uint32_t;

// Field types. 8, 9 and 10 are second codes with exactly the forms of 4, 5
// and 6 (the login tables mark their digests with 9).
constexpr uint32_t MSG_FIELD_U32 = 0;           // 4 bytes
constexpr uint32_t MSG_FIELD_WORDS1 = 1;        // 4 bytes
constexpr uint32_t MSG_FIELD_WORDS2 = 2;        // 8 bytes: two words
constexpr uint32_t MSG_FIELD_WORDS3 = 3;        // 12 bytes: three words
constexpr uint32_t MSG_FIELD_INT = 4;           // count (1-4) wire bytes, 4 in the record
constexpr uint32_t MSG_FIELD_BLOB = 5;          // count bytes
constexpr uint32_t MSG_FIELD_VARBLOB = 6;       // the bytes the preceding array count gives
constexpr uint32_t MSG_FIELD_STRING = 7;        // u16 length, then UTF-16 units
constexpr uint32_t MSG_FIELD_INT_X = 8;
constexpr uint32_t MSG_FIELD_BLOB_X = 9;
constexpr uint32_t MSG_FIELD_VARBLOB_X = 10;
constexpr uint32_t MSG_FIELD_ARRAY_COUNT = 11;  // u16 element count; a VARBLOB follows
constexpr uint32_t MSG_FIELD_STRUCT = 12;       // u8 item count, then the items
constexpr uint32_t MSG_FIELD_TYPES = 13;

constexpr uint32_t MSG_FIELD_MAX_STRUCT_COUNT = 128;
// The largest decoded record of any definition.
constexpr uint32_t MSG_MAX_BUFFER_SIZE = 8192;
// Field size limits: a definition the client sends may give a field at most
// the small limit, one it receives the large limit (see MsgFieldLimit).
constexpr uint32_t MSG_FIELD_LIMIT_SEND = 512;
constexpr uint32_t MSG_FIELD_LIMIT_RECV = 4096;
// Message ids are below this; the top bit of the wire id is never a
// definition's and the decoder ignores it.
constexpr uint32_t MSG_ID_LIMIT = 0x8000;

#define MSG_FIELD_TYPE_GET(desc) ((desc) & 0xF)
#define MSG_FIELD_INDEX_GET(desc) (((desc) >> 4) & 0xF)
#define MSG_FIELD_COUNT_GET(desc) ((desc) >> 8)

// One descriptor word.
constexpr MsgFieldDesc MsgField(uint32_t type, uint32_t count = 0, uint32_t shift = 0) {
    return count << 8 | shift << 4 | type;
}

// A handler gets the decoded record (valid only during the call) and the
// context its connection's owner passed to the receive call. Non-zero goes
// on; 0 rejects the message and fails the connection.
using MsgHandler = int (*)(const void* record, void* context);

// Rows of a module's tables. A word count of 0 marks an empty slot; a
// message with no fields has word count 1.
struct MsgSendRow {
    const MsgDef* def;
    uint32_t count;
};

// A table of send rows, as a module defines one direction of a channel.
struct MsgTable {
    const MsgSendRow* rows;
    uint32_t count;
};
// The row of id in a table; null when none.
const MsgSendRow* MsgTableFind(MsgTable table, uint32_t id);

// A generated record's message id and size in bytes: the generated headers
// list them per table, row by row (<Table>Records), for the checks that hold
// every record to the room its definition gives it.
struct MsgRecordSize {
    uint32_t id;
    uint32_t bytes;
};

// A message's id and the name of its id constant, listed per table by the
// generated headers for tools that let people name messages.
struct MsgRecordName {
    uint32_t id;
    const char* name;
};

struct MsgRecvRow {
    const MsgDef* def;
    uint32_t count;
    MsgHandler dispatch;
};

// The field size limit of one direction of a channel. With owner key 0 (the
// client's) and a channel below 128, fields the client sends hold at most
// MSG_FIELD_LIMIT_SEND bytes and fields it receives MSG_FIELD_LIMIT_RECV; a
// non-zero owner key (the server's side) swaps the two; bit 7 of the channel
// gives the large limit both ways.
uint32_t MsgFieldLimit(uint32_t channel, uint32_t ownerKey, bool send);

// The room a definition's decoded record needs: 4 bytes for the id, then the
// record form of every field; a struct's items are counted once more than
// their maximum (a spare item). Validates the definition against the
// composition rules and fieldLimit; every violation is fatal, since
// definitions are the program's own static tables.
uint32_t MsgDefCalcRecordBytes(const MsgDef* def, uint32_t wordCount, uint32_t fieldLimit);
