// Short names of field descriptors for the files that write message tables;
// such a file brings them in with `using namespace IMsgFields;` inside its
// own anonymous namespace.
#pragma once

#include "net/msg/msgdef.h"

#include <cstdint>

namespace IMsgFields {

constexpr MsgFieldDesc U32 = MsgField(MSG_FIELD_U32);
constexpr MsgFieldDesc U16 = MsgField(MSG_FIELD_INT, 2);
constexpr MsgFieldDesc U8 = MsgField(MSG_FIELD_INT, 1);
// A 4-byte integer written as an integer rather than a word.
constexpr MsgFieldDesc I32 = MsgField(MSG_FIELD_INT, 4);
constexpr MsgFieldDesc T = U32;   // a transaction id
// Two 32-bit floats (a position on the map).
constexpr MsgFieldDesc VEC2 = MsgField(MSG_FIELD_WORDS2, 0, 1);
constexpr MsgFieldDesc DIGEST = MsgField(MSG_FIELD_BLOB_X, 20);
constexpr MsgFieldDesc VAR = MsgField(MSG_FIELD_VARBLOB);
// One to three 32-bit floats; the nibble is what a peer writes in the index
// bits, which the decoder ignores for them.
constexpr MsgFieldDesc F(uint32_t words, uint32_t nibble) { return MsgField(words, 0, nibble); }
constexpr MsgFieldDesc S(uint32_t chars) { return MsgField(MSG_FIELD_STRING, chars, 1); }
constexpr MsgFieldDesc B(uint32_t bytes) { return MsgField(MSG_FIELD_BLOB, bytes); }
constexpr MsgFieldDesc BYTES(uint32_t max) { return MsgField(MSG_FIELD_ARRAY_COUNT, max); }
constexpr MsgFieldDesc HALVES(uint32_t max) { return MsgField(MSG_FIELD_ARRAY_COUNT, max, 1); }
constexpr MsgFieldDesc WORDS(uint32_t max) { return MsgField(MSG_FIELD_ARRAY_COUNT, max, 2); }
constexpr MsgFieldDesc ITEMS(uint32_t max) { return MsgField(MSG_FIELD_STRUCT, max); }

}  // namespace IMsgFields

// A table row from a definition array: the definition and its word count.
#define MSG_ROW(def) MsgSendRow{def, uint32_t(sizeof(def) / sizeof(def[0]))}
