// Decoding and encoding a stream of typical login and game messages: the
// message layer against Protocol Buffers with the same message types, each
// message framed by its id (ours) or by a length and an envelope whose one
// set field names the type (theirs). Both decoders hand every message to a
// handler that reads a field; both encoders start from ready records.
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msgencode.h"

#include "msgbench.pb.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t BENCH_CHANNEL = 0x60;
// These pick the two sides of one channel: the client side gets only receive rows and the server
// side only send rows, so records travel from SERVER to CLIENT.
constexpr uint32_t CLIENT = 0;
constexpr uint32_t SERVER = 1;
// Sets the length of the shared stream and also the items counted per benchmark iteration, so
// items per second reads as messages per second.
constexpr int STREAM_MESSAGES = 2000;

constexpr MsgFieldDesc U32 = MsgField(MSG_FIELD_U32);
// Describes a string field of the given number of characters. The mirroring record member is a
// char16_t array of the same length, as S(20) and name[20], and its last place is needed for the
// terminator.
constexpr MsgFieldDesc S(uint32_t chars) { return MsgField(MSG_FIELD_STRING, chars, 1); }

// The client's definitions and the records that mirror them.
const MsgDef s_heartbeat[] = {1, U32};
const MsgDef s_hello[] = {2, U32, U32, U32, U32};
// The array count and the blob after it are mirrored together by summaryBytes and summary[64]; the
// count says how many of the 64 bytes are in use.
const MsgDef s_character[] = {3, U32, MsgField(MSG_FIELD_BLOB, 16), U32, S(20), MsgField(MSG_FIELD_ARRAY_COUNT, 64),
                              MsgField(MSG_FIELD_VARBLOB)};
const MsgDef s_text[] = {4, U32, S(20), S(256)};
const MsgDef s_move[] = {5, MsgField(MSG_FIELD_U32, 0, 1), MsgField(MSG_FIELD_WORDS2), MsgField(MSG_FIELD_INT, 2), U32};
const MsgDef s_inventory[] = {6, U32, MsgField(MSG_FIELD_STRUCT, 16), U32, MsgField(MSG_FIELD_INT, 1),
                              MsgField(MSG_FIELD_INT, 2)};
const MsgDef s_skills[] = {7, U32, MsgField(MSG_FIELD_ARRAY_COUNT, 8, 2), MsgField(MSG_FIELD_VARBLOB)};
const MsgDef s_chat[] = {8, MsgField(MSG_FIELD_INT, 1), S(20), S(120)};

// Each record repeats its definition member by member, beginning with the message id. TheStream()
// compares only total sizes, so swapping two members of equal size would pass that check and still
// put values in the wrong fields.
struct HeartbeatRec { uint32_t id, clock; };
struct HelloRec { uint32_t id, challenge, status, variant, flags; };
struct CharacterRec { uint32_t id, trans; uint8_t key[16]; uint32_t value; char16_t name[20]; uint32_t summaryBytes; uint8_t summary[64]; };
struct TextRec { uint32_t id, value; char16_t name[20]; char16_t text[256]; };
struct MoveRec { uint32_t id, agent; float x, y; uint32_t plane, speed; };
struct ItemRec { uint32_t item, slot, quantity; };
struct InventoryRec { uint32_t id, bag, count; ItemRec items[16]; };
struct SkillsRec { uint32_t id, agent, count; uint32_t skills[8]; };
struct ChatRec { uint32_t id, channel; char16_t sender[20]; char16_t text[120]; };

// Takes the element count from the array's type, so it works on the definition arrays themselves
// and not on pointers to them. The count includes the leading id element: s_heartbeat gives 2.
#define ROW(def) MsgSendRow{def, uint32_t(sizeof(def) / sizeof(def[0]))}
// The order here is shared with s_recordSizes and s_handlers, which are matched by index. A new
// message needs an entry at the same position in all three.
const MsgSendRow s_rows[] = {ROW(s_heartbeat), ROW(s_hello), ROW(s_character), ROW(s_text),
                             ROW(s_move), ROW(s_inventory), ROW(s_skills), ROW(s_chat)};
// Indexed like s_rows. HeartbeatRec, for example, is two 32-bit members, so its definition must
// also come to 8 bytes.
const size_t s_recordSizes[] = {sizeof(HeartbeatRec), sizeof(HelloRec), sizeof(CharacterRec), sizeof(TextRec),
                                sizeof(MoveRec), sizeof(InventoryRec), sizeof(SkillsRec), sizeof(ChatRec)};

// Handlers: each reads one field, as a real one would start.
uint64_t s_sum = 0;
// The handlers add to the global s_sum, which DecodeOurs clears before a pass and reads after it.
// The field each one reads has to match the field DecodeTheirs adds for the same type, or the
// cross-check in decode() fails.
int OnHeartbeat(const void* r, void*) { s_sum += static_cast<const HeartbeatRec*>(r)->clock; return 1; }
int OnHello(const void* r, void*) { s_sum += static_cast<const HelloRec*>(r)->challenge; return 1; }
int OnCharacter(const void* r, void*) { s_sum += static_cast<const CharacterRec*>(r)->value; return 1; }
int OnText(const void* r, void*) { s_sum += static_cast<const TextRec*>(r)->value; return 1; }
int OnMove(const void* r, void*) { s_sum += static_cast<const MoveRec*>(r)->agent; return 1; }
// Adds the item count, which equals items_size() on the other side because AddMessage appends
// exactly count items to the envelope.
int OnInventory(const void* r, void*) { s_sum += static_cast<const InventoryRec*>(r)->count; return 1; }
int OnSkills(const void* r, void*) { s_sum += static_cast<const SkillsRec*>(r)->count; return 1; }
int OnChat(const void* r, void*) { s_sum += static_cast<const ChatRec*>(r)->channel; return 1; }
// TheStream() joins handler k to definition k, so this order must follow s_rows; a mismatch would
// cast a record to the wrong type.
const MsgHandler s_handlers[] = {OnHeartbeat, OnHello, OnCharacter, OnText, OnMove, OnInventory, OnSkills, OnChat};

// Holds the same messages in both forms. AddMessage appends one entry to records and one to
// envelopes, so index k is the same message in each, and both encoded streams keep that order.
struct Stream {
    std::vector<Bytes> records;                 // ours, ready to send
    std::vector<zvbench::Envelope> envelopes;   // theirs, ready to send
    Bytes ours;                                 // the encoded streams
    Bytes theirs;
    MsgChannel* receiver = nullptr;
    MsgChannel* sender = nullptr;
    // Filled in when the client side is acquired; decode() sizes its record buffer from it.
    uint32_t maxRecordBytes = 0;
};

// Advances the state behind the pointer, so the order of calls decides the content of the stream.
// Adding or moving one call changes every message after it.
uint32_t Next(uint64_t* random) { return MsgTestingRandom(random); }

// The length is drawn from minLen to maxLen inclusive: with 3 and 19 it is 3 + r % 17, so 3 to 19.
// maxLen must not be below minLen, since the divisor would then reach zero or wrap.
std::string Word(uint64_t* random, uint32_t minLen, uint32_t maxLen) {
    std::string s(minLen + Next(random) % (maxLen - minLen + 1), 'a');
    // About one character in four becomes a space. The second draw happens only for letters, so
    // the number of draws depends on the values drawn.
    for (char& c : s)
        c = char(Next(random) % 4 == 0 ? ' ' : 'a' + Next(random) % 26);
    return s;
}

// Widens each character and adds a terminator. It does not know the size of dst, so the caller
// must leave room for text.size() + 1 units: a 19-character name exactly fills name[20].
void Put(char16_t* dst, const std::string& text) {
    for (size_t k = 0; k < text.size(); ++k)
        dst[k] = char16_t(text[k]);
    dst[text.size()] = 0;
}

template <class R>
Bytes AsBytes(const R& record) {
    // Copies the record as it lies in memory, which is valid because the records are plain data
    // without pointers. The copy is a snapshot, so callers fill the record completely first.
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof(record));
}

// One message of each kind, by the weights of a busy game session: mostly
// movement and chat, some skill and inventory updates, the odd login message.
void AddMessage(Stream* s, uint64_t* random) {
    zvbench::Envelope env;
    // The thresholds below are cumulative, so each weight is the difference between neighbours: 40
    // move, 15 chat, 10 skills, 10 inventory, 10 heartbeat, and 5 each for hello, character and
    // text. In 2000 messages that is about 800 moves.
    uint32_t pick = Next(random) % 100;
    if (pick < 40) {
        // A braced list is evaluated from left to right, so the draws go to the members in a fixed
        // order. The same calls as ordinary function arguments would have no such guarantee.
        MoveRec r{5, Next(random) % 5000, float(Next(random) % 10000) / 7.0f, float(Next(random) % 10000) / 3.0f,
                  Next(random) % 4, Next(random) % 1000};
        s->records.push_back(AsBytes(r));
        auto* m = env.mutable_move();
        m->set_agent(r.agent), m->set_x(r.x), m->set_y(r.y), m->set_plane(r.plane), m->set_speed(r.speed);
    } else if (pick < 55) {
        // Clearing the record first leaves zeros behind the terminators that Put writes, so the
        // copied bytes do not depend on old stack contents.
        ChatRec r{};
        r.id = 8;
        r.channel = Next(random) % 8;
        std::string sender = Word(random, 3, 19), text = Word(random, 5, 119);
        Put(r.sender, sender);
        Put(r.text, text);
        s->records.push_back(AsBytes(r));
        // Calling the mutable accessor marks this field of the envelope as set, which is what the
        // has_ tests in DecodeTheirs look for.
        auto* m = env.mutable_chat();
        m->set_channel(r.channel), m->set_sender(sender), m->set_text(text);
    } else if (pick < 65) {
        SkillsRec r{};
        r.id = 7;
        r.agent = Next(random) % 5000;
        r.count = 8;
        auto* m = env.mutable_skills();
        m->set_agent(r.agent);
        for (uint32_t k = 0; k < r.count; ++k)
            m->add_skills(r.skills[k] = Next(random) % 3422);
        // Has to come after the loop, because AsBytes copies the record and the loop is what fills
        // in the skills.
        s->records.push_back(AsBytes(r));
    } else if (pick < 75) {
        InventoryRec r{};
        r.id = 6;
        r.bag = Next(random) % 22;
        // Gives 1 to 16 items, so the count is never zero and never passes the end of items[16].
        r.count = 1 + Next(random) % 16;
        auto* m = env.mutable_inventory();
        m->set_bag(r.bag);
        for (uint32_t k = 0; k < r.count; ++k) {
            // The item number uses the full 32-bit range, while slot and quantity stay small, so
            // their varint encodings on the Protocol Buffers side differ in length.
            r.items[k] = {Next(random), Next(random) % 20, 1 + Next(random) % 250};
            auto* item = m->add_items();
            item->set_item(r.items[k].item), item->set_slot(r.items[k].slot), item->set_quantity(r.items[k].quantity);
        }
        s->records.push_back(AsBytes(r));
    } else if (pick < 85) {
        // Setting the lowest bit keeps the clock from being zero.
        HeartbeatRec r{1, Next(random) | 1};
        s->records.push_back(AsBytes(r));
        env.mutable_heartbeat()->set_clock(r.clock);
    } else if (pick < 90) {
        HelloRec r{2, Next(random), Next(random) % 4, 0, Next(random) % 16};
        s->records.push_back(AsBytes(r));
        auto* m = env.mutable_hello();
        m->set_challenge(r.challenge), m->set_status(r.status), m->set_variant(r.variant), m->set_flags(r.flags);
    } else if (pick < 95) {
        CharacterRec r{};
        r.id = 3;
        r.trans = Next(random) % 100;
        for (uint8_t& b : r.key)
            b = uint8_t(Next(random));
        r.value = Next(random);
        std::string name = Word(random, 3, 19);
        Put(r.name, name);
        // Yields 37, 42, 47, 52 or 57 bytes, all within summary[64].
        r.summaryBytes = 37 + 5 * (Next(random) % 5);
        for (uint32_t k = 0; k < r.summaryBytes; ++k)
            r.summary[k] = uint8_t(Next(random));
        s->records.push_back(AsBytes(r));
        auto* m = env.mutable_character();
        m->set_trans(r.trans), m->set_key(r.key, 16), m->set_value(r.value), m->set_name(name);
        // The envelope gets only the bytes in use, while the record always carries the whole
        // 64-byte array together with its count.
        m->set_summary(r.summary, r.summaryBytes);
    } else {
        TextRec r{};
        r.id = 4;
        r.value = Next(random) % 10;
        std::string name = Word(random, 3, 19), text = Word(random, 10, 200);
        Put(r.name, name);
        Put(r.text, text);
        s->records.push_back(AsBytes(r));
        auto* m = env.mutable_text();
        m->set_value(r.value), m->set_name(name), m->set_text(text);
    }
    s->envelopes.push_back(env);
}

// Writes the messages back to back and returns the total length. It relies on MsgEncodeRecord
// returning the bytes it wrote, since that places the next message. The caller provides a buffer
// of Room(s) bytes.
size_t EncodeOurs(const Stream& s, uint8_t* out) {
    size_t pos = 0;
    for (const Bytes& record : s.records)
        pos += MsgEncodeRecord(s.sender, uint32_t(record.size()), record.data(), out + pos);
    return pos;
}

size_t EncodeTheirs(const Stream& s, uint8_t* out) {
    uint8_t* p = out;
    for (const zvbench::Envelope& env : s.envelopes) {
        // ByteSizeLong must run before the serialising call below: it stores the sizes of nested
        // messages, and SerializeWithCachedSizesToArray writes those stored sizes without
        // computing them again.
        uint32_t size = uint32_t(env.ByteSizeLong());
        p = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(size, p);
        p = env.SerializeWithCachedSizesToArray(p);
    }
    return size_t(p - out);
}

// Allows MSG_MAX_BUFFER_SIZE bytes for each message. Both encoders receive only a start pointer
// and no end, so their output buffer must be sized here.
size_t Room(const Stream& s) { return s.records.size() * MSG_MAX_BUFFER_SIZE; }

// Does not return, so callers need no path for going on after a failure, and no timings are
// reported for a stream that was handled wrongly.
void Fail(const char* what) {
    std::fprintf(stderr, "bench_msg: %s\n", what);
    std::exit(1);
}

const Stream& TheStream() {
    // Built on the first call and then shared by all the benchmarks here. They call this before
    // their timing loops, so the setup is not measured.
    static Stream s_stream = [] {
        Stream s;
        std::vector<MsgRecvRow> recv;
        for (size_t k = 0; k < sizeof(s_rows) / sizeof(s_rows[0]); ++k) {
            if (MsgTestingSendRecordBytes(s_rows[k]) != s_recordSizes[k])
                Fail("a record does not mirror its definition");
            recv.push_back({s_rows[k].def, s_rows[k].count, s_handlers[k]});
        }
        // Both sides are registered before either is acquired below. Each passes a null table and
        // a zero count for the direction it does not use.
        MsgChannelRegister(BENCH_CHANNEL, CLIENT, nullptr, 0, recv.data(), uint32_t(recv.size()));
        MsgChannelRegister(BENCH_CHANNEL, SERVER, s_rows, uint32_t(sizeof(s_rows) / sizeof(s_rows[0])), nullptr, 0);
        s.receiver = MsgChannelAcquire(BENCH_CHANNEL, CLIENT, &s.maxRecordBytes);
        uint32_t unused;
        s.sender = MsgChannelAcquire(BENCH_CHANNEL, SERVER, &unused);
        // A fixed seed gives the same messages in every run, so results can be compared between
        // runs.
        uint64_t random = 42;
        for (int k = 0; k < STREAM_MESSAGES; ++k)
            AddMessage(&s, &random);
        Bytes out(Room(s));
        // The buffer serves both encoders in turn. Our bytes are copied out, cut to the length
        // returned, before the next line overwrites them.
        s.ours.assign(out.begin(), out.begin() + EncodeOurs(s, out.data()));
        s.theirs.assign(out.begin(), out.begin() + EncodeTheirs(s, out.data()));
        return s;
    }();
    return s_stream;
}

enum Side { OURS, PEER };

// Decodes the whole stream in a single call with a fresh decoder. The result comes back through
// the handlers and s_sum, so the sum must be cleared first or passes would add up.
uint64_t DecodeOurs(const Stream& s, Bytes* record) {
    s_sum = 0;
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    if (!MsgDecode(&decoder, s.receiver, record->data(), uint32_t(record->size()), s.ours.data(),
                   uint32_t(s.ours.size()), nullptr))
        Fail("our stream does not decode");
    return s_sum;
}

uint64_t DecodeTheirs(const Stream& s, zvbench::Envelope* env) {
    uint64_t sum = 0;
    const uint8_t* p = s.theirs.data();
    const uint8_t* end = p + s.theirs.size();
    // Expects whole frames as EncodeTheirs writes them: a varint length, then that many bytes of
    // envelope.
    while (p < end) {
        uint32_t len = 0;
        // Each byte carries seven bits, lowest group first, and a set top bit means another
        // follows. The bytes AC 02 give 0x2C + (2 << 7) = 44 + 256 = 300.
        for (int shift = 0;; shift += 7) {
            uint8_t b = *p++;
            len |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                break;
        }
        // Parsing clears the envelope first, so reusing one object leaves no field set from the
        // message before.
        if (!env->ParseFromArray(p, int(len)))
            Fail("their stream does not decode");
        p += len;
        // The tests follow the order of the weights in AddMessage, so the most frequent type is
        // found first.
        if (env->has_move()) sum += env->move().agent();
        else if (env->has_chat()) sum += env->chat().channel();
        else if (env->has_skills()) sum += uint64_t(env->skills().skills_size());
        else if (env->has_inventory()) sum += uint64_t(env->inventory().items_size());
        else if (env->has_heartbeat()) sum += env->heartbeat().clock();
        else if (env->has_hello()) sum += env->hello().challenge();
        else if (env->has_character()) sum += env->character().value();
        else if (env->has_text()) sum += env->text().value();
    }
    return sum;
}

void decode(benchmark::State& state, Side side) {
    const Stream& s = TheStream();
    Bytes record(s.maxRecordBytes + 3);
    zvbench::Envelope env;
    // Both decoders run once before timing, whichever side is measured. Equal sums show that they
    // delivered the same values for the fields read; the other fields are not compared.
    if (DecodeOurs(s, &record) != DecodeTheirs(s, &env))
        Fail("the two decoders disagree");
    for (auto _ : state) {
        uint64_t sum = side == OURS ? DecodeOurs(s, &record) : DecodeTheirs(s, &env);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STREAM_MESSAGES);
    // Reports the encoded size of the chosen side, so speed can be read next to how compact each
    // format is.
    state.counters["stream_bytes"] = double(side == OURS ? s.ours.size() : s.theirs.size());
}

// Every iteration encodes the full stream again into the same buffer, so allocation stays outside
// the timing.
void encode(benchmark::State& state, Side side) {
    const Stream& s = TheStream();
    Bytes out(Room(s));
    for (auto _ : state) {
        size_t n = side == OURS ? EncodeOurs(s, out.data()) : EncodeTheirs(s, out.data());
        benchmark::DoNotOptimize(n);
        // Makes the compiler treat the written bytes as observed; the length alone would not keep
        // the stores alive.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * STREAM_MESSAGES);
}

}  // namespace

// The second argument becomes part of the benchmark's name, giving decode/ours and decode/peer.
BENCHMARK_CAPTURE(decode, ours, OURS);
BENCHMARK_CAPTURE(decode, peer, PEER);
BENCHMARK_CAPTURE(encode, ours, OURS);
BENCHMARK_CAPTURE(encode, peer, PEER);
