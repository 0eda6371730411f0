// The message connection's cipher and key exchange against OpenSSL: RC4 over
// a message stream in the connection's 1460-byte segments, and a whole key
// exchange (the client's two exponentiations and the server's one) against
// the same three with BN_mod_exp.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "net/msgconn/msgconn.h"
#include "net/msgconn/msgkx.h"

#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rc4.h>

#include <cstring>
#include <vector>

namespace {

enum Side { OURS, PEER };

// This is 4,194,304 bytes. In 1460-byte segments that makes 2872 full ones and a last one of 1184
// bytes.
constexpr size_t STREAM_BYTES = 4 << 20;

const std::vector<uint8_t>& StreamBytes() {
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(STREAM_BYTES);
        uint32_t x = 99;
        for (uint8_t& b : d) {
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top byte
            // is used because the low bits of such a generator repeat after short periods.
            x = x * 1103515245 + 12345;
            b = uint8_t(x >> 24);
        }
        return d;
    }();
    return data;
}

void rc4_stream(benchmark::State& state, Side side) {
    const std::vector<uint8_t>& in = StreamBytes();
    std::vector<uint8_t> out(in.size());
    const uint8_t key[MSG_KX_KEY_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Both key schedules are set up once, outside the loop. RC4 carries its state from call to
    // call, so later segments and iterations continue the keystream and only the processing is
    // timed.
    CryptKey ours;
    Rc4Init(&ours, key, sizeof key);
    RC4_KEY peer;
    RC4_set_key(&peer, sizeof key, key);
    for (auto _ : state) {
        for (size_t at = 0; at < in.size(); at += MSGCONN_SEND_BUFFER_BYTES) {
            // Shortens the last segment to what is left, so neither buffer is overrun when the
            // stream is not a multiple of the segment size.
            size_t n = std::min<size_t>(MSGCONN_SEND_BUFFER_BYTES, in.size() - at);
            if (side == OURS)
                CryptKeyProcess(&ours, uint32_t(n), in.data() + at, out.data() + at);
            else
                RC4(&peer, n, in.data() + at, out.data() + at);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

// A fixed secret for the server's side; its value does not change the work.
const uint8_t kSecret[MSG_KX_NUMBER_BYTES] = {
    0x11, 0x7c, 0x29, 0xe5, 0x3b, 0x80, 0x44, 0x1f, 0x92, 0x6d, 0xa1, 0x58, 0xc3, 0x07, 0xfe, 0x4a,
    0x25, 0xb9, 0x6e, 0xd0, 0x13, 0x8f, 0x71, 0x2c, 0xe8, 0x5a, 0x9d, 0x36, 0x0b, 0xc4, 0x67, 0xf1,
    0x4e, 0x1a, 0xb3, 0x85, 0x2f, 0xd6, 0x79, 0x0c, 0xa8, 0x53, 0xee, 0x31, 0x96, 0x6b, 0x0d, 0xc0,
    0x57, 0x24, 0xfa, 0x8b, 0x3e, 0xd1, 0x62, 0x19, 0xb4, 0x4d, 0x80, 0x2b, 0xe7, 0x5c, 0x91, 0x46};

// The null argument makes OpenSSL allocate the number, so the caller owns the result and must
// release it with BN_free.
BIGNUM* FromLittleEndian(const uint8_t* bytes, size_t n) { return BN_lebin2bn(bytes, int(n), nullptr); }

void handshake(benchmark::State& state, Side side) {
    uint32_t blockBytes;
    auto* block = static_cast<const uint8_t*>(MsgGetKeyExchangeParams(&blockBytes));
    const uint8_t seed[MSG_KX_KEY_BYTES] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    const uint8_t key[MSG_KX_KEY_BYTES] = {};
    if (side == OURS) {
        uint8_t material[MSG_KX_KEY_BYTES], client[MSG_KX_CLIENT_RECORD_MAX], answer[MSG_KX_KEY_RECORD_BYTES];
        for (auto _ : state) {
            uint32_t n = MsgKxClient(blockBytes, block, seed, material, client);
            // The server is given the client's record without its first two bytes, hence both
            // client + 2 and n - 2. The server step needs the output of the client step, so the
            // two run in this order.
            bool ok = MsgKxServerAccept(blockBytes, block, sizeof kSecret, kSecret, n - 2, client + 2, key, answer);
            benchmark::DoNotOptimize(ok);
        }
    } else {
        BN_CTX* ctx = BN_CTX_new();
        // The numbers are read after the first 8 bytes of the block: the modulus p, then s, each
        // MSG_KX_NUMBER_BYTES long and little-endian.
        BIGNUM* p = FromLittleEndian(block + 8, MSG_KX_NUMBER_BYTES);
        BIGNUM* s = FromLittleEndian(block + 8 + MSG_KX_NUMBER_BYTES, MSG_KX_NUMBER_BYTES);
        BIGNUM* g = BN_new();
        BN_set_word(g, 2);
        BIGNUM* secret = FromLittleEndian(kSecret, sizeof kSecret);
        // The results are allocated before the loop and reused, so creating them is not part of
        // the timing.
        BIGNUM *x = BN_new(), *k = BN_new(), *c = BN_new(), *server = BN_new();
        uint8_t material[MSG_KX_NUMBER_BYTES];
        for (auto _ : state) {
            // A fresh exponent is drawn in each iteration, so the random generator's cost is
            // included. TOP_ANY leaves the top bit free, so the number may be shorter than 512
            // bits.
            BN_rand(x, 512, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
            // The client computes k = s^x and c = 2^x, and the server c^secret, all modulo p. The
            // third needs c from the second. The loop measures this work and does not compare k
            // with server.
            BN_mod_exp(k, s, x, p, ctx);
            BN_mod_exp(c, g, x, p, ctx);
            BN_mod_exp(server, c, secret, p, ctx);
            // Pads to the full width, so a result with leading zero bytes still fills the whole
            // buffer.
            BN_bn2lebinpad(k, material, sizeof material);
            benchmark::DoNotOptimize(material);
        }
        BN_free(x), BN_free(k), BN_free(c), BN_free(server), BN_free(secret), BN_free(g), BN_free(s), BN_free(p);
        BN_CTX_free(ctx);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK_CAPTURE(rc4_stream, ours, OURS)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rc4_stream, peer, PEER)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(handshake, ours, OURS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(handshake, peer, PEER)->Unit(benchmark::kMicrosecond);
