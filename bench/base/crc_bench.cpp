// CRC-32 against zlib's crc32, over 64 MB as the archive checks its streams,
// and over small streams where the per-call cost shows.
#include "base/rtl/math/crc.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(64 << 20);
        std::mt19937_64 rng(11);
        for (size_t i = 0; i < d.size(); i += 8) {
            uint64_t w = rng();
            for (size_t k = 0; k < 8; ++k)
                d[i + k] = uint8_t(w >> (8 * k));
        }
        // Both sides must agree before either is timed.
        uint32_t ours = CrcCompute(0, d.data(), d.size());
        uint32_t peer = uint32_t(crc32(0, d.data(), uInt(d.size())));
        if (ours != peer) {
            std::fprintf(stderr, "CRC mismatch: ours %08X, zlib %08X\n", ours, peer);
            std::abort();
        }
        return d;
    }();
    return data;
}

struct Ours {
    uint32_t operator()(uint32_t crc, const uint8_t* p, size_t n) const { return CrcCompute(crc, p, n); }
};
struct Peer {
    uint32_t operator()(uint32_t crc, const uint8_t* p, size_t n) const {
        return uint32_t(crc32(crc, p, uInt(n)));
    }
};

// All 64 MB in one call.
template <class Side>
void BM_Crc64MB(benchmark::State& state, Side side) {
    const std::vector<uint8_t>& data = Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(side(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

// The same bytes as streams of `bytes` each, one call per stream.
template <class Side>
void BM_CrcStreams(benchmark::State& state, Side side) {
    const std::vector<uint8_t>& data = Data();
    const size_t bytes = size_t(state.range(0));
    const size_t span = 1 << 20;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t at = 0; at + bytes <= span; at += bytes)
            sum ^= side(0, data.data() + at, bytes);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(span / bytes * bytes));
}

BENCHMARK_CAPTURE(BM_Crc64MB, ours, Ours{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Crc64MB, peer, Peer{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CrcStreams, ours, Ours{})->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CrcStreams, peer, Peer{})->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
