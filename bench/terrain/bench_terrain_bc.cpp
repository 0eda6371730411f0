// The terrain's block encoders beside stb_dxt (stb_compress_dxt_block) and
// libsquish's range fit on the same blocks:
//   lightmap_bc3  256 x 256 light values into BC3 blocks (the peers get
//                 each block as RGBA with the terrain colour and 255 - v
//                 as alpha);
//   compose_bc1   three BC2 tile-texture layers merged by alpha into BC1
//                 (the peers encode the merged colours, computed once);
//   mip_bc1       2 x 2 BC1 blocks into one of the next level (the peers
//                 encode the 2 x 2 averages of the decoded sources).
// Ours does only what the terrain needs (one light channel; sources already
// block-compressed) and so does less work. Each side's RMSE against the
// values it was given, all blocks decoded by the image library, is a
// counter beside its time; a "_squish" case compares with libsquish.
#include "engine/map/terrain/trnblockenc.h"
#include "engine/gr/img/imgdxt.h"

#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb_dxt.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

enum class Side { Ours, Stb, Squish };

constexpr uint32_t BLOCKS = 4096;   // a 256 x 256 map, and as many layer sets and mip blocks
constexpr uint32_t LIGHT_SIDE = 256;
constexpr uint32_t TERRAIN_COLOR = (12u << 11) | (40u << 5) | 9u;

uint32_t Expand5(uint32_t v) { return v << 3 | v >> 2; }
uint32_t Expand6(uint32_t v) { return v << 2 | v >> 4; }

void PeerEncode(Side side, const uint8_t rgba[64], uint8_t* block, bool alpha) {
    if (side == Side::Stb)
        stb_compress_dxt_block(block, rgba, alpha ? 1 : 0, STB_DXT_NORMAL);
    else
        squish::Compress(rgba, block, (alpha ? squish::kDxt5 : squish::kDxt1) | squish::kColourRangeFit);
}

// RMSE of blocks against RGBA tiles, over the channels that count.
double Rmse(const std::vector<uint8_t>& blocks, uint32_t blockBytes, const std::vector<uint8_t>& tiles, bool alphaOnly) {
    double sum = 0;
    size_t n = 0;
    for (uint32_t b = 0; b < tiles.size() / 64; ++b) {
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, &blocks[size_t(b) * blockBytes],
                          blockBytes == 16 ? IMG_DXT_ALPHA_INTERPOLATED : IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t* want = &tiles[size_t(b) * 64 + 4 * i];
            const uint32_t got[4] = {(pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF,
                                     pixels[i] >> 24};
            for (uint32_t ch = alphaOnly ? 3 : 0; ch < (alphaOnly ? 4u : 3u); ++ch) {
                const double d = double(got[ch]) - want[ch];
                sum += d * d;
                ++n;
            }
        }
    }
    return std::sqrt(sum / double(n));
}

// Light: smooth slopes, with darker shadowed patches.
struct Light {
    std::vector<uint8_t> values;   // LIGHT_SIDE rows
    std::vector<uint8_t> tiles;    // the peers' RGBA tiles

    Light() : values(LIGHT_SIDE * LIGHT_SIDE), tiles(size_t(BLOCKS) * 64) {
        for (uint32_t y = 0; y < LIGHT_SIDE; ++y)
            for (uint32_t x = 0; x < LIGHT_SIDE; ++x) {
                double v = 150 + 60 * std::sin(x * 0.05) * std::cos(y * 0.031) + 20 * std::sin((x + y) * 0.3);
                if (std::sin(x * 0.11) + std::cos(y * 0.07) > 1.2)
                    v *= 0.45;
                values[y * LIGHT_SIDE + x] = uint8_t(std::lround(std::fmin(255, std::fmax(0, v))));
            }
        const uint32_t r = Expand5(TERRAIN_COLOR >> 11), g = Expand6((TERRAIN_COLOR >> 5) & 63),
                       b = Expand5(TERRAIN_COLOR & 31);
        for (uint32_t block = 0; block < BLOCKS; ++block)
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = (block % 64) * 4 + i % 4, y = (block / 64) * 4 + i / 4;
                uint8_t* t = &tiles[size_t(block) * 64 + 4 * i];
                t[0] = uint8_t(r);
                t[1] = uint8_t(g);
                t[2] = uint8_t(b);
                t[3] = uint8_t(255 - values[y * LIGHT_SIDE + x]);
            }
    }
};

const Light& TheLight() {
    static const Light s_light;
    return s_light;
}

void LightmapBc3(benchmark::State& state, Side side) {
    const Light& light = TheLight();
    std::vector<uint8_t> blocks(size_t(BLOCKS) * 16);
    std::vector<uint8_t> half(LIGHT_SIDE * LIGHT_SIDE / 2);   // the next level, at the same stride
    for (auto _ : state) {
        for (uint32_t block = 0; block < BLOCKS; ++block) {
            const uint32_t bx = block % 64, by = block / 64;
            if (side == Side::Ours)
                TrnEncodeLightBlock(&light.values[by * 4 * LIGHT_SIDE + bx * 4], LIGHT_SIDE, TERRAIN_COLOR * 0x10001u,
                                    &blocks[size_t(block) * 16], &half[by * 2 * LIGHT_SIDE + bx * 2]);
            else
                PeerEncode(side, &light.tiles[size_t(block) * 64], &blocks[size_t(block) * 16], true);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    state.counters["alpha rmse"] = Rmse(blocks, 16, light.tiles, true);
    state.counters["rgb rmse"] = Rmse(blocks, 16, light.tiles, false);
}

// Tile layers: a grass bottom, a rock middle fading in and out, a sand top
// on some blocks; every texel of a layer a shade of its colour.
struct Layers {
    std::vector<uint8_t> bc2;     // 3 blocks of 16 bytes per set
    std::vector<uint8_t> tiles;   // the merged colours, RGBA

    Layers() : bc2(size_t(BLOCKS) * 48), tiles(size_t(BLOCKS) * 64) {
        std::mt19937 random(47);
        const uint32_t base[3][3] = {{9, 30, 6}, {16, 32, 15}, {26, 50, 18}};
        for (uint32_t set = 0; set < BLOCKS; ++set) {
            for (uint32_t l = 0; l < 3; ++l) {
                uint8_t* block = &bc2[size_t(set) * 48 + l * 16];
                uint64_t alpha = 0;
                const uint32_t mode = l == 0 ? 3 : random() % 4;   // 0 clear, 1 ramp, 2 noise, 3 opaque
                for (uint32_t i = 0; i < 16; ++i) {
                    const uint32_t a = mode == 0 ? 0 : mode == 1 ? (i % 4) * 5 : mode == 2 ? random() % 16 : 15;
                    alpha |= uint64_t(a) << (4 * i);
                }
                for (int i = 0; i < 8; ++i)
                    block[i] = uint8_t(alpha >> (8 * i));
                const uint32_t shade = random() % 4;
                const uint32_t c0 = ((base[l][0] + shade) << 11) | ((base[l][1] + shade) << 5) | (base[l][2] + shade);
                const uint32_t c1 = ((base[l][0] - 3) << 11) | ((base[l][1] - 6) << 5) | (base[l][2] - 3);
                block[8] = uint8_t(c0);
                block[9] = uint8_t(c0 >> 8);
                block[10] = uint8_t(c1);
                block[11] = uint8_t(c1 >> 8);
                for (int i = 12; i < 16; ++i)
                    block[i] = uint8_t(random());
            }
            // The merged colours in bytes: the image library's decoding of
            // each layer, blended by alpha over the bottom.
            uint32_t decoded[3][16];
            for (uint32_t l = 0; l < 3; ++l)
                ImgDxtDecodeBlock(decoded[l], &bc2[size_t(set) * 48 + l * 16], IMG_DXT_ALPHA_EXPLICIT,
                                  IMG_DXT_COLOR_PLAIN);
            for (uint32_t i = 0; i < 16; ++i) {
                double c[3] = {double((decoded[0][i] >> 16) & 0xFF), double((decoded[0][i] >> 8) & 0xFF),
                               double(decoded[0][i] & 0xFF)};
                for (uint32_t l = 1; l < 3; ++l) {
                    const double a = (decoded[l][i] >> 24) / 255.0;
                    for (uint32_t ch = 0; ch < 3; ++ch)
                        c[ch] = a * ((decoded[l][i] >> (16 - 8 * ch)) & 0xFF) + (1 - a) * c[ch];
                }
                uint8_t* t = &tiles[size_t(set) * 64 + 4 * i];
                for (uint32_t ch = 0; ch < 3; ++ch)
                    t[ch] = uint8_t(std::lround(c[ch]));
                t[3] = 255;
            }
        }
    }
};

const Layers& TheLayers() {
    static const Layers s_layers;
    return s_layers;
}

void ComposeBc1(benchmark::State& state, Side side) {
    const Layers& layers = TheLayers();
    std::vector<uint8_t> blocks(size_t(BLOCKS) * 8);
    for (auto _ : state) {
        for (uint32_t set = 0; set < BLOCKS; ++set) {
            if (side == Side::Ours) {
                const uint8_t* three[3] = {&layers.bc2[size_t(set) * 48], &layers.bc2[size_t(set) * 48 + 16],
                                           &layers.bc2[size_t(set) * 48 + 32]};
                TrnComposeLayers(three, &blocks[size_t(set) * 8]);
            } else {
                PeerEncode(side, &layers.tiles[size_t(set) * 64], &blocks[size_t(set) * 8], false);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    state.counters["rmse"] = Rmse(blocks, 8, layers.tiles, false);
}

// A level of 128 x 128 BC1 blocks (a ground texture) to 64 x 64.
struct Mip {
    std::vector<uint8_t> source;   // 128 x 128 blocks
    std::vector<uint8_t> tiles;    // the 2 x 2 averages of the decoded source, per output block

    Mip() : source(128 * 128 * 8), tiles(size_t(BLOCKS) * 64) {
        for (uint32_t by = 0; by < 128; ++by)
            for (uint32_t bx = 0; bx < 128; ++bx) {
                uint32_t tile[16];
                for (uint32_t i = 0; i < 16; ++i) {
                    const double x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    const double v = 0.5 + 0.35 * std::sin(x * 0.07) * std::cos(y * 0.05) + 0.1 * std::sin(x * 0.9 + y);
                    tile[i] = 0xFF000000u | uint32_t(40 + 150 * v) << 16 | uint32_t(60 + 170 * v) << 8 |
                              uint32_t(20 + 90 * v);
                }
                uint32_t words[4], count;
                ImgDxtEncodeBlock(words, &count, tile, IMG_DXT_ALPHA_OPAQUE, IMG_DXT_COLOR_PLAIN);
                ImgDxtStoreWords(&source[(size_t(by) * 128 + bx) * 8], words, count);
            }
        for (uint32_t out = 0; out < BLOCKS; ++out) {
            const uint32_t ox = out % 64, oy = out / 64;
            uint32_t decoded[2][2][16];
            for (uint32_t q = 0; q < 4; ++q)
                ImgDxtDecodeBlock(decoded[q / 2][q % 2], &source[(size_t(2 * oy + q / 2) * 128 + 2 * ox + q % 2) * 8],
                                  IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = i % 4, y = i / 4;
                const uint32_t* s = decoded[y / 2][x / 2];
                const uint32_t sx = 2 * (x % 2), sy = 2 * (y % 2);
                uint8_t* t = &tiles[size_t(out) * 64 + 4 * i];
                for (uint32_t ch = 0; ch < 3; ++ch) {
                    const uint32_t shift = 16 - 8 * ch;
                    t[ch] = uint8_t((((s[4 * sy + sx] >> shift) & 0xFF) + ((s[4 * sy + sx + 1] >> shift) & 0xFF) +
                                     ((s[4 * sy + 4 + sx] >> shift) & 0xFF) + ((s[4 * sy + 5 + sx] >> shift) & 0xFF) +
                                     2) / 4);
                }
                t[3] = 255;
            }
        }
    }
};

const Mip& TheMip() {
    static const Mip s_mip;
    return s_mip;
}

void MipBc1(benchmark::State& state, Side side) {
    const Mip& mip = TheMip();
    std::vector<uint8_t> blocks(size_t(BLOCKS) * 8);
    for (auto _ : state) {
        for (uint32_t out = 0; out < BLOCKS; ++out) {
            if (side == Side::Ours)
                TrnEncodeMipBlock(&mip.source[(size_t(2 * (out / 64)) * 128 + 2 * (out % 64)) * 8], 128,
                                  &blocks[size_t(out) * 8]);
            else
                PeerEncode(side, &mip.tiles[size_t(out) * 64], &blocks[size_t(out) * 8], false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    state.counters["rmse"] = Rmse(blocks, 8, mip.tiles, false);
}

#define BC_CASE(function, name)                                                                            \
    BENCHMARK_CAPTURE(function, ours, Side::Ours)->Name(name "/ours")->Unit(benchmark::kMicrosecond);      \
    BENCHMARK_CAPTURE(function, stb, Side::Stb)->Name(name "/peer")->Unit(benchmark::kMicrosecond);        \
    BENCHMARK_CAPTURE(function, ours_sq, Side::Ours)->Name(name "_squish/ours")->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(function, squish, Side::Squish)->Name(name "_squish/peer")->Unit(benchmark::kMicrosecond);

BC_CASE(LightmapBc3, "lightmap_bc3")
BC_CASE(ComposeBc1, "compose_bc1")
BC_CASE(MipBc1, "mip_bc1")

}  // namespace
