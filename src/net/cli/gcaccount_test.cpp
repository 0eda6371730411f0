// The account, character and store requests end to end against the test
// peer: what each sends, what each reply fills, each refusal reaching the
// caller as its result, and secrets that stay out of every log.
// The test plays the store server with the RSA calls the installed OpenSSL
// still has; the product uses none of it.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "net/cli/gcclient_fixture.h"

#include "base/rtl/log/log_testing.h"
#include "net/keys/netkeys.h"
#include "net/keys/netkeys_testing.h"
#include "net/services/gcdigest.h"
#include "net/services/storecrypt.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

namespace {

// These are the replies every LogIn scripts for message 56. The first 4 of reply 17 is what
// GcGetCurrentRegion later gives, reply 7 adds the character Hero, reply 22 brings a three-byte
// account data blob, and reply 27 comes last.
const char* const kLoggedIn =
    "account one@example.com x\n"
    "greet login 1 1 0 0 0\n"
    "on login 56 reply 17 $trans 4 5 hex:0102030405060708 hex:1112131415161718 hex:aa hex:bb 10\n"
    "on login 56 reply 7 $trans hex:cc 0 \"Hero\"\n"
    "on login 56 reply 22 $trans hex:a1a2a3\n"
    "on login 56 reply 27 $trans 1 2 $auth\n";

// Each test scripts its own peer through LogIn, issues requests inside Do, then checks three
// things: the event (Result, Event), what the peer received (Sent) and what the getters hold.
class GcRequests : public GcClient {
protected:
    // accountData: the fields of the log-in's account data after the
    // transaction id and the region (default: the scenario's).
    void LogIn(const std::string& more, const char16_t* character = nullptr, const std::string& accountData = "") {
        // The base script comes first and the test's lines follow it, so extra replies to message
        // 56 arrive after message 27 has ended the log-in.
        std::string scenario = kLoggedIn;
        if (!accountData.empty()) {
            const std::string from = "reply 17 $trans 4 5 hex:0102030405060708 hex:1112131415161718 hex:aa hex:bb 10";
            // The text in from must stay a literal copy of the reply 17 line in kLoggedIn. If it
            // is not found, find gives npos and replace throws std::out_of_range.
            scenario.replace(scenario.find(from), from.size(), "reply 17 $trans 4 5 " + accountData);
        }
        // The server has to exist before the client starts, because the client is given its port.
        m_server = std::make_unique<TestServer>(scenario + more);
        StartClient(m_server->Port());
        Do([character] { GcLogin(u"one@example.com", u"secret one", character, nullptr); });
        // A failed ASSERT leaves only this helper, as always in GoogleTest; the test body that
        // called LogIn still runs on.
        ASSERT_TRUE(Await(GC_CLIENT_EVENT_LOG_IN));
        ASSERT_EQ(Word(Event(GC_CLIENT_EVENT_LOG_IN)->data, 0), 0u);
    }
    // The fields the peer logged for the n-th message id it received.
    std::string Sent(uint32_t id, size_t n = 0) {
        // The closing comma makes the id match whole: a search for id 5 finds "id":5, but not
        // "id":53, so Sent(5) cannot pick up a store offer.
        const std::string fragment = "\"id\":" + std::to_string(id) + ",";
        std::vector<std::string> lines;
        // The index n counts from 0, so n + 1 matching lines are needed; Sent(41, 1) waits for the
        // second message 41.
        Pump([&] {
            lines = m_server->Lines({"\"dir\":\"in\"", "\"channel\":\"login\"", fragment.c_str()});
            return lines.size() > n;
        });
        // The count is tested again because the wait may end without enough lines. The empty
        // string then makes a search for an expected field fail instead of reading past the end.
        return lines.size() > n ? Fields(lines[n]) : "";
    }
    // Gives the first word of the event's data, which is the request's result. An event that never
    // comes gives ~0u, a value no test here expects, so a missing event cannot pass for success.
    uint32_t Result(uint32_t event) {
        if (!Await(event))
            return ~0u;
        return Word(Event(event)->data, 0);
    }

    // Null until LogIn or the test itself creates it. Sent dereferences it, so it may be called
    // only after that.
    std::unique_ptr<TestServer> m_server;
};

TEST_F(GcRequests, CharactersAreCreatedRenamedSelectedAndDeleted) {
    LogIn("on login 9 reply 3 $trans 0\n"
          "on login 42 reply 27 $trans 0 0 0\n"
          "on login 10 reply 17 $trans 0 0 hex:00 hex:00 hex:00 hex:51515151515151515151515151515151 0\n"
          "on login 10 reply 8 $trans 7 hex:02000d0e7f000001 0\n"
          "on login 7 reply 3 $trans 0\n");
    // The three requests are issued together and only the last is awaited. The first two are
    // checked afterwards by what was sent and by what the character list holds.
    Do([] {
        const uint8_t summary[3] = {9, 8, 7};
        GcCreateCharacter(u"Newcomer", nullptr, sizeof summary, summary);
        GcRenameCharacter(u"Newcomer", u"Renamed");
        GcSelectCharacter(u"Renamed");
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_SELECT_CHARACTER), 0u);
    // The summary bytes 9, 8, 7 go out in their order as two hex digits each, hence 090807.
    EXPECT_NE(Sent(9).find("\"Newcomer\",\"hex:090807\""), std::string::npos) << Sent(9);
    EXPECT_NE(Sent(42).find("\"Newcomer\",\"Renamed\""), std::string::npos) << Sent(42);
    GcCharacterInfo info;
    ASSERT_TRUE(GcGetCharacter(u"Renamed", &info));
    // The three summary bytes were given at creation under the old name, so finding them here
    // shows that the rename kept the entry and did not start a new one.
    EXPECT_EQ(info.summaryBytes, 3u);
    EXPECT_FALSE(GcGetCharacter(u"Newcomer", &info));
    EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"Renamed");
    // The key is the 16-byte field of 0x51 in reply 17 to message 10, not anything the caller
    // supplied.
    EXPECT_EQ(GcGetCharacterKey()[0], 0x51);
    // Deleting the current character clears it before the reply.
    Do([] {
        GcDeleteCharacter(u"Renamed");
        EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"");
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_DELETE_CHARACTER), 0u);
    // A deleted character stays in the list and can still be found by name; only its state
    // changes.
    ASSERT_TRUE(GcGetCharacter(u"Renamed", &info));
    EXPECT_EQ(info.state, GC_CHARACTER_DELETED);
}

TEST_F(GcRequests, EachRefusalOfTheServerReachesTheCallerAsItsResult) {
    // Results come back in two shapes: message 3 carries the number right after the transaction
    // id, message 27 as its third field after it. 36 and 38 take the second way, the others the
    // first.
    LogIn("on login 9 reply 3 $trans 35\n"
          "on login 7 reply 27 $trans 0 0 36\n"
          "on login 42 reply 3 $trans 37\n"
          "on login 10 reply 27 $trans 0 0 38\n"
          "on login 25 reply 3 $trans 39\n"
          "on login 5 reply 3 $trans 40\n"
          "on login 40 reply 3 $trans 41\n");
    // All seven requests are queued at once, so the test also shows that a refusal does not stop
    // the requests behind it. The numbers 35 to 41 all differ, so a result delivered to the wrong
    // event would be seen.
    Do([] {
        GcCreateCharacter(u"Taken", nullptr, 0, nullptr);
        GcDeleteCharacter(u"Hero");
        GcRenameCharacter(u"Hero", u"Taken");
        // No character Ghost is in the list, yet the result expected is the server's 38: the
        // request is sent and not turned down locally.
        GcSelectCharacter(u"Ghost");
        GcChangePassword(u"secret one", u"secret new");
        GcChangeEmail(u"new@example.com", u"secret one");
        const char16_t* contact[GC_CONTACT_FIELDS] = {u"a", u"b", u"c", u"d", u"e", u"f", u"g"};
        GcSetContactDetails(contact);
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_CREATE_CHARACTER), 35u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_DELETE_CHARACTER), 36u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_RENAME_CHARACTER), 37u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_SELECT_CHARACTER), 38u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_CHANGE_PASSWORD), 39u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_CHANGE_EMAIL), 40u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_SET_CONTACT), 41u);
    GcCharacterInfo info;
    // Both the refused delete and the refused rename named Hero, so it must still be found under
    // that name with state 0.
    EXPECT_TRUE(GcGetCharacter(u"Hero", &info)) << "nothing changed";
    EXPECT_EQ(info.state, 0u);
}

TEST_F(GcRequests, AccountMaintenanceSendsDigestsNeverThePassword) {
    // The capture starts before the log-in, so the check at the end covers the log-in's own lines
    // as well as the later requests.
    LogCapture log;
    LogIn("on login 25 reply 3 $trans 0\n"
          "on login 5 reply 3 $trans 0\n"
          "on login 34 reply 5 $trans \"Ann\" \"Lee\" \"1 Road\" \"Town\" \"12345\" \"Shire\" \"Land\"\n"
          "on login 33 reply 3 $trans 0\n"
          "on login 32 reply 3 $trans 0\n");
    Do([] {
        GcChangePassword(u"secret one", u"secret new");
        GcChangeEmail(u"one@example.com", u"secret one");
        GcGetContactDetails();
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_CHANGE_PASSWORD), 0u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_CHANGE_EMAIL), 0u);
    ASSERT_EQ(Result(GC_CLIENT_EVENT_GET_CONTACT), 0u);
    const Bytes& contact = Event(GC_CLIENT_EVENT_GET_CONTACT)->data;
    // One result word and seven UTF-16 texts: 4 + 2 * (28 + 28 + 32 + 32 + 12 + 28 + 28) = 380.
    ASSERT_EQ(contact.size(), 380u);
    EXPECT_EQ(Text(contact, 4, 28), u"Ann");
    // The seventh text starts after the first six, at 4 + 2 * 160 = 324, and its 56 bytes end
    // exactly at 380.
    EXPECT_EQ(Text(contact, 4 + 2 * (28 + 28 + 32 + 32 + 12 + 28), 28), u"Land");
    // The change of password: a nonce, the response over the old digest and
    // the new digest; the e-mail change to the same address sends it empty.
    uint8_t oldDigest[GC_DIGEST_BYTES], newDigest[GC_DIGEST_BYTES];
    // The digest is made from the address as well as the password, so both calls must use the
    // address that LogIn used.
    GcPasswordDigest(u"one@example.com", u"secret one", oldDigest);
    GcPasswordDigest(u"one@example.com", u"secret new", newDigest);
    EXPECT_NE(Sent(25).find(Hex(newDigest, sizeof newDigest)), std::string::npos) << Sent(25);
    EXPECT_NE(Sent(5).find(",\"\"]"), std::string::npos) << Sent(5);
    // The account data blob: the same bytes again send nothing.
    Do([] { GcSetAccountData(3, "\xa1\xa2\xa3"); });
    // Even though nothing is sent, the request still ends with an event, so a caller waiting for
    // it is told.
    EXPECT_EQ(Result(GC_CLIENT_EVENT_SET_ACCOUNT_DATA), GC_RESULT_CANCELLED);
    // The event of the cancelled request has to go first, or the next Result would be satisfied by
    // it at once.
    s_events.clear();
    Do([] { GcSetAccountData(700, std::string(700, 'x').data()); });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_SET_ACCOUNT_DATA), 0u);
    // Cutting at the first comma drops the transaction id, which the test does not predict. What
    // is left shows that the size is the only other field of message 33.
    EXPECT_EQ(Sent(33).substr(Sent(33).find(',')), ",700]");
    // Index 1 is the second message 32; had all 700 bytes gone out in one, Sent would give the
    // empty string.
    EXPECT_NE(Sent(32, 1), "") << "two pieces";
    // Both passwords contain the word secret, so one search covers the old and the new one.
    for (const auto& text : log.Texts()) {
        EXPECT_EQ(text.find(u"secret"), std::u16string::npos) << "a password in the log";
        // Leaving out the first four characters widens the search: a log line holding the rest of
        // the digest is enough to fail.
        const std::string hex = Hex(oldDigest, sizeof oldDigest).substr(4);
        EXPECT_EQ(text.find(std::u16string(hex.begin(), hex.end())), std::u16string::npos);
    }
}

TEST_F(GcRequests, AnAccountIsCreatedWithItsDigestAndItsWords) {
    // No log-in comes first here, so the scenario is written out whole. The single message 3 gets
    // three replies: two 8-byte values, the address, and the message 3 that ends the request.
    m_server = std::make_unique<TestServer>(
        "greet login 1 1 0 0 0\n"
        "on login 3 reply 17 $trans 0 0 hex:0102030405060708 hex:1112131415161718\n"
        "on login 3 reply 4 $trans \"made@example.com\"\n"
        "on login 3 reply 3 $trans 0\n");
    StartClient(m_server->Port());
    Do([] { GcCreateAccount(u"made@example.com", u"a new secret"); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_CREATE_ACCOUNT), 0u);
    const Bytes& record = Event(GC_CLIENT_EVENT_CREATE_ACCOUNT)->data;
    ASSERT_EQ(record.size(), sizeof(GcCreateAccountRecord));
    // The bytes keep the order they had on the wire: the first value begins at 8, the second at
    // 16, and the text follows at 16 + 8 = 24.
    EXPECT_EQ(record[8], 1);
    EXPECT_EQ(record[16], 0x11);
    EXPECT_EQ(Text(record, 24, 64), u"made@example.com");
    uint8_t digest[GC_DIGEST_BYTES];
    GcPasswordDigest(u"made@example.com", u"a new secret", digest);
    EXPECT_NE(Sent(3).find(Hex(digest, sizeof digest)), std::string::npos);
    // The peer logs what it receives, so no line with this word means that the password was not
    // sent as readable text.
    EXPECT_EQ(m_server->Count({"secret"}), 0u);
}

TEST_F(GcRequests, TheLogInKeepsAccessWordsProductsAndStoredMessages) {
    // Bit 62 of A set, account type 7: every bit the mix gives. Products
    // arrive unsorted: {9: 1}, {3: 2}.
    LogIn("on login 56 reply 16 1 1000 hex:ab \"Ann\" \"Bob\" \"hello\"\n"
          "on login 56 reply 18 2 1001 hex:cd \"Cid\" \"Dee\" \"again\"\n"
          "on login 56 reply 19 0\n"
          "on login 53 reply 38 $trans 44\n"
          "on login 53 reply 3 $trans 0\n"
          "on login 26 reply 10 $trans 5 hex:ee \"Friend\"\n"
          "on login 26 reply 3 $trans 0\n",
          nullptr, "hex:0000000000000040 hex:0000000000000000 hex:aa hex:bb 7 hex:0900010003000200");
    EXPECT_EQ(GcGetAccountType(), 7u);
    // The words arrive low byte first. In 0000000000000040 the 0x40 is byte 7 and its bit 6 is
    // set, which gives bit 7 * 8 + 6 = 62.
    EXPECT_EQ(GcGetAccountAccessWordsA(0), uint64_t(1) << 62);
    EXPECT_EQ(GcGetAccountAccessWordsA(1), (uint64_t(1) << 62) | 0x3F);
    // The raw B word is zero, so the two bits seen here come from the mix alone.
    EXPECT_EQ(GcGetAccountAccessWordsB(1), uint64_t(1) << 17 | uint64_t(1) << 32);
    // Each product is two 16-bit numbers, low byte first: 03 00 02 00 is product 3 with count 2.
    // It came second on the wire, and the lookup relies on the list having been sorted.
    EXPECT_EQ(GcGetPurchaseCount(3), 2u);
    EXPECT_EQ(GcGetPurchaseCount(9), 1u);
    // Product 4 lies between 3 and 9, so the search stops at 9; the entry must be rejected because
    // its id differs.
    EXPECT_EQ(GcGetPurchaseCount(4), 0u);
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_STORED_COUNT));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_STORED_COUNT)->data, 0), 2u);
    ASSERT_TRUE(Event(GC_CLIENT_EVENT_STORED_MESSAGE));
    EXPECT_EQ(Event(GC_CLIENT_EVENT_STORED_MESSAGE)->data[0], 0xCD);
    GcStoredMessage message;
    // The lookup compares the whole key. The wire gave only the byte ab, so the match also shows
    // that the rest of the stored key is zero.
    const uint8_t key[16] = {0xAB};
    ASSERT_TRUE(GcFindStoredMessage(key, &message));
    EXPECT_EQ(std::u16string(message.text), u"hello");
    TArray<uint8_t> data;
    // The three bytes are the blob of reply 22 in the log-in script.
    EXPECT_EQ(GcGetAccountData(&data), 3u);
    Do([] {
        GcRequestAccountStatus();
        GcAddFriend(u"Hero", u"Friend", 5);
    });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_ACCOUNT_STATUS), 0u);
    // The word after the result is the 44 of message 38; the message 3 that followed only ended
    // the request.
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_ACCOUNT_STATUS)->data, 4), 44u);
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_FRIEND, 2)) << "the entry of message 10, then the request's end";
    // The two events hold the name in different places: the first text field starts at 24 and the
    // second at 24 + 2 * 20 = 64.
    EXPECT_EQ(Text(Event(GC_CLIENT_EVENT_FRIEND, 0)->data, 24, 20), u"Friend");
    EXPECT_EQ(Text(Event(GC_CLIENT_EVENT_FRIEND, 1)->data, 64, 20), u"Friend");
    // The log-out has to empty the products, the stored messages and the access words, so that
    // nothing of this account shows under the next one.
    Do([] { GcLogout(); });
    EXPECT_EQ(GcGetPurchaseCount(3), 0u);
    EXPECT_FALSE(GcFindStoredMessage(key, &message));
    EXPECT_EQ(GcGetAccountAccessWordsA(1), 0u);
}

// The friend list the login server sends once the log-in has completed
// (message 10 after message 27): each entry is a client event all the same,
// as is the status that follows it.
TEST_F(GcRequests, FriendEntriesAfterTheLogInAreHeardAsTheyCome) {
    LogIn("on login 56 reply 10 $trans 1 hex:b0 \"Bo\"\n"
          "on login 56 reply 10 $trans 2 hex:c1 \"Cy\"\n"
          "on login 56 reply 11 1 hex:b0 \"Bo\" \"Bo\"\n");
    // LogIn returns as soon as the log-in event has come, so these later entries need a wait of
    // their own.
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_FRIEND, 2)) << "both entries";
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_FRIEND, 0)->data, 0), 0u) << "no error";
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_FRIEND, 0)->data, 4), 1u) << "a friend";
    EXPECT_EQ(Text(Event(GC_CLIENT_EVENT_FRIEND, 0)->data, 24, 20), u"Bo");
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_FRIEND, 1)->data, 4), 2u) << "ignored";
    EXPECT_EQ(Text(Event(GC_CLIENT_EVENT_FRIEND, 1)->data, 24, 20), u"Cy");
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_FRIEND_KEY));
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_FRIEND_KEY)->data, 0), 1u) << "Bo is online";
}

// A server that never answers the store offer (login message 53) does not
// hold up the requests queued behind it for longer than the offer's time:
// the offer then ends with result 1 and the friend request goes out.
TEST_F(GcRequests, AnUnansweredStoreOfferIsGivenUpAndTheRequestsBehindItGoOn) {
    // The script has no line for message 53, which is what leaves the offer unanswered.
    LogIn("on login 26 reply 10 $trans 5 hex:ee \"Friend\"\n"
          "on login 26 reply 3 $trans 0\n");
    Do([] {
        GcRequestAccountStatus();
        GcAddFriend(u"Hero", u"Friend", 5);
    });
    // Sent waits until the peer has the offer. Without that, finding no message 26 further down
    // would prove nothing.
    ASSERT_FALSE(Sent(53).empty()) << "the offer went out";
    // The loop flushes many times without advancing m_clock, to show that the number of flushes
    // alone does not end the offer.
    for (int i = 0; i < 50; ++i)
        Do([] { GcFlushMessages(GC_FLUSH_INTERVAL_MS); });
    EXPECT_EQ(Event(GC_CLIENT_EVENT_ACCOUNT_STATUS), nullptr);
    EXPECT_EQ(m_server->Count({"\"dir\":\"in\"", "\"id\":26,"}), 0u) << "the friend request waits its turn";

    // Once the clock has moved by the full answer time, a single flush is enough to end the offer
    // and let the queue go on.
    m_clock->AdvanceMs(GC_STORE_OFFER_ANSWER_MS);
    Do([] { GcFlushMessages(GC_FLUSH_INTERVAL_MS); });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_ACCOUNT_STATUS), GC_RESULT_CANCELLED);
    ASSERT_TRUE(Await(GC_CLIENT_EVENT_FRIEND, 2)) << "the friend request went on and was answered";
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_FRIEND, 1)->data, 0), 0u);
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value. The copy is
// limited to the shorter size, so a short event is reported and the fields it lacks stay zero.
GcMapTransferRecord MapTransferRecord(const Bytes& data) {
    GcMapTransferRecord record{};
    EXPECT_EQ(data.size(), sizeof record);
    std::memcpy(&record, data.data(), std::min(data.size(), sizeof record));
    return record;
}

TEST_F(GcRequests, MapTransfersAndTheReturnToTheOutpostEndWithTheServersAnswer) {
    // An a whose low five bits are 2 asks by message 37 (with the extra
    // bytes), any other by message 41; message 9 or message 8 ends it.
    LogIn("on login 41 reply 9 $trans 21 22 hex:02000d0f7f000001 77\n"
          "on login 37 reply 8 $trans 12 hex:02000d107f000001 0\n");
    const uint8_t key[16] = {0x61}, extra[16] = {0x71, 0x72};
    // The low five bits of 3 are 3, not 2, so this request goes out as message 41.
    Do([&] { GcRequestMapTransfer(3, 4, 5, 6, u"Hero", key, extra, 8); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_MAP_TRANSFER), 0u);
    GcMapTransferRecord record = MapTransferRecord(Event(GC_CLIENT_EVENT_MAP_TRANSFER)->data);
    EXPECT_EQ(record.a, 21u);
    EXPECT_EQ(record.b, 22u);
    EXPECT_EQ(record.z, 77u);
    EXPECT_EQ(record.region, 6u) << "the region asked for";
    // The two scripted replies differ in these bytes, 0d 0f here and 0d 10 in the next, so each
    // record is shown to hold its own reply's address.
    EXPECT_EQ(record.address[2], 0x0D);
    EXPECT_EQ(record.address[3], 0x0F);
    EXPECT_EQ(record.characterKey[0], 0x61);
    EXPECT_EQ(GcGetCurrentRegion(), 6u);
    // The fields end with the 8: message 41 leaves out the extra bytes although the caller gave
    // them.
    EXPECT_NE(Sent(41).find(",3,4,5,6,8]"), std::string::npos) << Sent(41);

    s_events.clear();
    // 0x22 is 34 and 34 & 31 is 2, so this one goes out as message 37 and shows up there as 34.
    Do([&] { GcRequestMapTransfer(0x22, 4, 5, 6, u"Hero", key, extra, 8); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_MAP_TRANSFER), 0u);
    record = MapTransferRecord(Event(GC_CLIENT_EVENT_MAP_TRANSFER)->data);
    // Message 8 names a region itself, and its 12 takes the place of the 6 that was asked for.
    EXPECT_EQ(record.region, 12u) << "the server's region";
    EXPECT_EQ(record.address[3], 0x10);
    EXPECT_EQ(GcGetCurrentRegion(), 12u);
    EXPECT_NE(Sent(37).find(",34,4,5,6,\"hex:7172"), std::string::npos) << Sent(37);

    // Back to the outpost: request 11 for the current character in the
    // current region.
    s_events.clear();
    Do([] { GcReturnToOutpost(); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_MAP_TRANSFER), 0u);
    // The low five bits of 11 are not 2, so this is message 41 again, the second one, hence index
    // 1. The 12 is the region that the transfer before left as current.
    EXPECT_NE(Sent(41, 1).find(",11,0,0,12,0]"), std::string::npos) << Sent(41, 1);
    EXPECT_EQ(std::u16string(GcGetCurrentCharacterName()), u"Hero");
}

TEST_F(GcRequests, ARefusedMapTransferKeepsTheRegion) {
    LogIn("on login 41 reply 3 $trans 44\n");
    Do([] { GcReturnToOutpost(); });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_MAP_TRANSFER), 44u);
    // The 4 is the first number after the transaction id in reply 17 of kLoggedIn.
    EXPECT_EQ(GcGetCurrentRegion(), 4u) << "the log-in's";
}

// --- Store ----------------------------------------------------------------------

class StoreServer {
public:
    // Builds the private key from the test key files. If either cannot be read, m_rsa stays null
    // and Decrypt gives the empty string, so the test fails on its comparison and does not crash.
    StoreServer() {
        NetKeyValues pub, priv;
        std::string error;
        if (!NetKeyFileRead(NetKeysTestingKeyFile(), &pub, &error) ||
            !NetKeyFileRead(NetKeysTestingPrivateFile(), &priv, &error))
            return;
        const Bytes& n = pub.at("store_rsa_modulus");
        const Bytes& p = priv.at("store_rsa_prime_1");
        const Bytes& q = priv.at("store_rsa_prime_2");
        const Bytes& d = priv.at("store_rsa_private_exponent");
        m_rsa = RSA_new();
        BIGNUM* e = BN_new();
        BN_set_word(e, NET_STORE_RSA_EXPONENT);
        // The set0 calls hand the numbers over to m_rsa, so they must not be freed here; RSA_free
        // in the destructor releases them with the key.
        RSA_set0_key(m_rsa, BN_bin2bn(n.data(), int(n.size()), nullptr), e, BN_bin2bn(d.data(), int(d.size()), nullptr));
        RSA_set0_factors(m_rsa, BN_bin2bn(p.data(), int(p.size()), nullptr), BN_bin2bn(q.data(), int(q.size()), nullptr));
    }
    ~StoreServer() {
        if (m_rsa)
            RSA_free(m_rsa);
    }
    // Gives the plain text of one block, or the empty string for a missing key, a block of the
    // wrong size or a failed decryption. OAEP padding is random, so a test cannot compare
    // encrypted bytes and has to decrypt them.
    std::string Decrypt(const Bytes& block) const {
        Bytes out(GC_STORE_CRYPT_BYTES);
        const int n = m_rsa && block.size() == GC_STORE_CRYPT_BYTES
                          ? RSA_private_decrypt(GC_STORE_CRYPT_BYTES, block.data(), out.data(), m_rsa,
                                                RSA_PKCS1_OAEP_PADDING)
                          : -1;
        // RSA_private_decrypt returns the length of the plain text, which is shorter than the
        // block, so only the first n bytes are taken.
        return n < 0 ? "" : std::string(out.begin(), out.begin() + n);
    }

private:
    RSA* m_rsa = nullptr;
};

// Takes two digits per byte: 0aff gives 0x0a, 0xff. A single digit left at the end is ignored, and
// std::stoul throws on a pair that does not begin with a number.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(uint8_t(std::stoul(hex.substr(k, 2), nullptr, 16)));
    return out;
}

TEST_F(GcRequests, ACatalogueOf129RowsEndsWith10AndKeepsTheFirst128) {
    std::string rows;
    // One row more than the record keeps. The ids count from 1, so the id of a row also tells its
    // place.
    for (int k = 1; k <= 129; ++k)
        rows += "on login 39 reply 35 $trans " + std::to_string(k) + " hex:0000803f hex:00 hex:00 \"row\"\n";
    rows += "on login 39 reply 29 $trans 2 3\non login 48 reply 35 $trans 7\non login 48 reply 29 $trans 2 3\n";
    LogIn(rows);
    Do([] { GcStoreGetCatalogue(); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_CATALOGUE), GC_RESULT_CATALOGUE_FULL);
    const Bytes& full = Event(GC_CLIENT_EVENT_STORE_CATALOGUE)->data;
    ASSERT_EQ(full.size(), sizeof(GcStoreCatalogueRecord));
    EXPECT_EQ(Word(full, 12), 128u);
    // The ids start at 16 with four bytes each, so the last one kept is at 16 + 4 * 127 and must
    // be 128; row 129 was dropped.
    EXPECT_EQ(Word(full, 16 + 4 * 127), 128u);
    // The bytes 00 00 80 3f, read low byte first, are 0x3f800000, the float 1.0.
    float f;
    std::memcpy(&f, full.data() + offsetof(GcStoreCatalogueRecord, groups), 4);
    EXPECT_EQ(f, 1.0f);
    s_events.clear();
    Do([] { GcStoreGetCatalogueAlt(); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_CATALOGUE), 0u);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_STORE_CATALOGUE)->data, 4), 2u);
    // The second catalogue has a single row, so a count of 1 shows that the 128 rows before it
    // were not carried over.
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_STORE_CATALOGUE)->data, 12), 1u);
}

TEST_F(GcRequests, CartPricesOfUnequalCountsCloseTheConnectionAndEndTheRequestWith7) {
    // At four bytes a number, the first list holds one and the second two. No message 3 is
    // scripted: the request ends only because the connection is closed.
    LogIn("on login 43 reply 31 $trans hex:01000000 hex:0100000002000000\n");
    Do([] {
        const uint32_t ids[2] = {5, 6}, values[2] = {1, 1};
        GcStorePriceCart(2, ids, values);
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_STORE_PRICE_CART), GC_RESULT_CONNECTION_LOST);
}

TEST_F(GcRequests, ACardPurchaseSendsTheFieldsOnlyEncryptedAndTheDateWithItsLeadingZero) {
    LogIn("on login 54 reply 28 $trans 4242\n"
          "on login 54 reply 30 $trans 1 2 3 0x3f800000 0 0x40000000 0 0\n"
          "on login 54 reply 3 $trans 0\n");
    const StoreServer rsa;
    struct Case {
        const char16_t* date;
        const char* sent;
    } cases[] = {{u"1/28", "\"01/28\""}, {u"12/28", "\"12/28\""}};
    // The events are cleared for each case, but the peer keeps every message it received, so n
    // goes on counting to pick this case's message 54.
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sent));
        s_events.clear();
        Do([&] {
            const uint32_t ids[1] = {77}, values[1] = {3}, w[5] = {1, 2, 3, 4, 5};
            GcStoreCardForm form{u"4111222233334444", u"123",
                                 {u"Ann Lee", u"1 Road", u"Town", u"ST", u"UK", u"12345", c.date, u"x", u"y",
                                  u"z", u"ann@example.com", u"555"}};
            GcStoreCardPurchase(1, ids, values, w, form);
        });
        ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_CARD), 0u);
        const std::string sent = Sent(54, n++);
        EXPECT_NE(sent.find(c.sent), std::string::npos) << sent;
        EXPECT_EQ(sent.find("4111222233334444"), std::string::npos) << "the card number only encrypted";
        // Counting from 0, character 7 is the last 2 of the number, so the slice is 2, 3333 and
        // 4444: nine digits in a field of their own.
        EXPECT_NE(sent.find("\"233334444\""), std::string::npos) << "the slice from character (16 - 2) / 2";
        const size_t at = sent.find("\"hex:");
        ASSERT_NE(at, std::string::npos);
        // The search text is five characters long with its quote, and each encrypted byte takes
        // two hex digits.
        const std::string hex = sent.substr(at + 5, 2 * GC_STORE_CRYPT_BYTES);
        EXPECT_EQ(rsa.Decrypt(FromHex(hex)), "4111222233334444:123");
        GcStoreTotalsRecord record;
        ASSERT_EQ(Event(GC_CLIENT_EVENT_STORE_CARD)->data.size(), sizeof record);
        std::memcpy(&record, Event(GC_CLIENT_EVENT_STORE_CARD)->data.data(), sizeof record);
        EXPECT_EQ(record.totals.u1, 1u) << "message 30 came after the order number";
        EXPECT_EQ(record.totals.u2, 2u);
        EXPECT_EQ(record.totals.f4, 1.0f);
        // The sixth number of message 30 is 0x40000000, the float 2.0, and the record holds it
        // with its sign changed.
        EXPECT_EQ(record.totals.negF6, -2.0f);
    }
}

TEST_F(GcRequests, OrdersAndPhonePurchasesSendTheirFieldsAndEndWithTheServersAnswer) {
    LogIn("on login 31 reply 28 $trans 9001\n"
          "on login 31 reply 3 $trans 0\n"
          "on login 36 reply 28 $trans 9002\n"
          "on login 36 reply 3 $trans 0\n"
          "on login 51 reply 30 $trans 1 2 3 0x3f800000 0 0x40000000 0 0\n"
          "on login 51 reply 3 $trans 0\n"
          "on login 52 reply 36 $trans 5 0x3f800000 \"EUR\" \"Operator\" \"Code\"\n"
          "on login 52 reply 3 $trans 0\n");
    Do([] {
        const char16_t* billing[GC_STORE_BILLING_FIELDS] = {u"Ann Lee", u"b", u"1 Road", u"Town", u"e", u"f", u"g",
                                                            u"h", u"i", u"j", u"k", u"l", u"m", u"n", u"o", u"p"};
        GcStoreOrderWithBilling(1, 2, 3, 4, 5, billing);
    });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_RESULT), 0u);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_STORE_RESULT)->data, 4), 9001u) << "the order number";
    EXPECT_NE(Sent(31).find(",1,2,3,4,5,\"Ann Lee\",\"b\",\"1 Road\",\"Town\","), std::string::npos) << Sent(31);

    // Both kinds of order end with the same event, so the first must be cleared before the second
    // is awaited. The phone requests below have events of their own and need no clearing.
    s_events.clear();
    Do([] { GcStoreOrderWithAccount(u"account text", u"pin"); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_RESULT), 0u);
    EXPECT_EQ(Word(Event(GC_CLIENT_EVENT_STORE_RESULT)->data, 4), 9002u);
    EXPECT_NE(Sent(36).find(",\"account text\",\"pin\"]"), std::string::npos) << Sent(36);

    Do([] { GcStorePhonePurchase(7, 8, 9, u"555-0100"); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_PHONE), 0u);
    GcStoreTotalsRecord totals;
    ASSERT_EQ(Event(GC_CLIENT_EVENT_STORE_PHONE)->data.size(), sizeof totals);
    std::memcpy(&totals, Event(GC_CLIENT_EVENT_STORE_PHONE)->data.data(), sizeof totals);
    EXPECT_EQ(totals.totals.u1, 1u);
    // The reply does carry a 2 in this place, so the zero shows that the value is left out on
    // purpose for this request.
    EXPECT_EQ(totals.totals.u2, 0u) << "only a card purchase carries it";
    EXPECT_EQ(totals.totals.u3, 3u);
    EXPECT_EQ(totals.totals.f4, 1.0f);
    EXPECT_EQ(totals.totals.negF6, -2.0f);
    EXPECT_NE(Sent(51).find(",7,8,9,\"555-0100\"]"), std::string::npos) << Sent(51);

    Do([] { GcStorePhoneStatus(3, 4); });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_PHONE_STATUS), 0u);
    const Bytes& status = Event(GC_CLIENT_EVENT_STORE_PHONE_STATUS)->data;
    EXPECT_EQ(Word(status, 4), 5u);
    // The price stays as the raw bits of the float 1.0.
    EXPECT_EQ(Word(status, 8), 0x3f800000u);
    EXPECT_EQ(Text(status, 12, 4), u"EUR");
    // Each text follows the one before it: 12 + 2 * 4 = 20, then 20 + 2 * 20 = 60.
    EXPECT_EQ(Text(status, 20, 20), u"Operator");
    EXPECT_EQ(Text(status, 60, 16), u"Code");
    EXPECT_NE(Sent(52).find(",3,4]"), std::string::npos) << Sent(52);
}

TEST_F(GcRequests, ABillingOrderSendsEachTextUpToItsOwnSize) {
    LogIn("on login 31 reply 3 $trans 0\n");
    // Each text fills its field: the size less the terminator.
    static const uint32_t sizes[GC_STORE_BILLING_FIELDS] = {64, 16, 256, 32, 28, 28, 32, 32,
                                                            28, 4,  32, 4,   28, 12, 20, 64};
    static std::u16string texts[GC_STORE_BILLING_FIELDS];
    // Field k is filled with its own letter, a to p, so a text that is swapped or cut short shows
    // in the message. The tenth, of size 4, is jjj.
    for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
        texts[k] = std::u16string(sizes[k] - 1, char16_t(u'a' + k));
    Do([] {
        const char16_t* billing[GC_STORE_BILLING_FIELDS];
        for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
            billing[k] = texts[k].c_str();
        GcStoreOrderWithBilling(1, 2, 3, 4, 5, billing);
    });
    ASSERT_EQ(Result(GC_CLIENT_EVENT_STORE_RESULT), 0u);
    std::string expected = ",1,2,3,4,5";
    for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
        expected += ",\"" + std::string(sizes[k] - 1, char('a' + k)) + "\"";
    EXPECT_NE(Sent(31).find(expected + "]"), std::string::npos) << Sent(31);

    // A longer text is cut to its field.
    Do([] {
        // 300 characters are more than the largest field, 256, so every one of the texts has to be
        // cut.
        const std::u16string longer(300, u'z');
        const char16_t* billing[GC_STORE_BILLING_FIELDS];
        for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
            billing[k] = longer.c_str();
        GcStoreOrderWithBilling(1, 2, 3, 4, 5, billing);
    });
    std::string cut = ",1,2,3,4,5";
    for (uint32_t k = 0; k < GC_STORE_BILLING_FIELDS; ++k)
        cut += ",\"" + std::string(sizes[k] - 1, 'z') + "\"";
    // No result is awaited for this order; Sent itself waits until the second message 31 has
    // arrived.
    EXPECT_NE(Sent(31, 1).find(cut + "]"), std::string::npos) << Sent(31, 1);
}

TEST_F(GcRequests, EachRefusalOfAStoreRequestReachesTheCallerAsItsResult) {
    LogIn("on login 31 reply 3 $trans 45\n"
          "on login 36 reply 3 $trans 46\n"
          "on login 51 reply 3 $trans 47\n"
          "on login 52 reply 3 $trans 48\n");
    Do([] {
        // All the texts are null pointers here, and the order must still go out and bring back the
        // server's 45.
        const char16_t* billing[GC_STORE_BILLING_FIELDS] = {};
        GcStoreOrderWithBilling(1, 2, 3, 4, 5, billing);
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_STORE_RESULT), 45u);
    // The next order ends with the same event as this one, so the 45 must not be left to answer
    // for it.
    s_events.clear();
    Do([] {
        GcStoreOrderWithAccount(u"account text", u"pin");
        GcStorePhonePurchase(7, 8, 9, u"555-0100");
        GcStorePhoneStatus(3, 4);
    });
    EXPECT_EQ(Result(GC_CLIENT_EVENT_STORE_RESULT), 46u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_STORE_PHONE), 47u);
    EXPECT_EQ(Result(GC_CLIENT_EVENT_STORE_PHONE_STATUS), 48u);
}

TEST(GcAccountState, TheServerLoadIsKeptUntilTheInterfaceIsReset) {
    // 0.25 is exact in a float, so plain equality is enough. The order matters: the session is
    // cleared first, while there is still a value to keep.
    GcSetServerLoad(0.25f);
    EXPECT_EQ(GcGetServerLoad(), 0.25f);
    GcAccountClearSession();
    EXPECT_EQ(GcGetServerLoad(), 0.25f) << "a log-out keeps what the game server said";
    GcAccountReset();
    EXPECT_EQ(GcGetServerLoad(), 0.0f);
}

}  // namespace
