// The message connection between a client and a server end in memory: the
// key exchange, the stream both ways cut anywhere, the handshake's failure
// paths, the send buffer's segments, the send queue and the traffic counters.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "net/msgconn/msgconn.h"
#include "net/msgconn/msgkx.h"

#include "base/crypt/bignum.h"
#include "net/keys/netkeys_testing.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msglogin.h"
#include "sys/time/sysclock_testing.h"
#include "testing/zv_test.h"

#include <openssl/rc4.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t LOGIN = MSG_LOGIN_CHANNEL;
constexpr uint32_t SEGMENT_CHANNEL = 0x51;
// Owner keys, not channels: they let the two ends register different tables under one channel
// number in the same process.
constexpr uint32_t CLIENT = 0;
constexpr uint32_t SERVER = 0x5EE;

// --- What each end received ---------------------------------------------------

struct Received {
    // Must be filled by Expect before any message arrives, because Collect looks up the size of
    // each record here.
    std::map<uint32_t, uint32_t> recordBytes;   // by id
    std::vector<Bytes> records;
    std::vector<uint32_t> codes;                // connect callbacks
    int answer = 1;                             // of the connect callback
};

// The handler of all registered messages. The context is the Received given to MsgConnReceive, and
// the record starts with its id in 4 bytes.
int Collect(const void* record, void* context) {
    auto* r = static_cast<Received*>(context);
    uint32_t id;
    std::memcpy(&id, record, 4);
    auto* at = static_cast<const uint8_t*>(record);
    // at() throws for an id that Expect did not enter, so an unexpected message cannot pass
    // unnoticed.
    r->records.emplace_back(at, at + r->recordBytes.at(id));
    // The decoder writes only what a message carries: clear the record so
    // that the next one compares with what was sent.
    std::memset(const_cast<void*>(record), 0, r->recordBytes.at(id));
    return 1;
}

// Logs the code and returns the answer the test has set; an answer of 0 makes the connection fail.
int OnConnect(void* context, uint32_t code) {
    auto* r = static_cast<Received*>(context);
    r->codes.push_back(code);
    return r->answer;
}

// --- A transport that keeps every write ---------------------------------------

struct Wire {
    std::vector<Bytes> writes;
    std::vector<uint32_t> nagle;
    std::vector<std::string>* order = nullptr;   // a log shared by several wires
    std::string name;
    bool released = false;

    // Joins the writes into one stream, so that a test can cut it at places other than the write
    // boundaries.
    Bytes All() const {
        Bytes all;
        for (const Bytes& w : writes)
            all.insert(all.end(), w.begin(), w.end());
        return all;
    }
};

const MsgSocketOps s_wireOps = {
    [](void* socket, const void* data, uint32_t bytes) -> uint32_t {
        auto* wire = static_cast<Wire*>(socket);
        auto* p = static_cast<const uint8_t*>(data);
        // The bytes are copied because the connection passes its own send buffer, which it fills
        // again after the write.
        wire->writes.emplace_back(p, p + bytes);
        if (wire->order)
            wire->order->push_back(wire->name);
        return 1;
    },
    [](void* socket) { static_cast<Wire*>(socket)->released = true; },
    [](void* socket, uint32_t enable) { static_cast<Wire*>(socket)->nagle.push_back(enable); },
};

// --- Channels -----------------------------------------------------------------

// Fixed wire sizes for the segment tests: id (2 bytes) + blob.
const MsgDef s_seg146[] = {1, MsgField(MSG_FIELD_BLOB, 144)};
// Ten messages of 146 bytes fill the 1460-byte send buffer exactly; with one of 147 in place of
// the last, one byte is left over.
const MsgDef s_seg147[] = {2, MsgField(MSG_FIELD_BLOB, 145)};
const MsgSendRow s_segRows[] = {{s_seg146, 2}, {s_seg147, 2}};

void RegisterChannels() {
    // The initializer of the static runs at the first call only, so each fixture can call this
    // function and the channels are still registered once.
    static bool s_done = [] {
        MsgTable client = MsgLoginClientTable();
        MsgTable server = MsgLoginServerTable();
        MsgTestingRegister(LOGIN, CLIENT, client, server, Collect);
        // The server's end has the two tables swapped: what one end sends is what the other must
        // decode.
        MsgTestingRegister(LOGIN, SERVER, server, client, Collect);
        MsgTestingRegister(SEGMENT_CHANNEL, CLIENT, {s_segRows, 2}, {s_segRows, 2}, Collect);
        return true;
    }();
    (void)s_done;
}

// Takes the table of the sending side and maps each id, the first word of a definition, to the
// size of its record.
void Expect(Received* r, MsgTable table) {
    for (uint32_t i = 0; i < table.count; ++i)
        r->recordBytes[table.rows[i].def[0]] = MsgTestingSendRecordBytes(table.rows[i]);
}

// The values in the key file have their highest byte first, while the key exchange takes numbers
// with the lowest byte first.
Bytes LittleEndian(const std::vector<uint8_t>& bigEndian) { return Bytes(bigEndian.rbegin(), bigEndian.rend()); }

const Bytes& ServerSecret() {
    // The file is read once and the secret kept for the later tests; a failed read shows up as a
    // test failure with its reason.
    static Bytes s_secret = [] {
        NetKeyValues values;
        std::string error;
        EXPECT_TRUE(NetKeyFileRead(NetKeysTestingPrivateFile(), &values, &error)) << error;
        return LittleEndian(values.at("kx_server_secret"));
    }();
    return s_secret;
}

const uint8_t* Block(uint32_t* bytes) { return static_cast<const uint8_t*>(MsgGetKeyExchangeParams(bytes)); }

// The server's answer to a client's handshake record, for connection key.
Bytes Answer(const Bytes& clientRecord, const uint8_t key[MSG_KX_KEY_BYTES]) {
    // Checks the shape of the client's record before its 2-byte head is cut off: type 0, and a
    // length that counts the whole record, head included.
    EXPECT_GE(clientRecord.size(), 2u);
    EXPECT_EQ(clientRecord[0], MSG_KX_RECORD_CLIENT_VALUE);
    EXPECT_EQ(clientRecord[1], clientRecord.size());
    uint32_t blockBytes;
    const uint8_t* block = Block(&blockBytes);
    Bytes record(MSG_KX_KEY_RECORD_BYTES);
    EXPECT_TRUE(MsgKxServerAccept(blockBytes, block, uint32_t(ServerSecret().size()), ServerSecret().data(),
                                  uint32_t(clientRecord.size() - 2), clientRecord.data() + 2, key, record.data()));
    return record;
}

// A fixed key lets the server end be created directly and lets the tests set up a matching cipher
// of their own.
const uint8_t kKey[MSG_KX_KEY_BYTES] = {7, 1, 9, 3, 3, 8, 2, 5, 0, 4, 6, 6, 1, 2, 9, 9, 7, 5, 3, 1};

// A client and a server end of the login channel, the client not yet keyed.
class Pair : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, since creating a connection on a channel that is not registered gives null.
        RegisterChannels();
        // Each end expects the messages of the other end's table.
        Expect(&m_atClient, MsgLoginServerTable());
        Expect(&m_atServer, MsgLoginClientTable());
        uint32_t blockBytes;
        const uint8_t* block = Block(&blockBytes);
        // With no seed given, the private exponent comes from the random pool. The client's value
        // differs between runs, yet the connection key stays kKey, because the answer is masked to
        // yield it.
        m_client = MsgConnCreateWith(&s_wireOps, &m_clientWire, LOGIN, CLIENT, OnConnect, blockBytes, block, 0,
                                     nullptr);
        ASSERT_NE(m_client, nullptr);
        // The handshake record is written during creation, so it is already there as the only
        // write.
        ASSERT_EQ(m_clientWire.writes.size(), 1u);
        m_answer = Answer(m_clientWire.writes[0], kKey);
        m_server = MsgConnCreateKeyed(&s_wireOps, &m_serverWire, LOGIN, SERVER, kKey);
        ASSERT_NE(m_server, nullptr);
    }
    // Also runs when an assertion in SetUp stopped halfway, hence the checks for null.
    void TearDown() override {
        if (m_client)
            MsgConnDestroy(m_client, 1, 0);
        if (m_server)
            MsgConnDestroy(m_server, 1, 0);
    }

    // Random messages of one side's table, sent and flushed; returns the
    // records as the other side must see them.
    std::vector<Bytes> SendRandom(MsgConn* conn, MsgTable table, int count, uint64_t* random) {
        std::vector<Bytes> sent;
        for (int k = 0; k < count; ++k) {
            const MsgSendRow& row = table.rows[MsgTestingRandom(random) % table.count];
            Bytes record(MsgTestingSendRecordBytes(row));
            MsgTestingFillRecord(row, random, record.data());
            // The connection flushes itself whenever its buffer fills, so many messages give
            // several writes even before the final flush.
            MsgConnSend(conn, uint32_t(record.size()), record.data());
            sent.push_back(record);
        }
        MsgConnFlush(conn);
        return sent;
    }

    // Feeds bytes to conn in chunks cut at random points.
    bool FeedCut(MsgConn* conn, const Bytes& bytes, Received* received, uint64_t* random, uint32_t maxChunk) {
        size_t at = 0;
        while (at < bytes.size()) {
            // Gives 1 to maxChunk bytes, and the next line caps it at what is left. With maxChunk
            // 1 each byte arrives alone.
            size_t step = 1 + MsgTestingRandom(random) % maxChunk;
            step = std::min(step, bytes.size() - at);
            // A copy of its own for each chunk, so that the connection is not handed a pointer
            // into the middle of the longer stream.
            Bytes chunk(bytes.begin() + long(at), bytes.begin() + long(at + step));
            if (!MsgConnReceive(conn, chunk.data(), uint32_t(chunk.size()), received))
                return false;
            at += step;
        }
        return true;
    }

    Wire m_clientWire, m_serverWire;
    Received m_atClient, m_atServer;
    MsgConn* m_client = nullptr;
    MsgConn* m_server = nullptr;
    Bytes m_answer;
};

TEST_F(Pair, TheKeyRecordAndTheFirstMessagesInOneChunkAreAllDispatched) {
    EXPECT_EQ(MsgConnGetMode(m_client), MSGCONN_MODE_KEY_EXCHANGE);
    uint64_t random = 1;
    // The server is keyed from the start and can send before the client has seen the answer, as
    // happens when both arrive together.
    std::vector<Bytes> sent = SendRandom(m_server, MsgLoginServerTable(), 5, &random);
    Bytes chunk = m_answer;
    Bytes stream = m_serverWire.All();
    chunk.insert(chunk.end(), stream.begin(), stream.end());
    // One call has to finish the handshake, leave the loop in ReceiveHandshake and pass the
    // remaining bytes to the decoder.
    ASSERT_EQ(MsgConnReceive(m_client, chunk.data(), uint32_t(chunk.size()), &m_atClient), 1u);
    EXPECT_EQ(MsgConnGetMode(m_client), MSGCONN_MODE_ENCRYPTED);
    EXPECT_EQ(m_atClient.codes, std::vector<uint32_t>{0});
    EXPECT_EQ(m_atClient.records, sent);
}

TEST_F(Pair, MessagesGoBothWaysInAnyPieces) {
    uint64_t random = 77;
    ASSERT_EQ(MsgConnReceive(m_client, m_answer.data(), uint32_t(m_answer.size()), &m_atClient), 1u);
    // The largest size can exceed the 2920 bytes deciphered in one step, and the smallest cuts
    // inside each message. The connections live on through all rounds, so the cipher states must
    // stay in step across them.
    for (uint32_t maxChunk : {1u, 3u, 40u, 1500u, 5000u}) {
        SCOPED_TRACE(maxChunk);
        // Only the logs are cleared. The first round also drops the client's handshake record
        // here, which the keyed server would take for stream data.
        m_clientWire.writes.clear();
        m_serverWire.writes.clear();
        m_atClient.records.clear();
        m_atServer.records.clear();
        std::vector<Bytes> up = SendRandom(m_client, MsgLoginClientTable(), 60, &random);
        std::vector<Bytes> down = SendRandom(m_server, MsgLoginServerTable(), 60, &random);
        for (const Bytes& w : m_clientWire.writes)
            EXPECT_LE(w.size(), MSGCONN_SEND_BUFFER_BYTES);
        ASSERT_TRUE(FeedCut(m_server, m_clientWire.All(), &m_atServer, &random, maxChunk));
        ASSERT_TRUE(FeedCut(m_client, m_serverWire.All(), &m_atClient, &random, maxChunk));
        EXPECT_EQ(m_atServer.records, up);
        EXPECT_EQ(m_atClient.records, down);
    }
}

// A message from a packed list of slots reaches the peer as the record of
// the same message does: words by value, a string through its pointer.
TEST_F(Pair, AMessageFromADwordListArrivesAsItsRecord) {
    ASSERT_EQ(MsgConnReceive(m_client, m_answer.data(), uint32_t(m_answer.size()), &m_atClient), 1u);
    // Drops the handshake record, so that All() below gives the enciphered stream alone.
    m_clientWire.writes.clear();
    MsgLoginSendHeartbeat heartbeat{};
    heartbeat.clock = 0x12345679;
    // Zeroed in full, because the comparison below covers each byte of the struct, including the
    // characters behind the text.
    MsgLoginSendClientText text{};
    const char16_t line[] = u"over the list";
    std::memcpy(text.text, line, sizeof line);
    // The first slot is the message id and the fields follow, one slot each.
    const uintptr_t heartbeatSlots[] = {MSG_LOGIN_SEND_HEARTBEAT, heartbeat.clock};
    const uintptr_t textSlots[] = {MSG_LOGIN_SEND_CLIENT_TEXT, reinterpret_cast<uintptr_t>(line)};
    MsgConnSendDwords(m_client, heartbeatSlots, 2);
    MsgConnSendDwords(m_client, textSlots, 2);
    MsgConnFlush(m_client);
    const Bytes stream = m_clientWire.All();
    ASSERT_EQ(MsgConnReceive(m_server, stream.data(), uint32_t(stream.size()), &m_atServer), 1u);
    auto bytes = [](const auto& record) {
        auto* at = reinterpret_cast<const uint8_t*>(&record);
        return Bytes(at, at + sizeof record);
    };
    EXPECT_EQ(m_atServer.records, (std::vector<Bytes>{bytes(heartbeat), bytes(text)}));
}

TEST_F(Pair, AKeyRecordCutAnywhereStillKeysTheConnection) {
    // The wire is unchanged; only a record that arrives in pieces waits.
    uint64_t random = 5;
    std::vector<Bytes> sent = SendRandom(m_server, MsgLoginServerTable(), 3, &random);
    Bytes stream = m_answer;
    Bytes tail = m_serverWire.All();
    stream.insert(stream.end(), tail.begin(), tail.end());
    // With one byte per call the key record cannot be read in place: its 22 bytes all pass through
    // the connection's hold buffer. The messages behind it are cut the same way.
    ASSERT_TRUE(FeedCut(m_client, stream, &m_atClient, &random, 1));
    EXPECT_EQ(m_atClient.codes, std::vector<uint32_t>{0});
    EXPECT_EQ(m_atClient.records, sent);
}

TEST_F(Pair, BothDirectionsStartFromOneKeyedState) {
    // What the wire carries is the standard cipher under the mixed key: the
    // first sent byte and the first received byte use the same key stream.
    ASSERT_EQ(MsgConnReceive(m_client, m_answer.data(), uint32_t(m_answer.size()), &m_atClient), 1u);
    uint64_t random = 9;
    m_clientWire.writes.clear();
    std::vector<Bytes> up = SendRandom(m_client, MsgLoginClientTable(), 1, &random);
    std::vector<Bytes> down = SendRandom(m_server, MsgLoginServerTable(), 1, &random);
    Bytes a = m_clientWire.All(), b = m_serverWire.All();
    CryptKey reference;
    Rc4Init(&reference, kKey, MSG_KX_KEY_BYTES);
    uint8_t stream[2];
    const uint8_t zero[2] = {};
    // Enciphering zeros yields the key stream itself, since x XOR 0 is x.
    CryptKeyProcess(&reference, 2, zero, stream);
    // Both start with the message id (little-endian, below 0x8000).
    EXPECT_EQ(uint8_t(a[0] ^ stream[0]), up[0][0]);
    // The server's first byte is recovered with the same stream byte as the client's, which shows
    // that both directions begin at the same state.
    EXPECT_EQ(uint8_t(b[0] ^ stream[0]), down[0][0]);
    EXPECT_EQ(uint8_t(a[1] ^ stream[1]), up[0][1]);
}

TEST_F(Pair, TheStandardCipherRunsOverTheMixedKey) {
    // Our state against the reference implementation keyed with what the
    // mix gives: the permutation after the schedule decides every byte.
    CryptKey ours;
    Rc4Init(&ours, kKey, MSG_KX_KEY_BYTES);
    CryptKey again;
    // The key is 5 bytes here and 20 with its padding below; equal permutations show that the
    // length itself does not enter the schedule.
    Rc4Init(&again, kKey, 5);   // a shorter key is the key padded with zeros
    uint8_t padded[MSG_KX_KEY_BYTES] = {};
    std::memcpy(padded, kKey, 5);
    CryptKey paddedKey;
    Rc4Init(&paddedKey, padded, MSG_KX_KEY_BYTES);
    EXPECT_EQ(std::memcmp(again.perm, paddedKey.perm, 256), 0);
    EXPECT_NE(std::memcmp(ours.perm, paddedKey.perm, 256), 0);
    // The reference cipher, keyed with the permutation's source: compare
    // the key streams of our state and OpenSSL's RC4 from the same state.
    RC4_KEY peer;
    // Both indexes are copied along with the permutation, as the next output byte depends on all
    // three.
    peer.x = ours.i;
    peer.y = ours.j;
    for (int k = 0; k < 256; ++k)
        peer.data[k] = ours.perm[k];
    // 4096 bytes step the first index 16 times around the 256 entries, so a wrong swap has room to
    // show.
    Bytes zeros(4096, 0), a(4096), b(4096);
    CryptKeyProcess(&ours, 4096, zeros.data(), a.data());
    RC4(&peer, 4096, zeros.data(), b.data());
    EXPECT_EQ(a, b);
    // One byte more than the 20 a key may have must trip the assertion.
    EXPECT_ASSERT(Rc4Init(&ours, padded, MSG_KX_KEY_BYTES + 1), "init");
}

struct HandshakeCase {
    const char* name;
    Bytes chunk;
    std::vector<uint32_t> codes;   // the connect callback's calls
};

TEST_F(Pair, MalformedAndRefusedHandshakesFailTheConnection) {
    // A record is its type, its full length and its body. In the first case, type 2 and length 6
    // leave four bytes, 34 12 00 00, which read lowest byte first as the code 0x1234.
    const HandshakeCase cases[] = {
        {"refused with a code", {2, 6, 0x34, 0x12, 0, 0}, {0x1234}},
        {"refused with a longer record", {2, 9, 7, 0, 0, 0, 1, 2, 3}, {7}},
        {"refused too short for a code", {2, 5, 1, 2, 3}, {}},
        {"refused with code 0, which is no acceptance", {2, 6, 0, 0, 0, 0}, {}},
        {"the client's own type", {0, 4, 1, 2}, {}},
        {"an unknown type", {3, 2}, {}},
        {"length 0", {1, 0}, {}},
        {"length 1", {2, 1}, {}},
        {"a key record too short", {1, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}},
        {"a key record too long", Bytes{1, 23} , {}},
    };
    // Each case gets its own connection, because one that has failed takes nothing more.
    for (const HandshakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes chunk = c.chunk;
        // The overlong key record is listed by its head alone. Filling it up to 23 bytes makes it
        // whole, so that it fails for its length instead of waiting for more.
        if (chunk[0] == 1 && chunk[1] == 23)
            chunk.resize(23, 0);
        uint32_t blockBytes;
        const uint8_t* block = Block(&blockBytes);
        Wire wire;
        Received received;
        MsgConn* conn = MsgConnCreateWith(&s_wireOps, &wire, LOGIN, CLIENT, OnConnect, blockBytes, block, 0, nullptr);
        EXPECT_EQ(MsgConnReceive(conn, chunk.data(), uint32_t(chunk.size()), &received), 0u);
        EXPECT_EQ(received.codes, c.codes);
        EXPECT_EQ(MsgConnIsValid(conn), 0u);
        // Nothing more is taken, not even a good answer.
        EXPECT_EQ(MsgConnReceive(conn, m_answer.data(), uint32_t(m_answer.size()), &received), 0u);
        // Failing does not release the socket; that happens here, through the release flag of 1.
        MsgConnDestroy(conn, 1, 0);
        EXPECT_TRUE(wire.released);
    }
}

TEST_F(Pair, AConnectCallbackThatRefusesFailsTheConnection) {
    m_atClient.answer = 0;
    // The key record itself is good and the callback hears code 0; its answer of 0 alone turns the
    // result into a failure.
    EXPECT_EQ(MsgConnReceive(m_client, m_answer.data(), uint32_t(m_answer.size()), &m_atClient), 0u);
    EXPECT_EQ(m_atClient.codes, std::vector<uint32_t>{0});
    EXPECT_EQ(MsgConnIsValid(m_client), 0u);
}

TEST_F(Pair, AStreamThatBreaksItsDefinitionsFailsTheConnection) {
    ASSERT_EQ(MsgConnReceive(m_client, m_answer.data(), uint32_t(m_answer.size()), &m_atClient), 1u);
    // An id the server never sends, enciphered as the server would.
    CryptKey cipher;
    // A fresh cipher fits because the client has received no stream bytes yet, so both stand at
    // the start of the key stream.
    Rc4Init(&cipher, kKey, MSG_KX_KEY_BYTES);
    // Read lowest byte first, this is the id 0x7F77.
    uint8_t bytes[2] = {0x77, 0x7F};
    CryptKeyProcess(&cipher, 2, bytes, bytes);
    EXPECT_EQ(MsgConnReceive(m_client, bytes, 2, &m_atClient), 0u);
    EXPECT_EQ(MsgConnIsValid(m_client), 0u);
}

TEST_F(Pair, MessagesSentDuringTheKeyExchangeAreDropped) {
    uint64_t random = 3;
    const MsgTable table = MsgLoginClientTable();
    Bytes record(MsgTestingSendRecordBytes(table.rows[0]));
    MsgTestingFillRecord(table.rows[0], &random, record.data());
    MsgConnSend(m_client, uint32_t(record.size()), record.data());
    // The id and one field, as a slot list: both ways of sending must drop the message.
    const uintptr_t heartbeat[] = {MSG_LOGIN_SEND_HEARTBEAT, 7};
    MsgConnSendDwords(m_client, heartbeat, 2);
    EXPECT_EQ(MsgConnGetBufferedBytes(m_client), 0u);
    // With nothing buffered the flush returns before its assertion on the mode, so calling it
    // during the key exchange is allowed.
    MsgConnFlush(m_client);
    EXPECT_EQ(m_clientWire.writes.size(), 1u);   // only the handshake record
}

TEST(MsgKx, TheServerBoundsTheClientsValueBeforeAnyArithmetic) {
    uint32_t blockBytes;
    const uint8_t* block = Block(&blockBytes);
    // The prime starts at offset 8 of the block and takes 64 bytes, lowest byte first; that is why
    // subtracting from byte 0 gives p - 1 and p - 2.
    const uint8_t* prime = block + 8;
    Bytes pMinus1(prime, prime + 64), pMinus2(prime, prime + 64), p(prime, prime + 64);
    pMinus1[0] -= 1;
    pMinus2[0] -= 2;
    // The number is only 5, but it is written in 65 bytes, one more than the prime has: the length
    // alone must refuse it.
    Bytes large(65, 0);
    large[0] = 5;
    Bytes huge(255, 0xFF);
    struct Case {
        const char* name;
        Bytes value;
        bool accepted;
    } cases[] = {
        {"empty", {}, false},        {"zero", {0}, false},
        {"one", {1}, false},         {"two", {2}, true},
        {"p - 2", pMinus2, true},    {"p - 1", pMinus1, false},
        {"p", p, false},             {"65 bytes, small value", large, false},
        {"255 bytes", huge, false},
    };
    // The accepted values run from 2 to p - 2. Both edges are tested from each side, so a bound
    // that is off by one shows up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t record[MSG_KX_KEY_RECORD_BYTES];
        EXPECT_EQ(MsgKxServerAccept(blockBytes, block, uint32_t(ServerSecret().size()), ServerSecret().data(),
                                    uint32_t(c.value.size()), c.value.data(), kKey, record),
                  c.accepted);
    }
    // Not a key-exchange block: nothing is accepted, and the client sends an
    // empty value.
    Bytes other(block, block + blockBytes);
    // One flipped bit in the first byte is enough for the block not to be recognized.
    other[0] ^= 1;
    uint8_t record[MSG_KX_KEY_RECORD_BYTES];
    // The value 2 lies in the range accepted above, so it is not the reason for the refusal.
    const uint8_t two = 2;
    EXPECT_FALSE(MsgKxServerAccept(blockBytes, other.data(), 4, "\1\0\0\0", 1, &two, kKey, record));
    uint8_t material[MSG_KX_KEY_BYTES];
    uint8_t client[MSG_KX_CLIENT_RECORD_MAX];
    EXPECT_EQ(MsgKxClient(blockBytes, other.data(), kKey, material, client), 0u);
    // The block is intact here, but its size is given one byte short, which must be refused as
    // well.
    EXPECT_EQ(MsgKxClient(blockBytes - 1, block, kKey, material, client), 0u);
}

// --- Segments, the queue and the counters -------------------------------------

class Segments : public ::testing::Test {
protected:
    void SetUp() override { RegisterChannels(); }
    // Starts enciphered, so messages can be sent at once and no handshake record appears among the
    // writes.
    MsgConn* Keyed(Wire* wire) { return MsgConnCreateKeyed(&s_wireOps, wire, SEGMENT_CHANNEL, CLIENT, kKey); }
    static void Send(MsgConn* conn, uint32_t id) {
        // The id takes 4 bytes in the record, and 148 is the larger blob of 145 rounded up to a
        // multiple of 4.
        uint8_t record[4 + 148] = {};
        std::memcpy(record, &id, 4);
        // The sizes are those of the record. On the wire the id shrinks to 2 bytes, so 148 becomes
        // 146 and 149 becomes 147.
        MsgConnSend(conn, id == 1 ? 4 + 144 : 4 + 145, record);
    }
};

TEST_F(Segments, AFullBufferLeavesAtOnceInWritesOf1460) {
    Wire wire;
    MsgConn* conn = Keyed(&wire);
    for (int k = 0; k < 9; ++k)
        Send(conn, 1);   // 9 x 146 = 1314
    EXPECT_TRUE(wire.writes.empty());
    EXPECT_EQ(MsgConnGetBufferedBytes(conn), 1314u);
    Send(conn, 1);       // 1460: written at once
    ASSERT_EQ(wire.writes.size(), 1u);
    EXPECT_EQ(wire.writes[0].size(), 1460u);
    EXPECT_EQ(MsgConnGetBufferedBytes(conn), 0u);
    for (int k = 0; k < 9; ++k)
        Send(conn, 1);
    Send(conn, 2);       // 1314 + 147 = 1461
    // The last message is split: its first 146 bytes complete the buffer, and its final byte waits
    // at the start of the next one.
    ASSERT_EQ(wire.writes.size(), 2u);
    EXPECT_EQ(wire.writes[1].size(), 1460u);
    EXPECT_EQ(MsgConnGetBufferedBytes(conn), 1u);
    MsgConnFlush(conn);
    ASSERT_EQ(wire.writes.size(), 3u);
    EXPECT_EQ(wire.writes[2].size(), 1u);
    MsgConnFlush(conn);   // nothing buffered: no write
    EXPECT_EQ(wire.writes.size(), 3u);
    MsgConnSetNagle(conn, 0);
    EXPECT_EQ(wire.nagle, std::vector<uint32_t>{0});
    // A release flag of 0 leaves the socket to its owner, which the wire confirms by not being
    // released.
    MsgConnDestroy(conn, 0, 0);
    EXPECT_FALSE(wire.released);
}

TEST_F(Segments, TheQueueFlushesItsConnectionsInTheOrderTheyLastSent) {
    // Stands before the queue is created, so that its times are measured on the fake clock from
    // the start.
    SysFakeClock clock;
    std::vector<std::string> order;
    Wire a, b;
    a.name = "a";
    b.name = "b";
    a.order = b.order = &order;
    MsgConn* connA = Keyed(&a);
    MsgConn* connB = Keyed(&b);
    MsgQueue* queue = MsgQueueCreate(16);
    EXPECT_TRUE(std::isinf(MsgQueueSecondsToFlush(queue)));
    MsgConnSetQueue(connA, queue);
    MsgConnSetQueue(connB, queue);
    Send(connA, 1);
    Send(connB, 1);
    // The second send moves this connection behind the other one, which is why b is written first
    // below.
    Send(connA, 1);
    // A new queue is due at once.
    EXPECT_LE(MsgQueueSecondsToFlush(queue), 0.0f);
    MsgQueueFlush(queue);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(std::isinf(MsgQueueSecondsToFlush(queue)));
    Send(connB, 1);
    // The flush above set the start of the interval, so the full 16 ms are left. After 20 ms it is
    // 16 - 20 = -4 ms, and with an interval of 100 it is 100 - 20 = 80 ms.
    EXPECT_FLOAT_EQ(MsgQueueSecondsToFlush(queue), 0.016f);
    clock.AdvanceMs(20);
    EXPECT_FLOAT_EQ(MsgQueueSecondsToFlush(queue), -0.004f);
    MsgQueueSetInterval(queue, 100);
    EXPECT_FLOAT_EQ(MsgQueueSecondsToFlush(queue), 0.080f);
    MsgConnDestroy(connB, 0, 0);   // leaves the queue
    MsgQueueFlush(queue);
    // The destroyed connection took its unsent message with it, so the flush writes nothing and
    // the log keeps its two entries.
    EXPECT_EQ(order.size(), 2u);
    MsgQueueDestroy(queue);
    // The queue went first and left the connection without one; this message only stays in the
    // buffer.
    Send(connA, 1);                // no queue any more
    MsgConnDestroy(connA, 0, 0);
}

TEST(MsgPerf, TheRateCountsTheBytesSinceTheOldestRecentSlot) {
    SysFakeClock clock;
    clock.AdvanceMs(20000);   // every slot of earlier tests is old now
    MsgPerfAdd(MSG_PERF_RECEIVED, 100);
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 0u);   // only the current slot is recent
    clock.AdvanceMs(512);
    MsgPerfAdd(MSG_PERF_RECEIVED, 1000);
    // The 100 bytes of the oldest slot mark the start and are not counted: 1000 bytes in 512 ms
    // give 1953 per second in whole numbers.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 1000u * 1000 / 512);
    clock.AdvanceMs(512);
    MsgPerfAdd(MSG_PERF_RECEIVED, 24);
    // Again without the first 100: 1000 + 24 bytes over 1024 ms are exactly 1000 per second.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 1024u * 1000 / 1024);
    clock.AdvanceMs(5000);
    // After five seconds without traffic none of the slots is recent any more, so the rate falls
    // to 0 instead of keeping its last value.
    EXPECT_EQ(MsgPerfGetRate(MSG_PERF_RECEIVED), 0u);
    // The two counters are 0 and 1, so 2 is the first number out of range.
    EXPECT_ASSERT(MsgPerfGetRate(2), "counter < arrsize(s_tables)");
}

}  // namespace
