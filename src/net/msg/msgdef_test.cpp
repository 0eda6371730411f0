// Definitions and the channel registry: sizes, limits per direction, and
// what registration refuses.
#include "net/msg/msgchannel.h"
#include "net/msg/msgdef.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msglogin.h"
#include "testing/zv_test.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr MsgFieldDesc U32 = MsgField(MSG_FIELD_U32);
constexpr MsgFieldDesc VAR = MsgField(MSG_FIELD_VARBLOB);
// The count is in 16-bit units and the shift of 1 turns it into bytes, so S(256) takes 512 bytes
// of a record.
constexpr MsgFieldDesc S(uint32_t chars) { return MsgField(MSG_FIELD_STRING, chars, 1); }
constexpr MsgFieldDesc B(uint32_t bytes) { return MsgField(MSG_FIELD_BLOB, bytes); }

int Accept(const void*, void*) { return 1; }

// Channel numbers of their own for every registration test, so that no
// test sees another's rows.
uint32_t FreshChannel() {
    // Bit 7 must stay clear in the numbers handed out, because callers OR in 0x80 to pick the
    // other kind of channel and rely on the results staying distinct. Counting from 0x20 leaves 96
    // numbers before 0x80 is reached.
    static uint32_t s_next = 0x20;
    return s_next++;
}

struct SizeCase {
    const char* name;
    std::vector<MsgDef> def;
    uint32_t limit;
    // Includes the 4 bytes of the id, so a definition of just an id expects 4. The rows that
    // expect a refusal put 0 here, which the loop does not read.
    uint32_t bytes;              // expected record size when accepted
    const char* refusal;         // or the assertion text
};

const char* const INT_RANGE = "count >= 1 && count <= 4 && count <= maxFieldBytes";
const char* const BLOB_RANGE = "count >= 1 && count <= maxFieldBytes";
const char* const STRING_RANGE = "shift == 1 && count >= 2 && !(count & 1) && count <= maxFieldBytes / 2";
// One condition covers two mistakes: a data field with no count before it finds a size of 0, and a
// count that is too large gives a size above the limit.
const char* const VAR_RANGE = "lastFieldMaxVarBytes && (lastFieldMaxVarBytes <= maxFieldBytes)";
// A count leaves its array open until the data field comes. Another field in between, or the end
// of the definition, meets this assertion.
const char* const ARRAY_OPEN = "!lastFieldMaxVarBytes";

constexpr uint32_t SEND = MSG_FIELD_LIMIT_SEND;
constexpr uint32_t RECV = MSG_FIELD_LIMIT_RECV;

TEST(MsgDef, FieldTypesAtTheirLimits) {
    // Many rows come in pairs, one on each side of a limit. With shift 2 a count of 128 gives 128
    // x 4 = 512 bytes and passes at the send limit; 129 gives 516 and is refused. Integers take 4
    // bytes in the record whatever their wire width, so three of them and the id make 16. The
    // struct row adds id 4, word 4, item count 4 and 3 + 1 items of 4 + 8 bytes: 60 in total.
    const SizeCase cases[] = {
        {"id only", {1}, SEND, 4, nullptr},
        {"plain words", {1, U32, MsgField(MSG_FIELD_WORDS1), MsgField(MSG_FIELD_WORDS2), MsgField(MSG_FIELD_WORDS3)},
         SEND, 4 + 4 + 4 + 8 + 12, nullptr},
        {"kind marks on plain words", {1, MsgField(MSG_FIELD_U32, 0, 1), MsgField(MSG_FIELD_U32, 0, 5),
                                       MsgField(MSG_FIELD_WORDS2, 0, 1)}, SEND, 4 + 4 + 4 + 8, nullptr},
        {"int 1..4", {1, MsgField(MSG_FIELD_INT, 1), MsgField(MSG_FIELD_INT, 4), MsgField(MSG_FIELD_INT_X, 2)},
         SEND, 16, nullptr},
        {"int 0", {1, MsgField(MSG_FIELD_INT, 0)}, SEND, 0, INT_RANGE},
        {"int 5", {1, MsgField(MSG_FIELD_INT_X, 5)}, SEND, 0, INT_RANGE},
        {"blob at send limit", {1, B(512)}, SEND, 516, nullptr},
        {"blob over send limit", {1, B(513)}, SEND, 0, BLOB_RANGE},
        {"blob at receive limit", {1, MsgField(MSG_FIELD_BLOB_X, 4096)}, RECV, 4100, nullptr},
        {"blob over receive limit", {1, B(4097)}, RECV, 0, BLOB_RANGE},
        {"empty blob", {1, B(0)}, RECV, 0, BLOB_RANGE},
        {"string at send limit", {1, S(256)}, SEND, 4 + 512, nullptr},
        {"string over send limit", {1, S(258)}, SEND, 0, STRING_RANGE},
        {"string at receive limit", {1, S(2048)}, RECV, 4 + 4096, nullptr},
        {"string over receive limit", {1, S(2050)}, RECV, 0, STRING_RANGE},
        {"odd string", {1, S(21)}, RECV, 0, STRING_RANGE},
        {"string of bytes", {1, MsgField(MSG_FIELD_STRING, 20, 0)}, RECV, 0, STRING_RANGE},
        {"string of nothing", {1, S(0)}, RECV, 0, STRING_RANGE},
        {"bytes at send limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 512), VAR}, SEND, 4 + 4 + 512, nullptr},
        {"bytes over send limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 513), VAR}, SEND, 0, VAR_RANGE},
        {"words at send limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 128, 2), MsgField(MSG_FIELD_VARBLOB_X)},
         SEND, 4 + 4 + 512, nullptr},
        {"words over send limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 129, 2), VAR}, SEND, 0, VAR_RANGE},
        {"bytes at receive limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 4096), VAR}, RECV, 4 + 4 + 4096, nullptr},
        {"bytes over receive limit", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 4097), VAR}, RECV, 0, VAR_RANGE},
        {"array of nothing", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 0), VAR}, RECV, 0, VAR_RANGE},
        {"count without its data", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 4), U32}, RECV, 0, ARRAY_OPEN},
        {"count at the end", {1, MsgField(MSG_FIELD_ARRAY_COUNT, 4)}, RECV, 0, ARRAY_OPEN},
        {"data without its count", {1, U32, VAR}, RECV, 0, VAR_RANGE},
        {"struct: items counted with a spare", {1, U32, MsgField(MSG_FIELD_STRUCT, 3), MsgField(MSG_FIELD_INT, 1), S(4)},
         RECV, 4 + 4 + 4 + 4 * (4 + 8), nullptr},
        {"struct of 128", {1, MsgField(MSG_FIELD_STRUCT, 128), MsgField(MSG_FIELD_INT, 1)}, RECV, 4 + 4 + 129 * 4, nullptr},
        {"struct of 129", {1, MsgField(MSG_FIELD_STRUCT, 129), U32}, RECV, 0,
         "count >= 1 && count <= MSG_FIELD_MAX_STRUCT_COUNT"},
        {"struct of 0", {1, MsgField(MSG_FIELD_STRUCT, 0), U32}, RECV, 0,
         "count >= 1 && count <= MSG_FIELD_MAX_STRUCT_COUNT"},
        {"struct without items", {1, U32, MsgField(MSG_FIELD_STRUCT, 4)}, RECV, 0, "structItemBytes"},
        {"two structs", {1, MsgField(MSG_FIELD_STRUCT, 2), U32, MsgField(MSG_FIELD_STRUCT, 2), U32}, RECV, 0,
         "!structCount"},
        {"type 13", {1, 13}, RECV, 0, "No valid case for switch variable 'cmds[i]'"},
        {"type 15", {1, U32, 0x10F}, RECV, 0, "No valid case for switch variable 'cmds[i]'"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refusal) {
            EXPECT_ASSERT(MsgDefCalcRecordBytes(c.def.data(), uint32_t(c.def.size()), c.limit), c.refusal);
        } else {
            EXPECT_EQ(MsgDefCalcRecordBytes(c.def.data(), uint32_t(c.def.size()), c.limit), c.bytes);
        }
    }
    // An empty vector may hand out a null pointer, which would mix up the two refusals, so the
    // missing definition and the zero word count are tested apart from the table.
    EXPECT_ASSERT(MsgDefCalcRecordBytes(nullptr, 1, SEND), "def");
    const MsgDef one[] = {1};
    EXPECT_ASSERT(MsgDefCalcRecordBytes(one, 0, SEND), "wordCount");
}

// The generator lays the records out by its own reckoning; the decoder and
// the encoders walk the definitions. Both must agree on every record.
TEST(MsgDef, EveryLoginRecordHasTheRoomOfItsDefinition) {
    // Both limits are taken for owner key 0, so the client table is measured as what that side
    // sends and the server table as what it receives.
    const uint32_t sendLimit = MsgFieldLimit(MSG_LOGIN_CHANNEL, 0, true);
    const uint32_t recvLimit = MsgFieldLimit(MSG_LOGIN_CHANNEL, 0, false);
    EXPECT_EQ(MsgTestingRecordSizeErrors(MsgLoginClientTable(), MsgLoginClientTableRecords,
                                         uint32_t(std::size(MsgLoginClientTableRecords)), sendLimit),
              std::vector<std::string>{});
    EXPECT_EQ(MsgTestingRecordSizeErrors(MsgLoginServerTable(), MsgLoginServerTableRecords,
                                         uint32_t(std::size(MsgLoginServerTableRecords)), recvLimit),
              std::vector<std::string>{});
    // A list that is not the table's is told apart.
    const MsgRecordSize shifted[] = {{MSG_LOGIN_SEND_HEARTBEAT, 4}};
    // Two lines are due: one for the differing number of rows, and one for row 0, the single row
    // compared because the comparison stops at the shorter list.
    EXPECT_EQ(MsgTestingRecordSizeErrors(MsgLoginClientTable(), shifted, 1, sendLimit).size(), 2u);
}

// On the channels here below 0x80 a nonzero owner key swaps the two limits, so that what one side
// may send is what the other may receive. With bit 7 set the owner key makes no difference and
// both directions get the larger limit.
TEST(MsgDef, LimitsByOwnerKeyAndChannel) {
    struct {
        uint32_t channel;
        uint32_t ownerKey;
        uint32_t send;
        uint32_t recv;
    } const cases[] = {
        {0, 0, SEND, RECV},       {3, 0, SEND, RECV},     {127, 0, SEND, RECV},
        {3, 1, RECV, SEND},       {0, 0xBEEF, RECV, SEND},
        {0x80, 0, RECV, RECV},    {0x83, 0, RECV, RECV},  {0x83, 7, RECV, RECV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " owner " << c.ownerKey);
        EXPECT_EQ(MsgFieldLimit(c.channel, c.ownerKey, true), c.send);
        EXPECT_EQ(MsgFieldLimit(c.channel, c.ownerKey, false), c.recv);
    }

    // The same string field registered both ways on each kind of channel.
    const MsgDef big[] = {5, S(2048)};
    const MsgSendRow sendRow{big, 2};
    const MsgRecvRow recvRow{big, 2, Accept};
    // 2048 units are 4096 bytes: exactly the receive limit and far over the 512 bytes of the send
    // limit. The result therefore shows which limit was applied to the direction.
    const char* const refused = STRING_RANGE;
    struct {
        uint32_t ownerKey;
        uint32_t bit7;
        const char* send;
        const char* recv;
    } const directions[] = {
        {0, 0, refused, nullptr},
        {9, 0, nullptr, refused},
        {0, 0x80, nullptr, nullptr},
        {9, 0x80, nullptr, nullptr},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(testing::Message() << "owner " << d.ownerKey << " bit 7 " << d.bit7);
        uint32_t sendChannel = FreshChannel() | d.bit7;
        if (d.send)
            EXPECT_ASSERT(MsgChannelRegister(sendChannel, d.ownerKey, &sendRow, 1, nullptr, 0), d.send);
        else
            MsgChannelRegister(sendChannel, d.ownerKey, &sendRow, 1, nullptr, 0);
        uint32_t recvChannel = FreshChannel() | d.bit7;
        if (d.recv)
            EXPECT_ASSERT(MsgChannelRegister(recvChannel, d.ownerKey, nullptr, 0, &recvRow, 1), d.recv);
        else
            MsgChannelRegister(recvChannel, d.ownerKey, nullptr, 0, &recvRow, 1);
        MsgChannelUnregister(sendChannel, d.ownerKey);
        MsgChannelUnregister(recvChannel, d.ownerKey);
    }
}

TEST(MsgChannel, RegistrationRefusals) {
    const MsgDef a[] = {7, U32};
    const MsgDef b[] = {7, S(20)};
    // The blobs pass the field limit one by one; it is the sum with the id that exceeds the
    // 8192-byte buffer: 4 + 4096 + 4096 + 4 = 8200.
    const MsgDef huge[] = {9, B(4096), B(4096), B(4)};          // 8196 bytes
    const MsgDef largest[] = {9, B(4096), B(4092)};             // 8192 bytes
    const MsgDef item[] = {8, MsgField(MSG_FIELD_STRUCT, 128), B(64)};   // 8 + 129 x 64 > 8192

    // The last two rows must be accepted. A record of exactly the buffer size still fits, and one
    // id may appear once in each direction because sent and received messages are kept in separate
    // tables.
    struct {
        const char* name;
        std::vector<MsgSendRow> send;
        std::vector<MsgRecvRow> recv;
        const char* refusal;
    } const cases[] = {
        {"same id sent twice", {{a, 2}, {b, 2}}, {}, "!dst->count"},
        {"same id received twice", {}, {{a, 2, Accept}, {b, 2, Accept}}, "!dst->count"},
        {"receive row without handler", {}, {{a, 2, nullptr}}, "src->dispatch"},
        {"send row without words", {{a, 0}}, {}, "msgs[i].count"},
        {"receive row without words", {}, {{a, 0, Accept}}, "msgs[i].count"},
        {"record above the buffer", {}, {{huge, 4, Accept}}, "bytes <= MSG_MAX_BUFFER_SIZE"},
        {"struct record above the buffer", {}, {{item, 3, Accept}}, "bytes <= MSG_MAX_BUFFER_SIZE"},
        {"record at the buffer", {}, {{largest, 3, Accept}}, nullptr},
        {"one id each way", {{a, 2}}, {{b, 2, Accept}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t channel = FreshChannel() | 0x80;
        auto reg = [&] {
            MsgChannelRegister(channel, 0, c.send.data(), uint32_t(c.send.size()), c.recv.data(),
                               uint32_t(c.recv.size()));
        };
        if (c.refusal)
            EXPECT_ASSERT(reg(), c.refusal);
        else
            reg();
        MsgChannelUnregister(channel, 0);
    }

    // Two modules' tables on one channel may not name one id.
    uint32_t channel = FreshChannel();
    const MsgRecvRow first{a, 2, Accept};
    MsgChannelRegister(channel, 0, nullptr, 0, &first, 1);
    // The slot of id 7 is still filled from the first call, so the clash is caught across calls as
    // well as within one.
    EXPECT_ASSERT(MsgChannelRegister(channel, 0, nullptr, 0, &first, 1), "!dst->count");
    MsgChannelUnregister(channel, 0);
}

TEST(MsgChannel, AcquireReleaseAndRows) {
    uint32_t channel = FreshChannel();
    // Starts nonzero so that the check below proves that a failed acquire writes 0 and does not
    // leave the value alone.
    uint32_t maxBytes = 99;
    EXPECT_EQ(MsgChannelAcquire(channel, 0, &maxBytes), nullptr);
    EXPECT_EQ(maxBytes, 0u);

    // The ids 2, 40, 3 and, further down, 1 leave gaps in the tables and are not registered in
    // order, so the lookups show that rows are found by id and not by position.
    const MsgDef small[] = {2, U32};
    const MsgDef large[] = {40, S(2048)};
    const MsgDef sent[] = {3, S(256)};
    const MsgRecvRow recv[] = {{small, 2, Accept}, {large, 2, Accept}};
    const MsgSendRow send[] = {{sent, 2}};
    MsgChannelRegister(channel, 0, send, 1, recv, 2);
    // A module that only receives adds its rows later.
    const MsgDef later[] = {1, B(100)};
    const MsgRecvRow laterRow{later, 2, Accept};
    MsgChannelRegister(channel, 0, nullptr, 0, &laterRow, 1);

    MsgChannel* c = MsgChannelAcquire(channel, 0, &maxBytes);
    ASSERT_NE(c, nullptr);
    // The largest receive record; the larger send record does not count.
    EXPECT_EQ(maxBytes, 4u + 4096u);
    EXPECT_EQ(MsgChannelAcquire(channel, 1, &maxBytes), nullptr) << "another owner key is another channel";

    // The row points at the caller's own array, so a definition has to live as long as a channel
    // that uses it.
    EXPECT_EQ(MsgChannelGetRecvRow(c, 2)->def, small);
    EXPECT_EQ(MsgChannelGetRecvRow(c, 1)->def, later);
    EXPECT_EQ(MsgChannelGetRecvRow(c, 0), nullptr) << "empty slot";
    EXPECT_EQ(MsgChannelGetRecvRow(c, 3), nullptr) << "sent, not received";
    EXPECT_EQ(MsgChannelGetRecvRow(c, 41), nullptr) << "beyond the table";
    EXPECT_EQ(MsgChannelGetSendRow(c, 3)->def, sent);
    // An unknown id gives null on the receive side but asserts on the send side. Id 2 falls in an
    // empty slot below the highest sent id, 3, while id 4 lies past the end, hence two different
    // assertions.
    EXPECT_ASSERT(MsgChannelGetSendRow(c, 2), "sendMsg->count");
    EXPECT_ASSERT(MsgChannelGetSendRow(c, 4), "messageId < channel->m_sendMsgs.Count()");

    // Tables may not change under a connection.
    const MsgDef more[] = {5, U32};
    const MsgRecvRow moreRow{more, 2, Accept};
    // The registration itself holds one reference and c holds a second, so the count is 2 here and
    // the rows can no longer be extended.
    EXPECT_ASSERT(MsgChannelRegister(channel, 0, nullptr, 0, &moreRow, 1), "channel->GetRefCount() == 1");

    // Unregistered while held: the holder keeps a working channel.
    MsgChannelUnregister(channel, 0);
    EXPECT_EQ(MsgChannelAcquire(channel, 0, &maxBytes), nullptr);
    EXPECT_EQ(MsgChannelGetRecvRow(c, 40)->def, large);
    MsgChannelRelease(c);

    // Registering again makes a new, empty channel.
    MsgChannelRegister(channel, 0, nullptr, 0, &moreRow, 1);
    c = MsgChannelAcquire(channel, 0, &maxBytes);
    ASSERT_NE(c, nullptr);
    // 4 bytes of id and 4 of the word. The maximum of 4100 from the earlier channel is gone, and
    // so is its row for id 2.
    EXPECT_EQ(maxBytes, 8u);
    EXPECT_EQ(MsgChannelGetRecvRow(c, 2), nullptr);
    MsgChannelRelease(c);
    MsgChannelUnregister(channel, 0);
}

}  // namespace
