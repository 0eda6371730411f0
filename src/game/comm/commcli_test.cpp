// The communication client: the line sent (message 106), the ring of the
// last 16, the status codes' strings and the shown text.
#include "game/comm/commcli.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/context/prop_testing.h"
#include "engine/text/text.h"
#include "engine/text/textdescribe_testing.h"
#include "game/comm/commmsgs.h"
#include "testing/zv_test.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Holds its own copy of the text, since the message OnSend reads into is gone when it returns.
struct Sent {
    uint32_t agent;
    std::u16string text;
};
std::vector<Sent> s_sent;
std::vector<std::pair<uint32_t, std::u16string>> s_shown;

void OnSend(MsgConn*, uint32_t bytes, const void* record) {
    ASSERT_EQ(bytes, sizeof(CommSendChatText));
    CommSendChatText msg;
    std::memcpy(&msg, record, sizeof msg);
    EXPECT_EQ(msg.id, COMM_CMSG_CHAT_TEXT);
    s_sent.push_back({msg.agent, msg.text});
}

void OnBroadcast(uint32_t msgId, void* msg) {
    if (msgId == UI_MSG_CHAT_MESSAGE) {
        const auto* line = static_cast<const UiMsgChatMessage*>(msg);
        // TextDescribe writes the coded text out readably, so a test can compare its structure and
        // arguments as one string.
        s_shown.push_back({line->channel, TextDescribe(line->codedText)});
    }
}

// Knows one player, 7, whose name comes back as coded text itself; any other id gives null.
const char16_t* PlayerName(uint32_t playerId) {
    return playerId == 7 ? TextEncode(9, TEXT_PARAM_LITERAL_FIRST, u"Ana", 0) : nullptr;
}

class CommCliTest : public PropContextTest {
protected:
    void SetUp() override {
        // The event system (the frame bus's neighbour) starts with the
        // property context and needs the I/O layer.
        static std::once_flag s_once;
        // The flag is static, so the I/O layer starts once for the whole program, ahead of the
        // first property context.
        std::call_once(s_once, [] { IoApiInit(); });
        PropContextTest::SetUp();
        s_sent.clear();
        s_shown.clear();
        // The fixture's address merely serves as a non-null connection, without which nothing is
        // sent; OnSend ignores it.
        CommCliSetMsgConn(reinterpret_cast<MsgConn*>(this), OnSend);
        CommCliSetBroadcastWatch(OnBroadcast);
        // The client's ring is file-wide and outlives a test, so it is emptied here to make each
        // test start at slot 0.
        CommCliGameDisconnected();
    }
    void TearDown() override {
        CommCliSetMsgConn(nullptr, nullptr);
        CommCliSetBroadcastWatch(nullptr);
        CommCliSetNameResolver(nullptr);
        CommCliGameDisconnected();
        PropContextTest::TearDown();
    }
};

TEST_F(CommCliTest, ALineLeavesAsMessage106CutTo137Units) {
    CommCliSendText(u"/roll", 42);
    const std::u16string longLine(200, u'x');
    CommCliSendText(longLine.c_str(), 0);
    ASSERT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(s_sent[0].agent, 42u);
    EXPECT_EQ(s_sent[0].text, u"/roll");
    // The field holds 138 units with the terminator, so 137 of the 200 letters remain.
    EXPECT_EQ(s_sent[1].text, std::u16string(137, u'x'));
}

TEST_F(CommCliTest, WithoutAConnectionNothingLeaves) {
    CommCliSetMsgConn(nullptr, nullptr);
    CommCliSendText(u"hello", 0);
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(CommCliTest, StatusCodesMapToTheirStrings) {
    // Codes 2 and 118 share a string; the last four pairs are codes without an entry, which give
    // 0.
    const std::pair<uint32_t, uint32_t> table[] = {
        {2, 1646},   {118, 1646}, {23, 501},   {28, 715},   {31, 1275},  {36, 499},  {37, 500},
        {44, 1268},  {52, 1922},  {53, 1920},  {54, 1921},  {55, 1918},  {65, 1924}, {91, 502},
        {117, 1919}, {123, 1294}, {231, 83574}, {0, 0},     {1, 0},      {232, 0},   {~0u, 0},
    };
    for (const auto& [code, id] : table)
        EXPECT_EQ(CommCliCodeGetStringId(code), id) << code;
}

TEST_F(CommCliTest, ShownTextNamesPlayersThroughTheResolver) {
    const char16_t* coded = TextEncode(5, TEXT_PARAM_ID_FIRST, 7u, TEXT_PARAM_LITERAL_FIRST, u"hi", 0);
    // Shown before the resolver is set, so 7 stays an id; the second call shows the same text with
    // the name in its place.
    CommCliDisplayText(14, coded);
    CommCliSetNameResolver(PlayerName);
    CommCliDisplayText(10, coded);
    ASSERT_EQ(s_shown.size(), 2u);
    EXPECT_EQ(s_shown[0].first, 14u);
    EXPECT_EQ(s_shown[1].first, 10u);
    EXPECT_EQ(s_shown[1].second, u"#5(#9(\"Ana\"),\"hi\")");
}

TEST_F(CommCliTest, TextThatIsNotCodedTextIsAFault) {
    EXPECT_ASSERT(CommCliDisplayText(10, u"plain"), "TextValidateCoded");
    EXPECT_TRUE(s_shown.empty());
}

TEST_F(CommCliTest, ForwardingASlotOutOfRangeOrEmptyDoesNothing) {
    const MsgHandler handler = CommMsgHandler(COMM_SMSG_FORWARD_SENT_LINE);
    ASSERT_NE(handler, nullptr);
    // SetUp emptied the ring, so 0 and 15 are in range but hold nothing, while 16 is the first
    // slot past the end. The handler answers 1 in each case.
    for (uint32_t slot : {0u, 15u, 16u, ~0u}) {
        CommRecvForwardSentLine msg{};
        msg.id = COMM_SMSG_FORWARD_SENT_LINE;
        msg.slot = slot;
        EXPECT_EQ(handler(&msg, nullptr), 1);
    }
    // 106 is a message the client sends, so it has no receive handler.
    EXPECT_EQ(CommMsgHandler(106), nullptr);
}

}  // namespace
