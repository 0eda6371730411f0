// A far chunk's colour image at its finest blend level (32 x 32 tiles of
// 8 x 8 DXT1 blocks) composed from three painted and bloated tile textures
// over patches of ground types, beside the same image made the plain way:
// each block's layers decoded by the image library, blended by alpha and
// encoded with stb_dxt or libsquish's range fit. Ours copies the blocks a
// single opaque layer covers and merges only where layers overlap partly.
// Each side's RMSE against the blended colours is a counter.
#include "engine/map/terrain/trnblockenc.h"
#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/gr/img/imgdxt.h"

#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb_dxt.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Times and scores two ways of building one DXT1 image from the same tile layers. TheChunk
// prepares the shared input on first use: ground ids, textures, 1024 tiles and the reference
// colours. ComposeChunk then either calls TrnBlendTile once per tile or runs Layers, Blend and a
// block encoder once per block. Both paths write blocks row by row across the whole chunk, so Rmse
// can compare either image with the reference block for block.
enum class Side { Ours, Stb, Squish };

constexpr uint32_t TILE_BLOCKS = 8;
constexpr uint32_t ROW_BLOCKS = CHUNK_SIZE * TILE_BLOCKS;   // 256
constexpr uint32_t BLOCKS = ROW_BLOCKS * ROW_BLOCKS;

struct Chunk {
    ITerrain::MapMgr map;
    ITerrain::TexMgr mgr;
    // Per tile its corner ids, order byte and variant, drawn once.
    struct Tile {
        uint8_t ids[4];
        uint8_t order;
        uint32_t variant;
    };
    // Row by row, so tile (x, y) sits at y * 32 + x; Layers and ComposeChunk both index on that.
    std::vector<Tile> tiles;
    std::vector<uint8_t> blended;   // RGBA per texel, block by block

    Chunk() {
        TrnMapMgrCreate(&map, {32, 32});
        const uint8_t table[3] = {0, 1, 2};
        TrnSetTileTable(&map, 3, table);
        TrnTexMgrInit(&mgr, 2, false);
        for (uint32_t k = 0; k < 3; ++k) {
            const std::vector<uint8_t> file = TrnTestTileTexture(TrnTestGround(k), 5);
            auto* record = new ITerrain::TileTexture;
            record->name = std::u16string(1, char16_t(u'a' + k));
            record->SetString(record->name.c_str());
            TArray<uint8_t> bloated;
            TrnTextureLoadBytes(record, file.data(), uint32_t(file.size()), &bloated);
            mgr.cache.hash.Add(record, record->GetHash());
            mgr.cache.table.Add(record);
        }
        // Patches of each type, as painted ground has them.
        std::mt19937 random(11);
        // Ids sit on tile corners, so 32 tiles need 33 values each way. At (0, 0) v is 0 + 1 + 0 =
        // 1, which gives id 2.
        for (uint32_t y = 0; y <= 32; ++y)
            for (uint32_t x = 0; x <= 32; ++x) {
                const float v = std::sin(float(x) * 0.31f) + std::cos(float(y) * 0.23f) + 0.4f * std::sin(float(x + y));
                map.tileIds.Cell(x, y) = uint8_t(v < -0.5f ? 0 : v < 0.7f ? 1 : 2);
            }
        // The seed comes before the draws, which then follow tile order. Each drawn variant is
        // stored, so the reference and both timed paths use the same one.
        TrnSeedTileRandom(&mgr, {0, 0});
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                Tile t;
                uint8_t types[4];
                // Ids, types and the order byte all follow this corner order, so it can't change
                // for one of them alone.
                const uint32_t at[4][2] = {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
                for (uint32_t k = 0; k < 4; ++k) {
                    t.ids[k] = map.tileIds.Cell(at[k][0], at[k][1]);
                    types[k] = TrnTileType(&map, t.ids[k]);
                }
                t.order = TrnCornerOrderByte(types);
                t.variant = TrnDrawVariant(&mgr, 0);
                tiles.push_back(t);
            }
        // The blended colours: the layers' blocks decoded and laid over the
        // lowest by their alphas.
        blended.resize(size_t(BLOCKS) * 64);
        std::vector<const uint8_t*> layerBlocks;
        // Layers reads tiles, so this pass can only run once all 1024 are in place.
        for (uint32_t block = 0; block < BLOCKS; ++block) {
            const uint8_t* three[3];
            Layers(block, three);
            uint32_t decoded[3][16];
            for (uint32_t l = 0; l < 3; ++l)
                ImgDxtDecodeBlock(decoded[l], three[l], IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
            Blend(decoded, &blended[size_t(block) * 64]);
        }
    }
    ~Chunk() {
        TrnTexMgrDestroy(&mgr);
        TrnMapMgrDestroy(&map);
    }
    // The three layer blocks of an output block (transparent for none).
    void Layers(uint32_t block, const uint8_t* three[3]) const {
        // Static because the caller keeps the pointers after the call. Read with explicit alpha, a
        // zero block has alpha 0 throughout, so Blend leaves the colour beneath unchanged.
        static const uint8_t zero[16] = {};
        // Block 2571 is bx 11, by 10. That is tile 1 * 32 + 1 = 33, and block 2 * 8 + 3 = 19
        // within the tile.
        const uint32_t bx = block % ROW_BLOCKS, by = block / ROW_BLOCKS;
        const Tile& t = tiles[(by / TILE_BLOCKS) * 32 + bx / TILE_BLOCKS];
        uint8_t types[4];
        for (uint32_t k = 0; k < 4; ++k)
            types[k] = TrnTileType(&map, t.ids[k]);
        TrnTileLayer layers[3];
        bool overflow = false;
        const uint32_t count = TrnTileLayers(t.ids, types, t.order, t.variant, false, layers, &overflow);
        const uint32_t inTile = (by % TILE_BLOCKS) * TILE_BLOCKS + bx % TILE_BLOCKS;
        for (uint32_t l = 0; l < 3; ++l) {
            if (l >= count) {
                three[l] = zero;
                continue;
            }
            const auto* set = static_cast<const uint8_t*>(
                static_cast<void* const*>(TrnTextureForId(&mgr.cache, layers[l].id)->transitionSet)[0]);
            // Each code owns 64 consecutive blocks of 16 bytes. Code 2 with inTile 19 starts at
            // byte (128 + 19) * 16 = 2352.
            three[l] = set + (size_t(layers[l].code) * 64 + inTile) * 16;
        }
    }
    // Decoded texels hold alpha in the top byte, then red, green and blue, while the output is in
    // RGBA byte order. Layer 0 is the base and its alpha is ignored; layers 1 and 2 go over it in
    // that order.
    static void Blend(const uint32_t decoded[3][16], uint8_t* rgba) {
        for (uint32_t i = 0; i < 16; ++i) {
            uint32_t c[3] = {(decoded[0][i] >> 16) & 0xFF, (decoded[0][i] >> 8) & 0xFF, decoded[0][i] & 0xFF};
            for (uint32_t l = 1; l < 3; ++l) {
                const uint32_t a = decoded[l][i] >> 24;
                // Adding 127 rounds to nearest. Alpha 128 with 200 over 101 gives (25600 + 12827 +
                // 127) / 255 = 151, where plain truncation would give 150.
                for (uint32_t ch = 0; ch < 3; ++ch)
                    c[ch] = (a * ((decoded[l][i] >> (16 - 8 * ch)) & 0xFF) + (255 - a) * c[ch] + 127) / 255;
            }
            for (uint32_t ch = 0; ch < 3; ++ch)
                rgba[4 * i + ch] = uint8_t(c[ch]);
            // Opaque, because squish's DXT1 mode turns texels of low alpha into transparent ones.
            rgba[4 * i + 3] = 255;
        }
    }
};

// Built by whichever benchmark runs first, ahead of its timed loop, then shared by the others.
const Chunk& TheChunk() {
    static const Chunk s_chunk;
    return s_chunk;
}

// Here tiles holds reference texels, 64 bytes of RGBA per block, in the same block order as the
// 8-byte DXT1 blocks. Alpha takes no part in the error.
double Rmse(const std::vector<uint8_t>& blocks, const std::vector<uint8_t>& tiles) {
    double sum = 0;
    for (uint32_t b = 0; b < BLOCKS; ++b) {
        uint32_t pixels[16];
        ImgDxtDecodeBlock(pixels, &blocks[size_t(b) * 8], IMG_DXT_ALPHA_ONE_BIT, IMG_DXT_COLOR_PLAIN);
        for (uint32_t i = 0; i < 16; ++i)
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const double d = double((pixels[i] >> (16 - 8 * ch)) & 0xFF) - tiles[size_t(b) * 64 + 4 * i + ch];
                sum += d * d;
            }
    }
    // 48 is 16 texels times 3 channels, so an error of 3 in every channel gives exactly 3.
    return std::sqrt(sum / (double(BLOCKS) * 48));
}

void ComposeChunk(benchmark::State& state, Side side) {
    Chunk& chunk = const_cast<Chunk&>(TheChunk());
    std::vector<uint8_t> image(size_t(BLOCKS) * 8);
    for (auto _ : state) {
        if (side == Side::Ours) {
            for (uint32_t t = 0; t < 1024; ++t) {
                const Chunk::Tile& tile = chunk.tiles[t];
                const uint32_t x = t % 32, y = t / 32;
                // The target is the tile's first block in the chunk-wide image, and the stride is
                // counted in blocks. Tile 33 is x 1, y 1, so it starts at byte (8 * 256 + 8) * 8 =
                // 16448.
                TrnBlendTile(&chunk.mgr, &chunk.map, 0, tile.ids, tile.order, tile.variant,
                             &image[(size_t(y * TILE_BLOCKS) * ROW_BLOCKS + x * TILE_BLOCKS) * 8], ROW_BLOCKS);
            }
        } else {
            // Finding and decoding the layers is timed along with the encoding, since TrnBlendTile
            // does its whole job inside the loop too.
            for (uint32_t block = 0; block < BLOCKS; ++block) {
                const uint8_t* three[3];
                chunk.Layers(block, three);
                uint32_t decoded[3][16];
                for (uint32_t l = 0; l < 3; ++l)
                    ImgDxtDecodeBlock(decoded[l], three[l], IMG_DXT_ALPHA_EXPLICIT, IMG_DXT_COLOR_PLAIN);
                uint8_t rgba[64];
                Chunk::Blend(decoded, rgba);
                // The 0 asks stb for no alpha block, so both encoders write 8 bytes per block.
                if (side == Side::Stb)
                    stb_compress_dxt_block(&image[size_t(block) * 8], rgba, 0, STB_DXT_NORMAL);
                else
                    squish::Compress(rgba, &image[size_t(block) * 8], squish::kDxt1 | squish::kColourRangeFit);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BLOCKS);
    // Scored after the loop, so it costs no measured time; the image holds the last iteration's
    // result.
    state.counters["rmse"] = Rmse(image, chunk.blended);
}

}  // namespace

// Our side is registered twice so that each peer has an "ours" entry under its own name prefix.
BENCHMARK_CAPTURE(ComposeChunk, ours, Side::Ours)->Name("compose_chunk/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeChunk, stb, Side::Stb)->Name("compose_chunk/peer")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeChunk, ours_sq, Side::Ours)->Name("compose_chunk_squish/ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeChunk, squish, Side::Squish)
    ->Name("compose_chunk_squish/peer")
    ->Unit(benchmark::kMillisecond);
