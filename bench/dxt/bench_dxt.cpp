// The block codec side by side with stb_dxt (normal and high quality) and
// libsquish (range fit and cluster fit): "DXT1" encoding of a whole image in
// megapixels per second, with each encoder's RMSE (over red, green and blue,
// decoded by one decoder) beside it; and decoding against squish::Decompress,
// which must agree bit for bit on four-colour blocks.
//
// Ours runs through the registered blitters, as the library does; the peers
// are called block by block on tiles gathered from the same image.
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdxt.h"
#include "engine/gr/img/imgreg.h"
#include "testing/zv_bench.h"

#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SIDE = 512;
constexpr uint32_t BLOCKS = (SIDE / 4) * (SIDE / 4);

enum class Peer { StbNormal, StbHigh, SquishRange, SquishCluster };

// A picture with what textures hold: smooth shading, soft shapes, hard
// edges and a little grain.
struct Image {
    std::vector<uint32_t> argb;   // "ARGB 8888" words
    std::vector<uint8_t> rgba;    // the same pixels as R, G, B, A bytes

    Image() : argb(size_t(SIDE) * SIDE), rgba(size_t(SIDE) * SIDE * 4) {
        uint32_t seed = 7;
        for (uint32_t y = 0; y < SIDE; ++y) {
            for (uint32_t x = 0; x < SIDE; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const double fx = x / double(SIDE), fy = y / double(SIDE);
                double r = 128 + 100 * std::sin(fx * 6.1 + fy * 2.3);
                double g = 128 + 90 * std::cos(fy * 5.3 - fx * 1.7);
                double b = 110 + 80 * std::sin((fx + fy) * 9.0);
                const double dx = fx - 0.6, dy = fy - 0.4;
                if (dx * dx + dy * dy < 0.04) {   // a disc with a hard rim
                    r = 240 - 200 * (dx * dx + dy * dy) * 20;
                    g *= 0.5;
                }
                if ((x / 64 + y / 64) % 5 == 0) {   // checker tiles of flat colour
                    r = 30;
                    g = 200;
                    b = 60;
                }
                const int grain = int(seed >> 28) - 8;
                auto clamp = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                const uint32_t R = clamp(r + grain), G = clamp(g + grain), B = clamp(b + grain);
                const size_t i = size_t(y) * SIDE + x;
                argb[i] = 0xFF000000u | (R << 16) | (G << 8) | B;
                rgba[4 * i] = uint8_t(R);
                rgba[4 * i + 1] = uint8_t(G);
                rgba[4 * i + 2] = uint8_t(B);
                rgba[4 * i + 3] = 255;
            }
        }
    }
};

const Image& TheImage() {
    static const Image s_image;
    return s_image;
}

void Tile(const Image& image, uint32_t bx, uint32_t by, uint8_t tile[64]) {
    for (uint32_t y = 0; y < 4; ++y)
        std::memcpy(tile + 16 * y, &image.rgba[(size_t(by * 4 + y) * SIDE + bx * 4) * 4], 16);
}

void EncodeOurs(const Image& image, uint8_t* blocks) {
    void* dest[1] = {blocks};
    const void* source[1] = {image.argb.data()};
    ImgBltLevels(dest, nullptr, GR_FORMAT_DXT1, nullptr, source, nullptr, GR_FORMAT_ARGB8888, nullptr, {SIDE, SIDE}, 1,
                 0, nullptr);
}

void EncodePeer(const Image& image, uint8_t* blocks, Peer peer) {
    uint8_t tile[64];
    for (uint32_t by = 0; by < SIDE / 4; ++by) {
        for (uint32_t bx = 0; bx < SIDE / 4; ++bx) {
            Tile(image, bx, by, tile);
            uint8_t* block = blocks + (size_t(by) * (SIDE / 4) + bx) * 8;
            switch (peer) {
            case Peer::StbNormal:
                stb_compress_dxt_block(block, tile, 0, STB_DXT_NORMAL);
                break;
            case Peer::StbHigh:
                stb_compress_dxt_block(block, tile, 0, STB_DXT_HIGHQUAL);
                break;
            case Peer::SquishRange:
                squish::Compress(tile, block, squish::kDxt1 | squish::kColourRangeFit);
                break;
            case Peer::SquishCluster:
                squish::Compress(tile, block, squish::kDxt1 | squish::kColourClusterFit);
                break;
            }
        }
    }
}

// RMSE over red, green and blue of the blocks against the image, and of
// luma alone (the weights of the codec's colour space), every block decoded
// by our decoder. Our encoder fits in that space with luma weighted double;
// the peers fit red, green and blue alike.
struct Errors {
    double rgb, luma;
};

Errors Rmse(const Image& image, const uint8_t* blocks) {
    double sum = 0, lumaSum = 0;
    auto luma = [](uint32_t p) {
        return (13992.0 * ((p >> 16) & 0xFF) + 47053.0 * ((p >> 8) & 0xFF) + 4748.0 * (p & 0xFF)) / 65793.0;
    };
    for (uint32_t by = 0; by < SIDE / 4; ++by) {
        for (uint32_t bx = 0; bx < SIDE / 4; ++bx) {
            uint32_t pixels[16];
            ImgDxtDecodeBlock(pixels, blocks + (size_t(by) * (SIDE / 4) + bx) * 8, IMG_DXT_ALPHA_ONE_BIT,
                              IMG_DXT_COLOR_PLAIN);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t want = image.argb[size_t(by * 4 + i / 4) * SIDE + bx * 4 + i % 4];
                for (uint32_t shift = 0; shift < 24; shift += 8) {
                    const double d = double((pixels[i] >> shift) & 0xFF) - double((want >> shift) & 0xFF);
                    sum += d * d;
                }
                const double dl = luma(pixels[i]) - luma(want);
                lumaSum += dl * dl;
            }
        }
    }
    const double n = double(SIDE) * SIDE;
    return {std::sqrt(sum / (n * 3)), std::sqrt(lumaSum / n)};
}

void Encode(benchmark::State& state, bool ours, Peer peer) {
    ImgRegisterAll();
    const Image& image = TheImage();
    std::vector<uint8_t> blocks(BLOCKS * 8);
    for (auto _ : state) {
        if (ours)
            EncodeOurs(image, blocks.data());
        else
            EncodePeer(image, blocks.data(), peer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
    state.counters["Mpix/s"] = benchmark::Counter(double(state.iterations()) * SIDE * SIDE / 1e6,
                                                  benchmark::Counter::kIsRate);
    const Errors errors = Rmse(image, blocks.data());
    state.counters["rmse"] = errors.rgb;
    state.counters["luma rmse"] = errors.luma;
}

// Our blocks decoded both ways: the peer writes R, G, B, A bytes, we write
// "ARGB 8888" words.
void Decode(benchmark::State& state, bool ours) {
    ImgRegisterAll();
    const Image& image = TheImage();
    std::vector<uint8_t> blocks(BLOCKS * 8);
    EncodeOurs(image, blocks.data());
    std::vector<uint32_t> pixels(16 * BLOCKS);
    std::vector<uint8_t> rgba(64 * size_t(BLOCKS));
    for (auto _ : state) {
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            if (ours)
                ImgDxtDecodeBlock(&pixels[16 * size_t(b)], &blocks[8 * size_t(b)], IMG_DXT_ALPHA_ONE_BIT,
                                  IMG_DXT_COLOR_PLAIN);
            else
                squish::Decompress(&rgba[64 * size_t(b)], &blocks[8 * size_t(b)], squish::kDxt1);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * SIDE * SIDE);
    if (!ours)
        return;
    // Agreement with the peer on the four-colour blocks: whole blocks equal,
    // and the largest channel difference. Our palette rounds the thirds
    // ((2 c0 + c1 + 1) / 3), the peer truncates them, so entries 2 and 3 may
    // differ by one; entries 0 and 1 must match exactly.
    uint32_t fourColour = 0, equal = 0, largest = 0, endsDiffer = 0;
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        const uint8_t* block = &blocks[8 * size_t(b)];
        if ((block[0] | block[1] << 8) <= (block[2] | block[3] << 8))
            continue;
        ++fourColour;
        uint8_t peer[64];
        squish::Decompress(peer, block, squish::kDxt1);
        bool same = true;
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t p = pixels[16 * size_t(b) + i];
            const uint32_t q = (uint32_t(peer[4 * i + 3]) << 24) | (uint32_t(peer[4 * i]) << 16) |
                               (uint32_t(peer[4 * i + 1]) << 8) | peer[4 * i + 2];
            same &= p == q;
            const uint32_t index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
            endsDiffer += index < 2 && p != q;
            for (uint32_t shift = 0; shift < 32; shift += 8) {
                const int d = int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF);
                largest = std::max(largest, uint32_t(d < 0 ? -d : d));
            }
        }
        equal += same;
    }
    state.counters["four-colour blocks"] = fourColour;
    state.counters["bit-equal"] = equal;
    state.counters["largest diff"] = largest;
    state.counters["end texels differing"] = endsDiffer;
}

BENCHMARK_CAPTURE(Encode, stb_ours, true, Peer::StbNormal)->Name("dxt_encode_stb/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, stb_peer, false, Peer::StbNormal)->Name("dxt_encode_stb/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, stb_hq_ours, true, Peer::StbHigh)
    ->Name("dxt_encode_stb_highqual/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, stb_hq_peer, false, Peer::StbHigh)
    ->Name("dxt_encode_stb_highqual/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, range_ours, true, Peer::SquishRange)
    ->Name("dxt_encode_squish_range/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, range_peer, false, Peer::SquishRange)
    ->Name("dxt_encode_squish_range/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, cluster_ours, true, Peer::SquishCluster)
    ->Name("dxt_encode_squish_cluster/ours")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, cluster_peer, false, Peer::SquishCluster)
    ->Name("dxt_encode_squish_cluster/peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, ours, true)->Name("dxt_decode/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, peer, false)->Name("dxt_decode/peer")->Unit(benchmark::kMillisecond);

}  // namespace
