/*
 * Builds the inputs of the map's fuzz targets from what the payload writers produce. The seed
 * functions return lists of byte strings: sub-records behind a selector byte, Bloated and Stripped
 * map images, and payloads of single chunks. MapFuzzFullWorld makes the large image and
 * MapFuzzWriteWorldFiles the files it names, both from the same file id, seed and chunk count, so
 * these must stay in step. MapSeedsLoad converts that image through Bloat, which is why the files
 * have to be written before it is called.
 */
#include "engine/map/testing/mapseeds_testing.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/map/cubemap/cubemapwrite_testing.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occwrite_testing.h"
#include "engine/map/sound/mapsoundwrite_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mschunk.h"

#include <algorithm>
#include <cmath>

namespace {

// The payload starts at byte 1 unchanged, so an empty one still gives an input of one byte.
MapBytes WithSelector(uint8_t selector, const MapBytes& payload) {
    // Sized once and copied: GCC 12's optimiser misreads an insert after a
    // one-element list as writing past the list (a -Warray-bounds error).
    MapBytes input(payload.size() + 1);
    input[0] = selector;
    std::copy(payload.begin(), payload.end(), input.begin() + 1);
    return input;
}

MapBytes Records(uint32_t stage) {
    TArray<uint8_t> buffer;
    uint32_t lengthPos = 0;
    // The Strip stage carries no length here, so a null position is passed and nothing is patched
    // later. In the other stages the length is known only once the body is appended, and
    // MsChunkPatchLength then fills it in at the remembered position.
    MsChunkWriteTag(stage, 3, 0, stage == MAP_STAGE_STRIP ? nullptr : &lengthPos, &buffer);
    const uint8_t body[] = {1, 2, 3, 4};
    buffer.Append(body, 4);
    if (stage != MAP_STAGE_STRIP)
        MsChunkPatchLength(stage, lengthPos, &buffer);
    // A record without a body follows the one with four bytes, then the end tag closes the list.
    MsChunkWriteTag(stage, 1, 0, nullptr, &buffer);
    MsChunkWriteTag(stage, MS_CHUNK_TAG_END, 0, nullptr, &buffer);
    return MapBytes(buffer.Ptr(), buffer.Term());
}

MapBytes PathList() {
    // Each name ends with a null and one more null closes the list. MapPathWrite receives only a
    // pointer, so the end has to be found from these nulls and not from the string's size.
    std::u16string list = std::u16string(u"Textures\\Rock.dds") + u'\0' + MapArchiveName(0x4321) + u'\0' + u'\0';
    TArray<uint8_t> buffer;
    MapPathWrite(list.c_str(), &buffer);
    return MapBytes(buffer.Ptr(), buffer.Term());
}

// Converts a Stripped image to Bloated under the archive name of fileId, which must be the id the
// image was written for, since the map parameters are scrambled for that name. A failed conversion
// gives an empty seed.
MapBytes Bloat(const MapBytes& stripped, uint32_t fileId) {
    std::u16string name = MapArchiveName(fileId);
    TArray<uint8_t> out;
    MsProgress progress;
    if (!MapConvert(name.c_str(), uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                    &progress, &out, nullptr, nullptr))
        return {};
    return MapBytes(out.Ptr(), out.Term());
}

// Occluder tops over a generated terrain of n x n chunks: its ridges
// raised by a prop's height, records for two chunks in three.
std::vector<MapWriteVisChunk> RidgeTops(uint32_t n, uint32_t seed) {
    const TrnWriteTerrain world = TrnWriteWorld({n, n}, seed);
    std::vector<MapWriteVisChunk> chunks(n * n);
    for (uint32_t cy = 0; cy < n; ++cy)
        for (uint32_t cx = 0; cx < n; ++cx) {
            // A skipped chunk keeps its default value with no cells. The seed shifts the pattern:
            // seed 3 skips chunk (0, 0), seed 11 keeps it and skips (1, 0).
            if ((cx + cy + seed) % 3 == 0)
                continue;
            MapWriteVisChunk& chunk = chunks[cy * n + cx];
            float low = 0, high = -1e30f;
            std::vector<float> tops(256);
            for (uint32_t k = 0; k < 256; ++k) {
                // Takes every second sample of the chunk's 32 x 32, giving 16 x 16 cells: k = 17
                // is column 1, row 1 and reads the sample at offset (2, 2).
                const uint32_t x = cx * 32 + (k % 16) * 2, y = cy * 32 + (k / 16) * 2;
                // Subtracting raises the top, because z points down; the smallest value is
                // therefore the highest point.
                tops[k] = world.heights[size_t(y) * world.dims.x + x] - 400.0f;
                low = std::fmin(low, tops[k]);
                high = std::fmax(high, tops[k]);
            }
            chunk.base = high;
            // Base is the lowest top and the scale is negative, so steps count upwards from it.
            // With high -400 and low -910 the scale is -2: a top at -850 is step 225 and is kept,
            // one at -700 is step 150 and becomes 0. When all tops are equal and below zero the
            // scale is 0, and the test below avoids dividing by it.
            chunk.scale = (low - high) / 255.0f;
            chunk.cells.resize(256);
            for (uint32_t k = 0; k < 256; ++k) {
                // Steps on the chunk's ridges only: the rest are 0 (no
                // occluder), which the run codes shorten.
                const float step = chunk.scale < 0 ? (tops[k] - high) / chunk.scale : 0.0f;
                // The limit of 255 guards the conversion to a byte against a quotient that
                // rounding pushed just above it.
                chunk.cells[k] = step > 200 ? uint8_t(std::fmin(step, 255.0f)) : 0;
            }
        }
    return chunks;
}

// The full world: 4 x 4 chunks, as the viewers and tests fly over.
constexpr uint32_t FULL_WORLD_SEED = 1, FULL_WORLD_CHUNKS = 4;

bool WriteFile(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, 0, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}

}  // namespace

MapBytes MapFuzzFullWorld() {
    // The list is only filled to satisfy the writer and is dropped; MapFuzzWriteWorldFiles
    // generates the same world again to store it.
    std::vector<PropsWorldFile> files;
    const MapBytes world = MapWriteWorldWithProps(MAP_FUZZ_FILE_ID, FULL_WORLD_SEED, FULL_WORLD_CHUNKS, &files);
    CMapBuilder builder;
    for (const MapChunkView& chunk : MapReadChunks(world))
        builder.SetChunk(chunk.id, chunk.bytes);
    builder.SetData(MAP_CHUNK_VISDATA, MAP_STAGE_STRIP,
                    MapWriteVisDataPayload(300, FULL_WORLD_CHUNKS, FULL_WORLD_CHUNKS,
                                           RidgeTops(FULL_WORLD_CHUNKS, FULL_WORLD_SEED)));
    // The outside library's mesh is copied unread; the library is absent.
    builder.SetData(MAP_CHUNK_PATHENGINE, MAP_STAGE_STRIP, MapBytes{'t', 'o', 'k', 0, 1, 2, 3});
    return builder.Image();
}

bool MapFuzzWriteWorldFiles() {
    std::vector<PropsWorldFile> files;
    MapWriteWorldWithProps(MAP_FUZZ_FILE_ID, FULL_WORLD_SEED, FULL_WORLD_CHUNKS, &files);
    for (PropsWorldFile& file : MapWriteWorldWaterFiles(MAP_FUZZ_FILE_ID, FULL_WORLD_SEED))
        files.push_back(std::move(file));
    // Ground k is stored under the id k + 1 above the map's own, so the first texture is 0x3001.
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
        files.push_back({MAP_FUZZ_FILE_ID + 1 + k, TrnTestTileTexture(TrnTestGround(k), FULL_WORLD_SEED)});
    bool written = true;
    // WriteFile stands first in the condition so that the remaining files are still written after
    // one fails.
    for (const PropsWorldFile& file : files)
        written = WriteFile(file.fileId, file.bytes) && written;
    return written;
}

std::vector<MapBytes> MapSeedsMsChunk() {
    // Two lists of unequal length, two locations and one, so that mixing up their counts shows.
    const std::vector<MapWriteLocation> locations[2] = {{{1, 2, 3, 4}, {5, 6, 7, 8}}, {{9, 10, 11, 12}}};
    return {
        WithSelector(MapFuzzSelector(MAP_FUZZ_RECORDS, MAP_STAGE_RAW), Records(MAP_STAGE_RAW)),
        WithSelector(MapFuzzSelector(MAP_FUZZ_RECORDS, MAP_STAGE_STRIP), Records(MAP_STAGE_STRIP)),
        WithSelector(MapFuzzSelector(MAP_FUZZ_RECORDS, MAP_STAGE_BLOATED), Records(MAP_STAGE_BLOATED)),
        WithSelector(MAP_FUZZ_PATH, PathList()),
        WithSelector(MAP_FUZZ_LOCATIONS, MapWriteLocationsStripped(locations)),
        WithSelector(MAP_FUZZ_COLLISION, MapWriteCollision({{{0, 0, 0}, {10, 0, 1}}, {{20, 0, 2}, {30, 5, 0}}})),
    };
}

std::vector<MapBytes> MapSeedsLoad() {
    const uint32_t fileId = MAP_FUZZ_FILE_ID;
    std::vector<MapBytes> seeds = {Bloat(MapFuzzFullWorld(), fileId), Bloat(MapWriteWorld(fileId, 1, 2), fileId)};
    const uint32_t guid[4] = {5, 6, 7, 8};
    std::u16string name = MapArchiveName(fileId);
    CMapBuilder small;
    small.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    small.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str()));
    small.SetDependencies(MAP_CHUNK_WATER, MAP_STAGE_BLOATED, {u"Water\\Noise.dds"});
    // The second list is left empty beside one with a single location.
    const std::vector<MapWriteLocationBloated> lists[2] = {{{1, 2, 3, 4}}, {}};
    small.SetData(MAP_CHUNK_LOCATIONS, MAP_STAGE_BLOATED, MapWriteLocationsBloated(lists));
    seeds.push_back(small.Image());
    return seeds;
}

std::vector<MapBytes> MapSeedsConvert() {
    const uint32_t fileId = MAP_FUZZ_FILE_ID;
    std::vector<MapBytes> seeds = {MapFuzzFullWorld(), MapWriteWorld(fileId, 1, 2), MapWriteWorld(fileId, 7, 1),
                                   MapWriteWorldWithPath(fileId, 1, 2)};
    const uint32_t guid[4] = {9, 10, 11, 12};
    std::u16string name = MapArchiveName(fileId);
    CMapBuilder small;
    small.SetData(MAP_CHUNK_HEADER, MAP_STAGE_STRIP, MapWriteHeader());
    small.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP, MapWriteParams(MapWriteParamsOfChunks(1, 1, guid), name.c_str()));
    seeds.push_back(small.Image());
    return seeds;
}

std::vector<MapBytes> MapSeedsVisData() {
    const uint32_t n = MAP_FUZZ_VIS_CHUNKS;
    std::vector<MapBytes> seeds;
    for (uint32_t seed : {3u, 11u})
        seeds.push_back(MapWriteVisDataPayload(300, n, n, RidgeTops(n, seed)));
    std::vector<MapWriteVisChunk> sparse(n * n);
    // With 8 chunks a side, index 9 is the chunk at column 1, row 1, the only one with cells. Its
    // single step of 5 in the coding of RidgeTops means a top at -1000 + 5 x -10 = -1050.
    sparse[9].cells.assign(256, 0);
    sparse[9].cells[17] = 5;
    sparse[9].base = -1000;
    sparse[9].scale = -10;
    seeds.push_back(MapWriteVisDataPayload(240, n, n, sparse));
    // Default chunks throughout: a payload without any occluder cells.
    seeds.push_back(MapWriteVisDataPayload(0, n, n, std::vector<MapWriteVisChunk>(n * n)));
    return seeds;
}

std::vector<MapBytes> MapSeedsLayers() {
    std::vector<MapBytes> seeds;
    auto add = [&](uint8_t kind, CVector3 point, const MapBytes& payload) {
        MapBytes seed = {kind};
        // Copies the point's memory as it stands, which relies on CVector3 being three packed
        // floats; the payload then begins at byte 13.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&point);
        seed.insert(seed.end(), p, p + 12);
        seed.insert(seed.end(), payload.begin(), payload.end());
        seeds.push_back(seed);
    };
    const MapBytes world = MapWriteWorld(0x3000, 1, 4);
    // The index in this array is also the kind byte written to the seed, so the order must match
    // the numbers the layer target reads: 0 CubeMap, 1 Occluders, 2 Sound.
    const uint32_t kinds[3] = {MAP_CHUNK_CUBEMAP, MAP_CHUNK_OCCLUDERS, MAP_CHUNK_SOUND};
    for (const MapChunkView& chunk : MapReadChunks(world))
        for (uint8_t k = 0; k < 3; ++k)
            if (chunk.id == MapChunkId(kinds[k], MAP_CHUNK_TYPE_DATA, MAP_STAGE_STRIP))
                add(k, {6000, 6000, -100}, chunk.bytes);
    add(0, {0, 0, 0}, CubeMapWritePayload({{{0, 0, 0}, 1, CubeMapWriteSkyImage(4, 1, 2, 3)}, {{5, 5, 5}, 0, {1, 2}}}));
    add(1, {0, 0, 0}, OccludersWritePayload({{1, {{0, 0, 0}}}, {2, {{1000, 0, 0}, {0, 5, 0}}}, {3, {{700, 0, 0}}}}));
    add(2, {10, 0, 0}, MapSoundWritePayload(0, 1, {{0, 1, 0, 0, 100, 300, 200}, {2, 0xFFFF, 10, 0, 50, 90, 60}}));
    return seeds;
}
