/*
 * Builds terrains in memory and writes them out as Stripped or Bloated payloads. TrnWriteFlat
 * gives a level terrain, and TrnWriteWorld starts from one, then fills in relief, tile ids, light
 * values and cast shadows. A TrnWriteTerrain keeps its sample grids row by row over the whole map;
 * the two payload writers regroup them into blocks of 32 x 32 samples as they go. Shadow maps are
 * stored results, so TrnWriteCastShadows has to run again after the heights or the light angle
 * change and before a payload is written.
 */
#include "engine/map/terrain/trnwrite_testing.h"

#include "engine/map/terrain/trncodecshadow.h"
#include "engine/map/terrain/trndata.h"
#include "engine/map/terrain/trnencode_testing.h"
#include "engine/map/terrain/trnshadowstore.h"
#include "engine/map/terrain/trntexmgr.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"
#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Copies the value's bytes as they lie in memory, so the width of a field is that of the
// argument's type and the byte order is the host's. Changing the type of an argument changes the
// payload's layout.
template <typename T>
void Put(TArray<uint8_t>* out, T v) {
    uint8_t bytes[sizeof v];
    std::memcpy(bytes, &v, sizeof v);
    out->Append(bytes, sizeof v);
}

size_t Samples(const TrnWriteTerrain& t) { return size_t(t.dims.x) * t.dims.y; }
TrnCoord ChunkDims(const TrnWriteTerrain& t) { return {t.dims.x / CHUNK_SIZE, t.dims.y / CHUNK_SIZE}; }

// The grid must hold dims.x * dims.y values and both sides must be multiples of 32, or samples
// would land in the wrong block. On a terrain 64 samples wide, sample (33, 2) goes to block 1,
// place 2 * 32 + 1, which is index 1089.
template <typename T>
std::vector<T> ToBlocks(const TrnWriteTerrain& t, const std::vector<T>& grid) {
    std::vector<T> blocks(grid.size());
    const uint32_t perRow = t.dims.x / CHUNK_SIZE;
    for (uint32_t y = 0; y < t.dims.y; ++y)
        for (uint32_t x = 0; x < t.dims.x; ++x)
            blocks[(size_t(y / CHUNK_SIZE) * perRow + x / CHUNK_SIZE) * 1024 + (y % CHUNK_SIZE) * CHUNK_SIZE +
                   x % CHUNK_SIZE] = grid[size_t(y) * t.dims.x + x];
    return blocks;
}

// 32 x 32-sample blocks of 256 bytes, 8 a row, sample j of a byte in bits
// 2j and 2j + 1.
std::vector<uint8_t> TwoBitBlocks(const TrnWriteTerrain& t) {
    std::vector<uint8_t> out(Samples(t) / 4, 0);
    const uint32_t perRow = t.dims.x / CHUNK_SIZE;
    for (uint32_t y = 0; y < t.dims.y; ++y)
        for (uint32_t x = 0; x < t.dims.x; ++x) {
            const size_t block = size_t(y / CHUNK_SIZE) * perRow + x / CHUNK_SIZE;
            const size_t byte = block * 256 + (y % CHUNK_SIZE) * 8 + (x % CHUNK_SIZE) / 4;
            // The bits are ORed in, which relies on the zeroed buffer. Sample (5, 1) of a block
            // goes to byte 9, bits 2 and 3; x % 4 serves for the place in the byte because a
            // block's width is a multiple of four.
            out[byte] |= uint8_t((t.twoBit[size_t(y) * t.dims.x + x] & 3) << (2 * (x % 4)));
        }
    return out;
}

// Writes for each chunk, row by row, the coded length, the coded runs and a fixed-size dark block.
// A chunk with no shadow map gets a clear one, so the number of records always matches the chunk
// count.
void PutShadows(const TrnWriteTerrain& t, TArray<uint8_t>* out) {
    const TrnCoord cd = ChunkDims(t);
    const std::vector<uint8_t> empty(TRN_SHADOW_MAP_BYTES, 0);
    std::vector<uint8_t> runs(size_t(TRN_SHADOW_ROWS) * (TRN_SHADOW_BITS + 2));
    for (uint32_t i = 0; i < cd.x * cd.y; ++i) {
        const std::vector<uint8_t>& map = i < t.shadowMaps.size() && !t.shadowMaps[i].empty() ? t.shadowMaps[i] : empty;
        // A map that is present must have the full size, since the encoder is given only a pointer
        // and the fixed dimensions.
        ASSERT(map.size() == TRN_SHADOW_MAP_BYTES);
        size_t count = 0;
        const bool coded = TrnShadowEncode(map.data(), TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_ROWS, runs.data(),
                                           runs.size(), &count);
        ASSERT(coded);
        Put(out, uint32_t(count));
        out->Append(runs.data(), count);
        // A dark block that is absent or of another size is written as zeros, which keeps the
        // record's length fixed.
        uint8_t block[TRN_SHADOW_BLOCK_BYTES] = {};
        if (i < t.darkBlocks.size() && t.darkBlocks[i].size() == TRN_SHADOW_BLOCK_BYTES)
            std::memcpy(block, t.darkBlocks[i].data(), TRN_SHADOW_BLOCK_BYTES);
        out->Append(block, TRN_SHADOW_BLOCK_BYTES);
    }
}

// TrnWriteBloated declares TRN_SHINE_BYTES before calling this, so the bytes added here must come
// to exactly that number.
void PutShine(const TrnWriteTerrain& t, TArray<uint8_t>* out) {
    out->Add(0);
    Put(out, t.shineValues.nScale);
    Put(out, t.shineValues.height);
    Put(out, t.shineValues.scale);
    Put(out, t.shineValues.strength);
}

// The coded list has to fit the 512-byte buffer. The length is taken after Align and Flush, so the
// last partly filled byte is counted and the next tag starts on a whole byte.
void PutBitList(const std::vector<uint8_t>& values, TArray<uint8_t>* out) {
    uint8_t bytes[512] = {};
    CTrnBitWriter writer(bytes, bytes + sizeof bytes);
    TrnBitListWrite(writer, values.data(), uint32_t(values.size()));
    writer.Align();
    writer.Flush();
    out->Append(bytes, size_t(writer.Ptr() - bytes));
}

std::vector<uint8_t> ToVector(const TArray<uint8_t>& a) { return std::vector<uint8_t>(a.Ptr(), a.Term()); }

}  // namespace

// Leaves the shadow maps, dark blocks and light values as the struct sets them up; PutShadows
// fills in for missing maps. Chunks {2, 1} give 64 x 32 samples, all at z and of tile id 0.
TrnWriteTerrain TrnWriteFlat(TrnCoord chunks, float z) {
    TrnWriteTerrain t;
    t.dims = {chunks.x * CHUNK_SIZE, chunks.y * CHUNK_SIZE};
    t.heights.assign(Samples(t), z);
    t.tileIds.assign(Samples(t), 0);
    t.twoBit.assign(Samples(t), 0);
    t.tileTable = {0};
    t.tileSurfaces = {4};
    return t;
}

// Returns false when the heights cannot be encoded, and then leaves *result untouched. The tags
// are all given length 0, even before data, so section sizes must follow from the header's
// dimensions or from the coded data. No intensity section is written here, unlike in the Bloated
// form.
bool TrnWriteStripped(const TrnWriteTerrain& t, std::vector<uint8_t>* result) {
    constexpr uint32_t S = MAP_STAGE_STRIP;
    const TrnCoord cd = ChunkDims(t);
    TArray<uint8_t> out;
    Put(&out, TERRAIN_DATA_SIGNATURE);
    Put(&out, TERRAIN_DATA_VERSION);
    MsChunkWriteTag(S, TRN_TAG_HEADER, 0, nullptr, &out);
    // Bits 0 to 5 hold the range, 6 and 7 a fixed 2, 8 to 15 the sample spacing, and the top two
    // bytes the chunk rows and columns less one. A 4 x 4 terrain with range 8 gives 0x03036088.
    // Each side must be 1 to 256 chunks; more rows would spill into the column byte, and a range
    // over 63 loses its high bits.
    const uint32_t packed = (t.rangeChunks & 0x3F) | 2u << 6 | uint32_t(XY_DIST) << 8 | (cd.y - 1) << 16 |
                            (cd.x - 1) << 24;
    Put(&out, packed);
    out.Add(uint8_t(t.angleStep));
    Put(&out, t.colour);
    out.Add(t.ambient);
    out.Add(t.diffuse);
    MsChunkWriteTag(S, TRN_TAG_HEIGHTS, 0, nullptr, &out);
    const std::vector<float> heights = ToBlocks(t, t.heights);
    if (!TrnHeightEncode(t.dims, heights.data(), &out))
        return false;
    MsChunkWriteTag(S, TRN_TAG_TILE_IDS, 0, nullptr, &out);
    const std::vector<uint8_t> ids = ToBlocks(t, t.tileIds);
    out.Append(ids.data(), ids.size());
    MsChunkWriteTag(S, TRN_TAG_TILE_TABLE, 0, nullptr, &out);
    PutBitList(t.tileTable, &out);
    MsChunkWriteTag(S, TRN_TAG_TILE_SURFACES, 0, nullptr, &out);
    PutBitList(t.tileSurfaces, &out);
    MsChunkWriteTag(S, TRN_TAG_TWO_BIT, 0, nullptr, &out);
    const std::vector<uint8_t> twoBit = TwoBitBlocks(t);
    out.Append(twoBit.data(), twoBit.size());
    MsChunkWriteTag(S, TRN_TAG_SHADOWS, 0, nullptr, &out);
    PutShadows(t, &out);
    if (t.shine) {
        MsChunkWriteTag(S, TRN_TAG_SHINE, 0, nullptr, &out);
        PutShine(t, &out);
    }
    MsChunkWriteTag(S, TRN_TAG_END, 0, nullptr, &out);
    *result = ToVector(out);
    return true;
}

// Lengths are declared before the data here, so each must agree with the bytes appended after it.
// Packed header values are written expanded: the range in world units, the light step as an angle,
// and ambient and diffuse as floats.
std::vector<uint8_t> TrnWriteBloated(const TrnWriteTerrain& t) {
    constexpr uint32_t B = MAP_STAGE_BLOATED;
    const uint32_t samples = uint32_t(Samples(t));
    TArray<uint8_t> out;
    Put(&out, TERRAIN_DATA_SIGNATURE);
    Put(&out, TERRAIN_DATA_VERSION);
    const float angle = TrnLightAngleOfStep(t.angleStep);
    MsChunkWriteTag(B, TRN_TAG_HEADER, TRN_BLOATED_HEADER_BYTES, nullptr, &out);
    Put(&out, t.dims.x);
    Put(&out, t.dims.y);
    // A chunk is 32 tiles of 96 units, so a range of 8 becomes 24576.
    Put(&out, float(t.rangeChunks) * 3072.0f);
    Put(&out, angle);
    Put(&out, t.colour);
    // Maps 0..255 onto 0..2, so 70 becomes about 0.55.
    Put(&out, float(t.ambient) * 2.0f / 255.0f);
    Put(&out, float(t.diffuse) * 2.0f / 255.0f);
    MsChunkWriteTag(B, TRN_TAG_HEIGHTS, samples * 4, nullptr, &out);
    const std::vector<float> heights = ToBlocks(t, t.heights);
    out.Append(reinterpret_cast<const uint8_t*>(heights.data()), heights.size() * 4);
    MsChunkWriteTag(B, TRN_TAG_TILE_IDS, samples, nullptr, &out);
    const std::vector<uint8_t> ids = ToBlocks(t, t.tileIds);
    out.Append(ids.data(), ids.size());
    for (const auto& [tag, list] : {std::pair{TRN_TAG_TILE_TABLE, &t.tileTable}, std::pair{TRN_TAG_TILE_SURFACES, &t.tileSurfaces}}) {
        MsChunkWriteTag(B, tag, uint32_t(list->size()) + 1, nullptr, &out);
        // The count is a single byte, which limits each list to 255 entries.
        out.Add(uint8_t(list->size()));
        out.Append(list->data(), list->size());
    }
    MsChunkWriteTag(B, TRN_TAG_TWO_BIT, samples / 4, nullptr, &out);
    const std::vector<uint8_t> twoBit = TwoBitBlocks(t);
    out.Append(twoBit.data(), twoBit.size());
    MsChunkWriteTag(B, TRN_TAG_INTENSITY, samples, nullptr, &out);
    // Takes the row-by-row heights, not the regrouped copy used for the height section. The light
    // direction points east and down, as z grows downward.
    TrnComputeIntensity(t.dims, {std::cos(angle), 0.0f, std::sin(angle)}, t.heights.data(), &out);
    uint32_t lengthPos = 0;
    // The size of the coded shadows is unknown until they are written, so a length of 0 goes in
    // first and its position is remembered. The patch has to come before the next tag is appended,
    // while the buffer still ends with this section.
    MsChunkWriteTag(B, TRN_TAG_SHADOWS, 0, &lengthPos, &out);
    PutShadows(t, &out);
    MsChunkPatchLength(B, lengthPos, &out);
    if (t.shine) {
        MsChunkWriteTag(B, TRN_TAG_SHINE, TRN_SHINE_BYTES, nullptr, &out);
        PutShine(t, &out);
    }
    MsChunkWriteTag(B, TRN_TAG_END, 0, nullptr, &out);
    return ToVector(out);
}

// ---------------------------------------------------------------------------
// The generated world

namespace {

// Smooth noise interpolated from a 256 x 256 lattice of random values. The seed alone decides the
// lattice, so the same seed gives the same terrain with the same standard library.
struct ValueNoise {
    std::vector<float> lattice;
    uint32_t size = 256;
    explicit ValueNoise(uint32_t seed) : lattice(size_t(256) * 256) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (float& v : lattice)
            v = unit(rng);
    }
    // The lattice repeats every 256 cells. The cast to unsigned makes negative cells wrap as well:
    // -1 reads cell 255.
    float At(int32_t x, int32_t y) const { return lattice[size_t(uint32_t(y) & 255) * 256 + (uint32_t(x) & 255)]; }
    float Sample(float x, float y) const {
        const float fx = std::floor(x), fy = std::floor(y);
        float tx = x - fx, ty = y - fy;
        // Easing the fraction makes the slope zero at each lattice line, which avoids visible
        // creases between cells; 0.25 becomes about 0.156 and 0.5 stays 0.5.
        tx = tx * tx * (3 - 2 * tx);
        ty = ty * ty * (3 - 2 * ty);
        const int32_t ix = int32_t(fx), iy = int32_t(fy);
        const float a = At(ix, iy) + (At(ix + 1, iy) - At(ix, iy)) * tx;
        const float b = At(ix, iy + 1) + (At(ix + 1, iy + 1) - At(ix, iy + 1)) * tx;
        return a + (b - a) * ty;
    }
    // About -1..1.
    float Fbm(float x, float y, uint32_t octaves, float persistence = 0.5f) const {
        float sum = 0, amp = 1, norm = 0;
        // A factor slightly off 2, with a different offset for each octave, keeps the lattice
        // lines of the octaves from falling on one another.
        for (uint32_t o = 0; o < octaves; ++o, amp *= persistence, x *= 2.03f, y *= 2.03f) {
            sum += amp * Sample(x + 17.0f * float(o), y + 31.0f * float(o));
            norm += amp;
        }
        // Dividing by the summed amplitudes makes the range independent of the octave count, and
        // 1.6 then widens it, so single values can pass 1. At least one octave is needed, or this
        // divides zero by zero.
        return sum / norm * 1.6f;
    }
};

float SmoothStep(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Heights above the water, in world units (up positive).
std::vector<float> NoiseRelief(TrnCoord dims, uint32_t seed) {
    // Each layer has its own seed, so ridge detail and valleys do not follow the base hills.
    const ValueNoise base(seed), detail(seed * 7 + 3), valleys(seed * 13 + 5);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The ridge runs between two edges; the lake lies off it.
    const float rx0 = 0.1f + 0.2f * unit(rng), ry0 = 0.75f + 0.2f * unit(rng);
    const float rx1 = 0.7f + 0.2f * unit(rng), ry1 = 0.05f + 0.2f * unit(rng);
    const float lx = 0.2f + 0.15f * unit(rng), ly = 0.2f + 0.15f * unit(rng);
    std::vector<float> h(size_t(dims.x) * dims.y);
    const float scale = 1.0f / 48.0f;
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const float u = (float(x) + 0.5f) / float(dims.x), v = (float(y) + 0.5f) / float(dims.y);
            float e = 320.0f + 420.0f * base.Fbm(float(x) * scale, float(y) * scale, 5);
            // The ridge: distance to its line, sharpened by ridged noise.
            const float dx = rx1 - rx0, dy = ry1 - ry0;
            // The nearest point on the ridge line, clamped to its ends so that the ridge stops
            // there.
            const float t = std::clamp(((u - rx0) * dx + (v - ry0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            const float px = rx0 + t * dx - u, py = ry0 + t * dy - v;
            const float d = std::sqrt(px * px + py * py);
            const float ridged = 1.0f - std::fabs(detail.Fbm(float(x) * scale * 1.5f, float(y) * scale * 1.5f, 4));
            // The height fades with the square of the distance, to about a third at 0.13 of the
            // map's width, and drops to 0.6 of full strength at both ends of the line.
            e += std::exp(-(d * d) / (0.018f)) * (900.0f + 1500.0f * ridged * ridged) * (0.6f + 0.4f * std::sin(t * 3.1416f));
            // Valleys where a second noise crosses zero.
            const float n = std::fabs(valleys.Fbm(float(x) * scale * 0.7f, float(y) * scale * 0.7f, 3));
            e -= 380.0f * (1.0f - SmoothStep(0.0f, 0.22f, n));
            // The lake basin, below the water.
            const float ld = std::sqrt((u - lx) * (u - lx) + (v - ly) * (v - ly));
            const float bowl = 1.0f - SmoothStep(0.05f, 0.16f, ld);
            // Blended last, so neither ridge nor valley can disturb the lake: within 0.05 of its
            // centre the ground is exactly -260, and beyond 0.16 it is unchanged.
            e = e * (1.0f - bowl) + (-260.0f) * bowl;
            h[size_t(y) * dims.x + x] = e;
        }
    }
    return h;
}

// Stretches the height map over the terrain with bilinear filtering; 0 becomes -300 and 65535
// becomes 2500. The map must hold w * hgt values, row by row, with both sides at least 1.
std::vector<float> MapRelief(TrnCoord dims, const std::vector<uint16_t>& map, uint32_t w, uint32_t hgt) {
    std::vector<float> h(size_t(dims.x) * dims.y);
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            // Matches centres of samples to centres of map cells. With 64 samples over 2 cells,
            // sample 0 falls at about -0.48, which the clamp below brings back to cell 0.
            const float fx = (float(x) + 0.5f) / float(dims.x) * float(w) - 0.5f;
            const float fy = (float(y) + 0.5f) / float(dims.y) * float(hgt) - 0.5f;
            const float cx = std::clamp(fx, 0.0f, float(w - 1)), cy = std::clamp(fy, 0.0f, float(hgt - 1));
            const uint32_t x0 = uint32_t(cx), y0 = uint32_t(cy);
            const uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, hgt - 1);
            const float tx = cx - float(x0), ty = cy - float(y0);
            const auto s = [&](uint32_t a, uint32_t b) { return float(map[size_t(b) * w + a]); };
            const float top = s(x0, y0) + (s(x1, y0) - s(x0, y0)) * tx;
            const float bottom = s(x0, y1) + (s(x1, y1) - s(x0, y1)) * tx;
            h[size_t(y) * dims.x + x] = -300.0f + (top + (bottom - top) * ty) / 65535.0f * 2800.0f;
        }
    }
    return h;
}

}  // namespace

// The height map is used only when it is not empty and both its sides are nonzero; otherwise the
// relief comes from the seed. The seed still decides the ground patches and two-bit values in
// either case.
TrnWriteTerrain TrnWriteWorld(TrnCoord chunks, uint32_t seed, const std::vector<uint16_t>& heightMap, uint32_t mapWidth,
                              uint32_t mapHeight) {
    TrnWriteTerrain t = TrnWriteFlat(chunks, 0.0f);
    const TrnCoord dims = t.dims;
    const std::vector<float> up = heightMap.empty() || !mapWidth || !mapHeight
                                      ? NoiseRelief(dims, seed)
                                      : MapRelief(dims, heightMap, mapWidth, mapHeight);
    const ValueNoise patches(seed * 31 + 11);
    std::mt19937 rng(seed * 101 + 7);
    enum : uint8_t { GRASS = 0, DIRT = 1, ROCK = 2, SAND = 3, SNOW = 4 };
    for (uint32_t y = 0; y < dims.y; ++y) {
        for (uint32_t x = 0; x < dims.x; ++x) {
            const size_t i = size_t(y) * dims.x + x;
            const float e = up[i];
            // The relief counts upward from the water while z grows downward, so a lake bed at
            // -260 ends up 260 greater in z than the water.
            t.heights[i] = TRN_WORLD_WATER_Z - e;
            const float ex = up[size_t(y) * dims.x + std::min(x + 1, dims.x - 1)] - up[size_t(y) * dims.x + (x ? x - 1 : 0)];
            const float ey = up[size_t(std::min(y + 1, dims.y - 1)) * dims.x + x] - up[size_t(y ? y - 1 : 0) * dims.x + x];
            // The differences span two tiles, so a rise of 144 gives 144 / 192 = 0.75. On the
            // map's border one neighbour is the sample itself, which halves the result there.
            const float slope = std::sqrt(ex * ex + ey * ey) / (2.0f * XY_DIST);
            const float patch = patches.Fbm(float(x) / 20.0f, float(y) / 20.0f, 3);
            uint8_t id = GRASS;
            // The order of the tests matters: low ground is sand even where it is steep, and a
            // steep summit stays rock because slope is tested before snow. The noise in the limits
            // makes the boundaries uneven.
            if (e < 70.0f + 25.0f * patch)
                id = SAND;
            else if (slope > 0.75f)
                id = ROCK;
            else if (e > 1500.0f + 150.0f * patch)
                id = SNOW;
            else if (slope > 0.4f || patch > 0.45f)
                id = DIRT;
            t.tileIds[i] = id;
            t.twoBit[i] = uint8_t(rng() & 3);
        }
    }
    // Types rank the layers: sand lowest, then grass, dirt, rock, snow.
    t.tileTable = {1, 2, 3, 0, 4};
    t.tileSurfaces = {1 << 2, 2 << 2, 3 << 2, 4 << 2, 5 << 2};
    t.rangeChunks = 8;
    t.angleStep = 100;
    t.colour = uint16_t(TrnTerrainColor565(120, 70, 40));
    t.ambient = 70;
    t.diffuse = 95;
    // Has to follow the heights and angleStep set above, as it reads both.
    TrnWriteCastShadows(&t);
    return t;
}

// Replaces whatever maps the terrain had with one cleared map per chunk before it looks at the
// light, so an early return leaves the terrain without shadows.
void TrnWriteCastShadows(TrnWriteTerrain* t) {
    const TrnCoord cd = ChunkDims(*t);
    t->shadowMaps.assign(size_t(cd.x) * cd.y, std::vector<uint8_t>(TRN_SHADOW_MAP_BYTES, 0));
    const float angle = TrnLightAngleOfStep(t->angleStep);
    // Near a right angle the tangent grows without bound, so a light this steep casts nothing. The
    // negated test also stops on an angle that is not a number.
    if (!(angle < 1.5f))
        return;
    // The light comes from the west (it travels east and down): a bit is in
    // shadow when the heights west of it rise above the ray back to the
    // light. One sweep per row of bits keeps the lowest ray height.
    const float rise = XY_DIST * std::tan(angle) / 8.0f;
    // One tile of 8 bits on each side, so the sweep covers the rim of the outermost maps too.
    const int32_t border = 8;
    const int32_t cols = int32_t(t->dims.x) * 8 + 2 * border, rows = int32_t(t->dims.y) * 8 + 2 * border;
    // Bilinear height at a position in samples. Clamping gives the border bits outside the terrain
    // the height of its nearest edge.
    const auto height = [&](float sx, float sy) {
        const float cx = std::clamp(sx, 0.0f, float(t->dims.x - 1)), cy = std::clamp(sy, 0.0f, float(t->dims.y - 1));
        const uint32_t x0 = uint32_t(cx), y0 = uint32_t(cy);
        const uint32_t x1 = std::min(x0 + 1, t->dims.x - 1), y1 = std::min(y0 + 1, t->dims.y - 1);
        const float tx = cx - float(x0), ty = cy - float(y0);
        const auto s = [&](uint32_t a, uint32_t b) { return t->heights[size_t(b) * t->dims.x + a]; };
        const float top = s(x0, y0) + (s(x1, y0) - s(x0, y0)) * tx;
        const float bottom = s(x0, y1) + (s(x1, y1) - s(x0, y1)) * tx;
        return top + (bottom - top) * ty;
    };
    for (int32_t r = 0; r < rows; ++r) {
        const float sy = (float(r - border) + 0.5f) / 8.0f;
        // Starts at infinity so that the first bit of a row, with nothing west of it, is never in
        // shadow.
        float lowest = INFINITY;
        for (int32_t c = 0; c < cols; ++c) {
            const float sx = (float(c - border) + 0.5f) / 8.0f;
            const float z = height(sx, sy);
            const bool shadowed = lowest < z - 2.0f;
            lowest = std::min(lowest + rise, z);
            if (!shadowed)
                continue;
            // Every chunk whose map (its tiles and a tile round them) holds
            // this bit.
            for (int32_t cy = std::max(0, (r - 2 * border) / 256); cy <= std::min(int32_t(cd.y) - 1, r / 256); ++cy) {
                // Neighbouring maps overlap by two tiles: column 260 is bit 260 of chunk 0 and bit
                // 4 of chunk 1, and both must be set for the maps to agree along the seam.
                for (int32_t cx = std::max(0, (c - 2 * border) / 256); cx <= std::min(int32_t(cd.x) - 1, c / 256);
                     ++cx) {
                    const int32_t lc = c - cx * 256, lr = r - cy * 256;
                    if (lc < 0 || lr < 0 || lc >= int32_t(TRN_SHADOW_BITS) || lr >= int32_t(TRN_SHADOW_ROWS))
                        continue;
                    std::vector<uint8_t>& map = t->shadowMaps[size_t(cy) * cd.x + cx];
                    // The leftmost bit is the highest of its byte: bit 260 is mask 0x08 of byte
                    // 32.
                    map[size_t(lr) * TRN_SHADOW_STRIDE + lc / 8] |= uint8_t(0x80 >> (lc % 8));
                }
            }
        }
    }
}
