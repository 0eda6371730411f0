// The agent messages as the test server writes them: every row of both
// tables filled from scenario text (integers, floats with inf and nan,
// points), through the real encoder and channel decoder and back to the
// same record; the float words carry the bits the text names.
#include "engine/agent/msg/agentmsg.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"
#include "net/msg/msgtext_testing.h"

#include "testing/zv_test.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A channel of its own: the client's side (key 0) and the server's (key
// 0x61), each recording what it decodes.
constexpr uint32_t kTextChannel = 7;
constexpr uint32_t kTextServerKey = 0x61;

std::vector<uint8_t>* s_textDecoded = nullptr;
int TextRecord(const void* record, void*) {
    uint32_t id;
    std::memcpy(&id, record, 4);
    const MsgSendRow* row = MsgTableFind(AgentMsgRecvTable(), id);
    if (!row)
        row = MsgTableFind(AgentMsgSendTable(), id);
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    s_textDecoded->assign(bytes, bytes + MsgTestingSendRecordBytes(*row));
    return 1;
}

void TextChannels() {
    static const bool s_registered = [] {
        MsgTestingRegister(kTextChannel, 0, AgentMsgSendTable(), AgentMsgRecvTable(), TextRecord);
        MsgTestingRegister(kTextChannel, kTextServerKey, AgentMsgRecvTable(), AgentMsgSendTable(), TextRecord);
        return true;
    }();
    EXPECT_TRUE(s_registered);
}

// Text for each field by its kind: floats in the word fields, numbers that
// fit the integers.
std::vector<std::string> TextValues(const MsgSendRow& row) {
    static const char* const words[] = {"1.5", "-2.25,1e3", "inf,nan", "0.0,-0.0", "1,2"};
    std::vector<std::string> values;
    for (uint32_t i = 1; i < row.count; ++i) {
        const uint32_t type = MSG_FIELD_TYPE_GET(row.def[i]);
        if (type == MSG_FIELD_WORDS1)
            values.push_back(i % 2 ? "nan" : "-7.125");
        else if (type == MSG_FIELD_WORDS2)
            values.push_back(words[i % 5]);
        else
            values.push_back(std::to_string(i * 3 % 250));
    }
    return values;
}

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST(AgentMsgText, EveryRowFromTextSurvivesTheWire) {
    TextChannels();
    std::vector<uint8_t> decoded;
    s_textDecoded = &decoded;
    struct Side {
        MsgTable table;
        uint32_t encodeKey, decodeKey;
    };
    for (const Side& side : {Side{AgentMsgRecvTable(), kTextServerKey, 0}, Side{AgentMsgSendTable(), 0, kTextServerKey}}) {
        uint32_t encodeBytes = 0, decodeBytes = 0;
        MsgChannel* encoder = MsgChannelAcquire(kTextChannel, side.encodeKey, &encodeBytes);
        MsgChannel* decoder = MsgChannelAcquire(kTextChannel, side.decodeKey, &decodeBytes);
        ASSERT_TRUE(encoder && decoder);
        std::vector<uint8_t> scratch(decodeBytes);
        for (uint32_t r = 0; r < side.table.count; ++r) {
            const MsgSendRow& row = side.table.rows[r];
            std::vector<uint8_t> record;
            std::string error;
            ASSERT_TRUE(MsgTestingRecordFromText(row, TextValues(row), &record, &error)) << row.def[0] << error;
            uint8_t wire[MSG_MAX_BUFFER_SIZE];
            const uint32_t n = MsgEncodeRecord(encoder, uint32_t(record.size()), record.data(), wire);
            MsgDecoder stream;
            MsgDecoderReset(&stream);
            decoded.clear();
            ASSERT_TRUE(MsgDecode(&stream, decoder, scratch.data(), uint32_t(scratch.size()), wire, n, nullptr));
            EXPECT_EQ(decoded, record) << "message " << row.def[0];
        }
        MsgChannelRelease(encoder);
        MsgChannelRelease(decoder);
    }
    s_textDecoded = nullptr;

    // The words hold what the text says, to the bit.
    const MsgSendRow* place = MsgTableFind(AgentMsgRecvTable(), AGENT_RECV_PLACE);
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(MsgTestingRecordFromText(*place, {"9", "inf,-0.5", "3"}, &record, &error));
    AgentRecvPlace msg = AgentRecvPlaceDecode(record.data());
    EXPECT_EQ(msg.agent, 9u);
    EXPECT_TRUE(std::isinf(msg.point[0]));
    EXPECT_EQ(FloatBits(msg.point[1]), FloatBits(-0.5f));
    EXPECT_EQ(msg.plane, 3u);
    const MsgSendRow* speed = MsgTableFind(AgentMsgRecvTable(), AGENT_RECV_MAX_SPEED);
    ASSERT_TRUE(MsgTestingRecordFromText(*speed, {"1", "nan"}, &record, &error));
    EXPECT_TRUE(std::isnan(AgentRecvMaxSpeedDecode(record.data()).maxSpeed));
    // Integers in a word field stay integers (bit patterns).
    ASSERT_TRUE(MsgTestingRecordFromText(*speed, {"1", "0x3f800000"}, &record, &error));
    EXPECT_EQ(AgentRecvMaxSpeedDecode(record.data()).maxSpeed, 1.0f);
}

}  // namespace
