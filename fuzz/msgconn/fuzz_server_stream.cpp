// The client's receive path on arbitrary server streams in arbitrary cuts:
// it never crashes, asserts or reads outside what it was given, and cutting
// the stream differently gives the same records and fails at the same point.
//
// Input: one mode byte, one byte seeding the cuts, then the stream.
//   mode bit 0 clear: the connection is keyed already (after a completed
//     handshake); the stream is enciphered with its key first, so the bytes
//     the fuzzer writes are what the decoder reads.
//   mode bit 0 set: the connection is still in its key exchange; the stream
//     is what the server sends from the start (handshake records, then
//     whatever follows them, enciphered with the key the record carries).
#include "net/msgconn/msgconn.h"
#include "net/msgconn/msgkx.h"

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
        std::fprintf(stderr, "fuzz_server_stream.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

constexpr uint32_t LOGIN = MSG_LOGIN_CHANNEL;
const uint8_t kKey[MSG_KX_KEY_BYTES] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93, 0x23, 0x84,
                                        0x62, 0x64, 0x33, 0x83, 0x27, 0x95, 0x02, 0x88, 0x41, 0x97};

std::map<uint32_t, uint32_t>& RecordBytes() {
    static std::map<uint32_t, uint32_t> s_bytes;
    return s_bytes;
}

struct Run {
    std::vector<uint64_t> seen;
    uint32_t connects = 0;
};

int Handle(const void* record, void* context) {
    auto* run = static_cast<Run*>(context);
    uint32_t id;
    std::memcpy(&id, record, 4);
    uint32_t bytes = RecordBytes().at(id);
    auto* at = static_cast<const uint8_t*>(record);
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint32_t k = 0; k < bytes; ++k)
        h = (h ^ at[k]) * 0x100000001B3ull;
    run->seen.push_back(h);
    return (h & 0x3F) != 0x3F;
}

int OnConnect(void* context, uint32_t code) {
    auto* run = static_cast<Run*>(context);
    ++run->connects;
    Check(run->seen.empty());   // nothing is decoded before the handshake ends
    run->seen.push_back(code | 0xC0DE00000000ull);
    return code == 0;
}

void Register() {
    static bool s_done = [] {
        MsgTable client = MsgLoginClientTable();
        MsgTable server = MsgLoginServerTable();
        MsgTestingRegister(LOGIN, 0, client, server, Handle);
        for (uint32_t i = 0; i < server.count; ++i)
            RecordBytes()[server.rows[i].def[0]] = MsgTestingSendRecordBytes(server.rows[i]);
        return true;
    }();
    (void)s_done;
}

// Feeds the stream in chunks; returns how far it got (the stream's size
// when every chunk was taken).
size_t Feed(bool keyed, const uint8_t* stream, size_t bytes, uint32_t cutSeed, Run* run) {
    MsgConn* conn;
    if (keyed) {
        conn = MsgConnCreateKeyed(nullptr, nullptr, LOGIN, 0, kKey);
    } else {
        // No key-exchange block: the key material is zero, so the key the
        // stream sends is the key itself and both runs decipher alike (and no
        // exponentiation slows the fuzzer down).
        conn = MsgConnCreateWith(nullptr, nullptr, LOGIN, 0, OnConnect, 0, nullptr, MSG_KX_KEY_BYTES, kKey);
    }
    Check(conn);
    size_t at = 0;
    uint32_t x = cutSeed;
    while (at < bytes) {
        size_t step = 1;
        if (cutSeed) {
            x = x * 1103515245 + 12345;
            step = 1 + (x >> 16) % 3000;
        } else {
            step = bytes - at;
        }
        if (step > bytes - at)
            step = bytes - at;
        // An exact copy, so that a read past the chunk shows.
        std::vector<uint8_t> chunk(stream + at, stream + at + step);
        if (!MsgConnReceive(conn, chunk.data(), uint32_t(chunk.size()), run)) {
            Check(!MsgConnIsValid(conn));
            break;
        }
        at += step;
    }
    MsgConnDestroy(conn, 0, 0);
    return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    Register();
    const bool keyed = !(data[0] & 1);
    const uint32_t cutSeed = data[1];
    std::vector<uint8_t> stream(data + 2, data + size);
    if (keyed && !stream.empty()) {
        CryptKey cipher;
        Rc4Init(&cipher, kKey, MSG_KX_KEY_BYTES);
        CryptKeyProcess(&cipher, uint32_t(stream.size()), stream.data(), stream.data());
    }
    Run whole, cut;
    size_t wholeAt = Feed(keyed, stream.data(), stream.size(), 0, &whole);
    size_t cutAt = Feed(keyed, stream.data(), stream.size(), cutSeed | 1, &cut);
    Check(whole.connects == cut.connects && whole.connects <= 1);
    // The same records; a failure ends both runs at the same message.
    Check(whole.seen == cut.seen);
    Check((wholeAt == stream.size()) == (cutAt == stream.size()));
    return 0;
}
