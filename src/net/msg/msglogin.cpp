/*
 * Lays out the login messages of both directions as constant arrays and gathers them into two
 * tables. An array holds the message id, then the field descriptors in wire order. The encoders
 * start at index 1 and take the descriptors one by one, so their order and sizes are the protocol,
 * and a change here must be made at both ends. MSG_ROW adds each array's word count, and the two
 * functions at the end hand out the tables.
 */
#include "net/msg/msglogin.h"

#include "net/msg/msgfields.h"

namespace {

using namespace IMsgFields;

// Client to login server.
const MsgDef c0[] = {0, U32};
// A string's size includes its terminator, so S(32) carries at most 31 units. The record takes 4 +
// 64 + 64 = 132 bytes however short the texts are.
const MsgDef c1[] = {1, S(32), S(32)};
const MsgDef c2[] = {2, U32, B(16)};
const MsgDef c3[] = {3, T, S(64), DIGEST};
const MsgDef c4[] = {4, T, U32, DIGEST, S(64), S(20), S(20)};
const MsgDef c5[] = {5, T, U32, DIGEST, DIGEST, S(64)};
const MsgDef c6[] = {6, U32, U32};
const MsgDef c7[] = {7, T, S(20)};
const MsgDef c8[] = {8, U32, S(20)};
// VAR has no size of its own: it takes it from the count field directly before it, so the two must
// stay adjacent. Here the record keeps 4 + 64 bytes for the pair, while the wire carries a 2-byte
// count and only the bytes present.
const MsgDef c9[] = {9, T, S(20), BYTES(64), VAR};
const MsgDef c10[] = {10, T, S(20)};
const MsgDef c11[] = {11, T, U32, U32, U32};
const MsgDef c12[] = {12, T, U32, B(16)};
const MsgDef c13[] = {13, U32};
const MsgDef c14[] = {14, U32};
const MsgDef c15[] = {15, BYTES(92), VAR, B(16)};
const MsgDef c16[] = {16, U32};
const MsgDef c17[] = {17, S(256)};
const MsgDef c18[] = {18, T, U32, DIGEST, S(64), S(104), S(20), S(20)};
const MsgDef c20[] = {20, U32, U32, S(64), S(64), S(256)};
const MsgDef c21[] = {21, T};
const MsgDef c22[] = {22, U32};
const MsgDef c23[] = {23, T};
const MsgDef c24[] = {24, T, S(64)};
const MsgDef c25[] = {25, T, U32, DIGEST, DIGEST};
const MsgDef c26[] = {26, T, U32, S(20), S(20)};
const MsgDef c27[] = {27, T, B(16), S(20)};
const MsgDef c29[] = {29, T, U32};
const MsgDef c31[] = {31, T, U32, U32, U32, U32, U32, S(64), S(64), S(64), S(64), S(64), S(64),
                      S(64), S(64), S(64), S(64), S(64), S(64), S(64), S(64), S(64), S(64)};
const MsgDef c32[] = {32, T, BYTES(512), VAR};
const MsgDef c33[] = {33, T, U32};
const MsgDef c34[] = {34, T};
const MsgDef c35[] = {35, U32};
const MsgDef c36[] = {36, T, S(64), S(16)};
const MsgDef c37[] = {37, T, U32, U32, U32, U32, B(16)};
// The byte still fills a whole word in the record: 8 bytes there, 3 on the wire with the id.
const MsgDef c38[] = {38, U8};
const MsgDef c39[] = {39, T};
const MsgDef c40[] = {40, T, S(28), S(28), S(32), S(32), S(12), S(28), S(28)};
const MsgDef c41[] = {41, T, U32, U32, U32, U32, U32};
const MsgDef c42[] = {42, T, S(20), S(20)};
// WORDS counts 4-byte elements, not bytes: 128 gives each VAR 128 << 2 = 512 bytes of room, and a
// count of 3 sends 12 bytes.
const MsgDef c43[] = {43, T, WORDS(128), VAR, WORDS(128), VAR};
const MsgDef c44[] = {44, U32, U32, U32, U32, U32, U32, S(64), S(64), S(64), S(64), S(64), S(64), S(64),
                      S(64), S(64), S(64), S(64), S(64), S(64), S(64), WORDS(128), VAR, WORDS(128), VAR};
const MsgDef c45[] = {45, T};
// An id without fields is a complete message: the field loop has nothing to do and 2 bytes go out.
const MsgDef c46[] = {46};
const MsgDef c48[] = {48, T};
const MsgDef c49[] = {49, U32};
const MsgDef c50[] = {50, T, S(10)};
const MsgDef c51[] = {51, T, U32, U32, U32, S(18)};
const MsgDef c52[] = {52, T, U32, U32};
const MsgDef c53[] = {53, T};
const MsgDef c54[] = {54, T, U32, U32, U32, U32, U32, B(256), S(32), S(64), S(64), S(28), S(4), S(4),
                      S(12), S(8), S(32), S(28), S(64), S(64), S(10), WORDS(128), VAR, WORDS(128), VAR};
const MsgDef c55[] = {55, T, S(20), S(20)};
const MsgDef c56[] = {56, T, B(16), B(16), S(20), S(20)};

// Ids have gaps, so a row's position is not its id: index 19 holds message 20. The id has to be
// read from the definition's first word. A definition takes effect only once it is listed here.
const MsgSendRow s_clientRows[] = {
    MSG_ROW(c0),  MSG_ROW(c1),  MSG_ROW(c2),  MSG_ROW(c3),  MSG_ROW(c4),  MSG_ROW(c5),  MSG_ROW(c6),  MSG_ROW(c7),  MSG_ROW(c8),
    MSG_ROW(c9),  MSG_ROW(c10), MSG_ROW(c11), MSG_ROW(c12), MSG_ROW(c13), MSG_ROW(c14), MSG_ROW(c15), MSG_ROW(c16), MSG_ROW(c17),
    MSG_ROW(c18), MSG_ROW(c20), MSG_ROW(c21), MSG_ROW(c22), MSG_ROW(c23), MSG_ROW(c24), MSG_ROW(c25), MSG_ROW(c26), MSG_ROW(c27),
    MSG_ROW(c29), MSG_ROW(c31), MSG_ROW(c32), MSG_ROW(c33), MSG_ROW(c34), MSG_ROW(c35), MSG_ROW(c36), MSG_ROW(c37), MSG_ROW(c38),
    MSG_ROW(c39), MSG_ROW(c40), MSG_ROW(c41), MSG_ROW(c42), MSG_ROW(c43), MSG_ROW(c44), MSG_ROW(c45), MSG_ROW(c46), MSG_ROW(c48),
    MSG_ROW(c49), MSG_ROW(c50), MSG_ROW(c51), MSG_ROW(c52), MSG_ROW(c53), MSG_ROW(c54), MSG_ROW(c55), MSG_ROW(c56),
};

// Login server to client.
const MsgDef s0[] = {0, U32};
const MsgDef s1[] = {1, U32, U32, U32, U32};
const MsgDef s2[] = {2, T, U32};
const MsgDef s3[] = {3, T, U32};
const MsgDef s4[] = {4, T, S(2048)};
const MsgDef s5[] = {5, T, S(28), S(28), S(32), S(32), S(12), S(28), S(28)};
const MsgDef s7[] = {7, T, B(16), U32, S(20), BYTES(64), VAR};
const MsgDef s8[] = {8, T, U32, B(24), U32};
const MsgDef s9[] = {9, T, U32, U32, B(24), U32};
const MsgDef s10[] = {10, T, U32, B(16), S(20)};
const MsgDef s11[] = {11, U32, B(16), S(20), S(20)};
const MsgDef s12[] = {12, U32, S(20), S(256)};
const MsgDef s13[] = {13, U32, U32, S(256), S(256)};
const MsgDef s14[] = {14, T, U32, BYTES(32), VAR};
const MsgDef s16[] = {16, U32, U32, B(16), S(20), S(20), S(256)};
// Fields may follow counted data. In the record the U8 stays at offset 272, since the array keeps
// its 200 bytes; on the wire it moves up, to offset 108 when 40 bytes are sent.
const MsgDef s17[] = {17, T, U32, U32, B(8), B(8), B(16), B(16), U32, BYTES(200), VAR, U8, U32};
const MsgDef s18[] = {18, U32, U32, B(16), S(20), S(20), S(256)};
const MsgDef s19[] = {19, U32};
const MsgDef s20[] = {20, T, U32};
const MsgDef s22[] = {22, T, BYTES(2048), VAR};
const MsgDef s23[] = {23, BYTES(4096), VAR};
const MsgDef s24[] = {24, T, B(8), B(8), BYTES(200), VAR};
// The fields after ITEMS make up one item, so nothing outside the item can follow it. Three items
// take 2 + 4 + 1 + 3 * 2 = 13 bytes on the wire; the record always has room for eleven, 12 + 11 *
// 8 = 100 bytes.
const MsgDef s26[] = {26, T, ITEMS(11), U8, U8};
const MsgDef s27[] = {27, T, U32, U32, U32};
const MsgDef s28[] = {28, T, U32};
const MsgDef s29[] = {29, T, U32, U32};
const MsgDef s30[] = {30, T, U32, U32, U32, U32, U32, U32, U32, U32};
const MsgDef s31[] = {31, T, WORDS(16), VAR, WORDS(16), VAR};
const MsgDef s32[] = {32, U32, U16, U8, U8, S(20)};
const MsgDef s33[] = {33, U32, U16, U8, U8, S(20)};
const MsgDef s34[] = {34, T, B(12)};
const MsgDef s35[] = {35, T, U32, B(16), B(16), B(16), S(16)};
const MsgDef s36[] = {36, T, U32, U32, S(4), S(20), S(16)};
const MsgDef s38[] = {38, T, U32};

const MsgSendRow s_serverRows[] = {
    MSG_ROW(s0),  MSG_ROW(s1),  MSG_ROW(s2),  MSG_ROW(s3),  MSG_ROW(s4),  MSG_ROW(s5),  MSG_ROW(s7),  MSG_ROW(s8),  MSG_ROW(s9),
    MSG_ROW(s10), MSG_ROW(s11), MSG_ROW(s12), MSG_ROW(s13), MSG_ROW(s14), MSG_ROW(s16), MSG_ROW(s17), MSG_ROW(s18), MSG_ROW(s19),
    MSG_ROW(s20), MSG_ROW(s22), MSG_ROW(s23), MSG_ROW(s24), MSG_ROW(s26), MSG_ROW(s27), MSG_ROW(s28), MSG_ROW(s29), MSG_ROW(s30),
    MSG_ROW(s31), MSG_ROW(s32), MSG_ROW(s33), MSG_ROW(s34), MSG_ROW(s35), MSG_ROW(s36), MSG_ROW(s38),
};

}  // namespace

// The row count comes from the array itself, and the returned pointer stays valid for the whole
// program because the rows are static.
MsgTable MsgLoginClientTable() { return {s_clientRows, uint32_t(sizeof(s_clientRows) / sizeof(s_clientRows[0]))}; }

MsgTable MsgLoginServerTable() { return {s_serverRows, uint32_t(sizeof(s_serverRows) / sizeof(s_serverRows[0]))}; }
