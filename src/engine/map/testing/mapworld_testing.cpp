#include "engine/map/testing/mapwrite_testing.h"

#include "core/error/error.h"
#include "engine/map/cubemap/cubemaps.h"
#include "engine/map/cubemap/cubemapwrite_testing.h"
#include "engine/map/env/envwrite_testing.h"
#include "engine/map/mapdata.h"
#include "engine/map/occluders/occwrite_testing.h"
#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathwrite_testing.h"
#include "engine/map/shores/shorewrite_testing.h"
#include "engine/map/sight/sightwrite_testing.h"
#include "engine/map/sound/mapsoundwrite_testing.h"
#include "engine/map/terrain/trnencode_testing.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/terrain/trnwrite_testing.h"
#include "engine/map/zones/znwrite_testing.h"
#include "engine/map/zones/zones.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <tuple>

namespace {

constexpr float PI = 3.14159265f;
constexpr uint32_t WATER_TEXTURE_SIZE = 32;

// A 32-bit top-down TGA of the pixels (ARGB).
std::vector<uint8_t> WaterTga(const std::vector<uint32_t>& argb, uint32_t side) {
    std::vector<uint8_t> file(18, 0);
    file[2] = 2;
    file[12] = uint8_t(side);
    file[14] = uint8_t(side);
    file[16] = 32;
    file[17] = 8 | 0x20;
    for (uint32_t c : argb)
        file.insert(file.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
    return file;
}

// Where the world's ground lies below the water (z > 0): the lake; the
// lowest ground well away from it: the valley.
MapWorldPlaces FindPlaces(const TrnWriteTerrain& terrain, const CRect& rect) {
    double sx = 0, sy = 0;
    uint32_t wet = 0;
    for (uint32_t y = 0; y < terrain.dims.y; ++y)
        for (uint32_t x = 0; x < terrain.dims.x; ++x)
            if (terrain.heights[size_t(y) * terrain.dims.x + x] > TRN_WORLD_WATER_Z) {
                sx += rect.x0 + MAP_TILE_SIZE * float(x);
                sy += rect.y1 - MAP_TILE_SIZE * float(y);
                ++wet;
            }
    MapWorldPlaces places{};
    if (wet) {
        places.lakeX = float(sx / wet);
        places.lakeY = float(sy / wet);
        places.lakeRadius = std::sqrt(float(wet) / PI) * MAP_TILE_SIZE;
    } else {
        places.lakeX = rect.x0 + (rect.x1 - rect.x0) * 0.25f;
        places.lakeY = rect.y0 + (rect.y1 - rect.y0) * 0.25f;
        places.lakeRadius = 1000;
    }
    places.valleyRadius = std::min(2500.0f, (rect.x1 - rect.x0) / 6);
    float lowest = -INFINITY;
    const float margin = places.valleyRadius;
    for (uint32_t y = 0; y < terrain.dims.y; y += 2)
        for (uint32_t x = 0; x < terrain.dims.x; x += 2) {
            const float wx = rect.x0 + MAP_TILE_SIZE * float(x), wy = rect.y1 - MAP_TILE_SIZE * float(y);
            const float z = terrain.heights[size_t(y) * terrain.dims.x + x];
            const float d = std::hypot(wx - places.lakeX, wy - places.lakeY);
            if (z >= TRN_WORLD_WATER_Z || d < places.lakeRadius + 2 * places.valleyRadius || wx < rect.x0 + margin ||
                wx > rect.x1 - margin || wy < rect.y0 + margin || wy > rect.y1 - margin)
                continue;
            if (z > lowest) {
                lowest = z;
                places.valleyX = wx;
                places.valleyY = wy;
            }
        }
    if (lowest == -INFINITY) {
        places.valleyX = rect.x0 + (rect.x1 - rect.x0) * 0.75f;
        places.valleyY = rect.y0 + (rect.y1 - rect.y0) * 0.75f;
    }
    return places;
}

// The Zones chunk of the world: one definition of grass and flower cards,
// flowers and bushes over a ring round the lake. The zone's altitude is
// the water's: plants grow only where the ground stands above it.
std::vector<uint8_t> MeadowChunk(uint32_t fileId, const MapWorldPlaces& places, const CRect& rect,
                                 std::vector<std::u16string>* names) {
    const uint32_t first = fileId + MAP_WORLD_COVER_FILES;
    ZonesTestChunk chunk;
    ZonesTestDef meadow;
    meadow.id = 1;
    meadow.name = u"meadow";
    ZonesTestLayer cards;
    cards.spacing = 6;
    cards.density = 0.95f;
    cards.pattern = 0;
    // Flowers grow on gentle slopes only; grass clings to steep ones too.
    cards.models = {{0.75f, 0, MapArchiveName(first + PROPS_COVER_GRASS)},
                    {1.0f, ZONE_MODEL_FLAT_ONLY, MapArchiveName(first + PROPS_COVER_FLOWERS)}};
    ZonesTestLayer flowers;
    flowers.spacing = 14;
    flowers.density = 0.6f;
    flowers.pattern = 1;
    flowers.scale = 0.2f;
    flowers.models = {{1.0f, ZONE_MODEL_FLAT_ONLY, MapArchiveName(first + PROPS_COVER_FLOWER)}};
    ZonesTestLayer bushes;
    bushes.spacing = 30;
    bushes.density = 0.4f;
    bushes.pattern = 2;
    bushes.clearance = 60;
    bushes.scale = 0.3f;
    bushes.sizeClass = 1;
    bushes.models = {{1.0f, ZONE_MODEL_FLAT_ONLY, MapArchiveName(first + PROPS_COVER_BUSH)}};
    meadow.layers = {cards, flowers, bushes};
    chunk.defs.push_back(meadow);
    // Both cards' textures are 32 x 32 (size code 4).
    chunk.cards = {{0, 4}, {1, 4}};
    ZonesTestZone ring;
    ring.defId = 1;
    ring.seed = 17;
    ring.altitude = TRN_WORLD_WATER_Z;
    const float radius = places.lakeRadius + 2200;
    constexpr uint32_t SIDES = 24;
    // The ring's corners by their angle from the player's spot's direction,
    // seen from the lake; clockwise is that angle falling.
    const float spotX = MAP_WORLD_SPOT_X - places.lakeX, spotY = MAP_WORLD_SPOT_Y - places.lakeY;
    const float spotDistance = std::hypot(spotX, spotY), spotAngle = std::atan2(spotY, spotX);
    const float clear = MAP_WORLD_CLEARING_RADIUS;
    // A spot inside the ring gets a clearing: a slot as wide as the
    // clearing from the spot out through the ring's edge, so that the zone
    // stays one polygon. (The lake is no circle: its radius as one can
    // reach past dry ground such as the spot's.)
    const bool clearing = spotDistance < radius && spotDistance > clear;
    const float slot = clearing ? std::asin(clear / radius) : 0;
    std::vector<std::pair<float, std::pair<float, float>>> corners;
    auto wrap = [](float a) { return std::remainder(a, 2 * PI); };
    for (uint32_t i = 0; i < SIDES; ++i) {
        const float a = -2 * PI * float(i) / float(SIDES);
        const float phi = wrap(a - spotAngle);
        if (clearing && std::fabs(phi) <= slot)
            continue;
        corners.push_back({phi, {places.lakeX + radius * std::cos(a), places.lakeY + radius * std::sin(a)}});
    }
    if (clearing) {
        // Along the spot's direction u and across it v (u turned left).
        const float ux = spotX / spotDistance, uy = spotY / spotDistance, vx = -uy, vy = ux;
        const float outer = std::sqrt(radius * radius - clear * clear), inner = spotDistance - clear;
        for (const auto& [phi, along, side] : {std::tuple{slot, outer, clear}, std::tuple{slot / 2, inner, clear},
                                               std::tuple{-slot / 2, inner, -clear}, std::tuple{-slot, outer, -clear}})
            corners.push_back({phi, {places.lakeX + ux * along + vx * side, places.lakeY + uy * along + vy * side}});
    }
    std::sort(corners.begin(), corners.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [phi, at] : corners) {
        // Clockwise, x east and y north: the inside on each edge's front.
        const float x = std::clamp(at.first, rect.x0 + 200, rect.x1 - 200);
        const float y = std::clamp(at.second, rect.y0 + 200, rect.y1 - 200);
        ring.vertices.push_back({x, y});
    }
    chunk.zones.push_back(ring);
    *names = ZonesTestModelNames(chunk);
    return ZonesWriteStripped(chunk);
}

// Soft noise that tiles: a few waves of whole periods across the side.
struct Tiling {
    struct Wave {
        int32_t fx, fy;
        float phase, weight;
    };
    std::vector<Wave> waves;
    Tiling(std::mt19937* random, uint32_t count, int32_t low, int32_t high) {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (uint32_t i = 0; i < count; ++i)
            waves.push_back({low + int32_t((*random)() % uint32_t(high - low + 1)),
                             low + int32_t((*random)() % uint32_t(high - low + 1)), unit(*random) * 2 * PI,
                             1.0f / float(i + 1)});
    }
    // About -1 to 1 at (u, v) in turns of the texture.
    float At(float u, float v) const {
        float sum = 0, weights = 0;
        for (const Wave& w : waves) {
            sum += w.weight * std::sin(2 * PI * (float(w.fx) * u + float(w.fy) * v) + w.phase);
            weights += w.weight;
        }
        return sum / weights * 1.6f;
    }
};

uint32_t Argb(float a, float r, float g, float b) {
    const auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The sky's textures. Dome textures run from the top of the dome (v = 0)
// to the horizon (v = 1) and once round it in u.
std::vector<PropsWorldFile> SkyFiles(uint32_t fileId, uint32_t seed) {
    std::mt19937 random(seed * 31 + 7);
    constexpr uint32_t side = 128;
    const uint32_t first = fileId + MAP_WORLD_SKY_FILES;
    std::vector<PropsWorldFile> files;
    const auto image = [&](uint32_t id, auto texel) {
        std::vector<uint32_t> pixels(side * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
                pixels[y * side + x] = texel((float(x) + 0.5f) / side, (float(y) + 0.5f) / side);
        files.push_back({id, WaterTga(pixels, side)});
    };
    // The day: deep blue overhead, pale near the horizon.
    image(first, [](float, float v) {
        const float t = std::pow(v, 1.6f);
        return Argb(1, 0.22f + 0.58f * t, 0.42f + 0.46f * t, 0.85f + 0.13f * t);
    });
    // Its painted clouds: soft white banks, thicker towards the horizon.
    const Tiling banks(&random, 6, 1, 4);
    image(first + 1, [&](float u, float v) {
        const float c = std::clamp(banks.At(u, v * 0.5f) * 0.9f - 0.15f + 0.35f * v, 0.0f, 1.0f);
        return Argb(c * 0.85f, 1, 1, 1);
    });
    // The misty dome over the lake: grey-white, half see-through, so that
    // it lays a veil over the day where the two blend.
    image(first + 2, [](float, float v) {
        const float t = std::pow(v, 0.8f);
        return Argb(0.65f, 0.62f + 0.25f * t, 0.66f + 0.24f * t, 0.72f + 0.2f * t);
    });
    // The sun: a white core in a warm glow.
    image(first + 3, [](float u, float v) {
        const float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
        const float core = d < 0.3f ? 1.0f : std::max(0.0f, 1 - (d - 0.3f) / 0.7f);
        return Argb(core * core, 1, 0.97f, 0.82f + 0.18f * core);
    });
    // The cloud layer: puffs on clear sky.
    const Tiling puffs(&random, 8, 1, 6);
    image(first + 4, [&](float u, float v) {
        const float c = std::clamp(puffs.At(u, v) - 0.35f, 0.0f, 1.0f);
        return Argb(c * 0.9f, 1, 1, 1);
    });
    // The high clouds: thin streaks.
    const Tiling streaks(&random, 5, 1, 3);
    image(first + 5, [&](float u, float v) {
        const float c = std::clamp(streaks.At(u * 3, v * 0.5f) - 0.4f, 0.0f, 1.0f);
        return Argb(c * 0.6f, 1, 1, 1);
    });
    // The shores' foam: a band of white streaks with a sharp breaking
    // front towards the shore (low v) and a long fading back. Both edge
    // rows stay clear: the roll moves the strip's coordinates past them,
    // and a clamped edge must show open water, not foam.
    image(first + 8, [&](float u, float v) {
        const float streak = 0.6f + 0.4f * banks.At(u * 2, v * 0.5f);
        const float band = v < 0.05f ? 0.0f : v < 0.2f ? (v - 0.05f) / 0.15f : std::max(0.0f, 1 - (v - 0.2f) / 0.7f);
        return Argb(std::clamp(band * streak, 0.0f, 1.0f), 1, 1, 1);
    });
    // The fireworks: a spark's round glow, and a soft puff of smoke.
    image(first + 6, [](float u, float v) {
        const float d = std::min(1.0f, std::hypot(u - 0.5f, v - 0.5f) * 2);
        return Argb((1 - d) * (1 - d), 1, 1, 1);
    });
    image(first + 7, [&](float u, float v) {
        const float d = std::min(1.0f, std::hypot(u - 0.5f, v - 0.5f) * 2);
        const float c = std::clamp((1 - d) * (0.8f + 0.3f * puffs.At(u, v)), 0.0f, 1.0f);
        return Argb(c, 0.8f, 0.8f, 0.8f);
    });
    return files;
}

// The lake's waterline: marching squares over the height samples at the
// water's level, joined into chains (closed where they come round) and
// thinned to every third point, the waves breaking towards the land.
std::vector<ShoreWriteChain> TraceShores(const TrnWriteTerrain& terrain, const CRect& rect) {
    const uint32_t w = terrain.dims.x, h = terrain.dims.y;
    const auto wet = [&](uint32_t x, uint32_t y) { return terrain.heights[size_t(y) * w + x] > TRN_WORLD_WATER_Z; };
    const auto z = [&](uint32_t x, uint32_t y) { return terrain.heights[size_t(y) * w + x] - TRN_WORLD_WATER_Z; };
    // An edge point by the sample edge it lies on: (x, y, 0) horizontal,
    // (x, y, 1) vertical.
    using Key = std::tuple<uint32_t, uint32_t, uint32_t>;
    const auto point = [&](const Key& k) {
        const auto [x, y, vertical] = k;
        const uint32_t x2 = vertical ? x : x + 1, y2 = vertical ? y + 1 : y;
        const float a = z(x, y), b = z(x2, y2);
        const float t = a == b ? 0.5f : std::clamp(a / (a - b), 0.0f, 1.0f);
        const float fx = float(x) + t * float(x2 - x), fy = float(y) + t * float(y2 - y);
        return CVector2{rect.x0 + MAP_TILE_SIZE * fx, rect.y1 - MAP_TILE_SIZE * fy};
    };
    // Each square's segments, wet on the left going from one to the next.
    std::map<Key, Key> next;
    for (uint32_t y = 0; y + 1 < h; ++y)
        for (uint32_t x = 0; x + 1 < w; ++x) {
            const bool c[4] = {wet(x, y), wet(x + 1, y), wet(x + 1, y + 1), wet(x, y + 1)};
            const Key e[4] = {{x, y, 0}, {x + 1, y, 1}, {x, y + 1, 0}, {x, y, 1}};
            // Corner k sits between edges k - 1 and k (edge k joins corners k and k + 1).
            std::vector<Key> crossings;
            for (uint32_t k = 0; k < 4; ++k)
                if (c[k] != c[(k + 1) % 4])
                    crossings.push_back(e[k]);
            if (crossings.size() == 2) {
                // From the edge whose first corner is wet.
                uint32_t k0 = 0;
                for (uint32_t k = 0; k < 4; ++k)
                    if (e[k] == crossings[0])
                        k0 = k;
                if (c[k0])
                    next[crossings[0]] = crossings[1];
                else
                    next[crossings[1]] = crossings[0];
            }
        }
    std::vector<ShoreWriteChain> chains;
    while (!next.empty()) {
        // Start where no segment ends, else anywhere (a loop).
        auto start = next.begin();
        std::map<Key, bool> ends;
        for (const auto& [from, to] : next)
            ends[to] = true;
        for (auto it = next.begin(); it != next.end(); ++it)
            if (!ends.count(it->first)) {
                start = it;
                break;
            }
        ShoreWriteChain chain;
        chain.frequency = 0.35f;
        chain.opacity = 0.9f;
        const Key first = start->first;
        Key at = first;
        std::vector<CVector2> points;
        while (true) {
            points.push_back(point(at));
            auto it = next.find(at);
            if (it == next.end())
                break;
            const Key to = it->second;
            next.erase(it);
            if (to == first) {
                chain.flags = 1;
                break;
            }
            at = to;
        }
        for (size_t i = 0; i < points.size(); i += 3)
            chain.points.push_back(points[i]);
        // Samples run south and the map's y north, which puts the water on
        // the chain's right: the strips reach out to the left of a chain,
        // and must lie over the water, not under the bank.
        std::reverse(chain.points.begin(), chain.points.end());
        if (chain.points.size() >= (chain.flags ? 4u : 2u))
            chains.push_back(chain);
    }
    return chains;
}

// Up to four points of dry ground a third of the way from the centre to
// the corners (and, where those are wet, nearer or farther), on whole
// multiples of four units as the build snaps them.
std::vector<CVector2> MapWorldGroundSeeds(const TrnWriteTerrain& terrain, const CRect& rect) {
    std::vector<CVector2> seeds;
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const float hx = (rect.x1 - rect.x0) / 2, hy = (rect.y1 - rect.y0) / 2;
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            for (float f : {0.33f, 0.25f, 0.4f, 0.15f, 0.5f}) {
                const float x = 4 * std::round((cx + sx * f * hx) / 4), y = 4 * std::round((cy + sy * f * hy) / 4);
                const int32_t col = int32_t(std::lround((x - rect.x0) / MAP_TILE_SIZE));
                const int32_t row = int32_t(std::lround((rect.y1 - y) / MAP_TILE_SIZE));
                if (col < 0 || row < 0 || col >= int32_t(terrain.dims.x) || row >= int32_t(terrain.dims.y))
                    continue;
                if (terrain.heights[size_t(row) * terrain.dims.x + size_t(col)] < TRN_WORLD_WATER_Z - 10) {
                    seeds.push_back({x, y});
                    break;
                }
            }
    return seeds;
}

using WorldExtra = std::function<void(CMapBuilder* builder, const TrnWriteTerrain& terrain, const CRect& rect)>;

// The ground's z at a point: the nearest height sample (0 off the terrain).
float WorldHeightAt(const TrnWriteTerrain& terrain, const CRect& rect, float x, float y) {
    const int32_t col = int32_t(std::lround((x - rect.x0) / MAP_TILE_SIZE));
    const int32_t row = int32_t(std::lround((rect.y1 - y) / MAP_TILE_SIZE));
    const int32_t cols = int32_t(terrain.dims.x), rows = int32_t(terrain.dims.y);
    if (col < 0 || row < 0 || col >= cols || row >= rows)
        return 0.0f;
    return terrain.heights[size_t(row) * size_t(cols) + size_t(col)];
}

// Occluders on the steepest slopes: up to four, far apart, each a wall
// along the slope's contour from the ground 250 units down into the hill,
// so that it hides only what the hill itself hides.
std::vector<OccludersWriteEntry> CliffOccluders(const TrnWriteTerrain& terrain, const CRect& rect) {
    struct Steep {
        float slope, x, y, gx, gy;
    };
    std::vector<Steep> steep;
    const uint32_t cols = terrain.dims.x, rows = terrain.dims.y;
    auto h = [&](uint32_t x, uint32_t y) { return terrain.heights[size_t(y) * cols + x]; };
    for (uint32_t y = 2; y + 2 < rows; y += 2)
        for (uint32_t x = 2; x + 2 < cols; x += 2) {
            const float gx = (h(x + 1, y) - h(x - 1, y)) / (2 * MAP_TILE_SIZE);
            const float gy = (h(x, y - 1) - h(x, y + 1)) / (2 * MAP_TILE_SIZE);
            steep.push_back({std::hypot(gx, gy), rect.x0 + MAP_TILE_SIZE * float(x), rect.y1 - MAP_TILE_SIZE * float(y),
                             gx, gy});
        }
    std::sort(steep.begin(), steep.end(), [](const Steep& a, const Steep& b) { return a.slope > b.slope; });
    std::vector<OccludersWriteEntry> out;
    for (const Steep& s : steep) {
        if (out.size() == 4 || s.slope < 0.3f)
            break;
        bool apart = true;
        for (const OccludersWriteEntry& o : out)
            apart = apart && std::hypot(o.vertices[0].x - s.x, o.vertices[0].y - s.y) > 3000;
        if (!apart)
            continue;
        // Along the contour: across the gradient.
        const float len = std::hypot(s.gx, s.gy), ax = -s.gy / len * 300, ay = s.gx / len * 300;
        const float z = WorldHeightAt(terrain, rect, s.x, s.y);
        out.push_back({uint32_t(out.size() + 1),
                       {{s.x - ax, s.y - ay, z}, {s.x + ax, s.y + ay, z}, {s.x + ax, s.y + ay, z + 250},
                        {s.x - ax, s.y - ay, z + 250}}});
    }
    return out;
}

// The shine of the wet ground: a faint reflection of the cube sample
// nearest each chunk (the samples are bright sky, and a strong shine
// washed the sand out to white). The terrain shines only on chunks that lie
// wholly below the shine height, and its fade acts only between 0.944 and
// 1.056 times that height, so every shining chunk shines at half strength
// or more up to its edges: a height under any chunk's top leaves a hard
// edge wherever a chunk that shines meets one that does not. The height is
// therefore over the whole ground (its top and the heights' coding error),
// and only the highest peaks fade.
TrnWriteShine WorldShine(const TrnWriteTerrain& terrain) {
    float top = TRN_WORLD_WATER_Z;
    for (float z : terrain.heights)
        top = std::min(top, z);
    return {1.0f, -top + 2 * TRN_HEIGHT_ENCODE_ERROR, 400.0f, 0.1f};
}

// Cube-map samples: one over the lake, one in the valley, each a sky
// gradient over the ground's colour; the lake's may serve as the first.
MapBytes WorldCubeMaps(const TrnWriteTerrain& terrain, const CRect& rect, const MapWorldPlaces& places) {
    const std::vector<CubeMapWriteSample> samples = {
        {{places.lakeX, places.lakeY, TRN_WORLD_WATER_Z - 150}, CUBEMAPS_FLAG_FIRST,
         CubeMapWriteSkyImage(32, 0xFF3A6EC8, 0xFFC8DCF0, 0xFF3C5A46)},
        {{places.valleyX, places.valleyY, WorldHeightAt(terrain, rect, places.valleyX, places.valleyY) - 150}, 0,
         CubeMapWriteSkyImage(32, 0xFF4A78B8, 0xFFD8D8C8, 0xFF4E6A32)},
    };
    return CubeMapWritePayload(samples);
}

// The ambient sound: wind and birdsong as the defaults, lapping and frogs
// by the lake, leaves and birds in the woods round the centre.
MapBytes WorldSound(const CRect& rect, const MapWorldPlaces& places) {
    const float cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    const uint32_t lake = uint32_t(std::max(400.0f, places.lakeRadius));
    return MapSoundWritePayload(0, 1, {{2, 3, int32_t(places.lakeX), int32_t(places.lakeY), lake / 2, lake * 2, lake},
                                       {4, 5, int32_t(cx), int32_t(cy), 1600, 6000, 4000}});
}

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
    TrnWriteTerrain terrain = TrnWriteWorld({chunks, chunks}, seed, heightMap, mapWidth, mapHeight);
    const MapWorldPlaces places = FindPlaces(terrain, rect);
    terrain.shine = true;
    terrain.shineValues = WorldShine(terrain);
    MapBytes payload;
    const bool coded = TrnWriteStripped(terrain, &payload);
    ASSERT(coded);
    builder.SetData(MAP_CHUNK_TERRAIN, MAP_STAGE_STRIP, payload);
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k)
        names.push_back(MapArchiveName(fileId + 1 + k));
    builder.SetDependencies(MAP_CHUNK_TERRAIN, MAP_STAGE_STRIP, names);
    // The water: a lake at the level the terrain's basin lies under, high
    // reflection, its noise frames named; and the environment over it.
    builder.SetData(MAP_CHUNK_WATER, MAP_STAGE_STRIP, {1, 0, 0, 0, 1});
    std::vector<std::u16string> noise;
    for (uint32_t k = 0; k < 32; ++k)
        noise.push_back(MapArchiveName(fileId + MAP_WORLD_WATER_FILES + k));
    builder.SetDependencies(MAP_CHUNK_WATER, MAP_STAGE_STRIP, noise);
    EnvWriteChunkSpec env = EnvWorldSpec(places.lakeX, places.lakeY, places.lakeRadius, -TRN_WORLD_WATER_Z,
                                         places.valleyX, places.valleyY, places.valleyRadius);
    env.waters[0].patternTexture = 0;
    // The sky: the day's dome with its painted and high clouds and the sun;
    // a misty dome over the lake, blended in by the mist's weight; clouds
    // well above the hills, hidden where the highest rise into them.
    const auto sky = [&](uint32_t k) { return uint16_t(1 + k); };
    env.skies[0].textures[0] = sky(0);
    env.skies[0].textures[1] = sky(1);
    env.skies[0].textures[2] = sky(5);
    env.skies[0].sunTexture = sky(3);
    env.skies[0].sunSize = 24;
    env.skies[0].scrollX = 36000;
    env.skies[0].scrollY = 34000;
    EnvWriteSky misty = env.skies[0];
    misty.textures[0] = sky(2);
    env.skies.push_back(misty);
    env.locals[0].groups.index[5] = 1;
    env.clouds[0].texture = sky(4);
    env.clouds[0].altitude = 2600.0f;
    env.clouds[0].thickness = 40;
    env.clouds[0].opacity = 200;
    std::vector<std::u16string> envNames = {MapArchiveName(fileId + MAP_WORLD_WATER_FILES + 32)};
    for (uint32_t k = 0; k < 6; ++k)
        envNames.push_back(MapArchiveName(fileId + MAP_WORLD_SKY_FILES + k));
    builder.SetData(MAP_CHUNK_ENVIRONMENT, MAP_STAGE_STRIP, EnvWriteChunk(env));
    builder.SetData(MAP_CHUNK_SHORE, MAP_STAGE_STRIP, ShoreWriteChunk(TraceShores(terrain, rect)));
    builder.SetDependencies(MAP_CHUNK_SHORE, MAP_STAGE_STRIP, {MapArchiveName(fileId + MAP_WORLD_SHORE_FOAM)});
    builder.SetDependencies(MAP_CHUNK_ENVIRONMENT, MAP_STAGE_STRIP, envNames);
    builder.SetData(MAP_CHUNK_CUBEMAP, MAP_STAGE_STRIP, WorldCubeMaps(terrain, rect, places));
    builder.SetData(MAP_CHUNK_OCCLUDERS, MAP_STAGE_STRIP, OccludersWritePayload(CliffOccluders(terrain, rect)));
    builder.SetData(MAP_CHUNK_SOUND, MAP_STAGE_STRIP, WorldSound(rect, places));
    std::vector<std::u16string> sounds;
    for (uint32_t k = 0; k < MAP_WORLD_SOUND_FILE_COUNT; ++k)
        sounds.push_back(MapArchiveName(fileId + MAP_WORLD_SOUND_FILES + k));
    builder.SetDependencies(MAP_CHUNK_SOUND, MAP_STAGE_STRIP, sounds);
    if (extra)
        extra(&builder, terrain, rect);
    return builder.Image();
}

}  // namespace

std::vector<PropsWorldFile> MapWriteWorldWaterFiles(uint32_t fileId, uint32_t seed) {
    std::vector<PropsWorldFile> files;
    std::mt19937 random(seed * 977 + 13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Waves of whole periods across the texture, so that it tiles; each
    // frame moves every wave one 32nd of its turn on.
    struct Wave {
        int32_t fx, fy;
        float phase;
    };
    std::vector<Wave> waves;
    for (uint32_t i = 0; i < 6; ++i)
        waves.push_back({int32_t(1 + random() % 4) * (unit(random) < 0.5f ? -1 : 1), int32_t(random() % 4),
                         unit(random) * 2 * PI});
    const uint32_t side = WATER_TEXTURE_SIZE;
    for (uint32_t frame = 0; frame < 32; ++frame) {
        std::vector<uint32_t> pixels(side * side);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                float v = 0;
                for (const Wave& w : waves)
                    v += std::sin(2 * PI * (float(w.fx) * float(x) + float(w.fy) * float(y)) / float(side) + w.phase +
                                  2 * PI * float(frame) / 32);
                const uint32_t g = uint32_t(std::clamp(160.0f + 14.0f * v, 0.0f, 255.0f));
                pixels[y * side + x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        files.push_back({fileId + MAP_WORLD_WATER_FILES + frame, WaterTga(pixels, side)});
    }
    // The pattern: light ripples, mostly clear.
    std::vector<uint32_t> pattern(side * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const float v = std::sin(2 * PI * float(x + 2 * y) / float(side)) * std::sin(2 * PI * float(3 * x - y) / float(side));
            const uint32_t a = uint32_t(std::clamp(255.0f * v * v, 0.0f, 255.0f));
            pattern[y * side + x] = a << 24 | 0xF0F8FF;
        }
    files.push_back({fileId + MAP_WORLD_WATER_FILES + 32, WaterTga(pattern, side)});
    for (PropsWorldFile& file : SkyFiles(fileId, seed))
        files.push_back(std::move(file));
    return files;
}

MapWorldPlaces MapWorldFindPlaces(uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap,
                                  uint32_t mapWidth, uint32_t mapHeight) {
    const uint32_t guid[4] = {};
    const MapParams params = MapWriteParamsOfChunks(chunks, chunks, guid);
    return FindPlaces(TrnWriteWorld({chunks, chunks}, seed, heightMap, mapWidth, mapHeight), params.rect);
}

MapBytes MapWriteWorld(uint32_t fileId, uint32_t seed, uint32_t chunks, const std::vector<uint16_t>& heightMap,
                       uint32_t mapWidth, uint32_t mapHeight) {
    return WriteWorld(fileId, seed, chunks, heightMap, mapWidth, mapHeight, {});
}

MapBytes MapWriteWorldWithPath(uint32_t fileId, uint32_t seed, uint32_t chunks) {
    return WriteWorld(fileId, seed, chunks, {}, 0, 0,
                      [&](CMapBuilder* builder, const TrnWriteTerrain& terrain, const CRect& rect) {
                          builder->SetData(MAP_CHUNK_PATH, MAP_STAGE_STRIP,
                                           PathWriteStripped(seed, MapWorldGroundSeeds(terrain, rect), 0));
                      });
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
                          // The sight layer is built from the props at bloat;
                          // the house's walls join the cliffs' occluders.
                          builder->SetData(MAP_CHUNK_SIGHT, MAP_STAGE_STRIP, SightWriteStripped());
                          std::vector<OccludersWriteEntry> occluders = CliffOccluders(terrain, rect);
                          for (const std::vector<CVector3>& wall : props.walls)
                              occluders.push_back({uint32_t(100 + occluders.size()), wall});
                          builder->SetData(MAP_CHUNK_OCCLUDERS, MAP_STAGE_STRIP, OccludersWritePayload(occluders));
                          builder->SetDependencies(MAP_CHUNK_PROPS, MAP_STAGE_STRIP, props.names);
                          // The path maps grow from seed points on dry ground round
                          // the centre and past the ends of the bridge's deck
                          // (a bank may lie beyond ground too steep to flood
                          // across); the checksum is settled by the client's
                          // own build (MapWriteWorldSettlePathChecksum).
                          std::vector<CVector2> seeds = MapWorldGroundSeeds(terrain, rect);
                          for (const CVector2& at : props.landings)
                              seeds.push_back({4 * std::round(at.x / 4), 4 * std::round(at.y / 4)});
                          builder->SetData(MAP_CHUNK_PATH, MAP_STAGE_STRIP, PathWriteStripped(seed, seeds, 0));
                          *files = std::move(props.files);
                          // A meadow round the lake: grass and flowers on dry
                          // ground that is not too steep.
                          std::vector<std::u16string> coverNames;
                          builder->SetData(MAP_CHUNK_ZONES, MAP_STAGE_STRIP,
                                           MeadowChunk(fileId, FindPlaces(terrain, rect), rect, &coverNames));
                          builder->SetDependencies(MAP_CHUNK_ZONES, MAP_STAGE_STRIP, coverNames);
                          for (PropsWorldFile& file : PropsWriteCoverFiles(fileId + MAP_WORLD_COVER_FILES, seed))
                              files->push_back(std::move(file));
                      });
}

bool MapWriteWorldSettlePathChecksum(const std::u16string& name, MapBytes* image) {
    TArray<uint8_t> bloated;
    MsProgress progress;
    if (!MapConvert(name.c_str(), uint32_t(image->size()), image->data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED,
                    &progress, &bloated, nullptr, nullptr))
        return false;
    const uint32_t bloatedId = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_BLOATED);
    const uint32_t strippedId = MapChunkId(MAP_CHUNK_PATH, MAP_CHUNK_TYPE_DATA, MAP_STAGE_STRIP);
    uint32_t checksum = 0;
    bool found = false;
    for (const MapChunkView& chunk : MapReadChunks(MapBytes(bloated.Ptr(), bloated.Term())))
        if (chunk.id == bloatedId)
            found = PathBloatedChecksum(uint32_t(chunk.bytes.size()), chunk.bytes.data(), &checksum);
    if (!found)
        return false;
    // The Stripped chunk ends with the checksum word, its flag byte and the
    // end tag.
    CMapBuilder builder;
    for (MapChunkView& chunk : MapReadChunks(*image)) {
        if (chunk.id == strippedId) {
            if (chunk.bytes.size() < 6)
                return false;
            uint8_t* word = chunk.bytes.data() + chunk.bytes.size() - 6;
            for (uint32_t k = 0; k < 4; ++k)
                word[k] = uint8_t(checksum >> (8 * k));
        }
        builder.SetChunk(chunk.id, chunk.bytes);
    }
    *image = builder.Image();
    return true;
}
