#include "net/msg/msglogin.h"

namespace {

constexpr MsgFieldDesc U32 = MsgField(MSG_FIELD_U32);
constexpr MsgFieldDesc U16 = MsgField(MSG_FIELD_INT, 2);
constexpr MsgFieldDesc U8 = MsgField(MSG_FIELD_INT, 1);
constexpr MsgFieldDesc T = U32;   // a transaction id
constexpr MsgFieldDesc DIGEST = MsgField(MSG_FIELD_BLOB_X, 20);
constexpr MsgFieldDesc VAR = MsgField(MSG_FIELD_VARBLOB);
constexpr MsgFieldDesc S(uint32_t chars) { return MsgField(MSG_FIELD_STRING, chars, 1); }
constexpr MsgFieldDesc B(uint32_t bytes) { return MsgField(MSG_FIELD_BLOB, bytes); }
constexpr MsgFieldDesc BYTES(uint32_t max) { return MsgField(MSG_FIELD_ARRAY_COUNT, max); }
constexpr MsgFieldDesc WORDS(uint32_t max) { return MsgField(MSG_FIELD_ARRAY_COUNT, max, 2); }
constexpr MsgFieldDesc ITEMS(uint32_t max) { return MsgField(MSG_FIELD_STRUCT, max); }

#define ROW(def) MsgSendRow{def, uint32_t(sizeof(def) / sizeof(def[0]))}

// Client to login server.
const MsgDef c0[] = {0, U32};
const MsgDef c1[] = {1, S(32), S(32)};
const MsgDef c2[] = {2, U32, B(16)};
const MsgDef c3[] = {3, T, S(64), DIGEST};
const MsgDef c4[] = {4, T, U32, DIGEST, S(64), S(20), S(20)};
const MsgDef c5[] = {5, T, U32, DIGEST, DIGEST, S(64)};
const MsgDef c6[] = {6, U32, U32};
const MsgDef c7[] = {7, T, S(20)};
const MsgDef c8[] = {8, U32, S(20)};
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
const MsgDef c38[] = {38, U8};
const MsgDef c39[] = {39, T};
const MsgDef c40[] = {40, T, S(28), S(28), S(32), S(32), S(12), S(28), S(28)};
const MsgDef c41[] = {41, T, U32, U32, U32, U32, U32};
const MsgDef c42[] = {42, T, S(20), S(20)};
const MsgDef c43[] = {43, T, WORDS(128), VAR, WORDS(128), VAR};
const MsgDef c44[] = {44, U32, U32, U32, U32, U32, U32, S(64), S(64), S(64), S(64), S(64), S(64), S(64),
                      S(64), S(64), S(64), S(64), S(64), S(64), S(64), WORDS(128), VAR, WORDS(128), VAR};
const MsgDef c45[] = {45, T};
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

const MsgSendRow s_clientRows[] = {
    ROW(c0),  ROW(c1),  ROW(c2),  ROW(c3),  ROW(c4),  ROW(c5),  ROW(c6),  ROW(c7),  ROW(c8),
    ROW(c9),  ROW(c10), ROW(c11), ROW(c12), ROW(c13), ROW(c14), ROW(c15), ROW(c16), ROW(c17),
    ROW(c18), ROW(c20), ROW(c21), ROW(c22), ROW(c23), ROW(c24), ROW(c25), ROW(c26), ROW(c27),
    ROW(c29), ROW(c31), ROW(c32), ROW(c33), ROW(c34), ROW(c35), ROW(c36), ROW(c37), ROW(c38),
    ROW(c39), ROW(c40), ROW(c41), ROW(c42), ROW(c43), ROW(c44), ROW(c45), ROW(c46), ROW(c48),
    ROW(c49), ROW(c50), ROW(c51), ROW(c52), ROW(c53), ROW(c54), ROW(c55), ROW(c56),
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
const MsgDef s17[] = {17, T, U32, U32, B(8), B(8), B(16), B(16), U32, BYTES(200), VAR, U8, U32};
const MsgDef s18[] = {18, U32, U32, B(16), S(20), S(20), S(256)};
const MsgDef s19[] = {19, U32};
const MsgDef s20[] = {20, T, U32};
const MsgDef s22[] = {22, T, BYTES(2048), VAR};
const MsgDef s23[] = {23, BYTES(4096), VAR};
const MsgDef s24[] = {24, T, B(8), B(8), BYTES(200), VAR};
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
    ROW(s0),  ROW(s1),  ROW(s2),  ROW(s3),  ROW(s4),  ROW(s5),  ROW(s7),  ROW(s8),  ROW(s9),
    ROW(s10), ROW(s11), ROW(s12), ROW(s13), ROW(s14), ROW(s16), ROW(s17), ROW(s18), ROW(s19),
    ROW(s20), ROW(s22), ROW(s23), ROW(s24), ROW(s26), ROW(s27), ROW(s28), ROW(s29), ROW(s30),
    ROW(s31), ROW(s32), ROW(s33), ROW(s34), ROW(s35), ROW(s36), ROW(s38),
};

}  // namespace

MsgTable MsgLoginClientTable() { return {s_clientRows, uint32_t(sizeof(s_clientRows) / sizeof(s_clientRows[0]))}; }

MsgTable MsgLoginServerTable() { return {s_serverRows, uint32_t(sizeof(s_serverRows) / sizeof(s_serverRows[0]))}; }
