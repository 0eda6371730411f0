// The Path chunk of a downloaded map through the import, then point
// location, the search, the direction walk (single and sliding), the
// walkable-tile mask, walkability and the obstacle query at points drawn
// from the input: a bad chunk fails the import, a loaded one answers every
// query without a fault. The input is a Bloated payload followed by a block
// of query values (PATH_FUZZ_QUERY_BYTES, see pathwrite_testing.h).
#include "engine/map/path/path.h"
#include "engine/map/path/pathwrite_testing.h"

#include "core/error/error.h"
#include "testing/fuzz_input.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

float FloatAt(const uint8_t* block, uint32_t index) {
    float value;
    std::memcpy(&value, block + 4 * index, 4);
    return value;
}

uint32_t WordAt(const uint8_t* block, uint32_t index) {
    uint32_t value;
    std::memcpy(&value, block + 4 * index, 4);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    uint8_t block[PATH_FUZZ_QUERY_BYTES] = {};
    size_t payload = size;
    if (size >= PATH_FUZZ_QUERY_BYTES) {
        payload = size - PATH_FUZZ_QUERY_BYTES;
        std::memcpy(block, data + payload, PATH_FUZZ_QUERY_BYTES);
    }
    // A copy of exactly the payload, so that the sanitizer sees any read
    // past it.
    std::vector<uint8_t> bytes(data, data + payload);
    const uint32_t guid[4] = {};
    PathState* path = PathLoad(guid, PATH_FUZZ_RECT, uint32_t(bytes.size()), bytes.data(), nullptr);
    if (!path)
        return 0;
    const PathPoint start = {FloatAt(block, 0), FloatAt(block, 1), WordAt(block, 2) & 7, WordAt(block, 15)};
    const PathPoint goal = {FloatAt(block, 3), FloatAt(block, 4), WordAt(block, 5) & 7, 0};
    const CVector2 direction = {FloatAt(block, 6), FloatAt(block, 7)};
    const float radius = FloatAt(block, 8);
    const CRect bounds = {FloatAt(block, 9), FloatAt(block, 10), FloatAt(block, 11), FloatAt(block, 12)};
    const uint32_t maxCount = 1 + WordAt(block, 13) % 64;
    const uint32_t maps = PathGetMapCount(path);
    if (maps && (WordAt(block, 14) & 1))
        PathDisableMap(path, WordAt(block, 14) % maps);

    PathPoint located;
    PathLocatePoint(path, start, &located);
    PathLocatePoint(path, goal, &located);
    PathIsPointWalkable(path, PATH_FUZZ_RECT, start);
    PathIsPointOnMap(path, goal);
    int32_t prop, layer;
    for (uint32_t m = 0; m <= maps && m < 8; ++m)
        PathGetProp(path, m, &prop, &layer);
    PathGetPropMap(path, int32_t(WordAt(block, 14) >> 16), 0);

    std::vector<PathPoint> points(maxCount);
    uint32_t count = 0;
    PathFind(path, start, goal, FloatAt(block, 8) * 100, maxCount, &count, points.data());
    if (count > maxCount)
        FuzzFail("fuzz_pathmap", "more points than asked for", count, maxCount);
    PathFind(path, goal, start, 1e9f, maxCount, &count, points.data());

    // The walk takes a unit direction; any length, bounded by its loops.
    CVector2 unit = direction;
    const float norm = std::sqrt(unit.x * unit.x + unit.y * unit.y);
    unit = std::isfinite(norm) && norm > 0 ? CVector2{unit.x / norm, unit.y / norm} : CVector2{1, 0};
    const float length = std::fabs(FloatAt(block, 8)) * 10;
    for (uint32_t single = 0; single < 2; ++single) {
        PathDir(path, start, unit, length, single, maxCount, &count, points.data());
        if (count > maxCount)
            FuzzFail("fuzz_pathmap", "the walk wrote more points than asked for", count, maxCount);
    }
    uint32_t tileDims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(path, PATH_FUZZ_RECT, tileDims, &tiles);

    CVector2 centre;
    float hitRadius;
    PathIntersectObstacle(path, PATH_FUZZ_RECT, {start.x, start.y}, direction, radius, bounds, &centre, &hitRadius);
    PathDestroy(path);
    return 0;
}
