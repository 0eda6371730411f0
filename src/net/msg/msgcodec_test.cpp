// The decoder and both encoders: round trips over the login tables and a
// channel with every field type, the wire form, cut streams, and what each
// side does with a message that breaks its definition.
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msglogin.h"
#include "net/msg/msgencode.h"
#include "testing/zv_test.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The registry is shared by the whole process, so both ends of a connection can live in one test,
// kept apart by the owner key.
constexpr uint32_t CLIENT = 0;          // owner keys
constexpr uint32_t SERVER = 0x5EE;
constexpr uint32_t ALL_TYPES_CHANNEL = 0x41;
constexpr uint32_t EDGE_CHANNEL = 0x42;

// What a receiver saw: each record cut to the size a sender passes (the
// spare struct item never carries anything).
struct Collector {
    uint8_t* buffer = nullptr;
    uint32_t bufferBytes = 0;
    // Must hold an entry for each id the side receives: Collect looks sizes up with at(), which
    // throws on a missing one.
    std::map<uint32_t, uint32_t> recordBytes;   // by id
    std::vector<Bytes> records;
    bool fingerprintsOnly = false;     // for the long loops: no copies
    std::vector<uint64_t> fingerprints;
    // The id Collect answers with 0, which makes the decoder fail; -1 matches none of the ids used
    // here.
    int refuseId = -1;
};

uint64_t Fingerprint(const uint8_t* data, size_t bytes) {
    uint64_t h = 0xCBF29CE484222325ull;   // FNV-1a
    for (size_t k = 0; k < bytes; ++k)
        h = (h ^ data[k]) * 0x100000001B3ull;
    // Mixing in the length as well sets apart records that differ only in size.
    return h ^ bytes;
}

int Collect(const void* record, void* context) {
    auto* c = static_cast<Collector*>(context);
    // The decoder is expected to hand over the very buffer it was given, which is why clearing
    // c->buffer below clears the decoder's record.
    EXPECT_EQ(record, c->buffer);
    uint32_t id;
    std::memcpy(&id, record, 4);
    auto* at = static_cast<const uint8_t*>(record);
    uint32_t bytes = c->recordBytes.at(id);
    if (c->fingerprintsOnly)
        c->fingerprints.push_back(Fingerprint(at, bytes));
    else
        c->records.emplace_back(at, at + bytes);
    // The next record must carry only what it decodes, as the sent one does;
    // no record writes beyond the size a sender passes.
    std::memset(c->buffer, 0, bytes);
    return int(id) != c->refuseId;
}

// A channel's two sides, as client and server register them.
struct Side {
    // The reference taken by Acquire; null when nothing is registered under the number and key.
    MsgChannel* channel;
    uint32_t maxRecordBytes;
    MsgTable sends;
    MsgTable receives;
};

struct Channels {
    Side loginClient, loginServer, allClient, allServer;
};

Side Acquire(uint32_t channel, uint32_t ownerKey, MsgTable sends, MsgTable receives) {
    Side side{nullptr, 0, sends, receives};
    side.channel = MsgChannelAcquire(channel, ownerKey, &side.maxRecordBytes);
    return side;
}

// Registered once for the program; never released, as a connection would.
const Channels& Registered() {
    // The lambda runs once, on first use. Each channel is registered before it is acquired,
    // because registration asserts that no connection holds the channel. The server side swaps the
    // client's two tables, so what one end sends the other can receive.
    static Channels s_channels = [] {
        MsgTable client = MsgLoginClientTable();
        MsgTable server = MsgLoginServerTable();
        MsgTable small = MsgTestingAllTypesTable(MSG_FIELD_LIMIT_SEND);
        MsgTable large = MsgTestingAllTypesTable(MSG_FIELD_LIMIT_RECV);
        MsgTestingRegister(MSG_LOGIN_CHANNEL, CLIENT, client, server, Collect);
        MsgTestingRegister(MSG_LOGIN_CHANNEL, SERVER, server, client, Collect);
        MsgTestingRegister(ALL_TYPES_CHANNEL, CLIENT, small, large, Collect);
        MsgTestingRegister(ALL_TYPES_CHANNEL, SERVER, large, small, Collect);
        Channels c;
        c.loginClient = Acquire(MSG_LOGIN_CHANNEL, CLIENT, client, server);
        c.loginServer = Acquire(MSG_LOGIN_CHANNEL, SERVER, server, client);
        c.allClient = Acquire(ALL_TYPES_CHANNEL, CLIENT, small, large);
        c.allServer = Acquire(ALL_TYPES_CHANNEL, SERVER, large, small);
        return c;
    }();
    return s_channels;
}

// Decodes a stream cut at the given offsets; false on a protocol error.
class Receiver {
public:
    explicit Receiver(const Side& side) : m_side(side) {
        // The decoder asserts that its room is at least the channel's largest record; the few
        // bytes more are allowed.
        m_record.assign(side.maxRecordBytes + 3, 0);
        // The collector keeps a bare pointer into m_record, so the vector must not be resized
        // after this.
        m_collector.buffer = m_record.data();
        m_collector.bufferBytes = uint32_t(m_record.size());
        // The sizes come from the rows this side receives, measured as a sender would, so that
        // collected records compare equal to the sent ones.
        for (uint32_t i = 0; i < side.receives.count; ++i)
            m_collector.recordBytes[side.receives.rows[i].def[0]] =
                MsgTestingSendRecordBytes(side.receives.rows[i]);
        MsgDecoderReset(&m_decoder);
    }

    bool Feed(const uint8_t* data, size_t bytes) {
        // An exact copy, so that reading past the chunk shows.
        Bytes chunk(data, data + bytes);
        return MsgDecode(&m_decoder, m_side.channel, m_record.data(), uint32_t(m_record.size()),
                         chunk.data(), uint32_t(chunk.size()), &m_collector);
    }

    // Two chunks straight from the stream, without copies.
    bool FeedCut(const Bytes& stream, size_t cut) {
        // The second call runs only when the first succeeds, and it continues from the state left
        // in m_decoder.
        const uint8_t* data = stream.data();
        return MsgDecode(&m_decoder, m_side.channel, m_record.data(), uint32_t(m_record.size()), data,
                         uint32_t(cut), &m_collector) &&
               MsgDecode(&m_decoder, m_side.channel, m_record.data(), uint32_t(m_record.size()),
                         data + cut, uint32_t(stream.size() - cut), &m_collector);
    }

    // Cuts are offsets in rising order, and n of them make n + 1 chunks. Cuts 3, 3 and 10 in a
    // stream of 12 bytes feed 3, 0, 7 and 2 bytes; equal neighbours give an empty chunk.
    bool FeedSplit(const Bytes& stream, const std::vector<size_t>& cuts) {
        size_t from = 0;
        for (size_t cut : cuts) {
            if (!Feed(stream.data() + from, cut - from))
                return false;
            from = cut;
        }
        return Feed(stream.data() + from, stream.size() - from);
    }

    // Back to the state of a new connection. Every whole message leaves the
    // record zero, so only a failed feed leaves anything behind.
    void Reset() {
        MsgDecoderReset(&m_decoder);
        m_collector.records.clear();
        m_collector.fingerprints.clear();
    }

    // True between messages: no row chosen and no part of a message pending.
    bool Idle() const { return m_decoder.row == nullptr && m_decoder.progress == 0; }
    Collector& Got() { return m_collector; }

private:
    // Held by reference, so the Side must outlive the receiver; the tests pass sides that live in
    // function-local statics.
    const Side& m_side;
    Bytes m_record;
    Collector m_collector;
    MsgDecoder m_decoder;
};

Bytes Encode(const Side& sender, const Bytes& record) {
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    uint32_t n = MsgEncodeRecord(sender.channel, uint32_t(record.size()), record.data(), out);
    return Bytes(out, out + n);
}

// Moves *random on through the fill, so repeated calls with one variable give a series of records
// that the same seed reproduces.
Bytes Fill(const MsgSendRow& row, uint64_t* random) {
    Bytes record(MsgTestingSendRecordBytes(row));
    MsgTestingFillRecord(row, random, record.data());
    return record;
}

uint32_t Load32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The dword list that says what a record says: the fields [first, last)
// at *pos; stops at a struct and returns its index.
uint32_t AddDwords(const MsgSendRow& row, const Bytes& record, uint32_t first, uint32_t* pos,
                   std::vector<uintptr_t>* out) {
    // Room of the variable blob in bytes, set by the array count that comes before it in the
    // definition.
    uint32_t varMax = 0;
    for (uint32_t i = first; i < row.count; ++i) {
        uint32_t desc = row.def[i];
        uint32_t count = MSG_FIELD_COUNT_GET(desc);
        const uint8_t* at = record.data() + *pos;
        uint32_t words = 0;
        // Values are copied into the list, but blobs and strings go in as pointers into the
        // record, which must therefore outlive the list. *pos advances by the field's full room in
        // the record, whatever part of it is used.
        switch (MSG_FIELD_TYPE_GET(desc)) {
            case MSG_FIELD_U32:
            case MSG_FIELD_WORDS1:
            case MSG_FIELD_INT:
            case MSG_FIELD_INT_X: words = 1; break;
            case MSG_FIELD_WORDS2: words = 2; break;
            case MSG_FIELD_WORDS3: words = 3; break;
            case MSG_FIELD_BLOB:
            case MSG_FIELD_BLOB_X: out->push_back(uintptr_t(at)); *pos += count; break;
            case MSG_FIELD_ARRAY_COUNT:
                words = 1;
                // The field's index is the shift from elements to bytes: at most 3 elements with
                // index 2 give 3 << 2 = 12 bytes.
                varMax = count << MSG_FIELD_INDEX_GET(desc);
                break;
            case MSG_FIELD_VARBLOB:
            case MSG_FIELD_VARBLOB_X: out->push_back(uintptr_t(at)); *pos += varMax; break;
            case MSG_FIELD_STRING: out->push_back(uintptr_t(at)); *pos += 2 * count; break;
            case MSG_FIELD_STRUCT: return i;
        }
        // An integer that travels in fewer bytes still fills a whole word of the record, so each
        // value here is 4 bytes.
        for (uint32_t k = 0; k < words; ++k, *pos += 4)
            out->push_back(Load32(record.data() + *pos));
    }
    return row.count;
}

// Builds the list form of a record: the id, the fields up to a struct, the item count, then the
// fields of each item. A record of message 3 with two items gives 3, the word, 2, and twice an
// integer and a string pointer, 7 entries in all.
std::vector<uintptr_t> ToDwords(const MsgSendRow& row, const Bytes& record) {
    std::vector<uintptr_t> out{Load32(record.data())};
    uint32_t pos = 4;
    uint32_t at = AddDwords(row, record, 1, &pos, &out);
    if (at < row.count) {
        uint32_t items = Load32(record.data() + pos);
        out.push_back(items);
        pos += 4;
        // Each item starts again at the field after the struct while pos runs on through the
        // record. Spare items beyond the count are left out, as the encoder expects no entries for
        // them.
        for (uint32_t k = 0; k < items; ++k)
            AddDwords(row, record, at + 1, &pos, &out);
    }
    return out;
}

Bytes EncodeDwords(const Side& sender, const std::vector<uintptr_t>& dwords) {
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    uint32_t n = MsgEncodeDwords(sender.channel, dwords.data(), uint32_t(dwords.size()), out);
    return Bytes(out, out + n);
}

struct Direction {
    const char* name;
    const Side* sender;
    const Side* receiver;
};

// Points into the static channels of Registered, so the pointers stay valid after the return.
std::vector<Direction> Directions() {
    const Channels& c = Registered();
    return {{"login client to server", &c.loginClient, &c.loginServer},
            {"login server to client", &c.loginServer, &c.loginClient},
            {"all types client to server", &c.allClient, &c.allServer},
            {"all types server to client", &c.allServer, &c.allClient}};
}

TEST(MsgCodec, RoundTripsEveryDefinition) {
    for (const Direction& d : Directions()) {
        ASSERT_NE(d.sender->channel, nullptr);
        ASSERT_NE(d.receiver->channel, nullptr);
        uint64_t random = 1;
        // One random series runs through all rows and rounds of a direction, so the 12 rounds of a
        // message use different contents.
        for (uint32_t r = 0; r < d.sender->sends.count; ++r) {
            const MsgSendRow& row = d.sender->sends.rows[r];
            for (int round = 0; round < 12; ++round) {
                SCOPED_TRACE(testing::Message() << d.name << ", message " << row.def[0] << ", round " << round);
                Bytes record = Fill(row, &random);
                Bytes wire = Encode(*d.sender, record);
                // The id shrinks from 4 bytes to 2 and no field grows. A string field of 20 takes
                // 40 bytes in the record and at most 2 + 19 * 2 = 40 on the wire.
                EXPECT_LE(wire.size(), record.size() - 2);
                // The same message through the other encoder must give identical bytes.
                EXPECT_EQ(EncodeDwords(*d.sender, ToDwords(row, record)), wire);

                Receiver receiver(*d.receiver);
                ASSERT_TRUE(receiver.Feed(wire.data(), wire.size()));
                // A decoder still waiting after the last byte would have read the message as
                // longer than the encoder wrote it.
                EXPECT_TRUE(receiver.Idle());
                ASSERT_EQ(receiver.Got().records.size(), 1u);
                EXPECT_EQ(receiver.Got().records[0], record);
            }
        }
    }
}

// A stream of every definition of a direction, several times over.
Bytes MakeStream(const Direction& d, uint64_t seed, int rounds, std::vector<Bytes>* records,
                 std::vector<size_t>* ends = nullptr) {
    // Appends each record to records and, when ends is given, the stream offset just behind its
    // message, so message k spans ends[k - 1] to ends[k].
    Bytes stream;
    uint64_t random = seed;
    for (int round = 0; round < rounds; ++round) {
        for (uint32_t r = 0; r < d.sender->sends.count; ++r) {
            Bytes record = Fill(d.sender->sends.rows[r], &random);
            Bytes wire = Encode(*d.sender, record);
            stream.insert(stream.end(), wire.begin(), wire.end());
            records->push_back(record);
            if (ends)
                ends->push_back(stream.size());
        }
    }
    return stream;
}

TEST(MsgCodec, AnyCutOfTheStreamDecodesTheSame) {
    for (const Direction& d : Directions()) {
        SCOPED_TRACE(d.name);
        std::vector<Bytes> sent;
        std::vector<size_t> ends;   // where each message ends in the stream
        Bytes stream = MakeStream(d, 7, 1, &sent, &ends);

        Receiver whole(*d.receiver);
        ASSERT_TRUE(whole.Feed(stream.data(), stream.size()));
        ASSERT_EQ(whole.Got().records, sent);

        // Every cut of the stream, the empty chunks at both ends among them.
        // The decoder carries nothing from one message to the next, so each
        // cut is tried on the message it falls in and the one after it.
        Receiver split(*d.receiver);
        // The loop below decodes up to two messages for each byte offset; hashes spare it copying
        // and comparing whole records.
        split.Got().fingerprintsOnly = true;
        for (size_t m = 0; m < sent.size(); ++m) {
            // Message m starts where the one before it ends. The last message has no successor, so
            // its pair is that message alone.
            size_t begin = m ? ends[m - 1] : 0;
            size_t end = m + 1 < sent.size() ? ends[m + 1] : ends[m];
            Bytes pair(stream.begin() + begin, stream.begin() + end);
            std::vector<uint64_t> expected;
            for (size_t k = m; k < std::min(m + 2, sent.size()); ++k)
                expected.push_back(Fingerprint(sent[k].data(), sent[k].size()));
            // Both bounds count: cut 0 makes the first chunk empty, and the highest cut falls
            // exactly between the two messages, or leaves the second chunk empty for the last one.
            for (size_t cut = 0; cut <= ends[m] - begin; ++cut) {
                split.Reset();
                ASSERT_TRUE(split.FeedCut(pair, cut)) << "message " << m << " cut at " << cut;
                ASSERT_EQ(split.Got().fingerprints, expected) << "message " << m << " cut at " << cut;
                ASSERT_TRUE(split.Idle());
            }
        }
        // The random cuts below reuse this receiver and compare whole records, so Collect has to
        // copy again.
        split.Got().fingerprintsOnly = false;

        // One byte at a time.
        Receiver bytewise(*d.receiver);
        for (size_t k = 0; k < stream.size(); ++k)
            ASSERT_TRUE(bytewise.Feed(&stream[k], 1)) << "byte " << k;
        EXPECT_EQ(bytewise.Got().records, sent);

        // Many random cuts through a longer stream.
        std::vector<Bytes> longSent;
        Bytes longStream = MakeStream(d, 11, 3, &longSent);
        uint64_t random = 3;
        for (int round = 0; round < 20; ++round) {
            std::vector<size_t> cuts;
            size_t at = 0;
            while (true) {
                // Steps run from 0 to 96 bytes. A step of 0 repeats the cut and feeds an empty
                // chunk.
                at += MsgTestingRandom(&random) % 97;
                // A cut exactly at the end is kept, which makes the last chunk empty.
                if (at > longStream.size())
                    break;
                cuts.push_back(at);
            }
            split.Reset();
            ASSERT_TRUE(split.FeedSplit(longStream, cuts)) << "round " << round;
            ASSERT_EQ(split.Got().records, longSent) << "round " << round;
        }
    }
}

// Small definitions with known wire forms, and the protocol errors at their
// limits.
constexpr MsgFieldDesc S20 = MsgField(MSG_FIELD_STRING, 20, 1);
// The first word of each definition is its message id; the others describe the fields in order.
// Together they cover a bare id, a string, a counted array, a struct with up to two items, and
// short integers before a blob.
const MsgDef e0[] = {0};
const MsgDef e1[] = {1, S20};
const MsgDef e2[] = {2, MsgField(MSG_FIELD_ARRAY_COUNT, 3, 2), MsgField(MSG_FIELD_VARBLOB)};
// Each item is an integer and a string of 4 units, 4 + 8 = 12 bytes in the record. The definition
// gives room for two items, which the records below always include.
const MsgDef e3[] = {3, MsgField(MSG_FIELD_U32), MsgField(MSG_FIELD_STRUCT, 2), MsgField(MSG_FIELD_INT, 2),
                     MsgField(MSG_FIELD_STRING, 4, 1)};
const MsgDef e4[] = {4, MsgField(MSG_FIELD_INT, 3), MsgField(MSG_FIELD_INT, 1), MsgField(MSG_FIELD_BLOB_X, 3),
                     MsgField(MSG_FIELD_WORDS2)};
// The number beside each definition is its length in words, the id included, so it must change
// along with the definition. Messages 0 to 4 leave id 5 as the first without a row.
const MsgSendRow s_edgeRows[] = {{e0, 1}, {e1, 2}, {e2, 3}, {e3, 5}, {e4, 5}};

struct Edge {
    Side client;
    Side server;
};

// Both ends send and receive the same table, so each edge message can be tried in either
// direction.
const Edge& EdgeChannels() {
    static Edge s_edge = [] {
        MsgTable table{s_edgeRows, 5};
        MsgTestingRegister(EDGE_CHANNEL, CLIENT, table, table, Collect);
        MsgTestingRegister(EDGE_CHANNEL, SERVER, table, table, Collect);
        return Edge{Acquire(EDGE_CHANNEL, CLIENT, table, table), Acquire(EDGE_CHANNEL, SERVER, table, table)};
    }();
    return s_edge;
}

// Writes the words from the start and leaves the rest zero. The words must fit into bytes, since
// nothing here checks it.
Bytes Record(std::initializer_list<uint32_t> words, uint32_t bytes) {
    Bytes record(bytes, 0);
    uint32_t at = 0;
    for (uint32_t w : words) {
        std::memcpy(&record[at], &w, 4);
        at += 4;
    }
    return record;
}

// Writes no terminator and relies on the zeros Record left behind the text. A text that fills its
// field therefore has none, which the test of fatal records uses.
void PutString(Bytes* record, uint32_t at, const char16_t* text) {
    for (; *text; ++text, at += 2)
        std::memcpy(&(*record)[at], text, 2);
}

TEST(MsgCodec, WireForms) {
    const Edge& edge = EdgeChannels();
    // Records have the full size of their definition, unused room included: message 1 is 4 bytes
    // of id and 20 units of 2 bytes. On the wire the id takes 2 bytes, string lengths and array
    // counts 2, the item count 1, and unused room nothing.
    struct {
        const char* name;
        Bytes record;
        Bytes wire;
    } cases[] = {
        {"id only", Record({0}, 4), {0x00, 0x00}},
        {"string", Record({1}, 4 + 40), {0x01, 0x00, 0x02, 0x00, 'h', 0x00, 0x3B, 0x04}},
        {"empty string", Record({1}, 4 + 40), {0x01, 0x00, 0x00, 0x00}},
        {"words at their maximum", Record({2, 3, 0x11, 0x22, 0x33}, 4 + 4 + 12),
         {0x02, 0x00, 0x03, 0x00, 0x11, 0, 0, 0, 0x22, 0, 0, 0, 0x33, 0, 0, 0}},
        {"no words", Record({2, 0}, 4 + 4 + 12), {0x02, 0x00, 0x00, 0x00}},
        {"no items", Record({3, 0xA1B2C3D4, 0}, 4 + 4 + 4 + 2 * 12), {0x03, 0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0x00}},
        {"two items", Record({3, 5, 2, 0x1234, 0, 0, 0x9876}, 4 + 4 + 4 + 2 * 12),
         {0x03, 0x00, 5, 0, 0, 0, 0x02, 0x34, 0x12, 0x00, 0x00, 0x76, 0x98, 0x00, 0x00}},
        {"short integers", [] {
             // The two integers occupy 3 bytes and 1 byte on the wire but a word each in the
             // record, so the values are chosen to fit: 0x00ABCDEF becomes EF CD AB.
             Bytes r = Record({4, 0x00ABCDEF, 0x7F}, 4 + 4 + 4 + 3 + 8);
             // The blob starts at 12, behind three words, and being 3 bytes long it puts the last
             // two words at 15 and 19, off any 4-byte boundary. Record writes just aligned words,
             // hence the copy.
             const uint8_t tail[] = {0x11, 0x22, 0x33, 1, 0, 0, 0, 2, 0, 0, 0};
             std::memcpy(&r[12], tail, sizeof(tail));
             return r;
         }(),
         {0x04, 0x00, 0xEF, 0xCD, 0xAB, 0x7F, 0x11, 0x22, 0x33, 1, 0, 0, 0, 2, 0, 0, 0}},
    };
    // Index 1 is the case named "string" and must stay so if cases are added. The second letter
    // needs both bytes of its unit and shows their order, 3B 04.
    PutString(&cases[1].record, 4, u"h\u043B");

    // Each case is checked both ways: the record must encode to the wire form, and the wire form
    // must decode back to the same record.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Encode(edge.client, c.record), c.wire);
        Receiver receiver(edge.server);
        ASSERT_TRUE(receiver.Feed(c.wire.data(), c.wire.size()));
        ASSERT_EQ(receiver.Got().records.size(), 1u);
        EXPECT_EQ(receiver.Got().records[0], c.record);
    }
}

TEST(MsgCodec, ProtocolErrorsOnReceive) {
    const Edge& edge = EdgeChannels();
    // The limits come in pairs, the largest allowed value and the next one. A string field of 20
    // keeps one unit for the terminator, so 19 pass and 20 fail. Several refused messages stop
    // right after the length or count, so the decoder has to fail on that number without waiting
    // for the data it announces.
    struct {
        const char* name;
        Bytes wire;
        bool ok;
    } const cases[] = {
        {"string of 19", [] { Bytes w{1, 0, 19, 0}; w.resize(4 + 38, 'a'); return w; }(), true},
        {"string of 20 in a field of 20", [] { Bytes w{1, 0, 20, 0}; w.resize(4 + 40, 'a'); return w; }(), false},
        {"string length only", {1, 0, 0xFF, 0xFF}, false},
        {"array at its maximum", [] { Bytes w{2, 0, 3, 0}; w.resize(4 + 12, 1); return w; }(), true},
        {"array one over", {2, 0, 4, 0}, false},
        {"two items", {3, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        {"three items of two", {3, 0, 0, 0, 0, 0, 3}, false},
        {"id without a row", {5, 0}, false},
        {"id beyond every row", {0xFF, 0x7F}, false},
        {"top bit of the id ignored", {0x00, 0x80, 0x01, 0x80, 0x00, 0x00}, true},
        {"handler refuses", {0x04, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver(edge.server);
        // Set for all cases but met by the last alone. Its 17 bytes are a whole, valid message 4
        // (2 + 3 + 1 + 3 + 8), so the failure comes from the handler's 0.
        receiver.Got().refuseId = 4;
        EXPECT_EQ(receiver.Feed(c.wire.data(), c.wire.size()), c.ok);
    }

    // With bit 15 set, messages 0 and 1 arrive as themselves.
    Receiver receiver(edge.server);
    // The first two bytes are message 0; then follow id 1, a length of one unit, and the letter.
    Bytes marked{0x00, 0x80, 0x01, 0x80, 0x01, 0x00, 'x', 0x00};
    ASSERT_TRUE(receiver.Feed(marked.data(), marked.size()));
    ASSERT_EQ(receiver.Got().records.size(), 2u);
    EXPECT_EQ(Load32(receiver.Got().records[0].data()), 0u);
    EXPECT_EQ(Load32(receiver.Got().records[1].data()), 1u);
    // The string starts at byte 4, directly behind the id word.
    EXPECT_EQ(receiver.Got().records[1][4], 'x');
}

// Each EXPECT_ASSERT names the text of the assertion that must fire, so a changed condition in an
// encoder needs the same change here. Calls outside EXPECT_ASSERT are the counterparts at the
// limit and must pass.
TEST(MsgCodec, RecordsThatBreakTheirDefinitionAreFatal) {
    const Edge& edge = EdgeChannels();
    uint8_t out[MSG_MAX_BUFFER_SIZE];
    auto encode = [&](const Bytes& record) {
        MsgEncodeRecord(edge.client.channel, uint32_t(record.size()), record.data(), out);
    };
    auto dwords = [&](std::vector<uintptr_t> list) {
        MsgEncodeDwords(edge.client.channel, list.data(), uint32_t(list.size()), out);
    };

    // Twenty letters fill all 40 bytes of the field, so the encoder finds no terminator inside it.
    Bytes twenty = Record({1}, 4 + 40);
    PutString(&twenty, 4, u"abcdefghijklmnopqrst");
    EXPECT_ASSERT(encode(twenty), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
    // Four elements would be 16 bytes, above the 12 the definition allows.
    EXPECT_ASSERT(encode(Record({2, 4}, 4 + 4 + 12)), "varBytes <= maxVarBytes");
    EXPECT_ASSERT(encode(Record({3, 0, 3}, 4 + 4 + 4 + 24)), "structCount <= MSG_FIELD_COUNT_GET(*cmd)");
    // One unit less and one unit more than the field of 20: a record has to be exactly as long as
    // its definition says.
    EXPECT_ASSERT(encode(Record({1}, 4 + 38)), "MsgDefErr: 1");
    EXPECT_ASSERT(encode(Record({1}, 4 + 42)), "MsgDefErr: 1");
    // A spare item is no item.
    EXPECT_ASSERT(encode(Record({3, 0, 0}, 4 + 4 + 4 + 36)), "MsgDefErr: 3");
    EXPECT_ASSERT(encode(Record({0}, 8)), "MsgDefErr: 0");
    // The edge tables have five slots, so id 9 lies beyond them and fails before a row is read.
    EXPECT_ASSERT(encode(Record({9}, 4)), "messageId < channel->m_sendMsgs.Count()");
    EXPECT_ASSERT(encode(Bytes{0, 0}), "bytes >= sizeof(dword)");
    EXPECT_ASSERT(MsgEncodeRecord(edge.client.channel, 4, nullptr, out), "data");

    const char16_t name[] = u"abcdefghijklmnopqrs";   // 19: fits
    const char16_t longName[] = u"abcdefghijklmnopqrst";
    dwords({1, uintptr_t(name)});
    EXPECT_ASSERT(dwords({1, uintptr_t(longName)}), "strLen < MSG_FIELD_COUNT_GET(*cmd)");
    const uint32_t words[3] = {1, 2, 3};
    // An array cannot have length 0, so it holds one unused entry; the count of 0 passed further
    // down is what must be refused.
    const uintptr_t none[1] = {1};
    // In list form the array is its element count followed by a pointer to the elements, 3 being
    // the most allowed.
    dwords({2, 3, uintptr_t(words)});
    EXPECT_ASSERT(dwords({2, 4, uintptr_t(words)}), "*msg <= MSG_FIELD_COUNT_GET(*cmd)");
    dwords({3, 7, 0});
    // Two complete items, each an integer and a string. The next call gives the same count but
    // only one item, so the list ends too early.
    dwords({3, 7, 2, 1, uintptr_t(u"a"), 2, uintptr_t(u"bc")});
    EXPECT_ASSERT(dwords({3, 7, 2, 1, uintptr_t(u"a")}), "MsgDefErr: 3");   // an item short
    EXPECT_ASSERT(dwords({3, 7, 0, 1}), "MsgDefErr: 3");   // a word too many
    EXPECT_ASSERT(dwords({1}), "MsgDefErr: 1");
    EXPECT_ASSERT(MsgEncodeDwords(edge.client.channel, none, 0, out), "count");
}

TEST(MsgCodec, DecoderKeepsTheRecordInsideItsRoom) {
    // A record buffer below the channel's largest record is the caller's
    // mistake, caught before any byte is written.
    const Edge& edge = EdgeChannels();
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    // Eight bytes are enough for message 0 itself, but not for message 1 with its 44. The room is
    // measured against the channel's largest record, whatever the incoming message needs.
    uint8_t small[8];
    uint8_t wire[] = {0, 0};
    // The wire bytes are a valid message 0, so nothing but the room can fail. The null context is
    // never used, as the assertion comes before any handler runs.
    EXPECT_ASSERT(MsgDecode(&decoder, edge.server.channel, small, sizeof(small), wire, 2, nullptr),
                  "recordBytes >= channel->m_maxRecordBytes");
}

}  // namespace
