#include "engine/map/testing/mapseeds_testing.h"

#include "engine/map/mapdata.h"
#include "engine/map/services/mappath.h"
#include "engine/map/services/mschunk.h"

namespace {

MapBytes WithSelector(uint8_t selector, const MapBytes& payload) {
    MapBytes input = {selector};
    input.insert(input.end(), payload.begin(), payload.end());
    return input;
}

MapBytes Records(uint32_t stage) {
    TArray<uint8_t> buffer;
    uint32_t lengthPos = 0;
    MsChunkWriteTag(stage, 3, 0, stage == MAP_STAGE_STRIP ? nullptr : &lengthPos, &buffer);
    const uint8_t body[] = {1, 2, 3, 4};
    buffer.Append(body, 4);
    if (stage != MAP_STAGE_STRIP)
        MsChunkPatchLength(stage, lengthPos, &buffer);
    MsChunkWriteTag(stage, 1, 0, nullptr, &buffer);
    MsChunkWriteTag(stage, MS_CHUNK_TAG_END, 0, nullptr, &buffer);
    return MapBytes(buffer.Ptr(), buffer.Term());
}

MapBytes PathList() {
    std::u16string list = std::u16string(u"Textures\\Rock.dds") + u'\0' + MapArchiveName(0x4321) + u'\0' + u'\0';
    TArray<uint8_t> buffer;
    MapPathWrite(list.c_str(), &buffer);
    return MapBytes(buffer.Ptr(), buffer.Term());
}

MapBytes Bloat(const MapBytes& stripped, uint32_t fileId) {
    std::u16string name = MapArchiveName(fileId);
    TArray<uint8_t> out;
    MsProgress progress;
    if (!MapConvert(name.c_str(), uint32_t(stripped.size()), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                    &progress, &out, nullptr, nullptr))
        return {};
    return MapBytes(out.Ptr(), out.Term());
}

}  // namespace

std::vector<MapBytes> MapSeedsMsChunk() {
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
    // The file id the fuzz target loads every image under.
    const uint32_t fileId = 0x3000;
    std::vector<MapBytes> seeds = {Bloat(MapWriteWorld(fileId, 1, 2), fileId)};
    const uint32_t guid[4] = {5, 6, 7, 8};
    std::u16string name = MapArchiveName(fileId);
    CMapBuilder small;
    small.SetData(MAP_CHUNK_HEADER, MAP_STAGE_BLOATED, MapWriteHeader());
    small.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_BLOATED, MapWriteParams(MapWriteParamsOfChunks(2, 2, guid), name.c_str()));
    small.SetDependencies(MAP_CHUNK_WATER, MAP_STAGE_BLOATED, {u"Water\\Noise.dds"});
    const std::vector<MapWriteLocationBloated> lists[2] = {{{1, 2, 3, 4}}, {}};
    small.SetData(MAP_CHUNK_LOCATIONS, MAP_STAGE_BLOATED, MapWriteLocationsBloated(lists));
    seeds.push_back(small.Image());
    return seeds;
}

std::vector<MapBytes> MapSeedsConvert() {
    // The file id the fuzz target converts every image under.
    const uint32_t fileId = 0x3000;
    std::vector<MapBytes> seeds = {MapWriteWorld(fileId, 1, 2), MapWriteWorld(fileId, 7, 1)};
    const uint32_t guid[4] = {9, 10, 11, 12};
    std::u16string name = MapArchiveName(fileId);
    CMapBuilder small;
    small.SetData(MAP_CHUNK_HEADER, MAP_STAGE_STRIP, MapWriteHeader());
    small.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP, MapWriteParams(MapWriteParamsOfChunks(1, 1, guid), name.c_str()));
    seeds.push_back(small.Image());
    return seeds;
}
