/*
 * Builds shore chunk payloads byte by byte for tests and for the fuzzer's seeds. ShoreWriteChunk
 * writes what it is given without checking it, so that a caller can make a chunk the loader has to
 * refuse, and ShoreFuzzSeeds puts camera positions in front of such chunks.
 */
#include "engine/map/shores/shorewrite_testing.h"

#include "base/rtl/mem/array.h"
#include "engine/map/services/mapchunkid.h"
#include "engine/map/services/mschunk.h"

#include <bit>
#include <cmath>

namespace {

void Put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
// Copies the float's bits, so a NaN reaches the chunk unchanged.
void PutF(std::vector<uint8_t>* out, float v) { Put32(out, std::bit_cast<uint32_t>(v)); }

}  // namespace

std::vector<uint8_t> ShoreWriteChunk(const std::vector<ShoreWriteChain>& chains, uint32_t magic, uint32_t version,
                                     bool end) {
    std::vector<uint8_t> out;
    Put32(&out, magic);
    Put32(&out, version);
    Put32(&out, uint32_t(chains.size()));
    for (const ShoreWriteChain& c : chains) {
        Put32(&out, c.flags);
        PutF(&out, c.height);
        PutF(&out, c.opacity);
        PutF(&out, c.frequency);
        Put32(&out, uint32_t(c.points.size()));
        for (const CVector2& p : c.points) {
            PutF(&out, p.x);
            PutF(&out, p.y);
        }
        Put32(&out, c.texture);
    }
    if (end) {
        TArray<uint8_t> tag;
        MsChunkWriteTag(MAP_STAGE_BLOATED, MS_CHUNK_TAG_END, 0, nullptr, &tag);
        out.insert(out.end(), tag.Ptr(), tag.Ptr() + tag.Count());
    }
    return out;
}

std::vector<std::vector<uint8_t>> ShoreFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // The camera count goes into one byte, so a seed can take at most 255.
    const auto seed = [&](const std::vector<ShoreWriteChain>& chains, std::vector<CVector2> cameras) {
        std::vector<uint8_t> input = {uint8_t(cameras.size())};
        for (const CVector2& p : cameras) {
            PutF(&input, p.x);
            PutF(&input, p.y);
        }
        const std::vector<uint8_t> chunk = ShoreWriteChunk(chains);
        input.insert(input.end(), chunk.begin(), chunk.end());
        seeds.push_back(input);
    };
    ShoreWriteChain ring;
    ring.flags = 1;
    // Steps of 15 degrees, the last at 345, so the first point is not repeated at the end.
    for (uint32_t k = 0; k < 24; ++k) {
        const float a = float(k) * 6.2831853f / 24;
        ring.points.push_back({6000 + 2500 * std::cos(a), 6000 + 2500 * std::sin(a)});
    }
    ShoreWriteChain open;
    // A frequency of 0 gives a period of 0, so the seeds also cover a wave that stands still.
    open.frequency = 0;
    open.points = {{100, 100}, {3000, 200}, {6200, 300}, {9000, 3100}};
    seed({ring, open}, {{6000, 6000}, {100, 100}, {20000, -500}, {9000, 9000}});
    seed({open}, {{3000, 3000}});
    return seeds;
}
