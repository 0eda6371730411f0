/*
 * Builds message tables that exercise the field types at a given limit, fills random records that
 * fit a definition, and checks that encoding and decoding give back the same bytes. A round trip
 * registers two tables under two keys with the directions swapped, encodes a filled record on one
 * side, decodes it on the other and compares what the handler received. Records are zeroed before
 * filling, because the comparison covers unused room too. The random state belongs to the caller,
 * so a seed repeats a run. The kept record and the set of registered channels are static, so round
 * trips must not run concurrently.
 */
#include "net/msg/msgdefs_testing.h"

#include "core/error/error.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgencode.h"
#include "net/msg/msgfields.h"

#include <cstring>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using namespace IMsgFields;
constexpr MsgFieldDesc W1 = MsgField(MSG_FIELD_WORDS1);
constexpr MsgFieldDesc W2 = MsgField(MSG_FIELD_WORDS2);
constexpr MsgFieldDesc W3 = MsgField(MSG_FIELD_WORDS3);
constexpr MsgFieldDesc VAR_X = MsgField(MSG_FIELD_VARBLOB_X);

// Every type, sized for a field limit. Shift bits on plain words are the
// game tables' kind marks; registration must ignore them.
template <uint32_t L>
struct AllTypes {
    // B(7) takes exactly 7 bytes, so the fields after it need not start at a multiple of 4. The
    // two arrays show that a message may hold several, with each count directly before its data.
    static constexpr MsgDef a1[] = {1,  U32, W1, W2, W3, U8, U16, MsgField(MSG_FIELD_INT, 3),
                                    MsgField(MSG_FIELD_INT, 4), MsgField(MSG_FIELD_INT_X, 3), B(7), DIGEST,
                                    BYTES(10), VAR, WORDS(5), VAR_X, S(20)};
    static constexpr MsgDef a2[] = {2};
    static constexpr MsgDef a3[] = {3, B(L)};
    static constexpr MsgDef a4[] = {4, MsgField(MSG_FIELD_BLOB_X, L)};
    static constexpr MsgDef a5[] = {5, S(L / 2)};
    static constexpr MsgDef a6[] = {6, BYTES(L), VAR};
    // The count is in units of 8 bytes: at the 512-byte limit it is 64, and 64 << 3 is 512 again.
    static constexpr MsgDef a7[] = {7, MsgField(MSG_FIELD_ARRAY_COUNT, L / 8, 3), VAR_X};
    // The fields after ITEMS(4) belong to the item and repeat with it, arrays and strings
    // included.
    static constexpr MsgDef a8[] = {8, U32, ITEMS(4), U8, S(8), MsgField(MSG_FIELD_ARRAY_COUNT, 3, 1), VAR, W2, W3, U32, W1, B(3),
                                    DIGEST, MsgField(MSG_FIELD_INT_X, 2), BYTES(2), VAR_X};
    static constexpr MsgDef a9[] = {9, ITEMS(MSG_FIELD_MAX_STRUCT_COUNT), U8};
    static constexpr MsgDef a10[] = {300, U32};
    static constexpr MsgDef a11[] = {4000, S(2)};
    static constexpr MsgDef a12[] = {12, MsgField(MSG_FIELD_U32, 0, 1), MsgField(MSG_FIELD_U32, 0, 5),
                                     MsgField(MSG_FIELD_WORDS2, 0, 1)};
    static constexpr MsgSendRow rows[] = {MSG_ROW(a1), MSG_ROW(a2), MSG_ROW(a3),  MSG_ROW(a4),  MSG_ROW(a5),  MSG_ROW(a6),
                                          MSG_ROW(a7), MSG_ROW(a8), MSG_ROW(a9), MSG_ROW(a10), MSG_ROW(a11), MSG_ROW(a12)};
};

struct FieldFill {
    uint64_t* random;
    uint8_t* rec;
    uint32_t pos;
    // Set by an array's count field and read by the data field that must follow it: the bytes in
    // use here, and in varMax the room the record reserves.
    uint32_t varBytes;
    uint32_t varMax;
};

// A count from 0 to max, the ends more often than the middle.
uint32_t PickCount(uint64_t* random, uint32_t max) {
    // One draw serves both decisions: its low two bits choose the branch and the rest gives the
    // value. With max 10, about a quarter of the draws give 0, a quarter give 10 and half spread
    // over 0 to 10.
    uint32_t r = MsgTestingRandom(random);
    switch (r & 3) {
        case 0: return 0;
        case 1: return max;
        default: return (r >> 2) % (max + 1);
    }
}

void FillBytes(uint64_t* random, uint8_t* at, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k)
        at[k] = uint8_t(MsgTestingRandom(random) >> 7);
}

void Put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// Fills the fields [first, last) at f.pos; returns the index of a struct
// descriptor, or last.
uint32_t FillFields(FieldFill& f, const MsgDef* def, uint32_t first, uint32_t last) {
    for (uint32_t i = first; i < last; ++i) {
        uint32_t count = MSG_FIELD_COUNT_GET(def[i]);
        uint8_t* at = f.rec + f.pos;
        switch (MSG_FIELD_TYPE_GET(def[i])) {
            case MSG_FIELD_U32:
            case MSG_FIELD_WORDS1:
                FillBytes(f.random, at, 4);
                f.pos += 4;
                break;
            case MSG_FIELD_WORDS2:
                FillBytes(f.random, at, 8);
                f.pos += 8;
                break;
            case MSG_FIELD_WORDS3:
                FillBytes(f.random, at, 12);
                f.pos += 12;
                break;
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_X: {
                uint32_t v = MsgTestingRandom(f.random);
                // Keeps the value within its wire bytes: a count of 3 masks with 0xFFFFFF. A count
                // of 4 goes around the mask, since shifting a 32-bit value by 32 is undefined.
                Put32(at, count == 4 ? v : v & ((1u << (8 * count)) - 1));
                f.pos += 4;
                break;
            }
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X:
                FillBytes(f.random, at, count);
                f.pos += count;
                break;
            case MSG_FIELD_ARRAY_COUNT: {
                uint32_t n = PickCount(f.random, count);
                Put32(at, n);
                f.varBytes = n << MSG_FIELD_INDEX_GET(def[i]);
                f.varMax = count << MSG_FIELD_INDEX_GET(def[i]);
                f.pos += 4;
                break;
            }
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X:
                FillBytes(f.random, at, f.varBytes);
                // Moves past the room of the largest array, not just the filled part, because the
                // fields behind it have fixed offsets.
                f.pos += f.varMax;
                break;
            case MSG_FIELD_STRING: {
                // One unit stays free for the terminating zero, which the cleared record already
                // holds; S(8) gets 0 to 7 units.
                uint32_t len = PickCount(f.random, count - 1);
                for (uint32_t k = 0; k < len; ++k) {
                    // Gives 1 to 0xFFFF, since a zero unit would end the string early.
                    uint16_t unit = uint16_t(MsgTestingRandom(f.random) % 0xFFFF + 1);
                    std::memcpy(at + 2 * k, &unit, 2);
                }
                f.pos += 2 * count;
                break;
            }
            case MSG_FIELD_STRUCT:
                // Leaves f.pos at the item count, which the caller writes before it fills the
                // items from i + 1 on.
                return i;
            default:
                ASSERT_NO_DEFAULT(def[i]);
        }
    }
    return last;
}

}  // namespace

MsgTable MsgTestingAllTypesTable(uint32_t fieldLimit) {
    // The limit is a template argument, so the runtime value has to be matched to one of two
    // instances; other values assert.
    switch (fieldLimit) {
        case MSG_FIELD_LIMIT_SEND:
            return {AllTypes<MSG_FIELD_LIMIT_SEND>::rows,
                    uint32_t(sizeof(AllTypes<MSG_FIELD_LIMIT_SEND>::rows) / sizeof(MsgSendRow))};
        case MSG_FIELD_LIMIT_RECV:
            return {AllTypes<MSG_FIELD_LIMIT_RECV>::rows,
                    uint32_t(sizeof(AllTypes<MSG_FIELD_LIMIT_RECV>::rows) / sizeof(MsgSendRow))};
        default:
            ASSERT_NO_DEFAULT(fieldLimit);
    }
}

void MsgTestingRegister(uint32_t channel, uint32_t ownerKey, MsgTable send,
                        MsgTable recv, MsgHandler handler) {
    // The registry copies the rows; only the definitions must stay.
    std::vector<MsgRecvRow> rows;
    for (uint32_t i = 0; i < recv.count; ++i)
        rows.push_back(MsgRecvRow{recv.rows[i].def, recv.rows[i].count, handler});
    MsgChannelRegister(channel, ownerKey, send.rows, send.count, rows.data(), recv.count);
}

uint32_t MsgTestingSendRecordBytes(const MsgSendRow& row) {
    uint32_t bytes = MsgDefCalcRecordBytes(row.def, row.count, MSG_FIELD_LIMIT_RECV);
    for (uint32_t i = 1; i < row.count; ++i) {
        if (MSG_FIELD_TYPE_GET(row.def[i]) != MSG_FIELD_STRUCT)
            continue;
        uint32_t max = MSG_FIELD_COUNT_GET(row.def[i]);
        // The item size comes out of two totals. For an id, a U32 and a struct of 3 with items of
        // 4 + 8 bytes, the whole is 60, the part before the items is 8 + 4 = 12, and 48 / 4 gives
        // 12 per item, so 48 is returned. A definition has at most one struct, which allows the
        // return inside the loop.
        uint32_t withoutItems = MsgDefCalcRecordBytes(row.def, i, MSG_FIELD_LIMIT_RECV) + 4;
        uint32_t itemBytes = (bytes - withoutItems) / (max + 1);
        return bytes - itemBytes;
    }
    return bytes;
}

uint32_t MsgTestingFillRecord(const MsgSendRow& row, uint64_t* random, uint8_t* record) {
    uint32_t bytes = MsgTestingSendRecordBytes(row);
    // Short arrays, short strings and absent items leave gaps that the filling skips, and these
    // must read 0 for the comparison with the decoded record.
    std::memset(record, 0, bytes);
    Put32(record, row.def[0]);
    FieldFill f{random, record, 4, 0, 0};
    uint32_t at = FillFields(f, row.def, 1, row.count);
    if (at < row.count) {
        uint32_t max = MSG_FIELD_COUNT_GET(row.def[at]);
        uint32_t items = PickCount(random, max);
        Put32(record + f.pos, items);
        f.pos += 4;
        for (uint32_t k = 0; k < items; ++k)
            FillFields(f, row.def, at + 1, row.count);
    }
    // The full size, not f.pos: with 1 of 3 items filled, f.pos stops short of the room for the
    // other two.
    return bytes;
}

uint32_t MsgTestingRandom(uint64_t* random) {
    // SplitMix64: small, fast and the same on every machine.
    uint64_t z = (*random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 16);
}

std::vector<std::string> MsgTestingRecordSizeErrors(MsgTable table, const MsgRecordSize* records, uint32_t count,
                                                    uint32_t fieldLimit) {
    std::vector<std::string> errors;
    if (count != table.count)
        errors.push_back(std::to_string(table.count) + " rows, " + std::to_string(count) + " records");
    for (uint32_t i = 0; i < table.count && i < count; ++i) {
        const MsgSendRow& row = table.rows[i];
        const uint32_t bytes = MsgDefCalcRecordBytes(row.def, row.count, fieldLimit);
        if (records[i].id != row.def[0] || records[i].bytes != bytes)
            errors.push_back("row " + std::to_string(i) + ": message " + std::to_string(row.def[0]) + " needs " +
                             std::to_string(bytes) + " bytes; the record of message " + std::to_string(records[i].id) +
                             " has " + std::to_string(records[i].bytes));
    }
    return errors;
}

namespace {

std::vector<uint8_t> s_roundTrip;

int KeepRoundTrip(const void* record, void*) {
    const auto* p = static_cast<const uint8_t*>(record);
    // Copies a full buffer whatever the record's size, so record must point at the start of a
    // buffer that large, as the round trip provides.
    s_roundTrip.assign(p, p + MSG_MAX_BUFFER_SIZE);
    return 1;
}

}  // namespace

std::vector<std::string> MsgTestingRoundTripErrors(uint32_t channel, uint32_t clientKey, uint32_t serverKey,
                                                   MsgTable clientSend, MsgTable clientRecv, uint64_t seed,
                                                   int rounds) {
    // Lasts across calls, and the channels stay registered: registering the same rows again would
    // be refused as duplicate ids. The tables of the first call stay in force, so later calls for
    // the same channel and key must pass the same ones.
    static std::set<std::pair<uint32_t, uint32_t>> s_registered;
    if (s_registered.insert({channel, clientKey}).second)
        MsgTestingRegister(channel, clientKey, clientSend, clientRecv, KeepRoundTrip);
    if (s_registered.insert({channel, serverKey}).second)
        MsgTestingRegister(channel, serverKey, clientRecv, clientSend, KeepRoundTrip);
    std::vector<std::string> errors;
    uint32_t clientBytes = 0, serverBytes = 0;
    MsgChannel* client = MsgChannelAcquire(channel, clientKey, &clientBytes);
    MsgChannel* server = MsgChannelAcquire(channel, serverKey, &serverBytes);
    if (!client || !server) {
        errors.push_back("the channel cannot be acquired");
    } else {
        uint64_t random = seed;
        const struct {
            MsgTable table;
            MsgChannel* from;
            MsgChannel* to;
        } ways[] = {{clientSend, client, server}, {clientRecv, server, client}};
        for (const auto& way : ways) {
            for (uint32_t k = 0; k < way.table.count; ++k) {
                const MsgSendRow& row = way.table.rows[k];
                for (int round = 0; round < rounds; ++round) {
                    std::vector<uint8_t> record(MSG_MAX_BUFFER_SIZE);
                    const uint32_t bytes = MsgTestingFillRecord(row, &random, record.data());
                    uint8_t wire[MSG_MAX_BUFFER_SIZE];
                    const uint32_t n = MsgEncodeRecord(way.from, bytes, record.data(), wire);
                    std::vector<uint8_t> decoded(MSG_MAX_BUFFER_SIZE);
                    MsgDecoder decoder;
                    MsgDecoderReset(&decoder);
                    // Without this, a record left from the round before would hide that the
                    // handler was not called.
                    s_roundTrip.clear();
                    const std::string id = std::to_string(row.def[0]);
                    if (!MsgDecode(&decoder, way.to, decoded.data(), uint32_t(decoded.size()), wire, n, nullptr)) {
                        errors.push_back(id + ": not decoded");
                        break;
                    }
                    if (s_roundTrip.empty()) {
                        errors.push_back(id + ": not handled");
                        break;
                    }
                    // Compares the sender's size, which leaves out the struct's spare item. A
                    // failure ends the rounds of this row, which keeps it to one line.
                    if (std::memcmp(s_roundTrip.data(), record.data(), bytes) != 0) {
                        errors.push_back(id + ": arrived changed");
                        break;
                    }
                }
            }
        }
    }
    // One side may have been acquired even though the other failed, so they are released
    // separately.
    if (client)
        MsgChannelRelease(client);
    if (server)
        MsgChannelRelease(server);
    return errors;
}
