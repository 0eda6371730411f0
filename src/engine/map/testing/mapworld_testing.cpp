#include "engine/map/testing/mapwrite_testing.h"

#include "core/error/error.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/terrain/trnwrite_testing.h"

#include <cmath>
#include <functional>
#include <random>

namespace {

using WorldExtra = std::function<void(CMapBuilder* builder, const TrnWriteTerrain& terrain, const CRect& rect)>;

MapBytes WriteWorld(uint32_t fileId, uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap,
                    uint32_t mapWidth, uint32_t mapHeight, const WorldExtra& extra) {
    std::mt19937 random(seed);
    std::u16string name = MapArchiveName(fileId);
    const uint32_t guid[4] = {uint32_t(random()), uint32_t(random()), uint32_t(random()), uint32_t(random())};
    MapParams params = MapWriteParamsOfChunks(chunks, chunks, guid);
    const CRect& rect = params.rect;
    auto inside = [&](float margin) {
        std::uniform_real_distribution<float> x(rect.x0 + margin, rect.x1 - margin);
        std::uniform_real_distribution<float> y(rect.y0 + margin, rect.y1 - margin);
        return std::pair<float, float>(x(random), y(random));
    };

    MapWriteMission mission;
    mission.eye = {0, -4000, -6000};
    mission.target = {0, 0, 0};
    for (uint32_t type = 0; type < 2; ++type) {
        for (uint32_t i = 0; i < 4; ++i) {
            auto [x, y] = inside(1000);
            mission.points[type].push_back({int32_t(x), int32_t(y), int8_t(int32_t(random() % 255) - 127),
                                            uint32_t(random() % 100)});
        }
    }
    mission.words = {{1, 2}, {uint32_t(random()), uint32_t(random())}};

    std::vector<MapWriteLocation> locations[2];
    for (std::vector<MapWriteLocation>& list : locations) {
        for (uint32_t i = 0; i < 3; ++i) {
            auto [x, y] = inside(500);
            list.push_back({x, y, uint8_t(random()), uint16_t(random())});
        }
    }

    // The outer border, walked once round, 500 units inside the rectangle.
    const int32_t x0 = int32_t(rect.x0) + 500, y0 = int32_t(rect.y0) + 500;
    const int32_t x1 = int32_t(rect.x1) - 500, y1 = int32_t(rect.y1) - 500;
    std::vector<std::vector<MapWriteCollisionPoint>> border = {
        {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}, {x0, y0, 0}}};

    std::vector<MapWriteLight> lights;
    for (uint32_t i = 0; i < 4; ++i) {
        auto [x, y] = inside(200);
        lights.push_back({int32_t(x), int32_t(y), -400, 200, 1200, uint8_t(random()), uint8_t(random()),
                          uint8_t(random()), uint8_t(128 + random() % 128)});
    }

    CMapBuilder builder;
    builder.SetData(MAP_CHUNK_HEADER, MAP_STAGE_STRIP, MapWriteHeader());
    builder.SetData(MAP_CHUNK_PARAMS, MAP_STAGE_STRIP, MapWriteParams(params, name.c_str()));
    builder.SetData(MAP_CHUNK_MISSION, MAP_STAGE_STRIP, MapWriteMissionPayload(mission));
    builder.SetData(MAP_CHUNK_LOCATIONS, MAP_STAGE_STRIP, MapWriteLocationsStripped(locations));
    builder.SetData(MAP_CHUNK_COLLISION, MAP_STAGE_STRIP, MapWriteCollision(border));
    builder.SetData(MAP_CHUNK_LIGHT, MAP_STAGE_STRIP, MapWriteLightPayload(lights));
    // The terrain names its tile textures, the file ids after the map's, in
    // the order of its tile ids.
    const TrnWriteTerrain terrain = TrnWriteWorld({chunks, chunks}, seed, heightMap, mapWidth, mapHeight);
    MapBytes payload;
    const bool coded = TrnWriteStripped(terrain, &payload);
    ASSERT(coded);
    builder.SetData(MAP_CHUNK_TERRAIN, MAP_STAGE_STRIP, payload);
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
        names.push_back(MapArchiveName(fileId + 1 + k));
    builder.SetDependencies(MAP_CHUNK_TERRAIN, MAP_STAGE_STRIP, names);
    if (extra)
        extra(&builder, terrain, rect);
    return builder.Image();
}

}  // namespace

MapBytes MapWriteWorld(uint32_t fileId, uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap,
                       uint32_t mapWidth, uint32_t mapHeight) {
    return WriteWorld(fileId, seed, chunks, heightMap, mapWidth, mapHeight, {});
}

MapBytes MapWriteWorldWithProps(uint32_t fileId, uint32_t seed, uint32_t chunks, std::vector<PropsWorldFile>* files,
                                const std::vector<uint16_t>& heightMap, uint32_t mapWidth, uint32_t mapHeight) {
    return WriteWorld(fileId, seed, chunks, heightMap, mapWidth, mapHeight,
                      [&](CMapBuilder* builder, const TrnWriteTerrain& terrain, const CRect& rect) {
                          // The ground under a point: the nearest height sample.
                          auto heightAt = [&](float x, float y) {
                              const int32_t col = int32_t(std::lround((x - rect.x0) / MAP_TILE_SIZE));
                              const int32_t row = int32_t(std::lround((rect.y1 - y) / MAP_TILE_SIZE));
                              const int32_t cols = int32_t(terrain.dims.x), rows = int32_t(terrain.dims.y);
                              if (col < 0 || row < 0 || col >= cols || row >= rows)
                                  return 0.0f;
                              return terrain.heights[size_t(row) * size_t(cols) + size_t(col)];
                          };
                          PropsWorld props =
                              PropsWriteWorld(fileId + 1 + TRN_TEST_GROUNDS, rect, heightAt, TRN_WORLD_WATER_Z, seed);
                          builder->SetData(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, props.chunk);
                          builder->SetDependencies(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, props.names);
                          *files = std::move(props.files);
                      });
}
