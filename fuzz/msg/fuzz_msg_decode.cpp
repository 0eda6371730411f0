// The message decoder on arbitrary server streams: it never reads or writes
// outside the stream or the record, and cutting the stream into chunks
// changes nothing: the same handlers see the same records, and a protocol
// error comes at the same message, wherever the cuts fall.
//
// Input: one byte choosing the receiving side (bit 0: the login channel as
// the client receives it, or the channel with every field type at the
// client's receive limits; bit 1 with the latter: at the server's, smaller,
// limits), one byte seeding the cuts, then the stream.
#include "net/msg/msgchannel.h"
#include "net/msg/msgdecode.h"
#include "net/msg/msgdefs_testing.h"
#include "net/msg/msglogin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_msg_decode.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

constexpr uint32_t CLIENT = 0;
constexpr uint32_t SERVER = 1;
constexpr uint32_t ALL_TYPES_CHANNEL = 0x41;

struct Run {
    uint8_t* record;
    const std::map<uint32_t, uint32_t>* recordBytes;
    std::vector<uint64_t> seen;
};

int Handle(const void* record, void* context) {
    auto* run = static_cast<Run*>(context);
    Check(record == run->record);
    uint32_t id;
    std::memcpy(&id, record, 4);
    uint32_t bytes = run->recordBytes->at(id);
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t k = 0; k < bytes; ++k)
        h = (h ^ run->record[k]) * 0x100000001B3ull;
    run->seen.push_back(h);
    std::memset(run->record, 0, bytes);
    // Some records are refused, as a handler may; the refusal must come at
    // the same message however the stream is cut.
    return (h & 0x3F) != 0x3F;
}

struct Side {
    MsgChannel* channel;
    uint32_t maxRecordBytes;
    std::map<uint32_t, uint32_t> recordBytes;
};

Side MakeSide(uint32_t channel, uint32_t ownerKey, MsgTable receives) {
    Side side{};
    side.channel = MsgChannelAcquire(channel, ownerKey, &side.maxRecordBytes);
    for (uint32_t i = 0; i < receives.count; ++i)
        side.recordBytes[receives.rows[i].def[0]] = MsgTestingSendRecordBytes(receives.rows[i]);
    return side;
}

const Side* Sides() {
    static Side s_sides[3];
    static bool s_made = false;
    if (!s_made) {
        MsgTable login = MsgLoginServerTable();
        MsgTable large = MsgTestingAllTypesTable(MSG_FIELD_LIMIT_RECV);
        MsgTable small = MsgTestingAllTypesTable(MSG_FIELD_LIMIT_SEND);
        MsgTestingRegister(MSG_LOGIN_CHANNEL, CLIENT, MsgLoginClientTable(), login, Handle);
        MsgTestingRegister(ALL_TYPES_CHANNEL, CLIENT, small, large, Handle);
        MsgTestingRegister(ALL_TYPES_CHANNEL, SERVER, large, small, Handle);
        s_sides[0] = MakeSide(MSG_LOGIN_CHANNEL, CLIENT, login);
        s_sides[1] = MakeSide(ALL_TYPES_CHANNEL, CLIENT, large);
        s_sides[2] = MakeSide(ALL_TYPES_CHANNEL, SERVER, small);
        s_made = true;
    }
    return s_sides;
}

// Decodes the stream in chunks that end at the given cuts; the result, and
// what the handlers saw until the end or the first failure.
bool Decode(const Side& side, const uint8_t* data, size_t size, const std::vector<size_t>& cuts,
            std::vector<uint64_t>* seen) {
    std::vector<uint8_t> record(side.maxRecordBytes + 3, 0);
    Run run{record.data(), &side.recordBytes, {}};
    MsgDecoder decoder;
    MsgDecoderReset(&decoder);
    size_t from = 0;
    bool ok = true;
    for (size_t k = 0; k <= cuts.size() && ok; ++k) {
        size_t to = k < cuts.size() ? cuts[k] : size;
        // Each chunk on its own heap block, so reading past it shows.
        std::vector<uint8_t> chunk(data + from, data + to);
        ok = MsgDecode(&decoder, side.channel, record.data(), uint32_t(record.size()), chunk.data(),
                       uint32_t(chunk.size()), &run);
        from = to;
    }
    *seen = std::move(run.seen);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const Side* sides = Sides();
    const Side& side = !(data[0] & 1) ? sides[0] : (data[0] & 2) ? sides[2] : sides[1];
    uint64_t random = data[1];
    data += 2;
    size -= 2;

    std::vector<uint64_t> whole;
    bool wholeOk = Decode(side, data, size, {}, &whole);

    for (int round = 0; round < 3; ++round) {
        std::vector<size_t> cuts;
        size_t at = 0;
        uint32_t spread = 1 + MsgTestingRandom(&random) % 64;
        while ((at += 1 + MsgTestingRandom(&random) % spread) < size)
            cuts.push_back(at);
        std::vector<uint64_t> split;
        bool splitOk = Decode(side, data, size, cuts, &split);
        Check(splitOk == wholeOk);
        Check(split == whole);
    }
    return 0;
}
