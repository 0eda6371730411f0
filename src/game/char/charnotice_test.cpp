// The relayed chat lines, assembled lists and vendor notices: lines come
// whole only when valid and from a speaker not ignored, every buffer ends
// empty, and the notices carry their words in the windows' order.
#include "engine/text/text.h"
#include "game/char/char_fixture.h"
#include "game/char/charmsg.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworldcli.h"
#include "game/comm/commcli.h"

#include <string>
#include <vector>

namespace {

using namespace CharWorldUi;

// One captured event. id is the broadcast's message id, or kChatLine for a line shown through the
// communication client. words is filled for vendor notices and hints, text for chat lines; other
// broadcasts are kept with their id alone.
struct NoticeSeen {
    uint32_t id;
    std::u16string text;
    std::vector<uint32_t> words;
};
// At namespace scope so that the captureless lambdas installed in SetUp can reach it. SetUp
// empties it, so the counts in a test cover that test alone.
std::vector<NoticeSeen> s_notices;
// A line the communication client was asked to show.
constexpr uint32_t kChatLine = 0;
std::vector<uint32_t> s_noticePreloads;

class CharNotices : public CharFixture {
protected:
    // The base fixture is set up first, then both logs are emptied before the hooks go in. Players
    // 4 and 5 differ in the one thing the chat tests need: the name of 4 matches the ignore check
    // and that of 5 does not.
    void SetUp() override {
        CharFixture::SetUp();
        s_notices.clear();
        s_noticePreloads.clear();
        // Broadcast messages can point into the sender's own storage, so the words are copied out
        // while the broadcast is still running.
        CharStateSetBroadcastHook([](uint32_t id, const void* msg) {
            NoticeSeen seen{id, {}, {}};
            if (id == UI_MSG_VENDOR_NOTICE) {
                const auto* m = static_cast<const CharCliVendorMsg*>(msg);
                // The fixed fields go first, so an expected list in a test reads kind, source,
                // word, valid, and then the counted words.
                seen.words = {m->kind, m->source, m->word, m->valid};
                seen.words.insert(seen.words.end(), m->words, m->words + m->count);
            } else if (id == UI_MSG_HINT) {
                seen.words = {static_cast<const CharCliHintMsg*>(msg)->milliseconds};
            }
            s_notices.push_back(seen);
        });
        CharCliSetIgnoreCheck([](const char16_t* name) { return std::u16string(name) == u"Pest"; });
        CharCliSetPreloadRequest([](uint32_t file) { s_noticePreloads.push_back(file); });
        // Static because the client is handed the address of this table and uses it after SetUp
        // has returned.
        static const CommCliFake s_comm = {
            .displayText = [](uint32_t, const char16_t* text) {
                // A null text is kept as an empty string, since a u16string cannot be built from a
                // null pointer.
                s_notices.push_back({kChatLine, text ? text : u"", {}});
            },
        };
        CommCliSetFake(&s_comm);
        CharCliPlayerSet(4, 0, {}, u"Pest");
        CharCliPlayerSet(5, 0, {}, u"Friend");
    }
    // The hooks come out before the reset and the base teardown, so nothing done during cleanup is
    // recorded or reaches the fake client.
    void TearDown() override {
        CharStateSetBroadcastHook(nullptr);
        CharCliSetIgnoreCheck(nullptr);
        CharCliSetPreloadRequest(nullptr);
        CommCliSetFake(nullptr);
        CharCliReset();
        CharFixture::TearDown();
    }
    // A valid coded line in two pieces.
    static std::u16string Line() { return TextEncode(100, 7, u"hello there", 0); }
    // Cuts the line after its third unit, so neither piece is the whole line. Each piece is a
    // temporary that dies at the end of its statement, so the test passes only if the client keeps
    // its own copy.
    static void AppendLine() {
        const std::u16string line = Line();
        CharCliChatAppend(line.substr(0, 3).c_str());
        CharCliChatAppend(line.substr(3).c_str());
    }
};

TEST_F(CharNotices, ALineInPiecesIsRelayedWholeWithItsSpeakersForm) {
    AppendLine();
    CharCliChatSay(5, 3);
    ASSERT_EQ(s_notices.size(), 1u);
    // The expected text is rebuilt from the uncut line with id 11 appended, so a lost piece and a
    // missing speaker's form both fail here.
    EXPECT_EQ(s_notices[0].text, std::u16string(TextAppendId(Line().c_str(), 11)));
}

// The steps build on each other without a reset between them. If the ignored speaker's line stayed
// in the buffer, a later call by a speaker who is not ignored could show it.
TEST_F(CharNotices, IgnoredSpeakersAndInvalidLinesShowNothingAndLeaveTheBufferEmpty) {
    AppendLine();
    CharCliChatSay(4, 3);
    CharCliChatAppend(u"\x0001\x0002");
    CharCliChatSay(5, 3);
    CharCliChatSayNamed(u"Friend", nullptr, 3);   // nothing collected: invalid
    EXPECT_TRUE(s_notices.empty());
    // A good line after three refused calls shows that the buffer still works. This time the line
    // comes out as a broadcast for the agent and not through displayText, and the count of one
    // rules out both happening.
    AppendLine();
    CharCliChatSayAgent(9, nullptr, 3);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].id, UI_MSG_AGENT_CHAT_MESSAGE);
}

TEST_F(CharNotices, VendorQuotesCarryThePriceLastAndTransactionsInPairs) {
    CharCliVendorSetSource(7);
    // 500 is collected first and expected last. After the fixed fields 2, 7, 0, 1 the notice holds
    // the bits of 1.0f, then 2, then the values 1 and 2, and then 500.
    const uint32_t quote[3] = {500, 1, 2};
    CharCliAccumIntAppendTo(0, 3, quote);
    EXPECT_TRUE(CharCliVendorQuote(2, nullptr));
    EXPECT_FALSE(CharCliVendorQuote(2, nullptr));   // nothing collected
    // After the fixed fields 10, 7, 0, 0 this entry is expected back as the words 1, 5, 1, so its
    // top bit must not show up in the 5.
    const uint32_t entry = 0x80000005;
    CharCliAccumIntAppendTo(0, 1, &entry);
    // Kind 11 is expected to produce no notice: the count of two below is the quote and the list
    // of kind 10. The entry is then collected anew, and the second notice must hold it just once.
    CharCliVendorTransactionList(11);
    CharCliAccumIntAppendTo(0, 1, &entry);
    CharCliVendorTransactionList(10);
    ASSERT_EQ(s_notices.size(), 2u);
    // The notice words are integers, so the float is compared by its bits.
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    EXPECT_EQ(s_notices[0].words, (std::vector<uint32_t>{2, 7, 0, 1, one, 2, 1, 2, 500}));
    EXPECT_EQ(s_notices[1].words, (std::vector<uint32_t>{10, 7, 0, 0, 1, 5, 1}));
}

TEST_F(CharNotices, ListsAndTextsAreBoundedAndPairedListsMustMatch) {
    // 0x1001 values are one more than 0x1000, and an append of that size must be refused. The long
    // text below uses the same length.
    std::vector<uint32_t> many(0x1001, 1);
    EXPECT_FALSE(CharCliAccumIntAppendTo(0, uint32_t(many.size()), many.data()));
    const uint32_t two[2] = {1, 2};
    // List 0 gets two values and list 1 gets one, so the notice that needs both lists at equal
    // length must return false.
    CharCliAccumIntAppendTo(0, 2, two);
    CharCliAccumIntAppendTo(1, 1, two);
    EXPECT_FALSE(CharCliIntListNoticeB(0));
    CharCliIntListNoticeA(0);   // the unequal lists were emptied
    std::u16string longText(0x1001, u'a');
    EXPECT_FALSE(CharCliNoticeTextAppend(longText.c_str()));
}

TEST_F(CharNotices, HintsPreloadsAndTheAccountRecord) {
    EXPECT_TRUE(CharCliHint(3, nullptr, 3, 0, 0));
    EXPECT_FALSE(CharCliHint(0x10000003, nullptr, 3, 0, 0));
    EXPECT_FALSE(CharCliHint(3, nullptr, 0xFFFFFFFF, 0, 0));
    // One record after three calls shows that the two refused hints broadcast nothing.
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].words, std::vector<uint32_t>{3500});
    EXPECT_TRUE(CharCliPreloadFile(42));
    // A second request for the same file is refused, and the log must still hold a single 42.
    EXPECT_FALSE(CharCliPreloadFile(42));
    EXPECT_EQ(s_noticePreloads, std::vector<uint32_t>{42});
    const uint32_t values[6] = {1, 2, 3, 4, 5, 6};
    // The order matters: a rename needs an existing record, the first set creates it, a second set
    // must leave "Name" in place, and the reset removes it.
    EXPECT_FALSE(CharCliAcctNameRename(u"x"));
    EXPECT_TRUE(CharCliAcctNameSet(u"Name", values));
    EXPECT_FALSE(CharCliAcctNameSet(u"Again", values));
    EXPECT_EQ(std::u16string(CharCliGetCharacterName()->name), u"Name");
    CharCliReset();
    EXPECT_EQ(CharCliGetCharacterName(), nullptr);
}

}  // namespace
